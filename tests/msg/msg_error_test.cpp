/*
 * Checks how an error code becomes text, first by the lookup alone, then in the record a
 * CLastError keeps. Setting an error joins the code, its looked-up text and a printf-style detail
 * in braces. That formatted result then serves as the reference for MA_SetTagError, which takes
 * the tag number and suffix directly.
 */
#include <climits>
#include <string>
#include <gtest/gtest.h>
#include "msg_error.h"
#include "msg_error_impl.h"
#include "msg_test_util.h"

TEST(MsgErrorTable, TextsByMagnitude)
{
    // The sign does not matter: 1 and -1 share a text. INT_MIN is here because its magnitude does
    // not fit in an int, so plain negation would overflow.
    struct { int code; const char* text; } cases[] = {
        {0, "Unknown error"},          {1, "No Data found"},
        {-1, "No Data found"},         {-5, "N/A"},
        {-16, "Out of submsg bounaryd"}, {-30, "Undefined statment id"},
        {-36, "Dictionary loading failed"}, {-37, "Unknown error"},
        {-49, "Unknown error"},        {50, "Unknown error"},
        {-50, "Unknown error"},        {1000, "Unknown error"},
        {INT_MIN, "Unknown error"},    {INT_MAX, "Unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(MA_GetErrorStr(c.code), c.text) << c.code;
}

TEST(MsgLastError, RecordsFormattedText)
{
    CLastError e;
    EXPECT_STREQ(e.GetLastError(), "");
    EXPECT_EQ(e.m_pLastError, nullptr);

    e.SetLastError(-19, "msgnum=%d", 7);
    EXPECT_STREQ(e.GetLastError(), "MSG_Error(-19) : Not defined msg in dictionary {msgnum=7}");
    EXPECT_EQ(e.m_pLastError->m_iCode, -19);

    // No record exists before the first set; later sets overwrite it in place, so this pointer
    // sees the new code.
    Error* record = e.m_pLastError;
    e.SetLastError(-12, "%s", "");
    EXPECT_EQ(e.m_pLastError, record);   // reused
    EXPECT_EQ(e.m_pLastError->m_iCode, -12);
    EXPECT_STREQ(e.GetLastError(), "MSG_Error(-12) : Parameter is NULL {}");

    e.SetLastError(0, "x");
    EXPECT_STREQ(e.GetLastError(), "MSG_Error(0) : Unknown error {x}");
    e.SetLastError(27, "y");
    EXPECT_STREQ(e.GetLastError(), "MSG_Error(27) : Out of index boundary in array {y}");
}

TEST(MsgLastError, LongDetailIsNeverCut)
{
    // A 1024-byte buffer holds 1023 characters and the terminator, so 1024 is the first length to
    // outgrow one.
    for (size_t len : {1023u, 1024u, 5000u}) {
        std::string detail(len, 'd');
        CLastError e;
        e.SetLastError(-1, "%s", detail.c_str());
        EXPECT_EQ(std::string(e.GetLastError()), "MSG_Error(-1) : No Data found {" + detail + "}");
    }
}

// The quick record of a tag read must match the formatted one byte for byte.
TEST(MsgLastError, TagRecordMatchesFormatted)
{
    // The suffix follows the number directly: -1, 0 and ",Unset" end in "{tagnum=0,Unset}".
    struct { int code; int tag; const char* suffix; } cases[] = {
        {-1, 12, ""},           {-1, 0, ",Unset"},     {-1, 7, ",NULL"},
        {-1, -5, ""},           {-1, INT_MIN, ""},     {-1, INT_MAX, ",Unset"},
        {27, 3, ""},            {0, 1, ""},            {-1000, 2, ",NULL"},
        {INT_MIN, 4, ""},
    };
    for (const auto& c : cases) {
        CLastError want;
        want.SetLastError(c.code, "tagnum=%d%s", c.tag, c.suffix);
        CLastError got;
        // Without a new terminator, the tail of these 300 characters would show after the shorter
        // tag text.
        got.SetLastError(-19, "%s", std::string(300, 'x').c_str());   // a longer text before
        Error* record = got.m_pLastError;
        MA_SetTagError(&got, c.code, c.tag, c.suffix);
        EXPECT_EQ(got.m_pLastError, record);
        EXPECT_EQ(got.m_pLastError->m_iCode, c.code);
        EXPECT_STREQ(got.GetLastError(), want.GetLastError()) << c.code << " " << c.tag;

        // Here the call starts with no record to reuse.
        CLastError fresh;
        MA_SetTagError(&fresh, c.code, c.tag, c.suffix);
        EXPECT_STREQ(fresh.GetLastError(), want.GetLastError());
    }
}
