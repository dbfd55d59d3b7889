/*
 * Enciphers and deciphers buffers and whole files with SEED, block by block under one built-in
 * key, and packs a user key into a fixed-size file image. The CCrypt methods lead down to
 * EncryptBytes and DecryptBytes, which get their round keys from CreateRoundKey and wipe them
 * after use. Enciphering adds 1 to 16 padding bytes that hold their own count, and deciphering
 * reads that count to find the end. MakeUserKeyImage and ExtractUserKey are inverses and must
 * agree on the image layout. Failures are negative codes plus a text; the same number can mean
 * different things in different methods.
 */
#include "ccrypt.h"

#include "file_read_impl.h"
#include "file_write_impl.h"
#include "md5.h"
#include "SEED_KISA.h"

#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#ifndef SVCKIT_PRODUCT_KEY_HEX
#error "SVCKIT_PRODUCT_KEY_HEX must be defined (32 hex digits)"
#endif

namespace {

// ---------------------------------------------------------------------------
// Product key. The 16 bytes are kept in scrambled order; Reorder() puts them
// back in place, right before each key expansion.

struct KeyBytes
{
    unsigned char b[16];
};

constexpr int HexDigit(char c)
{
    return (c >= '0' && c <= '9') ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
         : -1;
}

// A string that is too short stops the loop at its terminating zero, which is no hex digit, so
// nothing past the end is read; the last test turns down longer strings.
constexpr bool IsKeyHex(char const* s)
{
    for (int i = 0; i < 32; ++i)
        if (HexDigit(s[i]) < 0)
            return false;
    return s[32] == '\0';
}

static_assert(IsKeyHex(SVCKIT_PRODUCT_KEY_HEX), "SVCKIT_PRODUCT_KEY must be exactly 32 hex digits");

constexpr void Swap(unsigned char* b, int i, int j)
{
    unsigned char t = b[i];
    b[i] = b[j];
    b[j] = t;
}

// Fixed in-place permutation: stored order -> key order.
constexpr void Reorder(unsigned char* b)
{
    // Every step is a swap, so no byte is lost or doubled whatever the indexes are. The swaps run
    // one after another and their order matters.
    for (int i = 0; i < 8; ++i)
        Swap(b, i, 15 - i);
    for (int i = 0; i < 16; i += 2)
        Swap(b, i, i + 1);
    // The mask keeps the partner index within 0..15: i = 3 gives 24 & 15 = 8.
    for (int i = 0; i < 16; ++i)
        Swap(b, i, (7 * i + 3) & 15);
    for (int i = 0; i < 4; ++i)
        Swap(b, i, i + 12);
}

// Finds the inverse of Reorder() by running it on the numbers 0..15, then puts each key byte in
// the slot it will be fetched from. Since it calls Reorder() itself, a change to the permutation
// there needs no change here.
constexpr KeyBytes Scramble(char const* hex)
{
    KeyBytes pos{};
    for (int i = 0; i < 16; ++i)
        pos.b[i] = (unsigned char)i;
    Reorder(pos.b);  // pos.b[k]: stored slot that ends up at key byte k
    KeyBytes stored{};
    for (int k = 0; k < 16; ++k)
        stored.b[pos.b[k]] = (unsigned char)(HexDigit(hex[2 * k]) * 16 + HexDigit(hex[2 * k + 1]));
    return stored;
}

// Evaluated at compile time, so a malformed key stops the build rather than failing at run time.
constexpr KeyBytes kStoredKey = Scramble(SVCKIT_PRODUCT_KEY_HEX);

void Wipe(void* p, size_t n)
{
    // Unlike a plain memset() of memory that is not read again, explicit_bzero() is not dropped by
    // the optimiser.
    explicit_bzero(p, n);
}

// ---------------------------------------------------------------------------

int DecryptBytes(unsigned char const* pIn, int iLen, CStream& cOut, CString& sErr)
{
    // SEED uses two round key words in each of its 16 rounds, hence 32.
    unsigned long dwRoundKey[32];
    CCrypt::CreateRoundKey(dwRoundKey);

    int iRet = 0;
    char* pOut = cOut.GetBuffer(iLen + 1);
    if (pOut == NULL) {
        sErr = "Out of memory";
        // No early return from here on: all branches must reach the Wipe() of the round keys at
        // the end.
        iRet = -1;
    } else if (iLen % 16 != 0) {
        cOut.ReleaseBuffer(0);
        sErr = "Input data is corrupted";
        iRet = -1;
    } else {
        int iOutLen = 0;
        // Blocks are deciphered in a local copy because SeedDecrypt works in place and the input
        // is const.
        unsigned char blk[16];
        for (int iPos = 0; iPos < iLen; iPos += 16) {
            memcpy(blk, pIn + iPos, 16);
            SeedDecrypt(blk, dwRoundKey);
            int iKeep = 16;
            // Only the last block carries padding, and its last byte tells how much. For 20 plain
            // bytes the second block ends in 12, so 16 - 12 = 4 bytes are kept and the total is 20
            // again. A value of 16 or more drops the whole block; 0 keeps all of it. Empty input
            // never gets here and gives empty output.
            if (iPos + 16 == iLen)
                iKeep = blk[15] < 16 ? 16 - blk[15] : 0;
            memcpy(pOut + iOutLen, blk, iKeep);
            iOutLen += iKeep;
        }
        Wipe(blk, sizeof(blk));
        cOut.ReleaseBuffer(iOutLen);
    }
    Wipe(dwRoundKey, sizeof(dwRoundKey));
    return iRet;
}

int EncryptBytes(unsigned char const* pIn, int iLen, CStream& cOut, CString& sErr)
{
    // Leaves room for up to 16 padding bytes and the extra byte asked of GetBuffer without
    // overflowing an int.
    if (iLen < 0 || iLen > INT_MAX - 33) {
        sErr = "Out of memory";
        return -1;
    }
    // Padding is added even when the length is already a multiple of 16, so the last byte is
    // always a count: 20 bytes get 12 and become 32, 16 bytes get 16 and become 32, and 0 bytes
    // become one block.
    int iPad = 16 - iLen % 16;
    int iEncLen = iLen + iPad;
    char* pOut = cOut.GetBuffer(iEncLen + 1);
    if (pOut == NULL) {
        sErr = "Out of memory";
        return -1;
    }
    unsigned long dwRoundKey[32];
    CCrypt::CreateRoundKey(dwRoundKey);
    if (iLen > 0)
        memcpy(pOut, pIn, iLen);
    memset(pOut + iLen, iPad, iPad);
    for (int iPos = 0; iPos < iEncLen; iPos += 16)
        SeedEncrypt(reinterpret_cast<unsigned char*>(pOut + iPos), dwRoundKey);
    Wipe(dwRoundKey, sizeof(dwRoundKey));
    cOut.ReleaseBuffer(iEncLen);
    return 0;
}

// Codes and texts by outcome of the whole-file reader: the plain file read
// for enciphering, and the enciphered file read for deciphering.
const T_ReadFileReport s_aPlainReports[7] = {
    {0, ""},
    {-2, "File cannot be read(%s)"},   // missing
    {-2, "File cannot be read(%s)"},   // not a regular file
    {-2, "File too large(%s)"},
    {-2, "File cannot be read(%s)"},   // cannot be opened
    {-3, "Out of memory"},
    {-2, "File cannot be read(%s)"},
};
// Entries go by the same outcome order as the table above. Here missing, too large and out of
// memory keep codes of their own, while the plain table answers -2 to everything but lack of
// memory.
const T_ReadFileReport s_aEncipheredReports[7] = {
    {0, ""},
    {-2, "File not found(%s)"},
    {-5, "File cannot be open(%s)"},   // not a regular file
    {-6, "File too large(%s)"},
    {-5, "File cannot be open(%s)"},
    {-7, "Out of memory"},
    {-5, "File cannot be open(%s)"},   // a read failed
};

} // namespace

// ---------------------------------------------------------------------------

void CCrypt::CreateRoundKey(unsigned long* p_pdwRoundKey)
{
    // The key is put in order in a local copy only, so kStoredKey stays scrambled and the ordered
    // bytes are wiped as soon as the round keys exist. The caller provides room for 32 words.
    unsigned char key[16];
    memcpy(key, kStoredKey.b, sizeof(key));
    Reorder(key);
    SeedRoundKey(p_pdwRoundKey, key);
    Wipe(key, sizeof(key));
}

// Reverses MakeUserKeyImage: checks the digest, collects the enciphered key from the table slots
// named by the index, and deciphers it. Returns -1 for an image that is missing or too short, -2
// for a wrong digest or failed deciphering. p_sUserKey is set only on success.
int CCrypt::ExtractUserKey(CStream& p_cData, CString& p_sUserKey, CString& p_sErrMsg)
{
    p_sErrMsg.Empty();
    if (p_cData.m_pData == NULL || p_cData.m_iSize < CCRYPT_KEYFILE_SIZE) {
        p_sErrMsg = "Corrupted UserKey data";
        return -1;
    }
    unsigned char const* pImage = reinterpret_cast<unsigned char const*>(p_cData.m_pData);
    unsigned char const* pTable = pImage + CCRYPT_KEYFILE_TABLE_OFFSET;
    unsigned char const* pIndex = pImage + CCRYPT_KEYFILE_INDEX_OFFSET;

    MD5 md5;
    // Table first, then index: the digest depends on this order, and the writer feeds them the
    // same way.
    md5.update(pTable, CCRYPT_KEYFILE_TABLE_SIZE);
    md5.update(pIndex, CCRYPT_KEYFILE_INDEX_SIZE);
    md5.finalize();
    unsigned char digest[16];
    md5.valdigest(digest);
    if (memcmp(digest, pImage + CCRYPT_KEYFILE_DIGEST_OFFSET, 16) != 0) {
        p_sErrMsg = "Corrupted UserKey data(checksum)";
        return -2;
    }

    unsigned char enc[32];
    memset(enc, 0, sizeof(enc));
    // Slot number 0 is never given to a key byte, so a zero at position 16 marks a key of one
    // block. A key of 5 bytes is padded with 11 to one block, so 16 slots are read and deciphering
    // keeps 5 bytes.
    int iEncLen = pIndex[16] == 0 ? 16 : 32;
    for (int i = 0; i < iEncLen && pIndex[i] != 0; ++i)
        enc[i] = pTable[pIndex[i]];

    CStream cPlain(0, 512);
    int iRet = DecryptBytes(enc, iEncLen, cPlain, p_sErrMsg);
    // Wiped before the result is tested, so the failing path is covered as well.
    Wipe(enc, sizeof(enc));
    if (iRet < 0)
        return -2;

    // One byte more than the 32 that are copied at most, so the text always ends in a zero.
    char szKey[33];
    memset(szKey, 0, sizeof(szKey));
    if (cPlain.m_pData != NULL && cPlain.m_iSize > 0) {
        memcpy(szKey, cPlain.m_pData, cPlain.m_iSize < 32 ? cPlain.m_iSize : 32);
        Wipe(cPlain.m_pData, cPlain.m_iSize);
    }
    p_sUserKey = szKey;
    Wipe(szKey, sizeof(szKey));
    return 0;
}

int CCrypt::DecryptStream(CStream& p_cIn, CStream& p_cOut, CString& p_sErrMsg)
{
    // DecryptBytes asks for the output buffer before it reads the input, so using one stream for
    // both needs a copy of the input first.
    if (&p_cIn == &p_cOut) {
        CStream cCopy(0, 512);
        if (p_cIn.m_iSize > 0 && cCopy.AppendData(p_cIn.m_pData, p_cIn.m_iSize) < 0) {
            p_cOut.Clear();
            p_sErrMsg = "Out of memory";
            return -1;
        }
        return DecryptStream(cCopy, p_cOut, p_sErrMsg);
    }
    unsigned char const* pIn = reinterpret_cast<unsigned char const*>(p_cIn.m_pData);
    int iLen = pIn == NULL ? 0 : p_cIn.m_iSize;
    return DecryptBytes(pIn, iLen, p_cOut, p_sErrMsg);
}

int CCrypt::DecryptFileToStream(char const* p_szFileName, CStream& p_cOut, CString& p_sErrMsg)
{
    if (p_szFileName == NULL) {
        p_sErrMsg = "p_szFileName is NULL";
        return -1;
    }
    p_cOut.Clear();
    p_sErrMsg.Empty();

    struct stat st;
    if (stat(p_szFileName, &st) != 0) {
        p_sErrMsg.Format("File not found(%s)", p_szFileName);
        return -2;
    }
    if (!S_ISREG(st.st_mode)) {
        p_sErrMsg.Format("File cannot be open(%s)", p_szFileName);
        return -5;
    }
    // Checked before reading, because enciphered data always consists of whole 16-byte blocks.
    if (st.st_size % 16 != 0) {
        p_sErrMsg = "File may be corrupted";
        return -3;
    }

    CStream cData(0, 512);
    int iRet = MA_ReadFileReported(p_szFileName, READFILE_MAX_DICTIONARY, cData, s_aEncipheredReports, p_sErrMsg);
    if (iRet < 0)
        return iRet;

    // The file is taken to have the size found above: one that changed since
    // is cut to it, or filled up with zero bytes.
    int iSize = (int)st.st_size;
    if (cData.m_iSize > iSize)
        cData.ReleaseBuffer(iSize);
    if (cData.m_iSize < iSize) {
        CStream cFull(0, 512);
        char* pFull = cFull.GetBuffer(iSize + 1);
        if (pFull == NULL) {
            p_sErrMsg = "Out of memory";
            return -7;
        }
        if (cData.m_iSize > 0)
            memcpy(pFull, cData.m_pData, cData.m_iSize);
        cFull.ReleaseBuffer(iSize);
        // Deciphering failures become -7, since the -1 from DecryptStream would read as a NULL
        // file name here. iSize is a multiple of 16, so the filled-up data passes the block length
        // check.
        return DecryptStream(cFull, p_cOut, p_sErrMsg) < 0 ? -7 : 0;
    }

    if (DecryptStream(cData, p_cOut, p_sErrMsg) < 0)
        return -7;
    return 0;
}

int CCrypt::EncryptStream(CStream& p_cIn, CStream& p_cOut, CString& p_sErrMsg)
{
    // Same reason for the copy as in DecryptStream; if it fails, the caller's stream keeps its
    // data.
    if (&p_cIn == &p_cOut) {
        CStream cCopy(0, 512);
        if (p_cIn.m_iSize > 0 && cCopy.AppendData(p_cIn.m_pData, p_cIn.m_iSize) < 0) {
            p_sErrMsg = "Out of memory";
            return -1;
        }
        return EncryptStream(cCopy, p_cOut, p_sErrMsg);
    }
    unsigned char const* pIn = reinterpret_cast<unsigned char const*>(p_cIn.m_pData);
    return EncryptBytes(pIn, pIn == NULL ? 0 : p_cIn.m_iSize, p_cOut, p_sErrMsg);
}

int CCrypt::MakeUserKeyImage(char const* p_szUserKey, CStream& p_cImage, CString& p_sErrMsg)
{
    if (p_szUserKey == NULL) {
        p_sErrMsg = "User key is NULL";
        return -1;
    }
    size_t uKeyLen = strlen(p_szUserKey);
    if (uKeyLen > CCRYPT_MAX_USERKEY_LEN) {
        p_sErrMsg.Format("User key too long (at most %d bytes)", CCRYPT_MAX_USERKEY_LEN);
        return -2;
    }

    // Enciphered key: one block for up to 15 bytes, two blocks otherwise.
    CStream cEnc(0, 512);
    if (EncryptBytes(reinterpret_cast<unsigned char const*>(p_szUserKey), (int)uKeyLen, cEnc, p_sErrMsg) < 0)
        return -3;
    // Holds as long as CCRYPT_MAX_USERKEY_LEN is 31 or less: 31 bytes are padded by 1 to 32, while
    // 32 bytes would become 48 and no longer fit the reader's buffer.
    int iEncLen = cEnc.m_iSize;  // 16 or 32

    char* pImage = p_cImage.GetBuffer(CCRYPT_KEYFILE_SIZE + 1);
    if (pImage == NULL) {
        p_sErrMsg = "Out of memory";
        return -3;
    }
    unsigned char* pOut = reinterpret_cast<unsigned char*>(pImage);
    unsigned char* pTable = pOut + CCRYPT_KEYFILE_TABLE_OFFSET;
    unsigned char* pIndex = pOut + CCRYPT_KEYFILE_INDEX_OFFSET;

    std::random_device rd;
    std::mt19937 gen(rd());
    std::uniform_int_distribution<int> byteDist(0, 255);
    // The whole table is filled with random bytes first; the key bytes then replace some of them,
    // so this loop has to come before that.
    for (int i = 0; i < CCRYPT_KEYFILE_TABLE_SIZE; ++i)
        pTable[i] = (unsigned char)byteDist(gen);

    // Distinct table slots 1..255 for the key bytes, in random order.
    unsigned char slots[255];
    // Being distinct, no two key bytes land in the same slot. Starting at 1 keeps 0 free as the
    // end mark and ensures that position 16 is non-zero for a two-block key.
    for (int i = 0; i < 255; ++i)
        slots[i] = (unsigned char)(i + 1);
    std::shuffle(slots, slots + 255, gen);
    for (int i = 0; i < CCRYPT_KEYFILE_INDEX_SIZE; ++i)
        pIndex[i] = slots[i];
    for (int i = 0; i < iEncLen; ++i)
        pTable[pIndex[i]] = (unsigned char)cEnc.m_pData[i];
    if (iEncLen == 16)
        pIndex[16] = 0;  // one block
    Wipe(cEnc.m_pData, cEnc.m_iSize);

    // The digest comes last, because it covers the table and index in their final state, including
    // the end mark.
    MD5 md5;
    md5.update(pTable, CCRYPT_KEYFILE_TABLE_SIZE);
    md5.update(pIndex, CCRYPT_KEYFILE_INDEX_SIZE);
    md5.finalize();
    md5.valdigest(pOut + CCRYPT_KEYFILE_DIGEST_OFFSET);
    p_cImage.ReleaseBuffer(CCRYPT_KEYFILE_SIZE);
    return 0;
}

int CCrypt::WriteUserKeyFile(char const* p_szFileName, char const* p_szUserKey, CString& p_sErrMsg)
{
    if (p_szFileName == NULL) {
        p_sErrMsg = "p_szFileName is NULL";
        return -1;
    }
    CStream cImage(0, 512);
    // Codes -1 to -3 come straight from building the image, and no file is written in those cases.
    int iRet = MakeUserKeyImage(p_szUserKey, cImage, p_sErrMsg);
    if (iRet < 0)
        return iRet;
    return MA_WriteFile(p_szFileName, cImage.m_pData, cImage.m_iSize, p_sErrMsg);
}

// Returns -1 for a NULL name, -2 or -3 from the plain file table, -3 if enciphering fails, and
// otherwise the result of MA_WriteFile. The output file is not touched until the whole input has
// been enciphered in memory.
int CCrypt::EncryptFileToFile(char const* p_szPlainFile, char const* p_szEncFile, CString& p_sErrMsg)
{
    if (p_szPlainFile == NULL || p_szEncFile == NULL) {
        p_sErrMsg = "p_szFileName is NULL";
        return -1;
    }
    CStream cPlain(0, 512);
    int iRet = MA_ReadFileReported(p_szPlainFile, READFILE_MAX_DICTIONARY, cPlain, s_aPlainReports, p_sErrMsg);
    if (iRet < 0)
        return iRet;
    CStream cEnc(0, 512);
    if (EncryptStream(cPlain, cEnc, p_sErrMsg) < 0)
        return -3;
    return MA_WriteFile(p_szEncFile, cEnc.m_pData, cEnc.m_iSize, p_sErrMsg);
}
