// Binding of the client library: a table of export pointers whose missing
// entries are stubs generated from each entry's own signature, so the
// failure happens at the call, with the fixed text, and never as a null call.
#include "data/firebird/ib_api.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/rtl/exceptions.h"

namespace data {
namespace {

template <class F>
struct Stub;

template <class R, class... A>
struct Stub<R (*)(A...)> {
    static R Call(A...) { ReportError(); }
};

template <class R, class... A>
struct Stub<R (*)(A..., ...)> {
    static R Call(A..., ...) { ReportError(); }
};

template <class F>
void LoadFunc(void* library, F& slot, const char* exportName, int& missing)
{
    void* found = library ? dlsym(library, exportName) : nullptr;
    if (found) {
        slot = reinterpret_cast<F>(found);
    } else {
        slot = &Stub<F>::Call;
        ++missing;
    }
}

}  // namespace

void ReportError()
{
    throw rtl::Exception("JRD interface DLL (neither fbclient or gds32) not found");
}

IbApi::IbApi()
{
    int missing = 0;
#define NR_IB_STUB(name) LoadFunc(nullptr, name, #name, missing);
    NR_IB_ENTRY_POINTS(NR_IB_STUB)
#undef NR_IB_STUB
}

bool IbApi::InitJrdInterface(const std::string& libraryName)
{
    void* library = dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        *this = IbApi();
        return false;
    }
    missing_ = 0;
#define NR_IB_BIND(name) LoadFunc(library, name, #name, missing_);
    NR_IB_ENTRY_POINTS(NR_IB_BIND)
#undef NR_IB_BIND
    loaded_ = true;
    return true;
}

IbApi& Ib()
{
    static IbApi api;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!api.InitJrdInterface(kClientLibraryName))
            api.InitJrdInterface(kLegacyClientLibraryName);
    });
    return api;
}

bool LoadJrdInterfaceAtInit()
{
    return Ib().Loaded();
}

std::int32_t XSQLDA_LENGTH_N(std::int32_t n)
{
    return static_cast<std::int32_t>(offsetof(XSQLDA, sqlvar) + static_cast<size_t>(n) * sizeof(XSQLVAR));
}

}  // namespace data
