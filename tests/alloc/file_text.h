#ifndef SVCKIT_TESTS_ALLOC_FILE_TEXT_H
#define SVCKIT_TESTS_ALLOC_FILE_TEXT_H

#include <stdio.h>

#include <string>

// The bytes of a file; "" when it cannot be read.
inline std::string FileText(const std::string& p_sPath)
{
    std::string s;
    if (FILE* f = fopen(p_sPath.c_str(), "rb")) {
        char buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;)
            s.append(buf, n);
        fclose(f);
    }
    return s;
}

#endif
