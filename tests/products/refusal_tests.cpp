// Messages of another number: a class refuses a message that shares its tags
// but not its number, and an element refuses a sub-message of another
// element, which stops the holder's Load at that member.
#include <gtest/gtest.h>
#include <stdio.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "msg_dic.h"
#include "products_util.h"

#include "msgschema_all.h"

// The return type is spelled out because a lambda returning C* would not convert to the function
// pointer in the tables. The caller owns the new object.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// Each row gives the class, the number sent and the class's own number, so the first expects
// "service(3408,3407)". Some classes are tested both ways, such as 3423 and 3424, and some against
// several numbers, such as M_StarPlain. A wrong own number stops the run before the later rows.
const OtherNumber kOther[] = {
    {MK(M_SglBarr), 3408, 3407},
    {MK(M_UnderDblBarr), 3409, 3410},
    {MK(M_StarPerf), 3421, 3420},
    {MK(M_RngPff), 3425, 3426},
    {MK(M_StarHydraDblBarrPerf), 3423, 3424},
    {MK(M_StarHydraBarrPerf), 3424, 3423},
    {MK(M_HydraSglBarrPff), 3430, 3429},
    {MK(M_HydraDblBarrPff), 3429, 3430},
    {MK(M_OptAmr), 3453, 3436},
    {MK(M_OptLbk), 3436, 3453},
    {MK(M_OptRbwB), 3457, 3458},
    {MK(M_OptRbw), 3458, 3457},
    {MK(M_OptFwdBarr), 3442, 3441},
    {MK(M_FdmParam), 3393, 3394},
    {MK(M_ChancePayoff), 3418, 3419},
    {MK(M_StarAutoPlainPayoff), 3476, 3475},
    {MK(M_StarAutoRangePayoff), 3481, 3480},
    {MK(M_StarAutoBarrCpnPayoff), 3485, 3488},
    {MK(M_StarAutoDualBarrPayoff), 3490, 3492},
    {MK(M_StarPlainCancelPayoff), 3493, 3494},
    {MK(M_StarPlainPayoff), 3494, 3493},
    {MK(M_StarAutoPlain), 3475, 3503},
    {MK(M_StarAutoPlain), 3504, 3503},
    {MK(M_StarAutoRange), 3509, 3508},
    {MK(M_StarAutoRange), 3533, 3508},
    {MK(M_StarAutoRangeFdm), 3508, 3533},
    {MK(M_StarAutoBarr), 3514, 3513},
    {MK(M_StarAutoBarr), 3485, 3513},
    {MK(M_StarAutoDblBarr), 3519, 3518},
    {MK(M_StarAutoDblBarrCpn), 3518, 3519},
    {MK(M_StarPlain), 3537, 3521},
    {MK(M_StarPlain), 3503, 3521},
    {MK(M_StarPlain), 3522, 3521},
    {MK(M_StarPlainCancel), 3521, 3522},
    {MK(M_StarPlainFdm), 3521, 3537},
    {MK(M_EqStd), 3541, 3540},
    {MK(M_FxFwdStart), 3544, 3570},
    {MK(M_EqFwd), 3570, 3544},
    {MK(M_FxLbk), 3584, 3583},
    {MK(M_FxRbwB), 3587, 3588},
    {MK(M_FxFwdDblBarr), 3590, 3591},
    {MK(M_FxFwdStdB), 3600, 3589},
    {MK(M_FxFwdStdTgt), 3589, 3600},
};

TEST(ProductsRefusal, MessageOfAnotherNumber) {
    ExpectOtherNumbersRefused(kOther, std::size(kOther));
}

// A sub-message of another element than the tag holds: an M_OptStd (3435)
// or, where the tag holds an M_OptStd, an M_SglBarrB (3411).
CMsg* Stranger(bool barrier = false) {
    if (barrier) {
        M_SglBarrB b;
        b.sHitOrExpiry = "HIT";
        return b.ToMsg();
    }
    M_OptStd s;
    s.dStrike.Set(1.0);
    return s.ToMsg();
}

// Its "FULL" works as a marker: sCalcType in the holder shows whether Load got as far as tag 4532.
CMsg* Sensitivity() {
    M_SensitivityB s;
    s.sCalcType = "FULL";
    return s.ToMsg();
}

// Two error texts are checked in these rows: the holder's names its message and the failing tag,
// the element's gives the received and the expected number. The checks on other members show where
// Load stopped, since what was read before the failure stays and what comes later is untouched.
const InnerCase kInner[] = {
    {"FxLbk: the lookback terms refuse an M_OptStd", MK(M_FxLbk),
     []() {
         CMsg* m = NewMsg(3583);
         PutStranger(m, 4500, Stranger());
         // Valid in itself, but read after tag 4500, so it must not reach the holder.
         m->SetValue(4532, Sensitivity());
         return m;
     },
     "M_FxLbk:GET_SUB_ONE(M3583.T4500) fail",
     [](CMsgBase* l) {
         // The cast holds because the same row's make created the object.
         M_FxLbk* o = static_cast<M_FxLbk*>(l);
         EXPECT_STREQ("invalid input message of service(3435,3453)", o->mOptLbk.m_sErrText.ToStr());
         EXPECT_TRUE(o->mSensitivityB.sCalcType.IsEmpty());
     }},
    {"FxFwdAsian: the Asian terms refuse an M_OptStd", MK(M_FxFwdAsian),
     []() {
         CMsg* m = NewMsg(3597);
         PutStranger(m, 4499, Stranger());
         return m;
     },
     "M_FxFwdAsian:GET_SUB_ONE(M3597.T4499) fail",
     [](CMsgBase* l) {
         EXPECT_STREQ("invalid input message of service(3435,3452)",
                      static_cast<M_FxFwdAsian*>(l)->mOptAsian.m_sErrText.ToStr());
     }},
    {"FxFwdAsian: the series schedule, last, refuses after the rest is read", MK(M_FxFwdAsian),
     []() {
         // The reverse of the row above: the two valid sub-messages are read before tag 4570
         // fails, and the failure does not undo them. Hence AVG and FULL are expected in the
         // holder.
         CMsg* m = NewMsg(3597);
         M_OptAsian a;
         a.sAsianOptType = "AVG";
         m->SetValue(4499, a.ToMsg());
         m->SetValue(4532, Sensitivity());
         PutStranger(m, 4570, Stranger());
         return m;
     },
     "M_FxFwdAsian:GET_SUB_ONE(M3597.T4570) fail",
     [](CMsgBase* l) {
         M_FxFwdAsian* o = static_cast<M_FxFwdAsian*>(l);
         EXPECT_STREQ("AVG", o->mOptAsian.sAsianOptType.ToStr());
         EXPECT_STREQ("FULL", o->mSensitivityB.sCalcType.ToStr());
         EXPECT_STREQ("invalid input message of service(3435,3565)", o->mSeriesSched.m_sErrText.ToStr());
     }},
    {"FxFwdStdTgt: the target terms, first, refuse an M_OptStd", MK(M_FxFwdStdTgt),
     []() {
         CMsg* m = NewMsg(3600);
         // Tag 964 is the first to be read, so the sensitivity set next is never loaded and
         // sCalcType stays empty.
         PutStranger(m, 964, Stranger());
         m->SetValue(4532, Sensitivity());
         return m;
     },
     "M_FxFwdStdTgt:GET_SUB_ONE(M3600.T964) fail",
     [](CMsgBase* l) {
         M_FxFwdStdTgt* o = static_cast<M_FxFwdStdTgt*>(l);
         EXPECT_STREQ("invalid input message of service(3435,2176)", o->mTgtRedmption.m_sErrText.ToStr());
         EXPECT_TRUE(o->mSensitivityB.sCalcType.IsEmpty());
     }},
    {"EqStd: the option term refuses a barrier set", MK(M_EqStd),
     []() {
         CMsg* m = NewMsg(3540);
         // Tag 4479 holds an M_OptStd, so the default stranger would fit here; the barrier set
         // with number 3411 does not.
         PutStranger(m, 4479, Stranger(true));
         m->SetValue(4532, Sensitivity());
         return m;
     },
     "M_EqStd:GET_SUB_ONE(M3540.T4479) fail",
     [](CMsgBase* l) {
         M_EqStd* o = static_cast<M_EqStd*>(l);
         EXPECT_STREQ("invalid input message of service(3411,3435)", o->mOptStd.m_sErrText.ToStr());
         EXPECT_TRUE(o->mSensitivityB.sCalcType.IsEmpty());
     }},
    {"StarBarrPayoff: the barrier table refuses an M_OptStd", MK(M_StarBarrPayoff),
     []() {
         CMsg* m = NewMsg(3497);
         // A plain value read ahead of the barrier table; it has to survive the refusal at 4472.
         m->SetValue(449, "WORST");
         PutStranger(m, 4472, Stranger());
         return m;
     },
     "M_StarBarrPayoff:GET_SUB_ONE(M3497.T4472) fail",
     [](CMsgBase* l) {
         M_StarBarrPayoff* o = static_cast<M_StarBarrPayoff*>(l);
         EXPECT_STREQ("WORST", o->sStarUnderType.ToStr());
         EXPECT_STREQ("invalid input message of service(3435,3427)", o->mBarrPff.m_sErrText.ToStr());
     }},
    {"StarAutoBarrSwitPayoff: a switch chance refuses, the switch table stays",
     []() -> CMsgBase* {
         M_StarAutoBarrSwitPayoff* o = new M_StarAutoBarrSwitPayoff;
         // Set beforehand so that a member Load never reached can be told from one it read: the
         // message carries "NEW" for the same field.
         o->mSwitBarrPff.sPerfTypeC = "OLD";
         return o;
     },
     []() {
         CMsg* m = NewMsg(3487);
         m->SetValue(449, "WORST");
         m->SetValue(2677, "SECT");
         M_BarrPff t;
         t.sPerfTypeC = "NEW";
         m->SetValue(4472, t.ToMsg());
         // A list tag, so the stranger takes the place of the list's last element and the holder's
         // text says GET_SUB_ARR instead of GET_SUB_ONE.
         PutStranger(m, 4521, Stranger());
         // The same table content goes under 4472 and 4524, on either side of the failing 4521 in
         // reading order. So mBarrPff turns to NEW while mSwitBarrPff keeps OLD.
         CMsg* t2 = t.ToMsg();
         m->SetValue(4524, t2);
         return m;
     },
     "M_StarAutoBarrSwitPayoff:GET_SUB_ARR(M3487.T4521) fail",
     [](CMsgBase* l) {
         M_StarAutoBarrSwitPayoff* o = static_cast<M_StarAutoBarrSwitPayoff*>(l);
         EXPECT_STREQ("WORST", o->sStarUnderType.ToStr());
         EXPECT_STREQ("SECT", o->sStarSwitPayoffSect.ToStr());
         EXPECT_STREQ("NEW", o->mBarrPff.sPerfTypeC.ToStr());
         EXPECT_STREQ("OLD", o->mSwitBarrPff.sPerfTypeC.ToStr());
     }},
    {"StarAutoDblBarrCpnPayoff: a chance refuses, coupons and table stay",
     []() -> CMsgBase* {
         M_StarAutoDblBarrCpnPayoff* o = new M_StarAutoDblBarrCpnPayoff;
         // Three coupons against the single one in the message: a size still at 3 after Load shows
         // that tag 4520 was not read.
         o->maStarCpnPayoffU.SetSize(3);
         o->mDblBarrPff.sPerfTypeC = "OLD";
         return o;
     },
     []() {
         CMsg* m = NewMsg(3491);
         m->SetValue(449, "WORST");
         m->SetValue(2460, "MEMORY");
         // Read after 449 and 2460 but before the coupons and the table, so WORST and MEMORY
         // arrive while the three coupons and OLD remain.
         PutStranger(m, 4463, Stranger());
         M_StarCpnPayoffU c;
         c.dCoupon.Set(0.04);
         m->SetValue(4520, c.ToMsg());
         M_DblBarrPff t;
         t.sPerfTypeC = "NEW";
         m->SetValue(4525, t.ToMsg());
         return m;
     },
     "M_StarAutoDblBarrCpnPayoff:GET_SUB_ARR(M3491.T4463) fail",
     [](CMsgBase* l) {
         M_StarAutoDblBarrCpnPayoff* o = static_cast<M_StarAutoDblBarrCpnPayoff*>(l);
         EXPECT_STREQ("WORST", o->sStarUnderType.ToStr());
         EXPECT_STREQ("MEMORY", o->sStarCpnType.ToStr());
         EXPECT_EQ(3, o->maStarCpnPayoffU.GetSize());
         EXPECT_STREQ("OLD", o->mDblBarrPff.sPerfTypeC.ToStr());
     }},
};

TEST(ProductsRefusal, SubMessageOfAnotherElement) {
    // The count comes from the table itself, so a new row is run without any other change.
    ExpectInnerRefusals(kInner, std::size(kInner));
}

}  // namespace
