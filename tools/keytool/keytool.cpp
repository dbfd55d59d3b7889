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

static int MakeKeyFile(char const* pszPath, char const* pszKeyArg)
{
    char szLine[256];
    char const* pszKey = pszKeyArg;
    if (strcmp(pszKeyArg, "-") == 0) {
        memset(szLine, 0, sizeof(szLine));
        if (fgets(szLine, sizeof(szLine), stdin) == NULL)
            szLine[0] = '\0';
        szLine[strcspn(szLine, "\r\n")] = '\0';
        pszKey = szLine;
    }
    CString sErr;
    int iRet = CCrypt::WriteUserKeyFile(pszPath, pszKey, sErr);
    memset(szLine, 0, sizeof(szLine));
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
