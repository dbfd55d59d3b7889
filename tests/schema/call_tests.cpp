// Typed service calls over loopback against the stand-in server.
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "fill.h"
#include "schema_env.h"
#include "standin_server.h"
#include "svcclient.h"
#include "M_RateCrvB.h"
#include "M_Greeks.h"
#include "M_SysReject.h"
#include "M_TstMissing.h"

// fill.h does not declare these two, so the parameter types here must match the definitions or the
// link fails.
bool Fill_M_RateCrvB(M_RateCrvB& o, int d);
bool Fill_M_Greeks(M_Greeks& o, int d);

namespace {

// The length comes from m_iSize, so the text does not depend on a terminator in the stream.
std::string Xml(CMsg* m) {
    CStream s(0, 512);
    m->ToXml(&s, false, false, 1);
    return std::string(s.m_pData, s.m_iSize);
}

// ToMsg hands over a message the caller must free, or null on failure, which becomes an empty
// string here.
std::string Xml(CMsgBase& o) {
    std::unique_ptr<CMsg> m(o.ToMsg());
    return m ? Xml(m.get()) : std::string();
}

// The buffer from GetLastXml belongs to the caller and is freed with delete[].
std::string LastRequestXml() {
    char* p = SE_Server()->GetLastXml();
    std::string s = p ? p : "";
    delete[] p;
    return s;
}

// The tests share one server, so SetUp clears the script before each of them; a reply left queued
// by one test would otherwise answer the next.
class SchemaCall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, SE_Server());
        SE_Server()->ClearScript();
        ASSERT_TRUE(Fill_M_RateCrvB(req, 3));
    }
    M_RateCrvB req;
};

TEST_F(SchemaCall, RequestOutResultBack) {
    M_Greeks greeks;
    ASSERT_TRUE(Fill_M_Greeks(greeks, 3));
    SE_Server()->AddReply(Xml(greeks).c_str());

    M_Greeks res;
    CSvcClientError err;
    ASSERT_EQ(0, CSvcClient::CallService(77, &req, &res, &err)) << err.GetText().ToStr();
    EXPECT_EQ(0, err.GetCode());
    EXPECT_EQ(Xml(req), LastRequestXml());
    EXPECT_STREQ(FT_Dump(greeks).ToStr(), FT_Dump(res).ToStr());
}

// Two codes are kept apart: -4 says that the call was refused, and the server's own -901 arrives
// in err. The result object still dumps like a new one.
TEST_F(SchemaCall, RefusalIsReported) {
    SE_Server()->AddRefuse(-901, "service closed", 3474);
    M_Greeks res;
    CSvcClientError err;
    EXPECT_EQ(-4, CSvcClient::CallService(77, &req, &res, &err));
    EXPECT_EQ(-901, err.GetCode());
    EXPECT_STREQ("service closed", err.GetText().ToStr());
    EXPECT_EQ(3474, err.GetRefSvcNum());
    EXPECT_STREQ(FT_Dump(M_Greeks()).ToStr(), FT_Dump(res).ToStr());
}

// The refusal as a message: CallServiceByMsg leaves message 10 in the reply,
// which M_SysReject reads.
TEST_F(SchemaCall, RefusalThroughCallServiceByMsg) {
    SE_Server()->AddRefuse(-902, "no licence", 3474);
    std::unique_ptr<CMsg> in(req.ToMsg());
    ASSERT_TRUE(in);
    // The reply starts as number 0. M_SysReject loads only number 10, so its success also shows
    // that the call changed the number.
    CMsg reply(0, 0, 0, MA_GetMsgDic());
    CSvcClientError err;
    EXPECT_EQ(-4, CSvcClient::CallServiceByMsg(77, in.get(), &reply, &err));
    M_SysReject rej;
    ASSERT_EQ(0, rej.Load(&reply)) << rej.m_sErrText.ToStr();
    EXPECT_EQ(-902, rej.iSysCode.Get());
    EXPECT_STREQ("no licence", rej.sSysReasonText.ToStr());
    EXPECT_EQ(3474, rej.iSysRefMsgNo.Get());
}

// The echo sends the request back, so M_Greeks, number 2161, is offered 3474 and its Load text is
// passed on in err.
TEST_F(SchemaCall, ReplyOfAnotherClass) {
    SE_Server()->AddAction(CStandinServer::ACT_ECHO);
    M_Greeks res;
    CSvcClientError err;
    EXPECT_EQ(-5, CSvcClient::CallService(77, &req, &res, &err));
    EXPECT_EQ(-1, err.GetCode());
    EXPECT_STREQ("invalid input message of service(3474,2161)", err.GetText().ToStr());
}

TEST_F(SchemaCall, RequestThatCannotBeConverted) {
    M_TstMissing bad;    // tag 82 is not in the dictionary
    bad.iMissing.Set(1);
    M_Greeks res;
    CSvcClientError err;
    // An unchanged request count shows that the failure came before anything reached the server.
    int before = SE_Server()->GetRequestCount();
    EXPECT_EQ(-2, CSvcClient::CallService(77, &bad, &res, &err));
    EXPECT_EQ(-1, err.GetCode());
    EXPECT_STREQ("Input Msg is corrupted(M_TstMissing:SET_VAL_ONE(M9908.T82) fail)", err.GetText().ToStr());
    EXPECT_EQ(before, SE_Server()->GetRequestCount());
}

}  // namespace
