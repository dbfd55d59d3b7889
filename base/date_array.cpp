/*
 * Builds the date array by naming its class, item type and sort comparison in macros and then
 * including the shared typed array body. CSlots passes the array's own table and counters to the
 * common table logic, which reaches the items through its overrides. Equality and sort order both
 * rest on the first 8 characters of m_szDate.
 */
#include "date_array.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <string>

#include "array_core.h"

#define ARRAY_CLASS CDateArray
#define ARRAY_NAME "CDateArray"
#define ARRAY_SHORT "CDateArr"
#define ARRAY_ITEM CDate
#define ARRAY_SORTCMP CDateArray_SortCmp

namespace {

// Typed slots of a CDateArray for the shared table logic; CDate copies by
// assignment.
class CSlots : public CValueArrayCore {
public:
    explicit CSlots(const CDateArray& a)
        : CValueArrayCore("CDateArray", sizeof(CDate), const_cast<CDateArray&>(a).m_iSize,
                          const_cast<CDateArray&>(a).m_iBufferSize),
          m_a(const_cast<CDateArray&>(a))
    {
    }

protected:
    void* Data() const override { return m_a.m_pData; }
    void* NewTable(size_t n) const override { return new (std::nothrow) CDate[n](); }
    void Adopt(void* table) override
    {
        // The old table is freed here, so the items to keep must already have been copied into the
        // new one.
        delete[] m_a.m_pData;
        m_a.m_pData = static_cast<CDate*>(table);
    }
    bool Same(int i, const void* v) const override
    {
        return strncmp(m_a.m_pData[i].m_szDate, static_cast<const CDate*>(v)->m_szDate, 8) == 0;
    }
    void Put(int i, const void* v) override { m_a.m_pData[i] = *static_cast<const CDate*>(v); }
    void Copy(void* dst, int to, const void* src, int from, int n) const override
    {
        // The two ranges may overlap. Moving items 0 to 2 up by one has to start from the last, as
        // a forward copy would overwrite item 1 before reading it.
        CDate* d = static_cast<CDate*>(dst) + to;
        const CDate* s = static_cast<const CDate*>(src) + from;
        if (d > s)
            std::copy_backward(s, s + n, d + n);
        else
            std::copy(s, s + n, d);
    }
    void Zero(int from, int n) override { std::fill(m_a.m_pData + from, m_a.m_pData + from + n, CDate()); }

private:
    CDateArray& m_a;
};

void ItemText(std::string& out, const void* data, int i)
{
    out += static_cast<const CDate*>(data)[i].ToStr();
}

} // namespace

#define ARRAY_OWN_SLOTS
#include "value_array_typed.inc"

int CDateArray_SortCmp(const void* a, const void* b)
{
    const CDate& x = *static_cast<const CDate*>(a);
    const CDate& y = *static_cast<const CDate*>(b);
    int c = strncmp(x.m_szDate, y.m_szDate, 8);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
