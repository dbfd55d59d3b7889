// Reply reader: the input is the XML body of a reply, read into an empty
// receiver of the generated dictionary by its length, under the client's
// bound on the tree, so that UTF-16, UCS-4 and a zero byte reach the reader
// as they stand. A reply that reads is written back
// and must read again to the same dump, unless a text holds a control
// character (characters above U+00FF are narrowed to their low byte, which
// the written document cannot carry), a text begins or ends with a blank
// (the reader trims values, and a date keeps only its first 8 characters,
// so a blank can come to stand at its end), or the document holds a carriage
// return anywhere (the writer escapes none, and the reader turns each into a
// line feed).

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "adaptor.h"
#include "exception.h"
#include "msg.h"

static void LoadDictionary()
{
    try {
        MA_GetMsgDic()->InitDictionary(SVCKIT_FUZZ_DICTIONARY);
    } catch (const CException& e) {
        fprintf(stderr, "dictionary %s: %s\n", SVCKIT_FUZZ_DICTIONARY, e.GetText());
        abort();
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LoadDictionary();
    return 0;
}

static std::string DumpText(CMsg& m)
{
    CStream s(0, 512);
    m.Dump(&s, true, 1);
    return std::string(s.m_pData ? s.m_pData : "", (size_t)s.m_iSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<CMsg> msg(new CMsg(0, 0, 0, MA_GetMsgDic()));
    try {
        if (msg->LoadXml((const char*)data, size, CAdaptor::GetMaxTreeSize()) != 0)
            abort();
    } catch (const CException&) {
        return 0;
    }

    CStream xml(0, 512);
    if (msg->ToXml(&xml, false, false, 1) != 0)
        return 0;
    for (int i = 0; i < xml.m_iSize; i++) {
        unsigned char c = (unsigned char)xml.m_pData[i];
        bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if ((c < 0x20 && !blank) || c == '\r')
            return 0;
        char before = i > 0 ? xml.m_pData[i - 1] : '\0';
        char after = i + 1 < xml.m_iSize ? xml.m_pData[i + 1] : '\0';
        if (blank && (before == '>' || before == '[' || after == '<' || after == ']'))
            return 0;
    }
    std::unique_ptr<CMsg> again(new CMsg(0, 0, 0, MA_GetMsgDic()));
    try {
        again->LoadXml(xml.m_pData ? xml.m_pData : "");
    } catch (const CException& e) {
        fprintf(stderr, "written reply does not read: %s\n%s\n", e.GetText(), xml.m_pData);
        abort();
    }
    if (DumpText(*msg) != DumpText(*again)) {
        fprintf(stderr, "written reply reads differently:\n%s\n", xml.m_pData);
        abort();
    }
    return 0;
}
