// Key-file and enciphered-file reader: the input is taken as a user-key
// file image and as an enciphered stream, in memory and from a file.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ccrypt.h"
#include "fuzz_support_impl.h"
#include "svcclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CStream in(0, 512);
    if (size > 0 && in.AppendData((const char*)data, (int)size) != 0)
        abort();

    CString sKey("unset"), sErr;
    if (CCrypt::ExtractUserKey(in, sKey, sErr) == 0) {
        if (sKey.GetLength() > CCRYPT_MAX_USERKEY_LEN)
            abort();
    } else if (strcmp(sKey.ToStr(), "unset") != 0) {
        abort();   // the key is written only on success
    }

    CStream plain(0, 512);
    CCrypt::DecryptStream(in, plain, sErr);

    std::string sPath = FZ_TempPath("input.bin");
    FZ_WriteFile(sPath, data, size);
    CString sFileKey;
    CSvcClient::GetUserKey(sPath.c_str(), sFileKey, sErr);
    CStream fromFile(0, 512);
    CCrypt::DecryptFileToStream(sPath.c_str(), fromFile, sErr);

    // Enciphering the input and deciphering it again gives the input back.
    CStream enc(0, 512), back(0, 512);
    if (CCrypt::EncryptStream(in, enc, sErr) != 0 || CCrypt::DecryptStream(enc, back, sErr) != 0)
        abort();
    if ((size_t)back.m_iSize != size || (size > 0 && memcmp(back.m_pData, data, size) != 0))
        abort();
    return 0;
}
