// Operations whose input lies in what they write: each gives what it would
// give for a copy of the input. A read of freed memory shows under the
// sanitizer build.
#include <functional>
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include "msg.h"
#include "msg_test_util.h"

namespace {

std::string Xml(CMsg* m)
{
    CStream s(0, 512);
    m->ToXml(&s, false, false, 1);
    return StreamText(s);
}

CMsg* New(int msgnum)
{
    return new CMsg(msgnum, 0, 0, SampleDic());
}

// A document of message 600 whose string value is `fill` bytes long.
std::string Document(size_t fill)
{
    return "<msg no=\"600\" ver=\"v2\"><t2>5</t2><t1><![CDATA[" + std::string(fill, 'x') +
           "]]></t1><t21><t2>6</t2></t21></msg>";
}

}  // namespace

// LoadXml of a text that the receiver holds: in a string cell of its own or of
// a sub-message, short (kept in the cell's block) or long (a buffer of its own),
// read whole or by length; and a text in the receiver's version.
TEST(MsgAlias, LoadXmlOfATextTheReceiverHolds)
{
    for (size_t fill : {10u, 3000u}) {
        const std::string doc = Document(fill);
        std::unique_ptr<CMsg> want(New(600));
        ASSERT_EQ(want->LoadXml(doc.c_str()), 0);
        const std::string wantXml = Xml(want.get());
        for (bool inSub : {false, true}) {
            for (bool sized : {false, true}) {
                SCOPED_TRACE(testing::Message() << "fill " << fill << (inSub ? ", in a sub-message" : "")
                                                << (sized ? ", sized" : ""));
                std::unique_ptr<CMsg> m(New(600));
                const char* text = NULL;
                if (inSub) {
                    CMsg* sub = New(601);
                    ASSERT_EQ(sub->SetValue(1, doc.c_str()), 0);
                    ASSERT_EQ(m->SetValue(20, sub), 0);
                    text = static_cast<CString*>(sub->GetHashBag(1)->m_pValue.m_pHolder)->ToStr();
                } else {
                    ASSERT_EQ(m->SetValue(17, doc.c_str()), 0);
                    text = static_cast<CString*>(m->GetHashBag(17)->m_pValue.m_pHolder)->ToStr();
                }
                int rc = sized ? m->LoadXml(text, doc.size(), -1) : m->LoadXml(text);
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(Xml(m.get()), wantXml);
            }
        }
    }
    // The version holds a whole document.
    std::unique_ptr<CMsg> m(New(600));
    m->SetVer("<msg no=\"601\"/>");
    EXPECT_EQ(m->LoadXml(m->m_szVer), 0);
    EXPECT_EQ(m->m_iMsgNum, 601);
    EXPECT_STREQ(m->m_szVer, "");
}

// A refused read of a text the receiver held keeps what it read, as from a copy.
TEST(MsgAlias, RefusedLoadXmlOfATextTheReceiverHolds)
{
    const std::string doc = "<msg no=\"600\"><t2>5</t2><t99>1</t99></msg>";
    std::unique_ptr<CMsg> want(New(600));
    EXPECT_ANY_THROW(want->LoadXml(doc.c_str()));
    std::unique_ptr<CMsg> m(New(600));
    ASSERT_EQ(m->SetValue(1, doc.c_str()), 0);
    EXPECT_ANY_THROW(m->LoadXml(static_cast<CString*>(m->GetHashBag(1)->m_pValue.m_pHolder)->ToStr()));
    EXPECT_EQ(Xml(m.get()), Xml(want.get()));
}

// Reads into the holder of the tag read, or into one of its items, and stores
// of a text the cell holds.
TEST(MsgAlias, ReadsAndStoresOfWhatTheCellHolds)
{
    const char* doc =
        "<msg no=\"600\"><t1>name</t1><t5>20240131</t5><t11>a</t11><t11>b</t11><t11>c</t11>"
        "<t12>1</t12><t12>2</t12><t13>1.5</t13><t14>true</t14><t15>20240101</t15><t15>20240102</t15>"
        "<t21><t2>1</t2></t21><t21><t2>2</t2></t21></msg>";
    struct Case {
        const char* name;
        std::function<int(CMsg* m)> op;
        const char* changed;   // what the XML shows in place of the original's text, or NULL
        const char* with;
    };
    auto holder = [](CMsg* m, int tag) { return m->GetHashBag(tag)->m_pValue.m_pHolder; };
    const Case cases[] = {
        {"string into its holder", [&](CMsg* m) { return m->GetValue(1, static_cast<CString*>(holder(m, 1))); }},
        {"date into its holder", [&](CMsg* m) { return m->GetValue(5, static_cast<CDate*>(holder(m, 5))); }},
        {"strings into their list", [&](CMsg* m) { return m->GetValue(11, static_cast<CStrArray*>(holder(m, 11))); }},
        {"ints into their list", [&](CMsg* m) { return m->GetValue(12, static_cast<CIntArray*>(holder(m, 12))); }},
        {"doubles into their list", [&](CMsg* m) { return m->GetValue(13, static_cast<CDblArray*>(holder(m, 13))); }},
        {"bools into their list", [&](CMsg* m) { return m->GetValue(14, static_cast<CBoolArray*>(holder(m, 14))); }},
        {"dates into their list", [&](CMsg* m) { return m->GetValue(15, static_cast<CDateArray*>(holder(m, 15))); }},
        {"sub-messages into their list",
         [&](CMsg* m) { return m->GetValue(21, static_cast<CMsgArray*>(holder(m, 21))); }},
        {"a string item into itself",
         [&](CMsg* m) { return m->GetValueAt(11, 1, &(*static_cast<CStrArray*>(holder(m, 11)))[1]); }},
        {"a date item into itself",
         [&](CMsg* m) { return m->GetValueAt(15, 0, &(*static_cast<CDateArray*>(holder(m, 15)))[0]); }},
        {"an int item into itself",
         [&](CMsg* m) { return m->GetValueAt(12, 1, &static_cast<CIntArray*>(holder(m, 12))->m_pData[1]); }},
        {"a string item into another",
         [&](CMsg* m) { return m->GetValueAt(11, 2, &(*static_cast<CStrArray*>(holder(m, 11)))[0]); },
         "<t11><![CDATA[a]]>", "<t11><![CDATA[c]]>"},
        {"the string's own text stored again",
         [&](CMsg* m) { return m->SetValue(1, static_cast<CString*>(holder(m, 1))->ToStr()); }},
        {"the string's tail stored",
         [&](CMsg* m) { return m->SetValue(1, static_cast<CString*>(holder(m, 1))->ToStr() + 2); },
         "<![CDATA[name]]>", "<![CDATA[me]]>"},
        {"the cell's string appended to itself",
         [&](CMsg* m) {
             CString* s = static_cast<CString*>(holder(m, 1));
             *s += *s;
             s->Insert(0, s->ToStr() + 4);
             return 0;
         },
         "<![CDATA[name]]>", "<![CDATA[namenamename]]>"},
        {"the cell's date set from its own text",
         [&](CMsg* m) {
             CDate* d = static_cast<CDate*>(holder(m, 5));
             d->Set(d->ToStr());
             return 0;
         }},
        {"a string list split into itself",
         [&](CMsg* m) {
             CStrArray* a = static_cast<CStrArray*>(holder(m, 11));
             (*a)[0] = "x,y,z";
             (*a)[0].Split(',', a, true);
             return 0;
         },
         "<t11><![CDATA[a]]></t11><t11><![CDATA[b]]></t11><t11><![CDATA[c]]></t11>",
         "<t11><![CDATA[x]]></t11><t11><![CDATA[y]]></t11><t11><![CDATA[z]]></t11>"},
        {"a list item's text added",
         [&](CMsg* m) { return m->SetValue(11, static_cast<CStrArray*>(holder(m, 11))->GetAt(0)); },
         "<t11><![CDATA[c]]></t11>", "<t11><![CDATA[c]]></t11><t11><![CDATA[a]]></t11>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<CMsg> m(New(600));
        ASSERT_EQ(m->LoadXml(doc), 0);
        std::string want = Xml(m.get());
        if (k.changed != NULL) {
            size_t at = want.find(k.changed);
            ASSERT_NE(at, std::string::npos);
            want.replace(at, strlen(k.changed), k.with);
        }
        EXPECT_EQ(k.op(m.get()), 0);
        EXPECT_EQ(Xml(m.get()), want);
    }
}

// A dictionary entry given a name that it holds already: another tag's, or the
// message's own, read before the entry grows.
TEST(MsgAlias, DictionaryNamesGivenFromTheDictionary)
{
    CMsgDic dic;
    dic.InitDictionary(WriteTemp("alias_dic.xml", SampleDicXml()).c_str());
    CMsgInfo* info = dic.GetMsgInfo(600);
    ASSERT_NE(info, nullptr);
    for (int i = 0; i < 200; i++) {
        const char* name = i % 2 == 0 ? info->GetTagName(1) : info->m_sMsgName.ToStr();
        std::string copy = name;
        info->SetTagInfo(1000 + i, name, TAG_INTEGER, 0, false);
        EXPECT_STREQ(info->GetTagName(1000 + i), copy.c_str());
    }
    EXPECT_EQ(info->GetTagNumByName("sName"), 1);   // the first definition of a name stays
    dic.SetMsgDetail(600, 2000, CString(info->GetTagName(2)), CString("double"), CString("N"));
    EXPECT_STREQ(info->GetTagName(2000), "iCount");
}

// Strings copied into a buffer of their own (a text longer than the room the
// string has) where the string is a cell's holder, whose text lies in the
// cell's block: the holder's later life (in-place stores, writers, a reread,
// the free) reads and frees only what it owns.
TEST(MsgAlias, CopiesIntoHoldersOfTheirOwnBlock)
{
    const std::string longText(1500, 'L');   // held apart from the cell
    CMsg m(600, 0, 0, SampleDic());
    ASSERT_EQ(m.SetValue(1, longText.c_str()), 0);
    ASSERT_EQ(m.SetValue(17, "ab"), 0);           // text in the cell's block
    ASSERT_EQ(m.SetValue(11, "x"), 0);
    ASSERT_EQ(m.SetValue(11, longText.c_str()), 0);
    CString* other = static_cast<CString*>(m.GetHashBag(17)->m_pValue.m_pHolder);

    // A read into that holder, and a store that outgrows it.
    ASSERT_EQ(m.GetValue(1, other), 0);
    EXPECT_EQ(std::string(other->ToStr()), longText);
    ASSERT_EQ(m.SetValue(17, "cd"), 0);           // fits: in place
    ASSERT_EQ(m.SetValue(17, (longText + "M").c_str()), 0);
    CString got;
    ASSERT_EQ(m.GetValue(17, &got), 0);
    EXPECT_EQ(std::string(got.ToStr()), longText + "M");

    // A list item read into another list's item, then that list's own methods.
    CStrArray names;
    ASSERT_EQ(m.GetValue(11, &names), 0);
    ASSERT_EQ(names.GetSize(), 2);
    ASSERT_EQ(m.GetValueAt(11, 1, &names[0]), 0);
    EXPECT_EQ(std::string(names.GetAt(0)), longText);
    names.Add(names.GetAt(0));
    names.SetAt(1, "y");
    names.RemoveAt(0);
    EXPECT_EQ(names.GetSize(), 2);

    // Writers, a reread into a receiver like it and into this one, the free.
    CStream xml;
    ASSERT_EQ(m.ToXml(&xml), 0);
    CStream dump;
    m.Dump(&dump);
    m.DumpXml(&dump);
    CMsg again(600, 0, 0, SampleDic());
    again.SetValue(17, "zz");
    ASSERT_EQ(again.LoadXml(xml.m_pData), 0);
    EXPECT_EQ(XmlText(&again), StreamText(xml));
    ASSERT_EQ(m.LoadXml(xml.m_pData), 0);
    EXPECT_EQ(XmlText(&m), StreamText(xml));
}

// A list of rows read into a plain list, then every operation of that list,
// a second message read into it, and the frees.
TEST(MsgAlias, RowsReadIntoAPlainListStayTheMessages)
{
    CMsg m(600, 0, 0, SampleDic());
    for (int i = 0; i < 12; i++)
        ASSERT_EQ(m.SetValue(21, SampleRow(i)), 0);
    CMsgArray out(true);
    out.Add(SampleRow(50));                       // deleted by the read
    ASSERT_EQ(m.GetValue(21, &out), 0);
    ASSERT_EQ(out.GetSize(), 12);
    EXPECT_FALSE(out.m_bAdopt);
    CMsg* row = out.GetAt(3);
    EXPECT_EQ(row->m_pParent, &m);
    out.SetAt(3, NULL);
    out.SetSize(5);
    out.GrowBuffer(40);
    out.SetBufferSize(60);
    EXPECT_EQ(out.Add(row), 5);
    EXPECT_EQ(m.GetArrSize(21), 12);              // the message's list is its own
    CMsg n(600, 0, 0, SampleDic());
    ASSERT_EQ(n.SetValue(21, SampleRow(7)), 0);
    ASSERT_EQ(n.GetValue(21, &out), 0);
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out.GetAt(0)->m_pParent, &n);
    out.RemoveAll();
    EXPECT_EQ(m.GetArrSize(21), 12);
    EXPECT_EQ(n.GetArrSize(21), 1);
}
