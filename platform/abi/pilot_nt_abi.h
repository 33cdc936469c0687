/* The bank's card library (an outside maker's PIN-pad and host library):
 * the entries the bank terminal driver looks up by name in the library
 * named by the terminal's "Path" setting, and the two records that cross
 * the boundary.
 *
 * Both records open with NrAbiHeader (size = the writer's struct size,
 * level = NR_PILOT_ABI_LEVEL) and use natural alignment; the caller fills
 * the header. Character fields are zero-terminated code page 1251 within
 * their width.
 *
 * The receipt text a library attaches in Check is a zero-terminated 1251
 * text allocated with malloc; whoever holds the record releases it with
 * NrPilotReleaseCheck when done with the record, also on failure. The
 * driver's own emulator attaches receipts the same way.
 *
 * Every entry uses the C calling convention; results are 32-bit, 0 meaning
 * success, otherwise a result code of the library. */
#ifndef NR_PILOT_NT_ABI_H
#define NR_PILOT_NT_ABI_H

#include <stdint.h>
#include <stdlib.h>

#include "platform/abi/abi_header.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NR_PILOT_ABI_LEVEL 1u

#define NR_PILOT_CARD_BUFFER 100   /* _ReadCardSB's two buffers */
#define NR_PILOT_TERMINAL_ID 128   /* _GetTerminalID's buffer */

/* Operation types (TType). */
#define NR_PILOT_PAYMENT 1
#define NR_PILOT_REFUND 3

/* The basic authorisation record of _close_day and _get_statistics. */
typedef struct NrPilotAuthRecord {
    NrAbiHeader header;
    int32_t TType;    /* operation type; for _get_statistics 1 short, 0 full report */
    uint32_t Amount;  /* kopecks */
    char RCode[3];    /* two characters and a zero */
    char AMessage[16];
    int32_t CType;    /* card type */
    char* Check;      /* receipt text or NULL; see NrPilotReleaseCheck */
} NrPilotAuthRecord;

/* The extended record of _card_authorize12; header.size covers the whole
 * record. */
typedef struct NrPilotAuthRecord12 {
    NrPilotAuthRecord base;
    char AuthCode[7];
    char CardID[25];     /* masked card number */
    int32_t ErrorCode;   /* result code as the library stored it */
    char ExtText[20];
    uint32_t ExtNumber;
    int32_t SberOwn;     /* 1: a card of the bank itself */
    char Hash[41];       /* card hash, may begin with "H" */
    uint8_t ExtBlock[104];
    uint32_t ExtWord;
    int32_t Department;
    char RRN[13];        /* input of a refund, output of a payment */
} NrPilotAuthRecord12;

/* The driver's GUI callback, handed to _SetGUIHandles: PIN-pad events sent
 * on the library's own thread during a call. */
typedef void (*NrPilotGuiCallback)(int32_t kind, const char* text, int32_t value);

typedef int32_t (*NrPilotGetVer)(void);
typedef int32_t (*NrPilotTestPinpad)(void);
/* Both buffers NR_PILOT_CARD_BUFFER bytes, zero-filled by the caller. */
typedef int32_t (*NrPilotReadCardSB)(char* cardNumber, char* hash);
/* track: NULL (the library reads the card), "H"+hash, or "QSELECT" (refund
 * by the record's RRN without a card). */
typedef int32_t (*NrPilotCardAuthorize12)(const char* track, NrPilotAuthRecord12* record);
typedef int32_t (*NrPilotCloseDay)(NrPilotAuthRecord* record);
/* buffer of NR_PILOT_TERMINAL_ID bytes; result ignored. */
typedef int32_t (*NrPilotGetTerminalID)(char* buffer);
typedef int32_t (*NrPilotGetStatistics)(NrPilotAuthRecord* record);
typedef int32_t (*NrPilotSetGUIHandles)(NrPilotGuiCallback callback, void* zero);

#define NR_PILOT_GET_VER "_GetVer"
#define NR_PILOT_TEST_PINPAD "_TestPinpad"
#define NR_PILOT_READ_CARD "_ReadCardSB"
#define NR_PILOT_CARD_AUTHORIZE12 "_card_authorize12"
#define NR_PILOT_CLOSE_DAY "_close_day"
#define NR_PILOT_GET_TERMINAL_ID "_GetTerminalID"
#define NR_PILOT_GET_STATISTICS "_get_statistics"
#define NR_PILOT_SET_GUI_HANDLES "_SetGUIHandles"

/* Releases the receipt text of a record and clears Check. */
static inline void NrPilotReleaseCheck(NrPilotAuthRecord* record)
{
    if (record->Check) {
        free(record->Check);
        record->Check = NULL;
    }
}

#ifdef __cplusplus
}
#endif

#endif
