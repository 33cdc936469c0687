// A station for the maker's terminal tests: the pty RFR reader with an
// operator access card and client cards, a terminal record whose host
// table (version 33) journals every call in order and answers what the
// test scripted, and a TMifareTerm on it with a clock that only moves when
// the terminal sleeps.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/maker/mifare_term.h"
#include "devices/terminals/maker/nr_term_host_port.h"
#include "devices/terminals/mifare/mifare_card.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "devices/terminals/mifare/tests/rfr_test_support.h"
#include "platform/abi/host_callbacks_abi.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/codec.h"

namespace terminals::makertest {

// The simulator's line is mapped under 46 while the parameter text says "com:47", so the number in
// the text is one higher than this constant. Change both together, or the terminal opens a port
// with no simulator behind it.
constexpr int kCom = 46;  // "com:47"
constexpr std::uint32_t kIssuer = 7;
constexpr std::uint64_t kOperatorPin = 4321;
constexpr std::uint64_t kCode1 = 0x111111111111ull, kCode2 = 0x222222222222ull, kCode3 = 0x333333333333ull;
// Client cards get this goods code by default, and it is the one code MkGetName has a name for; a
// test that uses another code gets an empty name and -1 from the host.
constexpr std::int32_t kFuel = 95;

// One journal record the host received, with the card writes the reader
// had seen by then.
struct TJournal {
    std::string kind;
    // Not a transaction number in each kind of record: DelayedBonusDone puts the id of the
    // addition here, and RefundPerformed the fourth argument of its call.
    std::int32_t tranId = 0;
    std::int32_t quantity = 0;  // ml
    double amount = 0;
    std::int32_t points = 0;
    // Counted over the simulator's whole request log, so the writes that issued the card are
    // included. To place a record within one run, subtract the station's writesAtStart: with 20
    // writes at the start, a value of 22 means two card writes of this run came before the record.
    int writesBefore = 0;
};

// Holds both sides of the conversation: the answers a test sets before a run and the calls and
// records the host functions leave behind. A new TMakerStation replaces the whole object with a
// default one, so answers must be scripted after the station is made.
struct THostScript {
    std::vector<std::string> calls;
    std::vector<TJournal> journal;
    // The default lets a TFakeHost work without a station, as the library tests use it; the
    // station puts its own card write counter here.
    std::function<int()> writesSoFar = [] { return 0; };
    std::int32_t cardStatus = 0;
    std::int32_t nrCardStatus = 0;
    std::int32_t overdraft = -1;
    int overdraftAsked = 0;
    std::string pinLine;
    std::int32_t pinLineAnswer = 0;
    double creditAmount = 0;
    std::int32_t creditAnswer = 0;
    // Each list is handed out once: the query that returns it also empties it, so a second query
    // in the same test gets a count of 0.
    std::vector<NrDelayedAddition> delayed, delayedBonus;
    // The return code of CalculateBonuses. The points and the schema below are written into the
    // caller's record whatever this code is, so a test can script a refusal together with values
    // that came with it.
    std::int32_t bonusCode = -1;
    double bonusPoints = 0;
    std::int32_t bonusSchema = -1;
    std::vector<std::string> receipts;
    std::vector<std::string> messages;
    std::vector<std::string> askUser;
    // Runs inside the host's message callback, after the text has been added to messages. A test
    // can therefore change the card or the script at the moment a given message is shown.
    std::function<void(const std::string&)> onMessage;
    // A fuel refund the host could not carry out: its refund data and ml.
    std::vector<std::uint8_t> pendingData;
    std::int32_t pendingMl = 0;
    // Compared with the flag of the refund query, so a query for the other kind is answered -1
    // even while pendingData is filled.
    std::uint8_t pendingKind = 1;  // 1 fuel purse, 2 loyalty

    // The station store the host keeps its card journal in (none: memory only).
    db::IDeskConnection* store = nullptr;

    void Note(const std::string& s) { calls.push_back(s); }
    // The one way a money or points record gets into the script. The kind goes into calls as well,
    // so calls holds queries and records in a single order, while journal keeps the details of the
    // records alone.
    void Journal(const std::string& kind, std::int32_t tran, std::int32_t qty, double amount, std::int32_t points = 0)
    {
        // The braces fill TJournal by position, so the order here must follow the order of its
        // fields. The write counter is read now, before the host function returns to the driver.
        journal.push_back({kind, tran, qty, amount, points, writesSoFar()});
        Note(kind);
        // The row repeats the count already stored in memory instead of asking for it again, so
        // both journals agree. Run clears the journal in memory but not this table, where rows of
        // several runs add up.
        if (store)
            store->Exec("INSERT INTO CardJournal (Kind, TranId, Quantity, Amount, Points, CardWrites) "
                        "VALUES (?, ?, ?, ?, ?, ?)",
                        {rtl::Variant(kind), rtl::Variant(tran), rtl::Variant(qty), rtl::Variant(amount),
                         rtl::Variant(points), rtl::Variant(journal.back().writesBefore)});
    }
};

// The host table holds plain C functions, which cannot capture a test's state, so they reach the
// script through this object. As the function is inline, its static is one and the same in each
// source file that includes this header.
inline THostScript& Host()
{
    static THostScript script;
    return script;
}

// Host functions get text in the host's byte encoding, while the script keeps UTF-8 so that tests
// can compare it with their literals. A null pointer becomes an empty string. Texts going the
// other way pass through FromUtf8.
inline std::string U(const char* host) { return rtl::codec::ToUtf8(host ? host : ""); }

extern "C" {
// The kind becomes part of the noted text, so a test can tell a "QueryCardStatus 1" from a
// "QueryCardStatus 2" and check their order.
inline int32_t MkQueryCardStatus(NrCardInterface*, int32_t kind, const char*, int32_t, int32_t)
{
    Host().Note("QueryCardStatus " + std::to_string(kind));
    return Host().cardStatus;
}
inline int32_t MkGetName(NrCardInterface*, const char*, int32_t, int32_t code, char* buf, int32_t cap)
{
    // snprintf cuts the name to the caller's capacity and ends it with a zero byte. An unknown
    // code still leaves a valid empty string in the buffer beside the -1.
    std::snprintf(buf, static_cast<std::size_t>(cap), "%s", rtl::codec::FromUtf8(code == kFuel ? "АИ-95" : "").c_str());
    return code == kFuel ? 0 : -1;
}
// Plays the cashier's screen. Shown and updated messages land in the same list, the two inputs are
// answered from the script, and any other code returns 0.
inline int32_t MkUserFeedback(NrCardInterface*, int32_t code, void* data, int32_t)
{
    if (code == NR_UF_SHOW_MESSAGE || code == NR_UF_UPDATE_MESSAGE)
    {
        Host().messages.push_back(U(static_cast<const char*>(data)));
        if (Host().onMessage) Host().onMessage(Host().messages.back());
    }
    if (code == NR_UF_INPUT_LINE) {
        // The line is put into the caller's buffer whatever pinLineAnswer is, so a refusal is told
        // by the return value and not by an empty line.
        std::strcpy(static_cast<char*>(data), rtl::codec::FromUtf8(Host().pinLine).c_str());
        return Host().pinLineAnswer;
    }
    if (code == NR_UF_INPUT_NUMBER) {
        static_cast<NrUfInputNumber*>(data)->value = Host().creditAmount;
        return Host().creditAnswer;
    }
    if (code == NR_UF_ASK_USER) {
        auto* a = static_cast<NrUfAskUser*>(data);
        // Caption, text and flags are joined with bars so that a test compares a whole question
        // with one string, such as "caption|text|4". The question itself is answered with 0.
        Host().askUser.push_back(U(a->caption) + "|" + U(a->text) + "|" + std::to_string(a->flags));
    }
    return 0;
}
// Journals "Recharge", while MkRecharge2 journals "Recharge2", so a test sees which of the two
// host entries the driver chose. The first of the two floating-point arguments is dropped and the
// second is kept as the amount.
inline int32_t MkRecordLegacy(NrCardInterface*, const char*, int32_t tran, int32_t, int32_t qty, double, double amount)
{
    Host().Journal("Recharge", tran, qty, amount);
    return 0;
}
inline int32_t MkDebit2(NrCardInterface*, const NrCardIdent*, const NrCardOperation* op)
{
    Host().Journal("Debit", op->tranId, op->quantity, op->amount);
    return 0;
}
inline int32_t MkCredit2(NrCardInterface*, const NrCardIdent*, const NrCardOperation* op)
{
    Host().Journal("Credit", op->tranId, op->quantity, op->amount);
    return 0;
}
inline int32_t MkRecharge2(NrCardInterface*, const NrCardIdent*, const NrCardOperation* op)
{
    Host().Journal("Recharge2", op->tranId, op->quantity, op->amount);
    return 0;
}
inline int32_t MkNrCardStatus(NrCardInterface*, const NrCardIdent*, int32_t kind)
{
    Host().Note("QueryNrCardStatus " + std::to_string(kind));
    return Host().nrCardStatus;
}
inline int32_t MkOverdraft(NrCardInterface*, const NrOverdraftQuery*)
{
    // Run does not reset this counter, unlike calls, so it gives the number of overdraft questions
    // since the station was made.
    ++Host().overdraftAsked;
    Host().Note("QueryOverdraftPossibility");
    return Host().overdraft;
}
// Answers success with an empty list, so the purses keep the settings they have on the card.
inline int32_t MkOverrides(NrCardInterface*, const NrCardIdent*, NrPurseOverrides*, int32_t* count)
{
    Host().Note("GetNrCardPurseOverrides");
    *count = 0;
    return 0;
}
// Serves both versions of the query in the table, which is why calls shows the same text for
// either.
inline int32_t MkDelayed(NrCardInterface*, const NrCardIdent*, int32_t, NrDelayedAddition* items, int32_t* count)
{
    Host().Note("QueryDelayedCardAdditions");
    const auto& list = Host().delayed;
    *count = static_cast<int32_t>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) items[i] = list[i];
    // The list above is a reference to this vector, so it may be emptied only after its items are
    // copied out.
    Host().delayed.clear();
    return 0;
}
// Leaves no note, unlike MkDelayed, so a test that compares calls exactly must not expect an entry
// for this query.
inline int32_t MkDelayedBonus(NrCardInterface*, const NrCardIdent*, int32_t, NrDelayedAddition* items, int32_t* count)
{
    const auto& list = Host().delayedBonus;
    *count = static_cast<int32_t>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) items[i] = list[i];
    Host().delayedBonus.clear();
    return 0;
}
inline int32_t MkDelayedBonusDone(NrCardInterface*, int32_t id, int32_t points, int32_t)
{
    Host().Journal("DelayedBonusDone", id, 0, 0, points);
    return 0;
}
inline int32_t MkCalculateBonuses(NrCardInterface*, NrBonusCalculation* c)
{
    Host().Note("CalculateBonuses");
    // Negative points leave the record as it came and return 0, whatever the script says. The call
    // is still noted, so a reversal shows up in calls like an ordinary calculation.
    if (c->bonusPoints < 0) return 0;  // a reversal
    c->bonusPoints = Host().bonusPoints;
    c->schemeRef = Host().bonusSchema;
    c->result = 0;
    return Host().bonusCode;
}
inline int32_t MkBonusEvent(NrCardInterface*, const NrBonusEvent* e)
{
    Host().Journal("BonusCharge", e->tranId, 0, e->amount, e->points);
    return 0;
}
inline int32_t MkVested(NrCardInterface*, const NrBonusEvent* e)
{
    Host().Journal("VestedDiscount", e->tranId, 0, e->amount);
    return 0;
}
inline int32_t MkBonusCardOp(NrCardInterface*, const NrBonusCardOperation* op)
{
    // The operation's kind is added to the name, giving "BonusCardOperation1" for kind 1. Of the
    // two arrays the journal keeps amounts[2] as the amount and values[4] as the points; a test
    // interested in other elements has to extend this line.
    Host().Journal("BonusCardOperation" + std::to_string(op->kind), op->tranId, 0, op->amounts[2], op->values[4]);
    return 0;
}
inline int32_t MkPrint(NrCardInterface*, const NrTermReceipt* r)
{
    Host().receipts.push_back(U(r->text));
    Host().Note("PrintTermReceipt");
    return 0;
}
inline int32_t MkClientDiscount(NrCardInterface*, const NrCardIdent*, int32_t*, double*) { return -1; }
inline int32_t MkCheckClient(NrCardInterface*, const NrClientProductCheck*) { return 0; }
inline int32_t MkClientInfo(NrCardInterface*, int32_t, int32_t, char* client, int32_t cap, char*, int32_t)
{
    std::snprintf(client, static_cast<std::size_t>(cap), "%s", rtl::codec::FromUtf8("Иванов").c_str());
    return 0;
}
// Noted before the checks, so a query that finds nothing also appears in calls. Without pending
// data, or with another flag than pendingKind, the answer is -1 and the record stays untouched.
inline int32_t MkQueryCardRefund(int32_t, const NrCardRefundQuery* q, const NrCardTranResult* refund, int32_t, int32_t,
                                  int32_t, int32_t)
{
    Host().Note("QueryCardRefund " + std::to_string(q->flag));
    if (Host().pendingData.empty() || q->flag != Host().pendingKind) return -1;
    // The host fills the record the driver hands it.
    auto* r = const_cast<NrCardTranResult*>(refund);
    // The record points into the script's own vector instead of owning a copy. The bytes must be
    // used before RefundPerformed is called, as that empties the vector.
    r->data = Host().pendingData.data();
    r->dataLength = static_cast<int32_t>(Host().pendingData.size());
    r->resultValue1 = Host().pendingMl;
    r->resultValue2 = 501;
    return 0;
}
inline int32_t MkRefundPerformed(int32_t, const NrRefundRecord* r, const NrRefundResult*, int32_t c, int32_t)
{
    Host().Journal("RefundPerformed", c, r ? r->value1 : 0, 0);
    // Emptying the data ends the refund: the next QueryCardRefund returns -1. A driver that
    // reports the refund twice would leave two RefundPerformed records in the journal.
    Host().pendingData.clear();
    return 0;
}
inline int32_t MkGetTransactionContext(void** context, NrCardInterface*)
{
    *context = nullptr;
    return 0;
}
}

// A host table of version 33 with every service above.
struct TFakeHost {
    TFakeHost()
    {
        // Clearing must come before the assignments. An entry that is not set below stays null,
        // which is how the table shows that the host does not offer it.
        std::memset(&table, 0, sizeof table);
        table.header.size = sizeof table;
        table.header.level = NR_HOST_CALLBACKS_VERSION;
        table.QueryCardStatus = MkQueryCardStatus;
        table.GetFuelOrWareName = MkGetName;
        table.UserFeedback = MkUserFeedback;
        table.RecordNrCardRecharge = MkRecordLegacy;
        table.RecordNrCardDebit2 = MkDebit2;
        table.RecordNrCardCredit2 = MkCredit2;
        table.RecordNrCardRecharge2 = MkRecharge2;
        table.QueryNrCardStatus = MkNrCardStatus;
        table.QueryOverdraftPossibility = MkOverdraft;
        table.GetNrCardPurseOverrides = MkOverrides;
        table.QueryDelayedCardAdditions = MkDelayed;
        table.QueryDelayedCardAdditions2 = MkDelayed;
        table.QueryDelayedBonusAdditions = MkDelayedBonus;
        table.LogAndDelDelayedBonusAdd = MkDelayedBonusDone;
        table.CalculateBonuses = MkCalculateBonuses;
        table.LogCardBonusCharge = MkBonusEvent;
        table.LogVestedDiscount = MkVested;
        table.RecordNrBonusCardOperation = MkBonusCardOp;
        table.PrintTermReceipt = MkPrint;
        table.GetClientDiscount = MkClientDiscount;
        table.CheckClientForProduct = MkCheckClient;
        table.GetClientInfo = MkClientInfo;
        table.GetCurrentTransactionContext = MkGetTransactionContext;
        table.QueryCardRefund = MkQueryCardRefund;
        table.RefundPerformed = MkRefundPerformed;
        intf.header.size = sizeof intf;
        intf.header.level = NR_HOST_INTERFACE_VERSION;
        intf.callbacks = &table;
        // The driver fills in its own entries of this record when it starts; zeroing them first
        // lets a test see that they were set, as the library test does with DebitFuelByQty and
        // Start.
        std::memset(&pci, 0, sizeof pci);
        pci.header.size = sizeof pci;
        pci.header.level = NR_CARD_INTERFACE_VERSION;
        pci.termId = 3;
        pci.hostInterface = &intf;
    }
    // The record points at intf and intf points at table, both inside this object. A copy would
    // still lead to the original's table, so copying is ruled out.
    TFakeHost(const TFakeHost&) = delete;
    TFakeHost& operator=(const TFakeHost&) = delete;

    NrHostCallbacks table;
    NrHostInterface intf;
    NrCardInterface pci;
};

// The station's card services as the tests script them.
class TScriptedPort : public INrTermHostPort {
public:
    // Gives the same scripted answer and code to each request without looking at it; the counter
    // tells a test whether and how often the port was asked.
    std::int32_t MakeCardTranParams(const TCardTranParamsRequest&, TCardTranParamsAnswer& a) override
    {
        ++calls;
        a = answer;
        return code;
    }
    IntfPtr<IPaymentList> GetInputPaymentList(void*) override { return {}; }
    void SetResultPaymentList(void*, const IntfPtr<IPaymentList>&) override {}
    void LogEventText(const std::string& text) override { logged.push_back(text); }
    std::string AccountValue(const std::string& column, std::int32_t) override
    {
        return column == "CarNumber" ? "А123ВС" : "";
    }

    std::int32_t code = kTranParamsNothing;
    TCardTranParamsAnswer answer;
    int calls = 0;
    std::vector<std::string> logged;
};

// Installs a port for the length of a block. Leaving the block sets no port rather than the one
// before, so scopes must not be nested. The port belongs to the test and has to live at least as
// long as the scope.
struct TPortScope {
    explicit TPortScope(INrTermHostPort* p) { SetNrTermHostPort(p); }
    ~TPortScope() { SetNrTermHostPort(nullptr); }
};

inline TMifareSimCard OperatorCard()
{
    return TMifareSimCard::AccessCard(0xACCE5501, kIssuer, kCardOperatorAccess, kOperatorPin, kCode1, kCode2, kCode3);
}

// What a client card is issued with.
struct TCardSetup {
    // Read as text this is "0C0C0001", the card id that the refund data tests also use.
    std::uint32_t uid = 0x0C0C0001;
    std::uint32_t account = 42;
    std::uint8_t purseType = 1;      // fuel debit purse
    std::int16_t goodsCode = kFuel;
    double purseValue = 100;         // litres, or money for a money purse
    // Issue turns 0 into kCardNoLimit, so a limit of exactly zero cannot be asked for through this
    // field.
    std::int32_t dailyLimit = 0;     // purse units; 0: none
    bool bonusPurse = false;
    // Has effect only together with bonusPurse; in the same way money below is ignored without
    // moneyPurse.
    std::int32_t bonuses = 0;
    bool moneyPurse = false;         // a second purse of money
    double money = 0;
    // With 0 neither date is set on the card. Any other value also sets the start date to day 1,
    // so the card is given a whole period.
    std::uint16_t expireDay = 0;
};

class TMakerStation {
public:
    // readerPinPad: the PIN is typed on the reader's keypad instead of
    // coming from the host.
    explicit TMakerStation(const std::string& name, const std::string& extraParams = "", bool readerPinPad = false)
        : com(name, kCom, sim.SlavePath())
    {
        // Must come first: the terminal made below is bound to a host that answers from this
        // script, and answers, hooks or a store left by an earlier test would otherwise reach it.
        Host() = THostScript{};
        Host().writesSoFar = [this] { return Writes(); };
        term = std::make_unique<TMifareTerm>(&host.pci, 3);
        // The parameters are given after this call and take effect in ApplyParams. With
        // extraParams "urs" and no reader keypad the text is
        // "drv:RFR;com:47;ct:com;rt:150;dpp;urs".
        term->Open();
        // "dpp": the PIN comes from the host, never from the reader's keypad.
        term->SetParams(std::string("drv:RFR;com:47;ct:com;rt:150") + (readerPinPad ? "" : ";dpp") +
                        (extraParams.empty() ? "" : ";" + extraParams));
        // The clock and the sleep are replaced before ApplyParams and InitPci, so those steps
        // already run on the station's time and no test waits for real.
        term->Clock = [this] { return now; };
        term->Sleep = [this](std::int32_t ms) {
            // Time moves before the hook runs, so onSleep sees the clock as it will be after the
            // wait: a sleep of 150 takes now from 1000000 to 1000150. The hook is looked up at
            // each sleep and may be set or changed at any time.
            now += ms;
            if (onSleep) onSleep();
        };
        term->ApplyParams();
        term->InitPci();
        // The reader's own pauses (its presence rounds) pass at once; the
        // terminal's waits run on the station's clock above.
        if (auto* rfr = dynamic_cast<TRfrMifareReader*>(Intf().Reader())) rfr->Driver().SetSleep([](std::int32_t) {});
    }
    // The terminal must go first. Its clock and sleep functions use now and onSleep, which are
    // declared after it and would by default be destroyed before it.
    ~TMakerStation() { term.reset(); }

    TMifareInterface& Intf() { return *term->MifareInterface(); }

    // The operator's card is on the reader just for the registration and is taken off again, which
    // leaves the reader free for the client card that Issue presents.
    void RegisterOperator()
    {
        sim.PresentCard(OperatorCard());
        Intf().RegisterAccessCard(kOperatorPin);
        sim.RemoveCard();
    }

    // The operator registered and a client card issued and presented.
    void Ready(const TCardSetup& setup = {})
    {
        RegisterOperator();
        Issue(setup);
    }

    // Issues the card through the terminal's interface and leaves it presented.
    void Issue(const TCardSetup& s)
    {
        sim.PresentCard(TMifareSimCard::Blank(s.uid));
        auto card = Intf().NewClientCard(kCardPurse);
        card->ClientHeader().SetAccountNumber(s.account);
        // The default account 42 gives client code 1042. Keeping the two numbers apart shows up
        // code that mixes them.
        card->ClientHeader().SetClientCode(1000 + static_cast<std::int32_t>(s.account));
        if (s.expireDay) {
            card->ClientHeader().SetInitDate(1);
            card->ClientHeader().SetExpireDate(s.expireDay);
        }
        if (s.bonusPurse) card->ClientHeader().SetCardFlags(1);
        auto purse = std::make_unique<TCardPurse>(&Intf(), s.purseType);
        purse->HeaderRec().SetGoodsCode(s.goodsCode);
        // No limit has its own value on the card, so the setup's 0 has to be translated here; the
        // monthly limit is always left open.
        purse->HeaderRec().SetDailyLimitInPurseUnits(s.dailyLimit ? s.dailyLimit : kCardNoLimit);
        purse->HeaderRec().SetMonthlyLimitInPurseUnits(kCardNoLimit);
        purse->CreditPurse(s.purseValue);
        // The card takes over the purse, and the local pointer is empty from here on.
        card->AddPurse(std::move(purse));
        if (s.moneyPurse) {
            auto money = std::make_unique<TCardPurse>(&Intf(), 0);
            money->HeaderRec().SetGoodsCode(0);
            money->HeaderRec().SetDailyLimitInPurseUnits(kCardNoLimit);
            money->HeaderRec().SetMonthlyLimitInPurseUnits(kCardNoLimit);
            money->CreditPurse(s.money);
            card->AddPurse(std::move(money));
        }
        if (s.bonusPurse) card->SetTotalBonuses(s.bonuses);
        std::int32_t tran = 0;
        Intf().UpdateClientCard(*card, false, true, tran, rtl::TDateTime(0));
        // The first update of a blank card must number its transaction 1. A failed ASSERT leaves
        // only this function, so the test that called it goes on.
        ASSERT_EQ(tran, 1);
    }

    // The card as it now is on the reader, loaded afresh (the hook is not run).
    std::unique_ptr<TClientCardMifare> Reload()
    {
        // The hook is kept and put back after the load, so the terminal's next run still has it. A
        // card must be on the reader at this point.
        auto saved = Intf().OnClientCardLoaded;
        Intf().OnClientCardLoaded = nullptr;
        auto card = Intf().LoadClientCard(false, true, false);
        Intf().OnClientCardLoaded = saved;
        return card;
    }
    // Loads the card anew at each call, so the value is what was really written to it and not what
    // the terminal still holds in memory.
    double PurseValue(int index = 0) { return Reload()->GetPurseAtIndex(index)->PurseRest(); }

    int Writes()
    {
        int n = 0;
        for (const auto& r : sim.Requests())
            if (r.command == kRfrWrite) ++n;
        return n;
    }

    // Runs one request through the record's entry (as the host would).
    std::int32_t Run(TTermOperation op, const std::function<void(TTermRequestData&)>& fill = {})
    {
        // Both records start empty, so nothing of an earlier run can pass for a result of this
        // one.
        term->Request.Reset();
        term->Result.Reset();
        // Set before fill is called, so fill may still replace the operation.
        term->Request.Operation = op;
        if (fill) fill(term->Request);
        // Three lists start anew with each run. Receipts, questions and the overdraft counter go
        // on growing over the station's life, so a test with several runs must compare them with
        // their earlier sizes.
        Host().journal.clear();
        Host().calls.clear();
        Host().messages.clear();
        // Taken last before the request, so writes made while the test prepared the card do not
        // count in WritesOfRun.
        writesAtStart = Writes();
        return term->PerformRequest();
    }
    int WritesOfRun() { return Writes() - writesAtStart; }

    // The order of these members matters: com is built from the simulator's path, and the terminal
    // works through both com and host, so they are declared before it.
    TRfrSimulator sim;
    testing::ComMapping com;
    TFakeHost host;
    std::unique_ptr<TMifareTerm> term;
    std::int64_t now = 1000000;
    std::function<void()> onSleep;
    int writesAtStart = 0;
};

}  // namespace terminals::makertest
