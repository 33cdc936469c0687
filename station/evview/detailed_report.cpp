// The detailed report's collector: what a replayed shift adds to the tank,
// pump, sales, document and cash figures, and how a sub-period of constant
// prices becomes table rows.
#include "station/evview/detailed_report.h"
#include "station/evview/period_report_rows.h"

#include <algorithm>
#include <cmath>

#include "data/events/account_records.h"
#include "data/events/event_log_services.h"
#include "data/events/event_values.h"
#include "data/events/event_visitor.h"
#include "data/events/payment_types.h"
#include "data/events/pump_correction_records.h"
#include "data/events/pump_records.h"
#include "data/events/shift_records.h"
#include "data/events/tank_records.h"
#include "data/events/ware_sale_records.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace station::ev {

namespace {

// Column keys used in place of real payment types, so that many types share one entry in a
// realization map. They have to differ from every payment type that RealizationPaymentType returns
// unchanged, or two columns would merge.
constexpr std::int32_t kListPaymentColumn = 0x20000000;
constexpr std::int32_t kCardPaymentColumn = 0x40000000;

double MlToLitres(std::int64_t ml) { return static_cast<double>(ml) / 1000.0; }

// Whole millilitres of a volume in litres, dropping the fraction; the
// volumes come from millilitres, so a product like 4.999999 is noise.
std::int64_t TruncToMl(double litres)
{
    // Multiplying can land just under a whole number: 1.005 * 1000 gives 1004.9999999999999, which
    // plain truncation would turn into 1004. The nudge of 1e-6, taken away from zero, yields 1005,
    // and -1005 for the negative volume.
    const double ml = litres * 1000.0;
    return static_cast<std::int64_t>(std::trunc(ml + (ml < 0 ? -1e-6 : 1e-6)));
}

// A signed 32-bit reading of a counter the record stores unsigned: the
// shift records' output totals were signed, and a negative one marks a
// damaged count.
std::int64_t Signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Returns a copy and never inserts, unlike operator[], so a lookup cannot add an empty product,
// price or column to the map it reads.
template <class Map, class Key, class Value>
Value ValueOr(const Map& map, Key key, Value fallback)
{
    const auto it = map.find(key);
    return it != map.end() ? it->second : fallback;
}

std::string Text(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v); }

}  // namespace

// No value means the type is left out of realization, and callers skip the record. The list test
// comes before the card test, so a type that is both goes to the list column; smart cards keep a
// column for each type.
std::optional<std::int32_t> RealizationPaymentType(std::int32_t paymentType)
{
    if (data::IsTechPaymentType(paymentType))
        return std::nullopt;
    if (data::IsListPaymentType(paymentType))
        return kListPaymentColumn;
    if (data::IsCardPaymentType(paymentType) && !data::IsSmartCardPaymentType(paymentType))
        return kCardPaymentColumn;
    return paymentType;
}

// Period numbers start at 1, so period 3 reads realizations[2]. An unknown period, payment type or
// product gives a default TRealization, and asking for it creates nothing.
TRealization TDetailedTables::RealizationOf(int periodNo, std::int32_t paymentType, std::int32_t prodCode) const
{
    if (periodNo < 1 || periodNo > static_cast<int>(realizations.size()))
        return {};
    const TRealizationMap& map = realizations[static_cast<std::size_t>(periodNo - 1)];
    const auto byType = map.find(paymentType);
    if (byType == map.end())
        return {};
    return ValueOr(byType->second, prodCode, TRealization{});
}

// Adds tank rows up by product, in the order products first appear. Name, price and sort order
// come from the first row of each product, so the rows given should belong to one sub-period,
// within which prices are constant.
std::vector<TDetProductRow> BuildDetailedProducts(const std::vector<TDetTankRow>& tankRows)
{
    std::vector<TDetProductRow> products;
    std::optional<std::int32_t> previousTank;
    for (const TDetTankRow& t : tankRows) {
        auto it = std::find_if(products.begin(), products.end(),
                               [&](const TDetProductRow& p) { return p.code == t.prodCode; });
        if (it == products.end()) {
            TDetProductRow p;
            p.code = t.prodCode;
            p.sortOrder = t.prodSortOrder.value_or(0);
            p.name = t.prodName.value_or(std::string());
            p.price = t.prodPrice.value_or(rtl::Currency());
            products.push_back(std::move(p));
            it = products.end() - 1;
        }
        // A tank with several pumps has several rows, and its remainders are added only on the
        // first of them. This needs the rows of one tank to stand together, as Flush writes them.
        // Income and debit need no such test, because Flush fills them on the first row only.
        if (!previousTank || *previousTank != t.tankNo) {
            it->initialAmount += t.initialRemainder.value_or(0);
            it->finalAmount += t.bookRemainder.value_or(0);
        }
        it->incomeAmount += t.income.value_or(0);
        it->debitAmount += t.debit.value_or(0);
        previousTank = t.tankNo;
    }
    // Money is worked out once from the summed volume, not added up from the tanks, so rounding
    // happens once per product and figure.
    for (TDetProductRow& p : products) {
        p.initialSumm = CostAtPrice(TruncToMl(p.initialAmount), p.price);
        p.incomeSumm = CostAtPrice(TruncToMl(p.incomeAmount), p.price);
        p.debitSumm = CostAtPrice(TruncToMl(p.debitAmount), p.price);
        p.finalSumm = CostAtPrice(TruncToMl(p.finalAmount), p.price);
    }
    return products;
}

// ---- lookups ----

TDetailedLookups TDetailedLookups::Load(db::IDeskConnection& db, data::IShopStorage* shop)
{
    TDetailedLookups l;
    ReadProducts(db, [&](std::int32_t code, std::string name, std::int32_t sortOrder) {
        l.productNames[code] = std::move(name);
        l.productSortOrders[code] = sortOrder;
    });
    // A station database without a providers table names every provider
    // by its code.
    l.providerNames = ReadProviderNames(db);
    // Without an initialised shop storage the ware maps stay empty, and Ware and WareGroupName
    // fall back to names built from the code.
    if (shop && shop->IsInitialized()) {
        for (const data::TDataRow& r : shop->Query("SELECT groupCode, groupName FROM wareGroups"))
            l.wareGroupNames[r.AsInt("groupCode")] = Text(r.Field("groupName"));
        for (const data::TDataRow& r : shop->Query("SELECT w.code, w.name AS wareName, u.name AS unitName, "
                                                   "w.groupCode FROM wares w LEFT OUTER JOIN unitdict u "
                                                   "ON w.units = u.code")) {
            const std::int32_t code = r.AsInt("code");
            TMeasuredWare w;
            w.name = r.IsEmpty("wareName") ? "<Удаленный товар " + rtl::IntToStr(code) : Text(r.Field("wareName"));
            w.unitName = r.IsEmpty("unitName") ? "???" : Text(r.Field("unitName"));
            w.groupCode = r.AsInt("groupCode");
            l.wares[code] = std::move(w);
        }
    }
    return l;
}

std::string TDetailedLookups::ProductName(std::int32_t code) const
{
    const auto it = productNames.find(code);
    return it != productNames.end() ? it->second : "Продукт " + rtl::IntToStr(code);
}

std::int32_t TDetailedLookups::ProductSortOrder(std::int32_t code) const
{
    return ValueOr(productSortOrders, code, std::int32_t{-1});
}

std::string TDetailedLookups::WareGroupName(std::int32_t code) const
{
    const auto it = wareGroupNames.find(code);
    return it != wareGroupNames.end() ? it->second : "Группа " + rtl::IntToStr(code);
}

std::string TDetailedLookups::ProviderName(std::int32_t code) const
{
    return ValueOr(providerNames, code, std::string());
}

// An unknown ware still gets a usable entry with group 0, so Flush can print its line and its
// money is counted in that group instead of being lost.
TMeasuredWare TDetailedLookups::Ware(std::int32_t code) const
{
    const auto it = wares.find(code);
    if (it != wares.end())
        return it->second;
    return TMeasuredWare{"Продукт " + rtl::IntToStr(code), "???", 0};
}

// ---- the collector ----

// Hands each record class the collector handles to its step.
class TDetailedDataBuilder::TDispatch : public data::TSimpleEventRecVisitor {
public:
    // Made anew for each record by ProcessRecord, so the reference it keeps lives no longer than
    // one Visit call.
    explicit TDispatch(TDetailedDataBuilder& b) : b_(b) {}
    void VisitRelayStartRec(data::TRelayStartRec& rec) override { b_.RelayStart(rec); }
    void VisitRelayEndRec(data::TRelayEndRec& rec) override { b_.RelayEnd(rec); }
    void VisitOutputRec(data::TOutputRec& rec) override
    {
        // An overflow reads back under its own type and is no sale.
        if (rec.RecType() == data::TypeCode(data::RecordType::Output))
            b_.Output(rec);
    }
    void VisitPaymentTypeChangeRec(data::TPaymentTypeChangeRec& rec) override { b_.PaymentTypeChange(rec); }
    void VisitEndProductInputOrOutputRec(data::TEndProductInputOrOutputRec& rec) override { b_.ProductInOut(rec); }
    void VisitDeleteProductInputOrOutputRec(data::TDeleteProductInputOrOutputRec& rec) override
    {
        b_.DeleteProductInOut(rec);
    }
    void VisitWareSellRec(data::TWareSellRec& rec) override { b_.WareSale(rec.wc, rec.qty, rec.sum, +1); }
    void VisitWareRetRec(data::TWareRetRec& rec) override { b_.WareSale(rec.wc, rec.qty, rec.sum, -1); }
    void VisitCollectionRec(data::TCollectionRec& rec) override { b_.Collection(rec); }

private:
    TDetailedDataBuilder& b_;
};

// Names are loaded into maps here, before collecting, so handling a record needs no database query
// for a name. Only the shifts selected for the period's begin and end are set for reading.
TDetailedDataBuilder::TDetailedDataBuilder(TCollectorNotify notify, const TEvReportPeriod& period,
                                           db::IDeskConnection& db, data::IShopStorage* shop)
    : TAbstractCollector(std::move(notify), period.version, JournalStreamOf(period)),
      lookups_(TDetailedLookups::Load(db, shop))
{
    SetRelays(SelectRelays(db, period.begin, period.end));
}

// Collects from a stream the caller supplies, with lookups already prepared. It needs no database
// and sets no list of shifts.
TDetailedDataBuilder::TDetailedDataBuilder(TCollectorNotify notify, std::uint32_t streamVersion,
                                           rtl::TStream& stream, TDetailedLookups lookups)
    : TAbstractCollector(std::move(notify), streamVersion, stream), lookups_(std::move(lookups))
{
}

// The thread reads the members below: it is stopped before they go.
TDetailedDataBuilder::~TDetailedDataBuilder()
{
    Terminate();
    WaitFor();
}

// The record chooses the visitor method and TDispatch passes it to the matching step. Handling a
// further record class takes an override in TDispatch as well as the step itself.
void TDetailedDataBuilder::ProcessRecord(data::TDataRec& rec)
{
    TDispatch dispatch(*this);
    rec.Visit(dispatch);
}

// Resets everything, so a repeated run does not add to the last one's tables. One realization map
// is added at once for the first sub-period; RelayStart adds another at each price cut, in step
// with the sub-period number, which RealizationOf uses as an index.
void TDetailedDataBuilder::BeginCollect()
{
    ClearWorkingMaps();
    prices_.clear();
    tables_ = TDetailedTables{};
    tables_.realizations.emplace_back();
    subPeriod_ = TSubPeriod{};
}

// A sub-period is otherwise written only when a later shift changes a price, so the last one has
// to be flushed here. A terminated run leaves it out of the tables.
void TDetailedDataBuilder::EndCollect()
{
    if (!Terminated() && subPeriod_.open)
        Flush();
    ClearWorkingMaps();
}

void TDetailedDataBuilder::ReportProgress()
{
    // The shift count is not reset when prices cut the period, so it covers the whole run.
    PostToWindow("Обработано смен / событий: " + rtl::IntToStr(subPeriod_.relayEndCount) + " / " +
                     rtl::IntToStr(EventCount()),
                 kCollectorProgress);
}

// Creates the tank on first mention and sets its number just then. Later calls return the same
// entry with its accumulated figures.
TDetailedDataBuilder::TTankStat& TDetailedDataBuilder::Tank(std::int32_t tankNo)
{
    const auto [it, added] = tanks_.try_emplace(tankNo);
    if (added)
        it->second.tankNo = tankNo;
    return it->second;
}

// A pump created here does not get its number; RelayEnd uses the mismatch to recognise a pump
// absent from the shift start.
TDetailedDataBuilder::TPumpStat& TDetailedDataBuilder::Pump(std::int32_t pumpNo) { return pumps_[pumpNo]; }

// Keeps the list ascending, which is the order of the report rows: 3 put into 1, 5 gives 1, 3, 5.
// It does not check for duplicates, so a pump must be taken off its old list before it is added
// again.
void TDetailedDataBuilder::InsertPump(TTankStat& tank, std::int32_t pumpNo)
{
    tank.pumps.insert(std::upper_bound(tank.pumps.begin(), tank.pumps.end(), pumpNo), pumpNo);
}

// Zero means that the latest shift start gave no price for the product; RelayStart treats it as
// not yet priced.
rtl::Currency TDetailedDataBuilder::CurrentPrice(std::int32_t prodCode) const
{
    return ValueOr(prices_, prodCode, rtl::Currency());
}

// Touches money only. The sub-period's number, shift ids, times and shift count keep their values,
// and RelayStart and RelayEnd overwrite or advance them.
void TDetailedDataBuilder::ClearMoney()
{
    subPeriod_.initialCash = {};
    subPeriod_.cardCrediting = {};
    subPeriod_.revenue = {};
    subPeriod_.collectedToBank = {};
    subPeriod_.collectedToFirm = {};
    subPeriod_.finalCash = {};
}

void TDetailedDataBuilder::ClearWorkingMaps()
{
    tanks_.clear();
    pumps_.clear();
    wares_.clear();
}

// Decides whether the shift continues the open sub-period or starts a new one. A price change
// closes the old one; then the new prices are taken over, and the tanks either get a correction or
// are set up with their pumps from the record.
void TDetailedDataBuilder::RelayStart(const data::TRelayStartRec& rec)
{
    // Set before anything else, because fuel documents and collections that follow are stamped
    // with this shift id.
    subPeriod_.currentRelayID = rec.rid;
    // A product first priced inside the period (current price 0) does not
    // cut it.
    bool priceChanged = false;
    for (const auto& p : rec.products) {
        // Prices are compared as whole currency units, not as fractions. A change from 45.50 to
        // 46.00 cuts the period. A product missing from the new shift's list is not compared, so
        // dropping it cuts nothing.
        const std::int64_t current = data::CurrToUnits(CurrentPrice(p->productCode));
        if (current > 0 && current != data::CurrToUnits(p->prc)) {
            priceChanged = true;
            break;
        }
    }
    // Flush has to come first: it reads the old prices, the tank and pump maps and the realization
    // map of the sub-period being closed. Only then may these be cleared and the number advanced,
    // and closing the sub-period makes the code below open the next one from this record.
    if (priceChanged && subPeriod_.open) {
        Flush();
        ClearMoney();
        ClearWorkingMaps();
        tables_.realizations.emplace_back();
        subPeriod_.open = false;
        ++subPeriod_.number;
    }
    // The price list is replaced as a whole, so a product absent from this shift falls back to
    // price zero.
    prices_.clear();
    for (const auto& p : rec.products)
        prices_[p->productCode] = p->prc;

    if (subPeriod_.open) {
        // Between two shifts of one sub-period the shift start's inventory
        // correction moves the tank's book figures.
        for (const auto& t : rec.tanks) {
            TTankStat& tank = Tank(t->tankNo);
            // A surplus counts as income and a shortage as output: a correction of -20 adds 20 to
            // outputMl. The value is widened to 64 bits before the minus sign is applied.
            if (t->inv > 0)
                tank.incomeMl += t->inv;
            else
                tank.outputMl += -static_cast<std::int64_t>(t->inv);
        }
        // Leaves the opening remainders, counters, cash and start time of the sub-period's first
        // shift in place; later shifts must not overwrite them.
        return;
    }
    subPeriod_.startTime = rec.Time();
    subPeriod_.startRelayID = rec.rid;
    // A shift without a number, stored as 0, is shown by its id instead.
    subPeriod_.startRelayNumber = rec.rn != 0 ? rec.rn : rec.rid;
    subPeriod_.initialCash = rec.icr;
    for (const auto& t : rec.tanks) {
        TTankStat& tank = Tank(t->tankNo);
        tank.prodCode = t->productCode;
        tank.initialRemainderMl = t->ibr;
    }
    // Opening counters are taken from the first shift only. Each pump is put on its tank's list,
    // and the tank is created if the record's tank section did not mention it.
    for (const auto& p : rec.pumps) {
        TPumpStat& pump = Pump(p->pumpNo);
        pump.initialCounter = MlToLitres(p->ict);
        pump.pumpNo = p->pumpNo;
        pump.tankNo = p->tankNo;
        pump.prodCode = p->productCode;
        InsertPump(Tank(p->tankNo), p->pumpNo);
    }
    subPeriod_.open = true;
}

// Adds one finished shift to the sub-period. Takings, collections and outputs accumulate, while
// the stop time, final cash, final remainders and counters are overwritten, so the last shift's
// values stand.
void TDetailedDataBuilder::RelayEnd(const data::TRelayEndRec& rec)
{
    subPeriod_.stopTime = rec.Time();
    subPeriod_.stopRelayID = rec.rid;
    subPeriod_.stopRelayNumber = rec.rn != 0 ? rec.rn : rec.rid;
    const data::TShiftMoney money = data::ShiftMoneyOf(rec);
    subPeriod_.cardCrediting += money.cardCredit;
    subPeriod_.revenue += money.takings;
    subPeriod_.collectedToBank += money.toBank;
    subPeriod_.collectedToFirm += money.internalCollection;
    subPeriod_.finalCash = money.finalCash;

    for (const auto& t : rec.tanks) {
        // A stored 0xFFFFFFFF reads as -1 here. When the total or another checked figure is
        // negative, the tank's whole entry is skipped, and it keeps the income, output and final
        // remainder gathered before.
        const std::int64_t output = Signed(t->output.volume) + Signed(t->output.cashless);
        if (t->inp < 0 || output < 0 || t->frm < 0)
            continue;
        TTankStat& tank = Tank(t->tankNo);
        // The tank's receipts are the documents of this shift still standing
        // (a deleted document has left the table).
        for (const TDetProdInOutRow& d : tables_.prodInOut) {
            // Matching the shift id as well as the period keeps documents already booked at an
            // earlier shift end from being counted again.
            if (d.periodNo != subPeriod_.number || d.tankNo != t->tankNo || d.relayID != rec.rid)
                continue;
            // The sign comes from isInput alone, whatever sign the document amount has, so an
            // output document always lowers the income.
            const std::int64_t ml = data::l2bml(std::fabs(d.docAmount));
            tank.incomeMl += d.isInput ? ml : -ml;
        }
        tank.outputMl += output;
        tank.finalRemainderMl = t->frm;
    }
    for (const auto& p : rec.pumps) {
        const std::int64_t output = Signed(p->output.volume) + Signed(p->output.cashless);
        if (output < 0 || p->mout < 0)
            continue;
        TPumpStat& pump = Pump(p->pumpNo);
        pump.cash += p->output.sum;
        // The pump's total includes the measurer output, which is also kept separately for its own
        // column.
        pump.output += MlToLitres(output + p->mout);
        pump.measurerOutputMl += p->mout;
        pump.finalCounter = MlToLitres(p->fct);
        pump.prodCode = p->productCode;
        // The old tank is looked up through the former pump.tankNo, so the removal has to precede
        // the assignments below. When pump 3 moves from tank 1 to tank 2, its row for the whole
        // sub-period then appears under tank 2.
        if (pump.pumpNo != p->pumpNo || pump.tankNo != p->tankNo) {
            // The pump now draws from another tank (or was not in the
            // shift start): it moves to that tank's list.
            const auto old = tanks_.find(pump.tankNo);
            if (old != tanks_.end()) {
                auto& list = old->second.pumps;
                const auto at = std::find(list.begin(), list.end(), p->pumpNo);
                if (at != list.end())
                    list.erase(at);
            }
            pump.pumpNo = p->pumpNo;
            pump.tankNo = p->tankNo;
            InsertPump(Tank(p->tankNo), p->pumpNo);
        }
    }
    // Every product of the shift gets its cash column, sold or not.
    for (const auto& p : rec.products)
        Realization()[data::kCashPayment][p->productCode];
    ++subPeriod_.relayEndCount;
}

// The entry is created at the first sale for a column and product, and later sales add to it,
// volume in millilitres.
void TDetailedDataBuilder::Output(const data::TOutputRec& rec)
{
    const auto type = RealizationPaymentType(rec.paymentType);
    if (!type)
        return;
    TRealization& r = Realization()[*type][rec.productCode];
    r.volumeMl += rec.quantity;
    r.sum += rec.cost;
}

// Takes the sale out of the old column and puts it in the new one, each side on its own. Moving 10
// litres from cash to a card gives -10000 and +10000 ml, so the total stays the same. If one side
// is a technical type, only the other side is booked.
void TDetailedDataBuilder::PaymentTypeChange(const data::TPaymentTypeChangeRec& rec)
{
    if (const auto type = RealizationPaymentType(rec.opt)) {
        TRealization& r = Realization()[*type][rec.pc];
        r.volumeMl -= rec.oqty;
        r.sum -= rec.ocst;
    }
    if (const auto type = RealizationPaymentType(rec.npt)) {
        TRealization& r = Realization()[*type][rec.pc];
        r.volumeMl += rec.nqty;
        r.sum += rec.ncst;
    }
}

// The row takes the price in force now. It is stamped with the shift and sub-period, by which
// RelayEnd later finds it; no tank figure changes until then.
void TDetailedDataBuilder::ProductInOut(const data::TEndProductInputOrOutputRec& rec)
{
    TDetProdInOutRow row = FuelDocumentRow(rec, subPeriod_.currentRelayID, lookups_.ProductName(rec.pc),
                                           lookups_.ProviderName(rec.prv), CurrentPrice(rec.pc));
    row.periodNo = subPeriod_.number;
    tables_.prodInOut.push_back(std::move(row));
}

void TDetailedDataBuilder::DeleteProductInOut(const data::TDeleteProductInputOrOutputRec& rec)
{
    EraseFuelDocument(tables_.prodInOut, rec, subPeriod_.currentRelayID);
}

// Sales and returns share one entry per ware: 3 sold and 1 returned leave an amount of 2. The sum
// becomes currency before the sign is applied, so both directions convert alike.
void TDetailedDataBuilder::WareSale(std::int32_t wareCode, double quantity, double sum, int sign)
{
    TWareStat& w = wares_[wareCode];
    w.amount += sign * quantity;
    const rtl::Currency money = rtl::Currency::FromDouble(sum);
    w.sum += sign > 0 ? money : -money;
}

// Adds only a row to the collections table. The collected totals in the cash movement come from
// the shift end record, so adding the amount there too would count it twice.
void TDetailedDataBuilder::Collection(const data::TCollectionRec& rec)
{
    TDetCollectionRow row = CollectionRow(rec, subPeriod_.currentRelayID);
    row.periodNo = subPeriod_.number;
    tables_.collections.push_back(row);
}

// Turns the working maps of the current sub-period into table rows, all carrying its number. It
// only appends and clears nothing: the callers reset the maps afterwards, and prices_ must still
// hold this sub-period's prices.
void TDetailedDataBuilder::Flush()
{
    const int n = subPeriod_.number;
    tables_.periods.push_back({n, subPeriod_.startTime, subPeriod_.stopTime, subPeriod_.startRelayID,
                               subPeriod_.stopRelayID, subPeriod_.startRelayNumber, subPeriod_.stopRelayNumber});

    for (const auto& [tankNo, tank] : tanks_) {
        // At least one row is written, so a tank without pumps still appears, with its pump
        // columns empty.
        const std::size_t rows = std::max<std::size_t>(tank.pumps.size(), 1);
        for (std::size_t i = 0; i < rows; ++i) {
            TDetTankRow row;
            row.periodNo = n;
            row.tankNo = tankNo;
            row.prodCode = tank.prodCode;
            // Tank figures go on the first row only. With three pumps there are three rows, but
            // income and debit are set once, which lets BuildDetailedProducts add them up without
            // counting them three times.
            if (i == 0) {
                row.prodName = lookups_.ProductName(tank.prodCode);
                row.prodPrice = CurrentPrice(tank.prodCode);
                row.prodSortOrder = lookups_.ProductSortOrder(tank.prodCode);
                row.initialRemainder = MlToLitres(tank.initialRemainderMl);
                if (tank.incomeMl != 0)
                    row.income = MlToLitres(tank.incomeMl);
                if (tank.outputMl != 0)
                    row.debit = MlToLitres(tank.outputMl);
                // The book remainder is calculated and the real one comes from the last accepted
                // shift end. Starting with 10000 litres, 5000 in and 3000 out give a book figure
                // of 12000.
                row.bookRemainder = MlToLitres(tank.initialRemainderMl + tank.incomeMl - tank.outputMl);
                row.realRemainder = MlToLitres(tank.finalRemainderMl);
            }
            if (!tank.pumps.empty()) {
                const std::int32_t pumpNo = tank.pumps[i];
                // A pump on the list without statistics yields default values, and the map is left
                // as it is.
                const TPumpStat pump = ValueOr(pumps_, pumpNo, TPumpStat{});
                row.pumpNo = pumpNo;
                row.initialCounter = pump.initialCounter;
                row.finalCounter = pump.finalCounter;
                row.totalOutput = pump.output;
                row.measurerOutput = MlToLitres(pump.measurerOutputMl);
            }
            tables_.tanks.push_back(std::move(row));
        }
    }

    TDetTotalsRow totals;
    totals.periodNo = n;
    std::int64_t totalMl = 0;
    std::int64_t cashMl = 0;
    std::vector<std::int32_t> products;
    // Columns with zero volume are listed too; RelayEnd creates the cash entries for this purpose.
    for (const auto& [type, byProduct] : Realization()) {
        tables_.payTypes.push_back({n, type});
        for (const auto& [code, r] : byProduct) {
            // A product sold under several payment types gets one row per sub-period, written
            // where it is first met.
            if (std::find(products.begin(), products.end(), code) == products.end()) {
                products.push_back(code);
                tables_.prodRealization.push_back(
                    {n, code, lookups_.ProductName(code), lookups_.ProductSortOrder(code)});
            }
            totalMl += r.volumeMl;
            totals.sum += r.sum;
            // The cash figures are a part of the overall totals, not an addition to them.
            if (data::IsCashPaymentType(type)) {
                cashMl += r.volumeMl;
                totals.cashSum += r.sum;
            }
        }
    }
    totals.amount = MlToLitres(totalMl);
    totals.cashAmount = MlToLitres(cashMl);
    tables_.totals.push_back(totals);

    std::map<std::int32_t, rtl::Currency> groups;
    // Amounts are doubles, so a return may not cancel exactly: selling 0.3 and returning 0.1 and
    // 0.2 leaves about -3e-17. Rounding to thousandths below treats that as zero.
    for (const auto& [code, stat] : wares_) {
        const TMeasuredWare ware = lookups_.Ware(code);
        // A ware sold and returned in full leaves no line, but its group
        // still shows.
        if (std::llround(stat.amount * 1000.0) != 0)
            tables_.wares.push_back({n, ware.name, stat.amount, ware.unitName, stat.sum});
        groups[ware.groupCode] += stat.sum;
    }
    for (const auto& [code, sum] : groups)
        tables_.wareGroups.push_back({n, lookups_.WareGroupName(code), sum});

    const TSubPeriod& s = subPeriod_;
    // The rows run from opening to closing balance in this order. Card crediting appears only when
    // it is not zero; the other lines are written even when they are.
    tables_.cashMovement.push_back({n, "Начальный остаток", s.initialCash});
    if (s.cardCrediting != rtl::Currency())
        tables_.cashMovement.push_back({n, "Кредитование карт", s.cardCrediting});
    tables_.cashMovement.push_back({n, "Выручка", s.revenue});
    tables_.cashMovement.push_back({n, "Сдано в банк", s.collectedToBank});
    tables_.cashMovement.push_back({n, "Сдано в фирму", s.collectedToFirm});
    tables_.cashMovement.push_back({n, "Конечный остаток", s.finalCash});
}

}  // namespace station::ev
