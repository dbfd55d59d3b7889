#ifndef CCRYPT_H
#define CCRYPT_H

#include "cstring.h"
#include "cstream.h"

// User-key file layout.
#define CCRYPT_KEYFILE_DIGEST_OFFSET 0
#define CCRYPT_KEYFILE_TABLE_OFFSET  16
#define CCRYPT_KEYFILE_TABLE_SIZE    4096
#define CCRYPT_KEYFILE_INDEX_OFFSET  4112
#define CCRYPT_KEYFILE_INDEX_SIZE    32
#define CCRYPT_KEYFILE_SIZE          4144
// Longest user key a key file can carry (two blocks, one padding byte).
#define CCRYPT_MAX_USERKEY_LEN       31

// Deciphering (and, for the tools and tests, enciphering) of user-key files
// and enciphered streams under the built-in product key.
// Enciphered stream: whole 16-byte blocks, each SEED-enciphered on its own;
// the last byte p of the plain last block tells how much of it to drop
// (p < 16: p bytes, otherwise the whole block).
class CCrypt
{
public:
    // Key-file image in, user key out. 0; -1 image too short; -2 digest
    // mismatch or deciphering failed. The key is written only on success.
    static int ExtractUserKey(CStream& p_cData, CString& p_sUserKey, CString& p_sErrMsg);

    // Enciphered stream in, plain bytes out (emptied first). 0; -1 when the
    // input is not whole blocks (or memory runs out).
    static int DecryptStream(CStream& p_cIn, CStream& p_cOut, CString& p_sErrMsg);

    // Reads and deciphers a whole regular file of at most 256 MiB. 0; -1 NULL path; -2 size unknown;
    // -3 size not whole blocks; -5 not a regular file, cannot be opened or
    // read; -6 too large; -7 deciphering failed.
    static int DecryptFileToStream(char const* p_szFileName, CStream& p_cOut, CString& p_sErrMsg);

    // Product key expanded into 32 round-key words.
    static void CreateRoundKey(unsigned long* p_pdwRoundKey);

    // --- Making key files and enciphered streams ---

    // Plain bytes in, enciphered stream out (emptied first); the padding
    // count is always 1 to 16. 0; -1 out of memory.
    static int EncryptStream(CStream& p_cIn, CStream& p_cOut, CString& p_sErrMsg);

    // Builds a 4144-byte user-key file image for the key text (at most
    // CCRYPT_MAX_USERKEY_LEN bytes; "" is allowed and deciphers to an empty
    // key). 0; -1 NULL key; -2 key too long; -3 out of memory.
    static int MakeUserKeyImage(char const* p_szUserKey, CStream& p_cImage, CString& p_sErrMsg);

    // MakeUserKeyImage written to a file. Files are written to a new file
    // created 0600 beside the target, which takes the target's place in one
    // step: the two names are exchanged (a missing target gets a rename that
    // replaces nothing), and what came out is removed when it is a regular
    // file or a link and put back otherwise. So a link at the target is
    // replaced, not followed, the result is always 0600, and a target that
    // exists and is no regular file (a FIFO, a device, a socket, a folder)
    // is refused and left as it is ("Not a regular file(<path>)"), even when
    // another process swaps it in meanwhile; until it is put back, it waits
    // under the temporary name while the target holds the new file. Where the
    // file system (or the system) cannot exchange names, the target is
    // checked and the file then renamed onto it: a special file swapped in
    // between the two steps is replaced.
    // 0; -1 NULL path; -2/-3 as MakeUserKeyImage; -5 cannot be written or
    // refused.
    static int WriteUserKeyFile(char const* p_szFileName, char const* p_szUserKey, CString& p_sErrMsg);

    // Enciphers a whole plain file (at most 256 MiB)
    // into another file, written as WriteUserKeyFile writes.
    // 0; -1 NULL path; -2 cannot be read or too large; -3 out of memory;
    // -5 cannot be written.
    static int EncryptFileToFile(char const* p_szPlainFile, char const* p_szEncFile, CString& p_sErrMsg);
};

#endif
