// The cash windows over station/pumppanel/cash_windows.h: the deposit
// ("Внесение денег"), the transfer to the safe ("Перенос денег в сейф"),
// the work-time table ("Заполнение табеля рабочего времени") and its
// record ("Изменение записи табеля"). A refused entry shows its error and
// puts the focus on the offending cell or edit.
#pragma once

#include <QDialog>
#include <functional>

#include "station/pumppanel/cash_windows.h"

class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QTableWidget;

namespace station::ui {

class TCashIncomeForm : public QDialog {
    Q_OBJECT
public:
    TCashIncomeForm(pumppanel::TCashIncome& logic, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    QPushButton* OkButton() const { return ok_; }
    void Apply();

private:
    pumppanel::TCashIncome& logic_;
    QTableWidget* grid_;
    QPushButton* ok_;
};

class TMoneyBoxToSafeTransferForm : public QDialog {
    Q_OBJECT
public:
    explicit TMoneyBoxToSafeTransferForm(QWidget* parent = nullptr);
    // Fills the window for the amounts (the modal run is the caller's).
    void Prepare(rtl::Currency moneyInSafe, rtl::Currency cashInDrawer);
    rtl::Currency TransferAmount() const { return amount_; }
    QLineEdit* Entry() const { return entry_; }
    QPushButton* OkButton() const { return ok_; }
    QLabel* BoxLabel() const { return box_; }

private:
    void Ok();
    pumppanel::TSafeTransfer transfer_;
    rtl::Currency amount_;
    QLabel* box_;
    QLabel* safe_;
    QLineEdit* entry_;
    QPushButton* ok_;
};

class TWorkTableRecordEditForm : public QDialog {
    Q_OBJECT
public:
    // editedPersId: the record's own person, -1 for a new record.
    TWorkTableRecordEditForm(pumppanel::TWorkTimeTable& table, std::int32_t editedPersId, std::int32_t minutes,
                             QWidget* parent = nullptr);
    QComboBox* Person() const { return person_; }
    QLineEdit* Time() const { return time_; }
    QPushButton* OkButton() const { return ok_; }
    std::int32_t PersId() const { return persId_; }
    std::int32_t Minutes() const { return minutes_; }

private:
    void Ok();
    pumppanel::TWorkTimeTable& table_;
    std::int32_t editedPersId_;
    std::int32_t persId_ = 0, minutes_ = 0;
    QComboBox* person_;
    QLineEdit* time_;
    QPushButton* ok_;
};

// The record window for a new record (editedPersId -1) or a change; true
// on OK with the person and minutes replaced.
bool EditWorkTableRecord(pumppanel::TWorkTimeTable& table, std::int32_t editedPersId, std::int32_t& persId,
                         std::int32_t& minutes, QWidget* parent);

class TWorkTimeEditForm : public QDialog {
    Q_OBJECT
public:
    TWorkTimeEditForm(pumppanel::TWorkTimeTable& table, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    // "Добавить" (Insert, Space), "Изменить" (Enter), "Удалить".
    void AddRecord();
    void ChangeRecord();
    void DeleteRecord();
    void ShowRows();
    // The record window; EditWorkTableRecord unless replaced (tests).
    std::function<bool(std::int32_t editedPersId, std::int32_t& persId, std::int32_t& minutes)> editRecord;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    pumppanel::TWorkTimeTable& table_;
    QTableWidget* grid_;
    std::vector<pumppanel::TWorkTimeRecord> records_;
};

// "Заполнение табеля рабочего времени", modal.
void ShowWorkTimeTable(station::TData& data, QWidget* parent);
// "Внесение денег", modal; true when it ended with OK.
bool ShowCashIncome(station::TData& data, QWidget* parent);

}  // namespace station::ui
