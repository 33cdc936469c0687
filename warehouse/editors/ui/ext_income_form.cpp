/*
 * Runs the supplier receipt's window: a dialog that paints the records held by an editor object
 * and hands the user's actions back to it. Edits go from the widgets through CellEdited and
 * HeaderEdited into the editor's tables, and Refresh then rewrites the header and the grid from
 * those tables. Grid row r stands for record r + 1, so the handlers set the record number before
 * they touch a line. The filling_ flag, shared by Refresh and the change handlers, keeps a repaint
 * from being taken for typing. The entry points that open the window take a fresh environment,
 * load or begin the document, call Refresh and run the dialog modally.
 */
#include "warehouse/editors/ui/ext_income_form.h"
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
#include <QStyledItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QComboBox>
#include <QTableWidget>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/convert/utils.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/registry.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/ui/form_placement.h"
#include "warehouse/editors/receipt_print.h"
#include "warehouse/editors/ui/receipt_forms.h"
#include "warehouse/stock/ui/stock_menu_entries.h"
#include "warehouse/shell/slice_service.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/ui/check_box_param_form.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse::editors {

namespace {

QString ReceiptText(const std::string& s) { return QString::fromStdString(s); }

// Takes the colour as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Bits above the low 24
// are dropped.
QColor RgbColour(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Dates always with full stops, as the expiry rule types them.
const rtl::FormatSettings& ExpiryFormat()
{
    // Built once, at the first call, as a copy of the default settings of that moment; a later
    // change of the defaults does not reach it.
    static const rtl::FormatSettings settings = [] {
        rtl::FormatSettings s = rtl::DefaultFormatSettings();
        s.dateSeparator = ".";
        return s;
    }();
    return settings;
}

// A null field gives an empty cell, while a stored zero still prints by the pattern, so the two
// can be told apart in the grid.
std::string FieldText(const db::TField& f, const char* pattern)
{
    if (f.IsNull()) return {};
    return rtl::FormatFloat(pattern, f.AsFloat());
}

// The source lives in a function's own static, so it exists before its first user whatever the
// order in which the program's globals are initialised.
std::function<TExtIncomeEnv()>& EnvSource()
{
    static std::function<TExtIncomeEnv()> source;
    return source;
}

// Asks the source anew at each call, so every window opens with the options of that moment. With
// no source set, a default-constructed environment serves.
TExtIncomeEnv CurrentEnv() { return EnvSource() ? EnvSource()() : TExtIncomeEnv{}; }

// The form does not own this window: it shows it, feeds it a ware and hides it, and historyShown_
// remembers that this form has it open.
TIncomePricesHistoryForm& HistoryWindow() { return SharedPricesHistoryWindow(); }

// The expiry date cell's editor: the keys as the date rule lets them in.
class TExpiryKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    // Printable ASCII keys and Backspace never reach the line edit itself. ExpiryDateKey gets the
    // present text and the key, and returns the new text, or nothing when the key is refused.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        char ch = 0;
        if (key->key() == Qt::Key_Backspace)
            ch = '\b';
        else if (typed.size() == 1 && typed[0].unicode() < 128 && typed[0].isPrint())
            ch = static_cast<char>(typed[0].unicode());
        else
            return false;  // moving, Enter, Esc: the editor's own
        // Typing over a fully selected text replaces it.
        const std::string before = edit->selectedText() == edit->text() && ch != '\b' ? std::string()
                                                                                       : edit->text().toStdString();
        // The rule sees the whole text and not the cursor's place; setText leaves the cursor at
        // the end, ready for the next digit.
        if (const auto next = ExpiryDateKey(before, ch)) edit->setText(QString::fromStdString(*next));
        // Swallowed even when the rule refused the key, otherwise the line edit would insert the
        // character on its own.
        return true;
    }
};

class TExpiryDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The key filter is a child of the line edit, and the line edit a child of the given parent,
    // so neither needs deleting by hand. Moving the text into the item stays with the base
    // delegate; CellEdited parses it afterwards.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        // Ten characters hold exactly one full date, as 05.11.2027.
        edit->setMaxLength(10);
        edit->installEventFilter(new TExpiryKeys(edit));
        return edit;
    }
};

}  // namespace

// ---- prompts ----

bool TQtExtIncomePrompts::Confirm(const std::string& text, const std::string& caption)
{
    return core::Confirm(text, caption);
}

bool TQtExtIncomePrompts::WConfirm(const std::string& text, const std::string& caption, bool defaultNo)
{
    // The flag is inverted on the way: defaultNo true reaches the dialog as false.
    return core::WConfirm(text, caption, !defaultNo);
}

void TQtExtIncomePrompts::Error(const std::string& text, const std::string& caption) { core::ShowError(text, caption); }

void TQtExtIncomePrompts::Info(const std::string& text, const std::string& caption) { core::ShowInfo(text, caption); }

// Makes three answers of a boolean and an exception: true is yes for all, false is a single yes,
// and EAbort is no. The abort has to stop here, since the caller waits for an answer and not for
// an unwinding.
TYesAllNo TQtExtIncomePrompts::YesYesForAllNo(const std::string& text, const std::string& caption)
{
    try {
        return core::SelectFromYesYesForAllNo(text, caption) ? TYesAllNo::YesForAll : TYesAllNo::Yes;
    } catch (const rtl::EAbort&) {
        return TYesAllNo::No;
    }
}

void TQtExtIncomePrompts::RingBell(const std::string& text)
{
    QApplication::beep();
    core::ShowInfo(text, "Информация");
}

// The dialog reports a cancel by EAbort, which becomes an empty optional. Callers must test for a
// value before reading the answer, since empty and false mean different things.
std::optional<bool> TQtExtIncomePrompts::ConfirmWithCancel(const std::string& text, const std::string& caption)
{
    try {
        return core::ConfirmWithCancel(text, caption);
    } catch (const rtl::EAbort&) {
        return std::nullopt;
    }
}

void TQtExtIncomePrompts::Warning(const std::string& text, const std::string& caption)
{
    core::ShowWarning(text, caption);
}

// ---- the window ----

TExternalIncomeForm::TExternalIncomeForm(IExtIncomePrompts& prompts, TExtIncomeEnv env, QWidget* parent)
    : QDialog(parent), prompts_(prompts), editor_(prompts, std::move(env))
{
    // A name of its own among the documents' dialogs, plain QDialogs all:
    // the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TExternalIncomeForm"));
    // Comes before the scanner is made: a scanned barcode ends in Refresh, which writes to widgets
    // that only Build creates.
    Build();
    // Without a barcode holder scanner_ stays empty, which is why showEvent and hideEvent test it.
    if (TBarCodeHolder* holder = ProgramBarCodeHolder())
        scanner_ = std::make_unique<TBarCodeScanner>(*holder, [this](const std::string& barcode) {
            // EAbort quietly ends the entry of this one barcode. Refresh still follows, so the
            // window shows whatever state the editor was left in; other exceptions go on to the
            // caller.
            try {
                editor_.InputBarcode(barcode);
            } catch (const rtl::EAbort&) {
            }
            Refresh();
        });
}

TExternalIncomeForm::~TExternalIncomeForm()
{
    // Freeing the children moves the focus out of a header edit, which
    // would report an edit to this window after it is gone.
    for (QObject* child : findChildren<QObject*>()) {
        // Cuts the child's connections to this window only, lambdas with this as their context
        // included. The base class deletes the children after editor_ and the other members are
        // already destroyed, so a late signal would work on a dead editor.
        QObject::disconnect(child, nullptr, this, nullptr);
        child->removeEventFilter(this);
    }
    if (HistoryWindowShown()) HistoryWindow().hide();
}

bool TExternalIncomeForm::HistoryWindowShown() const { return historyShown_; }

void TExternalIncomeForm::PrintLabels(int style, bool barcodes)
{
    if (!editor_.Env().printLabels || editor_.Details().RecordCount() == 0)
        return;
    editor_.Env().printLabels(style, barcodes, editor_.Details());
}

// Creates and connects the widgets in one pass. From the editor it reads only Env(), so what is
// decided here, such as the hidden alcohol and expiry columns, is not looked at again by Refresh,
// while whatever depends on the document or on read-only mode is left to Refresh.
void TExternalIncomeForm::Build()
{
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    printButton = new QPushButton(QString::fromUtf8("Печать"), this);
    tools->addWidget(printButton);
    printMenu = new QMenu(printButton);
    connect(printMenu->addAction(QString::fromUtf8("Печать документа")), &QAction::triggered, this,
            [this] { Print(false); });
    connect(printMenu->addAction(QString::fromUtf8("Печать документа с расширенными параметрами...")),
            &QAction::triggered, this, [this] { PrintExtendedReport(false); });
    // The menu is not attached with setMenu, as the drafts menu is: PrintButtonClicked first
    // decides between opening it and going straight to the extended report.
    connect(printButton, &QPushButton::clicked, this, &TExternalIncomeForm::PrintButtonClicked);
    labelsButton = MakeLabelsButton(this, [this](int style, bool barcodes) { PrintLabels(style, barcodes); });
    labelsButton->setVisible(static_cast<bool>(editor_.Env().printLabels));
    tools->addWidget(labelsButton);
    auto* drafts = new QPushButton(QString::fromUtf8("Черновики"), this);
    auto* draftsMenu = new QMenu(drafts);
    QAction* saveDraft = draftsMenu->addAction(QString::fromUtf8("Сохранить черновик"));
    loadDraftAction_ = draftsMenu->addAction(QString::fromUtf8("Загрузить из черновика"));
    drafts->setMenu(draftsMenu);
    taxesButton = new QPushButton(QString::fromUtf8("Налоги"), this);
    pricingButton = new QPushButton(QString::fromUtf8("Ценообразование"), this);
    historyButton = new QPushButton(QString::fromUtf8("История цен"), this);
    waresButton = new QPushButton(QString::fromUtf8("Товары"), this);
    tools->addWidget(waresButton);
    connect(waresButton, &QPushButton::clicked, this, &TExternalIncomeForm::AddFromCatalog);
    for (QWidget* w : std::initializer_list<QWidget*>{drafts, taxesButton, pricingButton, historyButton})
        tools->addWidget(w);
    tools->addStretch(1);
    layout->addLayout(tools);

    // The header in the window's four groups; the request's group shows
    // only for a receipt made from a request.
    auto* general = new QGroupBox(QString::fromUtf8("Общая информация"), this);
    auto* header = new QGridLayout(general);
    header->addWidget(new QLabel(QString::fromUtf8("№ документа"), general), 0, 0);
    docNoEdit = new QLineEdit(general);
    header->addWidget(docNoEdit, 0, 1);
    header->addWidget(new QLabel(QString::fromUtf8("Дата/время"), general), 0, 2);
    createdAtEdit = new QDateTimeEdit(general);
    createdAtEdit->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    header->addWidget(createdAtEdit, 0, 3);
    selectDtButton = new QPushButton(QString::fromUtf8("..."), general);
    selectDtButton->setToolTip(QString::fromUtf8("Выбор даты/времени с привязкой к сменам"));
    header->addWidget(selectDtButton, 0, 4);
    connect(selectDtButton, &QPushButton::clicked, this, &TExternalIncomeForm::SelectDTByRelay);
    header->addWidget(new QLabel(QString::fromUtf8("Поставщик"), general), 1, 0);
    providerBox = new QComboBox(general);
    // The empty entry carries -1 and stands for no supplier: Refresh selects it for a null
    // providerCode, and HeaderEdited clears the field when it is chosen.
    providerBox->addItem(QString(), -1);
    try {
        for (const auto& p : WareProviders(editor_.Env().providerOrderByName))
            providerBox->addItem(ReceiptText(p.second), p.first);
    } catch (const std::exception&) {
        // No trade database at hand: the list stays empty.
    }
    header->addWidget(providerBox, 1, 1);
    header->addWidget(new QLabel(QString::fromUtf8("НДС:"), general), 1, 2);
    ndsLabel = new QLabel(general);
    header->addWidget(ndsLabel, 1, 3);
    complimentCheck = new QCheckBox(ReceiptText(editor_.Env().complimentDocNoCaption.value_or("")), general);
    complimentCheck->setVisible(false);
    header->addWidget(complimentCheck, 3, 1, 1, 3);
    connect(complimentCheck, &QCheckBox::toggled, this, [this](bool on) {
        // The signal also comes from setChecked in Refresh, so without this test a repaint would
        // start another edit and another Refresh.
        if (filling_) return;
        // The number typed so far is the one the mark goes with.
        HeaderEdited();
        // Must follow HeaderEdited, which goes by the mark's old value. Switching on, the mark is
        // still off and the typed number is stored; switching off, the mark is still on, so the
        // marked number in the box is not written into docNo.
        editor_.SetComplimentDocNo(on);
        Refresh();
    });
    header->addWidget(new QLabel(QString::fromUtf8("Примечание"), general), 2, 0);
    notesEdit = new QLineEdit(general);
    notesEdit->setMaxLength(250);
    header->addWidget(notesEdit, 2, 1, 1, 3);

    // Builds one date row and gives the two widgets back through the reference parameters. Both
    // must be created before the connections are made, since the reset handler copies the edit's
    // pointer as it stands at that moment.
    auto dateRow = [this](QGroupBox* group, QGridLayout* rows, const char* label, QLineEdit*& edit,
                          QPushButton*& reset) {
        rows->addWidget(new QLabel(QString::fromUtf8(label), group), 1, 0);
        edit = new QLineEdit(group);
        // Typed over in place: Delete and Backspace do nothing here, the
        // "Сбросить" beside clears the date.
        edit->setInputMask("99.99.9999;_");
        rows->addWidget(edit, 1, 1);
        reset = new QPushButton(QString::fromUtf8("Сбросить"), group);
        rows->addWidget(reset, 1, 2);
        connect(edit, &QLineEdit::editingFinished, this, &TExternalIncomeForm::HeaderEdited);
        connect(reset, &QPushButton::clicked, this, [this, edit] {
            edit->clear();
            // clear() emits no editingFinished, so the emptied date has to be stored by a direct
            // call.
            HeaderEdited();
        });
    };
    auto* income = new QGroupBox(QString::fromUtf8(" Информация по приходному документу "), this);
    auto* incomeRows = new QGridLayout(income);
    incomeRows->addWidget(new QLabel(QString::fromUtf8("№"), income), 0, 0);
    providerDocNoEdit = new QLineEdit(income);
    incomeRows->addWidget(providerDocNoEdit, 0, 1, 1, 2);
    dateRow(income, incomeRows, "Дата", providerDocDTEdit, resetProviderDocDT);
    auto* invoice = new QGroupBox(QString::fromUtf8(" Информация по счет-фактуре "), this);
    auto* invoiceRows = new QGridLayout(invoice);
    invoiceRows->addWidget(new QLabel(QString::fromUtf8("№ счет-фактуры"), invoice), 0, 0);
    invoiceDocNoEdit = new QLineEdit(invoice);
    invoiceRows->addWidget(invoiceDocNoEdit, 0, 1, 1, 2);
    dateRow(invoice, invoiceRows, "Дата счет-фактуры", invoiceDocDTEdit, resetInvoiceDocDT);
    sourceDocGroup = new QGroupBox(QString::fromUtf8("Документ-основание"), this);
    auto* sourceRows = new QHBoxLayout(sourceDocGroup);
    sourceDocLabel = new QLabel(sourceDocGroup);
    sourceRows->addWidget(sourceDocLabel);
    sourceDocDTEdit = new QDateTimeEdit(sourceDocGroup);
    sourceDocDTEdit->setDisplayFormat("dd.MM.yyyy");
    sourceDocDTEdit->setReadOnly(true);
    sourceRows->addWidget(sourceDocDTEdit);
    auto* groups = new QHBoxLayout;
    for (QGroupBox* g : {general, income, invoice, sourceDocGroup}) groups->addWidget(g);
    layout->addLayout(groups);

    grid = new QTableWidget(0, kColumnCount, this);
    // The captions, the column constants and the cells array in Refresh share one order, so a
    // column added or moved in one of them must be changed in all three.
    grid->setHorizontalHeaderLabels(
        {QString::fromUtf8("№"), QString::fromUtf8("Код товара"), QString::fromUtf8("Наименование товара"),
         QString::fromUtf8("Код АП"), QString::fromUtf8("Ед. изм."), QString::fromUtf8("Кол-во в наличии"),
         QString::fromUtf8("Ставка НДС"), QString::fromUtf8("Объем АП"), QString::fromUtf8("Кол-во"),
         QString::fromUtf8("Цена"), QString::fromUtf8("Срок годности"), QString::fromUtf8("Декалитры"),
         QString::fromUtf8("Сумма без налогов"), QString::fromUtf8("Сумма НДС"), QString::fromUtf8("Сумма всего"),
         QString::fromUtf8("Розничная цена"), QString::fromUtf8("Сумма розн."),
         QString::fromUtf8("Последняя приходная цена"), QString::fromUtf8("Импортер/\nпроизводитель"),
         QString::fromUtf8("Старая розничная цена"), QString::fromUtf8("Сумма по старым ценам"),
         QString::fromUtf8("Доп. код")});
    // Changes only the place on the screen. The logical index stays kExtIdColumn, so items,
    // handlers and the hidden flag go on using the constants.
    grid->horizontalHeader()->moveSection(kExtIdColumn, 2);
    grid->verticalHeader()->hide();
    grid->setAlternatingRowColors(true);
    // Every caption whole; the ware's name gets the room to be read.
    grid->resizeColumnsToContents();
    grid->setColumnWidth(2, std::max(grid->columnWidth(2), 280));
    // Quantities, prices and sums read whole: "1 234,5678" at the least.
    const int figures = grid->fontMetrics().horizontalAdvance("1 234 567,8900") + 12;
    // Columns from the sixth on, the expiry date and the importer aside, get at least the width of
    // the sample figure. Taking the maximum only widens, so a caption measured as wider stays
    // whole.
    for (int c = 5; c < grid->columnCount(); ++c)
        if (c != kExpiryColumn && c != kImporterColumn)
            grid->setColumnWidth(c, std::max(grid->columnWidth(c), figures));
    for (int c : {kAlcoTypeColumn, kAlcoVolumeColumn, kDecalitresColumn, kImporterColumn})
        grid->setColumnHidden(c, !editor_.Env().allowAlcoWares);
    grid->setColumnHidden(kExpiryColumn, !editor_.Env().controlExpirationDates);
    grid->setColumnHidden(kExtIdColumn, !editor_.Env().enableExtIdentifierUsage);
    grid->setItemDelegateForColumn(kExpiryColumn, new TExpiryDelegate(grid));
    layout->addWidget(grid, 1);
    footer = new QLabel(this);
    footer->setAlignment(Qt::AlignRight);
    layout->addWidget(footer);

    auto* bottom = new QHBoxLayout;
    readDctButton = new QPushButton(QString::fromUtf8("Считать данные с ТСД"), this);
    bottom->addWidget(readDctButton);
    connect(readDctButton, &QPushButton::clicked, this, [this] {
        editor_.ReadTerminal();
        Refresh();
    });
    compareButton = new QPushButton(QString::fromUtf8("Сравнить с документом заявки"), this);
    bottom->addWidget(compareButton);
    connect(compareButton, &QPushButton::clicked, this,
            [this] {
                // The button shows for each document that is not new, so whether there is anything
                // to compare with is asked only at the click.
                if (editor_.CanCompareWithRequest()) ShowEIRCompareForm(editor_.DocCode(), this);
            });
    addButton = new QPushButton(QString::fromUtf8("Добавить"), this);
    auto* removeButton = new QPushButton(QString::fromUtf8("Удалить"), this);
    okButton = new QPushButton(QString::fromUtf8("Ок"), this);
    cancelButton = new QPushButton(QString::fromUtf8("Отмена"), this);
    QPushButton* cancel = cancelButton;
    bottom->addWidget(addButton);
    bottom->addWidget(removeButton);
    bottom->addStretch(1);
    bottom->addWidget(okButton);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    connect(saveDraft, &QAction::triggered, this, [this] {
        // An empty table makes no draft.
        if (editor_.Details().RecordCount() > 0) editor_.SaveDraft(false, false);
    });
    connect(loadDraftAction_, &QAction::triggered, this, &TExternalIncomeForm::LoadDraft);
    connect(taxesButton, &QPushButton::clicked, this, &TExternalIncomeForm::ShowTaxes);
    connect(pricingButton, &QPushButton::clicked, this, &TExternalIncomeForm::ShowPricing);
    connect(historyButton, &QPushButton::clicked, this, &TExternalIncomeForm::ShowHistory);
    connect(addButton, &QPushButton::clicked, this, &TExternalIncomeForm::AddWare);
    connect(removeButton, &QPushButton::clicked, this, [this] {
        const int row = grid->currentRow();
        if (editor_.ReadOnly() || row < 0) return;
        // Row 0 is record 1. The record has to be current before the next two calls, since both
        // the permission and the deletion go by the table's current line.
        editor_.Details().SetRecNo(row + 1);
        if (!editor_.CanDeleteCurrentLine()) return;
        editor_.Details().Delete();
        Refresh();
    });
    // accept and reject are virtual, so these two connections run this window's own versions, with
    // the saving and the questions in them.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid, &QTableWidget::cellChanged, this, &TExternalIncomeForm::CellEdited);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (editor_.ReadOnly()) return;
        QMenu menu(grid);
        QAction* clear = menu.addAction(QString::fromUtf8("Очистить табличную часть"));
        // exec gives null when the menu is closed without a choice, so ClearLines runs only after
        // a real pick, and the window is repainted only when ClearLines reports success.
        if (menu.exec(grid->viewport()->mapToGlobal(at)) == clear && editor_.ClearLines()) Refresh();
    });
    // The history follows the current line while it is shown.
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        // The row is -1 when the grid loses its current cell. filling_ holds this back while
        // Refresh rebuilds the rows, and comparing the rows spares a reload of the same prices
        // when only the column changes.
        if (!historyShown_ || filling_ || row < 0 || row == previousRow) return;
        editor_.Details().SetRecNo(row + 1);
        HistoryWindow().ShowPrices(editor_.Details().FieldByName("wareCode").AsInteger());
    });
    // Alt and a double click on a ware's name: its motion.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        // The signal carries the logical column, so 2 remains the ware's name even though
        // moveSection has put another column third on the screen.
        if (column != 2 || !(QApplication::keyboardModifiers() & Qt::AltModifier)) return;
        editor_.Details().SetRecNo(row + 1);
        StockWindows().ShowWareMotion(editor_.Details().FieldByName("wareCode").AsInteger());
    });
    for (QLineEdit* e : {docNoEdit, providerDocNoEdit, invoiceDocNoEdit})
        connect(e, &QLineEdit::editingFinished, this, &TExternalIncomeForm::HeaderEdited);
    connect(createdAtEdit, &QDateTimeEdit::editingFinished, this, &TExternalIncomeForm::HeaderEdited);
    // activated comes only from the user's choice and not from setCurrentIndex, so Refresh
    // selecting a supplier does not arrive here.
    connect(providerBox, &QComboBox::activated, this, [this](int) { HeaderEdited(); });
    connect(notesEdit, &QLineEdit::editingFinished, this, &TExternalIncomeForm::HeaderEdited);
    // From here to showReport the window's outside steps are put into function members. The
    // handlers call through these members, so a step can be replaced without touching its handler.
    // This one gives -1 when there is no shop storage, which AddWare takes for nothing picked.
    pickWare = [] {
        data::TShopStorage* s = data::ShopStorageOrNull();
        return s ? s->PickWareOrService("2") : -1;
    };
    selectTemplate = editor_.Env().selectTemplate;
    reportTemplate = [] {
        RegisterReceiptReportLayouts();
        return ReportModule().LdRep(TReportKind::List, kExtIncomeDocTemplate, kExtIncomeDocLayout).tmpl;
    };
    extendedTemplate = [](const std::string& layout) {
        return ReportModule().LdRep(TReportKind::List, kExtIncomeDocExTemplate, layout).tmpl;
    };
    printOptionsWindow = [](TCheckBoxParamState& state) {
        TCheckBoxParamForm form(state);
        return form.exec() == QDialog::Accepted;
    };
    showReport = [](std::unique_ptr<report::TPreparedReport> prepared) {
        TQtReportModulePorts ports([] { return QApplication::activeWindow(); });
        if (prepared) ports.ShowPrepared(std::move(*prepared));
    };
    // These widgets pass their keys through eventFilter first, which makes Enter walk from one to
    // the next. The grid is not among them, so Enter keeps its usual meaning in the cells.
    for (QWidget* w : std::initializer_list<QWidget*>{docNoEdit, createdAtEdit, providerBox, providerDocNoEdit,
                                                      invoiceDocNoEdit, providerDocDTEdit, invoiceDocDTEdit, notesEdit,
                                                      sourceDocDTEdit})
        w->installEventFilter(this);
    // Only wired here: showEvent starts it and hideEvent stops it, so it does not tick for a
    // hidden window.
    autoSaveTimer = new QTimer(this);
    connect(autoSaveTimer, &QTimer::timeout, this, &TExternalIncomeForm::AutoSaveTick);
    // The alcohol columns want more than a 1280-pixel screen: the window is
    // cut to the screen, the grid scrolls, "Ок" and "Отмена" stay on it.
    ::ui::ResizeWithinScreenWhenShown(*this, QSize(editor_.Env().allowAlcoWares ? 1493 : 1200, 600));
}

// Repaints the header and the grid from the editor's tables and is to be called after a change
// made there. Header text not yet taken over by HeaderEdited is replaced by the stored values, so
// a handler that needs such text must store it first.
void TExternalIncomeForm::Refresh()
{
    filling_ = true;
    setWindowTitle(ReceiptText(editor_.Title()));
    const bool ro = editor_.ReadOnly();
    data::TMemTable& h = editor_.Hat();
    complimentCheck->setVisible(editor_.ComplimentDocNoShown());
    complimentCheck->setChecked(editor_.ComplimentDocNo());
    // With the mark the number shows as it is saved; the mark is taken off
    // to edit the number itself.
    docNoEdit->setText(ReceiptText(editor_.DisplayedDocNo()));
    docNoEdit->setReadOnly(ro || editor_.Env().numReadOnly || editor_.ComplimentDocNo());
    if (!h.FieldByName("createdAt").IsNull()) createdAtEdit->setDateTime(core::ui::ToQDateTime(h.FieldByName("createdAt").AsDateTime()));
    createdAtEdit->setReadOnly(ro);
    selectDtButton->setVisible(!ro && !editor_.Env().mainStore);
    const int provider = h.FieldByName("providerCode").IsNull() ? -1 : h.FieldByName("providerCode").AsInteger();
    int at = providerBox->findData(provider);
    // The entry with -1 is always in the list, so only a real code can be missing. Code 57, for
    // example, gets an entry "№57" that carries 57; HeaderEdited then reads the same code back
    // instead of losing the supplier, and later repaints find the entry.
    if (at < 0) {
        // A supplier no longer listed as a ware provider is still shown.
        providerBox->addItem(ReceiptText("№" + std::to_string(provider)), provider);
        at = providerBox->count() - 1;
    }
    providerBox->setCurrentIndex(at);
    providerBox->setEnabled(!ro);
    notesEdit->setText(ReceiptText(h.FieldByName("Notes").AsString()));
    auto showDate = [&h](QLineEdit* edit, const char* field) {
        const db::TField& f = h.FieldByName(field);
        edit->setText(f.IsNull() ? QString()
                                 : ReceiptText(rtl::FormatDateTime("dd.mm.yyyy", f.AsDateTime(), ExpiryFormat())));
    };
    showDate(providerDocDTEdit, "providerDocDT");
    showDate(invoiceDocDTEdit, "providerInvoiceDocDT");
    for (QLineEdit* e : {providerDocDTEdit, invoiceDocDTEdit}) e->setReadOnly(ro);
    for (QPushButton* b : {resetProviderDocDT, resetInvoiceDocDT}) b->setVisible(!ro);
    const std::string source = h.FieldByName("SourceDocNo").AsString();
    sourceDocGroup->setVisible(!source.empty());
    if (!h.FieldByName("SourceDocDT").IsNull())
        sourceDocDTEdit->setDateTime(core::ui::ToQDateTime(h.FieldByName("SourceDocDT").AsDateTime()));
    sourceDocLabel->setText(ReceiptText("№ " + source));
    notesEdit->setReadOnly(ro);
    providerDocNoEdit->setText(ReceiptText(h.FieldByName("providerDocNo").AsString()));
    invoiceDocNoEdit->setText(ReceiptText(h.FieldByName("providerInvoiceDocNo").AsString()));
    ndsLabel->setText(ReceiptText(editor_.VatText()));
    okButton->setVisible(!ro);
    compareButton->setVisible(!editor_.IsNewDocument());
    readDctButton->setVisible(!ro && StockWindows().IsDctAvailable());
    addButton->setVisible(!ro);
    taxesButton->setEnabled(!ro);
    pricingButton->setEnabled(!ro && editor_.Env().retailPriceEditable);
    loadDraftAction_->setEnabled(!ro);

    data::TMemTable& d = editor_.Details();
    // The loop below leaves the table past its last record, so the position is kept here and
    // restored after it. AddWare and AddFromCatalog rely on this: they read RecNo after Refresh to
    // find the row to move to.
    const int current = d.RecNo();
    grid->setRowCount(d.RecordCount());
    int row = 0;
    for (d.First(); !d.Eof(); d.Next(), ++row) {
        // A type code of 0 counts as no type and leaves the cell as empty as a null does.
        const db::TField& alcoType = d.FieldByName("AlcoWareTypeCode");
        // One text for each column, in logical order. The pattern 0.00## shows a price of 12.5
        // with two decimals and 12.3456 with all four, while the sums are always rounded to two.
        // An editable cell's editor starts from this text.
        const std::string cells[kColumnCount] = {
            std::to_string(row + 1),
            d.FieldByName("wareCode").AsString(),
            d.FieldByName("wareName").AsString(),
            alcoType.IsNull() || alcoType.AsInteger() == 0 ? std::string() : alcoType.AsString(),
            d.FieldByName("unitName").AsString(),
            FieldText(d.FieldByName("curQuantity"), "0.###"),
            FieldText(d.FieldByName("wareNDS"), "0.##"),
            FieldText(d.FieldByName("AlcoVolume"), "0.###"),
            FieldText(d.FieldByName("incomeQuantity"), "0.######"),
            FieldText(d.FieldByName("incomePrice"), "0.00##"),
            d.FieldByName("ExpiryDate").IsNull()
                ? std::string()
                : rtl::FormatDateTime("dd.mm.yyyy", d.FieldByName("ExpiryDate").AsDateTime(), ExpiryFormat()),
            FieldText(d.FieldByName("AcloDecalitres"), "0.#####"),
            FieldText(d.FieldByName("incomeSumWithoutTaxes"), "0.00"),
            FieldText(d.FieldByName("incomeNDSSum"), "0.00"),
            FieldText(d.FieldByName("calcIncomeSum"), "0.00"),
            FieldText(d.FieldByName("retailPrice"), "0.00"),
            FieldText(d.FieldByName("retailSum"), "0.00"),
            FieldText(d.FieldByName("lastIncomePrice"), "0.00##"),
            d.FieldByName("AlcoImporterName").AsString(),
            FieldText(d.FieldByName("OldRetailPrice"), "0.00"),
            FieldText(d.FieldByName("calcSumByOldPrice"), "0.00"),
            d.FieldByName("ExtIdentifier").AsString()};
        // Goes by the table's current record, so it has to be asked inside the walk, while that
        // record is the line being painted.
        const auto colour = editor_.CurrentRowColour();
        const db::TField& fixedPrice = d.FieldByName("NotAutoChangePrice");
        // An unset retail price and an unset fixed-price mark go in as empty optionals, so that
        // RetailBelowOld can tell them from a price of zero and from a plain no.
        const bool retailDown =
            editor_.Env().changingPriceOnlyBigWay &&
            RetailBelowOld(d.FieldByName("retailPrice").IsNull() ? std::nullopt
                                                                  : std::optional<double>(d.FieldByName("retailPrice").AsFloat()),
                           d.FieldByName("OldRetailPrice").AsFloat(),
                           fixedPrice.IsNull() ? std::nullopt : std::optional<bool>(fixedPrice.AsBoolean()));
        // The cheap tests come first: the group is asked about only while expiry dates are
        // controlled, the line has no date and the function is there at all. This runs for each
        // line at each repaint.
        const bool expiryMissing = editor_.Env().controlExpirationDates && d.FieldByName("ExpiryDate").IsNull() &&
                                   editor_.Env().groupDemandsExpiry &&
                                   editor_.Env().groupDemandsExpiry(d.FieldByName("wareCode").AsInteger());
        for (int c = 0; c < kColumnCount; ++c) {
            auto* item = new QTableWidgetItem(ReceiptText(cells[c]));
            const bool editable = !ro && (c == kQtyColumn || c == kPriceColumn || c == kSumColumn ||
                                          c == kExpiryColumn ||
                                          (c == kRetailColumn && editor_.Env().retailPriceEditable));
            if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // The order matters, since a later background replaces an earlier one: the line's
            // colour goes first, and the red and yellow marks below are laid over it.
            if (colour) item->setBackground(RgbColour(*colour));
            if (retailDown && c == kRetailColumn) item->setBackground(Qt::red);
            if (retailDown && c == kOldRetailColumn) item->setBackground(Qt::yellow);
            if (expiryMissing && c == kExpiryColumn) item->setBackground(Qt::red);
            // The grid takes the item over and deletes the one that stood in the cell, so no item
            // pointer may be kept across a Refresh.
            grid->setItem(row, c, item);
        }
    }
    if (current > 0 && current <= d.RecordCount()) d.SetRecNo(current);
    footer->setText(QString::fromUtf8("Итого: ") + ReceiptText(editor_.IncomeSumFooter()));
    filling_ = false;
}

// Runs from cellChanged, once a cell's editor has put its text into the item. The text is parsed,
// given to the editor, and the whole grid is repainted, so that the dependent sums follow and a
// refused value gives way to the stored one.
void TExternalIncomeForm::CellEdited(int row, int column)
{
    if (filling_ || editor_.ReadOnly()) return;
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) return;
    editor_.Details().SetRecNo(row + 1);
    const std::string text = item->text().trimmed().toStdString();
    // Empty or unreadable text becomes an empty optional and not a zero; what that means for the
    // field is left to the editor's methods.
    std::optional<double> value;
    double v = 0;
    if (!text.empty() && core::utils::Str2Dbl(text, v)) value = v;
    bool refused = false;
    if (column == kQtyColumn)
        refused = !editor_.TypeValue(TTypedField::Quantity, value);
    else if (column == kPriceColumn)
        refused = !editor_.TypeValue(TTypedField::Price, value);
    else if (column == kSumColumn)
        refused = !editor_.TypeValue(TTypedField::Sum, value);
    else if (column == kRetailColumn)
        refused = !editor_.SetRetailPrice(value);
    else if (column == kExpiryColumn) {
        const auto date = ParseExpiryDate(text);
        // Three outcomes: a readable date is stored, an empty text clears the stored date, and any
        // other text changes nothing and is painted over by Refresh.
        if (date || text.empty())
            editor_.SetExpiryDate(date ? std::optional<rtl::TDateTime>(rtl::TDateTime(*date)) : std::nullopt);
    }
    // The item pointer must not be used from here on, as Refresh puts new items into the cells.
    // The row and column numbers are what is left to find the place again.
    Refresh();
    // A refusal's message box took the focus from the cell's editor, which
    // is gone: the typing goes on in the grid, not in the first button, and
    // the correction in the refused cell even when Tab left it.
    if (refused) {
        core::ui::ReturnToCell(*grid, row, column);
        return;
    }
    grid->setCurrentCell(row, column);
    grid->setFocus();
}

void TExternalIncomeForm::SelectDTByRelay()
{
    if (editor_.ReadOnly()) return;
    // Takes over the header as typed, for two reasons: the choice below starts from the stored
    // moment, and the closing Refresh would wipe text that is still only in the widgets.
    HeaderEdited();
    data::TMemTable& h = editor_.Hat();
    const rtl::TDateTime start =
        h.FieldByName("createdAt").IsNull() ? rtl::Now() : h.FieldByName("createdAt").AsDateTime();
    const rtl::TDateTime chosen = SliceService().SelectDT(start);
    h.Edit();
    h.FieldByName("createdAt").SetAsDateTime(chosen);
    h.Post();
    Refresh();
}

// Copies the whole header into its record, whichever widget reported the edit, so it can also be
// called by hand before a step that needs the record up to date. Nothing happens during a repaint
// or in read-only mode.
void TExternalIncomeForm::HeaderEdited()
{
    if (filling_ || editor_.ReadOnly()) return;
    data::TMemTable& h = editor_.Hat();
    h.Edit();
    // While the mark is on, the box shows the number with it.
    if (!editor_.ComplimentDocNo()) h.FieldByName("docNo").SetAsString(docNoEdit->text().toStdString());
    h.FieldByName("providerDocNo").SetAsString(providerDocNoEdit->text().toStdString());
    h.FieldByName("providerInvoiceDocNo").SetAsString(invoiceDocNoEdit->text().toStdString());
    h.FieldByName("Notes").SetAsString(notesEdit->text().toStdString());
    auto takeDate = [&h](QLineEdit* edit, const char* field) {
        const std::string text = edit->text().trimmed().toStdString();
        // The mask leaves its full stops in an emptied date.
        if (text.find_first_of("0123456789") == std::string::npos) {
            h.FieldByName(field).Clear();
            // Leaves only the lambda; the record still goes on to Post with its other fields.
            return;
        }
        // Text with digits that does not make a date leaves the stored one as it was; the next
        // Refresh shows that one again.
        if (const auto date = ParseExpiryDate(text)) h.FieldByName(field).SetAsDateTime(rtl::TDateTime(*date));
    };
    takeDate(providerDocDTEdit, "providerDocDT");
    takeDate(invoiceDocDTEdit, "providerInvoiceDocDT");
    const int provider = providerBox->currentData().toInt();
    if (provider >= 0)
        h.FieldByName("providerCode").SetAsInteger(provider);
    else
        h.FieldByName("providerCode").Clear();
    // The moments are counted in days, so 1.0 / kSecsPerDay below is one second. A stored
    // 10:00:00.400 shown as 10:00:00 is 0.4 s away and stays; 10:00:05 is 4.6 s away and replaces
    // it.
    const rtl::TDateTime shown = core::ui::FromQDateTime(createdAtEdit->dateTime());
    // The editor shows whole seconds: an unchanged editor keeps the stored
    // moment to the millisecond.
    if (std::fabs(shown - h.FieldByName("createdAt").AsDateTime()) >= 1.0 / rtl::kSecsPerDay)
        h.FieldByName("createdAt").SetAsDateTime(shown);
    h.Post();
}

void TExternalIncomeForm::AddWare()
{
    if (editor_.ReadOnly() || !pickWare) return;
    const std::int32_t ware = pickWare();
    if (ware < 0) return;
    try {
        // The ban is checked before the line is appended, so a forbidden ware leaves the table
        // untouched and needs no repaint.
        if (editor_.IsWareIncomeForbidden(ware)) {
            prompts_.Error("Данный товар не может быть добавлен, т.к. он запрещён к приему", "Ошибка");
            return;
        }
        editor_.AppendPickedWare(ware);
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), "Ошибка");
    }
    // Runs after a caught error too, so the grid shows the lines as the failed attempt left them.
    Refresh();
    // The cursor goes to the quantity of the table's current record: record 5 is grid row 4.
    grid->setCurrentCell(editor_.Details().RecNo() - 1, kQtyColumn);
    grid->setFocus();
    if (historyShown_) HistoryWindow().ShowPrices(ware);
}

void TExternalIncomeForm::AddFromCatalog()
{
    IWareCatalog* catalog = WareCatalog();
    if (!catalog) return;
    const int row = grid->currentRow();
    // Stays -1 when the grid has no current line, and goes to the catalogue like that.
    std::int32_t current = -1;
    if (row >= 0) {
        editor_.Details().SetRecNo(row + 1);
        current = editor_.Details().FieldByName("wareCode").AsInteger();
    }
    const std::int32_t ware = catalog->PickFromWareCatalog(current);
    // Read-only mode is tested only after the catalogue has been shown: it can still be opened for
    // a look from a read-only receipt, and just the adding is held back.
    if (ware < 0 || editor_.ReadOnly()) return;
    try {
        editor_.AppendWare(ware);
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), "Ошибка");
    }
    Refresh();
    grid->setCurrentCell(editor_.Details().RecNo() - 1, kQtyColumn);
}

void TExternalIncomeForm::ShowTaxes()
{
    TMainTaxesForm taxes(editor_.Env().perWareVat, this);
    // Without VAT in use the document's values are not put into the dialog, which then opens with
    // its own starting ones.
    if (editor_.Env().vatUsage)
        taxes.SetValues(editor_.Hat().FieldByName("nds").AsFloat(), editor_.Hat().FieldByName("includeNDS").AsBoolean(),
                        editor_.Hat().FieldByName("ndsRoundByItem").AsBoolean());
    if (taxes.exec() != QDialog::Accepted) return;
    editor_.TaxesChanged(taxes.Rate(), taxes.Included(), taxes.RoundByItem());
    Refresh();
}

// The pricing form works on the editor's own lines table and not on a copy. The repaint therefore
// follows a cancelled run as well, while only an accepted one marks the pricing as done.
void TExternalIncomeForm::ShowPricing()
{
    TPricingDefaults defaults = editor_.Env().pricing;
    // The defaults are a local copy, so setting the VAT flag here does not touch the environment.
    defaults.vatUsage = editor_.Env().vatUsage;
    TExtIncomePricingForm form(editor_.Details(), {}, defaults,
                               [](std::int32_t ware) {
                                   return data::DoubleOf(data::ParaStorage().SelectValue(
                                       "select nds from Wares where code = ?", {ware}));
                               },
                               this);
    if (form.exec() == QDialog::Accepted) editor_.MarkPricingDone();
    Refresh();
}

// A toggle: one press shows the prices of the current line's ware, the next hides the window. With
// no current line nothing opens.
void TExternalIncomeForm::ShowHistory()
{
    if (historyShown_) {
        HistoryWindow().hide();
        historyShown_ = false;
        return;
    }
    const int row = grid->currentRow();
    if (row < 0) return;
    editor_.Details().SetRecNo(row + 1);
    HistoryWindow().ShowPrices(editor_.Details().FieldByName("wareCode").AsInteger());
    // From here on the currentCellChanged handler keeps the history in step with the grid, and
    // AddWare feeds it the ware just added.
    historyShown_ = true;
}

void TExternalIncomeForm::LoadDraft()
{
    if (editor_.ReadOnly()) return;
    // The question is asked only when there are lines, and before the file is picked, so a no
    // leaves everything as it was.
    if (editor_.Details().RecordCount() > 0 &&
        !prompts_.Confirm("В приёме уже есть товары. Добавить к ним товары черновика?", "Подтвердите"))
        return;
    std::string file;
    if (!selectTemplate || !selectTemplate(file)) return;
    editor_.LoadFromDraftFile(file);
    Refresh();
}

void TExternalIncomeForm::Print(bool afterSaving)
{
    // An empty refusal text means that the receipt may be printed; otherwise the text and the
    // caption are ready to be shown.
    const TPrintRefusal refusal = CheckPrintable(editor_);
    if (!refusal.text.empty()) {
        prompts_.Error(refusal.text, refusal.caption);
        return;
    }
    try {
        if (reportTemplate && showReport) showReport(PrepareReceiptReport(reportTemplate(), editor_, afterSaving));
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), "Ошибка");
    }
    Refresh();
}

// With VAT in use the extended report is printed at once and the menu with the two choices is
// never opened.
void TExternalIncomeForm::PrintButtonClicked()
{
    if (editor_.Env().vatUsage) {
        PrintExtendedReport(false);
        return;
    }
    // popup wants screen coordinates: the point (0, height) of the button puts the menu right
    // under its left edge.
    printMenu->popup(printButton->mapToGlobal(QPoint(0, printButton->height())));
}

void TExternalIncomeForm::PrintExtendedReport(bool afterSaving)
{
    data::TMemTable& d = editor_.Details();
    // A line still open for editing is posted first, so that the check and the report read its
    // last values.
    if (d.State() != db::TDataSetState::dsBrowse) d.Post();
    // The lines are checked here only for a print asked from the open window. accept passes true
    // after OkButtonClick has succeeded, and the check is not repeated.
    if (!afterSaving && !editor_.CheckDetailsBeforeSave()) {
        Refresh();
        return;
    }
    try {
        os::TRegistry registry(os::RegRoot::CurrentUser);
        // The key is created when it is missing. When it cannot be opened, a null pointer goes to
        // the options step instead and the printing carries on.
        const bool open = registry.OpenKey(kSkladarUserKey, true);
        TExtendedPrintOptions options;
        if (!ChooseExtendedPrintOptions(printOptionsWindow, open ? &registry : nullptr, editor_.Env(), !afterSaving,
                                        options))
            return;
        // Depends on the chosen options, so the layout can be named only after the options window
        // has been accepted.
        const std::string layout = ExtendedReceiptLayout(options, editor_.Env().vatUsage);
        if (extendedTemplate && showReport)
            showReport(PrepareExtendedReceiptReport(extendedTemplate(layout), editor_, options, afterSaving));
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), "Ошибка");
    }
    Refresh();
}

// The order is fixed: the editor's OK step, then the offer to print, then the closing. A refused
// OK keeps the window open with a repaint. The errors caught and shown while printing do not stop
// the closing, as the document has already been accepted by then.
void TExternalIncomeForm::accept()
{
    if (historyShown_) {
        HistoryWindow().hide();
        historyShown_ = false;
    }
    if (!editor_.OkButtonClick()) {
        Refresh();
        return;
    }
    // From here on reject no longer asks whether to drop the changes.
    closingWithOk_ = true;
    if (prompts_.Confirm("Печатать документ?", "Подтвердите")) {
        if (editor_.Env().vatUsage)
            PrintExtendedReport(true);
        else
            Print(true);
    }
    QDialog::accept();
}

// Reached from the cancel button, from Esc by way of that button, and from the window's own close
// box, which QDialog turns into a reject. Returning without the base call keeps the window open; a
// read-only receipt closes without a question.
void TExternalIncomeForm::reject()
{
    if (!editor_.ReadOnly() && !closingWithOk_ &&
        !prompts_.Confirm(editor_.IsNewDocument() ? "Отменить создание прихода?" : "Отменить редактирование прихода?",
                          "Подтвердите"))
        return;
    QDialog::reject();
}

bool TExternalIncomeForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Not the default button: Enter walks the header.
        focusNextChild();
        return true;
    }
    // The number and note fields are not in this list, so Delete and Backspace work in them as
    // usual.
    const bool dateEditor = watched == createdAtEdit || watched == providerDocDTEdit || watched == invoiceDocDTEdit ||
                            watched == sourceDocDTEdit;
    if (dateEditor && (key == Qt::Key_Delete || key == Qt::Key_Backspace)) return true;
    return QDialog::eventFilter(watched, event);
}

void TExternalIncomeForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Accepted before the tests below, so an Esc that is then ignored, with a modifier or from a
    // cell's editor, does not travel on to the parent. QDialog never sees Esc either, as it would
    // reject at once.
    event->accept();
    if (event->modifiers() != Qt::NoModifier) return;
    // A cell's editor is a child of the grid's viewport, not of the grid directly, and the
    // ancestor test below relies on that.
    QWidget* focus = QApplication::focusWidget();
    // Esc in a line being edited (its cell editor holds the focus) belongs
    // to the line.
    if (focus && focus != grid && grid->viewport()->isAncestorOf(focus)) return;
    cancelButton->click();
}

void TExternalIncomeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (scanner_) scanner_->Start();
    const int minutes = editor_.Env().autoSaveMinutes;
    // The interval is in milliseconds: 5 minutes give 300000. Zero or less switches auto-saving
    // off. Read-only mode has to be set before the window is shown, since it is looked at only
    // here.
    if (minutes > 0 && !editor_.ReadOnly()) autoSaveTimer->start(minutes * 60000);
}

// Takes back what showEvent started. Both Ok and Cancel lead here, so the scanner and the timer
// need no stopping in accept or reject.
void TExternalIncomeForm::hideEvent(QHideEvent* event)
{
    if (scanner_) scanner_->Stop();
    autoSaveTimer->stop();
    if (historyShown_) {
        HistoryWindow().hide();
        historyShown_ = false;
    }
    // Either way of closing drops the auto-saves; a run that breaks off before the window is
    // hidden leaves them in place.
    if (editor_.Env().deleteAutoSaves) editor_.Env().deleteAutoSaves();
    QDialog::hideEvent(event);
}

// ---- entry points ----

void SetExtIncomeEnvSource(std::function<TExtIncomeEnv()> source) { EnvSource() = std::move(source); }

namespace {

bool RunReceipt(const std::function<void(TExternalIncomeForm&)>& prepare)
{
    // Declared before the form, which keeps a reference to it: locals are destroyed in reverse
    // order, so the prompts outlive the window.
    TQtExtIncomePrompts prompts;
    TExternalIncomeForm form(prompts, CurrentEnv(), QApplication::activeWindow());
    // The document is loaded before the first Refresh and before exec, so the first painting and
    // showEvent already find the lines and the read-only state.
    prepare(form);
    form.Refresh();
    return form.exec() == QDialog::Accepted;
}

}  // namespace

// Read-only mode is set while the window is still hidden, which keeps the auto-save timer off and
// hides the Ok and add buttons from the start.
void ShowExternalIncome(std::int32_t code)
{
    RunReceipt([code](TExternalIncomeForm& f) {
        f.Editor().LoadFromDB(code);
        f.Editor().SetReadOnly(true);
    });
}

// True only when the window was closed by a successful Ok; a cancel gives false.
bool EditExternalIncome(std::int32_t code)
{
    return RunReceipt([code](TExternalIncomeForm& f) { f.Editor().LoadFromDB(code); });
}

bool CreateExternalIncome()
{
    // Asked before any window is built. The ban covers new receipts only: viewing and editing a
    // stored one do not test it.
    if (CurrentEnv().disableExternalIncomings) return false;
    return RunReceipt([](TExternalIncomeForm& f) { f.Editor().NewDocument(); });
}

bool CreateExternalIncomeFromTemplate(const std::string& file)
{
    if (CurrentEnv().disableExternalIncomings) return false;
    return RunReceipt([file](TExternalIncomeForm& f) {
        // The new document is begun first and the draft is then loaded into it;
        // CreateExternalIncomeFromRequest keeps the same order.
        f.Editor().NewDocument();
        f.Editor().LoadFromDraftFile(file);
    });
}

void CreateExternalIncomeFromRequest(std::int32_t requestCode)
{
    if (CurrentEnv().disableExternalIncomings) return;
    RunReceipt([requestCode](TExternalIncomeForm& f) {
        f.Editor().NewDocument();
        f.Editor().LoadFromRequest(requestCode);
    });
}

// Works without the window, with the same prompts and environment. An abort on the way reads as
// not deleted; other exceptions go on to the caller.
bool DeleteExternalIncomeAsked(std::int32_t code)
{
    TQtExtIncomePrompts prompts;
    try {
        return DeleteExternalIncome(code, prompts, CurrentEnv());
    } catch (const rtl::EAbort&) {
        return false;
    }
}

}  // namespace warehouse::editors
