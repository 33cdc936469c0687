/*
 * Hooks the product, tank, pump and calibration tables of the data module, so that rows are filled
 * in, checked and carried over to dependent tables as the user edits them. Install sets the
 * handlers; a refusal shows its message, turns to the right page and aborts the post or delete.
 * The points of the selected tank are also held in calTable_, where point n - 1 belongs to row n
 * of tblCalTab. LoadCalibrationOfTank rebuilds that copy when the tank changes, and the point
 * handlers keep it in step between loads. Changes are reported to the change marks, as list
 * versions or by dropping the validity of the shift sales.
 */
#include "configurator/app/forecourt_rules.h"

#include <algorithm>
#include <set>

#include "configurator/app/config_dm.h"
#include "configurator/app/rule_handlers.h"
#include "core/base/runtime/log_file.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "data/db/db_adapter.h"
#include "devices/serial/app_utils.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;
using namespace rules;
using db::TDataSet;
using db::TDataSetState;

namespace {

constexpr const char* kProductsPage = "&НП";
constexpr const char* kTanksPage = "&Резервуары/Трубопроводы";
constexpr const char* kPumpsPage = "&Колонки";

// Items of the further channel list: the first fault, or "" when sound.
std::string AdditionalChannelsFault(const std::string& text, const db::TField& mainChannel)
{
    if (text.empty())
        return "";
    // A closing separator is caught up front for its own message; the loop below would report it
    // as an empty item.
    if (text.back() == ';')
        return "Лишний разделитель в списке дополнительных №№ каналов УУЗК";
    std::set<std::int64_t> seen;
    std::size_t from = 0;
    // The bound includes the text's length, and the last item moves from past it to end the loop:
    // in "5;7" the items start at 0 and 2, then from becomes 4 against a length of 3.
    while (from <= text.size()) {
        std::size_t end = text.find(';', from);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(from, end - from);
        from = end + 1;
        const std::string trimmed = rtl::text::Trim(item);
        // Nine digits at most keep the number within 32 bits, so stoll cannot overflow. An empty
        // item, as in "5;;7", and a sign both fail here.
        bool digits = !trimmed.empty() && trimmed.size() <= 9;
        for (char c : trimmed)
            digits = digits && c >= '0' && c <= '9';
        if (!digits)
            return "Некорректный дополнительный № канала УУЗК: \"" + item + "\"";
        const std::int64_t n = std::stoll(trimmed);
        // Without a main channel there is nothing to collide with.
        if (!mainChannel.IsNull() && n == mainChannel.AsInteger())
            return "Дополнительный № канала УУЗК совпадает с основным номером";
        // Numbers are compared, not texts, so "7;07" is a repeat.
        if (!seen.insert(n).second)
            return "Дублирующийся дополнительный № канала УУЗК: " + item;
    }
    return "";
}

}  // namespace

TForecourtRules::TForecourtRules(TDM& dm) : dm_(dm) {}

TForecourtRules::~TForecourtRules() = default;

// Does not come back to the caller: Cancel aborts the running post or delete. The checks lean on
// this and read a field without a further test once its null has been refused. The page is turned
// after the message is closed, and only if the window has supplied ShowPage.
void TForecourtRules::Refuse(std::string_view message, std::string_view page)
{
    core::ShowError(message, "Ошибка");
    if (ShowPage && !page.empty())
        ShowPage(page);
    Cancel();
}

// The tank on which the calibration list stands, or -1 when the list is absent, closed or empty or
// the row has no number. Callers take a negative value as "no tank".
std::int32_t TForecourtRules::SelectedTank() const
{
    TConfigTable* list = dm_.Table("tblCtabList");
    if (!list || !list->Active() || list->IsEmpty())
        return -1;
    return IntOf(list->FieldByName("TankNo"), -1);
}

void TForecourtRules::Install()
{
    TDM& dm = dm_;
    // Shared by products, tanks and pumps: the change marks decide whether a row may be added at
    // all, and are told whether the handlers are suspended.
    auto appendGuard = [&dm](TDataSet&) {
        if (!dm.Marks().CanAppendRecords(dm.HandlersSuspended()))
            Cancel();
    };
    if (TConfigTable* t = dm.Table("tblProducts")) {
        t->BeforeInsert = appendGuard;
        t->OnNewRecord = Always([](TConfigTable& p) {
            p.FieldByName("FuelType").SetAsInteger(1);
            // FindField rather than FieldByName, because the column may be absent and FieldByName
            // would raise.
            if (p.FindField("EcrItemType"))
                p.FieldByName("EcrItemType").SetAsInteger(2);
        });
        t->BeforePost = Unsuspended(dm, [this](TConfigTable& p) { ProductBeforePost(p); });
        t->AfterPost = Unsuspended(dm, [this](TConfigTable&) { ProductTableChanged(); });
        t->BeforeDelete = Unsuspended(dm, [this](TConfigTable& p) { ProductBeforeDelete(p); });
        t->AfterDelete = Always([this](TConfigTable&) {
            // The mark is dropped before the dependent tables are brought up to date.
            dm_.Marks().SetShiftSalesValid(false);
            ProductTableChanged();
        });
    }
    if (TConfigTable* t = dm.Table("tblTanks")) {
        t->BeforeInsert = appendGuard;
        // Remembers the values as they were when the edit began; TankBeforePost compares against
        // them to tell whether the tank parameters really changed.
        t->BeforeEdit = Always([this](TConfigTable& k) {
            relativeError_ = k.FieldByName("RelativeMeasurementError").IsNull()
                                 ? 0
                                 : k.FieldByName("RelativeMeasurementError").AsFloat();
            pipelineVolume_ = k.FieldByName("PipelineVolume").IsNull() ? 0 : k.FieldByName("PipelineVolume").AsFloat();
            disableManualInput_ =
                !k.FieldByName("DisableManualInput").IsNull() && k.FieldByName("DisableManualInput").AsBoolean();
        });
        t->OnNewRecord = Unsuspended(dm, [](TConfigTable& k) {
            k.FieldByName("TankNo").SetAsInteger(TDM::NextCode("tanks", "TankNo", ""));
            k.FieldByName("LmDelta").SetAsInteger(5);
            k.FieldByName("LmType").SetAsInteger(0);
        });
        t->BeforePost = Unsuspended(dm, [this](TConfigTable& k) { TankBeforePost(k); });
        t->AfterPost = Unsuspended(dm, [this](TConfigTable&) {
            // The list is refreshed before the points are loaded, because LoadCalibrationOfTank
            // takes its tank from the list's current row.
            if (TConfigTable* list = dm_.Table("tblCtabList"))
                list->Refresh();
            LoadCalibrationOfTank();
        });
        t->BeforeDelete = Unsuspended(dm, [this](TConfigTable& k) { TankBeforeDelete(k); });
        t->AfterDelete = Unsuspended(dm, [this](TConfigTable&) {
            // After a delete the list moves on to another tank or becomes empty, so the points
            // held in memory have to be loaded anew from where it now stands.
            if (TConfigTable* list = dm_.Table("tblCtabList"))
                list->Refresh();
            dm_.Marks().SetShiftSalesValid(false);
            LoadCalibrationOfTank();
        });
    }
    if (TConfigTable* t = dm.Table("tblPumps")) {
        t->BeforeInsert = appendGuard;
        t->OnNewRecord = Unsuspended(dm, [](TConfigTable& p) {
            // A new pump starts on a side of its own, numbered like the pump, so it does not share
            // a side and tank with another until the user changes it.
            const std::int32_t no = TDM::NextCode("pumps", "PumpNo", "");
            p.FieldByName("PumpNo").SetAsInteger(no);
            p.FieldByName("SideNumber").SetAsInteger(no);
            p.FieldByName("EcrSection").SetAsInteger(1);
            p.FieldByName("Driver").SetAsInteger(0);
            p.FieldByName("ComNumber").SetAsInteger(0);
            p.FieldByName("ComChannel").SetAsInteger(4);
            p.FieldByName("NozzleNo").SetAsInteger(1);
            p.FieldByName("TankNo").SetAsInteger(1);
            p.FieldByName("IsDisabled").SetAsBoolean(false);
        });
        t->BeforePost = Unsuspended(dm, [this](TConfigTable& p) { PumpBeforePost(p); });
        t->BeforeDelete = Unsuspended(dm, [this](TConfigTable& p) { PumpBeforeDelete(p); });
        t->AfterDelete = Unsuspended(dm, [this](TConfigTable&) { dm_.Marks().SetShiftSalesValid(false); });
        // The port must be one of those the data module lists. A null passes here, as it may be
        // filled in later; CheckPumps asks for it when the page is left.
        t->FieldByName("ComNumber").OnValidate = [this](db::TField& f) {
            if (f.IsNull())
                return;
            const std::int32_t port = f.AsInteger();
            const auto& names = dm_.ComNames().ComNames;
            if (std::none_of(names.begin(), names.end(), [&](const TLookupRow& r) { return r.Key == port; }))
                core::ErrAbort("Неправильный номер КОМ-Порта", "Ошибка");
        };
    }
    if (TConfigTable* list = dm.Table("tblCtabList")) {
        // A point still being edited is posted while its own tank is current. After the scroll the
        // range and calTable_ belong to another tank, and the point would be checked against the
        // wrong table.
        list->BeforeScroll = Unsuspended(dm, [this](TConfigTable&) {
            if (TConfigTable* cal = dm_.Table("tblCalTab");
                cal && (cal->State() == TDataSetState::dsEdit || cal->State() == TDataSetState::dsInsert))
                cal->Post();
        });
        list->AfterScroll = Unsuspended(dm, [this](TConfigTable&) { LoadCalibrationOfTank(); });
    }
    if (TConfigTable* cal = dm.Table("tblCalTab")) {
        // SetRange needs this index, and its order by level is what lets a row number serve as an
        // index into calTable_.
        cal->SetIndexFieldNames("TankNo;Level");
        cal->OnNewRecord = Unsuspended(dm, [this](TConfigTable& c) {
            c.FieldByName("TankNo").SetAsInteger(SelectedTank());
            // The new point is proposed 10 above the highest one, so a table ending at 250 offers
            // 260.
            c.FieldByName("Level").SetAsInteger(calTable_.MaxLevel() + 10);
        });
        cal->BeforePost = Unsuspended(dm, [this](TConfigTable& c) { CalPointBeforePost(c); });
        cal->AfterPost = Unsuspended(dm, [this](TConfigTable& c) { CalPointAfterPost(c); });
        // The point leaves memory before the row goes, while RecNo still names it; afterwards the
        // number would belong to the next row. RecNo counts from 1 and the points from 0.
        cal->BeforeDelete = Unsuspended(dm, [this](TConfigTable& c) {
            const int index = c.RecNo() - 1;
            if (index >= 0 && index < calTable_.Count())
                calTable_.Delete(index);
        });
        cal->AfterDelete = Always([this](TConfigTable&) { dm_.Marks().MarkListChanged("CalTablesVer"); });
        // The slope is worked out from calTable_ each time the cell is drawn. A negative result
        // means there is none to show and leaves the cell blank.
        if (db::TField* delta = cal->FindField("DeltaHV"))
            delta->OnGetText = [this](db::TField& f, std::string& text, bool) {
                const double slope = calTable_.Slope(f.DataSet()->RecNo() - 1);
                text = slope < 0 ? "" : rtl::FormatFloat("0.0", slope);
            };
    }
    // The list may already stand on a tank when the handlers are set, and no scroll would announce
    // it.
    LoadCalibrationOfTank();
}

// ---- Products ----

void TForecourtRules::ProductBeforePost(TConfigTable& t)
{
    try {
        for (const char* f : {"ProductCode", "ProductName", "ChoiceChar"})
            TDM::CheckFieldFilled(t.FieldByName(f));
    } catch (const rtl::EAbort&) {
        // The abort is caught only to turn to the page, then passed on, since swallowing it would
        // let the post go through.
        if (ShowPage)
            ShowPage(kProductsPage);
        throw;
    }
    const std::int32_t code = t.FieldByName("ProductCode").AsInteger();
    if (code < 1 || code > 255)
        Refuse("Код нефтепродукта должен быть целым числом от 1 до 255", kProductsPage);
    // Spaces and case are ignored and only the first character counts: " ab" is stored as "A". A
    // Cyrillic letter fails the range test, as its UTF-8 bytes lie outside A to Z.
    const std::string choice = rtl::text::Upper(rtl::text::Trim(t.FieldByName("ChoiceChar").AsString()));
    if (choice.empty() || choice[0] < 'A' || choice[0] > 'Z')
        Refuse("Клавиша выбора должна быть буквой латинского алфавита", kProductsPage);
    const std::string letter = choice.substr(0, 1);
    if (!t.FieldByName("VAT").IsNull()) {
        const double vat = t.FieldByName("VAT").AsFloat();
        if (vat < 0 || vat > 100)
            Refuse("Неправильное значение НДС", kProductsPage);
    }
    const bool inserting = Inserting(t);
    const rtl::Variant stored = t.FieldByName("ProductCode").OldValue();
    // An inserted row has no stored code and gets -1, which no valid code equals, so its code is
    // always looked up below.
    const std::int32_t oldCode = inserting || stored.IsNull() || stored.IsEmpty() ? -1 : rtl::VarToInt(stored);
    // Another row: any row but the one being edited (found by its stored code).
    const std::string others = inserting ? std::string() : data::FormatSQL(" AND ProductCode <> %d", {oldCode});
    // An unchanged code is not looked up, because the query would find the row itself.
    if (code != oldCode && dbx::ExistsInTable("products", data::FormatSQL("ProductCode = %d", {code})))
        Refuse("Повторяющийся код нефтепродукта", kProductsPage);
    if (dbx::ExistsInTable("products", data::FormatSQL("ChoiceChar = '%s'", {letter}) + others))
        Refuse("Повторяющаяся клавиша выбора НП.", kProductsPage);
    if (dbx::ExistsInTable("products",
                           data::FormatSQL("ProductName = '%s'", {t.FieldByName("ProductName").AsString()}) + others))
        Refuse("Повторяющееся наименование НП.", kProductsPage);
    // The guard comes first: once it refuses a code used in the open shift, no tank has been
    // touched. Recoding 3 to 5 then moves the tanks from 3 to 5, so they keep pointing at this
    // product.
    if (!inserting && oldCode != code) {
        dm_.Marks().GuardCode(dm_.Marks().ShiftProductCodes(), oldCode,
                              "Изменять код этого НП при открытой смене нельзя.");
        dbx::ExecSQL(data::FormatSQL("UPDATE tanks SET ProductCode = %d WHERE ProductCode = %d", {code, oldCode}));
        if (ProductRecoded)
            ProductRecoded(oldCode, code);
    } else if (inserting && ProductAdded) {
        ProductAdded(code, t.FieldByName("ProductName").AsString());
    }
    // Written last, so a refused row keeps what the user typed.
    t.FieldByName("ChoiceChar").SetAsString(letter);
}

void TForecourtRules::ProductBeforeDelete(TConfigTable& t)
{
    // Ends the delete without a message of its own while a shift is open.
    if (dm_.Marks().ShiftOpen())
        Cancel();
    const std::int32_t code = IntOf(t.FieldByName("ProductCode"));
    rtl::Variant tank;
    dbx::SelectTableValue("tanks", "TankNo", data::FormatSQL("ProductCode = %d", {code}), tank);
    // A product still chosen for a tank stays; the message names one such tank, and the user is
    // not asked to confirm what cannot be done.
    if (!tank.IsNull() && !tank.IsEmpty())
        core::ErrAbortF("Удаление нефтепродукта невозможно. Нефтепродукт %s выбран для резервуара №%d.",
                        {t.FieldByName("ProductName").AsString(), rtl::VarToInt(tank)}, "Ошибка");
    if (!core::WarnConfirm("Удалить нефтепродукт?", "Подтвердите"))
        Cancel();
    // Runs after the last point at which the delete can be refused here, so a "Нет" leaves the
    // product's coupon series in place.
    dbx::ExecSQL(data::FormatSQL("delete from CouponSeries where ProductCode=%d", {code}));
    if (ProductRemoved)
        ProductRemoved(code);
}

void TForecourtRules::ProductTableChanged()
{
    if (TConfigTable* tanks = dm_.Table("tblTanks"); tanks && tanks->Active()) {
        // Refreshing can lose the current row, so the user's place is restored, if that row still
        // exists. The refresh is needed because recoding a product updates the tanks by SQL,
        // behind the table's back.
        const db::TBookmark mark = tanks->GetBookmark();
        tanks->Refresh();
        if (tanks->BookmarkValid(mark))
            tanks->GotoBookmark(mark);
    }
    dm_.Marks().MarkListChanged("ProdTableVer");
    dm_.FillCouponDiscountProducts();
}

// ---- Tanks ----

void TForecourtRules::TankBeforePost(TConfigTable& t)
{
    if (t.FieldByName("ProductCode").IsNull())
        Refuse("Не выбран НП", kTanksPage);
    if (t.FieldByName("TankNo").IsNull())
        Refuse("Не введен номер резервуара", kTanksPage);
    const std::int32_t tankNo = t.FieldByName("TankNo").AsInteger();
    if (tankNo < 1 || tankNo > 255)
        Refuse("Номер резервуара должен быть целым числом от 1 до 255", kTanksPage);
    // A null list is passed as an empty text, which means no further channels and is accepted.
    const std::string fault = AdditionalChannelsFault(
        t.FieldByName("AdditionalCCDChannels").IsNull() ? "" : t.FieldByName("AdditionalCCDChannels").AsString(),
        t.FieldByName("CCDChannel"));
    if (!fault.empty())
        Refuse(fault, kTanksPage);
    const bool inserting = Inserting(t);
    if (!inserting) {
        rtl::Variant stored;
        // The product is compared with the one stored under this tank number. A different fuel
        // makes the shift sales computed so far invalid; if nothing is stored under the number
        // there is nothing to compare.
        dbx::SelectTableValues("Tanks", "ProductCode", data::FormatSQL("TankNo=%d", {tankNo}), stored);
        if (!stored.IsNull() && !stored.IsEmpty() && rtl::VarToInt(stored) != t.FieldByName("ProductCode").AsInteger())
            dm_.Marks().SetShiftSalesValid(false);
    }
    const double relativeError =
        t.FieldByName("RelativeMeasurementError").IsNull() ? 0 : t.FieldByName("RelativeMeasurementError").AsFloat();
    const double pipelineVolume = t.FieldByName("PipelineVolume").IsNull() ? 0 : t.FieldByName("PipelineVolume").AsFloat();
    const bool disableManualInput =
        !t.FieldByName("DisableManualInput").IsNull() && t.FieldByName("DisableManualInput").AsBoolean();
    // A new tank counts as a change in itself. For an edited one, the version moves only if one of
    // the three values differs from what BeforeEdit remembered, so changing some other column does
    // not touch it.
    if (inserting || relativeError != relativeError_ || pipelineVolume != pipelineVolume_ ||
        disableManualInput != disableManualInput_)
        dm_.Marks().MarkListChanged("TankParamsVer");
    if (disableManualInput != disableManualInput_)
        LogTankChange(rtl::Format("Значение флага \"Запретить ручной ввод\" для резервуара %d установлено в %s",
                                  {tankNo, disableManualInput ? "True" : "False"}));
}

void TForecourtRules::LogTankChange(const std::string& line)
{
    // The log is opened at the first line to be written and kept, so tanksLogFolder has to be set
    // before then; a later change has no effect.
    if (!tanksLog_) {
        const std::string name =
            tanksLogFolder.empty() ? std::string("TanksChanges.log") : tanksLogFolder + "/TanksChanges.log";
        tanksLog_ = core::TLogFile::Open(name, core::kUnlimitedLogSize, true, true, false);
    }
    tanksLog_->Log("", line);
}

void TForecourtRules::TankBeforeDelete(TConfigTable& t)
{
    if (dm_.Marks().ShiftOpen())
        Cancel();
    if (!core::WarnConfirm("Удалить резервуар?", "Подтвердите"))
        Cancel();
    // Reached only once the shift is closed and the user has agreed, as the deletions are made by
    // direct SQL.
    DeleteTankReferences(IntOf(t.FieldByName("TankNo")));
}

void TForecourtRules::DeleteTankReferences(std::int32_t n)
{
    // With the handlers suspended the dependent rows are left as they are.
    if (dm_.HandlersSuspended())
        return;
    // The calibration points go with the tank, but its pumps stay and merely lose the reference.
    // CheckPumps then holds the pumps page until such a pump has a main tank again.
    dbx::ExecSQL(data::FormatSQL("DELETE FROM ctbl WHERE TankNo = %d", {n}));
    dbx::ExecSQL(data::FormatSQL("UPDATE Pumps SET TankNo = NULL WHERE TankNo = %d", {n}));
    dbx::ExecSQL(data::FormatSQL("UPDATE Pumps SET SecondaryTankNo = NULL WHERE SecondaryTankNo = %d", {n}));
    // The pumps were changed by SQL, so an open table would go on showing the old tank.
    if (TConfigTable* pumps = dm_.Table("tblPumps"); pumps && pumps->Active())
        pumps->Refresh();
}

// ---- Pumps ----

void TForecourtRules::PumpBeforePost(TConfigTable& t)
{
    if (t.FieldByName("PumpNo").IsNull())
        Refuse("Не задано значение для поля \"" + t.FieldByName("PumpNo").DisplayLabel() + "\"", kPumpsPage);
    const std::int32_t pumpNo = t.FieldByName("PumpNo").AsInteger();
    if (pumpNo < 1 || pumpNo > 255)
        Refuse("Номер ТРК должен быть целым числом от 1 до 255", kPumpsPage);
    // Only a text that yields no numbers at all is refused here; whether the tanks exist, repeat
    // or hold the same fuel is checked by CheckPumps.
    if (db::TField* extra = t.FindField("ExtraTankNumbersEx"); extra && !extra->IsNull() &&
                                                               serial::StrToIntList(extra->AsString()).empty())
        core::ErrAbort("Неправильный список дополнительных резервуаров. Введите номера дополнительных резервуаров "
                       "через точку с запятой, например: 1;2;3",
                       "Ошибка");
    // A missing digit count is taken as 7, and values outside 1 to 18 are brought to the nearer
    // end for this calculation; the field itself is not changed.
    const std::int32_t digits = std::clamp(IntOf(t.FieldByName("CounterDigits"), 7), 1, 18);
    double largest = 1;
    // The largest reading is ten to the power of digits, less one: 6 digits give 999999.
    for (int i = 0; i < digits; ++i)
        largest *= 10;
    largest -= 1;
    rtl::Variant initial;
    dbx::SelectTableValue("PumpStat", "InitialCounter", data::FormatSQL("PumpNo=%d", {pumpNo}), initial);
    const double counter = initial.IsNull() || initial.IsEmpty() ? 0 : rtl::VarToDouble(initial);
    // An initial counter of 1234567 does not fit 6 digits, so the user is asked; a "Нет" aborts
    // the post without a message. A pump with no stored counter reads as 0 and passes.
    if (counter > largest &&
        !core::WConfirm(rtl::Format("Введено неправильное количество разрядов счетчика ТРК: начальный счетчик %s "
                                    "больше максимального значения счетчика %s. Действительно установить количество "
                                    "разрядов счетчика в %d?",
                                    {rtl::FormatFloat("0.##", counter), rtl::FormatFloat("0.##", largest),
                                     IntOf(t.FieldByName("CounterDigits"), 7)}),
                        "Подтвердите", false))
        Cancel();
}

void TForecourtRules::PumpBeforeDelete(TConfigTable&)
{
    // As with tanks and products, an open shift ends the delete before the question is put.
    if (dm_.Marks().ShiftOpen())
        Cancel();
    if (!core::WarnConfirm("Удалить ТРК?", "Подтвердите"))
        Cancel();
    dm_.Marks().SetShiftSalesValid(false);
}

// ---- Calibration points ----

void TForecourtRules::LoadCalibrationOfTank()
{
    TConfigTable* cal = dm_.Table("tblCalTab");
    // Cleared before anything can return, so a closed table or no selected tank leaves no points
    // of the previous tank behind.
    calTable_.Clear();
    if (!cal || !cal->Active())
        return;
    cal->DisableControls();
    try {
        const std::int32_t tank = SelectedTank();
        if (tank < 0) {
            // Without a tank the range is lifted and calTable_ stays empty.
            cal->CancelRange();
        } else {
            // The range fixes the tank and lets the level run from -1 to 1000000, which takes in
            // the tank's points within those bounds. Walking it in index order fills calTable_ in
            // the order of the rows.
            cal->SetRange({rtl::Variant(tank), rtl::Variant(-1)}, {rtl::Variant(tank), rtl::Variant(1000000)});
            for (cal->First(); !cal->Eof(); cal->Next())
                calTable_.AddPoint(IntOf(cal->FieldByName("Level")), IntOf(cal->FieldByName("Volume")));
            cal->First();
        }
    } catch (...) {
        // The controls are switched back on before the error travels further; otherwise the grid
        // would stay frozen.
        cal->EnableControls();
        throw;
    }
    cal->EnableControls();
}

void TForecourtRules::CalPointBeforePost(TConfigTable& c)
{
    const bool inserting = Inserting(c);
    if (c.FieldByName("Level").IsNull())
        core::ErrAbort("Не задана высота.", "Ошибка");
    if (c.FieldByName("Volume").IsNull()) {
        if (!inserting)
            core::ErrAbort("Не задан объем.", "Ошибка");
        // A new point without a volume is given up quietly: the first call discards the inserted
        // row, the second aborts the post that was under way. In an existing point the missing
        // volume is an error, as dropping the edit would hide it.
        c.Cancel();
        Cancel();
    }
    std::string message;
    // CheckPoint gets the place of the point being edited, or -1 for a new one, which has no place
    // yet.
    const int index = inserting ? -1 : c.RecNo() - 1;
    if (!calTable_.CheckPoint(index, c.FieldByName("Level").AsInteger(), c.FieldByName("Volume").AsInteger(), message))
        core::ErrAbort(message, "Ошибка");
    // Handed to CalPointAfterPost, because after the post the row is no longer in its insert state
    // and a changed level may have moved it. It is set only once the point has passed.
    editedPoint_ = index;
}

void TForecourtRules::CalPointAfterPost(TConfigTable& c)
{
    const std::int32_t level = c.FieldByName("Level").AsInteger();
    const std::int32_t volume = c.FieldByName("Volume").AsInteger();
    // Row 3 was remembered as index 2 and is overwritten there; a new point, remembered as -1, is
    // added instead.
    if (editedPoint_ >= 0 && editedPoint_ < calTable_.Count())
        calTable_.SetPoint(editedPoint_, level, volume);
    else
        calTable_.AddPoint(level, volume);
    editedPoint_ = -1;
    dm_.Marks().MarkListChanged("CalTablesVer");
}

void TForecourtRules::ExportCalibrationTable(const std::string& fileName)
{
    // The file is written from calTable_, which learns of a pending point only when that is
    // posted. If the post is refused, the abort also ends the export.
    if (TConfigTable* cal = dm_.Table("tblCalTab");
        cal && (cal->State() == TDataSetState::dsEdit || cal->State() == TDataSetState::dsInsert))
        cal->Post();
    // An empty table writes no file.
    if (calTable_.Count() > 0)
        calTable_.SaveToFile(fileName);
}

// Replaces the selected tank's points with those of a file. Returns false with the old points
// untouched when no tank is selected, the unit question is cancelled or the file is faulty; a
// database error is rolled back and passed on.
bool TForecourtRules::ImportCalibrationTable(const std::string& fileName)
{
    const std::int32_t tank = SelectedTank();
    if (tank < 0)
        return false;
    // Without the question both factors stay 1, so the file's numbers are taken as they are.
    double heightFactor = 1.0, volumeFactor = 1.0;
    if (AskCalibrationUnits && !AskCalibrationUnits(heightFactor, volumeFactor))
        return false;
    TConfigTable* cal = dm_.Table("tblCalTab");
    // A pending point belongs to the table about to be replaced, so it is dropped rather than
    // posted. This waits until the units are confirmed, so backing out of that question keeps the
    // edit.
    if (cal && (cal->State() == TDataSetState::dsEdit || cal->State() == TDataSetState::dsInsert))
        cal->Cancel();
    // The file is read and validated apart from calTable_, so a bad file leaves both the memory
    // copy and the stored points alone.
    devices::TCalibratingTable loaded;
    try {
        loaded = devices::TCalibratingTable::CreateFromFile(fileName, heightFactor, volumeFactor);
        loaded.Validate();
    } catch (const std::exception& e) {
        core::ShowError(std::string("Ошибка в загружаемой таблице: ") + e.what(), "Ошибка");
        return false;
    }
    // The stored points are replaced in one transaction, so a failure on the
    // way leaves the tank's old table whole.
    dbx::StartTransaction();
    try {
        dbx::ExecSQL(data::FormatSQL("DELETE FROM ctbl WHERE TankNo = %d", {tank}));
        for (const devices::TCalibrationPoint& p : loaded.Points())
            dbx::ExecSQL(data::FormatSQL("INSERT INTO ctbl (TankNo, Level, Volume) VALUES (%d, %d, %d)",
                                         {tank, p.Level, p.Volume}));
        dbx::Commit();
    } catch (...) {
        dbx::Rollback();
        throw;
    }
    // Taken over only after the commit, so a rollback leaves memory and database agreeing on the
    // old points.
    calTable_ = std::move(loaded);
    if (cal) {
        cal->DisableControls();
        // The rows were replaced by SQL, so the dataset has to read them again; it then starts at
        // the first point, with the controls off so the grid does not flicker.
        cal->Refresh();
        cal->First();
        cal->EnableControls();
    }
    dm_.Marks().MarkListChanged("CalTablesVer");
    return true;
}

}  // namespace configurator
