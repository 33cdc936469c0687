// The dialog service of programs with a screen: hands the core's dialog
// requests to the Qt windows of platform/ui. Core code asks through
// core::DialogService() and never sees Qt; a program with windows registers
// this service at start-up (core::SetDialogService), after the QApplication
// exists, and keeps it alive while it is registered.
#pragma once

#include "core/base/runtime/message_dialogs.h"
#include "platform/ui/message_dialog.h"

namespace core::ui {

class QtDialogService final : public IDialogService {
public:
    int ShowMessage(const TMessageDialogRequest& request) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                    bool masked) override;
    bool BrowseForFolder(TFolderBrowseRequest& request) override;
};

// The window's description of a core request (exposed for tests).
::ui::MessageDialogSpec ToMessageDialogSpec(const TMessageDialogRequest& request);

}  // namespace core::ui
