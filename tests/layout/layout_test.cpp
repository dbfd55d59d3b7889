// Sizes and member offsets of the classes of libbasetypes and libsvcclient.
// Each mirror below declares the published members of one class, in their
// published order and types; a class passes when its size and the offset of
// every published member equal the mirror's. Code compiled against the
// published layout (a local CMsgArray, a CMsg member read directly) depends
// on both.
#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>
#include <time.h>

#include <gtest/gtest.h>

#include "bool_array.h"
#include "cbool.h"
#include "cdate.h"
#include "cdbl.h"
#include "cint.h"
#include "cstream.h"
#include "cstring.h"
#include "date_array.h"
#include "dbl_array.h"
#include "dbl_hash.h"
#include "exception.h"
#include "int_array.h"
#include "int_hash.h"
#include "ptr_array.h"
#include "ptr_hash.h"
#include "str_array.h"
#include "str_hash.h"

#include "adaptor.h"
#include "cfg_reader.h"
#include "md5.h"
#include "msg.h"
#include "msg_array.h"
#include "msg_dic.h"
#include "msg_dic_handler.h"
#include "msg_error.h"
#include "msg_handler.h"
#include "msg_value.h"
#include "svcclient.h"
#include "svcclient_c.h"
#include "tcp_adaptor.h"

// offsetof of classes with a base or a virtual table: supported by the
// compilers used here, and exactly what is measured.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace mirror {

// libbasetypes

struct String {
    // With 8-byte pointers the members stand at 0, 8 and 12, and the size is 16 with no padding.
    char* m_pszData;
    int m_iSize;
    int m_iBufferSize;
};

// The pointer comes last here, so with 8-byte pointers 4 bytes of padding follow the three ints:
// it stands at 16 and the size is 24. Moving it to the front would shift all the members.
struct Stream {
    int m_iSize;
    int m_iBufferSize;
    int m_iGrowSize;
    char* m_pData;
};

struct Exception {
    int m_iCode;
    char m_szText[1024];
};

// The flag takes one byte and padding rounds the size from 5 to 8, so a new small member could
// hide in the padding without changing the size.
struct Int {
    int m_iValue;
    bool m_bSet;
};

struct Dbl {
    double m_dValue;
    bool m_bSet;
};

struct Bool {
    bool m_bValue;
    bool m_bSet;
};

// Nothing but single bytes, so there is no padding: the flag stands at 9 and the size is 10.
struct Date {
    char m_szDate[9];
    bool m_bSet;
};

// timeval and tm come from the system headers, so the mirror follows the platform's own sizes for
// them.
struct Time {
    struct timeval m_tvTime;
    struct tm m_tmTime;
    bool m_bSet;
};

// T is reached through a pointer only, so its size does not affect the layout. CStrArray keeps
// pointers to its strings, hence T is CString* there and m_pData a pointer to pointers.
template <class T> struct Array {
    T* m_pData;
    int m_iSize;
    int m_iBufferSize;
};

// The virtual destructor stands for the table pointer, which is all that the class holds.
struct PtrArrayItem {
    virtual ~PtrArrayItem() {}
};

// Not an Array because of the flag at the end: with 8-byte pointers it raises the size from 16 to
// 24.
struct PtrArray {
    CPtrArrayItem** m_pData;
    int m_iSize;
    int m_iBufferSize;
    bool m_bAutoDelete;
};

// Key and value are the real classes held by value, so a change in their size moves pNext in both
// node and mirror. Such a change shows in the tests of those classes, not in the node's.
template <class A> struct HashNode {
    int iHash;
    CString sKey;
    A aValue;
    HashNode* pNext;
};

// A appears only behind the bucket pointers, so the three hashes that use this mirror have one
// size.
template <class A> struct Hash {
    HashNode<A>** m_paHashBag;
    int m_iHashSize;
    int m_iDataCnt;
};

struct PtrHash {
    HashNode<CPtrArray>** m_paHashBag;
    int m_iHashSize;
    int m_iDataCnt;
    bool m_bAutoDelete;
};

// libsvcclient: message runtime

struct ErrorRecord {
    int m_iCode;
    CString m_sText;
};

struct LastError {
    ::Error* m_pLastError;
};

// The base is the real CLastError, not its mirror: a member added there would shift both sides
// alike, and only the LastError test would report it. The table lies inside the object, so with
// 8-byte pointers it takes 80000 bytes.
struct MsgDic : CLastError {
    CMsgInfo* m_paMsgInfo[10000];
};

// The base brings the virtual table pointer, so the first member stands after it and not at 0.
struct MsgInfo : CPtrArrayItem {
    int m_iMsgNum;
    CString m_sMsgName;
    CString m_sMsgVer;
    int m_iHashKey;
    CIntArray m_aTagOrder;
    CTagInfo* m_paTagInfo[128];
    CIntHash m_cNameIndex;
};

struct TagInfo {
    int m_iTagNum;
    CString m_sTagName;
    E_TagType m_eType;
    int m_iSubMsgNum;
    bool m_bArray;
    TagInfo* m_pNext;
};

// The enum is the real one, since its size decides where the flags stand.
struct MsgValue {
    int m_iTagNum;
    E_TagType m_eType;
    bool m_bSet;
    bool m_bArray;
    // The double makes the union 8 bytes wide and, on 64-bit targets, aligned to 8, so padding
    // follows the two flags.
    union {
        int32_t i;
        double d;
        bool b;
        void* p;
    } m_pValue;
    MsgValue* m_pNext;
};

// With 8-byte pointers the base takes 0 to 7, the three ints 8 to 19, the flag 20 and the version
// text 21 to 37. Two bytes of padding then bring the table to 40, so a version text 3 bytes longer
// would move everything after it.
struct Msg : CLastError {
    int32_t m_iRootMsgNum;
    int32_t m_iMsgNum;
    int32_t m_iParentTagNum;
    bool m_bEmpty;
    char m_szVer[17];
    CMsgValue* m_paHashBag[128];
    CMsg* m_pParent;
    CMsgArray* m_pChildren;
    CMsgDic* m_pMsgDic;
    CMsgInfo* m_pMsgInfo;
};

struct MsgArray : CLastError {
    CMsg** m_pData;
    int32_t m_iSize;
    int32_t m_iBufferSize;
    bool m_bAdopt;
};

// The Xerces base and the stack held by value take their sizes from the installed headers, so the
// offsets after them follow the library in use.
struct MsgDicHandler : xercesc::DefaultHandler {
    xercesc::RefVectorOf<char> m_cElemStack;
    int m_iCurMsgNum;
    CMsgDic* m_pMsgDic;
};

struct MsgHandler : xercesc::DefaultHandler {
    xercesc::RefVectorOf<char> m_cElemStack;
    CMsgDic* m_pMsgDic;
    int32_t m_iMsgNo;
    bool m_bByName;
    int32_t m_iCurTagNum;
    CMsg* m_pRootMsg;
    CMsg* m_pCurMsg;
    CPtrArray m_cMsgInfoStack;
};

// libsvcclient: transport and client

struct Adaptor {
    // Needed for the table pointer that comes before m_sHost; without it the members would start
    // at 0.
    virtual ~Adaptor() {}
    CString m_sHost;
    int m_iPort;
    int m_iSock;
    int m_iSendTimeOut;
    int m_iRecvTimeOut;
    ::Error* m_pLastError;
};

// Adds nothing, so the derived class must keep exactly the size of its base.
struct TcpAdaptor : Adaptor {
};

// The flag between two strings costs a full aligned slot: with 8-byte pointers it stands at 64 and
// the next string at 72.
struct PacketInfo {
    int iSvcNum;
    int iMsgNum;
    int iReserved;
    CString sTimeStamp;
    CString sUserKey;
    CString sReservedA;
    bool bCompressed;
    CString sReservedB;
    CString sReservedC;
    CStream cBody;
};

struct CfgReader {
    CStrHash m_cHash;
    CString m_sLastError;
};

struct SvcClientError {
    int m_iCode;
    CString m_sText;
    int m_iRefSvcNum;
};

// The text ends at 4 + 1023 = 1027, so one byte of padding puts iRefSvcNum at 1028 and the size is
// 1032.
struct CError {
    int iCode;
    char szText[1023];
    int iRefSvcNum;
};

// The buffer starts at 1 and ends before 65; 3 bytes of padding put the counts at 68, the state at
// 76 and the digest at 92, which makes 108 in all.
struct Digest {
    bool bFinalized;
    unsigned char aBuffer[64];
    uint32_t aCount[2];
    uint32_t aState[4];
    unsigned char aDigest[16];
};

}  // namespace mirror

// In a block of its own: the class's size against its mirror's, then AT for
// each published member.
#define MIRROR(Real, Mirror) \
    SCOPED_TRACE(#Real);     \
    using R = Real;          \
    using M = Mirror
// R and M are declared in the enclosing block, so two uses need separate braces. MIRROR alone sets
// the names without comparing sizes.
#define LAYOUT(Real, Mirror) \
    MIRROR(Real, Mirror);    \
    EXPECT_EQ(sizeof(R), sizeof(M)) << "size"
// Works only after LAYOUT or MIRROR in the same block. The check does not stop the test, so one
// run shows all the members that moved.
#define AT(m) EXPECT_EQ(offsetof(R, m), offsetof(M, m)) << #m

TEST(BaseLayout, StringStreamException)
{
    { LAYOUT(CString, mirror::String);
      AT(m_pszData); AT(m_iSize); AT(m_iBufferSize); }
    { LAYOUT(CStream, mirror::Stream);
      AT(m_iSize); AT(m_iBufferSize); AT(m_iGrowSize); AT(m_pData); }
    { LAYOUT(CException, mirror::Exception);
      AT(m_iCode); AT(m_szText); }
}

TEST(BaseLayout, ValuesDateTime)
{
    { LAYOUT(CInt, mirror::Int);
      AT(m_iValue); AT(m_bSet); }
    { LAYOUT(CDbl, mirror::Dbl);
      AT(m_dValue); AT(m_bSet); }
    { LAYOUT(CBool, mirror::Bool);
      AT(m_bValue); AT(m_bSet); }
    { LAYOUT(CDate, mirror::Date);
      AT(m_szDate); AT(m_bSet); }
    { LAYOUT(CTime, mirror::Time);
      AT(m_tvTime); AT(m_tmTime); AT(m_bSet); }
}

TEST(BaseLayout, Arrays)
{
    { LAYOUT(CIntArray, mirror::Array<int>);
      AT(m_pData); AT(m_iSize); AT(m_iBufferSize); }
    { LAYOUT(CDblArray, mirror::Array<double>);
      AT(m_pData); AT(m_iSize); AT(m_iBufferSize); }
    { LAYOUT(CBoolArray, mirror::Array<bool>);
      AT(m_pData); AT(m_iSize); AT(m_iBufferSize); }
    { LAYOUT(CDateArray, mirror::Array<CDate>);
      AT(m_pData); AT(m_iSize); AT(m_iBufferSize); }
    { LAYOUT(CStrArray, mirror::Array<CString*>);
      AT(m_pData); AT(m_iSize); AT(m_iBufferSize); }
    { LAYOUT(CPtrArray, mirror::PtrArray);
      AT(m_pData); AT(m_iSize); AT(m_iBufferSize); AT(m_bAutoDelete); }
    { LAYOUT(CPtrArrayItem, mirror::PtrArrayItem); }
}

TEST(BaseLayout, HashesAndNodes)
{
    { LAYOUT(CIntHash, mirror::Hash<CIntArray>);
      AT(m_paHashBag); AT(m_iHashSize); AT(m_iDataCnt); }
    { LAYOUT(CDblHash, mirror::Hash<CDblArray>);
      AT(m_paHashBag); AT(m_iHashSize); AT(m_iDataCnt); }
    { LAYOUT(CStrHash, mirror::Hash<CStrArray>);
      AT(m_paHashBag); AT(m_iHashSize); AT(m_iDataCnt); }
    { LAYOUT(CPtrHash, mirror::PtrHash);
      AT(m_paHashBag); AT(m_iHashSize); AT(m_iDataCnt); AT(m_bAutoDelete); }
    { LAYOUT(CIntHash::T_HashNode, mirror::HashNode<CIntArray>);
      AT(iHash); AT(sKey); AT(aValue); AT(pNext); }
    { LAYOUT(CDblHash::T_HashNode, mirror::HashNode<CDblArray>);
      AT(iHash); AT(sKey); AT(aValue); AT(pNext); }
    { LAYOUT(CStrHash::T_HashNode, mirror::HashNode<CStrArray>);
      AT(iHash); AT(sKey); AT(aValue); AT(pNext); }
    { LAYOUT(CPtrHash::T_HashNode, mirror::HashNode<CPtrArray>);
      AT(iHash); AT(sKey); AT(aValue); AT(pNext); }
}

TEST(MsgLayout, LastError)
{
    { LAYOUT(Error, mirror::ErrorRecord);
      AT(m_iCode); AT(m_sText); }
    { LAYOUT(CLastError, mirror::LastError);
      AT(m_pLastError); }
}

TEST(MsgLayout, Dictionary)
{
    { LAYOUT(CMsgDic, mirror::MsgDic);
      AT(m_paMsgInfo); }
    { LAYOUT(CMsgInfo, mirror::MsgInfo);
      AT(m_iMsgNum); AT(m_sMsgName); AT(m_sMsgVer); AT(m_iHashKey);
      AT(m_aTagOrder); AT(m_paTagInfo); AT(m_cNameIndex); }
    { LAYOUT(CTagInfo, mirror::TagInfo);
      AT(m_iTagNum); AT(m_sTagName); AT(m_eType); AT(m_iSubMsgNum);
      AT(m_bArray); AT(m_pNext); }
}

TEST(MsgLayout, MsgValue)
{
    LAYOUT(CMsgValue, mirror::MsgValue);
    AT(m_iTagNum); AT(m_eType); AT(m_bSet); AT(m_bArray); AT(m_pValue); AT(m_pNext);
    // AT compares only where the union starts; this line fixes its width apart from the mirror.
    EXPECT_EQ(8u, sizeof(CMsgValue::m_pValue));
}

TEST(MsgLayout, Msg)
{
    LAYOUT(CMsg, mirror::Msg);
    AT(m_iRootMsgNum); AT(m_iMsgNum); AT(m_iParentTagNum); AT(m_bEmpty);
    AT(m_szVer); AT(m_paHashBag); AT(m_pParent); AT(m_pChildren);
    AT(m_pMsgDic); AT(m_pMsgInfo);
}

TEST(MsgLayout, MsgArray)
{
    LAYOUT(CMsgArray, mirror::MsgArray);
    AT(m_pData); AT(m_iSize); AT(m_iBufferSize); AT(m_bAdopt);
}

// The published members of the two parse handlers stand at their offsets;
// each also keeps the state of a parse after them.
TEST(MsgLayout, HandlerMembers)
{
    { MIRROR(MsgDicHandler, mirror::MsgDicHandler);
      // No size check here, as the real handlers are larger than their mirrors. New state must go
      // after the published members, or these offsets change.
      AT(m_cElemStack); AT(m_iCurMsgNum); AT(m_pMsgDic); }
    { MIRROR(MsgHandler, mirror::MsgHandler);
      AT(m_cElemStack); AT(m_pMsgDic); AT(m_iMsgNo); AT(m_bByName);
      AT(m_iCurTagNum); AT(m_pRootMsg); AT(m_pCurMsg); AT(m_cMsgInfoStack); }
}

TEST(ClientLayout, Adaptors)
{
    { LAYOUT(CAdaptor, mirror::Adaptor);
      AT(m_sHost); AT(m_iPort); AT(m_iSock); AT(m_iSendTimeOut);
      AT(m_iRecvTimeOut); AT(m_pLastError); }
    { LAYOUT(CTcpAdaptor, mirror::TcpAdaptor);
      // The first and last inherited members are enough here, since the block above checks them
      // all in the base.
      AT(m_sHost); AT(m_pLastError); }
    { LAYOUT(CAdaptor::T_PacketInfo, mirror::PacketInfo);
      AT(iSvcNum); AT(iMsgNum); AT(iReserved); AT(sTimeStamp); AT(sUserKey);
      AT(sReservedA); AT(bCompressed); AT(sReservedB); AT(sReservedC); AT(cBody); }
}

TEST(ClientLayout, ConfigurationAndErrors)
{
    { LAYOUT(CCfgReader, mirror::CfgReader);
      AT(m_cHash); AT(m_sLastError); }
    { LAYOUT(CSvcClientError, mirror::SvcClientError);
      AT(m_iCode); AT(m_sText); AT(m_iRefSvcNum); }
    { LAYOUT(SvcClient_Error, mirror::CError);
      AT(iCode); AT(szText); AT(iRefSvcNum); }
}

// The digest context's members are private: its size only.
TEST(ClientLayout, DigestSize)
{
    // With equal sizes a swap of two members would still pass, so this guards the space a caller
    // reserves and not the order inside.
    EXPECT_EQ(sizeof(MD5), sizeof(mirror::Digest));
}
