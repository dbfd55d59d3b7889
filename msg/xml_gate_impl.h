#ifndef SVCKIT_XML_GATE_IMPL_H
#define SVCKIT_XML_GATE_IMPL_H

// What the parts of the XML gate (MA_XmlGate) share: the units it reads, its
// refusal of a text over a bound, and what the start of a text
// (msg/xml_text_start.cpp) tells the pass (msg/xml_gate.cpp). Internal to
// the library.

#include <stddef.h>

#include "xml_guard_impl.h"

namespace xml_gate __attribute__((visibility("hidden"))) {

// ---------------------------------------------------------------- units

// Units of the forms the gate reads; kUtf8: a character may take several of them.
struct CBytes {
    static const size_t kWidth = 1;
    static const bool kUtf8 = false;
    static unsigned At(const unsigned char* p) { return *p; }
};
struct CUtf8 : CBytes {
    static const bool kUtf8 = true;
};
struct CUtf16Le {
    static const size_t kWidth = 2;
    static const bool kUtf8 = false;
    static unsigned At(const unsigned char* p) { return p[0] | (unsigned)p[1] << 8; }
};
struct CUtf16Be {
    static const size_t kWidth = 2;
    static const bool kUtf8 = false;
    static unsigned At(const unsigned char* p) { return (unsigned)p[0] << 8 | p[1]; }
};

// UTF-16 in the machine's order, as the transcoders write it.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
typedef CUtf16Be CNative16;
const bool kNativeBig = true;
#else
typedef CUtf16Le CNative16;
const bool kNativeBig = false;
#endif

inline bool IsBlank(unsigned u) { return u == ' ' || u == '\t' || u == '\r' || u == '\n'; }

// Throws CException -21 "<what> over the limit(<limit> <unit>, at byte <at>)".
[[noreturn]] void Refuse(const char* what, long long limit, const char* unit, size_t at);

// ---------------------------------------------------------------- the start of a text

// How the parser reads a text of a family in the encoding it names: the
// parser's own transcoder for the name decides, so that every name of one
// encoding reads alike.
enum ERead { kUtf8, kLatin1, kAscii, kUtf16, kTranscoded };

// Where the pass starts, as the start of a text tells it.
struct CTextStart {
    ERead read;
    bool bLittle;   // read kUtf16: little-endian
    size_t nFrom;   // the unit past the declaration
    size_t nBase;   // bytes before the units in the text (a mark), for a refusal
};

// Reads the start of n bytes of text (family, mark, declaration, encoding),
// ends the text at its first zero unit, transcodes it where the parser would,
// and refuses a second mark where the text is to start; fills out with the
// units the pass reads and hands on (MA_XmlGate says what is refused).
void ReadStart(const char* text, size_t n, CXmlGated* out, CTextStart* start);

}  // namespace xml_gate

#endif
