// The fuel inventory schedule's frames: TTimeKeyEditFrame edits one time
// key (a single moment or a periodic one), TFuelInvFrame lists the
// schedule's rows. Their rules are configurator/app/fuel_inventory_logic;
// each runs alone in the frame host dialog (TProtoFrame), whose OK the
// frame may refuse.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "configurator/app/fuel_inventory_logic.h"
#include "configurator/app/ui/proto_frame.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimeEdit;

namespace configurator {

class TChangeMarks;

class TTimeKeyEditFrame : public TProtoFrame {
    Q_OBJECT
public:
    explicit TTimeKeyEditFrame(QWidget* parent = nullptr);
    // The dialog's OK takes the key of the controls (AcceptKey).
    void DialogOk() override { AcceptKey(); }

    std::int32_t EditedKey = 0;
    void LoadKeyIntoControls(std::int32_t key);
    // The key of the controls into EditedKey; raises the silent abort
    // after showing what is wrong.
    void AcceptKey();

    QTimeEdit* TimeEdit() const { return timeEdit_; }
    QTabWidget* Pages() const { return pages_; }
    QComboBox* PeriodNames() const { return cbPeriodNames_; }
    QComboBox* SubPicker() const { return cbSubPicker_; }
    QLabel* SubPickerLabel() const { return subPickerLabel_; }
    QLineEdit* DayEdit() const { return dayEdit_; }
    QDateEdit* DatePicker() const { return dtpDateTime_; }

private:
    void ReadControls();
    void ShowControls();
    void AdaptPeriodControls();

    TTimeKeyEditLogic logic_;
    bool showing_ = false;
    QTimeEdit* timeEdit_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QComboBox* cbPeriodNames_ = nullptr;
    QLabel* subPickerLabel_ = nullptr;
    QComboBox* cbSubPicker_ = nullptr;
    QLabel* dayLabel_ = nullptr;
    QLineEdit* dayEdit_ = nullptr;
    QDateEdit* dtpDateTime_ = nullptr;
};

// "Время инвентаризации": a key in the editor frame; a zero key starts as
// every month on the 1st at 0:00. True and the new key on OK.
bool EditTimeKey(QWidget* parent, std::int32_t& key);

class TFuelInvFrame : public TProtoFrame {
    Q_OBJECT
public:
    explicit TFuelInvFrame(QWidget* parent = nullptr);
    // The dialog's OK stores the schedule with these marks; none (a
    // configurator that only shows the station) stores nothing.
    TChangeMarks* DialogMarks = nullptr;
    void DialogOk() override
    {
        if (DialogMarks)
            SaveSchedule(*DialogMarks);
    }

    // The stored schedule of all stations; read-only leaves only browsing.
    void LoadSchedule(bool readOnly);
    // Replaces the stored schedule with the frame's rows.
    void SaveSchedule(TChangeMarks& marks);

    // A new row: asks its key; false when cancelled or refused (shown).
    bool AddRow();
    bool ChangeKey(int row);
    void DeleteRow(int row);
    void SetInventoryType(int row, int type);
    void SetEnabled(int row, bool enabled);
    void SetHideExpired(bool hide);

    const std::vector<TFuelInvRow>& Rows() const { return rows_; }
    QTableWidget* Grid() const { return grid_; }
    QCheckBox* HideExpired() const { return cbHideExpired_; }
    QPushButton* ChangeScheduleButton() const { return btnChangeFuelInvSchedule_; }
    // "Изменить график"; the button shows only once this is given.
    void SetOnChangeSchedule(std::function<void()> change);
    // Asks a key (EditTimeKey by default).
    std::function<bool(std::int32_t& key)> AskKey;
    // The current time for "Скрыть устаревшие" (rtl::Now by default).
    std::function<rtl::TDateTime()> Now;

private:
    bool Store(int index, const TFuelInvRow& row);
    void ShowRows();

    std::vector<TFuelInvRow> rows_;
    bool readOnly_ = false;
    bool showing_ = false;
    QTableWidget* grid_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnDelete_ = nullptr;
    QPushButton* btnChangeFuelInvSchedule_ = nullptr;
    QCheckBox* cbHideExpired_ = nullptr;
    std::function<void()> onChangeSchedule_;
};

}  // namespace configurator
