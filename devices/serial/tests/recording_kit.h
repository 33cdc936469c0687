// Records the message kit's boxes as the program's dialog service sees
// them: the kit has no hook of its own, every box goes through the core's
// dialogs, so a test registers a dialog service and reads back what would
// have been shown. Confirmations answer yes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "devices/serial/app_utils.h"

namespace serial::testing {

class RecordingKit : public core::IDialogService {
public:
    // printErrors: every error box also goes to stderr as "text|caption",
    // for death tests to match.
    explicit RecordingKit(bool printErrors = false) : printErrors_(printErrors), previous_(core::SetDialogService(this))
    {
    }
    ~RecordingKit() override { core::SetDialogService(previous_); }

    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        const std::string kind = KindOf(r);
        shown.push_back({kind, r.message, r.caption});
        if (printErrors_ && kind == "error") std::fprintf(stderr, "%s|%s\n", r.message.c_str(), r.caption.c_str());
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    struct Box {
        std::string kind, text, caption;
    };
    std::vector<Box> shown;

private:
    // The kit's box as the request shows it: its icon, its buttons, or for
    // the coloured boxes its background.
    static std::string KindOf(const core::TMessageDialogRequest& r)
    {
        using core::TMsgDlgKind;
        const bool question = r.buttons.size() == 2;
        switch (r.kind) {
        case TMsgDlgKind::Information: return "info";
        case TMsgDlgKind::Error: return "error";
        case TMsgDlgKind::Confirmation: return "confirm";
        case TMsgDlgKind::Warning: return question ? "warnconfirm" : "warning";
        default: break;
        }
        if (r.color == 0x000000FF) return "alarm";
        if (r.color == 0x0000FFFF) return "attention";
        return "notice";
    }

    bool printErrors_;
    core::IDialogService* previous_;
};

}  // namespace serial::testing
