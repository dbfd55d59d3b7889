/*
 * Exercises the message frame under the generated classes: loading an object from a CMsg,
 * converting it back, dumping it as text, copying it and keeping elements in arrays. The M_Tst
 * classes bring the awkward cases, such as fields whose type or tag disagrees with the dictionary.
 * A failure is followed through the return code and through m_sErrText, where a holder names the
 * tag and the failing member keeps its own text. The array tests also work on the slot table,
 * count and capacity directly, since callers and frame share those fields.
 */
#include <gtest/gtest.h>
#include <memory>
#include <stddef.h>
#include <string>
#include <type_traits>
#include <vector>

#include "fill.h"
#include "msg_dic.h"
#include "schema_env.h"
#include "M_SysReject.h"
#include "M_Tiv.h"
#include "M_TstVal.h"
#include "M_TstHolder.h"
#include "M_TstAll.h"
#include "M_TstOrphan.h"
#include "M_TstMissing.h"
#include "M_TstGhosts.h"

namespace {

std::string S(const CString& s) { return s.ToStr(); }
std::string DumpOf(const CMsgBase& o) { return S(FT_Dump(o)); }

// Tests free the result only while it is attached to nothing; once given to a message or to a
// CMsgArray(true) it is left to that holder.
CMsg* NewMsg(int num) { return new CMsg(num, 0, 0, MA_GetMsgDic()); }

// A line feed precedes each line of a dump instead of ending it, so expected texts are built by
// plain concatenation.
const char* const kLine = "\n--------------------------------------";

}  // namespace

TEST(SchemaFrame, DefaultSysReject) {
    M_SysReject r;
    EXPECT_EQ(10, r.m_iMsgNum);
    EXPECT_EQ("M_SysReject", S(r.m_sMsgName));
    EXPECT_TRUE(r.m_sErrText.IsEmpty());

    // An object with nothing set still converts: the result is a message marked empty, because a
    // null pointer is how ToMsg reports failure.
    CMsg* m = r.ToMsg();
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(10, m->m_iMsgNum);
    EXPECT_TRUE(m->m_bEmpty);
    delete m;

    // Labels are right-aligned in 20 columns: the 8 characters of iSysCode follow 12 blanks. An
    // unset field shows its type instead of a value.
    EXPECT_EQ(std::string("\n            <msgnum> : 10"
                          "\n           <msgname> : M_SysReject"
                          "\n            iSysCode : [<CInt: unset>]"
                          "\n      sSysReasonText : [<CStr: unset>]"
                          "\n        iSysRefMsgNo : [<CInt: unset>]") + kLine,
              DumpOf(r));
}

TEST(SchemaFrame, SysRejectLoadsRefusal) {
    CMsg m(10, 0, 0, MA_GetMsgDic());
    ASSERT_EQ(0, m.SetValue(6, 1234));
    ASSERT_EQ(0, m.SetValue(7, "no such service"));
    ASSERT_EQ(0, m.SetValue(8, 2143));
    M_SysReject r;
    ASSERT_EQ(0, r.Load(&m));
    EXPECT_EQ(1234, r.iSysCode.Get());
    EXPECT_EQ("no such service", S(r.sSysReasonText));
    EXPECT_EQ(2143, r.iSysRefMsgNo.Get());
    EXPECT_NE(std::string::npos, DumpOf(r).find("\n            iSysCode : [1234]\n      sSysReasonText : [no such service]"));
}

// The number is checked before any field is read, so the 5 set beforehand survives the refusal.
// The text names the number received, 2143, and then the class's own, 10.
TEST(SchemaFrame, LoadChecksNumberAndNull) {
    M_SysReject r;
    r.iSysCode.Set(5);
    CMsg other(2143, 0, 0, MA_GetMsgDic());
    EXPECT_EQ(-28, r.Load(&other));
    EXPECT_EQ("invalid input message of service(2143,10)", S(r.m_sErrText));
    EXPECT_EQ(5, r.iSysCode.Get());

    // A null message returns -12 without writing m_sErrText, so after that code the text may still
    // be that of an earlier failure.
    r.m_sErrText = "before";
    EXPECT_EQ(-12, r.Load(nullptr));
    EXPECT_EQ("before", S(r.m_sErrText));
}

// An absent tag acts by type: a CInt becomes unset while a CString keeps its text. Loading into a
// used object is therefore no full reset.
TEST(SchemaFrame, LoadOfAbsentFields) {
    M_SysReject r;
    r.iSysCode.Set(7);
    r.sSysReasonText = "kept";
    CMsg m(10, 0, 0, MA_GetMsgDic());
    ASSERT_EQ(0, m.SetValue(8, 99));
    ASSERT_EQ(0, r.Load(&m));
    EXPECT_FALSE(r.iSysCode.IsSet());
    EXPECT_EQ("kept", S(r.sSysReasonText));
    EXPECT_TRUE(r.iSysRefMsgNo.IsSet());
    EXPECT_EQ(99, r.iSysRefMsgNo.Get());
}

// A value field typed otherwise in the dictionary stops the load; a
// sub-message field is skipped; a failing member reports through its holder.
TEST(SchemaFrame, LoadTypeMismatches) {
    {
        // The dictionary types tag 1 as text while the class reads an int there. Tag 3 is filled
        // as well, so that a Load continuing past the failure would be noticed.
        CMsg m(9901, 0, 0, MA_GetMsgDic());
        ASSERT_EQ(0, m.SetValue(1, "text under an int field"));
        ASSERT_EQ(0, m.SetValue(3, "after"));
        M_TstVal v;
        EXPECT_EQ(-17, v.Load(&m));
        EXPECT_EQ("M_TstVal:GET_VAL_ONE(M9901.T1) fail", S(v.m_sErrText));
        EXPECT_TRUE(v.sText.IsEmpty());    // fields after the failure are untouched
    }
    {
        CMsg m(9901, 0, 0, MA_GetMsgDic());
        ASSERT_EQ(0, m.SetValue(2, "text under a sub-message field"));
        ASSERT_EQ(0, m.SetValue(3, "read"));
        M_TstVal v;
        // The 4 is set before the Load to show that the skipped member is left alone, while
        // reading goes on to tag 3.
        v.mSkip.iLeaf.Set(4);
        EXPECT_EQ(0, v.Load(&m));
        EXPECT_EQ(4, v.mSkip.iLeaf.Get());
        EXPECT_EQ("read", S(v.sText));
    }
    {
        // The failure sits one level down, in tag 31 of the element. Its code, -17, passes up
        // unchanged, and each level writes a text of its own, so the cause is found in the member
        // and the path to it in the holder.
        CMsg m(9901, 0, 0, MA_GetMsgDic());
        CMsg* bad = NewMsg(9903);
        ASSERT_EQ(0, bad->SetValue(31, "x"));
        ASSERT_EQ(0, m.SetValue(5, bad));
        M_TstVal v;
        EXPECT_EQ(-17, v.Load(&m));
        EXPECT_EQ("M_TstVal:GET_SUB_ONE(M9901.T5) fail", S(v.m_sErrText));
        EXPECT_EQ("M_TstBad:GET_VAL_ONE(M9903.T31) fail", S(v.mBad.m_sErrText));
    }
    {
        CMsg m(9901, 0, 0, MA_GetMsgDic());
        CMsg* good = NewMsg(9903);
        CMsg* bad = NewMsg(9903);
        ASSERT_EQ(0, bad->SetValue(31, "x"));
        good->m_bEmpty = false;    // attached although it holds nothing
        ASSERT_EQ(0, m.SetValue(6, good));
        ASSERT_EQ(0, m.SetValue(6, bad));
        M_TstVal v;
        EXPECT_EQ(-17, v.Load(&m));
        EXPECT_EQ("M_TstVal:GET_SUB_ARR(M9901.T6) fail", S(v.m_sErrText));
        // Both elements remain after the failure of the second; a failed Load does not roll the
        // array back.
        EXPECT_EQ(2, v.maBad.GetSize());
    }
}

// Tag 82 of M_TstMissing is not in the dictionary.
TEST(SchemaFrame, TagMissingFromDictionary) {
    // While iMissing is set, ToMsg has to write tag 82 and fails. Once it is unset the tag is not
    // touched, and the same object converts.
    M_TstMissing v;
    v.iMissing.Set(1);
    v.iPresent.Set(2);
    EXPECT_EQ(nullptr, v.ToMsg());
    EXPECT_EQ("M_TstMissing:SET_VAL_ONE(M9908.T82) fail", S(v.m_sErrText));
    v.iMissing.SetNull();
    CMsg* m = v.ToMsg();
    ASSERT_NE(nullptr, m);
    int i = 0;
    EXPECT_EQ(0, m->GetValue(81, &i));
    EXPECT_EQ(2, i);

    // Load is stricter than ToMsg here: it asks for tag 82 although the message holds nothing
    // under it, and fails with -18. Tag 81 comes first, so iPresent has its value by then.
    M_TstMissing w;
    EXPECT_EQ(-18, w.Load(m));
    EXPECT_EQ("M_TstMissing:GET_VAL_ONE(M9908.T82) fail", S(w.m_sErrText));
    EXPECT_EQ(2, w.iPresent.Get());    // read before the failure
    delete m;
}

TEST(SchemaFrame, ToMsgFailures) {
    CMsg* m = nullptr;

    // An empty sub-message member leaves its tag out; a missing element
    // message fails the member and the holder.
    M_TstHolder h;
    h.iHeld.Set(3);
    M_TstAll a;
    a.sName = "n";
    m = a.ToMsg();
    ASSERT_NE(nullptr, m);
    CMsg* sub = nullptr;
    // GetValue answers -1 because nothing is stored under tag 68: mLeaf was empty when a was
    // converted.
    EXPECT_EQ(-1, m->GetValue(68, &sub));
    delete m;
    // Having no value does not spare mGhost: its message is made first, and that already fails.
    // The cause stays in the member's text, while the holder's text gives tag 52.
    EXPECT_EQ(nullptr, h.ToMsg());
    EXPECT_EQ("M_TstHolder:SET_SUB_ONE(M9905.T52) fail", S(h.m_sErrText));
    EXPECT_EQ("Out of memory", S(h.mGhost.m_sErrText));

    // An empty list makes no element message; one element does.
    M_TstGhosts g;
    m = g.ToMsg();
    ASSERT_NE(nullptr, m);
    delete m;
    // Grow adds one element with nothing set, and its conversion is still tried, so the list now
    // fails where the empty one passed.
    g.maGhosts.Grow();
    EXPECT_EQ(nullptr, g.ToMsg());
    EXPECT_EQ("M_TstGhosts:SET_SUB_ARR(M9909.T91) fail", S(g.m_sErrText));

    // With no holder above it, the object reports the cause in its own text.
    M_TstOrphan o;
    EXPECT_EQ(nullptr, o.ToMsg());
    EXPECT_EQ("Out of memory", S(o.m_sErrText));
}

TEST(SchemaFrame, DumpOfEveryKind) {
    M_TstAll a;
    std::string unset = DumpOf(a);
    // The first field name fills the 20 columns exactly; the second has 21 characters, is not cut
    // and pushes its colon one column to the right. An empty array writes only its label: the line
    // after maLeaves closes the object itself.
    EXPECT_EQ(std::string("\n            <msgnum> : 9906"
                          "\n           <msgname> : M_TstAll"
                          "\niTwentyCharsName1234 : [<CInt: unset>]"
                          "\ndTwentyOneCharsName12 : [<CDbl: unset>]"
                          "\n               bFlag : [<CBool: unset>]"
                          "\n                nDay : [<CDate: unset>]"
                          "\n               sName : [<CStr: unset>]"
                          "\n            daValues : [<CDblArr: unset>]"
                          "\n            iaValues : [<CIntArr: unset>]"
                          "\n               mLeaf :"
                          "\n            <msgnum> : 9902"
                          "\n           <msgname> : M_TstLeaf"
                          "\n               iLeaf : [<CInt: unset>]") + kLine +
              "\n            maLeaves :" + kLine,
              unset);

    a.iTwentyCharsName1234.Set(-3);
    a.dTwentyOneCharsName12.Set(0.0325);
    a.bFlag.Set(false);
    a.nDay.Set(20240131);
    // The percent sign and the angle brackets must come out as they are, which would fail if the
    // text were used as a format string or escaped as for XML.
    a.sName = "50% <a>";
    a.daValues.Add(1.5);
    a.daValues.Add(2);
    a.iaValues.Add(7);
    a.mLeaf.iLeaf.Set(1);
    a.maLeaves.Grow();
    a.maLeaves.Grow();
    a.maLeaves[1]->iLeaf.Set(2);
    std::string leaf = "\n            <msgnum> : 9902\n           <msgname> : M_TstLeaf";
    // A single double is written in exponent form with 15 decimals, the elements of a CDblArray
    // with six plain ones. Array elements carry a heading with their index and close with a line
    // each, so the two lines at the very end belong to element 1 and to the object.
    EXPECT_EQ(std::string("\n            <msgnum> : 9906"
                          "\n           <msgname> : M_TstAll"
                          "\niTwentyCharsName1234 : [-3]"
                          "\ndTwentyOneCharsName12 : [3.250000000000000e-02]"
                          "\n               bFlag : [N]"
                          "\n                nDay : [20240131]"
                          "\n               sName : [50% <a>]"
                          "\n            daValues : [1.500000, 2.000000]"
                          "\n            iaValues : [7]"
                          "\n               mLeaf :") +
                  leaf + "\n               iLeaf : [1]" + kLine +
                  "\n            maLeaves :"
                  "\nM_TstLeaf_Array [0]" + leaf + "\n               iLeaf : [<CInt: unset>]" + kLine +
                  "\nM_TstLeaf_Array [1]" + leaf + "\n               iLeaf : [2]" + kLine + kLine,
              DumpOf(a));
    a.bFlag.Set(true);
    EXPECT_NE(std::string::npos, DumpOf(a).find("bFlag : [Y]"));
}

// ---------------------------------------------------------------- arrays

TEST(SchemaArray, GrowthSequence) {
    // When the table is full it grows by an eighth of its size, but by at least 4 and at most
    // 1024. From 36 the step is 4 and gives 40; from 40 it is 5 and gives 45; from 56 it is 7 and
    // gives 63.
    M_SysReject_Array a;
    EXPECT_EQ(1, a.Grow());
    EXPECT_EQ(4, a.m_iCapacity);
    std::vector<int> caps(1, 4);
    int first1024 = -1;
    // n is the count before the call, and the loop runs past the point where the upper bound takes
    // effect: 7337 grows by 917 to 8254, whose eighth, 1031, is held to 1024.
    for (int n = 1; n < 9000; n++) {
        int before = a.m_iCapacity;
        ASSERT_EQ(n + 1, a.Grow());
        if (a.m_iCapacity != before) {
            caps.push_back(a.m_iCapacity);
            if (first1024 < 0 && a.m_iCapacity - before == 1024) first1024 = n;
        }
    }
    std::vector<int> head(caps.begin(), caps.begin() + 14);
    EXPECT_EQ((std::vector<int>{4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63}), head);
    EXPECT_EQ(8254, first1024);
    EXPECT_EQ(9000, a.GetSize());
    EXPECT_TRUE(a.GetAt(8999)->m_sErrText.IsEmpty());
}

// The capacity after SetSize or RemoveAll is the one a fresh table would
// have, whatever the array held before.
TEST(SchemaArray, GrowAfterSetSizeAndRemoveAll) {
    // The array first gets far larger than most cases need, so a capacity left over from earlier
    // would show in the results.
    M_SysReject_Array a;
    for (int i = 0; i < 3000; i++) a.Grow();
    // SetSize leaves a table with no spare slot, so the next Grow adds a step: 3 gives 3 + 4 = 7
    // and 2000 gives 2000 + 250 = 2250. From 0 the fifth Grow needs a second step and gives 8; a
    // size of -1 counts as 0.
    struct { int size; int grows; int capacity; } cases[] = {
        {3, 1, 7}, {40, 1, 45}, {0, 5, 8}, {-1, 4, 4}, {2000, 1, 2250},
    };
    // The cases run on the same array, so each one starts from what the case before it left.
    for (auto& c : cases) {
        SCOPED_TRACE(c.size);
        a.SetSize(c.size);
        int count = c.size > 0 ? c.size : 0;
        for (int i = 0; i < c.grows; i++) ASSERT_EQ(++count, a.Grow());
        EXPECT_EQ(c.capacity, a.m_iCapacity);
        a[count - 1]->iSysCode.Set(count);
        EXPECT_EQ(count, a.GetAt(count - 1)->iSysCode.Get());
    }
    a.RemoveAll();
    EXPECT_EQ(nullptr, a.m_ppItems);
    EXPECT_EQ(1, a.Grow());
    EXPECT_EQ(4, a.m_iCapacity);
}

// SetSize is no resize that keeps contents: going from 5 to 3 yields new elements, which is why
// the value set in element 0 is gone. It returns the resulting count, and zero or a negative size
// drops the table.
TEST(SchemaArray, SetSize) {
    M_SysReject_Array a;
    ASSERT_EQ(5, a.SetSize(5));
    a.GetAt(0)->iSysCode.Set(1);
    EXPECT_EQ(3, a.SetSize(3));
    EXPECT_EQ(3, a.GetSize());
    EXPECT_EQ(3, a.m_iCapacity);
    EXPECT_FALSE(a.GetAt(0)->iSysCode.IsSet());
    EXPECT_EQ(0, a.SetSize(0));
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ(nullptr, a.m_ppItems);
    a.SetSize(2);
    EXPECT_EQ(0, a.SetSize(-2));
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ(0, a.m_iCapacity);
    // RemoveAll has to cope with an array that is empty already.
    a.RemoveAll();
    EXPECT_EQ(0, a.GetSize());
}

// GetAt and ToMsg answer an index out of range with null and write no error text, whereas
// operator[] throws. A caller that is unsure of the index has to use GetAt and test the pointer.
TEST(SchemaArray, IndexChecks) {
    M_SysReject_Array a;
    a.SetSize(3);
    EXPECT_EQ(a.GetAt(2), a[2]);
    EXPECT_EQ(nullptr, a.GetAt(3));
    EXPECT_EQ(nullptr, a.GetAt(-1));
    EXPECT_EQ(nullptr, a.ToMsg(3));
    EXPECT_TRUE(a.m_sErrText.IsEmpty());
    struct { int index; const char* text; } cases[] = {
        {3, "M_SysReject_Array::[] out of index (0 <= 3 < 3)"},
        {-1, "M_SysReject_Array::[] out of index (0 <= -1 < 3)"},
    };
    for (auto& c : cases) {
        try {
            // The access alone must throw; the line after it is reached only if it did not.
            a[c.index];
            ADD_FAILURE() << "no exception for " << c.index;
        } catch (CException& e) {
            EXPECT_EQ(-27, e.GetCode());
            EXPECT_STREQ(c.text, e.GetText());
        }
    }
    // Through the base class too.
    CMsgBase_Array& base = a;
    EXPECT_THROW(base[5], CException);
    EXPECT_EQ(a.GetAt(1), base.GetAt(1));
}

TEST(SchemaArray, LoadOfList) {
    M_SysReject_Array a;
    // The array starts with more elements than the list has, so the count of 4 shows that Load
    // replaces the elements instead of adding to them or keeping the rest.
    a.SetSize(10);
    CMsgArray list(true);
    for (int i = 0; i < 4; i++) {
        CMsg* m = NewMsg(10);
        m->SetValue(6, i);
        list.Add(m);
    }
    ASSERT_EQ(0, a.Load(&list));
    ASSERT_EQ(4, a.GetSize());
    EXPECT_EQ(3, a[3]->iSysCode.Get());

    // An empty list is valid input and empties the array, unlike a null list, which is refused
    // with -12.
    CMsgArray none(true);
    EXPECT_EQ(0, a.Load(&none));
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ(-12, a.Load(nullptr));

    // A message of another number fails in its element.
    CMsgArray wrong(true);
    wrong.Add(NewMsg(10));
    wrong.Add(NewMsg(2143));
    // The element's -28 is returned as it is, but the array writes no text of its own. To learn
    // the reason a caller has to look at the elements.
    EXPECT_EQ(-28, a.Load(&wrong));
    EXPECT_EQ(2, a.GetSize());
    EXPECT_EQ("invalid input message of service(2143,10)", S(a[1]->m_sErrText));
    EXPECT_TRUE(a.m_sErrText.IsEmpty());
}

// Positions are not kept on the way through a message: of elements 0, 1 and 2 the empty middle one
// is dropped, so the 12 set at index 2 comes back at index 1.
TEST(SchemaArray, ToMsgThroughHolder) {
    M_TstAll a;
    a.maLeaves.SetSize(3);
    a.maLeaves[0]->iLeaf.Set(10);
    a.maLeaves[2]->iLeaf.Set(12);    // element 1 is empty and dropped
    CMsg* m = a.ToMsg();
    ASSERT_NE(nullptr, m);
    CMsgArray list;
    ASSERT_EQ(0, m->GetValue(69, &list));
    ASSERT_EQ(2, list.GetSize());
    M_TstAll b;
    ASSERT_EQ(0, b.Load(m));
    ASSERT_EQ(2, b.maLeaves.GetSize());
    EXPECT_EQ(12, b.maLeaves[1]->iLeaf.Get());
    delete m;
}

// The public fields of a generated array: typed slots, and the layout the
// frame reads them through (MF_Slots). Order of the members of the base
// classes and of an element class as declared.
static_assert(std::is_same<decltype(M_Tiv_Array::m_ppItems), M_Tiv**>::value, "typed slot table");
static_assert(std::is_same<decltype(M_Tiv_Array::m_iCapacity), int>::value, "capacity");
static_assert(std::is_same<decltype(M_Tiv_Array::m_iCount), int>::value, "count");
static_assert(std::is_same<decltype(M_Tiv::sMatur), CString>::value, "element field");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The frame sees the three fields as one MF_Slots laid over m_iCapacity, so their distances from
// that field and its alignment have to match. These classes have base classes with members, where
// offsetof draws a GCC warning; it is switched off around the checks.
static_assert(offsetof(M_Tiv_Array, m_iCount) - offsetof(M_Tiv_Array, m_iCapacity) == offsetof(MF_Slots, count) &&
                  offsetof(M_Tiv_Array, m_ppItems) - offsetof(M_Tiv_Array, m_iCapacity) == offsetof(MF_Slots, items) &&
                  offsetof(M_Tiv_Array, m_iCapacity) % alignof(MF_Slots) == 0,
              "the fields as the frame sees them");
static_assert(offsetof(M_Tiv_Array, m_sMsgName) < offsetof(M_Tiv_Array, m_sErrText) &&
                  offsetof(M_Tiv_Array, m_sErrText) < offsetof(M_Tiv_Array, m_iCapacity),
              "base members first");
// Moving a member in the declaration breaks the build here, before any code that relies on the
// order can run.
static_assert(offsetof(M_Tiv, m_iMsgNum) < offsetof(M_Tiv, m_sMsgName) &&
                  offsetof(M_Tiv, m_sMsgName) < offsetof(M_Tiv, m_sErrText) &&
                  offsetof(M_Tiv, m_sErrText) < offsetof(M_Tiv, nDate) &&
                  offsetof(M_Tiv, nDate) < offsetof(M_Tiv, sDateType) &&
                  offsetof(M_Tiv, sDateType) < offsetof(M_Tiv, sMatur),
              "base members, then fields by tag");
#pragma GCC diagnostic pop

// Callers walk and change the elements through m_ppItems; every operation of
// the frame sees the same table.
TEST(SchemaArray, TypedSlots) {
    M_Tiv_Array a;
    EXPECT_EQ(nullptr, a.m_ppItems);
    ASSERT_EQ(3, a.SetSize(3));
    EXPECT_EQ(3, a.m_iCount);
    EXPECT_EQ(3, a.m_iCapacity);
    const char* maturs[] = {"1Y", "18M", "30Y"};
    for (int i = 0; i < a.m_iCount; i++) {
        a.m_ppItems[i]->sMatur = maturs[i];
        a.m_ppItems[i]->nDate.Set(20240101 + i);
    }
    CMsgBase_Array& base = a;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(a.m_ppItems[i], a.GetAt(i));
        EXPECT_EQ(a.m_ppItems[i], a[i]);
        // Compared as void*, the raw addresses must be equal: the base part of an element has to
        // start where the element starts.
        EXPECT_EQ(static_cast<void*>(a.m_ppItems[i]), static_cast<void*>(base.GetAt(i)));
        EXPECT_EQ(maturs[i], S(a.GetAt(i)->sMatur));
    }

    // A slot the caller fills is the array's to free.
    delete a.m_ppItems[1];
    a.m_ppItems[1] = new M_Tiv;
    a.m_ppItems[1]->sMatur = "2Y";
    a.m_ppItems[1]->nDate.Set(20240102);
    // The expected value follows the change, since the loops below compare with maturs again.
    maturs[1] = "2Y";
    EXPECT_EQ("2Y", S(a[1]->sMatur));

    // Growing moves the table; the caller's view follows.
    M_Tiv** before = a.m_ppItems;
    ASSERT_EQ(4, a.Grow());
    EXPECT_EQ(4, a.m_iCount);
    EXPECT_EQ(7, a.m_iCapacity);
    EXPECT_NE(before, a.m_ppItems);
    EXPECT_EQ(a.GetAt(3), a.m_ppItems[3]);
    a.m_ppItems[3]->sMatur = "5Y";
    EXPECT_EQ("1Y", S(a.m_ppItems[0]->sMatur));

    // ToMsg and Load.
    CMsgArray list(true);
    for (int i = 0; i < a.GetSize(); i++) {
        CMsg* m = a.ToMsg(i);
        ASSERT_NE(nullptr, m);
        list.Add(m);
    }
    M_Tiv_Array loaded;
    ASSERT_EQ(0, loaded.Load(&list));
    ASSERT_EQ(4, loaded.m_iCount);
    // Element 3 is checked apart from the loop, as maturs has only three entries and that element
    // was given no date.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(maturs[i], S(loaded.m_ppItems[i]->sMatur));
        EXPECT_EQ(std::to_string(20240101 + i), loaded.m_ppItems[i]->nDate.ToStr());
    }
    EXPECT_EQ("5Y", S(loaded.m_ppItems[3]->sMatur));

    // Copy makes elements of its own.
    M_Tiv_Array copy;
    // The target starts with 6 elements, so Copy has to shrink it to the source's 4.
    copy.SetSize(6);
    copy.Copy(a);
    ASSERT_EQ(4, copy.m_iCount);
    for (int i = 0; i < 4; i++) {
        EXPECT_NE(a.m_ppItems[i], copy.m_ppItems[i]);
        EXPECT_EQ(S(a.m_ppItems[i]->sMatur), S(copy.m_ppItems[i]->sMatur));
    }
    EXPECT_EQ(std::string(FT_Dump(a).ToStr()), FT_Dump(copy).ToStr());

    a.RemoveAll();
    EXPECT_EQ(nullptr, a.m_ppItems);
    EXPECT_EQ(0, a.m_iCount);
    EXPECT_EQ(0, a.m_iCapacity);
    EXPECT_EQ(nullptr, a.GetAt(0));
    EXPECT_EQ(4, copy.GetSize());    // untouched by the source's RemoveAll
    EXPECT_EQ("1Y", S(copy.m_ppItems[0]->sMatur));
}

TEST(SchemaCopy, ObjectsAndArrays) {
    M_TstAll src;
    src.nDay.Set(20240229);
    src.sName = "src";
    src.daValues.Add(1.0);
    src.mLeaf.iLeaf.Set(8);
    src.maLeaves.SetSize(2);
    src.maLeaves[0]->iLeaf.Set(1);
    src.maLeaves[1]->iLeaf.Set(2);
    std::string before = DumpOf(src);

    M_TstAll dst;
    // These values have no counterpart in src or differ from it, and the five leaves are more than
    // its two. Equal dumps afterwards show that Copy overwrites unset fields too and does not
    // merge.
    dst.iTwentyCharsName1234.Set(9);
    dst.nDay.Set(20000101);
    dst.maLeaves.SetSize(5);
    M_TstLeaf* old0 = dst.maLeaves[0];
    dst.Copy(src);
    EXPECT_EQ(before, DumpOf(src));
    EXPECT_EQ(before, DumpOf(dst));
    EXPECT_EQ(2, dst.maLeaves.GetSize());
    EXPECT_NE(src.maLeaves[0], dst.maLeaves[0]);
    (void)old0;

    // An unset date copies as unset.
    M_TstAll empty;
    dst.Copy(empty);
    EXPECT_FALSE(dst.nDay.IsSet());
    EXPECT_EQ(DumpOf(empty), DumpOf(dst));

    // Copying onto itself must not free the elements before they are read, neither for the object
    // nor for the array alone.
    src.Copy(src);
    EXPECT_EQ(before, DumpOf(src));
    src.maLeaves.Copy(src.maLeaves);
    EXPECT_EQ(before, DumpOf(src));

    M_TstLeaf_Array arr;
    arr.Copy(src.maLeaves);
    EXPECT_EQ(FT_Dump(src.maLeaves).ToStr(), std::string(FT_Dump(arr).ToStr()));
}

// ---------------------------------------------------------------- a caller's table

// A caller frees the array's table and installs one of its own, allocated as
// the frame allocates its tables, with count elements and the capacity given:
// Grow, Copy, ToMsg and RemoveAll follow the fields alone, also when the new
// table lies where the old one was.
TEST(SchemaArray, CallersOwnTable) {
    struct {
        int slots;    // 0: no table
        int count;
        int capacity;
    } cases[] = {
        {2, 2, 2},      // full, below the array's capacity
        {12, 9, 12},    // the array's own capacity and count, another table
        {8, 3, 8},      // room left before it grows
        {0, 0, 0},      // none at all
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.slots);
        M_TstLeaf_Array a;
        // Nine calls take the capacity through 4 and 8 to 12, which is what the second case puts
        // into its own table: a frame that remembered numbers instead of reading the fields would
        // not notice the exchange.
        for (int i = 0; i < 9; i++) a.Grow();
        ASSERT_EQ(12, a.m_iCapacity);
        // Made once the array's table is freed: it may take its address.
        for (int i = 0; i < a.m_iCount; i++) delete a.m_ppItems[i];
        // The elements go first and then the table, the same split of new and new[] that the
        // replacement below has to follow, because the array will free it in its turn.
        delete[] a.m_ppItems;
        M_TstLeaf** own = c.slots > 0 ? new M_TstLeaf*[c.slots] : nullptr;
        for (int i = 0; i < c.count; i++) {
            own[i] = new M_TstLeaf;
            own[i]->iLeaf.Set(i + 1);
        }
        a.m_ppItems = own;
        a.m_iCount = c.count;
        a.m_iCapacity = c.capacity;

        // Twenty elements beyond the slots force the caller's table to be replaced at least once.
        // With 8 slots and 3 elements, five calls fill the free slots and the sixth has to grow to
        // 12; with 2 of 2 used the very first call grows, to 6.
        const int n = c.slots + 20;
        for (int i = c.count; i < n; i++) {
            ASSERT_EQ(i + 1, a.Grow());
            a.m_ppItems[i]->iLeaf.Set(i + 1);
        }
        ASSERT_LE(n, a.m_iCapacity);
        // The numbering 1 to n runs across the caller's elements and those added by Grow, so a
        // lost or swapped slot shows up as a wrong value.
        for (int i = 0; i < n; i++) ASSERT_EQ(i + 1, a[i]->iLeaf.Get());

        M_TstLeaf_Array copy;
        copy.Copy(a);
        EXPECT_EQ(S(FT_Dump(a)), S(FT_Dump(copy)));
        for (int i = 0; i < n; i++) {
            CMsg* m = a.ToMsg(i);
            ASSERT_NE(nullptr, m);
            int v = 0;
            // Tag 21 is the one that carries iLeaf.
            EXPECT_EQ(0, m->GetValue(21, &v));
            EXPECT_EQ(i + 1, v);
            delete m;
        }
        a.RemoveAll();
        EXPECT_EQ(nullptr, a.m_ppItems);
        EXPECT_EQ(0, a.m_iCount);
        EXPECT_EQ(0, a.m_iCapacity);
        EXPECT_EQ(n, copy.GetSize());

        // Emptied, it grows as a new array does.
        for (int i = 0; i < 9; i++) a.Grow();
        EXPECT_EQ(12, a.m_iCapacity);
    }
}

// A caller's table installed in an array that copies into it: Copy frees it
// with its elements.
TEST(SchemaArray, CopyOverCallersOwnTable) {
    M_TstLeaf_Array src;
    src.SetSize(3);
    for (int i = 0; i < 3; i++) src[i]->iLeaf.Set(10 + i);
    M_TstLeaf_Array a;
    // The fifth slot is left uninitialised. The count of 4 says that it holds no element, so
    // nothing may read or delete it.
    M_TstLeaf** own = new M_TstLeaf*[5];
    for (int i = 0; i < 4; i++) own[i] = new M_TstLeaf;
    a.m_ppItems = own;
    a.m_iCount = 4;
    a.m_iCapacity = 5;
    a.Copy(src);
    ASSERT_EQ(3, a.GetSize());
    EXPECT_EQ(S(FT_Dump(src)), S(FT_Dump(a)));
    // The array must still be usable after the exchange, with a count that goes on from 3.
    ASSERT_EQ(4, a.Grow());
}

// ---------------------------------------------------------------- aliasing

namespace {

// A message of M_TstAll with a text under tag 65 and two values under 66.
CMsg* HeldValues() {
    CMsg* m = NewMsg(9906);
    m->SetValue(65, "held text");
    m->SetValue(66, 1.5);
    m->SetValue(66, 2.5);
    return m;
}

// Reaches the object the message itself stores for a tag, so that a test can pass that storage as
// an argument. The cast is unchecked: T has to be the stored type, CString for 65 and CDblArray
// for 66, and the tag must have a value.
template <class T>
T* Held(CMsg* m, int tag) {
    return static_cast<T*>(m->GetHashBag(tag)->m_pValue.m_pHolder);
}

// Renders a message by loading it into an object and dumping that. EXPECT is used since the ASSERT
// macros cannot stand in a function that returns a value.
std::string MsgDump(CMsg* m) {
    M_TstAll o;
    EXPECT_EQ(0, o.Load(m));
    return DumpOf(o);
}

// Two calls give equal but separate objects, one to write to and one to serve as the copy of the
// argument. The caller owns the result.
M_TstAll* Filled() {
    M_TstAll* a = new M_TstAll;
    a->nDay.Set(20240229);
    a->sName = "filled";
    a->daValues.Add(1.0);
    a->mLeaf.iLeaf.Set(8);
    a->maLeaves.SetSize(2);
    a->maLeaves[1]->iLeaf.Set(2);
    return a;
}

}  // namespace

// Operations whose argument lies in what they write give what they give with
// a copy of the argument. Each case runs once with the argument itself
// (alias) and once with a copy, and renders the result.
TEST(SchemaFrame, ArgumentInOutput) {
    // The expected result is not written out: the run with a copy supplies it, so a case holds
    // whatever the exact format of the text is.
    struct Case {
        const char* name;
        std::string (*run)(bool alias);
    };
    const Case cases[] = {
        {"element Copy of itself",
         [](bool alias) {
             std::unique_ptr<M_TstAll> a(Filled()), b(Filled());
             a->Copy(alias ? *a : *b);
             return DumpOf(*a);
         }},
        {"array Copy of itself",
         [](bool alias) {
             std::unique_ptr<M_TstAll> a(Filled()), b(Filled());
             a->maLeaves.Copy(alias ? a->maLeaves : b->maLeaves);
             return S(FT_Dump(a->maLeaves));
         }},
        {"MF_Copy of a set date to itself",
         [](bool alias) {
             CDate d(20240229), e(d);
             MF_Copy(d, alias ? d : e);
             return std::string(d.ToStr()) + (d.IsSet() ? " set" : " unset");
         }},
        {"MF_Copy of an unset date to itself",
         [](bool alias) {
             CDate d(20240229), e;
             // Clearing only the flag leaves the day number in place behind an unset date, and e
             // takes over that same state, so both runs start from equal dates.
             d.m_bSet = false;
             e = d;
             MF_Copy(d, alias ? d : e);
             return std::string(d.ToStr()) + (d.IsSet() ? " set" : " unset");
         }},
        {"MF_Dump of the work line",
         [](bool alias) {
             CStream out;
             CString line("work text"), v(line);
             // The work line is a buffer the dump may overwrite while building its output, and
             // here it is also the value to print. Its final content is added to the result, so
             // both runs must leave it the same.
             MF_Dump(&out, line, "sName", alias ? line : v);
             return std::string(out.m_pData, out.m_iSize) + "|" + S(line);
         }},
        {"MF_DumpSub named by the work line",
         [](bool alias) {
             CStream out;
             CString line("mLeaf"), name(line);
             // The name is a bare pointer into the work line's own text, which becomes stale if
             // the line is changed before the name has been used.
             MF_DumpSub(&out, line, (alias ? line : name).ToStr());
             return std::string(out.m_pData, out.m_iSize) + "|" + S(line);
         }},
        {"MF_DumpHead with the object's name as the work line",
         [](bool alias) {
             CStream out;
             M_TstLeaf self;
             CString line(self.m_sMsgName);
             // The work line is the object's own name, which the head has to print. Only the
             // output is compared, as the two runs use different strings for the line.
             MF_DumpHead(&out, alias ? self.m_sMsgName : line, &self);
             return std::string(out.m_pData, out.m_iSize);
         }},
        {"MF_Set of the message's own text",
         [](bool alias) {
             std::unique_ptr<CMsg> m(HeldValues());
             M_TstAll self;
             CString copy(*Held<CString>(m.get(), 65));
             // The new value is the very text stored under the tag, so it must not be released
             // before it has been taken over.
             EXPECT_EQ(0, MF_Set(&self, m.get(), 65, alias ? *Held<CString>(m.get(), 65) : copy));
             return MsgDump(m.get());
         }},
        {"MF_Set of the message's own list",
         [](bool alias) {
             std::unique_ptr<CMsg> m(HeldValues());
             M_TstAll self;
             CDblArray copy(*Held<CDblArray>(m.get(), 66));
             EXPECT_EQ(0, MF_Set(&self, m.get(), 66, alias ? *Held<CDblArray>(m.get(), 66) : copy));
             return MsgDump(m.get());
         }},
        {"MF_Get into the message's own text",
         [](bool alias) {
             std::unique_ptr<CMsg> m(HeldValues());
             M_TstAll self;
             CString copy(*Held<CString>(m.get(), 65));
             // The target is the source itself in the alias run. Value and message are both
             // rendered, so damage to the stored text would show as well.
             CString* v = alias ? Held<CString>(m.get(), 65) : &copy;
             EXPECT_EQ(0, MF_Get(&self, m.get(), 65, v));
             return S(*v) + "|" + MsgDump(m.get());
         }},
        {"MF_Get into the message's own list",
         [](bool alias) {
             std::unique_ptr<CMsg> m(HeldValues());
             M_TstAll self;
             CDblArray copy(*Held<CDblArray>(m.get(), 66));
             CDblArray* v = alias ? Held<CDblArray>(m.get(), 66) : &copy;
             EXPECT_EQ(0, MF_Get(&self, m.get(), 66, v));
             return S(v->Repr(", ", false)) + "|" + MsgDump(m.get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run with the copy comes first as the expected value, and SCOPED_TRACE names the case
        // if the two differ.
        EXPECT_EQ(c.run(false), c.run(true));
    }
}
