// The bank terminal driver: set-up, entry points and card queries; see
// pilot_term.h.
#include "devices/terminals/bank/pilot_term.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/base/runtime/log.h"
#include "core/base/system/cmdline.h"
#include "devices/terminals/bank/locked_value_p.h"
#include "devices/terminals/bank/pcx_client.h"
#include "devices/terminals/bank/pilot_debit.h"
#include "devices/terminals/bank/pilot_emulator.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/shared/card_terminal.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace terminals {

namespace {

constexpr int kFullLog = core::kLogLevelLog;
constexpr std::int32_t kDriverMajor = 2;
constexpr std::int32_t kDriverMinor = 25;
constexpr const char* kMaskedPrefix = "************";

std::atomic<NrCardInterface*> g_primary{nullptr};
std::atomic<std::int32_t> g_doseRoundType{0};

struct TGuiLines {
    std::mutex lock;
    std::string first, second, third;
    bool showSecond = false;
};

TGuiLines& GuiLines()
{
    static TGuiLines lines;
    return lines;
}

thread_local TTermRecord* t_current = nullptr;

TLockedValue<TBankServiceFormShower>& Shower()
{
    static TLockedValue<TBankServiceFormShower> shower;
    return shower;
}

void CopyToBuffer(const std::string& utf8, char* buffer, std::int32_t size)
{
    if (!buffer || size <= 0) return;
    const std::string bytes = rtl::codec::FromUtf8(utf8);
    const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = '\0';
}

// Points the host at a text the driver keeps alive until its next call.
const char* HostText(std::string& slot, const std::string& utf8)
{
    slot = rtl::codec::FromUtf8(utf8);
    return slot.c_str();
}

[[noreturn]] void RaiseLibraryError(std::int32_t result) { throw ETermError(-6, PilotErrorText(result)); }

std::string FormatShiftTime(const NrSystemTime* t)
{
    if (!t) return "null";
    return rtl::Format("%.2d/%.2d/%.2d %.2d:%.2d:%.2d",
                       {t->year % 100, static_cast<int>(t->month), static_cast<int>(t->day), static_cast<int>(t->hour),
                        static_cast<int>(t->minute), static_cast<int>(t->second)});
}

std::string ApplyPromptReplacements(std::string text)
{
    if (text == "Введите ПИН:") return "Введите ПИН-код на клавиатуре справа";
    if (text == "Вставьте/приложите карту") return "Вставьте банковскую карту в считыватель справа";
    return text;
}

void ShowGuiText(TTermRecord* t)
{
    std::string shown;
    {
        TGuiLines& g = GuiLines();
        std::lock_guard<std::mutex> guard(g.lock);
        shown = g.first + "\r\n" + (g.showSecond ? g.second : std::string()) + "\r\n" + g.third;
    }
    if (!t || !t->client) return;
    std::string host = rtl::codec::FromUtf8(shown);
    t->client->UserFeedback(NR_UF_UPDATE_MESSAGE, host.data(), 2);
}

// ---- entries ----

void EntryShutDown(NrCardInterface* pci)
{
    TTermRecord* t = PilotDriver(pci);
    if (!t) return;
    pci->driverTerm = nullptr;
    t->Log(core::kLogLevelDefault, "<<< SHUT_DOWN_TERM...");
    const std::int32_t termId = t->TermId();
    delete t;
    core::Log(core::kLogLevelDefault, "SBP", std::to_string(termId) + ": >>> SHUT_DOWN_TERM OK");
}

std::int32_t EntryOpenShift(NrCardInterface* pci, std::int32_t, const NrSystemTime*, std::int32_t, const char**)
{
    return RunPilotEntry(pci, [](TTermRecord& t) {
        t.SetBridgeShift();
        return 0;
    });
}

std::int32_t EntryCloseShift(NrCardInterface* pci, std::int32_t shift, const NrSystemTime* opened,
                             const NrSystemTime* closed, std::int32_t, const char** outFlag)
{
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        if (g_primary.load() != pci) {
            t.Log(kFullLog, "CLOSE_TERM_SHIFT skipped (not primary driver)");
            return 0;
        }
        if (outFlag) *outFlag = nullptr;
        t.Log(kFullLog, "<<< CLOSE_TERM_SHIFT...");
        t.Log(kFullLog, rtl::Format("  shift = %d", {shift}));
        t.Log(kFullLog, "  opened = " + FormatShiftTime(opened));
        t.Log(kFullLog, "  closed = " + FormatShiftTime(closed));
        if (!t.wrapper) throw ETermError(-16, "Библиотека pilot_nt.dll не загружена");
        NrPilotAuthRecord r;
        InitPilotAuthRecord(r, 7, 0);
        try {
            const std::int32_t result = t.wrapper->CloseDay(r);
            if (result != 0) RaiseLibraryError(result);
            if (!t.client->IsUnattendedMode() && r.Check) t.PrintBankSlip(GetPilotCheckText(r));
        } catch (...) {
            FreePilotCheck(r);
            throw;
        }
        FreePilotCheck(r);
        t.Log(kFullLog, ">>> CLOSE_TERM_SHIFT OK");
        return 0;
    });
}

std::int32_t EntryQueryCardNumber(NrCardInterface* pci, const char** outText)
{
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        t.Log(kFullLog, "<<< QUERY_CARD_NUMBER...");
        bool isBank = false;
        std::string tail, hash;
        ReadBankCard(t, isBank, tail, hash);
        t.cardNumber = kMaskedPrefix + tail;
        if (outText) *outText = HostText(t.hostCardNumber, t.cardNumber);
        return 0;
    });
}

std::int32_t EntryQueryCardInfo(NrCardInterface* pci, const char** outText, std::int32_t* outValue)
{
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        t.Log(kFullLog, "<<< QUERY_CARD_INFO...");
        bool isBank = false;
        std::string tail, hash;
        ReadBankCard(t, isBank, tail, hash);
        if (!isBank) {
            t.cardInfo = rtl::Format("Карта №%s%s", {kMaskedPrefix, tail}) + "\r\nКарта не является картой Сбербанка";
        } else if (t.loyalty) {
            LoyaltyCardInfo(t, tail, hash);
            if (outText) *outText = HostText(t.hostCardInfo, t.cardInfo);
            t.Log(kFullLog, ">>> QUERY_CARD_INFO OK");
            return 0;
        } else {
            t.cardInfo = rtl::Format("Карта № %s%s", {kMaskedPrefix, tail});
        }
        if (outValue) *outValue = 0;
        t.cardInfoLines = t.cardInfo;
        if (outText) *outText = HostText(t.hostCardInfo, t.cardInfo);
        t.Log(kFullLog, ">>> QUERY_CARD_INFO OK");
        return 0;
    });
}

std::int32_t EntryQueryCardInfoCheckLines(NrCardInterface* pci, std::int32_t, const char** outText)
{
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        if (t.cardInfoLines.empty()) return -32;
        if (outText) *outText = HostText(t.hostCardInfoLines, t.cardInfoLines);
        return 0;
    });
}

std::int32_t EntryQueryCheckLines(NrCardInterface* pci, std::int32_t, std::int32_t, const char** outText)
{
    return RunPilotEntry(pci, [&](TTermRecord&) {
        if (outText) *outText = nullptr;
        return 0;
    });
}

std::int32_t EntryGetLastErrorDescription(NrCardInterface* pci, char* buffer, std::int32_t size)
{
    TTermRecord* t = PilotDriver(pci);
    if (!t) return -21;
    if (t->lastError.empty()) return -32;
    CopyToBuffer(t->lastError, buffer, size);
    return 0;
}

std::int32_t EntryQueryTermInfo(NrCardInterface* pci, const char** outText, std::uint8_t* outFlag)
{
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        std::string info = rtl::Format("Версия драйвера: %d.%d", {kDriverMajor, kDriverMinor}) + "\r\n";
        if (t.emulator) {
            info += "Режим эмуляции\r\n";
        } else {
            info += "Идентификатор терминала: " + (t.wrapper ? t.wrapper->GetTerminalID() : std::string()) + "\r\n";
            info += "Библиотека pilot_nt.dll\r\n";
            info += "  Путь:   " + t.config->Path + "\r\n";
            info += "  Версия: " + (t.wrapper ? t.wrapper->GetVersionText() : std::string()) + "\r\n";
        }
        if (t.loyalty) {
            info += "Включена поддержка программы \"Спасибо от Сбербанка\"\r\n";
            info += "Версия PCX: " + (t.pcx ? t.pcx->Version() : std::string()) + "\r\n";
            info += std::string("Начисление бонусов \"Спасибо от Сбербанка\" ") +
                    (t.config->DontAddBonuses ? "Отключено" : "Включено") + "\r\n";
        } else if (t.config->Dnb.Supported && t.bridge) info += "Включена поддержка топливных бизнес-карт\r\n";
        t.termInfo = info;
        if (outText) *outText = HostText(t.hostTermInfo, t.termInfo);
        if (outFlag) *outFlag = 0;
        return 0;
    });
}

// The service command's result is the worker's result: 0 once the form is on
// its way, -21 without the terminal (as the other entries say it).
std::int32_t EntryShowServiceMenu(NrCardInterface* pci)
{
    if (!PilotDriver(pci)) return -21;
    if (rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull()) dispatcher->Post([pci] { ShowServiceForm(pci); });
    return 0;
}

std::int32_t EntryQueryProductDiscount(NrCardInterface* pci, std::int32_t productCode, std::uint8_t* outType,
                                       double* outValue)
{
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        std::uint8_t type = 0;
        double value = 0;
        if (!(t.config && t.config->ProdDiscounts && t.config->GetProdDiscount(productCode, type, value))) {
            type = 0;
            value = 0;
        }
        if (outType) *outType = type;
        if (outValue) *outValue = value;
        return 0;
    });
}

}  // namespace

TTermRecord::TTermRecord(NrCardInterface* r) : record(r) {}
TTermRecord::~TTermRecord() { StopLoyaltyClient(*this); }

TTermRecord* PilotDriver(NrCardInterface* record)
{
    return record ? static_cast<TTermRecord*>(record->driverTerm) : nullptr;
}

void TTermRecord::Log(int level, const std::string& text) const
{
    if (core::GetLogLevel() >= level) core::Log(level, "SBP", std::to_string(TermId()) + ": " + text);
}

std::int32_t TTermRecord::HandleError(std::int32_t code, const std::string& text)
{
    lastError = text.empty() ? CrTermStrError(code) : text;
    Log(kFullLog, lastError);
    return code;
}

void TTermRecord::LoadProducts()
{
    products.clear();
    for (const data::TDataRow& row : hostDb->Query("select * from products")) {
        TProductRecord p;
        p.code = row.AsInt("ProductCode");
        p.name = rtl::VarToStr(row.Field("ProductName"));
        p.vat = static_cast<std::int32_t>(rtl::RoundToInt32(row.AsFloat("VAT") * 1000.0, rtl::Rounding::HalfAwayFromZero));
        if (p.vat == 0) p.vat = 20000;
        p.unitName = rtl::VarToStr(row.Field("UnitName"));
        if (p.unitName.empty()) p.unitName = "л";
        if (p.unitName.rfind("Л", 0) == 0 || p.unitName.rfind("л", 0) == 0)
            p.subUnitName = "мл";
        else if (p.unitName.rfind("М", 0) == 0 || p.unitName.rfind("м", 0) == 0)
            p.subUnitName = "дм3";
        else
            p.subUnitName = p.unitName;
        products.push_back(std::move(p));
    }
}

std::int32_t TTermRecord::FindProduct(std::int32_t code) const
{
    for (std::size_t i = 0; i < products.size(); ++i)
        if (products[i].code == code) return static_cast<std::int32_t>(i);
    return -1;
}

void TTermRecord::SetBridgeShift()
{
    if (!bridge || !hostDb) return;
    const auto rows =
        hostDb->Query("select RelayID, StartTime from relay where WSID = " + std::to_string(hostDb->WorkstationId()));
    if (rows.empty()) return;
    const std::int32_t relay = rows[0].AsInt("RelayID");
    const double start = rows[0].AsFloat("StartTime");
    if (relay != 0 && start != 0) bridge->SetShift(relay, rtl::TDateTime(start));
}

void TTermRecord::SetInterface()
{
    NrCardInterface* r = record;
    r->ShutDown = &EntryShutDown;
    r->OpenShift = &EntryOpenShift;
    r->CloseShift = &EntryCloseShift;
    r->QueryCardInfo = &EntryQueryCardInfo;
    r->QueryCardNumber = &EntryQueryCardNumber;
    r->QueryCheckLines = &EntryQueryCheckLines;
    r->GetLastErrorDescription = &EntryGetLastErrorDescription;
    const std::uint32_t level = r->header.level;
    if (level > 256) r->QueryCardInfoCheckLines = &EntryQueryCardInfoCheckLines;
    if (level >= 260) r->QueryTermInfo = &EntryQueryTermInfo;
    r->ServiceCommand = &EntryShowServiceMenu;
    r->QueryProductDiscount = &EntryQueryProductDiscount;
    if (config) SetDebitInterface(*this);
}

void TTermRecord::PrintBankSlip(const std::string& text)
{
    const std::string cut = config ? config->CutCashCardChecksSequence : std::string("~S");
    std::string first = text, second;
    const std::size_t at = cut.empty() ? std::string::npos : text.find(cut);
    if (at != std::string::npos) {
        first = text.substr(0, at);
        const std::string rest = text.substr(at + cut.size());
        second = rest.substr(0, rest.find(cut));
    }
    const bool selfService = client->GetApplicationMode() == 3;
    switch (config ? config->PrintCashCardChecskMethod : 0) {
    case 1:
        client->PrintTermReceipt(first);
        if (!second.empty())
            client->PrintTermReceipt(second);
        else if (!selfService)
            client->PrintTermReceipt(first);
        break;
    case 2: client->PrintTermReceipt(first); break;
    default:
        client->PrintTermReceipt(first);
        if (!selfService) client->PrintTermReceipt(first);
        break;
    }
}

void ReadBankCard(TTermRecord& driver, bool& isBankCard, std::string& cardTail, std::string& hash)
{
    if (!driver.wrapper) throw ETermError(-16, "Библиотека pilot_nt.dll не загружена");
    const std::int32_t result = driver.wrapper->ReadCard(cardTail, hash);
    if (result != 0 && result != 4180) RaiseLibraryError(result);
    isBankCard = result != 4180;
}

extern "C" void PilotGuiCallback(std::int32_t kind, const char* text, std::int32_t value)
{
    try {
        TTermRecord* t = t_current;
        if (!t) return;
        std::string line;
        if ((kind == 1 || kind == 2) && text) {
            line = rtl::codec::ToUtf8(text);
            if (t->client && t->client->GetApplicationMode() == 3) line = ApplyPromptReplacements(line);
        }
        {
            TGuiLines& g = GuiLines();
            std::lock_guard<std::mutex> guard(g.lock);
            switch (kind) {
            case 1: (value > 5 ? g.third : g.first) = line; break;
            case 2: g.second = line; break;
            case 3:
                g.first.clear();
                g.second.clear();
                g.third.clear();
                g.showSecond = false;
                break;
            case 4: {
                const bool show = value != 0;
                if (show == g.showSecond) return;
                g.showSecond = show;
                break;
            }
            default: return;
            }
        }
        ShowGuiText(t);
    } catch (...) {
        // Called from the library's thread: nothing may leave.
    }
}

void ClearGuiText()
{
    TGuiLines& g = GuiLines();
    std::lock_guard<std::mutex> guard(g.lock);
    g.first.clear();
    g.second.clear();
    g.third.clear();
    g.showSecond = false;
}

TCurrentPilotOperation::TCurrentPilotOperation(TTermRecord& driver) : previous_(t_current) { t_current = &driver; }
TCurrentPilotOperation::~TCurrentPilotOperation() { t_current = previous_; }

void SetBankServiceFormShower(TBankServiceFormShower shower) { Shower().Exchange(std::move(shower)); }

void ShowServiceForm(NrCardInterface* record)
{
    TTermRecord* t = PilotDriver(record);
    if (!t) return;
    if (const TBankServiceFormShower shower = Shower().Get()) shower(*t);
}

void ResetPilotDriverState()
{
    g_primary.store(nullptr);
    ClearGuiText();
}

std::int32_t PilotGetCardDriverInfo(std::int32_t size, NrCardDriverInfo* info)
{
    if (!info || size < static_cast<std::int32_t>(sizeof *info)) return 0;
    std::memset(info->name, 0, sizeof info->name);
    CopyToBuffer("СБЕРКАРТ", info->name, sizeof info->name);
    info->version = kDriverMajor * 256 + kDriverMinor;
    info->flags = 0xDA;
    info->initOnLoad = 0;
    return -1;
}

std::int32_t PilotRemoveTerm(std::int32_t, const char*)
{
    return -1;
}

void PilotFiniTerm(std::int32_t, NrCardInterface* pci)
{
    // The entries stay in the record after a failed start, for its error
    // text; the worker of a failed start ends without ShutDown.
    TTermRecord* t = PilotDriver(pci);
    if (!t) return;
    pci->driverTerm = nullptr;
    delete t;
}

std::int32_t PilotInitTerm(std::int32_t terminalId, NrCardInterface* pci, const char*, char* errorBuffer,
                           std::int32_t errorBufferSize)
{
    if (!pci) return -21;
    NrCardInterface* none = nullptr;
    g_primary.compare_exchange_strong(none, pci);
    core::Log(core::kLogLevelDefault, "SBP", std::to_string(terminalId) + ": INIT_TERM...");
    std::unique_ptr<TTermRecord> owned;
    TTermRecord* t = nullptr;
    try {
        owned = std::make_unique<TTermRecord>(pci);
        t = owned.get();
        t->client = std::make_unique<TRudTermCallbackClient>(pci);
        t->hostDb = PluginHostDatabase();
        if (!t->hostDb || t->hostDb->Version() < 18)
            throw rtl::Exception("Несовместимая версия АЗС. Произведите обновление");
        {
            // The station's configuration row lives in table afscfg: the
            // old name RudCfg is no table of the station database.
            const auto rows = t->hostDb->Query("select DozeRoundType from afscfg");
            g_doseRoundType.store(rows.empty() ? 0 : rows[0].AsInt("DozeRoundType"));
        }
        std::int32_t result = 0;
        std::string error;
        const std::string iniFile = GetPilotIniFileName(terminalId);
        auto config = std::make_unique<TPilotPcxConfig>();
        try {
            config->LoadFromIni(iniFile);
        } catch (const std::exception& e) {
            error = "Ошибка загрузки конфигурации из файла \"" + iniFile + "\":\r\n" + e.what();
            config.reset();
            result = -16;
        }
        if (result == 0) {
            t->config = std::move(config);
            t->LoadProducts();
            if (t->config->ExtLog && core::GetLogLevel() < kFullLog) core::SetLogLevel(kFullLog);
            t->emulator = t->config->ForceEMU || core::HasParamStr("sber_emul");
            if (t->emulator)
                t->Log(core::kLogLevelDefault,
                       "ВНИМАНИЕ: банковский терминал работает на эмуляторе, оплаты картой не передаются в банк");
            t->wrapper = std::make_unique<TPilotNTWrapper>(std::to_string(terminalId), t->emulator,
                                                           t->config->InterCallDelay, t->config->EmulDscSys);
            if (t->emulator) SetPilotEmulatorCard(t->config->ETail, t->config->EHash);
            NrPilotGuiCallback gui = nullptr;
            if (t->client->GetApplicationMode() == 3 && !core::HasParamStr("nv") && !t->config->DontUseSetGuiHandles)
                gui = &PilotGuiCallback;
            try {
                t->wrapper->LoadLibrary(t->config->Path, gui);
                t->Log(core::kLogLevelDefault, "Версия pilot_nt.dll: " + t->wrapper->GetVersionText());
            } catch (const std::exception& e) {
                error = "Ошибка загрузки библиотеки \"" + t->config->Path + "\":\r\n" + e.what();
                t->Log(core::kLogLevelDefault, error);
                t->wrapper.reset();
                result = -16;
            }
        }
        if (result == 0) {
            t->loyalty = !t->config->Dnb.Supported && t->config->SupportsBonusesSB && !t->emulator;
            if (t->loyalty) StartLoyaltyClient(*t);
            if (t->config->Dnb.Supported) {
                const std::string terminalIdText = t->wrapper->GetTerminalID();
                t->bridge = std::make_unique<TDnbBridge>(terminalId, t->client.get(), t->hostDb->WorkstationId(),
                                                         *t->config, terminalIdText);
                t->SetBridgeShift();
            }
        }
        pci->driverTerm = owned.release();
        t->SetInterface();
        if (result != 0) {
            t->lastError = error;
            CopyToBuffer(error, errorBuffer, errorBufferSize);
        } else {
            t->Log(core::kLogLevelDefault, "INIT_TERM OK");
        }
        return result;
    } catch (const std::exception& e) {
        CopyToBuffer(e.what(), errorBuffer, errorBufferSize);
        core::Log(core::kLogLevelDefault, "SBP", std::to_string(terminalId) + ": INIT_TERM EXCEPTION: " + e.what());
        if (t && pci->driverTerm == t) {
            // Handed to the record already: take it back so nothing dangles.
            pci->driverTerm = nullptr;
            delete t;
        }
        return -21;
    } catch (...) {
        CopyToBuffer("INIT_TERM EXCEPTION", errorBuffer, errorBufferSize);
        return -21;
    }
}

}  // namespace terminals
