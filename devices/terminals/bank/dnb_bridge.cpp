// The fuel business-card bridge; see dnb_bridge.h.
#include "devices/terminals/bank/dnb_bridge.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <regex>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/system/base_paths.h"
#include "core/base/time/monotime.h"
#include "core/values/json_encoder.h"
#include "core/values/json_object_reader.h"
#include "devices/terminals/bank/pilot_wrapper.h"
#include "devices/terminals/shared/payment.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"

namespace terminals {

namespace {

// Threshold for the detailed log. Below it the bodies of successful exchanges are not written, and
// a request gets into the log only once it has failed.
constexpr int kFullLog = core::kLogLevelLog;
// Sent both as a request header and as the body's type, so the body has to be converted to
// windows-1251 before it is sent, as Post does.
constexpr const char* kContentType = "application/json;charset=windows-1251";
constexpr const char* kNoAnswer = "Не удалось получить ответ от сервера топливных бизнес-карт Сбербанка";

// Asked before a log line is built, because TDnbBridge::Log checks the level only after its text
// argument has been put together and redacted.
bool FullLog() { return core::GetLogLevel() >= kFullLog; }

// Folds ASCII letters only and leaves other bytes alone, which is enough for finding a charset
// name in a header. Cyrillic text goes through Upper1251 instead.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// One ware line of a postponed refund as the file keeps it.
class TStoredCancelRecord : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::string Name;
    std::string ProductIndex;
    std::int32_t Quantity = 0;
    std::int32_t Amount = 0;
};

// One postponed refund as the file keeps it.
class TStoredRefund : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int32_t TransactionNumber = 0;
    std::string RRN;
    std::vector<std::unique_ptr<TStoredCancelRecord>> Records;
    std::unique_ptr<TTransaction> Transaction;
};

// Root of the postponed refunds file: an object with one list, so that the whole set can be
// encoded and decoded in a single call.
class TStoredRefunds : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::vector<std::unique_ptr<TStoredRefund>> Refunds;
};

// The strings given to Prop here and in the two functions below name the fields of the stored
// JSON. Renaming one would leave files already on disk with a name the decoder no longer knows.
// The info is built once, on the first call.
const rtl::ClassInfo& TStoredCancelRecord::StaticClassInfo()
{
    static const rtl::ClassInfo& info =
        rtl::ClassBuilder<TStoredCancelRecord>("TStoredCancelRecord", &rtl::TObject::StaticClassInfo())
            .Prop("Name", &TStoredCancelRecord::Name)
            .Prop("ProductIndex", &TStoredCancelRecord::ProductIndex)
            .Prop("Quantity", &TStoredCancelRecord::Quantity)
            .Prop("Amount", &TStoredCancelRecord::Amount)
            .Build();
    return info;
}

const rtl::ClassInfo& TStoredRefund::StaticClassInfo()
{
    static const rtl::ClassInfo& info =
        rtl::ClassBuilder<TStoredRefund>("TStoredRefund", &rtl::TObject::StaticClassInfo())
            .Prop("TransactionNumber", &TStoredRefund::TransactionNumber)
            .Prop("RRN", &TStoredRefund::RRN)
            .Prop("Records", &TStoredRefund::Records)
            .Prop("Transaction", &TStoredRefund::Transaction)
            .Build();
    return info;
}

const rtl::ClassInfo& TStoredRefunds::StaticClassInfo()
{
    static const rtl::ClassInfo& info =
        rtl::ClassBuilder<TStoredRefunds>("TStoredRefunds", &rtl::TObject::StaticClassInfo())
            .Prop("Refunds", &TStoredRefunds::Refunds)
            .Build();
    return info;
}

// Writes the whole file through a temporary one renamed into place.
void WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    const std::string temp = path + ".tmp";
    // The 0600 mode given to open counts only when the file is created, and a leftover temporary
    // file would keep its old mode. That is why the mode is set again on the open descriptor.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw rtl::EFCreateError("Не удается создать файл \"" + temp + "\"");
    ::fchmod(fd, 0600);
    std::size_t done = 0;
    // write may take fewer bytes than asked for, so the loop goes on from the first unwritten
    // byte. With empty input it does not run and an empty file results.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw rtl::EWriteError("Ошибка записи в файл \"" + temp + "\"");
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename. Otherwise a power loss could leave the final
    // name pointing at a file whose contents were never stored. On a failed sync the old file
    // stays in place.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temp.c_str(), path.c_str()) != 0)
        throw rtl::EWriteError("Ошибка записи в файл \"" + path + "\"");
}

std::string Decimal(std::int64_t v) { return std::to_string(v); }

// Fills in just the fiscal details and the receipt time. The operation type, the amounts and the
// tax in the same object remain the caller's job.
void FillKkmFromReceipt(TKKMInfo& kkm, const TDnbReceipt& receipt)
{
    kkm.FiscalFeature = Decimal(receipt.fiscalSign);
    kkm.FiscalStoreNumber = Decimal(receipt.fiscalDriveNumber);
    kkm.FiscalDocNumber = Decimal(receipt.fiscalDocNumber);
    kkm.TaxMode = receipt.taxMode;
    kkm.DateTime = TDnbBridge::FormatTime(receipt.dateTime);
}

}  // namespace

// Masks card data for the log, keeping the rest of the JSON text as it was: "RRN": "123" becomes
// "RRN": "***" with its spacing intact. Names match in any letter case and a value may contain
// escaped quotes, but it has to be a JSON string. A new sensitive field has to be added to the
// list of names in the pattern.
std::string RedactCardData(const std::string& json)
{
    static const std::regex members(R"re("(CardHashNumber|CardMaskedNumber|CardNumber|RRN)"(\s*):(\s*)"(?:[^"\\]|\\.)*")re",
                                    std::regex::icase);
    return std::regex_replace(json, members, "\"$1\"$2:$3\"***\"");
}

std::string DnbDataFileName(const std::string& name)
{
    // Names with a drive or scheme colon, a leading double backslash or a leading slash count as
    // full paths and come back as given. An empty name also stays empty, and WriteJournal relies
    // on that to tell that no journal is wanted.
    if (name.empty() || name.find(':') != std::string::npos || name.rfind("\\\\", 0) == 0 || name.front() == '/')
        return name;
    return core::ConstructFileName(core::GetEnvVar("NR_DATA_DIR", ""), name);
}

// ---- endpoint ----

TEndpoint::TEndpoint(const std::string& url, std::int32_t timeoutSeconds) : Timeout(timeoutSeconds)
{
    // Server keeps the scheme, the host and an explicit port, while Path is kept apart because it
    // goes into each request and not into the connection. Port 8080 adds ":8080" and port 0 adds
    // nothing.
    TUrlComponents c;
    CrackUrl(url, c);
    Server = c.Scheme + "://" + c.HostName;
    if (c.Port != 0) Server += ":" + std::to_string(c.Port);
    Path = c.UrlPath;
    if (url.find("://") == std::string::npos)
        core::Log(core::kLogLevelDefault, "DNB",
                  "Адрес \"" + url + "\" задан без схемы: данные оплаты передаются без шифрования (http)");
}

TEndpoint::~TEndpoint() { Disconnect(); }

// Makes a new connection but reuses the session if there is one. Post calls it lazily, so building
// an endpoint opens no connection.
void TEndpoint::Connect()
{
    if (!session_) session_ = std::make_unique<THttpSession>("DnbBridge/1.0", "", "");
    connection_ = std::make_unique<THttpConnection>(*session_, Server);
}

void TEndpoint::Disconnect()
{
    // The connection was built on a reference to the session, so it has to go first.
    connection_.reset();
    session_.reset();
}

// Posts UTF-8 text and gives back the answer and the HTTP status. A status other than 200 is not
// an error here, the caller must look at it; transport failures leave as exceptions. The
// connection is kept after a successful call and used again by the next one.
void TEndpoint::Post(const std::string& text, std::string& answer, std::int32_t& status)
{
    // Drops whatever an earlier endpoint put into the same string, so a failed primary call cannot
    // leak its body into the secondary's answer.
    answer.clear();
    for (int attempt = 1;; ++attempt) {
        try {
            if (!connection_) Connect();
            THttpRequest request(*connection_, {kContentType}, Path, "POST");
            // The setting is in seconds and the request takes milliseconds: 30 becomes 30000. Zero
            // leaves the receive timeout as the HTTP layer has it.
            if (Timeout != 0) request.SetReceiveTimeout(Timeout * 1000);
            request.Send(kContentType, rtl::codec::FromUtf8(text));
            request.ReadAll(answer);
            status = request.StatusCode();
            // The answer is converted only when its header names windows-1251. Otherwise the bytes
            // are passed on unchanged.
            if (Lower(request.HeaderValue("Content-Type")).find("windows-1251") != std::string::npos)
                answer = rtl::codec::ToUtf8(answer);
            return;
        } catch (const std::exception& e) {
            // After any failure the connection and session are dropped, so the next attempt or the
            // next call starts with new ones.
            Disconnect();
            const auto* inet = dynamic_cast<const EHttpInetError*>(&e);
            // Only a cancelled operation is tried again, once and after half a second. Other
            // errors, and a second cancellation, go to the caller at once.
            if (inet && inet->ErrorCode == kHttpErrorCancelled && attempt == 1) {
                PilotSleep(500);
                continue;
            }
            throw;
        }
    }
}

// ---- bridge ----

TDnbBridge::TDnbBridge(std::int32_t termId, TRudTermCallbackClient* client, std::int32_t wsId,
                       const TPilotPcxConfig& config, std::string terminalId)
    : Now(&rtl::Now), wsId_(wsId), config_(config), terminalId_(std::move(terminalId))
{
    // Both paths are settled before LoadPostponed at the end, which reads postponedPath_. The
    // terminal number is part of the refunds file name, so terminals sharing a data directory keep
    // separate files.
    journalPath_ = DnbDataFileName(config.Dnb.JournalFile);
    postponedPath_ = DnbDataFileName("dnb_refunds_" + std::to_string(termId) + ".json");
    // An endpoint with no address stays null and Request skips it. With both empty, every request
    // ends in the "no answer" error.
    if (!config.Dnb.PrimaryEndpoint.empty())
        primary_ = std::make_unique<TEndpoint>(config.Dnb.PrimaryEndpoint, config.Dnb.MaxResponseSeconds);
    if (!config.Dnb.SecondaryEndpoint.empty())
        secondary_ = std::make_unique<TEndpoint>(config.Dnb.SecondaryEndpoint, config.Dnb.MaxResponseSeconds);
    LoadPostponed();
}

TDnbBridge::~TDnbBridge() = default;

void TDnbBridge::Log(int level, const std::string& text) const
{
    if (core::GetLogLevel() >= level) core::Log(level, "DNB", text);
}

// In this Delphi-style pattern "nn" stands for minutes, while "mm" is the month.
std::string TDnbBridge::FormatTime(rtl::TDateTime t) { return rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", t); }

// The values are kept and copied by FillHost into each later request, so the shift has to be set
// before the first request that should carry it.
void TDnbBridge::SetShift(std::int32_t shiftNumber, rtl::TDateTime start)
{
    shiftNumber_ = shiftNumber;
    shiftStartTime_ = FormatTime(start);
}

// Packs the time to the minute, the workstation, n and a counter into one decimal number. With
// year part 30, month 1, day 2, time 03:04, wsId_ 7, n 25 and Counter 2 the pieces are 3001020304,
// 007 and 000402, giving 3001020304007000402.
std::string TDnbBridge::NewTransactionId(std::int32_t n)
{
    const rtl::TDateTime now = Now();
    const rtl::DateParts d = rtl::DecodeDate(now);
    const rtl::TimeParts t = rtl::DecodeTime(now);
    std::uint64_t acc = 0;
    // Shifts the number left by the width of the next field and adds the value cut to that width,
    // so an oversized value cannot spill into its neighbours. The widths add up to 19 digits,
    // which an unsigned 64-bit integer still holds.
    const auto append = [&acc](std::uint64_t value, std::uint64_t base) { acc = acc * base + value % base; };
    append(static_cast<std::uint64_t>(d.year % 100), 100);
    append(static_cast<std::uint64_t>(d.month), 100);
    append(static_cast<std::uint64_t>(d.day), 100);
    append(static_cast<std::uint64_t>(t.hour), 100);
    append(static_cast<std::uint64_t>(t.minute), 100);
    append(static_cast<std::uint32_t>(wsId_), 1000);
    // The low four bits come from Counter, so up to 16 ids made in the same minute for one n
    // differ. For n = 25 and Counter = 2 this is 25 * 16 + 2 = 402. The six digits kept repeat for
    // numbers that are 62500 apart.
    const std::uint32_t low = (static_cast<std::uint32_t>(n) << 4) | (static_cast<std::uint32_t>(Counter) & 15u);
    append(low, 1000000);
    ++Counter;
    return std::to_string(acc);
}

void TDnbBridge::FillHost(TPOSHost& host) const
{
    host.HostID = config_.Dnb.HostID;
    host.Currency = config_.Dnb.CurrencyCode;
    host.ShiftStartTime = shiftStartTime_;
    host.ShiftNumber = shiftNumber_;
}

// The body is printed, with card data masked, only for the primary endpoint. The secondary gets
// the same text, so its line carries just " ...".
void TDnbBridge::LogRequest(int level, const TEndpoint& endpoint, bool primary, const std::string& text) const
{
    Log(level, " >> " + endpoint.Server + (primary ? " " + RedactCardData(text) : std::string(" ...")));
}

// Turns both kinds of failure, an exception and a status other than 200, into false, so that
// Request can move on to the next endpoint. Nothing is thrown for a failed exchange.
bool TDnbBridge::SendToEndpoint(TEndpoint& endpoint, bool primary, const std::string& text, std::string& answer)
{
    if (FullLog()) LogRequest(kFullLog, endpoint, primary, text);
    try {
        std::int32_t status = 0;
        endpoint.Post(text, answer, status);
        if (status == 200) {
            if (FullLog()) Log(kFullLog, " << " + endpoint.Server + " " + RedactCardData(answer));
            return true;
        }
        // With the detailed log off the request has not been written yet, so it is written now to
        // go with the error. The check keeps it from appearing twice.
        if (!FullLog()) LogRequest(core::kLogLevelDefault, endpoint, primary, text);
        Log(core::kLogLevelDefault, "<< " + endpoint.Server + " status code " + std::to_string(status));
    } catch (const std::exception& e) {
        if (!FullLog()) LogRequest(core::kLogLevelDefault, endpoint, primary, text);
        Log(core::kLogLevelDefault, "<< " + endpoint.Server + " exception: " + e.what());
    }
    return false;
}

// Sends one request, to the primary endpoint first and to the secondary only if that fails, and
// returns an entity of exactly the expected class. Everything else ends in EDnbBridgeError or a
// parsing exception. The ErrorCode inside an expected answer is not examined here, callers have to
// do that.
std::unique_ptr<TDnbEntity> TDnbBridge::Request(const TRRBase& request, const rtl::ClassInfo& expected)
{
    const std::string text = core::JsonEncodeObject(&request);
    std::string answer;
    bool ok = false;
    if (primary_) ok = SendToEndpoint(*primary_, true, text, answer);
    if (!ok && secondary_) ok = SendToEndpoint(*secondary_, false, text, answer);
    if (!ok) throw EDnbBridgeError(kNoAnswer);
    std::unique_ptr<TDnbEntity> entity = ParseDnbEntity(answer);
    // Class infos are compared by address, since there is one static object per class. A class
    // derived from the expected one would not pass, and Prepare's static_cast depends on this
    // exact match.
    if (&entity->ClassType() == &expected) return entity;
    if (!FullLog()) {
        if (primary_)
            LogRequest(core::kLogLevelDefault, *primary_, true, text);
        else if (secondary_)
            LogRequest(core::kLogLevelDefault, *secondary_, false, text);
    }
    if (dynamic_cast<TErrorResponse*>(entity.get())) {
        Log(core::kLogLevelDefault, "Error received: " + RedactCardData(answer));
        throw EDnbBridgeError("Получена ошибка при запросе к серверу: " + entity->ErrorDescription + " (" +
                              std::to_string(entity->ErrorCode) + ")");
    }
    Log(core::kLogLevelDefault, "Unexpected response to " + request.Method + ": " + RedactCardData(answer));
    throw EDnbBridgeError("Получен неправильный ответ на запрос " + request.Method);
}

namespace {

// Works in windows-1251 because each letter is one byte there. Both a-z and the Cyrillic range
// from 0xE0 lie 32 above their capitals; "ё" (0xB8) falls outside that range and has its own case.
// The result is UTF-8 again.
std::string Upper1251(const std::string& utf8)
{
    std::string bytes = rtl::codec::FromUtf8(utf8);
    for (char& c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 32);
        else if (u >= 0xE0) c = static_cast<char>(u - 32);
        else if (u == 0xB8) c = static_cast<char>(0xA8);
    }
    return rtl::codec::ToUtf8(bytes);
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The quantity unit and the multiplier from a price unit.
void QuantityUnit(const std::string& priceUnit, std::string& quantityUnit, std::int64_t& multiplier)
{
    // Compared in capitals, so "л", "Литр" and "литры" all give "мл" with 1000, and "кг" gives "г"
    // with 1000. An unknown unit is kept as it is with a multiplier of 1, which means quantities
    // are counted in whole units.
    const std::string u = Upper1251(priceUnit);
    if (u == "Л" || StartsWith(u, "ЛИТ")) {
        quantityUnit = "мл";
        multiplier = 1000;
    } else if (u == "КГ" || u == "КГ." || StartsWith(u, "КИЛОГ")) {
        quantityUnit = "г";
        multiplier = 1000;
    } else {
        quantityUnit = priceUnit;
        multiplier = 1;
    }
}

}  // namespace

// Price, quantity and amount go in as the wish of the customer and come out as the server priced
// them. They are changed only on success, while transaction is emptied at once. False means no
// usable answer; a refusal by the server can also leave as EDnbBridgeError from Prepare.
bool TDnbBridge::PrepareFuelPayment(std::int32_t n, bool byMoney, std::unique_ptr<TTransaction>& transaction,
                                    std::int64_t& price, std::int64_t& quantity, std::int64_t& amount,
                                    std::int64_t taxRate, const std::string& quantityUnitName,
                                    const std::string& priceUnitName, const std::string& productName,
                                    std::int32_t productCode, const std::string& cardHash,
                                    const std::string& cardMasked)
{
    transaction.reset();
    auto request = NewPrepareRequest(n, cardMasked, cardHash);
    TTransaction& t = *request->Transaction;
    t.TotalAmount = amount;
    auto item = TTransactionItem::New();
    // Fuel is told apart from wares by the sign: fuel code 95 becomes "-95", while
    // PrepareWaresPayment writes codes as they are. Later lookups by index must use the same sign.
    // Widening to 64 bits first keeps the negation from overflowing.
    item->ProductIndex = std::to_string(-static_cast<std::int64_t>(productCode));
    item->ProductName = productName;
    item->TaxRate = taxRate;
    item->PriceUnitName = priceUnitName;
    item->QuantityUnitName = quantityUnitName;
    item->Preset->Mode = byMoney ? 3 : 1;
    item->Preset->Price = price;
    item->Preset->Quantity = quantity;
    item->Preset->Amount = amount;
    // Needs the rate and the amount already set. With a single item its tax is also the tax of the
    // whole transaction.
    item->CalcPresetTax();
    t.TotalTax = item->Preset->TaxInAmount;
    t.AddItem(std::move(item));
    const auto response = Prepare(*request);
    if (!response) return false;
    // Exactly one priced item was asked for, and the code below reads Items[0]->Price without
    // further checks.
    if (!response->Transaction || response->Transaction->Items.size() != 1 || !response->Transaction->Items[0] ||
        !response->Transaction->Items[0]->Price)
        return false;
    transaction = response->ExtractTransaction();
    const TPrice& p = *transaction->Items[0]->Price;
    amount = p.Amount;
    quantity = p.Quantity;
    price = p.Price;
    return true;
}

// Common start of fuel and ware requests: host data, start time, a new transaction id and the
// card. The caller adds the items and totals. Each call uses up one Counter value through
// NewTransactionId.
std::unique_ptr<TPaymentPrepareRequest> TDnbBridge::NewPrepareRequest(std::int32_t n, const std::string& cardMasked,
                                                                      const std::string& cardHash)
{
    auto request = TPaymentPrepareRequest::New();
    request->Version = kDnbProtocolVersion;
    FillHost(*request->Host);
    TTransaction& t = *request->Transaction;
    t.StartTime = FormatTime(Now());
    t.TransactionNumber = n;
    t.TransactionId = NewTransactionId(n);
    t.CardInfo = std::make_unique<TCardInfo>();
    t.CardInfo->CardType = 1;
    t.CardInfo->CardMaskedNumber = cardMasked;
    // The hash is sent in capitals whatever case the caller has it in.
    t.CardInfo->CardHashNumber = Upper1251(cardHash);
    return request;
}

// Has three outcomes: a response with ErrorCode 0, null when the exchange failed or the server
// answered with code 200, and EDnbBridgeError for any other code. Callers turn null into false and
// let the exception through.
std::unique_ptr<TPaymentPrepareResponse> TDnbBridge::Prepare(const TPaymentPrepareRequest& request)
{
    std::unique_ptr<TDnbEntity> answer;
    try {
        answer = Request(request, TPaymentPrepareResponse::StaticClassInfo());
    } catch (const std::exception& e) {
        Log(kFullLog, std::string("Ошибка при запросе PaymentPrepare: ") + e.what());
        return nullptr;
    }
    std::unique_ptr<TPaymentPrepareResponse> response(static_cast<TPaymentPrepareResponse*>(answer.release()));
    if (response->ErrorCode == 0) return response;
    Log(kFullLog, "Ошибка " + std::to_string(response->ErrorCode) + " при подготовке оплаты: " +
                      response->ErrorDescription);
    if (response->ErrorCode == 200) return nullptr;
    throw EDnbBridgeError(response->ErrorDescription);
}

// Builds a ware order whose item amounts add up exactly to total, has the server price it and
// hands over the priced transaction. The total is in hundredths of the currency unit. The
// transaction is null whenever the result is not true.
bool TDnbBridge::PrepareWaresPayment(std::int32_t n, const std::string& cardMasked,
                                     std::unique_ptr<TTransaction>& transaction, std::int64_t& total,
                                     const std::vector<TDnbOrderItem>& items, const std::string& cardHash)
{
    using core::utils::CurrToUnits;
    using core::utils::UnitsToCurr;
    transaction.reset();
    std::vector<std::int32_t> codes;
    for (const TDnbOrderItem& item : items) codes.push_back(item.code);
    std::vector<TDnbWareInfo> info(items.size());
    if (WareInfo) WareInfo(codes, info);
    // The callback may be absent or may change the length of the vector. The resize makes info[i]
    // valid for every item, with defaults where nothing was filled in.
    info.resize(items.size());

    auto request = NewPrepareRequest(n, cardMasked, cardHash);
    TTransaction& t = *request->Transaction;

    // A payment list, used here only as a calculator: it applies each item's own discount and
    // spreads the difference to the agreed total over the items.
    const auto list = NewPaymentList();
    for (const TDnbOrderItem& item : items) {
        const auto p = NewPaymentItem(0, nullptr, item.price, 1);
        p->SetItemCode(rtl::Variant(item.code));
        p->SetBasePrice(item.price);
        if (!IsZeroDiscount(item.discountType, item.discountValue))
            p->AddDiscount(3, item.discountType, item.discountValue);
        // The list counts in thousandths: a quantity of 1.5 becomes 1500.
        p->SetQuantity(rtl::RoundToInt64(item.quantity * 1000.0, rtl::Rounding::HalfAwayFromZero));
        list->Add(p);
    }
    const std::int64_t computed = CurrToUnits(list->AmountDue());
    // If the items come to 10050 and total is 10000, a discount of 0.50 is set on the whole list.
    // A total above the computed sum gives a negative discount.
    if (computed != total) list->SetAmountDiscount(UnitsToCurr(computed - total));

    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items went into the list in the order of the input, so position i is the same ware in
        // items, info and list.
        const auto p = list->Get(static_cast<std::int32_t>(i));
        auto item = TTransactionItem::New();
        item->ProductIndex = std::to_string(items[i].code);
        item->ProductName = items[i].name;
        // Rates are in thousandths of a percent: a VAT of 10 becomes 10000. A ware with no known
        // rate gets 20000, that is 20 percent.
        item->TaxRate = info[i].haveVat
                            ? rtl::RoundToInt64(info[i].vat * 1000.0, rtl::Rounding::HalfAwayFromZero)
                            : 20000;
        item->PriceUnitName = info[i].measurementUnits;
        std::int64_t multiplier = 1;
        QuantityUnit(item->PriceUnitName, item->QuantityUnitName, multiplier);
        item->Preset->Mode = 1;
        item->Preset->Price = CurrToUnits(p->Price());
        // The order quantity is turned into the unit chosen by QuantityUnit: 0.5 kg becomes 500 g.
        // With a multiplier of 1 a fractional quantity is rounded to whole units.
        item->Preset->Quantity =
            rtl::RoundToInt64(static_cast<double>(multiplier) * items[i].quantity, rtl::Rounding::HalfAwayFromZero);
        item->Preset->Amount = CurrToUnits(p->AmountDue());
        item->CalcPresetTax();
        t.AddItem(std::move(item));
    }
    t.SumPresets();
    // Checks that the spread amounts really add up to what the customer is to pay. It throws
    // before anything is sent, so a mismatch leaves no trace on the server.
    if (total != t.TotalAmount)
        throw rtl::Exception("Неправильная сумма транзакции: ожидалось " +
                             rtl::Format("%.4f", {static_cast<double>(total) / 100.0}) + ", фактически: " +
                             rtl::Format("%.4f", {static_cast<double>(t.TotalAmount) / 100.0}));
    const auto response = Prepare(*request);
    if (!response) return false;
    // A response accepted as a whole can still carry an error on a single item. One such item
    // stops the entire payment.
    if (response->Transaction)
        for (const auto& item : response->Transaction->Items)
            if (item && item->Price && item->Price->ErrorCode != 0) throw EDnbBridgeError(item->Price->ErrorDescription);
    transaction = response->ExtractTransaction();
    return transaction != nullptr;
}

// Replaces any acquiring data already in the transaction. Payment adds none of its own, so this
// has to be called beforehand if the RRN is to be sent.
void TDnbBridge::SetAcquiringInfo(TTransaction& transaction, const std::string& rrn)
{
    transaction.AcquiringInfo = std::make_unique<TAcquiringInfo>();
    transaction.AcquiringInfo->TerminalID = terminalId_;
    transaction.AcquiringInfo->RRN = rrn;
}

// Takes over the transaction, which must not be null, and reports it as paid under the given
// receipt. The totals must be in place already, since they are copied into the receipt amounts.
// Exchange failures and server refusals are logged and both come back as false.
bool TDnbBridge::Payment(std::unique_ptr<TTransaction> transaction, const TDnbReceipt& receipt)
{
    auto request = TPaymentRequest::New();
    request->Version = kDnbProtocolVersion;
    FillHost(*request->Host);
    request->Transaction = std::move(transaction);
    TTransaction& t = *request->Transaction;
    t.KKMInfo = TKKMInfo::New();
    FillKkmFromReceipt(*t.KKMInfo, receipt);
    t.BuildTaxBreakdown();
    t.KKMInfo->TaxInAmount = t.TotalTax;
    t.KKMInfo->OperationType = 1;
    t.KKMInfo->Amount->Total = t.TotalAmount;
    t.KKMInfo->Amount->Discount = t.TotalDiscountAmount;
    t.KKMInfo->Amount->Card = t.TotalAmount;
    std::unique_ptr<TDnbEntity> answer;
    try {
        answer = Request(*request, TPaymentResponse::StaticClassInfo());
    } catch (const std::exception& e) {
        Log(kFullLog, std::string("Ошибка проведения оплаты: ") + e.what());
        return false;
    }
    if (answer->ErrorCode == 0) {
        // Written only after the server has accepted the payment. A journal failure is handled
        // inside WriteJournal and does not change the result.
        WriteJournal(t, "payment");
        return true;
    }
    Log(kFullLog, "Ошибка " + std::to_string(answer->ErrorCode) + " при проведении отплаты: " +
                      answer->ErrorDescription);
    return false;
}

// Sends one payment per receipt, each with copies of just the wares printed on it: codes {1, 2}
// and {3} make two requests. Codes missing from the prepared transaction are passed over. The
// first failure ends the loop, and receipts before it have been sent by then.
bool TDnbBridge::PaymentByReceipts(std::unique_ptr<TTransaction> prepared, const std::vector<TDnbReceipt>& receipts)
{
    for (const TDnbReceipt& receipt : receipts) {
        auto t = CopyTransactionInfo(*prepared);
        for (std::int32_t code : receipt.wareCodes)
            if (const TTransactionItem* item = prepared->FindItem(std::to_string(code)))
                t->AddItem(CopyTransactionItem(*item));
        // The copy holds only part of the items, so the totals are worked out again before Payment
        // reads them.
        t->SumPrices();
        if (!Payment(std::move(t), receipt)) return false;
    }
    return true;
}

// Reports a full or partial refund of a paid transaction and returns whether the server took it.
// Names, rates and prices come from the paid items, quantities and amounts from the records. A
// record with no paid item throws, as this happens before the try block.
bool TDnbBridge::CancelPayment(std::int32_t n, const TTransaction& paid, const std::string& rrn,
                               const TDnbReceipt* receipt, bool withReceipt, const TdnbCancelRecordArray& records)
{
    auto request = TPaymentCancelRequest::New();
    request->Version = kDnbProtocolVersion;
    FillHost(*request->Host);
    TTransaction& t = *request->Transaction;
    t.StartTime = FormatTime(Now());
    t.TransactionNumber = n;
    // The id is that of the original payment, not a new one, and so ties the refund to it. The
    // transaction number is that of the current operation.
    t.TransactionId = paid.TransactionId;
    t.CardInfo = std::make_unique<TCardInfo>();
    if (paid.CardInfo) {
        t.CardInfo->CardType = paid.CardInfo->CardType;
        t.CardInfo->CardMaskedNumber = paid.CardInfo->CardMaskedNumber;
        t.CardInfo->CardHashNumber = paid.CardInfo->CardHashNumber;
    }
    t.AcquiringInfo = std::make_unique<TAcquiringInfo>();
    t.AcquiringInfo->TerminalID = terminalId_;
    t.AcquiringInfo->RRN = rrn;
    for (const TdnbCancelRecord& record : records) {
        const TTransactionItem* paidItem = paid.FindItem(record.ProductIndex);
        if (!paidItem) throw rtl::Exception("Не найдена запись для возврата товара " + record.Name);
        auto item = std::make_unique<TTransactionItem>();
        item->ProductIndex = paidItem->ProductIndex;
        item->ProductName = paidItem->ProductName;
        item->TaxRate = paidItem->TaxRate;
        item->PriceUnitName = paidItem->PriceUnitName;
        item->QuantityUnitName = paidItem->QuantityUnitName;
        // Records hold thousandths. For grams and millilitres that is already the unit wanted:
        // 1500 stays 1500 g. Other units go back to whole ones, so 2000 becomes 2 and a remainder
        // is cut off.
        const std::int64_t divisor = paidItem->QuantityUnitName == "г" || paidItem->QuantityUnitName == "мл" ? 1 : 1000;
        const std::int64_t paidPrice = paidItem->Preset ? paidItem->Preset->Price : 0;
        item->Preset = std::make_unique<TPreset>();
        item->Preset->Mode = 1;
        item->Preset->Price = paidPrice;
        item->Preset->Quantity = record.Quantity / divisor;
        // The amount before discount, multiplied in 64 bits and divided last: quantity 1500 at
        // price 4000 gives 6000. If the record says 5700 was refunded, DiscountAmount below
        // becomes 300.
        item->Preset->Amount = static_cast<std::int64_t>(record.Quantity) * paidPrice / 1000;
        item->Preset->TaxInAmount = TaxIncluded(item->TaxRate, item->Preset->Amount);
        item->Price = std::make_unique<TPrice>();
        if (paidItem->Price) {
            item->Price->DiscountRate = paidItem->Price->DiscountRate;
            item->Price->Price = paidItem->Price->Price;
            item->Price->DiscountPrice = paidItem->Price->DiscountPrice;
        }
        item->Price->Quantity = item->Preset->Quantity;
        item->Price->Amount = record.Amount;
        item->Price->DiscountAmount = item->Preset->Amount - item->Price->Amount;
        item->Price->TaxInAmount = TaxIncluded(item->TaxRate, item->Price->Amount);
        item->Index = static_cast<std::int64_t>(t.Items.size());
        t.AddItem(std::move(item));
    }
    t.SumPrices();
    t.KKMInfo = TKKMInfo::New();
    t.BuildTaxBreakdown();
    // Used as the time when there is no receipt. With one, FillKkmFromReceipt below overwrites it,
    // so that call has to stay after this line.
    t.KKMInfo->DateTime = FormatTime(Now());
    t.KKMInfo->OperationType = 2;
    t.KKMInfo->Amount->Total = t.TotalAmount;
    t.KKMInfo->Amount->Discount = t.TotalDiscountAmount;
    t.KKMInfo->Amount->Card = t.TotalAmount;
    t.KKMInfo->TaxInAmount = t.TotalTax;
    if (withReceipt && receipt) FillKkmFromReceipt(*t.KKMInfo, *receipt);
    try {
        const auto answer = Request(*request, TPaymentCancelResponse::StaticClassInfo());
        if (answer->ErrorCode == 0) {
            WriteJournal(t, "cancel");
            return true;
        }
        Log(kFullLog, "Ошибка " + std::to_string(answer->ErrorCode) + " при отмене оплаты: " +
                          answer->ErrorDescription);
    } catch (const std::exception& e) {
        Log(kFullLog, std::string("Ошибка при запросе PaymentCancel: ") + e.what());
    }
    return false;
}

// Splits the records among the receipts by ware code and sends one cancel for each receipt. True
// means that every one of them was accepted.
bool TDnbBridge::CancelByReceipts(std::int32_t n, const TTransaction& paid, const std::string& rrn,
                                  const std::vector<TDnbReceipt>& receipts, const TdnbCancelRecordArray& records)
{
    bool all = true;
    for (const TDnbReceipt& receipt : receipts) {
        TdnbCancelRecordArray subset;
        for (const TdnbCancelRecord& record : records) {
            char* end = nullptr;
            const long code = std::strtol(record.ProductIndex.c_str(), &end, 10);
            // An index that is not entirely a decimal number cannot match a ware code, so the
            // record is left out.
            if (record.ProductIndex.empty() || *end != '\0') continue;
            for (std::int32_t ware : receipt.wareCodes)
                if (ware == code) {
                    subset.push_back(record);
                    // Stops at the first match, so a ware listed twice on a receipt is refunded
                    // once.
                    break;
                }
        }
        // The call stands to the left of && on purpose: once one receipt has failed the others are
        // still sent. With the operands swapped, a failure would skip the rest.
        all = CancelPayment(n, paid, rrn, &receipt, true, subset) && all;
    }
    return all;
}

void TDnbBridge::AddPostponedRefund(std::int32_t n, std::unique_ptr<TTransaction> paid, const std::string& rrn,
                                    const TdnbCancelRecordArray& records)
{
    // A second refund under the same number replaces the first. If saving fails, the entry still
    // stays in memory and can be run until the program ends.
    postponed_[n] = TPostponed{std::move(paid), rrn, records};
    try {
        SavePostponed();
    } catch (const std::exception& e) {
        Log(core::kLogLevelDefault, std::string("Ошибка сохранения отложенных возвратов: ") + e.what());
    }
}

bool TDnbBridge::HasPostponedRefund(std::int32_t n) const { return postponed_.count(n) != 0; }

// Carries out the refund kept under n, once the outcome of its receipts is known. It returns true
// when nothing is left to do, also if there was no such refund, and false when the server did not
// accept it.
bool TDnbBridge::RunPostponedRefund(std::int32_t n, bool success, const std::vector<TDnbReceipt>& receipts)
{
    auto found = postponed_.find(n);
    if (found == postponed_.end()) return true;
    const TPostponed& refund = found->second;
    bool sent = true;
    if (refund.transaction) {
        // Several receipts are split by ware, and a single one is sent with all the records.
        // Without a successful registration, or without receipts, the cancel goes out with no
        // fiscal details.
        if (success && receipts.size() > 1)
            sent = CancelByReceipts(n, *refund.transaction, refund.rrn, receipts, refund.records);
        else if (success && !receipts.empty())
            sent = CancelPayment(n, *refund.transaction, refund.rrn, &receipts.front(), true, refund.records);
        else
            sent = CancelPayment(n, *refund.transaction, refund.rrn, nullptr, false, refund.records);
    }
    // A cancel the server did not take stays kept (also on disk) for the
    // next registration of the receipts.
    if (!sent) return false;
    // The refund variable refers into this map entry and is not valid after the erase.
    postponed_.erase(found);
    try {
        SavePostponed();
    } catch (const std::exception& e) {
        Log(core::kLogLevelDefault, std::string("Ошибка сохранения отложенных возвратов: ") + e.what());
    }
    return true;
}

// Asks the server with an otherwise empty card, and any answer of the expected class counts as
// true. Failure shows as an exception from Request, never as false.
bool TDnbBridge::IsClient()
{
    auto request = TIsClientRequest::New();
    request->Version = kDnbProtocolVersion;
    FillHost(*request->Host);
    request->CardInfo->CardType = 1;
    request->ExtraParams = "OwnerInfo";
    Request(*request, TIsClientResponse::StaticClassInfo());
    return true;
}

// Appends one entry to a JSON array on disk without rewriting the file. It never throws for a
// failed write: by the time it is called the server has accepted the operation, so errors are only
// logged.
void TDnbBridge::WriteJournal(const TTransaction& transaction, const char* kind)
{
    if (journalPath_.empty()) return;
    try {
        const std::string entry = std::string("{\"K\":\"") + kind + "\",\"T\":" + core::JsonEncodeObject(&transaction) + "}";
        int fd = -1;
        const std::int64_t deadline = core::monotime::AfterMillis(10000);
        for (;;) {
            fd = ::open(journalPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) throw rtl::EFOpenError("Не удается открыть файл \"" + journalPath_ + "\"");
            // The lock is tried without blocking so that the wait can be limited: every 100 ms for
            // up to 10 seconds, during which the caller waits too. Closing the descriptor gives up
            // the lock, and the file is opened anew for each try.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
            ::close(fd);
            if (core::monotime::Reached(deadline))
                throw rtl::EFOpenError("Файл \"" + journalPath_ + "\" занят другим процессом");
            PilotSleep(100);
        }
        ::fchmod(fd, 0600);
        // The size is read only once the lock is held, since another process may have added an
        // entry while this one waited.
        struct stat st {};
        ::fstat(fd, &st);
        std::string text;
        off_t at = 0;
        if (st.st_size > 0) {
            // Relies on "]" being the last byte of the file. That byte is overwritten with a comma
            // and the new entry, and a new bracket closes the array. Text written here must
            // therefore always end in "]", with no line break after it.
            at = st.st_size - 1;  // over the closing bracket
            text = "," + entry + "\r\n]";
        } else {
            text = "[\r\n" + entry + "\r\n]";
        }
        const bool ok = ::pwrite(fd, text.data(), text.size(), at) == static_cast<ssize_t>(text.size()) &&
                        ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) throw rtl::EWriteError("Ошибка записи в файл \"" + journalPath_ + "\"");
    } catch (const std::exception& e) {
        Log(kFullLog, std::string("Ошибка при сохраеннии транзакции: ") + e.what());
    }
}

// Writes all postponed refunds anew from memory. With none left the file is removed, so that the
// next start finds nothing to load. Write errors are thrown, and the callers log them.
void TDnbBridge::SavePostponed() const
{
    if (postponed_.empty()) {
        ::unlink(postponedPath_.c_str());
        return;
    }
    TStoredRefunds file;
    for (const auto& [n, refund] : postponed_) {
        auto stored = std::make_unique<TStoredRefund>();
        stored->TransactionNumber = n;
        stored->RRN = refund.rrn;
        for (const TdnbCancelRecord& r : refund.records) {
            auto copy = std::make_unique<TStoredCancelRecord>();
            copy->Name = r.Name;
            copy->ProductIndex = r.ProductIndex;
            copy->Quantity = r.Quantity;
            copy->Amount = r.Amount;
            stored->Records.push_back(std::move(copy));
        }
        if (refund.transaction) {
            // The stored object owns its transaction while the map must keep its own, so a copy is
            // made by encoding to JSON and decoding again.
            const std::string json = core::JsonEncodeObject(refund.transaction.get());
            stored->Transaction = std::make_unique<TTransaction>();
            core::JsonDecodeObject(json, *stored->Transaction, true);
        }
        file.Refunds.push_back(std::move(stored));
    }
    WriteFileAtomically(postponedPath_, core::JsonEncodeObject(&file));
}

// Restores the refunds at start-up. A file that cannot be opened, as on a first run, means there
// are none. A file that opens but cannot be used leaves the map empty and does not stop the bridge
// from being built.
void TDnbBridge::LoadPostponed()
{
    const int fd = ::open(postponedPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            throw rtl::EReadError("не обычный файл");
        // Checked before memory is set aside for the contents, so an oversized file is refused
        // without being read.
        if (st.st_size > kDnbPostponedFileMaxBytes)
            throw rtl::EReadError("размер " + std::to_string(st.st_size) + " байт");
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            // A read broken off by a signal is repeated. Any other error or an early end stops the
            // loop, and the text is then cut to what was really read, leaving it to the decoder to
            // judge.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        text.resize(got);
        postponed_ = ReadPostponedRefunds(text);
        Log(core::kLogLevelDefault, "Отложенных возвратов прочитано: " + std::to_string(postponed_.size()));
    } catch (const std::exception& e) {
        ::close(fd);
        postponed_.clear();
        // Rewritten on the next change, the file would lose the refunds it
        // holds: it is kept aside for a person to look at.
        std::string aside = postponedPath_ + ".bad";
        // Looks for a free name so that an earlier file put aside is not overwritten: with ".bad"
        // and ".bad1" present it takes ".bad2". The numbers end at 999, after which that last name
        // is used again.
        for (int n = 1; ::access(aside.c_str(), F_OK) == 0 && n < 1000; ++n)
            aside = postponedPath_ + ".bad" + std::to_string(n);
        const bool moved = ::rename(postponedPath_.c_str(), aside.c_str()) == 0;
        Log(core::kLogLevelDefault, "Файл отложенных возвратов \"" + postponedPath_ + "\" не прочитан: " + e.what() +
                                        (moved ? "; файл сохранен как \"" + aside + "\"" : std::string()));
    }
}

// Turns the file's text into the map keyed by transaction number. Decoding errors are passed to
// the caller. Null entries are skipped, and of two refunds with the same number the later one
// wins.
std::map<std::int32_t, TDnbPostponedRefund> ReadPostponedRefunds(const std::string& text)
{
    std::map<std::int32_t, TDnbPostponedRefund> refunds;
    TStoredRefunds file;
    core::JsonDecodeObject(text, file, true);
    for (auto& stored : file.Refunds) {
        if (!stored) continue;
        TDnbPostponedRefund refund;
        refund.rrn = stored->RRN;
        // Moved, not copied, as the decoded file object is dropped afterwards. It may be null, and
        // RunPostponedRefund then removes the entry without sending anything.
        refund.transaction = std::move(stored->Transaction);
        for (const auto& r : stored->Records)
            if (r) refund.records.push_back({r->Name, r->ProductIndex, r->Quantity, r->Amount});
        refunds[stored->TransactionNumber] = std::move(refund);
    }
    return refunds;
}

}  // namespace terminals
