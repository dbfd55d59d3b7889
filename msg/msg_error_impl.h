#ifndef SVCKIT_MSG_ERROR_IMPL_H
#define SVCKIT_MSG_ERROR_IMPL_H

#include "msg_error.h"

// Records what e->SetLastError(code, "tagnum=%d<suffix>", tag), cheaper: the
// reads of absent tags take this path. suffix holds no '%'.
void MA_SetTagError(CLastError* e, int code, int tag, const char* suffix);

// The record a CLastError keeps: an Error, and the kind of the list whose
// record it is (0: any other object, and every plain list). The lists the kit
// makes for messages start with the shared record of their kind, never written
// and never freed; their first error takes a record of their own, of the same
// kind.
struct MA_ErrorRec : public Error {
    unsigned char m_cKind;
    bool m_bShared;

    explicit MA_ErrorRec(unsigned char kind = 0, bool shared = false) : m_cKind(kind), m_bShared(shared) {}

    static unsigned char KindOf(const Error* e) { return e != 0 ? static_cast<const MA_ErrorRec*>(e)->m_cKind : 0; }
};

enum { MA_SHARED_KINDS = 4 };
// The shared record of kind (1 to MA_SHARED_KINDS - 1).
Error* MA_SharedErrorRec(unsigned char kind);

#endif
