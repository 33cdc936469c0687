// What the demo register's tape window (TDemoEcrForm) decides, without the
// window: the printed tape, the caption with the cash in the drawer, the
// operator's three switches ("Неисправность", the hang-up box and
// "Принимать любые КМ") and the ring of the last 200 printed entries.
//
// Threads: the driver prints from the register worker's thread; the tape
// and the caption belong to the main thread. Each printed entry goes to the
// main thread as a dispatcher post carrying its own text, so an entry is
// never lost however far the window falls behind (the ring only keeps the
// last 200 for inspection). The switches are atomics the window writes and
// the worker reads. Posts hold the tape weakly: a tape freed before its
// posts run drops them.
//
// The window (devices/station/fiscal/ui) registers a DemoEcrView at
// start-up; without one (tools, services, tests) the tape works alone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace devices {

class TDemoEcrTape : public std::enable_shared_from_this<TDemoEcrTape> {
public:
    static constexpr int kRingSize = 200;

    // Always through make_shared: posts hold the tape weakly.
    static std::shared_ptr<TDemoEcrTape> Create();

    // ---- The driver's side (any thread) ----
    // Stores the entry in the ring and posts it to the tape.
    void AddEntry(std::string text);
    // Posts the caption for this cash in the drawer.
    void PostCash(rtl::Currency cashInDrawer);
    bool Malfunction() const { return malfunction_.load(); }
    bool HangUp() const { return hangUp_.load(); }
    bool AcceptAnyMarks() const { return acceptAnyMarks_.load(); }

    // ---- The window's side ----
    void SetMalfunction(bool on) { malfunction_.store(on); }
    void SetHangUp(bool on) { hangUp_.store(on); }
    void SetAcceptAnyMarks(bool on) { acceptAnyMarks_.store(on); }
    // The tape's lines, oldest first.
    std::vector<std::string> TapeLines() const;
    // "Очистить".
    void ClearTape();
    // "ККМ" until the first cash report, then "ККМ [<cash>]".
    std::string Caption() const;
    // Called in the main thread with the lines an entry added, and after
    // the caption changed. Set by the window; empty to unbind.
    void SetOnAppended(std::function<void(const std::vector<std::string>& lines)> handler);
    void SetOnCaption(std::function<void(const std::string& caption)> handler);

    // ---- Inspection ----
    // The ring's entries in printing order, oldest first (at most 200).
    std::vector<std::string> RingEntries() const;
    // The ring slot written last; kRingSize before the first entry.
    int LastRingIndex() const;

    // Main thread: what a post does (public for the window's tests).
    void AppendToTape(const std::string& entry);
    void ApplyCaption(const std::string& caption);

protected:
    TDemoEcrTape() = default;

private:
    void PostToMain(std::function<void(TDemoEcrTape&)> call);

    mutable std::mutex mutex_;
    std::array<std::string, kRingSize> ring_;
    int lastIndex_ = kRingSize;
    int ringCount_ = 0;
    std::vector<std::string> tape_;
    std::string caption_ = "ККМ";
    std::function<void(const std::vector<std::string>&)> onAppended_;
    std::function<void(const std::string&)> onCaption_;

    std::atomic<bool> malfunction_{false};
    std::atomic<bool> hangUp_{false};
    std::atomic<bool> acceptAnyMarks_{false};
};

// "ККМ [" + the cash in the system's currency format with "." as the
// decimal separator + "]".
std::string FormatDemoCashText(rtl::Currency cash);
// An entry as the tape shows it: split at CR LF (or LF), empty lines kept.
std::vector<std::string> SplitTapeEntry(const std::string& entry);

// The window as the lower layers see it. Calls come in the main thread.
class DemoEcrView {
public:
    virtual ~DemoEcrView() = default;
    // A driver was made: its window (minimised, on top), bound to the tape.
    virtual void Open(std::shared_ptr<TDemoEcrTape> tape) = 0;
    // The driver is going: closes and frees the tape's window.
    virtual void Close(const TDemoEcrTape* tape) = 0;
    // Shows the current window; nothing when there is none.
    virtual void Show(bool minimized) = 0;
};
DemoEcrView* SetDemoEcrView(DemoEcrView* view);
DemoEcrView* CurrentDemoEcrView();

// What the driver calls; queued to the main thread when called elsewhere.
void OpenDemoEcrWindow(const std::shared_ptr<TDemoEcrTape>& tape);
void CloseDemoEcrWindow(const TDemoEcrTape* tape);

// The menu command of the demo register's window (the operator's main menu
// offers it while the configured register is the demo one): shows the
// window, minimised when asked, else restored. Nothing without a window.
void ShowDemoEcrForm(bool minimized);

}  // namespace devices
