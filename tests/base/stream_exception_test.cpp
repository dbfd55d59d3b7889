/*
 * Checks how CStream sizes, fills and terminates its buffer, and how CException stores its code
 * and cuts off long text. The tests read the stream's public fields right after the calls, so a
 * changed growth step fails here even when the content is right. Within a stream test the steps
 * build on the size and bytes left by earlier ones, so their order matters.
 */
#include <string.h>

#include <string>

#include "base_test_util.h"
#include "cstream.h"
#include "cstring.h"

TEST(BaseStream, GrowsInStepsAndKeepsTrailingNul)
{
    CStream s(0, 512);
    EXPECT_EQ(nullptr, s.m_pData);
    EXPECT_EQ(0, s.m_iBufferSize);
    EXPECT_EQ(0, s.AppendData(nullptr, 5));
    EXPECT_EQ(0, s.AppendData("x", 0));
    EXPECT_EQ(nullptr, s.m_pData);
    EXPECT_EQ(0, s.AppendData("a", 1));
    EXPECT_EQ(512, s.m_iBufferSize);
    // With the first byte this makes 512, which would fill the buffer and leave no room for the
    // NUL, so a second step is added.
    std::string more(511, 'b');
    EXPECT_EQ(0, s.AppendData(more.c_str(), 511));
    EXPECT_EQ(512, s.m_iSize);
    EXPECT_EQ(1024, s.m_iBufferSize);
    EXPECT_EQ('\0', s.m_pData[s.m_iSize]);

    CStream big(0, 0);   // step below 1 counts as 512
    EXPECT_EQ(512, big.m_iGrowSize);
    std::string chunk(2000, 'c');
    // 2000 bytes and the NUL need 2001, which rounds up to four steps of 512.
    big.AppendData(chunk.c_str(), 2000);
    EXPECT_EQ(2048, big.m_iBufferSize);
}

TEST(BaseStream, HoldsBinaryAndLines)
{
    CStream s;
    const char bin[] = { 'a', '\0', 'b' };
    s.AppendData(bin, 3);
    EXPECT_EQ(3, s.m_iSize);
    EXPECT_EQ(0, memcmp(s.m_pData, bin, 3));
    s.Clear();
    EXPECT_EQ(0, s.m_iSize);
    EXPECT_EQ(512, s.m_iBufferSize);
    s.AppendLine(CString("one"));
    s.AppendLine(CString());
    s.AppendData(CString("two"));
    EXPECT_STREQ("one\n\ntwo", s.m_pData);
    // Appending part of its own content survives the move of the buffer.
    CStream self(4, 4);
    self.AppendData("abc", 3);
    self.AppendData(self.m_pData, 3);
    EXPECT_STREQ("abcabc", self.m_pData);
}

TEST(BaseStream, DirectFilling)
{
    CStream s(0, 512);
    EXPECT_EQ(nullptr, s.GetBuffer(0));
    s.AppendData("hello", 5);
    char* before = s.m_pData;
    char* p = s.GetBuffer(10);
    EXPECT_EQ(before, p);
    EXPECT_EQ(0, s.m_iSize);
    EXPECT_EQ('\0', p[0]);
    memcpy(p, "abc", 3);
    s.ReleaseBuffer(600);
    EXPECT_EQ(511, s.m_iSize);
    EXPECT_EQ('\0', s.m_pData[511]);
    // With -1 the length is taken from the first NUL. It is 3 only because GetBuffer cleared the
    // old "hello"; a leftover 'l' at index 3 would make the text longer.
    s.ReleaseBuffer(-1);
    EXPECT_EQ(3, s.m_iSize);
    s.ReleaseBuffer(4);
    EXPECT_EQ(4, s.m_iSize);

    char* q = s.GetBuffer(2000);   // larger: a new buffer of exactly that size
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(2000, s.m_iBufferSize);
    memset(q, 'z', 2000);   // filled to the end, no NUL
    s.ReleaseBuffer(-1);
    EXPECT_EQ(1999, s.m_iSize);
    EXPECT_EQ('\0', s.m_pData[1999]);

    CStream file(11, 512);   // initial size: a zeroed buffer of that size
    EXPECT_EQ(11, file.m_iBufferSize);
    EXPECT_EQ(0, file.m_iSize);
}

TEST(BaseException, TextLimits)
{
    std::string longText(2000, 'q');
    CException plain(longText.c_str(), 7);
    EXPECT_EQ(7, plain.GetCode());
    EXPECT_EQ(1023u, strlen(plain.GetText()));
    CException formatted(-3, "%s", longText.c_str());
    EXPECT_EQ(-3, formatted.GetCode());
    // The formatting constructor keeps one character less than the 1023 of the plain one.
    EXPECT_EQ(1022u, strlen(formatted.GetText()));
    CException none(nullptr, 5);
    EXPECT_EQ(5, none.GetCode());
    EXPECT_STREQ("", none.GetText());
    CException empty;
    EXPECT_EQ(0, empty.GetCode());
    EXPECT_STREQ("", empty.GetText());
    CException fmt(-11, "at %s(%d lines)", "x.cpp", 12);
    EXPECT_STREQ("at x.cpp(12 lines)", fmt.GetText());
}

TEST(BaseException, ThrownFromLibraryCaughtByValueAndCopied)
{
    // The text is one character long, so index 5 is out of range.
    CString s("a");
    try {
        (void)s[5];
        FAIL() << "no exception";
    } catch (CException e) {
        CException copy = e;
        EXPECT_EQ(0, copy.GetCode());
        EXPECT_STREQ("CString::operator[] - index overflow", copy.GetText());
    }
}
