/*
 * Copies the tank settings and the station's waiting time out of the data module's tables into
 * plain rows, and writes them back on request. The constructor fills the rows, the caller edits
 * them freely, and Save checks the time before it touches a table. Nothing is written between
 * those two calls, so dropping the object discards the edits.
 */
#include "configurator/app/collect_grad_data_params.h"

#include "configurator/app/config_dm.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/db_adapter.h"
#include "platform/db/field.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace {

bool BoolOf(const db::TField& f) { return !f.IsNull() && f.AsBoolean(); }

}  // namespace

TCollectGradDataParams::TCollectGradDataParams(TDM& dm) : dm_(dm)
{
    if (TConfigTable* tanks = dm_.Table("tblTanks"); tanks && tanks->Active()) {
        tanks->CheckBrowseMode();
        for (tanks->First(); !tanks->Eof(); tanks->Next()) {
            TGradDataTankRow r;
            r.TankNo = tanks->FieldByName("TankNo").AsInteger();
            rtl::Variant name;
            // A tank without a product is not looked up and gets an empty name, as does one whose
            // product is not found.
            if (!tanks->FieldByName("ProductCode").IsNull())
                data::dbx::SelectTableValue(
                    "products", "ProductName",
                    data::FormatSQL("ProductCode = %d", {tanks->FieldByName("ProductCode").AsInteger()}), name);
            r.ProductName = name.IsNull() || name.IsEmpty() ? std::string() : rtl::VarToStr(name);
            r.CollectGradData = BoolOf(tanks->FieldByName("CollectGradData"));
            r.DelayPumpStartForCGD = BoolOf(tanks->FieldByName("DelayPumpStartForCGD"));
            const db::TField& max = tanks->FieldByName("MaxRealizationForCGD");
            r.MaxRealizationForCGD = max.IsNull() ? 0 : max.AsInteger();
            rows.push_back(r);
        }
        tanks->First();
    }
    calmLevelMinutes = "20";
    if (TConfigTable* cfg = dm_.Table("tblRudConfig"); cfg && cfg->Active() && !cfg->IsEmpty())
        if (const db::TField& f = cfg->FieldByName("CbrCalmLevelMinutes"); !f.IsNull())
            calmLevelMinutes = std::to_string(f.AsInteger());
}

bool TCollectGradDataParams::ReadOnly() const { return dm_.ViewOnly(); }

void TCollectGradDataParams::Save()
{
    if (dm_.ViewOnly() || rows.empty())
        return;
    const std::string text = rtl::text::Trim(calmLevelMinutes);
    // The limit of three characters keeps std::stoi within range. Anything but digits becomes 0
    // and fails the range test below: " 45 " is stored as 45, while "4.5", "-5" and "121" are
    // refused.
    bool digits = !text.empty() && text.size() <= 3;
    for (char c : text)
        digits = digits && c >= '0' && c <= '9';
    const int minutes = digits ? std::stoi(text) : 0;
    if (minutes < 1 || minutes > 120)
        core::ErrAbort(kBadCalmLevelTimeText, "Ошибка");
    TConfigTable& cfg = *dm_.Table("tblRudConfig");
    cfg.Edit();
    cfg.FieldByName("CbrCalmLevelMinutes").SetAsInteger(minutes);
    cfg.Post();
    TConfigTable& tanks = *dm_.Table("tblTanks");
    tanks.CheckBrowseMode();
    const bool wasOnRow = !tanks.IsEmpty();
    // Locate moves the table's cursor, so the current tank number is kept and looked up again at
    // the end.
    const std::int32_t current = wasOnRow ? tanks.FieldByName("TankNo").AsInteger() : 0;
    for (const TGradDataTankRow& r : rows) {
        // A tank that has gone since the rows were read is passed over and the others are still
        // saved.
        if (!tanks.Locate("TankNo", rtl::Variant(r.TankNo), {}))
            continue;
        tanks.Edit();
        tanks.FieldByName("CollectGradData").SetAsBoolean(r.CollectGradData);
        tanks.FieldByName("DelayPumpStartForCGD").SetAsBoolean(r.DelayPumpStartForCGD);
        tanks.FieldByName("MaxRealizationForCGD").SetAsInteger(r.MaxRealizationForCGD);
        tanks.Post();
    }
    if (wasOnRow)
        tanks.Locate("TankNo", rtl::Variant(current), {});
}

}  // namespace configurator
