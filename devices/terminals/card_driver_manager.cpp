// Driver descriptors are kept in the order the scan found them, then the
// built-in ones; a terminal refers to its driver by index, so every change
// of the driver list rebinds the terminals (ReloadDrivers does it whole).
// Everything a driver answers is taken inside a guard and read only within
// the lengths the manager passed.
#include "devices/terminals/card_driver_manager.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/base/system/file_utils.h"
#include "core/base/system/file_version.h"
#include "platform/db/desk_connection.h"
#include "platform/os/library_trust.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace terminals {

namespace {

std::atomic<TCardReaderDriverManager*> gManager{nullptr};

const char* const kLogTag = "CRDrvMan";
const char* const kLoadLogTag = "RUD";

// Calls a driver's entry; an exception out of it counts as the answer
// `failed` and is logged.
template <class F>
auto Guarded(const char* entry, decltype(std::declval<F>()()) failed, F&& call)
{
    try {
        return call();
    } catch (const std::exception& e) {
        core::Log(kLogTag, std::string("Исключение в функции драйвера ") + entry + ": " + e.what());
    } catch (...) {
        core::Log(kLogTag, std::string("Исключение в функции драйвера ") + entry);
    }
    return failed;
}

// A driver's text: the bytes before the first zero, never past length - 1.
std::string DriverText(const char* buffer, std::size_t length)
{
    if (length == 0) return {};
    return rtl::codec::ToUtf8(std::string(buffer, strnlen(buffer, length - 1)));
}

// Why a library at path may not be trusted (os::CheckLibraryTrust), or
// empty. A missing file is dlopen's to report.
std::string UnsafeLibrary(const std::string& path)
{
    const std::string folder = os::LibraryFolder(path);
    switch (os::CheckLibraryTrust(path)) {
    case os::LibraryTrust::Trusted:
    case os::LibraryTrust::Missing:
        return {};
    case os::LibraryTrust::NotRegularFile:
        return path + " не является обычным файлом";
    case os::LibraryTrust::ForeignOwner:
        return "владелец " + path + " не root и не пользователь АЗС";
    case os::LibraryTrust::WritableByOthers:
        return "запись в " + path + " разрешена не только владельцу";
    case os::LibraryTrust::FolderUnreadable:
        return "папка " + folder + " недоступна";
    case os::LibraryTrust::FolderForeignOwner:
        return "владелец " + folder + " не root и не пользователь АЗС";
    case os::LibraryTrust::FolderWritableByOthers:
        break;
    }
    return "запись в " + folder + " разрешена не только владельцу";
}

bool IsBuiltinName(const std::string& name) { return name == kNirtDriverName || name == kPilotDriverName; }

const char* const kNoTerminal = "Отсутствует описатель терминала для идентификатора %d";
const char* const kNoDriver = "Отсутствует описатель драйвера терминала для идентификатора %d";

[[noreturn]] void RaiseFor(const char* pattern, std::int32_t termId)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, static_cast<int>(termId));
    throw rtl::Exception(text);
}

rtl::Variant IdOrNull(std::int32_t id) { return id < 0 ? rtl::Variant() : rtl::Variant(id); }
rtl::Variant TextOrNull(const std::string& text) { return text.empty() ? rtl::Variant() : rtl::Variant(text); }
rtl::Variant Flag(bool on) { return rtl::Variant(on ? 1 : 0); }

}  // namespace

void TCardTermDescriptor::SetOptionFlags(std::int32_t bits)
{
    bool* const order[] = {
        &checkCopyNeeded, &lnrCheckCopyNeeded, &ControlFuelDebits, &ControlFuelLnrDebits, &ForceRefundFuel,
        &ForceRefundFuelLnr, &PostDebitFuelEnabled, &PostDebitFuelLnrEnabled, &MakeFuelRefundsBeforeDebit,
        &MakeFuelLnrRefundsBeforeDebit, &RefundUnclosedFuelTran, &RefundUnclosedFuelLnrTran,
        &AutoRetryCashCardTran, &DontClearCashCardTran, &AllowPartialRefundOnMoneyCard,
    };
    for (std::size_t i = 0; i < std::size(order); ++i) *order[i] = (bits & (1 << i)) != 0;
}

std::int32_t TCardTermDescriptor::OptionFlags() const
{
    const bool order[] = {
        checkCopyNeeded,       lnrCheckCopyNeeded,        ControlFuelDebits,        ControlFuelLnrDebits,
        ForceRefundFuel,       ForceRefundFuelLnr,        PostDebitFuelEnabled,     PostDebitFuelLnrEnabled,
        MakeFuelRefundsBeforeDebit, MakeFuelLnrRefundsBeforeDebit, RefundUnclosedFuelTran, RefundUnclosedFuelLnrTran,
        AutoRetryCashCardTran, DontClearCashCardTran,     AllowPartialRefundOnMoneyCard,
    };
    std::int32_t bits = 0;
    for (std::size_t i = 0; i < std::size(order); ++i)
        if (order[i]) bits |= 1 << i;
    return bits;
}

std::string VersionToStr(std::uint32_t version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u", version >> 8, version & 0xFF);
    return text;
}

std::string CardDriversFolder(const std::string& stationFolder)
{
    std::string folder = stationFolder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return core::sysutil::GetFullLocalPath(folder + "drivers");
}

TCardReaderDriverManager::TCardReaderDriverManager() = default;

TCardReaderDriverManager::~TCardReaderDriverManager()
{
    TCardReaderDriverManager* self = this;
    gManager.compare_exchange_strong(self, nullptr);
    UnloadDrivers();
}

std::string TCardReaderDriverManager::Problem(const std::string& text, bool warning)
{
    if (problemNotice_) {
        try {
            problemNotice_(text, warning);
        } catch (const std::exception& e) {
            core::Log(kLogTag, std::string("Сообщение о драйвере не показано: ") + e.what());
        }
    }
    return text + "\n";
}

void TCardReaderDriverManager::AddDriver(TCardDriverDescriptor d, std::string& problems)
{
    for (std::size_t i = 0; i < drivers_.size();) {
        TCardDriverDescriptor& loaded = drivers_[i];
        if (loaded.name != d.name) {
            ++i;
            continue;
        }
        if (loaded.version >= d.version) {
            const std::string text = "Для устройства \"" + d.name + "\" обнаружен ещё один драйвер:\r\n" + d.fileName +
                                     " версии " + VersionToStr(d.version) + ".\r\nУже загружен драйвер " +
                                     loaded.fileName + " версии " + VersionToStr(loaded.version);
            core::Log(core::kLogLevelFullLog, kLogTag, text);
            problems += Problem(text, true);
            if (d.handle) dlclose(d.handle);
            return;
        }
        if (loaded.handle) dlclose(loaded.handle);
        drivers_.erase(drivers_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    drivers_.push_back(std::move(d));
}

std::string TCardReaderDriverManager::LoadDriverFile(const std::string& path)
{
    std::string problems;
    if (const std::string why = UnsafeLibrary(path); !why.empty()) {
        const std::string text = "Драйвер терминала " + path + " не загружен: " + why;
        core::Log(kLoadLogTag, text);
        return Problem(text, false);
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        const std::string text = "Не удалось загрузить драйвер терминала " + path + "\r\nОшибка: " + (why ? why : "");
        core::Log(core::kLogLevelLog, kLoadLogTag, "Ошибка: " + text);
        return Problem(text, false);
    }
    auto find = [&](const char* name) { return dlsym(handle, name); };
    auto info = reinterpret_cast<NrGetCardReaderDriverInfoFunc>(find(NR_CARD_DRIVER_INFO_EXPORT));
    TCardDriverDescriptor d;
    d.fileName = path;
    d.handle = handle;
    d.InitTerm = reinterpret_cast<NrInitTermFunc>(find(NR_CARD_INIT_TERM_EXPORT));
    d.FiniTerm = reinterpret_cast<NrFiniTermFunc>(find(NR_CARD_FINI_TERM_EXPORT));
    d.SetupTerm = reinterpret_cast<NrSetupTermFunc>(find(NR_CARD_SETUP_TERM_EXPORT));
    d.SetupTerm2 = reinterpret_cast<NrSetupTerm2Func>(find(NR_CARD_SETUP_TERM2_EXPORT));
    d.GetDriverRemarks = reinterpret_cast<NrGetDriverRemarksFunc>(find(NR_CARD_DRIVER_REMARKS_EXPORT));
    d.RemoveTerm = reinterpret_cast<NrRemoveTermFunc>(find(NR_CARD_REMOVE_TERM_EXPORT));
    d.ReadCardUID = reinterpret_cast<NrReadCardUIDFunc>(find(NR_CARD_READ_CARD_UID_EXPORT));
    NrCardDriverInfo block;
    std::memset(&block, 0, sizeof block);
    block.header.size = sizeof block;
    block.header.level = NR_CARD_INTERFACE_VERSION;
    const bool usable = info && d.InitTerm &&
                        Guarded(NR_CARD_DRIVER_INFO_EXPORT, 0, [&] { return info(sizeof block, &block); }) != 0;
    block.name[sizeof block.name - 1] = '\0';
    d.name = rtl::codec::ToUtf8(block.name);
    if (!usable || IsBuiltinName(d.name)) {
        dlclose(handle);
        return problems;
    }
    d.version = block.version;
    d.flags = block.flags;
    d.initInMainThread = block.initOnLoad != 0;
    AddDriver(std::move(d), problems);
    return problems;
}

std::string TCardReaderDriverManager::LoadDrivers(const std::string& folder)
{
    std::string problems;
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 6 && name.rfind("lib", 0) == 0 && name.compare(name.size() - 3, 3, ".so") == 0)
                files.push_back(name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The built-in drivers' own library names, as an older installation
        // may have left them there.
        if (lower == "libnrterm.so" || lower == "libpilot.so") continue;
        problems += LoadDriverFile(folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name);
    }
    for (const TBuiltinCardDriver& row : builtins_) {
        if (!row.GetCardReaderDriverInfo) continue;
        NrCardDriverInfo block;
        std::memset(&block, 0, sizeof block);
        block.header.size = sizeof block;
        block.header.level = NR_CARD_INTERFACE_VERSION;
        if (Guarded(NR_CARD_DRIVER_INFO_EXPORT, 0, [&] { return row.GetCardReaderDriverInfo(sizeof block, &block); }) ==
            0)
            continue;
        block.name[sizeof block.name - 1] = '\0';
        TCardDriverDescriptor d;
        d.name = rtl::codec::ToUtf8(block.name);
        d.version = block.version;
        d.flags = block.flags;
        d.initInMainThread = block.initOnLoad != 0;
        d.InitTerm = row.InitTerm;
        d.FiniTerm = row.FiniTerm;
        d.SetupTerm = row.SetupTerm;
        d.GetDriverRemarks = row.GetDriverRemarks;
        d.RemoveTerm = row.RemoveTerm;
        d.ReadCardUID = row.ReadCardUID;
        drivers_.push_back(std::move(d));
    }
    LoadTerminals();
    return problems;
}

std::string TCardReaderDriverManager::ReloadDrivers(const std::string& folder)
{
    UnloadDrivers();
    return LoadDrivers(folder);
}

void TCardReaderDriverManager::UnloadDrivers()
{
    terms_.clear();
    for (TCardDriverDescriptor& d : drivers_)
        if (d.handle) dlclose(d.handle);
    drivers_.clear();
}

void TCardReaderDriverManager::Bind(TCardTermDescriptor& t) const
{
    if (t.driverIndex < 0 || t.driverIndex >= DriverCount()) {
        t.driverIndex = -1;
        for (std::size_t i = 0; i < drivers_.size() && t.driverIndex < 0; ++i)
            if (drivers_[i].name == t.termName) t.driverIndex = static_cast<std::int32_t>(i);
    }
    const TCardDriverDescriptor* d = t.driverIndex >= 0 ? &drivers_[static_cast<std::size_t>(t.driverIndex)] : nullptr;
    t.driverPath = d ? d->fileName : std::string();
    t.driverVersion = d ? d->version : 0;
}

void TCardReaderDriverManager::LoadTerminals()
{
    if (!connection_) return;
    const db::TDeskRows rows = connection_->Query(
        "SELECT termID, termName, fuelCardSupport, fuelLnrSupport, moneyCardSupport, moneyLnrSupport, "
        "fuelPaymentName, fuelLnrPaymentName, moneyPaymentName, moneyLnrPaymentName, userTermName, fuelPaymentID, "
        "fuelLnrCardTypeID, moneyPaymentID, moneyLnrCardTypeID, ecrSection, wsID, flags, turnedOn, CashCardSupport, "
        "CashCardPaymentID, CashCardPaymentName, CashCardDscSupport, CashCardDscPaymentID, CashCardDscPaymentName "
        "FROM cardTerms ORDER BY termName ASC");
    terms_.clear();
    for (const std::vector<rtl::Variant>& r : rows.Rows) {
        auto text = [&](std::size_t i) { return r[i].IsNull() ? std::string() : rtl::VarToStr(r[i]); };
        auto flag = [&](std::size_t i) { return !r[i].IsNull() && rtl::VarToBool(r[i]); };
        // A supported kind always has a payment id of at least 1: 0 would
        // give the payment code that names the processing centre itself.
        auto id = [&](bool supported, std::size_t i) {
            if (!supported) return -1;
            const std::int32_t v = r[i].IsNull() ? 0 : rtl::VarToInt(r[i]);
            return v < 1 ? 1 : v;
        };
        TCardTermDescriptor t;
        t.termID = rtl::VarToInt(r[0]);
        t.termName = text(1);
        Bind(t);
        const TCardDriverDescriptor* d = t.driverIndex >= 0 ? &drivers_[static_cast<std::size_t>(t.driverIndex)] : nullptr;
        t.flags = d ? d->flags & ~kTermSupportBits : 0;
        const bool fuel = flag(2), fuelLnr = flag(3), money = flag(4), moneyLnr = flag(5), cash = flag(19),
                   cashDsc = flag(22);
        if (fuel) t.flags |= kTermFuelCard;
        if (fuelLnr) t.flags |= kTermFuelLnrCard;
        if (money) t.flags |= kTermMoneyCard;
        if (moneyLnr) t.flags |= kTermMoneyLnrCard;
        if (cash) t.flags |= kTermCashCard;
        if (cashDsc) t.flags |= kTermCashCardDsc;
        t.fuelPaymentName = text(6);
        t.fuelLnrPaymentName = text(7);
        t.moneyPaymentName = text(8);
        t.moneyLnrPaymentName = text(9);
        t.userTermName = text(10);
        t.cashCardPaymentName = text(21);
        t.cashCardDscPaymentName = text(24);
        t.fuelPaymentID = id(fuel, 11);
        t.fuelLnrCardTypeID = id(fuelLnr, 12);
        t.moneyPaymentID = id(money, 13);
        t.moneyLnrCardTypeID = id(moneyLnr, 14);
        t.cashCardPaymentID = id(cash, 20);
        t.cashCardDscPaymentID = id(cashDsc, 23);
        t.ecrSection = r[15].IsNull() ? -1 : rtl::VarToInt(r[15]);
        t.wsID = r[16].IsNull() ? 0 : rtl::VarToInt(r[16]);
        t.SetOptionFlags(r[17].IsNull() ? 0 : rtl::VarToInt(r[17]));
        t.turnedOn = flag(18) && d;
        terms_.push_back(std::move(t));
    }
}

void TCardReaderDriverManager::SetTerminals(std::vector<TCardTermDescriptor> terms)
{
    terms_ = std::move(terms);
    for (TCardTermDescriptor& t : terms_) Bind(t);
}

TCardDriverDescriptor& TCardReaderDriverManager::GetDriver(std::int32_t index)
{
    if (index < 0 || index >= DriverCount())
        throw rtl::Exception("Индекс за пределами границ массива описателей драйверов терминалов");
    return drivers_[static_cast<std::size_t>(index)];
}

TCardTermDescriptor& TCardReaderDriverManager::GetTerminal(std::int32_t index)
{
    if (index < 0 || index >= TerminalCount())
        throw rtl::Exception("Индекс за пределами границ массива описателей терминалов");
    return terms_[static_cast<std::size_t>(index)];
}

std::int32_t TCardReaderDriverManager::IndexOfTerminal(std::int32_t termId) const
{
    for (std::size_t i = 0; i < terms_.size(); ++i)
        if (terms_[i].termID == termId) return static_cast<std::int32_t>(i);
    return -1;
}

TCardTermDescriptor* TCardReaderDriverManager::FindTerminal(std::int32_t termId)
{
    const std::int32_t i = IndexOfTerminal(termId);
    return i < 0 ? nullptr : &terms_[static_cast<std::size_t>(i)];
}

TCardDriverDescriptor* TCardReaderDriverManager::DriverOfTerminal(std::int32_t termId)
{
    const std::int32_t i = IndexOfTerminal(termId);
    return i < 0 ? nullptr : DriverOfTerminalAt(i);
}

TCardDriverDescriptor* TCardReaderDriverManager::DriverOfTerminalAt(std::int32_t index)
{
    const std::int32_t d = GetTerminal(index).driverIndex;
    return d >= 0 && d < DriverCount() ? &drivers_[static_cast<std::size_t>(d)] : nullptr;
}

std::int32_t TCardReaderDriverManager::AddTerminal(std::int32_t driverIndex, const std::string& userTermName)
{
    const TCardDriverDescriptor& driver = GetDriver(driverIndex);
    if (!connection_) throw rtl::Exception("Нет соединения с базой данных АЗС");
    auto maxOf = [&](const char* column) {
        const db::TDeskRows rows = connection_->Query(std::string("SELECT MAX(") + column + ") FROM cardTerms");
        return rows.Rows.empty() || rows.Rows[0][0].IsNull() ? 0 : rtl::VarToInt(rows.Rows[0][0]);
    };
    const std::int32_t m = std::max(maxOf("moneyPaymentID"), maxOf("fuelPaymentID"));
    TCardTermDescriptor t;
    t.driverIndex = driverIndex;
    t.termName = driver.name;
    t.userTermName = userTermName;
    t.flags = 0;
    t.fuelPaymentID = m + 1;
    t.moneyPaymentID = m + 2;
    t.cashCardPaymentID = m + 3;
    t.ecrSection = 1;
    t.wsID = 0;
    t.turnedOn = true;
    Bind(t);
    connection_->Exec(
        "INSERT INTO cardTerms (termName, userTermName, fuelCardSupport, fuelLnrSupport, moneyCardSupport, "
        "moneyLnrSupport, fuelPaymentName, fuelLnrPaymentName, moneyPaymentName, moneyLnrPaymentName, moneyPaymentID, "
        "fuelPaymentID, fuelLnrCardTypeID, moneyLnrCardTypeID, ecrSection, wsID, flags, turnedOn, CashCardSupport, "
        "CashCardPaymentID, CashCardPaymentName, CashCardDscSupport, CashCardDscPaymentID, CashCardDscPaymentName) "
        "VALUES (?, ?, 0, 0, 0, 0, '', '', '', '', ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, '', 0, ?, '')",
        {rtl::Variant(t.termName), rtl::Variant(t.userTermName), IdOrNull(t.moneyPaymentID), IdOrNull(t.fuelPaymentID),
         IdOrNull(t.fuelLnrCardTypeID), IdOrNull(t.moneyLnrCardTypeID), rtl::Variant(t.ecrSection),
         rtl::Variant(t.wsID), rtl::Variant(t.OptionFlags()), Flag(t.turnedOn), IdOrNull(t.cashCardPaymentID),
         IdOrNull(t.cashCardDscPaymentID)});
    const db::TDeskRows rows = connection_->Query("SELECT MAX(termID) FROM cardTerms");
    t.termID = rtl::VarToInt(rows.Rows.at(0).at(0));
    terms_.push_back(t);
    return t.termID;
}

void TCardReaderDriverManager::SaveTerminal(std::int32_t termId)
{
    const TCardTermDescriptor* t = FindTerminal(termId);
    if (!t) RaiseFor(kNoTerminal, termId);
    if (!connection_) throw rtl::Exception("Нет соединения с базой данных АЗС");
    connection_->Exec(
        "UPDATE cardTerms SET userTermName = ?, fuelCardSupport = ?, fuelLnrSupport = ?, moneyCardSupport = ?, "
        "moneyLnrSupport = ?, CashCardSupport = ?, CashCardDscSupport = ?, fuelPaymentName = ?, "
        "fuelLnrPaymentName = ?, moneyPaymentName = ?, moneyLnrPaymentName = ?, CashCardPaymentName = ?, "
        "CashCardDscPaymentName = ?, fuelPaymentID = ?, fuelLnrCardTypeID = ?, moneyPaymentID = ?, "
        "moneyLnrCardTypeID = ?, CashCardPaymentID = ?, CashCardDscPaymentID = ?, ecrSection = ?, wsID = ?, "
        "flags = ?, turnedOn = ? WHERE termID = ?",
        {rtl::Variant(t->userTermName), Flag(t->flags & kTermFuelCard), Flag(t->flags & kTermFuelLnrCard),
         Flag(t->flags & kTermMoneyCard), Flag(t->flags & kTermMoneyLnrCard), Flag(t->flags & kTermCashCard),
         Flag(t->flags & kTermCashCardDsc), TextOrNull(t->fuelPaymentName), TextOrNull(t->fuelLnrPaymentName),
         TextOrNull(t->moneyPaymentName), TextOrNull(t->moneyLnrPaymentName), TextOrNull(t->cashCardPaymentName),
         TextOrNull(t->cashCardDscPaymentName), IdOrNull(t->fuelPaymentID), IdOrNull(t->fuelLnrCardTypeID),
         IdOrNull(t->moneyPaymentID), IdOrNull(t->moneyLnrCardTypeID), IdOrNull(t->cashCardPaymentID),
         IdOrNull(t->cashCardDscPaymentID), rtl::Variant(t->ecrSection), rtl::Variant(t->wsID),
         rtl::Variant(t->OptionFlags()), Flag(t->turnedOn), rtl::Variant(termId)});
}

std::vector<TCardProduct> TCardReaderDriverManager::Products()
{
    std::vector<TCardProduct> out;
    if (!connection_) return out;
    for (const auto& r :
         connection_->Query("SELECT productCode, productName FROM products ORDER BY productName ASC").Rows)
        out.push_back({rtl::VarToInt(r[0]), r[1].IsNull() ? std::string() : rtl::VarToStr(r[1])});
    return out;
}

bool TCardReaderDriverManager::HasSetup(std::int32_t termId)
{
    const TCardDriverDescriptor* d = DriverOfTerminal(termId);
    return d && (d->SetupTerm || d->SetupTerm2);
}

bool TCardReaderDriverManager::SetupTerminal(const std::string& hostDir, std::int32_t termId,
                                             const TCardDriverPrompts& prompts)
{
    const std::vector<TCardProduct> products = Products();
    std::vector<NrCardProductEntry> entries(products.size());
    for (std::size_t i = 0; i < products.size(); ++i) {
        NrCardProductEntry& e = entries[i];
        std::memset(&e, 0, sizeof e);
        e.header.size = sizeof e;
        e.header.level = NR_CARD_INTERFACE_VERSION;
        e.code = products[i].code;
        // Code page 1251 has one byte a character, so the cut keeps them whole.
        const std::string bytes = rtl::codec::FromUtf8(products[i].name);
        std::memcpy(e.name, bytes.data(), std::min(bytes.size(), sizeof e.name - 1));
    }
    const TCardDriverDescriptor* d = DriverOfTerminal(termId);
    if (!d) RaiseFor(kNoDriver, termId);
    const TCardTermDescriptor* t = FindTerminal(termId);
    if (!t) RaiseFor(kNoTerminal, termId);
    const std::string name = rtl::codec::FromUtf8(t->userTermName);
    const auto count = static_cast<std::int32_t>(entries.size());
    const NrCardProductEntry* list = entries.empty() ? nullptr : entries.data();
    if (d->SetupTerm2)
        return Guarded(NR_CARD_SETUP_TERM2_EXPORT, 0, [&] {
                   return d->SetupTerm2(termId, name.c_str(), hostDir.c_str(), count, list, prompts.dbServices);
               }) != 0;
    if (d->SetupTerm)
        return Guarded(NR_CARD_SETUP_TERM_EXPORT, 0,
                       [&] { return d->SetupTerm(termId, name.c_str(), hostDir.c_str(), count, list); }) != 0;
    return true;
}

bool TCardReaderDriverManager::RemoveTerminal(std::int32_t termId, const std::string& hostDir,
                                              const TCardDriverPrompts& prompts)
{
    const std::int32_t index = IndexOfTerminal(termId);
    if (index < 0) RaiseFor(kNoTerminal, termId);
    const TCardDriverDescriptor* d = DriverOfTerminalAt(index);
    bool removed = true;
    if (d && d->RemoveTerm)
        removed = Guarded(NR_CARD_REMOVE_TERM_EXPORT, 0, [&] { return d->RemoveTerm(termId, hostDir.c_str()); }) != 0;
    if (!removed &&
        !(prompts.confirm && prompts.confirm("Драйвер не удалил терминал.\r\nУдалить описание терминала?")))
        return false;
    terms_.erase(terms_.begin() + index);
    if (connection_) connection_->Exec("DELETE FROM CardTerms WHERE termID = ?", {rtl::Variant(termId)});
    return true;
}

std::string TCardReaderDriverManager::DriverRemarks(std::int32_t termId, const std::string& hostDir)
{
    const TCardDriverDescriptor* d = DriverOfTerminal(termId);
    if (!d || !d->GetDriverRemarks) return {};
    char buffer[NR_CARD_REMARKS_CAPACITY];
    buffer[0] = '\0';
    const bool has = Guarded(NR_CARD_DRIVER_REMARKS_EXPORT, 0, [&] {
                         return d->GetDriverRemarks(termId, hostDir.c_str(), buffer, NR_CARD_REMARKS_CAPACITY);
                     }) != 0;
    return has ? DriverText(buffer, sizeof buffer) : std::string();
}

bool TCardReaderDriverManager::SupportsCardUID(std::int32_t termId)
{
    const TCardDriverDescriptor* d = DriverOfTerminal(termId);
    return d && d->ReadCardUID;
}

bool TCardReaderDriverManager::ReadTerminalCardUID(std::int32_t termId, const std::string& hostDir,
                                                   std::int32_t option, std::string& uid, std::string& error)
{
    uid.clear();
    error.clear();
    if (!SupportsCardUID(termId)) {
        error = "Терминал не поддерживает функцию чтения UID карты";
        return false;
    }
    const TCardDriverDescriptor* d = DriverOfTerminal(termId);
    std::vector<char> uidBuffer(NR_CARD_UID_CAPACITY, '\0'), errorBuffer(NR_CARD_UID_ERROR_CAPACITY, '\0');
    const std::int32_t result = Guarded(NR_CARD_READ_CARD_UID_EXPORT, 0, [&] {
        return d->ReadCardUID(termId, option, hostDir.c_str(), NR_CARD_UID_CAPACITY, NR_CARD_UID_ERROR_CAPACITY,
                              uidBuffer.data(), errorBuffer.data());
    });
    if ((result & 0xFF) != 0) {
        uid = DriverText(uidBuffer.data(), uidBuffer.size());
        return true;
    }
    error = DriverText(errorBuffer.data(), errorBuffer.size());
    return false;
}

bool TCardReaderDriverManager::ReadNirtCardUID(const std::string& hostDir, std::int32_t option, std::string& uid,
                                               std::string& error)
{
    uid.clear();
    error.clear();
    for (const TCardTermDescriptor& t : terms_) {
        // The reader's bit is the driver's; descriptors built elsewhere
        // carry only the support bits.
        const TCardDriverDescriptor* d =
            t.driverIndex >= 0 && t.driverIndex < DriverCount() ? &drivers_[static_cast<std::size_t>(t.driverIndex)]
                                                                 : nullptr;
        if (t.wsID != 0 || ((t.flags | (d ? d->flags : 0)) & kTermMakerReader) == 0) continue;
        if (!SupportsCardUID(t.termID)) {
            error = "Данная версия драйвера считывателя карт \"Нирт\" не поддерживает чтение идентификатора карты";
            return false;
        }
        return ReadTerminalCardUID(t.termID, hostDir, option, uid, error);
    }
    error = "Не настроен считыватель карт \"Нирт\"";
    return false;
}

std::int32_t TCardReaderDriverManager::TerminalIdAt(std::int32_t index)
{
    return GetTerminal(index).termID;
}

std::string TCardReaderDriverManager::GetTerminalUserName(std::int32_t termId)
{
    const TCardTermDescriptor* t = FindTerminal(termId);
    return t ? t->userTermName : std::string();
}

std::string TCardReaderDriverManager::TerminalNameById(std::int32_t termId)
{
    const TCardTermDescriptor* t = FindTerminal(termId);
    return t ? t->termName : std::string();
}

namespace {

std::int32_t PaymentCode(std::int32_t id)
{
    if (id == -1) return kInvalidPaymentId;
    if (id == kLnrPaymentId) return kLnrPaymentId;
    return id + kTermPaymentBase;
}

}  // namespace

std::int32_t TCardReaderDriverManager::PaymentTypeOfTerminal(std::int32_t termId, std::int32_t kind)
{
    const TCardTermDescriptor* t = FindTerminal(termId);
    if (!t || kind == 0) return kInvalidPaymentId;
    switch (kind & -kind) {
        case kTermFuelCard: return PaymentCode(t->fuelPaymentID);
        case kTermMoneyCard: return PaymentCode(t->moneyPaymentID);
        case kTermCashCard: return PaymentCode(t->cashCardPaymentID);
        case kTermCashCardDsc: return PaymentCode(t->cashCardDscPaymentID);
        case kTermFuelLnrCard:
        case kTermMoneyLnrCard: return kLnrPaymentId;
        default: return kInvalidPaymentId;
    }
}

std::int32_t TCardReaderDriverManager::GetTermPaymentId(std::int32_t termId, std::int32_t purseKind)
{
    static const std::int32_t kinds[] = {0, kTermFuelCard, kTermFuelLnrCard, kTermMoneyCard, kTermMoneyLnrCard,
                                         kTermCashCard};
    if (purseKind < 1 || purseKind > 5) return kInvalidPaymentId;
    return PaymentTypeOfTerminal(termId, kinds[purseKind]);
}

std::int32_t TCardReaderDriverManager::TerminalOfPaymentID(std::int32_t id, std::int32_t wsId)
{
    for (const TCardTermDescriptor& t : terms_) {
        if ((wsId == -1 || t.wsID == wsId) && t.fuelPaymentID == id) return t.termID;
        if (t.moneyPaymentID == id || t.cashCardPaymentID == id) return t.termID;
    }
    return -1;
}

void TCardReaderDriverManager::PaymentTypeName(std::int32_t code, std::int32_t termId, std::string& name,
                                               std::string& terminal)
{
    name.clear();
    terminal.clear();
    if (code == kTermPaymentBase) {
        name = "Petrol+";
        return;
    }
    for (const TCardTermDescriptor& t : terms_) {
        if (termId != -1 && t.termID != termId) continue;
        const std::pair<std::int32_t, const std::string*> payments[] = {
            {t.fuelPaymentID, &t.fuelPaymentName},
            {t.moneyPaymentID, &t.moneyPaymentName},
            {t.cashCardPaymentID, &t.cashCardPaymentName},
            {t.cashCardDscPaymentID, &t.cashCardDscPaymentName},
        };
        for (const auto& [id, paymentName] : payments)
            if (id >= 0 && id + kTermPaymentBase == code) {
                name = *paymentName;
                terminal = t.termName;
                return;
            }
    }
}

bool TCardReaderDriverManager::IsOutdoorTerminal(std::int32_t termId)
{
    const TCardDriverDescriptor* d = DriverOfTerminal(termId);
    return d && (d->flags & kTermOutdoor) != 0;
}

bool TCardReaderDriverManager::DriverHasBit9(std::int32_t termId)
{
    const TCardDriverDescriptor* d = DriverOfTerminal(termId);
    return d && (d->flags & kTermFlag200) != 0;
}

void TCardReaderDriverManager::SetDefaultEcrSection(std::int32_t section)
{
    for (TCardTermDescriptor& t : terms_)
        if (t.ecrSection <= 0) t.ecrSection = section;
}

std::string TCardReaderDriverManager::DriverListText(std::int32_t wsId)
{
    std::string text;
    for (std::size_t i = 0; i < terms_.size(); ++i) {
        const TCardTermDescriptor& t = terms_[i];
        if (t.wsID != wsId) continue;
        if (!text.empty()) text += "\r\n";
        text += "Терминал: " + t.termName + "\r\n";
        text += "Имя:      " + t.userTermName + "\r\n";
        const TCardDriverDescriptor* d = DriverOfTerminalAt(static_cast<std::int32_t>(i));
        if (d && !d->fileName.empty()) {
            core::sysutil::FileVersion fv;
            text += "Файл:     " + d->fileName;
            text += core::sysutil::ReadFileVersion(d->fileName, fv)
                        ? " (версия файла: " + core::sysutil::FormatFileVersion(fv) + ")"
                        : std::string(" (версия файла не указана)");
            text += "\r\n";
        }
        const std::uint32_t v = d ? d->version : 0;
        text += "Версия:   " + std::to_string(v >> 8) + "." + std::to_string(v & 0xFF) + "\r\n";
    }
    return text;
}

TCardReaderDriverManager* CardDriverManager()
{
    return gManager.load();
}

void SetCardDriverManager(TCardReaderDriverManager* manager)
{
    gManager.store(manager);
}

}  // namespace terminals
