/* The bank's loyalty control ("PCX"): an outside maker's library that the
 * bank terminal driver finds with dlopen and asks for its table through the
 * export NR_PCX_CONTROL_ENTRY. Without a registered library the driver runs
 * without the loyalty programme.
 *
 * Conventions:
 *   - Every member returns a status: 0 when the call itself worked, any
 *     other value when it failed; the failure's text is then read with
 *     FailureText. Result codes of the loyalty host are separate out
 *     values (0 success, others the host's refusals).
 *   - Texts are zero-terminated UTF-8. Texts the control returns stay valid
 *     until the next call on the same control.
 *   - Objects (requests, responses, items, extensions, transactions) are
 *     made by the control. Every object the caller receives (NewObject, an
 *     object property, an item by index, FindCardInfoItem) is a reference
 *     the caller gives back with Release; an object added to another is
 *     kept by it.
 *   - The objects' members are reached late bound, by dispatch identifier
 *     (NR_PCX_ID_* below), through Get, Put and Invoke.
 *   - The control is used by one thread at a time.
 *
 * Example:
 *   NrPcxControl* c; NrPcxObject* req; int32_t code;
 *   table->Create(&c);
 *   table->NewObject(c, NR_PCX_NEW_INFO_REQUEST, &req);
 *   NrPcxValue v = {NR_PCX_TEXT, 0, 0, "ABCD", 0};
 *   table->Put(c, req, NR_PCX_ID_CLIENT_ID, &v);
 *   ... table->GetInfo(c, req, resp, &code); table->Release(c, req); */
#ifndef NR_PCX_CONTROL_ABI_H
#define NR_PCX_CONTROL_ABI_H

#include <stdint.h>

#include "platform/abi/abi_header.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Level 2 adds the echo request; a level-1 table ends at Release. */
#define NR_PCX_CONTROL_LEVEL 2u
#define NR_PCX_CONTROL_LEVEL_ECHO 2u
#define NR_PCX_CONTROL_ENTRY "NrPcxControlEntry"

typedef struct NrPcxControl NrPcxControl;
typedef struct NrPcxObject NrPcxObject;

#define NR_PCX_EMPTY 0
#define NR_PCX_INT 1
#define NR_PCX_FLOAT 2
#define NR_PCX_TEXT 3
#define NR_PCX_OBJECT 4

typedef struct NrPcxValue {
    int32_t type;
    int32_t intValue;
    double floatValue;
    const char* text;
    NrPcxObject* object;
} NrPcxValue;

/* Settings of the control (PutText / PutInt). */
#define NR_PCX_CONNECTION_STRING 1
#define NR_PCX_TERMINAL 2
#define NR_PCX_LOCATION 3
#define NR_PCX_PARTNER_ID 4
#define NR_PCX_CERT_SUBJECT_NAME 5
#define NR_PCX_BACKGROUND_PERIOD 6
#define NR_PCX_CONNECT_TIMEOUT 7
#define NR_PCX_SEND_RECV_TIMEOUT 8

/* Objects made by NewObject. */
#define NR_PCX_NEW_AUTH_REQUEST 1
#define NR_PCX_NEW_PAYMENT_ITEM 2
#define NR_PCX_NEW_CHEQUE_ITEM 3
#define NR_PCX_NEW_AUTH_RESPONSE 4
#define NR_PCX_NEW_TRANSACTION 5
#define NR_PCX_NEW_REFUND_REQUEST 6
#define NR_PCX_NEW_REFUND_RESPONSE 7
#define NR_PCX_NEW_EXTENSION 8
#define NR_PCX_NEW_INFO_REQUEST 9

/* Dispatch identifiers.
 * Requests (info, auth, refund): ClientID 1 (text), ClientIDType 2 (int),
 *   Amount 3, Currency 4 (texts), refunds OrigID 7, OrigTerminal 8,
 *   OrigLocation 9, OrigPartnerID 10 (texts); methods: payment items
 *   count 64 / by index 65, cheque items 66 / 67, extensions 68 / 69,
 *   clear and add: payment items 100 / 101, cheque items 102 / 103,
 *   extensions 104 / 105.
 * AuthResponse: TransactionID 3, Cheque 6, further text 7, Transaction 8
 *   (object or empty), MaxChequePoints 9; card information items count 64
 *   / by index 65, collection 200 (property); emptied by 100, 102, 106
 *   when the counts 64, 66, 70 are positive.
 * RefundResponse: TransactionID 1, Cheque 4, further text 5, Transaction 6;
 *   card information items 64 / 65; payment items 68 / 69; emptied by 100,
 *   102, 104 when the counts 64, 66, 68 are positive.
 * Transaction: ID 1, Terminal 2, Location 3, PartnerID 4, ClientID 5,
 *   ClientIDType 6 (int), DateTime 7 (14 digits yyyymmddhhnnss);
 *   extensions 68 / 69, 104 / 105.
 * ChequeItem: Product 1, Quantity 2 (float), Amount 3 (text).
 * PaymentItem: Means 1, Amount 2.
 * Extension: Type 1, Critical 2 (int); methods AddParam 3 (name, value),
 *   ClearParams 4, name by index 5, value by index 6, ParamCount 7.
 * CardInfoItem: Name 1, Value 2, Type 3, Relation 4.
 * Indices of "by index" methods count from 0. */

typedef struct NrPcxControlTable {
    NrAbiHeader header;
    int32_t (*Create)(NrPcxControl** control);
    void (*Destroy)(NrPcxControl* control);
    const char* (*FailureText)(NrPcxControl* control);
    int32_t (*PutText)(NrPcxControl* control, int32_t setting, const char* value);
    int32_t (*PutInt)(NrPcxControl* control, int32_t setting, int32_t value);
    int32_t (*NewObject)(NrPcxControl* control, int32_t kind, NrPcxObject** object);
    int32_t (*Init)(NrPcxControl* control, int32_t* code);
    int32_t (*Finish)(NrPcxControl* control, int32_t* code);
    int32_t (*Version)(NrPcxControl* control, const char** text);
    int32_t (*GetErrorText)(NrPcxControl* control, int32_t code, const char** text);
    int32_t (*GetErrorDetails)(NrPcxControl* control, int32_t code, const char** text);
    int32_t (*Reverse)(NrPcxControl* control, NrPcxObject* transaction, int32_t* code);
    int32_t (*AuthPoints)(NrPcxControl* control, NrPcxObject* request, NrPcxObject* response, int32_t flags,
                          int32_t* code);
    int32_t (*Refund)(NrPcxControl* control, NrPcxObject* request, NrPcxObject* response, int32_t flags,
                      int32_t* code);
    int32_t (*GetInfo)(NrPcxControl* control, NrPcxObject* request, NrPcxObject* response, int32_t* code);
    /* *item is set to NULL when the collection holds no such item. */
    int32_t (*FindCardInfoItem)(NrPcxControl* control, NrPcxObject* items, const char* name, const char* type,
                                const char* relation, NrPcxObject** item);
    int32_t (*Get)(NrPcxControl* control, NrPcxObject* object, int32_t dispId, NrPcxValue* value);
    int32_t (*Put)(NrPcxControl* control, NrPcxObject* object, int32_t dispId, const NrPcxValue* value);
    int32_t (*Invoke)(NrPcxControl* control, NrPcxObject* object, int32_t dispId, const NrPcxValue* args,
                      int32_t argCount, NrPcxValue* result);
    void (*Release)(NrPcxControl* control, NrPcxObject* object);
    /* Level 2: the component's echo request to its server; *code as Init's. */
    int32_t (*Echo)(NrPcxControl* control, int32_t* code);
} NrPcxControlTable;

typedef const NrPcxControlTable* (*NrPcxControlEntryFn)(void);

#ifdef __cplusplus
}
#endif

#endif
