#include "station/data/statement_windows.h"

#include <algorithm>
#include <charconv>

#include "data/db/desk_table_utils.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

std::int32_t Int(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v); }
std::string Str(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v); }
bool Bool(const rtl::Variant& v) { return !v.IsNull() && !v.IsEmpty() && rtl::VarToBool(v); }

// A whole non-negative number, -1 otherwise.
std::int32_t ParseNumber(const std::string& text)
{
    const std::string t = rtl::text::Trim(text);
    std::int32_t n = -1;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || n < 0) return -1;
    return n;
}

class NullDialogs : public IStatementDialogs {};

// The column's index by name (ignoring case), -1 without it.
int Column(const db::TDeskRows& rows, const char* name)
{
    for (std::size_t i = 0; i < rows.Columns.size(); ++i)
        if (rtl::text::SameText(rows.Columns[i], name)) return static_cast<int>(i);
    return -1;
}
const rtl::Variant& At(const std::vector<rtl::Variant>& row, int column)
{
    static const rtl::Variant kNull;
    return column >= 0 && column < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(column)] : kNull;
}

std::vector<TStatementAccount> ReadAccounts(db::IDeskConnection& c, const std::string& sql)
{
    std::vector<TStatementAccount> out;
    for (const auto& r : c.Query(sql).Rows)
        if (r.size() >= 5) out.push_back({Int(r[0]), Int(r[1]), Str(r[2]), Str(r[3]), Bool(r[4])});
    return out;
}

}  // namespace

bool StartsTextNoCase(const std::string& text, const std::string& prefix)
{
    if (prefix.empty()) return true;
    const std::string t = rtl::text::Lower(text), p = rtl::text::Lower(prefix);
    return t.compare(0, p.size(), p) == 0;
}

// ---- the selector ----

TListPaymentSelection::TListPaymentSelection(const TStatementStep& step, const TStatementOptions& options,
                                             bool enterWaybill)
    : step_(step), options_(options), enterWaybill_(enterWaybill)
{
}

void TListPaymentSelection::Load(db::IDeskConnection& connection)
{
    std::int32_t rudId = 0;
    // The station's own trade object number is its configuration row's.
    if (data::DeskTableExists(connection, "afscfg")) {
        const auto rud = connection.Query("select RudID from afscfg");
        if (!rud.Rows.empty() && !rud.Rows[0].empty()) rudId = Int(rud.Rows[0][0]);
    }
    std::vector<TStatementClient> clients;
    const db::TDeskRows rows = connection.Query(SelectorClientsQuery(step_, options_));
    const int code = Column(rows, "ClientCode"), name = Column(rows, "ClientName"),
              stop = Column(rows, "InStopList"), trade = Column(rows, "TradeObjectID");
    for (const auto& r : rows.Rows)
        clients.push_back({Int(At(r, code)), Str(At(r, name)), Bool(At(r, stop)), Int(At(r, trade)) != rudId});
    std::vector<TStatementAccount> accounts =
        ReadAccounts(connection, "select AccountNumber, ClientCode, AccountName, CarNumber, IsBlocked from accounts "
                                 "where (" + SelectorAccountFilter(step_, options_) + ")" +
                                     (options_.sortByName ? " order by AccountName" : " order by AccountNumber"));
    SetRows(std::move(clients), std::move(accounts));
}

void TListPaymentSelection::SetRows(std::vector<TStatementClient> clients, std::vector<TStatementAccount> accounts)
{
    // The station's own clients first.
    const bool byName = options_.sortByName;
    std::stable_sort(clients.begin(), clients.end(), [byName](const TStatementClient& a, const TStatementClient& b) {
        if (a.notOurClient != b.notOurClient) return !a.notOurClient;
        return byName ? rtl::text::Lower(a.name) < rtl::text::Lower(b.name) : a.code < b.code;
    });
    clients_ = std::move(clients);
    accounts_ = std::move(accounts);
    client_ = clients_.empty() ? -1 : 0;
    account_ = Accounts().empty() ? -1 : 0;
}

std::vector<TStatementAccount> TListPaymentSelection::Accounts() const
{
    std::vector<TStatementAccount> out;
    if (client_ < 0) return out;
    const std::int32_t code = clients_[static_cast<std::size_t>(client_)].code;
    for (const TStatementAccount& a : accounts_)
        if (a.client == code) out.push_back(a);
    return out;
}

void TListPaymentSelection::SetCurrentClient(int index)
{
    client_ = index >= 0 && index < static_cast<int>(clients_.size()) ? index : -1;
    account_ = Accounts().empty() ? -1 : 0;
}

void TListPaymentSelection::SetCurrentAccount(int index)
{
    account_ = index >= 0 && index < static_cast<int>(Accounts().size()) ? index : -1;
}

bool TListPaymentSelection::Locate(std::int32_t number)
{
    const auto found = std::find_if(accounts_.begin(), accounts_.end(),
                                    [number](const TStatementAccount& a) { return a.number == number; });
    if (found == accounts_.end()) return false;
    for (std::size_t i = 0; i < clients_.size(); ++i)
        if (clients_[i].code == found->client) {
            SetCurrentClient(static_cast<int>(i));
            const auto list = Accounts();
            for (std::size_t j = 0; j < list.size(); ++j)
                if (list[j].number == number) account_ = static_cast<int>(j);
            return true;
        }
    return false;
}

std::string TListPaymentSelection::Preset(std::int32_t currentCode)
{
    if (step_.vehicle) {
        for (std::size_t i = 0; i < clients_.size(); ++i)
            if (clients_[i].code == step_.driverClient) SetCurrentClient(static_cast<int>(i));
        return {};
    }
    if (currentCode < 0x20000000 || currentCode > 0x3FFFFFFF) return {};
    const std::int32_t number = currentCode & 0x0FFFFFFF;
    Locate(number);
    return std::to_string(number);
}

void TListPaymentSelection::NumberTyped(const std::string& text)
{
    const std::int32_t number = ParseNumber(text);
    if (number >= 0) Locate(number);
}

bool TListPaymentSelection::Accept(const std::string& numberText, IStatementDialogs& dialogs)
{
    const std::int32_t number = ParseNumber(numberText);
    const auto list = Accounts();
    if (account_ < 0 || account_ >= static_cast<int>(list.size()) ||
        list[static_cast<std::size_t>(account_)].number != number) {
        dialogs.Bell();
        return false;
    }
    if (list[static_cast<std::size_t>(account_)].blocked) {
        dialogs.Error("Счет заблокирован");
        dialogs.Bell();
        return false;
    }
    if (number == 0 && !dialogs.Confirm("Вы желаете произвести отпуск по новому счету?", "Новый счет", true))
        return false;
    chosen_ = number;
    if (!enterWaybill_ || step_.vehicle) return true;
    std::string waybill;
    if (!dialogs.InputWaybill(waybill)) return false;
    waybill = rtl::text::Trim(waybill);
    if (!waybill.empty()) {
        waybill_ = waybill;
        return true;
    }
    if (dialogs.Confirm("Повторить выбор счета?", "Подтвердите", false)) return false;
    waybill_.clear();
    return true;
}

// ---- the choice by client ----

TListByClientSelection::TListByClientSelection(const TStatementStep& step, const TStatementOptions& options,
                                               bool enterWaybill)
    : stepArgs_(step), options_(options), enterWaybill_(enterWaybill)
{
}

std::string TListByClientSelection::Caption(std::int32_t productCode, const std::string& productName)
{
    return productCode > 0 ? "Отпуск " + productName : "Продажа товаров";
}

void TListByClientSelection::Load(db::IDeskConnection& connection)
{
    std::vector<TStatementClient> clients;
    for (const auto& r : connection.Query(ByClientClientsQuery(stepArgs_, options_)).Rows)
        if (r.size() >= 3) clients.push_back({Int(r[0]), Str(r[1]), Bool(r[2]), false});
    SetRows(std::move(clients), [this, &connection](std::int32_t client) {
        std::vector<TStatementAccount> out;
        for (const auto& r : connection.Query(ByClientAccountsQuery(stepArgs_, options_, client)).Rows)
            if (r.size() >= 3) out.push_back({Int(r[0]), client, Str(r[1]), Str(r[2]), false});
        return out;
    });
}

void TListByClientSelection::SetRows(std::vector<TStatementClient> clients,
                                     std::function<std::vector<TStatementAccount>(std::int32_t)> accountsOf)
{
    clients_ = std::move(clients);
    accountsOf_ = std::move(accountsOf);
    step_ = 0;
    org_.clear();
    car_.clear();
    waybill_.clear();
    // The vehicle of the driver's organization: its organization is known.
    if (stepArgs_.vehicle && options_.sameOrganization) {
        clientCode_ = stepArgs_.driverClient;
        for (const TStatementClient& c : clients_)
            if (c.code == clientCode_) org_ = c.name;
        NullDialogs quiet;
        EnterVehicleStep(quiet);
    }
}

std::vector<TStatementClient> TListByClientSelection::VisibleClients() const
{
    std::vector<TStatementClient> out;
    for (const TStatementClient& c : clients_)
        if (StartsTextNoCase(c.name, org_)) out.push_back(c);
    return out;
}

std::vector<TStatementAccount> TListByClientSelection::VisibleAccounts() const
{
    std::vector<TStatementAccount> out;
    if (step_ == 0) return out;
    for (const TStatementAccount& a : accounts_)
        if (step_ == 1 ? StartsTextNoCase(a.car, car_) : rtl::text::SameText(a.car, car_)) out.push_back(a);
    return out;
}

bool TListByClientSelection::EnterVehicleStep(IStatementDialogs& dialogs)
{
    std::vector<TStatementAccount> accounts = accountsOf_ ? accountsOf_(clientCode_) : std::vector<TStatementAccount>{};
    if (accounts.empty()) {
        dialogs.Bell();
        return false;
    }
    accounts_ = std::move(accounts);
    car_.clear();
    waybill_.clear();
    step_ = 1;
    return true;
}

void TListByClientSelection::Type(const std::string& ch, IStatementDialogs& dialogs)
{
    if (step_ == 2) {
        waybill_ += ch;
        return;
    }
    std::string& text = step_ == 0 ? org_ : car_;
    const std::string longer = text + ch;
    const bool any = step_ == 0 ? std::any_of(clients_.begin(), clients_.end(),
                                              [&](const TStatementClient& c) { return StartsTextNoCase(c.name, longer); })
                                : std::any_of(accounts_.begin(), accounts_.end(),
                                              [&](const TStatementAccount& a) { return StartsTextNoCase(a.car, longer); });
    if (!any) {
        dialogs.Bell();
        return;
    }
    text = longer;
}

void TListByClientSelection::Backspace()
{
    std::string& text = step_ == 0 ? org_ : step_ == 1 ? car_ : waybill_;
    if (text.empty()) return;
    // One character, whatever its UTF-8 length.
    std::size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    text.erase(at);
}

TListByClientSelection::TResult TListByClientSelection::Advance(IStatementDialogs& dialogs)
{
    if (step_ == 0) {
        const auto visible = VisibleClients();
        const TStatementClient* chosen = nullptr;
        if (visible.size() == 1)
            chosen = &visible.front();
        else
            for (const TStatementClient& c : visible)
                if (rtl::text::SameText(c.name, org_)) {
                    chosen = &c;
                    break;
                }
        if (!chosen) {
            dialogs.Bell();
            return TResult::Stay;
        }
        if (chosen->inStopList) {
            dialogs.Error("Организация заблокирована и временно не обслуживается");
            return TResult::Stay;
        }
        const std::int32_t code = chosen->code;
        const std::string name = chosen->name;
        const std::int32_t previous = clientCode_;
        clientCode_ = code;
        if (!EnterVehicleStep(dialogs)) {
            clientCode_ = previous;
            return TResult::Stay;
        }
        org_ = name;
        return TResult::Stay;
    }
    if (step_ == 1) {
        const auto visible = VisibleAccounts();
        const TStatementAccount* chosen = nullptr;
        if (visible.size() == 1)
            chosen = &visible.front();
        else
            for (const TStatementAccount& a : visible)
                if (rtl::text::SameText(a.car, car_)) {
                    chosen = &a;
                    break;
                }
        if (!chosen) {
            dialogs.Bell();
            return TResult::Stay;
        }
        account_ = chosen->number;
        car_ = chosen->car;
        if (!enterWaybill_ || stepArgs_.vehicle) return TResult::Ok;
        waybill_.clear();
        step_ = 2;
        return TResult::Stay;
    }
    if (!rtl::text::Trim(waybill_).empty()) return TResult::Ok;
    if (dialogs.Confirm("Путевой лист не введен. Заправить без путевого листа?", "Подтвердите", true))
        return TResult::Ok;
    return TResult::Stay;
}

TListByClientSelection::TResult TListByClientSelection::Escape()
{
    if (step_ == 2) {
        step_ = 1;
        return TResult::Stay;
    }
    if (step_ == 1) {
        step_ = 0;
        org_.clear();
        accounts_.clear();
        return TResult::Stay;
    }
    if (!org_.empty()) {
        org_.clear();
        return TResult::Stay;
    }
    return TResult::Cancel;
}

void TListByClientSelection::GoToStep(int step, IStatementDialogs& dialogs)
{
    if (step == 0 && step_ > 0) {
        step_ = 0;
        org_.clear();
        accounts_.clear();
    } else if (step == 1 && step_ == 2) {
        EnterVehicleStep(dialogs);
    }
}

}  // namespace station
