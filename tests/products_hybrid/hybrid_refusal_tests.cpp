// Messages of another number: every class of subsystems 29 to 37 takes only
// its own number, also where the received message's tags are all its own
// (plain and cancellable forms, notes and their swaps, sibling records).
#include <gtest/gtest.h>
#include <stdio.h>
#include <iterator>
#include <memory>
#include <string>

#include "msg_dic.h"
#include "products_util.h"

#include "msgschema_all.h"

// Offers message classes a message that bears another class's number and expects them to turn it
// down. The first table names only numbers and leaves the work to the shared helper
// ExpectOtherNumbersRefused. The second supplies real messages filled by a related class, so that
// their tags are known to the receiver too. There Load must return -28 and the receiver's dump
// must stay as it was.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// Each row gives the receiving class, the foreign number and then the class's own number, in that
// order: M_HbStarRngMon is 4430 and is offered 4429. A class can stand in several rows with
// different foreign numbers, as M_HbAccrAutoPlain does with 4260 and 4261. Many pairs appear in
// both directions, for example M_IrSwptn and M_IrSwptnStrat with 4356 and 4357, because refusal
// one way says nothing about the other.
const OtherNumber kOther[] = {
    {MK(M_HbQuanto), 4215, 4216},
    {MK(M_HbCondFixedFlterMon), 4229, 4230},
    {MK(M_HbDualIdxMultiRngAccrMon), 4242, 4243},
    {MK(M_HbStarPlainPerf), 4245, 4247},
    {MK(M_HbStarBarrPerf), 4247, 4251},
    {MK(M_HbStarRngMon), 4429, 4430},
    {MK(M_HbDualIdxRngAccr), 4258, 4257},
    {MK(M_HbDualIdxMultiRngAccr), 4257, 4258},
    {MK(M_HbAccrAutoPlain), 4260, 4259},
    {MK(M_HbAccrAutoPlain), 4261, 4259},
    {MK(M_HbAccrAutoRng), 4261, 4260},
    {MK(M_HbNoteOneAssetPerfFlter), 4263, 4262},
    {MK(M_HbNoteOneAssetPerfFlterCancel), 4262, 4263},
    {MK(M_HbNoteCondFixedFlter), 4262, 4264},
    {MK(M_HbNoteDualMultiRngAccrCancel), 4270, 4271},
    {MK(M_HbStarNoteAccrAutoPlain), 4273, 4272},
    {MK(M_HbStarNoteAccrAutoPlain), 4274, 4272},
    {MK(M_HbNoteOut), 4281, 4280},
    {MK(M_HbNoteHwOut), 4282, 4281},
    {MK(M_HbSwapOneAssetPerfFlter), 4284, 4283},
    {MK(M_HbSwapOneAssetPerfFlter), 4262, 4283},
    {MK(M_HbSwapCondFixedFlterCancel), 4283, 4286},
    {MK(M_HbSwapStarAccrAutoPlain), 4272, 4293},
    {MK(M_HbSwapStarAccrAutoRng), 4273, 4294},
    {MK(M_HbSwapStarAccrAutoBarr), 4274, 4295},
    {MK(M_HbSwapCondFloatFlter), 4266, 4287},
    {MK(M_HbSwapDualMultiRngAccrCancel), 4271, 4292},
    {MK(M_HbSwapDualRngAccr), 4290, 4289},
    {MK(M_HbSwapOut), 4280, 4296},
    {MK(M_HbSwapHwOut), 4281, 4297},
    {MK(M_HbSwapStarOut), 4282, 4298},
    {MK(M_PrdicPff), 3425, 4506},
    {MK(M_StarPrdicSched), 3405, 4301},
    {MK(M_UnderMonPrdic), 3401, 4299},
    {MK(M_StarPrdicPayoff), 4302, 4305},
    {MK(M_StarPrdicAutoPayoff), 4303, 4302},
    {MK(M_StarPrdicAuto), 4311, 4308},
    {MK(M_StarPrdicAuto), 4317, 4308},
    {MK(M_EqSwapStarPrdicAuto), 4308, 4317},
    {MK(M_EqSwapStarPrdicAuto), 4318, 4317},
    {MK(M_IrCapFlexible), 4327, 4326},
    {MK(M_IrCapChooser), 4326, 4327},
    {MK(M_IrCapFloorMon), 4331, 4328},
    {MK(M_IrCapFloorDigitalMon), 4328, 4331},
    {MK(M_IrFraMon), 4329, 4333},
    {MK(M_IrCapFloorCpn), 4337, 4334},
    {MK(M_IrSwptnStrat), 4356, 4357},
    {MK(M_IrSwptn), 4357, 4356},
    {MK(M_IrCapFloor), 4341, 4340},
    {MK(M_IrCapFloorPrice), 4349, 4348},
    {MK(M_IrFraPrice), 4348, 4349},
    {MK(M_IrCapFloorDiffSens), 4354, 4352},
    {MK(M_IrCapFloorDiffSens), 4350, 4352},
    {MK(M_IrCapFloorEffSens), 4355, 4353},
    {MK(M_IrCapFloorEffSens), 4351, 4353},
    {MK(M_IrCapFloorBlkOut), 4385, 4384},
    {MK(M_IrSwptnBlk), 4381, 4379},
    {MK(M_IrSwptnBlkOut), 4388, 4387},
    {MK(M_IrCapFloorAsianHwMc), 4367, 4363},
    {MK(M_IrCapFloorDigitalHwMc), 4375, 4371},
    {MK(M_CpnSched), 4395, 4397},
    {MK(M_RngCpnPff), 4402, 4403},
    {MK(M_StarCpnStd), 4410, 4409},
    {MK(M_ZelDispSubPayoff), 1870, 1886},
    {MK(M_StarAccCpn), 4413, 4412},
    {MK(M_StarAccCpnCond), 4412, 4413},
    {MK(M_DispPff), 4417, 4416},
    {MK(M_DispPrdicPff), 4416, 4417},
    {MK(M_EqDisp), 4415, 4414},
    {MK(M_EqSwapCpnAccr), 4422, 4421},
    {MK(M_EqSwapCpnAccrCond), 4421, 4422},
    {MK(M_StratPff), 4520, 4521},
    {MK(M_StarCpnTgt), 4558, 4557},
    {MK(M_StarCpnLbk), 4557, 4558},
    {MK(M_LbkCpnPff), 3425, 4559},
    {MK(M_AccCpnRngAccPerfPff), 4561, 4562},
    {MK(M_RngAccPerfPff), 4562, 4561},
    {MK(M_CreditPremiumInfo), 4464, 4463},
    {MK(M_CreditProtectionInfo), 4463, 4464},
    {MK(M_CreditModelParam), 4466, 4465},
    {MK(M_CreditCorr), 4465, 4466},
    {MK(M_CrSglCdsGc), 4470, 4469},
    {MK(M_CrSglCdsGcMc), 4469, 4470},
    {MK(M_CrClnFixGc), 4473, 4472},
    {MK(M_CrClnFixGcMc), 4472, 4473},
    {MK(M_CrFltClnGc), 4484, 4478},
    {MK(M_CrFltClnGc), 4479, 4478},
    {MK(M_CrAvgFltClnGc), 4478, 4484},
    {MK(M_CrAvgFltClnGc), 4485, 4484},
    {MK(M_CreditCrvParam), 4494, 4495},
    {MK(M_ClnSglAcc), 4616, 4615},
    {MK(M_CrCdsOut), 4612, 4490},
    {MK(M_CreditOutB), 4490, 4612},
    {MK(M_HbSwapSglRngAccr), 4701, 4702},
    {MK(M_HbNoteSglRngAccr), 4702, 4701},
    {MK(M_HbIrPerfMon), 4234, 4728},
    {MK(M_HbIrPerfCpn), 4231, 4729},
    {MK(M_HbSwapIrPerformanceBlk), 4850, 4851},
    {MK(M_HbNoteIrPerformance), 4732, 4845},
    {MK(M_HbSwapStarAutoRange), 4859, 4860},
    {MK(M_HbStarNoteAutoRange), 4860, 4859},
};

TEST(ProductsHybridRefusal, MessageOfAnotherNumber) {
    // The length comes from the array itself, so a new row is tested without any other change.
    ExpectOtherNumbersRefused(kOther, std::size(kOther));
}

// A refused message that holds values under tags the class shares: the class
// reads none of them.
struct Filled {
    // Makes the class that is to refuse the message.
    CMsgBase* (*make)();
    // Fills an object of the other class and returns its message, which the caller must free.
    CMsg* (*message)();
};

// In each lambda the sending object is a local that is gone on return, so the message has to stand
// without it. The members set are ones the receiving class has as well.
const Filled kFilled[] = {
    {MK(M_IrCapFloorMon),
     []() {
         M_IrCapFloorDigitalMon o;
         o.iPeriodNo.Set(3);
         o.dCouponRate.Set(0.03);
         return o.ToMsg();
     }},
    {MK(M_HbStarRngMon),
     []() {
         M_HbStarPlainMon o;
         o.iMonDPst.Set(2);
         o.maHbStarRngCondMon.SetSize(1);
         // Puts a value inside the list's only row, so the message carries nested content besides
         // the plain iMonDPst.
         o.maHbStarRngCondMon.GetAt(0)->iRangeNo.Set(1);
         return o.ToMsg();
     }},
    {MK(M_HbIrPerfMon),
     []() {
         M_HbCondFloatFlterMon o;
         o.iPeriodNo.Set(1);
         o.dFixingRate.Set(0.02);
         return o.ToMsg();
     }},
    {MK(M_IrSwptn),
     []() {
         // M_IrSwptnStrat has all the members of M_IrSwptn and two more. Those two stay unset,
         // which leaves the number as the only ground for refusal.
         M_IrSwptnStrat o;
         o.sBuySell = "B";
         o.dStrikeRate.Set(0.02);
         o.nOptionEndDate.Set(20100630);
         return o.ToMsg();
     }},
    {MK(M_DispPrdicPff),
     []() {
         M_DispPff o;
         o.sPerfBaseSect = "X";
         o.bCarryFwdYN.Set(true);
         return o.ToMsg();
     }},
    {MK(M_CrClnFixGc),
     []() {
         M_CrClnFixGcMc o;
         // The value lies in a nested element that both classes hold, so the message has a shared
         // sub-message tag rather than a plain value.
         o.mCreditNotionalInfo.dNotionAmt.Set(1000000.0);
         return o.ToMsg();
     }},
    {MK(M_HbSwapOneAssetPerfFlter),
     []() {
         M_HbNoteOneAssetPerfFlter o;
         o.mHbNotionalInfo.dNotionAmt.Set(1000000.0);
         o.mHbNotionalInfo.sCcy = "EUR";
         return o.ToMsg();
     }},
};

TEST(ProductsHybridRefusal, SharedTagsOfAnotherNumber) {
    for (const Filled& c : kFilled) {
        std::unique_ptr<CMsgBase> o(c.make());
        std::unique_ptr<CMsg> m(c.message());
        SCOPED_TRACE(o->m_sMsgName.ToStr());
        ASSERT_NE(nullptr, m.get());
        // Guards the test itself: with an empty message the receiver would stay unchanged even if
        // it had been read.
        ASSERT_FALSE(TagsIn(m.get()).empty());
        // Taken before Load, so that the comparison afterwards reveals a member that was filled
        // before the refusal.
        std::string before = DumpOf(*o);
        // Not an ASSERT, so the dump is still compared when the code is wrong.
        EXPECT_EQ(-28, o->Load(m.get()));
        EXPECT_EQ(before, DumpOf(*o));
    }
}

}  // namespace
