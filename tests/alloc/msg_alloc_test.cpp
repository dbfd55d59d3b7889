// The message runtime when memory runs out, through the preloaded fail_alloc
// shim: each allocation of a call fails in turn, once (transient) or with
// every one after it until the call returns (persistent). A call that fails
// says so with its code or a CException and leaves what the caller sees as it
// was; one that succeeds did all it was asked.
#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "../msg/msg_test_util.h"
#include "fail_shim.h"
#include "msg_array.h"

// A record's code and text change together or not at all; its detail buffer
// is freed once, whatever fails.
TEST(MsgAllocFailure, SetLastErrorKeepsCodeAndTextAPair)
{
    ASSERT_NE(TheShim().armPersistent, nullptr) << "the fail_alloc shim is not preloaded";
    const std::string longDetail(5000, 'x');
    for (bool first : {true, false}) {
        for (const std::string* detail : {static_cast<const std::string*>(nullptr), &longDetail}) {
            Sweep([&](Mode mode, long n) -> bool {
                SCOPED_TRACE(ModeName(mode) + ", step " + std::to_string(n) + (first ? ", first record" : "") +
                             (detail ? ", long detail" : ""));
                CMsgArray list;
                if (!first)
                    list.SetLastError(-27, "before=%d", 1);
                std::string before = list.GetLastError();
                int codeBefore = list.m_pLastError != NULL ? list.m_pLastError->m_iCode : 0;
                Outcome o = RunFailing(mode, n, [&] {
                    list.SetLastError(-19, "msgnum=%d%s", 7, detail ? detail->c_str() : "");
                });
                EXPECT_FALSE(o.otherException);
                std::string after = list.GetLastError();
                if (!o.kitException) {
                    EXPECT_EQ(after, "MSG_Error(-19) : Not defined msg in dictionary {msgnum=7" +
                                         (detail ? *detail : std::string()) + "}");
                    EXPECT_EQ(list.m_pLastError->m_iCode, -19);
                } else {
                    EXPECT_TRUE(o.fired);
                    EXPECT_EQ(o.code, -11) << o.text;
                    EXPECT_EQ(after, before);
                    EXPECT_EQ(list.m_pLastError != NULL ? list.m_pLastError->m_iCode : 0, codeBefore);
                }
                // The record goes on.
                list.SetLastError(-1, "tagnum=%d", 3);
                EXPECT_EQ(std::string(list.GetLastError()), "MSG_Error(-1) : No Data found {tagnum=3}");
                return o.fired;
            });
        }
    }
}

// A read of a list tag's rows into a plain list gives every row or none: at
// every allocation of short lists, and at the first, middle and last growth
// of the list of 100,000 rows.
TEST(MsgAllocFailure, RowsIntoAPlainListAllOrNone)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    for (int rows : {1, 2, 6, 40, 100000}) {
        CMsg top(600, 0, 0, SampleDic());
        for (int i = 0; i < rows; i++)
            ASSERT_EQ(top.SetValue(21, SampleRow(i)), 0);
        std::vector<long> only;   // the steps tried; all when empty
        if (rows == 100000) {
            CMsgArray out;
            TheShim().arm(LONG_MAX);
            top.GetValue(21, &out);
            long used = TheShim().disarm();
            ASSERT_GT(used, 2);
            only = {1, used / 2, used};
        }
        Sweep([&](Mode mode, long n) -> bool {
            if (!only.empty()) {
                if (n > (long)only.size())
                    return false;
                n = only[n - 1];
            }
            SCOPED_TRACE(ModeName(mode) + ", " + std::to_string(rows) + " rows, step " + std::to_string(n));
            CMsgArray out(true);
            CMsg* stale = new CMsg(601, 0, 0, SampleDic());
            stale->SetValue(2, 5);
            out.Add(stale);   // the read deletes it first
            int rc = 0;
            Outcome o = RunFailing(mode, n, [&] { rc = top.GetValue(21, &out); });
            EXPECT_FALSE(o.otherException);
            EXPECT_FALSE(out.m_bAdopt);
            if (!o.kitException && rc == 0) {
                EXPECT_EQ(out.GetSize(), rows);
                for (int i = 0; i < out.GetSize(); i++)
                    EXPECT_EQ(out.GetAt(i)->m_pParent, &top);
            } else {
                EXPECT_TRUE(o.fired);
                EXPECT_EQ(out.GetSize(), 0);
                if (!o.kitException) {
                    EXPECT_EQ(rc, -11);
                    EXPECT_EQ(std::string(top.GetLastError()), "MSG_Error(-11) : Memory error {tagnum=21,msgnum=600}");
                } else {
                    EXPECT_EQ(o.code, -11) << o.text;   // the record of the -11 could not be made
                }
            }
            EXPECT_EQ(top.GetArrSize(21), rows);
            return o.fired;
        });
    }
}

// LoadXml lets out a code or a CException only; one that fails for want of
// memory before it has cleared the receiver leaves it as it was, and the
// message reads the text again once memory is back.
TEST(MsgAllocFailure, LoadXmlThrowsOnlyTheKitsException)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    SampleDic();
    const std::string good = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"600\" ver=\"2\">"
                             "<t1><![CDATA[abc]]></t1><t2>42</t2><t12>1</t12><t12>2</t12>"
                             "<t21><t2>7</t2></t21><t21><t2>8</t2></t21></msg>";
    const std::string refused = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><other no=\"600\"><t2>1</t2></other>";
    const std::string wrongTag = "<msg no=\"600\"><t2>1</t2><t99>1</t99></msg>";
    struct Case {
        const char* name;
        const std::string* text;
        bool holds;   // the receiver holds values before the read
        bool sized;   // LoadXml(text, len, bound)
    };
    const Case cases[] = {
        {"read, empty receiver", &good, false, false},   {"read, holding receiver", &good, true, true},
        {"refused root", &refused, false, true},         {"refused root, holding", &refused, true, false},
        {"undefined tag", &wrongTag, false, false},      {"undefined tag, holding", &wrongTag, true, true},
    };
    CStream wanted;
    {
        CMsg m(0, 0, 0, SampleDic());
        ASSERT_EQ(m.LoadXml(good.c_str()), 0);
        m.ToXml(&wanted);
    }
    for (const Case& c : cases) {
        Sweep([&](Mode mode, long n) -> bool {
            SCOPED_TRACE(std::string(c.name) + ", " + ModeName(mode) + ", step " + std::to_string(n));
            CMsg m(c.holds ? 600 : 0, 0, 0, SampleDic());
            if (c.holds) {
                m.SetValue(2, 5);
                m.SetValue(12, 9);
            }
            std::string before = XmlText(&m);
            int rc = 0;
            Outcome o = RunFailing(mode, n, [&] {
                rc = c.sized ? m.LoadXml(c.text->c_str(), c.text->size(), 1 << 20) : m.LoadXml(c.text->c_str());
            });
            EXPECT_FALSE(o.otherException) << "an exception other than CException left LoadXml";
            if (o.kitException && o.code == -11) {
                EXPECT_TRUE(o.fired);
                if (c.holds && o.text.find("(new char[len])") != std::string::npos) {
                    EXPECT_EQ(XmlText(&m), before);   // refused before anything was cleared
                }
            } else if (o.kitException) {
                EXPECT_NE(c.text, &good) << o.code << " " << o.text;   // only the refused texts fail otherwise
            } else {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(c.text, &good);
                EXPECT_EQ(XmlText(&m), StreamText(wanted));
            }
            // The message goes on.
            EXPECT_EQ(m.LoadXml(good.c_str()), 0);
            EXPECT_EQ(XmlText(&m), StreamText(wanted));
            return o.fired;
        });
    }
}

// A store that fails leaves the message as it was: a list tag stays without
// a value (no empty list is left behind), and the message stays empty.
TEST(MsgAllocFailure, FailedStoresLeaveTheMessageAsItWas)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    const std::string longText(3000, 'q');
    struct Case {
        const char* name;
        int tag;
        std::function<int(CMsg&, CMsg* row)> store;   // row: the caller's, made before
    };
    const Case cases[] = {
        {"string list", 11, [&](CMsg& m, CMsg*) { return m.SetValue(11, longText.c_str()); }},
        {"int list", 12, [](CMsg& m, CMsg*) { return m.SetValue(12, 4); }},
        {"double list", 13, [](CMsg& m, CMsg*) { return m.SetValue(13, 1.5); }},
        {"bool list", 14, [](CMsg& m, CMsg*) { return m.SetValue(14, true); }},
        {"date list", 15, [](CMsg& m, CMsg*) { return m.SetValue(15, CDate("20240131")); }},
        {"row list", 21, [](CMsg& m, CMsg* row) { return m.SetValue(21, row); }},
        {"long string", 1, [&](CMsg& m, CMsg*) { return m.SetValue(1, longText.c_str()); }},
        {"row", 20, [](CMsg& m, CMsg* row) { return m.SetValue(20, row); }},
        {"by name", 12, [](CMsg& m, CMsg*) { return m.SetValue("iaCounts", 4); }},
    };
    for (const Case& c : cases) {
        Sweep([&](Mode mode, long n) -> bool {
            SCOPED_TRACE(std::string(c.name) + ", " + ModeName(mode) + ", step " + std::to_string(n));
            CMsg m(600, 0, 0, SampleDic());
            std::string before = XmlText(&m);
            CMsg* row = SampleRow(3);
            int rc = 0;
            Outcome o = RunFailing(mode, n, [&] { rc = c.store(m, row); });
            EXPECT_FALSE(o.otherException);
            if (!o.kitException && rc == 0) {
                EXPECT_FALSE(m.m_bEmpty);
                EXPECT_NE(XmlText(&m), before);
                if (row->m_pParent != &m)
                    delete row;
            } else {
                EXPECT_EQ(row->m_pParent, nullptr);
                delete row;
                EXPECT_TRUE(o.fired);
                EXPECT_TRUE(o.kitException ? o.code == -11 || o.code == 0 : rc == -11) << rc << " " << o.text;
                EXPECT_TRUE(m.m_bEmpty);
                EXPECT_EQ(XmlText(&m), before);
                CMsgValue* cell = m.GetHashBag(c.tag);
                EXPECT_TRUE(cell == NULL || !cell->m_bSet);
                EXPECT_EQ(m.GetArrSize(c.tag), -1);
            }
            return o.fired;
        });
    }
}

// A read into the caller's string that cannot copy the text leaves the string as it was.
TEST(MsgAllocFailure, FailedStringReadLeavesTheString)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    const std::string longText(3000, 'q');
    CMsg m(600, 0, 0, SampleDic());
    ASSERT_EQ(m.SetValue(1, longText.c_str()), 0);
    ASSERT_EQ(m.SetValue(11, longText.c_str()), 0);
    for (bool listItem : {false, true}) {
        Sweep([&](Mode mode, long n) -> bool {
            SCOPED_TRACE(std::string(listItem ? "list item, " : "single, ") + ModeName(mode) + ", step " +
                         std::to_string(n));
            CString out("mine");
            int rc = 0;
            Outcome o = RunFailing(mode, n, [&] { rc = listItem ? m.GetValueAt(11, 0, &out) : m.GetValue(1, &out); });
            EXPECT_FALSE(o.otherException);
            if (!o.kitException) {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(std::string(out.ToStr()), longText);
            } else {
                EXPECT_EQ(o.code, -11);
                EXPECT_EQ(std::string(out.ToStr()), "mine");
            }
            return o.fired;
        });
    }
}

namespace {

struct ReadOnThread {
    const std::string* text;
    Mode mode;
    long n;
    bool fired;
};

// On a thread of its own, so that the thread's kept reader and blocks go with it:
// one read that keeps the reader, then the read with its nth allocation failing.
void* ReadTwice(void* arg)
{
    ReadOnThread* r = static_cast<ReadOnThread*>(arg);
    {
        CMsg warm(0, 0, 0, SampleDic());
        warm.LoadXml(r->text->c_str());
    }
    CMsg m(0, 0, 0, SampleDic());
    r->fired = RunFailing(r->mode, r->n, [&] { m.LoadXml(r->text->c_str()); }).fired;
    return NULL;
}

// Live blocks made by the kit's input source of a text (its stream).
int StreamsLeft()
{
    int left = 0;
    void* frames[32];
    for (long i = 0;; i++) {
        int k = TheShim().liveFrames(i, frames, 32);
        if (k < 0)
            break;
        for (int j = 0; j < k; j++) {
            Dl_info d;
            if (dladdr(frames[j], &d) && d.dli_sname != NULL && strstr(d.dli_sname, "CXmlGatedSource") != NULL) {
                left++;
                break;
            }
        }
    }
    return left;
}

}  // namespace

// When the entity reader of a text cannot be made, the library drops the
// stream the kit's source made for it; the source frees it.
TEST(MsgAllocFailure, ReadLeavesNoStreamBehind)
{
    ASSERT_NE(TheShim().liveFrames, nullptr);
    const std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"600\" ver=\"\">"
                             "<t2>42</t2><t12>1</t12><t21><t2>7</t2></t21></msg>";
    SampleDic();
    for (Mode mode : {kTransient, kPersistent}) {
        ReadOnThread r{&text, mode, 0, true};
        for (r.n = 1; r.fired; r.n++) {
            SCOPED_TRACE(ModeName(mode) + ", step " + std::to_string(r.n));
            TheShim().liveClear();
            TheShim().stacks(1);
            pthread_t t;
            ASSERT_EQ(pthread_create(&t, NULL, ReadTwice, &r), 0);
            pthread_join(t, NULL);
            TheShim().stacks(0);
            EXPECT_EQ(StreamsLeft(), 0);
        }
        EXPECT_GT(r.n, 2);
    }
}
