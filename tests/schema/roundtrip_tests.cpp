// Every generated class, one test per subsystem: fill each field from its
// tag, ToMsg, ToXml, LoadXml, Load into a new object and compare the dumps;
// Copy into a new object and compare.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "fill.h"
#include "msg_dic.h"

namespace {

// Handed to each class's fill along with the object to be filled.
const int kDepth = 3;

// Takes the text by m_iSize instead of stopping at a NUL; an empty stream gives "" without
// touching m_pData.
std::string Xml(CMsg* m) {
    CStream s(0, 512);
    m->ToXml(&s, false, false, 1);
    return s.m_iSize > 0 ? std::string(s.m_pData, s.m_iSize) : std::string();
}

// A failed ASSERT or FAIL returns from this function only, so the caller's loop still goes on to
// the next class, and the trace names the one that failed.
void RoundTrip(const FT_Class& c) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CMsgBase> obj(c.make());
    ASSERT_EQ(c.num, obj->m_iMsgNum);
    ASSERT_STREQ(c.name, obj->m_sMsgName.ToStr());
    // Taken before the fill: if fill or FT_Dump did nothing, the later comparisons would hold
    // trivially, so a filled object has to dump differently from this.
    std::string empty = FT_Dump(*obj).ToStr();
    bool filled = c.fill(obj.get(), kDepth);
    std::string dump = FT_Dump(*obj).ToStr();
    if (filled) {
        EXPECT_NE(empty, dump);
    }

    std::unique_ptr<CMsg> msg(obj->ToMsg());
    ASSERT_TRUE(msg) << obj->m_sErrText.ToStr();
    EXPECT_EQ(c.num, msg->m_iMsgNum);
    EXPECT_EQ(!filled, msg->m_bEmpty);
    std::string xml = Xml(msg.get());

    CMsg back(0, 0, 0, MA_GetMsgDic());
    try {
        ASSERT_EQ(0, back.LoadXml(xml.c_str()));
    } catch (CException& e) {
        FAIL() << "LoadXml: " << e.GetText() << "\n" << xml;
    }
    std::unique_ptr<CMsgBase> loaded(c.make());
    // Its values come from back, which was parsed from the text, so what the XML loses shows up in
    // the dump.
    ASSERT_EQ(0, loaded->Load(&back)) << loaded->m_sErrText.ToStr();
    EXPECT_EQ(dump, std::string(FT_Dump(*loaded).ToStr()));

    std::unique_ptr<CMsg> again(loaded->ToMsg());
    ASSERT_TRUE(again);
    EXPECT_EQ(xml, Xml(again.get()));

    std::unique_ptr<CMsgBase> copy(c.make());
    c.copy(copy.get(), obj.get());
    EXPECT_EQ(dump, std::string(FT_Dump(*copy).ToStr()));
    // The source is dumped again, since copying must leave it unchanged.
    EXPECT_EQ(dump, std::string(FT_Dump(*obj).ToStr()));
}

std::vector<const FT_Subsystem*> Subsystems() {
    std::vector<const FT_Subsystem*> v;
    for (const FT_Subsystem* s = FT_AllSubsystems(); s->name; s++) v.push_back(s);
    return v;
}

class SchemaRoundTrip : public ::testing::TestWithParam<const FT_Subsystem*> {};

TEST_P(SchemaRoundTrip, EveryClass) {
    int n = 0;
    for (const FT_Class* c = GetParam()->classes; c->name; c++, n++) RoundTrip(*c);
    EXPECT_GT(n, 0);
}

// The subsystem name becomes part of the test name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Schema, SchemaRoundTrip, ::testing::ValuesIn(Subsystems()),
                         [](const ::testing::TestParamInfo<const FT_Subsystem*>& i) {
                             return std::string(i.param->name);
                         });

}  // namespace
