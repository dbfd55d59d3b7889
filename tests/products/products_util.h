#ifndef PRODUCTS_UTIL_H
#define PRODUCTS_UTIL_H

// Helpers of the product class tests: dumps as std::string, the expected
// text of a dump built line by line, the top-level members read back from a
// dump, and the member-list check against the class and the dictionary.

#include <stddef.h>
#include <string>
#include <vector>

#include "msgframe.h"

extern const char* const U_INT;    // "<CInt: unset>"
extern const char* const U_DBL;    // "<CDbl: unset>"
extern const char* const U_BOOL;   // "<CBool: unset>"
extern const char* const U_DATE;   // "<CDate: unset>"
extern const char* const U_STR;    // "<CStr: unset>"
extern const char* const U_DARR;   // "<CDblArr: unset>"
extern const char* const DASHES;   // closing line, 38 '-'

std::string DumpOf(const CMsgBase& obj);
std::string DumpOf(const CMsgBase_Array& arr);

// A member name right-aligned in 20 columns; a longer name stays whole.
std::string Label(const char* name);

// The expected text of a dump, every line preceded by a line feed.
class ExpDump {
public:
    ExpDump& Head(int num, const char* cls);
    ExpDump& Val(const char* member, const std::string& text);
    ExpDump& Sub(const char* member, const std::string& nested);
    ExpDump& Item(const char* arrayClass, int index, const std::string& nested);
    ExpDump& End();
    std::string Str() const { return m_s; }
    operator std::string() const { return m_s; }

private:
    std::string m_s;
};

// Dumps of default elements.
std::string E_Period();
std::string E_BarrElmt();
std::string E_RebateElmt();
std::string E_BarrObs();
std::string E_SglBarr();
std::string E_SglBarrB();
std::string E_DblBarrB();
std::string E_Range();
std::string E_BarrCond();
std::string E_PerfPff();
std::string E_DblBarrPff();
std::string E_OptStd();
std::string E_GreeksVal();
std::string E_TermData();
std::string E_TotalVal();
std::string E_AccrGearing();
std::string E_RngBarrPff();

// One top-level member line of a dump: the member name and, for an embedded
// element, the message number of the dump that follows it (0 otherwise).
struct TopMember {
    std::string name;
    int elem;
};
std::vector<TopMember> TopMembers(const std::string& dump);

// One member: tag, name (with its kind prefix) and,
// for m and ma members, the element's message number.
struct MemberSpec {
    int tag;
    const char* name;
    int elem;
};

// Checks number, name, the members in order (from the dump of obj, which
// must hold empty lists) and the dictionary's definition of the message.
void ExpectLayout(const CMsgBase& obj, int num, const char* cls,
                  const std::vector<MemberSpec>& members);

// The tags of the dictionary message that m holds, in definition order.
std::vector<int> TagsIn(CMsg* m);

// A class given a message of another number: received is the number sent,
// own the class's number.
struct OtherNumber {
    CMsgBase* (*make)();
    int received;
    int own;
};

// Each case: the class's number is own, received is in the dictionary, Load
// gives -28 with "invalid input message of service(received,own)" and leaves
// the object's dump as it was.
void ExpectOtherNumbersRefused(const OtherNumber* cases, size_t count);

// A message of number num; the caller adds values and owns it.
CMsg* NewMsg(int num);

// Puts sub (owned by m from now on) under tag of m whatever its number.
// SetValue refuses a sub-message of another number than the tag's; a tree
// made by hand may still hold one, and Load must refuse it.
void PutStranger(CMsg* m, int tag, CMsg* sub);

// A holder given a sub-message of another element under one of its tags.
struct InnerCase {
    const char* what;
    CMsgBase* (*make)();
    CMsg* (*message)();
    const char* errText;             // the holder's error text
    void (*check)(CMsgBase* loaded); // the members read before and kept after
};

// Each case: Load gives -28 and errText, then check runs on the holder.
void ExpectInnerRefusals(const InnerCase* cases, size_t count);

#endif
