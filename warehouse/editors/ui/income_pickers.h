// The income document pickers: "Выбор приходной накладной - основания"
// (posted receipts of the shared period, filtered by supplier and ware, with
// the transfer's quantity divisor) and "Выбор позиций приходной накладной"
// (the lines of one receipt to tick). Thin widgets over transfer_logic.h.
#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <optional>
#include <vector>

#include "warehouse/editors/transfer_logic.h"
#include "warehouse/shell/barcode_routing.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QWidget;

namespace warehouse::editors {

// The suppliers (provider code, contractor name) in name order; they live
// in the station database, beside the trade database's receipts.
using TSupplierSource = std::function<std::vector<std::pair<std::int32_t, std::string>>()>;

class TWareComingSelect final : public QDialog {
public:
    TWareComingSelect(TComingSelectMode mode, TSupplierSource suppliers, QWidget* parent = nullptr);
    // A receipt to make current when the window opens (0 or less: none).
    void SetLocate(std::int32_t code) { locate_ = code; }
    void SetWareCodeFilter(std::int32_t wareCode);
    // Reads the suppliers and the receipts; the caller runs exec().
    void Load();
    const TComingSelectResult& Result() const { return result_; }

    QTableWidget* Grid() const { return grid_; }
    QComboBox* Partners() const { return partners_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QSpinBox* DivisorEdit() const { return divisor_; }
    QCheckBox* WholeBox() const { return whole_; }
    QWidget* QuantityPanel() const { return qtyPanel_; }

private:
    void Reload();
    void Show();
    void Choose();

    TComingSelectMode mode_;
    TSupplierSource supplierSource_;
    std::int32_t locate_ = 0;
    std::int32_t wareFilter_ = -1;
    std::vector<TComingRow> all_, shown_;
    std::vector<std::pair<std::int32_t, std::string>> suppliers_;
    TComingSelectResult result_;
    QTableWidget* grid_ = nullptr;
    QComboBox* partners_ = nullptr;
    QLineEdit* wareEdit_ = nullptr;
    QPushButton* period_ = nullptr;
    QPushButton* resetWare_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* qtyPanel_ = nullptr;
    QSpinBox* divisor_ = nullptr;
    QCheckBox* whole_ = nullptr;
};

class TSelectWaresFromComingFrm final : public QDialog {
public:
    TSelectWaresFromComingFrm(std::int32_t receiptCode, QWidget* parent = nullptr);
    ~TSelectWaresFromComingFrm() override;
    // Ticks the typed code's line; false (with the error shown) otherwise.
    bool FindTyped(const QString& text);
    // A scanned barcode (from the main window's holder while the window is
    // shown): its ware's line is ticked as a typed code's; a barcode of no
    // ware, or a choice among several cancelled, does nothing.
    bool InputBarcode(const std::string& scanned);
    std::map<std::int32_t, double> Ticked() const;
    QTableWidget* Grid() const { return grid_; }
    // A barcode's ware (-1: none) and whether several wares share it; the
    // shop storage's search when unset.
    std::function<std::pair<std::int32_t, bool>(const std::string& barcode)> findWareByBarcode;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool SelectCode(std::int32_t code);

    std::vector<TComingLineRow> rows_;
    QTableWidget* grid_ = nullptr;
    QLineEdit* code_ = nullptr;
    std::unique_ptr<TBarCodeScanner> scanner_;
};

// SelectWares: the ticked lines of the receipt (ware -> quantity); empty
// when cancelled.
std::map<std::int32_t, double> SelectWares(std::int32_t receiptCode, QWidget* parent = nullptr);

// Registers the receipt picker with the shell (for the scales room's
// "Выбрать накладную" and the other callers).
void RegisterIncomeDocPicker(TSupplierSource suppliers);
void UnregisterIncomeDocPicker();

}  // namespace warehouse::editors
