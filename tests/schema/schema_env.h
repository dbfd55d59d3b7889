#ifndef SCHEMA_TEST_ENV_H
#define SCHEMA_TEST_ENV_H

class CStandinServer;

// The kit is set up once per process: a stand-in server on loopback, a user
// key file and the generated dictionary (CSvcClient::Initialize), then the
// dictionary of the frame test classes.
CStandinServer* SE_Server();
const char* SE_UserKey();

#endif
