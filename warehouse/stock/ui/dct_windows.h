// The data-collection terminals' windows: the choice among open terminals
// "Выбор терминала сбора данных" (TSelectDctToUseDialog), the ware table
// load "Загрузка товаров" (TAddToDCTForm), the terminals page of the
// settings window and its terminal dialog "Создание терминала"
// (TAddDctForm). What they decide is in warehouse/stock/scales.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "warehouse/shell/ui/config_form_pages.h"
#include "warehouse/stock/scales/dct_terms_logic.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace warehouse {

class TSelectDctToUseDialog : public QDialog {
    Q_OBJECT
public:
    TSelectDctToUseDialog(const std::vector<std::string>& names, std::size_t selected, QWidget* parent = nullptr);
    std::optional<std::size_t> Chosen() const;
    QListWidget* list = nullptr;
};

// The terminal the user chooses among the named ones; nullopt: cancelled.
std::optional<std::size_t> ChooseDct(const std::vector<std::string>& names, std::size_t selected, QWidget* parent);

class TAddToDCTForm : public QDialog {
    Q_OBJECT
public:
    TAddToDCTForm(std::vector<TDctModule::TWareRow> wares, QWidget* parent = nullptr);
    // The load itself (the window's timer runs it once after showing).
    void Run();
    QProgressBar* progress = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<TDctModule::TWareRow> wares_;
    bool ran_ = false;
};

class TAddDctForm : public QDialog {
    Q_OBJECT
public:
    TAddDctForm(TAddDctLogic& logic, QWidget* parent = nullptr);
    void accept() override;
    QComboBox* cbDriver = nullptr;
    QLineEdit* edtName = nullptr;

private:
    TAddDctLogic& logic_;
};

class TDctTermsPage : public QWidget, public IConfigFormPage {
    Q_OBJECT
public:
    // Over the terminals table of the trade database.
    TDctTermsPage(data::TShopStorageAdapter& db, const TDctLibraryManager* libraries, std::int32_t wsid,
                  std::string dataFolder, QWidget* parent = nullptr);
    QWidget* Widget() override { return this; }
    void Save() override;
    void Refresh();
    TDctTermsPageLogic& Logic() { return logic_; }

    QTreeWidget* tree = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;

private:
    void TakeChecks();
    TDctTermsTable table_;
    TDctTermsPageLogic logic_;
};

}  // namespace warehouse
