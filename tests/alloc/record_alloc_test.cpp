// Error records and writers when memory runs out, through the fail_alloc shim.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../msg/msg_test_util.h"
#include "fail_shim.h"
#include "msg_dic_impl.h"
#include "tcp_adaptor.h"

namespace {

// A record's code and text, or (0, "") without one.
struct Rec {
    int code;
    std::string text;
};

Rec RecordOf(const Error* e)
{
    return e == NULL ? Rec{0, ""} : Rec{e->m_iCode, e->m_sText.ToStr()};
}

// What a record may hold before the call: none, a shorter text than the
// call's (its buffer cannot take the new one), a longer one.
enum Before { kNone, kShorter, kLonger };

std::string BeforeName(Before b)
{
    return b == kNone ? "no record" : b == kShorter ? "shorter record" : "longer record";
}

// After a call that records want: the record holds it, or the call threw -11
// and the record holds what it held before.
void ExpectPair(const Outcome& o, const Rec& before, const Rec& want, const Rec& after)
{
    const Rec& w = o.kitException ? before : want;
    if (o.kitException) {
        EXPECT_TRUE(o.fired);
        EXPECT_EQ(o.code, -11) << o.text;
    }
    EXPECT_EQ(after.code, w.code);
    EXPECT_EQ(after.text, w.text);
}

}  // namespace

// A read's refusal record (the tag's quick text) changes code and text
// together or not at all, over a record of any length.
TEST(RecordAllocFailure, TagRecordKeepsCodeAndTextAPair)
{
    ASSERT_NE(TheShim().armPersistent, nullptr) << "the fail_alloc shim is not preloaded";
    struct Read {
        const char* name;
        std::function<int(CMsg&)> read;
    };
    const Read reads[] = {
        {"no cell", [](CMsg& m) { int v; return m.GetValue(2, &v); }},
        {"index past the list", [](CMsg& m) { int v; return m.GetValueAt(12, 3, &v); }},
    };
    for (const Read& r : reads) {
        Rec want;
        int wantRc;
        {
            CMsg m(600, 0, 0, SampleDic());
            ASSERT_EQ(m.SetValue(12, 4), 0);
            wantRc = r.read(m);
            ASSERT_NE(wantRc, 0);
            want = RecordOf(m.m_pLastError);
        }
        {
            // Over a longer text, in place: nothing is allocated.
            SCOPED_TRACE(std::string(r.name) + ", longer record");
            CMsg m(600, 0, 0, SampleDic());
            ASSERT_EQ(m.SetValue(12, 4), 0);
            m.SetLastError(-19, "%s", std::string(300, 'x').c_str());
            int rc = 0;
            Outcome o = RunFailing(kPersistent, 1, [&] { rc = r.read(m); });
            EXPECT_FALSE(o.fired);
            EXPECT_EQ(rc, wantRc);
            EXPECT_EQ(RecordOf(m.m_pLastError).code, want.code);
            EXPECT_EQ(RecordOf(m.m_pLastError).text, want.text);
        }
        for (bool shorter : {false, true}) {
            Sweep([&](Mode mode, long n) -> bool {
                SCOPED_TRACE(std::string(r.name) + (shorter ? ", shorter record, " : ", no record, ") +
                             ModeName(mode) + ", step " + std::to_string(n));
                CMsg m(600, 0, 0, SampleDic());
                EXPECT_EQ(m.SetValue(12, 4), 0);
                if (shorter)
                    m.SetLastError(0, "%s", "");
                Rec before = RecordOf(m.m_pLastError);
                if (shorter) {
                    EXPECT_NE(before.code, want.code);
                    EXPECT_LT(before.text.size(), want.text.size());
                }
                int rc = 0;
                Outcome o = RunFailing(mode, n, [&] { rc = r.read(m); });
                EXPECT_FALSE(o.otherException);
                if (!o.kitException)
                    EXPECT_EQ(rc, wantRc);
                ExpectPair(o, before, want, RecordOf(m.m_pLastError));
                return o.fired;
            });
        }
    }
}

// The transport's record changes code and text together or not at all.
TEST(RecordAllocFailure, AdaptorRecordKeepsCodeAndTextAPair)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    const std::string longDetail(5000, 'y');
    for (const std::string& detail : {std::string(), longDetail}) {
        for (Before b : {kNone, kShorter, kLonger}) {
            Sweep([&](Mode mode, long n) -> bool {
                SCOPED_TRACE(BeforeName(b) + (detail.empty() ? "" : ", long detail") + ", " + ModeName(mode) +
                             ", step " + std::to_string(n));
                CTcpAdaptor a;
                if (b == kShorter)
                    a.SetLastError(-2, "%s", "");
                else if (b == kLonger)
                    a.SetLastError(-8, "%s", std::string(300, 'x').c_str());
                Rec before = RecordOf(a.m_pLastError);
                Outcome o = RunFailing(mode, n, [&] { a.SetLastError(-5, "(connect)%s", detail.c_str()); });
                EXPECT_FALSE(o.otherException);
                ExpectPair(o, before, Rec{-5, "Failed in connect()(-5)((connect)" + detail + ")"},
                           RecordOf(a.m_pLastError));
                return o.fired;
            });
        }
    }
}

// A writer gives the whole text or says it could not: ToXml with -11, Dump
// and DumpXml with CException -11. None returns normally with the text cut.
TEST(RecordAllocFailure, WritersGiveTheWholeTextOrFail)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    // Texts past the writers' first buffer (4096 bytes): they grow it midway.
    CMsg m(600, 0, 0, SampleDic());
    ASSERT_EQ(m.SetValue(1, std::string(5000, 's').c_str()), 0);
    ASSERT_EQ(m.SetValue(3, 2.5), 0);
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(m.SetValue(12, i), 0);
        ASSERT_EQ(m.SetValue(21, SampleRow(i)), 0);
    }
    struct Writer {
        const char* name;
        std::function<int(CStream*)> write;   // 0, or the code it returned
    };
    const Writer writers[] = {
        {"ToXml", [&](CStream* s) { return m.ToXml(s); }},
        {"ToXml by name", [&](CStream* s) { return m.ToXml(s, true, true); }},
        {"Dump", [&](CStream* s) { m.Dump(s); return 0; }},
        {"Dump by name", [&](CStream* s) { m.Dump(s, true); return 0; }},
        {"DumpXml", [&](CStream* s) { m.DumpXml(s); return 0; }},
        {"DumpXml by name", [&](CStream* s) { m.DumpXml(s, true); return 0; }},
    };
    for (const Writer& w : writers) {
        std::string wanted;
        {
            CStream s(0, 64);
            ASSERT_EQ(w.write(&s), 0);
            wanted = StreamText(s);
        }
        Sweep([&](Mode mode, long n) -> bool {
            SCOPED_TRACE(std::string(w.name) + ", " + ModeName(mode) + ", step " + std::to_string(n));
            CStream s(0, 64);
            int rc = 0;
            Outcome o = RunFailing(mode, n, [&] { rc = w.write(&s); });
            EXPECT_FALSE(o.otherException);
            if (!o.kitException && rc == 0) {
                EXPECT_TRUE(StreamText(s) == wanted)
                    << "returned normally with " << s.m_iSize << " of " << wanted.size() << " bytes";
            } else {
                EXPECT_TRUE(o.fired);
                EXPECT_EQ(o.kitException ? o.code : rc, -11) << o.text;
            }
            return o.fired;
        });
    }
}

// A single string's store that cannot copy the new text keeps the old one,
// whether the old one lies in the cell's block or in a buffer of its own, and
// whether the new text is exactly as long as the old buffer's room or longer.
TEST(RecordAllocFailure, StringStoreKeepsTheOldText)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    struct Case {
        const char* name;
        std::string old, text;
    };
    const Case cases[] = {
        {"in the cell, fills its room", "abcd", "vwxyz"},   // room of 5 bytes
        {"in the cell, longer", "abcd", "uvwxyz"},
        {"own buffer, fills its room", std::string(2000, 'o'), std::string(2001, 'n')},
        {"own buffer, longer", std::string(2000, 'o'), std::string(3000, 'n')},
    };
    for (const Case& c : cases) {
        Sweep([&](Mode mode, long n) -> bool {
            SCOPED_TRACE(std::string(c.name) + ", " + ModeName(mode) + ", step " + std::to_string(n));
            CMsg m(600, 0, 0, SampleDic());
            EXPECT_EQ(m.SetValue(1, c.old.c_str()), 0);
            std::string before = XmlText(&m);
            int rc = 0;
            Outcome o = RunFailing(mode, n, [&] { rc = m.SetValue(1, c.text.c_str()); });
            EXPECT_FALSE(o.otherException);
            CString value;
            EXPECT_EQ(m.GetValue(1, &value), 0);
            const std::string got = value.ToStr();
            if (!o.kitException && rc == 0) {
                EXPECT_TRUE(got == c.text) << "holds " << got.size() << " bytes: " << got.substr(0, 16);
            } else {
                EXPECT_TRUE(o.fired);
                EXPECT_EQ(o.kitException ? o.code : rc, -11) << o.text;
                EXPECT_TRUE(got == c.old) << "holds " << got.size() << " bytes: " << got.substr(0, 16);
                EXPECT_TRUE(XmlText(&m) == before);
            }
            return o.fired;
        });
    }
}

// A dictionary's read that runs out of memory midway frees its reader, the
// text's stream with it, once: the input source it read through outlives the
// reader. Both reads: the plain one first, and the namespace-aware one alone.
TEST(RecordAllocFailure, DictionaryReadFreesItsStreamOnce)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    const std::string path = WriteTemp("record_alloc_dic.xml", SampleDicXml());
    auto dumpOf = [](const CMsgDic& d) {
        CStream s;
        d.Dump(&s);
        return StreamText(s);
    };
    std::string whole;
    {
        CMsgDic dic;
        dic.InitDictionary(path.c_str());
        whole = dumpOf(dic);
    }
    for (bool plainFirst : {true, false}) {
        MA_DicAllowPlainScan(plainFirst);
        Sweep([&](Mode mode, long n) -> bool {
            SCOPED_TRACE(std::string(plainFirst ? "plain read first, " : "namespace-aware read, ") +
                         ModeName(mode) + ", step " + std::to_string(n));
            CMsgDic dic;
            Outcome o = RunFailing(mode, n, [&] { dic.InitDictionary(path.c_str()); });
            EXPECT_FALSE(o.otherException);
            // A load that returns has defined the whole dictionary; one that
            // throws, nothing.
            if (!o.kitException) {
                EXPECT_TRUE(dumpOf(dic) == whole) << "a part of the dictionary defined";
            } else {
                EXPECT_TRUE(OutOfMemory(o)) << o.code << " " << o.text;
                EXPECT_EQ(dumpOf(dic), "");
            }
            return o.fired;
        });
    }
    MA_DicAllowPlainScan(true);
}
