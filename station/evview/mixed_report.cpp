// The mixed report's collector: what the replayed shifts add to the tanks,
// pumps, sub-periods of constant prices, clients and money, and the tables
// it leaves when the replay ends.
#include "station/evview/mixed_report.h"
#include "station/evview/period_report_rows.h"

#include <algorithm>
#include <cmath>

#include "data/events/account_records.h"
#include "data/events/event_values.h"
#include "data/events/event_visitor.h"
#include "data/events/payment_types.h"
#include "data/events/pump_correction_records.h"
#include "data/events/pump_records.h"
#include "data/events/shift_records.h"
#include "data/events/tank_records.h"
#include "data/db/desk_table_utils.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"

namespace station::ev {

namespace {

// Volumes are gathered as whole millilitres in 64 bits and turned into litres only where a weight
// or a table row is made, so long sums do not collect rounding: 12345 gives 12.345. The pump
// counters go through the same conversion.
double L(std::int64_t ml) { return static_cast<double>(ml) / 1000.0; }

// A null and an unset value both read as an empty text, or as zero in Int below, so a caller that
// must tell a missing number from 0 has to test for null first, as Load does for the client code.
std::string Text(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v); }
std::int32_t Int(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v); }

}  // namespace

// Brings both ways of writing a density to one scale, so that litres times density give a weight:
// 745 becomes 0.745, while 0.745 stays as it is. The limit itself, 100, is not divided.
double NormalisedDensity(double x) { return x > 100 ? x / 1000.0 : x; }
// Expects a value that NormalisedDensity has already scaled. Zero, negative and tiny values count
// as no density, which sends the callers to their fallbacks.
bool ValidDensity(double normalised) { return normalised > 0.0001; }

// ---- the product display list ----

void TProductRenderer::Add(std::int32_t code, std::string name, std::int32_t sortOrder)
{
    // The substitute name has to be set before the search below, because the name is part of the
    // sort key.
    if (name.empty())
        name = "НП " + rtl::IntToStr(code);
    // Keeps the list ordered by sort order, then by name. With (1, B) and (2, A) present, (1, C)
    // goes between them; an equal key goes after those already there. The key holds a copy of the
    // name, so moving the name into the entry afterwards is harmless.
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), std::make_pair(sortOrder, name),
                                     [](const std::pair<std::int32_t, std::string>& key, const TEntry& e) {
                                         return key.first < e.sortOrder ||
                                                (key.first == e.sortOrder && key.second < e.name);
                                     });
    entries_.insert(at, TEntry{code, std::move(name), sortOrder});
}

// The position serves as the sort key of the report's columns. This is not a pure lookup: a code
// the list lacks is added to it. If a code was added twice, the first entry in display order
// answers.
std::size_t TProductRenderer::IndexOf(std::int32_t code)
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].code == code)
            return i;
    // One above the last sort order, so the appended entry keeps the list sorted for a later Add
    // and moves no other entry.
    const std::int32_t order = entries_.empty() ? 0 : entries_.back().sortOrder + 1;
    entries_.push_back(TEntry{code, "НП " + rtl::IntToStr(code), order});
    return entries_.size() - 1;
}

// ---- lookups ----

TMixedLookups TMixedLookups::Load(db::IDeskConnection& db)
{
    TMixedLookups l;
    ReadProducts(db, [&](std::int32_t code, std::string name, std::int32_t sortOrder) {
        l.products.Add(code, std::move(name), sortOrder);
    });
    l.providerNames = ReadProviderNames(db);
    // Either table may be absent from the database; its map then stays empty, and ClientOfAccount
    // and ClientName give their answers for the unknown. A null client code is stored as -1, the
    // same value an unlisted account gets.
    if (data::DeskTableExists(db, "accounts"))
        for (const auto& r : db.Query("SELECT accountNumber, clientCode FROM accounts").Rows)
            l.accountClients[Int(r.at(0))] = r.at(1).IsNull() ? -1 : Int(r.at(1));
    if (data::DeskTableExists(db, "clients"))
        for (const auto& r : db.Query("SELECT clientCode, clientName FROM clients").Rows)
            l.clientNames[Int(r.at(0))] = Text(r.at(1));
    return l;
}

std::string TMixedLookups::ProviderName(std::int32_t code) const
{
    const auto it = providerNames.find(code);
    return it != providerNames.end() ? it->second : std::string();
}

// All accounts without a known client share the answer -1, so their sales add up in one row of the
// client table.
std::int32_t TMixedLookups::ClientOfAccount(std::int32_t account) const
{
    const auto it = accountClients.find(account);
    return it != accountClients.end() ? it->second : -1;
}

// A listed client keeps its stored name even when that is empty. Otherwise code 5 gives "Клиент
// 5", while 0 and -1 give the text for an unknown client.
std::string TMixedLookups::ClientName(std::int32_t code) const
{
    const auto it = clientNames.find(code);
    if (it != clientNames.end())
        return it->second;
    return code > 0 ? "Клиент " + rtl::IntToStr(code) : std::string("Неизвестный клиент");
}

// ---- the collector ----

class TMixedDataBuilder::TDispatch : public data::TSimpleEventRecVisitor {
public:
    explicit TDispatch(TMixedDataBuilder& b) : b_(b) {}
    // Shift starts and ends are passed on without the period test the other records get:
    // RelayStart itself decides when the period begins, and RelayEnd keeps tank densities from the
    // shifts before it.
    void VisitRelayStartRec(data::TRelayStartRec& rec) override { b_.RelayStart(rec); }
    void VisitRelayEndRec(data::TRelayEndRec& rec) override { b_.RelayEnd(rec); }
    void VisitOutputRec(data::TOutputRec& rec) override
    {
        // An overflow reads back under its own type and is no sale.
        if (!b_.inPeriod_ || rec.RecType() != data::TypeCode(data::RecordType::Output))
            return;
        // Set before Output decides whether the payment type has a column, so even a sale it drops
        // makes EndCollect build the sales tables. A payment change alone does not set it.
        b_.hadOutput_ = true;
        b_.Output(rec.paymentType, rec.productCode, rec.quantity, rec.cost);
    }
    void VisitPaymentTypeChangeRec(data::TPaymentTypeChangeRec& rec) override
    {
        if (!b_.inPeriod_)
            return;
        // A change is booked as the old sale taken back and the new one added: 10000 ml moved from
        // one type to another adds -10000 to the first and 10000 to the second. Both go to the
        // sub-period current now, even if the sale was made in an earlier one. The quantity is
        // widened before the sign is turned, so the negation is done in 64 bits.
        b_.Output(rec.opt, rec.pc, -static_cast<std::int64_t>(rec.oqty), -rec.ocst);
        b_.Output(rec.npt, rec.pc, rec.nqty, rec.ncst);
    }
    void VisitEndProductInputOrOutputRec(data::TEndProductInputOrOutputRec& rec) override
    {
        if (b_.inPeriod_)
            b_.ProductInOut(rec);
    }
    void VisitDeleteProductInputOrOutputRec(data::TDeleteProductInputOrOutputRec& rec) override
    {
        if (b_.inPeriod_)
            b_.DeleteProductInOut(rec);
    }
    void VisitCollectionRec(data::TCollectionRec& rec) override
    {
        if (b_.inPeriod_)
            b_.Collection(rec);
    }

private:
    TMixedDataBuilder& b_;
};

// The lookups and the list of shifts are read from the database here; the record handlers below
// work from lookups_ and make no queries.
TMixedDataBuilder::TMixedDataBuilder(TCollectorNotify notify, const TEvReportPeriod& period, db::IDeskConnection& db)
    : TAbstractCollector(std::move(notify), period.version, JournalStreamOf(period)),
      begin_(period.begin),
      end_(period.end),
      lookups_(TMixedLookups::Load(db))
{
    // From the journal's first shift: the tanks' densities and remainders
    // at the period's start come from the shifts before it.
    SetRelays(SelectRelaysUpTo(db, period.end));
}

TMixedDataBuilder::TMixedDataBuilder(TCollectorNotify notify, std::uint32_t streamVersion, rtl::TStream& stream,
                                     rtl::TDateTime begin, rtl::TDateTime end, TMixedLookups lookups)
    : TAbstractCollector(std::move(notify), streamVersion, stream),
      begin_(begin),
      end_(end),
      lookups_(std::move(lookups))
{
}

// The thread reads the members below: it is stopped before they go.
TMixedDataBuilder::~TMixedDataBuilder()
{
    // The request to stop comes before the wait, which would otherwise last as long as the replay.
    // EndCollect builds no totals once it sees the request.
    Terminate();
    WaitFor();
}

void TMixedDataBuilder::ProcessRecord(data::TDataRec& rec)
{
    // The visitor holds nothing but a reference to the collector, so a new one per record loses no
    // state.
    TDispatch dispatch(*this);
    rec.Visit(dispatch);
}

void TMixedDataBuilder::BeginCollect()
{
    // All results and counters start afresh, so that a repeated run does not add to the figures of
    // the one before. The lookups are kept.
    pumps_.clear();
    tanks_.clear();
    periods_.clear();
    clients_.clear();
    tables_ = TMixedTables{};
    money_ = TMixMoneyRow{};
    inPeriod_ = false;
    firstShift_ = true;
    hadOutput_ = false;
    currentRelay_ = -1;
    relayEndCount_ = 0;
    // Creates the first sub-period. RelayStart numbers the next one from the last key in the map,
    // which therefore must not be empty.
    periods_[0];
}

void TMixedDataBuilder::ReportProgress()
{
    // The shift count includes those replayed before the period, as RelayEnd counts them too.
    PostToWindow("Обработано смен / событий: " + rtl::IntToStr(relayEndCount_) + " / " + rtl::IntToStr(EventCount()),
                 kCollectorProgress);
}

void TMixedDataBuilder::RelayStart(const data::TRelayStartRec& rec)
{
    // The period begins with the first shift opened at or after begin_; a shift already open at
    // that moment stays outside as a whole. The flag is not lowered again during the replay and
    // end_ is not tested here, so the shifts replayed must themselves stop at the period's end.
    if (!inPeriod_ && rec.Time() >= begin_)
        inPeriod_ = true;
    if (!inPeriod_)
        return;
    // Remembered for the fuel documents and collections that follow, whose rows are made with this
    // shift number.
    currentRelay_ = rec.rid;
    if (firstShift_) {
        money_ = TMixMoneyRow{};
        money_.initialCashRemainder = rec.icr;
    }
    bool priceChanged = false;
    if (!firstShift_) {
        TPeriodInfo& period = CurrentPeriod();
        for (const auto& p : rec.products) {
            // Must be read before the next line, where operator[] inserts a missing product and
            // would make this true for any product.
            const bool present = period.products.count(p->productCode) != 0;
            const std::int64_t price = data::CurrToUnits(period.products[p->productCode].price);
            if ((present || price > 0) && price != data::CurrToUnits(p->prc)) {
                priceChanged = true;
                // One differing price is enough to open a sub-period, and the loop stops there, so
                // a shift opens at most one. With prices of 50, 50 and 52 in three shifts,
                // sub-period 0 covers the first two and sub-period 1 begins with the third.
                periods_[periods_.rbegin()->first + 1];
                break;
            }
        }
    }
    if (firstShift_ || priceChanged) {
        // Fetched again because the loop above may have added a sub-period; its own reference is
        // to the previous one. All of the shift's prices are copied, not just the changed one,
        // since the new sub-period starts without products.
        TPeriodInfo& period = CurrentPeriod();
        period.start = rec.Time();
        for (const auto& p : rec.products)
            period.products[p->productCode].price = p->prc;
    }
    for (const auto& t : rec.tanks) {
        TTankInfo& tank = tanks_[t->tankNo];
        tank.productCode = t->productCode;
        const double startDensity = NormalisedDensity(t->initialDensity);
        if (firstShift_) {
            tank.initialBookVolume = t->ibr;
            tank.initialVolume = t->irm;
            // Without a valid density in the record, the one left by the previous shift's end is
            // used. If that is missing too, the weight comes out as zero and RelayEnd fills it in
            // later.
            tank.initialWeight = L(t->irm) * (ValidDensity(startDensity) ? startDensity : tank.lastDensity);
            tank.initialBookWeight = t->ibw;
        } else if (t->inv >= 1) {
            // From the second shift on, the record's inv is booked as movement: a positive one as
            // income, a zero or negative one as output with its sign turned, so -300 adds 300 ml
            // to the output. The first shift skips this, as its record supplies the opening
            // figures instead.
            tank.incomeVolume += t->inv;
            tank.incomeWeight += t->inw;
        } else {
            tank.outputVolume += -static_cast<std::int64_t>(t->inv);
            tank.outputWeight -= t->inw;
        }
        // Stored only when valid, so that a missing entry tells RelayEnd to fall back on the
        // previous shift. The remainder is stored in any case. Both are kept by shift number,
        // which lets RelayEnd find the values of its own shift.
        if (ValidDensity(startDensity))
            tank.startDensity[rec.rid] = startDensity;
        tank.startRemainder[rec.rid] = t->irm;
    }
    for (const auto& p : rec.pumps) {
        TPumpInfo& pump = pumps_[p->pumpNo];
        pump.productCode = p->productCode;
        // The opening counter comes from the first shift alone, while the product above follows
        // the latest shift.
        if (firstShift_)
            pump.initialCounter = p->ict;
    }
    // Lowered last, because the money, price, tank and pump steps above all depend on it.
    firstShift_ = false;
}

void TMixedDataBuilder::RelayEnd(const data::TRelayEndRec& rec)
{
    if (inPeriod_) {
        const data::TShiftMoney money = data::ShiftMoneyOf(rec);
        // Takings and collections add up over the shifts, but the final cash is overwritten, so
        // the last closed shift's value remains.
        money_.cash += money.takings;
        money_.bankCollection += money.toBank;
        money_.internalCollection += money.internalCollection;
        money_.finalCashRemainder = money.finalCash;
        // Moves on with each shift that closes in the sub-period, so the heading ends at the last
        // of them.
        CurrentPeriod().stop = rec.Time();
        for (const auto& t : rec.tanks) {
            TTankInfo& tank = tanks_[t->tankNo];
            const double finalDensity = NormalisedDensity(t->fdn);
            double d = NormalisedDensity(t->adn);
            if (!ValidDensity(d)) {
                // No average density: the remainders' densities at the two
                // ends of the shift, weighted by the remainders.
                const auto m = tank.startDensity.find(rec.rid);
                if (m != tank.startDensity.end()) {
                    const double r = L(tank.startRemainder[rec.rid]);
                    const double total = r + L(t->frm);
                    // For example, 4000 l at 0.74 and 6000 l at 0.75 give (2960 + 4500) / 10000 =
                    // 0.746. Two empty remainders give 0 instead of a division by zero.
                    d = total > 0 ? (r * m->second + L(t->frm) * finalDensity) / total : 0;
                } else {
                    // With no density from the shift's start, the previous shift's final remainder
                    // and density take its place. They are still the previous shift's here,
                    // because they are replaced only at the end of this method.
                    const double total = L(t->frm) + L(tank.lastFinalRemainder);
                    d = total > 0 ? (L(t->frm) * finalDensity + L(tank.lastFinalRemainder) * tank.lastDensity) / total
                                  : 0;
                }
            }
            // Widened before adding, so that the sum is made in 64 bits.
            const std::int64_t out = static_cast<std::int64_t>(t->output.volume) + t->output.cashless;
            tank.incomeVolume += static_cast<std::int64_t>(t->inp) - t->ret;
            tank.incomeWeight += t->inputMass;
            tank.outputVolume += out;
            tank.outputWeight += L(out) * t->wad;
            // Closing figures are overwritten, unlike the sums above, so the last shift that lists
            // the tank decides them.
            tank.finalVolume = t->frm;
            tank.finalWeight = L(t->frm) * finalDensity;
            tank.finalBookWeight = t->fbw;
            // Fills in an opening weight that RelayStart could not work out: 5000 l with a density
            // of 0.746 give 3730. If the density is zero here as well, the next shift end tries
            // again with its own.
            if (tank.initialVolume > 0 && tank.initialWeight < 0.0001)
                tank.initialWeight = d * L(tank.initialVolume);
        }
        for (const auto& p : rec.pumps) {
            TPumpInfo& pump = pumps_[p->pumpNo];
            // This sum is already in litres, while measurerOutput below stays in millilitres;
            // EndCollect converts only the latter. The mout volume is part of both.
            pump.output += L(static_cast<std::int64_t>(p->output.volume) + p->output.cashless + p->mout);
            pump.measurerOutput += p->mout;
            pump.finalCounter = p->fct;
        }
        for (const auto& p : rec.products)
            CurrentPeriod().products[p->productCode];
    }
    // Done for shifts before the period too, since the first shift inside it needs these values.
    // It must stay after the block above, which still reads those of the previous shift.
    for (const auto& t : rec.tanks) {
        TTankInfo& tank = tanks_[t->tankNo];
        tank.lastDensity = NormalisedDensity(t->fdn);
        tank.lastFinalRemainder = t->frm;
    }
    ++relayEndCount_;
}

void TMixedDataBuilder::Output(std::int32_t paymentType, std::int32_t productCode, std::int64_t ml,
                               rtl::Currency cost)
{
    // The sales table's columns are the detailed report's.
    const std::optional<std::int32_t> column = RealizationPaymentType(paymentType);
    // A payment type without a column is left out of the client table as well as the sales table.
    if (!column)
        return;
    if (data::IsListPaymentType(paymentType)) {
        // The low 28 bits of a list payment type are the account number. Several accounts of one
        // client add up under that client. The volume may be negative when a payment change takes
        // a sale back.
        TOutputInfo& client = clients_[lookups_.ClientOfAccount(paymentType & 0x0FFFFFFF)][productCode];
        client.volume += ml;
        client.sum += cost;
    }
    TOutputInfo& out = CurrentPeriod().products[productCode].outputs[*column];
    out.volume += ml;
    out.sum += cost;
}

void TMixedDataBuilder::ProductInOut(const data::TEndProductInputOrOutputRec& rec)
{
    // The document's own price, else the sub-period's.
    const auto product = CurrentPeriod().products.find(rec.pc);
    // The product is looked up with find, not operator[], so a delivery of a product that is not
    // sold adds no empty column to the sales tables.
    const rtl::Currency price =
        rec.dpr != rtl::Currency() ? rec.dpr
                                   : (product != CurrentPeriod().products.end() ? product->second.price : rtl::Currency());
    std::string productName = lookups_.products.NameOf(rec.pc);
    tables_.prodInOut.push_back(
        FuelDocumentRow(rec, currentRelay_, std::move(productName), lookups_.ProviderName(rec.prv), price));
}

void TMixedDataBuilder::DeleteProductInOut(const data::TDeleteProductInputOrOutputRec& rec)
{
    // Works on the rows ProductInOut has gathered so far, so the records must arrive in journal
    // order.
    EraseFuelDocument(tables_.prodInOut, rec, currentRelay_);
}

void TMixedDataBuilder::Collection(const data::TCollectionRec& rec)
{
    tables_.collections.push_back(CollectionRow(rec, currentRelay_));
}

void TMixedDataBuilder::EndCollect()
{
    // A stopped replay gets no totals, but the working maps below are cleared either way.
    if (!Terminated()) {
        for (const auto& [no, p] : pumps_)
            tables_.pumps.push_back({no, p.productCode >= 0 ? lookups_.products.NameOf(p.productCode) : std::string(),
                                     L(p.initialCounter), L(p.finalCounter), p.output, L(p.measurerOutput)});
        for (const auto& [no, t] : tanks_) {
            TMixTankRow row;
            row.tankNo = no;
            row.productName = t.productCode >= 0 ? lookups_.products.NameOf(t.productCode) : std::string();
            row.initialBookRemainder = L(t.initialBookVolume);
            row.initialVolumeRemainder = L(t.initialVolume);
            row.initialWeightRemainder = t.initialWeight;
            row.inputVolume = L(t.incomeVolume);
            row.inputWeight = t.incomeWeight;
            row.outputVolume = L(t.outputVolume);
            row.outputWeight = t.outputWeight;
            // The book remainder is worked out, not read: 10000 l at the start, 5000 in and 3000
            // out give 12000. If the last shift closed with 11950, the row shows a lack of 50;
            // equal figures set neither excess nor lack.
            const std::int64_t bookFinal = t.initialBookVolume + t.incomeVolume - t.outputVolume;
            row.finalBookRemainder = L(bookFinal);
            row.finalVolumeRemainder = L(t.finalVolume);
            row.finalWeightRemainder = t.finalWeight;
            const std::int64_t difference = t.finalVolume - bookFinal;
            if (difference > 0)
                row.excess = L(difference);
            else if (difference < 0)
                row.lack = L(-difference);
            row.initialWeightBookRemainder = t.initialBookWeight;
            row.finalWeightBookRemainder = t.finalBookWeight;
            // Here the book figure is the one from the last shift's record, not worked out from
            // income and output as the volume is.
            const double weightDifference = t.finalWeight - t.finalBookWeight;
            if (weightDifference > 0)
                row.weightExcess = weightDifference;
            else if (weightDifference < 0)
                row.weightLack = -weightDifference;
            tables_.tanks.push_back(std::move(row));
        }
        tables_.money.push_back(money_);
        if (hadOutput_) {
            tables_.realizationShown = true;
            // Both builders read the sub-periods and clients, so they must run before the maps are
            // cleared below.
            BuildRealization();
            BuildClients();
        }
    }
    pumps_.clear();
    tanks_.clear();
    periods_.clear();
    clients_.clear();
}

void TMixedDataBuilder::BuildRealization()
{
    // The product columns in display order, the payment types in order of
    // first occurrence.
    std::vector<std::int32_t> codes;
    // First occurrence means the order of this walk, by sub-period, product and type, not the time
    // of the sales.
    std::vector<std::int32_t> types;
    for (const auto& [k, period] : periods_)
        for (const auto& [code, product] : period.products) {
            if (std::find(codes.begin(), codes.end(), code) == codes.end())
                codes.push_back(code);
            for (const auto& [type, out] : product.outputs)
                if (std::find(types.begin(), types.end(), type) == types.end())
                    types.push_back(type);
        }
    // IndexOf may append an unknown product during the sort. That is harmless to the order,
    // because it goes to the end and the places already compared do not change.
    std::stable_sort(codes.begin(), codes.end(), [this](std::int32_t a, std::int32_t b) {
        return lookups_.products.IndexOf(a) < lookups_.products.IndexOf(b);
    });
    for (std::int32_t code : codes)
        tables_.productColumns.push_back({code, lookups_.products.NameOf(code)});
    // The per-product lists in the rows have this length, and position i in them belongs to
    // codes[i], the same order as productColumns.
    const std::size_t n = codes.size();

    const auto paymentRow = [&](int periodNo, std::int32_t type) {
        TMixPaymentOutputRow row;
        row.periodNo = periodNo;
        row.paymentType = type;
        row.paymentTitle = rtl::IntToStr(type);
        row.quantity.assign(n, 0.0);
        row.sum.assign(n, rtl::Currency());
        row.cashQuantity.assign(n, 0.0);
        row.cashSum.assign(n, rtl::Currency());
        return row;
    };
    const auto add = [](TMixPaymentOutputRow& row, std::size_t i, std::int64_t ml, rtl::Currency sum) {
        row.quantity[i] += L(ml);
        row.sum[i] += sum;
        row.totalQuantity += L(ml);
        row.totalSum += sum;
        // The cash figures are a part of the general ones, not a separate share: a cash sale is
        // counted in both.
        if (data::IsCashPaymentType(row.paymentType)) {
            row.cashQuantity[i] += L(ml);
            row.cashSum[i] += sum;
            row.totalCashQuantity += L(ml);
            row.totalCashSum += sum;
        }
    };

    std::vector<TMixPaymentOutputRow> totals;
    for (std::int32_t type : types)
        totals.push_back(paymentRow(static_cast<int>(periods_.size()), type));
    int k = 0;
    for (const auto& [index, period] : periods_) {
        TMixProductOutputRow heading;
        heading.periodNo = k;
        const std::string span = rtl::DateTimeToStr(period.start) + " по " + rtl::DateTimeToStr(period.stop);
        heading.periodTitle = (k == 0 ? "Сводный отчёт по реализации с " : "с ") + span;
        for (std::int32_t code : codes) {
            heading.productNames.push_back(lookups_.products.NameOf(code));
            const auto p = period.products.find(code);
            // A product the sub-period does not know gets a zero price, which keeps the prices in
            // step with the names.
            heading.prices.push_back(p != period.products.end() ? p->second.price : rtl::Currency());
        }
        tables_.productOutput.push_back(std::move(heading));
        for (std::size_t t = 0; t < types.size(); ++t) {
            // A payment type gets a row in each sub-period, filled with zeros where it had no
            // sales, so the blocks have the same rows in the same order.
            TMixPaymentOutputRow row = paymentRow(k, types[t]);
            for (std::size_t i = 0; i < n; ++i) {
                const auto p = period.products.find(codes[i]);
                if (p == period.products.end())
                    continue;
                const auto o = p->second.outputs.find(types[t]);
                if (o == p->second.outputs.end())
                    continue;
                add(row, i, o->second.volume, o->second.sum);
                add(totals[t], i, o->second.volume, o->second.sum);
            }
            tables_.paymentOutput.push_back(std::move(row));
        }
        ++k;
    }
    TMixProductOutputRow total;
    total.periodNo = k;
    total.periodTitle = "Итого по реализации";
    for (std::int32_t code : codes) {
        total.productNames.push_back(lookups_.products.NameOf(code));
        // The total may span several prices, so it has an empty price for each column instead of
        // one of them.
        total.prices.push_back(std::nullopt);
    }
    tables_.productOutput.push_back(std::move(total));
    for (TMixPaymentOutputRow& row : totals)
        tables_.paymentOutput.push_back(std::move(row));
}

void TMixedDataBuilder::BuildClients()
{
    std::vector<std::int32_t> codes;
    for (const auto& [client, outputs] : clients_)
        for (const auto& [code, out] : outputs)
            if (std::find(codes.begin(), codes.end(), code) == codes.end())
                codes.push_back(code);
    // Without sales to accounts the client table is neither marked as shown nor given columns.
    if (codes.empty())
        return;
    std::stable_sort(codes.begin(), codes.end(), [this](std::int32_t a, std::int32_t b) {
        return lookups_.products.IndexOf(a) < lookups_.products.IndexOf(b);
    });
    tables_.clientsShown = true;
    for (std::int32_t code : codes)
        tables_.clientColumns.push_back({code, lookups_.products.NameOf(code)});
    // A client whose sales were all moved to another payment type still gets a row, with zero
    // figures, because taking a sale back does not remove its entry.
    for (const auto& [client, outputs] : clients_) {
        TMixClientRow row;
        row.clientCode = client;
        row.name = lookups_.ClientName(client);
        row.quantity.assign(codes.size(), 0.0);
        row.sum.assign(codes.size(), rtl::Currency());
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const auto o = outputs.find(codes[i]);
            if (o == outputs.end())
                continue;
            row.quantity[i] = L(o->second.volume);
            row.sum[i] = o->second.sum;
            row.totalQuantity += L(o->second.volume);
            row.totalSum += o->second.sum;
        }
        tables_.clients.push_back(std::move(row));
    }
}

}  // namespace station::ev
