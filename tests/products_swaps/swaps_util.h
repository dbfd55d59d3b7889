#ifndef SWAPS_UTIL_H
#define SWAPS_UTIL_H

// Dumps split into lines: the lines of a dump without the leading empty one,
// and the label lines of the top level (depth 1) as written.

#include <string>
#include <vector>

#include "msgframe.h"

std::vector<std::string> DumpLines(const CMsgBase& obj);

// The lines written by obj itself, nested dumps left out: the two header
// lines, one line per member and the closing line.
std::vector<std::string> OwnLines(const CMsgBase& obj);

// The joined form of lines, as a dump writes them.
std::string Joined(const std::vector<std::string>& lines);

#endif
