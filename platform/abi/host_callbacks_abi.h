/* The host side of the card-terminal boundary: the host interface the
 * terminal record points to (NrCardInterface.hostInterface) and the table of
 * services the host offers a terminal driver (product names, user feedback,
 * orders, receipt printing, the application mode ...).
 *
 * The table's header.level is the table version (34 in this host); a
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
 * Every slot carries a type; the three empty places of the order stay
 * NrHostReserved and NULL. The slot names the built-in drivers already use
 * are kept; where the host documentation names a slot otherwise, the other
 * name stands beside it. */
#ifndef NR_HOST_CALLBACKS_ABI_H
#define NR_HOST_CALLBACKS_ABI_H

#include <stdint.h>

#include "platform/abi/abi_header.h"
#include "platform/abi/card_terminal_abi.h"
#include "platform/abi/order_records_abi.h"

#ifdef __cplusplus
extern "C" {
typedef char16_t char16_t_abi;
#else
typedef uint16_t char16_t_abi;
#endif

#define NR_HOST_INTERFACE_VERSION 13u
#define NR_HOST_CALLBACKS_VERSION 34u

/* User-feedback request codes (NrHostUserFeedback). */
#define NR_UF_SHOW_MESSAGE 1
#define NR_UF_HIDE_MESSAGE 2
#define NR_UF_QUERY_CANCELLED 3
#define NR_UF_UPDATE_MESSAGE 4
#define NR_UF_INFO_MESSAGE 5
#define NR_UF_INPUT_LINE 6
#define NR_UF_ASK_USER 7
#define NR_UF_INPUT_TEXT 8
#define NR_UF_INPUT_NUMBER 9 /* not supported by this host: -15 */
#define NR_UF_SCAN_BARCODE 10     /* the scanner's wait form */
#define NR_UF_KEYBOARD_BARCODE 11 /* the keyboard barcode form */

/* Codes 10 and 11 write at most 1023 characters and a zero. */
#define NR_UF_BARCODE_CAPACITY 1024

#define NR_UF_INPUT_LINE_CAPACITY 65 /* the host writes at most 63 characters */

/* Code 7: a question with buttons; answer is the index of the chosen one. */
typedef struct NrUfAskUser {
    NrAbiHeader header;
    const char* caption;
    const char* text;
    int32_t flags; /* low 4 bits the buttons, high 4 bits the icon */
    int32_t answer; /* out */
} NrUfAskUser;

/* Answers whether the text typed may be accepted (non-zero accepts); on a
 * refusal it may leave the message to show in error (capacity bytes, the
 * host passes 4096 and shows at most 4095 characters). */
#define NR_UF_CHECK_ERROR_CAPACITY 4096
typedef int32_t (*NrUfCheckText)(const char* text, void* checkData, char* error, int32_t errorCapacity);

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

/* The station's shift (GetShiftState); the driver sets header.level. */
typedef struct NrShiftState {
    NrAbiHeader header;
    int32_t shiftNumber;   /* Relay.RelayOrder */
    uint8_t isOpen;
    double startTime;      /* day count with fraction */
    double endTime;        /* 0 while the shift is open */
    int32_t shiftId;       /* level > 1: Relay.RelayID */
    int32_t closing;       /* level > 2: -1 while a closing or report runs */
} NrShiftState;

/* The card of a registered debit (FindCardTranParams). The host writes the
 * card number into cardNumber (capacity beside it); too small: the needed
 * capacity is written back and the answer is -35. */
typedef struct NrDebitCardParams {
    NrAbiHeader header;
    int32_t productCode;  /* out: 0 */
    int32_t flags;        /* out: 0 */
    char* cardNumber;
    int32_t cardNumberCapacity; /* in/out */
} NrDebitCardParams;

/* The registered debit's transaction (FindCardTranParams): receiptData may
 * be a driver buffer of receiptCapacity bytes; too small: the needed size
 * is written back and the answer is -36. */
typedef struct NrDebitTranParams {
    NrAbiHeader header;
    int32_t productCode;
    uint8_t paidByMoney;
    double price;
    int32_t doseMl;
    double sum;
    int32_t reserved;
    void* receiptData;
    int32_t receiptCapacity; /* in/out */
    int32_t paymentType;     /* level > 1 */
} NrDebitTranParams;

/* One ware asked about (GetWareInfo). The host fills the ware's values when
 * found; every text goes into its buffer with the capacity beside it. */
typedef struct NrWareInfo {
    NrAbiHeader header;
    int32_t code;         /* in */
    int32_t found;        /* out: 1 found, 0 not */
    char name[256];
    int32_t groupCode;
    char groupName[256];
    int32_t ecrSection;
    char measurementUnits[32];
    int32_t unitsCode;
    double coefficient;
    uint8_t isService;
    uint8_t unitIsPiece;
    uint8_t haveVat;
    uint8_t isDisabled;
    double vat;
    int32_t taxSystem;
    int32_t wareType;
    int32_t markTypeCode;
    double price;         /* money units */
} NrWareInfo;

/* The discount request of a fuel sale (CalculateFuelDiscountForVimo). */
typedef struct NrFuelDiscountRequest {
    NrAbiHeader header;
    int32_t callerWord;
    int32_t totalBonuses;
    int32_t lastMonthBonuses;
    int32_t curMonthBonuses;
    uint8_t cardCategory;
    int32_t purseCode;
    double quantity;
    double sum;
    double price;
    int32_t warePurseCode;
    uint8_t warePurse;
    uint8_t discountType;    /* in/out */
    double discountValue;    /* in/out */
    int32_t schemaId;        /* out, -1 none */
    int32_t thresholdTable;  /* out, -1 none */
    int32_t bonusesToDebit;  /* out */
} NrFuelDiscountRequest;

/* ---- Services of the maker's card terminal ---- */

/* A card as the journal and the card queries name it. */
typedef struct NrCardIdent {
    NrAbiHeader header;
    int32_t issuerCode;
    char cardId[40];       /* the card's id text */
    int32_t cardVersion;
    int32_t printedNumber; /* the number printed on the card */
    int32_t clientCode;
    int32_t accountNumber;
    char chipSerial[24];   /* the chip's serial number, hexadecimal */
} NrCardIdent;

/* One purse operation of a card, for the journal. */
typedef struct NrCardOperation {
    NrAbiHeader header;
    int32_t tranId;
    int32_t purseType;
    int32_t goodsCode;
    int32_t productCode;
    int32_t quantity; /* millilitres */
    double price;
    double amount;
    double balance; /* the purse after the operation */
    int32_t discountType;
    double discountValue;
} NrCardOperation;

/* Bonus points charged, vested or given by a card operation. */
typedef struct NrBonusEvent {
    NrAbiHeader header;
    int32_t tranId;
    int32_t clientCode;
    int32_t accountNumber;
    int32_t points;
    double amount;
    int32_t category;
} NrBonusEvent;

/* A bonus-card operation for the journal. */
typedef struct NrBonusCardOperation {
    NrAbiHeader header;
    int32_t kind;
    int32_t tranId;
    const char* cardNumber;
    const char* text;
    int32_t values[8];
    double amounts[4];
} NrBonusCardOperation;

/* The refund and its result handed to RefundPerformed. */
typedef struct NrRefundRecord {
    NrAbiHeader header;
    int32_t value1;
    int32_t value2;
    const char* text1;
    const char* text2;
    int32_t value3; /* level 3 */
    int32_t value4; /* level 4 */
} NrRefundRecord;

typedef struct NrRefundResult {
    NrAbiHeader header;
    int32_t value1;
    uint8_t flag;
    double price;
    int32_t value2;
    double amount;
    const char* checkLines;
    int32_t dataLength;
    const void* data;
    int32_t value3; /* level 4 */
} NrRefundResult;

/* The purse's limit overrun a debit would make (0 when none). */
typedef struct NrOverdraftQuery {
    NrAbiHeader header;
    NrCardIdent card;
    int32_t purseType;
    int32_t goodsCode;
    double dailyOverdraft;
    double monthlyOverdraft;
    double amount;
    int32_t tranId;
} NrOverdraftQuery;

/* Limits of a purse that the station's tables override. From level 2 the
 * driver names each purse (index, kind, product: in) and the host answers
 * its limits and, for volume purses, the products that may stand in for
 * its product. */
#define NR_PURSE_SUBSTITUTES 9
typedef struct NrPurseOverrides {
    NrAbiHeader header;
    int32_t purseIndex;
    int32_t hasDailyLimit;
    double dailyLimit;
    int32_t hasMonthlyLimit;
    double monthlyLimit;
    int32_t purseKind;        /* level 2, in */
    int32_t productCode;      /* level 2, in */
    int32_t substituteCount;  /* level 2, out */
    int32_t substitutes[NR_PURSE_SUBSTITUTES];
} NrPurseOverrides;

/* A delayed top-up (money or bonus points) waiting for a card. For bonus
 * points goodsCode carries the row's global id and value the points. */
typedef struct NrDelayedAddition {
    NrAbiHeader header;
    int32_t id;
    int32_t goodsCode;
    double value;
} NrDelayedAddition;

/* The bonus calculation of a sale; the host fills the in/out values, the
 * result and (from table level 16) the text. */
typedef struct NrBonusCalculation {
    NrAbiHeader header;
    NrCardInterface* term;
    int32_t hostVersion;
    int32_t schemeRef;     /* in/out */
    double bonusPoints;    /* in/out */
    int32_t clientCode;
    int32_t accountNumber;
    int32_t category;
    int32_t productCode;
    int32_t quantity;
    double price;
    double amount;
    double result;         /* out */
    char* text;            /* out, level 16 */
    int32_t textCapacity;
} NrBonusCalculation;

#define NR_FP_NOZZLES 8
#define NR_FP_NAME_CAPACITY 64

typedef struct NrFuelingPointInfo {
    NrAbiHeader header;
    int32_t fuelingPoint;
    int32_t value2;
    uint8_t nozzleCount; /* 0 ... 8 */
    uint8_t productCodes[NR_FP_NOZZLES];
    char productNames[NR_FP_NOZZLES][NR_FP_NAME_CAPACITY];
    double prices[NR_FP_NOZZLES];
    double minVolumes[NR_FP_NOZZLES];
    double values3[NR_FP_NOZZLES];
} NrFuelingPointInfo;

/* Whether a client's account may pay (CheckClientAccountDebit): the client,
 * the card's account (data), the amount or quantity (a) and the product (b;
 * 0 for money). */
typedef struct NrClientProductCheck {
    NrAbiHeader header;
    int32_t clientCode;
    int32_t data;
    int32_t a;
    int32_t b;
    int32_t c;
} NrClientProductCheck;

typedef int32_t (*NrHostRecordLegacy)(NrCardInterface*, const char* cardText, int32_t tranId, int32_t productCode,
                                      int32_t quantity, double price, double amount);
typedef int32_t (*NrHostRecordCardOperation)(NrCardInterface*, const NrCardIdent*, const NrCardOperation*);
typedef int32_t (*NrHostQueryNrCardStatus)(NrCardInterface*, const NrCardIdent*, int32_t kind);
typedef int32_t (*NrHostGetPurseOverrides)(NrCardInterface*, const NrCardIdent*, NrPurseOverrides* overrides,
                                           int32_t* count);
typedef int32_t (*NrHostQueryOverdraft)(NrCardInterface*, const NrOverdraftQuery*);
typedef int32_t (*NrHostQueryDelayed)(NrCardInterface*, const NrCardIdent*, int32_t lastAppliedId,
                                      NrDelayedAddition* items, int32_t* count);
typedef int32_t (*NrHostCalculateBonuses)(NrCardInterface*, NrBonusCalculation*);
typedef int32_t (*NrHostBonusEvent)(NrCardInterface*, const NrBonusEvent*);
typedef int32_t (*NrHostBonusChargeOld)(NrCardInterface*, int32_t tranId, int32_t clientCode, int32_t accountNumber,
                                        int32_t points, double amount);
typedef int32_t (*NrHostDelayedBonusDone)(NrCardInterface*, int32_t id, int32_t points, int32_t accountNumber);
/* The refund a host holds for a card (QueryCardRefund, query level 2):
 * what the card is owed of a debit whose order delivered less than was
 * paid. The host copies the debit's data block into the driver's buffer;
 * when dataCapacity is too small it writes the block's length back and
 * answers -36, as FindCardTranParams does. */
#define NR_REFUND_QUERY_LEVEL 2
typedef struct NrPendingCardRefund {
    NrAbiHeader header;
    int32_t orderId;       /* the debit's order: RefundPerformed's value1 */
    int32_t refundId;      /* the refund's own transaction: value2 */
    int32_t productCode;
    uint8_t paidByMoney;   /* 1 when the debit was by money */
    double price;          /* of one litre */
    int32_t volumeMl;      /* what the card is owed */
    double sum;            /* volumeMl at price */
    void* data;            /* driver buffer for the debit's data block */
    int32_t dataCapacity;  /* in: bytes at data; out: the block's length */
} NrPendingCardRefund;

/* A card refund query: the kind of refund asked about (1 fuel purse, 2
 * loyalty) and the card id. From level 2 (a table of level 34 or later)
 * it names the card and carries the record the host fills: the answer is
 * 0 with the record written when the host holds a refund for the card, a
 * negative code otherwise. A level-1 query has only the answer. */
typedef struct NrCardRefundQuery {
    NrAbiHeader header;
    uint8_t flag;
    int32_t value;
    const char* cardNumber;       /* level 2 */
    NrPendingCardRefund* refund;  /* level 2, out */
} NrCardRefundQuery;

typedef int32_t (*NrHostQueryCardRefund)(int32_t termId, const NrCardRefundQuery*, const NrCardTranResult* refund,
                                         int32_t a, int32_t b, int32_t c, int32_t d);
typedef int32_t (*NrHostRefundPerformed)(int32_t termId, const NrRefundRecord*, const NrRefundResult*, int32_t c,
                                         int32_t d);
typedef int32_t (*NrHostGetClientInfo)(NrCardInterface*, int32_t clientCode, int32_t accountNumber, char* clientName,
                                       int32_t clientCapacity, char* accountName, int32_t accountCapacity);
typedef int32_t (*NrHostGetClientDiscount)(NrCardInterface*, const NrCardIdent*, int32_t* discountType,
                                           double* discountValue);
typedef int32_t (*NrHostGetFuelingPointInfo)(NrCardInterface*, NrFuelingPointInfo*);
typedef int32_t (*NrHostBonusCardOperation)(NrCardInterface*, const NrBonusCardOperation*);
typedef int32_t (*NrHostCheckClientForProduct)(NrCardInterface*, const NrClientProductCheck*);
/* The balance itself is the answer (2147483647 while the host shuts down). */
typedef double (*NrHostGetClientBalance)(NrCardInterface*, int32_t a, int32_t b, int32_t* flag);

typedef int32_t (*NrHostQueryCardStatus)(NrCardInterface*, int32_t kind, const char* cardText, int32_t zero1,
                                         int32_t zero2);
typedef int32_t (*NrHostGetFuelOrWareName)(NrCardInterface*, const char* text, int32_t isWare, int32_t code,
                                           char* buffer, int32_t capacity);
typedef int32_t (*NrHostUserFeedback)(NrCardInterface*, int32_t code, void* data, int32_t size);
typedef int32_t (*NrHostGetCategoryName)(NrCardInterface*, int32_t category, char* buffer, int32_t capacity);
typedef int32_t (*NrHostOpenOrder)(int32_t termId, NrOrder* order, const NrOrderCard* card, int32_t* refusal,
                                   int32_t* orderId);
typedef int32_t (*NrHostStartOrder)(int32_t termId, int32_t orderId, NrOrder* order, const NrOrderCard* card,
                                    const NrCardTranParams* params, int32_t* refusal);
typedef int32_t (*NrHostGetOrderState)(int32_t termId, int32_t orderId, NrOrderState* state);
typedef int32_t (*NrHostStopOrder)(int32_t termId, int32_t orderId);
typedef int32_t (*NrHostGetShiftState)(NrCardInterface*, NrShiftState* shift);
typedef int32_t (*NrHostFindCardTranParams)(int32_t tranId, NrDebitCardParams* card, NrDebitTranParams* params);
typedef int32_t (*NrHostFuelDiscount)(NrCardInterface*, NrFuelDiscountRequest* request);
typedef int32_t (*NrHostGetFuelingPointInfoByNumber)(int32_t number, NrFuelingPointInfo* info);
typedef void (*NrHostGetWareInfo)(NrWareInfo* items, int32_t count);
/* Texts in UTF-16; NULL title or subtitle: the host's default. */
typedef int32_t (*NrHostShowQrCode)(const char16_t_abi* title, const char16_t_abi* subtitle, const char16_t_abi* text,
                                    uint8_t option1, uint8_t option2, uint8_t option3);
typedef int32_t (*NrHostOrderCancelled)(int32_t termId, int32_t a);
typedef int32_t (*NrHostGetProductList)(int32_t termId, void** items, int32_t* count);
typedef int32_t (*NrHostGetProductInfo)(int32_t termId, int32_t count, NrProductInfoEntry* entries);
typedef int32_t (*NrHostPrintTermReceipt)(NrCardInterface*, const NrTermReceipt* receipt);
typedef int32_t (*NrHostNoArgs)(void);
/* *context receives a borrowed reference to the running transaction's
 * context object (NULL when there is none). */
typedef int32_t (*NrHostGetTransactionContext)(void** context, NrCardInterface*);

typedef struct NrHostCallbacks {
    NrAbiHeader header;                                     /* level: the table version */
    NrHostQueryCardStatus QueryCardStatus;                  /* 0 */
    NrHostGetFuelOrWareName GetFuelOrWareName;              /* 2 */
    NrHostRecordLegacy RecordNrCardRecharge;                /* 2 */
    NrHostRecordLegacy RecordNrCardDebit;                   /* 2 */
    NrHostRecordLegacy RecordNrCardCredit;                  /* 2 */
    NrHostUserFeedback UserFeedback;                        /* 2: TermUserFeedback */
    NrHostGetPurseOverrides GetNrCardPurseOverrides;        /* 3 */
    NrHostRecordCardOperation RecordNrCardDebit2;           /* 3 */
    NrHostRecordCardOperation RecordNrCardCredit2;          /* 3 */
    NrHostQueryNrCardStatus QueryNrCardStatus;              /* 3 */
    NrHostQueryOverdraft QueryOverdraftPossibility;         /* 3 */
    NrHostQueryDelayed QueryDelayedCardAdditions;           /* 4 */
    NrHostRecordCardOperation RecordNrCardRecharge2;        /* 4 */
    NrHostQueryDelayed QueryDelayedCardAdditions2;          /* 5 */
    NrHostFuelDiscount CalculateFuelDiscountForVimo;        /* 6 */
    NrHostCalculateBonuses CalculateBonusesOld;             /* 6: CalculateBonuses */
    NrHostGetCategoryName GetBonusCardCategoryName;         /* 6 */
    NrHostBonusEvent LogVestedDiscount;                     /* 6 */
    NrHostBonusChargeOld LogCardBonusChargeOld;             /* 6: LogCardBonusCharge */
    NrHostQueryDelayed QueryDelayedBonusAdditions;          /* 6 */
    NrHostDelayedBonusDone LogAndDelDelayedBonusAdd;        /* 6 */
    NrHostOpenOrder OpenOrder;                              /* 7 */
    NrHostStartOrder StartOrder;                            /* 7 */
    NrHostOrderCancelled OrderCancelled;                    /* 7 */
    NrHostQueryCardRefund QueryCardRefund;                  /* 7; the level-2 query from 34 */
    NrHostRefundPerformed RefundPerformed;                  /* 7 */
    NrHostGetShiftState GetShiftState;                      /* 33 */
    NrHostGetProductList GetProductList;                    /* 8: GetProductCodes */
    NrHostGetProductInfo GetProductInfo;                    /* 8 */
    NrHostFindCardTranParams FindCardTranParams;            /* 33 */
    NrHostReserved empty1;
    NrHostReserved empty2;
    NrHostGetOrderState GetOrderState;                      /* 33 */
    NrHostStopOrder StopOrder;                              /* 33 */
    NrHostGetClientInfo GetClientInfo;                      /* 9 */
    NrHostGetClientDiscount GetClientDiscount;              /* 10 */
    NrHostReserved empty3;
    NrHostGetFuelingPointInfo GetFuelingPointInfo;          /* 12 */
    NrHostBonusEvent LogCardBonusCharge;                    /* 13: LogCardBonusChargeRec */
    NrHostPrintTermReceipt PrintTermReceipt;                /* 13; waiting from 16: PrintTerminalReceipt */
    NrHostBonusCardOperation RecordNrBonusCardOperationOld; /* 14: RecordNrBonusCardOperation */
    NrHostCalculateBonuses CalculateBonuses;                /* 15: CalculateBonusesRec */
    NrHostBonusCardOperation RecordNrBonusCardOperation;    /* 18: RecordNrBonusCardOperationRec */
    NrHostCheckClientForProduct CheckClientForProduct;      /* 19: CheckClientAccountDebit */
    NrHostGetClientBalance GetClientBalance;                /* 20 */
    NrHostNoArgs IsUnattendedMode;                          /* 22: IsUnattendedModeSlot */
    NrHostNoArgs GetApplicationMode;                        /* 22 */
    NrHostGetFuelingPointInfoByNumber GetFuelingPointInfoByNumber; /* 33 */
    NrHostGetWareInfo GetWareInfo;                          /* 27 */
    NrHostGetTransactionContext GetCurrentTransactionContext; /* 33 */
    NrHostShowQrCode ShowQrCode;                            /* 33 */
    NrHostNoArgs HideQrCode;                                /* 33 */
} NrHostCallbacks;


/* ---- The host table of plug-ins (also reached by card-reader drivers) ----
 *
 * Handed to every plug-in at initialisation; the same table the terminal
 * drivers may use for pumps, the event log and the station database. Its
 * header.level is the table version (20); an entry exists when its slot is
 * not NULL. Texts are 1251, zero-terminated; a buffer the host writes comes
 * with its capacity. The database entries and CallInMainThread run their
 * work on the host's main thread and wait for it. */

#define NR_PLUGIN_HOST_VERSION 20u
#define NR_PORT_SERVICES_VERSION 4u

/* Pump job record: level 11 is the short form, 14 and above the full form
 * (the fields marked full). The host writes a field only when the caller's
 * level carries it, and never beyond header.size. */
#define NR_PUMP_JOB_SHORT 11u
#define NR_PUMP_JOB_FULL 14u
#define NR_PUMP_JOB_TEXT_CAPACITY 1024

typedef struct NrPumpJobRecord {
    NrAbiHeader header;
    int32_t pumpId;
    int32_t fuelingPoint;
    int32_t productCode;
    int32_t tankNumber;
    double price;
    int32_t hasJob;       /* BOOL; without a job the job fields are zero */
    int32_t prepaid;      /* BOOL */
    int32_t paymentType;
    int32_t doseMl;
    double orderedAmount;
    int32_t outputMl;
    double outputMoney;
    uint8_t discountType;
    double discountValue;
    char paymentText[NR_PUMP_JOB_TEXT_CAPACITY];
    /* full form */
    int32_t densityFlag;  /* BOOL */
    int32_t rawOutput;
    double density;
    char bonusCard[NR_PUMP_JOB_TEXT_CAPACITY];
} NrPumpJobRecord;

/* One product of GetProducts. */
#define NR_PRODUCT_NAME_CAPACITY 100
typedef struct NrProductRecord {
    NrAbiHeader header;
    int32_t productCode;
    char name[NR_PRODUCT_NAME_CAPACITY]; /* at most 99 characters and a zero */
    double price;                        /* money units */
} NrProductRecord;

typedef struct NrPortServices NrPortServices;
typedef struct NrHostPort NrHostPort; /* a port opened through NrPortServices */

/* Query results live in host memory until FreeQueryResult; values are
 * 1251 texts, NULL for a null value. */
typedef struct NrQueryField {
    const char* name;
    const char* value;
} NrQueryField;

/* One row of OpenQuery as a property list: its fields in select order. */
typedef struct NrPropertyList {
    NrAbiHeader header;
    const struct NrPropertyList* next; /* the next row or NULL */
    int32_t count;
    const NrQueryField* fields;
} NrPropertyList;

/* The record set of OpenQueryProvider: the field names and the values row
 * by row (rowCount * fieldCount texts). */
typedef struct NrRecordSet {
    NrAbiHeader header;
    int32_t fieldCount;
    const char* const* fieldNames;
    int32_t rowCount;
    const char* const* values;
} NrRecordSet;

/* A database reached through the host (GetFrontDbConnection): the same
 * results and failure rules as the host table's entries. */
typedef struct NrHostDatabase {
    NrAbiHeader header;
    int32_t (*Exec)(const char* statement);
    int32_t (*OpenQuery)(const NrPropertyList** first, const char* select);
    int32_t (*OpenQueryProvider)(const NrRecordSet** set, const char* select);
} NrHostDatabase;

typedef int32_t (*NrPhPumpCallback)(NrPumpJobRecord* record);
typedef int32_t (*NrPhMainThreadCallback)(int32_t argument);
typedef int32_t (*NrPhEventCallback)(const void* record, int32_t length, void* userData);

typedef struct NrPluginHost {
    NrAbiHeader header; /* level: NR_PLUGIN_HOST_VERSION */
    const NrPortServices* ports;
    int32_t (*GetActivePumpID)(void);
    int32_t (*GetPumpInfo)(int32_t pumpId, int32_t* inService, int32_t* fuelingPoint, int32_t* address,
                           int32_t* nozzle, int32_t* typeCode, NrHostPort** port);
    NrHostReserved GetCurrentFuelSale;
    void (*WriteEventInfo)(const char* text);
    void (*WriteEventException)(const char* text);
    int32_t (*GetPumpCount)(void);
    int32_t (*GetFirstPumpID)(void);
    int32_t (*GetNextPumpID)(int32_t pumpId);
    NrHostReserved GetPumpStatus;
    NrHostReserved GetCurrentFuelSale2;
    void (*PrintDocument)(const char* title, int32_t parameter, const char* lines);
    void (*EnumEvents)(NrPhEventCallback callback, void* userData);
    /* Size 0: nothing copied, the result is the text length + 1; else at
     * most capacity - 1 characters and a zero, the result the number of
     * characters that did not fit. */
    int32_t (*GetTableFieldValue)(const char* table, const char* field, const char* condition, char* buffer,
                                  int32_t capacity);
    int32_t (*ExecStationSQL)(const char* statement); /* 0 done, -1 failed */
    void (*WriteEventInfo2)(const char* text);
    void (*WriteEventAppData)(int32_t kind, const void* data, int32_t length);
    int32_t (*GetShopStorageState)(void);
    int32_t (*ShopExecSQL)(const char* statement);
    int32_t (*GetProductCount)(void);
    int32_t (*GetProducts)(NrProductRecord* records, int32_t capacity);
    int32_t (*EnumPumps)(NrPhPumpCallback callback);
    int32_t (*GetPumpJobInfo)(int32_t pumpId, NrPumpJobRecord* record);
    int32_t (*CallInMainThread)(NrPhMainThreadCallback callback, int32_t argument);
    void* (*HostRealloc)(void* block, int32_t size);
    int32_t (*GetWorkstationNumber)(void);
    int32_t (*StationTableExists)(const char* table);
    /* Selects: 0 done with the result stored, -1 failed with the variable
     * cleared and the message kept for LastError. An empty result of
     * OpenQuery is NULL. The shop entries fail while the shop storage is
     * not initialised. */
    int32_t (*OpenQueryProvider)(const NrRecordSet** set, const char* select);
    int32_t (*OpenShopQueryProvider)(const NrRecordSet** set, const char* select);
    int32_t (*OpenQuery)(const NrPropertyList** first, const char* select);
    int32_t (*OpenShopQuery)(const NrPropertyList** first, const char* select);
    /* The front database on the main computer; NULL on other workstations. */
    void (*GetFrontDbConnection)(const NrHostDatabase** database);
    /* Frees a record set or the first row of a property-list sequence;
     * NULL and pointers the host did not hand out are ignored. */
    void (*FreeQueryResult)(const void* result);
    /* The message of this thread's last failed call, as the port table's. */
    int32_t (*LastError)(char* buffer, int32_t capacity);
} NrPluginHost;

/* The port services: serial lines and multiplexer channels. Failures are
 * results; the message of the last failure of this thread is read with
 * LastError. */
#define NR_PORT_OK 0
#define NR_PORT_SHORT_WRITE (-1)
#define NR_PORT_ECHO_SHORT (-3)
#define NR_PORT_ECHO_DIFFERS (-4)

struct NrPortServices {
    NrAbiHeader header; /* level: NR_PORT_SERVICES_VERSION */
    NrHostPort* (*OpenPort)(int32_t comNumber, int32_t channel, int32_t echo, int32_t baud, int32_t parity,
                            int32_t dataBits, int32_t stopBits);
    int32_t (*GetPortParams)(NrHostPort* port, int32_t* portIndex, int32_t* channel, int32_t* echo, int32_t* baud,
                             int32_t* parity, int32_t* dataBits, int32_t* stopBits);
    int32_t (*WritePort)(NrHostPort* port, const void* data, int32_t* length);
    int32_t (*ReadPort)(NrHostPort* port, void* buffer, int32_t count, int32_t timeoutMs);
    int32_t (*PortAcquireAccess)(NrHostPort* port, int32_t purge);
    int32_t (*PortReleaseAccess)(NrHostPort* port);
    int32_t (*PortCommand)(NrHostPort* port, int32_t command); /* 0 done, -1 failed */
    int32_t (*ClosePort)(NrHostPort* port);
    int32_t (*QueryLineState)(NrHostPort* port, int32_t line); /* 1, 0; -1 failed */
    NrHostPort* (*OpenVexa7Port)(const char* address, int32_t tcpPort, int32_t channel, int32_t echo, int32_t baud,
                                 int32_t parity, int32_t dataBits, int32_t stopBits);
    /* The message of this thread's last failed call, copied into buffer. */
    int32_t (*LastError)(char* buffer, int32_t capacity);
};

typedef struct NrHostInterface {
    NrAbiHeader header; /* level: the host interface version */
    void* serialPorts;  /* the host's serial-port services (driver libraries only) */
    const NrHostCallbacks* callbacks;
} NrHostInterface;

#ifdef __cplusplus
}
#endif

#endif
