// How a scanned barcode reaches the window that wants it. Readers hand
// codes over from any thread (the serial reader's, the station link's, the
// keyboard wedge's on the main thread): the code is queued under a lock and
// a call is posted to the main thread, one per code, so codes keep their
// order and none is lost while the main thread is busy. On the main thread
// the code goes to the barcode holder when some window listens to it,
// otherwise to the fallback (the ware catalogue).
//
// The holder's rule for listeners: while a modal window is active only the
// newest registered listener gets the value (the modal editor that
// registered last); otherwise every listening window does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/rtl/ui_dispatcher.h"

namespace warehouse {

class TBarCodeHolder {
public:
    using Listener = std::function<void(const std::string& barcode)>;

    // Registers a listener, listening at once; returns its id (ids grow,
    // so the largest is the newest).
    std::int32_t Attach(Listener listener);
    void Detach(std::int32_t id);
    void SetListening(std::int32_t id, bool listening);
    bool HasListeningDependents() const;
    std::size_t DependentCount() const { return listeners_.size(); }

    const std::string& Value() const { return value_; }
    // Keeps the value and hands it to the listeners the rule above lets
    // through.
    void SetValue(const std::string& barcode, bool modalActive);

private:
    struct TEntry {
        Listener listener;
        bool listening = true;
    };
    std::map<std::int32_t, TEntry> listeners_;
    std::int32_t nextId_ = 1;
    std::string value_;
};

// A window's listener on a holder: attached paused at construction,
// listening between Start and Stop, detached on destruction, so a window
// that is hidden or gone never gets a scan.
class TBarCodeScanner {
public:
    TBarCodeScanner(TBarCodeHolder& holder, std::function<void(const std::string&)> onScan);
    ~TBarCodeScanner();
    TBarCodeScanner(const TBarCodeScanner&) = delete;
    TBarCodeScanner& operator=(const TBarCodeScanner&) = delete;

    void Start();
    void Stop();
    bool Listening() const { return listening_; }
    // Runs a nested window with its own listener: this listener pauses,
    // the nested one gets the scans, and both return to how they were.
    void WithBarcodesWindow(const std::function<void(const std::string&)>& windowScan,
                            const std::function<void()>& run);

private:
    TBarCodeHolder& holder_;
    std::int32_t id_ = 0;
    bool listening_ = false;
};

// The program's holder (the main window's), for windows opened from menu
// entries that get no holder handed in; nullptr while there is no main
// window, and then windows do not listen.
void SetProgramBarCodeHolder(TBarCodeHolder* holder);
TBarCodeHolder* ProgramBarCodeHolder();

class TBarCodeRouter {
public:
    // modalActive: whether a modal window is active now; noListener: where
    // a code goes that no window listens to.
    TBarCodeRouter(rtl::UiDispatcher& dispatcher, TBarCodeHolder& holder, std::function<bool()> modalActive,
                   std::function<void(const std::string&)> noListener);

    // Any thread.
    void BarCodeReady(const std::string& barcode);
    // Main thread: the first queued code is routed (the posted call).
    void CmBarCode();
    std::size_t Queued() const;

private:
    rtl::UiDispatcher& dispatcher_;
    TBarCodeHolder& holder_;
    std::function<bool()> modalActive_;
    std::function<void(const std::string&)> noListener_;
    mutable std::mutex lock_;
    std::deque<std::string> queue_;
    // Posted calls die with the router.
    rtl::PostTarget target_;
};

// A keyboard message as the application hook sees it.
struct TWedgeMessage {
    enum class Kind { Char, KeyDown, Other };
    Kind kind = Kind::Other;
    std::int32_t code = 0;  // the character, or the virtual key code
    bool repeat = false;    // a key-down of a held key
    bool shift = false, ctrl = false, alt = false;
};

inline constexpr std::int32_t kWedgeStartChar = 28;  // 0x1C, the scanner's prefix
inline constexpr std::int32_t kVkF12 = 0x7B;
inline constexpr const char* kBarcodeInputCaption = "Ввод штрихкода (ESC - отмена)";

// The message starts a keyboard-wedge barcode: the character 28, or F12
// pressed (not repeated) with no Shift, Ctrl or Alt.
bool IsBarcodeWedgeStart(const TWedgeMessage& message);

}  // namespace warehouse
