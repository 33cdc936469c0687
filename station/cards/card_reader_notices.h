// What the operator and the station log hear about card terminals outside a
// transaction's own run: the main-thread reaction to a failed transaction
// result, and the list of loaded terminal drivers written at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace data {
class TEventLog;
}

namespace station {

struct TCardTranResultEvent;

// The window a stolen or lost card raises, in place of the plain alarm box;
// it answers false to leave the alarm to the box (automatic mode). Main
// thread; nullptr goes back to the box. Returns the previous one.
using TAlarmWindow = std::function<bool(const std::string& message)>;
TAlarmWindow SetAlarmWindow(TAlarmWindow window);

// Main thread. A stolen or lost card (-11) raises the alarm "ТРЕВОГА!!!";
// any other failure an error box captioned "Ошибка картридера " + the
// terminal's name. Nothing for a success.
void ShowCardReaderError(const TCardTranResultEvent& result);
// The same for a result code, its text and the terminal's name.
void ShowCardReaderError(std::int32_t code, const std::string& text, const std::string& termName);

// Writes "Загружены драйвера терминалов:" and the driver manager's list of
// this workstation's terminals as an information record; nothing without a
// manager, a log or terminals.
void LogLoadedTermDrivers(data::TEventLog* log, std::int32_t wsId);

}  // namespace station
