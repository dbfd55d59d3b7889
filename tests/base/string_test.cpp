/*
 * Pins down the observable rules of CString: results, stored length, buffer size after an
 * operation, and the exceptions thrown for bad arguments. Many checks read m_iBufferSize directly,
 * because callers of the same operation can get equal text from quite different allocations, and
 * the tests fix which one is expected. Tables drive the cases where only the input varies, such as
 * substrings, trimming and splitting. Several tests change one string step by step, so a later
 * expectation depends on the buffer left by the earlier calls.
 */
#include <limits.h>
#include <string.h>

#include <string>

#include "base_test_util.h"
#include "cstring.h"
#include "str_array.h"

TEST(BaseString, DefaultIsUnsetWithEightByteBuffer)
{
    CString s;
    EXPECT_EQ(0, s.GetLength());
    EXPECT_EQ(8, s.m_iBufferSize);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ("", s.ToStr());
    EXPECT_STREQ("<CStr: unset>", s.Repr().ToStr());
    EXPECT_STREQ("<CStr: ab>", CString("ab").Repr().ToStr());
}

TEST(BaseString, SetReusesLargerBufferAndShrinksOnEmpty)
{
    CString s;
    s.Set("abc");
    EXPECT_EQ(8, s.m_iBufferSize);
    EXPECT_EQ(20, s.Set("01234567890123456789"));
    // 20 characters and the NUL. The next Set is shorter and keeps this buffer.
    EXPECT_EQ(21, s.m_iBufferSize);
    s.Set("x");
    EXPECT_EQ(21, s.m_iBufferSize);
    EXPECT_STREQ("x", s.ToStr());
    EXPECT_EQ(1, s.GetLength());
    // An empty text is not just stored in the 21 bytes: the string goes back to the 8-byte buffer,
    // unlike the one-character text above.
    s.Set("");
    EXPECT_EQ(8, s.m_iBufferSize);
    // Grow again, so that the return to 8 bytes for a null text can be seen.
    s.Set("01234567890123456789");
    s.Set((const char*)nullptr);
    EXPECT_EQ(8, s.m_iBufferSize);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(BaseString, CopiesAreExactlySized)
{
    CString abc("abc");
    CString copy(abc);
    EXPECT_EQ(4, copy.m_iBufferSize);
    CString empty;
    // An exact copy would need one byte, but an empty string still gets the 8-byte buffer.
    CString copyEmpty(empty);
    EXPECT_EQ(8, copyEmpty.m_iBufferSize);
}

TEST(BaseString, AssignFromOwnContent)
{
    CString s("hello world");
    s = s;
    EXPECT_STREQ("hello world", s.ToStr());
    EXPECT_EQ(11, s.GetLength());
    s.Set(s.ToStr() + 6);   // a tail of its own content
    EXPECT_STREQ("world", s.ToStr());
    EXPECT_EQ(5, s.GetLength());
    s += s.ToStr();
    EXPECT_STREQ("worldworld", s.ToStr());
    // The inserted "world" is the half behind position 5, the very bytes that an insert has to
    // move, so it must be read as it stood before the move.
    s.Insert(5, s.ToStr() + 5);
    EXPECT_STREQ("worldworldworld", s.ToStr());
}

TEST(BaseString, ConcatenationReallocatesExactly)
{
    CString s("abc");
    // The constructor made a 4-byte buffer and the same text fits it again. Adding an empty or
    // null text must then leave the size alone.
    s.Set("abc");
    s.ConcatInPlace("");
    s.ConcatInPlace(nullptr);
    EXPECT_EQ(4, s.m_iBufferSize);
    CString t;
    t.Set("abc");   // held in the 8-byte buffer
    // "abcd" would fit the 8 bytes, yet += takes a new buffer of 4 + 1 bytes. Insert differs: it
    // stays in place when there is room.
    t += "d";
    EXPECT_EQ(5, t.m_iBufferSize);
    EXPECT_STREQ("abcd", t.ToStr());
    EXPECT_STREQ("abcdef", (t + "ef").ToStr());
    EXPECT_STREQ("xyabcd", ("xy" + t).ToStr());
    EXPECT_STREQ("abcdabcd", (t + t).ToStr());
}

TEST(BaseString, ComparisonOperatorsAndNullText)
{
    CString b("b");
    EXPECT_TRUE(b == "b");
    EXPECT_TRUE(b < "c");
    EXPECT_TRUE("a" < b);
    EXPECT_TRUE("c" > b);
    EXPECT_TRUE("b" <= b && "b" >= b && !("b" != b));
    EXPECT_TRUE(CString("a") < b);
    // 0xE9 is 233 as an unsigned byte and sorts after 'a' (97); as a signed char it would be
    // negative and sort before it.
    EXPECT_GT(CString("\xE9").Compare("a"), 0);   // bytes compare unsigned
    EXPECT_EQ(0, CString("ABC").CompareNoCase("abc"));
    // A typed null pointer, so that the calls below pick the const char* forms.
    const char* none = nullptr;
    EXPECT_CEXCEPTION(b.Compare(none), 0, "CString::Compare - invalid string");
    EXPECT_CEXCEPTION((void)(b == none), 0, "CString::Compare - invalid string");
    EXPECT_CEXCEPTION((void)(none < b), 0, "CString::Compare - invalid string");
    EXPECT_CEXCEPTION(b.CompareNoCase(none), 0, "CString::CompareNoCase - invalid string");
}

TEST(BaseString, StartsEndsWith)
{
    CString s("abc");
    EXPECT_TRUE(s.StartsWith(""));
    EXPECT_TRUE(s.StartsWith("ab"));
    // A null prefix is no match, although an empty one is.
    EXPECT_FALSE(s.StartsWith(nullptr));
    EXPECT_TRUE(s.EndsWith("bc"));
    EXPECT_FALSE(s.EndsWith("abcd"));
    EXPECT_FALSE(s.EndsWith(nullptr));
}

TEST(BaseString, Search)
{
    CString s("abc");
    EXPECT_EQ(-1, s.Find('c', 3));
    EXPECT_EQ(2, s.Find('c', 2));
    // An empty text is not found, where strstr would report a match at the start.
    EXPECT_EQ(-1, s.Find(""));
    EXPECT_EQ(-1, s.Find((const char*)nullptr));
    EXPECT_EQ(-1, s.Find("bc", 3));
    EXPECT_EQ(1, s.Find("bc", 0));
    EXPECT_EQ(1, s.FindOneOf("cb"));
    EXPECT_EQ(-1, s.FindOneOf(""));
    // The terminating NUL can be searched for and is reported at the index equal to the length.
    EXPECT_EQ(3, s.Find('\0', 0));
    EXPECT_EQ(3, s.ReverseFind('\0'));
    EXPECT_EQ(3, CString("abca").ReverseFind('a'));
    EXPECT_EQ(-1, s.ReverseFind('z'));
}

TEST(BaseString, IndexOutOfRangeThrows)
{
    CString s("abc");
    EXPECT_EQ('c', s[2]);
    // Index 3 holds the NUL, but operator[] accepts only indexes below the length.
    EXPECT_CEXCEPTION(s[3], 0, "CString::operator[] - index overflow");
    EXPECT_CEXCEPTION(s[-1], 0, "CString::operator[] - index overflow");
}

TEST(BaseString, NumberConversion)
{
    EXPECT_EQ(-42, CString("  -42xyz").ToInt());
    EXPECT_EQ(0, CString("x").ToInt());
    EXPECT_DOUBLE_EQ(1.5, CString("1.5e0").ToDbl());
}

// Beyond the int range a text reads as INT_MAX or INT_MIN, as strtol does at
// the ends of its own range; it never wraps.
TEST(BaseString, ToIntSaturatesOutsideIntRange)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"2147483647", INT_MAX},         {"2147483648", INT_MAX},
        {"4294967297", INT_MAX},         {" +4294967296x", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},        {"-2147483649", INT_MIN},
        {"-4294967297", INT_MIN},        {"-99999999999999999999999", INT_MIN},
        {"0004294967297", INT_MAX},
    };
    // Cutting 4294967297 down to 32 bits would give 1, a plausible but wrong number; the table
    // expects INT_MAX instead.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CString(c.text).ToInt()) << c.text;
}

// One substring call. A count other than the two marker values goes to Mid as it is, where -1
// means up to the end.
struct SubCase {
    int start;
    int count;   // -2: Left(start), -3: Right(start)
    const char* expected;
};

TEST(BaseString, SubstringLimits)
{
    // A negative start counts as 0 and does not shorten the count: -3 with 2 gives "ab". A count
    // or start past the end is cut to what the text holds, so 4 with 10 gives "ef".
    const SubCase cases[] = {
        { 2, -1, "cdef" }, { 10, -1, "" }, { -3, 2, "ab" }, { 4, 10, "ef" },
        { 6, -1, "" },     { -1, -2, "" }, { 10, -3, "abcdef" }, { 2, -3, "ef" },
        { 3, -2, "abc" },
    };
    CString s("abcdef");
    for (const SubCase& c : cases) {
        CString r = c.count == -2 ? s.Left(c.start) : c.count == -3 ? s.Right(c.start) : s.Mid(c.start, c.count);
        EXPECT_STREQ(c.expected, r.ToStr()) << c.start << "," << c.count;
        EXPECT_EQ((int)strlen(c.expected), r.GetLength());
    }
    EXPECT_EQ(3, s.Mid(2, 2).m_iBufferSize);
    EXPECT_STREQ("abcdef", s.ToStr());
}

TEST(BaseString, ReplaceText)
{
    CString a("aaaa");
    // Matches are taken from left to right and do not overlap: "aaaa" holds two, at 0 and 2. The
    // result takes a buffer of exactly 2 + 1 bytes.
    EXPECT_EQ(2, a.Replace("aa", "b"));
    EXPECT_STREQ("bb", a.ToStr());
    EXPECT_EQ(3, a.m_iBufferSize);
    CString b("aaa");
    // After the match at 0 a single 'a' is left, which is copied unchanged.
    EXPECT_EQ(1, b.Replace("aa", "b"));
    EXPECT_STREQ("ba", b.ToStr());
    CString x("xaxbx");
    EXPECT_EQ(3, x.Replace("x", nullptr));
    EXPECT_STREQ("ab", x.ToStr());
    EXPECT_EQ(2, x.GetLength());
    CString grow("a.b");
    EXPECT_EQ(1, grow.Replace(".", "<dot>"));
    EXPECT_STREQ("a<dot>b", grow.ToStr());
    // With no match, or with an empty search text, Replace returns 0 and must not reallocate.
    int before = grow.m_iBufferSize;
    EXPECT_EQ(0, grow.Replace("zz", "y"));
    EXPECT_EQ(0, grow.Replace("", "y"));
    EXPECT_EQ(before, grow.m_iBufferSize);
}

TEST(BaseString, EditInPlace)
{
    CString s("abc");
    // Insert returns the new length, and a position past the end means appending.
    EXPECT_EQ(4, s.Insert(100, "x"));
    EXPECT_STREQ("abcx", s.ToStr());
    CString t("abc");
    t.Insert(-5, 'x');
    EXPECT_STREQ("xabc", t.ToStr());
    EXPECT_EQ(4, t.Insert(1, ""));
    CString big;
    big.Set("ab");   // 8-byte buffer: the insert fits in place
    big.Insert(1, "XY");
    EXPECT_STREQ("aXYb", big.ToStr());
    EXPECT_EQ(8, big.m_iBufferSize);

    CString d("abcdef");
    // Delete returns the length that remains; a count beyond the end removes just the rest of the
    // text.
    EXPECT_EQ(1, d.Delete(1, 100));
    EXPECT_STREQ("a", d.ToStr());
    CString e("abcdef");
    EXPECT_EQ(6, e.Delete(6, 1));
    EXPECT_EQ(6, e.Delete(0, 0));
    // The negative position acts as 0, so "ab" is removed and 4 characters stay.
    EXPECT_EQ(4, e.Delete(-3, 2));
    EXPECT_STREQ("cdef", e.ToStr());

    CString r("a-b-c");
    EXPECT_EQ(2, r.Remove('-'));
    EXPECT_STREQ("abc", r.ToStr());
    EXPECT_EQ(3, r.GetLength());
    CString c("a.b.c");
    EXPECT_EQ(2, c.Replace('.', '/'));
    // Replacing a character by itself reports 0, although the text now holds two slashes.
    EXPECT_EQ(0, c.Replace('/', '/'));
    EXPECT_STREQ("a/b/c", c.ToStr());
    c.MakeUpper();
    EXPECT_STREQ("A/B/C", c.ToStr());
    c.MakeLower();
    EXPECT_STREQ("a/b/c", c.ToStr());
}

TEST(BaseString, Trim)
{
    // The kind selects the overload and the side selects TrimLeft, TrimRight or Trim.
    struct Case {
        const char* in;
        int kind;   // 0 white space, 1 char 'x', 2 set " \t\n"
        int side;   // 0 left, 1 right, 2 both
        const char* out;
    } cases[] = {
        { "", 2, 0, "" },           { "", 2, 1, "" },         { "", 2, 2, "" },
        { "xxaxx", 1, 2, "a" },     { "xxaxx", 1, 0, "axx" }, { "xxaxx", 1, 1, "xxa" },
        { "a \t", 0, 1, "a" },      { " \n a b \r", 0, 2, "a b" },
        { "\t\n a\t", 2, 2, "a" },  { "   ", 0, 2, "" },        { "xxx", 1, 0, "" },
    };
    for (const Case& c : cases) {
        CString s(c.in);
        if (c.kind == 0) {
            if (c.side == 0) s.TrimLeft(); else if (c.side == 1) s.TrimRight(); else s.Trim();
        } else if (c.kind == 1) {
            if (c.side == 0) s.TrimLeft('x'); else if (c.side == 1) s.TrimRight('x'); else s.Trim('x');
        } else {
            if (c.side == 0) s.TrimLeft(" \t\n"); else if (c.side == 1) s.TrimRight(" \t\n"); else s.Trim(" \t\n");
        }
        EXPECT_STREQ(c.out, s.ToStr()) << "'" << c.in << "' kind " << c.kind << " side " << c.side;
        // The stored length must follow the trimmed text, which the string comparison alone would
        // not show.
        EXPECT_EQ((int)strlen(c.out), s.GetLength());
    }
    CString keep(" a ");
    // A null or empty set trims nothing; it does not fall back to white space.
    keep.Trim((const char*)nullptr);
    keep.Trim("");
    EXPECT_STREQ(" a ", keep.ToStr());
}

TEST(BaseString, FormatGrowsInSteps)
{
    std::string t511(511, 'a'), t512(512, 'b');
    CString s;
    EXPECT_EQ(511, s.Format("%s", t511.c_str()));
    EXPECT_EQ(513, s.m_iBufferSize);
    EXPECT_EQ(511, s.GetLength());
    // 512 characters and the NUL would just fit the 513 bytes already held, but Format goes one
    // step of 512 further, to 1025.
    EXPECT_EQ(512, s.Format("%s", t512.c_str()));
    EXPECT_EQ(1025, s.m_iBufferSize);
    EXPECT_EQ(t512, s.ToStr());

    // CFormat returns a string sized to its text plus the NUL, but not below 8 bytes, as the
    // three-digit case shows.
    EXPECT_EQ(512, CFormat("%s", t511.c_str()).m_iBufferSize);
    EXPECT_EQ(513, CFormat("%s", t512.c_str()).m_iBufferSize);
    CString small = CFormat("%d", 123);
    EXPECT_EQ(8, small.m_iBufferSize);
    EXPECT_STREQ("123", small.ToStr());
}

TEST(BaseString, FormatNeverOverrunsOnLongOutput)
{
    CString s;
    int n = s.Format("%.15f", 1e300);
    EXPECT_EQ(n, s.GetLength());
    // 1e300 prints 301 digits before the point; the point and 15 decimals add 16.
    EXPECT_EQ(301 + 16, n);
    EXPECT_LT(s.GetLength(), s.m_iBufferSize);
    CString f = CFormat("%.15f|%s", -1e300, std::string(5000, 'z').c_str());
    // The minus sign makes it 302, then come 16 for the decimals, 1 for the bar and 5000 for the
    // text.
    EXPECT_EQ(302 + 16 + 1 + 5000, f.GetLength());
    // Own content as an argument is read as it was before the call.
    CString own("abc");
    own.Format("%s-%s", own.ToStr(), own.ToStr());
    EXPECT_STREQ("abc-abc", own.ToStr());
}

TEST(BaseString, FormatRefusedByFormatterStops)
{
    // A wide character the C locale cannot convert makes the formatter fail
    // at every size; the string is left empty instead of growing forever.
    const wchar_t bad[] = { (wchar_t)0x100, 0 };
    CString s("old");
    // The failure is reported as a negative result, so callers can tell it from an empty text,
    // which gives 0.
    EXPECT_LT(s.Format("%ls", bad), 0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(CFormat("%ls", bad).IsEmpty());
}

TEST(BaseString, DirectFilling)
{
    CString s("old");
    char* p = s.GetBuffer(10);
    // The size asked for leaves out the NUL, so one byte is added.
    EXPECT_EQ(11, s.m_iBufferSize);
    EXPECT_EQ(0, s.GetLength());
    memcpy(p, "hello", 5);
    s.ReleaseBuffer(-1);
    EXPECT_EQ(5, s.GetLength());
    // Lengths from 0 to 10 are accepted, and ReleaseBuffer may be called repeatedly on the same
    // buffer.
    for (int n = 0; n <= 10; ++n)
        s.ReleaseBuffer(n);
    EXPECT_EQ(10, s.GetLength());
    // A length of 11 would put the NUL outside the 11 bytes. The string throws here, whereas
    // CStream cuts the length down.
    EXPECT_CEXCEPTION(s.ReleaseBuffer(11), 0, "CString::ReleaseBuffer - out of index");
    EXPECT_CEXCEPTION(s.ReleaseBuffer(-2), 0, "CString::ReleaseBuffer - out of index");
    // A buffer filled to its last byte still ends in a NUL.
    char* q = s.GetBuffer(4);
    // Fills the 4 bytes asked for and the extra one, so no NUL is left; ReleaseBuffer puts one in
    // the last byte and the length becomes 4.
    memset(q, 'z', 5);
    s.ReleaseBuffer(-1);
    EXPECT_STREQ("zzzz", s.ToStr());
}

TEST(BaseSplit, CharAndTextSeparators)
{
    // The two forms differ at the end of the text: for "a,,b," the char form drops the empty last
    // token and gives 3, while the text form keeps it and gives 4. With trim set, the text form
    // drops a blank last token too.
    struct Case {
        const char* in;
        const char* sep;   // one character uses the char form when textForm is false
        bool textForm;
        bool trim;
        const char* joined;   // tokens joined by '|'
        int count;
    } cases[] = {
        { "a,,b,", ",", false, false, "a||b", 3 },
        { "a,,b,", ",", true, false, "a||b|", 4 },
        { " a , b , ", ",", true, true, "a|b", 2 },
        { " a , b , ", ",", false, true, "a|b", 2 },
        { "", ",", false, false, "", 0 },
        { "", ",", true, true, "", 0 },
        { "", ",", true, false, "", 1 },
        { "k1::k2::", "::", true, false, "k1|k2|", 3 },
        { "no separator", ";", false, false, "no separator", 1 },
        { "x = 1", "=", false, true, "x|1", 2 },
    };
    for (const Case& c : cases) {
        CStrArray out;
        // An old item shows that Split empties the array before filling it.
        out.Add("stale");
        CString s(c.in);
        if (c.textForm)
            s.Split(c.sep, &out, c.trim);
        else
            s.Split(c.sep[0], &out, c.trim);
        // The joined text cannot tell no tokens from one empty token, since both give "", so the
        // count is checked as well.
        EXPECT_EQ(c.count, out.GetSize()) << "'" << c.in << "'";
        EXPECT_STREQ(c.joined, out.Join("|").ToStr()) << "'" << c.in << "'";
    }
}
