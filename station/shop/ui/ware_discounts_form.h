// TWareDiscountsForm ("Скидки для товаров"): the shop's manual discounts;
// the sale window opens it with its key and applies the chosen one.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "data/shop/ware_discount_choice.h"

class QTableWidget;

namespace station::ui {

class TWareDiscountsForm : public QDialog {
    Q_OBJECT
public:
    TWareDiscountsForm(TWareDiscounts& discounts, const TWareNameLookup& names, QWidget* parent = nullptr);
    // Goes to the discount, else to the first row.
    void PreselectDiscount(std::int32_t id);
    // "&Выбрать" (or a double click): the current row's id; "&Сбросить": -1.
    void Choose();
    void Reset();
    std::int32_t ChosenId() const { return chosen_; }
    QTableWidget* Grid() const { return grid_; }

private:
    std::vector<TWareDiscountChoiceRow> rows_;
    QTableWidget* grid_;
    std::int32_t chosen_ = -1;
};

}  // namespace station::ui
