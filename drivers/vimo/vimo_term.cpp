#include "drivers/vimo/vimo_term.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/base/system/crash_trace.h"
#include "core/channels/com_port.h"
#include "core/channels/shared_com_port.h"
#include "devices/serial/port_address.h"
#include "devices/terminals/base/rud_comm_interface_client.h"
#include "devices/terminals/shared/order_records.h"
#include "devices/terminals/shared/product_list.h"
#include "drivers/vimo/vimo_connection.h"
#include "drivers/vimo/vimo_log.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace vimo {

namespace {

using terminals::TTermOperation;

struct TOpenedPort {
    std::int32_t index;
    std::string host;
    std::int32_t channel;
    std::unique_ptr<core::TComPort> port;
};

std::mutex& PortsLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::vector<TOpenedPort>& Ports()
{
    static auto* ports = new std::vector<TOpenedPort>;
    return *ports;
}

std::mutex& StartLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

void Note(std::int32_t termId, const std::string& text)
{
    VimoLog(kVimoLogEvents, kVimoTag, std::to_string(termId) + ": " + text);
}

// The display number of a card named "%.4d-%.6d" (issuer and number).
std::int32_t PrintedNumberOf(const std::string& cardNumber)
{
    const std::size_t dash = cardNumber.find('-');
    std::int32_t number = 0;
    if (dash != std::string::npos) rtl::TryStrToInt(cardNumber.substr(dash + 1), number);
    return number;
}

void CopyText(char* out, std::size_t capacity, const std::string& text)
{
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

}  // namespace

std::string VimoVersionLine()
{
    return rtl::Format("Версия драйвера: %d.%d", {static_cast<int>(kVimoDriverVersion >> 8),
                                                   static_cast<int>(kVimoDriverVersion & 0xFF)});
}

core::TComPort* FindOrCreatePort(std::int32_t portIndex, const std::string& host, std::int32_t channel,
                                 const NrPortServices* services)
{
    std::lock_guard<std::mutex> guard(PortsLock());
    for (TOpenedPort& p : Ports()) {
        if (p.channel != channel) continue;
        const bool sameLine = host.empty() ? p.host.empty() && p.index == portIndex : p.host == host;
        if (sameLine) return p.port.get();
    }
    // A line of its own and the first multiplexer's channels are opened
    // here; the host owns the second multiplexer's channels and the network
    // switches, reached through its port services.
    const bool hostLine = services != nullptr && (!host.empty() || channel > 3);
    std::unique_ptr<core::TComPort> port;
    if (hostLine && !host.empty())
        port = std::make_unique<terminals::TRudDodi7InterfaceClient>(services, host, kVimoNetworkPort);
    else if (hostLine)
        port = std::make_unique<terminals::TRudCommInterfaceClient>(services);
    else if (!host.empty())
        port = serial::CreateComPort(host + ":" + std::to_string(kVimoNetworkPort), channel);
    else if (channel == 0)
        port = std::make_unique<core::TComPort>();
    else if (channel <= 3)
        port = std::make_unique<core::TSharedComPort>();
    else
        port = serial::CreateComPort("COM" + std::to_string(portIndex + 1), channel);
    TVimoConnection::SetupComPort(*port);
    port->SetChannelNumber(channel);
    // Ports count their lines from 0; the host's port client hands the host
    // the COM number itself.
    port->Open(portIndex);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Ports().push_back({portIndex, host, channel, std::move(port)});
    return Ports().back().port.get();
}

std::size_t OpenedPortCount()
{
    std::lock_guard<std::mutex> guard(PortsLock());
    return Ports().size();
}

void CloseOpenedPorts()
{
    std::lock_guard<std::mutex> guard(PortsLock());
    Ports().clear();
}

TVimoTermClass::TVimoTermClass(NrCardInterface* pci, std::int32_t termId, std::unique_ptr<TVimoTermConfig> config,
                               const std::string& hostDir)
    : terminals::TTerm(pci, termId), config_(std::move(config)), hostDir_(hostDir)
{
    if (!config_) config_ = std::make_unique<TVimoTermConfig>();
    callback_.OnRequest[kRequestOpenOrder] = [this](TCustomVimoCallback&, TVimoRequest& r) { OnOpenOrder(r); };
    callback_.OnRequest[kRequestOrderPayed] = [this](TCustomVimoCallback&, TVimoRequest& r) { OnOrderPayed(r); };
    callback_.OnRequest[kRequestOrderCancelled] = [this](TCustomVimoCallback&, TVimoRequest& r) {
        OnOrderCancelled(r);
    };
    callback_.OnRequest[kRequestQueryCardStatus] = [this](TCustomVimoCallback&, TVimoRequest& r) {
        OnQueryCardStatus(r);
    };
    callback_.OnRequest[kRequestRefundPerformed] = [this](TCustomVimoCallback&, TVimoRequest& r) {
        OnRefundPerformed(r);
    };
    cardClient_ = std::make_unique<terminals::TRudNrTermCallbackClient>(pci);
    cardControl_.Client = cardClient_.get();
    cardControl_.CheckMode = 1;
    cardControl_.Log = [](int level, std::string_view tag, const std::string& text) { VimoLog(level, tag, text); };
    std::string folder = hostDir_;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    pendingRefunds_ = CreateFilePendingRefunds(folder + "VimoRefunds.dat");
}

TVimoTermClass::~TVimoTermClass() { StopDriver(); }

std::unique_ptr<terminals::TRudTermCallbackClient> TVimoTermClass::CreateRudTermCallbackClient(NrCardInterface* pci)
{
    return std::make_unique<terminals::TRudNrTermCallbackClient>(pci);
}

terminals::TRudNrTermCallbackClient* TVimoTermClass::Host() const
{
    return static_cast<terminals::TRudNrTermCallbackClient*>(CallbackClient.get());
}

bool TVimoTermClass::SupportsOperation(TTermOperation op) const
{
    switch (op) {
    case TTermOperation::opStart:
    case TTermOperation::opShutdown:
    case TTermOperation::opSetProductPrices:
    case TTermOperation::opOpenShift:
    case TTermOperation::opCloseShift:
    case TTermOperation::opRefundFuelWithoutCard:
    case TTermOperation::opQueryTermInfo:
    case TTermOperation::opOrderFinished: return true;
    default: return false;
    }
}

bool TVimoTermClass::DoPerformRequest()
{
    switch (Request.Operation) {
    case TTermOperation::opStart: StartDriver(); break;
    case TTermOperation::opShutdown: StopDriver(); break;
    case TTermOperation::opSetProductPrices: cardControl_.SetProductPrices(Request.ProductPriceCount, Request.ProductPrices); break;
    case TTermOperation::opOpenShift:
        if (driver_) driver_->OpenShift();
        break;
    case TTermOperation::opCloseShift:
        if (driver_) driver_->CloseShift();
        break;
    case TTermOperation::opRefundFuelWithoutCard:
        cardControl_.RefundFuelToAccount(Request.Quantity, Request.RefundData,
                                         static_cast<std::size_t>(std::max(Request.RefundDataSize, 0)), Request.Price);
        Result.Quantity = Request.Quantity;
        Result.Price = cardControl_.LastRefundPrice;
        Result.CardNo = cardControl_.CardNumberText;
        Result.CheckLines = cardControl_.RefundCheckLines;
        break;
    case TTermOperation::opQueryTermInfo:
        Result.TermInfo = TermInfoText();
        Result.InfoIsHtml = false;
        break;
    case TTermOperation::opOrderFinished:
        Result.CheckLines = driver_ ? driver_->OrderFinished(Request.TranId, Request.Quantity,
                                                             rtl::Currency::FromDouble(Request.Price))
                                    : std::string();
        break;
    default: return false;
    }
    Result.Code = 0;
    return true;
}

void TVimoTermClass::DoHandleException(const std::exception& e)
{
    terminals::TTerm::DoHandleException(e);
    Note(TermId, terminals::TermOperationName(Request.Operation) + ": " + std::to_string(Result.Code) + " " + e.what());
}

void TVimoTermClass::StartDriver()
{
    std::lock_guard<std::mutex> guard(StartLock());
    if (driver_) StopDriver();  // a second Start begins afresh
    // A terminal answers at its own node address, 1 to 250; an unset one
    // would become 255 and reach every terminal on the line.
    if (config_->Address < kMinNodeAddress || config_->Address > kMaxNodeAddress) {
        if (config_->Address == -1) core::Raise(rtl::Exception("Не задан адрес терминала"));
        core::Raise(rtl::Exception(rtl::Format("Недопустимый адрес терминала: %d (допустимо от %d до %d)",
                                               {config_->Address, kMinNodeAddress, kMaxNodeAddress})));
    }
    const std::int32_t channel = std::max(config_->Channel, 0);
    const std::string host = config_->Port == -1 ? config_->IP : std::string();
    port_ = FindOrCreatePort(config_->Port - 1, host, channel, terminals::HostPortServices(Pci));
    auto driver = std::make_unique<TVimoDriver>();
    driver->Log = [id = TermId](int level, std::string_view tag, const std::string& text) {
        VimoLog(level, tag, std::to_string(id) + ": " + text);
    };
    driver->Host = this;
    driver->PendingRefunds = pendingRefunds_.get();
    driver->PortNumber = config_->Port;
    driver->Channel = channel;
    driver->InitDriver(port_, static_cast<std::uint8_t>(config_->Address), &config_->Settings, HostCommandLine());
    driver->SetCallback(&callback_);
    driver->SetNrCardCtl(&cardControl_);
    const bool closed = Request.ShiftNo < 0 || Request.CloseTime != nullptr;
    if (closed)
        driver->CloseShift();
    else
        driver->OpenShift();
    auto thread = std::make_unique<TVimoDriverThread>();
    thread->AttachDriver(driver.get());
    driver_ = std::move(driver);
    thread_ = std::move(thread);
    thread_->Resume();
    Note(TermId, closed ? "Start: смена закрыта" : "Start: смена открыта");
}

void TVimoTermClass::StopDriver()
{
    if (thread_) {
        thread_->TerminateAndWait();
        thread_.reset();
    }
    driver_.reset();
}

std::string TVimoTermClass::TermInfoText()
{
    std::vector<std::string> lines;
    if (driver_) driver_->GetInfo(lines);
    lines.insert(lines.begin(), VimoVersionLine());
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// ---- the host for the driver thread ----

bool TVimoTermClass::GetFuelingPointInfo(std::int32_t pump, terminals::TFuelingPointInfo& info)
{
    return cardClient_->GetFuelingPointInfo(pump, info) == 0;
}

std::string TVimoTermClass::GetProductName(std::int32_t product) { return cardClient_->GetProductName(product); }

rtl::Currency TVimoTermClass::GetProductPrice(std::int32_t product)
{
    return rtl::Currency::FromDouble(cardControl_.ProdPrice(product));
}

// The host's refund of the card's fuel purse: its two identifiers go back
// with RefundPerformed, the volume and data block are paid on the card.
bool TVimoTermClass::QueryCardRefund(const std::string& cardNumber, std::uint32_t cardId,
                                     TVimoRefundCardParams& refund)
{
    terminals::TPendingCardRefund pending;
    if (!cardClient_->QueryPendingCardRefund(1, static_cast<std::int32_t>(cardId), cardNumber, pending)) return false;
    refund.Clear();
    refund.RefundId1 = pending.OrderId;
    refund.RefundId2 = pending.RefundId;
    refund.Product = pending.Product;
    refund.Price = rtl::Currency::FromDouble(pending.Price);
    refund.Volume = pending.VolumeMl;
    refund.CopyData(static_cast<std::int32_t>(pending.Data.size()), pending.Data.data());
    return true;
}

void TVimoTermClass::RefundPerformed(const TVimoRefundCardParams& refund, std::uint32_t cardId,
                                     const std::string& cardNumber, std::int32_t accountNumber,
                                     std::int32_t clientCode, const std::string& receipt)
{
    const std::string number = rtl::codec::FromUtf8(cardNumber);
    const std::string lines = rtl::codec::FromUtf8(receipt);
    NrRefundRecord record{};
    record.header.size = sizeof record;
    record.header.level = 4;
    record.value1 = refund.RefundId1;
    record.value2 = refund.RefundId2;
    record.text1 = terminals::StrToPtr(number);
    record.value3 = accountNumber;
    record.value4 = clientCode;
    NrRefundResult result{};
    result.header.size = sizeof result;
    result.header.level = 4;
    result.value1 = refund.Product;
    result.flag = 0;
    result.price = refund.Price.ToDouble();
    result.value2 = static_cast<std::int32_t>(refund.Volume);
    result.amount = 0;
    result.checkLines = terminals::StrToPtr(lines);
    result.dataLength = refund.GetDataSize();
    result.data = refund.Data.empty() ? nullptr : refund.GetData();
    result.value3 = static_cast<std::int32_t>(cardId);
    Host()->RefundPerformed(&record, &result, 0, 0);
}

// ---- the driver's requests, on the callback thread ----

void TVimoTermClass::OnOpenOrder(TVimoRequest& request)
{
    auto& r = static_cast<TVimoOrderRequest&>(request);
    TVimoOrder& o = *r.Order;
    const std::string number = rtl::codec::FromUtf8(r.CardNumber);
    NrOrderCard card;
    terminals::InitCardParams(card);
    card.paymentFlags = 1;
    card.cardNumber = terminals::StrToPtr(number);
    card.value1 = o.AccountNumber;
    card.value2 = o.ClientCode;
    NrOrder order;
    NrOrderType type;
    terminals::InitOrderParams(order, &type);
    order.fuelingPointId = o.Pump;
    order.productCode = o.Product;
    order.price = o.Price.ToDouble();
    order.doseMl = o.GetPresetVolumeMl();
    order.sum = o.Amount.ToDouble();
    type.bySum = o.Kind == kOrderMoney ? 1 : 0;
    type.byOutput = o.FullTankMark == kFullTankOrder ? 1 : 0;
    std::int32_t refusal = 0, orderId = 0;
    const std::int32_t answer = Host()->OpenOrder(&order, &card, refusal, orderId);
    r.Result = answer;
    if (answer != 0) {
        o.Accepted = false;
    } else if (refusal != 0) {
        o.Accepted = false;
        o.RejectReasonCode = refusal;
        o.RejectReasonText = terminals::RejectOrderReasonNameRu(refusal, false);
    } else {
        o.Accepted = true;
        o.OrderId = orderId;
        o.Price = rtl::Currency::FromDouble(order.price);
    }
    Note(TermId, rtl::Format("OpenOrder: %d, отказ %d, заказ %d", {answer, refusal, orderId}));
}

void TVimoTermClass::OnOrderPayed(TVimoRequest& request)
{
    auto& r = static_cast<TVimoOrderPayedRequest&>(request);
    TVimoOrder& o = *r.Order;
    const std::string number = rtl::codec::FromUtf8(r.CardNumber);
    const std::string receipt = rtl::codec::FromUtf8(r.Receipt);
    NrOrderCard card;
    terminals::InitCardParams(card);
    card.paymentFlags = 1;
    card.cardNumber = terminals::StrToPtr(number);
    card.value1 = o.AccountNumber;
    card.value2 = o.ClientCode;
    NrOrder order;
    NrOrderType type;
    terminals::InitOrderParams(order, &type);
    order.fuelingPointId = o.Pump;
    order.productCode = o.Product;
    order.price = o.Price.ToDouble();
    order.doseMl = o.GetPresetVolumeMl();
    order.sum = o.Amount.ToDouble();
    type.bySum = o.Kind == kOrderMoney ? 1 : 0;
    type.byOutput = o.FullTankMark == kFullTankOrder ? 1 : 0;
    NrCardTranParams params;
    terminals::InitCardTransactionParams(params);
    params.productCode = o.Product;
    params.paidByMoney = o.Kind == kOrderMoney ? 1 : 0;
    params.price = r.Price.ToDouble();
    params.doseMl = static_cast<std::int32_t>(r.Volume);
    params.sum = r.Amount.ToDouble();
    params.receiptText = terminals::StrToPtr(receipt);
    params.receiptDataLength = static_cast<std::int32_t>(r.RefundData.size());
    params.receiptData = r.RefundData.empty() ? nullptr : r.RefundData.data();
    std::int32_t refusal = 0;
    const std::int32_t answer = Host()->StartOrder(o.OrderId, &order, &card, &params, refusal);
    r.Result = answer;
    if (refusal != 0) {
        o.Accepted = false;
        o.RejectReasonCode = refusal;
        o.RejectReasonText = terminals::RejectOrderReasonNameRu(refusal, false);
    } else if (answer == 0) {
        o.Accepted = true;
    }
    Note(TermId, rtl::Format("StartOrder(%d): %d, отказ %d", {o.OrderId, answer, refusal}));
}

void TVimoTermClass::OnOrderCancelled(TVimoRequest& request)
{
    auto& r = static_cast<TVimoOrderRequest&>(request);
    r.Result = Host()->OrderCancelled(r.Order ? r.Order->OrderId : 0);
}

void TVimoTermClass::OnQueryCardStatus(TVimoRequest& request)
{
    auto& r = static_cast<TVimoRequestQueryCardStatus&>(request);
    NrCardIdent card{};
    card.header.size = sizeof card;
    card.header.level = 1;
    card.issuerCode = r.Issuer;
    CopyText(card.cardId, sizeof card.cardId, std::to_string(r.AccountNumber));
    card.cardVersion = r.CardVersion;
    card.printedNumber = PrintedNumberOf(r.CardNumber);
    card.clientCode = r.ClientCode;
    card.accountNumber = r.AccountNumber;
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08X", r.CardId);
    CopyText(card.chipSerial, sizeof card.chipSerial, serial);
    const std::int32_t answer = Host()->QueryNrCardStatus(card, 1);
    if (answer == -11)
        r.CardStatus = kCardStatusStolen;
    else if (answer != 0)
        r.CardStatus = kCardStatusRefused;
    else
        r.CardStatus = kCardStatusOk;
    if (r.CardStatus == kCardStatusOk && r.Refund != nullptr && QueryCardRefund(r.CardNumber, r.CardId, *r.Refund))
        r.CardStatus = kCardStatusRefund;
    Note(TermId, rtl::Format("QueryCardStatus: %d -> %d", {answer, static_cast<int>(r.CardStatus)}));
}

void TVimoTermClass::OnRefundPerformed(TVimoRequest& request)
{
    auto& r = static_cast<TVimoRefundPerformedRequest&>(request);
    if (r.Refund == nullptr) return;
    RefundPerformed(*r.Refund, r.CardId, r.CardNumber, r.AccountNumber, r.ClientCode, r.Receipt);
}

}  // namespace vimo
