// The operator's boxes of the pump views through the program's dialog
// service, and their tones through the desktop (no desktop: no tone).
#pragma once

#include "station/pumppanel/pump_view_ports.h"

namespace pumppanel {

class TDialogViewUi : public IPumpViewUi {
public:
    void Error(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    void Beep(int hz, int ms) override;
    void ErrorBell() override;
};

}  // namespace pumppanel
