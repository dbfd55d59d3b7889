// Runs a fuzz target over files and directories of inputs, once each, in
// name order; used where the target is built without libFuzzer.

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Expands the arguments into one flat list of paths before the first input runs, so a path that
// cannot be listed ends the run with status 2 and nothing replayed. Each file is then read whole
// and handed to the target, whose return value is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Weak, so a target without it still links; its address is then null, which main tests.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

static bool ListInputs(const std::string& path, std::vector<std::string>& out)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        out.push_back(path);
        return true;
    }
    DIR* d = opendir(path.c_str());
    if (d == NULL)
        return false;
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) {
        // Skipping "." and ".." keeps the recursion from running forever; other dot names are left
        // out too.
        if (e->d_name[0] != '.')
            names.push_back(path + "/" + e->d_name);
    }
    closedir(d);
    // readdir promises no order, so sorting makes runs repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        if (!ListInputs(n, out))
            return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    // Comes before argv is read, as the hook may change both arguments.
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; i++) {
        if (!ListInputs(argv[i], inputs)) {
            fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
    }
    // An empty directory lists successfully and is caught here.
    if (inputs.empty()) {
        fprintf(stderr, "no inputs\n");
        return 2;
    }
    for (const std::string& path : inputs) {
        std::ifstream f(path, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // A failed open sets failbit without eofbit; an empty file passes with size 0.
        if (!f.good() && !f.eof()) {
            fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        // Printed before the call, so a crash leaves its input's path as the last one printed.
        fprintf(stderr, "%s\n", path.c_str());
        // libFuzzer never passes a null pointer, not even for an empty input.
        static const uint8_t kNone = 0;
        LLVMFuzzerTestOneInput(data.empty() ? &kNone : data.data(), data.size());
    }
    fprintf(stderr, "%zu inputs replayed\n", inputs.size());
    return 0;
}
