// TVimoVidConfigForm "Конфигурация ИТС \"ВИМО\"": the Vimo identification
// terminals of the station, one grid row a terminal, and their common
// options, over configurator/app's vimo_vid_config. It is the set-up of
// vehicle identification driver type 3, which the configurator registers
// at its start for the driver parameters button.
#pragma once

#include <QDialog>

#include <functional>

#include "configurator/app/vimo_vid_config.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace configurator {

class TDM;

class TVimoVidConfigForm : public QDialog {
public:
    TVimoVidConfigForm(TVimoVidConfigLogic& logic, QWidget* parent = nullptr);

    QTableWidget* Grid() const { return grid_; }
    QCheckBox* BothCardsBox() const { return bothCards_; }
    QCheckBox* NoModeBox() const { return noMode_; }
    QSpinBox* IdLengthEdit() const { return idLength_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* SaveButton() const { return save_; }
    // The list of a row's cell: column 1 COM, 2 channel, 6..9 the keys.
    QComboBox* CellList(int row, int column) const;

    // The texts saved (valid once the form was accepted).
    const std::string& List() const { return list_; }
    const std::string& Params() const { return params_; }

private:
    void AddRow(const devices::TVimoVidConfig& row);
    void Renumber();
    void Save();

    TVimoVidConfigLogic& logic_;
    QTableWidget* grid_;
    QCheckBox *bothCards_, *noMode_;
    QSpinBox* idLength_;
    QPushButton *add_, *delete_, *save_;
    std::string list_, params_;
};

// The dialog as driver type 3's set-up, over the data module's network
// channel devices; run shows it and answers its result (the form's exec
// unless a test drives it).
void RegisterVimoVidConfigForm(TDM& dm, std::function<int(TVimoVidConfigForm&)> run = {});
void UnregisterVimoVidConfigForm();

}  // namespace configurator
