// Who holds a sub-message: a held one is its holder's (MSG_Destroy leaves it),
// a tag typed m<n> takes messages n only, and a replaced single sub-message
// gives up its entry among the holder's children. A message freed twice or
// read after it is freed shows under the sanitizer build.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include "msg.h"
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
