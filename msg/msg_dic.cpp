#include "msg_dic.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PanicHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include "decimal_core.h"
#include "exception.h"
#include "msg_dic_handler.h"
#include "msg_dic_impl.h"
#include "xml_library_impl.h"

XERCES_CPP_NAMESPACE_USE

// ---------------------------------------------------------------- CTagInfo

CTagInfo::CTagInfo()
    : m_iTagNum(0), m_eType(TAG_UNKNOWN), m_iSubMsgNum(0), m_bArray(false), m_pNext(NULL)
{
}

CTagInfo::CTagInfo(int tagnum, const char* name, E_TagType type, int subMsgNum, bool array)
    : m_iTagNum(tagnum), m_sTagName(name), m_eType(type), m_iSubMsgNum(subMsgNum),
      m_bArray(array), m_pNext(NULL)
{
}

CString CTagInfo::ReprType(E_TagType type)
{
    switch (type) {
    case TAG_UNKNOWN: return CString("Unknown");
    case TAG_STRING:  return CString("string");
    case TAG_INTEGER: return CString("integer");
    case TAG_DOUBLE:  return CString("double");
    case TAG_BOOL:    return CString("bool");
    case TAG_DATE:    return CString("date");
    case TAG_SUBMSG:  return CString("submsg");
    }
    return CFormat("Unknown(%d)", (int)type);
}

// ---------------------------------------------------------------- CMsgInfo

// A modulus outside 1..128 would index past the buckets: take 128.
static int HashKeyInRange(int hashKey)
{
    return (hashKey < 1 || hashKey > MSGDIC_HASH_BUCKETS) ? MSGDIC_HASH_BUCKETS : hashKey;
}

CMsgInfo::CMsgInfo()
    : m_iMsgNum(0), m_iHashKey(MSGDIC_HASH_BUCKETS), m_cNameIndex(1024)
{
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++)
        m_paTagInfo[i] = NULL;
}

CMsgInfo::CMsgInfo(int msgnum, const char* name, const char* ver, int hashKey)
    : CMsgInfo(msgnum, name, ver, hashKey, NULL)
{
}

CMsgInfo::CMsgInfo(int msgnum, const char* name, const char* ver, int hashKey, CHashStore* store)
    : m_iMsgNum(msgnum), m_sMsgName(name), m_sMsgVer(ver), m_iHashKey(HashKeyInRange(hashKey)),
      m_cNameIndex(1024, store)
{
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++)
        m_paTagInfo[i] = NULL;
}

CMsgInfo::~CMsgInfo()
{
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++) {
        CTagInfo* p = m_paTagInfo[i];
        while (p != NULL) {
            CTagInfo* next = p->m_pNext;
            delete p;
            p = next;
        }
        m_paTagInfo[i] = NULL;
    }
}

// ---------------------------------------------------------------- CEntryStore

#define ENTRY_FIRST_BLOCK 10240   // bytes: a name index of 1024 buckets and some tags

static size_t RoundUp8(size_t n)
{
    return (n + 7) & ~(size_t)7;
}

CEntryStore::~CEntryStore()
{
    while (m_pBlock != NULL) {
        CBlock* prev = m_pBlock->m_pPrev;
        free(m_pBlock);
        m_pBlock = prev;
    }
}

void* CEntryStore::Take(size_t bytes)
{
    bytes = RoundUp8(bytes);
    if ((size_t)(m_pEnd - m_pFree) < bytes) {
        size_t head = RoundUp8(sizeof(CBlock));
        size_t size = m_pBlock == NULL ? ENTRY_FIRST_BLOCK : m_pBlock->m_uBytes * 2;
        if (size < head + bytes)
            size = head + bytes;
        CBlock* block = static_cast<CBlock*>(malloc(size));
        if (block == NULL)
            return NULL;
        block->m_pPrev = m_pBlock;
        block->m_uBytes = size;
        m_pBlock = block;
        m_pFree = reinterpret_cast<char*>(block) + head;
        m_pEnd = reinterpret_cast<char*>(block) + size;
    }
    void* p = m_pFree;
    m_pFree += bytes;
    return p;
}

bool CEntryStore::Holds(const void* p) const
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (const CBlock* b = m_pBlock; b != NULL; b = b->m_pPrev) {
        uintptr_t lo = reinterpret_cast<uintptr_t>(b);
        if (a >= lo && a - lo < b->m_uBytes)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- CDicEntry

CDicEntry::~CDicEntry()
{
    for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++) {
        CTagInfo* p = m_paTagInfo[i];
        while (p != NULL) {
            CTagInfo* next = p->m_pNext;
            if (!m_cStore.Holds(p))
                delete p;
            else
                p->m_sTagName.~CString();
            p = next;
        }
        m_paTagInfo[i] = NULL;
    }
}

// A tag record and its name in the store, the fields written as the
// constructor leaves them (the name in a buffer of its length and a NUL, 8
// bytes when empty), since the constructor itself takes heap memory. The name's
// text is lent to it at an odd address: the string changes it in place, never
// frees it, and takes a buffer of its own when it must grow. NULL when the
// store has no room.
static CTagInfo* NewStoreTag(CEntryStore& store, int tagnum, const char* name, E_TagType type,
                             int subMsgNum, bool array)
{
    size_t len = name != NULL ? strlen(name) : 0;
    size_t text = len > 0 ? len + 1 : 8;
    char* p = static_cast<char*>(store.Take(sizeof(CTagInfo) + 1 + text));
    if (p == NULL)
        return NULL;
    CTagInfo* tag = reinterpret_cast<CTagInfo*>(p);
    char* nameText = p + sizeof(CTagInfo) + 1;   // records are aligned: this is odd
    memset(nameText, 0, text);
    if (len > 0)
        memcpy(nameText, name, len);
    tag->m_iTagNum = tagnum;
    tag->m_sTagName.m_pszData = nameText;
    tag->m_sTagName.m_iSize = (int)len;
    tag->m_sTagName.m_iBufferSize = (int)text;
    tag->m_eType = type;
    tag->m_iSubMsgNum = subMsgNum;
    tag->m_bArray = array;
    tag->m_pNext = NULL;
    return tag;
}

// Adds a tag to the order list, the name index and the end of its chain.
static void AppendTag(CMsgInfo* info, int tagnum, const char* name, E_TagType type, int subMsgNum,
                      bool array, CTagTails* tails)
{
    CDicEntry* entry = tails != NULL && tails->m_pStoreOf == info ? tails->m_pStoreOf : NULL;
    info->m_aTagOrder.Add(tagnum);
    if (info->m_cNameIndex.Set(name ? name : "", tagnum, false) == -99)
        throw CException(-11, "(CIntHash)");

    CTagInfo* tag = NULL;
    if (entry != NULL)
        tag = NewStoreTag(entry->m_cStore, tagnum, name, type, subMsgNum, array);
    if (tag == NULL)
        tag = new (std::nothrow) CTagInfo(tagnum, name, type, subMsgNum, array);
    if (tag == NULL)
        throw CException(-11, "(CTagInfo)");

    int b = (tagnum < 0 ? -tagnum : tagnum) % info->m_iHashKey;
    if (tails != NULL && tails->m_pOwner != info) {
        tails->m_pOwner = info;
        for (int i = 0; i < MSGDIC_HASH_BUCKETS; i++)
            tails->m_paTail[i] = NULL;
    }
    CTagInfo* last = tails != NULL ? tails->m_paTail[b] : NULL;
    if (last == NULL) {
        CTagInfo** pp = &info->m_paTagInfo[b];
        while (*pp != NULL)
            pp = &(*pp)->m_pNext;
        *pp = tag;
    } else {
        last->m_pNext = tag;
    }
    if (tails != NULL)
        tails->m_paTail[b] = tag;
}

void CMsgInfo::SetTagInfo(int tagnum, const char* name, E_TagType type, int subMsgNum, bool array)
{
    AppendTag(this, tagnum, name, type, subMsgNum, array, NULL);
}

int CMsgInfo::GetMsgNum() const { return m_iMsgNum; }
CString CMsgInfo::GetMsgName() const { return m_sMsgName; }
int CMsgInfo::GetHashKey() const { return m_iHashKey; }
int CMsgInfo::GetNoTags() const { return m_aTagOrder.GetSize(); }

int CMsgInfo::GetTagNumAt(int i) const
{
    if (i < 0 || i >= m_aTagOrder.GetSize())
        return -1;
    return m_aTagOrder.GetAt(i);
}

CTagInfo* CMsgInfo::GetTagInfo(int tagnum) const
{
    if (tagnum < 0)
        return NULL;
    // The full bucket count (the usual key) is a mask; any other key a division.
    static_assert((MSGDIC_HASH_BUCKETS & (MSGDIC_HASH_BUCKETS - 1)) == 0, "a power of two");
    int b = m_iHashKey == MSGDIC_HASH_BUCKETS ? (tagnum & (MSGDIC_HASH_BUCKETS - 1)) : tagnum % m_iHashKey;
    for (CTagInfo* p = m_paTagInfo[b]; p != NULL; p = p->m_pNext) {
        if (p->m_iTagNum == tagnum)
            return p;
    }
    return NULL;
}

bool CMsgInfo::IsDefinedTag(int tagnum) const
{
    return GetTagInfo(tagnum) != NULL;
}

bool CMsgInfo::IsMultiTag(int tagnum) const
{
    CTagInfo* p = GetTagInfo(tagnum);
    return p != NULL && p->m_bArray;
}

E_TagType CMsgInfo::GetTagType(int tagnum) const
{
    CTagInfo* p = GetTagInfo(tagnum);
    return p != NULL ? p->m_eType : TAG_UNKNOWN;
}

const char* CMsgInfo::GetTagName(int tagnum) const
{
    CTagInfo* p = GetTagInfo(tagnum);
    return p != NULL ? p->m_sTagName.ToStr() : "";
}

int CMsgInfo::GetTagNumByName(const char* name) const
{
    if (name == NULL)
        return -1;
    int tag = -1;
    if (const_cast<CIntHash&>(m_cNameIndex).Get(name, &tag) != 0)
        return -1;
    return tag;
}

static const char* DumpTypeName(E_TagType type, int subMsgNum, CString& buf)
{
    switch (type) {
    case TAG_STRING:  return "string";
    case TAG_INTEGER: return "integer";
    case TAG_DOUBLE:  return "double";
    case TAG_BOOL:    return "bool";
    case TAG_DATE:    return "date";
    case TAG_SUBMSG:
        buf.Format("m%04d", subMsgNum);
        return buf.ToStr();
    default:          return "unknown";
    }
}

// A line the stream cannot take ends the dump.
static void DumpLine(CStream* out, const char* text, int n)
{
    if (out->AppendData(text, n) < 0)
        throw CException(-11, "Dump: stream cannot grow(%d bytes held)", out->m_iSize);
}

void CMsgInfo::Dump(CStream* out) const
{
    if (out == NULL)
        return;
    CString line, type;
    for (int i = 0; i < GetNoTags(); i++) {
        int tag = GetTagNumAt(i);
        CTagInfo* p = GetTagInfo(tag);
        if (p == NULL)
            continue;
        line.Format("\t<tag no='%d' name='%s' type='%s' array='%s' />\n", tag,
                    p->m_sTagName.ToStr(), DumpTypeName(p->m_eType, p->m_iSubMsgNum, type),
                    p->m_bArray ? "Y" : "N");
        DumpLine(out, line.ToStr(), line.GetLength());
    }
}

// ---------------------------------------------------------------- CMsgDic

bool CMsgDic::m_bLoaded = false;

static std::atomic<bool> s_bPlatformUp(false);   // the XML parser platform was initialised here
static std::mutex s_mPlatform;                    // one thread initialises it

// The process-wide dictionary is never destroyed, nor the parser platform
// ended: calls on other threads may still read them while the process ends.
// What they hold stays reachable from static storage until the system takes it.
alignas(CMsgDic) static unsigned char s_aMsgDicRoom[sizeof(CMsgDic)];

CMsgDic* MA_GetMsgDic()
{
    static CMsgDic* const s_pMsgDic = new (s_aMsgDicRoom) CMsgDic;
    return s_pMsgDic;
}

namespace {

// Reports a panic of the parser library as an exception; the library's own
// handler ends the process.
class CPanicReport : public PanicHandler {
public:
    void panic(const PanicReasons reason) override
    {
        // The library names no reason for a failed start of its static data.
        const char* szReason = reason == Panic_AllStaticInitErr ? "Could not initialise the static data"
                                                                : getPanicReasonString(reason);
        throw CException(-26, "XMLParser panic(%s, reason %d)", szReason, (int)reason);
    }
};

// The platform's memory manager: operator new memory, as the library's own
// manager gives. The library cannot undo a start-up that stops part-way, so
// while the platform starts, an allocation that fails is served from a reserve
// taken beforehand; it is freed after the start-up when nothing came from it,
// and kept with the platform otherwise.
// The platform is never ended, and the library holds much of its start-up data
// only by pointers into the blocks: the manager keeps the start of every block
// of a start-up that is still in use, so that a leak checker finds that data
// reachable from here at exit. A block the library frees later leaves the list.
class CPlatformMemory : public MemoryManager {
public:
    CPlatformMemory()
        : m_pReserve(NULL), m_nReserve(0), m_nUsed(0), m_bStarting(false), m_pKept(NULL), m_nKept(0),
          m_nKeptRoom(0), m_uKeptLow(0), m_uKeptHigh(0)
    {
    }

    MemoryManager* getExceptionMemoryManager() override { return this; }

    void* allocate(XMLSize_t size) override
    {
        void* p = ::operator new(size, std::nothrow);
        if (p == NULL && m_bStarting)
            p = FromReserve(size);
        if (p == NULL)
            throw OutOfMemoryException();
        if (m_bStarting && !InReserve(p))
            Keep(p);
        return p;
    }

    void deallocate(void* p) override
    {
        // A block from the reserve stays there.
        if (p == NULL || InReserve(p))
            return;
        if (m_bStarting)
            Forget(p);
        else
            ForgetKept(p);
        ::operator delete(p);
    }

    // Takes the reserve of a start-up (kept from an earlier one while any of it
    // is in use); false when it cannot be had.
    bool BeginStart()
    {
        if (m_pReserve == NULL) {
            m_pReserve = static_cast<char*>(malloc(kReserveBytes));
            if (m_pReserve == NULL)
                return false;
            m_nReserve = kReserveBytes;
            m_nUsed = 0;
        }
        m_bStarting = true;
        return true;
    }

    void EndStart()
    {
        m_bStarting = false;
        if (m_nUsed == 0) {
            free(m_pReserve);
            m_pReserve = NULL;
            m_nReserve = 0;
        }
        std::sort(m_pKept, m_pKept + m_nKept);
        if (m_nKept > 0) {
            m_uKeptLow = m_pKept[0];
            m_uKeptHigh = m_pKept[m_nKept - 1];
        }
    }

private:
    // More than a start-up of the platform takes through its memory manager.
    static const size_t kReserveBytes = XMLLIB_PLATFORM_START_BYTES_MAX;
    // Marks an entry of the kept list whose block was freed: no address, and
    // the list stays in order.
    static const uintptr_t kFreed = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);

    void* FromReserve(XMLSize_t size)
    {
        size_t n = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        if (n < size || n > m_nReserve - m_nUsed)
            return NULL;
        void* p = m_pReserve + m_nUsed;
        m_nUsed += n;
        return p;
    }

    bool InReserve(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return m_pReserve != NULL && c >= m_pReserve && c < m_pReserve + m_nReserve;
    }

    // Adds a block of the start-up to the list; a list that cannot grow leaves
    // the block out (only a leak checker sees the difference).
    void Keep(void* p)
    {
        if (m_nKept == m_nKeptRoom) {
            size_t n = m_nKeptRoom == 0 ? 1024 : m_nKeptRoom * 2;
            uintptr_t* a = static_cast<uintptr_t*>(realloc(m_pKept, n * sizeof(uintptr_t)));
            if (a == NULL)
                return;
            m_pKept = a;
            m_nKeptRoom = n;
        }
        m_pKept[m_nKept++] = reinterpret_cast<uintptr_t>(p);
    }

    // A block freed during the start-up, most often one of the last taken.
    void Forget(void* p)
    {
        uintptr_t u = reinterpret_cast<uintptr_t>(p);
        for (size_t i = m_nKept; i-- > 0;) {
            if (m_pKept[i] == u) {
                m_pKept[i] = m_pKept[--m_nKept];
                return;
            }
        }
    }

    // A block freed after the start-up, on any thread: its entry is marked in
    // place. Only the thread that frees a block writes its entry, and the mark
    // leaves the order that others search by as it is.
    void ForgetKept(void* p)
    {
        uintptr_t u = reinterpret_cast<uintptr_t>(p);
        if (u < m_uKeptLow || u > m_uKeptHigh)
            return;
        size_t lo = 0, hi = m_nKept;
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            uintptr_t v = __atomic_load_n(&m_pKept[mid], __ATOMIC_RELAXED) & ~kFreed;
            if (v < u)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < m_nKept && __atomic_load_n(&m_pKept[lo], __ATOMIC_RELAXED) == u)
            __atomic_store_n(&m_pKept[lo], u | kFreed, __ATOMIC_RELAXED);
    }

    char* m_pReserve;
    size_t m_nReserve;
    size_t m_nUsed;
    bool m_bStarting;   // set while the platform starts (under s_mPlatform, and
                        // while no other thread uses it)
    uintptr_t* m_pKept;   // the blocks of the start-up still in use, in order after it
    size_t m_nKept;
    size_t m_nKeptRoom;
    uintptr_t m_uKeptLow, m_uKeptHigh;   // the first and last of them
};

// The platform may call its handler and memory manager for as long as it is up,
// at exit too: they live in storage that is never destroyed.
alignas(CPanicReport) unsigned char s_aPanicRoom[sizeof(CPanicReport)];
alignas(CPlatformMemory) unsigned char s_aMemoryRoom[sizeof(CPlatformMemory)];

PanicHandler* PanicReport()
{
    static PanicHandler* s_pHandler = new (s_aPanicRoom) CPanicReport;
    return s_pHandler;
}

CPlatformMemory* PlatformMemory()
{
    static CPlatformMemory* s_pMemory = new (s_aMemoryRoom) CPlatformMemory;
    return s_pMemory;
}

// A start-up that failed inside the library left the platform half-made: the
// library can neither end nor finish it, so it is never used, and no later
// start-up is tried. Under s_mPlatform.
bool s_bPlatformLost = false;
CException s_cPlatformLoss;

// Starts the platform; s_mPlatform held.
void StartPlatform()
{
    if (s_bPlatformLost)
        throw CException(-26, "XMLParser cannot start after a failed start-up(%s)", s_cPlatformLoss.GetText());
    CPlatformMemory* memory = PlatformMemory();
    if (!memory->BeginStart())
        throw CException("XMLParser out of memory", -11);
    // The failure is taken out of the library's exception, whose memory belongs
    // to the platform.
    CException cFailure;
    try {
        XMLPlatformUtils::Initialize(XMLUni::fgXercescDefaultLocale, NULL, PanicReport(), memory);
        memory->EndStart();
        return;
    } catch (const CException& e) {
        cFailure = e;
    } catch (const OutOfMemoryException&) {
        cFailure = CException("XMLParser out of memory", -11);
    } catch (const std::bad_alloc&) {
        cFailure = CException("XMLParser out of memory", -11);
    } catch (const XMLException& e) {
        try {
            cFailure = CException(MA_XmlNarrow(e.getMessage()).ToStr(), -26);
        } catch (...) {
            cFailure = CException("XMLParser out of memory", -11);
        }
    } catch (...) {
        cFailure = CException("XMLParser panic(unknown exception)", -26);
    }
    memory->EndStart();
    s_bPlatformLost = true;
    s_cPlatformLoss = cFailure;
    throw cFailure;
}

}  // namespace

void MA_InitXmlPlatform()
{
    if (s_bPlatformUp.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(s_mPlatform);
    if (s_bPlatformUp.load(std::memory_order_relaxed))
        return;
    StartPlatform();
    s_bPlatformUp.store(true, std::memory_order_release);
}

CMsgDic::CMsgDic()
{
    for (int i = 0; i <= MSGDIC_MAX_MSGNUM; i++)
        m_paMsgInfo[i] = NULL;
}

CMsgDic::~CMsgDic()
{
    for (int i = 0; i <= MSGDIC_MAX_MSGNUM; i++) {
        delete m_paMsgInfo[i];
        m_paMsgInfo[i] = NULL;
    }
}

void CMsgDic::InitDictionary(const char* path)
{
    if (path == NULL)
        throw CException(-12, "MsgDic Path");
    MA_InitXmlPlatform();
    try {
        MsgDicHandler handler(this);
        handler.Action(path);
    } catch (const CException& e) {
        throw CException(e.GetCode(), "InitDictionary(%s)", e.GetText());
    } catch (const OutOfMemoryException&) {
        throw CException(-11, "InitDictionary(XMLParser out of memory)");
    } catch (const std::bad_alloc&) {
        throw CException(-11, "InitDictionary(XMLParser out of memory)");
    }
    m_bLoaded = true;
}

CDicEntry* MA_DicDefineMsg(CMsgDic& dic, int msgnum, const char* name, const char* ver, int hashKey)
{
    if (msgnum < 1 || msgnum > MSGDIC_MAX_MSGNUM)
        throw CException(-15, "msgnum=%d", msgnum);
    if (dic.m_paMsgInfo[msgnum] != NULL)
        throw CException(-22, "msgnum=%d,msgname=%s", msgnum, name);
    CDicEntry* info = NULL;
    try {
        info = new CDicEntry(msgnum, name, ver, hashKey);
    } catch (...) {
        throw CException(-11, "(CMsgInfo)");
    }
    dic.m_paMsgInfo[msgnum] = info;
    return info;
}

void CMsgDic::SetMsgInfo(int msgnum, const CString& name, const CString& ver, const CString& hash)
{
    MA_DicDefineMsg(*this, msgnum, name.ToStr(), ver.ToStr(), hash.ToInt());
}

// The value type named by a dictionary type text; throws -16 or -17.
static E_TagType ParseTagType(const char* type, int* subMsgNum)
{
    *subMsgNum = 0;
    switch (type[0]) {
    case 's':
        if (strcmp(type, "string") == 0)
            return TAG_STRING;
        break;
    case 'i':
        if (strcmp(type, "integer") == 0)
            return TAG_INTEGER;
        break;
    case 'd':
        if (strcmp(type, "double") == 0)
            return TAG_DOUBLE;
        if (strcmp(type, "date") == 0)
            return TAG_DATE;
        break;
    case 'b':
        if (strcmp(type, "bool") == 0)
            return TAG_BOOL;
        break;
    case 'm': {
        int n = DecimalToInt(type + 1);
        if (n < 1 || n > MSGDIC_MAX_MSGNUM)
            throw CException(-16, "submsg=%s", type);
        *subMsgNum = n;
        return TAG_SUBMSG;
    }
    default:
        break;
    }
    throw CException(-17, "tagtype=%s", type);
}

void MA_DicDefineTag(CMsgDic& dic, int msgnum, int tagnum, const char* name, const char* type,
                     bool array, CTagTails* tails)
{
    if (msgnum < 1 || msgnum > MSGDIC_MAX_MSGNUM)
        throw CException(-15, "msgnum=%d", msgnum);
    CMsgInfo* info = dic.m_paMsgInfo[msgnum];
    if (info == NULL)
        throw CException(-19, "msgnum=%d", msgnum);
    if (tagnum < 0)
        throw CException(-14, "msgnum=%d,tagnum=%d", msgnum, tagnum);
    int subMsgNum = 0;
    E_TagType eType = ParseTagType(type, &subMsgNum);
    AppendTag(info, tagnum, name, eType, subMsgNum, array, tails);
}

void CMsgDic::SetMsgDetail(int msgnum, int tagnum, const CString& name, const CString& type,
                           const CString& array)
{
    MA_DicDefineTag(*this, msgnum, tagnum, name.ToStr(), type.ToStr(), array == "Y", NULL);
}

CMsgInfo* CMsgDic::GetMsgInfo(int msgnum) const
{
    if (msgnum < 1 || msgnum > MSGDIC_MAX_MSGNUM)
        return NULL;
    return m_paMsgInfo[msgnum];
}

void CMsgDic::Dump(CStream* out) const
{
    if (out == NULL)
        return;
    CString line;
    for (int i = 1; i <= MSGDIC_MAX_MSGNUM; i++) {
        CMsgInfo* info = m_paMsgInfo[i];
        if (info == NULL)
            continue;
        line.Format("<msg no='%d' name='%s' hash='%d'>\n", i, info->m_sMsgName.ToStr(),
                    info->m_iHashKey);
        DumpLine(out, line.ToStr(), line.GetLength());
        info->Dump(out);
        DumpLine(out, "</msg>\n\n", 8);
    }
}
