// A host callback table for tests: every slot records its call and answers
// what the test scripted. Tables of any version are built from it; a test
// clears the slots a host of that kind lacks.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/abi/host_callbacks_abi.h"
#include "platform/rtl/codec.h"

namespace terminals::testing {

struct FakeHostState {
    std::mutex lock;
    std::vector<std::string> calls;  // slot names in call order
    std::int32_t answer = 0;         // what most slots return
    std::int32_t lastCode = 0, lastSize = 0;
    std::string lastText;
    std::map<std::int32_t, std::string> products;  // code -> name (1251)
    std::int32_t feedbackAnswer = 0;
    std::int32_t receiptLevel = 0, receiptWait = -1;
    std::vector<std::int32_t> orderArgs;
    void* context = nullptr;
    // The refund a level-2 refund query finds; none unless a test sets one.
    bool hasRefund = false;
    NrPendingCardRefund refund{};
    std::string refundData;
    std::int32_t refundLength = -1;  // the length written back; -1: the data's own

    void Reset()
    {
        std::lock_guard<std::mutex> g(lock);
        calls.clear();
        answer = 0;
        lastCode = lastSize = 0;
        lastText.clear();
        products.clear();
        feedbackAnswer = 0;
        receiptLevel = 0;
        receiptWait = -1;
        orderArgs.clear();
        context = nullptr;
        hasRefund = false;
        refund = NrPendingCardRefund{};
        refundData.clear();
        refundLength = -1;
    }
    void Call(const char* name)
    {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(name);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }
};

inline FakeHostState& Host()
{
    static FakeHostState state;
    return state;
}

extern "C" {
inline int32_t FakeQueryCardStatus(NrCardInterface*, int32_t kind, const char* card, int32_t, int32_t)
{
    Host().Call("QueryCardStatus");
    Host().lastCode = kind;
    Host().lastText = card ? card : "";
    return Host().answer;
}
inline int32_t FakeGetFuelOrWareName(NrCardInterface*, const char*, int32_t, int32_t code, char* buf, int32_t cap)
{
    Host().Call("GetFuelOrWareName");
    std::snprintf(buf, static_cast<std::size_t>(cap), "Товар %d", code);
    return Host().answer;
}
inline int32_t FakeUserFeedback(NrCardInterface*, int32_t code, void* data, int32_t size)
{
    Host().Call("UserFeedback");
    Host().lastCode = code;
    Host().lastSize = size;
    if (code == NR_UF_ASK_USER) static_cast<NrUfAskUser*>(data)->answer = 2;
    if (code == NR_UF_INPUT_NUMBER) static_cast<NrUfInputNumber*>(data)->value *= 2;
    if (code == NR_UF_INPUT_LINE) std::strcpy(static_cast<char*>(data), rtl::codec::FromUtf8("ответ").c_str());
    return Host().feedbackAnswer;
}
inline int32_t FakeGetCategoryName(NrCardInterface*, int32_t, char* buf, int32_t cap)
{
    Host().Call("GetBonusCardCategoryName");
    std::snprintf(buf, static_cast<std::size_t>(cap), "Gold");
    return Host().answer;
}
inline int32_t FakeOpenOrder(int32_t id, NrOrder* order, const NrOrderCard*, int32_t* refusal, int32_t* orderId)
{
    Host().Call("OpenOrder");
    Host().orderArgs = {id, order ? order->fuelingPointId : -1};
    *refusal = 0;
    *orderId = 77;
    return Host().answer;
}
inline int32_t FakeStartOrder(int32_t id, int32_t a, NrOrder*, const NrOrderCard*, const NrCardTranParams*, int32_t*)
{
    Host().Call("StartOrder");
    Host().orderArgs = {id, a};
    return Host().answer;
}
inline int32_t FakeOrderCancelled(int32_t id, int32_t a)
{
    Host().Call("OrderCancelled");
    Host().orderArgs = {id, a};
    return Host().answer;
}
inline int32_t FakeGetProductList(int32_t, void** items, int32_t* count)
{
    Host().Call("GetProductList");
    *items = nullptr;
    *count = 3;
    return Host().answer;
}
inline int32_t FakeGetProductInfo(int32_t, int32_t count, NrProductInfoEntry* e)
{
    Host().Call("GetProductInfo");
    std::lock_guard<std::mutex> g(Host().lock);
    for (int32_t i = 0; i < count; ++i) {
        auto it = Host().products.find(e[i].productCode);
        if (it == Host().products.end()) {
            e[i].status = -1;
            continue;
        }
        std::snprintf(e[i].name, static_cast<std::size_t>(e[i].nameCapacity), "%s", it->second.c_str());
        e[i].price = 525000;
    }
    return Host().answer;
}
inline int32_t FakePrintTermReceipt(NrCardInterface*, const NrTermReceipt* r)
{
    Host().Call("PrintTermReceipt");
    Host().receiptLevel = static_cast<int32_t>(r->header.level);
    Host().receiptWait = r->header.level >= 2 ? r->wait : -1;
    Host().lastText = r->text;
    return Host().answer;
}
inline void Note(const std::string& text)
{
    std::lock_guard<std::mutex> g(Host().lock);
    Host().calls.push_back(text);
}
inline int32_t FakeRecordDebit(NrCardInterface*, const char* card, int32_t tran, int32_t, int32_t qty, double, double)
{
    Note("RecordNrCardDebit " + std::string(card) + " tran=" + std::to_string(tran) + " qty=" + std::to_string(qty));
    return Host().answer;
}
inline int32_t FakeRecordCredit(NrCardInterface*, const char* card, int32_t tran, int32_t, int32_t, double, double)
{
    Note("RecordNrCardCredit " + std::string(card) + " tran=" + std::to_string(tran));
    return Host().answer;
}
inline int32_t FakeRecordDebit2(NrCardInterface*, const NrCardIdent* c, const NrCardOperation* op)
{
    Note("RecordNrCardDebit2 issuer=" + std::to_string(c->issuerCode) + " tran=" + std::to_string(op->tranId));
    return Host().answer;
}
inline int32_t FakeBonusCharge(NrCardInterface*, const NrBonusEvent* e)
{
    Note("LogCardBonusCharge tran=" + std::to_string(e->tranId) + " points=" + std::to_string(e->points));
    return Host().answer;
}
inline int32_t FakeBonusChargeOld(NrCardInterface*, int32_t tran, int32_t, int32_t, int32_t points, double)
{
    Note("LogCardBonusChargeOld tran=" + std::to_string(tran) + " points=" + std::to_string(points));
    return Host().answer;
}
inline int32_t FakeQueryNrCardStatus(NrCardInterface*, const NrCardIdent* c, int32_t kind)
{
    Note("QueryNrCardStatus " + std::string(c->chipSerial) + " kind=" + std::to_string(kind));
    return Host().answer;
}
inline int32_t FakeRefundPerformed(int32_t, const NrRefundRecord* r, const NrRefundResult* res, int32_t c, int32_t)
{
    std::string data;
    if (res && res->data)
        for (int32_t i = 0; i < res->dataLength; ++i) data += std::to_string(static_cast<const uint8_t*>(res->data)[i]);
    if (data.empty()) data = "-";
    Note("RefundPerformed " + std::string(r && r->text1 ? r->text1 : "-") + " " +
         std::string(r && r->text2 ? r->text2 : "-") + " " + (res ? std::to_string(res->header.level) : "-") + " " +
         std::string(res && res->checkLines ? res->checkLines : "-") + " " + data + " c=" + std::to_string(c));
    return Host().answer;
}
inline double FakeGetClientBalance(NrCardInterface*, int32_t, int32_t, int32_t* flag)
{
    Note("GetClientBalance");
    *flag = 1;
    return 1500.5;
}
inline int32_t FakeQueryCardRefund(int32_t, const NrCardRefundQuery* q, const NrCardTranResult*, int32_t a, int32_t,
                                   int32_t, int32_t)
{
    if (q->header.level < NR_REFUND_QUERY_LEVEL) {
        Note("QueryCardRefund flag=" + std::to_string(q->flag) + " value=" + std::to_string(q->value) +
             " a=" + std::to_string(a));
        return Host().answer;
    }
    Note("QueryCardRefund flag=" + std::to_string(q->flag) + " value=" + std::to_string(q->value) +
         " card=" + std::string(q->cardNumber ? q->cardNumber : "-"));
    FakeHostState& h = Host();
    if (!h.hasRefund || !q->refund) return NR_CT_REJECTED;
    NrPendingCardRefund& out = *q->refund;
    const auto needed = static_cast<int32_t>(h.refundData.size());
    if (out.dataCapacity < needed) {
        out.dataCapacity = needed;
        return -36;
    }
    void* data = out.data;
    out = h.refund;
    out.data = data;
    std::memcpy(data, h.refundData.data(), h.refundData.size());
    out.dataCapacity = h.refundLength != -1 ? h.refundLength : needed;
    return 0;
}
inline int32_t FakeIsUnattendedMode()
{
    Host().Call("IsUnattendedMode");
    return 1;
}
inline int32_t FakeGetApplicationMode()
{
    Host().Call("GetApplicationMode");
    return 3;
}
// Wares the host knows: the products map stands for the shop.
inline void FakeGetWareInfo(NrWareInfo* items, int32_t count)
{
    Host().Call("GetWareInfo");
    for (int32_t i = 0; i < count; ++i) {
        auto it = Host().products.find(items[i].code);
        items[i].found = it != Host().products.end() ? 1 : 0;
        if (items[i].found) std::snprintf(items[i].name, sizeof items[i].name, "%s", it->second.c_str());
    }
}
inline int32_t FakeGetTransactionContext(void** context, NrCardInterface*)
{
    Host().Call("GetCurrentTransactionContext");
    *context = Host().context;
    return 0;
}
}

// A host interface with a full table of the given version.
struct FakeHostTables {
    explicit FakeHostTables(std::uint32_t version)
    {
        std::memset(&table, 0, sizeof table);
        table.header.size = sizeof table;
        table.header.level = version;
        table.QueryCardStatus = FakeQueryCardStatus;
        table.GetFuelOrWareName = FakeGetFuelOrWareName;
        table.UserFeedback = FakeUserFeedback;
        table.GetBonusCardCategoryName = FakeGetCategoryName;
        table.OpenOrder = FakeOpenOrder;
        table.StartOrder = FakeStartOrder;
        table.OrderCancelled = FakeOrderCancelled;
        table.GetProductList = FakeGetProductList;
        table.GetProductInfo = FakeGetProductInfo;
        table.PrintTermReceipt = FakePrintTermReceipt;
        table.IsUnattendedMode = FakeIsUnattendedMode;
        table.GetApplicationMode = FakeGetApplicationMode;
        table.GetCurrentTransactionContext = FakeGetTransactionContext;
        table.GetWareInfo = FakeGetWareInfo;
        table.RecordNrCardDebit = FakeRecordDebit;
        table.RecordNrCardCredit = FakeRecordCredit;
        table.RecordNrCardDebit2 = FakeRecordDebit2;
        table.LogCardBonusCharge = FakeBonusCharge;
        table.LogCardBonusChargeOld = FakeBonusChargeOld;
        table.QueryNrCardStatus = FakeQueryNrCardStatus;
        table.QueryCardRefund = FakeQueryCardRefund;
        table.RefundPerformed = FakeRefundPerformed;
        table.GetClientBalance = FakeGetClientBalance;
        intf.header.size = sizeof intf;
        intf.header.level = NR_HOST_INTERFACE_VERSION;
        intf.serialPorts = nullptr;
        intf.callbacks = &table;
        std::memset(&pci, 0, sizeof pci);
        pci.header.size = sizeof pci;
        pci.header.level = NR_CARD_INTERFACE_VERSION;
        pci.termId = 4;
        pci.hostInterface = &intf;
    }
    FakeHostTables(const FakeHostTables&) = delete;
    FakeHostTables& operator=(const FakeHostTables&) = delete;

    NrHostCallbacks table;
    NrHostInterface intf;
    NrCardInterface pci;
};

}  // namespace terminals::testing
