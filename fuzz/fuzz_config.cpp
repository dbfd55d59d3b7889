// Configuration reader: the input is the content of a configuration file.

#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "cfg_reader.h"
#include "fuzz_support_impl.h"
#include "svcclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string sPath = FZ_TempPath("svckit.cfg");
    FZ_WriteFile(sPath, data, size);

    CString sKeyFile, sDic, sServer, sErr;
    int iPort = -1, iTimeOut = -1;
    if (CSvcClient::ReadConfig(sPath.c_str(), sKeyFile, sDic, sServer, iPort, iTimeOut, sErr) == 0) {
        if (iTimeOut < 60)
            abort();
    } else if (sErr.GetLength() == 0) {
        abort();
    }

    // The reader itself, over keys a file may repeat.
    CCfgReader cfg;
    if (cfg.Load(sPath.c_str()) == 0) {
        CString s;
        CStrArray a;
        int i = 0;
        cfg.GetStrVal("server", &s);
        cfg.GetIntVal("timeout", &i);
        cfg.GetStrArr("server", &a);
        cfg.GetStrArr("", &a);
    }
    return 0;
}
