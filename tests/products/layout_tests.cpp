// Member lists of the product classes: which members each class has, in
// which order, under which tags and with which element classes, checked on
// the class (its dump) and on the dictionary (its rows).
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "msg_dic.h"
#include "products_util.h"

#include "msgschema_all.h"

// The lambda captures nothing and so converts to MakeFn. The tables can name a class without
// creating an object of it; a test gets a new one per call and has to delete it.
#define MK(C) []() -> CMsgBase* { return new C; }

namespace {

// Gives the caller ownership of the object returned; the tests put it straight into a unique_ptr.
typedef CMsgBase* (*MakeFn)();
// Fills a column of a table row when the request has no such member. It is recognised by its null
// name, not by its tag of 0, and has to be taken out by ByTag before a list goes to ExpectLayout.
// In a real entry the third value is the message number of the nested class, and 0 there means a
// plain value.
const MemberSpec NONE = {0, nullptr, 0};

// Turns a list collected in any order into the expected member order, which is by ascending tag.
// For M_EqAmr the collected tags are 4532 to 4537, 4485, the placeholder, 4530 and 4566; the
// result is 4485, 4530, 4532 to 4537, 4566. The vector is taken by value, so the caller's list
// stays as it was.
std::vector<MemberSpec> ByTag(std::vector<MemberSpec> v) {
    // remove_if moves the entries to keep to the front and erase cuts off what is left behind
    // them. If a placeholder stayed in, its tag 0 would sort it to the front as a member without a
    // name.
    v.erase(std::remove_if(v.begin(), v.end(), [](const MemberSpec& m) { return m.name == nullptr; }),
            v.end());
    // std::sort does not keep the order of equal keys, so the result is fixed only because no tag
    // occurs twice within one request.
    std::sort(v.begin(), v.end(), [](const MemberSpec& a, const MemberSpec& b) { return a.tag < b.tag; });
    return v;
}

// The six members shared by the option, series forward and step-down requests. The tags run from
// 4532 to 4537 without a gap and are kept in ascending order, because the step-down test inserts
// this block as it stands, without sorting. Tags 4536 and 4537 both hold message 3474, so the
// message number alone does not identify a member.
const MemberSpec kPricing[] = {
    {4532, "mSensitivityB", 3395}, {4533, "maUnderSpecB", 3396}, {4534, "maUnderData", 3400},
    {4535, "mInstInfo", 3403},     {4536, "maRisklessCrv", 3474}, {4537, "mDcntCrv", 3474},
};

// Equity and FX option requests: option term, path state, pricing method,
// the common pricing inputs and the option schedule.
struct OptRow {
    MakeFn make;
    // Expected both as the number of the object and as the key of the message in the dictionary.
    int num;
    const char* cls;
    // NONE stands where a request lacks the member. The columns group the members by purpose and
    // say nothing about their order in the message, which comes from the tags.
    MemberSpec term, path, method;
};

// Equity requests have the numbers 3540 to 3562, FX requests 3566 to 3588, and an FX row repeats
// the three members of the equity row whose number is 26 lower. No row fills both path and method.
// A change to one half normally needs the same change in the other, or the twin test below will
// disagree with this table.
const OptRow kOptRows[] = {
    {MK(M_EqStd), 3540, "M_EqStd", {4479, "mOptStd", 3435}, NONE, NONE},
    {MK(M_EqAmr), 3541, "M_EqAmr", {4485, "mOptAmr", 3436}, NONE, {4530, "mTreeParam", 3393}},
    {MK(M_EqBarr), 3542, "M_EqBarr", {4487, "mOptBarr", 3439}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_EqDblBarr), 3543, "M_EqDblBarr", {4486, "mOptDblBarr", 3437}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_EqFwd), 3544, "M_EqFwd", {4488, "mOptFwd", 3440}, NONE, NONE},
    {MK(M_EqFwdBarr), 3545, "M_EqFwdBarr", {4489, "mOptFwdBarr", 3441}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_EqFwdDblBarr), 3546, "M_EqFwdDblBarr", {4490, "mOptFwdDblBarr", 3442}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_EqLadder), 3547, "M_EqLadder", {4491, "mOptLadder", 3443}, {4507, "mMonLadder", 3459}, NONE},
    {MK(M_EqLadderBarr), 3548, "M_EqLadderBarr", {4492, "mOptLadderBarr", 3444}, {4507, "mMonLadder", 3459}, NONE},
    {MK(M_EqRat), 3549, "M_EqRat", {4493, "mOptRatchet", 3445}, NONE, NONE},
    {MK(M_EqRatBarr), 3550, "M_EqRatBarr", {4494, "mOptRatchetBarr", 3446}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_EqBin), 3551, "M_EqBin", {4495, "mOptBin", 3447}, NONE, NONE},
    {MK(M_EqBinBarr), 3552, "M_EqBinBarr", {4496, "mOptBinBarr", 3448}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_EqDblBinBarr), 3553, "M_EqDblBinBarr", {4567, "mOptDblBinBarr", 3449}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_EqTouch), 3554, "M_EqTouch", {4497, "mOptTouch", 3450}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_EqDblTouch), 3555, "M_EqDblTouch", {4498, "mOptDblTouch", 3451}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_EqAsian), 3556, "M_EqAsian", {4499, "mOptAsian", 3452}, {4508, "mMonAsian", 3460}, NONE},
    {MK(M_EqLbk), 3557, "M_EqLbk", {4500, "mOptLbk", 3453}, {4509, "mMonLbk", 3461}, NONE},
    {MK(M_EqAccr), 3558, "M_EqAccr", {4501, "mOptAccr", 3454}, {4510, "mMonAccr", 3462}, NONE},
    {MK(M_EqAccrBarr), 3559, "M_EqAccrBarr", {4502, "mOptAccrBarr", 3455}, {4510, "mMonAccr", 3462}, NONE},
    {MK(M_EqAccrBin), 3560, "M_EqAccrBin", {4503, "mOptAccrBin", 3456}, {4510, "mMonAccr", 3462}, NONE},
    {MK(M_EqRbw), 3561, "M_EqRbw", {4504, "mOptRbw", 3457}, NONE, NONE},
    {MK(M_EqRbwB), 3562, "M_EqRbwB", {4505, "mOptRbwB", 3458}, NONE, {4530, "mTreeParam", 3393}},
    {MK(M_FxStd), 3566, "M_FxStd", {4479, "mOptStd", 3435}, NONE, NONE},
    {MK(M_FxAmr), 3567, "M_FxAmr", {4485, "mOptAmr", 3436}, NONE, {4530, "mTreeParam", 3393}},
    {MK(M_FxBarr), 3568, "M_FxBarr", {4487, "mOptBarr", 3439}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_FxDblBarr), 3569, "M_FxDblBarr", {4486, "mOptDblBarr", 3437}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_FxFwdStart), 3570, "M_FxFwdStart", {4488, "mOptFwd", 3440}, NONE, NONE},
    {MK(M_FxFwdStartBarr), 3571, "M_FxFwdStartBarr", {4489, "mOptFwdBarr", 3441}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_FxFwdStartDblBarr), 3572, "M_FxFwdStartDblBarr", {4490, "mOptFwdDblBarr", 3442}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_FxLadder), 3573, "M_FxLadder", {4491, "mOptLadder", 3443}, {4507, "mMonLadder", 3459}, NONE},
    {MK(M_FxLadderBarr), 3574, "M_FxLadderBarr", {4492, "mOptLadderBarr", 3444}, {4507, "mMonLadder", 3459}, NONE},
    {MK(M_FxRat), 3575, "M_FxRat", {4493, "mOptRatchet", 3445}, NONE, NONE},
    {MK(M_FxRatBarr), 3576, "M_FxRatBarr", {4494, "mOptRatchetBarr", 3446}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_FxBin), 3577, "M_FxBin", {4495, "mOptBin", 3447}, NONE, NONE},
    {MK(M_FxBinBarr), 3578, "M_FxBinBarr", {4496, "mOptBinBarr", 3448}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_FxDblBinBarr), 3579, "M_FxDblBinBarr", {4567, "mOptDblBinBarr", 3449}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_FxTouch), 3580, "M_FxTouch", {4497, "mOptTouch", 3450}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_FxDblTouch), 3581, "M_FxDblTouch", {4498, "mOptDblTouch", 3451}, {4506, "mMonBarr", 3438}, NONE},
    {MK(M_FxAsian), 3582, "M_FxAsian", {4499, "mOptAsian", 3452}, {4508, "mMonAsian", 3460}, NONE},
    {MK(M_FxLbk), 3583, "M_FxLbk", {4500, "mOptLbk", 3453}, {4509, "mMonLbk", 3461}, NONE},
    {MK(M_FxAccr), 3584, "M_FxAccr", {4501, "mOptAccr", 3454}, {4510, "mMonAccr", 3462}, NONE},
    {MK(M_FxAccrBarr), 3585, "M_FxAccrBarr", {4502, "mOptAccrBarr", 3455}, {4510, "mMonAccr", 3462}, NONE},
    {MK(M_FxAccrBin), 3586, "M_FxAccrBin", {4503, "mOptAccrBin", 3456}, {4510, "mMonAccr", 3462}, NONE},
    {MK(M_FxRbw), 3587, "M_FxRbw", {4504, "mOptRbw", 3457}, NONE, NONE},
    {MK(M_FxRbwB), 3588, "M_FxRbwB", {4505, "mOptRbwB", 3458}, NONE, {4530, "mTreeParam", 3393}},
};

// Puts together the expected members of each request from the shared block, the columns of its row
// and the schedule. M_EqStd comes to 8 members: 4479, 4532 to 4537 and 4566. A row with a path or
// a method has 9.
TEST(ProductsLayout, OptionRequests) {
    for (const OptRow& r : kOptRows) {
        // A fresh copy for each row, so the members added for one request do not carry over to the
        // next.
        std::vector<MemberSpec> m(std::begin(kPricing), std::end(kPricing));
        m.push_back(r.term);
        m.push_back(r.path);
        m.push_back(r.method);
        // The schedule is not the last member of every request: mOptDblBinBarr has tag 4567 and
        // sorts behind it, while the terms of the other rows come before the pricing block. This
        // is why the list is sorted and not simply written in push order.
        m.push_back({4566, "mOptSched", 3434});
        std::unique_ptr<CMsgBase> o(r.make());
        ExpectLayout(*o, r.num, r.cls, ByTag(m));
    }
}

// No option request carries simulation or grid parameters; only the American
// and the rainbow B kinds carry tree parameters.
TEST(ProductsLayout, OptionRequestsPricingMethod) {
    for (const OptRow& r : kOptRows) {
        CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(r.num);
        // The lines below use the pointer, so a number missing from the dictionary ends the test
        // here, with the class name in the message.
        ASSERT_NE(nullptr, info) << r.cls;
        std::string c = r.cls;
        // The four classes are written out and not derived from the method column, so that a
        // mistake in kOptRows does not also change what is expected here.
        bool tree = c == "M_EqAmr" || c == "M_EqRbwB" || c == "M_FxAmr" || c == "M_FxRbwB";
        // Checked in both directions: the tag of mTreeParam must be present in these four and
        // absent from the other requests of the table.
        EXPECT_EQ(tree, info->IsDefinedTag(4530)) << c;
        // Tag 4529 is mMcParam and tag 4531 mFdmParam, the members that the step-down requests
        // further down use.
        EXPECT_FALSE(info->IsDefinedTag(4529)) << c;
        EXPECT_FALSE(info->IsDefinedTag(4531)) << c;
    }
}

// An FX option request is its equity twin with another number (26 above):
// the same dictionary rows and the same dump below the two header lines.
struct Twin {
    MakeFn eq, fx;
};

// The FX names do not follow from the equity ones by exchanging the prefix. The twin of
// M_EqFwdBarr is M_FxFwdStartBarr with number 3571, whereas M_FxFwdBarr is a series forward with
// number 3590 and other members. Classes from M_EqLbk to M_EqRbwB have no pair in this list; their
// members and those of their FX counterparts are given in kOptRows.
const Twin kTwins[] = {
    {MK(M_EqStd), MK(M_FxStd)},
    {MK(M_EqAmr), MK(M_FxAmr)},
    {MK(M_EqBarr), MK(M_FxBarr)},
    {MK(M_EqDblBarr), MK(M_FxDblBarr)},
    {MK(M_EqFwd), MK(M_FxFwdStart)},
    {MK(M_EqFwdBarr), MK(M_FxFwdStartBarr)},
    {MK(M_EqFwdDblBarr), MK(M_FxFwdStartDblBarr)},
    {MK(M_EqLadder), MK(M_FxLadder)},
    {MK(M_EqLadderBarr), MK(M_FxLadderBarr)},
    {MK(M_EqRat), MK(M_FxRat)},
    {MK(M_EqRatBarr), MK(M_FxRatBarr)},
    {MK(M_EqBin), MK(M_FxBin)},
    {MK(M_EqBinBarr), MK(M_FxBinBarr)},
    {MK(M_EqDblBinBarr), MK(M_FxDblBinBarr)},
    {MK(M_EqTouch), MK(M_FxTouch)},
    {MK(M_EqDblTouch), MK(M_FxDblTouch)},
    {MK(M_EqAsian), MK(M_FxAsian)},
};

// Returns the dump from the line break that ends its second line, so the result itself begins with
// a break. The header holds what differs between twins, and leaving it in would make the
// comparison fail for every pair.
std::string WithoutHeader(const std::string& dump) {
    // The search starts at 1 to pass over the break with which a dump begins. For a text of break,
    // A, break, B, break, C the first search gives 2, the second 4, and what remains is the break
    // and C.
    size_t p = dump.find('\n', 1);
    p = dump.find('\n', p + 1);
    // The dump needs a third break, that is at least one member line after the header. If the
    // second search finds none, p is npos and substr throws std::out_of_range.
    return dump.substr(p);
}

// Compares twins at two levels: the dumps show the members the classes really have, the dictionary
// rows show what is registered for their numbers. Either could differ while the other still
// agrees.
TEST(ProductsLayout, FxOptionIsEquityTwin) {
    for (const Twin& t : kTwins) {
        std::unique_ptr<CMsgBase> eq(t.eq()), fx(t.fx());
        // Comes after the objects are made because the trace takes its text from the FX object.
        SCOPED_TRACE(fx->m_sMsgName.ToStr());
        // For example 3540 for M_EqStd and 3566 for M_FxStd.
        EXPECT_EQ(eq->m_iMsgNum + 26, fx->m_iMsgNum);
        // Both objects are untouched defaults, so the texts show names, order, nesting and unset
        // values, but no data.
        EXPECT_EQ(WithoutHeader(DumpOf(*eq)), WithoutHeader(DumpOf(*fx)));
        CMsgInfo* a = MA_GetMsgDic()->GetMsgInfo(eq->m_iMsgNum);
        CMsgInfo* b = MA_GetMsgDic()->GetMsgInfo(fx->m_iMsgNum);
        ASSERT_TRUE(a && b);
        // The loop uses one index for both messages and runs to the count of the first, so the
        // counts have to agree before it starts.
        ASSERT_EQ(a->GetNoTags(), b->GetNoTags());
        for (int i = 0; i < a->GetNoTags(); i++) {
            // Goes from position to tag number and from there to the tag's entry. Since both sides
            // are read at the same position, a different order of the same tags is a failure too.
            CTagInfo* x = a->GetTagInfo(a->GetTagNumAt(i));
            CTagInfo* y = b->GetTagInfo(b->GetTagNumAt(i));
            ASSERT_TRUE(x && y);
            EXPECT_EQ(x->m_iTagNum, y->m_iTagNum);
            EXPECT_STREQ(x->m_sTagName.ToStr(), y->m_sTagName.ToStr());
            EXPECT_EQ(x->m_eType, y->m_eType);
            EXPECT_EQ(x->m_bArray, y->m_bArray);
            // Twins must refer to the same nested message and not to an FX copy of it; both
            // standard options, for instance, hold message 3435.
            EXPECT_EQ(x->m_iSubMsgNum, y->m_iSubMsgNum);
        }
    }
}

// FX series forwards and their target-redemption forms.
struct SeriesRow {
    MakeFn make;
    int num;
    const char* cls;
    // Set for the target-redemption forms; it adds three members that the test supplies, so the
    // rows do not list them.
    bool target;
    // Path is NONE for kinds without monitoring state, as in the option table.
    MemberSpec term, path;
};

// The numbers 3589 to 3599 are the plain forms and 3600 to 3610 the target forms in the same
// order. A target row therefore has the term and path of the row whose number is 11 lower:
// M_FxFwdAsianTgt, 3608, matches M_FxFwdAsian, 3597. The terms are the same messages and tags that
// the option requests use.
const SeriesRow kSeriesRows[] = {
    {MK(M_FxFwdStdB), 3589, "M_FxFwdStdB", false, {4479, "mOptStd", 3435}, NONE},
    {MK(M_FxFwdBarr), 3590, "M_FxFwdBarr", false, {4487, "mOptBarr", 3439}, {4506, "mMonBarr", 3438}},
    {MK(M_FxFwdDblBarr), 3591, "M_FxFwdDblBarr", false, {4486, "mOptDblBarr", 3437}, {4506, "mMonBarr", 3438}},
    {MK(M_FxFwdFwd), 3592, "M_FxFwdFwd", false, {4488, "mOptFwd", 3440}, NONE},
    {MK(M_FxFwdFwdBarr), 3593, "M_FxFwdFwdBarr", false, {4489, "mOptFwdBarr", 3441}, {4506, "mMonBarr", 3438}},
    {MK(M_FxFwdFwdDblBarr), 3594, "M_FxFwdFwdDblBarr", false, {4490, "mOptFwdDblBarr", 3442}, {4506, "mMonBarr", 3438}},
    {MK(M_FxFwdRat), 3595, "M_FxFwdRat", false, {4493, "mOptRatchet", 3445}, NONE},
    {MK(M_FxFwdRatBarr), 3596, "M_FxFwdRatBarr", false, {4494, "mOptRatchetBarr", 3446}, {4506, "mMonBarr", 3438}},
    {MK(M_FxFwdAsian), 3597, "M_FxFwdAsian", false, {4499, "mOptAsian", 3452}, {4508, "mMonAsian", 3460}},
    {MK(M_FxFwdAccr), 3598, "M_FxFwdAccr", false, {4501, "mOptAccr", 3454}, {4510, "mMonAccr", 3462}},
    {MK(M_FxFwdAccrBarr), 3599, "M_FxFwdAccrBarr", false, {4502, "mOptAccrBarr", 3455}, {4510, "mMonAccr", 3462}},
    {MK(M_FxFwdStdTgt), 3600, "M_FxFwdStdTgt", true, {4479, "mOptStd", 3435}, NONE},
    {MK(M_FxFwdBarrTgt), 3601, "M_FxFwdBarrTgt", true, {4487, "mOptBarr", 3439}, {4506, "mMonBarr", 3438}},
    {MK(M_FxFwdDblBarrTgt), 3602, "M_FxFwdDblBarrTgt", true, {4486, "mOptDblBarr", 3437}, {4506, "mMonBarr", 3438}},
    {MK(M_FxFwdFwdTgt), 3603, "M_FxFwdFwdTgt", true, {4488, "mOptFwd", 3440}, NONE},
    {MK(M_FxFwdFwdBarrTgt), 3604, "M_FxFwdFwdBarrTgt", true, {4489, "mOptFwdBarr", 3441}, {4506, "mMonBarr", 3438}},
    {MK(M_FxFwdFwdDblBarrTgt), 3605, "M_FxFwdFwdDblBarrTgt", true, {4490, "mOptFwdDblBarr", 3442}, {4506, "mMonBarr", 3438}},
    {MK(M_FxFwdRatTgt), 3606, "M_FxFwdRatTgt", true, {4493, "mOptRatchet", 3445}, NONE},
    {MK(M_FxFwdRatBarrTgt), 3607, "M_FxFwdRatBarrTgt", true, {4494, "mOptRatchetBarr", 3446}, {4506, "mMonBarr", 3438}},
    {MK(M_FxFwdAsianTgt), 3608, "M_FxFwdAsianTgt", true, {4499, "mOptAsian", 3452}, {4508, "mMonAsian", 3460}},
    {MK(M_FxFwdAccrTgt), 3609, "M_FxFwdAccrTgt", true, {4501, "mOptAccr", 3454}, {4510, "mMonAccr", 3462}},
    {MK(M_FxFwdAccrBarrTgt), 3610, "M_FxFwdAccrBarrTgt", true, {4502, "mOptAccrBarr", 3455}, {4510, "mMonAccr", 3462}},
};

// A plain request has the six pricing members, its term, a path if there is one, and two members
// of the series: 9 or 10 in all. A target form has three more, which makes 12 or 13.
TEST(ProductsLayout, FxForwardRequests) {
    for (const SeriesRow& r : kSeriesRows) {
        std::vector<MemberSpec> m(std::begin(kPricing), std::end(kPricing));
        m.push_back(r.term);
        m.push_back(r.path);
        // Series requests have this member and mSeriesSched in place of the mOptSched of the
        // option requests.
        m.push_back({4568, "mFxGear", 3563});
        m.push_back({4570, "mSeriesSched", 3565});
        if (r.target) {
            // These three are pushed last but end up far apart. M_FxFwdAsianTgt sorts to 964,
            // 4499, 4508, 4529, 4532 to 4537, 4568, 4570, 4571: the target comes first, the
            // simulation parameters stand just before the pricing block, and the monitoring state
            // closes the message.
            m.push_back({964, "mTgtRedmption", 2176});
            m.push_back({4529, "mMcParam", 3392});
            m.push_back({4571, "mMonTgt", 3564});
        }
        std::unique_ptr<CMsgBase> o(r.make());
        ExpectLayout(*o, r.num, r.cls, ByTag(m));
    }
}

// Step-down note requests: monitoring state, schedule, simulation or grid
// parameters, the common pricing inputs, and last the payoff.
struct StarRow {
    MakeFn make;
    int num;
    const char* cls;
    // Chooses between two members of which a request has exactly one: mFdmParam if true, mMcParam
    // if false.
    bool grid;
    // Has no placeholder form, because each step-down request carries a payoff.
    MemberSpec payoff;
};

// Numbers 3503 to 3530 are the simulation requests, and there the columns run in step: the payoff
// message is the request number less 28 and its tag the request number plus 1035, so 3503 goes
// with 3475 and 4538. Numbers 3531 to 3539 are the grid requests. They have no payoff messages of
// their own but use the one of the class named the same without Fdm: 3533, M_StarAutoRangeFdm, has
// payoff 3480 under tag 4543 just as 3508 has.
const StarRow kStarRows[] = {
    {MK(M_StarAutoPlain), 3503, "M_StarAutoPlain", false, {4538, "mStarAutoPlainPayoff", 3475}},
    {MK(M_StarAutoPlainCancel), 3504, "M_StarAutoPlainCancel", false, {4539, "mStarAutoPlainCancelPayoff", 3476}},
    {MK(M_StarAutoPlainSwit), 3505, "M_StarAutoPlainSwit", false, {4540, "mStarAutoPlainSwitPayoff", 3477}},
    {MK(M_StarAutoPlainCpn), 3506, "M_StarAutoPlainCpn", false, {4541, "mStarAutoPlainCpnPayoff", 3478}},
    {MK(M_StarAutoPlainCpnCancel), 3507, "M_StarAutoPlainCpnCancel", false, {4542, "mStarAutoPlainCpnCancelPayoff", 3479}},
    {MK(M_StarAutoRange), 3508, "M_StarAutoRange", false, {4543, "mStarAutoRangePayoff", 3480}},
    {MK(M_StarAutoRangeCancel), 3509, "M_StarAutoRangeCancel", false, {4544, "mStarAutoRangeCancelPayoff", 3481}},
    {MK(M_StarAutoRangeSwit), 3510, "M_StarAutoRangeSwit", false, {4545, "mStarAutoRangeSwitPayoff", 3482}},
    {MK(M_StarAutoRangeCpn), 3511, "M_StarAutoRangeCpn", false, {4546, "mStarAutoRangeCpnPayoff", 3483}},
    {MK(M_StarAutoRangeCpnCancel), 3512, "M_StarAutoRangeCpnCancel", false, {4547, "mStarAutoRangeCpnCancelPayoff", 3484}},
    {MK(M_StarAutoBarr), 3513, "M_StarAutoBarr", false, {4548, "mStarAutoBarrPayoff", 3485}},
    {MK(M_StarAutoBarrCancel), 3514, "M_StarAutoBarrCancel", false, {4549, "mStarAutoBarrCancelPayoff", 3486}},
    {MK(M_StarAutoBarrSwit), 3515, "M_StarAutoBarrSwit", false, {4550, "mStarAutoBarrSwitPayoff", 3487}},
    {MK(M_StarAutoBarrCpn), 3516, "M_StarAutoBarrCpn", false, {4551, "mStarAutoBarrCpnPayoff", 3488}},
    {MK(M_StarAutoBarrCpnCancel), 3517, "M_StarAutoBarrCpnCancel", false, {4552, "mStarAutoBarrCpnCancelPayoff", 3489}},
    {MK(M_StarAutoDblBarr), 3518, "M_StarAutoDblBarr", false, {4553, "mStarAutoDblBarrPayoff", 3490}},
    {MK(M_StarAutoDblBarrCpn), 3519, "M_StarAutoDblBarrCpn", false, {4554, "mStarAutoDblBarrCpnPayoff", 3491}},
    {MK(M_StarAutoDualBarr), 3520, "M_StarAutoDualBarr", false, {4555, "mStarAutoDualBarrPayoff", 3492}},
    {MK(M_StarPlain), 3521, "M_StarPlain", false, {4556, "mStarPlainPayoff", 3493}},
    {MK(M_StarPlainCancel), 3522, "M_StarPlainCancel", false, {4557, "mStarPlainCancelPayoff", 3494}},
    {MK(M_StarRange), 3523, "M_StarRange", false, {4558, "mStarRangePayoff", 3495}},
    {MK(M_StarRangeCancel), 3524, "M_StarRangeCancel", false, {4559, "mStarRangeCancelPayoff", 3496}},
    {MK(M_StarBarr), 3525, "M_StarBarr", false, {4560, "mStarBarrPayoff", 3497}},
    {MK(M_StarBarrCancel), 3526, "M_StarBarrCancel", false, {4561, "mStarBarrCancelPayoff", 3498}},
    {MK(M_StarDblBarr), 3527, "M_StarDblBarr", false, {4562, "mStarDblBarrPayoff", 3499}},
    {MK(M_StarDualBarr), 3528, "M_StarDualBarr", false, {4563, "mStarDualBarrPayoff", 3500}},
    {MK(M_StarHydraSglBarr), 3529, "M_StarHydraSglBarr", false, {4564, "mStarHydraSglBarrPayoff", 3501}},
    {MK(M_StarHydraDblBarr), 3530, "M_StarHydraDblBarr", false, {4565, "mStarHydraDblBarrPayoff", 3502}},
    {MK(M_StarAutoPlainFdm), 3531, "M_StarAutoPlainFdm", true, {4538, "mStarAutoPlainPayoff", 3475}},
    {MK(M_StarAutoPlainCpnFdm), 3532, "M_StarAutoPlainCpnFdm", true, {4541, "mStarAutoPlainCpnPayoff", 3478}},
    {MK(M_StarAutoRangeFdm), 3533, "M_StarAutoRangeFdm", true, {4543, "mStarAutoRangePayoff", 3480}},
    {MK(M_StarAutoRangeCpnFdm), 3534, "M_StarAutoRangeCpnFdm", true, {4546, "mStarAutoRangeCpnPayoff", 3483}},
    {MK(M_StarAutoBarrFdm), 3535, "M_StarAutoBarrFdm", true, {4548, "mStarAutoBarrPayoff", 3485}},
    {MK(M_StarAutoBarrCpnFdm), 3536, "M_StarAutoBarrCpnFdm", true, {4551, "mStarAutoBarrCpnPayoff", 3488}},
    {MK(M_StarPlainFdm), 3537, "M_StarPlainFdm", true, {4556, "mStarPlainPayoff", 3493}},
    {MK(M_StarRangeFdm), 3538, "M_StarRangeFdm", true, {4558, "mStarRangePayoff", 3495}},
    {MK(M_StarBarrFdm), 3539, "M_StarBarrFdm", true, {4560, "mStarBarrPayoff", 3497}},
};

// Each request has ten members, and the list is built in tag order from the start: 4442, 4446,
// then 4529 or 4531, the block 4532 to 4537, and a payoff between 4538 and 4565. ByTag is not
// called, so a member added here has to be pushed at the place its tag calls for.
TEST(ProductsLayout, StepDownRequests) {
    for (const StarRow& r : kStarRows) {
        std::vector<MemberSpec> m = {{4442, "mMonDataStar", 3402}, {4446, "mStarSched", 3405}};
        // Both tags lie between 4446 and 4532, so either choice fits at this position.
        if (r.grid)
            m.push_back({4531, "mFdmParam", 3394});
        else
            m.push_back({4529, "mMcParam", 3392});
        // Has to stay between the parameters and the payoff; appended after the payoff, the block
        // would no longer be in tag order.
        m.insert(m.end(), std::begin(kPricing), std::end(kPricing));
        m.push_back(r.payoff);
        std::unique_ptr<CMsgBase> o(r.make());
        ExpectLayout(*o, r.num, r.cls, m);
    }
}

// Grid parameters stand in the nine grid-method requests and in no other
// message.
TEST(ProductsLayout, GridParametersOnlyInGridRequests) {
    int grid = 0;
    // Tries every number up to and including the highest possible one. Numbers without a message
    // give null and are passed over, so gaps in the numbering do no harm.
    for (int n = 1; n <= MSGDIC_MAX_MSGNUM; n++) {
        CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(n);
        if (info && info->IsDefinedTag(4531)) grid++;
    }
    // Equals the number of rows in kStarRows with grid set, 3531 to 3539. A new grid request needs
    // a row there and a higher count here.
    EXPECT_EQ(9, grid);
    for (const StarRow& r : kStarRows) {
        CMsgInfo* info = MA_GetMsgDic()->GetMsgInfo(r.num);
        ASSERT_NE(nullptr, info);
        // Also catches a request that has the tag although its row says simulation.
        EXPECT_EQ(r.grid, info->IsDefinedTag(4531)) << r.cls;
        // The two parameter members exclude each other: without grid parameters a request must
        // have mMcParam, and with them it must not.
        EXPECT_EQ(!r.grid, info->IsDefinedTag(4529)) << r.cls;
    }
}

// Elements with a telling member order, list or single form of a shared
// tag, or member set.
struct ElemRow {
    MakeFn make;
    int num;
    const char* cls;
    // A vector, so that rows can differ in length, unlike the tables above with their fixed
    // columns. The members are written in ascending tag order and used as they stand; NONE has no
    // place here.
    std::vector<MemberSpec> members;
};

// A tag does not settle the name or the form of a member. Tag 4447 is the single mObsPeriod in
// M_BarrObs and the list maObsPeriod in M_OptAmr, and 4516 is mTermData in M_ValOut but maTermData
// in M_SeriesValOut. Tag order also explains sequences that look odd: sRbwType with 4436 comes
// before the weights of M_OptRbw, sRbwTypeB with 4484 after those of M_OptRbwB. Tags and message
// numbers are counted separately, so 4477 is both the tag of maStarDualBarrPerf and the number of
// M_RateCrvC.
const ElemRow kElemRows[] = {
    {MK(M_DblBarr), 3408, "M_DblBarr",
     {{930, "mBarrElmt1", 2168}, {931, "mBarrElmt2", 2168}, {932, "mRebateElmt1", 2169}, {933, "mRebateElmt2", 2169}, {935, "sHitOrExpiry", 0}, {4448, "mEqBarrObs", 3406}}},
    {MK(M_SglBarrB), 3411, "M_SglBarrB",
     {{135, "sBarrUndTchType", 0}, {935, "sHitOrExpiry", 0}, {4448, "mEqBarrObs", 3406}, {4451, "maUnderSglBarr", 3409}}},
    {MK(M_DblBarrB), 3412, "M_DblBarrB",
     {{135, "sBarrUndTchType", 0}, {935, "sHitOrExpiry", 0}, {4448, "mEqBarrObs", 3406}, {4452, "maUnderDblBarr", 3410}}},
    {MK(M_BarrObs), 3406, "M_BarrObs",
     {{4447, "mObsPeriod", 3404}}},
    {MK(M_UnderSglBarr), 3409, "M_UnderSglBarr",
     {{930, "mBarrElmt1", 2168}}},
    {MK(M_UnderDblBarr), 3410, "M_UnderDblBarr",
     {{930, "mBarrElmt1", 2168}, {931, "mBarrElmt2", 2168}}},
    {MK(M_StarPerf), 3420, "M_StarPerf",
     {{146, "dBonus", 0}, {275, "dGearing", 0}, {961, "dFixed", 0}, {962, "dCap", 0}, {963, "dFloor", 0}, {988, "mRangeCond", 2186}}},
    {MK(M_StarSglBarrPerf), 3421, "M_StarSglBarrPerf",
     {{146, "dBonus", 0}, {275, "dGearing", 0}, {961, "dFixed", 0}, {962, "dCap", 0}, {963, "dFloor", 0}, {988, "mRangeCond", 2186}, {4460, "mBarrCond", 3413}}},
    {MK(M_StarDualBarrPerf), 3431, "M_StarDualBarrPerf",
     {{146, "dBonus", 0}, {275, "dGearing", 0}, {961, "dFixed", 0}, {962, "dCap", 0}, {963, "dFloor", 0}, {4460, "mBarrCond", 3413}, {4476, "mBarrCond2", 3413}}},
    {MK(M_DualBarrPff), 3432, "M_DualBarrPff",
     {{4453, "mSglBarrB", 3411}, {4464, "sPerfTypeC", 0}, {4475, "mSglBarrB2", 3411}, {4477, "maStarDualBarrPerf", 3431}}},
    {MK(M_StarSched), 3405, "M_StarSched",
     {{205, "nEndDate", 0}, {451, "nStartDate", 0}, {558, "nCalcDate", 0}, {4443, "maRdmPeriod", 3404}, {4444, "maCpnPeriodB", 3404}, {4445, "maCallPeriod", 3404}}},
    {MK(M_OptLbk), 3453, "M_OptLbk",
     {{330, "sLbkType", 0}, {4447, "mObsPeriod", 3404}, {4479, "mOptStd", 3435}}},
    {MK(M_OptAmr), 3436, "M_OptAmr",
     {{4447, "maObsPeriod", 3404}, {4479, "mOptStd", 3435}, {4480, "sOptType", 0}}},
    {MK(M_OptRbw), 3457, "M_OptRbw",
     {{928, "dStrike", 0}, {953, "sOptRight1", 0}, {954, "sOptRight2", 0}, {1045, "dStrike2", 0}, {4436, "sRbwType", 0}, {4481, "dWeight1", 0}, {4482, "dWeight2", 0}}},
    {MK(M_OptRbwB), 3458, "M_OptRbwB",
     {{928, "dStrike", 0}, {953, "sOptRight1", 0}, {954, "sOptRight2", 0}, {1045, "dStrike2", 0}, {4481, "dWeight1", 0}, {4482, "dWeight2", 0}, {4484, "sRbwTypeB", 0}}},
    {MK(M_OptAccrBarr), 3455, "M_OptAccrBarr",
     {{938, "mCashPmt", 2169}, {4430, "sSglBarrTypeB", 0}, {4449, "mSglBarr", 3407}, {4501, "mOptAccr", 3454}}},
    {MK(M_OptBinBarr), 3448, "M_OptBinBarr",
     {{4429, "sSglBarrType", 0}, {4449, "mSglBarr", 3407}, {4495, "mOptBin", 3447}}},
    {MK(M_OptDblTouch), 3451, "M_OptDblTouch",
     {{938, "mCashPmt", 2169}, {948, "mUpCashPmt", 2169}, {949, "mLowCashPmt", 2169}, {4435, "sDblTouchType", 0}, {4450, "mDblBarr", 3408}}},
    {MK(M_GreeksVal), 3463, "M_GreeksVal",
     {{612, "daDelta", 0}, {613, "daGamma", 0}, {614, "daVega", 0}, {615, "dTheta", 0}, {616, "dRho", 0}, {617, "dZeta", 0}, {1260, "dPhi", 0}, {1364, "dFwdDelta", 0}}},
    {MK(M_ValOut), 3470, "M_ValOut",
     {{4516, "mTermData", 3466}, {4518, "mTotalVal", 3468}}},
    {MK(M_SeriesValOut), 3471, "M_SeriesValOut",
     {{4516, "maTermData", 3466}, {4517, "maTermVal", 3467}, {4518, "mTotalVal", 3468}, {4519, "maMaturVal", 3469}}},
    {MK(M_FxSeriesValOut), 3472, "M_FxSeriesValOut",
     {{4512, "mFxPrimTotal", 3464}, {4513, "mFxSecTotal", 3464}, {4514, "maFxPrimTermVal", 3465}, {4515, "maFxSecTermVal", 3465}, {4516, "maTermData", 3466}}},
    {MK(M_StarAutoPlainSwitPayoff), 3477, "M_StarAutoPlainSwitPayoff",
     {{449, "sStarUnderType", 0}, {2677, "sStarSwitPayoffSect", 0}, {4463, "maChancePayoff", 3419}, {4470, "mPerfPff", 3425}, {4478, "mSwitBarr", 3411}, {4521, "maSwitChancePayoff", 3419}, {4522, "mSwitPerfPff", 3425}}},
    {MK(M_StarAutoPlainCpnCancelPayoff), 3479, "M_StarAutoPlainCpnCancelPayoff",
     {{449, "sStarUnderType", 0}, {2460, "sStarCpnType", 0}, {4313, "maZelStarCancelPayoff", 2182}, {4463, "maChancePayoff", 3419}, {4470, "mPerfPff", 3425}, {4520, "maStarCpnPayoffU", 3473}}},
    {MK(M_StarAutoBarrCpnCancelPayoff), 3489, "M_StarAutoBarrCpnCancelPayoff",
     {{449, "sStarUnderType", 0}, {2460, "sStarCpnType", 0}, {4313, "maZelStarCancelPayoff", 2182}, {4463, "maChancePayoff", 3419}, {4472, "mBarrPff", 3427}, {4520, "maStarCpnPayoffU", 3473}}},
    {MK(M_StarAutoDblBarrCpnPayoff), 3491, "M_StarAutoDblBarrCpnPayoff",
     {{449, "sStarUnderType", 0}, {2460, "sStarCpnType", 0}, {4463, "maChancePayoff", 3419}, {4520, "maStarCpnPayoffU", 3473}, {4525, "mDblBarrPff", 3428}}},
    {MK(M_StarPlainCancelPayoff), 3494, "M_StarPlainCancelPayoff",
     {{449, "sStarUnderType", 0}, {4313, "maZelStarCancelPayoff", 2182}, {4470, "mPerfPff", 3425}}},
    {MK(M_StarPlainPayoff), 3493, "M_StarPlainPayoff",
     {{449, "sStarUnderType", 0}, {4470, "mPerfPff", 3425}}},
    {MK(M_HydraBarr), 3414, "M_HydraBarr",
     {{135, "sBarrUndTchType", 0}, {935, "sHitOrExpiry", 0}, {4448, "mEqBarrObs", 3406}, {4451, "maUnderSglBarr", 3409}, {4455, "maSubUnderSglBarr", 3409}}},
    {MK(M_HydraDblBarr), 3415, "M_HydraDblBarr",
     {{135, "sBarrUndTchType", 0}, {935, "sHitOrExpiry", 0}, {4448, "mEqBarrObs", 3406}, {4452, "maUnderDblBarr", 3410}, {4456, "maSubUnderDblBarr1", 3410}, {4457, "maSubUnderDblBarr2", 3410}}},
    {MK(M_HydraBarrCond), 3416, "M_HydraBarrCond",
     {{131, "sBarrTouchCond", 0}, {4458, "sSubBarrTouchCond", 0}}},
    {MK(M_FdmParam), 3394, "M_FdmParam",
     {{816, "iNoStep", 0}, {906, "sScheme", 0}}},
    {MK(M_OptU), 4315, "M_OptU",
     {{4479, "mOptStd", 3435}, {4485, "mOptAmr", 3436}, {4486, "mOptDblBarr", 3437}, {4487, "mOptBarr", 3439}, {4491, "mOptLadder", 3443}, {4492, "mOptLadderBarr", 3444}, {4493, "mOptRatchet", 3445}, {4494, "mOptRatchetBarr", 3446}, {4495, "mOptBin", 3447}, {4496, "mOptBinBarr", 3448}, {4497, "mOptTouch", 3450}, {4498, "mOptDblTouch", 3451}, {4567, "mOptDblBinBarr", 3449}}},
    {MK(M_OptCmb), 4314, "M_OptCmb",
     {{500, "dWeight", 0}, {4533, "maUnderSpecB", 3396}, {4866, "sOptPayoffType", 0}, {4937, "mOptU", 4315}}},
    {MK(M_EqCmb), 4316, "M_EqCmb",
     {{1076, "maMonDataCmb", 2287}, {4532, "mSensitivityB", 3395}, {4534, "maUnderData", 3400}, {4535, "mInstInfo", 3403}, {4536, "maRisklessCrv", 3474}, {4537, "mDcntCrv", 3474}, {4566, "mOptSched", 3434}, {4938, "maOptCmb", 4314}}},
    {MK(M_MonDataCmb), 2287, "M_MonDataCmb",
     {{891, "mBarrHitInfo", 2157}, {892, "mSubBarrHitInfo", 2157}, {898, "iRungHitNo", 0}, {899, "dAvgPrice", 0}, {900, "maAccumData", 2159}, {902, "mAccrBarrHitInfo", 2157}, {1056, "dMaximum", 0}, {1057, "dMinimum", 0}}},
    {MK(M_TgtRedmption), 2176, "M_TgtRedmption",
     {{206, "iEndPeriodNo", 0}, {452, "iStartPeriodNo", 0}, {475, "dTgtValue", 0}, {521, "sItmCondSect", 0}, {967, "sTgtRedmCond", 0}, {968, "sTgtRedmPayoffType", 0}}},
    {MK(M_SeriesSched), 3565, "M_SeriesSched",
     {{205, "nEndDate", 0}, {451, "nStartDate", 0}, {558, "nCalcDate", 0}, {4569, "maTrmPeriod", 3404}}},
    {MK(M_FxCash), 4457, "M_FxCash",
     {{4532, "mSensitivityB", 3395}, {5085, "mFxFwdInfo", 4452}, {5086, "mFxSpotB", 4453}, {5088, "mFxCashSched", 4455}, {5106, "mRisklessCrvB", 4477}}},
    {MK(M_FxSwap), 4458, "M_FxSwap",
     {{4532, "mSensitivityB", 3395}, {5085, "mFxFwdInfo", 4452}, {5087, "mFxFwdSpot", 4454}, {5089, "mFxSwapSched", 4456}, {5106, "mRisklessCrvB", 4477}}},
    {MK(M_RateCrvC), 4477, "M_RateCrvC",
     {{4602, "maZelRateCrvB", 3691}, {5105, "maFxPointCrv", 4476}}},
};

// Checks the listed classes on their own, so a wrong element is reported under its own name and
// not just through the requests that contain it.
TEST(ProductsLayout, Elements) {
    for (const ElemRow& r : kElemRows) {
        std::unique_ptr<CMsgBase> o(r.make());
        // The row's list is passed on without ByTag, so the order written in the table is the
        // order being tested.
        ExpectLayout(*o, r.num, r.cls, r.members);
    }
}

}  // namespace
