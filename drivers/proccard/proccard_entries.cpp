#include "drivers/proccard/proccard_entries.h"

#include <cstring>
#include <mutex>

#include "core/base/system/crash_trace.h"
#include "devices/terminals/base/rud_comm_interface_client.h"
#include "drivers/proccard/proccard_blocks.h"
#include "drivers/proccard/proccard_config_form.h"
#include "drivers/proccard/proccard_remote_config.h"
#include "drivers/proccard/proccard_log.h"
#include "drivers/proccard/proccard_term.h"
#include "drivers/proccard/proccard_texts.h"
#include "platform/os/paths.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace proccard {

namespace {

// The driver's expected failures are answers to the host, not faults: the
// crash tracer leaves them out. The host unloads the driver at its cards'
// stop while the tracer lives on in the host's core, so the entries, whose
// tests are this library's code, go with the library.
class TUntracedFailures {
public:
    TUntracedFailures()
        : entries_{core::DontTraceExceptionsOfType<core::EDriverError>(),
                   core::DontTraceExceptionsOfType<EAbortedError>(),
                   core::DontTraceExceptionsOfType<EProccardCardError>(),
                   core::DontTraceExceptionsOfType<ETermError>(),
                   core::DontTraceExceptionsOfType<ECheckProductsError>(),
                   core::DontTraceExceptionsOfType<EConfigFieldError>(),
                   core::DontTraceExceptionsOfType<ECreditTablesError>()}
    {
    }
    ~TUntracedFailures()
    {
        for (const std::uint64_t entry : entries_) core::TraceExceptionsAgain(entry);
    }
    TUntracedFailures(const TUntracedFailures&) = delete;
    TUntracedFailures& operator=(const TUntracedFailures&) = delete;

private:
    std::uint64_t entries_[7];
};
const TUntracedFailures kUntraced;

std::mutex& LibraryLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

SetupDialog& Dialog()
{
    static SetupDialog* d = new SetupDialog;
    return *d;
}

std::string FromHost(const char* text) { return text ? rtl::codec::ToUtf8(text) : std::string(); }

void CopyOut(const std::string& utf8, char* buffer, std::int32_t length)
{
    if (buffer == nullptr || length <= 0) return;
    const std::string bytes = rtl::codec::FromUtf8(utf8);
    const std::size_t n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = 0;
}

TTermRecord* Term(NrCardInterface* t) { return t ? static_cast<TTermRecord*>(t->driverTerm) : nullptr; }
int TermIdOf(NrCardInterface* t) { return t ? t->termId : 0; }

// The card number as an operation's log line may show it.
std::string CardForLog(const char* card) { return card ? MaskCardField(FromHost(card)) : std::string(); }

// Maps the failure being handled to the host's code, keeps its text for
// GetLastErrorDescription and logs it.
std::int32_t HandleException(const char* tag, NrCardInterface* t)
{
    std::int32_t code = -21;
    std::string text;
    try {
        throw;
    } catch (const EAbortedError& e) {
        code = -25;
        text = e.what();
    } catch (const EProccardCardError& e) {
        code = -6;
        text = e.what();
    } catch (const ETermError& e) {
        code = e.Code;
        text = e.what();
    } catch (const core::EDriverError& e) {
        code = -1;
        text = e.what();
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    if (text.empty()) text = std::to_string(code);
    TTermRecord* term = Term(t);
    if (term != nullptr) {
        term->lastError = text == std::to_string(code) ? std::string() : text;
        Logf(kLogEvents, kTag, "%d: %s: %s", {TermIdOf(t), std::string(tag), text});
    } else {
        Logf(kLogEvents, kTag, "%s: %s", {std::string(tag), text});
    }
    return code;
}

template <class F>
std::int32_t Guard(const char* tag, NrCardInterface* t, F&& work) noexcept
{
    try {
        TTermRecord* term = Term(t);
        if (term == nullptr) RaiseTermError(-21, "Терминал не инициализирован");
        work(*term);
        return 0;
    } catch (...) {
        try {
            return HandleException(tag, t);
        } catch (...) {
            return -21;
        }
    }
}

// ---- entry points ----

std::int32_t StartEntry(NrCardInterface* t, std::int32_t, const NrSystemTime*, const NrSystemTime*)
{
    Logf(kLogEvents, kTag, "%d: Start...", {TermIdOf(t)});
    return Guard("Start", t, [&](TTermRecord& term) {
        term.Start();
        Logf(kLogEvents, kTag, "%d: Start OK", {TermIdOf(t)});
    });
}

void ShutDownEntry(NrCardInterface* t)
{
    try {
        Logf(kLogEvents, kTag, "%d: ShutDown...", {TermIdOf(t)});
        delete Term(t);
        if (t) t->driverTerm = nullptr;
        Logf(kLogEvents, kTag, "%d: ShotDown: OK", {TermIdOf(t)});
    } catch (...) {
        // the host ignores this entry's result; nothing may leave the library
    }
}

std::int32_t PreDebitFuelByQtyEntry(NrCardInterface* t, std::int32_t product, std::int32_t pump, std::int32_t q,
                                    double* price, double* sum, const char** cardNumber, NrCardTranResult*,
                                    std::int32_t)
{
    Logf(kLogEvents, kTag, "%d: PreDebitF(prd: %d; pump: %d; q: %d; p: %f)...",
         {TermIdOf(t), product, pump, q, price ? *price : 0.0});
    return Guard("PreDebitF", t, [&](TTermRecord& term) {
        double p = price ? *price : 0, s = sum ? *sum : 0;
        std::string card;
        term.PreDebitFuelByQty(product, pump, q, p, s, card);
        if (price) *price = p;
        if (sum) *sum = s;
        term.cardNumberText = rtl::codec::FromUtf8(card);
        if (cardNumber) *cardNumber = term.cardNumberText.c_str();
        Logf(kLogEvents, kTag, "%d: PreDebitF(sum: %f; card: %s)", {TermIdOf(t), s, MaskCardField(card)});
    });
}

std::int32_t DebitFuelByQtyEntry(NrCardInterface* t, std::int32_t tranId, std::int32_t product, std::int32_t pump,
                                 std::int32_t q, NrCardTranResult* result, double* price, double* sum, std::int32_t)
{
    Logf(kLogEvents, kTag, "%d: DebitF(tid: %d, card: %s, pump: %d; prd: %d, q: %d; p: %f)...",
         {TermIdOf(t), tranId, CardForLog(result ? result->cardNumber : nullptr), pump, product, q,
          price ? *price : 0.0});
    return Guard("DebitF", t, [&](TTermRecord& term) {
        double p = price ? *price : 0, s = sum ? *sum : 0;
        term.DebitFuelByQty(tranId, product, q, result, p, s);
        if (price) *price = p;
        if (sum) *sum = s;
        Logf(kLogEvents, kTag, "%d: DebitF: OK; (p: %f, s: %f)", {TermIdOf(t), p, s});
    });
}

std::int32_t RefundFuelCommon(const char* tag, bool withCard, NrCardInterface* t, std::int32_t tranId,
                              std::int32_t debitId, std::int32_t q, NrCardTranResult* debit, double* price)
{
    Logf(kLogEvents, kTag, withCard ? "%d: RefundF: (did: %d, rid: %d, card: %s, q: %d)..."
                                    : "%d: RefundFWC: (did: %d, rid: %d, card: %s, q: %d, p: %f)...",
         {TermIdOf(t), debitId, tranId, CardForLog(debit ? debit->cardNumber : nullptr), q, price ? *price : 0.0});
    return Guard(tag, t, [&](TTermRecord& term) {
        double p = price ? *price : 0;
        term.RefundFuel(tranId, debitId, q, debit, p, withCard);
        if (price) *price = p;
        Logf(kLogEvents, kTag, withCard ? "%d: RefundF: OK; (p: %f)" : "%d: RefundFWC: OK; (p: %f)",
             {TermIdOf(t), p});
    });
}

std::int32_t RefundFuelEntry(NrCardInterface* t, std::int32_t tranId, std::int32_t debitId, std::int32_t q,
                             NrCardTranResult* debit, double* price)
{
    return RefundFuelCommon("RefundF", true, t, tranId, debitId, q, debit, price);
}

std::int32_t RefundFuelWithoutCardEntry(NrCardInterface* t, std::int32_t tranId, std::int32_t debitId,
                                        std::int32_t q, NrCardTranResult* debit, double* price)
{
    return RefundFuelCommon("RefundFWC", false, t, tranId, debitId, q, debit, price);
}

std::int32_t DebitMoneyCardEntry(NrCardInterface* t, std::int32_t tranId, NrCardTranResult* result, double* sum,
                                 std::int32_t, std::int32_t servicesFlag, std::int32_t, NrWareRec**)
{
    Logf(kLogEvents, kTag, "%d: DebitM: (did: %d, sum: %f)...", {TermIdOf(t), tranId, sum ? *sum : 0.0});
    return Guard("DebitM", t, [&](TTermRecord& term) {
        double s = sum ? *sum : 0;
        const bool services = t->header.level >= kLevelServicesFlag && servicesFlag != 0;
        term.DebitMoneyCard(tranId, result, s, services);
        if (sum) *sum = s;
        Logf(kLogEvents, kTag, "%d: DebitM: OK; (sum: %f)", {TermIdOf(t), s});
    });
}

std::int32_t RefundMoneyCommon(const char* tag, bool withCard, NrCardInterface* t, std::int32_t tranId,
                               std::int32_t debitId, NrCardTranResult* debit, double* sum)
{
    Logf(kLogEvents, kTag, withCard ? "%d: RefundM: (did: %d, rid: %d, card: %s, sum: %f)..."
                                    : "%d: RefundMWC: (did: %d, rid: %d, card: %s, sum: %f)...",
         {TermIdOf(t), debitId, tranId, CardForLog(debit ? debit->cardNumber : nullptr), sum ? *sum : 0.0});
    return Guard(tag, t, [&](TTermRecord& term) {
        double s = sum ? *sum : 0;
        term.RefundMoneyCard(tranId, debitId, debit, s, withCard);
        if (sum) *sum = s;
        Logf(kLogEvents, kTag, withCard ? "%d: RefundM: OK; (sum: %f)" : "%d: RefundMWC: OK; (sum: %f)",
             {TermIdOf(t), s});
    });
}

std::int32_t RefundMoneyCardEntry(NrCardInterface* t, std::int32_t tranId, std::int32_t debitId,
                                  NrCardTranResult* debit, double* sum, std::int32_t, NrWareRec**)
{
    return RefundMoneyCommon("RefundM", true, t, tranId, debitId, debit, sum);
}

std::int32_t RefundMoneyCardWithoutCardEntry(NrCardInterface* t, std::int32_t tranId, std::int32_t debitId,
                                             NrCardTranResult* debit, double* sum, std::int32_t, NrWareRec**)
{
    return RefundMoneyCommon("RefundMWC", false, t, tranId, debitId, debit, sum);
}

std::int32_t QueryCheckLinesEntry(NrCardInterface* t, std::int32_t tranId, std::int32_t, const char** lines)
{
    Logf(kLogEvents, kTag, "%d: QueryCL: (tid: %d)...", {TermIdOf(t), tranId});
    return Guard("QueryCL", t, [&](TTermRecord& term) {
        if (lines) *lines = term.CheckLines(tranId);
        Logf(kLogEvents, kTag, "%d: QueryCL: OK;", {TermIdOf(t)});
    });
}

std::int32_t FinalizeTermTranEntry(NrCardInterface* t, std::int32_t tranId)
{
    Logf(kLogEvents, kTag, "%d: FinT: (tid: %d)...", {TermIdOf(t), tranId});
    return Guard("FinT", t, [&](TTermRecord& term) {
        term.FinalizeTran(tranId);
        Logf(kLogEvents, kTag, "%d: FinT: OK;", {TermIdOf(t)});
    });
}

std::int32_t GetLastErrorEntry(NrCardInterface* t, char* buffer, std::int32_t capacity)
{
    return Guard("GetLastError", t, [&](TTermRecord& term) {
        CopyOut(term.lastError, buffer, capacity);
        term.lastError.clear();
    });
}

std::int32_t AbortOperationEntry(NrCardInterface* t)
{
    Logf(kLogEvents, kTag, "%d: AbortOp...", {TermIdOf(t)});
    return Guard("AbortOp", t, [&](TTermRecord& term) {
        term.Abort();
        Logf(kLogEvents, kTag, "%d: AbortOp OK", {TermIdOf(t)});
    });
}

std::int32_t QueryTermInfoEntry(NrCardInterface* t, const char** text, std::uint8_t* formatted)
{
    Logf(kLogEvents, kTag, "%d: QueryTI...", {TermIdOf(t)});
    return Guard("QueryTI", t, [&](TTermRecord& term) {
        term.termInfoText = rtl::codec::FromUtf8(term.QueryTermInfo());
        if (text) *text = term.termInfoText.c_str();
        if (formatted) *formatted = 1;
        Logf(kLogEvents, kTag, "%d: QueryTI: OK", {TermIdOf(t)});
    });
}

std::int32_t SetProductPricesEntry(NrCardInterface* t, std::int32_t, std::int32_t count, const void* prices)
{
    Logf(kLogEvents, kTag, "%d: SetProdPrices...", {TermIdOf(t)});
    return Guard("SetProdPrices", t, [&](TTermRecord& term) {
        term.SetProductPrices(static_cast<const NrProductPrice*>(prices), count);
        Logf(kLogEvents, kTag, "%d: SetProdPrices: OK", {TermIdOf(t)});
    });
}

// ---- discount (LNR) cards ----

std::int32_t PreDebitFuelLnrByQtyEntry(NrCardInterface* t, std::int32_t product, std::int32_t pump, std::int32_t q,
                                       double* price, double* sum, const char** cardNumber, NrCardTranResult* result,
                                       std::int32_t)
{
    Logf(kLogEvents, kTag, "%d: PreDebitFLQ (pump: %d; prd: %d; qty: %d; p: %f; s: %f)...",
         {TermIdOf(t), pump, product, q, price ? *price : 0.0, sum ? *sum : 0.0});
    return Guard("PreDebitFLQ", t, [&](TTermRecord& term) {
        double p = price ? *price : 0, s = sum ? *sum : 0;
        int qty = q;
        std::string card;
        term.PreDebitFuelLnr(product, qty, p, s, false, result, card);
        if (price) *price = p;
        if (sum) *sum = s;
        if (cardNumber) *cardNumber = term.cardNumberText.c_str();
        Logf(kLogEvents, kTag, "%d: PreDebitFLQ: OK; (p: %f; s: %f; cn: %s", {TermIdOf(t), p, s, MaskCardField(card)});
    });
}

std::int32_t PreDebitFuelLnrByMoneyEntry(NrCardInterface* t, std::int32_t product, std::int32_t pump,
                                         void* callerData, double* price, double* sum, std::int32_t* quantity,
                                         const char** cardNumber, NrCardTranResult* result, std::int32_t)
{
    // The caller's value is only logged: the host passes it through.
    const auto md = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(callerData));
    Logf(kLogEvents, kTag, "%d: PreDebitFLM (pump: %d; prd: %d; md: %d; qty: %d; p: %f; s: %f)...",
         {TermIdOf(t), pump, product, md, quantity ? *quantity : 0, price ? *price : 0.0, sum ? *sum : 0.0});
    return Guard("PreDebitFLM", t, [&](TTermRecord& term) {
        double p = price ? *price : 0, s = sum ? *sum : 0;
        int qty = quantity ? *quantity : 0;
        std::string card;
        term.PreDebitFuelLnr(product, qty, p, s, true, result, card);
        if (price) *price = p;
        if (sum) *sum = s;
        if (quantity) *quantity = qty;
        if (cardNumber) *cardNumber = term.cardNumberText.c_str();
        Logf(kLogEvents, kTag, "%d: PreDebitFLM: OK; (p: %f; s: %f; qty: %d; cn: %s",
             {TermIdOf(t), p, s, qty, MaskCardField(card)});
    });
}

std::int32_t DebitFuelLnrByQtyEntry(NrCardInterface* t, std::int32_t tranId, std::int32_t product, std::int32_t pump,
                                    std::int32_t q, NrCardTranResult* result, double* price, double* sum, std::int32_t)
{
    Logf(kLogEvents, kTag, "%d: DebitFL: (tid: %d, pump: %d; prd: %d, qty: %d; p: %f)...",
         {TermIdOf(t), tranId, pump, product, q, price ? *price : 0.0});
    return Guard("DebitFL", t, [&](TTermRecord& term) {
        double p = price ? *price : 0, s = sum ? *sum : 0;
        int qty = q;
        term.DebitFuelLnr(tranId, product, qty, p, s, false, result);
        if (price) *price = p;
        if (sum) *sum = s;
        Logf(kLogEvents, kTag, "%d: DebitFL: OK; (p: %f, s: %f, cn: %s)",
             {TermIdOf(t), p, s, MaskCardField(term.cardNumberText)});
    });
}

std::int32_t DebitFuelLnrByMoneyEntry(NrCardInterface* t, std::int32_t tranId, std::int32_t product,
                                      std::int32_t pump, std::int32_t, NrCardTranResult* result, double* price,
                                      double* sum, std::int32_t* quantity, std::int32_t)
{
    Logf(kLogEvents, kTag, "%d: DebitFLM(tid: %d, pump: %d, prd: %d, s: %f, p: %f)...",
         {TermIdOf(t), tranId, pump, product, sum ? *sum : 0.0, price ? *price : 0.0});
    return Guard("DebitFLM", t, [&](TTermRecord& term) {
        double p = price ? *price : 0, s = sum ? *sum : 0;
        int qty = quantity ? *quantity : 0;
        term.DebitFuelLnr(tranId, product, qty, p, s, true, result);
        if (price) *price = p;
        if (sum) *sum = s;
        if (quantity) *quantity = qty;
        Logf(kLogEvents, kTag, "%d: DebitFLM: OK; (p: %f, qty: %d, s: %f, cn: %s)",
             {TermIdOf(t), p, qty, s, MaskCardField(term.cardNumberText)});
    });
}

std::int32_t RefundFuelLnrEntry(NrCardInterface* t, std::int32_t tranId, std::int32_t debitId, std::int32_t q,
                                NrCardTranResult* debit, double* price)
{
    Logf(kLogEvents, kTag, "%d: RefundFL: (did: %d, rid: %d, q: %d)...", {TermIdOf(t), debitId, tranId, q});
    return Guard("RefundFL", t, [&](TTermRecord& term) {
        double p = price ? *price : 0;
        term.RefundFuelLnr(tranId, q, debit, p);
        if (price) *price = p;
        Logf(kLogEvents, kTag, "%d: RefundFL: OK; (p: %f)", {TermIdOf(t), p});
    });
}

std::int32_t DebitMoneyLnrCardEntry(NrCardInterface* t, std::int32_t tranId, NrCardTranResult* result, double* sum,
                                    std::int32_t, NrWareRec**)
{
    Logf(kLogEvents, kTag, "%d: DebitML(tid: %d, s: %f)...", {TermIdOf(t), tranId, sum ? *sum : 0.0});
    return Guard("DebitML", t, [&](TTermRecord& term) {
        double s = sum ? *sum : 0;
        term.DebitMoneyLnr(tranId, result, s);
        if (sum) *sum = s;
        Logf(kLogEvents, kTag, "%d: DebitML: OK; (s: %f)", {TermIdOf(t), s});
    });
}

std::int32_t RefundMoneyLnrCardEntry(NrCardInterface* t, std::int32_t tranId, std::int32_t debitId,
                                     NrCardTranResult* debit, double* sum, std::int32_t, NrWareRec**)
{
    Logf(kLogEvents, kTag, "%d: RefundML(did: %d, rid: %d, s: %f)...",
         {TermIdOf(t), debitId, tranId, sum ? *sum : 0.0});
    return Guard("RefundML", t, [&](TTermRecord& term) {
        double s = sum ? *sum : 0;
        term.RefundMoneyLnr(tranId, debit, s);
        if (sum) *sum = s;
        Logf(kLogEvents, kTag, "%d: RefundML: OK; (s: %f)", {TermIdOf(t), s});
    });
}

// ---- card information and credit ----

std::int32_t QueryCardInfoEntry(NrCardInterface* t, const char** text, std::int32_t* formatted)
{
    Logf(kLogEvents, kTag, "%d: QueryCI...", {TermIdOf(t)});
    return Guard("QueryCI", t, [&](TTermRecord& term) {
        const std::string markup = rtl::codec::FromUtf8(term.QueryCardInfo());
        term.cardInfoText = markup;
        if (text) *text = term.cardInfoText.c_str();
        if (formatted) *formatted = -1;
        Logf(kLogEvents, kTag, "%d: QueryCI: OK", {TermIdOf(t)});
    });
}

std::int32_t CreditEntry(NrCardInterface* t, std::int32_t tranId, const std::uint8_t* requestBlock,
                         const std::uint8_t** result)
{
    const auto* request = reinterpret_cast<const NrCreditRequest*>(requestBlock);
    Logf(kLogEvents, kTag, "%d: Credit(tid: %d)...", {TermIdOf(t), tranId});
    return Guard("CreditF", t, [&](TTermRecord& term) {
        std::vector<TRudProduct> products;
        for (std::int32_t i = 0; request != nullptr && request->products != nullptr && i < request->count; ++i) {
            const NrCreditProduct& p = request->products[i];
            products.push_back({p.code, FromHost(p.name), p.price});
        }
        const NrCreditResult* r = term.Credit(tranId, products);
        if (result) *result = reinterpret_cast<const std::uint8_t*>(r);
        Logf(kLogEvents, kTag, "%d: Credit: OK; (cn: %s; pc: %d; pp: %f; q: %d; s: %f)",
             {TermIdOf(t), MaskCardField(term.creditCardText), r->productCode, r->price, r->quantity, r->sum});
    });
}

// ---- bank cards ----

const char* CashCardKindName(std::int32_t kind, std::string& other)
{
    static const char* const names[] = {"aut", "com", "cna", "pay", "ref", "cnp"};
    if (kind >= 0 && kind < 6) return names[kind];
    other = std::to_string(kind);
    return other.c_str();
}

std::int32_t DoCashCardTransactionEntry(NrCardInterface* t, NrCashCardRequest* request)
{
    if (request != nullptr && (request->flags & NR_CASH_CARD_CHECK_ONLY) != 0) {
        // A question only: no log line, nothing sent.
        TTermRecord* term = Term(t);
        return term != nullptr ? term->CashCardTransaction(*request) : -21;
    }
    std::string other;
    if (request != nullptr)
        Logf(kLogEvents, kTag, "%d: CCTran(op: %s; pt: %d; ct: %d; pc: %d; pp: %f; q: %d; s: %f)...",
             {TermIdOf(t), std::string(CashCardKindName(request->operation, other)), request->origTranId,
              request->tranId, request->productCode, request->price, request->quantity, request->sum});
    return Guard("CCTran", t, [&](TTermRecord& term) {
        if (request == nullptr) RaiseTermError(-21, "Нет запроса операции");
        term.CashCardTransaction(*request);
        Logf(kLogEvents, kTag, "%d: CCTran: OK; (pp: %f; q: %d; s: %f)...",
             {TermIdOf(t), request->price, request->quantity, request->sum});
    });
}

void SetInterface(NrCardInterface* t, const TTermRecord& term)
{
    const std::uint32_t level = t->header.level;
    t->Start = StartEntry;
    t->ShutDown = ShutDownEntry;
    t->PreDebitFuelByQty = PreDebitFuelByQtyEntry;
    t->DebitFuelByQty = DebitFuelByQtyEntry;
    t->RefundFuel = RefundFuelEntry;
    t->PreDebitFuelLnrByQty = PreDebitFuelLnrByQtyEntry;
    t->DebitFuelLnrByQty = DebitFuelLnrByQtyEntry;
    t->PreDebitFuelLnrByMoney = PreDebitFuelLnrByMoneyEntry;
    t->DebitFuelLnrByMoney = DebitFuelLnrByMoneyEntry;
    t->RefundFuelLnr = RefundFuelLnrEntry;
    t->DebitMoneyLnrCard = DebitMoneyLnrCardEntry;
    t->RefundMoneyLnrCard = RefundMoneyLnrCardEntry;
    if (term.options.refundWithoutCard) t->RefundFuelWithoutCard = RefundFuelWithoutCardEntry;
    if (term.config.hasMoneyPurse) {
        t->DebitMoneyCard = DebitMoneyCardEntry;
        t->RefundMoneyCard = RefundMoneyCardEntry;
        t->RefundMoneyCardWithoutCard = RefundMoneyCardWithoutCardEntry;
    }
    t->QueryCheckLines = QueryCheckLinesEntry;
    t->GetLastErrorDescription = GetLastErrorEntry;
    t->AbortOperation = AbortOperationEntry;
    t->FinalizeTermTran = FinalizeTermTranEntry;
    if (level >= kLevelPrices && !term.options.noPriceSetting) t->SetProductPrices = SetProductPricesEntry;
    if (level >= kLevelTermInfo) t->QueryTermInfo = QueryTermInfoEntry;
    if (level > kLevelTermInfo) t->DoCashCardTransaction = DoCashCardTransactionEntry;
    if (level > kLevelCredit) t->Credit = CreditEntry;
    t->QueryCardInfo = QueryCardInfoEntry;
}

}  // namespace

std::string ConfigPath(const std::string& hostDir)
{
    std::string path = hostDir;
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '/';
    return path + "proccard.cfg";
}

void SetSetupDialog(SetupDialog dialog) { Dialog() = std::move(dialog); }

std::int32_t GetDriverInfo(std::int32_t, NrCardDriverInfo* info) noexcept
{
    if (info == nullptr) return 0;
    std::memset(info->name, 0, sizeof info->name);
    std::memcpy(info->name, "Petrol+", 7);
    info->version = kDriverVersion;
    info->flags = kDriverFlags;
    info->initOnLoad = 0;
    return -1;
}

std::int32_t GetRemarks(std::int32_t, const char*, char* buffer, std::int32_t length) noexcept
{
    if (buffer != nullptr && length > 0) buffer[0] = 0;
    return -1;
}

std::int32_t Init(std::int32_t termId, NrCardInterface* record, const char* hostDirText, char* errorBuffer,
                  std::int32_t errorLength) noexcept
{
    std::unique_ptr<TTermRecord> term;
    try {
        const std::string hostDir = FromHost(hostDirText);
        {
            std::lock_guard<std::mutex> g(LibraryLock());
            OpenLog(hostDir, termId);
        }
        Logf(kLogEvents, kTag, "%d: InitTerm...", {termId});
        if (record == nullptr) RaiseTermError(-21, "Нет записи терминала");
        const std::string path = ConfigPath(hostDir);
        core::TIniSections ini;
        if (!core::TIniSections::LoadFile(path, ini)) {
            CopyOut(rtl::Format("Не найден файл %s", {path}), errorBuffer, errorLength);
            Logf(kLogEvents, kTag, "InitTerm: Не найден файл %s", {path});
            return -16;
        }
        term = std::make_unique<TTermRecord>(termId);
        {
            std::lock_guard<std::mutex> g(LibraryLock());
            term->ReadConfig(ini);
        }
        term->host = HostServicesOf(record);
        term->hostLevel = record->header.level;
        term->panSecret = PanSecretSetting();
        term->onMain = HostMainThread(record);
        term->OpenDriver(terminals::HostPortServices(record));
        SetInterface(record, *term);
        record->driverTerm = term.release();
        Logf(kLogEvents, kTag, "%d: InitTerm OK", {termId});
        return 0;
    } catch (...) {
        std::int32_t code = -21;
        try {
            try {
                throw;
            } catch (const std::exception& e) {
                CopyOut(e.what(), errorBuffer, errorLength);
            } catch (...) {
            }
            code = HandleException("InitTerm", nullptr);
        } catch (...) {
        }
        if (record != nullptr) record->driverTerm = nullptr;
        return code;
    }
}

std::int32_t Setup(std::int32_t termId, const char* termName, const char* hostDirText, std::int32_t productCount,
                   const NrCardProductEntry* products) noexcept
{
    try {
        const std::string hostDir = FromHost(hostDirText);
        {
            std::lock_guard<std::mutex> g(LibraryLock());
            OpenLog(hostDir, termId);
        }
        Logf(kLogEvents, kTag, "%d: SetupTerm...", {termId});
        const std::string path = ConfigPath(hostDir);
        core::TIniSections ini;
        core::TIniSections::LoadFile(path, ini);  // a missing file reads as empty
        std::vector<TDm::TNamed> list;
        for (std::int32_t i = 0; products != nullptr && i < productCount; ++i)
            list.push_back({products[i].code, FromHost(products[i].name)});
        TDm dm(list);
        dm.SetCurrentTerm(termId);
        dm.LoadFromIni(ini);
        const std::string caption = termName != nullptr ? "Конфигурация терминала " + FromHost(termName)
                                                        : std::string("Конфигурация терминала Petrol+");
        if (!Dialog()) throw rtl::Exception("Окно настройки терминала недоступно");
        if (Dialog()(dm, caption)) {
            dm.SaveToIni(ini);
            ini.SaveFile(path);
        }
        Logf(kLogEvents, kTag, "%d: SetupTerm OK", {termId});
        return -1;
    } catch (const std::exception& e) {
        try {
            Logf(kLogEvents, kTag, "%d: SetupTerm: %s", {termId, std::string(e.what())});
        } catch (...) {
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

std::int32_t Remove(std::int32_t termId, const char* hostDirText) noexcept
{
    try {
        const std::string hostDir = FromHost(hostDirText);
        {
            std::lock_guard<std::mutex> g(LibraryLock());
            OpenLog(hostDir, termId);
        }
        Logf(kLogEvents, kTag, "%d: RemoveTerm...", {termId});
        const std::string path = ConfigPath(hostDir);
        core::TIniSections ini;
        core::TIniSections::LoadFile(path, ini);
        TDm dm({});
        dm.DelTerminal(termId, ini);
        ini.SaveFile(path);
        Logf(kLogEvents, kTag, "%d: RemoveTerm OK", {termId});
        return -1;
    } catch (const std::exception& e) {
        try {
            Logf(kLogEvents, kTag, "%d: RemoveTerm: %s", {termId, std::string(e.what())});
        } catch (...) {
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace proccard
