/*
 * Implements a string kept in a NUL-terminated heap buffer, with comparison, search, editing,
 * splitting and printf-style formatting. Allocation goes through NewZeroed, which turns failure
 * into a CException, and FreeBuffer releases a buffer unless it is lent. Insert, Replace and
 * appending build a larger buffer before they free the old one, because an argument may point into
 * the old text; Alloc frees first and so needs its source elsewhere. GetBuffer and ReleaseBuffer
 * work as a pair: the first drops the content, the second sets the length once the caller has
 * written.
 */
#include "cstring.h"

#include <ctype.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <new>

#include "decimal_core.h"
#include "exception.h"
#include "str_array.h"

// Stands in when there is no buffer, so ToStr does not return null.
static const char s_szEmpty[1] = "";
static const char* const s_szSource = "cstring.cpp";

// No buffer of a string's own is smaller: a block of 2 bytes or more is
// aligned at least as a 2-byte object, so it never lies at the odd address
// that tells a lent text.
static const int kMinBuffer = 2;

// Zeroed char array of n bytes (kMinBuffer at least); a failed allocation
// becomes CException -11.
static char* NewZeroed(long long n, int line, const char* type)
{
    try {
        // Outside kMinBuffer..INT_MAX (one test): 1 becomes kMinBuffer, the rest fails.
        if (__builtin_expect((unsigned long long)n - kMinBuffer > (unsigned long long)INT_MAX - kMinBuffer, 0)) {
            // The unsigned subtraction wraps for n below 2, so 0 and negative sizes arrive here
            // with those above INT_MAX. Callers pass 0 on purpose to raise the same exception as a
            // failed new.
            if (n == 1)
                return NewZeroed(kMinBuffer, line, type);
            throw std::bad_alloc();
        }
        char* p = new char[n];
        memset(p, 0, (size_t)n);
        return p;
    } catch (const std::bad_alloc& e) {
        throw CException(-11, "at %s(%d lines), (new %s) failed(%s)", s_szSource, line, type, e.what());
    }
}

// ---- construction and assignment ----

CString::CString() : m_pszData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    MakeEmptyString();
}

// The fields start null and zero because Assign goes through FreeBuffer, which reads m_pszData.
// The cap of INT_MAX - 1 leaves room for the terminator in an int size; a null s gives an empty
// string.
CString::CString(const char* s) : m_pszData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    Assign(s, s ? (int)strnlen(s, INT_MAX - 1) : 0);
}

CString::CString(const CString& o) : m_pszData(nullptr), m_iSize(0), m_iBufferSize(0)
{
    // The copy ends at the first NUL and gets a buffer of its own, without the spare capacity of
    // o.
    const char* s = o.ToStr();
    Assign(s, (int)strnlen(s, INT_MAX - 1));
}

// Leaves the size fields as they were; each caller sets them next.
inline void CString::FreeBuffer()
{
    static_assert(alignof(CString) % 2 == 0 && sizeof(CString) % 2 == 0, "a text lent right after a string is at an odd address");
    if (m_pszData != nullptr && !Lent())
        delete[] m_pszData;
    m_pszData = nullptr;
}

CString::~CString()
{
    FreeBuffer();
    m_iSize = 0;
    m_iBufferSize = 0;
}

// Frees the buffer and takes a fresh zeroed one of n bytes (kMinBuffer at
// least, as every caller asks); on failure the string is left without a buffer.
void CString::Alloc(int n, int line)
{
    FreeBuffer();
    // The sizes are cleared before NewZeroed can throw, so a failure leaves an empty string and
    // not sizes without a buffer.
    m_iSize = 0;
    m_iBufferSize = 0;
    m_pszData = NewZeroed(n, line, "char[m_iBufferSize]");
    m_iBufferSize = n;
}

// Exact copy of n bytes (n + 1 byte buffer, 8 bytes when empty). p must not
// point into this string's buffer.
void CString::Assign(const char* p, int n)
{
    if (p == nullptr || n < 1) {
        MakeEmptyString();
        return;
    }
    Alloc(n + 1, __LINE__);
    memcpy(m_pszData, p, (size_t)n);
    m_iSize = n;
}

int CString::Set(const char* s)
{
    // Empty text also drops the present buffer for a fresh one of 8 bytes.
    if (s == nullptr || *s == '\0') {
        MakeEmptyString();
        return 0;
    }
    size_t len = strlen(s);
    if (len >= (size_t)INT_MAX)
        NewZeroed(0, __LINE__, "char[m_iBufferSize]");   // throws
    int n = (int)len;
    // Strictly more than n, as the terminator needs a byte.
    if (m_pszData != nullptr && m_iBufferSize > n) {
        // The text may lie inside this buffer: move it before zeroing the rest.
        memmove(m_pszData, s, (size_t)n);
        memset(m_pszData + n, 0, (size_t)(m_iBufferSize - n));
        m_iSize = n;
        return n;
    }
    // s cannot lie in the buffer freed here: text that ends at this buffer's own NUL is shorter
    // than the buffer and took the branch above.
    Alloc(n + 1, __LINE__);
    memcpy(m_pszData, s, (size_t)n);
    m_iSize = n;
    return n;
}

int CString::Set(const CString& o)
{
    return Set(o.ToStr());
}

CString& CString::operator=(const char* s)
{
    Set(s);
    return *this;
}

CString& CString::operator=(const CString& o)
{
    Set(o.ToStr());
    return *this;
}

void CString::MakeEmptyString()
{
    // A new block is taken even if the string is empty already, so pointers obtained from ToStr
    // before must not be used afterwards.
    Alloc(8, __LINE__);
}

void CString::Empty()
{
    MakeEmptyString();
}

void CString::Clear()
{
    MakeEmptyString();
}

// ---- access ----

int CString::GetLength() const { return m_iSize; }
int CString::GetSize() const { return m_iSize; }

bool CString::IsEmpty() const
{
    return m_pszData == nullptr || m_iSize < 1;
}

const char* CString::ToStr() const
{
    return m_pszData != nullptr ? m_pszData : s_szEmpty;
}

char CString::operator[](int i) const
{
    // The terminator is out of range too: index GetLength() throws.
    if (m_pszData == nullptr || i < 0 || i >= m_iSize)
        throw CException("CString::operator[] - index overflow", 0);
    return m_pszData[i];
}

int CString::ToInt() const
{
    if (m_pszData == nullptr)
        return 0;
    return DecimalToInt(m_pszData);
}

double CString::ToDbl() const
{
    if (m_pszData == nullptr)
        return 0.0;
    // Reads the longest leading number: "12.5kg" gives 12.5, and text without one gives 0.
    return strtod(m_pszData, nullptr);
}

CString CString::Repr() const
{
    if (m_iSize > 0)
        return CFormat("<CStr: %s>", ToStr());
    return CString("<CStr: unset>");
}

// ---- concatenation ----

void CString::ConcatInPlace(const char* s)
{
    if (s == nullptr || *s == '\0')
        return;
    long long n = (long long)strlen(s);
    // "ab" plus "cd" needs 5 bytes. The sum is 64-bit, so an oversized result reaches NewZeroed as
    // such and throws with the string unchanged. The new buffer has no spare room, so a loop of
    // appends copies the whole text each time.
    long long total = (long long)m_iSize + n + 1;
    char* p = NewZeroed(total, __LINE__, "char[m_iBufferSize]");
    if (m_iSize > 0)
        memcpy(p, m_pszData, (size_t)m_iSize);
    memcpy(p + m_iSize, s, (size_t)n);   // s may lie in the old buffer, still alive
    FreeBuffer();
    m_pszData = p;
    m_iBufferSize = (int)total;
    m_iSize = (int)(total - 1);
}

CString& CString::operator+=(const char* s)
{
    ConcatInPlace(s);
    return *this;
}

CString& CString::operator+=(const CString& o)
{
    ConcatInPlace(o.ToStr());
    return *this;
}

CString CString::operator+(const char* s) const
{
    CString r(*this);
    r.ConcatInPlace(s);
    return r;
}

CString CString::operator+(const CString& o) const
{
    CString r(*this);
    r.ConcatInPlace(o.ToStr());
    return r;
}

CString operator+(const char* s, const CString& o)
{
    CString r(s);
    r.ConcatInPlace(o.ToStr());
    return r;
}

// ---- comparison ----

int CString::Compare(const char* s) const
{
    // Null is an error here, not an empty text. The comparison operators that take a const char*
    // come through this method and throw as well.
    if (s == nullptr)
        throw CException("CString::Compare - invalid string", 0);
    return strcmp(ToStr(), s);
}

int CString::CompareNoCase(const char* s) const
{
    if (s == nullptr)
        throw CException("CString::CompareNoCase - invalid string", 0);
    return strcasecmp(ToStr(), s);
}

bool CString::StartsWith(const char* s) const
{
    if (s == nullptr)
        return false;
    size_t n = strlen(s);
    if (n > (size_t)m_iSize)
        return false;
    return strncmp(ToStr(), s, n) == 0;
}

bool CString::EndsWith(const char* s) const
{
    if (s == nullptr)
        return false;
    size_t n = strlen(s);
    // A longer s would put the start of the comparison before the text. An empty s matches.
    if (n > (size_t)m_iSize)
        return false;
    return memcmp(ToStr() + (m_iSize - (int)n), s, n) == 0;
}

bool operator==(const CString& a, const CString& b) { return a.Compare(b.ToStr()) == 0; }
bool operator!=(const CString& a, const CString& b) { return a.Compare(b.ToStr()) != 0; }
bool operator<(const CString& a, const CString& b) { return a.Compare(b.ToStr()) < 0; }
bool operator>(const CString& a, const CString& b) { return a.Compare(b.ToStr()) > 0; }
bool operator<=(const CString& a, const CString& b) { return a.Compare(b.ToStr()) <= 0; }
bool operator>=(const CString& a, const CString& b) { return a.Compare(b.ToStr()) >= 0; }
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator!=(const CString& a, const char* b) { return a.Compare(b) != 0; }
bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }
bool operator<=(const CString& a, const char* b) { return a.Compare(b) <= 0; }
bool operator>=(const CString& a, const char* b) { return a.Compare(b) >= 0; }
// Text on the left: the string compares, the sign is turned.
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const char* a, const CString& b) { return b.Compare(a) != 0; }
bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
bool operator>(const char* a, const CString& b) { return b.Compare(a) < 0; }
bool operator<=(const char* a, const CString& b) { return b.Compare(a) >= 0; }
bool operator>=(const char* a, const CString& b) { return b.Compare(a) <= 0; }

// ---- search ----

int CString::Find(char c, int start) const
{
    if (start < 0)
        start = 0;
    if (start >= m_iSize)
        return -1;
    // The index returned counts from the beginning of the text, not from start.
    const char* p = strchr(ToStr() + start, c);
    return p ? (int)(p - ToStr()) : -1;
}

int CString::Find(const char* s, int start) const
{
    if (s == nullptr || *s == '\0')
        return -1;
    if (start < 0)
        start = 0;
    // start equal to the length is allowed; the search then sees just the terminator and finds
    // nothing.
    if (start > m_iSize)
        return -1;
    const char* p = strstr(ToStr() + start, s);
    return p ? (int)(p - ToStr()) : -1;
}

int CString::ReverseFind(char c) const
{
    const char* p = strrchr(ToStr(), c);
    return p ? (int)(p - ToStr()) : -1;
}

int CString::FindOneOf(const char* set) const
{
    if (set == nullptr || *set == '\0')
        return -1;
    const char* p = strpbrk(ToStr(), set);
    return p ? (int)(p - ToStr()) : -1;
}

// ---- editing ----

int CString::Insert(int pos, char c)
{
    // Inserting a NUL leaves the text unchanged and returns its length.
    if (c == '\0')
        return m_iSize;
    char t[2] = { c, '\0' };
    return Insert(pos, t);
}

int CString::Insert(int pos, const char* s)
{
    if (s == nullptr || *s == '\0')
        return m_iSize;
    long long n = (long long)strlen(s);
    // Positions outside the text are pulled to its nearest end, so a large pos appends.
    if (pos < 0)
        pos = 0;
    if (pos > m_iSize)
        pos = m_iSize;
    // Less than, not equal, to keep a byte for the NUL: length 5 plus 3 fits a buffer of 9 but not
    // one of 8.
    if (m_pszData != nullptr && (long long)m_iSize + n < m_iBufferSize) {
        if (!InBuffer(s)) {
            memmove(m_pszData + pos + n, m_pszData + pos, (size_t)(m_iSize - pos));
            memcpy(m_pszData + pos, s, (size_t)n);
            m_iSize += (int)n;
            m_pszData[m_iSize] = '\0';
            return m_iSize;
        }
        // Text of our own content: its bytes before pos stay where they are,
        // the rest moves n places right with the tail; each part is read
        // where it stands after the move. Text past the content (behind the
        // NUL) would be overwritten and goes to a new buffer below.
        long long off = s - m_pszData;
        if (off + n <= m_iSize) {
            // Inserting the "cdef" of "abcdef" at 3: off is 2, so k is 1. The tail "def" moves to
            // 7, "c" is copied from 2, and "def" is read at its new place 2 + 1 + 4 = 7, giving
            // "abccdefdef".
            long long k = pos - off;   // bytes of the text before pos
            k = k < 0 ? 0 : (k > n ? n : k);
            memmove(m_pszData + pos + n, m_pszData + pos, (size_t)(m_iSize - pos));
            memmove(m_pszData + pos, m_pszData + off, (size_t)k);
            memmove(m_pszData + pos + k, m_pszData + off + k + n, (size_t)(n - k));
            m_iSize += (int)n;
            m_pszData[m_iSize] = '\0';
            return m_iSize;
        }
    }
    long long total = (long long)m_iSize + n + 1;
    char* p = NewZeroed(total, __LINE__, "char[m_iBufferSize]");
    if (pos > 0)
        memcpy(p, m_pszData, (size_t)pos);
    memcpy(p + pos, s, (size_t)n);
    if (m_iSize > pos)
        memcpy(p + pos + n, m_pszData + pos, (size_t)(m_iSize - pos));
    // s may point into the old buffer, so that is freed after the last read.
    FreeBuffer();
    m_pszData = p;
    m_iBufferSize = (int)total;
    m_iSize = (int)(total - 1);
    return m_iSize;
}

int CString::Delete(int pos, int count)
{
    if (pos < 0)
        pos = 0;
    if (m_pszData == nullptr || count < 1 || pos >= m_iSize)
        return m_iSize;
    // Written as a subtraction because pos + count could overflow for a huge count.
    if (count > m_iSize - pos)
        count = m_iSize - pos;
    // The extra byte carries the terminator: deleting 2 at 1 from "hello" moves "lo" and its NUL,
    // leaving "hlo".
    memmove(m_pszData + pos, m_pszData + pos + count, (size_t)(m_iSize - pos - count + 1));
    m_iSize -= count;
    return m_iSize;
}

int CString::Remove(char c)
{
    if (m_pszData == nullptr || c == '\0')
        return 0;
    // w never passes r, so the kept characters are packed in place in one pass: "banana" without
    // 'a' becomes "bnn" and 3 is returned.
    int w = 0;
    int removed = 0;
    for (int r = 0; r < m_iSize && m_pszData[r] != '\0'; ++r) {
        if (m_pszData[r] == c)
            ++removed;
        else
            m_pszData[w++] = m_pszData[r];
    }
    m_pszData[w] = '\0';
    m_iSize = w;
    return removed;
}

int CString::Replace(char a, char b)
{
    if (m_pszData == nullptr || a == b || a == '\0')
        return 0;
    int count = 0;
    for (int i = 0; i < m_iSize; ++i) {
        if (m_pszData[i] == a) {
            m_pszData[i] = b;
            ++count;
        }
    }
    if (b == '\0' && count > 0)
        m_iSize = (int)strlen(m_pszData);   // a NUL ends the content
    return count;
}

int CString::Replace(const char* oldText, const char* newText)
{
    if (oldText == nullptr || *oldText == '\0' || m_pszData == nullptr)
        return 0;
    if (newText == nullptr)
        newText = "";
    // Either text may lie in this buffer: it is read there, and the buffer is
    // freed only once the new text is made.
    size_t ol = strlen(oldText);
    size_t nl = strlen(newText);
    int count = 0;
    // Matches do not overlap, so "aa" is found once in "aaa". The loop that builds the text steps
    // the same way, which the size worked out below relies on.
    for (const char* p = strstr(m_pszData, oldText); p; p = strstr(p + ol, oldText))
        ++count;
    if (count == 0)
        return 0;
    // "aXbX" with X turned into "yy" gives 4 + (2 - 1) * 2 = 6. The lengths are made signed
    // because a shorter newText gives a negative difference.
    long long newLen = (long long)m_iSize + ((long long)nl - (long long)ol) * count;
    if (newLen <= 0) {
        MakeEmptyString();
        return count;
    }
    char* buf = NewZeroed(newLen + 1, __LINE__, "char[m_iBufferSize]");
    char* d = buf;
    const char* src = m_pszData;
    for (const char* q = strstr(src, oldText); q; q = strstr(src, oldText)) {
        memcpy(d, src, (size_t)(q - src));
        d += q - src;
        memcpy(d, newText, nl);
        d += nl;
        src = q + ol;
    }
    size_t rest = strlen(src);
    memcpy(d, src, rest);
    d += rest;
    *d = '\0';
    FreeBuffer();
    m_pszData = buf;
    m_iBufferSize = (int)(newLen + 1);
    m_iSize = (int)(d - buf);
    return count;
}

void CString::MakeUpper()
{
    // toupper takes unsigned char values; a negative char passed as it is would be out of its
    // range.
    for (int i = 0; m_pszData != nullptr && i < m_iSize; ++i)
        m_pszData[i] = (char)toupper((unsigned char)m_pszData[i]);
}

void CString::MakeLower()
{
    for (int i = 0; m_pszData != nullptr && i < m_iSize; ++i)
        m_pszData[i] = (char)tolower((unsigned char)m_pszData[i]);
}

// ---- trimming ----

namespace {
enum TrimKind { TRIM_SPACE, TRIM_CHAR, TRIM_SET };

template <TrimKind kKind> bool IsTrimmed(unsigned char ch, char c, const char* set)
{
    // Needed for TRIM_SET, where strchr would otherwise find the set's own terminator.
    if (ch == '\0')
        return false;
    if (kKind == TRIM_SPACE)
        return isspace(ch) != 0;
    if (kKind == TRIM_CHAR)
        return ch == (unsigned char)c;
    return strchr(set, ch) != nullptr;
}

// Both ends are found before anything moves, so a set that lies in the string
// itself is read as it was.
template <TrimKind kKind, bool kLeft, bool kRight> void TrimBy(CString& s, char c, const char* set)
{
    char* p = s.m_pszData;
    if (p == nullptr)
        return;
    // Measured in the buffer instead of taken from m_iSize, and bounded by the capacity in case no
    // NUL is there.
    int len = (int)strnlen(p, (size_t)s.m_iBufferSize);
    int begin = 0;
    while (kLeft && begin < len && IsTrimmed<kKind>((unsigned char)p[begin], c, set))
        ++begin;
    int end = len;
    // end > begin stops the right scan where the left one ended: three spaces give begin 3, end 3
    // and length 0.
    while (kRight && end > begin && IsTrimmed<kKind>((unsigned char)p[end - 1], c, set))
        --end;
    int n = end - begin;
    if (begin > 0)
        memmove(p, p + begin, (size_t)n);
    if (n < s.m_iBufferSize)
        p[n] = '\0';
    s.m_iSize = n;
}
}  // namespace

void CString::TrimLeft() { TrimBy<TRIM_SPACE, true, false>(*this, 0, nullptr); }
void CString::TrimRight() { TrimBy<TRIM_SPACE, false, true>(*this, 0, nullptr); }
void CString::Trim() { TrimBy<TRIM_SPACE, true, true>(*this, 0, nullptr); }

void CString::TrimLeft(char c)
{
    if (c != '\0')
        TrimBy<TRIM_CHAR, true, false>(*this, c, nullptr);
}

void CString::TrimRight(char c)
{
    if (c != '\0')
        TrimBy<TRIM_CHAR, false, true>(*this, c, nullptr);
}

void CString::Trim(char c)
{
    if (c != '\0')
        TrimBy<TRIM_CHAR, true, true>(*this, c, nullptr);
}

void CString::TrimLeft(const char* set)
{
    // An empty set trims nothing; it does not fall back to whitespace.
    if (set != nullptr && *set != '\0')
        TrimBy<TRIM_SET, true, false>(*this, 0, set);
}

void CString::TrimRight(const char* set)
{
    if (set != nullptr && *set != '\0')
        TrimBy<TRIM_SET, false, true>(*this, 0, set);
}

void CString::Trim(const char* set)
{
    if (set != nullptr && *set != '\0')
        TrimBy<TRIM_SET, true, true>(*this, 0, set);
}

// ---- substrings ----

CString CString::Left(int n) const
{
    if (n < 0)
        n = 0;
    if (n >= m_iSize)
        return CString(*this);
    CString r;
    r.Assign(ToStr(), n);
    return r;
}

CString CString::Right(int n) const
{
    if (n < 0)
        n = 0;
    if (n >= m_iSize)
        return CString(*this);
    CString r;
    r.Assign(ToStr() + (m_iSize - n), n);
    return r;
}

CString CString::Mid(int start, int count) const
{
    if (start < 0)
        start = 0;
    if (start > m_iSize)
        return CString();
    // A negative count means up to the end: "hello" with 2 and -1 gives "llo". The 64-bit sum
    // keeps a huge count from overflowing.
    if (count < 0 || (long long)start + count > m_iSize)
        count = m_iSize - start;
    if (start == 0 && count == m_iSize)
        return CString(*this);
    CString r;
    r.Assign(ToStr() + start, count);
    return r;
}

// ---- formatting and direct filling ----

int CString::Format(const char* fmt, ...)
{
    if (fmt == nullptr) {
        MakeEmptyString();
        return 0;
    }
    long long limit = 512;
    for (;;) {
        char* buf = NewZeroed(limit + 1, __LINE__, "char[m_iBufferSize]");
        va_list ap;
        // vsnprintf uses up the argument list, so it is started anew for each try.
        va_start(ap, fmt);
        int r = vsnprintf(buf, (size_t)limit, fmt, ap);
        va_end(ap);
        // r is the full length without the NUL, so r equal to limit means the text was cut: 512
        // characters lead to a second try with 1024.
        if (r >= 0 && r < limit) {
            // The old content stays readable until the text is formatted.
            FreeBuffer();
            m_pszData = buf;
            m_iBufferSize = (int)(limit + 1);
            // A formatted NUL, as from %c with 0, ends the content, so the length can be less than
            // the r returned.
            m_iSize = (int)strnlen(buf, (size_t)limit);
            return r;
        }
        delete[] buf;
        if (r < 0) {
            // The formatter refuses the format at any size: stop growing.
            MakeEmptyString();
            return r;
        }
        // Next multiple of 512 that holds the reported length.
        limit = ((long long)r / 512 + 1) * 512;
    }
}

CString CFormat(const char* fmt, ...)
{
    CString r;
    if (fmt == nullptr)
        return r;
    // Results up to 511 characters are formatted on the stack. Longer ones are formatted again in
    // a heap block of the next multiple of 512: 600 characters take 1024 bytes.
    char first[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(first, sizeof(first), fmt, ap);
    va_end(ap);
    if (n < 0)
        return r;
    if (n < (int)sizeof(first)) {
        r.Set(first);
        return r;
    }
    long long iLen = ((long long)n / 512 + 1) * 512;
    // The unique_ptr frees the block even if Set throws.
    std::unique_ptr<char[]> work(NewZeroed(iLen, __LINE__, "char[iLen]"));
    va_start(ap, fmt);
    vsnprintf(work.get(), (size_t)iLen, fmt, ap);
    va_end(ap);
    r.Set(work.get());
    return r;
}

char* CString::GetBuffer(int n)
{
    if (n < 0)
        n = 0;
    if (n >= INT_MAX)
        NewZeroed(0, __LINE__, "char[m_iBufferSize]");   // throws
    // Room for n characters plus a terminator. The length stays 0 until ReleaseBuffer, so text
    // written without that call is not counted by GetLength.
    Alloc(n + 1 < kMinBuffer ? kMinBuffer : n + 1, __LINE__);
    return m_pszData;
}

void CString::ReleaseBuffer(int n)
{
    // -1 measures the text, held one short of the capacity so that the terminator fits. Another n
    // must be within 0 to capacity - 1, or the call throws.
    if (n == -1) {
        if (m_pszData == nullptr) {
            m_iSize = 0;
            return;
        }
        m_iSize = (int)strnlen(m_pszData, (size_t)(m_iBufferSize - 1));
        m_pszData[m_iSize] = '\0';
        return;
    }
    if (m_pszData == nullptr || n < 0 || n >= m_iBufferSize)
        throw CException("CString::ReleaseBuffer - out of index", 0);
    m_iSize = n;
    m_pszData[n] = '\0';
}

// ---- splitting ----

// The text (and a separator text) is copied before the array is cleared: this
// string, or the one the separator lies in, may be one of its items.
void CString::Split(char sep, CStrArray* out, bool trim) const
{
    if (out == nullptr)
        return;
    std::unique_ptr<char[]> scratch(NewZeroed((long long)m_iSize + 1, __LINE__, "char[m_iSize+1]"));
    char* p = scratch.get();
    memcpy(p, ToStr(), strnlen(ToStr(), (size_t)m_iSize));
    out->Clear();
    if (sep != '\0') {
        // Pieces are cut by writing a NUL over each separator in the copy. Empty pieces between
        // separators are added: "a,,b" gives "a", "" and "b".
        for (char* q = strchr(p, sep); q; q = strchr(p, sep)) {
            *q = '\0';
            if (trim) {
                CString token(p);
                token.Trim();
                out->Add(token.ToStr());
            } else {
                out->Add(p);
            }
            p = q + 1;
        }
    }
    CString last(p);
    if (trim) {
        last.Trim();
    }
    // An empty last piece is left out, so "a,b," gives two items and an empty text none.
    if (!last.IsEmpty())
        out->Add(last.ToStr());
}

void CString::Split(const char* sep, CStrArray* out, bool trim) const
{
    if (out == nullptr)
        return;
    // A null or empty separator gives length 0, which leaves the text whole as one piece.
    size_t sl = sep != nullptr ? strlen(sep) : 0;
    // The text's copy, with the separator's behind it; a failure names the
    // text's copy, as the other Split does.
    std::unique_ptr<char[]> scratch(NewZeroed((long long)m_iSize + 1 + (long long)sl + 1, __LINE__,
                                              "char[m_iSize+1]"));
    char* p = scratch.get();
    memcpy(p, ToStr(), strnlen(ToStr(), (size_t)m_iSize));
    if (sl > 0) {
        // The zeroed scratch supplies the NUL after the text and the one after the separator.
        char* own = p + m_iSize + 1;
        memcpy(own, sep, sl);
        sep = own;
    }
    out->Clear();
    if (sl > 0) {
        for (char* q = strstr(p, sep); q; q = strstr(p, sep)) {
            *q = '\0';
            if (trim) {
                CString token(p);
                token.Trim();
                out->Add(token.ToStr());
            } else {
                out->Add(p);
            }
            p = q + sl;
        }
    }
    CString last(p);
    if (trim) {
        last.Trim();
        if (!last.IsEmpty())
            out->Add(last.ToStr());
    } else {
        // Without trimming, an empty last piece is kept: "a,b," split by the text "," gives "a",
        // "b" and "", unlike the split by a char.
        out->Add(last.ToStr());
    }
}
