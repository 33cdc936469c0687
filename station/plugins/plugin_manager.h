// The plug-in manager of the workstation program: loads the libAFP*.so
// libraries of the installation's plugins folder, keeps one record per
// loaded library (the most recently loaded first) and offers one wrapper
// per plug-in export. Every call into a plug-in is guarded: a failing
// plug-in is reported and the walk goes on with the next one, so a faulty
// plug-in never breaks the host operation.
//
// Only regular files owned by root or by the program's user and writable
// by nobody else are loaded; anything else in the folder is refused and
// logged, since a library loaded here runs with the program's rights.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"
#include "platform/abi/plugin_abi.h"
#include "station/data/shift_services.h"

namespace station {

// Where the manager's messages go (texts in UTF-8). Each sink may be empty.
struct TPluginSinks {
    std::function<void(const std::string&)> log;        // the program log, tag PLUGMAN
    std::function<void(const std::string&)> eventInfo;  // an information record of the event log
    std::function<void(const std::string&)> errorBox;   // an error box captioned "Ошибка"
};

struct TPluginLoadContext {
    std::string installFolder;  // the plugins folder lies below it
    bool shiftOpen = false;
    std::int32_t workstation = 0;
    bool adminMode = false;
    std::string databaseFolder;
    const NrPluginHost* host = nullptr;
};

// A plug-in menu entry: the tag holds the plug-in's position in the list
// in the upper 16 bits and the item id in the lower 16.
struct TPluginMenuEntry {
    std::string caption;  // UTF-8
    std::int32_t tag = 0;
};

// One discount a plug-in answered for a fuel order (source 6 of the order's
// discount list).
struct TPluginDiscount {
    std::uint8_t type = 1;
    double value = 0;
};

struct TPluginBarcodeAnswer {
    std::int32_t paymentType = 0;
    bool useRule = false;
    std::uint8_t discountType = 1;
    double discountValue = 0;
    std::string answer;  // 1251 as the plug-in wrote it
};

// A plug-in's hot key: the program adds a hidden menu item with the
// shortcut and calls RunHotKey(index) when it is pressed.
struct TPluginHotKey {
    std::int32_t index = 0;
    std::int16_t keyCode = 0;    // the virtual key code the plug-in gave
    std::uint8_t modifiers = 0;  // NR_HOTKEY_*
    std::string shortcut;        // "Ctrl+Shift+F5" (QKeySequence's portable text); empty for a key without a name
};

// The shortcut text of a plug-in's key code and modifiers ("" when the key
// has no name here).
std::string HotKeyShortcut(std::int16_t keyCode, std::uint8_t modifiers);

class TRudPluginManager final : public data::IEventPluginManager {
public:
    explicit TRudPluginManager(TPluginSinks sinks = {});
    ~TRudPluginManager() override;
    TRudPluginManager(const TRudPluginManager&) = delete;
    TRudPluginManager& operator=(const TRudPluginManager&) = delete;

    // Where messages go; set before LoadPlugins.
    void SetSinks(TPluginSinks sinks) { sinks_ = std::move(sinks); }
    // Loads once, after the station database is open; sets Loaded at the end.
    void LoadPlugins(const TPluginLoadContext& context);
    // At shutdown: PluginFini of each, records freed. The libraries stay
    // mapped until the process ends (their threads may still run).
    void UnloadPlugins();
    bool Loaded() const { return loaded_; }
    // Paths of the loaded plug-ins, head of the list first.
    std::vector<std::string> Paths() const;

    // ---- Notifications: true when at least one plug-in had the export ----
    bool OpeningRelay();
    bool RelayOpenCancelled();
    bool RelayOpened();
    bool ClosingRelay();
    bool RelayCloseCancelled();
    bool RelayClosed();
    bool ShowingIntermediateReport();
    bool ShowingRelayReport();
    bool PeriodicFunction();
    void OnLinkSessionSync(std::int32_t peer);
    void OnLinkSession(std::int32_t peer);
    void AfterLinkSession(std::int32_t peer, bool succeeded);
    void OnConfigInstalled(std::int32_t mask);
    void OnAppException(const std::string& message);
    // The main window is created: every plug-in gets its handle (the X11
    // window id).
    void SetMainFormHandle(void* handle);

    // data::IEventPluginManager
    bool Active() const override { return hasRecordEvent_; }
    void RecordEvent(const void* record, std::size_t size) override;

    // A shift notice of the station data module (its IShiftHooks passes them on).
    bool ShiftNotice(TShiftNotice notice);

    // ---- Menu ----
    // The entries of the plug-in menu (asked of plug-ins that also export
    // PluginMenuFunction); MenuFunction takes an entry's tag.
    std::vector<TPluginMenuEntry> GetMenuItems();
    void MenuFunction(std::int32_t tag);

    // ---- Sales ----
    std::vector<TPluginDiscount> GetDiscountByQty(std::int32_t productCode, std::int32_t quantityMl,
                                                  std::int64_t price);
    bool HasDiscountByQty() const { return hasDiscountByQty_; }
    // First plug-in that answers wins.
    bool HandleBarcode(const std::string& barcode, std::int32_t productCode, TPluginBarcodeAnswer& answer);
    // 1, 2 or 3 from the first plug-in that answers one of them; else 0.
    std::int32_t HandleBarcodeWhenInactive(const std::string& barcode);
    // Every plug-in transforms the text in turn; the scanned text when none changed it.
    std::string TransformBarcode(const std::string& barcode);
    // True when a plug-in forbids the sale; message is its text (or empty).
    bool WareHookBeforeAddingToCheck(std::int32_t wareCode, std::string& message);
    // False when a plug-in refuses the start; the third form's messages
    // joined by CR LF go to pluginText.
    bool StartingPrepayJob(std::int32_t paymentType, std::int32_t productCode, std::int32_t tank,
                           std::int32_t fuelingPoint, std::int32_t pumpId, double volume, double amount,
                           double price, double discountedPrice, std::int32_t& couponCount,
                           std::int32_t& accountId, std::string& pluginText);

    // A magnetic strip: the first plug-in that handles it wins; a plug-in's
    // second form is asked when it has one. productCode -1 in the shop window.
    bool HandleMagneticStrip(const std::string& strip, std::int32_t productCode, TPluginBarcodeAnswer& answer);
    // After a fuel sale is recorded (or changed in the journal): every plug-in.
    void RecordDoze(double time, std::int32_t paymentType, std::int32_t productCode, std::int32_t tank,
                    std::int32_t fuelingPoint, std::int32_t pump, double volume, std::int64_t price,
                    std::int64_t discountPerLitre, double density, bool printed, std::int32_t paymentInfo,
                    const std::string& paymentText, std::int32_t additionalInfo);
    // A barcode that is no card, before the shop window opens: true when taken.
    bool BarcodeHookBeforeShop(const std::string& barcode);
    // Only the first plug-in with the export is called.
    bool ShowCumulativeDiscountInfo(std::int32_t account);
    // A magnetic card's discount, the first form: the first plug-in that
    // answers wins (type and value preset 1 and 0 for each).
    bool GetCumulativeDiscount(std::int32_t productCode, std::int32_t card, std::uint8_t& discountType,
                               double& discountValue);
    // First answer wins; the request's discount fields carry it.
    bool GetCumulativeDiscount2(NrCumulativeDiscountRequest& request);
    // The strip as the first plug-in that transforms it gives it; false and
    // transformed untouched when none does.
    bool TransformMagneticStrip(const std::string& strip, std::string& transformed);

    // ---- Hot keys ----
    // Every plug-in's hot keys, head of the list first.
    std::vector<TPluginHotKey> HotKeys() const;
    // Calls the function of a hot key; a press while one runs is ignored.
    // False when nothing ran.
    bool RunHotKey(std::int32_t index);
    struct TWareLine {
        std::int32_t wareCode = 0;
        double quantity = 0;
        double unitPrice = 0;  // before the discount
        double amount = 0;     // after it
    };
    // Every plug-in sees the receipt; their messages joined by CR LF.
    std::string BeforeSellOrRetWares(bool isReturn, std::int32_t paymentType, double total,
                                     const std::vector<TWareLine>& wares);
    // The plug-ins' lines of a register report; true when one had the export.
    bool GetEcrReport2(const std::string& reportName, std::int32_t lineWidth, std::vector<std::string>& lines);

    // "Загруженные модули расширений:" with the list, to the event log.
    void LogLoadedPlugins();

private:
    struct Record;
    template <class Fn, class Call>
    bool CallEach(Fn Record::*slot, const char* context, Call&& call);
    bool Notify(PluginNotifyFn Record::*slot, const char* name);
    void ReportPluginError(const char* context, const Record& record, const std::string& message);
    bool SafeToLoad(const std::string& path);
    void LoadOne(const std::string& path, const TPluginLoadContext& context);

    TPluginSinks sinks_;
    std::vector<std::unique_ptr<Record>> records_;  // head of the list first
    bool hasRecordEvent_ = false;
    bool hasLinkSessionSync_ = false;
    bool hasDiscountByQty_ = false;
    bool loaded_ = false;
    bool hasBeforeSellOrRet_ = false;
    bool hotKeyRunning_ = false;
};

// The program's one manager, created on first use and living to the end of
// the process (the menu, the shift hooks and the event log reach it here).
TRudPluginManager& PluginManager();

}  // namespace station
