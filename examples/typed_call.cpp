// Typed service call: sets the kit up from a configuration file, fills an
// auto-call note request with its market data, calls the pricing service and
// prints the dump of the typed result.
//
// usage: svckit-example-typed <config-file> [service-number]
//        svckit-example-typed --sample-reply <file>
//   The second form writes the XML of a sample result, for a stand-in server
//   to answer with; it needs the dictionary only, so it is given as well:
//        svckit-example-typed --sample-reply <file> <dictionary>
#include <cstdio>
#include <cstdlib>

#include "M_StarAutoPlain.h"
#include "M_ValOut.h"
#include "exception.h"
#include "msg.h"
#include "msg_dic.h"
#include "svcclient.h"

namespace {

// Writes a zero curve of six tenors into crv, each rate 0.0015 above the one before: a base of
// 0.0325 gives 0.0325 at 3M and 0.0325 + 5 * 0.0015 = 0.0400 at 5Y.
void FillCurve(M_ZelRateCurveB& crv, const char* ccy, double base)
{
    crv.sCcy = ccy;
    crv.iRateCrvId.Set(1);
    crv.sInterpMethod = "LINEAR";
    static const char* const tenors[] = {"3M", "6M", "1Y", "2Y", "3Y", "5Y"};
    for (int i = 0; i < 6; i++) {
        // The result of Grow less one is taken as the index of the element just added, so the loop
        // fills a new last tenor on each pass. The same idiom is used for the lists in
        // FillRequest.
        M_RateCurveTenor* t = crv.maRateCrvTenor[crv.maRateCrvTenor.Grow() - 1];
        t->sDayCntConv = "ACT/365";
        t->dRate.Set(base + 0.0015 * i);
        t->sRateType = "ZERO";
        t->mTivMatur.sMatur = tenors[i];
    }
}

void FillRequest(M_StarAutoPlain& req)
{
    req.mSensitivityB.bZelGreeksCalcYN.Set(true);
    req.mSensitivityB.sCalcType = "FULL";
    req.mMcParam.iNoSim.Set(20000);
    req.mMcParam.iSeedNo.Set(7);
    req.mInstInfo.sBuySell = "B";
    req.mInstInfo.dNotional.Set(1.0e7);
    req.mInstInfo.dCapitalPaymentRatio.Set(1.0);

    // The two passes give each underlying its own row of coefficients, (1.0, 0.45) and then (0.45,
    // 1.0): together a symmetric matrix with ones on the diagonal. A third underlying would need a
    // third value in every row.
    for (int u = 0; u < 2; u++) {
        M_UnderSpecB* under = req.maUnderSpecB[req.maUnderSpecB.Grow() - 1];
        under->dBasePrice.Set(u == 0 ? 350.0 : 38000.0);
        under->sCcy = u == 0 ? "KRW" : "JPY";
        M_UnderData* data = req.maUnderData[req.maUnderData.Grow() - 1];
        data->dCurrentPrice.Set(u == 0 ? 352.5 : 38250.0);
        data->daCorrCoeff.Add(u == 0 ? 1.0 : 0.45);
        data->daCorrCoeff.Add(u == 0 ? 0.45 : 1.0);
        data->mVolData.sVolSurfaceType = "FLAT";
    }
    M_RateCrvB* riskless = req.maRisklessCrv[req.maRisklessCrv.Grow() - 1];
    FillCurve(riskless->mZelRateCrvB, "KRW", 0.0325);
    FillCurve(req.mDcntCrv.mZelRateCrvB, "KRW", 0.0340);
    req.mStarAutoPlainPayoff.sStarUnderType = "WORST";
}

void FillSampleResult(M_ValOut& res)
{
    res.mTotalVal.dPv.Set(9962150.25);
    res.mTotalVal.dRedmProb.Set(0.8125);
    M_GreeksVal& g = res.mTotalVal.mGreeksVal;
    g.daDelta.Add(1520.5);
    g.daDelta.Add(880.25);
    g.daGamma.Add(3.5);
    g.daGamma.Add(1.25);
    g.dTheta.Set(-410.0);
    res.mTermData.dInterestRate.Set(0.0325);
}

// Returns the exit code for main. It loads the dictionary directly, without
// CSvcClient::Initialize, and has to do so before the result is turned into a message.
int WriteSampleReply(const char* path, const char* dictionary)
{
    try {
        MA_GetMsgDic()->InitDictionary(dictionary);
    } catch (CException& e) {
        std::fprintf(stderr, "dictionary: %s\n", e.GetText());
        return 1;
    }
    M_ValOut res;
    FillSampleResult(res);
    CMsg* msg = res.ToMsg();
    // On NULL the reason is left in the result object itself. Otherwise the message belongs to
    // this function, which deletes it once the XML is written.
    if (msg == nullptr) {
        std::fprintf(stderr, "sample result: %s\n", res.m_sErrText.ToStr());
        return 1;
    }
    CStream xml;
    int r = msg->ToXml(&xml);
    delete msg;
    // A failed ToXml leaves f NULL, so it ends in the same error branch as a file that cannot be
    // opened, and fwrite is not reached.
    FILE* f = r < 0 ? nullptr : std::fopen(path, "wb");
    if (f == nullptr || std::fwrite(xml.m_pData, 1, xml.m_iSize, f) != static_cast<size_t>(xml.m_iSize)) {
        std::fprintf(stderr, "cannot write %s\n", path);
        if (f) std::fclose(f);
        return 1;
    }
    // Buffered bytes may reach the disk only at fclose, so its result counts too.
    return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Tested before the usage check, which refuses four arguments.
    if (argc == 4 && CString(argv[1]) == "--sample-reply")
        return WriteSampleReply(argv[2], argv[3]);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <config-file> [service-number]\n", argv[0]);
        return 2;
    }
    int service = argc == 3 ? std::atoi(argv[2]) : 3503;

    CSvcClientError err;
    if (CSvcClient::Initialize(argv[1], &err) < 0) {
        std::fprintf(stderr, "Initialize failed: %s\n", err.GetText().ToStr());
        return 1;
    }

    M_StarAutoPlain req;
    FillRequest(req);
    M_ValOut res;
    int r = CSvcClient::CallService(service, &req, &res, &err);
    if (r < 0) {
        std::fprintf(stderr, "CallService(%d) failed (%d): code %d, %s, reference %d\n", service, r,
                     err.GetCode(), err.GetText().ToStr(), err.GetRefSvcNum());
        return 1;
    }

    CStream dump;
    res.Dump(&dump);
    std::printf("Result of service %d:%s\n", service, dump.m_pData ? dump.m_pData : "");
    return 0;
}
