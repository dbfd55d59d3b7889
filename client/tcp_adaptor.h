#ifndef SVCKIT_TCP_ADAPTOR_H
#define SVCKIT_TCP_ADAPTOR_H

#include "adaptor.h"

// TCP transport: writes and reads whole packets (header, body, trailer).
class CTcpAdaptor : public CAdaptor {
public:
    CTcpAdaptor();
    virtual ~CTcpAdaptor();
    virtual int SendTo(CAdaptor::T_PacketInfo* p_pInfo, int p_iTimeOut);
    virtual int ReceiveFrom(CAdaptor::T_PacketInfo* p_pInfo, int p_iTimeOut);
};

#endif
