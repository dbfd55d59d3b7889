#ifndef SVCKIT_MSG_DIC_H
#define SVCKIT_MSG_DIC_H

#include "cstring.h"
#include "cstream.h"
#include "int_array.h"
#include "int_hash.h"
#include "ptr_array.h"
#include "msg_error.h"

class CHashStore;

#define MSGDIC_MAX_MSGNUM   9999   // message numbers run from 1 to this
#define MSGDIC_HASH_BUCKETS 128    // tag buckets per message

// Value type of a tag.
enum E_TagType {
    TAG_UNKNOWN = 0,
    TAG_STRING  = 1,
    TAG_INTEGER = 2,
    TAG_DOUBLE  = 3,
    TAG_BOOL    = 4,
    TAG_DATE    = 5,
    TAG_SUBMSG  = 6
};

// Definition of one tag of a message.
class CTagInfo {
public:
    int m_iTagNum;
    CString m_sTagName;
    E_TagType m_eType;
    int m_iSubMsgNum;      // element message of a sub-message tag, else 0
    bool m_bArray;         // list form
    CTagInfo* m_pNext;     // next entry of the bucket chain

    CTagInfo();
    CTagInfo(int tagnum, const char* name, E_TagType type, int subMsgNum, bool array);

    // "string", "integer", ..., "submsg", "Unknown" or "Unknown(%d)".
    static CString ReprType(E_TagType type);

private:
    CTagInfo(const CTagInfo&);
    CTagInfo& operator=(const CTagInfo&);
};

// Definition of one message: name, version, tag buckets, tag order and name index.
class CMsgInfo : public CPtrArrayItem {
public:
    int m_iMsgNum;
    CString m_sMsgName;
    CString m_sMsgVer;
    int m_iHashKey;                                  // bucket modulus, 1 to 128
    CIntArray m_aTagOrder;                           // tag numbers in definition order
    CTagInfo* m_paTagInfo[MSGDIC_HASH_BUCKETS];
    CIntHash m_cNameIndex;                           // tag name -> tag number

    CMsgInfo();
    CMsgInfo(int msgnum, const char* name, const char* ver, int hashKey);
    ~CMsgInfo() override;

    // Throws CException when memory runs out (-11, or the base types' own);
    // the steps before the failing one stay done.
    void SetTagInfo(int tagnum, const char* name, E_TagType type, int subMsgNum, bool array);

    int GetMsgNum() const;
    CString GetMsgName() const;
    int GetHashKey() const;
    int GetNoTags() const;
    int GetTagNumAt(int i) const;                    // -1 when i is out of range

    CTagInfo* GetTagInfo(int tagnum) const;          // first definition, or NULL
    bool IsDefinedTag(int tagnum) const;
    bool IsMultiTag(int tagnum) const;
    E_TagType GetTagType(int tagnum) const;
    const char* GetTagName(int tagnum) const;        // "" when undefined
    int GetTagNumByName(const char* name) const;     // -1 when undefined

    // Throws CException -11 when the stream cannot take the whole text.
    void Dump(CStream* out) const;

protected:
    // The name index built in store, which must outlive it.
    CMsgInfo(int msgnum, const char* name, const char* ver, int hashKey, CHashStore* store);

private:
    CMsgInfo(const CMsgInfo&);
    CMsgInfo& operator=(const CMsgInfo&);
};

// The message dictionary: one entry slot per message number.
class CMsgDic : public CLastError {
public:
    CMsgInfo* m_paMsgInfo[MSGDIC_MAX_MSGNUM + 1];   // slot 0 unused
    static bool m_bLoaded;                          // set by every successful load

    CMsgDic();
    ~CMsgDic();

    // Loads a dictionary file (".exml": enciphered). Throws CException.
    void InitDictionary(const char* path);

    void SetMsgInfo(int msgnum, const CString& name, const CString& ver, const CString& hash);
    void SetMsgDetail(int msgnum, int tagnum, const CString& name, const CString& type,
                      const CString& array);

    CMsgInfo* GetMsgInfo(int msgnum) const;          // NULL when undefined

    // Throws CException -11 when the stream cannot take the whole text.
    void Dump(CStream* out) const;

private:
    CMsgDic(const CMsgDic&);
    CMsgDic& operator=(const CMsgDic&);
};

// The process-wide dictionary.
CMsgDic* MA_GetMsgDic();

// Initialises the XML parser platform once per process, with the kit's panic
// handler, which throws CException -26 "XMLParser panic(<reason's text>,
// reason <n>)" where the library's own would end the process, and the kit's
// memory manager, which lets no start-up stop part-way for want of the
// library's own memory. The platform is never ended: the process's end takes
// it. Throws CException -11 "XMLParser out of memory" when the start-up cannot
// begin (a later call tries again), and -26 (or -11) when it failed inside the
// parser library, which can neither end nor finish such a platform: every
// later call throws -26 "XMLParser cannot start after a failed
// start-up(<first failure>)".
void MA_InitXmlPlatform();

#endif
