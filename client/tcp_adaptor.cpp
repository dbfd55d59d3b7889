#include "tcp_adaptor.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

#include <new>

CTcpAdaptor::CTcpAdaptor() : CAdaptor()
{
}

CTcpAdaptor::~CTcpAdaptor()
{
}

// Appends one formatted header field; returns the characters it produced.
static int PutField(char* p_szHdr, int& p_iPos, const char* p_szFmt, ...)
    __attribute__((format(printf, 3, 4)));

static int PutField(char* p_szHdr, int& p_iPos, const char* p_szFmt, ...)
{
    char szTmp[64];
    va_list ap;
    va_start(ap, p_szFmt);
    int n = vsnprintf(szTmp, sizeof(szTmp), p_szFmt, ap);
    va_end(ap);
    if (n < 0)
        n = 0;
    int iCopy = n < (int)sizeof(szTmp) - 1 ? n : (int)sizeof(szTmp) - 1;
    // The header buffer holds 129 bytes plus room for an overlong field.
    if (p_iPos + iCopy > 192)
        iCopy = 192 - p_iPos > 0 ? 192 - p_iPos : 0;
    memcpy(p_szHdr + p_iPos, szTmp, (size_t)iCopy);
    p_iPos += iCopy;
    return n;
}

// Formats the twelve header fields; returns the sum of their widths.
static int FormatHeader(char* p_szHdr, CAdaptor::T_PacketInfo* p_pInfo, long long p_llTotal,
                        long long p_llPlain, const char* p_szKey)
{
    int iPos = 0;
    int iSum = 0;
    iSum += PutField(p_szHdr, iPos, "%-*.*s", 12, 12, ADAPT_BEGIN_STRING);
    iSum += PutField(p_szHdr, iPos, "%0*lld", 10, p_llTotal);
    iSum += PutField(p_szHdr, iPos, "%0*d", 4, p_pInfo->iSvcNum);
    iSum += PutField(p_szHdr, iPos, "%0*d", 4, p_pInfo->iMsgNum);
    iSum += PutField(p_szHdr, iPos, "%0*d", 10, p_pInfo->iReserved);
    iSum += PutField(p_szHdr, iPos, "%-*.*s", 15, 15, p_pInfo->sTimeStamp.ToStr());
    iSum += PutField(p_szHdr, iPos, "%-*.*s", 20, 20, p_szKey);
    iSum += PutField(p_szHdr, iPos, "%-*.*s", 13, 13, p_pInfo->sReservedA.ToStr());
    iSum += PutField(p_szHdr, iPos, "%c", p_pInfo->bCompressed ? 'Y' : 'N');
    iSum += PutField(p_szHdr, iPos, "%0*lld", 10, p_llPlain);
    iSum += PutField(p_szHdr, iPos, "%-*.*s", 8, 8, p_pInfo->sReservedB.ToStr());
    iSum += PutField(p_szHdr, iPos, "%-*.*s", 21, 21, p_pInfo->sReservedC.ToStr());
    return iSum;
}

int CTcpAdaptor::SendTo(CAdaptor::T_PacketInfo* p_pInfo, int p_iTimeOut)
{
    if (p_pInfo == NULL) {
        SetLastError(ADAPT_ERR_NULLPARAM, "(%s)", "SendTo");
        return ADAPT_ERR_NULLPARAM;
    }

    time_t tNow = time(NULL);
    struct tm tmNow;
    localtime_r(&tNow, &tmNow);
    p_pInfo->sTimeStamp.Format("%04d%02d%02d-%02d%02d%02d", tmNow.tm_year + 1900, tmNow.tm_mon + 1,
                               tmNow.tm_mday, tmNow.tm_hour, tmNow.tm_min, tmNow.tm_sec);

    const char* pPlain = p_pInfo->cBody.m_pData ? p_pInfo->cBody.m_pData : "";
    int iPlainLen = p_pInfo->cBody.m_iSize;
    const char* pWire = pPlain;
    long long llWireLen = iPlainLen;
    unsigned char* pZip = NULL;

    if (p_pInfo->bCompressed) {
        double dRoom = ((double)iPlainLen + 12) * 1.001 + 1;
        uLongf ulRoom = (uLongf)dRoom;
        uLong ulBound = compressBound((uLong)iPlainLen);
        if (ulRoom < ulBound)
            ulRoom = ulBound;
        pZip = new (std::nothrow) unsigned char[ulRoom];
        if (pZip == NULL) {
            SetLastError(ADAPT_ERR_MEMORY, "(%s)", "SendTo");
            return ADAPT_ERR_MEMORY;
        }
        int iZ = compress(pZip, &ulRoom, (const Bytef*)pPlain, (uLong)iPlainLen);
        if (iZ != Z_OK) {
            delete[] pZip;
            SetLastError(ADAPT_ERR_COMPRESS, "(%s)(%d)", "SendTo", iZ);
            return ADAPT_ERR_COMPRESS;
        }
        pWire = (const char*)pZip;
        llWireLen = (long long)ulRoom;
    }

    char szHdr[200];
    memset(szHdr, 0, sizeof(szHdr));
    int iSum = FormatHeader(szHdr, p_pInfo, ADAPT_HEADER_SIZE + llWireLen, iPlainLen,
                            p_pInfo->sUserKey.ToStr());
    if (iSum != ADAPT_HEADER_SIZE) {
        // The key never shows in an error text: the detail carries it masked.
        char szShown[200];
        memset(szShown, 0, sizeof(szShown));
        FormatHeader(szShown, p_pInfo, ADAPT_HEADER_SIZE + llWireLen, iPlainLen, "********************");
        delete[] pZip;
        SetLastError(ADAPT_ERR_HEADER, "(%s) size mismatch(%d, %d)[%s]", "SendTo", ADAPT_HEADER_SIZE,
                     iSum, szShown);
        return ADAPT_ERR_HEADER;
    }

    unsigned int uSum = (unsigned int)CalcCheckSum(szHdr, ADAPT_HEADER_SIZE);
    uSum += (unsigned int)CalcCheckSum((char*)pWire, (int)llWireLen);
    char szTrailer[8];
    snprintf(szTrailer, sizeof(szTrailer), "%03d", (int)(uSum % 256));

    CStream cPacket(0, 512);
    int iRet = cPacket.AppendData(szHdr, ADAPT_HEADER_SIZE);
    if (iRet >= 0 && llWireLen > 0)
        iRet = cPacket.AppendData(pWire, (int)llWireLen);
    if (iRet >= 0)
        iRet = cPacket.AppendData(szTrailer, ADAPT_TRAILER_SIZE);
    delete[] pZip;
    if (iRet < 0)
        return iRet;

    iRet = SendData(cPacket.m_pData, cPacket.m_iSize, p_iTimeOut);
    if (iRet < 0)
        return iRet;
    return 0;
}

// Decimal value of a fixed-width field: blanks skipped, a sign accepted,
// reading stops at the first non-digit, no digits give 0.
static long long DecField(const char* p_pHdr, int p_iOff, int p_iWidth)
{
    char szTmp[32];
    memcpy(szTmp, p_pHdr + p_iOff, (size_t)p_iWidth);
    szTmp[p_iWidth] = '\0';
    return strtoll(szTmp, NULL, 10);
}

static int DecIntField(const char* p_pHdr, int p_iOff, int p_iWidth)
{
    long long v = DecField(p_pHdr, p_iOff, p_iWidth);
    if (v > 2147483647LL)
        v = 2147483647LL;
    if (v < -2147483647LL - 1)
        v = -2147483647LL - 1;
    return (int)v;
}

static void TextField(CString& p_sOut, const char* p_pHdr, int p_iOff, int p_iWidth)
{
    char szTmp[32];
    memcpy(szTmp, p_pHdr + p_iOff, (size_t)p_iWidth);
    szTmp[p_iWidth] = '\0';
    p_sOut = szTmp;
}

int CTcpAdaptor::ReceiveFrom(CAdaptor::T_PacketInfo* p_pInfo, int p_iTimeOut)
{
    if (p_pInfo == NULL) {
        SetLastError(ADAPT_ERR_NULLPARAM, "p_pInfo");
        return ADAPT_ERR_NULLPARAM;
    }

    char szHdr[ADAPT_HEADER_SIZE + 1];
    memset(szHdr, 0, sizeof(szHdr));
    int iRet = ReceiveData(szHdr, ADAPT_HEADER_SIZE, p_iTimeOut);
    if (iRet < 0)
        return iRet;

    if (memcmp(szHdr, ADAPT_BEGIN_STRING, 12) != 0) {
        SetLastError(ADAPT_ERR_HEADER, "Unknown BeginString[%.*s]", 12, szHdr);
        return ADAPT_ERR_HEADER;
    }

    long long llTotal = DecField(szHdr, 12, 10);
    p_pInfo->iSvcNum = DecIntField(szHdr, 22, 4);
    p_pInfo->iMsgNum = DecIntField(szHdr, 26, 4);
    p_pInfo->iReserved = DecIntField(szHdr, 30, 10);
    TextField(p_pInfo->sTimeStamp, szHdr, 40, 15);
    TextField(p_pInfo->sUserKey, szHdr, 55, 20);
    p_pInfo->sUserKey.Trim();
    TextField(p_pInfo->sReservedA, szHdr, 75, 13);
    p_pInfo->bCompressed = (szHdr[88] == 'Y');
    long long llPlain = DecField(szHdr, 89, 10);
    TextField(p_pInfo->sReservedB, szHdr, 99, 8);
    TextField(p_pInfo->sReservedC, szHdr, 107, 21);

    // Lengths come from the peer: bound them before anything is allocated.
    long long llMax = GetMaxBodySize();
    if (llTotal < ADAPT_HEADER_SIZE) {
        SetLastError(ADAPT_ERR_HEADER, "(ReceiveFrom) invalid total length(%lld)", llTotal);
        return ADAPT_ERR_HEADER;
    }
    long long llBody = llTotal - ADAPT_HEADER_SIZE;
    if (llBody > llMax) {
        SetLastError(ADAPT_ERR_HEADER, "(ReceiveFrom) body length(%lld) over limit(%lld)", llBody, llMax);
        return ADAPT_ERR_HEADER;
    }
    if (p_pInfo->bCompressed && llPlain < 0) {
        SetLastError(ADAPT_ERR_HEADER, "(ReceiveFrom) invalid uncompressed length(%lld)", llPlain);
        return ADAPT_ERR_HEADER;
    }
    if (p_pInfo->bCompressed && llPlain > llMax) {
        SetLastError(ADAPT_ERR_HEADER, "(ReceiveFrom) uncompressed length(%lld) over limit(%lld)", llPlain,
                     llMax);
        return ADAPT_ERR_HEADER;
    }
    int iBody = (int)llBody;

    unsigned int uSum = (unsigned int)CalcCheckSum(szHdr, ADAPT_HEADER_SIZE);
    if (p_pInfo->bCompressed) {
        char* pZip = new (std::nothrow) char[(size_t)iBody + 1];
        if (pZip == NULL) {
            SetLastError(ADAPT_ERR_MEMORY, "ReceiveFrom");
            return ADAPT_ERR_MEMORY;
        }
        iRet = ReceiveData(pZip, iBody, p_iTimeOut);
        if (iRet < 0) {
            delete[] pZip;
            if (iRet == ADAPT_ERR_TIMEOUT) {
                SetLastError(ADAPT_ERR_CORRUPTED, "uncompleted packet timeout(body)");
                return ADAPT_ERR_CORRUPTED;
            }
            return iRet;
        }
        uSum += (unsigned int)CalcCheckSum(pZip, iBody);
        char* pPlain = p_pInfo->cBody.GetBuffer((int)llPlain + 1);
        if (pPlain == NULL) {
            delete[] pZip;
            SetLastError(ADAPT_ERR_MEMORY, "ReceiveFrom");
            return ADAPT_ERR_MEMORY;
        }
        // The body never grows past the declared length.
        uLongf ulLen = (uLongf)llPlain;
        int iZ = uncompress((Bytef*)pPlain, &ulLen, (const Bytef*)pZip, (uLong)iBody);
        delete[] pZip;
        if (iZ != Z_OK) {
            p_pInfo->cBody.ReleaseBuffer(0);
            SetLastError(ADAPT_ERR_COMPRESS, "ReceiveFrom(%d)(%ld)", iZ, (long)ulLen);
            return ADAPT_ERR_COMPRESS;
        }
        p_pInfo->cBody.ReleaseBuffer((int)ulLen);
    } else {
        char* pBody = p_pInfo->cBody.GetBuffer(iBody + 1);
        if (pBody == NULL) {
            SetLastError(ADAPT_ERR_MEMORY, "ReceiveFrom");
            return ADAPT_ERR_MEMORY;
        }
        iRet = ReceiveData(pBody, iBody, p_iTimeOut);
        if (iRet < 0) {
            p_pInfo->cBody.ReleaseBuffer(0);
            if (iRet == ADAPT_ERR_TIMEOUT) {
                SetLastError(ADAPT_ERR_CORRUPTED, "uncompleted packet timeout(body)");
                return ADAPT_ERR_CORRUPTED;
            }
            return iRet;
        }
        uSum += (unsigned int)CalcCheckSum(pBody, iBody);
        p_pInfo->cBody.ReleaseBuffer(iBody);
    }

    char szTrailer[ADAPT_TRAILER_SIZE + 1];
    memset(szTrailer, 0, sizeof(szTrailer));
    iRet = ReceiveData(szTrailer, ADAPT_TRAILER_SIZE, p_iTimeOut);
    if (iRet < 0) {
        if (iRet == ADAPT_ERR_TIMEOUT) {
            SetLastError(ADAPT_ERR_CORRUPTED, "uncompleted packet timeout(checksum)");
            return ADAPT_ERR_CORRUPTED;
        }
        return iRet;
    }

    int iMine = (int)(uSum % 256);
    int iTheirs = (int)strtol(szTrailer, NULL, 10);
    if (iMine != iTheirs) {
        SetLastError(ADAPT_ERR_CHECKSUM, "(M:%d,C:%d)", iMine, iTheirs);
        return ADAPT_ERR_CHECKSUM;
    }
    return 0;
}
