// The event windows; see event_viewer_forms.h.
#include "station/evview/ui/event_viewer_forms.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QAbstractTableModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/base/system/install_folders.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_values.h"
#include "data/events/payment_types.h"
#include "station/evview/card_report.h"
#include "station/evview/ev_windows.h"
#include "station/evview/event_protocol.h"
#include "station/evview/fuel_sale_report.h"
#include "station/evview/mixed_report.h"
#include "station/evview/shift_summary_report.h"
#include "platform/os/registry.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"
#include "station/evview/rud_record_printer.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kSettingsKey = "Software\\Nirtek Systems";
constexpr const char* kWorkstationSettingsKey = "Software\\Nirtek Systems\\Forecourt";
constexpr const char* kViewPasswordValue = "EventViewPassword";
constexpr const char* kFallbackViewPassword = "11111";
// "Событие" of the current shift's events.
constexpr int kCurEventColumn = 4;

void FillQuickFilter(QComboBox* combo)
{
    for (const char* entry : ev::kQuickFilterEntries)
        combo->addItem(Q(entry));
}

QTableWidget* NewGrid(QWidget* parent, const QStringList& titles)
{
    // The column count comes from the titles, so a cell function for FillGrid must return its
    // values in the order of the titles given here.
    auto* grid = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    grid->setHorizontalHeaderLabels(titles);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

std::string FieldText(data::TMemTable& t, const char* field)
{
    db::TField& f = t.FieldByName(field);
    return f.IsNull() ? std::string() : f.AsString();
}

std::string DoseText(data::TMemTable& t)
{
    // A null dose gives an empty cell, which keeps it distinct from a recorded dose of zero.
    db::TField& f = t.FieldByName("DozeInfo");
    return f.IsNull() ? std::string() : rtl::FormatFloat("0.##", f.AsFloat());
}

// The table's rows into the grid (the cursor put back); columns by a
// function of the table's current row.
void FillGrid(QTableWidget* grid, data::TMemTable& t,
              const std::function<QStringList(data::TMemTable&)>& cells)
{
    // Emptying the grid and later setting its current cell both raise the grid's change signals.
    // The caller must therefore hold its refreshing_ flag, or the handler would move the table's
    // cursor during the walk. An inactive table leaves the grid empty.
    grid->setRowCount(0);
    if (!t.Active())
        return;
    // The current record is remembered by RecID and not by position, because the loop moves the
    // cursor to the end. With RecID 7 current, the row where 7 turns up becomes the selected one,
    // and Locate puts the cursor back on 7. An empty table gives -1, which skips both steps.
    const int current = t.IsEmpty() ? -1 : t.FieldByName("RecID").AsInteger();
    int row = 0, selected = -1;
    for (t.First(); !t.Eof(); t.Next(), ++row) {
        grid->insertRow(row);
        const QStringList values = cells(t);
        for (int c = 0; c < values.size(); ++c) {
            auto* item = new QTableWidgetItem(values[c]);
            // Each cell carries its record's RecID, and LocateRow reads it from column 0. Under a
            // filter the row number and the RecID differ, for example row 0 may hold record 12.
            item->setData(Qt::UserRole, t.FieldByName("RecID").AsInteger());
            grid->setItem(row, c, item);
        }
        if (t.FieldByName("RecID").AsInteger() == current)
            selected = row;
    }
    if (current >= 0)
        t.Locate("RecID", rtl::Variant(current), {});
    if (selected >= 0)
        grid->setCurrentCell(selected, 0);
}

void LocateRow(QTableWidget* grid, data::TMemTable& t, int row)
{
    // The grid reports row -1 when it loses its current cell. The table's cursor then stays where
    // it was.
    if (row < 0 || !grid->item(row, 0))
        return;
    t.Locate("RecID", rtl::Variant(grid->item(row, 0)->data(Qt::UserRole).toInt()), {});
}

const QStringList kViewerEventTitles{"№", "Время", "Объект", "Событие", "Доза"};

}  // namespace

// The viewer's events as the grid asks for them: a row's record is read
// when the row is first shown. The last row asked for is kept, as the grid
// asks for it once per column.
class TShownEventsModel final : public QAbstractTableModel {
public:
    TShownEventsModel(ev::TEvViewerLogic& logic, QObject* parent) : QAbstractTableModel(parent), logic_(logic) {}

    // The logic's rows changed.
    void Reload()
    {
        // The kept record is dropped inside the reset, because the same RecID may stand for
        // another event after a new shift is loaded. Taking the generation here also stops data()
        // from scheduling a reload for a change that is already shown.
        beginResetModel();
        keptId_ = -1;
        generation_ = logic_.RowsGeneration();
        endResetModel();
    }
    // A flat table has no child rows, so a valid parent gives zero, as Qt expects of table models.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : logic_.ShownCount(); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(kViewerEventTitles.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < kViewerEventTitles.size())
            return kViewerEventTitles[section];
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        // The view speaks in row positions and the logic in record numbers. Without a filter row 0
        // is record 1; with one it may be record 40. A negative number means there is no such
        // record, and the cell stays blank.
        const std::int32_t recId = logic_.ShownRecId(index.row());
        if (recId < 0)
            return {};
        if (recId != keptId_) {
            kept_ = logic_.EventRow(recId);
            keptId_ = recId;
        }
        // This check has to come after EventRow, since that reading is what can change the
        // generation.
        if (logic_.RowsGeneration() != generation_) {
            // A record that did not read made the logic walk its shift
            // again: the rows are asked for anew once this call is done.
            generation_ = logic_.RowsGeneration();
            // A model must not be reset while the view is still inside data(), so the reset waits
            // for the event loop. The generation was stored just before, so the remaining cells of
            // the same repaint do not queue further reloads. With the model as the timer's
            // context, the call is dropped if the model is destroyed first.
            QTimer::singleShot(0, const_cast<TShownEventsModel*>(this), [this] {
                const_cast<TShownEventsModel*>(this)->Reload();
            });
        }
        switch (index.column()) {
        case 0: return QString::number(kept_.recId);
        case 1: return Q(rtl::FormatDateTime("dd/mm/yy hh:nn:ss", kept_.time));
        case 2: return Q(data::ObjTypeName(kept_.objType));
        case 3: return Q(ev::RecTypeText(kept_.recType));
        default:
            // A null or empty dose gives a blank cell; otherwise the value is shown with at most
            // two decimals.
            return kept_.dose.IsNull() || kept_.dose.IsEmpty()
                       ? QString()
                       : Q(rtl::FormatFloat("0.##", rtl::VarToDouble(kept_.dose)));
        }
    }

private:
    ev::TEvViewerLogic& logic_;
    mutable std::int32_t keptId_ = -1;
    mutable ev::TEvEventRow kept_;
    mutable std::uint64_t generation_ = 0;
};

// ---- the filter dialog ----

TEventFilterForm::TEventFilterForm(ev::TEventFilterLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setWindowTitle(Q(ev::kEventFilterCaption));
    auto* events = new QGroupBox("События", this);
    list_ = new QListWidget(events);
    // Two columns, each as wide as the longest description with its check
    // box: the list wraps row by row and scrolls down, never sideways.
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Width is measured with the list's own font over all descriptions, because the grid gives one
    // size to every cell.
    const QFontMetrics metrics(list_->font());
    int widest = 0;
    for (const auto& item : logic_.Items()) {
        auto* w = new QListWidgetItem(Q(item.text), list_);
        w->setFlags(w->flags() | Qt::ItemIsUserCheckable);
        widest = std::max(widest, metrics.horizontalAdvance(Q(item.text)));
    }
    // Room for the check box beside the text. With an indicator of 16 px and a focus margin of 3
    // px this is 16 + 6 + 16 = 38, so a widest text of 180 px makes a cell 218 px wide.
    const int check = list_->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                      2 * list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16;
    const QSize cell(widest + check, std::max(metrics.height(), 16) + 4);
    list_->setGridSize(cell);
    // Exactly two cells plus the frame, the vertical scroll bar and a small reserve. With cells of
    // 218, a frame of 1 and a bar of 16 the list is 436 + 2 + 16 + 4 = 458 px wide. Without the
    // bar's share the second column would wrap once the bar appears.
    list_->setFixedWidth(2 * cell.width() + 2 * list_->frameWidth() +
                         list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    list_->setMinimumHeight(cell.height() * 20);
    (new QVBoxLayout(events))->addWidget(list_);
    auto* objectsBox = new QGroupBox("Объекты", this);
    auto* objectsLayout = new QVBoxLayout(objectsBox);
    objects_ = new QButtonGroup(this);
    for (int e = 0; e < ev::kObjectEntryCount; ++e) {
        auto* radio = new QRadioButton(Q(ev::kObjectEntries[e].text), objectsBox);
        // The button's id is its index in kObjectEntries, the same number SelectEntry takes and
        // Entry() returns.
        objects_->addButton(radio, e);
        objectsLayout->addWidget(radio);
    }
    numbersBox_ = new QGroupBox("Номера", this);
    numbers_ = new QPlainTextEdit(numbersBox_);
    auto* clear = new QPushButton("Очистить", numbersBox_);
    auto* numbersLayout = new QVBoxLayout(numbersBox_);
    numbersLayout->addWidget(numbers_);
    numbersLayout->addWidget(clear);
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Отмена", this);
    auto* right = new QVBoxLayout;
    right->addWidget(objectsBox);
    right->addWidget(numbersBox_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(events, 2);
    layout->addLayout(right, 1);

    // A tick goes to the logic by row number, which equals the index in Items(). The whole form is
    // then redrawn, because the logic's state and not the widget's decides what is shown.
    // Connected after the items were added, so filling the list does not come through here.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (refreshing_)
            return;
        logic_.SetChecked(static_cast<std::size_t>(list_->row(item)), item->checkState() == Qt::Checked);
        Refresh();
    });
    // idClicked comes from the operator's clicks and not from setChecked, so this handler needs no
    // refreshing_ test.
    connect(objects_, &QButtonGroup::idClicked, this, [this](int id) {
        logic_.SelectEntry(id);
        Refresh();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        logic_.ClearNumbers();
        Refresh();
    });
    // Typing updates the logic without a Refresh, so the cursor in the edit is not disturbed.
    connect(numbers_, &QPlainTextEdit::textChanged, this, [this] {
        if (!refreshing_)
            logic_.SetNumbersText(numbers_->toPlainText().toStdString());
    });
    // The logic checks the choice and fills the error text on refusal; the dialog then stays open
    // for correction.
    connect(ok, &QPushButton::clicked, this, [this] {
        std::string error;
        if (logic_.Ok(error))
            accept();
        else
            core::ShowError(error, "Ошибка");
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Refresh();
}

void TEventFilterForm::Refresh()
{
    // setCheckState and setPlainText raise the same signals as the operator's edits. Without this
    // flag each tick set below would go back into the logic and start another Refresh from within
    // this one.
    refreshing_ = true;
    const auto& items = logic_.Items();
    for (int i = 0; i < list_->count(); ++i)
        list_->item(i)->setCheckState(items[static_cast<std::size_t>(i)].checked ? Qt::Checked : Qt::Unchecked);
    // button() returns null for an id that is not in the group, and then the present radio choice
    // is left as it is.
    if (QAbstractButton* b = objects_->button(logic_.Entry()))
        b->setChecked(true);
    numbersBox_->setVisible(logic_.NumbersVisible());
    // The text is replaced only when it differs, because setPlainText moves the cursor to the
    // start and clears the undo history.
    if (numbers_->toPlainText().toStdString() != logic_.NumbersText())
        numbers_->setPlainText(Q(logic_.NumbersText()));
    refreshing_ = false;
}

bool TEventFilterForm::Run()
{
    // The logic prepares its state for a new showing before the widgets are redrawn from it. The
    // form may have been built from an earlier state.
    logic_.Show();
    Refresh();
    return exec() == QDialog::Accepted;
}

ev::TEventFilterLogic& EventFilter()
{
    // One filter for the whole program, created on first use: the journal viewer and the current
    // shift's window are both given this object, so a choice made in one is also the other's
    // filter. The first callback supplies the stored text, or an empty one when the key or the
    // value is missing. The second stores it and does nothing if the key cannot be opened.
    static ev::TEventFilterLogic logic(
        [] {
            os::TRegistry reg;
            if (!reg.OpenKeyReadOnly(kSettingsKey) || !reg.ValueExists(ev::kEventFilterValue))
                return std::string();
            return reg.ReadString(ev::kEventFilterValue);
        },
        [](const std::string& value) {
            os::TRegistry reg;
            if (reg.OpenKey(kSettingsKey, true))
                reg.WriteString(ev::kEventFilterValue, value);
        });
    return logic;
}

// ---- the search dialog ----

bool FindEvent(QWidget* owner, bool& byRow, double& value)
{
    // Both arguments go in and come out. On entry byRow picks the preselected choice and value is
    // a date and time; on OK value is either a row number or a date and time, depending on byRow.
    // On Cancel neither is changed.
    QDialog dialog(owner);
    dialog.setWindowTitle("Поиск события");
    auto* label = new QLabel("Будет найдено ближайшее к указанному времени событие ", &dialog);
    auto* rowChoice = new QRadioButton("Номер строки", &dialog);
    auto* timeChoice = new QRadioButton("Дата и время", &dialog);
    auto* number = new QSpinBox(&dialog);
    // Row numbers start at 1, and the upper limit of 1073741824 still fits an int.
    number->setRange(1, 1 << 30);
    number->setValue(1);
    const rtl::TDateTime start(value);
    // The value counts days from 30 December 1899, with the time of day as the fraction. For
    // 45000.5 the whole part gives 15 March 2023 and the remaining 0.5 gives 12:00:00.
    auto* date = new QDateEdit(QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value))), &dialog);
    // The two patterns describe the same layout in two notations: minutes are "nn" for the rtl
    // formatter and "mm" for Qt. Changing one without the other would make the time fail to parse.
    auto* time = new QTimeEdit(QTime::fromString(Q(rtl::FormatDateTime("hh:nn:ss", start)), "HH:mm:ss"), &dialog);
    time->setDisplayFormat("HH:mm:ss");
    (byRow ? rowChoice : timeChoice)->setChecked(true);
    auto* ok = new QPushButton("OK", &dialog);
    auto* cancel = new QPushButton("Отмена", &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(rowChoice);
    layout->addWidget(number);
    layout->addWidget(timeChoice);
    layout->addWidget(date);
    layout->addWidget(time);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    (byRow ? static_cast<QWidget*>(number) : time)->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The reverse of the conversion above: 15 March 2023 is 45000 days from the base, and 18:00:00
    // is 64800000 / 86400000 = 0.75, which together make 45000.75.
    byRow = rowChoice->isChecked();
    if (byRow)
        value = number->value();
    else
        value = static_cast<double>(QDate(1899, 12, 30).daysTo(date->date())) +
                time->time().msecsSinceStartOfDay() / 86400000.0;
    return true;
}

// ---- the journal viewer ----

TEvViewerForm::TEvViewerForm(ev::TEvViewerLogic& logic, std::function<void(const std::string&)> report,
                             QWidget* parent)
    : QDialog(parent), logic_(logic)
{
    auto* menu = new QMenuBar(this);
    // The shared period (dates only): the shifts shown follow it, the
    // selected one kept where the new period holds it.
    menu->addAction("&Период", this, [this] {
        ev::TPeriodPrompter& period = ev::PeriodPrompter();
        if (!period.Execute("", true, false))
            return;
        // The logic takes the new period first and Refresh then redraws shifts, events and
        // description from it. A cancelled period dialog returns earlier and leaves the view as it
        // was.
        logic_.ApplyPeriod(period.Begin(), period.End(), period.PeriodStr());
        Refresh();
    });
    QMenu* reports = menu->addMenu("Отчеты");
    for (const char* item :
         {"&Отчет", "&Детальный отчёт", "&Смешанный отчёт", "Отчет по отпуску за смену", "Отчёт по отпуску за период",
          "Отчёт по отпуску по &картам за смену", "Отчёт по отпуску по картам за период"}) {
        // The menu text, ampersand and spelling included, is also the command's identifier: the
        // report callback in OpenEventViewer compares it. Changing a caption here without changing
        // it there would send the item to the wrong report.
        const std::string id = item;
        reports->addAction(Q(id), this, [report, id] {
            if (report)
                report(id);
        });
    }
    QMenu* statistics = menu->addMenu("Статистика");
    statistics->addAction("Операции с картами", this, [report] {
        if (report)
            report("Операции с картами");
    });
    menu->addAction("&Закрыть", this, &QDialog::close);
    relays_ = NewGrid(this, {"Смены"});
    events_ = new QTableView(this);
    // The model is a child of the view, so it goes with it. It reads straight from the logic,
    // which therefore has to outlive this form.
    eventRows_ = new TShownEventsModel(logic_, events_);
    events_->setModel(eventRows_);
    events_->setSelectionBehavior(QAbstractItemView::SelectRows);
    events_->setSelectionMode(QAbstractItemView::SingleSelection);
    events_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    events_->verticalHeader()->hide();
    events_->horizontalHeader()->setStretchLastSection(true);
    memo_ = new QPlainTextEdit(this);
    memo_->setReadOnly(true);
    quick_ = new QComboBox(this);
    FillQuickFilter(quick_);
    auto* find = new QPushButton("Найти", this);
    find->setToolTip("Найти событие");
    auto* protocol = new QPushButton("Протокол", this);
    auto* detailed = new QPushButton("Детальный\nпротокол", this);
    detailed->setToolTip("Просмотр отчета с детальной информацией по событиям");
    connect(protocol, &QPushButton::clicked, this, [this] { ev::ShowEventProtocol(logic_.Events(), ev::TEventProtocol::List); });
    connect(detailed, &QPushButton::clicked, this,
            [this] { ev::ShowEventProtocol(logic_.Events(), ev::TEventProtocol::Detailed); });
    // Loading a shift waits until the selection has rested for 25 ms. Each further move restarts
    // the timer, so running down the list with an arrow key held does not load every shift passed
    // on the way.
    relayTimer_ = new QTimer(this);
    relayTimer_->setSingleShot(true);
    relayTimer_->setInterval(25);

    auto* top = new QHBoxLayout;
    top->addWidget(quick_);
    top->addWidget(find);
    top->addWidget(protocol);
    top->addWidget(detailed);
    top->addStretch();
    auto* grids = new QHBoxLayout;
    grids->addWidget(relays_, 1);
    grids->addWidget(events_, 4);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->addLayout(top);
    layout->addLayout(grids, 3);
    layout->addWidget(memo_, 1);

    connect(relays_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!refreshing_ && row >= 0 && row != logic_.RelayRow())
            relayTimer_->start();
    });
    // The row is read when the timer fires and not when it was started, so the shift loaded is the
    // one where the selection came to rest.
    connect(relayTimer_, &QTimer::timeout, this, [this] {
        logic_.SelectRelay(relays_->currentRow());
        Refresh();
    });
    // A selected row is translated to its record number for the logic before the description is
    // read, because Description() follows the logic's current record. The selection model exists
    // only after setModel, so this connection cannot be made earlier.
    connect(events_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (refreshing_ || !current.isValid())
                    return;
                logic_.SetCurrentRecId(logic_.ShownRecId(current.row()));
                ShowDescription();
            });
    connect(quick_, &QComboBox::activated, this, [this](int entry) {
        logic_.QuickFilter(entry);
        Refresh();
    });
    // The logic asks what to find and moves its current record; Refresh then brings the grid's
    // selection to it.
    connect(find, &QPushButton::clicked, this, [this] {
        logic_.GotoTime();
        Refresh();
    });
    Refresh();
}

void TEvViewerForm::Refresh()
{
    // Rebuilding the lists moves their current rows. The flag keeps those moves from starting the
    // shift timer or changing the logic's current record while it is being shown.
    refreshing_ = true;
    setWindowTitle(Q(logic_.Caption()));
    relays_->setRowCount(0);
    const auto& rows = logic_.Relays();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        relays_->insertRow(i);
        relays_->setItem(i, 0,
                         new QTableWidgetItem(Q(rtl::FormatDateTime("dd/mm/yy hh:nn", rows[static_cast<std::size_t>(i)].openTime))));
    }
    if (logic_.RelayRow() >= 0)
        relays_->setCurrentCell(logic_.RelayRow(), 0);
    // Has to come before the search below: index() is valid only for the rows the model has after
    // the reset.
    eventRows_->Reload();
    // The current row: by its number among every row, or among the
    // filter's few.
    const std::int32_t current = logic_.CurrentRecId();
    int position = -1;
    if (current >= 1) {
        // Without a filter record N stands at position N - 1, so record 57 is found at 56 by one
        // test. Under a filter the test fails and the shown rows are searched one by one. If the
        // filter hides the record, position stays -1 and no row is selected.
        const int count = logic_.ShownCount();
        if (current <= count && logic_.ShownRecId(current - 1) == current)
            position = current - 1;
        for (int i = 0; position < 0 && i < count; ++i)
            if (logic_.ShownRecId(i) == current)
                position = i;
    }
    if (position >= 0)
        events_->setCurrentIndex(eventRows_->index(position, 0));
    quick_->setCurrentIndex(logic_.QuickFilterEntry());
    refreshing_ = false;
    // Called directly because the selection handler, which normally does it, was held back by
    // refreshing_.
    ShowDescription();
}

void TEvViewerForm::ShowDescription() { memo_->setPlainText(Q(logic_.Description())); }

void TEvViewerForm::ApplyPromptedPeriod()
{
    // Takes the period already held by the prompter without opening its dialog. It is the
    // counterpart of the "&Период" command for a change made in another window.
    const ev::TPeriodPrompter& period = ev::PeriodPrompter();
    logic_.ApplyPeriod(period.Begin(), period.End(), period.PeriodStr());
    Refresh();
}

void ApplyPeriodToOpenViewers()
{
    // A viewer may sit in a shell window, so not only the top-level ones.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* viewer = qobject_cast<TEvViewerForm*>(w); viewer && viewer->isVisible())
            viewer->ApplyPromptedPeriod();
}

// ---- the current shift's events ----

void TCurEventsForm::ShowMaximized()
{
    // The parent's screen is used so that the window opens beside its parent on a station with
    // several monitors; without a parent it is the primary one. Setting the geometry first puts
    // the window on that screen before it is maximized.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(screen->availableGeometry());
    showMaximized();
}

TCurEventsForm::TCurEventsForm(ev::TCurEventsLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // A dialog the window manager may maximize.
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    events_ = NewGrid(this, {"№", "РМ", "Время", "Объект", "Событие", "Доза"});
    // The event's text takes the room the window has; the other columns
    // are as wide as their contents once the rows are in (Refresh): the
    // last one, the dose, took it all and left the event 95 px.
    events_->horizontalHeader()->setStretchLastSection(false);
    // The index follows the title list above, counted from 0. Adding a column before "Событие"
    // means changing kCurEventColumn as well.
    events_->horizontalHeader()->setSectionResizeMode(kCurEventColumn, QHeaderView::Stretch);
    memo_ = new QPlainTextEdit(this);
    memo_->setReadOnly(true);
    count_ = new QLabel(this);
    quick_ = new QComboBox(this);
    FillQuickFilter(quick_);
    auto* find = new QPushButton("Найти", this);
    find->setToolTip("Найти событие");
    auto* toggle = new QPushButton("Пред/тек смена", this);
    auto* password = new QPushButton("Пароль", this);
    auto* protocol = new QPushButton("Протокол", this);
    connect(protocol, &QPushButton::clicked, this,
            [this] { ev::ShowEventProtocol(logic_.Events(), ev::TEventProtocol::CurrentShift); });
    auto* top = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{quick_, find, protocol, toggle, password, count_})
        top->addWidget(w);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(events_, 3);
    layout->addWidget(memo_, 1);

    // The table's cursor is moved to the chosen record first, because ShowDescription reads from
    // wherever the cursor stands.
    connect(events_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (refreshing_)
            return;
        LocateRow(events_, logic_.Events(), row);
        ShowDescription();
    });
    connect(quick_, &QComboBox::activated, this, [this](int entry) {
        logic_.QuickFilter(entry);
        Refresh();
    });
    connect(find, &QPushButton::clicked, this, [this] {
        logic_.Find();
        Refresh();
    });
    connect(toggle, &QPushButton::clicked, this, [this] {
        // A shift that cannot be read is reported to the operator here. Refresh runs in either
        // case, so the window shows the state the logic was left in.
        try {
            logic_.TogglePrevious();
        } catch (const std::exception& e) {
            core::ShowError(e.what(), "Ошибка");
        }
        Refresh();
    });
    connect(password, &QPushButton::clicked, this, [this] { logic_.ChangePassword(); });
    auto* open = new QShortcut(QKeySequence("Ctrl+Alt+F3"), this);
    connect(open, &QShortcut::activated, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, "Выбор файла", Q(std::filesystem::path(core::ExeFileName()).parent_path().string()) + "/*.ds",
                                                          "Файлы данных (*.ds);;Все файлы (*.*)");
        // A cancelled file dialog gives an empty name. The window is redrawn only when the logic
        // reports that it opened the package.
        if (!file.isEmpty() && logic_.OpenPackage(file.toStdString()))
            Refresh();
    });
}

void TCurEventsForm::Refresh()
{
    refreshing_ = true;
    setWindowTitle(Q(logic_.Caption()));
    count_->setText(Q(logic_.CountText()));
    // FillGrid puts the table's cursor back on the record that was current, and the description
    // below is read from that record. The values follow the six titles given in the constructor.
    FillGrid(events_, logic_.Events(), [](data::TMemTable& t) {
        return QStringList{Q(FieldText(t, "RecID")), Q(FieldText(t, "WSID")),
                           Q(rtl::FormatDateTime("dd/mm hh:nn:ss", t.FieldByName("Time").AsDateTime())),
                           Q(FieldText(t, "ObjectName")), Q(FieldText(t, "TypeName")), Q(DoseText(t))};
    });
    // Widths are fitted after the rows are in, since they depend on the contents. The event column
    // is left out because it stretches over the remaining room.
    for (int c = 0; c < events_->columnCount(); ++c)
        if (c != kCurEventColumn)
            events_->resizeColumnToContents(c);
    quick_->setCurrentIndex(logic_.QuickFilterEntry());
    refreshing_ = false;
    ShowDescription();
}

void TCurEventsForm::ShowDescription()
{
    // Reads the record under the table's cursor. An inactive or empty table has no such record, so
    // the memo is cleared instead of reading the field.
    data::TMemTable& t = logic_.Events();
    memo_->setPlainText(t.Active() && !t.IsEmpty() ? Q(t.FieldByName("Description").AsString()) : QString());
}

// ---- the menu's commands ----

namespace {

// Plain pointers to the one open window of each kind; they do not own it. They are set once the
// form is built and cleared when it is destroyed, so a non-null value means the window still
// exists.
TEvViewerForm* gViewer = nullptr;
TCurEventsForm* gCurEvents = nullptr;

}  // namespace

std::string DefaultViewPassword()
{
    os::TRegistry reg(os::RegRoot::LocalMachine);
    if (reg.OpenKeyReadOnly(kWorkstationSettingsKey) && reg.ValueExists(kViewPasswordValue)) {
        const std::string value = reg.ReadString(kViewPasswordValue);
        if (!value.empty())
            return value;
    }
    return kFallbackViewPassword;
}

void OpenEventViewer(TData& data, const ev::TEvJournalSettings& journal, QWidget* parent)
{
    // The viewer is modal, yet the command can arrive again while it is open. The second call
    // leaves without opening another.
    if (gViewer)
        return;
    // What the form needs but does not own. The order of the members matters: printer is built
    // from names, and on destruction logic goes first, then printer, then names, so nothing refers
    // to a member that is already gone.
    struct TOwned {
        ev::TStationNameSource names;
        ev::TRudDsRecordPrinter printer;
        std::unique_ptr<ev::TEvViewerLogic> logic;
        explicit TOwned(TData& d) : names(&d, nullptr, [] { return false; }), printer(names) {}
    };
    // Held by shared_ptr because the report callback and the destroyed handler keep copies. The
    // object stays at one address, so the pointer to printer given to the host remains valid.
    auto owned = std::make_shared<TOwned>(data);
    ev::TEvViewerHost host;
    host.journal = journal;
    host.printer = &owned->printer;
    host.error = [](const std::string& t, const std::string& c) { core::ShowError(t, c); };
    host.runFilterDialog = [parent](ev::TEventFilterLogic& filter) {
        TEventFilterForm form(filter, parent);
        return form.Run();
    };
    host.findEvent = [parent](bool& byRow, double& value) { return FindEvent(parent, byRow, value); };
    owned->logic = std::make_unique<ev::TEvViewerLogic>(host, EventFilter());
    ev::TPeriodPrompter& period = ev::PeriodPrompter();
    // When the shifts cannot be loaded no window is made. gViewer is still null, so the command
    // can be tried again.
    if (!owned->logic->LoadRelays(period.Begin(), period.End(), period.PeriodStr()))
        return;
    ev::TEvViewerLogic* logic = owned->logic.get();
    auto* form = new TEvViewerForm(
        *logic,
        [logic, owned, &data](const std::string& item) {
            ev::TevReports* reports = ev::GetEvReports();
            if (!reports)
                return;
            // The ampersand in "по &картам" stands before the word, so the search still finds it;
            // placed inside the word it would not match. "Операции с картами" matches too, but its
            // branch does not use the flag.
            const bool byCard = item.find("картам") != std::string::npos;
            TOwned* o = owned.get();
            const auto names = [o](std::int32_t pt) { return o->names.PaymentTypeName(pt); };
            // The period list reads the station's open shift to the journal's end.
            const std::int64_t current =
                data.IsRelayInProgress() && data.Shift().relayId ? *data.Shift().relayId : -1;
            // Exact captions are tested before the searches for "смену" and "период". The four
            // sales items are told apart by those words together with byCard: "Отчет по отпуску за
            // смену" goes to the shift report with byCard false. What matches nothing, here
            // "&Детальный отчёт", falls through to MakeRelaysReport.
            if (item == "Операции с картами") {
                ev::TCardReportNames cardNames;
                cardNames.paymentName = names;
                // The station's card-reader drivers name a smart card's type by
                // its payment code.
                cardNames.smartCardTypeName = [&data](std::int32_t pt, std::int32_t) {
                    // Without payment sources the name is empty.
                    return data.paymentSources ? data.paymentSources->CardPaymentName(pt) : std::string();
                };
                ev::MakeCardsReport(*reports, logic->ReportPeriod(), logic->PeriodText(), cardNames);
            } else if (item == "&Смешанный отчёт") {
                ev::MakeMixedReport(*reports, logic->ReportPeriod(), logic->PeriodText());
            } else if (item == "&Отчет") {
                ev::MakeShiftSummaryReport(*reports, logic->ReportPeriod(), logic->PeriodText(),
                                           [o](std::int32_t code) {
                                               // A product without a name is shown by its code, so
                                               // code 7 becomes "НП 7" and its line in the report
                                               // can still be identified.
                                               const std::string name = o->printer.LookupProductName(code);
                                               return name.empty() ? "НП " + std::to_string(code) : name;
                                           });
            } else if (item.find("смену") != std::string::npos) {
                // The enumeration is kept in a local so that it lives until the report has read
                // it.
                auto records = logic->RelayEnumeration();
                ev::MakeFuelSellReport(*reports, *records, byCard, names);
            } else if (item.find("период") != std::string::npos) {
                // Here current is the open shift's number, or -1 when no shift is in progress or
                // it has no number.
                ev::MakeFuelSellPeriodReport(*reports, logic->ReportPeriod(), logic->PeriodText(), byCard, current,
                                             names);
            } else {
                reports->MakeRelaysReport(logic->ReportPeriod(), logic->PeriodText());
            }
        },
        parent);
    // With this attribute exec() deletes the form once its modal loop ends, so the form must not
    // be touched after exec() returns.
    form->setAttribute(Qt::WA_DeleteOnClose);
    gViewer = form;
    // The handler's copy of owned keeps the logic alive while the form, which holds a reference to
    // it, is being destroyed. The signal comes from the QObject base destructor, after the form's
    // own part is gone.
    QObject::connect(form, &QObject::destroyed, [owned] { gViewer = nullptr; });
    form->exec();
}

void ShowCurrentShiftEvents(
    TData& data, std::function<std::unique_ptr<data::TEventStreamEnumeration>(bool previous)> shiftRecords,
    QWidget* parent)
{
    struct TOwned {
        ev::TStationNameSource names;
        ev::TRudDsRecordPrinter printer;
        ev::TViewPassword password;
        std::unique_ptr<ev::TCurEventsLogic> logic;
        explicit TOwned(TData& d)
            : names(&d, nullptr, [] { return false; }),
              printer(names),
              password(core::RudDbDir() + ev::kViewPasswordFile, DefaultViewPassword())
        {
        }
    };
    auto owned = std::make_shared<TOwned>(data);
    ev::TCurEventsHost host;
    host.shiftRecords = std::move(shiftRecords);
    host.printer = &owned->printer;
    // No value means the operator cancelled, which stays distinct from an empty password that was
    // typed and confirmed.
    host.askPassword = [](const std::string& caption, const std::string& prompt) -> std::optional<std::string> {
        std::string typed;
        if (!core::InputPassword(caption, prompt, typed))
            return std::nullopt;
        return typed;
    };
    host.info = [](const std::string& t, const std::string& c) { core::ShowInfo(t, c); };
    host.error = [](const std::string& t, const std::string& c) { core::ShowError(t, c); };
    host.runFilterDialog = [parent](ev::TEventFilterLogic& filter) {
        TEventFilterForm form(filter, parent);
        return form.Run();
    };
    host.findEvent = [parent](bool& byRow, double& value) { return FindEvent(parent, byRow, value); };
    // Asked on each call, before the test for an open window, so bringing the existing window to
    // the front also needs the password.
    if (!ev::CheckViewPassword(host, owned->password))
        return;
    // The window is not modal, so the command can come again while it is open. The objects
    // prepared for this call are then simply released.
    if (gCurEvents) {
        gCurEvents->raise();
        return;
    }
    owned->logic = std::make_unique<ev::TCurEventsLogic>(host, EventFilter(), owned->password);
    try {
        // Loaded before the form is made: if this raises, there is no half-built window and
        // gCurEvents stays null. The argument selects the current shift and not the previous one.
        owned->logic->LoadShift(false);
    } catch (const std::exception& e) {
        // The caller shows the failure; the station log keeps it.
        core::Log("EVV", std::string("События за смену: ") + e.what());
        throw;
    }
    auto* form = new TCurEventsForm(*owned->logic, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    gCurEvents = form;
    // This function returns while the window is still open, so the copy of owned in this handler
    // is what keeps the logic, the printer and the password alive until the form is destroyed.
    QObject::connect(form, &QObject::destroyed, [owned] { gCurEvents = nullptr; });
    // The constructor does not fill the grid, so the rows are brought in here, before the window
    // is shown.
    form->Refresh();
    form->ShowMaximized();
}

}  // namespace station::ui
