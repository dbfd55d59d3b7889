#ifndef SVCKIT_PACKET_HEADER_IMPL_H
#define SVCKIT_PACKET_HEADER_IMPL_H

// The 128-byte packet header as data: one row per field, in wire order.
// Header-only and free of the kit's own types, so that the stand-in server,
// which never links the kit, reads and writes the same layout.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PKT_HEADER_SIZE   128
#define PKT_TRAILER_SIZE  3
#define PKT_BEGIN_STRING  "QVN-RXD-V1.0"

enum E_PktField {
    PKT_BEGIN = 0,      // begin string
    PKT_TOTAL_LEN,      // header + wire body length
    PKT_SVC_NUM,
    PKT_MSG_NUM,
    PKT_RESERVED,
    PKT_TIME_STAMP,     // YYYYMMDD-hhmmss
    PKT_USER_KEY,
    PKT_RESERVED_A,
    PKT_COMPRESSED,     // 'Y' or 'N'
    PKT_PLAIN_LEN,      // body length before compression
    PKT_RESERVED_B,
    PKT_RESERVED_C,
    PKT_FIELD_COUNT
};

enum E_PktForm {
    PKT_TEXT,      // left-justified, blank-padded, cut at the width
    PKT_DECIMAL,   // zero-padded decimal; a longer number overflows the width
    PKT_FLAG       // one character
};

struct T_PktField {
    int iOff;
    int iWidth;
    E_PktForm eForm;
};

inline constexpr T_PktField g_aPktFields[PKT_FIELD_COUNT] = {
    {0, 12, PKT_TEXT},      // PKT_BEGIN
    {12, 10, PKT_DECIMAL},  // PKT_TOTAL_LEN
    {22, 4, PKT_DECIMAL},   // PKT_SVC_NUM
    {26, 4, PKT_DECIMAL},   // PKT_MSG_NUM
    {30, 10, PKT_DECIMAL},  // PKT_RESERVED
    {40, 15, PKT_TEXT},     // PKT_TIME_STAMP
    {55, 20, PKT_TEXT},     // PKT_USER_KEY
    {75, 13, PKT_TEXT},     // PKT_RESERVED_A
    {88, 1, PKT_FLAG},      // PKT_COMPRESSED
    {89, 10, PKT_DECIMAL},  // PKT_PLAIN_LEN
    {99, 8, PKT_TEXT},      // PKT_RESERVED_B
    {107, 21, PKT_TEXT},    // PKT_RESERVED_C
};

constexpr bool PKT_LayoutIsContiguous()
{
    int iPos = 0;
    for (int i = 0; i < PKT_FIELD_COUNT; i++) {
        if (g_aPktFields[i].iOff != iPos || g_aPktFields[i].iWidth < 1 || g_aPktFields[i].iWidth > 31)
            return false;
        iPos += g_aPktFields[i].iWidth;
    }
    return iPos == PKT_HEADER_SIZE;
}
static_assert(PKT_LayoutIsContiguous(), "header fields must tile the header");
static_assert(sizeof(PKT_BEGIN_STRING) - 1 == 12, "begin string fills its field");

// Values of the fields to write: the text of PKT_TEXT fields (NULL is
// empty), the number of PKT_DECIMAL fields, the character of PKT_FLAG.
struct T_PktValues {
    const char* aszText[PKT_FIELD_COUNT];
    long long allNum[PKT_FIELD_COUNT];

    T_PktValues()
    {
        for (int i = 0; i < PKT_FIELD_COUNT; i++) {
            aszText[i] = NULL;
            allNum[i] = 0;
        }
    }
    void Text(E_PktField f, const char* sz) { aszText[f] = sz; }
    void Num(E_PktField f, long long ll) { allNum[f] = ll; }
};

// Writes the fields one after the other into p_szOut (p_iRoom bytes, the
// caller zeroes it) and returns the characters they produced: 128 for a
// sound header, more when a number needs more digits than its width (the
// text then shows the overlong header, as far as p_iRoom allows).
inline int PKT_FormatHeader(char* p_szOut, int p_iRoom, const T_PktValues& p_cValues)
{
    int iPos = 0;
    int iSum = 0;
    for (int i = 0; i < PKT_FIELD_COUNT; i++) {
        const T_PktField& f = g_aPktFields[i];
        char szTmp[64];
        int n;
        if (f.eForm == PKT_TEXT)
            n = snprintf(szTmp, sizeof(szTmp), "%-*.*s", f.iWidth, f.iWidth,
                         p_cValues.aszText[i] ? p_cValues.aszText[i] : "");
        else if (f.eForm == PKT_DECIMAL)
            n = snprintf(szTmp, sizeof(szTmp), "%0*lld", f.iWidth, p_cValues.allNum[i]);
        else
            n = snprintf(szTmp, sizeof(szTmp), "%c", (char)p_cValues.allNum[i]);
        if (n < 0)
            n = 0;
        int iCopy = n < (int)sizeof(szTmp) - 1 ? n : (int)sizeof(szTmp) - 1;
        if (iPos + iCopy > p_iRoom)
            iCopy = p_iRoom - iPos > 0 ? p_iRoom - iPos : 0;
        memcpy(p_szOut + iPos, szTmp, (size_t)iCopy);
        iPos += iCopy;
        iSum += n;
    }
    return iSum;
}

// Decimal value of a field: blanks skipped, a sign accepted, reading stops
// at the first non-digit, no digits give 0.
inline long long PKT_Decimal(const char* p_pHdr, E_PktField p_eField)
{
    const T_PktField& f = g_aPktFields[p_eField];
    char szTmp[32];
    memcpy(szTmp, p_pHdr + f.iOff, (size_t)f.iWidth);
    szTmp[f.iWidth] = '\0';
    return strtoll(szTmp, NULL, 10);
}

// Characters of a field up to its width (or a NUL), zero-terminated into
// p_szOut of at least 32 bytes.
inline void PKT_Text(const char* p_pHdr, E_PktField p_eField, char* p_szOut)
{
    const T_PktField& f = g_aPktFields[p_eField];
    memcpy(p_szOut, p_pHdr + f.iOff, (size_t)f.iWidth);
    p_szOut[f.iWidth] = '\0';
}

inline bool PKT_IsCompressed(const char* p_pHdr)
{
    return p_pHdr[g_aPktFields[PKT_COMPRESSED].iOff] == 'Y';
}

inline bool PKT_HasBeginString(const char* p_pHdr)
{
    return memcmp(p_pHdr, PKT_BEGIN_STRING, (size_t)g_aPktFields[PKT_BEGIN].iWidth) == 0;
}

#endif
