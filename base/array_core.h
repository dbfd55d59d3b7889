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

// Slots actually allocated beneath a table of bufSize slots: bufSize rounded
// up to a multiple of half its leading power of two (at most 1.5 times it
// above 4). Growing within the same room needs no copy, so appends one at a
// time cost amortized constant time whatever the visible growth step.
long long ArrayRoom(long long bufSize);

// Throws fmt formatted with (size - 1, i) unless 0 <= i < limit.
void ArrayCheckIndex(const char* fmt, int i, int limit, int size);

// Throws text when size < 1.
void ArrayCheckNotEmpty(const char* text, int size);

// Appends the text of slot i of a typed table.
typedef void (*ArrayItemText)(std::string& out, const void* data, int i);

// "<Name: unset>" when empty, else the optional "Name:(size/buffer)" header
// and the items joined by sep. Throws CException -11 when memory runs out.
CString ArrayRepr(const char* name, const void* data, int size, int bufSize,
                  const char* sep, bool header, ArrayItemText item);

// Table logic of the typed arrays, run over one array's fields; the subclass
// supplies the typed slot operations. Values are passed by address. A table
// of bufSize slots always has ArrayRoom(bufSize) slots allocated, the ones
// past the size cleared.
class CValueArrayCore {
public:
    // name: the class name used in texts ("CIntArray").
    CValueArrayCore(const char* name, size_t slotSize, int& size, int& bufSize);
    virtual ~CValueArrayCore() {}

    void Grow(int n);                            // GrowBuffer(n)
    void Grow(int n, const char* oomText);       // the same, with its own failure text
    void SetCapacity(long long cap, const char* oomText);   // bufSize = cap, size kept
    int Append();                                // room for Add: the new index
    int Open(int i);                             // room for InsertAt: shifts up, returns i; throws on a bad index
    int Remove(int i);                           // RemoveAt: shifts down, clears the last slot
    void DropLast();                             // RemoveLast
    void Release();                              // RemoveAll
    void ClearAll();                             // Clear
    void Reset(int n, const void* v);            // fresh table of n slots holding v
    void Assign(const void* other, int otherSize, int otherBufSize);   // operator=
    int At(const char* op, int i) const;         // i, or throws the bad index text of op
    int Last() const;                            // size - 1, or throws when empty
    int Find(const void* v) const;               // first index holding v, or -1
    void Sort(int (*cmp)(const void*, const void*));
    CString Repr(const char* shortName, const char* sep, bool header, ArrayItemText item) const;

protected:
    virtual void* Data() const = 0;                  // the table, or null
    virtual void* NewTable(size_t n) const = 0;      // n cleared slots, or null
    virtual void Adopt(void* table) = 0;             // frees the table, takes this one
    virtual bool Same(int i, const void* v) const = 0;   // slot i holds *v
    // slot i = *v; the plain form copies bytes.
    virtual void Put(int i, const void* v);
    // dst[to..] = src[from..] for n slots, right when the ranges overlap; the
    // plain form moves bytes, for slot types that copy as such.
    virtual void Copy(void* dst, int to, const void* src, int from, int n) const;
    // data[from..] = T() for n slots; the plain form clears bytes.
    virtual void Zero(int from, int n);

private:
    void* Slot(int i) const;

    const char* m_szName;
    size_t m_uSlot;
    int& m_iSize;
    int& m_iBufferSize;
};

#endif
