/*
 * Checks the unset state, the text forms and the calendar arithmetic of the small value types for
 * numbers, dates and times. Most tests run a table through one loop and put the input into the
 * failure message, so that a failing row can be told from its neighbours. Dates are compared as
 * text, because several rows hold values that are no calendar dates. Long day steps are compared
 * with a plain month-by-month walk, which takes nothing but month lengths from the class under
 * test.
 */
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "base_test_util.h"
#include "cbool.h"
#include "cdate.h"
#include "cdbl.h"
#include "cint.h"
#include "date_array.h"

TEST(BaseValue, SetFlagLifecycle)
{
    CInt i;
    CDbl d;
    CBool b;
    // An unset value still reads as zero or false, so Get alone cannot tell it from a stored zero;
    // IsSet has to be asked.
    EXPECT_FALSE(i.IsSet());
    EXPECT_EQ(0, i.Get());
    EXPECT_FALSE(d.IsSet());
    EXPECT_EQ(0.0, d.Get());
    EXPECT_FALSE(b.IsSet());
    EXPECT_FALSE(b.Get());
    i.Set(5);
    CInt copy(i);
    EXPECT_TRUE(copy.IsSet());
    EXPECT_EQ(5, copy.Get());
    i.SetNull();
    EXPECT_FALSE(i.IsSet());
    EXPECT_EQ(0, i.Get());
    d.Set(-0.5);
    b.Set(true);
    CDbl d2;
    d2 = d;
    CBool b2;
    b2 = b;
    EXPECT_TRUE(d2.IsSet());
    EXPECT_EQ(-0.5, d2.Get());
    EXPECT_TRUE(b2.IsSet() && b2.Get());
}

TEST(BaseValue, IntFormatting)
{
    // The minus sign does not count as a digit for the grouping, so -999 stays whole. INT_MIN has
    // no positive int counterpart, so negating it as an int before formatting would overflow.
    struct Case {
        int v;
        bool comma;
        const char* out;
    } cases[] = {
        { 999, true, "999" },           { 1000, true, "1,000" },     { -1000, true, "-1,000" },
        { 123456, true, "123,456" },    { -1234567, true, "-1,234,567" },
        { INT_MIN, true, "-2,147,483,648" }, { INT_MAX, true, "2,147,483,647" },
        { 1234, false, "1234" },        { -999, true, "-999" },      { 0, true, "0" },
    };
    for (const Case& c : cases) {
        CInt i;
        i.Set(c.v);
        EXPECT_STREQ(c.out, i.ToFmtStr(c.comma).ToStr()) << c.v;
    }
}

TEST(BaseValue, DoubleFormatting)
{
    struct Case {
        double v;
        // A positive precision is a fixed number of decimals, a negative one a maximum with
        // trailing zeros dropped: 2 gives 1234.50, while -3 gives 1,234.5. Beyond 15 it is held at
        // 15. Rounding comes before grouping, as 999.999 becomes 1,000.00, and the exact half 0.5
        // rounds to the even 0.
        int prec;
        bool comma;
        const char* out;
    } cases[] = {
        { 1234567.891, 2, true, "1,234,567.89" }, { 1234.5, -3, true, "1,234.5" },
        { -1234.0, -2, true, "-1,234" },          { 999.999, 2, true, "1,000.00" },
        { 100.0, -2, false, "100" },              { 1234.5, 2, false, "1234.50" },
        { 12.5, -20, false, "12.5" },             { 0.5, 0, false, "0" },
        { 0.125, 20, false, "0.125000000000000" }, { -0.25, -15, false, "-0.25" },
        { 123.0, 0, true, "123" },
    };
    for (const Case& c : cases) {
        CDbl d;
        d.Set(c.v);
        EXPECT_STREQ(c.out, d.ToFmtStr(c.prec, c.comma).ToStr()) << c.v << " " << c.prec;
    }
    // Values far beyond any fixed work area are printed whole.
    CDbl huge;
    // 1e300 has 301 digits before the point, hence (301 - 1) / 3 = 100 commas; the 16 below is the
    // point and 15 decimals.
    huge.Set(-1e300);
    CString s = huge.ToFmtStr(15, true);
    EXPECT_EQ('-', s[0]);
    EXPECT_TRUE(s.EndsWith(".000000000000000"));
    EXPECT_EQ(1 + 301 + 100 + 16, s.GetLength());   // sign, digits, commas, fraction
}

TEST(BaseDate, SetForms)
{
    // Numbers are padded with zeros to eight characters and longer texts are cut there: year 12345
    // with month 6 and day 7 would read 123450607 and keeps 12345060.
    struct Case {
        CDate d;
        const char* text;
    } cases[] = {
        { CDate(20240229), "20240229" }, { CDate(123), "00000123" },
        { CDate(2024, 6, 1), "20240601" }, { CDate("2024"), "2024" },
        { CDate((const char*)nullptr), "" }, { CDate("202406011234"), "20240601" },
        { CDate(-5), "-0000005" }, { CDate(123456789), "12345678" },
        { CDate(12345, 6, 7), "12345060" },
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.text, c.d.ToStr());
        // Set means that a value was given, not that it is a date: even the null pointer yields a
        // set date with empty text.
        EXPECT_TRUE(c.d.IsSet()) << c.text;
    }
    CDate unset;
    EXPECT_FALSE(unset.IsSet());
    EXPECT_STREQ("", unset.ToStr());
    CDate d(20240101);
    d.SetNull();
    EXPECT_FALSE(d.IsSet());
    // All nine bytes count, since a cleared first byte alone would already read as empty text.
    EXPECT_EQ(0, memcmp(d.m_szDate, "\0\0\0\0\0\0\0\0\0", 9));
    CDate today;
    today.SetAsToday();
    EXPECT_TRUE(today.IsSet());
    EXPECT_EQ(8u, strlen(today.ToStr()));
}

TEST(BaseDate, CalendarQueries)
{
    EXPECT_EQ(29, CDate::GetMonthDays(2024, 2));
    EXPECT_EQ(28, CDate::GetMonthDays(1900, 2));
    EXPECT_EQ(29, CDate::GetMonthDays(2000, 2));
    // Months outside 1 to 12 count on into neighbouring years, and the leap rule follows the year
    // reached: month 14 of 2024 is February 2025, with 28 days.
    EXPECT_EQ(31, CDate::GetMonthDays(2024, 0));
    EXPECT_EQ(28, CDate::GetMonthDays(2024, 14));
    EXPECT_EQ(29, CDate::GetMonthDays(2025, -10));   // February 2024
    EXPECT_EQ(1, CDate::GetDayOfWeek(2024, 1, 1));
    EXPECT_EQ(6, CDate::GetDayOfWeek(2024, 6, 1));
    EXPECT_EQ(4, CDate::GetDayOfWeek(2024, 2, 29));
    EXPECT_EQ(1, CDate::GetTotalDays(CDate(1, 1, 1)));
    // The count starts with 1 at 1 January of year 1. The 2023 years before 2024 give 2023 * 365 +
    // 505 - 20 + 5 = 738885 days, and the day itself makes 738886.
    EXPECT_EQ(738886, CDate::GetTotalDays(CDate(2024, 1, 1)));
    EXPECT_EQ(365, CDate::GetDaysDiff(CDate(20240101), CDate(20241231)));
    EXPECT_EQ(365, CDate::GetDaysDiff(CDate(20230101), CDate(20240101)));
    EXPECT_EQ(366, CDate::GetDaysDiff(CDate(20240101), CDate(20250101)));
    EXPECT_EQ(-366, CDate::GetDaysDiff(CDate(20250101), CDate(20240101)));
    EXPECT_STREQ("20240229", CDate(20240210).GetLastDateOfMonth().ToStr());
    EXPECT_STREQ("20231231", CDate(20231205).GetLastDateOfMonth().ToStr());
    EXPECT_FALSE(CDate().GetLastDateOfMonth().IsSet());
}

TEST(BaseDate, Arithmetic)
{
    // op: 'd' AddDay, 'm' AddMonth, 'y' AddYear
    struct Case {
        int from;
        char op;
        int n;
        // With this flag a start on the last day of its month ends on the last day of the target
        // month: 29 February 2024 plus one month is 31 March, without it 29 March. 28 February
        // 2024 is no month end and stays on the 28th.
        bool eom;
        int to;
    } cases[] = {
        { 20240301, 'd', -1, false, 20240229 },  { 20241231, 'd', 1, false, 20250101 },
        { 20240101, 'd', -1, false, 20231231 },  { 20241231, 'd', -366, false, 20231231 },
        { 20240131, 'd', 30, false, 20240301 },  { 20230131, 'd', 29, false, 20230301 },
        { 20000101, 'd', 146097, false, 24000101 }, { 20240115, 'd', -730485, false, 240115 },
        { 20240131, 'm', 1, false, 20240229 },   { 20240229, 'm', 1, true, 20240331 },
        { 20240229, 'm', 1, false, 20240329 },   { 20240228, 'm', 1, true, 20240328 },
        { 20230228, 'm', 12, true, 20240229 },   { 20240115, 'm', -13, false, 20221215 },
        { 20240430, 'm', 1, true, 20240531 },    { 20240531, 'm', -1, false, 20240430 },
        { 20240229, 'y', 1, false, 20250228 },   { 20230228, 'y', 1, true, 20240229 },
        { 20230228, 'y', 1, false, 20240228 },   { 20240229, 'y', -4, false, 20200229 },
        // Unchecked texts: days carry over, the month read stays as it is
        // and wraps into the year only from 12 on or from 1 back.
        { 20241240, 'd', 0, false, 20250109 },   { 20240100, 'd', 0, false, 20231231 },
        { 20241305, 'd', 0, false, 20241305 },   { 20241345, 'd', 0, false, 20241414 },
        { 20240015, 'd', 20, false, 20240104 },
        // Beyond 400 years the month 13 keeps stepping: never 24241301.
        { 20241301, 'd', 146097, false, 20721301 },
    };
    for (const Case& c : cases) {
        CDate d(c.from);
        if (c.op == 'd')
            d.AddDay(c.n);
        else if (c.op == 'm')
            d.AddMonth(c.n, c.eom);
        else
            d.AddYear(c.n, c.eom);
        char expected[16];
        snprintf(expected, sizeof(expected), "%08d", c.to);
        EXPECT_STREQ(expected, d.ToStr()) << c.from << " " << c.op << c.n << (c.eom ? " eom" : "");
        EXPECT_TRUE(d.IsSet());
    }
    CDate unset;
    unset.AddDay(5);
    unset.AddMonth(1, true);
    unset.AddYear(1, true);
    EXPECT_FALSE(unset.IsSet());
    EXPECT_STREQ("", unset.ToStr());
}

namespace {

// AddDay by the month-by-month rule alone, with no shortcut.
std::string AddDayMonthByMonth(const char* text, int n)
{
    long v = strtol(text, nullptr, 10);
    // Division and remainder both cut toward zero, so the minus sign of -0201301 passes into all
    // three parts: year -20, month -13, day -1 before n is added.
    long long y = v / 10000, m = (v % 10000) / 100, d = v % 100 + n;
    // Borrows the length of the month before. Only month 1 itself wraps into the year; from 0 down
    // the month just keeps falling. The loop ends with a day inside the month reached, so the
    // forward loop then has nothing to do.
    while (d < 1) {
        d += CDate::GetMonthDays((int)y, (int)(m - 1));
        if (m == 1) {
            m = 12;
            --y;
        } else {
            --m;
        }
    }
    while (d > CDate::GetMonthDays((int)y, (int)m)) {
        d -= CDate::GetMonthDays((int)y, (int)m);
        if (m == 12) {
            m = 1;
            ++y;
        } else {
            ++m;
        }
    }
    char buf[32];
    // A month past 99 spills into the year digits. 20241301 plus 146097 days climbs 4800 months to
    // month 4813 of 2024, and 20240000 + 481300 + 1 reads 20721301.
    snprintf(buf, sizeof(buf), "%08lld", y * 10000 + m * 100 + d);
    return std::string(buf, strnlen(buf, 8));
}

} // namespace

// Long steps give what the month-by-month walk gives, on valid dates and on
// months outside 1 to 12: those that never wrap (on from 13 up, back from 0
// down) and those that step into range first (on from 0, back from 15 up).
TEST(BaseDate, AddDayAgreesWithTheMonthByMonthRule)
{
    // This is 400 * 365 + 97 leap days. After it the month lengths repeat, so whole cycles and
    // steps just off them are where a shortcut could part from the walk.
    const int cycle = 146097;   // days of 400 years
    const struct {
        const char* text;
        int n;
    } cases[] = {
        { "20240229", cycle },          { "20240229", -cycle },         { "20240300", 2 * cycle },
        { "20240301", -2 * cycle - 1 }, { "20241231", 3 * cycle + 366 },
        { "20241301", cycle },          { "20241301", cycle + 1 },      { "20241301", 2 * cycle + 40 },
        { "20249901", cycle },          { "20241301", -cycle },         { "20241515", -30 },
        { "20241515", -cycle - 100 },   { "20249950", -3 * cycle },     { "20240010", -2 * cycle - 5 },
        { "20240010", 2 * cycle + 5 },  { "20240010", 20 },             { "-0201301", cycle },
        { "-0201301", -cycle },         { "20241300", 2 * cycle },      { "20240000", -2 * cycle },
    };
    for (const auto& c : cases) {
        CDate d(c.text);
        d.AddDay(c.n);
        EXPECT_EQ(AddDayMonthByMonth(c.text, c.n), d.ToStr()) << c.text << " " << c.n;
    }
}

TEST(BaseDate, ExtremeArithmeticStaysInBuffer)
{
    CDate d(99991231);
    d.AddDay(INT_MAX);
    EXPECT_EQ(8u, strlen(d.ToStr()));
    CDate y(20240101);
    y.AddYear(INT_MAX, true);
    EXPECT_EQ(8u, strlen(y.ToStr()));
    CDate m(20240101);
    m.AddMonth(INT_MIN, false);
    EXPECT_LE(strlen(m.ToStr()), 8u);
    // With whole years taken off, month -2147483647 is month -7, and that is May of an earlier
    // year: 31 days.
    EXPECT_EQ(31, CDate::GetMonthDays(2024, INT_MIN + 1));
}

TEST(BaseDate, BusinessDayAdjustment)
{
    // 3 June 2024 is the Monday after the weekend of 1 and 2 June, so a following move from that
    // Saturday passes three days and stops on Tuesday the 4th.
    CDateArray holidays;
    holidays.Add(CDate(20240603));
    CDateArray yearEnd;
    yearEnd.Add(CDate(20241231));
    yearEnd.Add(CDate(20250101));
    struct Case {
        int from;
        CDate::E_Dir dir;
        CDateArray* list;
        int to;
    } cases[] = {
        { 20240601, CDate::DIR_FOLLOWING, nullptr, 20240603 },
        { 20240601, CDate::DIR_PRECEDING, nullptr, 20240531 },
        { 20240602, CDate::DIR_FOLLOWING, nullptr, 20240603 },
        { 20240602, CDate::DIR_PRECEDING, nullptr, 20240531 },
        { 20240601, CDate::DIR_FOLLOWING, &holidays, 20240604 },
        { 20240603, CDate::DIR_PRECEDING, &holidays, 20240531 },
        { 20240604, CDate::DIR_FOLLOWING, &holidays, 20240604 },
        { 20241231, CDate::DIR_FOLLOWING, &yearEnd, 20250102 },
        { 20250101, CDate::DIR_PRECEDING, &yearEnd, 20241230 },
        { 20240302, CDate::DIR_PRECEDING, nullptr, 20240301 },
        { 20240229, CDate::DIR_FOLLOWING, nullptr, 20240229 },
        { 20240601, (CDate::E_Dir)7, nullptr, 20240531 },
    };
    for (const Case& c : cases) {
        CDate d(c.from);
        CDate r = d.GetBizDateAdjusted(c.dir, c.list);
        char expected[16];
        snprintf(expected, sizeof(expected), "%08d", c.to);
        EXPECT_STREQ(expected, r.ToStr()) << c.from << " dir " << (int)c.dir;
        char original[16];
        snprintf(original, sizeof(original), "%08d", c.from);
        EXPECT_STREQ(original, d.ToStr());
    }
    EXPECT_FALSE(CDate().GetBizDateAdjusted(CDate::DIR_FOLLOWING, &holidays).IsSet());
}

TEST(BaseTime, PatternAndRepr)
{
    CTime t;
    EXPECT_STREQ("<CTime:unset>", t.Repr().ToStr());
    // The seconds stay 0 here while the text shows 09:05:03, so hours to seconds come from
    // m_tmTime and only the fraction from m_tvTime.
    t.m_tvTime.tv_sec = 0;
    t.m_tvTime.tv_usec = 123456;
    t.m_tmTime.tm_year = 124;
    t.m_tmTime.tm_mon = 5;
    t.m_tmTime.tm_mday = 1;
    t.m_tmTime.tm_hour = 9;
    t.m_tmTime.tm_min = 5;
    t.m_tmTime.tm_sec = 3;
    t.m_bSet = true;
    EXPECT_STREQ("09:05:03.123456", t.Repr().ToStr());
    // Case decides: capital M is the month, small m the minute; l gives the first three digits of
    // the microseconds, u all six.
    EXPECT_STREQ("2024-06-01 09:05:03.123", t.ToFmtStr("Y-M-D h:m:s.l").ToStr());
    EXPECT_STREQ("20240601", t.ToFmtStr("YMD").ToStr());
    EXPECT_STREQ("123456", t.ToFmtStr("u").ToStr());
    EXPECT_STREQ("2024202420242024", t.ToFmtStr("YYYY").ToStr());
    EXPECT_STREQ("[0903]", t.ToFmtStr("[hs]").ToStr());

    CTime now;
    now.SetAsNow();
    EXPECT_EQ(15, now.Repr().GetLength());
    EXPECT_EQ(8, CTime::GetTimeStamp("YMD").GetLength());
}
