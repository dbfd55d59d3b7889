// Member lists of the cross-currency swaps (model code decides the model
// members, each pair of legs and notionals under two tags), of the equity
// swaps (rate leg and one note, each note under its own tag) and the tags
// that are single in one bond class and a list in another.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "msg_dic.h"
#include "products_util.h"

#include "msgschema_all.h"

// Compares swap and bond classes with member lists written out by hand. The cross-currency test
// puts each expected list together from shared leg lists and the members of a model, while the
// equity test reads one note per row from a table; both create the object through its factory and
// pass it to ExpectLayout with its number, class name and members. The last test creates no object
// and asks the message dictionary directly. The expected lists are kept in ascending tag order, so
// a new member has to be put in at its place by tag.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// A lambda made by MK captures nothing, so it converts to this plain function pointer and can sit
// in a constant table. The object it returns belongs to the caller.
typedef CMsgBase* (*MakeFn)();

// A spec is the tag, the member name and the number of the element under that tag. The two
// notionals share element 3619 and differ only in tag and name, so a mix-up of the two shows in
// those fields alone.
const MemberSpec kNotional = {4676, "mCcNotionalInfo", 3619};
const MemberSpec kNotional2 = {4677, "mCcNotionalInfo2", 3619};
const MemberSpec kFixed = {4645, "mIrFixed", 3657};
const MemberSpec kVanilla = {4698, "mIrVanilla", 3658};
const MemberSpec kVanilla2 = {4699, "mIrVanilla2", 3658};
// The tree switches also serve the model-free swaps and the Bdt ones; only the HwMc model takes
// the Monte Carlo set below.
const MemberSpec kTreeSens = {4727, "mCcEffSensTreeParam", 4084};
const MemberSpec kMcSens = {4728, "mCcEffSensMcParam", 4085};

struct CcRow {
    MakeFn make;
    int num;
    const char* cls;
    std::vector<MemberSpec> legs;   // legs and notionals, tag order
};

// Names the four groups of members that ModelMembers can return; the rows of the cross-currency
// table select one by this value.
enum Model { CURVES, HWTREE, HWMC, BDT };

// Returns the members that a model adds, in ascending tag order within the group. CURVES is the
// one group that begins with a tag below those of the legs, so the caller has to split it.
std::vector<MemberSpec> ModelMembers(Model m) {
    switch (m) {
    // The 0 marks a member that is a plain value and has no element number.
    case CURVES: return {{4595, "bDiffSensYN", 0}, {4723, "mCcParam", 4080}, kTreeSens};
    case HWTREE: return {{4725, "mCcHwTreeParam", 4082}, kTreeSens};
    case HWMC: return {{4726, "mCcHwMcParam", 4083}, kMcSens};
    // BDT arrives here; as the default branch it also gives the function a return value on every
    // path.
    default: return {{4724, "mCcBdtParam", 4081}, kTreeSens};
    }
}

TEST(ProductsSwapsLayout, CrossCurrencySwaps) {
    const MemberSpec fixed2 = {4646, "mIrFixed2", 3657};
    // Each of the three leg lists is in tag order, and its tags lie between 4595 and 4723. That is
    // why the legs can be placed as one block between the early flag and the other model members.
    const std::vector<MemberSpec> basis = {kNotional, kNotional2, kVanilla, kVanilla2};
    const std::vector<MemberSpec> fixed = {kFixed, fixed2, kNotional, kNotional2};
    const std::vector<MemberSpec> vanilla = {kFixed, kNotional, kNotional2, kVanilla};
    struct Row {
        MakeFn make;
        int num;
        const char* cls;
        // A pointer, so the four model variants of a swap share one list. The lists are locals of
        // the same test and outlive the rows.
        const std::vector<MemberSpec>* legs;
        Model model;
    };
    const Row rows[] = {
        {MK(M_CcSwapBasis), 4068, "M_CcSwapBasis", &basis, CURVES},
        {MK(M_CcSwapBasisHwTree), 4069, "M_CcSwapBasisHwTree", &basis, HWTREE},
        {MK(M_CcSwapBasisHwMc), 4070, "M_CcSwapBasisHwMc", &basis, HWMC},
        {MK(M_CcSwapBasisBdt), 4071, "M_CcSwapBasisBdt", &basis, BDT},
        {MK(M_CcSwapFixed), 4072, "M_CcSwapFixed", &fixed, CURVES},
        {MK(M_CcSwapFixedHwTree), 4073, "M_CcSwapFixedHwTree", &fixed, HWTREE},
        {MK(M_CcSwapFixedHwMc), 4074, "M_CcSwapFixedHwMc", &fixed, HWMC},
        {MK(M_CcSwapFixedBdt), 4075, "M_CcSwapFixedBdt", &fixed, BDT},
        {MK(M_CcSwapVanilla), 4076, "M_CcSwapVanilla", &vanilla, CURVES},
        {MK(M_CcSwapVanillaHwTree), 4077, "M_CcSwapVanillaHwTree", &vanilla, HWTREE},
        {MK(M_CcSwapVanillaHwMc), 4078, "M_CcSwapVanillaHwMc", &vanilla, HWMC},
        {MK(M_CcSwapVanillaBdt), 4079, "M_CcSwapVanillaBdt", &vanilla, BDT},
    };
    for (const Row& r : rows) {
        std::vector<MemberSpec> m;
        std::vector<MemberSpec> mod = ModelMembers(r.model);
        // bDiffSensYN (4595) comes before the legs, the rest after.
        if (r.model == CURVES) m.push_back(mod[0]);
        // For M_CcSwapFixed the result is 4595, then 4645, 4646, 4676, 4677 from the legs, then
        // 4723 and 4727. For M_CcSwapBasisHwMc it is 4676, 4677, 4698, 4699, 4726, 4728.
        m.insert(m.end(), r.legs->begin(), r.legs->end());
        // With CURVES the first model member is already in the list, so the copy starts at the
        // second; starting at the first would enter 4595 twice.
        m.insert(m.end(), mod.begin() + (r.model == CURVES ? 1 : 0), mod.end());
        // The smart pointer deletes the object at the end of each pass.
        std::unique_ptr<CMsgBase> o(r.make());
        ExpectLayout(*o, r.num, r.cls, m);
    }
}

// Cross-currency results: the calibration list of the Hull-White result
// before every price list, the two sensitivity elements last.
TEST(ProductsSwapsLayout, CrossCurrencyResults) {
    // These six lists are common to all three results. Both note price lists use element 4087 and
    // all three sensitivity lists use 4089, so the tag and the name tell them apart.
    const std::vector<MemberSpec> lists = {
        {4730, "maCcNotePrice", 4087},   {4731, "maCcSwapNetPrice", 4088},
        {4732, "maCcNotePrice2", 4087},  {4733, "maCcNoteEffSens", 4089},
        {4734, "maCcNoteEffSens2", 4089}, {4735, "maCcSwapNetEffSens", 4089},
    };
    // Only the model-free result has the two single elements, which makes eight members against
    // six for M_CcSwapBdtOut.
    std::vector<MemberSpec> out = lists;
    out.push_back({4741, "mCcNoteDiffSens", 4095});
    out.push_back({4742, "mCcNoteDiffSens2", 4095});
    // Tag 4660 is lower than 4730, so the calibration list has to be first; M_CcSwapHwOut then has
    // seven members.
    std::vector<MemberSpec> hw = {{4660, "maIrHwCalibParamOut", 3699}};
    hw.insert(hw.end(), lists.begin(), lists.end());
    M_CcSwapOut a;
    M_CcSwapBdtOut b;
    M_CcSwapHwOut c;
    ExpectLayout(a, 4090, "M_CcSwapOut", out);
    ExpectLayout(b, 4091, "M_CcSwapBdtOut", lists);
    ExpectLayout(c, 4092, "M_CcSwapHwOut", hw);
}

// The rate leg (4772) and one note, each note under a tag of its own.
struct EqRow {
    MakeFn make;
    int num;
    const char* cls;
    MemberSpec note;
};

// The numbers run in step: the note's tag is the swap number plus 662 and the note's own number is
// the swap number minus 610. M_EqSwapStarPlain, 4131, thus has tag 4793 and note 3521. The member
// name is the class name with M_EqSwap replaced by m. A new row can be checked against the same
// pattern.
const EqRow kEqRows[] = {
    {MK(M_EqSwapStarAutoPlain), 4113, "M_EqSwapStarAutoPlain", {4775, "mStarAutoPlain", 3503}},
    {MK(M_EqSwapStarAutoPlainCancel), 4114, "M_EqSwapStarAutoPlainCancel", {4776, "mStarAutoPlainCancel", 3504}},
    {MK(M_EqSwapStarAutoPlainSwit), 4115, "M_EqSwapStarAutoPlainSwit", {4777, "mStarAutoPlainSwit", 3505}},
    {MK(M_EqSwapStarAutoPlainCpn), 4116, "M_EqSwapStarAutoPlainCpn", {4778, "mStarAutoPlainCpn", 3506}},
    {MK(M_EqSwapStarAutoPlainCpnCancel), 4117, "M_EqSwapStarAutoPlainCpnCancel", {4779, "mStarAutoPlainCpnCancel", 3507}},
    {MK(M_EqSwapStarAutoRange), 4118, "M_EqSwapStarAutoRange", {4780, "mStarAutoRange", 3508}},
    {MK(M_EqSwapStarAutoRangeCancel), 4119, "M_EqSwapStarAutoRangeCancel", {4781, "mStarAutoRangeCancel", 3509}},
    {MK(M_EqSwapStarAutoRangeSwit), 4120, "M_EqSwapStarAutoRangeSwit", {4782, "mStarAutoRangeSwit", 3510}},
    {MK(M_EqSwapStarAutoRangeCpn), 4121, "M_EqSwapStarAutoRangeCpn", {4783, "mStarAutoRangeCpn", 3511}},
    {MK(M_EqSwapStarAutoRangeCpnCancel), 4122, "M_EqSwapStarAutoRangeCpnCancel", {4784, "mStarAutoRangeCpnCancel", 3512}},
    {MK(M_EqSwapStarAutoBarr), 4123, "M_EqSwapStarAutoBarr", {4785, "mStarAutoBarr", 3513}},
    {MK(M_EqSwapStarAutoBarrCancel), 4124, "M_EqSwapStarAutoBarrCancel", {4786, "mStarAutoBarrCancel", 3514}},
    {MK(M_EqSwapStarAutoBarrSwit), 4125, "M_EqSwapStarAutoBarrSwit", {4787, "mStarAutoBarrSwit", 3515}},
    {MK(M_EqSwapStarAutoBarrCpn), 4126, "M_EqSwapStarAutoBarrCpn", {4788, "mStarAutoBarrCpn", 3516}},
    {MK(M_EqSwapStarAutoBarrCpnCancel), 4127, "M_EqSwapStarAutoBarrCpnCancel", {4789, "mStarAutoBarrCpnCancel", 3517}},
    {MK(M_EqSwapStarAutoDblBarr), 4128, "M_EqSwapStarAutoDblBarr", {4790, "mStarAutoDblBarr", 3518}},
    {MK(M_EqSwapStarAutoDblBarrCpn), 4129, "M_EqSwapStarAutoDblBarrCpn", {4791, "mStarAutoDblBarrCpn", 3519}},
    {MK(M_EqSwapStarAutoDualBarr), 4130, "M_EqSwapStarAutoDualBarr", {4792, "mStarAutoDualBarr", 3520}},
    {MK(M_EqSwapStarPlain), 4131, "M_EqSwapStarPlain", {4793, "mStarPlain", 3521}},
    {MK(M_EqSwapStarPlainCancel), 4132, "M_EqSwapStarPlainCancel", {4794, "mStarPlainCancel", 3522}},
    {MK(M_EqSwapStarRange), 4133, "M_EqSwapStarRange", {4795, "mStarRange", 3523}},
    {MK(M_EqSwapStarRangeCancel), 4134, "M_EqSwapStarRangeCancel", {4796, "mStarRangeCancel", 3524}},
    {MK(M_EqSwapStarBarr), 4135, "M_EqSwapStarBarr", {4797, "mStarBarr", 3525}},
    {MK(M_EqSwapStarBarrCancel), 4136, "M_EqSwapStarBarrCancel", {4798, "mStarBarrCancel", 3526}},
    {MK(M_EqSwapStarDblBarr), 4137, "M_EqSwapStarDblBarr", {4799, "mStarDblBarr", 3527}},
    {MK(M_EqSwapStarDualBarr), 4138, "M_EqSwapStarDualBarr", {4800, "mStarDualBarr", 3528}},
    {MK(M_EqSwapStarHydraSglBarr), 4139, "M_EqSwapStarHydraSglBarr", {4801, "mStarHydraSglBarr", 3529}},
    {MK(M_EqSwapStarHydraDblBarr), 4140, "M_EqSwapStarHydraDblBarr", {4802, "mStarHydraDblBarr", 3530}},
    {MK(M_EqSwapStarAutoPlainFdm), 4141, "M_EqSwapStarAutoPlainFdm", {4803, "mStarAutoPlainFdm", 3531}},
    {MK(M_EqSwapStarAutoPlainCpnFdm), 4142, "M_EqSwapStarAutoPlainCpnFdm", {4804, "mStarAutoPlainCpnFdm", 3532}},
    {MK(M_EqSwapStarAutoRangeFdm), 4143, "M_EqSwapStarAutoRangeFdm", {4805, "mStarAutoRangeFdm", 3533}},
    {MK(M_EqSwapStarAutoRangeCpnFdm), 4144, "M_EqSwapStarAutoRangeCpnFdm", {4806, "mStarAutoRangeCpnFdm", 3534}},
    {MK(M_EqSwapStarAutoBarrFdm), 4145, "M_EqSwapStarAutoBarrFdm", {4807, "mStarAutoBarrFdm", 3535}},
    {MK(M_EqSwapStarAutoBarrCpnFdm), 4146, "M_EqSwapStarAutoBarrCpnFdm", {4808, "mStarAutoBarrCpnFdm", 3536}},
    {MK(M_EqSwapStarPlainFdm), 4147, "M_EqSwapStarPlainFdm", {4809, "mStarPlainFdm", 3537}},
    {MK(M_EqSwapStarRangeFdm), 4148, "M_EqSwapStarRangeFdm", {4810, "mStarRangeFdm", 3538}},
    {MK(M_EqSwapStarBarrFdm), 4149, "M_EqSwapStarBarrFdm", {4811, "mStarBarrFdm", 3539}},
};

TEST(ProductsSwapsLayout, EquitySwaps) {
    for (const EqRow& r : kEqRows) {
        std::unique_ptr<CMsgBase> o(r.make());
        // The rate leg goes first because 4772 is below every note tag, the lowest of which is
        // 4775.
        ExpectLayout(*o, r.num, r.cls, {{4772, "mIrNoteVanilla", 3716}, r.note});
    }
}

// One tag, single in one class and a list in another.
TEST(ProductsSwapsLayout, SingleOrListTag) {
    struct Case {
        int num;
        int tag;
        const char* name;
        bool list;
    };
    // The name follows the shape of the member: the prefix is ma for a list and m for a single
    // element. Message 4180 has both, a list under 4818 and a single schedule under 4945.
    const Case cases[] = {
        {4177, 4818, "mFiCpnSchedule", false},   // M_FiZero
        {4178, 4818, "mFiCpnSchedule", false},   // M_FiCdCp
        {4179, 4818, "maFiCpnSchedule", true},   // M_FiFixed
        {4180, 4818, "maFiCpnSchedule", true},   // M_FiFixedGrace
        {4180, 4945, "mFiCpnSchedule2", false},  // M_FiFixedGrace
        {4172, 4602, "mZelRateCrvB", false},     // M_FiParam
        {4174, 4602, "mZelRateCrvB", false},     // M_FiHwTreeParam
        {4175, 4602, "mZelRateCrvB", false},     // M_FiBdtParam
        {4176, 4602, "maZelRateCrvB", true},     // M_FiStockBlkParam
        {4199, 4660, "mIrHwCalibParamOut", false},   // M_FiHwOut
        {4092, 4660, "maIrHwCalibParamOut", true},   // M_CcSwapHwOut
    };
    for (const Case& c : cases) {
        CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(c.num);
        // The assertion ends the test here, since the next line uses the pointer.
        ASSERT_NE(nullptr, info) << c.num;
        CTagInfo* t = info->GetTagInfo(c.tag);
        ASSERT_NE(nullptr, t) << c.num << " " << c.tag;
        EXPECT_STREQ(c.name, t->m_sTagName.ToStr()) << c.num;
        // The type is the same for a single element and for a list; only m_bArray separates them.
        EXPECT_EQ(TAG_SUBMSG, t->m_eType) << c.num;
        EXPECT_EQ(c.list, t->m_bArray) << c.num << " " << c.tag;
    }
}

}  // namespace
