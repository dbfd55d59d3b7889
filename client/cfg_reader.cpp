/*
 * Loads key=value text into a hash table and answers lookups from it. Load reads the whole file
 * into memory, cuts it into lines and stores their keys and values in m_cHash, which the getters
 * query without going back to the file. Failures leave their text in m_sLastError; success does
 * not clear it, so it means something only right after a failure.
 */
#include "cfg_reader.h"
#include "file_read_impl.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#define CFG_LINE_MAX 2048

CCfgReader::CCfgReader() : m_cHash(1024)
{
}

CCfgReader::~CCfgReader()
{
}

// The table is not emptied first, and a -4 from the parsing loop leaves the entries stored before
// it.
int CCfgReader::Load(const char* p_szPath)
{
    const char* szPath = p_szPath ? p_szPath : "";
    CStream cFile(0, 512);
    int iErr = 0;
    switch (MA_ReadFile(p_szPath, READFILE_MAX_CONFIG, cFile, &iErr)) {
    case READFILE_OK:
        break;
    case READFILE_MISSING:
    case READFILE_OPEN:
        m_sLastError.Format("File open failed [%s](%d,%s)", szPath, iErr, strerror(iErr));
        return -1;
    case READFILE_NOT_REGULAR:
        m_sLastError.Format("File is not a regular file [%s]", szPath);
        return -2;
    case READFILE_TOO_BIG:
        m_sLastError.Format("File too large [%s](at most %lld bytes)", szPath, (long long)READFILE_MAX_CONFIG);
        return -3;
    case READFILE_NOMEM:
        // MA_ReadFile leaves iErr at 0 for this outcome, so ENOMEM is named directly.
        m_sLastError.Format("File read failed [%s](%d,%s)", szPath, ENOMEM, strerror(ENOMEM));
        return -4;
    default:
        m_sLastError.Format("File read failed [%s](%d,%s)", szPath, iErr, strerror(iErr));
        return -4;
    }

    // Lines as fgets gives them into a buffer of CFG_LINE_MAX bytes: a longer
    // line comes in several reads, and a NUL ends what is seen of one.
    char szLine[CFG_LINE_MAX];
    CStrArray aPieces;
    const char* pNext = cFile.m_pData;
    const char* pEnd = pNext + cFile.m_iSize;
    while (pNext < pEnd) {
        // One byte stays free for the NUL: a 3000-byte line is parsed as two, of 2047 and 953
        // bytes, the second as an entry of its own.
        size_t uLen = (size_t)(pEnd - pNext) < CFG_LINE_MAX - 1 ? (size_t)(pEnd - pNext) : CFG_LINE_MAX - 1;
        const char* pNl = (const char*)memchr(pNext, '\n', uLen);
        if (pNl)
            uLen = (size_t)(pNl - pNext) + 1;
        memcpy(szLine, pNext, uLen);
        szLine[uLen] = '\0';
        pNext += uLen;

        char* p = strchr(szLine, '\n');
        if (p)
            *p = '\0';
        // There is no quoting, so a '#' inside a value cuts it too: "a=b#c" stores b.
        p = strchr(szLine, '#');
        if (p)
            *p = '\0';
        CString sLine(szLine);
        sLine.Trim();
        if (sLine.IsEmpty())
            continue;
        sLine.Split('=', &aPieces, true);
        if (aPieces.GetSize() < 1)
            continue;
        // A key without a value is stored with an empty one; pieces past the second are ignored.
        const char* szValue = aPieces.GetSize() > 1 ? aPieces.GetAt(1) : "";
        if (m_cHash.Set(aPieces.GetAt(0), szValue ? szValue : "", false) < 0) {
            m_sLastError.Format("File read failed [%s](%d,%s)", szPath, ENOMEM, strerror(ENOMEM));
            return -4;
        }
    }
    return 0;
}

int CCfgReader::GetStrVal(const char* p_szKey, CString* p_pOut)
{
    // Fetched into a local first, so *p_pOut keeps its old value on failure.
    CString sVal;
    if (p_szKey == NULL || p_pOut == NULL || m_cHash.Get(p_szKey, &sVal) != 0) {
        m_sLastError.Format("cannot found '%s' key in config file", p_szKey ? p_szKey : "");
        return -1;
    }
    *p_pOut = sVal;
    return 0;
}

int CCfgReader::GetIntVal(const char* p_szKey, int* p_pOut)
{
    CString sVal;
    if (p_pOut == NULL || GetStrVal(p_szKey, &sVal) != 0) {
        m_sLastError.Format("cannot found '%s' key in config file", p_szKey ? p_szKey : "");
        return -1;
    }
    *p_pOut = sVal.ToInt();
    return 0;
}

int CCfgReader::GetStrArr(const char* p_szKey, CStrArray* p_pOut)
{
    if (p_szKey == NULL || p_pOut == NULL || m_cHash.Get(p_szKey, p_pOut) != 0) {
        m_sLastError.Format("cannot found '%s' key in config file", p_szKey ? p_szKey : "");
        return -1;
    }
    return 0;
}

CString CCfgReader::GetLastError()
{
    return m_sLastError;
}
