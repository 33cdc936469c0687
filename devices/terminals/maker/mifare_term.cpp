// The Mifare variant of the maker's card terminal; see the header.
#include "devices/terminals/maker/mifare_term.h"

#include "core/base/runtime/log.h"
#include "devices/terminals/mifare/mifare_card.h"

namespace terminals {

namespace {

using Op = TTermOperation;

// The stream is a function-local static, built at the first call and shared by the terminals in
// this file, so the lines name their terminal by TermId.
const core::TLogStream& NrtLog()
{
    static const core::TLogStream log("nrt", true);
    return log;
}

// The two ranges compare the numeric values of the enumerators, so the result depends on their
// declaration order in TTermOperation: an operation inserted between the ends of a range starts to
// require the access card, and reordering the enum changes the set.
bool NeedsAccessCard(Op op)
{
    const auto in = [op](Op a, Op b) {
        return static_cast<int>(op) >= static_cast<int>(a) && static_cast<int>(op) <= static_cast<int>(b);
    };
    return op == Op::opQueryCardInfo || op == Op::opQueryCardInfoCheckLines || op == Op::opQueryCardNumber ||
           in(Op::opPreDebitFuelByQty, Op::opRefundFuelLnr) || in(Op::opDebitMoneyCard, Op::opRefundMoneyLnrCard) ||
           op == Op::opSaleWithBonusCard || op == Op::opRefundWithBonusCard || op == Op::opQueryMaxDebitFuelLnr;
}

}  // namespace

std::unique_ptr<TNrCardInterface> TMifareTerm::CreateCardInterface() { return std::make_unique<TMifareInterface>(); }

void TCustomMifareTerm::ApplyParams()
{
    TNrTerm::ApplyParams();
    RegisterOnOpen = Params.HasParam("uro");
    RegisterOnStart = Params.HasParam("urs");
    WaitCardTimeoutMs = Params.GetIntParam("wct", 15) * 1000;
}

// Start and shift operations are answered from the parameters alone, without asking the base: here
// their only work is registering the access card.
bool TCustomMifareTerm::SupportsOperation(TTermOperation op) const
{
    if (op == Op::opStart) return RegisterOnStart;
    if (op == Op::opOpenShift || op == Op::opCloseShift) return RegisterOnOpen;
    return TNrTerm::SupportsOperation(op);
}

// The result of the registration is not needed: failure arrives as an exception, which leaves this
// method and so stops the request before its card operation.
void TCustomMifareTerm::BeforeRequest()
{
    TNrTerm::BeforeRequest();
    if (NeedsAccessCard(Request.Operation)) EnsureOperatorAccessCard();
}

void TCustomMifareTerm::EnsureOperatorAccessCard() { RegisterAccessCardInteractive(); }

// Waits until a card appears (presented) or is gone, and returns what WaitFor gives. The card
// interface must exist. The indication is stopped on the exception path too, or it would go on
// after a failed wait.
bool TCustomMifareTerm::WaitCard(const std::string& prompt, bool presented, std::int32_t timeoutMs)
{
    TNrCardInterface& intf = *CardInterface();
    intf.StartCardWaitIndication();
    bool ok = false;
    try {
        ok = intf.CheckUserFeedbackHandler().WaitFor(prompt, true, timeoutMs, TNrCardInterface::kCardWaitPollMs, [&] {
            return presented ? intf.IsCardPresented() : intf.IsCardNotPresented();
        });
    } catch (...) {
        intf.StopCardWaitIndication();
        throw;
    }
    intf.StopCardWaitIndication();
    return ok;
}

// False means either no interface or a card registered just now; a failed registration throws.
bool TCustomMifareTerm::RegisterAccessCardInteractive()
{
    TMifareInterface* m = MifareInterface();
    if (!m) return false;
    if (m->HasCode(3)) return true;
    const std::string pinPrompt = "Регистрация карты доступа оператора. Введите PIN-код";
    try {
        std::uint32_t pin = 0;
        const bool pinFirst = m->PinBeforeCard();
        if (pinFirst) {
            // The result of this wait is ignored: after 60 seconds the PIN is asked for even if
            // the card is still there.
            if (m->HavePinPad())
                WaitCard("Уберите карту со считывателя (перед вводом ПИН-кода карты доступа)", false, 60000);
            pin = InputPin(pinPrompt, 4);
        }
        if (!WaitCard("Предъявите КАРТУ ДОСТУПА ОПЕРАТОРА", true, WaitCardTimeoutMs))
            throw ETermError::CreateTermResult(-8, {});
        if (!pinFirst) pin = InputPin(pinPrompt, 4);
        m->RegisterAccessCard(pin);
        Beep();
        // The card is already registered here, so leaving it on the reader until the timeout does
        // not fail the registration.
        WaitCard("Карта доступа оператора зарегистрирована.\r\n Теперь уберите карту.", false, WaitCardTimeoutMs);
    } catch (...) {
        // A failing beep is swallowed so that the rethrow below still passes on the registration
        // error.
        try {
            ErrBeep();
        } catch (...) {
        }
        throw;
    }
    return false;
}

void TCustomMifareTerm::RegisterOperatorAccessCard()
{
    if (!CardInterface()) return;
    // Unregistering comes first because RegisterAccessCardInteractive returns at once while the
    // interface holds code 3.
    CardInterface()->UnregisterAccessCard();
    NrtLog().Log(core::kLogLevelLog, std::to_string(TermId) + ": Регистрация карты доступа оператора...");
    RegisterAccessCardInteractive();
    NrtLog().Log(core::kLogLevelLog, std::to_string(TermId) + ": OK");
}

void TCustomMifareTerm::DoStart()
{
    if (RegisterOnStart) {
        // A failed registration does not fail the start: it is logged and shown, the answer is
        // ignored and the code is still 0. BeforeRequest tries again at the first operation that
        // needs the card.
        try {
            RegisterOperatorAccessCard();
        } catch (const std::exception& e) {
            NrtLog().Log(core::kLogLevelDefault, std::to_string(TermId) + ": " + e.what());
            std::int32_t answer = 0;
            Client().AskUser("Ошибка", std::string("Не удалось зарегистрировать карту доступа оператора: ") + e.what(),
                             16, answer);
        }
    }
    Result.Code = 0;
}

// Unlike DoStart, this lets a registration error out, so the shift opening does not report code 0.
void TCustomMifareTerm::DoOpenShift()
{
    if (RegisterOnOpen) RegisterOperatorAccessCard();
    Result.Code = 0;
}

}  // namespace terminals
