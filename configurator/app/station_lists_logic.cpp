/*
 * Builds the list of shift reports, edits the appendix file and keeps the payment type order. The
 * appendix is read from disk for each edit and written back whole, so no copy of it lives in
 * memory. The payment order works on two lists: one holds every record gathered from terminals and
 * coupons, the other holds one row per name for display and moving. Load must fill both before
 * rows are moved or saved, because Save copies the rows' numbers back onto the records by name.
 */
#include "configurator/app/station_lists_logic.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/reports/report_appendix.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/abi/client_report_abi.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace fs = std::filesystem;

std::vector<std::string> ReportItems(const std::string& programFolder, const std::string& stationFolder)
{
    std::vector<std::string> items{kStandardReport, kDetailedReport};
    std::error_code ec;
    // The error code overload keeps an unreadable folder from throwing; the client report is then
    // just not offered.
    if (fs::exists(fs::path(programFolder) / NR_CLIENT_REPORT_LIB_V2, ec) ||
        fs::exists(fs::path(programFolder) / NR_CLIENT_REPORT_LIB_V1, ec))
        items.push_back(kClientReport);
    // Where the workstation looks for the name it prints (the folder's own
    // file, then its ReportTemplates), the station's folder first: the
    // template editor keeps its templates in the program folder's
    // ReportTemplates, which a list of the station folder alone never saw.
    const std::vector<fs::path> folders{fs::path(stationFolder), fs::path(stationFolder) / kTemplatesSubfolder,
                                        fs::path(programFolder) / kTemplatesSubfolder, fs::path(programFolder)};
    std::vector<std::string> templates;
    // Templates are compared by name across all folders, so when two folders hold the same name
    // the earlier folder's spelling stays.
    const auto listed = [&templates](const std::string& name) {
        return std::any_of(templates.begin(), templates.end(),
                           [&name](const std::string& t) { return rtl::text::SameText(t, name); });
    };
    for (const fs::path& folder : folders) {
        if (folder.empty())
            continue;
        // A folder that cannot be opened gives an empty iteration and is passed over.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const fs::path& p = entry.path();
            if (!entry.is_regular_file(ec) || !rtl::text::SameText(p.extension().string(), ".frf"))
                continue;
            const std::string name = p.stem().string();
            if (rtl::text::SameText(name, kStandardReport) || rtl::text::SameText(name, kDetailedReport) ||
                listed(name))
                continue;
            templates.push_back(name);
        }
    }
    // Only the templates are sorted; the built-in and client reports stay in front.
    std::sort(templates.begin(), templates.end());
    items.insert(items.end(), templates.begin(), templates.end());
    return items;
}

std::string ReportParamsRefusal(const std::string& reportName)
{
    return reportName == kClientReport ? std::string() : "У выбранного отчета нет изменяемых параметров";
}

std::vector<std::string> TReportAppendix::Lines() const
{
    return data::ReadReportAppendix(path_);
}

void TReportAppendix::Write(const std::vector<std::string>& lines) const
{
    std::error_code ec;
    // An empty list is stored as no file at all. Removing a file that is already missing is not an
    // error.
    if (lines.empty()) {
        fs::remove(path_, ec);
        return;
    }
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines)
        out << rtl::codec::FromUtf8(l) << "\r\n";
    if (!out)
        throw std::runtime_error("Не удалось записать файл " + path_);
}

void TReportAppendix::Add(const std::vector<std::string>& chosen, const std::string& startFolder)
{
    std::vector<std::string> lines = Lines();
    std::string prefix = startFolder;
    // The separator belongs to the prefix, so a folder matches only as a whole: with "/data/st",
    // "/data/st/a.frf" becomes "a.frf" while "/data/station/a.frf" stays as it is.
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    for (std::string name : chosen) {
        if (!prefix.empty() && name.rfind(prefix, 0) == 0)
            name.erase(0, prefix.size());
        // The check follows the shortening, so it compares names in their stored form, and it also
        // catches a name chosen twice in one call.
        if (std::find(lines.begin(), lines.end(), name) == lines.end())
            lines.push_back(name);
    }
    Write(lines);
}

// The row is an index into what Lines returns. One past the end leaves the file untouched.
void TReportAppendix::Remove(std::size_t row)
{
    std::vector<std::string> lines = Lines();
    if (row >= lines.size())
        return;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(row));
    Write(lines);
}

// ---- Payment type order ----

namespace {

// Each kind is a bit tested against the terminal's flags, and the table's order is the order in
// which a terminal's kinds are listed. A kind added here also needs a case in KindCode and
// KindName, whose default branches answer for 0x40.
const std::pair<std::int32_t, const char*> kKindWords[] = {
    {0x01, ": Топливный"},     {0x02, ": Топливный скидочный"}, {0x04, ": Денежный"},
    {0x08, ": Денежный скидочный"}, {0x10, ": Банковский"},       {0x40, ": Банковский скидочный"},
};

std::int32_t KindCode(const terminals::TCardTermDescriptor& t, std::int32_t kind)
{
    switch (kind) {
    case 0x01: return t.fuelPaymentID;
    case 0x02: return t.fuelLnrCardTypeID;
    case 0x04: return t.moneyPaymentID;
    case 0x08: return t.moneyLnrCardTypeID;
    case 0x10: return t.cashCardPaymentID;
    default: return t.cashCardDscPaymentID;
    }
}

const std::string& KindName(const terminals::TCardTermDescriptor& t, std::int32_t kind)
{
    switch (kind) {
    case 0x01: return t.fuelPaymentName;
    case 0x02: return t.fuelLnrPaymentName;
    case 0x04: return t.moneyPaymentName;
    case 0x08: return t.moneyLnrPaymentName;
    case 0x10: return t.cashCardPaymentName;
    default: return t.cashCardDscPaymentName;
    }
}

}  // namespace

// The drivers and the station connection are held by reference and must outlive this object.
TPaymentOrderLogic::TPaymentOrderLogic(terminals::TCardReaderDriverManager& drivers, db::IDeskConnection& station,
                                       TOptions options)
    : drivers_(drivers), station_(station), options_(std::move(options))
{
}

// Gathers the records into list_, applies the stored order unless the default is wanted, then
// folds records of the same name into rows_. Unsaved moves are lost, since both lists start empty.
void TPaymentOrderLogic::Load(bool defaultOrder)
{
    list_.clear();
    rows_.clear();
    changed_ = false;
    auto terminalsPart = [&] {
        for (std::int32_t i = 0; i < drivers_.TerminalCount(); ++i) {
            const terminals::TCardTermDescriptor& t = drivers_.GetTerminal(i);
            if (!t.turnedOn || (t.flags & (terminals::kTermOutdoor | terminals::kTermFlag400)) != 0)
                continue;
            std::string workplace = "Основное";
            // Workplace 0 has a fixed name and needs no query. For the others a missing row or a
            // null name gives an empty text.
            if (t.wsID != 0) {
                const db::TDeskRows r =
                    station_.Query("select ComputerName from Wkst where WSID = ?", {rtl::Variant(t.wsID)});
                workplace = r.Rows.empty() || r.Rows[0][0].IsNull() ? std::string() : rtl::VarToStr(r.Rows[0][0]);
            }
            for (const auto& [kind, word] : kKindWords) {
                if ((t.flags & kind) == 0)
                    continue;
                terminals::AddCardTermPaymentType(
                    list_, KindName(t, kind), drivers_.PaymentTypeOfTerminal(t.termID, kind),
                    t.DisplayName() + word + ", Код оплаты: " + std::to_string(KindCode(t, kind)), workplace,
                    t.termID, kind);
            }
        }
    };
    auto couponsPart = [&] {
        // An option without a callback counts as off: no coupons here, and coupons before
        // terminals below.
        if (!options_.couponsEnabled || !options_.couponsEnabled())
            return;
        const db::TDeskRows r = station_.Query(
            "select ID, Name, isCard from coupons where ((IsHidden = FALSE) or (IsHidden is NULL))");
        for (const auto& row : r.Rows) {
            const std::int32_t id = rtl::VarToInt(row[0]);
            const bool card = !row[2].IsNull() && rtl::VarToInt(row[2]) != 0;
            terminals::AddPaymentTypeRec(list_, row[1].IsNull() ? std::string() : rtl::VarToStr(row[1]), id,
                                         card ? "Плат. карта" : "Талон", "все", -1, id);
        }
    };
    if (options_.terminalsFirst && options_.terminalsFirst()) {
        terminalsPart();
        couponsPart();
    } else {
        couponsPart();
        terminalsPart();
    }
    if (!defaultOrder)
        terminals::LoadPaymentTypes(list_, station_);
    std::int32_t running = 1;
    // The first record of a name supplies the row's code, description and number; later ones add
    // only their workplace, as in "Основное, все".
    for (const terminals::TPaymentTypeRec& e : list_) {
        auto same = std::find_if(rows_.begin(), rows_.end(), [&](const TPaymentOrderRow& r) { return r.Name == e.Name; });
        if (same != rows_.end()) {
            same->WorkPlaces += ", " + e.Text2;
            continue;
        }
        TPaymentOrderRow row;
        row.Name = e.Name;
        row.PaymentCode = e.OrderCode;
        row.WorkPlaces = e.Text2;
        row.Description = e.Text1;
        // The counter advances only for rows without a number of their own: 0, 0, 0 become 1, 2,
        // 3, and 5, 0, 0 become 5, 1, 2, which Sort then puts in order.
        row.OrderNumber = e.OrderNumber != 0 ? e.OrderNumber : running++;
        rows_.push_back(std::move(row));
    }
    Sort();
}

// The sort is stable, so rows with equal numbers keep the order in which they were gathered.
void TPaymentOrderLogic::Sort()
{
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const TPaymentOrderRow& a, const TPaymentOrderRow& b) { return a.OrderNumber < b.OrderNumber; });
}

// An index past the end throws. Index 8 still gets "9: ", index 9 gets the bare name.
std::string TPaymentOrderLogic::Caption(std::size_t index) const
{
    const std::string& name = rows_.at(index).Name;
    return index < 9 ? std::to_string(index + 1) + ": " + name : name;
}

std::size_t TPaymentOrderLogic::MoveUp(std::size_t index)
{
    if (index == 0 || index >= rows_.size())
        return 0;
    // The numbers are exchanged, not the rows; Sort then moves the rows to match.
    std::swap(rows_[index].OrderNumber, rows_[index - 1].OrderNumber);
    Sort();
    changed_ = true;
    return index - 1;
}

std::size_t TPaymentOrderLogic::MoveDown(std::size_t index)
{
    // Tested first because size() - 1 would wrap around on an empty list.
    if (rows_.empty())
        return 0;
    if (index + 1 >= rows_.size())
        return rows_.size() - 1;
    std::swap(rows_[index].OrderNumber, rows_[index + 1].OrderNumber);
    Sort();
    changed_ = true;
    return index + 1;
}

void TPaymentOrderLogic::Save()
{
    try {
        db::TDeskTransaction tx(station_);
        station_.Exec("DELETE FROM PaymentTypeListOrder");
        // Goes through the records rather than the rows, since a row may stand for several payment
        // codes. Codes 5 and 7 sharing a name whose row has number 3 are stored as (5, 3) and (7,
        // 3).
        for (const terminals::TPaymentTypeRec& e : list_) {
            std::int32_t number = e.OrderNumber;
            for (const TPaymentOrderRow& r : rows_)
                if (r.Name == e.Name)
                    number = r.OrderNumber;
            station_.Exec(rtl::Format("insert into PaymentTypeListOrder(PaymentCode, OrderNumber) values(%d, %d)",
                                      {e.OrderCode, number}));
        }
        tx.Commit();
    } catch (const std::exception&) {
        // The stored order stays as it was.
    }
    changed_ = false;
}

void TPaymentOrderLogic::Reset()
{
    Load(true);
    // Load has just lowered the flag. It is raised again because the default order exists only in
    // memory until Save.
    changed_ = true;
}

void TPaymentOrderLogic::Cancel() { Load(false); }

}  // namespace configurator
