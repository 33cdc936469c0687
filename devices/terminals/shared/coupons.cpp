// Coupon kinds and coupon numbers (see coupons.h).
#include "devices/terminals/shared/coupons.h"

#include <cmath>
#include <limits>
#include <numeric>

#include "core/base/log.h"
#include "core/base/utils_text.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "devices/terminals/shared/discount.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace terminals {

namespace {

// The smallest reachable sum in every residue class modulo the smallest
// face value m: a whole amount a is a sum of face values exactly when the
// smallest sum of its class is at most a. Built by the round-robin walk
// (each further face value relaxes every cycle of its step once), in
// O(face values x m), whatever the amount.
class TReachableSums {
public:
    // Face values 3 and 5 give m_ = 3 and least_ = {0, 10, 5}: 8 falls in class 2, whose least sum
    // 5 fits, while 7 falls in class 1, whose least sum 10 is too large.
    TReachableSums(const std::int32_t* nominals, int count)
    {
        for (int i = 0; i < count; ++i)
            if (nominals[i] > 0 && (m_ == 0 || nominals[i] < m_)) m_ = nominals[i];
        if (m_ == 0) return;
        // kNone marks a class that no sum has reached yet. Only class 0 starts out reached, by the
        // empty sum 0.
        least_.assign(static_cast<std::size_t>(m_), kNone);
        least_[0] = 0;
        for (int i = 0; i < count; ++i) {
            const std::int64_t b = nominals[i];
            // A multiple of m_ stays in its own residue class, so it can never lower an entry.
            if (b <= 0 || b % m_ == 0) continue;
            const std::int64_t g = std::gcd(static_cast<std::int64_t>(m_), b);
            const std::int64_t cycle = m_ / g;
            // Adding b moves only between classes with the same remainder modulo g, so the classes
            // split into g separate cycles. Starting a cycle at its smallest entry lets one lap
            // settle it.
            for (std::int64_t p = 0; p < g; ++p) {
                std::int64_t at = -1;
                std::int64_t cur = kNone;
                for (std::int64_t r = p; r < m_; r += g) {
                    if (least_[static_cast<std::size_t>(r)] < cur) {
                        cur = least_[static_cast<std::size_t>(r)];
                        at = r;
                    }
                }
                // Nothing has reached this cycle yet: with 4 and 6 the odd classes stay at kNone.
                // Walking it anyway would add b to kNone and overflow.
                if (at < 0) continue;
                for (std::int64_t step = 1; step < cycle; ++step) {
                    at = (at + b) % m_;
                    cur += b;
                    // The smaller of the stored sum and the carried sum is kept here and carried
                    // on to the next class.
                    std::int64_t& slot = least_[static_cast<std::size_t>(at)];
                    if (slot < cur)
                        cur = slot;
                    else
                        slot = cur;
                }
            }
        }
    }

    bool HasNominals() const { return m_ > 0; }
    bool Reachable(std::int64_t amount) const
    {
        // least_[0] is 0, so without this test an amount of 0 would count as a sum of face values.
        if (amount <= 0 || m_ == 0) return false;
        return least_[static_cast<std::size_t>(amount % m_)] <= amount;
    }

private:
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    std::int64_t m_ = 0;
    std::vector<std::int64_t> least_;
};

// A kind without face values accepts any amount. The range test is written as a negation so that
// NaN, which fails every comparison, is refused before the cast to an integer.
bool ValidAmount(const TReachableSums& sums, int nominalCount, double amount)
{
    if (nominalCount == 0) return true;
    const double whole = std::trunc(amount);
    if (whole == 0) return true;
    // Amounts beyond 64 bits are no sum of 32-bit face values anyone holds.
    if (!(std::fabs(whole) < 9.0e18)) return false;
    // The fraction allows for rounding noise in the double: with face values 3 and 5, 8.0004
    // passes and 8.01 does not.
    return sums.Reachable(static_cast<std::int64_t>(whole)) && amount - whole < 0.001;
}

// MatchNumber compares mask and text by index, which needs one element per character; in UTF-8 a
// Cyrillic letter takes two bytes and would shift the places.
std::u32string Chars(std::string_view utf8) { return rtl::codec::Utf8ToUtf32(utf8); }

}  // namespace

// The TCouponRec constructor runs its own queries through the same store while this record set is
// still open, so the store has to allow several at once.
std::vector<std::unique_ptr<TCouponRec>> LoadCouponKinds(data::TDbAdapter& store)
{
    std::vector<std::unique_ptr<TCouponRec>> kinds;
    std::unique_ptr<data::TArrayRecordSet> rows = store.OpenRecordSet("select * from coupons");
    rows->Rewind();
    while (rows->FetchNext()) kinds.push_back(std::make_unique<TCouponRec>(*rows, store));
    return kinds;
}

// The table is built anew on every call. To test many amounts against the same face values, keep
// one TReachableSums, as LimitAmount does.
bool IsComposableAmount(std::int64_t amount, const std::int32_t* nominals, int count)
{
    return TReachableSums(nominals, count).Reachable(amount);
}

// The order of the reads matters: IsCard decides whether InputByMask is read, the series found
// decide whether it stays set, and only then is it known whether face values apply.
TCouponRec::TCouponRec(data::TRecordSet& row, data::TDbAdapter& store)
{
    ID = row.GetInt("ID", 0);
    Name = row.GetStr("Name", "");
    NominalCount = 0;
    IsCard = row.GetBool("IsCard", false);
    // Cards keep the false defaults here, so they load neither series nor a mask, whatever the row
    // holds.
    if (!IsCard) {
        InLiters = row.GetBool("InLiters", false);
        InputByMask = row.GetBool("InputByMask", false);
    }
    IsHidden = row.GetBool("IsHidden", false);
    AdvText = rtl::text::TrimRight(row.GetStr("AdvText", ""));
    EcrSection = row.GetInt("EcrSection", 0);
    DontPrintChecks = row.GetBool("DontPrintChecks", false);
    DontSearchInGivenCoupons = row.GetBool("DontSearchInGivenCoupons", false);
    UseCreditRPT = row.GetBool("UseCreditRPT", false);

    const std::string id = std::to_string(ID);
    if (InputByMask) {
        std::unique_ptr<data::TArrayRecordSet> rows = store.OpenRecordSet(
            "select SeriesID, ProductCode, Series, Nominal from CouponSeries where CouponCode=" + id);
        rows->Rewind();
        while (rows->FetchNext()) {
            TCouponSeries s;
            s.ProductCode = rows->GetInt("ProductCode", 0);
            s.SeriesID = static_cast<std::uint16_t>(rows->GetInt("SeriesID", 0));
            s.Series = rtl::text::Upper(rows->GetStr("Series", ""));
            s.Nominal = rows->GetInt("Nominal", 0);
            Series.push_back(std::move(s));
        }
        // A mask is useless without a series to match, so such a kind falls back to being a plain
        // one with face values.
        InputByMask = !Series.empty();
    }
    if (InputByMask) {
        ImManualInput = row.GetBool("ImManualInput", false);
        NumberingBySeries = row.GetBool("NumberingBySeries", false);
        InputMask = rtl::text::Upper(row.GetStr("InputMask", ""));
        // MatchNumber needs this count to tell whether a partly typed text already holds the whole
        // series name.
        MaskSeriesLength = static_cast<std::int32_t>(core::utils::CharCountInStr(InputMask, U'$'));
    }
    // For cards and masked kinds NominalCount stays 0, which makes IsValidAmount accept any amount
    // and LimitAmount return it unchanged.
    if (!InputByMask && !IsCard) ParseNominals(row.GetStr("Nominals", ""));

    std::unique_ptr<data::TArrayRecordSet> rows =
        store.OpenRecordSet("select * from CouponDiscounts where CouponCode=" + id);
    rows->Rewind();
    while (rows->FetchNext()) {
        TCouponDiscount d;
        d.ProductCode = rows->GetInt("ProductCode", 0);
        d.DiscountType = rows->GetInt("DiscountType", 0);
        d.DiscountValue = rows->GetNumber("DiscountValue", 0);
        Discounts.push_back(d);
    }
}

void TCouponRec::ParseNominals(std::string_view text)
{
    std::string dropped;
    for (const std::string& run : core::utils::ExtractWords(text)) {
        const std::int32_t nominal = rtl::StrToInt(run);
        // A face value of 0 pays nothing and would stall the search for a
        // payable amount; more than the kind holds cannot be kept.
        if (nominal == 0 || NominalCount == kMaxNominals) {
            dropped += (dropped.empty() ? "" : ", ") + run;
            continue;
        }
        // Only the first NominalCount entries are in use, in the order of the text.
        Nominals[static_cast<std::size_t>(NominalCount++)] = nominal;
    }
    // The refused values are gathered into one log entry for the kind instead of one for each
    // value.
    if (!dropped.empty()) {
        core::Log(core::kLogLevelDefault, "Coupons",
                  "Талоны \"" + Name + "\" (код " + std::to_string(ID) + "): номиналы не приняты (нулевые или сверх " +
                      std::to_string(kMaxNominals) + "): " + dropped);
    }
}

// Text, mask and series names are all upper-cased, so case does not matter. The outputs are
// written only on a match; on false the caller's values stay as they were.
bool TCouponRec::MatchNumber(std::string_view text, bool wholeMask, std::int32_t& number, TCouponSeries& series) const
{
    if (!InputByMask) return false;
    const std::u32string mask = Chars(InputMask);
    const std::u32string chars = Chars(rtl::text::Upper(text));
    if (chars.size() > mask.size() || (wholeMask && chars.size() != mask.size())) return false;
    std::u32string letters;
    std::u32string digits;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        switch (mask[i]) {
            case U'$':
                letters += chars[i];
                break;
            case U'#':
                // A number place takes a decimal digit only: a sign or a "$"
                // there would otherwise read as a negative or hexadecimal number.
                if (chars[i] < U'0' || chars[i] > U'9') return false;
                digits += chars[i];
                break;
            case U'*':
                break;
            default:
                if (mask[i] != chars[i]) return false;
        }
    }
    // A partial text must hold the full series name and at least one digit: with "$$####", "AB01"
    // is number 1 of AB, while "AB" alone is refused.
    if (!wholeMask && (digits.empty() || static_cast<std::int32_t>(letters.size()) != MaskSeriesLength)) return false;
    std::int32_t n = 0;
    if (!rtl::TryStrToInt(rtl::codec::Utf32ToUtf8(digits), n) || n == -1) return false;
    const std::string name = rtl::codec::Utf32ToUtf8(letters);
    // If two series share a name, the first one loaded wins.
    for (const TCouponSeries& s : Series) {
        if (s.Series == name) {
            number = n;
            series = s;
            return true;
        }
    }
    return false;
}

bool TCouponRec::IsValidAmount(double amount) const
{
    return ValidAmount(TReachableSums(Nominals.data(), NominalCount), NominalCount, amount);
}

// With face values 3 and 5, 7.4 goes up to 8 (3 + 5) and down to 6 (3 + 3), since 7 is no sum of
// them.
double TCouponRec::LimitAmount(bool roundUp, double amount) const
{
    if (NominalCount == 0) return amount;
    if (Nominals[0] > amount) return roundUp ? Nominals[0] : 0;
    // One table serves all steps of the walk below, so each step costs a single lookup.
    const TReachableSums sums(Nominals.data(), NominalCount);
    // Without a positive face value no whole amount above 0 would ever pass, and the upward walk
    // would not end.
    if (!sums.HasNominals()) return amount;
    double x = std::trunc(amount);
    if (roundUp) {
        if (x != amount) x += 1;
        while (!ValidAmount(sums, NominalCount, x)) x += 1;
    } else {
        while (x > 0 && !ValidAmount(sums, NominalCount, x)) x -= 1;
    }
    return x;
}

// On false the outputs hold type 1 and value 0, which change nothing when applied, so a caller may
// use them without testing the result.
bool TCouponRec::FindProductDiscount(std::int32_t productCode, std::uint8_t& type, double& value) const
{
    const TCouponDiscount* own = nullptr;
    const TCouponDiscount* any = nullptr;
    // The scan runs to the end, so a later entry replaces an earlier one for the same product.
    for (const TCouponDiscount& d : Discounts) {
        if (d.ProductCode == productCode) own = &d;
        if (d.ProductCode == 0) any = &d;
    }
    const TCouponDiscount* found = own ? own : any;
    if (!found) {
        ClearDiscount(type, value);
        return false;
    }
    type = static_cast<std::uint8_t>(found->DiscountType & 0xFF);
    value = found->DiscountValue;
    return true;
}

// An unknown identifier gives an empty string.
std::string TCouponRec::GetSeriesName(std::uint16_t seriesId) const
{
    for (const TCouponSeries& s : Series)
        if (s.SeriesID == seriesId) return s.Series;
    return {};
}

// The vector sizes are the capacity; Count says how many entries are live. Both vectors must keep
// the same size, because Capacity looks at Numbers alone.
TCouponNumbersRecord::TCouponNumbersRecord() : Numbers(4), Tags(4) {}

void TCouponNumbersRecord::Add(std::int32_t number, std::uint32_t tag)
{
    if (Count >= Capacity()) {
        // The capacity grows from 4 to 10 to 22, so repeated adds seldom reallocate.
        const std::size_t grown = Numbers.size() * 2 + 2;
        Numbers.resize(grown);
        Tags.resize(grown);
    }
    Numbers[static_cast<std::size_t>(Count)] = number;
    Tags[static_cast<std::size_t>(Count)] = tag;
    ++Count;
}

void TCouponNumbersRecord::CheckIndex(std::int32_t index) const
{
    // The test is against Count and not the vector size, because slots past Count may still hold
    // numbers from before a Clear.
    if (index < 0 || index >= Count) throw rtl::Exception("invalid coupon number index " + std::to_string(index));
}

std::int32_t TCouponNumbersRecord::GetNumber(std::int32_t index) const
{
    CheckIndex(index);
    return Numbers[static_cast<std::size_t>(index)];
}

std::uint32_t TCouponNumbersRecord::GetTag(std::int32_t index) const
{
    CheckIndex(index);
    return Tags[static_cast<std::size_t>(index)];
}

bool TCouponNumbersRecord::Contains(std::int32_t number, std::uint32_t tag) const
{
    for (std::int32_t i = 0; i < Count; ++i)
        if (Numbers[static_cast<std::size_t>(i)] == number && Tags[static_cast<std::size_t>(i)] == tag) return true;
    return false;
}

void TCouponNumbersRecord::Assign(const TCouponNumbersRecord* other)
{
    // Clear would empty the source as well if a record were assigned to itself. A null source
    // leaves the record empty.
    if (other == this) return;
    Clear();
    if (!other) return;
    for (std::int32_t i = 0; i < other->Count; ++i)
        Add(other->Numbers[static_cast<std::size_t>(i)], other->Tags[static_cast<std::size_t>(i)]);
}

}  // namespace terminals
