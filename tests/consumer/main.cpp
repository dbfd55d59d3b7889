// Links the installed libraries and uses one type of each.
#include <cstdio>
#include "cstring.h"
#include "exception.h"
#include "msg_error.h"
#ifdef HAVE_MSGSCHEMA
#include "M_SysReject.h"
#endif

int main()
{
    CString s = CFormat("%d-%s", 7, "ok");
    // From here rc can only go from 0 to 1, so a later check that passes cannot hide an earlier
    // failure, and the exit status reports it.
    int rc = (s == "7-ok") ? 0 : 1;
    try {
        throw CException(-27, "probe");
    } catch (const CException& e) {
        if (e.GetCode() != -27) rc = 1;
    }
    if (MA_GetErrorStr(-12) == nullptr) rc = 1;
#ifdef HAVE_MSGSCHEMA
    M_SysReject rej;
    if (rej.m_iMsgNum != 10) rc = 1;
#endif
    std::printf("consumer: %s\n", rc == 0 ? "ok" : "FAILED");
    return rc;
}
