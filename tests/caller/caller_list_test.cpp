// An application's list derived from CMsgArray, compiled against the published
// member list: its own first member lies right after m_bAdopt, in what is the
// base's tail padding. Such a list, used as a plain list, gives what a plain
// CMsgArray gives, and the kit leaves its member as it was.
#include "published_msg_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../msg/msg_test_util.h"

namespace {

template <class T>
struct CallerList : public CMsgArray {
    T m_own;

    // The member's first byte is v, any others zero (bool's 2 and 255 too).
    explicit CallerList(unsigned char v)
    {
        memset(&m_own, 0, sizeof(T));
        memcpy(&m_own, &v, 1);
    }
    bool Holds(unsigned char v) const
    {
        T want;
        memset(&want, 0, sizeof(T));
        memcpy(&want, &v, 1);
        return memcmp(&want, &m_own, sizeof(T)) == 0;
    }
    size_t OwnOffset() const
    {
        return (size_t)(reinterpret_cast<const char*>(&m_own) -
                        reinterpret_cast<const char*>(static_cast<const CMsgArray*>(this)));
    }
};

// The list as its fields and slots show it: each row by its count.
std::string Shape(CMsgArray& a)
{
    std::string s = "size " + std::to_string(a.m_iSize) + " room " + std::to_string(a.m_iBufferSize) +
                    (a.m_bAdopt ? " owning [" : " borrowing [");
    for (int i = 0; i < a.m_iSize; i++) {
        int n = -1;
        if (a.m_pData[i] == NULL)
            s += " -";
        else
            s += " " + std::to_string(a.m_pData[i]->GetValue(2, &n) == 0 ? n : -1);
    }
    return s + " ]";
}

// Every operation of a plain list, and the messages that fill it and take its
// rows; what each gives, in order.
std::vector<std::string> Script(CMsgArray& a)
{
    std::vector<std::string> log;
    auto note = [&](const std::string& what, long long rc) {
        log.push_back(what + " " + std::to_string(rc) + " | " + Shape(a) + " | " + a.GetLastError());
    };
    std::unique_ptr<CMsg> top(new CMsg(600, 0, 0, SampleDic()));
    top->SetValue(21, SampleRow(1));
    top->SetValue(21, SampleRow(2));
    std::unique_ptr<CMsg> free1(SampleRow(3)), free2(SampleRow(4));

    // Borrowed rows of a message.
    note("GetValue", top->GetValue(21, &a));
    note("Add NULL", a.Add(NULL));
    note("Add", a.Add(free1.get()));
    note("SetAt", a.SetAt(0, a.GetAt(1)));
    note("SetAt out of range", a.SetAt(5, free2.get()));
    note("GetAt out of range", a.GetAt(-1) == NULL);
    a.SetSize(5);
    note("SetSize up", a.GetSize());
    a.SetSize(1);
    note("SetSize down", a.GetSize());
    a.GrowBuffer(10);
    a.SetBufferSize(40);
    note("room", a.m_iBufferSize);
    a.RemoveAll();
    note("RemoveAll", a.GetSize());

    // Rows of its own, deleted as they leave.
    a.SetAdoptFlag(true);
    for (int i = 10; i < 13; i++)
        note("Add own", a.Add(SampleRow(i)));
    note("SetAt own", a.SetAt(1, SampleRow(19)));
    a.SetSize(1);
    note("SetSize own", a.GetSize());
    a.RemoveAll();
    note("RemoveAll own", a.GetSize());

    // Rows handed on to a message, then read back into the list.
    a.SetAdoptFlag(false);
    note("Add free", a.Add(SampleRow(20)));
    note("Add free", a.Add(SampleRow(21)));
    std::unique_ptr<CMsg> other(new CMsg(600, 0, 0, SampleDic()));
    for (int i = 0; i < a.GetSize(); i++)
        note("SetValue of a row", other->SetValue(21, a.GetAt(i)));
    note("SetValue of a held row", other->SetValue(20, a.GetAt(0)));
    note("GetValue again", other->GetValue(21, &a));
    note("Add a message", a.Add(other.get()));
    a.RemoveAll();
    note("RemoveAll", a.GetSize());
    log.push_back(XmlText(top.get()));
    log.push_back(XmlText(other.get()));
    note("GetValue last", top->GetValue(21, &a));
    return log;
}

template <class T>
void ExpectPlain(const char* type, size_t offset, const std::vector<std::string>& want)
{
    for (int v : {0, 1, 2, 255}) {
        SCOPED_TRACE(std::string(type) + " " + std::to_string(v));
        {
            CallerList<T> onStack((unsigned char)v);
            EXPECT_EQ(onStack.OwnOffset(), offset);
            EXPECT_EQ(Script(onStack), want);
            EXPECT_TRUE(onStack.Holds((unsigned char)v));
        }
        std::unique_ptr<CallerList<T>> onHeap(new CallerList<T>((unsigned char)v));
        EXPECT_EQ(Script(*onHeap), want);
        EXPECT_TRUE(onHeap->Holds((unsigned char)v));
    }
}

}  // namespace

TEST(CallerList, ItsOwnMemberAfterTheArrayIsItsOwn)
{
    ASSERT_EQ(sizeof(CMsgArray), 32u);
    std::vector<std::string> want;
    {
        CMsgArray plain;
        want = Script(plain);
    }
    ASSERT_EQ(want.front(), "GetValue 0 | size 2 room 5 borrowing [ 1 2 ] | ");
    ExpectPlain<char>("char", 25, want);
    ExpectPlain<bool>("bool", 25, want);
    ExpectPlain<short>("short", 26, want);
}
