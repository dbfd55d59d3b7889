/*
 * Splits an object's text dump into lines, filters them by nesting depth and joins them again with
 * a line feed before each, which undoes the split.
 */
#include "swaps_util.h"

#include "products_util.h"

std::vector<std::string> DumpLines(const CMsgBase& obj) {
    std::string d = DumpOf(obj);
    std::vector<std::string> v;
    // A marker line makes a comparison fail visibly where the dump is empty or starts otherwise.
    if (d.empty() || d[0] != '\n') {
        v.push_back("<no leading line feed>");
        return v;
    }
    size_t p = 1;
    for (;;) {
        size_t q = d.find('\n', p);
        if (q == std::string::npos) {
            v.push_back(d.substr(p));
            break;
        }
        v.push_back(d.substr(p, q - p));
        p = q + 1;
    }
    return v;
}

std::vector<std::string> OwnLines(const CMsgBase& obj) {
    static const std::string kNum = "            <msgnum> : ";
    std::vector<std::string> out;
    int depth = 0;
    for (const std::string& l : DumpLines(obj)) {
        // Depth rises before the test and falls after it, so an object's opening and closing lines
        // both count as its own.
        if (l.compare(0, kNum.size(), kNum) == 0) depth++;
        if (depth == 1) out.push_back(l);
        if (l == DASHES) depth--;
    }
    return out;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\n" + l;
    return s;
}
