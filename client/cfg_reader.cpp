#include "cfg_reader.h"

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

int CCfgReader::Load(const char* p_szPath)
{
    FILE* fp = p_szPath ? fopen(p_szPath, "r") : NULL;
    if (fp == NULL) {
        int iErr = p_szPath ? errno : EINVAL;
        m_sLastError.Format("File open failed [%s](%d,%s)", p_szPath ? p_szPath : "", iErr, strerror(iErr));
        return -1;
    }

    char szLine[CFG_LINE_MAX];
    CStrArray aPieces;
    while (fgets(szLine, sizeof(szLine), fp) != NULL) {
        char* p = strchr(szLine, '\n');
        if (p)
            *p = '\0';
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
        const char* szValue = aPieces.GetSize() > 1 ? aPieces.GetAt(1) : "";
        m_cHash.Set(aPieces.GetAt(0), szValue ? szValue : "", false);
    }
    fclose(fp);
    return 0;
}

int CCfgReader::GetStrVal(const char* p_szKey, CString* p_pOut)
{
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
