// Cashless client accounts (see cashless_accounts.h).
#include "station/cards/cashless_accounts.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/base/convert/utils_text.h"
#include "data/db/desk_table_utils.h"
#include "data/events/event_values.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

using rtl::Variant;

std::int32_t IntOr(const Variant& v, std::int32_t def = 0) { return v.IsNull() ? def : rtl::VarToInt(v); }
double FloatOr(const Variant& v, double def = 0) { return v.IsNull() ? def : rtl::VarToDouble(v); }
bool BoolOr(const Variant& v) { return !v.IsNull() && rtl::VarToBool(v); }

rtl::TDateTime TimeOf(const Variant& v)
{
    rtl::TDateTime t;
    if (!v.IsNull()) db::ParseStoredDateTime(rtl::VarToStr(v), t);
    return t;
}

[[noreturn]] void Refuse(const std::string& text) { throw TAccountsError(text); }

std::int32_t NextNumber(db::IDeskConnection& db, const char* sql)
{
    const auto rows = db.Query(sql);
    return rows.Rows.empty() || rows.Rows[0][0].IsNull() ? 1 : rtl::VarToInt(rows.Rows[0][0]) + 1;
}

// A whole number as the search and the dialogs read one.
std::optional<std::int32_t> ParseNumber(const std::string& text)
{
    if (text.empty() || text.size() > 11) return std::nullopt;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    const long long v = std::stoll(text);
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// The text as a LIKE pattern that matches it literally anywhere.
std::string ContainsPattern(const std::string& text)
{
    std::string p = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') p += '\\';
        p += c;
    }
    return p + "%";
}

std::string Stamp(rtl::TDateTime t) { return db::StoredDateTime(t); }

}  // namespace

// ---- account types ----

const std::vector<TAccountTypeItem>& AccountTypeList()
{
    static const std::vector<TAccountTypeItem> list = {
        {0, "Дебетовый денежный"},   {1, "Дебетовый бензиновый"},   {4, "Лимитный денежный"},
        {5, "Лимитный бензиновый"}, {6, "Безлимитный денежный"}, {7, "Безлимитный бензиновый"},
    };
    return list;
}

bool IsMoneyAccountKind(std::int32_t type) { return data::IsMoneyAccountType(type); }
bool IsFuelAccountKind(std::int32_t type) { return type == 1 || type == 3 || type == 5 || type == 7; }
bool IsLimitAccountKind(std::int32_t type) { return type == 4 || type == 5; }
bool IsCreditedAccountKind(std::int32_t type) { return type == 0 || type == 1 || type == 8; }

TAccountPanels AccountPanelsFor(std::optional<std::int32_t> type, bool shiftOpen)
{
    TAccountPanels p;
    if (!type) {
        p.ChangeRestButton = true;
        return p;
    }
    const std::int32_t t = *type;
    p.LimitPanel = IsLimitAccountKind(t) || IsCreditedAccountKind(t);
    p.LimitField = IsLimitAccountKind(t);
    p.ProductPanel = IsFuelAccountKind(t);
    p.CreditButton = IsCreditedAccountKind(t) && shiftOpen;
    p.ChangeRestButton = t != 1 && t != 8;
    return p;
}

double AccountRest(const TAccountRow& row) { return row.Credit - row.Debit; }

std::string AccountRestText(const TAccountRow& row)
{
    const double rest = AccountRest(row);
    if (row.AccountType && IsMoneyAccountKind(*row.AccountType))
        return data::CurrStr(true, rtl::Currency::FromDouble(rest));
    return rtl::FormatFloat("0.##", rest);
}

std::string AccountPinText(const TAccountRow& row, std::int32_t emitentCode)
{
    if (!row.ByCard || row.ClientCode == 0 || !row.AccountNumber) return "";
    return "ПИН-Код: " + rtl::Format("%.4d", {data::AccountPinCode(*row.AccountNumber, emitentCode)});
}

std::string AccountSearchKey(const std::string& input)
{
    std::string text = input;
    if (!text.empty() && text[0] == '~') text.erase(0, 1);
    if (core::utils::IsValidEAN8or13Code(text)) {
        if (text.size() == 13 && text.compare(0, 2, "99") == 0 && text[11] == '1') return text.substr(2, 9);
        if (text.size() == 8) return text.substr(0, 4);
    }
    return text;
}

// ---- the book ----

TCashlessAccounts::TCashlessAccounts(db::IDeskConnection& station, IAccountsReload* reload)
    : db_(station), reload_(reload)
{
}

void TCashlessAccounts::Reload(std::int32_t mask)
{
    if (reload_) reload_->ReloadTables(mask);
}

void TCashlessAccounts::Maintain(const char* table)
{
    data::SyncTableFile(db_, table);
}

bool TCashlessAccounts::AccountExists(std::int32_t number)
{
    return !db_.Query("SELECT 1 FROM accounts WHERE AccountNumber = ?", {Variant(number)}).Rows.empty();
}

std::optional<std::int32_t> TCashlessAccounts::AddClient(const std::string& name)
{
    const std::string trimmed = rtl::text::Trim(name);
    if (trimmed.empty()) return std::nullopt;
    db::TDeskTransaction tx(db_);
    const std::int32_t code = NextNumber(db_, "SELECT max(ClientCode) FROM clients");
    db_.Exec("INSERT INTO clients (ClientCode, ClientName, InStopList, CurrentBalance) VALUES (?, ?, 0, 0)",
             {Variant(code), Variant(trimmed)});
    tx.Commit();
    Reload(64);
    return code;
}

bool TCashlessAccounts::RenameClient(std::int32_t clientCode, const std::string& name)
{
    const std::string trimmed = rtl::text::Trim(name);
    if (trimmed.empty()) return false;
    const auto rows = db_.Query("SELECT ClientName FROM clients WHERE ClientCode = ?", {Variant(clientCode)});
    if (rows.Rows.empty() || rtl::VarToStr(rows.Rows[0][0]) == trimmed) return false;
    db_.Exec("UPDATE clients SET ClientName = ? WHERE ClientCode = ?", {Variant(trimmed), Variant(clientCode)});
    Reload(64);
    return true;
}

void TCashlessAccounts::DeleteClient(std::int32_t clientCode)
{
    if (clientCode == 0) return;
    db::TDeskTransaction tx(db_);
    db_.Exec("DELETE FROM AllAccTrans WHERE ClientCode = ?", {Variant(clientCode)});
    db_.Exec("DELETE FROM accounts WHERE ClientCode = ?", {Variant(clientCode)});
    db_.Exec("DELETE FROM clients WHERE ClientCode = ?", {Variant(clientCode)});
    tx.Commit();
    Reload(64);
}

void TCashlessAccounts::ToggleClientStopList(std::int32_t clientCode)
{
    db_.Exec("UPDATE clients SET InStopList = CASE WHEN InStopList = 1 THEN 0 ELSE 1 END WHERE ClientCode = ?",
             {Variant(clientCode)});
    Reload(64);
}

std::optional<TClientRow> TCashlessAccounts::ReadClient(std::int32_t clientCode)
{
    const auto rows = db_.Query("SELECT ClientName, InStopList, CurrentBalance, CreditDepth FROM clients "
                                "WHERE ClientCode = ?",
                                {Variant(clientCode)});
    if (rows.Rows.empty()) return std::nullopt;
    const auto& r = rows.Rows[0];
    auto money = [](const Variant& v) -> std::optional<rtl::Currency> {
        if (v.IsNull()) return std::nullopt;
        return rtl::Currency::FromDouble(rtl::VarToDouble(v));
    };
    return TClientRow{clientCode, rtl::VarToStr(r[0]), IntOr(r[1]) != 0, money(r[2]), money(r[3])};
}

void TCashlessAccounts::PostClient(const TClientRow& row)
{
    auto money = [](const std::optional<rtl::Currency>& v) { return v ? Variant(v->ToDouble()) : Variant::Null(); };
    db_.Exec("UPDATE clients SET CurrentBalance = ?, CreditDepth = ? WHERE ClientCode = ?",
             {money(row.CurrentBalance), money(row.CreditDepth), Variant(row.ClientCode)});
    Reload(64);
}

void TCashlessAccounts::RecalcBalances()
{
    if (reload_) reload_->FullReload();
}

void TCashlessAccounts::CloseTables()
{
    for (const char* table : {"Accounts", "Clients", "StopList"}) Maintain(table);
    Reload(80);
}

TAccountRow TCashlessAccounts::NewAccount(std::int32_t clientCode)
{
    if (clientCode <= 0) Refuse("Добавлять счета для выбранного клиента нельзя");
    TAccountRow row;
    row.ClientCode = clientCode;
    row.AccountType = 6;
    row.AccountNumber = NextNumber(db_, "SELECT max(AccountNumber) FROM accounts");
    row.AccountName = "Счет №" + std::to_string(*row.AccountNumber);
    row.ByCard = true;
    row.IsBlocked = false;
    row.IsVehicleAccount = false;
    return row;
}

void TCashlessAccounts::CheckAccount(const TAccountRow& row, bool inserting)
{
    if (!row.AccountNumber) Refuse("Не введен номер счета");
    if (!inserting && *row.AccountNumber == 0) Refuse("Номер этого счета менять нельзя");
    if (inserting && AccountExists(*row.AccountNumber)) Refuse("Такой номер счета уже есть");
    if (rtl::text::Trim(row.AccountName).empty()) Refuse("Не введено наименование счета");
    const std::int32_t type = row.AccountType.value_or(-1);
    if ((type == 1 || type == 5 || type == 7) && row.ProductCode <= 0) Refuse("Не выбран нефтепродукт");
    if ((type == 4 || type == 5) && !row.MonthlyLimit) Refuse("Не введен лимит");
}

void TCashlessAccounts::PostAccount(const TAccountRow& row, bool inserting)
{
    CheckAccount(row, inserting);
    const std::vector<Variant> values = {
        Variant(row.ClientCode),
        row.AccountType ? Variant(*row.AccountType) : Variant(),
        Variant(row.ProductCode),
        row.MonthlyLimit ? Variant(*row.MonthlyLimit) : Variant(),
        Variant(row.Discount),
        Variant(rtl::text::Trim(row.AccountName)),
        Variant(row.CarNumber),
        Variant(row.Credit),
        Variant(row.Debit),
        Variant(row.ByCard),
        Variant(row.IsBlocked),
        Variant(row.IsVehicleAccount),
        Variant(row.ExternalID),
        Variant(*row.AccountNumber),
    };
    db::TDeskTransaction tx(db_);
    if (inserting) {
        db_.Exec("INSERT INTO accounts (ClientCode, AccountType, ProductCode, MonthlyLimit, Discount, AccountName, "
                 "CarNumber, Credit, Debit, ByCard, IsBlocked, IsVehicleAccount, ExternalID, AccountNumber) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 values);
        // A new account on the number of a blocked or lost card starts clean.
        db_.Exec("DELETE FROM stoplist WHERE CardNumber = ?", {Variant(*row.AccountNumber)});
    } else {
        db_.Exec("UPDATE accounts SET ClientCode = ?, AccountType = ?, ProductCode = ?, MonthlyLimit = ?, "
                 "Discount = ?, AccountName = ?, CarNumber = ?, Credit = ?, Debit = ?, ByCard = ?, IsBlocked = ?, "
                 "IsVehicleAccount = ?, ExternalID = ? WHERE AccountNumber = ?",
                 values);
    }
    tx.Commit();
    Reload(64);
}

std::optional<TAccountRow> TCashlessAccounts::ReadAccount(std::int32_t number)
{
    const auto rows = db_.Query(
        "SELECT AccountNumber, ClientCode, AccountType, ProductCode, MonthlyLimit, Discount, AccountName, CarNumber, "
        "Credit, Debit, ByCard, IsBlocked, IsVehicleAccount, ExternalID FROM accounts WHERE AccountNumber = ?",
        {Variant(number)});
    if (rows.Rows.empty()) return std::nullopt;
    const auto& r = rows.Rows[0];
    TAccountRow a;
    a.AccountNumber = IntOr(r[0]);
    a.ClientCode = IntOr(r[1]);
    if (!r[2].IsNull()) a.AccountType = rtl::VarToInt(r[2]);
    a.ProductCode = IntOr(r[3]);
    if (!r[4].IsNull()) a.MonthlyLimit = rtl::VarToDouble(r[4]);
    a.Discount = FloatOr(r[5]);
    a.AccountName = rtl::VarToStr(r[6]);
    a.CarNumber = rtl::VarToStr(r[7]);
    a.Credit = FloatOr(r[8]);
    a.Debit = FloatOr(r[9]);
    a.ByCard = BoolOr(r[10]);
    a.IsBlocked = BoolOr(r[11]);
    a.IsVehicleAccount = BoolOr(r[12]);
    a.ExternalID = rtl::VarToStr(r[13]);
    return a;
}

bool TCashlessAccounts::ChangeRest(std::int32_t number, double newRest)
{
    auto row = ReadAccount(number);
    if (!row || number == 0) return false;
    const double rest = AccountRest(*row);
    if (newRest == rest) return false;
    db_.Exec("UPDATE accounts SET Credit = ? WHERE AccountNumber = ?",
             {Variant(row->Credit + (newRest - rest)), Variant(number)});
    Reload(64);
    return true;
}

void TCashlessAccounts::ChangeAccountNumber(std::int32_t number, std::int32_t newNumber)
{
    if (number == 0) Refuse("Номер этого счета менять нельзя");
    if (newNumber == number) return;
    if (newNumber < -1) Refuse("Недопустимый номер счета");
    if (AccountExists(newNumber)) Refuse("Счет с таким номером уже есть");
    db::TDeskTransaction tx(db_);
    db_.Exec("UPDATE AllAccTrans SET AccountNumber = ? WHERE AccountNumber = ?", {Variant(newNumber), Variant(number)});
    db_.Exec("UPDATE accounts SET AccountNumber = ? WHERE AccountNumber = ?", {Variant(newNumber), Variant(number)});
    tx.Commit();
    Reload(64);
}

void TCashlessAccounts::DeleteAccount(std::int32_t number)
{
    if (number == 0) return;
    auto row = ReadAccount(number);
    if (!row) return;
    db::TDeskTransaction tx(db_);
    db_.Exec("DELETE FROM AllAccTrans WHERE AccountNumber = ?", {Variant(number)});
    db_.Exec("DELETE FROM stoplist WHERE CardNumber = ?", {Variant(number)});
    if (row->ByCard) db_.Exec("INSERT INTO stoplist (CardNumber, ShouldBeArrested) VALUES (?, 1)", {Variant(number)});
    db_.Exec("DELETE FROM accounts WHERE AccountNumber = ?", {Variant(number)});
    tx.Commit();
    Reload(64);
}

std::set<std::int32_t> TCashlessAccounts::ReadBlockedSet()
{
    std::set<std::int32_t> set;
    for (const auto& r :
         db_.Query("SELECT CardNumber FROM stoplist WHERE ShouldBeArrested IS NULL OR ShouldBeArrested = 0").Rows)
        set.insert(IntOr(r[0]));
    return set;
}

void TCashlessAccounts::SetAccountBlocked(std::int32_t number, bool blocked)
{
    db::TDeskTransaction tx(db_);
    db_.Exec("DELETE FROM stoplist WHERE CardNumber = ?", {Variant(number)});
    if (blocked) db_.Exec("INSERT INTO stoplist (CardNumber, ShouldBeArrested) VALUES (?, 0)", {Variant(number)});
    db_.Exec("UPDATE accounts SET IsBlocked = ? WHERE AccountNumber = ?", {Variant(blocked), Variant(number)});
    tx.Commit();
    Reload(64);
}

TAccountFound TCashlessAccounts::FindAccount(const std::string& text)
{
    const std::string key = AccountSearchKey(text);
    db::TDeskRows rows;
    if (auto number = ParseNumber(key))
        rows = db_.Query("SELECT AccountNumber, ClientCode FROM accounts WHERE AccountNumber = ?", {Variant(*number)});
    else if (!key.empty())
        rows = db_.Query("SELECT AccountNumber, ClientCode FROM accounts WHERE AccountName LIKE ? ESCAPE '\\' "
                         "ORDER BY AccountNumber LIMIT 1",
                         {Variant(ContainsPattern(key))});
    if (rows.Rows.empty()) Refuse(kAccountNotFound);
    return {IntOr(rows.Rows[0][1]), IntOr(rows.Rows[0][0])};
}

void TCashlessAccounts::AddLostCard(std::int32_t cardNumber)
{
    if (cardNumber <= 0) Refuse("Неправильный номер карты");
    if (!db_.Query("SELECT 1 FROM stoplist WHERE CardNumber = ? AND ShouldBeArrested = 1", {Variant(cardNumber)})
             .Rows.empty())
        Refuse("Такой номер карты уже занесен в список");
    if (AccountExists(cardNumber)) Refuse("Сначала нужно удалить счет №" + std::to_string(cardNumber));
    db::TDeskTransaction tx(db_);
    db_.Exec("DELETE FROM stoplist WHERE CardNumber = ?", {Variant(cardNumber)});
    db_.Exec("INSERT INTO stoplist (CardNumber, ShouldBeArrested) VALUES (?, 1)", {Variant(cardNumber)});
    tx.Commit();
    Maintain("StopList");
    Reload(16);
}

void TCashlessAccounts::DeleteLostCard(std::int32_t cardNumber)
{
    db_.Exec("DELETE FROM stoplist WHERE CardNumber = ? AND ShouldBeArrested = 1", {Variant(cardNumber)});
    Maintain("StopList");
    Reload(16);
}

std::vector<std::int32_t> TCashlessAccounts::LostCards()
{
    std::vector<std::int32_t> out;
    for (const auto& r : db_.Query("SELECT CardNumber FROM stoplist WHERE ShouldBeArrested = 1 ORDER BY CardNumber").Rows)
        out.push_back(IntOr(r[0]));
    return out;
}

// ---- discounts ----

TClientDiscountRec TCashlessAccounts::NewDiscount(std::int32_t clientCode, rtl::TDateTime today)
{
    TClientDiscountRec rec;
    rec.ClientCode = clientCode;
    rec.DiscountType = 1;
    rec.Discount = 0;
    rec.StartDate = rtl::DateOf(today);
    return rec;
}

void TCashlessAccounts::CheckDiscount(data::TDbAdapter& adapter, IClientDiscountUi& ui, bool inserting,
                                      const TClientDiscountRec& before, TClientDiscountRec& rec, bool productChosen,
                                      rtl::TDateTime today)
{
    const bool percent = rec.DiscountType == 0 || rec.DiscountType == 3;
    if (rec.Discount == 0 || (percent && std::fabs(rec.Discount) > 100)) Refuse("Неправильная величина скидки");
    if (!productChosen) Refuse("Не выбран нефтепродукт");
    if (rec.StartDate.Value() != 0) rec.StartDate = rtl::DateOf(rec.StartDate);
    if (rec.EndDate.Value() != 0) rec.EndDate = rtl::DateOf(rec.EndDate);
    if (!ConfirmClientDiscountPeriod(adapter, ui, inserting ? 1 : 0, before, rec, today))
        Refuse("Скидка для данного НП с таким периодом действия уже есть");
}

std::vector<TClientDiscountRec> TCashlessAccounts::Discounts(std::int32_t clientCode)
{
    std::vector<TClientDiscountRec> out;
    for (const auto& r : db_.Query("SELECT RecNo, ClientCode, ProductCode, DiscountType, Discount, StartDate, EndDate "
                                   "FROM discounts WHERE ClientCode = ? ORDER BY ProductCode, StartDate",
                                   {Variant(clientCode)})
                             .Rows) {
        TClientDiscountRec d;
        d.RecNo = IntOr(r[0]);
        d.ClientCode = IntOr(r[1]);
        d.ProductCode = IntOr(r[2]);
        d.DiscountType = IntOr(r[3]);
        d.Discount = FloatOr(r[4]);
        d.StartDate = r[5].IsNull() ? rtl::TDateTime() : rtl::DateOf(TimeOf(r[5]));
        d.EndDate = r[6].IsNull() ? rtl::TDateTime() : rtl::DateOf(TimeOf(r[6]));
        out.push_back(d);
    }
    return out;
}

std::int32_t TCashlessAccounts::PostDiscount(data::TDbAdapter& adapter, IClientDiscountUi& ui, bool inserting,
                                             const TClientDiscountRec& before, TClientDiscountRec& rec,
                                             bool productChosen, rtl::TDateTime today)
{
    CheckDiscount(adapter, ui, inserting, before, rec, productChosen, today);
    // The row and the costs it changes are stored together.
    db::TDeskTransaction tx(db_);
    const Variant end = rec.EndDate.Value() == 0 ? Variant() : Variant(db::StoredDate(rec.EndDate));
    if (inserting) {
        rec.RecNo = NextNumber(db_, "SELECT max(RecNo) FROM discounts");
        db_.Exec("INSERT INTO discounts (RecNo, ClientCode, ProductCode, DiscountType, Discount, StartDate, EndDate) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {Variant(rec.RecNo), Variant(rec.ClientCode), Variant(rec.ProductCode), Variant(rec.DiscountType),
                  Variant(rec.Discount), Variant(db::StoredDate(rec.StartDate)), end});
    } else {
        db_.Exec("UPDATE discounts SET ProductCode = ?, DiscountType = ?, Discount = ?, StartDate = ?, EndDate = ? "
                 "WHERE RecNo = ?",
                 {Variant(rec.ProductCode), Variant(rec.DiscountType), Variant(rec.Discount),
                  Variant(db::StoredDate(rec.StartDate)), end, Variant(rec.RecNo)});
    }
    const std::int32_t rewritten = RecalcRows(inserting ? 1 : 0, before, rec, today);
    tx.Commit();
    if (reload_) reload_->FullReload();
    return rewritten;
}

std::int32_t TCashlessAccounts::DeleteDiscount(const TClientDiscountRec& rec, rtl::TDateTime today)
{
    db::TDeskTransaction tx(db_);
    db_.Exec("DELETE FROM discounts WHERE RecNo = ?", {Variant(rec.RecNo)});
    const std::int32_t rewritten = RecalcRows(2, rec, rec, today);
    tx.Commit();
    if (reload_) reload_->FullReload();
    return rewritten;
}

std::int32_t TCashlessAccounts::RecalcDiscountedCosts(int mode, const TClientDiscountRec& before,
                                                      const TClientDiscountRec& after, rtl::TDateTime today)
{
    const std::int32_t rewritten = RecalcRows(mode, before, after, today);
    if (reload_) reload_->FullReload();
    return rewritten;
}

std::int32_t TCashlessAccounts::RecalcRows(int mode, const TClientDiscountRec& before, const TClientDiscountRec& after,
                                           rtl::TDateTime today)
{
    const TClientDiscountRec& main = mode == 2 ? before : after;
    rtl::TDateTime start, end;
    bool open = false;
    switch (mode) {
    case 1:
        start = after.StartDate;
        end = after.EndDate;
        open = after.EndDate.Value() == 0;
        break;
    case 2:
        start = before.StartDate;
        end = before.EndDate;
        open = before.EndDate.Value() == 0;
        break;
    default:
        start = std::min(before.StartDate, after.StartDate);
        open = before.EndDate.Value() == 0 || after.EndDate.Value() == 0;
        end = std::max(before.EndDate, after.EndDate);
        break;
    }
    start = rtl::DateOf(start);
    const rtl::TDateTime endBound = rtl::DateOf(open ? today : end) + 1.0;

    std::set<std::int32_t> products;
    if (before.ProductCode == after.ProductCode) {
        products.insert(after.ProductCode);
    } else {
        if (mode != 1) products.insert(before.ProductCode);
        if (mode != 2) products.insert(after.ProductCode);
    }
    // A discount for all products (0) changes the fuelings of every product.
    const bool allProducts = products.count(0) > 0;
    auto productMatches = [&](std::int32_t p) { return allProducts || products.count(p) > 0; };

    const std::int32_t client = main.ClientCode;
    std::set<std::int32_t> accounts;
    for (const auto& r :
         db_.Query("SELECT AccountNumber FROM accounts WHERE ClientCode = ?", {Variant(client)}).Rows) {
        if (!accounts.insert(IntOr(r[0])).second) Refuse(kRecalcFailed);
    }

    TClientDiscountList discounts;
    discounts.Load(db_, client);
    struct TCost {
        rtl::Currency price, full, cost;
        double litres = 0;
        std::int32_t type = 1;
        double value = 0;
    };
    auto costOf = [&](double litres, double price, std::int32_t product, rtl::TDateTime at) {
        TCost c;
        // Exact millilitres: whole litres charged the fraction at the old cost.
        const std::int64_t ml = std::llround(litres * 1000.0);
        const rtl::Currency p = rtl::Currency::FromDouble(price);
        c.price = p;
        c.litres = litres;
        c.full = data::mlDozeCost(ml, data::kDiscountAmount, 0, p);
        discounts.Find(product, at, c.type, c.value);
        c.cost = data::mlDozeCost(ml, static_cast<std::uint8_t>(c.type), c.value, p);
        return c;
    };

    const std::vector<Variant> range = {Variant(client), Variant(Stamp(start)), Variant(Stamp(endBound))};
    std::int32_t rewritten = 0;
    db::TDeskTransaction tx(db_);
    for (const auto& r : db_.Query("SELECT TransTime, ClientCode, Amount, ProductPrice, ProductCode FROM acctrans "
                                   "WHERE ClientCode = ? AND TransTime >= ? AND TransTime < ?",
                                   range)
                             .Rows) {
        const std::int32_t product = IntOr(r[4]);
        if (!productMatches(product)) continue;
        const TCost c = costOf(FloatOr(r[2]), FloatOr(r[3]), product, TimeOf(r[0]));
        db_.Exec("UPDATE acctrans SET Cost = ? WHERE TransTime = ? AND ClientCode = ?",
                 {Variant(c.cost.ToDouble()), r[0], r[1]});
        ++rewritten;
    }
    for (const auto& r : db_.Query("SELECT rowid, TransTime, Amount, ProductPrice, ProductCode FROM AllAccTrans "
                                   "WHERE ClientCode = ? AND TransTime >= ? AND TransTime < ?",
                                   range)
                             .Rows) {
        const std::int32_t product = IntOr(r[4]);
        if (!productMatches(product)) continue;
        const TCost c = costOf(FloatOr(r[2]), FloatOr(r[3]), product, TimeOf(r[1]));
        db_.Exec("UPDATE AllAccTrans SET Cost = ?, Discount = ? WHERE rowid = ?",
                 {Variant(c.cost.ToDouble()), Variant(data::AccountDiscountPerLitre(c.full != c.cost, c.price, c.cost, c.litres)), r[0]});
        ++rewritten;
    }
    for (const auto& r : db_.Query("SELECT rowid, \"TimeStamp\", Amount, Price, ProductCode, PaymentType FROM output "
                                   "WHERE \"TimeStamp\" >= ? AND \"TimeStamp\" < ?",
                                   {range[1], range[2]})
                             .Rows) {
        const std::int32_t product = IntOr(r[4]);
        const std::int32_t account = IntOr(r[5]) & 0x0FFFFFFF;
        if (!productMatches(product) || accounts.count(account) == 0) continue;
        const TCost c = costOf(FloatOr(r[2]), FloatOr(r[3]), product, TimeOf(r[1]));
        db_.Exec("UPDATE output SET Cost = ?, DiscountType = ?, DiscountValue = ? WHERE rowid = ?",
                 {Variant(c.cost.ToDouble()), Variant(c.type), Variant(c.value), r[0]});
        ++rewritten;
    }
    tx.Commit();
    return rewritten;
}

// ---- payments ----

std::vector<TPaymentRow> TCashlessAccounts::Payments(std::int32_t clientCode, const TAccountsPeriod& period)
{
    std::vector<TPaymentRow> out;
    for (const auto& r : db_.Query("SELECT rowid, PaymentTime, ClientCode, PaymentSum, Description FROM AccPays "
                                   "WHERE PaymentTime >= ? AND PaymentTime <= ? AND ClientCode = ? "
                                   "ORDER BY PaymentTime",
                                   {Variant(Stamp(period.Begin)), Variant(Stamp(period.End)), Variant(clientCode)})
                             .Rows) {
        TPaymentRow p;
        p.RecID = rtl::VarToInt64(r[0]);
        if (!r[1].IsNull()) p.PaymentTime = TimeOf(r[1]);
        p.ClientCode = IntOr(r[2]);
        if (!r[3].IsNull()) p.PaymentSum = rtl::Currency::FromDouble(rtl::VarToDouble(r[3]));
        p.Description = rtl::VarToStr(r[4]);
        out.push_back(p);
    }
    return out;
}

std::string TCashlessAccounts::PostPayment(TPaymentRow& row, const TAccountsPeriod& period)
{
    if (!row.PaymentSum) Refuse("Не введена сумма оплаты");
    if (row.PaymentSum->Raw() == 0) Refuse("Неправильная (нулевая) сумма оплаты");
    if (!row.PaymentTime) Refuse("Не введено время оплаты");
    std::string warning;
    if (*row.PaymentTime < period.Begin || *row.PaymentTime > period.End) warning = kPaymentOutsidePeriod;

    db::TDeskTransaction tx(db_);
    rtl::Currency previous;
    if (row.RecID != 0) {
        const auto old = db_.Query("SELECT PaymentSum FROM AccPays WHERE rowid = ?", {Variant(row.RecID)});
        if (!old.Rows.empty() && !old.Rows[0][0].IsNull())
            previous = rtl::Currency::FromDouble(rtl::VarToDouble(old.Rows[0][0]));
        db_.Exec("UPDATE AccPays SET PaymentTime = ?, ClientCode = ?, PaymentSum = ?, Description = ? WHERE rowid = ?",
                 {Variant(Stamp(*row.PaymentTime)), Variant(row.ClientCode), Variant(row.PaymentSum->ToDouble()),
                  Variant(row.Description), Variant(row.RecID)});
    } else {
        row.RecID = db_.Exec("INSERT INTO AccPays (PaymentTime, ClientCode, PaymentSum, Description) "
                             "VALUES (?, ?, ?, ?)",
                             {Variant(Stamp(*row.PaymentTime)), Variant(row.ClientCode),
                              Variant(row.PaymentSum->ToDouble()), Variant(row.Description)})
                        .LastInsertId;
    }
    db_.Exec("UPDATE clients SET CurrentBalance = coalesce(CurrentBalance, 0) + ? WHERE ClientCode = ?",
             {Variant((*row.PaymentSum - previous).ToDouble()), Variant(row.ClientCode)});
    tx.Commit();
    return warning;
}

void TCashlessAccounts::DeletePayment(const TPaymentRow& row)
{
    db::TDeskTransaction tx(db_);
    const auto old = db_.Query("SELECT PaymentSum, ClientCode FROM AccPays WHERE rowid = ?", {Variant(row.RecID)});
    if (old.Rows.empty()) return;
    db_.Exec("DELETE FROM AccPays WHERE rowid = ?", {Variant(row.RecID)});
    db_.Exec("UPDATE clients SET CurrentBalance = coalesce(CurrentBalance, 0) - ? WHERE ClientCode = ?",
             {Variant(FloatOr(old.Rows[0][0])), old.Rows[0][1]});
    tx.Commit();
}

// ---- the period ----

std::vector<std::int64_t> TCashlessAccounts::FuelingsOf(std::int32_t accountNumber, const TAccountsPeriod& period)
{
    std::vector<std::int64_t> out;
    for (const auto& r : db_.Query("SELECT rowid FROM AllAccTrans WHERE AccountNumber = ? AND TransTime >= ? "
                                   "AND TransTime <= ? ORDER BY TransTime DESC",
                                   {Variant(accountNumber), Variant(Stamp(period.Begin)), Variant(Stamp(period.End))})
                             .Rows)
        out.push_back(rtl::VarToInt64(r[0]));
    return out;
}

std::int32_t TCashlessAccounts::DeletePeriodData(const TAccountsPeriod& period)
{
    return static_cast<std::int32_t>(db_.Exec("DELETE FROM AllAccTrans WHERE TransTime >= ? AND TransTime <= ?",
                                              {Variant(Stamp(period.Begin)), Variant(Stamp(period.End))})
                                         .RowsAffected);
}

}  // namespace station
