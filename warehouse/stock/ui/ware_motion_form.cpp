/*
 * Shows the motion of one ware over a period: a dialog with the ware's header and period, and
 * inside it a frame with the motion grid, running totals and four tabs of suspicious documents.
 * The form logic chooses the ware and period and starts the load from the event loop; the frame's
 * logic builds a motion sequence through the supplied factory, runs it under a wait window and
 * fills the tables that the grids display. Callbacks then refresh footers, column widths and
 * header. The ware code must be set before the period is chosen or the analysis started, and the
 * two Run functions at the end keep that order.
 */
#include "warehouse/stock/ui/ware_motion_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "data/report/qt/grid_report.h"
#include "platform/rtl/format_datetime.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/ps_db_grid.h"
#include "warehouse/shell/period_prompter.h"
#include "warehouse/shell/ui/wait_form.h"
#include "warehouse/shell/wait_window_logic.h"

namespace warehouse {

namespace {

// Takes the colour as 0xRRGGBB: 0xFFE8E8 gives red 255, green 232 and blue 232.
QColor MotionColour(std::uint32_t rgb) { return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Date and time are decoded separately and joined again, so the time of day survives down to the
// millisecond.
QDateTime MotionQtTime(rtl::TDateTime t)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    const rtl::TimeParts h = rtl::DecodeTime(t);
    return QDateTime(QDate(d.year, d.month, d.day), QTime(h.hour, h.minute, h.second, h.msec));
}

// The motion grid's columns and titles; a "|" separates title levels.
std::vector<ui::TDataSetModel::TColumnDef> MotionColumns()
{
    // The order here is the order on screen and in print. An empty title leaves the column with
    // the field's own label. ShowFooters walks the same list and picks the fields whose names
    // start with StatDelta, so a new sum column needs that prefix to get a footer.
    return {
        {"DocDate", ""},
        {"JournalDocKindName", ""},
        {"DocNo", ""},
        {"StatDeltaInQuantity", "Приход|кол-во"},
        {"StatDeltaInRetSum", "Приход|сумма|розница"},
        {"StatDeltaInSelfSum", "Приход|сумма|себестоим."},
        {"StatDeltaOutQuantity", "Расход|кол-во"},
        {"StatDeltaOutRetSum", "Расход|сумма|розница"},
        {"StatDeltaOutSelfSum", "Расход|сумма|себестоим."},
        {"RemainderQuantity", "Остаток|кол-во"},
        {"RemainderRetSum", "Остаток|сумма|розница"},
        {"RemainderSelfSum", "Остаток|сумма|себестоим."},
        {"SelfPrice", "Остаток|Себестоим."},
        {"RetPrice", "Остаток|Цена"},
        {"Remark", ""},
    };
}

// The notices of a sequence running inside the wait window.
class TWaitWindowNotices final : public IMotionNotices {
public:
    // Keeps only a handle, through which every notice reaches the window.
    explicit TWaitWindowNotices(TWaitWindowHandle handle) : handle_(std::move(handle)) {}
    void Text(const std::string& text, int kind) override { PostNotify(handle_, text, kind); }
    void Progress(int value, bool isMaximum) override { PostNotify(handle_, value, isMaximum); }
    // The one notice that needs an answer: the job learns here whether it should stop.
    bool Terminated() override { return SendNotifyTerminated(handle_); }
    // Lets waiting Qt events be handled in the middle of the job, so other handlers can run
    // between two of its steps.
    void ProcessMessages() override { QCoreApplication::processEvents(); }

private:
    TWaitWindowHandle handle_;
};

}  // namespace

// Returns a function that runs a job under a modal wait window and comes back only when that
// window has closed. The owner is asked for at each run, not when the runner is made.
TMotionWaitRunner QtMotionWaitRunner(std::function<QWidget*()> owner)
{
    // The owner function is moved into the result, because the runner is called long after this
    // function has returned.
    return [owner = std::move(owner)](const std::string& info1, const std::string& info2,
                                      const std::function<void(IMotionNotices&)>& job) {
        // With no owner function the wait window gets no parent.
        TWaitForm wait(owner ? owner() : nullptr);
        const TWaitWindowHandle handle = wait.Handle();
        // The job is captured by reference and the handle by value. The reference relies on the
        // job running within ShowModal() below, while the caller's job still exists.
        wait.Attach(info1, info2, [&job, handle] {
            TWaitWindowNotices notices(handle);
            job(notices);
        });
        return wait.ShowModal();
    };
}

// ---- the frame ----

TframeWareMotion::TframeWareMotion(QWidget* ownerForm, QWidget* hostPanel, TMotionSequenceFactory sequenceClass)
    : TabstractFrmBaseFrame(ownerForm, hostPanel),
      logic_(std::move(sequenceClass), QtMotionWaitRunner([this] { return static_cast<QWidget*>(this); }))
{
    // Done in the body, after logic_ has been constructed, since the widgets bind to its tables
    // and callbacks.
    BuildWidgets();
}

TframeWareMotion* TframeWareMotion::CreateMotionFrame(QWidget* ownerForm, TMotionSequenceFactory sequenceClass,
                                                      QWidget* hostPanel)
{
    // The object made is the derived frame, though callers hold it through the base type.
    return new TframeSKWareMotion(ownerForm, hostPanel, std::move(sequenceClass));
}

// Builds the plain frame and gives it the analysis bounds before anyone can load it, so the first
// load already knows them.
TframeWareMotion* TframeWareMotion::CreateMotionFrame(QWidget* ownerForm, rtl::TDateTime analysisBegin,
                                                      rtl::TDateTime analysisEnd,
                                                      TMotionSequenceFactory sequenceClass, QWidget* hostPanel)
{
    TframeWareMotion* frame = CreateMotionFrame(ownerForm, std::move(sequenceClass), hostPanel);
    frame->logic_.SetAnalysis(analysisBegin, analysisEnd);
    return frame;
}

// Binds the sources to the tables first, then builds the grids on them, and connects menus,
// signals and logic callbacks last, when every widget they mention exists.
void TframeWareMotion::BuildWidgets()
{
    // Each source points at a table owned by logic_. The grids are bound once here, and a later
    // load only refills the tables.
    dsMotions_.SetDataSet(&logic_.Motions());
    dsTotal_.SetDataSet(&logic_.Totals());
    dsInvalidInventory_.SetDataSet(&logic_.InvalidInventory());
    dsInvalidRetPrices_.SetDataSet(&logic_.InvalidRetPrices());
    dsInvalidRevaluation_.SetDataSet(&logic_.InvalidRevaluation());
    dsMinusRemainders_.SetDataSet(&logic_.MinusRemainders());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, this);
    layout->addWidget(split);

    auto* top = new QWidget(split);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    grdMotions = new ui::TpsDBGrid(top);
    grdMotions->setObjectName("grdMotions");
    grdMotions->ReadOnly = true;
    grdMotions->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Two text lines and 4 pixels per row, leaving room for the words wrapped by the next setting.
    grdMotions->verticalHeader()->setDefaultSectionSize(2 * grdMotions->fontMetrics().height() + 4);
    grdMotions->setWordWrap(true);
    grdMotions->Model().SetColumns(MotionColumns());
    grdMotions->SetDataSource(&dsMotions_);
    grdMotions->SetFooterRowCount(1);
    // Asked for each cell, but the style depends on the record alone, so a whole row looks the
    // same. A colour the style doesn't give leaves the grid's own in place, while the strike-out
    // is set either way.
    grdMotions->SetOnGetCellParams([this](db::TDataSet& ds, int, db::TField*, ui::TCellParams& params) {
        const TMotionRowStyle style = logic_.RowStyle(ds);
        if (style.background) params.background = MotionColour(*style.background);
        if (style.foreground) params.foreground = MotionColour(*style.foreground);
        params.strikeOut = style.strikeOut;
    });
    topLayout->addWidget(grdMotions, 1);

    auto* totals = new QGroupBox(QStringLiteral("  Всего после операции"), top);
    auto* totalsLayout = new QVBoxLayout(totals);
    grdTotal = new ui::TpsDBGrid(totals);
    grdTotal->setObjectName("grdTotal");
    grdTotal->ReadOnly = true;
    // The field names must match those of the totals table letter for letter. The titles are a
    // space and not empty, because an empty title would bring up the field's own label.
    grdTotal->Model().SetColumns({{"TatalNAme", " "}, {"TotalValue", " "}});
    grdTotal->SetDataSource(&dsTotal_);
    grdTotal->verticalHeader()->hide();
    // A resize mode can be set only for a section that exists, so this comes after the columns and
    // the source.
    grdTotal->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grdTotal->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    totalsLayout->addWidget(grdTotal);
    chkHideSell = new QCheckBox(QStringLiteral("Скрыть продажи"), totals);
    totalsLayout->addWidget(chkHideSell);
    totals->setFixedWidth(300);
    topLayout->addWidget(totals);

    tabs = new QTabWidget(split);
    // TroubleGrid adds its page to the tab widget, so tabs must exist by now and the order of
    // these four calls is the order of the tabs.
    grdInvalidInventory = TroubleGrid("Проблемные инвентаризации",
                                      "Инвентаризации, у которых новое количество отличается от старого и/или "
                                      "расчетные остатки не совпадают со старым количеством, зафиксированном в "
                                      "документе",
                                      dsInvalidInventory_);
    grdInvalidRetPrices = TroubleGrid("Проблемные продажи",
                                      "Продажи, у которых  цена без скидки не совпадает с ценой установленной ранее "
                                      "по документу переоценки",
                                      dsInvalidRetPrices_);
    grdInvalidRevaluation = TroubleGrid(
        "Проблемные переоценки",
        "Инвентаризации, у которых количество к переоценке и/или старая цена отличается расчетного",
        dsInvalidRevaluation_);
    grdMinusRemainders = TroubleGrid("Остатки в минусе",
                                     "Документы(продажи) после которых остатки становились минусовыми",
                                     dsMinusRemainders_);
    // Extra height is shared three to one between the motions and the tabs; the indexes follow the
    // order in which the two were put into the splitter.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    pmOpenDoc = new QMenu(this);
    // Opens the document of the grid's current record.
    pmOpenDoc->addAction(QStringLiteral("Открыть документ"), this, [this] { logic_.OpenDocFromGrid(TableOf(grdMotions)); })
        ->setObjectName("miOpenDoc");
    PopupOn(grdMotions, pmOpenDoc);
    // One menu serves all four trouble grids; menuGrid_ tells its actions which of them it was
    // opened on.
    pmTroubleGrid = new QMenu(this);
    pmTroubleGrid
        ->addAction(QStringLiteral("Открыть документ"), this,
                    [this] {
                        // menuGrid_ is null until a context menu has been requested for the first
                        // time, and the action then does nothing.
                        if (menuGrid_) logic_.OpenDocFromGrid(TableOf(menuGrid_));
                    })
        ->setObjectName("miOpenTroubleDoc");
    pmTroubleGrid
        ->addAction(QStringLiteral("Перейти  на документ"), this,
                    [this] {
                        if (menuGrid_) logic_.GoToDoc(TableOf(menuGrid_));
                    })
        ->setObjectName("miGoToDoc");
    for (ui::TpsDBGrid* g : {grdInvalidInventory, grdInvalidRetPrices, grdInvalidRevaluation, grdMinusRemainders})
        PopupOn(g, pmTroubleGrid);

    // The clicked index is not used: the document opened is that of the current record.
    connect(grdMotions, &QAbstractItemView::doubleClicked, this,
            [this] { logic_.OpenDocFromGrid(TableOf(grdMotions)); });
    // The totals show the state after the current motion, so they are filled anew whenever the
    // current row changes.
    connect(&grdMotions->Model(), &ui::TDataSetModel::currentRowChanged, this, [this] { logic_.FillTotalTable(); });
    connect(chkHideSell, &QCheckBox::toggled, this, [this](bool on) { logic_.SetHideSell(on); });
    // Lets the logic stop the grids from following the table while it is being changed. Each call
    // with true needs one with false after it, or the motions stay frozen on screen.
    logic_.OnSuspendControls = [this](bool suspended) {
        if (suspended)
            logic_.Motions().DisableControls();
        else
            logic_.Motions().EnableControls();
    };
    // Widths and footers depend on the loaded rows, so both are set only now. The totals grid is
    // left out, as its sections already size themselves.
    logic_.OnLoadDone = [this] {
        ShowFooters();
        for (ui::TpsDBGrid* g :
             {grdMotions, grdInvalidInventory, grdInvalidRetPrices, grdInvalidRevaluation, grdMinusRemainders})
            g->resizeColumnsToContents();
    };
}

// Builds one tab with an explanation above a read-only grid bound to the given source. The texts
// are UTF-8 literals and are converted as such.
ui::TpsDBGrid* TframeWareMotion::TroubleGrid(const char* tab, const char* label, db::TDataSource& source)
{
    auto* page = new QWidget(tabs);
    auto* layout = new QVBoxLayout(page);
    auto* text = new QLabel(QString::fromUtf8(label), page);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* grid = new ui::TpsDBGrid(page);
    grid->ReadOnly = true;
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->SetDataSource(&source);
    layout->addWidget(grid);
    tabs->addTab(page, QString::fromUtf8(tab));
    return grid;
}

// Opens the menu at the pointer and notes the grid it belongs to, which is how a shared menu finds
// its table.
void TframeWareMotion::PopupOn(ui::TpsDBGrid* grid, QMenu* menu)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid, menu](const QPoint& at) {
        // Set before the menu opens: popup() returns at once, and the chosen action runs later and
        // reads this field.
        menuGrid_ = grid;
        // For a scrolling view the reported position is relative to the viewport, so the viewport
        // does the mapping and not the grid.
        menu->popup(grid->viewport()->mapToGlobal(at));
    });
}

// Expects a grid that already has a source with a data set, as every grid passed here has after
// BuildWidgets; nothing is checked for null.
db::TDataSet& TframeWareMotion::TableOf(ui::TpsDBGrid* grid) { return *grid->Model().DataSource()->DataSet(); }

bool TframeWareMotion::LoadDocs(const TMotionWare& ware, const std::string& wareName, int& rowCount,
                                rtl::TDateTime start, rtl::TDateTime end, std::int32_t tradeObject)
{
    return logic_.LoadDocs(ware, wareName, rowCount, start, end, tradeObject);
}

// Copies the sums computed by the logic into the grid as fixed text, so the grid adds up nothing
// itself. That is why hiding the sales leaves the footers unchanged.
void TframeWareMotion::ShowFooters()
{
    for (const auto& column : MotionColumns()) {
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        if (column.field.rfind("StatDelta", 0) != 0) continue;
        ui::TFooterCell cell;
        cell.valueType = ui::TFooterValueType::fvtStaticText;
        const auto it = logic_.Footers().find(column.field);
        // A field without a sum gets an empty text, which also wipes what an earlier load left
        // there.
        cell.text = it == logic_.Footers().end() ? std::string() : it->second;
        grdMotions->SetFooter(column.field, cell);
    }
}

// ---- the window ----

TSKWareMotionForm::TSKWareMotionForm(TWareMotionServices services, QWidget* parent)
    : TSKWareMotionForm(std::move(services), false, {}, {}, parent)
{
}

// Differs from the public constructor in the analysis flag and bounds, which select the frame
// built with them. The caller owns the window.
std::unique_ptr<TSKWareMotionForm> TSKWareMotionForm::CreateWareSellPeriodAnalise(TWareMotionServices services,
                                                                                 rtl::TDateTime analysisBegin,
                                                                                 rtl::TDateTime analysisEnd,
                                                                                 QWidget* parent)
{
    return std::unique_ptr<TSKWareMotionForm>(
        new TSKWareMotionForm(std::move(services), true, analysisBegin, analysisEnd, parent));
}

// The order is fixed: the widgets come first because the frame is placed in pnlMotion, and the
// form logic comes last because it takes the frame's logic by reference.
TSKWareMotionForm::TSKWareMotionForm(TWareMotionServices services, bool analysis, rtl::TDateTime analysisBegin,
                                     rtl::TDateTime analysisEnd, QWidget* parent)
    : QDialog(parent), services_(std::move(services))
{
    setWindowTitle(QString::fromUtf8(kMotionFormCaption));
    BuildWidgets();
    frame_ = analysis ? TframeWareMotion::CreateMotionFrame(this, analysisBegin, analysisEnd,
                                                            services_.sequenceClass, pnlMotion)
                      : TframeWareMotion::CreateMotionFrame(this, services_.sequenceClass, pnlMotion);
    frame_->Logic().OnOpenDoc = [this](int kind, std::int32_t code) { OpenDoc(kind, code); };
    frame_->Logic().OnError = [this](const std::string& text) {
        // The error handler is optional; without one the text is not shown.
        if (services_.showError) services_.showError(text);
    };
    // A caller may bring its own prompter, as the tests do; otherwise the shared one is used. The
    // data service has no such fallback, so services_.data must be set.
    TPeriodPrompterLogic& period = services_.period ? *services_.period : PeriodPrompter();
    // The notice arrives while the period dialog is up (or before the
    // window runs): the load waits for the window's own loop.
    logic_ = std::make_unique<TWareMotionFormLogic>(*services_.data, frame_->Logic(), period,
                                                    [this](std::function<void()> call) {
                                                        // A zero timer runs the call on the next turn of the
                                                        // event loop. With the form as its context object,
                                                        // the call is dropped if the form is destroyed
                                                        // first.
                                                        QTimer::singleShot(0, this, std::move(call));
                                                    });
    // The flag is ignored, so the header is brought up to date whatever the outcome of the load.
    logic_->OnLoaded = [this](bool) { ShowHeader(); };
}

TSKWareMotionForm::~TSKWareMotionForm() = default;

void TSKWareMotionForm::BuildWidgets()
{
    resize(1000, 700);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* form = new QFormLayout;
    editWareName = new QLineEdit(this);
    editWareMeasure = new QLineEdit(this);
    editWareCode = new QLineEdit(this);
    for (QLineEdit* e : {editWareName, editWareMeasure, editWareCode}) e->setReadOnly(true);
    lblWareInfo = new QLabel(this);
    lblPeriod = new QLabel(this);
    lblPeriod->setCursor(Qt::PointingHandCursor);
    // A label has no signal for clicks, so the form watches its events; the hand cursor and the
    // underline make it look like a link.
    lblPeriod->installEventFilter(this);
    QFont underlined = lblPeriod->font();
    underlined.setUnderline(true);
    lblPeriod->setFont(underlined);
    form->addRow(QStringLiteral("Наименование:"), editWareName);
    form->addRow(QStringLiteral("Ед. измерения:"), editWareMeasure);
    form->addRow(QStringLiteral("Код товара:"), editWareCode);
    form->addRow(QStringLiteral("Текущий остаток:"), lblWareInfo);
    form->addRow(QStringLiteral("Период:"), lblPeriod);
    header->addLayout(form, 1);
    gbAnalisePeriod = new QGroupBox(QStringLiteral("Период анализа"), this);
    auto* analysis = new QFormLayout(gbAnalisePeriod);
    dtBeginAnaliseData = new QDateTimeEdit(gbAnalisePeriod);
    dtEndAnaliseData = new QDateTimeEdit(gbAnalisePeriod);
    for (QDateTimeEdit* e : {dtBeginAnaliseData, dtEndAnaliseData}) {
        e->setReadOnly(true);
        // Only the date is displayed, though the editors hold the time as well.
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    analysis->addRow(QStringLiteral("Начало"), dtBeginAnaliseData);
    analysis->addRow(QStringLiteral("Окончание"), dtEndAnaliseData);
    // Stays hidden in the ordinary window; SetAnalisePeriod is what shows it.
    gbAnalisePeriod->hide();
    header->addWidget(gbAnalisePeriod);
    layout->addLayout(header);
    pnlMotion = new QWidget(this);
    pnlMotion->setObjectName("pnlMotion");
    layout->addWidget(pnlMotion, 1);
    auto* buttons = new QHBoxLayout;
    btnReport = new QPushButton(QStringLiteral("&Печать"), this);
    btnClose = new QPushButton(QStringLiteral("&Закрыть"), this);
    buttons->addWidget(btnReport);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // Closing always counts as accepting, as the window has no changes to confirm.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnReport, &QPushButton::clicked, this, [this] { PrintMotion(); });
}

// Gives the logic its period when the window appears, then shows the period text at once. After a
// cancelled choice the window therefore still names a period while its grid is empty.
void TSKWareMotionForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    logic_->SetPeriod();
    lblPeriod->setText(QString::fromStdString(logic_->PeriodText()));
}

// Acts on the release of a mouse button over the period label and swallows that event; everything
// else goes on to the dialog. A period accepted here leads to a load on a later turn of the loop.
bool TSKWareMotionForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblPeriod && event->type() == QEvent::MouseButtonRelease) {
        logic_->ChoosePeriod();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TSKWareMotionForm::ShowHeader()
{
    lblPeriod->setText(QString::fromStdString(logic_->PeriodText()));
    editWareCode->setText(QString::number(logic_->WareCode));
    // The header is empty when no ware has been read. The name and the unit are then cleared, so
    // nothing of a previous ware remains.
    const auto& h = logic_->Header();
    editWareName->setText(h ? QString::fromStdString(h->name) : QString());
    editWareMeasure->setText(h ? QString::fromStdString(h->unitName) : QString());
    lblWareInfo->setText(QString::fromStdString(logic_->RemainderText()));
}

// Changes only what is displayed. The bounds the analysis works with are passed separately, to the
// factory function and to StartAnalysis, and all three must agree.
void TSKWareMotionForm::SetAnalisePeriod(rtl::TDateTime analysisBegin, rtl::TDateTime analysisEnd)
{
    dtBeginAnaliseData->setDateTime(MotionQtTime(analysisBegin));
    dtEndAnaliseData->setDateTime(MotionQtTime(analysisEnd));
    gbAnalisePeriod->show();
}

// Reached from the frame's logic; the kind and code of the document go on to the openers supplied
// with the services.
void TSKWareMotionForm::OpenDoc(int kind, std::int32_t code) { OpenMotionDocument(kind, code, services_.openers); }

std::string TSKWareMotionForm::ReportTitle() const { return logic_->PrintTitle(); }

// Prints the model as the grid has it at the moment, so sales hidden by the check box are not
// among its rows. The same title serves the grid and the whole report.
bool TSKWareMotionForm::PrintMotion()
{
    return report::qt::PrintGrids({{frame_->grdMotions->model(), ReportTitle()}}, ReportTitle());
}

// Shows the window for one ware and returns when it is closed. The ware code is set first, so that
// the period accepted next has a ware to load.
void RunWareMotion(TWareMotionServices services, std::int32_t wareCode, QWidget* parent)
{
    TSKWareMotionForm form(std::move(services), parent);
    form.SetWareCode(wareCode);
    // Accepting posts the notice; the window loads once it runs.
    form.Logic().ChoosePeriod();
    form.exec();
}

// Opens without asking for a period, since the caller supplies the bounds. They go to three
// places: the frame, the form logic that starts the load, and the two date fields.
void RunWareMotionAnalysis(TWareMotionServices services, std::int32_t wareCode,
                                       rtl::TDateTime analysisBegin, rtl::TDateTime analysisEnd, QWidget* parent)
{
    auto form = TSKWareMotionForm::CreateWareSellPeriodAnalise(std::move(services), analysisBegin, analysisEnd,
                                                               parent);
    form->SetWareCode(wareCode);
    form->Logic().StartAnalysis(analysisBegin, analysisEnd);
    form->SetAnalisePeriod(analysisBegin, analysisEnd);
    // The load requested above runs only once this loop is turning.
    form->exec();
}

}  // namespace warehouse
