// The workstation as the card-terminal drivers see it through the host
// table (ICardHostStation): the data module's products, prices, shift and
// client balances, the program's mode and options, the fiscal register's
// terminal receipts and QR codes, the QR display, and the questions and
// messages a driver puts to the operator.
//
// This library has no windows. Message boxes, confirmations, the keyboard
// barcode form and the self-closing message go through the core dialog
// seams every program fills; the terminal's own message window, the string
// input dialog and the scanner's wait form come in as hooks that the
// program with windows sets (station/forecourt). An absent hook answers as
// a workstation without that window: nothing shown, the question declined.
//
// The register is asked for on every call: the program's ordered exit stops
// and frees it before the card terminals go, and a driver may still print
// in between.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "station/cards/host_callbacks.h"

namespace data {
class TShopStorage;
}

namespace devices {
class TEcr;
class TQrDisplayDriver;
}  // namespace devices

namespace station {

class IShopStore;
class TData;

struct TCardHostWindows {
    // The terminal's message in the style's colours; returns when closed.
    std::function<void(std::int32_t termId, const std::string& text, std::int32_t style)> showMessage;
    std::function<void(std::int32_t termId, const std::string& text, std::int32_t style)> updateMessage;
    std::function<void(std::int32_t termId)> closeMessage;
    // The operator cancelled the terminal's open message.
    std::function<bool(std::int32_t termId)> messageCancelled;
    std::function<bool(const TTermInputRequest& request, std::string& text)> inputString;
    // The scanner's wait form: the next code the station's reader gives.
    std::function<bool(const std::string& prompt, std::string& code)> scanBarcode;
};

struct TCardHostStationParts {
    // The running register, nullptr when there is none (any more).
    std::function<devices::TEcr*()> ecr;
    // The QR display, nullptr when none is configured; the front devices'
    // one unless set.
    std::function<devices::TQrDisplayDriver*()> qrDisplay;
    // The shop's storage for ware names; nullptr: none.
    std::function<IShopStore*()> shop;
    // The shop's storage whose wares the drivers ask for in full (their
    // VAT and units on a terminal receipt); nullptr: none.
    std::function<data::TShopStorage*()> shopStorage;
    TCardHostWindows windows;
    // The workstation's row asks for the touch forms.
    bool touchScreen = false;
    // How long a terminal receipt that asks to be waited for is waited for.
    std::int32_t receiptWaitMs = 300000;
};

class TDataCardHostStation final : public ICardHostStation {
public:
    TDataCardHostStation(TData& data, TCardHostStationParts parts);
    // Main thread: the program's windows once they exist; empty hooks
    // again before they go.
    void SetWindows(TCardHostWindows windows) { parts_.windows = std::move(windows); }

    bool IsUnattendedMode() override;
    std::uint8_t ApplicationMode() override;
    TPinWorkplace PinWorkplace() override;
    bool EnableSmartCardLimitOverrun() override;
    bool DontPrintTerminalReceiptHeader() override;

    bool ProductName(std::int32_t code, std::string& name) override;
    bool ProductPrice(std::int32_t code, double& price) override;
    bool WareName(std::int32_t code, std::string& name) override;
    TCardHostShift Shift() override;
    std::vector<std::int32_t> Substitutes(std::int32_t productCode) override;
    std::int32_t TankOfProduct(std::int32_t fuelingPoint, std::int32_t productCode) override;

    void ShowMessage(std::int32_t termId, const std::string& text, std::int32_t style) override;
    void UpdateMessage(std::int32_t termId, const std::string& text, std::int32_t style) override;
    void CloseMessage(std::int32_t termId) override;
    bool MessageCancelled(std::int32_t termId) override;
    void ShowTransientMessage(const std::string& text, std::int32_t style) override;
    std::int32_t MessageBox(const std::string& text, const std::string& caption, std::uint8_t style) override;
    bool InputString(const TTermInputRequest& request, std::string& text) override;
    bool ReadBarcode(bool keyboard, const std::string& prompt, std::string& code) override;
    bool Confirm(const std::string& text) override;

    std::int32_t PrintTerminalReceipt(const std::vector<std::string>& lines, bool header, bool wait) override;
    std::int32_t ShowQrCode(const std::string& title, const std::string& subtitle, const std::string& text,
                            const std::uint8_t options[3]) override;
    void HideQrCode() override;

    double ClientBalance(std::int32_t client, std::int32_t productCode, std::int32_t& inMoney) override;
    bool DebitClientBalance(std::int32_t clientCode, std::int32_t productCode, double amount) override;
    bool ShopInitialised() override;
    bool LoadWare(std::int32_t code, TCardHostWare& ware) override;

private:
    devices::TEcr* Ecr();
    devices::TQrDisplayDriver* QrDisplay();
    data::TShopStorage* ShopStorage();

    TData& data_;
    TCardHostStationParts parts_;
};

// The buttons of a driver's message box style (low nibble).
std::vector<std::string> TermMessageButtons(std::uint8_t style);
// The self-closing message's colour scheme of a feedback style (bits 0-2:
// 1 information, 2 warning, other error).
int TransientScheme(std::int32_t style);

}  // namespace station
