/*
 * Turns the view's requests into blocking-style message boxes with Russian captions and speaker
 * tones; no state is held, and the bell is a fixed 440 Hz, 200 ms tone.
 */
#include "station/pumppanel/pump_view_dialogs.h"

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/system_helpers.h"

namespace pumppanel {

void TDialogViewUi::Error(const std::string& text) { core::ShowError(text, "Ошибка"); }
bool TDialogViewUi::Confirm(const std::string& text) { return core::Confirm(text, "Подтвердите"); }
void TDialogViewUi::Beep(int hz, int ms) { core::sysutil::SpeakerBeep(hz, ms); }
void TDialogViewUi::ErrorBell() { core::sysutil::SpeakerBeep(440, 200); }

}  // namespace pumppanel
