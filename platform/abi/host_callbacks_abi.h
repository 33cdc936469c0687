/* The host side of the card-terminal boundary: the host interface the
 * terminal record points to (NrCardInterface.hostInterface) and the table of
 * services the host offers a terminal driver (product names, user feedback,
 * orders, receipt printing, the application mode ...).
 *
 * The table's header.level is the table version (33 in this host); a
 * service exists when the level that added it is present and its slot is
 * not NULL. A driver tests both before every call and treats a missing
 * service as the host answering with a fixed result, so the same driver runs
 * against older hosts. The host interface's header.level is its own version
 * (13 in this host).
 *
 * Conventions: C calling convention; results are 0 or a negative
 * card-terminal error code (NR_CT_*); texts are zero-terminated 1251 with a
 * capacity beside every buffer the host writes; every record passed by
 * address opens with NrAbiHeader. The services that touch the screen switch
 * to the host's main thread themselves and return when it is done.
 *
 * Only the slots the drivers of this tree call carry a type yet; the others
 * keep their place in the order as NrHostReserved. */
#ifndef NR_HOST_CALLBACKS_ABI_H
#define NR_HOST_CALLBACKS_ABI_H

#include <stdint.h>

#include "platform/abi/abi_header.h"
#include "platform/abi/card_terminal_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NR_HOST_INTERFACE_VERSION 13u
#define NR_HOST_CALLBACKS_VERSION 33u

/* User-feedback request codes (NrHostUserFeedback). */
#define NR_UF_SHOW_MESSAGE 1
#define NR_UF_HIDE_MESSAGE 2
#define NR_UF_QUERY_CANCELLED 3
#define NR_UF_UPDATE_MESSAGE 4
#define NR_UF_INFO_MESSAGE 5
#define NR_UF_INPUT_LINE 6
#define NR_UF_ASK_USER 7
#define NR_UF_INPUT_TEXT 8
#define NR_UF_INPUT_NUMBER 9

#define NR_UF_INPUT_LINE_CAPACITY 65 /* the host writes at most 63 characters */

/* Code 7: a question with buttons; answer is the index of the chosen one. */
typedef struct NrUfAskUser {
    NrAbiHeader header;
    const char* caption;
    const char* text;
    int32_t flags; /* low 4 bits the buttons, high 4 bits the icon */
    int32_t answer; /* out */
} NrUfAskUser;

/* Answers whether the text typed so far may be accepted (0/1). */
typedef int32_t (*NrUfCheckText)(const char* text, void* checkData);

/* Code 8: a text input dialog writing into buffer (capacity = maxLen + 1). */
typedef struct NrUfInputText {
    NrAbiHeader header;
    const char* caption;
    const char* prompt;
    uint8_t mode1;
    uint8_t mode2;
    const char* initialText;
    char* buffer;
    int32_t capacity;
    NrUfCheckText check;
    void* checkData;
} NrUfInputText;

/* Code 9: a number input dialog; value is in and out. */
typedef struct NrUfInputNumber {
    NrAbiHeader header;
    const char* caption;
    const char* prompt;
    int32_t arg1;
    double value;
    int32_t args[6];
} NrUfInputNumber;

/* One entry of GetProductInfo: the host sets status (-1 = not found), copies
 * the name into the driver's buffer and sets the price in ten-thousandths. */
typedef struct NrProductInfoEntry {
    NrAbiHeader header;
    int32_t status;
    int32_t productCode;
    char* name;
    int32_t nameCapacity;
    int64_t price;
} NrProductInfoEntry;

/* A terminal receipt to print: level 1 prints, level 2 may also wait. */
typedef struct NrTermReceipt {
    NrAbiHeader header;
    const char* text; /* lines separated by CR LF */
    int32_t wait;     /* level 2: wait until the register has printed it */
} NrTermReceipt;

typedef void (*NrHostReserved)(void);

typedef int32_t (*NrHostQueryCardStatus)(NrCardInterface*, int32_t kind, const char* cardText, int32_t zero1,
                                         int32_t zero2);
typedef int32_t (*NrHostGetFuelOrWareName)(NrCardInterface*, const char* text, int32_t isWare, int32_t code,
                                           char* buffer, int32_t capacity);
typedef int32_t (*NrHostUserFeedback)(NrCardInterface*, int32_t code, void* data, int32_t size);
typedef int32_t (*NrHostGetCategoryName)(NrCardInterface*, int32_t category, char* buffer, int32_t capacity);
typedef int32_t (*NrHostOpenOrder)(int32_t termId, int32_t a, int32_t b, int32_t c, int32_t d);
typedef int32_t (*NrHostStartOrder)(int32_t termId, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
typedef int32_t (*NrHostOrderCancelled)(int32_t termId, int32_t a);
typedef int32_t (*NrHostGetProductList)(int32_t termId, void** items, int32_t* count);
typedef int32_t (*NrHostGetProductInfo)(int32_t termId, int32_t count, NrProductInfoEntry* entries);
typedef int32_t (*NrHostPrintTermReceipt)(NrCardInterface*, const NrTermReceipt* receipt);
typedef int32_t (*NrHostNoArgs)(void);
/* *context receives a borrowed reference to the running transaction's
 * context object (NULL when there is none). */
typedef int32_t (*NrHostGetTransactionContext)(void** context, NrCardInterface*);

typedef struct NrHostCallbacks {
    NrAbiHeader header;                          /* level: the table version */
    NrHostQueryCardStatus QueryCardStatus;       /* 1 */
    NrHostGetFuelOrWareName GetFuelOrWareName;   /* 2 */
    NrHostReserved RecordNrCardRecharge;         /* 2 */
    NrHostReserved RecordNrCardDebit;            /* 2 */
    NrHostReserved RecordNrCardCredit;           /* 2 */
    NrHostUserFeedback UserFeedback;             /* 2 */
    NrHostReserved GetNrCardPurseOverrides;      /* 3 */
    NrHostReserved RecordNrCardDebit2;           /* 3 */
    NrHostReserved RecordNrCardCredit2;          /* 3 */
    NrHostReserved QueryNrCardStatus;            /* 3 */
    NrHostReserved QueryOverdraftPossibility;    /* 3 */
    NrHostReserved QueryDelayedCardAdditions;    /* 4 */
    NrHostReserved RecordNrCardRecharge2;        /* 4 */
    NrHostReserved QueryDelayedCardAdditions2;   /* 5 */
    NrHostReserved reserved1;
    NrHostReserved CalculateBonusesOld;          /* 6 */
    NrHostGetCategoryName GetBonusCardCategoryName; /* 6 */
    NrHostReserved LogVestedDiscount;            /* 6 */
    NrHostReserved LogCardBonusChargeOld;        /* 6 */
    NrHostReserved QueryDelayedBonusAdditions;   /* 6 */
    NrHostReserved LogAndDelDelayedBonusAdd;     /* 6 */
    NrHostOpenOrder OpenOrder;                   /* 7 */
    NrHostStartOrder StartOrder;                 /* 7 */
    NrHostOrderCancelled OrderCancelled;         /* 7 */
    NrHostReserved QueryCardRefund;              /* 7 */
    NrHostReserved RefundPerformed;              /* 7 */
    NrHostReserved reserved2;
    NrHostGetProductList GetProductList;         /* 8 */
    NrHostGetProductInfo GetProductInfo;         /* 8 */
    NrHostReserved reserved3[5];
    NrHostReserved GetClientInfo;                /* 9 */
    NrHostReserved GetClientDiscount;            /* 10 */
    NrHostReserved reserved4;
    NrHostReserved GetFuelingPointInfo;          /* 12 */
    NrHostReserved LogCardBonusCharge;           /* 13 */
    NrHostPrintTermReceipt PrintTermReceipt;     /* 13; waiting from 16 */
    NrHostReserved RecordNrBonusCardOperationOld; /* 14 */
    NrHostReserved CalculateBonuses;             /* 15 */
    NrHostReserved RecordNrBonusCardOperation;   /* 18 */
    NrHostReserved CheckClientForProduct;        /* 19 */
    NrHostReserved GetClientBalance;             /* 20 */
    NrHostNoArgs IsUnattendedMode;               /* 22 */
    NrHostNoArgs GetApplicationMode;             /* 22 */
    NrHostReserved reserved5;
    NrHostReserved GetWareInfo;                  /* 27 */
    NrHostGetTransactionContext GetCurrentTransactionContext; /* 33 */
} NrHostCallbacks;

typedef struct NrHostInterface {
    NrAbiHeader header; /* level: the host interface version */
    void* serialPorts;  /* the host's serial-port services (driver libraries only) */
    const NrHostCallbacks* callbacks;
} NrHostInterface;

#ifdef __cplusplus
}
#endif

#endif
