// The client finance information of the office ("cbi.dat") as the data
// module holds it: the figures the office sent, plus every account sale
// since then replayed from the event log, and the checks before a sale.
//
// A file that is there but cannot be read is not the same as no file: the
// office has figures for these clients that the station cannot see, so
// until it sends them again every sale that needs them is refused with
// kClientFinanceDamaged instead of being waved through.
#include <cmath>
#include <filesystem>

#include "core/base/runtime/main_thread_calls.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/events/account_records.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_values.h"
#include "data/events/rud_event_log.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "station/data/remote_events.h"
#include "station/data/station_data.h"

namespace station {

namespace {

constexpr const char* kError = "Ошибка";

std::string Figure(double value) { return rtl::FormatFloat("0.00", value); }

// "%8.2f": right-aligned in eight places.
std::string Wide(double value)
{
    std::string text = rtl::Format("%.2f", {value});
    while (text.size() < 8)
        text.insert(text.begin(), ' ');
    return text;
}

// Shared by the log replay and the updates from other workstations, so that both count the same
// record types as client debits.
bool IsClientDebitRecord(int type) { return type == 33 || type == 35; }

}  // namespace

// A path set in clientFinanceFile takes precedence over the standard file name; loading and saving
// both go through here.
std::string TData::ClientFinanceFile() const
{
    return clientFinanceFile.empty() ? ClientFinanceInfoFileName() : clientFinanceFile;
}

// Starts from nothing, reads the file and adds the sales of the event log on top.
void TData::LoadClientBalances()
{
    finance_.reset();
    financeDamaged_ = false;
    const std::string file = ClientFinanceFile();
    std::error_code ec;
    // Presence is tested apart from loading, because an empty load result alone cannot tell a
    // missing file from an unreadable one. The error code form does not throw; a failed test
    // counts as not present.
    const bool present = std::filesystem::exists(file, ec);
    finance_ = LoadClientFinanceInfo(file);
    financeDamaged_ = present && !finance_;
    ReplayClientDebits();
}

void TData::ApplyBalanceStream(rtl::TStream& stream)
{
    // Read on the caller's thread; a damaged collection raises here and the
    // balances in force stay.
    std::unique_ptr<TClientFinanceInfoCol> col = ReadClientFinanceInfo(stream);
    // The lambda refers to the local col, so DoInUI must have run it before this function returns.
    // The swap happens on the main thread, where the balances are used.
    core::DoInUI([&] { SetClientFinanceInfo(std::move(col)); });
}

// New figures from the office replace the old ones and end the refusal of sales that a damaged
// file caused.
void TData::SetClientFinanceInfo(std::unique_ptr<TClientFinanceInfoCol> col)
{
    finance_ = std::move(col);
    financeDamaged_ = false;
    // Saved ahead of the replay, while the collection is still as received: LoadClientBalances
    // replays the log over what it reads, so the file should not carry the replayed debits.
    if (finance_)
        SaveClientFinanceInfo(*finance_, ClientFinanceFile());
    ReplayClientDebits();
    // The other workstations read the new file too.
    Notices().Link().ClientBalancesToClients();
}

// Adds to the current debits and does not reset them, so it must run once on a freshly set
// collection; a second run would count the logged sales twice.
void TData::ReplayClientDebits()
{
    if (!finance_)
        return;
    data::TRudEventLog* log = forecourt_->services.eventLog;
    if (!log)
        return;
    std::unique_ptr<data::TEventStreamEnumeration> records = log->Enumeration();
    if (!records)
        return;
    std::unique_ptr<data::TDataRec> rec;
    while (records->Next(rec))
        if (rec && IsClientDebitRecord(rec->RecType()))
            ApplyClientDebit(*rec);
}

// Books one sale against a balance and, separately, against a fuel limit. Records of another class
// and clients without figures are passed over.
void TData::ApplyClientDebit(const data::TDataRec& record)
{
    const auto* rec = dynamic_cast<const data::TAccountDebitRec*>(&record);
    if (!finance_ || !rec)
        return;
    const std::int32_t product = rec->purseCode;
    // The quantity is in thousandths: 25500 becomes 25.5 litres.
    const double litres = rec->qty / 1000.0;
    TBalanceByProductItem* byProduct =
        product != 0 ? FindClientBalanceByProduct(finance_.get(), rec->cc, product) : nullptr;
    // A balance kept for the product itself is debited in litres. Without one the general balance,
    // product 0, is debited with the cost in money, so a sale lowers one of the two and not both.
    if (byProduct)
        byProduct->CurrentDebit += litres;
    else if (TBalanceByProductItem* general = FindClientBalanceByProduct(finance_.get(), rec->cc, 0))
        general->CurrentDebit += rec->cst.ToDouble();
    // The limit has its own debit in litres and is charged whichever balance took the sale.
    if (product != 0)
        if (TLimitByProductItem* limit = FindClientLimitByProduct(finance_.get(), rec->cc, product))
            limit->CurrentDebit += litres;
}

// Takes over a sale made at another workstation. Errors end here in a message, so a bad record
// does not reach the caller as an exception.
void TData::ApplyClientBalanceUpdate(const std::uint8_t* raw, std::size_t size)
{
    try {
        // The type byte follows the record's 8-byte time.
        if (size > 8 && !IsClientDebitRecord(raw[8] & 0x7F))
            return;
        std::unique_ptr<data::TDataRec> rec = ReadRemoteRecord(raw, size);
        if (IsClientDebitRecord(RemoteRecordType(*rec)))
            ApplyClientDebit(*rec);
    } catch (const std::exception& e) {
        core::ShowError(std::string("Ошибка при обновлении баланса клиента: ") + e.what(), kError);
    }
}

// The amount is in litres when a product is given and in money when productCode is 0. A client the
// office sent no figures for is not restricted.
bool TData::CheckClientBalance(std::int32_t client, std::int32_t productCode, double amount)
{
    if (financeDamaged_) {
        core::ShowError(kClientFinanceDamaged, kError);
        return false;
    }
    if (!finance_ || !HasClientFinanceInfo(finance_.get(), client))
        return true;
    TBalanceByProductItem* entry =
        productCode != 0 ? FindClientBalanceByProduct(finance_.get(), client, productCode) : nullptr;
    const bool byProduct = entry != nullptr;
    // Without a balance for the product the general one decides. It is in money, so the litres are
    // turned into the discounted cost at the current price first; an unknown client gets no
    // discount.
    if (!entry) {
        entry = FindClientBalanceByProduct(finance_.get(), client, 0);
        if (productCode != 0) {
            pumps::TProductState* product = forecourt_->products.Find(productCode);
            const Currency price = product ? product->GetPrice() : Currency();
            std::shared_ptr<TClient> owner = accounts_.GetClient(client);
            const TAccountDiscount d =
                owner ? owner->GetDiscount(*this, productCode, TAccountDiscount{}, shiftServices_.Clock().Now())
                      : TAccountDiscount{};
            // Litres go over as whole thousandths: 20.5 becomes 20500.
            amount = data::RoundedMlDozeCost(std::llround(amount * 1000.0), d.type, d.value, price).ToDouble();
        }
    }
    if (!entry)
        return true;
    // Balance 1000, credit depth 500 and debit 1200 leave 300: a sale of 300 passes, 300.01 does
    // not. The tiny tolerance keeps rounding in doubles from refusing a sale that uses up the rest
    // exactly.
    const double available = entry->Balance + entry->CreditDepth - entry->CurrentDebit;
    const bool allowed = available - amount >= -1e-9;
    // Logged before the verdict is acted on, so refused sales leave their figures in the log too.
    // Product 0 in the line means that the general balance was used.
    if (data::TRudEventLog* log = forecourt_->services.eventLog)
        log->LogInfo("Клиент " + std::to_string(client) + ": баланс " + Figure(entry->Balance) + " по продукту " +
                     std::to_string(byProduct ? productCode : 0) + ". Дебет с момента последней связи " +
                     Figure(entry->CurrentDebit) + ". Остаток " + Figure(entry->Balance - entry->CurrentDebit) +
                     ". ГК " + Figure(entry->CreditDepth));
    if (!allowed) {
        if (byProduct) {
            pumps::TProductState* product = forecourt_->products.Find(productCode);
            core::ShowError("Клиент может приобрести не более " + Wide(available) +
                                (product ? product->GetUnitName() + " " + product->GetProductName() : std::string(" ")),
                            kError);
        } else {
            core::ShowError("Клиент может приобрести НП и товары на сумму не более " + Wide(available) + " рублей",
                            kError);
        }
    }
    return allowed;
}

// Checks the fuel limit, which is independent of the balance. There is no fallback to a general
// entry: no limit for this product means no restriction.
bool TData::CheckClientLimit(std::int32_t client, std::int32_t productCode, double litres)
{
    if (financeDamaged_) {
        core::ShowError(kClientFinanceDamaged, kError);
        return false;
    }
    TLimitByProductItem* limit = finance_ ? FindClientLimitByProduct(finance_.get(), client, productCode) : nullptr;
    if (!limit)
        return true;
    if (data::TRudEventLog* log = forecourt_->services.eventLog)
        log->LogInfo("Клиент " + std::to_string(client) + ": остаток клиентского лимита " + Figure(limit->Remainder) +
                     " по продукту " + std::to_string(productCode) + ". Дебет с момента последней связи " +
                     Figure(limit->CurrentDebit) + ". Остаток " + Figure(limit->Remainder - limit->CurrentDebit));
    // With a remainder of 100 and 60 already taken, 40 litres still pass; the tolerance is the
    // same as in CheckClientBalance.
    if (limit->Remainder - litres - limit->CurrentDebit >= -1e-9)
        return true;
    pumps::TProductState* product = forecourt_->products.Find(productCode);
    core::ShowError("Установлен лимит на количество топлива для клиента. Клиент может приобрести не более " +
                        Wide(limit->Remainder - limit->CurrentDebit) +
                        (product ? product->GetUnitName() + " " + product->GetProductName() : std::string(" ")),
                    kError);
    return false;
}

// Returns what the client can still buy, in litres, or in money when general comes back true.
// 2147483647 stands for no restriction, so callers must not show it as a real balance.
double TData::GetClientBalance(std::int32_t client, std::int32_t productCode, bool& general)
{
    general = false;
    if (!finance_ || !HasClientFinanceInfo(finance_.get(), client))
        return 2147483647.0;
    TBalanceByProductItem* entry =
        productCode != 0 ? FindClientBalanceByProduct(finance_.get(), client, productCode) : nullptr;
    if (!entry) {
        entry = FindClientBalanceByProduct(finance_.get(), client, 0);
        general = true;
    }
    if (!entry)
        return 2147483647.0;
    return entry->Balance + entry->CreditDepth - entry->CurrentDebit;
}

// An unknown id and an account of another class both give an empty string, since the cast yields
// null for either.
std::string TData::GetListAccountCarNumber(std::int32_t id)
{
    auto account = std::dynamic_pointer_cast<TListAccount>(FindListAccount(id));
    return account ? account->GetCarNumber() : std::string();
}

std::string TData::GetListAccountClientName(std::int32_t id)
{
    auto account = std::dynamic_pointer_cast<TListAccount>(FindListAccount(id));
    return account && account->GetClient() ? account->GetClient()->name : std::string();
}

}  // namespace station
