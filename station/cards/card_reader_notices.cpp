// The alarm box is a warning with the one button of an error box, so that
// automatic mode answers it the same way.
#include "station/cards/card_reader_notices.h"

#include "core/base/runtime/message_dialogs.h"
#include "data/events/event_log.h"
#include "devices/terminals/card_driver_manager.h"
#include "station/cards/card_reader_wrapper.h"

namespace station {

namespace {
TAlarmWindow& AlarmWindow()
{
    static TAlarmWindow window;
    return window;
}
}  // namespace

TAlarmWindow SetAlarmWindow(TAlarmWindow window)
{
    TAlarmWindow previous = std::move(AlarmWindow());
    AlarmWindow() = std::move(window);
    return previous;
}

void ShowCardReaderError(const TCardTranResultEvent& result)
{
    if (result.ResultCode == 0) return;
    std::string name = result.Tran ? result.Tran->GetTermName() : std::string();
    if (name.empty()) name = std::to_string(result.TermID);
    ShowCardReaderError(result.ResultCode, result.Tran ? result.Tran->GetErrorText() : result.ErrorText, name);
}

void ShowCardReaderError(std::int32_t code, const std::string& text, const std::string& termName)
{
    if (code == 0) return;
    if (code == -11) {
        // A copy: the window may be replaced while it is up.
        if (const TAlarmWindow window = AlarmWindow(); window && window(text)) return;
        core::DoDlg(text, "ТРЕВОГА!!!", core::TMsgDlgKind::Warning, {"OK"}, 0);
        return;
    }
    core::ShowError(text, "Ошибка картридера " + termName);
}

void LogLoadedTermDrivers(data::TEventLog* log, std::int32_t wsId)
{
    terminals::TCardReaderDriverManager* manager = terminals::CardDriverManager();
    if (!log || !manager) return;
    const std::string list = manager->DriverListText(wsId);
    if (list.find_first_not_of(" \t\r\n") == std::string::npos) return;
    log->LogInfo("Загружены драйвера терминалов:\r\n\r\n" + list);
}

}  // namespace station
