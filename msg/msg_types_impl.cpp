/*
 * Converts message values to and from text, and makes and ends the cells that hold them, with one
 * set of functions per tag type. The sets are gathered in s_aRows, and MA_TypeRow picks the row,
 * so a caller can handle a value without a switch on its type. Text passes through a row's
 * FromText function, whose result pointer is what the Put and Add functions of that row take.
 * Where a function takes an index named at, a negative one means the cell's single value and
 * others a list item. A single string or date lies either inside the cell's block, made by
 * MA_NewCell, or in a separate holder made on the first Put.
 */
#include "msg_types_impl.h"
#include "msg_rows_impl.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <new>
#include "decimal_core.h"
#include "msg.h"
#include "msg_errtext.h"

size_t MA_FormatInt(int v, char* buf)
{
    // The 39 characters allowed plus the terminator mean buf must have 40 bytes; an int needs at
    // most 11 characters.
    char* end = std::to_chars(buf, buf + 39, v).ptr;
    *end = '\0';
    return (size_t)(end - buf);
}

size_t MA_FormatDbl(double v, char* buf)
{
    // One digit, 15 decimals and an exponent: 1.5 becomes 1.500000000000000e+00. The longest
    // finite result has 23 characters, so the limit of 39 is not reached.
    char* end = std::to_chars(buf, buf + 39, v, std::chars_format::scientific, 15).ptr;
    *end = '\0';
    return (size_t)(end - buf);
}

int MA_ParseInt(const char* text)
{
    // Plain runs of up to nine digits, with an optional minus, are read here.
    const char* p = text[0] == '-' ? text + 1 : text;
    int v = 0;
    int n = 0;
    for (; p[n] >= '0' && p[n] <= '9'; n++) {
        // Nine digits give at most 999999999, which fits an int, so the loop needs no overflow
        // check. A tenth digit hands the whole text, sign included, to DecimalToInt.
        if (n == 9)
            return DecimalToInt(text);
        v = v * 10 + (p[n] - '0');
    }
    // Empty text, a lone minus, or a stray character as in "12a" also restarts from the beginning
    // in DecimalToInt.
    if (n == 0 || p[n] != '\0')
        return DecimalToInt(text);
    return p == text ? v : -v;
}

// Whether text is [-]digits[.digits][(e|E)[+|-]digits] and nothing else.
static bool IsPlainDecimal(const char* p)
{
    if (*p == '-')
        p++;
    const char* d = p;
    while (*p >= '0' && *p <= '9')
        p++;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "-" fail.
    size_t digits = (size_t)(p - d);
    if (*p == '.') {
        p++;
        const char* f = p;
        while (*p >= '0' && *p <= '9')
            p++;
        digits += (size_t)(p - f);
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '+' || *p == '-')
            p++;
        const char* x = p;
        while (*p >= '0' && *p <= '9')
            p++;
        // An exponent mark needs at least one digit after it: "1e5" passes, "1e" and "1e+" do not.
        if (p == x)
            return false;
    }
    return *p == '\0';
}

double MA_ParseDbl(const char* text)
{
    // A plain decimal in full, under a locale whose radix is '.', converts exactly as
    // strtod does (both round correctly); anything else, or out of range, goes to strtod.
    if (IsPlainDecimal(text)) {
        // strtod follows the locale's radix while from_chars takes only '.', so the two agree only
        // when the radix is exactly that.
        const char* radix = nl_langinfo(RADIXCHAR);
        if (radix[0] == '.' && radix[1] == '\0') {
            double v;
            const char* end = text + strlen(text);
            std::from_chars_result r = std::from_chars(text, end, v);
            // For "1e999" from_chars reports out of range and leaves v unset, so the result comes
            // from strtod, which returns HUGE_VAL.
            if (r.ec == std::errc() && r.ptr == end)
                return v;
        }
    }
    return strtod(text, NULL);
}

// A string held in a cell's block keeps its text there too, lent to it: the
// string changes it in place and moves to a buffer of its own only when the
// text must grow.
struct MA_StringInPlace {
    static const int kMaxText = 1024;   // longer texts get a buffer of their own

    // The terminator is counted: 5 bytes of text get 6. Empty text gets 8, which leaves space for
    // a short text to be set later.
    static int Room(size_t n) { return n == 0 ? 8 : (int)n + 1; }
    // Bytes the block needs after the cell for text of n bytes.
    static size_t Bytes(size_t n) { return CString::LentBytes(Room(n)); }
    static void Make(void* holder, const char* text, size_t n) { CString::MakeLent(holder, text, (int)n, Room(n)); }
    // Ends the string at holder; one whose text is still lent has nothing to free.
    static void Drop(CString* s)
    {
        // A string that has moved to its own buffer must run its destructor to free that buffer.
        // The CString object itself is part of the cell's block and is not freed here.
        if (!s->Lent())
            s->~CString();
    }
};

// Returns NULL when the block cannot be allocated. Only a single string or date takes its value
// from first, a char pointer or a CDate pointer by type; for a list or another type first is
// ignored and the cell is returned without a value.
CMsgValue* MA_NewCell(int tag, E_TagType type, bool array, const void* first)
{
    size_t room = 0;
    size_t textLen = 0;
    bool textInPlace = false;
    if (!array && first != NULL) {
        if (type == TAG_STRING) {
            // The scan stops at 1025 bytes, enough to tell that a text is too long. 1024 bytes
            // still go in place; at 1025 only the CString object lies in the block and its text
            // has a buffer of its own.
            textLen = strnlen(static_cast<const char*>(first), MA_StringInPlace::kMaxText + 1);
            textInPlace = textLen <= (size_t)MA_StringInPlace::kMaxText;
            room = textInPlace ? MA_StringInPlace::Bytes(textLen) : sizeof(CString);
        } else if (type == TAG_DATE) {
            room = sizeof(CDate);
        }
    }
    // Cell and holder share one allocation, with the holder starting MSG_CELL_ROOM_AT bytes in;
    // without a holder the block is just the cell.
    void* mem = CMsgValue::operator new(room == 0 ? sizeof(CMsgValue) : MSG_CELL_ROOM_AT + room, std::nothrow);
    if (mem == NULL)
        return NULL;
    CMsgValue* c = ::new (mem) CMsgValue;
    c->m_iTagNum = tag;
    c->m_eType = type;
    c->m_bArray = array;
    if (room != 0) {
        void* h = MA_CellRoom(c);
        if (textInPlace) {
            MA_StringInPlace::Make(h, static_cast<const char*>(first), textLen);
        } else if (type == TAG_STRING) {
            try {
                ::new (h) CString(static_cast<const char*>(first));
            } catch (...) {
                // The cell was built by placement new, so it is ended and its block given back by
                // hand before the exception goes on.
                c->~CMsgValue();
                CMsgValue::operator delete(mem);
                throw;
            }
        } else {
            ::new (h) CDate(*static_cast<const CDate*>(first));
        }
        // The cell points at the holder only once that is fully built, so the cleanup above never
        // meets a half-made string.
        c->m_pValue.m_pHolder = h;
        c->m_bSet = true;
    }
    return c;
}

// Ends the holder inside a cell's block without freeing memory, since the block goes with the
// cell. The holder must exist and lie in that block; one made by SeparateHolder came from new and
// needs FreeHolder instead.
void MA_DropCellHolder(CMsgValue* c)
{
    void* h = c->m_pValue.m_pHolder;
    if (c->m_eType == TAG_STRING) {
        MA_StringInPlace::Drop(static_cast<CString*>(h));
    } else if (c->m_eType == TAG_DATE) {
        static_cast<CDate*>(h)->~CDate();
    }
}

namespace {

// ---------------------------------------------------------------- helpers per holder

template <class L> void* NewList() { return new (std::nothrow) L; }
// A list tag's list of sub-messages: the message sets itself as its owner.
template <> void* NewList<CMsgArray>() { return static_cast<CMsgArray*>(new (std::nothrow) MA_RowList); }
template <class L> void FreeList(void* l) { delete static_cast<L*>(l); }
template <> void FreeList<CMsgArray>(void* l)
{
    // The list is deleted as the type it was made as, so that a row list runs ~MA_RowList and
    // removes its rows while its owner and tag are still there. MA_AsRows tells the two apart by
    // the kind in the list's error record.
    CMsgArray* a = static_cast<CMsgArray*>(l);
    if (MA_RowList* r = MA_AsRows(a))
        delete r;
    else
        delete a;
}
template <class L> int ListSize(const void* l) { return static_cast<const L*>(l)->GetSize(); }
template <class L> void EmptyOut(void* l) { static_cast<L*>(l)->RemoveAll(); }
template <class H> void FreeHolder(void* h) { delete static_cast<H*>(h); }

void* ListOf(const CMsgValue* c) { return c->m_pValue.m_pHolder; }

// A holder of its own for a cell made without room for one. It never lies where a
// holder inside the cell's block would: the free tells them apart by the address.
template <class H> H* SeparateHolder(CMsgValue* c)
{
    H* h = new (std::nothrow) H;
    if (h != NULL && static_cast<void*>(h) == MA_CellRoom(c)) {
        // A cell without room may end right where the heap places the next object, which would
        // make the new holder look like one inside the block. The second is allocated while the
        // first is still held, so it cannot get the same address. If that allocation fails, the
        // result is NULL.
        H* other = new (std::nothrow) H;
        delete h;
        h = other;
    }
    return h;
}

// out := text, where out has no room for it: out stays as it was when the copy
// cannot be made.
void SetInNewBuffer(CString* out, const char* text)
{
    // The copy is finished before out changes, so an exception leaves out whole; the old buffer
    // goes with copy at the end of the scope.
    CString copy(text);
    MA_SwapString(out, &copy);
}

bool PutText(MsgItemText* t, const char* p)
{
    t->p = p;
    t->n = strlen(p);
    return true;
}

// ---------------------------------------------------------------- string

int PutString(CMsgValue* c, const void* v)
{
    CString* s = static_cast<CString*>(c->m_pValue.m_pHolder);
    if (s == NULL) {
        s = SeparateHolder<CString>(c);
        if (s == NULL)
            return -11;
        // The cell takes the new string before the text is copied, so an exception from the copy
        // does not leak it.
        c->m_pValue.m_pHolder = s;
    }
    const char* text = static_cast<const char*>(v);
    // The buffer must be larger than the text to fit the terminator: a buffer of 6 takes up to 5
    // characters.
    if (s->m_pszData != NULL && (size_t)s->m_iBufferSize > strlen(text))
        s->Set(text);   // in place
    else
        SetInNewBuffer(s, text);   // the value stays as it was when the copy cannot be made
    return 0;
}
void AddString(void* l, const void* v) { static_cast<CStrArray*>(l)->Add(static_cast<const char*>(v)); }
// Text needs no conversion, so the caller's own pointer is passed on and tmp stays unused.
const void* StringFromText(const char* text, MsgParsed*) { return text; }
const CString& StringAt(const CMsgValue* c, int at)
{
    return at < 0 ? *static_cast<const CString*>(c->m_pValue.m_pHolder)
                  : *static_cast<const CStrArray*>(ListOf(c))->m_pData[at];
}
void FetchString(const CMsgValue* c, int at, void* out)
{
    const CString& s = StringAt(c, at);
    CString* o = static_cast<CString*>(out);
    // Reuses out's buffer when text and terminator fit, so fetching repeatedly into one string
    // need not allocate. An empty source takes the other path.
    if (__builtin_expect(s.m_iSize > 0 && o->m_pszData != NULL && o->m_iBufferSize > s.m_iSize, 1))
        o->Set(s.ToStr());   // in place: nothing to allocate
    else
        SetInNewBuffer(o, s.ToStr());
}
// Items of a cell: 1 for a single one.
template <class L> int ItemsOf(const CMsgValue* c)
{
    // A single cell counts as one item whether or not it has been set, so the append functions
    // rely on the caller to pass a cell with a value.
    return c->m_bArray ? static_cast<const L*>(ListOf(c))->GetSize() : 1;
}
// Every item of a cell of numbers or bools, appended to the list out.
template <class L, class V, V (*At)(const CMsgValue*, int)> int AppendValues(void* out, const CMsgValue* c)
{
    L* o = static_cast<L*>(out);
    int n = ItemsOf<L>(c);
    for (int i = 0; i < n; i++)
        o->Add(At(c, c->m_bArray ? i : -1));
    return 0;
}
int AppendStrings(void* out, const CMsgValue* c)
{
    CStrArray* o = static_cast<CStrArray*>(out);
    int n = ItemsOf<CStrArray>(c);
    for (int i = 0; i < n; i++)
        o->Add(StringAt(c, c->m_bArray ? i : -1).ToStr());
    return 0;
}
bool StringText(const CMsgValue* c, int i, MsgItemText* t)
{
    // False means there is no text to give, as for a string cell that has no holder yet. For a
    // single string t->p points into the cell's own text, so it must be used before the value
    // changes.
    if (c->m_pValue.m_pHolder == NULL)
        return false;
    if (c->m_bArray)
        return PutText(t, static_cast<const CStrArray*>(ListOf(c))->GetAt(i));
    const CString* s = static_cast<const CString*>(c->m_pValue.m_pHolder);
    return PutText(t, s->ToStr());
}

// ---------------------------------------------------------------- integer

int PutInt(CMsgValue* c, const void* v) { c->m_pValue.m_iValue = *static_cast<const int*>(v); return 0; }
void AddInt(void* l, const void* v) { static_cast<CIntArray*>(l)->Add(*static_cast<const int*>(v)); }
const void* IntFromText(const char* text, MsgParsed* tmp)
{
    // The result points into tmp, which must therefore outlive the Put or Add that reads it; the
    // double, bool and date versions work the same way.
    tmp->i = MA_ParseInt(text);
    return &tmp->i;
}
int IntAt(const CMsgValue* c, int at)
{
    return at < 0 ? c->m_pValue.m_iValue : static_cast<const CIntArray*>(ListOf(c))->GetAt(at);
}
void FetchInt(const CMsgValue* c, int at, void* out) { *static_cast<int*>(out) = IntAt(c, at); }
void ResetInt(void* out) { *static_cast<int*>(out) = 0; }
bool IntText(const CMsgValue* c, int i, MsgItemText* t)
{
    t->n = MA_FormatInt(IntAt(c, c->m_bArray ? i : -1), t->buf);
    t->p = t->buf;
    return true;
}

// ---------------------------------------------------------------- double

int PutDbl(CMsgValue* c, const void* v) { c->m_pValue.m_dValue = *static_cast<const double*>(v); return 0; }
void AddDbl(void* l, const void* v) { static_cast<CDblArray*>(l)->Add(*static_cast<const double*>(v)); }
const void* DblFromText(const char* text, MsgParsed* tmp)
{
    tmp->d = MA_ParseDbl(text);
    return &tmp->d;
}
double DblAt(const CMsgValue* c, int at)
{
    return at < 0 ? c->m_pValue.m_dValue : static_cast<const CDblArray*>(ListOf(c))->GetAt(at);
}
void FetchDbl(const CMsgValue* c, int at, void* out) { *static_cast<double*>(out) = DblAt(c, at); }
void ResetDbl(void* out) { *static_cast<double*>(out) = 0.0; }
bool DblText(const CMsgValue* c, int i, MsgItemText* t)
{
    t->n = MA_FormatDbl(DblAt(c, c->m_bArray ? i : -1), t->buf);
    t->p = t->buf;
    return true;
}

// ---------------------------------------------------------------- bool

int PutBool(CMsgValue* c, const void* v) { c->m_pValue.m_bValue = *static_cast<const bool*>(v); return 0; }
void AddBool(void* l, const void* v) { static_cast<CBoolArray*>(l)->Add(*static_cast<const bool*>(v)); }
const void* BoolFromText(const char* text, MsgParsed* tmp)
{
    // Only the exact lower-case word counts: "TRUE", "1" and empty text all give false.
    tmp->b = strcmp(text, "true") == 0;
    return &tmp->b;
}
bool BoolAt(const CMsgValue* c, int at)
{
    return at < 0 ? c->m_pValue.m_bValue : static_cast<const CBoolArray*>(ListOf(c))->GetAt(at);
}
void FetchBool(const CMsgValue* c, int at, void* out) { *static_cast<bool*>(out) = BoolAt(c, at); }
void ResetBool(void* out) { *static_cast<bool*>(out) = false; }
bool BoolText(const CMsgValue* c, int i, MsgItemText* t)
{
    return PutText(t, BoolAt(c, c->m_bArray ? i : -1) ? "true" : "false");
}

// ---------------------------------------------------------------- date

int PutDate(CMsgValue* c, const void* v)
{
    const CDate& d = *static_cast<const CDate*>(v);
    CDate* h = static_cast<CDate*>(c->m_pValue.m_pHolder);
    if (h != NULL) {
        *h = d;
        return 0;
    }
    h = SeparateHolder<CDate>(c);
    // The cell is still unchanged here, so a failed allocation leaves it without a holder, and a
    // later Put can try again.
    if (h == NULL)
        return -11;
    *h = d;
    c->m_pValue.m_pHolder = h;
    return 0;
}
void AddDate(void* l, const void* v) { static_cast<CDateArray*>(l)->Add(*static_cast<const CDate*>(v)); }
const void* DateFromText(const char* text, MsgParsed* tmp)
{
    tmp->date.Set(text);
    return &tmp->date;
}
void FetchDate(const CMsgValue* c, int at, void* out)
{
    if (at < 0)
        *static_cast<CDate*>(out) = *static_cast<const CDate*>(c->m_pValue.m_pHolder);
    else
        *static_cast<CDate*>(out) = static_cast<const CDateArray*>(ListOf(c))->GetAt(at);
}
int AppendDates(void* out, const CMsgValue* c)
{
    CDateArray* o = static_cast<CDateArray*>(out);
    int n = ItemsOf<CDateArray>(c);
    for (int i = 0; i < n; i++) {
        CDate v;
        FetchDate(c, c->m_bArray ? i : -1, &v);
        o->Add(v);
    }
    return 0;
}
bool DateText(const CMsgValue* c, int i, MsgItemText* t)
{
    if (c->m_pValue.m_pHolder == NULL)
        return false;
    if (!c->m_bArray)
        return PutText(t, static_cast<const CDate*>(c->m_pValue.m_pHolder)->ToStr());
    // GetAt returns a copy: the text goes through buf.
    CDate d = static_cast<const CDateArray*>(ListOf(c))->GetAt(i);
    t->n = strlen(d.ToStr());
    // The local copy d ends with this function, so its text is moved to t->buf, terminator
    // included.
    memcpy(t->buf, d.ToStr(), t->n + 1);
    t->p = t->buf;
    return true;
}

// ---------------------------------------------------------------- sub-message

void FetchSub(const CMsgValue* c, int at, void* out)
{
    // Hands out the pointer the cell or list holds, not a copy of the message. A single tag
    // without a sub-message gives NULL.
    void* h = c->m_pValue.m_pHolder;
    *static_cast<CMsg**>(out) = at < 0 ? static_cast<CMsg*>(h) : static_cast<CMsgArray*>(h)->m_pData[at];
}
void ResetSub(void* out) { *static_cast<CMsg**>(out) = NULL; }
void EmptySubs(void* out)
{
    // The old rows go first, under the adopt flag the list came with, so a list that owned them
    // still treats them as its own. The flag is cleared afterwards because the rows AppendSubs
    // adds belong to the source message, and out must not delete them.
    static_cast<CMsgArray*>(out)->RemoveAll();
    static_cast<CMsgArray*>(out)->SetAdoptFlag(false);
}
int AppendSubs(void* out, const CMsgValue* c)
{
    CMsgArray* o = static_cast<CMsgArray*>(out);
    // Only -11 from Add counts as a failure. When it comes partway through a list, the rows
    // already appended stay in out.
    if (!c->m_bArray)
        return o->Add(static_cast<CMsg*>(c->m_pValue.m_pHolder)) == -11 ? -11 : 0;
    const CMsgArray* l = static_cast<const CMsgArray*>(ListOf(c));
    for (int i = 0; i < l->m_iSize; i++) {
        CMsg* v = l->m_pData[i];
        if (v != NULL && o->Add(v) == -11)   // empty rows of a list are passed over
            return -11;
    }
    return 0;
}

// The rows must stay in the order of E_TagType, since MA_TypeRow finds them by position. A NULL
// entry means the type has no such step: numbers and bools have no holder to free, strings and
// dates no reset, and sub-messages no put, add, parse or text function. Callers must allow for
// these.
const MsgTypeRow s_aRows[] = {
    {TAG_STRING, "CStrArray", "CString", sizeof(CString*) + sizeof(CString), XML_CDATA,
     NewList<CStrArray>, FreeList<CStrArray>, FreeHolder<CString>, ListSize<CStrArray>,
     PutString, AddString, StringFromText, FetchString, NULL, EmptyOut<CStrArray>, AppendStrings,
     StringText},
    {TAG_INTEGER, "CIntArray", NULL, sizeof(int), XML_PLAIN,
     NewList<CIntArray>, FreeList<CIntArray>, NULL, ListSize<CIntArray>,
     PutInt, AddInt, IntFromText, FetchInt, ResetInt, EmptyOut<CIntArray>, AppendValues<CIntArray, int, IntAt>, IntText},
    {TAG_DOUBLE, "CDblArray", NULL, sizeof(double), XML_PLAIN,
     NewList<CDblArray>, FreeList<CDblArray>, NULL, ListSize<CDblArray>,
     PutDbl, AddDbl, DblFromText, FetchDbl, ResetDbl, EmptyOut<CDblArray>, AppendValues<CDblArray, double, DblAt>, DblText},
    {TAG_BOOL, "CBoolArray", NULL, sizeof(bool), XML_PLAIN,
     NewList<CBoolArray>, FreeList<CBoolArray>, NULL, ListSize<CBoolArray>,
     PutBool, AddBool, BoolFromText, FetchBool, ResetBool, EmptyOut<CBoolArray>, AppendValues<CBoolArray, bool, BoolAt>, BoolText},
    {TAG_DATE, "CDateArray", "CDate", sizeof(CDate), XML_DATE,
     NewList<CDateArray>, FreeList<CDateArray>, FreeHolder<CDate>, ListSize<CDateArray>,
     PutDate, AddDate, DateFromText, FetchDate, NULL, EmptyOut<CDateArray>, AppendDates, DateText},
    {TAG_SUBMSG, "CMsgArray", "CMsg", sizeof(CMsg*), XML_PLAIN,
     NewList<CMsgArray>, FreeList<CMsgArray>, FreeHolder<CMsg>, ListSize<CMsgArray>,
     NULL, NULL, NULL, FetchSub, ResetSub, EmptySubs, AppendSubs, NULL},
};

}  // namespace

const MsgTypeRow* MA_TypeRow(E_TagType type)
{
    // A type outside the table gives NULL rather than a read past its ends; TAG_STRING itself maps
    // to row 0.
    if (type < TAG_STRING || type > TAG_SUBMSG)
        return NULL;
    return &s_aRows[type - TAG_STRING];
}
