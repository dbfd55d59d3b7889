// Who holds a sub-message: a held one is its holder's (MSG_Destroy leaves it),
// a tag typed m<n> takes messages n only, and a replaced single sub-message
// gives up its entry among the holder's children. A message freed twice or
// read after it is freed shows under the sanitizer build.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "msg.h"
#include "child_index_impl.h"
#include "msg_test_util.h"
#include "svcclient_c.h"

namespace {

void LoadGlobal()
{
    if (MA_GetMsgDic()->GetMsgInfo(500) == NULL)
        MA_GetMsgDic()->InitDictionary(WriteTemp("global.xml", SampleDicXml()).c_str());
}

CMsg* Filled(int msgnum, CMsgDic* dic = SampleDic())
{
    CMsg* m = new CMsg(msgnum, 0, 0, dic);
    if (msgnum == 601 || msgnum == 700)
        m->SetValue(msgnum == 601 ? 2 : 1, 7);
    else if (msgnum == 602)
        m->SetValue(5, CDate("20240101"));
    else if (msgnum == 600)
        m->SetValue(1, "x");
    return m;
}

std::string Xml(CMsg* m)
{
    CStream s(0, 512);
    m->ToXml(&s, false, false, 1);
    return StreamText(s);
}

std::string Dump(CMsg* m)
{
    CStream s(0, 512);
    m->Dump(&s, false, 1);
    return StreamText(s);
}

}  // namespace

// MSG_Destroy of a sub-message that a message holds does nothing; the holder
// frees it, once. The untyped example frees what MSG_SetSub refused, a
// message held already among them.
TEST(MsgSubOwnership, DestroyLeavesAHeldSubMessageToItsHolder)
{
    LoadGlobal();
    struct {
        const char* name;
        std::function<CMsg*(CMsg* holder)> sub;   // a message the holder holds
    } cases[] = {
        {"set with MSG_SetSub",
         [](CMsg* h) {
             CMsg* p = MSG_GetNewMsg(601, NULL);
             MSG_SetInt(p, 2, 7);
             return MSG_SetSub(h, 20, p) == 0 ? p : nullptr;
         }},
        {"set into a list",
         [](CMsg* h) {
             CMsg* p = MSG_GetNewMsg(601, NULL);
             MSG_SetInt(p, 2, 7);
             return MSG_SetSub(h, 21, p) == 0 ? p : nullptr;
         }},
        {"handed out by MSG_GetSub",
         [](CMsg* h) {
             h->MakeSubMsgEntry(20)->SetValue(2, 7);
             int rc = 1;
             CMsg* p = MSG_GetSub(h, 20, &rc);
             return rc == 0 ? p : nullptr;
         }},
        {"handed out by MSG_GetAtSubArr, read from XML",
         [](CMsg* h) {
             h->LoadXml("<msg no=\"600\" ver=\"\"><t21><t2>7</t2></t21><t21><t2>8</t2></t21></msg>");
             int rc = 1;
             CMsg* p = MSG_GetAtSubArr(h, 21, 1, &rc);
             return rc == 0 ? p : nullptr;
         }},
        {"below a sub-message",
         [](CMsg* h) {
             CMsg* p = MSG_GetNewMsg(601, NULL);
             CMsg* q = MSG_GetNewMsg(602, NULL);
             MSG_SetDate(q, 5, 20240101);
             MSG_SetInt(p, 2, 7);
             MSG_SetSub(p, 30, q);
             return MSG_SetSub(h, 20, p) == 0 ? q : nullptr;
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CMsg* h = MSG_GetNewMsg(600, NULL);
        CMsg* other = MSG_GetNewMsg(600, NULL);
        ASSERT_NE(h, nullptr);
        CMsg* p = k.sub(h);
        ASSERT_NE(p, nullptr);
        std::string before = Xml(h);

        MSG_Destroy(p);   // borrowed: nothing happens
        EXPECT_EQ(Xml(h), before);
        EXPECT_EQ(MSG_GetSelfNum(p), p->m_iMsgNum);

        // The example's way: a refused set frees the sub-message it was given.
        EXPECT_EQ(MSG_SetSub(other, 20, p), -12);
        EXPECT_NE(std::string(MSG_GetLastError(other)).find(",held already}"), std::string::npos);
        MSG_Destroy(p);
        EXPECT_EQ(Xml(h), before);

        MSG_Destroy(other);
        MSG_Destroy(h);   // frees p, once
    }
    MSG_Destroy(NULL);
}

// A tag typed m<n>, single or list, refuses a message of another number with
// -17 before anything changes: the holder reads as before and the message is
// still the caller's, unheld (and not freed, empty or not).
TEST(MsgSubNumber, ATagTakesMessagesOfItsNumberOnly)
{
    LoadGlobal();
    struct {
        const char* name;
        int tag;
        int msgnum;     // of the message given
        bool empty;     // given without values
        bool viaC;      // through MSG_SetSub (the process dictionary)
        const char* type;
    } cases[] = {
        {"single", 20, 602, false, false, "(m0601/m0602)"},
        {"single, empty", 20, 602, true, false, "(m0601/m0602)"},
        {"single, its holder's number", 20, 600, false, false, "(m0601/m0600)"},
        {"single, an empty receiver", 20, 0, true, false, "(m0601/m0000)"},
        {"list", 21, 700, false, false, "(m0601/m0700)"},
        {"list, empty", 21, 602, true, false, "(m0601/m0602)"},
        {"a list below", 31, 601, false, false, "(m0602/m0601)"},
        {"C interface, single", 20, 602, false, true, "(m0601/m0602)"},
        {"C interface, list", 21, 700, false, true, "(m0601/m0700)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CMsgDic* dic = k.viaC ? MA_GetMsgDic() : SampleDic();
        std::unique_ptr<CMsg> m(Filled(600, dic));
        CMsg* target = m.get();
        if (k.tag == 31) {
            target = m->MakeSubMsgEntry(20);
            target->SetValue(2, 1);
        }
        // What the tag held already stays.
        CMsg* held = Filled(k.tag == 31 ? 602 : 601, dic);
        ASSERT_EQ(target->SetValue(k.tag, held), 0);
        CMsg* given = k.empty ? new CMsg(k.msgnum, 0, 0, dic) : Filled(k.msgnum, dic);
        std::string xml = Xml(m.get()), dump = Dump(m.get());

        int rc = k.viaC ? MSG_SetSub(target, k.tag, given) : target->SetValue(k.tag, given);
        EXPECT_EQ(rc, -17);
        std::string err = k.viaC ? MSG_GetLastError(target) : target->GetLastError();
        EXPECT_EQ(err.rfind("MSG_Error(-17) : Invalid tag type {Line:", 0), 0u) << err;
        std::string tail = ", tagnum=" + std::to_string(k.tag) + ",type=" + k.type + "}";
        EXPECT_EQ(err.substr(err.size() - std::min(err.size(), tail.size())), tail) << err;
        EXPECT_EQ(Xml(m.get()), xml);
        EXPECT_EQ(Dump(m.get()), dump);
        EXPECT_EQ(given->m_pParent, nullptr);
        EXPECT_EQ(held->m_pParent, target);
        if (k.tag == 21 || k.tag == 31)
            EXPECT_EQ(target->GetArrSize(k.tag), 1);
        else
            EXPECT_EQ(target->GetValue(k.tag), held);
        delete given;   // still the caller's: freed here, once
    }
}

// What the kit writes for a sub-message it took, its reader reads back.
TEST(MsgSubNumber, WhatIsTakenReadsBack)
{
    auto m = std::unique_ptr<CMsg>(Filled(600));
    ASSERT_EQ(m->SetValue(20, Filled(601)), 0);
    ASSERT_EQ(m->SetValue(21, Filled(601)), 0);
    ASSERT_EQ(m->SetValue("maInner", Filled(601)), 0);
    std::unique_ptr<CMsg> refused(Filled(700));
    EXPECT_EQ(m->SetValue("mInner", refused.get()), -17);
    std::string xml = Xml(m.get());
    CMsg r(0, 0, 0, SampleDic());
    EXPECT_EQ(r.LoadXml(xml.c_str()), 0);
    EXPECT_EQ(Xml(&r), xml);
    EXPECT_EQ(r.GetArrSize(21), 2);
}

// A sub-message tag defined without a number takes a message of any number.
TEST(MsgSubNumber, ATagOfNoNumberTakesAny)
{
    CMsgDic dic;
    dic.InitDictionary(WriteTemp("any_number.xml", SampleDicXml()).c_str());
    CMsgInfo* info = dic.GetMsgInfo(600);
    ASSERT_NE(info, nullptr);
    info->SetTagInfo(40, "mAny", TAG_SUBMSG, 0, false);
    info->SetTagInfo(41, "maAny", TAG_SUBMSG, 0, true);
    std::unique_ptr<CMsg> m(Filled(600, &dic));
    EXPECT_EQ(m->SetValue(40, Filled(602, &dic)), 0);
    EXPECT_EQ(m->SetValue(41, Filled(700, &dic)), 0);
    EXPECT_EQ(m->SetValue(41, Filled(601, &dic)), 0);
    EXPECT_EQ(m->GetValue(40)->m_iMsgNum, 602);
    EXPECT_EQ(m->GetArrSize(41), 2);
}

// Replacing a single sub-message puts the new one in the old one's entry
// among the children: the record keeps its size however often the tag is
// set, the replaced message and what it held are freed, and the new one is
// found where a message is looked for in the tree.
TEST(MsgSubReplace, AReplacedSubMessageGivesUpItsEntry)
{
    auto m = std::unique_ptr<CMsg>(Filled(600));
    ASSERT_EQ(m->SetValue(21, Filled(601)), 0);
    CMsg* cur = NULL;
    for (int i = 0; i < 1000; i++) {
        CMsg* next = Filled(601);
        ASSERT_EQ(next->SetValue(30, Filled(602)), 0);
        ASSERT_EQ(m->SetValue(20, next), 0);
        cur = next;
        if (i == 500) {
            ASSERT_EQ(m->SetValue(21, Filled(601)), 0);
        }
    }
    ASSERT_NE(m->m_pChildren, nullptr);
    EXPECT_EQ(m->m_pChildren->GetSize(), 3);   // the single one and two rows
    EXPECT_EQ(m->GetValue(20), cur);
    int found = 0;
    for (int i = 0; i < m->m_pChildren->GetSize(); i++)
        found += m->m_pChildren->GetAt(i) == cur;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(m->m_pChildren->GetAt(1), cur);   // in the entry of the first, between the rows
    EXPECT_EQ(m->GetArrSize(21), 2);

    // Beside many rows set before it, the same entry, the last.
    auto wide = std::unique_ptr<CMsg>(Filled(600));
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(wide->SetValue(21, Filled(601)), 0);
    CMsg* last = NULL;
    for (int i = 0; i < 10; i++) {
        last = Filled(601);
        ASSERT_EQ(wide->SetValue(20, last), 0);
    }
    EXPECT_EQ(wide->m_pChildren->GetSize(), 1001);
    EXPECT_EQ(wide->m_pChildren->GetAt(1000), last);

    // The root set below the newest one would hold itself.
    CMsg* deep = cur->GetValue(30);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(cur->SetValue(30, m.get()), -12);
    EXPECT_NE(std::string(cur->GetLastError()).find(",would hold itself}"), std::string::npos);
    EXPECT_EQ(cur->GetValue(30), deep);

    // A chain whose link is replaced: the same.
    auto chain = std::unique_ptr<CMsg>(Filled(700));
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(chain->SetValue(2, Filled(700)), 0);
    EXPECT_EQ(chain->m_pChildren->GetSize(), 1);
    EXPECT_EQ(chain->GetValue(2)->SetValue(2, chain.get()), -12);
}

// A sub-message that a message holds is not a receiver: LoadXml into it, of
// either form, is refused with -12 and changes nothing, so the holder keeps a
// sub-message of the tag's number and frees it once.
TEST(MsgSubOwnership, AHeldSubMessageIsNoReceiver)
{
    const char* szReply = "<msg no=\"700\" ver=\"\"><t1>9</t1></msg>";
    for (bool bSized : {false, true}) {
        SCOPED_TRACE(bSized);
        std::unique_ptr<CMsg> h(Filled(600));
        CMsg* p = Filled(601);
        ASSERT_EQ(h->SetValue(20, p), 0);
        std::string xml = Xml(h.get());
        int rc = bSized ? p->LoadXml(szReply, strlen(szReply), -1) : p->LoadXml(szReply);
        EXPECT_EQ(rc, -12);
        EXPECT_EQ(p->GetLastError(), std::string("MSG_Error(-12) : Parameter is NULL {msgnum=601,held already}"));
        EXPECT_EQ(p->m_pParent, h.get());
        EXPECT_EQ(Xml(h.get()), xml);
    }
}

// A list tag's CMsgArray changed through its own methods keeps the message's
// record true: rows it drops are forgotten (and freed once, by an owning
// list), rows it takes are held as SetValue holds them. After each change the
// checks that walk the record give their verdicts on live messages only; the
// sanitizer build shows a read of a freed row or a double free.
namespace {

const char kTwoRows[] =
    "<msg no=\"600\"><t21><t2>1</t2><t30><t5>20240101</t5></t30></t21>"
    "<t21><t2>2</t2><t30><t5>20240102</t5></t30></t21></msg>";

CMsgArray* ListOf(CMsg* m, int tag)
{
    CMsgValue* c = m->GetHashBag(tag);
    return c != NULL ? static_cast<CMsgArray*>(c->m_pValue.m_pHolder) : NULL;
}

// Every entry of the record is the message's (or NULL, a sub-message that
// left), and every sub-message that a cell holds is in the record once.
void ExpectRecordTrue(CMsg* m)
{
    int entries = m->m_pChildren != NULL ? m->m_pChildren->m_iSize : 0;
    int named = 0;
    for (int i = 0; i < entries; i++) {
        CMsg* k = m->m_pChildren->m_pData[i];
        if (k == NULL)
            continue;
        named++;
        EXPECT_EQ(k->m_pParent, m);
    }
    int held = 0;
    for (int tag : {20, 21}) {
        CMsgValue* c = m->GetHashBag(tag);
        if (c == NULL || c->m_pValue.m_pHolder == NULL)
            continue;
        std::vector<CMsg*> subs;
        if (c->m_bArray) {
            CMsgArray* a = static_cast<CMsgArray*>(c->m_pValue.m_pHolder);
            subs.assign(a->m_pData, a->m_pData + a->m_iSize);
        } else {
            subs.push_back(static_cast<CMsg*>(c->m_pValue.m_pHolder));
        }
        for (CMsg* s : subs) {
            if (s == NULL)
                continue;
            held++;
            EXPECT_EQ(s->m_pParent, m);
            EXPECT_EQ(std::count(m->m_pChildren->m_pData, m->m_pChildren->m_pData + entries, s), 1);
        }
    }
    EXPECT_EQ(held, named);
}

CMsg* Row(int count)
{
    CMsg* r = new CMsg(601, 0, 0, SampleDic());
    r->SetValue(2, count);
    return r;
}

}  // namespace

TEST(MsgSubList, ChangedThroughItsHolder)
{
    struct Case {
        const char* name;
        // Changes top's list; returns the rows top's XML must show, by iCount.
        std::function<std::string(CMsg* top, CMsgArray* ma)> change;
    };
    const Case cases[] = {
        {"RemoveAll", [](CMsg*, CMsgArray* ma) { ma->RemoveAll(); return std::string(); }},
        {"SetAt over the read rows",
         [](CMsg* top, CMsgArray* ma) {
             CMsg* r0 = Row(5);
             CMsg* r1 = Row(6);
             EXPECT_EQ(ma->SetAt(0, r0), 0);
             EXPECT_EQ(ma->SetAt(1, r1), 0);
             EXPECT_EQ(r0->m_pParent, top);
             EXPECT_EQ(ma->SetAt(1, r1), 0);   // the same row again: nothing changes
             return std::string("56");
         }},
        {"SetAt NULL", [](CMsg*, CMsgArray* ma) { EXPECT_EQ(ma->SetAt(0, NULL), 0); return std::string("2"); }},
        {"SetSize smaller", [](CMsg*, CMsgArray* ma) { ma->SetSize(1); return std::string("1"); }},
        {"SetSize larger",
         [](CMsg*, CMsgArray* ma) {
             ma->SetSize(4);
             EXPECT_EQ(ma->SetAt(3, Row(9)), 0);
             return std::string("129");
         }},
        {"Add, then another message's SetValue",
         [](CMsg* top, CMsgArray* ma) {
             CMsg* row = Row(3);
             EXPECT_EQ(ma->Add(row), 2);
             EXPECT_EQ(row->m_pParent, top);
             EXPECT_EQ(row->m_iRootMsgNum, 600);
             std::unique_ptr<CMsg> other(new CMsg(600, 0, 0, SampleDic()));
             EXPECT_EQ(other->SetValue(21, row), -12);
             EXPECT_NE(std::string(other->GetLastError()).find(",held already}"), std::string::npos);
             EXPECT_EQ(other->SetValue(20, row), -12);
             return std::string("123");
         }},
        {"Add, then MSG_Destroy and LoadXml of the row",
         [](CMsg*, CMsgArray* ma) {
             CMsg* row = Row(3);
             EXPECT_EQ(ma->Add(row), 2);
             MSG_Destroy(row);   // held: nothing happens
             EXPECT_EQ(row->LoadXml("<msg no=\"601\"><t2>8</t2></msg>"), -12);
             EXPECT_EQ(row->LoadXml("<msg no=\"601\"/>", 16, -1), -12);
             return std::string("123");
         }},
        {"Add refusals",
         [](CMsg* top, CMsgArray* ma) {
             CMsg* first = ma->GetAt(0);
             EXPECT_EQ(ma->Add(first), -12);   // in this list already
             EXPECT_EQ(ma->Add(top), -12);     // would hold itself
             EXPECT_NE(std::string(ma->GetLastError()).find(",would hold itself}"), std::string::npos);
             EXPECT_EQ(ma->Add(first->GetValue(30)), -12);   // held below
             std::unique_ptr<CMsg> deep(new CMsg(602, 0, 0, SampleDic()));
             EXPECT_EQ(ma->Add(deep.get()), -17);   // of another number
             EXPECT_EQ(ma->SetAt(0, deep.get()), -17);
             EXPECT_EQ(ma->SetAt(0, ma->GetAt(1)), -12);   // one row in two slots
             return std::string("12");
         }},
        {"room grown, then GetAt and GetSize",
         [](CMsg*, CMsgArray* ma) {
             ma->GrowBuffer(100);
             ma->SetBufferSize(300);
             EXPECT_EQ(ma->GetSize(), 2);
             EXPECT_EQ(ma->GetAt(2), nullptr);
             EXPECT_EQ(ma->Add(Row(3)), 2);
             return std::string("123");
         }},
        {"made non-owning, then emptied: the rows are free again",
         [](CMsg*, CMsgArray* ma) {
             CMsg* r0 = ma->GetAt(0);
             CMsg* r1 = ma->GetAt(1);
             ma->SetAdoptFlag(false);
             ma->RemoveAll();
             EXPECT_EQ(r0->m_pParent, nullptr);
             std::unique_ptr<CMsg> other(new CMsg(600, 0, 0, SampleDic()));
             EXPECT_EQ(other->SetValue(21, r0), 0);
             delete r1;
             return std::string();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<CMsg> top(new CMsg(600, 0, 0, SampleDic()));
        ASSERT_EQ(top->LoadXml(kTwoRows), 0);
        CMsgArray* ma = ListOf(top.get(), 21);
        ASSERT_NE(ma, nullptr);
        std::string counts = k.change(top.get(), ma);
        ExpectRecordTrue(top.get());

        // What the message writes is what its list holds, and reads back the same.
        std::string xml = Xml(top.get());
        std::string want;
        for (char n : counts)
            want += std::string("<t21><t2>") + n;
        std::string got;
        for (size_t at = xml.find("<t21><t2>"); at != std::string::npos; at = xml.find("<t21><t2>", at + 1))
            got += xml.substr(at, 10);
        EXPECT_EQ(got, want);
        std::unique_ptr<CMsg> back(new CMsg(600, 0, 0, SampleDic()));
        ASSERT_EQ(back->LoadXml(xml.c_str()), 0);
        EXPECT_EQ(Xml(back.get()), xml);

        // The checks walk only live messages: top under tag 30 of a message
        // below another is refused for its number, and stays top's own.
        std::unique_ptr<CMsg> y(new CMsg(600, 0, 0, SampleDic()));
        CMsg* x = Row(1);
        ASSERT_EQ(y->SetValue(20, x), 0);
        EXPECT_EQ(x->SetValue(30, top.get()), -17);
        EXPECT_EQ(top->m_pParent, nullptr);
        // A message set into top after the change is held once; top read
        // again frees what it held, once.
        ASSERT_EQ(top->SetValue(20, Row(8)), 0);
        ExpectRecordTrue(top.get());
        ASSERT_EQ(top->LoadXml(xml.c_str()), 0);
        EXPECT_EQ(Xml(top.get()), xml);
        ExpectRecordTrue(top.get());
    }
}

// A list made non-owning lets its rows outlive the message: they are free
// again when it goes, the caller's to hold elsewhere or to free.
TEST(MsgSubList, RowsOfANonOwningListOutliveTheirMessage)
{
    std::unique_ptr<CMsg> top(new CMsg(600, 0, 0, SampleDic()));
    ASSERT_EQ(top->LoadXml(kTwoRows), 0);
    CMsgArray* ma = ListOf(top.get(), 21);
    ma->SetAdoptFlag(false);
    CMsg* r0 = ma->GetAt(0);
    CMsg* r1 = ma->GetAt(1);
    CMsg* added = Row(3);
    ASSERT_EQ(ma->Add(added), 2);
    top.reset();
    for (CMsg* r : {r0, r1, added})
        EXPECT_EQ(r->m_pParent, nullptr);
    std::unique_ptr<CMsg> other(new CMsg(600, 0, 0, SampleDic()));
    EXPECT_EQ(other->SetValue(21, r0), 0);
    EXPECT_EQ(other->SetValue(20, added), 0);
    EXPECT_EQ(r1->LoadXml("<msg no=\"601\"><t2>4</t2></msg>"), 0);
    delete r1;
    ExpectRecordTrue(other.get());
}

// Reading a list tag into a list holder: its own gives what it holds and
// changes nothing; another message's is refused, as it holds its rows as its own.
TEST(MsgSubList, ReadIntoAListHolder)
{
    std::unique_ptr<CMsg> top(new CMsg(600, 0, 0, SampleDic()));
    ASSERT_EQ(top->LoadXml(kTwoRows), 0);
    CMsgArray* ma = ListOf(top.get(), 21);
    std::string xml = Xml(top.get());
    EXPECT_EQ(top->GetValue(21, ma), 0);
    EXPECT_EQ(ma->GetSize(), 2);
    EXPECT_TRUE(ma->m_bAdopt);
    EXPECT_EQ(Xml(top.get()), xml);
    ExpectRecordTrue(top.get());

    std::unique_ptr<CMsg> other(new CMsg(600, 0, 0, SampleDic()));
    ASSERT_EQ(other->LoadXml(kTwoRows), 0);
    EXPECT_EQ(other->GetValue(21, ma), -12);
    EXPECT_EQ(Xml(top.get()), xml);
    ExpectRecordTrue(top.get());
    ExpectRecordTrue(other.get());

    // The read's own refusals come first, and leave the list as it is.
    std::unique_ptr<CMsg> receiver(new CMsg(0, 0, 0, SampleDic()));
    std::unique_ptr<CMsg> bare(new CMsg(600, 0, 0, SampleDic()));
    ASSERT_EQ(other->SetValue(1, "text"), 0);
    const struct {
        CMsg* from;
        int tag;
        int rc;
    } reads[] = {{receiver.get(), 21, -19}, {other.get(), 99, -18}, {other.get(), -3, -18},
                 {bare.get(), 21, -1}, {other.get(), 1, -17}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.tag);
        EXPECT_EQ(r.from->GetValue(r.tag, ma), r.rc);
        EXPECT_EQ(ma->GetSize(), 2);
        EXPECT_TRUE(ma->m_bAdopt);
        EXPECT_EQ(Xml(top.get()), xml);
    }
}

// The lists the kit makes (a list tag's list, a message's record) say nothing
// until they fail; each failure is the failing list's alone, and the list goes
// on as what it is.
TEST(MsgSubList, TheKitsListsRecordTheirOwnErrors)
{
    std::unique_ptr<CMsg> a(new CMsg(600, 0, 0, SampleDic()));
    std::unique_ptr<CMsg> b(new CMsg(600, 0, 0, SampleDic()));
    ASSERT_EQ(a->LoadXml(kTwoRows), 0);
    ASSERT_EQ(b->LoadXml(kTwoRows), 0);
    CMsgArray* la = ListOf(a.get(), 21);
    CMsgArray* lb = ListOf(b.get(), 21);
    for (CMsgArray* l : {la, lb, a->m_pChildren, b->m_pChildren})
        EXPECT_STREQ(l->GetLastError(), "");

    EXPECT_EQ(la->Add(a.get()), -12);
    EXPECT_NE(std::string(la->GetLastError()).find(",would hold itself}"), std::string::npos);
    EXPECT_EQ(a->m_pChildren->GetAt(-1), nullptr);
    EXPECT_STREQ(a->m_pChildren->GetLastError(), "MSG_Error(-27) : Out of index boundary in array "
                                                 "{<CMsgArray::GetAt:(0 <= -1 < 2)>}");
    for (CMsgArray* l : {lb, b->m_pChildren})
        EXPECT_STREQ(l->GetLastError(), "");
    lb->SetLastError(-5, "%s", "the caller's");
    EXPECT_STREQ(lb->GetLastError(), "MSG_Error(-5) : N/A {the caller's}");
    EXPECT_STREQ(b->m_pChildren->GetLastError(), "");
    EXPECT_NE(std::string(la->GetLastError()).find(",would hold itself}"), std::string::npos);
    EXPECT_EQ(lb->Add(b.get()), -12);

    // Still a list tag's list and a record.
    EXPECT_EQ(la->Add(la->GetAt(0)), -12);
    EXPECT_NE(std::string(la->GetLastError()).find(",held already}"), std::string::npos);
    CMsg* row = Row(5);
    EXPECT_EQ(la->Add(row), 2);
    EXPECT_EQ(row->m_pParent, a.get());
    EXPECT_EQ(la->SetAt(0, NULL), 0);
    la->SetSize(1);
    ExpectRecordTrue(a.get());
    ExpectRecordTrue(b.get());
    ASSERT_EQ(a->LoadXml(kTwoRows), 0);
    EXPECT_EQ(Xml(a.get()), Xml(b.get()));
}

// Long lists edited every way, through the holder and by the message, in a
// random order: the record stays true and bounded by what is held.
TEST(MsgSubList, LongListEditsKeepTheRecord)
{
    std::unique_ptr<CMsg> top(new CMsg(600, 0, 0, SampleDic()));
    for (int i = 0; i < 150; i++)
        ASSERT_EQ(top->SetValue(21, Row(i % 10)), 0);
    CMsgArray* ma = ListOf(top.get(), 21);
    std::unique_ptr<CMsg> other(new CMsg(600, 0, 0, SampleDic()));
    unsigned seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 8) % (unsigned)n);
    };
    for (int step = 0; step < 4000; step++) {
        int size = ma->GetSize();
        switch (next(8)) {
        case 0: ASSERT_GE(ma->Add(Row(step % 10)), 0); break;
        case 1: if (size > 0) ASSERT_EQ(ma->SetAt(next(size), NULL), 0); break;
        case 2: if (size > 0) ASSERT_EQ(ma->SetAt(next(size), Row(step % 10)), 0); break;
        case 3: ma->SetSize(size > 8 ? size - next(8) : size + 30); break;
        case 4: ASSERT_EQ(top->SetValue(20, Row(step % 10)), 0); break;
        case 5: ASSERT_EQ(top->SetValue(21, Row(step % 10)), 0); break;
        case 6:
            if (size > 0 && ma->GetAt(size - 1) != NULL) {
                // A row moved to another message: taken out without its delete.
                CMsg* row = ma->GetAt(size - 1);
                ma->SetAdoptFlag(false);
                ma->SetSize(size - 1);
                ma->SetAdoptFlag(true);
                ASSERT_EQ(other->SetValue(21, row), 0);
            }
            break;
        default:
            if (size > 0 && ma->GetAt(0) != NULL)
                ASSERT_EQ(ma->SetAt(0, ma->GetAt(0)), 0);
            break;
        }
        if (step % 50 == 0 || step > 3950) {
            ExpectRecordTrue(top.get());
            int named = 0;
            for (int i = 0; top->m_pChildren != NULL && i < top->m_pChildren->m_iSize; i++)
                named += top->m_pChildren->m_pData[i] != NULL;
            EXPECT_LE(top->m_pChildren->m_iSize, 2 * named + 17);
        }
    }
    ExpectRecordTrue(other.get());
    std::string xml = Xml(top.get());
    ASSERT_EQ(top->LoadXml(xml.c_str()), 0);
    EXPECT_EQ(Xml(top.get()), xml);
}

// The record's index agrees with a map through runs of puts, erasures and
// lookups, keys crowded into a few slots or spread over many, the table
// reserved ahead or grown as it fills.
TEST(MsgChildIndex, AgreesWithAMap)
{
    std::vector<CMsg*> keys(4000);
    for (size_t i = 0; i < keys.size(); i++)
        keys[i] = reinterpret_cast<CMsg*>(0x10000 + i * 1184);   // message-sized steps
    for (int round = 0; round < 8; round++) {
        SCOPED_TRACE(round);
        MA_ChildIndex ix;
        std::map<const CMsg*, int> want;
        EXPECT_EQ(ix.Get(keys[0]), -1);
        ix.Erase(keys[0]);
        if (round % 2)
            ASSERT_TRUE(ix.Reserve(100));
        unsigned seed = 77u + (unsigned)round;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return (int)((seed >> 8) % (unsigned)n);
        };
        int pool = round < 4 ? 200 : (int)keys.size();
        for (int step = 0; step < 20000; step++) {
            const CMsg* k = keys[(size_t)next(pool)];
            switch (next(3)) {
            case 0: ASSERT_TRUE(ix.Put(k, step)); want[k] = step; break;
            case 1: ix.Erase(k); want.erase(k); break;
            default: {
                auto it = want.find(k);
                ASSERT_EQ(ix.Get(k), it == want.end() ? -1 : it->second);
            }
            }
        }
        for (const auto& kv : want)
            EXPECT_EQ(ix.Get(kv.first), kv.second);
    }
}
