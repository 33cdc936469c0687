/*
 * Backs the products, tanks and pumps pages with direct SQL over the process's database, apart
 * from the few functions that work on the current row of a dataset. The page checks run their
 * queries in a fixed order and stop at the first fault, which they describe in the failure they
 * fill in; CheckPumps ends by calling CheckPumpDuplicates. Since the queries see stored rows, an
 * edit still pending in a grid does not count until it is posted. The bulk setters read one row
 * back from the table and write its settings over the others, so that row has to be posted first
 * too.
 */
#include "configurator/app/forecourt_pages_logic.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/base/money/fiscal_defs.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/db_adapter.h"
#include "devices/serial/app_utils.h"
#include "platform/db/dataset.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;

namespace {

// A variant that was never assigned counts as null, so a lookup result left untouched reads as
// absent too.
bool IsNull(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }

// Columns go by their position in the SELECT list, so reordering a query means renumbering its
// readers.
rtl::Variant At(const std::unique_ptr<data::TArrayRecordSet>& rs, std::int32_t row, int column)
{
    return rs->GetRowFieldByIndexOrName(row, rtl::Variant(column));
}

// Null becomes 0 here; where the difference matters, the caller tests At with IsNull first.
int IntAt(const std::unique_ptr<data::TArrayRecordSet>& rs, std::int32_t row, int column)
{
    const rtl::Variant v = At(rs, row, column);
    return IsNull(v) ? 0 : rtl::VarToInt(v);
}

// Gives text to paste into a SET clause: the number, or whenNull as it stands, so the caller
// chooses between the word NULL and a literal such as 0.
std::string SqlNumberOrNull(const rtl::Variant& v, const char* whenNull)
{
    return IsNull(v) ? whenNull : std::to_string(rtl::VarToInt(v));
}

}  // namespace

std::vector<TProductSortItem> LoadProductSortList()
{
    std::vector<TProductSortItem> list;
    // SortOrder is selected for the ordering alone; afterwards the place in the list stands for
    // it, and StoreProductSortOrder writes the places back.
    auto rs = dbx::OpenRecordSet("select ProductCode, ProductName, SortOrder from products order by SortOrder");
    for (std::int32_t r = 0; r < rs->GetRowCount(); ++r) {
        const rtl::Variant name = At(rs, r, 1);
        list.push_back({IntAt(rs, r, 0), IsNull(name) ? std::string() : rtl::VarToStr(name)});
    }
    return list;
}

int MoveProductSortItem(std::vector<TProductSortItem>& list, int index, bool up)
{
    const int to = up ? index - 1 : index + 1;
    // Both the item and its destination must lie inside the list. With three items, index 2 moved
    // down would go to 3, so 2 comes back and nothing is swapped; an empty list fails the same
    // test.
    if (index < 0 || index >= static_cast<int>(list.size()) || to < 0 || to >= static_cast<int>(list.size()))
        return index;
    std::swap(list[static_cast<std::size_t>(index)], list[static_cast<std::size_t>(to)]);
    return to;
}

void StoreProductSortOrder(const std::vector<std::int32_t>& codes)
{
    // One update per code: {7, 3} gives product 7 the order 0 and product 3 the order 1.
    for (std::size_t i = 0; i < codes.size(); ++i)
        dbx::UpdateTable("products", data::FormatSQL("SortOrder = %d", {static_cast<std::int32_t>(i)}),
                         data::FormatSQL("ProductCode = %d", {codes[i]}));
}

int AgentKindOfProduct(const db::TDataSet& products)
{
    const db::TField& f = products.FieldByName("AgentAttribute");
    const int mask = f.IsNull() ? 0 : f.AsInteger();
    // The range is tested before the cast to one byte; otherwise 0x101 would shrink to 1 and could
    // pass for a real mask.
    if (mask < 0 || mask > 0xFF)
        return -1;
    // The first kind whose mask matches wins. A null attribute was read as 0 above and goes
    // through the same comparison.
    for (int kind = 0; kind < core::kAgentAttributeIndexCount; ++kind)
        if (core::IsAgentAttributeMask(kind, static_cast<std::uint8_t>(mask)))
            return kind;
    return -1;
}

void StoreAgentKind(db::TDataSet& products, int kind)
{
    // Fields can be set only in an edit or insert state. A row already in one keeps its pending
    // values, and the post is left to the caller.
    if (products.State() != db::TDataSetState::dsEdit && products.State() != db::TDataSetState::dsInsert)
        products.Edit();
    db::TField& attribute = products.FieldByName("AgentAttribute");
    if (kind < 0)
        attribute.Clear();
    else
        attribute.SetAsInteger(core::AgentAttributeMask(kind));
    // The field is read back after the assignment, so a cleared attribute and a kind whose mask is
    // 0 both drop the contractor.
    if (attribute.IsNull() || attribute.AsInteger() == 0)
        products.FieldByName("AgentOwnerContractorID").Clear();
}

std::string DevicePortText(std::int32_t port)
{
    // Numbers outside this range are serial ports counted from 0, so 0 gives "COM1" and 4 gives
    // "COM5". A number inside it is itself the ID of the device row to look up.
    if (port < 0x1000000 || port > 0x1FFFFFF)
        return "COM" + std::to_string(port + 1);
    rtl::Variant address;
    dbx::SelectTableValue("Vexa7Devices", "IpAddress", data::FormatSQL("ID = %d", {port}), address);
    // A row without an address ends here as well as an unknown ID.
    if (IsNull(address))
        throw rtl::Exception("Не задан IP-адрес коммутатора");
    return rtl::VarToStr(address);
}

std::string TankTypeText(int tankType)
{
    return tankType == 0 ? "Емкость" : tankType == 1 ? "Трубопровод" : std::to_string(tankType);
}

bool IsGreyTankCell(int tankType, const std::string& column)
{
    return tankType == 1 && (column == "DefaultWaterLevel" || column == "DeadRemainder" || column == "PipelineVolume");
}

std::string CalibrationExportFileName(std::int32_t tankNo)
{
    return "Резервуар" + std::to_string(tankNo) + " - Градуировочная таблица.txt";
}

bool CheckTanks(TExitCheckFailure& failure)
{
    // The port and channel are required only of tanks whose type is 0 or null and whose gauge type
    // is set to something other than 0 or 1.
    auto ports = dbx::OpenRecordSet(
        "SELECT TankNo, LmComNumber, LmComChannel FROM tanks WHERE ((LmType IS NOT NULL) AND (LmType <> 0) AND "
        "(LmType <> 1))  AND ((LmComNumber IS NULL) OR (LmComChannel IS NULL))  AND (TankType is null or "
        "TankType=0)");
    if (ports->GetRowCount() > 0) {
        const int tank = IntAt(ports, 0, 0);
        // When both values are missing the port is reported first; the channel follows on the next
        // check.
        const bool noPort = IsNull(At(ports, 0, 1));
        failure = {kTankPage, noPort ? "LmComNumber" : "LmComChannel",
                   "Для резервуара №" + std::to_string(tank) +
                       (noPort ? " не задан СОМ-порт уровнемера" : " не задан СОМ-канал уровнемера"),
                   tank};
        return false;
    }
    // The tanks are joined with themselves to find two on one gauge type, port, channel and gauge
    // channel number. A null LmChannelNo stands for the tank's own number: if tank 2 has none and
    // tank 5 has 2, the pair A = 5, B = 2 matches through A.LmChannelNo = B.TankNo. Nulls in the
    // other compared columns match nothing, as SQL equality with null is never true.
    auto shared = dbx::OpenRecordSet(
        "SELECT A.TankNo, B.TankNo FROM tanks A, tanks B WHERE (A.TankNo <> B.TankNo) AND (A.LmType = B.LmType) AND "
        "(A.LmComNumber = B.LmComNumber) AND (A.LmComChannel = B.LmComChannel) AND ((A.LmChannelNo = B.LmChannelNo) "
        "OR ((A.LmChannelNo IS NOT NULL) AND (B.LmChannelNo IS NULL or B.LmChannelNo=B.TankNo) AND (A.LmChannelNo = "
        "B.TankNo)))");
    if (shared->GetRowCount() > 0) {
        const int a = IntAt(shared, 0, 0), b = IntAt(shared, 0, 1);
        failure = {kTankPage, "LmChannelNo",
                   rtl::Format("Резервуары %d и %d не могут быть подключены к одному каналу уровнемера", {a, b}), a};
        return false;
    }
    return true;
}

bool CheckPumps(TExitCheckFailure& failure)
{
    // The stored field and the grid column are kept apart because the driver and port are focused
    // through their name columns, DriverName and ComName.
    const struct {
        const char* field;
        const char* column;
        const char* title;
    } required[] = {
        {"SideNumber", "SideNumber", "Сто- рона"}, {"PhysAddr", "PhysAddr", "Адрес"}, {"NozzleNo", "NozzleNo", "Пист."},
        {"Driver", "DriverName", "Драйвер"},      {"ComNumber", "ComName", "COM"},
    };
    // The order of the table decides which gap is reported: a missing side on pump 9 comes before
    // a missing address on pump 1.
    for (const auto& r : required) {
        auto rs = dbx::OpenRecordSet(std::string("SELECT PumpNo FROM pumps WHERE ") + r.field +
                                     " IS NULL ORDER BY PumpNo");
        if (rs->GetRowCount() > 0) {
            failure = {kPumpPage, r.column, std::string("Не задано значение для поля \"") + r.title + "\"",
                       IntAt(rs, 0, 0)};
            return false;
        }
    }
    // Counting the matching tanks catches a null TankNo as well as an unknown one, since null
    // equals no tank number.
    auto noTank = dbx::OpenRecordSet(
        "SELECT PumpNo FROM pumps WHERE (SELECT COUNT(*) FROM TANKS WHERE Tanks.TankNo = Pumps.TankNo) = 0 ORDER BY "
        "PumpNo");
    if (noTank->GetRowCount() > 0) {
        failure = {kPumpPage, "TankNo", "Неправильный номер резервуара", IntAt(noTank, 0, 0)};
        return false;
    }
    // A tank without a product is entered with 0, so it still counts as existing when the further
    // tanks are looked up.
    std::map<int, int> productOfTank;
    {
        auto tanks = dbx::OpenRecordSet("SELECT TankNo, ProductCode FROM tanks");
        for (std::int32_t r = 0; r < tanks->GetRowCount(); ++r)
            productOfTank[IntAt(tanks, r, 0)] = IntAt(tanks, r, 1);
    }
    std::string mixed;
    auto extras = dbx::OpenRecordSet(
        "select pumpno, TankNo, ExtraTankNumbersEx from pumps where ExtraTankNumbersEx is not null order by PumpNo");
    for (std::int32_t r = 0; r < extras->GetRowCount(); ++r) {
        const int pump = IntAt(extras, r, 0), tank = IntAt(extras, r, 1);
        const std::vector<std::int32_t> list = serial::StrToIntList(rtl::VarToStr(At(extras, r, 2)));
        bool otherFuel = false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const int extra = list[i];
            std::string fault;
            if (extra == tank)
                fault = "Номер дополнительного резервуара такой же, как и у основного";
            else if (!productOfTank.count(extra))
                fault = "Неправильный номер дополнительного резервуара: " + std::to_string(extra);
            else if (std::find(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, list.end(), extra) != list.end())
                fault = "Повторяющийся номер дополнительного резервуара: " + std::to_string(extra);
            if (!fault.empty()) {
                failure = {kPumpPage, "ExtraTankNumbersEx", fault, pump};
                return false;
            }
            // Both keys are in the map by now: the extra tank passed the count test and the main
            // tank passed the query above. Without those checks the lookup would insert a product
            // 0.
            otherFuel = otherFuel || productOfTank[extra] != productOfTank[tank];
        }
        // A difference in fuel is collected rather than refused, so the user answers one question
        // for all pumps, after the outright faults have been ruled out.
        if (otherFuel)
            mixed += "Пистолет №" + std::to_string(pump) + ": несовпадающие нефтепродукты у основного и " +
                     (list.size() == 1 ? "дополнительного резервуара" : "дополнительных резервуаров") + "\r\n";
    }
    if (!mixed.empty() && !core::WarnConfirm(mixed + "\r\n" + "Подтверждаете?", "Подтвердите")) {
        failure = {kPumpPage, "ExtraTankNumbersEx", "", 0};
        return false;
    }
    return CheckPumpDuplicates(failure);
}

bool CheckPumpDuplicates(TExitCheckFailure& failure)
{
    // Two pumps on the same driver, address, nozzle, port and channel cannot be told apart. Driver
    // 0 is exempt, and a null in a compared column keeps a pair from matching. Each pair comes up
    // both ways round; the sort puts the lowest pump number first.
    auto same = dbx::OpenRecordSet(
        "SELECT a.PumpNo, b.PumpNo FROM pumps a, pumps b WHERE (a.PumpNo <> b.PumpNo) AND (a.Driver = b.Driver) AND "
        "(a.Driver <> 0) AND (a.PhysAddr = b.PhysAddr) AND (a.NozzleNo = b.NozzleNo) AND (a.ComNumber = b.ComNumber) "
        "AND (a.ComChannel = b.ComChannel) ORDER BY a.PumpNo, b.PumpNo");
    if (same->GetRowCount() > 0) {
        const int a = IntAt(same, 0, 0), b = IntAt(same, 0, 1);
        failure = {kPumpPage, "PhysAddr",
                   "У ТРК № " + std::to_string(a) + " и ТРК № " + std::to_string(b) +
                       " повторяющиеся комбинации адреса/пистолета.",
                   a};
        return false;
    }
    // Sharing a side and a tank may be intended, so it is a question. It names the first pair
    // found, and a "Да" accepts the page as a whole.
    auto sides = dbx::OpenRecordSet(
        "SELECT a.PumpNo, b.PumpNo FROM pumps a, pumps b WHERE (a.PumpNo <> b.PumpNo)  AND (a.SideNumber = "
        "b.SideNumber)  AND (a.TankNo = b.TankNo) ORDER BY a.PumpNo, b.PumpNo");
    if (sides->GetRowCount() > 0) {
        const int a = IntAt(sides, 0, 0), b = IntAt(sides, 0, 1);
        if (!core::Confirm("У ТРК № " + std::to_string(a) + " и ТРК № " + std::to_string(b) +
                               " повторяющиеся комбинации стороны/резервуара. Это правильно?",
                           "Подтвердите")) {
            failure = {kPumpPage, "SideNumber", "", a};
            return false;
        }
    }
    return true;
}

void PropagateLmDriverParams(std::int32_t tankNo)
{
    auto rs = dbx::OpenRecordSet(data::FormatSQL(
        "SELECT LmType, LmComNumber, LmComChannel, LmParams FROM tanks WHERE TankNo = %d", {tankNo}));
    if (rs->GetRowCount() == 0)
        return;
    // The parameters are copied as text while the three numbers may be the bare word NULL, hence
    // the two formatting calls joined into one SET list. Null parameters are written as an empty
    // string.
    const rtl::Variant params = At(rs, 0, 3);
    dbx::UpdateTable("Tanks",
                     rtl::Format("LmType = %s, LmComNumber = %s, LmComChannel = %s, ",
                                 {SqlNumberOrNull(At(rs, 0, 0), "NULL"), SqlNumberOrNull(At(rs, 0, 1), "NULL"),
                                  SqlNumberOrNull(At(rs, 0, 2), "NULL")}) +
                         data::FormatSQL("LmParams = '%s' ", {IsNull(params) ? std::string() : rtl::VarToStr(params)}),
                     "");
}

std::int32_t PumpParamsProductCode(db::TDataSet& row)
{
    // The order here is the order of complaint. A column absent from the dataset counts as unset
    // and is named by its field name, as it has no display name.
    for (const char* name : {"TankNo", "Driver", "PumpNo", "SideNumber", "PhysAddr", "NozzleNo", "ComNumber", "ComChannel"}) {
        db::TField* f = row.FindField(name);
        if (!f || f->IsNull())
            throw rtl::Exception(rtl::Format("Не задано значение поля %s", {f ? f->DisplayName() : std::string(name)}));
    }
    rtl::Variant product;
    dbx::SelectValue(rtl::Format("select ProductCode from tanks where TankNo = %d", {row.FieldByName("TankNo").AsInteger()}),
                     product);
    // An unknown tank and a tank without a product end with the same message.
    if (IsNull(product))
        throw rtl::Exception("Не задан резервуар");
    return rtl::VarToInt(product);
}

void PropagatePumpDriverParams(std::int32_t pumpNo)
{
    auto rs = dbx::OpenRecordSet(data::FormatSQL(
        "SELECT CounterDigits, ComNumber, Driver, DriverParams, ComChannel FROM pumps WHERE PumpNo = %d", {pumpNo}));
    if (rs->GetRowCount() == 0)
        return;
    const rtl::Variant params = At(rs, 0, 3);
    // The parameters go in as one literal, apostrophes and all.
    dbx::UpdateTable("Pumps",
                     rtl::Format("CounterDigits = %s, ComNumber = %s, Driver = %s, ",
                                 {SqlNumberOrNull(At(rs, 0, 0), "NULL"), SqlNumberOrNull(At(rs, 0, 1), "0"),
                                  SqlNumberOrNull(At(rs, 0, 2), "0")}) +
                         data::FormatSQL("DriverParams = '%s'", {IsNull(params) ? std::string() : rtl::VarToStr(params)}),
                     "");
    // Channels from 4 up are left out of the copying in both directions. With channel 2 here,
    // pumps on null or 0 to 3 get 2 and a pump on 5 keeps 5; with channel 4 here no pump's channel
    // changes.
    const rtl::Variant channel = At(rs, 0, 4);
    if (!IsNull(channel) && rtl::VarToInt(channel) < 4)
        dbx::UpdateTable("Pumps", data::FormatSQL("ComChannel = %d", {rtl::VarToInt(channel)}),
                         "ComChannel IS NULL OR ComChannel < 4");
}

}  // namespace configurator
