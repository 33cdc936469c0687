// The dictionary rules of providers, personnel, fuel-truck drivers, tank
// trucks, trade objects, the cashless clients with their accounts and
// discounts, and the products' group and quantity discounts (see
// dictionary_rules.h).
#include "configurator/app/dictionary_rules.h"

#include <cmath>
#include <vector>

#include "configurator/app/config_dm.h"
#include "configurator/app/rule_handlers.h"
#include "core/base/money/marking_codes.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/client_discounts.h"
#include "data/db/db_adapter.h"
#include "data/db/sql_builder.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;
using namespace rules;

namespace {

// Reads the value the field held before the current edit. Callers pass the new code as def, so a
// row with no stored value compares as unchanged and needs no guard.
std::int32_t StoredInt(const db::TField& f, std::int32_t def)
{
    const rtl::Variant v = f.OldValue();
    return v.IsNull() || v.IsEmpty() ? def : rtl::VarToInt(v);
}

bool Ask(const std::string& question)
{
    return core::WarnConfirm(question, "Подтвердите");
}

// Callers put the work that needs a yes straight after this call, so they count on Cancel() not
// returning.
void AskOrCancel(const std::string& question)
{
    if (!Ask(question))
        Cancel();
}

// Seconds from midnight of a time of day.
std::int64_t SecondsOf(const db::TField& f)
{
    // The whole part of a date-time is the day and the fraction the time of day; floor leaves the
    // fraction without the date the field may carry.
    const double frac = f.AsDateTime().Value() - std::floor(f.AsDateTime().Value());
    // Rounded, not truncated: 08:00 is stored as about 0.33333 of a day, and a product a hair
    // under 28800 would otherwise become 28799 and break the equality test of two windows.
    return std::llround(frac * 86400.0);
}

// The day number of a date. The quantity discount check passes 0 as def for an absent first day
// and 2147483647 for an absent last day, so a missing bound acts as an open one.
std::int64_t DayOf(const rtl::Variant& v, std::int64_t def)
{
    if (v.IsNull() || v.IsEmpty())
        return def;
    // The time of day is dropped, so periods compare in whole days.
    return static_cast<std::int64_t>(std::floor(rtl::VarToDateTime(v).Value()));
}

// The period check's question and its refusals as the configurator's
// boxes.
class TDiscountPeriodUi final : public station::IClientDiscountUi {
public:
    // The core:: qualifier is needed in both methods: inside the class the bare name would find
    // the member itself and recurse.
    bool Confirm(const std::string& text, const std::string& caption) override { return core::Confirm(text, caption); }
    void ShowError(const std::string& text, const std::string& caption) override { core::ShowError(text, caption); }
};

// Ranges are half-open, start included and end not, so neighbours may touch: 08:00-12:00 and
// 12:00-14:00 (28800..43200 and 43200..50400) do not overlap, because 43200 < 43200 fails.
bool Overlap(std::int64_t s1, std::int64_t e1, std::int64_t s2, std::int64_t e2)
{
    return (s1 >= s2 && s1 < e2) || (s2 >= s1 && s2 < e1);
}

}  // namespace

// Turns a start and end in seconds from midnight into a window whose end is not before its start.
// Without times the defaults of TQtyDiscountWindow stay. The posted row passes own = true and the
// stored rows false; the two differ only when start equals end.
TQtyDiscountWindow QtyDiscountWindow(bool hasTimes, std::int64_t start, std::int64_t end, bool own)
{
    TQtyDiscountWindow w;
    if (!hasTimes)
        return w;
    w.Start = start;
    w.End = end;
    // A window that ends past midnight gets its end moved to the next day: 22:00-06:00 is
    // 79200..21600 and becomes 79200..108000. For the own row an equal start and end, such as
    // 08:00-08:00, becomes a full 24 hours; for a stored row it keeps zero length.
    if (own ? start >= end : end < start)
        w.End += 86400;
    return w;
}

// Compares two discounts of the same product and threshold. 0 lets the post go on, 1 makes the
// caller ask the user, 2 makes it refuse. The date periods are looked at only for result 2.
int QtyDiscountConflict(const TQtyDiscountWindow& mine, const TQtyDiscountWindow& other)
{
    // The day values are bit masks; without a common bit the two discounts share no weekday and
    // the times no longer matter.
    if ((mine.Days & other.Days) == 0)
        return 0;
    // LastDay is inclusive, so 1 is added to fit the half-open test: days 1-10 and 10-20 become
    // 1..11 and 10..21 and do meet on day 10. This test must come before the next one, since equal
    // windows would mostly end there with the milder result 1.
    if (mine.Start == other.Start && mine.End == other.End &&
        Overlap(mine.FirstDay, mine.LastDay + 1, other.FirstDay, other.LastDay + 1))
        return 2;
    // A window past midnight runs beyond 86400, so each side is also tried a day later.
    // 22:00-06:00 (79200..108000) and 01:00-03:00 (3600..10800) miss each other directly, but the
    // second shifted to 90000..97200 falls inside the first.
    if (Overlap(mine.Start, mine.End, other.Start, other.End) ||
        Overlap(mine.Start + 86400, mine.End + 86400, other.Start, other.End) ||
        Overlap(mine.Start, mine.End, other.Start + 86400, other.End + 86400))
        return 1;
    return 0;
}

// ---- Providers, personnel, drivers, trucks, trade objects ----

void TDictionaryRules::InstallPeople()
{
    TDM& dm = dm_;
    // Each block of rules is skipped when the data module has no such table, so handlers are set
    // only on tables that exist.
    if (TConfigTable* t = dm.Table("tblProviders")) {
        // A new provider starts as a fuel provider, which already meets the rule in
        // ProviderBeforePost that at least one of the two types is set.
        t->OnNewRecord = Unsuspended(dm, [](TConfigTable& p) {
            p.FieldByName("ProviderCode").SetAsInteger(TDM::NextCode("providers", "ProviderCode", ""));
            p.FieldByName("IsFuelProvider").SetAsBoolean(true);
            p.FieldByName("IsWareProvider").SetAsBoolean(false);
        });
        t->BeforePost = Always([this](TConfigTable& p) { ProviderBeforePost(p); });
        t->BeforeDelete = Unsuspended(dm, [this](TConfigTable& p) { ProviderBeforeDelete(p); });
        // One handler serves both events. Marking after the post or delete, not before, means a
        // refused or failed one leaves the list's mark alone.
        auto changed = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("ProvidersVer"); });
        t->AfterPost = changed;
        t->AfterDelete = changed;
    }
    if (TConfigTable* t = dm.Table("tblOperators")) {
        t->OnNewRecord = Unsuspended(dm, [](TConfigTable& o) {
            // The next free code is only a proposal; the user may overwrite it, so
            // OperatorBeforePost still checks its range.
            o.FieldByName("OperatorID").SetAsInteger(TDM::NextCode("operators", "OperatorID", ""));
            o.FieldByName("JobID").SetAsInteger(0);
        });
        t->BeforePost = Always([this](TConfigTable& o) { OperatorBeforePost(o); });
        t->BeforeDelete = Unsuspended(dm, [this](TConfigTable& o) { OperatorBeforeDelete(o); });
        auto changed = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("OperatorsVer"); });
        t->AfterPost = changed;
        t->AfterDelete = changed;
    }
    if (TConfigTable* t = dm.Table("tblJobTypes")) {
        t->OnNewRecord =
            Always([](TConfigTable& j) { j.FieldByName("JobID").SetAsInteger(TDM::NextCode("JobTypes", "JobID", "")); });
        t->BeforePost = Always([](TConfigTable& j) {
            if (Blank(j.FieldByName("JobTitle")))
                core::ErrAbort("Не задано наименование должности", "Ошибка");
        });
        t->BeforeDelete = Always([](TConfigTable& j) {
            const std::int32_t job = IntOf(j.FieldByName("JobID"));
            // Jobs with codes below 2 stay for good. New operators start with JobID 0, so the job
            // they point to cannot be deleted here.
            if (job < 2)
                core::ErrAbort("Эту должность удалять нельзя", "Ошибка");
            AskOrCancel("Удалить должность?");
            // Checked after the question, so a user may say yes and still be refused; nothing has
            // been written by then. The check keeps operators from pointing to a job that no
            // longer exists.
            if (dbx::ExistsInTable("operators", data::FormatSQL("JobID = %d", {job})))
                core::ErrAbort("Удаление должности невозможно, так как есть сотрудники, которым назначена эта "
                               "должность",
                               "Ошибка");
        });
        // Job titles have no mark of their own here: a change to them marks the operators' list.
        auto changed = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("OperatorsVer"); });
        t->AfterPost = changed;
        t->AfterDelete = changed;
    }
    // The fuel receipts point to a deleted driver's or truck's hidden row 0.
    struct TReceiptList {
        const char* component;
        const char* table;
        const char* codeRefusal;
        const char* nameField;
        const char* nameRefusal;
        const char* question;
        // The column of the table input that refers to this dictionary; it is set to 0 when the
        // row it names is deleted.
        const char* receiptField;
        // The list name handed to MarkListChanged after a post or a delete.
        const char* version;
    };
    // Drivers and trucks share one set of handlers; what differs in tables, columns and messages
    // is kept in these rows. The few checks for trucks alone hang on the flag trucks below.
    static const TReceiptList lists[] = {
        {"tblFuelDrivers", "FuelDrivers", "Неправильный код водителя", "Name", "Не задано ФИО водителя",
         "Удалить водителя?", "drivercode", "FdrvVer"},
        {"tblTankTrucks", "TankTrucks", "Неправильный код бензовоза", "CarNumber", "Не задан номер бензовоза",
         "Удалить бензовоз?", "TankTruckCode", "TankTrucksVer"},
    };
    for (const TReceiptList& l : lists) {
        TConfigTable* t = dm.Table(l.component);
        if (!t)
            continue;
        const bool trucks = std::string_view(l.component) == "tblTankTrucks";
        // The handlers outlive this method, so l is captured by copy. The copy holds only pointers
        // to string literals, which last as long as the program.
        t->OnNewRecord = Always([l, trucks](TConfigTable& r) {
            r.FieldByName("Code").SetAsInteger(TDM::NextCode(l.table, "Code", ""));
            if (trucks)
                r.FieldByName("IsTrailer").SetAsBoolean(false);
        });
        // Row 0 stands for deleted drivers or trucks in the receipts, so it cannot be edited; the
        // attempt ends without a message.
        t->BeforeEdit = Always([](TConfigTable& r) {
            if (IntOf(r.FieldByName("Code")) == 0)
                Cancel();
        });
        t->BeforePost = Always([l, trucks](TConfigTable& r) {
            // Also keeps a user from giving another row the reserved code 0.
            if (IntOf(r.FieldByName("Code")) <= 0)
                core::ErrAbort(l.codeRefusal, "Ошибка");
            if (Blank(r.FieldByName(l.nameField)))
                core::ErrAbort(l.nameRefusal, "Ошибка");
            if (!trucks)
                return;
            // An empty calibrated volume is accepted as not known; a volume that is entered must
            // be above zero.
            if (const db::TField& v = r.FieldByName("CalibratedVol"); !v.IsNull() && v.AsFloat() <= 0)
                core::ErrAbort("Неправильный тарированный объем бензовоза", "Ошибка");
            // Unlike the volume, a diameter of zero passes; only a negative one is refused.
            if (FloatOf(r.FieldByName("OrificeDiameter")) < 0)
                core::ErrAbort("Неправильное значние диаметра горловины", "Ошибка");
        });
        t->BeforeDelete = Always([l](TConfigTable& r) {
            const std::int32_t code = IntOf(r.FieldByName("Code"));
            if (code == 0)
                core::ErrAbort("Эту запись удалять нельзя", "Ошибка");
            // The question must come before the update below, which changes receipts at once and
            // is not undone by a later no.
            AskOrCancel(l.question);
            // Runs before the row itself goes, so no receipt is left with a code that has no row.
            // Deleting driver 7 runs "update input set drivercode=0 where drivercode=7".
            dbx::ExecSQL(std::string("update input set ") + l.receiptField + "=0 where " + l.receiptField + "=" +
                         std::to_string(code));
        });
        auto changed = Always([this, l](TConfigTable&) { dm_.Marks().MarkListChanged(l.version); });
        t->AfterPost = changed;
        t->AfterDelete = changed;
    }
    if (TConfigTable* t = dm.Table("tblTradeObjs")) {
        t->OnNewRecord =
            Always([](TConfigTable& o) { o.FieldByName("Code").SetAsInteger(TDM::NextCode("TradeObjs", "Code", "")); });
        t->BeforePost = Always([](TConfigTable& o) {
            if (IntOf(o.FieldByName("Code")) <= 0)
                core::ErrAbort("Неправильный код торгового объекта", "Ошибка");
            if (Blank(o.FieldByName("Name")))
                core::ErrAbort("Введите наименование торгового объекта", "Ошибка");
        });
        // A duplicate code is found by the database's key, not by a search beforehand. For that
        // error the user gets this message and the post is aborted; other errors keep the action
        // they came with.
        t->OnPostError = [](db::TDataSet&, db::EDatabaseError& e, db::TDataAction& action) {
            if (dbx::IsKeyViolation(e)) {
                core::ShowError("Торговый объект с таким кодом уже есть", "Ошибка");
                action = db::TDataAction::daAbort;
            }
        };
        auto changed = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("TrobjsVer"); });
        t->AfterPost = changed;
        t->AfterDelete = changed;
    }
}

// Checks a provider before it is written: code, name and type first, then whether an existing
// provider's code may change while the shift uses it.
void TDictionaryRules::ProviderBeforePost(TConfigTable& t)
{
    // Only an absent code is refused; 0 is accepted, and ProviderBeforeDelete protects that row
    // from deletion.
    if (t.FieldByName("ProviderCode").IsNull())
        core::ErrAbort("Не введен код поставщика", "Ошибка");
    if (Blank(t.FieldByName("ProviderName")))
        core::ErrAbort("Не введено наименование поставщика", "Ошибка");
    if (!BoolOf(t.FieldByName("IsFuelProvider")) && !BoolOf(t.FieldByName("IsWareProvider")))
        core::ErrAbort("Задайте тип поставщика (поставщик ГСМ или товаров)", "Ошибка");
    const std::int32_t code = t.FieldByName("ProviderCode").AsInteger();
    // A new row has no earlier code that sales could refer to, and with no used codes there is
    // nothing to guard, so both cases skip the comparison.
    if (!Inserting(t) && !dm_.Marks().UsedProviderCodes().empty()) {
        const std::int32_t stored = StoredInt(t.FieldByName("ProviderCode"), code);
        // The stored code goes to the guard, not the new one: when 5 is changed to 8, it is 5 that
        // the shift's records may still name.
        if (stored != code)
            dm_.Marks().GuardCode(dm_.Marks().UsedProviderCodes(), stored,
                                  "Изменять код этого поставщика при открытой смене нельзя.");
    }
}

// A provider used in the shift cannot be deleted while the shift is open. Once it is closed the
// deletion is allowed, but the shift's sales are then marked as no longer valid.
void TDictionaryRules::ProviderBeforeDelete(TConfigTable& t)
{
    const std::int32_t code = IntOf(t.FieldByName("ProviderCode"));
    if (code == 0)
        core::ErrAbort("Удалять этого поставщика нельзя", "Ошибка");
    const bool used = dm_.Marks().UsedProviderCodes().count(code) > 0;
    if (used && dm_.Marks().ShiftOpen())
        core::ErrAbort("Удалять этого поставщика при открытой смене нельзя.", "Ошибка");
    AskOrCancel("Удалить поставщика?");
    // Comes after the question, so an answer of no leaves the shift's sales valid.
    if (used)
        dm_.Marks().SetShiftSalesValid(false);
}

// Works as ProviderBeforePost does, with the operators of the shift in place of the used provider
// codes.
void TDictionaryRules::OperatorBeforePost(TConfigTable& t)
{
    if (t.FieldByName("OperatorID").IsNull())
        core::ErrAbort("Введите код оператора.", "Ошибка");
    if (Blank(t.FieldByName("OperatorName")))
        core::ErrAbort("Введите Ф.И.О. оператора", "Ошибка");
    const std::int32_t id = t.FieldByName("OperatorID").AsInteger();
    // The upper bound is the largest signed 16-bit number. Zero and negative codes are refused as
    // well.
    if (id < 1 || id > 32767)
        core::ErrAbort("Код оператора должен быть числом от 1 до 32767", "Ошибка");
    if (!Inserting(t) && !dm_.Marks().ShiftOperatorIds().empty()) {
        const std::int32_t stored = StoredInt(t.FieldByName("OperatorID"), id);
        if (stored != id)
            dm_.Marks().GuardCode(dm_.Marks().ShiftOperatorIds(), stored,
                                  "Изменять код этого оператора при открытой смене нельзя.");
    }
}

// Follows the same order as ProviderBeforeDelete: refuse in an open shift, ask, then mark the
// sales. No operator code is protected outright here.
void TDictionaryRules::OperatorBeforeDelete(TConfigTable& t)
{
    const std::int32_t id = IntOf(t.FieldByName("OperatorID"));
    const bool inShift = dm_.Marks().ShiftOperatorIds().count(id) > 0;
    if (inShift && dm_.Marks().ShiftOpen())
        core::ErrAbort("Удалять этого оператора при открытой смене нельзя.", "Ошибка");
    AskOrCancel("Удалить оператора?");
    if (inShift)
        dm_.Marks().SetShiftSalesValid(false);
}

// ---- Clients, accounts, client discounts ----

void TDictionaryRules::InstallClients()
{
    TDM& dm = dm_;
    if (TConfigTable* t = dm.Table("tblClients")) {
        t->OnNewRecord = Always([](TConfigTable& c) {
            c.FieldByName("ClientCode").SetAsInteger(TDM::NextCode("clients", "ClientCode", ""));
            c.FieldByName("InStopList").SetAsBoolean(false);
        });
        t->AfterInsert = Always([this](TConfigTable&) {
            // Zero means a new client. ClientBeforePost then takes a client of the same name for a
            // duplicate and does not ask about a changed code.
            clientCode_ = 0;
            Focus("clients");
        });
        // Clients with a code below 1 cannot be edited, nor deleted (see ClientBeforeDelete).
        t->BeforeEdit = Always([](TConfigTable& c) {
            if (IntOf(c.FieldByName("ClientCode")) < 1)
                Cancel();
        });
        t->AfterEdit = Always([this](TConfigTable& c) {
            // Kept at the start of the edit, while the field still holds the stored code;
            // ClientBeforePost compares against it after the user has typed.
            clientCode_ = IntOf(c.FieldByName("ClientCode"));
            Focus("clients");
        });
        t->BeforePost = Unsuspended(dm, [this](TConfigTable& c) { ClientBeforePost(c); });
        t->BeforeDelete = Unsuspended(dm, [this](TConfigTable& c) { ClientBeforeDelete(c); });
        t->AfterDelete = Always([this](TConfigTable& c) {
            // Clients, accounts and client discounts share the one mark AccountsVer.
            dm_.Marks().MarkListChanged("AccountsVer");
            // The client's accounts and discounts went by statement: the
            // list and its details are read again once the row is gone.
            if (c.Active())
                c.Refresh();
        });
        if (db::TField* f = t->FindField("InStopList"))
            f->OnGetText = [](db::TField& field, std::string& text, bool display) {
                // Only the text for display is replaced; the text for editing stays as it came.
                if (display)
                    text = BoolOf(field) ? "Да" : "Нет";
            };
    }
    if (TConfigTable* t = dm.Table("tblAccounts")) {
        if (db::TField* f = t->FindField("AccountNumber"))
            f->ReadOnly = true;
        // Follows the current row: the number of account 0 is locked and other numbers may be
        // changed. An empty table leaves the field writable.
        t->AfterScroll = Always([](TConfigTable& a) {
            if (db::TField* f = a.FindField("AccountNumber"))
                f->ReadOnly = !a.IsEmpty() && IntOf(*f) == 0;
        });
        t->BeforeInsert = Always([this](TConfigTable& a) {
            // The client's own edit is finished first, because the new account takes its
            // ClientCode from that row.
            FinishEdit("tblClients");
            TConfigTable* clients = dm_.Table("tblClients");
            // An account cannot exist without a client, so the insert is called off when there is
            // none. OnNewRecord relies on this and uses the clients table without testing it.
            if (!clients || clients->IsEmpty() || clients->FieldByName("ClientCode").IsNull())
                Cancel();
            // Standing on account 0 leaves the number read-only. It must be unlocked here, before
            // OnNewRecord writes the proposed number into it.
            a.FieldByName("AccountNumber").ReadOnly = false;
        });
        t->AfterInsert = Always([this](TConfigTable&) {
            // As with clients, 0 marks a new account, and AccountBeforePost then skips its
            // question about a changed number.
            accountNumber_ = 0;
            Focus("accounts");
        });
        t->OnNewRecord = Unsuspended(dm, [this](TConfigTable& a) {
            a.FieldByName("ClientCode").SetAsInteger(IntOf(dm_.Table("tblClients")->FieldByName("ClientCode")));
            a.FieldByName("AccountNumber").SetAsInteger(TDM::NextCode("accounts", "AccountNumber", ""));
            // These columns are optional: a table without one of them is still filled in.
            for (const char* f : {"ByCard", "IsVehicleAccount", "IsBlocked"})
                if (db::TField* field = a.FindField(f))
                    field->SetAsBoolean(false);
        });
        t->BeforeEdit = Unsuspended(dm, [this](TConfigTable& a) {
            FinishEdit("tblClients");
            if (IntOf(a.FieldByName("AccountNumber")) == 0)
                Cancel();
        });
        t->AfterEdit = Always([this](TConfigTable& a) {
            accountNumber_ = IntOf(a.FieldByName("AccountNumber"));
            Focus("accounts");
        });
        t->BeforePost = Unsuspended(dm, [this](TConfigTable& a) { AccountBeforePost(a); });
        t->BeforeDelete = Unsuspended(dm, [](TConfigTable& a) {
            if (IntOf(a.FieldByName("AccountNumber")) < 1)
                Cancel();
            AskOrCancel("Удалить счет?");
        });
        t->AfterDelete = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("AccountsVer"); });
        // Tells the accounts whose rest and monthly limit show as dashes: types 6 and 7. A missing
        // or empty type counts as an ordinary account.
        auto unlimited = [](const db::TDataSet& a) {
            const db::TField* type = a.FindField("AccountType");
            return type && !type->IsNull() && (type->AsInteger() == 6 || type->AsInteger() == 7);
        };
        if (db::TField* f = t->FindField("Rest"))
            f->OnGetText = [unlimited](db::TField& field, std::string& text, bool display) {
                // The dashes are for display alone; the editor gets empty text, so they cannot be
                // taken for a value. Other accounts show at most two decimals without trailing
                // zeros: 12.00 shows as 12.
                if (unlimited(*field.DataSet()))
                    text = display ? "- - - -" : "";
                else if (!field.IsNull())
                    text = rtl::FormatFloat("0.##", field.AsFloat());
            };
        if (db::TField* f = t->FindField("MonthlyLimit"))
            f->OnGetText = [unlimited](db::TField& field, std::string& text, bool) {
                // The dashes need an account number as well as the type, so a row without a number
                // shows its limit as it is. Unlike Rest, the editing text is replaced too.
                const db::TField* number = field.DataSet()->FindField("AccountNumber");
                if (number && !number->IsNull() && unlimited(*field.DataSet()))
                    text = "- - - -";
                else
                    text = field.IsNull() ? "" : field.AsString();
            };
    }
    if (TConfigTable* t = dm.Table("tblDiscounts")) {
        // Shared by insert and edit: a discount needs a current client with a code of at least 1.
        // The client's edit is finished first so the code read is the settled one.
        auto clientGuard = [this]() {
            FinishEdit("tblClients");
            TConfigTable* clients = dm_.Table("tblClients");
            if (!clients || IntOf(clients->FieldByName("ClientCode")) < 1)
                Cancel();
        };
        t->BeforeInsert = Always([this, clientGuard](TConfigTable&) {
            clientGuard();
            // Clears what an earlier edit left, so that DiscountBeforePost does not compare a new
            // discount with the previous one.
            discount_ = {};
        });
        auto focus = Always([this](TConfigTable&) { Focus("discounts"); });
        t->AfterInsert = focus;
        t->AfterEdit = focus;
        t->OnNewRecord = Always([this](TConfigTable& d) {
            d.FieldByName("ClientCode").SetAsInteger(IntOf(dm_.Table("tblClients")->FieldByName("ClientCode")));
            d.FieldByName("DiscountType").SetAsInteger(0);
            // Today, when set, replaces the clock. The time of day is cut off because a period
            // counts in whole days.
            d.FieldByName("StartDate").SetAsDateTime(rtl::DateOf(Today ? Today() : rtl::Now()));
        });
        t->BeforeEdit = Always([this, clientGuard](TConfigTable& d) {
            clientGuard();
            // The discount as stored, copied before the edit begins. DiscountBeforePost hands it
            // to the period check as the earlier state; an empty date becomes a zero TDateTime.
            discount_.RecNo = IntOf(d.FieldByName("RecNo"));
            discount_.ClientCode = IntOf(d.FieldByName("ClientCode"));
            discount_.ProductCode = IntOf(d.FieldByName("ProductCode"));
            discount_.DiscountType = IntOf(d.FieldByName("DiscountType"));
            discount_.Discount = FloatOf(d.FieldByName("Discount"));
            discount_.StartDate = d.FieldByName("StartDate").IsNull() ? rtl::TDateTime()
                                                                       : d.FieldByName("StartDate").AsDateTime();
            discount_.EndDate =
                d.FieldByName("EndDate").IsNull() ? rtl::TDateTime() : d.FieldByName("EndDate").AsDateTime();
        });
        t->BeforePost = Unsuspended(dm, [this](TConfigTable& d) { DiscountBeforePost(d); });
        // A period is whole days, kept as the workstation keeps and looks
        // them up ("yyyy-mm-dd"): the grid's date-time form would hide a
        // discount on its first day and from the duplicate period check.
        t->AfterPost = Always([this](TConfigTable&) {
            // The length test limits the update to values that still carry a time: "yyyy-mm-dd
            // hh:nn:ss" is cut to its first 10 characters, and values already cut or empty are
            // left alone. The statement covers the whole table, not just the posted row.
            for (const char* field : {"StartDate", "EndDate"})
                dm_.Station().Exec(std::string("UPDATE discounts SET ") + field + " = substr(" + field + ", 1, 10) WHERE " +
                                   field + " IS NOT NULL AND length(" + field + ") > 10");
        });
        t->BeforeDelete = Unsuspended(dm, [](TConfigTable&) { AskOrCancel("Удалить скидку?"); });
        t->AfterDelete = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("AccountsVer"); });
    }
}

// Checks a client before it is written. clientCode_ holds the code from before the edit, or 0 for
// a new client, and decides both the duplicate name test and the question about a changed code.
void TDictionaryRules::ClientBeforePost(TConfigTable& t)
{
    const std::int32_t code = IntOf(t.FieldByName("ClientCode"));
    if (code < 1)
        core::ErrAbort("Неправильный код клиента", "Ошибка");
    if (Blank(t.FieldByName("ClientName")))
        core::ErrAbort("Не введено наименование клиента", "Ошибка");
    const std::string name = t.FieldByName("ClientName").AsString();
    rtl::Variant same;
    // Asks the database for a client already stored under this name.
    dbx::SelectTableValues("Clients", "ClientCode", "ClientName = " + data::SqlStringLiteral(name, false), same);
    const std::int32_t other = same.IsNull() || same.IsEmpty() ? 0 : rtl::VarToInt(same);
    // The client's own stored row does not count. When client 12 is given code 15 and keeps its
    // name, the search still finds 12, which equals clientCode_, and the post goes on.
    if (other != 0 && other != clientCode_)
        core::ErrAbort("Клиент с наименованием \"" + name + "\" уже есть (код клиента " + std::to_string(other) + ")",
                       "Ошибка");
    if (Inserting(t))
        dm_.Marks().MarkListChanged("AccountsVer");
    if (const db::TField* inn = t.FindField("INN")) {
        std::string error;
        // A wrong INN is reported but does not stop the post; the other checks here do.
        if (!core::CheckINN(inn->IsNull() ? "" : inn->AsString(), error, true))
            core::ShowError(error, "Ошибка");
    }
    // Changing the code of an existing client needs a yes; a new client has clientCode_ 0 and is
    // not asked.
    if (clientCode_ > 0 && code != clientCode_ &&
        !core::Confirm("Вы действительно хотите изменить код у существующего клиента? (Нажмите ESC для отмены "
                       "редактирования)",
                       "Подтвердите", true))
        Cancel();
}

// Deletes what hangs on the client before the client row itself goes: discounts, accounts and its
// entry in the vehicle identification list. All of it follows the confirmation, since the
// statements take effect at once.
void TDictionaryRules::ClientBeforeDelete(TConfigTable& t)
{
    const std::int32_t code = IntOf(t.FieldByName("ClientCode"));
    if (code < 1)
        Cancel();
    if (!core::WarnConfirmF("Вы действительно желаете удалить клиента \"%s\"?", {t.FieldByName("ClientName").AsString()},
                            "Подтвердите"))
        Cancel();
    dbx::ExecSQL(data::FormatSQL("DELETE FROM Discounts WHERE ClientCode=%d", {code}));
    dbx::ExecSQL(data::FormatSQL("DELETE FROM Accounts WHERE ClientCode=%d", {code}));
    // The discounts went by statement, so an open table would go on showing rows that are gone.
    if (TConfigTable* d = dm_.Table("tblDiscounts"); d && d->Active())
        d->Refresh();
    // The main workstation asks no confirmation before a pump starts for
    // the clients listed in its vehicle identification settings.
    rtl::Variant list;
    dbx::SelectTableValue("Devices", "VidQsParams", "wsid = 0", list);
    const std::string text = list.IsNull() || list.IsEmpty() ? "" : rtl::VarToStr(list);
    std::string kept;
    bool found = false;
    // Rebuilds the comma-separated list without this client. Items are compared whole after
    // trimming, so code 1 does not match 12. For code 12 the list "3, 12,,7" becomes "3,7": empty
    // items drop out too, and the kept ones are copied as they stood.
    for (const std::string& item : rtl::text::Split(text, ','))
        if (!item.empty() && rtl::text::Trim(item) == std::to_string(code))
            found = true;
        else if (!item.empty())
            kept += (kept.empty() ? "" : ",") + item;
    // Settings that do not name the client are not written at all.
    if (found) {
        dbx::ExecSQL("UPDATE Devices SET VidQsParams = " + data::SqlStringLiteral(kept, false) +
                     " WHERE wsid = 0");
        // The open device table would otherwise keep the old list on screen.
        if (TConfigTable* devices = dm_.Table("tblMainDevices"); devices && devices->Active())
            devices->Refresh();
    }
}

// Which fields an account must have depends on its type; the remaining checks hold for all types.
void TDictionaryRules::AccountBeforePost(TConfigTable& t)
{
    if (t.FieldByName("AccountType").IsNull())
        core::ErrAbort("Не задан тип счета", "Ошибка");
    const std::int32_t type = t.FieldByName("AccountType").AsInteger();
    const std::int32_t number = IntOf(t.FieldByName("AccountNumber"));
    if (number < 1)
        core::ErrAbort("Неправильный номер счета", "Ошибка");
    if (Blank(t.FieldByName("AccountName")))
        core::ErrAbort("Не введено Ф.И.О. водителя", "Ошибка");
    // Types 1, 5 and 7 need a product and types 4 and 5 a limit, so type 5 must have both.
    if ((type == 1 || type == 5 || type == 7) && IntOf(t.FieldByName("ProductCode")) == 0)
        core::ErrAbort("Не задан тип НП", "Ошибка");
    if ((type == 4 || type == 5) && FloatOf(t.FieldByName("MonthlyLimit")) == 0)
        core::ErrAbort("Не задана величина лимита", "Ошибка");
    // The magnitude is tested, so negative values pass as well; 100 and -100 are still accepted.
    if (std::abs(FloatOf(t.FieldByName("Discount"))) > 100)
        core::ErrAbort("Неправильная величина скидки", "Ошибка");
    if (Inserting(t))
        dm_.Marks().MarkListChanged("AccountsVer");
    // Asked only for an existing account whose number was changed; accountNumber_ is 0 for a new
    // one.
    if (accountNumber_ > 0 && number != accountNumber_ &&
        !core::Confirm("Вы действительно хотите изменить код у существующего счета? (Нажмите ESC для отмены "
                       "редактирования)",
                       "Подтвердите", true))
        Cancel();
}

// Checks the value first, then leaves the period to the station's check, which gets the discount
// as it was and as it is to be.
void TDictionaryRules::DiscountBeforePost(TConfigTable& t)
{
    if (t.FieldByName("ProductCode").IsNull())
        core::ErrAbort("Не задан НП", "Ошибка");
    if (t.FieldByName("Discount").IsNull())
        core::ErrAbort("Не задана величина скидки", "Ошибка");
    const std::int32_t type = IntOf(t.FieldByName("DiscountType"));
    const double v = t.FieldByName("Discount").AsFloat();
    // Type 2 may be zero but not negative. The other types need a magnitude above 0.001 and may be
    // negative, and types 0 and 3 may not go beyond 100. So 150 is refused for type 0 and accepted
    // for type 1.
    if ((std::abs(v) <= 0.001 && type != 2) || ((type == 0 || type == 3) && std::abs(v) > 100) || (type == 2 && v < 0))
        core::ErrAbort("Неправильная величина скидки", "Ошибка");
    if (Inserting(t))
        dm_.Marks().MarkListChanged("AccountsVer");
    // The period by the station's own rule: an empty start may become
    // today when the user agrees, and one client's two discounts of a
    // product may not share a period.
    auto day = [](const db::TField& f) { return f.IsNull() ? rtl::TDateTime() : rtl::DateOf(f.AsDateTime()); };
    // Filled from the copy made in BeforeEdit; for a new discount it is the cleared record from
    // BeforeInsert.
    const station::TClientDiscountRec before{discount_.RecNo,         discount_.ClientCode,
                                             discount_.ProductCode,   discount_.DiscountType,
                                             discount_.Discount,      rtl::DateOf(discount_.StartDate),
                                             rtl::DateOf(discount_.EndDate)};
    station::TClientDiscountRec now{IntOf(t.FieldByName("RecNo")),      IntOf(t.FieldByName("ClientCode")),
                                    IntOf(t.FieldByName("ProductCode")), type,
                                    v,                                   day(t.FieldByName("StartDate")),
                                    day(t.FieldByName("EndDate"))};
    data::TDbAdapter* adapter = data::GlobalDbAdapter();
    // Without a connection the period cannot be checked, so the post fails here instead of going
    // through unchecked.
    if (!adapter)
        throw rtl::Exception("Нет соединения с базой данных АЗС");
    TDiscountPeriodUi ui;
    // 0 tells the period check that an existing row is edited, 1 that a new one is added.
    const int mode = t.State() == db::TDataSetState::dsEdit ? 0 : 1;
    if (!station::ConfirmClientDiscountPeriod(*adapter, ui, mode, before, now, Today ? Today() : rtl::Now()))
        core::ErrAbort("Скидка с таким периодом действия уже есть", "Ошибка");
    // The check may have filled in the start date in now, so it is copied back to the row. A date
    // still zero means no start and leaves the field as it is.
    if (now.StartDate.Value() != 0)
        t.FieldByName("StartDate").SetAsDateTime(now.StartDate);
}

// ---- Products' group and quantity discounts ----

void TDictionaryRules::InstallProductDiscounts()
{
    TDM& dm = dm_;
    // The product the discounts belong to is the current row of the products table; 0 when there
    // is no table or no row.
    auto productCode = [this]() {
        TConfigTable* products = dm_.Table("tblProducts");
        return products && !products->IsEmpty() ? IntOf(products->FieldByName("ProductCode")) : 0;
    };
    if (TConfigTable* t = dm.Table("tblGrpDiscounts")) {
        t->BeforeInsert = Always([productCode](TConfigTable&) {
            // The limit of nine matches the group numbers 1 to 9 that GrpDiscountBeforePost
            // accepts.
            if (dbx::SelectInt(data::FormatSQL("select count(*) from pdiscounts where ProductCode = %d", {productCode()}),
                               0) >= 9)
                core::ErrAbort("Больше скидок добавить нельзя", "Ошибка");
        });
        t->OnNewRecord = Always([productCode](TConfigTable& g) {
            const std::int32_t product = productCode();
            g.FieldByName("ProductCode").SetAsInteger(product);
            // Group numbers are counted within one product, so each product starts its own series.
            g.FieldByName("DiscountGroup")
                .SetAsInteger(TDM::NextCode("pdiscounts", "DiscountGroup", "ProductCode=" + std::to_string(product)));
            g.FieldByName("DiscountType").SetAsInteger(1);
        });
        t->BeforePost = Unsuspended(dm, [this](TConfigTable& g) { GrpDiscountBeforePost(g); });
        t->BeforeDelete = Always([](TConfigTable&) { AskOrCancel("Удалить скидку?"); });
        // Group and quantity discounts share the mark ProdDscVer.
        auto changed = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("ProdDscVer"); });
        t->AfterPost = changed;
        t->AfterDelete = changed;
    }
    if (TConfigTable* t = dm.Table("tblPropDiscounts")) {
        t->OnNewRecord = Always([productCode](TConfigTable& q) {
            q.FieldByName("ProductCode").SetAsInteger(productCode());
            // 127 is the seven low bits set (1+2+4+8+16+32+64), one for each weekday.
            // PropDiscountBeforePost takes an empty mask for the same value.
            q.FieldByName("WeekDaysMask").SetAsInteger(127);
            q.FieldByName("AllowCombining").SetAsBoolean(false);
            q.FieldByName("DiscountType").SetAsInteger(0);
        });
        t->BeforePost = Always([this](TConfigTable& q) { PropDiscountBeforePost(q); });
        for (const char* name : {"StartTime", "EndTime"})
            if (db::TField* f = t->FindField(name))
                f->OnGetText = [](db::TField& field, std::string& text, bool) {
                    // In this format nn is the minutes; mm would mean the month. An empty time
                    // keeps the text it came with.
                    if (!field.IsNull())
                        text = rtl::FormatDateTime("hh:nn", field.AsDateTime());
                };
        for (const char* name : {"StartDate", "EndDate"})
            if (db::TField* f = t->FindField(name))
                f->OnGetText = [](db::TField& field, std::string& text, bool) {
                    if (!field.IsNull())
                        text = rtl::FormatDateTime("dd/mm/yyyy", field.AsDateTime());
                };
        t->BeforeDelete = Always([](TConfigTable&) { AskOrCancel("Удалить скидку?"); });
        auto changed = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("ProdDscVer"); });
        t->AfterPost = changed;
        t->AfterDelete = changed;
    }
}

void TDictionaryRules::GrpDiscountBeforePost(TConfigTable& t)
{
    const std::int32_t group = IntOf(t.FieldByName("DiscountGroup"));
    if (group < 1 || group >= 10)
        core::ErrAbort("Группа скидки должна быть целым числом от 1 до 9", "Ошибка");
    const std::int32_t type = IntOf(t.FieldByName("DiscountType"));
    const double v = FloatOf(t.FieldByName("DiscountValue"));
    // Same rules as for client discounts except at the edge: here exactly 100 is refused for types
    // 0 and 3.
    if ((std::abs(v) <= 0.001 && type != 2) || ((type == 0 || type == 3) && std::abs(v) >= 100) || (type == 2 && v < 0))
        core::ErrAbort("Неправильная величина скидки", "Ошибка");
}

// Checks a quantity discount's own fields, then compares it with the product's stored discounts of
// the same threshold. An equal time window in a shared period is refused; a mere overlap of times
// is put to the user.
void TDictionaryRules::PropDiscountBeforePost(TConfigTable& t)
{
    if (FloatOf(t.FieldByName("StartQty")) < 0)
        core::ErrAbort("Непрвильная величина порога (должен быть больше или равен 0)", "Ошибка");
    const db::TField& startTime = t.FieldByName("StartTime");
    const db::TField& endTime = t.FieldByName("EndTime");
    // Both times or neither: with one alone there is no window to compare.
    if (startTime.IsNull() != endTime.IsNull())
        core::ErrAbort(startTime.IsNull() ? "Не задано время начала действия скидки"
                                          : "Не задано время конца действия скидки",
                       "Ошибка");
    // Only zero is refused; a negative value passes.
    if (FloatOf(t.FieldByName("DiscountValue")) == 0)
        core::ErrAbort("Неправильная величина скидки", "Ошибка");
    const bool hasTimes = !startTime.IsNull();
    TQtyDiscountWindow mine =
        QtyDiscountWindow(hasTimes, hasTimes ? SecondsOf(startTime) : 0, hasTimes ? SecondsOf(endTime) : 0, true);
    // Empty dates become 0 and 2147483647, so a discount without a period meets the period of any
    // other.
    mine.FirstDay = DayOf(t.FieldByName("StartDate").AsVariant(), 0);
    mine.LastDay = DayOf(t.FieldByName("EndDate").AsVariant(), 2147483647);
    mine.Days = IntOf(t.FieldByName("WeekDaysMask"), 127);
    const double qty = FloatOf(t.FieldByName("StartQty"));
    // A new row gets -1, which is meant to match no stored row; an edited one keeps its RecID so
    // that the loop can skip it and not report a conflict with itself.
    const std::int32_t recId = Inserting(t) ? -1 : IntOf(t.FieldByName("RecID"), -1);
    // The columns are read by position below, so their order here must stay in step with the
    // indexes 0 to 6.
    auto rows = dbx::OpenRecordSet(data::FormatSQL(
        "select RecID, StartQty, StartTime, EndTime, StartDate, EndDate, WeekDaysMask from QtyDsc where ProductCode = %d",
        {IntOf(t.FieldByName("ProductCode"))}));
    auto at = [&](std::int32_t r, int c) { return rows->GetRowFieldByIndexOrName(r, rtl::Variant(c)); };
    // The counterpart of SecondsOf for a value from the record set, with the same rounding, so
    // equal times of both sides give equal seconds.
    auto seconds = [](const rtl::Variant& v) {
        const double d = rtl::VarToDateTime(v).Value();
        return static_cast<std::int64_t>(std::llround((d - std::floor(d)) * 86400.0));
    };
    for (std::int32_t r = 0; r < rows->GetRowCount(); ++r) {
        if (rtl::VarToInt(at(r, 0)) == recId)
            continue;
        const rtl::Variant otherQty = at(r, 1);
        // Only discounts with the same threshold can conflict; an empty threshold counts as 0.
        if ((otherQty.IsNull() ? 0.0 : rtl::VarToDouble(otherQty)) != qty)
            continue;
        // A stored row with just one of its times counts as having none.
        const bool times = !at(r, 2).IsNull() && !at(r, 3).IsNull();
        TQtyDiscountWindow other =
            QtyDiscountWindow(times, times ? seconds(at(r, 2)) : 0, times ? seconds(at(r, 3)) : 0, false);
        other.FirstDay = DayOf(at(r, 4), 0);
        other.LastDay = DayOf(at(r, 5), 2147483647);
        // An empty mask means all seven days, as for the row being posted.
        other.Days = at(r, 6).IsNull() ? 127 : rtl::VarToInt(at(r, 6));
        const int conflict = QtyDiscountConflict(mine, other);
        // For the messages only: a threshold of 10.5 is compared in full but shown as 10.
        const int threshold = static_cast<int>(qty);
        if (conflict == 2)
            core::ErrAbortF("Скидки для порога %d перекрываются по времени", {threshold}, "Ошибка");
        // Asked for each overlapping row in turn, so one post may bring several questions; a
        // single no calls it off.
        if (conflict == 1 &&
            !core::WarnConfirmF("Перекрывающееся время с другой скидкой при пороге %d. Сохранить скидку?", {threshold},
                                "Подтвердите"))
            Cancel();
    }
}

}  // namespace configurator
