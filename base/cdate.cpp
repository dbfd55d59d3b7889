/*
 * Does calendar arithmetic on dates kept as eight digits of text. The methods that shift a date
 * take the text apart with ReadYmd, work on 64-bit numbers and write back through StoreYmd, and
 * they leave an unset date alone. Months outside 1 to 12 are carried into the year before a month
 * table is indexed. Business-day adjustment repeats weekday and holiday checks with AddDay between
 * them. The time stamp class reads the clock once and formats seconds and microseconds from that
 * one reading.
 */
#include "cdate.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "date_array.h"

// Row 1 is for leap years; column 0 is a filler so that months index from 1.
static const int s_aMonthDays[2][13] = {
    { 0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 },
    { 0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 },
};

// Entry m - 1 is the number of days before month m: 59 before March in a common year, 60 in a leap
// year.
static const int s_aDaysBefore[2][13] = {
    { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 },
    { 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366 },
};

// 400 * 365 days plus 97 leap days.
static const long long s_lDaysPer400Years = 146097;

static int IsLeap(long long y)
{
    return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 1 : 0;
}

// Moves a month outside 1..12 into range, carrying into the year.
static void NormalizeMonth(long long& y, long long& m)
{
    if (m < 1 || m > 12) {
        // Division truncates toward zero, so a negative remainder takes one more year off: month 0
        // gives k = -1 and becomes month 12 of the year before, while month 13 becomes month 1 of
        // the next.
        long long k = (m - 1) / 12;
        if ((m - 1) % 12 < 0)
            --k;
        y += k;
        m -= k * 12;
    }
}

static long long MonthDays(long long y, long long m)
{
    NormalizeMonth(y, m);
    return s_aMonthDays[IsLeap(y)][m];
}

// Year, month and day read from the text as one decimal number.
static void ReadYmd(const char* text, long long& y, long long& m, long long& d)
{
    // 20240315 splits into 2024, 3 and 15. Nothing checks the parts, so a month of 0 or 13 can
    // come out.
    long v = strtol(text, nullptr, 10);
    y = v / 10000;
    m = (v % 10000) / 100;
    d = v % 100;
}

// Stores the first eight characters of a printed number.
static void StoreText(char* dest, const char* printed)
{
    memset(dest, 0, 9);
    memcpy(dest, printed, strnlen(printed, 8));
}

static void StoreYmd(CDate& date, long long y, long long m, long long d)
{
    char buf[64];
    snprintf(buf, sizeof(buf), "%08lld", y * 10000 + m * 100 + d);
    StoreText(date.m_szDate, buf);
    date.m_bSet = true;
}

// ---- CDate ----

CDate::CDate() { Init(); }

CDate::CDate(int ymd) { Set(ymd); }

CDate::CDate(int y, int m, int d)
{
    char buf[64];
    snprintf(buf, sizeof(buf), "%04d%02d%02d", y, m, d);
    StoreText(m_szDate, buf);
    m_bSet = true;
}

CDate::CDate(const char* text) { Set(text); }

CDate::CDate(const CDate& o)
{
    memcpy(m_szDate, o.m_szDate, 8);
    m_szDate[8] = '\0';
    m_bSet = o.m_bSet;
}

CDate& CDate::operator=(const CDate& o)
{
    // memmove, because in a self-assignment source and target are the same bytes.
    memmove(m_szDate, o.m_szDate, 8);
    m_szDate[8] = '\0';
    m_bSet = o.m_bSet;
    return *this;
}

CDate::~CDate()
{
    memset(m_szDate, 0, sizeof(m_szDate));
    m_bSet = false;
}

void CDate::Init()
{
    memset(m_szDate, 0, sizeof(m_szDate));
    m_bSet = false;
}

void CDate::SetNull() { Init(); }

void CDate::Set(int ymd)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%08d", ymd);
    StoreText(m_szDate, buf);
    m_bSet = true;
}

void CDate::Set(const char* text)
{
    // The text may lie in this date: it is moved before the rest is cleared.
    size_t n = text != nullptr ? strnlen(text, 8) : 0;
    // Null counts as empty text: n is then 0 and the date's own buffer merely serves as a valid
    // source.
    memmove(m_szDate, text != nullptr ? text : m_szDate, n);
    memset(m_szDate + n, 0, sizeof(m_szDate) - n);
    m_bSet = true;
}

void CDate::SetAsToday()
{
    time_t now = time(nullptr);
    struct tm t;
    memset(&t, 0, sizeof(t));
    localtime_r(&now, &t);
    *this = CDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

const char* CDate::ToStr() const { return m_szDate; }

bool CDate::IsSet() const { return m_bSet; }

// Walks the day d from month m of year y (m within 1 to 12) month by month
// into its month, whole 400-year cycles at once (each is 4800 months of the
// same days); returns the months stepped, negative when stepped back.
static long long WalkDays(long long& y, long long& m, long long& d)
{
    long long months = 0;
    // Keeps the loops below to about one cycle of months even for a huge day count.
    if (d > s_lDaysPer400Years || d < -s_lDaysPer400Years) {
        long long cycles = d / s_lDaysPer400Years;
        d -= cycles * s_lDaysPer400Years;
        y += cycles * 400;
        months = cycles * 4800;
    }
    // Day 0 of March 2024 gains February's 29 days and becomes February 29. For January, MonthDays
    // reads month 0 as December.
    while (d < 1) {
        d += MonthDays(y, m - 1);
        --months;
        if (m == 1) {
            m = 12;
            --y;
        } else {
            --m;
        }
    }
    while (d > MonthDays(y, m)) {
        d -= MonthDays(y, m);
        ++months;
        if (m == 12) {
            m = 1;
            ++y;
        } else {
            ++m;
        }
    }
    return months;
}

void CDate::AddDay(int n)
{
    if (!m_bSet)
        return;
    long long y, m, d;
    ReadYmd(m_szDate, y, m, d);
    d += n;
    if (m >= 1 && m <= 12) {
        WalkDays(y, m, d);
    } else {
        // The month read is kept as it stands: it steps without wrapping
        // until it reaches 1 going on from below or 12 going back from above,
        // and only from there wraps into the year. Its days are those of the
        // month it stands for, so the walk runs on that month.
        long long wy = y, wm = m;
        NormalizeMonth(wy, wm);
        long long k = WalkDays(wy, wm, d);
        // 20231331 plus one day becomes 20231401, as month 13 keeps counting up; 20231301 less one
        // day reaches month 12 and becomes 20231231.
        if ((k > 0 && m < 1 && k >= 1 - m) || (k < 0 && m > 12 && -k >= m - 12)) {
            y = wy;
            m = wm;
        } else {
            m += k;
        }
    }
    StoreYmd(*this, y, m, d);
}

void CDate::AddMonth(int n, bool eom)
{
    if (!m_bSet)
        return;
    long long y, m, d;
    ReadYmd(m_szDate, y, m, d);
    // The old month's length is taken before m moves. With eom, 20240229 plus one month gives
    // 20240331, without it 20240329; 20240131 gives 20240229 either way.
    long long len = MonthDays(y, m);
    m += n;
    NormalizeMonth(y, m);
    long long newLen = MonthDays(y, m);
    if (eom && d >= len)
        d = newLen;
    if (d >= newLen)
        d = newLen;
    StoreYmd(*this, y, m, d);
}

void CDate::AddYear(int n, bool eom)
{
    if (!m_bSet)
        return;
    long long y, m, d;
    ReadYmd(m_szDate, y, m, d);
    long long len = MonthDays(y, m);
    y += n;
    long long newLen = MonthDays(y, m);
    // 20230228 plus one year gives 20240229 with eom and 20240228 without.
    if (eom && d >= len)
        d = newLen;
    if (d >= newLen)
        d = newLen;
    StoreYmd(*this, y, m, d);
}

CDate CDate::GetLastDateOfMonth() const
{
    if (!m_bSet)
        return CDate(*this);
    long long y, m, d;
    ReadYmd(m_szDate, y, m, d);
    return CDate((int)y, (int)m, GetMonthDays((int)y, (int)m));
}

CDate CDate::GetBizDateAdjusted(E_Dir dir, CDateArray* holidays) const
{
    CDate r(*this);
    if (!r.m_bSet)
        return r;
    bool forward = (dir == DIR_FOLLOWING);
    for (;;) {
        long long y, m, d;
        ReadYmd(r.m_szDate, y, m, d);
        int wd = GetDayOfWeek((int)y, (int)m, (int)d);
        // Saturday and Sunday jump straight to Monday or Friday. The loop then tests again,
        // because the day reached may be a holiday and a step off a holiday may reach a weekend.
        if (wd == 6) {
            r.AddDay(forward ? 2 : -1);
            continue;
        }
        if (wd == 0) {
            r.AddDay(forward ? 1 : -2);
            continue;
        }
        if (holidays == nullptr || !holidays->IsIn(r))
            return r;
        r.AddDay(forward ? 1 : -1);
    }
}

int CDate::GetDayOfWeek(int y, int m, int d)
{
    // Months count from March as 1, with January and February as 11 and 12 of the year before, so
    // a leap day ends the counted year. 2024-03-15 gives 2 + 15 + 24 + 6 + 5 - 40 = 12, remainder
    // 5, a Friday.
    long long Y = (m == 1 || m == 2) ? (long long)y - 1 : y;
    long long C = Y / 100;
    long long yy = Y % 100;
    long long M = ((long long)m + 9) % 12 + 1;
    long long h = (13 * M - 1) / 5 + d + yy + yy / 4 + C / 4 - 2 * C;
    long long r = h % 7;
    // The century term can make h negative: 2000-03-01 gives -32, remainder -4, so 3, a Wednesday.
    if (r < 0)
        r = (r + 7) % 7;
    return (int)r;
}

int CDate::GetMonthDays(int y, int m)
{
    return (int)MonthDays(y, m);
}

int CDate::GetTotalDays(const CDate& date)
{
    long long y, m, d;
    ReadYmd(date.m_szDate, y, m, d);
    // Brings the month within the table used below. The set flag is not looked at.
    NormalizeMonth(y, m);
    long long p = y - 1;
    long long total = 365 * p + p / 4 - p / 100 + p / 400 + s_aDaysBefore[IsLeap(y)][m - 1] + d;
    return (int)total;
}

int CDate::GetDaysDiff(const CDate& a, const CDate& b)
{
    return GetTotalDays(b) - GetTotalDays(a);
}

// ---- CTime ----

CTime::CTime() : m_bSet(false)
{
    memset(&m_tvTime, 0, sizeof(m_tvTime));
    memset(&m_tmTime, 0, sizeof(m_tmTime));
}

CTime::~CTime()
{
    m_bSet = false;
}

void CTime::SetAsNow()
{
    gettimeofday(&m_tvTime, nullptr);
    time_t secs = m_tvTime.tv_sec;
    localtime_r(&secs, &m_tmTime);
    m_bSet = true;
}

// Replaces each pattern letter by its value; every other character stays.
static CString FormatPattern(const char* pattern, const struct tm& t, long usec)
{
    if (pattern == nullptr)
        return CString();
    std::string out;
    char buf[32];
    // Letters cannot be escaped: a pattern letter meant as plain text is replaced too. M is the
    // month and m the minute; l cuts the microseconds to thousandths, 123456 to 123.
    for (const char* p = pattern; *p; ++p) {
        switch (*p) {
        case 'Y': snprintf(buf, sizeof(buf), "%04d", t.tm_year + 1900); break;
        case 'M': snprintf(buf, sizeof(buf), "%02d", t.tm_mon + 1); break;
        case 'D': snprintf(buf, sizeof(buf), "%02d", t.tm_mday); break;
        case 'h': snprintf(buf, sizeof(buf), "%02d", t.tm_hour); break;
        case 'm': snprintf(buf, sizeof(buf), "%02d", t.tm_min); break;
        case 's': snprintf(buf, sizeof(buf), "%02d", t.tm_sec); break;
        case 'l': snprintf(buf, sizeof(buf), "%03ld", usec / 1000); break;
        case 'u': snprintf(buf, sizeof(buf), "%06ld", usec); break;
        default: buf[0] = *p; buf[1] = '\0'; break;
        }
        out += buf;
    }
    return CString(out.c_str());
}

CString CTime::GetTimeStamp(const char* pattern)
{
    CTime now;
    now.SetAsNow();
    return now.ToFmtStr(pattern);
}

CString CTime::ToFmtStr(const char* pattern) const
{
    // An unset time is formatted from its zeroed fields, so Y gives 1900 and M gives 01.
    return FormatPattern(pattern, m_tmTime, (long)m_tvTime.tv_usec);
}

CString CTime::Repr() const
{
    if (!m_bSet)
        return CString("<CTime:unset>");
    return CFormat("%02d:%02d:%02d.%06ld", m_tmTime.tm_hour, m_tmTime.tm_min, m_tmTime.tm_sec,
                   (long)m_tvTime.tv_usec);
}
