// The terminal prices form's logic ("Установка цен в терминале"): one row
// per purse with the station's price and the price to send, the last price
// sent per purse remembered in the registry store (current user,
// "Software\Nirtek Systems\Proccard\<terminal>\PricesDlg", value
// "purse<n>" = "code","station price","terminal price") and offered again
// while the product and the station price stay the same. The caller reads
// the rows back whether the form was shown or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os {
class TRegistry;
}

namespace proccard {

class TProccardPricesForm {
public:
    static constexpr const char* kCaption = "Установка цен в терминале";

    // Prices in 1/10000 of the currency unit.
    struct TRow {
        int prodCode = 0;
        std::string prodName;
        std::int64_t prodPrice = 0;
        std::optional<std::int64_t> termPrice;
        int purseNo = 0;
        std::string purseName;
        int termProdCode = 0;
    };

    explicit TProccardPricesForm(int termId) : termId_(termId) {}

    void AddPurse(int prodCode, const std::string& prodName, int termProdCode, const std::string& purseName,
                  int purseNo, std::int64_t stationPrice);
    std::vector<TRow>& Rows() { return rows_; }
    const std::vector<TRow>& Rows() const { return rows_; }
    int TermId() const { return termId_; }

    // The caller's cursor over the rows.
    void First() { cursor_ = 0; }
    void Next() { ++cursor_; }
    bool Eof() const { return cursor_ >= rows_.size(); }
    int ProdCode() const { return Row().prodCode; }
    std::int64_t ProdPrice() const { return Row().prodPrice; }
    int ProccardPurseNo() const { return Row().purseNo; }
    int ProccardProdCode() const { return Row().termProdCode; }
    // The station price while the terminal price is empty.
    std::int64_t ProccardProdPrice() const { return Row().termPrice.value_or(Row().prodPrice); }

    // Showing: the row to start on (the first without a terminal price),
    // and closing is not allowed until OK succeeds.
    int StartRow() const;
    // OK: every row needs a terminal price ("Не задана цена терминала для "
    // and the product's name, with the row); then the prices are stored and
    // the form may close.
    bool Ok(std::string& error, int& row);
    bool CanClose() const { return canClose_; }

    static bool OpenKey(os::TRegistry& registry, int termId);
    static void SavePrice(os::TRegistry& registry, int termId, int prodCode, std::int64_t termPrice,
                          std::int64_t stationPrice, int purseNo);
    // True with the stored price when the stored product and station price
    // are the current ones; any failure is logged and gives false.
    static bool RestoreLastPrice(os::TRegistry& registry, int termId, int purseNo, std::int64_t& termPrice,
                                 std::int64_t stationPrice, int prodCode);

private:
    const TRow& Row() const;

    int termId_;
    std::vector<TRow> rows_;
    std::size_t cursor_ = 0;
    bool canClose_ = false;
};

}  // namespace proccard
