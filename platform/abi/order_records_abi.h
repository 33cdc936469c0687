/* Records of the external order services that the host prepares for a
 * driver: the state of an order's fuelling and the card transaction's
 * parameters. Each opens with NrAbiHeader; header.level carries the
 * record's own version (2 for the order state, 3 for the transaction
 * parameters), and a reader touches a field only when its version has it.
 * The host fills them through InitOrderStateRecord and
 * InitCardTransactionParams (devices/terminals/shared/order_records.h). */
#ifndef NR_ORDER_RECORDS_ABI_H
#define NR_ORDER_RECORDS_ABI_H

#include <stdint.h>

#include "platform/abi/abi_header.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NR_ORDER_STATE_VERSION 2u
#define NR_CARD_TRAN_PARAMS_VERSION 3u
#define NR_ORDER_CARD_VERSION 4u
#define NR_ORDER_VERSION 1u
#define NR_ORDER_TYPE_VERSION 1u

/* How an outdoor terminal's order is to be filled. */
typedef struct NrOrderType {
    NrAbiHeader header;
    uint8_t bySum;      /* 1 by sum, 0 by volume */
    uint8_t byOutput;   /* 1 settled by the actual output */
} NrOrderType;

/* An order of an outdoor terminal (OpenOrder, StartOrder). */
typedef struct NrOrder {
    NrAbiHeader header;
    const NrOrderType* type;  /* or NULL: by volume */
    int32_t fuelingPointId;
    int32_t productCode;
    double price;       /* out: written when the order is accepted */
    int32_t doseMl;     /* below 0: none; computed for an order by sum */
    double sum;         /* computed for an order by volume */
} NrOrder;

/* The card that pays an order. */
typedef struct NrOrderCard {
    NrAbiHeader header;
    int32_t paymentFlags;  /* bit 0 fuel card, 1 loyalty fuel, 2 money card,
                              3 loyalty money, 4 cash card, 6 cash card with discount */
    int32_t reserved;
    const char* cardNumber;
    int32_t value1;        /* level > 2: carried into the job's card data */
    int32_t value2;        /* level > 3: likewise */
} NrOrderCard;

/* The state of an order's fuelling as the host answers it. */
typedef struct NrOrderState {
    NrAbiHeader header;
    int32_t state;
    int32_t reserved;
    int32_t fuelingPointId;
    int32_t productCode;
    int32_t volumeMl;     /* dispensed */
    double amount;        /* of the volume dispensed */
    double price;         /* 0 in states 1 and 2 */
    double answerTime;    /* day count with fraction */
    int32_t jobNumber;    /* version > 1: the pump's current job */
} NrOrderState;

/* A card transaction's parameters (in for a start, out for the refund
 * queries, in for a performed refund). */
typedef struct NrCardTranParams {
    NrAbiHeader header;
    int32_t productCode;
    uint8_t paidByMoney;  /* 1: by money (not by quantity) */
    double price;
    int32_t doseMl;
    double sum;
    const char* receiptText;  /* driver-owned, or NULL */
    int32_t receiptDataLength;
    const void* receiptData;  /* carried into the registered debit and back */
    int32_t paymentType;      /* version > 1: of the registered debit */
} NrCardTranParams;

#ifdef __cplusplus
}
#endif

#endif
