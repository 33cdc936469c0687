// The folder picker component (see folder_browser.h).
#include "core/base/runtime/folder_browser.h"

#include "core/base/runtime/main_thread_calls.h"
#include "core/base/runtime/message_dialogs.h"

namespace core {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::uint32_t BrowseFlagsToShellFlags(TBrowseFlags flags)
{
    std::uint32_t shell = 0;
    auto has = [flags](TBrowseFlag f) { return (flags & BrowseFlagBit(f)) != 0; };
    if (has(TBrowseFlag::bfComputersOnly))
        shell |= 0x1000;
    if (has(TBrowseFlag::bfPrintersOnly))
        shell |= 0x2000;
    if (has(TBrowseFlag::bfDirsOnly))
        shell |= 0x0001;
    if (has(TBrowseFlag::bfStatusText))
        shell |= 0x0004;
    if (has(TBrowseFlag::bfUseNewUI))
        shell |= 0x0040 | 0x0010;
    return shell;
}

void TFolderBrowser::SetFolder(std::string_view path)
{
    const std::size_t n = path.size();
    if (n >= 2 && IsSeparator(path[n - 1]) && !IsSeparator(path[n - 2]))
        path.remove_suffix(1);
    folder_ = std::string(path);
}

void TFolderBrowser::NotifySelection(const TFolderChangeEvent& handler, const std::string& path, int& enableOk,
                                     std::string& statusText)
{
    enableOk = -1;
    statusText.clear();
    if (handler && !path.empty())
        handler(path, enableOk, statusText);
}

bool TFolderBrowser::Execute()
{
    TFolderBrowseRequest request;
    request.title = title_;
    request.shellFlags = BrowseFlagsToShellFlags(flags_);
    request.startFolder = folder_;
    const TFolderChangeEvent handler = onChange_;
    request.onSelectionChanged = [handler](const std::string& path, int& enableOk, std::string& statusText) {
        NotifySelection(handler, path, enableOk, statusText);
    };
    const bool chosen = DoInUI([&] { return DialogService().BrowseForFolder(request); });
    if (chosen)
        folder_ = request.chosen;
    return chosen;
}

}  // namespace core
