#ifndef SVCKIT_ARRAY_CORE_H
#define SVCKIT_ARRAY_CORE_H

#include <stddef.h>

#include <string>

#include "cstring.h"

// Growth step of a full table: an eighth of the size, 4 to 1024 slots.
int ArrayGrowStep(int size);

// New table size for GrowBuffer(n) of a table holding size of bufSize slots:
// n more slots (none when it holds n already), or a growth step when n < 1,
// and room for one more at the least. 0 when no growth is needed.
long long ArrayNewCapacity(int n, int size, int bufSize);

// Throws fmt formatted with (size - 1, i) unless 0 <= i < limit.
void ArrayCheckIndex(const char* fmt, int i, int limit, int size);

// Throws text when size < 1.
void ArrayCheckNotEmpty(const char* text, int size);

// Appends the text of slot i of a typed table.
typedef void (*ArrayItemText)(std::string& out, const void* data, int i);

// "<Name: unset>" when empty, else the optional "Name:(size/buffer)" header
// and the items joined by sep.
CString ArrayRepr(const char* name, const void* data, int size, int bufSize,
                  const char* sep, bool header, ArrayItemText item);

// Table logic shared by the value arrays, run over one array's fields; the
// subclass supplies the typed slot operations.
class CValueArrayCore {
public:
    CValueArrayCore(const char* oomText, size_t slotSize, int& size, int& bufSize);
    virtual ~CValueArrayCore() {}

    void Grow(int n);                          // GrowBuffer(n)
    int Append();                              // room for Add: the new index
    int Open(int i, const char* fmt);          // room for InsertAt: shifts up, returns i
    void Close(int i, const char* fmt);        // RemoveAt: shifts down, clears the last slot
    void DropLast();                           // RemoveLast
    void Release();                            // RemoveAll
    void ClearAll();                           // Clear
    int Refill(int n);                         // Reset: fresh table of n slots, returns n
    void Assign(const void* other, int otherSize, int otherBufSize);   // operator=

protected:
    virtual void* Data() const = 0;                  // the table, or null
    virtual void* NewTable(size_t n) const = 0;      // n cleared slots, or null
    virtual void Adopt(void* table) = 0;             // frees the table, takes this one
    // dst[to..] = src[from..] for n slots, right when the ranges overlap; the
    // plain form moves bytes, for slot types that copy as such.
    virtual void Copy(void* dst, int to, const void* src, int from, int n) const;
    // data[from..] = T() for n slots; the plain form clears bytes.
    virtual void Zero(int from, int n);

private:
    const char* m_szOom;
    size_t m_uSlot;
    int& m_iSize;
    int& m_iBufferSize;
};

#endif
