// The pump status grid in the main window's MDI area: one row per fuelling
// point, and a cash dose entry that starts the selected point's pump.
#pragma once

#include <QWidget>

#include "devices/pumps/forecourt.h"

class QTableWidget;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QLabel;

namespace station::ui {

class TPumpGridForm : public QWidget {
    Q_OBJECT
public:
    explicit TPumpGridForm(pumps::TForecourt& forecourt, QWidget* parent = nullptr);

    // Reads the pumps again into the rows.
    void Refresh();
    // The selected row's fuelling point, -1 none.
    std::int32_t SelectedFuelingPoint() const;
    void SelectFuelingPoint(std::int32_t fp);

    QTableWidget* Grid() const { return grid_; }
    QLineEdit* DoseEdit() const { return dose_; }
    QRadioButton* ByLitres() const { return byLitres_; }
    QRadioButton* ByMoney() const { return byMoney_; }
    QPushButton* StartButton() const { return start_; }
    QLabel* Message() const { return message_; }

private:
    void StartClicked();

    pumps::TForecourt& fc_;
    QTableWidget* grid_;
    QLineEdit* dose_;
    QRadioButton* byLitres_;
    QRadioButton* byMoney_;
    QPushButton* start_;
    QLabel* message_;
};

}  // namespace station::ui
