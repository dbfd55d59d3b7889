// The generated classes and their frame when memory runs out, through the
// preloaded fail_alloc shim: a Load that cannot read a member whole stops
// with -11, and a dump is whole or throws.
#include <gtest/gtest.h>

#include <string>

#include "M_SwpDeal.h"
#include "cstream.h"
#include "fail_shim.h"
#include "msg.h"
#include "msg_dic.h"
#include "msg_value.h"

namespace {

void LoadDictionary()
{
    static bool loaded = false;
    if (!loaded) {
        MA_GetMsgDic()->InitDictionary(SWEEP_DICTIONARY);
        loaded = true;
    }
}

// A deal of every member, its list of legs the rows given.
void Fill(M_SwpDeal& d, int legs)
{
    d.iCount.Set(3);
    d.dNotional.Set(1e7);
    d.bCall.Set(true);
    d.nStart.Set("20261219");
    d.sCcy = "EUR";
    d.daFixings.Add(0.01);
    d.daFixings.Add(0.02);
    d.mLeg.iLeg.Set(1);
    d.mLeg.dRate.Set(0.5);
    for (int i = 0; i < legs; i++) {
        d.maLegs.Grow();
        d.maLegs[i]->iLeg.Set(10 + i);
        d.maLegs[i]->dRate.Set(0.25 * i);
    }
}

std::string DumpOf(const CMsgBase& c)
{
    CStream s(0, 512);
    c.Dump(&s);
    return s.m_iSize > 0 ? std::string(s.m_pData, s.m_iSize) : std::string();
}

}  // namespace

// A Load of a message whose list holds an empty slot reads the list into a
// plain one: when that cannot be made, Load stops with -11 and says which
// member, never 0 with rows missing.
TEST(ClassAllocFailure, LoadOfAListWithAnEmptySlotStopsWithMinus11)
{
    ASSERT_NE(TheShim().armPersistent, nullptr) << "the fail_alloc shim is not preloaded";
    LoadDictionary();
    M_SwpDeal src;
    Fill(src, 6);
    CMsg* msg = src.ToMsg();
    ASSERT_NE(msg, nullptr) << src.m_sErrText.ToStr();
    CMsgArray* list = static_cast<CMsgArray*>(msg->GetHashBag(8)->m_pValue.m_pHolder);
    list->SetSize(7);   // an empty slot at the end
    const std::string want = DumpOf(src);
    int stopped = 0;
    Sweep([&](Mode mode, long n) {
        SCOPED_TRACE(ModeName(mode) + ", step " + std::to_string(n));
        M_SwpDeal got;
        int rc = 0;
        Outcome o = RunFailing(mode, n, [&] { rc = got.Load(msg); });
        EXPECT_FALSE(o.otherException);
        if (o.kitException) {
            EXPECT_TRUE(OutOfMemory(o)) << o.code << " " << o.text;
        } else if (rc == 0) {
            EXPECT_EQ(got.maLegs.GetSize(), 6);
            EXPECT_TRUE(DumpOf(got) == want) << "the members read differ";
        } else {
            stopped++;
            EXPECT_EQ(rc, -11);
            EXPECT_STREQ(got.m_sErrText.ToStr(), "M_SwpDeal:GET_SUB_ARR(M9950.T8) fail");
        }
        return o.fired;
    });
    EXPECT_GT(stopped, 0);
    delete msg;
}

// The dumps of a class and of an array class: the whole text, or CException
// -11 when the stream cannot take a line (the base types' own when a line
// cannot be made).
TEST(ClassAllocFailure, DumpIsWholeOrThrows)
{
    ASSERT_NE(TheShim().armPersistent, nullptr);
    LoadDictionary();
    M_SwpDeal deal;
    Fill(deal, 6);
    for (bool array : {false, true}) {
        const CMsgBase_Array& legs = deal.maLegs;
        CStream whole(0, 64);
        if (array)
            legs.Dump(&whole);
        else
            deal.Dump(&whole);
        int thrown = 0;
        Sweep([&](Mode mode, long n) {
            SCOPED_TRACE(std::string(array ? "array" : "class") + ", " + ModeName(mode) + ", step " + std::to_string(n));
            CStream out(0, 64);
            Outcome o = RunFailing(mode, n, [&] {
                if (array)
                    legs.Dump(&out);
                else
                    deal.Dump(&out);
            });
            EXPECT_FALSE(o.otherException);
            if (o.kitException) {
                thrown++;
                EXPECT_TRUE(OutOfMemory(o)) << o.code << " " << o.text;
            } else {
                EXPECT_TRUE(out.m_iSize == whole.m_iSize && memcmp(out.m_pData, whole.m_pData, whole.m_iSize) == 0)
                    << out.m_iSize << " of " << whole.m_iSize << " bytes";
            }
            return o.fired;
        });
        EXPECT_GT(thrown, 0);
    }
}
