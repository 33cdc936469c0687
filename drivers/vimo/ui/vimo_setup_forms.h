// The windows of the Vimo terminal's setup: the setup dialog over a
// TVimoTermConfigModel, the menu upgrade over a TVimoMenuUpgrade and the
// "Информация" window with the terminal's full report. The models decide;
// the windows show their fields and pass the buttons on. Errors and
// questions go through the program's dialog service.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

#include "drivers/vimo/vimo_setup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QWidget;

namespace vimo {

class TVimoStatusForm : public QDialog {
    Q_OBJECT
public:
    explicit TVimoStatusForm(const std::string& text, QWidget* parent = nullptr);
    QPlainTextEdit* Info() const { return mmoInfo_; }
    QPushButton* CloseButton() const { return btnClose_; }

private:
    QPlainTextEdit* mmoInfo_;
    QPushButton* btnClose_;
};

class TVimoTermUpgradeMenuForm : public QDialog {
    Q_OBJECT
public:
    // The upgrade starts by itself once the window is shown.
    TVimoTermUpgradeMenuForm(TVimoMenuUpgrade& upgrade, QWidget* parent = nullptr);
    QLabel* Prompt() const { return prompt_; }
    QProgressBar* Progress() const { return progress_; }
    QPushButton* CloseButton() const { return btnClose_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void RunUpgrade();
    void ShowState();

    TVimoMenuUpgrade& upgrade_;
    QLabel* prompt_;
    QProgressBar* progress_;
    QPushButton* btnClose_;
    bool started_ = false;
};

class TVimoTermConfigForm : public QDialog, private IVimoSetupUi {
    Q_OBJECT
public:
    TVimoTermConfigForm(TVimoTermConfigModel& model, QWidget* parent = nullptr);

    // "Сохранить": the fields into the model, checked; false (the dialog
    // open, the field focused, the refusal shown) when refused.
    bool Save(TVimoTermConfig& config);

    QTabWidget* Tabs() const { return tabs_; }
    QLineEdit* PortEdit() const { return port_; }
    QComboBox* ChannelBox() const { return channel_; }
    QSpinBox* AddressBox() const { return address_; }
    QComboBox* MethodBox() const { return method_; }
    QWidget* KeySheet() const { return keySheet_; }
    QWidget* DigitSheet() const { return digitSheet_; }
    QComboBox* DigitProduct(int row) const { return digitProducts_[static_cast<std::size_t>(row)]; }
    QLineEdit* DigitText(int row) const { return digitTexts_[static_cast<std::size_t>(row)]; }
    QPushButton* SaveButton() const { return btnSave_; }
    QPushButton* AdvancedButton() const { return btnAdvanced_; }
    QWidget* AdvancedPanel() const { return advanced_; }
    QPushButton* ShowUidButton() const { return btnShowUid_; }
    QPushButton* GetStatusButton() const { return btnStatus_; }

    // The configuration the dialog saves into on "Сохранить".
    TVimoTermConfig* Target = nullptr;

private:
    // IVimoSetupUi
    bool Ask(const std::string& text) override;
    void Inform(const std::string& text) override;
    void Warn(const std::string& title, const std::string& text) override;
    void ShowInfo(const std::string& text) override;
    void RunMenuUpgrade() override;

    void FromModel();
    void ToModel();
    void UpdateState();
    void Run(const std::function<void(TVimoTermConfigModel&, IVimoSetupUi&)>& action);
    void Focus(const EVimoSetupInput& e);

    TVimoTermConfigModel& model_;
    QTabWidget* tabs_;
    QLineEdit* port_;
    QComboBox* channel_;
    QSpinBox* address_;
    QLineEdit* uid_;
    QWidget* advanced_;
    QPushButton* btnAdvanced_;
    QPushButton* btnShowUid_;
    QPushButton* btnGetAddress_;
    QPushButton* btnSetAddress_;
    QPushButton* btnStatus_;
    QLineEdit* pumps_;
    QComboBox* method_;
    QWidget* keySheet_;
    QWidget* digitSheet_;
    std::array<QComboBox*, 4> keyProducts_{};
    std::array<QComboBox*, 9> digitProducts_{};
    std::array<QLineEdit*, 9> digitTexts_{};
    QComboBox* preset_;
    QLineEdit* maxVolume_;
    QLineEdit* maxAmount_;
    QCheckBox* silentRefund_;
    QCheckBox* printCardCheck_;
    QCheckBox* printDelayed_;
    QLineEdit* menuVersion_;
    QPushButton* btnSave_;
    // Set while the fields are filled from the model: their change signals
    // must not write half-filled fields back.
    bool loading_ = false;
};

// Runs the setup dialog modally: true when saved into the configuration.
bool SetupVimoTermConfig(TVimoTermConfig& config, const terminals::TProductList& products);
// Registers the windows with the library's SetupTerm.
void InstallVimoSetupWindows();

}  // namespace vimo
