// Every generated array class as an application compiled against its header
// uses it: its virtual operations in their fixed slots and its three fields at
// their fixed offsets, reached through the object's bytes alone.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>

#include "msg_registry.h"
#include "products_util.h"

namespace {

// The virtual table of CMsgBase_Array, one slot per operation in declaration
// order; the destructor has two, the complete and the deleting one.
struct ArraySlots {
    void (*destroy)(CMsgBase_Array* self);
    void (*destroyAndFree)(CMsgBase_Array* self);
    void (*removeAll)(CMsgBase_Array* self);
    int (*load)(CMsgBase_Array* self, CMsgArray* list);
    CMsg* (*toMsg)(CMsgBase_Array* self, int index);
    int (*setSize)(CMsgBase_Array* self, int size);
    int (*grow)(CMsgBase_Array* self);
    int (*getSize)(const CMsgBase_Array* self);
    CMsgBase* (*getAt)(const CMsgBase_Array* self, int index);
    CMsgBase* (*index)(const CMsgBase_Array* self, int index);
    void (*dump)(const CMsgBase_Array* self, CStream* out);
};

template <class T>
T At(const CMsgBase_Array* a, size_t offset) {
    T v;
    memcpy(&v, reinterpret_cast<const char*>(a) + offset, sizeof v);
    return v;
}

const ArraySlots* Slots(const CMsgBase_Array* a) { return At<const ArraySlots*>(a, 0); }
int Capacity(const CMsgBase_Array* a) { return At<int>(a, 40); }
int Count(const CMsgBase_Array* a) { return At<int>(a, 44); }
CMsgBase** Items(const CMsgBase_Array* a) { return At<CMsgBase**>(a, 48); }

std::string SlotDump(const CMsgBase_Array* a) {
    CStream s(0, 512);
    Slots(a)->dump(a, &s);
    return s.m_iSize > 0 ? std::string(s.m_pData, s.m_iSize) : std::string();
}

// count elements at offset 48, each a default object of class c.
void ExpectItems(const CMsgBase_Array* a, const MR_Class* c, int count) {
    ASSERT_EQ(count, Count(a));
    ASSERT_GE(Capacity(a), count);
    ASSERT_NE(nullptr, Items(a));
    for (int i = 0; i < count; i++) {
        ASSERT_NE(nullptr, Items(a)[i]) << i;
        EXPECT_EQ(c->num, Items(a)[i]->m_iMsgNum) << i;
        EXPECT_STREQ(c->name, Items(a)[i]->m_sMsgName.ToStr()) << i;
    }
}

// other: a dictionary message number that is not c's.
void CheckSlots(const MR_Class* c, int other) {
    SCOPED_TRACE(c->name);
    const std::string arrayName = std::string(c->name) + "_Array";
    std::unique_ptr<CMsgBase_Array> owner(MR_NewArray(c->name));
    CMsgBase_Array* a = owner.get();
    ASSERT_NE(nullptr, a);
    const ArraySlots* s = Slots(a);
    EXPECT_EQ(0, Count(a));
    EXPECT_EQ(nullptr, Items(a));
    EXPECT_EQ(0, s->getSize(a));

    EXPECT_EQ(1, s->grow(a));
    ASSERT_NO_FATAL_FAILURE(ExpectItems(a, c, 1));
    CMsgBase* first = Items(a)[0];
    EXPECT_EQ(2, s->grow(a));
    ASSERT_NO_FATAL_FAILURE(ExpectItems(a, c, 2));
    EXPECT_EQ(first, Items(a)[0]);
    EXPECT_EQ(2, s->getSize(a));

    // GetAt gives null out of range, operator[] throws
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(Items(a)[i], s->getAt(a, i)) << i;
        EXPECT_EQ(Items(a)[i], s->index(a, i)) << i;
    }
    try {
        EXPECT_EQ(nullptr, s->getAt(a, 2));
        EXPECT_EQ(nullptr, s->getAt(a, -1));
    } catch (CException& e) {
        ADD_FAILURE() << "GetAt threw: " << e.GetText();
    }
    try {
        s->index(a, 2);
        ADD_FAILURE() << "no exception";
    } catch (CException& e) {
        EXPECT_EQ(-27, e.GetCode());
        EXPECT_EQ(arrayName + "::[] out of index (0 <= 2 < 2)", e.GetText());
    }

    std::string dump = SlotDump(a);
    EXPECT_EQ("\n" + arrayName + " [0]" + DumpOf(*Items(a)[0]) + "\n" + arrayName + " [1]" +
                  DumpOf(*Items(a)[1]),
              dump);
    EXPECT_EQ(DumpOf(*a), dump);

    {
        std::unique_ptr<CMsg> m(s->toMsg(a, 1));
        ASSERT_TRUE(m) << a->m_sErrText.ToStr();
        EXPECT_EQ(c->num, m->m_iMsgNum);
        EXPECT_EQ(nullptr, s->toMsg(a, 2));
    }

    {
        CMsgArray list(true);
        for (int i = 0; i < 3; i++) ASSERT_GE(list.Add(NewMsg(c->num)), 0);
        EXPECT_EQ(0, s->load(a, &list)) << a->m_sErrText.ToStr();
        ASSERT_NO_FATAL_FAILURE(ExpectItems(a, c, 3));
        EXPECT_EQ(-12, s->load(a, nullptr));
        CMsgArray stranger(true);
        ASSERT_GE(stranger.Add(NewMsg(other)), 0);
        EXPECT_EQ(-28, s->load(a, &stranger));
    }

    EXPECT_EQ(5, s->setSize(a, 5));
    ASSERT_NO_FATAL_FAILURE(ExpectItems(a, c, 5));
    EXPECT_EQ(5, s->getSize(a));
    EXPECT_EQ(0, s->setSize(a, 0));
    EXPECT_EQ(0, Count(a));

    ASSERT_EQ(1, s->grow(a));
    ASSERT_EQ(2, s->grow(a));
    s->removeAll(a);
    EXPECT_EQ(0, Count(a));
    EXPECT_EQ(0, Capacity(a));
    EXPECT_EQ(nullptr, Items(a));
    EXPECT_EQ("", SlotDump(a));

    // the deleting destructor frees the object and its elements
    ASSERT_EQ(1, s->grow(a));
    s->destroyAndFree(owner.release());
}

// The complete destructor frees the elements and leaves the object's memory
// to its caller.
void CheckCompleteDestructor(const MR_Class* c) {
    SCOPED_TRACE(c->name);
    CMsgBase_Array* a = MR_NewArray(c->name);
    ASSERT_NE(nullptr, a);
    ASSERT_EQ(1, Slots(a)->grow(a));
    ASSERT_EQ(2, Slots(a)->grow(a));
    Slots(a)->destroy(a);
    ::operator delete(a);
}

// Stops at the first failing class: a fault of the shared layout shows in all.
TEST(ArraySlots, EveryOperationThroughItsSlot) {
    const MR_Class* all = MR_Classes();
    ASSERT_TRUE(all[0].name && all[1].name);
    int n = 0;
    for (const MR_Class* c = all; c->name; c++, n++)
        if (!::testing::Test::HasFailure()) CheckSlots(c, c == all ? all[1].num : all[0].num);
    EXPECT_GT(n, 1);
}

TEST(ArraySlots, CompleteDestructor) {
    for (const MR_Class* c = MR_Classes(); c->name && !::testing::Test::HasFailure(); c++)
        CheckCompleteDestructor(c);
}

}  // namespace
