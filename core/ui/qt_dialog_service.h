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

// The dialog service a program with windows registers at its start, for as
// long as it lives: its Qt windows, or, offscreen, where nobody can answer a
// box, boxes that take their default button and prompts that are cancelled,
// so a start that fails ends instead of waiting for ever. Either way every
// box is echoed to stderr ("caption: text"), so a start that ends in a box
// says why in the terminal it was started from. Unattended() is the headless
// answer with the same echo, for runs that must never wait on a box. After
// the QApplication; main thread.
//
// The application object's property kWindowsAnsweredProperty, set before
// this service is made, says that someone answers the windows although
// the platform is offscreen (a walk through the program's windows, which
// reads and answers each box): the boxes are windows then too.
inline constexpr char kWindowsAnsweredProperty[] = "nrWindowsAnswered";

class TProgramDialogService {
public:
    explicit TProgramDialogService(bool echoPrompts = false);
    ~TProgramDialogService();
    TProgramDialogService(const TProgramDialogService&) = delete;
    TProgramDialogService& operator=(const TProgramDialogService&) = delete;
    IDialogService& Unattended() { return unattended_; }

private:
    QtDialogService windows_;
    HeadlessDialogService nobody_;
    StderrEchoDialogService shown_;
    StderrEchoDialogService unattended_;
    IDialogService* previous_;
};

// The window's description of a core request (exposed for tests).
::ui::MessageDialogSpec ToMessageDialogSpec(const TMessageDialogRequest& request);

}  // namespace core::ui
