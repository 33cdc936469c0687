// The dictionary rules of coupons, card stop lists and the shop catalogue
// (see dictionary_rules.h); the people and clients are in people_rules.cpp.
#include "configurator/app/dictionary_rules.h"

#include <algorithm>
#include <cmath>

#include "configurator/app/config_dm.h"
#include "configurator/app/rule_handlers.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "data/db/db_adapter.h"
#include "devices/serial/app_utils.h"
#include "platform/db/field.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;
using namespace rules;

namespace {

// The page Refuse is given for a rejected coupon; CouponBeforePost also opens it when the shift
// guard stops a change of code.
constexpr const char* kCouponsPage = "Та&лоны/Плат.карты";

// Reads the value the field had before the current edit, so a changed key can be told from an
// untouched one. A null or empty old value yields def; CouponBeforePost passes the present code
// there, so a missing old value counts as unchanged.
std::int32_t StoredInt(const db::TField& f, std::int32_t def)
{
    const rtl::Variant v = f.OldValue();
    return v.IsNull() || v.IsEmpty() ? def : rtl::VarToInt(v);
}

// Accepts an optional sign and one to ten digits after trimming, then checks the 32-bit range.
// "2147483647" passes, while "2147483648" and a lone "-" do not.
bool IsInteger(std::string_view piece)
{
    const std::string t = rtl::text::Trim(piece);
    if (t.empty())
        return false;
    std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    // The ten-digit limit, leading zeros included, keeps std::stoll below from overflowing and
    // throwing.
    if (i == t.size() || t.size() - i > 10)
        return false;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9')
            return false;
    return std::stoll(t) >= INT32_MIN && std::stoll(t) <= INT32_MAX;
}

}  // namespace

// Walks the list piece by piece. Empty text and one trailing semicolon pass ("5;10;"), but an
// empty piece before a semicolon fails ("5;;10"), because IsInteger refuses empty text.
bool ValidCouponNominals(std::string_view text)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == ';') {
            if (!IsInteger(text.substr(from, i - from)))
                return false;
            from = i + 1;
        }
    // After a trailing semicolon, from equals the text size and no piece is left to test.
    return from == text.size() || IsInteger(text.substr(from));
}

// Returns 1 to 12 for "F1" to "F12", 0 for empty text (no key) and -1 for anything else. The
// letter must be a capital Latin F; "F0" and "F13" fail the range test at the end.
int WareHotKeyOfText(std::string_view text)
{
    if (text.empty())
        return 0;
    if (text.size() < 2 || text[0] != 'F')
        return -1;
    const std::string_view rest = text.substr(1);
    // IsInteger would let a sign through, so "F+5" has to be refused here. The length limit comes
    // first and also keeps std::stoi within range.
    if (rest.size() > 2 || !IsInteger(rest) || rest[0] == '+' || rest[0] == '-')
        return -1;
    const int n = std::stoi(std::string(rest));
    return n >= 1 && n <= 12 ? n : -1;
}

// Takes just the first character of the text and maps it through the keyboard layout. Decoding to
// UTF-32 first keeps a Cyrillic letter, two bytes in UTF-8, in one piece. An empty result means no
// key.
std::string GroupHotKeyOfText(std::string_view text)
{
    const std::u32string chars = rtl::codec::Utf8ToUtf32(text);
    if (chars.empty())
        return "";
    const char32_t key = serial::CharInKeyboardLayout(chars[0], true);
    return key == 0 ? std::string() : rtl::codec::Utf32ToUtf8(std::u32string(1, key));
}

TDictionaryRules::TDictionaryRules(TDM& dm) : dm_(dm) {}

// Shows the message, opens the page if a callback is set and one was named, then cancels. Callers
// put no return after it and go on to read the checked field, so they depend on Cancel not
// returning.
void TDictionaryRules::Refuse(std::string_view message, std::string_view page)
{
    core::ShowError(message, "Ошибка");
    if (ShowPage && !page.empty())
        ShowPage(page);
    Cancel();
}

void TDictionaryRules::Focus(std::string_view grid)
{
    if (FocusGrid)
        FocusGrid(grid);
}

// Posts a pending edit of the named table, so a detail row is not begun against an unsaved master.
// A table that is absent or not being edited is left alone. Posting runs that table's own
// BeforePost checks.
void TDictionaryRules::FinishEdit(const char* component)
{
    if (TConfigTable* t = dm_.Table(component); t && Editing(*t))
        t->Post();
}

// Hooks the rules onto the tables. The handlers capture this object, so it must stay alive as long
// as the tables can call them.
void TDictionaryRules::Install()
{
    InstallCoupons();
    InstallStopLists();
    InstallCatalogue();
    InstallPeople();
    InstallClients();
    InstallProductDiscounts();
}

// ---- Coupons ----

void TDictionaryRules::InstallCoupons()
{
    TDM& dm = dm_;
    if (TConfigTable* t = dm.Table("tblCoupons")) {
        t->OnNewRecord = Unsuspended(dm, [](TConfigTable& c) {
            c.FieldByName("ID").SetAsInteger(TDM::NextCode("coupons", "ID", ""));
            c.FieldByName("InLiters").SetAsBoolean(true);
            c.FieldByName("NumberingBySeries").SetAsBoolean(true);
            // These fields are looked up with FindField and skipped when the table lacks them,
            // unlike the ones above, which must exist.
            for (const char* f : {"InputByMask", "ImManualInput", "IsHidden", "DontPrintChecks", "IsCard",
                                  "DontSearchInGivenCoupons", "UseCreditRPT"})
                if (db::TField* field = c.FindField(f))
                    field->SetAsBoolean(false);
        });
        t->BeforePost = Unsuspended(dm, [this](TConfigTable& c) { CouponBeforePost(c); });
        t->BeforeDelete = Unsuspended(dm, [this](TConfigTable& c) { CouponBeforeDelete(c); });
        // Shared by posting and deleting: both mark the coupon list as changed first, then run the
        // optional callback.
        auto changed = Always([this](TConfigTable&) {
            dm_.Marks().MarkListChanged("CouponsVer");
            if (CouponsChanged)
                CouponsChanged();
        });
        t->AfterPost = changed;
        t->AfterDelete = changed;
        // A null value is checked as empty text, which ValidCouponNominals accepts, so the
        // nominals may be left blank.
        t->FieldByName("Nominals").OnValidate = [](db::TField& f) {
            if (!ValidCouponNominals(f.IsNull() ? std::string() : f.AsString()))
                core::ErrAbort(
                    "Введите номиналы талонов в виде строки чисел, разделенных точкой с запятой, напр. 5;10;15;20",
                    "Ошибка");
        };
    }
    if (TConfigTable* t = dm.Table("tblCouponSeries")) {
        // Both starting a series and editing one first save the coupon, as the series takes its
        // code and is checked against its mask.
        auto finish = Always([this](TConfigTable&) { FinishEdit("tblCoupons"); });
        t->BeforeInsert = finish;
        t->BeforeEdit = finish;
        t->OnNewRecord = Always([this](TConfigTable& s) {
            TConfigTable* coupons = dm_.Table("tblCoupons");
            if (!coupons || coupons->IsEmpty() || coupons->FieldByName("ID").IsNull())
                Cancel();
            // CouponSeriesBeforePost measures the series by the mask's '$' marks, so a series is
            // not started before the coupon has a mask.
            if (Blank(coupons->FieldByName("InputMask")))
                core::ErrAbort("Сначала задайте маску ввода номера талона", "Ошибка");
            s.FieldByName("SeriesID").SetAsInteger(TDM::NextCode("CouponSeries", "SeriesID", ""));
            s.FieldByName("CouponCode").SetAsInteger(coupons->FieldByName("ID").AsInteger());
        });
        t->BeforePost = Always([this](TConfigTable& s) { CouponSeriesBeforePost(s); });
        // Rewords a key violation alone; other post errors pass through without being touched
        // here.
        t->OnPostError = [](db::TDataSet&, db::EDatabaseError& e, db::TDataAction&) {
            if (dbx::IsKeyViolation(e))
                core::ErrAbort("Такая серия уже введена", "Ошибка");
        };
    }
    if (TConfigTable* t = dm.Table("tblCouponDiscounts")) {
        t->BeforeInsert = Always([this](TConfigTable&) {
            TConfigTable* coupons = dm_.Table("tblCoupons");
            // A discount needs a coupon with a code of at least 1, the lowest that
            // CouponBeforePost lets through.
            if (!coupons || IntOf(coupons->FieldByName("ID")) < 1)
                Cancel();
        });
        t->BeforeEdit = Always([this](TConfigTable&) { FinishEdit("tblCoupons"); });
        t->OnNewRecord = Always([this](TConfigTable& d) {
            TConfigTable* coupons = dm_.Table("tblCoupons");
            if (!coupons || coupons->FieldByName("ID").IsNull())
                Cancel();
            d.FieldByName("CouponCode").SetAsInteger(coupons->FieldByName("ID").AsInteger());
            d.FieldByName("DiscountType").SetAsInteger(0);
        });
        t->BeforePost = Always([this](TConfigTable& d) { CouponDiscountBeforePost(d); });
        t->OnPostError = [](db::TDataSet&, db::EDatabaseError& e, db::TDataAction& action) {
            if (dbx::IsKeyViolation(e)) {
                core::ShowError("Скидка для этого НП уже есть", "Ошибка");
                // The message has already been shown, so the action is set to abort the post
                // instead of raising a second error.
                action = db::TDataAction::daAbort;
            }
        };
        t->BeforeDelete = Always([](TConfigTable&) {
            if (!core::WarnConfirm("Удалить скидку?", "Подтвердите"))
                Cancel();
        });
        auto changed = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("CouponsVer"); });
        t->AfterPost = changed;
        t->AfterDelete = changed;
    }
}

// Checks run from the code to the name, the mask and the register section, and the first failure
// ends the post. The guard against changing a used code comes last, when the new code is known to
// be in range.
void TDictionaryRules::CouponBeforePost(TConfigTable& t)
{
    const db::TField& id = t.FieldByName("ID");
    if (id.IsNull())
        Refuse("Не введен идентификатор талона.", kCouponsPage);
    const std::int32_t code = id.AsInteger();
    // The upper limit matters beyond this check: CouponBeforeDelete treats the code as the high
    // part of a numbering ID, with 65536 numbers per coupon.
    if (code < 1 || code > 65535)
        Refuse("Идентификатор талона должен быть целым числом от 1 до 65535.", kCouponsPage);
    if (Blank(t.FieldByName("Name")))
        Refuse("Не введено наименование талона.", kCouponsPage);
    // The mask matters here just when input by mask is on. It then needs at least one '$' for the
    // series and one '#' for the number, as in "$$####".
    if (BoolOf(t.FieldByName("InputByMask"))) {
        const std::string mask = t.FieldByName("InputMask").IsNull() ? "" : t.FieldByName("InputMask").AsString();
        if (rtl::text::Trim(mask).empty())
            Refuse("Не задана маска ввода номера талона", kCouponsPage);
        if (mask.find('$') == std::string::npos)
            Refuse("Не задана серия в маске ввода номера талона", kCouponsPage);
        if (mask.find('#') == std::string::npos)
            Refuse("Не задан номер в маске ввода номера талона", kCouponsPage);
    }
    // A register has no section below the first one, for a new coupon as
    // much as for one that was already sold.
    if (const db::TField* section = t.FindField("EcrSection"); section && !section->IsNull() && section->AsInteger() < 1)
        Refuse("Неправильная секция ККМ для талона", kCouponsPage);
    // A new coupon has no earlier code to protect, and without used codes there is nothing to
    // guard. The guard is given the stored code, since that is the one sales may refer to.
    if (!Inserting(t) && !dm_.Marks().UsedCouponCodes().empty()) {
        const std::int32_t stored = StoredInt(id, code);
        if (stored != code) {
            try {
                dm_.Marks().GuardCode(dm_.Marks().UsedCouponCodes(), stored,
                                      "Изменять код этого талона при открытой смене нельзя.");
            } catch (const rtl::EAbort&) {
                // Opens the coupon page, then passes the same exception on; swallowing it would
                // let the post go ahead.
                if (ShowPage)
                    ShowPage(kCouponsPage);
                throw;
            }
        }
    }
}

// Both ways of refusing, the open shift and the user's answer, come before the first change, so a
// refused delete leaves the series and used numbers as they were.
void TDictionaryRules::CouponBeforeDelete(TConfigTable& t)
{
    const std::int32_t code = IntOf(t.FieldByName("ID"));
    const bool used = dm_.Marks().UsedCouponCodes().count(code) > 0;
    if (used && dm_.Marks().ShiftOpen())
        core::ErrAbort("Удалять этот талон при открытой смене нельзя.", "Ошибка");
    if (!core::WarnConfirm("Удалить талон?", "Подтвердите"))
        Cancel();
    // Deleting a coupon that was used makes the kept shift sales no longer valid, so they are
    // flagged as such.
    if (used)
        dm_.Marks().SetShiftSalesValid(false);
    // Each coupon owns a block of 65536 numbering IDs: code 3 covers 196608 to 262143. The 64-bit
    // type is needed because code 65535 starts at 4294901760, beyond a signed 32-bit integer.
    const std::int64_t first = static_cast<std::int64_t>(code) * 65536;
    dbx::ExecSQL(data::FormatSQL("delete from CouponSeries where couponcode=%d", {code}));
    dbx::ExecSQL("delete from UsedCoupons where NumberingID >= " + std::to_string(first) +
                 " and NumberingID <= " + std::to_string(first + 65535));
}

// Checks the product and nominal first, then fits the series to the current coupon's mask, and
// last looks for the same series under that coupon. A missing coupon table or a null mask is
// treated as an empty mask.
void TDictionaryRules::CouponSeriesBeforePost(TConfigTable& t)
{
    if (t.FieldByName("ProductCode").IsNull())
        core::ErrAbort("Задайте НП", "Ошибка");
    if (IntOf(t.FieldByName("Nominal")) < 1)
        core::ErrAbort("Неправильное значение номинала", "Ошибка");
    TConfigTable* coupons = dm_.Table("tblCoupons");
    const std::string mask = coupons && !coupons->FieldByName("InputMask").IsNull()
                                 ? coupons->FieldByName("InputMask").AsString()
                                 : std::string();
    const std::string series = t.FieldByName("Series").IsNull() ? "" : t.FieldByName("Series").AsString();
    const std::size_t marks = static_cast<std::size_t>(std::count(mask.begin(), mask.end(), '$'));
    // Lengths are compared in characters, not bytes: a two-letter Cyrillic series fits the mask
    // "$$####" although it takes four bytes in UTF-8.
    if (marks != rtl::codec::Utf8ToUtf32(series).size())
        core::ErrAbort("Неправильная серия (не подходит к маске ввода)", "Ошибка");
    // The station table keys the series by their own number only, so a
    // series entered twice for one coupon is caught here.
    std::string others = data::FormatSQL("CouponCode = %d AND Series = '%s'",
                                         {IntOf(t.FieldByName("CouponCode")), series});
    // An edited row is still in the table under its stored SeriesID; without this exclusion it
    // would be reported as a duplicate of itself.
    if (!Inserting(t))
        others += data::FormatSQL(" AND SeriesID <> %d", {StoredInt(t.FieldByName("SeriesID"), 0)});
    if (dbx::ExistsInTable("CouponSeries", others))
        core::ErrAbort("Такая серия уже введена", "Ошибка");
}

// Tests the value against its type first, then whether that type may be used without a specific
// product.
void TDictionaryRules::CouponDiscountBeforePost(TConfigTable& t)
{
    if (t.FieldByName("ProductCode").IsNull())
        core::ErrAbort("Не задан НП", "Ошибка");
    if (t.FieldByName("DiscountType").IsNull())
        core::ErrAbort("Не задан тип скидки", "Ошибка");
    const int type = t.FieldByName("DiscountType").AsInteger();
    const db::TField& value = t.FieldByName("DiscountValue");
    const double v = FloatOf(value);
    // Type 1 may not be zero, types 0 and 3 must lie from -100 to 100, and type 2 may not be
    // negative. So 100 passes for type 0 and 100.5 does not.
    if (value.IsNull() || (type == 1 && v == 0) || ((type == 0 || type == 3) && std::abs(v) > 100) ||
        (type == 2 && v < 0))
        core::ErrAbort("Неправильное значение скидки", "Ошибка");
    const std::int32_t product = t.FieldByName("ProductCode").AsInteger();
    // With a positive product code each type that got this far passes. With zero or less, types 0
    // and 3 pass, and type 2 only as a zero price: product 0 with type 2 and value 5 is refused.
    if (product > 0 || (type == 2 && v == 0) || type == 0 || type == 3)
        return;
    core::ErrAbort("Типы скидки должен быть \"процентная\", \"процентная на сумму\" или нулевая цена", "Ошибка");
}

// ---- Stop lists ----

void TDictionaryRules::InstallStopLists()
{
    if (TConfigTable* t = dm_.Table("tblStopList")) {
        auto changed = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("CardBlackListVer"); });
        t->BeforePost = changed;
        t->AfterDelete = changed;
    }
    if (TConfigTable* t = dm_.Table("tblDscCardStopList")) {
        t->OnNewRecord = Always([](TConfigTable& s) {
            // Numbers the new row one above the highest stored RecID.
            s.FieldByName("RecID").SetAsInteger(dbx::SelectMax("DscCardStopList", "RecID", "") + 1);
        });
        t->BeforePost = Always([this](TConfigTable& s) { DscCardStopListBeforePost(s); });
        t->BeforeDelete = Always([](TConfigTable&) {
            if (!core::WConfirm("Удалить запись из стоп-листа?", "Подтвердите", false))
                Cancel();
        });
        auto changed = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("CardBlackListVer"); });
        t->AfterPost = changed;
        t->AfterDelete = changed;
    }
}

// Requires a card type from 2 to 9 and both ends of the number range, then refuses a range that
// meets another one of the same card type.
void TDictionaryRules::DscCardStopListBeforePost(TConfigTable& t)
{
    if (t.FieldByName("CardType").IsNull())
        core::ErrAbort("Введите тип карты", "Ошибка");
    const std::int32_t type = t.FieldByName("CardType").AsInteger();
    if (type < 2 || type > 9)
        core::ErrAbort("Тип карты должен быть в диапозоне от 2 до 9", "Ошибка");
    if (t.FieldByName("FirstNumber").IsNull())
        core::ErrAbort("Введите первый номер карты", "Ошибка");
    if (t.FieldByName("LastNumber").IsNull())
        core::ErrAbort("Введите последний номер карты", "Ошибка");
    const std::int32_t first = t.FieldByName("FirstNumber").AsInteger();
    const std::int32_t last = t.FieldByName("LastNumber").AsInteger();
    // Equal numbers pass and make a range of one card.
    if (last < first)
        core::ErrAbort("Первый номер должен быть меньше последнего", "Ошибка");
    // The first two tests find a new end inside a stored range; the last two find a stored end
    // inside the new one. Against a stored 100 to 200, a new 50 to 300 has neither end inside and
    // is caught by the last two. Ranges that merely adjoin, such as 201 to 300, do not clash.
    std::string sql = data::FormatSQL(
        "SELECT count(*) FROM DscCardStopList WHERE (CardType = %d) AND ((%d BETWEEN firstnumber AND lastnumber) OR "
        "(%d BETWEEN firstnumber AND lastnumber) OR (firstnumber between %d and %d) OR (lastnumber between %d and %d))",
        {type, first, last, first, last, first, last});
    // Keeps an edited range from clashing with its own stored row.
    if (!Inserting(t))
        sql += data::FormatSQL(" AND (RecID <> %d)", {IntOf(t.FieldByName("RecID"))});
    if (dbx::SelectInt(sql, 0) != 0)
        core::ErrAbort("Пересечение диапазонов номеров карт", "Ошибка");
}

// ---- Shop catalogue ----

void TDictionaryRules::InstallCatalogue()
{
    TDM& dm = dm_;
    auto editableGuard = Always([&dm](TConfigTable&) {
        if (!dm.HandlersSuspended())
            dm.Marks().CheckWaresEditable();
    });
    if (TConfigTable* t = dm.Table("tblWareUnits")) {
        t->BeforeInsert = editableGuard;
        t->OnNewRecord = Unsuspended(dm, [](TConfigTable& u) {
            u.FieldByName("Code").SetAsInteger(TDM::NextCode("unitdict", "code", ""));
        });
        // An edited unit changes what the wares show as well.
        t->BeforePost = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("WareTableVer"); });
        t->BeforeDelete = Unsuspended(dm, [this](TConfigTable& u) { WareUnitBeforeDelete(u); });
        // Rereads the open wares table after a unit is posted or deleted. The current ware's code
        // is taken before Refresh and located again after it, so the user stays on the same ware;
        // with no browsed row there is nothing to return to.
        auto refresh = [this]() {
            if (TConfigTable* wares = dm_.Table("tblWares"); wares && wares->Active()) {
                const bool browsing = wares->State() == db::TDataSetState::dsBrowse && !wares->IsEmpty();
                const rtl::Variant code = browsing ? wares->FieldByName("Code").AsVariant() : rtl::Variant();
                wares->Refresh();
                if (browsing)
                    wares->Locate("Code", code, {});
            }
        };
        // Posting needs no mark here because BeforePost has already set it; the delete handler
        // below sets its own.
        t->AfterPost = Unsuspended(dm, [refresh](TConfigTable&) { refresh(); });
        t->AfterDelete = Unsuspended(dm, [this, refresh](TConfigTable&) {
            refresh();
            dm_.Marks().MarkListChanged("WareTableVer");
        });
    }
    if (TConfigTable* t = dm.Table("tblWareGroups")) {
        t->BeforeInsert = editableGuard;
        // Remembers the code the group had when editing began. WareGroupBeforePost uses it to
        // protect group 0, to leave the row out of the hot key search and to notice a changed
        // code.
        t->BeforeEdit = Always([this](TConfigTable& g) { groupCode_ = IntOf(g.FieldByName("GroupCode"), -1); });
        t->OnNewRecord = Unsuspended(dm, [this](TConfigTable& g) {
            // Resets the code left from an earlier edit. If it stayed 0, the new group would be
            // taken for group 0 and its code refused.
            groupCode_ = -1;
            g.FieldByName("GroupCode").SetAsInteger(TDM::NextCode("WareGroups", "GroupCode", ""));
            g.FieldByName("ParentGroupCode").SetAsInteger(NewGroupParent);
        });
        t->BeforePost = Unsuspended(dm, [this](TConfigTable& g) { WareGroupBeforePost(g); });
        t->BeforeDelete = Unsuspended(dm, [this](TConfigTable& g) { WareGroupBeforeDelete(g); });
        t->AfterDelete = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("WareTableVer"); });
        if (db::TField* f = t->FindField("HotKeyOnSale"))
            f->OnSetText = [](db::TField& field, const std::string& text) {
                // A character on no letter key leaves no key.
                const std::string key = GroupHotKeyOfText(text);
                if (key.empty())
                    field.Clear();
                else
                    field.SetAsString(key);
            };
    }
    if (TConfigTable* t = dm.Table("tblWares")) {
        t->BeforeInsert = editableGuard;
        // Keeps the code and group from before the edit, so WareBeforePost can tell whether either
        // was changed.
        t->BeforeEdit = Always([this](TConfigTable& w) {
            wareCode_ = IntOf(w.FieldByName("Code"));
            wareGroup_ = IntOf(w.FieldByName("GroupCode"));
        });
        t->OnNewRecord = Unsuspended(dm, [this](TConfigTable& w) {
            w.FieldByName("Code").SetAsInteger(TDM::NextCode("wares", "code", ""));
            TConfigTable* groups = dm_.Table("tblWareGroups");
            // A new ware goes into the current group, or into group 0, the default one, when there
            // is no group to take.
            w.FieldByName("GroupCode")
                .SetAsInteger(groups && !groups->IsEmpty() ? IntOf(groups->FieldByName("GroupCode")) : 0);
            for (const char* f : {"Amount", "InitialRemainder", "Income", "Discard"})
                if (db::TField* field = w.FindField(f))
                    field->SetAsFloat(0);
            w.FieldByName("IsService").SetAsBoolean(false);
            if (db::TField* f = w.FindField("EcrItemType"))
                f->SetAsInteger(1);
            if (db::TField* f = w.FindField("NDS"))
                f->SetAsFloat(20);
        });
        t->BeforePost = Unsuspended(dm, [this](TConfigTable& w) { WareBeforePost(w); });
        t->BeforeDelete = Unsuspended(dm, [this](TConfigTable& w) {
            dm_.Marks().CheckWaresEditable();
            if (!core::WarnConfirm("Удалить товар?", "Подтвердите"))
                Cancel();
            // Removes the ware's barcodes before the ware itself goes, so none are left pointing
            // at a deleted code.
            dbx::ExecSQL(data::FormatSQL("delete from barcodes where warecode=%d", {IntOf(w.FieldByName("Code"))}));
        });
        t->AfterDelete = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("WareTableVer"); });
        if (db::TField* f = t->FindField("HotKey")) {
            f->OnGetText = [](db::TField& field, std::string& text, bool) {
                text = field.IsNull() ? "" : "F" + std::to_string(field.AsInteger());
            };
            // The reverse of OnGetText: the grid shows "F5" while the field stores 5. Empty text
            // clears the key, and unreadable text stops the change with an error.
            f->OnSetText = [](db::TField& field, const std::string& text) {
                const int key = WareHotKeyOfText(text);
                if (key < 0)
                    core::ErrAbort("Неправильная быстрая клавиша товара.", "Ошибка");
                if (key == 0)
                    field.Clear();
                else
                    field.SetAsInteger(key);
            };
        }
    }
}

// Clears the references to the unit before its row is deleted: wares first, then barcodes if that
// table exists. Wares keep their other data and are left without a unit.
void TDictionaryRules::WareUnitBeforeDelete(TConfigTable& t)
{
    dm_.Marks().CheckWaresEditable();
    if (!core::WarnConfirm("Удалить единицу измерения?", "Подтвердите"))
        Cancel();
    const std::int32_t code = IntOf(t.FieldByName("Code"));
    dbx::ExecSQL(data::FormatSQL("update wares set units=null where units=%d", {code}));
    if (dbx::TableExists("barcodes"))
        dbx::ExecSQL(data::FormatSQL("update barcodes set unitcode=null where unitcode=%d", {code}));
}

void TDictionaryRules::WareGroupBeforePost(TConfigTable& t)
{
    // Like Refuse, but puts the focus on the groups grid. The checks below have no return after it
    // and rely on Cancel to leave.
    auto refuse = [this](std::string_view message) {
        core::ShowError(message, "Ошибка");
        Focus("wareGroups");
        Cancel();
    };
    if (t.FieldByName("GroupCode").IsNull())
        refuse("Задайте код группы товаров");
    const std::int32_t code = t.FieldByName("GroupCode").AsInteger();
    // Group 0 takes in the wares and subgroups of deleted groups, so its code must stay 0.
    if (groupCode_ == 0 && code != 0)
        refuse("Код этой группы менять нельзя");
    // Group 0 must have a register section; other groups may leave it empty. A section of 0 is
    // accepted for all of them, as the test further down refuses negative values alone.
    if (code == 0 && t.FieldByName("EcrSection").IsNull())
        refuse("Не задана секция ККМ по умолчанию");
    if (Blank(t.FieldByName("GroupName")))
        refuse("Не задано наименование группы товаров");
    if (!t.FieldByName("EcrSection").IsNull() && t.FieldByName("EcrSection").AsInteger() < 0)
        refuse("Неправильный номер секции ККМ");
    if (db::TField* f = t.FindField("CashLessEcrSection"); f && !f->IsNull() && f->AsInteger() < 0)
        refuse("Неверный номер секции ККМ по безналу");
    if (db::TField* f = t.FindField("HotKeyOnSale"); f && !f->IsNull() && !f->AsString().empty()) {
        std::string where = data::FormatSQL("HotKeyOnSale IS NOT NULL AND HotKeyOnSale = '%s'", {f->AsString()});
        // Excludes the row by the code it had before the edit, since the table still holds that
        // one. If group 7 is being renumbered to 9, the stored row is still 7.
        if (!Inserting(t))
            where += data::FormatSQL(" AND GroupCode <> %d", {groupCode_});
        rtl::Variant name;
        dbx::SelectTableValue("WareGroups", "GroupName", where, name);
        // A group name found means the key is taken; null or empty means it is free.
        if (!name.IsNull() && !name.IsEmpty())
            refuse("Эта клавиша уже установлена для группы \"" + rtl::VarToStr(name) + "\"");
    }
    if (Inserting(t) || code != groupCode_)
        dm_.Marks().MarkListChanged("WareTableVer");
}

// Moves the group's wares and its subgroups to group 0 before the row is deleted, so nothing
// refers to the removed code. Group 0 is refused as it is the target of that move.
void TDictionaryRules::WareGroupBeforeDelete(TConfigTable& t)
{
    dm_.Marks().CheckWaresEditable();
    const std::int32_t code = IntOf(t.FieldByName("GroupCode"));
    if (code == 0)
        core::ErrAbort("Эту группу удалить нельзя", "Ошибка");
    if (!core::WarnConfirm("Товары из группы " + t.FieldByName("GroupName").AsString() +
                               " будут переведены в группу по умолчанию. Удалить группу товаров?",
                           "Подтвердите"))
        Cancel();
    if (dbx::TableExists("wares"))
        dbx::ExecSQL(data::FormatSQL("UPDATE Wares SET GroupCode = 0 WHERE GroupCode = %d", {code}));
    dbx::ExecSQL(data::FormatSQL("update WareGroups set ParentGroupCode = 0 where ParentGroupCode = %d", {code}));
}

// Stops on a blank or duplicate name and on negative tax values; a null tax value passes.
void TDictionaryRules::WareBeforePost(TConfigTable& t)
{
    if (Blank(t.FieldByName("Name")))
        core::ErrAbort("Не задано наименование товара", "Ошибка");
    const std::int32_t code = IntOf(t.FieldByName("Code"));
    if (dbx::ExistsInTable("Wares",
                           data::FormatSQL("Name = '%s' AND Code <> %d", {t.FieldByName("Name").AsString(), code})))
        core::ErrAbort("Товар с таким наименованием уже существует", "Ошибка");
    if (db::TField* f = t.FindField("NDS"); f && !f->IsNull() && f->AsFloat() < 0)
        core::ErrAbort("Неправильное значение НДС", "Ошибка");
    if (db::TField* f = t.FindField("NP"); f && !f->IsNull() && f->AsFloat() < 0)
        core::ErrAbort("Неправильное значение НП", "Ошибка");
    if (BoolOf(t.FieldByName("IsService"))) {
        const db::TField* kind = t.FindField("EcrItemType");
        const std::int32_t k = kind ? IntOf(*kind) : 0;
        // A service normally has register item type 3 or 4. Another type, or a table without that
        // field, leads to a question instead of a refusal, and the user may go on.
        if (k != 4 && k != 3 &&
            !core::WarnConfirm("Для услуги не установлен соответствующий тип для кассы (\"Услуга\" или "
                               "\"Работа\"). Продолжить?",
                               "Подтвердите"))
            Cancel();
    }
    // Marks the list for a new ware, a new code or a move to another group; other edits leave the
    // mark alone here.
    if (Inserting(t) || code != wareCode_ || IntOf(t.FieldByName("GroupCode")) != wareGroup_)
        dm_.Marks().MarkListChanged("WareTableVer");
}

// Looks for two different wares sharing a hot key by joining the table with itself; wares without
// a key are left out. One pair is reported at a time, so the check has to be run again after each
// correction.
void TDictionaryRules::CheckWareHotKeysUnique()
{
    rtl::Variant row;
    dbx::SelectRowOrNull("SELECT W1.Code, W1.GroupCode, W2.Code FROM Wares W1, Wares W2 WHERE W1.Code <> W2.Code "
                         "AND W1.HotKey IS NOT NULL AND W2.HotKey IS NOT NULL AND W1.HotKey = W2.HotKey",
                         row);
    if (row.IsNull() || row.IsEmpty())
        return;
    // The three columns are read relative to the array's own lower bound, so the code does not
    // assume it is 0.
    const std::int32_t low = rtl::VarArrayLowBound(row);
    const rtl::Variant first = rtl::VarArrayGet(row, low), group = rtl::VarArrayGet(row, low + 1),
                       second = rtl::VarArrayGet(row, low + 2);
    // Moves to the first ware's group and then to the ware before raising the error, which leaves
    // the user on one of the two and names the other by code.
    if (TConfigTable* groups = dm_.Table("tblWareGroups"))
        groups->Locate("GroupCode", group, {});
    if (TConfigTable* wares = dm_.Table("tblWares"))
        wares->Locate("Code", first, {});
    core::ErrAbort("Повторяющаяся быстрая клавиша. Код второго товара: " + rtl::VarToStr(second), "Ошибка");
}

}  // namespace configurator
