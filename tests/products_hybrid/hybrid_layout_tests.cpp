// Member lists of the hybrid, periodic, cap-floor, coupon-note and credit
// classes: members in order, labels of long names, tags that are a list in
// one message and single in another, and empty objects that send no value.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "msg_dic.h"
#include "products_util.h"

#include "msgschema_all.h"

// Checks the member layout of message classes through three views: the dump text, the message
// dictionary and the message that ToMsg builds. Tables of factories or of message and tag numbers
// drive the loops, and objects are made afresh for each row. Some tests hold the dump and the
// dictionary against one fixed list, so neither can drift from the other unnoticed. Others compare
// two classes with each other, or check which tags a sent message holds.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// Points to a lambda without captures, as MK makes them. Whoever calls it owns the new object, and
// the tests put it into a unique_ptr at once.
typedef CMsgBase* (*MakeFn)();

// Reads the member names back out of the dump text, in the order they stand there. Only the
// object's own members count: M_IrSwptn yields mIrVanilla but not the members inside it.
std::vector<std::string> Names(const CMsgBase& o) {
    std::vector<std::string> v;
    for (const TopMember& t : TopMembers(DumpOf(o))) v.push_back(t.name);
    return v;
}

// Members in the order Load, ToMsg, Dump and Copy take them.
struct OrderRow {
    MakeFn make;
    // The full list, first to last. It is compared both with the dump and with the dictionary, so
    // a new member must be added here at its exact place.
    std::vector<std::string> members;
};

// The four members that open the rows built with Cat. M_HbSwapIrPerformanceBlk and M_HbSwapStarOut
// do not begin with them and are written out in full.
const std::vector<std::string> kHbNoteHead = {"maZelUnderCorr", "mHbNotionalInfo", "maHbAssetData",
                                              "mHbQuanto"};

// Takes a by value, so appending to it leaves the shared kHbNoteHead unchanged. For
// M_HbNoteOneAssetPerfFlter the four head names and three of its own give a list of seven.
std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Several rows are close relatives that differ in one or two members, and the additions do not
// always come last. M_IrSwptnStrat has dStrikeRate2 and sIrSwptnStratType before the closing
// maIrFixedSchedule, and M_CrClnFixGcMc puts mMcParam in front of the members of M_CrClnFixGc.
std::vector<OrderRow> OrderRows() {
    return {
        {MK(M_IrSwptn),
         {"sBuySell", "sDayCntConv", "dStrikeRate", "sSwnSwapPosType", "mIrVanilla", "bExerYN", "nOptionEndDate",
          "nOptionStartDate", "maIrFixedSchedule"}},
        {MK(M_IrSwptnStrat),
         {"sBuySell", "sDayCntConv", "dStrikeRate", "sSwnSwapPosType", "mIrVanilla", "bExerYN", "nOptionEndDate",
          "nOptionStartDate", "dStrikeRate2", "sIrSwptnStratType", "maIrFixedSchedule"}},
        {MK(M_HbOneAssetPerfFlter),
         {"sCpnFreq", "sPayTmPt", "mInstInfo", "maIrCpnSchedule", "mHbPerfFlterPayoff", "maHbPerfFlterMon"}},
        {MK(M_HbNoteOneAssetPerfFlter),
         Cat(kHbNoteHead, {"mHbMcParam", "mHbEffSensParam", "mHbOneAssetPerfFlter"})},
        {MK(M_HbNoteOneAssetPerfFlterCancel),
         Cat(kHbNoteHead, {"mHbMcParam", "mHbEffSensParam", "mHbCancelable", "mHbOneAssetPerfFlter"})},
        {MK(M_HbSwapCondFixedFlterCancel),
         Cat(kHbNoteHead, {"mHbEffSensParam", "mHbCancelable", "mHbHwMcParam", "mHbIrNoteSide", "mHbCondFixedFlter"})},
        {MK(M_HbSwapDualMultiRngAccr),
         Cat(kHbNoteHead, {"mHbEffSensParam", "mHbHwMcParam", "mHbIrNoteSide", "mHbDualIdxMultiRngAccr"})},
        {MK(M_HbStarNoteAccrAutoPlain),
         Cat(kHbNoteHead, {"mHbEffSensParam", "mHbHwMcParam", "mHbAccrAutoPlain"})},
        {MK(M_HbSwapStarAccrAutoPlain),
         Cat(kHbNoteHead, {"mHbEffSensParam", "mHbHwMcParam", "mHbIrNoteSide", "mHbAccrAutoPlain"})},
        {MK(M_HbSwapStarOut),
         {"maIrHwCalibParamOut", "maIrNoteEffSens", "mIrNotePrice", "maHbNoteEffSens", "mHbStarNotePrice",
          "maHbSwapNetPrice", "maHbSwapNetEffSens"}},
        {MK(M_HbSwapIrPerformanceBlk),
         {"mHbNotionalInfo", "mHbQuanto", "mHbEffSensParam", "mHbIrNoteSide", "mHbIrPerformance", "mHbBlkParam"}},
        {MK(M_EqSwapStarPrdicAutoRange), {"mIrNoteVanilla", "mStarPrdicAutoRange"}},
        {MK(M_IrCapFloorBarrChHwMc),
         {"mIrEffSensMcParam", "mIrHwMcParam", "mIrNotionalInfo", "mIrCapChooser", "mIrCapFloorBarr"}},
        {MK(M_IrCapFloorStratChHwMc),
         {"mIrEffSensMcParam", "mIrHwMcParam", "mIrNotionalInfo", "mIrCapChooser", "mIrCapFloorStrat"}},
        {MK(M_MonDataCpn), {"maAccumData", "mStpLssBarrHit", "mCpnFixing"}},
        {MK(M_StarCpn),
         {"mMcParam", "mSensitivityB", "maUnderSpecB", "maUnderData", "mInstInfo", "maRisklessCrv", "mDcntCrv",
          "mCpnSched", "maPerfCpnPff", "mMonDataCpn"}},
        {MK(M_StarCpnStopLoss),
         {"mMcParam", "mSensitivityB", "maUnderSpecB", "maUnderData", "mInstInfo", "maRisklessCrv", "mDcntCrv",
          "mCpnSched", "mMonDataCpn", "mStarCpnStopLossPff"}},
        {MK(M_StarCpnLbk),
         {"mMonLbk", "mMcParam", "mSensitivityB", "maUnderSpecB", "maUnderData", "mInstInfo", "maRisklessCrv",
          "mDcntCrv", "mCpnSched", "maLbkCpnPff"}},
        {MK(M_ZelDispPayoff), {"dBonus", "dGearing", "dCap", "dFloor", "bExPrevPayoffYN", "maZelDispSubPayoff"}},
        {MK(M_CrSglCdsGc),
         {"mCreditNotionalInfo", "mCreditPremiumInfo", "mCreditProtectionInfo", "mCreditModelParam",
          "mCreditMarketParam"}},
        {MK(M_CrClnFixGc), {"mCreditNotionalInfo", "mCreditModelParam", "mCreditNoteFixInfo", "mCreditMarketParam"}},
        {MK(M_CrClnFixGcMc),
         {"mMcParam", "mCreditNotionalInfo", "mCreditModelParam", "mCreditNoteFixInfo", "mCreditMarketParam"}},
    };
}

// Holds each row's list against two sources: the names in the dump of a fresh object, then the tag
// names in the dictionary entry with that object's number.
TEST(ProductsHybridLayout, MemberOrder) {
    for (const OrderRow& r : OrderRows()) {
        std::unique_ptr<CMsgBase> o(r.make());
        SCOPED_TRACE(o->m_sMsgName.ToStr());
        EXPECT_EQ(r.members, Names(*o));
        // The dictionary defines the same members in the same order.
        CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(o->m_iMsgNum);
        // The pointer is used right below, so this has to be an ASSERT. It leaves the whole test,
        // and the rows after it are not checked.
        ASSERT_NE(nullptr, info);
        std::vector<std::string> rows;
        for (int i = 0; i < info->GetNoTags(); i++) {
            // GetTagNumAt turns a position into a tag number, and GetTagInfo wants that tag
            // number, not the position.
            CTagInfo* t = info->GetTagInfo(info->GetTagNumAt(i));
            ASSERT_NE(nullptr, t);
            rows.push_back(t->m_sTagName.ToStr());
        }
        EXPECT_EQ(r.members, rows);
    }
}

// Label lines of names of 20 characters and more stand unpadded; shorter
// names are right-aligned in 20 columns.
struct LabelRow {
    MakeFn make;
    // The text between two line breaks, with its leading blanks. It may hold inner line breaks and
    // then covers several lines in a row.
    const char* line;
};

// Worked widths: mHbPerfFlterPayoff has 18 characters and gets two blanks, maHbPerfFlterMon has 16
// and gets four, mHbStarAutoRngPayoff has exactly 20 and gets none, and maZelHybridQuantoCorr with
// 21 simply runs over. The rows for M_StarPrdicAuto and M_StarCpn that span several lines also fix
// the order of neighbouring members.
const LabelRow kLabels[] = {
    {MK(M_HbQuanto), "maZelHybridQuantoCorr :"},
    {MK(M_HbQuanto), "maZelHybridQuantoFxVol :"},
    {MK(M_HbCancelable), "sCancelableRightSect : [<CStr: unset>]"},
    {MK(M_HbCondFixedFlterPayoff), "maHbCondFixedFlterCpn :"},
    {MK(M_HbCondFloatFlterPayoff), "maHbCondFloatFlterCpn :"},
    {MK(M_HbDualIdxRngAccrPayoff), "mHbDualIdxRngAccrCond :"},
    {MK(M_HbDualIdxMultiRngAccrPayoff), "maHbDualIdxRngAccrCpn :"},
    {MK(M_HbOneAssetPerfFlter), "  mHbPerfFlterPayoff :"},
    {MK(M_HbOneAssetPerfFlter), "    maHbPerfFlterMon :"},
    {MK(M_HbCondFixedFlter), "mHbCondFixedFlterPayoff :"},
    {MK(M_HbCondFixedFlter), "maHbCondFixedFlterMon :"},
    {MK(M_HbCondFloatFlter), "mHbCondFloatFlterPayoff :"},
    {MK(M_HbCondFloatFlter), "maHbCondFloatFlterMon :"},
    {MK(M_HbDualIdxRngAccr), "mHbDualIdxRngAccrPayoff :"},
    {MK(M_HbDualIdxRngAccr), "maHbDualIdxRngAccrMon :"},
    {MK(M_HbDualIdxMultiRngAccr), "mHbDualIdxMultiRngAccrPayoff :"},
    {MK(M_HbDualIdxMultiRngAccr), "maHbDualIdxMultiRngAccrMon :"},
    {MK(M_HbNoteOneAssetPerfFlter), "mHbOneAssetPerfFlter :"},
    {MK(M_HbSwapDualMultiRngAccr), "mHbDualIdxMultiRngAccr :"},
    {MK(M_HbStarNoteOut), " maIrHwCalibParamOut :"},
    {MK(M_StarPrdic), "    mStarPrdicPayoff :"},
    {MK(M_StarPrdicAuto), "        maUnderSpecB :\n         maUnderData :\n           mInstInfo :"},
    {MK(M_IrCapFloorDigital), "maIrCapFloorDigitalMon :"},
    {MK(M_IrCapFloorDigital), "mIrCapFloorDigitalCpn :"},
    {MK(M_IrCapFloorAsian), "maIrCapFloorAsianMon :"},
    {MK(M_IrCapFloorAsian), " mIrCapFloorAsianCpn :"},
    {MK(M_IrCapFloorStrat), "maIrCapFloorStratMon :"},
    {MK(M_IrCapFloorStrat), " mIrCapFloorStratCpn :"},
    {MK(M_IrCapFloorDigitalCpn), "sCapFloorDigitalType : [<CStr: unset>]"},
    {MK(M_IrCapFloorDigitalCpn), "sCapFloorDigitalRangeType : [<CStr: unset>]"},
    {MK(M_IrCapFloorStratCpn), "sCapFloorStrategyType : [<CStr: unset>]"},
    {MK(M_IrCapFloorDiffSens), "maIrCapFloorCFDiffSens :"},
    {MK(M_StarCpnStopLoss), " mStarCpnStopLossPff :"},
    {MK(M_StarCpn), "        maPerfCpnPff :\n         mMonDataCpn :"},
    {MK(M_AccCpnRngAccPerf), "maAccCpnRngAccPerfPff :"},
    {MK(M_CrSglCdsGc), "mCreditProtectionInfo :"},
    {MK(M_CrAvgFltClnGc), "mCreditNoteAvgFltInfo :"},
    {MK(M_ClnSglAccInfo), "mIrSingleAccrFixedCpn :"},
    {MK(M_ClnSglAccInfo), "maIrSingleAccrFixedMon :"},
    {MK(M_ClnSglAccInfo), "     maIrCpnSchedule :"},
    {MK(M_HbIrPerformance), "mHbIrFixedFloatPayoff :"},
    {MK(M_HbNoteSglIdxRngAccr), "maHbSglIdxRngAccrMon :"},
    {MK(M_HbNoteSglIdxRngAccr), "mHbSglIdxRngAccrPayoff :"},
    {MK(M_HbStarAutoRng), "mHbStarAutoRngPayoff :"},
    {MK(M_HbStarAutoRng), "maHbStarRngChancePayoff :"},
    {MK(M_HbStarAutoRng), "maHbStarRngChanceMon :"},
};

TEST(ProductsHybridLayout, LabelLines) {
    for (const LabelRow& r : kLabels) {
        std::unique_ptr<CMsgBase> o(r.make());
        std::string d = DumpOf(*o);
        // The line breaks added on both sides force a match of the full line. Without the leading
        // one, a label with too many blanks in front would still be found.
        EXPECT_NE(std::string::npos, d.find(std::string("\n") + r.line + "\n"))
            << o->m_sMsgName.ToStr() << " lacks the line \"" << r.line << "\"" << d;
    }
}

// Sub-message tags as the holders define them: one tag number can be a list
// in one message and a single element in another.
struct TagForm {
    int msg;
    // Means something only together with msg, because the same tag number can have another name
    // and form in another message.
    int tag;
    const char* name;
    // Expected value of m_bArray: true for a list, false for a single element.
    bool list;
};

// Tag 4631 is a list in message 4219 and a single element in 4218; tag 5056 is a list in 4429,
// 4430 and 4431 and single in 4856. The name changes with the form: in these rows a list starts
// with ma, a single element with m and a capital letter.
const TagForm kTagForms[] = {
    {4219, 4631, "maIrCpnSchedule", true},     // M_HbIrNoteSide
    {4218, 4631, "mIrCpnSchedule", false},     // M_HbRdmSchedule
    {4429, 5056, "maHbStarRngCondMon", true},  // M_HbStarPlainMon
    {4430, 5056, "maHbStarRngCondMon", true},  // M_HbStarRngMon
    {4431, 5056, "maHbStarRngCondMon", true},  // M_HbStarBarrMon
    {4856, 5056, "mHbStarRngCondMon", false},  // M_HbStarRngChanceMon
    {4353, 4613, "mFxVegaOut", false},         // M_IrCapFloorEffSens
    {4351, 4613, "mFxVegaOut", false},         // M_IrCapFloorCFEffSens
    {4257, 5053, "maHbDualIdxRngAccrMon", true},
    {4258, 5052, "maHbDualIdxMultiRngAccrMon", true},
    {4425, 5054, "maHbRngCondAccrMon", true},
    {4236, 4872, "maUnderIdx", true},
    {4227, 4867, "maHbRangeCond", true},
    {4240, 4875, "mHbDualIdxRngAccrCond", false},
    {4237, 4572, "mRangeCond2", false},
    {4241, 4876, "maHbDualIdxRngAccrCpn", true},
    {4244, 4881, "maHbUnderRngCond", true},
    {4244, 5023, "maHbRngAccrCpn", true},
    {4249, 988, "mRangeCond", false},
    {4277, 4913, "maHbDeltaOut", true},
    {4282, 4920, "mHbStarNotePrice", false},
    {4279, 4919, "mHbTotalValue", false},
    {4298, 4915, "maHbNoteEffSens", true},
    {4300, 4921, "maUnderMonPrdic", true},
    {4300, 4922, "maPrdicFixing", true},
    {4308, 4929, "mMonDataStarPrdic", false},
    {4308, 4931, "mStarPrdicAutoPayoff", false},
    {4309, 4932, "mStarPrdicAutoRangePayoff", false},
    {4310, 4933, "mStarPrdicAutoBarrPayoff", false},
    {4311, 4934, "mStarPrdicPayoff", false},
    {4312, 4935, "mStarPrdicRangePayoff", false},
    {4313, 4936, "mStarPrdicBarrPayoff", false},
    {4317, 4939, "mStarPrdicAuto", false},
    {4352, 4983, "maIrCapFloorCFDiffSens", true},
    {4353, 4984, "maIrCapFloorCFEffSens", true},
    {4401, 5033, "maRngCpnPff", true},
    {4521, 5143, "mStratPerf", false},
    {4728, 4871, "maHbCondFlterMon", true},
    {4731, 5506, "maHbIrPerfMon", true},
};

// Works on the dictionary alone and makes no objects. Each tag is looked up through its message,
// since the form belongs to the pair of numbers.
TEST(ProductsHybridLayout, ListOrSingleTag) {
    for (const TagForm& f : kTagForms) {
        SCOPED_TRACE(std::to_string(f.msg) + "." + std::to_string(f.tag));
        CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(f.msg);
        ASSERT_NE(nullptr, info);
        CTagInfo* t = info->GetTagInfo(f.tag);
        ASSERT_NE(nullptr, t);
        EXPECT_STREQ(f.name, t->m_sTagName.ToStr());
        // Lists and single elements share this type, so m_bArray alone tells the two forms apart.
        EXPECT_EQ(TAG_SUBMSG, t->m_eType);
        EXPECT_EQ(f.list, t->m_bArray);
    }
}

// Classes of another number with the same members: the same dictionary rows
// and the same dump below the two header lines.
struct Twin {
    // The comparison treats both sides alike, so their order is free, though the trace of a
    // failure shows the name of b.
    MakeFn a, b;
};

// Both classes of a pair must change together: a member added to just one of them breaks the test.
const Twin kTwins[] = {
    {MK(M_HbStarPlainMon), MK(M_HbStarRngMon)},
    {MK(M_IrCapFloorMon), MK(M_IrCapFloorDigitalMon)},
    {MK(M_HbCondFloatFlterMon), MK(M_HbIrPerfMon)},
    {MK(M_StarAccCpn), MK(M_StarAccCpnCond)},
    {MK(M_DispPff), MK(M_DispPrdicPff)},
};

// Cuts the two header lines, which hold what may differ between twins. The dump begins with a line
// break, so the first search starts at 1 to pass it; the second finds the end of the second line.
// From "\nA\nB\nC" the breaks at 2 and 4 are found and "\nC" is left. A dump with nothing after
// its header lines would make substr throw std::out_of_range.
std::string WithoutHeader(const std::string& dump) {
    size_t p = dump.find('\n', 1);
    p = dump.find('\n', p + 1);
    return dump.substr(p);
}

TEST(ProductsHybridLayout, SameMembersOtherNumber) {
    for (const Twin& t : kTwins) {
        std::unique_ptr<CMsgBase> a(t.a()), b(t.b());
        SCOPED_TRACE(b->m_sMsgName.ToStr());
        // With equal numbers the lookups below would fetch the same dictionary entry twice and the
        // comparison would prove nothing.
        EXPECT_NE(a->m_iMsgNum, b->m_iMsgNum);
        EXPECT_EQ(WithoutHeader(DumpOf(*a)), WithoutHeader(DumpOf(*b)));
        CMsgInfo* x = MA_GetMsgDic()->GetMsgInfo(a->m_iMsgNum);
        CMsgInfo* y = MA_GetMsgDic()->GetMsgInfo(b->m_iMsgNum);
        ASSERT_TRUE(x && y);
        // Must hold before the loop, which takes its bound from x but also uses it to index y.
        ASSERT_EQ(x->GetNoTags(), y->GetNoTags());
        for (int i = 0; i < x->GetNoTags(); i++) {
            CTagInfo* p = x->GetTagInfo(x->GetTagNumAt(i));
            CTagInfo* q = y->GetTagInfo(y->GetTagNumAt(i));
            ASSERT_TRUE(p && q);
            EXPECT_EQ(p->m_iTagNum, q->m_iTagNum);
            EXPECT_STREQ(p->m_sTagName.ToStr(), q->m_sTagName.ToStr());
            EXPECT_EQ(p->m_eType, q->m_eType);
            EXPECT_EQ(p->m_bArray, q->m_bArray);
            // Nested members must also refer to the same message number, not merely have the same
            // name and form.
            EXPECT_EQ(p->m_iSubMsgNum, q->m_iSubMsgNum);
        }
    }
}

// A fixing performance and a sub-payoff differ only in number and in the tag
// of their code text.
TEST(ProductsHybridLayout, DispersionFixingAndSubPayoff) {
    // Both objects get the same bonus and the same code text, so that the messages can differ only
    // by class.
    M_ZelDispFixingPerf f;
    M_ZelDispSubPayoff s;
    f.dBonus.Set(0.1);
    s.dBonus.Set(0.1);
    f.sValueType = "ABS";
    s.sDispPayoffType = "ABS";
    // ToMsg hands over a new message that the caller must free, hence the unique_ptr for each.
    std::unique_ptr<CMsg> mf(f.ToMsg()), ms(s.ToMsg());
    ASSERT_TRUE(mf && ms);
    EXPECT_EQ(1870, mf->m_iMsgNum);
    EXPECT_EQ(1886, ms->m_iMsgNum);
    // The bonus goes out under 146 in both messages, the code text under 989 here and 2573 in the
    // other. Members left unset add no tag. The parentheses around the braces keep the comma in
    // the list from splitting the macro's arguments.
    EXPECT_EQ(std::vector<int>({146, 989}), TagsIn(mf.get()));
    EXPECT_EQ(std::vector<int>({146, 2573}), TagsIn(ms.get()));
}

// The dispersion payoff has no fixed coupon.
TEST(ProductsHybridLayout, DispersionPayoffHasNoFixed) {
    CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(1871);
    ASSERT_NE(nullptr, info);
    EXPECT_FALSE(info->IsDefinedTag(961));
    // Searches for the bare beginning of a name, so a member called dFixedRate, for instance,
    // would fail this too.
    EXPECT_EQ(std::string::npos, DumpOf(M_ZelDispPayoff()).find("dFixed"));
}

// A fresh object sends a message of its own number that holds no value:
// empty texts, unset values, empty lists and empty elements leave nothing.
const MakeFn kEmpty[] = {
    MK(M_HbRdmSchedule),
    MK(M_HbDualIdxRngAccrPayoff),
    MK(M_HbStarRngIrAccrChancePayoff),
    MK(M_HbOneAssetPerfFlter),
    MK(M_HbCondFixedFlter),
    MK(M_HbCondFloatFlter),
    MK(M_HbDualIdxRngAccr),
    MK(M_HbDualIdxMultiRngAccr),
    MK(M_HbNoteOneAssetPerfFlter),
    MK(M_HbNoteOneAssetPerfFlterCancel),
    MK(M_HbSwapCondFixedFlterCancel),
    MK(M_HbStarNoteAccrAutoPlain),
    MK(M_HbSwapStarAccrAutoPlain),
    MK(M_HbStarNoteOut),
    MK(M_StarPrdicAutoPayoff),
    MK(M_StarPrdicAuto),
    MK(M_IrBlkCapParam),
    MK(M_IrFra),
    MK(M_IrCapFloor),
};

// The classes in the table hold nested elements, lists or both, so the test also shows that ToMsg
// leaves no empty sub-message behind.
TEST(ProductsHybridLayout, FreshObjectSendsNoValue) {
    for (MakeFn make : kEmpty) {
        std::unique_ptr<CMsgBase> o(make());
        SCOPED_TRACE(o->m_sMsgName.ToStr());
        std::unique_ptr<CMsg> m(o->ToMsg());
        // A null result means that ToMsg failed, and the object's error text is printed as the
        // reason. The check must stop the test, as the message is used next.
        ASSERT_NE(nullptr, m.get()) << o->m_sErrText.ToStr();
        EXPECT_EQ(o->m_iMsgNum, m->m_iMsgNum);
        EXPECT_TRUE(TagsIn(m.get()).empty());
    }
}

}  // namespace
