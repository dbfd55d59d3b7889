// The typed message path and the dictionary load, each beside the baseline
// that bounds it (the XML reader with an empty handler on the same text),
// and the CallService round trip with its parts, measured apart and again within
// the round trip's own iterations.
//
// Messages: "autocall" (an auto-call note request with every member set,
// about 7 KB of XML), "curve" (a rate curve of 1,000 nodes, 140-200 KB),
// "result" (a valuation result, about 1.5 KB).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include "bench_env_impl.h"
#include "bench_fixtures_impl.h"
#include "exception.h"
#include "file_read_impl.h"
#include "msg_dic.h"
#include "standin_server.h"
#include "svcclient.h"
#include "xml_guard_impl.h"

namespace bench {

T_BenchEnv g_env;

namespace {

const int kHeader = 128;
const int kTrailer = 3;

// ---------------------------------------------------------------- baselines

// The floor every XML measure is held against: a new SAX2 reader per parse
// with an empty handler.
bool Sax2EmptyParse(const char* p, size_t n)
{
    using namespace xercesc;
    DefaultHandler handler;
    SAX2XMLReader* r = XMLReaderFactory::createXMLReader();
    r->setFeature(XMLUni::fgSAX2CoreValidation, false);
    r->setFeature(XMLUni::fgXercesSchema, false);
    r->setContentHandler(&handler);
    r->setErrorHandler(&handler);
    bool ok = true;
    try {
        MemBufInputSource src(reinterpret_cast<const XMLByte*>(p), n, "bench", false);
        r->parse(src);
    } catch (...) {
        ok = false;
    }
    delete r;
    return ok;
}

// The least a reader of the message layout must do beyond the parse: one
// message (its 128 bucket heads inline, from the kit's own message blocks) per
// element that holds elements, and one block per other element for its value
// cell, with a string holder and a copy of the text in the same block for text
// (CDATA); everything freed again after the parse.
class CFloorHandler : public xercesc::DefaultHandler {
public:
    std::vector<CMsg*> m_msgs;
    std::vector<void*> m_blocks;

    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const,
                      const xercesc::Attributes&) override
    {
        if (m_depth > 0)
            m_hasChild[m_depth - 1] = true;
        if (m_depth < kMaxDepth)
            m_hasChild[m_depth] = false;
        m_depth++;
        m_text = 0;
        m_cdata = false;
    }
    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        m_depth--;
        if (m_depth < kMaxDepth && m_hasChild[m_depth])
            m_msgs.push_back(new CMsg(0, 0, 0, MA_GetMsgDic()));
        else
            m_blocks.push_back(malloc(sizeof(CMsgValue) + (m_cdata ? sizeof(CString) + m_text + 1 : 0)));
        m_text = 0;
        m_cdata = false;
    }
    void characters(const XMLCh* const, const XMLSize_t n) override { m_text += n; }
    void startCDATA() override { m_cdata = true; }

    void FreeAll()
    {
        for (CMsg* m : m_msgs)
            delete m;
        for (void* p : m_blocks)
            free(p);
        m_msgs.clear();
        m_blocks.clear();
    }

private:
    static const int kMaxDepth = 64;
    bool m_hasChild[kMaxDepth] = {};
    int m_depth = 0;
    size_t m_text = 0;
    bool m_cdata = false;
};

// The parse as the kit's reader makes it when it can: the thread's kept reader
// (namespaces off, the well-formedness scanner), lent as LoadXml borrows it.
bool FloorParse(const char* p, size_t n)
{
    using namespace xercesc;
    CFloorHandler handler;
    bool ok = true;
    try {
        CXmlReaderLease lease(&handler);
        MemBufInputSource src(reinterpret_cast<const XMLByte*>(p), n, "bench", false);
        src.setCopyBufToStream(false);
        lease.Reader()->parse(src);
    } catch (...) {
        ok = false;
    }
    handler.FreeAll();
    return ok;
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A measure and its baseline in turns, so that the machine's swings (its speed
// moves by half over minutes) fall on both alike. Each turn runs one of them
// for about kPairedBatch seconds on end, so that each runs as it does in a
// loop of its own; the two take turns at going first. Each returns the seconds
// one call took, or a negative number when it failed. The counters measure_us
// and baseline_us are the microseconds of one call, and ratio their quotient
// within the run; the iteration time is that of a whole turn of both.
const double kPairedBatch = 0.02;

template <class Step>
double RunBatch(Step step, int n)
{
    double total = 0;
    for (int i = 0; i < n; i++) {
        double t = step();
        if (t < 0)
            return -1;
        total += t;
    }
    return total;
}

template <class Measure, class Baseline>
void RunPaired(benchmark::State& st, Measure measure, Baseline baseline)
{
    // Calls per batch, from one call of each.
    double m1 = measure(), b1 = baseline();
    if (m1 < 0 || b1 < 0) {
        st.SkipWithError("a paired step failed");
        return;
    }
    int nm = std::max(1, (int)(kPairedBatch / std::max(m1, 1e-7)));
    int nb = std::max(1, (int)(kPairedBatch / std::max(b1, 1e-7)));
    double sumM = 0, sumB = 0;
    for (auto _ : st) {
        double tm, tb;
        if (st.iterations() % 2 == 0) {
            tm = RunBatch(measure, nm);
            tb = RunBatch(baseline, nb);
        } else {
            tb = RunBatch(baseline, nb);
            tm = RunBatch(measure, nm);
        }
        if (tm < 0 || tb < 0) {
            st.SkipWithError("a paired step failed");
            break;
        }
        st.SetIterationTime(tm + tb);
        sumM += tm / nm;
        sumB += tb / nb;
    }
    st.counters["measure_us"] = benchmark::Counter(sumM * 1e6, benchmark::Counter::kAvgIterations);
    st.counters["baseline_us"] = benchmark::Counter(sumB * 1e6, benchmark::Counter::kAvgIterations);
    st.counters["ratio"] = sumB > 0 ? sumM / sumB : -1;
}

// A paired step from step (a function returning whether it went well): the
// seconds of one call, or -1.
template <class Step>
auto Timed(Step step)
{
    return [step] {
        auto t = std::chrono::steady_clock::now();
        bool ok = step();
        double s = Seconds(t);
        return ok ? s : -1;
    };
}

// Runs step (a function returning whether it went well) in every iteration.
template <class Step>
void RunSteps(benchmark::State& st, Step step, const char* failure)
{
    for (auto _ : st) {
        if (!step()) {
            st.SkipWithError(failure);
            break;
        }
    }
}

// ---------------------------------------------------------- typed messages

template <class T, void (*Fill)(T&)>
std::string SampleXml()
{
    T m;
    Fill(m);
    return TypedXml(m);
}

// typed ToMsg + ToXml into a fresh stream, as a call does; the bytes written,
// or -1.
template <class T>
int64_t StepToMsgToXml(T& req)
{
    CMsg* m = req.ToMsg();
    CStream s;
    if (m == NULL || m->ToXml(&s, false, false, 1) < 0) {
        delete m;
        return -1;
    }
    benchmark::DoNotOptimize(s.m_pData);
    delete m;
    return s.m_iSize;
}

template <class T, void (*Fill)(T&)>
void BM_TypedToMsgToXml(benchmark::State& st)
{
    T req;
    Fill(req);
    int64_t bytes = 0;
    RunSteps(st, [&] { return (bytes = StepToMsgToXml(req)) >= 0; }, "ToMsg/ToXml failed");
    st.SetBytesProcessed(st.iterations() * bytes);
}

template <class T, void (*Fill)(T&)>
void BM_TypedToMsgOnly(benchmark::State& st)
{
    T req;
    Fill(req);
    for (auto _ : st)
        delete req.ToMsg();
}

template <class T, void (*Fill)(T&)>
void BM_ToXmlOnly(benchmark::State& st)
{
    T req;
    Fill(req);
    std::unique_ptr<CMsg> m(req.ToMsg());
    for (auto _ : st) {
        CStream s;
        m->ToXml(&s, false, false, 1);
        benchmark::DoNotOptimize(s.m_pData);
    }
}

// LoadXml into a new message, as a call does, then typed Load.
template <class T>
bool StepLoadXmlLoad(const std::string& xml)
{
    CMsg* m = new CMsg(0, 0, 0, MA_GetMsgDic());
    T out;
    bool ok = m->LoadXml(xml.c_str()) >= 0 && out.Load(m) == 0;
    benchmark::DoNotOptimize(out.m_iMsgNum);
    delete m;
    return ok;
}

template <class T, void (*Fill)(T&)>
void BM_LoadXmlTypedLoad(benchmark::State& st)
{
    std::string xml = SampleXml<T, Fill>();
    RunSteps(st, [&] { return StepLoadXmlLoad<T>(xml); }, "LoadXml/Load failed");
    st.SetBytesProcessed(st.iterations() * (int64_t)xml.size());
}

// The message reader alone.
template <class T, void (*Fill)(T&)>
void BM_LoadXmlOnly(benchmark::State& st)
{
    std::string xml = SampleXml<T, Fill>();
    RunSteps(
        st,
        [&] {
            std::unique_ptr<CMsg> m(new CMsg(0, 0, 0, MA_GetMsgDic()));
            bool ok = m->LoadXml(xml.c_str()) >= 0;
            benchmark::DoNotOptimize(m->m_iRootMsgNum);
            return ok;
        },
        "LoadXml failed");
    st.SetBytesProcessed(st.iterations() * (int64_t)xml.size());
}

template <class T, void (*Fill)(T&)>
void BM_TypedLoadOnly(benchmark::State& st)
{
    T req;
    Fill(req);
    std::unique_ptr<CMsg> m(req.ToMsg());
    for (auto _ : st) {
        T out;
        out.Load(m.get());
        benchmark::DoNotOptimize(out.m_iMsgNum);
    }
}

// The floor of LoadXml: the kit's cheapest parse and the least memory work of
// the layout.
template <class T, void (*Fill)(T&)>
void BM_Floor_ParseAndTree(benchmark::State& st)
{
    std::string xml = SampleXml<T, Fill>();
    RunSteps(st, [&] { return FloorParse(xml.data(), xml.size()); }, "parse failed");
}

// The floor of a typed Load: the same typed message filled by hand, and freed.
template <class T, void (*Fill)(T&)>
bool StepFloorFill()
{
    T out;
    Fill(out);
    benchmark::DoNotOptimize(out.m_iMsgNum);
    return true;
}

template <class T, void (*Fill)(T&)>
void BM_Floor_TypedFill(benchmark::State& st)
{
    RunSteps(st, StepFloorFill<T, Fill>, "fill failed");
}

template <class T, void (*Fill)(T&)>
void BM_Baseline_Sax2EmptyHandler(benchmark::State& st)
{
    std::string xml = SampleXml<T, Fill>();
    RunSteps(st, [&] { return Sax2EmptyParse(xml.data(), xml.size()); }, "parse failed");
    st.SetBytesProcessed(st.iterations() * (int64_t)xml.size());
    st.counters["xml_bytes"] = (double)xml.size();
}

// The two message measures, each paired with the baseline parse of the same text.
template <class T, void (*Fill)(T&)>
void BM_Paired_LoadXmlTypedLoad(benchmark::State& st)
{
    std::string xml = SampleXml<T, Fill>();
    RunPaired(st, Timed([&] { return StepLoadXmlLoad<T>(xml); }),
              Timed([&] { return Sax2EmptyParse(xml.data(), xml.size()); }));
}

template <class T, void (*Fill)(T&)>
void BM_Paired_TypedToMsgToXml(benchmark::State& st)
{
    T req;
    Fill(req);
    std::string xml = TypedXml(req);
    RunPaired(st, Timed([&] { return StepToMsgToXml(req) >= 0; }),
              Timed([&] { return Sax2EmptyParse(xml.data(), xml.size()); }));
}

// The floor of the read (the parse and least tree, then the typed fill by hand),
// paired with the same baseline.
template <class T, void (*Fill)(T&)>
void BM_Paired_Floor(benchmark::State& st)
{
    std::string xml = SampleXml<T, Fill>();
    RunPaired(st, Timed([&] { return FloorParse(xml.data(), xml.size()) && StepFloorFill<T, Fill>(); }),
              Timed([&] { return Sax2EmptyParse(xml.data(), xml.size()); }));
}

// --------------------------------------------------------------- dictionary

// Seconds of the full dictionary's load into a fresh CMsgDic (its teardown is
// not timed), or -1.
double TimeInitDictionary()
{
    std::unique_ptr<CMsgDic> d(new CMsgDic);
    auto t = std::chrono::steady_clock::now();
    try {
        d->InitDictionary(g_env.sDictPath.c_str());
    } catch (CException&) {
        return -1;
    }
    return Seconds(t);
}

void BM_InitDictionary(benchmark::State& st)
{
    for (auto _ : st) {
        double s = TimeInitDictionary();
        if (s < 0) {
            st.SkipWithError("dictionary load failed");
            break;
        }
        st.SetIterationTime(s);
    }
}

// The file read (the reader InitDictionary uses) and the parse of the same bytes.
bool StepSax2Dictionary(CStream& text)
{
    return MA_ReadFile(g_env.sDictPath.c_str(), READFILE_MAX_DICTIONARY, text) == READFILE_OK &&
           Sax2EmptyParse(text.m_pData, (size_t)text.m_iSize);
}

void BM_Baseline_Sax2Dictionary(benchmark::State& st)
{
    CStream text(0, 512);
    RunSteps(st, [&] { return StepSax2Dictionary(text); }, "dictionary read/parse failed");
    st.counters["dict_bytes"] = (double)text.m_iSize;
}

// The full dictionary load paired with its baseline; the teardown is not timed.
void BM_Paired_InitDictionary(benchmark::State& st)
{
    CStream text(0, 512);
    RunPaired(st, TimeInitDictionary, Timed([&] { return StepSax2Dictionary(text); }));
}

// ---------------------------------------------------------------- transport

int ConnectLoopback(int port)
{
    int c = socket(AF_INET, SOCK_STREAM, 0);
    if (c < 0)
        return -1;
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    timeval tv = {10, 0};   // a case that goes wrong fails rather than hangs
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((unsigned short)port);
    if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(c);
        return -1;
    }
    return c;
}

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

bool ReadExact(int fd, char* p, size_t n)
{
    while (n > 0) {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= (size_t)r;
    }
    return true;
}

long long HeaderField(const char* hdr, int offset, int width)
{
    char sz[16];
    memcpy(sz, hdr + offset, (size_t)width);
    sz[width] = '\0';
    return strtoll(sz, NULL, 10);
}

// Reads one packet (header, body as its total length says, trailer).
bool ReadPacket(int fd, std::string& out)
{
    out.assign(kHeader, '\0');
    if (!ReadExact(fd, &out[0], kHeader))
        return false;
    long long total = HeaderField(out.data(), 12, 10);
    if (total < kHeader || total > (256LL << 20))
        return false;
    out.resize((size_t)total + kTrailer);
    return ReadExact(fd, &out[kHeader], out.size() - kHeader);
}

// One exchange as the kit makes it: connect, send the packet, read the answer.
bool RawExchange(int port, const std::string& packet, std::string& reply)
{
    int c = ConnectLoopback(port);
    if (c < 0)
        return false;
    bool ok = WriteAll(c, packet.data(), packet.size()) && ReadPacket(c, reply);
    close(c);
    return ok;
}

// Per connection: read the request's bytes, answer with fixed bytes, close.
struct T_FixedServer {
    int fd = -1;
    int port = 0;
    std::string sAnswer;
    size_t nRequest = 0;
    std::atomic<bool> stop{false};
    std::thread th;

    bool Start(size_t nReq, const std::string& answer)
    {
        nRequest = nReq;
        sAnswer = answer;
        fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || listen(fd, 16) != 0) {
            close(fd);
            return false;
        }
        port = ntohs(a.sin_port);
        th = std::thread([this] {
            std::string buf(nRequest, '\0');
            for (;;) {
                int c = accept(fd, nullptr, nullptr);
                if (c < 0) {
                    if (stop)
                        break;
                    continue;
                }
                int on = 1;
                setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                if (ReadExact(c, &buf[0], nRequest))
                    WriteAll(c, sAnswer.data(), sAnswer.size());
                shutdown(c, SHUT_RDWR);
                close(c);
            }
        });
        return true;
    }
    void Stop()
    {
        stop = true;
        shutdown(fd, SHUT_RDWR);
        close(fd);
        th.join();
    }
};

// The deflate of the request body, with the zlib call and level of the transport.
bool StepDeflate(const std::string& xml)
{
    uLong bound = compressBound((uLong)xml.size());
    unsigned char* zip = new unsigned char[bound];
    uLongf room = bound;
    bool ok = compress(zip, &room, (const Bytef*)xml.data(), (uLong)xml.size()) == Z_OK;
    benchmark::DoNotOptimize(zip);
    delete[] zip;
    return ok;
}

// The inflate of the reply body as the stand-in server sends it.
bool ReplyIsCompressed()
{
    const std::string& rep = g_env.sRepPacket;
    return rep.size() >= (size_t)(kHeader + kTrailer) && rep[88] == 'Y';
}

bool StepInflate()
{
    const std::string& rep = g_env.sRepPacket;
    long long plain = HeaderField(rep.data(), 89, 10);
    const Bytef* body = (const Bytef*)rep.data() + kHeader;
    uLong bodyLen = (uLong)(rep.size() - kHeader - kTrailer);
    char* out = new char[(size_t)plain + 1];
    uLongf len = (uLongf)plain;
    bool ok = uncompress((Bytef*)out, &len, body, bodyLen) == Z_OK;
    benchmark::DoNotOptimize(out);
    delete[] out;
    return ok;
}

// The round trip is the iteration's time. Each iteration then times every
// part once more, outside that time, so that the call and its parts see the
// machine alike (its speed swings by half over minutes); the parts go into
// counters, in microseconds per iteration.
void BM_CallServiceRoundTrip(benchmark::State& st)
{
    M_RateCrvB req;
    FillLargeCurve(req);
    std::string xml = TypedXml(req);
    T_FixedServer fixed;
    if (!ReplyIsCompressed() || !fixed.Start(g_env.sReqPacket.size(), g_env.sRepPacket)) {
        st.SkipWithError("reply is not compressed, or no fixed server");
        return;
    }
    g_env.pServer->ClearScript();
    enum { TOXML, DEFLATE, RAW, STANDIN, INFLATE, LOAD, PARTS };
    double part[PARTS] = {};
    std::string reply;
    for (auto _ : st) {
        auto t = std::chrono::steady_clock::now();
        {
            M_RateCrvB res;
            CSvcClientError err;
            if (CSvcClient::CallService(kEchoService, &req, &res, &err) != 0) {
                st.SkipWithError(err.GetText().ToStr());
                break;
            }
        }
        st.SetIterationTime(Seconds(t));

        bool ok = true;
        auto timePart = [&](int k, auto step) {
            double s = ok ? Timed(step)() : -1;
            ok = s >= 0;
            part[k] += ok ? s : 0;
        };
        timePart(TOXML, [&] { return StepToMsgToXml(req) >= 0; });
        timePart(DEFLATE, [&] { return StepDeflate(xml); });
        // The two exchanges take turns at going first.
        for (int i = 0; i < 2; i++) {
            bool raw = (i == 0) == (st.iterations() % 2 == 0);
            timePart(raw ? RAW : STANDIN,
                     [&] { return RawExchange(raw ? fixed.port : g_env.iServerPort, g_env.sReqPacket, reply); });
        }
        timePart(INFLATE, StepInflate);
        timePart(LOAD, [&] { return StepLoadXmlLoad<M_RateCrvB>(xml); });
        if (!ok) {
            st.SkipWithError("a part of the round trip failed");
            break;
        }
    }
    fixed.Stop();
    const char* names[PARTS] = {"part_toxml_us", "part_deflate_us", "part_raw_us",
                                "part_standin_us", "part_inflate_us", "part_load_us"};
    for (int i = 0; i < PARTS; i++)
        st.counters[names[i]] = benchmark::Counter(part[i] * 1e6, benchmark::Counter::kAvgIterations);
}

// Every case is timed by the clock on the wall, so that the ratios compare like
// with like; the paired cases, the round trip and the dictionary load time the
// part they measure themselves.
void Add(const std::string& name, void (*fn)(benchmark::State&), benchmark::TimeUnit unit = benchmark::kMicrosecond)
{
    if (name.compare(0, 10, "BM_Paired_") == 0 || name == "BM_InitDictionary")
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(unit)->UseManualTime();
    else
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(unit)->UseRealTime();
}

template <class T, void (*Fill)(T&)>
void RegisterMessageCases(const char* tag)
{
    struct T_Case {
        const char* name;
        void (*fn)(benchmark::State&);
    };
    const T_Case cases[] = {
        {"BM_TypedToMsgToXml/", &BM_TypedToMsgToXml<T, Fill>},
        {"BM_LoadXmlTypedLoad/", &BM_LoadXmlTypedLoad<T, Fill>},
        {"BM_Baseline_Sax2EmptyHandler/", &BM_Baseline_Sax2EmptyHandler<T, Fill>},
        {"BM_Paired_TypedToMsgToXml/", &BM_Paired_TypedToMsgToXml<T, Fill>},
        {"BM_Paired_LoadXmlTypedLoad/", &BM_Paired_LoadXmlTypedLoad<T, Fill>},
        {"BM_TypedToMsgOnly/", &BM_TypedToMsgOnly<T, Fill>},
        {"BM_ToXmlOnly/", &BM_ToXmlOnly<T, Fill>},
        {"BM_LoadXmlOnly/", &BM_LoadXmlOnly<T, Fill>},
        {"BM_TypedLoadOnly/", &BM_TypedLoadOnly<T, Fill>},
        {"BM_Floor_ParseAndTree/", &BM_Floor_ParseAndTree<T, Fill>},
        {"BM_Floor_TypedFill/", &BM_Floor_TypedFill<T, Fill>},
        {"BM_Paired_Floor/", &BM_Paired_Floor<T, Fill>},
    };
    for (const T_Case& c : cases)
        Add(std::string(c.name) + tag, c.fn);
}

}  // namespace

bool CapturePackets(std::string& err)
{
    M_RateCrvB req, res;
    FillLargeCurve(req);
    g_env.pServer->ClearScript();
    CSvcClientError e;
    if (CSvcClient::CallService(kEchoService, &req, &res, &e) != 0) {
        err = std::string("CallService: ") + e.GetText().ToStr();
        return false;
    }
    char hdr[kHeader + 1];
    if (!g_env.pServer->GetLastHeader(hdr)) {
        err = "no request header";
        return false;
    }
    char* x = g_env.pServer->GetLastXml();
    std::string xml(x);
    delete[] x;

    // The request body as the transport makes it.
    std::string body = xml;
    if (hdr[88] == 'Y') {
        uLongf room = compressBound((uLong)xml.size());
        body.assign(room, '\0');
        if (compress((Bytef*)&body[0], &room, (const Bytef*)xml.data(), (uLong)xml.size()) != Z_OK) {
            err = "compress";
            return false;
        }
        body.resize(room);
    }
    if ((int)body.size() != g_env.pServer->GetLastWireBodyLen()) {
        err = "request body differs from what the kit sent";
        return false;
    }
    unsigned int sum = 0;
    for (int i = 0; i < kHeader; i++)
        sum += (unsigned char)hdr[i];
    for (unsigned char ch : body)
        sum += ch;
    char trailer[8];
    snprintf(trailer, sizeof(trailer), "%03u", sum % 256);
    g_env.sReqPacket.assign(hdr, kHeader);
    g_env.sReqPacket += body;
    g_env.sReqPacket.append(trailer, kTrailer);

    if (!RawExchange(g_env.iServerPort, g_env.sReqPacket, g_env.sRepPacket)) {
        err = "raw exchange with the stand-in server";
        return false;
    }
    char problem[256];
    g_env.pServer->GetLastProblem(problem, sizeof(problem));
    if (problem[0] != '\0') {
        err = std::string("stand-in server: ") + problem;
        return false;
    }
    return true;
}

void RegisterCases()
{
    RegisterMessageCases<M_StarAutoPlain, FillAutoCall>("autocall");
    RegisterMessageCases<M_RateCrvB, FillLargeCurve>("curve");
    RegisterMessageCases<M_ValOut, FillValOut>("result");
    Add("BM_InitDictionary", BM_InitDictionary, benchmark::kMillisecond);
    Add("BM_Baseline_Sax2Dictionary", BM_Baseline_Sax2Dictionary, benchmark::kMillisecond);
    Add("BM_Paired_InitDictionary", BM_Paired_InitDictionary, benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CallServiceRoundTrip", BM_CallServiceRoundTrip)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
}

}  // namespace bench
