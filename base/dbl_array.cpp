/*
 * Builds the double array from the shared typed array body, adding the item text and the sort
 * comparison.
 */
#include "dbl_array.h"

#include <new>
#include <string>

#include "array_core.h"

#define ARRAY_CLASS CDblArray
#define ARRAY_NAME "CDblArray"
#define ARRAY_SHORT "CDblArr"
#define ARRAY_ITEM double
#define ARRAY_SORTCMP CDblArray_SortCmp

namespace {

void ItemText(std::string& out, const void* data, int i)
{
    out += CFormat("%f", static_cast<const double*>(data)[i]).ToStr();
}

} // namespace

#include "value_array_typed.inc"

int CDblArray_SortCmp(const void* a, const void* b)
{
    const double& x = *static_cast<const double*>(a);
    const double& y = *static_cast<const double*>(b);
    // Comparing avoids a truncated difference: 0.2 against 0.5 gives -1, not 0.
    return x < y ? -1 : (x > y ? 1 : 0);
}
