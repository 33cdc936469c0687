// Sale rows and the shift's running totals: writing a fuel sale row,
// rebuilding the model's totals from the stored rows, and writing the
// totals back into the statistics tables.
#include <cmath>

#include "core/base/money/ucy.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/desk_table_utils.h"
#include "core/base/runtime/log.h"
#include "data/events/payment_types.h"
#include "data/events/rud_event_log.h"
#include "data/events/shift_records.h"
#include "devices/terminals/shared/discount.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/data/app_mode.h"
#include "station/data/evts.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"

namespace station {

namespace {

// A stored sale older than the shift start by more than this is left out
// of the replay (70 minutes, as days).
constexpr double kReplayMargin = 70.0 / (24 * 60);

}  // namespace

// The wording depends on the shift state: with a shift running it tells the operator to close the
// shift, otherwise it says the rows go when the next shift opens. The caller must therefore pass
// the flag as it stands now, not as it stood before the relay row was read.
std::string FaultyRowsWarning(int count, bool shiftInProgress)
{
    return "ВНИМАНИЕ! ОБНАРУЖЕНЫ НЕКОРРЕКТНЫЕ ЗАПИСИ В БАЗЕ ДАННЫХ (" + std::to_string(count) + " шт.)! " +
           (shiftInProgress ? "СРОЧНО ПРОИЗВЕДИТЕ ЗАКРЫТИЕ СМЕНЫ ДЛЯ УДАЛЕНИЯ НЕКОРРЕКТНЫХ ДАННЫХ"
                            : "НЕКОРРЕКТНЫЕ ЗАПИСИ БУДУТ УДАЛЕНЫ ПРИ ОТКРЫТИИ СМЕНЫ");
}

std::int32_t TData::Wsid() const { return forecourt_->site.wsid; }
bool TData::IsMainComputer() const { return forecourt_->site.mainComputer; }

// Fills the field list in two stages. The first block is written for every sale; the pushes after
// it add a column only when its value means something, so the insert does not name the others at
// all. The replay in RebuildShiftAccumulators reads such a null density, temperature or normalized
// value as 0.
std::int64_t TData::RecordFuelSale(std::int32_t pumpNo, std::int32_t tankNo, const TFuelSaleValues& s)
{
    // Without a discount list both stay 0 and are still written, so an undiscounted sale has type
    // 0 and value 0. Fold gets the dose in quantas, not as the floating-point figure stored in
    // Amount.
    std::uint8_t discountType = 0;
    double discountValue = 0;
    if (s.discounts)
        s.discounts->Fold(discountType, discountValue, s.price, core::ucy::ToQuantas(s.dose));
    const rtl::TDateTime now = shiftServices_.Clock().Now();
    // A negative wsid means the sale belongs to this workstation; 0 is a real workstation number
    // and is kept. The 64-bit event group id is split into two signed 32-bit columns: 0x180000000
    // is stored as Lo -2147483648 and Hi 1. Whoever joins them again must first turn Lo back into
    // an unsigned value, or its sign spills into the high half.
    TFieldValues v = {
        {"WSID", rtl::Variant(s.wsid >= 0 ? s.wsid : Wsid())},
        {"TimeStamp", StampValue(now)},
        {"PumpNo", rtl::Variant(pumpNo)},
        {"TankNo", rtl::Variant(tankNo)},
        {"ProductCode", rtl::Variant(s.productCode)},
        {"Price", MoneyValue(s.price)},
        {"PaymentType", rtl::Variant(s.paymentType)},
        {"Amount", rtl::Variant(s.dose)},
        {"Cost", MoneyValue(s.amount)},
        {"PaymentInfo", rtl::Variant(s.paymentInfo)},
        {"CheckPrinted", rtl::Variant(s.receiptPrinted ? 1 : 0)},
        {"EcrSection", rtl::Variant(s.ecrSection)},
        {"DiscountType", rtl::Variant(static_cast<std::int32_t>(discountType))},
        {"DiscountValue", rtl::Variant(discountValue)},
        {"WayBillNumber", rtl::Variant(s.waybill)},
        {"AdditionalPaymentInfo", rtl::Variant(s.additionalPaymentInfo)},
        {"LnrCardNumber", rtl::Variant(s.lnrCardNumber)},
        {"LnrCardDebitTranID", rtl::Variant(s.lnrDebitTranId)},
        {"LnrCardRefundTranID", rtl::Variant(s.lnrRefundTranId)},
        {"EvtGrpIdLo", rtl::Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(s.eventGroupId)))},
        {"EvtGrpIdHi", rtl::Variant(static_cast<std::int32_t>(static_cast<std::uint64_t>(s.eventGroupId) >> 32))},
    };
    if (s.density >= 0.0001)
        v.push_back({"Density", rtl::Variant(s.density)});
    // Presence decides here, not the value, because 0 degrees is a real reading.
    if (s.temperature)
        v.push_back({"Temperature", rtl::Variant(*s.temperature)});
    if (s.density15 > 0.0001)
        v.push_back({"NormalizedDensity", rtl::Variant(s.density15)});
    if (s.volume15 > 0)
        v.push_back({"NormalizedVolume", rtl::Variant(s.volume15)});
    // The trailer flag and the section number are written only beside a wholesale id, so a retail
    // row does not carry them.
    if (s.wholesaleId > 0) {
        v.push_back({"WholesaleID", rtl::Variant(s.wholesaleId)});
        v.push_back({"IsTrailer", rtl::Variant(s.isTrailer ? 1 : 0)});
        v.push_back({"SectionNumber", rtl::Variant(s.sectionNumber)});
    }
    if (!s.cardText.empty())
        v.push_back({"CardNumber", rtl::Variant(s.cardText)});
    // Unlike the ids tested with > 0 nearby, a transaction number of 0 counts as present; only a
    // negative one is left out.
    if (s.cardTranId >= 0)
        v.push_back({"CardTranID", rtl::Variant(s.cardTranId)});
    if (s.fuelClass > 0)
        v.push_back({"FuelClass", rtl::Variant(s.fuelClass)});
    if (s.lnrCardTypeId > 0)
        v.push_back({"LnrCardTypeID", rtl::Variant(s.lnrCardTypeId)});
    // The delay flag qualifies the added bonuses, so it is stored only together with them.
    if (s.addedBonuses > 0) {
        v.push_back({"AddedBonuses", rtl::Variant(s.addedBonuses)});
        v.push_back({"DelayedBonusAdd", rtl::Variant(s.delayedBonusAdd ? 1 : 0)});
    }
    if (s.removedBonuses > 0)
        v.push_back({"RemovedBonuses", rtl::Variant(s.removedBonuses)});
    return InsertFields(connection_, "output", v);
}

// Translates a finished pump row into the values RecordFuelSale stores, then tells the user
// interface about it. The insert runs first, so a listener that reads the table finds the row
// there.
void TData::WriteOutputRow(const pumps::TOutputRow& row)
{
    TFuelSaleValues s;
    s.wsid = row.wsid;
    s.productCode = row.productCode;
    s.price = row.price;
    s.paymentType = row.paymentKind;
    // Thousandths become whole units: 25500 gives a dose of 25.5. The replay reads the same figure
    // back as the volume, so the divisor must match the unit the totals are kept in.
    s.dose = row.ml / 1000.0;
    s.amount = row.amount;
    // The coupon count (or card transaction number) is what the replay
    // books as the sale's extra value; the account goes beside it.
    s.paymentInfo = row.extra;
    s.additionalPaymentInfo = row.accountId;
    s.receiptPrinted = row.receipt;
    s.ecrSection = row.ecrSection;
    // Only a plain pointer is handed over. The row keeps the discounts alive, which is enough
    // because RecordFuelSale uses them before it returns.
    s.discounts = row.discounts.Get();
    s.waybill = row.waybill;
    s.density = row.density;
    // Readings of -200 or lower count as no measurement. The optional then stays empty and the
    // Temperature column is not written.
    if (row.temperature > -200)
        s.temperature = row.temperature;
    s.density15 = row.density15;
    s.volume15 = row.volume15;
    s.wholesaleId = row.wholesaleId;
    s.isTrailer = row.isTrailer;
    s.sectionNumber = row.sectionNumber;
    s.cardText = row.cardText;
    s.cardTranId = row.cardTranId;
    s.fuelClass = row.fuelClass;
    s.lnrCardTypeId = row.lnrCardTypeId;
    s.lnrCardNumber = row.lnrCardNumber;
    s.lnrDebitTranId = row.lnrDebitTranId;
    s.lnrRefundTranId = row.lnrRefundTranId;
    s.addedBonuses = row.addedBonuses;
    s.delayedBonusAdd = row.delayedBonusAdd;
    s.eventGroupId = row.jobId;
    RecordFuelSale(row.pumpNo, row.tankNo, s);
    // The fuel sale journal shows the new row once the job is done with it.
    if (rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull())
        dispatcher->Post([] {
            // The event hub is looked up when the posted call runs, not when it is queued, since
            // it may be gone by then. The lambda captures nothing for the same reason: the row and
            // this object need not live that long.
            if (TEvts* evts = Evts())
                evts->FuelSellJournalChanged.Signal(nullptr);
        });
}

namespace {

// The pump's, and the tank's or else the product's, totals of a stored
// sale: booked (sign 1) or taken back (sign -1). The pump leaves its tank
// alone while sales replay, so the tank is booked here once.
void BookStoredSale(pumps::TForecourt& fc, const TStoredSale& s, int sign)
{
    // The earlier value is remembered, not assumed to be false, so a booking made inside a larger
    // replay does not end that replay when it returns.
    const bool before = fc.replayingSales;
    fc.replayingSales = true;
    try {
        pumps::TSaleRecord sale;
        sale.volume = s.volume;
        sale.amount = s.cost.ToDouble();
        sale.fullPrice = s.price.ToDouble();
        sale.paymentKind = s.paymentType;
        sale.extra = s.paymentInfo;
        sale.temperature = s.temperature;
        sale.density = s.density;
        sale.density15 = s.density15;
        sale.volume15 = s.volume15;
        // A pump that is not found is passed over and the tank or product is still booked.
        if (pumps::TPump* pump = fc.pumps.Find(s.pumpNo))
            sign > 0 ? pump->RegisterSale(sale, s.wsid) : pump->UnregisterSale(sale, s.wsid);
        // The product is booked directly only when no tank has the sale's number. With a tank
        // found, its own call is the only one made here, so adding a product call beside it would
        // risk counting the sale twice.
        if (pumps::TTank* tank = fc.tanks.Find(s.tankNo))
            sign > 0 ? tank->RegisterSale(sale, s.wsid) : tank->UnregisterSale(sale, s.wsid);
        else if (pumps::TProductState* product = fc.products.Find(s.productCode))
            sign > 0 ? product->RegisterSale(sale, s.wsid) : product->UnregisterSale(sale, s.wsid);
    } catch (...) {
        // Without this a throwing booking would leave the flag raised, and pumps would go on
        // leaving their tanks alone for live sales.
        fc.replayingSales = before;
        throw;
    }
    fc.replayingSales = before;
}

}  // namespace

void TData::ApplyOutputToModels(const TStoredSale& s) { BookStoredSale(*forecourt_, s, 1); }

// Cancels an earlier booking only if it gets the same pump, tank, volume, cost and payment type; a
// row edited in between must be taken back with its old values and booked again with the new ones.
void TData::UnapplyOutputFromModels(const TStoredSale& s) { BookStoredSale(*forecourt_, s, -1); }

// Loads this workstation's relay row into the shift state, then derives the station's shift and
// the cash states from it. LoadRelayState calls it first because the replay needs the start time
// and the shop payments need both relay ids.
void TData::RelayRowToState()
{
    const db::TDeskRows rows =
        connection_.Query("SELECT * FROM \"Relay\" WHERE \"WSID\" = ?", {rtl::Variant(Wsid())});
    // Cleared before the row is looked at, so that a missing row reads as no shift instead of
    // keeping the previous one's id and times.
    shift_.relayId.reset();
    shift_.startTime.reset();
    shift_.endTime.reset();
    shift_.relayOrder = 0;
    bool inProgress = false;
    Currency start, collections, toBank, credit, other, incoming;
    if (!rows.Rows.empty()) {
        const TRowView r(rows, 0);
        shift_.relayId = r.Int("RelayID");
        shift_.relayOrder = r.IntOr("RelayOrder", 0);
        shift_.startTime = StampOf(r, "StartTime");
        shift_.endTime = StampOf(r, "EndTime");
        inProgress = r.Bool("InProgress");
        shift_.operatorIds[0] = r.IntOr("FirstOpID", 0);
        shift_.operatorIds[1] = r.IntOr("SecondOpID", 0);
        shift_.operatorIds[2] = r.IntOr("ThirdOpID", 0);
        start = MoneyOf(r, "InitialCashRemainder");
        collections = MoneyOf(r, "InternalCollection");
        toBank = MoneyOf(r, "CashToBank");
        credit = MoneyOf(r, "CardCreditSum");
        other = MoneyOf(r, "OtherIncoming");
        incoming = MoneyOf(r, "CashIncoming");
        shift_.moneyInSafe = MoneyOf(r, "MoneyInSafe");
    }
    // On the main computer the own row is also the station's. Any other workstation takes the
    // station's shift from the row with WSID 0, so its own shift and the station's can differ, for
    // instance when it has not yet followed an opening.
    if (IsMainComputer()) {
        shift_.stationRelayId = shift_.relayId.value_or(0);
        shift_.stationInProgress = inProgress;
        // The sides whose receipt was given up stay blocked while the
        // shift they were blocked in runs.
        LoadBlockedSides(inProgress && !rows.Rows.empty() ? TRowView(rows, 0).Text("BlockedSides") : std::string());
    } else {
        const db::TDeskRows main = connection_.Query("SELECT \"RelayID\", \"InProgress\" FROM \"Relay\" WHERE \"WSID\" = 0");
        shift_.stationRelayId = main.Rows.empty() ? 0 : TRowView(main, 0).IntOr("RelayID", 0);
        shift_.stationInProgress = !main.Rows.empty() && TRowView(main, 0).Bool("InProgress");
    }
    // The running flag is kept in the model's site as well as here; both must change together. It
    // describes this workstation's shift, while stationInProgress describes the station's.
    shiftInProgress_ = inProgress;
    shiftStart_ = shift_.startTime.value_or(rtl::TDateTime());
    forecourt_->site.shiftOpen = inProgress;
    shift_.ownCash->Assign(start, collections, toBank, credit, other);
    // With no station cash state, a workstation whose shift is not the station's takes its income
    // from the stored row. The credit was already passed to Assign on its own, so it is
    // subtracted: with 1000 incoming and 200 credit, 800 is added.
    if (shift_.stationCash)
        LoadStationCashState();
    else if (shift_.relayId.value_or(0) != shift_.stationRelayId)
        // The sales of that older shift are not replayed.
        shift_.ownCash->AddIncome(incoming - credit);
}

// The table is written before the fields in memory, so a failed update leaves the operators in
// memory unchanged. A 0 goes in as null and RelayRowToState reads null back as 0, so an empty
// place survives the round trip.
void TData::SetShiftOperators(std::int32_t first, std::int32_t second, std::int32_t third)
{
    // An empty place stays empty (null), as the opening leaves it.
    auto id = [](std::int32_t v) { return v == 0 ? rtl::Variant() : rtl::Variant(v); };
    UpdateFields(connection_, "Relay", {{"FirstOpID", id(first)}, {"SecondOpID", id(second)}, {"ThirdOpID", id(third)}},
                 "\"WSID\" = ?", {rtl::Variant(Wsid())});
    if (tblRelay.Active())
        tblRelay.Refresh();
    shift_.operatorIds[0] = first;
    shift_.operatorIds[1] = second;
    shift_.operatorIds[2] = third;
}

// Brings the model to the current shift in one of two ways. Given a start record, the opening
// values come from it and no sales are replayed; given none, they come from the statistics tables
// and the stored rows are replayed on top.
void TData::LoadRelayState(const data::TRelayStartRec* start)
{
    if (tblRelay.Active())
        tblRelay.Refresh();
    RelayRowToState();
    pumps::TForecourt& fc = *forecourt_;
    if (start) {
        ApplyRemoteRelayStart(*start);
        // Counters are synced only on the main computer, and only after the new initial counters
        // are in place.
        if (IsMainComputer())
            for (pumps::TPump* pump : fc.pumps.Items())
                pump->SyncCounter();
        shiftServices_.Hooks().LoadClientBalances();
        return;
    }
    // The flag covers only the restoring of counters and tank assignments. It is lowered again
    // before the rebuild, where each sale raises it for itself.
    fc.replayingSales = true;
    try {
        for (pumps::TPump* pump : fc.pumps.Items()) {
            const auto row = PumpStatRow(pump->ID());
            if (!row)
                continue;
            pump->InitialCounter = row->AsFloat("InitialCounter");
            // A pump changes tank only if the stored number is filled in, differs from the present
            // one and names a known tank; otherwise it keeps the tank it has. This precedes the
            // rebuild so the sales are replayed with the shift's assignment in force.
            if (!row->IsEmpty("TankNo") && row->AsInt("TankNo") != pump->TankNo() && fc.tanks.Find(row->AsInt("TankNo")))
                pump->SetTankNo(row->AsInt("TankNo"));
        }
    } catch (...) {
        fc.replayingSales = false;
        throw;
    }
    fc.replayingSales = false;
    // The rebuild clears and refills the fuel totals; the shop payments that follow are added to
    // cash states that RelayRowToState has just set up.
    RebuildShiftAccumulators();
    ApplyShopPayments();
    if (IsMainComputer())
        for (pumps::TPump* pump : fc.pumps.Items())
            pump->SyncCounter();
    shiftServices_.Hooks().LoadClientBalances();
}

// Starts the model from the opening values another computer sent, without reading the statistics
// tables. A card terminal leaves its totals untouched.
void TData::ApplyRemoteRelayStart(const data::TRelayStartRec& start)
{
    if (GetAppMode() == kAppModeCardTerminal)
        return;
    pumps::TForecourt& fc = *forecourt_;
    // These resets must come before the tank loop, which adds each tank's remainder to its
    // product.
    for (pumps::TProductState* product : fc.products.Items())
        product->ResetRealization();
    for (pumps::TTank* tank : fc.tanks.Items())
        tank->ResetRealization();
    for (pumps::TPump* pump : fc.pumps.Items())
        pump->ResetRealization();
    for (const auto& t : start.tanks) {
        pumps::TTank* tank = fc.tanks.Find(t->tankNo);
        if (!tank) {
            core::Log("APP", "Открытие смены: резервуара №" + std::to_string(t->tankNo) + " нет на этом рабочем месте");
            continue;
        }
        // The record carries thousandths: an irm of 12345678 becomes 12345.678. The current
        // remainder starts equal to the initial one, while the book remainder has its own source.
        tank->InitialRemainder = tank->Remainder = t->irm / 1000.0;
        tank->InitialBookRemainder = t->ibr / 1000.0;
        // Several tanks may feed one product, hence the sum: tanks with 5000 and 3000 add 8000 to
        // it.
        if (tank->ProductState())
            tank->ProductState()->Remainder += tank->Remainder;
    }
    // Pumps unknown at this workstation are skipped without a log entry, unlike tanks.
    for (const auto& p : start.pumps)
        if (pumps::TPump* pump = fc.pumps.Find(p->pumpNo))
            pump->InitialCounter = static_cast<double>(p->ict) / 1000.0;
}

// Clears all totals, sets the tanks to their opening values, applies the deliveries and then
// replays the sales in the order written. Rows that fit no known object are counted as faulty and
// skipped, so one bad row does not stop the rebuild.
void TData::RebuildShiftAccumulators()
{
    if (GetAppMode() == kAppModeCardTerminal)
        return;
    pumps::TForecourt& fc = *forecourt_;
    int faulty = 0;
    for (pumps::TPump* pump : fc.pumps.Items())
        pump->ResetRealization();
    for (pumps::TTank* tank : fc.tanks.Items())
        tank->ResetRealization();
    for (pumps::TProductState* product : fc.products.Items())
        product->ResetRealization();

    const db::TDeskRows tanks = connection_.Query("SELECT * FROM \"tankstat\"");
    for (std::size_t i = 0; i < tanks.Rows.size(); ++i) {
        const TRowView r(tanks, i);
        // A null tank number becomes -1 for the lookup. A tank without a product also makes the
        // row faulty, since its remainder could not be added to any product.
        pumps::TTank* tank = fc.tanks.Find(r.IntOr("TankNo", -1));
        if (!tank || !tank->ProductState()) {
            ++faulty;
            continue;
        }
        // The current remainder restarts from the opening one; the deliveries and sales below are
        // applied after that. Reading a stored final value here would count them twice.
        tank->Remainder = r.FloatOr("InitialRemainder", 0);
        tank->ProductState()->Remainder += tank->Remainder;
        tank->ReserveRemainder = r.FloatOr("ReserveRemainder", 0);
        tank->InitialRemainder = r.FloatOr("InitialRemainder", 0);
        tank->InitialBookRemainder = r.FloatOr("InitialBookRemainder", 0);
        tank->RemainderCorrection = r.FloatOr("RemainderCorrection", 0);
        tank->ManualDensity = r.FloatOr("Density", 0);
        tank->ManualTemperature = r.FloatOr("FinalTemperature", 0);
        tank->FuelClass = r.IntOr("FuelClass", 0);
    }
    // A database without the input table is accepted and simply has no deliveries to apply.
    if (data::DeskTableExists(connection_, "input")) {
        const db::TDeskRows input = connection_.Query("SELECT * FROM \"input\"");
        for (std::size_t i = 0; i < input.Rows.size(); ++i) {
            const TRowView r(input, i);
            pumps::TTank* tank = fc.tanks.Find(r.IntOr("TankNo", -1));
            if (!tank) {
                ++faulty;
                continue;
            }
            // One table holds both directions. The documented amount goes first and the actual
            // amount second, in both calls.
            if (r.Bool("IsInput"))
                tank->AddIncoming(r.FloatOr("DocAmount", 0), r.FloatOr("Amount", 0));
            else
                tank->AddOutcoming(r.FloatOr("DocAmount", 0), r.FloatOr("Amount", 0));
        }
    }
    // One statement over the columns the replay needs, in the order written.
    const db::TDeskRows out = connection_.Query(
        "SELECT \"WSID\", \"PumpNo\", \"NormalizedVolume\", \"NormalizedDensity\", \"Temperature\", \"Density\", "
        "\"PaymentInfo\", \"PaymentType\", \"Cost\", \"Price\", \"Amount\", \"ProductCode\", \"TankNo\", \"TimeStamp\" "
        "FROM \"output\" ORDER BY rowid");
    // With no start time the age check is skipped, and a row's time stamp is not even parsed.
    const std::optional<rtl::TDateTime> start = shift_.startTime;
    for (const std::vector<rtl::Variant>& row : out.Rows) {
        // The indexes used below are positions in the SELECT list above, so a column added or
        // moved there must be followed here. Null measures and sums read as 0.
        auto num = [&row](std::size_t i) { return row[i].IsNull() ? 0.0 : rtl::VarToDouble(row[i]); };
        // Null numbers of workstation, pump, product and tank read as -1, not 0, because 0 can be
        // a real number.
        auto whole = [&row](std::size_t i) { return row[i].IsNull() ? -1 : rtl::VarToInt(row[i]); };
        TStoredSale s;
        s.wsid = whole(0);
        s.pumpNo = whole(1);
        s.productCode = whole(11);
        s.tankNo = whole(12);
        // Stricter than BookStoredSale, which can do without a pump or a tank: here all three must
        // be known, or the row is faulty.
        bool known = fc.pumps.Find(s.pumpNo) && fc.tanks.Find(s.tankNo) && fc.products.Find(s.productCode);
        if (known && start) {
            rtl::TDateTime at;
            // The margin is added to the sale's time. For a shift started at 08:00, a sale at
            // 06:55 gives 08:05 and is kept, while one at 06:40 gives 07:50 and is faulty. A time
            // stamp that is not text or does not parse is faulty too.
            known = rtl::VarIsStr(row[13]) && db::ParseStoredDateTime(rtl::VarToStr(row[13]), at) &&
                    !(at + kReplayMargin < *start);
        }
        if (!known) {
            ++faulty;
            continue;
        }
        s.volume15 = num(2);
        s.density15 = num(3);
        s.temperature = num(4);
        s.density = num(5);
        // Here null means no extra value and payment type 0, so the -1 of the lambda above must
        // not be used.
        s.paymentInfo = row[6].IsNull() ? 0 : rtl::VarToInt(row[6]);
        s.paymentType = row[7].IsNull() ? 0 : rtl::VarToInt(row[7]);
        s.cost = Currency::FromDouble(num(8));
        s.price = Currency::FromDouble(num(9));
        s.volume = num(10);
        ApplyOutputToModels(s);
    }
    // Stored even when it is 0, so a clean rebuild clears the count left by an earlier one.
    shift_.faultyRows = faulty;
    if (faulty > 0) {
        // Only the main computer records the alarm, so one set of bad rows is not logged by every
        // workstation; the warning itself appears wherever the rebuild ran.
        if (IsMainComputer()) {
            const std::string text =
                "В БД обнаружены некорректные записи. Количество некорректных записей: " + std::to_string(faulty);
            if (data::TRudEventLog* log = fc.services.eventLog)
                log->LogAuditAlarm(text);
            shiftServices_.Hooks().AuditAlarm(text);
        }
        core::ShowWarning(FaultyRowsWarning(faulty, shiftInProgress_), "Предупреждение");
    }
}

// Adds the shop's cash takings to the cash states. It does so only while this workstation's shift
// is the station's current one.
void TData::ApplyShopPayments()
{
    if (!shift_.relayId || *shift_.relayId != shift_.stationRelayId)
        return;
    auto apply = [](TCashState& cash, const std::vector<TShopPaymentLine>& lines) {
        // Other payment types are passed over because they put no cash in the drawer. A return is
        // booked negative: a cash return of 150 adds -150.
        for (const TShopPaymentLine& line : lines)
            if (data::IsCashPaymentType(line.paymentId))
                cash.AddShopCashSale(line.isReturn ? -line.cost : line.cost);
    };
    // The own state passes its sales on to the station's.
    apply(*shift_.ownCash, shiftServices_.Hooks().ShopPayments(true));
    // This asks for a different list from the one above. A payment present in both would reach the
    // station's state twice, once through the own state and once here.
    if (shift_.stationCash)
        apply(*shift_.stationCash, shiftServices_.Hooks().ShopPayments(false));
}

// Builds the station's opening cash from all relay rows of this shift, plus the final remainders
// of rows still on another shift. Two rows starting with 1000 and 500 and a third left on another
// shift with 300 give 1800. Without a shift the state is cleared.
void TData::LoadStationCashState()
{
    if (!shift_.stationCash)
        return;
    TCashState& station = *shift_.stationCash;
    if (!shift_.relayId) {
        station.Clear();
        return;
    }
    const rtl::Variant id(*shift_.relayId);
    const db::TDeskRows sums = connection_.Query(
        "SELECT sum(\"InitialCashRemainder\") AS a, sum(\"InternalCollection\") AS b, sum(\"CashToBank\") AS c, "
        "sum(\"CardCreditSum\") AS d, sum(\"OtherIncoming\") AS e FROM \"Relay\" WHERE \"RelayID\" = ?",
        {id});
    const db::TDeskRows older =
        connection_.Query("SELECT sum(\"FinalCashRemainder\") AS f FROM \"Relay\" WHERE \"RelayID\" <> ?", {id});
    // An aggregate query without grouping returns one row even when nothing matches, so row 0 can
    // be read unchecked; its sums are then null.
    const TRowView s(sums, 0);
    station.Assign(MoneyOf(s, "a") + MoneyOf(TRowView(older, 0), "f"), MoneyOf(s, "b"), MoneyOf(s, "c"),
                   MoneyOf(s, "d"), MoneyOf(s, "e"));
}

// Replaces only nulls, so values already entered are kept and a repeated call changes nothing. Of
// the relay rows it touches just this workstation's.
void TData::FillMissingStartValues()
{
    if (!IsMainComputer())
        return;
    connection_.Exec("UPDATE \"pumpstat\" SET \"InitialCounter\" = 0 WHERE \"InitialCounter\" IS NULL");
    connection_.Exec("UPDATE \"tankstat\" SET \"InitialRemainder\" = 0 WHERE \"InitialRemainder\" IS NULL");
    connection_.Exec("UPDATE \"tankstat\" SET \"ReserveRemainder\" = 0 WHERE \"ReserveRemainder\" IS NULL");
    connection_.Exec("UPDATE \"Relay\" SET \"InitialCashRemainder\" = 0 WHERE \"InitialCashRemainder\" IS NULL AND "
                     "\"WSID\" = ?",
                     {rtl::Variant(Wsid())});
}

// The condition leaves the row alone when the amount has not changed. The separate null test is
// needed because in SQL a comparison with null is never true, so an empty remainder would never be
// filled.
void TData::SyncFinalCashRemainder()
{
    const Currency drawer = shift_.ownCash->GetCashInDrawer();
    UpdateFields(connection_, "Relay", {{"FinalCashRemainder", MoneyValue(drawer)}},
                 "\"WSID\" = ? AND (\"FinalCashRemainder\" IS NULL OR \"FinalCashRemainder\" <> ?)",
                 {rtl::Variant(Wsid()), MoneyValue(drawer)});
}

// Writes the model's totals back. The pump and tank tables belong to the main computer, while
// every workstation stores its own income and drawer afterwards, outside that transaction.
void TData::StoreCountersAndTankTotals()
{
    pumps::TForecourt& fc = *forecourt_;
    if (IsMainComputer()) {
        db::TDeskTransaction transaction(connection_);
        for (pumps::TPump* pump : fc.pumps.Items())
            UpdateFields(connection_, "pumpstat", {{"FinalCounter", rtl::Variant(pump->GetCounter())}},
                         "\"PumpNo\" = ?", {rtl::Variant(pump->ID())});
        for (pumps::TTank* tank : fc.tanks.Items()) {
            const auto row = TankStatRow(tank->TankNo);
            if (!row)
                continue;
            const double expected = tank->BookRemainder();
            // The difference stays null until a final remainder has been entered, so an unmeasured
            // tank does not look like a loss. With a final 4980 against an expected 5000 it is
            // -20.
            const bool hasFinal = !row->IsEmpty("FinalRemainder");
            UpdateFields(connection_, "tankstat",
                         {{"Incoming", rtl::Variant(tank->Incomings)},
                          {"Outcoming", rtl::Variant(tank->Outcomings)},
                          {"ExpectedFinalRemainder", rtl::Variant(expected)},
                          {"Realization", rtl::Variant(tank->GetFullRealization())},
                          {"RemainderDiffirence",
                           hasFinal ? rtl::Variant(row->AsFloat("FinalRemainder") - expected) : rtl::Variant::Null()},
                          {"DocIncoming", rtl::Variant(tank->DocIncomings)},
                          {"DocOutcoming", rtl::Variant(tank->DocOutcomings)}},
                         "\"TankNo\" = ?", {rtl::Variant(tank->TankNo)});
        }
        transaction.Commit();
    }
    const Currency income = shift_.ownCash->income;
    UpdateFields(connection_, "Relay", {{"CashIncoming", MoneyValue(income)}},
                 "\"WSID\" = ? AND (\"CashIncoming\" IS NULL OR \"CashIncoming\" <> ?)",
                 {rtl::Variant(Wsid()), MoneyValue(income)});
    // The drawer goes with the income, so that the next shift starts from it.
    SyncFinalCashRemainder();
}

// Rebuilds the realization table from the model: the old rows are deleted and the new ones
// inserted within one transaction, so payment kinds that no longer occur do not linger.
void TData::StoreProductTotals()
{
    db::TDeskTransaction transaction(connection_);
    connection_.Exec("DELETE FROM \"realization\"");
    for (pumps::TProductState* product : forecourt_->products.Items()) {
        // The stored cost is the sum of two separate totals, cash and cashless; the realization
        // rows below keep the payment kinds apart.
        UpdateFields(connection_, "prodstat",
                     {{"IncomingAmount", rtl::Variant(product->Incomings)},
                      {"OutcomingAmount", rtl::Variant(product->Outcomings)},
                      {"RealizationAmount", rtl::Variant(product->GetFullRealization())},
                      {"RealizationCost", MoneyValue(product->RealizationCost + product->CashlessRealizationCost)}},
                     "\"ProductCode\" = ?", {rtl::Variant(product->Code32())});
        // The table is the station's: on the main computer it holds every
        // workstation's sales, as the product totals above and the report's
        // counters do, not only this workstation's own.
        const pumps::TRealizationMap& map =
            product->MainRealization() ? *product->MainRealization() : product->RealizationMap();
        // Mass starts at 0 because the map holds no mass; it is filled in from the stored sales at
        // the end.
        for (const auto& [kind, info] : map.Items())
            InsertFields(connection_, "realization",
                         {{"ProductCode", rtl::Variant(product->Code32())},
                          {"PaymentType", rtl::Variant(kind)},
                          {"ProdNameColumn", rtl::Variant(product->ProductName)},
                          {"Amount", rtl::Variant(info.volume)},
                          {"Cost", rtl::Variant(info.amount)},
                          {"Mass", rtl::Variant(0.0)}});
    }
    transaction.Commit();
    if (tblRealization.Active())
        tblRealization.Refresh();
    // Called after the commit, since it opens a transaction of its own on the same connection and
    // updates the rows just inserted.
    AddRealizationMass();
}

// Works out the mass sold for each product and payment type. The sales are grouped by tank as
// well, because the density belongs to the tank.
void TData::AddRealizationMass()
{
    db::TDeskTransaction transaction(connection_);
    // The loop adds to Mass, so it must start from 0 or a second run would double it.
    connection_.Exec("UPDATE \"realization\" SET \"Mass\" = 0");
    const db::TDeskRows rows = connection_.Query(
        "select ProductCode, PaymentType, TankNo, sum(amount) from output where (PaymentType < 65536 or "
        "PaymentType >= 131072)  group by ProductCode, PaymentType, TankNo");
    for (const std::vector<rtl::Variant>& r : rows.Rows) {
        if (r[0].IsNull() || r[1].IsNull() || r[3].IsNull())
            continue;
        // Types within either range are folded to the range's first value: 0x20000005 becomes
        // 0x20000000. The update below then adds them all to one realization row; a type that has
        // no row there changes nothing.
        std::int32_t type = rtl::VarToInt(r[1]);
        if (type >= 0x20000000 && type <= 0x3FFFFFFF)
            type = 0x20000000;
        else if (type >= 0x40000000 && type <= 0x4FFFFFFF)
            type = 0x40000000;
        // Sales without a known tank have no density to multiply by and add no mass.
        pumps::TTank* tank = r[2].IsNull() ? nullptr : forecourt_->tanks.Find(rtl::VarToInt(r[2]));
        if (!tank)
            continue;
        // Adds instead of assigning, because several tanks and folded types can share a row: 1000
        // at density 0.75 and 500 at 0.74 give 750 + 370 = 1120.
        connection_.Exec("UPDATE \"realization\" SET \"Mass\" = \"Mass\" + ? WHERE \"ProductCode\" = ? AND "
                         "\"PaymentType\" = ?",
                         {rtl::Variant(tank->WeightedAverageDensity * rtl::VarToDouble(r[3])), r[0],
                          rtl::Variant(type)});
    }
    transaction.Commit();
    if (tblRealization.Active())
        tblRealization.Refresh();
}

}  // namespace station
