#ifndef SVCKIT_FILE_READ_IMPL_H
#define SVCKIT_FILE_READ_IMPL_H

#include "cstream.h"

// Outcome of MA_ReadFile; each caller maps it to its own codes and texts.
enum E_ReadFile {
    READFILE_OK = 0,
    READFILE_MISSING = -1,       // no such file
    READFILE_NOT_REGULAR = -2,   // a directory, device, FIFO or socket
    READFILE_TOO_BIG = -3,       // above the caller's bound
    READFILE_OPEN = -4,          // there, but cannot be opened
    READFILE_NOMEM = -5,         // the stream cannot hold it
    READFILE_IO = -6             // a read failed
};

// Reads the whole regular file at p_szPath, at most p_llMax bytes, into p_cOut
// (what it held is replaced; a NUL follows the data). The opened descriptor is
// what is checked, and opening never blocks, so a FIFO or a device is refused
// without being read.
int MA_ReadFile(const char* p_szPath, long long p_llMax, CStream& p_cOut);

#endif
