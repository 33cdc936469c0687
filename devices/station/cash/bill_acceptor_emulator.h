// The bill acceptor emulator (kind 2, "<Эмуляция>"): the self-service
// terminal runs without a banknote acceptor. While acceptance is on, the
// "Эмулятор купюроприемника" window offers a button per rouble note and a
// button that takes out or puts back the cash box; each click gives the
// events a real device would, synchronously, in the main thread. It never
// gives state events.
//
// TBillAcceptorEmulator holds the window's logic: the clicks, the cash box
// caption, whether the window shows. The Qt window (ui/) draws it; a
// program with windows installs the window factory at start-up, tests use
// the logic alone. No device thread runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/station/cash/bill_acceptor.h"

namespace devices {

// What the emulator asks of its window.
class IBillAcceptorEmulatorWindow {
public:
    virtual ~IBillAcceptorEmulatorWindow() = default;
    // Shown at the top-left corner of the screen, each time.
    virtual void ShowAtOrigin() = 0;
    virtual void HideWindow() = 0;
    // The cash box caption changed.
    virtual void Refresh() = 0;
};

class TBillAcceptorEmulator : public TBillAcceptor {
public:
    using WindowFactory = std::function<std::unique_ptr<IBillAcceptorEmulatorWindow>(TBillAcceptorEmulator&)>;
    // The window of a program with windows (none by default).
    static void SetWindowFactory(WindowFactory factory);

    // The notes of the buttons, in grid order, and their captions.
    static constexpr std::array<std::int32_t, 8> kNotes = {10, 50, 100, 200, 500, 1000, 2000, 5000};
    static std::string NoteCaption(std::int32_t value) { return std::to_string(value) + " rub"; }

    TBillAcceptorEmulator();
    ~TBillAcceptorEmulator() override;

    void Start() override {}
    bool IsIdle() override;
    bool IsReady() override { return true; }
    bool IsConnected() override { return true; }
    bool HasError() override { return false; }
    void SetEventHandler(TBillAcceptorEventHandler handler) override;
    void EnableAcceptance() override;
    void DisableAcceptance() override;
    void AddDiagnostics(TDeviceDiagnosticsList& list) override;

    // The window's buttons.
    void ClickNote(std::int32_t value);
    void ClickCassette();
    // "Снять ДЯ" while the box is in place, "Одеть ДЯ" while it is out.
    std::string CassetteCaption() const { return cassetteRemoved_ ? "Одеть ДЯ" : "Снять ДЯ"; }
    bool CassetteRemoved() const { return cassetteRemoved_; }
    bool WindowShown() const { return windowShown_; }
    // The operator may close the window only while acceptance is off.
    bool MayCloseWindow();

private:
    TBillAcceptorEventHandler handler_;
    std::unique_ptr<IBillAcceptorEmulatorWindow> window_;
    bool windowShown_ = false;
    bool cassetteRemoved_ = false;
    rtl::TDateTime removalTime_{};
};

}  // namespace devices
