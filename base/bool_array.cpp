/*
 * Sets up the bool version of the typed array by defining the macros and the Y/N item text that
 * value_array_typed.inc is included with, and adds a comparison that orders false before true.
 */
#include "bool_array.h"

#include <new>
#include <string>

#include "array_core.h"

#define ARRAY_CLASS CBoolArray
#define ARRAY_NAME "CBoolArray"
#define ARRAY_SHORT "CBoolArr"
#define ARRAY_ITEM bool
#define ARRAY_SORTCMP CBoolArray_SortCmp

namespace {

void ItemText(std::string& out, const void* data, int i)
{
    out += (static_cast<const bool*>(data)[i] ? 'Y' : 'N');
}

} // namespace

#include "value_array_typed.inc"

int CBoolArray_SortCmp(const void* a, const void* b)
{
    const bool& x = *static_cast<const bool*>(a);
    const bool& y = *static_cast<const bool*>(b);
    return (!x && y) ? -1 : ((x && !y) ? 1 : 0);
}
