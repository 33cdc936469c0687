/* A stand-in for the bank's card library, built in three variants:
 * TEST_PILOT_full exports every entry, TEST_PILOT_minimal only the required
 * ones, TEST_PILOT_no_close_day lacks _close_day. Its answers are scripted
 * through TestPilotScript (found with dlsym by the tests). */
#include <stdlib.h>
#include <string.h>

#include "platform/abi/pilot_nt_abi.h"

#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t TestPilotResult = 0;
EXPORT int32_t TestPilotCalls = 0;
EXPORT NrPilotGuiCallback TestPilotGui = 0;
EXPORT char TestPilotReceipt[512] = "";

static void Attach(NrPilotAuthRecord* r)
{
    if (!TestPilotReceipt[0]) return;
    r->Check = (char*)malloc(strlen(TestPilotReceipt) + 1);
    strcpy(r->Check, TestPilotReceipt);
}

EXPORT int32_t _GetVer(void)
{
    ++TestPilotCalls;
    return (1 << 16) | (2 << 8) | 3;
}

EXPORT int32_t _card_authorize12(const char* track, NrPilotAuthRecord12* r)
{
    ++TestPilotCalls;
    (void)track;
    r->ErrorCode = TestPilotResult;
    strcpy(r->CardID, "************4321");
    strcpy(r->RRN, "000111222333");
    Attach(&r->base);
    return TestPilotResult;
}

#ifndef TEST_PILOT_no_close_day
EXPORT int32_t _close_day(NrPilotAuthRecord* r)
{
    ++TestPilotCalls;
    Attach(r);
    return TestPilotResult;
}
#endif

EXPORT int32_t _GetTerminalID(char* buffer)
{
    ++TestPilotCalls;
    strcpy(buffer, "87654321");
    return 0;
}

#ifdef TEST_PILOT_full
EXPORT int32_t _TestPinpad(void) { return 0; }

EXPORT int32_t _ReadCardSB(char* card, char* hash)
{
    ++TestPilotCalls;
    strcpy(card, "4321");
    strcpy(hash, "HABCDEF");
    return TestPilotResult;
}

EXPORT int32_t _get_statistics(NrPilotAuthRecord* r)
{
    ++TestPilotCalls;
    Attach(r);
    return TestPilotResult;
}

EXPORT int32_t _SetGUIHandles(NrPilotGuiCallback callback, void* zero)
{
    (void)zero;
    TestPilotGui = callback;
    return 0;
}
#endif
