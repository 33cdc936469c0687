// The ware stock window "Прием товаров" / "Перемещение товаров" /
// "Коррекция остатков" and the choice among several waybills. Thin widgets
// over data/shop's ware_op_logic and waybill_loader.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "data/shop/ware_op_logic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace station::ui {

struct TWareOpFormParts {
    db::IDeskConnection* connection = nullptr;
    TWareOpServices services;
    // The removable drive's mount folder; absent or empty: no drive.
    std::function<std::string()> driveRoot;
};

class TWareOpForm : public QDialog {
public:
    TWareOpForm(TWareOpMode mode, TWareOpFormParts parts, QWidget* parent = nullptr);
    ~TWareOpForm() override;

    TWareOpLogic& Logic() { return *logic_; }
    QTableWidget* Grid() const { return grid_; }
    QLineEdit* DocNoField() const { return docNo_; }
    QComboBox* OtherSideField() const { return otherSide_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* LoadButton() const { return load_; }

    // A scanned barcode while the window is shown.
    void AddBarcode(const std::string& barcode);
    // "Загрузить" with the drive's folder (the station's folder under it).
    void LoadFromDrive();
    // Adds a row through the picker (Insert, a printable key).
    void AddPickedRow(const std::string& typed = {});

    // Dialogs; tests replace them.
    std::function<void(const std::string& text, const std::string& caption)> showError, showInfo;
    std::function<bool(const std::string& text, const std::string& caption)> confirm;
    // The choice among several waybills: index or -1.
    std::function<int(const std::vector<TWaybillFile>& offered)> chooseWaybill;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Ok();
    void FillRows();
    void AmountEdited(int row, int column);
    void Fix();

    TWareOpFormParts parts_;
    std::unique_ptr<TWareOpLogic> logic_;
    QTableWidget* grid_ = nullptr;
    QLineEdit *docNo_ = nullptr, *note_ = nullptr;
    QComboBox* otherSide_ = nullptr;
    QLabel* otherSideLabel_ = nullptr;
    QWidget* header_ = nullptr;
    QPushButton *ok_ = nullptr, *cancel_ = nullptr, *load_ = nullptr;
    bool filling_ = false, opened_ = false;
};

// "Выберите накладную для загрузки".
class TMovingDocSelForm : public QDialog {
public:
    explicit TMovingDocSelForm(QWidget* parent = nullptr);
    void AddDoc(int index, const std::string& sender, const std::string& number, rtl::TDateTime created);
    // The chosen row's index, -1 when none.
    int Chosen() const;
    QTableWidget* Grid() const { return grid_; }

private:
    QTableWidget* grid_ = nullptr;
};

}  // namespace station::ui
