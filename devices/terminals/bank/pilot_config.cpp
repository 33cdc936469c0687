// The bank terminal's settings; see pilot_config.h.
#include "devices/terminals/bank/pilot_config.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
    Version = ini.ReadInteger("Common", "Version", 1);
    Path = ini.ReadString("pilot_nt", "Path", "");
    PrintCashCardChecskMethod = ini.ReadInteger("pilot_nt", "PrintCashCardChecskMethod", 0);
    CutCashCardChecksSequence = ini.ReadString("pilot_nt", "CutCashCardChecksSequence", "~S");
    Department = ini.ReadInteger("pilot_nt", "Department", 0);
    InterCallDelay = ini.ReadInteger("pilot_nt", "InterCallDelay", 1000);
    DontUseSetGuiHandles = ini.ReadBool("pilot_nt", "DontUseSetGuiHandles", false);
    SupportsBonusesSB = ini.ReadBool("BonusesSB", "SupportsBonusesSB", true);
    DscDistributionType = ini.ReadInteger("BonusesSB", "DscDistributionType", 0);
    const double sum = ini.ReadFloat("BonusesSB", "MinBonusPaymentSumm", 300);
    MinBonusPaymentSumm = IsMoney(sum) ? sum : 300;
    DontAddBonuses = ini.ReadBool("BonusesSB", "DontAddBonuses", false);
    ConnectionString = ini.ReadString("Connection", "ConnectionString", "");
    SertSubjectName = ini.ReadString("Connection", "SertSubjectName", "");
    PcxLibrary = ini.ReadString("Connection", "PcxLibrary", "");
    ConnectTimeout = ini.ReadInteger("Timeouts", "ConnectTimeout", 5);
    SensRecvTimeot = ini.ReadInteger("Timeouts", "SensRecvTimeot", 30);
    BackgndPeriod = ini.ReadInteger("Timeouts", "BackgndPeriod", 300);
    UseProxy = ini.ReadBool("Proxy", "UseProxy", false);
    ProxyUserID = ini.ReadString("Proxy", "ProxyUserID", "");
    ProxyUserPass = ini.ReadString("Proxy", "ProxyUserPass", "");
    ProxyHost = ini.ReadString("Proxy", "ProxyHost", "");
    ProxyPort = ini.ReadInteger("Proxy", "ProxyPort", 0);
    TerminalID = ini.ReadString("TradeObjEnt", "TerminalID", "");
    LocateID = ini.ReadString("TradeObjEnt", "LocateID", "");
    PartnerID = ini.ReadString("TradeObjEnt", "PartnerID", "");
    ProdDiscounts = ini.ReadBool("ProdDiscounts", "ProdDiscounts", false);
    ClearProdDiscounts();
    const std::int32_t count = std::min(ini.ReadInteger("ProdDiscounts", "ProdCount", 0), kMaxProdDiscounts);
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::string prefix = "Prod_" + std::to_string(i) + "_";
        const std::int32_t code = ini.ReadInteger("ProdDiscounts", prefix + "Code", i);
        const std::int32_t type = ini.ReadInteger("ProdDiscounts", prefix + "DscType", 0);
        const double value = ini.ReadFloat("ProdDiscounts", prefix + "DscValue", 0);
        // A sale turns the value into money; a type is kept in a byte.
        if (type < 0 || type > 255 || !IsMoney(value)) continue;
        AddProdDiscount(code, static_cast<std::uint8_t>(type), value);
    }
    ETH = ini.ReadBool("debug", "ETH", false);
    EMU = ini.ReadBool("debug", "EMU", false);
    ForceEMU = ini.ReadBool("debug", "ForceEMU", false);
    EmulDscSys = ini.ReadBool("debug", "EmulDscSys", false);
    ETail = ini.ReadString("debug", "ETail", "");
    EHash = ini.ReadString("debug", "EHash", "");
    ExtLog = ini.ReadBool("debug", "ExtLog", false);
    ReadDnbParams(ini, "DNB", Dnb);
}

void TPilotPcxConfig::SaveToSections(core::TIniSections& ini) const
{
    ini.WriteInteger("Common", "Version", Version);
    ini.WriteString("pilot_nt", "Path", Path);
    ini.WriteInteger("pilot_nt", "PrintCashCardChecskMethod", PrintCashCardChecskMethod);
    ini.WriteString("pilot_nt", "CutCashCardChecksSequence", CutCashCardChecksSequence);
    ini.WriteInteger("pilot_nt", "Department", Department);
    ini.WriteInteger("pilot_nt", "InterCallDelay", InterCallDelay);
    ini.WriteBool("pilot_nt", "DontUseSetGuiHandles", DontUseSetGuiHandles);
    ini.WriteBool("BonusesSB", "SupportsBonusesSB", SupportsBonusesSB);
    ini.WriteInteger("BonusesSB", "DscDistributionType", DscDistributionType);
    ini.WriteFloat("BonusesSB", "MinBonusPaymentSumm", MinBonusPaymentSumm);
    ini.WriteBool("BonusesSB", "DontAddBonuses", DontAddBonuses);
    ini.WriteString("Connection", "ConnectionString", ConnectionString);
    ini.WriteString("Connection", "SertSubjectName", SertSubjectName);
    ini.WriteString("Connection", "PcxLibrary", PcxLibrary);
    ini.WriteInteger("Timeouts", "ConnectTimeout", ConnectTimeout);
    ini.WriteInteger("Timeouts", "SensRecvTimeot", SensRecvTimeot);
    ini.WriteInteger("Timeouts", "BackgndPeriod", BackgndPeriod);
    ini.WriteBool("Proxy", "UseProxy", UseProxy);
    ini.WriteString("Proxy", "ProxyUserID", ProxyUserID);
    ini.WriteString("Proxy", "ProxyUserPass", ProxyUserPass);
    ini.WriteString("Proxy", "ProxyHost", ProxyHost);
    ini.WriteInteger("Proxy", "ProxyPort", ProxyPort);
    ini.WriteString("TradeObjEnt", "TerminalID", TerminalID);
    ini.WriteString("TradeObjEnt", "LocateID", LocateID);
    ini.WriteString("TradeObjEnt", "PartnerID", PartnerID);
    ini.WriteBool("ProdDiscounts", "ProdDiscounts", ProdDiscounts);
    ini.WriteInteger("ProdDiscounts", "ProdCount", static_cast<std::int32_t>(Products.size()));
    for (std::size_t i = 0; i < Products.size(); ++i) {
        const std::string prefix = "Prod_" + std::to_string(i + 1) + "_";
        ini.WriteInteger("ProdDiscounts", prefix + "Code", Products[i].code);
        ini.WriteInteger("ProdDiscounts", prefix + "DscType", Products[i].type);
        ini.WriteFloat("ProdDiscounts", prefix + "DscValue", Products[i].value);
    }
    ini.WriteBool("debug", "ETH", ETH);
    ini.WriteBool("debug", "EMU", EMU);
    ini.WriteBool("debug", "ForceEMU", ForceEMU);
    ini.WriteBool("debug", "EmulDscSys", EmulDscSys);
    ini.WriteString("debug", "ETail", ETail);
    ini.WriteString("debug", "EHash", EHash);
    ini.WriteBool("debug", "ExtLog", ExtLog);
    WriteDnbParams(ini, "DNB", Dnb);
}

void TPilotPcxConfig::SaveToIni(const std::string& fileName) const
{
    core::TIniSections ini;
    // A file that is there but cannot be read is replaced: what the form
    // saves is the whole of the settings.
    core::TIniSections::LoadFile(fileName, ini);
    SaveToSections(ini);
    ini.SaveFile(fileName, 0640);
}

bool TPilotPcxConfig::GetProdDiscount(std::int32_t productCode, std::uint8_t& type, double& value) const
{
    for (const TProdDiscount& p : Products)
        if (p.code == productCode) {
            type = p.type;
            value = p.value;
            return true;
        }
    return false;
}

void ReadDnbParams(const core::TIniSections& ini, const std::string& section, TDnbSettings& block)
{
    block.Supported = ini.ReadBool(section, "Supported", false);
    block.PrimaryEndpoint = ini.ReadString(section, "PrimaryEndpoint", "");
    block.SecondaryEndpoint = ini.ReadString(section, "SecondaryEndpoint", "");
    const std::int32_t seconds = ini.ReadInteger(section, "MaxResponseSeconds", 20);
    block.MaxResponseSeconds = seconds >= 0 && seconds <= kMaxResponseSecondsLimit ? seconds : 20;
    block.HostID = ini.ReadString(section, "HostID", "");
    block.CurrencyCode = ini.ReadInteger(section, "CurrencyCode", 643);
    block.DisableOtherDiscounts = ini.ReadBool(section, "DisableOtherDiscounts", false);
    block.JournalFile = ini.ReadString(section, "JournalFile", "");
}

void WriteDnbParams(core::TIniSections& ini, const std::string& section, const TDnbSettings& block)
{
    ini.WriteBool(section, "Supported", block.Supported);
    ini.WriteString(section, "PrimaryEndpoint", block.PrimaryEndpoint);
    ini.WriteString(section, "SecondaryEndpoint", block.SecondaryEndpoint);
    ini.WriteInteger(section, "MaxResponseSeconds", block.MaxResponseSeconds);
    ini.WriteString(section, "HostID", block.HostID);
    ini.WriteInteger(section, "CurrencyCode", block.CurrencyCode);
    ini.WriteBool(section, "DisableOtherDiscounts", block.DisableOtherDiscounts);
    ini.WriteString(section, "JournalFile", block.JournalFile);
}

std::string GetPilotIniFileName(std::int32_t terminalId)
{
    const std::string name = "pilot" + std::to_string(terminalId) + ".ini";
    std::string folder = Folder().Get();
    if (folder.empty())
        if (const char* db = std::getenv("NR_DB_DIR")) folder = db;
    if (folder.empty()) return name;
    return folder.back() == '/' || folder.back() == '\\' ? folder + name : folder + "/" + name;
}

void SetPilotIniFolder(const std::string& folder) { Folder().Exchange(folder); }

}  // namespace terminals
