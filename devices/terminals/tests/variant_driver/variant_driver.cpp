// Card-reader driver libraries for the driver manager's tests, one source
// built several times: each build answers another device name and version,
// or lacks an export, so that a test folder can hold the libraries a
// station's drivers folder may meet. The full build has every optional
// export; VariantScript tells each what to answer next (success, failure or
// an exception) and VariantCalls gives what the host passed.
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/abi/card_terminal_abi.h"

#define VARIANT_VERSION 0x0100
#define VARIANT_FLAGS 0
#define VARIANT_INFO_RESULT (-1)
#if defined(VARIANT_dup298)
#define VARIANT_NAME "Dup"
#undef VARIANT_VERSION
#define VARIANT_VERSION 298
#elif defined(VARIANT_dup300)
#define VARIANT_NAME "Dup"
#undef VARIANT_VERSION
#define VARIANT_VERSION 300
#elif defined(VARIANT_no_init)
#define VARIANT_NAME "NoInit"
#define VARIANT_NO_INIT
#elif defined(VARIANT_refuses)
#define VARIANT_NAME "Refuses"
#undef VARIANT_INFO_RESULT
#define VARIANT_INFO_RESULT 0
#elif defined(VARIANT_nirt)
#define VARIANT_NAME "\xCD\xE8\xF0\xF2" /* the maker's built-in name in 1251 */
#elif defined(VARIANT_full)
#define VARIANT_NAME "\xCF\xEE\xEB\xED\xFB\xE9" /* "Полный" in 1251 */
#define VARIANT_FULL
#undef VARIANT_VERSION
#define VARIANT_VERSION 0x0130
#undef VARIANT_FLAGS
#define VARIANT_FLAGS 0x103F
#endif

#ifdef VARIANT_FULL
namespace {

// Per entry: 0 answer success, 1 answer failure, 2 throw.
int gRemarks = 0, gSetup = 0, gRemove = 0, gReadUid = 0;
std::string gCalls;

int Answer(int mode, const char* entry)
{
    if (mode == 2) throw std::runtime_error(std::string(entry) + " failed inside");
    return mode == 0 ? -1 : 0;
}

}  // namespace
#endif

extern "C" {

NR_ABI_EXPORT int32_t GetCardReaderDriverInfo(int32_t size, NrCardDriverInfo* info)
{
    if (size < static_cast<int32_t>(sizeof *info)) return 0;
    // The whole name field, so that a host relying on a zero inside it
    // would read past it.
    std::memset(info->name, 'x', sizeof info->name);
    std::memcpy(info->name, VARIANT_NAME, std::strlen(VARIANT_NAME) + 1);
    info->version = VARIANT_VERSION;
    info->flags = VARIANT_FLAGS;
    info->initOnLoad = 0;
    return VARIANT_INFO_RESULT;
}

#ifndef VARIANT_NO_INIT
NR_ABI_EXPORT int32_t InitTerm(int32_t, NrCardInterface*, const char*, char*, int32_t) { return 0; }
#endif

#ifdef VARIANT_FULL
NR_ABI_EXPORT void VariantScript(const char* entry, int32_t mode)
{
    const std::string e = entry;
    (e == "GetDriverRemarks" ? gRemarks : e == "SetupTerm" ? gSetup : e == "RemoveTerm" ? gRemove : gReadUid) = mode;
}

NR_ABI_EXPORT const char* VariantCalls(void) { return gCalls.c_str(); }

NR_ABI_EXPORT int32_t GetDriverRemarks(int32_t termId, const char* hostDir, char* buffer, int32_t length)
{
    gCalls += "GetDriverRemarks(" + std::to_string(termId) + "," + hostDir + "," + std::to_string(length) + ");";
    // A remark that fills the whole buffer without a terminating zero.
    std::memset(buffer, 'R', static_cast<std::size_t>(length));
    return Answer(gRemarks, "GetDriverRemarks");
}

NR_ABI_EXPORT int32_t SetupTerm(int32_t termId, const char* name, const char* hostDir, int32_t count,
                                const NrCardProductEntry* products)
{
    gCalls += "SetupTerm(" + std::to_string(termId) + "," + name + "," + hostDir + "," + std::to_string(count);
    for (int32_t i = 0; i < count; ++i)
        gCalls += "," + std::to_string(products[i].code) + ":" + products[i].name + "/" +
                  std::to_string(std::strlen(products[i].name));
    gCalls += std::string(");") + (count == 0 && products == nullptr ? "nil;" : "");
    return Answer(gSetup, "SetupTerm");
}

NR_ABI_EXPORT int32_t RemoveTerm(int32_t termId, const char* hostDir)
{
    gCalls += "RemoveTerm(" + std::to_string(termId) + "," + hostDir + ");";
    return Answer(gRemove, "RemoveTerm");
}

NR_ABI_EXPORT int32_t ReadCardUID(int32_t termId, int32_t option, const char* hostDir, int32_t uidLength,
                                  int32_t errorLength, char* uid, char* error)
{
    gCalls += "ReadCardUID(" + std::to_string(termId) + "," + std::to_string(option) + "," + hostDir + "," +
              std::to_string(uidLength) + "," + std::to_string(errorLength) + ");";
    std::strcpy(uid, "04A1B2C3");
    std::strcpy(error, "\xCD\xE5\xF2 \xEA\xE0\xF0\xF2\xFB");  // "Нет карты" in 1251
    // Only the low byte tells: 0x100 is a failure.
    const int32_t result = Answer(gReadUid, "ReadCardUID");
    return result == 0 ? 0x100 : result;
}
#endif
}
