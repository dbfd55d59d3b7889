// Member lists of the interest-rate swap requests: the payoff word, the
// feature code and the model code of the class name decide the members; the
// grid of cells is fixed; a swap is the note of the same cell plus its
// second leg.
#include <gtest/gtest.h>
#include <string.h>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "msg_dic.h"
#include "products_util.h"

#include "msgschema_all.h"

// Derives the expected members of a swap request from its class name and holds the result against
// the real class and the message dictionary. MembersOf cuts the name into payoff word, feature
// code and model code, looks each up in a table and merges what they bring into one list sorted by
// tag. kCells is the shared input of the three tests: one compares each class with its derived
// list, one checks that the table and the dictionary agree on which requests exist, and one
// compares swaps with the note requests they extend.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// One swap request: its factory, its message number and its class name. The name is more than a
// label, because MembersOf parses it and the tests compare it with the dictionary, so it has to be
// spelled exactly like the class.
struct SwapCell {
    CMsgBase* (*make)();
    int num;
    const char* cls;
};

// Every swap request, in message number order.
const SwapCell kCells[] = {
    {MK(M_IrSwapVanilla), 3890, "M_IrSwapVanilla"},
    {MK(M_IrSwapVanillaHwTree), 3891, "M_IrSwapVanillaHwTree"},
    {MK(M_IrSwapVanillaHwMc), 3892, "M_IrSwapVanillaHwMc"},
    {MK(M_IrSwapVanillaBdt), 3893, "M_IrSwapVanillaBdt"},
    {MK(M_IrSwapBasis), 3894, "M_IrSwapBasis"},
    {MK(M_IrSwapBasisHwTree), 3895, "M_IrSwapBasisHwTree"},
    {MK(M_IrSwapBasisHwMc), 3896, "M_IrSwapBasisHwMc"},
    {MK(M_IrSwapBasisBdt), 3897, "M_IrSwapBasisBdt"},
    {MK(M_IrSwapFlterHwTree), 3898, "M_IrSwapFlterHwTree"},
    {MK(M_IrSwapFlterHwMc), 3899, "M_IrSwapFlterHwMc"},
    {MK(M_IrSwapFlterBdt), 3900, "M_IrSwapFlterBdt"},
    {MK(M_IrSwapFlterCpBdt), 3901, "M_IrSwapFlterCpBdt"},
    {MK(M_IrSwapFlterCpHwTree), 3902, "M_IrSwapFlterCpHwTree"},
    {MK(M_IrSwapFlterGrHwTree), 3903, "M_IrSwapFlterGrHwTree"},
    {MK(M_IrSwapFlterFsHwTree), 3904, "M_IrSwapFlterFsHwTree"},
    {MK(M_IrSwapFlterGsHwTree), 3905, "M_IrSwapFlterGsHwTree"},
    {MK(M_IrSwapFlterCpHwMc), 3906, "M_IrSwapFlterCpHwMc"},
    {MK(M_IrSwapFlterGrHwMc), 3907, "M_IrSwapFlterGrHwMc"},
    {MK(M_IrSwapFlterTrHwMc), 3908, "M_IrSwapFlterTrHwMc"},
    {MK(M_IrSwapFlterFsHwMc), 3909, "M_IrSwapFlterFsHwMc"},
    {MK(M_IrSwapFlterGsHwMc), 3910, "M_IrSwapFlterGsHwMc"},
    {MK(M_IrSwapFlterTsHwMc), 3911, "M_IrSwapFlterTsHwMc"},
    {MK(M_IrSwapAvgFlterHwTree), 3912, "M_IrSwapAvgFlterHwTree"},
    {MK(M_IrSwapAvgFlterHwMc), 3913, "M_IrSwapAvgFlterHwMc"},
    {MK(M_IrSwapAvgFlterCpHwTree), 3914, "M_IrSwapAvgFlterCpHwTree"},
    {MK(M_IrSwapAvgFlterGrHwTree), 3915, "M_IrSwapAvgFlterGrHwTree"},
    {MK(M_IrSwapAvgFlterFsHwTree), 3916, "M_IrSwapAvgFlterFsHwTree"},
    {MK(M_IrSwapAvgFlterGsHwTree), 3917, "M_IrSwapAvgFlterGsHwTree"},
    {MK(M_IrSwapAvgFlterCpHwMc), 3918, "M_IrSwapAvgFlterCpHwMc"},
    {MK(M_IrSwapAvgFlterGrHwMc), 3919, "M_IrSwapAvgFlterGrHwMc"},
    {MK(M_IrSwapAvgFlterTrHwMc), 3920, "M_IrSwapAvgFlterTrHwMc"},
    {MK(M_IrSwapAvgFlterFsHwMc), 3921, "M_IrSwapAvgFlterFsHwMc"},
    {MK(M_IrSwapAvgFlterGsHwMc), 3922, "M_IrSwapAvgFlterGsHwMc"},
    {MK(M_IrSwapAvgFlterTsHwMc), 3923, "M_IrSwapAvgFlterTsHwMc"},
    {MK(M_IrSwapHighFlterHwTree), 3924, "M_IrSwapHighFlterHwTree"},
    {MK(M_IrSwapHighFlterHwMc), 3925, "M_IrSwapHighFlterHwMc"},
    {MK(M_IrSwapHighFlterCpHwTree), 3926, "M_IrSwapHighFlterCpHwTree"},
    {MK(M_IrSwapHighFlterGrHwTree), 3927, "M_IrSwapHighFlterGrHwTree"},
    {MK(M_IrSwapHighFlterCpHwMc), 3928, "M_IrSwapHighFlterCpHwMc"},
    {MK(M_IrSwapHighFlterGrHwMc), 3929, "M_IrSwapHighFlterGrHwMc"},
    {MK(M_IrSwapHighFlterTrHwMc), 3930, "M_IrSwapHighFlterTrHwMc"},
    {MK(M_IrSwapLowFlterHwTree), 3931, "M_IrSwapLowFlterHwTree"},
    {MK(M_IrSwapLowFlterHwMc), 3932, "M_IrSwapLowFlterHwMc"},
    {MK(M_IrSwapLowFlterCpHwTree), 3933, "M_IrSwapLowFlterCpHwTree"},
    {MK(M_IrSwapLowFlterGrHwTree), 3934, "M_IrSwapLowFlterGrHwTree"},
    {MK(M_IrSwapLowFlterCpHwMc), 3935, "M_IrSwapLowFlterCpHwMc"},
    {MK(M_IrSwapLowFlterGrHwMc), 3936, "M_IrSwapLowFlterGrHwMc"},
    {MK(M_IrSwapLowFlterTrHwMc), 3937, "M_IrSwapLowFlterTrHwMc"},
    {MK(M_IrSwapCondFlterHwTree), 3938, "M_IrSwapCondFlterHwTree"},
    {MK(M_IrSwapCondFlterHwMc), 3939, "M_IrSwapCondFlterHwMc"},
    {MK(M_IrSwapCondFlterCpHwTree), 3940, "M_IrSwapCondFlterCpHwTree"},
    {MK(M_IrSwapCondFlterGrHwTree), 3941, "M_IrSwapCondFlterGrHwTree"},
    {MK(M_IrSwapCondFlterFsHwTree), 3942, "M_IrSwapCondFlterFsHwTree"},
    {MK(M_IrSwapCondFlterGsHwTree), 3943, "M_IrSwapCondFlterGsHwTree"},
    {MK(M_IrSwapCondFlterCpHwMc), 3944, "M_IrSwapCondFlterCpHwMc"},
    {MK(M_IrSwapCondFlterGrHwMc), 3945, "M_IrSwapCondFlterGrHwMc"},
    {MK(M_IrSwapCondFlterTrHwMc), 3946, "M_IrSwapCondFlterTrHwMc"},
    {MK(M_IrSwapCondFlterFsHwMc), 3947, "M_IrSwapCondFlterFsHwMc"},
    {MK(M_IrSwapCondFlterGsHwMc), 3948, "M_IrSwapCondFlterGsHwMc"},
    {MK(M_IrSwapCondFlterTsHwMc), 3949, "M_IrSwapCondFlterTsHwMc"},
    {MK(M_IrSwapDualCondFlterHwTree), 3950, "M_IrSwapDualCondFlterHwTree"},
    {MK(M_IrSwapDualCondFlterHwMc), 3951, "M_IrSwapDualCondFlterHwMc"},
    {MK(M_IrSwapDualCondFlterCpHwTree), 3952, "M_IrSwapDualCondFlterCpHwTree"},
    {MK(M_IrSwapDualCondFlterGrHwTree), 3953, "M_IrSwapDualCondFlterGrHwTree"},
    {MK(M_IrSwapDualCondFlterCpHwMc), 3954, "M_IrSwapDualCondFlterCpHwMc"},
    {MK(M_IrSwapDualCondFlterGrHwMc), 3955, "M_IrSwapDualCondFlterGrHwMc"},
    {MK(M_IrSwapDualCondFlterTrHwMc), 3956, "M_IrSwapDualCondFlterTrHwMc"},
    {MK(M_IrSwapVolFlterHwTree), 3957, "M_IrSwapVolFlterHwTree"},
    {MK(M_IrSwapVolFlterHwMc), 3958, "M_IrSwapVolFlterHwMc"},
    {MK(M_IrSwapVolFlterBdt), 3959, "M_IrSwapVolFlterBdt"},
    {MK(M_IrSwapVolFlterCpBdt), 3960, "M_IrSwapVolFlterCpBdt"},
    {MK(M_IrSwapVolFlterCpHwTree), 3961, "M_IrSwapVolFlterCpHwTree"},
    {MK(M_IrSwapVolFlterGrHwTree), 3962, "M_IrSwapVolFlterGrHwTree"},
    {MK(M_IrSwapVolFlterFsHwTree), 3963, "M_IrSwapVolFlterFsHwTree"},
    {MK(M_IrSwapVolFlterGsHwTree), 3964, "M_IrSwapVolFlterGsHwTree"},
    {MK(M_IrSwapVolFlterCpHwMc), 3965, "M_IrSwapVolFlterCpHwMc"},
    {MK(M_IrSwapVolFlterGrHwMc), 3966, "M_IrSwapVolFlterGrHwMc"},
    {MK(M_IrSwapVolFlterTrHwMc), 3967, "M_IrSwapVolFlterTrHwMc"},
    {MK(M_IrSwapVolFlterFsHwMc), 3968, "M_IrSwapVolFlterFsHwMc"},
    {MK(M_IrSwapVolFlterGsHwMc), 3969, "M_IrSwapVolFlterGsHwMc"},
    {MK(M_IrSwapVolFlterTsHwMc), 3970, "M_IrSwapVolFlterTsHwMc"},
    {MK(M_IrSwapAvgVolFlterHwTree), 3971, "M_IrSwapAvgVolFlterHwTree"},
    {MK(M_IrSwapAvgVolFlterHwMc), 3972, "M_IrSwapAvgVolFlterHwMc"},
    {MK(M_IrSwapAvgVolFlterCpHwTree), 3973, "M_IrSwapAvgVolFlterCpHwTree"},
    {MK(M_IrSwapAvgVolFlterGrHwTree), 3974, "M_IrSwapAvgVolFlterGrHwTree"},
    {MK(M_IrSwapAvgVolFlterFsHwTree), 3975, "M_IrSwapAvgVolFlterFsHwTree"},
    {MK(M_IrSwapAvgVolFlterGsHwTree), 3976, "M_IrSwapAvgVolFlterGsHwTree"},
    {MK(M_IrSwapAvgVolFlterCpHwMc), 3977, "M_IrSwapAvgVolFlterCpHwMc"},
    {MK(M_IrSwapAvgVolFlterGrHwMc), 3978, "M_IrSwapAvgVolFlterGrHwMc"},
    {MK(M_IrSwapAvgVolFlterTrHwMc), 3979, "M_IrSwapAvgVolFlterTrHwMc"},
    {MK(M_IrSwapAvgVolFlterFsHwMc), 3980, "M_IrSwapAvgVolFlterFsHwMc"},
    {MK(M_IrSwapAvgVolFlterGsHwMc), 3981, "M_IrSwapAvgVolFlterGsHwMc"},
    {MK(M_IrSwapAvgVolFlterTsHwMc), 3982, "M_IrSwapAvgVolFlterTsHwMc"},
    {MK(M_IrSwapMultiRAccrHwTree), 3983, "M_IrSwapMultiRAccrHwTree"},
    {MK(M_IrSwapMultiRAccrHwMc), 3984, "M_IrSwapMultiRAccrHwMc"},
    {MK(M_IrSwapMultiRAccrCpHwTree), 3985, "M_IrSwapMultiRAccrCpHwTree"},
    {MK(M_IrSwapMultiRAccrGrHwTree), 3986, "M_IrSwapMultiRAccrGrHwTree"},
    {MK(M_IrSwapMultiRAccrCpHwMc), 3987, "M_IrSwapMultiRAccrCpHwMc"},
    {MK(M_IrSwapMultiRAccrGrHwMc), 3988, "M_IrSwapMultiRAccrGrHwMc"},
    {MK(M_IrSwapMultiRAccrTrHwMc), 3989, "M_IrSwapMultiRAccrTrHwMc"},
    {MK(M_IrSwapSglRAccrHwTree), 3990, "M_IrSwapSglRAccrHwTree"},
    {MK(M_IrSwapSglRAccrHwMc), 3991, "M_IrSwapSglRAccrHwMc"},
    {MK(M_IrSwapSglRAccrBdt), 3992, "M_IrSwapSglRAccrBdt"},
    {MK(M_IrSwapSglRAccrCpBdt), 3993, "M_IrSwapSglRAccrCpBdt"},
    {MK(M_IrSwapSglRAccrCpHwTree), 3994, "M_IrSwapSglRAccrCpHwTree"},
    {MK(M_IrSwapSglRAccrGrHwTree), 3995, "M_IrSwapSglRAccrGrHwTree"},
    {MK(M_IrSwapSglRAccrFsHwTree), 3996, "M_IrSwapSglRAccrFsHwTree"},
    {MK(M_IrSwapSglRAccrGsHwTree), 3997, "M_IrSwapSglRAccrGsHwTree"},
    {MK(M_IrSwapSglRAccrCpHwMc), 3998, "M_IrSwapSglRAccrCpHwMc"},
    {MK(M_IrSwapSglRAccrGrHwMc), 3999, "M_IrSwapSglRAccrGrHwMc"},
    {MK(M_IrSwapSglRAccrTrHwMc), 4000, "M_IrSwapSglRAccrTrHwMc"},
    {MK(M_IrSwapSglRAccrFsHwMc), 4001, "M_IrSwapSglRAccrFsHwMc"},
    {MK(M_IrSwapSglRAccrGsHwMc), 4002, "M_IrSwapSglRAccrGsHwMc"},
    {MK(M_IrSwapSglRAccrTsHwMc), 4003, "M_IrSwapSglRAccrTsHwMc"},
    {MK(M_IrSwapSglRAccrFlterHwTree), 4004, "M_IrSwapSglRAccrFlterHwTree"},
    {MK(M_IrSwapSglRAccrFlterHwMc), 4005, "M_IrSwapSglRAccrFlterHwMc"},
    {MK(M_IrSwapSglRAccrFlterCpHwTree), 4006, "M_IrSwapSglRAccrFlterCpHwTree"},
    {MK(M_IrSwapSglRAccrFlterGrHwTree), 4007, "M_IrSwapSglRAccrFlterGrHwTree"},
    {MK(M_IrSwapSglRAccrFlterFsHwTree), 4008, "M_IrSwapSglRAccrFlterFsHwTree"},
    {MK(M_IrSwapSglRAccrFlterGsHwTree), 4009, "M_IrSwapSglRAccrFlterGsHwTree"},
    {MK(M_IrSwapSglRAccrFlterCpHwMc), 4010, "M_IrSwapSglRAccrFlterCpHwMc"},
    {MK(M_IrSwapSglRAccrFlterGrHwMc), 4011, "M_IrSwapSglRAccrFlterGrHwMc"},
    {MK(M_IrSwapSglRAccrFlterTrHwMc), 4012, "M_IrSwapSglRAccrFlterTrHwMc"},
    {MK(M_IrSwapSglRAccrFlterFsHwMc), 4013, "M_IrSwapSglRAccrFlterFsHwMc"},
    {MK(M_IrSwapSglRAccrFlterGsHwMc), 4014, "M_IrSwapSglRAccrFlterGsHwMc"},
    {MK(M_IrSwapSglRAccrFlterTsHwMc), 4015, "M_IrSwapSglRAccrFlterTsHwMc"},
    {MK(M_IrSwapSglRAccrAvgFlterHwTree), 4016, "M_IrSwapSglRAccrAvgFlterHwTree"},
    {MK(M_IrSwapSglRAccrAvgFlterHwMc), 4017, "M_IrSwapSglRAccrAvgFlterHwMc"},
    {MK(M_IrSwapSglRAccrAvgFlterCpHwTree), 4018, "M_IrSwapSglRAccrAvgFlterCpHwTree"},
    {MK(M_IrSwapSglRAccrAvgFlterGrHwTree), 4019, "M_IrSwapSglRAccrAvgFlterGrHwTree"},
    {MK(M_IrSwapSglRAccrAvgFlterCpHwMc), 4020, "M_IrSwapSglRAccrAvgFlterCpHwMc"},
    {MK(M_IrSwapSglRAccrAvgFlterGrHwMc), 4021, "M_IrSwapSglRAccrAvgFlterGrHwMc"},
    {MK(M_IrSwapSglRAccrAvgFlterTrHwMc), 4022, "M_IrSwapSglRAccrAvgFlterTrHwMc"},
    {MK(M_IrSwapDualRAccrHwTree), 4023, "M_IrSwapDualRAccrHwTree"},
    {MK(M_IrSwapDualRAccrHwMc), 4024, "M_IrSwapDualRAccrHwMc"},
    {MK(M_IrSwapDualRAccrCpHwTree), 4025, "M_IrSwapDualRAccrCpHwTree"},
    {MK(M_IrSwapDualRAccrGrHwTree), 4026, "M_IrSwapDualRAccrGrHwTree"},
    {MK(M_IrSwapDualRAccrFsHwTree), 4027, "M_IrSwapDualRAccrFsHwTree"},
    {MK(M_IrSwapDualRAccrGsHwTree), 4028, "M_IrSwapDualRAccrGsHwTree"},
    {MK(M_IrSwapDualRAccrCpHwMc), 4029, "M_IrSwapDualRAccrCpHwMc"},
    {MK(M_IrSwapDualRAccrGrHwMc), 4030, "M_IrSwapDualRAccrGrHwMc"},
    {MK(M_IrSwapDualRAccrTrHwMc), 4031, "M_IrSwapDualRAccrTrHwMc"},
    {MK(M_IrSwapDualRAccrFsHwMc), 4032, "M_IrSwapDualRAccrFsHwMc"},
    {MK(M_IrSwapDualRAccrGsHwMc), 4033, "M_IrSwapDualRAccrGsHwMc"},
    {MK(M_IrSwapDualRAccrTsHwMc), 4034, "M_IrSwapDualRAccrTsHwMc"},
    {MK(M_IrSwapDualRAccrFlterHwTree), 4035, "M_IrSwapDualRAccrFlterHwTree"},
    {MK(M_IrSwapDualRAccrFlterHwMc), 4036, "M_IrSwapDualRAccrFlterHwMc"},
    {MK(M_IrSwapDualRAccrFlterCpHwTree), 4037, "M_IrSwapDualRAccrFlterCpHwTree"},
    {MK(M_IrSwapDualRAccrFlterGrHwTree), 4038, "M_IrSwapDualRAccrFlterGrHwTree"},
    {MK(M_IrSwapDualRAccrFlterCpHwMc), 4039, "M_IrSwapDualRAccrFlterCpHwMc"},
    {MK(M_IrSwapDualRAccrFlterGrHwMc), 4040, "M_IrSwapDualRAccrFlterGrHwMc"},
    {MK(M_IrSwapDualRAccrFlterTrHwMc), 4041, "M_IrSwapDualRAccrFlterTrHwMc"},
    {MK(M_IrSwapDualRAccrAvgFlterHwTree), 4042, "M_IrSwapDualRAccrAvgFlterHwTree"},
    {MK(M_IrSwapDualRAccrAvgFlterHwMc), 4043, "M_IrSwapDualRAccrAvgFlterHwMc"},
    {MK(M_IrSwapDualRAccrAvgFlterCpHwTree), 4044, "M_IrSwapDualRAccrAvgFlterCpHwTree"},
    {MK(M_IrSwapDualRAccrAvgFlterGrHwTree), 4045, "M_IrSwapDualRAccrAvgFlterGrHwTree"},
    {MK(M_IrSwapDualRAccrAvgFlterCpHwMc), 4046, "M_IrSwapDualRAccrAvgFlterCpHwMc"},
    {MK(M_IrSwapDualRAccrAvgFlterGrHwMc), 4047, "M_IrSwapDualRAccrAvgFlterGrHwMc"},
    {MK(M_IrSwapDualRAccrAvgFlterTrHwMc), 4048, "M_IrSwapDualRAccrAvgFlterTrHwMc"},
    {MK(M_IrSwapFlterCombiHwTree), 4049, "M_IrSwapFlterCombiHwTree"},
    {MK(M_IrSwapFlterCombiHwMc), 4050, "M_IrSwapFlterCombiHwMc"},
    {MK(M_IrSwapFlterCombiCpHwTree), 4051, "M_IrSwapFlterCombiCpHwTree"},
    {MK(M_IrSwapFlterCombiGrHwTree), 4052, "M_IrSwapFlterCombiGrHwTree"},
    {MK(M_IrSwapFlterCombiFsHwTree), 4053, "M_IrSwapFlterCombiFsHwTree"},
    {MK(M_IrSwapFlterCombiGsHwTree), 4054, "M_IrSwapFlterCombiGsHwTree"},
    {MK(M_IrSwapFlterCombiCpHwMc), 4055, "M_IrSwapFlterCombiCpHwMc"},
    {MK(M_IrSwapFlterCombiGrHwMc), 4056, "M_IrSwapFlterCombiGrHwMc"},
    {MK(M_IrSwapFlterCombiTrHwMc), 4057, "M_IrSwapFlterCombiTrHwMc"},
    {MK(M_IrSwapFlterCombiFsHwMc), 4058, "M_IrSwapFlterCombiFsHwMc"},
    {MK(M_IrSwapFlterCombiGsHwMc), 4059, "M_IrSwapFlterCombiGsHwMc"},
    {MK(M_IrSwapFlterCombiTsHwMc), 4060, "M_IrSwapFlterCombiTsHwMc"},
    {MK(M_IrSwapRatCombiHwMc), 4061, "M_IrSwapRatCombiHwMc"},
    {MK(M_IrSwapRatCombiCpHwMc), 4062, "M_IrSwapRatCombiCpHwMc"},
    {MK(M_IrSwapRatCombiGrHwMc), 4063, "M_IrSwapRatCombiGrHwMc"},
    {MK(M_IrSwapRatCombiTrHwMc), 4064, "M_IrSwapRatCombiTrHwMc"},
    {MK(M_IrSwapRatCombiFsHwMc), 4065, "M_IrSwapRatCombiFsHwMc"},
    {MK(M_IrSwapRatCombiGsHwMc), 4066, "M_IrSwapRatCombiGsHwMc"},
    {MK(M_IrSwapRatCombiTsHwMc), 4067, "M_IrSwapRatCombiTsHwMc"},
    {MK(M_IrSwapCombiCRCpHwMc), 4543, "M_IrSwapCombiCRCpHwMc"},
};

// The payoff word and the members it brings.
struct Payoff {
    // The text that follows M_IrSwap in the class name. One word may be the start of another, as
    // Flter is of FlterCombi, and the lookup has to allow for that.
    const char* word;
    // The order here is free, since MembersOf sorts the complete list.
    std::vector<MemberSpec> members;
    bool secondLeg;   // mIrVanillaB
};

// The table is built on the first call and lives until the program ends, so MembersOf may keep
// pointers to its entries. Vanilla and Basis bring two legs of their own and take no mIrVanillaB;
// every other payoff brings one leg and has the flag set.
const std::vector<Payoff>& Payoffs() {
    static const std::vector<Payoff> v = {
        {"Vanilla", {{4645, "mIrFixed", 3657}, {4698, "mIrVanilla", 3658}}, false},
        {"Basis", {{4698, "mIrVanilla", 3658}, {4699, "mIrVanilla2", 3658}}, false},
        {"Flter", {{4649, "mIrFloater", 3660}}, true},
        {"AvgFlter", {{4617, "mIrAvg", 3661}}, true},
        {"HighFlter", {{4655, "mIrHighest", 3662}}, true},
        {"LowFlter", {{4662, "mIrLowest", 3663}}, true},
        {"CondFlter", {{4626, "mIrCondFloater", 3666}}, true},
        {"DualCondFlter", {{4641, "mIrDualCondFloater", 3667}}, true},
        {"VolFlter", {{4704, "mIrVolatility", 3664}}, true},
        {"AvgVolFlter", {{4620, "mIrAvgVolatility", 3665}}, true},
        {"MultiRAccr", {{4665, "mIrMultiAccrFixed", 3668}}, true},
        {"SglRAccr", {{4685, "mIrSingleAccrFixed", 3669}}, true},
        {"SglRAccrFlter", {{4688, "mIrSingleAccrFloater", 3670}}, true},
        {"SglRAccrAvgFlter", {{4682, "mIrSingleAccrAvg", 3671}}, true},
        {"DualRAccr", {{4635, "mIrDualAccrFixed", 3672}}, true},
        {"DualRAccrFlter", {{4638, "mIrDualAccrFloater", 3673}}, true},
        {"DualRAccrAvgFlter", {{4632, "mIrDualAccrAvg", 3674}}, true},
        {"FlterCombi", {{4650, "mIrFloaterCombi", 3677}}, true},
        {"RatCombi", {{4678, "mIrRatchetCombi", 3678}}, true},
        {"CombiCR", {{5170, "mIrCombiCR", 4541}}, true},
    };
    return v;
}

// A name part and the members it adds, used for model codes and for feature codes alike.
struct Code {
    const char* code;
    std::vector<MemberSpec> members;
};

// The entry with the empty code stands for a name without a model, such as M_IrSwapBasis. It must
// stay last: every string ends with the empty string, and MembersOf takes the first entry that
// fits, so placed earlier it would hide the entries after it.
const std::vector<Code>& Models() {
    static const std::vector<Code> v = {
        {"HwTree", {{4600, "mIrEffSensTreeParam", 3700}, {4661, "mIrHwTreeParam", 3688}}},
        {"HwMc", {{4599, "mIrEffSensMcParam", 3701}, {4658, "mIrHwMcParam", 3689}}},
        {"Bdt", {{4600, "mIrEffSensTreeParam", 3700}, {4623, "mIrBdtParam", 3687}}},
        {"", {{4595, "bDiffSensYN", 0}, {4600, "mIrEffSensTreeParam", 3700}, {4644, "mIrParam", 3686}}},
    };
    return v;
}

// Here the empty code means that the swap has no feature and adds no members. The position of the
// entries does not matter, because MembersOf compares the whole remaining text with the code.
const std::vector<Code>& Features() {
    static const std::vector<Code> v = {
        {"Cp", {{4624, "mIrCancelable", 3680}}},        {"Fs", {{4648, "mIrFlipSwitching", 3683}}},
        {"Gr", {{4696, "mIrTriggerRedemption", 3681}}}, {"Gs", {{4697, "mIrTriggerSwitching", 3684}}},
        {"Tr", {{4693, "mIrTargetRedemption", 3682}}},  {"Ts", {{4694, "mIrTargetSwitching", 3685}}},
        {"", {}},
    };
    return v;
}

bool EndsWith(const std::string& s, const std::string& e) {
    // The size test has to come first: with a suffix longer than the string the unsigned
    // subtraction would wrap round to a huge position and compare would throw. An empty suffix
    // gives true for any string.
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// The members that the class name calls for, in tag order; false when the
// name does not parse.
bool MembersOf(const std::string& cls, std::vector<MemberSpec>* out) {
    // M_IrSwapSglRAccrFlterCpHwTree shows the steps. Without the prefix it is
    // SglRAccrFlterCpHwTree; the payoff SglRAccrFlter leaves CpHwTree, the model HwTree leaves Cp,
    // and Cp is a feature. With the notional and the second leg the tags are 4600, 4624, 4661,
    // 4675, 4688 and 4700.
    const std::string pre = "M_IrSwap";
    // A name shorter than the prefix is handled as well: compare looks at the characters there are
    // and reports a difference.
    if (cls.compare(0, pre.size(), pre) != 0) return false;
    std::string rest = cls.substr(pre.size());
    const Payoff* pay = nullptr;
    for (const Payoff& p : Payoffs()) {
        std::string w = p.word;
        // The longest fitting word wins, whatever the order of the table. FlterCombiHwMc begins
        // with both Flter and FlterCombi; with the shorter one the text Combi would be left over,
        // which is no feature, and the name would fail to parse.
        if (rest.compare(0, w.size(), w) == 0 && (!pay || w.size() > strlen(pay->word))) pay = &p;
    }
    // No payoff word fits, so the name is rejected before pay is used.
    if (!pay) return false;
    rest = rest.substr(strlen(pay->word));
    const Code* model = nullptr;
    for (const Code& m : Models()) {
        // The model is read from the end of the name because the feature, if there is one, stands
        // between payoff and model.
        if (EndsWith(rest, m.code)) {
            model = &m;
            break;
        }
    }
    if (!model) return false;
    // Removing the model code leaves only the feature code, or nothing. For the empty model code
    // the length is zero and the text stays whole.
    rest = rest.substr(0, rest.size() - strlen(model->code));
    const Code* feature = nullptr;
    for (const Code& f : Features()) {
        // The whole remainder must match, so an unknown code or leftover letters are refused and
        // not passed over.
        if (rest == f.code) feature = &f;
    }
    if (!feature) return false;
    // A copy, because the list grows below and the payoff table is shared by all later calls.
    std::vector<MemberSpec> m = pay->members;
    m.insert(m.end(), model->members.begin(), model->members.end());
    m.insert(m.end(), feature->members.begin(), feature->members.end());
    // The notional belongs to every swap of the grid, whatever its payoff, model or feature.
    m.push_back({4675, "mIrNotionalInfo", 3618});
    // The floating second leg has element 3659 here, not the 3658 of mIrVanilla.
    if (pay->secondLeg) m.push_back({4700, "mIrVanillaB", 3659});
    // The parts were joined by origin, not by tag, so they need sorting before they can serve as a
    // layout. No tag occurs in two of the parts that meet here, so the order is fully determined.
    // For M_IrSwapVanilla it comes out as 4595, 4600, 4644, 4645, 4675, 4698.
    std::sort(m.begin(), m.end(), [](const MemberSpec& a, const MemberSpec& b) { return a.tag < b.tag; });
    *out = m;
    // The output is written only when the whole name has parsed; on each earlier return of false
    // the caller's list is unchanged.
    return true;
}

// Covers every cell, including the Basis, RatCombi and CombiCR swaps that the comparison with the
// notes does not take in.
TEST(ProductsSwapsLayout, MembersFollowTheClassName) {
    for (const SwapCell& c : kCells) {
        std::vector<MemberSpec> m;
        // A name that does not parse ends the test, as there would be no member list to compare
        // with.
        ASSERT_TRUE(MembersOf(c.cls, &m)) << c.cls;
        std::unique_ptr<CMsgBase> o(c.make());
        ExpectLayout(*o, c.num, c.cls, m);
    }
}

// The cells of the grid are all the swap requests: every message from 3890
// to 4067 is one of them, and no other feature or model cell exists (no Tr
// or Ts on a tree, no feature with Bdt but Cp, no model-free floater).
TEST(ProductsSwapsLayout, GridOfCells) {
    // Collects the numbers of the table for the lookup in the loop below.
    std::set<int> nums;
    for (const SwapCell& c : kCells) nums.insert(c.num);
    // Both sides are checked for each number: the dictionary must know it and the table must
    // contain it. A request missing from kCells is therefore reported here and cannot silently
    // escape the other tests. M_IrSwapCombiCRCpHwMc, 4543, lies outside this range and is reached
    // by the next loop.
    for (int n = 3890; n <= 4067; n++) {
        CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(n);
        EXPECT_TRUE(info != nullptr) << n;
        EXPECT_TRUE(nums.count(n)) << n;
    }
    for (const SwapCell& c : kCells) {
        CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(c.num);
        // Guards the calls on info that follow; a cell without a dictionary entry ends the test.
        ASSERT_NE(nullptr, info) << c.cls;
        EXPECT_STREQ(c.cls + 2, info->GetMsgName().ToStr());   // without "M_"
        std::string s = c.cls;
        // Bdt counts as a tree here, so both kinds of tree are held to the rule about target
        // features.
        bool tree = EndsWith(s, "HwTree") || EndsWith(s, "Bdt");
        if (tree) {
            // 4693 is the member of the Tr feature and 4694 that of Ts.
            EXPECT_FALSE(info->IsDefinedTag(4693)) << s;
            EXPECT_FALSE(info->IsDefinedTag(4694)) << s;
        }
        if (EndsWith(s, "Bdt")) {
            // These are the tags of Fs, Tr, Ts, Gr and Gs, that is, of every feature but Cp. Tag
            // 4624 is left out of the list because Cp does occur together with Bdt.
            for (int t : {4648, 4693, 4694, 4696, 4697}) EXPECT_FALSE(info->IsDefinedTag(t)) << s << " " << t;
        }
    }
    // A feature with the Black-Derman-Toy tree: the two Cp cells only.
    int cpBdt = 0;
    // The names are counted in the table, not in the dictionary, so a new Bdt cell with Cp changes
    // the count below.
    for (const SwapCell& c : kCells)
        if (EndsWith(c.cls, "CpBdt")) cpBdt++;
    // The three are 3901, 3960 and 3993.
    EXPECT_EQ(3, cpBdt);   // floater, volatility floater, single range accrual
}

// A floater-type swap is the note request of the same cell (178 lower, M_IrNote
// in place of M_IrSwap) with the second leg added; a vanilla swap is its note
// (174 lower) with the fixed leg added.
void ExpectNotePlus(const SwapCell& c, int offset, int extraTag) {
    // Adds the class name to each failure reported below, which is needed because the same checks
    // run for many cells.
    SCOPED_TRACE(c.cls);
    CMsgInfo* swap = MA_GetMsgDic()->GetMsgInfo(c.num);
    // The offset leads from the swap to its note: 3898 with 178 gives 3720, and 3890 with 174
    // gives 3716.
    CMsgInfo* note = MA_GetMsgDic()->GetMsgInfo(c.num - offset);
    // A failed assertion leaves only this function, so the caller still goes on to the next cell.
    ASSERT_TRUE(swap && note);
    // The dictionary holds names without M_, so M_IrSwapFlterCpHwMc has to meet IrNoteFlterCpHwMc.
    // This also proves that the offset has led to the right note and not just to some existing
    // message. The name must begin with M_IrSwap, because that many characters are skipped
    // unchecked.
    std::string want = std::string("IrNote") + (c.cls + strlen("M_IrSwap"));
    EXPECT_STREQ(want.c_str(), note->GetMsgName().ToStr());
    std::vector<int> a, b;
    // Takes the swap's tags in dictionary order and leaves out the added leg, so what remains
    // should be the note's own list.
    for (int i = 0; i < swap->GetNoTags(); i++)
        if (swap->GetTagNumAt(i) != extraTag) a.push_back(swap->GetTagNumAt(i));
    for (int i = 0; i < note->GetNoTags(); i++) b.push_back(note->GetTagNumAt(i));
    // Comparing vectors checks the order of the tags as well as the tags themselves.
    EXPECT_EQ(b, a);
    // The filtered lists would also be equal if the swap had no additional leg at all. The count
    // rules that out and, together with the line above, shows that the extra tag occurs exactly
    // once.
    EXPECT_EQ(note->GetNoTags() + 1, swap->GetNoTags());
    EXPECT_TRUE(swap->IsDefinedTag(extraTag));
    // Equal tags do not yet mean equal members, so the name and the element number are compared
    // for each tag of the note.
    for (int t : b) {
        CTagInfo* x = swap->GetTagInfo(t);
        CTagInfo* y = note->GetTagInfo(t);
        // The list comparison above does not stop the function when it fails, so a tag may be
        // absent from the swap here; the assertion keeps the null pointer from being used.
        ASSERT_TRUE(x && y) << t;
        EXPECT_STREQ(y->m_sTagName.ToStr(), x->m_sTagName.ToStr()) << t;
        EXPECT_EQ(y->m_iSubMsgNum, x->m_iSubMsgNum) << t;
    }
}

TEST(ProductsSwapsLayout, SwapIsNotePlusSecondLeg) {
    for (const SwapCell& c : kCells) {
        // The range begins with the first floater cell and ends with the last FlterCombi cell,
        // 4060, whose note is 3882. The added tag is that of mIrVanillaB.
        if (c.num >= 3898 && c.num <= 4060)
            ExpectNotePlus(c, 178, 4700);
        else if (c.num <= 3893)
            ExpectNotePlus(c, 174, 4645);
    }
}

}  // namespace
