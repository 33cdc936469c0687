/* Discounts, discount lists, payment items and payment lists as a card-
 * reader driver library sees them: reference-counted objects behind C
 * interface tables. The host owns the objects; a library calls them only
 * through these tables and never frees them itself.
 *
 * Each interface keeps the identifier and the slot order every module
 * agrees on: the three reference-counting slots, the ten context slots,
 * then the interface's own slots in order. Every table opens with
 * NrAbiHeader (size and level of the table); one slot is appended after
 * the agreed ones, LastErrorText, present from level 1.
 *
 * Conventions of every slot:
 *   - The result is NR_OK or a negative code; after a failure
 *     LastErrorText gives the host's message (code page 1251) for the
 *     calling thread.
 *   - Booleans are int32_t 0 / 1; money is NrCurrency, a signed 64-bit count
 *     of ten-thousandths; quantities are signed 64-bit thousandths.
 *   - An object handed out through an out parameter carries one reference
 *     the caller releases. Objects passed in are borrowed. Each hand-out
 *     may be a new C object for the same host object: compare objects
 *     through the tables (Equals, IndexOfItem, Contains), not by pointer.
 *   - Texts are code page 1251. In: pointer and length. Out: a buffer and
 *     its capacity (terminating zero included); the full length is always
 *     reported, and NR_E_BUFFER says the text did not fit (it is cut at a
 *     character and zero-terminated). No buffer and capacity 0 ask only
 *     for the length.
 *   - Values are NrVariant, tagged by the OLE kind code. Texts travel as
 *     kind 256 (8-bit); an out variant's text goes to the buffer the caller
 *     puts in value.text with its capacity. Interface values (kind 13) are
 *     the objects of this header or nil.
 *
 * Example: a library taking 10 % off the first position:
 *   NrPaymentItem* item = NULL;
 *   if (list->vtbl->Get(list, 0, &item) == NR_OK) {
 *       NrDiscount* d = NULL;
 *       item->vtbl->AddDiscount(item, 5, 0, 10.0, &d);
 *       d->vtbl->Release(d);
 *       item->vtbl->Release(item);
 *   } */
#ifndef NR_PAYMENT_ABI_H
#define NR_PAYMENT_ABI_H

#include <stdint.h>

#include "platform/abi/abi_header.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NR_PAYMENT_ABI_LEVEL 1u

#define NR_OK 0
#define NR_E_NOTIMPL ((int32_t)0x80004001u)
#define NR_E_NOINTERFACE ((int32_t)0x80004002u)
#define NR_E_POINTER ((int32_t)0x80004003u)
#define NR_E_FAIL ((int32_t)0x80004005u)
#define NR_E_INVALIDARG ((int32_t)0x80070057u)
#define NR_E_BUFFER ((int32_t)0x8007007Au)

typedef int64_t NrCurrency;
typedef int64_t NrQuantas;

typedef struct NrGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} NrGuid;

/* clang-format off */
/* {00000000-0000-0000-C000-000000000046} */
#define NR_IID_IUNKNOWN {0x00000000u, 0x0000u, 0x0000u, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}
/* {0E01A982-FD96-41F5-8FB5-D0B524DD2243} */
#define NR_IID_IWITHCONTEXT {0x0E01A982u, 0xFD96u, 0x41F5u, {0x8F, 0xB5, 0xD0, 0xB5, 0x24, 0xDD, 0x22, 0x43}}
/* {8BADD297-120E-4F53-BD00-E7A837C67326} */
#define NR_IID_IDISCOUNTBASE {0x8BADD297u, 0x120Eu, 0x4F53u, {0xBD, 0x00, 0xE7, 0xA8, 0x37, 0xC6, 0x73, 0x26}}
/* {3D99F375-98AE-4A39-9FE3-11E7BDD4E484} */
#define NR_IID_IDISCOUNT {0x3D99F375u, 0x98AEu, 0x4A39u, {0x9F, 0xE3, 0x11, 0xE7, 0xBD, 0xD4, 0xE4, 0x84}}
/* {FA74A067-8DA6-40CA-B5B0-8021D095F6F8} */
#define NR_IID_IDISCOUNTLIST {0xFA74A067u, 0x8DA6u, 0x40CAu, {0xB5, 0xB0, 0x80, 0x21, 0xD0, 0x95, 0xF6, 0xF8}}
/* {27E316B1-30B4-4F65-A93B-B6FB9EFA330E} */
#define NR_IID_IDISCOUNTLISTSNAPSHOT {0x27E316B1u, 0x30B4u, 0x4F65u, {0xA9, 0x3B, 0xB6, 0xFB, 0x9E, 0xFA, 0x33, 0x0E}}
/* {13718EB8-5C38-45B2-854A-D3C0033D9F84} */
#define NR_IID_IPAYMENTITEM {0x13718EB8u, 0x5C38u, 0x45B2u, {0x85, 0x4A, 0xD3, 0xC0, 0x03, 0x3D, 0x9F, 0x84}}
/* {69DD7DB3-744B-43A2-8128-ACDF4665C180} */
#define NR_IID_IPAYMENTLIST {0x69DD7DB3u, 0x744Bu, 0x43A2u, {0x81, 0x28, 0xAC, 0xDF, 0x46, 0x65, 0xC1, 0x80}}

/* {1E00DEC5-AF7A-46D5-808E-7DB1F182A7D2} */
#define NR_IID_ISEQSTREAMABLE {0x1E00DEC5u, 0xAF7Au, 0x46D5u, {0x80, 0x8E, 0x7D, 0xB1, 0xF1, 0x82, 0xA7, 0xD2}}
/* {0C733A30-2A1C-11CE-ADE5-00AA0044773D} */
#define NR_IID_ISEQUENTIALSTREAM {0x0C733A30u, 0x2A1Cu, 0x11CEu, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}}
/* clang-format on */

typedef struct NrUnknown NrUnknown;
typedef struct NrSequentialStream NrSequentialStream;
typedef struct NrSeqStreamable NrSeqStreamable;
typedef struct NrDiscount NrDiscount;
typedef struct NrDiscountList NrDiscountList;
typedef struct NrDiscountListSnapshot NrDiscountListSnapshot;
typedef struct NrDiscountMatcher NrDiscountMatcher;
typedef struct NrPaymentItem NrPaymentItem;
typedef struct NrPaymentList NrPaymentList;

/* A tagged value: 0 empty, 1 null, 2 int16, 3 int32, 4 single, 5 double,
 * 6 currency, 7 date-time, 11 boolean, 13 interface, 16..20 the other
 * integers, 256 text. */
typedef struct NrVariant {
    NrAbiHeader header;
    uint16_t kind;
    uint16_t reserved;
    uint32_t length; /* text: bytes, terminating zero not counted */
    union {
        int64_t i;  /* integers and booleans (-1 / 0 for booleans as given, any non-zero reads true) */
        double d;   /* single, double, date-time */
        int64_t cy; /* currency */
        char* text; /* text */
        NrUnknown* intf;
    } value;
    uint32_t capacity; /* out texts: bytes at value.text */
    uint32_t reserved2;
} NrVariant;

/* clang-format off */
#define NR_VARIANT_INIT {{(uint32_t)sizeof(NrVariant), NR_PAYMENT_ABI_LEVEL}, 0, 0, 0, {0}, 0, 0}
/* clang-format on */

typedef struct NrDiscountCalcResult {
    NrAbiHeader header;
    NrCurrency Price;
    NrCurrency DiscountedPrice;
    NrCurrency PriceDiscount;
    NrQuantas Quantity;
    NrCurrency Amount;
    NrCurrency CostAtDiscountedPrice;
    NrCurrency AppliedAmountDiscount;
} NrDiscountCalcResult;

typedef struct NrDiscountSnapshotEntry {
    NrAbiHeader header;
    NrDiscount* Discount; /* a reference the caller releases */
    uint8_t Kind;
    uint8_t DiscountType;
    uint8_t reserved[6];
    double DiscountValue;
} NrDiscountSnapshotEntry;

/* The fields of a payment item in their agreed order. Variants and the
 * name are out values: put buffers in before the call when texts are
 * wanted. DiscountList, and interface values in the variants, carry a
 * reference the caller releases, also when a text did not fit. */
typedef struct NrPaymentItemRecord {
    NrAbiHeader header;
    NrVariant Tag;
    NrVariant ItemCode;
    char* ItemName;
    uint32_t ItemNameCapacity;
    uint32_t ItemNameLength;
    uint8_t ItemType;
    uint8_t reserved1[3];
    int32_t EcrItemType;
    int32_t EcrItemPaymentMode;
    int32_t EcrItemTaxSystem;
    NrVariant ItemVAT;
    uint8_t DiscountsDisabled;
    uint8_t BonusAwardDisabled;
    uint8_t reserved2[6];
    NrDiscountList* DiscountList;
    uint8_t QuantityRoundMethod;
    uint8_t reserved3[7];
    NrQuantas QuantityFractionQuantum;
    uint8_t RecalcMode;
    uint8_t reserved4[7];
    NrCurrency BasePrice;
    NrCurrency BaseAmount;
    NrQuantas Quantity;
    NrCurrency PriceDiscount;
    NrCurrency AmountDiscount;
} NrPaymentItemRecord;

#define NR_UNKNOWN_SLOTS(Self)                                             \
    int32_t (*QueryInterface)(Self * self, const NrGuid* iid, void** out); \
    uint32_t (*AddRef)(Self * self);                                       \
    uint32_t (*Release)(Self * self);

/* The context: an optional property list the host keeps for the object,
 * handed out as an opaque object. */
#define NR_WITH_CONTEXT_SLOTS(Self)                                                                                   \
    int32_t (*Context)(Self * self, NrUnknown * *list);                                                               \
    int32_t (*SetContext)(Self * self, NrUnknown * list);                                                             \
    int32_t (*ContextIsEmpty)(Self * self, int32_t * empty);                                                          \
    int32_t (*RemoveContext)(Self * self);                                                                            \
    int32_t (*ContextAssign)(Self * self, NrUnknown * list);                                                          \
    int32_t (*ReplicateContext)(Self * self, NrUnknown * other);                                                      \
    int32_t (*CtxHas)(Self * self, const char* name, uint32_t nameLength, int32_t* has);                              \
    int32_t (*CtxGet)(Self * self, const char* name, uint32_t nameLength, NrVariant* value);                          \
    int32_t (*CtxGetDef)(Self * self, const char* name, uint32_t nameLength, const NrVariant* def, NrVariant* value); \
    int32_t (*CtxPut)(Self * self, const char* name, uint32_t nameLength, const NrVariant* value);

#define NR_DISCOUNT_BASE_SLOTS(Self)                                                                                  \
    int32_t (*IsZero)(Self * self, int32_t * zero);                                                                   \
    int32_t (*NotZero)(Self * self, int32_t * notZero);                                                               \
    int32_t (*Zeroize)(Self * self);                                                                                  \
    int32_t (*CalcByQuantity)(Self * self, NrDiscountCalcResult * result, NrCurrency price, NrQuantas quantity,       \
                              NrCurrency amountDiscount);                                                             \
    int32_t (*CalcByAmount)(Self * self, uint8_t roundMethod, NrDiscountCalcResult * result, NrCurrency price,        \
                            NrCurrency amount, NrQuantas quantum, NrCurrency amountDiscount);                         \
    int32_t (*CalcPriceBeforeAmountDiscount)(Self * self, NrCurrency price, NrCurrency * result);                     \
    int32_t (*CalcAmount)(Self * self, NrCurrency price, NrQuantas quantity, NrCurrency * amount);                    \
    int32_t (*CalcQuantity)(Self * self, uint8_t roundMethod, NrCurrency price, NrCurrency amount, NrQuantas quantum, \
                            NrQuantas * quantity);                                                                    \
    int32_t (*DisplayString)(Self * self, char* buffer, uint32_t capacity, uint32_t* length);

#define NR_LAST_ERROR_SLOT(Self) \
    int32_t (*LastErrorText)(Self * self, char* buffer, uint32_t capacity, uint32_t* length);

typedef struct NrUnknownVtbl {
    NrAbiHeader header;
    NR_UNKNOWN_SLOTS(NrUnknown)
} NrUnknownVtbl;
struct NrUnknown {
    const NrUnknownVtbl* vtbl;
};

/* A byte stream the caller implements for Store and Load: each call moves
 * up to count bytes and reports how many; a negative result is a failure. */
typedef struct NrSequentialStreamVtbl {
    NrAbiHeader header;
    NR_UNKNOWN_SLOTS(NrSequentialStream)
    int32_t (*Read)(NrSequentialStream* self, void* buffer, uint32_t count, uint32_t* done);
    int32_t (*Write)(NrSequentialStream* self, const void* buffer, uint32_t count, uint32_t* done);
} NrSequentialStreamVtbl;
struct NrSequentialStream {
    const NrSequentialStreamVtbl* vtbl;
};

/* The stored form of a discount, discount list, payment item or payment
 * list (ask any of them for NR_IID_ISEQSTREAMABLE). GetClassID gives the
 * identifier that names the object's kind in the tagged form; Store writes
 * the object's own form, Load replaces the object's content by one (a
 * failed Load may leave it partly read). */
typedef struct NrSeqStreamableVtbl {
    NrAbiHeader header;
    NR_UNKNOWN_SLOTS(NrSeqStreamable)
    int32_t (*GetClassID)(NrSeqStreamable* self, NrGuid* classId);
    int32_t (*Store)(NrSeqStreamable* self, NrSequentialStream* stream);
    int32_t (*Load)(NrSeqStreamable* self, NrSequentialStream* stream);
    NR_LAST_ERROR_SLOT(NrSeqStreamable)
} NrSeqStreamableVtbl;
struct NrSeqStreamable {
    const NrSeqStreamableVtbl* vtbl;
};

typedef struct NrDiscountVtbl {
    NrAbiHeader header;
    NR_UNKNOWN_SLOTS(NrDiscount)
    NR_WITH_CONTEXT_SLOTS(NrDiscount)
    NR_DISCOUNT_BASE_SLOTS(NrDiscount)
    int32_t (*Copy)(NrDiscount* self, NrDiscount** copy);
    int32_t (*Tag)(NrDiscount* self, NrVariant* tag);
    int32_t (*SetTag)(NrDiscount* self, const NrVariant* tag);
    int32_t (*EqualsTypeValue)(NrDiscount* self, uint8_t type, double value, int32_t* equal);
    int32_t (*Equals)(NrDiscount* self, NrDiscount* other, int32_t* equal);
    int32_t (*Setup)(NrDiscount* self, uint8_t type, NrDiscount** same, double value);
    int32_t (*SetupFrom)(NrDiscount* self, NrDiscount* other, NrDiscount** same);
    int32_t (*SetKind)(NrDiscount* self, uint8_t kind);
    int32_t (*Kind)(NrDiscount* self, uint8_t* kind);
    int32_t (*DiscountType)(NrDiscount* self, uint8_t* type);
    int32_t (*DiscountValue)(NrDiscount* self, double* value);
    NR_LAST_ERROR_SLOT(NrDiscount)
} NrDiscountVtbl;
struct NrDiscount {
    const NrDiscountVtbl* vtbl;
};

/* Implemented by the caller of the matching operations. */
typedef struct NrDiscountMatcherVtbl {
    NrAbiHeader header;
    NR_UNKNOWN_SLOTS(NrDiscountMatcher)
    int32_t (*Matches)(NrDiscountMatcher* self, NrDiscount* discount, int32_t* matches);
} NrDiscountMatcherVtbl;
struct NrDiscountMatcher {
    const NrDiscountMatcherVtbl* vtbl;
};

typedef struct NrDiscountListSnapshotVtbl {
    NrAbiHeader header;
    NR_UNKNOWN_SLOTS(NrDiscountListSnapshot)
    /* Fills up to capacity entries; count gets the number recorded. */
    int32_t (*Data)(NrDiscountListSnapshot* self, NrDiscountSnapshotEntry* entries, uint32_t capacity, uint32_t* count);
    NR_LAST_ERROR_SLOT(NrDiscountListSnapshot)
} NrDiscountListSnapshotVtbl;
struct NrDiscountListSnapshot {
    const NrDiscountListSnapshotVtbl* vtbl;
};

typedef struct NrDiscountListVtbl {
    NrAbiHeader header;
    NR_UNKNOWN_SLOTS(NrDiscountList)
    NR_WITH_CONTEXT_SLOTS(NrDiscountList)
    NR_DISCOUNT_BASE_SLOTS(NrDiscountList)
    int32_t (*Clear)(NrDiscountList* self);
    int32_t (*Assign)(NrDiscountList* self, NrDiscountList* other);
    int32_t (*Equals)(NrDiscountList* self, NrDiscountList* other, int32_t* equal);
    int32_t (*Fold)(NrDiscountList* self, uint8_t* type, double* value, NrCurrency price, NrQuantas quantity);
    int32_t (*FoldForAmount)(NrDiscountList* self, uint8_t* type, double* value, NrCurrency amount);
    int32_t (*Copy)(NrDiscountList* self, NrDiscountList** copy);
    int32_t (*Snapshot)(NrDiscountList* self, NrDiscountListSnapshot** snapshot);
    int32_t (*RestoreFromSnapshot)(NrDiscountList* self, NrDiscountListSnapshot* snapshot);
    int32_t (*Count)(NrDiscountList* self, int32_t* count);
    int32_t (*First)(NrDiscountList* self, NrDiscount** discount);
    int32_t (*Last)(NrDiscountList* self, NrDiscount** discount);
    int32_t (*Get)(NrDiscountList* self, int32_t index, NrDiscount** discount);
    int32_t (*Put)(NrDiscountList* self, int32_t index, NrDiscount* discount);
    int32_t (*Add)(NrDiscountList* self, NrDiscount* discount, NrDiscount* before, NrDiscount** added);
    int32_t (*AddAll)(NrDiscountList* self, NrDiscountList* other, NrDiscount* before);
    int32_t (*AddNew)(NrDiscountList* self, uint8_t type, uint8_t kind, double value, NrDiscount* before,
                      NrDiscount** added);
    int32_t (*Remove)(NrDiscountList* self, NrDiscount* discount, int32_t* removed);
    int32_t (*FindOrAddByKind)(NrDiscountList* self, uint8_t kind, NrDiscount** discount);
    int32_t (*FindOrAddByKindAndTag)(NrDiscountList* self, uint8_t kind, const NrVariant* tag, NrDiscount** discount);
    int32_t (*FindByKind)(NrDiscountList* self, uint8_t kind, NrDiscount* after, NrDiscount** discount);
    int32_t (*FindByKindAndTag)(NrDiscountList* self, uint8_t kind, const NrVariant* tag, NrDiscount** discount,
                                NrDiscount* after);
    int32_t (*HasKind)(NrDiscountList* self, uint8_t kind, int32_t* has);
    int32_t (*FindAllByKind)(NrDiscountList* self, uint8_t kind, NrDiscountList** found);
    int32_t (*ExtractAllByKind)(NrDiscountList* self, uint8_t kind, NrDiscountList** found);
    int32_t (*RemoveAllByKind)(NrDiscountList* self, uint8_t kind, int32_t* removed);
    int32_t (*RemoveAllByKindAndTag)(NrDiscountList* self, uint8_t kind, const NrVariant* tag, int32_t* removed);
    int32_t (*ZeroizeAllByKind)(NrDiscountList* self, uint8_t kind, int32_t* zeroized);
    int32_t (*ZeroizeAllByKindAndTag)(NrDiscountList* self, uint8_t kind, const NrVariant* tag, int32_t* zeroized);
    int32_t (*RemoveAllMatching)(NrDiscountList* self, NrDiscountMatcher* matcher, int32_t* removed);
    int32_t (*ExtractAllMatching)(NrDiscountList* self, NrDiscountMatcher* matcher, NrDiscountList** found);
    int32_t (*FindAllMatching)(NrDiscountList* self, NrDiscountMatcher* matcher, NrDiscountList** found);
    int32_t (*ZeroizeAllMatching)(NrDiscountList* self, NrDiscountMatcher* matcher, int32_t* zeroized);
    int32_t (*DifferenceWith)(NrDiscountList* self, NrDiscountList* other, NrDiscountList** difference);
    NR_LAST_ERROR_SLOT(NrDiscountList)
} NrDiscountListVtbl;
struct NrDiscountList {
    const NrDiscountListVtbl* vtbl;
};

typedef struct NrPaymentItemVtbl {
    NrAbiHeader header;
    NR_UNKNOWN_SLOTS(NrPaymentItem)
    NR_WITH_CONTEXT_SLOTS(NrPaymentItem)
    int32_t (*Copy)(NrPaymentItem* self, NrPaymentItem** copy);
    int32_t (*GetItemRecord)(NrPaymentItem* self, NrPaymentItemRecord* record);
    int32_t (*GetTag)(NrPaymentItem* self, NrVariant* tag);
    int32_t (*SetTag)(NrPaymentItem* self, const NrVariant* tag);
    int32_t (*Equals)(NrPaymentItem* self, NrPaymentItem* other, int32_t* equal);
    int32_t (*GetItemCode)(NrPaymentItem* self, NrVariant* code);
    int32_t (*SetItemCode)(NrPaymentItem* self, const NrVariant* code);
    int32_t (*GetItemName)(NrPaymentItem* self, char* buffer, uint32_t capacity, uint32_t* length);
    int32_t (*SetItemName)(NrPaymentItem* self, const char* name, uint32_t length);
    int32_t (*GetItemType)(NrPaymentItem* self, uint8_t* type);
    int32_t (*SetItemType)(NrPaymentItem* self, uint8_t type);
    int32_t (*GetItemVAT)(NrPaymentItem* self, NrVariant* vat);
    int32_t (*SetItemVAT)(NrPaymentItem* self, const NrVariant* vat);
    int32_t (*GetDiscountsDisabled)(NrPaymentItem* self, int32_t* disabled);
    int32_t (*SetDiscountsDisabled)(NrPaymentItem* self, int32_t disabled);
    int32_t (*GetBonusAwardDisabled)(NrPaymentItem* self, int32_t* disabled);
    int32_t (*SetBonusAwardDisabled)(NrPaymentItem* self, int32_t disabled);
    int32_t (*GetEcrItemType)(NrPaymentItem* self, int32_t* value);
    int32_t (*SetEcrItemType)(NrPaymentItem* self, int32_t value);
    int32_t (*GetEcrItemPaymentMode)(NrPaymentItem* self, int32_t* value);
    int32_t (*SetEcrItemPaymentMode)(NrPaymentItem* self, int32_t value);
    int32_t (*GetEcrItemTaxSystem)(NrPaymentItem* self, int32_t* value);
    int32_t (*SetEcrItemTaxSystem)(NrPaymentItem* self, int32_t value);
    int32_t (*AmountDiscount)(NrPaymentItem* self, NrCurrency* amount);
    int32_t (*SetAmountDiscount)(NrPaymentItem* self, NrCurrency amount, NrCurrency* taken);
    int32_t (*IncAmountDiscount)(NrPaymentItem* self, NrCurrency delta, NrCurrency* taken);
    int32_t (*QuantityFractionQuantum)(NrPaymentItem* self, NrQuantas* quantum);
    int32_t (*SetQuantityFractionQuantum)(NrPaymentItem* self, NrQuantas quantum);
    int32_t (*QuantityRoundMethod)(NrPaymentItem* self, uint8_t* method);
    int32_t (*SetQuantityRoundMethod)(NrPaymentItem* self, uint8_t method);
    int32_t (*SetBasePrice)(NrPaymentItem* self, NrCurrency price);
    int32_t (*SetQuantity)(NrPaymentItem* self, NrQuantas quantity);
    int32_t (*SetFltQuantity)(NrPaymentItem* self, double quantity);
    int32_t (*SetAmount)(NrPaymentItem* self, NrCurrency amount);
    int32_t (*BaseAmount)(NrPaymentItem* self, NrCurrency* amount);
    int32_t (*AmountToPay)(NrPaymentItem* self, NrCurrency* amount);
    int32_t (*SetDiscounts)(NrPaymentItem* self, NrDiscountList* list);
    int32_t (*AddDiscount)(NrPaymentItem* self, uint8_t kind, uint8_t type, double value, NrDiscount** discount);
    int32_t (*SetDiscount)(NrPaymentItem* self, uint8_t kind, uint8_t type, double value, NrDiscount** discount);
    int32_t (*RemoveDiscountByKind)(NrPaymentItem* self, uint8_t kind);
    int32_t (*RemoveDiscount)(NrPaymentItem* self, NrDiscount* discount);
    int32_t (*ZeroizeDiscount)(NrPaymentItem* self, uint8_t kind, int32_t* zeroized);
    int32_t (*HasDiscount)(NrPaymentItem* self, uint8_t kind, int32_t* has);
    int32_t (*GetDiscount)(NrPaymentItem* self, uint8_t kind, uint8_t* type, double* value, int32_t* found);
    int32_t (*FoldDiscount)(NrPaymentItem* self, uint8_t* type, double* value);
    int32_t (*RecalcMode)(NrPaymentItem* self, uint8_t* mode);
    int32_t (*SetRecalcMode)(NrPaymentItem* self, uint8_t mode);
    int32_t (*BasePrice)(NrPaymentItem* self, NrCurrency* price);
    int32_t (*Price)(NrPaymentItem* self, NrCurrency* price);
    int32_t (*PriceBeforeAmountDiscount)(NrPaymentItem* self, NrCurrency* price);
    int32_t (*Quantity)(NrPaymentItem* self, NrQuantas* quantity);
    int32_t (*QuantityWithoutDiscount)(NrPaymentItem* self, NrQuantas* quantity);
    int32_t (*FltQuantity)(NrPaymentItem* self, double* quantity);
    int32_t (*AmountDue)(NrPaymentItem* self, NrCurrency* amount);
    int32_t (*AmountDueWithoutDiscount)(NrPaymentItem* self, NrCurrency* amount);
    int32_t (*PriceDiscount)(NrPaymentItem* self, NrCurrency* discount);
    int32_t (*DiscountList)(NrPaymentItem* self, NrDiscountList** list);
    int32_t (*SetDiscountList)(NrPaymentItem* self, NrDiscountList* list);
    int32_t (*Recalculate)(NrPaymentItem* self);
    int32_t (*CalcRefundAmount)(NrPaymentItem* self, NrQuantas refunded, NrCurrency* amount);
    int32_t (*CalcPartialPayment)(NrPaymentItem* self, NrCurrency* amount, uint8_t roundMethod, NrQuantas* quantity);
    int32_t (*CalcPartialCost)(NrPaymentItem* self, NrQuantas quantity, NrCurrency* cost);
    NR_LAST_ERROR_SLOT(NrPaymentItem)
} NrPaymentItemVtbl;
struct NrPaymentItem {
    const NrPaymentItemVtbl* vtbl;
};

typedef struct NrPaymentListVtbl {
    NrAbiHeader header;
    NR_UNKNOWN_SLOTS(NrPaymentList)
    NR_WITH_CONTEXT_SLOTS(NrPaymentList)
    int32_t (*Copy)(NrPaymentList* self, NrPaymentList** copy);
    int32_t (*Count)(NrPaymentList* self, int32_t* count);
    int32_t (*First)(NrPaymentList* self, NrPaymentItem** item);
    int32_t (*Get)(NrPaymentList* self, int32_t index, NrPaymentItem** item);
    int32_t (*ReplaceItem)(NrPaymentList* self, int32_t index, NrPaymentItem* item, NrPaymentItem** old);
    int32_t (*Add)(NrPaymentList* self, NrPaymentItem* item);
    int32_t (*AddItem)(NrPaymentList* self, uint8_t roundMethod, NrUnknown* context, NrPaymentItem** item,
                       NrCurrency basePrice, NrQuantas quantum);
    int32_t (*IndexOfItem)(NrPaymentList* self, NrPaymentItem* item, int32_t* index);
    int32_t (*RemoveItemAtIndex)(NrPaymentList* self, int32_t index);
    int32_t (*Remove)(NrPaymentList* self, NrPaymentItem* item);
    int32_t (*Contains)(NrPaymentList* self, NrPaymentItem* item, int32_t* contains);
    int32_t (*Equals)(NrPaymentList* self, NrPaymentList* other, int32_t* equal);
    int32_t (*Recalculate)(NrPaymentList* self);
    int32_t (*GetPaymentTypeCode)(NrPaymentList* self, int32_t* code);
    int32_t (*SetPaymentTypeCode)(NrPaymentList* self, int32_t code);
    int32_t (*GetPaymentTypeDetail)(NrPaymentList* self, NrVariant* detail);
    int32_t (*SetPaymentTypeDetail)(NrPaymentList* self, const NrVariant* detail);
    int32_t (*GetAmountPaid)(NrPaymentList* self, NrCurrency* amount);
    int32_t (*SetAmountPaid)(NrPaymentList* self, NrCurrency amount);
    int32_t (*AmountDue)(NrPaymentList* self, NrCurrency* amount);
    int32_t (*AmountDueWithoutDiscount)(NrPaymentList* self, NrCurrency* amount);
    int32_t (*AmountToPay)(NrPaymentList* self, NrCurrency* amount);
    int32_t (*IsAmountPaidProvided)(NrPaymentList* self, int32_t* provided);
    int32_t (*ClearAmountPaid)(NrPaymentList* self);
    int32_t (*AmountDiscount)(NrPaymentList* self, NrCurrency* amount);
    int32_t (*SetAmountDiscount)(NrPaymentList* self, NrCurrency total, NrCurrency* taken);
    int32_t (*IncAmountDiscount)(NrPaymentList* self, NrCurrency delta, NrCurrency* taken);
    NR_LAST_ERROR_SLOT(NrPaymentList)
} NrPaymentListVtbl;
struct NrPaymentList {
    const NrPaymentListVtbl* vtbl;
};

#ifdef __cplusplus
}
#endif

#endif
