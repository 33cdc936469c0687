/* A card-reader driver in plain C that knows nothing but platform/abi: its
 * SetupTerm2 keeps the host table the configurator hands it, and the probe
 * entries call that table as a driver would, from whatever thread calls
 * them. Built twice, under two device names (HOST_DRIVER_B for the second). */
#include <stdint.h>
#include <string.h>

#include "platform/abi/card_terminal_abi.h"
#include "platform/abi/host_callbacks_abi.h"

#ifdef HOST_DRIVER_B
#define DRIVER_NAME "\xC1\xE5\xF2\xE0" /* "Бета" in 1251 */
#define DRIVER_FLAGS 0x15              /* fuel, money, payment cards */
#else
#define DRIVER_NAME "\xC0\xEB\xFC\xF4\xE0" /* "Альфа" in 1251 */
#define DRIVER_FLAGS 0x1F
#endif

static const NrPluginHost* g_host;

NR_ABI_EXPORT int32_t GetCardReaderDriverInfo(int32_t size, NrCardDriverInfo* info)
{
    if (size < (int32_t)sizeof *info)
        return 0;
    strcpy(info->name, DRIVER_NAME);
    info->version = 0x0102;
    info->flags = DRIVER_FLAGS;
    info->initOnLoad = 0;
    return -1;
}

NR_ABI_EXPORT int32_t InitTerm(int32_t termId, NrCardInterface* term, const char* hostFolder, char* error,
                               int32_t capacity)
{
    (void)termId, (void)term, (void)hostFolder, (void)error, (void)capacity;
    return 0;
}

NR_ABI_EXPORT int32_t SetupTerm2(int32_t termId, const char* userTermName, const char* hostFolder,
                                 int32_t productCount, const NrCardProductEntry* products, const void* dbServices)
{
    (void)termId, (void)userTermName, (void)hostFolder, (void)productCount, (void)products;
    g_host = (const NrPluginHost*)dbServices;
    return g_host != NULL && g_host->header.level >= 20 ? -1 : 0;
}

NR_ABI_EXPORT int32_t GetDriverRemarks(int32_t termId, const char* hostFolder, char* buffer, int32_t length)
{
    (void)hostFolder;
    if (termId == 2)
        return 0;
    /* A remark longer than the buffer: the driver cuts it itself. */
    for (int32_t i = 0; i + 1 < length; ++i)
        buffer[i] = 'a' + (char)(i % 26);
    buffer[length - 1] = '\0';
    return -1;
}

/* ---- Probes ---- */

/* -1000 when the table lacks the entry. */
NR_ABI_EXPORT int32_t ProbeFieldValue(const char* table, const char* field, const char* condition, char* buffer,
                                      int32_t capacity)
{
    if (g_host == NULL || g_host->GetTableFieldValue == NULL)
        return -1000;
    return g_host->GetTableFieldValue(table, field, condition, buffer, capacity);
}

NR_ABI_EXPORT int32_t ProbeShopKind(void)
{
    if (g_host == NULL || g_host->GetShopStorageState == NULL)
        return -1000;
    return g_host->GetShopStorageState();
}

/* The first value of a record-set select into buffer; the row count, or
 * -1 when the select failed (its message in buffer). */
static int32_t Provider(int32_t (*open)(const NrRecordSet**, const char*), const char* select, char* buffer,
                        int32_t capacity)
{
    const NrRecordSet* set = NULL;
    buffer[0] = '\0';
    if (open == NULL)
        return -1000;
    if (open(&set, select) != 0) {
        g_host->LastError(buffer, capacity);
        return -1;
    }
    const int32_t rows = set->rowCount;
    if (rows > 0 && set->fieldCount > 0 && set->values[0] != NULL) {
        strncpy(buffer, set->values[0], (size_t)capacity - 1);
        buffer[capacity - 1] = '\0';
    }
    g_host->FreeQueryResult(set);
    return rows;
}

NR_ABI_EXPORT int32_t ProbeStationProvider(const char* select, char* buffer, int32_t capacity)
{
    return g_host ? Provider(g_host->OpenQueryProvider, select, buffer, capacity) : -1000;
}

NR_ABI_EXPORT int32_t ProbeShopProvider(const char* select, char* buffer, int32_t capacity)
{
    return g_host ? Provider(g_host->OpenShopQueryProvider, select, buffer, capacity) : -1000;
}

/* The rows of a property-list select; the first row's first value. */
NR_ABI_EXPORT int32_t ProbeStationRows(const char* select, char* buffer, int32_t capacity)
{
    const NrPropertyList* first = NULL;
    buffer[0] = '\0';
    if (g_host == NULL || g_host->OpenQuery == NULL)
        return -1000;
    if (g_host->OpenQuery(&first, select) != 0) {
        g_host->LastError(buffer, capacity);
        return -1;
    }
    int32_t rows = 0;
    for (const NrPropertyList* row = first; row != NULL; row = row->next)
        ++rows;
    if (first != NULL && first->count > 0 && first->fields[0].value != NULL) {
        strncpy(buffer, first->fields[0].value, (size_t)capacity - 1);
        buffer[capacity - 1] = '\0';
    }
    g_host->FreeQueryResult(first);
    return rows;
}

NR_ABI_EXPORT int32_t ProbeExec(const char* statement)
{
    return g_host && g_host->ExecStationSQL ? g_host->ExecStationSQL(statement) : -1000;
}

/* Whether the entries the configurator leaves to the workstation are NULL. */
NR_ABI_EXPORT int32_t ProbeWorkstationEntriesEmpty(void)
{
    return g_host && g_host->GetPumpCount == NULL && g_host->EnumPumps == NULL && g_host->ports == NULL &&
           g_host->GetProducts == NULL && g_host->WriteEventInfo == NULL;
}
