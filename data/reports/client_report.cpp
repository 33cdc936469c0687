/*
 * Loads a client report library on demand and forwards show, print and configure calls to it. Each
 * of these calls starts with Bind, which does nothing once a library is held, then picks the
 * function signature by the bound interface version: version 2 gets an interface number and the
 * host's callback table, version 1 the database folder. File names and the folder are converted
 * from UTF-8 before they reach the library.
 */
#include "data/reports/client_report.h"

#include <dlfcn.h>

#include <memory>
#include <utility>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/os/file_stream.h"
#include "platform/os/paths.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/stream.h"

namespace station::reports {

namespace {

constexpr const char* kLoadError = "Не удалось загрузить библиотеку клиентского отчета";
constexpr const char* kErrorCaption = "Ошибка";

class TDlopenLoader final : public IClientReportLoader {
public:
    void* Open(const std::string& path) override
    {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror reports the most recent failure and then clears it, so it is read once,
            // right after dlopen, and may be null.
            const char* why = dlerror();
            core::Log(core::kLogLevelDefault, "CustRep", path + ": " + (why ? why : "not loaded"));
        }
        return handle;
    }
    void* Entry(void* library, const char* name) override { return dlsym(library, name); }
    void Close(void* library) override { dlclose(library); }
};

template <class Fn>
Fn As(void* entry)
{
    return reinterpret_cast<Fn>(entry);
}

}  // namespace

IClientReportLoader& DlopenClientReportLoader()
{
    static TDlopenLoader loader;
    return loader;
}

// The loader is kept by reference and used again in the destructor, so it must outlive this
// object.
TClientReportLibrary::TClientReportLibrary(TClientReportHost host, IClientReportLoader& loader)
    : host_(std::move(host)), loader_(loader)
{
}

TClientReportLibrary::~TClientReportLibrary()
{
    if (library_) loader_.Close(library_);
}

void TClientReportLibrary::Bind()
{
    if (library_) return;
    // Asked for once, at binding: later changes of the folder do not reach a library already
    // bound.
    databaseFolder_ = rtl::codec::FromUtf8(host_.databaseFolder ? host_.databaseFolder() : std::string());
    int version = 2;
    void* library = loader_.Open(os::JoinPath(host_.programFolder, NR_CLIENT_REPORT_LIB_V2));
    if (!library) {
        version = 1;
        library = loader_.Open(os::JoinPath(host_.programFolder, NR_CLIENT_REPORT_LIB_V1));
    }
    if (!library) core::ErrAbort(kLoadError, kErrorCaption);
    void* entries[3] = {};
    const char* names[3] = {NR_CLIENT_REPORT_SHOW, NR_CLIENT_REPORT_PRINT, NR_CLIENT_REPORT_CONFIGURE};
    for (int i = 0; i < 3; ++i) {
        entries[i] = loader_.Entry(library, names[i]);
        if (!entries[i]) {
            // ErrAbort leaves by an exception and no member holds the handle yet, so it is closed
            // first.
            loader_.Close(library);
            core::ErrAbort(std::string("Не найдена функция \"") + names[i] + "\" в библиотеке клиентского отчета",
                           kErrorCaption);
        }
    }
    // Members are set only after all three entries were found, so a failed attempt leaves the
    // object unbound.
    library_ = library;
    version_ = version;
    show_ = entries[0];
    print_ = entries[1];
    configure_ = entries[2];
}

void TClientReportLibrary::ShowClientReport(const std::string& fileName, rtl::TStream* stream)
{
    Bind();
    const std::string file = rtl::codec::FromUtf8(fileName);
    if (version_ == 2)
        As<NrCustRep2ShowFn>(show_)(NR_CLIENT_REPORT_INTERFACE_2, host_.callbacks ? host_.callbacks() : nullptr,
                                    file.c_str());
    else
        As<NrCustRep1ShowFn>(show_)(databaseFolder_.c_str(), file.c_str());
    if (fileName.empty() || !stream) return;
    // Opened after the library has returned, and by the original UTF-8 name, not by the converted
    // one the library received.
    os::TFileStream in(fileName, os::fmOpenRead | os::fmShareDenyNone);
    const std::int64_t size = in.Size();
    if (size > 0) stream->CopyFrom(in, size);
}

std::int32_t TClientReportLibrary::PrintClientReport()
{
    // May abort before anything is printed; otherwise the library's result is passed on unchanged.
    Bind();
    if (version_ == 2)
        return As<NrCustRep2PrintFn>(print_)(NR_CLIENT_REPORT_INTERFACE_2,
                                             host_.callbacks ? host_.callbacks() : nullptr);
    return As<NrCustRep1PrintFn>(print_)(databaseFolder_.c_str());
}

void TClientReportLibrary::ConfigureClientReport()
{
    Bind();
    if (version_ == 2)
        As<NrCustRep2ConfigureFn>(configure_)(NR_CLIENT_REPORT_INTERFACE_2,
                                              host_.callbacks ? host_.callbacks() : nullptr);
    else
        As<NrCustRep1ConfigureFn>(configure_)(databaseFolder_.c_str());
}

}  // namespace station::reports
