// The folder picker component: a prompt, browse flags, the start and chosen
// folder and a handler that may veto the OK button (for instance on folders
// the program cannot write to). The dialog itself belongs to the registered
// dialog service (message_dialogs.h); this class holds what the caller set
// and turns it into one TFolderBrowseRequest, so nothing process-wide is
// needed to reach the handler while the dialog runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace core {

enum class TBrowseFlag : std::uint8_t {
    bfComputersOnly = 0,
    bfPrintersOnly = 1,
    bfDirsOnly = 2,
    bfStatusText = 3,
    bfUseNewUI = 4,
};

// A set of TBrowseFlag values: bit n for the flag numbered n.
using TBrowseFlags = std::uint8_t;
constexpr TBrowseFlags BrowseFlagBit(TBrowseFlag flag) { return static_cast<TBrowseFlags>(1u << static_cast<unsigned>(flag)); }

// The shell's numbers for a flag set: computers 0x1000, printers 0x2000,
// folders only 0x0001, status text 0x0004, new style with edit box 0x0050.
std::uint32_t BrowseFlagsToShellFlags(TBrowseFlags flags);

// folder: the selected path; enableOk: -1 to leave the OK button alone, 0 to
// disable it, anything else to enable it; statusText: shown when not empty.
using TFolderChangeEvent = std::function<void(const std::string& folder, int& enableOk, std::string& statusText)>;

class TFolderBrowser {
public:
    TFolderBrowser() = default;

    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }
    TBrowseFlags BrowseFlags() const { return flags_; }
    void SetBrowseFlags(TBrowseFlags flags) { flags_ = flags; }
    const std::string& Folder() const { return folder_; }
    // Drops one final "\" (or "/") that follows a character other than a
    // separator: "C:\Data\" -> "C:\Data", while "\" and "C:\Data\\" stay.
    void SetFolder(std::string_view path);
    const TFolderChangeEvent& OnChangeFolder() const { return onChange_; }
    void SetOnChangeFolder(TFolderChangeEvent handler) { onChange_ = std::move(handler); }

    // Any thread (the dialog runs in the main thread). True and Folder set
    // to the choice; false when cancelled, Folder unchanged.
    bool Execute();

    // What the dialog does with a new selection: the handler is called only
    // when set and the path is not empty, with enableOk -1 and an empty
    // status text. Exposed for the dialog services and tests.
    static void NotifySelection(const TFolderChangeEvent& handler, const std::string& path, int& enableOk,
                                std::string& statusText);

private:
    std::string title_ = "Выбор каталога";
    TBrowseFlags flags_ = 0;
    std::string folder_;
    TFolderChangeEvent onChange_;
};

}  // namespace core
