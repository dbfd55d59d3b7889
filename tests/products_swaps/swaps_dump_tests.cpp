// Exact dumps: whole dumps of fresh and filled elements, the line count and
// label lines of the large bond requests, and the request's own lines
// (header, one label per member, closing line) of swap requests, with names
// of 20 and more characters written whole.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "products_util.h"
#include "swaps_util.h"

#include "msgschema_all.h"

// Checks the text that messages dump against tables of expected lines, at three levels of detail.
// Each table row pairs a factory function with its expectation, and a test loop calls the factory,
// holds the object in a unique_ptr, dumps it and compares. Small messages are compared line for
// line, large bond requests by line count and chosen positions, and swap requests by the lines
// that belong to the request itself. Line blocks defined near the top are reused inside bigger
// expectations. MK supplies the usual factory: a captureless lambda converts to the plain function
// pointer the tables store, and its explicit CMsgBase* return type gives all classes the same
// pointer type.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// One element per dump line, without line ends, so that blocks can be joined, sliced and counted.
typedef std::vector<std::string> Lines;

// Closes each message, nested ones included, so several can follow each other: at the end of
// M_FiZeroCdCpYield one closes M_FiCdCp and the next closes the request. In the EXPECT_EQ calls it
// meets a std::string, so the text is compared and not the pointer.
const char* const D = "--------------------------------------";
const char* const UB = "<CBool: unset>";

// Labels are right-aligned in 20 columns before " : ". The tag <msgnum> has 8 characters, so 12
// spaces go in front; the spacing is part of what the tests compare.
std::string Num(int n) {
    return "            <msgnum> : " + std::to_string(n);
}

// Same 20-column rule as Num: <msgname> has 9 characters and so gets 11 spaces. The class name
// after the colon is neither padded nor cut.
std::string Name(const char* cls) {
    return std::string("           <msgname> : ") + cls;
}

// Appends the blocks in the order given, adding no separator or closing line. A caller that wraps
// a nested block must therefore supply both the label line before it and the outer closing line
// after it.
Lines Cat(std::initializer_list<Lines> parts) {
    Lines v;
    for (const Lines& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Six lines: two header lines, three members and the closing line. With its label, a nested
// M_FiInstInfo thus takes seven lines, which is why labels in Shapes() go from 59 to 66 or from 28
// to 35 across it.
const Lines kInstInfo = {
    "            <msgnum> : 4181", "           <msgname> : M_FiInstInfo",
    "            sBuySell : [<CStr: unset>]", "                sCcy : [<CStr: unset>]",
    "          dNotionAmt : [<CDbl: unset>]", D};

// 19 lines: two of header, 16 members and the closing line. It serves both as the dump of a fresh
// M_FiCF and as the body of an array row in the M_FiPrice case, so a change here affects both
// expectations.
const Lines kFiCF = {
    "            <msgnum> : 4208",
    "           <msgname> : M_FiCF",
    "          dNotionAmt : [<CDbl: unset>]",
    "           iPeriodNo : [<CInt: unset>]",
    "       dAccrInterest : [<CDbl: unset>]",
    "       dInterestRate : [<CDbl: unset>]",
    "    dCashFlowCapital : [<CDbl: unset>]",
    "   dCashFlowInterest : [<CDbl: unset>]",
    "           dCashFlow : [<CDbl: unset>]",
    "          dDisFactor : [<CDbl: unset>]",
    "            dDisRate : [<CDbl: unset>]",
    "          dPvCapital : [<CDbl: unset>]",
    "         dPvInterest : [<CDbl: unset>]",
    "                 dPv : [<CDbl: unset>]",
    "        dFeatureProb : [<CDbl: unset>]",
    "         nFormerDate : [<CDate: unset>]",
    "          nAfterDate : [<CDate: unset>]",
    "       nCashflowDate : [<CDate: unset>]",
    D};

// Nine lines that kResetFixed copies while it is being initialised. Objects at namespace scope in
// one source file are initialised from top to bottom, so this block has to stay above kResetFixed;
// otherwise the copy would read a vector not yet constructed.
const Lines kFiSales = {
    "            <msgnum> : 4110", "           <msgname> : M_FiSales",
    "           dFixedAmt : [<CDbl: unset>]", "               dRate : [<CDbl: unset>]",
    "          nSalesDate : [<CDate: unset>]", "      sSalesDateType : [<CStr: unset>]",
    "   sSalesPaymentType : [<CStr: unset>]", "           bFixingYN : [<CBool: unset>]", D};

// Comes to 38 lines: 3 up to the mFiSales label, 9 from kFiSales and 26 after it. The two array
// members, maFiResetCpnSchedule and maFiResetFixedMon, are empty in a fresh object and give a bare
// label with no rows. The first dash line closes M_ZelRateIndexB, the second M_FiResetFixedCpn and
// the last M_FiResetFixed itself. ResetTermsInsideRequest relies on the total of 38.
const Lines kResetFixed = Cat({
    {"            <msgnum> : 4538", "           <msgname> : M_FiResetFixed", "            mFiSales :"},
    kFiSales,
    {"maFiResetCpnSchedule :", "    mFiResetFixedCpn :",
     "            <msgnum> : 4537", "           <msgname> : M_FiResetFixedCpn",
     "           sDateRoll : [<CStr: unset>]", "         sDayCntConv : [<CStr: unset>]",
     "               sFreq : [<CStr: unset>]", "             dMargin : [<CDbl: unset>]",
     "            sPayTmPt : [<CStr: unset>]", "         sStubMethod : [<CStr: unset>]",
     "      mZelRateIndexB :",
     "            <msgnum> : 3611", "           <msgname> : M_ZelRateIndexB",
     "                sCcy : [<CStr: unset>]", "         sDayCntConv : [<CStr: unset>]",
     "            dGearing : [<CDbl: unset>]", "          iRateCrvId : [<CInt: unset>]",
     "           sRateType : [<CStr: unset>]", "          sRateMatur : [<CStr: unset>]",
     "         sCmpndFreq3 : [<CStr: unset>]", "      sRateIndexCode : [<CStr: unset>]", D,
     "          dIssueRate : [<CDbl: unset>]", D,
     "   maFiResetFixedMon :", D},
});

// A row for the exact comparison, where expected must hold the complete dump, headers and all
// closing lines included.
struct DumpCase {
    // Shown by SCOPED_TRACE when a check fails. Needed because several rows build the same class,
    // once fresh and once filled.
    const char* what;
    // Returns a new object that the caller owns; the test loop passes it straight to a unique_ptr.
    CMsgBase* (*make)();
    Lines expected;
};

// Lists fresh objects next to a few filled ones. The fresh rows fix the member order and the unset
// marker of each type, such as <CDbl: unset> or <CDate: unset>; the filled rows fix how real
// values are printed. Members appear in the order the dump writes them, which is not alphabetical,
// so a new row has to copy that order exactly.
std::vector<DumpCase> Cases() {
    return {
        {"new M_FiZeroCdCpYield", MK(M_FiZeroCdCpYield),
         Cat({{"            <msgnum> : 4151",
               "           <msgname> : M_FiZeroCdCpYield",
               "         bDiffSensYN : [<CBool: unset>]",
               "          bEffSensYN : [<CBool: unset>]",
               "       mFiYieldParam :",
               "            <msgnum> : 4173",
               "           <msgname> : M_FiYieldParam",
               "              dPrice : [<CDbl: unset>]",
               "           nCalcDate : [<CDate: unset>]",
               "              dYield : [<CDbl: unset>]",
               "     sYieldPriceType : [<CStr: unset>]",
               "      sBondPriceSect : [<CStr: unset>]",
               D,
               "         mFiInstInfo :"},
              kInstInfo,
              {"             mFiCdCp :",
               "            <msgnum> : 4178",
               "           <msgname> : M_FiCdCp",
               "      mFiCpnSchedule :",
               "            <msgnum> : 4186",
               "           <msgname> : M_FiCpnSchedule",
               "           dFixedAmt : [<CDbl: unset>]",
               "           iPeriodNo : [<CInt: unset>]",
               "         nFormerDate : [<CDate: unset>]",
               "          nAfterDate : [<CDate: unset>]",
               "       nCashflowDate : [<CDate: unset>]",
               "        bAmtFixingYN : [<CBool: unset>]",
               D,
               "          mFiZeroCpn :",
               "            <msgnum> : 4182",
               "           <msgname> : M_FiZeroCpn",
               "         sDayCntConv : [<CStr: unset>]",
               "          dIssueRate : [<CDbl: unset>]",
               D,
               "       sZeroCpnTypeB : [<CStr: unset>]",
               D,
               D}})},
        {"new M_FiAmortInfo", MK(M_FiAmortInfo),
         {"            <msgnum> : 4211", "           <msgname> : M_FiAmortInfo",
          "          sAmortType : [<CStr: unset>]", "        iEndPeriodNo : [<CInt: unset>]",
          "               dRate : [<CDbl: unset>]", "      iStartPeriodNo : [<CInt: unset>]",
          "                dAmt : [<CDbl: unset>]", D}},
        {"M_FiAmortInfo filled", []() -> CMsgBase* {
             // Gives every member a value, so that no unset marker remains and the formats for
             // text, whole numbers and doubles are all covered in one dump.
             M_FiAmortInfo* o = new M_FiAmortInfo;
             o->sAmortType = "X";
             o->iEndPeriodNo.Set(3);
             // Doubles print in scientific form with 15 digits after the point: 0.5 becomes
             // 5.000000000000000e-01.
             o->dRate.Set(0.5);
             o->iStartPeriodNo.Set(1);
             // A whole number passed to a double member still prints as a double, here
             // 1.000000000000000e+02, unlike iEndPeriodNo, which prints as plain 3.
             o->dAmt.Set(100);
             return o;
         },
         {"            <msgnum> : 4211", "           <msgname> : M_FiAmortInfo",
          "          sAmortType : [X]", "        iEndPeriodNo : [3]",
          "               dRate : [5.000000000000000e-01]", "      iStartPeriodNo : [1]",
          "                dAmt : [1.000000000000000e+02]", D}},
        {"new M_FiCF", MK(M_FiCF), kFiCF},
        {"new M_FiPrice", MK(M_FiPrice),
         {"            <msgnum> : 4202", "           <msgname> : M_FiPrice",
          "         dDirtyPrice : [<CDbl: unset>]", "         dCleanPrice : [<CDbl: unset>]",
          "       dAccrInterest : [<CDbl: unset>]", "           dSwapRate : [<CDbl: unset>]",
          "                dIrr : [<CDbl: unset>]", "                dYTM : [<CDbl: unset>]",
          "              maFiCF :", D}},
        {"M_FiPrice with one row", []() -> CMsgBase* {
             M_FiPrice* o = new M_FiPrice;
             // Adds one row whose members all stay unset. The dump then gains the line
             // "M_FiCF_Array [0]", with a zero-based index and no alignment, followed by the 19
             // lines of kFiCF with their own closing line. The total is 9 + 1 + 19 + 1 = 30 lines,
             // against 10 for a fresh M_FiPrice.
             o->maFiCF.Grow();
             return o;
         },
         Cat({{"            <msgnum> : 4202", "           <msgname> : M_FiPrice",
               "         dDirtyPrice : [<CDbl: unset>]", "         dCleanPrice : [<CDbl: unset>]",
               "       dAccrInterest : [<CDbl: unset>]", "           dSwapRate : [<CDbl: unset>]",
               "                dIrr : [<CDbl: unset>]", "                dYTM : [<CDbl: unset>]",
               "              maFiCF :", "M_FiCF_Array [0]"},
              kFiCF, {D}})},
        {"M_FiPriceB with a price type", []() -> CMsgBase* {
             M_FiPriceB* o = new M_FiPriceB;
             // Only the text member is set; the remaining members must keep their unset markers
             // and maFiCF its bare label, which shows that one assignment leaves the others alone.
             o->sPriceType = "X";
             return o;
         },
         {"            <msgnum> : 4203", "           <msgname> : M_FiPriceB",
          "          sPriceType : [X]", "         dDirtyPrice : [<CDbl: unset>]",
          "         dCleanPrice : [<CDbl: unset>]", "       dAccrInterest : [<CDbl: unset>]",
          "           dSwapRate : [<CDbl: unset>]", "                dIrr : [<CDbl: unset>]",
          "                dYTM : [<CDbl: unset>]", "                dYTC : [<CDbl: unset>]",
          "                dYTP : [<CDbl: unset>]", "              maFiCF :", D}},
        {"new M_FiWrPrice", MK(M_FiWrPrice),
         {"            <msgnum> : 4394", "           <msgname> : M_FiWrPrice",
          "              dValue : [<CDbl: unset>]", "              dDelta : [<CDbl: unset>]",
          "              dGamma : [<CDbl: unset>]", "               dVega : [<CDbl: unset>]",
          "              dTheta : [<CDbl: unset>]", "                dRho : [<CDbl: unset>]", D}},
        {"new M_FiEffSensC", MK(M_FiEffSensC),
         {"            <msgnum> : 4206", "           <msgname> : M_FiEffSensC",
          "              dTheta : [<CDbl: unset>]", "          sPriceType : [<CStr: unset>]",
          "        maIrDeltaOut :", "         maIrVegaOut :", D}},
        {"new M_FiBdtOut", MK(M_FiBdtOut),
         {"            <msgnum> : 4200", "           <msgname> : M_FiBdtOut",
          "          maFiPriceB :", "        maFiEffSensC :", D}},
        {"new M_FiStkBlkOut", MK(M_FiStkBlkOut),
         {"            <msgnum> : 4201", "           <msgname> : M_FiStkBlkOut",
          "          maFiPriceB :", "        maFiEffSensD :", D}},
        {"new M_FiEffSensTreeParam", MK(M_FiEffSensTreeParam),
         {Num(4170), Name("M_FiEffSensTreeParam"),
          "        bSpotDeltaYN : [<CBool: unset>]", "       bAccumDeltaYN : [<CBool: unset>]",
          "          bReCalibYN : [<CBool: unset>]", "            bThetaYN : [<CBool: unset>]",
          "          bIrDeltaYN : [<CBool: unset>]", "          sThetaType : [<CStr: unset>]",
          "         sRDeltaType : [<CStr: unset>]", "          sRVegaType : [<CStr: unset>]",
          "           bIrVegaYN : [<CBool: unset>]", D}},
        {"new M_FiResetFixedMon", MK(M_FiResetFixedMon),
         {"            <msgnum> : 4536", "           <msgname> : M_FiResetFixedMon",
          "           iPeriodNo : [<CInt: unset>]", "            bResetYN : [<CBool: unset>]",
          "          dResetRate : [<CDbl: unset>]", "         dCouponRate : [<CDbl: unset>]",
          "     bCouponFixingYN : [<CBool: unset>]", D}},
        {"M_FiResetFixedMon filled", []() -> CMsgBase* {
             // Leaves dCouponRate out on purpose of the mix: the expected dump has set and unset
             // members side by side, with dCouponRate still shown as <CDbl: unset>.
             M_FiResetFixedMon* o = new M_FiResetFixedMon;
             o->iPeriodNo.Set(2);
             o->bResetYN.Set(true);
             // Prints as 3.500000000000000e-02, which covers a negative exponent with more than
             // one significant digit.
             o->dResetRate.Set(0.035);
             // A switch has three printed states. Setting false gives [N], which must stay
             // distinct from the unset marker that an untouched switch shows.
             o->bCouponFixingYN.Set(false);
             return o;
         },
         {"            <msgnum> : 4536", "           <msgname> : M_FiResetFixedMon",
          "           iPeriodNo : [2]", "            bResetYN : [Y]",
          "          dResetRate : [3.500000000000000e-02]", "         dCouponRate : [<CDbl: unset>]",
          "     bCouponFixingYN : [N]", D}},
        {"new M_FiResetCpnSchedule", MK(M_FiResetCpnSchedule),
         {"            <msgnum> : 4535", "           <msgname> : M_FiResetCpnSchedule",
          "           dFixedAmt : [<CDbl: unset>]", "           iPeriodNo : [<CInt: unset>]",
          "         nFormerDate : [<CDate: unset>]", "          nAfterDate : [<CDate: unset>]",
          "       nCashflowDate : [<CDate: unset>]", "        bAmtFixingYN : [<CBool: unset>]",
          "        bResetDateYN : [<CBool: unset>]", D}},
        {"new M_FiResetFixed", MK(M_FiResetFixed), kResetFixed},
        {"new M_CcParam", MK(M_CcParam),
         {Num(4080), Name("M_CcParam"), "           nCalcDate : [<CDate: unset>]",
          "            sCalcCcy : [<CStr: unset>]", "             dFxRate : [<CDbl: unset>]",
          " maZelFxPointRateCrv :", "       maZelRateCrvB :", D}},
        {"new M_CcSwapNetPrice", MK(M_CcSwapNetPrice),
         {Num(4088), Name("M_CcSwapNetPrice"), "          sPriceType : [<CStr: unset>]",
          "            sCalcCcy : [<CStr: unset>]", "         dDirtyPrice : [<CDbl: unset>]",
          "         dCleanPrice : [<CDbl: unset>]", "       dAccrInterest : [<CDbl: unset>]", D}},
        {"new M_CcNoteDiffSens", MK(M_CcNoteDiffSens),
         {Num(4095), Name("M_CcNoteDiffSens"), "              dYield : [<CDbl: unset>]",
          "           dDuration : [<CDbl: unset>]", "          dConvexity : [<CDbl: unset>]",
          "         dBasisPoint : [<CDbl: unset>]", "        dModDuration : [<CDbl: unset>]",
          "      dCcyBasisPoint : [<CDbl: unset>]", D}},
    };
}

// Compares the full text, so a missing line, a changed order or a single wrong space fails the
// case.
TEST(ProductsSwapsDump, ExactDumps) {
    // The temporary vector returned by Cases() lives until the loop ends, so the reference c stays
    // valid. The objects themselves are built one at a time inside the loop.
    for (const DumpCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CMsgBase> o(c.make());
        // EXPECT rather than ASSERT, so a mismatch in one case does not keep the later cases from
        // running.
        EXPECT_EQ(Joined(c.expected), DumpOf(*o));
    }
}

// Sets the two leading switches of a request to opposite values and checks both the printed
// letters and that the size of the dump is unchanged.
TEST(ProductsSwapsDump, SwitchesSetToYesAndNo) {
    M_FiZeroCdCpYield o;
    o.bDiffSensYN.Set(true);
    o.bEffSensYN.Set(false);
    Lines l = DumpLines(o);
    // The same 42 lines as the fresh M_FiZeroCdCpYield in Cases(), since a set value replaces the
    // marker on its line. ASSERT is needed because the next checks index into l.
    ASSERT_EQ(42u, l.size());
    // Indexes 0 and 1 are the header lines, so the first member is at index 2.
    EXPECT_EQ("         bDiffSensYN : [Y]", l[2]);
    EXPECT_EQ("          bEffSensYN : [N]", l[3]);
}

// Large requests: the number of lines and the label lines at given places
// (1-based), every nested dump unindented and closed by its own dashes.
struct ShapeCase {
    // There is no separate name field; the test takes the name for its failure message from the
    // object this returns.
    CMsgBase* (*make)();
    // The whole dump, with nested messages and the final closing line counted in.
    size_t lines;
    // Pairs of a position, counted from 1, and the full text expected there, padding included. An
    // empty list leaves just the line count and the last line to be checked.
    std::vector<std::pair<int, std::string>> at;
};

// The name fills all 20 columns, so this label has no leading space, unlike " mFiEffSensTreeParam
// :" with its 19 characters.
const char* const kEffB = "mFiEffSensTreeParamB :";

std::vector<ShapeCase> Shapes() {
    // A member added to a shared nested type moves every later position and total in each row that
    // contains it. Related rows help to check the sums: the mFiZero dump takes 55 lines (4 to 58)
    // and the mFiFixed dump 24 (4 to 27), a gap of 31 that matches 147 against 116 for the CvBlk
    // pair and 174 against 143 for the WrBdt pair.
    return {
        {MK(M_FiZeroYield), 77, {{1, Num(4150)}, {2, Name("M_FiZeroYield")}}},
        {MK(M_FiFixedYield), 55, {}},
        {MK(M_FiFixedGraceYield), 83, {}},
        {MK(M_FiZeroCdCpCrv), 60,
         {{1, Num(4155)}, {2, Name("M_FiZeroCdCpCrv")}, {3, "         bDiffSensYN : [<CBool: unset>]"},
          {4, "         mFiInstInfo :"}, {11, "            mFiParam :"},
          {26, " mFiEffSensTreeParam :"}, {39, "             mFiCdCp :"}}},
        {MK(M_FiZeroCrv), 95, {}},
        {MK(M_FiFixedCrv), 73, {}},
        {MK(M_FiFixedGraceCrv), 101, {}},
        {MK(M_FiZeroCpHwTree), 175,
         {{1, Num(4158)}, {3, "             mFiZero :"}, {59, "         mFiInstInfo :"},
          {66, "           mFiEmbOpt :"}, {101, "      mFiHwTreeParam :"},
          {162, " mFiEffSensTreeParam :"}}},
        {MK(M_FiFixedCpHwTree), 153, {}},
        {MK(M_FiFixedGraceCpHwTree), 181, {}},
        {MK(M_FiFixedCpBdt), 116,
         {{1, Num(4162)}, {3, "            mFiFixed :"}, {28, "         mFiInstInfo :"},
          {35, "           mFiEmbOpt :"}, {70, "         mFiBdtParam :"},
          {94, " mFiEffSensTreeParam :"}, {107, "        mFiAmortInfo :"}}},
        {MK(M_FiZeroCpBdt), 138, {}},
        {MK(M_FiFixedGraceCpBdt), 144, {}},
        {MK(M_FiFixedCpExBlk), 116,
         {{1, Num(4168)}, {3, "            mFiFixed :"}, {28, "         mFiInstInfo :"},
          {35, "      mFiExchangeOpt :"}, {79, "    mFiStockBlkParam :"}, {102, kEffB}}},
        {MK(M_FiFixedCpCvBlk), 116,
         {{1, Num(4167)}, {2, Name("M_FiFixedCpCvBlk")}, {35, "   mFiConvertibleOpt :"}, {102, kEffB}}},
        {MK(M_FiZeroCpCvBlk), 147,
         {{3, "             mFiZero :"}, {59, "         mFiInstInfo :"}, {66, "   mFiConvertibleOpt :"},
          {110, "    mFiStockBlkParam :"}, {133, kEffB}}},
        {MK(M_FiZeroCpExBlk), 147,
         {{3, "             mFiZero :"}, {59, "         mFiInstInfo :"}, {66, "      mFiExchangeOpt :"},
          {110, "    mFiStockBlkParam :"}, {133, kEffB}}},
        {MK(M_FiZeroCpWrBdt), 174,
         {{1, Num(4166)}, {3, "             mFiZero :"}, {59, "         mFiInstInfo :"},
          {66, "       mFiWarrantOpt :"}, {78, "           mFiEmbOpt :"},
          {113, "         mFiBdtParam :"}, {137, "    mFiStockBlkParam :"}, {160, kEffB}}},
        {MK(M_FiFixedCpWrBdt), 143,
         {{1, Num(4169)}, {3, "            mFiFixed :"}, {28, "         mFiInstInfo :"},
          {35, "       mFiWarrantOpt :"}, {47, "           mFiEmbOpt :"},
          {82, "         mFiBdtParam :"}, {106, "    mFiStockBlkParam :"}, {129, kEffB}}},
        {MK(M_FiZeroCpWrHwTree), 211,
         {{1, Num(4209)}, {2, Name("M_FiZeroCpWrHwTree")}, {3, "             mFiZero :"},
          {113, "      mFiHwTreeParam :"}, {174, "    mFiStockBlkParam :"}, {197, kEffB}}},
        {MK(M_FiFixedCpWrHwTree), 180,
         {{3, "            mFiFixed :"}, {28, "         mFiInstInfo :"}, {35, "       mFiWarrantOpt :"},
          {47, "           mFiEmbOpt :"}, {82, "      mFiHwTreeParam :"},
          {143, "    mFiStockBlkParam :"}, {166, kEffB}}},
        {MK(M_FiResetFixedCpCvBlk), 130,
         {{1, Num(4539)}, {2, Name("M_FiResetFixedCpCvBlk")}, {3, "         mFiInstInfo :"},
          {10, "   mFiConvertibleOpt :"}, {54, "    mFiStockBlkParam :"}, {77, kEffB},
          {91, "       mFiResetFixed :"}}},
        {MK(M_FiResetFixedCpExBlk), 130,
         {{1, Num(4540)}, {10, "      mFiExchangeOpt :"}, {77, kEffB}, {91, "       mFiResetFixed :"}}},
        {MK(M_CcEffSensMcParam), 13, {{1, Num(4085)}, {2, Name("M_CcEffSensMcParam")}}},
        {MK(M_CcEffSensTreeParam), 14, {{1, Num(4084)}}},
    };
}

// Checks the size and the landmarks of each big dump, which catches a missing, extra or reordered
// block without spelling out up to 211 lines.
TEST(ProductsSwapsDump, LargeRequestShapes) {
    for (const ShapeCase& c : Shapes()) {
        std::unique_ptr<CMsgBase> o(c.make());
        // Comes after the object is made because the trace text is read from the message's own
        // name member.
        SCOPED_TRACE(o->m_sMsgName.ToStr());
        Lines l = DumpLines(*o);
        // Does not stop the case on a wrong count, so the position checks below can still show
        // where the dump starts to differ.
        EXPECT_EQ(c.lines, l.size());
        for (const auto& a : c.at) {
            // Guards the indexing on the next line. A failed ASSERT returns from the whole test
            // function, so the remaining shapes are then not checked either.
            ASSERT_LE((size_t)a.first, l.size());
            // Turns the 1-based position into a vector index: position 3 reads l[2]. Positions in
            // the table must therefore start at 1.
            EXPECT_EQ(a.second, l[a.first - 1]) << "line " << a.first;
        }
        // back() on an empty vector is undefined, so emptiness has to be ruled out first.
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(D, l.back());
    }
}

// The reset terms inside a reset-coupon request: the 38 lines of a fresh
// M_FiResetFixed stand as lines 92 to 129.
TEST(ProductsSwapsDump, ResetTermsInsideRequest) {
    // Compares nested blocks with the same constants that describe them standing alone, to show
    // that nesting changes neither indentation nor content.
    M_FiResetFixedCpCvBlk o;
    Lines l = DumpLines(o);
    // Must pass before the slices are taken, as iterators up to begin() + 129 would otherwise run
    // past the end.
    ASSERT_EQ(130u, l.size());
    Lines inner(l.begin() + 91, l.begin() + 129);
    EXPECT_EQ(kResetFixed, inner);
    Lines info(l.begin() + 3, l.begin() + 9);
    EXPECT_EQ(kInstInfo, info);
}

// A request's own lines: header, one label per member in order, closing.
struct OwnCase {
    // Builds a fresh request, so any plain member in labels is expected with its unset marker.
    CMsgBase* (*make)();
    // Message number expected in the first header line, kept as an int because Num() adds the
    // label and padding.
    int num;
    // Used twice: for the expected <msgname> line and for the trace text on failure.
    const char* cls;
    // Holds only what stands between the header and the closing line. A nested member contributes
    // just its label, while a plain one such as bDiffSensYN contributes its complete line with the
    // value.
    Lines labels;
};

// Each row lists its members in dump order, and every row here ends with a nested message;
// RequestOwnLines depends on that for its check of the last two lines. Names longer than 20
// characters push the colon to the right: mStarAutoRangeCpnCancel has 23 and is followed directly
// by " :".
std::vector<OwnCase> Owns() {
    return {
        {MK(M_IrSwapVanilla), 3890, "M_IrSwapVanilla",
         {"         bDiffSensYN : [<CBool: unset>]", " mIrEffSensTreeParam :", "            mIrParam :",
          "            mIrFixed :", "     mIrNotionalInfo :", "          mIrVanilla :"}},
        {MK(M_IrSwapBasis), 3894, "M_IrSwapBasis",
         {"         bDiffSensYN : [<CBool: unset>]", " mIrEffSensTreeParam :", "            mIrParam :",
          "     mIrNotionalInfo :", "          mIrVanilla :", "         mIrVanilla2 :"}},
        {MK(M_IrSwapFlterFsHwTree), 3904, "M_IrSwapFlterFsHwTree",
         {" mIrEffSensTreeParam :", "    mIrFlipSwitching :", "          mIrFloater :",
          "      mIrHwTreeParam :", "     mIrNotionalInfo :", "         mIrVanillaB :"}},
        {MK(M_IrSwapHighFlterGrHwMc), 3929, "M_IrSwapHighFlterGrHwMc",
         {"   mIrEffSensMcParam :", "          mIrHighest :", "        mIrHwMcParam :",
          "     mIrNotionalInfo :", "mIrTriggerRedemption :", "         mIrVanillaB :"}},
        {MK(M_IrSwapLowFlterHwTree), 3931, "M_IrSwapLowFlterHwTree",
         {" mIrEffSensTreeParam :", "      mIrHwTreeParam :", "           mIrLowest :",
          "     mIrNotionalInfo :", "         mIrVanillaB :"}},
        {MK(M_IrSwapCondFlterFsHwMc), 3947, "M_IrSwapCondFlterFsHwMc",
         {"   mIrEffSensMcParam :", "      mIrCondFloater :", "    mIrFlipSwitching :",
          "        mIrHwMcParam :", "     mIrNotionalInfo :", "         mIrVanillaB :"}},
        {MK(M_IrSwapVolFlterCpBdt), 3960, "M_IrSwapVolFlterCpBdt",
         {" mIrEffSensTreeParam :", "         mIrBdtParam :", "       mIrCancelable :",
          "     mIrNotionalInfo :", "         mIrVanillaB :", "       mIrVolatility :"}},
        {MK(M_IrSwapVolFlterGsHwMc), 3969, "M_IrSwapVolFlterGsHwMc",
         {"   mIrEffSensMcParam :", "        mIrHwMcParam :", "     mIrNotionalInfo :",
          " mIrTriggerSwitching :", "         mIrVanillaB :", "       mIrVolatility :"}},
        {MK(M_IrSwapAvgVolFlterTrHwMc), 3979, "M_IrSwapAvgVolFlterTrHwMc",
         {"   mIrEffSensMcParam :", "    mIrAvgVolatility :", "        mIrHwMcParam :",
          "     mIrNotionalInfo :", " mIrTargetRedemption :", "         mIrVanillaB :"}},
        {MK(M_IrSwapMultiRAccrGrHwTree), 3986, "M_IrSwapMultiRAccrGrHwTree",
         {" mIrEffSensTreeParam :", "      mIrHwTreeParam :", "   mIrMultiAccrFixed :",
          "     mIrNotionalInfo :", "mIrTriggerRedemption :", "         mIrVanillaB :"}},
        {MK(M_IrSwapRatCombiGrHwMc), 4063, "M_IrSwapRatCombiGrHwMc",
         {"   mIrEffSensMcParam :", "        mIrHwMcParam :", "     mIrNotionalInfo :",
          "     mIrRatchetCombi :", "mIrTriggerRedemption :", "         mIrVanillaB :"}},
        {MK(M_CcSwapFixedHwTree), 4073, "M_CcSwapFixedHwTree",
         {"            mIrFixed :", "           mIrFixed2 :", "     mCcNotionalInfo :",
          "    mCcNotionalInfo2 :", "      mCcHwTreeParam :", " mCcEffSensTreeParam :"}},
        {MK(M_CcSwapVanillaBdt), 4079, "M_CcSwapVanillaBdt",
         {"            mIrFixed :", "     mCcNotionalInfo :", "    mCcNotionalInfo2 :",
          "          mIrVanilla :", "         mCcBdtParam :", " mCcEffSensTreeParam :"}},
        {MK(M_EqSwapSeriesValOut), 4112, "M_EqSwapSeriesValOut",
         {"       mEqSwapNetOut :", "          mIrNoteOut :", "       mSeriesValOut :"}},
        {MK(M_EqSwapStarAutoPlainCancel), 4114, "M_EqSwapStarAutoPlainCancel",
         {"      mIrNoteVanilla :", "mStarAutoPlainCancel :"}},
        {MK(M_EqSwapStarAutoRangeCpnCancel), 4122, "M_EqSwapStarAutoRangeCpnCancel",
         {"      mIrNoteVanilla :", "mStarAutoRangeCpnCancel :"}},
        {MK(M_EqSwapStarAutoBarrCpnCancel), 4127, "M_EqSwapStarAutoBarrCpnCancel",
         {"      mIrNoteVanilla :", "mStarAutoBarrCpnCancel :"}},
        {MK(M_EqSwapStarPlain), 4131, "M_EqSwapStarPlain",
         {"      mIrNoteVanilla :", "          mStarPlain :"}},
        {MK(M_EqSwapStarHydraSglBarr), 4139, "M_EqSwapStarHydraSglBarr",
         {"      mIrNoteVanilla :", "   mStarHydraSglBarr :"}},
        {MK(M_EqSwapStarAutoPlainCpnFdm), 4142, "M_EqSwapStarAutoPlainCpnFdm",
         {"      mIrNoteVanilla :", "mStarAutoPlainCpnFdm :"}},
        {MK(M_EqSwapStarAutoBarrCpnFdm), 4146, "M_EqSwapStarAutoBarrCpnFdm",
         {"      mIrNoteVanilla :", " mStarAutoBarrCpnFdm :"}},
    };
}

// Checks each request at two levels: its own lines exactly, and the tail of the complete dump.
TEST(ProductsSwapsDump, RequestOwnLines) {
    for (const OwnCase& c : Owns()) {
        SCOPED_TRACE(c.cls);
        std::unique_ptr<CMsgBase> o(c.make());
        // Builds the header, the labels and one closing line. For M_IrSwapVanilla that makes 2 + 6
        // + 1 = 9 lines, and for M_EqSwapStarPlain 2 + 2 + 1 = 5.
        Lines want = Cat({{Num(c.num), Name(c.cls)}, c.labels, {D}});
        EXPECT_EQ(want, OwnLines(*o));
        // every dump ends with the last member's closing line and its own
        Lines l = DumpLines(*o);
        // Without this, size() - 2 on a shorter dump would wrap around, since size_t is unsigned.
        ASSERT_GE(l.size(), 2u);
        // Holds because the last member of each listed request is a nested message, whose closing
        // line comes directly before the request's own. A request ending in a plain member or an
        // empty array would have a value line or a bare label here instead.
        EXPECT_EQ(D, l[l.size() - 2]);
        EXPECT_EQ(D, l.back());
    }
}

}  // namespace
