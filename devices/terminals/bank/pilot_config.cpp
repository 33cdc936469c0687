// The bank terminal's settings; see pilot_config.h.
#include "devices/terminals/bank/pilot_config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/base/system/base_paths.h"
#include "core/text/ini_sections.h"
#include "devices/terminals/bank/locked_value_p.h"
#include "platform/rtl/exceptions.h"

namespace terminals {

namespace {

TLockedValue<std::string>& Folder()
{
    static TLockedValue<std::string> folder;
    return folder;
}

// The largest amount a currency value holds, in whole units.
constexpr double kMaxMoney = 922337203685477.0;
constexpr std::int32_t kMaxResponseSecondsLimit = 24 * 3600;

// A sale's sums are currency values: anything else fails every sale that
// meets it.
bool IsMoney(double value) { return std::isfinite(value) && std::fabs(value) <= kMaxMoney; }

bool ParseDiscount(const std::string& key, const std::string& text, std::int32_t& code, TProdDiscount& discount)
{
    char* end = nullptr;
    errno = 0;
    const long c = std::strtol(key.c_str(), &end, 10);
    if (key.empty() || *end != '\0' || errno != 0 || c < INT32_MIN || c > INT32_MAX) return false;
    const auto semicolon = text.find(';');
    if (semicolon == std::string::npos) return false;
    const std::string typeText = text.substr(0, semicolon);
    std::string valueText = text.substr(semicolon + 1);
    for (char& ch : valueText)
        if (ch == ',') ch = '.';
    const long type = std::strtol(typeText.c_str(), &end, 10);
    if (typeText.empty() || *end != '\0' || type < 0 || type > 255) return false;
    valueText.erase(0, valueText.find_first_not_of(" \t"));
    if (valueText.empty() || valueText.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    const double value = std::strtod(valueText.c_str(), &end);
    if (*end != '\0' || !IsMoney(value)) return false;
    code = static_cast<std::int32_t>(c);
    discount.type = static_cast<std::uint8_t>(type);
    discount.value = value;
    return true;
}

}  // namespace

void TPilotPcxConfig::LoadFromIni(const std::string& fileName)
{
    core::TIniSections ini;
    if (!core::TIniSections::LoadFile(fileName, ini))
        throw rtl::EFOpenError("Не удается открыть файл \"" + fileName + "\"");
    LoadFromSections(ini);
}

void TPilotPcxConfig::LoadFromSections(const core::TIniSections& ini)
{
    Path = ini.ReadString("pilot_nt", "Path", Path);
    PrintCashCardChecskMethod = ini.ReadInteger("pilot_nt", "PrintCashCardChecskMethod", PrintCashCardChecskMethod);
    CutCashCardChecksSequence = ini.ReadString("pilot_nt", "CutCashCardChecksSequence", CutCashCardChecksSequence);
    Department = ini.ReadInteger("pilot_nt", "Department", Department);
    InterCallDelay = ini.ReadInteger("pilot_nt", "InterCallDelay", InterCallDelay);
    DontUseSetGuiHandles = ini.ReadBool("pilot_nt", "DontUseSetGuiHandles", DontUseSetGuiHandles);
    SupportsBonusesSB = ini.ReadBool("BonusesSB", "SupportsBonusesSB", SupportsBonusesSB);
    if (const double sum = ini.ReadFloat("BonusesSB", "MinBonusPaymentSumm", MinBonusPaymentSumm); IsMoney(sum))
        MinBonusPaymentSumm = sum;
    DontAddBonuses = ini.ReadBool("BonusesSB", "DontAddBonuses", DontAddBonuses);
    ConnectionString = ini.ReadString("Connection", "ConnectionString", ConnectionString);
    SertSubjectName = ini.ReadString("Connection", "SertSubjectName", SertSubjectName);
    ConnectTimeout = ini.ReadInteger("Timeouts", "ConnectTimeout", ConnectTimeout);
    SensRecvTimeot = ini.ReadInteger("Timeouts", "SensRecvTimeot", SensRecvTimeot);
    BackgndPeriod = ini.ReadInteger("Timeouts", "BackgndPeriod", BackgndPeriod);
    TerminalID = ini.ReadString("TradeObjEnt", "TerminalID", TerminalID);
    LocateID = ini.ReadString("TradeObjEnt", "LocateID", LocateID);
    PartnerID = ini.ReadString("TradeObjEnt", "PartnerID", PartnerID);
    ProdDiscounts = ini.ReadBool("ProdDiscounts", "ProdDiscounts", ProdDiscounts);
    Products.clear();
    for (const auto& [key, value] : ini.Values("ProdDiscounts")) {
        std::int32_t code = 0;
        TProdDiscount discount;
        if (ParseDiscount(key, value, code, discount)) Products.emplace(code, discount);
    }
    ETH = ini.ReadBool("debug", "ETH", ETH);
    EmulDscSys = ini.ReadBool("debug", "EmulDscSys", EmulDscSys);
    ForceEMU = ini.ReadBool("debug", "ForceEMU", ForceEMU);
    ETail = ini.ReadString("debug", "ETail", ETail);
    EHash = ini.ReadString("debug", "EHash", EHash);
    ExtLog = ini.ReadBool("debug", "ExtLog", ExtLog);
    Dnb.Supported = ini.ReadBool("DNB", "Supported", Dnb.Supported);
    Dnb.PrimaryEndpoint = ini.ReadString("DNB", "PrimaryEndpoint", Dnb.PrimaryEndpoint);
    Dnb.SecondaryEndpoint = ini.ReadString("DNB", "SecondaryEndpoint", Dnb.SecondaryEndpoint);
    if (const std::int32_t seconds = ini.ReadInteger("DNB", "MaxResponseSeconds", Dnb.MaxResponseSeconds);
        seconds >= 0 && seconds <= kMaxResponseSecondsLimit)
        Dnb.MaxResponseSeconds = seconds;
    Dnb.HostID = ini.ReadString("DNB", "HostID", Dnb.HostID);
    Dnb.CurrencyCode = ini.ReadInteger("DNB", "CurrencyCode", Dnb.CurrencyCode);
    Dnb.DisableOtherDiscounts = ini.ReadBool("DNB", "DisableOtherDiscounts", Dnb.DisableOtherDiscounts);
    Dnb.JournalFile = ini.ReadString("DNB", "JournalFile", Dnb.JournalFile);
}

bool TPilotPcxConfig::GetProdDiscount(std::int32_t productCode, std::uint8_t& type, double& value) const
{
    const auto found = Products.find(productCode);
    if (found == Products.end()) return false;
    type = found->second.type;
    value = found->second.value;
    return true;
}

std::string GetPilotIniFileName(std::int32_t terminalId)
{
    std::string folder = Folder().Get();
    if (folder.empty()) folder = core::GetApplicationDirectory();
    return core::ConstructFileName(folder, "pilot" + std::to_string(terminalId) + ".ini");
}

void SetPilotIniFolder(const std::string& folder) { Folder().Exchange(folder); }

}  // namespace terminals
