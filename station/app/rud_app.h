// TRudApp: the application object of the operator workstation. It owns the
// program's timers (the widgets run them and call the ticks here), the
// window-visibility and sound settings, the start of the workstation's
// services after the main window exists, and the hooks through which the
// services of other parts join (front devices, office link, on-screen
// keyboards, document loader: absent until their parts fill them).
//
// TPosApp is the empty base the program's application objects share.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "station/data/data_timers.h"
#include "station/data/station_data.h"

namespace station {

class TPosApp {
public:
    virtual ~TPosApp() = default;
};

// ---- screen geometry ----
struct TScreenRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TScreenRect&) const = default;
};
struct TGeometryInputs {
    bool fullScreenSwitch = false;  // FullScreen
    bool stdres = false;
    bool nfs = false;
    bool secondMonitor = false;  // SecondMonitor
    bool developmentEnvironment = false;
    std::vector<TScreenRect> workAreas;  // first monitor first
};
struct TScreenGeometry {
    bool fullScreen = false;
    TScreenRect rect;
};
TScreenGeometry ComputeScreenGeometry(const TGeometryInputs& in);

// ---- timers ----
enum class TAppTimer {
    Timer300ms,
    InboxOutboxCheck,
    PeriodicPlugin,
    PriceDisplayUpdate,
    RevalCheck,
    Backup,
    UnmanagedModeCheck,
    OfdQueueStatus,
};
std::int32_t IntervalOf(TAppTimer timer);

// The registry values of the workstation the application object keeps.
inline constexpr const char* kWindowVisibilityValues[] = {"InfoPaneVisible", "EventJournalVisible", "LmStatVisible",
                                                           "TanksFormVisible", "WareSellJournalVisible"};

struct TAppHooks {
    // Runs or stops a timer (the window side owns the real timers).
    std::function<void(TAppTimer, bool enabled)> enableTimer;
    // NumLock: its state and one press and release; without a keyboard
    // service NumLock counts as on and is never pressed.
    std::function<bool()> numLockOn;
    std::function<void()> pressNumLock;
    // The front devices start with the station's services, the office link
    // with the station itself, and the touch panels with the main window
    // that holds them: none of them is the application object's to start.
    std::function<void()> startDocumentLoader;
    // The tank and valve automation window of the main computer, made,
    // bound and placed when the automation runs.
    std::function<void()> createTankAutomationWindow;
    // The activity text of the start-up.
    std::function<void(const std::string&)> showActivity;
    // The application title the start found; the start's last line names
    // it in the main caption.
    std::string applicationTitle;
    // A background database backup runs (the inbox check leaves the
    // station database alone meanwhile); absent: none runs.
    std::function<bool()> backupRunning;
    // The inbound folder of application files ("*.ucn"); empty: "inbox" in
    // the station folder.
    std::string inboundDir;
    // Opens the shift information pane (the windows the classic mode
    // restores at start); absent: not restored.
    std::function<void()> showInfoPane;
    // The tanks window and the level gauge window, restored likewise; so
    // are the fuel sale journal, the ware sale journal (with the shop) and
    // a loading point's order windows "Наряды" and "Секции".
    std::function<void()> showTanksForm;
    std::function<void()> showLmStatForm;
    std::function<void()> showFuelSellJournal;
    std::function<void()> showWareSellJournal;
    std::function<void()> showLoadingPointWindows;
    // At exit: whether the window a visibility value names is open now, and
    // its close; absent: the values are left as they are.
    std::function<bool(const std::string& value)> windowOpen;
    std::function<void(const std::string& value)> closeWindow;
    // The fiscal register reports its queue of documents for the fiscal
    // data operator, and the request of that status; absent: no register
    // does.
    std::function<bool()> fiscalQueueReported;
    std::function<void()> requestFiscalQueue;
};

class TRudApp : public TPosApp {
public:
    TRudApp(TData& data, TDataTimers& dataTimers, TAppHooks hooks);
    ~TRudApp() override;
    TRudApp(const TRudApp&) = delete;
    TRudApp& operator=(const TRudApp&) = delete;

    // Settings, timers and the services of the start, before the window.
    void Initialise(const TGeometryInputs& geometry);
    // After the main window exists: pumps and services up.
    void AfterStart();
    // The main computer's tanks switch their inlet valves by the pumps
    // they feed and are waited for; the ones that did not follow are shown
    // together ("Подключение резервуаров"). Part of Initialise.
    void ConnectTanksAtStart();

    // Ticks.
    void Timer300ms();
    void InboxOutboxCheckTimer();
    // Every 30 s: the register is asked for its document queue.
    void OfdQueueStatusTimer();
    // Every 10 s, with a price display at work or the price pylon running:
    // the prices to the displays and, unless its control panel is open, a
    // full update of the pylon.
    void PriceDisplayUpdateTimer();

    const TScreenGeometry& Geometry() const { return geometry_; }
    bool SoundEnabled() const { return soundEnabled_; }
    bool NoNumLock() const { return noNumLock_; }
    // The exit gives NumLock back as the start found it.
    void RestoreNumLock();
    bool UnattendedAtStart() const { return unattendedAtStart_; }
    bool Terminating() const { return terminating_; }
    void SetTerminating() { terminating_ = true; }
    bool TimerEnabled(TAppTimer t) const { return enabled_.count(t) != 0; }

    // At exit: each of the windows the start restores is closed and its
    // visibility value tells whether it was open (the level gauge's only on
    // a station with level gauges).
    void SaveAndCloseWindows();

    // Hidden pump sides of this workstation.
    std::set<std::int32_t> LoadHiddenPumpSides(bool workstationTableEmpty);
    void SaveHiddenPumpSides(const std::set<std::int32_t>& sides);

    TData& Data() { return data_; }

private:
    void EnableTimer(TAppTimer t, bool on);
    // The windows left open last time ("InfoPaneVisible", ...), classic mode.
    void RestoreWindows();

    TData& data_;
    TDataTimers& dataTimers_;
    TAppHooks hooks_;
    TScreenGeometry geometry_;
    std::set<TAppTimer> enabled_;
    bool soundEnabled_ = false;
    bool noNumLock_ = false;
    bool numLockAtStart_ = true;
    bool unattendedAtStart_ = false;
    bool terminating_ = false;
    bool developmentEnvironment_ = false;
};

// The application object, null when there is none.
TRudApp* RudApp();

// The key of this workstation's settings in the registry store.
inline constexpr const char* kWorkstationKey = "Software\\Nirtek Systems\\Forecourt";
// The key this copy of the program keeps its settings under: the second
// copy on a computer (the switch "2" or "aux") has its own, "\\ws2" below
// the first one's, so that the two keep their windows, their hidden pump
// sides and their panes apart.
std::string WorkstationKey();

// "1,3" <-> {1, 3}; anything that does not parse gives the empty set.
std::set<std::int32_t> ParsePumpSides(const std::string& text);
std::string PumpSidesText(const std::set<std::int32_t>& sides);

}  // namespace station
