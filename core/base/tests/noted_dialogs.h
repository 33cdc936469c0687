// The program's message boxes noted while it lives, as "caption: text", and
// answered with their first button; no input query or folder is given. It
// stands in for the dialog service of the process and puts the one before
// it back at its end.
#pragma once

#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"

namespace core::testing {

class TNotedDialogs final : public core::IDialogService {
public:
    TNotedDialogs() : previous_(core::SetDialogService(this)) {}
    ~TNotedDialogs() override { core::SetDialogService(previous_); }
    TNotedDialogs(const TNotedDialogs&) = delete;
    TNotedDialogs& operator=(const TNotedDialogs&) = delete;
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.caption + ": " + r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<std::string> shown;

private:
    core::IDialogService* previous_;
};

}  // namespace core::testing
