// Messages of another number: a request refuses the message of its note
// twin, of a sibling cell or of another model, although the tags fit; and an
// element refuses a sub-message of another element, which stops the holder's
// Load at that member.
#include <gtest/gtest.h>
#include <stdio.h>
#include <iterator>
#include <memory>
#include <string>

#include "msg_dic.h"
#include "products_util.h"

#include "msgschema_all.h"

// The lambda captures nothing, so it converts to a plain function pointer and the tables stay
// simple constant data. Each call makes a fresh object, so rows that name the same class share no
// state.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// A row gives the maker, the number of the message offered and the number the class itself
// carries. M_FiZeroCpHwTree, for instance, is 4158 and is offered 4161. For a note twin the
// offered number is the own number less 178: 3926 - 178 = 3748. Some pairs stand in both
// directions, such as 3938 and 3939, because acceptance one way says nothing about the other.
const OtherNumber kOther[] = {
    // floater swaps: a sibling cell, the floater swap of the same cell
    {MK(M_IrSwapFlterGrHwMc), 3906, 3907},
    {MK(M_IrSwapAvgFlterHwTree), 3898, 3912},
    // note twins (178 lower) and siblings
    {MK(M_IrSwapHighFlterCpHwTree), 3748, 3926},
    {MK(M_IrSwapHighFlterHwMc), 3747, 3925},
    {MK(M_IrSwapHighFlterCpHwMc), 3926, 3928},
    {MK(M_IrSwapLowFlterHwTree), 3753, 3931},
    {MK(M_IrSwapCondFlterHwTree), 3760, 3938},
    {MK(M_IrSwapCondFlterHwTree), 3939, 3938},
    {MK(M_IrSwapCondFlterHwMc), 3938, 3939},
    {MK(M_IrSwapCondFlterGrHwMc), 3944, 3945},
    {MK(M_IrSwapCondFlterGrHwMc), 3767, 3945},
    {MK(M_IrSwapDualCondFlterHwTree), 3951, 3950},
    {MK(M_IrSwapDualCondFlterHwTree), 3772, 3950},
    {MK(M_IrSwapVolFlterCpHwTree), 3783, 3961},
    {MK(M_IrSwapVolFlterCpHwTree), 3962, 3961},
    {MK(M_IrSwapVolFlterFsHwMc), 3790, 3968},
    {MK(M_IrSwapAvgVolFlterHwTree), 3972, 3971},
    {MK(M_IrSwapAvgVolFlterHwMc), 3794, 3972},
    {MK(M_IrSwapSglRAccrAvgFlterHwTree), 3838, 4016},
    {MK(M_IrSwapDualRAccrHwTree), 3845, 4023},
    {MK(M_IrSwapDualRAccrHwTree), 4024, 4023},
    {MK(M_IrSwapDualRAccrFlterHwTree), 3857, 4035},
    {MK(M_IrSwapDualRAccrAvgFlterHwTree), 3864, 4042},
    {MK(M_IrSwapFlterCombiHwTree), 4050, 4049},
    {MK(M_IrSwapRatCombiCpHwMc), 4061, 4062},
    // equity swaps
    {MK(M_EqSwapStarAutoDblBarrCpn), 4128, 4129},
    {MK(M_EqSwapStarPlainCancel), 4131, 4132},
    // bond elements and requests
    {MK(M_FiDiffSens), 4448, 4204},
    {MK(M_FiEffSensB), 4204, 4448},
    {MK(M_FiConvertibleOpt), 4190, 4189},
    {MK(M_FiExchangeOpt), 4189, 4190},
    {MK(M_FiZeroCdCpYield), 4150, 4151},
    {MK(M_FiFixedYield), 4153, 4152},
    {MK(M_FiZeroCrv), 4150, 4154},
    {MK(M_FiFixedCrv), 4157, 4156},
    {MK(M_FiZeroCpHwTree), 4161, 4158},
    {MK(M_FiFixedCpHwTree), 4160, 4159},
    {MK(M_FiFixedCpHwTree), 4156, 4159},
    {MK(M_FiFixedCpBdt), 4159, 4162},
    {MK(M_FiFixedCpBdt), 4163, 4162},
    {MK(M_FiFixedCpBdt), 4152, 4162},
    {MK(M_FiFixedCpCvBlk), 4164, 4167},
    {MK(M_FiZeroCpCvBlk), 4167, 4164},
    {MK(M_FiZeroCpWrBdt), 4169, 4166},
    {MK(M_FiZeroCpWrBdt), 4161, 4166},
    {MK(M_FiZeroCpWrHwTree), 4210, 4209},
    {MK(M_FiResetCpnSchedule), 4536, 4535},
    {MK(M_FiResetFixedMon), 4535, 4536},
    {MK(M_FiResetFixedCpCvBlk), 4540, 4539},
    {MK(M_FiResetFixedCpCvBlk), 4167, 4539},
    {MK(M_FiResetFixedCpExBlk), 4539, 4540},
    {MK(M_FiResetFixedCpExBlk), 4168, 4540},
};

// std::size takes the count from the array itself, so a row added to kOther is run without another
// edit.
TEST(ProductsSwapsRefusal, MessageOfAnotherNumber) {
    ExpectOtherNumbersRefused(kOther, std::size(kOther));
}

// A sub-message of another element under a bond request's tag: the element
// refuses it with its own text, the request names its tag, the members read
// before stay read and those after keep their values.
const InnerCase kBond[] = {
    {"FiZeroCpHwTree: the zero leg refuses a fixed leg",
     []() -> CMsgBase* {
         // The member behind tag 4823 starts as "OLD" while the message carries "NEW", so a Load
         // that ran on past the refused tag would show.
         M_FiZeroCpHwTree* o = new M_FiZeroCpHwTree;
         o->mFiInstInfo.sCcy = "OLD";
         return o;
     },
     []() {
         // Members load in tag order: the stranger under 4814 is met before 4823, which therefore
         // must not be read.
         CMsg* m = NewMsg(4158);
         M_FiFixed f;
         // One value is set so that the stranger's message is not empty.
         f.mFiSales.dRate.Set(0.5);
         PutStranger(m, 4814, f.ToMsg());
         M_FiInstInfo i;
         i.sCcy = "NEW";
         m->SetValue(4823, i.ToMsg());
         return m;
     },
     "M_FiZeroCpHwTree:GET_SUB_ONE(M4158.T4814) fail",
     [](CMsgBase* l) {
         M_FiZeroCpHwTree* o = static_cast<M_FiZeroCpHwTree*>(l);
         // The text gives the number received, then the number expected: a fixed leg is 4179, the
         // zero leg 4177. It stands in the member, while the request's own text names only the
         // tag.
         EXPECT_STREQ("invalid input message of service(4179,4177)", o->mFiZero.m_sErrText.ToStr());
         EXPECT_STREQ("OLD", o->mFiInstInfo.sCcy.ToStr());
     }},
    {"FiFixedCpBdt: the fixed leg refuses a grace leg",
     []() -> CMsgBase* {
         // Same arrangement as above, with the refusal at tag 4816 and the "OLD" marker at the
         // later tag 4823.
         M_FiFixedCpBdt* o = new M_FiFixedCpBdt;
         o->mFiInstInfo.sCcy = "OLD";
         return o;
     },
     []() {
         CMsg* m = NewMsg(4162);
         M_FiFixedGrace g;
         g.sGracePayTmPt = "END";
         PutStranger(m, 4816, g.ToMsg());
         M_FiInstInfo i;
         i.sCcy = "NEW";
         m->SetValue(4823, i.ToMsg());
         return m;
     },
     "M_FiFixedCpBdt:GET_SUB_ONE(M4162.T4816) fail",
     [](CMsgBase* l) {
         M_FiFixedCpBdt* o = static_cast<M_FiFixedCpBdt*>(l);
         // Here 4179 is the expected number, as the fixed leg is now the member and the grace leg,
         // 4180, the stranger.
         EXPECT_STREQ("invalid input message of service(4180,4179)", o->mFiFixed.m_sErrText.ToStr());
         EXPECT_STREQ("OLD", o->mFiInstInfo.sCcy.ToStr());
     }},
    {"FiFixedCpWrHwTree: the tree parameters refuse a lattice set",
     []() -> CMsgBase* {
         // This case looks at both sides of the failure: tag 4823 lies before the refused 4842 and
         // tag 4845 after it, so only the member of the later one is given an old value to keep.
         M_FiFixedCpWrHwTree* o = new M_FiFixedCpWrHwTree;
         o->mFiEffSensTreeParamB.sThetaType = "OLD";
         return o;
     },
     []() {
         CMsg* m = NewMsg(4210);
         M_FiInstInfo i;
         i.sCcy = "NEW";
         m->SetValue(4823, i.ToMsg());
         M_FiBdtParam b;
         b.sStepFreq = "M";
         PutStranger(m, 4842, b.ToMsg());
         M_FiEffSensTreeParamB s;
         s.sThetaType = "NEW";
         m->SetValue(4845, s.ToMsg());
         return m;
     },
     "M_FiFixedCpWrHwTree:GET_SUB_ONE(M4210.T4842) fail",
     [](CMsgBase* l) {
         M_FiFixedCpWrHwTree* o = static_cast<M_FiFixedCpWrHwTree*>(l);
         EXPECT_STREQ("invalid input message of service(4175,4174)", o->mFiHwTreeParam.m_sErrText.ToStr());
         // 4823 < 4842, so this member was already read and is not rolled back.
         EXPECT_STREQ("NEW", o->mFiInstInfo.sCcy.ToStr());
         EXPECT_STREQ("OLD", o->mFiEffSensTreeParamB.sThetaType.ToStr());
     }},
};

// The three rows differ in where the refused tag lies, so a new row should state its tag order
// through the members its check function looks at.
TEST(ProductsSwapsRefusal, BondElementRefusesAnotherElement) {
    ExpectInnerRefusals(kBond, std::size(kBond));
}

}  // namespace
