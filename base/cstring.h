#ifndef SVCKIT_CSTRING_H
#define SVCKIT_CSTRING_H

#include <stddef.h>
#include <stdint.h>

class CStrArray;

// Owned, NUL-terminated byte string. An empty string counts as unset.
class CString {
public:
    char* m_pszData;     // the buffer: owned, or lent (at an odd address) by what holds the string
    int m_iSize;         // length, terminating NUL not counted
    int m_iBufferSize;   // bytes allocated, NUL included

    CString();
    CString(const char* s);
    CString(const CString& o);
    ~CString();

    int Set(const char* s);
    int Set(const CString& o);
    CString& operator=(const char* s);
    CString& operator=(const CString& o);

    void MakeEmptyString();
    void Empty();
    void Clear();

    int GetLength() const;
    int GetSize() const;
    bool IsEmpty() const;
    const char* ToStr() const;
    char operator[](int i) const;
    int ToInt() const;   // as strtol with base 10; beyond the int range INT_MAX or INT_MIN
    double ToDbl() const;
    CString Repr() const;

    void ConcatInPlace(const char* s);
    CString& operator+=(const char* s);
    CString& operator+=(const CString& o);
    CString operator+(const char* s) const;
    CString operator+(const CString& o) const;

    int Compare(const char* s) const;
    int CompareNoCase(const char* s) const;
    bool StartsWith(const char* s) const;
    bool EndsWith(const char* s) const;

    int Find(char c, int start = 0) const;
    int Find(const char* s, int start = 0) const;
    int ReverseFind(char c) const;
    int FindOneOf(const char* set) const;

    int Insert(int pos, char c);
    int Insert(int pos, const char* s);
    int Delete(int pos, int count = 1);
    int Remove(char c);
    int Replace(char a, char b);
    int Replace(const char* oldText, const char* newText);
    void MakeUpper();
    void MakeLower();
    void TrimLeft();
    void TrimRight();
    void Trim();
    void TrimLeft(char c);
    void TrimRight(char c);
    void Trim(char c);
    void TrimLeft(const char* set);
    void TrimRight(const char* set);
    void Trim(const char* set);

    CString Left(int n) const;
    CString Right(int n) const;
    CString Mid(int start, int count = -1) const;

    int Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    char* GetBuffer(int n);
    void ReleaseBuffer(int n = -1);

    void Split(char sep, CStrArray* out, bool trim) const;
    void Split(const char* sep, CStrArray* out, bool trim) const;

private:
    void Assign(const char* p, int n);
    void Alloc(int n, int line);
    void FreeBuffer();

    // A text lent by what holds the string (a message cell's block, a
    // dictionary entry's store) lies at an odd address, which no buffer of the
    // string's own has: it allocates at least 2 bytes, aligned for any object
    // of that size. The string reads and changes a lent text in place like a
    // buffer of its own but never frees it, and takes a buffer of its own when
    // the text must grow beyond the lent room.
    bool Lent() const { return (reinterpret_cast<uintptr_t>(m_pszData) & 1) != 0; }
    // Whether p lies in the buffer, own or lent.
    bool InBuffer(const char* p) const
    {
        return m_pszData != nullptr &&
               reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(m_pszData) < (uintptr_t)m_iBufferSize;
    }
    // Makes at `at` (aligned as a CString) a string over a lent text of n bytes
    // in room bytes (more than n), right after it at the first odd address;
    // LentBytes gives the memory that takes.
    static size_t LentBytes(int room) { return sizeof(CString) + 1 + (size_t)room; }
    static CString* MakeLent(void* at, const char* text, int n, int room)
    {
        CString* s = static_cast<CString*>(at);
        char* buf = static_cast<char*>(at) + sizeof(CString) + 1;
        buf[-1] = '\0';
        __builtin_memcpy(buf, text, (size_t)n);
        __builtin_memset(buf + n, 0, (size_t)(room - n));
        s->m_pszData = buf;   // written as the members, not constructed: no buffer is taken
        s->m_iSize = n;
        s->m_iBufferSize = room;
        return s;
    }
    friend struct MA_StringInPlace;
};

CString operator+(const char* s, const CString& o);

bool operator==(const CString& a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator>=(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator!=(const CString& a, const char* b);
bool operator<(const CString& a, const char* b);
bool operator>(const CString& a, const char* b);
bool operator<=(const CString& a, const char* b);
bool operator>=(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const char* a, const CString& b);
bool operator<(const char* a, const CString& b);
bool operator>(const char* a, const CString& b);
bool operator<=(const char* a, const CString& b);
bool operator>=(const char* a, const CString& b);

// printf-style formatting into a new string.
CString CFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
