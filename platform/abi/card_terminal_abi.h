/* The card-terminal boundary: the terminal record a card-reader driver
 * library fills with its entry points, the records the host passes to
 * those entries by address, and the exports the driver manager finds in a
 * driver library by name.
 *
 * Every struct opens with NrAbiHeader. header.level carries the card
 * interface version (major * 256 + minor); the host writes its own,
 * NR_CARD_INTERFACE_VERSION, and a driver fills an entry only when the
 * host's level is at least the level that added that entry, so an older
 * host never receives entries it does not know. header.size is the byte
 * size the writer knows of the struct.
 *
 * Conventions of every entry:
 *   - C calling convention; the first argument is the terminal record.
 *   - The result is 0 or a negative card-terminal error code (NR_CT_*);
 *     entries marked "result ignored" return nothing useful.
 *   - Texts are zero-terminated, code page 1251. An out text is the address
 *     of a pointer the driver sets to a text it owns, valid until its next
 *     call on the same terminal. A buffer the host hands in comes with its
 *     capacity in characters, the terminating zero included.
 *   - Money and prices are doubles in currency units, passed by value or by
 *     address (in/out); SYSTEMTIME is NrSystemTime.
 *   - No exception crosses an entry: a driver written in C++ catches
 *     everything and returns a code; the host guards each call the same way.
 *
 * Example: a driver that offers only the fuel debit by quantity:
 *   static int32_t Debit(NrCardInterface* t, int32_t tran, int32_t product,
 *                        int32_t fp, int32_t qty, NrCardTranResult* r,
 *                        double* price, double* sum, int32_t preTran) {...}
 *   NR_ABI_EXPORT int32_t InitTerm(int32_t id, NrCardInterface* t,
 *                                  const char* folder, char* err, int32_t len)
 *   {
 *       if (t->header.level >= NR_CARD_INTERFACE_VERSION) t->DebitFuelByQty = Debit;
 *       return 0;
 *   } */
#ifndef NR_CARD_TERMINAL_ABI_H
#define NR_CARD_TERMINAL_ABI_H

#include <stdint.h>
#include <string.h>

#include "platform/abi/abi_header.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NR_CARD_INTERFACE_VERSION 304u /* 1.48 */

/* Card-terminal error codes (texts in the host's CrTermStrError). */
#define NR_CT_OK 0
#define NR_CT_LINK_ERROR (-1)
#define NR_CT_REJECTED (-6)
#define NR_CT_CANCELLED (-8)
#define NR_CT_NOT_SUPPORTED (-15)
#define NR_CT_INTERRUPTED (-25)
#define NR_CT_REMOVED_FROM_QUEUE (-37)
#define NR_CT_TIMEOUT (-50)

typedef struct NrSystemTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
} NrSystemTime;

/* The station's shift as a terminal sees it, handed to QueryDozeQuantum by
 * address. Times are day counts from 1899-12-30 (0 when unknown). */
typedef struct NrShiftBinding {
    NrAbiHeader header;
    int32_t shiftId; /* -1 without a shift */
    double start;
    double end;
} NrShiftBinding;

/* The driver's result of a purse operation. NrInitCardTranResult zeroes it
 * and sets resultValue1 and resultValue2 to -1; the host does so before
 * every call that fills one. */
typedef struct NrCardTranResult {
    NrAbiHeader header;
    void* data; /* the transaction's data block; set by the host for debits */
    int32_t dataLength;
    char* cardNumber;
    int32_t purseValue; /* the host sets -1 before debits; low byte = purse flag */
    uint8_t purseData[8];
    char* text2; /* second text of the result (the holder, for example) */
    int32_t driverValues[4];
    uint8_t resultFlag1;
    int32_t resultValue1;
    int32_t resultValue2;
    char* receiptText; /* receipt text of a payment-card result */
    int32_t paymentValues[2];
    int32_t lnrValues[4]; /* zeroed by the host before a discount-card refund */
    uint8_t lnrFlag;      /* likewise */
    int32_t lnrValues2[2]; /* likewise */
    uint8_t resultFlag2;
    int32_t resultValue3;
} NrCardTranResult;

/* One ware line handed to the money-purse entries; the array is reached
 * through a ware-array reference (NrWareRec**), so that a driver reads the
 * elements through the host's own variable. */
typedef struct NrWareRec {
    NrAbiHeader header;
    int32_t one; /* always 1 */
    int32_t code;
    const char* name;
    int64_t price;       /* money * 10000 */
    double amount;       /* the line's amount */
    int32_t lineValue;   /* copied back into the sale's line on success */
    int64_t lineValue2;  /* copied back into the sale's line on success */
} NrWareRec;

/* Bank-card request of DoCashCardTransaction and ManualRefund. */
#define NR_CASH_CARD_CHECK_ONLY 0x1  /* only asks whether the operation is possible */
#define NR_CASH_CARD_WITHOUT_CARD 0x2
typedef struct NrCashCardRequest {
    NrAbiHeader header;
    int32_t origTranId; /* the earlier operation; 0 for pre-authorisation and payment */
    int32_t tranId;
    int32_t operation;  /* 0 ... 5, see CrOperationName */
    int32_t flags;
    NrCardTranResult* result;
    int32_t fuelingPointId;
    int32_t productCode;
    double price;
    int32_t quantity;
    double sum;
    uint8_t cashCardFlag;
    int64_t operationId;
    int32_t cashCardRef;
    uint8_t isNonCashSale;
    int32_t wareCount;
    NrWareRec* wares;
    double cashCardValue;
} NrCashCardRequest;

/* Bonus-card request of BonusCardTransaction. NrInitBonusCardRequest zeroes
 * it and sets both result values to -1. */
typedef struct NrBonusCardRequest {
    NrAbiHeader header;
    int32_t operation; /* 1 = refund to a bonus card, other values = sale */
    int32_t tranId;
    const char* cardNumber;
    int32_t values1[5];
    double price;
    int32_t quantity;
    double sum;
    int32_t values2[9];
    void* data;
    int32_t dataLength;
    int32_t resultValue1;
    int32_t resultValue2;
    int32_t wareCount;
    NrWareRec* wares;
    int32_t values3[2];
    uint8_t bonusFlag;
    int32_t values4[4];
    uint8_t bonusFlag2;
    uint8_t bonusFlag3;
    int32_t result;
} NrBonusCardRequest;

struct NrCardInterface;
typedef struct NrCardInterface NrCardInterface;

typedef int32_t (*NrCtStart)(NrCardInterface*, int32_t shiftId, const NrSystemTime* start,
                             const NrSystemTime* end);
typedef void (*NrCtNoArgs)(NrCardInterface*); /* result ignored */
typedef int32_t (*NrCtCode)(NrCardInterface*);
typedef int32_t (*NrCtOpenShift)(NrCardInterface*, int32_t shiftId, const NrSystemTime* start,
                                 int32_t zero, const char** checkLines);
typedef int32_t (*NrCtCloseShift)(NrCardInterface*, int32_t shiftId, const NrSystemTime* start,
                                  const NrSystemTime* end, int32_t zero, const char** checkLines);
typedef int32_t (*NrCtPreDebitByQty)(NrCardInterface*, int32_t productCode, int32_t fuelingPointId,
                                     int32_t quantity, double* price, double* sum, const char** cardNumber,
                                     NrCardTranResult* result, int32_t tranId);
typedef int32_t (*NrCtDebitByQty)(NrCardInterface*, int32_t tranId, int32_t productCode, int32_t fuelingPointId,
                                  int32_t quantity, NrCardTranResult* result, double* price, double* sum,
                                  int32_t preDebitTranId);
typedef int32_t (*NrCtPreDebitByMoney)(NrCardInterface*, int32_t productCode, int32_t fuelingPointId,
                                       void* callerData, double* price, double* sum, int32_t* quantity,
                                       const char** cardNumber, NrCardTranResult* result, int32_t tranId);
typedef int32_t (*NrCtDebitByMoney)(NrCardInterface*, int32_t tranId, int32_t productCode,
                                    int32_t fuelingPointId, int32_t callerValue, NrCardTranResult* result,
                                    double* price, double* sum, int32_t* quantity, int32_t preDebitTranId);
typedef int32_t (*NrCtRefundFuel)(NrCardInterface*, int32_t tranId, int32_t debitTranId, int32_t quantity,
                                  NrCardTranResult* debitResult, double* price);
typedef int32_t (*NrCtPreDebitMoneyCard)(NrCardInterface*, double* sum, const char** cardNumber,
                                        NrCardTranResult* result);
typedef int32_t (*NrCtDebitMoneyCard)(NrCardInterface*, int32_t tranId, NrCardTranResult* result, double* sum,
                                      int32_t wareCode, int32_t wareFlag, int32_t wareCount, NrWareRec** wares);
typedef int32_t (*NrCtRefundMoneyCard)(NrCardInterface*, int32_t tranId, int32_t debitTranId,
                                       NrCardTranResult* debitResult, double* sum, int32_t wareCount,
                                       NrWareRec** wares);
typedef int32_t (*NrCtPreDebitMoneyLnrCard)(NrCardInterface*, double sum, double* grantedSum,
                                            const char** cardNumber, NrCardTranResult* result, int32_t wareCount,
                                            NrWareRec** wares);
typedef int32_t (*NrCtDebitMoneyLnrCard)(NrCardInterface*, int32_t tranId, NrCardTranResult* result, double* sum,
                                         int32_t wareCount, NrWareRec** wares);
typedef int32_t (*NrCtCreditFuelByQty)(NrCardInterface*, int32_t tranId, int32_t productCode, int32_t quantity,
                                       double* price, const char** cardNumber);
typedef int32_t (*NrCtCreditFuelByMoney)(NrCardInterface*, int32_t tranId, double sum, const char** cardNumber);
typedef int32_t (*NrCtQueryDozeQuantum)(NrCardInterface*, void* shiftBinding);
typedef int32_t (*NrCtQueryCardInfo)(NrCardInterface*, const char** text, int32_t* formatted);
typedef int32_t (*NrCtQueryText)(NrCardInterface*, const char** text);
typedef int32_t (*NrCtQueryCheckLines)(NrCardInterface*, int32_t termTranId, int32_t zero, const char** lines);
typedef int32_t (*NrCtGetLastErrorDescription)(NrCardInterface*, char* buffer, int32_t capacity);
typedef int32_t (*NrCtWithInt)(NrCardInterface*, int32_t value);
typedef int32_t (*NrCtQueryCardInfoCheckLines)(NrCardInterface*, int32_t zero, const char** lines);
typedef int32_t (*NrCtCreditFuelPurseByMoney)(NrCardInterface*, int32_t tranId, int32_t productCode, double* price,
                                              double* sum, int32_t* quantity, const char** cardNumber);
/* One entry of the product price table handed to SetProductPrices. */
typedef struct NrProductPrice {
    int32_t kind; /* 1 */
    int32_t productCode;
    const char* name; /* Windows-1251, zero-terminated */
    int64_t price;    /* 1/10000 of the currency unit */
} NrProductPrice;
typedef int32_t (*NrCtSetProductPrices)(NrCardInterface*, int32_t tranId, int32_t count, const void* prices);
typedef int32_t (*NrCtQueryTermInfo)(NrCardInterface*, const char** text, uint8_t* formatted);
typedef int32_t (*NrCtCashCard)(NrCardInterface*, NrCashCardRequest* request);
typedef int32_t (*NrCtQueryMaxDebit)(NrCardInterface*, int32_t arg, int32_t productCode, double price,
                                     const char** cardNumber, int32_t* quantity, double* sum, uint8_t* flag);
/* An office link session as the card terminals hear of it: once when it
 * begins and once when it ends. The folders are the session's user
 * folders, where files for and from the office lie. */
#define NR_LINK_SESSION_BEGINS 0
#define NR_LINK_SESSION_ENDED 1
#define NR_LINK_SESSION_FAILED 2
typedef struct NrLinkSessionEvent {
    NrAbiHeader header;
    int32_t state;           /* NR_LINK_SESSION_* */
    int32_t session;         /* the link's session number, 1 for the first since its start */
    int32_t peer;            /* 0 the office, else the neighbouring station's trade object */
    const char* inboundDir;  /* 1251, zero-terminated; never NULL */
    const char* outboundDir; /* 1251, zero-terminated; never NULL */
} NrLinkSessionEvent;
typedef int32_t (*NrCtLinkSessionEvent)(NrCardInterface*, const NrLinkSessionEvent* event);
/* One product the host offers for a card credit. */
typedef struct NrCreditProduct {
    int32_t code;
    const char* name; /* 1251 */
    int64_t price;    /* 1/10000 of the currency unit */
} NrCreditProduct;
/* The host's request of Credit: its products (16 bytes). */
typedef struct NrCreditRequest {
    int32_t count;
    const NrCreditProduct* products;
} NrCreditRequest;
#ifdef __cplusplus
static_assert(sizeof(NrCreditRequest) == 16, "the credit request fills the host's 16-byte block");
#else
_Static_assert(sizeof(NrCreditRequest) == 16, "the credit request fills the host's 16-byte block");
#endif
/* What Credit put on the card; the driver owns it until its next call on
 * the terminal. */
typedef struct NrCreditResult {
    NrAbiHeader header; /* level: the driver's NR_CARD_INTERFACE_VERSION */
    int32_t one1;       /* 1 */
    int32_t one2;       /* 1 */
    const char* cardNumber; /* the card id's last ten characters */
    int32_t productCode;    /* the host's */
    double price;           /* after the discount, per litre */
    int32_t zero1;
    int32_t quantity; /* millilitres */
    double sum;
    double zero2;
    double discount; /* percent */
    int32_t zero3;
} NrCreditResult;
/* creditData: the host's 16-byte request block (an NrCreditRequest for the
 * drivers that take the host's products); *resultBlock receives the address
 * of the driver's result block (an NrCreditResult there), valid until its
 * next call on the terminal. */
typedef int32_t (*NrCtCredit)(NrCardInterface*, int32_t tranId, const uint8_t* creditData,
                              const uint8_t** resultBlock);
/* An operator access card presented at the terminal. */
typedef int32_t (*NrCtPresentNrAC)(NrCardInterface*, int16_t code, int32_t param1, int32_t param2);
typedef int32_t (*NrCtQueryTranPair)(NrCardInterface*, int32_t tranId, int32_t* first, int32_t* second);
typedef int32_t (*NrCtReturnTranPair)(NrCardInterface*, int32_t first, int32_t second);
/* A finished order handed to OrderFinished. */
typedef struct NrFinishedOrder {
    NrAbiHeader header;
    int32_t orderRef1;
    int32_t orderRef2;
    int32_t fuelingPointId;
    int32_t productCode;
    int32_t quantity; /* millilitres */
    double price;
    double sum;
} NrFinishedOrder;

/* The order's result: the host sets price, sum and the stored card data;
 * the driver writes price, sum and its receipt lines back. */
typedef struct NrOrderResult {
    NrAbiHeader header;
    double price;
    double sum;
    const char* checkLines; /* out: driver-owned, valid until its next call */
    int32_t dataLength;
    void* data;
} NrOrderResult;

typedef int32_t (*NrCtOrderFinished)(NrCardInterface*, int32_t debitTranId, const char* cardNumber,
                                     const NrFinishedOrder* order, NrOrderResult* sale);
typedef int32_t (*NrCtBonusCard)(NrCardInterface*, NrBonusCardRequest* request);
/* One item of the driver's own terminal menu. GetTermMenu sets *menu to an
 * array of these that the driver owns (valid until its next call on the
 * terminal), ended by an item whose caption is null; NULL: no items. The
 * host hands an item's position and code back through NotifyTerm. */
typedef struct NrTermMenuItem {
    const char* caption;
    int32_t code;
} NrTermMenuItem;
typedef void (*NrCtGetTermMenu)(NrCardInterface*, void** menu);
typedef int32_t (*NrCtNotifyTerm)(NrCardInterface*, int32_t first, int32_t second);
typedef int32_t (*NrCtQueryMaxDebitFuelLnr)(NrCardInterface*, int32_t productCode, double price,
                                            const char** cardNumber, int32_t* quantity, int32_t* bonusSum);
typedef void (*NrCtAdjustTermFlags)(NrCardInterface*, int32_t* flags);
/* The fiscal receipts of a finished order (success 1) or of a failed one
 * (success 0); receipts is the host's IReceiptList. 0, or an error code when
 * the driver could not pass them on (the host may register them again). */
typedef int32_t (*NrCtRegisterFiscalReceipts)(NrCardInterface*, int32_t tranId, int32_t success, void* receipts);
/* The discount a card terminal gives on a product: kind and value. */
typedef int32_t (*NrCtQueryProductDiscount)(NrCardInterface*, int32_t productCode, uint8_t* kind, double* value);
typedef void (*NrCtReserved)(void);

/* The terminal record: the host zeroes it, sets header, termId and
 * hostInterface; the driver sets driverTerm and the entries it offers
 * during InitTerm. A NULL entry is an operation the driver does not offer. */
struct NrCardInterface {
    NrAbiHeader header;
    int32_t termId;
    void* driverTerm;
    const void* hostInterface;
    /* Level 304 (1.48). */
    NrCtStart Start;
    NrCtNoArgs ShutDown;
    NrCtOpenShift OpenShift;
    NrCtCloseShift CloseShift;
    NrCtCloseShift MakeCollection;
    NrCtPreDebitByQty PreDebitFuelByQty;
    NrCtDebitByQty DebitFuelByQty;
    NrCtPreDebitByMoney PreDebitFuelByMoney;
    NrCtDebitByMoney DebitFuelByMoney;
    NrCtRefundFuel RefundFuel;
    NrCtRefundFuel RefundFuelWithoutCard;
    NrCtPreDebitByQty PreDebitFuelLnrByQty;
    NrCtDebitByQty DebitFuelLnrByQty;
    NrCtPreDebitByMoney PreDebitFuelLnrByMoney;
    NrCtDebitByMoney DebitFuelLnrByMoney;
    NrCtRefundFuel RefundFuelLnr;
    NrCtRefundFuel RefundFuelLnrWithoutCard;
    NrCtPreDebitMoneyCard PreDebitMoneyCard;
    NrCtDebitMoneyCard DebitMoneyCard;
    NrCtRefundMoneyCard RefundMoneyCard;
    NrCtRefundMoneyCard RefundMoneyCardWithoutCard;
    NrCtPreDebitMoneyLnrCard PreDebitMoneyLnrCard;
    NrCtDebitMoneyLnrCard DebitMoneyLnrCard;
    NrCtRefundMoneyCard RefundMoneyLnrCard;
    NrCtReserved reserved1[3];
    NrCtCreditFuelByQty CreditFuelCardByQty;
    NrCtCreditFuelByMoney CreditFuelCardByMoney;
    NrCtQueryDozeQuantum QueryDozeQuantum;
    NrCtQueryCardInfo QueryCardInfo;
    NrCtQueryText QueryCardNumber;
    NrCtQueryCheckLines QueryCheckLines;
    NrCtReserved QueryTermPollInterval;
    NrCtReserved PollTerm;
    NrCtReserved reserved2;
    NrCtGetLastErrorDescription GetLastErrorDescription;
    NrCtCode AbortOperation;
    NrCtWithInt FinalizeTermTran;
    NrCtQueryCardInfoCheckLines QueryCardInfoCheckLines;
    NrCtCreditFuelPurseByMoney CreditFuelPurseByMoney;
    NrCtSetProductPrices SetProductPrices;
    NrCtReserved reserved3;
    NrCtQueryTermInfo QueryTermInfo;
    NrCtCashCard DoCashCardTransaction;
    NrCtReserved reserved4;
    NrCtQueryMaxDebit QueryMaxDebit;
    NrCtCredit Credit;
    NrCtLinkSessionEvent HandleLinkSessionEvent;
    NrCtQueryTranPair QueryTranPair;
    NrCtReturnTranPair ReturnTranPair;
    NrCtOrderFinished OrderFinished;
    NrCtBonusCard BonusCardTransaction;
    NrCtGetTermMenu GetTermMenu;
    NrCtNotifyTerm NotifyTerm;
    NrCtPresentNrAC PresentNrAC;
    NrCtCashCard ManualRefund;
    NrCtQueryMaxDebitFuelLnr QueryMaxDebitFuelLnr;
    NrCtAdjustTermFlags AdjustTermFlags;
    NrCtRegisterFiscalReceipts RegisterFiscalReceipts;
    NrCtCode ServiceCommand; /* the terminal's service menu */
    NrCtQueryProductDiscount QueryProductDiscount;
    NrCtCode BroadcastCommand;
};

/* Exports of a driver library, found by name with dlsym. A library is a
 * driver when it has GetCardReaderDriverInfo and InitTerm; the others are
 * optional and the host goes without them.
 *
 * Entries that answer a success flag (GetCardReaderDriverInfo, SetupTerm,
 * SetupTerm2, RemoveTerm, GetDriverRemarks, ReadCardUID) answer nonzero for
 * success (our drivers answer -1) and 0 for failure; InitTerm answers 0 for
 * a started terminal and an error code otherwise. Every buffer belongs to
 * the host, which states its length; a driver writes at most that many
 * bytes. */

/* Filled by GetCardReaderDriverInfo; the host zeroes it and sets header.
 * version: major * 256 + minor. flags: the terminal capability bits (fuel
 * cards 0x1, fuel Lnr 0x2, money 0x4, money Lnr 0x8, bank cards 0x10,
 * outdoor 0x20, bank cards with discount 0x40, the maker's reader 0x1000).
 * initOnLoad: nonzero when the host is to start a terminal of the driver
 * while it loads the terminals, 0 when the terminal's worker starts it. */
typedef struct NrCardDriverInfo {
    NrAbiHeader header; /* level: the host's NR_CARD_INTERFACE_VERSION */
    char name[256];     /* device name, 1251; the host forces the last byte to 0 */
    uint32_t version;
    int32_t flags;
    int32_t initOnLoad;
} NrCardDriverInfo;

/* One product handed to SetupTerm and SetupTerm2. */
#define NR_CARD_PRODUCT_NAME_CAPACITY 32
typedef struct NrCardProductEntry {
    NrAbiHeader header;
    int32_t code;
    char name[NR_CARD_PRODUCT_NAME_CAPACITY]; /* 1251, zero-terminated, at most 31 characters */
} NrCardProductEntry;

#define NR_CARD_DRIVER_INFO_EXPORT "GetCardReaderDriverInfo"
#define NR_CARD_INIT_TERM_EXPORT "InitTerm"
#define NR_CARD_FINI_TERM_EXPORT "FiniTerm"
#define NR_CARD_SETUP_TERM_EXPORT "SetupTerm"
#define NR_CARD_SETUP_TERM2_EXPORT "SetupTerm2"
#define NR_CARD_REMOVE_TERM_EXPORT "RemoveTerm"
#define NR_CARD_DRIVER_REMARKS_EXPORT "GetDriverRemarks"
#define NR_CARD_READ_CARD_UID_EXPORT "ReadCardUID"

/* The remark buffer the host passes to GetDriverRemarks, and the lengths of
 * ReadCardUID's buffers. */
#define NR_CARD_REMARKS_CAPACITY 65
#define NR_CARD_UID_CAPACITY 1025
#define NR_CARD_UID_ERROR_CAPACITY 2049

/* size: the byte size of *info. Nonzero: the block is filled. */
typedef int32_t (*NrGetCardReaderDriverInfoFunc)(int32_t size, NrCardDriverInfo* info);
/* Fills driverTerm and the entries; on failure may write a text into the
 * error buffer (capacity in characters, terminating zero included). */
typedef int32_t (*NrInitTermFunc)(int32_t termId, NrCardInterface* term, const char* hostFolder, char* errorBuffer,
                                  int32_t errorCapacity);
/* Optional; result ignored. */
typedef void (*NrFiniTermFunc)(int32_t termId, NrCardInterface* term);
/* The driver's own settings of the terminal, with the station's products
 * (NULL when count is 0). Nonzero: saved. */
typedef int32_t (*NrSetupTermFunc)(int32_t termId, const char* userTermName, const char* hostFolder,
                                   int32_t productCount, const NrCardProductEntry* products);
/* As SetupTerm, with the configurator's database services. */
typedef int32_t (*NrSetupTerm2Func)(int32_t termId, const char* userTermName, const char* hostFolder,
                                    int32_t productCount, const NrCardProductEntry* products, const void* dbServices);
/* Nonzero: the driver removed its settings of the terminal. */
typedef int32_t (*NrRemoveTermFunc)(int32_t termId, const char* hostFolder);
/* Nonzero: the buffer holds a remark on the terminal. */
typedef int32_t (*NrGetDriverRemarksFunc)(int32_t termId, const char* hostFolder, char* buffer, int32_t length);
/* Low byte nonzero: uid holds the card's identifier; zero: error holds why. */
typedef int32_t (*NrReadCardUIDFunc)(int32_t termId, int32_t option, const char* hostFolder, int32_t uidLength,
                                     int32_t errorLength, char* uid, char* error);

static inline void NrInitCardTranResult(NrCardTranResult* r)
{
    memset(r, 0, sizeof *r);
    r->header.size = (uint32_t)sizeof *r;
    r->header.level = NR_CARD_INTERFACE_VERSION;
    r->resultValue1 = -1;
    r->resultValue2 = -1;
}

static inline void NrInitBonusCardRequest(NrBonusCardRequest* r)
{
    memset(r, 0, sizeof *r);
    r->header.size = (uint32_t)sizeof *r;
    r->header.level = NR_CARD_INTERFACE_VERSION;
    r->resultValue1 = -1;
    r->resultValue2 = -1;
}

#ifdef __cplusplus
}
#endif

#endif
