// Exact dumps of the product classes: nested element dumps, unset texts,
// value formats, list headings, and member names of 20 and more characters.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "products_util.h"

#include "msgschema_all.h"

// Expands to a lambda that captures nothing, so it converts to the plain function pointer the
// tables below store. Naming a class there creates no object; the constructor runs when a test
// calls the pointer, and each call gives a new heap object. C must be default-constructible and
// convert to CMsgBase, and the caller has to delete the result.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// One object and the complete text its dump must have. The state to be dumped is set up inside
// make, so a case with changed members differs from a default one just in its lambda and in the
// expected lines of those members.
struct DumpCase {
    // Serves as the trace text of a failure; it is not compared with anything.
    const char* what;
    // Returns an object the caller owns. Being a bare function pointer, it accepts a lambda
    // without captures and nothing else, so values a case needs are written inside the lambda.
    CMsgBase* (*make)();
    // The whole dump, header lines included, in member order. Nested messages are passed to Sub as
    // finished texts, which is why an E_ helper can stand alone as a case and also inside a larger
    // one.
    std::string expected;
};

// Builds the table anew on each call, so the helper texts are put together while the test runs and
// not during static initialisation. In the expected texts a nested message appears as Sub with its
// own dump, a list as Sub with an empty text followed by one Item per element. An empty list is
// therefore the heading alone, as with maRdmPeriod in M_StarSched.
std::vector<DumpCase> Cases() {
    // A single number is dumped with 15 digits after the point and an exponent, as printf does for
    // %.15e. The elements of a number list have another format, six decimals without exponent, so
    // this constant must not be used for them.
    const std::string D15_1_5 = "1.500000000000000e+00";
    return {
        {"new M_UnderSglBarr", MK(M_UnderSglBarr),
         ExpDump().Head(3409, "M_UnderSglBarr").Sub("mBarrElmt1", E_BarrElmt()).End()},
        {"new M_SglBarrB", MK(M_SglBarrB), E_SglBarrB()},
        {"new M_BarrCond", MK(M_BarrCond), E_BarrCond()},
        {"M_BarrCond with a count of 2",
         []() -> CMsgBase* {
             M_BarrCond* o = new M_BarrCond;
             // Sets the second of the two members and leaves the first alone: a count prints as
             // plain digits, and the unset text before it must still have its own line.
             o->iBarrUndTchCnt.Set(2);
             return o;
         },
         ExpDump().Head(3413, "M_BarrCond").Val("sBarrTouchCond", U_STR).Val("iBarrUndTchCnt", "2").End()},
        {"M_StarSglBarrPerf with a gearing of 1.5",
         []() -> CMsgBase* {
             M_StarSglBarrPerf* o = new M_StarSglBarrPerf;
             // 1.5 is exact in binary, so the expected digits involve no rounding. The other four
             // numbers stay unset, which shows that the value lands on the line of dGearing and on
             // no neighbouring one of the same type.
             o->dGearing.Set(1.5);
             return o;
         },
         ExpDump()
             .Head(3421, "M_StarSglBarrPerf")
             .Val("dBonus", U_DBL)
             .Val("dGearing", D15_1_5)
             .Val("dFixed", U_DBL)
             .Val("dCap", U_DBL)
             .Val("dFloor", U_DBL)
             .Sub("mRangeCond", E_Range())
             .Sub("mBarrCond", E_BarrCond())
             .End()},
        {"new M_PerfPff", MK(M_PerfPff), E_PerfPff()},
        {"new M_DualBarrPff", MK(M_DualBarrPff),
         ExpDump()
             .Head(3432, "M_DualBarrPff")
             .Sub("mSglBarrB", E_SglBarrB())
             .Val("sPerfTypeC", U_STR)
             .Sub("mSglBarrB2", E_SglBarrB())
             .Sub("maStarDualBarrPerf", "")
             .End()},
        {"new M_StarSched", MK(M_StarSched),
         ExpDump()
             .Head(3405, "M_StarSched")
             .Val("nEndDate", U_DATE)
             .Val("nStartDate", U_DATE)
             .Val("nCalcDate", U_DATE)
             .Sub("maRdmPeriod", "")
             .Sub("maCpnPeriodB", "")
             .Sub("maCallPeriod", "")
             .End()},
        {"new M_OptLadder", MK(M_OptLadder),
         ExpDump()
             .Head(3443, "M_OptLadder")
             .Val("sLadderType", U_STR)
             .Val("daRungPrices", U_DARR)
             .Sub("mOptStd", E_OptStd())
             .End()},
        {"M_OptLadder with the rungs 1.5 and 2",
         []() -> CMsgBase* {
             M_OptLadder* o = new M_OptLadder;
             // The elements come out on one line in the order they were added, joined by a comma
             // and a space: 1.5 and 2.0 give 1.500000, 2.000000. The default case above covers the
             // same member with nothing added, where the line shows the unset list text.
             o->daRungPrices.Add(1.5);
             o->daRungPrices.Add(2.0);
             return o;
         },
         ExpDump()
             .Head(3443, "M_OptLadder")
             .Val("sLadderType", U_STR)
             .Val("daRungPrices", "1.500000, 2.000000")
             .Sub("mOptStd", E_OptStd())
             .End()},
        {"new M_OptRbw", MK(M_OptRbw),
         ExpDump()
             .Head(3457, "M_OptRbw")
             .Val("dStrike", U_DBL)
             .Val("sOptRight1", U_STR)
             .Val("sOptRight2", U_STR)
             .Val("dStrike2", U_DBL)
             .Val("sRbwType", U_STR)
             .Val("dWeight1", U_DBL)
             .Val("dWeight2", U_DBL)
             .End()},
        {"new M_OptRbwB", MK(M_OptRbwB),
         ExpDump()
             .Head(3458, "M_OptRbwB")
             .Val("dStrike", U_DBL)
             .Val("sOptRight1", U_STR)
             .Val("sOptRight2", U_STR)
             .Val("dStrike2", U_DBL)
             .Val("dWeight1", U_DBL)
             .Val("dWeight2", U_DBL)
             .Val("sRbwTypeB", U_STR)
             .End()},
        {"M_OptAccrBin with two gearings",
         []() -> CMsgBase* {
             M_OptAccrBin* o = new M_OptAccrBin;
             // SetSize creates both elements as default objects, so GetAt(1) can be used at once.
             // Changing the second and leaving the first at its defaults makes the two item dumps
             // differ: item 0 must equal E_AccrGearing(), item 1 must differ from it in the
             // dMultiplier line. Swapped elements or a wrong index would fail.
             o->maAccrGearing.SetSize(2);
             o->maAccrGearing.GetAt(1)->dMultiplier.Set(1.5);
             return o;
         },
         ExpDump()
             .Head(3456, "M_OptAccrBin")
             .Sub("mCashPmt", E_RebateElmt())
             .Sub("maAccrGearing", "")
             .Item("M_AccrGearing_Array", 0, E_AccrGearing())
             .Item("M_AccrGearing_Array", 1,
                   ExpDump()
                       .Head(2172, "M_AccrGearing")
                       .Val("sCmpOp", U_STR)
                       .Val("dLower", U_DBL)
                       .Val("dUpper", U_DBL)
                       .Val("dMultiplier", D15_1_5)
                       .End())
             .End()},
        {"new M_OptBarr", MK(M_OptBarr),
         ExpDump()
             .Head(3439, "M_OptBarr")
             .Val("sOptRight", U_STR)
             .Val("dStrike", U_DBL)
             .Val("sSglBarrType", U_STR)
             .Sub("mSglBarr", E_SglBarr())
             .End()},
        {"new M_MonLbk", MK(M_MonLbk),
         ExpDump().Head(3461, "M_MonLbk").Val("dMaximum", U_DBL).Val("dMinimum", U_DBL).End()},
        {"M_MonLbk with a maximum of 105.5",
         []() -> CMsgBase* {
             M_MonLbk* o = new M_MonLbk;
             // A value above ten shows the positive exponent: 105.5 is 1.055 times 10 to the 2nd,
             // hence e+02.
             o->dMaximum.Set(105.5);
             return o;
         },
         ExpDump().Head(3461, "M_MonLbk").Val("dMaximum", "1.055000000000000e+02").Val("dMinimum", U_DBL).End()},
        {"new M_TermVal", MK(M_TermVal),
         ExpDump()
             .Head(3467, "M_TermVal")
             .Val("dCashFlow", U_DBL)
             .Val("dPv", U_DBL)
             .Val("dRedmProb", U_DBL)
             .Sub("mGreeksVal", E_GreeksVal())
             .End()},
        {"new M_MaturVal", MK(M_MaturVal),
         ExpDump()
             .Head(3469, "M_MaturVal")
             .Val("dCashFlow", U_DBL)
             .Val("dPv", U_DBL)
             .Val("dOptValue", U_DBL)
             .Val("dProb", U_DBL)
             .End()},
        {"M_GreeksVal: a list element and a number",
         []() -> CMsgBase* {
             M_GreeksVal* o = new M_GreeksVal;
             // The same number goes into a list and into a single member to set the two formats
             // side by side. The list rounds 0.1234567 to six decimals, 0.123457, while dTheta
             // keeps all its digits as 1.234567000000000e-01.
             o->daDelta.Add(0.1234567);
             o->dTheta.Set(0.1234567);
             return o;
         },
         ExpDump()
             .Head(3463, "M_GreeksVal")
             .Val("daDelta", "0.123457")
             .Val("daGamma", U_DARR)
             .Val("daVega", U_DARR)
             .Val("dTheta", "1.234567000000000e-01")
             .Val("dRho", U_DBL)
             .Val("dZeta", U_DBL)
             .Val("dPhi", U_DBL)
             .Val("dFwdDelta", U_DBL)
             .End()},
        {"new M_TermData", MK(M_TermData), E_TermData()},
        {"new M_ValOut", MK(M_ValOut),
         ExpDump().Head(3470, "M_ValOut").Sub("mTermData", E_TermData()).Sub("mTotalVal", E_TotalVal()).End()},
        {"new M_ChancePayoff", MK(M_ChancePayoff),
         ExpDump()
             .Head(3419, "M_ChancePayoff")
             .Val("sRangeUndType", U_STR)
             .Sub("mSglBarrB", E_SglBarrB())
             .Sub("maRngBarrPff", "")
             .End()},
        {"M_ChancePayoff with two rows",
         []() -> CMsgBase* {
             M_ChancePayoff* o = new M_ChancePayoff;
             o->maRngBarrPff.SetSize(2);
             // 0.05 has no exact binary form, but its error lies beyond the 15 decimals printed,
             // so the text is 5.000000000000000e-02. The row changed is the second one, and its
             // two nested conditions must still follow with default contents, which checks nesting
             // three levels deep.
             o->maRngBarrPff.GetAt(1)->dFixed.Set(0.05);
             return o;
         },
         ExpDump()
             .Head(3419, "M_ChancePayoff")
             .Val("sRangeUndType", U_STR)
             .Sub("mSglBarrB", E_SglBarrB())
             .Sub("maRngBarrPff", "")
             .Item("M_RngBarrPff_Array", 0, E_RngBarrPff())
             .Item("M_RngBarrPff_Array", 1,
                   ExpDump()
                       .Head(3418, "M_RngBarrPff")
                       .Val("dFixed", "5.000000000000000e-02")
                       .Sub("mRangeCond", E_Range())
                       .Sub("mBarrCond", E_BarrCond())
                       .End())
             .End()},
        {"new M_StarAutoDblBarrCpnPayoff", MK(M_StarAutoDblBarrCpnPayoff),
         ExpDump()
             .Head(3491, "M_StarAutoDblBarrCpnPayoff")
             .Val("sStarUnderType", U_STR)
             .Val("sStarCpnType", U_STR)
             .Sub("maChancePayoff", "")
             .Sub("maStarCpnPayoffU", "")
             .Sub("mDblBarrPff", E_DblBarrPff())
             .End()},
        {"new M_StarAutoPlainCpnCancelPayoff", MK(M_StarAutoPlainCpnCancelPayoff),
         ExpDump()
             .Head(3479, "M_StarAutoPlainCpnCancelPayoff")
             .Val("sStarUnderType", U_STR)
             .Val("sStarCpnType", U_STR)
             .Sub("maZelStarCancelPayoff", "")
             .Sub("maChancePayoff", "")
             .Sub("mPerfPff", E_PerfPff())
             .Sub("maStarCpnPayoffU", "")
             .End()},
        {"new M_StarPlainCancelPayoff", MK(M_StarPlainCancelPayoff),
         ExpDump()
             .Head(3494, "M_StarPlainCancelPayoff")
             .Val("sStarUnderType", U_STR)
             .Sub("maZelStarCancelPayoff", "")
             .Sub("mPerfPff", E_PerfPff())
             .End()},
        {"new M_FdmParam", MK(M_FdmParam),
         ExpDump().Head(3394, "M_FdmParam").Val("iNoStep", U_INT).Val("sScheme", U_STR).End()},
        {"new M_FxCash", MK(M_FxCash),
         ExpDump()
             .Head(4457, "M_FxCash")
             .Sub("mSensitivityB", ExpDump()
                                       .Head(3395, "M_SensitivityB")
                                       .Val("bZelGreeksCalcYN", U_BOOL)
                                       .Val("sCalcType", U_STR)
                                       .End())
             .Sub("mFxFwdInfo", ExpDump()
                                    .Head(4452, "M_FxFwdInfo")
                                    .Val("sBuySell", U_STR)
                                    .Val("dCurrentPrice", U_DBL)
                                    .Val("dNotional", U_DBL)
                                    .Val("sPriCcy", U_STR)
                                    .Val("sSecCcy", U_STR)
                                    .End())
             .Sub("mFxSpotB", ExpDump().Head(4453, "M_FxSpotB").Val("dSpotRate", U_DBL).End())
             .Sub("mFxCashSched", ExpDump()
                                      .Head(4455, "M_FxCashSched")
                                      .Val("nSettleDate", U_DATE)
                                      .Val("nCalcDate", U_DATE)
                                      .Val("nCalcSpotDate", U_DATE)
                                      .End())
             .Sub("mRisklessCrvB", ExpDump()
                                       .Head(4477, "M_RateCrvC")
                                       .Sub("maZelRateCrvB", "")
                                       .Sub("maFxPointCrv", "")
                                       .End())
             .End()},
    };
}

// Compares entire texts, so an extra line, a missing member, a changed order or a single space is
// a failure. The check is an EXPECT, so one wrong class does not hide the results of the cases
// after it.
TEST(ProductsDump, ExactText) {
    for (const DumpCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // Takes over the object from make and deletes it through the base pointer at the end of
        // the round.
        std::unique_ptr<CMsgBase> o(c.make());
        EXPECT_EQ(c.expected, DumpOf(*o));
    }
}

// One whole line of a dump: names of 20 characters start the line, longer
// ones push " :" right, shorter ones are right-aligned; a few value formats
// besides.
struct LineCase {
    CMsgBase* (*make)();
    // The line without its breaks but with its leading spaces, which are part of what is checked.
    const char* line;
};

// Names are right-aligned to 20 characters before the colon. dWeight has 7 and gets 13 spaces,
// sStarSwitPayoffSect has 19 and gets one, mStarAutoPlainPayoff has 20 and gets none, and
// maZelStarCancelPayoff with 21 moves the colon one place right. A line ending in the colon heads
// a nested message or a list; a value follows in brackets. A class may stand in several rows, one
// per line to be looked up, as M_StarAutoRangeFdm does.
const LineCase kLines[] = {
    {MK(M_StarAutoPlainCpnCancelPayoff), "maZelStarCancelPayoff :"},
    {MK(M_StarAutoRangeCancelPayoff), "maZelStarCancelPayoff :"},
    {MK(M_StarAutoRangeCpnCancelPayoff), "maZelStarCancelPayoff :"},
    {MK(M_StarAutoBarrCancelPayoff), "maZelStarCancelPayoff :"},
    {MK(M_StarAutoBarrCpnCancelPayoff), "maZelStarCancelPayoff :"},
    {MK(M_StarPlainCancelPayoff), "maZelStarCancelPayoff :"},
    {MK(M_StarAutoPlainSwitPayoff), " sStarSwitPayoffSect : [<CStr: unset>]"},
    {MK(M_StarAutoBarrSwitPayoff), " sStarSwitPayoffSect : [<CStr: unset>]"},
    {MK(M_StarAutoPlain), "mStarAutoPlainPayoff :"},
    {MK(M_StarAutoPlainCancel), "mStarAutoPlainCancelPayoff :"},
    {MK(M_StarAutoPlainSwit), "mStarAutoPlainSwitPayoff :"},
    {MK(M_StarAutoPlainCpn), "mStarAutoPlainCpnPayoff :"},
    {MK(M_StarAutoPlainCpnCancel), "mStarAutoPlainCpnCancelPayoff :"},
    {MK(M_StarAutoRange), "mStarAutoRangePayoff :"},
    {MK(M_StarAutoRangeCancel), "mStarAutoRangeCancelPayoff :"},
    {MK(M_StarAutoRangeSwit), "mStarAutoRangeSwitPayoff :"},
    {MK(M_StarAutoRangeCpn), "mStarAutoRangeCpnPayoff :"},
    {MK(M_StarAutoRangeCpnCancel), "mStarAutoRangeCpnCancelPayoff :"},
    {MK(M_StarAutoBarr), " mStarAutoBarrPayoff :"},
    {MK(M_StarAutoBarrCancel), "mStarAutoBarrCancelPayoff :"},
    {MK(M_StarAutoBarrSwit), "mStarAutoBarrSwitPayoff :"},
    {MK(M_StarAutoBarrCpn), "mStarAutoBarrCpnPayoff :"},
    {MK(M_StarAutoBarrCpnCancel), "mStarAutoBarrCpnCancelPayoff :"},
    {MK(M_StarAutoDblBarr), "mStarAutoDblBarrPayoff :"},
    {MK(M_StarAutoDblBarrCpn), "mStarAutoDblBarrCpnPayoff :"},
    {MK(M_StarAutoDualBarr), "mStarAutoDualBarrPayoff :"},
    {MK(M_StarPlain), "    mStarPlainPayoff :"},
    {MK(M_StarPlainCancel), "mStarPlainCancelPayoff :"},
    {MK(M_StarRange), "    mStarRangePayoff :"},
    {MK(M_StarRangeCancel), "mStarRangeCancelPayoff :"},
    {MK(M_StarBarr), "     mStarBarrPayoff :"},
    {MK(M_StarBarrCancel), "mStarBarrCancelPayoff :"},
    {MK(M_StarDblBarr), "  mStarDblBarrPayoff :"},
    {MK(M_StarDualBarr), " mStarDualBarrPayoff :"},
    {MK(M_StarHydraSglBarr), "mStarHydraSglBarrPayoff :"},
    {MK(M_StarHydraDblBarr), "mStarHydraDblBarrPayoff :"},
    {MK(M_StarAutoBarrFdm), " mStarAutoBarrPayoff :"},
    {MK(M_StarAutoRangeCpnFdm), "mStarAutoRangeCpnPayoff :"},
    {MK(M_StarAutoRangeFdm), "mStarAutoRangePayoff :"},
    {MK(M_StarAutoRangeFdm), "           mFdmParam :"},
    {MK(M_StarAutoRange), "            mMcParam :"},
    {MK(M_HydraDblBarrPff), "maStarHydraDblBarrPerf :"},
    {MK(M_HydraSglBarrPff), " maStarHydraBarrPerf :"},
    {MK(M_DualBarrPff), "  maStarDualBarrPerf :"},
    {MK(M_UnderSglBarr), "          mBarrElmt1 :"},
    {MK(M_SglBarrB), "      maUnderSglBarr :"},
    {MK(M_OptCmb), "             dWeight : [<CDbl: unset>]"},
    {[]() -> CMsgBase* {
         M_OptCmb* o = new M_OptCmb;
         // Zero is a value and must not look like a member that was left unset; the row before
         // this one has the unset text of the same member.
         o->dWeight.Set(0.0);
         return o;
     },
     "             dWeight : [0.000000000000000e+00]"},
    {[]() -> CMsgBase* {
         M_MonDataCmb* o = new M_MonDataCmb;
         // The same distinction for an integer: a zero that was set prints as 0.
         o->iRungHitNo.Set(0);
         return o;
     },
     "          iRungHitNo : [0]"},
    {[]() -> CMsgBase* {
         M_FdmParam* o = new M_FdmParam;
         o->iNoStep.Set(250);
         return o;
     },
     "             iNoStep : [250]"},
};

TEST(ProductsDump, QuotedLines) {
    for (const LineCase& c : kLines) {
        std::unique_ptr<CMsgBase> o(c.make());
        // The added break closes the last line of the dump, so that it can be found by the same
        // pattern as the lines before it.
        std::string d = DumpOf(*o) + "\n";
        // The breaks on both sides force a match of a whole line. Without the first one, a line
        // with too many leading spaces would still contain the expected text; without the second,
        // a heading would also match a line that goes on after the colon. Position and number of
        // occurrences are not checked here.
        EXPECT_NE(std::string::npos, d.find(std::string("\n") + c.line + "\n"))
            << o->m_sMsgName.ToStr() << ": no line \"" << c.line << "\"";
    }
}

}  // namespace
