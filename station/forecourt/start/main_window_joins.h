// What the main window lends the station while it is up: its pump views to
// the station link, its active view to scanned codes, its wait forms and
// input dialog to the card terminals.
#pragma once

#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/ui/barcode_input_window.h"
#include "data/ui/wait_message_form.h"
#include "station/app/station_link_host.h"
#include "station/app/station_services.h"
#include "station/ui/main_form.h"

namespace core {
class TVariantHolder;
}

namespace forecourt {

// The main window's pump views as the station link reaches them: a pump a
// secondary workstation chose, or let go, on the view of its point.
class TLinkPumpViews final : public station::ILinkPumpViews {
public:
    explicit TLinkPumpViews(station::ui::TMainForm& form) : form_(form) {}
    bool SelectPumpByNo(std::int32_t point, std::int32_t pump, bool byOperator) override;
    bool CaptureByRemote(std::int32_t point, std::int32_t pump) override;

private:
    station::ui::TMainForm& form_;
};

// Where a scanned code ends when no window waits for it: the main window's
// active pump view; a code nobody takes rings the bell.
class TViewTargets final : public station::ui::TMainFormBarcodeTargets {
public:
    using TMainFormBarcodeTargets::TMainFormBarcodeTargets;
    void RingBell(const std::string& text) override;
};

// The colour of a card terminal's message by its style: information on the
// button face, a warning yellow, anything else red.
std::uint32_t CardHostMessageColour(std::int32_t style);

// The card terminals' questions on this workstation's windows: each
// terminal's message on a modal wait form of its own (one at a time), the
// string input dialog, the scanner's wait form, which takes the next code
// of the station's barcode reader (cancel: none), and the keyboard-wedge
// window "Ввод штрих-кода (ESC - отмена)" for a code typed by a scanner on
// the keyboard. Taken back before the windows go.
class TCardHostWindowsInstalled {
public:
    TCardHostWindowsInstalled(station::TStationServices& services, QWidget* parent);
    ~TCardHostWindowsInstalled();
    TCardHostWindowsInstalled(const TCardHostWindowsInstalled&) = delete;
    TCardHostWindowsInstalled& operator=(const TCardHostWindowsInstalled&) = delete;
    // The station's barcode reader the scanner's wait form listens to, set
    // once the reader exists (nullptr: none, a scan is refused).
    void SetBarcodeReader(core::TVariantHolder* reader) { barcodes_ = reader; }

private:
    station::TStationServices& services_;
    core::TVariantHolder* barcodes_ = nullptr;
    std::map<std::int32_t, station::ui::TWaitMessageForm*> open_;
    std::unique_ptr<core::ui::TQtBarcodeInputWindow> keyboardScan_;
};

}  // namespace forecourt
