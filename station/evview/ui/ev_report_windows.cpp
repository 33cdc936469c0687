// The journal reports' windows and the report module's installation.
#include "station/evview/ui/ev_report_windows.h"
#include "station/evview/ui/event_viewer_forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/install_folders.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/data/station_data.h"
#include "station/evview/station_report_services.h"
#include "station/evview/ui/analyser_params_form.h"

namespace station::ui {

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

QDateTime ToQt(rtl::TDateTime t)
{
    // std::tm counts years from 1900 and months from 0, while QDate takes plain numbers: tm_year
    // 124 with tm_mon 0 becomes January 2024.
    const std::tm tm = rtl::ToBrokenDown(t);
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec));
}

rtl::TDateTime FromQt(const QDateTime& q)
{
    // Milliseconds are dropped: 14:30:15.700 in the edit is returned as 14:30:15.
    return rtl::EncodeDateTime(q.date().year(), q.date().month(), q.date().day(), q.time().hour(), q.time().minute(),
                               q.time().second(), 0);
}

}  // namespace

// ---- TEvWaitForm ----

TEvWaitForm::TEvWaitForm(ev::TWaitFormLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setWindowFlags(windowFlags() | Qt::Tool);
    title_ = new QLabel(this);
    // The title is read as rich text, so markup characters in the logic's Title() act as markup
    // and are not shown literally.
    title_->setTextFormat(Qt::RichText);
    second_ = new QLineEdit(this);
    second_->setReadOnly(true);
    second_->setFrame(false);
    detail_ = new QPlainTextEdit(this);
    detail_->setReadOnly(true);
    cancel_ = new QPushButton("Отмена", this);
    cancel_->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(second_);
    layout->addWidget(detail_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { logic_.CancelClick(); });
    logic_.onChanged = [this] { Refresh(); };
    // The logic decides when the window ends. QDialog::reject() is called by its qualified name
    // because this class's own reject() leads to CancelClick, which would send the request back to
    // the logic instead of closing the window.
    logic_.onEnd = [this] {
        if (logic_.Result() == ev::TWaitResult::Ok)
            accept();
        else
            QDialog::reject();
    };
    // Qt keeps override cursors on a stack, so each call with true needs a later call with false.
    // An unmatched one would leave the wait cursor over the whole application.
    logic_.onWaitCursor = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    Refresh();
}

TEvWaitForm::~TEvWaitForm()
{
    // The logic is held by reference and can outlive the form. Its callbacks capture this form, so
    // they are emptied before the widgets go.
    logic_.onChanged = nullptr;
    logic_.onEnd = nullptr;
    logic_.onWaitCursor = nullptr;
}

bool TEvWaitForm::Run()
{
    // FormClose runs here after the modal loop however it ended, and it may already have run from
    // closeEvent, so the logic has to accept it twice. True needs both an accepted dialog and an
    // Ok result.
    const int result = exec();
    logic_.FormClose();
    return result == QDialog::Accepted && logic_.Result() == ev::TWaitResult::Ok;
}

void TEvWaitForm::closeEvent(QCloseEvent* event)
{
    // The logic hears of the closing first. For a visible dialog the base handler then calls
    // reject(), which is overridden here and becomes a cancel request. If the window is still
    // visible after that, Qt ignores the close event.
    logic_.FormClose();
    QDialog::closeEvent(event);
}

void TEvWaitForm::reject()
{
    // Escape and the title bar's close are "Отмена".
    logic_.CancelClick();
}

void TEvWaitForm::Refresh()
{
    setWindowTitle(Q(logic_.Caption()));
    title_->setText(Q(logic_.Title()));
    second_->setText(Q(logic_.SecondLine()));
    detail_->setPlainText(Q(logic_.Detail()));
    // A line edit has a text cursor of its own and would not take the shape set on the form, so
    // the shape is set widget by widget. The casts give the braced list one element type.
    const Qt::CursorShape shape = logic_.Busy() ? Qt::WaitCursor : Qt::ArrowCursor;
    for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(second_), static_cast<QWidget*>(detail_),
                       static_cast<QWidget*>(this)})
        w->setCursor(shape);
}

// ---- TRelaysChooserForm ----

TRelaysChooserForm::TRelaysChooserForm(ev::TRelaysChooserLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(logic)
{
    setWindowTitle(ev::kChooserCaption);
    // Builds one of the two identical grids. A grid row number is also the index into
    // logic_.Relays(), and it goes back to the logic unchanged, so the grids must stay unsorted.
    auto makeGrid = [this](int current) {
        auto* grid = new QTableWidget(static_cast<int>(logic_.Relays().size()), 3, this);
        grid->setHorizontalHeaderLabels({"Смена", "Открыта", "Закрыта"});
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->verticalHeader()->hide();
        int row = 0;
        for (const ev::TChooserRelay& r : logic_.Relays()) {
            grid->setItem(row, 0, new QTableWidgetItem(QString::number(r.relayId)));
            grid->setItem(row, 1, new QTableWidgetItem(Q(rtl::FormatDateTime("ddddd t", r.startDateTime))));
            grid->setItem(row, 2, new QTableWidgetItem(Q(rtl::FormatDateTime("ddddd t", r.endDateTime))));
            ++row;
        }
        // A row outside the grid, such as -1 for no choice or any row of an empty list, leaves the
        // grid without a selection.
        if (current >= 0 && current < grid->rowCount())
            grid->selectRow(current);
        return grid;
    };
    start_ = makeGrid(logic_.StartRow());
    end_ = makeGrid(logic_.EndRow());
    period_ = new QLabel(Q(logic_.PeriodText()), this);
    ok_ = new QPushButton("OK", this);
    ok_->setDefault(true);
    auto* cancel = new QPushButton("Отмена", this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("В выбранный период попадает несколько смен.", this), 0, 0, 1, 2);
    layout->addWidget(new QLabel("Выберите начальную и конечную смены для формирования отчёта.", this), 1, 0, 1, 2);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel("Период:", this));
    periodRow->addWidget(period_);
    periodRow->addStretch();
    layout->addLayout(periodRow, 2, 0, 1, 2);
    layout->addWidget(new QLabel("Начальная смена:", this), 3, 0);
    layout->addWidget(new QLabel("Конечная смена:", this), 3, 1);
    layout->addWidget(start_, 4, 0);
    layout->addWidget(end_, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 5, 0, 1, 2);

    // Connected after makeGrid has selected the initial rows, so that selection is not reported
    // back to the logic as an operator's choice.
    connect(start_, &QTableWidget::currentCellChanged, this, [this](int row) { logic_.SetStartRow(row); });
    connect(end_, &QTableWidget::currentCellChanged, this, [this](int row) { logic_.SetEndRow(row); });
    // A handler the caller has already set is kept. This one captures nothing, so it may stay in
    // the logic after the form is gone.
    if (!logic_.onError)
        logic_.onError = [](const std::string& text, const std::string& caption) {
            core::ShowError(text, caption);
        };
    // When OkClick refuses the pair of shifts, the dialog stays open for another choice.
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (logic_.OkClick())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- TEvProgressForm ----

TEvProgressForm::TEvProgressForm(ev::TProgressFormLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    // The customised flags leave a title bar without the usual close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar_);
    resize(360, 60);
    // The window appears on the first change that finds the logic visible, through show() and not
    // exec(), so the work being reported goes on. It is hidden at the end and not destroyed, which
    // lets the next indexing run use it again.
    logic_.onChanged = [this] {
        Refresh();
        if (logic_.Visible() && !isVisible())
            show();
    };
    logic_.onClose = [this] { hide(); };
    // Lets the window repaint while the work holds the interface thread. Processing events also
    // delivers clicks and timers, so other handlers can run in the middle of the work.
    logic_.processQueue = [] { QApplication::processEvents(); };
    Refresh();
}

void TEvProgressForm::Refresh()
{
    setWindowTitle(Q(logic_.Caption()));
    // The bar counts percent of the maximum, which may be far beyond int.
    const std::int64_t max = logic_.Maximum();
    // The multiplication comes first because integer division would lose the fraction: position 3
    // of 8 gives 300 / 8 = 37, whereas 3 / 8 * 100 would give 0. A maximum of zero shows 0 and
    // avoids dividing by it.
    bar_->setValue(max > 0 ? static_cast<int>(logic_.Position() * 100 / max) : 0);
}

// ---- TEvPeriodDialog ----

TEvPeriodDialog::TEvPeriodDialog(ev::TPeriodPrompter& prompter, const std::string& caption, QWidget* parent)
    : QDialog(parent), prompter_(prompter)
{
    setWindowTitle(caption.empty() ? QString("Период") : Q(caption));
    // The format affects only what is shown. Without times the edits still carry the prompter's
    // hours and minutes, which go to Accept together with the WithTime flag.
    const QString format = prompter_.WithTime() ? "dd.MM.yyyy HH:mm" : "dd.MM.yyyy";
    begin_ = new QDateTimeEdit(ToQt(prompter_.Begin()), this);
    end_ = new QDateTimeEdit(ToQt(prompter_.End()), this);
    for (QDateTimeEdit* e : {begin_, end_}) {
        e->setDisplayFormat(format);
        e->setCalendarPopup(true);
    }
    ok_ = new QPushButton("OK", this);
    ok_->setDefault(true);
    auto* cancel = new QPushButton("Отмена", this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("С:", this), 0, 0);
    layout->addWidget(begin_, 0, 1);
    layout->addWidget(new QLabel("По:", this), 1, 0);
    layout->addWidget(end_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 2, 0, 1, 2);
    connect(ok_, &QPushButton::clicked, this, [this] {
        // Accept checks the pair and stores it in the prompter. A refusal shows the error and
        // leaves the dialog open with the entered dates.
        if (prompter_.Accept(FromQt(begin_->dateTime()), FromQt(end_->dateTime()), prompter_.WithTime()))
            accept();
        else
            core::ShowError("Начало периода позже его конца", "Ошибка");
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- the module ----

TEvReportsInstalled::TEvReportsInstalled(TData& data, QWidget* parent) : data_(data), parent_(parent)
{
    // The callbacks below capture this object, which is not copyable, so the pointer stays valid
    // for as long as the installation lives. The windows they open are locals that end with each
    // call.
    ev::TEvReportsHost host;
    host.db = &data_.Connection();
    host.runWait = [this](ev::TWaitFormLogic& wait) {
        TEvWaitForm form(wait, parent_);
        return form.Run();
    };
    host.runChooser = [this](ev::TRelaysChooserLogic& chooser) {
        TRelaysChooserForm form(chooser, parent_);
        return form.exec() == QDialog::Accepted;
    };
    host.info = [](const std::string& text, const std::string& caption) { core::ShowInfo(text, caption); };
    host.error = [](const std::string& text, const std::string& caption) { core::ShowError(text, caption); };
    host.editAnalyserParams = [this](const std::string& base) { return EditAnalyserParams(base, parent_); };
    // The inventory act's table volumes: the tanks' calibration tables.
    host.tankTableVolume = [this](std::int32_t tankNo, double level, double& litres) {
        return ev::ForecourtTankTableVolume(data_.Forecourt(), tankNo, level, litres);
    };
    host.templateFolders = [] {
        std::vector<std::string> folders;
        // The folders are gathered afresh on each call. A failure keeps what was already added: if
        // RudPath fails the list is empty, if ExeFileName fails it holds just the inbox folder.
        // "inbox/" is appended directly, so RudPath has to end with a separator.
        try {
            const std::string station = core::RudPath();
            folders.push_back(station + "inbox/");
            folders.push_back(std::filesystem::path(core::ExeFileName()).parent_path().string() + "/");
            folders.push_back(station);
        } catch (const std::exception&) {
            // No installation folders: the built-in layouts.
        }
        return folders;
    };
    reports_ = std::make_unique<ev::TevReports>(std::move(host));
    // Registers a plain pointer; reports_ remains the owner. RunEvReportOperation and the viewer's
    // report menu find the module through it.
    ev::SetEvReports(reports_.get());
    ev::PeriodPrompter().runDialog = [this](ev::TPeriodPrompter& prompter, const std::string& caption) {
        TEvPeriodDialog dialog(prompter, caption, parent_);
        return dialog.exec() == QDialog::Accepted;
    };
    ev::PeriodPrompter().onPeriodChanged = [] { ApplyPeriodToOpenViewers(); };
    // progressForm_ is declared after progress_ and is therefore destroyed before it, which
    // matters because the form refers to that logic.
    progressForm_ = std::make_unique<TEvProgressForm>(progress_, parent_);
}

TEvReportsInstalled::~TEvReportsInstalled()
{
    // The prompter is shared and outlives this object. runDialog captures this, so it is emptied
    // before the members are destroyed.
    ev::PeriodPrompter().runDialog = nullptr;
    ev::PeriodPrompter().onPeriodChanged = nullptr;
    // The registration is removed only while it still points at this module, so another module
    // registered since then stays in place.
    if (ev::GetEvReports() == reports_.get())
        ev::SetEvReports(nullptr);
}

ev::TEvCommandHost TEvReportsInstalled::CommandHost()
{
    ev::TEvCommandHost host;
    // The settings are built when the command asks for them, so the connection and the main
    // computer flag are current at that moment. They hold pointers into this object and its data,
    // so neither the host nor the settings may outlive the installation.
    host.journal = [this] {
        ev::TEvJournalSettings s;
        s.db = &data_.Connection();
        const std::string dataDir = core::RudDataDir();
        s.journalPath = dataDir + ev::kJournalFileName;
        s.statePath = dataDir + ev::kIndexStateFileName;
        s.mainComputer = data_.IsMainComputer();
        s.progress = &progress_;
        return s;
    };
    host.error = [](const std::string& text, const std::string& caption) { core::ShowError(text, caption); };
    host.run = RunEvReportOperation;
    return host;
}

void RunEvReportOperation(ev::TEvReportCommand command, const ev::TEvReportPeriod& period,
                          const std::string& periodText)
{
    // With no module installed the command does nothing and reports nothing.
    ev::TevReports* reports = ev::GetEvReports();
    if (reports == nullptr)
        return;
    // Of the four operations, the shift report alone takes the period's text; the others work from
    // the period itself.
    switch (command) {
        case ev::TEvReportCommand::RelaysReport:
            reports->MakeRelaysReport(period, periodText);
            break;
        case ev::TEvReportCommand::CumulativeList:
            reports->MakeCumulativeList(period);
            break;
        case ev::TEvReportCommand::InventoryAct:
            reports->MakeInventoryAct(period);
            break;
        case ev::TEvReportCommand::AnalyseEvents:
            reports->AnalyseEvents(period);
            break;
    }
}

}  // namespace station::ui
