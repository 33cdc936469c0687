/*
 * Hands the core's dialog requests to the windows of platform/ui by copying each request into a
 * spec and returning the window's answer. TProgramDialogService chooses once, in its constructor,
 * between those windows and the headless answers, registers the choice behind the stderr echo, and
 * puts the earlier service back when it ends.
 */
#include "core/ui/qt_dialog_service.h"

#include <QGuiApplication>

#include "platform/ui/folder_browse_dialog.h"
#include "platform/ui/input_box.h"

namespace core::ui {

namespace {

// Offscreen nobody sees a box, unless the program's windows are driven by
// someone who reads them.
bool NobodyAnswers()
{
    // instance() is null until an application object exists; the property is then not read, and an
    // offscreen platform counts as unanswered.
    const QCoreApplication* application = QCoreApplication::instance();
    return QGuiApplication::platformName() == QStringLiteral("offscreen") &&
           !(application && application->property(kWindowsAnsweredProperty).toBool());
}

}  // namespace

// Members are initialised in the order the class declares them: both inner services exist before
// the echoes are built on them, and previous_ comes last, so shown_ is complete when it is
// registered. The cast gives both branches of the conditional one type.
TProgramDialogService::TProgramDialogService(bool echoPrompts)
    : shown_(NobodyAnswers() ? static_cast<IDialogService&>(nobody_) : windows_, echoPrompts),
      unattended_(nobody_, echoPrompts),
      previous_(SetDialogService(&shown_))
{
}

// This body runs before the members are destroyed, so shown_ is unregistered while it still
// exists. Nested instances must end in reverse order of creation for previous_ to be valid here.
TProgramDialogService::~TProgramDialogService() { SetDialogService(previous_); }

::ui::MessageDialogSpec ToMessageDialogSpec(const TMessageDialogRequest& request)
{
    ::ui::MessageDialogSpec spec;
    // Both enumerations use the stored 8-bit index.
    spec.kind = static_cast<::ui::MessageKind>(static_cast<std::uint8_t>(request.kind));
    spec.message = request.message;
    spec.caption = request.caption;
    spec.buttons = request.buttons;
    spec.defaultIndex = request.defaultIndex;
    spec.hasCancel = request.hasCancel;
    spec.color = request.color;
    spec.font.name = request.font.name;
    spec.font.pointSize = request.font.size;
    spec.font.color = request.font.color;
    spec.font.style = request.font.style;
    // In automatic mode a dialog without Cancel may still be closed.
    spec.closeAllowed = [] { return CustomDlgAutoMode.load(); };
    return spec;
}

int QtDialogService::ShowMessage(const TMessageDialogRequest& request)
{
    return ::ui::ShowMessageDialog(ToMessageDialogSpec(request));
}

bool QtDialogService::InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                                 bool masked)
{
    return ::ui::InputQuery(caption, prompt, value, masked);
}

bool QtDialogService::BrowseForFolder(TFolderBrowseRequest& request)
{
    ::ui::FolderBrowseSpec spec;
    spec.title = request.title;
    spec.shellFlags = request.shellFlags;
    spec.startFolder = request.startFolder;
    spec.showHidden = request.showHidden;
    spec.onSelectionChanged = request.onSelectionChanged;
    return ::ui::BrowseForFolder(spec, request.chosen);
}

}  // namespace core::ui
