// Prices read into the products, the lock of a tank for a fuel delivery,
// measurement ids, the names of payment types and redeemed coupons.
//
// Redeemed coupons must never be lost: "UsedCoupons.dat" is appended under
// an exclusive lock tried for ten seconds, and when it stays locked the
// coupons still go into the event log and the UsedCoupons table, and the
// failure is shown and logged, so the office can tell which file is short.
#include <algorithm>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/rud_event_log.h"
#include "station/data/desk_row.h"
#include "station/data/evts.h"
#include "station/data/exclusive_file.h"
#include "station/data/station_data.h"
#include "station/data/station_counters.h"

namespace station {

namespace {

constexpr const char* kCouponsFile = "UsedCoupons.dat";

// Writes the lowest byte first whatever the machine's own order: 0x1234 in two bytes becomes 34
// 12.
void PutLE(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// ---- names of payment types ----

bool TData::GetPaymentTypeName(std::int32_t id, bool longForm, std::string& text)
{
    // The order of the tests matters, because the single ids and narrower ranges must be taken
    // before the wide card range at the end. When no test fits, the result is false and text keeps
    // what the caller had in it.
    if (id == 0)
        text = "Наличные";
    else if (id == -3)
        text = "Нал со скидкой";
    else if (id == -2)
        text = "ЛНР";
    else if (id == -1 || id == 0x10001)
        text = "ПЕРЕЛИВ";
    else if (id >= 1 && id <= 0xFFFF)
        text = paymentRules_.GetCouponPaymentName(id);
    else if (id == 0x10000)
        text = "Мерник";
    else if (data::IsListPaymentType(id))
        text = longForm ? "Счет №" + std::to_string(id & 0x0FFFFFFF) : std::string("По ведомости");
    else if (id >= 0x40000000 && id <= 0x4FFFFFFF)
        text = "СК №" + std::to_string(id & 0x3FFFFFFF);
    else if (id == 0x50000001)
        text = "Petrol+";
    else if (id > 0x4FFFFFFF && id != 0x7FFFFFFF) {
        // Takes the ids above 0x4FFFFFFF that are left after 0x50000001. Without sources, or when
        // they know no name, the general card name is used.
        const std::string name = paymentSources ? paymentSources->CardPaymentName(id) : std::string();
        text = name.empty() ? std::string("По карте") : name;
    } else
        return false;
    return true;
}

bool TData::GetPaymentTypeReportName(std::int32_t id, std::int32_t terminal, std::string& text)
{
    if (id == 0) {
        text = "Физ. лицо (Нал)";
        return true;
    }
    if (id == -3) {
        text = "Физ. лицо (Нал со скидкой)";
        return true;
    }
    if (data::IsListPaymentType(id)) {
        text = GetListAccountClientName(id);
        return true;
    }
    if (id > 0x4FFFFFFF && id != 0x7FFFFFFF && id != 0x50000001) {
        // The name comes from the terminal and not from the id, so different card ids of one
        // terminal share a name in reports. A missing row or a null name gives the general one.
        const db::TDeskRows rows = connection_.Query("SELECT TermName FROM CardTerms WHERE TermID = ?", {terminal});
        text = rows.Rows.empty() || TRowView(rows, 0).IsNull("TermName") ? std::string("По карте")
                                                                          : TRowView(rows, 0).Text("TermName");
        return true;
    }
    return GetPaymentTypeName(id, true, text);
}

std::string TData::PaymentName(std::int32_t paymentKind)
{
    // The result is not needed: an id without a name leaves text empty, and that is what the
    // caller gets.
    std::string text;
    GetPaymentTypeName(paymentKind, true, text);
    return text;
}

// ---- coupons ----

void TData::RegisterUsedCoupons(std::int32_t couponKind, const terminals::TCouponNumbersRecord& numbers)
{
    // Comes before the option test below, so the event log receives the coupons even when redeemed
    // coupons are not checked; the file and the table do not.
    if (data::TRudEventLog* log = forecourt_->services.eventLog)
        for (std::int32_t i = 0; i < numbers.Count; ++i)
            log->LogCouponUsed(static_cast<std::uint16_t>(numbers.GetTag(i)), numbers.GetNumber(i));
    if (!core::CheckRedeemedCoupons() || numbers.Count == 0)
        return;
    std::string records;
    for (std::int32_t i = 0; i < numbers.Count; ++i) {
        // Each coupon takes six bytes, two for the tag and four for the number. Tag 5 with number
        // 1000 is 05 00 E8 03 00 00.
        PutLE(records, numbers.GetTag(i) & 0xFFFF, 2);
        PutLE(records, static_cast<std::uint32_t>(numbers.GetNumber(i)), 4);
    }
    std::string error;
    // The records go out in a single append, so the file is locked once for the whole group. The
    // call can hold its caller for the full retry time, and a failure does not return: the inserts
    // below still have to run.
    if (!AppendExclusive(shiftServices_.DataFolder() + kCouponsFile, records, TExclusiveRetry{100, 100}, &error)) {
        const std::string text = "Не удалось записать погашенные талоны в файл " + std::string(kCouponsFile) +
                                 " (" + error + "). Талоны записаны в базу данных и журнал событий";
        core::Log("APP", text);
        core::ShowError(text, "Ошибка");
    }
    for (std::int32_t i = 0; i < numbers.Count; ++i)
        InsertUsedCoupon(static_cast<std::int32_t>(numbers.GetTag(i)), numbers.GetNumber(i), -1);
}

TCouponKindNumbering TData::CouponNumbering()
{
    // A kind this station does not know numbers its coupons by its code.
    return [this](std::int32_t code) -> std::optional<bool> {
        // An unknown kind gives a filled optional holding false, not an empty one. The function
        // captures this, so it must not outlive the data module.
        const terminals::TCouponRec* kind = paymentRules_.CouponKind(code);
        return kind && kind->NumberingBySeries;
    };
}

void TData::InsertUsedCoupon(std::int32_t series, std::int32_t number, std::int32_t couponCode)
{
    // The series is cut to 16 bits, the same width the tag has in the file, so 0x10005 is stored
    // as 5. The namespace is spelled out because the member hides the free function of the same
    // name.
    station::InsertUsedCoupon(connection_, static_cast<std::uint16_t>(series), number, couponCode, CouponNumbering());
}

int TData::ImportUsedCouponFiles(const std::string& inboundDir, bool backupRunning)
{
    return station::ImportUsedCouponFiles(connection_, inboundDir, backupRunning, CouponNumbering());
}

// ---- prices ----

std::vector<std::int32_t> TData::LoadProductPrices()
{
    std::vector<std::int32_t> changed;
    for (pumps::TProductState* product : forecourt_->products.Items()) {
        const db::TDeskRows rows =
            connection_.Query("SELECT Price FROM prodstat WHERE ProductCode = ?", {product->Code32()});
        // A product without a row or with a null price keeps the price it has; it is not set to
        // zero.
        if (rows.Rows.empty() || TRowView(rows, 0).IsNull("Price"))
            continue;
        const Currency old = product->GetPrice();
        const Currency price = Currency::FromDouble(TRowView(rows, 0).FloatOr("Price", 0));
        // Both sides are Currency, so the test is made in the type the product holds and not on
        // raw doubles. An equal price is neither set nor logged nor reported as changed.
        if (price == old)
            continue;
        product->SetPrice(price);
        changed.push_back(product->Code32());
        if (data::TRudEventLog* log = forecourt_->services.eventLog)
            log->LogProductPriceChange(static_cast<std::uint8_t>(product->Code32()), old, price);
    }
    IPricePushes& pushes = notices_.Prices();
    if (!changed.empty()) {
        // Runs after all products have their new prices, and reaches only the pumps whose product
        // is in the changed list.
        for (pumps::TPump* pump : forecourt_->pumps.Items())
            if (std::find(changed.begin(), changed.end(), pump->ProductCode()) != changed.end())
                pump->SendPrice();
        if (TEvts* evts = Evts())
            evts->ProductPricesChanged.Signal(nullptr);
        if (pushes.CardReaderManager() && IsRelayInProgress())
            pushes.SendPricesToCardTerminals();
    }
    // Not tied to the changed list: a running server is told, and the main computer's price sign
    // is sent its prices, on every call.
    if (notices_.Link().ServerRunning())
        notices_.Link().PricesUpdated();
    // The pumps take their prices from their products; the sign gets them all.
    if (IsMainComputer())
        pushes.SendPricesToPriceSign();
    return changed;
}

bool TData::ApplyNewPrices()
{
    const db::TDeskRows rows =
        connection_.Query("SELECT ProductCode, Price, NewPrice FROM prodstat WHERE NewPrice IS NOT NULL");
    bool applied = false;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        const std::int32_t code = r.IntOr("ProductCode", 0);
        const Currency price = Currency::FromDouble(r.FloatOr("NewPrice", 0));
        // Logged before the update, while the row read above still gives the old price.
        if (data::TRudEventLog* log = forecourt_->services.eventLog)
            log->LogProductPriceChange(static_cast<std::uint8_t>(code), Currency::FromDouble(r.FloatOr("Price", 0)),
                                       price);
        // The right-hand sides read the row as it was, so Price receives the new value although
        // NewPrice is cleared in the same statement. Clearing it keeps the next call from applying
        // the price again.
        connection_.Exec("UPDATE prodstat SET Price = NewPrice, NewPrice = NULL WHERE ProductCode = ?", {code});
        applied = true;
    }
    if (tblProdStat.Active())
        tblProdStat.Refresh();
    // Ware prices are applied even when no fuel price was waiting; the result speaks of fuel only.
    notices_.Prices().ApplyNewWarePrices();
    // The updates changed only the table. This call brings the prices into the products and on to
    // the pumps.
    if (applied)
        LoadProductPrices();
    return applied;
}

// ---- tanks ----

bool TData::LockTankForDelivery(std::int32_t tankNo, bool show)
{
    pumps::TTank* tank = forecourt_->tanks.Find(tankNo);
    // The tank is captured under this workstation's id before any pump is looked at. On success it
    // stays captured until UnlockTankAfterDelivery releases it with the same id.
    if (!tank || !tank->Capture(Wsid())) {
        if (show)
            core::ShowError("Не удалось заблокировать резервуар", "Ошибка");
        return false;
    }
    const bool lockPumps = !core::DontLockPumpsOnProductInput();
    std::vector<pumps::TPump*> captured;
    bool ok = true;
    if (lockPumps)
        for (pumps::TPump* pump : forecourt_->pumps.Items()) {
            if (pump->TankNo() != tankNo)
                continue;
            // All pumps of the tank or none: the first one that is busy or cannot be captured ends
            // the loop, and captured holds just those to give back. If the third of three is busy,
            // the first two are released and then the tank.
            if (!pump->IsFree() || !pump->Capture(false)) {
                ok = false;
                break;
            }
            captured.push_back(pump);
        }
    if (!ok) {
        for (pumps::TPump* pump : captured)
            pump->ReleaseCapture();
        tank->Release(Wsid());
        if (show)
            core::ShowError("Не все ТРК, подключенные к резервуару №" + std::to_string(tankNo) +
                                " находятся в свободном состоянии. Прием НП невозможен",
                            "Ошибка");
        return false;
    }
    // Product input starts only when every pump of the tank is held, so a refusal never leaves
    // some of them already in it. The capture is dropped after the start, not before, so that the
    // pump is held until then.
    for (pumps::TPump* pump : captured) {
        pump->StartProductInput();
        pump->ReleaseCapture();
    }
    tank->FuelDeliveryInProgress = true;
    return true;
}

void TData::UnlockTankAfterDelivery(std::int32_t tankNo)
{
    pumps::TTank* tank = forecourt_->tanks.Find(tankNo);
    if (!tank)
        return;
    // Undoes the lock from the pumps back to the tank: they leave product input while the tank is
    // still captured. An unknown tank number has already returned without touching a pump.
    if (!core::DontLockPumpsOnProductInput())
        for (pumps::TPump* pump : forecourt_->pumps.Items())
            if (pump->TankNo() == tankNo)
                pump->StopProductInput();
    tank->Release(Wsid());
    tank->FuelDeliveryInProgress = false;
}

void TData::NewMeasurementIds(std::int32_t& msrId, std::int32_t& recId)
{
    const db::TDeskRows rows =
        connection_.Query("SELECT MAX(MsrID) AS m, MAX(MsrRecID) AS r FROM \"TankMeasurements\"");
    // A MAX query without grouping gives one row even for an empty table, so row 0 exists. Its
    // values are then null, and both ids start at 1.
    const TRowView row(rows, 0);
    // Only -1 asks for a new id; another value is kept, so a caller can add a record to a
    // measurement it already has. With maxima 41 and 97, ids of 7 and -1 come back as 7 and 98.
    if (msrId == -1)
        msrId = row.IntOr("m", 0) + 1;
    if (recId == -1)
        recId = row.IntOr("r", 0) + 1;
}

}  // namespace station
