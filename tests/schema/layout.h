#ifndef SCHEMA_TEST_LAYOUT_H
#define SCHEMA_TEST_LAYOUT_H

#include <stddef.h>

// One size, alignment or member offset of a class: what the compiler gives,
// and what the generator computed from the schema and the base layouts.
struct LT_Row {
    const char* cls;
    const char* what;     // "sizeof", "alignof" or a member name
    size_t actual;
    size_t expected;
};

// Every value type, both base classes, and every generated class with its
// array class; ends with a null class name.
const LT_Row* LT_Rows();

#endif
