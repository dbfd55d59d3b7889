/*
 * Converts between CStream and std::string for the crypt tests and gives each test its own
 * directory under /tmp, with helpers that move whole files as raw bytes.
 */
#ifndef CRYPT_TEST_UTIL_H
#define CRYPT_TEST_UTIL_H

#include "cstream.h"

#include <stdlib.h>
#include <string.h>
#include <string>

#include <gtest/gtest.h>

inline std::string StreamBytes(const CStream& s)
{
    // The explicit size keeps zero bytes inside the data; a null pointer must not reach the
    // std::string constructor.
    return s.m_pData == NULL ? std::string() : std::string(s.m_pData, s.m_iSize);
}

inline void SetStream(CStream& s, const std::string& bytes)
{
    s.Clear();
    s.AppendData(bytes.data(), (int)bytes.size());
}

// A scratch directory removed with its content at the end of the test.
class CryptTempDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/crypt_test_XXXXXX";
        // mkdtemp fills in the name within tmpl, so m_dir is copied only afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + m_dir + "'";
        (void)system(cmd.c_str());
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    // ASSERT macros return without a value, so this must stay void.
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        FILE* fp = fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        if (!bytes.empty()) {
            ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
        }
        fclose(fp);
    }
    static std::string ReadFile(const std::string& path)
    {
        std::string out;
        FILE* fp = fopen(path.c_str(), "rb");
        // A missing file reads as empty, just like one of zero length.
        if (fp == NULL)
            return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
            out.append(buf, n);
        fclose(fp);
        return out;
    }

    std::string m_dir;
};

#endif
