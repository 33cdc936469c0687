// What the warehouse main window's logic reaches outside itself, as three
// ports the program fills: the window (status panels, menu items, banners,
// the found-file hint, boxes, timers, the modal dialogs it opens), the data
// module with its services (store mode, the locked flag, trade settings,
// rights, shift state, events), and the office link. The logic is Qt-free
// and tests drive it with fakes of these ports.
//
// Timers: the window owns one timer per TMainTimer and starts or stops it
// when SetTimerActive says so; on each expiry it calls the logic's
// TimerFired. Nothing here blocks except the modal dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/rtl/datetime.h"
#include "warehouse/shell/document_editors_seam.h"

namespace data {
class TDataRec;
}

namespace warehouse {

enum class TMainTimer {
    OnShow,            // 1000 ms, once after creation
    Every300ms,        // 300 ms, the whole life
    InboxOutboxCheck,  // 5000 ms, main store with an office link
    SMReorganizing,    // 30000 ms, from the first show on
    AttemptReorganize  // 5000 ms, while an automatic slice is due
};
inline constexpr int kMainTimerCount = 5;
int TimerIntervalMs(TMainTimer timer);

// The menu items the logic itself enables or hides.
enum class TMainMenuItem {
    Mail,         // "Почта"
    SendToOffice  // "Передать данные в офис"
};

// The link indicator's colours by the office link's state.
enum class TLinkColour { ButtonFace, Red, Lime, Aqua };

inline constexpr const char* kReorgBannerCaption = "ТРЕБУЕТСЯ  ПЕРЕПРОВЕДЕНИЕ  ДАННЫХ";
inline constexpr const char* kSliceBannerCaption = "ТРЕБУЕТСЯ  СОЗДАТЬ СРЕЗ  ДАННЫХ";

// The serial barcode reader's settings of the per-computer settings file.
struct TReaderSettings {
    std::int32_t port = -1;  // SbcrPort; -1: no serial reader
    std::int32_t channel = 0;
    std::string params;
    bool operator==(const TReaderSettings&) const = default;
};

class IMainWindowView {
public:
    virtual ~IMainWindowView() = default;
    // Panels 0..3 size themselves to their text; 4 takes the rest.
    virtual void SetStatusText(int panel, const std::string& text) = 0;
    // Lets pending window messages run (after a status message).
    virtual void ProcessMessages() {}
    virtual void SetMenuItemEnabled(TMainMenuItem item, bool enabled) = 0;
    virtual void SetMenuItemVisible(TMainMenuItem item, bool visible) = 0;
    virtual void SetLinkIndicator(bool visible, TLinkColour colour) = 0;
    virtual void SetReorgBannerVisible(bool visible) = 0;
    virtual void SetSliceBannerVisible(bool visible) = 0;
    virtual void SetTimerActive(TMainTimer timer, bool active) = 0;
    virtual void SetHourglass(bool on) {}
    virtual int WindowHeight() = 0;
    // The hint window at screen position x, y with no self-closing; the
    // action runs on a double click.
    virtual void ShowHint(const std::string& text, int x, int y, std::function<void()> action) = 0;
    virtual void HideHint() = 0;
    // The splash's progress text; HideSplash frees the splash.
    virtual void Splash(const std::string& text) {}
    virtual void HideSplash() {}
    virtual void ShowError(const std::string& text, const std::string& caption) = 0;
    // The large black-on-yellow error box.
    virtual void ShowLargeError(const std::string& text, const std::string& caption) { ShowError(text, caption); }
    virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
    // The main menu's own refreshes (the menu's logic decides them).
    virtual void CheckMenuItemsEnabled() {}
    virtual void UpdateRelayDependentUI() {}
    virtual void UpdStoreDependedVisuals() {}
    virtual void CheckMenuItemsAccessRights() {}
    // The configuration window TConfigForm, modally.
    virtual void ShowConfigForm() {}
    // The archiving dialog "Архивирование базы данных" for a shift order.
    // False when nobody can answer it now (a close by a stop signal): the
    // backup is not made and not recorded, so the next close offers it.
    virtual bool ShowBackupDialog(std::int32_t relayOrder) { return true; }
    // New office messages announced (the message inbox's check).
    virtual void CheckForNewOfficeMessage() {}
    // The program is the active one (pushed barcodes go only to it).
    virtual bool ApplicationActive() { return true; }
    // What is shown of one desktop table is read again.
    virtual void RefreshTable(const std::string& name) {}
    // Whether a modal window is active now.
    virtual bool ModalWindowActive() = 0;
    // The keyboard barcode input window: open now, and run it (the
    // collected text, empty when cancelled).
    virtual bool BarcodeInputOpen() { return false; }
    virtual std::string RunBarcodeInput() { return {}; }
};

class IMainWindowData {
public:
    virtual ~IMainWindowData() = default;
    virtual bool IsMainStore() = 0;
    // The trade database is locked: re-posting runs somewhere.
    virtual bool IsFDBLocked() = 0;
    virtual bool IsAdmin() = 0;
    virtual std::string UserName() = 0;
    virtual bool ConnectedToMainComputer() { return false; }
    virtual void DisconnectFromMainComputer() {}
    virtual TReaderSettings ReaderSettings() = 0;
    virtual std::int32_t TradeObjectCode() = 0;
    virtual std::string DraftsPath() = 0;
    // Program options.
    virtual bool DisableExternalWareIncomings() { return false; }
    virtual bool OfficeLinkOnFilesToSend() { return false; }
    virtual bool IsAllowedToReorganize() = 0;
    // Raises the silent abort when the station's shift is closed (after
    // its box); the caller's action then ends.
    virtual void EnsureRelayOpened() = 0;
    // Posts a Firebird event through the shop storage.
    virtual void PostEvent(const std::string& name) = 0;
    virtual rtl::TDateTime Now() = 0;
    virtual void Log(const std::string& text) = 0;
    // A line of the program's event log (errors).
    virtual void LogEventError(const std::string& text) = 0;

    // ---- the closing slice ----
    // CLOSE_PERIOD_SLICE_CODE of TradeConfig; none when unset.
    virtual std::optional<std::int32_t> ClosePeriodSliceCode() { return std::nullopt; }
    // Whether that slice's is_active in wslices is true; its name.
    virtual bool SliceActive(std::int32_t code) { return true; }
    virtual std::string SliceName(std::int32_t code) { return {}; }
    virtual std::string ClosePeriodDateText() { return {}; }
    // In one transaction close_period_slice_code becomes NULL; raises
    // (rolled back) on failure.
    virtual void ReleaseClosePeriodSlice() {}
    // What the program keeps in memory of TradeConfig is read again.
    virtual void ReReadTradeConfig() = 0;

    // ---- slices time ----
    // The latest Created_At of WSlices and SMLatestActionTime (0 none).
    virtual rtl::TDateTime LatestSliceCreated() { return {}; }
    virtual rtl::TDateTime LatestActionTime() { return {}; }
    virtual void SetLatestActionTime(rtl::TDateTime when) {}

    // ---- found files ----
    // The code of the wareComings row with this sourceDocID; -1 none.
    virtual std::int32_t IntComingBySourceDoc(const std::string& docId) = 0;
    // Name of TradeObjs for a code; none when the row is missing.
    virtual std::optional<std::string> TradeObjectName(std::int32_t code) { return std::nullopt; }
    virtual void DeleteFile(const std::string& path) = 0;

    // ---- the start and the end ----
    // The auto-saved document of a kind (the services' auto-save finder);
    // empty when none.
    virtual std::string FindAutoSave(TAutoSaveKind kind) { return {}; }
    virtual void CheckInitDct() {}
    // The exchange folders the templates loader and the receipt scanner
    // look through are built again from the settings.
    virtual void PrepareDocScanPaths() = 0;
    virtual void CheckNonZeroVersions() {}
    virtual void SetupParaDocs() {}
    // The database module lists its active data sets in the log.
    virtual void LogActiveDataSets() = 0;
    // RelayOrder of the station's shift row.
    virtual std::int32_t RelayOrder() { return 0; }
    // last_backup_time of tradeConfig (null counts as 0); set to now.
    virtual rtl::TDateTime LastBackupTime() { return {}; }
    virtual void SetLastBackupTime(rtl::TDateTime when) {}
    // The broadcast server the main store started stops answering.
    virtual void ShutdownBroadcastCommunications() = 0;
    // What the data module holds for the window's life and no later
    // reader needs is given up.
    virtual void ReleaseAtClose() = 0;
    virtual void DeleteAutoSaves() {}
    // The WSID the main computer gave, when it differs from the local one.
    virtual void StoreWsid(std::uint8_t wsid) = 0;
    // The desktop-database session ends and the process with this code.
    virtual void EndProgram(int exitCode) = 0;
    // A station event record of another workstation.
    virtual void ForeignEventNotification(std::uint8_t kind, const data::TDataRec& record) {}
};

// The office link of the main store (its thread and folders).
class IOfficeLinkPort {
public:
    virtual ~IOfficeLinkPort() = default;
    // Loads the key and the device settings, creates the link thread and
    // starts it; raises with the reason when it cannot.
    virtual void Start() = 0;
    // Ends the thread and waits for it; nothing when none runs.
    virtual void Stop() = 0;
    virtual bool Exists() = 0;
    // A sending session may start now.
    virtual bool ReadyToSend() = 0;
    // 0 ready, 1 not ready, 2 connected, 3 sending.
    virtual int LinkState() = 0;
    // The package from the inbox is installed (or set aside when it fails).
    virtual void InstallNewConfig() {}
    virtual void DeleteConfirmedDstreams() {}
    virtual void CheckSendDataFromOutbox() {}
};

// The serial barcode reader (a thread of its own on the configured port).
class ISerialReaderPort {
public:
    virtual ~ISerialReaderPort() = default;
    // Opens the port and starts the reader; each code goes to onCode on
    // the reader's thread. Raises with the reason when it cannot.
    virtual void Start(const TReaderSettings& settings, std::function<void(const std::string&)> onCode) = 0;
    // Stops the reader and frees the port.
    virtual void Stop() = 0;
};

// The timers' state as the logic set it, forwarded to the window.
class TTimerBoard {
public:
    explicit TTimerBoard(IMainWindowView& view) : view_(view) {}
    void Set(TMainTimer timer, bool active)
    {
        active_[static_cast<int>(timer)] = active;
        view_.SetTimerActive(timer, active);
    }
    bool Active(TMainTimer timer) const { return active_[static_cast<int>(timer)]; }

private:
    IMainWindowView& view_;
    bool active_[kMainTimerCount] = {};
};

struct TMainWindowPorts {
    IMainWindowView& view;
    IMainWindowData& data;
    IOfficeLinkPort* officeLink = nullptr;  // none: no office link (tests, local store)
    ISerialReaderPort* serialReader = nullptr;
};

}  // namespace warehouse
