/*
 * Computes a 16-byte MD5 digest over input that may arrive in pieces. The init() method sets the
 * starting state, update() counts the input and hands full 64-byte blocks to transform() while
 * m_buffer keeps the remainder, and finalize() pads through that same update() before writing
 * m_digest. The order is init, updates, finalize, then valdigest or hexdigest; calling init()
 * again readies the object for another message. No locking is done, so threads must not share an
 * object unguarded.
 */
#include "md5.h"

#include <stdio.h>
#include <string.h>

namespace {

// Bitwise choice: where x has a 1 bit the result takes y's bit, elsewhere z's. G chooses likewise,
// with z selecting between x and y.
inline unsigned int F(unsigned int x, unsigned int y, unsigned int z) { return (x & y) | (~x & z); }
inline unsigned int G(unsigned int x, unsigned int y, unsigned int z) { return (x & z) | (y & ~z); }
inline unsigned int H(unsigned int x, unsigned int y, unsigned int z) { return x ^ y ^ z; }
inline unsigned int I(unsigned int x, unsigned int y, unsigned int z) { return y ^ (x | ~z); }
// n must stay within 1 to 31, since a shift by 32 is undefined; the steps below pass 4 to 23.
inline unsigned int Rotl(unsigned int x, int n) { return (x << n) | (x >> (32 - n)); }

// Changes only a. The sums rely on unsigned wrap-around modulo 2^32.
inline void FF(unsigned int& a, unsigned int b, unsigned int c, unsigned int d, unsigned int x, int s, unsigned int ac)
{ a = Rotl(a + F(b, c, d) + x + ac, s) + b; }
inline void GG(unsigned int& a, unsigned int b, unsigned int c, unsigned int d, unsigned int x, int s, unsigned int ac)
{ a = Rotl(a + G(b, c, d) + x + ac, s) + b; }
inline void HH(unsigned int& a, unsigned int b, unsigned int c, unsigned int d, unsigned int x, int s, unsigned int ac)
{ a = Rotl(a + H(b, c, d) + x + ac, s) + b; }
inline void II(unsigned int& a, unsigned int b, unsigned int c, unsigned int d, unsigned int x, int s, unsigned int ac)
{ a = Rotl(a + I(b, c, d) + x + ac, s) + b; }

const unsigned char kPadding[64] = { 0x80 };

} // namespace

MD5::MD5()
{
    init();
}

// Leaves the object finalized, so the digest can be read at once; NULL or empty input yields the
// digest of the empty message.
MD5::MD5(unsigned char const* pInput, unsigned int uLength)
{
    init();
    update(pInput, uLength);
    finalize();
}

void MD5::init()
{
    m_bFinalized = false;
    memset(m_buffer, 0, sizeof(m_buffer));
    m_count[0] = m_count[1] = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    memset(m_digest, 0, sizeof(m_digest));
}

void MD5::update(unsigned char const* pInput, unsigned int uLength)
{
    if (pInput == NULL || uLength == 0)
        return;
    // The count is in bits, so this is the fill level of m_buffer: after 70 bytes, 560 >> 3 = 70
    // and 70 & 63 = 6. It must be taken before the count advances.
    unsigned int uIndex = (m_count[0] >> 3) & 0x3F;
    unsigned int uBits = uLength << 3;
    // A sum smaller than what was added means the low word wrapped, so one is carried.
    if ((m_count[0] += uBits) < uBits)
        m_count[1]++;
    // Restores the three bits that the shift by 3 pushed out of uBits.
    m_count[1] += uLength >> 29;

    unsigned int uPartLen = 64 - uIndex;
    unsigned int i = 0;
    // With 10 bytes buffered and 130 coming in, 54 complete the buffer, one block is hashed
    // straight from the input, and the last 12 are buffered from index 0.
    if (uLength >= uPartLen) {
        memcpy(&m_buffer[uIndex], pInput, uPartLen);
        transform(m_buffer);
        for (i = uPartLen; i + 63 < uLength; i += 64)
            transform(&pInput[i]);
        uIndex = 0;
    }
    memcpy(&m_buffer[uIndex], &pInput[i], uLength - i);
}

void MD5::update(char const* pInput, unsigned int uLength)
{
    update(reinterpret_cast<unsigned char const*>(pInput), uLength);
}

MD5& MD5::finalize()
{
    if (m_bFinalized)
        return *this;
    unsigned char bits[8];
    // Saved before padding, because the update() calls below advance m_count.
    encode(bits, m_count, 8);
    unsigned int uIndex = (m_count[0] >> 3) & 0x3F;
    // Pads to 56 modulo 64, always by at least one byte: 3 buffered bytes need 53, while 60 need
    // 60 and spill into a further block.
    unsigned int uPadLen = (uIndex < 56) ? (56 - uIndex) : (120 - uIndex);
    update(kPadding, uPadLen);
    // These 8 bytes complete the block, so update() runs the last transform() before m_state is
    // read.
    update(bits, 8);
    encode(m_digest, m_state, 16);
    memset(m_buffer, 0, sizeof(m_buffer));
    m_count[0] = m_count[1] = 0;
    m_bFinalized = true;
    return *this;
}

void MD5::valdigest(unsigned char* pDigest) const
{
    if (pDigest == NULL)
        return;
    if (!m_bFinalized) {
        pDigest[0] = 0;
        return;
    }
    memcpy(pDigest, m_digest, 16);
}

void MD5::hexdigest(char* pszHex) const
{
    if (pszHex == NULL)
        return;
    if (!m_bFinalized) {
        pszHex[0] = '\0';
        return;
    }
    // Each NUL is overwritten by the next pair of digits.
    for (int i = 0; i < 16; ++i)
        snprintf(pszHex + 2 * i, 3, "%02x", m_digest[i]);
    pszHex[32] = '\0';
}

void MD5::transform(unsigned char const* pBlock)
{
    unsigned int a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], x[16];
    decode(x, pBlock, 64);

    // Rotating the arguments makes each step update the next word, so no values need to be moved
    // between steps.
    FF(a, b, c, d, x[0], 7, 0xd76aa478);   FF(d, a, b, c, x[1], 12, 0xe8c7b756);
    FF(c, d, a, b, x[2], 17, 0x242070db);  FF(b, c, d, a, x[3], 22, 0xc1bdceee);
    FF(a, b, c, d, x[4], 7, 0xf57c0faf);   FF(d, a, b, c, x[5], 12, 0x4787c62a);
    FF(c, d, a, b, x[6], 17, 0xa8304613);  FF(b, c, d, a, x[7], 22, 0xfd469501);
    FF(a, b, c, d, x[8], 7, 0x698098d8);   FF(d, a, b, c, x[9], 12, 0x8b44f7af);
    FF(c, d, a, b, x[10], 17, 0xffff5bb1); FF(b, c, d, a, x[11], 22, 0x895cd7be);
    FF(a, b, c, d, x[12], 7, 0x6b901122);  FF(d, a, b, c, x[13], 12, 0xfd987193);
    FF(c, d, a, b, x[14], 17, 0xa679438e); FF(b, c, d, a, x[15], 22, 0x49b40821);

    GG(a, b, c, d, x[1], 5, 0xf61e2562);   GG(d, a, b, c, x[6], 9, 0xc040b340);
    GG(c, d, a, b, x[11], 14, 0x265e5a51); GG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    GG(a, b, c, d, x[5], 5, 0xd62f105d);   GG(d, a, b, c, x[10], 9, 0x02441453);
    GG(c, d, a, b, x[15], 14, 0xd8a1e681); GG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    GG(a, b, c, d, x[9], 5, 0x21e1cde6);   GG(d, a, b, c, x[14], 9, 0xc33707d6);
    GG(c, d, a, b, x[3], 14, 0xf4d50d87);  GG(b, c, d, a, x[8], 20, 0x455a14ed);
    GG(a, b, c, d, x[13], 5, 0xa9e3e905);  GG(d, a, b, c, x[2], 9, 0xfcefa3f8);
    GG(c, d, a, b, x[7], 14, 0x676f02d9);  GG(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    HH(a, b, c, d, x[5], 4, 0xfffa3942);   HH(d, a, b, c, x[8], 11, 0x8771f681);
    HH(c, d, a, b, x[11], 16, 0x6d9d6122); HH(b, c, d, a, x[14], 23, 0xfde5380c);
    HH(a, b, c, d, x[1], 4, 0xa4beea44);   HH(d, a, b, c, x[4], 11, 0x4bdecfa9);
    HH(c, d, a, b, x[7], 16, 0xf6bb4b60);  HH(b, c, d, a, x[10], 23, 0xbebfbc70);
    HH(a, b, c, d, x[13], 4, 0x289b7ec6);  HH(d, a, b, c, x[0], 11, 0xeaa127fa);
    HH(c, d, a, b, x[3], 16, 0xd4ef3085);  HH(b, c, d, a, x[6], 23, 0x04881d05);
    HH(a, b, c, d, x[9], 4, 0xd9d4d039);   HH(d, a, b, c, x[12], 11, 0xe6db99e5);
    HH(c, d, a, b, x[15], 16, 0x1fa27cf8); HH(b, c, d, a, x[2], 23, 0xc4ac5665);

    II(a, b, c, d, x[0], 6, 0xf4292244);   II(d, a, b, c, x[7], 10, 0x432aff97);
    II(c, d, a, b, x[14], 15, 0xab9423a7); II(b, c, d, a, x[5], 21, 0xfc93a039);
    II(a, b, c, d, x[12], 6, 0x655b59c3);  II(d, a, b, c, x[3], 10, 0x8f0ccc92);
    II(c, d, a, b, x[10], 15, 0xffeff47d); II(b, c, d, a, x[1], 21, 0x85845dd1);
    II(a, b, c, d, x[8], 6, 0x6fa87e4f);   II(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    II(c, d, a, b, x[6], 15, 0xa3014314);  II(b, c, d, a, x[13], 21, 0x4e0811a1);
    II(a, b, c, d, x[4], 6, 0xf7537e82);   II(d, a, b, c, x[11], 10, 0xbd3af235);
    II(c, d, a, b, x[2], 15, 0x2ad7d2bb);  II(b, c, d, a, x[9], 21, 0xeb86d391);

    // Adding to the old state, not replacing it, chains each block to those before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    memset(x, 0, sizeof(x));
}

void MD5::encode(unsigned char* pOutput, unsigned int const* pInput, unsigned int uLength)
{
    // Low byte first on any host: 0x67452301 becomes 01 23 45 67. uLength counts bytes and must be
    // a multiple of 4.
    for (unsigned int i = 0, j = 0; j < uLength; ++i, j += 4) {
        pOutput[j] = (unsigned char)(pInput[i] & 0xff);
        pOutput[j + 1] = (unsigned char)((pInput[i] >> 8) & 0xff);
        pOutput[j + 2] = (unsigned char)((pInput[i] >> 16) & 0xff);
        pOutput[j + 3] = (unsigned char)((pInput[i] >> 24) & 0xff);
    }
}

void MD5::decode(unsigned int* pOutput, unsigned char const* pInput, unsigned int uLength)
{
    // The casts come before the shifts so that a high byte of 0x80 or more does not shift into the
    // sign bit of an int.
    for (unsigned int i = 0, j = 0; j < uLength; ++i, j += 4)
        pOutput[i] = (unsigned int)pInput[j] | ((unsigned int)pInput[j + 1] << 8) |
                     ((unsigned int)pInput[j + 2] << 16) | ((unsigned int)pInput[j + 3] << 24);
}
