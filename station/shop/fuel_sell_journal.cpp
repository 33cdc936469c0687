/*
 * Keeps a workstation's fuel sales as an in-memory list with a filter and a cursor, and carries
 * out the two corrections allowed on it: deleting an overflow and changing a sale's payment. Load
 * rebuilds the rows from the output table, and the callers then place the cursor again. A
 * correction works on a copy of the current row, checks everything it can first, changes the
 * database in one transaction and only then notifies the log, the plug-ins and the cash register.
 * Outside services are optional hooks, and the end of the code binds some of them, together with
 * the account operations, to the station's data module.
 */
#include "station/shop/fuel_sell_journal.h"

#include <algorithm>
#include <cmath>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "data/events/event_values.h"
#include "data/events/payment_types.h"
#include "data/events/pump_correction_records.h"
#include "devices/pumps/forecourt_services.h"
#include "devices/terminals/shared/coupons.h"
#include "devices/terminals/shared/discount.h"
#include "platform/db/db_error.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/accounts.h"
#include "station/data/payment_type_change.h"
#include "station/data/station_data.h"

namespace station {
namespace {

using rtl::Variant;

constexpr std::uint32_t kOptWaybill = 0x50000020;  // "Вводить номер путевого листа"
constexpr std::uint32_t kOptShowClient = 0x52000000;  // "Показывать клиента в журнале отпуска нефтепродуктов"
constexpr std::uint32_t kOptListSales = 0x00000200;  // "Разрешить отпуск по ведомостям"
constexpr std::uint32_t kOptChangeByAdmin = 0x00000400;  // "Разрешить изменение типа оплаты только администратору"
constexpr std::uint32_t kOptChangeMeasurer = 0x40010000;  // "...отпусков на мерник"
constexpr std::uint32_t kOptChangeLnr = 0x70004000;  // "...ЛНР без отмены транзакции по карте"
constexpr std::uint32_t kOptDeleteOverflows = 0x10800000;  // "Разрешить удаление переливов"
constexpr std::uint32_t kOptEscCloses = 0x02000000;  // "Закрывать журнал реализации по нажатию ESC"
constexpr std::uint32_t kOptDiscounts = 0x20000080;  // "Поддержка скидок"
constexpr std::uint32_t kOptManualDiscounts = 0x20000100;  // "Разрешить ручной ввод скидок по НП"
constexpr std::uint32_t kOptCorrectionReceipts = 0x20000002;  // "Печатать чеки при коррекции типа оплаты"
constexpr std::uint32_t kOptWholeLitres = 0x20001000;  // "Целочисленный учет по ведомостям"
constexpr std::uint32_t kOptTwoAccounts = 0x30000004;  // "Двухсчетовый учет по ведомостям"
constexpr std::uint32_t kOptPropDiscountByCard =
    0x40100000;  // "...пропорциональную скидку только при предъявлении карты"

// Show compares the workplace type with this value to hide the payment controls and the cost
// column and to keep the wholesale columns.
constexpr std::int32_t kWholesalePoint = 8;
// Set within a statement account code, this bit changes the displayed prefix to "ИК №" and bars
// the sale from a payment change.
constexpr std::int32_t kIdCardBit = 0x10000000;

// Where a discount of a payment change came from, as the pump's lists name them.
constexpr std::uint8_t kKindProduct = 1;
constexpr std::uint8_t kKindCoupon = 4;
constexpr std::uint8_t kKindManual = 5;
constexpr std::uint8_t kKindAccount = 10;

// Two codes mark an overflow, and both must be tested wherever overflows are treated apart: the
// name shown and the right to delete.
bool IsOverflow(std::int32_t code) { return code == -1 || code == 65537; }

// The statistics a payment change booked, taken back from memory unless the
// change committed.
struct TMemoryBookings {
    explicit TMemoryBookings(const TFuelJournalServices& services) : services(services) {}
    TMemoryBookings(const TMemoryBookings&) = delete;
    TMemoryBookings& operator=(const TMemoryBookings&) = delete;
    // Undoes the bookings in reverse order with the same arguments they were made with. A failure
    // is logged and the loop goes on, because an exception must not leave a destructor and the
    // remaining bookings still have to be undone.
    ~TMemoryBookings()
    {
        if (committed || !services.unbookSale) return;
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            try {
                services.unbookSale(it->row, it->paymentType, it->amount, it->cost);
            } catch (const std::exception& e) {
                core::Log("APP", std::string("Итоги смены в памяти не возвращены после отмены изменения оплаты: ") +
                                     e.what());
            }
        }
    }
    void Book(const TFuelJournalRow& row, std::int32_t paymentType, double amount, rtl::Currency cost)
    {
        if (!services.bookSale) return;
        // The booking is noted only after the service returned, so a booking that threw is not
        // taken back.
        services.bookSale(row, paymentType, amount, cost);
        done.push_back(TBooking{row, paymentType, amount, cost});
    }

    struct TBooking {
        TFuelJournalRow row;
        std::int32_t paymentType = 0;
        double amount = 0;
        rtl::Currency cost;
    };
    // A reference, not a copy: the services must outlive this object. In ChangePayment they are a
    // member of the journal.
    const TFuelJournalServices& services;
    std::vector<TBooking> done;
    // Set after the transaction's commit; until then any way out of the scope takes the bookings
    // back.
    bool committed = false;
};
// The range stops before 0x7FFFFFFF, which the name, the filter and this test alike keep out of
// the cards.
bool IsCardCode(std::int32_t code) { return code >= 0x40000000 && code <= 0x7FFFFFFE; }
// Code 0 is plain cash and -3 is cash with a discount; ChangePayment switches between them by the
// discount it ends up with.
bool IsCashCode(std::int32_t code) { return code == 0 || code == -3; }

// Millilitres rounded as a dose: 0 half up, 1 half to even, 3 up, others down.
std::int64_t RoundMl(double ml, int mode)
{
    // Absorbs the noise of floating-point division. Without it 1000.0000000001 ml would round up
    // to 1001 in mode 3, and 999.9999999999 would round down to 999 in the default mode.
    const double eps = 1e-6;
    switch (mode) {
        case 0:
            return static_cast<std::int64_t>(std::floor(ml + 0.5 + eps));
        case 1:
            // Half to even holds under the default floating-point rounding mode: 2.5 gives 2 and
            // 3.5 gives 4.
            return static_cast<std::int64_t>(std::nearbyint(ml));
        case 3:
            return static_cast<std::int64_t>(std::ceil(ml - eps));
        default:
            return static_cast<std::int64_t>(std::floor(ml + eps));
    }
}

// These helpers read a NULL or empty column as zero or empty text, so Load accepts rows with
// unfilled columns.
std::int32_t Int(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v); }
double Dbl(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToDouble(v); }
std::string Str(const Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v); }
// Stored as text on the desktop tables, as a date where a back end keeps one.
rtl::TDateTime Time(const Variant& v)
{
    if (v.IsNull() || v.IsEmpty()) return {};
    rtl::TDateTime t;
    // Text in the stored format is parsed here; text that does not parse, and any other type, goes
    // to the general conversion below.
    if (v.VType() == rtl::varString && db::ParseStoredDateTime(rtl::VarToStr(v), t)) return t;
    return rtl::VarToDateTime(v);
}

// The filter condition as text. It must select the same rows as SamePaymentGroup, which does the
// actual filtering in memory. The decimal bounds are 0x20000000, 0x40000000 and 0x7FFFFFFF.
std::string PaymentCondition(std::int32_t code)
{
    if (data::IsListPaymentType(code)) return "(PaymentType >= 536870912 AND PaymentType < 1073741824)";
    if (code >= 0x40000000 && code != 0x7FFFFFFF) return "(PaymentType >= 1073741824 AND PaymentType < 2147483647)";
    return "(PaymentType = " + std::to_string(code) + ")";
}

// Statement accounts form one group and cards another, whatever their numbers; any other code
// matches only itself. Filtering on one account's sale therefore shows the sales of all accounts.
bool SamePaymentGroup(std::int32_t a, std::int32_t b)
{
    if (data::IsListPaymentType(a)) return data::IsListPaymentType(b);
    if (a >= 0x40000000 && a != 0x7FFFFFFF) return b >= 0x40000000 && b < 0x7FFFFFFF;
    return a == b;
}

}  // namespace

const std::vector<std::string>& FuelJournalFilterNames()
{
    static const std::vector<std::string> names{"показывать все", "по пистолету",          "по оплате",
                                                "по НП",          "по пистолету и оплате", "по НП и оплате"};
    return names;
}

TFuelSellJournalLogic::TFuelSellJournalLogic(db::IDeskConnection& station, std::int32_t wsid,
                                             TFuelJournalSettings settings, TFuelJournalServices services)
    : station_(station), wsid_(wsid), settings_(settings), services_(std::move(services))
{
    filterText_ = "WSID=" + std::to_string(wsid_);
}

bool TFuelSellJournalLogic::Option(std::uint32_t code) const
{
    // A supplied hook replaces the program's global options entirely.
    return services_.option ? services_.option(code) : core::IsOpt(code);
}

bool TFuelSellJournalLogic::ColumnVisible(const std::string& field) const
{
    // Columns are visible unless listed as hidden, so a field name unknown to Show counts as
    // visible.
    return std::find(hiddenColumns_.begin(), hiddenColumns_.end(), field) == hiddenColumns_.end();
}

void TFuelSellJournalLogic::Show()
{
    // Must come before GoToLast, which does not move the cursor while the journal is busy.
    busy = false;
    hiddenColumns_.clear();
    const bool waybill = Option(kOptWaybill);
    // The client column serves two options and is hidden only when both are off; the car and
    // waybill columns depend on the waybill option alone.
    if (!waybill && !Option(kOptShowClient)) hiddenColumns_.push_back("ClientName");
    if (!waybill) {
        hiddenColumns_.push_back("CarNumber");
        hiddenColumns_.push_back("WayBillNumber");
    }
    const bool wholesale = settings_.workplaceType == kWholesalePoint;
    // With a single payment type the column would repeat one value, unless sales on statements are
    // allowed as well.
    if (wholesale || (settings_.singlePaymentType && !Option(kOptListSales))) hiddenColumns_.push_back("PaymentName");

    filter_ = TFuelJournalFilter::All;
    filterRow_.reset();
    filterText_ = "WSID=" + std::to_string(wsid_);
    // The filter is reset before loading because Load applies the filter in force to the rows it
    // reads.
    Load();
    GoToLast();

    filterPaneVisible = !settings_.singlePaymentType && settings_.pumpCount > 1;
    navigatorVisible = !settings_.touchScreen;
    if (wholesale) {
        buttonPanelVisible = false;
        paymentButtonVisible = false;
        hiddenColumns_.push_back("Cost");
    } else {
        // The button is offered when there is something to choose between: several payment types
        // with a default set, or statement sales.
        paymentButtonVisible =
            !(settings_.singlePaymentType || settings_.defaultPaymentType == static_cast<std::int32_t>(0x80000001)) ||
            Option(kOptListSales);
        // Depends on the three flags above, so it has to be computed after them. The panel is
        // shown if at least one of its parts is.
        buttonPanelVisible = filterPaneVisible || navigatorVisible || paymentButtonVisible;
        for (const char* f : {"WholesaleID", "IsTrailerText", "SectionNumber"}) hiddenColumns_.push_back(f);
    }
    cassCopyButtonVisible = (settings_.ecrCapabilities & 0x80000u) != 0;
}

// Reads the workstation's sales into all_ and copies those that pass the filter into shown_. The
// cursor is not touched, so callers must place it afterwards, and pointers to earlier rows are no
// longer valid.
void TFuelSellJournalLogic::Load()
{
    const db::TDeskRows rows = station_.Query(
        "SELECT rowid, TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, PaymentType, PaymentInfo, "
        "AdditionalPaymentInfo, DiscountType, DiscountValue, CheckPrinted, Density, WSID, EcrSection, Temperature, "
        "NormalizedDensity, NormalizedVolume, WayBillNumber, FuelClass, WholesaleID, IsTrailer, SectionNumber, "
        "EvtGrpIdLo, EvtGrpIdHi FROM output WHERE WSID = ? ORDER BY TimeStamp, rowid",
        {Variant(wsid_)});
    all_.clear();
    for (const auto& r : rows.Rows) {
        // The values are taken by position, so the indexes below must follow the column list of
        // the statement. A new column is best added at the end.
        TFuelJournalRow row;
        row.rowId = r[0].IsNull() ? 0 : rtl::VarToInt64(r[0]);
        row.timeStamp = Time(r[1]);
        row.pumpNo = Int(r[2]);
        row.tankNo = Int(r[3]);
        row.productCode = Int(r[4]);
        row.amount = Dbl(r[5]);
        // Price and cost become Currency at once, so later sums and comparisons do not work on
        // doubles.
        row.price = rtl::Currency::FromDouble(Dbl(r[6]));
        row.cost = rtl::Currency::FromDouble(Dbl(r[7]));
        row.paymentType = Int(r[8]);
        row.paymentInfo = Int(r[9]);
        row.additionalPaymentInfo = Int(r[10]);
        row.discountType = static_cast<std::uint8_t>(Int(r[11]));
        row.discountValue = Dbl(r[12]);
        row.checkPrinted = Int(r[13]) != 0;
        row.density = Dbl(r[14]);
        row.wsid = Int(r[15]);
        row.ecrSection = Int(r[16]);
        row.temperature = Dbl(r[17]);
        row.normalizedDensity = Dbl(r[18]);
        row.normalizedVolume = Dbl(r[19]);
        row.wayBillNumber = Str(r[20]);
        row.fuelClass = Int(r[21]);
        row.wholesaleId = Int(r[22]);
        row.isTrailer = Int(r[23]) != 0;
        row.sectionNumber = Int(r[24]);
        // The halves go through unsigned types so that a negative low half does not spread its
        // sign into the high one: high 1 and low -1 give 0x1FFFFFFFF.
        row.eventGroupId = (static_cast<std::int64_t>(static_cast<std::uint32_t>(Int(r[26]))) << 32) |
                           static_cast<std::uint32_t>(Int(r[25]));
        // The display fields are derived before the row is copied into shown_, so both lists hold
        // them.
        Calculate(row);
        all_.push_back(std::move(row));
    }
    shown_.clear();
    for (const TFuelJournalRow& row : all_)
        if (Matches(row)) shown_.push_back(row);
}

void TFuelSellJournalLogic::Refresh()
{
    const TFuelJournalRow* cur = CurrentRow();
    // The row id is copied before Load, which replaces the list the pointer leads into.
    const std::optional<std::int64_t> keep = cur ? std::optional<std::int64_t>(cur->rowId) : std::nullopt;
    Load();
    // The last row is the fallback when the remembered one has been deleted or no longer passes
    // the filter.
    current_ = shown_.empty() ? -1 : static_cast<int>(shown_.size()) - 1;
    if (keep)
        for (std::size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i].rowId == *keep) current_ = static_cast<int>(i);
}

void TFuelSellJournalLogic::SetCurrent(int index)
{
    // An index outside the list leaves the cursor where it was; in particular -1 does not clear
    // it.
    current_ = index >= 0 && index < static_cast<int>(shown_.size()) ? index : current_;
}

const TFuelJournalRow* TFuelSellJournalLogic::CurrentRow() const
{
    // The bounds are checked on each call because Load can shorten the list under an old cursor.
    // The pointer is good only until the next Load.
    return current_ >= 0 && current_ < static_cast<int>(shown_.size()) ? &shown_[current_] : nullptr;
}

void TFuelSellJournalLogic::GoToLast()
{
    // While a payment change is running the cursor must stay on its row, so the request is
    // ignored.
    if (!busy) current_ = shown_.empty() ? -1 : static_cast<int>(shown_.size()) - 1;
}

std::string TFuelSellJournalLogic::PaymentName(const TFuelJournalRow& row) const
{
    // The order of the tests matters: the exact codes and narrow ranges come first, and the last
    // branch takes the card codes above them. An account code such as 0x20000005 reads "Счет №5",
    // and 0x30000005 reads "ИК №5".
    const std::int32_t c = row.paymentType;
    std::string name;
    if (c == 0 || c == -3)
        name = "Нал";
    else if (IsOverflow(c))
        name = "ПЕРЕЛИВ";
    else if (c == -2)
        name = "ЛНР";
    else if (c == 65536)
        name = "Мерник";
    else if (c >= 1 && c <= 65535)
        name = services_.couponPaymentName ? services_.couponPaymentName(c) : std::string();
    else if (data::IsListPaymentType(c))
        name = ((c & kIdCardBit) ? "ИК №" : "Счет №") + std::to_string(c & 0x0FFFFFFF);
    else if (c >= 0x40000000 && c <= 0x4FFFFFFF)
        name = "СК №" + std::to_string(c & 0x3FFFFFFF);
    else if (c == 0x50000001)
        name = "Petrol+";
    else if (c > 0x50000001 && c != 0x7FFFFFFF) {
        name = services_.cardPaymentName ? services_.cardPaymentName(c, row.additionalPaymentInfo) : std::string();
        // A card the service cannot name, or a missing service, still gets a general label.
        if (name.empty()) name = "По карте";
    }
    // Added for any payment type, so a discounted sale can be told from a plain one in the payment
    // column.
    if (!data::IsZeroDiscount(row.discountType, row.discountValue))
        name += " (" + data::DiscountDisplayString(row.discountType, row.discountValue) + ")";
    return name;
}

void TFuelSellJournalLogic::Calculate(TFuelJournalRow& row) const
{
    row.paymentName = PaymentName(row);
    // Cleared first, because the hook may be absent and the fields must then hold neither an old
    // side nor an old product.
    row.sideNumber = 0;
    row.productName.clear();
    if (services_.pump) services_.pump(row.pumpNo, row.sideNumber, row.productName);
    // The account lookups are made only when one of the columns that need them can be shown, and
    // only for statement sales.
    if ((Option(kOptWaybill) || Option(kOptShowClient)) && data::IsListPaymentType(row.paymentType)) {
        if (services_.accountCarNumber) row.carNumber = services_.accountCarNumber(row.paymentType);
        if (services_.accountClientName) row.clientName = services_.accountClientName(row.paymentType);
    }
    row.isTrailerText = row.isTrailer ? "*" : "";
}

std::string TFuelSellJournalLogic::Condition(const TFuelJournalRow& row) const
{
    // Built from the values of the model row, not from the cursor, so the text stays the same
    // while the cursor moves.
    const std::string pump = "PumpNo = " + std::to_string(row.pumpNo);
    const std::string product = "ProductCode = " + std::to_string(row.productCode);
    const std::string payment = PaymentCondition(row.paymentType);
    switch (filter_) {
        case TFuelJournalFilter::ByPump:
            return pump;
        case TFuelJournalFilter::ByPayment:
            return payment;
        case TFuelJournalFilter::ByProduct:
            return product;
        case TFuelJournalFilter::ByPumpAndPayment:
            return pump + " AND " + payment;
        case TFuelJournalFilter::ByProductAndPayment:
            return product + " AND " + payment;
        case TFuelJournalFilter::All:
            break;
    }
    return {};
}

bool TFuelSellJournalLogic::Matches(const TFuelJournalRow& row) const
{
    // Load runs this for each row it has read; without a model row the filter lets everything
    // through.
    if (filter_ == TFuelJournalFilter::All || !filterRow_) return true;
    const TFuelJournalRow& f = *filterRow_;
    const bool pump = row.pumpNo == f.pumpNo, product = row.productCode == f.productCode;
    // The model row's payment defines the group, in the same way as the text condition does.
    const bool payment = SamePaymentGroup(f.paymentType, row.paymentType);
    switch (filter_) {
        case TFuelJournalFilter::ByPump:
            return pump;
        case TFuelJournalFilter::ByPayment:
            return payment;
        case TFuelJournalFilter::ByProduct:
            return product;
        case TFuelJournalFilter::ByPumpAndPayment:
            return pump && payment;
        case TFuelJournalFilter::ByProductAndPayment:
            return product && payment;
        case TFuelJournalFilter::All:
            break;
    }
    return true;
}

// Takes the current row as the model of the filter, reloads the list and puts the cursor back.
bool TFuelSellJournalLogic::SetFilter(TFuelJournalFilter filter)
{
    const TFuelJournalRow* cur = CurrentRow();
    // Without a current row there is nothing to compare with, so the request is refused and the
    // filter in force stays.
    if (filter != TFuelJournalFilter::All && !cur) return false;
    // A full copy, since Load replaces the rows. It serves both as the model of the filter and for
    // finding the place again.
    const std::optional<TFuelJournalRow> keep = cur ? std::optional<TFuelJournalRow>(*cur) : std::nullopt;
    filter_ = filter;
    filterRow_ = filter == TFuelJournalFilter::All ? std::nullopt : keep;
    filterText_ = "WSID=" + std::to_string(wsid_);
    if (filterRow_) filterText_ = "(" + filterText_ + ") AND (" + Condition(*filterRow_) + ")";
    Load();
    // Back to the row of the same time and pump.
    current_ = shown_.empty() ? -1 : static_cast<int>(shown_.size()) - 1;
    // The search does not stop at the first hit. Rows are ordered by time and row id, so of
    // several with the same time and pump the last one is chosen.
    if (keep)
        for (std::size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i].timeStamp == keep->timeStamp && shown_[i].pumpNo == keep->pumpNo)
                current_ = static_cast<int>(i);
    return true;
}

// Decides from the options and the payment code whether the operator may change this sale. A
// missing shift or administrator hook counts as a refusal.
bool TFuelSellJournalLogic::MayChangePayment(const TFuelJournalRow& row) const
{
    if (!services_.shiftOpen || !services_.shiftOpen()) return false;
    if (Option(kOptChangeByAdmin) && !(services_.adminMode && services_.adminMode())) return false;
    if (settings_.singlePaymentType && !Option(kOptListSales)) return false;
    // Refuses amounts strictly between -1 and 0: -0.4 is out, while 0 and -1 pass.
    if (!(row.amount >= 0 || row.amount <= -1)) return false;
    const std::int32_t c = row.paymentType;
    if (c == -1) return false;
    // Of the codes from 0x10000 to 0x1FFFF only 0x10000 can pass, and only with its option. This
    // also stops the second overflow code, 65537.
    if (c >= 0x10000 && c <= 0x1FFFF && !(c == 0x10000 && Option(kOptChangeMeasurer))) return false;
    // Card sales are not changed here, whatever the options say.
    if (IsCardCode(c)) return false;
    if (data::IsListPaymentType(c) && (c & kIdCardBit)) return false;
    if (c == -2 && !Option(kOptChangeLnr)) return false;
    // Cash with a discount can be changed only if no additional payment information is attached to
    // it.
    if (c == -3 && row.additionalPaymentInfo != 0) return false;
    // Coupons that the service reports as numbered stay as they are; other coupon kinds may be
    // changed.
    if (c >= 1 && c <= 65535 && services_.numberedCoupon && services_.numberedCoupon(c)) return false;
    return true;
}

// Deletes the current overflow after checking its code, the shift, the right to delete and the
// operator's consent. Returns false, with nothing changed, when one of these fails.
bool TFuelSellJournalLogic::DeleteOverflow()
{
    const TFuelJournalRow* cur = CurrentRow();
    if (!cur || !IsOverflow(cur->paymentType)) return false;
    if (!services_.shiftOpen || !services_.shiftOpen()) return false;
    if (!Option(kOptDeleteOverflows) && !(services_.adminMode && services_.adminMode())) return false;
    if (!services_.confirm || !services_.confirm("Удалить перелив?", "Подтвердите")) return false;
    // Copied because the row is still needed after Refresh has replaced the list, and the services
    // called before that may reload it too.
    const TFuelJournalRow row = *cur;
    data::TOverflowDeletionRec overflow;
    overflow.SetTime(row.timeStamp);
    overflow.pumpNo = static_cast<std::uint8_t>(row.pumpNo);
    overflow.tankNo = static_cast<std::uint8_t>(row.tankNo);
    overflow.productCode = static_cast<std::uint8_t>(row.productCode);
    // The record holds whole millilitres, rounded and not cut off: 1.234 l becomes 1234 even if
    // the product falls just below it.
    overflow.qty = static_cast<std::int32_t>(std::lround(row.amount * 1000));
    overflow.prc = row.price;
    overflow.pt = row.paymentType;
    overflow.dens = row.density;
    overflow.tmpr = row.temperature;
    overflow.ndens = row.normalizedDensity;
    overflow.nvol = row.normalizedVolume;
    {
        db::TDeskTransaction transaction(station_);
        if (services_.bookOverflowBack) services_.bookOverflowBack(overflow);
        const db::TDeskExecResult deleted = station_.Exec("DELETE FROM output WHERE rowid = ?", {Variant(row.rowId)});
        // Exactly one row must go. If another action has already removed it, the exception leaves
        // the block before the commit.
        if (deleted.RowsAffected != 1) throw db::EDatabaseError("Перелив не найден в таблице отпусков");
        transaction.Commit();
    }
    // Logged after the commit, so the log does not report a deletion that was rolled back.
    if (services_.logOverflowDeletion) services_.logOverflowDeletion(overflow);
    // The negative amount takes the overflow out of what was recorded as dispensed.
    if (services_.recordDoze) services_.recordDoze(row, -row.amount);
    Refresh();
    if (services_.journalChanged) services_.journalChanged();
    return true;
}

// Copies the current row into the data of a printed check. Without a row it tells the operator and
// returns false, and the caller's structure is left as it was.
bool TFuelSellJournalLogic::FuelCheckData(TFuelCheckData& d) const
{
    const TFuelJournalRow* row = CurrentRow();
    if (!row) {
        if (services_.showInfo) services_.showInfo("Нет данных для печати", "Информация");
        return false;
    }
    // Reset first so that no field of a previously printed sale survives in a reused structure.
    d = TFuelCheckData{};
    d.paymentName = row->paymentName;
    d.pumpNo = row->pumpNo;
    d.productCode = row->productCode;
    // Class 0 means none and is printed as empty text, not as "0".
    d.fuelClass = row->fuelClass ? std::to_string(row->fuelClass) : std::string();
    d.carNumber = row->carNumber;
    d.clientName = row->clientName;
    d.waybillNumber = row->wayBillNumber;
    d.ecrSection = row->ecrSection;
    d.wsid = row->wsid;
    d.checkPrinted = row->checkPrinted;
    d.discountValue = row->discountValue;
    d.discountKind = row->discountType;
    d.sideNumber = row->sideNumber;
    d.productName = row->productName;
    d.additionalPaymentInfo = row->additionalPaymentInfo;
    d.paymentInfo = row->paymentInfo;
    d.paymentType = row->paymentType;
    d.price = row->price;
    d.cost = row->cost;
    d.amount = row->amount;
    d.time = row->timeStamp;
    return true;
}

// Does not return: the message is shown and EAbort thrown, which ChangePayment catches without a
// second message. The checks below rely on this to stop.
void TFuelSellJournalLogic::Error(const std::string& text)
{
    if (services_.showError) services_.showError(text, "Ошибка");
    throw rtl::EAbort();
}

bool TFuelSellJournalLogic::Confirm(const std::string& text) const
{
    // Without a dialog hook the answer is no, so a question nobody can see does not let the change
    // go on.
    return services_.confirm && services_.confirm(text, "Подтвердите");
}

// Moves a finished sale to another payment type. The steps are: ask for the new type, settle the
// volume, check the account, work out the discounts and cost, correct the database in one
// transaction, then log and print. Returns true only when the change was committed.
bool TFuelSellJournalLogic::ChangePayment()
{
    const TFuelJournalRow* cur = CurrentRow();
    if (!cur) return false;
    // Works on a copy throughout, because setting the filter and refreshing replace the rows the
    // pointer leads into.
    const TFuelJournalRow row = *cur;
    IPaymentTypeChanger* changer = services_.changer ? services_.changer : PaymentTypeChanger();
    if (!MayChangePayment(row)) {
        if (changer) changer->ShowPaymentTypeDisplay(row.paymentType, false, false);
        return false;
    }
    // Holds the cursor for the time of the dialogs. The guard declared next clears it on every way
    // out and reports the journal as changed, even after a refusal. It is declared outside the try
    // block, so an error message is shown while the journal is still busy.
    busy = true;
    struct TDone {
        TFuelSellJournalLogic& j;
        ~TDone()
        {
            j.busy = false;
            if (j.services_.journalChanged) j.services_.journalChanged();
        }
    } done{*this};
    try {
        const std::int32_t oldCode = row.paymentType;
        // The working discount is the row's for cash with discount only.
        TPaymentChangeArgs args;
        args.code = oldCode;
        args.discountType = oldCode == -3 ? row.discountType : 1;
        args.discountValue = oldCode == -3 ? row.discountValue : 0;
        args.waybill = row.wayBillNumber;
        args.productCode = row.productCode;
        if (!changer || !changer->ChangePaymentType(args)) return false;
        std::int32_t newCode = args.code;
        // The same code alone is not enough to stop: a new waybill number or discount is also a
        // change.
        if (newCode == oldCode && args.waybill == row.wayBillNumber && args.discountType == row.discountType &&
            args.discountValue == row.discountValue)
            return false;
        const bool newList = data::IsListPaymentType(newCode), oldList = data::IsListPaymentType(oldCode);
        // The vehicle account of a two-account statement sale.
        std::int32_t vehicle = 0;
        if (newList && Option(kOptTwoAccounts)) {
            std::string waybill = args.waybill;
            vehicle = changer->SelectStatementPayment(row.productCode, newCode, waybill);
            if (vehicle == -1) return false;
        }
        // Removing the discount of a cash sale counts as entering a discount by hand, so both
        // discount options must be on.
        if (oldCode == -3 && newCode == 0 && !(Option(kOptDiscounts) && Option(kOptManualDiscounts)))
            Error("Изменять на этот тип оплаты нельзя");

        // Whole litres on a statement account: the rest becomes a rounding output.
        const std::int64_t oldMl = std::llround(row.amount * 1000);
        // Volumes are compared and subtracted in whole millilitres, so the remainder is exact. For
        // 10.4 l rounded to 10 l, oldMl is 10400, newMl is 10000 and 400 ml go to the rounding
        // output.
        std::int64_t newMl = oldMl;
        if (IsCashCode(oldCode) && newList && Option(kOptWholeLitres) && oldMl % 1000 != 0)
            newMl = data::RoundToThousands(oldMl, services_.litreRoundType ? services_.litreRoundType() : 0);

        // Numbered coupons: the entered ones pay the dose.
        const bool coupon = newCode >= 1 && newCode <= 65535;
        std::optional<TFuelCouponKind> kind;
        if (coupon && services_.couponKind) kind = services_.couponKind(newCode, row);
        terminals::TCouponNumbersRecord numbers;
        bool couponsEntered = false;
        if (kind && kind->byMask) {
            // Coupons come in whole units, so a fractional limit is cut: with 20.7 expected, 20 is
            // enough.
            const std::int64_t expected = static_cast<std::int64_t>(std::trunc(kind->limit));
            std::int32_t total = 0;
            // Cancelling the entry, or having no entry dialog, ends the change before anything has
            // been written.
            if (!services_.enterCouponNumbers || !services_.enterCouponNumbers(newCode, row, numbers, total))
                return false;
            const char* unit = kind->inLiters ? "л" : "р.";
            if (total < expected &&
                !Confirm("Введено недостаточное количество талонов. Не хватает " + std::to_string(expected - total) +
                         unit + "\nВы действительно хотите частично оплатить отпуск топлива талонами?"))
                return false;
            if (total > expected &&
                !Confirm("Введено лишнее количество талонов. Излишек: " + std::to_string(total - expected) + unit +
                         "\nВы действительно хотите оплатить талонами больше, чем отпущено?"))
                return false;
            if (kind->inLiters) {
                // Widened before multiplying, so a large total cannot overflow 32 bits.
                newMl = static_cast<std::int64_t>(total) * 1000;
            } else {
                // The volume the coupons' money buys at the discounted price.
                const rtl::Currency litre = data::mlDozeCost(1000, kind->discountType, kind->discountValue, row.price);
                if (litre.Raw() <= 0) Error("Цена топлива со скидкой талона не положительна");
                // Currency keeps 1/10000 units, hence the factor 10000. Coupons for 500 at a litre
                // price of 50.00 give 500 * 1000 * 10000 / 500000 = 10000 ml.
                const double ml = static_cast<double>(total) * 1000.0 * 10000.0 / static_cast<double>(litre.Raw());
                newMl = RoundMl(ml, services_.doseRoundType ? services_.doseRoundType() : 0);
            }
            couponsEntered = true;
        }
        const double newAmount = static_cast<double>(newMl) / 1000.0;

        if (newList) {
            // Without an account service the state counts as missing, and Error throws. The limit
            // check after the switch can therefore use the service unchecked, and the cases do not
            // run into each other.
            switch (services_.accounts ? services_.accounts->State(newCode, row.productCode)
                                       : IFuelJournalAccounts::TState::Missing) {
                case IFuelJournalAccounts::TState::Missing:
                    Error("Счет не найден");
                case IFuelJournalAccounts::TState::NotServed:
                    Error(
                        "Изменять на этот тип оплаты нельзя ввиду того, что выбранный счет в данное время не "
                        "обслуживается");
                case IFuelJournalAccounts::TState::WrongProduct:
                    Error("Изменять на этот тип оплаты нельзя ввиду несовпадения типа НП.");
                case IFuelJournalAccounts::TState::Ok:
                    break;
            }
            // Checked with the new volume, after rounding to whole litres, and with the time of
            // the original sale.
            switch (services_.accounts->CheckLimit(newCode, row.productCode, row.price, newAmount, row.timeStamp)) {
                case IFuelJournalAccounts::TLimit::CreditExceeded:
                    Error("Изменять на этот тип оплаты нельзя ввиду превышения величины кредита.");
                case IFuelJournalAccounts::TLimit::LimitExceeded:
                    Error("Изменять на этот тип оплаты нельзя ввиду превышения лимита счета.");
                case IFuelJournalAccounts::TLimit::Ok:
                    break;
            }
        }
        // The filter goes back to this workstation, the cursor on the row.
        if (filter_ != TFuelJournalFilter::All) SetFilter(TFuelJournalFilter::All);

        // The new sale's discounts, each added to one list as the sale at the
        // pump would have them: the operator's, the product's own, the
        // statement account's and the coupon kind's.
        const rtl::IntfPtr<terminals::IDiscountList> discounts = terminals::NewDiscountList(nullptr);
        if (!data::IsZeroDiscount(args.discountType, args.discountValue))
            discounts->AddNew(args.discountType, kKindManual, args.discountValue, nullptr);
        // The product's own discount is left out when the option grants it only against a card, or
        // when the payment type is not allowed. No card is presented in a correction.
        if (!Option(kOptPropDiscountByCard) && services_.productDiscount &&
            (!services_.paymentAllowed || services_.paymentAllowed(newCode))) {
            std::uint8_t type = 1;
            double value = 0;
            if (services_.productDiscount(row, newCode, newMl, type, value) && !data::IsZeroDiscount(type, value))
                discounts->AddNew(type, kKindProduct, value, nullptr);
        }
        if (newList) {
            std::uint8_t type = 1;
            double value = 0;
            if (services_.accounts->Discount(newCode, row.productCode, type, value) &&
                !data::IsZeroDiscount(type, value))
                discounts->AddNew(type, kKindAccount, value, nullptr);
        }
        if (kind && !data::IsZeroDiscount(kind->discountType, kind->discountValue))
            discounts->AddNew(kind->discountType, kKindCoupon, kind->discountValue, nullptr);
        TFuelJournalRow changed = row;
        // Folds the list into the single type and value that the output row can store, for this
        // price and the new volume.
        discounts->Fold(changed.discountType, changed.discountValue, row.price, newMl);
        const bool discounted = !data::IsZeroDiscount(changed.discountType, changed.discountValue);
        // Keeps the code in step with the discount: -3 without a discount becomes 0, and 0 with
        // one becomes -3. It runs after folding because a product discount can turn plain cash
        // into discounted cash.
        if (!discounted && newCode == -3)
            newCode = 0;
        else if (discounted && newCode == 0)
            newCode = -3;
        changed.paymentType = newCode;
        changed.amount = newAmount;
        // Computed from the discount list at the original price and for the new volume, not by
        // scaling the old cost.
        changed.cost = core::ucy::RoundCurrency(discounts->CalcAmount(row.price, newMl));
        changed.paymentInfo = 0;
        // Holds the vehicle account of a two-account sale and is 0 otherwise, which clears the
        // information of the old payment.
        changed.additionalPaymentInfo = vehicle;
        changed.wayBillNumber = newList ? args.waybill : std::string();
        changed.ecrSection = services_.ecrSection ? services_.ecrSection(row, newCode) : row.ecrSection;
        changed.paymentName = PaymentName(changed);
        const std::int64_t restMl = oldMl - newMl;
        // Tested before the transaction opens: a remainder that cannot be recorded would make fuel
        // vanish from the books.
        if (restMl != 0 && (!services_.recordRoundingOutput || !services_.roundingPaymentType))
            Error("Нельзя записать отпуск округления: нет его типа оплаты");

        // The corrections of the station database, all or none; the totals
        // in memory follow the tables back when they roll back.
        {
            // Declared before the transaction and so destroyed after it: on a failure the tables
            // are rolled back first, then the totals in memory.
            TMemoryBookings memory(services_);
            db::TDeskTransaction transaction(station_);
            if (oldList)
                services_.accounts->Book(oldCode, row, -row.amount, rtl::Currency::FromRaw(-row.cost.Raw()),
                                         row.wayBillNumber);
            // The old sale is booked again with its amount and cost negated, then the new one as
            // it stands. For 10 l moved from cash to an account, cash gets -10 and the account
            // type +10.
            memory.Book(row, oldCode, -row.amount, rtl::Currency::FromRaw(-row.cost.Raw()));
            if (newList)
                services_.accounts->Book(newCode, changed, changed.amount, changed.cost, changed.wayBillNumber);
            memory.Book(changed, newCode, changed.amount, changed.cost);
            const db::TDeskExecResult written = station_.Exec(
                "UPDATE output SET PaymentType = ?, Amount = ?, Cost = ?, DiscountType = ?, DiscountValue = ?, "
                "PaymentInfo = 0, AdditionalPaymentInfo = ?, EcrSection = ?, WayBillNumber = ? WHERE rowid = ?",
                {Variant(newCode), Variant(changed.amount), Variant(changed.cost.ToDouble()),
                 Variant(static_cast<std::int32_t>(changed.discountType)), Variant(changed.discountValue),
                 Variant(changed.additionalPaymentInfo), Variant(changed.ecrSection), Variant(changed.wayBillNumber),
                 Variant(row.rowId)});
            // One row must have changed. If the sale is no longer in the table, the exception
            // undoes the bookings made above.
            if (written.RowsAffected != 1) throw db::EDatabaseError("Отпуск не найден в таблице отпусков");
            if (restMl != 0)
                services_.recordRoundingOutput(changed, services_.roundingPaymentType(),
                                               static_cast<double>(restMl) / 1000.0);
            transaction.Commit();
            memory.committed = true;
        }

        // Committed: the record, the plug-ins, then the register's receipts,
        // whose failure cannot take the correction back.
        if (services_.logPaymentTypeChange) services_.logPaymentTypeChange(row, changed);
        // Told as two movements, the old sale out and the new one in, so the listener sees both
        // the payment and any change in volume.
        if (services_.recordDoze) {
            services_.recordDoze(row, -row.amount);
            services_.recordDoze(changed, changed.amount);
        }
        // Coupons are marked as used only after the commit; a change that failed leaves their
        // numbers free.
        if (couponsEntered && services_.registerUsedCoupons) services_.registerUsedCoupons(newCode, numbers);
        // Without a register the receipts are as missing as refused ones.
        const auto receipt = [this](const TFuelJournalRow& r, bool isReturn, std::string& error) {
            if (services_.registerFuelReceipt) return services_.registerFuelReceipt(r, isReturn, error);
            error = "ККМ не подключена";
            return false;
        };
        // Receipts are printed only when the payment moves to another category; between two types
        // of the same category nothing goes to the register.
        if (Option(kOptCorrectionReceipts) && services_.paymentCategory && services_.isFiscal &&
            services_.paymentCategory(oldCode) != services_.paymentCategory(newCode)) {
            std::vector<std::string> missing;
            std::string error;
            const bool oldFiscal = services_.isFiscal(oldCode);
            // A refund is due only if a receipt was printed for the old type. Its failure does not
            // stop the new receipt; both are collected for one message.
            if (row.checkPrinted && oldFiscal && !receipt(row, true, error))
                missing.push_back("чек возврата по прежнему типу оплаты (" + error + ")");
            error.clear();
            // The new receipt follows either a printed old one or a type that needed none. A sale
            // that was due a receipt but never got one is not given one here.
            if (services_.isFiscal(newCode) && (row.checkPrinted || !oldFiscal)) {
                if (receipt(changed, false, error))
                    station_.Exec("UPDATE output SET CheckPrinted = 1 WHERE rowid = ?", {Variant(row.rowId)});
                else
                    missing.push_back("чек продажи по новому типу оплаты (" + error + ")");
            }
            if (!missing.empty()) {
                std::string text = "Тип оплаты отпуска изменен, но ККМ не напечатала ";
                for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? " и " : "") + missing[i];
                text += ". Напечатайте его вручную.";
                core::Log("APP", text);
                if (services_.showError) services_.showError(text, "Ошибка");
            }
        }
        Refresh();
        // Dropping the filter finds its place by time and pump and may have chosen a neighbouring
        // row. The row id brings the cursor back to the changed sale.
        for (std::size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i].rowId == row.rowId) current_ = static_cast<int>(i);
        return true;
    } catch (const rtl::EAbort&) {
        // Quiet, because Error has shown its message before throwing.
        return false;
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Тип оплаты отпуска не изменен: ") + e.what());
        if (services_.showError) services_.showError(e.what(), "Ошибка");
        return false;
    }
}

bool TFuelSellJournalLogic::EscapeCloses() const { return Option(kOptEscCloses); }

namespace {

// Answers the journal's account questions from the station's account list. The account is looked
// up anew on each call, so a result reflects its present state.
class TStationFuelJournalAccounts final : public IFuelJournalAccounts {
public:
    explicit TStationFuelJournalAccounts(TData& data) : data_(data) {}
    TState State(std::int32_t paymentType, std::int32_t productCode) override
    {
        const auto account = data_.FindListAccount(paymentType);
        if (!account) return TState::Missing;
        // Blocking is tested before the product, so a blocked account is reported as not served
        // even if its product is wrong too.
        if (account->IsBlocked()) return TState::NotServed;
        const std::uint8_t type = account->GetAccountType();
        // Only these account types are tied to one product; for the others any product is
        // accepted.
        if ((type == 1 || type == 5 || type == 7) && account->GetProductCode() != productCode)
            return TState::WrongProduct;
        return TState::Ok;
    }
    TLimit CheckLimit(std::int32_t paymentType, std::int32_t productCode, rtl::Currency price, double amount,
                      rtl::TDateTime time) override
    {
        // The debit check answers only yes or no, so a refusal of any kind, or a missing account,
        // is reported as an exceeded limit.
        const auto account = data_.FindListAccount(paymentType);
        bool clientChecked = false;
        return account && account->CheckFuelDebit(productCode, clientChecked, price, amount, time)
                   ? TLimit::Ok
                   : TLimit::LimitExceeded;
    }
    void Book(std::int32_t paymentType, const TFuelJournalRow& row, double amount, rtl::Currency cost,
              const std::string& waybill) override
    {
        const auto account = data_.FindListAccount(paymentType);
        // Thrown rather than ignored: Book runs inside the caller's transaction, and going on
        // would change the sale without moving the account.
        if (!account) throw rtl::Exception("Счет не найден");
        TFuelDebit sale;
        // The account pays what the row books: its discounts travel as the
        // money taken off the full price, never as the account's discount of
        // today, which may have changed since the sale.
        const rtl::Currency full = data::mlDozeCost(std::llround(amount * 1000), 1, 0, row.price);
        // Absolute values make a return and a sale give the same positive discount. At 50.00 a
        // litre, 10 l costing 475.00 give 500.00 - 475.00 = 25.00, and so do -10 l at -475.00.
        const rtl::Currency off =
            rtl::Currency::FromRaw(std::llabs(full.Raw())) - rtl::Currency::FromRaw(std::llabs(cost.Raw()));
        sale.saleDiscount = off.Raw() == 0 ? TAccountDiscount{} : TAccountDiscount{data::kDiscountSumAmount, off.ToDouble()};
        sale.pumpNo = row.pumpNo;
        sale.tankNo = row.tankNo;
        sale.waybill = waybill;
        sale.price = row.price;
        sale.productCode = row.productCode;
        sale.jobId = row.eventGroupId;
        sale.volume = amount;  // negative: the fuel goes back to the account
        sale.saleTime = row.timeStamp;
        account->DebitFuel(sale);
    }

    bool Discount(std::int32_t paymentType, std::int32_t productCode, std::uint8_t& type, double& value) override
    {
        const auto account = data_.FindListAccount(paymentType);
        if (!account) return false;
        // Asks for the discount at the present moment of the shift clock, not at the time of the
        // sale. When there is none, type and value are left as the caller set them.
        const TAccountDiscount d = account->GetDiscount(productCode, data_.ShiftServices().Clock().Now());
        if (d.IsZero()) return false;
        type = d.type;
        value = d.value;
        return true;
    }

private:
    TData& data_;
};

}  // namespace

// Fills the event record from the row before and after the change. What a payment change cannot
// alter, such as pump, tank, price and density, is taken from the old row.
void FillPaymentTypeChangeRecord(const TFuelJournalRow& before, const TFuelJournalRow& after,
                                 data::TPaymentTypeChangeRec& rec)
{
    rec.rn = static_cast<std::int32_t>(before.rowId);
    rec.pn = static_cast<std::uint8_t>(before.pumpNo);
    rec.tn = static_cast<std::uint8_t>(before.tankNo);
    rec.pc = static_cast<std::uint8_t>(before.productCode);
    // Stored as whole millilitres; rounding keeps a product just under a whole number from losing
    // one.
    rec.oqty = static_cast<std::int32_t>(std::llround(before.amount * 1000));
    rec.nqty = static_cast<std::int32_t>(std::llround(after.amount * 1000));
    rec.prc = before.price;
    rec.ocst = before.cost;
    rec.ncst = after.cost;
    rec.opt = before.paymentType;
    rec.npt = after.paymentType;
    rec.odn = before.density;
    rec.oldDiscountType = before.discountType;
    rec.oldDiscountValue = before.discountValue;
    rec.newDiscountType = after.discountType;
    rec.newDiscountValue = after.discountValue;
    rec.oapi = before.additionalPaymentInfo;
    rec.napi = after.additionalPaymentInfo;
    // The register sections before and after, kept where no printed field is.
    rec.aux1 = before.ecrSection;
    rec.aux2 = after.ecrSection;
    rec.tmpr = before.temperature;
    rec.ndens = before.normalizedDensity;
    rec.nvol = before.normalizedVolume;
    rec.fc = before.fuelClass;
}

// Turns a journal row into a receipt for the register. Used for sales and refunds alike, so the
// amounts are those of the row and the direction is not set here.
void FillFuelJournalReceipt(const TFuelJournalRow& row, pumps::TFuelReceipt& r)
{
    r = pumps::TFuelReceipt{};
    r.jobId = row.eventGroupId;
    r.fpNo = row.sideNumber;
    // Product, side and name come from the row as Calculate filled it, so the row must have been
    // through Load.
    r.productCode = row.productCode;
    r.productName = row.productName;
    r.ecrSection = row.ecrSection;
    r.ml = static_cast<std::int32_t>(std::llround(row.amount * 1000));
    r.price = row.price.ToDouble();
    // The discount per litre as the receipt shows it.
    r.discount = (row.price - data::mlDozeCost(1000, row.discountType, row.discountValue, row.price)).ToDouble();
    r.sum = row.cost.ToDouble();
    // The paid sum equals the cost, so a correction receipt shows no change due.
    r.paidSum = r.sum;
    r.paymentKind = row.paymentType;
}

// The returned object keeps a reference to the data module, which must outlive it.
std::unique_ptr<IFuelJournalAccounts> StationFuelJournalAccounts(TData& data)
{
    return std::make_unique<TStationFuelJournalAccounts>(data);
}

// Sets the hooks for booking, undoing a booking and choosing a register section; the other hooks
// are left as they are. The functions hold a reference to the data module, so it must outlive the
// services.
void BindStationFuelJournalModels(TData& data, TFuelJournalServices& services)
{
    // Both booking hooks build the sale with this one function, so an undo passes the same figures
    // as the booking it reverses. They capture it by value because it is local.
    const auto storedSale = [&data](const TFuelJournalRow& row, std::int32_t type, double amount, rtl::Currency cost) {
        TStoredSale sale;
        sale.wsid = data.Wsid();
        sale.pumpNo = row.pumpNo;
        sale.tankNo = row.tankNo;
        sale.productCode = row.productCode;
        sale.price = row.price;
        sale.paymentType = type;
        sale.volume = amount;
        sale.cost = cost;
        sale.density = row.density;
        sale.temperature = row.temperature;
        sale.density15 = row.normalizedDensity;
        // The row stores the normalized volume unsigned by direction, so a negative booking has to
        // flip its sign to match the volume.
        sale.volume15 = amount < 0 ? -row.normalizedVolume : row.normalizedVolume;
        return sale;
    };
    services.bookSale = [&data, storedSale](const TFuelJournalRow& row, std::int32_t type, double amount,
                                            rtl::Currency cost) {
        data.ApplyOutputToModels(storedSale(row, type, amount, cost));
    };
    services.unbookSale = [&data, storedSale](const TFuelJournalRow& row, std::int32_t type, double amount,
                                              rtl::Currency cost) {
        data.UnapplyOutputFromModels(storedSale(row, type, amount, cost));
    };
    services.ecrSection = [&data](const TFuelJournalRow& row, std::int32_t type) {
        pumps::TPump* pump = data.Forecourt().pumps.Find(row.pumpNo);
        // If the pump is not found, the section stored with the sale stays in use.
        return pump ? pump->GetEcrSection(type, -1) : row.ecrSection;
    };
}

}  // namespace station
