// The strings' buffers under an allocator that places 1-byte arrays at odd
// addresses, as a conforming one may (nothing of size 1 needs more alignment).
// A buffer of a string's own at an odd address would be taken for a lent text
// and never freed. The allocator can also be told to refuse the next array.
// The replacement is process-wide: this is its own executable.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>

#include "base_test_util.h"
#include "cstring.h"
#include "str_array.h"

namespace {

std::atomic<long> g_live(0);   // arrays allocated and not yet freed
std::atomic<bool> g_refuseNext(false);

void* Take(size_t n)
{
    if (g_refuseNext.exchange(false))
        return nullptr;
    char* p = static_cast<char*>(malloc(n < 2 ? 2 : n));   // malloc's blocks are even
    if (p == nullptr)
        return nullptr;
    ++g_live;
    return n == 1 ? p + 1 : p;
}

void Give(void* p)
{
    if (p == nullptr)
        return;
    --g_live;
    free(OddAddress(p) ? static_cast<char*>(p) - 1 : p);
}

}  // namespace

void* operator new[](size_t n)
{
    void* p = Take(n);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }

TEST(StringAlloc, AllocatorGivesOneByteArraysOddAddresses)
{
    long before = g_live;
    void* one = ::operator new[](1);
    void* two = ::operator new[](2);
    EXPECT_TRUE(OddAddress(one));
    EXPECT_FALSE(OddAddress(two));
    EXPECT_EQ(before + 2, g_live);
    ::operator delete[](one);
    ::operator delete[](two);
    EXPECT_EQ(before, g_live);
}

namespace {

// One round of an operation: its result, made by the strings' own operations.
struct AllocCase {
    const char* name;
    std::function<CString()> make;
    const char* expected;
};

CString Lent(const char* text, const std::function<void(CString&)>& change)
{
    LentString s(text, (int)strlen(text) + 1);
    change(s.Get());
    return CString(s.Get());
}

}  // namespace

// Every operation that takes a buffer, many rounds: nothing stays allocated,
// and every buffer of a string's own lies at an even address.
TEST(StringAlloc, NoOwnBufferIsTakenForLent)
{
    const std::string longText(600, 'q');
    const AllocCase cases[] = {
        { "get buffer 0", [] { CString s("abc"); s.GetBuffer(0); s.ReleaseBuffer(); return s; }, "" },
        { "get buffer 0, release 0", [] { CString s; s.GetBuffer(0); s.ReleaseBuffer(0); return s; }, "" },
        { "get buffer", [] { CString s; memcpy(s.GetBuffer(3), "xyz", 3); s.ReleaseBuffer(); return s; }, "xyz" },
        { "replace to empty", [] { CString s("xyz"); s.Replace("xyz", ""); return s; }, "" },
        { "replace", [] { CString s("xyz"); s.Replace("y", "--"); return s; }, "x--z" },
        { "text and copy", [] { CString s("a"); CString t(s); return t; }, "a" },
        { "empty text", [] { CString s(""); CString t(nullptr); t = s; return t; }, "" },
        { "set", [] { CString s("a"); s.Set("longer than eight"); s.Set(""); s.Set("b"); return s; }, "b" },
        { "empty and clear", [] { CString s("a"); s.Empty(); s.Clear(); s.MakeEmptyString(); return s; }, "" },
        { "concat", [] { CString s("a"); s += "b"; s += CString("c"); s.ConcatInPlace("d"); return s; }, "abcd" },
        { "sums", [] { CString s("a"); return "x" + (s + "b") + s; }, "xaba" },
        { "insert", [] { CString s("a"); s.Insert(0, "b"); s.Insert(0, 'c'); return s; }, "cba" },
        { "format", [] { CString s; s.Format("%d", 7); return s; }, "7" },
        { "format empty", [] { CString s("a"); s.Format("%s", ""); return s; }, "" },
        { "format long", [&longText] { CString s; s.Format("%s", longText.c_str()); return s; }, longText.c_str() },
        { "cformat", [] { return CFormat("%s", ""); }, "" },
        { "cformat long", [&longText] { return CFormat("%s", longText.c_str()); }, longText.c_str() },
        { "left", [] { return CString("abc").Left(0) + CString("abc").Left(1); }, "a" },
        { "right and mid", [] { CString s("abc"); return s.Right(0) + s.Mid(3) + s.Mid(1, 1) + s.Right(1); }, "bc" },
        { "repr", [] { return CString().Repr(); }, "<CStr: unset>" },
        { "split", [] { CStrArray a; CString("p,,q").Split(',', &a, false); CString(",").Split(",", &a, true);
                        CString("r").Split(',', &a, true); return CString(a.GetAt(0)); }, "r" },
        { "lent, get buffer 0", [] { return Lent("ab", [](CString& s) { s.GetBuffer(0); s.ReleaseBuffer(); }); }, "" },
        { "lent, replace to empty", [] { return Lent("xyz", [](CString& s) { s.Replace("xyz", ""); }); }, "" },
        { "lent, grows", [] { return Lent("ab", [](CString& s) { s += "cdef"; s.Insert(0, "z"); }); }, "zabcdef" },
        { "lent, in place", [] { return Lent("abc", [](CString& s) { s.Set("x"); s.Trim(); s.Insert(1, "y"); }); },
          "xy" },
    };
    for (const AllocCase& c : cases) {
        SCOPED_TRACE(c.name);
        long before = g_live;
        bool rightText = true;
        bool evenBuffers = true;
        for (int round = 0; round < 1000; ++round) {
            CString r = c.make();
            rightText = rightText && strcmp(c.expected, r.ToStr()) == 0 && r.GetLength() == (int)strlen(c.expected);
            evenBuffers = evenBuffers && !OddAddress(r.m_pszData) && r.m_iBufferSize >= 2;
        }
        EXPECT_TRUE(rightText);
        EXPECT_TRUE(evenBuffers);
        EXPECT_EQ(before, g_live);
    }
}

// A failed scratch copy of Split throws -11 naming it and leaves the array as
// it was.
TEST(StringAlloc, SplitScratchFailure)
{
    const std::function<void(const CString&, CStrArray*)> splits[] = {
        [](const CString& s, CStrArray* a) { s.Split(',', a, false); },
        [](const CString& s, CStrArray* a) { s.Split(",", a, true); },
    };
    for (const auto& split : splits) {
        CString s("p,q");
        CStrArray a;
        a.Add("kept");
        bool thrown = false;
        g_refuseNext = true;
        try {
            split(s, &a);
        } catch (const CException& e) {
            thrown = true;
            EXPECT_EQ(-11, e.GetCode());
            EXPECT_EQ(0, strncmp("at cstring.cpp(", e.GetText(), 15)) << e.GetText();
            EXPECT_NE(nullptr, strstr(e.GetText(), " lines), (new char[m_iSize+1]) failed(")) << e.GetText();
        }
        g_refuseNext = false;
        EXPECT_TRUE(thrown);
        EXPECT_STREQ("kept", a.Join("|").ToStr());
        split(s, &a);
        EXPECT_STREQ("p|q", a.Join("|").ToStr());
    }
}
