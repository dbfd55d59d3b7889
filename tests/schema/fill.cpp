/*
 * Derives a field's test value from its tag, so that values of different fields can be told apart,
 * and renders objects and arrays as text for comparison.
 */
#include "fill.h"

bool FT_Fill(CInt* v, int tag) {
    v->Set(tag);
    return true;
}
bool FT_Fill(CDbl* v, int tag) {
    v->Set(tag + 0.25);
    return true;
}
bool FT_Fill(CBool* v, int tag) {
    v->Set(tag % 2 == 1);
    return true;
}
bool FT_Fill(CDate* v, int tag) {
    // The remainder keeps the number at eight digits: tag 4595 gives 20004595, which need not be a
    // calendar date.
    v->Set(20000000 + tag % 1000000);
    return true;
}
bool FT_Fill(CString* v, int tag) {
    v->Format("T%d <&>", tag);
    return true;
}
bool FT_Fill(CDblArray* v, int tag) {
    v->RemoveAll();
    v->Add(tag + 0.5);
    v->Add(-(tag + 1.5));
    return true;
}
bool FT_Fill(CIntArray* v, int tag) {
    v->RemoveAll();
    v->Add(tag);
    v->Add(-tag - 1);
    return true;
}

CString FT_Dump(const CMsgBase& obj) {
    CStream s(0, 512);
    obj.Dump(&s);
    return CString(s.m_iSize > 0 ? s.m_pData : "");
}

CString FT_Dump(const CMsgBase_Array& arr) {
    CStream s(0, 512);
    arr.Dump(&s);
    return CString(s.m_iSize > 0 ? s.m_pData : "");
}
