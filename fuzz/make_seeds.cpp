// Writes the seed corpus of the fuzz targets with the kit itself:
//   fuzz_make_seeds <dictionary.xml> <corpus directory>
// Each seed is small; hand-made broken forms sit beside the real ones.

#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ccrypt.h"
#include "exception.h"
#include "msg.h"
#include "tcp_adaptor.h"

// Root of the corpus; main sets it before the first Put.
static std::string s_sOut;

// Writes one seed as <root>/<p_szDir>/<p_szName>, replacing an older one. Any failure ends the
// program, so callers check nothing. Empty data is allowed: fwrite then returns 0, which equals
// the size, and an empty file is left.
static void Put(const char* p_szDir, const char* p_szName, const std::string& p_sData)
{
    std::string dir = s_sOut + "/" + p_szDir;
    // The result is ignored because the directory usually exists from an earlier seed; if it could
    // not be made, fopen below fails and reports it.
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + p_szName;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == NULL || fwrite(p_sData.data(), 1, p_sData.size(), f) != p_sData.size() || fclose(f) != 0) {
        perror(path.c_str());
        exit(1);
    }
}

// Copies by length, so zero bytes inside the stream are kept; a stream without a buffer gives an
// empty string.
static std::string Text(const CStream& s)
{
    return std::string(s.m_pData ? s.m_pData : "", (size_t)s.m_iSize);
}

// Sets every tag of the message: two elements in each list, sub-messages
// down to the given depth.
static void Fill(CMsg* m, int depth)
{
    CMsgInfo* info = m->m_pMsgInfo;
    for (int i = 0; i < info->GetNoTags(); i++) {
        int tag = info->GetTagNumAt(i);
        CTagInfo* t = info->GetTagInfo(tag);
        // A list gets its two elements by setting the same tag twice, with k choosing a different
        // value each time.
        int n = t->m_bArray ? 2 : 1;
        for (int k = 0; k < n; k++) {
            switch (t->m_eType) {
            // The second value holds characters that XML reserves and the end mark of a CDATA
            // section, so the seeds exercise the writer's handling of both.
            case TAG_STRING:  m->SetValue(tag, k ? "a<b&c]]>d" : "USD"); break;
            case TAG_INTEGER: m->SetValue(tag, k ? -7 : 3); break;
            case TAG_DOUBLE:  m->SetValue(tag, k ? -1.5e-300 : 0.0325); break;
            case TAG_BOOL:    m->SetValue(tag, k == 0); break;
            case TAG_DATE:    m->SetValue(tag, CDate(2024, 1, 31 - k)); break;
            case TAG_SUBMSG:
                // The depth bounds the recursion even where message types contain one another. At
                // 0 the sub-message tag is simply left unset.
                if (depth > 0) {
                    CMsg* c = new CMsg(t->m_iSubMsgNum, 0, 0, m->m_pMsgDic);
                    Fill(c, depth - 1);
                    // The child is filled before it is handed over. Nothing here deletes it
                    // afterwards, so m is relied on to own it.
                    m->SetValue(tag, c);
                }
                break;
            default: break;
            }
        }
    }
}

// Fills a message of the given number from the loaded dictionary and returns its XML, so main must
// have initialised the dictionary first. A message that cannot be written ends the program.
static std::string MsgXml(int msgnum, int depth, bool arrTag, bool byName)
{
    CMsg m(msgnum, 0, 0, MA_GetMsgDic());
    Fill(&m, depth);
    CStream s(0, 512);
    if (m.ToXml(&s, arrTag, byName, 1) != 0)
        exit(1);
    return Text(s);
}

// A message of the dictionary with a list of every scalar type, or 0.
static int MsgWithEveryType()
{
    // Tries the numbers in ascending order and returns the first message whose tags cover all six
    // types, a sub-message included. ReplySeeds has to cope with 0.
    CMsgDic* dic = MA_GetMsgDic();
    for (int no = 1; no <= MSGDIC_MAX_MSGNUM; no++) {
        CMsgInfo* info = dic->GetMsgInfo(no);
        if (info == NULL)
            continue;
        unsigned seen = 0;
        for (int i = 0; i < info->GetNoTags(); i++) {
            CTagInfo* t = info->GetTagInfo(info->GetTagNumAt(i));
            // One bit for each tag type met, so repeated types do no harm and the test below is a
            // single mask.
            seen |= 1u << t->m_eType;
        }
        unsigned want = (1u << TAG_STRING) | (1u << TAG_INTEGER) | (1u << TAG_DOUBLE) | (1u << TAG_BOOL) |
                        (1u << TAG_DATE) | (1u << TAG_SUBMSG);
        if ((seen & want) == want)
            return no;
    }
    return 0;
}

// ASCII text in UTF-16 (width 2) or UCS-4 (width 4) of either order, with or
// without a mark.
static std::string Wide(const std::string& s, int width, bool le, bool mark)
{
    std::string out;
    // Appends one code unit of width bytes. The shift picks the low byte first for little-endian
    // and the high byte first otherwise: 'A' (0x41) in width 2 becomes 41 00 or 00 41.
    auto put = [&](unsigned c) {
        for (int k = 0; k < width; k++)
            out += (char)(c >> (8 * (le ? k : width - 1 - k)) & 0xFF);
    };
    if (mark)
        put(0xFEFF);
    for (char c : s)
        put((unsigned char)c);
    return out;
}

// ISO-8859-1 text in another encoding, by the C library's converter.
static std::string Converted(const std::string& s, const char* encoding)
{
    iconv_t cd = iconv_open(encoding, "ISO-8859-1");
    if (cd == (iconv_t)-1) {
        perror(encoding);
        exit(1);
    }
    // Room for four output bytes per input byte. iconv counts outLeft down as it writes, and the
    // resize below cuts off what was not used; a single-byte target such as IBM037 ends at
    // s.size().
    std::string out(4 * s.size(), '\0');
    char* in = const_cast<char*>(s.data());
    size_t inLeft = s.size(), outLeft = out.size();
    char* to = &out[0];
    if (iconv(cd, &in, &inLeft, &to, &outLeft) == (size_t)-1) {
        perror(encoding);
        exit(1);
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// A reply as MsgXml writes it, its declaration naming another encoding (or
// none: "").
static std::string Declared(const std::string& xml, const char* encoding)
{
    // Cuts the text after the first "?>", so xml must begin with a declaration. With none, npos +
    // 2 wraps round to 1 and only the first character would go.
    std::string body = xml.substr(xml.find("?>") + 2);
    if (*encoding == '\0')
        return body;
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\" ?>" + body;
}

// The first s in xml replaced by by.
static std::string Replaced(std::string xml, const std::string& s, const std::string& by)
{
    size_t at = xml.find(s);
    // Text that does not hold s comes back unchanged and without an error, so a seed built this
    // way depends on the value really occurring in the message.
    return at == std::string::npos ? xml : xml.replace(at, s.size(), by);
}

static void ReplySeeds()
{
    Put("reply", "series_val_out.xml", MsgXml(3471, 2, false, false));
    Put("reply", "series_val_out_arrtag.xml", MsgXml(3471, 1, true, false));
    Put("reply", "sys_reject.xml", MsgXml(10, 0, false, false));
    // The result is 0 when no message covers all the types; that seed is then left out, and the
    // encoding seeds further down fall back to message 10.
    int every = MsgWithEveryType();
    if (every > 0)
        Put("reply", "every_type.xml", MsgXml(every, 1, false, false));
    const char* head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>";
    Put("reply", "bad_doctype.xml", std::string(head) + "<!DOCTYPE msg [<!ENTITY a \"aaaa\">]><msg no=\"10\">&a;</msg>");
    Put("reply", "bad_unknown_msg.xml", std::string(head) + "<msg no=\"9998\" ver=\"\"></msg>");
    Put("reply", "bad_unknown_tag.xml", std::string(head) + "<msg no=\"10\" ver=\"\"><t9>1</t9></msg>");
    Put("reply", "odd_value.xml", std::string(head) + "<msg no=\"10\" ver=\"\"><t6>x1</t6></msg>");
    Put("reply", "bad_truncated.xml", MsgXml(3470, 2, false, false).substr(0, 120));
    std::string deep = std::string(head) + "<msg no=\"3470\" ver=\"\">";
    // Eighty opening tags, each inside the one before and none closed.
    for (int i = 0; i < 80; i++)
        deep += "<t4516>";
    Put("reply", "bad_nested.xml", deep);

    // The encodings the reader takes besides the plain one, each read to the
    // same message: UTF-16 of either order with and without a mark, UCS-4,
    // and those the gate transcodes first.
    const std::string reply = MsgXml(every > 0 ? every : 10, 1, false, false);
    Put("reply", "every_type_utf16le_mark.xml", Wide(Declared(reply, "UTF-16"), 2, true, true));
    Put("reply", "every_type_utf16le.xml", Wide(Declared(reply, "UTF-16LE"), 2, true, false));
    Put("reply", "every_type_utf16be_mark.xml", Wide(Declared(reply, ""), 2, false, true));
    // Names UTF-16 without an order and carries no mark, so only the bytes tell: the text starts
    // with 00 3C, a big-endian '<'.
    Put("reply", "every_type_utf16be.xml", Wide(Declared(reply, "UTF-16"), 2, false, false));
    Put("reply", "every_type_ucs4le_mark.xml", Wide(Declared(reply, ""), 4, true, true));
    Put("reply", "every_type_ucs4be.xml", Wide(Declared(reply, "UCS-4"), 4, false, false));
    // 0x80 is the euro sign in windows-1252 but a control code in ISO-8859-1, so the two encodings
    // give different text here. The U after \xE9 is no hexadecimal digit and so ends the escape.
    Put("reply", "every_type_windows1252.xml", Replaced(Declared(reply, "windows-1252"), "USD", "\x80\xE9USD"));
    // The declaration is converted to EBCDIC along with the rest, so even its "<?xml" is not ASCII
    // in this seed.
    Put("reply", "every_type_ibm037.xml", Converted(Declared(reply, "IBM037"), "IBM037"));
    // A zero unit, which ends the text: after the root it reads, what follows
    // unread; inside a value it leaves the root open.
    const std::string zero("\0", 1);
    Put("reply", "zero_after_root.xml", reply + zero + "<<< not xml");
    // The zero is put in before widening, so it becomes one whole two-byte unit and not a stray
    // byte.
    Put("reply", "bad_zero_in_text_utf16le.xml",
        Wide(Replaced(Declared(reply, "UTF-16"), "USD", "U" + zero + "SD"), 2, true, true));
}

// The bytes SendTo writes for one packet.
static std::string Packet(const std::string& body, bool compressed)
{
    // Lets the real transport write into one end of a socket pair and collects the bytes at the
    // other. Nothing reads until SendTo has returned, so the packet must fit in the socket buffer.
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        exit(1);
    CTcpAdaptor ad;
    ad.m_iSock = sv[0];
    CAdaptor::T_PacketInfo info;
    info.iSvcNum = 3503;
    info.iMsgNum = 3470;
    info.sUserKey = "FUZZKEY";
    info.bCompressed = compressed;
    info.cBody.AppendData(body.data(), (int)body.size());
    if (ad.SendTo(&info, 5) != 0)
        exit(1);
    // The sending end has to be closed before the loop below, which stops only when read reports
    // the end of the stream or an error.
    ad.Disconnect();
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(sv[1], buf, sizeof(buf))) > 0)
        out.append(buf, (size_t)n);
    close(sv[1]);
    return out;
}

// Takes one good packet, plain and compressed, and damages a fresh copy for each broken seed, so
// that each has a single fault.
static void PacketSeeds()
{
    std::string reply = MsgXml(3470, 1, false, false);
    std::string plain = Packet(reply, false);
    std::string zipped = Packet(reply, true);
    Put("packet", "plain.bin", plain);
    Put("packet", "compressed.bin", zipped);
    Put("packet", "two_packets.bin", plain + Packet(MsgXml(10, 0, false, false), true));
    Put("packet", "empty_body.bin", Packet("", false));
    std::string bad = plain;
    // Turns a last byte of '9' into '0' and any other into '9', so it changes whatever it was.
    bad[bad.size() - 1] = bad[bad.size() - 1] == '9' ? '0' : '9';
    Put("packet", "bad_checksum.bin", bad);
    bad = plain;
    bad[0] = 'X';
    Put("packet", "bad_begin.bin", bad);
    bad = plain;
    // Ten characters replace ten, so only the number at offset 12 changes and everything behind it
    // stays in place.
    bad.replace(12, 10, "0000000100");
    Put("packet", "bad_short_total.bin", bad);
    Put("packet", "bad_truncated.bin", plain.substr(0, plain.size() / 2));
    bad = zipped;
    // The offset lies past the header, in the compressed body. An XOR with a nonzero value cannot
    // leave the byte as it was.
    bad[ADAPT_HEADER_SIZE + 4] ^= 0x5a;
    Put("packet", "bad_deflate.bin", bad);
}

// Picks entries out by plain text search, not with an XML parser, so it depends on the attribute
// order and spacing of the generated file.
static void DictionarySeeds(const char* p_szDic)
{
    // A few whole message entries of the generated dictionary.
    FILE* f = fopen(p_szDic, "rb");
    if (f == NULL)
        exit(1);
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        all.append(buf, n);
    fclose(f);
    std::string head = all.substr(0, all.find("<msg_dictionary>") + strlen("<msg_dictionary>"));
    std::string body;
    for (int no : {10, 3463, 3468, 3470}) {
        // The closing quote is part of the key, so that 10 does not match an entry numbered 100.
        std::string key = "<msg no=\"" + std::to_string(no) + "\"";
        size_t at = all.find(key);
        // A number the dictionary lacks is skipped, which makes the seed smaller but stops
        // nothing.
        if (at == std::string::npos)
            continue;
        size_t end = all.find("</msg>", at) + strlen("</msg>");
        body += "\n  " + all.substr(at, end - at);
    }
    std::string dic = head + body + "\n</msg_dictionary>\n";
    Put("dictionary", "small.xml", dic);
    Put("dictionary", "bad_truncated.xml", dic.substr(0, dic.size() / 2));
    // Holds the entries twice, so each message number is defined a second time.
    std::string dup = head + body + body + "\n</msg_dictionary>\n";
    Put("dictionary", "bad_duplicate.xml", dup);
    Put("dictionary", "bad_type.xml",
        "<msg_dictionary><msg no=\"5\" name=\"A\" ver=\"1\"><tag no=\"1\" name=\"x\" type=\"float\" array=\"N\"/>"
        "</msg></msg_dictionary>");
    // The entity stands for a whole message entry and is used twice, so a reader that expanded it
    // would meet message 7 two times.
    Put("dictionary", "bad_doctype.xml",
        "<?xml version=\"1.0\"?><!DOCTYPE msg_dictionary [<!ENTITY e \"<msg no='7' name='B' ver='1'/>\">]>"
        "<msg_dictionary>&e;&e;</msg_dictionary>");
    std::string deep = "<msg_dictionary><msg no=\"6\" name=\"C\" ver=\"1\">";
    for (int i = 0; i < 100; i++)
        deep += "<tag no=\"1\" name=\"x\" type=\"integer\" array=\"N\">";
    Put("dictionary", "bad_deep.xml", deep);
}

static void ConfigSeeds()
{
    Put("config", "valid.cfg",
        "# service client\nmsg_dic=/opt/svckit/msg_dictionary.exml\nkey_file=/opt/svckit/user.key\n"
        "server=127.0.0.1 7001\ntimeout=120\n");
    // Blanks around keys and values, a comment after a value and CR LF line ends.
    Put("config", "spaces.cfg", "  msg_dic = a.xml  # dictionary\r\nkey_file=k\r\n\r\nserver =  host   80 \r\n");
    // Repeats keys, leaves key_file empty and gives a timeout under the 60 that fuzz_config.cpp
    // demands of every configuration that reads.
    Put("config", "repeated.cfg", "msg_dic=a\nmsg_dic=b\nkey_file=\nserver=h 1\nserver=h 2\ntimeout=5\n");
    Put("config", "bad_no_port.cfg", "msg_dic=a\nkey_file=k\nserver=localhost\n");
    Put("config", "bad_missing.cfg", "msg_dic=a\n=\n==\nkey_file\n");
    // Twenty nines are more than a 64-bit integer can hold.
    Put("config", "bad_timeout.cfg", "msg_dic=a\nkey_file=k\nserver=h 1\ntimeout=99999999999999999999\n");
    Put("config", "empty.cfg", "");
}

static void KeyFileSeeds()
{
    CString err;
    CStream image(0, 512);
    if (CCrypt::MakeUserKeyImage("FUZZKEY-0123456789", image, err) != 0)
        exit(1);
    Put("keyfile", "user.key", Text(image));
    CStream emptyKey(0, 512);
    if (CCrypt::MakeUserKeyImage("", emptyKey, err) != 0)
        exit(1);
    Put("keyfile", "empty_key.key", Text(emptyKey));
    Put("keyfile", "bad_short.key", Text(image).substr(0, 100));
    std::string flipped = Text(image);
    // Flips the lowest bit of one byte and leaves the length as it was.
    flipped[CCRYPT_KEYFILE_INDEX_OFFSET + 3] ^= 1;
    Put("keyfile", "bad_digest.key", flipped);

    CStream plain(0, 512), enc(0, 512);
    // The count is the literal's length without its terminating zero (16 + 17 + 1) and must change
    // with the text.
    plain.AppendData("<msg_dictionary></msg_dictionary>\n", 34);
    if (CCrypt::EncryptStream(plain, enc, err) != 0)
        exit(1);
    Put("keyfile", "enciphered.exml", Text(enc));
    Put("keyfile", "bad_partial_block.exml", Text(enc).substr(0, 17));
    Put("keyfile", "empty.bin", "");
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <dictionary.xml> <corpus directory>\n", argv[0]);
        return 2;
    }
    s_sOut = argv[2];
    // Makes only the last level of the path; a missing parent shows up at the first Put.
    mkdir(s_sOut.c_str(), 0755);
    try {
        // Must come before the seeds, since MsgXml and MsgWithEveryType use this dictionary.
        // DictionarySeeds gets the path as well, because it copies the file's raw text.
        MA_GetMsgDic()->InitDictionary(argv[1]);
    } catch (const CException& e) {
        fprintf(stderr, "%s\n", e.GetText());
        return 1;
    }
    ReplySeeds();
    PacketSeeds();
    DictionarySeeds(argv[1]);
    ConfigSeeds();
    KeyFileSeeds();
    return 0;
}
