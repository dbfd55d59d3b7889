// The generated classes and their frame when memory runs out, through the
// fail_alloc shim.
#include <gtest/gtest.h>

#include "fail_shim.h"
