// TMifareReaderConfigForm ("Конфигурация считывателя карт") over
// configurator/app/mifare_reader_config, with the maker terminal's options
// under the reader settings when it is opened for one.
// RegisterNrTermSetupDialog makes it the built-in maker driver's set-up.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "configurator/app/check_params_logic.h"
#include "configurator/app/mifare_reader_config.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QSpinBox;

namespace configurator {

class TCheckParamsForm;

class TMifareReaderConfigForm : public QDialog {
    Q_OBJECT
public:
    TMifareReaderConfigForm(TMifareReaderConfig& config, QWidget* parent = nullptr);
    ~TMifareReaderConfigForm() override;
    QComboBox* Kind() const { return kind_; }
    QSpinBox* Port() const { return port_; }
    QComboBox* Speed() const { return speed_; }
    QLineEdit* FreeText() const { return freeText_; }
    QPushButton* SearchButton() const { return search_; }
    QPushButton* OkButton() const { return ok_; }
    // "Настройка...": the receipt's items (with the terminal's options only).
    QPushButton* CheckParamsButton() const { return btnCheckParams_; }
    TCheckParamsForm* CheckParams() const { return checkParams_; }
    // The terminal's option boxes in the order of TNrTermOptions::Names.
    const std::vector<QCheckBox*>& OptionBoxes() const { return flags_; }
    // The search (absent: the RFR search of the computer's ports), told of
    // each port it tries; the window shows the port and may stop it.
    std::function<std::vector<std::pair<std::int32_t, std::int32_t>>(const TReaderSearchProgress& progress)> find;
    // The search's progress window while it runs; nullptr otherwise.
    QProgressDialog* SearchProgress() const { return progress_; }

private:
    void Take();
    TMifareReaderConfig& config_;
    QProgressDialog* progress_ = nullptr;
    QComboBox* kind_ = nullptr;
    QSpinBox* port_ = nullptr;
    QComboBox* speed_ = nullptr;
    QLineEdit* freeText_ = nullptr;
    QPushButton* search_ = nullptr;
    QPushButton* ok_ = nullptr;
    std::vector<QCheckBox*> flags_;
    QSpinBox* wct_ = nullptr;
    std::unique_ptr<TCheckParamsLogic> checkParamsLogic_;
    TCheckParamsForm* checkParams_ = nullptr;
    QPushButton* btnCheckParams_ = nullptr;
};

// EditReaderParams: the dialog over the string; true on OK with the new one.
bool EditReaderParams(std::string& params, bool withTerminalOptions, QWidget* parent = nullptr);
// The built-in maker driver's SetupTerm opens the dialog with the options.
void RegisterNrTermSetupDialog();

}  // namespace configurator
