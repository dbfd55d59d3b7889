// Exact dumps of the hybrid, periodic, cap-floor, coupon-note and credit
// classes: unset texts, value formats, nested element dumps and list labels.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "products_util.h"

#include "msgschema_all.h"

// Compares the dump text of message objects, most of them freshly made, with text put together by
// ExpDump. A table pairs a factory with the expected text; one loop makes the object, dumps it and
// compares the two strings whole. Nested elements are either spelled out or taken from the dump of
// a default object of their class. Two smaller tests look only for single lines or rows inside a
// longer dump.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// The dump of a default object of another class, nested under a label.
std::string D(CMsgBase* fresh) {
    // Takes ownership of the object, so callers can pass a bare new expression and it is freed
    // once its text is made. The expected text follows whatever that class dumps, so a case using
    // this helper checks the nesting and the label, not the nested class's own layout.
    std::unique_ptr<CMsgBase> o(fresh);
    return DumpOf(*o);
}

// One row of the table: how to make the object and the full text it must dump.
struct DumpCase {
    // Shown by SCOPED_TRACE when the case fails. It names the class and, where values are set,
    // says which ones.
    const char* what;
    // A plain function pointer, so only lambdas without captures fit here, which is what MK and
    // the written-out lambdas are. The caller owns the object returned.
    CMsgBase* (*make)();
    std::string expected;
};

// The expected texts, including the nested ones made by D, are all built when this function is
// called, before the first object under test exists. Val adds a line with a value, Sub a label
// with nested text below it. An empty text in Sub stands for a list without elements, which dumps
// as its label alone.
std::vector<DumpCase> Cases() {
    return {
        {"new M_ZelHybridQuantoFxVol", MK(M_ZelHybridQuantoFxVol),
         ExpDump().Head(1848, "M_ZelHybridQuantoFxVol").Val("sCcyPair", U_STR).Val("dFxVol", U_DBL).End()},
        {"new M_AccrIdx", MK(M_AccrIdx),
         ExpDump().Head(4236, "M_AccrIdx").Sub("maUnderIdx", "").Val("sHbIdxType", U_STR).End()},
        {"new M_HbCondMon", MK(M_HbCondMon),
         ExpDump()
             .Head(4229, "M_HbCondMon")
             .Val("bCondFixingYN", U_BOOL)
             .Val("bCondIn", U_BOOL)
             .Val("iCpnNo", U_INT)
             .End()},
        {"new M_HbRngCondAccrMon", MK(M_HbRngCondAccrMon),
         ExpDump()
             .Head(4426, "M_HbRngCondAccrMon")
             .Val("iRangeNo", U_INT)
             .Val("iAccrDPst", U_INT)
             .Val("iAccrDTotal", U_INT)
             .Val("iAccrDCndIn", U_INT)
             .Val("bCondFixingYN", U_BOOL)
             .Val("bCondIn", U_BOOL)
             .Val("iAccrNo", U_INT)
             .End()},
        {"new M_HbStarBarrMon", MK(M_HbStarBarrMon),
         ExpDump()
             .Head(4431, "M_HbStarBarrMon")
             .Val("iMonDPst", U_INT)
             .Val("iMonDTotal", U_INT)
             .Val("dFixingValue", U_DBL)
             .Val("bFixingYN", U_BOOL)
             .Val("dMonValue", U_DBL)
             .Sub("maHbStarRngCondMon", "")
             .Sub("maHbStarBarrHitInfo", "")
             .End()},
        {"new M_HbStarNoteOut", MK(M_HbStarNoteOut),
         ExpDump()
             .Head(4282, "M_HbStarNoteOut")
             .Sub("maIrHwCalibParamOut", "")
             .Sub("maHbNoteEffSens", "")
             .Sub("mHbStarNotePrice", ExpDump()
                                          .Head(4279, "M_HbStarNotePrice")
                                          .Sub("maHbNoteRdmValue", "")
                                          .Sub("mHbNoteMtrValue", D(new M_IrNoteCF))
                                          .Sub("mHbTotalValue", ExpDump()
                                                                    .Head(4278, "M_HbTotalValue")
                                                                    .Val("dDirtyPrice", U_DBL)
                                                                    .Val("dCleanPrice", U_DBL)
                                                                    .Val("dAccrInterest", U_DBL)
                                                                    .Val("dSwapRate", U_DBL)
                                                                    .Val("dIrr", U_DBL)
                                                                    .End())
                                          .End())
             .End()},
        {"new M_IrFraMon", MK(M_IrFraMon),
         ExpDump()
             .Head(4333, "M_IrFraMon")
             .Val("iPeriodNo", U_INT)
             .Val("dCouponRate", U_DBL)
             .Val("bCouponFixingYN", U_BOOL)
             .Val("bIdxFixingYN", U_BOOL)
             .Val("dFixedRIdx", U_DBL)
             .End()},
        {"M_IrCapFloorBarrMon of period 3, hit, coupon rate 0.0325",
         []() -> CMsgBase* {
             // Sets five of the eight members and leaves the other three unset, so one dump shows
             // set and unset values side by side. The order of the Set calls does not matter: the
             // expected text has the class's member order.
             M_IrCapFloorBarrMon* o = new M_IrCapFloorBarrMon;
             o->iPeriodNo.Set(3);
             o->bHitYN.Set(true);
             // Doubles dump with one digit before the point, fifteen after it and a signed
             // two-digit exponent, so 0.0325 becomes 3.250000000000000e-02.
             o->dCouponRate.Set(0.0325);
             // An explicit false dumps as N, which is not the same as the unset text that
             // bCouponFixingYN and bCliqFixingYN keep.
             o->bIdxFixingYN.Set(false);
             o->dFixedRIdx.Set(0.01);
             return o;
         },
         ExpDump()
             .Head(4330, "M_IrCapFloorBarrMon")
             .Val("iPeriodNo", "3")
             .Val("bHitYN", "Y")
             .Val("dCliqFixedRate", U_DBL)
             .Val("dCouponRate", "3.250000000000000e-02")
             .Val("bCouponFixingYN", U_BOOL)
             .Val("bIdxFixingYN", "N")
             .Val("dFixedRIdx", "1.000000000000000e-02")
             .Val("bCliqFixingYN", U_BOOL)
             .End()},
        {"new M_IrFra", MK(M_IrFra),
         ExpDump()
             .Head(4345, "M_IrFra")
             .Val("sBuySell", U_STR)
             .Sub("maIrCpnSchedule", "")
             .Sub("maIrFraMon", "")
             .Sub("mIrFraCpn", D(new M_IrFraCpn))
             .End()},
        {"new M_IrCapFloorEffSens", MK(M_IrCapFloorEffSens),
         ExpDump()
             .Head(4353, "M_IrCapFloorEffSens")
             .Val("dTheta", U_DBL)
             .Val("sPriceType", U_STR)
             .Sub("maDeltaOut", "")
             .Sub("mFxVegaOut",
                  ExpDump().Head(3715, "M_FxVegaOut").Val("sCcyPair", U_STR).Val("dVega", U_DBL).End())
             .Sub("maVegaOut", "")
             .Sub("maIrCapFloorCFEffSens", "")
             .End()},
        {"new M_IrCapFloorHwOut", MK(M_IrCapFloorHwOut),
         ExpDump()
             .Head(4386, "M_IrCapFloorHwOut")
             .Sub("maIrHwCalibParamOut", "")
             .Sub("maIrCapFloorPrice", "")
             .Sub("maIrCapFloorEffSens", "")
             .End()},
        {"M_IrSwptnBlkOut with a price of 1.5",
         []() -> CMsgBase* {
             // Only the price is set. The five nested elements still appear, each with its default
             // text, and the price line stands between them at its place in the member order.
             // mIrNotePrice and mIrNotePrice2 are of the same class, so their texts are equal and
             // only the labels differ.
             M_IrSwptnBlkOut* o = new M_IrSwptnBlkOut;
             o->dSwptnPrice.Set(1.5);
             return o;
         },
         ExpDump()
             .Head(4387, "M_IrSwptnBlkOut")
             .Sub("mIrNotePrice", D(new M_IrNotePrice))
             .Sub("mIrNotePrice2", D(new M_IrNotePrice))
             .Sub("mIrSwapNetPrice", D(new M_IrSwapNetPrice))
             .Val("dSwptnPrice", "1.500000000000000e+00")
             .Sub("mIrSwptnDiffSens", D(new M_IrSwptnDiffSens))
             .Sub("mIrSwptnEffSens", D(new M_IrSwptnEffSens))
             .End()},
        {"new M_StarPrdicSched", MK(M_StarPrdicSched),
         ExpDump()
             .Head(4301, "M_StarPrdicSched")
             .Val("nEndDate", U_DATE)
             .Val("nStartDate", U_DATE)
             .Val("nCalcDate", U_DATE)
             .Sub("maRdmPeriod", "")
             .Sub("maFixPeriod", "")
             .End()},
        {"M_PrdicFixing of 1.25",
         []() -> CMsgBase* {
             M_PrdicFixing* o = new M_PrdicFixing;
             // A value from 1 up to 10 keeps its digits and gets the exponent e+00.
             o->dPerfFixed.Set(1.25);
             return o;
         },
         ExpDump().Head(4220, "M_PrdicFixing").Val("dPerfFixed", "1.250000000000000e+00").End()},
        {"new M_StarPrdicAutoPayoff", MK(M_StarPrdicAutoPayoff),
         ExpDump()
             .Head(4302, "M_StarPrdicAutoPayoff")
             .Val("sPerfBaseSect", U_STR)
             .Val("sStarUnderTypeB", U_STR)
             .Val("sPrdicPerfType", U_STR)
             .Sub("maRdmPff", "")
             .Sub("mMtrPff", ExpDump().Head(4506, "M_PrdicPff").Sub("maStarPerf", "").End())
             .Sub("mFixPerfPff", E_PerfPff())
             .End()},
        {"M_CpnFixing of 0.05, fixed",
         []() -> CMsgBase* {
             M_CpnFixing* o = new M_CpnFixing;
             // 0.05 has no exact binary form, but its error lies beyond the fifteen decimals
             // printed, so the text is still 5.000000000000000e-02.
             o->dFixed.Set(0.05);
             o->bFixedYN.Set(true);
             return o;
         },
         ExpDump().Head(4396, "M_CpnFixing").Val("dFixed", "5.000000000000000e-02").Val("bFixedYN", "Y").End()},
        {"new M_DispPff", MK(M_DispPff),
         ExpDump()
             .Head(4416, "M_DispPff")
             .Val("sPerfBaseSect", U_STR)
             .Val("bCarryFwdYN", U_BOOL)
             .Sub("maZelDispFixingPerf", "")
             .Sub("mZelDispPayoff", ExpDump()
                                        .Head(1871, "M_ZelDispPayoff")
                                        .Val("dBonus", U_DBL)
                                        .Val("dGearing", U_DBL)
                                        .Val("dCap", U_DBL)
                                        .Val("dFloor", U_DBL)
                                        .Val("bExPrevPayoffYN", U_BOOL)
                                        .Sub("maZelDispSubPayoff", "")
                                        .End())
             .End()},
        {"new M_TgtCpnPff", MK(M_TgtCpnPff),
         ExpDump()
             .Head(4560, "M_TgtCpnPff")
             .Val("dTgtValue", U_DBL)
             .Sub("maStarPerf", "")
             .Val("dInitRate", U_DBL)
             .Val("dFixedReturn", U_DBL)
             .Val("bDelayedPayYN", U_BOOL)
             .End()},
        {"new M_CrNoteFixInfo", MK(M_CrNoteFixInfo),
         ExpDump()
             .Head(4471, "M_CrNoteFixInfo")
             .Val("sDayCntConv", U_STR)
             .Val("nEndDate", U_DATE)
             .Val("dFixedRate", U_DBL)
             .Val("sPayTmPt", U_STR)
             .Val("sCcy2", U_STR)
             .Val("dNotionAmt2", U_DBL)
             .Val("bCreditEvtYN", U_BOOL)
             .Val("iFixedPeriodNo", U_INT)
             .Sub("maIrCpnSchedule", "")
             .End()},
        {"M_CreditNotionalInfo of 1000000",
         []() -> CMsgBase* {
             M_CreditNotionalInfo* o = new M_CreditNotionalInfo;
             // Large amounts use the same exponent form as rates: 1000000 dumps as
             // 1.000000000000000e+06.
             o->dNotionAmt.Set(1000000.0);
             return o;
         },
         ExpDump()
             .Head(4462, "M_CreditNotionalInfo")
             .Val("sCcy", U_STR)
             .Val("dNotionAmt", "1.000000000000000e+06")
             .Val("sPayRcvSect", U_STR)
             .End()},
        {"M_CreditModelParam with Greeks, without accrued interest, recovery 0.4",
         []() -> CMsgBase* {
             M_CreditModelParam* o = new M_CreditModelParam;
             // The two flags get opposite values, so a dump that swapped them would show N before
             // Y and fail.
             o->bZelGreeksCalcYN.Set(true);
             o->bAccrInterestCalcYN.Set(false);
             o->dRecoveryRate.Set(0.4);
             return o;
         },
         ExpDump()
             .Head(4465, "M_CreditModelParam")
             .Val("nCalcDate", U_DATE)
             .Val("bZelGreeksCalcYN", "Y")
             .Val("bAccrInterestCalcYN", "N")
             .Val("dRecoveryRate", "4.000000000000000e-01")
             .Val("iFactorNum", U_INT)
             .Val("sDfBase", U_STR)
             .End()},
    };
}

// Whole strings are compared, so a missing, extra or misplaced member fails as surely as a wrong
// value. EXPECT_EQ lets the loop go on, and one run reports all the cases that differ.
TEST(ProductsHybridDump, ExactDumps) {
    // The vector returned by Cases() is kept alive by the range-for until the loop ends, so the
    // reference c stays valid.
    for (const DumpCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // Takes over the object that make returned with new and frees it at the end of each pass.
        std::unique_ptr<CMsgBase> o(c.make());
        EXPECT_EQ(c.expected, DumpOf(*o));
    }
}

// The target-ratio flag of a range-accrual coupon: unset, then set.
TEST(ProductsHybridDump, RangeAccrualCouponTargetFlag) {
    M_HbRngAccrCpn o;
    // The newlines at both ends make the match cover a whole line. The name has 18 characters, so
    // two blanks bring it to the 20 columns of a label.
    EXPECT_NE(std::string::npos, DumpOf(o).find("\n  bTargetAccrRatioYN : [<CBool: unset>]\n"));
    o.bTargetAccrRatioYN.Set(true);
    EXPECT_NE(std::string::npos, DumpOf(o).find("\n  bTargetAccrRatioYN : [Y]\n"));
}

// A price with two rows: each row after its own index line.
TEST(ProductsHybridDump, CapFloorPriceRows) {
    M_IrCapFloorPrice o;
    // Makes two rows with default contents, which GetAt can then reach.
    o.maIrCapFloorCF.SetSize(2);
    std::string d = DumpOf(o);
    // Both rows are untouched defaults, so the text of row 0 serves for row 1 as well.
    std::string row0 = DumpOf(*o.maIrCapFloorCF.GetAt(0));
    // The label has 14 characters and so gets six blanks, while the index lines below it start at
    // the first column. Each row's dump is joined straight to its index, as the dump brings its
    // own leading newline.
    std::string want = "\n      maIrCapFloorCF :\nM_IrCapFloorCF_Array [0]" + row0 + "\nM_IrCapFloorCF_Array [1]" + row0;
    // Looks for the block inside the full dump, since the other members of the price are not the
    // subject here; on failure the whole dump is printed.
    EXPECT_NE(std::string::npos, d.find(want)) << d;
}

}  // namespace
