/*
 * Builds request and reply messages in memory from constants and loop indexes, so repeated runs
 * work on identical input. The small helpers for hit flags, periods, ranges and short curves fill
 * the parts of the auto-call request, while the large curve and the valuation result are filled on
 * their own. TypedXml then turns a filled message into its XML text. Rows are mostly appended with
 * Grow, so a message should arrive with empty lists: filling it twice would add the rows again.
 */
#ifndef SVCKIT_BENCH_FIXTURES_IMPL_H
#define SVCKIT_BENCH_FIXTURES_IMPL_H

// Filled messages and helpers shared by the benchmarks and the memory check.

#include <stdio.h>

#include <string>

#include "M_RateCrvB.h"
#include "M_StarAutoPlain.h"
#include "M_ValOut.h"
#include "cstream.h"
#include "msg.h"

namespace bench {

const int kCurveNodes = 1000;

// A zero curve of kCurveNodes nodes (140-200 KB of XML).
inline void FillLargeCurve(M_RateCrvB& req)
{
    M_ZelRateCurveB& c = req.mZelRateCrvB;
    c.sCcy = "USD";
    c.iRateCrvId.Set(1);
    c.sInterpMethod = "LINEAR";
    // The list gets its full size once, before the loop, so the nodes are then reached by index
    // and the count stays at kCurveNodes however often this is called.
    c.maRateCrvTenor.SetSize(kCurveNodes);
    for (int i = 0; i < kCurveNodes; i++) {
        M_RateCurveTenor* t = c.maRateCrvTenor.GetAt(i);
        t->sDayCntConv = "ACT/365";
        // Rates climb in steps of 0.00001, from 0.0325 at node 0 to 0.04249 at node 999, which
        // gives the nodes differing numbers to print and parse.
        t->dRate.Set(0.0325 + i * 1e-5);
        t->sRateType = "ZERO";
        // The remainder keeps the day between 1 and 28, so the number stays a real January date;
        // node 28 is back at 20250101 while its sMatur reads 29D.
        t->mTivMatur.nDate.Set(20250101 + i % 28);
        t->mTivMatur.sMatur = CFormat("%dD", i + 1);
        t->sCmpndFreq3 = "CONT";
    }
}

// A short curve with every member set.
inline void FillShortCurve(M_ZelRateCurveB& c, const char* ccy, double base)
{
    static const char* const kTenors[] = {"3M", "6M", "1Y", "2Y", "3Y", "5Y"};
    c.sCcy = ccy;
    c.iRateCrvId.Set(2);
    c.sInterpMethod = "LINEAR";
    for (int i = 0; i < 1; i++) {
        // Grow's result less one is the index of the row just added; the other lists here are
        // filled in the same way.
        M_FwdCurveTenor* f = c.maFwdCrvTenor[c.maFwdCrvTenor.Grow() - 1];
        f->sDayCntConv = "ACT/360";
        f->dRate.Set(base + 0.0021 * i);
        f->sMatur = kTenors[i];
        f->nFwdEndDate.Set(20250321 + 100 * i);
        f->sCmpndFreq3 = "QTR";
    }
    for (int i = 0; i < 4; i++) {
        M_RateCurveTenor* t = c.maRateCrvTenor[c.maRateCrvTenor.Grow() - 1];
        t->sDayCntConv = "ACT/365";
        t->dRate.Set(base + 0.0015 * i);
        t->sRateType = "ZERO";
        // Adding 100 to a yyyymmdd number moves it one month: the four nodes fall on 20250301,
        // 20250401, 20250501 and 20250601. More than ten nodes would run past December.
        t->mTivMatur.nDate.Set(20250301 + 100 * i);
        t->mTivMatur.sDateType = "BUS";
        t->mTivMatur.sMatur = kTenors[i];
        t->sCmpndFreq3 = "CONT";
    }
    for (int i = 0; i < 1; i++) {
        M_RateCurveTenor* t = c.maRateCrvTenor2[c.maRateCrvTenor2.Grow() - 1];
        t->sDayCntConv = "30/360";
        t->dRate.Set(base + 0.0007 * i);
        t->sRateType = "PAR";
        t->mTivMatur.nDate.Set(20250601 + 100 * i);
        t->mTivMatur.sDateType = "CAL";
        // Continues in kTenors after the four entries used above, so this row is 3Y. The table has
        // six entries, which limits this loop to two rows.
        t->mTivMatur.sMatur = kTenors[4 + i];
        t->sCmpndFreq3 = "ANN";
    }
}

inline void FillHits(M_StarBarrHitInfo& h, bool a, bool b)
{
    h.bBarr1HitYN.Set(a);
    h.bBarr2HitYN.Set(b);
}

// Half-year periods from 15 March 2025 on, the first `skip` left out.
inline void FillPeriods(M_Period_Array& a, int skip, int n)
{
    for (int i = skip; i < skip + n; i++) {
        M_Period* p = a[a.Grow() - 1];
        // Adding 600 moves the date six months and 10000 a year. For i = 1 the start is 20250915
        // and the end 20260315; the end uses the same formula with i + 1, so each period ends
        // where the next begins.
        p->nStartDate.Set(20250315 + 10000 * (i / 2) + 600 * (i % 2));
        p->nEndDate.Set(20250315 + 10000 * ((i + 1) / 2) + 600 * ((i + 1) % 2));
    }
}

inline void FillRange(M_Range& r, const char* op, double lo, double hi)
{
    // Both bounds are stored whatever the operator, so callers pass a number for the side they
    // care less about too, such as 10.0 above a GE condition.
    r.sCmpOp = op;
    r.dLower.Set(lo);
    r.dUpper.Set(hi);
}

// An auto-call note request with every member set (about 7 KB of XML).
inline void FillAutoCall(M_StarAutoPlain& req)
{
    M_MonDataStar& mon = req.mMonDataStar;
    mon.iAvgDaysPassed.Set(12);
    mon.iNoAvgDays.Set(20);
    for (int u = 0; u < 2; u++) {
        M_UnderMon* m = mon.maUnderMon[mon.maUnderMon.Grow() - 1];
        // The flags differ by underlying and by barrier, so the rows are not copies of one
        // another.
        FillHits(m->mStarBarrHitInfo, u == 0, false);
        FillHits(m->mStarSubBarrHitInfo, false, u == 1);
        FillHits(m->mStarMaturBarrHitInfo, false, false);
        m->dAvgPrice.Set(u == 0 ? 351.125 : 38112.5);
        FillHits(m->mStarSwitBarrHitInfo, true, false);
        FillHits(m->mStarMaturBarrHitInfo2, false, true);
    }

    M_StarSched& sched = req.mStarSched;
    sched.nEndDate.Set(20280315);
    sched.nStartDate.Set(20250315);
    sched.nCalcDate.Set(20250402);
    FillPeriods(sched.maRdmPeriod, 0, 2);
    FillPeriods(sched.maCpnPeriodB, 0, 2);
    // Skipping one period makes the first call period start on 20250915, where the first
    // redemption period ends.
    FillPeriods(sched.maCallPeriod, 1, 2);

    req.mMcParam.iNoSim.Set(20000);
    req.mMcParam.iSeedNo.Set(7);
    req.mSensitivityB.bZelGreeksCalcYN.Set(true);
    req.mSensitivityB.sCalcType = "FULL";

    static const char* const kCcy[] = {"KRW", "JPY"};
    for (int u = 0; u < 2; u++) {
        M_UnderSpecB* s = req.maUnderSpecB[req.maUnderSpecB.Grow() - 1];
        s->dBasePrice.Set(u == 0 ? 350.0 : 38000.0);
        s->sCcy = kCcy[u];
        s->sPriCcy = kCcy[u];
        s->sSecCcy = "USD";

        M_UnderData* d = req.maUnderData[req.maUnderData.Grow() - 1];
        // Each underlying carries its own row of the symmetric 2 by 2 correlation matrix: 1.0,
        // 0.45 for the first and 0.45, 1.0 for the second. The row order must match the order of
        // maUnderData.
        d->daCorrCoeff.Add(u == 0 ? 1.0 : 0.45);
        d->daCorrCoeff.Add(u == 0 ? 0.45 : 1.0);
        d->dCurrentPrice.Set(u == 0 ? 352.5 : 38250.0);
        d->mVolData.sVolSurfaceType = "SURFACE";
        for (int k = 0; k < 2; k++) {
            M_VolElmt* v = d->mVolData.maVolSurface[d->mVolData.maVolSurface.Grow() - 1];
            // Volatility, date and strike move together, giving two points: 0.215 at strike 0.9 on
            // 20250915, and 0.225 at strike 1.0 on 20260915.
            v->dVolatility.Set(0.215 + 0.01 * k);
            v->nVolDate.Set(20250915 + 10000 * k);
            v->dVolStrike.Set(0.9 + 0.1 * k);
        }
        d->mDivdData.sDivdType = "YIELD";
        for (int k = 0; k < 2; k++) {
            M_DivdElmt* e = d->mDivdData.maDivdCrv[d->mDivdData.maDivdCrv.Grow() - 1];
            e->dDividend.Set(0.0175 + 0.0025 * k);
            e->nDivdDate.Set(20251230 + 10000 * k);
        }
        d->mQuantoB.dCorrCoeff.Set(-0.15);
        d->mQuantoB.dFxVol.Set(0.0825);
    }

    req.mInstInfo.sBuySell = "B";
    req.mInstInfo.dNotional.Set(1.0e7);
    req.mInstInfo.dCapitalPaymentRatio.Set(1.0);

    M_RateCrvB* riskless = req.maRisklessCrv[req.maRisklessCrv.Grow() - 1];
    FillShortCurve(riskless->mZelRateCrvB, "KRW", 0.0325);
    FillShortCurve(req.mDcntCrv.mZelRateCrvB, "KRW", 0.0340);

    M_StarAutoPlainPayoff& pay = req.mStarAutoPlainPayoff;
    pay.sStarUnderType = "WORST";
    for (int c = 0; c < 2; c++) {
        M_ChancePayoff* ch = pay.maChancePayoff[pay.maChancePayoff.Grow() - 1];
        ch->sRangeUndType = "WORST";
        M_SglBarrB& b = ch->mSglBarrB;
        b.sBarrUndTchType = "ANY";
        b.sHitOrExpiry = c == 0 ? "HIT" : "EXPIRY";
        b.mEqBarrObs.mObsPeriod.nStartDate.Set(20250315);
        b.mEqBarrObs.mObsPeriod.nEndDate.Set(20280315);
        for (int u = 0; u < 2; u++) {
            M_UnderSglBarr* s = b.maUnderSglBarr[b.maUnderSglBarr.Grow() - 1];
            // Both barriers are 65% of the base prices set in maUnderSpecB: 227.5 of 350 and 24700
            // of 38000. Change them together to keep that ratio.
            s->mBarrElmt1.dPrice.Set(u == 0 ? 227.5 : 24700.0);
            s->mBarrElmt1.sDirection = "DOWN";
        }
        for (int r = 0; r < 1; r++) {
            M_RngBarrPff* p = ch->maRngBarrPff[ch->maRngBarrPff.Grow() - 1];
            p->dFixed.Set(0.045 * (r + 1));
            FillRange(p->mRangeCond, "GE", 0.85 - 0.1 * r, 10.0);
            p->mBarrCond.sBarrTouchCond = "NOTOUCH";
            p->mBarrCond.iBarrUndTchCnt.Set(r);
        }
    }
    pay.mPerfPff.sPerfTypeC = "WORST";
    for (int k = 0; k < 2; k++) {
        M_StarPerf* p = pay.mPerfPff.maStarPerf[pay.mPerfPff.maStarPerf.Grow() - 1];
        p->dBonus.Set(0.01 * k);
        p->dGearing.Set(1.0);
        p->dFixed.Set(0.0);
        p->dCap.Set(0.3);
        p->dFloor.Set(-1.0);
        // The upper bound is 0.65 in the first row, the same fraction as the barrier prices, and
        // 0.70 in the second.
        FillRange(p->mRangeCond, "LT", 0.0, 0.65 + 0.05 * k);
    }
}

// A valuation result as a pricing reply carries it (about 1.5 KB of XML).
inline void FillValOut(M_ValOut& res)
{
    M_TermData& term = res.mTermData;
    term.dInterestRate.Set(0.0325);
    for (int u = 0; u < 3; u++) {
        M_UnderTermOut* o = term.maUnderTermOut[term.maUnderTermOut.Grow() - 1];
        o->dInterestRate.Set(0.0325 + 0.001 * u);
        o->dVolatility.Set(0.2137594 + 0.01 * u);
        o->dDividend.Set(0.0184 - 0.002 * u);
        o->dFwdFxRate.Set(1352.4075 - 11.5 * u);
        o->dSwapPoint.Set(-2.8125 + u);
        o->dSpotFxRate.Set(1355.22 - 11.5 * u);
    }
    M_TotalVal& tot = res.mTotalVal;
    tot.dIrr.Set(0.0612873);
    tot.dCashFlow.Set(450000.0);
    tot.dPv.Set(9962150.2548);
    tot.dRedmProb.Set(0.8125);
    M_GreeksVal& g = tot.mGreeksVal;
    for (int u = 0; u < 3; u++) {
        // One entry is added per underlying, in the order of maUnderTermOut, so index u means the
        // same underlying in both. The deltas come out as 1520.5371, 1200.2871 and 880.0371.
        g.daDelta.Add(1520.5371 - 320.25 * u);
        g.daGamma.Add(3.5012 - 1.125 * u);
        g.daVega.Add(-2210.3318 + 415.5 * u);
    }
    g.dTheta.Set(-410.0275);
    g.dRho.Set(1834.6612);
    g.dZeta.Set(-12.5);
    g.dPhi.Set(-88.0415);
    g.dFwdDelta.Set(1489.2093);
}

// The XML a typed message is sent as (NULL-safe: "" when ToMsg fails).
inline std::string TypedXml(CMsgBase& m)
{
    // The message returned by ToMsg belongs to this function, which deletes it once the text is in
    // the stream.
    CMsg* msg = m.ToMsg();
    if (msg == NULL)
        return std::string();
    CStream s;
    msg->ToXml(&s, false, false, 1);
    delete msg;
    // A stream without a buffer has a null m_pData, which std::string must not be given; the
    // length comes from m_iSize, so no terminator is needed.
    return std::string(s.m_pData ? s.m_pData : "", (size_t)s.m_iSize);
}

}  // namespace bench

#endif
