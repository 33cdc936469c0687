/*
 * Shows one reservation of wares for a client in a dialog, and the stored reservations in a
 * journal dialog that opens it. Both windows are views over an object holding the data: a signal
 * hands the operator's input to the editor or the journal, and Refresh redraws the widgets from
 * what that object then holds. In the reservation window the flag filling_ tells such redraws from
 * real edits. The environment and the client list come from two replaceable sources, to be set
 * before a window opens, since each window asks for them once, at its creation.
 */
#include "warehouse/editors/ui/reservation_forms.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/ui/qt_values.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/ui/table_fit.h"
#include "warehouse/editors/ui/cashless_form.h"
#include "warehouse/editors/ui/ext_income_form.h"

namespace warehouse::editors {

namespace {

QString RsText(const std::string& s) { return QString::fromStdString(s); }

// The grid's own keys: a key the handler takes goes no further.
enum TRsColumn { kRsNo, kRsCode, kRsName, kRsUnit, kRsQty, kRsSelf, kRsPrice, kRsReserved, kRsCount };

// The static lives inside the function, so it exists from the first call on, even when a setter
// runs during static initialisation. The reference serves both the setter and the reader.
std::function<TReservationEnv()>& RsEnvSource()
{
    static std::function<TReservationEnv()> source;
    return source;
}

std::function<std::vector<TClientRow>()>& RsClientsSource()
{
    static std::function<std::vector<TClientRow>()> source;
    return source;
}

}  // namespace

// Replaces the earlier source; a window already open keeps the environment it was built with.
void SetReservationEnvSource(std::function<TReservationEnv()> source) { RsEnvSource() = std::move(source); }
void SetReservationClientsSource(std::function<std::vector<TClientRow>()> source)
{
    RsClientsSource() = std::move(source);
}

// Builds the widgets and connects them but shows no document: the caller prepares the editor and
// then calls Refresh before the window is shown.
TReservingWaresForm::TReservingWaresForm(IExtIncomePrompts& prompts, TReservationEnv env, QWidget* parent)
    : QDialog(parent), editor_(prompts, std::move(env)), prompts_(prompts)
{
    setWindowTitle(RsText(kReservingCaption));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    billButton = new QPushButton("Выставить счет на оплату", this);
    cashlessButton = new QPushButton("Создать безнал. расход", this);
    top->addWidget(billButton);
    top->addWidget(cashlessButton);
    top->addStretch();
    layout->addLayout(top);
    auto* group = new QGroupBox("Общая информация", this);
    auto* head = new QGridLayout(group);
    head->addWidget(new QLabel("№ документа"), 0, 0);
    docNoEdit = new QLineEdit(group);
    head->addWidget(docNoEdit, 0, 1);
    head->addWidget(new QLabel("Дата/время"), 0, 2);
    createdAtEdit = new QDateTimeEdit(group);
    // UTC has no hours skipped or repeated by daylight saving, so whatever time is typed stays as
    // typed.
    createdAtEdit->setTimeSpec(Qt::UTC);
    createdAtEdit->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    head->addWidget(createdAtEdit, 0, 3);
    head->addWidget(new QLabel("Получатель"), 1, 0);
    clientBox = new QComboBox(group);
    for (const TClientRow& c : editor_.Env().clients) clientBox->addItem(RsText(c.name), c.code);
    // The first item added to an empty box becomes current by itself, which would preselect a
    // client nobody chose. The box is connected further down, so neither step reaches
    // HeaderEdited.
    clientBox->setCurrentIndex(-1);
    head->addWidget(clientBox, 1, 1, 1, 3);
    layout->addWidget(group);
    grid = new QTableWidget(0, kRsCount, this);
    grid->setHorizontalHeaderLabels({"№", "Код товара", "Наименование", "Ед. изм.", "Количество", "Себестоимость, р",
                                     "Розн. цена, р", "Уже в резерве"});
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Every title whole; the ware's name gets the room to be read.
    grid->setColumnWidth(2, 280);
    ::ui::WidenColumnsToTitles(*grid);
    layout->addWidget(grid);
    auto* bottom = new QHBoxLayout;
    addButton = new QPushButton("+", this);
    deleteButton = new QPushButton("-", this);
    bottom->addWidget(addButton);
    bottom->addWidget(deleteButton);
    bottom->addStretch();
    cancelButton = new QPushButton("Отмена", this);
    okButton = new QPushButton("Ок", this);
    okButton->setDefault(true);
    bottom->addWidget(cancelButton);
    bottom->addWidget(okButton);
    layout->addLayout(bottom);

    // The picker knows the store mode itself.
    pickWare = [] {
        // Without a shop storage the pick yields -1, and that value goes on to InsertPicked like
        // any other pick.
        data::TShopStorage* s = data::ShopStorageOrNull();
        return s ? s->PickWareOrService("0") : -1;
    };
    connect(okButton, &QPushButton::clicked, this, &TReservingWaresForm::accept);
    // Cancelling goes straight to the base class: neither HeaderEdited nor OkAction runs.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(docNoEdit, &QLineEdit::editingFinished, this, &TReservingWaresForm::HeaderEdited);
    connect(createdAtEdit, &QDateTimeEdit::editingFinished, this, &TReservingWaresForm::HeaderEdited);
    // The signal also fires when the program moves the box, which is why HeaderEdited checks
    // filling_. The same holds for cellChanged and CellEdited below.
    connect(clientBox, &QComboBox::currentIndexChanged, this, [this] { HeaderEdited(); });
    connect(grid, &QTableWidget::cellChanged, this, &TReservingWaresForm::CellEdited);
    connect(addButton, &QPushButton::clicked, this, [this] {
        if (editor_.ReadOnly() || !pickWare) return;
        // The errors are handled inside the lambda, so both ways of running it below behave alike:
        // EAbort ends the pick silently, other exceptions show their text.
        const auto pick = [this] {
            try {
                editor_.InsertPicked(pickWare());
            } catch (const rtl::EAbort&) {
            } catch (const std::exception& e) {
                prompts_.Error(e.what(), kCaptionError);
            }
        };
        if (scanner_)
            scanner_->WithBarcodesWindow({}, pick);
        else
            pick();
        // Runs after a failed or abandoned pick too, so the grid matches the editor in every case.
        Refresh();
    });
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        // The grid's row serves as the editor's line index; this holds because Refresh fills the
        // rows in the order of Lines().
        editor_.DeleteRow(grid->currentRow());
        Refresh();
    });
    connect(billButton, &QPushButton::clicked, this, [this] {
        // Takes the fields over first, so that the check and the client code passed on match what
        // is on the screen. A false result or EAbort from the check stops here, before anything is
        // opened.
        HeaderEdited();
        try {
            if (!editor_.CheckForDocuments()) return;
        } catch (const rtl::EAbort&) {
            return;
        }
        ShowCashlessExpenditureForReport(editor_.clientCode, editor_.Lines());
    });
    connect(cashlessButton, &QPushButton::clicked, this, [this] {
        HeaderEdited();
        try {
            if (!editor_.CheckForDocuments()) return;
        } catch (const rtl::EAbort&) {
            return;
        }
        CreateCashlessExpenditureFromReserving(editor_.clientCode, editor_.Lines());
    });
    // Space in the grid appends a line through the picker; Ctrl+Enter is OK.
    core::ui::FilterKeyPresses(grid, [this](int key) {
        // A cell being edited has the keys itself: only the grid's reach here.
        if (key != Qt::Key_Space) return false;
        // click() does nothing on a disabled button, so in a read-only document Space adds no
        // line, yet the key still counts as handled.
        addButton->click();
        return true;
    });
    auto* okKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(okKeys, &QShortcut::activated, this, &TReservingWaresForm::accept);
    resize(900, 520);
    // Without a program-wide holder scanner_ stays null, hence the null checks wherever it is
    // used.
    if (TBarCodeHolder* holder = ProgramBarCodeHolder())
        scanner_ = std::make_unique<TBarCodeScanner>(*holder, [this](const std::string& barcode) {
            try {
                editor_.InputBarcode(barcode);
            } catch (const rtl::EAbort&) {
            } catch (const std::exception& e) {
                prompts_.Error(e.what(), kCaptionError);
            }
            Refresh();
        });
}

void TReservingWaresForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The scanner follows the window's visibility: started on every show, stopped on every hide.
    if (scanner_) scanner_->Start();
}

void TReservingWaresForm::hideEvent(QHideEvent* event)
{
    if (scanner_) scanner_->Stop();
    QDialog::hideEvent(event);
}

// Copies all three header fields whichever of them changed. It is also called directly before the
// actions that need the header, as a field still in focus may not have sent editingFinished yet.
void TReservingWaresForm::HeaderEdited()
{
    if (filling_) return;
    editor_.docNo = docNoEdit->text().toStdString();
    editor_.createdAt = core::ui::FromQDateTime(createdAtEdit->dateTime());
    // With nothing selected currentData() is invalid and toInt() would give 0, which would read as
    // a client code; -1 stands for no client.
    editor_.clientCode = clientBox->currentIndex() < 0 ? -1 : clientBox->currentData().toInt();
}

// Passes a typed quantity to the editor and redraws. Text that is not accepted never reaches
// SetQuantity, so Refresh puts the old quantity back.
void TReservingWaresForm::CellEdited(int row, int column)
{
    if (filling_ || column != kRsQty) return;
    bool taken = true;
    try {
        std::optional<double> typed;
        taken = core::ui::TakeTypedNumber(grid->item(row, column)->text(), typed);
        if (taken) editor_.SetQuantity(row, typed);
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), kCaptionError);
    }
    Refresh();
    // Must follow Refresh, which moves the current cell to the editor's own line. After an
    // exception taken is still true, so the cursor is not brought back.
    if (!taken) core::ui::ReturnToCell(*grid, row, column);
}

void TReservingWaresForm::Refresh()
{
    filling_ = true;
    setWindowTitle(RsText(editor_.Title()));
    const bool ro = editor_.ReadOnly();
    docNoEdit->setText(RsText(editor_.docNo));
    docNoEdit->setReadOnly(ro);
    createdAtEdit->setDateTime(core::ui::ToQDateTime(editor_.createdAt));
    createdAtEdit->setReadOnly(ro);
    // findData gives -1 for a code not in the box, which clears the selection; a clientCode of -1
    // ends the same way.
    clientBox->setCurrentIndex(clientBox->findData(editor_.clientCode));
    clientBox->setEnabled(!ro);
    cashlessButton->setVisible(editor_.CashlessButtonVisible());
    addButton->setEnabled(!ro);
    deleteButton->setEnabled(!ro);
    cancelButton->setVisible(!ro);
    const auto& lines = editor_.Lines();
    grid->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const TReservationLine& l = lines[static_cast<std::size_t>(r)];
        core::ui::SetGridCell(grid, r, kRsNo, QString::number(l.rowNumber), false);
        core::ui::SetGridCell(grid, r, kRsCode, QString::number(l.wareCode), false);
        core::ui::SetGridCell(grid, r, kRsName, RsText(l.wareName), false);
        core::ui::SetGridCell(grid, r, kRsUnit, RsText(l.unitName), false);
        // The only column that can be edited, and only outside read-only mode. An unset quantity
        // shows as an empty cell, not as 0; a quantity of 2.0 shows as "2".
        core::ui::SetGridCell(grid, r, kRsQty, l.quantity ? RsText(rtl::FormatFloat("0.###", *l.quantity)) : QString(), !ro);
        core::ui::SetGridCell(grid, r, kRsSelf, RsText(rtl::FormatFloat("0.00", l.avgSelfPrice)), false);
        core::ui::SetGridCell(grid, r, kRsPrice, RsText(rtl::FormatFloat("0.00", l.price)), false);
        // Asked by ware code, not by line, on every redraw.
        core::ui::SetGridCell(grid, r, kRsReserved, RsText(rtl::FormatFloat("0", editor_.AlreadyReserved(l.wareCode))), false);
    }
    // Current() is checked against the rows just filled, as it may point at no line. The cursor
    // lands on the quantity, ready for typing.
    if (editor_.Current() >= 0 && editor_.Current() < grid->rowCount()) grid->setCurrentCell(editor_.Current(), kRsQty);
    filling_ = false;
}

void TReservingWaresForm::accept()
{
    // Ctrl+Enter leaves the focus where it is, so a header field being typed in has not reported
    // its text yet.
    HeaderEdited();
    switch (editor_.OkAction()) {
    case TFormOutcome::Stay: Refresh(); return;
    // The qualified call closes the window; a plain accept() would call this method again.
    case TFormOutcome::Ok: QDialog::accept(); return;
    case TFormOutcome::Cancel: QDialog::reject(); return;
    }
}

// ---- the journal ----

TReservingWaresJournalFrm::TReservingWaresJournalFrm(IExtIncomePrompts& prompts, std::vector<TClientRow> clients,
                                                     QWidget* parent)
    : QDialog(parent), journal_(prompts, std::move(clients)), prompts_(prompts)
{
    setWindowTitle(RsText(kReservingJournalCaption));
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    viewButton = new QPushButton("Смотреть", this);
    editButton = new QPushButton("Редактировать", this);
    deleteButton = new QPushButton("Удалить", this);
    tools->addWidget(viewButton);
    tools->addWidget(editButton);
    tools->addWidget(deleteButton);
    tools->addStretch();
    layout->addLayout(tools);
    grid = new QTableWidget(0, 5, this);
    grid->setHorizontalHeaderLabels({"Дата создания", "Номер документа", "Клиент", "Сумма себест.", "Сумма розн."});
    ::ui::WidenColumnsToTitles(*grid);
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With editing off, a double click is free to open the reservation.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    closeButton = new QPushButton("Закрыть", this);
    closeButton->setDefault(true);
    bottom->addWidget(closeButton);
    layout->addLayout(bottom);
    openReservation = [](std::int32_t code, bool readOnly) { ShowReservingWaresForm(code, readOnly); };
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(viewButton, &QPushButton::clicked, this, [this] { Open(true); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { Open(true); });
    connect(editButton, &QPushButton::clicked, this, [this] { Open(false); });
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        const int row = grid->currentRow();
        if (row < 0) return;
        try {
            journal_.Delete(row);
        } catch (const std::exception& e) {
            prompts_.Error(e.what(), kCaptionError);
        }
        Refresh();
    });
    resize(760, 480);
    // An exception here leaves the constructor, so the window never appears;
    // ShowReservingWaresJournalDocs catches it and shows the text.
    journal_.ReloadDocs();
    Refresh();
}

// Opens the current row's reservation, then reloads the journal, since the document may have
// changed meanwhile. If the reload fails, the message is shown and the grid is redrawn from the
// rows the journal holds.
void TReservingWaresJournalFrm::Open(bool readOnly)
{
    const int row = grid->currentRow();
    if (row < 0 || row >= static_cast<int>(journal_.Rows().size())) return;
    if (openReservation) openReservation(journal_.Rows()[static_cast<std::size_t>(row)].code, readOnly);
    try {
        journal_.ReloadDocs();
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), kCaptionError);
    }
    Refresh();
}

void TReservingWaresJournalFrm::Refresh()
{
    // Remembered before the row count changes, because shrinking the grid can move the current
    // row.
    const int current = grid->currentRow();
    const auto& rows = journal_.Rows();
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TReservationRow& row = rows[static_cast<std::size_t>(r)];
        // setItem takes ownership of the new item and deletes the one it replaces. In this mask
        // "nn" means minutes, as "mm" is the month.
        grid->setItem(r, 0, new QTableWidgetItem(RsText(rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", row.createdAt))));
        grid->setItem(r, 1, new QTableWidgetItem(RsText(row.docNo)));
        grid->setItem(r, 2, new QTableWidgetItem(RsText(row.clientName)));
        grid->setItem(r, 3, new QTableWidgetItem(RsText(rtl::FormatFloat("0.00", row.selfPriceSum))));
        grid->setItem(r, 4, new QTableWidgetItem(RsText(rtl::FormatFloat("0.00", row.priceSum))));
    }
    // A reservation a line: dates, numbers and sums read whole.
    grid->resizeColumnsToContents();
    ::ui::WidenColumnsToTitles(*grid);
    // Keeps the selection near its old place: with the last of five rows deleted, current is 4 and
    // four rows remain, so row 3 is selected. With no current row (-1) the first one is taken.
    if (!rows.empty()) grid->selectRow(std::min(std::max(current, 0), static_cast<int>(rows.size()) - 1));
}

// ---- entries ----

void ShowReservingWaresForm(std::int32_t code, bool readOnly)
{
    // Declared before the form, which works with it by reference, so it is destroyed after the
    // form.
    TQtExtIncomePrompts prompts;
    // The first pair of parentheses fetches the stored function, the second runs it, so each
    // opening gets a newly made environment. With no source set the environment is a default one.
    TReservingWaresForm form(prompts, RsEnvSource() ? RsEnvSource()() : TReservationEnv{});
    try {
        form.Editor().NewDocument();
        // A negative code leaves the new document as it is. When loading fails, the message is
        // shown and the window is never opened.
        if (code >= 0) form.Editor().LoadFromDB(code);
    } catch (const std::exception& e) {
        prompts.Error(e.what(), kCaptionError);
        return;
    }
    // Has to come before Refresh, which reads ReadOnly() to lock the fields and hide the cancel
    // button.
    if (readOnly) form.Editor().SetReadOnly();
    form.Refresh();
    form.exec();
}

void ShowReservingWaresJournalDocs()
{
    TQtExtIncomePrompts prompts;
    try {
        TReservingWaresJournalFrm form(prompts, RsClientsSource() ? RsClientsSource()() : std::vector<TClientRow>{});
        form.exec();
    } catch (const std::exception& e) {
        prompts.Error(e.what(), kCaptionError);
    }
}

}  // namespace warehouse::editors
