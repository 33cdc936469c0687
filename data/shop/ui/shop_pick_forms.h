// The shop's two ware pickers: the full-screen touch picker "Выбор товара"
// and the choice among the wares of one barcode. Thin widgets over data/
// shop's shop_pickers.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "data/shop/shop_pickers.h"

class QTableWidget;

namespace ui {
class TNRMultiColList;
class TNRTouchButton;
}  // namespace ui

namespace station::ui {

class TtsWarePickForm : public QDialog {
public:
    TtsWarePickForm(data::TShopStorage& storage, TWarePickerOptions options, QWidget* parent = nullptr);
    // The storage's pick: the chosen ware code, -1 when cancelled.
    std::int32_t PickWareTouch(const std::string& arguments);
    TTouchWarePicker& Picker() { return picker_; }
    ::ui::TNRMultiColList* Cells() const { return cells_; }
    // Presses a cell as a tap does.
    void PressCell(int index);
    // Shows the dialog; tests replace it.
    std::function<int(QDialog&)> runDialog;

protected:
    void reject() override;

private:
    void Fill();

    TTouchWarePicker picker_;
    ::ui::TNRMultiColList* cells_ = nullptr;
    ::ui::TNRTouchButton* cancel_ = nullptr;
};

class TMultiBarcodeWarePickForm : public QDialog {
public:
    TMultiBarcodeWarePickForm(data::TShopStorage& storage, TWarePickerOptions options, QWidget* parent = nullptr);
    // True when a ware was chosen.
    bool Execute(const std::string& barcode, std::int32_t& wareCode, bool anyStock, std::int32_t& unitCode,
                 double& multiplier);
    // The same for a warehouse document editor of the kind
    // (WaresOfBarcodeForDocument); the chosen ware's code and multiplier.
    bool ExecuteForDocument(const std::string& barcode, int documentKind, bool allWares, bool mainStore,
                            std::int32_t& wareCode, double& multiplier);
    QTableWidget* Grid() const { return grid_; }
    std::function<int(QDialog&)> runDialog;

private:
    bool Run(const std::string& barcode, std::int32_t& wareCode, std::int32_t& unitCode, double& multiplier);

    data::TShopStorage& storage_;
    TWarePickerOptions options_;
    QTableWidget* grid_ = nullptr;
    std::vector<TBarcodeWareRow> rows_;
};

}  // namespace station::ui
