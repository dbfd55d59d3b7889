/*
 * Sets up and tears down the process-wide state the schema tests run on, as a GoogleTest global
 * environment registered during static initialisation. SetUp depends on its order: the key file
 * and the listening server come first, because Initialize takes the file's path and the port that
 * Start returned. The server pointer and directory name are file statics shared with TearDown and
 * SE_Server, which returns null outside that span.
 */
#include "schema_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>

#include "ccrypt.h"
#include "exception.h"
#include "msg_dic.h"
#include "standin_server.h"
#include "svcclient.h"

namespace {

CStandinServer* s_pServer = nullptr;
std::string s_sDir;

class SchemaEnv : public ::testing::Environment {
public:
    void SetUp() override {
        char tmpl[] = "/tmp/schema_tests.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        s_sDir = tmpl;
        std::string key = s_sDir + "/user.key";
        CString err;
        ASSERT_GE(CCrypt::WriteUserKeyFile(key.c_str(), SE_UserKey(), err), 0) << err.ToStr();

        s_pServer = new CStandinServer;
        int port = s_pServer->Start(0, 3600);
        ASSERT_GT(port, 0);
        CSvcClientError e;
        ASSERT_EQ(0, CSvcClient::Initialize(key.c_str(), SCHEMA_DICTIONARY, "127.0.0.1", port, 10, &e))
            << e.GetText().ToStr();
        try {
            MA_GetMsgDic()->InitDictionary(FRAME_DICTIONARY);
        } catch (CException& x) {
            FAIL() << "frame dictionary: " << x.GetText();
        }
    }
    // Both guards cover a SetUp that stopped early. The key file goes first, as rmdir removes only
    // an empty directory.
    void TearDown() override {
        if (s_pServer) {
            s_pServer->Shutdown();
            delete s_pServer;
            s_pServer = nullptr;
        }
        if (!s_sDir.empty()) {
            std::string key = s_sDir + "/user.key";
            unlink(key.c_str());
            rmdir(s_sDir.c_str());
        }
    }
};

::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new SchemaEnv);

}  // namespace

CStandinServer* SE_Server() { return s_pServer; }
const char* SE_UserKey() { return "SCHEMA-TEST-KEY-000000001"; }
