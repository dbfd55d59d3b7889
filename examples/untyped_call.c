/* Untyped service call through the C interface: sets the kit up from a
   configuration file, builds a quote request, calls the service and prints
   the dump of the reply.

   usage: svckit-example-untyped <config-file> [service-number] */
#include "svcclient_c.h"

#include <stdio.h>
#include <stdlib.h>

/* Messages and tags of the example dictionary. */
enum {
    MSG_QUOTE_REQUEST = 500,
    MSG_PERIOD = 3404,
    TAG_CALC_CCY = 802,
    TAG_PERIOD_NO = 383,
    TAG_FIXING_RATE = 2990,
    TAG_FIXING_YN = 874,
    TAG_CALC_DATE = 558,
    TAG_RUNG_PRICES = 941,
    TAG_TERM_PERIODS = 4569,
    TAG_START_DATE = 451,
    TAG_END_DATE = 205
};

static int Fail(const char* p_szWhat, int p_iRet, const SvcClient_Error* p_pErr)
{
    fprintf(stderr, "%s failed (%d): code %d, %s, service %d\n", p_szWhat, p_iRet, p_pErr->iCode, p_pErr->szText,
            p_pErr->iRefSvcNum);
    return 1;
}

static CMsg* BuildRequest(void)
{
    CMsg* pReq = MSG_GetNewMsg(MSG_QUOTE_REQUEST, NULL);
    CMsg* pPeriod;
    if (pReq == NULL)
        return NULL;
    MSG_SetStr(pReq, TAG_CALC_CCY, "USD");
    MSG_SetInt(pReq, TAG_PERIOD_NO, 3);
    MSG_SetDbl(pReq, TAG_FIXING_RATE, 0.0325);
    MSG_SetBool(pReq, TAG_FIXING_YN, 0);
    MSG_SetDate(pReq, TAG_CALC_DATE, 20240131);
    MSG_SetDbl(pReq, TAG_RUNG_PRICES, 100.0);
    MSG_SetDbl(pReq, TAG_RUNG_PRICES, 101.5);
    pPeriod = MSG_GetNewMsg(MSG_PERIOD, NULL);
    if (pPeriod != NULL) {
        MSG_SetDate(pPeriod, TAG_START_DATE, 20240131);
        MSG_SetDate(pPeriod, TAG_END_DATE, 20240430);
        /* The request owns the period from here on. */
        if (MSG_SetSub(pReq, TAG_TERM_PERIODS, pPeriod) != 0)
            MSG_Destroy(pPeriod);
    }
    return pReq;
}

int main(int argc, char** argv)
{
    SvcClient_Error cErr;
    CMsg* pReq;
    CMsg* pRep;
    int iSvc = argc > 2 ? atoi(argv[2]) : 1001;
    int iRet;

    if (argc < 2) {
        fprintf(stderr, "usage: %s <config-file> [service-number]\n", argv[0]);
        return 2;
    }
    iRet = SvcClient_Initialize(argv[1], &cErr);
    if (iRet != 0)
        return Fail("SvcClient_Initialize", iRet, &cErr);

    pReq = BuildRequest();
    pRep = MSG_GetNewMsg(0, NULL);
    if (pReq == NULL || pRep == NULL) {
        fprintf(stderr, "cannot make the messages (is the dictionary the example's?)\n");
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
    MSG_Destroy(pReq);
    MSG_Destroy(pRep);
    if (iRet != 0)
        return Fail("MSG_Dump", iRet, &cErr);
    return 0;
}
