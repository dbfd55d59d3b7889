// Packet reader: the input is what the peer sends on the connection, read
// by the TCP transport's reply reader from one end of a socket pair.

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tcp_adaptor.h"

// Bodies above this are refused before anything is allocated; a small bound
// keeps each run short while the bound check itself stays exercised.
static const long long kMaxBody = 1 << 20;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CAdaptor::SetMaxBodySize(kMaxBody);
    return 0;
}

// Sends the rest of the input blocking, then ends the peer's side.
static void SendRest(int p_iSock, const uint8_t* p_pData, size_t p_nSize)
{
    int iFlags = fcntl(p_iSock, F_GETFL);
    fcntl(p_iSock, F_SETFL, iFlags & ~O_NONBLOCK);
    while (p_nSize > 0) {
        ssize_t n = send(p_iSock, p_pData, p_nSize, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;   // the reader has gone
        p_pData += n;
        p_nSize -= (size_t)n;
    }
    shutdown(p_iSock, SHUT_WR);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        abort();
    int iPeer = sv[1];

    // Whatever fits in the socket buffer goes at once; a writer thread
    // handles a longer input.
    fcntl(iPeer, F_SETFL, fcntl(iPeer, F_GETFL) | O_NONBLOCK);
    size_t nSent = 0;
    while (nSent < size) {
        ssize_t n = send(iPeer, data + nSent, size - nSent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        nSent += (size_t)n;
    }
    std::thread writer;
    if (nSent < size)
        writer = std::thread(SendRest, iPeer, data + nSent, size - nSent);
    else
        shutdown(iPeer, SHUT_WR);

    {
        CTcpAdaptor ad;
        ad.m_iSock = sv[0];
        // A peer may send several packets on one connection.
        for (int i = 0; i < 4; i++) {
            CAdaptor::T_PacketInfo info;
            int iRet = ad.ReceiveFrom(&info, 1);
            if (iRet != 0) {
                if (iRet > 0)
                    abort();
                ad.GetLastError();
                break;
            }
            if (info.cBody.m_iSize < 0 || info.cBody.m_iSize > kMaxBody)
                abort();
        }
        ad.Disconnect();
    }
    if (writer.joinable())
        writer.join();
    close(iPeer);
    return 0;
}
