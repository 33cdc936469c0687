/*
 * Takes a sale or a return from the operator's Accept to its recording. Accept checks the lines,
 * builds a chain of steps (stock, cards, statement, receipts) over one shared bill and copied ware
 * records, and runs them one at a time; a step that waits is moved on by a register or card event.
 * Decline can turn the chain round, and the steps are then rolled back from last to first. When
 * the chain ends forward, FinishShopOp prices the lines, logs the events and writes the rows in
 * one transaction, or keeps them in a file for a later write.
 */
#include "station/shop/shop_sale_finisher.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/runtime/log.h"
#include "station/shop/shop_open_sales.h"
#include "station/shop/shop_card_steps.h"
#include "data/events/payment_types.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_sale_records.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/station/prices/customer_display.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/card_payment_types.h"
#include "station/data/cash_state.h"

namespace station {

namespace {

constexpr const char* kTag = "SHOP";
constexpr const char* kSfo = "SFO";

std::string Money(rtl::Currency value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value.ToDouble());
    return buffer;
}

constexpr std::int32_t kLnr = -2;

bool IsTerminalPayment(std::int32_t payment) { return terminals::IsCardTermPaymentId(payment); }

std::string Num2(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

}  // namespace

// ---- Rows ----

bool IsBundleComponent(const data::TSellRecord& row)
{
    // A null, an empty and a zero code all mean that the row is not a bundle's component.
    return !row.bundlingCode.IsNull() && !row.bundlingCode.IsEmpty() && rtl::VarToInt(row.bundlingCode) != 0;
}

std::int32_t WriteShopOpRows(data::TShopStorage& storage, const TShopOpRows& rows)
{
    // The check, its rows and the returned amounts go in one transaction, so the database holds
    // the whole operation or nothing of it. A failure is thrown on after the rollback, and the
    // caller decides what becomes of the rows.
    storage.StartTransaction();
    data::WareSellLog(kSfo, ">>Transaction start");
    try {
        const std::int32_t checkId = storage.RecordCheck(rows.check);
        data::WareSellLog(kSfo, "RecordCheck OK, checkID=" + std::to_string(checkId));
        // Each row is copied because it gets the check's number here; the caller's rows stay as
        // they were and can still be kept in a file when the write fails. RecordCheck has to come
        // first, as its answer is that number.
        for (data::TSellRecord sell : rows.sells) {
            sell.checkId = checkId;
            storage.RecordSell(sell);
            if (IsBundleComponent(sell))
                data::WareSellLog(kSfo, "RecordSell(Bundle) OK, warecode=" + rtl::VarToStr(sell.bundlingCode));
            else
                data::WareSellLog(kSfo, "RecordSell OK, warecode=" + std::to_string(sell.wareCode));
        }
        if (!rows.discountCard.empty()) {
            // The card's row serves the office's report only: without it
            // the sale is still recorded.
            try {
                storage.RecordDiscountCardSale(rows.check.checkTime, rows.discountCard, rows.cardDiscount);
                data::WareSellLog(kSfo, "Insert in dsc_ware_sell OK");
            } catch (const std::exception& e) {
                data::WareSellLog(kSfo, std::string("Insert in dsc_ware_sell failed: ") + e.what());
            }
        }
        // A return without a known sale check has a number below zero, and then there is no check
        // to note the returned amounts on.
        if (rows.returnCheckId >= 0)
            for (const TShopOpRows::TReturned& r : rows.returned)
                storage.RecordReturnedAmount(rows.returnCheckId, r.ware, r.quantity, r.mark);
        storage.CommitTransaction();
        data::WareSellLog(kSfo, "<<Transaction commit");
        return checkId;
    } catch (...) {
        // Rolled back only while a transaction is still open; the error goes on to the caller
        // either way.
        if (storage.InTransaction()) {
            storage.RollbackTransaction();
            data::WareSellLog(kSfo, "<<Transaction rollback");
        }
        throw;
    }
}

// The kept form: one "key value..." line per record, fields separated by
// tabs; texts have tab, CR, LF and backslash escaped.
namespace {

// A tab parts the fields and a line feed ends a record, so neither may stand inside a text. The
// backslash is doubled too: otherwise a mark holding a backslash and the letter t would come back
// as a tab.
std::string Esc(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

bool Unesc(const std::string& s, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // A backslash at the very end has nothing to escape, so the field is refused as damaged.
        if (++i == s.size())
            return false;
        switch (s[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

std::string D(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// Empty fields are kept, since the reader checks a record by its number of fields: a letter
// followed by two tabs gives three parts. Even an empty line gives one part, so the reader may
// look at f[0] without a test.
std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return parts;
        start = tab + 1;
    }
}

// Field readers that refuse what is not a whole number or a finite double.
bool Int(const std::string& s, std::int32_t& v)
{
    // Eleven characters are enough for -2147483648, the longest value that fits.
    if (s.empty() || s.size() > 11)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error left
    // there would refuse a good number.
    errno = 0;
    const long long x = std::strtoll(s.c_str(), &end, 10);
    if (errno || *end || x < INT32_MIN || x > INT32_MAX)
        return false;
    v = static_cast<std::int32_t>(x);
    return true;
}
bool I64(const std::string& s, std::int64_t& v)
{
    // Twenty characters hold the longest 64-bit number with its sign.
    if (s.empty() || s.size() > 20)
        return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(s.c_str(), &end, 10);
    return !errno && !*end;
}
bool Dbl(const std::string& s, double& v)
{
    // D writes at most 24 characters, so 40 leaves room. The isfinite test below refuses "inf" and
    // "nan", which strtod accepts.
    if (s.empty() || s.size() > 40)
        return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !*end && std::isfinite(v);
}
bool Cur(const std::string& s, rtl::Currency& v)
{
    std::int64_t raw = 0;
    if (!I64(s, raw))
        return false;
    // Money is kept as its raw integer, so a sum comes back without passing through a decimal
    // fraction.
    v = rtl::Currency::FromRaw(raw);
    return true;
}
bool Time(const std::string& s, rtl::TDateTime& v)
{
    double d = 0;
    if (!Dbl(s, d))
        return false;
    v = rtl::TDateTime(d);
    return true;
}

// The reader wants this line exactly; a change to it makes the files already kept unreadable.
constexpr const char* kHeader = "shopop 1";

// The bundle a component's row belongs to; empty for any other row.
std::string BundlingField(const data::TSellRecord& s)
{
    return IsBundleComponent(s) ? std::to_string(rtl::VarToInt(s.bundlingCode)) : std::string();
}

}  // namespace

std::string ShopOpRowsToText(const TShopOpRows& rows)
{
    const data::TCheckRecord& c = rows.check;
    std::ostringstream out;
    out << kHeader << "\n";
    // Eighteen values follow the key, and ShopOpRowsFromText reads them by position, so a field
    // added or moved here has to change there too. The check's number is not kept, because
    // RecordCheck gives one when the rows are written.
    out << "check\t" << c.wsid << '\t' << (c.isReturn ? 1 : 0) << '\t' << D(c.checkTime.Value()) << '\t'
        << c.checkTotal.Raw() << '\t' << c.paidSum.Raw() << '\t' << c.sumDiscount.Raw() << '\t' << c.paymentId << '\t'
        << c.paymentSubType << '\t' << c.cardTermId << '\t' << c.cardTransId << '\t' << c.bonusTermId << '\t'
        << c.bonusCardTransId << '\t' << Esc(c.waybillNumber) << '\t' << Esc(c.cardNumber) << '\t' << c.lnrCardTermId
        << '\t' << c.lnrCardTransId << '\t' << c.lnrCardTypeId << '\t' << Esc(c.lnrCardNumber) << "\n";
    // The bundle's field comes last and is written even when empty, which makes sixteen fields
    // with the key.
    for (const data::TSellRecord& s : rows.sells)
        out << "sell\t" << s.wsid << '\t' << D(s.timeStamp.Value()) << '\t' << (s.isReturn ? 1 : 0) << '\t'
            << s.wareCode << '\t' << D(s.amount) << '\t' << s.measuringUnits << '\t' << s.origPrice.Raw() << '\t'
            << D(s.price) << '\t' << D(s.cost) << '\t' << D(s.selfPrice) << '\t' << s.ecrSection << '\t' << s.flags
            << '\t' << Esc(s.mark) << '\t' << s.tag2106Value << '\t' << BundlingField(s) << "\n";
    if (rows.returnCheckId >= 0)
        out << "returnof\t" << rows.returnCheckId << "\n";
    for (const TShopOpRows::TReturned& r : rows.returned)
        out << "returned\t" << r.ware << '\t' << D(r.quantity) << '\t' << Esc(r.mark) << "\n";
    if (!rows.discountCard.empty())
        out << "dsccard\t" << Esc(rows.discountCard) << '\t' << D(rows.cardDiscount) << "\n";
    out << "end\n";
    return out.str();
}

bool ShopOpRowsFromText(const std::string& text, TShopOpRows& rows, std::string& error)
{
    // Filled as the lines are read, so after a false answer it may hold part of an operation and
    // must not be written.
    rows = TShopOpRows();
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) {
        error = "нет заголовка";
        return false;
    }
    bool haveCheck = false, ended = false;
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = "строка " + std::to_string(number);
        if (ended) {
            error = where + ": данные после конца";
            return false;
        }
        const std::vector<std::string> f = Split(line);
        // Stays false for an unknown key, a wrong number of fields, a second check or a row before
        // the check: each of these falls through the branches and is refused below.
        bool ok = false;
        if (f[0] == "check" && f.size() == 19 && !haveCheck) {
            data::TCheckRecord& c = rows.check;
            std::int32_t ret = 0;
            // The fields are read in the order ShopOpRowsToText writes them, and the first bad one
            // stops the record. The return mark must be exactly 0 or 1.
            ok = Int(f[1], c.wsid) && Int(f[2], ret) && (ret == 0 || ret == 1) && Time(f[3], c.checkTime) &&
                 Cur(f[4], c.checkTotal) && Cur(f[5], c.paidSum) && Cur(f[6], c.sumDiscount) &&
                 Int(f[7], c.paymentId) && Int(f[8], c.paymentSubType) && Int(f[9], c.cardTermId) &&
                 Int(f[10], c.cardTransId) && Int(f[11], c.bonusTermId) && Int(f[12], c.bonusCardTransId) &&
                 Unesc(f[13], c.waybillNumber) && Unesc(f[14], c.cardNumber) && Int(f[15], c.lnrCardTermId) &&
                 Int(f[16], c.lnrCardTransId) && Int(f[17], c.lnrCardTypeId) && Unesc(f[18], c.lnrCardNumber);
            c.isReturn = ret == 1;
            haveCheck = ok;
        } else if (f[0] == "sell" && (f.size() == 15 || f.size() == 16) && haveCheck) {
            data::TSellRecord s;
            std::int32_t ret = 0;
            ok = Int(f[1], s.wsid) && Time(f[2], s.timeStamp) && Int(f[3], ret) && (ret == 0 || ret == 1) &&
                 Int(f[4], s.wareCode) && Dbl(f[5], s.amount) && Int(f[6], s.measuringUnits) &&
                 Cur(f[7], s.origPrice) && Dbl(f[8], s.price) && Dbl(f[9], s.cost) && Dbl(f[10], s.selfPrice) &&
                 Int(f[11], s.ecrSection) && Int(f[12], s.flags) && Unesc(f[13], s.mark) && Int(f[14], s.tag2106Value);
            // A bundle's component names its bundle (files kept before it
            // did not have the field).
            if (ok && f.size() == 16 && !f[15].empty()) {
                // An ordinary row has this field empty. A code that is given must be above zero,
                // because IsBundleComponent takes zero for no bundle.
                std::int32_t bundle = 0;
                ok = Int(f[15], bundle) && bundle > 0;
                s.bundlingCode = rtl::Variant(bundle);
            }
            s.isReturn = ret == 1;
            if (ok)
                rows.sells.push_back(std::move(s));
        } else if (f[0] == "returnof" && f.size() == 2 && haveCheck) {
            ok = Int(f[1], rows.returnCheckId) && rows.returnCheckId >= 0;
        } else if (f[0] == "returned" && f.size() == 4 && haveCheck) {
            TShopOpRows::TReturned r;
            ok = Int(f[1], r.ware) && Dbl(f[2], r.quantity) && Unesc(f[3], r.mark);
            if (ok)
                rows.returned.push_back(std::move(r));
        } else if (f[0] == "dsccard" && f.size() == 3 && haveCheck && rows.discountCard.empty()) {
            // ShopOpRowsToText leaves this record out when there is no card, so an empty card here
            // is damage. A second card record does not match the branch and is refused too.
            ok = Unesc(f[1], rows.discountCard) && !rows.discountCard.empty() && Dbl(f[2], rows.cardDiscount);
        } else if (f[0] == "end" && f.size() == 1 && haveCheck) {
            ok = true;
            ended = true;
        }
        if (!ok) {
            error = where + ": неверная запись";
            return false;
        }
    }
    // A file can be cut exactly between two lines, with each line read so far in order; the "end"
    // record is what tells such a file from a whole one.
    if (!ended) {
        error = "запись оборвана";
        return false;
    }
    return true;
}

// ---- Kept operations ----

bool TShopPendingRecords::Keep(const TShopOpRows& rows, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // Named by time and a counter so that the oldest sorts first.
    static int counter = 0;
    char name[96];
    // The name holds the check's time as a day count padded with zeros: 45000.5 gives
    // shopop-0000045000.500000-0001 for the first operation kept in this run. The fixed width lets
    // RetryAll sort the names as text.
    std::snprintf(name, sizeof name, "shopop-%017.6f-%04d", rows.check.checkTime.Value(), ++counter % 10000);
    const std::string path = folder_ + "/" + name;
    {
        std::ofstream out(path + ".tmp", std::ios::binary | std::ios::trunc);
        out << ShopOpRowsToText(rows);
        out.flush();
        if (!out) {
            error = "Не удалось записать файл " + path + ".tmp";
            return false;
        }
    }
    // RetryAll and Count look only for ".pending", so a half-written file is never taken for a
    // kept operation.
    fs::rename(path + ".tmp", path + ".pending", ec);
    if (ec) {
        error = "Не удалось записать файл " + path + ".pending: " + ec.message();
        return false;
    }
    return true;
}

int TShopPendingRecords::Count() const
{
    namespace fs = std::filesystem;
    // A folder that does not exist yet sets the error code and counts as no kept operations.
    std::error_code ec;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder_, ec))
        if (entry.path().extension() == ".pending")
            ++count;
    return count;
}

int TShopPendingRecords::RetryAll(data::TShopStorage& storage, int* damaged)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder_, ec))
        if (entry.path().extension() == ".pending")
            files.push_back(entry.path());
    // Oldest first, so that late rows reach the database in the order the sales were made.
    std::sort(files.begin(), files.end());
    int waiting = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        TShopOpRows rows;
        std::string error;
        if (!ShopOpRowsFromText(text.str(), rows, error)) {
            core::Log(core::kLogLevelLog, kTag, "Сохранённая продажа " + file.string() + " повреждена: " + error);
            fs::path bad = file;
            bad.replace_extension(".bad");
            fs::rename(file, bad, ec);
            if (damaged)
                ++*damaged;
            // A damaged file is counted in damaged and not among those waiting, since no retry can
            // bring its rows back.
            continue;
        }
        try {
            // Each file is written in a transaction of its own: one that is refused counts as
            // waiting and does not stop the files after it.
            WriteShopOpRows(storage, rows);
            fs::remove(file, ec);
            data::WareSellLog(kSfo, "Сохранённая продажа записана: " + file.filename().string());
        } catch (const std::exception& e) {
            data::WareSellLog(kSfo, "Сохранённая продажа не записана: " + std::string(e.what()));
            ++waiting;
        }
    }
    return waiting;
}

// ---- Pricing of the recorded lines ----

std::vector<TRecordedLine> PriceRecordedLines(const TSaleLines& lines, rtl::Currency total, rtl::Currency discountSum)
{
    std::vector<TRecordedLine> out(lines.size());
    const bool noDiscount = RoundMoney(discountSum.ToDouble()).Raw() == 0;
    // With a total of 200.00 and a discount of 50.00 the factor is 150 / 200 = 0.75, so a unit
    // price of 80.00 becomes 60.00. A total of zero cannot be divided by and gives the factor 0.
    const double factor = noDiscount ? 1.0 : total.Raw() == 0 ? 0.0 : (total - discountSum).ToDouble() / total.ToDouble();
    rtl::Currency costs;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TSaleLine& l = lines[i];
        const double price = l.Price.ToDouble();
        double unit = 0;
        // A line with a discount of its own does not take the factor. Kind 1 takes the value off
        // the unit price, and for kind 2 the value is the unit price: at 100.00 with the value 15,
        // the first gives 85.00 and the second 15.00.
        switch (l.LineDiscountKind) {
        case 1: unit = price - l.LineDiscountValue; break;
        case 2: unit = l.LineDiscountValue; break;
        default: unit = price * factor;
        }
        out[i].unitPrice = RoundMoney(unit);
        out[i].cost = RoundMoney(l.Amount * out[i].unitPrice.ToDouble());
        // What the line would have cost at its full price less what it is recorded at, so the
        // rounding of the unit price is part of it.
        out[i].discount = RoundMoney(price * l.Amount) - out[i].cost;
        costs += out[i].cost;
    }
    // The recorded costs must add up to what was paid: rounding each line
    // leaves a difference, which goes onto one line.
    const rtl::Currency difference = (total - discountSum) - costs;
    // Three single pieces at 10.00 with 10.00 off the 30.00 come to 6.67 each, together 20.01
    // against the 20.00 paid. The difference of -0.01 goes onto the last line, which is recorded
    // at 6.66 with a discount of 3.34.
    if (difference.Raw() != 0 && !out.empty()) {
        std::size_t at = out.size();
        // Searched from the end for a line whose cost equals its unit price, as with an amount of
        // one: there price and cost move together and still agree. The test i-- > 0 lets the
        // unsigned index reach 0 and stop.
        for (std::size_t i = out.size(); i-- > 0;)
            if (out[i].cost == out[i].unitPrice) {
                at = i;
                break;
            }
        if (at < out.size()) {
            out[at].unitPrice += difference;
            out[at].cost += difference;
        } else {
            // No such line was found: only the cost moves, because a change to the unit price
            // would be multiplied by the amount.
            out.back().cost += difference;
        }
        const std::size_t changed = at < out.size() ? at : out.size() - 1;
        out[changed].discount -= difference;
    }
    return out;
}

double DiscountCardSaleSum(const TSaleLines& lines, bool fullBonusSection, bool offEcr)
{
    // For these sales the card's discount is recorded as zero, whatever the prices of the lines
    // say.
    if (fullBonusSection || offEcr)
        return 0;
    rtl::Currency sum;
    // Two pieces sold at 45.00 with an original price of 50.00 give 10.00. A line without an
    // original price is left out, otherwise its whole price would count as a negative discount.
    for (const TSaleLine& l : lines)
        if (l.OrigPrice.Raw() != 0)
            sum += RoundMoney((l.OrigPrice - l.Price).ToDouble() * l.Amount);
    return sum.ToDouble();
}

// ---- The finisher ----

TShopSaleFinisher::TShopSaleFinisher(TShopSaleContext& context, TShopRecordServices record)
    : context_(context), record_(std::move(record))
{
    // The context's watchdog functions are wrapped, not dropped: the finisher notes which
    // transaction is watched and then calls the earlier function. The new functions hold this, so
    // the finisher must stay at one address and the context must outlive it.
    prevStart_ = context_.startWatchdog;
    prevStop_ = context_.stopWatchdog;
    context_.startWatchdog = [this](std::int32_t tid) {
        watchdogTid_ = tid;
        if (prevStart_)
            prevStart_(tid);
    };
    context_.stopWatchdog = [this] {
        watchdogTid_ = -1;
        if (prevStop_)
            prevStop_();
    };
}

TShopSaleFinisher::~TShopSaleFinisher()
{
    // The earlier functions are put back before the object goes, or the context would call into a
    // destroyed finisher.
    context_.startWatchdog = prevStart_;
    context_.stopWatchdog = prevStop_;
    // A finisher destroyed in mid-sale gives the shop operation back here, since
    // DoOnStatesFinished will not run for it.
    if (locked_ && releaseShopOperation)
        releaseShopOperation();
}

rtl::Currency TShopSaleFinisher::LinesTotal(const TSaleLines& lines)
{
    rtl::Currency total;
    // Each line is rounded before it is added, by the same formula as the Cost of the records in
    // BuildFinishChain, so the total equals the sum of the costs the steps start with.
    for (const TSaleLine& l : lines)
        total += RoundMoney(l.Amount * l.Price.ToDouble());
    return total;
}

bool TShopSaleFinisher::CheckBeforeFinish()
{
    if (lines_.empty()) {
        context_.ShowError("Не выбран ни один товар.", "Ошибка");
        return false;
    }
    if (checkBeforeFinish && !checkBeforeFinish())
        return false;
    // A ware group (or the ware's own "Оплата С/К") may keep its wares off
    // smart-card payments.
    if (context_.storage && data::IsSmartCardPaymentType(paymentType))
        for (const TSaleLine& line : lines_)
            if (!context_.storage->AllowSmartCardPayment(line.Code)) {
                context_.ShowError("Товар \"" + line.Name + "\" нельзя продавать по смарт-карте", "Ошибка");
                return false;
            }
    // A return names the sale check it belongs to; only one marked outsideShift may go on with a
    // number below zero.
    if (isReturn && returnSource.checkId < 0 && !returnSource.outsideShift) {
        context_.ShowError("Не выбран чек продажи для возврата", "Ошибка");
        return false;
    }
    // Asked last, so that a refusal by the tests above has nothing to release. It concerns the
    // Firebird database only, and there a finisher without the request function refuses the sale.
    if (context_.storage && !context_.storage->UsesBDE() && context_.storage->UsesFB()) {
        std::string reason;
        if (!requestShopOperation || !requestShopOperation(2, "Выполняется продажа товара", reason)) {
            if (reason.empty())
                reason = "Нет связи с главным компьютером";
            context_.ShowError("Продажи товаров запрещены: " + reason + "\r\nПовторите продажу позднее", "Ошибка");
            return false;
        }
        // From here on each way out has to release the operation: Accept when the buyer's dialog
        // is given up, DoOnStatesFinished at the end of the chain, and the destructor.
        locked_ = true;
    }
    return true;
}

TBonusCardDecision DecideBonusCard(const TBonusCardInput& in)
{
    TBonusCardDecision d;
    if (in.isReturn) {
        // A return follows what the sale did, not the present options. The payment went first when
        // its transaction number is lower than the bonus one: card 41 and bonus 42 put the bonus
        // step after the payment.
        d.use = in.saleBonusTran >= 0;
        d.afterPayment = d.use && in.saleCardTran >= 0 && in.saleCardTran < in.saleBonusTran;
        return d;
    }
    // A payment that carries bonuses itself takes no separate bonus step. Paying with bonuses
    // counts in the cash domain only, accruing them outside it as well, and both are dropped
    // without a terminal or when neither a bonus nor a discount comes out.
    if (in.paymentCarriesBonuses || !(in.accrueOption || (in.payOption && in.cashDomain)) || in.bonusTerminal < 0 ||
        !in.applies || !(in.bonus || in.discount))
        return d;
    d.use = true;
    // A discount changes what is left to pay, so the bonus card then goes before the payment; with
    // a bonus alone, or with an LNR or discount card, it goes after.
    d.afterPayment = in.lnrOrDiscountCard || !in.discount;
    return d;
}

std::vector<TFinishStep> PlanFinishChain(const TFinishChainInput& in)
{
    // The order of the pushes is the order of the steps. An LNR sale with pre-debit, a rest that a
    // card may pay and a bonus after the payment gives Stock, CardPreDebit, Card, RestByCard,
    // BonusAfter; a cash sale without cards gives Stock alone. The receipt steps are added by
    // BuildFinishChain.
    std::vector<TFinishStep> steps{TFinishStep::Stock};
    if (in.cards) {
        if (in.useBonus && !in.bonusAfterPayment) steps.push_back(TFinishStep::BonusBefore);
        if (in.isReturn && in.payment != kLnr && in.saleLnrTerminal > 0) steps.push_back(TFinishStep::LnrPartRefund);
    }
    const bool cardPayment = in.payment == kLnr || (in.payment >= 0x40000000 && in.payment <= 0x7FFFFFFE);
    // Tested before the range of card payments, so a bank payment whose code also lies in that
    // range gets the bank step and not both.
    if (in.cards && in.bankPayment) {
        steps.push_back(TFinishStep::BankCard);
    } else if (in.cards && cardPayment) {
        if (in.preDebit) steps.push_back(TFinishStep::CardPreDebit);
        steps.push_back(TFinishStep::Card);
    } else if (in.account) {  // the window holds an account only for a statement payment
        steps.push_back(TFinishStep::Statement);
    }
    // Payment 0 counts here too: a bonus card used before the payment can turn a cash sale into an
    // LNR one, as AnalyzeStoppedHandler shows, and that leaves a rest to pay.
    if (in.cards && !in.isReturn && in.restByCard &&
        (in.payment == kLnr || (in.payment == 0 && in.useBonus && !in.bonusAfterPayment)))
        steps.push_back(TFinishStep::RestByCard);
    if (in.cards && in.useBonus && in.bonusAfterPayment) steps.push_back(TFinishStep::BonusAfter);
    return steps;
}

void TShopSaleFinisher::BuildFinishChain()
{
    total_ = LinesTotal(lines_);
    bill_ = std::make_unique<TBillInfo>();
    bill_->SetPayment(paymentType, terminal);
    bill_->IsReturn = isReturn;
    // The cash field counts only when it covers the total: for 300.00 a field of 500.00 is taken,
    // while 200.00 or an empty field gives 300.00.
    bill_->PaidSum = (!paidSumField || total_ > *paidSumField) ? total_ : *paidSumField;
    bill_->Total = total_;
    bill_->DiscountSum = rtl::Currency();
    bill_->ReceiptPrinted = false;
    bill_->WaybillNumber = waybillNumber;
    bill_->Customer = customer_;
    // The steps work on these copies, while lines_ keeps the accepted lines for recording. The
    // line discounts are cleared on the copies only; PriceRecordedLines reads those of lines_.
    records_.assign(lines_.begin(), lines_.end());
    for (data::TWareRecord& r : records_) {
        r.Cost = RoundMoney(r.Amount * r.Price.ToDouble()).ToDouble();
        r.LineDiscountKind = 0;
        r.LineDiscountValue = 0;
    }
    IShopCards* cards = context_.cards;
    bill_->TermRegistersReceipts = TerminalRegistersReceipts(paymentType, terminal);
    if (isReturn) {
        // The refund steps need the transactions of the sale, which come from returnSource and not
        // from the present payment.
        bill_->RefundTranId = returnSource.cardTransId;
        bill_->BonusTermId = returnSource.bonusTermId;
        bill_->BonusTranId = returnSource.bonusTransId;
        // The sale had a part paid from LNR although the refund is by another payment; that part
        // goes back through a step of its own, planned as LnrPartRefund.
        bill_->LnrPartUsed = paymentType != kLnr && returnSource.lnrTermId > 0;
        if (bill_->LnrPartUsed) {
            bill_->LnrOp.TermID = returnSource.lnrTermId;
            bill_->LnrOp.TranID = returnSource.lnrTransId;
        }
    } else if (restPaymentTypes) {
        bill_->AltPaymentTypes = restPaymentTypes(terminal);
    }
    if (!discountCardText.empty()) bill_->CardNumber = discountCardText;
    // A total of 200.00 that the client discount brings down to 180.00 gives a discount sum of
    // 20.00. Payments other than a coupon or a statement start with zero.
    if (clientDiscountedTotal && (data::IsCouponPaymentType(paymentType) || data::IsListPaymentType(paymentType)))
        bill_->DiscountSum = total_ - clientDiscountedTotal(total_);

    TBonusCardInput bonus;
    bonus.isReturn = isReturn;
    bonus.saleBonusTran = returnSource.bonusTransId;
    bonus.saleCardTran = returnSource.cardTransId;
    if (cards && !isReturn) {
        bonus.paymentCarriesBonuses = cards->PaymentCarriesBonuses(terminal, paymentType);
        bonus.accrueOption = cards->WaresAccrueBonuses();
        bonus.payOption = cards->WaresPayWithBonuses();
        bonus.cashDomain = IsCashDomainPayment(paymentType);
        bonus.lnrOrDiscountCard = paymentType == kLnr || cards->IsCashCardDscPayment(terminal, paymentType);
        // The same conditions as in DecideBonusCard, tested here first so that a terminal is
        // looked for and the discount calculated only when the answer can matter. A change to one
        // has to be made in the other.
        const bool asked =
            !bonus.paymentCarriesBonuses && (bonus.accrueOption || (bonus.payOption && bonus.cashDomain));
        bonus.bonusTerminal = asked ? cards->BonusTerminal() : -1;
        if (bonus.bonusTerminal >= 0)
            bonus.applies = cards->CalcBonusAndDiscount(records_, total_, paymentType, bonus.bonus, bonus.discount);
    }
    const TBonusCardDecision decision = DecideBonusCard(bonus);
    bill_->UseBonusCard = decision.use;
    bill_->BonusAfterPayment = decision.afterPayment;
    // A return keeps the bonus terminal of its sale, set further up.
    if (!isReturn && decision.use) bill_->BonusTermId = bonus.bonusTerminal;

    TFinishChainInput plan;
    plan.isReturn = isReturn;
    plan.payment = paymentType;
    plan.cards = cards != nullptr;
    plan.useBonus = bill_->UseBonusCard;
    plan.bonusAfterPayment = bill_->BonusAfterPayment;
    plan.saleLnrTerminal = isReturn ? returnSource.lnrTermId : -1;
    plan.bankPayment = cards && cards->IsCashCardPayment(terminal, paymentType);
    plan.preDebit = cards && !isReturn && paymentType == kLnr && cards->SupportsPreDebitMoneyLnrCard(terminal);
    // The step is planned only when the rest can go to a terminal; an offer of coupons alone, with
    // terminal -1, needs none.
    plan.restByCard = std::any_of(bill_->AltPaymentTypes.begin(), bill_->AltPaymentTypes.end(),
                                  [](const TPaymentTypeRec& r) { return r.TermId >= 0 && IsTerminalPayment(r.PaymentId); });
    plan.account = context_.account != nullptr;

    // first_ owns the steps, and current_ and the links between the steps point into it, so it is
    // cleared only when no operation runs. The card steps hold the address of records_ as well.
    // Each step is built with the one before it, which prev holds.
    first_.clear();
    TShopStateHandler* prev = nullptr;
    auto add = [&](std::unique_ptr<TShopStateHandler> step) {
        prev = step.get();
        if (auto* card = dynamic_cast<TShopCardStep*>(step.get())) card->SetSaleLines(&records_);
        first_.push_back(std::move(step));
    };
    for (const TFinishStep step : PlanFinishChain(plan)) {
        // The card steps may use *cards without a test because PlanFinishChain plans them only
        // when cards are there; the account of the statement step is covered by plan.account in
        // the same way.
        switch (step) {
        case TFinishStep::Stock: add(std::make_unique<TQuantityChangerStateHandler>(*bill_, context_, prev)); break;
        case TFinishStep::BonusBefore:
        case TFinishStep::BonusAfter:
            add(std::make_unique<TBonusCardStateHandler>(*bill_, context_, *cards, bill_->BonusTermId,
                                                         cards->ConfirmMissingBonusCard(), prev));
            break;
        case TFinishStep::LnrPartRefund:
            add(std::make_unique<TCardPaymentStateHandler>(*bill_, context_, *cards, returnSource.lnrTermId, false,
                                                           prev));
            break;
        case TFinishStep::BankCard:
            add(std::make_unique<TBankCardPaymentStateHandler>(*bill_, context_, *cards, terminal, prev));
            break;
        case TFinishStep::CardPreDebit:
        case TFinishStep::Card:
            add(std::make_unique<TCardPaymentStateHandler>(*bill_, context_, *cards, terminal,
                                                           step == TFinishStep::CardPreDebit, prev));
            break;
        case TFinishStep::Statement:
            add(std::make_unique<TListPaymentStateHandler>(*bill_, context_, *context_.account, prev));
            break;
        case TFinishStep::RestByCard:
            // Its terminal comes with the operator's Accept.
            add(std::make_unique<TBankCardPaymentStateHandler>(*bill_, context_, *cards, 0, prev));
            break;
        }
    }
    // The receipts: one, or one per group on a register that splits them,
    // or one per line of a return.
    devices::TEcr* ecr = context_.ecr;
    // Without a register that is present and has its driver, the receipts are not split.
    const bool splits = ecr && ecr->IsPresent() && ecr->Driver() && ecr->Driver()->SplitsChecks();
    if (!isReturn && !splits) {
        add(std::make_unique<TReceiptStateHandler>(*bill_, context_, -1, 0, 1, prev, bill_->PaidSum, 0));
        return;
    }
    std::vector<std::int64_t> keys;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const data::TWareRecord& l = records_[i];
        // Each line of a return gets its own receipt, numbered from 1 and without cash given. The
        // number matters later: AnalyzeStoppedHandler runs a receipt numbered above 1 without a
        // stop.
        if (isReturn) {
            add(std::make_unique<TReceiptStateHandler>(*bill_, context_, l.AgentOwnerContractorID,
                                                       static_cast<std::uint8_t>(l.AgentAttribute),
                                                       static_cast<std::int32_t>(i + 1), prev, rtl::Currency(),
                                                       l.TaxSystem));
            continue;
        }
        const std::int64_t principal = l.AgentOwnerContractorID;
        // Tax system, agent and principal are packed into one number: tax 2, agent 3 and principal
        // -7 give 2 + 300 + 700000 = 700302, then -700302 for the sign. Lines with the same key
        // share a receipt. The unpacking below uses the same factors, so the tax system must stay
        // under 100.
        std::int64_t key = l.TaxSystem + l.AgentAttribute * 100 + std::llabs(principal) * 100000;
        if (principal < 0)
            key = -key;
        // The keys stay in the order in which their first line stands in the sale, and the
        // receipts follow that order.
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }
    std::int32_t index = 1;
    for (std::int64_t key : keys) {
        // The sign is taken off before the division and put back on the principal only, so the
        // remainders give tax and agent without a sign.
        const std::int64_t a = std::llabs(key);
        const std::uint8_t tax = static_cast<std::uint8_t>((a % 100000) % 100);
        const std::uint8_t agent = static_cast<std::uint8_t>((a % 100000) / 100);
        std::int32_t principal = static_cast<std::int32_t>(a / 100000);
        if (key < 0)
            principal = -principal;
        // The cash given goes with the receipt only when there is a single one. With several
        // groups each step gets zero, and RefreshCashGiven leaves such a step alone.
        add(std::make_unique<TReceiptStateHandler>(*bill_, context_, principal, agent, index++, prev,
                                                   keys.size() == 1 ? bill_->PaidSum : rtl::Currency(), tax));
    }
}

void TShopSaleFinisher::Accept(const TSaleLines& lines)
{
    // Without an operation in progress Accept starts a new one. During one it runs the current
    // step, for the first time or again, and the lines passed in are ignored.
    if (!Busy()) {
        lines_ = lines;
        if (!CheckBeforeFinish())
            return;
        customer_ = devices::TCustomerInfo();
        if (customerData && !customerData(customer_)) {
            // The buyer's dialog given up: nothing of the sale has begun.
            if (locked_ && releaseShopOperation)
                releaseShopOperation();
            locked_ = false;
            return;
        }
        BuildFinishChain();
        current_ = first_.front().get();
        forward_ = true;
        if (context_.stopWatchdog)
            context_.stopWatchdog();
    } else if (auto* bank = dynamic_cast<TBankCardPaymentStateHandler*>(current_); bank && forward_) {
        // The rest-by-card step: paid by the terminal the operator chose,
        // or not at all when the rest is not a terminal payment.
        if (IsTerminalPayment(bill_->PaymentType)) {
            // The rest-by-card step was built with terminal 0 and gets the chosen one now, before
            // it runs.
            bank->SetTerminal(terminal);
        } else {
            // The rest is paid without a terminal, so this step is passed over; when no step
            // follows, the operation is complete.
            current_ = bank->Next;
            if (!current_) {
                DoOnStatesFinished();
                return;
            }
        }
    }
    if (forward_) RefreshCashGiven();
    InvokeStateHandler();
}

void TShopSaleFinisher::RefreshCashGiven()
{
    // The step was given the paid sum when the chain was built; a chain
    // that stood before it (for the customer's cash, or before the last
    // step of a discounted sale) has the field's value now. A step without
    // cash given (one of several receipts) stays without.
    auto* receipt = dynamic_cast<TReceiptStateHandler*>(current_);
    if (!receipt || receipt->State != TShopStateHandler::NotRun || receipt->CashGiven().Raw() == 0) return;
    if (!IsCashDomainPayment(bill_->PaymentType) || !IsCashDomainPayment(paymentType)) return;
    // The receipt and the recorded sale tell the same cash, never less than
    // what is left to pay.
    const rtl::Currency due = bill_->Total - bill_->DiscountSum;
    // With 270.00 due, a field of 500.00 gives 500.00, while a field of 100.00 or an empty one
    // gives 270.00. The bill gets the same value because FinishShopOp records its paid sum.
    const rtl::Currency cash = paidSumField && *paidSumField > due ? *paidSumField : due;
    bill_->PaidSum = cash;
    receipt->SetCashGiven(cash);
}

bool TShopSaleFinisher::TakePaidSumField(std::optional<rtl::Currency> field)
{
    // The field may move the bill's paid sum only while the chain stands waiting for the
    // customer's cash; otherwise the answer is false and the bill is untouched.
    if (!Busy() || !bill_->AwaitingCash) return false;
    const rtl::Currency due = bill_->Total - bill_->DiscountSum;
    bill_->PaidSum = field && *field > due ? *field : due;
    return true;
}

std::optional<rtl::Currency> TShopSaleFinisher::BusyChange(std::optional<rtl::Currency> field) const
{
    if (!Busy()) return std::nullopt;
    const rtl::Currency due = bill_->Total - bill_->DiscountSum;
    // During an LNR payment the field itself is what the customer gives: 120.00 due and 200.00 in
    // the field make a change of 80.00. Less than what is due gives no answer instead of a
    // negative change.
    const rtl::Currency paid = bill_->PaymentType == kLnr && field ? *field : bill_->PaidSum;
    if (paid < due) return std::nullopt;
    return paid - due;
}

void TShopSaleFinisher::SetRestPayment(const TPaymentTypeRec& rec, const TPaymentTypeRec& previous)
{
    // Only an LNR payment has a rest to choose a payment for. The previous entry is remembered
    // because Decline goes back to it when the card for the rest fails.
    if (!Busy() || bill_->PaymentType != kLnr)
        return;
    bill_->PrevPaymentTypeRec = previous;
    bill_->SetPayment(rec.PaymentId, rec.TermId);
    bill_->TermRegistersReceipts = TerminalRegistersReceipts(rec.PaymentId, rec.TermId);
    paymentType = rec.PaymentId;
    terminal = rec.TermId;
    if (onPaymentChanged)
        onPaymentChanged();
}

bool TShopSaleFinisher::TerminalRegistersReceipts(std::int32_t payment, std::int32_t term) const
{
    // The terminal is asked only for a smart-card payment, and only when the context has cards.
    return context_.cards && data::IsSmartCardPaymentType(payment) && context_.cards->TermRegistersReceipts(term);
}

void TShopSaleFinisher::TakeBillPayment()
{
    // A step may have changed the payment on the bill. The finisher's own copies have to follow,
    // since FinishShopOp records paymentType and terminal from here.
    paymentType = bill_->PaymentType;
    terminal = bill_->TerminalId;
    if (onPaymentChanged)
        onPaymentChanged();
}

void TShopSaleFinisher::InvokeStateHandler()
{
    core::Log(core::kLogLevelFullLog, kTag, "InvokeStateHandler called");
    // Cleared before the step runs, so that a wait for cash seen afterwards was asked for by this
    // step and not by an earlier one.
    bill_->AwaitingCash = false;
    if (forward_)
        current_->Proceed(records_);
    else
        current_->Rollback();
    // An active step waits for an event, and control goes back to the window. One that ended at
    // once is judged immediately, and AnalyzeStoppedHandler calls back here for the next, so such
    // steps run in one pass.
    if (current_->IsActive())
        AdjustUIToCurrentHandler();
    else
        AnalyzeStoppedHandler();
}

void TShopSaleFinisher::AnalyzeStoppedHandler()
{
    core::Log(core::kLogLevelFullLog, kTag, "AnalyzeStoppedHandler called");
    // A failed step stays the current one in both directions: Accept repeats it, and Decline turns
    // the chain round or, on the way back, skips it.
    if (!current_->Succeeded()) {
        AdjustUIToCurrentHandler();
        return;
    }
    if (forward_) {
        TShopStateHandler* done = current_;
        TShopStateHandler* next = done->Next;
        const bool bonusStep = dynamic_cast<TBonusCardStateHandler*>(done) != nullptr;
        // The bill already says LNR while paymentType still holds the cash the sale began with;
        // that difference shows that the bonus step changed the payment.
        if (!isReturn && bonusStep && bill_->PaymentType == kLnr && paymentType == 0) {
            // Bonuses paid a part of the cash sale: the window shows the
            // LNR payment; everything paid goes straight to the receipts.
            TakeBillPayment();
            // When the discount sum has reached the total nothing is left to pay, so the steps up
            // to the first receipt are passed over.
            if (next && bill_->Total <= RoundMoney(bill_->DiscountSum.ToDouble()))
                while (next && !dynamic_cast<TReceiptStateHandler*>(next))
                    next = next->Next;
        } else if (!isReturn && bonusStep && !bill_->BonusAfterPayment && next &&
                   dynamic_cast<TBankCardPaymentStateHandler*>(next) && !IsTerminalPayment(bill_->PaymentType)) {
            // The rest is not to be paid on a terminal, so the card step that follows the bonuses
            // has nothing to do.
            next = next->Next;
        }
        // Nothing is left for a card to pay.
        while (next && dynamic_cast<TBankCardPaymentStateHandler*>(next) &&
               (bill_->PaidFullyByBonuses || bill_->Total == bill_->DiscountSum))
            next = next->Next;
        if (!next) {
            DoOnStatesFinished();
            return;
        }
        current_ = next;
        auto* receipt = dynamic_cast<TReceiptStateHandler*>(current_);
        // The receipts after the first follow without a stop for cash, which was settled before
        // the first one.
        if (receipt && receipt->Index() > 1) {
            InvokeStateHandler();
            return;
        }
        // A discounted sale in the cash domain stops once more before its last step: for 300.00
        // less 30.00 the window shows 270.00 and waits for Accept. A discount that covers the
        // whole total leaves nothing to ask for, so it does not stop the chain.
        const bool discount = bill_->DiscountSum.Raw() != 0;
        const bool stop = bill_->AwaitingCash || (IsCashDomainPayment(bill_->PaymentType) && discount &&
                                                  bill_->Total != bill_->DiscountSum && !current_->Next);
        if (stop) {
            // Starts at exactly what is due; TakePaidSumField or RefreshCashGiven raises it when
            // the operator has typed more.
            bill_->PaidSum = bill_->Total - bill_->DiscountSum;
            AdjustUIToCurrentHandler();
            return;
        }
        // Without a stop the receipt takes the field as it stands now; an empty or zero field
        // leaves the cash the step was built with.
        if (receipt && IsCashDomainPayment(bill_->PaymentType) && IsCashDomainPayment(paymentType) && paidSumField &&
            *paidSumField > rtl::Currency())
            receipt->SetCashGiven(*paidSumField);
        InvokeStateHandler();
        return;
    }
    if (!isReturn && (dynamic_cast<TBonusCardStateHandler*>(current_) ||
                      (dynamic_cast<TCardPaymentStateHandler*>(current_) && bill_->LnrPartUsed))) {
        // The bonuses or the LNR card gave their part back: the sale is
        // paid in cash again.
        paymentType = 0;
        terminal = -1;
        if (onPaymentChanged)
            onPaymentChanged();
    }
    // With no step before this one everything has been gone back through, and DoOnStatesFinished
    // reports a rollback because forward_ is false.
    current_ = current_->Prev;
    if (current_)
        InvokeStateHandler();
    else
        DoOnStatesFinished();
}

std::string TShopSaleFinisher::TotalText(bool withDiscount) const
{
    // Between operations there is no bill, and the last total stays shown. With a bill of 300.00
    // and a discount sum of 30.00 the long form reads " = 300.00 - 30.00 = 270.00" and the short
    // one " = 270.00".
    if (!bill_)
        return " = " + Money(total_);
    if (withDiscount)
        return " = " + Money(bill_->Total) + " - " + Money(bill_->DiscountSum) + " = " +
               Money(bill_->Total - bill_->DiscountSum);
    return " = " + Money(bill_->Total - bill_->DiscountSum);
}

void TShopSaleFinisher::AdjustUIToCurrentHandler()
{
    core::Log(core::kLogLevelFullLog, kTag, "AdjustUIToCurrentHandler called");
    if (bill_->AwaitingCash) {
        view_.totalText = TotalText(true);
        view_.stateText = "Введите сумму, уплаченную клиентом";
        view_.stateGreen = true;
    } else {
        view_.totalText = TotalText(false);
        view_.stateText = current_->GetErrorText();
        view_.stateGreen = current_->IsActive() || current_->Succeeded();
    }
    if (forward_) {
        // The last step of a discounted sale keeps its Ok text like a step that has not run yet;
        // another step that has run and failed offers a retry.
        const bool discountLast = bill_->DiscountSum.Raw() != 0 && !current_->Next;
        view_.acceptCaption =
            (bill_->AwaitingCash || discountLast || current_->State == TShopStateHandler::NotRun) ? current_->GetOkText()
                                                                                                 : current_->GetRetryText();
        view_.declineCaption = "Отмена";
    } else {
        // On the way back the two buttons change their meaning: Accept repeats the rollback of the
        // step and Decline skips it.
        view_.acceptCaption = current_->GetRetryRollbackText();
        view_.declineCaption = current_->GetSkipText();
    }
    // Accept is shut while a step runs, so that the step cannot be started twice; Decline stays
    // open for a step that can be cancelled.
    view_.acceptEnabled = !current_->IsActive();
    view_.declineEnabled = !current_->IsActive() || current_->CanCancel();
}

void TShopSaleFinisher::Decline()
{
    if (!Busy())
        return;
    auto* receipt = dynamic_cast<TReceiptStateHandler*>(current_);
    // Refused before the other tests, so neither a cancel nor a rollback can begin from such a
    // step.
    if (receipt && receipt->SkipPrinting()) {
        context_.ShowError("Невозможно отменить возврат на карту", "Ошибка");
        return;
    }
    if (current_->IsActive()) {
        // The state is asked again after the question, because events may arrive while the dialog
        // is open and the step may have ended meanwhile.
        if (current_->CanCancel() && context_.Confirm("Отменить операцию?", "Подтвердите") && current_->IsActive() &&
            current_->CanCancel()) {
            IShopCards* cards = context_.cards;
            // The terminal is told to abort only when it has a worker; the step itself is ended
            // either way.
            if (cards && bill_->TerminalId >= 0 && cards->TermHasWorker(bill_->TerminalId))
                cards->AbortTransaction(bill_->TerminalId, 0);
            current_->Finish();
        }
        return;
    }
    if (!current_->IsRolledBack()) {
        // The card that was to pay the rest of an LNR sale failed: the rest
        // goes back to LNR and is asked in cash.
        const bool restCard =
            !isReturn && bill_->LnrPartUsed && IsTerminalPayment(bill_->PaymentType) && !current_->Succeeded();
        if (!context_.Confirm(isReturn    ? "Отменить возврат?"
                              : restCard ? "Отменить операцию по карте?"
                                         : "Отменить продажу?",
                              "Подтвердите"))
            return;
        // Only the card attempt is dropped: the chain still goes forward and stays on the same
        // step, with the LNR transaction, card and terminal put back on the bill. With a total of
        // 300.00 and a discount sum of 180.00 the window then asks for 120.00 in cash.
        if (restCard) {
            const TPaymentTypeRec& lnr = bill_->PrevPaymentTypeRec;
            // The remembered entry may have no terminal, shown by a number below zero; the
            // terminal of the LNR operation then takes its place.
            const std::int32_t lnrTerminal = lnr.TermId >= 0 ? lnr.TermId : bill_->LnrOp.TermID;
            bill_->SetPayment(kLnr, lnrTerminal);
            bill_->CardTranId = bill_->LnrOp.TranID;
            bill_->CardNumber = bill_->LnrOp.CardNumber;
            bill_->AwaitingCash = bill_->DiscountSum < bill_->Total;
            bill_->PaidSum = bill_->Total - bill_->DiscountSum;
            paymentType = kLnr;
            terminal = lnrTerminal;
            if (onPaymentChanged)
                onPaymentChanged();
            AdjustUIToCurrentHandler();
            return;
        }
        // From now on InvokeStateHandler calls Rollback, beginning with the step before the one
        // that failed or had not run. On the first step there is nothing behind, and the operation
        // ends at once.
        forward_ = false;
        current_ = current_->Prev;
        if (current_)
            InvokeStateHandler();
        else
            DoOnStatesFinished();
        return;
    }
    // Reached on the way back, when the rollback of a step did not work: the operator may leave
    // that step as it is and go on to the ones before it.
    if (context_.Confirm("Пропустить операцию?", "Подтвердите"))
        CancelStateHandler();
}

void TShopSaleFinisher::CancelStateHandler()
{
    core::Log(core::kLogLevelFullLog, kTag, "CancelStateHandler called");
    // Skipping belongs to a rollback that has not succeeded; a step on the way forward cannot be
    // passed over by this call.
    if (forward_ || current_->Succeeded())
        return;
    current_->Cancel();
    if (current_->IsActive())
        AdjustUIToCurrentHandler();
    else
        AnalyzeStoppedHandler();
}

bool TShopSaleFinisher::HandleEcrEvent(const devices::TEcrEvent& event)
{
    if (!Busy())
        return false;
    devices::TEcr* ecr = context_.ecr;
    if (ecr)
        ecr->Log("waresell: handle ecr event: " + devices::EcrEventToString(event));
    // The step itself decides whether the event is its own. False leaves the event to the caller,
    // and the chain does not move.
    if (!current_->HandleEcrEvent(event)) {
        if (ecr)
            ecr->Log("waresell: tid " + std::to_string(event.Tid) + " not handled");
        return false;
    }
    if (ecr)
        ecr->Log("waresell: tid " + std::to_string(event.Tid) + " handled");
    // The event may have ended the step, and then the chain goes on from here; otherwise only the
    // texts and buttons follow the new state.
    if (current_->IsActive())
        AdjustUIToCurrentHandler();
    else
        AnalyzeStoppedHandler();
    return true;
}

bool TShopSaleFinisher::HandleCardEvent(const TShopCardResult& result)
{
    if (!Busy())
        return false;
    // Only the step that waits for the transaction takes its result; the
    // others are left to the manager's other consumers.
    auto* step = dynamic_cast<TShopCardStep*>(current_);
    if (!step || !step->HandleCardEvent(result))
        return false;
    if (current_->IsActive())
        AdjustUIToCurrentHandler();
    else
        AnalyzeStoppedHandler();
    return true;
}

void TShopSaleFinisher::WatchdogFired()
{
    // Copied first because stopWatchdog sets watchdogTid_ to -1, and the abort below still needs
    // the number.
    const std::int32_t tid = watchdogTid_;
    if (tid < 0)
        return;
    core::Log(core::kLogLevelLog, kTag, "waresell: failing tran " + std::to_string(tid) + " due timeout");
    if (context_.stopWatchdog)
        context_.stopWatchdog();
    if (context_.ecr)
        context_.ecr->AbortTransaction(tid);
}

void TShopSaleFinisher::DoOnStatesFinished()
{
    core::Log(core::kLogLevelFullLog, kTag, "DoOnStatesFinished called");
    const bool recorded = forward_;
    if (forward_) {
        // An error while recording is logged and goes no further, so that the shop operation is
        // still released and the finisher made ready for the next sale.
        try {
            FinishShopOp();
        } catch (const std::exception& e) {
            core::Log(core::kLogLevelLog, kTag, std::string("Ошибка в магазине: ") + e.what());
        }
    }
    if (locked_) {
        if (releaseShopOperation)
            releaseShopOperation();
        locked_ = false;
    }
    current_ = nullptr;
    // The steps go before the bill, since they were built with references to it.
    first_.clear();
    bill_.reset();
    records_.clear();
    view_ = TFinishView();
    view_.totalText = " = " + Money(total_);
    if (printLastGoodsReceipt && goodsReceiptOnPrinter && goodsReceiptOnPrinter() &&
        ((goodsReceiptAutoPrint && goodsReceiptAutoPrint()) || context_.Confirm("Печатать товарный чек?", "Подтвердите"))) {
        // The sale is recorded by now: a printer's failure is told, not
        // taken for the sale's.
        try {
            printLastGoodsReceipt();
        } catch (const std::exception& e) {
            core::Log(core::kLogLevelLog, kTag, std::string("Товарный чек не напечатан: ") + e.what());
            context_.ShowError(std::string("Товарный чек не напечатан: ") + e.what());
        }
    }
    // Told last, when the chain and the bill are gone and the shop operation is released, so the
    // window finds the finisher idle.
    if (recorded && onRecorded)
        onRecorded();
    if (!recorded && onRolledBack)
        onRolledBack();
}

void TShopSaleFinisher::FinishShopOp()
{
    data::WareSellLog(kSfo, ">>>FinishShopOp");
    // The destructor writes the closing log line on each way out of the function, an exception
    // included.
    struct TLeave {
        ~TLeave() { data::WareSellLog(kSfo, "<<<FinishShopOp"); }
    } leave;
    // One moment is taken for the check and its rows, so that they carry the same time.
    const rtl::TDateTime now = rtl::Now();
    TBillInfo& bill = *bill_;
    data::TShopStorage* storage = context_.storage;

    // The receipts' results go onto the lines.
    if (bill.IsSale())
        for (const auto& step : first_)
            if (auto* r = dynamic_cast<TReceiptStateHandler*>(step.get()))
                for (const data::TWareRecord& printed : r->Lines())
                    for (TSaleLine& l : lines_)
                        if (l.Code == printed.Code) {
                            // The marks are bits of one number: a line with both is recorded with
                            // flags 3, and other bits the line already had are kept.
                            if (printed.PaidFullyByBonuses)
                                l.Flags |= 1u;
                            if (printed.FullBonusSection)
                                l.Flags |= 2u;
                            l.EcrSection = printed.EcrSection;
                        }
    data::WareSellLog(kSfo, "ApplyWareChanges OK");

    // A terminal whose driver registers the receipts of its sales gets the
    // printed ones, or word that one was not printed.
    if (bill.TermRegistersReceipts && TerminalRegistersReceipts(paymentType, terminal)) {
        if (bill.TermReceiptFailed)
            context_.cards->RegisterFiscalReceipts(terminal, bill.CardTranId, nullptr, false);
        else
            context_.cards->RegisterFiscalReceipts(terminal, bill.CardTranId, bill.ReceiptList, true);
    }

    // An LNR part paid on the bonus terminal is the bonus part: it is
    // recorded as the LNR part only.
    if (bill.LnrPartUsed && bill.BonusTermId >= 0 && bill.LnrOp.TermID == bill.BonusTermId) {
        bill.BonusTermId = -1;
        bill.BonusTranId = -1;
    }

    // For a total of 300.00 and a discount sum of 30.00 the check is recorded at 270.00, with the
    // 30.00 in a field of its own.
    const rtl::Currency paidTotal = total_ - bill.DiscountSum;
    TShopOpRows rows;
    data::TCheckRecord& check = rows.check;
    check.wsid = context_.wsid;
    check.isReturn = bill.IsReturn;
    check.checkTime = now;
    check.checkTotal = paidTotal;
    check.paidSum = bill.PaidSum;
    check.sumDiscount = bill.DiscountSum;
    check.paymentId = paymentType;
    check.paymentSubType = bill.PaymentSubType;
    check.cardTermId = terminal;
    check.cardTransId = bill.CardTranId;
    check.bonusTermId = bill.BonusTermId;
    check.bonusCardTransId = bill.BonusTranId;
    check.waybillNumber = bill.WaybillNumber;
    check.cardNumber = bill.CardNumber;
    check.lnrCardTypeId = bill.LnrCardTypeId;
    // The LNR part's card and transaction: a return refunds them.
    check.lnrCardTermId = bill.LnrOp.TermID;
    check.lnrCardTransId = bill.LnrOp.TranID;
    check.lnrCardNumber = bill.LnrOp.CardNumber;

    // One result per line, in the order of lines_; priced[i] below relies on it.
    const std::vector<TRecordedLine> priced = PriceRecordedLines(lines_, total_, bill.DiscountSum);
    data::WareSellLog(kSfo, "roundedFinalSum OK");
    // Each row with the line it comes from; a bundle sold on the trade
    // database writes a row per component before its own, at no price.
    struct TRowOfLine {
        std::size_t line;
        bool component;
    };
    // Kept in step with rows.sells: each row pushed there has an entry pushed here, and the event
    // records below find their line by the same index.
    std::vector<TRowOfLine> rowLines;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const TSaleLine& l = lines_[i];
        // The section that came back from the receipt goes first; a line without one gets the
        // storage's default, or 1 when there is no storage.
        const std::int32_t section = l.EcrSection != 0 ? l.EcrSection : (storage ? storage->GetDefaultWareSection() : 1);
        data::TSellRecord s;
        s.wsid = context_.wsid;
        s.timeStamp = now;
        s.isReturn = bill.IsReturn;
        s.measuringUnits = l.UnitsCode;
        s.ecrSection = section;
        s.flags = static_cast<std::int32_t>(l.Flags);
        s.mark = l.Mark;
        s.tag2106Value = l.Tag2106Value;
        double selfPrice = l.SelfPrice;
        // Two bundles with three pieces of an item at a self price of 10.00 write a component row
        // with the amount 6, and the item adds 30.00 to the self price of one bundle. Wares of
        // another type, or on the desktop tables, write a single row.
        if (l.WareType == 2 && storage && storage->UsesFB()) {
            const std::map<std::int32_t, data::TShopStorage::TBundlingItem> items = storage->SelectBundlingItem(l.Code);
            // The sum over the items replaces the line's own self price, which stays when the
            // bundle has no items.
            if (!items.empty())
                selfPrice = 0;
            for (const auto& [code, item] : items) {
                // Copied before s gets its prices, so that the component has the time, section,
                // flags and mark of the line but neither price nor cost.
                data::TSellRecord c = s;
                c.wareCode = code;
                c.amount = l.Amount * item.amountInBundling;
                c.bundlingCode = rtl::Variant(l.Code);
                c.selfPrice = item.selfPrice;
                rows.sells.push_back(std::move(c));
                rowLines.push_back({i, true});
                selfPrice += item.selfPrice * item.amountInBundling;
            }
        }
        s.wareCode = l.Code;
        s.amount = l.Amount;
        s.origPrice = l.OrigPrice;
        s.price = priced[i].unitPrice.ToDouble();
        s.cost = priced[i].cost.ToDouble();
        s.selfPrice = selfPrice;
        rows.sells.push_back(std::move(s));
        rowLines.push_back({i, false});
        // Noted once per line and not for the components: what came back is the bundle as it was
        // sold.
        if (bill.IsReturn)
            rows.returned.push_back({l.Code, l.Amount, l.Mark});
    }
    if (bill.IsReturn)
        rows.returnCheckId = returnSource.checkId;
    if (!discountCardText.empty()) {
        rows.discountCard = discountCardText;
        // The payment rule the receipt step takes its discount by.
        const bool offEcr = context_.isNonFiscalPaymentType && context_.isNonFiscalPaymentType(paymentType);
        rows.cardDiscount = DiscountCardSaleSum(lines_, bill.FullBonusSection, offEcr);
    }

    // The event records: what the stock step left is the quantity after.
    if (record_.eventLog) {
        for (std::size_t k = 0; k < rows.sells.size(); ++k) {
            const data::TSellRecord& row = rows.sells[k];
            const TSaleLine& l = lines_[rowLines[k].line];
            const bool service = !rowLines[k].component && l.IsService;
            // In a sale the stock step has already taken the amount: 3 sold with 7 now in stock
            // gives 10 before. A service is not looked up in the stock, so its figure is the
            // amount alone.
            const double before = row.amount + (storage && !service ? storage->GetCurrentQuantity(row.wareCode) : 0.0);
            auto fill = [&](data::TWareRec& r) {
                r.wc = row.wareCode;
                r.qty = static_cast<float>(row.amount);
                r.prc = row.price;
                r.sum = row.cost;
                r.cp = bill.ReceiptPrinted;
                r.sprc = row.selfPrice;
                r.pid = paymentType;
                r.op = row.origPrice.ToDouble();
                r.more = bill.CardInfoXml();
                r.oqk = true;
                r.oq = before;
            };
            // A record that cannot be logged does not hold up the other records or the writing of
            // the rows.
            try {
                if (bill.IsReturn) {
                    data::TWareRetRec r;
                    fill(r);
                    r.nr = row.ecrSection;
                    r.mark = row.mark;
                    r.pst = bill.PaymentSubType;
                    r.t2106 = row.tag2106Value;
                    record_.eventLog->LogWareRet(r);
                } else {
                    data::TWareSellRec r;
                    fill(r);
                    r.nr = row.ecrSection;
                    r.mark = row.mark;
                    r.pst = bill.PaymentSubType;
                    r.t2106v = row.tag2106Value;
                    r.bc = bill.BonusCardValue;
                    r.bcn = bill.BonusCardNumber;
                    r.lctpid = bill.LnrCardTypeId;
                    record_.eventLog->LogWareSell(r);
                }
            } catch (const std::exception& e) {
                data::WareSellLog(kSfo, std::string("LogWare: ") + e.what());
            }
            if (rowLines[k].component)
                data::WareSellLog(kSfo, "LogWare(Bundle) OK, warecode=" + std::to_string(l.Code));
            else
                data::WareSellLog(kSfo, "LogWare OK, warecode=" + std::to_string(l.Code) + "; amount=" + Num2(l.Amount) +
                                            "; price=" + Num2(row.price) + "; cost=" + Num2(row.cost) +
                                            "; selfPrice=" + Num2(row.selfPrice));
        }
        try {
            data::TEndWareSellOrRetRec end;
            end.isret = bill.IsReturn;
            end.cst = paidTotal;
            // The card of a terminal that reads its UID names the sale.
            end.sbctid = context_.cards && context_.cards->TermReadsCardUid(terminal) ? bill.CardTranId : -1;
            end.cashid = record_.cashierId;
            record_.eventLog->LogEndWareSellOrRet(end);
            data::WareSellLog(kSfo, "LogEndWare OK");
        } catch (const std::exception& e) {
            data::WareSellLog(kSfo, std::string("LogEndWare: ") + e.what());
        }
    }

    // The rows; a refusal keeps them for a later write instead of losing
    // a sale that was paid and printed.
    lastCheckId_ = -1;
    bool written = false;
    std::string failure;
    if (storage) {
        try {
            // Operations kept earlier go first, so that the database gets them before this newer
            // one; those it still refuses go on waiting.
            if (record_.pending)
                record_.pending->RetryAll(*storage);
            lastCheckId_ = WriteShopOpRows(*storage, rows);
            written = true;
        } catch (const std::exception& e) {
            failure = e.what();
        }
    } else {
        failure = "Модуль работы с товарами не проинициализирован";
    }
    if (!written) {
        data::WareSellLog(kSfo, "Запись продажи не удалась: " + failure);
        std::string keepError;
        // Without a store for kept operations nothing is kept and keepError stays empty, which the
        // message below tells as having no folder.
        const bool kept = record_.pending && record_.pending->Keep(rows, keepError);
        const std::string text =
            kept ? "Продажа не записана в базу товаров: " + failure +
                       "\r\nОна сохранена и будет записана при следующей продаже или запуске программы."
                 : "Продажа не записана в базу товаров: " + failure + "\r\nСохранить её не удалось: " +
                       (keepError.empty() ? std::string("нет папки для сохранения") : keepError);
        core::Log(core::kLogLevelLog, kTag, text);
        if (record_.tell)
            record_.tell(text, "Ошибка");
        else
            context_.ShowError(text, "Ошибка");
        // Kept counts as written. Left open, the sale would be settled at the next start as a
        // broken one, although its rows are still to come from the kept file.
        if (kept)
            written = true;
    }
    // Recorded (or kept to be): the sale is no longer open. Rows neither
    // written nor kept leave it open, so that the next start tells of it.
    if (written && context_.openSales)
        context_.openSales->End();

    // The customer display and the cash.
    const bool cashKind = IsCashDomainPayment(paymentType);
    // For 270.00 paid with 500.00 the display shows a change of 230.00; with the exact sum, or a
    // payment outside the cash domain, it shows the total alone.
    if (cashKind && bill.PaidSum != paidTotal)
        devices::CustomerDisplayShowText("ИТОГО: " + Money(paidTotal) + "\n" + "СДАЧА: " + Money(bill.PaidSum - paidTotal),
                                         false);
    else
        devices::CustomerDisplayShowTotal("ИТОГО: ", paidTotal);
    // A return takes its sum out of the cash: 270.00 is added as -270.00.
    if (cashKind && record_.cash)
        record_.cash->AddShopCashSale(bill.IsReturn ? -paidTotal : paidTotal);
    if (record_.refreshInfo)
        record_.refreshInfo();
}

}  // namespace station
