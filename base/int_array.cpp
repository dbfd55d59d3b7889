/*
 * Configures value_array_typed.inc for int items through macros, and defines the int formatter and
 * the sort comparator.
 */
#include "int_array.h"

#include <new>
#include <string>

#include "array_core.h"

#define ARRAY_CLASS CIntArray
#define ARRAY_NAME "CIntArray"
#define ARRAY_SHORT "CIntArr"
#define ARRAY_ITEM int
#define ARRAY_SORTCMP CIntArray_SortCmp

namespace {

void ItemText(std::string& out, const void* data, int i)
{
    out += CFormat("%d", static_cast<const int*>(data)[i]).ToStr();
}

} // namespace

#include "value_array_typed.inc"

int CIntArray_SortCmp(const void* a, const void* b)
{
    const int& x = *static_cast<const int*>(a);
    const int& y = *static_cast<const int*>(b);
    // Compares instead of subtracting, because a difference such as INT_MIN - 1 would overflow.
    return x < y ? -1 : (x > y ? 1 : 0);
}
