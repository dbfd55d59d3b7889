// Threads that have kept freed messages (which arms their thread-end release)
// end while the main thread unloads the kit with dlclose, round after round.
// The library raced must be marked not to be deleted (DF_1_NODELETE) and hold
// no STB_GNU_UNIQUE symbol, which would pin it by accident and hide a missing
// mark; it must still be loaded after each dlclose, and no thread may crash.
// Further libraries given are checked for the mark only.
//
// usage: unload_race <library raced> [rounds] [library checked ...]
#include <dlfcn.h>
#include <elf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CElfFacts {
    bool bRead = false;
    bool bNoDelete = false;
    int nUnique = 0;   // dynamic symbols bound STB_GNU_UNIQUE
};

// What the dynamic section and the dynamic symbols of a 64-bit ELF file say.
CElfFacts ReadElf(const char* p_szPath)
{
    CElfFacts f;
    std::ifstream in(p_szPath, std::ios::binary);
    std::vector<char> a((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (a.size() < sizeof(Elf64_Ehdr) || memcmp(a.data(), ELFMAG, SELFMAG) != 0 || a[EI_CLASS] != ELFCLASS64)
        return f;
    const Elf64_Ehdr* eh = reinterpret_cast<const Elf64_Ehdr*>(a.data());
    if (eh->e_shoff == 0 || eh->e_shentsize != sizeof(Elf64_Shdr) || eh->e_shoff > a.size() ||
        (size_t)eh->e_shnum * sizeof(Elf64_Shdr) > a.size() - eh->e_shoff)
        return f;
    const Elf64_Shdr* sh = reinterpret_cast<const Elf64_Shdr*>(a.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; i++) {
        // A section with no bytes in the file (.bss) may lie past its end.
        if (sh[i].sh_type == SHT_NOBITS)
            continue;
        if (sh[i].sh_offset > a.size() || sh[i].sh_size > a.size() - sh[i].sh_offset)
            return f;
        if (sh[i].sh_type == SHT_DYNAMIC) {
            const Elf64_Dyn* d = reinterpret_cast<const Elf64_Dyn*>(a.data() + sh[i].sh_offset);
            for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Dyn) && d[k].d_tag != DT_NULL; k++)
                if (d[k].d_tag == DT_FLAGS_1 && (d[k].d_un.d_val & DF_1_NODELETE))
                    f.bNoDelete = true;
        } else if (sh[i].sh_type == SHT_DYNSYM) {
            const Elf64_Sym* s = reinterpret_cast<const Elf64_Sym*>(a.data() + sh[i].sh_offset);
            for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); k++)
                if (ELF64_ST_BIND(s[k].st_info) == STB_GNU_UNIQUE)
                    f.nUnique++;
        }
    }
    f.bRead = true;
    return f;
}

typedef void* (*FNewMsg)(int, void*);
typedef void (*FDestroy)(void*);

const int kThreads = 6;
const int kMsgs = 1024;   // what a thread keeps at most

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s <library raced> [rounds] [library checked ...]\n", argv[0]);
        return 2;
    }
    const char* szLib = argv[1];
    int iRounds = argc > 2 ? atoi(argv[2]) : 300;
    int iFailed = 0;

    for (int i = 1; i < argc; i++) {
        if (i == 2)
            continue;
        CElfFacts f = ReadElf(argv[i]);
        if (!f.bRead) {
            fprintf(stderr, "%s: not a 64-bit ELF file\n", argv[i]);
            return 2;
        }
        if (!f.bNoDelete) {
            fprintf(stderr, "%s: not marked DF_1_NODELETE\n", argv[i]);
            iFailed++;
        }
        if (i == 1 && f.nUnique > 0) {
            fprintf(stderr, "%s: %d STB_GNU_UNIQUE symbols pin it whatever its mark\n", argv[i], f.nUnique);
            return 2;
        }
    }

    for (int r = 0; r < iRounds; r++) {
        void* h = dlopen(szLib, RTLD_NOW | RTLD_LOCAL);
        if (h == NULL) {
            fprintf(stderr, "dlopen: %s\n", dlerror());
            return 2;
        }
        FNewMsg pNew = (FNewMsg)dlsym(h, "MSG_GetNewMsg");
        FDestroy pDestroy = (FDestroy)dlsym(h, "MSG_Destroy");
        if (pNew == NULL || pDestroy == NULL) {
            fprintf(stderr, "dlsym: %s\n", dlerror());
            return 2;
        }
        std::atomic<int> nDone(0);
        std::vector<std::thread> aThreads;
        for (int t = 0; t < kThreads; t++) {
            aThreads.emplace_back([&] {
                std::vector<void*> aMsgs(kMsgs);
                for (void*& m : aMsgs)
                    m = pNew(0, NULL);
                for (void* m : aMsgs)
                    pDestroy(m);   // kept for the thread's next messages
                nDone++;
                // Ends: the release frees what the thread kept.
            });
        }
        while (nDone.load() < kThreads)
            std::this_thread::yield();
        dlclose(h);
        for (std::thread& t : aThreads)
            t.join();
        void* hStill = dlopen(szLib, RTLD_NOW | RTLD_NOLOAD);
        if (hStill == NULL) {
            fprintf(stderr, "round %d: dlclose unloaded the library\n", r);
            return 1;
        }
        dlclose(hStill);
    }
    printf("%d rounds, the library stays loaded\n", iRounds);
    return iFailed == 0 ? 0 : 1;
}
