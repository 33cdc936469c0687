// The terminal configuration dialog's logic ("Конфигурация терминала"):
// the option string's boxes, the serial texts, which controls are enabled,
// the warnings a box switched on by the operator shows, saving into the
// data module, the purse helpers, and the two live tests on the terminal
// (connection and clock). The window library draws it over this class.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/proccard/proccard_config.h"
#include "platform/rtl/exceptions.h"

namespace proccard {

// The option boxes, as the option string keeps them.
struct TConfigFlags {
    bool refund = false;             // "rc"
    bool refundAccount = false;      // "ra"
    bool refundWithoutCard = true;   // "norwc" when off
    int refundWithoutCardFlag = 0;   // "rwcf:<n>" above 0
    bool priceSetting = false;       // "ps", else "nps"
    bool disableInfoCheck = false;   // "dic"
    bool readExCardInfo = false;     // "eci"
    bool printCardInfo = false;      // "pci"
    bool moneyPurseDiscount = false; // "cmpd"
    bool autoRecalc = false;         // "ar"
    bool recalcIfNoPurse = false;    // "rnp"
    bool printCardNo = false;        // "pcn"
    bool discountFromSum = false;    // "dfs"
    bool acceptMtsLnr = false;       // "mts"
    bool enableDebitMps = false;     // "edm"
    bool autoSyncDateTime = false;   // "sdt", with "st:<ms>"
    int syncTimeout = 300;
    bool dontReadCardInfoBeforeDebit = false;  // "fd"
    bool mpsRefundByCancel = false;            // "mrbc"
    bool allowManualPrices = false;            // "amp"
    bool differentLnrPurses = false;           // "dlp"
    bool dontOccupyPort = false;               // "nocp"
};
TConfigFlags ReadOptionString(const std::string& text);
std::string BuildOptionString(const TConfigFlags& f);

// A field the operator typed wrong; the save stops with an error box.
class EConfigFieldError : public rtl::Exception {
public:
    using Exception::Exception;
};
// "no" 0, "mark" 1, "space" 2, "odd" 3, "even" 4 (any case).
int StrToParity(std::string_view text);
// "1" 0, "2" 1, "1.5", "1,5" or "1/5" 2.
int StrToStopBits(std::string_view text);
std::string ParityToStr(int parity);
std::string StopBitsToStr(int stopBits);

struct TConfigEnabling {
    bool allowManualPrices = false;
    bool refundAccount = false, refundWithoutCard = false, refundFlag = false;
    bool refundFlagVisible = false;
    bool syncTimeout = false;
    bool recalcIfNoPurse = false;
    bool useForLnrColumn = false;
};

class TConfigForm {
public:
    static constexpr const char* kCaptionDefault = "Конфигурация терминала Petrol+";
    static const std::vector<std::string>& BaudRates();
    static const std::vector<std::string>& DataBitsList();
    static const std::vector<std::string>& Parities();
    static const std::vector<std::string>& StopBitsList();
    static std::vector<std::string> Ports();  // "COM1" ... "COM32"

    // Warnings of the boxes the operator switches on.
    static const char* const kAutoRecalcWarning;
    static const char* const kDontReadCardInfoWarning;
    static const char* const kPriceSettingWarning;
    static const char* const kChannelWarning;

    explicit TConfigForm(TDm& dm);
    TDm& Dm() { return dm_; }

    // FormShow: the boxes from the stored option string, the serial texts
    // from the configuration row.
    void Show();
    TConfigFlags flags;
    std::string baudRate, dataBits, parity, stopBits;

    TConfigEnabling Enabling() const;
    // The warning a box switched on shows ("" for none or while showing).
    std::string AutoRecalcClicked();
    std::string DontReadCardInfoClicked();
    std::string PriceSettingClicked();
    // After the channel list closes or a key in it: the warning for a
    // channel of 4 and above while the port is not to be occupied.
    std::string ChannelChosen() const;

    // btnOkClick. False keeps the dialog open with the error to show; a
    // purse error also names the page, the field and the row to focus.
    struct TSaveError {
        std::string text;
        bool pursePage = false;
        std::string field;
        int row = -1;
    };
    bool Save(const std::function<bool(const std::string&, const std::string&)>& confirm, TSaveError& error);

    // Purse helpers (the grid's current row and column).
    void EquatePurseName(int row);
    void Equate(int row, const std::string& column);
    void EquateAll(const std::string& column);
    void EquatePurseCodes() { dm_.EquateCodes(); }

    // The live tests on the stored connection settings; failures raise
    // with their text.
    std::string ConnectionTest();
    std::string SetDateTime(const std::tm& now);

private:
    bool showing_ = false;
    TDm& dm_;
};

}  // namespace proccard
