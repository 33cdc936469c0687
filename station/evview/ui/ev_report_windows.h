// The journal reports' windows over the logic of station/evview: the wait
// window a collector reports to ("Подождите..."), the shift chooser ("Выбор
// периода с точностью до смены"), the indexing progress window, the period
// dialog; and the report module installed for the program's life with its
// four main-menu commands.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "station/evview/ev_commands.h"
#include "station/evview/ev_windows.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace station {
class TData;
}

namespace station::ui {

class TEvWaitForm : public QDialog {
    Q_OBJECT
public:
    TEvWaitForm(ev::TWaitFormLogic& logic, QWidget* parent = nullptr);
    ~TEvWaitForm() override;

    // Modal until the collector finished (true) or the operator cancelled.
    bool Run();

    QLabel* Title() const { return title_; }
    QLineEdit* SecondLine() const { return second_; }
    QPlainTextEdit* Detail() const { return detail_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Refresh();

    ev::TWaitFormLogic& logic_;
    QLabel* title_;
    QLineEdit* second_;
    QPlainTextEdit* detail_;
    QPushButton* cancel_;
};

class TRelaysChooserForm : public QDialog {
    Q_OBJECT
public:
    TRelaysChooserForm(ev::TRelaysChooserLogic& logic, QWidget* parent = nullptr);

    QTableWidget* StartGrid() const { return start_; }
    QTableWidget* EndGrid() const { return end_; }
    QLabel* PeriodLabel() const { return period_; }
    QPushButton* OkButton() const { return ok_; }

private:
    ev::TRelaysChooserLogic& logic_;
    QTableWidget* start_;
    QTableWidget* end_;
    QLabel* period_;
    QPushButton* ok_;
};

// The indexing progress window: shown while the index is brought up to
// date, not modal.
class TEvProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TEvProgressForm(ev::TProgressFormLogic& logic, QWidget* parent = nullptr);
    QProgressBar* Bar() const { return bar_; }

private:
    void Refresh();

    ev::TProgressFormLogic& logic_;
    QProgressBar* bar_;
};

// The period dialog of the period prompter: begin and end, with or
// without times.
class TEvPeriodDialog : public QDialog {
    Q_OBJECT
public:
    TEvPeriodDialog(ev::TPeriodPrompter& prompter, const std::string& caption, QWidget* parent = nullptr);
    QDateTimeEdit* BeginEdit() const { return begin_; }
    QDateTimeEdit* EndEdit() const { return end_; }
    QPushButton* OkButton() const { return ok_; }

private:
    ev::TPeriodPrompter& prompter_;
    QDateTimeEdit* begin_;
    QDateTimeEdit* end_;
    QPushButton* ok_;
};

// The report module for the program's life, with its windows; the period
// prompter asks through TEvPeriodDialog meanwhile.
class TEvReportsInstalled {
public:
    TEvReportsInstalled(TData& data, QWidget* parent);
    ~TEvReportsInstalled();
    TEvReportsInstalled(const TEvReportsInstalled&) = delete;
    TEvReportsInstalled& operator=(const TEvReportsInstalled&) = delete;

    // The host of the main menu's commands: the station's journal and
    // index, the progress window, the module's operations.
    ev::TEvCommandHost CommandHost();

private:
    TData& data_;
    QWidget* parent_;
    ev::TProgressFormLogic progress_;
    std::unique_ptr<TEvProgressForm> progressForm_;
    std::unique_ptr<ev::TevReports> reports_;
};

// The four menu commands' operation on the program's module.
void RunEvReportOperation(ev::TEvReportCommand command, const ev::TEvReportPeriod& period,
                          const std::string& periodText);

}  // namespace station::ui
