/*
 * Runs the modal cash and work-time dialogs as thin windows over logic objects that judge the
 * entries. Each entry form passes the typed text to its logic when OK is pressed; a refusal keeps
 * the window open with the focus on a field to correct, and acceptance closes it. The work-time
 * list applies each addition, change or deletion to its table at once and then rebuilds its grid.
 * The forms hold references to their logic, which must therefore outlive them.
 */
#include "station/pumppanel/ui/cash_forms.h"

#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/format_datetime.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"

namespace station::ui {

namespace {

// Only the cancel button is wired here. OK is returned unconnected so that each form can check its
// entry first and close only if it passes.
QPushButton* AddButtons(QDialog* d, QBoxLayout* layout, const char* ok)
{
    auto* row = new QHBoxLayout;
    auto* okButton = new QPushButton(QString::fromUtf8(ok), d);
    auto* cancel = new QPushButton(QString::fromUtf8("О&тмена"), d);
    row->addStretch();
    row->addWidget(okButton);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    return okButton;
}

void ShowRefusal(const pumppanel::TEntryCheck& e)
{
    // A refusal without a message still counts as a refusal for the caller; it just shows no box.
    if (e && !e->message.empty())
        core::ShowError(e->message, "Ошибка");
}

}  // namespace

TCashIncomeForm::TCashIncomeForm(pumppanel::TCashIncome& logic, QWidget* parent)
    : QDialog(parent), logic_(logic), grid_(new QTableWidget(this))
{
    setWindowTitle(QString::fromUtf8("Внесение денег"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    ok_ = AddButtons(this, layout, "OK");
    connect(ok_, &QPushButton::clicked, this, [this] { Apply(); });
    // Loading comes before the rows are made, because the row count and names are read from
    // Kinds(). Row r stands for kind r from here on, and Apply relies on that.
    logic_.Load();
    grid_->setColumnCount(2);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("Вид внесения"), QString::fromUtf8("Сумма")});
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setRowCount(static_cast<int>(logic_.Kinds().size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        auto* name = new QTableWidgetItem(QString::fromStdString(logic_.Kinds()[static_cast<std::size_t>(r)].name));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(r, 0, name);
        // Even an empty amount needs its item: Apply reads item(r, 1) without a null check.
        grid_->setItem(r, 1, new QTableWidgetItem);
    }
    grid_->resizeColumnToContents(0);
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(0, 1);
}

// Copies the amounts of all rows into the logic as raw text before asking it to apply them, so the
// check sees the whole entry. The dialog closes only when no refusal comes back.
void TCashIncomeForm::Apply()
{
    for (int r = 0; r < grid_->rowCount(); ++r)
        logic_.Kinds()[static_cast<std::size_t>(r)].amount = grid_->item(r, 1)->text().toStdString();
    const pumppanel::TEntryCheck e = logic_.Apply();
    if (!e) {
        accept();
        return;
    }
    // A refusal for row 2 moves to cell (2, 1); a negative row names no particular kind, so the
    // current row stays. The cell is focused before the message box opens, ready for when it
    // closes.
    grid_->setCurrentCell(e->row >= 0 ? e->row : grid_->currentRow(), 1);
    grid_->setFocus();
    ShowRefusal(e);
}

TMoneyBoxToSafeTransferForm::TMoneyBoxToSafeTransferForm(QWidget* parent)
    : QDialog(parent), box_(new QLabel(this)), safe_(new QLabel(this)), entry_(new QLineEdit(this))
{
    setWindowTitle(QString::fromUtf8("Перенос денег в сейф"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Сумма в ящике:"), box_);
    form->addRow(QString::fromUtf8("Сумма в сейфе:"), safe_);
    form->addRow(QString::fromUtf8("Перенести:"), entry_);
    layout->addLayout(form);
    ok_ = AddButtons(this, layout, "О&К");
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
}

// Call before each run of the window: it stores the amounts that Ok later checks against and
// offers the whole rounded box amount as the default entry.
void TMoneyBoxToSafeTransferForm::Prepare(rtl::Currency moneyInSafe, rtl::Currency cashInDrawer)
{
    transfer_ = {moneyInSafe, cashInDrawer};
    const rtl::Currency box = core::utils::RoundCurr(transfer_.BoxAmount());
    box_->setText(QString::fromStdString(core::utils::CurrStr(box, true)));
    safe_->setText(QString::fromStdString(core::utils::CurrStr(moneyInSafe, true)));
    entry_->setText(QString::fromStdString(core::utils::CurrStr(box, false)));
    entry_->setFocus();
    // TransferAmount() already returns the offered sum before OK and still does after a cancel, so
    // the caller must go by the dialog result, not by the amount.
    amount_ = box;
}

void TMoneyBoxToSafeTransferForm::Ok()
{
    rtl::Currency amount;
    // The result goes to a local first, so a refused entry leaves amount_ as it was. With 500
    // offered and 300 typed and accepted, amount_ becomes 300.
    const pumppanel::TEntryCheck e = pumppanel::CheckSafeTransfer(transfer_, entry_->text().toStdString(), amount);
    if (e) {
        entry_->setFocus();
        ShowRefusal(e);
        return;
    }
    amount_ = amount;
    accept();
}

TWorkTableRecordEditForm::TWorkTableRecordEditForm(pumppanel::TWorkTimeTable& table, std::int32_t editedPersId,
                                                   std::int32_t minutes, QWidget* parent)
    : QDialog(parent),
      table_(table),
      editedPersId_(editedPersId),
      person_(new QComboBox(this)),
      time_(new QLineEdit(this))
{
    setWindowTitle(QString::fromUtf8(editedPersId >= 0 ? "Изменение записи" : "Добавление записи"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Выбор &сотрудника"), person_);
    form->addRow(QString::fromUtf8("&Время работы, чч:мм"), time_);
    layout->addLayout(form);
    // The mask fixes only the digits and the colon, not the range: 99:99 can be typed and reaches
    // CheckRecord as it stands.
    time_->setInputMask("90:00;_");
    // The minutes argument matters only for a change; a new record starts at 00:00 whatever was
    // passed.
    time_->setText(QString::fromStdString(editedPersId >= 0 ? pumppanel::WorkTimeText(minutes) : "00:00"));
    // Each item carries the operator's id as its data, which Ok reads back. For a new record the
    // combo stays on the first operator, as Qt selects the first item added to an empty list.
    for (const auto& [id, name] : table_.Operators()) {
        person_->addItem(QString::fromStdString(name), id);
        if (id == editedPersId)
            person_->setCurrentIndex(person_->count() - 1);
    }
    ok_ = AddButtons(this, layout, "O&K");
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    person_->setFocus();
}

void TWorkTableRecordEditForm::Ok()
{
    // With no operators in the list currentData() is invalid and toInt() gives 0, so CheckRecord
    // is then asked about id 0.
    const std::int32_t person = person_->currentData().toInt();
    std::int32_t minutes = 0;
    const pumppanel::TEntryCheck e = table_.CheckRecord(person, time_->text().toStdString(), editedPersId_, minutes);
    if (e) {
        // Any field other than "person" sends the focus to the time.
        if (e->field == "person")
            person_->setFocus();
        else
            time_->setFocus();
        ShowRefusal(e);
        return;
    }
    persId_ = person;
    minutes_ = minutes;
    accept();
}

// minutes works both ways: it supplies the starting time of a change and receives the new one. On
// cancel neither output is touched.
bool EditWorkTableRecord(pumppanel::TWorkTimeTable& table, std::int32_t editedPersId, std::int32_t& persId,
                         std::int32_t& minutes, QWidget* parent)
{
    TWorkTableRecordEditForm form(table, editedPersId, minutes, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    persId = form.PersId();
    minutes = form.Minutes();
    return true;
}

TWorkTimeEditForm::TWorkTimeEditForm(pumppanel::TWorkTimeTable& table, QWidget* parent)
    : QDialog(parent), table_(table), grid_(new QTableWidget(this))
{
    setWindowTitle(QString::fromUtf8("Заполнение табеля рабочего времени"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QString::fromUtf8("Добавить"), this);
    auto* change = new QPushButton(QString::fromUtf8("Изменить"), this);
    auto* remove = new QPushButton(QString::fromUtf8("Удалить"), this);
    auto* close = new QPushButton(QString::fromUtf8("Закрыть"), this);
    for (QPushButton* b : {add, change, remove})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    grid_->setColumnCount(4);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("Время работы"), QString::fromUtf8("Сотрудник"),
                                      QString::fromUtf8("Табельный номер"), QString::fromUtf8("Дата рождения")});
    // The cells only display; without this a double click or typing would edit text that never
    // reaches the table.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Add and change look up editRecord at each call, so a replacement set after construction
    // takes effect.
    editRecord = [this](std::int32_t edited, std::int32_t& persId, std::int32_t& minutes) {
        return EditWorkTableRecord(table_, edited, persId, minutes, this);
    };
    connect(add, &QPushButton::clicked, this, [this] { AddRecord(); });
    connect(change, &QPushButton::clicked, this, [this] { ChangeRecord(); });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteRecord(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    ShowRows();
}

// Refreshes records_ and the grid together, keeping grid row r equal to records_[r]; the change
// and delete actions index by that. The operators are read once and matched in memory for each
// record. A person without an operator row gets empty name, number and birth date.
void TWorkTimeEditForm::ShowRows()
{
    records_ = table_.Records();
    // Name, personnel number and birth date by PersID; stations whose
    // Operators lack the last two show them empty.
    const db::TDeskRows ops = table_.Data().Connection().Query("SELECT * FROM \"Operators\"");
    grid_->setRowCount(static_cast<int>(records_.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const pumppanel::TWorkTimeRecord& rec = records_[static_cast<std::size_t>(r)];
        QString name, number, birth;
        for (std::size_t i = 0; i < ops.Rows.size(); ++i) {
            const station::TRowView o(ops, i);
            if (o.IntOr("OperatorID", -1) != rec.persId)
                continue;
            name = QString::fromStdString(o.Text("OperatorName"));
            number = QString::fromStdString(o.Text("TableNumber"));
            if (const auto b = o.Moment("BirthDate", db::TFieldType::ftDate))
                birth = QString::fromStdString(rtl::FormatDateTime("dd/mm/yyyy", *b));
        }
        // The order must follow the four column headings set in the constructor.
        const QString texts[] = {QString::fromStdString(pumppanel::WorkTimeText(rec.minutes)), name, number, birth};
        for (int c = 0; c < 4; ++c)
            grid_->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
}

void TWorkTimeEditForm::AddRecord()
{
    std::int32_t persId = 0, minutes = 0;
    if (!editRecord(-1, persId, minutes))
        return;
    // Add takes the time as text, so the minutes are formatted back first. It can still refuse,
    // and then the grid stays unchanged.
    if (const pumppanel::TEntryCheck e = table_.Add(persId, pumppanel::WorkTimeText(minutes))) {
        ShowRefusal(e);
        return;
    }
    ShowRows();
    grid_->setCurrentCell(grid_->rowCount() - 1, 0);
}

void TWorkTimeEditForm::ChangeRecord()
{
    const int row = grid_->currentRow();
    // currentRow() is -1 when no cell is current, which would index outside records_.
    if (records_.empty() || row < 0)
        return;
    const pumppanel::TWorkTimeRecord old = records_[static_cast<std::size_t>(row)];
    std::int32_t persId = old.persId, minutes = old.minutes;
    if (!editRecord(old.persId, persId, minutes))
        return;
    // The record is found by its old person even if the person was replaced: changing person 5 to
    // 7 calls Change(5, 7, ...).
    if (const pumppanel::TEntryCheck e = table_.Change(old.persId, persId, pumppanel::WorkTimeText(minutes))) {
        ShowRefusal(e);
        return;
    }
    ShowRows();
    grid_->setCurrentCell(row, 0);
}

void TWorkTimeEditForm::DeleteRecord()
{
    const int row = grid_->currentRow();
    if (records_.empty() || row < 0)
        return;
    if (!core::WarnConfirm("Удалить запись?", "Подтвердите", true))
        return;
    // Deletion goes by person, not by row number, so the id is taken from records_ before ShowRows
    // replaces it.
    table_.Remove(records_[static_cast<std::size_t>(row)].persId);
    ShowRows();
}

// Sees only keys the focused widget did not consume. Enter returns without reaching QDialog, which
// would otherwise press the default button.
void TWorkTimeEditForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Insert:
    case Qt::Key_Space:
        AddRecord();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ChangeRecord();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void ShowWorkTimeTable(station::TData& data, QWidget* parent)
{
    // Declared before the form so that it is destroyed after it, since the form keeps a reference.
    // The result of exec() is ignored because edits are applied as they are made.
    pumppanel::TWorkTimeTable table(data);
    TWorkTimeEditForm form(table, parent);
    form.exec();
}

bool ShowCashIncome(station::TData& data, QWidget* parent)
{
    // New logic for each opening, loaded by the form's constructor, so amounts typed in a
    // cancelled window do not carry over through it.
    pumppanel::TCashIncome logic(data);
    TCashIncomeForm form(logic, parent);
    return form.exec() == QDialog::Accepted;
}

}  // namespace station::ui
