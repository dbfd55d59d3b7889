#ifndef SVCKIT_MSG_H
#define SVCKIT_MSG_H

#include <cstddef>
#include <new>
#include "cstring.h"
#include "cstream.h"
#include "cint.h"
#include "cdbl.h"
#include "cbool.h"
#include "cdate.h"
#include "int_array.h"
#include "dbl_array.h"
#include "bool_array.h"
#include "str_array.h"
#include "date_array.h"
#include "msg_error.h"
#include "msg_dic.h"
#include "msg_value.h"
#include "msg_array.h"

#define MSG_VER_LEN      16   // characters of the version text
#define MSG_MAX_DEPTH    64   // message levels of a parsed tree

// Tagged message: the values of one dictionary message, stored by tag number.
class CMsg : public CLastError {
public:
    int m_iRootMsgNum;
    int m_iMsgNum;
    int m_iParentTagNum;
    bool m_bEmpty;
    char m_szVer[MSG_VER_LEN + 1];
    CMsgValue* m_paHashBag[MSGDIC_HASH_BUCKETS];
    CMsg* m_pParent;
    CMsgArray* m_pChildren;     // non-owning record of attached sub-messages
    CMsgDic* m_pMsgDic;
    CMsgInfo* m_pMsgInfo;       // NULL in an empty receiver

    // A message number below 1 makes an empty receiver. Throws CException.
    CMsg(int msgnum, int rootMsgNum, int parentTagNum, CMsgDic* dic);
    ~CMsg();

    // Message blocks come from a small per-thread cache; any thread may free one.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

    void Init(int msgnum, int rootMsgNum, int parentTagNum);
    int AddChild(CMsg* child);
    void SetHashBag(int tag, CMsgValue* cell);
    CMsgValue* GetHashBag(int tag) const;

    // Storing by tag number.
    int SetValue(int tag, int value);
    int SetValue(int tag, double value);
    int SetValue(int tag, bool value);
    int SetValue(int tag, const char* value);
    int SetValue(int tag, CInt value);
    int SetValue(int tag, CDbl value);
    int SetValue(int tag, CBool value);
    int SetValue(int tag, CDate value);
    // Refuses with -12 a child that is this message or holds it below, and
    // one that a message holds already (another message, another tag of this
    // one, a list); with -17 a child of another number than the tag's type
    // (m<n>, single or list): a refused child stays where it was, the
    // caller's or its holder's. Set again under the single tag that holds it,
    // nothing changes; a replaced single child is freed.
    int SetValue(int tag, CMsg* child);

    // Reading by tag number.
    int GetValue(int tag, int* out);
    int GetValue(int tag, double* out);
    int GetValue(int tag, bool* out);
    int GetValue(int tag, CString* out);
    int GetValue(int tag, CInt* out);
    int GetValue(int tag, CDbl* out);
    int GetValue(int tag, CBool* out);
    int GetValue(int tag, CDate* out);
    int GetValue(int tag, CMsg** out);
    int GetValue(int tag, CIntArray* out);
    int GetValue(int tag, CDblArray* out);
    int GetValue(int tag, CBoolArray* out);
    int GetValue(int tag, CStrArray* out);
    int GetValue(int tag, CDateArray* out);
    int GetValue(int tag, CMsgArray* out);
    CMsg* GetValue(int tag);

    // Reading one element.
    int GetValueAt(int tag, int idx, int* out);
    int GetValueAt(int tag, int idx, double* out);
    int GetValueAt(int tag, int idx, bool* out);
    int GetValueAt(int tag, int idx, CString* out);
    int GetValueAt(int tag, int idx, CDate* out);
    int GetValueAt(int tag, int idx, CMsg** out);
    int GetArrSize(int tag);

    // The same by tag name.
    int SetValue(const char* name, int value);
    int SetValue(const char* name, double value);
    int SetValue(const char* name, bool value);
    int SetValue(const char* name, const char* value);
    int SetValue(const char* name, CInt value);
    int SetValue(const char* name, CDbl value);
    int SetValue(const char* name, CBool value);
    int SetValue(const char* name, CDate value);
    int SetValue(const char* name, CMsg* child);
    int GetValue(const char* name, int* out);
    int GetValue(const char* name, double* out);
    int GetValue(const char* name, bool* out);
    int GetValue(const char* name, CString* out);
    int GetValue(const char* name, CInt* out);
    int GetValue(const char* name, CDbl* out);
    int GetValue(const char* name, CBool* out);
    int GetValue(const char* name, CDate* out);
    int GetValue(const char* name, CMsg** out);
    int GetValue(const char* name, CIntArray* out);
    int GetValue(const char* name, CDblArray* out);
    int GetValue(const char* name, CBoolArray* out);
    int GetValue(const char* name, CStrArray* out);
    int GetValue(const char* name, CDateArray* out);
    int GetValue(const char* name, CMsgArray* out);
    CMsg* GetValue(const char* name);

    // Writers. ToXml returns 0, or -11 when the stream cannot grow; Dump and
    // DumpXml then throw CException -11, as they do when a line cannot be made.
    int ToXml(CStream* p_pStream, bool p_bArrTag = false, bool p_bByName = false, int p_iDepth = 1);
    void Dump(CStream* p_pStream, bool p_bByName = false, int p_iDepth = 1);
    void DumpXml(CStream* p_pStream, bool p_bByName = false, int p_iDepth = 1);

    // Reader. Returns 0, or -12 for a NULL text or a message that another holds
    // (it is left as it is); other failures throw CException and leave in the
    // message what was read before the failure (nothing, at the number it had,
    // when the root element was not read).
    int LoadXml(const char* text);
    // The same for len bytes of text, which ends at its first zero unit (a zero
    // byte, or a zero unit of UTF-16 or UCS-4), refusing a tree of more than
    // maxTreeBytes bytes (CException -21). A negative bound is no bound.
    int LoadXml(const char* text, size_t len, long long maxTreeBytes);
    void SetVer(const CString& ver);
    CMsg* MakeSubMsgEntry(int tag);
    void SetParsedData(int tag, CString text);

private:
    CMsg(const CMsg&);
    CMsg& operator=(const CMsg&);
};

// A new message of the process-wide dictionary, or NULL.
CMsg* MA_NewMsg(int msgnum);
void MA_FreeMsg(CMsg* msg);

#endif
