#ifndef SVCKIT_STANDIN_SERVER_H
#define SVCKIT_STANDIN_SERVER_H

// A stand-in pricing server for tests and examples. It listens on 127.0.0.1
// only, reads one request packet per connection and answers it from a
// script: one action per connection, in order; once the script is used up
// it echoes. It stops by itself after a bounded number of connections or
// when its time limit has passed.

#include <stddef.h>

class CStandinServer {
public:
    enum E_Action {
        ACT_ECHO = 0,            // send the request body back as it came
        ACT_REPLY,               // send a given reply XML
        ACT_REFUSE,              // send message 10 (code, text, reference)
        ACT_CLOSE,               // close before the reply header
        ACT_SILENT,              // send nothing, keep the connection open
        ACT_STALL_BODY,          // header and half the body, then nothing
        ACT_STALL_TRAILER,       // header and body, then nothing
        ACT_BAD_BEGIN,           // wrong begin string
        ACT_BAD_CHECKSUM,        // wrong trailer
        ACT_BAD_DEFLATE,         // flagged compressed, body does not inflate
        ACT_LONG_DECLARED,       // total length far beyond the body sent
        ACT_HUGE_DECLARED,       // total length beyond any sane bound
        ACT_HUGE_UNCOMPRESSED,   // uncompressed length beyond any sane bound
        ACT_SHORT_TOTAL          // total length below the header size
    };

    CStandinServer();
    ~CStandinServer();

    // Binds 127.0.0.1 on the given port (0: any free port) and listens.
    // Returns the port, or -1 with errno set.
    int Listen(int p_iPort);
    int GetPort() const;

    // Serves until p_iMaxConn connections were handled (0: no bound) or
    // p_iSeconds have passed (0: no limit) or Stop() is called.
    void Serve(int p_iMaxConn, int p_iSeconds);

    // Listen and Serve on a thread of its own; returns the port or -1.
    int Start(int p_iMaxConn, int p_iSeconds);
    void Stop();
    // Stop, and close the listening socket (connections are refused);
    // a later Start() listens again on the same port.
    void Shutdown();

    // An echoing server in a process of its own, forked from the caller and
    // ended with it, serving for up to p_iSeconds: a caller that forks later
    // then holds no thread of the server, nor any lock one of them may take.
    // Returns the port and sets *p_pPid, or returns -1.
    static int StartInChild(int p_iSeconds, int* p_pPid);

    // Script.
    void AddAction(int p_eAction);
    void AddReply(const char* p_szXml);
    // A reply body of p_nLen bytes, zero bytes included.
    void AddReply(const char* p_pBody, size_t p_nLen);
    // p_szText NULL: the refusal carries no reason text (tag 7).
    void AddRefuse(int p_iCode, const char* p_szText, int p_iRef);
    void ClearScript();

    // What the server saw last (copies; safe while serving).
    int GetRequestCount() const;
    // 128 header bytes and a terminating zero into p_szOut (129 bytes).
    bool GetLastHeader(char* p_szOut) const;
    // Request XML, uncompressed; the caller frees it with delete[].
    char* GetLastXml() const;
    int GetLastWireBodyLen() const;
    // Problem found in the last request ("" when it was sound).
    void GetLastProblem(char* p_szOut, int p_iSize) const;

    // Writes "PORT <n>\n" to stdout and flushes it.
    void ReportPort() const;

private:
    CStandinServer(const CStandinServer&);
    CStandinServer& operator=(const CStandinServer&);

    struct T_Impl;
    T_Impl* m_pImpl;
};

#endif
