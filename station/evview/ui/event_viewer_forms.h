// The event windows over the logic of station/evview: the journal viewer
// ("Просмотр событий"), the current shift's events ("События за смену"),
// the event filter dialog and the search dialog.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "station/evview/current_events.h"
#include "station/evview/event_viewer.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimer;

namespace station {
class TData;
}

namespace station::ui {

class TShownEventsModel;

class TEventFilterForm : public QDialog {
    Q_OBJECT
public:
    TEventFilterForm(ev::TEventFilterLogic& logic, QWidget* parent = nullptr);
    // Shows the stored filter and runs modally; true on OK.
    bool Run();
    QListWidget* EventList() const { return list_; }
    QButtonGroup* ObjectGroup() const { return objects_; }
    QPlainTextEdit* NumbersMemo() const { return numbers_; }
    QGroupBox* NumbersBox() const { return numbersBox_; }
    void Refresh();

private:
    ev::TEventFilterLogic& logic_;
    QListWidget* list_;
    QButtonGroup* objects_;
    QPlainTextEdit* numbers_;
    QGroupBox* numbersBox_;
    bool refreshing_ = false;
};

// The program's filter dialog logic (the settings value under the user's
// key), made on first use.
ev::TEventFilterLogic& EventFilter();

// "Поиск события": by row number or by date and time; true on OK.
bool FindEvent(QWidget* owner, bool& byRow, double& value);

class TEvViewerForm : public QDialog {
    Q_OBJECT
public:
    // reports: the menu's report commands (fuel sale lists and the
    // detailed report); absent: none.
    TEvViewerForm(ev::TEvViewerLogic& logic, std::function<void(const std::string& item)> report,
                  QWidget* parent = nullptr);
    QTableWidget* RelayGrid() const { return relays_; }
    // The events' grid asks the logic for the rows it shows.
    QTableView* EventGrid() const { return events_; }
    QPlainTextEdit* DescriptionMemo() const { return memo_; }
    QComboBox* QuickFilter() const { return quick_; }
    // Everything shown again from the logic.
    void Refresh();
    void ShowDescription();
    // The period the shared prompter holds now: the shift list follows it.
    void ApplyPromptedPeriod();

private:
    ev::TEvViewerLogic& logic_;
    QTableWidget* relays_;
    QTableView* events_;
    TShownEventsModel* eventRows_;
    QPlainTextEdit* memo_;
    QComboBox* quick_;
    QTimer* relayTimer_;
    bool refreshing_ = false;
};

class TCurEventsForm : public QDialog {
    Q_OBJECT
public:
    TCurEventsForm(ev::TCurEventsLogic& logic, QWidget* parent = nullptr);
    QTableWidget* EventGrid() const { return events_; }
    QPlainTextEdit* DescriptionMemo() const { return memo_; }
    QLabel* CountLabel() const { return count_; }
    QComboBox* QuickFilter() const { return quick_; }
    void Refresh();
    // Shown over the whole work area of its screen: sized to it first, for
    // window managers that keep a dialog's size when asked to maximize it.
    void ShowMaximized();

private:
    void ShowDescription();
    ev::TCurEventsLogic& logic_;
    QTableWidget* events_;
    QPlainTextEdit* memo_;
    QLabel* count_;
    QComboBox* quick_;
    bool refreshing_ = false;
};

// The main menu's "События": the viewer over the station's journal, unless
// one is open; shows nothing when the journal or its index cannot be
// loaded.
void OpenEventViewer(TData& data, const ev::TEvJournalSettings& journal, QWidget* parent);
// A period chosen with notice: every shown viewer takes it.
void ApplyPeriodToOpenViewers();
// "События за смену": the view check, then the window (not modal).
void ShowCurrentShiftEvents(
    TData& data, std::function<std::unique_ptr<data::TEventStreamEnumeration>(bool previous)> shiftRecords,
    QWidget* parent);
// The installation's default view password (a setting; five characters).
std::string DefaultViewPassword();

}  // namespace station::ui
