#ifndef SVCKIT_CSTREAM_H
#define SVCKIT_CSTREAM_H

class CString;

// Growable byte buffer; may hold any bytes, NUL included. Whenever a buffer
// exists the byte at m_iSize is a NUL.
class CStream {
public:
    int m_iSize;
    int m_iBufferSize;
    int m_iGrowSize;
    char* m_pData;   // calloc/realloc/free

    CStream(int initial = 0, int grow = 512);
    ~CStream();

    void Clear();
    int AppendData(const char* p, int n);
    int AppendData(const CString& s);
    int AppendLine(const CString& s);
    char* GetBuffer(int n);
    void ReleaseBuffer(int n = -1);

    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;
};

#endif
