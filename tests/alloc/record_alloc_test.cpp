// Error records and writers when memory runs out, through the fail_alloc shim.
#include <gtest/gtest.h>

#include "fail_shim.h"
