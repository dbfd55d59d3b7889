#ifndef SVCKIT_FUZZ_SUPPORT_IMPL_H
#define SVCKIT_FUZZ_SUPPORT_IMPL_H

// Scratch files of a fuzz target: one directory per process, made on first
// use and removed with its files when the process exits normally.

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

static std::string& FZ_Dir()
{
    static std::string s_sDir;
    return s_sDir;
}

static void FZ_RemoveDir()
{
    const std::string& dir = FZ_Dir();
    if (dir.empty())
        return;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                unlink((dir + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// Path of a file named p_szName in the scratch directory; aborts when the
// directory cannot be made.
static std::string FZ_TempPath(const char* p_szName)
{
    std::string& dir = FZ_Dir();
    if (dir.empty()) {
        const char* base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/svckit-fuzz-XXXXXX";
        if (mkdtemp(&tmpl[0]) == NULL) {
            perror("mkdtemp");
            abort();
        }
        dir = tmpl;
        atexit(FZ_RemoveDir);
    }
    return dir + "/" + p_szName;
}

// Replaces the file with one holding the bytes; aborts when it cannot. A new
// file each time: rewriting a truncated one can make the file system flush
// it on close.
static void FZ_WriteFile(const std::string& p_sPath, const void* p_pData, size_t p_nSize)
{
    unlink(p_sPath.c_str());
    FILE* f = fopen(p_sPath.c_str(), "wb");
    if (f == NULL || (p_nSize > 0 && fwrite(p_pData, 1, p_nSize, f) != p_nSize) || fclose(f) != 0) {
        perror(p_sPath.c_str());
        abort();
    }
}

#endif
