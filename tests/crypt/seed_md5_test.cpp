/*
 * Checks the SEED block cipher against the RFC 4269 vectors and an MD5 class against the RFC 1321
 * suite. Cipher vectors go from hex text to bytes and then through a byte swap, because the cipher
 * functions take each 32-bit word in the reverse of the RFC's byte order. The digest tests feed
 * the same text whole and in pieces, and pin what the object gives before finalize, after it and
 * after init.
 */
#include "SEED_KISA.h"
#include "md5.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>

namespace {

// Reads 2 * n hex digits, two for each byte. The text must hold at least that many; a pair that
// does not parse gives 0.
void FromHex(const char* hex, unsigned char* out, int n)
{
    for (int i = 0; i < n; ++i) {
        unsigned v = 0;
        sscanf(hex + 2 * i, "%2x", &v);
        out[i] = (unsigned char)v;
    }
}

std::string ToHex(const unsigned char* p, int n)
{
    std::string s;
    char b[3];
    for (int i = 0; i < n; ++i) {
        snprintf(b, sizeof(b), "%02X", p[i]);
        s += b;
    }
    return s;
}

// Reverses every four-byte group: RFC (big-endian words) <-> our byte order.
void SwapGroups(unsigned char* p)
{
    // The swap is its own inverse: 00 01 02 03 becomes 03 02 01 00, and a second pass restores it,
    // so one function serves both directions.
    for (int g = 0; g < 16; g += 4) {
        std::swap(p[g], p[g + 3]);
        std::swap(p[g + 1], p[g + 2]);
    }
}

struct SeedVector
{
    const char* key;
    const char* plain;
    const char* cipher;
};

// RFC 4269 Appendix B, in the RFC's own byte order.
const SeedVector kRfcVectors[] = {
    {"00000000000000000000000000000000", "000102030405060708090A0B0C0D0E0F", "5EBAC6E0054E166819AFF1CC6D346CDB"},
    {"000102030405060708090A0B0C0D0E0F", "00000000000000000000000000000000", "C11F22F20140505084483597E4370F43"},
    {"4706480851E61BE85D74BFB3FD956185", "83A2F8A288641FB9A4E9A5CC2F131C7D", "EE54D13EBCAE706D226BC3142CD40D4A"},
    {"28DBC3BC49FFD87DCFA509B11D422BE7", "B41E6BE2EBA84A148E2EED84593C5EC7", "9B9B7BFCD1813CB95D0B3618F40F5122"},
};

TEST(CryptSeed, Rfc4269VectorsAfterByteOrderConversion)
{
    for (const SeedVector& v : kRfcVectors) {
        SCOPED_TRACE(v.key);
        unsigned char key[16], plain[16], cipher[16], block[16];
        FromHex(v.key, key, 16);
        FromHex(v.plain, plain, 16);
        FromHex(v.cipher, cipher, 16);
        // Key and plain text go into the kit's order; cipher stays in the RFC's, since the block
        // is swapped back before that comparison.
        SwapGroups(key);
        SwapGroups(plain);

        unsigned long rk[32];
        SeedRoundKey(rk, key);
        // Where unsigned long has 64 bits the mask is 0xFFFFFFFF00000000, so a carry left above
        // bit 31 fails here; with 32 bits the mask is 0 and the check holds trivially.
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(rk[i] & ~0xFFFFFFFFUL, 0UL) << "round key word " << i;

        memcpy(block, plain, 16);
        SeedEncrypt(block, rk);
        SwapGroups(block);
        EXPECT_EQ(ToHex(block, 16), ToHex(cipher, 16));

        // The comparison left the block in the RFC's order, so it must be turned again before
        // deciphering; plain is still in the kit's order and is compared as it is.
        SwapGroups(block);
        SeedDecrypt(block, rk);
        EXPECT_EQ(ToHex(block, 16), ToHex(plain, 16));
    }
}

TEST(CryptSeed, RoundKeyHighBitsIgnored)
{
    // Round-key words are 32-bit values even where unsigned long is wider.
    unsigned char key[16], block[16], ref[16];
    FromHex("28DBC3BC49FFD87DCFA509B11D422BE7", key, 16);
    unsigned long rk[32];
    SeedRoundKey(rk, key);
    memset(block, 0x5A, 16);
    memcpy(ref, block, 16);
    // The reference must be made first, while the round keys are still as SeedRoundKey left them.
    SeedEncrypt(ref, rk);
    if (sizeof(unsigned long) > 4) {
        for (int i = 0; i < 32; ++i)
            rk[i] |= ~0xFFFFFFFFUL;
    }
    SeedEncrypt(block, rk);
    EXPECT_EQ(ToHex(block, 16), ToHex(ref, 16));
}

struct Md5Vector
{
    const char* input;
    const char* digest;
};

const Md5Vector kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(CryptMd5, Rfc1321SuiteWholeAndPiecewise)
{
    for (const Md5Vector& v : kRfc1321Suite) {
        SCOPED_TRACE(v.input);
        unsigned int n = (unsigned int)strlen(v.input);
        char hex[33];

        MD5 whole(reinterpret_cast<const unsigned char*>(v.input), n);
        whole.hexdigest(hex);
        EXPECT_STREQ(hex, v.digest);

        // Byte by byte crosses every 64-byte block boundary.
        MD5 piecewise;
        for (unsigned int i = 0; i < n; ++i)
            piecewise.update(v.input + i, 1);
        piecewise.finalize().hexdigest(hex);
        EXPECT_STREQ(hex, v.digest);

        unsigned char raw[16];
        piecewise.valdigest(raw);
        std::string lower;
        for (unsigned char c : raw) {
            char b[3];
            snprintf(b, sizeof(b), "%02x", c);
            lower += b;
        }
        EXPECT_EQ(lower, v.digest);
    }
}

TEST(CryptMd5, LongInputAcrossBlocks)
{
    // One million 'a' (a well-known value), fed in uneven pieces.
    std::string chunk(997, 'a');
    MD5 md5;
    unsigned int left = 1000000;
    while (left > 0) {
        // 1000000 is 1003 pieces of 997 and a last one of 9. As 997 leaves 37 when divided by 64,
        // successive pieces start at different offsets within a block.
        unsigned int n = left < chunk.size() ? left : (unsigned int)chunk.size();
        md5.update(chunk.data(), n);
        left -= n;
    }
    char hex[33];
    md5.finalize().hexdigest(hex);
    EXPECT_STREQ(hex, "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(CryptMd5, BeforeAndAfterFinalize)
{
    MD5 md5;
    md5.update("abc", 3);
    char hex[33];
    memset(hex, 'x', sizeof(hex));
    md5.hexdigest(hex);
    EXPECT_STREQ(hex, "");
    unsigned char raw[16];
    memset(raw, 0xEE, sizeof(raw));
    md5.valdigest(raw);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], 0xEE);  // only one byte written

    md5.finalize();
    md5.finalize();  // second call changes nothing
    md5.hexdigest(hex);
    EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");

    // init drops the finished state and the text fed earlier: the next finalize gives the digest
    // of no input.
    md5.init();
    md5.hexdigest(hex);
    EXPECT_STREQ(hex, "");
    md5.finalize().hexdigest(hex);
    EXPECT_STREQ(hex, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(CryptMd5, WordConversionIsLittleEndian)
{
    const unsigned int words[2] = {0x67452301u, 0xefcdab89u};
    unsigned char bytes[8];
    // The length counts bytes, not words: 8 covers both words, and 0x67452301 comes out as 01 23
    // 45 67.
    MD5::encode(bytes, words, 8);
    EXPECT_EQ(ToHex(bytes, 8), "0123456789ABCDEF");

    unsigned int back[2] = {0, 0};
    MD5::decode(back, bytes, 8);
    EXPECT_EQ(back[0], words[0]);
    EXPECT_EQ(back[1], words[1]);
}

} // namespace
