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
