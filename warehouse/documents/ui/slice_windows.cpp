#include "warehouse/documents/ui/slice_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/shell/trade_db_events.h"

namespace warehouse {

namespace {

QString SQ(const std::string& s) { return QString::fromStdString(s); }

QDateTime SliceQDateTime(rtl::TDateTime t)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    const rtl::TimeParts h = rtl::DecodeTime(t);
    return QDateTime(QDate(d.year, d.month, d.day), QTime(h.hour, h.minute, h.second));
}

rtl::TDateTime SliceTDateTime(const QDateTime& q)
{
    return rtl::EncodeDateTime(q.date().year(), q.date().month(), q.date().day(), q.time().hour(), q.time().minute(),
                               q.time().second(), 0);
}

// Every row of a select in a read-only transaction of its own.
void SliceRows(data::TibcDatabase* db, const std::string& sql, const std::vector<rtl::Variant>& values,
               const std::function<void(data::TibcStatement&)>& row)
{
    if (db == nullptr) return;
    data::TibcTransaction tr;
    tr.SetDatabase(db);
    tr.SetReadOnly(true);
    tr.SetIsolationLevel(data::TTransactionIsolationLevel::ReadCommitted);
    tr.Start();
    try {
        data::TibcStatement st;
        st.SetDatabase(db);
        st.SetTransaction(&tr);
        st.SetSQL(sql);
        st.Open(values);
        while (st.FetchNext()) row(st);
        st.Close();
    } catch (...) {
        tr.Rollback();
        throw;
    }
    tr.Rollback();
}


}  // namespace

// ---- the building form ----

TSliceBuildingForm::TSliceBuildingForm(TSliceBuildingLogic& logic, std::function<void()> runOnShow, QWidget* parent)
    : QDialog(parent), logic_(logic), runOnShow_(std::move(runOnShow))
{
    setWindowTitle(SQ("Создание среза"));
    auto* root = new QVBoxLayout(this);
    ReorganizeRadioButton = new QRadioButton(SQ("перепровести документы на момент времени"), this);
    ReorganizeAndApplyRadioButton = new QRadioButton(
        SQ("перепровести документы и рассчитать оперативные остатки на текущий момент"), this);
    MakeSliceRadioButton = new QRadioButton(SQ("определить остатки и цены товаров на момент времени"), this);
    root->addWidget(ReorganizeRadioButton);
    root->addWidget(ReorganizeAndApplyRadioButton);
    root->addWidget(MakeSliceRadioButton);
    momentEdit = new QDateTimeEdit(this);
    momentEdit->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    momentEdit->setDateTime(SliceQDateTime(logic_.Moment()));
    root->addWidget(momentEdit);
    progressLabel = new QLabel(SQ("Ход выполнения расчёта:"), this);
    progressLabel->setVisible(false);
    root->addWidget(progressLabel);
    progress = new QProgressBar(this);
    root->addWidget(progress);
    LogMemo = new QPlainTextEdit(this);
    LogMemo->setReadOnly(true);
    root->addWidget(LogMemo, 1);
    auto* buttons = new QHBoxLayout;
    CalcButton = new QPushButton(SQ("Рассчитать"), this);
    CloseButton = new QPushButton(SQ("Закрыть"), this);
    buttons->addStretch();
    buttons->addWidget(CalcButton);
    buttons->addWidget(CloseButton);
    root->addLayout(buttons);

    auto choose = [this](TSliceOption o) {
        logic_.SelectOption(o);
        Refresh();
    };
    connect(ReorganizeRadioButton, &QRadioButton::clicked, this, [choose] { choose(TSliceOption::Reorganize); });
    connect(ReorganizeAndApplyRadioButton, &QRadioButton::clicked, this,
            [choose] { choose(TSliceOption::ReorganizeAndApply); });
    connect(MakeSliceRadioButton, &QRadioButton::clicked, this, [choose] { choose(TSliceOption::MakeSlice); });
    connect(momentEdit, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime& q) { logic_.SetMoment(SliceTDateTime(q)); });
    connect(CalcButton, &QPushButton::clicked, this, [this] {
        if (logic_.Calculating()) {
            logic_.Stop();
            return;
        }
        try {
            logic_.Calc();
        } catch (const rtl::EAbort&) {
        }
        Refresh();
    });
    connect(CloseButton, &QPushButton::clicked, this, [this] {
        if (logic_.CanClose()) accept();
    });
    logic_.onChanged = [this] { Refresh(); };
    Refresh();
}

TSliceBuildingForm::~TSliceBuildingForm() { logic_.onChanged = nullptr; }

void TSliceBuildingForm::Refresh()
{
    ReorganizeRadioButton->setChecked(logic_.Option() == TSliceOption::Reorganize);
    ReorganizeAndApplyRadioButton->setChecked(logic_.Option() == TSliceOption::ReorganizeAndApply);
    MakeSliceRadioButton->setChecked(logic_.Option() == TSliceOption::MakeSlice);
    ReorganizeRadioButton->setEnabled(logic_.OptionEnabled(TSliceOption::Reorganize));
    ReorganizeAndApplyRadioButton->setEnabled(logic_.OptionEnabled(TSliceOption::ReorganizeAndApply));
    MakeSliceRadioButton->setEnabled(logic_.OptionEnabled(TSliceOption::MakeSlice));
    momentEdit->setVisible(logic_.MomentVisible());
    momentEdit->setEnabled(logic_.ControlsEnabled());
    CalcButton->setText(SQ(logic_.Calculating() ? "Остановить" : "Рассчитать"));
    CalcButton->setEnabled(logic_.Calculating() || logic_.ControlsEnabled());
    CloseButton->setEnabled(logic_.CanClose());
    progressLabel->setVisible(logic_.Calculating() || !logic_.ControlsEnabled());
    progress->setMaximum(std::max(1, logic_.ProgressMaximum()));
    progress->setValue(std::min(logic_.ProgressPosition(), progress->maximum()));
    QStringList lines;
    for (const auto& l : logic_.LogLines()) lines << SQ(l);
    LogMemo->setPlainText(lines.join('\n'));
}

void TSliceBuildingForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!runOnShow_) return;
    auto run = std::move(runOnShow_);
    runOnShow_ = nullptr;
    QTimer::singleShot(0, this, [this, run] {
        try {
            run();
        } catch (const rtl::EAbort&) {
        }
        Refresh();
        if (logic_.CloseAfterRun()) accept();
    });
}

void TSliceBuildingForm::closeEvent(QCloseEvent* event)
{
    if (!logic_.CanClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TSliceBuildingForm::reject()
{
    if (logic_.CanClose()) QDialog::reject();
}

void ShowSliceBuildingModal(TSliceBuildingLogic& logic, const std::function<void()>& runOnShow, QWidget* parent)
{
    TSliceBuildingForm form(logic, runOnShow, parent);
    form.exec();
}

// ---- the period closing dialog ----

TClosePeriodFrm::TClosePeriodFrm(TClosePeriodHost host, QWidget* parent) : QDialog(parent), logic_(std::move(host))
{
    setWindowTitle(SQ("Закрытие периода"));
    auto* root = new QVBoxLayout(this);
    stateLabel = new QLabel(this);
    root->addWidget(stateLabel);
    inputPanel = new QWidget(this);
    auto* input = new QVBoxLayout(inputPanel);
    promptLabel = new QLabel(inputPanel);
    input->addWidget(promptLabel);
    auto* when = new QHBoxLayout;
    dateEdit = new QDateEdit(QDate::currentDate(), inputPanel);
    // Digits, as every date of the program: the system locale would name the
    // month in English ("Dec").
    dateEdit->setDisplayFormat("dd.MM.yyyy");
    dateEdit->setCalendarPopup(true);
    timeEdit = new QTimeEdit(QTime(0, 0), inputPanel);
    timeEdit->setDisplayFormat("HH:mm:ss");
    when->addWidget(dateEdit);
    when->addWidget(timeEdit);
    input->addLayout(when);
    chkClearDocs = new QCheckBox(SQ("провести инициализацию тороговой части БД"), inputPanel);
    input->addWidget(chkClearDocs);
    btnCalc = new QPushButton(SQ("Закрыть период"), inputPanel);
    input->addWidget(btnCalc);
    root->addWidget(inputPanel);
    confirmPanel = new QGroupBox(SQ(" ВНИМАНИЕ ! "), this);
    auto* confirmRows = new QVBoxLayout(confirmPanel);
    auto* warning = new QLabel(SQ("После подтверждения документы, созданные ранее даты закрытия периода, "
                                  "изменить будет нельзя. Подтвердить закрытие периода?"),
                               confirmPanel);
    warning->setWordWrap(true);
    confirmRows->addWidget(warning);
    auto* confirm = new QHBoxLayout;
    btnOK = new QPushButton(SQ("ДА"), confirmPanel);
    btnCancel = new QPushButton(SQ("Отмена"), confirmPanel);
    confirm->addWidget(btnOK);
    confirm->addWidget(btnCancel);
    confirmRows->addLayout(confirm);
    root->addWidget(confirmPanel);

    connect(btnCalc, &QPushButton::clicked, this, [this] {
        try {
            const QDate d = dateEdit->date();
            std::optional<rtl::TDateTime> date;
            if (d.isValid()) date = rtl::EncodeDate(d.year(), d.month(), d.day());
            const QTime t = timeEdit->time();
            logic_.CalcClick(date, rtl::EncodeDateTime(1899, 12, 30, t.hour(), t.minute(), t.second(), 0),
                             chkClearDocs->isChecked());
        } catch (const rtl::EAbort&) {
        }
        Refresh();
    });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (logic_.OkClick()) accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    Refresh();
}

void TClosePeriodFrm::Refresh()
{
    stateLabel->setText(SQ(logic_.StateText()));
    promptLabel->setText(SQ(logic_.Prompt()));
    chkClearDocs->setEnabled(logic_.ClearDocsEnabled());
    inputPanel->setVisible(!logic_.ConfirmPanelVisible());
    confirmPanel->setVisible(logic_.ConfirmPanelVisible());
    btnCancel->setEnabled(logic_.CancelEnabled());
}

// ---- the slice viewer ----

TSliceViewForm::TSliceViewForm(const TSlicesContext& context, std::int32_t sliceCode, QWidget* parent)
    : QDialog(parent), context_(context), sliceCode_(sliceCode)
{
    setWindowTitle(SQ("Просмотр среза данных"));
    auto* root = new QVBoxLayout(this);
    momentLabel = new QLabel(this);
    root->addWidget(momentLabel);
    auto* filters = new QHBoxLayout;
    chkShowWares = new QCheckBox(SQ("товары"), this);
    ShowServicesCheckBox = new QCheckBox(SQ("услуги"), this);
    cbShowOnlyBundl = new QCheckBox(SQ("только комплектующие"), this);
    chklstWares = new QListWidget(this);
    for (const char* t : {"только с остатком", "только некорректные", "только уходившие в минус"}) {
        auto* item = new QListWidgetItem(SQ(t), chklstWares);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    chklstWares->setMaximumHeight(80);
    SearchEdit = new QLineEdit(this);
    SearchEdit->setPlaceholderText(SQ("Код товара"));
    auto* find = new QPushButton(SQ("Найти"), this);
    btnPrint = new QPushButton(SQ("Печать"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{chkShowWares, ShowServicesCheckBox, cbShowOnlyBundl, chklstWares,
                                                     SearchEdit, find, btnPrint})
        filters->addWidget(w);
    root->addLayout(filters);
    auto* body = new QHBoxLayout;
    groupList = new QTreeWidget(this);
    groupList->setColumnCount(3);
    groupList->setHeaderLabels({SQ("Код группы"), SQ("Наименование группы"), SQ("Кол-во товаров в группе")});
    groupList->setRootIsDecorated(false);
    groupList->setMaximumWidth(420);
    body->addWidget(groupList);
    grdSliceItems = new QTableWidget(this);
    grdSliceItems->setColumnCount(9);
    grdSliceItems->setHorizontalHeaderLabels({SQ("Код"), SQ("Наименование"), SQ("Кол-во"), SQ("Себестоимость"),
                                              SQ("Розн. цена"), SQ("Сумма по себест."), SQ("Сумма по рознице"),
                                              SQ("Корректен"), SQ("Всегда был корректен")});
    grdSliceItems->resizeColumnsToContents();
    grdSliceItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSliceItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSliceItems->setContextMenuPolicy(Qt::CustomContextMenu);
    grdSliceItems->setSortingEnabled(true);
    body->addWidget(grdSliceItems, 1);
    root->addLayout(body, 1);
    footer = new QLabel(this);
    root->addWidget(footer);
    auto* close = new QPushButton(SQ("Закрыть"), this);
    root->addWidget(close);

    connect(close, &QPushButton::clicked, this, [this] { accept(); });
    connect(grdSliceItems, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(SQ("Движение товара"), this, [this] {
            const int row = grdSliceItems->currentRow();
            if (row >= 0 && context_.ShowWareMotion) context_.ShowWareMotion(grdSliceItems->item(row, 0)->text().toInt());
        });
        menu.exec(grdSliceItems->viewport()->mapToGlobal(at));
    });
    auto changed = [this] {
        if (filling_) return;
        filter_.onlyBundl = cbShowOnlyBundl->isChecked();
        filter_.onlyWithRest = chklstWares->item(0)->checkState() == Qt::Checked;
        filter_.onlyInvalid = chklstWares->item(1)->checkState() == Qt::Checked;
        filter_.onlyWentNegative = chklstWares->item(2)->checkState() == Qt::Checked;
        LoadItems();
    };
    connect(chkShowWares, &QCheckBox::toggled, this, [this, changed](bool on) {
        if (filling_) return;
        SetSliceWaresShown(filter_, on);
        ApplyFilterControls();
        changed();
    });
    connect(ShowServicesCheckBox, &QCheckBox::toggled, this, [this, changed](bool on) {
        if (filling_) return;
        SetSliceServicesShown(filter_, on);
        ApplyFilterControls();
        changed();
    });
    connect(cbShowOnlyBundl, &QCheckBox::toggled, this, [changed](bool) { changed(); });
    connect(chklstWares, &QListWidget::itemChanged, this, [changed](QListWidgetItem*) { changed(); });
    connect(groupList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (filling_ || !item) return;
        groupCode_ = item->data(0, Qt::UserRole).toInt();
        LoadItems();
    });
    connect(find, &QPushButton::clicked, this, [this] { Search(); });
    connect(SearchEdit, &QLineEdit::returnPressed, this, [this] { Search(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        try {
            Print();
        } catch (const rtl::EAbort&) {
        }
    });

    SliceRows(context_.trade, "SELECT created_at FROM wslices WHERE code = ?", {rtl::Variant(sliceCode_)},
              [this](data::TibcStatement& st) { moment_ = rtl::DateTimeToStr(rtl::VarToDateTime(st.GetFieldValue(0))); });
    momentLabel->setText(SQ(moment_));
    // The groups with their counts; the root stands for every ware.
    filling_ = true;
    auto addGroup = [this](std::int32_t code, const std::string& name) {
        const double count = context_.trade ? SliceGroupWareCount(*context_.trade, sliceCode_, code) : 0;
        auto* item = new QTreeWidgetItem(groupList, {code < 0 ? QString() : QString::number(code), SQ(name),
                                                     SQ(rtl::FormatFloat("0.###", count))});
        item->setData(0, Qt::UserRole, code);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    };
    addGroup(-1, "Все товары");
    std::vector<std::pair<std::int32_t, std::string>> groups;
    SliceRows(context_.trade, "SELECT groupCode, groupName FROM WareGroups ORDER BY groupName", {},
              [&groups](data::TibcStatement& st) {
                  groups.emplace_back(rtl::VarToInt(st.GetFieldValue(0)),
                                      st.FieldIsNull(1) ? std::string() : rtl::VarToStr(st.GetFieldValue(1)));
              });
    for (const auto& [code, name] : groups) addGroup(code, name);
    groupList->setCurrentItem(groupList->topLevelItem(0));
    for (int c = 0; c < 2; ++c) groupList->resizeColumnToContents(c);
    filling_ = false;
    ApplyFilterControls();
    LoadItems();
}

void TSliceViewForm::ApplyFilterControls()
{
    filling_ = true;
    chkShowWares->setChecked(filter_.wares);
    ShowServicesCheckBox->setChecked(filter_.services);
    chklstWares->setEnabled(SliceCheckListEnabled(filter_));
    filling_ = false;
}

void TSliceViewForm::SelectGroup(std::int32_t groupCode)
{
    for (int i = 0; i < groupList->topLevelItemCount(); ++i) {
        if (groupList->topLevelItem(i)->data(0, Qt::UserRole).toInt() == groupCode)
            groupList->setCurrentItem(groupList->topLevelItem(i));
    }
    groupCode_ = groupCode;
    LoadItems();
}

void TSliceViewForm::LoadItems()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    items_ = context_.trade ? LoadSliceItems(*context_.trade, sliceCode_, groupCode_, filter_) : std::vector<TSliceItem>{};
    QApplication::restoreOverrideCursor();
    grdSliceItems->setSortingEnabled(false);
    grdSliceItems->setRowCount(static_cast<int>(items_.size()));
    double selfTotal = 0, retTotal = 0;
    for (int r = 0; r < static_cast<int>(items_.size()); ++r) {
        const TSliceItem& i = items_[static_cast<std::size_t>(r)];
        selfTotal += i.selfSum;
        retTotal += i.retSum;
        auto number = [](double v, const char* f) {
            auto* item = new QTableWidgetItem(SQ(rtl::FormatFloat(f, v)));
            item->setData(Qt::UserRole, v);
            return item;
        };
        auto* code = new QTableWidgetItem;
        code->setData(Qt::DisplayRole, i.code);
        grdSliceItems->setItem(r, 0, code);
        grdSliceItems->setItem(r, 1, new QTableWidgetItem(SQ(i.name)));
        grdSliceItems->setItem(r, 2, i.inSlice ? number(i.qty, "0.###") : new QTableWidgetItem);
        grdSliceItems->setItem(r, 3, i.inSlice ? number(i.selfPrice, "0.00") : new QTableWidgetItem);
        grdSliceItems->setItem(r, 4, i.inSlice ? number(i.retPrice, "0.00") : new QTableWidgetItem);
        grdSliceItems->setItem(r, 5, i.inSlice ? number(i.selfSum, "0.00") : new QTableWidgetItem);
        grdSliceItems->setItem(r, 6, i.inSlice ? number(i.retSum, "0.00") : new QTableWidgetItem);
        grdSliceItems->setItem(r, 7, new QTableWidgetItem(SQ(i.isValid ? "да" : "нет")));
        grdSliceItems->setItem(r, 8, new QTableWidgetItem(SQ(i.allwaysValid ? "да" : "нет")));
    }
    grdSliceItems->setSortingEnabled(true);
    footer->setText(SQ("Итого: " + rtl::FormatFloat(",0.00", selfTotal) + " / " + rtl::FormatFloat(",0.00", retTotal)));
}

void TSliceViewForm::Search()
{
    const std::optional<std::int32_t> code = SliceSearchCode(SearchEdit->text().toStdString());
    if (!code || context_.trade == nullptr) return;
    const std::optional<std::int32_t> group = SliceWareGroup(*context_.trade, *code);
    if (!group) return;
    SelectGroup(*group);
    for (int r = 0; r < grdSliceItems->rowCount(); ++r) {
        if (grdSliceItems->item(r, 0)->data(Qt::DisplayRole).toInt() == *code) grdSliceItems->setCurrentCell(r, 0);
    }
}

void TSliceViewForm::Print()
{
    bool byGroup = false;
    if (context_.AskPrintOptions && !context_.AskPrintOptions(byGroup)) throw rtl::EAbort("");
    if (context_.trade == nullptr || !context_.Template || !context_.ShowReport) return;
    // The slice's layout is one of the journal's, which are otherwise
    // registered only by a journal window: the slices list opens without one.
    RegisterJournalReportLayouts();
    std::vector<TSliceItem> all = LoadSliceItems(*context_.trade, sliceCode_, -1, filter_);
    const bool byCode = grdSliceItems->horizontalHeader()->visualIndex(0) == 0 &&
                        grdSliceItems->horizontalHeader()->sortIndicatorSection() == 0;
    std::stable_sort(all.begin(), all.end(), [&](const TSliceItem& a, const TSliceItem& b) {
        if (byGroup && a.groupName != b.groupName) return a.groupName < b.groupName;
        return byCode ? a.code < b.code : a.name < b.name;
    });
    TReportTable t{"mtPrintSlice",
                   {"GroupCode", "GroupName", "UnitName", "WareCode", "WareName", "Qty", "SelfPrice", "RetPrice",
                    "IsValid", "InvalidAt"},
                   {}};
    for (const auto& i : all)
        t.rows.push_back({rtl::Variant(i.groupCode), rtl::Variant(byGroup ? i.groupName : std::string()),
                          rtl::Variant(i.unitName), rtl::Variant(i.code), rtl::Variant(i.name), rtl::Variant(i.qty),
                          rtl::Variant(i.selfPrice), rtl::Variant(i.retPrice), rtl::Variant(i.isValid ? 1 : 0),
                          i.wasInvalidAt ? rtl::Variant(*i.wasInvalidAt) : rtl::Variant::Null()});
    context_.ShowReport(PrepareJournalReport(context_.Template(kSliceReportTemplate, kSliceReportLayout), {t},
                                             {{"moment", rtl::Variant(moment_)},
                                              {"FilterStr", rtl::Variant(SliceFilterText(filter_))},
                                              {"byGroup", rtl::Variant(byGroup ? 1 : 0)}}));
}

// ---- the slices list ----

TSlicesListForm::TSlicesListForm(TSlicesContext context, QWidget* parent) : QDialog(parent), context_(std::move(context))
{
    setWindowTitle(SQ("Срезы данных"));
    auto* root = new QVBoxLayout(this);
    SliceGrid = new QTableWidget(this);
    SliceGrid->setColumnCount(3);
    SliceGrid->setHorizontalHeaderLabels({SQ("Код"), SQ("Дата/время"), SQ("Наименование")});
    SliceGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SliceGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The name takes what the code and the moment leave, so it is read whole.
    SliceGrid->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(SliceGrid, 1);
    auto* buttons = new QHBoxLayout;
    ViewButton = new QPushButton(SQ("Просмотр"), this);
    DeleteButton = new QPushButton(SQ("Удалить срез"), this);
    CloseButton = new QPushButton(SQ("Закрыть"), this);
    buttons->addWidget(ViewButton);
    buttons->addWidget(DeleteButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    root->addLayout(buttons);
    DeleteButton->setEnabled(SliceDeleteEnabled(context_.isAdmin, context_.hasDeleteRight));
    connect(ViewButton, &QPushButton::clicked, this, [this] { OpenCurrent(false); });
    connect(SliceGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OpenCurrent(true); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { accept(); });
    resize(560, 380);
    RefreshSlices();
    if (context_.trade != nullptr) {
        events_ = std::make_unique<TTradeDbEvents>(*context_.trade);
        events_->Listen(kUpdateSlicesEvent, [this] { RefreshSlices(); });
    }
}

TSlicesListForm::~TSlicesListForm()
{
    if (events_) events_->Stop();
}

bool TSlicesListForm::Listening() const { return events_ && events_->Ready(); }

void TSlicesListForm::RefreshSlices()
{
    const int current = SliceGrid->currentRow();
    rows_.clear();
    SliceRows(context_.trade, "SELECT code, created_at, name, is_active FROM WSlices ORDER BY created_at DESC, code DESC",
              {}, [this](data::TibcStatement& st) {
                  TSliceRow r;
                  r.code = rtl::VarToInt(st.GetFieldValue(0));
                  r.createdAt = rtl::VarToDateTime(st.GetFieldValue(1));
                  r.name = st.FieldIsNull(2) ? std::string() : rtl::VarToStr(st.GetFieldValue(2));
                  r.isActive = !st.FieldIsNull(3) && rtl::VarToInt(st.GetFieldValue(3)) != 0;
                  rows_.push_back(r);
              });
    SliceGrid->setRowCount(static_cast<int>(rows_.size()));
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const TSliceRow& r = rows_[static_cast<std::size_t>(i)];
        const QStringList cells = {SQ(std::to_string(r.code)), SQ(rtl::DateTimeToStr(r.createdAt)), SQ(r.name)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Inactive slices in grey.
            if (!r.isActive) item->setForeground(QColor(128, 128, 128));
            SliceGrid->setItem(i, c, item);
        }
    }
    if (!rows_.empty()) SliceGrid->setCurrentCell(std::clamp(current, 0, static_cast<int>(rows_.size()) - 1), 0);
}

void TSlicesListForm::OpenCurrent(bool onlyActive)
{
    const int row = SliceGrid->currentRow();
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const TSliceRow r = rows_[static_cast<std::size_t>(row)];
    if (onlyActive && !ConfirmSliceOpening(r)) return;
    TSliceViewForm view(context_, r.code, this);
    view.exec();
}

void TSlicesListForm::DeleteCurrent()
{
    const int row = SliceGrid->currentRow();
    if (row < 0 || row >= static_cast<int>(rows_.size()) || !DeleteButton->isEnabled()) return;
    const TSliceRow r = rows_[static_cast<std::size_t>(row)];
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DeleteSliceRow(
        r,
        [this](std::int32_t code) {
            if (context_.DeleteSlice) context_.DeleteSlice(code);
        },
        [this] { RefreshSlices(); }, context_.RecheckReposting);
    QApplication::restoreOverrideCursor();
}

}  // namespace warehouse
