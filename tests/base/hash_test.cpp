#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "base_test_util.h"
#include "dbl_hash.h"
#include "hash_core.h"
#include "int_hash.h"
#include "ptr_hash.h"
#include "str_hash.h"

TEST(BaseHash, HashFunctionValues)
{
    struct Case {
        const char* key;
        int hash;
    } cases[] = {
        { "abc", 26499 }, { "abcdefghij", 88430234 }, { "\xE9\x74\xE9", 8233 }, { "", 0 },
    };
    for (const Case& c : cases) {
        int len = (int)strlen(c.key);
        EXPECT_EQ(c.hash, CIntHash::HashFunc(c.key, len)) << c.key;
        EXPECT_EQ(c.hash, CDblHash::HashFunc(c.key, len));
        EXPECT_EQ(c.hash, CStrHash::HashFunc(c.key, len));
        EXPECT_EQ(c.hash, CPtrHash::HashFunc(c.key, len));
    }
    EXPECT_EQ(899, CIntHash::HashFunc("abc", 3) % 1024);
    // Long keys of high bytes set the top bits again and again: always in range.
    std::string high(300, '\xFF');
    for (int len = 0; len <= 300; len += 7) {
        int h = CIntHash::HashFunc(high.c_str(), len);
        EXPECT_GE(h, 0);
        EXPECT_LE(h, 0x3FFFFFFF);
    }
}

TEST(BaseHash, InvalidSize)
{
    EXPECT_CEXCEPTION(CIntHash h(0), 0, "CIntHash() Invalid size(0)");
    EXPECT_CEXCEPTION(CIntHash h(-5), 0, "CIntHash() Invalid size(-5)");
    EXPECT_CEXCEPTION(CDblHash h(0), 0, "CDblHash() Invalid size(0)");
    EXPECT_CEXCEPTION(CStrHash h(-1), 0, "CStrHash() Invalid size(-1)");
    EXPECT_CEXCEPTION(CPtrHash h(true, 0), 0, "CPtrHash() Invalid size(0)");
}

// The buckets are made by the constructor, which throws when they cannot be;
// a table that does not fit in INT_MAX bytes is refused without asking.
TEST(BaseHash, ConstructorRefusesWhenBucketsCannotBeMade)
{
    for (int size : {INT_MAX, 300000000}) {
        SCOPED_TRACE(size);
        EXPECT_CEXCEPTION(CIntHash h(size), 0, "CIntHash() Out of memory");
        EXPECT_CEXCEPTION(CDblHash h(size), 0, "CDblHash() Out of memory");
        EXPECT_CEXCEPTION(CStrHash h(size), 0, "CStrHash() Out of memory");
        EXPECT_CEXCEPTION(CPtrHash h(true, size), 0, "CPtrHash() Out of memory");
    }
}

// Every kind has its buckets from construction on; Clear keeps them.
TEST(BaseHash, BucketsFromConstruction)
{
    for (int size : {1, 64, 1024}) {
        SCOPED_TRACE(size);
        CIntHash i(size);
        CDblHash d(size);
        CStrHash s(size);
        CPtrHash p(true, size);
        ASSERT_NE(nullptr, i.m_paHashBag);
        ASSERT_NE(nullptr, d.m_paHashBag);
        ASSERT_NE(nullptr, s.m_paHashBag);
        ASSERT_NE(nullptr, p.m_paHashBag);
        for (int b = 0; b < size; ++b)
            ASSERT_EQ(nullptr, i.m_paHashBag[b]) << b;
        auto* bag = i.m_paHashBag;
        i.Set("k", 1, false);
        d.Set("k", 1.0, false);
        s.Set("k", "v", false);
        p.Set("k", nullptr, false);
        i.Clear();
        d.Clear();
        s.Clear();
        p.Clear();
        EXPECT_EQ(bag, i.m_paHashBag);
        EXPECT_NE(nullptr, d.m_paHashBag);
        EXPECT_NE(nullptr, s.m_paHashBag);
        EXPECT_NE(nullptr, p.m_paHashBag);
        EXPECT_EQ(size, i.m_iHashSize);
        EXPECT_EQ(-1, i.Get("k", (int*)nullptr));
    }
}

TEST(BaseHash, ValueListsPerKey)
{
    CIntHash h(1024);
    EXPECT_EQ(0, h.Set("k", 1, false));
    EXPECT_EQ(0, h.Set("k", 2, false));
    int first = -1;
    EXPECT_EQ(0, h.Get("k", &first));
    EXPECT_EQ(1, first);
    CIntArray all;
    EXPECT_EQ(0, h.Get("k", &all));
    EXPECT_STREQ("1, 2", all.Repr(", ", false).ToStr());
    EXPECT_EQ(2, h.m_iDataCnt);
    EXPECT_EQ(0, h.Set("k", 3, true));
    EXPECT_EQ(1, h.m_iDataCnt);
    EXPECT_EQ(0, h.Get("k", &all));
    EXPECT_STREQ("3", all.Repr(", ", false).ToStr());

    int untouched = 42;
    EXPECT_EQ(-1, h.Get("missing", &untouched));
    EXPECT_EQ(42, untouched);
    EXPECT_EQ(-1, h.Get("missing", &all));
    EXPECT_EQ(1, all.GetSize());

    CDblHash d(16);
    d.Set("x", 1.5, false);
    d.Set("x", 2.5, false);
    double dv = 0;
    EXPECT_EQ(0, d.Get("x", &dv));
    EXPECT_EQ(1.5, dv);
    CDblArray dl;
    d.Get("x", &dl);
    EXPECT_EQ(2, dl.GetSize());
}

TEST(BaseHash, ChainOrderRemoveAndClear)
{
    CIntHash h(1);
    h.Set("x", 1, false);
    h.Set("y", 2, false);
    h.Set("y", 3, false);
    h.Set("y", 4, false);
    h.Set("z", 5, false);
    h.Set("y", 6, true);
    CStrArray keys;
    keys.Add("stale");
    h.GetKeys(keys);
    EXPECT_STREQ("x,y,z", keys.Join(",").ToStr());
    h.Set("y", 7, false);
    h.Set("y", 8, false);
    EXPECT_EQ(5, h.m_iDataCnt);
    h.Remove("y");
    EXPECT_EQ(2, h.m_iDataCnt);
    h.Remove("nope");
    EXPECT_EQ(2, h.m_iDataCnt);
    h.Remove("x");   // the head of the chain
    h.GetKeys(keys);
    EXPECT_STREQ("z", keys.Join(",").ToStr());
    h.Clear();
    EXPECT_EQ(0, h.m_iDataCnt);
    EXPECT_EQ(1, h.m_iHashSize);
    EXPECT_EQ(0, h.Set("after", 1, false));
    int v = 0;
    EXPECT_EQ(0, h.Get("after", &v));
    EXPECT_EQ(1, v);
}

TEST(BaseHash, Dump)
{
    CIntHash h(4);
    CStream out;
    h.Dump(nullptr);
    h.Dump(&out);
    EXPECT_STREQ("Total HashBag size : 4, DataCnt : 0\n", out.m_pData);
    h.Set("abc", 7, false);
    out.Clear();
    h.Dump(&out);
    EXPECT_STREQ("Total HashBag size : 4, DataCnt : 1\n"
                 "Hash : 3\n"
                 "  Key : [abc](3)\n"
                 "      : [7]\n"
                 "      (Hash(3) Cnt : 1)\n",
                 out.m_pData);
    CStrHash s(1);
    s.Set("a", "one", false);
    s.Set("a", "two", false);
    s.Set("", "empty key", false);
    CStream so;
    s.Dump(&so);
    EXPECT_STREQ("Total HashBag size : 1, DataCnt : 3\n"
                 "Hash : 0\n"
                 "  Key : [a](0)\n"
                 "      : [one, two]\n"
                 "  Key : [](0)\n"
                 "      : [empty key]\n"
                 "      (Hash(0) Cnt : 2)\n",
                 so.m_pData);
}

TEST(BaseHash, StrHashCopiesValues)
{
    CStrHash h(1024);
    char buf[8] = "first";
    h.Set("k", buf, false);
    strcpy(buf, "xxxxx");
    CString v;
    EXPECT_EQ(0, h.Get("k", &v));
    EXPECT_STREQ("first", v.ToStr());
    CStrArray list;
    h.Set("k", "second", false);
    EXPECT_EQ(0, h.Get("k", &list));
    EXPECT_STREQ("first|second", list.Join("|").ToStr());
    CString untouched("keep");
    EXPECT_EQ(-1, h.Get("none", &untouched));
    EXPECT_STREQ("keep", untouched.ToStr());
}

class HashItem : public CPtrArrayItem {
public:
    static int s_iLive;
    HashItem() { ++s_iLive; }
    ~HashItem() override { --s_iLive; }
};
int HashItem::s_iLive = 0;

TEST(BaseHash, PtrHashOwnership)
{
    HashItem::s_iLive = 0;
    {
        CPtrHash owning(true, 64);
        HashItem* a = new HashItem;
        owning.Set("k", a, false);
        owning.Set("k", new HashItem, false);
        EXPECT_EQ(a, owning.Get("k"));
        EXPECT_EQ(nullptr, owning.Get("missing"));
        CPtrArray view(true);
        EXPECT_EQ(0, owning.Get("k", &view));
        EXPECT_FALSE(view.m_bAutoDelete);
        EXPECT_EQ(2, view.GetSize());
        owning.Set("k", a, true);   // replace by an item it already holds
        EXPECT_EQ(1, HashItem::s_iLive);
        EXPECT_EQ(a, owning.Get("k"));
        owning.Set("k", new HashItem, true);
        EXPECT_EQ(1, HashItem::s_iLive);
        owning.Set("r", new HashItem, false);
        owning.Set("r", new HashItem, false);
        owning.Remove("r");
        EXPECT_EQ(1, HashItem::s_iLive);
        owning.Set("d", new HashItem, false);
        EXPECT_EQ(2, HashItem::s_iLive);
    }
    EXPECT_EQ(0, HashItem::s_iLive);

    HashItem x, y;
    {
        CPtrHash plain(false, 8);
        plain.Set("k", &x, false);
        plain.Set("k", &y, true);
        plain.Remove("k");
        plain.Set("k", &x, false);
        CPtrArrayItem* out = nullptr;
        EXPECT_EQ(0, plain.Get("k", &out));
        EXPECT_EQ(&x, out);
        CPtrArray list;
        plain.Get("k", &list);
        EXPECT_FALSE(list.m_bAutoDelete);
    }
    EXPECT_EQ(2, HashItem::s_iLive);
}

namespace {

// An item that, when deleted, looks its key up in the table that holds it and
// notes what it finds there: the first item's id, the list's size and the
// table's data count.
class LookingItem : public CPtrArrayItem {
public:
    LookingItem(int id, const CPtrHash* table, std::vector<std::string>* seen)
        : m_iId(id), m_pTable(table), m_pSeen(seen)
    {
    }
    ~LookingItem() override
    {
        const LookingItem* first = static_cast<const LookingItem*>(m_pTable->Get("k"));
        CPtrArray list;
        m_pTable->Get("k", &list);
        char line[64];
        snprintf(line, sizeof(line), "%d: first %d, %d of %d", m_iId, first != nullptr ? first->m_iId : -1,
                 list.GetSize(), m_pTable->m_iDataCnt);
        m_pSeen->push_back(line);
    }
    int m_iId;

private:
    const CPtrHash* m_pTable;
    std::vector<std::string>* m_pSeen;
};

}  // namespace

// Set with replace stores the new item before it deletes those it drops: a
// dropped item's destructor finds the new one alone under the key.
TEST(BaseHash, PtrHashReplaceStoresBeforeDeleting)
{
    for (int held : {1, 3}) {
        SCOPED_TRACE(held);
        std::vector<std::string> seen;
        CPtrHash h(true, 8);
        h.Set("other", new LookingItem(99, &h, &seen), false);
        for (int i = 1; i <= held; ++i)
            h.Set("k", new LookingItem(i, &h, &seen), false);
        LookingItem* fresh = new LookingItem(7, &h, &seen);
        EXPECT_EQ(0, h.Set("k", fresh, true));
        std::vector<std::string> want;
        for (int i = 1; i <= held; ++i)
            want.push_back(std::to_string(i) + ": first 7, 1 of 2");
        EXPECT_EQ(want, seen);
        EXPECT_EQ(fresh, h.Get("k"));
        EXPECT_EQ(2, h.m_iDataCnt);
        h.Remove("other");   // the key "k" is not its own: it finds 7 there
        h.Remove("k");       // unlinked first: it finds nothing
        ASSERT_EQ((size_t)held + 2, seen.size());
        EXPECT_EQ("99: first 7, 1 of 1", seen[held]);
        EXPECT_EQ("7: first -1, 0 of 0", seen[held + 1]);
    }
}

// Clear and the end of an owning table unlink a chain before its items are
// deleted: an item's destructor that looks its key up finds nothing there
// (one bucket, so every key shares the chain).
TEST(BaseHash, PtrHashClearUnlinksBeforeDeleting)
{
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        std::vector<std::string> seen;
        {
            CPtrHash h(true, 1);
            h.Set("other", new LookingItem(9, &h, &seen), false);
            for (int i = 1; i <= 2; ++i)
                h.Set("k", new LookingItem(i, &h, &seen), false);
            if (!destroy) {
                h.Clear();
                EXPECT_EQ(0, h.m_iDataCnt);
                EXPECT_EQ(nullptr, h.Get("k"));
            }
        }
        ASSERT_EQ(3u, seen.size());
        for (const std::string& line : seen)
            EXPECT_NE(std::string::npos, line.find(": first -1, 0 of ")) << line;
    }
}

// An empty table answers as empty; Clear and the destructor reach every item,
// also in buckets emptied and filled again.
TEST(BaseHash, EmptyTableAndClearReachesAll)
{
    // One bucket word, and several with a partial last word.
    for (int size : {16, 130}) {
        SCOPED_TRACE(size);
        HashItem::s_iLive = 0;
        {
            CPtrHash h(true, size);
            EXPECT_EQ(size, h.m_iHashSize);
            EXPECT_EQ(nullptr, h.Get("k"));
            h.Remove("k");
            h.Clear();
            CStrArray keys;
            keys.Add("stale");
            h.GetKeys(keys);
            EXPECT_EQ(0, keys.GetSize());
            CStream out;
            h.Dump(&out);
            char dump[64];
            snprintf(dump, sizeof(dump), "Total HashBag size : %d, DataCnt : 0\n", size);
            EXPECT_STREQ(dump, out.m_pData);

            char key[16];
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < 200; ++i) {
                    snprintf(key, sizeof(key), "k%d", i);
                    EXPECT_EQ(0, h.Set(key, new HashItem, false));
                }
                for (int i = 0; i < 200; i += 2) {   // every other key: some buckets empty
                    snprintf(key, sizeof(key), "k%d", i);
                    h.Remove(key);
                }
                for (int i = 0; i < 200; i += 4) {
                    snprintf(key, sizeof(key), "k%d", i);
                    h.Set(key, new HashItem, false);
                }
                EXPECT_EQ(150, h.m_iDataCnt);
                EXPECT_EQ(150, HashItem::s_iLive);
                h.GetKeys(keys);
                EXPECT_EQ(150, keys.GetSize());
                if (round < 2)
                    h.Clear();
                EXPECT_EQ(round < 2 ? 0 : 150, HashItem::s_iLive);
            }
            h.GetKeys(keys);
            EXPECT_EQ(150, keys.GetSize());
        }
        EXPECT_EQ(0, HashItem::s_iLive);
    }

    CIntHash one(1);
    for (int i = 0; i < 3; ++i) {
        one.Set("a", i, false);
        one.Remove("a");   // the only bucket empties and fills again
    }
    one.Set("b", 5, false);
    one.Clear();
    EXPECT_EQ(0, one.m_iDataCnt);
    EXPECT_EQ(-1, one.Get("b", (int*)nullptr));
}

namespace {

// A store of one fixed block; what does not fit is refused.
class CTestStore : public CHashStore {
public:
    explicit CTestStore(size_t bytes) : m_aBlock(bytes), m_uUsed(0) {}
    void* Take(size_t bytes) override
    {
        bytes = (bytes + 7) & ~(size_t)7;
        if (m_aBlock.size() - m_uUsed < bytes)
            return nullptr;
        void* p = &m_aBlock[m_uUsed];
        m_uUsed += bytes;
        return p;
    }
    bool Holds(const void* p) const override
    {
        const char* c = static_cast<const char*>(p);
        return c >= m_aBlock.data() && c < m_aBlock.data() + m_aBlock.size();
    }

private:
    std::vector<char> m_aBlock;   // char storage: 8-byte alignment from the allocator
    size_t m_uUsed;
};

std::string DumpText(const CIntHash& h)
{
    CStream s;
    h.Dump(&s);
    return std::string(s.m_pData != nullptr ? s.m_pData : "", (size_t)s.m_iSize);
}

}  // namespace

// A table built in a lent store behaves as one on the heap through every
// operation, and frees nothing of the store: lists that outgrow their slots
// move to the heap, nodes beyond the store's room come from the heap.
TEST(BaseHash, LentStoreBehavesAsHeap)
{
    for (size_t room : {(size_t)64 * 1024, (size_t)8200 + 300}) {
        CTestStore store(room);
        CIntHash lent(1024, &store), heap(1024);
        EXPECT_TRUE(store.Holds(lent.m_paHashBag));
        auto both = [&](const char* key, int v, bool replace) {
            ASSERT_EQ(heap.Set(key, v, replace), lent.Set(key, v, replace)) << key;
        };
        const char* keys[] = {"a", "", "dFixingRate", "abc", "x", "y", "z", "long key of some length"};
        for (int round = 0; round < 3; round++) {
            for (int k = 0; k < 8; k++)
                both(keys[k], k * 10 + round, false);
        }
        for (int v = 0; v < 9; v++)
            both("a", v, false);   // past four values: the list moves to the heap
        both("x", 99, true);
        both("abc", 7, true);
        lent.Remove("y");
        heap.Remove("y");
        EXPECT_EQ(DumpText(heap), DumpText(lent)) << room;
        CIntArray a, b;
        ASSERT_EQ(0, lent.Get("a", &a));
        ASSERT_EQ(0, heap.Get("a", &b));
        EXPECT_STREQ(b.Repr(",", true).ToStr(), a.Repr(",", true).ToStr());
        CStrArray ka, kb;
        lent.GetKeys(ka);
        heap.GetKeys(kb);
        EXPECT_STREQ(kb.Repr(",", true).ToStr(), ka.Repr(",", true).ToStr());

        lent.Clear();
        heap.Clear();
        EXPECT_TRUE(store.Holds(lent.m_paHashBag));
        both("again", 1, false);
        EXPECT_EQ(DumpText(heap), DumpText(lent));
    }

    // No room for the buckets: they and the nodes come from the heap, though
    // a node would fit.
    CTestStore small(4096);
    CIntHash h(1024, &small);
    ASSERT_NE(nullptr, h.m_paHashBag);
    EXPECT_FALSE(small.Holds(h.m_paHashBag));
    EXPECT_EQ(0, h.Set("k", 5, false));
    EXPECT_FALSE(small.Holds(h.m_paHashBag[CIntHash::HashFunc("k", 1) % 1024]));
    int v = 0;
    EXPECT_EQ(0, h.Get("k", &v));
    EXPECT_EQ(5, v);

    EXPECT_CEXCEPTION(CIntHash huge(INT_MAX, &small), 0, "CIntHash() Out of memory");
}
