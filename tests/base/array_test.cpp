/*
 * Checks the array classes for ints, doubles, bools, dates, strings and item pointers, reading
 * their public size, buffer and data members directly to pin down capacity as well as contents.
 * The value arrays come first, then the string array with its reusable string objects, then the
 * pointer array, where a flag decides whether dropped items are deleted. Pointer tests share one
 * static count of live items, zeroed before each test and expected to be zero after it, so leaks
 * and double deletions show up as a wrong count. The last two tests mix the kinds in long runs,
 * comparing them with a std::vector and growing tables that were made in different ways.
 */
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "base_test_util.h"
#include "bool_array.h"
#include "date_array.h"
#include "dbl_array.h"
#include "int_array.h"
#include "ptr_array.h"
#include "str_array.h"

TEST(BaseValueArray, GrowthSequence)
{
    // A full table grows by an eighth of its size, but by at least 4 slots. From 4 to 40 the
    // minimum applies; at 40 the step is 40/8 = 5, giving 45, and at 97 it is 12, giving 109.
    const int expected[] = { 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63, 70, 78, 87, 97, 109 };
    CIntArray a;
    EXPECT_EQ(nullptr, a.m_pData);
    std::vector<int> seen;
    for (int i = 0; i < 109; ++i) {
        a.Add(i);
        // Only changes of capacity are recorded, so the list holds one entry per growth however
        // many adds fit in between.
        if (seen.empty() || seen.back() != a.m_iBufferSize)
            seen.push_back(a.m_iBufferSize);
    }
    EXPECT_EQ(std::vector<int>(std::begin(expected), std::end(expected)), seen);
    EXPECT_EQ(109, a.GetSize());
    // The step stops at 1024 slots.
    CIntArray big;
    // Reset makes a table of exactly 9000 slots, so the next Add must grow it. An eighth would be
    // 1125, which is above the cap.
    big.Reset(9000, 1);
    big.Add(2);
    EXPECT_EQ(9000 + 1024, big.m_iBufferSize);
}

TEST(BaseValueArray, GrowBufferAndReset)
{
    CIntArray a;
    a.Add(1);
    EXPECT_EQ(4, a.m_iBufferSize);
    // A request for 3 leaves the 4 slots as they are, 10 adds ten slots to them (14), and 0 falls
    // back on the usual step of 4 (18). The stored value survives each move.
    a.GrowBuffer(3);
    EXPECT_EQ(4, a.m_iBufferSize);
    a.GrowBuffer(10);
    EXPECT_EQ(14, a.m_iBufferSize);
    a.GrowBuffer(0);
    EXPECT_EQ(18, a.m_iBufferSize);
    EXPECT_EQ(1, a.GetAt(0));
    // Reset to no items drops the 18 slots back to the smallest table of 4, while Reset to 3 items
    // makes exactly 3 slots.
    a.Reset(0, 9);
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ(4, a.m_iBufferSize);
    a.Reset(3, 7);
    EXPECT_EQ(3, a.GetSize());
    EXPECT_EQ(3, a.m_iBufferSize);
    EXPECT_STREQ("7, 7, 7", a.Repr(", ", false).ToStr());
    CDblArray d(2, 0.5);
    EXPECT_EQ(2, d.m_iBufferSize);
    EXPECT_EQ(0.5, d.GetAtLast());
}

TEST(BaseValueArray, InsertRemoveAndBadIndexTexts)
{
    CIntArray a;
    // The pair in the text is the last valid index, then the index asked for. An empty array
    // therefore reports -1 as its last index.
    EXPECT_CEXCEPTION(a.RemoveAt(0), 0, "CIntArray::RemoveAt : Invalid Index(-1:0)");
    EXPECT_CEXCEPTION(a.GetAtLast(), 0, "CIntArray::GetAtLast : Empty");
    a.Add(1);
    a.Add(3);
    // An insert position equal to the size is allowed and appends; 5 on a size of 4 is already out
    // of range. The return value is the position used.
    EXPECT_EQ(2, a.InsertAt(2, 4));
    EXPECT_EQ(1, a.InsertAt(1, 2));
    EXPECT_STREQ("1, 2, 3, 4", a.Repr(", ", false).ToStr());
    EXPECT_CEXCEPTION(a.InsertAt(5, 0), 0, "CIntArray::InsertAt : Invalid Index(3:5)");
    EXPECT_CEXCEPTION(a.InsertAt(-1, 0), 0, "CIntArray::InsertAt : Invalid Index(3:-1)");
    EXPECT_CEXCEPTION(a.GetAt(4), 0, "CIntArray::GetAt : Invalid Index(3:4)");
    EXPECT_CEXCEPTION(a.SetAt(-1, 0), 0, "CIntArray::SetAt : Invalid Index(3:-1)");
    EXPECT_CEXCEPTION(a[4], 0, "CIntArray::operator[] : Invalid Index(3:4)");
    EXPECT_EQ(1, a.RemoveAt(1));
    EXPECT_STREQ("1, 3, 4", a.Repr(", ", false).ToStr());
    EXPECT_EQ(0, a.m_pData[3]);   // the vacated slot is cleared
    a.RemoveLast();
    EXPECT_EQ(3, a.GetAtLast());
    const CIntArray& ca = a;
    ca[0] = 10;   // operator[] gives a reference, also on a const array
    EXPECT_EQ(10, a.GetAt(0));
    // Clear drops the items but keeps the 4 slots, whereas RemoveAll also gives up the table.
    // RemoveLast on an empty array does nothing and does not throw, unlike RemoveAt.
    a.Clear();
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ(4, a.m_iBufferSize);
    a.RemoveLast();
    a.RemoveAll();
    EXPECT_EQ(nullptr, a.m_pData);
    EXPECT_EQ(0, a.m_iBufferSize);

    // The other value arrays name themselves in their texts.
    CDblArray d;
    EXPECT_CEXCEPTION(d.GetAt(0), 0, "CDblArray::GetAt : Invalid Index(-1:0)");
    EXPECT_CEXCEPTION(d.GetAtLast(), 0, "CDblArray::GetAtLast : Empty");
    CBoolArray b;
    EXPECT_CEXCEPTION(b.InsertAt(1, true), 0, "CBoolArray::InsertAt : Invalid Index(-1:1)");
    CDateArray t;
    t.Add(CDate(20240101));
    EXPECT_CEXCEPTION(t.RemoveAt(1), 0, "CDateArray::RemoveAt : Invalid Index(0:1)");
    EXPECT_CEXCEPTION(t[2], 0, "CDateArray::operator[] : Invalid Index(0:2)");
}

TEST(BaseValueArray, CopyAndAssign)
{
    CIntArray empty;
    CIntArray copyEmpty(empty);
    EXPECT_EQ(nullptr, copyEmpty.m_pData);
    EXPECT_EQ(0, copyEmpty.GetSize());
    CIntArray a;
    for (int i = 0; i < 5; ++i)
        a.Add(i);
    // A copy takes over the capacity too, not just the items: five adds leave 8 slots, and the
    // copy has 8 as well.
    CIntArray b(a);
    EXPECT_EQ(a.m_iBufferSize, b.m_iBufferSize);
    EXPECT_STREQ("0, 1, 2, 3, 4", b.Repr(", ", false).ToStr());
    CIntArray c;
    c.Add(99);
    c = a;
    EXPECT_EQ(8, c.m_iBufferSize);
    EXPECT_EQ(5, c.GetSize());
    // Self-assignment must not free the table before reading from it.
    c = c;
    EXPECT_EQ(5, c.GetSize());
    // Assigning an empty array releases the old table, so the target ends with a null pointer and
    // not with a cleared buffer.
    c = empty;
    EXPECT_EQ(nullptr, c.m_pData);
}

TEST(BaseValueArray, FindSortAndRepr)
{
    CIntArray a;
    EXPECT_STREQ("<CIntArr: unset>", a.Repr(", ", true).ToStr());
    a.Add(3);
    a.Add(1);
    a.Add(2);
    a.Sort();
    // The heading shows size/capacity and is joined to the values by the same separator that
    // stands between them. An empty array gives the unset text whether or not a heading is asked
    // for.
    EXPECT_STREQ("CIntArr:(3/4), 1, 2, 3", a.Repr(", ", true).ToStr());
    EXPECT_STREQ("1, 2, 3", a.Repr(", ", false).ToStr());
    EXPECT_EQ(2, a.Find(3));
    EXPECT_FALSE(a.IsIn(7));

    CDblArray d;
    EXPECT_STREQ("<CDblArr: unset>", d.Repr(", ", false).ToStr());
    d.Add(2.5);
    d.Add(NAN);
    d.Add(1.5);
    // NaN compares unequal to everything, itself included, so it can't be found; the search still
    // goes past it to reach 1.5 at index 2.
    EXPECT_EQ(-1, d.Find(NAN));
    EXPECT_EQ(2, d.Find(1.5));
    CDblArray d2;
    d2.Add(2.5);
    d2.Add(-1.0);
    d2.Add(1.5);
    d2.Sort();
    EXPECT_STREQ("-1.000000, 1.500000, 2.500000", d2.Repr(", ", false).ToStr());

    CBoolArray b;
    EXPECT_STREQ("<CBoolArr: unset>", b.Repr(", ", false).ToStr());
    b.Add(true);
    b.Add(false);
    EXPECT_STREQ("Y, N", b.Repr(", ", false).ToStr());
    // False sorts before true, so Y, N becomes N, Y.
    b.Sort();
    EXPECT_STREQ("CBoolArr:(2/4);N;Y", b.Repr(";", true).ToStr());
    EXPECT_EQ(1, b.Find(true));

    CDateArray t;
    EXPECT_STREQ("<CDateArr: unset>", t.Repr(", ", false).ToStr());
    t.Add(CDate(20240301));
    t.Add(CDate(20231231));
    t.Add(CDate());
    t.Sort();
    // The unset date has an empty text and sorts first, which is why the joined text begins with
    // the separator.
    EXPECT_STREQ(", 20231231, 20240301", t.Repr(", ", false).ToStr());
    CDate unsetSameText;
    unsetSameText.Set("20240301");
    unsetSameText.m_bSet = false;
    EXPECT_EQ(2, t.Find(unsetSameText));   // texts compare, flags do not
    EXPECT_TRUE(t.GetAt(2).IsSet());
    EXPECT_FALSE(t.GetAt(0).IsSet());
}

TEST(BaseStrArray, GrowthAndSpares)
{
    // The string array starts with a single slot, then follows the same rule as the value arrays:
    // 1 + 4 = 5, and from 41 on an eighth, 41 + 5 = 46.
    const int expected[] = { 1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46, 51, 57, 64, 72, 81, 91, 102 };
    CStrArray a;
    std::vector<int> seen;
    for (int i = 0; i < 102; ++i) {
        a.Add("s");
        if (seen.empty() || seen.back() != a.m_iBufferSize)
            seen.push_back(a.m_iBufferSize);
    }
    EXPECT_EQ(std::vector<int>(std::begin(expected), std::end(expected)), seen);

    CStrArray s;
    s.Add("a");
    s.Add("b");
    s.Add("c");
    // The table holds pointers to string objects, so a test can follow one object through a
    // removal by its address.
    CString* first = s.m_pData[0];
    EXPECT_EQ(0, s.RemoveAt(0));
    EXPECT_STREQ("b,c", s.Join(",").ToStr());
    EXPECT_EQ(first, s.m_pData[2]);   // kept as a spare, emptied
    s.SetSize(3);
    EXPECT_STREQ("b,c,", s.Join(",").ToStr());

    CStrArray f;
    for (const char* t : { "1", "2", "3", "4", "5" })
        f.Add(t);
    f.SetSize(2);
    // Growing the size again reuses the strings left behind by the shrink. They must come back
    // empty, or "3", "4" and "5" would reappear.
    f.SetSize(5);
    EXPECT_STREQ("1,2,,,", f.Join(",").ToStr());
    // A negative size is refused with -1 and leaves the array unchanged; the constructor treats a
    // negative count as zero.
    EXPECT_EQ(-1, f.SetSize(-1));
    EXPECT_EQ(5, f.GetSize());
    CStrArray neg(-3);
    EXPECT_EQ(0, neg.GetSize());
    EXPECT_EQ(nullptr, neg.m_pData);
}

TEST(BaseStrArray, FreeExtra)
{
    CStrArray a;
    for (const char* t : { "x", "y", "z", "w", "v" })
        a.Add(t);
    a.RemoveLast();
    a.RemoveLast();
    EXPECT_EQ(5, a.m_iBufferSize);
    // Five adds gave 5 slots; two removals left two spares, and FreeExtra cuts the table to the 3
    // strings in use. With none in use it frees the table itself.
    a.FreeExtra();
    EXPECT_EQ(3, a.m_iBufferSize);
    EXPECT_STREQ("x y z", a.Join(" ").ToStr());
    a.Clear();
    a.FreeExtra();
    EXPECT_EQ(nullptr, a.m_pData);
    EXPECT_EQ(0, a.m_iBufferSize);
}

TEST(BaseStrArray, LenientAccessAndTexts)
{
    CStrArray a;
    EXPECT_EQ(-1, a.RemoveAt(0));
    EXPECT_CEXCEPTION(a.GetAtLast(), 0, "CStrArray::GetAtLast : Empty");
    a.Add("a");
    a.Add(nullptr);
    a.Add("c");
    EXPECT_STREQ("", a.GetAt(1));
    // Reading out of range gives an empty text and SetAt out of range is ignored; only operator[]
    // and GetAtLast throw, since they must return a reference to a real string.
    EXPECT_STREQ("", a.GetAt(5));
    EXPECT_STREQ("", a.GetAt(-1));
    a.SetAt(5, "zz");
    EXPECT_STREQ("a,,c", a.Join(",").ToStr());
    EXPECT_CEXCEPTION(a[5], 0, "CStrArray::operator[] : Invalid index(2:5)");
    EXPECT_EQ(-1, a.InsertAt(-1, "x"));
    // A position past the end is pulled back to the end, so 9 on three items inserts at 3. A
    // negative position is refused.
    EXPECT_EQ(3, a.InsertAt(9, "d"));
    EXPECT_EQ(0, a.InsertAt(0, "_"));
    EXPECT_STREQ("_,a,,c,d", a.Join(",").ToStr());
    EXPECT_STREQ("CStrArr:(5/5)|_|a||c|d", a.Repr("|", true).ToStr());
    // A null text is stored as an empty string, so searching for "" finds it at index 2, while
    // searching for null finds nothing.
    EXPECT_EQ(2, a.Find(""));
    EXPECT_EQ(-1, a.Find(nullptr));
    EXPECT_TRUE(a.IsIn("d"));
    EXPECT_STREQ("d", a.GetAtLast().ToStr());
    a[1] = "A";
    EXPECT_STREQ("A", a.GetAt(1));
    a.Sort();
    // Sorting goes by character code: the empty text first, then A (65), _ (95), c (99) and d
    // (100).
    EXPECT_STREQ(",A,_,c,d", a.Join(",").ToStr());
    CStrArray empty;
    EXPECT_STREQ("", empty.Join(",").ToStr());
    EXPECT_STREQ("<CStrArr: unset>", empty.Repr(", ", true).ToStr());
}

TEST(BaseStrArray, CopyAndAssign)
{
    CStrArray a;
    a.Add("p");
    a.Add("q");
    CStrArray b(a);
    EXPECT_STREQ("p,q", b.Join(",").ToStr());
    CStrArray c;
    for (const char* t : { "1", "2", "3" })
        c.Add(t);
    CString* reused = c.m_pData[0];
    c = a;
    EXPECT_STREQ("p,q", c.Join(",").ToStr());
    // Assignment copies the text into the string objects the target already has, so the first
    // object keeps its address.
    EXPECT_EQ(reused, c.m_pData[0]);
    c = c;
    EXPECT_EQ(2, c.GetSize());
    c = CStrArray();
    EXPECT_EQ(nullptr, c.m_pData);
}

// Counts live items so that tests see every deletion.
class Item : public CPtrArrayItem {
public:
    static int s_iLive;
    explicit Item(int v) : m_iValue(v) { ++s_iLive; }
    ~Item() override { --s_iLive; }
    int m_iValue;
};
int Item::s_iLive = 0;

class BasePtrArray : public ::testing::Test {
protected:
    void SetUp() override { Item::s_iLive = 0; }
    // Runs after the test body, when its local arrays and items are gone, so a nonzero count means
    // an item leaked or was deleted twice.
    void TearDown() override { EXPECT_EQ(0, Item::s_iLive); }
};

TEST_F(BasePtrArray, OwningDeletesWhatItDrops)
{
    CPtrArray a(true);
    Item* items[4];
    for (int i = 0; i < 4; ++i)
        a.Add(items[i] = new Item(i));
    // The pointer array starts with 16 slots, not 4.
    EXPECT_EQ(16, a.m_iBufferSize);
    a.Add(nullptr);   // stored, never deleted
    EXPECT_EQ(4, Item::s_iLive);
    EXPECT_EQ(1, a.RemoveAt(1));
    EXPECT_EQ(3, Item::s_iLive);
    EXPECT_EQ(items[2], a.GetAt(1));
    a.SetAt(0, items[0]);   // the same pointer again: nothing deleted
    EXPECT_EQ(3, Item::s_iLive);
    // Replacing deletes the old item: one created and one deleted leaves the count at 3.
    a.SetAt(0, new Item(9));
    EXPECT_EQ(3, Item::s_iLive);
    a.RemoveLast();   // the null
    a.RemoveLast();
    EXPECT_EQ(2, Item::s_iLive);
    a.Clear();
    EXPECT_EQ(0, Item::s_iLive);
    EXPECT_EQ(16, a.m_iBufferSize);
}

// Clear, RemoveAll and the end of an owning array take each item out before
// deleting it: an item's destructor that reads the array reads no deleted item.
TEST_F(BasePtrArray, ItemsLeaveBeforeTheyAreDeleted)
{
    struct Reading : Item {
        Reading(int v, const CPtrArray* a, int* live) : Item(v), m_pArray(a), m_piLive(live) {}
        ~Reading() override
        {
            // Reads the members directly, so it sees the array exactly as it stands in the middle
            // of the deletion.
            for (int i = 0; i < m_pArray->m_iSize; ++i) {
                const Item* other = static_cast<const Item*>(m_pArray->m_pData[i]);
                if (other != nullptr && other != this)
                    *m_piLive += other->m_iValue;
            }
        }
        const CPtrArray* m_pArray;
        int* m_piLive;
    };
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        // Declared outside the inner block because the destructors still add to it when the array
        // ends there.
        int sum = 0;
        {
            CPtrArray a(true);
            for (int i = 1; i <= 3; ++i)
                a.Add(new Reading(i, &a, &sum));
            if (how == 0)
                a.Clear();
            else if (how == 1)
                a.RemoveAll();
        }
        // Clear: each reads the items not yet taken out (2 + 3, then 3).
        EXPECT_EQ(how == 0 ? 8 : 0, sum);
    }
}

TEST_F(BasePtrArray, NonOwningDeletesNothing)
{
    // The items live on the stack and outlast the array; a deletion by the array would be an
    // invalid free as well as a wrong count.
    Item x(1), y(2);
    {
        CPtrArray a(false);
        a.Add(&x);
        a.Add(&y);
        EXPECT_EQ(0, a.RemoveAt(0));
        a.Clear();
        a.Add(&x);
    }
    EXPECT_EQ(2, Item::s_iLive);
}

TEST_F(BasePtrArray, AssignmentGivesNonOwningCopy)
{
    CPtrArray owner(true);
    owner.Add(new Item(1));
    owner.Add(new Item(2));
    {
        CPtrArray copy;
        copy = owner;
        // Two owners of the same items would delete them twice, so a copy never owns, whether made
        // by assignment or by construction. The source keeps its ownership.
        EXPECT_FALSE(copy.m_bAutoDelete);
        EXPECT_EQ(2, copy.GetSize());
        CPtrArray constructed(owner);
        EXPECT_FALSE(constructed.m_bAutoDelete);
        EXPECT_EQ(owner.GetAt(1), constructed.GetAt(1));
    }
    EXPECT_EQ(2, Item::s_iLive);
    EXPECT_TRUE(owner.m_bAutoDelete);
    CPtrArray target(true);
    target.Add(new Item(3));
    target = owner;   // drops and deletes its own item first
    EXPECT_EQ(2, Item::s_iLive);
}

TEST_F(BasePtrArray, InsertAtDoublesAndBadIndexTexts)
{
    CPtrArray a;
    // The item is declared after the array and so destroyed before it. That works because an array
    // made without arguments does not own its items.
    Item it(0);
    EXPECT_EQ(-1, a.InsertAt(-1, &it));
    EXPECT_EQ(-1, a.RemoveAt(0));
    EXPECT_CEXCEPTION(a.GetAtLast(), 0, "CPtrArray::GetAtLast : Empty");
    EXPECT_EQ(0, a.InsertAt(5, &it));
    EXPECT_EQ(16, a.m_iBufferSize);
    for (int i = 1; i < 16; ++i)
        a.Add(nullptr);
    // InsertAt into a full table doubles it, 16 to 32, and a position beyond the end is pulled
    // back to the end.
    EXPECT_EQ(16, a.InsertAt(100, &it));
    EXPECT_EQ(32, a.m_iBufferSize);
    EXPECT_EQ(0, a.InsertAt(0, nullptr));
    EXPECT_EQ(&it, a.GetAt(1));
    EXPECT_EQ(&it, a.GetAtLast());
    EXPECT_TRUE(a.IsIn(&it));
    EXPECT_CEXCEPTION(a.GetAt(18), 0, "CPtrArray::GetAt : Invalid Index(17:18)");
    EXPECT_CEXCEPTION(a[-1], 0, "CPtrArray::operator[] : Invalid Index(17:-1)");
    EXPECT_CEXCEPTION(a.SetAt(18, nullptr), 0, "CPtrArray::SetAt : Invalid Index(17:18)");
    CPtrArray e;
    EXPECT_STREQ("<CPtrArr: unset>", e.Repr(", ", true).ToStr());
    e.Add(nullptr);
    // Compares only the 16 characters of heading and separator, leaving the text printed for the
    // item itself unchecked.
    EXPECT_EQ(0, strncmp("CPtrArr:(1/16), ", e.Repr(", ", true).ToStr(), 16));
}

// Reset deletes nothing, owning or not: the items it overwrites and those it
// leaves beyond the new size stay the caller's, who frees them (ASan catches
// an item freed twice).
TEST_F(BasePtrArray, ResetLeavesDroppedItemsToTheCaller)
{
    Item* old[3];
    Item* fresh = new Item(9);
    {
        CPtrArray a(true);
        for (int i = 0; i < 3; ++i)
            a.Add(old[i] = new Item(i));
        a.Reset(1, fresh);   // overwrites old[0], leaves old[1] and old[2] behind
        EXPECT_EQ(4, Item::s_iLive);
        EXPECT_EQ(1, a.GetSize());
        EXPECT_EQ(fresh, a.GetAt(0));
        EXPECT_EQ(nullptr, a.m_pData[1]);
        EXPECT_EQ(2, old[2]->m_iValue);   // still alive: the caller may use it
        a.Reset(1, fresh);   // the item it already holds survives
        EXPECT_EQ(4, Item::s_iLive);
        a.Reset(3, nullptr);   // nulls are stored, the overwritten fresh kept
        EXPECT_EQ(3, a.GetSize());
        EXPECT_EQ(4, Item::s_iLive);
        // The array held only nulls, so taking fresh back makes the end of the block delete it: 4
        // live items become 3, the old ones.
        a.Reset(1, fresh);   // the array owns fresh again
    }
    EXPECT_EQ(3, Item::s_iLive);
    for (Item* it : old)
        delete it;

    // One item in several slots of an owning array would be freed twice.
    CPtrArray owner(true);
    Item* keep = new Item(4);
    owner.Reset(1, keep);
    Item* other = new Item(5);
    // The refusal comes before anything changes, so the array still holds keep, and the rejected
    // item remains the caller's to delete.
    EXPECT_CEXCEPTION(owner.Reset(2, other), 0, "CPtrArray::Reset : Item held twice");
    EXPECT_EQ(1, owner.GetSize());
    EXPECT_EQ(keep, owner.GetAt(0));
    delete other;

    Item shared(7);
    // Without ownership the same item may fill several slots, since nothing will be deleted.
    CPtrArray plain(3, &shared, false);
    EXPECT_EQ(3, plain.GetSize());
    EXPECT_EQ(3, plain.m_iBufferSize);
    plain.Reset(1, nullptr);
    EXPECT_EQ(1, plain.GetSize());
    EXPECT_EQ(nullptr, plain.m_pData[1]);
}

// Long mixed runs against a model: the values stay right and every growth of
// a full table adds the step of its size, whether or not the storage beneath
// has to move.
TEST(BaseValueArray, LongRunsKeepValuesAndSteps)
{
    CIntArray a;
    CDateArray d;
    CStrArray s;
    std::vector<int> model;
    int badSteps = 0;
    for (int i = 0; i < 20000; ++i) {
        int before = a.m_iBufferSize;
        int size = a.GetSize();
        // Adding 0 to 27 stays within January, so each date is a real one and can be recomputed
        // from the stored number alone.
        CDate date(20240101 + i % 28);
        std::string text = std::to_string(i);
        if (i % 7 == 3) {
            // The modulus is size + 1, so inserting at the very end occurs too. First case: i = 3
            // with three values gives 93 % 4 = 1.
            int at = (int)((i * 31u) % (model.size() + 1));
            a.InsertAt(at, i);
            d.InsertAt(at, date);
            s.InsertAt(at, text.c_str());
            model.insert(model.begin() + at, i);
        } else if (i % 11 == 5 && !model.empty()) {
            // Here the modulus is the size, as only existing items can be removed: i = 5 with five
            // values gives 85 % 5 = 0.
            int at = (int)((i * 17u) % model.size());
            a.RemoveAt(at);
            d.RemoveAt(at);
            s.RemoveAt(at);
            model.erase(model.begin() + at);
        } else {
            a.Add(i);
            d.Add(date);
            s.Add(text.c_str());
            model.push_back(i);
        }
        // The first allocation is left out. At any later growth the size taken before the
        // operation equals the old capacity, so the step can be worked out from it.
        if (before > 0 && a.m_iBufferSize != before) {
            int step = size / 8 < 4 ? 4 : (size / 8 > 1024 ? 1024 : size / 8);
            badSteps += a.m_iBufferSize != before + step;
        }
        // The date array does the same operations and must grow in step with the int array,
        // although its elements are of another type.
        ASSERT_EQ(a.m_iBufferSize, d.m_iBufferSize);
    }
    EXPECT_EQ(0, badSteps);
    ASSERT_EQ((int)model.size(), a.GetSize());
    ASSERT_EQ((int)model.size(), s.GetSize());
    for (size_t k = 0; k < model.size(); ++k) {
        ASSERT_EQ(model[k], a.GetAt((int)k)) << k;
        ASSERT_STREQ(CDate(20240101 + model[k] % 28).ToStr(), d.GetAt((int)k).ToStr()) << k;
        ASSERT_STREQ(std::to_string(model[k]).c_str(), s.GetAt((int)k)) << k;
    }
    for (int k = a.GetSize(); k < a.m_iBufferSize; ++k)
        ASSERT_EQ(0, a.m_pData[k]);   // past the size, slots are cleared
}

// Every way of making a table leaves it able to grow in place or move.
TEST(BaseValueArray, TablesMadeAnyWayGrowSafely)
{
    CIntArray reset(3, 7);
    CIntArray copy;
    for (int i = 0; i < 45; ++i)
        copy.Add(i);
    // 45 adds fill the source exactly and a copy keeps its capacity, so this table has no free
    // slot and must grow on its first Add.
    CIntArray assigned(copy);
    CIntArray grown;
    grown.GrowBuffer(9);
    CStrArray freed;
    for (int i = 0; i < 45; ++i)
        freed.Add("x");
    freed.SetSize(10);
    // Cuts the table to exactly 10 slots, so the adds below start from a full, shrunken table.
    freed.FreeExtra();
    CPtrArray doubled;
    Item it(1);
    // The seventeenth insert finds 16 slots full and doubles them.
    for (int i = 0; i < 17; ++i)
        doubled.InsertAt(0, &it);
    EXPECT_EQ(32, doubled.m_iBufferSize);
    for (int i = 0; i < 100; ++i) {
        reset.Add(i);
        assigned.Add(i);
        grown.Add(i);
        freed.Add("y");
        doubled.Add(nullptr);
    }
    EXPECT_EQ(103, reset.GetSize());
    EXPECT_EQ(7, reset.GetAt(2));
    EXPECT_EQ(99, reset.GetAtLast());
    EXPECT_EQ(145, assigned.GetSize());
    EXPECT_EQ(44, assigned.GetAt(44));
    EXPECT_EQ(100, grown.GetSize());
    EXPECT_EQ(110, freed.GetSize());
    // Indexes 9 and 10 are the seam between strings kept from before the shrink and those added
    // after it.
    EXPECT_STREQ("x", freed.GetAt(9));
    EXPECT_STREQ("y", freed.GetAt(10));
    EXPECT_EQ(117, doubled.GetSize());
    EXPECT_EQ(&it, doubled.GetAt(16));
}
