// Messages of another number: each rate-note class, element or request,
// refuses the message of a twin that shares its tags, and the refusal stops
// a holder's Load at the member that refused.
#include <gtest/gtest.h>
#include <stdio.h>
#include <iterator>
#include <memory>
#include <string>

#include "msg_dic.h"
#include "products_util.h"

#include "msgschema_all.h"

// Offers rate-note classes messages that carry a wrong number and checks that they are turned
// away. Two tables drive two tests: kOther sets a class against a foreign number at the top level,
// while kInner builds a whole note message in which one sub-message is foreign. The tests
// themselves only hand the tables to helpers of products_util.h. In each kInner message a matching
// member with a lower tag stands before the foreign one, so the closing check can tell a load that
// stopped at the refusing member from one that never began.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// A row holds the factory, the number to be refused and then the class's own number. For example,
// tag 4661 takes 3688 and M_IrHwMcParam is 3689, so the row of M_IrHwMcParam offers it 3688. A
// class may have several rows with different foreign numbers: M_IrNoteDualRAccrHwTree (3845) is
// set against both 3846 and 3847.
const OtherNumber kOther[] = {
    {MK(M_IrHighestCpn), 3625, 3626},
    {MK(M_IrAvgCpn), 3624, 3625},
    {MK(M_IrSingleAccrFixedCpn), 3632, 3633},
    {MK(M_IrAvgMon), 3642, 3643},
    {MK(M_IrVolatilityMon), 3644, 3646},
    {MK(M_IrSingleAccrFixedMon), 3654, 3651},
    {MK(M_IrDualAccrFixedMon), 3651, 3654},
    {MK(M_IrCcyQuanto), 3698, 3697},
    {MK(M_IrHwMcParam), 3688, 3689},
    {MK(M_IrEffSensTreeParam), 3701, 3700},
    {MK(M_IrVolatility), 3665, 3664},
    {MK(M_IrDualAccrFixed), 3669, 3672},
    {MK(M_IrRatchetCombiMonU), 3675, 3676},
    {MK(M_IrCombiCRCpnU), 4533, 4534},
    {MK(M_IrCancelable), 3681, 3680},
    {MK(M_IrFlipSwitching), 3684, 3683},
    {MK(M_IrNoteVanilla), 3717, 3716},
    {MK(M_IrNoteVanillaHwTree), 3718, 3717},
    {MK(M_IrNoteVanillaBdt), 3716, 3719},
    {MK(M_IrNoteFlterHwTree), 3722, 3720},
    {MK(M_IrNoteFlterCpBdt), 3724, 3723},
    {MK(M_IrNoteFlterCpHwMc), 3721, 3728},
    {MK(M_IrNoteHighFlterGrHwMc), 3752, 3751},
    {MK(M_IrNoteLowFlterHwMc), 3753, 3754},
    {MK(M_IrNoteCondFlterGrHwTree), 3765, 3763},
    {MK(M_IrNoteCondFlterGrHwMc), 3761, 3767},
    {MK(M_IrNoteDualCondFlterHwTree), 3773, 3772},
    {MK(M_IrNoteVolFlterBdt), 3779, 3781},
    {MK(M_IrNoteVolFlterGrHwMc), 3780, 3788},
    {MK(M_IrNoteAvgVolFlterGrHwTree), 3793, 3796},
    {MK(M_IrNoteAvgVolFlterGsHwMc), 3804, 3803},
    {MK(M_IrNoteAvgVolFlterTsHwMc), 3803, 3804},
    {MK(M_IrNoteMultiRAccrHwTree), 3807, 3805},
    {MK(M_IrNoteMultiRAccrGrHwTree), 3805, 3808},
    {MK(M_IrNoteMultiRAccrHwMc), 3809, 3806},
    {MK(M_IrNoteMultiRAccrCpHwMc), 3806, 3809},
    {MK(M_IrNoteSglRAccrBdt), 3812, 3814},
    {MK(M_IrNoteSglRAccrTsHwMc), 3822, 3825},
    {MK(M_IrNoteSglRAccrFlterHwTree), 3827, 3826},
    {MK(M_IrNoteSglRAccrFlterGrHwMc), 3832, 3833},
    {MK(M_IrNoteSglRAccrAvgFlterHwTree), 3839, 3838},
    {MK(M_IrNoteSglRAccrAvgFlterCpHwMc), 3840, 3842},
    {MK(M_IrNoteDualRAccrCpHwTree), 3848, 3847},
    {MK(M_IrNoteDualRAccrHwTree), 3846, 3845},
    {MK(M_IrNoteDualRAccrHwTree), 3847, 3845},
    {MK(M_IrNoteDualRAccrHwMc), 3845, 3846},
    {MK(M_IrNoteDualRAccrCpHwMc), 3847, 3851},
    {MK(M_IrNoteDualRAccrFlterHwTree), 3856, 3857},
    {MK(M_IrNoteDualRAccrFlterHwTree), 3858, 3857},
    {MK(M_IrNoteDualRAccrAvgFlterHwMc), 3864, 3865},
    {MK(M_IrNoteDualRAccrAvgFlterTrHwMc), 3871, 3870},
    {MK(M_IrNoteFlterCombiHwTree), 3872, 3871},
    {MK(M_IrNoteFlterCombiHwTree), 3873, 3871},
    {MK(M_IrNoteFlterCombiHwMc), 3871, 3872},
    {MK(M_IrNoteFlterCombiHwMc), 3877, 3872},
    {MK(M_IrNoteRatCombiCpHwMc), 3883, 3884},
    {MK(M_IrNoteRatCombiCpHwMc), 3885, 3884},
    {MK(M_IrNoteCombiCRCpHwMc), 3884, 4542},
    {MK(M_IrNoteCombiCRCpHwMc), 4541, 4542},
};

TEST(ProductsIrNotesRefusal, MessageOfAnotherNumber) {
    // std::size takes the row count from the array itself, so a row added to the table is covered
    // without a second edit.
    ExpectOtherNumbersRefused(kOther, std::size(kOther));
}

// A set of tree switches with bDeltaYN set: a non-empty message 3700.
CMsg* TreeSens() {
    M_IrEffSensTreeParam s;
    // The flag gives the message content, and the inner cases later read it back to prove that
    // this member was loaded before the refusal.
    s.bDeltaYN.Set(true);
    return s.ToMsg();
}

CMsg* McSens() {
    // The Monte Carlo counterpart, message 3701, for the holders that keep their sensitivity
    // switches under tag 4599 instead of 4600.
    M_IrEffSensMcParam s;
    s.bDeltaYN.Set(true);
    return s.ToMsg();
}

// A non-empty leg message of another number than the tag holds.
CMsg* Stranger(int num) {
    CMsg* m = NewMsg(num);
    // One value under tag 200 is enough to keep the message from being empty.
    m->SetValue(200, "ACT/365");
    return m;
}

// A row holds a title, the factory of the holder, the builder of its message, the expected error
// text and a check on the holder after the load. The error text names the holder, its message
// number and the tag that failed, so M3805.T4661 is tag 4661 of message 3805.
const InnerCase kInner[] = {
    {"MultiRAccrHwTree: the tree parameters refuse a Monte Carlo set", MK(M_IrNoteMultiRAccrHwTree),
     []() {
         CMsg* m = NewMsg(3805);
         m->SetValue(4600, TreeSens());
         M_IrHwMcParam p;
         p.iNoSim.Set(1000);
         // The parameter set is message 3689, but tag 4661 holds element 3688. PutStranger places
         // the mismatched sub-message; the matching ones go in through SetValue.
         PutStranger(m, 4661, p.ToMsg());
         return m;
     },
     "M_IrNoteMultiRAccrHwTree:GET_SUB_ONE(M3805.T4661) fail",
     [](CMsgBase* l) {
         M_IrNoteMultiRAccrHwTree* o = static_cast<M_IrNoteMultiRAccrHwTree*>(l);
         // Tag 4600 lies before 4661, so the tree switches must already be in place when the load
         // stops.
         EXPECT_TRUE(o->mIrEffSensTreeParam.bDeltaYN.IsSet());
         // The first number is the one that came in, the second the one the element accepts.
         EXPECT_STREQ("invalid input message of service(3689,3688)", o->mIrHwTreeParam.m_sErrText.ToStr());
     }},
    {"MultiRAccrHwMc: the leg refuses a single range accrual leg", MK(M_IrNoteMultiRAccrHwMc),
     []() {
         CMsg* m = NewMsg(3806);
         m->SetValue(4599, McSens());
         M_IrSingleAccrFixed s;
         s.dFixedRate.Set(0.03);
         // A single range accrual leg is 3669, while the leg under tag 4665 is 3668.
         PutStranger(m, 4665, s.ToMsg());
         return m;
     },
     "M_IrNoteMultiRAccrHwMc:GET_SUB_ONE(M3806.T4665) fail",
     [](CMsgBase* l) {
         M_IrNoteMultiRAccrHwMc* o = static_cast<M_IrNoteMultiRAccrHwMc*>(l);
         EXPECT_TRUE(o->mIrEffSensMcParam.bDeltaYN.IsSet());
         EXPECT_STREQ("invalid input message of service(3669,3668)", o->mIrMultiAccrFixed.m_sErrText.ToStr());
     }},
    {"SglRAccrFlterHwMc: the floater leg refuses a fixed leg", MK(M_IrNoteSglRAccrFlterHwMc),
     []() {
         CMsg* m = NewMsg(3827);
         m->SetValue(4599, McSens());
         M_IrSingleAccrFixed s;
         s.dFixedRate.Set(0.03);
         // The same 3669 leg is foreign here too, since tag 4688 wants the floater form, 3670.
         PutStranger(m, 4688, s.ToMsg());
         return m;
     },
     "M_IrNoteSglRAccrFlterHwMc:GET_SUB_ONE(M3827.T4688) fail",
     [](CMsgBase* l) {
         M_IrNoteSglRAccrFlterHwMc* o = static_cast<M_IrNoteSglRAccrFlterHwMc*>(l);
         EXPECT_TRUE(o->mIrEffSensMcParam.bDeltaYN.IsSet());
         EXPECT_STREQ("invalid input message of service(3669,3670)",
                      o->mIrSingleAccrFloater.m_sErrText.ToStr());
     }},
    {"RatCombiGrHwMc: the ratchet combination refuses a floater combination",
     []() -> CMsgBase* {
         M_IrNoteRatCombiGrHwMc* o = new M_IrNoteRatCombiGrHwMc;
         // The holder starts with a known value in a member whose tag, 4696, comes after the
         // refusing tag 4678.
         o->mIrTriggerRedemption.sCancelableRightSect = "OLD";
         return o;
     },
     []() {
         CMsg* m = NewMsg(3885);
         m->SetValue(4599, McSens());
         PutStranger(m, 4678, Stranger(3677));
         M_IrTriggerRedemption t;
         t.sCancelableRightSect = "NEW";
         // This element is well formed and would replace OLD if the load went on past tag 4678.
         m->SetValue(4696, t.ToMsg());
         return m;
     },
     "M_IrNoteRatCombiGrHwMc:GET_SUB_ONE(M3885.T4678) fail",
     [](CMsgBase* l) {
         M_IrNoteRatCombiGrHwMc* o = static_cast<M_IrNoteRatCombiGrHwMc*>(l);
         EXPECT_TRUE(o->mIrEffSensMcParam.bDeltaYN.IsSet());
         // OLD has survived, which shows that nothing after the refused member was read.
         EXPECT_STREQ("OLD", o->mIrTriggerRedemption.sCancelableRightSect.ToStr());
     }},
    {"CombiCRCpHwMc: the leg refuses a ratchet combination", MK(M_IrNoteCombiCRCpHwMc),
     []() {
         CMsg* m = NewMsg(4542);
         m->SetValue(4599, McSens());
         // 3678 is the ratchet combination that tag 4678 holds elsewhere; under tag 5170 only 4541
         // fits.
         PutStranger(m, 5170, Stranger(3678));
         return m;
     },
     "M_IrNoteCombiCRCpHwMc:GET_SUB_ONE(M4542.T5170) fail",
     [](CMsgBase* l) {
         M_IrNoteCombiCRCpHwMc* o = static_cast<M_IrNoteCombiCRCpHwMc*>(l);
         EXPECT_TRUE(o->mIrEffSensMcParam.bDeltaYN.IsSet());
         EXPECT_STREQ("invalid input message of service(3678,4541)", o->mIrCombiCR.m_sErrText.ToStr());
     }},
    {"LowFlterHwMc: the lowest leg refuses another leg", MK(M_IrNoteLowFlterHwMc),
     []() {
         CMsg* m = NewMsg(3754);
         m->SetValue(4599, McSens());
         // 3662 is the number of the highest leg, one below the 3663 that the lowest leg accepts.
         PutStranger(m, 4662, Stranger(3662));
         return m;
     },
     "M_IrNoteLowFlterHwMc:GET_SUB_ONE(M3754.T4662) fail",
     [](CMsgBase* l) {
         M_IrNoteLowFlterHwMc* o = static_cast<M_IrNoteLowFlterHwMc*>(l);
         EXPECT_TRUE(o->mIrEffSensMcParam.bDeltaYN.IsSet());
         EXPECT_STREQ("invalid input message of service(3662,3663)", o->mIrLowest.m_sErrText.ToStr());
     }},
};

TEST(ProductsIrNotesRefusal, SubMessageOfAnotherElement) {
    ExpectInnerRefusals(kInner, std::size(kInner));
}

}  // namespace
