// The rate-note request grid: which request classes exist, and the members
// each one holds, derived from its name (payoff word, feature code, model
// code) and checked on the class (its dump) and on the dictionary (its rows).
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "msg_dic.h"
#include "products_util.h"

#include "msgschema_all.h"

// The lambda has no captures and therefore converts to the function pointer in Cell. It returns a
// new object that the caller has to free.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// One request class, given three ways: a maker for the object, its message number and its name as
// text. The three must be changed together, since the layout test checks the made object against
// the other two.
struct Cell {
    CMsgBase* (*make)();
    int num;
    // Does double duty: it is the expected class name and also the text from which MembersOf works
    // out the members. It has to keep the order prefix, payoff word, optional feature code, model
    // code.
    const char* cls;
};

// Every cell of the grid, by message number.
const Cell kCells[] = {
    {MK(M_IrNoteVanillaHwTree), 3717, "M_IrNoteVanillaHwTree"},
    {MK(M_IrNoteVanillaHwMc), 3718, "M_IrNoteVanillaHwMc"},
    {MK(M_IrNoteVanillaBdt), 3719, "M_IrNoteVanillaBdt"},
    {MK(M_IrNoteFlterHwTree), 3720, "M_IrNoteFlterHwTree"},
    {MK(M_IrNoteFlterHwMc), 3721, "M_IrNoteFlterHwMc"},
    {MK(M_IrNoteFlterBdt), 3722, "M_IrNoteFlterBdt"},
    {MK(M_IrNoteFlterCpBdt), 3723, "M_IrNoteFlterCpBdt"},
    {MK(M_IrNoteFlterCpHwTree), 3724, "M_IrNoteFlterCpHwTree"},
    {MK(M_IrNoteFlterGrHwTree), 3725, "M_IrNoteFlterGrHwTree"},
    {MK(M_IrNoteFlterFsHwTree), 3726, "M_IrNoteFlterFsHwTree"},
    {MK(M_IrNoteFlterGsHwTree), 3727, "M_IrNoteFlterGsHwTree"},
    {MK(M_IrNoteFlterCpHwMc), 3728, "M_IrNoteFlterCpHwMc"},
    {MK(M_IrNoteFlterGrHwMc), 3729, "M_IrNoteFlterGrHwMc"},
    {MK(M_IrNoteFlterTrHwMc), 3730, "M_IrNoteFlterTrHwMc"},
    {MK(M_IrNoteFlterFsHwMc), 3731, "M_IrNoteFlterFsHwMc"},
    {MK(M_IrNoteFlterGsHwMc), 3732, "M_IrNoteFlterGsHwMc"},
    {MK(M_IrNoteFlterTsHwMc), 3733, "M_IrNoteFlterTsHwMc"},
    {MK(M_IrNoteAvgFlterHwTree), 3734, "M_IrNoteAvgFlterHwTree"},
    {MK(M_IrNoteAvgFlterHwMc), 3735, "M_IrNoteAvgFlterHwMc"},
    {MK(M_IrNoteAvgFlterCpHwTree), 3736, "M_IrNoteAvgFlterCpHwTree"},
    {MK(M_IrNoteAvgFlterGrHwTree), 3737, "M_IrNoteAvgFlterGrHwTree"},
    {MK(M_IrNoteAvgFlterFsHwTree), 3738, "M_IrNoteAvgFlterFsHwTree"},
    {MK(M_IrNoteAvgFlterGsHwTree), 3739, "M_IrNoteAvgFlterGsHwTree"},
    {MK(M_IrNoteAvgFlterCpHwMc), 3740, "M_IrNoteAvgFlterCpHwMc"},
    {MK(M_IrNoteAvgFlterGrHwMc), 3741, "M_IrNoteAvgFlterGrHwMc"},
    {MK(M_IrNoteAvgFlterTrHwMc), 3742, "M_IrNoteAvgFlterTrHwMc"},
    {MK(M_IrNoteAvgFlterFsHwMc), 3743, "M_IrNoteAvgFlterFsHwMc"},
    {MK(M_IrNoteAvgFlterGsHwMc), 3744, "M_IrNoteAvgFlterGsHwMc"},
    {MK(M_IrNoteAvgFlterTsHwMc), 3745, "M_IrNoteAvgFlterTsHwMc"},
    {MK(M_IrNoteHighFlterHwTree), 3746, "M_IrNoteHighFlterHwTree"},
    {MK(M_IrNoteHighFlterHwMc), 3747, "M_IrNoteHighFlterHwMc"},
    {MK(M_IrNoteHighFlterCpHwTree), 3748, "M_IrNoteHighFlterCpHwTree"},
    {MK(M_IrNoteHighFlterGrHwTree), 3749, "M_IrNoteHighFlterGrHwTree"},
    {MK(M_IrNoteHighFlterCpHwMc), 3750, "M_IrNoteHighFlterCpHwMc"},
    {MK(M_IrNoteHighFlterGrHwMc), 3751, "M_IrNoteHighFlterGrHwMc"},
    {MK(M_IrNoteHighFlterTrHwMc), 3752, "M_IrNoteHighFlterTrHwMc"},
    {MK(M_IrNoteLowFlterHwTree), 3753, "M_IrNoteLowFlterHwTree"},
    {MK(M_IrNoteLowFlterHwMc), 3754, "M_IrNoteLowFlterHwMc"},
    {MK(M_IrNoteLowFlterCpHwTree), 3755, "M_IrNoteLowFlterCpHwTree"},
    {MK(M_IrNoteLowFlterGrHwTree), 3756, "M_IrNoteLowFlterGrHwTree"},
    {MK(M_IrNoteLowFlterCpHwMc), 3757, "M_IrNoteLowFlterCpHwMc"},
    {MK(M_IrNoteLowFlterGrHwMc), 3758, "M_IrNoteLowFlterGrHwMc"},
    {MK(M_IrNoteLowFlterTrHwMc), 3759, "M_IrNoteLowFlterTrHwMc"},
    {MK(M_IrNoteCondFlterHwTree), 3760, "M_IrNoteCondFlterHwTree"},
    {MK(M_IrNoteCondFlterHwMc), 3761, "M_IrNoteCondFlterHwMc"},
    {MK(M_IrNoteCondFlterCpHwTree), 3762, "M_IrNoteCondFlterCpHwTree"},
    {MK(M_IrNoteCondFlterGrHwTree), 3763, "M_IrNoteCondFlterGrHwTree"},
    {MK(M_IrNoteCondFlterFsHwTree), 3764, "M_IrNoteCondFlterFsHwTree"},
    {MK(M_IrNoteCondFlterGsHwTree), 3765, "M_IrNoteCondFlterGsHwTree"},
    {MK(M_IrNoteCondFlterCpHwMc), 3766, "M_IrNoteCondFlterCpHwMc"},
    {MK(M_IrNoteCondFlterGrHwMc), 3767, "M_IrNoteCondFlterGrHwMc"},
    {MK(M_IrNoteCondFlterTrHwMc), 3768, "M_IrNoteCondFlterTrHwMc"},
    {MK(M_IrNoteCondFlterFsHwMc), 3769, "M_IrNoteCondFlterFsHwMc"},
    {MK(M_IrNoteCondFlterGsHwMc), 3770, "M_IrNoteCondFlterGsHwMc"},
    {MK(M_IrNoteCondFlterTsHwMc), 3771, "M_IrNoteCondFlterTsHwMc"},
    {MK(M_IrNoteDualCondFlterHwTree), 3772, "M_IrNoteDualCondFlterHwTree"},
    {MK(M_IrNoteDualCondFlterHwMc), 3773, "M_IrNoteDualCondFlterHwMc"},
    {MK(M_IrNoteDualCondFlterCpHwTree), 3774, "M_IrNoteDualCondFlterCpHwTree"},
    {MK(M_IrNoteDualCondFlterGrHwTree), 3775, "M_IrNoteDualCondFlterGrHwTree"},
    {MK(M_IrNoteDualCondFlterCpHwMc), 3776, "M_IrNoteDualCondFlterCpHwMc"},
    {MK(M_IrNoteDualCondFlterGrHwMc), 3777, "M_IrNoteDualCondFlterGrHwMc"},
    {MK(M_IrNoteDualCondFlterTrHwMc), 3778, "M_IrNoteDualCondFlterTrHwMc"},
    {MK(M_IrNoteVolFlterHwTree), 3779, "M_IrNoteVolFlterHwTree"},
    {MK(M_IrNoteVolFlterHwMc), 3780, "M_IrNoteVolFlterHwMc"},
    {MK(M_IrNoteVolFlterBdt), 3781, "M_IrNoteVolFlterBdt"},
    {MK(M_IrNoteVolFlterCpBdt), 3782, "M_IrNoteVolFlterCpBdt"},
    {MK(M_IrNoteVolFlterCpHwTree), 3783, "M_IrNoteVolFlterCpHwTree"},
    {MK(M_IrNoteVolFlterGrHwTree), 3784, "M_IrNoteVolFlterGrHwTree"},
    {MK(M_IrNoteVolFlterFsHwTree), 3785, "M_IrNoteVolFlterFsHwTree"},
    {MK(M_IrNoteVolFlterGsHwTree), 3786, "M_IrNoteVolFlterGsHwTree"},
    {MK(M_IrNoteVolFlterCpHwMc), 3787, "M_IrNoteVolFlterCpHwMc"},
    {MK(M_IrNoteVolFlterGrHwMc), 3788, "M_IrNoteVolFlterGrHwMc"},
    {MK(M_IrNoteVolFlterTrHwMc), 3789, "M_IrNoteVolFlterTrHwMc"},
    {MK(M_IrNoteVolFlterFsHwMc), 3790, "M_IrNoteVolFlterFsHwMc"},
    {MK(M_IrNoteVolFlterGsHwMc), 3791, "M_IrNoteVolFlterGsHwMc"},
    {MK(M_IrNoteVolFlterTsHwMc), 3792, "M_IrNoteVolFlterTsHwMc"},
    {MK(M_IrNoteAvgVolFlterHwTree), 3793, "M_IrNoteAvgVolFlterHwTree"},
    {MK(M_IrNoteAvgVolFlterHwMc), 3794, "M_IrNoteAvgVolFlterHwMc"},
    {MK(M_IrNoteAvgVolFlterCpHwTree), 3795, "M_IrNoteAvgVolFlterCpHwTree"},
    {MK(M_IrNoteAvgVolFlterGrHwTree), 3796, "M_IrNoteAvgVolFlterGrHwTree"},
    {MK(M_IrNoteAvgVolFlterFsHwTree), 3797, "M_IrNoteAvgVolFlterFsHwTree"},
    {MK(M_IrNoteAvgVolFlterGsHwTree), 3798, "M_IrNoteAvgVolFlterGsHwTree"},
    {MK(M_IrNoteAvgVolFlterCpHwMc), 3799, "M_IrNoteAvgVolFlterCpHwMc"},
    {MK(M_IrNoteAvgVolFlterGrHwMc), 3800, "M_IrNoteAvgVolFlterGrHwMc"},
    {MK(M_IrNoteAvgVolFlterTrHwMc), 3801, "M_IrNoteAvgVolFlterTrHwMc"},
    {MK(M_IrNoteAvgVolFlterFsHwMc), 3802, "M_IrNoteAvgVolFlterFsHwMc"},
    {MK(M_IrNoteAvgVolFlterGsHwMc), 3803, "M_IrNoteAvgVolFlterGsHwMc"},
    {MK(M_IrNoteAvgVolFlterTsHwMc), 3804, "M_IrNoteAvgVolFlterTsHwMc"},
    {MK(M_IrNoteMultiRAccrHwTree), 3805, "M_IrNoteMultiRAccrHwTree"},
    {MK(M_IrNoteMultiRAccrHwMc), 3806, "M_IrNoteMultiRAccrHwMc"},
    {MK(M_IrNoteMultiRAccrCpHwTree), 3807, "M_IrNoteMultiRAccrCpHwTree"},
    {MK(M_IrNoteMultiRAccrGrHwTree), 3808, "M_IrNoteMultiRAccrGrHwTree"},
    {MK(M_IrNoteMultiRAccrCpHwMc), 3809, "M_IrNoteMultiRAccrCpHwMc"},
    {MK(M_IrNoteMultiRAccrGrHwMc), 3810, "M_IrNoteMultiRAccrGrHwMc"},
    {MK(M_IrNoteMultiRAccrTrHwMc), 3811, "M_IrNoteMultiRAccrTrHwMc"},
    {MK(M_IrNoteSglRAccrHwTree), 3812, "M_IrNoteSglRAccrHwTree"},
    {MK(M_IrNoteSglRAccrHwMc), 3813, "M_IrNoteSglRAccrHwMc"},
    {MK(M_IrNoteSglRAccrBdt), 3814, "M_IrNoteSglRAccrBdt"},
    {MK(M_IrNoteSglRAccrCpBdt), 3815, "M_IrNoteSglRAccrCpBdt"},
    {MK(M_IrNoteSglRAccrCpHwTree), 3816, "M_IrNoteSglRAccrCpHwTree"},
    {MK(M_IrNoteSglRAccrGrHwTree), 3817, "M_IrNoteSglRAccrGrHwTree"},
    {MK(M_IrNoteSglRAccrFsHwTree), 3818, "M_IrNoteSglRAccrFsHwTree"},
    {MK(M_IrNoteSglRAccrGsHwTree), 3819, "M_IrNoteSglRAccrGsHwTree"},
    {MK(M_IrNoteSglRAccrCpHwMc), 3820, "M_IrNoteSglRAccrCpHwMc"},
    {MK(M_IrNoteSglRAccrGrHwMc), 3821, "M_IrNoteSglRAccrGrHwMc"},
    {MK(M_IrNoteSglRAccrTrHwMc), 3822, "M_IrNoteSglRAccrTrHwMc"},
    {MK(M_IrNoteSglRAccrFsHwMc), 3823, "M_IrNoteSglRAccrFsHwMc"},
    {MK(M_IrNoteSglRAccrGsHwMc), 3824, "M_IrNoteSglRAccrGsHwMc"},
    {MK(M_IrNoteSglRAccrTsHwMc), 3825, "M_IrNoteSglRAccrTsHwMc"},
    {MK(M_IrNoteSglRAccrFlterHwTree), 3826, "M_IrNoteSglRAccrFlterHwTree"},
    {MK(M_IrNoteSglRAccrFlterHwMc), 3827, "M_IrNoteSglRAccrFlterHwMc"},
    {MK(M_IrNoteSglRAccrFlterCpHwTree), 3828, "M_IrNoteSglRAccrFlterCpHwTree"},
    {MK(M_IrNoteSglRAccrFlterGrHwTree), 3829, "M_IrNoteSglRAccrFlterGrHwTree"},
    {MK(M_IrNoteSglRAccrFlterFsHwTree), 3830, "M_IrNoteSglRAccrFlterFsHwTree"},
    {MK(M_IrNoteSglRAccrFlterGsHwTree), 3831, "M_IrNoteSglRAccrFlterGsHwTree"},
    {MK(M_IrNoteSglRAccrFlterCpHwMc), 3832, "M_IrNoteSglRAccrFlterCpHwMc"},
    {MK(M_IrNoteSglRAccrFlterGrHwMc), 3833, "M_IrNoteSglRAccrFlterGrHwMc"},
    {MK(M_IrNoteSglRAccrFlterTrHwMc), 3834, "M_IrNoteSglRAccrFlterTrHwMc"},
    {MK(M_IrNoteSglRAccrFlterFsHwMc), 3835, "M_IrNoteSglRAccrFlterFsHwMc"},
    {MK(M_IrNoteSglRAccrFlterGsHwMc), 3836, "M_IrNoteSglRAccrFlterGsHwMc"},
    {MK(M_IrNoteSglRAccrFlterTsHwMc), 3837, "M_IrNoteSglRAccrFlterTsHwMc"},
    {MK(M_IrNoteSglRAccrAvgFlterHwTree), 3838, "M_IrNoteSglRAccrAvgFlterHwTree"},
    {MK(M_IrNoteSglRAccrAvgFlterHwMc), 3839, "M_IrNoteSglRAccrAvgFlterHwMc"},
    {MK(M_IrNoteSglRAccrAvgFlterCpHwTree), 3840, "M_IrNoteSglRAccrAvgFlterCpHwTree"},
    {MK(M_IrNoteSglRAccrAvgFlterGrHwTree), 3841, "M_IrNoteSglRAccrAvgFlterGrHwTree"},
    {MK(M_IrNoteSglRAccrAvgFlterCpHwMc), 3842, "M_IrNoteSglRAccrAvgFlterCpHwMc"},
    {MK(M_IrNoteSglRAccrAvgFlterGrHwMc), 3843, "M_IrNoteSglRAccrAvgFlterGrHwMc"},
    {MK(M_IrNoteSglRAccrAvgFlterTrHwMc), 3844, "M_IrNoteSglRAccrAvgFlterTrHwMc"},
    {MK(M_IrNoteDualRAccrHwTree), 3845, "M_IrNoteDualRAccrHwTree"},
    {MK(M_IrNoteDualRAccrHwMc), 3846, "M_IrNoteDualRAccrHwMc"},
    {MK(M_IrNoteDualRAccrCpHwTree), 3847, "M_IrNoteDualRAccrCpHwTree"},
    {MK(M_IrNoteDualRAccrGrHwTree), 3848, "M_IrNoteDualRAccrGrHwTree"},
    {MK(M_IrNoteDualRAccrFsHwTree), 3849, "M_IrNoteDualRAccrFsHwTree"},
    {MK(M_IrNoteDualRAccrGsHwTree), 3850, "M_IrNoteDualRAccrGsHwTree"},
    {MK(M_IrNoteDualRAccrCpHwMc), 3851, "M_IrNoteDualRAccrCpHwMc"},
    {MK(M_IrNoteDualRAccrGrHwMc), 3852, "M_IrNoteDualRAccrGrHwMc"},
    {MK(M_IrNoteDualRAccrTrHwMc), 3853, "M_IrNoteDualRAccrTrHwMc"},
    {MK(M_IrNoteDualRAccrFsHwMc), 3854, "M_IrNoteDualRAccrFsHwMc"},
    {MK(M_IrNoteDualRAccrGsHwMc), 3855, "M_IrNoteDualRAccrGsHwMc"},
    {MK(M_IrNoteDualRAccrTsHwMc), 3856, "M_IrNoteDualRAccrTsHwMc"},
    {MK(M_IrNoteDualRAccrFlterHwTree), 3857, "M_IrNoteDualRAccrFlterHwTree"},
    {MK(M_IrNoteDualRAccrFlterHwMc), 3858, "M_IrNoteDualRAccrFlterHwMc"},
    {MK(M_IrNoteDualRAccrFlterCpHwTree), 3859, "M_IrNoteDualRAccrFlterCpHwTree"},
    {MK(M_IrNoteDualRAccrFlterGrHwTree), 3860, "M_IrNoteDualRAccrFlterGrHwTree"},
    {MK(M_IrNoteDualRAccrFlterCpHwMc), 3861, "M_IrNoteDualRAccrFlterCpHwMc"},
    {MK(M_IrNoteDualRAccrFlterGrHwMc), 3862, "M_IrNoteDualRAccrFlterGrHwMc"},
    {MK(M_IrNoteDualRAccrFlterTrHwMc), 3863, "M_IrNoteDualRAccrFlterTrHwMc"},
    {MK(M_IrNoteDualRAccrAvgFlterHwTree), 3864, "M_IrNoteDualRAccrAvgFlterHwTree"},
    {MK(M_IrNoteDualRAccrAvgFlterHwMc), 3865, "M_IrNoteDualRAccrAvgFlterHwMc"},
    {MK(M_IrNoteDualRAccrAvgFlterCpHwTree), 3866, "M_IrNoteDualRAccrAvgFlterCpHwTree"},
    {MK(M_IrNoteDualRAccrAvgFlterGrHwTree), 3867, "M_IrNoteDualRAccrAvgFlterGrHwTree"},
    {MK(M_IrNoteDualRAccrAvgFlterCpHwMc), 3868, "M_IrNoteDualRAccrAvgFlterCpHwMc"},
    {MK(M_IrNoteDualRAccrAvgFlterGrHwMc), 3869, "M_IrNoteDualRAccrAvgFlterGrHwMc"},
    {MK(M_IrNoteDualRAccrAvgFlterTrHwMc), 3870, "M_IrNoteDualRAccrAvgFlterTrHwMc"},
    {MK(M_IrNoteFlterCombiHwTree), 3871, "M_IrNoteFlterCombiHwTree"},
    {MK(M_IrNoteFlterCombiHwMc), 3872, "M_IrNoteFlterCombiHwMc"},
    {MK(M_IrNoteFlterCombiCpHwTree), 3873, "M_IrNoteFlterCombiCpHwTree"},
    {MK(M_IrNoteFlterCombiGrHwTree), 3874, "M_IrNoteFlterCombiGrHwTree"},
    {MK(M_IrNoteFlterCombiFsHwTree), 3875, "M_IrNoteFlterCombiFsHwTree"},
    {MK(M_IrNoteFlterCombiGsHwTree), 3876, "M_IrNoteFlterCombiGsHwTree"},
    {MK(M_IrNoteFlterCombiCpHwMc), 3877, "M_IrNoteFlterCombiCpHwMc"},
    {MK(M_IrNoteFlterCombiGrHwMc), 3878, "M_IrNoteFlterCombiGrHwMc"},
    {MK(M_IrNoteFlterCombiTrHwMc), 3879, "M_IrNoteFlterCombiTrHwMc"},
    {MK(M_IrNoteFlterCombiFsHwMc), 3880, "M_IrNoteFlterCombiFsHwMc"},
    {MK(M_IrNoteFlterCombiGsHwMc), 3881, "M_IrNoteFlterCombiGsHwMc"},
    {MK(M_IrNoteFlterCombiTsHwMc), 3882, "M_IrNoteFlterCombiTsHwMc"},
    {MK(M_IrNoteRatCombiHwMc), 3883, "M_IrNoteRatCombiHwMc"},
    {MK(M_IrNoteRatCombiCpHwMc), 3884, "M_IrNoteRatCombiCpHwMc"},
    {MK(M_IrNoteRatCombiGrHwMc), 3885, "M_IrNoteRatCombiGrHwMc"},
    {MK(M_IrNoteRatCombiTrHwMc), 3886, "M_IrNoteRatCombiTrHwMc"},
    {MK(M_IrNoteRatCombiFsHwMc), 3887, "M_IrNoteRatCombiFsHwMc"},
    {MK(M_IrNoteRatCombiGsHwMc), 3888, "M_IrNoteRatCombiGsHwMc"},
    {MK(M_IrNoteRatCombiTsHwMc), 3889, "M_IrNoteRatCombiTsHwMc"},
    {MK(M_IrNoteCombiCRCpHwMc), 4542, "M_IrNoteCombiCRCpHwMc"},
};

// Ties a piece of a class name to the member that this piece adds to the request. The member is
// given by its tag, its field name and the message number of its class, as 3674 for
// M_IrDualAccrAvg.
struct NameCode {
    const char* code;
    MemberSpec member;
};

// Payoff words, longest first so that a word is not taken for its prefix.
const NameCode kPayoffs[] = {
    {"DualRAccrAvgFlter", {4632, "mIrDualAccrAvg", 3674}},
    {"DualRAccrFlter", {4638, "mIrDualAccrFloater", 3673}},
    {"DualRAccr", {4635, "mIrDualAccrFixed", 3672}},
    {"SglRAccrAvgFlter", {4682, "mIrSingleAccrAvg", 3671}},
    {"SglRAccrFlter", {4688, "mIrSingleAccrFloater", 3670}},
    {"SglRAccr", {4685, "mIrSingleAccrFixed", 3669}},
    {"MultiRAccr", {4665, "mIrMultiAccrFixed", 3668}},
    {"DualCondFlter", {4641, "mIrDualCondFloater", 3667}},
    {"CondFlter", {4626, "mIrCondFloater", 3666}},
    {"AvgVolFlter", {4620, "mIrAvgVolatility", 3665}},
    {"VolFlter", {4704, "mIrVolatility", 3664}},
    {"HighFlter", {4655, "mIrHighest", 3662}},
    {"LowFlter", {4662, "mIrLowest", 3663}},
    {"AvgFlter", {4617, "mIrAvg", 3661}},
    {"FlterCombi", {4650, "mIrFloaterCombi", 3677}},
    {"Flter", {4649, "mIrFloater", 3660}},
    {"RatCombi", {4678, "mIrRatchetCombi", 3678}},
    {"CombiCR", {5170, "mIrCombiCR", 4541}},
    {"Vanilla", {4698, "mIrVanilla", 3658}},
};

// MembersOf cuts a fixed two characters for a feature, so each code here must have that length. No
// payoff word ends in one of these codes, which is why a name without a feature passes through the
// feature step unchanged; a new payoff word has to keep it that way.
const NameCode kFeatures[] = {
    {"Cp", {4624, "mIrCancelable", 3680}},        {"Gr", {4696, "mIrTriggerRedemption", 3681}},
    {"Tr", {4693, "mIrTargetRedemption", 3682}},  {"Fs", {4648, "mIrFlipSwitching", 3683}},
    {"Gs", {4697, "mIrTriggerSwitching", 3684}},  {"Ts", {4694, "mIrTargetSwitching", 3685}},
};

// A model code stands for two members at once, the sensitivity settings and the model's own
// parameters, where a payoff or feature code stands for one.
struct Model {
    const char* code;
    MemberSpec sens, param;
};

// HwTree and Bdt share the tree sensitivity member under tag 4600 and differ in the parameter
// member; HwMc has its own sensitivity member under 4599. No code is the ending of another, so the
// order of the rows does not affect the match.
const Model kModels[] = {
    {"HwTree", {4600, "mIrEffSensTreeParam", 3700}, {4661, "mIrHwTreeParam", 3688}},
    {"HwMc", {4599, "mIrEffSensMcParam", 3701}, {4658, "mIrHwMcParam", 3689}},
    {"Bdt", {4600, "mIrEffSensTreeParam", 3700}, {4623, "mIrBdtParam", 3687}},
};

// Case matters in the comparison, and a text equal to the tail counts as ending in it.
bool EndsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    // The length test must come first: with a text shorter than the tail, the unsigned subtraction
    // would wrap to a huge position and compare would throw.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The members a request class name calls for, in tag order; false when the
// name does not parse.
bool MembersOf(const char* cls, std::vector<MemberSpec>* out) {
    // Holds what is still to be parsed and is cut from both ends. For
    // M_IrNoteSglRAccrFlterCpHwTree it becomes SglRAccrFlterCpHwTree, then SglRAccrFlterCp after
    // the model, then SglRAccrFlter after the feature, which is a payoff word.
    std::string rest(cls);
    // The prefix has 8 characters. A shorter name simply compares unequal, so the substr below is
    // reached only with at least 8 characters present.
    if (rest.compare(0, 8, "M_IrNote") != 0) return false;
    rest = rest.substr(8);
    const Model* model = nullptr;
    // The model is taken off first because it stands last in the name; the feature code becomes
    // the ending only once the model is gone.
    for (const Model& m : kModels) {
        if (EndsWith(rest, m.code)) {
            // Points into the static table, so it stays valid after the loop variable is gone.
            model = &m;
            rest.resize(rest.size() - strlen(m.code));
            break;
        }
    }
    // A name without a model code is no grid cell. M_IrNoteVanilla, for example, has the right
    // prefix but ends here, with the output list still untouched.
    if (!model) return false;
    // From here on the list is changed even if the payoff word turns out to be unknown, so callers
    // may use it only when the result is true.
    out->clear();
    out->push_back(model->sens);
    out->push_back(model->param);
    // Added without any condition: the notional member belongs to every request of the grid,
    // whatever its payoff, feature or model.
    out->push_back(MemberSpec{4675, "mIrNotionalInfo", 3618});
    // The feature is optional, so finding none is no error and the name goes on to the payoff step
    // as it is.
    for (const NameCode& f : kFeatures) {
        if (EndsWith(rest, f.code)) {
            out->push_back(f.member);
            rest.resize(rest.size() - 2);
            // Leaving after the first hit allows one feature at most. A second code would remain
            // in the text and make the payoff comparison fail.
            break;
        }
    }
    for (const NameCode& p : kPayoffs) {
        // The whole remaining text has to equal the word. CondFlter therefore does not match
        // DualCondFlter, and leftover characters make the name fail to parse.
        if (rest == p.code) {
            out->push_back(p.member);
            // The members were collected as model, notional, feature, payoff and have to be put in
            // tag order. For M_IrNoteFlterGrHwTree the tags arrive as 4600, 4661, 4675, 4696, 4649
            // and leave as 4600, 4649, 4661, 4675, 4696. The tags within one name are all
            // different, so the result is unambiguous.
            std::sort(out->begin(), out->end(),
                      [](const MemberSpec& a, const MemberSpec& b) { return a.tag < b.tag; });
            return true;
        }
    }
    // Reached when no payoff word fits, also when nothing is left: M_IrNoteHwTree has an empty
    // rest after the model is cut.
    return false;
}

// Derives the members from each name and compares them with the real object, so the expected
// layouts need no table of their own. A new cell made of known words needs just a row in kCells; a
// new word needs a row in its code table as well.
TEST(ProductsIrNotesGrid, MembersFollowTheClassName) {
    for (const Cell& c : kCells) {
        std::vector<MemberSpec> want;
        // A name that does not parse ends the whole test, since there would be no complete member
        // list to compare with.
        ASSERT_TRUE(MembersOf(c.cls, &want)) << c.cls;
        std::unique_ptr<CMsgBase> o(c.make());
        ExpectLayout(*o, c.num, c.cls, want);
    }
}

// The dictionary defines exactly the cells of the grid: no request of a
// feature and model that the grid leaves out (a target feature on a tree,
// a Black-Derman-Toy cell outside the floater rows, ...).
TEST(ProductsIrNotesGrid, OnlyTheGridCellsExist) {
    // Sets make the comparison independent of the row order in kCells and of the message numbers.
    std::set<std::string> want, got;
    for (const Cell& c : kCells) want.insert(c.cls);
    // Walks the numbers 1 to 9999 one by one; a message numbered outside this range would not be
    // noticed.
    for (int n = 1; n <= 9999; n++) {
        CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(n);
        // Numbers without a message give null and are skipped.
        if (!info) continue;
        std::string name = info->m_sMsgName.ToStr();
        // Brings dictionary names to the form used in kCells, with M_ in front, and leaves names
        // that already have it alone.
        if (name.compare(0, 2, "M_") != 0) name = "M_" + name;
        std::vector<MemberSpec> ignored;
        // MembersOf serves only as a filter here. It accepts any mix of known payoff, feature and
        // model, whether or not the grid has that cell, so an unwanted combination in the
        // dictionary lands in the set and shows up below.
        if (MembersOf(name.c_str(), &ignored)) got.insert(name);
    }
    // Works both ways: a cell that the dictionary lacks and a grid-like message that kCells lacks
    // each make the sets differ.
    EXPECT_EQ(want, got);
    // Each of these names parses, so it would be in the set if the dictionary had it. The list
    // still catches such a request when someone adds it to both the dictionary and kCells, where
    // the comparison of the sets would pass.
    for (const char* absent : {"M_IrNoteFlterTrHwTree", "M_IrNoteFlterTsHwTree", "M_IrNoteCondFlterTrHwTree",
                               "M_IrNoteVolFlterTsHwTree", "M_IrNoteSglRAccrTrBdt", "M_IrNoteRatCombiHwTree",
                               "M_IrNoteCombiCRHwMc", "M_IrNoteDualRAccrAvgFlterBdt"}) {
        EXPECT_EQ(0u, got.count(absent)) << absent;
    }
}

}  // namespace
