#ifndef SVCKIT_FILE_READ_IMPL_H
#define SVCKIT_FILE_READ_IMPL_H

#include "cstream.h"
#include "cstring.h"

// Outcome of MA_ReadFile; each caller maps it to its own codes and texts.
enum E_ReadFile {
    READFILE_OK = 0,
    READFILE_MISSING = -1,       // no such file, or its size cannot be obtained
    READFILE_NOT_REGULAR = -2,   // a directory, device, FIFO or socket
    READFILE_TOO_BIG = -3,       // above the caller's bound
    READFILE_OPEN = -4,          // there, but cannot be opened
    READFILE_NOMEM = -5,         // the stream cannot hold it
    READFILE_IO = -6             // a read failed
};

// Size bounds of the files the kit reads.
#define READFILE_MAX_CONFIG     (1LL << 20)    // configuration file
#define READFILE_MAX_KEYFILE    (1LL << 20)    // user-key file (4144 bytes are used)
#define READFILE_MAX_DICTIONARY (256LL << 20)  // dictionary, plain or enciphered

// Reads the whole regular file at p_szPath, at most p_llMax bytes, into p_cOut
// (what it held is replaced; a NUL follows the data). A path that is not a
// regular file is refused before it is opened, and the opened descriptor is
// checked again; opening never blocks, so a FIFO or a device is never read.
// p_pErrno, when given, receives the errno of a failed call (0 otherwise).
int MA_ReadFile(const char* p_szPath, long long p_llMax, CStream& p_cOut, int* p_pErrno = 0);

// A caller's code and text for one outcome of MA_ReadFile; "%s" in the text
// takes the path.
struct T_ReadFileReport {
    int iCode;
    const char* szText;
};

// MA_ReadFile reported in the caller's terms: p_aReports is indexed by the
// negated outcome (entry 0, success, is not used). 0, or the code of the
// outcome with p_sText set from its text; p_sText is emptied first.
int MA_ReadFileReported(const char* p_szPath, long long p_llMax, CStream& p_cOut,
                        const T_ReadFileReport (&p_aReports)[7], CString& p_sText);

#endif
