// Bank cards through the processing terminal: the host's cash-card request
// mapped to the terminal's "i" operations, the bank block the host keeps
// between a pre-authorisation or payment and what follows it, and the
// receipt lines, stored also when the bank refuses so the refusal prints.
#include "drivers/proccard/proccard_blocks.h"
#include "drivers/proccard/proccard_log.h"
#include "drivers/proccard/proccard_term.h"
#include "drivers/proccard/proccard_texts.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace proccard {

namespace {

// The code is handed to Perform_i_Command with each operation; the request itself carries no
// currency.
constexpr int kCurrencyRub = 810;

// These are the host's request codes, not the terminal's numbers: a host pre-authorisation is 0
// but goes out as 1, and a completion is 1 but goes out as 2. DoMpsTransaction translates between
// the two, and OperationName expects the terminal's number.
enum HostKind { kPreAuth = 0, kCompletion = 1, kCancelPreAuth = 2, kPayment = 3, kRefund = 4, kCancelPayment = 5 };

const char* OperationName(int terminalOperation)
{
    switch (terminalOperation) {
    case 1: return "Пре-авт.";
    case 2: return "Заверш пре-авт.";
    case 3: return "Оплата";
    case 4: return "Возврат";
    case 5: return "Отмена";
    default: return "";
    }
}

bool HostResultPositive(const std::string& field)
{
    // Nine digits at most keep the code within an int (999999999 still fits). An empty, longer or
    // non-numeric field counts as a refusal.
    if (field.empty() || field.size() > 9) return false;
    int code = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return false;
        code = code * 10 + (c - '0');
    }
    return IsPositiveSystemResult(code);
}

}  // namespace

std::string MpsCheckLines(int terminalOperation, const TMpsTranData& d, const std::vector<TMpsCardType>& cardTypes)
{
    const std::string end = "\r\n";
    std::string t = "------------------------" + end + OperationName(terminalOperation) + end;
    // The terminal's own error is looked at first, and the host's result is judged only when the
    // terminal reported none. DoMpsTransaction tests the two in the same order, so receipt and
    // exception name the same cause.
    if (d.terminalResult != 0) {
        t += "Операция не выполнена" + end + rtl::Format("Ошибка ТУ: %d", {d.terminalResult}) + end;
    } else if (HostResultPositive(d.hostResult)) {
        t += "Операция выполнена" + end;
    } else {
        t += "Операция не выполнена" + end + "Ошибка хоста: '" + rtl::codec::ToUtf8(d.hostResult) + "'" + end;
    }
    // A type without a row in the table prints by number: code 7 gives "Тип 7". The first matching
    // row wins.
    std::string type = "Тип " + std::to_string(d.cardType);
    for (const TMpsCardType& c : cardTypes) {
        if (c.code == d.cardType) {
            type = c.name;
            break;
        }
    }
    t += "Тип карты: " + type + end;
    t += "Номер карты: " + PanToStr(d.pan) + end;
    if (!d.clientName.empty()) t += "Клиент: " + rtl::codec::ToUtf8(d.clientName) + end;
    // The amount is in kopecks, so 52400 prints as 524 roubles.
    t += rtl::Format("Сумма: %f", {static_cast<double>(d.amount) / 100}) + end;
    t += "------------------------";
    return t;
}

// A check-only request is answered with 0 or -15 and sends nothing to the terminal. A real one
// returns 0 only on success, as its failures leave as driver errors.
std::int32_t TTermRecord::CashCardTransaction(NrCashCardRequest& request)
{
    const bool withoutCard = (request.flags & NR_CASH_CARD_WITHOUT_CARD) != 0;
    if ((request.flags & NR_CASH_CARD_CHECK_ONLY) != 0) {
        switch (request.operation) {
        case kPreAuth:
        case kCancelPreAuth:
        case kCancelPayment:
            return withoutCard ? -15 : 0;
        case kCompletion:
            // Completion is the one operation offered without the card; the others here need it.
            return withoutCard ? 0 : -15;
        case kPayment:
        case kRefund:
            return options.bankSupportsRefundPayment && !withoutCard ? 0 : -15;
        default:
            return -15;
        }
    }
    DoMpsTransaction(request);
    return 0;
}

void TTermRecord::DoMpsTransaction(NrCashCardRequest& request)
{
    const int kind = request.operation;
    int operation = 0;
    switch (kind) {
    case kPreAuth: operation = 1; break;
    case kCompletion: operation = 2; break;
    case kCancelPreAuth:
    case kCancelPayment: operation = 5; break;
    case kPayment: operation = 3; break;
    case kRefund: operation = options.refundAsCancel ? 5 : 4; break;
    default: RaiseTermError(-15, rtl::Format("Неизвестный код операции по кредитной карте: %d", {kind}));
    }
    // Only a refund sent as a cancel names the reference number; a cancel
    // of its own names the authorisation code.
    commandDriver->RefundAsCancel = kind == kRefund && options.refundAsCancel;
    // The result may be null for a pre-authorisation or payment, but the other operations need the
    // block it carries.
    NrCardTranResult* result = request.result;
    TMpsTranData data;
    int product = 0;
    std::int64_t quantity = 0;
    rtl::Currency amount;
    if (kind == kPreAuth || kind == kPayment) {
        // A request without a product code looks up -1 instead of 0. The terminal is given the
        // row's termCode, not the host's code.
        product = FindProduct(request.productCode == 0 ? -1 : request.productCode)->termCode;
        quantity = request.quantity;
        amount = rtl::Currency::FromDouble(request.sum);
        CheckDateTime();
    } else {
        if (result == nullptr) RaiseTermError(-21, "Нет данных транзакции");
        data = DecodeMpsBlock(result->data, result->dataLength, panSecret);
        product = data.product;
        // Cancels take no figures from the request, so their quantity stays 0.
        if (kind == kCompletion || kind == kRefund) {
            quantity = request.quantity;
            amount = rtl::Currency::FromDouble(request.sum);
        }
    }
    commandDriver->Perform_i_Command(operation, product, data, quantity, amount, kCurrencyRub);
    // The decoded block still holds the first operation's amount, so the receipt needs the new
    // one: 1000 roubles pre-authorised and 524 completed must print 524.
    if (kind == kCompletion || kind == kRefund) data.amount = KopecksOf(amount);
    // This comes before the two checks below because both throw, and the refusal's receipt would
    // be lost.
    checkLines[request.tranId] = rtl::codec::FromUtf8(MpsCheckLines(operation, data, config.mpsCardTypes));
    if (data.terminalResult != 0) RaiseTermError(-21, ExtResultStr(data.terminalResult));
    if (!HostResultPositive(data.hostResult)) RaiseTermError(-21, SystemResultStr(data.hostResult));
    if (kind == kPreAuth || kind == kPayment) {
        // Only an accepted operation gets here, so a refusal never replaces the kept block. The
        // result receives bare pointers into these two members, which stay valid only until the
        // next pre-authorisation or payment reassigns them.
        mpsTranData = EncodeMpsBlock(data, request.tranId, panSecret);
        cardNumberText = rtl::codec::FromUtf8(PanToStr(data.pan));
        if (result != nullptr) {
            result->data = mpsTranData.data();
            result->dataLength = static_cast<std::int32_t>(mpsTranData.size());
            result->cardNumber = cardNumberText.data();
        }
    }
}

}  // namespace proccard
