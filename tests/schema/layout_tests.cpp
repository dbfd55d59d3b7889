#include <gtest/gtest.h>

#include "layout.h"

// Every generated class and array class has the size and member offsets that
// follow from its rows and the base layouts, so an application compiled
// against headers of that layout shares objects with the library.
TEST(SchemaLayout, EveryClassAsComputed) {
    int rows = 0;
    for (const LT_Row* r = LT_Rows(); r->cls != 0; r++, rows++)
        EXPECT_EQ(r->expected, r->actual) << r->cls << " " << r->what;
    EXPECT_GT(rows, 0);
}
