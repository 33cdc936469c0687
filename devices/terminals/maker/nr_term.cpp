// What every operation of the maker's card terminal shares: settings,
// dispatch, request hooks, card loading, PIN entry, the card write with its
// retries and the deferred update; see the header.
#include "devices/terminals/maker/nr_term.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/base/runtime/log.h"
#include "devices/terminals/mifare/mifare_card.h"
#include "devices/terminals/mifare/mifare_reader.h"
#include "devices/terminals/shared/card_records.h"

namespace terminals {

namespace {

const core::TLogStream& NrtLog()
{
    static const core::TLogStream log("nrt", true);
    return log;
}

INrTermHostPort*& PortSlot()
{
    static INrTermHostPort* port = nullptr;
    return port;
}

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

using Op = TTermOperation;

bool InRange(Op op, Op first, Op last)
{
    return static_cast<int>(op) >= static_cast<int>(first) && static_cast<int>(op) <= static_cast<int>(last);
}

}  // namespace

void SetNrTermHostPort(INrTermHostPort* port) { PortSlot() = port; }
INrTermHostPort* NrTermHostPort() { return PortSlot(); }

// ---- Discount cache ----

void TCalculateDiscountResult::Init(const std::string& cardNo, std::uint8_t discountType, std::int32_t resultCode,
                                    std::int32_t lastTranNumber, std::int32_t totalBonuses, std::int32_t points,
                                    std::int32_t discountSchemaId, std::int32_t bonusSchemaId, double discountValue,
                                    double amount)
{
    cardNo_ = cardNo;
    discountType_ = discountType;
    resultCode_ = resultCode;
    lastTranNumber_ = lastTranNumber;
    totalBonuses_ = totalBonuses;
    points_ = points;
    discountSchemaId_ = discountSchemaId;
    bonusSchemaId_ = bonusSchemaId;
    discountValue_ = discountValue;
    amount_ = amount;
}

bool TCalculateDiscountResult::Matches(const std::string& cardNo, std::int32_t lastTranNumber,
                                       std::int32_t totalBonuses, double amount) const
{
    return cardNo == cardNo_ && amount == amount_ && lastTranNumber == lastTranNumber_ &&
           totalBonuses == totalBonuses_ && (resultCode_ == 0 || resultCode_ == 2);
}

void TCalculateDiscountResult::Take(std::uint8_t& discountType, double& discountValue, std::int32_t& resultCode,
                                    std::int32_t& points, std::int32_t& discountSchemaId, std::int32_t& bonusSchemaId)
{
    discountType = discountType_;
    discountValue = discountValue_;
    resultCode = resultCode_;
    points = points_;
    discountSchemaId = discountSchemaId_;
    bonusSchemaId = bonusSchemaId_;
    resultCode_ = -8;
}

// ---- Feedback handler ----

bool TnrTermUserFeedbackHandler::ContinueWaiting()
{
    if (!cancellable_) return true;
    return !term_.Client().UserCancelled();
}

bool TnrTermUserFeedbackHandler::WaitForCondition(std::string_view prompt, bool cancellable, std::int32_t timeoutMs,
                                                  std::int32_t pollMs, const std::function<bool()>& condition)
{
    if (condition()) return true;
    const bool saved = cancellable_;
    cancellable_ = cancellable;
    const std::int32_t timeout = timeoutMs > 0 ? timeoutMs : 180000;
    term_.Client().ShowOrUpdateMessage(std::string(prompt), 0, std::min(timeout / 1000, 255), cancellable ? 1 : 0);
    const std::int64_t deadline = term_.Clock() + timeout;
    bool result = false;
    try {
        for (;;) {
            if (term_.Clock() >= deadline) break;
            if (condition()) {
                result = true;
                break;
            }
            if (!ContinueWaiting()) break;
            term_.Sleep(pollMs);
        }
    } catch (...) {
        cancellable_ = saved;
        term_.Client().HideMessage();
        throw;
    }
    cancellable_ = saved;
    term_.Client().HideMessage();
    return result;
}

void TnrTermUserFeedbackHandler::RunWithPrompt(std::string_view prompt, const std::function<void()>& procedure)
{
    term_.Client().ShowOrUpdateMessage(std::string(prompt), 0, 0, 0);
    try {
        procedure();
    } catch (...) {
        term_.Client().HideMessage();
        throw;
    }
    term_.Client().HideMessage();
}

// ---- The terminal ----

TNrTerm::TNrTerm(NrCardInterface* pci, std::int32_t termId) : TTerm(pci, termId)
{
    CheckLineFlags.fill(true);
    Clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    Sleep = [](std::int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

TNrTerm::~TNrTerm()
{
    if (CardInterface_) {
        CardInterface_->FreeUserFeedbackHandler();
        try {
            CardInterface_->FinalizeInterface();
        } catch (...) {
        }
        CardInterface_.reset();
    }
}

std::unique_ptr<TRudTermCallbackClient> TNrTerm::CreateRudTermCallbackClient(NrCardInterface* pci)
{
    return std::make_unique<TRudNrTermCallbackClient>(pci);
}

TRudNrTermCallbackClient& TNrTerm::Client() const
{
    return static_cast<TRudNrTermCallbackClient&>(*CallbackClient);
}

TMifareInterface* TNrTerm::MifareInterface() const { return dynamic_cast<TMifareInterface*>(CardInterface_.get()); }

void TNrTerm::ApplyParams()
{
    std::string rest;
    ParseTermOptionFlags(Params.Text, CheckLineFlags, rest);
    CardInterface_ = CreateCardInterface();
    if (auto* m = MifareInterface()) {
        m->InitializeInterface(Params.Text);
        m->OnPinRequest = [this](int digits, const std::string& prompt, std::string& text) {
            text = std::to_string(InputPin(prompt, digits));
            return true;
        };
        m->OnClientCardLoaded = [this](TClientCardMifare& card) { PostLoadClientCard(card); };
    } else {
        CardInterface_->InitializeInterface();
    }
    CardInterface_->OnGetGoodsName = [this](bool isWare, std::uint32_t issuer, std::string& name, std::int32_t code) {
        if (Client().GetFuelOrWareName(CardNoStr(issuer, 0), isWare, code, name) != 0) name.clear();
    };
    CardInterface_->OnGetClientName = [this](std::int32_t clientCode, std::string& name) {
        std::string client, account;
        if (Client().GetClientInfo(clientCode, 0, client, account) == 0) name = client;
    };
    CardInterface_->OnGetBonusCategoryName = [this](std::uint8_t category, std::string& name) {
        if (Client().GetBonusCardCategoryName(category, name) != 0) name.clear();
    };
    CardInterface_->SetUserFeedbackHandler(std::make_unique<TnrTermUserFeedbackHandler>(*this));
}

bool TNrTerm::SupportsOperation(TTermOperation op) const
{
    if (Flag("rom"))
        return op == Op::opOpenShift || op == Op::opCloseShift || op == Op::opQueryCardInfo ||
               op == Op::opQueryCardInfoCheckLines || op == Op::opQueryTermInfo || op == Op::opPresentNrAC;
    switch (op) {
    case Op::opQueryCheckLines:
    case Op::opSetProductPrices:
    case Op::opOpenShift:
    case Op::opCloseShift:
    case Op::opQueryCardInfo:
    case Op::opQueryCardInfoCheckLines:
    case Op::opQueryCardNumber:
    // The pre-debits the dispatch serves: the pre-authorisation road of a
    // sale needs their entries in the record.
    case Op::opPreDebitFuelByQty:
    case Op::opPreDebitFuelByMoney:
    case Op::opPreDebitMoneyCard:
    case Op::opPreDebitMoneyLnrCard:
    case Op::opDebitMoneyCard:
    case Op::opRefundMoneyCard:
    case Op::opRefundMoneyCardWithoutCard:
    case Op::opDebitMoneyLnrCard:
    case Op::opRefundMoneyLnrCard:
    case Op::opQueryTermInfo:
    case Op::opSaleWithBonusCard:
    case Op::opRefundWithBonusCard:
    case Op::opPresentNrAC:
    case Op::opQueryMaxDebitFuelLnr: return true;
    default: return InRange(op, Op::opQueryMaxDebit, Op::opRefundFuelLnrWithoutCard);
    }
}

bool TNrTerm::IsCardOperation(TTermOperation op)
{
    return op == Op::opQueryCardInfo || op == Op::opQueryCardInfoCheckLines ||
           InRange(op, Op::opCredit, Op::opRefundFuelLnrWithoutCard) ||
           InRange(op, Op::opDebitMoneyCard, Op::opRefundMoneyLnrCard) || op == Op::opSaleWithBonusCard ||
           op == Op::opRefundWithBonusCard || op == Op::opQueryMaxDebitFuelLnr;
}

std::string TNrTerm::CardNoStr(std::int64_t issuer, std::int64_t number)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.4lld-%.6lld", static_cast<long long>(issuer), static_cast<long long>(number));
    return buf;
}

std::string TNrTerm::CardNoStr(const TClientCard& card) const
{
    return CardNoStr(card.GetEmitentCode(), card.DisplayNumber());
}

std::int32_t TNrTerm::CardIdNumber(const TClientCard& card)
{
    return static_cast<std::int32_t>(std::strtoul(card.GetFactorySerialNumber().c_str(), nullptr, 16));
}

std::int32_t TNrTerm::CardErrorToTermResult(std::int32_t code)
{
    switch (code) {
    case 0: return 0;
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 13: return -3;
    case 2: return -18;
    case 3: return -7;
    case 12: return -2;
    case 14: return -8;
    case 23: return -15;
    case 28:
    case 30: return -33;
    case 15:
    case 29: return -21;
    default: return code > 31 || code < 0 ? -21 : -6;
    }
}

const TNrTerm::TProductPrice* TNrTerm::FindProductPrice(std::int32_t code) const
{
    for (const auto& p : ProductPrices)
        if (p.Code == code) return &p;
    return nullptr;
}

// ---- Request hooks ----

void TNrTerm::BeforeRequest()
{
    TTerm::BeforeRequest();
    NrtLog().Log(core::kLogLevelDefault, std::to_string(TermId) + ": < " + Request.AsText());
}

void TNrTerm::RequestProcessed()
{
    Result.Code = 0;
    if (IsCardOperation(Request.Operation)) Beep();
    NrtLog().Log(core::kLogLevelDefault, std::to_string(TermId) + ": > " + Request.AsText() + " " + Result.AsText());
    TTerm::RequestProcessed();
}

void TNrTerm::DoHandleException(const std::exception& e)
{
    TTerm::DoHandleException(e);
    if (auto* card = dynamic_cast<const ECardError*>(&e)) Result.Code = CardErrorToTermResult(card->Code());
    if (IsCardOperation(Request.Operation) &&
        !(Request.Operation == Op::opSaleWithBonusCard && Result.Code == -18)) {
        try {
            ErrBeep();
        } catch (...) {
        }
    }
    NrtLog().Log(core::kLogLevelDefault, std::to_string(TermId) + ": > " + Request.AsText() + " " + Result.AsText());
}

void TNrTerm::AfterRequest()
{
    if (CallbackClient && CallbackClient->MessageShown) CallbackClient->HideMessage();
    if (CardInterface_) {
        try {
            if (CardInterface_->SessionActive()) CardInterface_->CloseCardSession();
        } catch (...) {
        }
    }
    TTerm::AfterRequest();
}

void TNrTerm::Beep()
{
    if (auto* m = MifareInterface()) m->Beep();
}

void TNrTerm::ErrBeep()
{
    if (auto* m = MifareInterface()) m->ErrBeep();
}

bool TNrTerm::DoPerformRequest()
{
    // The host reaches only the entries of supported operations; a request
    // that comes another way is refused the same.
    if (!SupportsOperation(Request.Operation)) return false;
    switch (Request.Operation) {
    case Op::opStart: DoStart(); break;
    case Op::opSetProductPrices: DoSetProductPrices(); break;
    case Op::opOpenShift: DoOpenShift(); break;
    case Op::opCloseShift: DoCloseShift(); break;
    case Op::opQueryCardInfo: DoQueryCardInfo(); break;
    case Op::opQueryCardInfoCheckLines: DoQueryCardInfoCheckLines(); break;
    case Op::opQueryCardNumber: DoQueryCardNumber(); break;
    case Op::opPreDebitFuelByQty: DebitFuel(false, false, false, true); break;
    case Op::opPreDebitFuelByMoney: DebitFuel(true, false, false, true); break;
    case Op::opDebitFuelByQty: DebitFuel(false, false, false, false); break;
    case Op::opDebitFuelByMoney: DebitFuel(true, false, false, false); break;
    case Op::opDebitFuelLnrByQty: DebitFuel(false, true, false, false); break;
    case Op::opDebitFuelLnrByMoney: DebitFuel(true, true, false, false); break;
    case Op::opPreDebitMoneyCard: DebitMoney(false, false, true); break;
    case Op::opPreDebitMoneyLnrCard: DebitMoney(true, false, true); break;
    case Op::opDebitMoneyCard: DebitMoney(false, false, false); break;
    case Op::opDebitMoneyLnrCard: DebitMoney(true, false, false); break;
    case Op::opQueryMaxDebit: DoQueryMaxDebit(); break;
    case Op::opQueryMaxDebitFuelLnr: DoQueryMaxDebitFuelLnr(); break;
    case Op::opCredit: DoCredit(); break;
    case Op::opCreditFuelCardByQty: DoCreditFuelCard(false); break;
    case Op::opCreditFuelPurseByMoney:
    case Op::opCreditFuelCardByMoney: DoCreditFuelCard(true); break;
    case Op::opRefundFuel: RefundFuel(false, false, false); break;
    case Op::opRefundFuelLnr: RefundFuel(true, false, false); break;
    case Op::opRefundFuelWithoutCard: RefundFuelWithoutCard(); break;
    case Op::opRefundFuelLnrWithoutCard: RefundFuel(true, false, true); break;
    case Op::opRefundMoneyCard: RefundMoney(false, false); break;
    case Op::opRefundMoneyLnrCard: RefundMoney(true, false); break;
    case Op::opRefundMoneyCardWithoutCard: RefundMoneyWithoutCard(); break;
    case Op::opQueryTermInfo: DoQueryTermInfo(); break;
    case Op::opSaleWithBonusCard:
        if (Request.Product <= 0)
            DebitMoney(false, true, false);
        else
            DebitFuel(Request.ByMoney, false, true, false);
        break;
    case Op::opRefundWithBonusCard:
        if (Request.Product <= 0)
            RefundMoney(false, true);
        else
            RefundFuel(false, true, false);
        break;
    case Op::opPresentNrAC:
        if (auto* m = MifareInterface())
            m->PresentNrAC(static_cast<std::uint32_t>(Request.AccessParam1),
                           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(Request.AccessParam2)) << 16) |
                               static_cast<std::uint16_t>(Request.AccessCardCode));
        Result.Code = 0;
        break;
    default: return false;
    }
    return true;
}

// ---- Card access ----

std::unique_ptr<TClientCard> TNrTerm::LoadClientCard(bool requirePin, bool closeSession, bool ignoreExpiry)
{
    std::unique_ptr<TClientCard> card;
    if (auto* m = MifareInterface())
        card = m->LoadClientCard(false, closeSession, requirePin);
    else
        card = CardInterface_->LoadClientCard();
    card->IgnoreExpiry = ignoreExpiry;
    return card;
}

std::uint32_t TNrTerm::InputPin(const std::string& prompt, int digits)
{
    if (CardInterface_ && CardInterface_->HavePinPad()) {
        auto* m = MifareInterface();
        std::int64_t pin = 0;
        const std::string text = prompt.empty() ? "Ожидание ввода PIN-кода" : prompt;
        const int entry = m ? m->ReadPinFromPad(text, pin, 60, digits) : 1;
        if (entry == 2)
            SignalTermError(-6, "Таймаут ввода PIN-кода");
        if (entry != 0)
            SignalTermError(-6, "Ввод PIN-кода отменен");
        return static_cast<std::uint32_t>(pin);
    }
    std::string text;
    if (Client().InputLine(prompt, text) != 0) return 0;
    text = Trim(text);
    if (text.empty()) return 0;
    if (text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        SignalTermError(-2, "Ошибка при вводе PIN-кода");
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFull) SignalTermError(-2, "Ошибка при вводе PIN-кода");
    return static_cast<std::uint32_t>(v);
}

void TNrTerm::WaitSameCard(TClientCard& card)
{
    Client().ShowOrUpdateMessage(
        "ВНИМАНИЕ! Произошел сбой записи на карту\r\nДля повтора операции уберите карту со считывателя и "
        "предъявите еще раз",
        1, kSameCardWaitMs / 1000, 0);
    const std::int64_t start = Clock();
    const std::string guid = card.GetCardGUID();
    for (;;) {
        std::string presented;
        try {
            if (CardInterface_->IsCardPresented()) presented = CardInterface_->PresentedCardGUID();
        } catch (const std::exception&) {
            presented.clear();
        }
        if (!presented.empty() && presented == guid) return;
        if (Clock() - start > kSameCardWaitMs) throw ETermError::CreateTermResult(-18, {});
        Sleep(kSameCardPollMs);
    }
}

namespace {

bool IsReaderError(const std::exception& e, std::int32_t code)
{
    auto* r = dynamic_cast<const ERfrReaderError*>(&e);
    return r && r->ReaderCode() == code;
}

}  // namespace

void TNrTerm::UpdateCard(TClientCard& card)
{
    if (Deferred) {
        ++DeferredWrites;
        return;
    }
    for (std::int32_t attempt = 1;; ++attempt) {
        if (attempt > 1) {
            WaitSameCard(card);
            NrtLog().Log(core::kLogLevelLog,
                         std::to_string(TermId) + ": Повтор (" + std::to_string(attempt - 1) + ") записи на карту");
        }
        Client().ShowOrUpdateMessage("ЗАПИСЬ НА КАРТУ\r\nНЕ УБИРАЙТЕ КАРТУ", 1, 0, 0);
        try {
            if (auto* m = MifareInterface()) {
                std::int32_t tran = 0;
                m->UpdateClientCard(card, attempt > 1, false, tran, rtl::TDateTime(0));
            } else {
                CardInterface_->UpdateClientCard(card);
            }
            Client().HideMessage();
            return;
        } catch (const std::exception& e) {
            // The first attempt is repeated only for a lost answer (reader
            // error 8); later ones for any failure, up to the last.
            const bool retry = attempt == 1 ? IsReaderError(e, 8) : attempt < kWriteAttempts;
            if (!retry) {
                RestoreCard(card, e);
                throw;
            }
            NrtLog().Log(core::kLogLevelLog, std::to_string(TermId) + ": " + e.what());
            try {
                CardInterface_->CloseCardSession();
            } catch (...) {
            }
            Client().HideMessage();
        }
    }
}

namespace {

// Every record of the card, for the undo of a broken write.
template <class F>
void ForEachRecord(TClientCard& card, F f)
{
    f(card.CommonHeader());
    f(card.ClientHeader());
    f(card.VolatileData());
    f(card.VolatileDataEx());
    f(card.BonusPurse().HeaderRec());
    f(card.BonusPurse().BonusDataRec());
    f(card.BonusPurse().PaymentsRec());
    for (std::int32_t i = 0; i < card.PurseCount(); ++i)
        if (TCardPurse* p = card.GetPurseAtIndex(i)) {
            f(p->HeaderRec());
            f(p->DataRec());
        }
}

}  // namespace

void TNrTerm::RestoreCard(TClientCard& card, const std::exception& cause)
{
    // A write that broke off may have left part of the operation on the
    // card while the host hears of none of it. The records go back to what
    // was loaded, so card and host agree again; a card that does not come
    // back cannot be mended here and the log says so.
    bool any = false;
    ForEachRecord(card, [&](TCardRecord& r) {
        if (!r.Modified()) return;
        r.CancelModifications();
        r.MarkAsModified();
        any = true;
    });
    if (!any) return;
    NrtLog().Log(core::kLogLevelDefault, std::to_string(TermId) + ": запись на карту прервана (" + cause.what() +
                                             "), восстановление прежних данных карты");
    try {
        try {
            CardInterface_->CloseCardSession();
        } catch (...) {
        }
        WaitSameCard(card);
        Client().ShowOrUpdateMessage("ЗАПИСЬ НА КАРТУ\r\nНЕ УБИРАЙТЕ КАРТУ", 1, 0, 0);
        if (auto* m = MifareInterface()) {
            std::int32_t tran = 0;
            m->UpdateClientCard(card, true, true, tran, rtl::TDateTime(0));
        } else {
            CardInterface_->UpdateClientCard(card);
        }
        Client().HideMessage();
    } catch (const std::exception& e) {
        NrtLog().Log(core::kLogLevelDefault, std::to_string(TermId) +
                                                 ": прежние данные карты не восстановлены, карта может содержать "
                                                 "часть операции: " + e.what());
    }
}

void TNrTerm::BeginCardUpdate()
{
    Deferred = true;
    DeferredWrites = 0;
    Client().StoreOperations = true;
}

void TNrTerm::CommitCardUpdate(TClientCard* card)
{
    Deferred = false;
    Client().StoreOperations = false;
    try {
        if (card && DeferredWrites > 0) UpdateCard(*card);
        DeferredWrites = 0;
        Client().ApplyStoredOperations();
    } catch (...) {
        DeferredWrites = 0;
        Client().ClearStoredOperations();
        throw;
    }
    Client().ClearStoredOperations();
}

void TNrTerm::RollbackCardUpdate()
{
    Deferred = false;
    DeferredWrites = 0;
    Client().StoreOperations = false;
    Client().ClearStoredOperations();
}

void TNrTerm::WithCardUpdate(TClientCard* card, const std::function<void()>& work)
{
    BeginCardUpdate();
    try {
        work();
        CommitCardUpdate(card);
    } catch (...) {
        RollbackCardUpdate();
        throw;
    }
}

void TNrTerm::LogCardRefusal(const std::string& text) const
{
    if (INrTermHostPort* port = NrTermHostPort()) port->LogEventText(text);
}

void TNrTerm::SignalCardRefusal(const TClientCard& card, std::uint8_t refusal)
{
    const std::string text = card.RefusalText(refusal);
    if (!text.empty()) LogCardRefusal(text);
    ECardError::SignalServiceImpossible(refusal);
}

void TNrTerm::AdmissionChecks(const TClientCard& card, std::int32_t statusKind, std::int32_t role, bool purseDebit)
{
    const std::string cardNo = CardNoStr(card);
    CheckTermResult(Client().QueryCardStatus(statusKind, cardNo));
    CheckTermResult(Client().QueryNrCardStatus(card, role));
    const bool checkExpiry = purseDebit ? !Flag("dcfet") : !Flag("dcbet");
    if (checkExpiry && card.IsExpired()) throw ETermError::CreateTermResult(-46, {});
    if (!Request.CardNo.empty() && cardNo != Request.CardNo) throw ETermError::CreateTermResult(-26, {});
}

// ---- Small requests ----

void TNrTerm::DoSetProductPrices()
{
    ProductPrices.clear();
    const auto* words = static_cast<const std::int32_t*>(Request.ProductPrices);
    for (std::int32_t i = 0; words && i < Request.ProductPriceCount; ++i) {
        const std::int32_t* e = words + 5 * i;
        std::int64_t raw = static_cast<std::uint32_t>(e[3]) | (static_cast<std::int64_t>(e[4]) << 32);
        ProductPrices.push_back({e[1], static_cast<double>(raw) / 10000.0});
    }
    Result.Code = 0;
}

void TNrTerm::DoQueryTermInfo()
{
    Result.InfoIsHtml = true;
    std::vector<std::string> lines{"Версия драйвера:   3.5"};
    if (CardInterface_) {
        try {
            lines.push_back(CardInterface_->GetInterfaceInfo());
        } catch (const std::exception& e) {
            lines.push_back(std::string("Ошибка: ") + e.what());
        }
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += Result.InfoIsHtml ? "<br>" : "\r\n";
        text += lines[i];
    }
    if (Result.InfoIsHtml) text = "<font face=\"Courier New\">" + text + "</font>";
    Result.TermInfo = text;
    Result.Code = 0;
}

void TNrTerm::DoQueryCardNumber()
{
    auto card = LoadClientCard(false, true, true);
    Result.CardNo = CardNoStr(*card);
    Result.Code = 0;
}

}  // namespace terminals
