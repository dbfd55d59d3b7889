#ifndef SVCKIT_BENCH_DIC_IMPL_H
#define SVCKIT_BENCH_DIC_IMPL_H

// A dictionary of the benchmarks' own, loaded from its text through a
// temporary file; the program stops when it cannot be written.

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "msg_dic.h"

namespace bench {

// A new temporary file holding text; the caller unlinks it.
inline std::string TempFile(const std::string& text)
{
    char path[] = "/tmp/svckit_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != (ssize_t)text.size())
        abort();
    close(fd);
    return path;
}

inline CMsgDic* LoadDictionary(const std::string& xml)
{
    std::string path = TempFile(xml);
    CMsgDic* d = new CMsgDic;
    d->InitDictionary(path.c_str());
    unlink(path.c_str());
    return d;
}

}  // namespace bench

#endif
