/*
 * Carries card sales, refunds and price changes from the station's host to a card terminal,
 * through a command driver that runs over a port. ReadConfig has to come before OpenDriver,
 * because it fills the settings and options that choose the port and set up the driver; debits,
 * refunds and price commands then need the open driver. A debit picks a purse, sends the command
 * and leaves its outcome in last_, which is packed into a 36-byte block for the host; a refund
 * unpacks such a block to find the purse and card. Each product row remembers the station's price
 * and the terminal's price, and where they differ the sum is recomputed at the terminal's price.
 */
#include "drivers/proccard/proccard_term.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "core/channels/shared_com_port.h"
#include "core/drivers/parameters_string.h"
#include "data/events/event_values.h"
#include "devices/terminals/base/rud_comm_interface_client.h"
#include "devices/terminals/base/term_callback_client.h"
#include "drivers/proccard/proccard_log.h"
#include "drivers/proccard/proccard_prices_form.h"
#include "drivers/proccard/proccard_texts.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace proccard {

namespace {

constexpr int kCardFuel = 1;
constexpr int kCardMoney = 4;
// The host's message box: Yes and No buttons with the question icon; Yes.
constexpr std::int32_t kYesNoQuestion = 0x24;
constexpr std::int32_t kAnswerYes = 6;

// Prices are compared as raw currency integers, so two doubles that convert to the same currency
// value count as equal.
std::int64_t PriceRaw(double price) { return rtl::Currency::FromDouble(price).Raw(); }

// The ten-digit card number of a 20-character card id: characters 11 to 20.
std::string NumberOfCardId(const std::string& id) { return id.size() >= 20 ? id.substr(10, 10) : id; }

}  // namespace

// Must not return: FindProduct and GetPurseForWare end in this call and have no value to give back
// after it.
void RaiseTermError(std::int32_t code, const std::string& text) { throw ETermError(code, text); }

// Packs a transaction into the block the host stores and later gives back to DoRefund. The offsets
// come from TTranDataForm2, but the numbers are written byte by byte, lowest first, so the block
// does not depend on the machine's byte order.
std::array<std::uint8_t, 36> EncodeTranData(const TStoredTran& t)
{
    std::array<std::uint8_t, 36> b{};
    // The cast to unsigned makes the shifts plain bit moves for negative values too: 0x01020304 is
    // stored as 04 03 02 01, and -1 as four FF bytes.
    auto put32 = [&b](std::size_t at, std::int32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    };
    // The form number, low byte first. DecodeTranData reads fromMoneyPurse only from form 2
    // upwards.
    b[0] = 2;
    b[1] = 0;
    put32(offsetof(TTranDataForm2, purse), t.purse);
    put32(offsetof(TTranDataForm2, termCode), t.termCode);
    b[offsetof(TTranDataForm2, asMoneyPurse)] = t.asMoneyPurse ? 1 : 0;
    const std::size_t id = offsetof(TTranDataForm2, cardId);
    // A shorter id is padded with zeros and a longer one is cut at 20. A full 20-byte id has no
    // terminator here, so a reader must bound its length.
    for (std::size_t i = 0; i < 20; ++i) b[id + i] = i < t.cardId.size() ? static_cast<std::uint8_t>(t.cardId[i]) : 0;
    b[offsetof(TTranDataForm2, zero)] = 0;
    b[offsetof(TTranDataForm2, fromMoneyPurse)] = t.fromMoneyPurse ? 1 : 0;
    return b;
}

// The length selects the layout. A 12-byte block holds no card id, so the id comes from the host's
// card number; a 36-byte block carries its own id and hostCardNumber is ignored. Null data or
// another length raises -21.
TStoredTran DecodeTranData(const void* data, std::int32_t length, const char* hostCardNumber)
{
    const auto* b = static_cast<const std::uint8_t*>(data);
    auto get32 = [b](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
        return static_cast<std::int32_t>(v);
    };
    TStoredTran t;
    if (b != nullptr && length == 12) {
        t.purse = get32(offsetof(TTranDataForm1, purse));
        t.termCode = get32(offsetof(TTranDataForm1, termCode));
        t.asMoneyPurse = b[offsetof(TTranDataForm1, asMoneyPurse)] != 0;
        t.cardId = hostCardNumber ? rtl::codec::ToUtf8(hostCardNumber) : std::string();
        return t;
    }
    if (b == nullptr || length != 36)
        RaiseTermError(-21, rtl::Format("Неизвестный формат данных транзакции (%d байт)", {length}));
    const int form = b[0] | (b[1] << 8);
    t.purse = get32(offsetof(TTranDataForm2, purse));
    t.termCode = get32(offsetof(TTranDataForm2, termCode));
    t.asMoneyPurse = b[offsetof(TTranDataForm2, asMoneyPurse)] != 0;
    const char* id = reinterpret_cast<const char*>(b + offsetof(TTranDataForm2, cardId));
    t.cardId.assign(id, strnlen(id, 20));
    // In a block with a form number below 2 this byte is ignored and the flag is false.
    t.fromMoneyPurse = form >= 2 && b[offsetof(TTranDataForm2, fromMoneyPurse)] != 0;
    return t;
}

TTermOptions ParseOptions(const std::string& addParams)
{
    const core::TParametersString p(addParams);
    TTermOptions o;
    o.closePortAfterUse = p.HasParam("nocp");
    o.discountFromSum = p.HasParam("dfs");
    o.useRefundCommand = p.HasParam("rc");
    // Refunding without a card, like refunding to the account below, takes effect only together
    // with "rc"; "norwc" switches this one off again.
    o.refundWithoutCard = o.useRefundCommand && !p.HasParam("norwc");
    const std::string flag = p.GetParam("rwcf", "0");
    // Only the first character counts; a missing or empty parameter gives '0'.
    o.refundWithoutCardFlag = flag.empty() ? '0' : flag[0];
    o.refundToAccount = o.useRefundCommand && p.HasParam("ra");
    o.disableInfoCheck = p.HasParam("dic");
    o.printCardInfo = p.HasParam("pci");
    // Price setting has to be asked for: "ps" alone allows it, while no "ps", or "ps" together
    // with "nps", leaves it off.
    o.noPriceSetting = !p.HasParam("ps") || p.HasParam("nps");
    o.extendedCardInfo = p.HasParam("eci");
    o.moneyPurseDiscount = p.HasParam("cmpd");
    o.printCardNumber = p.HasParam("pcn");
    o.bankSupportsRefundPayment = p.HasParam("edm");
    o.mtsLnrCards = p.HasParam("mts");
    o.setDateTime = p.HasParam("sdt");
    o.setTimePause = p.GetIntParam("st", 500);
    o.fastDebit = p.HasParam("fd");
    o.autoRecalc = p.HasParam("ar");
    o.recalcIfNoPurse = p.HasParam("rnp");
    o.refundAsCancel = p.HasParam("mrbc");
    o.showPricesForm = p.HasParam("amp");
    return o;
}

// Wraps the host's callbacks as functions. They capture the record pointer, not a copy, so the
// record must outlive the returned services. checkCard is set only when the host's table offers
// QueryCardStatus, and callers test it before use.
THostServices HostServicesOf(NrCardInterface* record)
{
    THostServices h;
    terminals::TRudTermCallbackClient probe(record);
    const NrHostCallbacks* table = nullptr;
    if (probe.GetRudTermCallback(table, 0) && table->QueryCardStatus != nullptr) {
        h.checkCard = [record](int kind, const std::string& cardId) {
            terminals::TRudTermCallbackClient c(record);
            return c.QueryCardStatus(kind, cardId);
        };
    }
    h.confirm = [record](const std::string& caption, const std::string& text) {
        terminals::TRudTermCallbackClient c(record);
        if (c.IsUnattendedMode()) return false;  // nobody to ask: the extra purse stays untouched
        std::int32_t answer = 0;
        // A failed question counts as a refusal, the same as any answer but Yes.
        return c.AskUser(caption, text, kYesNoQuestion, answer) == 0 && answer == kAnswerYes;
    };
    return h;
}

TTermRecord::TTermRecord(int id) : termId(id)
{
    Now = [] {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        return local;
    };
}

TTermRecord::~TTermRecord() { CloseDriver(); }

void TTermRecord::ReadConfig(const core::TIniSections& ini)
{
    if (!ReadTermConfig(ini, termId, config)) RaiseTermError(-16);
    // A negative COM number means no serial port is configured, which is acceptable only with an
    // IP address. The options are parsed after this check, so a refused configuration leaves the
    // earlier options in place.
    if ((config.comNumber < 0 && config.ipAddress.empty()) || config.channelNumber < 0) RaiseTermError(-16);
    options = ParseOptions(config.addParams);
}

// The channel number picks the transport: 0 is a port of the terminal's own, 1 to 3 a shared COM
// port, and 4 upwards goes through the host's port services, the one case that uses hostPorts.
void TTermRecord::OpenDriver(const NrPortServices* hostPorts)
{
    if (config.channelNumber == 0) {
        port = std::make_unique<core::TComPort>();
    } else if (config.channelNumber <= 3) {
        port = std::make_unique<core::TSharedComPort>();
    } else {
        // COM numbers are kept from zero, so comNumber 0 becomes "COM1". An IP address takes
        // precedence when both are set.
        const std::string text =
            !config.ipAddress.empty() ? config.ipAddress : "COM" + std::to_string(config.comNumber + 1);
        port = terminals::CreateRudCommInterfaceClient(hostPorts, text, config.channelNumber);
    }
    port->SetChannelNumber(config.channelNumber);
    commandDriver = std::make_unique<TProccardCardReaderDriver>();
    // The options are copied once, before Open, so a later ReadConfig does not reach a driver that
    // is already open, except for the flag DoRefund sets again.
    commandDriver->RefundWithoutCardFlag = options.refundWithoutCardFlag;
    commandDriver->DisableInfoCheck = options.disableInfoCheck;
    commandDriver->SetTimePause = options.setTimePause;
    commandDriver->RefundAsCancel = options.refundAsCancel;
    // Channels from 4 upwards go through the host's port services, and there the port is not
    // closed after use whatever the option says.
    commandDriver->ClosePortAfterUse = options.closePortAfterUse && config.channelNumber < 4;
    commandDriver->Open(port.get(), config.comNumber < 0 ? 0 : config.comNumber,
                        static_cast<std::uint8_t>(config.stopBits), static_cast<std::uint8_t>(config.parity),
                        config.dataBits, config.baudRate);
}

void TTermRecord::CloseDriver()
{
    // The driver goes first because it was given a raw pointer to the port. Calling this twice
    // does no harm, as both pointers are then empty.
    commandDriver.reset();
    if (port) port->Close();
    port.reset();
}

void TTermRecord::Abort()
{
    if (commandDriver) commandDriver->AbortTransaction();
}

void TTermRecord::CheckDateTime()
{
    if (options.setDateTime && commandDriver) commandDriver->SafeSetDateTime(Now());
}

void TTermRecord::Start() { CheckDateTime(); }

// Matches only the head row of each purse chain; the alternatives hang on its next pointer. Rows
// marked useForLnr are skipped. The result is never null: a missing product raises -16 with a text
// chosen by the code.
TProduct* TTermRecord::FindProduct(int code) const
{
    for (const auto& p : config.products)
        if (p->code == code && !p->useForLnr) return p.get();
    switch (code) {
    case -3:
        RaiseTermError(-16, "Не задан кошелек для продажи услуг");
    case -2:
        RaiseTermError(-16, "Не задан товарный кошелек");
    case -1:
        RaiseTermError(-16, "Не задан рублевый кошелек");
    default:
        RaiseTermError(-16, "Не задан кошелек для нефтепродукта");
    }
}

// Services prefer purse -3, and everything falls back to -2 and then -1. With only -3 and -1
// configured, a service sale takes -3 and a goods sale takes -1. If a code occurs twice, the later
// row wins.
TProduct* TTermRecord::GetPurseForWare(bool services) const
{
    TProduct *s3 = nullptr, *s2 = nullptr, *s1 = nullptr;
    for (const auto& p : config.products) {
        if (p->useForLnr) continue;
        if (p->code == -3) s3 = p.get();
        if (p->code == -2) s2 = p.get();
        if (p->code == -1) s1 = p.get();
    }
    if (services && s3) return s3;
    if (s2) return s2;
    if (s1) return s1;
    RaiseTermError(-16, "Не найден подходящий кошелек");
}

// Unlike FindProduct this also walks the alternatives and the useForLnr rows. The first match
// wins, and an unknown purse gives null, which callers have to handle.
TProduct* TTermRecord::FindProductByPurseNo(int number) const
{
    for (const auto& head : config.products)
        for (TProduct* p = head.get(); p != nullptr; p = p->next)
            if (p->purse == number) return p;
    return nullptr;
}

// In the debit path a run of card commands starts with mode '1', continues with '0' and finishes
// with '2'; '3' marks a command sent on its own. A caller that refuses in the middle of a run
// calls this before raising its error.
void TTermRecord::EndSeries(const TProduct& p)
{
    try {
        commandDriver->ReadPurseInfo(p.purse, '2');
    } catch (...) {
        // the refusal that follows is what the operator must see
    }
}

void TTermRecord::CheckBalance(const TPurseInfo& info, double amount, const char* unit) const
{
    if (!info.open) RaiseTermError(-4, "Нужный кошелек не открыт на карте");
    if (amount > info.dailyLimit)
        RaiseTermError(-12, rtl::Format("Превышение суточного лимита карты (%f%s)", {info.dailyLimit, unit}));
    // What can be spent is the balance above the lower bound: with balance 50 and bound 10, an
    // amount of 40 passes and 41 is refused. The daily limit is tested first, so its text appears
    // when both are exceeded.
    if (amount > info.balance - info.lowerBound)
        RaiseTermError(-12, rtl::Format("Превышение остатка на катре (%f%s)", {info.balance - info.lowerBound, unit}));
}

// Answers false where CheckBalance would raise, so that the caller can go on to the next purse in
// the chain. Money purses are not held to the daily limit here.
bool TTermRecord::PursePasses(const TProduct& p, const TPurseInfo& info, double value) const
{
    if (!info.open) return false;
    if (!p.isMoneyPurse && value > info.dailyLimit) {
        Logf(kLogEvents, kTag, "Запрошенное количество (%f) больше суточного лимита карты (%f)",
             {value, info.dailyLimit});
        return false;
    }
    if (value > info.balance - info.lowerBound) {
        Logf(kLogEvents, kTag, "Запрошенное количество (%f) больше остатка на катре (%f)",
             {value, info.balance - info.lowerBound});
        return false;
    }
    return true;
}

// Reads the head purse, checks that the card is acceptable, then returns the first purse in the
// chain that can cover the sale, or null if none can. On return the command run is still open, and
// the debit in DoDebit closes it with mode '2'.
TProduct* TTermRecord::CheckCardBeforeDebit(TProduct* head, const std::string& hostCard, int q, double s)
{
    TPurseInfo info = commandDriver->GetPurseInfo(head->purse, '1');
    lastInfo_ = info;
    lastInfoPurse_ = head;
    // A card number given by the host settles the matter by comparison; the host's own card check
    // is asked only when there is no such number.
    if (!hostCard.empty()) {
        if (hostCard != commandDriver->CardId) {
            EndSeries(*head);
            RaiseTermError(-7, "Вcтавлена не та карта");
        }
    } else if (host.checkCard) {
        const std::int32_t r = host.checkCard(head->isMoneyPurse ? kCardMoney : kCardFuel, commandDriver->CardId);
        if (r != 0) {
            EndSeries(*head);
            RaiseTermError(r);
        }
    }
    for (TProduct* p = head; p != nullptr; p = p->next) {
        if (p != head) info = commandDriver->GetPurseInfo(p->purse, '0');
        // A money purse is measured against the sum, others against the volume, which arrives in
        // thousandths: q = 20500 is 20.5.
        const double value = p->isMoneyPurse ? s : static_cast<double>(q) / 1000;
        if (PursePasses(*p, info, value)) return p;
    }
    return nullptr;
}

// Callers compare termPrice with kPriceUnknown first; this method would take that marker for a
// real price.
double TTermRecord::TermCost(const TProduct& p, int q) const
{
    return data::mlDozeCost(q, 0, 0.0, rtl::Currency::FromRaw(p.termPrice)).ToDouble();
}

// Both s and p are in and out: they arrive as the station's figures and leave as what the terminal
// charged, where that can be worked out.
void TTermRecord::DoDebit(TProduct* head, const std::string& hostCard, int q, double& s, double& p)
{
    // The single-command debit is used only when nothing depends on reading the card first: no
    // card number to compare, no alternative purse to try and no discount to work out from
    // balances.
    const bool fast = options.fastDebit && hostCard.empty() && head->next == nullptr &&
                      !(options.moneyPurseDiscount && config.moneyPurse != nullptr);
    TProduct* chosen = nullptr;
    if (!fast) chosen = CheckCardBeforeDebit(head, hostCard, q, s);
    // When no purse passed, or none was read, the head purse is used, and the debit command is
    // still sent for it.
    TProduct* purse = chosen ? chosen : head;
    if (purse->asMoneyPurse) {
        // This purse holds volume but is debited as if it were money: q = 20500 goes out as a sum
        // of 20.5 with zero quantity.
        s = static_cast<double>(q) / 1000;
        q = 0;
    } else if (purse->isMoneyPurse) {
        q = 0;
    } else if (purse->code == -3) {
        // The services purse is debited by quantity, made from the sum in whole hundredths and
        // then scaled to thousandths: s = 12.34 gives 1234 and then q = 12340.
        q = static_cast<int>(rtl::RoundToInt64(static_cast<long double>(s) * 100, rtl::Rounding::HalfEven) * 10);
    }
    if (purse->isAlternative && purse->queryDebitAltPurse) {
        const std::string text = "Будет произведено дебетование дополнительного кошелька карты \"" + purse->name +
                                 "\"\r\nПродолжить?";
        // Without a confirm function the answer is taken as no, so an extra purse that needs
        // consent is not debited.
        if (!host.confirm || !host.confirm("Подтвердите", text)) {
            EndSeries(*purse);
            RaiseTermError(-8);
        }
    }
    // Cleared before the command, so a debit that throws does not leave the previous transaction's
    // data behind.
    last_ = TStoredTran{};
    if (chosen != nullptr || fast || !options.moneyPurseDiscount || config.moneyPurse == nullptr) {
        CheckDateTime();
        const double balance = commandDriver->DebitCard(purse->termCode, q, fast ? '3' : '2',
                                                        rtl::Currency::FromDouble(s));
        if (!fast && purse->isMoneyPurse && options.moneyPurseDiscount && lastInfoPurse_ == head) {
            // With a discount the terminal may take less than asked, and the fall in balance shows
            // the real sum: 1000 before and 905 after a sale of 100 makes s = 95. A fall that is
            // negative or not below s leaves s alone.
            const double fell = lastInfo_.balance - balance;
            if (fell < s && fell >= 0) s = fell;
        } else if (purse->termPrice != kPriceUnknown && purse->termPrice != purse->stationPrice && q > 0) {
            // The terminal works at its own price, so the price and sum reported back are
            // recomputed from it.
            p = rtl::Currency::FromRaw(purse->termPrice).ToDouble();
            s = TermCost(*purse, q);
        }
    } else {
        TProduct* money = config.moneyPurse;
        // No purse passed, so the money purse is read before the debit to learn what it is
        // charged. With q = 20000, s = 1000 and a balance going from 5000 to 4050, s becomes 950
        // and p becomes 950 / 20 = 47.5.
        const TPurseInfo info = commandDriver->GetPurseInfo(money->purse, '0');
        CheckDateTime();
        const double balance = commandDriver->DebitCard(head->termCode, q, '2', rtl::Currency::FromDouble(s));
        const double fell = info.balance - balance;
        if (fell < s && fell >= 0) {
            s = fell;
            if (q > 0) p = s / (static_cast<double>(q) / 1000);
        }
        // Tells a later refund to take its sum from the balances the terminal reports.
        last_.fromMoneyPurse = true;
    }
    last_.purse = purse->purse;
    last_.termCode = purse->termCode;
    last_.asMoneyPurse = purse->asMoneyPurse;
    last_.cardId = commandDriver->CardId;
}

// The result receives pointers into this record's own members, not copies. They hold only until
// the next transaction rewrites tranData or cardNumberText, or the record is destroyed.
void TTermRecord::ReturnTransData(NrCardTranResult* result)
{
    tranData = EncodeTranData(last_);
    cardNumberText = NumberOfCardId(last_.cardId);
    if (result == nullptr) return;
    result->data = tranData.data();
    result->dataLength = static_cast<std::int32_t>(tranData.size());
    result->cardNumber = cardNumberText.data();
}

// Uses cardNumberText, so it has to run after the debit or refund has set it. An empty number
// stores an empty string, replacing any earlier lines for the same transaction.
void TTermRecord::SaveCheckLines(int tranId)
{
    if (!options.printCardNumber) return;
    // Kept in the host's code page: the host prints them as they are.
    checkLines[tranId] =
        cardNumberText.empty() ? std::string() : rtl::codec::FromUtf8("Карта №: " + cardNumberText + "\r\n");
}

// Null stands for both an unknown transaction and empty lines. The pointer is into the stored
// string, so it does not survive that entry being saved again.
const char* TTermRecord::CheckLines(int tranId) const
{
    auto it = checkLines.find(tranId);
    return it == checkLines.end() || it->second.empty() ? nullptr : it->second.c_str();
}

// Called before the price command. If the price is a new one, the terminal's price becomes unknown
// until PriceSent confirms it, so a failed command does not leave the old price believed.
// BringPriceIn looks for exactly that state and sends the price again.
void TTermRecord::SendingProdPrice(int purse, std::int64_t price)
{
    TProduct* p = FindProductByPurseNo(purse);
    if (p == nullptr) return;
    if (price != p->termPrice) p->termPrice = kPriceUnknown;
    p->stationPrice = price;
}

// The two prices may differ, because the terminal can be given another price than the station's;
// debits and refunds compare them to decide whether to recompute the sum.
void TTermRecord::PriceSent(int purse, std::int64_t termPrice, std::int64_t stationPrice)
{
    TProduct* p = FindProductByPurseNo(purse);
    if (p == nullptr) return;
    p->termPrice = termPrice;
    p->stationPrice = stationPrice;
}

void TTermRecord::BringPriceIn(TProduct* p)
{
    // The codes -1, -2 and -3 are general purses for money, goods and services, not one fuel with
    // a price to send.
    if (p->code == -1 || p->code == -2 || p->code == -3) return;
    if (p->stationPrice == kPriceUnknown || p->termPrice != kPriceUnknown) return;
    commandDriver->SetProductPrice(p->termCode, rtl::Currency::FromRaw(p->stationPrice));
    // Reached only if the command did not throw; otherwise the price stays unknown and the next
    // call tries again.
    p->termPrice = p->stationPrice;
}

void TTermRecord::PreDebitFuelByQty(int product, int, int q, double& price, double& sum, std::string& cardNumber)
{
    TProduct* p = FindProduct(product);
    const bool recalc = options.autoRecalc && config.moneyPurse != nullptr;
    if (recalc) BringPriceIn(p);
    // With recalculation the money purse may have to be read next, so the run is opened with '1';
    // otherwise this read stands alone with '3'.
    const char mode = recalc ? '1' : '3';
    const TPurseInfo info = commandDriver->GetPurseInfo(p->purse, mode);
    if (host.checkCard) {
        const std::int32_t r = host.checkCard(kCardFuel, commandDriver->CardId);
        if (r != 0) {
            if (mode == '1') EndSeries(*p);
            RaiseTermError(r);
        }
    }
    try {
        try {
            CheckBalance(info, static_cast<double>(q) / 1000, "л.");
        } catch (const ETermError&) {
            // The money purse may stand in for fuel only in recalculation mode, and a fuel purse
            // that is not open on the card also needs the "rnp" option. Otherwise the first
            // refusal goes on to the caller.
            if (mode != '1' || !(info.open || options.recalcIfNoPurse)) throw;
            const TPurseInfo money = commandDriver->GetPurseInfo(config.moneyPurse->purse, '2');
            // The terminal's price is preferred; failing that the host's is used, so q = 20000 at
            // 50 costs 1000.
            const double cost = p->termPrice != kPriceUnknown ? TermCost(*p, q) : price * q / 1000;
            CheckBalance(money, cost, "р.");
        }
    } catch (const ETermError&) {
        if (mode == '1') EndSeries(*p);
        throw;
    }
    cardNumberText = commandDriver->CardId;
    cardNumber = cardNumberText;
    // The host gets the terminal's price and sum back only where they differ from what it passed;
    // otherwise both stay untouched.
    if (p->termPrice != kPriceUnknown && p->termPrice != PriceRaw(price)) {
        price = rtl::Currency::FromRaw(p->termPrice).ToDouble();
        sum = TermCost(*p, q);
    }
}

void TTermRecord::DebitFuelByQty(int tranId, int product, int q, NrCardTranResult* result, double& price,
                                 double& sum)
{
    TProduct* p = FindProduct(product);
    if (options.autoRecalc && config.moneyPurse != nullptr) BringPriceIn(p);
    // Copied before the debit, because ReturnTransData later overwrites result->cardNumber.
    const std::string hostCard =
        result != nullptr && result->cardNumber != nullptr ? rtl::codec::ToUtf8(result->cardNumber) : std::string();
    DoDebit(p, hostCard, q, sum, price);
    ReturnTransData(result);
    SaveCheckLines(tranId);
}

void TTermRecord::DebitMoneyCard(int tranId, NrCardTranResult* result, double& sum, bool services)
{
    TProduct* p = GetPurseForWare(services);
    // Only satisfies DoDebit: a sale by sum passes zero quantity and reports no price.
    double price = 0;
    const std::string hostCard =
        result != nullptr && result->cardNumber != nullptr ? rtl::codec::ToUtf8(result->cardNumber) : std::string();
    DoDebit(p, hostCard, 0, sum, price);
    ReturnTransData(result);
    SaveCheckLines(tranId);
}

void TTermRecord::DoRefund(NrCardTranResult* debit, bool withCard, int q, double& s, double& p, bool byMoney)
{
    if (debit == nullptr) RaiseTermError(-21, "Нет данных транзакции");
    // The purse, terminal code and flags come from the stored debit, not from the present
    // configuration, so a refund goes to the purse that was charged.
    const TStoredTran t = DecodeTranData(debit->data, debit->dataLength, debit->cardNumber);
    if (withCard) {
        commandDriver->GetPurseInfo(t.purse, '1');
        if (NumberOfCardId(t.cardId) != commandDriver->CardId) {
            // EndSeries needs only the purse number, and the stored purse may no longer have a row
            // in the configuration.
            TProduct dummy;
            dummy.purse = t.purse;
            EndSeries(dummy);
            RaiseTermError(-26);
        }
    }
    commandDriver->RefundWithoutCardFlag = options.refundWithoutCardFlag;
    const double moneyValue = static_cast<double>(q) * p / 1000;
    if (options.useRefundCommand) {
        double amount = 0;
        std::int64_t quantity = 0;
        if (t.asMoneyPurse) {
            // Mirrors DoDebit: volume debited as money is returned as money, so q = 20500 goes
            // back as 20.5 with zero quantity.
            amount = static_cast<double>(q) / 1000;
        } else if (byMoney) {
            amount = s;
        } else {
            amount = moneyValue;
            quantity = q;
        }
        // '3' refunds without the card, '2' to the account and '1' to the card itself.
        const char kind = !withCard ? '3' : options.refundToAccount ? '2' : '1';
        const TRefundInfo r =
            commandDriver->Refund(t.cardId, kind, '2', rtl::Currency::FromDouble(amount), quantity, t.termCode);
        if (t.fromMoneyPurse) {
            // The balances are divided by 100 to get the sum: 400000 before and 495000 after gives
            // s = 950, and with q = 20000 the price becomes 47.5.
            s = (r.balanceAfter - r.balanceBefore) / 100;
            if (p > 0 && q > 0 && s > 0) p = s / (static_cast<double>(q) / 1000);
        } else if (const TProduct* row = FindProductByPurseNo(t.purse);
                   row != nullptr && row->termPrice != kPriceUnknown && row->termPrice != row->stationPrice && q > 0) {
            p = rtl::Currency::FromRaw(row->termPrice).ToDouble();
            s = TermCost(*row, q);
        }
    } else {
        std::int64_t value;
        // This command takes one number in thousandths: the volume as it stands, or the sum scaled
        // up, so 12.34 becomes 12340.
        if (t.asMoneyPurse || !byMoney) value = q;
        else value = rtl::RoundToInt64(static_cast<long double>(s) * 1000, rtl::Rounding::HalfEven);
        commandDriver->RefundCard(t.purse, value, '2');
    }
    last_ = t;
    cardNumberText = NumberOfCardId(t.cardId);
}

void TTermRecord::RefundFuel(int tranId, int, int q, NrCardTranResult* debit, double& price, bool withCard)
{
    double s = 0;
    DoRefund(debit, withCard, q, s, price, false);
    SaveCheckLines(tranId);
}

void TTermRecord::RefundMoneyCard(int tranId, int, NrCardTranResult* debit, double& sum, bool withCard)
{
    // With p and the quantity both zero, the steps in DoRefund that derive a price are skipped and
    // only the sum changes.
    double p = 0;
    DoRefund(debit, withCard, 0, sum, p, true);
    SaveCheckLines(tranId);
}

std::string TTermRecord::QueryTermInfo()
{
    std::string t = "ИНФОРМАЦИЯ ОБ УСТРОЙСТВЕ\r\n";
    // A terminal that does not answer adds an error text instead of failing the call, so the
    // driver's own section is still shown.
    try {
        const TProccardCardReaderStatus st = commandDriver->ReadStatus();
        t += "\r\n" + rtl::Format("Сетевой адрес:   %d", {st.networkAddress});
        t += "\r\n" + rtl::Format("Статус принтера: %s", {PrinterStatusStr(st.printerStatus)});
        if (!st.version.empty()) t += "\r\n" + rtl::Format("Версия:          %s", {rtl::codec::ToUtf8(st.version)});
        if (!st.identification.empty())
            t += "\r\n" + rtl::Format("Идентификация:   %s", {rtl::codec::ToUtf8(st.identification)});
    } catch (const std::exception& e) {
        t += std::string("\r\n") + "Не удалсь получить информацию" + "\r\n" + "Ошибка: \"" + e.what() + "\"";
    }
    t += "\r\n\r\nИНФОРМАЦИЯ О ДРАЙВЕРЕ\r\n\r\n" + rtl::Format("Версия драйвера: %d.%d", {1, 42});
    termInfoText = "<font face=\"Courier New\">" + t + "</font>";
    return termInfoText;
}

void TTermRecord::SetProductPrices(const NrProductPrice* prices, int count)
{
    if (count > 0) CheckDateTime();
    TProccardPricesForm form(termId);
    for (const auto& head : config.products) {
        const NrProductPrice* entry = nullptr;
        // The first entry with the product's code wins, and products the host did not mention keep
        // their prices. Each purse in the chain then gets a row of its own.
        for (int i = 0; i < count && prices != nullptr && entry == nullptr; ++i)
            if (prices[i].productCode == head->code) entry = &prices[i];
        if (entry == nullptr) continue;
        const std::string name = entry->name ? rtl::codec::ToUtf8(entry->name) : std::string();
        for (const TProduct* p = head.get(); p != nullptr; p = p->next)
            form.AddPurse(entry->productCode, name, p->termCode, p->name, p->purse, entry->price);
    }
    // The operator looks the prices over only where the terminal may take
    // others than the station's; otherwise, and without a window, the rows
    // go as the form filled them.
    if (options.showPricesForm && !form.Rows().empty()) onMain([&form] { return ShowPricesWindow(form); });
    for (form.First(); !form.Eof(); form.Next()) {
        Logf(kLogEvents, kTag, "Prod %d", {form.ProdCode()});
        // Each row has its own handler, so one refused price is logged and the remaining rows are
        // still sent.
        try {
            // The order matters: the old price is put in doubt first, then the command is sent,
            // and the new price is recorded only after it succeeds.
            SendingProdPrice(form.ProccardPurseNo(), form.ProdPrice());
            commandDriver->SetProductPrice(form.ProccardProdCode(), rtl::Currency::FromRaw(form.ProccardProdPrice()));
            PriceSent(form.ProccardPurseNo(), form.ProccardProdPrice(), form.ProdPrice());
        } catch (const std::exception& ex) {
            Logf(kLogEvents, kTag, "%d: SetProdPrices: %s", {termId, std::string(ex.what())});
        }
    }
}

}  // namespace proccard
