/*
 * Builds the receipt picker's query, loads its rows, works out which lines and quantities go into
 * a stock transfer, and checks typed values and folders. The loading functions read the shop
 * storage, while the fill functions work on plain line vectors and ask about stock, prices and
 * catalogue entries through callbacks, so they need neither a database nor a window. Bad typed
 * input comes back as a default or a refusal text, but a receipt ware absent from the catalogue
 * raises an exception.
 */
#include "warehouse/editors/transfer_logic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "core/base/convert/utils_text.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "warehouse/editors/receipt_calc.h"

namespace warehouse::editors {

namespace {

data::TShopStorage& TrStorage() { return data::ParaStorage(); }

}  // namespace

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file, and other units could not link to it.
const char* const kRootFolderRefusal =
    "В настройках конигурации указан путь сохранения накладных \"С:\\\". Неразрешено сохранять файлы в корень "
    "каталога \"С\". Пожалуйста, зайдите в меню \"Настройки\" -> \"Конфигурация\" и на вкладке \"Каталоги\" "
    "измените каталог для сохранения накладных.";

std::string ComingSelectCaption(TComingSelectMode mode)
{
    switch (mode) {
    case TComingSelectMode::ForReturn: return "Выбор приходной накладной для возврата";
    case TComingSelectMode::ForTransfer: return "Выбор приходной накладной для перемещения";
    case TComingSelectMode::Any: break;
    }
    return "Выбор приходной накладной";
}

bool ComingSelectShowsQuantityPanel(TComingSelectMode mode) { return mode == TComingSelectMode::ForTransfer; }

// Each ? is bound by position, so params must be filled in the order in which the marks appear in
// the text. For ForTransfer with ware 7 and a period that is true, false, 7, from, to; for Any
// with no filters it is just true.
TComingSelectQuery ComingSelectQuery(TComingSelectMode mode, std::int32_t wareFilter,
                                     std::optional<rtl::TDateTime> from, std::optional<rtl::TDateTime> to)
{
    TComingSelectQuery q;
    q.sql = "SELECT t1.code, t1.dateTime, t1.docNo, t1.providerCode FROM wareComings t1";
    // Ware code 0 still counts as a filter; a negative one leaves out both the join and the later
    // condition. The two tests must agree, because the condition refers to t2.
    if (wareFilter >= 0)
        q.sql += " INNER JOIN waresInComings t2 ON (t2.wareComingCode = t1.code)";
    q.sql += " WHERE t1.isComplete = ?";
    q.params.push_back(data::BoolValue(true));
    if (mode == TComingSelectMode::Any)
        q.sql += " AND t1.flags <> 1";
    else
        q.sql += " AND t1.isInternal = ? AND t1.flags <> 1";
    if (mode != TComingSelectMode::Any)
        q.params.push_back(data::BoolValue(false));
    if (wareFilter >= 0) {
        q.sql += " AND t2.wareCode = ?";
        q.params.push_back(wareFilter);
    }
    // A single bound is ignored: the period applies when both ends are given, and both ends are
    // included.
    if (from && to) {
        q.sql += " AND t1.dateTime >= ? AND t1.dateTime <= ?";
        q.params.push_back(data::MomentValue(*from));
        q.params.push_back(data::MomentValue(*to));
    }
    q.sql += " ORDER BY t1.dateTime";
    return q;
}

std::vector<TComingRow> LoadComings(TComingSelectMode mode, std::int32_t wareFilter,
                                    std::optional<rtl::TDateTime> from, std::optional<rtl::TDateTime> to)
{
    const TComingSelectQuery q = ComingSelectQuery(mode, wareFilter, from, to);
    std::vector<TComingRow> out;
    for (const auto& r : TrStorage().OpenRecordSet(q.sql, q.params).Rows)
        out.push_back({data::IntOf(r[0]), data::MomentOf(r[1]), data::TextOf(r[2]), data::IntOf(r[3])});
    return out;
}

std::vector<TComingRow> FilterByPartner(const std::vector<TComingRow>& rows, std::optional<std::int32_t> partner)
{
    if (!partner)
        return rows;
    std::vector<TComingRow> out;
    for (const auto& r : rows)
        if (r.partnerCode == *partner)
            out.push_back(r);
    return out;
}

// The length test comes before std::stoi, so a long run of digits cannot overflow it. "12" gives
// 12, while "0" and "100" give 1.
int ComingDivisor(const std::string& text)
{
    const std::string t = rtl::text::Trim(text);
    if (!core::utils::AllDigits(t) || t.size() > 2)
        return 1;
    const int v = std::stoi(t);
    return v >= 1 && v <= 99 ? v : 1;
}

// The small addend lifts a product that rounding left just under a whole number. An amount of
// 0.001 gives 1 and is shown; 0.0004 gives 0.4, which truncates to 0 and is hidden.
bool ComingLineShown(double amount) { return std::trunc(amount * 1000 + 1e-9) != 0; }

std::vector<TComingLineRow> LoadComingLines(std::int32_t receiptCode)
{
    std::vector<TComingLineRow> out;
    // The LEFT JOIN keeps a receipt line whose ware has no entry in Wares; an inner join would
    // silently drop it.
    const db::TDeskRows rows = TrStorage().OpenRecordSet(
        "SELECT i.wareCode, w.name, i.incAmount FROM WARESINCOMINGS i LEFT JOIN Wares w ON (w.code = i.wareCode) "
        "WHERE i.WARECOMINGCODE = ? ORDER BY i.code",
        {receiptCode});
    for (const auto& r : rows.Rows) {
        const double amount = data::DoubleOf(r[2]);
        if (ComingLineShown(amount))
            out.push_back({data::IntOf(r[0]), data::TextOf(r[1]), amount, false});
    }
    return out;
}

std::optional<std::string> TypedWareCodeError(const std::string& text)
{
    // At most nine digits keep the code within a 32-bit integer: 999999999 fits, while ten digits
    // may not.
    if (!core::utils::AllDigits(text) || rtl::text::Trim(text).size() > 9)
        return std::string(kBadWareCodeText);
    return std::nullopt;
}

bool SelectComingLine(std::vector<TComingLineRow>& rows, std::int32_t wareCode)
{
    for (auto& r : rows)
        if (r.code == wareCode) {
            r.selected = true;
            return true;
        }
    return false;
}

std::string WareMissingFromReceiptText(const std::string& wareName)
{
    return "Товар " + wareName + " отсутствует в документе";
}

bool FillTransferFromReceipt(std::vector<TTransferFillLine>& lines, const std::vector<TReceiptLine>& receipt,
                             int divisor, bool whole, const TCurrentQty& current)
{
    // A zero or negative divisor would divide by zero or turn the amounts
    // negative: it counts as 1.
    const int k = divisor >= 1 ? divisor : 1;
    bool taken = false;
    for (const auto& r : receipt) {
        // With whole set, an amount of 5 and a divisor of 2 give 2, and an amount of 1 gives 0,
        // which skips the line.
        double q = r.incAmount / k;
        if (whole)
            q = std::trunc(q);
        const double have = current(r.wareCode);
        if (!(have > 0) || q == 0)
            continue;
        TTransferFillLine* line = nullptr;
        // The search also covers lines appended by this call, so a ware listed twice in the
        // receipt ends up in one line. With 3 in stock, amounts 2 and 2 give 2 first and then
        // min(4, 3) = 3.
        for (auto& l : lines)
            if (l.wareCode == r.wareCode)
                line = &l;
        if (line) {
            line->quantity = std::min(line->quantity + q, have);
        } else {
            lines.push_back({r.wareCode, std::min(q, have), r.incPrice, true});
        }
        taken = true;
    }
    return taken;
}

bool TakeTerminalIntoTransfer(std::vector<TTransferFillLine>& lines, const std::map<std::int32_t, double>& reads,
                              const std::function<bool(std::int32_t wareCode)>& priced)
{
    bool notLoaded = false;
    for (const auto& read : reads) {
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&read](const TTransferFillLine& l) { return l.wareCode == read.first; });
        if (it != lines.end()) {
            it->quantity += read.second;
            continue;
        }
        // Prices are asked about only for a ware that has no line yet. One unpriced ware does not
        // stop the rest from loading; it just sets the result.
        if (!priced(read.first)) {
            notLoaded = true;
            continue;
        }
        lines.push_back({read.first, read.second, 0, true});
    }
    return notLoaded;
}

std::vector<TOnwardLine> OnwardTransferLines(
    const std::vector<std::pair<std::int32_t, double>>& receipt,
    const std::function<std::optional<TOnwardCatalogue>(std::int32_t wareCode)>& catalogue)
{
    std::vector<TOnwardLine> out;
    for (const auto& line : receipt) {
        const std::optional<TOnwardCatalogue> ware = catalogue(line.first);
        // One unknown ware aborts the whole call, so the caller gets no partial list.
        if (!ware)
            throw std::runtime_error("Товар с кодом " + std::to_string(line.first) + " не найден");
        const double q = std::min(line.second, ware->current);
        // Below a thousandth nothing moves, and a stock below zero must not
        // turn into a transfer of a negative quantity.
        if (!(q >= 0.001))
            continue;
        out.push_back({line.first, q, ware->selfPrice, ware->price});
    }
    return out;
}

bool IsRootFolder(const std::string& folder)
{
    std::string f = rtl::text::Trim(folder);
    if (f.empty())
        return false;
    // At least one character is kept so that "/" is not trimmed to nothing. "C:\" becomes "C:" and
    // counts as a root; "C:\docs\" becomes "C:\docs" and does not.
    while (f.size() > 1 && (f.back() == '/' || f.back() == '\\'))
        f.pop_back();
    if (f == "/" || f == "\\")
        return true;
    // A drive letter alone ("C:", "c:\").
    return f.size() == 2 && f[1] == ':' && std::isalpha(static_cast<unsigned char>(f[0]));
}

// The first failed check decides the text, and the quantity beside an error is 0, so callers must
// look at error first. With a stock of 2.5, a typed 2.49995 comes back as 2.5.
TTypedTransferQuantity CheckTypedTransferQuantity(std::optional<double> typed, double stock, bool pieceUnit,
                                                  const std::string& name)
{
    if (!typed) return {std::string("Не введено количество"), 0};
    if (!(*typed > 0)) return {std::string("Неправильное количество"), 0};
    if (pieceUnit && IsFractionalQuantity(*typed))
        return {"Колличество товара \"" + name + "\" не может быть дробным", 0};
    // The whole stock typed with a rounding slip moves exactly the stock.
    if (std::fabs(*typed - stock) < 0.0001) return {std::nullopt, stock};
    return {std::nullopt, *typed};
}

}  // namespace warehouse::editors

