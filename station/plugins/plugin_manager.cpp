// The plug-in manager: safe loading, the record per library and the
// guarded walks over the list.
#include "station/plugins/plugin_manager.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>

#include "platform/os/library_trust.h"
#include "platform/rtl/codec.h"

namespace station {

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsPluginName(const std::string& name)
{
    return name.size() > 9 && name.compare(0, 6, "libAFP") == 0 && name.compare(name.size() - 3, 3, ".so") == 0;
}

std::string CurrentError()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "неизвестная ошибка";
    }
}

// The version text a plug-in exports: "" when it has none.
std::string ReadVersion(void* module)
{
    const auto* text = static_cast<const char*>(dlsym(module, NR_PLUGIN_VERSION_SYMBOL));
    if (text == nullptr)
        return {};
    const std::size_t length = strnlen(text, NR_PLUGIN_VERSION_MAX + 1);
    if (length > NR_PLUGIN_VERSION_MAX)
        return "<ошибка получения версии модуля: текст версии длиннее " + std::to_string(NR_PLUGIN_VERSION_MAX) +
               " знаков>";
    return rtl::codec::ToUtf8(std::string(text, length));
}

}  // namespace

std::string HotKeyShortcut(std::int16_t keyCode, std::uint8_t modifiers)
{
    std::string key;
    if ((keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z'))
        key = std::string(1, static_cast<char>(keyCode));
    else if (keyCode >= 0x70 && keyCode <= 0x87)
        key = "F" + std::to_string(keyCode - 0x70 + 1);
    else {
        static const std::pair<std::int16_t, const char*> names[] = {
            {0x08, "Backspace"}, {0x09, "Tab"},  {0x0D, "Return"}, {0x1B, "Esc"},   {0x20, "Space"},
            {0x21, "PgUp"},      {0x22, "PgDown"}, {0x23, "End"},  {0x24, "Home"},  {0x25, "Left"},
            {0x26, "Up"},        {0x27, "Right"}, {0x28, "Down"},  {0x2D, "Ins"},   {0x2E, "Del"},
        };
        for (const auto& [code, name] : names)
            if (code == keyCode)
                key = name;
    }
    if (key.empty())
        return {};
    std::string text;
    if (modifiers & NR_HOTKEY_CTRL)
        text += "Ctrl+";
    if (modifiers & NR_HOTKEY_ALT)
        text += "Alt+";
    if (modifiers & NR_HOTKEY_SHIFT)
        text += "Shift+";
    return text + key;
}

struct TRudPluginManager::Record {
    PluginSetDatabasePathFn setDatabasePath = nullptr;
    PluginSetMainFormHandleFn setMainFormHandle = nullptr;
    PluginNotifyFn fini = nullptr;
    PluginGetMenuItemsFn getMenuItems = nullptr;
    PluginMenuFunctionFn menuFunction = nullptr;
    PluginNotifyFn openingRelay = nullptr;
    PluginNotifyFn relayOpenCancelled = nullptr;
    PluginNotifyFn relayOpened = nullptr;
    PluginNotifyFn closingRelay = nullptr;
    PluginNotifyFn relayCloseCancelled = nullptr;
    PluginNotifyFn relayClosed = nullptr;
    PluginNotifyFn showingIntermediateReport = nullptr;
    PluginNotifyFn showingRelayReport = nullptr;
    PluginRecordDozeFn recordDoze = nullptr;
    PluginRecordEventFn recordEvent = nullptr;
    PluginNotifyFn periodicFunction = nullptr;
    PluginPeerFn onLinkSession = nullptr;
    PluginPeerFn onLinkSessionSync = nullptr;
    PluginPeerFn onConfigInstalled = nullptr;
    PluginAfterLinkSessionFn afterLinkSession = nullptr;
    PluginGetDiscountByQtyFn getDiscountByQty = nullptr;
    PluginGetCumulativeDiscountFn getCumulativeDiscount = nullptr;
    PluginGetCumulativeDiscount2Fn getCumulativeDiscount2 = nullptr;
    PluginPeerFn showCumulativeDiscountInfo = nullptr;
    PluginStartingPrepayJobFn startingPrepayJob = nullptr;
    PluginStartingPrepayJob2Fn startingPrepayJob2 = nullptr;
    PluginStartingPrepayJob3Fn startingPrepayJob3 = nullptr;
    PluginHandleMagneticStripFn handleMagneticStrip = nullptr;
    PluginHandleMagneticStrip2Fn handleMagneticStrip2 = nullptr;
    PluginHandleBarcodeFn handleBarcode = nullptr;
    PluginTextHookFn barcodeHookBeforeShop = nullptr;
    PluginTextHookFn handleBarcodeWhenInactive = nullptr;
    PluginWareHookBeforeSellFn wareHookBeforeSell = nullptr;
    PluginTransformBarcodeFn transformBarcode = nullptr;
    PluginTransformMagneticStripFn transformMagneticStrip = nullptr;
    PluginGetEcrReport2Fn getEcrReport2 = nullptr;
    PluginOnAppExceptionFn onAppException = nullptr;
    PluginBeforeSellOrRetWaresFn beforeSellOrRetWares = nullptr;
    const NrPluginHotKey* hotKeys = nullptr;
    std::string path;
    std::string version;
    void* module = nullptr;

    template <class Fn>
    void Resolve(Fn& slot, const char* name)
    {
        slot = reinterpret_cast<Fn>(dlsym(module, name));
    }
};

TRudPluginManager::TRudPluginManager(TPluginSinks sinks) : sinks_(std::move(sinks)) {}

TRudPluginManager::~TRudPluginManager()
{
    if (!records_.empty())
        UnloadPlugins();
}

std::vector<std::string> TRudPluginManager::Paths() const
{
    std::vector<std::string> paths;
    for (const auto& record : records_)
        paths.push_back(record->path);
    return paths;
}

// A library runs with the program's rights: os::CheckLibraryTrust says
// which files may be loaded.
bool TRudPluginManager::SafeToLoad(const std::string& path)
{
    const auto refuse = [&](const char* why) {
        if (sinks_.log)
            sinks_.log("Модуль расширения " + path + " не загружен: " + why);
        if (sinks_.eventInfo)
            sinks_.eventInfo("Модуль расширения " + path + " не загружен: " + why);
        return false;
    };
    const std::string why = os::LibraryRefusal(os::CheckLibraryTrust(path));
    return why.empty() ? true : refuse(why.c_str());
}

void TRudPluginManager::LoadPlugins(const TPluginLoadContext& context)
{
    const std::string folder = (std::filesystem::path(context.installFolder) / "plugins").string();
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (IsPluginName(entry->d_name))
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    // The listing's own order differs between file systems; by name the
    // load order is the same on every workstation.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string stem = name.substr(3, name.size() - 6);
        if (Lower(stem) == "afpwarestat") {
            if (sinks_.log)
                sinks_.log("Пропуск запрещенного модуля расширения " + name);
            continue;
        }
        LoadOne(folder + "/" + name, context);
    }
    loaded_ = true;
}

void TRudPluginManager::LoadOne(const std::string& path, const TPluginLoadContext& context)
{
    if (sinks_.log)
        sinks_.log("Попытка загрузки модуля расширения " + path);
    if (!SafeToLoad(path))
        return;
    auto record = std::make_unique<Record>();
    record->path = path;
    record->module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (record->module == nullptr) {
        const char* why = dlerror();
        if (sinks_.log)
            sinks_.log("Не удалось загрузить модуль расширения " + path + "\r\n" + (why ? why : ""));
        return;
    }
    const auto fail = [&](const char* context_, const std::string& message) {
        ReportPluginError(context_, *record, message);
        dlclose(record->module);
    };
    PluginInitializeFn initialize = nullptr;
    PluginInitFn init = nullptr;
    record->Resolve(initialize, "PluginInitialize");
    record->Resolve(init, "PluginInit");
    const std::string install = rtl::codec::FromUtf8(context.installFolder);
    if (initialize != nullptr || init != nullptr) {
        std::int32_t result = 0;
        try {
            result = initialize != nullptr
                         ? initialize(NR_PLUGIN_INTERFACE, install.c_str(), context.shiftOpen ? -1 : 0,
                                      context.host, context.workstation, context.adminMode ? -1 : 0)
                         : init(install.c_str(), context.shiftOpen ? -1 : 0, context.host, context.workstation);
        } catch (...) {
            fail("Ошибка при инициализации модуля расширения", CurrentError());
            return;
        }
        if (result == 0) {
            if (sinks_.eventInfo)
                sinks_.eventInfo("Не удалось проинициализировать модуль расширения " + path);
            dlclose(record->module);
            return;
        }
    }
    record->Resolve(record->setDatabasePath, "PluginSetDatabasePath");
    if (record->setDatabasePath != nullptr) {
        try {
            const std::string dbFolder = rtl::codec::FromUtf8(context.databaseFolder);
            record->setDatabasePath(dbFolder.c_str(), nullptr);
        } catch (...) {
            fail("Ошибка при вызове PluginSetDatabasePath в модуле расширения", CurrentError());
            return;
        }
    }
    Record& r = *record;
    r.Resolve(r.setMainFormHandle, "PluginSetMainFormHandle");
    r.Resolve(r.fini, "PluginFini");
    r.Resolve(r.getMenuItems, "PluginGetMenuItems");
    r.Resolve(r.menuFunction, "PluginMenuFunction");
    r.Resolve(r.openingRelay, "PluginOpeningRelay");
    r.Resolve(r.relayOpenCancelled, "PluginRelayOpenCancelled");
    r.Resolve(r.relayOpened, "PluginRelayOpened");
    r.Resolve(r.closingRelay, "PluginClosingRelay");
    r.Resolve(r.relayCloseCancelled, "PluginRelayCloseCancelled");
    r.Resolve(r.relayClosed, "PluginRelayClosed");
    r.Resolve(r.showingIntermediateReport, "PluginShowingIntermediateReport");
    r.Resolve(r.showingRelayReport, "PluginShowingRelayReport");
    r.Resolve(r.recordDoze, "PluginRecordDoze");
    r.Resolve(r.recordEvent, "PluginRecordEvent");
    r.Resolve(r.periodicFunction, "PluginPeriodicFunction");
    if (r.periodicFunction == nullptr)
        r.Resolve(r.periodicFunction, "PluginPeriodFunction");
    r.Resolve(r.onLinkSession, "PluginOnLinkSession");
    r.Resolve(r.onLinkSessionSync, "PluginOnLinkSessionSync");
    r.Resolve(r.onConfigInstalled, "PluginOnConfigInstalled");
    r.Resolve(r.afterLinkSession, "PluginAfterLinkSession");
    r.Resolve(r.getDiscountByQty, "PluginGetDiscountByQty");
    r.Resolve(r.getCumulativeDiscount, "PluginGetCumulativeDiscount");
    r.Resolve(r.getCumulativeDiscount2, "PluginGetCumulativeDiscount2");
    r.Resolve(r.showCumulativeDiscountInfo, "PluginShowCumulativeDiscountInfo");
    r.Resolve(r.startingPrepayJob, "PluginStartingPrepayJob");
    r.Resolve(r.startingPrepayJob2, "PluginStartingPrepayJob2");
    r.Resolve(r.startingPrepayJob3, "PluginStartingPrepayJob3");
    r.Resolve(r.handleMagneticStrip, "PluginHandleMagneticStrip");
    r.Resolve(r.handleMagneticStrip2, "PluginHandleMagneticStrip2");
    r.Resolve(r.handleBarcode, "PluginHandleBarcode");
    r.Resolve(r.barcodeHookBeforeShop, "PluginBarcodeHookBeforeShop");
    r.Resolve(r.handleBarcodeWhenInactive, "PluginHandleBarcodeWhenInactive");
    r.Resolve(r.wareHookBeforeSell, "PluginWareHookBeforeSell");
    r.Resolve(r.transformBarcode, "PluginTransformBarcode");
    r.Resolve(r.transformMagneticStrip, "PluginTransformMagneticStrip");
    r.Resolve(r.getEcrReport2, "PluginGetEcrReport2");
    r.Resolve(r.onAppException, "PluginOnAppException");
    r.Resolve(r.beforeSellOrRetWares, "PluginBeforeSellOrRetWares");
    PluginGetHotKeyFunctionsFn hotKeys = nullptr;
    r.Resolve(hotKeys, "PluginGetHotKeyFunctions");
    if (hotKeys != nullptr) {
        try {
            r.hotKeys = hotKeys();
        } catch (...) {
            fail("Ошибка инициализации модуля расширения", CurrentError());
            return;
        }
    }
    hasRecordEvent_ = hasRecordEvent_ || r.recordEvent != nullptr;
    hasLinkSessionSync_ = hasLinkSessionSync_ || r.onLinkSessionSync != nullptr;
    hasDiscountByQty_ = hasDiscountByQty_ || r.getDiscountByQty != nullptr;
    hasBeforeSellOrRet_ = hasBeforeSellOrRet_ || r.beforeSellOrRetWares != nullptr;
    r.version = ReadVersion(r.module);
    const std::string loaded = "Загружен модуль расширения " + path +
                               (r.version.empty() ? " (версия файла не указана)" : " (вер. " + r.version + ")");
    if (sinks_.log)
        sinks_.log(loaded);
    if (sinks_.eventInfo)
        sinks_.eventInfo(loaded);
    records_.insert(records_.begin(), std::move(record));
}

void TRudPluginManager::UnloadPlugins()
{
    loaded_ = false;
    while (!records_.empty()) {
        std::unique_ptr<Record> record = std::move(records_.front());
        records_.erase(records_.begin());
        if (record->fini != nullptr) {
            try {
                record->fini();
            } catch (...) {
                ReportPluginError("Ошибка финализации модуля расширения", *record, CurrentError());
            }
        }
    }
    hasRecordEvent_ = hasLinkSessionSync_ = hasDiscountByQty_ = hasBeforeSellOrRet_ = false;
}

void TRudPluginManager::ReportPluginError(const char* context, const Record& record, const std::string& message)
{
    const std::string text = std::string(context) + " " + record.path + ": " + message;
    if (sinks_.log)
        sinks_.log("ОШИБКА: " + text);
    if (sinks_.errorBox)
        sinks_.errorBox(text);
    if (sinks_.eventInfo)
        sinks_.eventInfo("Не удалось загрузить модуль расширения" + text);
}

template <class Fn, class Call>
bool TRudPluginManager::CallEach(Fn Record::*slot, const char* context, Call&& call)
{
    bool any = false;
    for (const auto& record : records_) {
        const Fn fn = (*record).*slot;
        if (fn == nullptr)
            continue;
        any = true;
        try {
            if (call(fn))
                break;
        } catch (...) {
            ReportPluginError(context, *record, CurrentError());
        }
    }
    return any;
}

void TRudPluginManager::SetMainFormHandle(void* handle)
{
    CallEach(&Record::setMainFormHandle, "Ошибка при вызове SetMainFormHandle в модуле расширения",
             [handle](PluginSetMainFormHandleFn fn) {
                 fn(handle);
                 return false;
             });
}

bool TRudPluginManager::Notify(PluginNotifyFn Record::*slot, const char* name)
{
    const std::string context = std::string("Ошибка при вызове ") + name + " в модуле расширения";
    return CallEach(slot, context.c_str(), [](PluginNotifyFn fn) {
        fn();
        return false;
    });
}

bool TRudPluginManager::OpeningRelay() { return Notify(&Record::openingRelay, "OpeningRelay"); }
bool TRudPluginManager::RelayOpenCancelled() { return Notify(&Record::relayOpenCancelled, "RelayOpenCancelled"); }
bool TRudPluginManager::RelayOpened() { return Notify(&Record::relayOpened, "RelayOpened"); }
bool TRudPluginManager::ClosingRelay() { return Notify(&Record::closingRelay, "ClosingRelay"); }
bool TRudPluginManager::RelayCloseCancelled() { return Notify(&Record::relayCloseCancelled, "RelayCloseCancelled"); }
bool TRudPluginManager::RelayClosed() { return Notify(&Record::relayClosed, "RelayClosed"); }
bool TRudPluginManager::ShowingIntermediateReport()
{
    return Notify(&Record::showingIntermediateReport, "ShowingIntermediateReport");
}
bool TRudPluginManager::ShowingRelayReport() { return Notify(&Record::showingRelayReport, "ShowingRelayReport"); }
bool TRudPluginManager::PeriodicFunction() { return Notify(&Record::periodicFunction, "PeriodicFunction"); }

bool TRudPluginManager::ShiftNotice(TShiftNotice notice)
{
    switch (notice) {
    case TShiftNotice::OpeningRelay: return OpeningRelay();
    case TShiftNotice::RelayOpenCancelled: return RelayOpenCancelled();
    case TShiftNotice::RelayOpened: return RelayOpened();
    case TShiftNotice::ClosingRelay: return ClosingRelay();
    case TShiftNotice::ShowingRelayReport: return ShowingRelayReport();
    case TShiftNotice::RelayClosed: return RelayClosed();
    case TShiftNotice::ShowingIntermediateReport: return ShowingIntermediateReport();
    }
    return false;
}

TRudPluginManager& PluginManager()
{
    // Never destroyed: plug-in threads may still run while the process ends.
    static auto* manager = new TRudPluginManager();
    return *manager;
}

void TRudPluginManager::OnLinkSessionSync(std::int32_t peer)
{
    CallEach(&Record::onLinkSessionSync, "Ошибка при вызове OnLinkSessionSync в модуле расширения",
             [peer](PluginPeerFn fn) { return fn(peer), false; });
}

void TRudPluginManager::OnLinkSession(std::int32_t peer)
{
    CallEach(&Record::onLinkSession, "Ошибка при вызове OnLinkSession в модуле расширения",
             [peer](PluginPeerFn fn) { return fn(peer), false; });
}

void TRudPluginManager::AfterLinkSession(std::int32_t peer, bool succeeded)
{
    CallEach(&Record::afterLinkSession, "Ошибка при вызове AfterLinkSession в модуле расширения",
             [=](PluginAfterLinkSessionFn fn) { return fn(peer, succeeded ? -1 : 0), false; });
}

void TRudPluginManager::OnConfigInstalled(std::int32_t mask)
{
    CallEach(&Record::onConfigInstalled, "Ошибка при вызове OnConfigInstalled в модуле расширения",
             [mask](PluginPeerFn fn) { return fn(mask), false; });
}

void TRudPluginManager::OnAppException(const std::string& message)
{
    const std::string text = rtl::codec::FromUtf8(message);
    CallEach(&Record::onAppException, "Ошибка при вызове PluginOnAppException в модуле расширения",
             [&](PluginOnAppExceptionFn fn) { return fn(text.c_str()), false; });
}

void TRudPluginManager::RecordEvent(const void* record, std::size_t size)
{
    if (!hasRecordEvent_)
        return;
    CallEach(&Record::recordEvent, "Ошибка при вызове RecordEvent в модуле расширения",
             [&](PluginRecordEventFn fn) { return fn(record, static_cast<std::int32_t>(size)), false; });
}

std::vector<TPluginMenuEntry> TRudPluginManager::GetMenuItems()
{
    std::vector<TPluginMenuEntry> entries;
    for (std::size_t position = 0; position < records_.size(); ++position) {
        const Record& record = *records_[position];
        if (record.getMenuItems == nullptr || record.menuFunction == nullptr)
            continue;
        try {
            const NrPluginMenuItem* item = nullptr;
            record.getMenuItems(&item);
            for (; item != nullptr; item = item->next) {
                const auto id = static_cast<std::uint16_t>(item->id);
                entries.push_back({rtl::codec::ToUtf8(item->caption ? item->caption : ""),
                                   static_cast<std::int32_t>((position << 16) | id)});
            }
        } catch (...) {
            ReportPluginError("Ошибка при вызове GetMenuItems в модуле расширения", record, CurrentError());
        }
    }
    return entries;
}

void TRudPluginManager::MenuFunction(std::int32_t tag)
{
    const auto position = static_cast<std::size_t>(static_cast<std::uint32_t>(tag) >> 16);
    if (position >= records_.size() || records_[position]->menuFunction == nullptr)
        return;
    const Record& record = *records_[position];
    try {
        record.menuFunction(tag & 0xFFFF);
    } catch (...) {
        ReportPluginError("Ошибка при вызове MenuFunction в модуле расширения", record, CurrentError());
    }
}

std::vector<TPluginDiscount> TRudPluginManager::GetDiscountByQty(std::int32_t productCode,
                                                                 std::int32_t quantityMl, std::int64_t price)
{
    std::vector<TPluginDiscount> discounts;
    CallEach(&Record::getDiscountByQty, "Ошибка при вызове GetDiscountByQty в модуле расширения",
             [&](PluginGetDiscountByQtyFn fn) {
                 TPluginDiscount answer;
                 fn(productCode, quantityMl, price, &answer.type, &answer.value);
                 if (answer.value != 0)
                     discounts.push_back(answer);
                 return false;
             });
    return discounts;
}

bool TRudPluginManager::HandleBarcode(const std::string& barcode, std::int32_t productCode,
                                      TPluginBarcodeAnswer& answer)
{
    bool handled = false;
    CallEach(&Record::handleBarcode, "Ошибка при вызове PluginHandleBarcode в модуле расширения",
             [&](PluginHandleBarcodeFn fn) {
                 std::int32_t paymentType = 0;
                 std::int32_t useRule = 0;
                 std::uint8_t type = 1;
                 double value = 0;
                 char text[NR_PLUGIN_BARCODE_ANSWER_CAPACITY] = {};
                 if (fn(barcode.c_str(), productCode, &paymentType, &useRule, &type, &value, text) == 0)
                     return false;
                 text[sizeof text - 1] = '\0';
                 answer = {paymentType, useRule != 0, type, value, text};
                 handled = true;
                 return true;
             });
    return handled;
}

std::int32_t TRudPluginManager::HandleBarcodeWhenInactive(const std::string& barcode)
{
    std::int32_t result = 0;
    for (const auto& record : records_) {
        if (record->handleBarcodeWhenInactive == nullptr)
            continue;
        std::int32_t answer = 0;
        try {
            answer = record->handleBarcodeWhenInactive(barcode.c_str());
        } catch (...) {
            ReportPluginError("Ошибка при вызове PluginHandleBarcodeWhenInactive в модуле расширения", *record,
                              CurrentError());
            continue;
        }
        if (answer < 0 || answer > 3) {
            ReportPluginError(("Функция PluginHandleBarcodeWhenInactive вернула результат " + std::to_string(answer) +
                               " вне допустимого диапазона из модуля расширения")
                                  .c_str(),
                              *record, "");
            continue;
        }
        if (answer != 0) {
            result = answer;
            break;
        }
    }
    return result;
}

std::string TRudPluginManager::TransformBarcode(const std::string& barcode)
{
    std::vector<char> buffer(NR_PLUGIN_TRANSFORM_CAPACITY, '\0');
    std::memcpy(buffer.data(), barcode.data(), std::min(barcode.size(), buffer.size() - 1));
    bool changed = false;
    CallEach(&Record::transformBarcode, "Ошибка при вызове PluginTransformBarcode в модуле расширения",
             [&](PluginTransformBarcodeFn fn) {
                 if (fn(buffer.data(), static_cast<std::int32_t>(buffer.size())) != 0)
                     changed = true;
                 buffer.back() = '\0';
                 return false;
             });
    return changed ? std::string(buffer.data()) : barcode;
}

bool TRudPluginManager::WareHookBeforeAddingToCheck(std::int32_t wareCode, std::string& message)
{
    bool forbidden = false;
    CallEach(&Record::wareHookBeforeSell, "Ошибка при вызове PluginWareHookBeforeAddingToCheck в модуле расширения",
             [&](PluginWareHookBeforeSellFn fn) {
                 const char* text = nullptr;
                 if (fn(wareCode, &text) == 0)
                     return false;
                 message = text ? rtl::codec::ToUtf8(text) : std::string();
                 forbidden = true;
                 return true;
             });
    return forbidden;
}

bool TRudPluginManager::StartingPrepayJob(std::int32_t paymentType, std::int32_t productCode, std::int32_t tank,
                                          std::int32_t fuelingPoint, std::int32_t pumpId, double volume,
                                          double amount, double price, double discountedPrice,
                                          std::int32_t& couponCount, std::int32_t& accountId,
                                          std::string& pluginText)
{
    const double discountPerLitre = price - discountedPrice;
    std::vector<std::string> messages;
    bool allowed = true;
    for (const auto& record : records_) {
        std::int32_t result = 1;
        try {
            if (record->startingPrepayJob3 != nullptr) {
                std::vector<char> message(40000, '\0');
                result = record->startingPrepayJob3(paymentType, productCode, tank, fuelingPoint, pumpId, volume,
                                                    amount, price, 1, discountedPrice, &couponCount, &accountId,
                                                    static_cast<std::int32_t>(message.size()), message.data());
                message.back() = '\0';
                if (message[0] != '\0')
                    messages.push_back(rtl::codec::ToUtf8(message.data()));
            } else if (record->startingPrepayJob2 != nullptr) {
                result = record->startingPrepayJob2(paymentType, productCode, tank, fuelingPoint, pumpId, volume,
                                                    discountPerLitre, discountedPrice, &couponCount, &accountId);
            } else if (record->startingPrepayJob != nullptr) {
                result = record->startingPrepayJob(paymentType, productCode, tank, fuelingPoint, pumpId, volume,
                                                   static_cast<std::int64_t>(discountPerLitre * 10000 + 0.5),
                                                   static_cast<std::int64_t>(discountedPrice * 10000 + 0.5),
                                                   &couponCount, &accountId);
            }
        } catch (...) {
            ReportPluginError("Ошибка при вызове PluginStartingPrepayJob в модуле расширения", *record,
                              CurrentError());
            continue;
        }
        if (result == 0) {
            allowed = false;
            break;
        }
    }
    pluginText.clear();
    for (std::size_t i = 0; i < messages.size(); ++i)
        pluginText += (i ? "\r\n" : "") + messages[i];
    return allowed;
}

bool TRudPluginManager::HandleMagneticStrip(const std::string& strip, std::int32_t productCode,
                                            TPluginBarcodeAnswer& answer)
{
    const std::int32_t context = productCode == -1 ? -1 : 0;
    for (const auto& record : records_) {
        if (record->handleMagneticStrip2 == nullptr && record->handleMagneticStrip == nullptr)
            continue;
        std::int32_t paymentType = 0;
        std::int32_t useRule = 0;
        std::uint8_t type = 1;
        double value = 0;
        std::string text;
        try {
            std::int32_t handled = 0;
            if (record->handleMagneticStrip2 != nullptr) {
                const char* reply = nullptr;
                handled = record->handleMagneticStrip2(strip.c_str(), productCode, context, context, &paymentType,
                                                       &useRule, &type, &value, &reply);
                if (reply != nullptr)
                    text = reply;
            } else {
                std::int32_t number = 0;
                handled = record->handleMagneticStrip(strip.c_str(), productCode, &paymentType, &useRule, &type,
                                                      &value, &number);
                text = std::to_string(number);
            }
            if (handled == 0)
                continue;
        } catch (...) {
            ReportPluginError(record->handleMagneticStrip2 ? "Ошибка при вызове PluginHandleMagneticStrip2 в модуле расширения"
                                                           : "Ошибка при вызове PluginHandleMagneticStrip в модуле расширения",
                              *record, CurrentError());
            continue;
        }
        answer = {paymentType, useRule != 0, type, value, text};
        return true;
    }
    return false;
}

void TRudPluginManager::RecordDoze(double time, std::int32_t paymentType, std::int32_t productCode, std::int32_t tank,
                                   std::int32_t fuelingPoint, std::int32_t pump, double volume, std::int64_t price,
                                   std::int64_t discountPerLitre, double density, bool printed,
                                   std::int32_t paymentInfo, const std::string& paymentText,
                                   std::int32_t additionalInfo)
{
    const std::string text = rtl::codec::FromUtf8(paymentText);
    CallEach(&Record::recordDoze, "Ошибка при вызове PluginRecordDoze в модуле расширения",
             [&](PluginRecordDozeFn fn) {
                 fn(time, paymentType, productCode, tank, fuelingPoint, pump, volume, price, discountPerLitre,
                    density, printed ? -1 : 0, paymentInfo, text.c_str(), additionalInfo);
                 return false;
             });
}

bool TRudPluginManager::BarcodeHookBeforeShop(const std::string& barcode)
{
    bool taken = false;
    CallEach(&Record::barcodeHookBeforeShop, "Ошибка при вызове PluginBarcodeHookBeforeShop в модуле расширения",
             [&](PluginTextHookFn fn) { return taken = fn(barcode.c_str()) != 0; });
    return taken;
}

bool TRudPluginManager::ShowCumulativeDiscountInfo(std::int32_t account)
{
    return CallEach(&Record::showCumulativeDiscountInfo,
                    "Ошибка при вызове PluginShowCumulativeDiscountInfo в модуле расширения",
                    [account](PluginPeerFn fn) { return fn(account), true; });
}

bool TRudPluginManager::GetCumulativeDiscount(std::int32_t productCode, std::int32_t card,
                                              std::uint8_t& discountType, double& discountValue)
{
    bool answered = false;
    CallEach(&Record::getCumulativeDiscount, "Ошибка при вызове GetCumulativeDiscount в модуле расширения",
             [&](PluginGetCumulativeDiscountFn fn) {
                 std::uint8_t type = 1;
                 double value = 0;
                 if (fn(productCode, card, &type, &value) == 0)
                     return false;
                 discountType = type;
                 discountValue = value;
                 return answered = true;
             });
    return answered;
}

bool TRudPluginManager::TransformMagneticStrip(const std::string& strip, std::string& transformed)
{
    bool done = false;
    std::vector<char> output(NR_PLUGIN_TRANSFORM_CAPACITY, '\0');
    CallEach(&Record::transformMagneticStrip, "Ошибка при вызове PluginTransformMagneticStrip в модуле расширения",
             [&](PluginTransformMagneticStripFn fn) {
                 std::fill(output.begin(), output.end(), '\0');
                 const bool changed = fn(strip.c_str(), output.data(), static_cast<std::int32_t>(output.size())) != 0;
                 output.back() = '\0';
                 if (!changed)
                     return false;
                 transformed = output.data();
                 return done = true;
             });
    return done;
}

std::vector<TPluginHotKey> TRudPluginManager::HotKeys() const
{
    std::vector<TPluginHotKey> keys;
    for (const auto& record : records_)
        for (const NrPluginHotKey* key = record->hotKeys; key != nullptr; key = key->next)
            keys.push_back({static_cast<std::int32_t>(keys.size()), key->keyCode, key->modifiers,
                            HotKeyShortcut(key->keyCode, key->modifiers)});
    return keys;
}

bool TRudPluginManager::RunHotKey(std::int32_t index)
{
    if (hotKeyRunning_ || index < 0)
        return false;
    std::int32_t position = 0;
    for (const auto& record : records_)
        for (const NrPluginHotKey* key = record->hotKeys; key != nullptr; key = key->next, ++position) {
            if (position != index)
                continue;
            if (key->function == nullptr)
                return false;
            // A plug-in's dialog runs its own event loop: the same key
            // pressed again there must not start the function a second time.
            hotKeyRunning_ = true;
            try {
                key->function();
            } catch (...) {
                ReportPluginError("Ошибка при вызове функции горячей клавиши в модуле расширения", *record,
                                  CurrentError());
            }
            hotKeyRunning_ = false;
            return true;
        }
    return false;
}

bool TRudPluginManager::GetCumulativeDiscount2(NrCumulativeDiscountRequest& request)
{
    bool answered = false;
    CallEach(&Record::getCumulativeDiscount2, "Ошибка при вызове GetCumulativeDiscount2 в модуле расширения",
             [&](PluginGetCumulativeDiscount2Fn fn) {
                 NrCumulativeDiscountRequest asked = request;
                 asked.header = {sizeof asked, NR_PLUGIN_NODE_LEVEL};
                 asked.discountType = 1;
                 asked.discountValue = 0;
                 if (fn(&asked) == 0)
                     return false;
                 request.discountType = asked.discountType;
                 request.discountValue = asked.discountValue;
                 return answered = true;
             });
    return answered;
}

std::string TRudPluginManager::BeforeSellOrRetWares(bool isReturn, std::int32_t paymentType, double total,
                                                    const std::vector<TWareLine>& wares)
{
    if (!hasBeforeSellOrRet_)
        return {};
    std::vector<NrPluginWareNode> nodes(wares.size());
    for (std::size_t i = 0; i < wares.size(); ++i)
        nodes[i] = {{sizeof(NrPluginWareNode), NR_PLUGIN_NODE_LEVEL},
                    i + 1 < wares.size() ? &nodes[i + 1] : nullptr,
                    wares[i].wareCode,
                    wares[i].quantity,
                    wares[i].unitPrice,
                    wares[i].amount};
    std::string joined;
    CallEach(&Record::beforeSellOrRetWares, "Ошибка при вызове PluginBeforeSellOrRetWares в модуле расширения",
             [&](PluginBeforeSellOrRetWaresFn fn) {
                 const char* message = nullptr;
                 fn(isReturn ? -1 : 0, paymentType, total, nodes.empty() ? nullptr : nodes.data(), &message);
                 if (message != nullptr && *message != '\0')
                     joined += (joined.empty() ? "" : "\r\n") + rtl::codec::ToUtf8(message);
                 return false;
             });
    return joined;
}

namespace {

void AddEcrLine(void* context, const char* line)
{
    try {
        static_cast<std::vector<std::string>*>(context)->push_back(line ? rtl::codec::ToUtf8(line) : std::string());
    } catch (...) {
        // Out of memory: the line is lost, the plug-in goes on.
    }
}

}  // namespace

bool TRudPluginManager::GetEcrReport2(const std::string& reportName, std::int32_t lineWidth,
                                      std::vector<std::string>& lines)
{
    const std::string name = rtl::codec::FromUtf8(reportName);
    return CallEach(&Record::getEcrReport2, "Ошибка при вызове PluginGetEcrReport2 в модуле расширения",
                    [&](PluginGetEcrReport2Fn fn) { return fn(name.c_str(), lineWidth, AddEcrLine, &lines), false; });
}

void TRudPluginManager::LogLoadedPlugins()
{
    if (records_.empty() || !sinks_.eventInfo)
        return;
    std::string text = "Загруженные модули расширений:";
    for (const auto& record : records_) {
        text += "\r\n  " + record->path;
        if (!record->version.empty())
            text += " (вер. " + record->version + ")";
    }
    sinks_.eventInfo(text);
}

}  // namespace station
