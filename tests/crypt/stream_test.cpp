/*
 * Pins how CCrypt enciphers and deciphers streams and files with the product key. Stream tests fix
 * the block mode, the padding and the result for odd input; some build cipher text directly with
 * SeedEncrypt, so that deciphering is tested apart from CCrypt's own enciphering. File tests work
 * in a temporary directory and fix the return code and error text of each refusal, and whether the
 * output stream is emptied or kept.
 */
#include "ccrypt.h"
#include "cstring.h"
#include "SEED_KISA.h"

#include "crypt_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes depend on the index alone, so a shorter pattern is a prefix of a longer one. The first
// NUL stands at index 145 (145 * 37 + 11 = 21 * 256), so only the longer inputs hold one.
std::string Pattern(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (char)((i * 37 + 11) & 0xFF);  // includes NUL bytes
    return s;
}

// Enciphers raw 16-byte blocks without padding.
std::string EncipherBlocks(std::string plain)
{
    // Works on its own copy of the text with CCrypt's round keys, so DecryptStream can undo it. A
    // tail shorter than 16 bytes would stay in clear; callers pass whole blocks.
    unsigned long rk[32];
    CCrypt::CreateRoundKey(rk);
    for (size_t i = 0; i + 16 <= plain.size(); i += 16)
        SeedEncrypt(reinterpret_cast<unsigned char*>(&plain[i]), rk);
    return plain;
}

TEST(CryptProductKey, RoundKeyFromBuildSetting)
{
    // The setting must hold at least 32 hex digits, two for each key byte.
    const char* hex = SVCKIT_PRODUCT_KEY_HEX;
    unsigned char key[16];
    for (int i = 0; i < 16; ++i) {
        unsigned v = 0;
        sscanf(hex + 2 * i, "%2x", &v);
        key[i] = (unsigned char)v;
    }
    unsigned long expected[32], actual[32];
    SeedRoundKey(expected, key);
    CCrypt::CreateRoundKey(actual);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(actual[i], expected[i]) << "word " << i;
}

TEST(CryptStream, RoundTripOfManyLengths)
{
    const int lengths[] = {0, 1, 15, 16, 17, 31, 32, 100, 5000};
    for (int n : lengths) {
        SCOPED_TRACE(n);
        CStream plain(0, 512), enc(0, 512), back(0, 512);
        CString err;
        SetStream(plain, Pattern(n));
        ASSERT_EQ(CCrypt::EncryptStream(plain, enc, err), 0);
        // Padding is added even to whole blocks: 0 bytes give 16, 15 give 16, 16 give 32 and 5000
        // give 5008.
        EXPECT_EQ(enc.m_iSize, (n / 16 + 1) * 16);
        // Below 16 bytes the two substrings differ in length, so the comparison would hold
        // whatever the cipher did.
        if (n >= 16) {
            EXPECT_NE(StreamBytes(enc).substr(0, 16), Pattern(n).substr(0, 16));
        }
        ASSERT_EQ(CCrypt::DecryptStream(enc, back, err), 0);
        EXPECT_EQ(StreamBytes(back), Pattern(n));
    }
}

TEST(CryptStream, SameStreamInAndOut)
{
    CStream s(0, 512);
    CString err;
    SetStream(s, "<dic>same stream</dic>");
    ASSERT_EQ(CCrypt::EncryptStream(s, s, err), 0);
    // The 22 characters are padded to two blocks. The plain text must be read before the output
    // replaces it, as both are one stream.
    EXPECT_EQ(s.m_iSize, 32);
    ASSERT_EQ(CCrypt::DecryptStream(s, s, err), 0);
    EXPECT_EQ(StreamBytes(s), "<dic>same stream</dic>");
}

TEST(CryptStream, ElectronicCodebookBlocks)
{
    // Equal plain blocks give equal cipher blocks wherever they stand.
    std::string plain = std::string(16, 'A') + std::string(16, 'B') + std::string(16, 'A');
    CStream in(0, 512), enc(0, 512);
    CString err;
    SetStream(in, plain);
    ASSERT_EQ(CCrypt::EncryptStream(in, enc, err), 0);
    std::string c = StreamBytes(enc);
    ASSERT_EQ(c.size(), 64u);
    EXPECT_EQ(c.substr(0, 16), c.substr(32, 16));
    EXPECT_NE(c.substr(0, 16), c.substr(16, 16));
    // The 48 plain bytes fill three blocks, so the fourth is padding alone: sixteen bytes of value
    // 16.
    EXPECT_EQ(c.substr(48, 16), EncipherBlocks(std::string(16, '\x10')));
}

TEST(CryptStream, PaddingCountOfLastBlock)
{
    struct Case
    {
        unsigned char pad;
        int kept;  // bytes of the last block kept
    };
    // Only the last byte decides how much is cut; the bytes before it are pattern, not padding. A
    // count of 7 leaves 16 + 9 = 25 bytes, 0 cuts nothing, and 16 or more drops the last block but
    // never reaches into the one before.
    const Case cases[] = {{0, 16}, {1, 15}, {7, 9}, {15, 1}, {16, 0}, {17, 0}, {200, 0}, {255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.pad);
        std::string plain = Pattern(32);
        plain[31] = (char)c.pad;
        CStream enc(0, 512), out(0, 512);
        CString err;
        SetStream(enc, EncipherBlocks(plain));
        ASSERT_EQ(CCrypt::DecryptStream(enc, out, err), 0);
        EXPECT_EQ(StreamBytes(out), plain.substr(0, 16 + c.kept));
    }
}

TEST(CryptStream, InputNotWholeBlocks)
{
    const int lengths[] = {15, 17, 33};
    for (int n : lengths) {
        SCOPED_TRACE(n);
        CStream in(0, 512), out(0, 512);
        CString err;
        SetStream(in, Pattern(n));
        SetStream(out, "previous content");
        EXPECT_EQ(CCrypt::DecryptStream(in, out, err), -1);
        EXPECT_STREQ(err.ToStr(), "Input data is corrupted");
        EXPECT_EQ(out.m_iSize, 0);
    }
    // Empty input: empty output, success.
    CStream in(0, 512), out(0, 512);
    CString err;
    SetStream(out, "previous content");
    EXPECT_EQ(CCrypt::DecryptStream(in, out, err), 0);
    EXPECT_EQ(out.m_iSize, 0);
}

class CryptFile : public CryptTempDir
{
};

TEST_F(CryptFile, EncipheredFileRoundTrip)
{
    const std::string xml = "<?xml version=\"1.0\"?>\n<MsgDic>\n  <msg num=\"7\" name=\"M_Test\"/>\n</MsgDic>\n";
    WriteFile(Path("dic.xml"), xml);
    CString err;
    ASSERT_EQ(CCrypt::EncryptFileToFile(Path("dic.xml").c_str(), Path("dic.exml").c_str(), err), 0) << err.ToStr();
    EXPECT_EQ(ReadFile(Path("dic.exml")).size() % 16, 0u);
    EXPECT_EQ(ReadFile(Path("dic.exml")).find("MsgDic"), std::string::npos);

    CStream out(0, 512);
    // Old content in both outputs shows that success replaces the stream and clears the error
    // text.
    SetStream(out, "stale");
    err = "stale";
    ASSERT_EQ(CCrypt::DecryptFileToStream(Path("dic.exml").c_str(), out, err), 0);
    EXPECT_EQ(StreamBytes(out), xml);
    EXPECT_TRUE(err.IsEmpty());

    // An empty file deciphers to nothing.
    WriteFile(Path("empty.exml"), "");
    EXPECT_EQ(CCrypt::DecryptFileToStream(Path("empty.exml").c_str(), out, err), 0);
    EXPECT_EQ(out.m_iSize, 0);
}

TEST_F(CryptFile, FileErrors)
{
    CStream out(0, 512);
    CString err;

    SetStream(out, "kept");
    // A NULL name is refused before the stream is touched; the later failures that check it find
    // it emptied.
    EXPECT_EQ(CCrypt::DecryptFileToStream(NULL, out, err), -1);
    EXPECT_STREQ(err.ToStr(), "p_szFileName is NULL");
    EXPECT_EQ(StreamBytes(out), "kept");

    std::string missing = Path("missing.exml");
    EXPECT_EQ(CCrypt::DecryptFileToStream(missing.c_str(), out, err), -2);
    EXPECT_EQ(std::string(err.ToStr()), "File not found(" + missing + ")");
    EXPECT_EQ(out.m_iSize, 0);

    // Refused by its size alone: even an unreadable file gives -3.
    WriteFile(Path("odd.exml"), Pattern(100));
    // 100 bytes are six blocks and 4 over. Without read permission an ordinary user could not open
    // the file, so -3 shows that the size is looked at first.
    chmod(Path("odd.exml").c_str(), 0);
    EXPECT_EQ(CCrypt::DecryptFileToStream(Path("odd.exml").c_str(), out, err), -3);
    EXPECT_STREQ(err.ToStr(), "File may be corrupted");
}

// Only regular files within the bound are read; nothing here may block, loop
// or grow memory.
TEST_F(CryptFile, RefusesWhatIsNotARegularFile)
{
    std::string fifo = Path("dic.fifo");
    // No process writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string huge = Path("huge.exml");   // sparse, whole blocks
    WriteFile(huge, "");
    // The extra 16 bytes keep the size a multiple of the block, so the refusal comes from the
    // bound and not from the check for whole blocks.
    ASSERT_EQ(truncate(huge.c_str(), 256LL * 1024 * 1024 + 16), 0);
    const struct {
        std::string path;
        int rc;
        std::string text;
    } cases[] = {
        {fifo, -5, "File cannot be open(" + fifo + ")"},
        {"/dev/zero", -5, "File cannot be open(/dev/zero)"},
        {m_dir, -5, "File cannot be open(" + m_dir + ")"},
        {huge, -6, "File too large(" + huge + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CStream out(0, 512);
        CString err;
        SetStream(out, "stale");
        EXPECT_EQ(CCrypt::DecryptFileToStream(c.path.c_str(), out, err), c.rc);
        EXPECT_EQ(std::string(err.ToStr()), c.text);
        EXPECT_EQ(out.m_iSize, 0);
    }

    // The plain side of the tool refuses them alike.
    const struct {
        std::string path;
        std::string text;
    } plain[] = {
        {fifo, "File cannot be read(" + fifo + ")"},
        {"/dev/urandom", "File cannot be read(/dev/urandom)"},
        {huge, "File too large(" + huge + ")"},
    };
    for (const auto& c : plain) {
        SCOPED_TRACE(c.path);
        CString err;
        // All three refusals share the code -2, so the text alone tells them apart. The output
        // file must not appear either.
        EXPECT_EQ(CCrypt::EncryptFileToFile(c.path.c_str(), Path("out.exml").c_str(), err), -2);
        EXPECT_EQ(std::string(err.ToStr()), c.text);
        EXPECT_EQ(access(Path("out.exml").c_str(), F_OK), -1);
    }
}

TEST_F(CryptFile, FileLargerThanItsReportedSize)
{
    // Procfs files report size 0 but yield bytes: the read stays within the
    // size found first (a file that grows after the size query).
    CStream out(0, 512);
    CString err;
    // A size of 0 passes the check for whole blocks, so the call succeeds with an empty result, as
    // for an empty file.
    EXPECT_EQ(CCrypt::DecryptFileToStream("/proc/self/status", out, err), 0);
    EXPECT_EQ(out.m_iSize, 0);
}

} // namespace
