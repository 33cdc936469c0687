// TAddTermForm "Добавление картридера/терминала": the driver, the name shown
// to the station's users and the workstation of a new card terminal, over
// configurator/app/add_term_logic.
#pragma once

#include <QDialog>

#include "configurator/app/add_term_logic.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace configurator {

class TAddTermForm : public QDialog {
    Q_OBJECT
public:
    TAddTermForm(TAddTermLogic& logic, terminals::TCardReaderDriverManager& drivers, QWidget* parent = nullptr);

    QTableWidget* GridDrivers() const { return grid_; }
    QLineEdit* UserTermNameEdit() const { return name_; }
    QComboBox* Workstations() const { return workstations_; }
    QWidget* WorkstationPanel() const { return panel_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Ok();

    TAddTermLogic& logic_;
    terminals::TCardReaderDriverManager& drivers_;
    QTableWidget* grid_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* workstations_ = nullptr;
    QWidget* panel_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace configurator
