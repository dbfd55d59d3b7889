// Exact dumps of the rate-note classes: field order, unset texts, value
// formats, nested element dumps, list headings and labels of 20 and more
// characters; and tag 239, a list in one coupon class and single in another.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "msg_dic.h"
#include "products_util.h"

#include "msgschema_all.h"

// Expands to a lambda without captures, because only such a lambda converts to the plain function
// pointers that the case tables store. Each call makes a new heap object, and the caller owns it.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// One exact-text case. Both the object and its expected text are given as functions, so the
// objects and the nested dumps in the text are built when the test runs and not while the table is
// set up.
struct DumpCase {
    const char* what;
    // Hands over ownership; the test puts the result into a unique_ptr at once.
    CMsgBase* (*make)();
    std::string (*expected)();
};

// In each expected text the order of the Val, Sub and Item calls is the order of the lines, so
// moving a field in a class breaks its case here even when no value changes.
const DumpCase kDumps[] = {
    {"IrFixedCpn, new", MK(M_IrFixedCpn),
     []() -> std::string {
         return ExpDump().Head(3621, "M_IrFixedCpn").Val("sDayCntConv", U_STR).Val("dFixedRate", U_DBL).End();
     }},
    {"IrFixedCpn, a fixed rate",
     []() -> CMsgBase* {
         M_IrFixedCpn* o = new M_IrFixedCpn;
         // A single double is written in scientific form with 15 decimals: 0.035 is 3.5 times 10
         // to the power -2, hence 3.500000000000000e-02. The convention text is not set and must
         // keep its unset mark.
         o->dFixedRate.Set(0.035);
         return o;
     },
     []() -> std::string {
         return ExpDump()
             .Head(3621, "M_IrFixedCpn")
             .Val("sDayCntConv", U_STR)
             .Val("dFixedRate", "3.500000000000000e-02")
             .End();
     }},
    {"IrNotionalInfo, new: the empty schedule between the curve ids", MK(M_IrNotionalInfo),
     []() -> std::string {
         // An empty list still gets its heading, with nothing under it, which is why Sub is given
         // an empty text here.
         return ExpDump()
             .Head(3618, "M_IrNotionalInfo")
             .Val("sCcy", U_STR)
             .Val("dNotionAmt", U_DBL)
             .Val("iDisCrvId", U_INT)
             .Sub("maIrAmortSchedule", "")
             .Val("iDisCrvId2", U_INT)
             .End();
     }},
    {"CmpstRIdxD holding one new rate index",
     []() -> CMsgBase* {
         M_CmpstRIdxD* o = new M_CmpstRIdxD;
         // Sizing the list to 1 creates the element without setting any of its fields, so its text
         // must equal the dump of a newly made M_ZelRateIndexB.
         o->maZelRateIndexB.SetSize(1);
         return o;
     },
     []() -> std::string {
         // For a filled list the heading comes first with no text of its own, then each element
         // follows under its type name, the _Array suffix and its index from 0.
         return ExpDump()
             .Head(3615, "M_CmpstRIdxD")
             .Val("sCmpstRIdxTypeD", U_STR)
             .Sub("maZelRateIndexB", "")
             .Item("M_ZelRateIndexB_Array", 0, DumpOf(M_ZelRateIndexB()))
             .End();
     }},
    {"IrMultiAccrFixedCpn, new", MK(M_IrMultiAccrFixedCpn),
     []() -> std::string {
         // A single nested object is dumped even when nothing in it is set, unlike the empty list
         // maRangeCond above it. Its text comes from DumpOf on a new object, so this case fixes
         // where the nested dump stands, not what it says.
         return ExpDump()
             .Head(3632, "M_IrMultiAccrFixedCpn")
             .Val("dCapRate", U_DBL)
             .Val("sDayCntConv", U_STR)
             .Val("daFixedRate", U_DARR)
             .Val("dFloorRate", U_DBL)
             .Val("dGearing", U_DBL)
             .Val("dMargin", U_DBL)
             .Sub("maRangeCond", "")
             .Val("bCapRateYN", U_BOOL)
             .Sub("mCondCmpstRIdxB", DumpOf(M_CmpstRIdxB()))
             .Val("bFloorRateYN", U_BOOL)
             .End();
     }},
    {"IrMultiAccrFixedCpn, two fixed rates and a cap",
     []() -> CMsgBase* {
         M_IrMultiAccrFixedCpn* o = new M_IrMultiAccrFixedCpn;
         // The order of the Add calls must survive into the text: 0.03 then 0.025 gives "0.030000,
         // 0.025000". List elements have six fixed decimals, while the single dCapRate has the
         // scientific form.
         o->daFixedRate.Add(0.03);
         o->daFixedRate.Add(0.025);
         // Setting the cap rate leaves the switch bCapRateYN alone; the expected text still has it
         // unset.
         o->dCapRate.Set(0.05);
         return o;
     },
     []() -> std::string {
         return ExpDump()
             .Head(3632, "M_IrMultiAccrFixedCpn")
             .Val("dCapRate", "5.000000000000000e-02")
             .Val("sDayCntConv", U_STR)
             .Val("daFixedRate", "0.030000, 0.025000")
             .Val("dFloorRate", U_DBL)
             .Val("dGearing", U_DBL)
             .Val("dMargin", U_DBL)
             .Sub("maRangeCond", "")
             .Val("bCapRateYN", U_BOOL)
             .Sub("mCondCmpstRIdxB", DumpOf(M_CmpstRIdxB()))
             .Val("bFloorRateYN", U_BOOL)
             .End();
     }},
    {"IrCcyQuanto, new", MK(M_IrCcyQuanto),
     []() -> std::string {
         return ExpDump()
             .Head(3697, "M_IrCcyQuanto")
             .Val("sCcy", U_STR)
             .Val("sNotionCcy", U_STR)
             .Val("dFxCorrCoeff", U_DBL)
             .Val("dFxYearVol", U_DBL)
             .End();
     }},
    {"IrEffSensMcParam, new: no theta type", MK(M_IrEffSensMcParam),
     []() -> std::string {
         return ExpDump()
             .Head(3701, "M_IrEffSensMcParam")
             .Val("bSpotDeltaYN", U_BOOL)
             .Val("bAccumDeltaYN", U_BOOL)
             .Val("bReCalibYN", U_BOOL)
             .Val("bDeltaYN", U_BOOL)
             .Val("bVegaYN", U_BOOL)
             .Val("bThetaYN", U_BOOL)
             .Val("bFxVegaYN", U_BOOL)
             .Val("sRDeltaType", U_STR)
             .Val("sRVegaType", U_STR)
             .End();
     }},
    {"IrParam, new", MK(M_IrParam),
     []() -> std::string {
         return ExpDump()
             .Head(3686, "M_IrParam")
             .Val("nCalcDate", U_DATE)
             .Sub("maZelFxPointRateCrv", "")
             .Sub("maZelRateCrvB", "")
             .End();
     }},
    {"IrFloaterCombiMonU, new: labels of 20 and more columns", MK(M_IrFloaterCombiMonU),
     []() -> std::string {
         // A named object is used here instead of one chained expression, because the long run of
         // empty lists is added in a loop.
         ExpDump d;
         d.Head(3675, "M_IrFloaterCombiMonU").Sub("maIrAvgMon", "").Sub("maIrAvgVolatilityMon", "");
         d.Sub("maIrCondFloaterMon", "").Val("sIrCouponType", U_STR);
         // These names follow the coupon type line in exactly this order. Their lengths differ
         // around the label width: maIrFloaterMon needs padding, maIrDualAccrFixedMon has just 20
         // characters and maIrSingleAccrFloaterMon has 24.
         for (const char* n : {"maIrDualAccrAvgMon", "maIrDualAccrFixedMon", "maIrDualAccrFloaterMon",
                               "maIrDualCondFloaterMon", "maIrFloaterMon", "maIrHighestMon", "maIrLowestMon",
                               "maIrMultiAccrFixedMon", "maIrSingleAccrAvgMon", "maIrSingleAccrFixedMon",
                               "maIrSingleAccrFloaterMon", "maIrVanillaMon", "maIrVolatilityMon"})
             d.Sub(n, "");
         return d.End();
     }},
    {"IrCombiCR, new: the payment time point before the units", MK(M_IrCombiCR),
     []() -> std::string {
         return ExpDump()
             .Head(4541, "M_IrCombiCR")
             .Val("sDayCntConv", U_STR)
             .Val("dFixedRate", U_DBL)
             .Val("sPayRcvSect", U_STR)
             .Val("iFixedPeriodNo", U_INT)
             .Sub("maIrCpnSchedule", "")
             .Val("sPayTmPtC", U_STR)
             .Sub("maIrCombiCRCpnU", "")
             .Sub("maIrCombiCRMonU", "")
             .End();
     }},
    {"IrCombiCRCpnU, periods 3, 5, 8",
     []() -> CMsgBase* {
         M_IrCombiCRCpnU* o = new M_IrCombiCRCpnU;
         // Integer lists are joined with a comma and a blank and have no decimals, so these three
         // calls give "3, 5, 8". The start and end period fields are separate and stay unset.
         o->iaAppPeriodNo.Add(3);
         o->iaAppPeriodNo.Add(5);
         o->iaAppPeriodNo.Add(8);
         return o;
     },
     []() -> std::string {
         return ExpDump()
             .Head(4534, "M_IrCombiCRCpnU")
             .Val("iAppEndPeriodNo", U_INT)
             .Val("iAppStartPeriodNo", U_INT)
             .Sub("mIrFloaterCpn", DumpOf(M_IrFloaterCpn()))
             .Val("sAppPeriodType", U_STR)
             .Val("iaAppPeriodNo", "3, 5, 8")
             .Sub("mIrRatchetCpn", DumpOf(M_IrRatchetCpn()))
             .Val("sIrCouponTypeC", U_STR)
             .End();
     }},
    {"IrDualAccrAvg, new", MK(M_IrDualAccrAvg),
     []() -> std::string {
         // Both kinds of member meet here: the coupon is a single object and brings its own dump,
         // while the schedule and the Mon records are lists and show a bare heading.
         return ExpDump()
             .Head(3674, "M_IrDualAccrAvg")
             .Val("sDayCntConv", U_STR)
             .Val("dFixedRate", U_DBL)
             .Val("sPayRcvSect", U_STR)
             .Val("iFixedPeriodNo", U_INT)
             .Sub("maIrCpnSchedule", "")
             .Sub("mIrDualAccrAvgCpn", DumpOf(M_IrDualAccrAvgCpn()))
             .Sub("maIrDualAccrAvgMon", "")
             .Val("sPayTmPtC", U_STR)
             .End();
     }},
    {"IrNoteVanilla, switch set",
     []() -> CMsgBase* {
         M_IrNoteVanilla* o = new M_IrNoteVanilla;
         // A switch set to true is written as Y. The four nested objects are left as made, so
         // their texts can be taken from new objects of the same classes.
         o->bDiffSensYN.Set(true);
         return o;
     },
     []() -> std::string {
         return ExpDump()
             .Head(3716, "M_IrNoteVanilla")
             .Val("bDiffSensYN", "Y")
             .Sub("mIrEffSensTreeParam", DumpOf(M_IrEffSensTreeParam()))
             .Sub("mIrParam", DumpOf(M_IrParam()))
             .Sub("mIrNotionalInfo", DumpOf(M_IrNotionalInfo()))
             .Sub("mIrVanilla", DumpOf(M_IrVanilla()))
             .End();
     }},
};

// A mismatch does not end the loop, so one run reports every case that differs, and the trace adds
// the description of the case to the failure message.
TEST(ProductsIrNotesDump, ExactText) {
    for (const DumpCase& c : kDumps) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CMsgBase> o(c.make());
        EXPECT_EQ(c.expected(), DumpOf(*o));
    }
}

// Lines that must stand whole in a dump: labels that fill or pass the 20
// columns, and the order of a few neighbouring lines.
struct LineCase {
    CMsgBase* (*make)();
    // The lines are given without line ends but with their leading blanks. Labels are set flush
    // right in 20 columns: iAppEndPeriodNo has 15 characters and gets 5 blanks, while
    // iEventObservedPeriodNo has 22 and is neither padded nor cut.
    std::vector<std::string> lines;   // in this order, each a whole line
};

// The table is built on the first call and kept for the rest of the run; returning a reference
// spares the caller a copy of all the strings.
const std::vector<LineCase>& LineCases() {
    static const std::vector<LineCase> v = {
        {MK(M_IrCancelable),
         {"     iAppEndPeriodNo : [<CInt: unset>]", "   iAppStartPeriodNo : [<CInt: unset>]",
          "sCancelableRightSect : [<CStr: unset>]", "iEventObservedPeriodNo : [<CInt: unset>]",
          "       iaAppPeriodNo : [<CIntArr: unset>]"}},
        {MK(M_IrTriggerSwitching),
         {"     iAppEndPeriodNo : [<CInt: unset>]", "   iAppStartPeriodNo : [<CInt: unset>]",
          "sCancelableRightSect : [<CStr: unset>]", " mIrTriggerCondition :", "      mIrVanillaCpnB :",
          "iSwitObservedPeriodNo : [<CInt: unset>]", "iEventObservedPeriodNo : [<CInt: unset>]"}},
        {[]() -> CMsgBase* {
             M_IrTargetSwitching* o = new M_IrTargetSwitching;
             o->dRate.Set(0.05);
             // False is a set value and must show as N, apart from the unset mark that a switch
             // nobody touched would carry.
             o->bSwitOccuredYN.Set(false);
             return o;
         },
         {"               dRate : [5.000000000000000e-02]", "      mIrVanillaCpnB :",
          "iSwitObservedPeriodNo : [<CInt: unset>]", "      bSwitOccuredYN : [N]"}},
        {MK(M_IrSingleAccrFloater),
         {"      iFixedPeriodNo : [<CInt: unset>]", "     maIrCpnSchedule :", "mIrSingleAccrFloaterCpn :",
          "maIrSingleAccrFloaterMon :", "           sPayTmPtC : [<CStr: unset>]"}},
        {MK(M_IrNoteFlterGrHwTree),
         {" mIrEffSensTreeParam :", "          mIrFloater :", "      mIrHwTreeParam :", "     mIrNotionalInfo :",
          "mIrTriggerRedemption :"}},
        {MK(M_IrNoteDualCondFlterTrHwMc),
         {"   mIrEffSensMcParam :", "  mIrDualCondFloater :", "        mIrHwMcParam :", "     mIrNotionalInfo :",
          " mIrTargetRedemption :"}},
        {[]() -> CMsgBase* {
             M_IrRatchetCombiMonU* o = new M_IrRatchetCombiMonU;
             // Two untouched elements are enough to check the headings [0] and [1]. The headings
             // carry the element type, M_IrVanillaMon, and not the name of the list field
             // maIrRatchetMon.
             o->maIrRatchetMon.SetSize(2);
             return o;
         },
         {"  maIrCondFloaterMon :", "      sIrCouponTypeB : [<CStr: unset>]", "  maIrDualAccrAvgMon :",
          "   maIrVolatilityMon :", "      maIrRatchetMon :", "M_IrVanillaMon_Array [0]",
          "M_IrVanillaMon_Array [1]"}},
    };
    return v;
}

TEST(ProductsIrNotesDump, WholeLinesInOrder) {
    for (const LineCase& c : LineCases()) {
        std::unique_ptr<CMsgBase> o(c.make());
        SCOPED_TRACE(o->m_sMsgName.ToStr());
        // The added line end lets the last line of the dump match too, since the search below
        // wants a line end on both sides.
        std::string d = DumpOf(*o) + "\n";
        // Start of the next search; it only moves forward, which is what enforces the order. Other
        // lines may stand between two expected ones.
        size_t at = 0;
        for (const std::string& l : c.lines) {
            // The line ends on both sides force a match of the whole line, so a label with extra
            // blanks or a value with trailing text does not count.
            size_t p = d.find("\n" + l + "\n", at);
            EXPECT_NE(std::string::npos, p) << "missing or out of order: [" << l << "]";
            // Steps over the leading line end only. The line end after the match must stay
            // available as the leading one of the next line, or two neighbouring lines could not
            // both be found. After a miss the position stays, so the remaining lines are still
            // checked.
            if (p != std::string::npos) at = p + 1;
        }
    }
}

// Tag 239: a list of rates in the multi range coupon, one rate in the single
// range coupon; each written under 239 of its own message.
TEST(ProductsIrNotesDump, FixedRateListOrSingle) {
    // The dictionary entries are checked before any message is built, and the null checks stop the
    // test before a missing entry or tag would be dereferenced.
    CMsgInfo* multi = MA_GetMsgDic()->GetMsgInfo(3632);
    CMsgInfo* single = MA_GetMsgDic()->GetMsgInfo(3633);
    ASSERT_NE(nullptr, multi);
    ASSERT_NE(nullptr, single);
    ASSERT_NE(nullptr, multi->GetTagInfo(239));
    ASSERT_NE(nullptr, single->GetTagInfo(239));
    EXPECT_TRUE(multi->GetTagInfo(239)->m_bArray);
    EXPECT_FALSE(single->GetTagInfo(239)->m_bArray);

    M_IrMultiAccrFixedCpn m;
    m.daFixedRate.Add(0.03);
    m.daFixedRate.Add(0.025);
    // ToMsg returns an object that the caller must free, hence the unique_ptr.
    std::unique_ptr<CMsg> mm(m.ToMsg());
    ASSERT_NE(nullptr, mm.get());
    CDblArray rates;
    ASSERT_GE(mm->GetValue(239, &rates), 0);
    ASSERT_EQ(2, rates.GetSize());
    // Compared without a tolerance: the doubles must come out of the message exactly as they went
    // in.
    EXPECT_EQ(0.03, rates.GetAt(0));
    EXPECT_EQ(0.025, rates.GetAt(1));

    M_IrMultiAccrFixedCpn back;
    // The old element shows that Load replaces the list and does not append to it: with appending
    // the size would be 3 and not 2.
    back.daFixedRate.Add(9.0);
    ASSERT_EQ(0, back.Load(mm.get()));
    ASSERT_EQ(2, back.daFixedRate.GetSize());
    EXPECT_EQ(0.025, back.daFixedRate.GetAt(1));

    M_IrMultiAccrFixedCpn tiny;
    // 0.0000004 rounds to zero at six decimals, yet the list has an element and so must print
    // 0.000000 and not the unset mark.
    tiny.daFixedRate.Add(0.0000004);
    EXPECT_NE(std::string::npos, DumpOf(tiny).find("\n         daFixedRate : [0.000000]\n"));

    M_IrSingleAccrFixedCpn s;
    // The same tag carries a plain double here: it is read back into a CDbl, and its dump has the
    // scientific form of a single value, not the six decimals of the list.
    s.dFixedRate.Set(0.0325);
    EXPECT_NE(std::string::npos, DumpOf(s).find("\n          dFixedRate : [3.250000000000000e-02]\n"));
    std::unique_ptr<CMsg> sm(s.ToMsg());
    ASSERT_NE(nullptr, sm.get());
    CDbl one;
    ASSERT_GE(sm->GetValue(239, &one), 0);
    EXPECT_EQ(0.0325, one.Get());
}

// The dual record and its single twin: same fields, same tags, other number.
TEST(ProductsIrNotesDump, DualRecordMatchesSingleTwin) {
    M_IrSingleAccrFixedMon s;
    M_IrDualAccrFixedMon d;
    // Both records get the same values, so a difference in the texts can only come from the
    // classes.
    s.iPeriodNo.Set(4);
    d.iPeriodNo.Set(4);
    s.dCouponRate.Set(0.0425);
    d.dCouponRate.Set(0.0425);
    std::string ds = DumpOf(s), dd = DumpOf(d);
    // Makes sure the rate is really in the text; comparing the two dumps alone would also pass if
    // both lacked it.
    EXPECT_NE(std::string::npos, ds.find("\n         dCouponRate : [4.250000000000000e-02]\n"));
    // From the first field line on, the texts are equal.
    size_t ps = ds.find('\n', ds.find("<msgname>")), pd = dd.find('\n', dd.find("<msgname>"));
    // The compared parts start at the line end after the msgname entry, because the header names
    // the class and so differs between the two.
    EXPECT_EQ(ds.substr(ps), dd.substr(pd));
    std::unique_ptr<CMsg> ms(s.ToMsg()), md(d.ToMsg());
    ASSERT_NE(nullptr, ms.get());
    ASSERT_NE(nullptr, md.get());
    EXPECT_EQ(3651, ms->m_iMsgNum);
    EXPECT_EQ(3654, md->m_iMsgNum);
    // Checks the tags of the built messages, which the dump comparison above does not look at.
    EXPECT_EQ(TagsIn(ms.get()), TagsIn(md.get()));
}

}  // namespace
