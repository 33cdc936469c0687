/*
 * Shows a cashless sale document in a dialog and passes the user's edits to an editor object that
 * holds the document. HeaderEdited copies the header fields into the editor, CellEdited does so
 * for grid cells, and Refresh redraws the widgets from the editor. The flag filling_ is set during
 * Refresh so that signals raised by the redraw are not taken for user edits. The functions at the
 * end prepare the editor, refresh the form, run it modally and report whether it was accepted.
 */
#include "warehouse/editors/ui/cashless_form.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/runtime/message_dialogs.h"
#include "core/ui/qt_values.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "warehouse/editors/ui/ext_income_form.h"
#include "warehouse/editors/ui/receipt_forms.h"
#include "warehouse/shell/slice_service.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/stock/ui/stock_menu_entries.h"

namespace warehouse::editors {

namespace {

QString ClText(const std::string& s) { return QString::fromStdString(s); }

// A date edit with no date shows its minimum, read back as none.
const QDate kClNoDate(1900, 1, 1);

// The minimum date, 1 January 1900, stands for "no date" and becomes 0.0. Other dates are taken as
// midnight UTC, so the local time zone cannot shift the day.
rtl::TDateTime ClDateFromQt(const QDateEdit* edit)
{
    if (edit->date() <= kClNoDate) return rtl::TDateTime(0.0);
    return core::ui::FromQDateTime(QDateTime(edit->date(), QTime(0, 0), QTimeZone::utc()));
}

// The reverse of ClDateFromQt: a value of 0 or less is shown as the minimum date, so an unset date
// survives a round trip through the widget.
void ClShowDate(QDateEdit* edit, rtl::TDateTime t)
{
    edit->setDate(t.Value() > 0 ? core::ui::ToQDateTime(t).date() : kClNoDate);
}

QString ClMoney(rtl::Currency v) { return ClText(rtl::FormatFloat("0.##", v.ToDouble())); }

// The grid's own keys: a key the handler takes goes no further.
enum TClColumn {
    // The order must match the header labels set in the constructor. kClCount stays last, because
    // it gives the grid its number of columns and ends the loop that clears the footer.
    kClNo, kClCode, kClName, kClUnit, kClNds, kClAmount, kClQty, kClTrade, kClNet, kClVat, kClGross, kClPrice, kClCount
};

// A function-local static is created on first use, so a source can be set during start-up whatever
// order other globals are initialized in.
std::function<TCashlessEnv()>& ClEnvSource()
{
    static std::function<TCashlessEnv()> source;
    return source;
}

// The source is called anew for each form, so a form sees the environment as it is when it opens.
// Without a source it gets a default-constructed one.
TCashlessEnv ClEnv() { return ClEnvSource() ? ClEnvSource()() : TCashlessEnv{}; }

}  // namespace

void SetCashlessEnvSource(std::function<TCashlessEnv()> source) { ClEnvSource() = std::move(source); }

// Builds the widgets and connects the signals but loads no document. The caller prepares the
// editor and then calls Refresh, which also sets the visibility and access of the controls.
TCashlessExpenditureForm::TCashlessExpenditureForm(IExtIncomePrompts& prompts, TCashlessEnv env, QWidget* parent)
    : QDialog(parent), editor_(prompts, std::move(env)), prompts_(prompts)
{
    setWindowTitle(ClText(kCashlessCaption));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    documentsButton = new QPushButton("Сформировать документы", this);
    auto* reports = new QMenu(documentsButton);
    connect(reports->addAction("Товарная накладная(ТОРГ12)"), &QAction::triggered, this,
            [this] { Print(TCashlessPrint::Torg12); });
    connect(reports->addAction("Счет-фактура"), &QAction::triggered, this, [this] { Print(TCashlessPrint::Invoice); });
    connect(reports->addAction("Счет"), &QAction::triggered, this, [this] { Print(TCashlessPrint::Bill); });
    documentsButton->setMenu(reports);
    waresButton = new QPushButton("Товары", this);
    taxesButton = new QPushButton("Налоги", this);
    pricesButton = new QPushButton("Цены", this);
    auto* prices = new QMenu(pricesButton);
    connect(prices->addAction("Установить цены товаров равными розничным ценам"), &QAction::triggered, this, [this] {
        editor_.PricesFromRetail();
        Refresh();
    });
    // The sign of the tag picks the action: -1 asks for a discount, 1 for a markup.
    connect(prices->addAction("Установить скидку..."), &QAction::triggered, this, [this] { AskDiscountOrMarkup(-1); });
    connect(prices->addAction("Установить наценку..."), &QAction::triggered, this, [this] { AskDiscountOrMarkup(1); });
    pricesButton->setMenu(prices);
    for (QPushButton* b : {documentsButton, waresButton, taxesButton, pricesButton}) top->addWidget(b);
    top->addStretch();
    layout->addLayout(top);

    auto* groups = new QHBoxLayout;
    auto* common = new QGroupBox("Общая информация", this);
    auto* g = new QGridLayout(common);
    g->addWidget(new QLabel("№ документа"), 0, 0);
    docNoEdit = new QLineEdit(common);
    g->addWidget(docNoEdit, 0, 1);
    g->addWidget(new QLabel("Дата/время"), 1, 0);
    createdAtEdit = new QDateTimeEdit(common);
    createdAtEdit->setTimeSpec(Qt::UTC);
    createdAtEdit->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    g->addWidget(createdAtEdit, 1, 1);
    auto* selectDt = new QPushButton("...", common);
    selectDt->setToolTip("Выбор даты/времени с привязкой к сменам");
    g->addWidget(selectDt, 1, 2);
    g->addWidget(new QLabel("Получатель"), 2, 0);
    clientBox = new QComboBox(common);
    // The buyer's code is stored as item data; HeaderEdited reads it back and Refresh finds the
    // item by it, so the order of the list does not matter.
    for (const TClientRow& c : editor_.Env().buyers) clientBox->addItem(ClText(c.name), c.code);
    // Qt selects the first item added to an empty combo box, so the choice is cleared to start
    // with no recipient. The change signal is connected further down and does not fire
    // HeaderEdited here.
    clientBox->setCurrentIndex(-1);
    g->addWidget(clientBox, 2, 1, 1, 2);
    g->addWidget(new QLabel("НДС в документе:"), 3, 0);
    vatText = new QLabel(common);
    QFont bold = vatText->font();
    bold.setBold(true);
    vatText->setFont(bold);
    g->addWidget(vatText, 3, 1);
    groups->addWidget(common);
    // Builds one number-and-date group and hands the new edits back through the pointer
    // references. The reset function is copied into the click handler because that handler
    // outlives this call.
    const auto dateGroup = [this, groups](const char* title, QLineEdit*& no, QDateEdit*& date,
                                          std::function<void()> reset) {
        auto* box = new QGroupBox(title, this);
        auto* l = new QGridLayout(box);
        l->addWidget(new QLabel("№"), 0, 0);
        no = new QLineEdit(box);
        l->addWidget(no, 0, 1);
        l->addWidget(new QLabel("Дата"), 1, 0);
        date = new QDateEdit(box);
        date->setMinimumDate(kClNoDate);
        // Qt shows the special text while the edit is at its minimum, so kClNoDate looks blank
        // instead of reading 01.01.1900.
        date->setSpecialValueText(" ");
        date->setDisplayFormat("dd.MM.yyyy");
        l->addWidget(date, 1, 1);
        auto* clear = new QPushButton("Сбросить", box);
        l->addWidget(clear, 1, 2);
        connect(clear, &QPushButton::clicked, this, [this, reset] {
            if (editor_.ReadOnly()) return;
            // The header goes into the editor before the reset. In the opposite order HeaderEdited
            // would copy the old date back from the widget, and Refresh alone would discard text
            // not yet taken over.
            HeaderEdited();
            reset();
            Refresh();
        });
        connect(no, &QLineEdit::editingFinished, this, &TCashlessExpenditureForm::HeaderEdited);
        connect(date, &QDateEdit::editingFinished, this, &TCashlessExpenditureForm::HeaderEdited);
        groups->addWidget(box);
    };
    dateGroup("Информация по счет-фактуре", invoiceNoEdit, invoiceDateEdit,
              [this] { editor_.invoiceDocDT = rtl::TDateTime(0.0); });
    dateGroup("Информация по товарной накладной", consNoEdit, consDateEdit,
              [this] { editor_.consDocDT = rtl::TDateTime(0.0); });
    layout->addLayout(groups);

    grid = new QTableWidget(0, kClCount, this);
    grid->setHorizontalHeaderLabels({"№", "Код товара", "Наименование товара", "Ед. изм.", "Ставка НДС",
                                     "Кол-во в \r\nналичии", "Количество", "Розничная цена", "Сумма без НДС",
                                     "Сумма НДС", "Сумма с НДС", "Цена"});
    grid->verticalHeader()->setVisible(false);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(grid);
    auto* bottom = new QHBoxLayout;
    billButton = new QPushButton("Выставить счет", this);
    billButton->setVisible(false);
    bottom->addWidget(billButton);
    auto* remove = new QPushButton("-", this);
    bottom->addWidget(remove);
    bottom->addStretch();
    cancelButton = new QPushButton("Отмена", this);
    okButton = new QPushButton("Ок", this);
    okButton->setDefault(true);
    bottom->addWidget(cancelButton);
    bottom->addWidget(okButton);
    layout->addLayout(bottom);

    // The picker knows the store mode itself.
    pickWare = [] {
        data::TShopStorage* s = data::ShopStorageOrNull();
        return s ? s->PickWareOrService("8") : -1;
    };
    // Layouts are registered before the template is loaded. Both this function and showReport must
    // be set, or Print produces no report.
    reportTemplate = [](TCashlessPrint print) {
        RegisterCashlessReportLayouts();
        return ReportModule().LdRep(TReportKind::List, CashlessPrintTemplate(print), CashlessPrintLayout(print)).tmpl;
    };
    showReport = [](std::unique_ptr<report::TPreparedReport> prepared) {
        // The active window is looked up when the ports ask for it, not when the form is built.
        TQtReportModulePorts ports([] { return QApplication::activeWindow(); });
        if (prepared) ports.ShowPrepared(std::move(*prepared));
    };
    connect(okButton, &QPushButton::clicked, this, &TCashlessExpenditureForm::accept);
    connect(cancelButton, &QPushButton::clicked, this, &TCashlessExpenditureForm::reject);
    connect(billButton, &QPushButton::clicked, this, [this] {
        Print(TCashlessPrint::Bill);
        closingWithOk_ = true;
        // The base accept is called directly because the form's own accept returns early for a
        // bill-only document and would leave the dialog open.
        QDialog::accept();
    });
    connect(selectDt, &QPushButton::clicked, this, [this] { HeaderEdited(); });
    connect(docNoEdit, &QLineEdit::editingFinished, this, &TCashlessExpenditureForm::HeaderEdited);
    connect(createdAtEdit, &QDateTimeEdit::editingFinished, this, &TCashlessExpenditureForm::HeaderEdited);
    connect(clientBox, &QComboBox::currentIndexChanged, this, [this] { HeaderEdited(); });
    connect(grid, &QTableWidget::cellChanged, this, &TCashlessExpenditureForm::CellEdited);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, prices](const QPoint& at) { prices->exec(grid->viewport()->mapToGlobal(at)); });
    connect(taxesButton, &QPushButton::clicked, this, &TCashlessExpenditureForm::ShowTaxes);
    connect(waresButton, &QPushButton::clicked, this, [this] {
        // Refresh hides this button for a bill-only document but does not disable it for that
        // reason, and click() still works on a hidden button. Grid keys and double clicks
        // therefore get here, and this test stops them.
        if (editor_.ReadOnly() || editor_.IsBillOnly() || !pickWare) return;
        const auto pick = [this] {
            try {
                // EAbort ends the pick without a message; its handler stands before the general
                // one so that it is not reported as an error.
                editor_.AppendWare(pickWare());
            } catch (const rtl::EAbort&) {
            } catch (const std::exception& e) {
                prompts_.Error(e.what(), kCaptionError);
            }
        };
        // When a scanner exists the pick runs through its barcode window call; otherwise it is
        // called directly.
        if (scanner_)
            scanner_->WithBarcodesWindow({}, pick);
        else
            pick();
        Refresh();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        editor_.DeleteRow(grid->currentRow());
        Refresh();
    });
    // Alt and a double click: the ware's motion.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        // The grid has one row more than the document has lines, so this test also rejects the
        // footer and keeps the index below within the vector.
        if (row < 0 || row >= static_cast<int>(editor_.Lines().size())) return;
        if (QApplication::keyboardModifiers() & Qt::AltModifier) {
            StockWindows().ShowWareMotion(editor_.Lines()[static_cast<std::size_t>(row)].wareCode);
            return;
        }
        if (column == kClName) waresButton->click();
    });
    // Space, "+" and "-" in the grid append a line through the picker;
    // Ctrl+Enter is OK.
    core::ui::FilterKeyPresses(grid, [this](int key) {
        // A cell being edited has the keys itself: only the grid's reach here.
        if (key != Qt::Key_Space && key != Qt::Key_Plus && key != Qt::Key_Minus) return false;
        waresButton->click();
        return true;
    });
    auto* okKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(okKeys, &QShortcut::activated, this, &TCashlessExpenditureForm::accept);
    resize(1200, 620);
    // Without a barcode holder scanner_ stays null, which is why its other uses test it first.
    if (TBarCodeHolder* holder = ProgramBarCodeHolder())
        scanner_ = std::make_unique<TBarCodeScanner>(*holder, [this](const std::string& barcode) {
            try {
                editor_.InputBarcode(barcode);
            } catch (const rtl::EAbort&) {
            } catch (const std::exception& e) {
                prompts_.Error(e.what(), kCaptionError);
            }
            // The form is redrawn after a failed barcode too, so it shows whatever state the
            // editor is left in.
            Refresh();
        });
}

// Start here and Stop in hideEvent form a pair, so a form that is built but not shown does not
// start its scanner.
void TCashlessExpenditureForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (scanner_) scanner_->Start();
}

void TCashlessExpenditureForm::hideEvent(QHideEvent* event)
{
    if (scanner_) scanner_->Stop();
    QDialog::hideEvent(event);
}

void TCashlessExpenditureForm::HeaderEdited()
{
    // The filling_ test protects the editor during Refresh. Setting the recipient there fires this
    // method before the invoice and consignment fields are redrawn, and their old contents would
    // overwrite the editor's values.
    if (filling_ || editor_.ReadOnly()) return;
    editor_.docNo = docNoEdit->text().toStdString();
    editor_.createdAt = core::ui::FromQDateTime(createdAtEdit->dateTime());
    // For a bill-only document the editor keeps its own recipient, whatever the box shows.
    // Otherwise an empty choice is stored as -1.
    if (!editor_.IsBillOnly()) editor_.clientId = clientBox->currentIndex() < 0 ? -1 : clientBox->currentData().toInt();
    editor_.invoiceDocNo = invoiceNoEdit->text().toStdString();
    editor_.invoiceDocDT = ClDateFromQt(invoiceDateEdit);
    editor_.consDocNo = consNoEdit->text().toStdString();
    editor_.consDocDT = ClDateFromQt(consDateEdit);
}

// Qt raises cellChanged for changes made by code as well, so without the filling_ test the cells
// written by Refresh would come back here as edits. Only the quantity and trade price columns
// reach the editor.
void TCashlessExpenditureForm::CellEdited(int row, int column)
{
    if (filling_) return;
    std::optional<double> v;
    const bool taken = core::ui::TakeTypedNumber(grid->item(row, column)->text(), v);
    if (taken) {
        if (column == kClQty)
            editor_.SetQuantity(row, v);
        else if (column == kClTrade)
            editor_.SetTradePrice(row, v);
    }
    // The redraw comes first because it replaces the cell's text with the editor's value and may
    // move the current cell. Only then can a refused entry take the user back to its cell.
    Refresh();
    if (!taken) core::ui::ReturnToCell(*grid, row, column);
}

void TCashlessExpenditureForm::ShowTaxes()
{
    if (editor_.ReadOnly()) return;
    // Header text still being typed is stored first, because the Refresh after the dialog would
    // otherwise overwrite it with the editor's older values.
    HeaderEdited();
    TMainTaxesForm taxes(editor_.Env().perWareVat, this);
    taxes.ReduceToRate();
    // A document without a rate opens the dialog with 0 and false; one with a rate of 20 opens it
    // with 20 and true.
    taxes.SetValues(editor_.nds.value_or(0), editor_.nds && *editor_.nds > 0, false);
    if (taxes.exec() != QDialog::Accepted) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // A rate of 0 is passed as tax switched off, not as a tax of zero percent.
        editor_.ApplyTaxes(taxes.Rate() > 0, taxes.Rate());
    } catch (const std::exception& e) {
        // Qt keeps override cursors on a stack, so each path must restore exactly once. Here it
        // happens before the message, which would otherwise appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        prompts_.Error(e.what(), kCaptionError);
        Refresh();
        return;
    }
    QApplication::restoreOverrideCursor();
    Refresh();
}

void TCashlessExpenditureForm::AskDiscountOrMarkup(int tag)
{
    if (editor_.ReadOnly()) return;
    try {
        const double v =
            core::InputFlt(std::string("Введите размер ") + (tag < 0 ? "скидки" : "наценки"), kCashlessCaption, 0);
        editor_.ApplyDiscountOrMarkup(tag, v);
    } catch (const rtl::EAbort&) {
        return;
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), kCaptionError);
        return;
    }
    Refresh();
}

void TCashlessExpenditureForm::Print(TCashlessPrint print)
{
    // The report is built from the editor, not from the widgets, so pending header text must be
    // stored before the check and the printing.
    HeaderEdited();
    if (!editor_.CheckPrintable()) return;
    try {
        if (reportTemplate && showReport)
            showReport(PrepareCashlessReport(reportTemplate(print), editor_, rtl::Now()));
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), kCaptionError);
    }
}

void TCashlessExpenditureForm::Refresh()
{
    // From here to the last line of the method HeaderEdited and CellEdited ignore signals. An
    // early return added in between would leave the flag set, and later edits would be lost.
    filling_ = true;
    setWindowTitle(ClText(editor_.Title()));
    const bool ro = editor_.ReadOnly();
    const bool bill = editor_.IsBillOnly();
    docNoEdit->setText(ClText(editor_.docNo));
    createdAtEdit->setDateTime(core::ui::ToQDateTime(editor_.createdAt));
    // findData gives -1 for a code that is not in the list, which leaves the box empty.
    clientBox->setCurrentIndex(clientBox->findData(editor_.clientId));
    vatText->setText(ClText(editor_.VatText()));
    invoiceNoEdit->setText(ClText(editor_.invoiceDocNo));
    ClShowDate(invoiceDateEdit, editor_.invoiceDocDT);
    consNoEdit->setText(ClText(editor_.consDocNo));
    ClShowDate(consDateEdit, editor_.consDocDT);
    // View mode makes the fields read-only, so their text can still be selected and copied; a
    // bill-only document disables them.
    for (QLineEdit* e : {docNoEdit, invoiceNoEdit, consNoEdit}) {
        e->setReadOnly(ro);
        e->setEnabled(!bill);
    }
    for (QDateEdit* e : {invoiceDateEdit, consDateEdit}) {
        e->setReadOnly(ro);
        e->setEnabled(!bill);
    }
    createdAtEdit->setReadOnly(ro);
    createdAtEdit->setEnabled(!bill);
    // A combo box has no read-only state, so view mode has to disable it.
    clientBox->setEnabled(!ro && !bill);
    taxesButton->setEnabled(!ro);
    pricesButton->setEnabled(!ro);
    waresButton->setEnabled(!ro);
    documentsButton->setVisible(!bill);
    waresButton->setVisible(!bill);
    okButton->setVisible(!bill);
    billButton->setVisible(bill);
    cancelButton->setVisible(!ro);
    const auto& lines = editor_.Lines();
    // The extra row is the footer, so an empty document still has one row.
    grid->setRowCount(static_cast<int>(lines.size()) + 1);
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const TCashlessLine& l = lines[static_cast<std::size_t>(r)];
        const TCashlessLineSums s = editor_.Sums(l);
        core::ui::SetGridCell(grid, r, kClNo, QString::number(l.rowNumber), false);
        core::ui::SetGridCell(grid, r, kClCode, QString::number(l.wareCode), false);
        core::ui::SetGridCell(grid, r, kClName, ClText(l.wareName), false);
        core::ui::SetGridCell(grid, r, kClUnit, ClText(l.unitName), false);
        core::ui::SetGridCell(grid, r, kClNds, ClText(rtl::FormatFloat("0.##", l.nds)), false);
        core::ui::SetGridCell(grid, r, kClAmount, ClText(rtl::FormatFloat("0.###", l.amount)), false);
        // A missing quantity or trade price is shown as a blank cell, which keeps it apart from a
        // real 0. A bill-only document blocks the quantity but not the trade price.
        core::ui::SetGridCell(grid, r, kClQty, l.quantity ? ClText(rtl::FormatFloat("0.###", *l.quantity)) : QString(), !ro && !bill);
        if (bill) grid->item(r, kClQty)->setBackground(palette().color(QPalette::Window));
        core::ui::SetGridCell(grid, r, kClTrade, l.tradePrice ? ClText(rtl::FormatFloat("0.00", *l.tradePrice)) : QString(), !ro);
        core::ui::SetGridCell(grid, r, kClNet, ClMoney(s.withoutVat), false);
        core::ui::SetGridCell(grid, r, kClVat, ClMoney(s.vat), false);
        core::ui::SetGridCell(grid, r, kClGross, ClMoney(s.withVat), false);
        core::ui::SetGridCell(grid, r, kClPrice, ClText(rtl::FormatFloat("0.00", l.price)), false);
    }
    // The footer: the three sums.
    const int foot = static_cast<int>(lines.size());
    const TCashlessLineSums t = editor_.Totals();
    // After a deletion the footer lands on a row that held a line: with three lines cut to two it
    // moves from row 3 to row 2. All its cells are cleared first so that no old values remain.
    for (int c = 0; c < kClCount; ++c) core::ui::SetGridCell(grid, foot, c, QString(), false);
    core::ui::SetGridCell(grid, foot, kClName, "Итого:", false);
    core::ui::SetGridCell(grid, foot, kClNet, ClMoney(t.withoutVat), false);
    core::ui::SetGridCell(grid, foot, kClVat, ClMoney(t.vat), false);
    core::ui::SetGridCell(grid, foot, kClGross, ClMoney(t.withVat), false);
    // The editor's current line is selected again in the quantity column. The bounds leave out "no
    // line" and the footer.
    if (editor_.Current() >= 0 && editor_.Current() < foot) grid->setCurrentCell(editor_.Current(), kClQty);
    filling_ = false;
}

void TCashlessExpenditureForm::accept()
{
    HeaderEdited();
    // A bill-only document is closed by its own button, so OK and Ctrl+Enter do nothing for it.
    if (editor_.IsBillOnly()) return;
    // When the editor refuses, the dialog stays open and is redrawn.
    if (!editor_.OkAction()) {
        Refresh();
        return;
    }
    closingWithOk_ = true;
    QDialog::accept();
}

void TCashlessExpenditureForm::reject()
{
    // Esc in view mode is "Ок".
    if (editor_.ReadOnly() && !closingWithOk_) {
        closingWithOk_ = true;
        QDialog::accept();
        return;
    }
    // Closing the window through its title bar also ends up in reject, so the editor gets to
    // object there too. A refusal keeps the dialog open.
    if (!closingWithOk_ && !editor_.CloseQuery()) return;
    QDialog::reject();
}

// ---- entries ----

namespace {

// The form exists before the document does, since prepare works on the form's own editor. If
// prepare throws, the message is shown, the dialog never opens and the result is false.
bool ClRun(const std::function<void(TCashlessEditor&)>& prepare, IExtIncomePrompts& prompts)
{
    TCashlessExpenditureForm form(prompts, ClEnv());
    try {
        prepare(form.Editor());
    } catch (const std::exception& e) {
        prompts.Error(e.what(), kCaptionError);
        return false;
    }
    form.Refresh();
    return form.exec() == QDialog::Accepted;
}

}  // namespace

bool ShowCashlessExpenditureForm(std::int32_t code, bool readOnly)
{
    TQtExtIncomePrompts prompts;
    return ClRun(
        [code, readOnly](TCashlessEditor& e) {
            // A new document is set up first and then replaced by the stored one; a negative code
            // keeps the new one. View mode is switched on last, after loading.
            e.NewDocument();
            if (code >= 0) e.LoadFromDB(code);
            if (readOnly) e.SetReadOnly();
        },
        prompts);
}

bool EditCashlessExpenditure(std::int32_t code) { return ShowCashlessExpenditureForm(code, false); }

bool CreateCashlessExpenditureFromReserving(std::int32_t client, const std::vector<TReservationLine>& lines)
{
    TQtExtIncomePrompts prompts;
    // Capturing lines by reference works because ClRun calls the function before it returns.
    return ClRun([client, &lines](TCashlessEditor& e) { e.FromReservation(client, lines); }, prompts);
}

// Opens the bill-only variant, where the billing button prints the bill and makes the result true.
bool ShowCashlessExpenditureForReport(std::int32_t client, const std::vector<TReservationLine>& lines)
{
    TQtExtIncomePrompts prompts;
    return ClRun([client, &lines](TCashlessEditor& e) { e.BillOnly(client, lines); }, prompts);
}

// Deletes without opening the form; the prompts object handles any dialogue with the user.
bool DeleteCashlessExpenditureAsked(std::int32_t code)
{
    TQtExtIncomePrompts prompts;
    return DeleteCashlessExpenditure(code, prompts);
}

}  // namespace warehouse::editors
