// One processing terminal as the host sees it: the object InitTerm hangs
// on the host's terminal record, with the terminal's settings and purses,
// its channel and command driver, the texts it hands back, the transaction
// data of the last debit and the receipt lines by host transaction.
//
// Every operation runs on the host's worker thread of the terminal; only
// Abort comes from another thread, and it only sets the link's atomic flag.
// Operations raise; the entry points (proccard_entries.cpp) turn each
// failure into the host's error code through HandleException.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/channels/com_port.h"
#include "drivers/proccard/proccard_config.h"
#include "drivers/proccard/proccard_credit_dialog.h"
#include "drivers/proccard/proccard_driver.h"
#include "drivers/proccard/proccard_windows.h"
#include "platform/abi/card_terminal_abi.h"
#include "platform/abi/host_callbacks_abi.h"

namespace proccard {

// A failure with the host's error code of its own.
class ETermError : public rtl::Exception {
public:
    ETermError(std::int32_t code, std::string message) : Exception(std::move(message)), Code(code) {}
    std::int32_t Code;
};
[[noreturn]] void RaiseTermError(std::int32_t code, const std::string& text = {});

// The transaction data block of a purse debit, form 2, as the host stores
// it in cardrefs.dat and hands back at refund time.
#pragma pack(push, 1)
struct TTranDataForm2 {
    std::uint16_t form;
    std::int32_t purse;
    std::int32_t termCode;
    std::uint8_t asMoneyPurse;
    std::uint8_t unused[3];
    char cardId[20];
    std::uint8_t zero;
    std::uint8_t fromMoneyPurse;
};
// The older block: purse, terminal product code, AsMoneyPurse, 3 bytes.
struct TTranDataForm1 {
    std::int32_t purse;
    std::int32_t termCode;
    std::uint8_t asMoneyPurse;
    std::uint8_t unused[3];
};
#pragma pack(pop)
static_assert(sizeof(TTranDataForm2) == 36, "the stored block is 36 bytes");
static_assert(sizeof(TTranDataForm1) == 12, "the older stored block is 12 bytes");

// What a refund reads back from a stored block.
struct TStoredTran {
    int purse = 0;
    int termCode = 0;
    bool asMoneyPurse = false;
    std::string cardId;
    bool fromMoneyPurse = false;
};
std::array<std::uint8_t, 36> EncodeTranData(const TStoredTran& t);
// A 12- or 36-byte block; -21 for any other length or form.
TStoredTran DecodeTranData(const void* data, std::int32_t length, const char* hostCardNumber);

// Options of "AddParams" the terminal object keeps.
struct TTermOptions {
    bool closePortAfterUse = false, discountFromSum = false, useRefundCommand = false, refundWithoutCard = false;
    char refundWithoutCardFlag = '0';
    bool refundToAccount = false, disableInfoCheck = false, printCardInfo = false, noPriceSetting = true,
         extendedCardInfo = false, moneyPurseDiscount = false, printCardNumber = false,
         bankSupportsRefundPayment = false, mtsLnrCards = false, setDateTime = false;
    std::int32_t setTimePause = 500;
    bool fastDebit = false, autoRecalc = false, recalcIfNoPurse = false, refundAsCancel = false,
         showPricesForm = false;
};
TTermOptions ParseOptions(const std::string& addParams);

// The host services a terminal uses: the card check and the operator's
// question. Tests replace them; by default they go through the record's
// host callback table.
struct THostServices {
    // 0 accepts the card; absent when the host offers no card check.
    std::function<std::int32_t(int kind, const std::string& cardId)> checkCard;
    // True for yes; an unattended host answers no.
    std::function<bool(const std::string& caption, const std::string& text)> confirm;
};
THostServices HostServicesOf(NrCardInterface* record);

// The receipt lines of a bank card operation (terminal operation 1 to 5),
// UTF-8; the card type's name from the terminal's list.
std::string MpsCheckLines(int terminalOperation, const TMpsTranData& d, const std::vector<TMpsCardType>& cardTypes);

// The markup of a card's full information ("X", mode 3, mask FFBF); the
// purse rows name the services.
std::string CardInfoToHTML(const TCardInfo& info, const TTermConfig& config);

// Moves "proccarddrvcfg.xml" (or another name) from the inbox into the data
// folder, replacing what is there, when both folders exist: a rename, or
// across file systems a copy written through and renamed into place before
// the inbox's file goes.
void TakeDeliveredFile(const std::string& inbox, const std::string& dataDir, const std::string& name);

class TTermRecord {
public:
    explicit TTermRecord(int termId);
    ~TTermRecord();

    // Reads the terminal's settings; -16 when its port or channel is missing.
    void ReadConfig(const core::TIniSections& ini);
    // Makes the channel (own, shared, or the host's port services for
    // channel 4 and above), the command driver, and opens the link.
    void OpenDriver(const NrPortServices* hostPorts);
    void CloseDriver();

    // Operations (units: ml, currency units, prices per litre).
    void Start();
    void Abort();
    void PreDebitFuelByQty(int product, int pump, int quantity, double& price, double& sum, std::string& cardNumber);
    void DebitFuelByQty(int tranId, int product, int quantity, NrCardTranResult* result, double& price, double& sum);
    void RefundFuel(int tranId, int debitTranId, int quantity, NrCardTranResult* debit, double& price,
                    bool withCard);
    void DebitMoneyCard(int tranId, NrCardTranResult* result, double& sum, bool services);
    void RefundMoneyCard(int tranId, int debitTranId, NrCardTranResult* debit, double& sum, bool withCard);
    std::string QueryTermInfo();
    void SetProductPrices(const NrProductPrice* prices, int count);
    const char* CheckLines(int tranId) const;

    // Discount (LNR) cards: the terminal computes the discount. Quantities
    // in ml; the host record gets the 54-byte block and, from level 266,
    // the discount report.
    void PreDebitFuelLnr(int product, int& q, double& price, double& sum, bool byMoney, NrCardTranResult* result,
                         std::string& cardText);
    void DebitFuelLnr(int tranId, int product, int& q, double& price, double& sum, bool byMoney,
                      NrCardTranResult* result);
    void RefundFuelLnr(int tranId, int q, NrCardTranResult* debit, double& price);
    void DebitMoneyLnr(int tranId, NrCardTranResult* result, double& sum);
    void RefundMoneyLnr(int tranId, NrCardTranResult* debit, double& sum);
    TProduct* FindLnrProduct(int code) const;
    TProduct* GetPurseForMoneyLnr() const;

    // What the card holds, as the markup the host renders (UTF-8).
    std::string QueryCardInfo();
    // Tops the card's fuel purse up by the credit table row the operator
    // chooses; the result block is the terminal object's until its next
    // credit. -21 without the tables or when the operator cancels.
    const NrCreditResult* Credit(int tranId, const std::vector<TRudProduct>& products);

    // Bank cards through the terminal (the host's cash-card request);
    // 0, or -15 for a kind the terminal does not serve here.
    std::int32_t CashCardTransaction(NrCashCardRequest& request);
    void FinalizeTran(int tranId) { checkLines.erase(tranId); }

    // Purse choice.
    TProduct* FindProduct(int code) const;
    TProduct* GetPurseForWare(bool services) const;
    TProduct* FindProductByPurseNo(int number) const;

    const int termId;
    TTermConfig config;
    TTermOptions options;
    std::unique_ptr<core::TComPort> port;
    std::unique_ptr<TProccardCardReaderDriver> commandDriver;
    std::string cardNumberText;
    std::string cardInfoText;
    std::string lastError;
    std::string termInfoText;
    std::array<std::uint8_t, 36> tranData{};
    std::array<std::uint8_t, 54> lnrTranData{};
    std::vector<std::uint8_t> mpsTranData;
    // The host's level (the record's first word) and the secret of the
    // bank blocks' hidden PAN digits.
    std::uint32_t hostLevel = NR_CARD_INTERFACE_VERSION;
    std::string panSecret;
    NrCreditResult creditResult{};
    std::string creditCardText;
    // Where windows are shown: the host's main thread (tests: right here).
    MainThreadRunner onMain = [](const std::function<bool()>& call) { return call(); };
    std::map<int, std::string> checkLines;  // code page 1251
    THostServices host;
    // The local time sent when the terminal's clock is set (tests fix it).
    std::function<std::tm()> Now;

private:
    void CheckDateTime();
    void EndSeries(const TProduct& p);
    void CheckBalance(const TPurseInfo& info, double amount, const char* unit) const;
    bool PursePasses(const TProduct& p, const TPurseInfo& info, double value) const;
    TProduct* CheckCardBeforeDebit(TProduct* head, const std::string& hostCard, int q, double s);
    void DoDebit(TProduct* head, const std::string& hostCard, int q, double& s, double& p);
    void DoRefund(NrCardTranResult* debit, bool withCard, int q, double& s, double& p, bool byMoney);
    void ReturnTransData(NrCardTranResult* result);
    void SaveCheckLines(int tranId);
    void BringPriceIn(TProduct* p);
    void SendingProdPrice(int purse, std::int64_t price);
    void PriceSent(int purse, std::int64_t termPrice, std::int64_t stationPrice);
    double TermCost(const TProduct& p, int q) const;
    void DoDebitFuelLnr(bool preDebit, int tranId, int product, int& q, double& s, double& p, bool byMoney,
                        NrCardTranResult* result, std::string& cardText);
    std::string LnrCardText(const TCardInfo* info) const;
    void TranslateLnrCardData(const TLnrCardData& card, bool refund, NrCardTranResult* result, double& s, int& q,
                              double& p, bool byMoney) const;
    void DoMpsTransaction(NrCashCardRequest& request);

    TStoredTran last_;
    TPurseInfo lastInfo_;
    const TProduct* lastInfoPurse_ = nullptr;
};

}  // namespace proccard
