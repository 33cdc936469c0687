// The small operator windows over the logic of station/app/operator_dialogs:
// the cash collection entry "Инкассация"; and the workstation's shift
// dialogs, which are the shift windows plus the collection entry. The
// database backup window is data/archive/ui/backup_db_form.h.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "station/app/main_menu_logic.h"
#include "station/app/operator_dialogs.h"
#include "station/data/shift_services.h"

class QLabel;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace db {
class IDeskConnection;
}
namespace data {
class TEventLog;
}

namespace station {
class TData;
}

namespace station::ui {

class TCollectionEntryForm : public QDialog {
    Q_OBJECT
public:
    TCollectionEntryForm(rtl::Currency cash, rtl::Currency bankTotal, rtl::Currency firmTotal,
                         QWidget* parent = nullptr);
    QLineEdit* AmountEntry() const { return amount_; }
    QLineEdit* BagEntry() const { return bag_; }
    QRadioButton* ToFirm() const { return toFirm_; }
    QPushButton* OkButton() const { return ok_; }
    // The checked entry after OK.
    const std::optional<TCollectionEntry>& Entry() const { return entry_; }

private:
    void Ok();
    rtl::Currency cash_, bankTotal_, firmTotal_;
    QLineEdit* amount_;
    QLineEdit* bag_;
    QRadioButton* toBank_;
    QRadioButton* toFirm_;
    QPushButton* ok_;
    std::optional<TCollectionEntry> entry_;
};

// The shift windows as the data module asks for them, with the collection
// entry in its place (kind 1: to the firm, 0: to the bank; the comment is
// the bag number).
class TWorkstationDialogs final : public IShiftDialogs {
public:
    TWorkstationDialogs(IShiftDialogs& shiftWindows, QWidget* parent) : shift_(shiftWindows), parent_(parent) {}
    bool NewShift() override { return shift_.NewShift(); }
    bool CloseShift() override { return shift_.CloseShift(); }
    bool Collection(Currency collections, Currency toBank, Currency drawer, int& kind, Currency& amount,
                    std::string& comment) override;
    int CheckDateTime() override { return shift_.CheckDateTime(); }
    void EditComputerClock() override { shift_.EditComputerClock(); }
    int EcrClockChoice(const std::string& text, bool clockChange) override
    {
        return shift_.EcrClockChoice(text, clockChange);
    }
    void WithWaitMessage(const std::string& text, const std::function<void()>& step) override;

private:
    IShiftDialogs& shift_;
    QWidget* parent_;
};

// "Подключение ТРК": a row per pump that is not out of service for good
// ("ТРК" its fuelling point, "НП" its fuel, "Подключена" "Да"/"Нет" to
// change); Chosen() after OK: the pumps of the rows switched on.
class TPumpOnOffForm : public QDialog {
    Q_OBJECT
public:
    TPumpOnOffForm(const std::vector<TPumpOnOffState>& pumps, QWidget* parent = nullptr);
    std::set<std::int32_t> Chosen() const;
    QTableWidget* Grid() const { return grid_; }
    // Switches the row's pump on or off as a click on its "Подключена" does.
    void SetOnLine(int row, bool on);

private:
    QTableWidget* grid_;
};

// "Выбор оператора": the operators of jobs 0 and 1 by name, the shift's
// first operator chosen; on OK a different choice becomes the first
// operator (ChooseFirstOperator) and the relay row is written.
class TOperatorSelDialog : public QDialog {
    Q_OBJECT
public:
    TOperatorSelDialog(TData& data, QWidget* parent = nullptr);
    QComboBox* Operators() const { return operators_; }
    QPushButton* OkButton() const { return ok_; }

private:
    void Ok();
    TData& data_;
    QComboBox* operators_;
    QPushButton* ok_;
};

}  // namespace station::ui
