/*
 * Checks how CMsgDic reads a dictionary file and what callers then get from it: lookups, the dump,
 * refusals with their exact code and text, and changes made after a load. Most tests write a text
 * to a temporary file, run InitDictionary inside Catch, and inspect the Caught result and the
 * dictionary. DumpOf gives the printed form, while Fingerprint also takes in hash chains, tag
 * order and the name index, so two dictionaries can be compared in depth. The same file may be
 * read plainly first, namespace-aware only, or enciphered, and the tests hold these reads to the
 * same outcome. Two things are shared by the whole process and need care: the dictionary from
 * MA_GetMsgDic and the switch behind AwareOnly.
 */
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "ccrypt.h"
#include "msg_dic.h"
#include "msg_dic_impl.h"
#include "msg_test_util.h"

namespace {

// Puts the root element round a body, so that a case needs to spell out only its messages. Cases
// about the root itself, a prolog or a DOCTYPE write out their own text or add to this one.
std::string Wrap(const std::string& body)
{
    return "<msg_dictionary>" + body + "</msg_dictionary>";
}

// Loads a dictionary text from a file of its own into dic.
Caught Load(CMsgDic* dic, const std::string& xml, const std::string& file = "dic.xml")
{
    // With the default name, load after load goes through dic.xml in the temporary directory, and
    // refusals that quote the path rely on that name. Pass another name where the file must
    // outlast the next load or the text of the error must tell them apart.
    std::string path = WriteTemp(file, xml);
    // The exception is turned into a value, so the caller can still look at what a failed load
    // left in the dictionary.
    return Catch([&] { dic->InitDictionary(path.c_str()); });
}

// Gives the text that Dump prints. It shows less than Fingerprint: a message's version, the chains
// and the name index do not appear in it.
std::string DumpOf(const CMsgDic& dic)
{
    CStream s(0, 512);
    dic.Dump(&s);
    return StreamText(s);
}

// Everything a caller can read of a dictionary: each entry's members, its
// chains in order, and its name index with each key's values.
std::string Fingerprint(const CMsgDic& dic)
{
    // Walks the slots in number order, so the text does not depend on the order of messages in the
    // file. An empty dictionary gives an empty string, which the nesting test uses to show that
    // nothing was defined.
    std::string out;
    for (int n = 0; n <= MSGDIC_MAX_MSGNUM; n++) {
        const CMsgInfo* m = dic.m_paMsgInfo[n];
        if (m == NULL)
            continue;
        // The order list is included because it is kept apart from the chains: two entries could
        // hold the same tags and still dump them in another order.
        out += "msg " + std::to_string(m->m_iMsgNum) + " [" + m->m_sMsgName.ToStr() + "] [" +
               m->m_sMsgVer.ToStr() + "] " + std::to_string(m->m_iHashKey) + " order " +
               m->m_aTagOrder.Repr(",", true).ToStr() + "\n";
        // Goes through the full bucket array, not just the entry's own hash key, so a tag chained
        // in a bucket beyond that key would show up as a difference. Each line starts with its
        // bucket number, and tags follow in chain order, since the first one with a number is the
        // one a lookup finds.
        for (int b = 0; b < MSGDIC_HASH_BUCKETS; b++) {
            for (const CTagInfo* t = m->m_paTagInfo[b]; t != NULL; t = t->m_pNext) {
                out += " " + std::to_string(b) + ": " + std::to_string(t->m_iTagNum) + " [" +
                       t->m_sTagName.ToStr() + "] " + std::to_string(t->m_eType) + " " +
                       std::to_string(t->m_iSubMsgNum) + (t->m_bArray ? " Y" : " N") + "\n";
            }
        }
        CStream s(0, 512);
        // The entry is const here, and the cast lets Dump be called on its index. The dump brings
        // in the keys with their values, so a name given to two tags is compared with both.
        const_cast<CIntHash&>(m->m_cNameIndex).Dump(&s);
        out += StreamText(s);
    }
    return out;
}

// The outcome of one load: what it threw and what the dictionary then holds.
std::string LoadOutcome(CMsgDic* dic, const std::string& xml)
{
    // The load has to come first, because the fingerprint must show the dictionary after it,
    // whether it succeeded or stopped halfway. A success starts with "ok", a refusal with code and
    // text such as "-22 InitDictionary(...)", and the fingerprint follows on the next line.
    Caught r = Load(dic, xml);
    return (r.thrown ? std::to_string(r.code) + " " + r.text : std::string("ok")) + "\n" +
           Fingerprint(*dic);
}

// Loads read namespace-aware only while it lives.
struct AwareOnly {
    // The switch takes no dictionary, so it holds for whichever one is loaded while the guard
    // lives. The destructor runs on an exception too, which matters because loads throw. It sets
    // the switch to true, not back to its earlier value, so two guards must not be nested: the
    // inner one would end the effect of the outer.
    AwareOnly() { MA_DicAllowPlainScan(false); }
    ~AwareOnly() { MA_DicAllowPlainScan(true); }
};

// Loads `before`, then `xml`, into `plain` (which may read plainly first) and
// into a dictionary read namespace-aware only; expects the two outcomes of `xml`
// to be the same and returns it.
std::string PlainMatchesAware(CMsgDic& plain, const std::string& before, const std::string& xml)
{
    // Both dictionaries get `before` under the default setting, so they start out equal and only
    // the load of `xml` differs between them.
    CMsgDic aware;
    EXPECT_FALSE(Load(&plain, before).thrown);
    EXPECT_FALSE(Load(&aware, before).thrown);
    std::string a = LoadOutcome(&plain, xml);
    std::string b;
    {
        // The block ends the guard right after the one load it is for, so a later load in the same
        // test may read plainly again.
        AwareOnly only;
        b = LoadOutcome(&aware, xml);
    }
    // Only the start of the text is shown on a mismatch, as some cases run to thousands of
    // characters.
    EXPECT_EQ(a, b) << xml.substr(0, 120);
    return a;
}

}  // namespace

// Covers the plain lookups and their misses: a number out of range, an undefined message, an index
// past the last tag and an unknown name each have an answer of their own, namely null, -1,
// TAG_UNKNOWN or an empty string.
TEST(MsgDic, LoadsSampleAndLooksUp)
{
    CMsgDic* dic = SampleDic();
    // The flag is static, so it speaks for the process and not for this dictionary alone.
    EXPECT_TRUE(CMsgDic::m_bLoaded);
    EXPECT_EQ(dic->GetMsgInfo(0), nullptr);
    EXPECT_EQ(dic->GetMsgInfo(10000), nullptr);
    EXPECT_EQ(dic->GetMsgInfo(501), nullptr);

    CMsgInfo* info = dic->GetMsgInfo(500);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetMsgNum(), 500);
    EXPECT_STREQ(info->GetMsgName().ToStr(), "Sample");
    EXPECT_EQ(info->GetHashKey(), 128);
    EXPECT_EQ(info->GetNoTags(), 7);
    EXPECT_EQ(info->GetTagNumAt(0), 802);
    // With seven tags the valid positions are 0 to 6. Both neighbours, -1 and 7, must give -1 and
    // not read outside the list.
    EXPECT_EQ(info->GetTagNumAt(6), 4569);
    EXPECT_EQ(info->GetTagNumAt(-1), -1);
    EXPECT_EQ(info->GetTagNumAt(7), -1);
    EXPECT_EQ(info->GetTagType(941), TAG_DOUBLE);
    EXPECT_TRUE(info->IsMultiTag(941));
    EXPECT_FALSE(info->IsMultiTag(2990));
    EXPECT_EQ(info->GetTagInfo(4569)->m_iSubMsgNum, 3404);
    EXPECT_EQ(info->GetTagType(1), TAG_UNKNOWN);
    EXPECT_STREQ(info->GetTagName(1), "");
    // Tag 802 exists, so this shows that the sign is not dropped on the way to the bucket.
    EXPECT_EQ(info->GetTagInfo(-802), nullptr);
    EXPECT_EQ(info->GetTagNumByName("dFixingRate"), 2990);
    // Names are matched with their case: the same letters in lower case find nothing.
    EXPECT_EQ(info->GetTagNumByName("dfixingrate"), -1);
    EXPECT_EQ(dic->GetMsgInfo(600)->GetHashKey(), 16);
}

// Pins the printed form down to blanks and quotes. Messages come out by number, 7 before 3404
// although the file has them the other way round, while tags keep the order of the file, 451
// before 205. A version is not printed, a missing hash shows as 128, and m12 is padded to m0012.
TEST(MsgDic, DumpForm)
{
    CMsgDic dic;
    ASSERT_FALSE(Load(&dic, Wrap("<msg no='3404' name='TrmPeriod' ver='2'>"
                                 "<tag no='451' name='nStartDate' type='date'/>"
                                 "<tag no='205' name='maRows' type='m12' array='Y'/></msg>"
                                 "<msg no='7' name='First' hash='5'/>")).thrown);
    EXPECT_EQ(DumpOf(dic),
              "<msg no='7' name='First' hash='5'>\n</msg>\n\n"
              "<msg no='3404' name='TrmPeriod' hash='128'>\n"
              "\t<tag no='451' name='nStartDate' type='date' array='N' />\n"
              "\t<tag no='205' name='maRows' type='m0012' array='Y' />\n"
              "</msg>\n\n");
    EXPECT_STREQ(CTagInfo::ReprType(TAG_SUBMSG).ToStr(), "submsg");
    EXPECT_STREQ(CTagInfo::ReprType(TAG_UNKNOWN).ToStr(), "Unknown");
    // A value that no type has is printed with its number, unlike TAG_UNKNOWN, which has a plain
    // text of its own.
    EXPECT_STREQ(CTagInfo::ReprType((E_TagType)7).ToStr(), "Unknown(7)");
}

// Shows how loosely attributes are read. Odd or missing values fall back to a default or are cut
// at the first character that does not fit, and the load goes on.
TEST(MsgDic, AttributeReading)
{
    CMsgDic dic;
    // Messages 1 to 7 vary only the hash: zero, negative, not a number, absent, valid, too large
    // and beyond the int range. The last message mixes tag attributes that are unusual but
    // accepted.
    ASSERT_FALSE(Load(&dic, Wrap(
        "<msg no='1' hash='0'/><msg no='2' hash='-3'/><msg no='3' hash='abc'/><msg no='4'/>"
        "<msg no='5' hash='16'/><msg no='6' hash='500'/><msg no='7' hash='4294967312'/>"
        "<msg no=' 8x' name='Nums'>"
        "  <tag no='1' name='a' type='m0012' array='y'/>"
        "  <tag no='2' name='b' type='m9999' array='Yes'/>"
        "  <tag name='zero' type='integer' array='Y'/>"
        "  <tag no='3' name='dup' type='string'/>"
        "  <tag no='3' name='dup2' type='double'/>"
        "  <tag no='4' name='dup' type='bool'/>"
        "  <constraint kind='any'/>"
        "  <tag no='5' name='kids' type='date'></tag>"
        "  <tag no='4294967302' name='big' type='integer'/>"
        "</msg>")).thrown);
    // 500 would pass the 128 buckets; 4294967312 reads as INT_MAX, not as 16
    int expectHash[] = {128, 128, 128, 128, 16, 128, 128};
    // Entry i belongs to message i + 1, as the numbers start at 1. Just message 5 keeps the value
    // it was given, and the others get 128.
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(dic.GetMsgInfo(i + 1)->GetHashKey(), expectHash[i]) << i + 1;

    // The number was written ' 8x': the leading blank is skipped and reading stops at the x, which
    // leaves 8.
    CMsgInfo* m = dic.GetMsgInfo(8);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetTagInfo(1)->m_iSubMsgNum, 12);
    // Only an exact 'Y' makes a tag an array. Both 'y' and 'Yes' count as no, without an error.
    EXPECT_FALSE(m->IsMultiTag(1));
    EXPECT_FALSE(m->IsMultiTag(2));
    // A tag without a number becomes tag 0, which is a valid tag number, though 0 is refused as a
    // message number.
    EXPECT_TRUE(m->IsMultiTag(0));
    EXPECT_STREQ(m->GetTagName(0), "zero");
    // Repeats count and constraints do not: a, b, zero, the two definitions of 3, the second dup,
    // kids and big make 8.
    EXPECT_EQ(m->GetNoTags(), 8);
    EXPECT_EQ(m->GetTagNumByName("big"), INT_MAX);   // saturated, not tag 6
    EXPECT_EQ(m->GetTagType(3), TAG_STRING);   // first definition answers
    // Tags 3 and 4 both carry the name dup, and the one defined first answers.
    EXPECT_EQ(m->GetTagNumByName("dup"), 3);
    EXPECT_EQ(m->GetTagType(5), TAG_DATE);
    CStream s(0, 512);
    m->Dump(&s);
    // The order list holds 3 twice, and each time the first definition is printed. So the line for
    // dup comes out twice, and the second definition's own name and type do not show there.
    EXPECT_NE(StreamText(s).find("\t<tag no='3' name='dup' type='string' array='N' />\n"
                                 "\t<tag no='3' name='dup' type='string' array='N' />\n"),
              std::string::npos);
}

// One bucket holding every tag: lookups find each one, the first definition of a
// repeated number answers, and the next message starts chains of its own.
TEST(MsgDic, ChainsKeepDefinitionOrder)
{
    // With hash='1' there is a single bucket, so each lookup has to walk the chain and the order
    // of the links can be checked one by one.
    std::string one = "<msg no='1' name='One' hash='1'>";
    for (int t = 0; t < 50; t++)
        one += "<tag no='" + std::to_string(t) + "' name='t" + std::to_string(t) + "' type='integer'/>";
    // Number 7 comes a second time as the 51st tag, with another name and type. It must join the
    // end of the chain and not replace or hide the first.
    one += "<tag no='7' name='again' type='string'/></msg>";
    CMsgDic dic;
    ASSERT_FALSE(Load(&dic, Wrap(one + "<msg no='2' name='Two' hash='1'><tag no='7' name='b' type='bool'/>"
                                       "<tag no='8' name='c' type='date'/></msg>")).thrown);
    CMsgInfo* m = dic.GetMsgInfo(1);
    ASSERT_EQ(m->GetNoTags(), 51);
    for (int t = 0; t < 50; t++) {
        ASSERT_NE(m->GetTagInfo(t), nullptr) << t;
        EXPECT_EQ(m->GetTagNumByName(("t" + std::to_string(t)).c_str()), t);
    }
    EXPECT_EQ(m->GetTagType(7), TAG_INTEGER);
    // The new name is indexed even though its number was taken, so it leads to 7, whose type is
    // still that of the first definition.
    EXPECT_EQ(m->GetTagNumByName("again"), 7);
    // Tag 49 was the last before the repeat, so its successor is the second 7, and the chain ends
    // there.
    EXPECT_EQ(m->GetTagInfo(49)->m_pNext->m_iTagNum, 7);
    EXPECT_EQ(m->GetTagInfo(49)->m_pNext->m_pNext, nullptr);

    // The second message uses tag 7 as well. Its chain must be just 7 and 8, with no link into or
    // out of the first message's chain.
    CMsgInfo* two = dic.GetMsgInfo(2);
    EXPECT_EQ(two->GetTagType(7), TAG_BOOL);
    EXPECT_EQ(two->GetTagInfo(7)->m_pNext, two->GetTagInfo(8));
    EXPECT_EQ(two->GetTagInfo(8)->m_pNext, nullptr);
}

// The root, message and tag elements all carry a prefix, while their attributes have none. A read
// that compared full names would refuse the root.
TEST(MsgDic, NamespacePrefixIsMatchedByLocalName)
{
    CMsgDic dic;
    ASSERT_FALSE(Load(&dic, "<d:msg_dictionary xmlns:d='urn:x'><d:msg no='9' name='N'>"
                            "<d:tag no='1' name='a' type='string'/></d:msg></d:msg_dictionary>").thrown);
    ASSERT_NE(dic.GetMsgInfo(9), nullptr);
    EXPECT_TRUE(dic.GetMsgInfo(9)->IsDefinedTag(1));
}

// Each row is a text, the code it is refused with and the inner part of the message. The codes
// tell the kinds apart: -21 for an unknown element, -15 for a message number, -14 for a tag
// number, -16 for a sub-message, -17 for a tag type and -22 for a message defined twice.
TEST(MsgDic, RefusalsAndTheirTexts)
{
    // The large numbers are chosen so that wrapping to 32 bits would make them valid: 4294967297
    // is 2^32 + 1 and would become 1, and -4294967295 would become 1 too. The reported text shows
    // the saturated value instead. For a sub-message the text shows what was written, not a
    // number.
    struct { const char* xml; int code; const char* inner; } cases[] = {
        {"<dictionary/>", -21, "Unknown root element - dictionary"},
        {"<msg_dictionary><message no='1'/></msg_dictionary>", -21, "Unknown element - message"},
        {"<msg_dictionary><msg no='1'><field/></msg></msg_dictionary>", -21,
         "Unknown child element - field"},
        {"<msg_dictionary><msg name='x'/></msg_dictionary>", -15, "msgnum=0"},
        {"<msg_dictionary><msg no='10000'/></msg_dictionary>", -15, "msgnum=10000"},
        // numbers beyond the int range saturate, never wrap into range
        {"<msg_dictionary><msg no='4294967297'/></msg_dictionary>", -15, "msgnum=2147483647"},
        {"<msg_dictionary><msg no='-4294967295'/></msg_dictionary>", -15, "msgnum=-2147483648"},
        {"<msg_dictionary><msg no='1'><tag no='1' type='m4294967298'/></msg></msg_dictionary>", -16,
         "submsg=m4294967298"},
        {"<msg_dictionary><msg no='4'><tag no='-4294967295' type='string'/></msg></msg_dictionary>", -14,
         "msgnum=4,tagnum=-2147483648"},
        {"<msg_dictionary><msg no='1'><tag no='1' type='Integer'/></msg></msg_dictionary>", -17,
         "tagtype=Integer"},
        {"<msg_dictionary><msg no='1'><tag no='1'/></msg></msg_dictionary>", -17, "tagtype="},
        {"<msg_dictionary><msg no='1'><tag no='1' type='msg'/></msg></msg_dictionary>", -16,
         "submsg=msg"},
        {"<msg_dictionary><msg no='1'><tag no='1' type='m0'/></msg></msg_dictionary>", -16,
         "submsg=m0"},
        {"<msg_dictionary><msg no='1'><tag no='1' type='m10000'/></msg></msg_dictionary>", -16,
         "submsg=m10000"},
        {"<msg_dictionary><msg no='4'><tag no='-1' type='string'/></msg></msg_dictionary>", -14,
         "msgnum=4,tagnum=-1"},
        {"<msg_dictionary><msg no='4' name='A'/><msg no='4' name='B'/></msg_dictionary>", -22,
         "msgnum=4,msgname=B"},
    };
    for (const auto& c : cases) {
        // A new dictionary for each row: many rows use message 1, and an entry left from an
        // earlier refusal would turn the next one into a -22.
        CMsgDic dic;
        Caught r = Load(&dic, c.xml);
        ASSERT_TRUE(r.thrown) << c.xml;
        EXPECT_EQ(r.code, c.code) << c.xml;
        EXPECT_EQ(r.text, std::string("InitDictionary(Handler error : ") + c.inner + ")") << c.xml;
    }
}

// Covers a file that is not well formed, a file that does not exist and a null path. The first two
// share the code -21 with unknown elements, and the null path has its own.
TEST(MsgDic, MalformedFileIsAParseError)
{
    CMsgDic dic;
    Caught r = Load(&dic, "<msg_dictionary><msg no='1'></msg_dictionary>", "bad.xml");
    ASSERT_TRUE(r.thrown);
    EXPECT_EQ(r.code, -21);
    std::string prefix = "InitDictionary(Handler error : [F]" + TempDir() + "/bad.xml (L:1, C:";
    // Only the part up to the column is compared. The column and the words after it come from the
    // parser and are left open.
    EXPECT_EQ(r.text.compare(0, prefix.size(), prefix), 0) << r.text;

    Caught missing = Catch([&] { dic.InitDictionary((TempDir() + "/none.xml").c_str()); });
    EXPECT_TRUE(missing.thrown);
    EXPECT_EQ(missing.code, -21) << missing.text;

    Caught null = Catch([&] { dic.InitDictionary(NULL); });
    EXPECT_EQ(null.code, -12);
    // A null path is reported without the "Handler error" wrapping that the failures of a read
    // carry.
    EXPECT_EQ(null.text, "MsgDic Path");
}

// A failed load is not rolled back. Messages 1 and 2 were complete when the repeat of 1 stopped
// the load, and both stay usable, the tag of message 1 included.
TEST(MsgDic, FailedLoadKeepsWhatCameBefore)
{
    CMsgDic dic;
    Caught r = Load(&dic, Wrap("<msg no='1' name='A'><tag no='1' name='x' type='string'/></msg>"
                               "<msg no='2' name='B'/><msg no='1' name='C'/>"));
    EXPECT_EQ(r.code, -22);
    ASSERT_NE(dic.GetMsgInfo(1), nullptr);
    EXPECT_TRUE(dic.GetMsgInfo(1)->IsDefinedTag(1));
    EXPECT_NE(dic.GetMsgInfo(2), nullptr);
}

// A second file adds to what is there, so a dictionary can be put together from several. Loading
// the same file twice fails at its first message and leaves the dump as it was.
TEST(MsgDic, LoadingIsAdditiveAndRefusesRepeats)
{
    CMsgDic dic;
    std::string first = Wrap("<msg no='1' name='A'><tag no='1' name='x' type='string'/></msg>");
    ASSERT_FALSE(Load(&dic, first, "first.xml").thrown);
    std::string before = DumpOf(dic);

    Caught again = Load(&dic, first, "first.xml");
    EXPECT_EQ(again.code, -22);
    EXPECT_EQ(again.text, "InitDictionary(Handler error : msgnum=1,msgname=A)");
    EXPECT_EQ(DumpOf(dic), before);

    ASSERT_FALSE(Load(&dic, Wrap("<msg no='2' name='B'/>"), "second.xml").thrown);
    EXPECT_NE(dic.GetMsgInfo(1), nullptr);
    EXPECT_NE(dic.GetMsgInfo(2), nullptr);
}

// The process-wide dictionary gets the sample once; a second load is refused.
TEST(MsgDic, ProcessWideDictionaryRefusesRepeatedNumbers)
{
    CMsgDic* global = MA_GetMsgDic();
    ASSERT_NE(global, nullptr);
    std::string path = WriteTemp("global.xml", SampleDicXml());
    // Another test in the same process may have loaded the sample already. Loading it again here,
    // outside Catch, would then throw and end the test, so message 500 serves as the sign that it
    // is there.
    if (global->GetMsgInfo(500) == NULL)
        global->InitDictionary(path.c_str());
    Caught r = Catch([&] { global->InitDictionary(path.c_str()); });
    EXPECT_EQ(r.code, -22);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The number itself is left open, as it depends on which message of the sample comes first.
    EXPECT_EQ(r.text.rfind("InitDictionary(Handler error : msgnum=", 0), 0u) << r.text;
    EXPECT_NE(global->GetMsgInfo(500), nullptr);
    EXPECT_EQ(global->GetMsgInfo(500)->GetNoTags(), 7);
}

// The .exml suffix decides whether a file is deciphered before it is parsed. Its content must then
// give the same dictionary as the plain text, and content that cannot be deciphered is refused
// with a code of its own.
TEST(MsgDic, EncipheredFileLoadsLikeItsPlainTwin)
{
    std::string plain = WriteTemp("twin.xml", SampleDicXml());
    std::string enc = TempDir() + "/twin.exml";
    CString err;
    ASSERT_EQ(CCrypt::EncryptFileToFile(plain.c_str(), enc.c_str(), err), 0) << err.ToStr();

    CMsgDic a, b;
    a.InitDictionary(plain.c_str());
    b.InitDictionary(enc.c_str());
    EXPECT_EQ(DumpOf(a), DumpOf(b));
    EXPECT_NE(b.GetMsgInfo(600), nullptr);

    // A text zero-padded to a whole block deciphers with its zeros, which
    // only end it: it loads alike.
    std::string padded = SampleDicXml();
    // Adds 1 to 16 zero bytes: a text of 100 bytes leaves 4 over and gets 12, and one that already
    // fills its blocks gets a whole block more. So the text always ends in at least one zero.
    padded.append(16 - padded.size() % 16, '\0');
    std::string padPath = TempDir() + "/padded.exml";
    CStream plainIn(0, 512), encOut(0, 512), back(0, 512);
    plainIn.AppendData(padded.data(), (int)padded.size());
    ASSERT_EQ(CCrypt::EncryptStream(plainIn, encOut, err), 0) << err.ToStr();
    // The length is given because enciphered bytes may include zeros, at which a C string would
    // end.
    WriteTemp("padded.exml", std::string(encOut.m_pData, (size_t)encOut.m_iSize));
    // Confirms first that the zeros are still there after deciphering. If they were stripped on
    // the way, the load below would pass without having met them.
    ASSERT_EQ(CCrypt::DecryptFileToStream(padPath.c_str(), back, err), 0) << err.ToStr();
    EXPECT_EQ(std::string(back.m_pData, (size_t)back.m_iSize), padded);
    CMsgDic z;
    z.InitDictionary(padPath.c_str());
    EXPECT_EQ(DumpOf(a), DumpOf(z));

    // Only the exact lower-case suffix deciphers.
    std::string upper = WriteTemp("plain.EXML", Wrap("<msg no='3' name='U'/>"));
    CMsgDic c;
    c.InitDictionary(upper.c_str());
    EXPECT_NE(c.GetMsgInfo(3), nullptr);

    // 100 bytes are no whole number of blocks.
    std::string broken = WriteTemp("broken.exml", std::string(100, 'x'));
    // The dictionary already holds message 3, but that cannot matter here: the file fails while it
    // is deciphered, before any message is read.
    Caught r = Catch([&] { c.InitDictionary(broken.c_str()); });
    EXPECT_EQ(r.code, -36);
    EXPECT_EQ(r.text, "InitDictionary(Handler error : File may be corrupted)");
}

// Every DOCTYPE is refused before anything is defined, so no entity is
// expanded and nothing outside the file is read.
TEST(MsgDic, DoctypeIsRefused)
{
    // If the external entity below were read, its content would define message 77, so the absence
    // of 77 shows that this file was not pulled in.
    std::string secret = WriteTemp("secret.txt", "<msg no='77' name='Leak'/>");
    // Entity a is 10 characters, and each of b to h refers ten times to the one before it.
    // Expanding h would give 10 * 10^7, or 100,000,000 characters, from a file of a few hundred.
    std::string bomb = "<!DOCTYPE msg_dictionary [<!ENTITY a 'aaaaaaaaaa'>";
    const char* names = "abcdefgh";
    for (int i = 1; i < 8; i++) {
        std::string ref;
        for (int k = 0; k < 10; k++)
            ref += std::string("&") + names[i - 1] + ";";
        bomb += std::string("<!ENTITY ") + names[i] + " '" + ref + "'>";
    }
    bomb += "]><msg_dictionary><msg no='1' name='&h;'/></msg_dictionary>";
    std::string body = Wrap("<msg no='1' name='A'/>");
    // The DOCTYPE stands first, after a declaration, comment and instruction, after a byte order
    // mark, with an external entity, and with the nested entities. The refusal must read the same
    // for all five.
    const std::string cases[] = {
        "<!DOCTYPE msg_dictionary>" + body,
        "<?xml version='1.0'?>\n<!-- c -->\n<?pi x?>\n<!DOCTYPE msg_dictionary>" + body,
        "\xEF\xBB\xBF<!DOCTYPE msg_dictionary SYSTEM 'http://127.0.0.1:9/none.dtd'>" + body,
        "<!DOCTYPE msg_dictionary [<!ENTITY ext SYSTEM 'file://" + secret +
            "'>]><msg_dictionary>&ext;</msg_dictionary>",
        bomb,
    };
    std::string path = TempDir() + "/dic.xml";
    for (const std::string& xml : cases) {
        CMsgDic dic;
        Caught r = Load(&dic, xml);
        EXPECT_EQ(r.code, -21) << xml.substr(0, 80);
        EXPECT_EQ(r.text, "InitDictionary(Handler error : [F]" + path + " DOCTYPE not allowed)");
        EXPECT_EQ(dic.GetMsgInfo(1), nullptr);
        EXPECT_EQ(dic.GetMsgInfo(77), nullptr);
    }

    // Text that only looks like one, after the prolog or inside a comment, is no DOCTYPE.
    CMsgDic dic;
    // Both look-alikes must load. The name is written with an escaped bracket, so the stored value
    // is the decoded "<!DOCTYPE".
    Caught ok = Load(&dic, "<!-- <!DOCTYPE x> --><msg_dictionary><msg no='2' name='&lt;!DOCTYPE'/>"
                           "</msg_dictionary>");
    EXPECT_FALSE(ok.thrown) << ok.text;
    ASSERT_NE(dic.GetMsgInfo(2), nullptr);
    EXPECT_STREQ(dic.GetMsgInfo(2)->GetMsgName().ToStr(), "<!DOCTYPE");
}

// A DOCTYPE the prolog scan cannot see (UTF-16) is refused by the parser callback;
// an enciphered file names its memory copy.
TEST(MsgDic, DoctypeIsRefusedInAnyForm)
{
    std::string text = "<?xml version='1.0' encoding='UTF-16'?>"
                       "<!DOCTYPE msg_dictionary [<!ENTITY e 'x'>]><msg_dictionary/>";
    std::string utf16 = "\xFF\xFE";
    // The mark FF FE announces little-endian UTF-16, in which an ASCII character is its own byte
    // followed by a zero. A search for the ASCII bytes of "<!DOCTYPE" therefore finds nothing in
    // this file.
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    CMsgDic dic;
    Caught r = Load(&dic, utf16, "utf16.xml");
    EXPECT_EQ(r.code, -21);
    EXPECT_EQ(r.text, "InitDictionary(Handler error : [F]" + TempDir() + "/utf16.xml DOCTYPE not allowed)");

    std::string plain = WriteTemp("doctype.xml", "<!DOCTYPE msg_dictionary>" + Wrap("<msg no='1'/>"));
    std::string enc = TempDir() + "/doctype.exml";
    CString err;
    ASSERT_EQ(CCrypt::EncryptFileToFile(plain.c_str(), enc.c_str(), err), 0) << err.ToStr();
    Caught e = Catch([&] { dic.InitDictionary(enc.c_str()); });
    EXPECT_EQ(e.code, -21);
    // The text names MsgDic.xml and not the path of the enciphered file, because the parser is
    // given the deciphered copy in memory.
    EXPECT_EQ(e.text, "InitDictionary(Handler error : [F]MsgDic.xml DOCTYPE not allowed)");
}

// Elements below a tag or inside a constraint are ignored, whatever their names,
// attributes and text, in every read: plain, enciphered and namespace-aware
// only. A file nests 64 levels at most, its root counted; deeper ones are
// refused before anything is defined, also one nested 200,000 deep.
TEST(MsgDic, ElementsBelowTheGrammarAreIgnored)
{
    // Builds the same two messages each time, with room for a variation at tag 5 and at the
    // constraint. Whatever is put there must not change the outcome.
    auto Dic = [](const std::string& tag5, const std::string& constraint) {
        return Wrap("<msg no='1' name='A'>" + tag5 + constraint +
                    "<tag no='6' name='t' type='m2' array='Y'/></msg><msg no='2' name='B'/>");
    };
    const std::string tag5 = "<tag no='5' name='sX' type='string' array='N'>";
    // The root, the message and the tag are levels 1 to 3, so the loop adds levels - 3 elements:
    // for 64 it writes 61 of them, which is the deepest file allowed.
    auto Nested = [&](int levels) {   // levels of the whole file
        std::string xml = "<msg_dictionary><msg no='1' name='A'>" + tag5;
        for (int i = 3; i < levels; i++)
            xml += "<a>";
        for (int i = 3; i < levels; i++)
            xml += "</a>";
        return xml + "</tag><tag no='6' name='t' type='m2' array='Y'/></msg><msg no='2' name='B'/>"
                     "</msg_dictionary>";
    };
    const std::string plain = Dic(tag5 + "</tag>", "<constraint tag='5'/>");
    CMsgDic bare;
    ASSERT_FALSE(Load(&bare, plain).thrown);
    // This one fingerprint serves all the successful cases, also those without a constraint, since
    // a constraint leaves no trace in the entries.
    const std::string expected = Fingerprint(bare);

    // NULL means that the load must succeed and match the bare dictionary. Otherwise the string is
    // the code, a blank and the full text of the refusal.
    struct { std::string xml; const char* inner; } cases[] = {
        {Dic(tag5 + "<note text='docs' lang='en'>some <b>bold</b> text</note>more</tag>", ""), NULL},
        {Dic(tag5 + "<tag no='9' name='inner' type='bogus'><msg no='0'/></tag><constraint/></tag>", ""), NULL},
        {Dic(tag5 + "<n:note xmlns:n='urn:n' n:text='docs'><n:tag no='9'/>t</n:note></tag>", ""), NULL},
        {Dic(tag5 + "</tag>", "<constraint tag='5'><range min='0' max='9'><x><y z='1'/></x>t</range></constraint>"),
         NULL},
        {Dic(tag5 + "</tag>", "<c:constraint xmlns:c='urn:c' c:tag='5'><c:range/></c:constraint>"), NULL},
        {Nested(64), NULL},
        // a failure stops the load where it stands, as without children
        {Dic(tag5 + "<note/></tag><note><tag no='7' name='u' type='string'/></note>", ""),
         "-21 InitDictionary(Handler error : Unknown child element - note)"},
        {Dic(tag5 + "<note/></tag><tag no='7' type='bogus'><note/></tag>", ""),
         "-17 InitDictionary(Handler error : tagtype=bogus)"},
        {Nested(65), "-21 InitDictionary(Handler error : Nesting too deep(64 levels))"},
        {Nested(200000), "-21 InitDictionary(Handler error : Nesting too deep(64 levels))"},
    };
    for (const auto& c : cases) {
        std::string path = WriteTemp("deep.xml", c.xml);
        std::string enc = TempDir() + "/deep.exml";
        CString err;
        ASSERT_EQ(CCrypt::EncryptFileToFile(path.c_str(), enc.c_str(), err), 0) << err.ToStr();
        // One dictionary for each way of reading: plain file, enciphered file and namespace-aware
        // only. The refusals expected here quote no path, so one text fits all three.
        CMsgDic dics[3];
        Caught r[3] = {
            Catch([&] { dics[0].InitDictionary(path.c_str()); }),
            Catch([&] { dics[1].InitDictionary(enc.c_str()); }),
            Catch([&] {
                // The guard lives inside the callable, so it is undone before Catch hands back its
                // result, also when the load throws.
                AwareOnly only;
                dics[2].InitDictionary(path.c_str());
            }),
        };
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(c.xml.substr(0, 160) + " read " + std::to_string(k));
            if (c.inner == NULL) {
                EXPECT_FALSE(r[k].thrown) << r[k].text;
                EXPECT_EQ(Fingerprint(dics[k]), expected);
                EXPECT_EQ(DumpOf(dics[k]), DumpOf(bare));
                continue;
            }
            ASSERT_TRUE(r[k].thrown);
            EXPECT_EQ(std::to_string(r[k].code) + " " + r[k].text, c.inner);
            // Too deep a file leaves the dictionary empty, although message 1 and tag 5 stand
            // before the nesting. The other refusals happen in the middle of the load and keep
            // what came before.
            if (strstr(c.inner, "Nesting") != NULL) {
                EXPECT_EQ(Fingerprint(dics[k]), "");
                continue;
            }
            const CMsgInfo* m = dics[k].GetMsgInfo(1);
            ASSERT_NE(m, nullptr);
            // Tag 5 was complete when the load stopped, so it stays. Tag 7 is either inside the
            // refused element or is itself the refused tag, so it must be missing.
            EXPECT_TRUE(m->IsDefinedTag(5));
            EXPECT_FALSE(m->IsDefinedTag(7));
        }
    }
}

// Only a regular file within the size bound is read; the others are refused
// without reading or blocking.
TEST(MsgDic, OnlyRegularFilesAreRead)
{
    // Opening a named pipe for reading normally waits for a writer, and there is none here. A load
    // that opened it like an ordinary file would hang the test instead of failing it.
    std::string fifo = TempDir() + "/fifo.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string big = TempDir() + "/big.xml";
    {
        FILE* f = fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
        // One byte past the limit of 268435456, the nearest size that must be refused. The file is
        // only lengthened, so it takes up next to no disk space.
        ASSERT_EQ(truncate(big.c_str(), 256LL * 1024 * 1024 + 1), 0);   // sparse
    }
    std::string missing = TempDir() + "/none.xml";
    struct { std::string path; std::string inner; } cases[] = {
        {missing, "[F] (L:0, C:0) : unable to open primary document entity '" + missing + "'"},
        {TempDir() + "/none/x.xml",
         "[F] (L:0, C:0) : unable to open primary document entity '" + TempDir() + "/none/x.xml'"},
        {TempDir(), "[F] (L:0, C:0) : unable to read data from file"},
        {"/dev/zero", "[F] (L:0, C:0) : not a regular file '/dev/zero'"},
        {"/dev/urandom", "[F] (L:0, C:0) : not a regular file '/dev/urandom'"},
        {fifo, "[F] (L:0, C:0) : not a regular file '" + fifo + "'"},
        {big, "[F] (L:0, C:0) : file larger than 268435456 bytes '" + big + "'"},
    };
    for (const auto& c : cases) {
        CMsgDic dic;
        Caught r = Catch([&] { dic.InitDictionary(c.path.c_str()); });
        EXPECT_EQ(r.code, -21) << c.path;
        EXPECT_EQ(r.text, "InitDictionary(Handler error : " + c.inner + ")");
    }
    unlink(big.c_str());
    // The pipe has to go, since mkfifo fails when the name already exists.
    unlink(fifo.c_str());
}

// A load may first read without namespace processing. Whatever the text, the
// outcome is the one of the namespace-aware read alone: the same entries,
// chains and name index, the same code and text of a refusal, the same
// entries kept from before a failure.
TEST(MsgDic, PlainReadMatchesNamespaceAwareRead)
{
    // Tags 3 and 131 leave the same remainder when divided by 128, the default number of buckets,
    // and they share the name x. So the fingerprint compares the order within a chain and a name
    // with two values.
    std::string body = "<msg no='1' name='A' ver='2'><tag no='3' name='x' type='string'/>"
                       "<tag no='131' name='x' type='m7' array='Y'/></msg><msg no='2' name='B'/>";
    std::string latin = "<?xml version='1.0' encoding='ISO-8859-1'?>" +
                        Wrap("<msg no='1' name='\xE9t\xE9'><tag no='1' name='n\xE9' type='bool'/></msg>");
    std::string utf16;
    // Only the characters are widened here. The byte order mark is put in front where the table
    // uses the string.
    for (char c : std::string("<?xml version='1.0' encoding='UTF-16'?>") + Wrap(body)) {
        utf16 += c;
        utf16 += '\0';
    }
    // The table does not say which texts load and which are refused: both reads must simply agree,
    // so a new case needs just its text. Where a letter that is also a hex digit follows a hex
    // escape, the literal is split in two, as otherwise that letter would become part of the
    // escape.
    const std::string cases[] = {
        SampleDicXml(),
        Wrap(body),
        "\xEF\xBB\xBF" + Wrap(body),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- generated -->\n<?pi data?>" + Wrap(body),
        latin,
        "<?xml version='1.0' encoding='windows-1252'?>" + Wrap("<msg no='1' name='\x80'/>"),
        "<?xml version='1.0' encoding='US-ASCII'?>" + Wrap("<msg no='1' name='\xE9'/>"),
        "<?xml version='1.0' encoding='UTF-8'?>" + Wrap("<msg no='1' name='\xC3\xA9'/><msg no='2' name='\xE9'/>"),
        "<?xml version='1.0' encoding='no-such-set'?>" + Wrap(body),
        "\xFF\xFE" + utf16,
        // namespaces: prefixes, declarations, an unbound prefix, colons elsewhere
        "<d:msg_dictionary xmlns:d='urn:x'><d:msg no='9' name='N'><d:tag no='1' name='a' type='string'/>"
        "</d:msg></d:msg_dictionary>",
        "<msg_dictionary xmlns='urn:x'>" + body + "</msg_dictionary>",
        "<msg_dictionary xmlns=''>" + body + "</msg_dictionary>",
        Wrap("<msg no='1' name='A' xmlns='abc'/>"),
        Wrap("<msg no='1' name='A' xmlns:p='urn:p' p:name='B'/>"),
        Wrap("<d:msg no='1' name='A'/>"),
        Wrap("<msg no='1' d:name='A'/>"),
        Wrap("<msg no='1' name='A' xmlns:='x'/>"),
        "<msg_dictionary>" + body + "<?p:i data?></msg_dictionary>",
        Wrap("<msg no='1' name='a:b'/><!-- x:y -->"),
        Wrap("<msg no='1' name='a&#58;b'/>"),
        Wrap("<msg no='1' xmlnsx='1' name='A'/>"),
        // values, names and numbers as each scanner reads them
        Wrap("<msg no='1' name=' a\tb\nc\r\nd &#9;&#10;&#13;e &lt;&amp;&gt;&quot;&apos; ' ver='\x85'/>"),
        "<?xml version='1.1' encoding='UTF-8'?>" + Wrap("<msg no='1' name='a\xC2\x85" "b\xE2\x80\xA8" "c'/>"),
        "<?xml version='1.0' encoding='ISO-8859-1'?>" + Wrap("<msg no='1' n\xE0me='x' name='y'/><m\xE9g/>"),
        Wrap("<msg no='99999999999' name='big'/>"),
        Wrap("<msg no=' 12' name='a'/><msg no='+13' name='b'/><msg no='0014'/><msg no='15e3'/>"
             "<msg no='16'><tag no='2147483648' name='t' type='string'/><tag no='-0' name='u' type='bool'/>"
             "<tag no='007' name='v' type='m0000012'/></msg>"),
        Wrap("<msg no='1' name='" + std::string(5000, 'n') + "'><tag no='1' name='" +
             std::string(3000, 't') + "' type='string'/></msg>"),
        Wrap("<msg no='1' name='A'>text ]]> more</msg>"),
        Wrap("<msg no='1' name='A'>\x01</msg>"),
        Wrap("<msg no='1' name='A'>&#0;</msg>"),
        Wrap("<msg no='1' name='A'><![CDATA[<tag no='2'/>]]></msg>"),
        Wrap("<msg no='1' name='A'><!-- a -- b --></msg>"),
        Wrap("<msg no='1' name='A'><?xml version='1.0'?></msg>"),
        Wrap("<msg no=1 name='A'/>"),
        Wrap("<msg no='1' name='a<b'/>"),
        Wrap("<msg no='1' name='a&b'/>"),
        Wrap("<msg no='1' name='A'></msg >") + " \n<!-- end --><?done?>\n",
        Wrap("<msg no='1' name='A'></MSG>"),
        Wrap("<msg no='1'\tname='A'\n/>"),
        "<!-- <!DOCTYPE x> -->" + Wrap(body),
        // refusals and malformed texts, some after entries were defined
        Wrap(body + "<msg no='1' name='again'/>"),
        Wrap(body + "<other/>"),
        Wrap(body + "<msg no='3'><tag no='1' type='m0'/></msg>"),
        Wrap(body + "<msg no='4'><tag no='1' name='a' type='string'><deep/></tag></msg>"),
        Wrap(body + "<msg no='4'><tag no='1' name='a' type='string'><p:deep/></tag></msg>"),
        Wrap(body + "<msg no='4'><constraint><deep xmlns='urn:d'><p:x xmlns:p='urn:p'/></deep></constraint></msg>"),
        Wrap(body + "<msg no='5' no='6'/>"),
        Wrap(body + "<msg no='5'>") ,
        "<msg_dictionary>" + body + "</msg_dictionary><extra/>",
        "<msg_dictionary>" + body + "</msg_dictionary>&amp;",
        Wrap(body + "<msg no='5' name='&undefined;'/>"),
        "",
        "   \n" + Wrap(body),
        "<dictionary/>",
        // a tag of many attributes, which only the namespace-aware read takes
        Wrap("<msg no='1' name='A'" + ManyAttributes(150) + "><tag no='2' name='t' type='integer'/></msg>"),
        Wrap("<msg no='1' name='A'" + ManyAttributes(150) + " a7='again'/>"),
    };
    // Loaded before each case, so that a refusal also shows whether both reads leave earlier
    // entries alone. A case that is meant to load must not define message 6.
    std::string before = Wrap("<msg no='6' name='Before'><tag no='1' name='k' type='date'/></msg>");
    for (const std::string& xml : cases) {
        CMsgDic plain;
        // The result can be dropped, because the comparison is made inside the helper.
        PlainMatchesAware(plain, before, xml);
    }

    // A repeat of a number loaded before fails at that message in both reads,
    // keeping what the file defined before it.
    CMsgDic plain;
    std::string first = Wrap("<msg no='5' name='Five'/>");
    std::string second = Wrap("<msg no='7' name='Seven'><tag no='2' name='t' type='integer'/></msg>"
                              "<msg no='5' name='Again'/>");
    std::string a = PlainMatchesAware(plain, first, second);
    // The helper only shows that the reads agree. These two checks make sure that they agree on
    // the right thing: the repeat of 5 is refused and message 7, defined ahead of it, is kept.
    EXPECT_NE(a.find("-22 InitDictionary(Handler error : msgnum=5,msgname=Again)"), std::string::npos) << a;
    EXPECT_NE(plain.GetMsgInfo(7), nullptr);
}

// Entries of a loaded file stay ordinary to use: tags and names added later,
// the name index changed, an entry deleted alone, then the whole dictionary.
TEST(MsgDic, LoadedEntriesTakeLaterChanges)
{
    // Allocated with new so that the delete at the end is a step of the test: the destructor has
    // to cope with loaded and later entries side by side.
    CMsgDic* dic = new CMsgDic;
    ASSERT_FALSE(Load(dic, Wrap("<msg no='1' name='A' hash='4'><tag no='1' name='x' type='string'/>"
                                "<tag no='5' name='' type='integer'/></msg>"
                                "<msg no='2' name='B'><tag no='2' name='y' type='date'/></msg>")).thrown);
    CMsgInfo* a = dic->GetMsgInfo(1);
    a->SetTagInfo(9, "later", TAG_DOUBLE, 0, true);
    dic->SetMsgDetail(1, 13, "more", "m2", "Y");
    // With 4 buckets the tags 1, 5, 9 and 13 all leave the remainder 1. The two added by hand must
    // be linked behind the loaded ones, in the order in which they were added.
    EXPECT_EQ(a->GetTagInfo(5)->m_pNext, a->GetTagInfo(9));
    EXPECT_EQ(a->GetTagInfo(9)->m_pNext, a->GetTagInfo(13));
    // An empty name is indexed like any other and leads to its tag.
    EXPECT_EQ(a->GetTagNumByName(""), 5);
    EXPECT_EQ(a->GetTagInfo(5)->m_sTagName.m_iBufferSize, 8);
    for (int v = 0; v < 10; v++)
        a->m_cNameIndex.Set("x", 100 + v, false);
    // With false as the last argument the first value keeps answering: after 100 to 109 were set,
    // x still gives 1. With true, below, the new value 7 takes its place.
    EXPECT_EQ(a->GetTagNumByName("x"), 1);
    a->m_cNameIndex.Set("x", 7, true);
    EXPECT_EQ(a->GetTagNumByName("x"), 7);
    a->m_cNameIndex.Remove("later");
    EXPECT_EQ(a->GetTagNumByName("later"), -1);
    // Removing one key must leave the others, and this one was also added after the load.
    EXPECT_EQ(a->GetTagNumByName("more"), 13);

    delete dic->m_paMsgInfo[2];
    // The slot must be cleared along with the delete, or the dictionary would go on pointing to a
    // freed entry and reach it again when it is itself destroyed.
    dic->m_paMsgInfo[2] = NULL;
    dic->GetMsgInfo(1)->m_cNameIndex.Clear();
    EXPECT_EQ(a->GetTagNumByName("x"), -1);
    // The index must still take names after it was emptied, and with no earlier value for x the
    // new one answers at once.
    a->m_cNameIndex.Set("x", 1, false);
    EXPECT_EQ(a->GetTagNumByName("x"), 1);
    delete dic;
}

// The dictionary's names take every change a string takes, those of tags
// loaded from a file too, and the dictionary then frees cleanly.
TEST(MsgDic, NamesChangedInPlace)
{
    CMsgDic d;
    d.InitDictionary(WriteTemp("names.xml", SampleDicXml()).c_str());
    CMsgInfo* info = d.GetMsgInfo(600);
    ASSERT_NE(info, nullptr);
    CTagInfo* tag = info->GetTagInfo(1);
    ASSERT_NE(tag, nullptr);
    // The new name is longer than the loaded one, and the next line adds 200 characters more, so
    // the string has to move out of whatever room the load gave it.
    tag->m_sTagName = "sXRenamedToSomethingLonger";
    tag->m_sTagName += std::string(200, 'x').c_str();
    EXPECT_EQ(std::string(info->GetTagName(1)), "sXRenamedToSomethingLonger" + std::string(200, 'x'));
    info->GetTagInfo(2)->m_sTagName.Clear();
    EXPECT_STREQ(info->GetTagName(2), "");
    info->GetTagInfo(3)->m_sTagName.Set("r");
    CString& flag = info->GetTagInfo(4)->m_sTagName;   // changed in place, never grown
    flag.MakeUpper();
    flag.TrimLeft("B");
    flag.Replace('A', 'a');
    // In capitals and without its leading B the name is FLAG, and replacing A by a gives FLaG.
    // None of the three steps lengthens the text, so it stays in the room it was loaded into.
    EXPECT_STREQ(info->GetTagName(4), "FLaG");
    // So may the keys of the name index.
    for (int b = 0; b < info->m_cNameIndex.m_iHashSize; b++)
        for (CIntHash::T_HashNode* n = info->m_cNameIndex.m_paHashBag[b]; n != NULL; n = n->pNext)
            n->sKey += "_renamed";
    info->m_sMsgName += "Renamed";
    info->m_sMsgVer = "9.9";
    CStream out(0, 512);
    d.Dump(&out);
    const std::string dump = StreamText(out);
    // The dump reads the changed names from the entries themselves. The changed version does not
    // show, as the printed form has no place for it.
    EXPECT_NE(dump.find("<msg no='600' name='AllTypesRenamed' hash='16'>"), std::string::npos);
    EXPECT_NE(dump.find("<tag no='3' name='r' type='double' array='N' />"), std::string::npos);
}
