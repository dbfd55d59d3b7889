// Memory check: sequential CallService calls of a small request against a
// stand-in server on loopback (echo reply), printing resident memory and open
// descriptors every 10,000 calls. The server runs in a child process, so the
// figures are the client's alone. Both must stay flat: exits 1 when the
// descriptors change after the first mark or resident memory grows by more
// than 1 MiB from the first mark to the last.
//
//   build/bin/memory_check [calls]     (100000 by default)
#include <dirent.h>
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "bench_fixtures_impl.h"
#include "ccrypt.h"
#include "standin_server.h"
#include "svcclient.h"

namespace {

const int kMark = 10000;
const long kRssSlackKb = 1024;
const int kServerSeconds = 1800;   // the server stops by itself after this

// Forks a stand-in server (no bound on connections); its port, or -1.
int StartServer(pid_t& pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The server's zlib buffers come and go with every request: keep
        // the heap top rather than give it back each time.
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        mallopt(M_TOP_PAD, 16 << 20);
        CStandinServer server;
        int port = server.Listen(0);
        ssize_t w = write(fds[1], &port, sizeof(port));
        close(fds[1]);
        if (port > 0 && w == (ssize_t)sizeof(port))
            server.Serve(0, kServerSeconds);
        _exit(0);
    }
    close(fds[1]);
    int port = -1;
    if (read(fds[0], &port, sizeof(port)) != (ssize_t)sizeof(port))
        port = -1;
    close(fds[0]);
    return port;
}

void StopServer(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
}

long ResidentKb()
{
    FILE* f = fopen("/proc/self/status", "r");
    if (f == NULL)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof(line), f) != NULL) {
        if (strncmp(line, "VmRSS:", 6) == 0) {
            kb = strtol(line + 6, NULL, 10);
            break;
        }
    }
    fclose(f);
    return kb;
}

// Open descriptors, less the one that reads the directory.
int OpenDescriptors()
{
    DIR* d = opendir("/proc/self/fd");
    if (d == NULL)
        return -1;
    int n = 0;
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            n++;
    closedir(d);
    return n - 1;
}

}  // namespace

int main(int argc, char** argv)
{
    long calls = argc > 1 ? strtol(argv[1], NULL, 10) : 100000;
    if (calls < kMark) {
        fprintf(stderr, "usage: %s [calls >= %d]\n", argv[0], kMark);
        return 2;
    }
    char dir[] = "/tmp/memory_check.XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return 1;
    std::string key = std::string(dir) + "/user.key";
    CString e;
    if (CCrypt::WriteUserKeyFile(key.c_str(), "MEMCHECK-KEY-00000000001", e) < 0) {
        fprintf(stderr, "key file: %s\n", e.ToStr());
        return 1;
    }
    pid_t pid = -1;
    int port = StartServer(pid);
    if (port <= 0) {
        fprintf(stderr, "stand-in server: cannot listen\n");
        if (pid > 0)
            StopServer(pid);
        return 1;
    }
    CSvcClientError err;
    if (CSvcClient::Initialize(key.c_str(), SCHEMA_DICTIONARY, "127.0.0.1", port, 30, &err) != 0) {
        fprintf(stderr, "Initialize: %s\n", err.GetText().ToStr());
        StopServer(pid);
        return 1;
    }

    // A small request: a short curve with every member set (compressed on
    // the wire, as it is above the transport's threshold).
    M_RateCrvB req;
    bench::FillShortCurve(req.mZelRateCrvB, "KRW", 0.0325);
    printf("request: %zu bytes of XML, %ld calls\n", bench::TypedXml(req).size(), calls);
    printf("%10s %12s %12s %10s\n", "calls", "VmRSS (kB)", "open fds", "seconds");
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();

    long firstRss = -1, lastRss = -1;
    int firstFds = -1;
    bool fdsFlat = true;
    int rc = 0;
    for (long i = 1; i <= calls; i++) {
        M_RateCrvB res;
        if (CSvcClient::CallService(1001, &req, &res, &err) != 0) {
            fprintf(stderr, "call %ld: code %d, %s\n", i, err.GetCode(), err.GetText().ToStr());
            rc = 1;
            break;
        }
        if (i % kMark == 0) {
            long rss = ResidentKb();
            int fds = OpenDescriptors();
            double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            printf("%10ld %12ld %12d %10.1f\n", i, rss, fds, secs);
            fflush(stdout);
            if (firstRss < 0) {
                firstRss = rss;
                firstFds = fds;
            }
            fdsFlat = fdsFlat && fds == firstFds;
            lastRss = rss;
        }
    }
    StopServer(pid);
    unlink(key.c_str());
    rmdir(dir);
    if (rc != 0)
        return rc;

    bool rssFlat = lastRss - firstRss <= kRssSlackKb;
    printf("resident memory %s (%+ld kB from the first mark), descriptors %s\n", rssFlat ? "flat" : "GROWS",
           lastRss - firstRss, fdsFlat ? "flat" : "CHANGE");
    return rssFlat && fdsFlat ? 0 : 1;
}
