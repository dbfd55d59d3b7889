/*
 * Builds the expected text of dumps, reads real dumps back into member lists and runs the
 * table-driven checks of layouts and refused loads. An ExpDump chain appends to one string, and
 * the E_ functions nest such chains, so a default element's text can stand under a holder's label.
 * TopMembers goes the other way and depends on the same fixed texts: a number line opens a level,
 * a line of dashes closes it. ExpectLayout compares that list with the caller's, then with the
 * dictionary's rows. The dictionary behind MA_GetMsgDic has to be loaded before the checks run.
 */
#include "products_util.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "msg_dic.h"

const char* const U_INT = "<CInt: unset>";
const char* const U_DBL = "<CDbl: unset>";
const char* const U_BOOL = "<CBool: unset>";
const char* const U_DATE = "<CDate: unset>";
const char* const U_STR = "<CStr: unset>";
const char* const U_DARR = "<CDblArr: unset>";
const char* const DASHES = "--------------------------------------";

// An empty stream gives an empty string without m_pData being touched; otherwise the text is
// copied by length before s is destroyed.
std::string DumpOf(const CMsgBase& obj) {
    CStream s(0, 512);
    obj.Dump(&s);
    return s.m_iSize > 0 ? std::string(s.m_pData, s.m_iSize) : std::string();
}

std::string DumpOf(const CMsgBase_Array& arr) {
    CStream s(0, 512);
    arr.Dump(&s);
    return s.m_iSize > 0 ? std::string(s.m_pData, s.m_iSize) : std::string();
}

// The length is tested first because n is unsigned: past 20 characters, 20 - n would wrap to a
// huge count. dPrice, six letters, gets 14 spaces.
std::string Label(const char* name) {
    size_t n = strlen(name);
    return n >= 20 ? std::string(name) : std::string(20 - n, ' ') + name;
}

// Both labels are padded by hand to Label's 20 columns. Each Head needs its End, or the nesting of
// the text no longer closes.
ExpDump& ExpDump::Head(int num, const char* cls) {
    m_s += "\n            <msgnum> : " + std::to_string(num);
    m_s += std::string("\n           <msgname> : ") + cls;
    return *this;
}

ExpDump& ExpDump::Val(const char* member, const std::string& text) {
    m_s += "\n" + Label(member) + " : [" + text + "]";
    return *this;
}

// No space follows the colon, since a filled nested text starts with its own line feed. An empty
// list passes "" and leaves just the label.
ExpDump& ExpDump::Sub(const char* member, const std::string& nested) {
    m_s += "\n" + Label(member) + " :" + nested;
    return *this;
}

// Unlike a member line this one has no padding, which is what IsItemLine goes by.
ExpDump& ExpDump::Item(const char* arrayClass, int index, const std::string& nested) {
    m_s += std::string("\n") + arrayClass + " [" + std::to_string(index) + "]" + nested;
    return *this;
}

ExpDump& ExpDump::End() {
    m_s += std::string("\n") + DASHES;
    return *this;
}

std::string E_Period() {
    return ExpDump().Head(3404, "M_Period").Val("nEndDate", U_DATE).Val("nStartDate", U_DATE).End();
}

std::string E_BarrElmt() {
    return ExpDump().Head(2168, "M_BarrElmt").Val("dPrice", U_DBL).Val("sDirection", U_STR).End();
}

std::string E_RebateElmt() {
    return ExpDump().Head(2169, "M_RebateElmt").Val("dPrice", U_DBL).End();
}

std::string E_BarrObs() {
    return ExpDump().Head(3406, "M_BarrObs").Sub("mObsPeriod", E_Period()).End();
}

// E_BarrObs brings E_Period with it, so five levels open and close here: 3407, 2168, 2169, 3406
// and 3404.
std::string E_SglBarr() {
    return ExpDump()
        .Head(3407, "M_SglBarr")
        .Sub("mBarrElmt1", E_BarrElmt())
        .Sub("mRebateElmt1", E_RebateElmt())
        .Val("sHitOrExpiry", U_STR)
        .Sub("mEqBarrObs", E_BarrObs())
        .End();
}

std::string E_SglBarrB() {
    return ExpDump()
        .Head(3411, "M_SglBarrB")
        .Val("sBarrUndTchType", U_STR)
        .Val("sHitOrExpiry", U_STR)
        .Sub("mEqBarrObs", E_BarrObs())
        .Sub("maUnderSglBarr", "")
        .End();
}

std::string E_DblBarrB() {
    return ExpDump()
        .Head(3412, "M_DblBarrB")
        .Val("sBarrUndTchType", U_STR)
        .Val("sHitOrExpiry", U_STR)
        .Sub("mEqBarrObs", E_BarrObs())
        .Sub("maUnderDblBarr", "")
        .End();
}

std::string E_Range() {
    return ExpDump()
        .Head(2186, "M_Range")
        .Val("sCmpOp", U_STR)
        .Val("dLower", U_DBL)
        .Val("dUpper", U_DBL)
        .End();
}

std::string E_BarrCond() {
    return ExpDump()
        .Head(3413, "M_BarrCond")
        .Val("sBarrTouchCond", U_STR)
        .Val("iBarrUndTchCnt", U_INT)
        .End();
}

std::string E_PerfPff() {
    return ExpDump().Head(3425, "M_PerfPff").Val("sPerfTypeC", U_STR).Sub("maStarPerf", "").End();
}

std::string E_DblBarrPff() {
    return ExpDump()
        .Head(3428, "M_DblBarrPff")
        .Val("sRangeUndType", U_STR)
        .Sub("mDblBarrB", E_DblBarrB())
        .Val("sPerfTypeC", U_STR)
        .Sub("maStarDblBarrPerf", "")
        .End();
}

std::string E_OptStd() {
    return ExpDump().Head(3435, "M_OptStd").Val("sOptRight", U_STR).Val("dStrike", U_DBL).End();
}

std::string E_GreeksVal() {
    return ExpDump()
        .Head(3463, "M_GreeksVal")
        .Val("daDelta", U_DARR)
        .Val("daGamma", U_DARR)
        .Val("daVega", U_DARR)
        .Val("dTheta", U_DBL)
        .Val("dRho", U_DBL)
        .Val("dZeta", U_DBL)
        .Val("dPhi", U_DBL)
        .Val("dFwdDelta", U_DBL)
        .End();
}

std::string E_TermData() {
    return ExpDump().Head(3466, "M_TermData").Val("dInterestRate", U_DBL).Sub("maUnderTermOut", "").End();
}

std::string E_TotalVal() {
    return ExpDump()
        .Head(3468, "M_TotalVal")
        .Val("dIrr", U_DBL)
        .Val("dCashFlow", U_DBL)
        .Val("dPv", U_DBL)
        .Val("dRedmProb", U_DBL)
        .Sub("mGreeksVal", E_GreeksVal())
        .End();
}

std::string E_AccrGearing() {
    return ExpDump()
        .Head(2172, "M_AccrGearing")
        .Val("sCmpOp", U_STR)
        .Val("dLower", U_DBL)
        .Val("dUpper", U_DBL)
        .Val("dMultiplier", U_DBL)
        .End();
}

std::string E_RngBarrPff() {
    return ExpDump()
        .Head(3418, "M_RngBarrPff")
        .Val("dFixed", U_DBL)
        .Sub("mRangeCond", E_Range())
        .Sub("mBarrCond", E_BarrCond())
        .End();
}

namespace {

// Splits at line feeds and keeps empty lines: "\na\nb" gives "", "a", "b". The <= lets an empty
// dump yield one empty line, and p = q + 1 steps past the end after the last line.
std::vector<std::string> Lines(const std::string& dump) {
    std::vector<std::string> v;
    size_t p = 0;
    while (p <= dump.size()) {
        size_t q = dump.find('\n', p);
        if (q == std::string::npos) q = dump.size();
        v.push_back(dump.substr(p, q - p));
        p = q + 1;
    }
    return v;
}

// The first space must be the one inside "_Array [", so padded member lines fail. In
// "M_StarPerf_Array [0]" p is 10 and the first space is at 16.
bool IsItemLine(const std::string& l) {
    size_t p = l.find("_Array [");
    return p != std::string::npos && l.find(' ') == p + 6 && l.back() == ']';
}

}  // namespace

// Walks the dump once with a level counter and collects labels at level 1 only; nested dumps
// matter just for the number on their first line.
std::vector<TopMember> TopMembers(const std::string& dump) {
    static const std::string kNum = "            <msgnum> : ";
    std::vector<TopMember> out;
    int depth = 0;
    bool labelOpen = false;   // the last depth-1 line was an element label
    for (const std::string& l : Lines(dump)) {
        if (l.compare(0, kNum.size(), kNum) == 0) {
            depth++;
            // Level 2 straight after a bare label means an embedded element. In a filled list an
            // item line comes between and clears labelOpen, so a list member keeps 0.
            if (depth == 2 && labelOpen) out.back().elem = atoi(l.c_str() + kNum.size());
            labelOpen = false;
            continue;
        }
        labelOpen = false;
        if (l == DASHES) {
            depth--;
            continue;
        }
        // Item lines have to be dropped here because they stand at level 1, before the number line
        // of their element.
        if (depth != 1 || l.empty() || l.find("<msgname> :") != std::string::npos || IsItemLine(l))
            continue;
        size_t c = l.find(" :");
        if (c == std::string::npos) continue;
        size_t b = l.find_first_not_of(' ');
        out.push_back(TopMember{l.substr(b, c - b), 0});
        // True when nothing follows " :", as with an embedded element or a list; a value line goes
        // on with its bracket.
        labelOpen = l.size() == c + 2;
    }
    return out;
}

namespace {

// Derives type and list flag from the name alone. The capital required after the prefix keeps "m"
// from matching maStarPerf, while daDelta matches "da" and gives a double list. A name that fits
// no row ends as TAG_UNKNOWN.
void Expected(const char* name, E_TagType* type, bool* array) {
    struct P { const char* prefix; E_TagType type; bool array; };
    static const P ps[] = {
        {"ma", TAG_SUBMSG, true}, {"da", TAG_DOUBLE, true}, {"ia", TAG_INTEGER, true},
        {"m", TAG_SUBMSG, false}, {"d", TAG_DOUBLE, false}, {"i", TAG_INTEGER, false},
        {"s", TAG_STRING, false}, {"b", TAG_BOOL, false},   {"n", TAG_DATE, false},
    };
    for (const P& p : ps) {
        size_t n = strlen(p.prefix);
        if (strncmp(name, p.prefix, n) == 0 && name[n] >= 'A' && name[n] <= 'Z') {
            *type = p.type;
            *array = p.array;
            return;
        }
    }
    *type = TAG_UNKNOWN;
    *array = false;
}

}  // namespace

// Tests the same member list against two sources, the class through its dump and the dictionary
// through its rows, so a difference in either shows up.
void ExpectLayout(const CMsgBase& obj, int num, const char* cls,
                  const std::vector<MemberSpec>& members) {
    SCOPED_TRACE(cls);
    EXPECT_EQ(num, obj.m_iMsgNum);
    EXPECT_STREQ(cls, obj.m_sMsgName.ToStr());

    // The class: member names in order, the element dumped under each m member.
    std::vector<TopMember> got = TopMembers(DumpOf(obj));
    std::vector<std::string> gotNames, wantNames;
    for (const TopMember& t : got) gotNames.push_back(t.name);
    for (const MemberSpec& m : members) wantNames.push_back(m.name);
    EXPECT_EQ(wantNames, gotNames);
    // The name comparison above doesn't stop the test, so the loop is bounded by both sizes.
    for (size_t i = 0; i < got.size() && i < members.size(); i++) {
        const char* n = members[i].name;
        // A list member is left out since an empty list dumps no element; its number is checked
        // against the dictionary below.
        if (n[0] == 'm' && n[1] != 'a') {
            EXPECT_EQ(members[i].elem, got[i].elem) << n;
        }
    }

    // The rows, as the dictionary holds them.
    CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(num);
    ASSERT_NE(nullptr, info) << "message " << num;
    // Fatal, because the loop below uses one index for both the members and the dictionary's tags.
    ASSERT_EQ((int)members.size(), info->GetNoTags());
    for (size_t i = 0; i < members.size(); i++) {
        const MemberSpec& m = members[i];
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.tag, info->GetTagNumAt((int)i));
        CTagInfo* t = info->GetTagInfo(m.tag);
        ASSERT_NE(nullptr, t) << "tag " << m.tag;
        EXPECT_STREQ(m.name, t->m_sTagName.ToStr());
        E_TagType type;
        bool array;
        Expected(m.name, &type, &array);
        EXPECT_EQ(type, t->m_eType);
        EXPECT_EQ(array, t->m_bArray);
        EXPECT_EQ(type == TAG_SUBMSG ? m.elem : 0, t->m_iSubMsgNum);
    }
}

// The result follows the dictionary's order, not the order in which values were added. A null
// message or an unknown number gives an empty list.
std::vector<int> TagsIn(CMsg* m) {
    std::vector<int> v;
    CMsgInfo* info = m ? MA_GetMsgDic()->GetMsgInfo(m->m_iMsgNum) : nullptr;
    if (!info) return v;
    for (int i = 0; i < info->GetNoTags(); i++) {
        int tag = info->GetTagNumAt(i);
        if (m->GetHashBag(tag) != nullptr) v.push_back(tag);
    }
    return v;
}

void ExpectOtherNumbersRefused(const OtherNumber* cases, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const OtherNumber& c = cases[i];
        std::unique_ptr<CMsgBase> o(c.make());
        SCOPED_TRACE(std::string(o->m_sMsgName.ToStr()) + " given " + std::to_string(c.received));
        ASSERT_EQ(c.own, o->m_iMsgNum);
        // Makes sure the refusal comes from the mismatch and not from a number the dictionary
        // lacks. A failed ASSERT also ends the remaining cases.
        ASSERT_NE(nullptr, MA_GetMsgDic()->GetMsgInfo(c.received));
        std::string before = DumpOf(*o);
        CMsg m(c.received, 0, 0, MA_GetMsgDic());
        EXPECT_EQ(-28, o->Load(&m));
        char want[80];
        snprintf(want, sizeof want, "invalid input message of service(%d,%d)", c.received, c.own);
        EXPECT_STREQ(want, o->m_sErrText.ToStr());
        EXPECT_EQ(before, DumpOf(*o));
    }
}

CMsg* NewMsg(int num) {
    return new CMsg(num, 0, 0, MA_GetMsgDic());
}

void PutStranger(CMsg* m, int tag, CMsg* sub) {
    // An entry of the tag's own number, made where sub goes, then swapped for it.
    CMsg* entry = m->MakeSubMsgEntry(tag);
    CMsgValue* c = m->GetHashBag(tag);
    if (c->m_bArray) {
        // For a list tag the entry just made is taken to be the last element, so earlier ones stay
        // as they are.
        CMsgArray* list = static_cast<CMsgArray*>(c->m_pValue.m_pHolder);
        list->m_pData[list->m_iSize - 1] = sub;
    } else {
        c->m_pValue.m_pHolder = sub;
    }
    // The child list holds the same pointer as the bag; left alone, it would point at the entry
    // deleted below.
    for (int i = 0; i < m->m_pChildren->m_iSize; i++)
        if (m->m_pChildren->m_pData[i] == entry) m->m_pChildren->m_pData[i] = sub;
    sub->m_pParent = m;
    sub->m_iRootMsgNum = m->m_iRootMsgNum;
    delete entry;
}

void ExpectInnerRefusals(const InnerCase* cases, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const InnerCase& c = cases[i];
        SCOPED_TRACE(c.what);
        // Declared before the holder, so the message outlives it and is still there while check
        // runs.
        std::unique_ptr<CMsg> m(c.message());
        ASSERT_NE(nullptr, m.get());
        std::unique_ptr<CMsgBase> o(c.make());
        // Not fatal, so check still reports the members when the code is wrong.
        EXPECT_EQ(-28, o->Load(m.get()));
        EXPECT_STREQ(c.errText, o->m_sErrText.ToStr());
        c.check(o.get());
    }
}
