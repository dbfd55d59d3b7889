#ifndef BASE_TEST_UTIL_H
#define BASE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string>

#include "exception.h"

// Runs stmt and checks that it throws CException with the given code and text.
#define EXPECT_CEXCEPTION(stmt, code, text)                                   \
    do {                                                                     \
        bool thrown_ = false;                                                \
        try {                                                                \
            stmt;                                                            \
        } catch (const CException& e_) {                                     \
            thrown_ = true;                                                  \
            EXPECT_EQ((code), e_.GetCode());                                 \
            EXPECT_STREQ((text), e_.GetText());                              \
        }                                                                    \
        EXPECT_TRUE(thrown_) << "no CException from " #stmt;                 \
    } while (0)

#endif
