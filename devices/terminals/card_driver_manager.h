// The card-reader driver manager: the station's configured card terminals
// (rows of CardTerms) and the driver libraries that serve them, loaded with
// dlopen and reached through the exports of card_terminal_abi.h. The
// workstation's card manager and the configurator both ask it which
// terminals exist, what they may do and which driver runs them.
//
// This is its least form: descriptors come from a data set over CardTerms
// (or straight from the caller), each distinct driver file is loaded once,
// and a library that cannot be loaded or lacks a required export leaves its
// terminals without a driver, with the reason logged.
//
// Rules a reader must know:
//  1. One process-wide manager, set at start-up (SetCardDriverManager) and
//     absent by default; callers treat its absence as "no terminals".
//  2. Descriptors are not locked: they are loaded before workers start.
//     Workers change only the capability flags of their own terminal.
//  3. Libraries stay loaded until the manager goes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/builtin_card_drivers.h"
#include "platform/abi/card_terminal_abi.h"

namespace db {
class TDataSet;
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
    kTermFlag400 = 0x400,
    kTermBonusCards = 0x1000,
};

constexpr std::int32_t kInvalidPaymentId = static_cast<std::int32_t>(0x80000001u);
constexpr std::int32_t kLnrPaymentId = -2;
constexpr std::int32_t kTermPaymentBase = 0x50000001;

struct TCardTermDescriptor {
    std::int32_t termID = 0;
    std::string termName;
    std::string userTermName;
    std::string driverFile;
    std::int32_t flags = 0;  // capability bits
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
    // The name the operator knows: the user's name when set.
    const std::string& DisplayName() const { return userTermName.empty() ? termName : userTermName; }
};

struct TCardDriverDescriptor {
    std::string fileName;
    std::string name;
    std::int32_t version = 0;
    std::int32_t flags = 0;
    bool initInMainThread = false;
    NrInitTermFunc InitTerm = nullptr;
    NrFiniTermFunc FiniTerm = nullptr;
};

// "%d.%0.3d" of major (high byte) and minor (low byte).
std::string VersionToStr(std::int32_t version);

// One descriptor a row; columns missing from the set keep their defaults.
std::vector<TCardTermDescriptor> ReadCardTerms(db::TDataSet& rows);

class TCardReaderDriverManager {
public:
    TCardReaderDriverManager();
    ~TCardReaderDriverManager();
    TCardReaderDriverManager(const TCardReaderDriverManager&) = delete;
    TCardReaderDriverManager& operator=(const TCardReaderDriverManager&) = delete;

    // The built-in drivers the manager takes in place of libraries
    // (BuiltinCardDrivers() unless replaced, by tests for one).
    void SetBuiltinDrivers(std::vector<TBuiltinCardDriver> rows) { builtins_ = std::move(rows); }

    // Takes the descriptors and loads their drivers: a built-in one from its
    // row, any other file as a library (a relative one from driverFolder). Returns the problems met, one a line (the
    // same lines go to the log).
    std::string Load(std::vector<TCardTermDescriptor> terms, const std::string& driverFolder);

    TCardTermDescriptor* FindTerminal(std::int32_t termId);
    TCardDriverDescriptor* DriverOfTerminal(std::int32_t termId);
    std::int32_t TerminalCount() const { return static_cast<std::int32_t>(terms_.size()); }
    // Raise rtl::Exception "Индекс за пределами границ массива описателей
    // терминалов" for a bad index.
    TCardTermDescriptor& GetTerminal(std::int32_t index);
    TCardDriverDescriptor* DriverOfTerminalAt(std::int32_t index);
    std::int32_t TerminalIdAt(std::int32_t index);
    std::string GetTerminalUserName(std::int32_t termId);
    // Kind 1 fuel, 3 money, 5 bank card: the id + 0x50000001; -2 for 2 and
    // 4; 0x80000001 otherwise or without a descriptor.
    std::int32_t GetTermPaymentId(std::int32_t termId, std::int32_t purseKind);
    // The workstation's terminals with their driver files and versions,
    // lines ending in CR LF, entries separated by an empty line.
    std::string DriverListText(std::int32_t wsId);

private:
    struct Library;
    std::vector<TCardTermDescriptor> terms_;
    std::vector<std::unique_ptr<Library>> libraries_;
    std::vector<Library*> driverOf_;  // parallel to terms_
    std::vector<TBuiltinCardDriver> builtins_ = BuiltinCardDrivers();
};

// The process-wide manager, or nullptr (no terminals).
TCardReaderDriverManager* CardDriverManager();
void SetCardDriverManager(TCardReaderDriverManager* manager);

}  // namespace terminals
