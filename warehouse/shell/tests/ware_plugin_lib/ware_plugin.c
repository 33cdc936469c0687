/* A test warehouse plug-in in plain C that knows nothing but platform/abi.
 * One source, one library per behaviour (WARE_PLUGIN_<NAME>); texts are
 * 1251 bytes written as escapes. TestPluginInitCalls tells the test how
 * often PluginInit ran in this mapping. */
#include <string.h>

#include "platform/abi/ware_info_plugin_abi.h"

#define EXPORT NR_ABI_EXPORT

static int initCalls;

EXPORT int32_t TestPluginInitCalls(void) { return initCalls; }

/* Each helper only in the variants that call it: an unused static
 * function of the file is a warning (clang), and this file builds with
 * -Werror. */
#if defined(WARE_PLUGIN_ALPHA) || defined(WARE_PLUGIN_BETA)
/* Copies a run of records (with its inner zeros) into the host's buffer. */
static inline int32_t Answer(NrWareInfoRequest* request, const char* records, uint32_t length)
{
    if (request->header.level < NR_WARE_PLUGIN_LEVEL || length > request->answerCapacity)
        return 0;
    memcpy(request->answer, records, length);
    request->answerLength = length;
    return 1;
}
#endif

#if defined(WARE_PLUGIN_FAILS)
static inline void SetError(NrWareInfoRequest* request, const char* text)
{
    strncpy(request->error, text, request->errorCapacity - 1);
    request->error[request->errorCapacity - 1] = '\0';
}
#endif

#define RECORDS(text) text, (uint32_t)(sizeof(text) - 1)

#if defined(WARE_PLUGIN_ALPHA) || defined(WARE_PLUGIN_REFUSES) || defined(WARE_PLUGIN_NOSERVICE)
EXPORT int32_t PluginInit(const NrWarePluginInit* params)
{
    ++initCalls;
#if defined(WARE_PLUGIN_REFUSES)
    (void)params;
    return 0;
#else
    return params->header.level >= NR_WARE_PLUGIN_LEVEL && params->reserved == 0 && params->installFolder[0] != '\0';
#endif
}
#endif

#if defined(WARE_PLUGIN_ALPHA)
NR_ABI_EXPORT const char PluginVersion[] = "1.2.3.4";
/* An element that failed quietly, then the answer with keys in any case:
 * two names ("Молоко Альфа" and the barcode), description, producer,
 * country ("Альфа-Завод", "Россия"). */
EXPORT int32_t PluginGetWareInfoByBarcode(NrWareInfoRequest* request)
{
    char records[512];
    uint32_t n = 0;
    static const char quiet[] = "ServiceSuccess\0" "0\0" "ServiceErrorMessage\0" "\0" "\0";
    memcpy(records + n, quiet, sizeof quiet - 1);
    n += sizeof quiet - 1;
    static const char head[] = "servicesuccess\0" "1\0" "warenames\0" "\xcc\xee\xeb\xee\xea\xee\x20\xc0\xeb\xfc\xf4\xe0\0"
                               "WARENAMES\0";
    memcpy(records + n, head, sizeof head - 1);
    n += sizeof head - 1;
    const size_t code = strlen(request->barcode) + 1;
    memcpy(records + n, request->barcode, code);
    n += (uint32_t)code;
    static const char tail[] = "WareDesc\0" "\0" "wareProducer\0" "\xc0\xeb\xfc\xf4\xe0\x2d\xc7\xe0\xe2\xee\xe4\0"
                               "WareCountry\0" "\xd0\xee\xf1\xf1\xe8\xff\0" "Unknown\0" "x\0" "\0";
    memcpy(records + n, tail, sizeof tail - 1);
    n += sizeof tail - 1;
    return Answer(request, records, n);
}
#endif

#if defined(WARE_PLUGIN_BETA)
/* No PluginInit. A success that still reports an error, a failure with a
 * message that ends the answer, and an element after it never read. */
EXPORT int32_t PluginGetWareInfoByBarcode(NrWareInfoRequest* request)
{
    return Answer(request,
                  RECORDS("ServiceSuccess\0" "1\0" "WareNames\0" "\xcc\xee\xeb\xee\xea\xee\x20\xc1\xe5\xf2\xe0\0"
                          "WareDesc\0" "\xce\xef\xe8\xf1\xe0\xed\xe8\xe5\0"
                          "ServiceErrorMessage\0" "\xc1\xe5\xf2\xe0\x3a\x20\xed\xe5\xf2\x20\xf6\xe5\xed\xfb\0" "\0"
                          "ServiceSuccess\0" "0\0"
                          "ServiceErrorMessage\0" "\xc1\xe5\xf2\xe0\x3a\x20\xea\xe0\xf2\xe0\xeb\xee\xe3\x20\xed\xe5"
                          "\xe4\xee\xf1\xf2\xf3\xef\xe5\xed\0" "\0"
                          "ServiceSuccess\0" "1\0" "WareNames\0" "never\0" "\0"));
}
#endif

#if defined(WARE_PLUGIN_FAILS)
/* Fails with an error text on "1", without one otherwise. */
EXPORT int32_t PluginGetWareInfoByBarcode(NrWareInfoRequest* request)
{
    if (strcmp(request->barcode, "1") == 0)
        SetError(request, "\xc0\xeb\xfc\xf4\xe0\x3a\x20\xed\xe5\xf2\x20\xf1\xe2\xff\xe7\xe8");
    return 0;
}
#endif

#if defined(WARE_PLUGIN_MALFORMED)
/* "1": a value without its zero; "2": a length past the host's buffer. */
EXPORT int32_t PluginGetWareInfoByBarcode(NrWareInfoRequest* request)
{
    if (strcmp(request->barcode, "2") == 0) {
        request->answerLength = request->answerCapacity + 1;
        return 1;
    }
    memcpy(request->answer, "ServiceSuccess\0" "1\0" "WareNames\0" "abc", 30);
    request->answerLength = 30;
    return 1;
}
#endif
