// A list tag's list when memory runs out: each allocation of Add, and of SetAt
// into an empty slot, fails in turn (through the preloaded fail_alloc shim).
// A refusal changes nothing; the -11 of the message's record is in the list's
// GetLastError, the -11 of the list's own table is recorded nowhere.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../msg/msg_test_util.h"

namespace {

struct Shim {
    void (*arm)(long) = nullptr;
    long (*disarm)() = nullptr;
    int (*fired)() = nullptr;
};

const Shim& TheShim()
{
    static Shim s;
    if (s.arm == nullptr) {
        s.arm = reinterpret_cast<void (*)(long)>(dlsym(RTLD_DEFAULT, "svckit_fail_arm"));
        s.disarm = reinterpret_cast<long (*)()>(dlsym(RTLD_DEFAULT, "svckit_fail_disarm"));
        s.fired = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "svckit_fail_fired"));
    }
    return s;
}

CMsgArray* ListOf(CMsg* m, int tag)
{
    CMsgValue* c = m->GetHashBag(tag);
    return c != NULL ? static_cast<CMsgArray*>(c->m_pValue.m_pHolder) : NULL;
}

struct Counts {
    int done = 0, recordRefusals = 0, tableRefusals = 0;
};

// Builds a message with rows rows in tag 21 (and an empty slot after them
// when intoHole), then makes the nth allocation of one edit fail. False when
// the edit made fewer than n allocations.
bool Step(int rows, bool intoHole, long n, Counts* counts)
{
    const Shim& shim = TheShim();
    std::unique_ptr<CMsg> top(new CMsg(600, 0, 0, SampleDic()));
    for (int i = 0; i < rows; i++)
        top->SetValue(21, SampleRow(i));
    CMsgArray* list = ListOf(top.get(), 21);
    if (intoHole)
        list->SetSize(rows + 1);
    std::string before = XmlText(top.get());
    int size = list->m_iSize;
    bool tableFull = list->m_iSize >= list->m_iBufferSize;
    int room = list->m_iBufferSize;
    CMsg* row = SampleRow(99);

    shim.arm(n);
    int rc = intoHole ? list->SetAt(rows, row) : list->Add(row);
    shim.disarm();
    bool fired = shim.fired() != 0;

    if (rc >= 0) {
        EXPECT_EQ(row->m_pParent, top.get());
        EXPECT_EQ(list->m_iSize, intoHole ? size : size + 1);
        counts->done++;
        return fired;
    }
    EXPECT_TRUE(fired);
    EXPECT_EQ(rc, -11);
    // Nothing changed: the row is still the caller's, the message as it was.
    EXPECT_EQ(row->m_pParent, nullptr);
    EXPECT_EQ(list->m_iSize, size);
    EXPECT_EQ(XmlText(top.get()), before);
    delete row;
    std::string error = list->GetLastError();
    if (!intoHole && tableFull && list->m_iBufferSize == room) {
        EXPECT_EQ(error, "");   // the list's own table could not grow
        counts->tableRefusals++;
    } else {
        EXPECT_EQ(error, "MSG_Error(-11) : Memory error {tagnum=21,msgnum=600}");
        counts->recordRefusals++;
    }
    // The message goes on: the same edit now succeeds.
    row = SampleRow(98);
    EXPECT_GE(intoHole ? list->SetAt(rows, row) : list->Add(row), 0);
    EXPECT_EQ(row->m_pParent, top.get());
    return true;
}

}  // namespace

TEST(ListAllocFailure, RefusalsChangeNothingAndAreRecorded)
{
    ASSERT_NE(TheShim().arm, nullptr) << "the fail_alloc shim is not preloaded";
    SampleDic();
    Counts counts;
    for (bool intoHole : {false, true}) {
        for (int rows = 1; rows <= 40; rows++) {
            SCOPED_TRACE(std::string(intoHole ? "SetAt into a hole, " : "Add, ") + std::to_string(rows) + " rows");
            for (long n = 1; Step(rows, intoHole, n, &counts); n++) {
            }
        }
    }
    printf("%d edits done, %d refused by the record, %d by the table\n", counts.done, counts.recordRefusals,
           counts.tableRefusals);
    EXPECT_GT(counts.recordRefusals, 0);
    EXPECT_GT(counts.tableRefusals, 0);
}
