/*
 * Runs one stock operation in a non-modal window whose data lives in the logic object, while the
 * widgets only mirror it. The first show opens the logic and fills the header and grid from it.
 * After that, edits, picked rows, barcodes and deletions go to the logic first, and the grid is
 * rebuilt from its lines. A loaded waybill locks the header through Fix. OK copies the header
 * fields back before the logic runs, and leaving by another way closes the logic without OK.
 */
#include "data/shop/ui/ware_op_form.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QTableWidgetItem* ReadOnly(const std::string& text)
{
    auto* item = new QTableWidgetItem(Q(text));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

TWareOpForm::TWareOpForm(TWareOpMode mode, TWareOpFormParts parts, QWidget* parent)
    : QDialog(parent), parts_(std::move(parts))
{
    // The connection is dereferenced here, so it must be non-null. It is read from parts_ because
    // the parameter has already been moved from.
    logic_ = std::make_unique<TWareOpLogic>(*parts_.connection, mode, parts_.services);
    showError = [](const std::string& text, const std::string& caption) { core::ShowError(text, caption); };
    showInfo = [](const std::string& text, const std::string& caption) { core::ShowInfo(text, caption); };
    confirm = [](const std::string& text, const std::string& caption) { return core::WarnConfirm(text, caption); };
    chooseWaybill = [this](const std::vector<TWaybillFile>& offered) {
        // Each document is added with its position in the offered list, and Chosen gives that
        // position back. Closing the dialog without accepting gives -1, which LoadFromDrive takes
        // as no choice.
        TMovingDocSelForm form(this);
        for (std::size_t i = 0; i < offered.size(); ++i)
            form.AddDoc(static_cast<int>(i), WaybillSenderName(*parts_.connection, offered[i].doc.senderCode),
                        offered[i].doc.number, offered[i].doc.createdAt);
        return form.exec() == QDialog::Accepted ? form.Chosen() : -1;
    };
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    header_ = new QWidget(this);
    auto* form = new QFormLayout(header_);
    docNo_ = new QLineEdit(header_);
    form->addRow(QString::fromUtf8("№ документа:"), docNo_);
    otherSideLabel_ = new QLabel(QString::fromUtf8("Получатель:"), header_);
    otherSide_ = new QComboBox(header_);
    form->addRow(otherSideLabel_, otherSide_);
    note_ = new QLineEdit(header_);
    form->addRow(QString::fromUtf8("Дополнение:"), note_);
    layout->addWidget(header_);

    grid_ = new QTableWidget(0, 3, this);
    grid_->setHorizontalHeaderLabels(
        {QString::fromUtf8("Товар"), QString::fromUtf8("В наличии"), QString::fromUtf8("Количество")});
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid_->verticalHeader()->hide();
    grid_->installEventFilter(this);
    layout->addWidget(grid_, 1);
    // cellChanged fires for setItem as well as for the user's edits, so AmountEdited depends on
    // filling_ to tell them apart.
    connect(grid_, &QTableWidget::cellChanged, this, &TWareOpForm::AmountEdited);
    docNo_->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    load_ = new QPushButton(QString::fromUtf8("Загрузить"), this);
    load_->setToolTip(QString::fromUtf8("Загрузить накладную из файла"));
    buttons->addWidget(load_);
    buttons->addStretch(1);
    ok_ = new QPushButton(QString::fromUtf8("OK"), this);
    cancel_ = new QPushButton(QString::fromUtf8("Отмена"), this);
    // QDialog lets Enter press an auto-default button. With this off, Enter in a field cannot
    // start a load or finish the operation by accident.
    for (QPushButton* b : {load_, ok_, cancel_})
        b->setAutoDefault(false);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &TWareOpForm::Ok);
    connect(cancel_, &QPushButton::clicked, this, &TWareOpForm::reject);
    connect(load_, &QPushButton::clicked, this, &TWareOpForm::LoadFromDrive);
    resize(640, 420);
}

TWareOpForm::~TWareOpForm()
{
    // opened_ stays true after the first show, so this call also happens after OK or a cancel. A
    // window that was never shown has not opened its logic and skips it.
    if (opened_)
        logic_->CloseWithoutOk();
}

void TWareOpForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (opened_)
        return;
    // Set before Open, so a later show does not open the logic twice, and the destructor still
    // closes it if Open throws.
    opened_ = true;
    logic_->Open();
    setWindowTitle(Q(logic_->Caption()));
    header_->setVisible(logic_->HeaderShown());
    otherSideLabel_->setVisible(logic_->OtherSideShown());
    otherSide_->setVisible(logic_->OtherSideShown());
    otherSide_->clear();
    for (const TTradeObject& o : logic_->TradeObjects())
        otherSide_->addItem(Q(o.name));
    // The logic keeps the other side as a position in TradeObjects, so the items must be added in
    // that order before the index is set.
    otherSide_->setCurrentIndex(logic_->otherSide);
    docNo_->setText(Q(logic_->docNo));
    load_->setVisible(logic_->LoadOffered());
    FillRows();
    if (logic_->Mode() == TWareOpMode::Receipt)
        docNo_->setFocus();
    else if (logic_->Mode() == TWareOpMode::Moving)
        otherSide_->setFocus();
    else
        grid_->setFocus();
}

void TWareOpForm::FillRows()
{
    // setItem emits cellChanged for each cell. Without this flag the fill would enter
    // AmountEdited, which calls FillRows again.
    filling_ = true;
    const auto& lines = logic_->Lines();
    grid_->setRowCount(static_cast<int>(lines.size()));
    // Grid row and line index are the same number. AmountEdited and the Delete key rely on this
    // when they pass a row to the logic, so the grid must not be sorted or filtered on its own.
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const TWareOpLine& l = lines[static_cast<std::size_t>(row)];
        grid_->setItem(row, 0, ReadOnly(l.wareName));
        grid_->setItem(row, 1, ReadOnly(rtl::FormatFloat("0.###", l.present)));
        // Once the logic reports itself fixed, amounts become read-only items like the other two
        // columns.
        auto* amount = logic_->Fixed() ? ReadOnly(l.amount) : new QTableWidgetItem(Q(l.amount));
        grid_->setItem(row, 2, amount);
    }
    filling_ = false;
}

void TWareOpForm::AmountEdited(int row, int column)
{
    if (filling_ || column != 2)
        return;
    const std::string typed = grid_->item(row, column)->text().toStdString();
    const std::string error = logic_->SetAmount(static_cast<std::size_t>(row), typed);
    if (!error.empty())
        showError(error, "Ошибка");
    // Refilled after a refusal too, so the cell goes back to the amount the logic holds instead of
    // keeping the rejected text.
    FillRows();
    grid_->setCurrentCell(row, 2);
}

void TWareOpForm::AddPickedRow(const std::string& typed)
{
    // The line count tells whether a row was added, and the new row is taken to be the last. With
    // 3 lines before and 4 after, the cursor goes to row 3; with an unchanged count it stays where
    // it was.
    const std::size_t before = logic_->Lines().size();
    const std::string error = logic_->AddRow(std::nullopt, typed);
    if (!error.empty())
        showError(error, "Ошибка");
    FillRows();
    if (logic_->Lines().size() > before)
        grid_->setCurrentCell(static_cast<int>(before), 2);
}

void TWareOpForm::AddBarcode(const std::string& barcode)
{
    const std::size_t before = logic_->Lines().size();
    const std::string error = logic_->AddByBarcode(barcode);
    if (!error.empty()) {
        QApplication::beep();
        showError(error, "Ошибка");
    }
    FillRows();
    if (logic_->Lines().size() > before)
        grid_->setCurrentCell(static_cast<int>(before), 2);
    // Focus returns to the grid after any message, so the next key reaches the grid's event
    // filter.
    grid_->setFocus();
}

void TWareOpForm::LoadFromDrive()
{
    // An unset driveRoot gives an empty root, the same as a callback that reports no drive.
    const std::string root = parts_.driveRoot ? parts_.driveRoot() : std::string();
    TWaybillScanServices services;
    services.confirmDelete = [this](const std::string& q) { return confirm(q, "Подтвердите"); };
    TWaybillScan scan = ScanWaybills(*parts_.connection, WaybillFolder(root, logic_->StationNumber()),
                                     logic_->StationNumber(), services);
    // Reports are shown before the outcome is judged, so the user sees them even when no waybill
    // can be loaded.
    for (const std::string& report : scan.reports)
        showInfo(report, "Информация");
    if (const std::string error = scan.NothingFoundError(); !error.empty()) {
        showError(error, "Ошибка");
        return;
    }
    // The scan may offer nothing without counting it as an error; the window then stays as it was.
    if (scan.offered.empty())
        return;
    int index = 0;
    // A single waybill is loaded without asking. The range check covers both a cancelled choice,
    // which is -1, and a replaced chooseWaybill that returns an index past the end.
    if (scan.offered.size() > 1) {
        index = chooseWaybill(scan.offered);
        if (index < 0 || index >= static_cast<int>(scan.offered.size()))
            return;
    }
    logic_->LoadWaybill(std::move(scan.offered[static_cast<std::size_t>(index)]));
    Fix();
}

// Shows the loaded waybill and locks the header against changes. The note is emptied as well, and
// because Ok reads it from the field, the operation gets an empty note.
void TWareOpForm::Fix()
{
    docNo_->setText(Q(logic_->docNo));
    docNo_->setReadOnly(true);
    note_->clear();
    note_->setReadOnly(true);
    otherSide_->setCurrentIndex(logic_->otherSide);
    otherSide_->setEnabled(false);
    load_->setEnabled(false);
    FillRows();
}

void TWareOpForm::Ok()
{
    // The fields are copied first because the number question and Ok work on the logic's values,
    // not on the widgets. With no lines the question is skipped and Ok itself answers.
    logic_->docNo = docNo_->text().toStdString();
    logic_->note = note_->text().toStdString();
    logic_->otherSide = otherSide_->currentIndex();
    if (!logic_->Lines().empty() && logic_->NeedsNumberQuestion() &&
        !confirm("Не введен номер документа. Продолжить?", "Подтвердите"))
        return;
    // A returned error and an exception both leave the window open for another try; accept is
    // reached only when neither occurred.
    try {
        const TWareOpLogic::TOkResult result = logic_->Ok();
        if (!result.error.empty()) {
            showError(result.error, "Ошибка");
            return;
        }
        // rfind with position 0 is a "starts with" test: a notice that begins with "Товар" gets
        // the error caption, any other the information caption.
        for (const std::string& notice : result.notices)
            showInfo(notice, notice.rfind("Товар", 0) == 0 ? "Ошибка" : "Информация");
    } catch (const std::exception& e) {
        showError(e.what(), "Ошибка");
        return;
    }
    accept();
}

// The Cancel button, Escape and the window's close button all end here. An empty question means no
// confirmation is needed, and a refusal keeps the window open with the logic untouched. Once the
// logic is done, only the dialog is closed.
void TWareOpForm::reject()
{
    if (!logic_->Done()) {
        const std::string question = logic_->CancelQuestion();
        if (!question.empty() && !confirm(question, "Подтвердите"))
            return;
        logic_->CloseWithoutOk();
    }
    QDialog::reject();
}

void TWareOpForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returning true swallows the key before the watched widget sees it; anything else goes on to the
// normal handling.
bool TWareOpForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == docNo_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        grid_->setFocus();
        return true;
    }
    // Keys typed into a cell editor go to the editor, not to the grid.
    if (watched != grid_)
        return QDialog::eventFilter(watched, event);
    if (key->key() == Qt::Key_Insert) {
        AddPickedRow();
        return true;
    }
    if (key->key() == Qt::Key_Delete && grid_->currentRow() >= 0) {
        logic_->DeleteRow(static_cast<std::size_t>(grid_->currentRow()));
        FillRows();
        return true;
    }
    // A printable key starts a row and the picker's search, unless it is a
    // digit or "," typed into the amount column of a list with rows.
    const QString text = key->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !logic_->Fixed()) {
        // With rows present and the cursor in column 2, "7" passes through and the table opens its
        // editor with it. The same "7" in column 0, or in an empty grid, opens the picker with "7"
        // as its search text.
        const bool amountKey = (text.at(0).isDigit() || text == ",") && grid_->currentColumn() == 2 &&
                               grid_->rowCount() > 0;
        if (!amountKey) {
            AddPickedRow(text.toStdString());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TMovingDocSelForm::TMovingDocSelForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8("Выберите накладную для загрузки"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Обнаружено несколько файлов накладных."), this));
    layout->addWidget(new QLabel(QString::fromUtf8("Выберите накладную для загрузки:"), this));
    grid_ = new QTableWidget(0, 3, this);
    grid_->setHorizontalHeaderLabels(
        {QString::fromUtf8("Дата создания"), QString::fromUtf8("Поставщик"), QString::fromUtf8("№ документа")});
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid_->verticalHeader()->hide();
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With editing off, a double click can serve as the choice and accept the dialog.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QString::fromUtf8("OK"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
}

void TMovingDocSelForm::AddDoc(int index, const std::string& sender, const std::string& number, rtl::TDateTime created)
{
    const int row = grid_->rowCount();
    grid_->insertRow(row);
    auto* date = new QTableWidgetItem(Q(rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", created)));
    // The caller's index travels with the row, so Chosen does not depend on the row's position.
    date->setData(Qt::UserRole, index);
    grid_->setItem(row, 0, date);
    grid_->setItem(row, 1, new QTableWidgetItem(Q(sender)));
    grid_->setItem(row, 2, new QTableWidgetItem(Q(number)));
    // The first document becomes current at once, so OK without a click loads it.
    if (row == 0)
        grid_->setCurrentCell(0, 0);
}

int TMovingDocSelForm::Chosen() const
{
    const int row = grid_->currentRow();
    if (row < 0)
        return -1;
    return grid_->item(row, 0)->data(Qt::UserRole).toInt();
}

}  // namespace station::ui
