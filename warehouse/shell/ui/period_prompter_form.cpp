/*
 * Runs the modal window in which the user picks a day, year, month, quarter or interval, with
 * optional times. Run loads a TPeriodPages into the editors, waits for the dialog and reads the
 * editors back into the caller's object. OK passes the same pages to FinishPrompt, and the window
 * closes as accepted only if that answer is accepted. InstallPeriodPrompterWindow makes this
 * window the one that PeriodPrompter uses.
 */
#include "warehouse/shell/ui/period_prompter_form.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "platform/ui/message_dialog.h"

namespace warehouse {

namespace {

// Day 0 of TDateTime, whose whole part counts days and whose fraction is the time of day.
const QDate kDayZero(1899, 12, 30);

// The floor drops the time of day: 1.75 becomes day 1, which is 31.12.1899. FromQDate goes the
// other way and gives whole days, so a time in the original value does not come back.
QDate ToQDate(rtl::TDateTime t) { return kDayZero.addDays(static_cast<qint64>(std::floor(t.Value()))); }
rtl::TDateTime FromQDate(const QDate& d) { return rtl::TDateTime(static_cast<double>(kDayZero.daysTo(d))); }
QTime ToQTime(rtl::TDateTime t)
{
    const rtl::TimeParts p = rtl::DecodeTime(t);
    return QTime(p.hour, p.minute, p.second, p.msec);
}
rtl::TDateTime FromQTime(const QTime& t) { return rtl::EncodeTime(t.hour(), t.minute(), t.second(), t.msec()); }

QSpinBox* YearEdit(QWidget* parent)
{
    auto* e = new QSpinBox(parent);
    // The spin box clamps to this range, so a year outside it that Load sets is changed to the
    // nearest limit.
    e->setRange(kPeriodYearMin, kPeriodYearMax);
    return e;
}

QDateEdit* DateEdit(QWidget* parent)
{
    auto* e = new QDateEdit(parent);
    e->setCalendarPopup(true);
    e->setDisplayFormat("dd.MM.yyyy");
    return e;
}

}  // namespace

TPeriodPrompter::TPeriodPrompter(QWidget* parent) : TabstractFrmBaseForm(parent)
{
    setObjectName("PeriodPrompter");
    setWindowTitle("Выбор периода");
    auto* layout = new QVBoxLayout(this);
    pgcPeriodType = new QTabWidget(this);
    // Five short pages: every tab stays in sight, and the window widens to
    // them rather than hiding "День" behind scroll arrows.
    pgcPeriodType->setUsesScrollButtons(false);
    layout->addWidget(pgcPeriodType);

    // The order in which the tabs are added defines the page numbers that Load and Pages exchange:
    // day 0, year 1, month 2, quarter 3, interval 4. Moving a tab would change the meaning of
    // TPeriodPages::page. The pages are made without a parent because addTab takes them over.
    auto* day = new QWidget;
    auto* dayLayout = new QFormLayout(day);
    dayEdit = DateEdit(day);
    dayLayout->addRow(dayEdit);
    pgcPeriodType->addTab(day, "День");

    auto* year = new QWidget;
    auto* yearLayout = new QFormLayout(year);
    yrEdit = YearEdit(year);
    yearLayout->addRow(yrEdit);
    pgcPeriodType->addTab(year, "Год");

    auto* month = new QWidget;
    auto* monthLayout = new QHBoxLayout(month);
    monCombo = new QComboBox(month);
    // The month travels as the zero-based position in this list, so index 2 is the third name. The
    // quarter works alike, with 0 for "I Квартал".
    for (const std::string& name : rtl::DefaultFormatSettings().longMonthNames)
        monCombo->addItem(QString::fromStdString(name));
    monYrEdit = YearEdit(month);
    monthLayout->addWidget(monCombo);
    monthLayout->addWidget(monYrEdit);
    pgcPeriodType->addTab(month, "Месяц");

    auto* quarter = new QWidget;
    auto* quarterLayout = new QHBoxLayout(quarter);
    quarterEdit = new QComboBox(quarter);
    quarterEdit->addItems({"I Квартал", "II Квартал", "III Квартал", "IV Квартал"});
    quarterYrEdit = YearEdit(quarter);
    quarterLayout->addWidget(quarterEdit);
    quarterLayout->addWidget(quarterYrEdit);
    pgcPeriodType->addTab(quarter, "Квартал");

    auto* interval = new QWidget;
    auto* intervalLayout = new QHBoxLayout(interval);
    intervalBegin = DateEdit(interval);
    intervalEnd = DateEdit(interval);
    intervalLayout->addWidget(new QLabel("c", interval));
    intervalLayout->addWidget(intervalBegin);
    intervalLayout->addWidget(new QLabel("по", interval));
    intervalLayout->addWidget(intervalEnd);
    pgcPeriodType->addTab(interval, "Интервал");

    // The pane belongs to the window and not to a tab, so the pages share one pair of times.
    timeSelPane = new QWidget(this);
    auto* timeLayout = new QHBoxLayout(timeSelPane);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    startTime = new QTimeEdit(timeSelPane);
    endTime = new QTimeEdit(timeSelPane);
    startTime->setDisplayFormat("HH:mm:ss");
    endTime->setDisplayFormat("HH:mm:ss");
    timeLayout->addWidget(new QLabel("с", timeSelPane));
    timeLayout->addWidget(startTime);
    timeLayout->addWidget(new QLabel("по", timeSelPane));
    timeLayout->addWidget(endTime);
    layout->addWidget(timeSelPane);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton("OK", this);
    okButton->setDefault(true);
    cancelButton = new QPushButton("Отмена", this);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    // A replaceable callback with the message box as its default. The title is read when the error
    // is shown, so it is the caption that Load has set.
    ShowError = [this](const std::string& text) {
        ui::MessageDialogSpec spec;
        spec.kind = ui::MessageKind::Error;
        spec.message = text;
        spec.caption = windowTitle().toStdString();
        spec.buttons = {"OK"};
        ui::ShowMessageDialog(spec);
    };
    connect(okButton, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the tabs are added, so building the window does not trigger it.
    connect(pgcPeriodType, &QTabWidget::currentChanged, this, [this] { ShowTimePane(); });
}

void TPeriodPrompter::Load(const TPeriodPages& p)
{
    // Stored first, because changing tabs below can call ShowTimePane, which reads
    // loaded_.withTime.
    loaded_ = p;
    setWindowTitle(QString::fromStdString(p.caption));
    setFixedHeight(p.withTime ? 180 : 160);
    // With onlyThisType set and page 2, the month tab alone stays visible; without it all five do.
    for (int i = 0; i < pgcPeriodType->count(); ++i)
        pgcPeriodType->setTabVisible(i, !p.onlyThisType || i == p.page);
    // Comes after the loop, since hiding the current tab makes QTabWidget move to another one.
    pgcPeriodType->setCurrentIndex(p.page);
    dayEdit->setDate(ToQDate(p.day));
    yrEdit->setValue(p.year);
    monYrEdit->setValue(p.monthYear);
    monCombo->setCurrentIndex(p.month);
    quarterYrEdit->setValue(p.quarterYear);
    quarterEdit->setCurrentIndex(p.quarter);
    intervalBegin->setDate(ToQDate(p.intervalBegin));
    intervalEnd->setDate(ToQDate(p.intervalEnd));
    startTime->setTime(ToQTime(p.startTime));
    endTime->setTime(ToQTime(p.endTime));
    // Needed as well as the signal, which is not sent when the page was already the current one.
    ShowTimePane();
}

TPeriodPages TPeriodPrompter::Pages() const
{
    // Starts from the loaded copy, so the fields that have no editor here, such as caption and
    // withTime, come back unchanged.
    TPeriodPages p = loaded_;
    p.page = pgcPeriodType->currentIndex();
    p.day = FromQDate(dayEdit->date());
    p.year = yrEdit->value();
    p.monthYear = monYrEdit->value();
    p.month = monCombo->currentIndex();
    p.quarterYear = quarterYrEdit->value();
    p.quarter = quarterEdit->currentIndex();
    p.intervalBegin = FromQDate(intervalBegin->date());
    p.intervalEnd = FromQDate(intervalEnd->date());
    p.startTime = FromQTime(startTime->time());
    p.endTime = FromQTime(endTime->time());
    return p;
}

void TPeriodPrompter::ShowTimePane()
{
    timeSelPane->setVisible(TimePaneVisible(pgcPeriodType->currentIndex(), loaded_.withTime));
}

void TPeriodPrompter::OkClicked()
{
    // The answer is kept even when it is refused: the error is shown, the window stays open and
    // the user can correct the input and press OK again.
    answer_ = FinishPrompt(Pages());
    if (!answer_.accepted) {
        if (ShowError)
            ShowError(answer_.error);
        return;
    }
    accept();
}

// The pages are written back after a cancel too, so the caller gets what was last entered and must
// look at the result to know if it was confirmed. After a refused OK followed by a cancel, answer
// holds the refused answer.
bool TPeriodPrompter::Run(TPeriodPages& pages, TPeriodAnswer& answer)
{
    Load(pages);
    const bool ok = exec() == QDialog::Accepted && answer_.accepted;
    pages = Pages();
    answer = answer_;
    return ok;
}

void InstallPeriodPrompterWindow()
{
    PeriodPrompter().SetWindow([](TPeriodPages& pages, TPeriodAnswer& answer) {
        // A new window is built for each prompt, so no input or answer is left over from an
        // earlier one.
        TPeriodPrompter window;
        return window.Run(pages, answer);
    });
}

}  // namespace warehouse
