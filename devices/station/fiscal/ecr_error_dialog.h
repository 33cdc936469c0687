// How the register's error dialog looks and what its buttons mean: the
// caption "Ошибка ККМ", the message in Arial 14 bold yellow on red, "Повтор"
// and "Отмена", and the large confirmation that follows "Отмена". The
// worker (TEcr) asks it through IEcrOperatorDialogs in the main thread;
// the default shows it as the program's message dialog, the Qt window
// (ui/ecr_error_form) shows it as its own form.
#pragma once

#include <string>

#include "core/base/runtime/message_dialogs.h"

namespace devices {

struct TEcrErrorDialogLook {
    static constexpr char kCaption[] = "Ошибка ККМ";
    static constexpr char kRetry[] = "Повтор";
    static constexpr char kCancel[] = "Отмена";
    static constexpr core::TColor kBackColor = 0x000000FF;  // red
    static constexpr char kConfirmText[] = "Действительно отменить операцию ККМ?";
    static constexpr char kConfirmCaption[] = "Подтвердите";
    // Arial 14 bold yellow, Cyrillic: one font for the program's life.
    static const core::TDlgFont& Font();
};

// What the worker asks the operator; tests answer themselves.
class IEcrOperatorDialogs {
public:
    virtual ~IEcrOperatorDialogs() = default;
    // True for "Повтор", false for "Отмена". Main thread.
    virtual bool AskRetry(const std::string& message);
    // The large confirmation after "Отмена"; true when confirmed.
    virtual bool ConfirmCancel();
    // True when nobody answers: the dialogs answer themselves (automatic
    // mode, no screen). The worker then retries a few times by itself and
    // gives the operation up instead of asking for ever.
    virtual bool AnswersThemselves() const;
};

// The program's dialogs for workers without their own (nullptr: the
// message-dialog default); returns the previous registration.
IEcrOperatorDialogs* SetEcrOperatorDialogs(IEcrOperatorDialogs* dialogs);
IEcrOperatorDialogs& EcrOperatorDialogs();

}  // namespace devices
