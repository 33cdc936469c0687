// The shell's flag and its automatic-mode dialog hook (see shell_services.h).
#include "core/base/runtime/shell_services.h"

#include <atomic>

#include "core/base/runtime/log.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/system_helpers.h"
#include "platform/rtl/format.h"

namespace core {

namespace {

std::atomic<bool> gRunsAsShell{false};

}  // namespace

bool RunsAsShell() { return gRunsAsShell.load(); }

void SetRunsAsShell(bool value) { gRunsAsShell.store(value); }

void DetectRunsAsShell()
{
    if (HasParamStr("RunsAsShell") || sysutil::IsShellProgram())
        SetRunsAsShell(true);
}

std::string DialogAutoCloseLogLine(TMsgDlgKind kind, std::string_view message, int result,
                                   const std::vector<std::string>& buttons, std::string_view caption)
{
    std::string captions;
    for (const std::string& b : buttons) {
        if (!captions.empty())
            captions += ", ";
        captions += b;
    }
    return rtl::Format("Автоматическое закрытие диалога. [Тип: %s] [Заголовок: %s] [Текст: %s] [Кнопки: %s] "
                       "[Результат: %d]",
                       {MsgDlgKindName(kind), caption, message, captions, result});
}

void BeginDialogAutoMode(std::function<void(const std::string& line)> writeLog)
{
    if (!writeLog)
        writeLog = [](const std::string& line) { Log(line); };
    OnCustomDlgAutoClose = [writeLog = std::move(writeLog)](TMsgDlgKind kind, const std::string& message, int& result,
                                                           bool, int, int, const std::vector<std::string>& buttons,
                                                           const std::string& caption) {
        writeLog(DialogAutoCloseLogLine(kind, message, result, buttons, caption));
    };
    CustomDlgAutoMode = true;
}

void EndDialogAutoMode()
{
    CustomDlgAutoMode = false;
    OnCustomDlgAutoClose = nullptr;
}

}  // namespace core
