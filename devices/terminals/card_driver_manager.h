// The card-reader driver manager: the driver libraries of the station's
// drivers folder and the built-in drivers, one descriptor each, and the
// station's configured card terminals (rows of CardTerms), each bound to
// the driver of its device name. The workstation starts terminals through
// the drivers' InitTerm; the configurator adds, saves, sets up and removes
// terminals and never starts one.
//
// Rules a reader must know:
//  1. One process-wide manager, set at start-up (SetCardDriverManager) and
//     absent by default; callers treat its absence as "no terminals".
//  2. Descriptors are not locked: they are loaded before workers start.
//     Workers change only the capability flags of their own terminal.
//  3. Libraries stay loaded until UnloadDrivers or the manager goes.
//  4. Every call into a driver is guarded: a driver that throws fails that
//     call only.
//  5. A library file, or the folder holding it, that someone other than
//     root and the station's owner may write is not loaded: whoever can
//     write it runs code in the station's programs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/builtin_card_drivers.h"
#include "platform/abi/card_terminal_abi.h"

namespace db {
class IDeskConnection;
}

namespace terminals {

// Capability bits of a terminal.
enum : std::int32_t {
    kTermFuelCard = 0x1,
    kTermFuelLnrCard = 0x2,
    kTermMoneyCard = 0x4,
    kTermMoneyLnrCard = 0x8,
    kTermCashCard = 0x10,
    kTermOutdoor = 0x20,
    kTermCashCardDsc = 0x40,
    // Driver capability bits kept beside the support bits.
    kTermReadsCardUid = 0x80,
    kTermFlag100 = 0x100,
    kTermFlag200 = 0x200,
    kTermFlag400 = 0x400,
    kTermBonusCards = 0x1000,
};

constexpr std::int32_t kInvalidPaymentId = static_cast<std::int32_t>(0x80000001u);
constexpr std::int32_t kLnrPaymentId = -2;
constexpr std::int32_t kTermPaymentBase = 0x50000001;

struct TCardTermDescriptor {
    std::int32_t termID = 0;
    std::string termName;  // the device name of the driver that serves it
    std::string userTermName;
    // The serving driver: its library's path (empty for a built-in driver),
    // its index in the driver list (-1 without one) and its version.
    std::string driverPath;
    std::int32_t driverIndex = -1;
    std::uint32_t driverVersion = 0;
    // Support bits 0x1..0x10 and 0x40 from the row, the others the driver's.
    std::int32_t flags = 0;
    std::int32_t wsID = 0;
    std::int32_t ecrSection = 1;
    bool turnedOn = true;
    std::int32_t fuelPaymentID = 0;
    std::int32_t moneyPaymentID = 0;
    std::int32_t cashCardPaymentID = 0;
    std::string fuelPaymentName;
    std::string moneyPaymentName;
    std::string cashCardPaymentName;
    // The discount-card (LNR) kinds and the payment card with special
    // discounts: card type codes and payment code, with their names.
    std::int32_t fuelLnrCardTypeID = 0;
    std::int32_t moneyLnrCardTypeID = 0;
    std::int32_t cashCardDscPaymentID = 0;
    std::string fuelLnrPaymentName;
    std::string moneyLnrPaymentName;
    std::string cashCardDscPaymentName;
    bool checkCopyNeeded = false;
    bool lnrCheckCopyNeeded = false;
    bool ControlFuelDebits = false;
    bool ControlFuelLnrDebits = false;
    bool ForceRefundFuel = false;
    bool ForceRefundFuelLnr = false;
    bool PostDebitFuelEnabled = false;
    bool PostDebitFuelLnrEnabled = false;
    bool MakeFuelRefundsBeforeDebit = false;
    bool MakeFuelLnrRefundsBeforeDebit = false;
    bool RefundUnclosedFuelTran = false;
    bool RefundUnclosedFuelLnrTran = false;
    bool AutoRetryCashCardTran = false;
    bool DontClearCashCardTran = false;
    bool AllowPartialRefundOnMoneyCard = false;

    // The booleans from the Flags column (bit 0x1 checkCopyNeeded ... bit
    // 0x4000 AllowPartialRefundOnMoneyCard, in the order above).
    void SetOptionFlags(std::int32_t bits);
    std::int32_t OptionFlags() const;
    // The name the operator knows: the user's name when set.
    const std::string& DisplayName() const { return userTermName.empty() ? termName : userTermName; }
};

// The row bits the manager takes from CardTerms, not from the driver.
constexpr std::int32_t kTermSupportBits =
    kTermFuelCard | kTermFuelLnrCard | kTermMoneyCard | kTermMoneyLnrCard | kTermCashCard | kTermCashCardDsc;
// The maker's card reader, whose terminal on the main workstation reads the
// administrator's card.
constexpr std::int32_t kTermMakerReader = 0x1000;

struct TCardDriverDescriptor {
    std::string fileName;  // the library's full path; empty for a built-in driver
    void* handle = nullptr;
    std::string name;
    std::uint32_t version = 0;
    std::int32_t flags = 0;
    // Start its terminals while loading them (the driver's start-up flag).
    bool initInMainThread = false;
    NrInitTermFunc InitTerm = nullptr;
    NrFiniTermFunc FiniTerm = nullptr;
    NrSetupTermFunc SetupTerm = nullptr;
    NrSetupTerm2Func SetupTerm2 = nullptr;
    NrGetDriverRemarksFunc GetDriverRemarks = nullptr;
    NrRemoveTermFunc RemoveTerm = nullptr;
    NrReadCardUIDFunc ReadCardUID = nullptr;
};

// One product handed to a driver's set-up.
struct TCardProduct {
    std::int32_t code = 0;
    std::string name;
};

// "%d.%0.3d" of the version shifted right by 8 and of its low byte.
std::string VersionToStr(std::uint32_t version);

// Where the workstation and the configurator load the driver libraries
// from: "drivers" in the station folder, as a local path (a station folder
// that names this computer's own share is its local folder).
std::string CardDriversFolder(const std::string& stationFolder);

// The configurator's answers the manager needs while it works.
struct TCardDriverPrompts {
    // "Драйвер не удалил терминал.\r\nУдалить описание терминала?": true
    // for "Да". Absent: "Нет".
    std::function<bool(const std::string& question)> confirm;
    // The configurator's database services handed to SetupTerm2.
    const void* dbServices = nullptr;
};

class TCardReaderDriverManager {
public:
    TCardReaderDriverManager();
    ~TCardReaderDriverManager();
    TCardReaderDriverManager(const TCardReaderDriverManager&) = delete;
    TCardReaderDriverManager& operator=(const TCardReaderDriverManager&) = delete;

    // The built-in drivers (BuiltinCardDrivers() unless replaced, by tests
    // for one), asked after the folder's libraries.
    void SetBuiltinDrivers(std::vector<TBuiltinCardDriver> rows) { builtins_ = std::move(rows); }
    // Told of each problem the folder scan meets as it meets it (the
    // configurator shows it: an error box for a library not loaded, a
    // warning for a second driver of one device name); absent: the
    // problems are only logged and returned.
    using TProblemNotice = std::function<void(const std::string& text, bool warning)>;
    void SetProblemNotice(TProblemNotice notice) { problemNotice_ = std::move(notice); }
    // The station database holding CardTerms and products; without one the
    // terminal list stays as SetTerminals left it.
    void SetConnection(db::IDeskConnection* connection) { connection_ = connection; }

    // The folder's "lib*.so" libraries, then the built-in drivers, then the
    // terminals. Returns the problems met, one a line (the same lines go to
    // the log): libraries that could not be loaded, were refused for their
    // permissions, or repeated a device name.
    std::string LoadDrivers(const std::string& folder);
    std::string ReloadDrivers(const std::string& folder);
    // Empties the terminal list, frees every library, empties the drivers.
    void UnloadDrivers();
    // One library as the folder scan takes it; its problems as above.
    std::string LoadDriverFile(const std::string& path);
    // Rebuilds the terminal list from CardTerms.
    void LoadTerminals();
    // Takes descriptors built elsewhere (tests, tools) as they are and binds
    // each to the first driver of its device name.
    void SetTerminals(std::vector<TCardTermDescriptor> terms);

    std::int32_t DriverCount() const { return static_cast<std::int32_t>(drivers_.size()); }
    // Raise rtl::Exception "Индекс за пределами границ массива описателей
    // драйверов терминалов" (drivers) or "... описателей терминалов"
    // (terminals) for a bad index.
    TCardDriverDescriptor& GetDriver(std::int32_t index);
    std::int32_t TerminalCount() const { return static_cast<std::int32_t>(terms_.size()); }
    TCardTermDescriptor& GetTerminal(std::int32_t index);
    const std::string& GetTerminalName(std::int32_t index) { return GetTerminal(index).termName; }
    std::int32_t IndexOfTerminal(std::int32_t termId) const;
    TCardTermDescriptor* FindTerminal(std::int32_t termId);
    TCardDriverDescriptor* DriverOfTerminal(std::int32_t termId);
    TCardDriverDescriptor* DriverOfTerminalAt(std::int32_t index);

    // Configurator operations. Errors raise rtl::Exception with the text the
    // user is shown.
    // A CardTerms row and a descriptor for a terminal of the driver; the new
    // terminal's id.
    std::int32_t AddTerminal(std::int32_t driverIndex, const std::string& userTermName);
    void SaveTerminal(std::int32_t termId);
    // The driver's set-up with the station's products; true when saved (a
    // driver without set-up counts as saved).
    bool SetupTerminal(const std::string& hostDir, std::int32_t termId, const TCardDriverPrompts& prompts = {});
    bool HasSetup(std::int32_t termId);
    // False when the driver kept the terminal and the user said "Нет".
    bool RemoveTerminal(std::int32_t termId, const std::string& hostDir, const TCardDriverPrompts& prompts = {});
    // The driver's remark on the terminal (at most 64 characters); empty
    // without one.
    std::string DriverRemarks(std::int32_t termId, const std::string& hostDir);
    bool SupportsCardUID(std::int32_t termId);
    bool ReadTerminalCardUID(std::int32_t termId, const std::string& hostDir, std::int32_t option, std::string& uid,
                             std::string& error);
    bool ReadNirtCardUID(const std::string& hostDir, std::int32_t option, std::string& uid, std::string& error);

    // Workstation look-ups.
    std::int32_t TerminalIdAt(std::int32_t index);
    std::string GetTerminalUserName(std::int32_t termId);
    std::string TerminalNameById(std::int32_t termId);
    // By the first set bit of kind: 0x1 fuel, 0x4 money, 0x10 bank card,
    // 0x40 bank card with discount give the payment id + 0x50000001; 0x2
    // and 0x8 give -2; otherwise, without a terminal or with an id of -1,
    // 0x80000001.
    std::int32_t PaymentTypeOfTerminal(std::int32_t termId, std::int32_t kind);
    // The same by number: 1 fuel, 3 money, 5 bank card; -2 for 2 and 4.
    std::int32_t GetTermPaymentId(std::int32_t termId, std::int32_t purseKind);
    // The first terminal whose fuel payment id is id (of workstation wsId
    // unless it is -1), or whose money or bank-card payment id is; -1.
    std::int32_t TerminalOfPaymentID(std::int32_t id, std::int32_t wsId);
    // The payment's name and the terminal's device name of a payment code;
    // 0x50000001 is "Petrol+" without a terminal.
    void PaymentTypeName(std::int32_t code, std::int32_t termId, std::string& name, std::string& terminal);
    // Bits 5 and 9 of the capability flags of the terminal's driver; false
    // without a terminal or a driver.
    bool IsOutdoorTerminal(std::int32_t termId);
    bool DriverHasBit9(std::int32_t termId);
    void SetDefaultEcrSection(std::int32_t section);
    // The workstation's terminals with their driver files and versions,
    // lines ending in CR LF, entries separated by an empty line.
    std::string DriverListText(std::int32_t wsId);

private:
    // Appends a driver under the same-name rule; problems as LoadDrivers.
    void AddDriver(TCardDriverDescriptor d, std::string& problems);
    // One problem: noticed, and its line for the caller.
    std::string Problem(const std::string& text, bool warning);
    void Bind(TCardTermDescriptor& t) const;
    std::vector<TCardProduct> Products();
    std::vector<TCardTermDescriptor> terms_;
    std::vector<TCardDriverDescriptor> drivers_;
    std::vector<TBuiltinCardDriver> builtins_ = BuiltinCardDrivers();
    db::IDeskConnection* connection_ = nullptr;
    TProblemNotice problemNotice_;
};

// The process-wide manager, or nullptr (no terminals).
TCardReaderDriverManager* CardDriverManager();
void SetCardDriverManager(TCardReaderDriverManager* manager);

}  // namespace terminals
