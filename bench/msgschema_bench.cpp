// The typed message path on a large request (a rate curve of 1,000 nodes),
// each beside the baseline that bounds it:
//   typed ToMsg + ToXml
//   LoadXml + typed Load           vs  SAX2 parse of the same XML, empty handler
//   LoadXml alone (message reader)  vs  the same
//   CallService round trip          vs  loopback TCP exchange of the same bytes
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "ccrypt.h"
#include "msg_dic.h"
#include "standin_server.h"
#include "svcclient.h"
#include "M_RateCrvB.h"

namespace {

const int kNodes = 1000;
CStandinServer* g_pServer = nullptr;

void MakeCurve(M_RateCrvB& req) {
    M_ZelRateCurveB& c = req.mZelRateCrvB;
    c.sCcy = "USD";
    c.iRateCrvId.Set(1);
    c.sInterpMethod = "LINEAR";
    c.maRateCrvTenor.SetSize(kNodes);
    for (int i = 0; i < kNodes; i++) {
        M_RateCurveTenor* t = c.maRateCrvTenor.GetAt(i);
        t->sDayCntConv = "ACT/365";
        t->dRate.Set(0.0325 + i * 1e-5);
        t->sRateType = "ZERO";
        t->mTivMatur.nDate.Set(20250101 + i % 28);
        t->mTivMatur.sMatur = CFormat("%dD", i + 1);
        t->sCmpndFreq3 = "CONT";
    }
}

std::string RequestXml(M_RateCrvB& req) {
    std::unique_ptr<CMsg> m(req.ToMsg());
    CStream s(0, 512);
    m->ToXml(&s, false, false, 1);
    return std::string(s.m_pData, s.m_iSize);
}

void BM_TypedToMsgToXml(benchmark::State& st) {
    M_RateCrvB req;
    MakeCurve(req);
    CStream s(0, 512);
    for (auto _ : st) {
        CMsg* m = req.ToMsg();
        m->ToXml(&s, false, false, 1);
        benchmark::DoNotOptimize(s.m_iSize);
        delete m;
    }
    st.SetBytesProcessed(st.iterations() * s.m_iSize);
}
BENCHMARK(BM_TypedToMsgToXml)->Unit(benchmark::kMicrosecond);

void BM_LoadXmlTypedLoad(benchmark::State& st) {
    M_RateCrvB req;
    MakeCurve(req);
    std::string xml = RequestXml(req);
    for (auto _ : st) {
        CMsg m(0, 0, 0, MA_GetMsgDic());
        m.LoadXml(xml.c_str());
        M_RateCrvB out;
        if (out.Load(&m) != 0) st.SkipWithError("Load failed");
        benchmark::DoNotOptimize(out.mZelRateCrvB.maRateCrvTenor.GetSize());
    }
    st.SetBytesProcessed(st.iterations() * xml.size());
}
BENCHMARK(BM_LoadXmlTypedLoad)->Unit(benchmark::kMicrosecond);

// The message reader alone (SAX2 parse into a CMsg), against the empty-handler baseline.
void BM_LoadXmlOnly(benchmark::State& st) {
    M_RateCrvB req;
    MakeCurve(req);
    std::string xml = RequestXml(req);
    for (auto _ : st) {
        CMsg m(0, 0, 0, MA_GetMsgDic());
        m.LoadXml(xml.c_str());
        benchmark::DoNotOptimize(m.m_iRootMsgNum);
    }
    st.SetBytesProcessed(st.iterations() * xml.size());
}
BENCHMARK(BM_LoadXmlOnly)->Unit(benchmark::kMicrosecond);

// The typed halves alone, to show their share of the two above.
void BM_TypedToMsgOnly(benchmark::State& st) {
    M_RateCrvB req;
    MakeCurve(req);
    for (auto _ : st) delete req.ToMsg();
}
BENCHMARK(BM_TypedToMsgOnly)->Unit(benchmark::kMicrosecond);

void BM_TypedLoadOnly(benchmark::State& st) {
    M_RateCrvB req;
    MakeCurve(req);
    std::unique_ptr<CMsg> m(req.ToMsg());
    for (auto _ : st) {
        M_RateCrvB out;
        out.Load(m.get());
        benchmark::DoNotOptimize(out.mZelRateCrvB.maRateCrvTenor.GetSize());
    }
}
BENCHMARK(BM_TypedLoadOnly)->Unit(benchmark::kMicrosecond);

void BM_Baseline_Sax2EmptyHandler(benchmark::State& st) {
    using namespace xercesc;
    M_RateCrvB req;
    MakeCurve(req);
    std::string xml = RequestXml(req);
    DefaultHandler handler;
    for (auto _ : st) {
        SAX2XMLReader* r = XMLReaderFactory::createXMLReader();
        r->setFeature(XMLUni::fgSAX2CoreValidation, false);
        r->setFeature(XMLUni::fgXercesSchema, false);
        r->setContentHandler(&handler);
        r->setErrorHandler(&handler);
        MemBufInputSource src(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), "bench", false);
        r->parse(src);
        delete r;
    }
    st.SetBytesProcessed(st.iterations() * xml.size());
}
BENCHMARK(BM_Baseline_Sax2EmptyHandler)->Unit(benchmark::kMicrosecond);

void BM_CallServiceRoundTrip(benchmark::State& st) {
    M_RateCrvB req;
    MakeCurve(req);
    g_pServer->ClearScript();    // echo: the reply is the request
    for (auto _ : st) {
        M_RateCrvB res;
        CSvcClientError err;
        if (CSvcClient::CallService(1001, &req, &res, &err) != 0) {
            st.SkipWithError(err.GetText().ToStr());
            break;
        }
    }
}
BENCHMARK(BM_CallServiceRoundTrip)->Unit(benchmark::kMicrosecond);

// Echo server for the TCP baseline: per connection, read n bytes, send them
// back, close.
struct EchoServer {
    int fd = -1;
    int port = 0;
    size_t n = 0;
    std::atomic<bool> stop{false};
    std::thread th;

    void Start(size_t bytes) {
        n = bytes;
        fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        listen(fd, 64);
        th = std::thread([this] {
            std::string buf(n, '\0');
            while (!stop) {
                int c = accept(fd, nullptr, nullptr);
                if (c < 0) break;
                size_t got = 0;
                while (got < n) {
                    ssize_t r = read(c, &buf[got], n - got);
                    if (r <= 0) break;
                    got += r;
                }
                size_t sent = 0;
                while (sent < got) {
                    ssize_t w = write(c, buf.data() + sent, got - sent);
                    if (w <= 0) break;
                    sent += w;
                }
                close(c);
            }
        });
    }
    void Stop() {
        stop = true;
        shutdown(fd, SHUT_RDWR);
        close(fd);
        th.join();
    }
};

void BM_Baseline_LoopbackTcpExchange(benchmark::State& st) {
    // The bytes of one request packet as the kit sends it: header, wire body, trailer.
    M_RateCrvB req, res;
    MakeCurve(req);
    g_pServer->ClearScript();
    CSvcClientError err;
    CSvcClient::CallService(1001, &req, &res, &err);
    size_t n = 128 + g_pServer->GetLastWireBodyLen() + 3;
    std::string packet(n, 'x');
    EchoServer echo;
    echo.Start(n);
    std::string back(n, '\0');
    for (auto _ : st) {
        int c = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(echo.port);
        if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            st.SkipWithError("connect");
            close(c);
            break;
        }
        size_t sent = 0;
        while (sent < n) {
            ssize_t w = write(c, packet.data() + sent, n - sent);
            if (w <= 0) break;
            sent += w;
        }
        size_t got = 0;
        while (got < n) {
            ssize_t r = read(c, &back[got], n - got);
            if (r <= 0) break;
            got += r;
        }
        close(c);
    }
    echo.Stop();
    st.counters["packet_bytes"] = static_cast<double>(n);
}
BENCHMARK(BM_Baseline_LoopbackTcpExchange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    char dir[] = "/tmp/msgschema_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    std::string key = std::string(dir) + "/user.key";
    CString e;
    if (CCrypt::WriteUserKeyFile(key.c_str(), "BENCH-KEY-0000000000000001", e) < 0) {
        fprintf(stderr, "key file: %s\n", e.ToStr());
        return 1;
    }
    CStandinServer server;
    int port = server.Start(0, 0);
    if (port <= 0) return 1;
    g_pServer = &server;
    CSvcClientError err;
    if (CSvcClient::Initialize(key.c_str(), SCHEMA_DICTIONARY, "127.0.0.1", port, 30, &err) != 0) {
        fprintf(stderr, "Initialize: %s\n", err.GetText().ToStr());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.Shutdown();
    unlink(key.c_str());
    rmdir(dir);
    return 0;
}
