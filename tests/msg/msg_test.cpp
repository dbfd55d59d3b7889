#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "msg.h"
#include "msg_test_util.h"
#include "msg_types_impl.h"
#include "svcclient_c.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::unique_ptr<CMsg> NewMsg(int msgnum, int root = 0)
{
    return std::unique_ptr<CMsg>(new CMsg(msgnum, root, 0, SampleDic()));
}

std::string Err(const CLastError& e)
{
    return e.GetLastError();
}

// The process-wide dictionary holds the sample (once per process).
void LoadGlobal()
{
    if (MA_GetMsgDic()->GetMsgInfo(500) == NULL)
        MA_GetMsgDic()->InitDictionary(WriteTemp("global.xml", SampleDicXml()).c_str());
}

}  // namespace

TEST(MsgConstruct, RefusedNumbersAndDictionary)
{
    LoadGlobal();
    struct { int msgnum; int root; int code; const char* text; } cases[] = {
        {10000, 0, -15, "1.msgnum=10000"},
        {10, 10000, -15, "2.msgnum=10000"},
        {999, 0, -19, "3.msgnum=999"},
    };
    for (const auto& c : cases) {
        Caught r = Catch([&] { CMsg m(c.msgnum, c.root, 0, SampleDic()); });
        EXPECT_EQ(r.code, c.code) << c.msgnum;
        EXPECT_EQ(r.text, c.text);
        if (c.root == 0) {
            EXPECT_EQ(MA_NewMsg(c.msgnum), nullptr);
        }
    }
    Caught r = Catch([] { CMsg m(500, 0, 0, NULL); });
    EXPECT_EQ(r.code, -12);
    EXPECT_EQ(r.text, "CMsg: Parameter is NULL");

    EXPECT_EQ(NewMsg(500)->m_iRootMsgNum, 500);
    EXPECT_EQ(NewMsg(500, 7)->m_iRootMsgNum, 7);

    CMsg* g = MA_NewMsg(600);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_pMsgDic, MA_GetMsgDic());
    EXPECT_TRUE(g->m_bEmpty);
    MA_FreeMsg(g);
    MA_FreeMsg(NULL);
}

TEST(MsgConstruct, EmptyReceiver)
{
    LoadGlobal();
    std::unique_ptr<CMsg> m(MA_NewMsg(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_iMsgNum, 0);
    EXPECT_EQ(m->m_pMsgInfo, nullptr);

    int v = 42;
    EXPECT_EQ(m->GetValue(5, &v), -19);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(Err(*m), "MSG_Error(-19) : Not defined msg in dictionary {msgnum=0, tagnum=5}");

    EXPECT_EQ(m->SetValue(5, CInt()), 0);      // unset: nothing to store
    EXPECT_EQ(m->SetValue(5, 3), -19);
    EXPECT_EQ(m->SetValue("iCount", 3), -19);
    EXPECT_EQ(Err(*m), "MSG_Error(-19) : Not defined msg in dictionary {msgnum=0}");
    EXPECT_EQ(m->GetValue("sub"), nullptr);
    EXPECT_TRUE(m->m_bEmpty);
}

TEST(MsgValues, SingleValuesOfEveryType)
{
    auto m = NewMsg(600);
    EXPECT_EQ(m->SetValue(1, "a"), 0);
    EXPECT_EQ(m->SetValue(1, "b"), 0);
    EXPECT_EQ(m->SetValue(2, 7), 0);
    EXPECT_EQ(m->SetValue(3, 0.5), 0);
    EXPECT_EQ(m->SetValue(4, true), 0);
    EXPECT_EQ(m->SetValue(5, CDate("20240131")), 0);
    EXPECT_EQ(m->SetValue(5, CDate("20240229")), 0);
    EXPECT_FALSE(m->m_bEmpty);

    CString s;
    CInt i;
    CDbl d;
    CBool b;
    CDate dt;
    EXPECT_EQ(m->GetValue(1, &s), 0);
    EXPECT_STREQ(s.ToStr(), "b");
    EXPECT_EQ(m->GetValue(2, &i), 0);
    EXPECT_TRUE(i.IsSet());
    EXPECT_EQ(i.Get(), 7);
    EXPECT_EQ(m->GetValue(3, &d), 0);
    EXPECT_EQ(d.Get(), 0.5);
    EXPECT_EQ(m->GetValue(4, &b), 0);
    EXPECT_TRUE(b.Get());
    EXPECT_EQ(m->GetValue(5, &dt), 0);
    EXPECT_STREQ(dt.ToStr(), "20240229");
    EXPECT_EQ(m->GetArrSize(2), 1);
    int at = 0;
    EXPECT_EQ(m->GetValueAt(2, 99, &at), 0);
    EXPECT_EQ(at, 7);

    // Wrappers reset when the tag holds nothing.
    CInt unsetInt;
    unsetInt.Set(5);
    EXPECT_EQ(NewMsg(600)->GetValue(2, &unsetInt), -1);
    EXPECT_FALSE(unsetInt.IsSet());
}

// A single text is kept beside its cell while it fits there, and moves out when a
// longer one replaces it; every replacement reads back whole.
TEST(MsgValues, TextReplacedAcrossLengths)
{
    const std::string longText(3000, 'x');
    const std::vector<std::string> seq = {"abc", "abcdefghijklmnop", "z", "abcd", longText, "yy",
                                          std::string(1024, 'k'), std::string(1025, 'q'), "w"};
    for (bool parsedFirst : {false, true}) {
        auto m = NewMsg(600);
        if (parsedFirst) {
            m->SetParsedData(1, CString(seq[0].c_str()));
        } else {
            ASSERT_EQ(m->SetValue(1, seq[0].c_str()), 0);
        }
        for (size_t i = 0; i < seq.size(); i++) {
            if (i > 0) {
                ASSERT_EQ(m->SetValue(1, seq[i].c_str()), 0);
            }
            CString s;
            ASSERT_EQ(m->GetValue(1, &s), 0);
            EXPECT_EQ(seq[i], s.ToStr()) << "step " << i << (parsedFirst ? " parsed" : "");
        }
        // A parsed single text keeps the first one read.
        m->SetParsedData(1, CString("ignored"));
        CString s;
        ASSERT_EQ(m->GetValue(1, &s), 0);
        EXPECT_STREQ(s.ToStr(), "w");
    }
}

TEST(MsgValues, Lists)
{
    auto m = NewMsg(600);
    EXPECT_EQ(m->SetValue(12, 1), 0);
    EXPECT_EQ(m->SetValue(12, 2), 0);
    int v = 0;
    EXPECT_EQ(m->GetValue(12, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(m->GetArrSize(12), 2);
    EXPECT_EQ(m->GetValueAt(12, 1, &v), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(m->GetValueAt(12, 2, &v), -27);
    EXPECT_EQ(Err(*m), "MSG_Error(-1) : No Data found {tagnum=12}");
    CIntArray ia;
    EXPECT_EQ(m->GetValue(12, &ia), 0);
    ASSERT_EQ(ia.GetSize(), 2);
    EXPECT_EQ(ia.GetAt(0), 1);
    EXPECT_EQ(ia.GetAt(1), 2);

    m->SetValue(11, "x");
    m->SetValue(11, "y");
    m->SetValue(13, 1.5);
    m->SetValue(14, false);
    m->SetValue(14, true);
    m->SetValue(15, CDate("20240101"));
    CStrArray sa;
    CDblArray da;
    CBoolArray ba;
    CDateArray na;
    EXPECT_EQ(m->GetValue(11, &sa), 0);
    EXPECT_EQ(m->GetValue(13, &da), 0);
    EXPECT_EQ(m->GetValue(14, &ba), 0);
    EXPECT_EQ(m->GetValue(15, &na), 0);
    EXPECT_EQ(sa.GetSize(), 2);
    EXPECT_STREQ(sa.GetAt(1), "y");
    EXPECT_EQ(da.GetAt(0), 1.5);
    EXPECT_TRUE(ba.GetAt(1));
    EXPECT_STREQ(na.GetAt(0).ToStr(), "20240101");
    CString s;
    EXPECT_EQ(m->GetValueAt(11, 1, &s), 0);
    EXPECT_STREQ(s.ToStr(), "y");

    // A single tag read into an array gives one element.
    m->SetValue(2, 9);
    EXPECT_EQ(m->GetValue(2, &ia), 0);
    ASSERT_EQ(ia.GetSize(), 1);
    EXPECT_EQ(ia.GetAt(0), 9);
}

TEST(MsgValues, NothingStoredForEmptyValues)
{
    auto m = NewMsg(600);
    EXPECT_EQ(m->SetValue(1, ""), 0);
    EXPECT_EQ(m->SetValue(1, (const char*)NULL), 0);
    EXPECT_EQ(m->SetValue(999, ""), 0);          // not even the tag is looked at
    EXPECT_EQ(m->SetValue(2, CInt()), 0);
    EXPECT_EQ(m->SetValue(3, CDbl()), 0);
    EXPECT_EQ(m->SetValue(4, CBool()), 0);
    EXPECT_EQ(m->SetValue(5, CDate()), 0);
    EXPECT_EQ(m->SetValue(20, new CMsg(601, 0, 0, SampleDic())), 0);
    EXPECT_TRUE(m->m_bEmpty);
    CStream xml(0, 512);
    EXPECT_EQ(m->ToXml(&xml, false, false, 1), 0);
    EXPECT_STREQ(xml.m_pData, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"600\" ver=\"\"></msg>");

    CString s("keep");
    EXPECT_EQ(m->GetValue(1, &s), -1);
    EXPECT_STREQ(s.ToStr(), "keep");
    EXPECT_EQ(Err(*m), "MSG_Error(-1) : No Data found {tagnum=1}");
    EXPECT_EQ(m->GetArrSize(12), -1);
}

TEST(MsgValues, TagAndTypeRefusals)
{
    auto m = NewMsg(600);
    EXPECT_EQ(m->SetValue(1, 5), -17);
    std::string t = Err(*m);
    EXPECT_EQ(t.rfind("MSG_Error(-17) : Invalid tag type {Line:", 0), 0u) << t;
    EXPECT_NE(t.find(", tagnum=1,type=(string/integer)}"), std::string::npos) << t;

    int v = 0;
    EXPECT_EQ(m->GetValue(1, &v), -1);          // no value yet
    m->SetValue(1, "text");
    EXPECT_EQ(m->GetValue(1, &v), -17);
    EXPECT_NE(Err(*m).find("tagnum=1,type=(string/integer)}"), std::string::npos);

    struct { int tag; } tags[] = {{-4}, {999}};
    for (auto c : tags) {
        std::string detail = "{msgnum=600, tagnum=" + std::to_string(c.tag) + "}";
        EXPECT_EQ(m->SetValue(c.tag, 1), -18);
        EXPECT_EQ(Err(*m), "MSG_Error(-18) : Not defined tag in dictionary " + detail);
        EXPECT_EQ(m->GetValue(c.tag, &v), -18);
        EXPECT_EQ(m->GetArrSize(c.tag), -18);
        EXPECT_EQ(m->SetValue(c.tag, CDate("20240101")), -18);
    }
    EXPECT_EQ(m->SetValue("nope", 1), -18);
    EXPECT_EQ(Err(*m), "MSG_Error(-18) : Not defined tag in dictionary {msgnum=600, tagnum=-1}");

    EXPECT_EQ(m->GetValue(2, (int*)NULL), -12);
    EXPECT_EQ(Err(*m), "MSG_Error(-12) : Parameter is NULL {}");
    EXPECT_EQ(m->SetValue(20, (CMsg*)NULL), -12);
}

TEST(MsgValues, ByName)
{
    auto m = NewMsg(600);
    EXPECT_EQ(m->SetValue("iCount", 3), 0);
    EXPECT_EQ(m->SetValue("sName", "n"), 0);
    CInt i;
    CString s;
    EXPECT_EQ(m->GetValue("iCount", &i), 0);
    EXPECT_EQ(i.Get(), 3);
    EXPECT_EQ(m->GetValue("sName", &s), 0);
    EXPECT_STREQ(s.ToStr(), "n");
}

TEST(MsgValues, TagsSharingABucket)
{
    auto m = NewMsg(600);   // hash key 16: tags 1 and 17 share a chain
    m->SetValue(17, "seventeen");
    m->SetValue(1, "one");
    CString s;
    EXPECT_EQ(m->GetValue(1, &s), 0);
    EXPECT_STREQ(s.ToStr(), "one");
    EXPECT_EQ(m->GetValue(17, &s), 0);
    EXPECT_STREQ(s.ToStr(), "seventeen");
    EXPECT_EQ(m->GetHashBag(17), m->m_paHashBag[1]);
    EXPECT_EQ(m->GetHashBag(1), m->m_paHashBag[1]->m_pNext);
}

TEST(MsgSubMessages, AttachReplaceAndDrop)
{
    auto m = NewMsg(600, 42);
    // An empty sub-message is dropped (and freed).
    EXPECT_EQ(m->SetValue(20, new CMsg(601, 0, 0, SampleDic())), 0);
    EXPECT_EQ(m->GetValue(20), nullptr);
    EXPECT_TRUE(m->m_bEmpty);

    CMsg* first = new CMsg(601, 0, 0, SampleDic());
    first->SetValue(1, "first");
    CMsg* deep = new CMsg(602, 0, 0, SampleDic());
    deep->SetValue(5, CDate("20240101"));
    first->SetValue(30, deep);
    EXPECT_EQ(m->SetValue(20, first), 0);
    EXPECT_EQ(first->m_pParent, m.get());
    EXPECT_EQ(first->m_iRootMsgNum, 42);
    EXPECT_EQ(deep->m_iRootMsgNum, 601);   // grandchildren keep theirs

    CMsg* second = new CMsg(601, 0, 0, SampleDic());
    second->SetValue(2, 2);
    EXPECT_EQ(m->SetValue(20, second), 0);   // frees the first
    EXPECT_EQ(m->GetValue(20), second);
    EXPECT_EQ(m->m_pChildren->GetSize(), 1);   // in the first's place
    EXPECT_EQ(m->m_pChildren->GetAt(0), second);

    for (int k = 0; k < 3; k++) {
        CMsg* row = new CMsg(601, 0, 0, SampleDic());
        row->SetValue(2, k);
        EXPECT_EQ(m->SetValue(21, row), 0);
    }
    EXPECT_EQ(m->GetArrSize(21), 3);
    CMsg* row = NULL;
    EXPECT_EQ(m->GetValueAt(21, 2, &row), 0);
    int v = -1;
    row->GetValue(2, &v);
    EXPECT_EQ(v, 2);

    // Reading into an owning array: its own messages go, the borrowed ones stay.
    CMsgArray* list = new CMsgArray(true);
    list->Add(new CMsg(601, 0, 0, SampleDic()));
    EXPECT_EQ(m->GetValue(21, list), 0);
    EXPECT_FALSE(list->m_bAdopt);
    EXPECT_EQ(list->GetSize(), 3);
    delete list;
    EXPECT_EQ(m->GetArrSize(21), 3);
    EXPECT_EQ(m->GetValueAt(21, 0, &row), 0);
    EXPECT_EQ(row->m_pParent, m.get());
}

// A message cannot be attached into itself or below itself: -12, nothing
// touched, and the would-be child stays the caller's (ASan sees any slip).
TEST(MsgSubMessages, RefusesAMessageInsideItself)
{
    // a (700) holds b (700) in its single tag 2, b holds c; m (600) lists 601s in 21.
    CMsg* a = new CMsg(700, 0, 0, SampleDic());
    CMsg* b = new CMsg(700, 0, 0, SampleDic());
    CMsg* c = new CMsg(700, 0, 0, SampleDic());
    c->SetValue(1, 3);
    ASSERT_EQ(b->SetValue(2, c), 0);
    ASSERT_EQ(a->SetValue(2, b), 0);
    CMsg* lone = new CMsg(700, 0, 0, SampleDic());   // empty: would be deleted if taken
    auto m = NewMsg(600);
    m->SetValue(2, 1);
    struct {
        CMsg* target;
        int tag;
        CMsg* child;
    } cases[] = {
        {lone, 2, lone}, {a, 2, a}, {c, 2, c}, {m.get(), 21, m.get()}, {m.get(), 20, m.get()},
        {b, 2, a},   // into its own sub-message
        {c, 2, a},   // two levels down
        {c, 2, b},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.target->m_iMsgNum << " tag " << k.tag);
        bool wasEmpty = k.target->m_bEmpty;
        CMsg* parent = k.child->m_pParent;
        int root = k.child->m_iRootMsgNum;
        EXPECT_EQ(k.target->SetValue(k.tag, k.child), -12);
        EXPECT_EQ(Err(*k.target), "MSG_Error(-12) : Parameter is NULL {tagnum=" + std::to_string(k.tag) +
                                      ",msgnum=" + std::to_string(k.target->m_iMsgNum) + ",would hold itself}");
        EXPECT_EQ(k.child->m_pParent, parent);
        EXPECT_EQ(k.child->m_iRootMsgNum, root);
        EXPECT_EQ(k.target->m_bEmpty, wasEmpty);
    }
    EXPECT_EQ(m->GetHashBag(20), nullptr);
    EXPECT_EQ(m->GetHashBag(21), nullptr);
    EXPECT_EQ(a->GetValue(2), b);
    EXPECT_EQ(b->GetValue(2), c);
    EXPECT_EQ(c->GetValue(2), nullptr);
    EXPECT_EQ(m->SetValue("maInner", m.get()), -12);   // by name as well

    // Any other message is taken as before, a sibling tree included.
    c->SetValue(2, lone);   // empty: dropped
    CMsg* d = new CMsg(700, 0, 0, SampleDic());
    d->SetValue(1, 4);
    EXPECT_EQ(c->SetValue(2, d), 0);
    EXPECT_EQ(d->m_pParent, c);
    CStream s(0, 512);
    EXPECT_EQ(a->ToXml(&s, false, false, 1), 0);
    delete a;

    // The C interface goes the same way.
    LoadGlobal();
    CMsg* h = MSG_GetNewMsg(700, NULL);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MSG_SetSub(h, 2, h), -12);   // empty, yet not deleted
    EXPECT_EQ(MSG_SetInt(h, 1, 5), 0);
    EXPECT_EQ(MSG_SetSub(h, 2, h), -12);
    MSG_Destroy(h);
}

// A message is held by one message at a time. A second holder (another tag,
// another message, the same list again) is refused with -12 before anything
// changes, so the message is freed once, with its holder (ASan sees a slip).
// Set again under the single tag that holds it, nothing changes.
TEST(MsgSubMessages, AMessageIsHeldOnce)
{
    struct {
        const char* name;
        int heldBy;   // tag of m holding inner (20 single, 21 list)
        bool other;   // set into another message, else into m
        int tag;
        bool empty;   // inner made empty in place by MakeSubMsgEntry
        bool viaC;
        int rc;
    } cases[] = {
        {"another tag", 20, false, 21, false, false, -12},
        {"the single tag, held in the list", 21, false, 20, false, false, -12},
        {"the same list again", 21, false, 21, false, false, -12},
        {"another message", 20, true, 20, false, false, -12},
        {"another message's list", 21, true, 21, false, false, -12},
        {"another message, held empty", 20, true, 20, true, false, -12},
        {"the same list again, held empty", 21, false, 21, true, false, -12},
        {"C interface, another message", 21, true, 20, false, true, -12},
        {"C interface, the same list again", 21, false, 21, false, true, -12},
        {"the same single tag", 20, false, 20, false, false, 0},
        {"the same single tag, held empty", 20, false, 20, true, false, 0},
        {"C interface, the same single tag", 20, false, 20, false, true, 0},
    };
    auto xml = [](CMsg* m) {
        CStream s(0, 512);
        m->ToXml(&s, false, false, 1);
        return StreamText(s);
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto m = NewMsg(600);
        auto other = NewMsg(600);
        other->SetValue(2, 1);
        CMsg* inner;
        if (k.empty) {
            inner = m->MakeSubMsgEntry(k.heldBy);
        } else {
            inner = new CMsg(601, 0, 0, SampleDic());
            inner->SetValue(2, 7);
            ASSERT_EQ(m->SetValue(k.heldBy, inner), 0);
        }
        CMsg* target = k.other ? other.get() : m.get();
        std::string before = xml(target);
        std::string error = Err(*target);
        bool wasEmpty = target->m_bEmpty;

        int rc = k.viaC ? MSG_SetSub(target, k.tag, inner) : target->SetValue(k.tag, inner);
        EXPECT_EQ(rc, k.rc);
        if (k.rc != 0)
            error = "MSG_Error(-12) : Parameter is NULL {tagnum=" + std::to_string(k.tag) + ",msgnum=600,held already}";
        EXPECT_EQ(Err(*target), error);
        EXPECT_EQ(xml(target), before);
        EXPECT_EQ(target->m_bEmpty, wasEmpty);
        EXPECT_EQ(inner->m_pParent, m.get());
        if (k.heldBy == 20) {
            EXPECT_EQ(m->GetValue(20), inner);
        } else {
            CMsg* row = NULL;
            EXPECT_EQ(m->GetArrSize(21), 1);
            EXPECT_EQ(m->GetValueAt(21, 0, &row), 0);
            EXPECT_EQ(row, inner);
        }
    }
}

// The root of a tree set into any message of the tree is refused, at any
// depth and below lists and replaced messages; another tree, short or long,
// set at either end of a chain is taken.
TEST(MsgSubMessages, RefusesItsRootAnywhereBelow)
{
    // m (600): 20 replaced once, 21 three 601s, each with two 602s in 31.
    CMsg* m = new CMsg(600, 0, 0, SampleDic());
    std::vector<CMsg*> below;
    for (int r = 0; r < 2; r++) {
        CMsg* single = new CMsg(601, 0, 0, SampleDic());
        single->SetValue(2, r);
        ASSERT_EQ(m->SetValue(20, single), 0);
    }
    below.push_back(m->GetValue(20));
    for (int r = 0; r < 3; r++) {
        CMsg* row = new CMsg(601, 0, 0, SampleDic());
        row->SetValue(2, r);
        ASSERT_EQ(m->SetValue(21, row), 0);
        below.push_back(row);
        for (int d = 0; d < 2; d++) {
            CMsg* deep = new CMsg(602, 0, 0, SampleDic());
            deep->SetValue(5, CDate("20240101"));
            ASSERT_EQ(row->SetValue(31, deep), 0);
            below.push_back(deep);
        }
    }
    // A chain of 40 (700), built top-down.
    auto chain = [](int n) {
        std::vector<CMsg*> c;
        for (int i = 0; i < n; i++) {
            c.push_back(new CMsg(700, 0, 0, SampleDic()));
            c.back()->SetValue(1, i);
            if (i > 0) {
                EXPECT_EQ(c[i - 1]->SetValue(2, c[i]), 0);
            }
        }
        return c;
    };
    std::vector<CMsg*> c = chain(40);

    struct {
        CMsg* root;
        const std::vector<CMsg*>* tree;
    } trees[] = {{m, &below}, {c[0], &c}};
    for (const auto& t : trees) {
        for (CMsg* target : *t.tree) {
            SCOPED_TRACE(testing::Message() << target->m_iMsgNum);
            EXPECT_EQ(target->SetValue(2, t.root), -12);
            EXPECT_NE(Err(*target).find(",would hold itself}"), std::string::npos);
            EXPECT_EQ(t.root->m_pParent, nullptr);
        }
    }

    // Short onto the deepest, long onto the deepest, long onto a new top.
    std::vector<CMsg*> two = chain(2);
    EXPECT_EQ(c[39]->SetValue(2, two[0]), 0);
    std::vector<CMsg*> more = chain(40);
    EXPECT_EQ(two[1]->SetValue(2, more[0]), 0);
    CMsg* top = new CMsg(700, 0, 0, SampleDic());
    top->SetValue(1, -1);
    EXPECT_EQ(top->SetValue(2, c[0]), 0);
    EXPECT_EQ(more[39]->SetValue(2, top), -12);
    EXPECT_EQ(c[0]->m_pParent, top);
    delete top;
    delete m;
}

TEST(MsgArray, GrowthIndexesAndOwnership)
{
    CMsgArray a(false);
    std::vector<int> caps;
    std::unique_ptr<CMsg> msg = NewMsg(601);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(a.Add(msg.get()), i);
        if (caps.empty() || caps.back() != a.m_iBufferSize)
            caps.push_back(a.m_iBufferSize);
    }
    EXPECT_EQ(caps, (std::vector<int>{1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46, 51, 57, 64}));
    EXPECT_EQ(a.Add(NULL), -12);
    EXPECT_STREQ(a.GetLastError(), "");

    CMsgArray empty(false);
    EXPECT_EQ(empty.GetAt(-1), nullptr);
    EXPECT_STREQ(empty.GetLastError(),
                 "MSG_Error(-27) : Out of index boundary in array {<CMsgArray::GetAt:(0 <= -1 < 0)>}");
    EXPECT_EQ(empty.SetAt(0, msg.get()), -27);
    EXPECT_STREQ(empty.GetLastError(),
                 "MSG_Error(-27) : Out of index boundary in array {<CMsgArray::SetAt:(0 <= 0 < 0)>}");
    empty.GrowBuffer(4);
    EXPECT_EQ(empty.m_iBufferSize, 4);
    empty.GrowBuffer(10);
    EXPECT_EQ(empty.m_iBufferSize, 14);
    // A capacity or size beyond int is refused; the table stays as it was.
    empty.GrowBuffer(INT_MAX);
    empty.SetSize(INT_MAX);
    EXPECT_EQ(empty.m_iBufferSize, 14);
    EXPECT_EQ(empty.GetSize(), 0);

    CMsgArray owning(true);
    CMsg* kept = new CMsg(601, 0, 0, SampleDic());
    owning.Add(kept);
    EXPECT_EQ(owning.SetAt(0, kept), 0);           // same message: nothing deleted
    EXPECT_EQ(owning.SetAt(0, new CMsg(601, 0, 0, SampleDic())), 0);   // kept is deleted
    owning.SetSize(3);
    EXPECT_EQ(owning.GetSize(), 3);
    EXPECT_EQ(owning.GetAt(2), nullptr);
    owning.SetSize(0);                             // drops (deletes) the message
    EXPECT_EQ(owning.GetSize(), 0);
    owning.SetSize(-1);
    EXPECT_EQ(owning.GetSize(), 0);
}

// Messages freed on another thread than the one that made them, while both threads
// keep making their own: every tree keeps its values.
TEST(MsgThreads, MessagesCrossThreads)
{
    const int kRounds = 300;
    std::vector<CMsg*> handed(kRounds, nullptr);
    std::atomic<int> ready{0};
    std::atomic<int> bad{0};
    // Texts short and long: a cell with its text in its own block, and one without.
    const std::string longName(300, 'n');
    auto nameOf = [&](int k) { return k % 2 ? longName.c_str() : "name"; };
    auto make = [&](int k) {
        CMsg* m = new CMsg(600, 0, 0, SampleDic());
        m->SetValue(2, k);
        m->SetValue(1, nameOf(k));
        CMsg* inner = new CMsg(601, 0, 0, SampleDic());
        inner->SetValue(2, k + 1);
        m->SetValue(21, inner);
        return m;
    };
    auto check = [&](CMsg* m, int k) {
        int v = -1, w = -1;
        CMsg* inner = NULL;
        CString name;
        if (m->GetValue(2, &v) != 0 || v != k || m->GetValueAt(21, 0, &inner) != 0 ||
            inner->GetValue(2, &w) != 0 || w != k + 1 || m->GetValue(1, &name) != 0 ||
            strcmp(name.ToStr(), nameOf(k)) != 0)
            bad++;
    };
    std::thread maker([&] {
        for (int k = 0; k < kRounds; k++) {
            handed[k] = make(k);
            ready.store(k + 1);
            std::unique_ptr<CMsg> own(make(-k));
            check(own.get(), -k);
        }
    });
    std::thread taker([&] {
        for (int k = 0; k < kRounds; k++) {
            while (ready.load() <= k)
                std::this_thread::yield();
            std::unique_ptr<CMsg> own(make(k * 7));
            check(handed[k], k);
            delete handed[k];
            check(own.get(), k * 7);
        }
    });
    maker.join();
    taker.join();
    EXPECT_EQ(bad.load(), 0);
}

#if defined(__SANITIZE_ADDRESS__)
// Blocks freed and kept by the thread for its next messages and values stay
// reachable to the leak checker between reads, and ASan still catches a use of
// any byte of one while it waits, its first word included.
TEST(MsgBlocks, KeptBlocksAreReachableAndPoisoned)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><msg no=\"600\" ver=\"\">"
                            "<t20><t1>x</t1><t30><t5>20240131</t5></t30></t20><a21><t2>1</t2></a21><t21/>"
                            "<t1>" + std::string(100, 'n') + "</t1><t2>7</t2></msg>";
    for (size_t at : {(size_t)0, sizeof(void*) - 1, sizeof(CMsg) - 1})
        EXPECT_DEATH(
            {
                CMsg* m = new CMsg(600, 0, 0, SampleDic());
                delete m;
                reinterpret_cast<volatile char*>(m)[at] = 1;
            },
            "use-after-poison")
            << "byte " << at;
    EXPECT_DEATH(
        {
            CMsgValue* c = new CMsgValue;
            delete c;
            reinterpret_cast<volatile char*>(c)[0] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            LoadGlobal();
            SvcClient_Error err;
            CMsg* m = MSG_GetNewMsg(600, &err);
            MSG_Destroy(m);
            fprintf(stderr, "%s\n", MSG_GetLastError(m));
        },
        "use-after-poison");

    for (int i = 0; i < 50; i++) {
        {
            std::vector<std::unique_ptr<CMsg>> held;
            for (int k = 0; k < 10; k++) {
                held.emplace_back(new CMsg(0, 0, 0, SampleDic()));
                ASSERT_EQ(held.back()->LoadXml(xml.c_str()), 0);
            }
        }
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "after read " << i;
    }
}
#endif

// A cell made by the caller and placed with SetHashBag is read and freed with the message.
TEST(MsgValues, CallerCellJoinsTheTree)
{
    CMsg* m = new CMsg(600, 0, 0, SampleDic());
    CMsgValue* c = new CMsgValue;
    c->m_eType = TAG_INTEGER;
    c->m_pValue.m_iValue = 42;
    c->m_bSet = true;
    m->SetHashBag(2, c);
    int v = 0;
    EXPECT_EQ(m->GetValue(2, &v), 0);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(m->GetHashBag(2), c);
    delete m;
}

// Parsed numbers read exactly as strtol/strtod read the same text; an int
// beyond its range saturates as strtol does at the ends of its own.
TEST(MsgValues, ParsedNumbersAsTheLibraryReadsThem)
{
    const char* ints[] = {"0", "-0", "7", "-7", "123456789", "-123456789", "1234567890", "2147483647",
                          "2147483648", "-2147483648", "-2147483649", "99999999999", "+5", " 5", "5 ", "5x",
                          "-", "", "0x10", "007", "-007", "1e3", "4294967297", "-4294967297", "0004294967298",
                          "+4294967296", " -99999999999999999999999", "9999999999x"};
    for (const char* t : ints) {
        long v = strtol(t, NULL, 10);
        EXPECT_EQ(MA_ParseInt(t), v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v) << t;
    }
    EXPECT_EQ(MA_ParseInt("4294967297"), INT_MAX);
    EXPECT_EQ(MA_ParseInt("-4294967297"), INT_MIN);

    std::vector<std::string> dbls = {
        "0", "-0", "0.0", "-0.0", "1", "-1", "3.250000000000000e-02", "-3.250000000000000e-02", "1e300",
        "-1e300", "1e308", "1.7976931348623157e308", "1.7976931348623159e308", "1e309", "-1e400",
        "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9406564584124654e-324", "2e-324",
        "1e-400", "-1e-400", "0.1", "0.30000000000000004", "9007199254740993", "1.000000000000000e+00",
        "123456789012345678901234567890", "5.", ".5", "-.5", "1e", "1e+", "e5", ".", "-", "+1.5", " 1.5",
        "1.5 ", "1.5x", "inf", "-inf", "nan", "0x1p3", "1,5", "1E5", "1e-5", "2.5e+10",
        "0.000000000000000000000000000000000000001"};
    // Values that round at the 15th to 17th digit, as the writer makes them and beyond.
    unsigned int seed = 12345;
    for (int i = 0; i < 2000; i++) {
        seed = seed * 1103515245u + 12345u;
        char buf[64];
        double v = (double)(seed % 1000003) / 997.0 * ((seed >> 8) % 2 ? 1e-7 : 1e9);
        snprintf(buf, sizeof(buf), i % 2 ? "%.15e" : "%.17g", (seed >> 4) % 3 ? v : -v);
        dbls.push_back(buf);
    }
    for (const std::string& t : dbls) {
        double a = MA_ParseDbl(t.c_str());
        double b = strtod(t.c_str(), NULL);
        EXPECT_EQ(0, memcmp(&a, &b, sizeof(double))) << t;
    }
}

// ---------------------------------------------------------------- holders changed in place

namespace {

// A message 600 whose single string and date come from a read (kept in their
// cells' blocks), a store (the same), or a store of a long text (a buffer of
// its own).
std::unique_ptr<CMsg> HolderSource(int how)
{
    auto m = NewMsg(600);
    if (how == 0) {
        m.reset(new CMsg(0, 0, 0, SampleDic()));
        const std::string xml = "<msg no=\"600\"><t1><![CDATA[short]]></t1><t5>20240131</t5></msg>";
        m->LoadXml(xml.data(), xml.size(), -1);
    } else {
        m->SetValue(1, how == 1 ? "short" : std::string(3000, 's').c_str());
        m->SetValue(5, CDate("20240131"));
    }
    return m;
}

template <class T> T* HolderOf(CMsg* m, int tag)
{
    CMsgValue* c = m->GetHashBag(tag);
    return c != NULL ? static_cast<T*>(c->m_pValue.m_pHolder) : NULL;
}

std::string TextOf(CMsg* m, int tag)
{
    CString s;
    return m->GetValue(tag, &s) == 0 ? s.ToStr() : "<none>";
}

}  // namespace

// A single string's holder takes every change a string takes, wherever its
// text lies, and the message reads, writes and frees what it then holds.
TEST(MsgHolders, SingleStringChangedInPlace)
{
    const std::string tail = " and a much longer tail" + std::string(100, 't');
    for (int how : {0, 1, 2}) {
        SCOPED_TRACE(how);
        auto m = HolderSource(how);
        CString* h = HolderOf<CString>(m.get(), 1);
        ASSERT_NE(h, nullptr);
        const std::string first = TextOf(m.get(), 1);

        *h += tail.c_str();
        EXPECT_EQ(TextOf(m.get(), 1), first + tail);
        h->Set("ab");
        EXPECT_EQ(TextOf(m.get(), 1), "ab");
        h->Insert(1, "xyz");
        h->MakeUpper();
        EXPECT_EQ(TextOf(m.get(), 1), "AXYZB");
        strcpy(h->GetBuffer(2000), std::string(1500, 'g').c_str());
        h->ReleaseBuffer();
        EXPECT_EQ(TextOf(m.get(), 1), std::string(1500, 'g'));
        h->Format("%d-%s", 7, "fmt");
        EXPECT_EQ(TextOf(m.get(), 1), "7-fmt");
        CStream x(0, 512);
        ASSERT_EQ(m->ToXml(&x, false, false, 1), 0);
        EXPECT_NE(StreamText(x).find("<t1><![CDATA[7-fmt]]></t1>"), std::string::npos) << StreamText(x);
        h->Clear();
        EXPECT_TRUE(h->IsEmpty());
        // A later store through the message takes the holder as it is.
        EXPECT_EQ(m->SetValue(1, "again"), 0);
        EXPECT_EQ(TextOf(m.get(), 1), "again");
    }
    // A text changed in place but never grown: changed, then freed with the message.
    for (int how : {0, 1}) {
        auto m = HolderSource(how);
        CString* h = HolderOf<CString>(m.get(), 1);
        h->Replace('s', 'S');
        h->Delete(0, 1);
        h->TrimRight("t");
        EXPECT_EQ(TextOf(m.get(), 1), "hor");
    }
}

// A single date's holder, assigned, moved and cleared in place.
TEST(MsgHolders, SingleDateChangedInPlace)
{
    for (int how : {0, 1}) {
        SCOPED_TRACE(how);
        auto m = HolderSource(how);
        CDate* h = HolderOf<CDate>(m.get(), 5);
        ASSERT_NE(h, nullptr);
        h->AddDay(1);
        CDate d;
        EXPECT_EQ(m->GetValue(5, &d), 0);
        EXPECT_STREQ(d.ToStr(), "20240201");
        *h = CDate("20991231");
        EXPECT_EQ(m->GetValue(5, &d), 0);
        EXPECT_STREQ(d.ToStr(), "20991231");
        h->SetNull();
        EXPECT_FALSE(h->IsSet());
    }
}

// The list holders of a read message, each changed through its own methods:
// grown, emptied and filled again; the message then reads and frees them.
TEST(MsgHolders, ListHoldersChangedInPlace)
{
    CMsg m(0, 0, 0, SampleDic());
    const std::string xml = "<msg no=\"600\"><t11><![CDATA[a]]></t11><t12>1</t12><t13>1.5</t13><t14>true</t14>"
                            "<t15>20240131</t15><t21><t2>1</t2></t21></msg>";
    ASSERT_EQ(m.LoadXml(xml.data(), xml.size(), -1), 0);

    CStrArray* s = HolderOf<CStrArray>(&m, 11);
    for (int i = 0; i < 100; i++)
        s->Add(std::string(40, 'a' + i % 26).c_str());
    s->SetAt(0, "first");
    EXPECT_EQ(m.GetArrSize(11), 101);
    CString t;
    EXPECT_EQ(m.GetValueAt(11, 0, &t), 0);
    EXPECT_STREQ(t.ToStr(), "first");

    CIntArray* ia = HolderOf<CIntArray>(&m, 12);
    ia->RemoveAll();
    for (int i = 0; i < 50; i++)
        ia->Add(i);
    CDblArray* da = HolderOf<CDblArray>(&m, 13);
    da->Add(2.5);
    da->SetAt(0, -1.0);
    CBoolArray* ba = HolderOf<CBoolArray>(&m, 14);
    ba->Add(false);
    CDateArray* na = HolderOf<CDateArray>(&m, 15);
    na->RemoveAll();
    na->Add(CDate("20250102"));
    CMsgArray* ma = HolderOf<CMsgArray>(&m, 21);
    CMsg* row = new CMsg(601, 600, 21, SampleDic());
    row->SetValue(2, 2);
    EXPECT_EQ(ma->Add(row), 1);

    int v = 0;
    double d = 0;
    bool b = true;
    CDate nd;
    CMsg* sub = NULL;
    EXPECT_EQ(m.GetArrSize(12), 50);
    EXPECT_EQ(m.GetValueAt(12, 49, &v), 0);
    EXPECT_EQ(v, 49);
    EXPECT_EQ(m.GetValueAt(13, 0, &d), 0);
    EXPECT_EQ(d, -1.0);
    EXPECT_EQ(m.GetValueAt(14, 1, &b), 0);
    EXPECT_FALSE(b);
    EXPECT_EQ(m.GetValueAt(15, 0, &nd), 0);
    EXPECT_STREQ(nd.ToStr(), "20250102");
    EXPECT_EQ(m.GetValueAt(21, 1, &sub), 0);
    EXPECT_EQ(sub, row);
    CStream x(0, 512);
    ASSERT_EQ(m.ToXml(&x, false, false, 1), 0);
    EXPECT_NE(StreamText(x).find("<t21><t2>2</t2></t21>"), std::string::npos);
    s->RemoveAll();
    EXPECT_EQ(m.GetArrSize(11), 0);
}
