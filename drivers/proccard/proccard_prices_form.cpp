/*
 * Keeps the rows of the terminal price form and remembers the prices last sent in the registry.
 * AddPurse builds a row and tries to fill its terminal price from the stored value; a row left
 * empty is where StartRow points and what Ok refuses. Once every row has a price, Ok stores them
 * all and lets the form close.
 */
#include "drivers/proccard/proccard_prices_form.h"

#include "core/base/convert/utils_text.h"
#include "drivers/proccard/proccard_log.h"
#include "platform/os/registry.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/format.h"

namespace proccard {

namespace {

std::string KeyPath(int termId) { return rtl::Format("Software\\Nirtek Systems\\Proccard\\%d\\PricesDlg", {termId}); }

std::string ValueName(int purseNo) { return rtl::Format("purse%d", {purseNo}); }

double Units(std::int64_t raw) { return rtl::Currency::FromRaw(raw).ToDouble(); }

// The stored prices carry two decimals: compare as they were written.
std::int64_t Kopecks(double units) { return rtl::Currency::FromDouble(units).Raw() / 100; }

}  // namespace

void TProccardPricesForm::AddPurse(int prodCode, const std::string& prodName, int termProdCode,
                                   const std::string& purseName, int purseNo, std::int64_t stationPrice)
{
    TRow row;
    row.prodCode = prodCode;
    row.prodName = prodName;
    row.prodPrice = stationPrice;
    row.purseNo = purseNo;
    row.purseName = purseName;
    row.termProdCode = termProdCode;
    os::TRegistry registry(os::RegRoot::CurrentUser);
    std::int64_t restored = 0;
    if (RestoreLastPrice(registry, termId_, purseNo, restored, stationPrice, prodCode)) row.termPrice = restored;
    rows_.push_back(std::move(row));
}

// The cursor accessors go through here, so reading past the last row or from an empty form throws
// instead of indexing outside the vector.
const TProccardPricesForm::TRow& TProccardPricesForm::Row() const
{
    if (cursor_ >= rows_.size()) throw rtl::Exception("Нет текущей строки цен");
    return rows_[cursor_];
}

// Gives 0 when every row already has a price and -1 when there are no rows.
int TProccardPricesForm::StartRow() const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].termPrice) return static_cast<int>(i);
    return rows_.empty() ? -1 : 0;
}

// All rows are checked before the first is stored, so one missing price leaves the registry
// untouched. error and row are set on refusal only. canClose_ comes after the saving, so an
// exception there keeps the form open.
bool TProccardPricesForm::Ok(std::string& error, int& row)
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].termPrice) {
            error = "Не задана цена терминала для " + rows_[i].prodName;
            row = static_cast<int>(i);
            return false;
        }
    }
    os::TRegistry registry(os::RegRoot::CurrentUser);
    for (const TRow& r : rows_) SavePrice(registry, termId_, r.prodCode, *r.termPrice, r.prodPrice, r.purseNo);
    canClose_ = true;
    return true;
}

bool TProccardPricesForm::OpenKey(os::TRegistry& registry, int termId) { return registry.OpenKey(KeyPath(termId), true); }

// Product 3 with a station price of 505000 and a terminal price of 498000 is stored as
// "3","50.50","49.80", the order RestoreLastPrice reads.
void TProccardPricesForm::SavePrice(os::TRegistry& registry, int termId, int prodCode, std::int64_t termPrice,
                                    std::int64_t stationPrice, int purseNo)
{
    if (!OpenKey(registry, termId)) throw rtl::Exception("Не удалось открыть ключ " + KeyPath(termId));
    registry.WriteString(ValueName(purseNo), rtl::Format("\"%d\",\"%f\",\"%f\"", {prodCode, Units(stationPrice), Units(termPrice)}));
    registry.CloseKey();
}

bool TProccardPricesForm::RestoreLastPrice(os::TRegistry& registry, int termId, int purseNo, std::int64_t& termPrice,
                                           std::int64_t stationPrice, int prodCode)
{
    bool restored = false;
    try {
        if (OpenKey(registry, termId) && registry.ValueExists(ValueName(purseNo))) {
            const std::vector<std::string> items = core::utils::SplitQuoted(registry.ReadString(ValueName(purseNo)), U',', true);
            if (items.size() < 3) throw rtl::EConvertError("В значении нет трех частей");
            // Both prices are compared in kopecks: the stored 50.50 and a current 505000 each give
            // 5050. termPrice is written only on a match, so the caller's value otherwise
            // survives.
            if (rtl::StrToInt(items[0]) == prodCode && Kopecks(rtl::StrToFloat(items[1])) == stationPrice / 100) {
                termPrice = rtl::Currency::FromDouble(rtl::StrToFloat(items[2])).Raw();
                restored = true;
            }
        }
    } catch (const std::exception& e) {
        Logf(kLogEvents, kLinkTag, "%d: Ошибка при чтении последней цены на %d/%d: \"%s\"",
             {termId, prodCode, purseNo, std::string(e.what())});
        // An unreadable value counts as no stored price, and the key is still closed below.
        restored = false;
    }
    registry.CloseKey();
    return restored;
}

}  // namespace proccard
