/* What a data-collection terminal's driver library (lib*.so in the drivers/dct
 * folder of the warehouse program's installation) exports, and the function
 * table it hands back for each terminal it opens. The program configures
 * terminals through it, writes the ware table into them and reads back
 * what they collected (a barcode, or a barcode, a colon and a ware code,
 * with a quantity and, in the extended reading, a sum).
 *
 * The library is marked as a terminal driver by the export
 * NR_DCT_MARKER_SYMBOL, which is never called; every other export is
 * optional and looked up by name. Plain C calls only. Texts are code page
 * 1251; every text passed comes with its length in bytes (no terminating
 * zero counted, though one follows), and every buffer the library writes
 * comes with its capacity in bytes. Records and the table open with
 * NrAbiHeader (size and level first). No exception may leave an entry.
 *
 * Result codes: 0 success, a negative code otherwise:
 *   -1 buffer too small   -2 bad record number   -3 closing the link failed
 *   -4 opening a session failed   -5 configuration error (as the result of
 *   NR_DCT_CONFIGURE_SYMBOL: the user cancelled)   -6 terminal not connected
 *   or not set up   -7 bad driver identifier   -8 data file missing or wrong
 *   -9 bad driver handle   -10 not supported by the terminal. */
#ifndef NR_DCT_DRIVER_ABI_H
#define NR_DCT_DRIVER_ABI_H

#include <stdint.h>

#include "platform/abi/abi_header.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NR_DCT_LEVEL 1u

#define NR_DCT_DESCRIPTION_CAPACITY 256u
#define NR_DCT_LIBRARY_DATA_SIZE 264u

/* Filled by NR_DCT_GET_DRIVER_INFO_SYMBOL; the host zero-fills it and sets
 * the header first. */
typedef struct NrDctDriverInfo {
    NrAbiHeader header;
    char libraryData[NR_DCT_LIBRARY_DATA_SIZE];     /* the library's own; the host never reads it */
    char description[NR_DCT_DESCRIPTION_CAPACITY];  /* zero-terminated, at most 255 bytes */
} NrDctDriverInfo;

/* One collected record, called synchronously from an enumerate entry. */
typedef void (*NrDctEnumProc)(void* context, const char* text, uint32_t textLength, double quantity);
typedef void (*NrDctEnumProcEx)(void* context, const char* text, uint32_t textLength, double quantity,
                                double sum);

/* One open terminal's entries; owned by the library, valid until close. A
 * null entry is not supported. Flags are 0 (false) or non-zero (true). */
typedef struct NrDctFunctionTable NrDctFunctionTable;
struct NrDctFunctionTable {
    NrAbiHeader header;
    int32_t version; /* 2 and later: enumerateEx is usable */
    /* Closes the terminal; its result is ignored. */
    void (*close)(int32_t handle, const NrDctFunctionTable* table);
    int32_t (*clearData)(int32_t handle);
    int32_t (*enumerate)(int32_t handle, NrDctEnumProc callback, void* context, int32_t flag);
    /* flag true: the terminal's ware table is emptied first. */
    int32_t (*beginWareTable)(int32_t handle, int32_t flag);
    /* barcodes: "barcode:multiplier" items joined by "|". */
    int32_t (*addWare)(int32_t handle, const char* code, uint32_t codeLength, const char* name,
                       uint32_t nameLength, const char* name2, uint32_t name2Length, double quantity,
                       const char* barcodes, uint32_t barcodesLength);
    int32_t (*endWareTable)(int32_t handle);
    int32_t (*enumerateEx)(int32_t handle, NrDctEnumProcEx callback, void* context, int32_t flag);
};

/* The marker: present in every terminal driver library, never called. */
#define NR_DCT_MARKER_SYMBOL "LoadDctLibrary"
typedef void (*NrDctMarkerFn)(void);

#define NR_DCT_GET_DRIVER_INFO_SYMBOL "DctGetDriverInfo"
typedef void (*NrDctGetDriverInfoFn)(NrDctDriverInfo* info);

/* Opens a terminal: the library stores its table and a handle. dataFolder is
 * the station's data folder, where the library keeps its per-terminal
 * settings under the terminal identifier. */
#define NR_DCT_INIT_SYMBOL "DctInit"
typedef int32_t (*NrDctInitFn)(int32_t terminalId, const char* dataFolder, uint32_t dataFolderLength,
                               const NrDctFunctionTable** table, int32_t* handle);

/* The library's own settings dialog for a terminal: -5 when cancelled. */
#define NR_DCT_CONFIGURE_SYMBOL "DctConfigure"
typedef int32_t (*NrDctConfigureFn)(int32_t terminalId, const char* dataFolder, uint32_t dataFolderLength);

/* Drops the settings of a terminal being deleted. */
#define NR_DCT_REMOVE_SYMBOL "DctRemove"
typedef int32_t (*NrDctRemoveFn)(int32_t terminalId, const char* dataFolder, uint32_t dataFolderLength);

/* The last error text of a terminal, zero-terminated, written into the
 * host's buffer of bufferCapacity bytes (preset to an empty text). reserved
 * is preset to 0 and ignored. The result is ignored. */
#define NR_DCT_ERR_SYMBOL "DctErr"
typedef int32_t (*NrDctErrFn)(int32_t handle, int32_t* reserved, char* buffer, uint32_t bufferCapacity);

#ifdef __cplusplus
}
#endif

#endif
