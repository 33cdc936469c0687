/*
 * Answers questions about a product by passing them up a chain of parent sources, and keeps
 * running sales totals at each source a sale passes through. A question that reaches the end of
 * the chain unanswered raises an exception. Sales are booked and taken back by one shared routine
 * with opposite signs, first here and then in the parent. The totals are saved and loaded in a
 * fixed field order, and they can be read by name along with the product data.
 */
#include "devices/pumps/product_source.h"

#include <cctype>

#include "core/base/money/ucy.h"
#include "platform/rtl/exceptions.h"

namespace pumps {

// Compares byte by byte without regard to case. The casts are needed because tolower is undefined
// for negative char values, which bytes above 127 can be.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace {

// Gives the parent or throws with the caller's text, so the one-line getters need no null check.
// The parent remains owned elsewhere.
TProductSource& ParentOr(TProductSource& self, const char* error)
{
    TProductSource* parent = self.GetParentSource();
    if (!parent) throw rtl::Exception(error);
    return *parent;
}

// Strips control characters as well as blanks. Compared as unsigned, the bytes of Cyrillic text
// are above ' ' and stay.
std::string Trimmed(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

}  // namespace

TFuelType TProductSource::GetFuelType() { return ParentOr(*this, "Unable to determine fuel type").GetFuelType(); }

std::string TProductSource::GetProductName()
{
    return ParentOr(*this, "GetProductName is not implemented").GetProductName();
}

std::string TProductSource::GetUnitName() { return ParentOr(*this, "GetUnitName is not implemented").GetUnitName(); }

std::string TProductSource::GetProductWithUnitName()
{
    // The litre default covers an empty or blank unit only; with no parent to ask, GetUnitName
    // throws and no text is built.
    std::string unit = Trimmed(GetUnitName());
    return GetProductName() + ", " + (unit.empty() ? std::string("л") : unit);
}

std::string TProductSource::GetProductNameForCheck()
{
    return ParentOr(*this, "GetProductNameForCheck is not implemented").GetProductNameForCheck();
}

Currency TProductSource::GetPrice()
{
    // Rounding is repeated at each level that answers through this body.
    return core::ucy::RoundCurrency(ParentOr(*this, "GetProductPrice is not implemented").GetPrice());
}

std::int32_t TProductSource::GetProductCode()
{
    return ParentOr(*this, "GetProductCode is not implemented").GetProductCode();
}

// Clears this source alone; the parent's totals stay as they are.
void TProductSource::ResetRealization()
{
    CashlessRealizationCost = Currency();
    RealizationCost = Currency();
    CashlessOverflowAmount = 0;
    CashlessRealization = 0;
    Realization = 0;
}

// sign is 1 to book and -1 to take back. A sale of volume 10 and amount 500 with payment kind 0
// and sign -1 lowers Realization by 10 and RealizationCost by 500.
void TProductSource::BookBaseTotals(const TSaleRecord& sale, int sign)
{
    const double volume = sign * sale.volume;
    const Currency amount = Currency::FromDouble(sign * sale.amount);
    // The order of the tests sorts the kinds: zero and below first, then the cashless overflow,
    // which counts volume but no money. Technological kinds change no total.
    if (sale.paymentKind <= 0) {
        Realization += volume;
        RealizationCost += amount;
    } else if (sale.paymentKind == kPayCashlessOverflow) {
        CashlessOverflowAmount += volume;
    } else if (!IsTechnologicalKind(sale.paymentKind)) {
        CashlessRealization += volume;
        CashlessRealizationCost += amount;
    }
}

void TProductSource::RegisterSale(const TSaleRecord& sale, std::int32_t wsid)
{
    // A record without volume stops here, whatever its amount, and does not reach the parent
    // either.
    if (sale.volume == 0) return;
    BookBaseTotals(sale, 1);
    if (TProductSource* parent = GetParentSource()) parent->RegisterSale(sale, wsid);
}

// Has to get the same volume, amount and payment kind as the booking, because the kind picks the
// totals to reduce.
void TProductSource::UnregisterSale(const TSaleRecord& sale, std::int32_t wsid)
{
    if (sale.volume == 0) return;
    BookBaseTotals(sale, -1);
    if (TProductSource* parent = GetParentSource()) parent->UnregisterSale(sale, wsid);
}

// The stream carries no field names or version, so order and types must match LoadItems exactly.
// RealizationCost is stored raw, CashlessRealizationCost as a double.
void TProductSource::SaveItems(rtl::TStream& stream)
{
    stream.WriteI64(RealizationCost.Raw());
    stream.WriteDouble(Realization);
    stream.WriteDouble(CashlessRealization);
    stream.WriteDouble(CashlessRealizationCost.ToDouble());
    stream.WriteDouble(CashlessOverflowAmount);
}

void TProductSource::LoadItems(rtl::TStream& stream)
{
    RealizationCost = Currency::FromRaw(stream.ReadI64());
    Realization = stream.ReadDouble();
    CashlessRealization = stream.ReadDouble();
    // Written as a double in money units: multiplied back and rounded.
    CashlessRealizationCost = Currency::FromDouble(stream.ReadDouble());
    CashlessOverflowAmount = stream.ReadDouble();
}

void TProductSource::SaveRealization(rtl::TStream& stream) { SaveItems(stream); }

void TProductSource::LoadRealization(rtl::TStream& stream)
{
    // A shift state cut short on disk must not leave half the totals of
    // the new stream and half of the old ones: keep a copy and put it back.
    rtl::TMemoryStream before;
    // The copy goes through the same pair of methods as the stream, so a total added to both is
    // restored as well.
    SaveItems(before);
    try {
        LoadItems(stream);
    } catch (...) {
        // Writing left the position at the end of the copy, so it is rewound before reading.
        before.Seek(0, rtl::SeekOrigin::Begin);
        LoadItems(before);
        // The caller still learns of the failure, with the old totals back in place.
        throw;
    }
}

// Returns false and leaves value alone for an unknown name. The product names call the getters, so
// they can throw when no parent answers.
bool TProductSource::GetPublishedProperty(std::string_view name, rtl::Variant& value)
{
    if (SameName(name, "CashlessRealizationCost"))
        value = CashlessRealizationCost;
    else if (SameName(name, "RealizationCost"))
        value = RealizationCost;
    else if (SameName(name, "CashlessOverflowAmount") || SameName(name, "CashlessOverflowQuantity"))
        value = CashlessOverflowAmount;
    else if (SameName(name, "CashlessRealization"))
        value = CashlessRealization;
    else if (SameName(name, "Realization"))
        value = Realization;
    else if (SameName(name, "FullRealization"))
        value = GetFullRealization();
    else if (SameName(name, "ProductCode"))
        value = GetProductCode();
    else if (SameName(name, "ProductName"))
        value = GetProductName();
    else if (SameName(name, "UnitName"))
        value = GetUnitName();
    else if (SameName(name, "ProductWithUnitName"))
        value = GetProductWithUnitName();
    else if (SameName(name, "ProductNameForCheck"))
        value = GetProductNameForCheck();
    else if (SameName(name, "ProductPrice"))
        value = GetPrice();
    else
        return false;
    return true;
}

rtl::Variant TProductSource::GetPropertyValue(std::string_view name)
{
    // "price" is handled here because the published list knows it only as "ProductPrice".
    if (SameName(name, "price")) return GetPrice();
    rtl::Variant value;
    // Published names win over extra ones of the same name.
    if (GetPublishedProperty(name, value)) return value;
    if (GetExtraProperty(name, value)) return value;
    // An unknown name gives a visible text instead of an exception: "abc" returns "<UNKNOWN
    // PROP:abc>".
    return rtl::Variant("<UNKNOWN PROP:" + std::string(name) + ">");
}

}  // namespace pumps
