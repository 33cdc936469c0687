/*
 * Runs the customer dialogue of a card terminal as a state machine: an UpdateState call polls the
 * terminal, checks device and shift, then gives the current stage handler one step. Handlers work
 * from the status bytes ConnAnswer keeps and leave their outcome in State, from which SetNextStage
 * picks the next stage. CurrentOrder, ClientCard and the Debit fields carry an order from card
 * check through entry, host check and debit to the host's confirmation. Stages can also end by
 * EStageFailedError, which HandleException turns into a message page. InitDriver must run first,
 * since it creates the handlers.
 */
#include "drivers/vimo/vimo_driver.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "core/base/system/crash_trace.h"
#include "core/checksums/crc8.h"
#include "core/channels/com_channel.h"
#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace vimo {

namespace {

// Poll does not ask a terminal with this protocol version for its menu and sound versions, so
// MenuVersion and SoundVersion keep the values they had.
constexpr std::uint32_t kSimpleProtocol = 0x20005;
// The StatusC value at which TVimoWaitCardHandler takes a card as present and reads its UID.
constexpr std::int32_t kCardPresented = 2;

std::string Money2(rtl::Currency value) { return rtl::Format("%.2f", {value.ToDouble()}); }
std::string Litres2(core::ucy::Quantas ml) { return rtl::Format("%.2f", {static_cast<double>(ml) / 1000.0}); }

// Check for typed whole numbers: surrounding blanks are dropped, and an empty, signed negative or
// non-numeric entry is refused. Zero passes, so a lower bound on an order has to come from a later
// step such as VolumeEntered.
bool NonNegativeInt(const std::string& input, std::string&)
{
    std::int32_t value = 0;
    return rtl::TryStrToInt(rtl::text::Trim(input), value) && value >= 0;
}

// The texts are laid out for rows of 20 characters, which is why some words touch: the first row
// of reason 1 is exactly 20 long, and "НА" begins the second row. Shorter first rows are padded
// with blanks, as in reason 7. Keep that padding when a text changes. A reason without a text
// shows as numbers, so 6 gives "ОШИБКА КАРТЫ 27-06".
std::string DenialText(std::uint8_t reason)
{
    switch (reason) {
    case 1:
        return "НЕДОСТАТОЧНО СРЕДСТВНА КАРТЕ";
    case 2:
    case 10:
        return "ПРЕВЫШЕНИЕ СУТОЧНОГОЛИМИТА";
    case 3:
        return "НАРУШЕНИЕ МИНИМАЛЬН.ОСТАТКА";
    case 4:
        return "ИСТЕК СРОК ДЕЙСТВИЯ КАРТЫ";
    case 5:
        return "КАРТА ЕЩЕ НЕ АКТИВНА";
    case 7:
        return "НЕ НАЙДЕН НУЖНЫЙ    КОШЕЛЕК";
    case 8:
        return "НЕВЕРНОЕ КОЛИЧЕСТВО К ВОЗВРАТУ";
    case 9:
        return "ПРЕВЫШЕНИЕ МЕСЯЧНОГОЛИМИТА";
    default:
        return rtl::Format("ОШИБКА КАРТЫ %.2d-%.2d  ", {27, reason});
    }
}

// The card error code for a refused service. Only with this code does DebitClientCard look up the
// refusal reason in DenialText; other codes show as a number.
constexpr std::uint8_t kCardErrServiceDenied = 27;

// Indexed by the card status, so the order of the names must follow the status values.
// StageComplete uses the table for statuses below 5 and prints larger ones as numbers.
const char* const kCardStatusNames[] = {"Не определен", "ОК", "Карта не принята", "Карта украдена",
                                        "По карте есть возврат"};

}  // namespace

// The stage number is the index into the table, so a new stage constant needs its name at the same
// position. A number outside the table comes back as digits, which keeps GetInfo usable for a
// stage nobody has named yet.
std::string StageName(std::int32_t stage)
{
    static const char* const names[] = {"Нет",
                                        "Инициализация",
                                        "Неисправен",
                                        "Смена закрыта",
                                        "Ожидание карты доступа",
                                        "Ожидание клиента",
                                        "Проверка карты",
                                        "Выбор ТРК",
                                        "Выбор топлива",
                                        "Выбор вида заказа",
                                        "Ввод литров",
                                        "Ввод суммы",
                                        "Ввод ПИН-кода",
                                        "Дебет",
                                        "Проверка заказа на сервере",
                                        "Заказ оплачен",
                                        "Заказ отменен",
                                        "Возврат",
                                        "Регистрация карты доступа",
                                        "Заказ принят",
                                        "Заказ не принят",
                                        "Заказ отменен клиентом",
                                        "Произошла ошибка"};
    if (stage < 0 || stage >= static_cast<std::int32_t>(std::size(names))) return rtl::IntToStr(stage);
    return names[stage];
}

// Builds the 22-byte record that keeps the issuer in the terminal's host data. Bytes 0 to 7 hold
// the signature, 17 to 20 the issuer with the low byte first, and 21 the CRC8 of bytes 16 to 20.
// Issuer 0x01020304 is stored as 04 03 02 01. FindVimoDrvHostData checks the same layout, so both
// must change together, or terminals already registered would no longer be recognised.
std::vector<std::uint8_t> PutVimoDrvHostData(std::uint32_t issuer)
{
    std::vector<std::uint8_t> d(22, 0);
    std::memcpy(d.data(), "Vimo", 4);
    std::memcpy(d.data() + 4, "1Drv", 4);
    d[8] = 6;
    d[16] = 1;
    for (int i = 0; i < 4; ++i) d[17 + i] = static_cast<std::uint8_t>(issuer >> (8 * i));
    d[21] = core::CountCRC8(d.data() + 16, 5);
    return d;
}

bool FindVimoDrvHostData(const std::vector<std::uint8_t>& block, std::uint32_t& issuer)
{
    // The length test comes first, since the checks below read up to byte 21. A longer block is
    // accepted and its tail ignored.
    if (block.size() < 22) return false;
    if (std::memcmp(block.data(), "Vimo", 4) != 0 || std::memcmp(block.data() + 4, "1Drv", 4) != 0) return false;
    if (block[8] != 6) return false;
    if (core::CountCRC8(block.data() + 16, 5) != block[21]) return false;
    // The output is touched only after signature, byte 8 and checksum have matched, so on false
    // the caller's value stays as it was.
    issuer = 0;
    for (int i = 0; i < 4; ++i) issuer |= static_cast<std::uint32_t>(block[17 + i]) << (8 * i);
    return true;
}

// Does not return: it throws the error that ends the current stage. The message goes to the log
// and LastError, while displayText and sound are what the customer gets from HandleException.
// Callers rely on the throw and use pointers after it without a second null check.
void EStageFailedError::Signal(const std::string& message, const std::string& displayText, std::uint8_t sound)
{
    core::Raise(EStageFailedError(message, displayText, sound));
}

// ---------------------------------------------------------------- handlers

void TVimoStageHandler::Cancelled(std::uint8_t page, const std::string& text)
{
    State = hsCancelled;
    CancelPage = page;
    CancelText = text;
}

void TVimoStageHandler::Failed(std::uint8_t page, const std::string& text)
{
    State = hsFailed;
    FailurePage = page;
    FailureText = text;
}

// Only records the failure. The text reaches the display later, when a cycle whose Poll succeeded
// lets SetNextStage turn the failed state into a message page.
void TVimoStageHandler::DoLinkLost() { Failed(28, "НЕТ СВЯЗИ С ХОСТОМ"); }

void TVimoStageHandler::DoInitialize()
{
    if (PageId != kNoPage) driver_.DoShowPage(PageId, SoundId, PageText);
}

// Calls the base version by name, so that only the page is drawn again. A virtual call would run a
// derived DoInitialize and restart the stage's timers and steps.
void TVimoStageHandler::DoReinstate() { TVimoStageHandler::DoInitialize(); }

// Resets the outcome and the default cancel and failure pages before DoInitialize, in that order,
// because a DoInitialize may already finish the stage. TVimoWaitCardHandler does so when a card is
// lying on the reader.
void TVimoStageHandler::Initialize()
{
    State = hsInitial;
    CancelPage = 23;
    CancelText.clear();
    FailurePage = 25;
    FailureText.clear();
    DoInitialize();
}

// Hands a sub-handler's unhappy end to the outer stage and returns true if there was one. A
// completed sub-handler gives false, because for the outer stage that means its next step. Only
// State is copied: the outer stage shows its own cancel or failure page, not the one set in the
// sub-handler.
bool TVimoStageHandler::PassEnd(const TVimoStageHandler& sub)
{
    if (sub.State == hsRejected || sub.State == hsCancelled || sub.State == hsFailed) {
        State = sub.State;
        return true;
    }
    return false;
}

// State becomes complete only after both exchanges with the terminal have succeeded. If a line
// error is thrown here, the stage stays where it is and the next good cycle starts again with a
// new key.
void TVimoInitialStageHandler::DoUpdateState()
{
    driver_.Note(2, driver_.Addr() + ": Инициализация...");
    driver_.UpdateDataProtectionKey();
    driver_.ReadEmitentCode();
    State = hsComplete;
}

TVimoMessageHandler::TVimoMessageHandler(TVimoDriver& driver, std::int32_t timeoutMs, std::uint8_t page)
    : TVimoStageHandler(driver), TimeoutMs(timeoutMs)
{
    PageId = page;
}

// The timer starts after the page has been sent, so the time the exchange takes does not shorten
// the message.
void TVimoMessageHandler::DoInitialize()
{
    TVimoStageHandler::DoInitialize();
    timer_.Start(driver_.Now(), TimeoutMs);
}

// Redraws the page without restarting the timer, so a message shown again does not last longer
// than first planned.
void TVimoMessageHandler::DoReinstate() { TVimoStageHandler::DoInitialize(); }

void TVimoMessageHandler::DoUpdateState()
{
    // A time-out of 0 means the message does not end by itself. FaultMessageHandler is built that
    // way: its page stays until CheckOperative or CheckShift enters another stage.
    if (TimeoutMs != 0 && timer_.Expired(driver_.Now())) State = hsComplete;
}

TVimoWaitInputHandler::TVimoWaitInputHandler(TVimoDriver& driver, TCheck check, bool entryFlag,
                                             std::uint8_t errorPage, std::uint8_t page)
    : TVimoStageHandler(driver), EntryFlag(entryFlag), check_(std::move(check)), error_(driver, 1500, errorPage)
{
    PageId = page;
}

bool TVimoWaitInputHandler::CheckInput(const std::string& input, std::string& message)
{
    return check_ ? check_(input, message) : true;
}

// Returns a single byte below 32 as its own code, so byte 3 gives 3; anything else is parsed as a
// decimal number, so "12" gives 12. An entry that is no number gives -1.
std::int32_t TVimoWaitInputHandler::GetInputAsInt() const
{
    if (Input.size() == 1 && static_cast<unsigned char>(Input[0]) < 32) return static_cast<unsigned char>(Input[0]);
    std::int32_t value = 0;
    return rtl::TryStrToInt(rtl::text::Trim(Input), value) ? value : -1;
}

// The code of the first byte only, or -1 for an empty entry. StageComplete looks it up in the key
// map to find the product.
std::int32_t TVimoWaitInputHandler::GetInputKeyCode() const
{
    return Input.empty() ? -1 : static_cast<unsigned char>(Input[0]);
}

// Clears the old entry before asking, so an answer from an earlier customer or a refused attempt
// cannot be read as the new one.
void TVimoWaitInputHandler::ShowQuestion()
{
    Input.clear();
    driver_.ShowPageWithKeys(PageId, SoundId, PageText, AllowedKeys, EntryFlag);
}

void TVimoWaitInputHandler::DoInitialize() { ShowQuestion(); }

void TVimoWaitInputHandler::DoReinstate()
{
    TVimoStageHandler::DoReinstate();
    ShowQuestion();
}

void TVimoWaitInputHandler::DoUpdateState()
{
    const std::int64_t now = driver_.Now();
    // The first update only starts the waiting time. StatusM is acted on from the following cycle,
    // after the terminal has been polled with the question on its display.
    if (State == hsInitial) {
        State = hsProcessing;
        timer_.Start(now, GetWaitInputTimeout());
        SubState = wiWaiting;
        return;
    }
    if (State != hsProcessing) return;
    // While the error page is up the terminal's menu status is ignored. When its 1500 ms have
    // passed, Initialize puts the question again and the stage starts from the beginning.
    if (SubState == wiErrorShown) {
        error_.UpdateState();
        if (error_.State == hsComplete) Initialize();
        return;
    }
    switch (driver_.StatusM) {
    case 2:
        // The timer restarts only when the sub-state changes. Under status 2 it measures how long
        // nothing has been typed; under status 3 it measures the whole entry from the first cycle
        // that saw typing, not the pause between two keys. Going back from typing to waiting
        // starts a fresh waiting time.
        if (SubState != wiWaiting) {
            SubState = wiWaiting;
            timer_.Start(now, GetWaitInputTimeout());
        } else if (timer_.Expired(now)) {
            State = hsRejected;
        }
        break;
    case 3:
        if (SubState != wiTyping) {
            SubState = wiTyping;
            timer_.Start(now, GetInputTimeout());
        } else if (timer_.Expired(now)) {
            State = hsRejected;
        }
        break;
    case 4:
        SubState = wiConfirmed;
        Confirmed();
        break;
    case 5:
        SubState = wiCancelled;
        Cancelled(23, "");
        break;
    default:
        break;
    }
}

// Fetches the entry from the terminal and checks it. A good entry is stored in Input before the
// stage completes, because StageComplete reads it from there. A refused one leaves Input empty and
// shows the error page; the stage itself goes on.
void TVimoWaitInputHandler::Confirmed()
{
    driver_.Note(1, "Input Confirmed");
    const std::string input = driver_.Connection.MenuConnection->ReadInput(IsInputEncoded());
    std::string message;
    if (CheckInput(input, message)) {
        Input = input;
        State = hsComplete;
        return;
    }
    SubState = wiErrorShown;
    error_.Initialize();
}

TVimoWaitCardHandler::TVimoWaitCardHandler(TVimoDriver& driver) : TVimoStageHandler(driver) { PageId = 13; }

// Works on the StatusC of the last status answer and costs an exchange only if a card is there.
// That exchange reads the UID, so CardUid is set whenever this returns true.
bool TVimoWaitCardHandler::CardPresented()
{
    if (driver_.StatusC != kCardPresented) return false;
    CardUid = driver_.Connection.MfCardConnection->ReadCardUID();
    return true;
}

void TVimoWaitCardHandler::DoInitialize()
{
    // The reader is told to wait for a card and the status is read at once, so that CardPresented
    // judges a fresh StatusC. A card already on the reader completes the handler here, without its
    // page being shown.
    CardUid = 0;
    driver_.Connection.MfCardConnection->WaitCard(0);
    driver_.Connection.ReadState();
    lastWaitTick_ = driver_.Now();
    if (CardPresented()) {
        State = hsComplete;
        return;
    }
    TVimoStageHandler::DoInitialize();
    // A new timer drops one left running by an earlier use of the same handler; it is started only
    // when this use has a time limit, which is 15 seconds.
    timer_ = TVimoTimer();
    if (TimeoutEnabled) timer_.Start(driver_.Now(), 15000);
}

void TVimoWaitCardHandler::DoUpdateState()
{
    if (State != hsInitial && State != hsProcessing) return;
    State = hsProcessing;
    const std::int64_t now = driver_.Now();
    // The order of the branches is the priority: a card wins over the cancel key, and both win
    // over the clock. The wait command is repeated once more than 1000 ms have passed since the
    // last one. A cycle that repeats it does not test the time-out, which is then seen one cycle
    // later.
    if (CardPresented()) {
        State = hsComplete;
    } else if (CancelByKey && driver_.StatusM == 5) {
        State = hsCancelled;
    } else if (now - lastWaitTick_ > 1000) {
        driver_.Connection.MfCardConnection->WaitCard(0);
        lastWaitTick_ = now;
    } else if (TimeoutEnabled && timer_.Expired(now)) {
        State = hsCancelled;
    }
}

TVimoWaitClientHandler::TVimoWaitClientHandler(TVimoDriver& driver) : TVimoStageHandler(driver), WaitCard(driver)
{
    PageId = 1;
}

// The idle stage sets the limits of its card wait itself: no time-out and no cancel key, so the
// terminal can stand on this page until a card comes.
void TVimoWaitClientHandler::DoInitialize()
{
    TVimoStageHandler::DoInitialize();
    WaitCard.PageId = 1;
    WaitCard.TimeoutEnabled = false;
    WaitCard.CancelByKey = false;
    WaitCard.Initialize();
}

void TVimoWaitClientHandler::DoUpdateState()
{
    // An already finished card wait is not updated again, which keeps its result until the header
    // has been read in the same cycle.
    if (WaitCard.Running()) WaitCard.UpdateState();
    if (WaitCard.State != hsComplete) return;
    driver_.DoShowPage(2, kNoSound, "");
    try {
        // Reads only the card header; the purses are loaded by the next stage. Any exception here,
        // a line error included, becomes a failed stage with a card error page and is not counted
        // by HandleException.
        driver_.OpenCard();
    } catch (const std::exception& e) {
        driver_.LastError = e.what();
        driver_.Note(2, driver_.Addr() + ": " + e.what());
        Failed(28, "ОШИБКА КАРТЫ");
        return;
    }
    // Only operator cards and purse cards lead on. StageComplete tells the two apart again and
    // sends the first to registration and the second to the card check.
    const std::int16_t type = driver_.CardHeader->GetCardType();
    if (type == terminals::kCardOperatorAccess || type == terminals::kCardPurse)
        State = hsComplete;
    else
        Failed(28, "НЕИЗВЕСТНЫЙ ТИП     КАРТЫ");
}

TVimoWaitAccessCardHandler::TVimoWaitAccessCardHandler(TVimoDriver& driver)
    : TVimoStageHandler(driver), WaitCard(driver)
{
}

// Used while the terminal has no issuer. Unlike the wait for a client, the cancel key ends it, but
// there is still no time limit.
void TVimoWaitAccessCardHandler::DoInitialize()
{
    WaitCard.PageId = 28;
    WaitCard.PageText = "ПОДНЕСИТЕ КАРТУ     ДОСТУПА";
    WaitCard.TimeoutEnabled = false;
    WaitCard.CancelByKey = true;
    WaitCard.Initialize();
}

void TVimoWaitAccessCardHandler::DoUpdateState()
{
    if (WaitCard.Running()) WaitCard.UpdateState();
    if (WaitCard.State == hsCancelled) {
        Cancelled(CancelPage, CancelText);
        return;
    }
    if (WaitCard.State != hsComplete) return;
    driver_.DoShowPage(2, kNoSound, "");
    try {
        driver_.OpenCard();
    } catch (const std::exception& e) {
        driver_.LastError = e.what();
        Failed(28, "ОШИБКА ЧТЕНИЯ КАРТЫ");
        return;
    }
    if (driver_.CardHeader->GetCardType() != terminals::kCardOperatorAccess) {
        driver_.LastError = "Вместо карты оператора преъявлена карта другого типа";
        // The header of the wrong card is dropped here, because OpenCard keeps an existing header
        // and would otherwise judge the next card by it.
        driver_.CardHeader.reset();
        Failed(28, "НЕВЕРНЫЙ ТИП КАРТЫ");
        return;
    }
    State = hsComplete;
}

// One handler serves two stages and Mode tells them apart: asking the host before the debit, and
// reporting the paid order after it. Mode has to be set before Initialize, which chooses the
// request by it.
TVimoCheckOrderHandler::TVimoCheckOrderHandler(TVimoDriver& driver) : TVimoStageHandler(driver) { PageId = 12; }

void TVimoCheckOrderHandler::DoInitialize()
{
    TVimoStageHandler::DoInitialize();
    TVimoOrder& order = driver_.CurrentOrder;
    const std::string cardNumber = driver_.ClientCard ? TNrCardControl::CardNoStr(*driver_.ClientCard) : "";
    if (Mode == coOpenOrder) {
        inUse_ = &OpenOrderRequest;
    } else {
        inUse_ = &OrderPayedRequest;
        OrderPayedRequest.Price = driver_.DebitPrice;
        OrderPayedRequest.Volume = driver_.DebitVolume;
        OrderPayedRequest.Amount = driver_.DebitAmount;
        // With receipts printed at the end of fuelling, the host gets an empty receipt now. The
        // real one stays in the order, from where OrderFinished returns it later.
        OrderPayedRequest.Receipt =
            driver_.Settings && driver_.Settings->PrintCardCheckWhenOrderFinished ? "" : driver_.DebitReceipt;
        OrderPayedRequest.CopyData(static_cast<std::int32_t>(driver_.DebitRefundData.size()),
                                   driver_.DebitRefundData.data());
        order.Receipt = driver_.DebitReceipt;
    }
    // The request points to CurrentOrder and is not a copy, so the host's answer, such as Accepted
    // and the reject reason, is read from the order itself in the next update. Without a callback
    // thread the answer counts as refused.
    inUse_->Result = 0;
    inUse_->CardId = order.CardId;
    inUse_->CardNumber = cardNumber;
    inUse_->Order = &order;
    answer_ = driver_.CallbackThread ? driver_.CallbackThread->PerformRequest(*inUse_) : kRequestRefused;
}

void TVimoCheckOrderHandler::DoUpdateState()
{
    TVimoOrder& order = driver_.CurrentOrder;
    // The host's answer counts as much as its reason: a paid order the host
    // answers with an error is no accepted order, whatever the flag says.
    const bool accepted = order.Accepted && (Mode == coOpenOrder || answer_ == 0);
    // An error answer of the terminal during the stage has failed it
    // already (page 28, "ОШИБКА T" and the code): that stays what the
    // customer sees. Only a paid order the host took is carried on, since
    // its money has moved.
    const bool failed = State == hsFailed;
    if (accepted && !(failed && Mode == coOpenOrder)) {
        State = hsComplete;
        return;
    }
    if (!accepted) {
        // An order the host still holds as open (an error answer with no
        // reason) is cancelled at the host when the stage ends.
        if (Mode == coOrderPayed) driver_.RefundRefusedDebit();
        driver_.CancelReasonCode = order.RejectReasonCode;
        driver_.CancelReasonText = order.RejectReasonText;
    }
    if (!failed) State = hsRejected;
}

TVimoCardHandler::TVimoCardHandler(TVimoDriver& driver)
    : TVimoStageHandler(driver),
      PinInput(
          driver, [this](const std::string& input, std::string& message) { return CheckPin(input, message); }, true,
          22, 5),
      WaitCard(driver)
{
}

// Refuses every entry, so PinInput can complete only where the handler puts its own check in place
// of this one.
bool TVimoCardHandler::CheckPin(const std::string&, std::string& message)
{
    message = "ОШИБКА ДРАЙВЕРА";
    return false;
}

// A PIN of 0 on the card means that it has none, and a card that is not loaded counts as having
// none either.
bool TVimoCardHandler::LoadedCardHasPin() const
{
    return driver_.ClientCard && driver_.ClientCard->GetClientPin() != 0;
}

// Compares as numbers, so blanks around the entry and leading zeros do not matter: "0042" matches
// 42. A card without a PIN matches any entry, and an entry that is no number matches no PIN.
bool TVimoCardHandler::ClientPinMatches(const std::string& input, std::string&)
{
    if (!LoadedCardHasPin()) return true;
    std::int64_t value = 0;
    return rtl::TryStrToInt64(rtl::text::Trim(input), value) &&
           value == static_cast<std::int64_t>(driver_.ClientCard->GetClientPin());
}

// Ignores the page and text it is given, so that every way of breaking off the registration shows
// the same message. The calls with 0 and an empty text below rely on this.
void TVimoRegAccessCardHandler::Cancelled(std::uint8_t, const std::string&)
{
    TVimoStageHandler::Cancelled(28, "РЕГИСТРАЦИЯ ОТМЕНЕНА");
}

void TVimoRegAccessCardHandler::DoInitialize()
{
    SubState = reg_Initial;
    PinInput.Input.clear();
    PinInput.State = hsInitial;
    // Codes from an earlier operator card are dropped at the start, so RegisterAccessCard can only
    // work with codes loaded in this run.
    driver_.OperatorCodes.reset();
    WaitCard.CancelByKey = true;
}

void TVimoRegAccessCardHandler::DoReinstate()
{
    // Only the step that has something on the display is shown again; the other steps finish
    // within a cycle and draw their own page.
    if (SubState == reg_InputPin) PinInput.Reinstate();
    if (SubState == reg_WaitCardForRead) WaitCard.Reinstate();
}

void TVimoRegAccessCardHandler::DoUpdateState()
{
    // One step per cycle: ask for the PIN, wait for the card, then load and register it. The PIN
    // comes before the card because LoadOperatorCard needs it to read the codes. The wait page is
    // replaced in the cycle before the loading starts, so the customer sees it during the
    // exchanges.
    switch (SubState) {
    case reg_Initial:
        SubState = reg_InputPin;
        PinInput.Initialize();
        break;
    case reg_InputPin:
        PinInput.UpdateState();
        if (PinInput.State == hsComplete) {
            std::int64_t pin = 0;
            Pin = rtl::TryStrToInt64(rtl::text::Trim(PinInput.Input), pin) ? static_cast<std::uint64_t>(pin) : 0;
            SubState = reg_WaitCardForRead;
            WaitCard.PageId = 13;
            WaitCard.TimeoutEnabled = true;
            WaitCard.Initialize();
        } else if (!PinInput.Running()) {
            Cancelled(0, "");
        }
        break;
    case reg_WaitCardForRead:
        if (WaitCard.Running()) WaitCard.UpdateState();
        if (WaitCard.State == hsComplete) {
            SubState = reg_RegAccessCard;
            driver_.DoShowPage(3, kNoSound, "");
        } else if (WaitCard.State == hsCancelled) {
            Cancelled(0, "");
        } else {
            PassEnd(WaitCard);
        }
        break;
    case reg_RegAccessCard:
        LoadAccessCard();
        if (RegisterAccessCard())
            State = hsComplete;
        else
            Failed(28, "ОШИБКА РЕГИСТРАЦИИ");
        break;
    default:
        break;
    }
}

// Reads the header again rather than using the one from the waiting stage, because the card may
// have been changed while the PIN was typed. A failure is logged and noted in LastError here, then
// passed on, so that HandleException can show the text of an EStageFailedError.
void TVimoRegAccessCardHandler::LoadAccessCard()
{
    try {
        driver_.CardHeader = driver_.Connection.NrCardConnection->OpenCard();
        if (driver_.CardHeader->GetCardType() != terminals::kCardOperatorAccess)
            EStageFailedError::Signal("Неверный тип карты", "НЕВЕРНЫЙ ТИП КАРТЫ  ", kSoundCardError);
        driver_.OperatorCodes = driver_.Connection.NrCardConnection->LoadOperatorCard(0, driver_.CardHeader.get(), Pin);
    } catch (const std::exception& e) {
        driver_.LastError = std::string("Ошибка загрузки карты оператора: ") + e.what();
        driver_.Note(2, driver_.AddrX() + ": Ошибка загрузки карты оператора: " + e.what());
        throw;
    }
}

bool TVimoRegAccessCardHandler::RegisterAccessCard()
{
    if (!driver_.OperatorCodes) return false;
    try {
        const std::uint32_t issuer = driver_.CardHeader->GetEmitentCode();
        // The issuer is written to the terminal first, then the card key. IssuerCode follows only
        // when both have succeeded, because a non-zero IssuerCode is what makes the driver wait
        // for clients instead of an operator card. The operator codes are released as soon as the
        // key is stored.
        driver_.WriteEmitentCode(issuer);
        driver_.Connection.MfCardConnection->StoreCardKey(2, 1, driver_.OperatorCodes->GetCode(3));
        driver_.OperatorCodes.reset();
        driver_.IssuerCode = issuer;
        return true;
    } catch (const std::exception& e) {
        driver_.LastError = e.what();
        driver_.Note(2, driver_.AddrX() + ": Ошибка регистрации карты оператора: " + e.what());
        return false;
    }
}

// The refund parameters are cleared because the status request points to them: what they hold
// after the host's answer must belong to this card.
void TVimoCheckClientCardHandler::DoInitialize()
{
    TVimoStageHandler::DoInitialize();
    SubState = chk_LoadClientCard;
    CardStatus = kCardStatusUnknown;
    driver_.RefundParams.Clear();
    driver_.DoShowPage(2, kNoSound, "");
}

void TVimoCheckClientCardHandler::DoUpdateState()
{
    if (SubState == chk_LoadClientCard) {
        try {
            driver_.LoadClientCard();
        } catch (const std::exception& e) {
            driver_.LastError = std::string("Ошибка проверки карты клиента: ") + e.what();
            driver_.Note(2, driver_.AddrX() + ": Ошибка проверки карты клиента: \"" + e.what() + "\"");
            Failed(28, "ОШИБКА КАРТЫ");
            return;
        }
        // The host is asked in this cycle and its answer judged in the next. The request starts
        // with the status unknown, so if nobody fills it in the card is rejected. Without a host
        // that supports the question, the card counts as good.
        if (driver_.CallbackThread && driver_.CallbackThread->SupportsRequest(kRequestQueryCardStatus)) {
            const TVimoClientCardImpl& card = *driver_.ClientCard;
            StatusRequest.Refund = &driver_.RefundParams;
            StatusRequest.CardId = card.Uid();
            StatusRequest.CardVersion = card.GetCardVersion();
            StatusRequest.CardNumber = TNrCardControl::CardNoStr(card);
            StatusRequest.Issuer = static_cast<std::int32_t>(card.GetEmitentCode());
            StatusRequest.AccountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
            StatusRequest.ClientCode = card.GetClientCode();
            StatusRequest.CardStatus = kCardStatusUnknown;
            driver_.CallbackThread->PerformRequest(StatusRequest);
            SubState = chk_QueryCardStatus;
        } else {
            CardStatus = kCardStatusOk;
            State = hsComplete;
        }
        return;
    }
    CardStatus = StatusRequest.CardStatus;
    // A card with a refund due also completes the stage. StageComplete then decides whether the
    // refund is a stage of its own or is done silently together with the debit.
    State = CardStatus == kCardStatusOk || CardStatus == kCardStatusRefund ? hsComplete : hsRejected;
}

void TVimoDebitClientCardHandler::DoInitialize()
{
    TVimoStageHandler::DoInitialize();
    SubState = dbt_Initial;
    PinInput.Input.clear();
}

void TVimoDebitClientCardHandler::DoReinstate()
{
    if (SubState == dbt_WaitCardForRead || SubState == dbt_WaitCardForWrite)
        WaitCard.Reinstate();
    else if (SubState == dbt_InputPin)
        PinInput.Reinstate();
    else
        TVimoStageHandler::DoReinstate();
}

// Chooses the step after the card data is known: the PIN if the card has one, otherwise straight
// to the wait for the card. That wait costs nothing for a card still on the reader, since its
// Initialize completes at once.
void TVimoDebitClientCardHandler::AfterCardLoaded()
{
    if (LoadedCardHasPin()) {
        SubState = dbt_InputPin;
        PinInput.Initialize();
    } else {
        SubState = dbt_WaitCardForWrite;
        WaitCard.PageId = 13;
        WaitCard.TimeoutEnabled = true;
        WaitCard.CancelByKey = false;
        WaitCard.Initialize();
    }
}

void TVimoDebitClientCardHandler::DoUpdateState()
{
    switch (SubState) {
    case dbt_Initial:
        AfterCardLoaded();
        break;
    case dbt_WaitCardForRead:
        if (WaitCard.Running()) WaitCard.UpdateState();
        if (WaitCard.State == hsComplete)
            SubState = dbt_ReadCard;
        else
            PassEnd(WaitCard);
        break;
    case dbt_ReadCard:
        driver_.DoShowPage(2, kNoSound, "");
        PageId = 2;
        try {
            driver_.LoadClientCard();
        } catch (const std::exception& e) {
            driver_.Note(2, driver_.AddrX() + ": Ошибка дебета карты. Не удалось считать карту: \"" + e.what() + "\"");
            Failed(28, "ОШИБКА КАРТЫ");
            return;
        }
        AfterCardLoaded();
        break;
    case dbt_InputPin:
        PinInput.UpdateState();
        if (PinInput.State == hsComplete) {
            SubState = dbt_WaitCardForWrite;
            WaitCard.PageId = 13;
            WaitCard.TimeoutEnabled = true;
            WaitCard.Initialize();
        } else {
            PassEnd(PinInput);
        }
        break;
    case dbt_WaitCardForWrite:
        // An extra status exchange brings StatusC up to date just before the card wait looks at
        // it, so a card taken away since the start of the cycle is noticed.
        driver_.Connection.ReadState();
        if (WaitCard.Running()) WaitCard.UpdateState();
        if (WaitCard.State == hsComplete)
            SubState = dbt_DebitCard;
        else
            PassEnd(WaitCard);
        break;
    case dbt_DebitCard:
        // The page is drawn before the debit because the exchanges with the card block the cycle.
        // The 1500 ms wait afterwards blocks it too, and keeps the page readable before the next
        // stage draws its own.
        driver_.DoShowPage(14, kNoSound, "");
        if (!driver_.DebitClientCard()) {
            Failed(28, "ОШИБКА КАРТЫ");
            return;
        }
        driver_.Wait(1500);
        State = hsComplete;
        break;
    default:
        break;
    }
}

void TVimoRefundClientCardHandler::DoInitialize()
{
    SubState = ref_Initial;
    PinInput.Input.clear();
}

void TVimoRefundClientCardHandler::DoReinstate()
{
    if (SubState == ref_WaitCardForRead || SubState == ref_WaitCardForWrite)
        WaitCard.Reinstate();
    else if (SubState == ref_InputPin)
        PinInput.Reinstate();
    else
        TVimoStageHandler::DoReinstate();
}

void TVimoRefundClientCardHandler::DoUpdateState()
{
    // Prepares the card wait for either card step. The settings are repeated each time, because
    // the same WaitCard serves both steps and Initialize keeps them as they are.
    auto waitCard = [this](std::uint8_t next) {
        SubState = next;
        WaitCard.PageId = 13;
        WaitCard.TimeoutEnabled = true;
        WaitCard.CancelByKey = false;
        WaitCard.Initialize();
    };
    switch (SubState) {
    case ref_Initial:
        waitCard(ref_WaitCardForRead);
        break;
    case ref_WaitCardForRead:
        if (WaitCard.Running()) WaitCard.UpdateState();
        if (WaitCard.State == hsComplete)
            SubState = ref_ReadCard;
        else
            PassEnd(WaitCard);
        break;
    case ref_ReadCard:
        try {
            driver_.LoadClientCard();
        } catch (const std::exception& e) {
            driver_.Note(2, driver_.AddrX() + ": Не удалось считать карту перед возвратом: \"" + e.what() + "\"");
            return;  // tried again at the next cycle
        }
        // Without a PIN the refund follows directly on the reading, as the card has just been
        // there. With a PIN the customer may have taken it away while typing, so the handler waits
        // for it once more.
        if (LoadedCardHasPin()) {
            SubState = ref_InputPin;
            PinInput.Initialize();
        } else {
            SubState = ref_RefundCard;
        }
        break;
    case ref_InputPin:
        PinInput.UpdateState();
        if (PinInput.State == hsComplete)
            waitCard(ref_WaitCardForWrite);
        else
            PassEnd(PinInput);
        break;
    case ref_WaitCardForWrite:
        if (WaitCard.Running()) WaitCard.UpdateState();
        if (WaitCard.State == hsComplete)
            SubState = ref_RefundCard;
        else
            PassEnd(WaitCard);
        break;
    case ref_RefundCard: {
        driver_.DoShowPage(28, kSoundRefund, "ВОЗВРАТ НА КАРТУ    ЖДИТЕ...");
        // RefundClientCard reports failure by returning false and has filled LastError by then.
        // The host hears of the refund only after the card has been written, and the request
        // carries the receipt of that write.
        if (!driver_.RefundClientCard()) {
            Failed(28, "ОШИБКА КАРТЫ");
            return;
        }
        if (driver_.CallbackThread && driver_.CallbackThread->SupportsRequest(kRequestRefundPerformed)) {
            const TVimoClientCardImpl& card = *driver_.ClientCard;
            RefundPerformedRequest.CardId = card.Uid();
            RefundPerformedRequest.CardNumber = TNrCardControl::CardNoStr(card);
            RefundPerformedRequest.Refund = &driver_.RefundParams;
            RefundPerformedRequest.Receipt = driver_.RefundReceipt;
            RefundPerformedRequest.AccountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
            RefundPerformedRequest.ClientCode = card.GetClientCode();
            driver_.CallbackThread->PerformRequest(RefundPerformedRequest);
            SubState = ref_NotifyRefundPerformed;
        } else {
            State = hsComplete;
        }
        break;
    }
    case ref_NotifyRefundPerformed:
        State = hsComplete;
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------ driver

TVimoDriver::TVimoDriver()
{
    // Every answer passes through ConnAnswer, also those of exchanges made deep inside a handler,
    // so the status bytes stay current without a handler fetching them itself.
    Connection.OnAnswer = [this](TVimoConnection&, const TNirtFrameExt& answer) { ConnAnswer(answer); };
    CurrentOrder.Clear();
    CancelledOrder.Clear();
    OrderCancelledRequest.Order = &CancelledOrder;
}

TVimoDriver::~TVimoDriver()
{
    // The callback thread goes first: a request it performs points into us.
    if (CallbackThread) CallbackThread->Stop();
    CallbackThread.reset();
}

std::int64_t TVimoDriver::Now() const
{
    // The fallback is a steady clock: only differences of its values mean anything, and a change
    // of the system time does not disturb the timers.
    if (Clock) return Clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Blocks the caller, and with it the driver's cycle. Tests can supply Sleep together with Clock to
// pass these pauses without real time.
void TVimoDriver::Wait(std::int32_t ms)
{
    if (Sleep)
        Sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TVimoDriver::Note(int level, const std::string& text) const
{
    if (Log) Log(level, "VMO", text);
}

std::string TVimoDriver::Addr() const { return rtl::Format("%.2d", {Connection.Address}); }
std::string TVimoDriver::AddrX() const { return rtl::Format("%.2x", {Connection.Address}); }

void TVimoDriver::InitDriver(core::TComChannel* port, std::uint8_t address, TVimoConfig* settings,
                             const std::vector<std::string>& commandLine)
{
    Connection.Port = port;
    Connection.Address = address;
    // The connection's pauses and waits run on the driver's clock too.
    if (Clock) Connection.Clock = Clock;
    if (Sleep) Connection.Sleep = Sleep;
    if (Log) Connection.Log = Log;
    Settings = settings;
    Initialised = true;
    for (const std::string& arg : commandLine) {
        // Takes the issuer from the two characters after "vec:", so "vec:12" gives issuer 12.
        // Arguments that are too short, not numeric or zero are passed over, and the first usable
        // one wins. The flag set here makes ReadEmitentCode leave the terminal's record unread.
        if (arg.size() < 6 || arg.compare(0, 4, "vec:") != 0) continue;
        std::int32_t issuer = 0;
        if (rtl::TryStrToInt(arg.substr(4, 2), issuer) && issuer != 0) {
            IssuerCode = static_cast<std::uint32_t>(issuer);
            IssuerFromCommandLine = true;
            break;
        }
    }
    auto check = [](bool (*f)(const std::string&, std::string&)) { return TVimoWaitInputHandler::TCheck(f); };
    InitialHandler = std::make_unique<TVimoInitialStageHandler>(*this);
    WaitAccessCardHandler = std::make_unique<TVimoWaitAccessCardHandler>(*this);
    WaitClientHandler = std::make_unique<TVimoWaitClientHandler>(*this);
    RegAccessCardHandler = std::make_unique<TVimoRegAccessCardHandler>(*this);
    CheckClientCardHandler = std::make_unique<TVimoCheckClientCardHandler>(*this);
    RefundHandler = std::make_unique<TVimoRefundClientCardHandler>(*this);
    PumpInputHandler = std::make_unique<TVimoWaitInputHandler>(*this, check(NonNegativeInt), false, 17, 6);
    const bool numKeys = Settings && Settings->SelectProdsByNumKeys;
    ProductInputHandler = std::make_unique<TVimoWaitInputHandler>(
        *this, [](const std::string& input, std::string&) { return !input.empty(); }, false, 18, numKeys ? 29 : 7);
    if (numKeys) ProductInputHandler->SetAllowedKeys(Settings->KeyMap.NumKeyProdCodesStr());
    // The keys mean 1 for a full tank, 2 for a volume and 3 for an amount, as StageComplete reads
    // them. The check accepts all three; which of them the customer can press is set by
    // PetrolSelected from the preset type.
    PresetTypeInputHandler = std::make_unique<TVimoWaitInputHandler>(
        *this,
        [](const std::string& input, std::string&) {
            const std::string t = rtl::text::Trim(input);
            return t == "1" || t == "2" || t == "3";
        },
        false, 19, 9);
    VolumeInputHandler = std::make_unique<TVimoWaitInputHandler>(*this, check(NonNegativeInt), true, 20, 10);
    AmountInputHandler = std::make_unique<TVimoWaitInputHandler>(*this, check(NonNegativeInt), true, 21, 11);
    MessageHandler = std::make_unique<TVimoMessageHandler>(*this, 2000, 16);
    FaultMessageHandler = std::make_unique<TVimoMessageHandler>(*this, 0, 8);
    CheckOrderHandler = std::make_unique<TVimoCheckOrderHandler>(*this);
    DebitHandler = std::make_unique<TVimoDebitClientCardHandler>(*this);
}

void TVimoDriver::SetCallback(TVimoCallback* callback)
{
    // The thread is created once. Later calls leave the first thread and its callback in place.
    if (!CallbackThread)
        CallbackThread = std::make_unique<TVimoCallbackThread>(callback, [this](int level, const std::string& text) {
            Note(level, AddrX() + ": " + text);
        });
}

void TVimoDriver::SetNrCardCtl(TNrCardControl* control)
{
    CardControl = control;
    if (!control) return;
    // Both hooks keep a plain pointer or this, so the card control must stay alive as long as
    // cards can be loaded, and the driver as long as the control can store one.
    control->OnStoreClientCard = [this](terminals::TClientCard& card) { OnStoreClientCard(card); };
    Connection.NrCardConnection->Interface.PostLoadHook = [control](terminals::TClientCard& card) {
        control->PostLoadClientCard(card);
    };
}

void TVimoDriver::OpenShift()
{
    // Only sets flags; the stage changes in CheckShift at the next good cycle. Of two quick calls
    // the last one counts, since each clears the other's flag.
    OpenShiftPending = true;
    CloseShiftPending = false;
}

void TVimoDriver::CloseShift()
{
    CloseShiftPending = true;
    OpenShiftPending = false;
}

void TVimoDriver::ShutDown()
{
    // Leaving page 0 on the display is a best effort: a terminal that does not answer must not
    // stop the shutdown.
    try {
        DoShowPage(0, kNoSound, "");
    } catch (...) {
    }
}

void TVimoDriver::UpdateState()
{
    if (!Initialised) return;
    // The last barrier for the caller's loop. DoUpdateState already handles standard exceptions,
    // so what ends here is anything else, or an error thrown while one was being handled.
    try {
        DoUpdateState();
    } catch (...) {
    }
}

// Sixteen random decimal digits, the full length of the key, so the connection has nothing to pad.
// RandomDigits replaces the source when it is set, which gives tests a known key.
std::string TVimoDriver::GenDataProtectionKey()
{
    if (RandomDigits) return RandomDigits();
    std::random_device source;
    std::uniform_int_distribution<int> digit(0, 9);
    std::string key;
    for (int i = 0; i < 16; ++i) key += static_cast<char>('0' + digit(source));
    return key;
}

void TVimoDriver::UpdateDataProtectionKey() { Connection.WriteDataProtectionKey(GenDataProtectionKey()); }

void TVimoDriver::ReadEmitentCode()
{
    if (IssuerFromCommandLine) {
        // An issuer from the command line serves cards no operator card
        // registered on this terminal: say so at every start.
        Note(1, rtl::Format("%.2d: Эмитент %d задан ключом командной строки; регистрация картой оператора не "
                            "выполнялась",
                            {Connection.Address, IssuerCode}));
        return;
    }
    std::uint32_t issuer = 0;
    // If the terminal holds no valid record, IssuerCode keeps its value. While that is 0,
    // StageComplete sends the driver to the wait for an operator card.
    if (FindVimoDrvHostData(Connection.ReadHostData(), issuer)) IssuerCode = issuer;
}

void TVimoDriver::WriteEmitentCode(std::uint32_t issuer)
{
    const std::vector<std::uint8_t> record = PutVimoDrvHostData(issuer);
    Connection.WriteHostData(record.data(), static_cast<std::int32_t>(record.size()));
}

// A page without a question: no key list, and input flags of 0. Questions go through
// ShowPageWithKeys.
void TVimoDriver::DoShowPage(std::uint8_t page, std::uint8_t sound, const std::string& text)
{
    Connection.MenuConnection->ShowPage(page, sound, nullptr, 0, 0, 0, text);
    Note(2, Addr() + ": [" + vimo::PageText(page, text) + "]");
}

// The key list kind is 2 with a list and 0 without one, so an empty list does not mean that no key
// is allowed. Each key is cut to one byte. entryFlag works in reverse: true sends input flags 0,
// false sends 1.
void TVimoDriver::ShowPageWithKeys(std::uint8_t page, std::uint8_t sound, const std::string& text,
                                   const TIntList& keys, bool entryFlag)
{
    std::vector<std::uint8_t> codes;
    for (std::int32_t key : keys.Items()) codes.push_back(static_cast<std::uint8_t>(key));
    Connection.MenuConnection->ShowPage(page, sound, codes.data(), static_cast<std::int32_t>(codes.size()),
                                        codes.empty() ? 0 : 2, entryFlag ? 0 : 1, text);
    Note(2, Addr() + ": [" + vimo::PageText(page, text) + "]");
}

void TVimoDriver::OpenCard()
{
    // Keeps a header that is already open, so several stages can ask for it without reading the
    // card again. FreeClientCard or the loading of the card ends its life.
    if (!CardHeader) CardHeader = Connection.NrCardConnection->OpenCard();
}

// Reads the card only when none is loaded, so later stages of the same visit can call it again at
// little cost. The header moves into the loaded card. A card of another issuer is released before
// the error is raised, so it cannot be taken for a valid one afterwards.
void TVimoDriver::LoadClientCard()
{
    if (!ClientCard) {
        ClientCard = Connection.NrCardConnection->LoadClientCard(0, std::move(CardHeader));
        CardHeader.reset();
    }
    if (ClientCard->GetEmitentCode() != IssuerCode) {
        const std::uint32_t issuer = ClientCard->GetEmitentCode();
        ClientCard.reset();
        core::Raise(terminals::ECardError(terminals::kCardErrGeneric,
                                          rtl::Format("Карты эмитента %d не обслуживаются", {issuer})));
    }
    // Kept refunds go onto the card before its information is collected, so LastCardInfo already
    // shows the balances after them.
    ApplyPendingRefunds();
    RefreshCardInfo();
}

void TVimoDriver::RefreshCardInfo()
{
    if (!ClientCard) return;
    rtl::TStringList lines;
    ClientCard->FillInfo(lines, false);
    LastCardInfo.clear();
    for (std::int32_t i = 0; i < lines.Count(); ++i) LastCardInfo.push_back(lines.Strings(i));
}

void TVimoDriver::FreeClientCard()
{
    ClientCard.reset();
    CardHeader.reset();
}

// The way by which the card control writes a client card. The cast requires that each card handed
// in is a TVimoClientCardImpl. A failed write is tried up to five times, and the fifth error goes
// to the caller.
void TVimoDriver::OnStoreClientCard(terminals::TClientCard& card)
{
    auto& vimoCard = static_cast<TVimoClientCardImpl&>(card);
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1) Note(2, "Повтор записи на карту №" + rtl::IntToStr(attempt));
        try {
            Connection.NrCardConnection->UpdateClientCard(vimoCard);
            if (&card == ClientCard.get()) RefreshCardInfo();
            break;
        } catch (const EVimoError& e) {
            // This terminal error is not worth repeating: the status is refreshed by a Poll and
            // the error passed on at once.
            if (e.ErrorType() == kVimoErrTerminal && e.Code() == 516) {
                Poll();
                throw;
            }
            Note(2, e.what());
            if (attempt >= 5) throw;
        } catch (const std::exception& e) {
            Note(2, e.what());
            if (attempt >= 5) throw;
        }
    }
}

void TVimoDriver::ConnAnswer(const TNirtFrameExt& answer)
{
    if (answer.GetCommand() == kAnsStatus && answer.GetDataLength() >= 4) {
        const std::uint8_t d = answer.GetDataByte(0), c = answer.GetDataByte(1), s = answer.GetDataByte(2),
                           m = answer.GetDataByte(3);
        // A terminal that sends only four status bytes gets 255 for the fifth. CheckOperative
        // treats just 0 as a fault there, so such a terminal still counts as working.
        const std::uint8_t k = answer.GetDataLength() >= 5 ? answer.GetDataByte(4) : 255;
        // Only a change is logged and stored; otherwise each poll would add a line to the log.
        if (d != StatusD || c != StatusC || s != StatusS || m != StatusM || k != StatusK) {
            Note(2, rtl::Format("%.2x: [d:%.2x c:%.2x s:%.2x m:%.2x k:%.2x]", {Connection.Address, d, c, s, m, k}));
            StatusD = d;
            StatusC = c;
            StatusS = s;
            StatusM = m;
            StatusK = k;
        }
    } else if (answer.GetCommand() == kCmdErrorAnswer && answer.GetDataLength() >= 2) {
        const std::uint16_t code = answer.GetDataWord(0);
        if (code == 514 || code == 515) UpdateDataProtectionKey();
    }
}

bool TVimoDriver::Poll()
{
    // The destructor sets PollDone on every way out, also when an exchange throws. Without it
    // GetInfo would sit out its full two seconds whenever the link is down.
    struct PollDoneMark {
        TVimoDriver& d;
        ~PollDoneMark() { d.PollDone = true; }
    } mark{*this};
    const TVimoStatus state = Connection.ReadState();
    // One good status answer is enough to restore the link and clear the error count, so only
    // failures in a row add up to a lost link.
    LinkUp = true;
    LinkErrorCount = 0;
    // Identity and versions are read once. The flag is set last, so if one of these exchanges
    // fails the next poll reads them all again.
    if (!DeviceInfoRead) {
        TerminalUid = Connection.GetUID();
        ProtocolVersion = Connection.ReadProtocolVersion();
        DeviceInfo = Connection.ReadDeviceInfo();
        if (ProtocolVersion != kSimpleProtocol) {
            MenuVersion = Connection.MenuConnection->ReadVersion();
            SoundVersion = Connection.SoundConnection->ReadVersion();
        }
        DeviceInfoRead = true;
    }
    // After a restart the terminal needs the pause, the flag reset and a new data key before
    // anything else. False ends the cycle, so the stage goes on only after a later poll that no
    // longer reports the flag. With hardware version 0 or 1 the channel is held for the three
    // seconds.
    if (state.PowerOn()) {
        if (DeviceInfo.HardwareVersion <= 1) {
            Connection.ClaimPort();
            Wait(3000);
            Connection.ReleasePort();
        }
        if (!PowerOnLogged) {
            // Logged once per restart, although the flag may be seen in several polls before the
            // reset takes effect.
            Note(2, AddrX() + ": POWER ON");
            PowerOnLogged = true;
        }
        Connection.ResetPowerOnFlag();
        UpdateDataProtectionKey();
        Connection.ReadState();
        return false;
    }
    PowerOnLogged = false;
    if (StatusS == 3) return false;
    if (InfoRequested) {
        const TVimoHeatingInfo heating = Connection.ReadHeatingInfo();
        Temperature = heating.Temperature;
        HeatingOn = heating.HeatingOn;
        InfoRequested = false;
    }
    return true;
}

// Judges the status bytes and, in a fault, shows the page with their values. Going by both stage
// and text, it draws the page again only when something has changed: C0 M2 S2 K2 followed by C0 M0
// S2 K2 gives a second page, an unchanged fault does not.
bool TVimoDriver::CheckOperative()
{
    const bool operative = StatusC != 0 && StatusM != 0 && StatusM != 1 && StatusS != 0 && StatusS != 1 &&
                           StatusK != 0;
    if (!operative) {
        const std::string text = rtl::Format("(C%d M%d S%d K%d)", {StatusC, StatusM, StatusS, StatusK});
        if (Stage != stFault || text != faultText_) {
            Note(1, Addr() + ": Терминал неисправен: " + text);
            faultText_ = text;
            FaultMessageHandler->PageId = 8;
            FaultMessageHandler->PageText = text;
            EnterStage(stFault, FaultMessageHandler.get());
            FaultMessageHandler->Initialize();
        }
        return false;
    }
    if (MenuVersion <= 256 && Settings && Settings->SelectProdsByNumKeys) {
        static const std::string kText = "НЕОБХОДИМО ОБНОВИТЬ ВЕРСИЮ МЕНЮ         ";
        if (!MenuWarningGiven) {
            Note(1, Addr() + ": Необходимо обновить версию меню");
            MenuWarningGiven = true;
        }
        if (Stage != stFault || faultText_ != kText) {
            faultText_ = kText;
            FaultMessageHandler->PageId = 28;
            FaultMessageHandler->PageText = kText;
            EnterStage(stFault, FaultMessageHandler.get());
            FaultMessageHandler->Initialize();
        }
        return false;
    }
    // The fault is over. The driver starts again from initialization and does not resume the
    // interrupted stage, which also gives the terminal a new data key.
    if (Stage == stFault) {
        faultText_.clear();
        EnterStage(stInitialization, InitialHandler.get());
        InitialHandler->Initialize();
    }
    return true;
}

bool TVimoDriver::CheckShift()
{
    // exchange takes the request and clears it in one step, so a call from another thread between
    // test and clearing is not lost. While the shift is closed the result is false and no handler
    // is updated.
    if (CloseShiftPending.exchange(false)) {
        FaultMessageHandler->PageId = 0;
        FaultMessageHandler->PageText.clear();
        EnterStage(stShiftClosed, FaultMessageHandler.get());
        FaultMessageHandler->Initialize();
    } else if (OpenShiftPending.exchange(false)) {
        EnterStage(stInitialization, InitialHandler.get());
        InitialHandler->Initialize();
    }
    return Stage != stShiftClosed;
}

void TVimoDriver::EnterStage(std::uint8_t stage, TVimoStageHandler* handler)
{
    Stage = stage;
    CurrentHandler = handler;
}

void TVimoDriver::DoUpdateState()
{
    // The order matters: the checks need the status that Poll has just read, and a handler runs
    // only on a working terminal with an open shift. CurrentHandler is set whenever Stage is not
    // stNone, because EnterStage sets both.
    try {
        if (!Poll()) return;
        if (!CheckOperative() || !CheckShift()) return;
        if (Stage == stNone) {
            EnterStage(stInitialization, InitialHandler.get());
            InitialHandler->Initialize();
            return;
        }
        CurrentHandler->UpdateState();
        if (!CurrentHandler->Running()) SetNextStage();
    } catch (const std::exception& e) {
        HandleException(e);
    }
}

void TVimoDriver::SetNextStage()
{
    if (!CurrentHandler) {
        EnterStage(stWaitClient, WaitClientHandler.get());
    } else {
        switch (CurrentHandler->State) {
        case hsComplete:
            // The four outcome methods start the next handler themselves, hence the returns. Only
            // the branch without a handler reaches the Initialize at the end.
            StageComplete();
            return;
        case hsRejected:
            StageRejected();
            return;
        case hsCancelled:
            StageCancelled();
            return;
        case hsFailed:
            StageFailed();
            return;
        default:
            return;
        }
    }
    CurrentHandler->Initialize();
}

// All messages share one handler, so page, text and sound are set each time. They are copied
// before Initialize, which matters when the text belongs to the message handler itself: Initialize
// clears its cancel and failure texts.
void TVimoDriver::ShowMessage(std::uint8_t stage, std::uint8_t page, const std::string& text, std::uint8_t sound)
{
    MessageHandler->PageId = page;
    MessageHandler->PageText = text;
    MessageHandler->SoundId = sound;
    EnterStage(stage, MessageHandler.get());
    MessageHandler->Initialize();
}

void TVimoDriver::NotifyOrderCancelled()
{
    // Only an order the host has accepted needs cancelling. The flag is cleared at the end, so
    // when a lost link is followed by the failed stage the host is told once.
    if (!CurrentOrder.Accepted) return;
    // The request works on a copy, because CurrentOrder is cleared for the next customer and the
    // request keeps a pointer to its order.
    CancelledOrder = CurrentOrder;
    OrderCancelledRequest.Order = &CancelledOrder;
    OrderCancelledRequest.CardId = CurrentOrder.CardId;
    OrderCancelledRequest.CardNumber = CurrentOrder.CardNumber;
    OrderCancelledRequest.Result = 0;
    if (CallbackThread) CallbackThread->PerformRequest(OrderCancelledRequest);
    CurrentOrder.Accepted = false;
}

void TVimoDriver::StageRejected()
{
    NotifyOrderCancelled();
    ShowMessage(stOrderRejected, 24, "", kNoSound);
}

void TVimoDriver::StageCancelled()
{
    NotifyOrderCancelled();
    ShowMessage(stCancelledByClient, CurrentHandler->CancelPage, CurrentHandler->CancelText, kNoSound);
}

void TVimoDriver::StageFailed()
{
    NotifyOrderCancelled();
    DoStageFailed(CurrentHandler->FailurePage, CurrentHandler->FailureText, kNoSound);
}

void TVimoDriver::DoStageFailed(std::uint8_t page, const std::string& text, std::uint8_t sound)
{
    ShowMessage(stError, page, text, sound);
}

void TVimoDriver::LinkLost()
{
    // Acts on the first call only, until Poll has set LinkUp again. The host is told at once that
    // the order is cancelled, without waiting for the terminal to come back.
    if (!LinkUp) return;
    LinkUp = false;
    if (CurrentHandler) CurrentHandler->LinkLost();
    NotifyOrderCancelled();
}

void TVimoDriver::HandleException(const std::exception& e)
{
    Note(2, AddrX() + ": " + e.what());
    try {
        if (dynamic_cast<const core::EDriverError*>(&e)) {
            // Five line errors in a row are only counted, from 0 up to 5; the sixth declares the
            // link lost. A good status answer in between sets the count back to 0.
            if (LinkErrorCount > 4)
                LinkLost();
            else
                ++LinkErrorCount;
        } else if (const auto* v = dynamic_cast<const EVimoError*>(&e); v && v->ErrorType() == kVimoErrTerminal) {
            // A terminal error marks the handler failed and leaves the change of stage to the next
            // cycle. The first error is kept: further ones do not replace its code on the display.
            // Code 516 shows as "ОШИБКА T0204".
            if (CurrentHandler && CurrentHandler->State != hsFailed) {
                LastError = e.what();
                CurrentHandler->Failed(28, rtl::Format("ОШИБКА T%.4X", {v->Code()}));
            }
        } else if (const auto* f = dynamic_cast<const EStageFailedError*>(&e)) {
            LastError = e.what();
            NotifyOrderCancelled();
            DoStageFailed(28, f->DisplayText, f->Sound);
        }
    } catch (const std::exception& inner) {
        Note(2, Addr() + ": Ошибка обработки исключения: \"" + inner.what() + "\"");
    }
}

void TVimoDriver::StageComplete()
{
    const std::string a = Addr();
    // Cases that end with break have only entered a handler and need the Initialize at the bottom.
    // Those with return have called a method that already started one; a second start would draw
    // the page twice and restart its timer.
    switch (Stage) {
    case stNone:
        EnterStage(stInitialization, InitialHandler.get());
        break;
    case stInitialization:
        Note(2, a + ": Инициализация завершена");
        if (IssuerCode != 0) {
            Note(2, a + ": Ожидание карты клиента...");
            EnterStage(stWaitClient, WaitClientHandler.get());
        } else {
            Note(2, a + ": Ожидание карты оператора...");
            EnterStage(stWaitAccessCard, WaitAccessCardHandler.get());
        }
        break;
    case stWaitAccessCard:
        Note(2, rtl::Format("%s: Предъявлена карта оператора. Эмитент: %d. Регистрация...",
                            {a, CardHeader ? CardHeader->GetEmitentCode() : 0u}));
        EnterStage(stRegAccessCard, RegAccessCardHandler.get());
        break;
    case stWaitClient: {
        CurrentOrder.Clear();
        const std::int16_t type = CardHeader ? CardHeader->GetCardType() : 0;
        if (type == terminals::kCardOperatorAccess) {
            Note(2, rtl::Format("%s: Предъявлена карта оператора. Эмитент: %d. Регистрация...",
                                {a, CardHeader->GetEmitentCode()}));
            EnterStage(stRegAccessCard, RegAccessCardHandler.get());
        } else {
            Note(2, rtl::Format("%s: Предъявлена карта клиента. Эмитент: %d. Проверка карты...",
                                {a, CardHeader ? CardHeader->GetEmitentCode() : 0u}));
            EnterStage(stCheckCard, CheckClientCardHandler.get());
        }
        break;
    }
    case stCheckCard: {
        const std::uint8_t status = CheckClientCardHandler->CardStatus;
        Note(2, a + ": Статус карты: \"" + (status < 5 ? kCardStatusNames[status] : rtl::IntToStr(status)) + "\"");
        // A card with a refund due goes on to an order only if refunds are silent; the refund is
        // then made in DebitClientCard, just before the debit. Otherwise the visit becomes a
        // refund with no order.
        if (status == kCardStatusOk || (status == kCardStatusRefund && Settings->SilentRefund)) {
            CurrentOrder.CardId = ClientCard->Uid();
            CurrentOrder.CardNumber = TNrCardControl::CardNoStr(*ClientCard);
            CurrentOrder.AccountNumber = static_cast<std::int32_t>(ClientCard->GetAccountNumber());
            CurrentOrder.ClientCode = ClientCard->GetClientCode();
            const TIntList& pumps = Settings->AvailPumps;
            if (pumps.GetCount() == 0) {
                // No pump to offer: a refused order, not a question nobody can
                // answer.
                Note(1, a + ": Нет доступных ТРК");
                ShowMessage(stOrderRejected, 24, "", kSoundRejected);
                return;
            }
            // With a single pump the question is left out and the pump taken from the settings.
            if (pumps.GetCount() < 2) {
                CurrentOrder.Pump = pumps.GetItem(0);
                Note(2, rtl::Format("%s: @ %d @", {a, CurrentOrder.Pump}));
                PumpSelected();
                return;
            }
            PumpInputHandler->AllowedKeys.Assign(pumps);
            EnterStage(stSelectPump, PumpInputHandler.get());
        } else {
            EnterStage(stRefund, RefundHandler.get());
        }
        break;
    }
    case stSelectPump:
        CurrentOrder.Pump = PumpInputHandler->GetInputAsInt();
        Note(2, rtl::Format("%s: > %d <", {a, CurrentOrder.Pump}));
        PumpSelected();
        return;
    case stSelectPetrol: {
        const std::int32_t key = ProductInputHandler->GetInputKeyCode();
        const TVimoKeyMapRecord* record = Settings->KeyMap.FindByKeyCode(key);
        // Signal throws, so record is valid in the lines below.
        if (!record)
            EStageFailedError::Signal("Введен недопустимый тип топлива: [" + ProductInputHandler->Input + "]",
                                      "НЕДОПУСТИМЫЙ ТИП    ТОПИЛВА", kSoundPetrolUnavailable);
        CurrentOrder.Product = record->ProductCode;
        CurrentOrder.ProductName = record->ProductName;
        Note(2, rtl::Format("%s: > %d(%s) <", {a, CurrentOrder.Product, CurrentOrder.ProductName}));
        if (Settings->SelectProdsByNumKeys) {
            DoShowPage(28, kNoSound, record->GetKeyText());
            Wait(1000);
        }
        PetrolSelected();
        return;
    }
    case stSelectPresetType: {
        const std::string input = rtl::text::Trim(PresetTypeInputHandler->Input);
        // The check of the input handler has let only 1, 2 and 3 through, so the last choice
        // stands for 1.
        CurrentOrder.Kind = input == "3" ? kOrderMoney : input == "2" ? kOrderVolume : kOrderFullTank;
        Note(2, rtl::Format("%s: > %s <", {a, OrderKindName(CurrentOrder.Kind)}));
        PresetTypeSelected();
        return;
    }
    case stInputVolume:
        // The entry is in whole litres and the order in millilitres: 20 becomes 20000. The cast
        // comes before the multiplication, so the product is computed in the wider type.
        CurrentOrder.Volume = static_cast<core::ucy::Quantas>(VolumeInputHandler->GetInputAsInt()) * 1000;
        Note(2, a + ": > " + Litres2(CurrentOrder.Volume) + " <");
        VolumeEntered();
        return;
    case stInputAmount:
        CurrentOrder.Amount = rtl::Currency::FromInt(AmountInputHandler->GetInputAsInt());
        Note(2, a + ": > " + Money2(CurrentOrder.Amount) + " <");
        AmountEntered();
        return;
    case stDebit:
        CheckOrderHandler->Mode = TVimoCheckOrderHandler::coOrderPayed;
        EnterStage(stOrderPayed, CheckOrderHandler.get());
        break;
    case stCheckOrder:
        EnterStage(stDebit, DebitHandler.get());
        break;
    case stOrderPayed: {
        const std::string text =
            CurrentOrder.Kind == kOrderVolume
                ? rtl::Format("ТРК%d %s %fл", {CurrentOrder.Pump, CurrentOrder.ProductName,
                                               static_cast<double>(DebitVolume) / 1000.0})
                : rtl::Format("ТРК%d %s %fр", {CurrentOrder.Pump, CurrentOrder.ProductName, DebitAmount.ToDouble()});
        // The order is put on the waiting list before the message is shown, since CurrentOrder
        // serves the next customer afterwards. OrderFinished finds it there by its OrderId.
        KeepOrderToFinish(CurrentOrder);
        ShowMessage(stOrderAccepted, 16, text, kNoSound);
        return;
    }
    case stRefund:
        ShowMessage(stOrderAccepted, 28, "ВОЗВРАТ ВЫПОЛНЕН", kNoSound);
        return;
    case stRegAccessCard:
        Note(2, a + ": Карта оператора зарегистрирована");
        ShowMessage(stOrderAccepted, 28, "РЕГИСТРАЦИЯ         ЗАВЕРШЕНА", kNoSound);
        return;
    case stOrderAccepted:
    case stOrderRejected:
    case stCancelledByClient:
    case stError:
        MessageHandler->PageText.clear();
        // Every visit ends here, well or badly: card and header are released, so the next card is
        // read afresh.
        FreeClientCard();
        // Cleared without telling the host. A paid order gets here with the flag still set, and a
        // failure while waiting for the next card would otherwise report it as cancelled.
        CurrentOrder.Accepted = false;
        EnterStage(IssuerCode != 0 ? stWaitClient : stWaitAccessCard,
                   IssuerCode != 0 ? static_cast<TVimoStageHandler*>(WaitClientHandler.get())
                                   : WaitAccessCardHandler.get());
        break;
    default:
        break;
    }
    CurrentHandler->Initialize();
}

// ------------------------------------------------------------- order entry

bool TVimoDriver::FpInfo(terminals::TFuelingPointInfo& info)
{
    terminals::ClearFuelingPointInfo(info);
    return Host && Host->GetFuelingPointInfo(CurrentOrder.Pump, info);
}

// Checks the pump with the host, then tries to settle the product without a question. First comes
// a card with exactly one purse, if it is for fuel; then a key map with one entry; then a pump
// with one nozzle. Only if none of these fits is the customer asked. Without pump information the
// pump checks are skipped.
void TVimoDriver::PumpSelected()
{
    const std::string a = Addr();
    CurrentOrder.HasFpInfo = FpInfo(CurrentOrder.FpInfo);
    if (CurrentOrder.HasFpInfo) {
        if (CurrentOrder.FpInfo.Value2 == 0)
            EStageFailedError::Signal(rtl::Format("Введен номер (%d) несуществующей ТРК", {CurrentOrder.Pump}),
                                      "НЕДОПУСТИМЫЙ НОМЕР  ТРК", kSoundPumpUnavailable);
        if (CurrentOrder.FpInfo.Value2 == 2)
            EStageFailedError::Signal(rtl::Format("Выбранная ТРК (%d) в данный момент занята", {CurrentOrder.Pump}),
                                      "ТРК ВРЕМЕННО ЗАНЯТА", kSoundPumpBusy);
    }
    bool found = false;
    std::int32_t product = -1;
    std::string name;
    std::int32_t fuelPurses = 0;
    const terminals::TCardPurse* only = nullptr;
    for (std::int32_t i = 0; i < ClientCard->PurseCount(); ++i) {
        const terminals::TCardPurse* purse = ClientCard->GetPurseAtIndex(i);
        if (purse->IsFuelPurse() || purse->IsMoneyPurseForFuel()) {
            ++fuelPurses;
            // Holds the last match, which is why it is used only when exactly one was counted.
            only = purse;
        }
    }
    if (ClientCard->PurseCount() == 1 && fuelPurses == 1) {
        product = only->GetGoodsCode();
        name = Host ? Host->GetProductName(product) : std::string();
        found = true;
    } else if (Settings->KeyMap.GetCount() == 1) {
        product = Settings->KeyMap.GetRecord(0).ProductCode;
        name = Settings->KeyMap.GetRecord(0).ProductName;
        found = true;
    } else if (CurrentOrder.HasFpInfo && CurrentOrder.FpInfo.NozzleCount == 1) {
        product = CurrentOrder.FpInfo.Nozzles[0].ProductCode;
        name = CurrentOrder.FpInfo.Nozzles[0].ProductName;
        found = true;
    }
    if (found) {
        CurrentOrder.Product = product;
        CurrentOrder.ProductName = name;
        Stage = stSelectPresetType;
        Note(2, rtl::Format("%s: @ %d(%s) @", {a, product, name}));
        PetrolSelected();
        return;
    }
    ProductInputHandler->SetAllowedKeys(Settings->SelectProdsByNumKeys ? Settings->KeyMap.NumKeyProdCodesStr()
                                                                        : Settings->KeyMap.KeyCodesStr());
    EnterStage(stSelectPetrol, ProductInputHandler.get());
    ProductInputHandler->Initialize();
}

// Fetches the pump's state again, then fits the product to the card: the purse's own product if
// the pump has a nozzle for it, otherwise the first of its equivalents that has one. If no purse
// or nozzle is found the chosen product stays. The preset type in the settings then decides what
// is asked next.
void TVimoDriver::PetrolSelected()
{
    const std::string a = Addr();
    Note(2, rtl::Format("Prod [%d] selected. Get side [%d] info...", {CurrentOrder.Product, CurrentOrder.Pump}));
    terminals::TFuelingPointInfo info;
    if (!FpInfo(info)) {
        Note(2, "Side info not found");
    } else {
        CurrentOrder.FpInfo = info;
        CurrentOrder.HasFpInfo = true;
        Note(2, "Got fp info");
        Note(2, "Find purse...");
        const terminals::TCardPurse* purse = ClientCard->FindFuelPurse(CurrentOrder.Product, true);
        if (!purse) {
            Note(2, "Purse not found");
        } else {
            Note(2, rtl::Format("Got purse [%d]", {purse->GetGoodsCode()}));
            auto nozzleFor = [&](std::int32_t code) {
                Note(2, "Find nozzle...");
                // The count comes from the host, so the loop is also limited by the size of the
                // array.
                for (int n = 0; n < info.NozzleCount && n < NR_FP_NOZZLES; ++n)
                    if (info.Nozzles[n].ProductCode == code) {
                        Note(2, rtl::Format("Got nozzle [%d]", {n + 1}));
                        return true;
                    }
                Note(2, "Nozzle not found");
                return false;
            };
            if (nozzleFor(purse->GetGoodsCode())) {
                CurrentOrder.Product = purse->GetGoodsCode();
            } else {
                Note(2, "Find equiv purses...");
                for (std::int32_t code : purse->EquivProdCodes()) {
                    Note(2, rtl::Format("Got equiv purse [%d]", {code}));
                    if (nozzleFor(code)) {
                        CurrentOrder.Product = code;
                        break;
                    }
                }
            }
        }
    }
    switch (Settings->PresetType) {
    case kPresetAsk:
    case kPresetAskFullTank:
        PresetTypeInputHandler->PageText = Settings->PresetType == kPresetAsk ? std::string(14, ' ') : "";
        // The full tank key is offered only with kPresetAskFullTank; with kPresetAsk the customer
        // chooses between volume and amount.
        PresetTypeInputHandler->SetAllowedKeys(Settings->PresetType == kPresetAsk ? "2,3" : "1,2,3");
        EnterStage(stSelectPresetType, PresetTypeInputHandler.get());
        PresetTypeInputHandler->Initialize();
        return;
    case kPresetVolume:
    case kPresetAmount:
        CurrentOrder.Kind = Settings->PresetType == kPresetVolume ? kOrderVolume : kOrderMoney;
        Note(2, rtl::Format("%s: @ %s @", {a, OrderKindName(CurrentOrder.Kind)}));
        PresetTypeSelected();
        return;
    default:
        // No question is asked in this mode. The call sets Kind together with the volume or the
        // amount, so the branch below must come after it.
        GetPresetFromPurseLimit();
        if (CurrentOrder.Kind == kOrderVolume) {
            Note(2, a + ": @ " + Litres2(CurrentOrder.Volume) + " @");
            VolumeEntered();
        } else {
            Note(2, a + ": @ " + Money2(CurrentOrder.Amount) + " @");
            AmountEntered();
        }
        return;
    }
}

void TVimoDriver::PresetTypeSelected()
{
    switch (CurrentOrder.Kind) {
    case kOrderFullTank:
        CurrentOrder.FullTankMark = kFullTankOrder;
        // Turns the full tank into a definite order: Kind changes to volume or money according to
        // the purse found, which is why it is tested again below.
        GetPresetFromPurseLimit();
        if (Settings->PresetType == kPresetAskFullTank) CurrentOrder.FullTankMark = kFullTankOrder;
        if (CurrentOrder.Kind == kOrderVolume) {
            Note(2, Addr() + ": @ " + Litres2(CurrentOrder.Volume) + " @");
            VolumeEntered();
        } else {
            Note(2, Addr() + ": @ " + Money2(CurrentOrder.Amount) + " @");
            AmountEntered();
        }
        return;
    case kOrderMoney:
        CurrentOrder.FullTankMark = kOrdinaryOrder;
        EnterStage(stInputAmount, AmountInputHandler.get());
        break;
    default:
        CurrentOrder.FullTankMark = kOrdinaryOrder;
        EnterStage(stInputVolume, VolumeInputHandler.get());
        break;
    }
    if (Settings->PresetType == kPresetAskFullTank) CurrentOrder.FullTankMark = kFullTankOrder;
    CurrentHandler->Initialize();
}

// Works out the largest order the card allows and stores it as volume or money. The figure starts
// from the purse, grows by a refund due and is then cut by the daily money limit, the settings and
// the nozzle. Until the end it is in litres for a fuel purse and in money for a money purse;
// byMoney says which.
void TVimoDriver::GetPresetFromPurseLimit()
{
    const TVimoClientCardImpl& card = *ClientCard;
    // A limit purse gives what is left of its daily limit, or of the monthly one if it has no
    // daily limit; a debit purse gives its balance. For other kinds the purse sets no bound and
    // the maximum from the settings is taken.
    auto limitOf = [](const terminals::TCardPurse& purse, double other) {
        if (purse.IsLimitPurse()) return purse.HasDailyLimit() ? purse.DailyLimitBalance() : purse.MonthlyLimitBalance();
        if (purse.IsDebitPurse()) return purse.PurseRest();
        return other;
    };
    const double maxVolume = static_cast<double>(Settings->MaxVolumePreset) / 1000.0;
    const double maxAmount = Settings->MaxAmountPreset.ToDouble();
    bool byMoney = false;
    double limit = 0;
    const terminals::TCardPurse* purse = card.FindFuelPurse(CurrentOrder.Product, true);
    if (purse) {
        limit = limitOf(*purse, maxVolume);
    } else {
        // A money purse for this product is tried before the one found under code 0, so the more
        // specific purse pays.
        purse = card.FindMoneyPurse(CurrentOrder.Product, true);
        if (!purse) purse = card.FindMoneyPurse(0, true);
        if (!purse)
            EStageFailedError::Signal("Не найден подходящий кошелек", "НЕ НАЙДЕН ПОДХОДЯЩИЙКОШЕЛЕК", kSoundRejected);
        limit = limitOf(*purse, maxAmount);
        byMoney = true;
    }
    double refundMoney = 0;
    if (Settings->SilentRefund && Host) {
        TVimoRefundCardParams refund;
        if (Host->QueryCardRefund(TNrCardControl::CardNoStr(card), card.Uid(), refund)) {
            const bool fits = refund.Product == CurrentOrder.Product ||
                              (byMoney && (purse->IsUniversalMoneyPurse() || purse->IsMoneyPurseForFuel()));
            // The refund counts because DebitClientCard returns it to the card before debiting.
            // With a money purse it is turned into money: 10 litres at 50.00 raise the limit by
            // 500.00. With a fuel purse the litres are added directly.
            if (fits) {
                const double litres = static_cast<double>(refund.Volume) / 1000.0;
                if (byMoney) {
                    refundMoney = rtl::Currency::FromDouble(litres * refund.Price.ToDouble()).ToDouble();
                    limit += refundMoney;
                } else {
                    limit += litres;
                }
            }
        }
    }
    const double dailyLimit = card.GetDailyMoneyLimit();
    if (dailyLimit > 0) {
        // A refund in money frees part of the daily limit again: with a limit of 3000, 2500
        // debited and 500 to refund, 2000 count as debited and 1000 are left.
        const double debited = card.GetDailyDebit() - refundMoney;
        const double rest = dailyLimit - debited;
        if (card.GetDailyDebit() >= dailyLimit && refundMoney <= 0)
            EStageFailedError::Signal("Суточный лимит карты исчерпан", "ИСЧЕРПАН СУТОЧНЫЙ   ЛИМИТ КАРТЫ         ",
                                      kSoundRejected);
        if (byMoney) {
            if (limit > rest) limit = rest;
        } else {
            const double price = Host ? Host->GetProductPrice(CurrentOrder.Product).ToDouble() : 0;
            // Rounds down to a hundredth of a litre so that the cost stays within the rest: 1000
            // at 52.30 gives 19.12 litres, costing 999.98. The tiny addend keeps an exact
            // hundredth from being lost to binary rounding. Without a price the limit cannot be
            // compared and stays.
            if (price > 0 && limit * price > rest) limit = std::floor(rest / price * 100.0 + 1e-9) / 100.0;
        }
    }
    if (limit <= 0)
        EStageFailedError::Signal("Недостаточно стредств на карте", "НЕДОСТАТОЧНО СРЕДСТВНА КАРТЕ            ",
                                  kSoundRejected);
    if (byMoney) {
        rtl::Currency amount = rtl::Currency::FromDouble(limit);
        if (amount > Settings->MaxAmountPreset) amount = Settings->MaxAmountPreset;
        CurrentOrder.Kind = kOrderMoney;
        if (CurrentOrder.HasFpInfo) {
            for (int n = 0; n < CurrentOrder.FpInfo.NozzleCount && n < NR_FP_NOZZLES; ++n) {
                const auto& nozzle = CurrentOrder.FpInfo.Nozzles[n];
                if (nozzle.ProductCode != CurrentOrder.Product) continue;
                // Value3 is used as a volume, and 0 or less means that the nozzle sets no bound.
                // Only the first nozzle with the product is looked at.
                if (nozzle.Value3 > 0) {
                    const rtl::Currency cap = rtl::Currency::FromDouble(nozzle.Value3 * nozzle.Price);
                    if (amount > cap) amount = cap;
                }
                break;
            }
        }
        CurrentOrder.Amount = amount;
    } else {
        core::ucy::Quantas volume = core::ucy::ToQuantas(limit);
        if (volume > Settings->MaxVolumePreset) volume = Settings->MaxVolumePreset;
        CurrentOrder.Kind = kOrderVolume;
        if (CurrentOrder.HasFpInfo) {
            for (int n = 0; n < CurrentOrder.FpInfo.NozzleCount && n < NR_FP_NOZZLES; ++n) {
                const auto& nozzle = CurrentOrder.FpInfo.Nozzles[n];
                if (nozzle.ProductCode != CurrentOrder.Product) continue;
                if (nozzle.Value3 > 0) volume = std::min(volume, core::ucy::ToQuantas(nozzle.Value3));
                break;
            }
        }
        CurrentOrder.Volume = volume;
    }
}

namespace {

// The minimum of the first nozzle carrying the product, and its value.
void NozzleMinimum(const TVimoOrder& order, core::ucy::Quantas& volume, rtl::Currency& amount)
{
    // Both results start at zero, so without pump information or a matching nozzle no minimum
    // applies. A minimum of 5 litres at 50.00 gives 5000 ml and 250.00.
    volume = 0;
    amount = rtl::Currency();
    if (!order.HasFpInfo) return;
    for (int n = 0; n < order.FpInfo.NozzleCount && n < NR_FP_NOZZLES; ++n) {
        const auto& nozzle = order.FpInfo.Nozzles[n];
        if (nozzle.ProductCode != order.Product) continue;
        volume = core::ucy::ToQuantas(nozzle.MinVolume);
        amount = rtl::Currency::FromDouble(nozzle.MinVolume * nozzle.Price);
        return;
    }
}

}  // namespace

// The last step of entry for orders by volume. An order below the nozzle's minimum ends in an
// error page that names the minimum, with the amount added when a price is known. Otherwise the
// host is asked to open the order, and Mode has to be set before Initialize.
void TVimoDriver::VolumeEntered()
{
    core::ucy::Quantas minVolume = 0;
    rtl::Currency minAmount;
    NozzleMinimum(CurrentOrder, minVolume, minAmount);
    if (CurrentOrder.Volume < minVolume) {
        std::string display = "МИНИМАЛЬНЫЙ ЗАКАЗ:  " + Litres2(minVolume) + "л";
        if (minAmount > rtl::Currency()) display += " (" + Money2(minAmount) + "руб)";
        EStageFailedError::Signal(rtl::Format("Выбранное количестово (%s) меньше допустимого (%s)",
                                              {Litres2(CurrentOrder.Volume), Litres2(minVolume)}),
                                  display, kSoundTooSmallVolume);
    }
    CheckOrderHandler->Mode = TVimoCheckOrderHandler::coOpenOrder;
    EnterStage(stCheckOrder, CheckOrderHandler.get());
    CheckOrderHandler->Initialize();
}

// The counterpart for orders by money: the minimum volume is compared through its cost at the
// nozzle's price, so a price of 0 sets no minimum.
void TVimoDriver::AmountEntered()
{
    core::ucy::Quantas minVolume = 0;
    rtl::Currency minAmount;
    NozzleMinimum(CurrentOrder, minVolume, minAmount);
    if (CurrentOrder.Amount < minAmount) {
        std::string display = "МИНИМАЛЬНЫ ЗАКАЗ:   " + Money2(minAmount) + "руб";
        if (minVolume > 0) display += " (" + Litres2(minVolume) + "л)";
        EStageFailedError::Signal(rtl::Format("Выбранная сумма (%s) меньше допустимой (%s)",
                                              {Money2(CurrentOrder.Amount), Money2(minAmount)}),
                                  display, kSoundTooSmallVolume);
    }
    CheckOrderHandler->Mode = TVimoCheckOrderHandler::coOpenOrder;
    EnterStage(stCheckOrder, CheckOrderHandler.get());
    CheckOrderHandler->Initialize();
}

// ------------------------------------------------------- debit and refund

bool TVimoDriver::DebitClientCard()
{
    const std::string x = AddrX();
    if (!ClientCard)
        EStageFailedError::Signal("ОШИБКА ПРОГРАММЫ!!! Попытка дебета не загруженной карты", "ОШИБКА ТЕРМИНАЛА",
                                  kSoundError);
    if (!CardControl) EStageFailedError::Signal("Не задан контроль карт", "ОШИБКА ТЕРМИНАЛА", kSoundError);
    try {
        // The card on the reader must be the one that was loaded. The balances in memory belong to
        // that card, and the customer could have changed cards since.
        const std::uint32_t uid = Connection.MfCardConnection->ReadCardUID();
        if (uid != ClientCard->Uid())
            EStageFailedError::Signal("Предъявлена не та карта", "ПРЕДЪЯВЛЕНА ДРУГАЯ  КАРТА", kSoundCardError);
        TVimoClientCardImpl& card = *ClientCard;
        const std::string cardNumber = TNrCardControl::CardNoStr(card);
        TVimoRefundCardParams refund;
        if (Host && Host->QueryCardRefund(cardNumber, card.Uid(), refund)) {
            Note(2, rtl::Format("%s: Возврат на карту %.4d-%.6d НП: %d Объем: %f ...",
                                {x, card.GetEmitentCode(), card.DisplayNumber(), refund.Product,
                                 static_cast<double>(refund.Volume) / 1000.0}));
            // The refund is written first, because GetPresetFromPurseLimit may have counted it
            // into the order. The host is told only after the card has taken it.
            CardControl->RefundFuel(card, static_cast<std::int32_t>(refund.Volume), refund.GetData(),
                                    refund.Data.size(), refund.Price.ToDouble());
            Note(2, x + ": Возврат выполнен");
            Host->RefundPerformed(refund, card.Uid(), cardNumber, static_cast<std::int32_t>(card.GetAccountNumber()),
                                  card.GetClientCode(), CardControl->RefundCheckLines);
        }
        const TVimoOrder& order = CurrentOrder;
        const bool byMoney = order.Kind == kOrderMoney;
        Note(2, rtl::Format("%s: Дебет карты: %.4d-%.6d ТРК: %d НП: %d(%s) Объем: %f Сумма: %f ...",
                            {x, card.GetEmitentCode(), card.DisplayNumber(), order.Pump, order.Product,
                             order.ProductName, byMoney ? 0.0 : static_cast<double>(order.Volume) / 1000.0,
                             byMoney ? order.Amount.ToDouble() : 0.0}));
        // Exactly one of volume and amount is given and the other is 0, as byMoney says. The
        // quantities really debited are then read back from the card control, as they are what the
        // host must be told and what a later refund needs.
        const auto result = CardControl->DebitFuel(false, false, byMoney, byMoney ? 0 : order.GetPresetVolumeMl(),
                                                   byMoney ? order.Amount.ToDouble() : 0, order.Price.ToDouble(),
                                                   order.Product, order.Pump, card, order.OrderId);
        DebitRefundData = result.RefundData;
        DebitPrice = rtl::Currency::FromDouble(CardControl->LastPrice);
        DebitVolume = core::ucy::ToQuantas(CardControl->LastVolume);
        DebitAmount = rtl::Currency::FromDouble(CardControl->LastAmount);
        DebitReceipt = CardControl->DebitCheckLines;
        // Receipts held back from earlier operations go before the new one, separated by a blank
        // line.
        if (Settings->PrintDelayedAddChecks && !CardControl->DelayedAddChecks.empty()) {
            std::string joined;
            for (const std::string& check : CardControl->DelayedAddChecks) {
                if (!joined.empty()) joined += "\r\n\r\n";
                joined += check;
            }
            DebitReceipt = joined + "\r\n\r\n" + DebitReceipt;
        }
        Note(2, Addr() + ": Дебет выполнен");
        return true;
    } catch (const EStageFailedError&) {
        throw;
    } catch (const terminals::ECardError& e) {
        if (e.Code() == kCardErrServiceDenied) EStageFailedError::Signal(e.what(), DenialText(e.Refusal()), kSoundCardError);
        EStageFailedError::Signal(e.what(), rtl::Format("ОШИБКА КАРТЫ %.2d", {e.Code()}), kSoundCardError);
    } catch (const std::exception& e) {
        EStageFailedError::Signal(e.what(), "ОШИБКА", kSoundError);
    }
}

// Writes the refund the host gave with the card status in RefundParams. Here failures are logged,
// kept in LastError and returned as false; the exceptions raised inside the block are caught by it
// too.
bool TVimoDriver::RefundClientCard()
{
    const std::string x = AddrX();
    if (!ClientCard) {
        Note(2, x + ": Ошибка драйвера: Попытка возврата на не загруженную карту");
        return false;
    }
    try {
        if (!CardControl) core::Raise(rtl::Exception("Не задан контроль карт"));
        if (Connection.MfCardConnection->ReadCardUID() != ClientCard->Uid())
            core::Raise(terminals::ECardError(terminals::kCardErrGeneric, "Предъявлена не та карта"));
        TVimoClientCardImpl& card = *ClientCard;
        Note(2, rtl::Format("%s: Возврат на карту %.4d-%.6d НП: %d Объем: %f ...",
                            {x, card.GetEmitentCode(), card.DisplayNumber(), RefundParams.Product,
                             static_cast<double>(RefundParams.Volume) / 1000.0}));
        CardControl->RefundFuel(card, static_cast<std::int32_t>(RefundParams.Volume), RefundParams.GetData(),
                                RefundParams.Data.size(), RefundParams.Price.ToDouble());
        RefundReceipt = CardControl->RefundCheckLines;
        Note(2, Addr() + ": Возврат выполнен");
        return true;
    } catch (const std::exception& e) {
        LastError = std::string("Ошибка возврата на карту: ") + e.what();
        Note(2, x + ": Ошибка возврата на карту: \"" + e.what() + "\"");
        return false;
    }
}

// Gives a debit back when the host refuses the paid order. Non-empty DebitRefundData marks a debit
// that can still be undone. It is copied and cleared before the attempt, so a second call for the
// same debit does nothing.
void TVimoDriver::RefundRefusedDebit()
{
    if (!ClientCard || DebitRefundData.empty()) return;
    TVimoRefundCardParams refund;
    refund.Product = CurrentOrder.Product;
    refund.Price = DebitPrice;
    refund.Volume = DebitVolume;
    refund.Data = DebitRefundData;
    const std::uint32_t cardId = ClientCard->Uid();
    DebitRefundData.clear();
    Note(1, AddrX() + ": Хост не принял оплаченный заказ, дебет возвращается на карту");
    try {
        if (!CardControl) core::Raise(rtl::Exception("Не задан контроль карт"));
        // The customer may have left with the card while the host was being asked. Another card,
        // or none, leads to the catch below, where the refund is kept under the UID of the card
        // that paid.
        if (Connection.MfCardConnection->ReadCardUID() != cardId)
            core::Raise(terminals::ECardError(terminals::kCardErrNotPresented, "Карта удалена"));
        CardControl->RefundFuel(*ClientCard, static_cast<std::int32_t>(refund.Volume), refund.GetData(),
                                refund.Data.size(), refund.Price.ToDouble());
        Note(1, AddrX() + ": Дебет возвращен на карту");
    } catch (const std::exception& e) {
        Note(1, AddrX() + ": Не удалось вернуть дебет на карту (\"" + e.what() +
                    "\"), возврат сохранен до следующего предъявления карты");
        if (PendingRefunds) PendingRefunds->Keep(cardId, refund);
    }
}

// Called whenever a client card is loaded, and does the refunds RefundRefusedDebit could not
// write. The store is searched by card UID, so a card of the same account with another UID does
// not receive them.
void TVimoDriver::ApplyPendingRefunds()
{
    if (!PendingRefunds || !CardControl || !ClientCard) return;
    const std::uint32_t cardId = ClientCard->Uid();
    const std::vector<TVimoRefundCardParams> refunds = PendingRefunds->Find(cardId);
    if (refunds.empty()) return;
    for (const TVimoRefundCardParams& refund : refunds) {
        CardControl->RefundFuel(*ClientCard, static_cast<std::int32_t>(refund.Volume), refund.GetData(),
                                refund.Data.size(), refund.Price.ToDouble());
        Note(1, AddrX() + ": Сохраненный возврат дебета выполнен на карту");
    }
    PendingRefunds->Forget(cardId);
}

// OrdersLock guards the list in all three methods that touch it, so an order can be finished from
// another thread while the driver adds the next one.
void TVimoDriver::KeepOrderToFinish(const TVimoOrder& order)
{
    std::lock_guard<std::mutex> guard(OrdersLock);
    OrdersWaitingToFinish.push_back(order);
}

std::vector<TVimoOrder> TVimoDriver::WaitingOrders() const
{
    std::lock_guard<std::mutex> guard(OrdersLock);
    return OrdersWaitingToFinish;
}

// Takes the order off the list and returns the receipt to print. The result is empty for an
// unknown order, and also when receipts are not printed at the end; in the second case the order
// has still been removed. The lock covers only the list, and the receipt is put together on a
// copy.
std::string TVimoDriver::OrderFinished(std::int32_t orderId, std::int32_t finishedMl, rtl::Currency price)
{
    TVimoOrder order;
    {
        std::lock_guard<std::mutex> guard(OrdersLock);
        auto it = std::find_if(OrdersWaitingToFinish.begin(), OrdersWaitingToFinish.end(),
                               [&](const TVimoOrder& o) { return o.OrderId == orderId; });
        if (it == OrdersWaitingToFinish.end()) return {};
        order = *it;
        OrdersWaitingToFinish.erase(it);
    }
    if (!Settings || !Settings->PrintCardCheckWhenOrderFinished) return {};
    std::int32_t orderedMl = order.GetPresetVolumeMl();
    // An order by money has no volume of its own, so its amount is converted at the price of the
    // finished fuelling. Without a price the preset volume stays.
    if (order.Kind == kOrderMoney && price > rtl::Currency())
        orderedMl = static_cast<std::int32_t>(core::ucy::RoundedQuantasFromCost(1, price, order.Amount, 1));
    // Only a shortfall changes the receipt: 18000 ml delivered of 20000 ordered adds the
    // difference to it, while 20000 or more returns it as stored.
    return finishedMl < orderedMl && CardControl
               ? CardControl->AppendUnderflowInfoToDebitCheckLines(order.Receipt, orderedMl, finishedMl,
                                                                   price.ToDouble())
               : order.Receipt;
}

void TVimoDriver::GetInfo(std::vector<std::string>& lines)
{
    std::lock_guard<std::mutex> guard(infoLock_);
    // Waits for the driver's next poll, at most 400 times 5 ms, which is 2 seconds, then lists
    // what is known. It must be called from another thread than the one running UpdateState;
    // otherwise no poll can happen during the wait and the full time passes.
    PollDone = false;
    InfoRequested = true;
    for (int i = 0; i < 400 && !PollDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lines.clear();
    lines.push_back(rtl::Format("COM-порт:        %d", {PortNumber}));
    lines.push_back("СОМ-канал:       " + ComChannelName(Channel));
    lines.push_back(rtl::Format("Адрес:           %d", {Connection.Address}));
    lines.push_back(std::string("Соединение:      ") + (LinkUp ? "Связь есть" : "НЕТ СВЯЗИ"));
    lines.push_back("UID:             " + UIDStr(TerminalUid));
    lines.push_back("Версия пртокола: " + VersionStr(ProtocolVersion));
    DeviceInfoToStrings(DeviceInfo, lines, false);
    lines.push_back("Версия меню:     " + VersionStr(MenuVersion));
    lines.push_back("Версия звуков:   " + VersionStr(SoundVersion));
    lines.push_back(rtl::Format("Эмитент:         %d", {IssuerCode}));
    lines.push_back(rtl::Format("Температура:     %d", {Temperature}));
    lines.push_back(std::string("Подогрев:        ") + (HeatingOn ? "Включен" : "Выключен"));
    lines.push_back("Состояние:       " + StageName(Stage));
    lines.push_back("Статусы:");
    lines.push_back("  Картридер:  " + MifareStateStr(StatusC));
    lines.push_back("  Меню:       " + MenuStateStr(StatusM));
    lines.push_back("  Звук:       " + SoundStateStr(StatusS));
    lines.push_back("  Клавиатура: " + KbdStateStr(StatusK));
    if (!LastError.empty()) lines.push_back("Последняя ошибка: " + LastError);
    if (CancelReasonCode != 0) {
        std::string line = rtl::Format("Причина отмены заказа: %d", {CancelReasonCode});
        if (!CancelReasonText.empty()) line += " (" + CancelReasonText + ")";
        lines.push_back(line);
    }
    if (!LastCardInfo.empty()) {
        lines.push_back("Информация по последней карте:");
        for (const std::string& line : LastCardInfo) lines.push_back("  " + line);
    }
}

}  // namespace vimo

namespace vimo {

namespace {

// One line per refund: card id, the two refund ids, product, price in
// ten-thousandths, volume in ml, the refund data in hexadecimal. Written to
// a temporary file and renamed, so a crash leaves the old file or the new.
class TFilePendingRefunds : public IVimoPendingRefunds {
public:
    explicit TFilePendingRefunds(std::string fileName) : fileName_(std::move(fileName)) {}

    void Keep(std::uint32_t cardId, const TVimoRefundCardParams& refund) override
    {
        // The lock covers reading and writing together, so two changes cannot overwrite each
        // other. ReadAll and WriteAll do not take it themselves: the mutex cannot be locked twice
        // by one thread.
        std::lock_guard<std::mutex> guard(lock_);
        auto all = ReadAll();
        all.push_back({cardId, refund});
        WriteAll(all);
    }
    std::vector<TVimoRefundCardParams> Find(std::uint32_t cardId) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<TVimoRefundCardParams> out;
        for (const auto& entry : ReadAll())
            if (entry.first == cardId) out.push_back(entry.second);
        return out;
    }
    void Forget(std::uint32_t cardId) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto all = ReadAll();
        std::erase_if(all, [cardId](const auto& entry) { return entry.first == cardId; });
        WriteAll(all);
    }

private:
    using TEntry = std::pair<std::uint32_t, TVimoRefundCardParams>;

    std::vector<TEntry> ReadAll() const
    {
        // The whole file: a refund's data as hexadecimal is as long as the
        // terminal made it, and a line read in pieces of a fixed size came
        // back with its data cut or was dropped.
        std::string text;
        // A file that cannot be opened counts as empty, which is the normal case before the first
        // refund is kept.
        if (std::FILE* f = std::fopen(fileName_.c_str(), "rb")) {
            char block[4096];
            for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
            std::fclose(f);
        }
        return ParsePendingRefunds(text);
    }
    void WriteAll(const std::vector<TEntry>& all) const
    {
        const std::string temp = fileName_ + ".tmp";
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        if (!f) core::Raise(rtl::Exception("Не удалось записать файл возвратов " + fileName_));
        bool ok = true;
        for (const auto& [card, refund] : all) {
            // A line for card 123 with 20000 ml at 52.30 and two data bytes reads
            // "123;1;0;5;523000;20000;0AFF". The price is written in its raw form, so no rounding
            // takes place. ParsePendingRefunds must follow any change of the order.
            ok &= std::fprintf(f, "%u;%d;%d;%d;%lld;%lld;", card, refund.RefundId1, refund.RefundId2, refund.Product,
                               static_cast<long long>(refund.Price.Raw()), static_cast<long long>(refund.Volume)) > 0;
            for (std::uint8_t byte : refund.Data) ok &= std::fprintf(f, "%02X", byte) > 0;
            ok &= std::fputc('\n', f) != EOF;
        }
        // Buffered data may fail only when it reaches the disk, so the results of flush and close
        // count as well. The file is closed even after an earlier error, and the old file is
        // replaced only if everything was written.
        ok &= std::fflush(f) == 0;
        ok &= std::fclose(f) == 0;
        if (!ok || std::rename(temp.c_str(), fileName_.c_str()) != 0)
            core::Raise(rtl::Exception("Не удалось записать файл возвратов " + fileName_));
    }

    std::string fileName_;
    std::mutex lock_;
};

}  // namespace

namespace {

// A decimal field of the line, wholly digits (a leading "-" where signed)
// and within the type's range.
template <typename T>
bool Field(std::string_view text, T& value)
{
    // from_chars stops at the first foreign character and still reports success: "12x" gives 12.
    // Comparing the end position refuses such a field. A number too large for the type comes back
    // as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

// Reads the lines WriteAll writes. A line with missing or invalid fields is left out and the rest
// still read, so one damaged record does not block the others. The last line need not end in a
// line break, and a carriage return before it is dropped.
std::vector<std::pair<std::uint32_t, TVimoRefundCardParams>> ParsePendingRefunds(std::string_view text)
{
    std::vector<std::pair<std::uint32_t, TVimoRefundCardParams>> out;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view fields[7];
        std::size_t n = 0;
        // Splits off the six fields that end in a semicolon; what remains is the data, which may
        // be empty. Fewer than six semicolons mean a cut line.
        for (; n < 6; ++n) {
            const std::size_t semi = line.find(';');
            if (semi == std::string_view::npos) break;
            fields[n] = line.substr(0, semi);
            line.remove_prefix(semi + 1);
        }
        if (n < 6) continue;
        fields[6] = line;
        std::uint32_t card = 0;
        std::int64_t price = 0;
        TVimoRefundCardParams refund;
        if (!Field(fields[0], card) || !Field(fields[1], refund.RefundId1) || !Field(fields[2], refund.RefundId2) ||
            !Field(fields[3], refund.Product) || !Field(fields[4], price) || !Field(fields[5], refund.Volume))
            continue;
        refund.Price = rtl::Currency::FromRaw(price);
        // The data must be whole bytes of hexadecimal digits: a refund
        // whose data cannot be read back cannot be applied either.
        const std::string hex = rtl::text::Trim(fields[6]);
        // An odd number of digits cannot be whole bytes. Each pair must be used up completely, so
        // "0G" is refused although its first digit is valid.
        bool whole = hex.size() % 2 == 0;
        for (std::size_t i = 0; whole && i < hex.size(); i += 2) {
            std::uint8_t byte = 0;
            const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
            whole = error == std::errc() && end == hex.data() + i + 2;
            refund.Data.push_back(byte);
        }
        if (whole) out.emplace_back(card, std::move(refund));
    }
    return out;
}

std::unique_ptr<IVimoPendingRefunds> CreateFilePendingRefunds(const std::string& fileName)
{
    return std::make_unique<TFilePendingRefunds>(fileName);
}

}  // namespace vimo
