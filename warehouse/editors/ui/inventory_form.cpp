/*
 * Shows the stock count document in a dialog and passes what the user does to the editor object,
 * which holds the lines and the rules. Menu commands, cell edits, scans and file imports change
 * the editor, and Refresh then redraws the whole window from it, so the widgets hold no state of
 * their own beyond text being typed. Most commands run through Guarded, which reports errors and
 * refreshes afterwards. The filling_ flag keeps the redraw from being taken for user input. The
 * functions at the end build a window, fill its editor, refresh and run it modally.
 */
#include "warehouse/editors/ui/inventory_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "core/ui/qt_values.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "warehouse/editors/ui/ext_income_form.h"
#include "warehouse/editors/ui/labels_menu.h"
#include "warehouse/editors/ui/receipt_forms.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/stock/ui/stock_menu_entries.h"

namespace warehouse::editors {

namespace {

// The order is that of the header captions set in the form's constructor, so a new column must go
// into both at the same place. kInvCount stays last because it is the table's column count.
enum TInvColumn {
    kInvRn, kInvCode, kInvExtId, kInvName, kInvUnit, kInvCurQty, kInvOldQty, kInvNewQty, kInvOldSelf, kInvCurSelf,
    kInvNewSelf, kInvCurRetail, kInvNewRetail, kInvCount
};

QString InvText(const std::string& s) { return QString::fromStdString(s); }
QString InvNumber(double v, const char* pattern) { return InvText(rtl::FormatFloat(pattern, v)); }

void InvSetCell(QTableWidget* grid, int row, int column, const QString& text, bool editable,
                const std::optional<std::uint32_t>& colour)
{
    // The table takes ownership of the item and deletes the one it replaces, so a pointer to a
    // cell's item does not survive a refresh.
    auto* item = new QTableWidgetItem(text);
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    // The three columns that take new values keep the plain background, so they stand out in a
    // coloured row. fromRgb ignores the top byte, so a colour such as 0x00FFCC00 is drawn opaque.
    if (colour && column != kInvNewQty && column != kInvNewSelf && column != kInvNewRetail)
        item->setBackground(QColor::fromRgb(static_cast<QRgb>(*colour)));
    grid->setItem(row, column, item);
}

// A static inside the function is built on first use, so the source can be set without depending
// on the order in which globals are initialised.
std::function<TInventoryEnv()>& InvEnvSource()
{
    static std::function<TInventoryEnv()> source;
    return source;
}

// Asks the source again on each call, which is why a newly opened window sees changed options.
// With no source set it gives a default environment.
TInventoryEnv InvEnv() { return InvEnvSource() ? InvEnvSource()() : TInventoryEnv{}; }

}  // namespace

void SetInventoryEnvSource(std::function<TInventoryEnv()> source) { InvEnvSource() = std::move(source); }

// ---- the quantity dialog ----

TQtyEntryForm::TQtyEntryForm(IExtIncomePrompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts)
{
    // Named, as the documents' editors are: the window walk keys windows by it.
    setObjectName(QStringLiteral("TQtyEntryForm"));
    setWindowTitle("Ввод количества");
    auto* layout = new QVBoxLayout(this);
    lblWareName = new QLabel(this);
    lblWareName->setWordWrap(true);
    layout->addWidget(lblWareName);
    lblExistingQty = new QLabel(this);
    layout->addWidget(lblExistingQty);
    qtyEdit = new QLineEdit(this);
    layout->addWidget(qtyEdit);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton("O&K", this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton("&Отмена", this);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for the user's typing but not for setText, so ShowTotal can write the field
    // without feeding the text back into the logic.
    connect(qtyEdit, &QLineEdit::textEdited, this, [this](const QString& t) { logic_.SetText(t.toStdString()); });
}

// The logic must be started before ShowTotal, which takes the text to show from it. The line about
// the existing quantity is hidden when the logic has nothing to say for that quantity.
void TQtyEntryForm::Prepare(std::int32_t wareCode, const std::string& barcode, double existingQty, double qty,
                            const std::string& wareName)
{
    logic_.Start(wareCode, barcode, qty);
    lblWareName->setText(InvText(wareName));
    const std::string existing = TQtyEntryLogic::ExistingText(existingQty);
    lblExistingQty->setVisible(!existing.empty());
    lblExistingQty->setText(InvText(existing));
    ShowTotal();
}

void TQtyEntryForm::ShowTotal()
{
    qtyEdit->setText(InvText(logic_.Text()));
    // With the whole number selected, the next typed digit replaces it instead of being added to
    // its end.
    qtyEdit->selectAll();
}

// Writes qty only when the dialog was accepted and its text gave a number. A cancel and an
// unusable number both return false and leave qty alone; the second also shows an error, by which
// time the dialog has already closed.
bool TQtyEntryForm::Exec(std::int32_t wareCode, const std::string& barcode, double existingQty, double& qty,
                         const std::string& wareName)
{
    Prepare(wareCode, barcode, existingQty, qty, wareName);
    qtyEdit->setFocus();
    if (exec() != QDialog::Accepted) return false;
    // Takes the text from the field once more, so the result matches what was on screen even if
    // the field was filled by code.
    logic_.SetText(qtyEdit->text().toStdString());
    std::string error;
    const std::optional<double> value = logic_.Result(error);
    if (!value) {
        prompts_.Error(error, kCaptionError);
        return false;
    }
    qty = *value;
    return true;
}

// Adds to the quantity held by the logic and rewrites the field, so the window can stay open while
// its number grows.
void TQtyEntryForm::IncQty(double x)
{
    logic_.IncQty(x);
    ShowTotal();
}

// Works on a copy of the logic, so asking the question does not alter the entry in progress.
bool TQtyEntryForm::QtyChanged() const
{
    TQtyEntryLogic typed = logic_;
    typed.SetText(qtyEdit->text().toStdString());
    return typed.QtyChanged();
}

void TQtyEntryForm::Confirm() { accept(); }

// ---- the editor window ----

TInventoryForm::TInventoryForm(IExtIncomePrompts& prompts, TInventoryEnv env, QWidget* parent)
    : QDialog(parent), prompts_(prompts), editor_(prompts, std::move(env))
{
    // A name of its own among the documents' editors, which are plain
    // dialogs all: the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TInventoryForm"));
    auto* layout = new QVBoxLayout(this);
    menu = new QMenuBar(this);
    layout->setMenuBar(menu);
    // The menus need the menu bar made just above. Their handlers also use widgets and the timer
    // created further down, which works because they run when an action is triggered and not here.
    BuildMenus();
    auto* head = new QGridLayout;
    head->addWidget(new QLabel("№"), 0, 0);
    editDocNo = new QLineEdit(this);
    head->addWidget(editDocNo, 0, 1);
    head->addWidget(new QLabel("Дата/время"), 0, 2);
    createdAtEdit = new QDateTimeEdit(this);
    createdAtEdit->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    createdAtEdit->setCalendarPopup(true);
    head->addWidget(createdAtEdit, 0, 3);
    chkSortByGroupAndName = new QCheckBox("Сортировать в группах", this);
    head->addWidget(chkSortByGroupAndName, 0, 4);
    chbMismatchOnly = new QCheckBox("Только расхождения", this);
    head->addWidget(chbMismatchOnly, 0, 5);
    layout->addLayout(head);
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel("Поиск"));
    editFind = new QLineEdit(this);
    search->addWidget(editFind);
    search->addWidget(new QLabel("по"));
    comboFindWhat = new QComboBox(this);
    comboFindWhat->addItems({"наименованию", "коду товара"});
    search->addWidget(comboFindWhat);
    chbScanMode = new QCheckBox("Режим сканирования", this);
    search->addWidget(chbScanMode);
    chbAskQtyDuringScan = new QCheckBox("Запрашивать количество при сканировании", this);
    search->addWidget(chbAskQtyDuringScan);
    layout->addLayout(search);
    grdWaresDetail = new QTableWidget(0, kInvCount, this);
    grdWaresDetail->setHorizontalHeaderLabels({"№", "Код товара", "Доп. код", "Наименование", "Ед. изм.",
                                               "Текущее кол-во", "Старое кол-во", "Новое кол-во",
                                               "Старая себестоимость", "Текущая себестоимость", "Новая себестоимость",
                                               "Текущая цена", "Новая цена(розн)"});
    grdWaresDetail->resizeColumnsToContents();
    grdWaresDetail->verticalHeader()->setVisible(false);
    // Lets eventFilter handle the insert, plus, delete and Ctrl+Enter keys before the table does.
    grdWaresDetail->installEventFilter(this);
    layout->addWidget(grdWaresDetail);
    auto* buttons = new QHBoxLayout;
    btnLabels = MakeLabelsButton(this, [this](int style, bool barcodes) {
        if (editor_.Env().printLabels && !editor_.Lines().empty())
            editor_.Env().printLabels(style, barcodes, InventoryLabelRows(editor_.Lines()));
    });
    buttons->addWidget(btnLabels);
    btnReadDct = new QPushButton("Считать данные с ТСД", this);
    buttons->addWidget(btnReadDct);
    buttons->addStretch();
    btnOk = new QPushButton("Ок", this);
    btnCancel = new QPushButton("Отмена", this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    autoSaveTimer = new QTimer(this);
    // Five minutes give an interval of 300000 ms. Zero or less leaves the timer without a handler
    // and not running.
    if (editor_.Env().autoSaveMinutes > 0) {
        autoSaveTimer->setInterval(editor_.Env().autoSaveMinutes * 60000);
        connect(autoSaveTimer, &QTimer::timeout, this, [this] {
            // The timer stands still during the save, so a slow save cannot be entered a second
            // time, and the next interval counts from its end.
            autoSaveTimer->stop();
            editor_.SaveDraft(true, true);
            autoSaveTimer->start();
        });
        autoSaveTimer->start();
    }
    connect(btnOk, &QPushButton::clicked, this, &TInventoryForm::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TInventoryForm::reject);
    connect(btnReadDct, &QPushButton::clicked, this, &TInventoryForm::ReadDct);
    connect(grdWaresDetail, &QTableWidget::cellChanged, this, &TInventoryForm::CellEdited);
    connect(grdWaresDetail->horizontalHeader(), &QHeaderView::sectionClicked, this, &TInventoryForm::SortBy);
    // A double click on the name opens the ware in the catalogue, or its movements when Alt is
    // held. The table row is used directly as the index of the editor's line.
    connect(grdWaresDetail, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column != kInvName || row < 0) return;
        const std::int32_t ware = editor_.Lines()[static_cast<std::size_t>(row)].wareCode;
        if (QApplication::keyboardModifiers() & Qt::AltModifier) {
            StockWindows().ShowWareMotion(ware);
            return;
        }
        if (!editor_.Env().showWareCatalog) return;
        std::int32_t chosen = -1;
        auto open = [&] { chosen = editor_.Env().showWareCatalog(ware, editor_.ReadOnly()); };
        // The catalogue runs inside WithBarcodesWindow with a handler that does nothing, so a
        // barcode delivered to that handler is dropped and does not become a line of the count.
        if (scanner_)
            scanner_->WithBarcodesWindow([](const std::string&) {}, open);
        else
            open();
        // A closed catalogue without a choice gives -1, which is passed on as well; the refresh in
        // Guarded then redraws the row.
        Guarded([this, chosen] { editor_.TakeFromCatalogue(chosen); });
    });
    grdWaresDetail->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdWaresDetail, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The position is in the viewport's coordinates, which is what columnAt expects and why
        // the viewport maps it to the screen below.
        if (grdWaresDetail->columnAt(at.x()) != kInvName) return;
        QMenu popup(this);
        QAction* history = popup.addAction("История цен");
        if (popup.exec(grdWaresDetail->viewport()->mapToGlobal(at)) != history) return;
        // The price history window is shared, so the command works as a switch: chosen while the
        // window is visible, it hides it.
        TIncomePricesHistoryForm& window = SharedPricesHistoryWindow();
        if (window.isVisible()) {
            window.hide();
            return;
        }
        window.show();
        // The current row is -1 when no cell is current, and the window then opens without prices
        // being requested.
        const int row = grdWaresDetail->currentRow();
        if (row >= 0 && row < static_cast<int>(editor_.Lines().size()))
            window.ShowPrices(editor_.Lines()[static_cast<std::size_t>(row)].wareCode);
    });
    connect(editDocNo, &QLineEdit::editingFinished, this, &TInventoryForm::HeaderEdited);
    connect(createdAtEdit, &QDateTimeEdit::editingFinished, this, &TInventoryForm::HeaderEdited);
    // Keeps the present sort field and direction and changes just the grouping.
    connect(chkSortByGroupAndName, &QCheckBox::toggled, this, [this](bool on) {
        editor_.Sort(editor_.SortSpec(), on);
        Refresh();
    });
    connect(chbMismatchOnly, &QCheckBox::toggled, this, [this](bool on) {
        Guarded([this, on] { editor_.ToggleMismatchOnly(on); });
    });
    connect(chbScanMode, &QCheckBox::toggled, this, [this](bool on) {
        editor_.scanMode = on;
        chbAskQtyDuringScan->setVisible(on);
    });
    connect(chbAskQtyDuringScan, &QCheckBox::toggled, this, [this](bool on) { editor_.askQtyDuringScan = on; });
    // Searches again on each change of the text without moving on from a match, while Enter asks
    // for the next one. Clearing the field removes the found or not-found colour.
    connect(editFind, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) {
            editFind->setStyleSheet({});
            return;
        }
        FindFrom(false);
    });
    connect(editFind, &QLineEdit::returnPressed, this, [this] { FindFrom(true); });
    connect(comboFindWhat, &QComboBox::currentIndexChanged, this, [this] {
        if (!editFind->text().isEmpty()) FindFrom(false);
    });
    // Held in a member so that the picking can be replaced. Without shop storage it gives -1, the
    // same value used elsewhere here for no ware.
    pickWare = [] {
        data::TShopStorage* s = data::ShopStorageOrNull();
        return s ? s->PickWareOrService("5") : -1;
    };
    // A quantity dialog supplied by the environment takes precedence; otherwise the editor gets a
    // maker for the form above, with this window as its parent.
    if (!editor_.Env().makeQtyEntry)
        editor_.SetQtyEntryMaker([this] { return std::make_unique<TQtyEntryForm>(prompts_, this); });
    // Without a barcode holder scanner_ stays null, so code that uses it tests it first.
    if (TBarCodeHolder* holder = ProgramBarCodeHolder())
        scanner_ = std::make_unique<TBarCodeScanner>(*holder, [this](const std::string& barcode) {
            Guarded([this, &barcode] { editor_.InputBarcode(barcode); });
        });
    resize(1100, 600);
}

TInventoryForm::~TInventoryForm() = default;

void TInventoryForm::BuildMenus()
{
    waresMenu = menu->addMenu("Товары");
    auto addWare = [this] {
        // A missing picker makes the command do nothing but refresh.
        Guarded([this] {
            if (pickWare) editor_.AddPicked(pickWare());
        });
    };
    connect(waresMenu->addAction("Добавить товар"), &QAction::triggered, this, addWare);
    connect(waresMenu->addAction("Добавить группу товаров с подгруппами"), &QAction::triggered, this,
            [this] { RunBulk(TInventoryBulk::GroupWithSubgroups); });
    connect(waresMenu->addAction("Добавить группу товаров без подгрупп"), &QAction::triggered, this,
            [this] { RunBulk(TInventoryBulk::Group); });
    connect(waresMenu->addAction("Добавить товары с нулевым количеством"), &QAction::triggered, this,
            [this] { RunBulk(TInventoryBulk::ZeroQuantity); });
    connect(waresMenu->addAction("Добавить товары с НЕнулевым количеством"), &QAction::triggered, this,
            [this] { RunBulk(TInventoryBulk::NonzeroQuantity); });
    connect(waresMenu->addAction("Добавить все товары"), &QAction::triggered, this,
            [this] { RunBulk(TInventoryBulk::All); });
    connect(waresMenu->addAction("Импорт из Excel-файла"), &QAction::triggered, this, [this] {
        Guarded([this] { editor_.ImportFromCustFile("Заменить детали документа данными из Excel-файла?", false); });
    });
    connect(waresMenu->addAction("Импорт из текстового файла"), &QAction::triggered, this, [this] {
        Guarded(
            [this] { editor_.ImportFromCustFile("Заменить детали документа данными из текстового файла?", true); });
    });
    printMenu = menu->addMenu("Печать");
    const std::pair<const char*, TInventoryPrint> prints[] = {
        {"Печать документа", TInventoryPrint::Document},
        {"Печать бланка инвентаризации", TInventoryPrint::Template},
        {"Печать бланка инвентаризации по группам", TInventoryPrint::BlankByGroups},
        {"Печать упрощённого бланка инвентаризации", TInventoryPrint::SimpleBlank},
        {"Печать акта списания", TInventoryPrint::WriteOffAct},
        {"Печать документа в текущих розничных ценах", TInventoryPrint::DocInCurPrice},
        {"Печать документа в текущих розничных ценах (только таблицу)", TInventoryPrint::DocInCurPriceTableOnly},
        {"Печать акта оприходования", TInventoryPrint::ReceptionAct},
    };
    for (const auto& p : prints) {
        // Copied by value because the handler runs after the local table of captions is gone.
        const TInventoryPrint kind = p.second;
        connect(printMenu->addAction(p.first), &QAction::triggered, this, [this, kind] { Print(kind); });
    }
    connect(printMenu->addAction("Печать инвентаризационной описи"), &QAction::triggered, this,
            [this] { PrintInventoryList(true); });
    connect(printMenu->addAction("Печать инвентаризационной описи по учетным ценам"), &QAction::triggered, this,
            [this] { PrintInventoryList(false); });
    connect(printMenu->addAction("Печать сличительной ведомости"), &QAction::triggered, this,
            [this] { Print(TInventoryPrint::Form19); });
    connect(printMenu->addAction("Печать сличительной ведомости по себестоимости"), &QAction::triggered, this,
            [this] { Print(TInventoryPrint::Form19BySelfPrice); });
    QMenu* drafts = menu->addMenu("Черновики");
    connect(drafts->addAction("Сохранить черновик"), &QAction::triggered, this, [this] {
        autoSaveTimer->stop();
        editor_.SaveDraft(false, false);
        // Restarts the timer just when auto-saving is on: without a set interval it would be zero,
        // and a zero timer fires each time the event loop is idle.
        if (editor_.Env().autoSaveMinutes > 0) autoSaveTimer->start();
    });
    connect(drafts->addAction("Загрузить из черновика"), &QAction::triggered, this,
            [this] { Guarded([this] { editor_.LoadDraft(); }); });
    QMenu* ops = menu->addMenu("Операции");
    connect(ops->addAction("Установить новое количество равное старому"), &QAction::triggered, this,
            [this] { Guarded([this] { editor_.NewQtyToOldQty(); }); });
    connect(ops->addAction("Установить незаполненное количество в 0"), &QAction::triggered, this,
            [this] { Guarded([this] { editor_.SetEmptyQtyToZero(); }); });
}

// Runs a command and redraws the window whether it succeeded or failed, since a failed command may
// have changed some lines. EAbort ends the command silently, while other standard exceptions are
// shown to the user. The EAbort handler must stay first to keep aborts silent. The refresh
// replaces the cell items, so read what you need from them before calling this.
void TInventoryForm::Guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), kCaptionError);
    }
    Refresh();
}

void TInventoryForm::RunBulk(TInventoryBulk kind)
{
    Guarded([this, kind] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            editor_.AddToDoc(kind);
        } catch (...) {
            // The cursor is restored before the exception travels on, so the error box from
            // Guarded does not appear under the wait cursor. Override cursors stack, so each set
            // needs its restore on both paths.
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    });
}

// Loads the template for the chosen kind, fills it from the editor and shows the result. It has
// its own error handling in place of Guarded, because printing leaves the lines as they are and
// needs no refresh.
void TInventoryForm::Print(TInventoryPrint kind)
{
    // A header field that still has the focus may not have reported its text yet, so it is
    // collected here before printing.
    HeaderEdited();
    try {
        // Must precede LdRep, which is given the layout for the chosen kind.
        RegisterInventoryReportLayouts();
        const auto tmpl =
            ReportModule().LdRep(TReportKind::List, InventoryPrintTemplate(kind), InventoryPrintLayout(kind)).tmpl;
        auto prepared = PrepareInventoryPrint(kind, tmpl, editor_, prompts_, tradeObjectName);
        // No prepared report means there is nothing to show, so printing ends without a message
        // from here.
        if (!prepared) return;
        TQtReportModulePorts ports([this] { return static_cast<QWidget*>(this); });
        ports.ShowPrepared(std::move(*prepared));
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), kCaptionError);
    }
}

// Turns the editor's rows into the report's own row type and hands them to the stock windows. The
// flag picks the price basis: true for retail, false for accounting prices.
void TInventoryForm::PrintInventoryList(bool byRetailPrice)
{
    HeaderEdited();
    std::vector<TInventoryRepRow> rows;
    for (const TInventoryListRow& r : InventoryListRows(editor_, byRetailPrice))
        rows.push_back({r.code, r.name, r.unitName, r.repPrice, r.qty, r.calcQty});
    StockWindows().ShowInventoryRep(rows, rtl::FormatDateTime("dd.mm.yyyy", editor_.createdAt), byRetailPrice);
}

void TInventoryForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The scanner listens while the window is visible and is stopped again in hideEvent.
    if (scanner_) scanner_->Start();
    Refresh();
    // The focus starts in the table so that its keys work at once, without a click.
    grdWaresDetail->setFocus();
}

// Runs for both OK and cancel, since either one hides the window. The timer is stopped before the
// auto-saves are deleted, so it cannot write a new one afterwards.
void TInventoryForm::hideEvent(QHideEvent* event)
{
    if (scanner_) scanner_->Stop();
    autoSaveTimer->stop();
    if (editor_.Env().deleteAutoSaves) editor_.Env().deleteAutoSaves();
    QDialog::hideEvent(event);
}

// Rebuilds the window from the editor: title, header, enabled commands, column visibility and
// rows. Filling the cells emits cellChanged, and filling_ makes CellEdited ignore it; without the
// flag each filled cell would be posted as an edit and start another refresh.
void TInventoryForm::Refresh()
{
    filling_ = true;
    const bool ro = editor_.ReadOnly();
    setWindowTitle(InvText(editor_.Title()));
    editDocNo->setText(InvText(editor_.docNo));
    editDocNo->setReadOnly(editor_.NumberReadOnly());
    createdAtEdit->setDateTime(core::ui::ToQDateTime(editor_.createdAt));
    createdAtEdit->setReadOnly(ro);
    waresMenu->setEnabled(editor_.WaresMenuEnabled());
    printMenu->setEnabled(editor_.PrintMenuEnabled());
    // A read-only count has OK alone, and reject treats Esc accordingly.
    btnCancel->setVisible(!ro);
    btnLabels->setEnabled(editor_.LabelsEnabled());
    btnReadDct->setVisible(!ro && StockWindows().IsDctAvailable());
    chbScanMode->setVisible(!ro);
    chbAskQtyDuringScan->setVisible(!ro && chbScanMode->isChecked());
    chbMismatchOnly->setEnabled(editor_.MismatchOnlyEnabled());
    // Columns are hidden and not removed, so the numbers in TInvColumn stay valid in each mode.
    grdWaresDetail->setColumnHidden(kInvExtId, !editor_.Env().enableExtIdentifier);
    grdWaresDetail->setColumnHidden(kInvNewRetail, !editor_.NewRetailPriceVisible());
    grdWaresDetail->setColumnHidden(kInvOldSelf, !editor_.OldSelfPriceVisible());
    grdWaresDetail->setColumnHidden(kInvCurSelf, !editor_.CurSelfPriceVisible());
    const auto& lines = editor_.Lines();
    grdWaresDetail->setRowCount(static_cast<int>(lines.size()));
    // Row r shows line r, and the other methods rely on this when they index the lines by row.
    // Sorting therefore goes through the editor; sorting inside the table would break the match.
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const TInventoryLine& l = lines[static_cast<std::size_t>(r)];
        const auto colour = editor_.RowColour(r);
        InvSetCell(grdWaresDetail, r, kInvRn, QString::number(r + 1), false, colour);
        InvSetCell(grdWaresDetail, r, kInvCode, QString::number(l.wareCode), false, colour);
        InvSetCell(grdWaresDetail, r, kInvExtId, InvText(l.extIdentifier), false, colour);
        InvSetCell(grdWaresDetail, r, kInvName, InvText(l.wareName), false, colour);
        InvSetCell(grdWaresDetail, r, kInvUnit, InvText(l.measureName), false, colour);
        InvSetCell(grdWaresDetail, r, kInvCurQty, InvNumber(l.curQuantity, "0.###"), false, colour);
        InvSetCell(grdWaresDetail, r, kInvOldQty, InvNumber(l.oldQuantity, "0.###"), false, colour);
        // A quantity not yet entered shows as an empty cell, while a counted zero shows as 0. The
        // new prices below make the same distinction between unset and zero.
        InvSetCell(grdWaresDetail, r, kInvNewQty, l.newQuantity ? InvNumber(*l.newQuantity, "0.###") : QString(), !ro,
                   colour);
        InvSetCell(grdWaresDetail, r, kInvOldSelf, InvNumber(l.oldSelfPrice, "0.###"), false, colour);
        InvSetCell(grdWaresDetail, r, kInvCurSelf, InvNumber(l.curSelfPrice, "0.###"), false, colour);
        InvSetCell(grdWaresDetail, r, kInvNewSelf, l.newSelfPrice ? InvNumber(*l.newSelfPrice, "0.###") : QString(),
                   !ro, colour);
        InvSetCell(grdWaresDetail, r, kInvCurRetail, InvNumber(l.curRetailPrice, "0.00"), false, colour);
        InvSetCell(grdWaresDetail, r, kInvNewRetail,
                   l.newRetailPrice ? InvNumber(*l.newRetailPrice, "0.00") : QString(), !ro, colour);
    }
    // Follows the editor's current line, landing in the new quantity column. Code that wants
    // another column must set it after the refresh.
    if (editor_.Current() >= 0) grdWaresDetail->setCurrentCell(editor_.Current(), kInvNewQty);
    filling_ = false;
}

// Copies number and date into the editor. During a refresh, or in a read-only count, the fields
// are just a display and must not write back.
void TInventoryForm::HeaderEdited()
{
    if (filling_ || editor_.ReadOnly()) return;
    editor_.docNo = editDocNo->text().toStdString();
    editor_.createdAt = core::ui::FromQDateTime(createdAtEdit->dateTime());
}

// Takes one finished cell edit through the editor: begin, set the value, post the row. The edit
// counts as refused unless PostRow accepts it, so an exception and a rejected quantity both take
// the refusal path.
void TInventoryForm::CellEdited(int row, int column)
{
    if (filling_) return;
    editor_.SetCurrent(row);
    // The text is copied first, because the refresh in Guarded deletes the item it came from.
    const QString text = grdWaresDetail->item(row, column) ? grdWaresDetail->item(row, column)->text() : QString();
    bool refused = true;
    Guarded([&] {
        editor_.BeginEdit(row);
        // A rejected quantity leaves the row unposted and refused still true.
        if (column == kInvNewQty && !editor_.SetNewQuantity(row, core::ui::TypedNumber(text))) return;
        if (column == kInvNewSelf) editor_.SetNewSelfPrice(row, core::ui::TypedNumber(text));
        if (column == kInvNewRetail) editor_.SetNewRetailPrice(row, core::ui::TypedNumber(text));
        refused = !editor_.PostRow(row);
    });
    // A refusal's box took the focus from the cell's editor, which is gone:
    // the correction is typed into the same cell, not into the number box,
    // and not into the next cell when Tab left it.
    if (refused) {
        core::ui::ReturnToCell(*grdWaresDetail, row, column);
        return;
    }
    // The refresh has moved the cursor to the new quantity column; this takes it back, so after a
    // new price is typed the cursor is still on that price.
    grdWaresDetail->setCurrentCell(row, column);
    grdWaresDetail->setFocus();
}

void TInventoryForm::InsertLine()
{
    if (editor_.ReadOnly() || !pickWare) return;
    std::int32_t ware = -1;
    // As with the catalogue, barcodes reaching the handler while the picker is open are ignored.
    if (scanner_)
        scanner_->WithBarcodesWindow([](const std::string&) {}, [&] { ware = pickWare(); });
    else
        ware = pickWare();
    Guarded([this, ware] { editor_.InsertPicked(ware); });
}

// Reads the terminal's data, gives it to the editor and clears the terminal last. An exception in
// the middle skips the clearing, so the terminal is not emptied after a failed transfer.
void TInventoryForm::ReadDct()
{
    std::map<std::int32_t, double> wares;
    std::vector<std::string> unknown;
    Guarded([&] {
        if (!StockWindows().ReadDctData(wares, unknown)) return;
        // The callback is there for the editor to call when the barcodes that matched no ware
        // should be printed. It uses the local list by reference, so it may run during this call
        // but must not be kept.
        const bool clear = editor_.TakeTerminalData(wares, unknown, [this, &unknown] {
            RegisterInventoryReportLayouts();
            const auto tmpl =
                ReportModule().LdRep(TReportKind::List, kUnknownBarcodesTemplate, kUnknownBarcodesLayout).tmpl;
            if (auto prepared = PrepareUnknownBarcodesReport(tmpl, unknown)) {
                TQtReportModulePorts ports([this] { return static_cast<QWidget*>(this); });
                ports.ShowPrepared(std::move(*prepared));
            }
        });
        // The terminals' module asks itself before it clears.
        if (clear) StockWindows().ClearDctData();
    });
}

// Index 1 of the box means searching by ware code, index 0 by name. Teal marks a match and red
// none; the table cursor then follows the editor's current line.
void TInventoryForm::FindFrom(bool fromNext)
{
    const bool found = editor_.Search(editFind->text().toStdString(), comboFindWhat->currentIndex() == 1, fromNext);
    editFind->setStyleSheet(found ? "background-color: teal;" : "background-color: red;");
    if (editor_.Current() >= 0) grdWaresDetail->setCurrentCell(editor_.Current(), kInvNewQty);
}

void TInventoryForm::SortBy(int column)
{
    if (column != kInvCode && column != kInvName) return;
    const std::string field = column == kInvCode ? "wareCode" : "wareName";
    // Repeated clicks alternate the direction: the first on the code column sets "wareCode", the
    // second finds that and sets "wareCode desc", the third no longer matches and sets "wareCode"
    // again.
    const bool desc = editor_.SortSpec() == field;
    editor_.Sort(desc ? field + " desc" : field, chkSortByGroupAndName->isChecked());
    Refresh();
}

// Returning true keeps the key from the table. Otherwise Space, for one, could reach the table's
// own handling in addition to adding a ware.
bool TInventoryForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdWaresDetail && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) || key->key() == Qt::Key_Space) {
            InsertLine();
            return true;
        }
        if (key->key() == Qt::Key_Plus && !editor_.ReadOnly() && !editor_.Lines().empty()) {
            const int row = grdWaresDetail->currentRow();
            if (row < 0) return true;
            const TInventoryLine& l = editor_.Lines()[static_cast<std::size_t>(row)];
            bool ok = false;
            // The number typed is an addition and not a new total: with 3 counted, typing 2.5
            // passes 2.5 to AddToQuantity, and a negative number takes away. A quantity not yet
            // entered is shown as 0 in the prompt.
            const double amount =
                QInputDialog::getDouble(this, InvText(l.wareName),
                                        InvNumber(l.newQuantity.value_or(0), "0.###") + " +", 0, -1e12, 1e12, 3, &ok);
            if (ok) Guarded([this, row, amount] { editor_.AddToQuantity(row, amount); });
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            accept();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            const int row = grdWaresDetail->currentRow();
            Guarded([this, row] { editor_.DeleteRow(row); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Closes the window just when the editor answers Closed. After a refusal, or when the editor
// answers with view mode, the window stays open and is redrawn in the editor's present state.
void TInventoryForm::accept()
{
    // Ctrl+Enter or the default button can arrive while a header field still has unreported text,
    // so it is collected before the editor checks the document.
    HeaderEdited();
    switch (editor_.ForceOk()) {
    case TInventoryOkResult::Refused:
        Refresh();
        return;
    case TInventoryOkResult::ViewMode:
        Refresh();
        return;
    case TInventoryOkResult::Closed:
        break;
    }
    // Set before closing, so a reject arriving during the close does not ask the cancel question.
    closing_ = true;
    QDialog::accept();
}

void TInventoryForm::reject()
{
    // A count that is only shown has no cancel: Esc answers as its OK.
    if (!closing_ && editor_.ReadOnly()) {
        closing_ = true;
        QDialog::accept();
        return;
    }
    // The editor may decline the cancel, for example after asking the user, and the window then
    // stays open with its lines.
    if (!closing_ && !editor_.CancelQuery()) return;
    closing_ = true;
    QDialog::reject();
}

// ---- entries ----

bool ShowInventory(std::int32_t code, bool readOnly)
{
    // The form keeps a reference to the prompts, so they are declared first and destroyed last.
    TQtExtIncomePrompts prompts;
    TInventoryForm form(prompts, InvEnv(), QApplication::activeWindow());
    form.Editor().NewDocument();
    form.Editor().SetReadOnly(readOnly);
    form.Editor().LoadFromDB(code);
    // Set again after loading so that the requested mode holds whatever the load did to it. The
    // call before the load lets the loading itself see the mode.
    form.Editor().SetReadOnly(readOnly);
    form.Refresh();
    return form.exec() == QDialog::Accepted;
}

// An empty name opens a new document, which is how the menu entry uses it. With a name, a file
// that is missing or fails to load returns false without showing the window, the same result as a
// cancel.
bool ShowInventory(const std::string& fileName)
{
    // A draft or auto-save that is gone opens nothing.
    if (!fileName.empty() && !os::FileExists(fileName)) return false;
    TQtExtIncomePrompts prompts;
    TInventoryForm form(prompts, InvEnv(), QApplication::activeWindow());
    form.Editor().NewDocument();
    if (!fileName.empty() && !form.Editor().LoadFromFile(fileName, false)) return false;
    form.Refresh();
    return form.exec() == QDialog::Accepted;
}

// Opens a new count with the given wares already entered, in the order of the list. An empty list
// opens a count without lines. The result tells whether the window was closed with OK.
bool ShowInventoryOfWares(const std::vector<std::int32_t>& wares)
{
    TQtExtIncomePrompts prompts;
    TInventoryForm form(prompts, InvEnv(), QApplication::activeWindow());
    form.Editor().NewDocument();
    for (const std::int32_t ware : wares) form.Editor().AddWareIntoDetails(ware, true);
    form.Refresh();
    return form.exec() == QDialog::Accepted;
}

}  // namespace warehouse::editors
