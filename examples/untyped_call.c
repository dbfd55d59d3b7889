/* Untyped service call through the C interface: sets the kit up from a
   configuration file, builds the valuation request of a plain equity option
   (message EqStd of the generated schema), calls the service and prints the
   dump of the reply.

   usage: svckit-example-untyped <config-file> [service-number] */
#include "svcclient_c.h"

#include <stdio.h>
#include <stdlib.h>

/* Messages and tags of the dictionary the build writes
   (<build>/schema/msg_dictionary.xml). */
enum {
    MSG_EQ_STD = 3540,          /* request */
    MSG_OPT_STD = 3435,
    MSG_OPT_SCHED = 3434,
    MSG_SENSITIVITY = 3395,
    MSG_UNDER_SPEC = 3396,
    MSG_UNDER_DATA = 3400,
    MSG_INST_INFO = 3403,
    MSG_RATE_CRV = 3474,
    MSG_ZEL_RATE_CRV = 3691,
    MSG_RATE_CRV_TENOR = 3692,
    MSG_TIV = 2143,
    MSG_VAL_OUT = 3470,         /* result */

    /* EqStd */
    TAG_OPT_STD = 4479,
    TAG_SENSITIVITY = 4532,
    TAG_UNDER_SPECS = 4533,
    TAG_UNDER_DATAS = 4534,
    TAG_INST_INFO = 4535,
    TAG_DCNT_CRV = 4537,
    TAG_OPT_SCHED = 4566,
    /* OptStd */
    TAG_OPT_RIGHT = 927,
    TAG_STRIKE = 928,
    /* OptSched */
    TAG_END_DATE = 205,
    TAG_START_DATE = 451,
    TAG_CALC_DATE = 558,
    /* SensitivityB */
    TAG_GREEKS_YN = 876,
    TAG_CALC_TYPE = 881,
    /* UnderSpecB */
    TAG_BASE_PRICE = 137,
    TAG_CCY = 170,
    /* UnderData */
    TAG_CORR_COEFFS = 642,
    TAG_CURRENT_PRICE = 883,
    /* InstInfo */
    TAG_BUY_SELL = 147,
    TAG_NOTIONAL = 2048,
    /* RateCrvB, ZelRateCurveB (and TAG_CCY) */
    TAG_ZEL_RATE_CRV = 4602,
    TAG_RATE_CRV_ID = 599,
    TAG_INTERP_METHOD = 776,
    TAG_RATE_CRV_TENORS = 4711,
    /* RateCurveTenor */
    TAG_DAY_CNT_CONV = 200,
    TAG_RATE = 396,
    TAG_RATE_TYPE = 633,
    TAG_TIV_MATUR = 695,
    /* Tiv */
    TAG_MATUR = 800,
    /* ValOut, TotalVal */
    TAG_TOTAL_VAL = 4518,
    TAG_PV = 850
};

static int Fail(const char* p_szWhat, int p_iRet, const SvcClient_Error* p_pErr)
{
    fprintf(stderr, "%s failed (%d): code %d, %s, service %d\n", p_szWhat, p_iRet, p_pErr->iCode, p_pErr->szText,
            p_pErr->iRefSvcNum);
    return 1;
}

static CMsg* NewMsg(int p_iMsgNum)
{
    SvcClient_Error cErr;
    CMsg* pMsg;
    cErr.szText[0] = '\0';
    pMsg = MSG_GetNewMsg(p_iMsgNum, &cErr);
    if (pMsg == NULL)
        fprintf(stderr, "message %d: %s\n", p_iMsgNum,
                cErr.szText[0] != '\0' ? cErr.szText : "cannot be made (not in the dictionary?)");
    return pMsg;
}

/* The message when all its values were set (p_bOk), else NULL: a failed set
   left its reason in the message. */
static CMsg* Done(CMsg* p_pMsg, int p_bOk)
{
    const char* szErr;
    if (p_bOk)
        return p_pMsg;
    szErr = MSG_GetLastError(p_pMsg);
    if (szErr[0] != '\0')
        fprintf(stderr, "message %d: %s\n", MSG_GetSelfNum(p_pMsg), szErr);
    MSG_Destroy(p_pMsg);
    return NULL;
}

/* Hands p_pSub over to p_pMsg: 1 when it is attached; else it is freed, or
   left to the message that holds it already, as MSG_Destroy does (a NULL
   p_pSub failed to be made). */
static int Attach(CMsg* p_pMsg, int p_iTag, CMsg* p_pSub)
{
    if (p_pSub == NULL)
        return 0;
    if (MSG_SetSub(p_pMsg, p_iTag, p_pSub) != 0) {
        MSG_Destroy(p_pSub);
        return 0;
    }
    return 1;
}

static CMsg* NewOption(void)
{
    CMsg* p = NewMsg(MSG_OPT_STD);
    if (p == NULL)
        return NULL;
    return Done(p, MSG_SetStr(p, TAG_OPT_RIGHT, "CALL") == 0 && MSG_SetDbl(p, TAG_STRIKE, 350.0) == 0);
}

static CMsg* NewSchedule(void)
{
    CMsg* p = NewMsg(MSG_OPT_SCHED);
    if (p == NULL)
        return NULL;
    return Done(p, MSG_SetDate(p, TAG_END_DATE, 20250131) == 0 && MSG_SetDate(p, TAG_START_DATE, 20240131) == 0 &&
                       MSG_SetDate(p, TAG_CALC_DATE, 20240131) == 0);
}

static CMsg* NewSensitivity(void)
{
    CMsg* p = NewMsg(MSG_SENSITIVITY);
    if (p == NULL)
        return NULL;
    return Done(p, MSG_SetBool(p, TAG_GREEKS_YN, 1) == 0 && MSG_SetStr(p, TAG_CALC_TYPE, "FULL") == 0);
}

static CMsg* NewUnderSpec(void)
{
    CMsg* p = NewMsg(MSG_UNDER_SPEC);
    if (p == NULL)
        return NULL;
    return Done(p, MSG_SetDbl(p, TAG_BASE_PRICE, 350.0) == 0 && MSG_SetStr(p, TAG_CCY, "KRW") == 0);
}

static CMsg* NewUnderData(void)
{
    CMsg* p = NewMsg(MSG_UNDER_DATA);
    if (p == NULL)
        return NULL;
    /* A list tag: every set appends (one underlying, so one coefficient). */
    return Done(p, MSG_SetDbl(p, TAG_CORR_COEFFS, 1.0) == 0 && MSG_SetDbl(p, TAG_CURRENT_PRICE, 352.5) == 0);
}

static CMsg* NewInstrument(void)
{
    CMsg* p = NewMsg(MSG_INST_INFO);
    if (p == NULL)
        return NULL;
    return Done(p, MSG_SetStr(p, TAG_BUY_SELL, "B") == 0 && MSG_SetDbl(p, TAG_NOTIONAL, 1.0e7) == 0);
}

static CMsg* NewTenor(const char* p_szMatur, double p_dRate)
{
    CMsg* p = NewMsg(MSG_RATE_CRV_TENOR);
    CMsg* pTiv;
    if (p == NULL)
        return NULL;
    pTiv = NewMsg(MSG_TIV);
    if (pTiv != NULL)
        pTiv = Done(pTiv, MSG_SetStr(pTiv, TAG_MATUR, p_szMatur) == 0);
    /* Attached first: a failed set before it would leave it to nobody. */
    return Done(p, Attach(p, TAG_TIV_MATUR, pTiv) && MSG_SetStr(p, TAG_DAY_CNT_CONV, "ACT/365") == 0 &&
                       MSG_SetDbl(p, TAG_RATE, p_dRate) == 0 && MSG_SetStr(p, TAG_RATE_TYPE, "ZERO") == 0);
}

/* The discount curve: a zero curve of two tenors. */
static CMsg* NewDiscountCurve(void)
{
    CMsg* pCrv = NewMsg(MSG_RATE_CRV);
    CMsg* p;
    if (pCrv == NULL)
        return NULL;
    p = NewMsg(MSG_ZEL_RATE_CRV);
    if (p != NULL)
        p = Done(p, MSG_SetStr(p, TAG_CCY, "KRW") == 0 && MSG_SetInt(p, TAG_RATE_CRV_ID, 1) == 0 &&
                        MSG_SetStr(p, TAG_INTERP_METHOD, "LINEAR") == 0 &&
                        Attach(p, TAG_RATE_CRV_TENORS, NewTenor("6M", 0.0335)) &&
                        Attach(p, TAG_RATE_CRV_TENORS, NewTenor("1Y", 0.0340)));
    return Done(pCrv, Attach(pCrv, TAG_ZEL_RATE_CRV, p));
}

static CMsg* BuildRequest(void)
{
    CMsg* pReq = NewMsg(MSG_EQ_STD);
    if (pReq == NULL)
        return NULL;
    /* The request owns every attached message from here on. */
    return Done(pReq, Attach(pReq, TAG_OPT_STD, NewOption()) && Attach(pReq, TAG_OPT_SCHED, NewSchedule()) &&
                          Attach(pReq, TAG_SENSITIVITY, NewSensitivity()) &&
                          Attach(pReq, TAG_UNDER_SPECS, NewUnderSpec()) &&
                          Attach(pReq, TAG_UNDER_DATAS, NewUnderData()) &&
                          Attach(pReq, TAG_INST_INFO, NewInstrument()) &&
                          Attach(pReq, TAG_DCNT_CRV, NewDiscountCurve()));
}

int main(int argc, char** argv)
{
    SvcClient_Error cErr;
    CMsg* pReq;
    CMsg* pRep;
    CMsg* pTotal;
    double dPv;
    int iSvc = argc > 2 ? atoi(argv[2]) : MSG_EQ_STD;
    int iRet;

    if (argc < 2) {
        fprintf(stderr, "usage: %s <config-file> [service-number]\n", argv[0]);
        return 2;
    }
    iRet = SvcClient_Initialize(argv[1], &cErr);
    if (iRet != 0)
        return Fail("SvcClient_Initialize", iRet, &cErr);

    pReq = BuildRequest();
    pRep = MSG_GetNewMsg(0, NULL);   /* takes whichever message the reply is */
    if (pReq == NULL || pRep == NULL) {
        fprintf(stderr, "cannot make the messages (is msg_dic the build's msg_dictionary.xml?)\n");
        MSG_Destroy(pReq);
        MSG_Destroy(pRep);
        return 1;
    }

    printf("Request to service %d:\n", iSvc);
    fflush(stdout);
    MSG_Dump(pReq, NULL, &cErr);

    iRet = SvcClient_CallService(iSvc, pReq, pRep, &cErr);
    if (iRet != 0) {
        MSG_Destroy(pReq);
        MSG_Destroy(pRep);
        return Fail("SvcClient_CallService", iRet, &cErr);
    }
    printf("Reply (message %d):\n", MSG_GetSelfNum(pRep));
    fflush(stdout);
    iRet = MSG_Dump(pRep, NULL, &cErr);
    /* A valuation result: its present value read by tag. */
    if (iRet == 0 && MSG_GetSelfNum(pRep) == MSG_VAL_OUT) {
        pTotal = MSG_GetSub(pRep, TAG_TOTAL_VAL, NULL);
        if (pTotal != NULL && MSG_GetDbl(pTotal, TAG_PV, &dPv) == 0)
            printf("Present value: %.2f\n", dPv);
    }
    MSG_Destroy(pReq);
    MSG_Destroy(pRep);
    if (iRet != 0)
        return Fail("MSG_Dump", iRet, &cErr);
    return 0;
}
