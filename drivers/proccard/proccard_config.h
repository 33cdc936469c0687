// "proccard.cfg": the processing terminals' settings in the host's
// configuration folder (sectioned ini, code page 1251).
//
//   [term_5]                    ComNumber, IPAddress, ChannelNumber,
//                               BaudRate, DataBits, Parity, StopBits,
//                               ShareProducts, AddParams (option string)
//   [products_ex] or [term_5_products_ex]
//     1=Code,Purse,TermCode,"Name",IsMoney,AsMoney,IsAlt,QueryAlt,Def,Lnr
//   [products] or [term_5_products]   (older form, read without "_ex")
//     <product name>=Code, Purse, TermCode[, AsMoney]
//   [term_5_mps_card_types]     0=<bank card type name> ...
//
// The driver reads it into its terminal object (ReadTermConfig); the setup
// dialog edits it through TDm, a model of in-memory tables without any
// window, which loads, checks and writes it back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text/ini_sections.h"
#include "platform/rtl/exceptions.h"

namespace proccard {

// A price that is not known yet (1/10000 of the currency unit).
constexpr std::int64_t kPriceUnknown = -10000;

// A purse of the terminal as the driver uses it; alternative purses hang on
// the chain of the first main row of the same Code.
struct TProduct {
    std::string name;  // the terminal's purse name
    int code = 0;      // station product, -1 money, -2 goods and services, -3 services
    int purse = 0;     // purse number in the terminal
    int termCode = 0;  // product code in the terminal
    bool asMoneyPurse = false;
    bool isMoneyPurse = false;
    bool isAlternative = false;
    bool queryDebitAltPurse = false;
    bool defPurse = false;
    bool useForLnr = false;
    std::int64_t stationPrice = kPriceUnknown;
    std::int64_t termPrice = kPriceUnknown;
    TProduct* next = nullptr;  // the chain's next alternative (owned by the table)
};

struct TMpsCardType {
    int code = 0;
    std::string name;
};

// What the driver reads of one terminal.
struct TTermConfig {
    int termId = 0;
    int comNumber = -1;
    std::string ipAddress;
    int channelNumber = -1;
    int baudRate = 9600;
    int dataBits = 7;
    int parity = 4;
    int stopBits = 0;
    bool shareProducts = true;
    std::string addParams;
    // Main rows in file order; alternatives reached through next.
    std::vector<std::unique_ptr<TProduct>> products;
    std::vector<std::unique_ptr<TProduct>> alternatives;
    bool hasMoneyPurse = false;
    TProduct* moneyPurse = nullptr;
    std::vector<TMpsCardType> mpsCardTypes;
};

std::string TermSection(int termId);
std::string ProductsSection(int termId, bool shared, bool ex);
std::string MpsSection(int termId);

// Reads the terminal's settings and purses; false (nothing read) when
// "term_<id>" is missing. The caller refuses a terminal whose port or
// channel is missing.
bool ReadTermConfig(const core::TIniSections& ini, int termId, TTermConfig& out);

// One purse line of the "_ex" form split into its ten fields (the name
// unquoted); missing fields are empty.
std::vector<std::string> SplitPurseLine(const std::string& value);
std::string FormatPurseLine(const TProduct& p);

// The check of the purse table, with the field to focus.
class ECheckProductsError : public rtl::Exception {
public:
    ECheckProductsError(std::string message, std::string field, int row)
        : Exception(std::move(message)), Field(std::move(field)), Row(row)
    {
    }
    std::string Field;
    int Row;
};

// The data module of the setup dialog.
class TDm {
public:
    struct TConfigRow {
        int termId = 0;
        std::string comOrIp = "COM1";
        int chnNumber = 0;
        bool shareProducts = true;
        std::string addParams;
        int baudRate = 9600, dataBits = 7, parity = 4, stopBits = 0;
    };
    // A purse row; nullopt fields are the dialog's empty cells.
    struct TProductRow {
        bool hasCode = false;
        int code = 0;
        std::string name;  // the station's name of the code (looked up)
        bool useForLnr = false;
        bool hasPurse = false;
        int proccardPurse = 0;
        bool hasTermCode = false;
        int proccardCode = 0;
        std::string proccardName;
        bool defPurse = false, isMoneyPurse = false, asMoneyPurse = false, isAlternative = false,
             queryDebitAltPurse = false;
    };
    struct TNamed {
        int code = 0;
        std::string name;
    };
    struct TComChannel {
        std::string name;
        bool hasNumber = false;
        int number = 0;
    };

    // The purse kinds and the host's products (names cut to 32 characters),
    // the channel list "Выделенный", "C4-4" ... "C4-11".
    explicit TDm(const std::vector<TNamed>& hostProducts);

    void SetCurrentTerm(int id);
    TConfigRow& Config() { return config_.at(current_); }
    std::vector<TProductRow>& Products() { return products_; }
    std::vector<TNamed>& MpsCardTypes() { return mpsCardTypes_; }
    const std::vector<TNamed>& RudProducts() const { return rudProducts_; }
    const std::vector<TComChannel>& ComChannels() const { return comChannels_; }
    std::string ChannelName(int number) const;
    // The station's name of a code, or "НП №" and the code.
    std::string ProductName(int code) const;

    void LoadFromIni(const core::TIniSections& ini);
    // Raises rtl::EConvertError for a port text that names no COM port
    // (see SaveConfig) before anything is written.
    void SaveToIni(core::TIniSections& ini) const;
    void DelTerminal(int id, core::TIniSections& ini);
    // The rules of a posted purse row.
    static void BeforePost(TProductRow& row);
    // False when the operator declined to save two purses of one number;
    // raises ECheckProductsError for a row that cannot be saved.
    bool CheckProducts(const std::function<bool(const std::string& caption, const std::string& text)>& confirm);
    void EquateCodes();
    void EquateNames();

private:
    void LoadConfig(const core::TIniSections& ini);
    void LoadProducts(const core::TIniSections& ini);
    void LoadMpsCards(const core::TIniSections& ini);
    void SaveConfig(core::TIniSections& ini) const;
    void SaveProducts(core::TIniSections& ini) const;
    void SaveMpsCards(core::TIniSections& ini) const;

    std::map<int, TConfigRow> config_;
    int current_ = 0;
    std::vector<TProductRow> products_;
    std::vector<TNamed> rudProducts_;
    std::vector<TNamed> mpsCardTypes_;
    std::vector<TComChannel> comChannels_;
};

// The COM number a port text names: "COM" and one or two digits give the
// zero-based index; -1 for an address. Raises rtl::EConvertError with a
// Russian text for "COM" followed by anything else (the old reading took
// two digits of "COM123" and saved COM12's index).
int ComIndexOfPortText(const std::string& text);

}  // namespace proccard
