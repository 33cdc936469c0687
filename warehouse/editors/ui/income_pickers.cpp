/*
 * Two modal windows for working with supplier receipts: one chooses a receipt, the other ticks
 * lines of a given receipt. The receipt window loads rows for a period and ware, narrows them by
 * supplier in memory, and leaves the chosen row in its result for the caller to read after exec().
 * The line window loads its rows once in the constructor, and typed codes and scanned barcodes
 * both end in the same tick on a grid row. In both windows a grid row number is also the index
 * into the vector behind it, so the two must be filled in the same order. The free functions at
 * the end run the line window and install or remove the receipt picker behind the shared picker
 * interface.
 */
#include "warehouse/editors/ui/income_pickers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/money/marking_codes.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/editors/ui/receipt_forms.h"
#include "warehouse/shell/income_doc_picker_seam.h"
#include "warehouse/shell/period_prompter.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse::editors {

namespace {

QString PkQ(const std::string& s) { return QString::fromStdString(s); }

// Builds a new window for each request, so no filter or selection carries over from one call to
// the next; only the supplier source persists.
class TIncomePickerImpl final : public IIncomeDocPicker {
public:
    TSupplierSource suppliers;
    bool Available() const override { return true; }
    std::optional<TIncomeDocChoice> SelectIncomeDoc(int mode, std::int32_t locate, std::int32_t wareFilter) override
    {
        // A mode outside 1 to 3 falls back to 3, so 0 and 7 both open the window in mode 3.
        TWareComingSelect w(static_cast<TComingSelectMode>(mode < 1 || mode > 3 ? 3 : mode), suppliers);
        w.SetLocate(locate);
        // A negative ware code means no filter. The filter is set before Load() so that the first
        // query already uses it.
        if (wareFilter >= 0)
            w.SetWareCodeFilter(wareFilter);
        w.Load();
        // Acceptance alone is not enough: a negative code also counts as nothing chosen.
        if (w.exec() != QDialog::Accepted || w.Result().code < 0)
            return std::nullopt;
        return TIncomeDocChoice{w.Result().code, w.Result().divisor, w.Result().wholeValues};
    }
};

// The picker is created on first use and lives until the program ends, so the pointer given to
// SetIncomeDocPicker does not dangle while windows come and go.
TIncomePickerImpl& PkImpl()
{
    static TIncomePickerImpl impl;
    return impl;
}

}  // namespace

// Only builds and connects the widgets; no receipts are read here. The caller sets the located
// code and the ware filter, then calls Load(), then exec().
TWareComingSelect::TWareComingSelect(TComingSelectMode mode, TSupplierSource suppliers, QWidget* parent)
    : QDialog(parent), mode_(mode), supplierSource_(std::move(suppliers))
{
    // A name of its own among the documents' dialogs, plain QDialogs all:
    // the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TWareComingSelect"));
    setWindowTitle(PkQ(ComingSelectCaption(mode)));
    setMinimumSize(427, 250);
    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    period_ = new QPushButton(QString::fromUtf8("Период"), this);
    bar->addWidget(period_);
    auto* filter = new QGroupBox(QString::fromUtf8("Фильтр"), this);
    auto* fl = new QHBoxLayout(filter);
    fl->addWidget(new QLabel(QString::fromUtf8("по товару"), filter));
    wareEdit_ = new QLineEdit(filter);
    wareEdit_->setReadOnly(true);
    fl->addWidget(wareEdit_);
    auto* pickWare = new QPushButton(QString::fromUtf8("..."), filter);
    pickWare->setToolTip(QString::fromUtf8("Выбор товара в фильтр"));
    // Visibility is decided once, while the window is built. The click handler asks for the
    // catalogue again and treats a null one as nothing picked.
    pickWare->setVisible(WareCatalog() != nullptr);
    fl->addWidget(pickWare);
    connect(pickWare, &QPushButton::clicked, this, [this] {
        IWareCatalog* catalog = WareCatalog();
        const std::int32_t ware = catalog ? catalog->PickFromWareCatalog(wareFilter_) : -1;
        if (ware >= 0) {
            SetWareCodeFilter(ware);
            Reload();
        }
    });
    resetWare_ = new QPushButton(QString::fromUtf8("x"), filter);
    resetWare_->setToolTip(QString::fromUtf8("Сброс фильтра по товару"));
    fl->addWidget(resetWare_);
    fl->addWidget(new QLabel(QString::fromUtf8("по поставщику"), filter));
    partners_ = new QComboBox(filter);
    fl->addWidget(partners_);
    bar->addWidget(filter, 1);
    top->addLayout(bar);
    grid_ = new QTableWidget(0, 3, this);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("Дата/время создания"), QString::fromUtf8("№ документа"),
                                      QString::fromUtf8("Поставщик")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setStretchLastSection(true);
    top->addWidget(grid_, 1);
    qtyPanel_ = new QWidget(this);
    auto* ql = new QHBoxLayout(qtyPanel_);
    ql->addWidget(new QLabel(QString::fromUtf8("Кол-во к перемещению =  кол-во по накладной /"), qtyPanel_));
    divisor_ = new QSpinBox(qtyPanel_);
    // The lower bound of 1 keeps zero out of the division shown in the label.
    divisor_->setRange(1, 99);
    divisor_->setValue(1);
    ql->addWidget(divisor_);
    whole_ = new QCheckBox(QString::fromUtf8("целое значение"), qtyPanel_);
    ql->addWidget(whole_);
    qtyPanel_->setVisible(ComingSelectShowsQuantityPanel(mode));
    top->addWidget(qtyPanel_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_ = new QPushButton(QString::fromUtf8("Выбрать"), this);
    cancel_ = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    top->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, [this] { Choose(); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { Choose(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Clears the result before closing, so that a cancelled window does not report a receipt.
        result_ = TComingSelectResult{};
        reject();
    });
    // A change of supplier only filters the rows already loaded; the ware and the period need a
    // new query through Reload().
    connect(partners_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { Show(); });
    connect(resetWare_, &QPushButton::clicked, this, [this] {
        wareFilter_ = -1;
        wareEdit_->clear();
        Reload();
    });
    connect(period_, &QPushButton::clicked, this, [this] {
        // The bounds are remembered before the prompt, because the prompter is shared and Execute
        // may change them. The query is repeated only if the prompt was confirmed and at least one
        // bound moved.
        const double b = PeriodPrompter().PeriodBegin().Value(), e = PeriodPrompter().PeriodEnd().Value();
        if (PeriodPrompter().Execute("Период", false, false) &&
            (b != PeriodPrompter().PeriodBegin().Value() || e != PeriodPrompter().PeriodEnd().Value()))
            Reload();
        grid_->setFocus();
    });
}

// Stores the filter and shows it as "code: name", without querying receipts; the caller follows
// with Load() or Reload(). With no shop storage the name stays empty, so ware 15 reads "15: ".
void TWareComingSelect::SetWareCodeFilter(std::int32_t wareCode)
{
    wareFilter_ = wareCode;
    std::string name;
    if (data::TShopStorage* s = data::ShopStorageOrNull())
        name = data::TextOf(s->SelectValue("select Name from Wares where Code = ?", {wareCode}));
    wareEdit_->setText(PkQ(std::to_string(wareCode) + ": " + name));
}

void TWareComingSelect::Load()
{
    suppliers_.clear();
    // Filling the box changes its current index, which would run Show() against a half-built
    // supplier list. Signals stay blocked until the list is complete, and Reload() then draws the
    // grid once.
    partners_->blockSignals(true);
    partners_->clear();
    partners_->addItem(QString::fromUtf8("Все поставщики"));
    if (supplierSource_)
        suppliers_ = supplierSource_();
    for (const auto& s : suppliers_)
        partners_->addItem(PkQ(s.second));
    partners_->setCurrentIndex(0);
    partners_->blockSignals(false);
    Reload();
    grid_->setFocus();
    // Must follow Reload(), since Show() selects the last row by itself. If the located receipt is
    // not among the shown rows, that default selection stays.
    if (locate_ > 0)
        for (int i = 0; i < static_cast<int>(shown_.size()); ++i)
            if (shown_[static_cast<std::size_t>(i)].code == locate_)
                grid_->selectRow(i);
}

void TWareComingSelect::Reload()
{
    period_->setText(PkQ("Период: " + PeriodPrompter().PeriodStr()));
    // Both bounds stay empty when no period is set, which passes the query no date limits.
    std::optional<rtl::TDateTime> from, to;
    if (PeriodPrompter().PeriodType() != ptNotSet) {
        from = PeriodPrompter().PeriodBegin();
        to = PeriodPrompter().PeriodEnd();
    }
    all_ = LoadComings(mode_, wareFilter_, from, to);
    Show();
}

// Rebuilds shown_ and the grid from all_, keeping row i equal to shown_[i]; Choose() and the
// locating loop in Load() rely on this.
void TWareComingSelect::Show()
{
    const int index = partners_->currentIndex();
    std::optional<std::int32_t> partner;
    // Item 0 of the box stands for all suppliers, so the list is shifted by one: index 2 means
    // suppliers_[1]. Index 0, or -1 for an empty box, leaves the filter unset.
    if (index > 0 && index <= static_cast<int>(suppliers_.size()))
        partner = suppliers_[static_cast<std::size_t>(index - 1)].first;
    shown_ = FilterByPartner(all_, partner);
    grid_->setRowCount(static_cast<int>(shown_.size()));
    for (int i = 0; i < static_cast<int>(shown_.size()); ++i) {
        const TComingRow& r = shown_[static_cast<std::size_t>(i)];
        // A partner that is not in the supplier list leaves the cell blank; the receipt is still
        // shown.
        std::string name;
        for (const auto& s : suppliers_)
            if (s.first == r.partnerCode)
                name = s.second;
        grid_->setItem(i, 0, new QTableWidgetItem(PkQ(rtl::DateTimeToStr(r.createdAt))));
        grid_->setItem(i, 1, new QTableWidgetItem(PkQ(r.no)));
        grid_->setItem(i, 2, new QTableWidgetItem(PkQ(name)));
    }
    // The creation time and the caption above it on one line each.
    grid_->resizeColumnsToContents();
    // Preselects the last row so that the choose button works at once; an empty list has nothing
    // to select.
    if (!shown_.empty())
        grid_->selectRow(static_cast<int>(shown_.size()) - 1);
}

// Serves both the button and the double click. Without a valid current row the window stays open
// and the result is untouched; otherwise the result is filled before accept() ends exec().
void TWareComingSelect::Choose()
{
    const int row = grid_->currentRow();
    if (row < 0 || row >= static_cast<int>(shown_.size()))
        return;
    result_.code = shown_[static_cast<std::size_t>(row)].code;
    result_.codeText = std::to_string(result_.code);
    result_.divisor = divisor_->value();
    result_.wholeValues = whole_->isChecked();
    accept();
}

// The wares of one barcode are chosen for the receipt's line picker.
constexpr int kLinePickerBarcodeKind = 6;

// Loads the receipt's lines once and builds one grid row for each, in the order of rows_. The
// ticks live only in the grid's check boxes, and Ticked() reads them back from there.
TSelectWaresFromComingFrm::TSelectWaresFromComingFrm(std::int32_t receiptCode, QWidget* parent) : QDialog(parent)
{
    // A name of its own among the documents' dialogs, plain QDialogs all:
    // the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TSelectWaresFromComingFrm"));
    setWindowTitle(QString::fromUtf8("Выбор позиций приходной накладной"));
    rows_ = LoadComingLines(receiptCode);
    auto* top = new QVBoxLayout(this);
    auto* find = new QGroupBox(QString::fromUtf8("поиск по коду"), this);
    auto* fl = new QHBoxLayout(find);
    code_ = new QLineEdit(find);
    auto* btnFind = new QPushButton(QString::fromUtf8("Выбрать"), find);
    fl->addWidget(code_);
    fl->addWidget(btnFind);
    top->addWidget(find);
    grid_ = new QTableWidget(static_cast<int>(rows_.size()), 4, this);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("Код"), QString::fromUtf8("Наименование"),
                                      QString::fromUtf8("Количество"), QString::fromUtf8("Выбрано")});
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const auto& r = rows_[static_cast<std::size_t>(i)];
        auto* code = new QTableWidgetItem(QString::number(r.code));
        code->setFlags(code->flags() & ~Qt::ItemIsEditable);
        auto* name = new QTableWidgetItem(PkQ(r.name));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        auto* amount = new QTableWidgetItem(QString::number(r.amount, 'g', 10));
        amount->setFlags(amount->flags() & ~Qt::ItemIsEditable);
        auto* tick = new QTableWidgetItem;
        // Setting the flags outright leaves out editing: the cell can be ticked but not typed
        // into.
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        tick->setCheckState(Qt::Unchecked);
        grid_->setItem(i, 0, code);
        grid_->setItem(i, 1, name);
        grid_->setItem(i, 2, amount);
        grid_->setItem(i, 3, tick);
    }
    // The tick column is the one the user must reach: every column and its
    // caption read whole, and the window opens wide enough for all of them.
    grid_->resizeColumnsToContents();
    top->addWidget(grid_, 1);
    // Adds up the row header, the frame, a 24 pixel allowance and the columns. With a header of
    // 20, a frame of 1 and columns of 400 this gives 20 + 2 + 24 + 400 = 446; the next 24 make
    // 470, so the minimum of 480 applies.
    int columnsWidth = grid_->verticalHeader()->sizeHint().width() + 2 * grid_->frameWidth() + 24;
    for (int c = 0; c < grid_->columnCount(); ++c) columnsWidth += grid_->columnWidth(c);
    resize(std::max(columnsWidth + 24, 480), 360);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QString::fromUtf8("OK"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отменить"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnFind, &QPushButton::clicked, this, [this] { FindTyped(code_->text()); });
    connect(code_, &QLineEdit::returnPressed, this, [this] { FindTyped(code_->text()); });
    // Without a program-wide barcode holder scanner_ stays null, hence the checks in showEvent and
    // hideEvent. An EAbort from a scan is swallowed here, which drops that scan and keeps the
    // window running.
    if (TBarCodeHolder* holder = ProgramBarCodeHolder())
        scanner_ = std::make_unique<TBarCodeScanner>(*holder, [this](const std::string& barcode) {
            try {
                InputBarcode(barcode);
            } catch (const rtl::EAbort&) {
            }
        });
}

TSelectWaresFromComingFrm::~TSelectWaresFromComingFrm() = default;

// Scans are taken only while the window is visible: started after the base class has handled
// showing, and stopped before it handles hiding.
void TSelectWaresFromComingFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (scanner_) scanner_->Start();
}

void TSelectWaresFromComingFrm::hideEvent(QHideEvent* event)
{
    if (scanner_) scanner_->Stop();
    QDialog::hideEvent(event);
}

bool TSelectWaresFromComingFrm::FindTyped(const QString& text)
{
    // The check must come before the conversion, because std::stoi throws on text that is not a
    // number or does not fit an int.
    if (const auto error = TypedWareCodeError(text.toStdString())) {
        QMessageBox::critical(this, QString::fromUtf8("Ошибка"), PkQ(*error));
        return false;
    }
    return SelectCode(std::stoi(text.trimmed().toStdString()));
}

// Turns a scan into a ware code and ticks its line. Returns false without a message of its own
// when no ware is found or the choice among several is declined; a ware absent from the receipt is
// reported by SelectCode().
bool TSelectWaresFromComingFrm::InputBarcode(const std::string& scanned)
{
    // A marking code reaches its GTIN; a code without one aborts with its
    // own message.
    const std::string barcode = core::GetBarCodeOrGTIN(scanned);
    std::pair<std::int32_t, bool> found{-1, false};
    // A lookup function set on the window takes the place of the storage query.
    if (findWareByBarcode) {
        found = findWareByBarcode(barcode);
    } else {
        std::int32_t unit = -1;
        double multiplier = 1;
        if (!data::ParaStorage().FindWareByBarCode(barcode, found.first, unit, multiplier, found.second))
            found.first = -1;
    }
    if (found.first < 0) return false;
    if (found.second) {
        // The multiplier is needed only for the call. A scan ticks a line and does not change its
        // amount.
        double multiplier = 1;
        if (!PickMultBarcodeWare(barcode, found.first, multiplier, kLinePickerBarcodeKind, false)) return false;
    }
    return SelectCode(found.first);
}

// Ticks the first line with this code and moves the cursor to it. Repeating a code leaves the line
// ticked rather than toggling it, so scanning the same ware twice does no harm.
bool TSelectWaresFromComingFrm::SelectCode(std::int32_t code)
{
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        if (rows_[static_cast<std::size_t>(i)].code == code) {
            grid_->item(i, 3)->setCheckState(Qt::Checked);
            grid_->setCurrentCell(i, 3);
            return true;
        }
    const std::string name = data::TextOf(data::ParaStorage().SelectValue("select Name from Wares where Code = ?", {code}));
    QMessageBox::critical(this, QString::fromUtf8("Ошибка"), PkQ(WareMissingFromReceiptText(name)));
    return false;
}

// Maps ware codes to amounts taken from rows_, not from the rounded text in the grid. The map
// holds one entry per code, and a later ticked row replaces an earlier one with the same code.
std::map<std::int32_t, double> TSelectWaresFromComingFrm::Ticked() const
{
    std::map<std::int32_t, double> out;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        if (grid_->item(i, 3)->checkState() == Qt::Checked)
            out[rows_[static_cast<std::size_t>(i)].code] = rows_[static_cast<std::size_t>(i)].amount;
    return out;
}

// An empty map means either that the window was cancelled or that it was confirmed with nothing
// ticked; the caller cannot tell these apart.
std::map<std::int32_t, double> SelectWares(std::int32_t receiptCode, QWidget* parent)
{
    TSelectWaresFromComingFrm form(receiptCode, parent);
    if (form.exec() != QDialog::Accepted)
        return {};
    return form.Ticked();
}

void RegisterIncomeDocPicker(TSupplierSource suppliers)
{
    // The source is stored before the picker is published, so a window opened through it finds the
    // suppliers. Calling this again replaces the source for windows opened later.
    PkImpl().suppliers = std::move(suppliers);
    SetIncomeDocPicker(&PkImpl());
}

void UnregisterIncomeDocPicker()
{
    // Removes the picker only if it is the one currently installed, so a different picker set in
    // the meantime stays in place.
    if (&IncomeDocPicker() == &PkImpl())
        SetIncomeDocPicker(nullptr);
}

}  // namespace warehouse::editors
