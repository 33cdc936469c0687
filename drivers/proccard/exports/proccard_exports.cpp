// The five exports of libproccard.so; the library is built with hidden
// visibility, so these are its only symbols the host finds. Each one
// catches everything in proccard_base.
#include "drivers/proccard/proccard_entries.h"
#include "drivers/proccard/ui/proccard_windows_ui.h"

namespace {

// The driver's windows are this library's: registered while it is loaded,
// taken back before its code goes (the driver's seams outlive it in the
// shared proccard_base).
struct TWindows {
    TWindows() { proccard::InstallProccardWindows(); }
    ~TWindows() { proccard::RemoveProccardWindows(); }
} const kWindows;

}  // namespace

extern "C" {

NR_ABI_EXPORT int32_t GetCardReaderDriverInfo(int32_t size, NrCardDriverInfo* info)
{
    return proccard::GetDriverInfo(size, info);
}

NR_ABI_EXPORT int32_t GetDriverRemarks(int32_t termId, const char* hostDir, char* buffer, int32_t length)
{
    return proccard::GetRemarks(termId, hostDir, buffer, length);
}

NR_ABI_EXPORT int32_t SetupTerm(int32_t termId, const char* termName, const char* hostDir, int32_t productCount,
                                const NrCardProductEntry* products)
{
    return proccard::Setup(termId, termName, hostDir, productCount, products);
}

NR_ABI_EXPORT int32_t RemoveTerm(int32_t termId, const char* hostDir)
{
    return proccard::Remove(termId, hostDir);
}

NR_ABI_EXPORT int32_t InitTerm(int32_t termId, NrCardInterface* record, const char* hostDir, char* errorBuffer,
                               int32_t errorLength)
{
    return proccard::Init(termId, record, hostDir, errorBuffer, errorLength);
}

}  // extern "C"
