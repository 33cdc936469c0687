/* A test plug-in in plain C that knows nothing but platform/abi. One source,
 * one library per behaviour (TEST_PLUGIN_<NAME>); TestPluginCalls tells the
 * test how often an export was called, TestHost* drive the host table. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "platform/abi/plugin_abi.h"

/* Answers a host's plug-in calls with fixed results and records each in file statics, so that a
   test can see what the host asked and what it did with the reply. The TEST_PLUGIN_ macro picks
   which entry points exist and which values they give, which lets the test tell one library's
   answer from another's. The initialization entry stores the host table in host, and the TestHost
   functions call back through it, so initialization has to come first. Counters and last-seen
   arguments are not reset here; a test should compare differences or start from a fresh load. */
#define EXPORT NR_ABI_EXPORT

/* Indexed by the C_ constants; the size has to grow with the enum, whose last value, C_MAINFORM,
   is 10. */
static int calls[11];
/* The order is part of the test's interface, because TestPluginCalls takes the bare number: 3 asks
   for C_DISCOUNT. Add new entries at the end, or the numbers already used by tests shift. */
enum { C_INIT, C_BARCODE, C_INACTIVE, C_DISCOUNT, C_MENU, C_EVENT, C_RELAY, C_FINI, C_PERIODIC, C_CONFIG, C_MAINFORM };
static const NrPluginHost* host;
/* The last-seen values start at -1 so that a test can tell "not called yet" from a call that
   passed 0. */
static int lastMenuId = -1;
static int lastConfigMask = -1;
static int prepayCalls;
static int lastPrepayMl = -1;
static int lastPrepayPumpId = -1;

/* Values from 100 to 104 select a recorded argument or the prepay counter; any other value is used
   directly as an index into calls, so it must be from 0 to 10. */
EXPORT int32_t TestPluginCalls(int32_t which)
{
    switch (which) {
    case 100: return lastMenuId;
    case 101: return lastConfigMask;
    case 102: return prepayCalls;
    case 103: return lastPrepayMl;
    case 104: return lastPrepayPumpId;
    default: return calls[which];
    }
}

#if defined(TEST_PLUGIN_ALPHA) || defined(TEST_PLUGIN_GAMMA)
/* Returns 1 only when the host's version equals NR_PLUGIN_INTERFACE. The table is stored and the
   call counted even on a mismatch, so a refused initialization can still be observed. */
EXPORT int32_t PluginInitialize(int32_t version, const char* folder, int32_t shiftOpen, const NrPluginHost* table,
                                int32_t workstation, int32_t admin)
{
    (void)folder;
    (void)shiftOpen;
    (void)workstation;
    (void)admin;
    /* Only the pointer is kept, so the host's table must stay valid for as long as the TestHost
       functions are used. */
    host = table;
    ++calls[C_INIT];
    return version == NR_PLUGIN_INTERFACE;
}
#endif

#if defined(TEST_PLUGIN_BETA) || defined(TEST_PLUGIN_FAILS)
/* The entry without a version argument. The TEST_PLUGIN_FAILS build also stores the table and
   counts the call before it returns 0, so a test can tell "asked and failed" from "never asked". */
EXPORT int32_t PluginInit(const char* folder, int32_t shiftOpen, const NrPluginHost* table, int32_t workstation)
{
    (void)folder;
    (void)shiftOpen;
    (void)workstation;
    host = table;
    ++calls[C_INIT];
#ifdef TEST_PLUGIN_FAILS
    return 0;
#else
    return 1;
#endif
}
#endif

#ifndef TEST_PLUGIN_NOINIT
/* Matches barcode "111" only and leaves every output untouched otherwise. The answer text names
   the build that replied. No capacity is passed, so answer must have room for 6 bytes, the longest
   text being "gamma" with its terminator. */
EXPORT int32_t PluginHandleBarcode(const char* barcode, int32_t productCode, int32_t* paymentType, int32_t* useRule,
                                   uint8_t* discountType, double* discountValue, char* answer)
{
    (void)productCode;
    (void)useRule;
    /* Counted before the comparison, so barcodes that do not match are included. */
    ++calls[C_BARCODE];
    if (strcmp(barcode, "111") != 0)
        return 0;
    *paymentType = -3;
    *discountType = 2;
    *discountValue = 5;
#if defined(TEST_PLUGIN_ALPHA)
    strcpy(answer, "alpha");
#elif defined(TEST_PLUGIN_BETA)
    strcpy(answer, "beta");
#else
    strcpy(answer, "gamma");
#endif
    return 1;
}

EXPORT int32_t PluginHandleBarcodeWhenInactive(const char* barcode)
{
    (void)barcode;
    ++calls[C_INACTIVE];
#if defined(TEST_PLUGIN_GAMMA)
    return 7;
#elif defined(TEST_PLUGIN_BETA)
    return 2;
#else
    return 3;
#endif
}

/* Returns 0 on every path; a discount is visible only through the pointers. For product 95 from
   20000 ml up (19999 is too little), Alpha writes the value and leaves the caller's type as it
   was, Beta writes both, and the other builds write neither. */
EXPORT int32_t PluginGetDiscountByQty(int32_t productCode, int32_t quantityMl, int64_t price, uint8_t* discountType,
                                      double* discountValue)
{
    (void)price;
    ++calls[C_DISCOUNT];
    if (productCode != 95 || quantityMl < 20000)
        return 0;
#if defined(TEST_PLUGIN_ALPHA)
    *discountValue = 3;
#elif defined(TEST_PLUGIN_BETA)
    *discountType = 2;
    *discountValue = 1.5;
#endif
    (void)discountType;
    (void)discountValue;
    return 0;
}

#if defined(TEST_PLUGIN_ALPHA)
/* A prepaid order above 40 l is refused; a smaller one is booked to
 * account 4242 with one coupon more and a line for the receipt. */
EXPORT int32_t PluginStartingPrepayJob3(int32_t paymentType, int32_t productCode, int32_t tank, int32_t fuelingPoint,
                                        int32_t pumpId, double volume, double amount, double price, int32_t one,
                                        double discountedPrice, int32_t* couponCount, int32_t* accountId,
                                        int32_t messageCapacity, char* message)
{
    (void)paymentType;
    (void)productCode;
    (void)tank;
    (void)fuelingPoint;
    (void)amount;
    (void)price;
    (void)one;
    (void)discountedPrice;
    /* The counter, volume and pump are recorded before the limit is tested, so a refused order
       shows up as well. On refusal the account, coupon count and message stay untouched. */
    ++prepayCalls;
    /* Adding 0.5 before the cast rounds to the nearest millilitre: 12.3456 l gives 12346.1 and so
       12346. A bare cast would cut off the fraction, and with it a whole millilitre when the
       product lands just below an integer. */
    lastPrepayMl = (int)(volume * 1000 + 0.5);
    lastPrepayPumpId = pumpId;
    if (volume > 40)
        return 0;
    *accountId = 4242;
    /* Adds to the caller's count, so the host must pass in an initialized value: 2 becomes 3. */
    ++*couponCount;
    snprintf(message, (size_t)messageCapacity, "%s", "\xc0\xeb\xfc\xf4\xe0" /* "Альфа" */);
    return 1;
}
#endif

/* Defined before first, which needs its address; the 0 at the end closes the list. */
static const NrPluginMenuItem second = {{sizeof(NrPluginMenuItem), NR_PLUGIN_NODE_LEVEL}, 7, "\xc2\xf2\xee\xf0\xee\xe9", 0};
static const NrPluginMenuItem first = {{sizeof(NrPluginMenuItem), NR_PLUGIN_NODE_LEVEL}, 0x1234,
                                       "\xcf\xe5\xf0\xe2\xfb\xe9" /* "Первый" */, &second};

/* Hands out static constant nodes, which the host must neither change nor free and which last only
   while the library is loaded. */
EXPORT void PluginGetMenuItems(const NrPluginMenuItem** item) { *item = &first; }
EXPORT void PluginMenuFunction(int32_t id)
{
    ++calls[C_MENU];
    lastMenuId = id;
}
#endif

EXPORT void PluginRecordEvent(const void* record, int32_t length)
{
    (void)record;
    /* Empty records are skipped, so C_EVENT counts records with content, not calls. */
    if (length > 0)
        ++calls[C_EVENT];
}

EXPORT void PluginOpeningRelay(void) { ++calls[C_RELAY]; }

/* The main window's handle, kept for the test (TestPluginMainForm). */
static void* mainForm;
EXPORT void PluginSetMainFormHandle(void* handle)
{
    ++calls[C_MAINFORM];
    mainForm = handle;
}
EXPORT void* TestPluginMainForm(void) { return mainForm; }
EXPORT void PluginPeriodicFunction(void) { ++calls[C_PERIODIC]; }
EXPORT void PluginOnConfigInstalled(int32_t mask)
{
    ++calls[C_CONFIG];
    lastConfigMask = mask;
}

#ifdef TEST_PLUGIN_ALPHA
/* Names the receipt: "<wares> wares, total <sum>". */
static char receiptMessage[64];
/* Walks the ware list and reports its length, the sum of its amounts and the host's own total side
   by side, so a test can compare the last two. Wares of 10 and 5 with total 15 give "sale 2 15.00
   15.00"; an empty list gives count 0 and sum 0.00. The message points to a static buffer that the
   next call overwrites. */
EXPORT void PluginBeforeSellOrRetWares(int32_t isReturn, int32_t paymentType, double total,
                                       const NrPluginWareNode* first, const char** message)
{
    (void)paymentType;
    int count = 0;
    double sum = 0;
    for (const NrPluginWareNode* node = first; node; node = node->next) {
        ++count;
        sum += node->amount;
    }
    snprintf(receiptMessage, sizeof receiptMessage, "%s %d %.2f %.2f", isReturn ? "return" : "sale", count, sum,
             total);
    *message = receiptMessage;
}

/* Matches ";123=" only. The answer shows which context the host passed: "shop" when productCode,
   context1 and context2 are all -1, "pump" as soon as one differs. It points to a string literal,
   so the host must not write to it or free it. */
EXPORT int32_t PluginHandleMagneticStrip2(const char* strip, int32_t productCode, int32_t context1,
                                          int32_t context2, int32_t* paymentType, int32_t* useRule,
                                          uint8_t* discountType, double* discountValue, const char** answer)
{
    (void)discountType;
    (void)discountValue;
    (void)useRule;
    if (strcmp(strip, ";123=") != 0)
        return 0;
    *paymentType = -3;
    *answer = productCode == -1 && context1 == -1 && context2 == -1 ? "shop" : "pump";
    return 1;
}

/* Never asked while the second form is there. */
EXPORT int32_t PluginHandleMagneticStrip(const char* strip, int32_t productCode, int32_t* paymentType,
                                         int32_t* useRule, uint8_t* discountType, double* discountValue,
                                         int32_t* answer)
{
    (void)strip;
    (void)productCode;
    (void)paymentType;
    (void)useRule;
    (void)discountType;
    (void)discountValue;
    *answer = 1;
    return 1;
}

/* Stays 0 until the first record arrives; -1 then means that the record's arguments were not the
   expected ones. */
static double dozeVolume;
EXPORT double TestDozeVolume(void) { return dozeVolume; }
EXPORT void PluginRecordDoze(double time, int32_t paymentType, int32_t productCode, int32_t tank, int32_t fuelingPoint,
                             int32_t pump, double volume, int64_t price, int64_t discountPerLitre, double density,
                             int32_t printed, int32_t paymentInfo, const char* paymentText, int32_t additionalInfo)
{
    (void)time;
    (void)paymentType;
    (void)productCode;
    (void)tank;
    (void)fuelingPoint;
    (void)pump;
    (void)price;
    (void)discountPerLitre;
    (void)density;
    (void)paymentInfo;
    (void)additionalInfo;
    /* Folds two checks into one number: the volume is kept only if printed is exactly -1 and the
       payment text matches byte for byte. */
    dozeVolume = printed == -1 && strcmp(paymentText, "\xca\xe0\xf0\xf2\xe0") == 0 ? volume : -1;
}

/* Delivers two lines through the callback before returning. The first lives on this function's
   stack, so a callback that wants to keep it must copy it. Name "X" and width 40 give "X/40";
   longer text is cut to 63 characters. */
EXPORT void PluginGetEcrReport2(const char* name, int32_t width, NrEcrLineCallback callback, void* context)
{
    char line[64];
    snprintf(line, sizeof line, "%s/%d", name, (int)width);
    callback(context, line);
    callback(context, "\xc8\xf2\xee\xe3\xee"); /* "Итого" */
}
#endif
EXPORT void PluginFini(void) { ++calls[C_FINI]; }

/* ---- Host table calls the tests drive through the plug-in ---- */

EXPORT int32_t TestHostFieldValue(const char* table, const char* field, const char* condition, char* buffer,
                                  int32_t capacity)
{
    /* -100 reports that there is no host table or that the table has no such entry, apart from
       whatever the entry itself returns. */
    return host && host->GetTableFieldValue ? host->GetTableFieldValue(table, field, condition, buffer, capacity)
                                            : -100;
}

/* Walks the pumps to the end, then asks once more for the successor of the last one. With pumps 1,
   2 and 3 the final call is GetNextPumpID(3). With no pumps, last is still -1, so the host is
   asked for the successor of -1. */
EXPORT int32_t TestHostLastPumpNext(void)
{
    int32_t id = host->GetFirstPumpID();
    int32_t last = id;
    while (id != -1) {
        last = id;
        id = host->GetNextPumpID(id);
    }
    return host->GetNextPumpID(last);
}

EXPORT const NrPluginHost* TestHost(void) { return host; }

static pthread_t probeThread;
static volatile int workerDone;

/* Runs through the host's CallInMainThread. Doubling the argument proves that it travelled there
   and the result came back: 21 yields 42. */
static int32_t mainThreadProbe(int32_t argument)
{
    probeThread = pthread_self();
    /* The release store comes after probeThread is written; a thread that reads 1 with the acquire
       load in TestHostWorkerDone may therefore read probeThread too. Swapping the two lines would
       lose that guarantee. */
    __atomic_store_n(&workerDone, 1, __ATOMIC_RELEASE);
    return argument * 2;
}

/* The probe has run (on the main thread, which then sees it at once). */
/* Whether the probe ran on the calling thread of this function. */
EXPORT int32_t TestHostProbeRanHere(void) { return pthread_equal(probeThread, pthread_self()) != 0; }
/* Does not wait, so it can be polled. The flag is never cleared and stays 1 after the first probe. */
EXPORT int32_t TestHostWorkerDone(void) { return __atomic_load_n(&workerDone, __ATOMIC_ACQUIRE); }

struct ThreadCall {
    int32_t argument;
    int32_t result;
};

static void* threadBody(void* data)
{
    struct ThreadCall* call = (struct ThreadCall*)data;
    call->result = host->CallInMainThread(mainThreadProbe, call->argument);
    return 0;
}

/* Starts a thread of the plug-in's own that asks the host to run a
 * function on the main thread; TestHostJoin waits for it. */
static pthread_t worker;
/* Static because the new thread still uses it after TestHostStartThread has returned. There is one
   slot for the thread and one for its call, so each successful start needs its join before the
   next start. */
static struct ThreadCall workerCall;
EXPORT int32_t TestHostStartThread(int32_t argument)
{
    workerCall.argument = argument;
    /* Set before the thread exists, so -1 remains until the host's answer is stored. */
    workerCall.result = -1;
    return pthread_create(&worker, 0, threadBody, &workerCall) == 0;
}
/* Reading the result needs no lock, because pthread_join orders the thread's write before it. Call
   it only after a successful start; a main thread that the host still needs for the probe should
   poll TestHostWorkerDone first. */
EXPORT int32_t TestHostJoin(void)
{
    pthread_join(worker, 0);
    return workerCall.result;
}

/* Runs a select through OpenQuery (shop: OpenShopQuery) and writes the rows
 * as "name=value,name=value;" ("<null>" for a null value) into out; frees
 * the result twice, the second time harmlessly. Returns the entry's result. */
EXPORT int32_t TestHostQuery(int32_t shop, const char* select, char* out, int32_t capacity)
{
    /* A non-null start value makes the test notice whether the host writes the pointer. The entry
       must set it on every path, to null when there are no rows, because the loop below follows
       whatever is left in it. */
    const NrPropertyList* first = (const NrPropertyList*)1;
    int32_t result = (shop ? host->OpenShopQuery : host->OpenQuery)(&first, select);
    /* Grows by the length snprintf reports, which is the full length even when text is cut, so
       capacity must cover the whole output for used to remain a valid offset. */
    size_t used = 0;
    out[0] = 0;
    for (const NrPropertyList* row = first; row; row = row->next) {
        for (int32_t i = 0; i < row->count; ++i)
            used += (size_t)snprintf(out + used, (size_t)capacity - used, "%s%s=%s", i ? "," : "",
                                     row->fields[i].name, row->fields[i].value ? row->fields[i].value : "<null>");
        used += (size_t)snprintf(out + used, (size_t)capacity - used, ";");
    }
    host->FreeQueryResult(first);
    host->FreeQueryResult(first);
    return result;
}

/* The same through a record set: "name,name|value,value|...". */
static int32_t writeRecordSet(const NrRecordSet* set, char* out, int32_t capacity)
{
    size_t used = 0;
    out[0] = 0;
    /* A null set leaves the empty string in out and counts as no rows. */
    if (!set)
        return 0;
    for (int32_t f = 0; f < set->fieldCount; ++f)
        used += (size_t)snprintf(out + used, (size_t)capacity - used, "%s%s", f ? "," : "", set->fieldNames[f]);
    for (int32_t r = 0; r < set->rowCount; ++r)
        for (int32_t f = 0; f < set->fieldCount; ++f) {
            /* Values lie row after row in one flat array: with 3 fields, row 1 and field 2 are at
               index 5. The separator before field 0 is "|", so fields A and B with two rows give
               "A,B|1,2|3,<null>". */
            const char* v = set->values[r * set->fieldCount + f];
            used += (size_t)snprintf(out + used, (size_t)capacity - used, "%s%s", f ? "," : "|", v ? v : "<null>");
        }
    return set->rowCount;
}

EXPORT int32_t TestHostQueryProvider(int32_t shop, const char* select, char* out, int32_t capacity)
{
    const NrRecordSet* set = (const NrRecordSet*)1;
    /* The row count from writeRecordSet is dropped; the caller gets the entry's own result and
       reads the rows from out. */
    int32_t result = (shop ? host->OpenShopQueryProvider : host->OpenQueryProvider)(&set, select);
    writeRecordSet(set, out, capacity);
    host->FreeQueryResult(set);
    return result;
}

/* The front database: -2 when the host gave none, else the select's result. */
EXPORT int32_t TestHostFrontQuery(const char* select, char* out, int32_t capacity)
{
    const NrHostDatabase* db = (const NrHostDatabase*)1;
    const NrRecordSet* set = 0;
    int32_t result;
    /* db starts non-null, so -2 can only come from a host that actively wrote null. */
    host->GetFrontDbConnection(&db);
    /* Emptied before the early returns, so the caller reads an empty string along with -2 or -3. */
    out[0] = 0;
    if (!db)
        return -2;
    /* Exec has to succeed, that is return 0, before the select is tried. */
    if (db->Exec("update T set A=1") != 0)
        return -3;
    result = db->OpenQueryProvider(&set, select);
    writeRecordSet(set, out, capacity);
    /* The set came from the database's own entry but is released through the host table; set is
       still null here if the select did not fill it in. */
    host->FreeQueryResult(set);
    return result;
}

/* ---- Version, cumulative discount, strip transform, hot keys ---- */
#if defined(TEST_PLUGIN_ALPHA)
NR_PLUGIN_VERSION("1.2.3.4");
#elif defined(TEST_PLUGIN_GAMMA)
NR_PLUGIN_VERSION("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
#endif

#if defined(TEST_PLUGIN_ALPHA) || defined(TEST_PLUGIN_BETA)
/* Card 77 has a discount with both; Alpha alone knows card 78. */
EXPORT int32_t PluginGetCumulativeDiscount(int32_t productCode, int32_t card, uint8_t* discountType,
                                           double* discountValue)
{
    /* Type and value are inputs as well: the host must pass in 1 and 0. If it handed Beta the
       variables that Alpha had already set to 2 and 3, Beta would return 0. */
    if (productCode != 95 || *discountType != 1 || *discountValue != 0)
        return 0;
#if defined(TEST_PLUGIN_ALPHA)
    if (card != 77 && card != 78)
        return 0;
    *discountType = 2;
    *discountValue = 3;
#else
    if (card != 77)
        return 0;
    *discountType = 3;
    *discountValue = 1.5;
#endif
    return 1;
}

/* Beta never transforms; Alpha turns ";555=" into ";777=". */
EXPORT int32_t PluginTransformMagneticStrip(const char* strip, char* output, int32_t capacity)
{
#if defined(TEST_PLUGIN_ALPHA)
    /* ";777=" takes five characters and a terminator, hence at least 6 bytes. */
    if (strcmp(strip, ";555=") != 0 || capacity < 6)
        return 0;
    strcpy(output, ";777=");
    return 1;
#else
    (void)strip;
    /* The buffer is written although the result is 0, so a host that uses the output without
       checking the result shows up as "junk". */
    strcpy(output, "junk");
    (void)capacity;
    return 0;
#endif
}
#endif

#if defined(TEST_PLUGIN_ALPHA)
/* Lets a test run its own code inside the hot key call; while it is null the call is only counted. */
static void (*hotKeyHook)(void);
static int hotKeyCalls;
EXPORT void TestSetHotKeyHook(void (*hook)(void)) { hotKeyHook = hook; }
EXPORT int32_t TestHotKeyCalls(void) { return hotKeyCalls; }
static void hotKeyF5(void)
{
    /* Counted before the hook runs, so a hook that asks TestHotKeyCalls sees the current call
       included. */
    ++hotKeyCalls;
    if (hotKeyHook)
        hotKeyHook();
}
/* An entry whose function is null, which the host has to cope with when it walks the list. It is
   defined before keyF5, which links to it, and it ends the list. */
static const NrPluginHotKey keyNoFunction = {{sizeof(NrPluginHotKey), NR_PLUGIN_NODE_LEVEL}, 0x2E, 0, 0, 0};
static const NrPluginHotKey keyF5 = {{sizeof(NrPluginHotKey), NR_PLUGIN_NODE_LEVEL}, 0x74,
                                     NR_HOTKEY_CTRL | NR_HOTKEY_SHIFT, hotKeyF5, &keyNoFunction};
EXPORT const NrPluginHotKey* PluginGetHotKeyFunctions(void) { return &keyF5; }
#endif
