#ifndef SVCKIT_CDATE_H
#define SVCKIT_CDATE_H

#include <sys/time.h>
#include <time.h>
#include "cstring.h"

class CDateArray;

// Calendar date held as the text YYYYMMDD with an is-set flag.
class CDate {
public:
    // Any value other than DIR_FOLLOWING adjusts backward; the fixed
    // underlying type makes every int a valid direction.
    enum E_Dir : int { DIR_FOLLOWING = 1, DIR_PRECEDING = -1 };

    char m_szDate[9];
    bool m_bSet;

    CDate();
    CDate(int ymd);
    CDate(int y, int m, int d);
    CDate(const char* text);
    CDate(const CDate& o);
    CDate& operator=(const CDate& o);
    ~CDate();

    void Init();
    void SetNull();
    void Set(int ymd);
    void Set(const char* text);
    void SetAsToday();

    const char* ToStr() const;
    bool IsSet() const;

    void AddDay(int n);
    void AddMonth(int n, bool eom);
    void AddYear(int n, bool eom);
    CDate GetLastDateOfMonth() const;
    CDate GetBizDateAdjusted(E_Dir dir, CDateArray* holidays) const;

    static int GetDayOfWeek(int y, int m, int d);   // 0 Sunday .. 6 Saturday
    static int GetMonthDays(int y, int m);
    static int GetTotalDays(const CDate& date);     // 0001-01-01 is day 1
    static int GetDaysDiff(const CDate& a, const CDate& b);
};

// Local time stamp with microseconds.
class CTime {
public:
    struct timeval m_tvTime;
    struct tm m_tmTime;
    bool m_bSet;

    CTime();
    ~CTime();

    void SetAsNow();
    static CString GetTimeStamp(const char* pattern);
    CString ToFmtStr(const char* pattern) const;
    CString Repr() const;
};

#endif
