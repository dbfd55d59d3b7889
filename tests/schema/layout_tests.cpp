#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fill.h"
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

// The array classes' figures are fixed, whatever the generator computes:
// CMsgBase_Array is its virtual table pointer and two strings, and every
// array class adds m_iCapacity, m_iCount and m_ppItems after it, nothing else.
TEST(SchemaLayout, ArrayClassesFixed) {
    typedef std::map<std::string, size_t> Figures;   // "sizeof" or member -> compiled value
    const Figures kBase = {{"sizeof", 40}, {"m_sMsgName", 8}, {"m_sErrText", 24}};
    const Figures kArray = {{"sizeof", 56}, {"m_iCapacity", 40}, {"m_iCount", 44}, {"m_ppItems", 48}};

    std::map<std::string, Figures> arrays;
    const std::string suffix = "_Array";
    for (const LT_Row* r = LT_Rows(); r->cls != 0; r++) {
        std::string cls = r->cls;
        if (cls.size() > suffix.size() && cls.compare(cls.size() - suffix.size(), suffix.size(), suffix) == 0)
            arrays[cls][r->what] = r->actual;
    }

    EXPECT_EQ(kBase, arrays["CMsgBase_Array"]);
    arrays.erase("CMsgBase_Array");
    for (const auto& a : arrays)
        if (a.second != kArray) {   // a fault of the template shows in every class: one report
            EXPECT_EQ(kArray, a.second) << a.first;
            break;
        }

    // every generated class has its array's rows
    int classes = 0;
    for (const FT_Subsystem* s = FT_AllSubsystems(); s->name; s++)
        for (const FT_Class* c = s->classes; c->name; c++, classes++)
            EXPECT_EQ(1u, arrays.count(std::string(c->name) + suffix)) << c->name;
    EXPECT_GT(classes, 0);
}
