// svckit-keytool: makes user-key files and enciphered dictionaries under the
// product key built into libsvcclient.
//
//   svckit-keytool userkey <key-file> <user-key | ->
//   svckit-keytool encrypt <plain.xml> <enciphered.exml>
//
// With "-" the user key is read from the first line of standard input.
// The user key is never printed.

#include "ccrypt.h"
#include "cstring.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Usage()
{
    fprintf(stderr,
            "usage: svckit-keytool userkey <key-file> <user-key | ->\n"
            "       svckit-keytool encrypt <plain.xml> <enciphered.exml>\n"
            "  userkey: writes a user-key file (\"-\" reads the key from the first line of stdin;\n"
            "           at most %d bytes)\n"
            "  encrypt: enciphers a plain dictionary file\n",
            CCRYPT_MAX_USERKEY_LEN);
}

// The first line of standard input, without its line end, into p_sKey; false
// when it holds a zero byte, which would end the key early. What was read is
// wiped.
static bool ReadKeyLine(CString& p_sKey)
{
    char* pszLine = NULL;
    size_t uCap = 0;
    ssize_t n = getline(&pszLine, &uCap, stdin);
    size_t uLen = n > 0 ? (size_t)n : 0;
    while (uLen > 0 && (pszLine[uLen - 1] == '\n' || pszLine[uLen - 1] == '\r'))
        uLen--;
    bool bOk = uLen == 0 || memchr(pszLine, '\0', uLen) == NULL;
    if (bOk && uLen > 0) {
        pszLine[uLen] = '\0';
        p_sKey = pszLine;
    }
    if (pszLine != NULL) {
        memset(pszLine, 0, uCap);
        free(pszLine);
    }
    return bOk;
}

static int MakeKeyFile(char const* pszPath, char const* pszKeyArg)
{
    CString sKey;
    if (strcmp(pszKeyArg, "-") != 0) {
        sKey = pszKeyArg;
    } else if (!ReadKeyLine(sKey)) {
        fprintf(stderr, "svckit-keytool: the user key holds a zero byte\n");
        return 1;
    }
    // The kit refuses a key file of an empty key.
    if (sKey.IsEmpty()) {
        fprintf(stderr, "svckit-keytool: the user key is empty\n");
        return 1;
    }
    CString sErr;
    int iRet = CCrypt::WriteUserKeyFile(pszPath, sKey.ToStr(), sErr);
    if (sKey.m_pszData != NULL)
        memset(sKey.m_pszData, 0, (size_t)sKey.m_iBufferSize);
    if (iRet < 0) {
        fprintf(stderr, "svckit-keytool: %s\n", sErr.ToStr());
        return 1;
    }
    return 0;
}

static int EncryptFile(char const* pszIn, char const* pszOut)
{
    CString sErr;
    if (CCrypt::EncryptFileToFile(pszIn, pszOut, sErr) < 0) {
        fprintf(stderr, "svckit-keytool: %s\n", sErr.ToStr());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "userkey") == 0)
        return MakeKeyFile(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "encrypt") == 0)
        return EncryptFile(argv[2], argv[3]);
    Usage();
    return 2;
}
