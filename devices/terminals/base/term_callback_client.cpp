// Host services for terminal drivers; see the header. The level each slot
// needs is in kLevel* below, beside the one place that tests it.
#include "devices/terminals/base/term_callback_client.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>

#include "devices/terminals/shared/card_transaction_context.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace terminals {

namespace {

constexpr std::int32_t kNameCapacity = 256;
constexpr std::int32_t kProductNameCapacity = 128;
// The table level whose refund query names the card and fills the refund.
constexpr std::int32_t kLevelNamedRefundQuery = 34;
// The first buffer for a refund's data block, and the most a host may ask.
constexpr std::size_t kRefundDataCapacity = 1024;
constexpr std::int32_t kRefundDataLimit = 1 << 20;
constexpr std::int32_t kDataTooSmall = -36;

std::string To1251(const std::string& utf8) { return rtl::codec::FromUtf8(utf8); }
std::string FromHost(const char* text) { return text ? rtl::codec::ToUtf8(text) : std::string(); }

template <class T>
T Header(std::uint32_t level)
{
    T r{};
    r.header.size = sizeof(T);
    r.header.level = level;
    return r;
}

// GetProductName fills one product list shared by every terminal.
std::mutex& ProductNameLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

std::int32_t MakeMessageStyle(std::int32_t kind, std::int32_t timeoutSeconds, std::int32_t flags)
{
    if (timeoutSeconds > 255) throw rtl::Exception("invalid timeout");
    if (timeoutSeconds < 0) timeoutSeconds = 0;
    std::int32_t style = kind == 0 ? 1 : kind == 1 ? 2 : kind == 2 ? 16 : 0;
    if (kind == 2 || (flags & 1)) style |= 16;
    return style | (timeoutSeconds << 8);
}

std::int32_t TRudTermCallbackClient::Version() const
{
    const NrHostCallbacks* t = nullptr;
    return GetRudTermCallback(t, 0) ? static_cast<std::int32_t>(t->header.level) : -1;
}

std::int32_t TRudTermCallbackClient::GetTermID() const { return Pci ? Pci->termId : 0; }

bool TRudTermCallbackClient::GetRudTermInterface(const NrHostInterface*& intf) const
{
    intf = Pci ? static_cast<const NrHostInterface*>(Pci->hostInterface) : nullptr;
    return intf != nullptr;
}

bool TRudTermCallbackClient::GetRudTermCallback(const NrHostCallbacks*& table, std::int32_t minVersion) const
{
    const NrHostInterface* intf = nullptr;
    table = GetRudTermInterface(intf) ? intf->callbacks : nullptr;
    return table && static_cast<std::int32_t>(table->header.level) >= minVersion;
}

#define NR_HOST_SLOT(slot, minLevel)                                                                      \
    const NrHostCallbacks* t = nullptr;                                                                \
    const bool has = GetRudTermCallback(t, 0) && static_cast<std::int32_t>(t->header.level) >= (minLevel) && \
                     t->slot != nullptr

std::int32_t TRudTermCallbackClient::QueryCardStatus(std::int32_t kind, const std::string& cardNo)
{
    NR_HOST_SLOT(QueryCardStatus, 1);
    if (!has) return 0;
    return t->QueryCardStatus(Pci, kind, To1251(cardNo).c_str(), 0, 0);
}

std::int32_t TRudTermCallbackClient::GetFuelOrWareName(const std::string& text, bool isWare, std::int32_t code,
                                                       std::string& name)
{
    name.clear();
    NR_HOST_SLOT(GetFuelOrWareName, 2);
    if (!has) return -32;
    char buffer[kNameCapacity] = {};
    std::int32_t r = t->GetFuelOrWareName(Pci, To1251(text).c_str(), isWare ? -1 : 0, code, buffer, kNameCapacity);
    buffer[kNameCapacity - 1] = 0;
    if (r == 0) name = FromHost(buffer);
    return r;
}

std::int32_t TRudTermCallbackClient::GetBonusCardCategoryName(std::int32_t category, std::string& name)
{
    name.clear();
    NR_HOST_SLOT(GetBonusCardCategoryName, 6);
    if (!has) return -32;
    char buffer[kNameCapacity] = {};
    std::int32_t r = t->GetBonusCardCategoryName(Pci, category, buffer, kNameCapacity);
    buffer[kNameCapacity - 1] = 0;
    if (r == 0) name = FromHost(buffer);
    return r;
}

std::int32_t TRudTermCallbackClient::UserFeedback(std::int32_t code, void* data, std::int32_t size)
{
    NR_HOST_SLOT(UserFeedback, 2);
    if (!has) return 0;
    return t->UserFeedback(Pci, code, data, size);
}

std::int32_t TRudTermCallbackClient::OpenOrder(NrOrder* order, const NrOrderCard* card, std::int32_t& refusal,
                                               std::int32_t& orderId)
{
    NR_HOST_SLOT(OpenOrder, 7);
    if (!has) return NR_CT_NOT_SUPPORTED;
    return t->OpenOrder(GetTermID(), order, card, &refusal, &orderId);
}

// StartOrder and OrderCancelled come with OpenOrder: a host that offers the
// order services sets all three, so the test is on OpenOrder.
std::int32_t TRudTermCallbackClient::StartOrder(std::int32_t orderId, NrOrder* order, const NrOrderCard* card,
                                                const NrCardTranParams* params, std::int32_t& refusal)
{
    NR_HOST_SLOT(OpenOrder, 7);
    if (!has || !t->StartOrder) return NR_CT_NOT_SUPPORTED;
    return t->StartOrder(GetTermID(), orderId, order, card, params, &refusal);
}

std::int32_t TRudTermCallbackClient::OrderCancelled(std::int32_t a)
{
    NR_HOST_SLOT(OpenOrder, 7);
    if (!has || !t->OrderCancelled) return NR_CT_NOT_SUPPORTED;
    return t->OrderCancelled(GetTermID(), a);
}

bool TRudTermCallbackClient::QueryCardRefund(std::uint8_t flag, std::int32_t value, const NrCardTranResult* refund,
                                             std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
    NR_HOST_SLOT(QueryCardRefund, 7);
    if (!has) return false;
    auto query = Header<NrCardRefundQuery>(1);
    query.flag = flag;
    query.value = value;
    return t->QueryCardRefund(GetTermID(), &query, refund, a, b, c, d) == 0;
}

bool TRudTermCallbackClient::QueryPendingCardRefund(std::uint8_t flag, std::int32_t cardId,
                                                    const std::string& cardNumber, TPendingCardRefund& refund)
{
    NR_HOST_SLOT(QueryCardRefund, kLevelNamedRefundQuery);
    if (!has) return false;
    const std::string number = To1251(cardNumber);
    // Most data blocks fit the first buffer; a larger one is asked again
    // at the size the host names.
    std::vector<std::uint8_t> data(kRefundDataCapacity);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto out = Header<NrPendingCardRefund>(1);
        out.data = data.data();
        out.dataCapacity = static_cast<std::int32_t>(data.size());
        auto query = Header<NrCardRefundQuery>(NR_REFUND_QUERY_LEVEL);
        query.flag = flag;
        query.value = cardId;
        query.cardNumber = number.c_str();
        query.refund = &out;
        const std::int32_t answer = t->QueryCardRefund(GetTermID(), &query, nullptr, 0, 0, 0, 0);
        if (answer == kDataTooSmall && attempt == 0 && out.dataCapacity > static_cast<std::int32_t>(data.size()) &&
            out.dataCapacity <= kRefundDataLimit) {
            data.resize(static_cast<std::size_t>(out.dataCapacity));
            continue;
        }
        if (answer != 0) return false;
        // A length beyond the buffer names no refund the card could take.
        if (out.dataCapacity < 0 || out.dataCapacity > static_cast<std::int32_t>(data.size())) return false;
        refund.OrderId = out.orderId;
        refund.RefundId = out.refundId;
        refund.Product = out.productCode;
        refund.ByMoney = out.paidByMoney != 0;
        refund.Price = out.price;
        refund.VolumeMl = out.volumeMl;
        refund.Sum = out.sum;
        refund.Data.assign(data.begin(), data.begin() + out.dataCapacity);
        return true;
    }
    return false;
}

// The host offers RefundPerformed together with its refund query; both
// slots must be set, so a host that fills only one is not called through an
// empty slot.
std::int32_t TRudTermCallbackClient::RefundPerformed(const NrRefundRecord* refund, const NrRefundResult* result,
                                                     std::int32_t c, std::int32_t d)
{
    NR_HOST_SLOT(QueryCardRefund, 7);
    if (!has || !t->RefundPerformed) return 0;
    return t->RefundPerformed(GetTermID(), refund, result, c, d);
}

std::int32_t TRudTermCallbackClient::GetProductList(void*& items, std::int32_t& count)
{
    NR_HOST_SLOT(GetProductList, 8);
    if (!has) return NR_CT_NOT_SUPPORTED;
    return t->GetProductList(GetTermID(), &items, &count);
}

std::int32_t TRudTermCallbackClient::GetProductInfo(std::int32_t count, std::vector<TTermProductInfo>& list)
{
    NR_HOST_SLOT(GetProductInfo, 8);
    if (!has) return NR_CT_NOT_SUPPORTED;
    std::vector<NrProductInfoEntry> entries(list.size());
    std::vector<std::array<char, kProductNameCapacity>> names(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        entries[i] = Header<NrProductInfoEntry>(1);
        entries[i].status = 1;
        entries[i].productCode = list[i].Code;
        names[i].fill(0);
        entries[i].name = names[i].data();
        entries[i].nameCapacity = kProductNameCapacity;
    }
    if (t->GetProductInfo(GetTermID(), static_cast<std::int32_t>(entries.size()), entries.data()) != 0) return -32;
    const std::size_t n = std::min(list.size(), static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < n; ++i) {
        if (entries[i].status == -1) {
            list[i].Name = "<Не найден>";
            list[i].Price = 0;
        } else {
            names[i].back() = 0;
            list[i].Name = FromHost(names[i].data());
            list[i].Price = static_cast<double>(entries[i].price) / 10000.0;
        }
    }
    return 0;
}

std::int32_t TRudTermCallbackClient::PrintTermReceipt(const std::string& text)
{
    NR_HOST_SLOT(PrintTermReceipt, 13);
    if (!has) return NR_CT_NOT_SUPPORTED;
    const std::string host = To1251(text);
    auto r = Header<NrTermReceipt>(2);
    r.text = host.c_str();
    r.wait = 0;
    return t->PrintTermReceipt(Pci, &r);
}

std::int32_t TRudTermCallbackClient::PrintTermReceiptWait(const std::string& text)
{
    NR_HOST_SLOT(PrintTermReceipt, 13);
    if (!has) return NR_CT_NOT_SUPPORTED;
    const std::string host = To1251(text);
    // Tables before 16 know only the first form of the receipt, which never waits.
    const bool canWait = t->header.level >= 16;
    auto r = Header<NrTermReceipt>(canWait ? 2 : 1);
    if (!canWait) r.header.size = offsetof(NrTermReceipt, wait);
    r.text = host.c_str();
    r.wait = canWait ? 1 : 0;
    return t->PrintTermReceipt(Pci, &r);
}

bool TRudTermCallbackClient::IsUnattendedMode()
{
    NR_HOST_SLOT(IsUnattendedMode, 22);
    return has && t->IsUnattendedMode() != 0;
}

std::int32_t TRudTermCallbackClient::GetApplicationMode()
{
    NR_HOST_SLOT(GetApplicationMode, 22);
    return has ? t->GetApplicationMode() : -1;
}

void* TRudTermCallbackClient::GetCurrentTransactionContext()
{
    NR_HOST_SLOT(GetCurrentTransactionContext, 33);
    if (!has)
        throw rtl::Exception("Функция GetCurrentTransactionContext недоступна. Произведите обновление ПО");
    void* context = nullptr;
    t->GetCurrentTransactionContext(&context, Pci);
    return context;
}

IntfPtr<IPaymentList> TRudTermCallbackClient::GetInputPaymentList()
{
    return ContextInputPaymentList(GetCurrentTransactionContext());
}

void TRudTermCallbackClient::SetResultPaymentList(const IntfPtr<IPaymentList>& list)
{
    if (list) SetContextResultPaymentList(GetCurrentTransactionContext(), list);
}

void TRudTermCallbackClient::GetWareInfo(std::vector<NrWareInfo>& items)
{
    NR_HOST_SLOT(GetWareInfo, 27);
    if (has) {
        t->GetWareInfo(items.data(), static_cast<std::int32_t>(items.size()));
        return;
    }
    for (NrWareInfo& w : items) w.found = 0;
}

#undef NR_HOST_SLOT

std::int32_t TRudTermCallbackClient::ShowMessage(const std::string& text, std::int32_t kind, std::int32_t timeout,
                                                 std::int32_t flags)
{
    const std::int32_t style = MakeMessageStyle(kind, timeout, flags);
    std::string host = To1251(text);
    std::int32_t r = UserFeedback(NR_UF_SHOW_MESSAGE, host.data(), style);
    MessageShown = r == 0;
    return r;
}

std::int32_t TRudTermCallbackClient::ShowOrUpdateMessage(const std::string& text, std::int32_t kind,
                                                         std::int32_t timeout, std::int32_t flags)
{
    if (!MessageShown) return ShowMessage(text, kind, timeout, flags);
    const std::int32_t style = MakeMessageStyle(kind, timeout, flags);
    std::string host = To1251(text);
    return UserFeedback(NR_UF_UPDATE_MESSAGE, host.data(), style);
}

std::int32_t TRudTermCallbackClient::HideMessage()
{
    std::int32_t r = UserFeedback(NR_UF_HIDE_MESSAGE, nullptr, 0);
    MessageShown = r != 0;
    return r;
}

bool TRudTermCallbackClient::UserCancelled() { return UserFeedback(NR_UF_QUERY_CANCELLED, nullptr, 0) == NR_CT_CANCELLED; }

std::int32_t TRudTermCallbackClient::InputLine(const std::string& prompt, std::string& text)
{
    // The prompt travels in the data buffer and the host writes the answer
    // over it, so the buffer holds whichever is longer.
    std::string host = To1251(prompt);
    std::vector<char> buffer(std::max<std::size_t>(NR_UF_INPUT_LINE_CAPACITY, host.size() + 1), 0);
    std::copy(host.begin(), host.end(), buffer.begin());
    std::int32_t r = UserFeedback(NR_UF_INPUT_LINE, buffer.data(), static_cast<std::int32_t>(buffer.size()));
    buffer.back() = 0;
    if (r == 0) text = FromHost(buffer.data());
    return r;
}

std::int32_t TRudTermCallbackClient::AskUser(const std::string& caption, const std::string& text,
                                             std::int32_t flags, std::int32_t& answer)
{
    if (Version() < 4) return NR_CT_NOT_SUPPORTED;
    const std::string c = To1251(caption), x = To1251(text);
    auto rec = Header<NrUfAskUser>(1);
    rec.caption = c.c_str();
    rec.text = x.c_str();
    rec.flags = flags;
    std::int32_t r = UserFeedback(NR_UF_ASK_USER, &rec, 0);
    if (r != 0) return NR_CT_NOT_SUPPORTED;
    answer = rec.answer;
    return 0;
}

std::int32_t TRudTermCallbackClient::InputText(const std::string& caption, const std::string& prompt,
                                               std::uint8_t mode1, std::int32_t maxLen, std::uint8_t mode2,
                                               const std::string& initial, std::string& text, NrUfCheckText check,
                                               void* checkData)
{
    if (Version() < 4) return NR_CT_NOT_SUPPORTED;
    const std::string c = To1251(caption), p = To1251(prompt), i = To1251(initial);
    std::vector<char> buffer(static_cast<std::size_t>(std::max(maxLen, 0)) + 1, 0);
    auto rec = Header<NrUfInputText>(1);
    rec.caption = c.c_str();
    rec.prompt = p.c_str();
    rec.mode1 = mode1;
    rec.mode2 = mode2;
    rec.initialText = i.c_str();
    rec.buffer = buffer.data();
    rec.capacity = static_cast<std::int32_t>(buffer.size());
    rec.check = check;
    rec.checkData = checkData;
    std::int32_t r = UserFeedback(NR_UF_INPUT_TEXT, &rec, 0);
    buffer.back() = 0;
    if (r == 0) text = FromHost(buffer.data());
    return r;
}

std::int32_t TRudTermCallbackClient::InputNumber(const std::string& caption, const std::string& prompt,
                                                 std::int32_t a, double& value, const std::int32_t (&args)[6])
{
    if (Version() < 22) return NR_CT_NOT_SUPPORTED;
    const std::string c = To1251(caption), p = To1251(prompt);
    auto rec = Header<NrUfInputNumber>(1);
    rec.caption = c.c_str();
    rec.prompt = p.c_str();
    rec.arg1 = a;
    rec.value = value;
    std::copy(std::begin(args), std::end(args), rec.args);
    std::int32_t r = UserFeedback(NR_UF_INPUT_NUMBER, &rec, 0);
    if (r == 0) value = rec.value;
    return r;
}

std::string TRudTermCallbackClient::GetProductName(std::int32_t code)
{
    std::string name;
    {
        std::lock_guard<std::mutex> guard(ProductNameLock());
        std::vector<TTermProductInfo> list(1);
        list[0].Code = code;
        if (GetProductInfo(1, list) == 0 && !list.empty()) name = list[0].Name;
    }
    if (name.empty()) name = "<Код " + std::to_string(code) + ">";
    return name;
}

}  // namespace terminals
