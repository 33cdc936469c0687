// TMainForm's logic: the warehouse program's main window without its
// widgets. It routes scanned barcodes to the window that listens, announces
// the document files the templates loader finds, runs the start-of-work
// checks, the office link of the main store, the watch over slices and
// re-posting, the configuration dialog's aftermath and the close with its
// backup offer. The window (ui/) forwards its events and timer expiries
// here and shows what the ports are told.
//
// The parts by concern: barcode_routing.h, found_files.h,
// office_link_timer.h, reorganize_watch.h, backup_check.h; the ports in
// main_window_ports.h.
//
// Threads: everything runs on the main thread except BarCodeReady (and the
// shell's BarCodeReady), which any thread may call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/ui_dispatcher.h"
#include "warehouse/exchange/network_handler.h"
#include "warehouse/shell/barcode_routing.h"
#include "warehouse/shell/found_files.h"
#include "warehouse/shell/main_window_ports.h"
#include "warehouse/shell/office_link_timer.h"
#include "warehouse/shell/reorganize_watch.h"
#include "warehouse/shell/templates_loader_seam.h"

namespace warehouse {

class TTradeDbEvents;

inline constexpr const char* kBarcodeReaderInitError = "Ошибка инициализации считывателя штрих-кода: ";
inline constexpr const char* kConfigureRefused =
    "Изменение конфигурации невозможно: в данное время происходит связь с офисом";

// The log line of the start (tag "Main").
std::string StartedLogLine(bool admin);
// The question of an auto-saved document found at the start.
const char* AutoSaveQuestion(TAutoSaveKind kind);
// The closing slice's report text.
std::string ClosingSliceReport(const std::string& sliceName, const std::string& closePeriodDate);

class TMainWindowLogic {
public:
    TMainWindowLogic(TMainWindowPorts ports, rtl::UiDispatcher& dispatcher);
    ~TMainWindowLogic();
    TMainWindowLogic(const TMainWindowLogic&) = delete;
    TMainWindowLogic& operator=(const TMainWindowLogic&) = delete;

    // ---- window events ----
    void FormCreate();
    void FormShow();
    void FormClose();
    // True when the key was taken (Ctrl+Alt+D).
    bool FormKeyDown(std::int32_t key, bool shift, bool ctrl, bool alt);
    // The application hook: true when the message started a keyboard-wedge
    // barcode and was consumed.
    bool WedgeMessage(const TWedgeMessage& message);
    void TimerFired(TMainTimer timer);

    // ---- called by others ----
    void CheckReorganizingNeeded() { reorganize_.CheckReorganizingNeeded(); }
    void NoteReorganizationNeeded() { reorganize_.NoteReorganizationNeeded(); }
    void ShowStatusMsg(const std::string& text);
    void SetStatusText(int panel, const std::string& text) { ports_.view.SetStatusText(panel, text); }
    // Any thread.
    void BarCodeReady(const std::string& barcode) { router_.BarCodeReady(barcode); }
    // The menu's "Конфигурация".
    void Configure();
    // The menu's "Прием с другого объекта".
    void DoInternalComing() { found_.DoInternalComing(); }
    // The drafts browser's: a document file opened in its editor once the
    // shift is open (else the silent abort after the box).
    void OpenRevalFromTemplate(const std::string& file);
    void OpenInternalIncomeFromTemplate(const std::string& file);
    void OpenComingFromTemplate(const std::string& file);
    // The data module's RelayChangeEvent: the shift-dependent state.
    void RelayChanged() { ports_.view.UpdateRelayDependentUI(); }
    // The drafts browser closed (the menu's).
    void DraftsBrowserClosed() { found_.DraftsBrowserClosed(); }
    // Backup at exit (main store), with the shift order.
    void BackupMainStore(std::int32_t relayOrder);

    // ---- trade database events ----
    void RelayClosedEvent() { reorganize_.RelayClosed(); }
    void ReorganizeTrappedEvent() { reorganize_.ReorganizeTrapped(); }
    void UpdateSlicesEvent() { reorganize_.UpdateSlices(); }
    // Hooks the three events of the main window to the alerters.
    void ListenTo(TTradeDbEvents& events);

    // ---- state ----
    TBarCodeHolder& BarCodeHolder() { return holder_; }
    TFoundFiles& FoundFiles() { return found_; }
    const TTimerBoard& Timers() const { return timers_; }
    TReorganizeWatch& Reorganize() { return reorganize_; }
    ITemplatesLoader* TemplatesLoader() const { return loader_.get(); }
    bool SerialReaderRunning() const { return serialRunning_; }
    // What the station link's pushes reach (registered from FormCreate).
    IWarehouseShell& Shell() { return shell_; }

private:
    class TShell final : public IWarehouseShell {
    public:
        explicit TShell(TMainWindowLogic& logic) : logic_(logic) {}
        void ForeignEventNotification(std::uint8_t kind, const data::TDataRec& record) override;
        void BarCodeReady(const std::string& text) override { logic_.BarCodeReady(text); }
        bool ApplicationActive() override { return logic_.ports_.view.ApplicationActive(); }
        void StoreWsid(std::uint8_t wsid) override { logic_.ports_.data.StoreWsid(wsid); }
        void RefreshTable(const std::string& name) override { logic_.ports_.view.RefreshTable(name); }
        void EndProgram(int exitCode) override { logic_.ports_.data.EndProgram(exitCode); }

    private:
        TMainWindowLogic& logic_;
    };

    void StartBarCodeReader();
    void StopBarCodeReader();
    void NoListener(const std::string& barcode);
    void OnShowTimer();
    void CheckClosingSlice();
    void RecoverAutoSaves();
    void SetUpLoader();
    void WakeLoader();

    TMainWindowPorts ports_;
    TTimerBoard timers_;
    TBarCodeHolder holder_;
    TBarCodeRouter router_;
    TFoundFiles found_;
    TOfficeLinkDuties office_;
    TReorganizeWatch reorganize_;
    TShell shell_;
    IWarehouseShell* previousShell_ = nullptr;
    bool shellRegistered_ = false;
    std::unique_ptr<ITemplatesLoader> loader_;
    bool serialRunning_ = false;
};

}  // namespace warehouse
