/* What a client report library exports: a station's own shift report that
 * replaces the built-in one when the station configuration names it. Two
 * generations exist, tried in this order from the program folder:
 *
 *   libCustRep2.so  interface 2: the host passes the plug-in host table
 *   libCustRep.so   interface 1: the host passes the station database folder
 *
 * All three entries of a generation must be exported; the workstation shows
 * and prints the report, the configurator calls ConfigureReport for the
 * report's own settings (with the configurator's host table, or the station
 * database folder for interface 1). ShowReport leaves a prepared report
 * in the file it is given, which the host reads afterwards; the result of
 * PrintReport is ignored. Texts are zero-terminated 1251, C calling
 * convention, and no exception may leave an entry. */
#ifndef NR_CLIENT_REPORT_ABI_H
#define NR_CLIENT_REPORT_ABI_H

#include <stdint.h>

#include "platform/abi/host_callbacks_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NR_CLIENT_REPORT_LIB_V2 "libCustRep2.so"
#define NR_CLIENT_REPORT_LIB_V1 "libCustRep.so"
#define NR_CLIENT_REPORT_SHOW "ShowReport"
#define NR_CLIENT_REPORT_PRINT "PrintReport"
#define NR_CLIENT_REPORT_CONFIGURE "ConfigureReport"

/* The first argument of every interface-2 entry. */
#define NR_CLIENT_REPORT_INTERFACE_2 2

typedef void (*NrCustRep2ShowFn)(int32_t interfaceVersion, const NrPluginHost* host, const char* fileName);
typedef int32_t (*NrCustRep2PrintFn)(int32_t interfaceVersion, const NrPluginHost* host);
typedef void (*NrCustRep1ShowFn)(const char* databaseFolder, const char* fileName);
typedef int32_t (*NrCustRep1PrintFn)(const char* databaseFolder);
typedef void (*NrCustRep2ConfigureFn)(int32_t interfaceVersion, const NrPluginHost* host);
typedef void (*NrCustRep1ConfigureFn)(const char* databaseFolder);

#ifdef __cplusplus
}
#endif

#endif
