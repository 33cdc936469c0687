// The ware catalogue window "Каталог товаров и услуг" with its two dialogs,
// "Создание нового товара" / "Редактирование товара" and "Создание группы
// товаров" / "Редактирование группы товаров". Thin widgets over data/shop's
// ware_catalog_logic; the program gives the barcode editor (editBarcodes),
// its station folder (the printed catalogue's template), the holder of the
// scanned barcodes and the notice that the ware table changed.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "data/shop/ware_catalog_logic.h"

namespace core {
class TDependent;
class TModel;
class TVariantHolder;
}  // namespace core

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QWidget;

namespace station::ui {

class TWareForm : public QDialog {
public:
    TWareForm(db::IDeskConnection& connection, TWareCatalogLogic& logic, QWidget* parent = nullptr);
    void SetEditMode(bool edit);
    void SetValues(const TWareValues& values);
    // The fields as typed.
    TWareValues Values() const;
    void SetPriceEditable(bool editable);
    QLineEdit* NameField() const { return name_; }
    QLineEdit* CodeField() const { return code_; }
    QLineEdit* PriceField() const { return price_; }
    std::function<void(const std::string& text)> showError;

protected:
    void accept() override;

private:
    TWareCatalogLogic& logic_;
    bool edit_ = false;
    QLineEdit *code_ = nullptr, *name_ = nullptr, *desc_ = nullptr, *nds_ = nullptr, *price_ = nullptr;
    QComboBox *kind_ = nullptr, *units_ = nullptr;
    std::vector<std::int32_t> unitCodes_;
};

class TWareGroupForm : public QDialog {
public:
    TWareGroupForm(TWareCatalogLogic& logic, QWidget* parent = nullptr);
    void SetEditMode(bool edit);
    void SetValues(const TGroupValues& values);
    TGroupValues Values() const;
    QLineEdit* NameField() const { return name_; }
    std::function<void(const std::string& text)> showError;

protected:
    void accept() override;

private:
    TWareCatalogLogic& logic_;
    bool edit_ = false;
    QLineEdit *code_ = nullptr, *name_ = nullptr, *section_ = nullptr;
};

struct TWareCatalogFormParts {
    db::IDeskConnection* connection = nullptr;
    data::TShopStorage* storage = nullptr;
    TWareCatalogServices services;
    // The barcode editor of one ware (name, code); absent: no "Штрих-коды".
    std::function<void(const std::string& name, std::int32_t code)> editBarcodes;
    // The station folder, where "ReportTemplates/warecat.frf" may lie; the
    // built-in layout prints the catalogue without it.
    std::string stationFolder;
    // Scanned barcodes, followed while the window is shown; absent: none.
    core::TVariantHolder* barcodes = nullptr;
    // Signalled when the ware table changed elsewhere; absent: none.
    core::TModel* wareTableChanged = nullptr;
};

class TWareCatalogForm : public QDialog {
public:
    explicit TWareCatalogForm(TWareCatalogFormParts parts, QWidget* parent = nullptr);
    ~TWareCatalogForm() override;

    TWareCatalogLogic& Logic() { return *logic_; }
    QTreeWidget* Tree() const { return tree_; }
    QTableWidget* Grid() const { return grid_; }
    QLineEdit* SearchField() const { return search_; }
    QWidget* WareButtons() const { return wareButtons_; }
    QWidget* GroupButtons() const { return groupButtons_; }

    std::int32_t CurrentGroup() const;
    std::int32_t CurrentWare() const;
    // Locates a group, then a ware in it (-1: the first).
    void Locate(std::int32_t group, std::int32_t ware);
    // A scanned barcode's ware.
    void LocateWare(std::int32_t ware);
    // A scanned barcode: its ware's group, then the ware.
    void BarcodeScanned(const std::string& scanned);
    // The ware table changed elsewhere (put off while a cell is edited).
    void Refresh();
    // "П&ечать": the catalogue in the report preview.
    void PrintCatalog();

    void AddWare();
    void EditWare();
    void DeleteWare();
    void AddGroup();
    void EditGroup();
    void DeleteGroup();
    void AssignHotKey(std::int32_t number);

    // Dialogs; tests replace them. runDialog shows a dialog modally.
    std::function<void(const std::string& text, const std::string& caption)> showError;
    std::function<bool(const std::string& text, const std::string& caption)> confirm;
    std::function<int(QDialog& dialog)> runDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FillTree();
    void FillWares(std::int32_t locateWare = -1);
    void Searched(const QString& text);
    void CellEdited(int row, int column);
    // Shows the guard's refusal; false when the change may not go on.
    bool Guard(const std::string& refusal);

    TWareCatalogFormParts parts_;
    std::unique_ptr<TWareCatalogLogic> logic_;
    QTreeWidget* tree_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget *wareButtons_ = nullptr, *groupButtons_ = nullptr;
    std::string orderBy_ = "Name";
    bool descending_ = false, filling_ = false, searchHit_ = false;
    bool printing_ = false, refreshPending_ = false;
    std::unique_ptr<core::TDependent> barcodeListener_, wareListener_;
};

}  // namespace station::ui
