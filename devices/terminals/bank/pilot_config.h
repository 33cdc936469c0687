// TPilotPcxConfig: the bank terminal's settings, kept per terminal in the
// ini file "pilot<N>.ini" (N the terminal id) in code page 1251. Sections,
// in file order: "Common", "pilot_nt" (the library and slips), "BonusesSB"
// (the bank's loyalty programme), "Connection", "Timeouts", "Proxy" and
// "TradeObjEnt" (the loyalty control), "ProdDiscounts" (product discounts),
// "debug" (emulator and log) and "DNB" (the fuel business-card server). The
// configurator writes the file and the workstation's bank driver reads it.
//
// A new object holds the values of a terminal without a file; a key missing
// from a file reads as its own default, which differs for Version (1),
// SupportsBonusesSB (on) and MinBonusPaymentSumm (300).
//
// Product discounts: "ProdCount" entries of "Prod_<i>_Code" (default i),
// "Prod_<i>_DscType" and "Prod_<i>_DscValue". A discount or a bonus sum that
// is no money amount (not finite, beyond the currency's range), a discount
// type beyond a byte or a count beyond kMaxProdDiscounts is not taken; a
// business-card answer time-out outside 0..86400 s reads as its default.
#pragma once

#include <cstdint>
#include <vector>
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
    std::int32_t code = 0;
    std::uint8_t type = 0;
    double value = 0;
};

// More products than any station sells: a larger count in a damaged file
// is not walked.
inline constexpr std::int32_t kMaxProdDiscounts = 10000;

class TPilotPcxConfig {
public:
    // Common
    std::int32_t Version = 0;
    // pilot_nt
    std::string Path;
    std::int32_t PrintCashCardChecskMethod = 0;
    std::string CutCashCardChecksSequence = "~S";
    std::int32_t Department = 0;
    std::int32_t InterCallDelay = 1000;
    bool DontUseSetGuiHandles = false;
    // BonusesSB
    bool SupportsBonusesSB = false;
    std::int32_t DscDistributionType = 0;
    double MinBonusPaymentSumm = 0;
    bool DontAddBonuses = false;
    // Connection, Timeouts, TradeObjEnt (the loyalty control)
    std::string ConnectionString;
    std::string SertSubjectName;
    // The loyalty control's library (our key: the bank's Windows control
    // was a registered COM server); empty: the one registered stays.
    std::string PcxLibrary;
    std::int32_t ConnectTimeout = 5;
    std::int32_t SensRecvTimeot = 30;
    std::int32_t BackgndPeriod = 300;
    // Proxy
    bool UseProxy = false;
    std::string ProxyUserID;
    std::string ProxyUserPass;
    std::string ProxyHost;
    std::int32_t ProxyPort = 0;
    // TradeObjEnt
    std::string TerminalID;
    std::string LocateID;
    std::string PartnerID;
    // ProdDiscounts
    bool ProdDiscounts = false;
    std::vector<TProdDiscount> Products;
    // debug
    bool ETH = false;
    bool EMU = false;
    bool ForceEMU = false;
    bool EmulDscSys = false;
    std::string ETail;
    std::string EHash;
    bool ExtLog = false;
    // DNB
    TDnbSettings Dnb;

    // Raises rtl::EFOpenError when the file cannot be read.
    void LoadFromIni(const std::string& fileName);
    // The same from the file's sections, as read.
    void LoadFromSections(const core::TIniSections& ini);
    // Writes every key over the file's own (keys of other sections and
    // products beyond a smaller count stay); the file is replaced whole and
    // is readable by its owner and group only, since it holds the proxy
    // password. Raises rtl::EWriteError.
    void SaveToIni(const std::string& fileName) const;
    void SaveToSections(core::TIniSections& ini) const;
    void ClearProdDiscounts() { Products.clear(); }
    void AddProdDiscount(std::int32_t code, std::uint8_t type, double value) { Products.push_back({code, type, value}); }
    // The first entry of the code.
    bool GetProdDiscount(std::int32_t productCode, std::uint8_t& type, double& value) const;
};

// The "DNB" section, keys in the block's order.
void ReadDnbParams(const core::TIniSections& ini, const std::string& section, TDnbSettings& block);
void WriteDnbParams(core::TIniSections& ini, const std::string& section, const TDnbSettings& block);

// The terminal's ini file: "pilot<N>.ini" in the station's database folder
// (NR_DB_DIR), joined with one separator; the bare name when the variable
// is unset or empty.
std::string GetPilotIniFileName(std::int32_t terminalId);
// Tests that keep settings elsewhere; empty restores the database folder.
void SetPilotIniFolder(const std::string& folder);

}  // namespace terminals
