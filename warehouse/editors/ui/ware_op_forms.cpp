/*
 * Builds the dialogs in which write-offs, postings and revaluations are typed, and the functions
 * that open them empty, from a saved document or from a draft. The document and its rules live in
 * an editor object: the widgets hand typed values to it, and Refresh then redraws the form from
 * it. Refresh raises filling_ while it works, so that the handlers do not take its own changes for
 * typing. The constructors do not fill the widgets, so whoever opens a form prepares the document
 * first, then calls Refresh, then runs the dialog. Barcode scans go the same way as typing, into
 * the editor and back through Refresh, and are taken only while the form is visible.
 */
#include "warehouse/editors/ui/ware_op_forms.h"
#include "core/ui/qt_values.h"
#include "warehouse/editors/ui/labels_menu.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/ui/table_fit.h"
#include "warehouse/editors/ui/editor_print.h"
#include "warehouse/editors/ui/ext_income_form.h"
#include "warehouse/catalog/ui/object_select_frame.h"
#include "warehouse/catalog/ui/ware_selector_forms.h"
#include "warehouse/editors/ware_op_print.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/slice_service.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/stock/ui/stock_menu_entries.h"

namespace warehouse::editors {

namespace {

QString OpText(const std::string& s) { return QString::fromStdString(s); }

QString OpNumber(double v, const char* pattern) { return OpText(rtl::FormatFloat(pattern, v)); }

// A static inside the function is made on first use, so the setter may be called before or after
// anything else in this file. An empty function means that no source is registered, and the
// openers then take a default environment.
std::function<TWareOpEnv()>& OpEnvSource()
{
    static std::function<TWareOpEnv()> source;
    return source;
}

std::function<TRevalEnv()>& RevalEnvSource()
{
    static std::function<TRevalEnv()> source;
    return source;
}

// The values are the grid's column numbers, so their order must match the header captions set in
// the constructor. kOpCount stands last and gives the number of columns, 9.
enum TOpColumn { kOpCode, kOpName, kOpUnit, kOpQty, kOpSelf, kOpExpiry, kOpRetail, kOpCurQty, kOpCurRetail, kOpCount };
// The same rule for the revaluation's grid, with 10 columns. A caption added there needs its place
// here, or the cells move under the wrong titles.
enum TRevalColumn {
    kRvTick, kRvCode, kRvName, kRvStock, kRvAmount, kRvOld, kRvNew, kRvSum, kRvCurrent, kRvLastIncome, kRvCount
};

// The layouts are registered on each call, before the print is shown. The prompts are captured by
// reference for the error box, so they must live as long as the printing may report an error.
void ShowWareOpPrint(const char* templateName, const char* layout,
                     const std::function<std::unique_ptr<report::TPreparedReport>(const report::TReportTemplate&)>& prepare,
                     IExtIncomePrompts& prompts)
{
    RegisterWareOpReportLayouts();
    ShowEditorPrint(templateName, layout, prepare, {}, [&prompts](const std::string& t) { prompts.Error(t, "Ошибка"); });
}

// Gives -1 when no storage is open. The mode is handed to the storage as it is, and each document
// type passes its own.
std::int32_t PickFromStorage(const char* mode)
{
    data::TShopStorage* s = data::ShopStorageOrNull();
    return s ? s->PickWareOrService(mode) : -1;
}

}  // namespace

// The new source serves the windows opened after this call; a form already open keeps the
// environment it was built with.
void SetWareOpEnvSource(std::function<TWareOpEnv()> source) { OpEnvSource() = std::move(source); }
void SetRevalEnvSource(std::function<TRevalEnv()> source) { RevalEnvSource() = std::move(source); }

// ---- write-off and posting ----

TWareOpForm::TWareOpForm(TWareOpKind kind, IExtIncomePrompts& prompts, TWareOpEnv env, QWidget* parent)
    : QDialog(parent), editor_(kind, prompts, std::move(env)), prompts_(prompts)
{
    // The kind settles which widgets exist. The norms box, the period button, the act and the
    // drafts menu are made only for a write-off, so code shared by both kinds must test normsCheck
    // and loadDraftAction before using them, as Refresh does.
    const bool writeOff = kind == TWareOpKind::WriteOff;
    // A name of its own among the documents' editors, which are plain
    // dialogs all: the window walk tells the write-off and the posting
    // from the others (and from each other) by it.
    setObjectName(writeOff ? QStringLiteral("TWareWriteOffForm") : QStringLiteral("TWareReceptionForm"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    head->addWidget(new QLabel("Дата/время"), 0, 0);
    createdAtEdit = new QDateTimeEdit(this);
    createdAtEdit->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    head->addWidget(createdAtEdit, 0, 1);
    selectDtButton = new QPushButton("...", this);
    selectDtButton->setToolTip("Выбор даты/времени с привязкой к сменам");
    head->addWidget(selectDtButton, 0, 4);
    connect(selectDtButton, &QPushButton::clicked, this, [this] {
        // Refresh writes all header boxes from the editor. What was typed is handed in first, or
        // choosing a time would bring the old number back.
        HeaderEdited();
        editor_.createdAt = SliceService().SelectDT(editor_.createdAt);
        Refresh();
    });
    head->addWidget(new QLabel("№ документа"), 0, 2);
    docNoEdit = new QLineEdit(this);
    head->addWidget(docNoEdit, 0, 3);
    head->addWidget(new QLabel(writeOff ? "Основание для\r\nсписания" : "Основание для\r\nоприходования"), 1, 0);
    reasonEdit = new QPlainTextEdit(this);
    reasonEdit->setMaximumHeight(60);
    head->addWidget(reasonEdit, 1, 1, 1, 3);
    if (writeOff) {
        normsCheck = new QCheckBox("Использовать нормы списания", this);
        head->addWidget(normsCheck, 2, 1);
        periodButton = new QPushButton("Установить период", this);
        periodButton->setVisible(false);
        head->addWidget(periodButton, 2, 2);
        // No test of filling_ is needed: when Refresh sets this box, the handler writes back the
        // very value Refresh has just read.
        connect(normsCheck, &QCheckBox::toggled, this, [this](bool on) {
            editor_.useWriteOffNorms = on;
            periodButton->setVisible(on);
        });
        connect(periodButton, &QPushButton::clicked, this, [this] {
            // A period that was not chosen changes nothing, so there is nothing to redraw.
            if (editor_.SelectNormPeriod()) Refresh();
        });
    }
    // The caption is optional and becomes empty when the environment has none. The box stays
    // hidden until Refresh asks the editor whether the mark applies.
    complimentCheck = new QCheckBox(OpText(editor_.Env().complimentDocNoCaption.value_or("")), this);
    complimentCheck->setVisible(false);
    head->addWidget(complimentCheck, 2, 3);
    connect(complimentCheck, &QCheckBox::toggled, this, [this](bool on) {
        // Refresh sets this box too. Without the test a second Refresh would start inside the
        // first and lower filling_ while the outer one is still filling the grid.
        if (filling_) return;
        // The number typed so far is the one the mark goes with.
        HeaderEdited();
        // The mark changes only after HeaderEdited, which takes the number from the box only while
        // the mark is off. Switching it on saves the typed number first; switching it off leaves
        // the marked number in the box unread, and Refresh then shows the plain one again.
        editor_.complimentDocNo = on;
        Refresh();
    });
    layout->addLayout(head);
    auto* tools = new QHBoxLayout;
    catalogueButton = new QPushButton("Товары", this);
    catalogueButton->setToolTip("Каталог товаров и услуг");
    // Without a catalogue callback in the environment the button has nothing to open and is not
    // shown.
    catalogueButton->setVisible(static_cast<bool>(editor_.Env().pickFromCatalogue));
    tools->addWidget(catalogueButton);
    connect(catalogueButton, &QPushButton::clicked, this, &TWareOpForm::ShowCatalogue);
    addButton = new QPushButton("Добавить", this);
    tools->addWidget(addButton);
    deleteButton = new QPushButton("Удалить", this);
    tools->addWidget(deleteButton);
    connect(deleteButton, &QPushButton::clicked, this, &TWareOpForm::DeleteLine);
    readDctButton = new QPushButton("Считать данные с ТСД", this);
    tools->addWidget(readDctButton);
    connect(readDctButton, &QPushButton::clicked, this, [this] {
        // The terminals give amounts by ware code, plus the barcodes that no ware was found for;
        // the editor is told only how many of those there were.
        std::map<std::int32_t, double> wares;
        std::vector<std::string> unknown;
        try {
            if (!StockWindows().ReadDctData(wares, unknown)) return;
            // The terminals' module asks before it clears.
            if (editor_.TakeTerminalData(wares, unknown.size(), false)) StockWindows().ClearDctData();
        } catch (const rtl::EAbort&) {
        } catch (const std::exception& e) {
            prompts_.Error(e.what(), "Ошибка");
        }
        // Reached after an abort or an error as well, so the grid shows whatever the editor had
        // taken by then. A reading that returned false leaves earlier, with nothing changed.
        Refresh();
    });
    auto* print = new QPushButton("Печать", this);
    tools->addWidget(print);
    connect(print, &QPushButton::clicked, this, [this, writeOff] {
        // The number and the time reach the editor on Enter or when the box loses focus. Handing
        // them in here makes the printed document agree with the screen in any case.
        HeaderEdited();
        ShowWareOpPrint(writeOff ? kWriteOffReportTemplate : kReceptionReportTemplate,
                        writeOff ? kWriteOffReportLayout : kReceptionReportLayout,
                        [this](const report::TReportTemplate& t) { return PrepareWareOpReport(t, editor_); }, prompts_);
    });
    if (writeOff) {
        auto* act = new QPushButton("Акт списания", this);
        tools->addWidget(act);
        connect(act, &QPushButton::clicked, this, [this] {
            HeaderEdited();
            ShowWareOpPrint(kWriteOffActTemplate, kWriteOffActLayout,
                            [this](const report::TReportTemplate& t) { return PrepareWareOpReport(t, editor_); },
                            prompts_);
        });
        draftsButton = new QPushButton("Черновики", this);
        auto* draftsMenu = new QMenu(draftsButton);
        draftsButton->setMenu(draftsMenu);
        tools->addWidget(draftsButton);
        saveDraftAction = draftsMenu->addAction("Сохранить в черновик");
        connect(saveDraftAction, &QAction::triggered, this, [this] {
            // A menu command does not wait for the header boxes to report their text, so it is
            // handed in before the draft is written.
            HeaderEdited();
            editor_.SaveDraft();
        });
        loadDraftAction = draftsMenu->addAction("Загрузить из черновика");
        connect(loadDraftAction, &QAction::triggered, this, &TWareOpForm::LoadDraft);
    }
    tools->addWidget(new QLabel("Поиск в документе по коду или наименованию"));
    searchEdit = new QLineEdit(this);
    searchEdit->setToolTip("Нажмите ENTER для поиска, ещё раз ENTER для поиска следующего совпадения");
    tools->addWidget(searchEdit);
    layout->addLayout(tools);
    grid = new QTableWidget(0, kOpCount, this);
    grid->setHorizontalHeaderLabels({"Код", "Наименование", "Ед. изм.", "Кол-во", "Себ-мость", "Срок годности до",
                                     "Розничная цена", writeOff ? "Текущее кол-во" : "Текущее количество",
                                     "Текущая розничная цена"});
    grid->verticalHeader()->setVisible(false);
    // Every caption whole; the ware's name gets the room to be read.
    grid->resizeColumnsToContents();
    // The automatic width comes from the captions alone, as the grid has no rows yet; 280 pixels
    // is the least the name gets.
    grid->setColumnWidth(kOpName, std::max(grid->columnWidth(kOpName), 280));
    // Codes, quantities and prices read whole: "1 234 567,8900" at the least.
    const int figures = grid->fontMetrics().horizontalAdvance("1 234 567,8900") + 12;
    for (const int c : {kOpCode, kOpQty, kOpSelf, kOpRetail, kOpCurQty, kOpCurRetail})
        grid->setColumnWidth(c, std::max(grid->columnWidth(c), figures));
    layout->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton(writeOff ? "ОК" : "Ок", this);
    cancelButton = new QPushButton("Отмена", this);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    // A default "ОК" would take the grid's Enter and ask to save a document
    // half typed.
    core::ui::AcceptOnCtrlEnterOnly(*this);
    connect(okButton, &QPushButton::clicked, this, &TWareOpForm::accept);
    connect(cancelButton, &QPushButton::clicked, this, &TWareOpForm::reject);
    // cellChanged comes for cells set by the program as well as for typed ones; filling_ is what
    // lets CellEdited tell them apart.
    connect(grid, &QTableWidget::cellChanged, this, &TWareOpForm::CellEdited);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        // Only the name column reacts. The row is checked against the editor's lines because it is
        // used as an index into them.
        if (column != kOpName || row < 0 || row >= static_cast<int>(editor_.Lines().size())) return;
        // The clicked row becomes the editor's current line before anything is opened on it. With
        // Alt held the ware's motion is shown, otherwise the catalogue.
        editor_.SetCurrent(row);
        if (QApplication::keyboardModifiers() & Qt::AltModifier) {
            StockWindows().ShowWareMotion(editor_.Lines()[static_cast<std::size_t>(row)].wareCode);
            return;
        }
        ShowCatalogue();
    });
    connect(docNoEdit, &QLineEdit::editingFinished, this, &TWareOpForm::HeaderEdited);
    connect(createdAtEdit, &QDateTimeEdit::editingFinished, this, &TWareOpForm::HeaderEdited);
    // The reason is handed over at each keystroke, while the number and the time wait until their
    // editing is finished. All three end in HeaderEdited, which reads the whole header at once.
    connect(reasonEdit, &QPlainTextEdit::textChanged, this, &TWareOpForm::HeaderEdited);
    connect(searchEdit, &QLineEdit::returnPressed, this, [this] {
        // The search moves the editor's current line and the grid's cursor follows it. With no
        // current line the cursor stays where it was.
        editor_.Search(searchEdit->text().toStdString());
        if (editor_.Current() >= 0) grid->setCurrentCell(editor_.Current(), kOpQty);
    });
    const char* mode = writeOff ? "7" : "5";
    // The lambda copies a pointer to a string literal, which lives as long as the program, so it
    // stays good after the constructor ends. pickWare is a replaceable member, and InsertLine does
    // nothing while it is empty.
    pickWare = [mode] { return PickFromStorage(mode); };
    connect(addButton, &QPushButton::clicked, this, &TWareOpForm::InsertLine);
    // The filter sees the grid's keys before the table acts on them, which is how Space and Delete
    // get their meaning here.
    grid->installEventFilter(this);
    resize(1000, 560);
    // Without a barcode holder scanner_ stays empty, so each later use tests it. Here the scanner
    // is only made; showEvent starts it.
    if (TBarCodeHolder* holder = ProgramBarCodeHolder())
        scanner_ = std::make_unique<TBarCodeScanner>(*holder, [this](const std::string& barcode) {
            try {
                editor_.InputBarcode(barcode);
            } catch (const rtl::EAbort&) {
            }
            Refresh();
        });
}

// The picker's result goes to the editor as it is, including the -1 that PickFromStorage gives
// without a storage. An abort while inserting ends quietly, and the form is redrawn either way.
void TWareOpForm::InsertLine()
{
    if (!pickWare || editor_.ReadOnly()) return;
    try {
        editor_.InsertPicked(pickWare());
    } catch (const rtl::EAbort&) {
    }
    Refresh();
    // The picked line's quantity is typed next, not the picker opened again.
    if (editor_.Current() >= 0) {
        grid->setCurrentCell(editor_.Current(), kOpQty);
        grid->setFocus();
    }
}

// The row comes from the grid's cursor and is -1 when no cell is current. The editor deletes its
// own current line, so that line is moved to the cursor's row first.
void TWareOpForm::DeleteLine()
{
    const int row = grid->currentRow();
    if (editor_.ReadOnly() || row < 0 || row >= static_cast<int>(editor_.Lines().size())) return;
    editor_.SetCurrent(row);
    try {
        editor_.DeleteCurrent();
    } catch (const rtl::EAbort&) {
    }
    Refresh();
    // The editor chooses which line is current after the deletion. The cursor and the focus go
    // there, so Delete can be pressed again at once.
    if (editor_.Current() >= 0) grid->setCurrentCell(editor_.Current(), kOpQty);
    grid->setFocus();
}

void TWareOpForm::LoadDraft()
{
    // The redraw after loading overwrites the header boxes; without this, text still being typed
    // would be lost.
    HeaderEdited();
    try {
        editor_.LoadDraftFromBrowser();
    } catch (const rtl::EAbort&) {
    }
    Refresh();
}

bool TWareOpForm::eventFilter(QObject* watched, QEvent* event)
{
    // Keys of the grid itself: while a cell is typed into, its editor
    // takes the keys.
    if (watched == grid && event->type() == QEvent::KeyPress) {
        // The static cast holds because the event's type was tested just above. Returning true
        // keeps the key from the table, and with Shift, Ctrl or Alt held the key takes its usual
        // way.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Space) {
            InsertLine();
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Delete) {
            DeleteLine();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TWareOpForm::ShowCatalogue()
{
    // Scans wait while the catalogue, which reads them itself, is open.
    if (scanner_) scanner_->Stop();
    try {
        editor_.ShowCatalogue();
    } catch (const rtl::EAbort&) {
    }
    // If the form was hidden while the catalogue was open, scanning stays off here and the next
    // showEvent starts it.
    if (scanner_ && isVisible()) scanner_->Start();
    Refresh();
    if (editor_.Current() >= 0) grid->setCurrentCell(editor_.Current(), kOpQty);
}

// With hideEvent this keeps the scanner running only while the form is on screen, so a scan made
// elsewhere does not add lines to a hidden document.
void TWareOpForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (scanner_) scanner_->Start();
}

void TWareOpForm::hideEvent(QHideEvent* event)
{
    if (scanner_) scanner_->Stop();
    QDialog::hideEvent(event);
}

// Redraws the whole form from the editor, so it must follow any change made to the editor by other
// means than these boxes. It does not allow a nested call: the inner one would lower filling_ too
// early.
void TWareOpForm::Refresh()
{
    filling_ = true;
    const bool ro = editor_.ReadOnly();
    setWindowTitle(OpText(editor_.Title()));
    complimentCheck->setVisible(editor_.ComplimentDocNoShown());
    complimentCheck->setChecked(editor_.complimentDocNo);
    // With the mark the number shows as it is saved; the mark is taken off
    // to edit the number itself.
    docNoEdit->setText(OpText(editor_.DisplayedDocNo()));
    // Three separate reasons lock the number: a read-only document, the option that forbids
    // editing numbers, and the mark, with which the box holds a composed number that must not be
    // read back.
    docNoEdit->setReadOnly(ro || editor_.Env().numReadOnly || editor_.complimentDocNo);
    createdAtEdit->setDateTime(core::ui::ToQDateTime(editor_.createdAt));
    createdAtEdit->setReadOnly(ro);
    // Setting the text anew would throw the cursor to the start, so it is done only when the texts
    // differ. They do differ after an overlong reason: of 260 typed characters the editor keeps
    // 250, and the next redraw cuts the box to match.
    if (reasonEdit->toPlainText().toStdString() != editor_.reason) reasonEdit->setPlainText(OpText(editor_.reason));
    reasonEdit->setReadOnly(ro);
    if (normsCheck) {
        normsCheck->setChecked(editor_.useWriteOffNorms);
        // The choice of norms is open only while the document's code is negative; a loaded
        // document with a code of its own shows the mark but does not let it change.
        normsCheck->setEnabled(!ro && editor_.DocCode() < 0);
        periodButton->setVisible(editor_.useWriteOffNorms);
    }
    cancelButton->setEnabled(!ro);
    addButton->setEnabled(!ro);
    deleteButton->setEnabled(!ro);
    // The action is null in a posting, which has no drafts menu. In a write-off it also needs the
    // callback that picks a template file.
    if (loadDraftAction) loadDraftAction->setEnabled(!ro && static_cast<bool>(editor_.Env().selectTemplate));
    readDctButton->setVisible(!ro && StockWindows().IsDctAvailable());
    selectDtButton->setVisible(!ro);
    grid->setColumnHidden(kOpExpiry, !editor_.ExpiryColumnVisible());
    const bool reception = editor_.Kind() == TWareOpKind::Reception;
    const auto& lines = editor_.Lines();
    // Extra rows are dropped here, and the cells of the rows that stay are overwritten below.
    grid->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const TWareOpLine& l = lines[static_cast<std::size_t>(r)];
        core::ui::SetGridCell(grid, r, kOpCode, QString::number(l.wareCode), false);
        core::ui::SetGridCell(grid, r, kOpName, OpText(l.name), false);
        core::ui::SetGridCell(grid, r, kOpUnit, OpText(l.unitName), false);
        // A quantity not entered yet shows as a blank cell and not as 0, so the two can be told
        // apart. The self price below follows the same rule.
        core::ui::SetGridCell(grid, r, kOpQty, l.quantity ? OpNumber(*l.quantity, "0.###") : QString(), !ro);
        // The self price and the expiry date can be typed only in a posting; a write-off shows
        // them as they are. The quantity is open in both kinds.
        core::ui::SetGridCell(grid, r, kOpSelf, l.selfPrice ? OpNumber(*l.selfPrice, "0.00") : QString(), reception && !ro);
        // A date of zero or less means that none is set and shows blank. CellEdited stores 0.0 for
        // a cleared cell, so the blank survives the redraw.
        core::ui::SetGridCell(grid, r, kOpExpiry,
                l.expiryDate.Value() > 0 ? core::ui::ToQDateTime(l.expiryDate).toString("dd.MM.yyyy") : QString(), reception && !ro);
        core::ui::SetGridCell(grid, r, kOpRetail, OpNumber(l.retailPrice, "0.00"), false);
        core::ui::SetGridCell(grid, r, kOpCurQty, OpNumber(l.currentQuantity, "0.###"), false);
        core::ui::SetGridCell(grid, r, kOpCurRetail, OpNumber(l.currentRetailPrice, "0.00"), false);
    }
    if (editor_.Current() >= 0) grid->setCurrentCell(editor_.Current(), kOpQty);
    // Lowered last, after the cursor has been moved, so that nothing done above reaches the
    // handlers.
    filling_ = false;
}

// Copies the header boxes into the editor and does not redraw, so the cursor stays put while the
// reason is typed. During filling it must not run, since some boxes still hold the old values.
void TWareOpForm::HeaderEdited()
{
    if (filling_ || editor_.ReadOnly()) return;
    // While the mark is on, the box shows the number with it.
    if (!editor_.complimentDocNo) editor_.docNo = docNoEdit->text().toStdString();
    editor_.createdAt = core::ui::FromQDateTime(createdAtEdit->dateTime());
    // The limit counts characters of the box's text, not stored bytes: 250 Cyrillic letters become
    // 500 bytes in UTF-8.
    editor_.reason = reasonEdit->toPlainText().left(250).toStdString();
}

void TWareOpForm::CellEdited(int row, int column)
{
    if (filling_) return;
    // The setters below take no row and work on the current line, so the edited row is made
    // current first.
    editor_.SetCurrent(row);
    const QString text = grid->item(row, column) ? grid->item(row, column)->text() : QString();
    bool refused = false;
    try {
        // False from the setter means that the value was refused. The refusal is only remembered
        // here, because the grid has to be redrawn before the cursor goes back.
        if (column == kOpQty) refused = !editor_.SetQuantity(core::ui::TypedNumber(text));
        if (column == kOpSelf) refused = !editor_.SetSelfPrice(core::ui::TypedNumber(text));
        if (column == kOpExpiry) {
            // Text that is not a real date in this form, such as 30 February or an empty cell,
            // clears the expiry date and is not treated as a refusal.
            const QDate d = QDate::fromString(text.trimmed(), "dd.MM.yyyy");
            editor_.SetExpiryDate(d.isValid() ? rtl::EncodeDate(d.year(), d.month(), d.day()) : rtl::TDateTime(0.0));
        }
    } catch (const rtl::EAbort&) {
        // An abort thrown by a setter counts as a refusal, so the user returns to the same cell.
        refused = true;
    }
    // The editor's value replaces the typed text, so a refused entry does not stay in the grid
    // looking as if it were accepted.
    Refresh();
    // A refusal's box took the focus from the cell's editor, which is gone;
    // the correction goes into the refused cell even when Tab left it.
    if (refused) {
        core::ui::ReturnToCell(*grid, row, column);
        return;
    }
    // Refresh leaves the cursor in the quantity column of the current line. It is brought back to
    // the cell just edited, which may be a price or a date.
    grid->setCurrentCell(row, column);
    grid->setFocus();
}

// The dialog closes only when the editor's OkAction succeeds. The header goes in before it,
// because Enter or Ctrl+Enter may come while a box still has the focus.
void TWareOpForm::accept()
{
    HeaderEdited();
    if (!editor_.OkAction()) {
        Refresh();
        return;
    }
    // From here on reject no longer asks the editor whether the form may close.
    closingWithOk_ = true;
    QDialog::accept();
}

// Esc and the window's close button come here too, so the editor's question about closing covers
// them as well as "Отмена". A refusal leaves the form open.
void TWareOpForm::reject()
{
    if (!closingWithOk_ && !editor_.CloseQuery()) return;
    QDialog::reject();
}

// ---- revaluation ----

TRevaluationForm::TRevaluationForm(TRevaluationEditor& editor, IExtIncomePrompts& prompts, QWidget* parent)
    : QDialog(parent), editor_(editor), prompts_(prompts)
{
    // Unlike TWareOpForm, which owns its editor, this form borrows one made by the caller. The
    // editor and the prompts must outlive the form, so the openers declare them first.
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel("№"));
    docNoEdit = new QLineEdit(this);
    head->addWidget(docNoEdit);
    waresButton = new QPushButton("Товары и услуги", this);
    head->addWidget(waresButton);
    auto* waresMenu = new QMenu(waresButton);
    waresButton->setMenu(waresMenu);
    QAction* addWare = waresMenu->addAction("Добавить товар/услугу");
    connect(waresMenu->addAction("Добавить товары и услуги без цен"), &QAction::triggered, this, [this] {
        editor_.AddWaresWithoutPrices();
        Refresh();
    });
    QAction* openCatalogue = waresMenu->addAction("Открыть каталог товаров и услуг");
    openCatalogue->setVisible(static_cast<bool>(editor_.Env().showWareCatalog));
    connect(openCatalogue, &QAction::triggered, this, &TRevaluationForm::ShowCatalogue);
    connect(waresMenu->addAction("Добавить группу товаров/услуг с подгруппами"), &QAction::triggered, this,
            [this] { AddGroupCommand(true); });
    connect(waresMenu->addAction("Добавить группу товаров/услуг без подгрупп"), &QAction::triggered, this,
            [this] { AddGroupCommand(false); });
    connect(waresMenu->addAction("Добавить все товары и услуги"), &QAction::triggered, this, [this] {
        editor_.AddAllWares();
        Refresh();
    });
    pricingButton = new QPushButton("Ценообразование", this);
    head->addWidget(pricingButton);
    labelsButton = MakeLabelsButton(this, [this](int style, bool barcodes) {
        // The lines are read at the moment of the click, so the labels carry the prices as they
        // stand then. An empty list prints nothing.
        if (editor_.Env().printLabels && !editor_.Lines().empty())
            editor_.Env().printLabels(style, barcodes, editor_.Lines());
    });
    labelsButton->setVisible(static_cast<bool>(editor_.Env().printLabels));
    head->addWidget(labelsButton);
    draftsButton = new QPushButton("Черновики", this);
    auto* draftsMenu = new QMenu(draftsButton);
    draftsButton->setMenu(draftsMenu);
    connect(draftsMenu->addAction("Сохранить черновик"), &QAction::triggered, this, [this] {
        // An empty list is not written out as a draft.
        if (!editor_.Lines().empty()) editor_.SaveDraft(false, false);
    });
    loadDraftAction = draftsMenu->addAction("Загрузить из черновика");
    connect(loadDraftAction, &QAction::triggered, this, &TRevaluationForm::LoadDraft);
    head->addWidget(draftsButton);
    tradeObjectsPanel = new QWidget(this);
    auto* objects = new QHBoxLayout(tradeObjectsPanel);
    objects->setContentsMargins(0, 0, 0, 0);
    objects->addWidget(new QLabel("Список объектов", tradeObjectsPanel));
    tradeObjectsBox = new QPushButton(tradeObjectsPanel);
    tradeObjectsBox->setToolTip("Выбрать объекты, к которым применяется приказ о переоценке");
    tradeObjectsBox->setMinimumWidth(240);
    objects->addWidget(tradeObjectsBox, 1);
    connect(tradeObjectsBox, &QPushButton::clicked, this, &TRevaluationForm::ChooseTradeObjects);
    // The list of objects an order applies to is shown only in the main store.
    tradeObjectsPanel->setVisible(editor_.Env().transfer.mainStore);
    head->addWidget(tradeObjectsPanel, 1);
    layout->addLayout(head);
    timeLimitGroup = new QGroupBox("Срок действия", this);
    auto* limits = new QHBoxLayout(timeLimitGroup);
    limits->addWidget(new QLabel("с", timeLimitGroup));
    // A time the document does not have stands at the box's minimum, shown
    // blank.
    for (QDateTimeEdit** edit : {&dateBegEdit, &dateEndEdit}) {
        *edit = new QDateTimeEdit(timeLimitGroup);
        (*edit)->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
        (*edit)->setMinimumDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
        (*edit)->setSpecialValueText(" ");
    }
    limits->addWidget(dateBegEdit);
    limits->addWidget(new QLabel("по", timeLimitGroup));
    limits->addWidget(dateEndEdit);
    limits->addStretch(1);
    timeLimitGroup->setVisible(false);
    layout->addWidget(timeLimitGroup);
    connect(dateBegEdit, &QDateTimeEdit::editingFinished, this, &TRevaluationForm::TimeLimitEdited);
    connect(dateEndEdit, &QDateTimeEdit::editingFinished, this, &TRevaluationForm::TimeLimitEdited);
    pricingPanel = new QWidget(this);
    auto* p = new QHBoxLayout(pricingPanel);
    p->addWidget(new QLabel("Наценка, %"));
    markupEdit = new QLineEdit(pricingPanel);
    p->addWidget(markupEdit);
    p->addWidget(new QLabel("Округление"));
    // The rounding of 1 stands only until pricing starts, when the text is replaced by the
    // editor's own.
    roundEdit = new QLineEdit("1", pricingPanel);
    p->addWidget(roundEdit);
    roundIntegersCheck = new QCheckBox("округлять даже целые", pricingPanel);
    p->addWidget(roundIntegersCheck);
    doPricingButton = new QPushButton("Задать цены", pricingPanel);
    p->addWidget(doPricingButton);
    auto* all = new QPushButton("Все", pricingPanel);
    auto* none = new QPushButton("Ни одного", pricingPanel);
    auto* close = new QPushButton("Закрыть", pricingPanel);
    p->addWidget(all);
    p->addWidget(none);
    p->addWidget(close);
    pricingPanel->setVisible(false);
    layout->addWidget(pricingPanel);
    grid = new QTableWidget(0, kRvCount, this);
    grid->setHorizontalHeaderLabels({"Применить\r\nк", "Код товара", "Наименование", "В наличии",
                                     "Количество к переоценке", "Старая цена", "Новая цена", "Сумма", "Текущая цена",
                                     "Последняя приходная цена"});
    grid->verticalHeader()->setVisible(false);
    // Every caption whole; the ware's name gets the room to be read.
    grid->resizeColumnsToContents();
    // Column 2 is kRvName; the number must follow if the order of TRevalColumn changes.
    grid->setColumnWidth(2, std::max(grid->columnWidth(2), 280));
    layout->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    deleteButton = new QPushButton("Удалить", this);
    buttons->addWidget(deleteButton);
    connect(deleteButton, &QPushButton::clicked, this, &TRevaluationForm::DeleteLine);
    readDctButton = new QPushButton("Считать данные с ТСД", this);
    buttons->addWidget(readDctButton);
    connect(readDctButton, &QPushButton::clicked, this, &TRevaluationForm::ReadTerminal);
    buttons->addStretch();
    okButton = new QPushButton("ОК", this);
    // The default button answers Enter pressed in the dialog's other boxes. Enter in the grid is
    // taken by eventFilter and does not get here.
    okButton->setDefault(true);
    cancelButton = new QPushButton("Отмена", this);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &TRevaluationForm::accept);
    connect(cancelButton, &QPushButton::clicked, this, &TRevaluationForm::reject);
    connect(grid, &QTableWidget::cellChanged, this, &TRevaluationForm::CellEdited);
    grid->installEventFilter(this);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // A row outside the lines leaves the current line as it was, which is why the Alt branch
        // checks Current() once more before indexing.
        if (row >= 0 && row < static_cast<int>(editor_.Lines().size())) editor_.SetCurrent(row);
        if (QApplication::keyboardModifiers() & Qt::AltModifier) {
            if (editor_.Current() >= 0)
                StockWindows().ShowWareMotion(editor_.Lines()[static_cast<std::size_t>(editor_.Current())].wareCode);
            return;
        }
        ShowCatalogue();
    });
    connect(docNoEdit, &QLineEdit::editingFinished, this, [this] { editor_.docNo = docNoEdit->text().toStdString(); });
    pickWare = [] { return PickFromStorage("4"); };
    auto* print = new QPushButton("Печать", this);
    head->addWidget(print);
    // One lambda serves both the button and the editor, so the two print the same report, and an
    // empty list prints nothing.
    auto printNow = [this] {
        if (editor_.Lines().empty()) return;
        ShowWareOpPrint(kRevaluationReportTemplate, kRevaluationReportLayout,
                        [this](const report::TReportTemplate& t) { return PrepareRevaluationReport(t, editor_); },
                        prompts_);
    };
    connect(print, &QPushButton::clicked, this, printNow);
    // The editor keeps a callback that points to this form, so it may be asked to print only while
    // the form is alive.
    editor_.SetPrint(printNow);
    // The timer is only made here. showEvent starts it if the options give an interval, and
    // hideEvent stops it.
    autoSaveTimer = new QTimer(this);
    connect(autoSaveTimer, &QTimer::timeout, this, &TRevaluationForm::AutoSaveTick);
    connect(addWare, &QAction::triggered, this, &TRevaluationForm::AddPickedWare);
    // -1 stands for no group, both when there are no services and as the starting choice;
    // AddGroupCommand drops negative codes. Like pickWare, it is a member that can be replaced.
    pickGroup = [this]() -> std::int32_t {
        TDataServices* services = TDataServices::Instance();
        return services ? SelectGroupCode(services->Dbm(), -1, "Выберите группу ", this) : -1;
    };
    connect(pricingButton, &QPushButton::clicked, this, [this] {
        if (!editor_.StartPricing()) return;
        // Refresh does not touch these two boxes, so they are filled here, when pricing starts,
        // and what is typed later survives the redraws.
        markupEdit->setText(OpText(editor_.MarkupText()));
        roundEdit->setText(OpText(editor_.RoundText()));
        Refresh();
    });
    connect(all, &QPushButton::clicked, this, [this] {
        editor_.TickAll(true);
        Refresh();
    });
    connect(none, &QPushButton::clicked, this, [this] {
        editor_.TickAll(false);
        Refresh();
    });
    connect(close, &QPushButton::clicked, this, [this] {
        editor_.EndPricing();
        Refresh();
    });
    connect(doPricingButton, &QPushButton::clicked, this, [this] {
        // An empty markup counts as 0 and is shown as such before the prices are worked out. The
        // rounding text is passed on as typed.
        if (markupEdit->text().trimmed().isEmpty()) markupEdit->setText("0");
        editor_.DoPricing(markupEdit->text().toStdString(), roundEdit->text().toStdString(),
                          roundIntegersCheck->isChecked());
        Refresh();
    });
    resize(1100, 560);
    if (TBarCodeHolder* holder = ProgramBarCodeHolder())
        scanner_ = std::make_unique<TBarCodeScanner>(*holder, [this](const std::string& barcode) {
            // The count taken before the scan shows afterwards whether a line was added. A scan
            // that adds none leaves the cursor where it is.
            const std::size_t before = editor_.Lines().size();
            try {
                editor_.InputBarcode(barcode);
            } catch (const rtl::EAbort&) {
            }
            Refresh();
            SelectNewPriceAfterAdding(before);
        });
}

// Nothing is added to a read-only document or during pricing. The picker's result goes to the
// editor unchecked, and comparing the line counts tells whether a line came of it.
void TRevaluationForm::AddPickedWare()
{
    if (editor_.ReadOnly() || editor_.Pricing() || !pickWare) return;
    const std::size_t before = editor_.Lines().size();
    editor_.AppendWareByUser(pickWare());
    Refresh();
    SelectNewPriceAfterAdding(before);
}

void TRevaluationForm::DeleteLine()
{
    const int row = grid->currentRow();
    // The editor decides whether the row can go, including the -1 the grid gives without a current
    // cell; a refusal leaves the form untouched.
    if (!editor_.DeleteLine(row)) return;
    Refresh();
    if (editor_.Current() >= 0) grid->setCurrentCell(editor_.Current(), kRvNew);
    grid->setFocus();
}

void TRevaluationForm::ReadTerminal()
{
    if (editor_.ReadOnly()) return;
    std::map<std::int32_t, double> collected;
    std::vector<std::string> unknown;
    try {
        if (!StockWindows().ReadDctData(collected, unknown)) return;
        std::vector<std::int32_t> wares;
        // Only the codes matter here and the collected amounts are dropped. The map holds each
        // code once in ascending order, so readings of wares 15 and 7 are added as 7, 15.
        for (const auto& entry : collected) wares.push_back(entry.first);
        editor_.AddCollected(wares);
        // Redrawn before the two boxes below, so the added wares can be seen while the question
        // about clearing the terminal is open.
        Refresh();
        if (!unknown.empty())
            prompts_.Warning("С ТСД принято неизвестных штрих-кодов: " + std::to_string(unknown.size()) + "\r\n" +
                                 "Они проигнорированы",
                             "Предупреждение");
        if (prompts_.Confirm("Данные успешно считаны. Удалить данные из ТСД?", "Подтвердите"))
            StockWindows().ClearDctData();
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), "Ошибка");
    }
    Refresh();
}

// A box at its minimum means that no time is set and is stored as -1.0. Refresh shows any value of
// zero or less as the minimum again, so an unset limit survives the round trip. Both limits are
// read whichever box was edited.
void TRevaluationForm::TimeLimitEdited()
{
    if (filling_ || editor_.ReadOnly()) return;
    const auto timeOf = [](const QDateTimeEdit* edit) {
        return edit->dateTime() == edit->minimumDateTime() ? rtl::TDateTime(-1.0)
                                                           : core::ui::FromQDateTime(edit->dateTime());
    };
    editor_.commencement = timeOf(dateBegEdit);
    editor_.expiry = timeOf(dateEndEdit);
}

bool TRevaluationForm::eventFilter(QObject* watched, QEvent* event)
{
    // Keys of the grid itself: while a new price is typed, its editor
    // takes the keys.
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Space) {
            AddPickedWare();
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Delete) {
            DeleteLine();
            return true;
        }
        // Enter moves to the next cell, the price just typed kept: the key
        // comes here from the cell's editor too, and left to the dialog it
        // would press "ОК" over a list half typed. The move waits for the
        // editor to hand its text in.
        if ((key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // The call is queued, so the price just typed is stored and the grid redrawn before
            // the cursor moves. Position and hidden columns are therefore read inside the lambda,
            // when it runs, and Qt drops the call if the form is destroyed first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const int row = grid->currentRow();
                    int column = grid->currentColumn();
                    if (row < 0)
                        return;
                    // Hidden columns are stepped over, since the cursor could not be seen there;
                    // the tick column, for one, is shown only during pricing.
                    do
                        ++column;
                    while (column < grid->columnCount() && grid->isColumnHidden(column));
                    if (column < grid->columnCount()) {
                        grid->setCurrentCell(row, column);
                        return;
                    }
                    // In the last row the cursor stays on its last cell, as there is no next row
                    // to go to.
                    if (row + 1 >= grid->rowCount())
                        return;
                    // The next row starts at its first visible column: with the tick column
                    // hidden, Enter on column 9 of row 0 leads to row 1, column 1.
                    column = 0;
                    while (column < grid->columnCount() && grid->isColumnHidden(column))
                        ++column;
                    grid->setCurrentCell(row + 1, column);
                },
                Qt::QueuedConnection);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TRevaluationForm::SelectNewPriceAfterAdding(std::size_t linesBefore)
{
    // The added ware waits for its new price: the cursor goes there.
    if (editor_.ReadOnly() || editor_.Lines().size() <= linesBefore) return;
    const int row = editor_.Current();
    // The grid gets its new rows in Refresh, so callers redraw first; before that the added line
    // would lie beyond the row count.
    if (row < 0 || row >= grid->rowCount()) return;
    grid->setCurrentCell(row, kRvNew);
    grid->setFocus();
}

// Redraws everything from the editor with filling_ raised, as the other form does, and must follow
// each change made to the editor. It also switches the form between ordinary typing and pricing,
// which show different columns and buttons.
void TRevaluationForm::Refresh()
{
    filling_ = true;
    const bool ro = editor_.ReadOnly();
    const bool pricing = editor_.Pricing();
    setWindowTitle(OpText(editor_.Title()));
    docNoEdit->setText(OpText(editor_.docNo));
    docNoEdit->setReadOnly(ro);
    cancelButton->setVisible(!ro);
    pricingButton->setEnabled(!ro);
    waresButton->setEnabled(!ro);
    loadDraftAction->setEnabled(!ro && editor_.Env().selectTemplate);
    tradeObjectsBox->setEnabled(!ro);
    // Deleting and reading the terminal are put away during pricing, so the set of lines does not
    // change from these buttons under the ticks being chosen.
    deleteButton->setVisible(!ro && !pricing);
    readDctButton->setVisible(!ro && !pricing && StockWindows().IsDctAvailable());
    timeLimitGroup->setVisible(editor_.TimeLimitVisible());
    // An unset time becomes the box's minimum, which shows as blank; TimeLimitEdited turns it back
    // into an unset one.
    for (const auto& [edit, time] : {std::pair<QDateTimeEdit*, rtl::TDateTime>{dateBegEdit, editor_.commencement},
                                     std::pair<QDateTimeEdit*, rtl::TDateTime>{dateEndEdit, editor_.expiry}})
        edit->setDateTime(time.Value() > 0 ? core::ui::ToQDateTime(time) : edit->minimumDateTime());
    dateBegEdit->setReadOnly(ro);
    dateEndEdit->setReadOnly(ro);
    pricingPanel->setVisible(pricing);
    // "ОК" is away during pricing, so the pricing is ended with its own "Закрыть" before the
    // document is confirmed by the button.
    okButton->setVisible(!pricing);
    cancelButton->setVisible(!pricing && !ro);
    grid->setColumnHidden(kRvTick, !pricing);
    const auto& lines = editor_.Lines();
    grid->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const TRevalLine& l = lines[static_cast<std::size_t>(r)];
        // The table takes ownership of the item and deletes the one it replaces, so a new one for
        // each redraw does not pile up.
        auto* tick = new QTableWidgetItem;
        // A line with notAutoChangePrice set shows its box but does not let the user tick it.
        tick->setFlags(Qt::ItemIsEnabled | (l.notAutoChangePrice ? Qt::ItemFlags() : Qt::ItemIsUserCheckable));
        tick->setCheckState(l.doPricing ? Qt::Checked : Qt::Unchecked);
        grid->setItem(r, kRvTick, tick);
        core::ui::SetGridCell(grid, r, kRvCode, QString::number(l.wareCode), false);
        core::ui::SetGridCell(grid, r, kRvName, OpText(l.wareName), false);
        core::ui::SetGridCell(grid, r, kRvStock, OpNumber(l.amount, "0.###"), false);
        core::ui::SetGridCell(grid, r, kRvAmount, OpNumber(l.amount, "0.###"), false);
        core::ui::SetGridCell(grid, r, kRvOld, OpNumber(l.oldPrice, "0.00"), false);
        core::ui::SetGridCell(grid, r, kRvNew, l.newPrice ? OpNumber(*l.newPrice, "0.00") : QString(), !ro);
        // The sum may have no value, and the cell is then left blank, as is a new price not
        // entered yet.
        const auto sum = l.DetailSum();
        core::ui::SetGridCell(grid, r, kRvSum, sum ? OpNumber(*sum, "0.00") : QString(), false);
        core::ui::SetGridCell(grid, r, kRvCurrent, OpNumber(l.currentPrice, "0.00"), false);
        core::ui::SetGridCell(grid, r, kRvLastIncome, OpNumber(l.lastExtIncomePrice, "0.00"), false);
        const TRevalRowColours colours = editor_.RowColours(r);
        // The colour is packed as 0xRRGGBB: 0xFFC080 gives red 255, green 192, blue 128. Painting
        // an item also fires cellChanged, which is one more reason to do it while filling_ is up.
        auto paint = [this, r](int column, std::uint32_t rgb) {
            if (grid->item(r, column))
                grid->item(r, column)->setBackground(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        };
        if (colours.row)
            for (int c = 0; c < kRvCount; ++c) paint(c, *colours.row);
        // The two price cells are painted after the whole row, so their own colours win over the
        // row's.
        if (colours.oldPrice) paint(kRvOld, *colours.oldPrice);
        if (colours.newPrice) paint(kRvNew, *colours.newPrice);
    }
    // A price typed or a quantity loaded may outgrow its column ("Сумма" is
    // a short title over the line's amount): the figures are read whole.
    ::ui::WidenColumnsToContents(*grid, {kRvStock, kRvAmount, kRvOld, kRvNew, kRvSum, kRvCurrent, kRvLastIncome});
    filling_ = false;
}

void TRevaluationForm::LoadDraft()
{
    if (editor_.ReadOnly() || !editor_.Env().selectTemplate) return;
    // The draft's lines are added to those already there and do not replace them, so the user is
    // asked first when the list is not empty.
    if (!editor_.Lines().empty() &&
        !prompts_.Confirm("В переоценке уже есть товары. Добавить к ним товары черновика?", "Подтвердите"))
        return;
    std::string file;
    if (!editor_.Env().selectTemplate(file)) return;
    editor_.LoadFromDraftFile(file);
    Refresh();
}

void TRevaluationForm::ChooseTradeObjects()
{
    QDialog popup(this, Qt::Popup);
    auto* box = new QVBoxLayout(&popup);
    box->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TObjectSelectFrm(&popup);
    box->addWidget(frame);
    TObjectSelectTree& tree = frame->Tree();
    // "Ok" hands back every ticked object: the choice starts afresh.
    tree.OnBeforeUnload = [this] {
        editor_.selectedTradeObjects.clear();
        tradeObjectNames_.clear();
    };
    tree.OnObjectChecked = [this](std::int32_t code, const std::string& name) {
        editor_.selectedTradeObjects.insert(code);
        tradeObjectNames_[code] = name;
    };
    tree.Clear();
    tree.SetObjImageIndex(9);
    tree.SetRoot("Все объекты");
    // The callbacks and the root are set before the objects are read, so each row is added to a
    // tree that is ready for it.
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet("SELECT code, name FROM TradeObjs", {});
    for (const auto& r : rows.Rows) {
        const std::int32_t code = data::IntOf(r[0]);
        TObjectNode& node = tree.AddObject(code, data::TextOf(r[1]));
        // Objects chosen earlier come up ticked; confirming the list without touching it keeps the
        // choice, although the choice is cleared before the ticks are collected.
        if (editor_.selectedTradeObjects.count(code) > 0) tree.SetChecked(node, true);
    }
    connect(frame, &TObjectSelectFrm::accepted, &popup, &QDialog::accept);
    connect(frame, &TObjectSelectFrm::cancelled, &popup, &QDialog::reject);
    popup.move(tradeObjectsBox->mapToGlobal(QPoint(0, tradeObjectsBox->height())));
    popup.resize(std::max(tradeObjectsBox->width(), 300), 320);
    // When selectorShown is set it gets the popup in place of the modal loop. The popup lives on
    // this stack frame, so the hook must be done with it before it returns.
    if (selectorShown)
        selectorShown(popup, *frame);
    else
        popup.exec();
    ShowTradeObjects();
}

void TRevaluationForm::ShowTradeObjects()
{
    std::string text;
    // The names are known only for objects picked in this form. Any other code is shown as a
    // number: with 3 known as "Склад" and 7 unknown the text is "Склад; 7; ".
    for (std::int32_t code : editor_.selectedTradeObjects) {
        const auto it = tradeObjectNames_.find(code);
        text += (it != tradeObjectNames_.end() ? it->second : std::to_string(code)) + "; ";
    }
    tradeObjectsBox->setText(OpText(text));
}

void TRevaluationForm::AddGroupCommand(bool withSubgroups)
{
    if (editor_.ReadOnly() || !pickGroup) return;
    const std::int32_t group = pickGroup();
    // A negative code means that no group was picked.
    if (group < 0) return;
    editor_.AddGroup(group, withSubgroups);
    Refresh();
}

// The timer may tick over an empty list, which is not worth a file. A read-only document does not
// start the timer, and the test here covers one that becomes read-only later.
void TRevaluationForm::AutoSaveTick()
{
    if (!editor_.ReadOnly() && !editor_.Lines().empty()) editor_.SaveDraft(true, true);
}

void TRevaluationForm::ShowCatalogue()
{
    // Scans wait while the catalogue, which reads them itself, is open.
    if (scanner_) scanner_->Stop();
    // Counted before the catalogue opens, because wares are added while it is open; afterwards the
    // difference tells whether to move the cursor to a new price.
    const std::size_t before = editor_.Lines().size();
    try {
        editor_.ShowCatalogue();
    } catch (const rtl::EAbort&) {
    }
    if (scanner_ && isVisible()) scanner_->Start();
    Refresh();
    SelectNewPriceAfterAdding(before);
}

void TRevaluationForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (scanner_) scanner_->Start();
    const int minutes = editor_.Env().autoSaveMinutes;
    // The timer counts milliseconds: 5 minutes give 300000. Zero or less means no auto-saving.
    if (minutes > 0 && !editor_.ReadOnly()) autoSaveTimer->start(minutes * 60000);
}

// Both "ОК" and a cancel hide the form, so the auto-saves are removed whenever it closes in an
// orderly way. The timer is stopped first, so that no new one is written after them.
void TRevaluationForm::hideEvent(QHideEvent* event)
{
    if (scanner_) scanner_->Stop();
    autoSaveTimer->stop();
    if (editor_.Env().deleteAutoSaves) editor_.Env().deleteAutoSaves();
    QDialog::hideEvent(event);
}

void TRevaluationForm::CellEdited(int row, int column)
{
    if (filling_) return;
    bool refused = false;
    if (column == kRvNew && grid->item(row, column)) {
        std::optional<double> price;
        // Text that is not taken as a number leaves the line's price as it was; the redraw puts
        // that price back and the cursor returns to the cell.
        refused = !core::ui::TakeTypedNumber(grid->item(row, column)->text(), price);
        if (!refused) editor_.SetNewPrice(row, price);
    }
    if (column == kRvTick && grid->item(row, column)) {
        // ToggleTick flips the mark and does not set it, and cellChanged comes for other changes
        // of the item too. Comparing first keeps a box that already agrees with the line from
        // being flipped away from it.
        const bool wanted = grid->item(row, column)->checkState() == Qt::Checked;
        if (editor_.Lines()[static_cast<std::size_t>(row)].doPricing != wanted) editor_.ToggleTick(row);
    }
    Refresh();
    if (refused) core::ui::ReturnToCell(*grid, row, column);
}

// A false result and an abort are treated alike: the form stays open and is redrawn, as the editor
// may have changed the document before it stopped.
void TRevaluationForm::accept()
{
    try {
        if (!editor_.OkButtonClick()) {
            Refresh();
            return;
        }
    } catch (const rtl::EAbort&) {
        Refresh();
        return;
    }
    closingWithOk_ = true;
    QDialog::accept();
}

// The editor's refusal keeps the form open. The redraw shows anything that changed while the
// question was being answered.
void TRevaluationForm::reject()
{
    if (!closingWithOk_ && !editor_.CloseQuery()) {
        Refresh();
        return;
    }
    QDialog::reject();
}

// ---- entries ----

bool ShowWriteOff(std::int32_t code, bool readOnly)
{
    // The form keeps a reference to the prompts, so they are declared first and destroyed last.
    TQtExtIncomePrompts prompts;
    TWareWriteOffForm form(prompts, OpEnvSource() ? OpEnvSource()() : TWareOpEnv{});
    // The order matters: the new document gives the base state, loading writes the saved one over
    // it, the read-only mark is set on the result, and Refresh then draws what the editor holds.
    form.Editor().NewDocument();
    form.Editor().LoadFromDB(code);
    form.Editor().SetReadOnly(readOnly);
    form.Refresh();
    return form.exec() == QDialog::Accepted;
}

bool ShowReception(std::int32_t code, bool readOnly)
{
    TQtExtIncomePrompts prompts;
    TWareReceptionForm form(prompts, OpEnvSource() ? OpEnvSource()() : TWareOpEnv{});
    form.Editor().NewDocument();
    form.Editor().LoadFromDB(code);
    form.Editor().SetReadOnly(readOnly);
    form.Refresh();
    return form.exec() == QDialog::Accepted;
}

// Opens an empty document of either kind; true means that it was confirmed with "ОК".
bool CreateWareOp(TWareOpKind kind)
{
    TQtExtIncomePrompts prompts;
    TWareOpForm form(kind, prompts, OpEnvSource() ? OpEnvSource()() : TWareOpEnv{});
    form.Editor().NewDocument();
    form.Refresh();
    return form.exec() == QDialog::Accepted;
}

// A draft that could not be loaded gives false without showing the form, the same answer as a
// cancel.
bool ShowWriteOffDraft(const std::string& draftFileName)
{
    TQtExtIncomePrompts prompts;
    TWareWriteOffForm form(prompts, OpEnvSource() ? OpEnvSource()() : TWareOpEnv{});
    form.Editor().NewDocument();
    if (!form.Editor().LoadFromDraft(draftFileName)) return false;
    form.Refresh();
    return form.exec() == QDialog::Accepted;
}

// A saved revaluation is opened for viewing only, and the result is true however the window is
// closed. The editor is loaded and locked before the form is built on it.
bool ShowRevaluation(std::int32_t code)
{
    TQtExtIncomePrompts prompts;
    TRevaluationEditor editor(prompts, RevalEnvSource() ? RevalEnvSource()() : TRevalEnv{});
    editor.LoadFromDB(code);
    editor.SetReadOnly(true);
    TRevaluationForm form(editor, prompts);
    form.Refresh();
    form.exec();
    return true;
}

// The form is handed over as a callback, so CreateRevaluation prepares the editor and decides
// whether and when it is shown. The code it may write stays in a local variable and is not passed
// on.
bool CreateRevaluationWindow(const std::string& fileName)
{
    TQtExtIncomePrompts prompts;
    std::int32_t code = -1;
    return CreateRevaluation(fileName, code, false, prompts, RevalEnvSource() ? RevalEnvSource()() : TRevalEnv{},
                             [&prompts](TRevaluationEditor& editor) {
                                 TRevaluationForm form(editor, prompts);
                                 form.Refresh();
                                 return form.exec() == QDialog::Accepted;
                             });
}

// Unlike CreateRevaluationWindow, this loads the draft into an editor of its own and shows nothing
// if the loading fails.
bool OpenRevaluationDraft(const std::string& fileName)
{
    TQtExtIncomePrompts prompts;
    TRevaluationEditor editor(prompts, RevalEnvSource() ? RevalEnvSource()() : TRevalEnv{});
    editor.NewDocument();
    if (!editor.LoadFromDraftFile(fileName)) return false;
    TRevaluationForm form(editor, prompts);
    form.Refresh();
    return form.exec() == QDialog::Accepted;
}

}  // namespace warehouse::editors
