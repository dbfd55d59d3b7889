// svckit-standin-server: a stand-in pricing server on 127.0.0.1.
#include "standin_server.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

static void Usage()
{
    fprintf(stderr,
            "usage: svckit-standin-server [--count N] [--seconds S] [--port P] [ACTION...]\n"
            "  Listens on 127.0.0.1 (port 0 by default: any free port) and prints\n"
            "  \"PORT <n>\" first. Serves N connections (default 1) or S seconds\n"
            "  (default 60), whichever ends first. One ACTION per connection, in\n"
            "  order; then echo.\n"
            "  ACTION: echo | reply=FILE | refuse=CODE,REF[,TEXT] | close | silent |\n"
            "          stall-body | stall-trailer | bad-begin | bad-checksum |\n"
            "          bad-deflate | long-declared | huge-declared |\n"
            "          huge-uncompressed | short-total\n");
}

// Appends to whatever sOut already holds, so the caller passes in an empty string. Binary mode and
// the explicit length in append keep zero bytes and line ends as they are in the file.
static bool ReadFile(const char* szPath, std::string& sOut)
{
    FILE* fp = fopen(szPath, "rb");
    if (fp == NULL)
        return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
        sOut.append(buf, n);
    fclose(fp);
    return true;
}

// Turns one command-line word into one script step. Steps are queued in argument order, so the
// first action answers the first connection. A false return makes main print the usage text and
// exit with 2.
static bool AddAction(CStandinServer& cServer, const char* szArg)
{
    static const struct {
        const char* szName;
        int eAction;
    } aPlain[] = {
        {"echo", CStandinServer::ACT_ECHO},
        {"close", CStandinServer::ACT_CLOSE},
        {"silent", CStandinServer::ACT_SILENT},
        {"stall-body", CStandinServer::ACT_STALL_BODY},
        {"stall-trailer", CStandinServer::ACT_STALL_TRAILER},
        {"bad-begin", CStandinServer::ACT_BAD_BEGIN},
        {"bad-checksum", CStandinServer::ACT_BAD_CHECKSUM},
        {"bad-deflate", CStandinServer::ACT_BAD_DEFLATE},
        {"long-declared", CStandinServer::ACT_LONG_DECLARED},
        {"huge-declared", CStandinServer::ACT_HUGE_DECLARED},
        {"huge-uncompressed", CStandinServer::ACT_HUGE_UNCOMPRESSED},
        {"short-total", CStandinServer::ACT_SHORT_TOTAL},
    };
    for (size_t i = 0; i < sizeof(aPlain) / sizeof(aPlain[0]); i++) {
        if (strcmp(szArg, aPlain[i].szName) == 0) {
            cServer.AddAction(aPlain[i].eAction);
            return true;
        }
    }
    // The 6 is the length of "reply=", so szArg + 6 is the file name. The file is read now, before
    // the server listens, so an unreadable one ends the program at once.
    if (strncmp(szArg, "reply=", 6) == 0) {
        std::string sXml;
        if (!ReadFile(szArg + 6, sXml)) {
            fprintf(stderr, "svckit-standin-server: cannot read %s\n", szArg + 6);
            return false;
        }
        cServer.AddReply(sXml.c_str());
        return true;
    }
    if (strncmp(szArg, "refuse=", 7) == 0) {
        // For "refuse=12,34,no, thanks" c1 is 2 and c2 is 5, which gives code 12, reference 34 and
        // the text "no, thanks": commas after the second one belong to the text. Without a first
        // comma there is no reference and the argument is rejected.
        std::string s(szArg + 7);
        size_t c1 = s.find(',');
        if (c1 == std::string::npos)
            return false;
        size_t c2 = s.find(',', c1 + 1);
        int iCode = atoi(s.substr(0, c1).c_str());
        int iRef = atoi(s.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1).c_str());
        // NULL leaves the reason text out of the reply altogether, while "refuse=12,34," passes an
        // empty string and sends an empty text element.
        if (c2 == std::string::npos)
            cServer.AddRefuse(iCode, NULL, iRef);
        else
            cServer.AddRefuse(iCode, s.substr(c2 + 1).c_str(), iRef);
        return true;
    }
    return false;
}

int main(int argc, char** argv)
{
    int iCount = 1, iSeconds = 60, iPort = 0;
    CStandinServer cServer;
    for (int i = 1; i < argc; i++) {
        // An option given as the last word has no value to take, so it falls through to AddAction,
        // which does not know it, and the program exits with 2.
        if (strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            iCount = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            iSeconds = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            iPort = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            Usage();
            return 0;
        } else if (!AddAction(cServer, argv[i])) {
            Usage();
            return 2;
        }
    }
    // Always bounded: a count and a time limit.
    if (iCount < 1)
        iCount = 1;
    // Serve takes 0 as "no limit", and atoi gives 0 for a word that is not a number, so such
    // values are replaced before they get there.
    if (iSeconds < 1)
        iSeconds = 60;
    if (cServer.Listen(iPort) < 0) {
        perror("svckit-standin-server: listen");
        return 1;
    }
    // Comes after Listen because only then is a port chosen by the system known. A client may
    // connect as soon as it reads the line, since the kernel queues connections until Serve
    // accepts them.
    cServer.ReportPort();
    cServer.Serve(iCount, iSeconds);
    fprintf(stderr, "svckit-standin-server: served %d connection(s)\n", cServer.GetRequestCount());
    return 0;
}
