// The product totals of the cumulative list and the inventory act, the
// cumulative list's collector and the act's replay of the journal.
#include "station/evview/cumulative_list.h"

#include <algorithm>
#include <utility>

#include "data/events/event_record.h"
#include "data/events/payment_types.h"
#include "data/events/pump_records.h"
#include "data/events/shift_records.h"
#include "devices/serial/app_utils.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant_convert.h"

namespace station::ev {

namespace {

// Computes per-product shift totals from the journal's shift records, for the cumulative list and
// for the inventory act. ApplyShiftEnd and ApplyShiftStart add one record's tanks and pumps to a
// set of TClProdTotal. TCumulativeListDataBuilder makes fresh totals at each shift end and stores
// one row per product and shift. BuildInventoryAct keeps one set across the shifts and yields one
// row per product. For the act, a shift's end record has to be applied before its start record,
// because the latter clears the firstShift flag that the former reads. Volumes are stored in
// millilitres and summed in litres.
double Litres(std::int64_t millilitres) { return static_cast<double>(millilitres) / 1000.0; }

TClProdTotal* Find(std::vector<TClProdTotal*>& totals, std::int32_t productCode)
{
    // Products are few enough for a linear search. Null means that the product is not among the
    // totals, and the callers then skip that tank or pump.
    for (TClProdTotal* t : totals)
        if (t->productCode == productCode) return t;
    return nullptr;
}

rtl::TStream& StreamOf(const TEvReportPeriod& period)
{
    // Called in the base class initialiser, so it throws before the constructor dereferences the
    // same pointer for journal_.
    if (!period.stream) throw rtl::Exception("Не задан поток событий для построения отчета");
    return *period.stream;
}

// Reads the record at a position; null when there is none (the end of the
// stream) or when it does not read.
std::unique_ptr<data::TDataRec> RecordAt(rtl::TStream& stream, std::int64_t position, std::uint32_t version)
{
    // Moves the position of a stream that others may be reading; a caller in the middle of a
    // replay has to restore it.
    stream.SetPosition(position);
    return data::TDataRec::EmitCompleteRecordFrom(stream, version);
}

}  // namespace

// ---- totals ----

TClProdTotal TClProdTotal::FromProduct(const data::TProdEndRec& product, bool forInventory)
{
    // Takes over just what the product record itself holds. The tank and pump sums are added later
    // by ApplyShiftEnd and ApplyShiftStart.
    TClProdTotal t;
    t.productCode = product.productCode;
    t.sortOrder = ProductSortOrderOf(product.productCode);
    t.price = product.prc;
    t.cash = product.output.sum;
    t.cashlessRealization = Litres(product.output.cashless);
    t.forInventory = forInventory;
    return t;
}

double TClProdTotal::WeightedAverageDensity() const
{
    // A plain mean of the tank values: 0.74 and 0.76 give 0.75, whatever volume each tank held.
    // Without a measured tank the result is 0 instead of a division by zero.
    return densityCount < 1 ? 0.0 : densitySum / densityCount;
}

void ApplyShiftEnd(const data::TRelayEndRec& end, std::vector<TClProdTotal*>& totals)
{
    for (const auto& tank : end.tanks) {
        TClProdTotal* t = Find(totals, tank->productCode);
        if (!t) continue;
        t->supplyQty += Litres(tank->inp);
        t->supplyMass += tank->inputMass;
        // A tank without a measured density leaves the average alone.
        if (tank->wad > 0) {
            t->densitySum += tank->wad;
            t->densityCount += 1;
        }
        // Widened to 64 bits before the addition, so that the sum cannot overflow a narrower type.
        // A volume of 30000 and a cashless part of 20000 give 50 litres.
        const double sold = Litres(static_cast<std::int64_t>(tank->output.volume) + tank->output.cashless);
        t->realizationQty += sold;
        // A tank whose wad is 0 still adds its litres to the quantity but nothing to the mass.
        t->realizationMass += sold * tank->wad;
        // The cast makes the difference signed, as it may be negative: frm 990000 against brm
        // 1000000 adds -10 litres.
        t->qtyDebalance += Litres(static_cast<std::int64_t>(tank->frm) - tank->brm);
        // The mass counterpart of the line above: litres times density less the mass fbw. With frm
        // 10000000, fdn 0.75 and fbw 7510 this adds 7500 - 7510 = -10.
        t->massDebalance += Litres(tank->frm) * tank->fdn - tank->fbw;
        t->allowedMassDebalance += tank->amd;
    }
    for (const auto& pump : end.pumps) {
        TClProdTotal* t = Find(totals, pump->productCode);
        if (!t) continue;
        // The act counts the counters at the start of its first shift only.
        if (!t->forInventory || t->firstShift) t->initCtrSum += Litres(pump->ict);
        // Summed at each call, which is right for totals that live for one shift.
        // BuildInventoryAct, which calls this for several shifts, replaces the sum at its end.
        t->finalCtrSum += Litres(pump->fct);
        t->techOut += Litres(pump->mout);
    }
}

void ApplyShiftStart(const data::TRelayStartRec& start, std::vector<TClProdTotal*>& totals)
{
    std::vector<TClProdTotal*> matched;
    for (const auto& tank : start.tanks) {
        TClProdTotal* t = Find(totals, tank->productCode);
        if (!t) continue;
        const double mass = Litres(tank->irm) * tank->initialDensity;
        // The opening mass comes from the first shift alone, while the start deviations below are
        // added for each shift.
        if (t->firstShift) t->initialMassRemainder += mass;
        t->startMassDebalance += mass - tank->ibw;
        t->startQtyDebalance += Litres(static_cast<std::int64_t>(tank->irm) - tank->ibr);
        // A product with several tanks is entered several times; this does no harm, as the loop
        // below just clears a flag.
        matched.push_back(t);
    }
    // After the whole record, so that every tank of a product counts.
    for (TClProdTotal* t : matched) t->firstShift = false;
}

// ---- the cumulative list's collector ----

std::string RelayOperatorName(db::IDeskConnection& db, std::int32_t operatorId)
{
    const db::TDeskRows rows =
        db.Query("select OperatorName from Operators where OperatorID=?", {rtl::Variant(operatorId)});
    // An unknown operator or a null name gives an empty text, so the shift is still listed.
    if (rows.Rows.empty() || rows.Rows.front().empty() || rows.Rows.front().front().IsNull()) return {};
    return serial::ShortFullName(rtl::VarToStr(rows.Rows.front().front()));
}

TCumulativeListDataBuilder::TCumulativeListDataBuilder(TCollectorNotify notify, db::IDeskConnection& db,
                                                       const TEvReportPeriod& period,
                                                       TOperatorNameLookup operatorName)
    : TAbstractCollector(std::move(notify), period.version, StreamOf(period)),
      journal_(*period.stream),
      version_(period.version),
      operatorName_(std::move(operatorName))
{
    // The fallback keeps a reference to the connection and is called during the replay, so without
    // a lookup of the caller's own the connection has to outlive the collector.
    if (!operatorName_) operatorName_ = [&db](std::int32_t id) { return RelayOperatorName(db, id); };
    SetRelays(SelectRelays(db, period.begin, period.end));
}

void TCumulativeListDataBuilder::BeginCollect()
{
    // Clears what an earlier run left, including revenue from a shift that never reached its end
    // record.
    tables_.rows.clear();
    tables_.relays.clear();
    revenue_.clear();
    shiftStarts_ = 0;
    rowCounter_ = 0;
}

void TCumulativeListDataBuilder::ProcessRecord(data::TDataRec& rec)
{
    switch (rec.RecType()) {
    case 1:
        if (auto* output = dynamic_cast<data::TOutputRec*>(&rec)) {
            // Technical outputs bring in no money and are left out of the revenue. The others are
            // summed by product until the shift's end record uses them.
            if (!data::IsTechPaymentType(output->paymentType)) revenue_[output->productCode] += output->cost;
        }
        break;
    case 17:
        ++shiftStarts_;
        // Revenue belongs to one shift: outputs met before this start record must not count in the
        // shift that begins here.
        revenue_.clear();
        break;
    case 18:
        if (auto* end = dynamic_cast<data::TRelayEndRec*>(&rec)) ShiftEnd(*end);
        break;
    default: break;
    }
}

void TCumulativeListDataBuilder::ShiftEnd(const data::TRelayEndRec& end)
{
    // May be null. The shift then still gets its rows, but without times and without the values of
    // its start record.
    const TEvRelayRow* relay = CurrentRelay();
    // Numbers the shifts from 1 in replay order. The product rows carry the same number in
    // relayRecId, which ties them to the shift.
    ++rowCounter_;
    TCumulativeListRelay row;
    row.recId = rowCounter_;
    // The shift number rn is preferred and the id stands in when it is 0: rn 0 with rid 57 shows
    // 57.
    row.relayOrder = end.rn != 0 ? end.rn : end.rid;
    if (relay) {
        row.relayStartTime = relay->openTime;
        row.relayEndTime = relay->closeTime;
    }
    row.operators = operatorName_(end.op1);
    tables_.relays.push_back(std::move(row));

    std::vector<TClProdTotal> totals;
    totals.reserve(end.products.size());
    for (const auto& product : end.products) totals.push_back(TClProdTotal::FromProduct(*product, false));
    std::vector<TClProdTotal*> refs;
    // Pointers are taken in a second pass, when the vector no longer grows; a push_back that
    // reallocated would leave them dangling.
    for (TClProdTotal& t : totals) refs.push_back(&t);
    ApplyShiftEnd(end, refs);
    if (relay) {
        // The replay goes on from the end record: put the stream back.
        const std::int64_t position = journal_.Position();
        std::unique_ptr<data::TDataRec> start;
        // The position is restored on failure too, so the exception leaves the shared stream where
        // the replay had it.
        try {
            start = RecordAt(journal_, relay->openFPos, version_);
        } catch (...) {
            journal_.SetPosition(position);
            throw;
        }
        journal_.SetPosition(position);
        // A null or a record of another kind is passed over, and the start deviations stay as they
        // were. The act is stricter and raises an error in that case.
        if (auto* s = dynamic_cast<data::TRelayStartRec*>(start.get())) ApplyShiftStart(*s, refs);
    }

    for (const TClProdTotal& t : totals) {
        TCumulativeListRow r;
        r.relayRecId = rowCounter_;
        r.sortOrder = t.sortOrder;
        r.productCode = t.productCode;
        r.supplyQty = t.supplyQty;
        r.supplyMass = t.supplyMass;
        r.initCtrSum = t.initCtrSum;
        r.finalCtrSum = t.finalCtrSum;
        r.summaryTechOut = t.techOut;
        r.weightedAverageDensity = t.WeightedAverageDensity();
        r.realizationQty = t.realizationQty;
        r.realizationMass = t.realizationMass;
        r.price = t.price;
        const auto revenue = revenue_.find(t.productCode);
        // A product without paid outputs in the shift has no entry in the map and gets a zero
        // amount.
        r.summaryRealizationCost = revenue != revenue_.end() ? revenue->second : rtl::Currency();
        r.cash = t.cash;
        r.cashlessRealization = t.cashlessRealization;
        r.massDebalance = t.massDebalance;
        // What arose during the shift is the deviation at its end less the one it began with: -10
        // at the end and -4 at the start give -6.
        r.relayMassDebalance = t.massDebalance - t.startMassDebalance;
        r.allowedMassDebalance = t.allowedMassDebalance;
        r.relayQtyDebalance = t.qtyDebalance - t.startQtyDebalance;
        tables_.rows.push_back(r);
    }
    revenue_.clear();
}

void TCumulativeListDataBuilder::EndCollect()
{
    // Groups the rows by product order and runs through the shifts inside each group, whereas the
    // replay appended them shift by shift.
    std::stable_sort(tables_.rows.begin(), tables_.rows.end(),
                     [](const TCumulativeListRow& a, const TCumulativeListRow& b) {
                         if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
                         return a.relayRecId < b.relayRecId;
                     });
}

void TCumulativeListDataBuilder::ReportProgress()
{
    PostToWindow("Обработано смен / событий: " + std::to_string(shiftStarts_) + " / " + std::to_string(EventCount()),
                 kCollectorProgress);
}

// ---- the inventory act ----

std::vector<TInventoryActRow> BuildInventoryAct(const std::vector<TEvRelayRow>& relays, rtl::TStream& stream,
                                                std::uint32_t version, const TTankTableVolume& tableVolume)
{
    // Also guarantees at least one pass through the loop below, without which lastEndRec would be
    // null when it is dereferenced.
    if (relays.empty()) throw EInventoryActError(kCannotBuildReport);
    const std::int64_t size = stream.Size();
    // A position outside the journal, a record that does not read or one of
    // another kind: the index does not match the journal.
    auto read = [&](std::int64_t position) -> std::unique_ptr<data::TDataRec> {
        // A position equal to the size is already past the last byte, so it is refused as well.
        if (position < 0 || position >= size) throw EInventoryActError(kJournalDamaged);
        try {
            return RecordAt(stream, position, version);
        } catch (const rtl::Exception&) {
            // Turns a reading error into the act's own error. A null result passes through here
            // and is caught by the casts at the callers.
            throw EInventoryActError(kJournalDamaged);
        }
    };
    // Held through pointers because products may join in later shifts: the vector can then grow
    // without moving the objects that refs points to.
    std::vector<std::unique_ptr<TClProdTotal>> totals;
    std::vector<TClProdTotal*> refs;
    std::unique_ptr<data::TDataRec> lastEndRec;
    for (const TEvRelayRow& relay : relays) {
        std::unique_ptr<data::TDataRec> startRec = read(relay.openFPos);
        auto* start = dynamic_cast<data::TRelayStartRec*>(startRec.get());
        if (!start) throw EInventoryActError(kJournalDamaged);
        std::unique_ptr<data::TDataRec> endRec = read(relay.closeFPos);
        auto* end = dynamic_cast<data::TRelayEndRec*>(endRec.get());
        if (!end) throw EInventoryActError(kJournalDamaged);
        for (const auto& product : end->products) {
            // A product known from an earlier shift keeps its total, so its sums run on; a new one
            // joins with the first shift that lists it.
            if (Find(refs, product->productCode)) continue;
            totals.push_back(std::make_unique<TClProdTotal>(TClProdTotal::FromProduct(*product, true)));
            refs.push_back(totals.back().get());
        }
        // The end record goes first although it is later in time. ApplyShiftStart clears
        // firstShift, and the initial counters would be lost if it ran before.
        ApplyShiftEnd(*end, refs);
        ApplyShiftStart(*start, refs);
        lastEndRec = std::move(endRec);
    }
    // The cast needs no test: the loop has checked each end record's type, and the last one is
    // still owned by lastEndRec.
    const auto& last = static_cast<const data::TRelayEndRec&>(*lastEndRec);
    // The final counters are those at the end of the last shift.
    for (TClProdTotal* t : refs) t->finalCtrSum = 0;
    for (const auto& pump : last.pumps)
        if (TClProdTotal* t = Find(refs, pump->productCode)) t->finalCtrSum += Litres(pump->fct);

    std::vector<TInventoryActRow> rows;
    rows.reserve(totals.size());
    for (const TClProdTotal* t : refs) {
        TInventoryActRow r;
        r.prodCode = t->productCode;
        r.prodName = ProductNameOf(t->productCode);
        r.remainder = t->initialMassRemainder;
        r.supplyMass = t->supplyMass;
        r.initCtrSum = t->initCtrSum;
        r.finalCtrSum = t->finalCtrSum;
        r.summaryTechOut = t->techOut;
        r.weightedAverageDensity = t->WeightedAverageDensity();
        r.realizationMass = t->realizationMass;
        r.realizationQty = t->realizationQty;
        r.allowedMassDebalance = t->allowedMassDebalance;
        // Levels, pipeline volumes and masses are summed over the product's tanks as of the last
        // shift. The tank number and density are overwritten instead, so with several tanks the
        // last one's remain.
        for (const auto& tank : last.tanks) {
            if (tank->productCode != t->productCode) continue;
            r.tankNumber = tank->tankNo;
            r.fillLevel += tank->flv;
            r.pipelineVolume += tank->pplvol;
            double litres = 0;
            // Without a lookup, or when it finds nothing for this level, the tank adds no table
            // volume, and the other columns are filled as usual.
            if (tableVolume && tableVolume(tank->tankNo, tank->flv, litres)) r.tableQty += litres;
            r.density = tank->fdn;
            r.finalRemainderMass += Litres(tank->frm) * tank->fdn;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace station::ev
