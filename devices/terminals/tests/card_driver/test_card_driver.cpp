// A card-reader driver library for tests: every entry does what the test
// scripted for it (a code, a text, a delay, an exception or a hang) and
// notes the call, so tests of the driver manager and the card worker run
// against a real library loaded with dlopen.
//
// Exceptions are thrown on purpose out of the C entries: that is the fault
// the host must survive.
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devices/terminals/base/term_callback_client.h"
#include "devices/terminals/tests/card_driver/test_card_driver.h"
#include "platform/abi/card_terminal_abi.h"

namespace {

struct Script {
    int32_t code = 0;
    std::string text;
    int32_t delayMs = 0;
    int32_t mode = kTestCardReturn;
};

std::mutex gLock;
std::condition_variable gChanged;
std::map<std::string, Script> gScripts;
std::string gCalls;
std::string gName = "TestCardDriver";
int32_t gVersion = 0x0130;
int32_t gInitInMain = 0;
bool gReleased = false;
int gHanging = 0;
std::map<std::string, std::string> gTexts;  // out texts stay valid until the next call

// Notes the call and runs its script; returns the code and the text.
int32_t Run(const std::string& entry, const std::string& args, const char** text = nullptr)
{
    Script s;
    {
        std::lock_guard lock(gLock);
        gCalls += entry + "(" + args + ");";
        auto it = gScripts.find(entry);
        if (it != gScripts.end()) s = it->second;
        gTexts[entry] = s.text;
        if (text) *text = s.text.empty() ? nullptr : gTexts[entry].c_str();
    }
    if (s.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.delayMs));
    if (s.mode == kTestCardHang) {
        std::unique_lock lock(gLock);
        ++gHanging;
        gChanged.notify_all();
        gChanged.wait(lock, [] { return gReleased; });
        --gHanging;
    }
    if (s.mode == kTestCardThrow) throw std::runtime_error("test driver failure in " + entry);
    return s.code;
}

bool Present(const char* entry)
{
    std::lock_guard lock(gLock);
    auto it = gScripts.find(entry);
    return it == gScripts.end() || it->second.mode != kTestCardOmit;
}

// Entries added later are offered only when a test scripts them, so the
// older tests keep the terminal record they were written against.
bool Scripted(const char* entry)
{
    std::lock_guard lock(gLock);
    auto it = gScripts.find(entry);
    return it != gScripts.end() && it->second.mode != kTestCardOmit;
}

void FillResult(NrCardTranResult* r)
{
    if (!r) return;
    static char holder[] = "HOLDER";
    static char card[] = "7000111122223333";
    if (!r->cardNumber || !*r->cardNumber) r->cardNumber = card;
    r->text2 = holder;
    r->purseValue = 0x1205;
    for (int i = 0; i < 8; ++i) r->purseData[i] = static_cast<uint8_t>(i + 1);
    r->resultFlag1 = 1;
    r->resultFlag2 = 1;
    r->resultValue1 = 11;
    r->resultValue2 = 22;
    r->resultValue3 = 33;
}

std::string Num(int64_t v) { return std::to_string(v); }

// Notes the goods list a fuel debit came with, as the driver base reads it
// from the host's transaction context ("list=none" without one): the
// positions, the first one's fuelling point, quantity and folded discount;
// a copy of it goes back as the result list.
void NoteInputList(NrCardInterface* pci)
{
    std::string note = "list=";
    try {
        terminals::TRudTermCallbackClient client(pci);
        const auto list = client.GetInputPaymentList();
        if (!list || list->Count() == 0) {
            note += "none";
        } else {
            const auto item = list->First();
            std::uint8_t type = 255;
            double value = 0;
            item->FoldDiscount(type, value);
            char discount[48];
            std::snprintf(discount, sizeof discount, "%d/%.2f", type, value);
            note += Num(list->Count()) + ",fp=" + Num(item->CtxGet("FpID").IntValue()) +
                    ",qty=" + Num(item->Quantity()) + ",disc=" + discount;
            client.SetResultPaymentList(list->Copy());
        }
    } catch (const std::exception& e) {
        note += std::string("error ") + e.what();
    }
    std::lock_guard lock(gLock);
    gCalls += note + ";";
}

int32_t Start(NrCardInterface*, int32_t shift, const NrSystemTime* a, const NrSystemTime* b)
{
    return Run("Start", Num(shift) + "," + (a ? "t" : "nil") + "," + (b ? "t" : "nil"));
}
void ShutDown(NrCardInterface*) { Run("ShutDown", ""); }
int32_t QueryDozeQuantum(NrCardInterface*, void* binding) { return Run("QueryDozeQuantum", binding ? "b" : "nil"); }
int32_t OpenShift(NrCardInterface*, int32_t shift, const NrSystemTime*, int32_t, const char** lines)
{
    return Run("OpenShift", Num(shift), lines);
}

#define NR_PRE_DEBIT_QTY(Name)                                                                                  \
    int32_t Name(NrCardInterface*, int32_t product, int32_t fp, int32_t qty, double* price, double* sum,        \
                 const char** card, NrCardTranResult* r, int32_t tran)                                          \
    {                                                                                                           \
        const int32_t code = Run(#Name, Num(tran) + "," + Num(product) + "," + Num(fp) + "," + Num(qty), card); \
        if (code == 0) {                                                                                        \
            *price -= 1;                                                                                        \
            *sum = *price * qty / 1000.0;                                                                       \
            FillResult(r);                                                                                      \
        }                                                                                                       \
        return code;                                                                                            \
    }
NR_PRE_DEBIT_QTY(PreDebitFuelByQty)
NR_PRE_DEBIT_QTY(PreDebitFuelLnrByQty)

#define NR_PRE_DEBIT_MONEY(Name)                                                                                \
    int32_t Name(NrCardInterface*, int32_t product, int32_t fp, void*, double* price, double* sum, int32_t* qty, \
                 const char** card, NrCardTranResult* r, int32_t tran)                                          \
    {                                                                                                           \
        const int32_t code = Run(#Name, Num(tran) + "," + Num(product) + "," + Num(fp), card);                  \
        if (code == 0) {                                                                                        \
            *qty = static_cast<int32_t>(*sum / *price * 1000.0);                                                \
            FillResult(r);                                                                                      \
        }                                                                                                       \
        return code;                                                                                            \
    }
NR_PRE_DEBIT_MONEY(PreDebitFuelByMoney)
NR_PRE_DEBIT_MONEY(PreDebitFuelLnrByMoney)

#define NR_DEBIT_QTY(Name)                                                                                      \
    int32_t Name(NrCardInterface* pci, int32_t tran, int32_t product, int32_t fp, int32_t qty, NrCardTranResult* r, \
                 double* price, double* sum, int32_t pre)                                                       \
    {                                                                                                           \
        const int32_t code = Run(#Name, Num(tran) + "," + Num(product) + "," + Num(fp) + "," + Num(qty) + "," + \
                                            Num(pre) + ",data=" + Num(r->dataLength));                        \
        if (code == 0) {                                                                                        \
            *sum = *price * qty / 1000.0;                                                                       \
            FillResult(r);                                                                                      \
            NoteInputList(pci);                                                                                 \
        }                                                                                                       \
        return code;                                                                                            \
    }
NR_DEBIT_QTY(DebitFuelByQty)
NR_DEBIT_QTY(DebitFuelLnrByQty)

#define NR_DEBIT_MONEY(Name)                                                                                    \
    int32_t Name(NrCardInterface*, int32_t tran, int32_t product, int32_t fp, int32_t, NrCardTranResult* r,     \
                 double*, double*, int32_t*, int32_t pre)                                                       \
    {                                                                                                           \
        const int32_t code = Run(#Name, Num(tran) + "," + Num(product) + "," + Num(fp) + "," + Num(pre));       \
        if (code == 0) FillResult(r);                                                                           \
        return code;                                                                                            \
    }
NR_DEBIT_MONEY(DebitFuelByMoney)
NR_DEBIT_MONEY(DebitFuelLnrByMoney)

#define NR_REFUND_FUEL(Name)                                                                                    \
    int32_t Name(NrCardInterface*, int32_t tran, int32_t debit, int32_t qty, NrCardTranResult* r, double*)       \
    {                                                                                                           \
        return Run(#Name, Num(tran) + "," + Num(debit) + "," + Num(qty) + ",card=" +                             \
                              (r && r->cardNumber ? r->cardNumber : ""));                                      \
    }
NR_REFUND_FUEL(RefundFuel)
NR_REFUND_FUEL(RefundFuelWithoutCard)
NR_REFUND_FUEL(RefundFuelLnr)
NR_REFUND_FUEL(RefundFuelLnrWithoutCard)

std::string Wares(int32_t count, NrWareRec** wares)
{
    std::string s = "wares=" + Num(count);
    for (int32_t i = 0; wares && *wares && i < count; ++i) {
        NrWareRec& w = (*wares)[i];
        s += ":" + Num(w.code) + "/" + (w.name ? w.name : "") + "/" + Num(w.price);
        w.lineValue = 70 + i;
        w.lineValue2 = 700 + i;
    }
    return s;
}

int32_t DebitMoneyCard(NrCardInterface*, int32_t tran, NrCardTranResult* r, double*, int32_t code, int32_t flag,
                       int32_t count, NrWareRec** wares)
{
    const int32_t rc = Run("DebitMoneyCard", Num(tran) + ",code=" + Num(code) + ",flag=" + Num(flag) + "," +
                                                 Wares(count, wares));
    if (rc == 0) FillResult(r);
    return rc;
}
int32_t DebitMoneyLnrCard(NrCardInterface*, int32_t tran, NrCardTranResult* r, double*, int32_t count,
                          NrWareRec** wares)
{
    const int32_t rc = Run("DebitMoneyLnrCard", Num(tran) + "," + Wares(count, wares));
    if (rc == 0) FillResult(r);
    return rc;
}
#define NR_REFUND_MONEY(Name)                                                                                   \
    int32_t Name(NrCardInterface*, int32_t tran, int32_t debit, NrCardTranResult*, double*, int32_t count,       \
                 NrWareRec** wares)                                                                             \
    {                                                                                                           \
        return Run(#Name, Num(tran) + "," + Num(debit) + "," + Wares(count, wares));                            \
    }
NR_REFUND_MONEY(RefundMoneyCard)
NR_REFUND_MONEY(RefundMoneyLnrCard)
int32_t PreDebitMoneyLnrCard(NrCardInterface*, double sum, double* granted, const char** card, NrCardTranResult* r,
                             int32_t count, NrWareRec** wares)
{
    const int32_t rc = Run("PreDebitMoneyLnrCard", Num(static_cast<int64_t>(sum)) + "," + Wares(count, wares), card);
    if (rc == 0) {
        *granted = sum;
        FillResult(r);
    }
    return rc;
}
int32_t CreditFuelCardByQty(NrCardInterface*, int32_t tran, int32_t product, int32_t qty, double*, const char** card)
{
    return Run("CreditFuelCardByQty", Num(tran) + "," + Num(product) + "," + Num(qty), card);
}
int32_t CreditFuelCardByMoney(NrCardInterface*, int32_t tran, double sum, const char** card)
{
    return Run("CreditFuelCardByMoney", Num(tran) + "," + Num(static_cast<int64_t>(sum)), card);
}
int32_t CreditFuelPurseByMoney(NrCardInterface*, int32_t tran, int32_t product, double*, double*, int32_t*,
                               const char** card)
{
    return Run("CreditFuelPurseByMoney", Num(tran) + "," + Num(product), card);
}
int32_t QueryCheckLines(NrCardInterface*, int32_t termTran, int32_t, const char** lines)
{
    return Run("QueryCheckLines", Num(termTran), lines);
}
int32_t GetLastErrorDescription(NrCardInterface*, char* buffer, int32_t capacity)
{
    const char* text = nullptr;
    const int32_t code = Run("GetLastErrorDescription", Num(capacity), &text);
    if (buffer && capacity > 0) {
        std::strncpy(buffer, text ? text : "", static_cast<std::size_t>(capacity - 1));
        buffer[capacity - 1] = '\0';
    }
    return code;
}
int32_t FinalizeTermTran(NrCardInterface*, int32_t tran) { return Run("FinalizeTermTran", Num(tran)); }
int32_t CloseShift(NrCardInterface*, int32_t shift, const NrSystemTime* a, const NrSystemTime* b, int32_t,
                   const char** lines)
{
    return Run("CloseShift", Num(shift) + "," + (a ? "t" : "nil") + "," + (b ? "t" : "nil"), lines);
}
int32_t MakeCollection(NrCardInterface*, int32_t shift, const NrSystemTime* a, const NrSystemTime* b, int32_t,
                       const char** lines)
{
    return Run("MakeCollection", Num(shift) + "," + (a ? "t" : "nil") + "," + (b ? "t" : "nil"), lines);
}
int32_t QueryCardNumber(NrCardInterface*, const char** text) { return Run("QueryCardNumber", "", text); }
int32_t NotifyTerm(NrCardInterface*, int32_t a, int32_t b) { return Run("NotifyTerm", Num(a) + "," + Num(b)); }
// The driver's menu comes from the script's text: "caption=code" items
// split by ';'.
void GetTermMenu(NrCardInterface*, void** menu)
{
    static std::vector<std::string> captions;
    static std::vector<NrTermMenuItem> items;
    const char* text = nullptr;
    Run("GetTermMenu", "", &text);
    captions.clear();
    items.clear();
    std::vector<int32_t> codes;
    for (std::string rest = text ? text : ""; !rest.empty();) {
        const std::size_t end = rest.find(';');
        const std::string item = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        captions.push_back(item.substr(0, eq));
        codes.push_back(std::stoi(item.substr(eq + 1)));
    }
    for (std::size_t i = 0; i < captions.size(); ++i) items.push_back({captions[i].c_str(), codes[i]});
    items.push_back({nullptr, 0});
    *menu = items.data();
}
int32_t RegisterFiscalReceipts(NrCardInterface*, int32_t tran, int32_t success, void*)
{
    return Run("RegisterFiscalReceipts", Num(tran) + "," + Num(success));
}
int32_t ServiceCommand(NrCardInterface*) { return Run("ServiceCommand", ""); }
int32_t OrderFinished(NrCardInterface*, int32_t debit, const char* card, const NrFinishedOrder* o, NrOrderResult* r)
{
    const char* lines = nullptr;
    const int32_t code = Run("OrderFinished", Num(debit) + ",card=" + (card ? card : "") + ",state=" +
                                                  Num(o->orderRef1) + ",qty=" + Num(o->quantity) + ",data=" +
                                                  Num(r->dataLength),
                             &lines);
    if (code == 0) {
        r->price = 48.5;
        r->sum = 485;
        r->checkLines = lines;
    }
    return code;
}
int32_t QueryCardInfo(NrCardInterface*, const char** text, int32_t* formatted)
{
    *formatted = 1;
    return Run("QueryCardInfo", "", text);
}
int32_t QueryTermInfo(NrCardInterface*, const char** text, uint8_t* formatted)
{
    *formatted = 0;
    return Run("QueryTermInfo", "", text);
}
int32_t QueryCardInfoCheckLines(NrCardInterface*, int32_t, const char** lines)
{
    return Run("QueryCardInfoCheckLines", "", lines);
}
int32_t BroadcastCommand(NrCardInterface*) { return Run("BroadcastCommand", ""); }
int32_t AbortOperation(NrCardInterface*) { return Run("AbortOperation", ""); }
int32_t DoCashCardTransaction(NrCardInterface*, NrCashCardRequest* q)
{
    const int32_t code = Run("DoCashCardTransaction", Num(q->origTranId) + "," + Num(q->tranId) + ",op=" +
                                                         Num(q->operation) + ",flags=" + Num(q->flags) + ",card=" +
                                                         (q->result && q->result->cardNumber ? q->result->cardNumber : "") +
                                                         ",data=" + Num(q->result ? q->result->dataLength : -1));
    if (code == 0 && q->result && !(q->flags & NR_CASH_CARD_CHECK_ONLY)) {
        static char block[] = "BANKDATA";
        FillResult(q->result);
        if (!q->result->data) {
            q->result->data = block;
            q->result->dataLength = 8;
        }
    }
    return code;
}
int32_t ManualRefund(NrCardInterface*, NrCashCardRequest* q)
{
    return Run("ManualRefund", Num(q->tranId) + ",sum=" + Num(static_cast<int64_t>(q->sum)));
}
int32_t BonusCardTransaction(NrCardInterface*, NrBonusCardRequest* q)
{
    static char card[] = "9000555566667777";
    const char* text = nullptr;
    double discount = 0;
    std::memcpy(&discount, &q->values2[6], sizeof discount);
    char sale[96];
    std::snprintf(sale, sizeof sale, ",sum=%.2f,accrue=%d,pay=%d,disc=%d/%.2f,", q->sum, q->values2[2], q->values2[3],
                  q->values2[5], discount);
    const int32_t code = Run("BonusCardTransaction",
                             Num(q->operation) + "," + Num(q->tranId) + ",card=" + (q->cardNumber ? q->cardNumber : "") +
                                 ",data=" + Num(q->dataLength) + sale + Wares(q->wareCount, q->wares ? &q->wares : nullptr),
                             &text);
    if (code == 0 && q->operation != 1 && text) {
        // The script's text "sum;paid in full;discount kind;value": what
        // the bonuses left to pay, and the terminal's discount.
        double left = 0, value = 0;
        int full = 0, kind = 0;
        if (std::sscanf(text, "%lf;%d;%d;%lf", &left, &full, &kind, &value) == 4) {
            q->sum = left;
            q->values2[4] = full != 0 ? -1 : 0;
            q->values2[5] = kind;
            std::memcpy(&q->values2[6], &value, sizeof value);
        }
    }
    if (code == 0 && q->operation != 1) {
        // A sale paid partly by bonuses that earned 7 more, taken on the
        // card at once; scheme 11, account 22, client 33.
        q->cardNumber = card;
        q->resultValue1 = 11;
        q->resultValue2 = 22;
        q->result = 33;
        q->values4[0] = 7;
        q->bonusFlag2 = 1;
        q->bonusFlag3 = 1;
    }
    return code;
}
// The limit comes from the script's text: "card;quantity;sum;flag" (a
// non-zero flag: the sum is the limit).
int32_t QueryMaxDebit(NrCardInterface*, int32_t arg, int32_t product, double price, const char** card,
                      int32_t* quantity, double* sum, uint8_t* flag)
{
    const char* text = nullptr;
    const int32_t code =
        Run("QueryMaxDebit", Num(arg) + "," + Num(product) + "," + Num(static_cast<int64_t>(price * 100)), &text);
    if (code != 0 || !text) return code;
    const std::string s = text;
    const std::size_t a = s.find(';'), b = s.find(';', a + 1), c = s.find(';', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return code;
    static std::string number;
    number = s.substr(0, a);
    *card = number.c_str();
    *quantity = std::stoi(s.substr(a + 1, b - a - 1));
    *sum = std::stod(s.substr(b + 1, c - b - 1));
    *flag = static_cast<uint8_t>(std::stoi(s.substr(c + 1)));
    return code;
}
int32_t SetProductPrices(NrCardInterface*, int32_t tran, int32_t count, const void* prices)
{
    std::string args = Num(tran) + "," + Num(count);
    const auto* p = static_cast<const NrProductPrice*>(prices);
    for (int32_t i = 0; p && i < count; ++i)
        args += ":" + Num(p[i].kind) + "/" + Num(p[i].productCode) + "/" + (p[i].name ? p[i].name : "") + "/" +
                Num(p[i].price);
    return Run("SetProductPrices", args);
}
int32_t HandleLinkSessionEvent(NrCardInterface*, const NrLinkSessionEvent* e)
{
    if (!e) return Run("HandleLinkSessionEvent", "nil");
    return Run("HandleLinkSessionEvent", "size=" + Num(e->header.size) + "," + Num(e->state) + "," + Num(e->session) +
                                             "," + Num(e->peer) + "," + (e->inboundDir ? e->inboundDir : "nil") +
                                             "," + (e->outboundDir ? e->outboundDir : "nil"));
}

void AdjustTermFlags(NrCardInterface*, int32_t* flags)
{
    const int32_t clear = Run("AdjustTermFlags", Num(*flags));
    *flags &= ~clear;
}

}  // namespace

extern "C" {

NR_ABI_EXPORT int32_t GetCardReaderDriverInfo(int32_t size, NrCardDriverInfo* info)
{
    if (size < static_cast<int32_t>(sizeof *info)) return 0;
    std::lock_guard lock(gLock);
    std::strncpy(info->name, gName.c_str(), sizeof info->name - 1);
    info->version = gVersion;
    info->flags = 0;
    info->initOnLoad = gInitInMain;
    return -1;
}

NR_ABI_EXPORT int32_t InitTerm(int32_t termId, NrCardInterface* t, const char* folder, char* error, int32_t capacity)
{
    const char* text = nullptr;
    const int32_t code = Run("InitTerm", std::to_string(termId) + ",level=" + std::to_string(t->header.level) +
                                             "," + (folder ? folder : "nil") + ",cap=" + std::to_string(capacity),
                             &text);
    if (code != 0) {
        if (error && capacity > 0) {
            std::strncpy(error, text ? text : "", static_cast<std::size_t>(capacity - 1));
            error[capacity - 1] = '\0';
        }
        return code;
    }
    if (t->header.level < NR_CARD_INTERFACE_VERSION) return 0;
#define NR_SET(entry) \
    if (Present(#entry)) t->entry = entry;
    NR_SET(Start) NR_SET(ShutDown) NR_SET(QueryDozeQuantum) NR_SET(OpenShift)
    NR_SET(PreDebitFuelByQty) NR_SET(PreDebitFuelLnrByQty) NR_SET(PreDebitFuelByMoney) NR_SET(PreDebitFuelLnrByMoney)
    NR_SET(DebitFuelByQty) NR_SET(DebitFuelLnrByQty) NR_SET(DebitFuelByMoney) NR_SET(DebitFuelLnrByMoney)
    NR_SET(RefundFuel) NR_SET(RefundFuelWithoutCard) NR_SET(RefundFuelLnr) NR_SET(RefundFuelLnrWithoutCard)
    NR_SET(DebitMoneyCard) NR_SET(DebitMoneyLnrCard) NR_SET(RefundMoneyCard) NR_SET(RefundMoneyLnrCard)
    NR_SET(PreDebitMoneyLnrCard) NR_SET(CreditFuelCardByQty) NR_SET(CreditFuelCardByMoney)
    NR_SET(CreditFuelPurseByMoney) NR_SET(QueryCheckLines) NR_SET(GetLastErrorDescription)
    NR_SET(FinalizeTermTran) NR_SET(AdjustTermFlags)
#undef NR_SET
#define NR_SET_SCRIPTED(entry) \
    if (Scripted(#entry)) t->entry = entry;
    NR_SET_SCRIPTED(CloseShift) NR_SET_SCRIPTED(MakeCollection) NR_SET_SCRIPTED(QueryCardNumber)
    NR_SET_SCRIPTED(NotifyTerm) NR_SET_SCRIPTED(GetTermMenu) NR_SET_SCRIPTED(RegisterFiscalReceipts) NR_SET_SCRIPTED(ServiceCommand)
    NR_SET_SCRIPTED(BroadcastCommand) NR_SET_SCRIPTED(AbortOperation) NR_SET_SCRIPTED(DoCashCardTransaction)
    NR_SET_SCRIPTED(ManualRefund) NR_SET_SCRIPTED(BonusCardTransaction) NR_SET_SCRIPTED(QueryCardInfo)
    NR_SET_SCRIPTED(QueryTermInfo) NR_SET_SCRIPTED(QueryCardInfoCheckLines) NR_SET_SCRIPTED(OrderFinished)
    NR_SET_SCRIPTED(QueryMaxDebit) NR_SET_SCRIPTED(SetProductPrices)
    NR_SET_SCRIPTED(HandleLinkSessionEvent)
#undef NR_SET_SCRIPTED
    t->driverTerm = t;
    return 0;
}

NR_ABI_EXPORT void FiniTerm(int32_t termId, NrCardInterface*) { Run("FiniTerm", std::to_string(termId)); }

NR_ABI_EXPORT void TestCardReset(void)
{
    std::lock_guard lock(gLock);
    gScripts.clear();
    gCalls.clear();
    gName = "TestCardDriver";
    gVersion = 0x0130;
    gInitInMain = 0;
    gReleased = false;
}

NR_ABI_EXPORT void TestCardScript(const char* entry, int32_t code, const char* text, int32_t delayMs, int32_t mode)
{
    std::lock_guard lock(gLock);
    gScripts[entry] = Script{code, text ? text : "", delayMs, mode};
}

NR_ABI_EXPORT void TestCardInfo(const char* name, int32_t version, int32_t initInMainThread)
{
    std::lock_guard lock(gLock);
    gName = name;
    gVersion = version;
    gInitInMain = initInMainThread;
}

NR_ABI_EXPORT void TestCardRelease(void)
{
    std::lock_guard lock(gLock);
    gReleased = true;
    gChanged.notify_all();
}

NR_ABI_EXPORT void TestCardWaitHanging(void)
{
    std::unique_lock lock(gLock);
    gChanged.wait(lock, [] { return gHanging > 0; });
}

NR_ABI_EXPORT int32_t TestCardCalls(char* buffer, int32_t capacity)
{
    std::lock_guard lock(gLock);
    if (buffer && capacity > 0) {
        std::strncpy(buffer, gCalls.c_str(), static_cast<std::size_t>(capacity - 1));
        buffer[capacity - 1] = '\0';
    }
    return static_cast<int32_t>(gCalls.size());
}
}
