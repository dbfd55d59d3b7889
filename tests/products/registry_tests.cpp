// The generated class registry: every class made by name and by number, its
// array class with the class's own name in its texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "msg_registry.h"
#include "products_util.h"

// Walks the registry table to the entry with a null name and checks that each class can be found
// and made by name and by number. It then makes the array class and checks that its dump and its
// index error carry the class's own name. A second test asks for unknown names and numbers and
// expects null.
TEST(ClassRegistry, MakesEveryClassAndItsArray) {
    int n = 0;
    for (const MR_Class* c = MR_Classes(); c->name; c++, n++) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(c, MR_Find(c->name));
        EXPECT_EQ(c, MR_Find(c->num));
        std::unique_ptr<CMsgBase> byName(MR_New(c->name));
        std::unique_ptr<CMsgBase> byNum(MR_New(c->num));
        ASSERT_TRUE(byName && byNum);
        EXPECT_EQ(c->num, byName->m_iMsgNum);
        EXPECT_STREQ(c->name, byName->m_sMsgName.ToStr());
        EXPECT_STREQ(c->name, byNum->m_sMsgName.ToStr());

        std::string arrayName = std::string(c->name) + "_Array";
        std::unique_ptr<CMsgBase_Array> arr(MR_NewArray(c->name));
        ASSERT_TRUE(arr);
        ASSERT_EQ(1, arr->Grow());
        EXPECT_STREQ(c->name, arr->GetAt(0)->m_sMsgName.ToStr());
        EXPECT_EQ("\n" + arrayName + " [0]" + DumpOf(*arr->GetAt(0)), DumpOf(*arr));
        try {
            (*arr)[1];
            ADD_FAILURE() << "no exception";
        } catch (CException& e) {
            EXPECT_EQ(-27, e.GetCode());
            EXPECT_EQ(arrayName + "::[] out of index (0 <= 1 < 1)", e.GetText());
        }
    }
    EXPECT_GT(n, 0);
}

TEST(ClassRegistry, UnknownClasses) {
    EXPECT_EQ(nullptr, MR_New("M_NoSuchClass"));
    // The cast picks the text overload; the bare 0 below is a number.
    EXPECT_EQ(nullptr, MR_New(static_cast<const char*>(nullptr)));
    EXPECT_EQ(nullptr, MR_New(0));
    // MR_NewArray takes the element class's name, so a name already ending in _Array finds
    // nothing.
    EXPECT_EQ(nullptr, MR_NewArray("M_SysReject_Array"));
}
