// Load in member order: the first member that fails is the one named, the
// members before it hold what they read and those after it are untouched;
// a member whose tag is absent keeps what it held (a CBool becomes unset).
#include <gtest/gtest.h>
#include <stdio.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "msg_dic.h"
#include "products_util.h"
#include "swaps_util.h"

#include "msgschema_all.h"

#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// A message of number num holding one value ("X"/1 or "Y"/2 by variant), in
// its first value tag or, failing that, in its first sub-message.
CMsg* NonEmpty(int num, int variant, int depth = 0) {
    CMsg* m = new CMsg(num, 0, 0, MA_GetMsgDic());
    CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(num);
    if (!info || depth > 4) return m;
    for (int i = 0; i < info->GetNoTags(); i++) {
        CTagInfo* t = info->GetTagInfo(info->GetTagNumAt(i));
        if (!t || t->m_bArray) continue;
        switch (t->m_eType) {
        case TAG_STRING: m->SetValue(t->m_iTagNum, variant == 1 ? "X" : "Y"); return m;
        case TAG_INTEGER: m->SetValue(t->m_iTagNum, variant); return m;
        case TAG_DOUBLE: m->SetValue(t->m_iTagNum, (double)variant); return m;
        default: break;
        }
    }
    for (int i = 0; i < info->GetNoTags(); i++) {
        CTagInfo* t = info->GetTagInfo(info->GetTagNumAt(i));
        if (t && !t->m_bArray && t->m_eType == TAG_SUBMSG) {
            m->SetValue(t->m_iTagNum, NonEmpty(t->m_iSubMsgNum, variant, depth + 1));
            return m;
        }
    }
    return m;
}

// A message of the object's number with every defined tag filled, but the
// tags in skip left out and those in bad given a sub-message of another
// element.
CMsg* Full(int num, int variant, const std::vector<int>& skip, const std::vector<int>& bad) {
    CMsg* m = new CMsg(num, 0, 0, MA_GetMsgDic());
    CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(num);
    for (int i = 0; info && i < info->GetNoTags(); i++) {
        CTagInfo* t = info->GetTagInfo(info->GetTagNumAt(i));
        int tag = t->m_iTagNum;
        if (std::count(skip.begin(), skip.end(), tag)) continue;
        if (t->m_eType == TAG_BOOL) {
            m->SetValue(tag, variant == 1);
        } else if (t->m_eType == TAG_SUBMSG) {
            int sub = t->m_iSubMsgNum;
            if (std::count(bad.begin(), bad.end(), tag))
                PutStranger(m, tag, NonEmpty(sub == 3618 ? 3659 : 3618, variant));
            else
                m->SetValue(tag, NonEmpty(sub, variant));
        }
    }
    return m;
}

// The dump of each top-level member: its label line and its nested dump.
std::vector<std::string> Blocks(const CMsgBase& obj) {
    static const std::string kNum = "            <msgnum> : ";
    std::vector<std::string> out;
    int depth = 0;
    int own = 0;
    for (const std::string& l : DumpLines(obj)) {
        if (l.compare(0, kNum.size(), kNum) == 0) depth++;
        if (depth == 1) {
            own++;
            if (own > 2 && l != DASHES) out.push_back("");
        }
        if (!out.empty()) out.back() += l + "\n";
        if (l == DASHES) depth--;
    }
    return out;
}

std::vector<int> Tags(int num) {
    std::vector<int> v;
    CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(num);
    for (int i = 0; info && i < info->GetNoTags(); i++) v.push_back(info->GetTagNumAt(i));
    return v;
}

struct FailCase {
    CMsgBase* (*make)();
    std::vector<int> bad;   // tags whose sub-message is of another element
    int named;              // the tag the error text names
};

const FailCase kFail[] = {
    {MK(M_IrSwapHighFlterHwTree), {4655, 4661}, 4655},
    {MK(M_IrSwapLowFlterHwTree), {4661}, 4661},
    {MK(M_IrSwapCondFlterCpHwTree), {4624, 4661}, 4624},
    {MK(M_IrSwapCondFlterGrHwTree), {4675, 4696}, 4675},
    {MK(M_IrSwapCondFlterGrHwTree), {4696}, 4696},
    {MK(M_IrSwapCondFlterCpHwMc), {4624, 4658}, 4624},
    {MK(M_IrSwapCondFlterGrHwMc), {4675, 4696}, 4675},
    {MK(M_IrSwapDualCondFlterGrHwMc), {4696}, 4696},
    {MK(M_IrSwapVolFlterFsHwTree), {4648, 4661}, 4648},
    {MK(M_IrSwapVolFlterGsHwTree), {4675, 4697}, 4675},
    {MK(M_IrSwapVolFlterFsHwMc), {4648}, 4648},
    {MK(M_IrSwapAvgVolFlterGsHwTree), {4697}, 4697},
    {MK(M_IrSwapAvgVolFlterTrHwMc), {4693}, 4693},
    {MK(M_IrSwapSglRAccrAvgFlterCpHwTree), {4682}, 4682},
    {MK(M_IrSwapDualRAccrCpHwTree), {4635}, 4635},
    {MK(M_IrSwapDualRAccrFlterCpHwMc), {4638}, 4638},
    {MK(M_IrSwapDualRAccrAvgFlterCpHwMc), {4624}, 4624},
    {MK(M_IrSwapDualRAccrAvgFlterGrHwMc), {4696}, 4696},
};

TEST(ProductsSwapsLoad, FirstFailingMemberIsNamed) {
    for (const FailCase& c : kFail) {
        std::unique_ptr<CMsgBase> o(c.make()), fresh(c.make());
        SCOPED_TRACE(o->m_sMsgName.ToStr());
        int num = o->m_iMsgNum;
        std::unique_ptr<CMsg> m(Full(num, 1, {}, c.bad));
        EXPECT_EQ(-28, o->Load(m.get()));
        char want[120];
        snprintf(want, sizeof want, "%s:GET_SUB_ONE(M%04d.T%d) fail", o->m_sMsgName.ToStr(), num, c.named);
        EXPECT_STREQ(want, o->m_sErrText.ToStr());
        std::vector<int> tags = Tags(num);
        std::vector<std::string> got = Blocks(*o), was = Blocks(*fresh);
        ASSERT_EQ(tags.size(), got.size());
        ASSERT_EQ(tags.size(), was.size());
        for (size_t i = 0; i < tags.size(); i++) {
            if (tags[i] < c.named)
                EXPECT_NE(was[i], got[i]) << "tag " << tags[i] << " not read";
            else
                EXPECT_EQ(was[i], got[i]) << "tag " << tags[i] << " touched";
        }
    }
}

struct AbsentCase {
    CMsgBase* (*make)();
    std::vector<int> absent;   // tags left out of the second message
};

const AbsentCase kAbsent[] = {
    {MK(M_IrSwapVanilla), {4595}},
    {MK(M_IrSwapVanilla), {4698, 4645}},
    {MK(M_CcSwapFixed), {4595, 4646}},
    {MK(M_IrSwapHighFlterCpHwTree), {4624}},
    {MK(M_IrSwapLowFlterHwMc), {4662}},
    {MK(M_IrSwapCondFlterGsHwTree), {4697}},
    {MK(M_IrSwapCondFlterTsHwMc), {4694}},
    {MK(M_IrSwapVolFlterFsHwMc), {4599, 4648, 4658, 4675}},   // only 4700 and 4704
    {MK(M_IrSwapAvgVolFlterCpHwTree), {4624, 4700}},
    {MK(M_IrSwapDualRAccrGrHwTree), {4600, 4661, 4675, 4696, 4700}},   // 4635 alone
    {MK(M_IrSwapDualRAccrFlterGrHwTree), {4600, 4661, 4675, 4696, 4700}},   // 4638 alone
    {MK(M_IrSwapDualRAccrAvgFlterGrHwTree), {4600, 4661, 4675, 4696, 4700}},   // 4632 alone
    {MK(M_IrSwapFlterCombiHwTree), {4600, 4661, 4675, 4700}},   // 4650 alone
    {MK(M_IrSwapRatCombiHwMc), {4700}},
};

// A second Load merges: present members take the second message's values,
// absent element members keep the first's, an absent CBool becomes unset.
TEST(ProductsSwapsLoad, AbsentTagKeepsMember) {
    for (const AbsentCase& c : kAbsent) {
        std::unique_ptr<CMsgBase> o(c.make()), first(c.make()), second(c.make()), fresh(c.make());
        SCOPED_TRACE(o->m_sMsgName.ToStr());
        int num = o->m_iMsgNum;
        std::unique_ptr<CMsg> a(Full(num, 1, {}, {})), b(Full(num, 2, c.absent, {}));
        ASSERT_EQ(0, first->Load(a.get()));
        ASSERT_EQ(0, second->Load(b.get()));
        ASSERT_EQ(0, o->Load(a.get()));
        o->m_sErrText = "earlier";
        ASSERT_EQ(0, o->Load(b.get()));
        EXPECT_STREQ("earlier", o->m_sErrText.ToStr());
        CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(num);
        std::vector<int> tags = Tags(num);
        std::vector<std::string> got = Blocks(*o), one = Blocks(*first), two = Blocks(*second),
                                 none = Blocks(*fresh);
        ASSERT_EQ(tags.size(), got.size());
        for (size_t i = 0; i < tags.size(); i++) {
            bool absent = std::count(c.absent.begin(), c.absent.end(), tags[i]) > 0;
            bool value = info->GetTagType(tags[i]) != TAG_SUBMSG;
            if (!absent) {
                EXPECT_EQ(two[i], got[i]) << "tag " << tags[i];
            } else if (value) {
                EXPECT_EQ(none[i], got[i]) << "tag " << tags[i] << " not unset";
            } else {
                EXPECT_EQ(one[i], got[i]) << "tag " << tags[i] << " not kept";
                EXPECT_NE(none[i], one[i]) << "tag " << tags[i] << " never filled";
            }
        }
    }
}

}  // namespace
