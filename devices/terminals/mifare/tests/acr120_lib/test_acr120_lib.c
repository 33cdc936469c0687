/* A stand-in for the ACR120 reader's library: a reader that answers only at
 * one speed index, a field of up to four cards with one key for every
 * sector, 64 blocks of the first card, and one failure to force. Every call
 * is written as a line into TestAcrCalls; the tests reach the variables
 * with dlsym. */
#include <stdio.h>
#include <string.h>

#include "platform/abi/acr120_abi.h"

/* Default visibility leaves these names in the dynamic symbol table even under a build that hides
   symbols; dlsym finds nothing else. */
#define EXPORT __attribute__((visibility("default")))

/* Lines end in a newline. Note appends at the terminating zero, so a test empties the log by
   zeroing its first byte. */
EXPORT char TestAcrCalls[16384] = "";
EXPORT int32_t TestAcrAnswerSpeed = 0;
EXPORT uint32_t TestAcrCards[NR_ACR120_LIST_MAX] = {0};
EXPORT int32_t TestAcrCardCount = 0;
EXPORT int32_t TestAcrTagFlag = 0;
EXPORT uint8_t TestAcrTagType = 2;
EXPORT uint8_t TestAcrKey[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
EXPORT uint8_t TestAcrBlocks[64][NR_ACR120_BLOCK];
EXPORT uint8_t TestAcrEeprom[16];
/* The next TestAcrFailCount calls of the function named get TestAcrFailRc. */
EXPORT char TestAcrFailFn[32] = "";
EXPORT int16_t TestAcrFailRc = 0;
/* Counted down by Forced, so the function named works normally again once it reaches 0. */
EXPORT int32_t TestAcrFailCount = 0;

/* The index given to the last successful Open, or -1 when closed. With an answering index of 0 or
   above, Reset and Power then fail with -1000. */
static int16_t speed = -1;

static void Note(const char* line)
{
    size_t used = strlen(TestAcrCalls);
    /* The 2 stands for the newline and the terminating zero. A line that does not fit is dropped
       whole: with 16370 characters used, one of 11 still goes in and one of 12 does not. */
    if (used + strlen(line) + 2 < sizeof TestAcrCalls) {
        strcat(TestAcrCalls, line);
        strcat(TestAcrCalls, "\n");
    }
}

/* Sets *rc only when it returns 1, so a caller may use rc only then. The name is compared without
   the ACR120_ prefix ("Select"). Callers log with Note first, which keeps a forced failure visible
   in the call log. */
static int Forced(const char* fn, int16_t* rc)
{
    if (TestAcrFailCount > 0 && strcmp(fn, TestAcrFailFn) == 0) {
        --TestAcrFailCount;
        *rc = TestAcrFailRc;
        return 1;
    }
    return 0;
}

/* Highest byte first: 0x0A0B0C0D becomes 0A 0B 0C 0D, the order from which ACR120_MultiTagSelect
   puts the number together again. */
static void PutSerial(uint8_t* out, uint32_t uid)
{
    out[0] = (uint8_t)(uid >> 24);
    out[1] = (uint8_t)(uid >> 16);
    out[2] = (uint8_t)(uid >> 8);
    out[3] = (uint8_t)uid;
}

/* Opening succeeds at any speed index; a wrong one shows at the first Reset or Power. Speed
   probing therefore has to send a command after each open. The handle is a fixed 5, which the
   tests expect in the lines of later calls. */
EXPORT int16_t ACR120_Open(int16_t port, int16_t speedIndex)
{
    char line[64];
    int16_t rc;
    snprintf(line, sizeof line, "Open %d %d", port, speedIndex);
    Note(line);
    if (Forced("Open", &rc)) return rc;
    speed = speedIndex;
    return 5;
}

EXPORT int16_t ACR120_Close(int16_t handle)
{
    char line[64];
    snprintf(line, sizeof line, "Close %d", handle);
    Note(line);
    speed = -1;
    return 0;
}

EXPORT int16_t ACR120_Reset(int16_t handle, uint8_t sid)
{
    char line[64];
    int16_t rc;
    snprintf(line, sizeof line, "Reset %d %d", handle, sid);
    Note(line);
    if (Forced("Reset", &rc)) return rc;
    return speed == TestAcrAnswerSpeed ? 0 : -1000;
}

EXPORT int16_t ACR120_Power(int16_t handle, uint8_t sid, uint8_t on)
{
    char line[64];
    int16_t rc;
    snprintf(line, sizeof line, "Power %d %d %d", handle, sid, on);
    Note(line);
    if (Forced("Power", &rc)) return rc;
    return speed == TestAcrAnswerSpeed ? 0 : -1000;
}

static int16_t SelectOne(uint32_t uid, int32_t* flag, uint8_t* type, uint8_t* serial)
{
    /* The whole NR_ACR120_SERIAL_MAX bytes are cleared, so the caller's buffer must be that long
       although the serial fills just four. */
    memset(serial, 0, NR_ACR120_SERIAL_MAX);
    *flag = TestAcrTagFlag;
    *type = TestAcrTagType;
    PutSerial(serial, uid);
    return 0;
}

EXPORT int16_t ACR120_Select(int16_t handle, uint8_t sid, int32_t* flag, uint8_t* type, uint8_t* serial)
{
    char line[64];
    int16_t rc;
    snprintf(line, sizeof line, "Select %d %d", handle, sid);
    Note(line);
    if (Forced("Select", &rc)) return rc;
    /* The output parameters stay untouched when there is no card. */
    if (TestAcrCardCount < 1) return NR_ACR120_NO_CARD;
    return SelectOne(TestAcrCards[0], flag, type, serial);
}

EXPORT int16_t ACR120_MultiTagSelect(int16_t handle, uint8_t sid, const uint8_t* wanted, int32_t* flag, uint8_t* type,
                                     uint8_t* serial)
{
    char line[96];
    int16_t rc;
    int i;
    /* The casts come before the shifts because a byte promotes to a signed int, where 0x80 or more
       shifted by 24 would overflow. */
    uint32_t uid = (uint32_t)wanted[0] << 24 | (uint32_t)wanted[1] << 16 | (uint32_t)wanted[2] << 8 | wanted[3];
    snprintf(line, sizeof line, "MultiTagSelect %d %d %08X", handle, sid, uid);
    Note(line);
    if (Forced("MultiTagSelect", &rc)) return rc;
    for (i = 0; i < TestAcrCardCount; ++i)
        if (TestAcrCards[i] == uid) return SelectOne(uid, flag, type, serial);
    return NR_ACR120_NO_CARD;
}

EXPORT int16_t ACR120_ListTag(int16_t handle, uint8_t sid, uint8_t* count, uint8_t* types, uint8_t* lengths,
                              uint8_t* serials)
{
    char line[64];
    int16_t rc;
    int i;
    snprintf(line, sizeof line, "ListTag %d %d", handle, sid);
    Note(line);
    if (Forced("ListTag", &rc)) return rc;
    *count = (uint8_t)TestAcrCardCount;
    for (i = 0; i < TestAcrCardCount && i < NR_ACR120_LIST_MAX; ++i) {
        types[i] = TestAcrTagType;
        lengths[i] = 4;
        /* Serials are packed four bytes apart, matching the length reported: the second card's
           starts at byte 4. */
        PutSerial(serials + 4 * i, TestAcrCards[i]);
    }
    return 0;
}

/* Sector, type and stored are logged but do not affect the answer. The key buffer must hold eight
   bytes, since eight are logged, while six are compared. */
EXPORT int16_t ACR120_Login(int16_t handle, uint8_t sid, uint8_t sector, uint8_t type, uint8_t stored,
                            const uint8_t* key)
{
    char line[128];
    int16_t rc;
    snprintf(line, sizeof line, "Login %d %d %d %d %d %02X%02X%02X%02X%02X%02X%02X%02X", handle, sid, sector, type,
             stored, key[0], key[1], key[2], key[3], key[4], key[5], key[6], key[7]);
    Note(line);
    if (Forced("Login", &rc)) return rc;
    if (TestAcrCardCount < 1) return NR_ACR120_NO_CARD;
    return memcmp(key, TestAcrKey, 6) == 0 ? 0 : NR_ACR120_OP_FAILED;
}

EXPORT int16_t ACR120_Read(int16_t handle, uint8_t sid, uint8_t block, uint8_t* data)
{
    char line[64];
    int16_t rc;
    snprintf(line, sizeof line, "Read %d %d %d", handle, sid, block);
    Note(line);
    if (Forced("Read", &rc)) return rc;
    /* No login is asked for; the block number alone decides the answer. */
    if (block >= 64) return -2030;
    memcpy(data, TestAcrBlocks[block], NR_ACR120_BLOCK);
    return 0;
}

EXPORT int16_t ACR120_Write(int16_t handle, uint8_t sid, uint8_t block, const uint8_t* data)
{
    char line[64];
    int16_t rc;
    snprintf(line, sizeof line, "Write %d %d %d", handle, sid, block);
    Note(line);
    /* The block is stored before a forced failure is looked up, so a test can have a write that
       reached the card and still reports an error, as a trailer write does with
       NR_ACR120_READ_AFTER. */
    if (block < 64) memcpy(TestAcrBlocks[block], data, NR_ACR120_BLOCK);
    if (Forced("Write", &rc)) return rc;
    return block >= 64 ? -2030 : 0;
}

EXPORT int16_t ACR120_WriteEEPROM(int16_t handle, uint8_t sid, uint8_t reg, uint8_t value)
{
    char line[64];
    int16_t rc;
    snprintf(line, sizeof line, "WriteEEPROM %d %d %d %d", handle, sid, reg, value);
    Note(line);
    if (Forced("WriteEEPROM", &rc)) return rc;
    /* A register past the array is logged and answered with 0, but not stored. */
    if (reg < sizeof TestAcrEeprom) TestAcrEeprom[reg] = value;
    return 0;
}
