// The windows of price labels: the label style window of the catalogue
// ("Выбор стиля ценников для печати"), the quantities dialog ("Настройка
// печати ценников"), and PrintLabels, the label printing the catalogue and
// the document editors call with their own tables. What they decide is
// warehouse/catalog/ware_labels.h.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "warehouse/catalog/ware_labels.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace db {
class TDataSet;
}

namespace warehouse {

class TCatLabelsStyleForm : public QDialog {
public:
    explicit TCatLabelsStyleForm(QWidget* parent = nullptr);

    // The one-ware form: "Ценник для товара" with the count.
    void SetLabelsCountView();
    bool DoPrintBarcodes() const;
    // The count typed (the run time's conversion error for another text).
    int LabelsCount() const;
    TLabelStyleChoice Choice() const;
    void SetChoice(const TLabelStyleChoice& choice);

    QRadioButton* SelectedGroup() const { return selectedGroup_; }
    QRadioButton* GroupAndSubgroups() const { return groupAndSubgroups_; }
    QCheckBox* Barcodes() const { return barcodes_; }
    QLineEdit* Count() const { return count_; }
    QGroupBox* WaresBox() const { return box_; }

    // Closing with "Ок" stores the choice; otherwise nothing is stored.
    void done(int result) override;

private:
    QGroupBox* box_ = nullptr;
    QRadioButton *selectedGroup_ = nullptr, *groupAndSubgroups_ = nullptr;
    QRadioButton* styles_[3] = {};
    QLabel* countLabel_ = nullptr;
    QLineEdit* count_ = nullptr;
    QCheckBox* barcodes_ = nullptr;
};

class TLabelsPrintConfig : public QDialog {
public:
    TLabelsPrintConfig(std::vector<TLabelConfigRow> rows, QWidget* parent = nullptr);

    const std::vector<TLabelConfigRow>& Rows() const { return rows_; }
    QCheckBox* SetQty() const { return setQty_; }
    QComboBox* SetQtyList() const { return setQtyList_; }
    QCheckBox* SetZeroQty() const { return setZeroQty_; }
    QTableWidget* Grid() const { return grid_; }

private:
    void Recalc();
    void Fill();
    std::vector<TLabelConfigRow> rows_;
    QTableWidget* grid_ = nullptr;
    QCheckBox* setQty_ = nullptr;
    QComboBox* setQtyList_ = nullptr;
    QCheckBox* setZeroQty_ = nullptr;
    bool filling_ = false;
};

// What PrintLabels asks of the program beyond the print context; each
// absent member shows the program's own window.
struct TLabelsPrintPorts {
    // ConfigLabelsPrint: run the quantities dialog first.
    bool configLabelsPrint = false;
    // The quantities dialog; false when cancelled.
    std::function<bool(std::vector<TLabelConfigRow>& rows)> configure;
    // The template file for the third style, starting in the folder; empty
    // when cancelled.
    std::function<std::string(const std::string& initialFolder)> chooseTemplate;
    // Shows the prepared labels.
    std::function<void(std::unique_ptr<report::TPreparedReport> labels)> show;
};

// Prints the labels of the rows (one row, one label; the quantities
// dialog may change the counts). The style: 0 "первый", 1 "второй", 2 a
// template file. False when nothing was printed.
bool PrintLabels(const TLabelsPrintContext& context, int labelStyle, bool printBarcodes,
                 std::vector<TLabelSourceRow> rows, const TLabelsPrintPorts& ports, QWidget* parent = nullptr);
// The same for the rows of a data set (the caller's table keeps its
// position).
bool PrintLabels(const TLabelsPrintContext& context, int labelStyle, bool printBarcodes, db::TDataSet& dataSet,
                 const std::string& codeField, const std::string& nameField, const std::string& priceField,
                 const std::string& quantityField, const TLabelsPrintPorts& ports, QWidget* parent = nullptr);

}  // namespace warehouse
