/*
 * Books what one fuel grade sells and answers questions about it. A sale enters through
 * RegisterSale, moves the book remainder and the realization maps in BookProductSale, and then
 * goes on to the base class for its totals; UnregisterSale takes the same path with the sign
 * turned. The map of this workstation's own sales is separate from the optional map that takes
 * sales from every workstation. Figures on tanks and pumps are not stored here: they are summed on
 * request by walking the forecourt's lists. CalcDiscounts stands apart from the booking and picks
 * one discount for an order from the rules held here and those of plug-ins.
 */
#include "devices/pumps/product_state.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/base/money/ucy.h"
#include "core/containers/int_set.h"
#include "core/values/utf8.h"
#include "data/events/event_values.h"
#include "devices/pumps/forecourt.h"
#include "devices/terminals/shared/discount.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace pumps {

namespace {

// Collects the whole numbers found in free text. A minus counts only at the start of a number, so
// "3 -4" gives 3 and -4, while "3-4" gives 3 and 4 because the minus there just ends the 3. A lone
// "-" or a number too large for int makes stoi throw; that token is dropped and the scan goes on.
std::set<std::int32_t> ParseCodes(const std::string& text)
{
    std::set<std::int32_t> out;
    std::string token;
    auto flush = [&] {
        if (token.empty()) return;
        try {
            out.insert(std::stoi(token));
        } catch (const std::exception&) {
            // A stray word in a hand-edited list is skipped, not fatal.
        }
        token.clear();
    };
    for (char c : text) {
        if ((c >= '0' && c <= '9') || (c == '-' && token.empty()))
            token.push_back(c);
        else
            flush();
    }
    // The last number has no separator after it, so without this call "92,95" would lose the 95.
    flush();
    return out;
}

// The fuel classes are runs of digits; anything else, a minus sign too,
// only separates them ("3-4" allows classes 3 and 4). A run too long for a
// number ends the list there: the classes before it stay.
std::set<std::int32_t> ParseFuelClasses(const std::string& text)
{
    core::TISet classes;
    try {
        classes.ParseNumbers(text, false);
    } catch (const std::exception&) {
    }
    std::set<std::int32_t> out;
    for (std::int32_t i = 0; i < classes.Count(); ++i)
        out.insert(classes.ValueAtIndex(i));
    return out;
}

// The casts to unsigned char matter: where char is signed, the bytes of Cyrillic letters in UTF-8
// are negative and would be cut off as blanks.
std::string Trim(std::string s)
{
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    return s.substr(b);
}

// Lets Load tell a field without a value from a stored zero or blank text, so that defaults apply
// only to the former.
bool Present(const TDataRow& row, const char* field)
{
    const rtl::Variant& v = row.Field(field);
    return !v.IsEmpty() && !v.IsNull();
}

}  // namespace

// ---- TRealizationMap ----

std::int32_t TRealizationMap::NormalizeKind(std::int32_t kind)
{
    if (kind == kPayOverflowCash) return 0;
    if (kind >= 0x20000000 && kind <= 0x3FFFFFFF) return 0x20000000;
    if (kind >= 0x40000000 && kind <= 0x4FFFFFFF) return 0x40000000;
    return kind;
}

// Volume decides whether the entry lives. Once it rounds to 0 ml the entry goes, along with any
// amount and extra left in it, so rounding dust from doubles leaves no ghost entries: 20.1 litres
// booked and taken back removes the key even if the sum ends at 1e-15. A negative volume stays as
// an entry.
void TRealizationMap::Add(std::int32_t kind, std::int64_t extra, double amount, double volume)
{
    const std::int32_t key = NormalizeKind(kind);
    TRealizationInfo& info = items_[key];
    info.volume += volume;
    if (std::llround(info.volume * 1000) != 0) {
        info.amount += amount;
        info.extra += extra;
    } else {
        items_.erase(key);
    }
}

// Looks up the key as given, without NormalizeKind: asking for -1 finds nothing, since such sales
// lie under 0.
const TRealizationInfo* TRealizationMap::Find(std::int32_t kind) const
{
    auto it = items_.find(kind);
    return it == items_.end() ? nullptr : &it->second;
}

// ---- TAccumulator ----

void TAccumulator::Assign(Currency money, double volume)
{
    money_ = Currency();
    volume_ = 0;
    Add(money, volume);
}

// Subtract also comes through here with both values negated, so a withdrawal climbs the chain of
// parents just as an addition does.
void TAccumulator::Add(Currency money, double volume)
{
    money_ += money;
    volume_ += volume;
    if (parent_) parent_->Add(money, volume);
}

// Judges by volume alone, to the nearest millilitre; money left in the total does not count.
bool TAccumulator::IsEmpty() const { return std::llround(volume_ * 1000) == 0; }

// ---- TProductState ----

TProductState::TProductState(TForecourt& forecourt, std::int32_t code) : fc_(forecourt), code_(code)
{
    // Other computers leave this pointer null, so each use of it must test it first.
    if (fc_.site.mainComputer) mainRealization_ = std::make_unique<TRealizationMap>();
}

void TProductState::Load()
{
    auto found = fc_.Data().ProductRow(code_);
    if (!found) {
        ProductName = "<Удаленный " + std::to_string(code_) + ">";
        return;
    }
    const TDataRow& row = *found;
    ProductName = row.Field("ProductName").IsEmpty() ? std::string() : row.Field("ProductName").StrValue();
    NameForCheck = Present(row, "NameForCheck") ? Trim(row.Field("NameForCheck").StrValue()) : std::string();
    const std::string choice = Present(row, "ChoiceChar") ? row.Field("ChoiceChar").StrValue() : std::string();
    // One whole character, held as its 1251 code like the station's other
    // one-byte fields: the first byte of a Cyrillic key was half of it.
    std::string key;
    core::Utf8ToAnsi(rtl::text::Upper(rtl::text::Left(choice, 1)), key);
    ChoiceChar = key.empty() ? '_' : key[0];
    SortOrder = row.AsInt("SortOrder");
    const std::int32_t fuel = row.AsInt("FuelType");
    FuelType = fuel == 1   ? TFuelType::FtPetrol
               : fuel == 2 ? TFuelType::FtDiesel
                           : TFuelType::FtUnspecifiedOrNotApplicable;
    // Held in thousandths: 50.5 in the row becomes 50500, and a row without a value gives 100000,
    // that is 100.
    AmountForLotteryTicket =
        Present(row, "AmountForLotteryTicket") ? std::llround(row.AsFloat("AmountForLotteryTicket") * 1000) : 100000;
    MinDensity = row.AsFloat("MinDensity");
    // A missing limit becomes 1, but a stored 0 is kept, and CheckMeasurement takes 0 as no upper
    // limit.
    MaxDensity = Present(row, "MaxDensity") ? row.AsFloat("MaxDensity") : 1;
    MaxInputDensityDelta = row.AsFloat("MaxInputDensityDelta");
    FuelClasses = ParseFuelClasses(Present(row, "FuelClasses") ? row.Field("FuelClasses").StrValue() : std::string());
    // Kept apart from the rate so that a product without VAT differs from one taxed at 0.
    HaveVAT = Present(row, "VAT");
    VAT = row.AsFloat("VAT");
    TaxSystem = row.AsInt("TaxSystem");
    EcrItemType = row.AsInt("EcrItemType");
    if (EcrItemType == 0) EcrItemType = 2;
    EquivCodes = ParseCodes(Present(row, "EquivCodes") ? row.Field("EquivCodes").StrValue() : std::string());
    EquivCodes.erase(code_);
    UnitName = Present(row, "UnitName") ? row.Field("UnitName").StrValue() : std::string();
    SellerAgentAttribute = static_cast<std::uint8_t>(row.AsInt("AgentAttribute"));
    SellerAgentOwner = row.AsInt("AgentOwnerContractorID");
}

std::string TProductState::GetUnitName() { return UnitName.empty() ? std::string("л") : UnitName; }

std::string TProductState::GetProductNameForCheck() { return NameForCheck.empty() ? ProductName : NameForCheck; }

void TProductState::SetPrice(Currency price) { price_ = core::ucy::RoundCurrency(price); }

// Clears the shift's movements and both maps along with the base totals. Price, names, limits and
// discount rules stay.
void TProductState::ResetRealization()
{
    TProductSource::ResetRealization();
    Remainder = Incomings = Outcomings = 0;
    realization_.Clear();
    if (mainRealization_) mainRealization_->Clear();
}

// Shared by both directions: sign is 1 to book and -1 to take back, and it multiplies volume,
// amount and extra alike. A sale of 30 litres lowers Remainder by 30, and its reversal raises it
// by 30.
void TProductState::BookProductSale(const TSaleRecord& sale, std::int32_t wsid, int sign)
{
    const Currency amount = Currency::FromDouble(sign * sale.amount);
    if (!IsTechnologicalKind(sale.paymentKind)) {
        Remainder -= sign * sale.volume;
        // This map takes the sale whichever workstation made it, while realization_ below gets
        // only those whose wsid is this station's own.
        if (mainRealization_)
            mainRealization_->Add(sale.paymentKind, sign * std::int64_t(sale.extra), amount.ToDouble(),
                                  sign * sale.volume);
    }
    if (wsid == fc_.site.wsid) {
        AddRealization(sale.paymentKind, sign * sale.extra, amount, sign * sale.volume);
    } else if (sign > 0 ? sale.paymentKind <= 0 : sale.paymentKind < 0) {
        fc_.Data().AddStationCash(amount);
    }
}

void TProductState::RegisterSale(const TSaleRecord& sale, std::int32_t wsid)
{
    // A sale of zero volume is ignored whole, even if it carries an amount: neither the maps nor
    // the base totals see it.
    if (sale.volume == 0) return;
    BookProductSale(sale, wsid, 1);
    TProductSource::RegisterSale(sale, wsid);
}

void TProductState::UnregisterSale(const TSaleRecord& sale, std::int32_t wsid)
{
    if (sale.volume == 0) return;
    BookProductSale(sale, wsid, -1);
    TProductSource::UnregisterSale(sale, wsid);
}

// Books to this workstation's map and, for kinds -3 to 0, to its cash. It moves neither Remainder
// nor the main map, so a direct caller gets only part of what RegisterSale does. Cash is tested on
// the raw kind, before the map folds -1 into 0.
void TProductState::AddRealization(std::int32_t kind, std::int32_t extra, Currency amount, double volume)
{
    if (IsTechnologicalKind(kind)) return;
    if (kind >= -3 && kind <= 0) fc_.Data().AddOwnCash(amount);
    realization_.Add(kind, extra, amount.ToDouble(), volume);
}

void TProductState::ClearRealization() { realization_.Clear(); }

void TProductState::SaveItems(rtl::TStream& s)
{
    // The base items must come first, as they fill bytes 0 to 39; the three below then land at 40,
    // 48 and 56. LoadItems reads in the same order, so a change here needs the same change there.
    // The realization maps are not part of the stream.
    TProductSource::SaveItems(s);
    s.WriteDouble(Remainder);
    s.WriteDouble(Incomings);
    s.WriteDouble(Outcomings);
}

void TProductState::LoadItems(rtl::TStream& s)
{
    TProductSource::LoadItems(s);
    Remainder = s.ReadDouble();
    Incomings = s.ReadDouble();
    Outcomings = s.ReadDouble();
}

bool TProductState::IsSubstitute(std::int32_t code) const { return code != code_ && EquivCodes.count(code) != 0; }

bool TProductState::CheckMeasurement(double previousDensity, double density) const
{
    if (density < MinDensity) return false;
    if (MaxDensity != 0 && density > MaxDensity) return false;
    if (previousDensity > 0 && MaxInputDensityDelta > 0 && std::fabs(density - previousDensity) > MaxInputDensityDelta)
        return false;
    return true;
}

// The first usable rule in order of adding wins. A zero value makes a rule unusable unless its
// type is 2. The kind must match exactly, with no folding of ranges, and type and value are left
// untouched when the result is false.
bool TProductState::FindPaymentPrice(std::int32_t kind, std::uint8_t& type, std::int64_t& value) const
{
    for (const TPaymentPrice& rule : paymentPrices_) {
        if (rule.kind != kind || (rule.type != 2 && rule.value == 0)) continue;
        type = rule.type;
        value = rule.value;
        return true;
    }
    return false;
}

void TProductState::AddPropDiscount(const TPropDiscount& discount)
{
    // upper_bound puts a new discount after those with an equal threshold. CalcDiscounts walks
    // backwards and relies on this ascending order to stop early.
    auto at = std::upper_bound(propDiscounts_.begin(), propDiscounts_.end(), discount.threshold,
                               [](std::int32_t t, const TPropDiscount& d) { return t < d.threshold; });
    propDiscounts_.insert(at, discount);
}

void TProductState::CalcDiscounts(std::int32_t paymentKind, bool card, std::uint8_t& type, double& value,
                                  std::int64_t ml, rtl::TDateTime time, rtl::TDateTime today)
{
    (void)paymentKind;
    auto list = terminals::NewDiscountList(nullptr);
    const std::int32_t todayNo = static_cast<std::int32_t>(std::floor(today.Value()));
    // Expired discounts are kept for a few days, so an order timed shortly before today can still
    // find its own. With today at 45000, a lastDay of 44996 is dropped and 44997 stays. This
    // changes the stored list, not a copy.
    std::erase_if(propDiscounts_, [&](const TPropDiscount& d) { return d.lastDay < todayNo - 3; });
    if (!propDiscounts_.empty()) {
        const double dayValue = std::floor(time.Value());
        const std::int32_t day = static_cast<std::int32_t>(dayValue);
        const int weekdayBit = (rtl::DayOfWeek(time) + 5) % 7;  // Monday 0 .. Sunday 6
        const std::int64_t seconds = std::llround((time.Value() - dayValue) * 86400);
        const TPropDiscount* chosen = nullptr;
        for (auto it = propDiscounts_.rbegin(); it != propDiscounts_.rend(); ++it) {
            const TPropDiscount& d = *it;
            // Smaller thresholds cannot win once one has been chosen; only equal ones are still
            // compared.
            if (chosen && d.threshold < chosen->threshold) break;
            // Both kinds of threshold are brought to millilitres to compare with ml: 50 litres
            // become 50000, and a money threshold becomes the volume that sum buys at the current
            // price.
            const std::int64_t thresholdMl =
                d.thresholdKind == 1
                    ? std::int64_t(d.threshold) * 1000
                    : data::DozeFromCost(data::kDiscountAmount, 3, 0, price_, Currency::FromInt(d.threshold));
            // The daily window cannot run over midnight: with a start later than the end, no
            // second of the day passes both tests.
            const bool qualifies = ml >= thresholdMl && d.firstDay <= day && day < d.lastDay &&
                                   seconds >= d.startSeconds && seconds < d.endSeconds &&
                                   (d.weekDays >> weekdayBit & 1) && (!card || d.allowCards);
            // With equal thresholds and equal starts the one met first stays, which is the one
            // added last.
            if (qualifies && (!chosen || d.startSeconds > chosen->startSeconds)) chosen = &d;
        }
        // The value is stored in 1/10000, so 25000 means 2.5. A zero discount is not listed, yet
        // it has already ended the walk, so it also shuts out the discounts with smaller
        // thresholds.
        const double chosenValue = chosen ? chosen->discountValue / 10000.0 : 0;
        if (chosen && !terminals::IsZeroDiscount(chosen->discountType, chosenValue))
            list->AddNew(chosen->discountType, 1, chosenValue, nullptr);
    }
    if (!card && fc_.services.plugins) fc_.services.plugins->QuantityDiscounts(code_, ml, price_, *list);
    type = data::kDiscountNotSet;
    value = 0;
    const std::int32_t n = list->Count();
    Currency best;
    for (std::int32_t i = 0; i < n; ++i) {
        auto d = list->Get(i);
        const Currency cost = d->CalcAmount(price_, ml);
        // The first entry is taken whatever its cost, because best starts at zero and would
        // otherwise beat every positive cost. On a tie the earlier entry stays.
        if (i == 0 || cost < best) {
            best = cost;
            type = d->DiscountType();
            value = d->DiscountValue();
        }
    }
}

// Built anew on each call by comparing parent pointers. The tanks still belong to the forecourt,
// so the result must not be deleted or kept past their life.
std::vector<TTank*> TProductState::Tanks() const
{
    std::vector<TTank*> out;
    for (TTank* t : fc_.tanks.Items())
        if (t->ProductState() == this) out.push_back(t);
    return out;
}

std::vector<TPump*> TProductState::Pumps() const
{
    std::vector<TPump*> out;
    for (TPump* p : fc_.pumps.Items())
        if (p->ProductState() == this) out.push_back(p);
    return out;
}

// Adds up what the tanks report, unlike Remainder, which is the book figure that sales move.
double TProductState::ActualRemainder() const
{
    double sum = 0;
    for (TTank* t : Tanks()) sum += t->ActualRemainder();
    return sum;
}

template <class Pick>
double TProductState::SumOverPumps(Pick pick) const
{
    double sum = 0;
    for (TPump* p : Pumps()) sum += pick(p);
    return sum;
}

double TProductState::PumpOutput() const
{
    return SumOverPumps([](TPump* p) { return p->GetRealizationWithCurrent(); });
}

double TProductState::MeasurerOutput() const
{
    return SumOverPumps([](TPump* p) { return p->MeasurerOutput; });
}

double TProductState::GetPumpsCashlessVolume() const
{
    return SumOverPumps([](TPump* p) { return p->Shift.cashlessVolume; });
}

double TProductState::GetPumpsCashCardVolume() const
{
    return SumOverPumps([](TPump* p) { return p->Shift.specialCashVolume; });
}

// Reads the shift record's own counter, which is a different field from the one MeasurerOutput
// sums.
double TProductState::GetPumpsCorrectionVolume() const
{
    return SumOverPumps([](TPump* p) { return p->Shift.measurerVolume; });
}

double TProductState::GetPumpsCashVolume() const
{
    return SumOverPumps([](TPump* p) { return p->Shift.cashVolume; });
}

Currency TProductState::GetPumpsCashAmount() const
{
    // Summed as Currency rather than through SumOverPumps, whose double would give up the
    // fixed-point money.
    Currency sum;
    for (TPump* p : Pumps()) sum += p->Shift.cashMoney;
    return sum;
}

bool TProductState::HasPumpWithShiftSales() const
{
    for (TPump* p : Pumps())
        if (HasShiftTotals(*p)) return true;
    return false;
}

// Also true for a product with no tanks, as is AllTanksAtDeadRemainder; a caller that cares must
// check TankCount.
bool TProductState::AllTanksInDelivery() const
{
    for (TTank* t : Tanks())
        if (!t->FuelDeliveryInProgress) return false;
    return true;
}

bool TProductState::AllTanksAtDeadRemainder() const
{
    for (TTank* t : Tanks())
        if (t->AlarmState() != 2) return false;
    return true;
}

void TProductState::RecalcWeightedAverageDensity()
{
    std::set<std::int32_t> tankNos;
    for (TTank* t : Tanks()) tankNos.insert(t->TankNo);
    double volumeSum = 0, massSum = 0;
    for (const TDataRow& row : fc_.Data().Measurements()) {
        // A row lacking density or volume is left out of both sums, so it cannot pull the average
        // towards zero.
        if (!tankNos.count(row.AsInt("TankNo")) || !Present(row, "Density") || !Present(row, "Volume")) continue;
        // Weighting is by fuel without the water under it. Net volumes of 10000 at 0.750 and 5000
        // at 0.780 give 11400 / 15000 = 0.760.
        const double net = row.AsFloat("Volume") - row.AsFloat("WaterVolume");
        volumeSum += net;
        massSum += net * row.AsFloat("Density");
    }
    WeightedAverageDensity = volumeSum != 0 ? massSum / volumeSum : 0;
}

bool TProductState::GetPublishedProperty(std::string_view name, rtl::Variant& value)
{
    if (SameName(name, "Price"))
        value = price_;
    else if (SameName(name, "SortOrder"))
        value = SortOrder;
    else if (SameName(name, "Remainder"))
        value = Remainder;
    else if (SameName(name, "Incomings"))
        value = Incomings;
    else if (SameName(name, "Outcomings"))
        value = Outcomings;
    else if (SameName(name, "ActualRemainder"))
        value = ActualRemainder();
    else if (SameName(name, "PumpOutput"))
        value = PumpOutput();
    else if (SameName(name, "MeasurerOutput"))
        value = MeasurerOutput();
    else if (SameName(name, "TankCount"))
        value = TankCount();
    else if (SameName(name, "WeightedAverageDensity"))
        value = WeightedAverageDensity;
    else if (SameName(name, "VAT"))
        value = VAT;
    else
        return TProductSource::GetPublishedProperty(name, value);
    return true;
}

// Reached for names that are not published: the name is then tried as a field of this product's
// statistics row.
bool TProductState::GetExtraProperty(std::string_view name, rtl::Variant& value)
{
    return RowFieldAsFloat(fc_.Data().ProdStatRow(code_), name, value);
}

// Adds two prefixes to the base lookup: "TSUM:Realization" sums that property over the product's
// tanks, "PSUM:Realization" over its pumps.
rtl::Variant TProductState::GetPropertyValue(std::string_view name)
{
    auto sumOver = [&](auto sources, std::string_view inner) -> rtl::Variant {
        rtl::Variant sum;
        bool any = false;
        double total = 0;
        for (TProductSource* s : sources) {
            rtl::Variant v = s->GetPropertyValue(inner);
            // A source that does not know the name answers with text, which is skipped here
            // instead of spoiling the sum.
            if (v.IsEmpty() || v.IsNull() || !rtl::VarIsNumeric(v)) continue;
            total += rtl::VarToDouble(v);
            any = true;
        }
        // The result stays empty when no source gave a number, which keeps that case apart from a
        // true total of 0.
        if (any) sum = total;
        return sum;
    };
    const std::size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view prefix = name.substr(0, colon), inner = name.substr(colon + 1);
        rtl::Variant v;
        if (SameName(prefix, "TSUM")) {
            std::vector<TProductSource*> s;
            for (TTank* t : Tanks()) s.push_back(t);
            v = sumOver(s, inner);
        } else if (SameName(prefix, "PSUM")) {
            std::vector<TProductSource*> s;
            for (TPump* p : Pumps()) s.push_back(p);
            v = sumOver(s, inner);
        }
        // An empty sum or an unknown prefix falls through, and the base class then gets the whole
        // name, prefix included.
        if (!v.IsEmpty()) return v;
    }
    if (SameName(name, "RealizationWeight")) {
        double sum = 0;
        // Each tank's output is weighed with its own density, not with the product's average.
        for (TTank* t : Tanks()) sum += t->GetFullRealization() * t->WeightedAverageDensity;
        return sum;
    }
    return TProductSource::GetPropertyValue(name);
}

data::TProductFigures TProductState::Figures()
{
    data::TProductFigures f;
    f.incomings = Incomings;
    f.outgoings = Outcomings;
    // Money covers cash and cashless together, while the volumes below stay split: 100 litres cash
    // and 40 cashless give volume 100, cashless 40 and the money of all 140.
    f.output.sum = RealizationCost + CashlessRealizationCost;
    // The shift records carry the cash and the cashless volume side by side:
    // their readers add the two for the whole output.
    f.output.volume = Realization;
    f.output.cashless = CashlessRealization;
    f.remainder = Remainder;
    f.cashlessOverflow = CashlessOverflowAmount;
    return f;
}

}  // namespace pumps
