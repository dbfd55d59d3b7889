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
#include "str_array.h"
#include "svcclient_c.h"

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

namespace {

// Every sub-message m holds under its tags 20 (single) and 21 (list) is held
// by m; the count of 21's rows. A row or a single sub-message that is not
// held is one that m frees and that its caller may free again.
void ExpectSubsHeld(CMsg& m)
{
    CMsg* single = NULL;
    if (m.GetValue(20, &single) == 0)
        EXPECT_EQ(single->m_pParent, &m);
    for (int i = 0, n = m.GetArrSize(21); i < n; i++) {
        CMsg* row = NULL;
        if (m.GetValueAt(21, i, &row) == 0 && row != NULL)
            EXPECT_EQ(row->m_pParent, &m) << "row " << i;
    }
}

}  // namespace

// A sub-message entry that cannot be recorded among its message's children
// does not stay: the tag reads as it did (unset, or its rows), and the
// message frees what it holds once.
TEST(MsgAllocFailure, SubMessageEntryThatCannotBeRecordedGoes)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    SampleDic();
    struct Case {
        int tag;
        int rows;   // rows of tag 21 before (-1: none), so that the list or the record grows
    };
    for (Case k : {Case{20, -1}, Case{21, -1}, Case{21, 1}, Case{21, 5}}) {
        SCOPED_TRACE("tag " + std::to_string(k.tag) + ", rows " + std::to_string(k.rows));
        Sweep([&](Mode mode, long n) {
            SCOPED_TRACE("tag " + std::to_string(k.tag) + ", rows " + std::to_string(k.rows) + ", " +
                         ModeName(mode) + ", step " + std::to_string(n));
            CMsg m(600, 0, 0, SampleDic());
            m.SetValue(2, 1);
            for (int i = 0; i < k.rows; i++)
                m.SetValue(21, SampleRow(i));
            CMsg* made = NULL;
            Outcome o = RunFailing(mode, n, [&] { made = m.MakeSubMsgEntry(k.tag); });
            EXPECT_FALSE(o.otherException);
            if (made != NULL) {
                EXPECT_EQ(made->m_pParent, &m);
                EXPECT_EQ(m.GetArrSize(21), k.tag == 21 ? (k.rows < 0 ? 1 : k.rows + 1) : k.rows);
            } else {
                EXPECT_TRUE(o.kitException);
                EXPECT_EQ(o.code, -11) << o.text;
                CMsg* single = NULL;
                EXPECT_EQ(m.GetValue(20, &single), -1);
                EXPECT_EQ(m.GetArrSize(21), k.rows);
            }
            ExpectSubsHeld(m);
            return o.fired;
        });
    }
}

// A refused read of a text with a namespace declaration (read by the
// namespace-aware reader alone) leaves every sub-message it made held: no
// other message takes one, and the receiver frees each once.
TEST(MsgAllocFailure, RefusedNamespacedReadLeavesItsSubMessagesHeld)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    SampleDic();
    const std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg xmlns:k=\"urn:svckit-test\" no=\"600\" ver=\"\">"
                             "<t2>42</t2><t20><t2>7</t2></t20><t21><t2>8</t2></t21><t21><t2>9</t2></t21></msg>";
    {
        CMsg warm(0, 0, 0, SampleDic());
        warm.LoadXml(text.c_str());
    }
    int refused = 0;
    Sweep([&](Mode mode, long n) {
        SCOPED_TRACE(ModeName(mode) + ", step " + std::to_string(n));
        CMsg m(0, 0, 0, SampleDic());
        Outcome o = RunFailing(mode, n, [&] { m.LoadXml(text.c_str()); });
        EXPECT_FALSE(o.otherException);
        if (o.kitException) {
            refused++;
            ExpectSubsHeld(m);
            CMsg other(600, 0, 0, SampleDic());
            CMsg* single = NULL;
            if (m.GetValue(20, &single) == 0)
                EXPECT_EQ(other.SetValue(20, single), -12);
        }
        return o.fired;
    });
    EXPECT_GT(refused, 0);
}

// A single sub-message read into a plain list gives one row, or -11 and none.
TEST(MsgAllocFailure, SingleSubMessageIntoAPlainList)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    SampleDic();
    CMsg m(600, 0, 0, SampleDic());
    CMsg* sub = SampleRow(3);
    ASSERT_EQ(m.SetValue(20, sub), 0);
    Sweep([&](Mode mode, long n) {
        SCOPED_TRACE(ModeName(mode) + ", step " + std::to_string(n));
        CMsgArray out(false);
        int rc = 0;
        Outcome o = RunFailing(mode, n, [&] { rc = m.GetValue(20, &out); });
        EXPECT_FALSE(o.otherException);
        if (o.kitException) {
            EXPECT_EQ(o.code, -11) << o.text;
            EXPECT_EQ(out.GetSize(), 0);
        } else if (rc == 0) {
            EXPECT_EQ(out.GetSize(), 1);
            if (out.GetSize() == 1)
                EXPECT_EQ(out.GetAt(0), sub);
        } else {
            EXPECT_EQ(rc, -11);
            EXPECT_EQ(out.GetSize(), 0);
        }
        return o.fired;
    });
}

// A string that cannot be appended to a list leaves the list as it was:
// through the message, the C interface and the string list itself, with a
// text longer than a new string's first buffer. The list's table is the one
// it had: none for a list that held none, the same for an emptied list that
// kept one; a table the call had to grow may stay grown.
TEST(MsgAllocFailure, FailedStringAppendLeavesTheList)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    SampleDic();
    const std::string text(300, 't');
    const std::vector<std::string> items = {"a", "b", "c", "d"};
    auto itemsOf = [](CStrArray& a) {
        std::vector<std::string> v;
        for (int i = 0; i < a.GetSize(); i++)
            v.push_back(a.GetAt(i));
        return v;
    };
    enum Via { kSetValue, kSetStr, kAdd, kInsertAt, kAddToEmpty, kAddToEmptied, kInsertAtEmptied };
    for (Via via : {kSetValue, kSetStr, kAdd, kInsertAt, kAddToEmpty, kAddToEmptied, kInsertAtEmptied}) {
        Sweep([&](Mode mode, long n) {
            SCOPED_TRACE("via " + std::to_string(via) + ", " + ModeName(mode) + ", step " + std::to_string(n));
            CMsg m(600, 0, 0, SampleDic());
            CStrArray own;
            for (const std::string& s : items) {
                m.SetValue(11, s.c_str());
                if (via != kAddToEmpty)
                    own.Add(s.c_str());
            }
            if (via == kAddToEmptied || via == kInsertAtEmptied) {
                own.Add("e");
                own.Clear();   // five slots, none in use
            }
            CStrArray wantOwn(own);
            CString** tableBefore = own.m_pData;
            int slotsBefore = own.m_iBufferSize;
            int rc = 0;
            Outcome o = RunFailing(mode, n, [&] {
                switch (via) {
                case kSetValue: rc = m.SetValue(11, text.c_str()); break;
                case kSetStr: rc = MSG_SetStr(&m, 11, text.c_str()); break;
                case kAdd: case kAddToEmpty: case kAddToEmptied: own.Add(text.c_str()); break;
                case kInsertAt: case kInsertAtEmptied: own.InsertAt(1, text.c_str()); break;
                }
            });
            EXPECT_FALSE(o.otherException);
            CStrArray got;
            m.GetValue(11, &got);
            bool failed = o.kitException || rc < 0;
            std::vector<std::string> want = items;
            std::vector<std::string> wantList = itemsOf(wantOwn);
            if (!failed) {
                if (via == kSetValue || via == kSetStr)
                    want.push_back(text);
                else if (via == kInsertAt)
                    wantList.insert(wantList.begin() + 1, text);
                else
                    wantList.push_back(text);
            }
            EXPECT_EQ(itemsOf(got), want);
            EXPECT_EQ(itemsOf(own), wantList);
            if (failed && tableBefore == nullptr) {
                EXPECT_EQ(own.m_pData, nullptr);
                EXPECT_EQ(own.m_iBufferSize, 0);
            } else if (failed && wantOwn.GetSize() < slotsBefore) {
                EXPECT_EQ(own.m_pData, tableBefore);
                EXPECT_EQ(own.m_iBufferSize, slotsBefore);
            }
            return o.fired;
        });
    }
}

// A tag defined by SetTagInfo is found by number and by name, or the call
// throws; a dump of the dictionary is whole or throws -11.
TEST(MsgAllocFailure, DictionaryDefinesAndDumpsWholeOrThrows)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    Sweep([&](Mode mode, long n) {
        SCOPED_TRACE(ModeName(mode) + ", step " + std::to_string(n));
        CMsgInfo info(77, "Seventy", "1", 16);
        Outcome o = RunFailing(mode, n, [&] { info.SetTagInfo(7, "iSeven", TAG_INTEGER, 0, false); });
        EXPECT_FALSE(o.otherException);
        if (!o.kitException) {
            EXPECT_NE(info.GetTagInfo(7), nullptr);
            EXPECT_EQ(info.GetTagNumByName("iSeven"), 7);
        } else {
            EXPECT_TRUE(OutOfMemory(o)) << o.code << " " << o.text;
        }
        return o.fired;
    });
    CStream whole;
    SampleDic()->Dump(&whole);
    CStream wholeInfo;
    SampleDic()->GetMsgInfo(600)->Dump(&wholeInfo);
    ASSERT_GT(whole.m_iSize, 1000);
    for (bool one : {false, true}) {
        Sweep([&](Mode mode, long n) {
            SCOPED_TRACE(std::string(one ? "CMsgInfo" : "CMsgDic") + ", " + ModeName(mode) + ", step " + std::to_string(n));
            CStream out(0, 64);
            Outcome o = RunFailing(mode, n, [&] {
                if (one)
                    SampleDic()->GetMsgInfo(600)->Dump(&out);
                else
                    SampleDic()->Dump(&out);
            });
            EXPECT_FALSE(o.otherException);
            if (o.kitException)
                EXPECT_TRUE(OutOfMemory(o)) << o.code << " " << o.text;
            else
                EXPECT_TRUE(StreamText(out) == StreamText(one ? wholeInfo : whole))
                    << out.m_iSize << " of " << (one ? wholeInfo : whole).m_iSize << " bytes";
            return o.fired;
        });
    }
}
