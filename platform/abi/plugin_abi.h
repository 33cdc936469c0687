/* What a plug-in library (libAFP*.so in the installation's plugins folder)
 * exports and the records it exchanges with the workstation program.
 *
 * Every export is optional and is looked up by its name (the Plugin...
 * names below); the host calls it at the matching application event. BOOL
 * arguments are -1 for true and 0 for false; an int result counts as true
 * when it is not zero. Money as int64 is in 1/10000 of the currency, volumes
 * as double are litres, times are days since 1899-12-30. Texts are 1251,
 * zero-terminated. No exception may leave an export: a plug-in written in
 * C++ catches everything itself (the host guards each call as well).
 *
 * Every record either side hands over opens with NrAbiHeader; a reader
 * touches a field only when the writer's level carries it. */
#ifndef NR_PLUGIN_ABI_H
#define NR_PLUGIN_ABI_H

#include <stdint.h>

#include "platform/abi/abi_header.h"
#include "platform/abi/host_callbacks_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NR_PLUGIN_INTERFACE 4 /* the first argument of PluginInitialize */

/* The library's version text (what a version resource holds elsewhere):
 * an optional exported zero-terminated 1251 text of at most
 * NR_PLUGIN_VERSION_MAX characters, declared with NR_PLUGIN_VERSION("1.2.3.4").
 * The host logs it when the plug-in is loaded. */
#define NR_PLUGIN_VERSION_SYMBOL "PluginVersion"
#define NR_PLUGIN_VERSION_MAX 64
#ifdef __cplusplus
#define NR_PLUGIN_VERSION(text) extern "C" NR_ABI_EXPORT const char PluginVersion[] = text
#else
#define NR_PLUGIN_VERSION(text) NR_ABI_EXPORT const char PluginVersion[] = text
#endif
#define NR_PLUGIN_NODE_LEVEL 1u

/* A menu item (owned by the plug-in). The host's menu entry tag holds the
 * plug-in's position in the list in the upper 16 bits, the id below. */
typedef struct NrPluginMenuItem {
    NrAbiHeader header;
    int16_t id;
    const char* caption;
    const struct NrPluginMenuItem* next;
} NrPluginMenuItem;

#define NR_HOTKEY_SHIFT 1
#define NR_HOTKEY_ALT 2
#define NR_HOTKEY_CTRL 4

typedef struct NrPluginHotKey {
    NrAbiHeader header;
    int16_t keyCode;
    uint8_t modifiers; /* NR_HOTKEY_* */
    void (*function)(void);
    const struct NrPluginHotKey* next;
} NrPluginHotKey;

/* The cumulative discount request (host-owned). */
typedef struct NrCumulativeDiscountRequest {
    NrAbiHeader header;
    int32_t forAccount; /* 0 a magnetic card, 1 a client account */
    int32_t number;     /* card or client number */
    int32_t fuelingPoint;
    int32_t pumpId;
    int32_t productCode;
    double volume;      /* litres */
    int64_t price;
    uint8_t discountType; /* answer, preset 1 */
    double discountValue; /* answer, preset 0 */
} NrCumulativeDiscountRequest;

/* One ware of a receipt before it is registered (host-owned). */
typedef struct NrPluginWareNode {
    NrAbiHeader header;
    const struct NrPluginWareNode* next;
    int32_t wareCode;
    double quantity;
    double unitPrice; /* before the discount */
    double amount;    /* after the discount */
} NrPluginWareNode;

typedef void (*NrEcrLineCallback)(void* context, const char* line);

/* ---- Exports ---- */
typedef int32_t (*PluginInitializeFn)(int32_t interfaceVersion, const char* installFolder, int32_t shiftOpen,
                                      const NrPluginHost* host, int32_t workstation, int32_t adminMode);
typedef int32_t (*PluginInitFn)(const char* installFolder, int32_t shiftOpen, const NrPluginHost* host,
                                int32_t workstation);
typedef void (*PluginSetDatabasePathFn)(const char* databaseFolder, void* database);
typedef const NrPluginHotKey* (*PluginGetHotKeyFunctionsFn)(void);
typedef void (*PluginNotifyFn)(void); /* PluginFini, PluginOpeningRelay ... PluginPeriodicFunction */
typedef void (*PluginSetMainFormHandleFn)(void* handle);
typedef void (*PluginGetMenuItemsFn)(const NrPluginMenuItem** first);
typedef void (*PluginMenuFunctionFn)(int32_t id);
typedef void (*PluginRecordDozeFn)(double time, int32_t paymentType, int32_t productCode, int32_t tank,
                                   int32_t fuelingPoint, int32_t pump, double volume, int64_t price,
                                   int64_t discountPerLitre, double density, int32_t printed, int32_t paymentInfo,
                                   const char* paymentText, int32_t additionalInfo);
typedef void (*PluginRecordEventFn)(const void* record, int32_t length);
typedef void (*PluginPeerFn)(int32_t peer); /* OnLinkSession(Sync), OnConfigInstalled, ShowCumulativeDiscountInfo */
typedef void (*PluginAfterLinkSessionFn)(int32_t peer, int32_t succeeded);
typedef int32_t (*PluginGetDiscountByQtyFn)(int32_t productCode, int32_t quantityMl, int64_t price,
                                            uint8_t* discountType, double* discountValue);
typedef int32_t (*PluginGetCumulativeDiscountFn)(int32_t productCode, int32_t card, uint8_t* discountType,
                                                 double* discountValue);
typedef int32_t (*PluginGetCumulativeDiscount2Fn)(NrCumulativeDiscountRequest* request);
typedef int32_t (*PluginStartingPrepayJob3Fn)(int32_t paymentType, int32_t productCode, int32_t tank,
                                              int32_t fuelingPoint, int32_t pumpId, double volume, double amount,
                                              double price, int32_t one, double discountedPrice,
                                              int32_t* couponCount, int32_t* accountId, int32_t messageCapacity,
                                              char* message);
typedef int32_t (*PluginStartingPrepayJob2Fn)(int32_t paymentType, int32_t productCode, int32_t tank,
                                              int32_t fuelingPoint, int32_t pumpId, double volume,
                                              double discountPerLitre, double discountedPrice, int32_t* couponCount,
                                              int32_t* accountId);
typedef int32_t (*PluginStartingPrepayJobFn)(int32_t paymentType, int32_t productCode, int32_t tank,
                                             int32_t fuelingPoint, int32_t pumpId, double volume,
                                             int64_t discountPerLitre, int64_t discountedPrice, int32_t* couponCount,
                                             int32_t* accountId);
typedef int32_t (*PluginHandleMagneticStrip2Fn)(const char* strip, int32_t productCode, int32_t context1,
                                                int32_t context2, int32_t* paymentType, int32_t* useRule,
                                                uint8_t* discountType, double* discountValue, const char** answer);
typedef int32_t (*PluginHandleMagneticStripFn)(const char* strip, int32_t productCode, int32_t* paymentType,
                                               int32_t* useRule, uint8_t* discountType, double* discountValue,
                                               int32_t* answer);
#define NR_PLUGIN_BARCODE_ANSWER_CAPACITY 1024
typedef int32_t (*PluginHandleBarcodeFn)(const char* barcode, int32_t productCode, int32_t* paymentType,
                                         int32_t* useRule, uint8_t* discountType, double* discountValue,
                                         char* answer /* NR_PLUGIN_BARCODE_ANSWER_CAPACITY bytes */);
typedef int32_t (*PluginTextHookFn)(const char* text); /* BarcodeHookBeforeShop, HandleBarcodeWhenInactive */
#define NR_PLUGIN_TRANSFORM_CAPACITY 8192
typedef int32_t (*PluginTransformBarcodeFn)(char* buffer, int32_t capacity);
typedef int32_t (*PluginTransformMagneticStripFn)(const char* strip, char* output, int32_t capacity);
typedef int32_t (*PluginWareHookBeforeSellFn)(int32_t wareCode, const char** message);
typedef void (*PluginBeforeSellOrRetWaresFn)(int32_t isReturn, int32_t paymentType, double total,
                                             const NrPluginWareNode* first, const char** message);
typedef void (*PluginGetEcrReport2Fn)(const char* reportName, int32_t lineWidth, NrEcrLineCallback callback,
                                      void* context);
typedef void (*PluginOnAppExceptionFn)(const char* message);

#ifdef __cplusplus
}
#endif

#endif
