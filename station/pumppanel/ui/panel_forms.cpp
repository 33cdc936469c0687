/*
 * Builds three dialogs, each a QTableWidget grid over a logic object held by reference, plus the
 * question boxes the counter window asks through. A user's action goes to the logic object first;
 * the grid is then redrawn from it by ShowRows or, for an edited counter, patched in place.
 * Refusals come back as a TEntryCheck, which tests true when something is refused, and the window
 * then stays open. The pylon window also runs a timer while a request is pending, so that Follow
 * keeps asking the logic for its state.
 */
#include "station/pumppanel/ui/panel_forms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/level_header.h"
#include "platform/ui/table_fit.h"
#include "data/report/qt/grid_report.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"

namespace station::ui {

namespace {

// The dialog becomes the button's parent and deletes it; the row only positions it. The text is
// UTF-8, and an ampersand in it marks the Alt shortcut letter.
QPushButton* Button(QDialog* d, QBoxLayout* row, const char* text)
{
    auto* b = new QPushButton(QString::fromUtf8(text), d);
    row->addWidget(b);
    return b;
}

// Clears the edit flag alone, so the cell can still be selected.
void ReadOnly(QTableWidgetItem* item) { item->setFlags(item->flags() & ~Qt::ItemIsEditable); }

QString Litres(std::optional<double> v) { return v ? QString::number(*v, 'f', 2) : QString(); }

}  // namespace

// ---- crew editor ----

TRelCompEditor::TRelCompEditor(pumppanel::TCrewEditor& logic, QWidget* parent)
    : QDialog(parent), logic_(logic), grid_(new QTableWidget(this))
{
    setWindowTitle(QString::fromUtf8("Состав смены"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* row = new QHBoxLayout;
    add_ = Button(this, row, "&Добавить");
    QPushButton* remove = Button(this, row, "&Удалить");
    row->addStretch();
    ok_ = Button(this, row, "О&К");
    QPushButton* cancel = Button(this, row, "О&тмена");
    layout->addLayout(row);
    grid_->setColumnCount(1);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("Оператор")});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setMinimumWidth(320);
    connect(add_, &QPushButton::clicked, this, [this] { AddRow(); });
    connect(remove, &QPushButton::clicked, this, [this] {
        // The row being added is only dropped.
        if (pending_) {
            // ShowRows takes the combo box off and cuts the grid back to the crew. logic_ is left
            // alone, since the pending operator has not been added to it yet.
            ShowRows();
            return;
        }
        logic_.Remove(static_cast<std::size_t>(std::max(0, grid_->currentRow())));
        ShowRows();
    });
    connect(ok_, &QPushButton::clicked, this, [this] {
        // An open row counts as part of the crew, so it is posted before the crew is checked. If
        // that fails, PostPending has already shown the message.
        if (!PostPending())
            return;
        if (const pumppanel::TEntryCheck e = logic_.Ok()) {
            grid_->setFocus();
            core::ShowError(e->message, "Ошибка");
            return;
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Load has to come before the first ShowRows, which draws whatever crew logic_ holds.
    logic_.Load();
    ShowRows();
}

// Bypasses the combo box and gives the id to logic_ directly. On success the redraw also drops a
// row that is still pending.
void TRelCompEditor::AddOperator(std::int32_t id)
{
    if (const pumppanel::TEntryCheck e = logic_.Add(id)) {
        core::ShowError(e->message, "Ошибка");
        return;
    }
    ShowRows();
    grid_->setCurrentCell(grid_->rowCount() - 1, 0);
}

// One row at most can be pending, so an earlier one is posted first and a refusal there stops the
// addition. The crew size is checked after that, because posting may just have made the crew
// larger.
void TRelCompEditor::AddRow()
{
    if (!PostPending())
        return;
    if (const pumppanel::TEntryCheck e = pumppanel::CheckCrewAdd(logic_.Rows().size())) {
        core::ShowError(e->message, "Ошибка");
        return;
    }
    const int r = grid_->rowCount();
    grid_->setRowCount(r + 1);
    // The combo box sits in a grid row that logic_ does not know about: with two operators in the
    // crew it is in row 2, the third. pending_ also serves as the flag that such a row exists.
    pending_ = new QComboBox(grid_);
    for (const pumppanel::TCrewOperator& o : logic_.Operators())
        pending_->addItem(QString::fromStdString(o.name), o.id);
    // A combo box selects its first item by itself when filled. Without this line that operator
    // could be taken into the crew without anyone choosing him.
    pending_->setCurrentIndex(-1);
    grid_->setCellWidget(r, 0, pending_);
    grid_->setCurrentCell(r, 0);
    pending_->setFocus();
}

// With nothing pending the answer is true, so callers can go on. After a refusal the combo box
// stays and gets the focus for another choice; on success ShowRows replaces it with a text row.
bool TRelCompEditor::PostPending()
{
    if (!pending_)
        return true;
    // No selection is passed on as id 0, and logic_.Add rules on it as on any other id.
    const std::int32_t id = pending_->currentIndex() < 0 ? 0 : pending_->currentData().toInt();
    if (const pumppanel::TEntryCheck e = logic_.Add(id)) {
        pending_->setFocus();
        core::ShowError(e->message, "Ошибка");
        return false;
    }
    ShowRows();
    return true;
}

void TRelCompEditor::ShowRows()
{
    // The combo box is in the last row, so it must go before setRowCount changes which row is
    // last. The grid deletes a removed cell widget, so pending_ is cleared with it or it would
    // dangle.
    if (pending_) {
        grid_->removeCellWidget(grid_->rowCount() - 1, 0);
        pending_ = nullptr;
    }
    grid_->setRowCount(static_cast<int>(logic_.Rows().size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const std::int32_t id = logic_.Rows()[static_cast<std::size_t>(r)];
        const std::string name = logic_.OperatorName(id);
        // An operator for whom no name is found is shown by id, so that the row is not blank.
        auto* item = new QTableWidgetItem(name.empty() ? QString::number(id) : QString::fromStdString(name));
        ReadOnly(item);
        grid_->setItem(r, 0, item);
    }
}

// ---- counters ----

std::optional<pumppanel::TCorrectionKind> TCorrectionQuestions::AskKind(bool adminMode)
{
    // The two lists are filled in step so that one index serves both; a new choice has to be added
    // to both at the same place.
    std::vector<std::string> buttons;
    std::vector<pumppanel::TCorrectionKind> kinds;
    if (adminMode) {
        buttons.push_back("За счет начальных счетчиков");
        kinds.push_back(pumppanel::TCorrectionKind::InitialCounters);
    }
    buttons.push_back("За счет реализации");
    kinds.push_back(pumppanel::TCorrectionKind::Realization);
    buttons.push_back("Как отпуск в мерник");
    kinds.push_back(pumppanel::TCorrectionKind::MeasuringCan);
    const int answer = core::DoDlg("Как проводить коррекцию?", "Коррекция счетчиков",
                                   core::TMsgDlgKind::Confirmation, buttons, 0);
    // The answer is read as a button number counted from 1, and anything outside the list means no
    // kind was chosen. Answer 2 gives kinds[1], which is Realization in administrator mode and
    // MeasuringCan otherwise.
    if (answer < 1 || answer > static_cast<int>(kinds.size()))
        return std::nullopt;
    return kinds[static_cast<std::size_t>(answer - 1)];
}

// The question shows the limit as a whole number with the fraction cut off: 150.9 reads as 150.
bool TCorrectionQuestions::AllowOverLimit(double displayLimit)
{
    return core::WarnConfirm("Коррекция превышает " + std::to_string(static_cast<std::int64_t>(displayLimit)) +
                                 ". Разрешить проведение коррекции?",
                             "Подтвердите", true);
}

TCounterCorrectionForm::TCounterCorrectionForm(pumppanel::TCounterCorrection& logic,
                                               pumppanel::ICorrectionQuestions& questions, QWidget* parent)
    : QDialog(parent), logic_(logic), questions_(questions), grid_(new QTableWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* row = new QHBoxLayout;
    QPushButton* fromHw = Button(this, row, "&Установить компьютерные счетчики по ТРК");
    QPushButton* reset = Button(this, row, "&Сброс");
    row->addStretch();
    ok_ = Button(this, row, "О&К");
    QPushButton* cancel = Button(this, row, "О&тмена");
    layout->addLayout(row);
    grid_->setColumnCount(7);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("ТРК"), QString::fromUtf8("НП"),
                                      QString::fromUtf8("Счетчик компьютера"), QString::fromUtf8("Счетчик колонки"),
                                      QString::fromUtf8("Расхождение"), QString::fromUtf8("Объем коррекции"),
                                      QString::fromUtf8("Сумма коррекции")});
    setWindowTitle(QString::fromStdString(logic_.Caption()));
    fromHw->setVisible(logic_.Editable());
    reset->setVisible(logic_.Editable());
    reset->setToolTip(QString::fromUtf8("Отмена изменений счетчиков"));
    // Columns are hidden rather than left out, so their numbers stay fixed and CounterEdited finds
    // its cells in rows where they are not shown.
    grid_->setColumnHidden(3, !logic_.HardwareShown());
    grid_->setColumnHidden(4, !logic_.HardwareShown());
    grid_->setColumnHidden(5, !logic_.Editable());
    grid_->setColumnHidden(6, !logic_.Editable());
    connect(fromHw, &QPushButton::clicked, this, [this] {
        logic_.CountersFromHardware();
        ShowRows();
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        if (core::Confirm("Отменить все изменения счетчиков компьютера в этой таблице?", "Подтвердите", true)) {
            logic_.Reset();
            ShowRows();
        }
    });
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Filling the grid raises itemChanged too. Without the showing_ test the first fill would
    // reach CounterEdited at column 2, before cells 4 to 6 of that row exist, and item() would
    // return null there.
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!showing_ && item->column() == 2)
            CounterEdited(item->row());
    });
    report::qt::InstallGridPrintShortcut(
        this, [this] { return std::vector<report::qt::TGridToPrint>{{grid_->model(), ""}}; });
    // The rows must be in place before the fit below, which works from the contents of the table.
    ShowRows();
    // The window opens showing every column and row (Qt's default table
    // size cut the columns).
    ::ui::FitTableToContents(*grid_);
    adjustSize();
}

// Takes a typed counter into its logic row at once, then asks that row again for its difference,
// correction and cost. Text that is no number, or a negative one, leaves the row with its last
// good counter.
void TCounterCorrectionForm::CounterEdited(int r)
{
    bool ok = false;
    const double v = grid_->item(r, 2)->text().trimmed().replace(',', '.').toDouble(&ok);
    if (!ok || v < 0)
        return;  // refused at "О&К" with its message
    pumppanel::TCounterRow& row = logic_.Rows()[static_cast<std::size_t>(r)];
    row.counter = v;
    // The other cells in place: the edited one is still in use.
    showing_ = true;
    const std::optional<rtl::Currency> cost = row.DeltaCost();
    grid_->item(r, 4)->setText(Litres(row.CounterDiff()));
    grid_->item(r, 5)->setText(Litres(row.Delta()));
    grid_->item(r, 6)->setText(cost ? QString::fromStdString(core::utils::CurrStr(*cost, false)) : QString());
    // Only a correction strictly over the limit is marked, in either direction: with a limit of
    // 100, -100.01 is marked and 100.00 is not. A row without a correction is not marked.
    const bool over = row.Delta() && std::abs(*row.Delta()) > logic_.Limits().displayLimit;
    for (int c : {5, 6}) {
        QTableWidgetItem* item = grid_->item(r, c);
        // These items stay in use between edits, so the plain style has to be set as well: a
        // correction brought back under the limit must lose its mark.
        item->setForeground(over ? QColor(128, 0, 0) : grid_->palette().color(QPalette::Text));
        QFont f = item->font();
        f.setBold(over);
        item->setFont(f);
    }
    showing_ = false;
}

void TCounterCorrectionForm::ShowRows()
{
    // The destructor below puts the earlier value back on every way out. Restoring it, instead of
    // writing false, keeps the flag set for a caller that was already showing.
    const bool wasShowing = showing_;
    showing_ = true;
    struct TRestore {
        bool& flag;
        bool value;
        ~TRestore() { flag = value; }
    } restore{showing_, wasShowing};
    auto& rows = logic_.Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const pumppanel::TCounterRow& row = rows[static_cast<std::size_t>(r)];
        const std::optional<rtl::Currency> cost = row.DeltaCost();
        const QString texts[] = {QString::number(row.sideNumber), QString::fromStdString(row.productName),
                                 QString::number(row.counter, 'f', 2), Litres(row.HardwareCounter()),
                                 Litres(row.CounterDiff()), Litres(row.Delta()),
                                 cost ? QString::fromStdString(core::utils::CurrStr(*cost, false)) : QString()};
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // The counter is the one cell that can be typed in, and only while the logic allows
            // editing.
            if (c != 2 || !logic_.Editable())
                ReadOnly(item);
            // New items start in the plain style, so here only the marked case needs work.
            if (c >= 5 && row.Delta() && std::abs(*row.Delta()) > logic_.Limits().displayLimit) {
                item->setForeground(QColor(128, 0, 0));
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            grid_->setItem(r, c, item);
        }
    }
}

// Reads all counters again, because CounterEdited passes over text it cannot use and that text
// stays in the cell. It stops at the first bad cell and puts the cursor there; the rows above it
// have been stored by then.
bool TCounterCorrectionForm::TakeGrid()
{
    auto& rows = logic_.Rows();
    for (int r = 0; r < grid_->rowCount(); ++r) {
        bool ok = false;
        const double v = grid_->item(r, 2)->text().trimmed().replace(',', '.').toDouble(&ok);
        if (!ok || v < 0) {
            grid_->setCurrentCell(r, 2);
            grid_->setFocus();
            core::ShowError("Неправильное значение счетчика", "Ошибка");
            return false;
        }
        rows[static_cast<std::size_t>(r)].counter = v;
    }
    return true;
}

void TCounterCorrectionForm::Ok()
{
    if (!TakeGrid())
        return;
    const pumppanel::TEntryCheck e = logic_.Ok(questions_);
    if (!e) {
        accept();
        return;
    }
    // A refusal may concern one row, whose counter then gets the cursor, or the whole table, with
    // a negative row. With an empty message the window stays open and no box appears.
    if (e->row >= 0) {
        grid_->setCurrentCell(e->row, 2);
        grid_->setFocus();
    }
    if (!e->message.empty())
        core::ShowError(e->message, "Ошибка");
}

// ---- pylon ----

TStellaControlPanel::TStellaControlPanel(pumppanel::TStellaPanel& logic, QWidget* parent)
    : QDialog(parent), logic_(logic), grid_(new QTableWidget(this)), state_(new QLabel(this)), blink_(new QTimer(this))
{
    setWindowTitle(QString::fromUtf8("Управление стеллой"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(state_);
    auto* row = new QHBoxLayout;
    read_ = Button(this, row, "Считать...");
    writeAll_ = Button(this, row, "Записать все...");
    prices_ = Button(this, row, "Обновить цены...");
    abort_ = Button(this, row, "Прервать...");
    close_ = Button(this, row, "Закрыть");
    layout->addLayout(row);
    grid_->setColumnCount(8);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("Адрес"), QString::fromUtf8("Тип"), QString::fromUtf8("НП"),
                                      QString::fromUtf8("Корр. ярк. %"), QString::fromUtf8("Текущ. яркость %"),
                                      QString::fromUtf8("Статус чтения/записи"),
                                      QString::fromUtf8("Индикаторы доп. секций|Доп.символ"),
                                      QString::fromUtf8("Индикаторы доп. секций|Тип топлива")});
    ::ui::InstallLevelHeader(*grid_);
    connect(read_, &QPushButton::clicked, this, [this] {
        logic_.Read();
        Follow();
    });
    connect(writeAll_, &QPushButton::clicked, this, [this] {
        if (const pumppanel::TEntryCheck e = logic_.WriteAll(); e && !e->message.empty())
            core::ShowError(e->message, "Ошибка");
        // Runs after a refusal as well, so that the buttons and the state label match the logic in
        // both cases.
        Follow();
    });
    connect(prices_, &QPushButton::clicked, this, [this] {
        logic_.UpdatePrices();
        Follow();
    });
    connect(abort_, &QPushButton::clicked, this, [this] {
        // The wait cursor stays on until Follow finds the request finished and takes it off.
        if (logic_.Abort())
            setCursor(Qt::WaitCursor);
        Follow();
    });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
    // "ИДЕТ ОБМЕН" blinks while a request is pending.
    blink_->setInterval(300);
    connect(blink_, &QTimer::timeout, this, [this] {
        // Each tick flips the label, and Follow then looks whether the request has ended. At 300
        // ms a tick, one full blink takes 600 ms.
        state_->setVisible(!state_->isVisible() || !blink_->isActive());
        Follow();
    });
    Follow();
}

void TStellaControlPanel::ShowRows()
{
    auto& units = logic_.Units();
    grid_->setRowCount(static_cast<int>(units.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const pumppanel::TStellaUnit& u = units[static_cast<std::size_t>(r)];
        auto opt = [](std::optional<std::int32_t> v) { return v ? QString::number(*v) : QString(); };
        const QString texts[] = {opt(u.addr),      QString::fromStdString(pumppanel::StellaUnitTypeName(u.unitType)),
                                 opt(u.fuelCode),  opt(u.pdm),
                                 opt(u.brightness), QString::fromStdString(pumppanel::StellaStateName(u.state))};
        // Columns 6 and 7 are left to ShowSections, because their combo boxes have to survive a
        // redraw while these text items are simply replaced.
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            ReadOnly(item);
            grid_->setItem(r, c, item);
        }
        ShowSections(r, units[static_cast<std::size_t>(r)]);
    }
}

namespace {

constexpr int kIconSectionColumn = 6;
constexpr int kFuelSectionColumn = 7;

}  // namespace

// Called for each row on every redraw, so it keeps a combo box that is already there. Making a new
// one each time would close a list the operator has just opened.
void TStellaControlPanel::ShowSections(int row, pumppanel::TStellaUnit& unit)
{
    // The state is held by pointer into the unit, the type as a copy. The choices depend on the
    // column alone, so a box remains right when another unit with that section moves into the row.
    struct Section {
        int column;
        std::optional<std::int32_t> type;
        std::optional<std::int32_t>* state;
        std::vector<const char*> choices;
    } sections[] = {
        {kIconSectionColumn, unit.iconSectionType, &unit.iconSectionState, {"Выкл", "Вкл"}},
        {kFuelSectionColumn, unit.fuelSectionType, &unit.fuelSectionState, {"Выкл", "Вкл", "Вкл доп"}},
    };
    for (Section& s : sections) {
        // No type and type 0 are treated alike: the unit lacks the section and gets an empty
        // read-only cell.
        const bool present = s.type.value_or(0) > 0;
        auto* box = qobject_cast<QComboBox*>(grid_->cellWidget(row, s.column));
        if (!present) {
            if (box)
                grid_->removeCellWidget(row, s.column);
            auto* item = new QTableWidgetItem;
            ReadOnly(item);
            grid_->setItem(row, s.column, item);
            continue;
        }
        if (!box) {
            box = new QComboBox(grid_);
            for (std::size_t i = 0; i < s.choices.size(); ++i)
                box->addItem(QString::fromUtf8(s.choices[i]), static_cast<int>(i));
            grid_->setCellWidget(row, s.column, box);
            // The unit is looked up again at the choice: the list of units
            // may have been read anew since.
            const int column = s.column;
            // activated comes from the user's choice and not from setCurrentIndex, so a redraw
            // does not write into the unit. The row is checked against the current list, which may
            // have become shorter.
            connect(box, qOverload<int>(&QComboBox::activated), this, [this, row, column](int index) {
                auto& units = logic_.Units();
                if (static_cast<std::size_t>(row) >= units.size())
                    return;
                pumppanel::TStellaUnit& u = units[static_cast<std::size_t>(row)];
                (column == kIconSectionColumn ? u.iconSectionState : u.fuelSectionState) = index;
            });
        }
        // An unset state, or one with no entry in the list, shows as no selection: state 2 in the
        // first section gives -1, because its entries carry only 0 and 1.
        const int index = s.state->has_value() ? box->findData(**s.state) : -1;
        if (box->currentIndex() != index) {
            const QSignalBlocker block(box);
            box->setCurrentIndex(index);
        }
        box->setEnabled(!logic_.GridReadOnly());
    }
}

// A cell without a widget yields null, and qobject_cast passes null through, so no extra test is
// needed.
QComboBox* TStellaControlPanel::IconSectionBox(int row) const
{
    return qobject_cast<QComboBox*>(grid_->cellWidget(row, kIconSectionColumn));
}

QComboBox* TStellaControlPanel::FuelSectionBox(int row) const
{
    return qobject_cast<QComboBox*>(grid_->cellWidget(row, kFuelSectionColumn));
}

void TStellaControlPanel::Follow()
{
    // Everything below is worked out afresh from logic_, so repeated calls do no harm. CanClose
    // doubles as the sign that no request is pending, which is why the abort and close buttons are
    // enabled in turn.
    const bool enabled = logic_.CommandsEnabled();
    for (QPushButton* b : {read_, writeAll_, prices_})
        b->setEnabled(enabled);
    abort_->setEnabled(!logic_.CanClose());
    close_->setEnabled(logic_.CanClose());
    grid_->setEnabled(!logic_.GridReadOnly());
    const bool busy = !logic_.CanClose();
    state_->setText(QString::fromStdString(logic_.StateLabel()));
    state_->setStyleSheet(busy ? "color: red" : "");
    // A running timer is not started again: that would restart its interval, and calls coming
    // faster than 300 ms would keep the tick from arriving.
    if (busy && !blink_->isActive())
        blink_->start();
    if (!busy && blink_->isActive()) {
        blink_->stop();
        // The timer may stop in the dark phase of the blink, so the label is shown explicitly.
        state_->setVisible(true);
        unsetCursor();
    }
    ShowRows();
}

// QDialog sends Escape and the title bar's close here too, so this one test covers them along with
// the close button.
void TStellaControlPanel::reject()
{
    // Closing is refused while a request is pending.
    if (logic_.CanClose())
        QDialog::reject();
}

}  // namespace station::ui
