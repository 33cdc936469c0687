/*
 * Collects the coupon numbers entered for one sale and keeps the list and its total nominal in
 * step. Take checks a number from the cheapest test to the database lookups and appends it only
 * after the last one, so a refused number changes nothing. The first coupon with a known holder
 * ties the later ones to that holder. Remove takes a row back out, and Fill hands the finished
 * list over.
 */
#include "station/data/coupon_numbers_entry.h"

#include <cmath>

#include "core/base/money/utils_money.h"
#include "devices/terminals/shared/coupons.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

// The day of a stored date; false for none.
bool DayOf(const rtl::Variant& v, std::int64_t& day)
{
    if (v.IsNull() || v.IsEmpty())
        return false;
    rtl::TDateTime t;
    if (!db::ParseStoredDateTime(rtl::VarToStr(v), t))
        return false;
    // The time of day is cut off so that dates compare as whole days: 45000.75 becomes 45000.
    day = static_cast<std::int64_t>(std::floor(t.Value()));
    return true;
}

TCouponEntryOutcome Refused(TCouponEntryOutcome::TKind kind, std::string message)
{
    return {kind, std::move(message)};
}

}  // namespace

TCouponNumbersEntry::TCouponNumbersEntry(const terminals::TCouponRec& kind, std::int32_t productCode,
                                         db::IDeskConnection* station, TServices services)
    : kind_(kind), productCode_(productCode), station_(station), services_(std::move(services))
{
}

std::string TCouponNumbersEntry::Caption(const std::string& kindName, std::int32_t pump, const std::string& productName)
{
    return rtl::Format("Ввод талонов \"%s\" для ТРК %d / %s", {kindName, pump, productName});
}

bool TCouponNumbersEntry::ManualInputAllowed() const { return kind_.ImManualInput; }

TCouponEntryOutcome TCouponNumbersEntry::Take(const std::string& text, bool scanned)
{
    std::int32_t number = 0;
    terminals::TCouponSeries series;
    if (!kind_.MatchNumber(text, scanned, number, series))
        return Refused(TCouponEntryOutcome::Error, "Неправильный номер талона");
    // Product code 0 accepts coupons for any product.
    if (productCode_ != 0 && series.ProductCode != productCode_)
        return Refused(TCouponEntryOutcome::Error, "Неправильный нефтепродукт");
    // Where numbering runs per series, the same number in another series is a different coupon;
    // otherwise the number alone makes a duplicate.
    for (const TCouponEntryRow& r : rows_)
        if (r.CouponNumber == number && (!kind_.NumberingBySeries || r.Series == series.Series))
            return Refused(TCouponEntryOutcome::Error, "Такой талон уже введен");
    if (services_.HeldByPump && services_.HeldByPump(kind_.ID, series.SeriesID, number))
        return Refused(TCouponEntryOutcome::Error, "Такой талон выбран на другой ТРК");
    // -1 means that the holder was not looked up, 0 a private person and a positive value a client
    // code.
    std::int32_t holder = -1;
    if (services_.CheckRedemption && station_) {
        // Used coupons are keyed by the series or, with one numbering for the kind, by the kind's
        // ID shifted up 16 bits: ID 3 gives 196608. The cast comes before the shift so that it is
        // done in 64 bits.
        const std::int64_t numbering =
            kind_.NumberingBySeries ? series.SeriesID : static_cast<std::int64_t>(kind_.ID) << 16;
        if (!station_->Query("SELECT 1 FROM UsedCoupons WHERE NumberingID = ? AND CouponNumber = ?",
                            {rtl::Variant(numbering), rtl::Variant(number)})
                 .Rows.empty())
            return Refused(TCouponEntryOutcome::Warning, "ВНИМАНИЕ! Такой талон уже использован! ТАЛОН НУЖНО ИЗЪЯТЬ");
        // Kinds excluded from the search in given coupons skip the dates and the client as well,
        // and their holder stays -1.
        if (!kind_.DontSearchInGivenCoupons) {
            const auto given = station_->Query(
                "SELECT ClientCode, StartDate, EndDate FROM GivenCoupons WHERE SeriesID = ? AND ? >= FirstNumber AND "
                "? <= LastNumber",
                {rtl::Variant(static_cast<std::int32_t>(series.SeriesID)), rtl::Variant(number), rtl::Variant(number)});
            if (given.Rows.empty())
                return Refused(TCouponEntryOutcome::Error, "Не найдена запись о выдаче талона");
            const auto& row = given.Rows.front();
            const std::int64_t today =
                static_cast<std::int64_t>(std::floor((services_.Today ? services_.Today() : rtl::Now()).Value()));
            std::int64_t day = 0;
            // The first and the last day both count as valid, and a missing date sets no bound on
            // its side.
            if (DayOf(row[1], day) && day > today)
                return Refused(TCouponEntryOutcome::Error, "Срок действия этого талона еще не наступил");
            if (DayOf(row[2], day) && day < today)
                return Refused(TCouponEntryOutcome::Error, "Срок действия этого талона окончен");
            holder = row[0].IsNull() ? 0 : rtl::VarToInt(row[0]);
            const auto client =
                station_->Query("SELECT IsDisabled FROM Clients WHERE ClientCode = ?", {rtl::Variant(holder)});
            // Only a client row that says disabled refuses the coupon; a missing row or an empty
            // flag lets it through.
            if (!client.Rows.empty() && !client.Rows[0][0].IsNull() && rtl::VarToBool(client.Rows[0][0]))
                return Refused(TCouponEntryOutcome::Error, "Клиент не обслуживается на данной АЗС");
        }
    }
    // Private persons count as a holder of their own, so 0 does not mix with a client code.
    // Coupons with an unknown holder fit with any.
    if (holder >= 0 && holder_ >= 0 && holder != holder_)
        return Refused(TCouponEntryOutcome::Error, "Отпускать по талонам от разных организаций нельзя");
    // Set after the last check, so a refused coupon does not fix the holder for the rest of the
    // entry.
    if (holder >= 0 && holder_ < 0)
        holder_ = holder;
    TCouponEntryRow row;
    row.Entry = text;
    row.SeriesID = series.SeriesID;
    row.Series = series.Series;
    row.Nominal = series.Nominal;
    row.CouponNumber = number;
    // A positive holder comes from the lookup above, which needs a station connection, so station_
    // is not null here.
    if (holder > 0) {
        const auto name = station_->Query("SELECT ClientName FROM Clients WHERE ClientCode = ?", {rtl::Variant(holder)});
        row.Owner = name.Rows.empty() || name.Rows[0][0].IsNull() ? "" : rtl::VarToStr(name.Rows[0][0]);
    } else if (holder == 0) {
        row.Owner = "<Частное лицо>";
    }
    rows_.push_back(row);
    total_ += row.Nominal;
    return {};
}

// A row outside the list, such as -1, is ignored. The nominal is subtracted before the erase,
// while the row can still be read.
void TCouponNumbersEntry::Remove(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    total_ -= rows_[static_cast<std::size_t>(row)].Nominal;
    rows_.erase(rows_.begin() + row);
}

std::string TCouponNumbersEntry::CountText() const
{
    return rows_.empty() ? "" : rtl::Format("Талонов: %d", {static_cast<int>(rows_.size())});
}

std::string TCouponNumbersEntry::TotalText() const
{
    if (rows_.empty())
        return "";
    // The total is whole litres or whole currency units, depending on the kind.
    if (kind_.InLiters)
        return rtl::Format("Всего: %dл", {total_});
    return "Всего: " + core::utils::CurrStr(rtl::Currency::FromInt(total_), false);
}

// With no coupons entered it returns false and leaves both outputs untouched; otherwise earlier
// contents of the record are replaced.
bool TCouponNumbersEntry::Fill(terminals::TCouponNumbersRecord& numbers, std::int32_t& total) const
{
    if (rows_.empty())
        return false;
    numbers.Clear();
    for (const TCouponEntryRow& r : rows_)
        numbers.Add(r.CouponNumber, static_cast<std::uint32_t>(r.SeriesID));
    total = total_;
    return true;
}

}  // namespace station
