#ifndef BASE_TEST_UTIL_H
#define BASE_TEST_UTIL_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <new>
#include <string>

#include "cstring.h"
#include "exception.h"

// Runs stmt and checks that it throws CException with the given code and text.
#define EXPECT_CEXCEPTION(stmt, code, text)                                   \
    do {                                                                     \
        bool thrown_ = false;                                                \
        try {                                                                \
            stmt;                                                            \
        } catch (const CException& e_) {                                     \
            thrown_ = true;                                                  \
            EXPECT_EQ((code), e_.GetCode());                                 \
            EXPECT_STREQ((text), e_.GetText());                              \
        }                                                                    \
        EXPECT_TRUE(thrown_) << "no CException from " #stmt;                 \
    } while (0)

// A string over a text lent to it at an odd address, as a message cell's block
// or a dictionary's store lends one: the members are written, not constructed.
// room (NUL included, more than the text, at most kMaxRoom) is the lent room.
class LentString {
public:
    static const int kMaxRoom = 64;

    LentString(const char* text, int room) : m_s(*reinterpret_cast<CString*>(m_block))
    {
        char* buf = m_block + sizeof(CString) + 1;
        size_t n = strlen(text);
        memset(buf, 0, (size_t)room);
        memcpy(buf, text, n);
        m_s.m_pszData = buf;
        m_s.m_iSize = (int)n;
        m_s.m_iBufferSize = room;
    }
    // Frees a buffer the string has taken of its own, never the lent text.
    ~LentString() { m_s.~CString(); }
    LentString(const LentString&) = delete;
    LentString& operator=(const LentString&) = delete;

    CString& Get() { return m_s; }
    bool StillLent() const { return m_s.m_pszData == m_block + sizeof(CString) + 1; }

private:
    alignas(CString) char m_block[sizeof(CString) + 1 + kMaxRoom];
    CString& m_s;
};

inline bool OddAddress(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 1) != 0;
}

#endif
