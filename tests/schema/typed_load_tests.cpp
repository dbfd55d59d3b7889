// Typed Load reads set values straight from their cells; whatever else a tag
// holds goes through GetValue, as it words its failures on the message.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "msg_dic.h"
#include "M_TstAll.h"

namespace {

CMsg* Leaves(int n) {
    M_TstAll a;
    a.maLeaves.SetSize(n);
    for (int i = 0; i < n; i++) a.maLeaves[i]->iLeaf.Set(i + 1);
    return a.ToMsg();
}

CMsgArray* ListOf(CMsg* m, int tag) {
    CMsgValue* c = m->GetHashBag(tag);
    return c != nullptr ? static_cast<CMsgArray*>(c->m_pValue.m_pHolder) : nullptr;
}

}  // namespace

// An empty row of a list is passed over, as GetValue passes it.
TEST(TypedLoad, ListWithEmptyRows) {
    std::unique_ptr<CMsg> m(Leaves(4));
    ASSERT_TRUE(m);
    CMsgArray* list = ListOf(m.get(), 69);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(4, list->m_iSize);
    for (int row : {0, 2}) {
        delete list->m_pData[row];
        list->m_pData[row] = nullptr;
    }
    M_TstAll b;
    b.maLeaves.SetSize(7);
    ASSERT_EQ(0, b.Load(m.get())) << b.m_sErrText.ToStr();
    ASSERT_EQ(2, b.maLeaves.GetSize());
    EXPECT_EQ(2, b.maLeaves[0]->iLeaf.Get());
    EXPECT_EQ(4, b.maLeaves[1]->iLeaf.Get());
}

// Every kind of value read back, the list in its order; a tag left out
// clears its field and is recorded on the message as before.
TEST(TypedLoad, ValuesAndAbsentTags) {
    M_TstAll a;
    a.iTwentyCharsName1234.Set(-3);
    a.dTwentyOneCharsName12.Set(-0.0);
    a.bFlag.Set(false);
    a.nDay.Set(20240229);
    a.sName = "text";
    a.mLeaf.iLeaf.Set(9);
    std::unique_ptr<CMsg> m(a.ToMsg());
    ASSERT_TRUE(m);
    for (int i = 0; i < 2; i++) {   // into a fresh object and over a filled one
        M_TstAll b;
        if (i == 1) {
            b.daValues.Add(5);
            b.maLeaves.Grow();
        }
        ASSERT_EQ(0, b.Load(m.get()));
        EXPECT_EQ(-3, b.iTwentyCharsName1234.Get());
        EXPECT_TRUE(b.dTwentyOneCharsName12.IsSet());
        EXPECT_TRUE(std::signbit(b.dTwentyOneCharsName12.Get()));
        EXPECT_TRUE(b.bFlag.IsSet());
        EXPECT_FALSE(b.bFlag.Get());
        EXPECT_STREQ("20240229", b.nDay.ToStr());
        EXPECT_STREQ("text", b.sName.ToStr());
        EXPECT_EQ(9, b.mLeaf.iLeaf.Get());
        EXPECT_EQ(0, b.daValues.GetSize());
        EXPECT_EQ(i, b.maLeaves.GetSize());   // an absent list leaves the array as it was
    }
    EXPECT_EQ(std::string("MSG_Error(-1) : ") + MA_GetErrorStr(-1) + " {tagnum=69}", m->GetLastError());
}
