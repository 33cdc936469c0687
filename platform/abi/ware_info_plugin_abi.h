/* What a warehouse plug-in library (libSPF*.so in the plugins folder of the
 * warehouse program's installation) exports, and the records it exchanges
 * with the program. Today its one service tells about a ware by its barcode
 * (names, description, producer, country), say from an internet catalogue.
 *
 * Both exports are optional and are looked up by name. Texts are code page
 * 1251, zero-terminated; every buffer the plug-in writes comes with its
 * length in bytes, the terminating zero included. Every record opens with
 * NrAbiHeader (size and level first). No exception may leave an export.
 *
 * The answer is a run of key/value records written into the host's buffer:
 *
 *   key NUL value NUL key NUL value NUL ... NUL
 *
 * An empty key (a lone NUL where a key would start) closes one answer
 * element; a plug-in may write several elements, each closed. Keys are
 * found in any letter case. Known keys:
 *
 *   ServiceSuccess       "1" (true) or "0": the element is a successful answer
 *   ServiceErrorMessage  an error to report (may be empty)
 *   WareNames            a candidate ware name; the key repeats, once a name
 *   WareDesc             description
 *   WareProducer         producer
 *   WareCountry          country of origin
 *
 * Unknown keys are ignored. answerLength says how many bytes of the buffer
 * the plug-in used; a run that does not end at a closed element is
 * malformed and the host reports it as an error. */
#ifndef NR_WARE_INFO_PLUGIN_ABI_H
#define NR_WARE_INFO_PLUGIN_ABI_H

#include <stdint.h>

#include "platform/abi/abi_header.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NR_WARE_PLUGIN_LEVEL 1u

/* The optional exported version text (at most NR_WARE_PLUGIN_VERSION_MAX
 * characters); the host logs it at load. */
#define NR_WARE_PLUGIN_VERSION_SYMBOL "PluginVersion"
#define NR_WARE_PLUGIN_VERSION_MAX 64

/* PluginInit's argument (host-owned, valid during the call). */
typedef struct NrWarePluginInit {
    NrAbiHeader header;
    int32_t reserved;          /* always 0 */
    const char* installFolder; /* the installation folder */
} NrWarePluginInit;

/* PluginGetWareInfoByBarcode's argument (host-owned, valid during the call). */
typedef struct NrWareInfoRequest {
    NrAbiHeader header;
    const char* barcode;     /* the scanned barcode */
    char* answer;            /* the key/value records (above) */
    uint32_t answerCapacity; /* bytes the host gave for answer */
    uint32_t answerLength;   /* bytes the plug-in wrote, preset 0 */
    char* error;             /* an error text, preset empty */
    uint32_t errorCapacity;  /* bytes the host gave for error */
} NrWareInfoRequest;

/* 0: the plug-in refuses to work (the host unloads it); else ready. */
typedef int32_t (*NrWarePluginInitFn)(const NrWarePluginInit* params);
/* Non-zero: answered (answer holds the records); 0: failed (error says why). */
typedef int32_t (*NrWareInfoByBarcodeFn)(NrWareInfoRequest* request);

#define NR_WARE_PLUGIN_INIT_SYMBOL "PluginInit"
#define NR_WARE_INFO_BY_BARCODE_SYMBOL "PluginGetWareInfoByBarcode"

#ifdef __cplusplus
}
#endif

#endif
