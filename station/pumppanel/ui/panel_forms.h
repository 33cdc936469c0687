// The remaining pump panel windows, each thin over its logic in
// station/pumppanel: the crew editor ("Состав смены"), the pump counters
// ("Счетчики ТРК") and the price pylon panel ("Управление стеллой").
#pragma once

#include <QDialog>

#include "station/pumppanel/counter_correction.h"
#include "station/pumppanel/shift_opening.h"
#include "station/pumppanel/stella_panel.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace station::ui {

class TRelCompEditor : public QDialog {
    Q_OBJECT
public:
    TRelCompEditor(pumppanel::TCrewEditor& logic, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    // "&Добавить" with the operator chosen for the new row.
    void AddOperator(std::int32_t id);
    QPushButton* AddButton() const { return add_; }
    QPushButton* OkButton() const { return ok_; }
    // The operator list of the row being added, nullptr when none is.
    QComboBox* PendingRow() const { return pending_; }

private:
    void ShowRows();
    // "&Добавить": the pending row first, then a new one with the operator
    // list open on it.
    void AddRow();
    // Takes the pending row's operator into the crew; false (with the
    // refusal shown) when none is chosen.
    bool PostPending();
    pumppanel::TCrewEditor& logic_;
    QTableWidget* grid_;
    QPushButton* add_;
    QPushButton* ok_;
    QComboBox* pending_ = nullptr;
};

// Asks the kind of a correction and the administrator's yes over the limit
// with the station's question boxes.
class TCorrectionQuestions : public pumppanel::ICorrectionQuestions {
public:
    std::optional<pumppanel::TCorrectionKind> AskKind(bool adminMode) override;
    bool AllowOverLimit(double displayLimit) override;
};

class TCounterCorrectionForm : public QDialog {
    Q_OBJECT
public:
    TCounterCorrectionForm(pumppanel::TCounterCorrection& logic, pumppanel::ICorrectionQuestions& questions,
                           QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QPushButton* OkButton() const { return ok_; }
    void ShowRows();

private:
    bool TakeGrid();
    void Ok();
    // An entered counter: the row's correction and its sum follow it.
    void CounterEdited(int row);
    pumppanel::TCounterCorrection& logic_;
    pumppanel::ICorrectionQuestions& questions_;
    QTableWidget* grid_;
    QPushButton* ok_;
    bool showing_ = false;
};

class TStellaControlPanel : public QDialog {
    Q_OBJECT
public:
    TStellaControlPanel(pumppanel::TStellaPanel& logic, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QLabel* StateLabel() const { return state_; }
    QPushButton* ReadButton() const { return read_; }
    QPushButton* CloseButton() const { return close_; }
    // The two section states a row's unit has ("Индикаторы доп.
    // секций|Доп.символ" and "|Тип топлива"), each a choice list; nullptr
    // for a unit without that section.
    QComboBox* IconSectionBox(int row) const;
    QComboBox* FuelSectionBox(int row) const;
    // Re-evaluates the actions and the display (every idle pass).
    void Follow();
    void reject() override;

private:
    void ShowRows();
    // The row's section choice lists, made once for its unit; a choice
    // goes into the unit, which "Записать все..." writes.
    void ShowSections(int row, pumppanel::TStellaUnit& unit);
    pumppanel::TStellaPanel& logic_;
    QTableWidget* grid_;
    QLabel* state_;
    QPushButton* read_;
    QPushButton* writeAll_;
    QPushButton* prices_;
    QPushButton* abort_;
    QPushButton* close_;
    QTimer* blink_;
};

}  // namespace station::ui
