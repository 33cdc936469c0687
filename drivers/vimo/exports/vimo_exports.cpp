// The exports of libVimo.so; the library is built with hidden visibility,
// so these are its only symbols the host finds. Each one catches
// everything in vimo_base.
#include "drivers/vimo/ui/vimo_setup_forms.h"
#include "drivers/vimo/vimo_entries.h"

namespace {

// The setup windows serve SetupTerm while the library is loaded; they go
// with it, so the registry never keeps a window of an unloaded library.
struct TSetupWindows {
    TSetupWindows() { vimo::InstallVimoSetupWindows(); }
    ~TSetupWindows()
    {
        vimo::SetSetupDialog({});
        vimo::SetSetupErrorBox({});
    }
} const kSetupWindows;

}  // namespace

extern "C" {

NR_ABI_EXPORT int32_t GetCardReaderDriverInfo(int32_t size, NrCardDriverInfo* info)
{
    return vimo::GetDriverInfo(size, info);
}

NR_ABI_EXPORT int32_t GetDriverRemarks(int32_t, const char*, char*, int32_t) { return vimo::GetRemarks(); }

NR_ABI_EXPORT int32_t SetupTerm(int32_t termId, const char* termName, const char* hostDir, int32_t productCount,
                                const NrCardProductEntry* products)
{
    return vimo::Setup(termId, termName, hostDir, productCount, products);
}

NR_ABI_EXPORT int32_t RemoveTerm(int32_t termId, const char* hostDir) { return vimo::Remove(termId, hostDir); }

NR_ABI_EXPORT int32_t InitTerm(int32_t termId, NrCardInterface* record, const char* hostDir, char* errorBuffer,
                               int32_t errorLength)
{
    return vimo::Init(termId, record, hostDir, errorBuffer, errorLength);
}

NR_ABI_EXPORT void FiniTerm(int32_t termId, NrCardInterface* record) { vimo::Fini(termId, record); }

}  // extern "C"
