#ifndef SVCKIT_MSG_TYPES_IMPL_H
#define SVCKIT_MSG_TYPES_IMPL_H

#include <cstddef>
#include "cdate.h"
#include "msg_dic.h"

#include "msg_value.h"

class CTagInfo;

// Text of one item of a cell: p and n point into the cell or into buf.
struct MsgItemText {
    char buf[40];
    const char* p;
    size_t n;
};

// Scratch for a value converted from parsed text.
struct MsgParsed {
    int i;
    double d;
    bool b;
    CDate date;
};

// How an item's text goes inside an XML element.
enum E_XmlForm { XML_PLAIN, XML_CDATA, XML_DATE };

// Behaviour of one value type; values travel as pointers to int, double, bool,
// const char* text, CDate or CMsg* as the type says.
struct MsgTypeRow {
    E_TagType type;
    const char* listName;        // list holder class, for texts
    const char* singleName;      // single-value holder class; NULL when held in the cell
    size_t itemBytes;            // memory of one list item, for tree accounting
    E_XmlForm xmlForm;
    void* (*newList)();                                   // NULL when out of memory
    void (*freeList)(void* list);
    void (*freeSingle)(void* holder);                     // NULL for values held in the cell
    int (*listSize)(const void* list);
    int (*putSingle)(CMsgValue* c, const void* v);        // 0, or -11 with the cell unchanged
    void (*addToList)(void* list, const void* v);
    const void* (*fromText)(const char* text, MsgParsed* tmp);
    void (*fetch)(const CMsgValue* c, int at, void* out);  // at < 0: the single value
    void (*reset)(void* out);                             // a one-item read's cleared out value
    void (*emptyOut)(void* outList);                      // a whole-list read's emptied out list
    int (*appendAll)(void* outList, const CMsgValue* c);   // every item; 0, or -11 (rows); others throw
    bool (*text)(const CMsgValue* c, int i, MsgItemText* t);   // false: the item has no text
};

// A single string or date cell keeps its holder in its own block, just past the cell.
const size_t MSG_CELL_ROOM_AT = (sizeof(CMsgValue) + alignof(double) - 1) / alignof(double) * alignof(double);

inline void* MA_CellRoom(CMsgValue* c)
{
    return reinterpret_cast<char*>(c) + MSG_CELL_ROOM_AT;
}

// A new cell of a tag of the given type and shape; NULL when out of memory. A single
// string or date cell given its first value (first, not NULL) holds it already, set.
// Throws CException when the value's copy cannot be made.
CMsgValue* MA_NewCell(int tag, E_TagType type, bool array, const void* first);

// Ends the holder kept in the cell's own block.
void MA_DropCellHolder(CMsgValue* c);

// The row of a type; NULL for TAG_UNKNOWN and anything outside the enumeration.
const MsgTypeRow* MA_TypeRow(E_TagType type);

// "%d" and "%.15e" forms, the same bytes as printf; return the length written to
// buf (at least 40 bytes).
size_t MA_FormatInt(int v, char* buf);
size_t MA_FormatDbl(double v, char* buf);

// Text to number exactly as strtol(text, NULL, 10) and strtod(text, NULL) read it,
// plain forms without the library's general path; an int beyond its range reads
// as INT_MAX or INT_MIN.
int MA_ParseInt(const char* text);
double MA_ParseDbl(const char* text);

#endif
