// What the base layers need of the operator workstation shell before the
// shell itself exists: the runs-as-shell flag that the fatal-halt path reads,
// and the dialog part of the shell's automatic-mode screen shield (while the
// workstation runs unattended, dialogs answer with their default button and
// each one leaves a log line).
//
// The shell calls BeginDialogAutoMode when its automatic mode starts and
// EndDialogAutoMode when it ends, in the main thread; they set and clear
// CustomDlgAutoMode and OnCustomDlgAutoClose together, so the two never
// disagree.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/runtime/message_dialogs.h"

namespace core {

// False at start.
bool RunsAsShell();
void SetRunsAsShell(bool value);
// Start-up: true when the command line has "RunsAsShell" or this program is
// the session's shell (IsShellProgram); the flag is only ever raised here.
void DetectRunsAsShell();

// "Автоматическое закрытие диалога. [Тип: <kind name>] [Заголовок: <caption>]
// [Текст: <message>] [Кнопки: <captions joined with ", ">] [Результат: <n>]".
std::string DialogAutoCloseLogLine(TMsgDlgKind kind, std::string_view message, int result,
                                   const std::vector<std::string>& buttons, std::string_view caption);

// Main thread. Turns automatic mode on with a hook that writes the line
// above through writeLog (the common log when empty) and leaves the result
// as it is.
void BeginDialogAutoMode(std::function<void(const std::string& line)> writeLog = {});
// Main thread. Turns it off and clears the hook.
void EndDialogAutoMode();

}  // namespace core
