// Operations given an argument that lies in what they write: a date's own
// text, an element of the array being changed, a key or value in the table.
// Each case runs once with the argument as it lies and once with a copy of it
// made beforehand; both must leave the state expected of the copy.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "bool_array.h"
#include "cdate.h"
#include "date_array.h"
#include "dbl_array.h"
#include "dbl_hash.h"
#include "int_array.h"
#include "int_hash.h"
#include "ptr_array.h"
#include "ptr_hash.h"
#include "str_array.h"
#include "str_hash.h"

namespace {

// The argument itself when alias is set, else a copy kept in copy.
template <class T>
const T& Pass(bool alias, const T& arg, T& copy)
{
    // The returned reference points into the object under test, so an operation that moves or
    // frees its storage before reading the argument would see changed or dead memory.
    if (alias)
        return arg;
    // The caller owns copy, so the result is good only until the next Pass with the same variable.
    // The table may change freely meanwhile.
    copy = arg;
    return copy;
}

const char* Text(bool alias, const char* arg, std::string& copy)
{
    if (alias)
        return arg;
    copy = arg;
    // This pointer dies with the next Text into the same string, so a call that passes both a key
    // and a value needs two strings, as with ck and cv below.
    return copy.c_str();
}

std::string State(const CDate& d)
{
    // The suffix tells an unset date apart from a set one that prints the same text.
    return std::string(d.ToStr()) + (d.IsSet() ? "" : " unset");
}

// For a CDate the non-template overload above is the better match, so this one serves the arrays.
// Repr's text starts with a pair such as (6/8), whose first number is the element count, so the
// expected strings check the table's growth along with its contents.
template <class A>
std::string State(const A& a)
{
    return a.Repr(",", true).ToStr();
}

// A full table of four: the next Add or InsertAt moves it.
CIntArray Ints()
{
    CIntArray a;
    for (int v : {10, 11, 12, 13})
        a.Add(v);
    return a;
}

CDateArray Dates()
{
    CDateArray a;
    for (int v : {20240131, 20240229, 20241231, 20250101})
        a.Add(CDate(v));
    return a;
}

CStrArray Strs()
{
    CStrArray a;
    for (const char* s : {"alpha", "beta", "gamma", "delta"})
        a.Add(s);
    return a;
}

template <class H>
typename H::T_HashNode* NodeOf(const H& h, const char* key)
{
    // Repeats the table's own lookup: hash modulo m_iHashSize picks the bucket, then the pNext
    // chain is walked. The result is null for an absent key, and the callers dereference it
    // untested, so they must have set the key first.
    typename H::T_HashNode* n = h.m_paHashBag[H::HashFunc(key, (int)strlen(key)) % h.m_iHashSize];
    while (n != nullptr && !(n->sKey == key))
        n = n->pNext;
    return n;
}

std::string Values(const CStrHash& h, const char* key)
{
    // Gives the key's values and then m_iDataCnt, which counts values over the whole table, not
    // keys: one value under "other" and six under "k" end in /7.
    CStrArray out;
    if (h.Get(key, &out) != 0)
        return "<none>";
    return std::string(out.Join(",").ToStr()) + "/" + std::to_string(h.m_iDataCnt);
}

// Counts its live instances, so that a case can tell whether an owning container deleted an item.
// The count is shared by all cases, and those that read it set it to 0 first.
class Item : public CPtrArrayItem {
public:
    static int s_iLive;
    // The kids list does not own its entries, so deleting a parent leaves its kids alive.
    explicit Item(const char* name) : m_sName(name), m_aKids(false) { ++s_iLive; }
    ~Item() override { --s_iLive; }
    CString m_sName;
    CPtrArray m_aKids;
};
int Item::s_iLive = 0;

struct Case {
    const char* name;
    // When empty, only the two runs are compared with each other.
    std::string expected;
    // Called twice in one test, so each body has to build its objects afresh and leave nothing
    // behind that the second call would notice.
    std::function<std::string(bool alias)> run;
};

const Case s_aCases[] = {
    // ---- dates ----
    { "CDate::Set(own text)", "20240131", [](bool alias) {
          CDate d(20240131);
          std::string c;
          d.Set(Text(alias, d.ToStr(), c));
          return State(d);
      } },
    { "CDate::Set(tail of own text)", "0131", [](bool alias) {
          CDate d(20240131);
          std::string c;
          // The source starts four bytes into the text being overwritten: "20240131" plus 4 is
          // "0131". The expected text has no suffix, so the date must still count as set.
          d.Set(Text(alias, d.ToStr() + 4, c));
          return State(d);
      } },
    { "CDate::Set(own empty text)", "", [](bool alias) {
          CDate d;
          std::string c;
          // The expected text is empty here, so this case rests on the aliased run matching the
          // copied one.
          d.Set(Text(alias, d.ToStr(), c));
          return State(d);
      } },
    { "CDate = itself", "20240131", [](bool alias) {
          CDate d(20240131), c;
          d = Pass(alias, d, c);
          return State(d);
      } },
    { "CDateArray element Set(its own text)", "CDateArr:(4/4),20240131,20240229,20241231,20250101", [](bool alias) {
          CDateArray a = Dates();
          std::string c;
          // The other three dates are part of the expected text too, so a write that strays beyond
          // element 1 shows.
          a[1].Set(Text(alias, a[1].ToStr(), c));
          return State(a);
      } },

    // ---- value arrays: an own element while the table moves ----
    { "CIntArray::Add(own element)", "CIntArr:(8/8),10,11,11,12,13,10,13,11", [](bool alias) {
          CIntArray a = Ints();
          int c;
          // The table is full at four, so this Add has to move it while its argument, 10, still
          // lies in the old one.
          a.Add(Pass(alias, a[0], c));
          a.Add(Pass(alias, a[3], c));
          // There is room now, so the elements from index 2 on shift within the table. Both
          // inserts add an 11, RemoveAt takes one out again, and the last Add brings the count to
          // eight.
          a.InsertAt(2, Pass(alias, a[1], c));
          a.InsertAt(2, Pass(alias, a[1], c));
          a.RemoveAt(2);
          a.Add(Pass(alias, a[2], c));
          return State(a);
      } },
    { "CIntArray::SetAt/Reset/Find(own element)", "CIntArr:(2/2),12,12 found 0", [](bool alias) {
          CIntArray a = Ints();
          int c;
          a.SetAt(0, Pass(alias, a[2], c));
          // Elements 0 and 2 both hold 12 by now, and Find must give the first, 0.
          int found = a.Find(Pass(alias, a[0], c));
          // The fill value is element 0 itself, which Reset overwrites or discards as it works.
          a.Reset(2, Pass(alias, a[0], c));
          return State(a) + " found " + std::to_string(found);
      } },
    { "CDblArray::Add/InsertAt(own element)", "CDblArr:(6/8),-2.000000,-2.000000,1.500000,-2.000000,0.250000,4.000000", [](bool alias) {
          CDblArray a;
          for (double v : {1.5, -2.0, 0.25, 4.0})
              a.Add(v);
          double c;
          a.InsertAt(0, Pass(alias, a[1], c));
          // The list is -2, 1.5, -2, 0.25, 4 and has spare room, so the insert shifts the argument
          // itself. Read after the shift, slot 2 would hold 1.5 instead of -2.
          a.InsertAt(0, Pass(alias, a.m_pData[2], c));
          return State(a);
      } },
    { "CBoolArray::Add/Reset(own element)", "CBoolArr:(3/3),Y,Y,Y", [](bool alias) {
          CBoolArray a;
          for (bool v : {true, false, false, true})
              a.Add(v);
          bool c;
          a.Add(Pass(alias, a[3], c));
          // The value lies at index 4, past the three elements that Reset leaves.
          a.Reset(3, Pass(alias, a[4], c));
          return State(a);
      } },
    { "CDateArray::Add/InsertAt/SetAt(own element)",
      "CDateArr:(7/8),20250101,20240131,20240131,20240229,20241231,20250101,20240229", [](bool alias) {
          CDateArray a = Dates();
          CDate c;
          a.Add(Pass(alias, a[1], c));
          // Element 4 is the 20240229 just added, the last one, so it shifts to index 5 during the
          // insert.
          a.InsertAt(0, Pass(alias, a[4], c));
          // Here the argument lies exactly at the insert position, the slot that the new element
          // takes over.
          a.InsertAt(1, Pass(alias, a.m_pData[1], c));
          a.SetAt(0, Pass(alias, a[5], c));
          return State(a);
      } },
    { "CDateArray::Reset/Find(own element)", "CDateArr:(3/3),20241231,20241231,20241231 found 0", [](bool alias) {
          CDateArray a = Dates();
          CDate c;
          // The value, 20241231, is at index 2, one of the three slots being filled.
          a.Reset(3, Pass(alias, a[2], c));
          int found = a.Find(Pass(alias, a[1], c));
          return State(a) + " found " + std::to_string(found);
      } },
    { "value arrays = themselves", "CIntArr:(4/4),10,11,12,13 CDateArr:(4/4),20240131,20240229,20241231,20250101",
      [](bool alias) {
          CIntArray a = Ints(), ca;
          CDateArray d = Dates(), cd;
          a = Pass(alias, a, ca);
          d = Pass(alias, d, cd);
          return State(a) + " " + State(d);
      } },

    // ---- CStrArray: the text of an own element while the table moves ----
    { "CStrArray::Add(own element)", "CStrArr:(6/9),alpha,beta,gamma,delta,alpha,ta", [](bool alias) {
          CStrArray a = Strs();
          std::string c;
          a.Add(Text(alias, a.GetAt(0), c));
          // Skips two characters of "beta", so the argument "ta" starts inside an element's text
          // and not at its beginning.
          a.Add(Text(alias, a[1].ToStr() + 2, c));
          return State(a);
      } },
    { "CStrArray::Add(own element) into a spare", "CStrArr:(4/5),alpha,beta,gamma,beta", [](bool alias) {
          CStrArray a = Strs();
          // Dropping "delta" frees a slot, so the following Add stays in the same table. The
          // expected pair is (4/5) as before.
          a.RemoveLast();
          std::string c;
          a.Add(Text(alias, a.GetAt(1), c));
          return State(a);
      } },
    { "CStrArray::InsertAt(own element)", "CStrArr:(6/9),delta,alpha,beta,beta,gamma,delta", [](bool alias) {
          CStrArray a = Strs();
          std::string c;
          a.InsertAt(0, Text(alias, a.GetAt(3), c));
          // After the first insert index 2 holds "beta", so the argument sits at the very slot
          // being opened and the result has "beta" twice.
          a.InsertAt(2, Text(alias, a.GetAt(2), c));
          return State(a);
      } },
    { "CStrArray::SetAt(own element)", "CStrArr:(4/5),lpha,lpha,gamma,gamma", [](bool alias) {
          CStrArray a = Strs();
          std::string c;
          // The new text is the tail of the text it replaces: "alpha" becomes "lpha", which the
          // next line then copies to index 1.
          a.SetAt(0, Text(alias, a.GetAt(0) + 1, c));
          a.SetAt(1, Text(alias, a.GetAt(0), c));
          a.SetAt(3, Text(alias, a.GetAt(2), c));
          // Stores an element's whole text over itself, which must leave "gamma" as it was.
          a.SetAt(2, Text(alias, a.GetAt(2), c));
          return State(a);
      } },
    { "CStrArray::Find/Join(own element)", "2 a---b", [](bool alias) {
          CStrArray a = Strs();
          std::string c;
          int found = a.Find(Text(alias, a.GetAt(2), c));
          CStrArray three;
          for (const char* s : {"a", "-", "b"})
              three.Add(s);
          // The separator is the middle element, so "-" appears once as an element and twice as a
          // separator: a---b.
          return std::to_string(found) + " " + three.Join(Text(alias, three.GetAt(1), c)).ToStr();
      } },
    { "CStrArray = itself", "CStrArr:(4/5),alpha,beta,gamma,delta", [](bool alias) {
          CStrArray a = Strs(), c;
          a = Pass(alias, a, c);
          return State(a);
      } },

    // ---- every growth step, each adding an own element ----
    { "arrays grown by their own elements", "", [](bool alias) {
          CIntArray ints;
          CDateArray dates;
          CStrArray strs;
          CPtrArray ptrs;
          Item x("x"), y("y");
          ints.Add(1);
          dates.Add(CDate(20240101));
          strs.Add("s0");
          ptrs.Add(&x);
          ptrs.Add(&y);
          // At the top of each pass ints, dates and strs hold i elements and ptrs holds i + 1.
          // That keeps the indexes i / 2, i / 3 and ptrs[i] in range.
          for (int i = 1; i < 3000; ++i) {
              int ci;
              CDate cd;
              std::string cs;
              CPtrArrayItem* cp;
              ints.Add(Pass(alias, ints[i / 2], ci));
              // Changing the new element keeps the values from all being equal, so an element
              // taken from the wrong place alters the final text.
              ints[i] += i;
              CDate next = dates[i - 1];
              next.AddDay(1);
              // Only when i is a multiple of 3 does the argument lie in the table. Otherwise it is
              // the local next, one day after the last date.
              dates.Add(Pass(alias, i % 3 == 0 ? dates[i / 3] : next, cd));
              strs.Add(Text(alias, strs.GetAt(i / 2), cs));
              strs[i] += CFormat(".%d", i % 7);
              // Takes the last pointer and inserts it at the front or at index 1, so nearly the
              // whole table shifts in each pass.
              ptrs.InsertAt(i % 2, Pass(alias, ptrs[i], cp));
          }
          std::string s = ints.Repr(",", false).ToStr();
          s += dates.Repr(",", false).ToStr();
          s += strs.Join(",").ToStr();
          for (int i = 0; i < ptrs.GetSize(); ++i)
              s += static_cast<Item*>(ptrs[i])->m_sName.ToStr();
          // The text is far too long to spell out, so its hash stands for it. std::hash values are
          // only sure to agree within one run of the program, which is why no expected value is
          // given.
          return std::to_string(std::hash<std::string>()(s));
      } },

    // ---- CPtrArray ----
    { "owning CPtrArray = the list of an item it deletes", "2 kids, not owning, 1 live", [](bool alias) {
          Item::s_iLive = 0;
          // The kid is a local, so no container may delete it. It is the one item still live at
          // the end.
          Item kid("kid");
          std::string out;
          {
              CPtrArray a(true), c;
              Item* parent = new Item("parent");
              parent->m_aKids.Add(&kid);
              parent->m_aKids.Add(&kid);
              a.Add(parent);
              // Assigning makes the owning array drop its parent item, and the source list is a
              // member of that parent. The two pointers and the ownership flag must therefore be
              // taken before the parent is deleted.
              a = Pass(alias, parent->m_aKids, c);
              // The array takes over the source's non-owning flag. Were it still owning, it would
              // delete the local kid, and twice, as the kid is listed twice.
              out = std::to_string(a.GetSize()) + " kids, " + (a.m_bAutoDelete ? "owning" : "not owning");
              EXPECT_EQ(&kid, a.GetAt(1));
          }
          // Read after the block has closed, so the count also covers what the array's destructor
          // did.
          return out + ", " + std::to_string(Item::s_iLive) + " live";
      } },

    // ---- hashes: keys and values that lie in the table ----
    { "CStrHash::Set(key, one of its own values, replace)", "beta/2 | ta/2 | alpha/2", [](bool alias) {
          std::string out;
          // A which of 1 or 0 picks that value whole, and -1 stands for the tail of value 1, "ta".
          for (int which : {1, -1, 0}) {
              CStrHash h(7);
              h.Set("other", "x", false);
              for (const char* v : {"alpha", "beta", "gamma"})
                  h.Set("k", v, false);
              const CStrArray& values = NodeOf(h, "k")->aValue;
              const char* v = which >= 0 ? values.GetAt(which) : values.GetAt(1) + 2;
              std::string c;
              // Replacing discards the list that holds the new value's text. The count ends at 2:
              // one value under "other" and the new one under "k".
              h.Set("k", Text(alias, v, c), true);
              out += (out.empty() ? "" : " | ") + Values(h, "k");
          }
          return out;
      } },
    { "CStrHash::Set(key, one of its own values) growing the list", "a,b,c,d,b,d/7", [](bool alias) {
          CStrHash h(7);
          h.Set("other", "x", false);
          for (const char* v : {"a", "b", "c", "d"})
              h.Set("k", v, false);
          const CStrArray& values = NodeOf(h, "k")->aValue;
          std::string c;
          // Adds a fifth value whose text lies in the list being extended. The next line reads the
          // list again, so it gets the text's current place.
          h.Set("k", Text(alias, values.GetAt(1), c), false);
          h.Set("k", Text(alias, values.GetAt(3), c), false);
          return Values(h, "k");
      } },
    { "CStrHash::Set(keys and values of other nodes)", "a:v|b:a|v:v/3", [](bool alias) {
          CStrHash h(3);
          h.Set("a", "v", false);
          h.Set("b", "w", false);
          std::string ck, cv;
          // Gives "b" the value "a", with the key read from the node being changed and the value
          // from another node's key.
          h.Set(Text(alias, NodeOf(h, "b")->sKey.ToStr(), ck), Text(alias, NodeOf(h, "a")->sKey.ToStr(), cv), true);
          // Key and value are the same pointer when aliased. No key "v" exists yet, so this adds a
          // node and brings the count to 3.
          h.Set(Text(alias, NodeOf(h, "a")->aValue.GetAt(0), ck), Text(alias, NodeOf(h, "a")->aValue.GetAt(0), cv), true);
          CString a, b, v;
          h.Get("a", &a);
          h.Get("b", &b);
          h.Get("v", &v);
          return std::string("a:") + a.ToStr() + "|b:" + b.ToStr() + "|v:" + v.ToStr() + "/" + std::to_string(h.m_iDataCnt);
      } },
    { "CStrHash::Get(key lying in the output)", "second second,third", [](bool alias) {
          CStrHash h(7);
          h.Set("k", "first", false);
          h.Set("first", "second", false);
          h.Set("first", "third", false);
          CString s("k");
          std::string c;
          // The output overwrites the key while it is in use. The first call turns "k" into
          // "first", and the second turns that into "second", the first of its two values.
          h.Get(Text(alias, s.ToStr(), c), &s);
          h.Get(Text(alias, s.ToStr(), c), &s);
          CStrArray list;
          list.Add("k");
          // Same chain with a list as output: it goes from k to first to second,third, so Get must
          // replace the old contents and not append to them.
          h.Get(Text(alias, list.GetAt(0), c), &list);
          h.Get(Text(alias, list.GetAt(0), c), &list);
          return std::string(s.ToStr()) + " " + list.Join(",").ToStr();
      } },
    { "CStrHash::Get into its own value list, Remove by its own key", "a,b <none> 1", [](bool alias) {
          CStrHash h(7);
          h.Set("k", "a", false);
          h.Set("k", "b", false);
          h.Set("z", "z", false);
          CStrArray copy;
          // When aliased, Get is asked to copy the node's list onto itself, and emptying the
          // output first would lose both values.
          CStrArray* out = alias ? &NodeOf(h, "k")->aValue : &copy;
          h.Get("k", out);
          // Must come before Remove, because in the aliased run out points into the node that
          // Remove takes away.
          std::string s = out->Join(",").ToStr();
          std::string ck;
          h.Remove(Text(alias, NodeOf(h, "k")->sKey.ToStr(), ck));
          return s + " " + Values(h, "k") + " " + std::to_string(h.m_iDataCnt);
      } },
    { "CIntHash/CDblHash::Set(own key, own value, replace)", "13/2 2.75/2", [](bool alias) {
          CIntHash ih(5);
          CDblHash dh(5);
          for (int v : {11, 12, 13}) {
              ih.Set("k", v, false);
              // Gives 2.25, 2.5 and 2.75, which a double holds exactly, so the printed text is
              // free of rounding.
              dh.Set("k", v / 4.0 - 0.5, false);
          }
          ih.Set("j", 0, false);
          dh.Set("j", 0, false);
          std::string ck;
          int ci;
          double cd;
          // Key and value both lie in the node whose values are replaced. Element 2 is 13 here and
          // 2.75 in the other table, and each count drops from 4 to 2.
          ih.Set(Text(alias, NodeOf(ih, "k")->sKey.ToStr(), ck), Pass(alias, NodeOf(ih, "k")->aValue[2], ci), true);
          dh.Set(Text(alias, NodeOf(dh, "k")->sKey.ToStr(), ck), Pass(alias, NodeOf(dh, "k")->aValue[2], cd), true);
          int i = 0;
          double d = 0;
          ih.Get("k", &i);
          dh.Get("k", &d);
          return std::to_string(i) + "/" + std::to_string(ih.m_iDataCnt) + " " + CFormat("%g", d).ToStr() + "/" +
                 std::to_string(dh.m_iDataCnt);
      } },
    { "owning CPtrHash::Set/Remove(key lying in an item it deletes)", "replaced, 1 live, then 0 and 0", [](bool alias) {
          Item::s_iLive = 0;
          CPtrHash h(true, 7);
          Item* old = new Item("k");
          h.Set("k", old, false);
          std::string c;
          Item* fresh = new Item("k");
          // Both items are named "k", and the key text belongs to the old one, which the table
          // deletes during this call. One live item is left.
          h.Set(Text(alias, old->m_sName.ToStr(), c), fresh, true);
          std::string out = h.Get("k") == fresh ? "replaced" : "kept";
          out += ", " + std::to_string(Item::s_iLive) + " live";
          // The key now lies in the item being removed, so it must not be read once that item is
          // deleted. Live items and data count both reach 0.
          h.Remove(Text(alias, fresh->m_sName.ToStr(), c));
          return out + ", then " + std::to_string(Item::s_iLive) + " and " + std::to_string(h.m_iDataCnt);
      } },
};

TEST(BaseAlias, ArgumentLyingInTheOutputActsAsACopy)
{
    for (const Case& c : s_aCases) {
        SCOPED_TRACE(c.name);
        // The copied run goes first and sets the reference that the aliased run is held to.
        std::string copied = c.run(false);
        std::string aliased = c.run(true);
        // Checks the copied run on its own, since two runs that are wrong in the same way would
        // still agree.
        if (!c.expected.empty()) {
            EXPECT_EQ(c.expected, copied);
        }
        EXPECT_EQ(copied, aliased);
    }
}

}  // namespace
