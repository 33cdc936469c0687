// The processing driver's windows: thin Qt dialogs over the logic classes
// one folder up (the credit dialog, the terminal prices form and the
// terminal configuration dialog), and their registration with the driver.
// They are shown only on the thread of a QApplication; anywhere else (a
// headless host, a worker thread) the credit and the prices answer as
// cancelled and the setup says that it has no window.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>

#include "drivers/proccard/proccard_config_form.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace proccard {

class TCreditDialog;
class TProccardPricesForm;

// Message boxes the dialogs show (caption, text); tests replace them.
using MessageBox = std::function<void(const QString& caption, const QString& text)>;

class TCreditDialogWindow : public QDialog {
    Q_OBJECT
public:
    explicit TCreditDialogWindow(TCreditDialog& dialog, QWidget* parent = nullptr);
    QTableWidget* ProductsGrid() const { return products_; }
    QTableWidget* RecordsGrid() const { return records_; }
    QLabel* ProductLabel() const { return lblProduct_; }
    QLabel* VolumeLabel() const { return lblVolume_; }
    QLabel* DiscountLabel() const { return lblDiscount_; }
    QPushButton* OkButton() const { return btnOK_; }
    QPushButton* CancelButton() const { return btnCancel_; }

private:
    void FillRecords();
    void ShowSelection();

    TCreditDialog& dialog_;
    QTableWidget* products_ = nullptr;
    QTableWidget* records_ = nullptr;
    QLabel* lblProduct_ = nullptr;
    QLabel* lblVolume_ = nullptr;
    QLabel* lblDiscount_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    bool filling_ = false;
};

class TPricesFormWindow : public QDialog {
    Q_OBJECT
public:
    explicit TPricesFormWindow(TProccardPricesForm& form, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QPushButton* OkButton() const { return btnOK_; }
    MessageBox errorBox;

    void reject() override;  // the form closes only through OK

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Ok();

    TProccardPricesForm& form_;
    QTableWidget* grid_ = nullptr;
    QPushButton* btnOK_ = nullptr;
};

class TConfigFormWindow : public QDialog {
    Q_OBJECT
public:
    TConfigFormWindow(TConfigForm& form, const std::string& caption, QWidget* parent = nullptr);
    QCheckBox* Box(const std::string& name) const { return boxes_.at(name); }
    QComboBox* Combo(const std::string& name) const { return combos_.at(name); }
    QWidget* Control(const std::string& name) const;
    QTableWidget* PurseGrid() const { return purses_; }
    QTableWidget* CardTypesGrid() const { return cardTypes_; }
    QTabWidget* Pages() const { return pages_; }
    QPushButton* Button(const std::string& name) const { return buttons_.at(name); }
    MessageBox errorBox, warningBox, infoBox;
    std::function<bool(const std::string&, const std::string&)> confirm;

private:
    QCheckBox* AddBox(QBoxLayout* page, const std::string& name, const char* caption, bool TConfigFlags::*flag);
    void FromForm();
    void ToForm();
    void ReadGrids();
    void FillGrids();
    void ApplyEnabling();
    void Save();
    void Live(bool clock);

    TConfigForm& form_;
    QTabWidget* pages_ = nullptr;
    QTableWidget* purses_ = nullptr;
    QTableWidget* cardTypes_ = nullptr;
    QSpinBox* syncTimeout_ = nullptr;
    std::map<std::string, QCheckBox*> boxes_;
    std::map<std::string, QComboBox*> combos_;
    std::map<std::string, QPushButton*> buttons_;
    std::map<std::string, QWidget*> controls_;
    std::map<std::string, bool TConfigFlags::*> flags_;
    bool loading_ = false;
};

// Registers the windows with the driver; RemoveProccardWindows takes them
// back (the library that holds them is about to be unloaded).
void InstallProccardWindows();
void RemoveProccardWindows();

}  // namespace proccard
