// Driver libraries are keyed by their resolved path so that terminals of one
// driver share one handle and one descriptor. Everything the library answers
// is read through GetCardDriverInfo inside a guard: a driver built in C++
// that throws must not take the program down with it.
#include "devices/terminals/card_driver_manager.h"

#include <dlfcn.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/base/system/file_version.h"
#include "platform/db/dataset.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace terminals {

struct TCardReaderDriverManager::Library {
    std::string path;
    void* handle = nullptr;
    TCardDriverDescriptor descriptor;
    ~Library()
    {
        if (handle) dlclose(handle);
    }
};

namespace {

std::atomic<TCardReaderDriverManager*> gManager{nullptr};

const char* const kLogTag = "CardDrivers";

// The row whose file name matches the name's last path part, letter case
// aside; nullptr when none.
const TBuiltinCardDriver* FindBuiltin(const std::vector<TBuiltinCardDriver>& rows, const std::string& file)
{
    const std::size_t slash = file.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string key = lower(base);
    for (const auto& row : rows)
        if (row.fileName && lower(row.fileName) == key) return &row;
    return nullptr;
}

std::string JoinPath(const std::string& folder, const std::string& file)
{
    if (file.empty() || file.front() == '/' || folder.empty()) return file;
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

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

std::string VersionToStr(std::int32_t version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d", (version >> 8) & 0xFF, version & 0xFF);
    return text;
}

std::vector<TCardTermDescriptor> ReadCardTerms(db::TDataSet& rows)
{
    auto integer = [&](const char* name, std::int32_t def) {
        db::TField* f = rows.FindField(name);
        return f && !f->IsNull() ? f->AsInteger() : def;
    };
    auto text = [&](const char* name) {
        db::TField* f = rows.FindField(name);
        return f && !f->IsNull() ? f->AsString() : std::string();
    };
    auto boolean = [&](const char* name) {
        db::TField* f = rows.FindField(name);
        return f && !f->IsNull() && f->AsBoolean();
    };
    struct Support {
        const char* column;
        std::int32_t bit;
    };
    const Support supports[] = {
        {"FuelCardSupport", kTermFuelCard},   {"FuelLnrSupport", kTermFuelLnrCard},
        {"MoneyCardSupport", kTermMoneyCard}, {"MoneyLnrSupport", kTermMoneyLnrCard},
        {"CashCardSupport", kTermCashCard},   {"OutdoorTerm", kTermOutdoor},
        {"CashCardDscSupport", kTermCashCardDsc},
    };
    std::vector<TCardTermDescriptor> terms;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TCardTermDescriptor d;
        d.termID = integer("TermID", 0);
        d.termName = text("TermName");
        d.userTermName = text("UserTermName");
        d.driverFile = text("DriverFile");
        for (const auto& s : supports)
            if (boolean(s.column)) d.flags |= s.bit;
        d.wsID = integer("WSID", 0);
        d.ecrSection = integer("EcrSection", 1);
        d.turnedOn = rows.FindField("TurnedOn") == nullptr || boolean("TurnedOn");
        d.fuelPaymentID = integer("FuelPaymentID", 0);
        d.moneyPaymentID = integer("MoneyPaymentID", 0);
        d.cashCardPaymentID = integer("CashCardPaymentID", 0);
        d.fuelPaymentName = text("FuelPaymentName");
        d.moneyPaymentName = text("MoneyPaymentName");
        d.cashCardPaymentName = text("CashCardPaymentName");
        d.fuelLnrCardTypeID = integer("FuelLnrCardTypeID", 0);
        d.moneyLnrCardTypeID = integer("MoneyLnrCardTypeID", 0);
        d.cashCardDscPaymentID = integer("CashCardDscPaymentID", 0);
        d.fuelLnrPaymentName = text("FuelLnrPaymentName");
        d.moneyLnrPaymentName = text("MoneyLnrPaymentName");
        d.cashCardDscPaymentName = text("CashCardDscPaymentName");
        d.SetOptionFlags(integer("Flags", 0));
        terms.push_back(std::move(d));
    }
    return terms;
}

TCardReaderDriverManager::TCardReaderDriverManager() = default;

TCardReaderDriverManager::~TCardReaderDriverManager()
{
    TCardReaderDriverManager* self = this;
    gManager.compare_exchange_strong(self, nullptr);
}

std::string TCardReaderDriverManager::Load(std::vector<TCardTermDescriptor> terms, const std::string& driverFolder)
{
    std::string problems;
    auto problem = [&](const std::string& line) {
        core::Log(kLogTag, line);
        problems += line + "\n";
    };
    terms_ = std::move(terms);
    driverOf_.assign(terms_.size(), nullptr);
    for (std::size_t i = 0; i < terms_.size(); ++i) {
        const TCardTermDescriptor& term = terms_[i];
        if (term.driverFile.empty()) continue;
        const std::string path = JoinPath(driverFolder, term.driverFile);
        Library* found = nullptr;
        for (auto& lib : libraries_)
            if (lib->path == path) found = lib.get();
        if (!found) {
            auto lib = std::make_unique<Library>();
            lib->path = path;
            lib->descriptor.fileName = term.driverFile;
            NrGetCardDriverInfoFunc info = nullptr;
            if (const TBuiltinCardDriver* builtin = FindBuiltin(builtins_, term.driverFile)) {
                if (!builtin->GetCardDriverInfo || !builtin->InitTerm) {
                    problem("Встроенный драйвер '" + term.driverFile + "' терминала " + std::to_string(term.termID) +
                            " не входит в эту программу");
                    continue;
                }
                info = builtin->GetCardDriverInfo;
                lib->descriptor.InitTerm = builtin->InitTerm;
                lib->descriptor.FiniTerm = builtin->FiniTerm;
            } else {
                lib->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (!lib->handle) {
                    const char* why = dlerror();
                    problem("Не удалось загрузить драйвер терминала " + std::to_string(term.termID) + " '" + path +
                            "': " + (why ? why : ""));
                    continue;
                }
                info = reinterpret_cast<NrGetCardDriverInfoFunc>(dlsym(lib->handle, NR_CARD_DRIVER_INFO_EXPORT));
                lib->descriptor.InitTerm =
                    reinterpret_cast<NrInitTermFunc>(dlsym(lib->handle, NR_CARD_INIT_TERM_EXPORT));
                lib->descriptor.FiniTerm =
                    reinterpret_cast<NrFiniTermFunc>(dlsym(lib->handle, NR_CARD_FINI_TERM_EXPORT));
            }
            if (!info || !lib->descriptor.InitTerm) {
                problem("Драйвер '" + path + "' не является драйвером картридера: нет функции " +
                        (info ? NR_CARD_INIT_TERM_EXPORT : NR_CARD_DRIVER_INFO_EXPORT));
                continue;
            }
            NrCardDriverInfo answer;
            std::memset(&answer, 0, sizeof answer);
            answer.header.size = sizeof answer;
            answer.header.level = NR_CARD_INTERFACE_VERSION;
            std::int32_t code = 0;
            try {
                code = info(&answer);
            } catch (...) {
                code = NR_CT_CANCELLED;
            }
            if (code != 0) {
                problem("Драйвер '" + path + "' не сообщил своё описание, код " + std::to_string(code));
                continue;
            }
            answer.name[sizeof answer.name - 1] = '\0';
            lib->descriptor.name = rtl::codec::ToUtf8(answer.name);
            lib->descriptor.version = answer.version;
            lib->descriptor.flags = answer.flags;
            lib->descriptor.initInMainThread = answer.initInMainThread != 0;
            found = lib.get();
            libraries_.push_back(std::move(lib));
        }
        driverOf_[i] = found;
    }
    return problems;
}

TCardTermDescriptor* TCardReaderDriverManager::FindTerminal(std::int32_t termId)
{
    for (auto& t : terms_)
        if (t.termID == termId) return &t;
    return nullptr;
}

TCardDriverDescriptor* TCardReaderDriverManager::DriverOfTerminal(std::int32_t termId)
{
    for (std::size_t i = 0; i < terms_.size(); ++i)
        if (terms_[i].termID == termId) return driverOf_[i] ? &driverOf_[i]->descriptor : nullptr;
    return nullptr;
}

TCardTermDescriptor& TCardReaderDriverManager::GetTerminal(std::int32_t index)
{
    if (index < 0 || index >= TerminalCount())
        throw rtl::Exception("Индекс за пределами границ массива описателей терминалов");
    return terms_[static_cast<std::size_t>(index)];
}

TCardDriverDescriptor* TCardReaderDriverManager::DriverOfTerminalAt(std::int32_t index)
{
    GetTerminal(index);
    Library* lib = driverOf_[static_cast<std::size_t>(index)];
    return lib ? &lib->descriptor : nullptr;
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

std::int32_t TCardReaderDriverManager::GetTermPaymentId(std::int32_t termId, std::int32_t purseKind)
{
    const TCardTermDescriptor* t = FindTerminal(termId);
    if (!t) return kInvalidPaymentId;
    switch (purseKind) {
        case 1: return t->fuelPaymentID + kTermPaymentBase;
        case 3: return t->moneyPaymentID + kTermPaymentBase;
        case 5: return t->cashCardPaymentID + kTermPaymentBase;
        case 2:
        case 4: return kLnrPaymentId;
        default: return kInvalidPaymentId;
    }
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
        const Library* lib = driverOf_[i];
        text += "Файл:     " + t.driverFile;
        core::sysutil::FileVersion fv;
        const std::string fileVersion =
            lib && core::sysutil::ReadFileVersion(lib->path, fv) ? core::sysutil::FormatFileVersion(fv) : std::string();
        text += fileVersion.empty() ? " (версия файла не указана)" : " (версия файла: " + fileVersion + ")";
        text += "\r\n";
        const std::int32_t v = lib ? lib->descriptor.version : 0;
        text += "Версия:   " + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF) + "\r\n";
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
