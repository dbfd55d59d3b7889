// Which tag each member is written under and read from: an object with a few
// members set converts to a message holding exactly their tags, and loading
// that message into a new object fills those members and no others.
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "msg_dic.h"
#include "products_util.h"

#include "msgschema_all.h"

namespace {

// Looks up the sub-message held under a tag and gives null when GetValue reports a negative
// status, so a caller can assert on the pointer before reading its number or tags. No caller here
// deletes the result; it is only read while the message m is still alive.
CMsg* SubOf(CMsg* m, int tag) {
    CMsg* s = nullptr;
    return m->GetValue(tag, &s) >= 0 ? s : nullptr;
}

// Counts the elements of the array held under a tag. A failed lookup gives -1 rather than 0, so a
// missing tag can't be mistaken for an array that is present but empty.
int CountOf(CMsg* m, int tag) {
    CMsgArray l(true);
    return m->GetValue(tag, &l) >= 0 ? l.GetSize() : -1;
}

// One row of the table below. The three function members are plain function pointers, so the
// lambdas that fill them must not capture anything. Both make and fresh hand back an object from
// new, and the test that calls them takes ownership.
struct TagCase {
    const char* what;
    CMsgBase* (*make)();                   // the object, with its members set
    CMsgBase* (*fresh)();                  // a new object of the same class
    // Compared as a whole vector with what TagsIn returns, so an extra tag, a missing tag or a
    // different order fails. The rows list their tags in ascending order. Only top-level tags
    // belong here; tags inside a sub-message are checked by the row's own check.
    std::vector<int> tags;                 // the tags its message holds
    // Runs after Load has succeeded. Both pointers stay owned by the test. It has to return void
    // because the ASSERT macros of GoogleTest leave the function they stand in with a bare return.
    void (*check)(CMsg* msg, CMsgBase* loaded);
    // Rows that leave this out get true. A row gives false when it leaves an array element empty
    // on purpose: that element is not written, so the loaded array is shorter than the original
    // and the two dumps can't match.
    bool whole = true;                     // every element set: the dumps agree
};

// To cover another class, add a row; the test loop needs no change. Each row sets only the members
// it names, because one more set member would put one more tag in the message and break the exact
// comparison.
const TagCase kCases[] = {
    {"FxRbwB: option terms and tree parameters",
     []() -> CMsgBase* {
         M_FxRbwB* o = new M_FxRbwB;
         // Setting a single value inside a nested object is enough for that object to be written
         // under its tag. Two nested objects are touched here, so two tags are expected.
         o->mOptRbwB.dStrike.Set(1.25);
         o->mTreeParam.iNoStep.Set(200);
         return o;
     },
     []() -> CMsgBase* { return new M_FxRbwB; }, {4505, 4530},
     [](CMsg*, CMsgBase* l) {
         // The downcast holds because fresh in the same row created the loaded object as this
         // class. When a row is copied for a new class, the type must be changed in make, fresh
         // and check together.
         EXPECT_EQ(1.25, static_cast<M_FxRbwB*>(l)->mOptRbwB.dStrike.Get());
         EXPECT_EQ(200, static_cast<M_FxRbwB*>(l)->mTreeParam.iNoStep.Get());
     }},
    {"FxRbw: option terms alone",
     []() -> CMsgBase* {
         M_FxRbw* o = new M_FxRbw;
         o->mOptRbw.sRbwType = "BEST";
         return o;
     },
     []() -> CMsgBase* { return new M_FxRbw; }, {4504},
     [](CMsg*, CMsgBase* l) { EXPECT_STREQ("BEST", static_cast<M_FxRbw*>(l)->mOptRbw.sRbwType.ToStr()); }},
    {"OptRbwB: its type code goes under 4484, never 4436",
     []() -> CMsgBase* {
         M_OptRbwB* o = new M_OptRbwB;
         // Reading the value back would not be enough here: if writing and loading both used 4436,
         // the text would still return intact. The expected list {4484} is what pins the tag.
         o->sRbwTypeB = "WORST";
         return o;
     },
     []() -> CMsgBase* { return new M_OptRbwB; }, {4484},
     [](CMsg*, CMsgBase* l) { EXPECT_STREQ("WORST", static_cast<M_OptRbwB*>(l)->sRbwTypeB.ToStr()); }},
    {"FxFwdStdTgt: target, option terms, simulation",
     []() -> CMsgBase* {
         M_FxFwdStdTgt* o = new M_FxFwdStdTgt;
         o->mTgtRedmption.dTgtValue.Set(0.05);
         o->mOptStd.dStrike.Set(1100.0);
         o->mMcParam.iNoSim.Set(10000);
         return o;
     },
     []() -> CMsgBase* { return new M_FxFwdStdTgt; }, {964, 4479, 4529},
     [](CMsg*, CMsgBase* l) {
         M_FxFwdStdTgt* o = static_cast<M_FxFwdStdTgt*>(l);
         // EXPECT_EQ compares doubles exactly, and 0.05 has no exact binary form. The row
         // therefore also requires that the value comes back as the very same double, with no
         // rounding on the way through the message.
         EXPECT_EQ(0.05, o->mTgtRedmption.dTgtValue.Get());
         EXPECT_EQ(1100.0, o->mOptStd.dStrike.Get());
         EXPECT_EQ(10000, o->mMcParam.iNoSim.Get());
     }},
    {"FxFwdAccrTgt: option terms, accrual state, target state",
     []() -> CMsgBase* {
         M_FxFwdAccrTgt* o = new M_FxFwdAccrTgt;
         // This value sits two levels down, in mOptStd inside mOptAccr, yet the row expects only
         // three tags for its three set values. The inner object's tag stays inside the
         // sub-message and does not show at the top level.
         o->mOptAccr.mOptStd.sOptRight = "CALL";
         o->mMonAccr.mBarrHitInfo.iBarrFirstHitNo.Set(1);
         o->mMonTgt.dTgtAccrValue.Set(0.02);
         return o;
     },
     []() -> CMsgBase* { return new M_FxFwdAccrTgt; }, {4501, 4510, 4571},
     [](CMsg*, CMsgBase* l) {
         M_FxFwdAccrTgt* o = static_cast<M_FxFwdAccrTgt*>(l);
         EXPECT_STREQ("CALL", o->mOptAccr.mOptStd.sOptRight.ToStr());
         EXPECT_EQ(1, o->mMonAccr.mBarrHitInfo.iBarrFirstHitNo.Get());
         EXPECT_EQ(0.02, o->mMonTgt.dTgtAccrValue.Get());
     }},
    {"FxFwdStdB: gearing alone",
     []() -> CMsgBase* {
         M_FxFwdStdB* o = new M_FxFwdStdB;
         // The two gearings get different values, 1.0 and 2.0, so a load that mixed them up would
         // show when dUpGearing is read back as 2.0.
         o->mFxGear.dLowGearing.Set(1.0);
         o->mFxGear.dUpGearing.Set(2.0);
         return o;
     },
     []() -> CMsgBase* { return new M_FxFwdStdB; }, {4568},
     [](CMsg* m, CMsgBase* l) {
         CMsg* g = SubOf(m, 4568);
         // Stops this check before the null pointer is used. It leaves only the lambda, so the
         // test loop carries on with the dump comparison and the next rows.
         ASSERT_NE(nullptr, g);
         // The tag says where the sub-message sits and the message number says which kind it is.
         // Both are checked, since a wrong kind of message could be stored under the right tag.
         EXPECT_EQ(3563, g->m_iMsgNum);
         EXPECT_EQ(std::vector<int>({333, 493}), TagsIn(g));
         EXPECT_EQ(2.0, static_cast<M_FxFwdStdB*>(l)->mFxGear.dUpGearing.Get());
     }},
    {"FxFwdAsian: option terms, average-price state, series schedule",
     []() -> CMsgBase* {
         M_FxFwdAsian* o = new M_FxFwdAsian;
         o->mOptAsian.sAsianOptType = "AVG";
         o->mMonAsian.dAvgPrice.Set(1210.5);
         // Dates are set as a number in year, month, day order and compared as text: 20240105 goes
         // in and "20240105" must come back.
         o->mSeriesSched.nCalcDate.Set(20240105);
         return o;
     },
     []() -> CMsgBase* { return new M_FxFwdAsian; }, {4499, 4508, 4570},
     [](CMsg*, CMsgBase* l) {
         M_FxFwdAsian* o = static_cast<M_FxFwdAsian*>(l);
         EXPECT_STREQ("AVG", o->mOptAsian.sAsianOptType.ToStr());
         EXPECT_EQ(1210.5, o->mMonAsian.dAvgPrice.Get());
         EXPECT_STREQ("20240105", o->mSeriesSched.nCalcDate.ToStr());
     }},
    {"FxFwdRat: term periods of the schedule, an empty one dropped",
     []() -> CMsgBase* {
         M_FxFwdRat* o = new M_FxFwdRat;
         M_Period_Array& p = o->mSeriesSched.maTrmPeriod;
         // Three periods are made but only elements 0 and 2 get a date. Element 1 stays empty and
         // is not written, so the message holds two periods and the loaded array closes the gap:
         // what was element 2 here is element 1 after loading.
         p.SetSize(3);
         p.GetAt(0)->nEndDate.Set(20240131);
         p.GetAt(2)->nStartDate.Set(20240301);
         return o;
     },
     []() -> CMsgBase* { return new M_FxFwdRat; }, {4570},
     [](CMsg* m, CMsgBase* l) {
         CMsg* s = SubOf(m, 4570);
         ASSERT_NE(nullptr, s);
         EXPECT_EQ(3565, s->m_iMsgNum);
         EXPECT_EQ(2, CountOf(s, 4569));
         M_Period_Array& p = static_cast<M_FxFwdRat*>(l)->mSeriesSched.maTrmPeriod;
         // The size must be asserted, not just expected, because the next lines read elements 0
         // and 1.
         ASSERT_EQ(2, p.GetSize());
         EXPECT_STREQ("20240131", p.GetAt(0)->nEndDate.ToStr());
         EXPECT_STREQ("20240301", p.GetAt(1)->nStartDate.ToStr());
     },
     false},
    {"FxCash: spot rate alone",
     []() -> CMsgBase* {
         M_FxCash* o = new M_FxCash;
         o->mFxSpotB.dSpotRate.Set(1312.4);
         return o;
     },
     []() -> CMsgBase* { return new M_FxCash; }, {5086},
     [](CMsg* m, CMsgBase* l) {
         CMsg* s = SubOf(m, 5086);
         ASSERT_NE(nullptr, s);
         EXPECT_EQ(4453, s->m_iMsgNum);
         EXPECT_EQ(std::vector<int>({2324}), TagsIn(s));
         EXPECT_EQ(1312.4, static_cast<M_FxCash*>(l)->mFxSpotB.dSpotRate.Get());
     }},
    {"FxSwap: expiry and effective spot dates",
     []() -> CMsgBase* {
         M_FxSwap* o = new M_FxSwap;
         o->mFxSwapSched.nExpiryDate.Set(20250630);
         o->mFxSwapSched.nEffectSpotDate.Set(20250702);
         return o;
     },
     []() -> CMsgBase* { return new M_FxSwap; }, {5089},
     [](CMsg* m, CMsgBase* l) {
         CMsg* s = SubOf(m, 5089);
         ASSERT_NE(nullptr, s);
         EXPECT_EQ(4456, s->m_iMsgNum);
         EXPECT_EQ(std::vector<int>({222, 5084}), TagsIn(s));
         // The tag list {222, 5084} shows that two values were written but not which is which.
         // Reading 5084 straight from the sub-message ties that tag to the effective spot date,
         // 20250702, and not to the expiry date, 20250630.
         CDate d;
         EXPECT_EQ(0, s->GetValue(5084, &d));
         EXPECT_STREQ("20250702", d.ToStr());
         EXPECT_STREQ("20250630", static_cast<M_FxSwap*>(l)->mFxSwapSched.nExpiryDate.ToStr());
     }},
    {"EqDblBinBarr: option term last, under 4567",
     []() -> CMsgBase* {
         M_EqDblBinBarr* o = new M_EqDblBinBarr;
         o->mOptDblBinBarr.sDblBarrType = "KO";
         // The check doesn't look at this date. It is covered by the tag list, which needs a
         // second tag beside 4567, and by the dump comparison at the end of the test.
         o->mOptSched.nEndDate.Set(20251231);
         return o;
     },
     []() -> CMsgBase* { return new M_EqDblBinBarr; }, {4566, 4567},
     [](CMsg*, CMsgBase* l) {
         EXPECT_STREQ("KO", static_cast<M_EqDblBinBarr*>(l)->mOptDblBinBarr.sDblBarrType.ToStr());
     }},
    {"FxDblBinBarr: option term last, under 4567",
     []() -> CMsgBase* {
         M_FxDblBinBarr* o = new M_FxDblBinBarr;
         o->mOptDblBinBarr.sDblBarrType = "KI";
         return o;
     },
     []() -> CMsgBase* { return new M_FxDblBinBarr; }, {4567},
     [](CMsg*, CMsgBase* l) {
         EXPECT_STREQ("KI", static_cast<M_FxDblBinBarr*>(l)->mOptDblBinBarr.sDblBarrType.ToStr());
     }},
    {"OptLbk: one observation period under 4447",
     []() -> CMsgBase* {
         M_OptLbk* o = new M_OptLbk;
         o->sLbkType = "FLOAT";
         // Under 4447 this class writes one sub-message, which the check fetches with SubOf.
         // OptAmr uses the same tag for an array, so the tag alone does not tell how its content
         // must be read.
         o->mObsPeriod.nStartDate.Set(20240102);
         o->mOptStd.dStrike.Set(100.0);
         return o;
     },
     []() -> CMsgBase* { return new M_OptLbk; }, {330, 4447, 4479},
     [](CMsg* m, CMsgBase* l) {
         CMsg* p = SubOf(m, 4447);
         ASSERT_NE(nullptr, p);
         EXPECT_EQ(3404, p->m_iMsgNum);
         EXPECT_EQ(3435, SubOf(m, 4479)->m_iMsgNum);
         EXPECT_STREQ("20240102", static_cast<M_OptLbk*>(l)->mObsPeriod.nStartDate.ToStr());
     }},
    {"OptAmr: a list of periods under 4447",
     []() -> CMsgBase* {
         M_OptAmr* o = new M_OptAmr;
         // Both elements get a date, because one left empty would be dropped and the count of 2
         // would fail.
         o->maObsPeriod.SetSize(2);
         o->maObsPeriod.GetAt(0)->nEndDate.Set(20240630);
         o->maObsPeriod.GetAt(1)->nEndDate.Set(20241231);
         return o;
     },
     []() -> CMsgBase* { return new M_OptAmr; }, {4447},
     [](CMsg* m, CMsgBase* l) {
         EXPECT_EQ(2, CountOf(m, 4447));
         M_OptAmr* o = static_cast<M_OptAmr*>(l);
         ASSERT_EQ(2, o->maObsPeriod.GetSize());
         EXPECT_STREQ("20241231", o->maObsPeriod.GetAt(1)->nEndDate.ToStr());
     }},
    {"OptDblTouch: three cash payments, type code, barrier",
     []() -> CMsgBase* {
         M_OptDblTouch* o = new M_OptDblTouch;
         // The three payments are alike in shape, so each gets its own price. With 1.0, 2.0 and
         // 3.0, a payment loaded from a neighbour's tag shows up as a wrong number.
         o->mCashPmt.dPrice.Set(1.0);
         o->mUpCashPmt.dPrice.Set(2.0);
         o->mLowCashPmt.dPrice.Set(3.0);
         o->sDblTouchType = "NT";
         o->mDblBarr.mBarrElmt2.dPrice.Set(90.0);
         return o;
     },
     []() -> CMsgBase* { return new M_OptDblTouch; }, {938, 948, 949, 4435, 4450},
     [](CMsg* m, CMsgBase* l) {
         EXPECT_EQ(2169, SubOf(m, 948)->m_iMsgNum);
         EXPECT_EQ(3408, SubOf(m, 4450)->m_iMsgNum);
         M_OptDblTouch* o = static_cast<M_OptDblTouch*>(l);
         EXPECT_EQ(1.0, o->mCashPmt.dPrice.Get());
         EXPECT_EQ(2.0, o->mUpCashPmt.dPrice.Get());
         EXPECT_EQ(3.0, o->mLowCashPmt.dPrice.Get());
         // Only the second barrier element was given a price. The first must load as not set,
         // which is different from being set to 0.
         EXPECT_FALSE(o->mDblBarr.mBarrElmt1.dPrice.IsSet());
         EXPECT_EQ(90.0, o->mDblBarr.mBarrElmt2.dPrice.Get());
     }},
    {"OptAccrBarr: cash payment first, accrual terms last",
     []() -> CMsgBase* {
         M_OptAccrBarr* o = new M_OptAccrBarr;
         o->mCashPmt.dPrice.Set(5.0);
         o->sSglBarrTypeB = "UO";
         o->mSglBarr.sHitOrExpiry = "HIT";
         o->mOptAccr.mOptStd.dStrike.Set(95.0);
         return o;
     },
     []() -> CMsgBase* { return new M_OptAccrBarr; }, {938, 4430, 4449, 4501},
     [](CMsg*, CMsgBase* l) {
         M_OptAccrBarr* o = static_cast<M_OptAccrBarr*>(l);
         EXPECT_STREQ("HIT", o->mSglBarr.sHitOrExpiry.ToStr());
         EXPECT_EQ(95.0, o->mOptAccr.mOptStd.dStrike.Get());
     }},
    {"OptBinBarr: digital term under 4495",
     []() -> CMsgBase* {
         M_OptBinBarr* o = new M_OptBinBarr;
         o->mOptBin.sCashOrAsset = "CASH";
         return o;
     },
     []() -> CMsgBase* { return new M_OptBinBarr; }, {4495},
     [](CMsg* m, CMsgBase* l) {
         EXPECT_EQ(3447, SubOf(m, 4495)->m_iMsgNum);
         EXPECT_STREQ("CASH", static_cast<M_OptBinBarr*>(l)->mOptBin.sCashOrAsset.ToStr());
     }},
    {"OptLadder: three rungs in order, a rung of 0 included",
     []() -> CMsgBase* {
         M_OptLadder* o = new M_OptLadder;
         o->daRungPrices.Add(110.0);
         // A zero inside the array is data and must keep its place. If it were skipped, the array
         // would have two entries and 120.0 would move from index 2 to index 1.
         o->daRungPrices.Add(0.0);
         o->daRungPrices.Add(120.0);
         return o;
     },
     []() -> CMsgBase* { return new M_OptLadder; }, {941},
     [](CMsg* m, CMsgBase* l) {
         CDblArray a;
         ASSERT_EQ(0, m->GetValue(941, &a));
         ASSERT_EQ(3, a.GetSize());
         EXPECT_EQ(0.0, a[1]);
         M_OptLadder* o = static_cast<M_OptLadder*>(l);
         ASSERT_EQ(3, o->daRungPrices.GetSize());
         EXPECT_EQ(120.0, o->daRungPrices[2]);
     }},
    {"MonLadder: hit record and rung",
     []() -> CMsgBase* {
         M_MonLadder* o = new M_MonLadder;
         // Both hit values live in the same nested record, so together they add one tag, and the
         // rung number adds the other.
         o->mBarrHitInfo.iBarrFirstHitNo.Set(1);
         o->mBarrHitInfo.bBarr1HitYN.Set(true);
         o->iRungHitNo.Set(3);
         return o;
     },
     []() -> CMsgBase* { return new M_MonLadder; }, {891, 898},
     [](CMsg* m, CMsgBase* l) {
         EXPECT_EQ(2157, SubOf(m, 891)->m_iMsgNum);
         EXPECT_EQ(3, static_cast<M_MonLadder*>(l)->iRungHitNo.Get());
     }},
    {"GreeksVal: three deltas, two gammas, no vega",
     []() -> CMsgBase* {
         M_GreeksVal* o = new M_GreeksVal;
         // The arrays have different lengths, 3 and 2, to show that each keeps its own. The
         // untouched vega array adds no tag and must load with size 0.
         o->daDelta.Add(0.1);
         o->daDelta.Add(0.2);
         o->daDelta.Add(0.3);
         o->daGamma.Add(0.01);
         o->daGamma.Add(0.02);
         o->dTheta.Set(-0.5);
         return o;
     },
     []() -> CMsgBase* { return new M_GreeksVal; }, {612, 613, 615},
     [](CMsg* m, CMsgBase* l) {
         CDblArray a;
         ASSERT_EQ(0, m->GetValue(612, &a));
         EXPECT_EQ(3, a.GetSize());
         M_GreeksVal* o = static_cast<M_GreeksVal*>(l);
         EXPECT_EQ(3, o->daDelta.GetSize());
         EXPECT_EQ(2, o->daGamma.GetSize());
         EXPECT_EQ(0, o->daVega.GetSize());
     }},
    {"ValOut: one term data under 4516",
     []() -> CMsgBase* {
         M_ValOut* o = new M_ValOut;
         o->mTermData.dInterestRate.Set(0.035);
         return o;
     },
     []() -> CMsgBase* { return new M_ValOut; }, {4516},
     [](CMsg* m, CMsgBase* l) {
         EXPECT_EQ(3466, SubOf(m, 4516)->m_iMsgNum);
         EXPECT_EQ(0.035, static_cast<M_ValOut*>(l)->mTermData.dInterestRate.Get());
     }},
    {"SeriesValOut: a list of term data under 4516",
     []() -> CMsgBase* {
         M_SeriesValOut* o = new M_SeriesValOut;
         // Tag 4516 carries an array here and a single sub-message in ValOut, so this check counts
         // elements where that one fetches the message.
         o->maTermData.SetSize(2);
         o->maTermData.GetAt(0)->dInterestRate.Set(0.03);
         o->maTermData.GetAt(1)->dInterestRate.Set(0.04);
         return o;
     },
     []() -> CMsgBase* { return new M_SeriesValOut; }, {4516},
     [](CMsg* m, CMsgBase* l) {
         EXPECT_EQ(2, CountOf(m, 4516));
         M_SeriesValOut* o = static_cast<M_SeriesValOut*>(l);
         ASSERT_EQ(2, o->maTermData.GetSize());
         EXPECT_EQ(0.04, o->maTermData.GetAt(1)->dInterestRate.Get());
     }},
    {"StarAutoRangeCpn: payoff under 4546",
     []() -> CMsgBase* {
         M_StarAutoRangeCpn* o = new M_StarAutoRangeCpn;
         o->mStarAutoRangeCpnPayoff.sStarUnderType = "WORST";
         return o;
     },
     []() -> CMsgBase* { return new M_StarAutoRangeCpn; }, {4546},
     [](CMsg* m, CMsgBase* l) {
         EXPECT_EQ(3483, SubOf(m, 4546)->m_iMsgNum);
         EXPECT_STREQ("WORST", static_cast<M_StarAutoRangeCpn*>(l)->mStarAutoRangeCpnPayoff.sStarUnderType.ToStr());
     }},
    {"StarAutoBarrCpn: payoff under 4551",
     []() -> CMsgBase* {
         M_StarAutoBarrCpn* o = new M_StarAutoBarrCpn;
         o->mStarAutoBarrCpnPayoff.sStarCpnType = "MEMORY";
         return o;
     },
     []() -> CMsgBase* { return new M_StarAutoBarrCpn; }, {4551},
     [](CMsg* m, CMsgBase* l) {
         EXPECT_EQ(3488, SubOf(m, 4551)->m_iMsgNum);
         EXPECT_STREQ("MEMORY", static_cast<M_StarAutoBarrCpn*>(l)->mStarAutoBarrCpnPayoff.sStarCpnType.ToStr());
     }},
    {"StarAutoDblBarrCpn: payoff under 4554",
     []() -> CMsgBase* {
         M_StarAutoDblBarrCpn* o = new M_StarAutoDblBarrCpn;
         // The check for this row looks only at the message. That the value survives loading rests
         // on the dump comparison, so whole must stay true here.
         o->mStarAutoDblBarrCpnPayoff.sStarUnderType = "AVG";
         return o;
     },
     []() -> CMsgBase* { return new M_StarAutoDblBarrCpn; }, {4554},
     [](CMsg* m, CMsgBase*) { EXPECT_EQ(3491, SubOf(m, 4554)->m_iMsgNum); }},
    {"StarAutoDualBarr: payoff under 4555",
     []() -> CMsgBase* {
         M_StarAutoDualBarr* o = new M_StarAutoDualBarr;
         o->mStarAutoDualBarrPayoff.sStarUnderType = "AVG";
         return o;
     },
     []() -> CMsgBase* { return new M_StarAutoDualBarr; }, {4555},
     [](CMsg* m, CMsgBase*) { EXPECT_EQ(3492, SubOf(m, 4555)->m_iMsgNum); }},
    {"StarDualBarrPerf: second condition alone",
     []() -> CMsgBase* {
         M_StarDualBarrPerf* o = new M_StarDualBarrPerf;
         // The class has two conditions of the same shape. Setting only the second shows that 4476
         // belongs to it and that loading does not fill the first one as well.
         o->mBarrCond2.iBarrUndTchCnt.Set(2);
         return o;
     },
     []() -> CMsgBase* { return new M_StarDualBarrPerf; }, {4476},
     [](CMsg*, CMsgBase* l) {
         M_StarDualBarrPerf* o = static_cast<M_StarDualBarrPerf*>(l);
         EXPECT_EQ(2, o->mBarrCond2.iBarrUndTchCnt.Get());
         EXPECT_FALSE(o->mBarrCond.iBarrUndTchCnt.IsSet());
     }},
    {"DualBarrPff: second barrier set alone",
     []() -> CMsgBase* {
         M_DualBarrPff* o = new M_DualBarrPff;
         o->mSglBarrB2.sHitOrExpiry = "EXP";
         return o;
     },
     []() -> CMsgBase* { return new M_DualBarrPff; }, {4475},
     [](CMsg*, CMsgBase* l) {
         M_DualBarrPff* o = static_cast<M_DualBarrPff*>(l);
         EXPECT_STREQ("EXP", o->mSglBarrB2.sHitOrExpiry.ToStr());
         EXPECT_TRUE(o->mSglBarrB.sHitOrExpiry.IsEmpty());
     }},
    {"StarAutoPlainSwitPayoff: the switch members alone",
     []() -> CMsgBase* {
         M_StarAutoPlainSwitPayoff* o = new M_StarAutoPlainSwitPayoff;
         o->mSwitBarr.sHitOrExpiry = "HIT";
         // The array needs one element with a value in it, since an empty element would not be
         // written and its tag would be missing from the list.
         o->maSwitChancePayoff.SetSize(1);
         o->maSwitChancePayoff.GetAt(0)->sRangeUndType = "ALL";
         o->mSwitPerfPff.sPerfTypeC = "MIN";
         return o;
     },
     []() -> CMsgBase* { return new M_StarAutoPlainSwitPayoff; }, {4478, 4521, 4522},
     [](CMsg*, CMsgBase* l) {
         M_StarAutoPlainSwitPayoff* o = static_cast<M_StarAutoPlainSwitPayoff*>(l);
         // The plain members have the same shape as their switch partners, so these lines catch a
         // switch value that was loaded into the plain one.
         EXPECT_EQ(0, o->maChancePayoff.GetSize());
         EXPECT_EQ(1, o->maSwitChancePayoff.GetSize());
         EXPECT_TRUE(o->mPerfPff.sPerfTypeC.IsEmpty());
         EXPECT_STREQ("MIN", o->mSwitPerfPff.sPerfTypeC.ToStr());
     }},
    {"StarAutoRangeSwitPayoff: second range table alone",
     []() -> CMsgBase* {
         M_StarAutoRangeSwitPayoff* o = new M_StarAutoRangeSwitPayoff;
         o->mSwitRngPff.sPerfTypeC = "MAX";
         return o;
     },
     []() -> CMsgBase* { return new M_StarAutoRangeSwitPayoff; }, {4523},
     [](CMsg*, CMsgBase* l) {
         M_StarAutoRangeSwitPayoff* o = static_cast<M_StarAutoRangeSwitPayoff*>(l);
         EXPECT_STREQ("MAX", o->mSwitRngPff.sPerfTypeC.ToStr());
         EXPECT_TRUE(o->mRngPff.sPerfTypeC.IsEmpty());
     }},
    {"StarAutoBarrSwitPayoff: second barrier table alone",
     []() -> CMsgBase* {
         M_StarAutoBarrSwitPayoff* o = new M_StarAutoBarrSwitPayoff;
         o->mSwitBarrPff.sPerfTypeC = "MAX";
         return o;
     },
     []() -> CMsgBase* { return new M_StarAutoBarrSwitPayoff; }, {4524},
     [](CMsg*, CMsgBase* l) {
         M_StarAutoBarrSwitPayoff* o = static_cast<M_StarAutoBarrSwitPayoff*>(l);
         EXPECT_STREQ("MAX", o->mSwitBarrPff.sPerfTypeC.ToStr());
         EXPECT_TRUE(o->mBarrPff.sPerfTypeC.IsEmpty());
     }},
    {"HydraBarr: sub barriers alone",
     []() -> CMsgBase* {
         M_HydraBarr* o = new M_HydraBarr;
         o->maSubUnderSglBarr.SetSize(1);
         o->maSubUnderSglBarr.GetAt(0)->mBarrElmt1.dPrice.Set(70.0);
         return o;
     },
     []() -> CMsgBase* { return new M_HydraBarr; }, {4455},
     [](CMsg*, CMsgBase* l) {
         M_HydraBarr* o = static_cast<M_HydraBarr*>(l);
         EXPECT_EQ(0, o->maUnderSglBarr.GetSize());
         EXPECT_EQ(1, o->maSubUnderSglBarr.GetSize());
     }},
    {"HydraDblBarr: first sub list alone",
     []() -> CMsgBase* {
         M_HydraDblBarr* o = new M_HydraDblBarr;
         o->maSubUnderDblBarr1.SetSize(1);
         o->maSubUnderDblBarr1.GetAt(0)->mBarrElmt2.dPrice.Set(130.0);
         return o;
     },
     []() -> CMsgBase* { return new M_HydraDblBarr; }, {4456},
     [](CMsg*, CMsgBase* l) {
         M_HydraDblBarr* o = static_cast<M_HydraDblBarr*>(l);
         EXPECT_EQ(0, o->maUnderDblBarr.GetSize());
         // Asserted because element 0 is read below. The other two lists must stay at size 0,
         // which shows that the sub-list went back to its own member.
         ASSERT_EQ(1, o->maSubUnderDblBarr1.GetSize());
         EXPECT_EQ(0, o->maSubUnderDblBarr2.GetSize());
         EXPECT_EQ(130.0, o->maSubUnderDblBarr1.GetAt(0)->mBarrElmt2.dPrice.Get());
     }},
    {"HydraBarrCond: sub touch code alone",
     []() -> CMsgBase* {
         M_HydraBarrCond* o = new M_HydraBarrCond;
         o->sSubBarrTouchCond = "ANY";
         return o;
     },
     []() -> CMsgBase* { return new M_HydraBarrCond; }, {4458},
     [](CMsg*, CMsgBase* l) {
         EXPECT_STREQ("ANY", static_cast<M_HydraBarrCond*>(l)->sSubBarrTouchCond.ToStr());
         EXPECT_TRUE(static_cast<M_HydraBarrCond*>(l)->sBarrTouchCond.IsEmpty());
     }},
    {"TgtRedmption: target value alone, an empty code not sent",
     []() -> CMsgBase* {
         M_TgtRedmption* o = new M_TgtRedmption;
         o->dTgtValue.Set(0.1);
         o->sTgtRedmCond = "";
         return o;
     },
     []() -> CMsgBase* { return new M_TgtRedmption; }, {475},
     [](CMsg*, CMsgBase* l) { EXPECT_EQ(0.1, static_cast<M_TgtRedmption*>(l)->dTgtValue.Get()); }},
    {"EqCmb: legs and records without values are left out",
     []() -> CMsgBase* {
         M_EqCmb* o = new M_EqCmb;
         // Leg 0 has a weight of 0.0, leg 1 has nothing and leg 2 has a payoff type. A value that
         // was set to zero still counts as a value, so legs 0 and 2 are written and leg 1 is
         // dropped. After loading, the old leg 2 is at index 1.
         o->maOptCmb.SetSize(3);
         o->maOptCmb.GetAt(0)->dWeight.Set(0.0);
         o->maOptCmb.GetAt(2)->sOptPayoffType = "SPREAD";
         o->maMonDataCmb.SetSize(2);
         // The same rule for an integer: record 1 is kept although its value is 0, and record 0 is
         // dropped. The loaded array has one element, and the old record 1 is at index 0.
         o->maMonDataCmb.GetAt(1)->iRungHitNo.Set(0);
         return o;
     },
     []() -> CMsgBase* { return new M_EqCmb; }, {1076, 4938},
     [](CMsg* m, CMsgBase* l) {
         EXPECT_EQ(2, CountOf(m, 4938));
         EXPECT_EQ(1, CountOf(m, 1076));
         M_EqCmb* o = static_cast<M_EqCmb*>(l);
         ASSERT_EQ(2, o->maOptCmb.GetSize());
         // Tests IsSet and not the value, because a member that was never loaded might also read
         // as 0.
         EXPECT_TRUE(o->maOptCmb.GetAt(0)->dWeight.IsSet());
         EXPECT_STREQ("SPREAD", o->maOptCmb.GetAt(1)->sOptPayoffType.ToStr());
         ASSERT_EQ(1, o->maMonDataCmb.GetSize());
         EXPECT_TRUE(o->maMonDataCmb.GetAt(0)->iRungHitNo.IsSet());
     },
     false},
};

// Takes each row through the same steps: build the object, convert it to a message, compare the
// tags, load the message into a new object, then compare the two objects. A failed ASSERT in this
// body ends the whole test, so later rows don't run; a failed EXPECT lets the loop go on.
TEST(ProductsMemberTags, WrittenAndReadUnderOwnTag) {
    for (const TagCase& c : kCases) {
        // All rows fail on the same source lines below, so the row's text is attached to each
        // failure message to tell which class it was.
        SCOPED_TRACE(c.what);
        std::unique_ptr<CMsgBase> o(c.make());
        // The message is a separate object that the test owns. A null result means the conversion
        // failed, and the reason is then in the source object's m_sErrText.
        std::unique_ptr<CMsg> m(o->ToMsg());
        ASSERT_TRUE(m) << o->m_sErrText.ToStr();
        EXPECT_EQ(o->m_iMsgNum, m->m_iMsgNum);
        // This comparison is what ties members to tags. A round trip alone would pass if writing
        // and loading agreed on the same wrong tag.
        EXPECT_EQ(c.tags, TagsIn(m.get()));
        std::unique_ptr<CMsgBase> l(c.fresh());
        // Load reports success as 0, and its error text is on the object being loaded, not on the
        // source. The check only makes sense on a loaded object, so a failure stops here.
        ASSERT_EQ(0, l->Load(m.get())) << l->m_sErrText.ToStr();
        c.check(m.get(), l.get());
        if (c.whole) {
            // Compares the two dumps in full, so members that the row's check doesn't name are
            // covered too, including ones that should have stayed unset.
            EXPECT_EQ(DumpOf(*o), DumpOf(*l));
        }
    }
}

}  // namespace
