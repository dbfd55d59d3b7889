#ifndef MD5_H
#define MD5_H

// MD5 message digest (RFC 1321).
class MD5
{
public:
    MD5();
    MD5(unsigned char const* pInput, unsigned int uLength);

    void init();
    void update(unsigned char const* pInput, unsigned int uLength);
    void update(char const* pInput, unsigned int uLength);
    MD5& finalize();

    // 16 digest bytes; a single zero byte before finalize().
    void valdigest(unsigned char* pDigest) const;
    // 32 lower-case hex digits and a NUL (33 bytes); "" before finalize().
    void hexdigest(char* pszHex) const;

    // One 64-byte block step; little-endian conversion between bytes and words.
    void transform(unsigned char const* pBlock);
    static void encode(unsigned char* pOutput, unsigned int const* pInput, unsigned int uLength);
    static void decode(unsigned int* pOutput, unsigned char const* pInput, unsigned int uLength);

private:
    bool m_bFinalized;
    unsigned char m_buffer[64];
    unsigned int m_count[2];
    unsigned int m_state[4];
    unsigned char m_digest[16];
};

#endif
