#ifndef SVCKIT_CFG_READER_H
#define SVCKIT_CFG_READER_H

#include "cstring.h"
#include "str_array.h"
#include "str_hash.h"

// Reader of key=value configuration files; '#' starts a comment.
class CCfgReader {
public:
    CCfgReader();
    ~CCfgReader();

    // Reads a regular file of at most READFILE_MAX_CONFIG bytes. 0; -1 cannot
    // be opened; -2 not a regular file; -3 too large; -4 read failed.
    int Load(const char* p_szPath);
    int GetStrVal(const char* p_szKey, CString* p_pOut);
    int GetIntVal(const char* p_szKey, int* p_pOut);
    int GetStrArr(const char* p_szKey, CStrArray* p_pOut);
    CString GetLastError();

    CStrHash m_cHash;       // key -> its values in file order
    CString m_sLastError;

private:
    CCfgReader(const CCfgReader&);
    CCfgReader& operator=(const CCfgReader&);
};

#endif
