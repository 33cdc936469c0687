// The register's error dialog (see ecr_error_dialog.h).
#include "devices/station/fiscal/ecr_error_dialog.h"

#include <atomic>

#include "core/base/runtime/touch_dialogs.h"

namespace devices {

namespace {

// Routes the worker's questions to a replaceable dialog object, with null selecting the built-in
// message dialogs. The pointer is not owned, so an installed object must outlive its use.
std::atomic<IEcrOperatorDialogs*> g_dialogs{nullptr};
IEcrOperatorDialogs g_default;

}  // namespace

const core::TDlgFont& TEcrErrorDialogLook::Font()
{
    static const core::TDlgFont font{"Arial", 14, 204, 0x0000FFFF, core::kFontBold};
    return font;
}

bool IEcrOperatorDialogs::AskRetry(const std::string& message)
{
    // Only result 1 counts as retry; whatever else the dialog returns reads as cancel.
    return core::CustomDlg(core::TMsgDlgKind::Error, message, TEcrErrorDialogLook::kCaption,
                           {TEcrErrorDialogLook::kRetry, TEcrErrorDialogLook::kCancel}, 0,
                           TEcrErrorDialogLook::kBackColor, &TEcrErrorDialogLook::Font()) == 1;
}

bool IEcrOperatorDialogs::ConfirmCancel()
{
    return core::WConfirm(TEcrErrorDialogLook::kConfirmText, TEcrErrorDialogLook::kConfirmCaption, false);
}

bool IEcrOperatorDialogs::AnswersThemselves() const { return core::DialogsAnswerThemselves(); }

IEcrOperatorDialogs* SetEcrOperatorDialogs(IEcrOperatorDialogs* dialogs) { return g_dialogs.exchange(dialogs); }

IEcrOperatorDialogs& EcrOperatorDialogs()
{
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread swaps it in between.
    IEcrOperatorDialogs* d = g_dialogs.load();
    return d ? *d : g_default;
}

}  // namespace devices
