// Operations whose argument lies in what they write: the result must be the one
// a copy of the argument gives.
#include <string.h>

#include <memory>
#include <string>

#include "base_test_util.h"
#include "cstream.h"
#include "cstring.h"
#include "str_array.h"

namespace {

// How the string under test holds its text. OTHER: a string of its own, and the
// argument lies in another string's lent text.
enum Holding { OWN, ROOMY, LENT, LENT_TIGHT, OTHER };
const char* const kHoldingNames[] = { "own", "roomy", "lent", "lent tight", "other" };

class Held {
public:
    Held(const char* init, Holding h)
    {
        int n = (int)strlen(init);
        if (h == LENT || h == LENT_TIGHT) {
            m_lent.reset(new LentString(init, h == LENT ? 32 : n + 1));
            m_p = &m_lent->Get();
        } else {
            m_own.reset(new CString(h == ROOMY ? std::string(31, '.').c_str() : init));
            if (h == ROOMY)
                m_own->Set(init);   // kept in the 32-byte buffer
            m_p = m_own.get();
        }
    }
    CString& s() { return *m_p; }

private:
    std::unique_ptr<CString> m_own;
    std::unique_ptr<LentString> m_lent;
    CString* m_p = nullptr;
};

// s: the string changed; src: the string the argument comes from; a: src's
// text from the case's offset.
typedef int (*AliasOp)(CString& s, const CString& src, const char* a);

struct AliasCase {
    const char* name;
    const char* init;
    int at;
    AliasOp op;
    const char* expected;
};

const AliasCase kAliasCases[] = {
    { "set tail", "hello", 2, [](CString& s, const CString&, const char* a) { return s.Set(a); }, "llo" },
    { "set string", "hello", 0, [](CString& s, const CString& src, const char*) { return s.Set(src); }, "hello" },
    { "assign string", "hello", 0, [](CString& s, const CString& src, const char*) { s = src; return 0; }, "hello" },
    { "assign tail", "hello", 4, [](CString& s, const CString&, const char* a) { s = a; return 0; }, "o" },
    { "append text", "ab", 0, [](CString& s, const CString&, const char* a) { s += a; return 0; }, "abab" },
    { "append string", "ab", 0, [](CString& s, const CString& src, const char*) { s += src; return 0; }, "abab" },
    { "concat tail", "abc", 1, [](CString& s, const CString&, const char* a) { s.ConcatInPlace(a); return 0; }, "abcbc" },
    { "sum", "ab", 1, [](CString& s, const CString& src, const char* a) { s = a + src + a; return 0; }, "babb" },
    { "insert front", "abcd", 0, [](CString& s, const CString&, const char* a) { return s.Insert(0, a); }, "abcdabcd" },
    { "insert across", "abcd", 1, [](CString& s, const CString&, const char* a) { return s.Insert(2, a); }, "abbcdcd" },
    { "insert before", "abcd", 2, [](CString& s, const CString&, const char* a) { return s.Insert(1, a); }, "acdbcd" },
    { "insert end", "abcd", 3, [](CString& s, const CString&, const char* a) { return s.Insert(99, a); }, "abcdd" },
    { "replace old", "abc", 0, [](CString& s, const CString&, const char* a) { return s.Replace(a, "x"); }, "x" },
    { "replace old tail", "abcab", 3, [](CString& s, const CString&, const char* a) { return s.Replace(a, ""); }, "c" },
    { "replace new", "abc", 0, [](CString& s, const CString&, const char* a) { return s.Replace("b", a); }, "aabcc" },
    { "replace both", "abc", 1, [](CString& s, const CString&, const char* a) { return s.Replace(a, a); }, "abc" },
    { "replace all", "abc", 0, [](CString& s, const CString&, const char* a) { return s.Replace(a, nullptr); }, "" },
    { "format text", "abc", 0, [](CString& s, const CString&, const char* a) { return s.Format("%s-%s", a, a); }, "abc-abc" },
    { "format string", "abc", 1,
      [](CString& s, const CString& src, const char* a) { return s.Format("%s|%s", src.ToStr(), a); }, "abc|bc" },
    { "trim left set", "abcba", 3, [](CString& s, const CString&, const char* a) { s.TrimLeft(a); return 0; }, "cba" },
    { "trim right set", "abcba", 3, [](CString& s, const CString&, const char* a) { s.TrimRight(a); return 0; }, "abc" },
    { "trim set", "abcba", 3, [](CString& s, const CString&, const char* a) { s.Trim(a); return 0; }, "c" },
    { "find", "abcabc", 3, [](CString& s, const CString&, const char* a) { return s.Find(a, 1); }, "abcabc" },
    { "find one of", "abcd", 2, [](CString& s, const CString&, const char* a) { return s.FindOneOf(a); }, "abcd" },
    { "compare", "abc", 0, [](CString& s, const CString&, const char* a) { return s.Compare(a); }, "abc" },
    { "ends with", "abc", 1, [](CString& s, const CString&, const char* a) { return (int)s.EndsWith(a); }, "abc" },
};

}  // namespace

TEST(StringAlias, ArgumentInOwnTextReadsAsACopy)
{
    for (const AliasCase& c : kAliasCases) {
        for (Holding h : { OWN, ROOMY, LENT, LENT_TIGHT, OTHER }) {
            SCOPED_TRACE(std::string(c.name) + ", " + kHoldingNames[h]);
            Held ref(c.init, h == OTHER ? OWN : h);
            CString copy(ref.s());
            int want = c.op(ref.s(), copy, copy.ToStr() + c.at);

            Held got(c.init, h == OTHER ? OWN : h);
            int r;
            if (h == OTHER) {
                LentString src(c.init, (int)strlen(c.init) + 1);
                r = c.op(got.s(), src.Get(), src.Get().ToStr() + c.at);
                EXPECT_STREQ(c.init, src.Get().ToStr());
            } else {
                r = c.op(got.s(), got.s(), got.s().ToStr() + c.at);
            }
            EXPECT_STREQ(c.expected, ref.s().ToStr());
            EXPECT_STREQ(ref.s().ToStr(), got.s().ToStr());
            EXPECT_EQ(want, r);
            EXPECT_EQ((int)strlen(got.s().ToStr()), got.s().GetLength());
            EXPECT_LT(got.s().GetLength(), got.s().m_iBufferSize);
        }
    }
}

// Own text inserted where the buffer has room: in place, the buffer kept, the
// text read as it stood before the tail moved (all of it, part of it or none
// of it behind the position).
TEST(StringAlias, InsertOwnTextInPlace)
{
    const struct {
        int room;   // the buffer's size
        int pos;
        int at;     // the text inserted: the string's own from here
        const char* expected;
    } cases[] = {
        { 32, 0, 0, "abcdefabcdef" },
        { 32, 0, 4, "efabcdef" },
        { 32, 2, 3, "abdefcdef" },
        { 32, 4, 2, "abcdcdefef" },     // across the position
        { 32, 5, 1, "abcdebcdeff" },
        { 32, 6, 2, "abcdefcdef" },     // at the end: nothing moves
        { 32, 99, 5, "abcdeff" },
        { 32, -3, 5, "fabcdef" },
        { 13, 3, 0, "abcabcdefdef" },   // exactly fills the buffer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        CString s(std::string((size_t)c.room - 1, '.').c_str());
        s.Set("abcdef");
        const char* buffer = s.m_pszData;
        EXPECT_EQ((int)strlen(c.expected), s.Insert(c.pos, s.ToStr() + c.at));
        EXPECT_STREQ(c.expected, s.ToStr());
        EXPECT_EQ((int)strlen(c.expected), s.GetLength());
        EXPECT_EQ(buffer, s.m_pszData);
        EXPECT_EQ(c.room, s.m_iBufferSize);
    }

    // A text left behind the NUL is no part of the content; the move would
    // overwrite it, so it is read into a new buffer.
    CString left(std::string(31, '.').c_str());
    left.Set("abcdef");
    left.Delete(3, 3);   // "abc", then "ef" behind the NUL
    left.Insert(0, left.ToStr() + 4);
    EXPECT_STREQ("efabc", left.ToStr());
    EXPECT_EQ(5, left.GetLength());
}

// The array cleared by Split may hold the string split, or the separator.
TEST(StringAlias, SplitIntoArrayHoldingItsInput)
{
    struct Case {
        const char* items;   // the array's items, joined by '|'
        int item;            // the one split
        int sepItem;         // the text separator lies in this item (-1: sep is a char)
        int sepAt;
        char sep;
        bool trim;
        const char* joined;
    } cases[] = {
        { "x,y,z", 0, -1, 0, ',', true, "x|y|z" },
        { "x, y ,z|other", 0, -1, 0, ',', false, "x| y |z" },
        { "first|p q", 1, -1, 0, ' ', true, "p|q" },
        { "k1::k2|::", 0, 1, 0, 0, false, "k1|k2" },
        { "a-b-c", 0, 0, 3, 0, false, "a-b|" },
        { "u;v;", 0, 0, 3, 0, true, "u|v" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        CStrArray a;
        CString(c.items).Split('|', &a, false);
        if (c.sepItem < 0)
            a[c.item].Split(c.sep, &a, c.trim);
        else
            a[c.item].Split(a[c.sepItem].ToStr() + c.sepAt, &a, c.trim);
        EXPECT_STREQ(c.joined, a.Join("|").ToStr());
    }
}

TEST(StreamAlias, AppendOwnData)
{
    struct Case {
        int initial;
        int grow;
        const char* init;
        int from;
        int n;
        const char* expected;
    } cases[] = {
        { 4, 4, "abc", 0, 3, "abcabc" },     // grows: the buffer moves
        { 64, 64, "abc", 1, 2, "abcbc" },    // room enough: in place
        { 0, 4, "abcd", 0, 4, "abcdabcd" },  // exactly full
        { 0, 1, "ab", 1, 1, "abb" },         // one-byte steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        CStream s(c.initial, c.grow);
        s.AppendData(c.init, (int)strlen(c.init));
        EXPECT_EQ(0, s.AppendData(s.m_pData + c.from, c.n));
        EXPECT_EQ((int)strlen(c.expected), s.m_iSize);
        EXPECT_STREQ(c.expected, s.m_pData);
    }
}
