// Dictionary loader: the input is a dictionary file, loaded as plain XML
// and, enciphered, as an ".exml" file, each into a fresh dictionary.

#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "ccrypt.h"
#include "exception.h"
#include "fuzz_support_impl.h"
#include "msg_dic.h"

static void LoadInto(const std::string& p_sPath)
{
    std::unique_ptr<CMsgDic> dic(new CMsgDic());
    try {
        dic->InitDictionary(p_sPath.c_str());
    } catch (const CException&) {
        return;
    }
    CStream out(0, 512);
    dic->Dump(&out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string sPlain = FZ_TempPath("dictionary.xml");
    FZ_WriteFile(sPlain, data, size);
    LoadInto(sPlain);

    CStream in(0, 512), enc(0, 512);
    CString err;
    if (size > 0 && in.AppendData((const char*)data, (int)size) != 0)
        abort();
    if (CCrypt::EncryptStream(in, enc, err) != 0)
        abort();
    std::string sEnc = FZ_TempPath("dictionary.exml");
    FZ_WriteFile(sEnc, enc.m_pData, (size_t)enc.m_iSize);
    LoadInto(sEnc);
    return 0;
}
