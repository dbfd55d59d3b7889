/*
 * Sends and receives packets made of a fixed-size header, a body that may be zlib-compressed, and
 * a decimal checksum trailer. SendTo compresses the body if asked, formats the header, sums the
 * bytes and hands the finished packet to SendData in one piece. ReceiveFrom reads header, body and
 * trailer in that order, and a T_Frame carries the lengths and the running checksum from step to
 * step. The checksum covers the bytes as they travel, so a compressed body is summed in its
 * compressed form on both sides. Failures leave a text through SetLastError and return the error
 * code.
 */
#include "tcp_adaptor.h"
#include "packet_header_impl.h"

#include <limits.h>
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

// Compares two literals at compile time, one character per recursion step. Both must end together:
// "ab" and "abc" differ when the zero meets the 'c'.
static constexpr bool SameText(const char* p_szA, const char* p_szB)
{
    return *p_szA == *p_szB && (*p_szA == '\0' || SameText(p_szA + 1, p_szB + 1));
}
// Fields are formatted and parsed with the PKT_ definitions, but buffers and lengths use the
// ADAPT_ ones. A change to only one of the two sets stops the build here.
static_assert(PKT_HEADER_SIZE == ADAPT_HEADER_SIZE && PKT_TRAILER_SIZE == ADAPT_TRAILER_SIZE &&
                  SameText(PKT_BEGIN_STRING, ADAPT_BEGIN_STRING),
              "one header layout");

// Formats the twelve header fields into p_szHdr (200 zeroed bytes); returns
// the sum of their widths.
static int FormatHeader(char* p_szHdr, CAdaptor::T_PacketInfo* p_pInfo, long long p_llTotal,
                        long long p_llPlain, const char* p_szKey)
{
    T_PktValues v;
    v.Text(PKT_BEGIN, ADAPT_BEGIN_STRING);
    v.Num(PKT_TOTAL_LEN, p_llTotal);
    v.Num(PKT_SVC_NUM, p_pInfo->iSvcNum);
    v.Num(PKT_MSG_NUM, p_pInfo->iMsgNum);
    v.Num(PKT_RESERVED, p_pInfo->iReserved);
    v.Text(PKT_TIME_STAMP, p_pInfo->sTimeStamp.ToStr());
    // The key comes as a parameter, not from p_pInfo, so that SendTo can format the same header
    // again with a mask in its place.
    v.Text(PKT_USER_KEY, p_szKey);
    v.Text(PKT_RESERVED_A, p_pInfo->sReservedA.ToStr());
    // The flag is handed over as the character code of Y or N.
    v.Num(PKT_COMPRESSED, p_pInfo->bCompressed ? 'Y' : 'N');
    v.Num(PKT_PLAIN_LEN, p_llPlain);
    v.Text(PKT_RESERVED_B, p_pInfo->sReservedB.ToStr());
    v.Text(PKT_RESERVED_C, p_pInfo->sReservedC.ToStr());
    // Room for the 128 bytes plus an overlong field, shown in the error text.
    return PKT_FormatHeader(p_szHdr, 192, v);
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
    // Overwrites whatever stamp the caller had set, with local time. tm_year counts from 1900 and
    // tm_mon from 0, hence the additions: 124 and 0 give 2024 and 01.
    p_pInfo->sTimeStamp.Format("%04d%02d%02d-%02d%02d%02d", tmNow.tm_year + 1900, tmNow.tm_mon + 1,
                               tmNow.tm_mday, tmNow.tm_hour, tmNow.tm_min, tmNow.tm_sec);

    // An empty body may have no buffer; the empty string gives the calls below a valid pointer to
    // go with length 0.
    const char* pPlain = p_pInfo->cBody.m_pData ? p_pInfo->cBody.m_pData : "";
    int iPlainLen = p_pInfo->cBody.m_iSize;
    const char* pWire = pPlain;
    long long llWireLen = iPlainLen;
    unsigned char* pZip = NULL;

    if (p_pInfo->bCompressed) {
        // compress() needs an output buffer large enough for data that does not shrink. For 1000
        // bytes this gives 1012 * 1.001 + 1, cut to 1014; if compressBound() asks for more, its
        // figure is used.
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
        // ulRoom goes in as the size of the buffer and comes back as the compressed length.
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
    // The total length counts the header and the body as sent, but not the trailer: a 1000-byte
    // wire body gives 1128. The plain length is the size before compression, which the receiver
    // uses as its limit when inflating.
    int iSum = FormatHeader(szHdr, p_pInfo, ADAPT_HEADER_SIZE + llWireLen, iPlainLen,
                            p_pInfo->sUserKey.ToStr());
    // A value too long for its field makes the sum of widths exceed the header size. Sending that
    // would shift every later field, so the packet is refused.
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

    // The sum is unsigned because it may wrap: 256 divides the range of the type, so the remainder
    // stays right. A sum of 261 gives 5 and is sent as "005".
    unsigned int uSum = (unsigned int)CalcCheckSum(szHdr, ADAPT_HEADER_SIZE);
    uSum += (unsigned int)CalcCheckSum((char*)pWire, (int)llWireLen);
    char szTrailer[8];
    snprintf(szTrailer, sizeof(szTrailer), "%03d", (int)(uSum % 256));

    // Once an append fails, the later ones are skipped and the negative result reaches the single
    // check below.
    CStream cPacket(0, 512);
    int iRet = cPacket.AppendData(szHdr, ADAPT_HEADER_SIZE);
    if (iRet >= 0 && llWireLen > 0)
        iRet = cPacket.AppendData(pWire, (int)llWireLen);
    if (iRet >= 0)
        iRet = cPacket.AppendData(szTrailer, ADAPT_TRAILER_SIZE);
    // The compressed bytes are in cPacket by now. For an uncompressed body pZip is NULL, which
    // delete[] accepts.
    delete[] pZip;
    if (iRet < 0) {
        SetLastError(ADAPT_ERR_MEMORY, "(%s)", "SendTo");
        return ADAPT_ERR_MEMORY;
    }

    // An error from SendData is returned as it is, with no text added here.
    iRet = SendData(cPacket.m_pData, cPacket.m_iSize, p_iTimeOut);
    if (iRet < 0)
        return iRet;
    return 0;
}

namespace {

// What the header says about the rest of the packet.
struct T_Frame {
    long long llBody;    // wire body length
    long long llPlain;   // declared uncompressed length
    unsigned int uSum;   // checksum so far
};

int IntField(const char* p_pHdr, E_PktField p_eField)
{
    // A header field can hold more than an int can, so the value is clamped rather than wrapped:
    // 3000000000 becomes 2147483647.
    long long v = PKT_Decimal(p_pHdr, p_eField);
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return (int)v;
}

void TextField(CString& p_sOut, const char* p_pHdr, E_PktField p_eField)
{
    // PKT_Text is told no size, so a field read this way must fit here together with its zero.
    char szTmp[32];
    PKT_Text(p_pHdr, p_eField, szTmp);
    p_sOut = szTmp;
}

// Reads a part that follows the header: a wait that runs out there means
// the peer stopped in the middle of the packet.
int ReceivePart(CAdaptor& p_cA, char* p_pData, int p_iLen, int p_iTimeOut, const char* p_szPart)
{
    // Only a time-out is renamed. Other errors pass through, and a result of 0 or more becomes 0.
    int iRet = p_cA.ReceiveData(p_pData, p_iLen, p_iTimeOut);
    if (iRet == ADAPT_ERR_TIMEOUT) {
        p_cA.SetLastError(ADAPT_ERR_CORRUPTED, "uncompleted packet timeout(%s)", p_szPart);
        return ADAPT_ERR_CORRUPTED;
    }
    return iRet < 0 ? iRet : 0;
}

int ReceiveHeader(CAdaptor& p_cA, CAdaptor::T_PacketInfo* p_pInfo, int p_iTimeOut, T_Frame& p_cFrame)
{
    char szHdr[ADAPT_HEADER_SIZE + 1];
    memset(szHdr, 0, sizeof(szHdr));
    // Calls ReceiveData directly, not ReceivePart: a time-out before the header arrives keeps its
    // own code, so the caller can tell a silent peer from a packet that broke off.
    int iRet = p_cA.ReceiveData(szHdr, ADAPT_HEADER_SIZE, p_iTimeOut);
    if (iRet < 0)
        return iRet;

    if (!PKT_HasBeginString(szHdr)) {
        p_cA.SetLastError(ADAPT_ERR_HEADER, "Unknown BeginString[%.*s]", 12, szHdr);
        return ADAPT_ERR_HEADER;
    }

    long long llTotal = PKT_Decimal(szHdr, PKT_TOTAL_LEN);
    // The fields go straight into the caller's struct, before the lengths are checked, so a header
    // refused further down has already replaced the old values.
    p_pInfo->iSvcNum = IntField(szHdr, PKT_SVC_NUM);
    p_pInfo->iMsgNum = IntField(szHdr, PKT_MSG_NUM);
    p_pInfo->iReserved = IntField(szHdr, PKT_RESERVED);
    TextField(p_pInfo->sTimeStamp, szHdr, PKT_TIME_STAMP);
    TextField(p_pInfo->sUserKey, szHdr, PKT_USER_KEY);
    // Only the key is trimmed; the other text fields keep the blanks they came with.
    p_pInfo->sUserKey.Trim();
    TextField(p_pInfo->sReservedA, szHdr, PKT_RESERVED_A);
    p_pInfo->bCompressed = PKT_IsCompressed(szHdr);
    long long llPlain = PKT_Decimal(szHdr, PKT_PLAIN_LEN);
    TextField(p_pInfo->sReservedB, szHdr, PKT_RESERVED_B);
    TextField(p_pInfo->sReservedC, szHdr, PKT_RESERVED_C);

    // Lengths come from the peer: bound them before anything is allocated.
    long long llMax = CAdaptor::GetMaxBodySize();
    if (llTotal < ADAPT_HEADER_SIZE) {
        p_cA.SetLastError(ADAPT_ERR_HEADER, "(ReceiveFrom) invalid total length(%lld)", llTotal);
        return ADAPT_ERR_HEADER;
    }
    // Mirrors SendTo: a total of 1128 leaves 1000 body bytes, and a total equal to the header size
    // means an empty body.
    long long llBody = llTotal - ADAPT_HEADER_SIZE;
    if (llBody > llMax) {
        p_cA.SetLastError(ADAPT_ERR_HEADER, "(ReceiveFrom) body length(%lld) over limit(%lld)", llBody, llMax);
        return ADAPT_ERR_HEADER;
    }
    // The plain length matters only when the body is compressed. Otherwise it is not checked, and
    // ReceiveBody does not use it.
    if (p_pInfo->bCompressed && llPlain < 0) {
        p_cA.SetLastError(ADAPT_ERR_HEADER, "(ReceiveFrom) invalid uncompressed length(%lld)", llPlain);
        return ADAPT_ERR_HEADER;
    }
    if (p_pInfo->bCompressed && llPlain > llMax) {
        p_cA.SetLastError(ADAPT_ERR_HEADER, "(ReceiveFrom) uncompressed length(%lld) over limit(%lld)", llPlain,
                          llMax);
        return ADAPT_ERR_HEADER;
    }
    p_cFrame.llBody = llBody;
    p_cFrame.llPlain = llPlain;
    // Starts the running sum with the header bytes as received; ReceiveBody adds the body and
    // ReceiveTrailer compares.
    p_cFrame.uSum = (unsigned int)p_cA.CalcCheckSum(szHdr, ADAPT_HEADER_SIZE);
    return 0;
}

// Makes room in p_cOut for p_llLen bytes and a terminating zero, keeping
// what it holds.
bool Reserve(CStream& p_cOut, long long p_llLen)
{
    // Strictly greater, because of the terminating zero: 100 bytes of data need a buffer of at
    // least 101.
    if (p_cOut.m_pData != NULL && p_cOut.m_iBufferSize > p_llLen)
        return true;
    // realloc acts as malloc when there is no buffer yet. On failure the old block stays valid and
    // still belongs to the stream, so the members change only after success. The block may move,
    // so callers must fetch m_pData again.
    char* p = (char*)realloc(p_cOut.m_pData, (size_t)p_llLen + 1);
    if (p == NULL)
        return false;
    p_cOut.m_pData = p;
    p_cOut.m_iBufferSize = (int)(p_llLen + 1);
    return true;
}

const int kInflateMemory = 1;   // not a zlib result

// Inflates p_iZip bytes into p_cOut, as zlib's uncompress() does with room
// for p_llCap bytes: the same result and reported length for every input.
// The room grows with the output instead of being taken at once, so a
// declared length that the data does not reach is never committed.
// Returns the zlib result, or kInflateMemory when the room cannot grow.
int Inflate(CStream& p_cOut, const char* p_pZip, int p_iZip, long long p_llCap, uLong& p_ulLen)
{
    p_ulLen = 0;
    p_cOut.m_iSize = 0;
    z_stream zs;
    // Zeroed allocator fields make zlib use its default memory functions.
    memset(&zs, 0, sizeof(zs));
    zs.next_in = (Bytef*)p_pZip;
    zs.avail_in = (uInt)p_iZip;
    int iZ = inflateInit(&zs);
    if (iZ != Z_OK)
        return iZ;

    // Start from a few times the wire length and double from there. With
    // no room at all, one scratch byte shows whether data was left over.
    long long llRoom = (long long)p_iZip * 4;
    // The first room is four times the wire length, at least 65536 and never above the cap: 20000
    // wire bytes give 80000, 1000 give 65536, and with a cap of 5000 both give 5000.
    if (llRoom < 65536)
        llRoom = 65536;
    if (llRoom > p_llCap)
        llRoom = p_llCap;
    if (!Reserve(p_cOut, llRoom)) {
        inflateEnd(&zs);
        return kInflateMemory;
    }
    zs.next_out = (Bytef*)p_cOut.m_pData;
    zs.avail_out = p_llCap == 0 ? 1 : (uInt)llRoom;
    for (;;) {
        iZ = inflate(&zs, Z_NO_FLUSH);
        if (iZ != Z_OK)
            break;
        // At the cap the room is not extended, so the next inflate() call either finishes the
        // stream or stops with Z_BUF_ERROR. With a cap of 200000 the room goes from 65536 to
        // 131072 and then to 200000.
        if (zs.avail_out == 0 && (long long)zs.total_out < p_llCap) {
            llRoom = llRoom * 2 < p_llCap ? llRoom * 2 : p_llCap;
            if (!Reserve(p_cOut, llRoom)) {
                inflateEnd(&zs);
                return kInflateMemory;
            }
            // Growing may have moved the buffer, so the write position is worked out again from
            // the bytes produced so far.
            zs.next_out = (Bytef*)p_cOut.m_pData + zs.total_out;
            zs.avail_out = (uInt)(llRoom - (long long)zs.total_out);
        }
    }
    long long llOut = (long long)zs.total_out;
    inflateEnd(&zs);
    // With a cap of 0 the only output can be the scratch byte, which does not count as data.
    p_ulLen = p_llCap == 0 ? 0 : (uLong)llOut;
    if (iZ == Z_STREAM_END)
        return Z_OK;
    if (iZ == Z_NEED_DICT)
        return Z_DATA_ERROR;
    // Input that ran out before the room did is a broken stream.
    if (iZ == Z_BUF_ERROR && (p_llCap == 0 || llOut < p_llCap))
        return Z_DATA_ERROR;
    // A Z_BUF_ERROR that gets here means the cap was reached before the stream ended, for example
    // 150 bytes of data with 100 declared.
    return iZ;
}

int ReceiveBody(CAdaptor& p_cA, CAdaptor::T_PacketInfo* p_pInfo, int p_iTimeOut, T_Frame& p_cFrame)
{
    int iBody = (int)p_cFrame.llBody;
    if (!p_pInfo->bCompressed) {
        // The body is read straight into the stream's own buffer. Every path after this ends with
        // ReleaseBuffer, with 0 when the read failed.
        char* pBody = p_pInfo->cBody.GetBuffer(iBody + 1);
        if (pBody == NULL) {
            p_cA.SetLastError(ADAPT_ERR_MEMORY, "ReceiveFrom");
            return ADAPT_ERR_MEMORY;
        }
        int iRet = ReceivePart(p_cA, pBody, iBody, p_iTimeOut, "body");
        if (iRet < 0) {
            p_pInfo->cBody.ReleaseBuffer(0);
            return iRet;
        }
        p_cFrame.uSum += (unsigned int)p_cA.CalcCheckSum(pBody, iBody);
        p_pInfo->cBody.ReleaseBuffer(iBody);
        return 0;
    }

    // The compressed bytes need a buffer of their own, as cBody receives the inflated ones. If
    // reading them fails, cBody has not been touched yet.
    char* pZip = new (std::nothrow) char[(size_t)iBody + 1];
    if (pZip == NULL) {
        p_cA.SetLastError(ADAPT_ERR_MEMORY, "ReceiveFrom");
        return ADAPT_ERR_MEMORY;
    }
    int iRet = ReceivePart(p_cA, pZip, iBody, p_iTimeOut, "body");
    if (iRet < 0) {
        delete[] pZip;
        return iRet;
    }
    p_cFrame.uSum += (unsigned int)p_cA.CalcCheckSum(pZip, iBody);
    // The body never grows past the declared length.
    uLong ulLen = 0;
    // Runs before the trailer has been read, so cBody may be filled although the checksum fails
    // later. The body counts only once ReceiveFrom has returned 0.
    int iZ = Inflate(p_pInfo->cBody, pZip, iBody, p_cFrame.llPlain, ulLen);
    delete[] pZip;
    if (iZ == kInflateMemory) {
        p_cA.SetLastError(ADAPT_ERR_MEMORY, "ReceiveFrom");
        return ADAPT_ERR_MEMORY;
    }
    if (iZ != Z_OK) {
        p_pInfo->cBody.ReleaseBuffer(0);
        p_cA.SetLastError(ADAPT_ERR_COMPRESS, "ReceiveFrom(%d)(%ld)", iZ, (long)ulLen);
        return ADAPT_ERR_COMPRESS;
    }
    // Takes the length really produced, which can be smaller than the declared one.
    p_pInfo->cBody.ReleaseBuffer((int)ulLen);
    return 0;
}

int ReceiveTrailer(CAdaptor& p_cA, int p_iTimeOut, const T_Frame& p_cFrame)
{
    char szTrailer[ADAPT_TRAILER_SIZE + 1];
    memset(szTrailer, 0, sizeof(szTrailer));
    int iRet = ReceivePart(p_cA, szTrailer, ADAPT_TRAILER_SIZE, p_iTimeOut, "checksum");
    if (iRet < 0)
        return iRet;
    int iMine = (int)(p_cFrame.uSum % 256);
    // Base 10 is given outright, so the leading zeros of "005" do not turn it into an octal
    // number.
    int iTheirs = (int)strtol(szTrailer, NULL, 10);
    if (iMine != iTheirs) {
        p_cA.SetLastError(ADAPT_ERR_CHECKSUM, "(M:%d,C:%d)", iMine, iTheirs);
        return ADAPT_ERR_CHECKSUM;
    }
    return 0;
}

} // namespace

int CTcpAdaptor::ReceiveFrom(CAdaptor::T_PacketInfo* p_pInfo, int p_iTimeOut)
{
    if (p_pInfo == NULL) {
        SetLastError(ADAPT_ERR_NULLPARAM, "p_pInfo");
        return ADAPT_ERR_NULLPARAM;
    }
    T_Frame cFrame;
    // cFrame has no values until ReceiveHeader succeeds, so the later steps run only after a 0.
    // The time-out is passed anew to each of the three reads, not shared among them.
    int iRet = ReceiveHeader(*this, p_pInfo, p_iTimeOut, cFrame);
    if (iRet == 0)
        iRet = ReceiveBody(*this, p_pInfo, p_iTimeOut, cFrame);
    if (iRet == 0)
        iRet = ReceiveTrailer(*this, p_iTimeOut, cFrame);
    return iRet;
}
