/* A client report library for the tests, in plain C against
 * platform/abi only. CUSTREP_V2 builds interface 2, otherwise interface 1;
 * CUSTREP_NO_PRINT and CUSTREP_NO_CONFIGURE leave an entry out.
 *
 * ShowReport writes one line into the file it is given naming what it
 * received, which the host appends to its stream; PrintReport answers with
 * a value the test can check. When CUSTREP_LOG names a file, each call
 * also appends a line there (the file shown, what printed, what the
 * settings got), so a test sees calls whose results the host drops. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/abi/abi_header.h"
#include "platform/abi/client_report_abi.h"

static void LogCall(const char* what, const char* detail)
{
    const char* log = getenv("CUSTREP_LOG");
    FILE* f = log && log[0] ? fopen(log, "ab") : NULL;
    if (!f) return;
    fprintf(f, "%s %s\n", what, detail ? detail : "(null)");
    fclose(f);
}

#ifdef CUSTREP_V2
NR_ABI_EXPORT void ShowReport(int32_t interfaceVersion, const NrPluginHost* host, const char* fileName)
{
    FILE* f = fileName && fileName[0] ? fopen(fileName, "wb") : NULL;
    LogCall("v2 show", fileName);
    if (!f) return;
    fprintf(f, "v2 interface=%d host=%p level=%u", (int)interfaceVersion, (const void*)host,
            host ? (unsigned)host->header.level : 0u);
    fclose(f);
}
#ifndef CUSTREP_NO_PRINT
NR_ABI_EXPORT int32_t PrintReport(int32_t interfaceVersion, const NrPluginHost* host)
{
    char detail[64];
    snprintf(detail, sizeof detail, "interface=%d host=%p", (int)interfaceVersion, (const void*)host);
    LogCall("v2 print", detail);
    return interfaceVersion == NR_CLIENT_REPORT_INTERFACE_2 && host ? 200 + (int32_t)host->header.level : -1;
}
#endif
#else
NR_ABI_EXPORT void ShowReport(const char* databaseFolder, const char* fileName)
{
    FILE* f = fileName && fileName[0] ? fopen(fileName, "wb") : NULL;
    LogCall("v1 show", fileName);
    if (!f) return;
    fprintf(f, "v1 db=%s", databaseFolder ? databaseFolder : "(null)");
    fclose(f);
}
#ifndef CUSTREP_NO_PRINT
NR_ABI_EXPORT int32_t PrintReport(const char* databaseFolder)
{
    LogCall("v1 print", databaseFolder);
    return databaseFolder ? 100 + (int32_t)strlen(databaseFolder) : -1;
}
#endif
#endif

#ifndef CUSTREP_NO_CONFIGURE
#ifdef CUSTREP_V2
NR_ABI_EXPORT void ConfigureReport(int32_t interfaceVersion, const NrPluginHost* host)
{
    char detail[64];
    snprintf(detail, sizeof detail, "interface=%d host=%p", (int)interfaceVersion, (const void*)host);
    LogCall("v2 configure", detail);
}
#else
NR_ABI_EXPORT void ConfigureReport(const char* databaseFolder) { LogCall("v1 configure", databaseFolder); }
#endif
#endif
