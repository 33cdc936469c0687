// The loyalty client; see pcx_client.h.
#include "devices/terminals/bank/pcx_client.h"

#include <cmath>
#include <climits>
#include <cstdlib>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "devices/terminals/bank/pilot_term.h"
#include "devices/terminals/base/term.h"
#include "platform/rtl/format.h"

namespace terminals {

namespace {

constexpr int kFullLog = core::kLogLevelLog;
constexpr std::int32_t kClientIdType = 6;
constexpr const char* kCurrency = "643";
constexpr const char* kMaskedPrefix = "************";
// The card's identity never reaches the log.
constexpr const char* kHidden = "***";

// Dispatch identifiers shared by the requests.
enum : std::int32_t {
    kClientId = 1,
    kClientIdTypeId = 2,
    kAmount = 3,
    kCurrencyId = 4,
    kOrigId = 7,
    kOrigTerminal = 8,
    kOrigLocation = 9,
    kOrigPartnerId = 10,
    kPaymentCount = 64,
    kPaymentItem = 65,
    kChequeCount = 66,
    kChequeItem = 67,
    kExtensionCount = 68,
    kExtensionItem = 69,
    kClearPayments = 100,
    kAddPayment = 101,
    kClearCheque = 102,
    kAddCheque = 103,
    kClearExtensions = 104,
    kAddExtension = 105,
};
// AuthResponse
enum : std::int32_t { kArTransactionId = 3, kArCheque = 6, kArText = 7, kArTransaction = 8, kArMaxPoints = 9,
                      kArCardInfoItems = 200 };
// RefundResponse
enum : std::int32_t { kRrTransactionId = 1, kRrCheque = 4, kRrText = 5, kRrTransaction = 6 };
// Card information items of both responses
enum : std::int32_t { kCardInfoCount = 64, kCardInfoItem = 65 };
// Transaction
enum : std::int32_t { kTxId = 1, kTxTerminal = 2, kTxLocation = 3, kTxPartnerId = 4, kTxClientId = 5,
                      kTxClientIdType = 6, kTxDateTime = 7 };
// ChequeItem, PaymentItem, Extension, CardInfoItem
enum : std::int32_t { kCiProduct = 1, kCiQuantity = 2, kCiAmount = 3 };
enum : std::int32_t { kPiMeans = 1, kPiAmount = 2 };
enum : std::int32_t { kExType = 1, kExCritical = 2, kExAddParam = 3, kExClearParams = 4, kExParamName = 5,
                      kExParamValue = 6, kExParamCount = 7 };
enum : std::int32_t { kCardName = 1, kCardValue = 2, kCardType = 3, kCardRelation = 4 };

TPcxControl& Control(TTermRecord& driver)
{
    if (!driver.pcx) throw ETermError(-16, "Библиотека PCX не зарегистрирована");
    return *driver.pcx;
}

// Empties an object's lists by its "count > 0 then clear" pairs; failures
// are ignored, the object is released right after.
void Empty(TPcxObject& object, std::initializer_list<std::pair<std::int32_t, std::int32_t>> countsAndClears)
{
    if (!object) return;
    for (const auto& [count, clear] : countsAndClears) {
        try {
            if (object.Count(count) > 0) object.Call(clear);
        } catch (const std::exception&) {
        }
    }
}

void EmptyRequest(TPcxObject& request, bool withPayments)
{
    if (withPayments)
        Empty(request, {{kPaymentCount, kClearPayments}, {kChequeCount, kClearCheque},
                        {kExtensionCount, kClearExtensions}});
    else
        Empty(request, {{kChequeCount, kClearCheque}, {kExtensionCount, kClearExtensions}});
}

void EmptyAuthResponse(TPcxObject& response) { Empty(response, {{64, 100}, {66, 102}, {70, 106}}); }
void EmptyRefundResponse(TPcxObject& response) { Empty(response, {{64, 100}, {66, 102}, {68, 104}}); }

// Empties and releases the objects of one operation whatever happens.
class TOperationObjects {
public:
    TOperationObjects(TPcxObject& request, bool withPayments, TPcxObject& response, bool refundResponse)
        : request_(request), response_(response), withPayments_(withPayments), refundResponse_(refundResponse)
    {
    }
    ~TOperationObjects()
    {
        EmptyRequest(request_, withPayments_);
        if (refundResponse_)
            EmptyRefundResponse(response_);
        else
            EmptyAuthResponse(response_);
    }

private:
    TPcxObject& request_;
    TPcxObject& response_;
    bool withPayments_;
    bool refundResponse_;
};

std::string Dec(std::int64_t value) { return std::to_string(value); }

std::int64_t MoneyUnits(double value) { return core::utils::CurrToUnits(rtl::Currency::FromDouble(value)); }

// The cheque of a sale. fuelAmount is the fuel item's Amount; absolute
// quantities serve the refunds, whose wares come with negative quantities.
void AddCheque(TPcxControl& pcx, TPcxObject& request, const TPcxSale& sale, const std::string& fuelAmount,
               bool absolute)
{
    if (sale.wares) {
        for (const TPcxWare& ware : sale.wareList) {
            const double quantity = absolute ? std::fabs(ware.quantity) : ware.quantity;
            TPcxObject item = pcx.New(NR_PCX_NEW_CHEQUE_ITEM);
            item.SetText(kCiProduct, "W" + Dec(ware.code));
            item.SetFloat(kCiQuantity, quantity);
            item.SetText(kCiAmount, Dec(MoneyUnits(ware.price.ToDouble() * quantity)));
            request.Add(kAddCheque, item);
        }
    } else {
        TPcxObject item = pcx.New(NR_PCX_NEW_CHEQUE_ITEM);
        item.SetText(kCiProduct, "F" + Dec(sale.productCode));
        item.SetFloat(kCiQuantity, sale.quantity / 1000.0);
        item.SetText(kCiAmount, fuelAmount);
        request.Add(kAddCheque, item);
    }
}

std::string FuelMoneyUnits(const TPcxSale& sale) { return Dec(MoneyUnits(sale.quantity / 1000.0 * sale.price)); }

TPcxObject PurchaseExtension(TPcxControl& pcx, const std::string& cardTail, bool pan4Only,
                             const std::string& operationId, std::int32_t tranId)
{
    TPcxObject ext = pcx.New(NR_PCX_NEW_EXTENSION);
    ext.SetText(kExType, "PURCHASE_EXT_PARAMS");
    ext.SetInt(kExCritical, 1);
    ext.Call(kExAddParam, "PAN4", kMaskedPrefix + cardTail);
    if (!pan4Only) {
        ext.Call(kExAddParam, "RECEIPT", operationId);
        ext.Call(kExAddParam, "CHEQUE_NUM", Dec(tranId));
    }
    return ext;
}

void AddExtensions(TPcxControl& pcx, TPcxObject& request, const std::string& cardTail, bool pan4Only,
                   const std::string& operationId, std::int32_t tranId)
{
    {
        TPcxObject ext = pcx.New(NR_PCX_NEW_EXTENSION);
        ext.SetText(kExType, "CHEQUE_MSG_REQ");
        ext.SetInt(kExCritical, 1);
        ext.Call(kExAddParam, "MSG_REQ", "Y");
        request.Add(kAddExtension, ext);
    }
    TPcxObject ext = PurchaseExtension(pcx, cardTail, pan4Only, operationId, tranId);
    request.Add(kAddExtension, ext);
}

void AddPayment(TPcxControl& pcx, TPcxObject& request, const std::string& means, std::int32_t amount)
{
    TPcxObject item = pcx.New(NR_PCX_NEW_PAYMENT_ITEM);
    item.SetText(kPiMeans, means);
    item.SetText(kPiAmount, Dec(amount));
    request.Add(kAddPayment, item);
}

void SetClient(TPcxObject& request, const std::string& cardHash)
{
    request.SetText(kClientId, cardHash);
    request.SetInt(kClientIdTypeId, kClientIdType);
}

// ---- dumps ----

class TDump {
public:
    void Line(const std::string& line)
    {
        if (!text_.empty() || lines_ > 0) text_ += "\r\n";
        text_ += line;
        ++lines_;
    }
    void Fmt(std::string_view pattern, std::initializer_list<rtl::FormatArg> args) { Line(rtl::Format(pattern, args)); }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    int lines_ = 0;
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Payment items: the means in double quotes after "Means:  " (requests of
// a payment, refund responses) or plain after "Means: " (refund requests).
void DumpPayments(TDump& d, const TPcxObject& owner, std::int32_t countId, std::int32_t itemId, bool quoted,
                  bool always)
{
    const std::int32_t n = owner.Count(countId);
    if (n <= 0 && !always) return;
    d.Line("PaymentItems:");
    for (std::int32_t i = 0; i < n; ++i) {
        TPcxObject item = owner.Item(itemId, i);
        d.Fmt("  [%d]", {i + 1});
        d.Line(quoted ? "  Means:  " + Quoted(item.Text(kPiMeans)) : "  Means: " + item.Text(kPiMeans));
        d.Fmt("  Amount: %s", {item.Text(kPiAmount)});
    }
}

void DumpParams(TDump& d, const TPcxObject& ext)
{
    const std::int32_t n = ext.Count(kExParamCount);
    if (n <= 0) return;
    d.Line("  Params:");
    for (std::int32_t j = 0; j < n; ++j) {
        const std::string name = ext.TextAt(kExParamName, j);
        const std::string value = name == "PAN4" ? kHidden : ext.TextAt(kExParamValue, j);
        d.Line("    " + Quoted(name) + "=" + Quoted(value));
    }
}

void DumpCheque(TDump& d, const TPcxObject& request, bool always)
{
    const std::int32_t n = request.Count(kChequeCount);
    if (n <= 0 && !always) return;
    d.Line("Cheque:");
    for (std::int32_t i = 0; i < n; ++i) {
        TPcxObject item = request.Item(kChequeItem, i);
        d.Fmt("  [%d]", {i + 1});
        d.Fmt("  Product:  %s", {item.Text(kCiProduct)});
        d.Fmt("  Quantity: %f", {item.Float(kCiQuantity)});
        d.Fmt("  Amount:   %s", {item.Text(kCiAmount)});
    }
}

void DumpExtensions(TDump& d, const TPcxObject& owner, std::string_view typeLine, std::string_view criticalLine,
                    bool always)
{
    const std::int32_t n = owner.Count(kExtensionCount);
    if (n <= 0 && !always) return;
    d.Line("Extensions:");
    for (std::int32_t i = 0; i < n; ++i) {
        TPcxObject ext = owner.Item(kExtensionItem, i);
        d.Fmt("  [%d]", {i + 1});
        d.Fmt(typeLine, {ext.Text(kExType)});
        d.Fmt(criticalLine, {ext.Int(kExCritical)});
        DumpParams(d, ext);
    }
}

void DumpTransactionLines(TDump& d, const TPcxObject& tx, const std::string& indent)
{
    d.Fmt(indent + "ID:           %s", {tx.Text(kTxId)});
    d.Fmt(indent + "Terminal:     %s", {tx.Text(kTxTerminal)});
    d.Fmt(indent + "Location:     %s", {tx.Text(kTxLocation)});
    d.Fmt(indent + "PartnerID:    %s", {tx.Text(kTxPartnerId)});
    d.Fmt(indent + "ClientID:     %s", {kHidden});
    d.Fmt(indent + "ClientIDType: %d", {tx.Int(kTxClientIdType)});
    d.Fmt(indent + "DateTime:     %s", {tx.Text(kTxDateTime)});
}

void DumpCheckText(TDump& d, const TPcxObject& response, std::int32_t id)
{
    try {
        const std::string cheque = response.Text(id);
        if (!cheque.empty()) d.Line("Cheque:\r\n" + cheque);
    } catch (const std::exception&) {
    }
}

void LogInfoRequest(TTermRecord& driver, const TPcxObject& req)
{
    TDump d;
    d.Line("InfoRequest:");
    d.Fmt("ClientID:     %s", {kHidden});
    d.Fmt("ClientIDType: %d", {req.Int(kClientIdTypeId)});
    DumpCheque(d, req, false);
    DumpExtensions(d, req, "  Type: %s", "  Crtical: %d", false);
    driver.Log(kFullLog, d.Text());
}

void LogAuthRequest(TTermRecord& driver, const TPcxObject& req)
{
    TDump d;
    d.Line("PCX.AuthRequest:");
    d.Fmt("ClientID:     %s", {kHidden});
    d.Fmt("ClientIDType: %d", {req.Int(kClientIdTypeId)});
    d.Fmt("Currency:     %s", {req.Text(kCurrencyId)});
    d.Fmt("Amount:       %s", {req.Text(kAmount)});
    DumpPayments(d, req, kPaymentCount, kPaymentItem, true, false);
    DumpCheque(d, req, false);
    DumpExtensions(d, req, "  Type: %s", "  Ctitical: %d", false);
    driver.Log(kFullLog, d.Text());
}

void LogPcxTransaction(TTermRecord& driver, const TPcxObject& tx)
{
    TDump d;
    d.Line("PCX.Transaction:");
    DumpTransactionLines(d, tx, "");
    DumpExtensions(d, tx, "  Type:     %s", "  Critical: %d", false);
    driver.Log(kFullLog, d.Text());
}

void DumpCardInfo(TDump& d, const TPcxObject& response, const std::string& heading, const std::string& indent,
                  bool always, bool valueFirst)
{
    const std::int32_t n = response.Count(kCardInfoCount);
    if (n <= 0 && !always) return;
    d.Line(heading);
    for (std::int32_t i = 0; i < n; ++i) {
        TPcxObject item = response.Item(kCardInfoItem, i);
        d.Fmt(indent + "[%d]", {i + 1});
        d.Fmt(indent + "Name:     %s", {item.Text(kCardName)});
        if (valueFirst) {
            d.Fmt(indent + "Value:    %s", {item.Text(kCardValue)});
            d.Fmt(indent + "Type:     %s", {item.Text(kCardType)});
        } else {
            d.Fmt(indent + "Type:     %s", {item.Text(kCardType)});
            d.Fmt(indent + "Value:    %s", {item.Text(kCardValue)});
        }
        d.Fmt(indent + "Relation: %s", {item.Text(kCardRelation)});
    }
}

void LogAuthResponse(TTermRecord& driver, const TPcxObject& resp)
{
    TDump d;
    d.Line("PCX.AuthResponse:");
    d.Fmt("TransactionID:   %s", {resp.Text(kArTransactionId)});
    d.Fmt("MaxChequePoints: %s", {resp.Text(kArMaxPoints)});
    if (TPcxObject tx = resp.Object(kArTransaction)) {
        d.Line("Transaction:");
        DumpTransactionLines(d, tx, "  ");
    }
    DumpCardInfo(d, resp, "CardInfoItems", "  ", false, true);
    DumpCheckText(d, resp, kArCheque);
    driver.Log(kFullLog, d.Text());
}

void LogRefundRequest(TTermRecord& driver, const TPcxObject& req)
{
    TDump d;
    d.Line("RefundRequest:");
    d.Fmt("ClientID:      %s", {kHidden});
    d.Fmt("Amount:        %s", {req.Text(kAmount)});
    d.Fmt("Currency:      %s", {req.Text(kCurrencyId)});
    d.Fmt("OrigID:        %s", {req.Text(kOrigId)});
    d.Fmt("OrigTerminal:  %s", {req.Text(kOrigTerminal)});
    d.Fmt("OrigLocation:  %s", {req.Text(kOrigLocation)});
    d.Fmt("OrigPartnerID: %s", {req.Text(kOrigPartnerId)});
    DumpPayments(d, req, kPaymentCount, kPaymentItem, false, true);
    DumpCheque(d, req, true);
    DumpExtensions(d, req, "  Type: %s", "  Critical: %d", true);
    driver.Log(kFullLog, d.Text());
}

void LogRefundResponse(TTermRecord& driver, const TPcxObject& resp)
{
    TDump d;
    d.Line("RefundResponse:");
    d.Fmt("TransactionID: %s", {resp.Text(kRrTransactionId)});
    d.Line("Transaction:");
    if (TPcxObject tx = resp.Object(kRrTransaction)) DumpTransactionLines(d, tx, "  ");
    DumpPayments(d, resp, 68, 69, true, true);
    DumpCardInfo(d, resp, "CardInfoItems:", " ", true, false);
    DumpCheckText(d, resp, kRrCheque);
    driver.Log(kFullLog, d.Text());
}

// ---- outputs ----

// The first "BNS" item of type "C", as a positive count; false when none.
bool FindPoints(const TPcxObject& response, std::int32_t& points)
{
    const std::int32_t n = response.Count(kCardInfoCount);
    for (std::int32_t i = 0; i < n; ++i) {
        TPcxObject item = response.Item(kCardInfoItem, i);
        if (item.Text(kCardName) != "BNS" || item.Text(kCardType) != "C") continue;
        points = PcxPointsValue(item.Text(kCardValue));
        return true;
    }
    return false;
}

void ReadTransaction(const TPcxObject& tx, TPcxTranOutput& out)
{
    out.TranID = tx.Text(kTxId);
    out.Terminal = tx.Text(kTxTerminal);
    out.Location = tx.Text(kTxLocation);
    out.PartnerID = tx.Text(kTxPartnerId);
    out.DateTime = tx.Text(kTxDateTime);
}

void ClearTexts(TPcxTranOutput& out)
{
    const std::int32_t points = out.Points;
    out = TPcxTranOutput{};
    out.Points = points;
}

// The common tail of a payment and an accrual.
void RunAuthPoints(TTermRecord& driver, TPcxObject& req, TPcxObject& resp, const char* title, bool codeOnePasses,
                   TPcxTranOutput& out)
{
    TPcxControl& pcx = Control(driver);
    driver.Log(kFullLog, title);
    driver.Log(kFullLog, "PCX.AuthPoints_V1...");
    LogAuthRequest(driver, req);
    const std::int32_t code = pcx.AuthPoints(req, resp);
    driver.Log(kFullLog, rtl::Format("PCX.AuthPoints_V1=%d", {code}));
    LogAuthResponse(driver, resp);
    if (!(code == 0 || (codeOnePasses && code == 1))) CheckPcxResult(driver, code);
    if (TPcxObject tx = resp.Object(kArTransaction)) ReadTransaction(tx, out);
    out.ReceiptText = resp.Text(kArCheque);
    out.ResponseText = resp.Text(kArText);
    FindPoints(resp, out.Points);
}

void RunRefund(TTermRecord& driver, TPcxObject& req, TPcxObject& resp, const char* title, TPcxTranOutput& out)
{
    TPcxControl& pcx = Control(driver);
    driver.Log(kFullLog, title);
    driver.Log(kFullLog, "PCX.Refund_V1...");
    LogRefundRequest(driver, req);
    const std::int32_t code = pcx.Refund(req, resp);
    driver.Log(kFullLog, rtl::Format("PCX.Refund_V1 = %d", {code}));
    LogRefundResponse(driver, resp);
    if (code != 0 && code != 1) CheckPcxResult(driver, code);
    out.ReceiptText = resp.Text(kRrCheque);
    out.ResponseText = resp.Text(kRrText);
    FindPoints(resp, out.Points);
}

void SetOrigin(TPcxObject& req, const TPCXTranParams& tran)
{
    SetClient(req, tran.cardHash);
    req.SetText(kOrigId, tran.id1);
    req.SetText(kOrigTerminal, tran.id2);
    req.SetText(kOrigLocation, tran.id3);
    req.SetText(kOrigPartnerId, tran.id4);
}

std::string StatusValue(TTermRecord& driver, const TPcxObject& resp, bool& found)
{
    TPcxObject items = resp.Object(kArCardInfoItems);
    TPcxObject item = items ? Control(driver).FindCardInfoItem(items, "CS", "S", "N") : TPcxObject();
    found = static_cast<bool>(item);
    return found ? item.Text(kCardValue) : std::string();
}

}  // namespace

void CheckPcxResult(TTermRecord& driver, std::int32_t code)
{
    if (code == 0) return;
    TPcxControl& pcx = Control(driver);
    throw ETermError(-6, "Ошибка " + std::to_string(code) + "\r\n" + pcx.GetErrorText(code) + "\r\n" +
                             pcx.GetErrorDetails(code));
}

void StartLoyaltyClient(TTermRecord& driver)
{
    try {
        const TPilotPcxConfig& c = *driver.config;
        // The terminal's settings name the control's library: it becomes
        // the process's control (checked as any library before it loads).
        if (!c.PcxLibrary.empty())
            SetPcxControlLibrary(c.PcxLibrary);
        driver.pcx = TPcxControl::Create();
        TPcxControl& pcx = *driver.pcx;
        driver.Log(kFullLog, "Версия PCX: " + pcx.Version());
        pcx.PutText(NR_PCX_CONNECTION_STRING, c.ConnectionString);
        pcx.PutText(NR_PCX_CERT_SUBJECT_NAME, c.SertSubjectName);
        pcx.PutInt(NR_PCX_CONNECT_TIMEOUT, c.ConnectTimeout);
        pcx.PutInt(NR_PCX_SEND_RECV_TIMEOUT, c.SensRecvTimeot);
        pcx.PutInt(NR_PCX_BACKGROUND_PERIOD, c.BackgndPeriod);
        pcx.PutText(NR_PCX_TERMINAL, c.TerminalID);
        pcx.PutText(NR_PCX_LOCATION, c.LocateID);
        pcx.PutText(NR_PCX_PARTNER_ID, c.PartnerID);
        CheckPcxResult(driver, pcx.Init());
    } catch (const std::exception& e) {
        driver.pcx.reset();
        driver.loyalty = false;
        const std::string text = std::string("Ошибка загрузки библиотеки PCX\r\n") + e.what() +
                                 "\r\nПоддержка программы \"Спасибо от Сбербанка\" отключена";
        driver.Log(core::kLogLevelDefault, text);
        core::ShowError(text, "Ошибка");
    }
}

void StopLoyaltyClient(TTermRecord& driver)
{
    if (!driver.pcx) return;
    try {
        driver.pcx->Finish();
    } catch (const std::exception&) {
        // The driver is going away; its end does not depend on the control.
    }
    driver.pcx.reset();
}

void ReadSBCardBonusesInfo(TReadSBCardBonusesInfoParams& p)
{
    TTermRecord& driver = *p.Record;
    if (!driver.config || !driver.config->SupportsBonusesSB)
        throw ETermError(-15, "Поддержка бонусной программы \"Спасибо от Сбербанка\" отключена в настройках "
                              "драйвера терминала");
    TPcxControl& pcx = Control(driver);
    TPcxObject req = pcx.New(NR_PCX_NEW_INFO_REQUEST);
    TPcxObject resp = pcx.New(NR_PCX_NEW_AUTH_RESPONSE);
    TOperationObjects objects(req, false, resp, false);
    SetClient(req, p.CardHash);
    AddExtensions(pcx, req, p.CardTail, false, p.OperationId, p.TranId);
    AddCheque(pcx, req, p.Sale, FuelMoneyUnits(p.Sale), false);
    driver.Log(kFullLog, "Чтение состояния бонусной карты");
    driver.Log(kFullLog, "PCX.GetInfo_V1...");
    LogInfoRequest(driver, req);
    const std::int32_t code = pcx.GetInfo(req, resp);
    driver.Log(kFullLog, rtl::Format("PCX.GetInfo_V1 = %d", {code}));
    LogAuthResponse(driver, resp);
    CheckPcxResult(driver, code);
    const std::string maxPoints = resp.Text(kArMaxPoints);
    if (!rtl::TryStrToInt(maxPoints, p.MaxPoints))
        throw ETermError(-6, "Неверное число бонусов в ответе PCX: \"" + maxPoints + "\"");
    bool found = false;
    p.Restricted = StatusValue(driver, resp, found) == "R" && found;
}

void LoyaltyCardInfo(TTermRecord& driver, const std::string& cardTail, const std::string& cardHash)
{
    TPcxControl& pcx = Control(driver);
    TPcxObject req = pcx.New(NR_PCX_NEW_INFO_REQUEST);
    TPcxObject resp = pcx.New(NR_PCX_NEW_AUTH_RESPONSE);
    TOperationObjects objects(req, false, resp, false);
    SetClient(req, cardHash);
    AddExtensions(pcx, req, cardTail, true, {}, 0);
    driver.Log(kFullLog, "PCX.GetInfo_V1...");
    LogInfoRequest(driver, req);
    const std::int32_t code = pcx.GetInfo(req, resp);
    driver.Log(kFullLog, rtl::Format("PCX.GetInfo_V1 = %d", {code}));
    LogAuthResponse(driver, resp);
    CheckPcxResult(driver, code);
    bool found = false;
    const std::string value = StatusValue(driver, resp, found);
    std::string html, plain;
    if (found) {
        if (value == "A") {
            html = "<font color=\"green\">Карта активна</font>";
            plain = "Карта активна";
        } else if (value == "R") {
            html = "<font color=\"maroon\">Карта ограничена</font>";
            plain = "Карта ограничена";
        } else {
            html = "<font color=\"red\">КАРТА НЕ АКТИВНА</font>";
            plain = "КАРТА НЕ АКТИВНА";
        }
    }
    const std::string cheque = resp.Text(kArCheque);
    driver.cardInfo = html + "<br>" + "<font color=\"black\">" + cheque + "</font>";
    driver.cardInfoLines = plain + "\r\n" + cheque;
}

void PayBySBCardBonuses(TPayBySBCardBonusesParams& p)
{
    TTermRecord& driver = *p.Record;
    ClearTexts(p.Out);
    TPcxControl& pcx = Control(driver);
    TPcxObject req = pcx.New(NR_PCX_NEW_AUTH_REQUEST);
    TPcxObject resp = pcx.New(NR_PCX_NEW_AUTH_RESPONSE);
    TOperationObjects objects(req, true, resp, false);
    SetClient(req, p.CardHash);
    req.SetText(kAmount, Dec(p.BonusAmount));
    req.SetText(kCurrencyId, kCurrency);
    AddPayment(pcx, req, "P", p.BonusAmount);
    AddCheque(pcx, req, p.Sale, FuelMoneyUnits(p.Sale), false);
    AddExtensions(pcx, req, p.CardTail, false, p.OperationId, p.TranId);
    RunAuthPoints(driver, req, resp, "Оплата бонусами", false, p.Out);
}

void AddBonusesToSBCard(TAddBonusesToSBCardParams& p)
{
    TTermRecord& driver = *p.Record;
    ClearTexts(p.Out);
    p.Out.Points = 0;
    TPcxControl& pcx = Control(driver);
    TPcxObject req = pcx.New(NR_PCX_NEW_AUTH_REQUEST);
    TPcxObject resp = pcx.New(NR_PCX_NEW_AUTH_RESPONSE);
    TOperationObjects objects(req, true, resp, false);
    SetClient(req, p.CardHash);
    req.SetText(kAmount, Dec(p.Amount));
    req.SetText(kCurrencyId, kCurrency);
    for (const auto& [means, amount] : {std::pair<const char*, std::int32_t>{"I", p.AmountI}, {"N", p.AmountN},
                                        {"C", p.AmountC}, {"O", p.AmountO}})
        if (amount > 0) AddPayment(pcx, req, means, amount);
    AddCheque(pcx, req, p.Sale, Dec(p.Amount), false);
    AddExtensions(pcx, req, p.CardTail, false, p.OperationId, p.TranId);
    RunAuthPoints(driver, req, resp, "Начисление бонусов", true, p.Out);
}

void CancelSBCardBonusTransaction(TTermRecord& driver, TCancelSBCardBonusTransactionParams& p)
{
    TPcxControl& pcx = Control(driver);
    p.ReceiptText.clear();
    std::int64_t units = 0;
    if (!rtl::TryStrToInt64(p.AmountText, units))
        throw ETermError(-21, "Сумма отменяемой операции не является числом: \"" + p.AmountText + "\"");
    TPcxObject tx = pcx.New(NR_PCX_NEW_TRANSACTION);
    TPcxObject ext = PurchaseExtension(pcx, p.CardTail, false, p.OperationId, p.TranId);
    struct TEmptied {
        TPcxObject& tx;
        TPcxObject& ext;
        ~TEmptied()
        {
            Empty(ext, {{kExParamCount, kExClearParams}});
            Empty(tx, {{kExtensionCount, kClearExtensions}});
        }
    } emptied{tx, ext};
    tx.SetText(kTxId, p.TranID);
    tx.SetText(kTxTerminal, p.Terminal);
    tx.SetText(kTxLocation, p.Location);
    tx.SetText(kTxPartnerId, p.PartnerID);
    tx.SetText(kTxClientId, p.CardHash);
    tx.SetInt(kTxClientIdType, kClientIdType);
    tx.SetText(kTxDateTime, p.DateTime);
    tx.Add(kAddExtension, ext);
    driver.Log(kFullLog, "PCX.Reverse...");
    LogPcxTransaction(driver, tx);
    const std::int32_t code = pcx.Reverse(tx);
    driver.Log(kFullLog, rtl::Format("PCX.Reverse = %d", {code}));
    if (code != 0 && code != 1) CheckPcxResult(driver, code);
    const std::string amount =
        rtl::FormatCurr("#0.00", core::utils::UnitsToCurr(units)) + " р.";
    p.ReceiptText = "ОТМЕНА ТРАНЗАКЦИИ\r\nКАРТА ";
    p.ReceiptText += kMaskedPrefix;
    p.ReceiptText += p.CardTail + "\r\nТерминал " + (driver.config ? driver.config->TerminalID : std::string()) +
                     "\r\nДата и время отмененной операции:\r\n" + PcxDateTimeText(tx.Text(kTxDateTime)) +
                     "\r\nСумма отмененной операции: " + amount;
}

void RefundPayedBonusesToSBCard(TRefundPayedBonusesToSBCardParams& p)
{
    TTermRecord& driver = *p.Record;
    const TPCXTranParams& tran = driver.refundData.bonusTran;
    TPcxControl& pcx = Control(driver);
    TPcxObject req = pcx.New(NR_PCX_NEW_REFUND_REQUEST);
    TPcxObject resp = pcx.New(NR_PCX_NEW_REFUND_RESPONSE);
    TOperationObjects objects(req, true, resp, true);
    SetOrigin(req, tran);
    req.SetText(kAmount, Dec(p.BonusPart));
    req.SetText(kCurrencyId, kCurrency);
    AddPayment(pcx, req, "P", p.BonusPart);
    AddExtensions(pcx, req, tran.cardTail, false, p.OperationId, p.TranId);
    RunRefund(driver, req, resp, "Возврат списанных бонусов", p.Out);
}

void RemoveAddedBonusesFromSBCard(TRemoveAddedBonusesFromSBCardParams& p)
{
    TTermRecord& driver = *p.Record;
    const TPCXTranParams& tran = driver.refundData.accrualTran;
    TPcxControl& pcx = Control(driver);
    TPcxObject req = pcx.New(NR_PCX_NEW_REFUND_REQUEST);
    TPcxObject resp = pcx.New(NR_PCX_NEW_REFUND_RESPONSE);
    TOperationObjects objects(req, true, resp, true);
    SetOrigin(req, tran);
    req.SetText(kAmount, Dec(p.Sale.wares ? driver.refundData.total : p.Amount));
    for (const auto& [means, amount] : {std::pair<const char*, std::int32_t>{"N", p.AmountN}, {"C", p.AmountC},
                                        {"I", p.AmountI}, {"O", p.AmountO}})
        if (amount > 0) AddPayment(pcx, req, means, amount);
    AddCheque(pcx, req, p.Sale, Dec(p.Amount), true);
    AddExtensions(pcx, req, tran.cardTail, false, p.OperationId, p.TranId);
    RunRefund(driver, req, resp, "Списание начисленных бонусов", p.Out);
}

std::int32_t PcxPointsValue(const std::string& text)
{
    std::int64_t value = 0;
    if (!rtl::TryStrToInt64(text, value)) return 0;
    // The control's text is outside input: a count beyond 32 bits is no
    // count of bonuses. Checked before the sign goes, since the lowest
    // 64-bit value has no positive counterpart.
    if (value < -INT32_MAX || value > INT32_MAX) return 0;
    return static_cast<std::int32_t>(value < 0 ? -value : value);
}

std::string PcxDateTimeText(const std::string& s)
{
    if (s.size() != 14) return s;
    for (char c : s)
        if (c < '0' || c > '9') return s;
    return s.substr(6, 2) + "." + s.substr(4, 2) + "." + s.substr(0, 4) + " " + s.substr(8, 2) + ":" +
           s.substr(10, 2) + ":" + s.substr(12, 2);
}

}  // namespace terminals
