// CBool is defined wholly in its declaration.
#include "cbool.h"
