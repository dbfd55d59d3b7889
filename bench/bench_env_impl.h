#ifndef SVCKIT_BENCH_ENV_IMPL_H
#define SVCKIT_BENCH_ENV_IMPL_H

// What the benchmark cases share with the bench's main: the stand-in server
// the kit is set up against, and the packets of one round trip.

#include <string>

class CStandinServer;

namespace bench {

struct T_BenchEnv {
    CStandinServer* pServer = nullptr;
    int iServerPort = 0;
    std::string sDictPath;    // the full generated dictionary
    std::string sReqPacket;   // the large request as the kit sends it
    std::string sRepPacket;   // the stand-in server's answer to it
};

extern T_BenchEnv g_env;

// Service number of the round trip (echo: any number will do).
const int kEchoService = 1001;

// Records the packets of one round trip of the large request into g_env;
// false with a text when they cannot be had.
bool CapturePackets(std::string& err);

// Registers every case (names as they appear in the summary).
void RegisterCases();

}  // namespace bench

#endif
