// TPilotPcxConfig: the bank terminal's settings, read from its ini file
// "pilot<N>.ini" (N the terminal id) in code page 1251. Sections: "pilot_nt"
// (the library and slips), "BonusesSB" (the bank's loyalty programme),
// "ProdDiscounts" (product discounts), "debug" (emulator and log) and "DNB"
// (the fuel business-card server). The configurator writes the same keys.
//
// Product discounts: besides the switch "ProdDiscounts", every key of the
// section that is a product code holds "<type>;<value>" (value with "," or
// "." as decimal separator). A discount or a bonus sum that is no money
// amount (not finite, beyond the currency's range, hexadecimal) is not
// taken; a business-card answer time-out outside 0..86400 s keeps its
// default.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace core {
class TIniSections;
}

namespace terminals {

struct TDnbSettings {
    bool Supported = false;
    std::string PrimaryEndpoint;
    std::string SecondaryEndpoint;
    std::int32_t MaxResponseSeconds = 20;
    std::string HostID;
    std::int32_t CurrencyCode = 643;
    bool DisableOtherDiscounts = false;
    std::string JournalFile;
};

struct TProdDiscount {
    std::uint8_t type = 0;
    double value = 0;
};

class TPilotPcxConfig {
public:
    // pilot_nt
    std::string Path;
    std::int32_t PrintCashCardChecskMethod = 0;
    std::string CutCashCardChecksSequence = "~S";
    std::int32_t Department = 0;
    std::int32_t InterCallDelay = 1000;
    bool DontUseSetGuiHandles = false;
    // BonusesSB
    bool SupportsBonusesSB = true;
    double MinBonusPaymentSumm = 300;
    bool DontAddBonuses = false;
    // Connection, Timeouts, TradeObjEnt (the loyalty control)
    std::string ConnectionString;
    std::string SertSubjectName;
    std::int32_t ConnectTimeout = 5;
    std::int32_t SensRecvTimeot = 30;
    std::int32_t BackgndPeriod = 300;
    std::string TerminalID;
    std::string LocateID;
    std::string PartnerID;
    // ProdDiscounts
    bool ProdDiscounts = false;
    std::map<std::int32_t, TProdDiscount> Products;
    // debug
    bool ETH = false;
    bool EmulDscSys = false;
    bool ForceEMU = false;
    std::string ETail;
    std::string EHash;
    bool ExtLog = false;
    // DNB
    TDnbSettings Dnb;

    // Raises rtl::EFOpenError when the file cannot be read.
    void LoadFromIni(const std::string& fileName);
    // The same from the file's sections, as read.
    void LoadFromSections(const core::TIniSections& ini);
    bool GetProdDiscount(std::int32_t productCode, std::uint8_t& type, double& value) const;
};

// The full name of the terminal's ini file: "pilot<N>.ini" in the settings
// folder (the program's folder unless set).
std::string GetPilotIniFileName(std::int32_t terminalId);
// Tests and installations that keep settings elsewhere; empty restores the
// program's folder.
void SetPilotIniFolder(const std::string& folder);

}  // namespace terminals
