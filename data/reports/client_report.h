// The client report library: a station's own shift report, made by a
// library of an outside maker, that replaces the built-in one when the
// station configuration names the client report. The header every such
// library builds against is platform/abi/client_report_abi.h.
//
// Binding happens on the first show or print and stays until the process
// ends: libCustRep2.so (interface 2) is tried first, then libCustRep.so
// (interface 1); once the first loads, the second is never tried, even when
// the first lacks an entry. Libraries are opened by their absolute path in
// the program folder, never by a bare name, so that LD_LIBRARY_PATH or the
// current folder cannot slip another library in. A library that does not
// load or lacks an entry shows the error and aborts the operation (EAbort);
// the binding stays empty and the next call tries again.
//
// The opening of libraries goes through IClientReportLoader so that tests
// can count what was tried; the default one uses dlopen. The workstation
// shows and prints the report; the configurator opens the report's own
// settings (ConfigureClientReport). Each program binds its own library with
// its own host table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/abi/client_report_abi.h"

namespace rtl {
class TStream;
}

namespace station::reports {

class IClientReportLoader {
public:
    virtual ~IClientReportLoader() = default;
    // The library handle, or null when it does not load.
    virtual void* Open(const std::string& path) = 0;
    // The entry, or null when the library does not export it.
    virtual void* Entry(void* library, const char* name) = 0;
    virtual void Close(void* library) = 0;
};

// dlopen with RTLD_NOW | RTLD_LOCAL; failures are logged with dlerror's text.
IClientReportLoader& DlopenClientReportLoader();

struct TClientReportHost {
    // Where the libraries are looked for (the program's folder).
    std::string programFolder;
    // The station database folder handed to an interface-1 library (UTF-8).
    std::function<std::string()> databaseFolder;
    // The table the workstation's plug-ins get; handed to interface 2.
    std::function<const NrPluginHost*()> callbacks;
};

class TClientReportLibrary {
public:
    explicit TClientReportLibrary(TClientReportHost host, IClientReportLoader& loader = DlopenClientReportLoader());
    ~TClientReportLibrary();
    TClientReportLibrary(const TClientReportLibrary&) = delete;
    TClientReportLibrary& operator=(const TClientReportLibrary&) = delete;

    // Loads the library and its entries unless already bound; on failure
    // the error dialog, then EAbort.
    void Bind();
    bool Bound() const { return library_ != nullptr; }
    // 2 or 1 once bound, else 0.
    int Version() const { return version_; }

    // The library's report shown; when both a file name and a stream are
    // given, the prepared report the library left in the file is appended
    // to the stream.
    void ShowClientReport(const std::string& fileName, rtl::TStream* stream);
    // The library prints its report; its result.
    std::int32_t PrintClientReport();
    // The library's own settings of its report: interface 2 gets the host
    // table, interface 1 the station database folder.
    void ConfigureClientReport();

private:
    TClientReportHost host_;
    IClientReportLoader& loader_;
    void* library_ = nullptr;
    int version_ = 0;
    std::string databaseFolder_;  // 1251, remembered when bound
    void* show_ = nullptr;
    void* print_ = nullptr;
    void* configure_ = nullptr;
};


}  // namespace station::reports
