#ifndef SCHEMA_TEST_FILL_H
#define SCHEMA_TEST_FILL_H

// Registry of the generated classes for the round-trip test, and the value
// each field gets from its tag.

#include "msgframe.h"

struct FT_Class {
    const char* name;
    int num;
    const char* kind;
    CMsgBase* (*make)();
    bool (*fill)(CMsgBase* obj, int depth);      // false: nothing could be set
    void (*copy)(CMsgBase* dst, CMsgBase* src);
};

struct FT_Subsystem {
    const char* name;
    const FT_Class* classes;    // ends with a null name
};

// Every subsystem of the schema, ending with a null name.
const FT_Subsystem* FT_AllSubsystems();

bool FT_Fill(CInt* v, int tag);
bool FT_Fill(CDbl* v, int tag);
bool FT_Fill(CBool* v, int tag);
bool FT_Fill(CDate* v, int tag);
bool FT_Fill(CString* v, int tag);
bool FT_Fill(CDblArray* v, int tag);
bool FT_Fill(CIntArray* v, int tag);

// The text dump of an object or an array.
CString FT_Dump(const CMsgBase& obj);
CString FT_Dump(const CMsgBase_Array& arr);

#endif
