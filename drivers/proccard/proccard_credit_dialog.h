// The card credit dialog's logic ("Кредитование карты"): the products the
// credit tables name and the host knows, each with the rows of its table
// (volume, discount and what the row costs), the labels of the chosen row,
// and the operator's choice. The window library shows it; without a window
// the credit is cancelled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/proccard/proccard_remote_config.h"

namespace proccard {

// A product as the host hands it with the credit operation.
struct TRudProduct {
    int code = 0;
    std::string name;
    std::int64_t price = 0;  // 1/10000 of the currency unit
};

struct TCreditChoice {
    int productCode = 0;
    double volume = 0;  // litres
    double price = 0;
    double discount = 0;  // percent
};

class TCreditDialog {
public:
    struct TProductRow {
        int code = 0;
        std::string name;
        int tableId = -1;
        double price = 0;
    };
    struct TRecordRow {
        int id = -1;
        double volume = 0;
        double discount = 0;
    };

    static constexpr const char* kCaption = "Кредитование карты";
    static constexpr const char* kPrompt = "Выберите нефтепродукт и количесво к кредитованию:";

    // Each refreshes the rows.
    void SetConfig(const TProccardDriverRemoteConfig* config);
    void SetRudProducts(std::vector<TRudProduct> products);
    void Refresh();

    const std::vector<TProductRow>& Products() const { return products_; }
    // The rows of the selected product's table.
    std::vector<TRecordRow> Records() const;
    int SelectedProduct() const { return product_; }
    int SelectedRecord() const { return record_; }
    // -1 selects nothing; the record goes to the first of a new product.
    void SelectProduct(int index);
    void SelectRecord(int index);

    // What a row costs: the volume in ml at the price less the discount.
    static double RowSum(double price, double volume, double discount);

    std::string ProductLabel() const { return productLabel_; }
    std::string VolumeLabel() const { return volumeLabel_; }
    std::string DiscountLabel() const { return discountLabel_; }

    // "КРЕДИТОВАТЬ КАРТУ": false (cancelled) without a product and a row.
    bool Confirm();
    const TCreditChoice& Choice() const { return choice_; }

private:
    void ShowSelection();

    const TProccardDriverRemoteConfig* config_ = nullptr;
    std::vector<TRudProduct> rud_;
    std::vector<TProductRow> products_;
    std::vector<TRecordRow> records_;
    int product_ = -1;
    int record_ = -1;
    bool refreshing_ = false;
    std::string productLabel_ = "НП:";
    std::string volumeLabel_ = "Количество:";
    std::string discountLabel_ = "Скидка:";
    TCreditChoice choice_;
};

}  // namespace proccard
