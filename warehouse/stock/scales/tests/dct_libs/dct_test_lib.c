/* Test terminal libraries in plain C that know nothing but platform/abi;
 * one source, one library per behaviour:
 *   DCT_PLAIN     no driver information, configure answers -3, a table of
 *                 version 1 whose extended entry is set all the same, no
 *                 error texts; two records
 *   DCT_ERRTEXT   a description, configure answers -5 (cancelled), a table
 *                 of version 2 without the clear entry's success (-6), the
 *                 ware table entries missing, an error text through DctErr
 *                 that fills the whole buffer it is given, remove -7
 *   DCT_NOMARKER  everything but the marker
 *   DCT_NOINIT    the marker alone */
#include <string.h>

#include "platform/abi/dct_driver_abi.h"

#if !defined(DCT_NOINIT)

static void TestClose(int32_t handle, const NrDctFunctionTable* table)
{
    (void)handle;
    (void)table;
}

static int32_t TestEnumerate(int32_t handle, NrDctEnumProc callback, void* context, int32_t flag)
{
    (void)handle;
    (void)flag;
    callback(context, "4600000000017", 13, 2.0);
    callback(context, "abc:5", 5, 1.5);
    return 0;
}

static int32_t TestEnumerateEx(int32_t handle, NrDctEnumProcEx callback, void* context, int32_t flag)
{
    (void)handle;
    (void)flag;
    callback(context, "4600000000017", 13, 2.0, 10.0);
    return 0;
}

static int32_t TestClear(int32_t handle)
{
    (void)handle;
#if defined(DCT_ERRTEXT)
    return -6;
#else
    return 0;
#endif
}

#if !defined(DCT_ERRTEXT)
static int32_t TestBegin(int32_t handle, int32_t flag)
{
    (void)handle;
    (void)flag;
    return 0;
}

static int32_t TestAddWare(int32_t handle, const char* code, uint32_t codeLength, const char* name,
                           uint32_t nameLength, const char* name2, uint32_t name2Length, double quantity,
                           const char* barcodes, uint32_t barcodesLength)
{
    (void)handle;
    (void)code;
    (void)codeLength;
    (void)name;
    (void)nameLength;
    (void)name2;
    (void)name2Length;
    (void)quantity;
    (void)barcodes;
    (void)barcodesLength;
    return 0;
}

static int32_t TestEnd(int32_t handle)
{
    (void)handle;
    return 0;
}
#endif

#if defined(DCT_ERRTEXT)
static const NrDctFunctionTable g_table = {{sizeof(NrDctFunctionTable), NR_DCT_LEVEL}, 2, TestClose, TestClear,
                                           TestEnumerate, 0, 0, 0, TestEnumerateEx};
#else
static const NrDctFunctionTable g_table = {{sizeof(NrDctFunctionTable), NR_DCT_LEVEL}, 1, TestClose, TestClear,
                                           TestEnumerate, TestBegin, TestAddWare, TestEnd, TestEnumerateEx};
#endif

NR_ABI_EXPORT int32_t DctInit(int32_t terminalId, const char* dataFolder, uint32_t dataFolderLength,
                              const NrDctFunctionTable** table, int32_t* handle)
{
    (void)dataFolder;
    (void)dataFolderLength;
    if (terminalId < 0)
        return -7;
    if (terminalId == 99)
        return -4;
    *table = &g_table;
    *handle = terminalId + 1000;
    return 0;
}

NR_ABI_EXPORT int32_t DctConfigure(int32_t terminalId, const char* dataFolder, uint32_t dataFolderLength)
{
    (void)terminalId;
    (void)dataFolder;
    (void)dataFolderLength;
#if defined(DCT_ERRTEXT)
    return -5;
#else
    return -3;
#endif
}

#if defined(DCT_ERRTEXT)
NR_ABI_EXPORT void DctGetDriverInfo(NrDctDriverInfo* info)
{
    /* "Тестовый ТСД" in code page 1251. */
    static const char text[] = "\xD2\xE5\xF1\xF2\xEE\xE2\xFB\xE9 \xD2\xD1\xC4";
    memcpy(info->description, text, sizeof text);
}

NR_ABI_EXPORT int32_t DctRemove(int32_t terminalId, const char* dataFolder, uint32_t dataFolderLength)
{
    (void)terminalId;
    (void)dataFolder;
    (void)dataFolderLength;
    return -7;
}

/* Fills the whole buffer with "E" and no terminating zero: the host must
 * not read past what it gave. */
NR_ABI_EXPORT int32_t DctErr(int32_t handle, int32_t* reserved, char* buffer, uint32_t bufferCapacity)
{
    (void)handle;
    (void)reserved;
    memset(buffer, 'E', bufferCapacity);
    return 0;
}
#endif

#endif /* DCT_NOINIT */

#if !defined(DCT_NOMARKER)
NR_ABI_EXPORT void LoadDctLibrary(void) {}
#endif
