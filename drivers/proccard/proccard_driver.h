// The "Petrol+" command set over the link: each command is one exchange
// whose request starts with its letter and the four-digit packet number,
// whose answer is checked (ValidateAnswer) and read field by field.
//
// Units on the wire: money in kopecks, quantities in 1/100 litre, prices in
// kopecks per litre, all fixed-width zero-padded decimals. The station's
// amounts (Currency, 1/10000) and quantities (millilitres) are converted to
// the nearest wire unit, halves to the even neighbour: 1,005 ml goes as 100
// and 1,015 ml as 102.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "drivers/proccard/unipos_driver.h"
#include "platform/rtl/currency.h"

namespace proccard {

// Purse information of a "K" request; amounts in currency units or litres.
struct TPurseInfo {
    int purse = 0;
    std::int64_t cardPart1 = 0;
    std::int64_t cardPart2 = 0;
    bool open = false;
    double balance = 0;
    double lowerBound = 0;  // the credit bound, negated
    double third = 0;
    double dailyLimit = 0;  // what the day's limit leaves
};

struct TRefundInfo {
    int field1 = 0;
    std::string cardId;
    int field2 = 0;
    double balanceBefore = 0;  // 1/100 units
    double balanceAfter = 0;
};

struct TProccardCardReaderStatus {
    int networkAddress = 0;
    int printerStatus = 0;
    std::string version;
    std::string identification;
};

struct TCardLimit {
    int kind = 0;  // 0 daily, other monthly
    TUniposDriver::TDate date;
    double maximum = 0;
    double second = 0;
};

struct TCardPurseRecord {
    int flags = 0;
    double balance = 0, maximum = 0, minimum = 0;
    int value1 = 0;
    std::vector<TCardLimit> limits;
    int value2 = 0;
    int purseNumber = 0;
    std::vector<int> services;
    int value3 = 0;
};

struct TCardInfo {
    std::string cardId;
    int flags = 0;
    std::string clientName;  // 1251 bytes as the card holds them
    int clientType = 0;
    std::int64_t clientNumber = 0;
    TUniposDriver::TDate startDate, endDate;
    std::vector<TCardLimit> limits;
    std::int64_t value = 0;
    std::vector<TCardPurseRecord> purses;
};

// A discount card's data of an "N" answer; money in 1/10000 units.
struct TLnrCardData {
    int emitter = 0;
    std::string cardNumber;  // 16 characters
    std::int64_t quantityMl = 0;    // by money: what the sum bought; by quantity: the litres asked
    std::int64_t amount = 0;        // by quantity: what the litres cost
    std::int64_t secondAmount = 0;  // what the card paid
    std::int64_t price = 0;
    std::int64_t discountedPrice = 0;
    std::int64_t priceDifference = 0;
    int discountKind = 0;
    double discountValue = 0;
};

// A bank card transaction as the "i" command reads and fills it.
struct TMpsTranData {
    int cardType = 0;
    std::string pan;              // up to 20 characters
    std::string terminalReference;  // up to 10
    std::string referenceNumber;  // up to 12
    std::string authCode;         // up to 6
    std::string clientName;       // 1251 bytes, at most 27
    std::string hostResult;       // 4 characters as the terminal gave them
    int terminalResult = -1;
    std::int64_t amount = 0;      // kopecks
    std::int64_t value1 = 0, value2 = 0;
    int product = 0;
    std::int64_t quantityMl = 0;
};

struct TMpsCardResponse {
    char resultKind = 0;
    std::string hostResult;
    int terminalResult = -1;
    int cardType = 0;
    std::string pan;
    std::int64_t amount = 0, value1 = 0, value2 = 0;
    int value3 = 0;
    std::string currency;
    std::string terminalReference;
    std::int64_t value4 = 0;
    std::string authCode, referenceNumber, text1, text2;
};

// Station units to wire units, halves to even.
std::int64_t KopecksOf(rtl::Currency amount);
std::int64_t CentilitresOf(std::int64_t ml);

class TProccardCardReaderDriver : public TUniposDriver {
public:
    std::string DriverName() const override { return "Драйвер считывателя карт Прокард"; }

    std::int64_t CardNumber = 0;
    std::string CardId;
    char RefundWithoutCardFlag = '0';
    bool DisableInfoCheck = false;
    std::int32_t SetTimePause = 500;
    bool RefundAsCancel = false;
    // Answers refused for carrying another request's packet number.
    int StaleAnswers = 0;

    // "A": the balance after the debit.
    double DebitCard(int product, std::int64_t quantityMl, char mode, rtl::Currency amount);
    // "H": a credit of litres, and a refund of a station value (ml, or
    // 1/1000 of the currency unit) sent /10.
    void CreditCard(int purse, char mode, double litres);
    void RefundCard(int purse, std::int64_t value, char mode);
    // "K"; the purse is the configured number (sent minus 1).
    void ReadPurseInfo(int purse, char mode);
    TPurseInfo GetPurseInfo(int purse, char mode);
    // "R": kind '1' to the card, '2' to its account, '3' without the card
    // (the flag is then RefundWithoutCardFlag).
    TRefundInfo Refund(const std::string& cardId, char kind, char flag, rtl::Currency amount, std::int64_t quantityMl,
                       int product);
    TCardInfo ReadCardInfo(char mode, int mask, int a, int b, int c);
    // "N" debits of a discount card: by quantity ("-", the amount zero) or
    // by money ("*", the quantity zero); a pre-debit asks "M" or "V".
    void DebitLnrCard(bool preDebit, TLnrCardData& card, char mode, rtl::Currency amount, std::int64_t quantityMl,
                      int product, bool byMoney);
    // Returns the whole debited quantity (mode "3" when all of it is asked
    // back, else "1"), then debits again what stays on the card.
    void ReturnLnrCard(TLnrCardData& card, int purse, std::int64_t quantityMl);
    // Returns the whole debited amount, then debits again what stays.
    void ReturnLnrCardBySum(TLnrCardData& card, int purse, rtl::Currency amount);
    TLnrCardData ReadLnrAnswer(bool byMoney);
    // "i": operation 1 pre-authorisation, 2 completion, 3 payment, 4 refund,
    // 5 cancel. 1 and 3 send the data's product, quantity and amount with
    // no card fields; 2, 4 and 5 the stored card type, PAN and references.
    TMpsCardResponse Perform_i_Command(int operation, int product, TMpsTranData& data, std::int64_t quantityMl,
                                       rtl::Currency amount, int currency);
    TMpsCardResponse ReadMpsAnswer();
    TProccardCardReaderStatus ReadStatus();
    void SetDateTime(const std::tm& local);
    // Every failure ignored.
    void SafeSetDateTime(const std::tm& local);
    void SetProductPrice(int product, rtl::Currency price);
    void DisableNextCheck();
    void PrintLastCheck();

    // Reads the answer now held (tests and the fuzz target reach these
    // without an exchange).
    TPurseInfo ReadPurseAnswer(int purse);
    TCardInfo ReadCardInfoAnswer();
    TProccardCardReaderStatus ReadStatusAnswer();
    TRefundInfo ReadRefundAnswer();
    // The check of an answer to the request letter given.
    void CheckAnswer(char requestLetter);

protected:
    void ValidateAnswer() override;
    std::string LoggedText(bool outgoing, std::string_view text) const override;

private:
    void Begin(char letter);
    void Exchange();
    TCardLimit ReadLimit();
};

}  // namespace proccard
