/*
 * Shows a ware's bar codes in a table dialog and turns clicks, scans and keys into calls on
 * logic_, which holds the rows, the single pending row and the rules. Fill rebuilds the grid from
 * logic_, and ReadPendingRow copies the open row's cells back, so typed text must be read before a
 * rebuild or it is lost. Refusals come back as TBarCodeStop and go through Stopped, which shows
 * them. Both Exec variants open logic_ first, then call Prepare, then run the dialog.
 */
#include "data/shop/ui/barcodes_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "data/shop/shop_storage.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"

namespace data::ui {
namespace {

QString U(const std::string& s) { return QString::fromStdString(s); }

// The order must match the header labels and the column count of 4 set in the constructor.
enum TColumn { ColUnit = 0, ColMultiplier, ColBarCode, ColLocal };

// clInfoBk for rows the user may change, $FFFF95 (BGR) for the others.
const QColor kEditable(0xFF, 0xFF, 0xE1);
// In BGR order $FFFF95 is blue FF, green FF, red 95; QColor takes red first, hence 95, FF, FF.
const QColor kReadOnly(0x95, 0xFF, 0xFF);

}  // namespace

TBarCodesForm::TBarCodesForm(TBarCodesContext context, std::vector<std::pair<std::int32_t, std::string>> units,
                             QWidget* parent)
    : QDialog(parent), logic_(std::move(context)), units_(std::move(units))
{
    // Only a default: showStop can be replaced, and the code that calls it accepts an empty one.
    showStop = [](const std::string& text, const std::string& caption) { core::ShowError(text, caption); };
    setMinimumSize(470, 144);
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    layout->addWidget(title_);
    grid_ = new QTableWidget(0, 4, this);
    grid_->setHorizontalHeaderLabels({U("Единица измерения"), U("Коэффициент"), U("Штрих-код/GTIN"), U("Локальный")});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(ColUnit, 160);
    grid_->setColumnWidth(ColBarCode, 220);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(grid_, 1);
    auto* nav = new QHBoxLayout;
    auto button = [this, nav](const char* text, void (TBarCodesForm::*run)()) {
        auto* b = new QPushButton(U(text), this);
        // Dialog buttons are auto-default in Qt, so Enter could press one of these. Only OK keeps
        // that property.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, run);
        nav->addWidget(b);
        return b;
    };
    insert_ = button("+", &TBarCodesForm::InsertRow);
    delete_ = button("−", &TBarCodesForm::DeleteRow);
    edit_ = button("Изменить", &TBarCodesForm::EditRow);
    // Built by hand because the helper takes pointers to void methods, and PostRow returns bool.
    post_ = new QPushButton(U("✓"), this);
    post_->setAutoDefault(false);
    connect(post_, &QPushButton::clicked, this, [this] { PostRow(); });
    nav->addWidget(post_);
    cancel_ = button("✗", &TBarCodesForm::CancelRow);
    nav->addStretch(1);
    ok_ = new QPushButton(U("OK"), this);
    auto* close = new QPushButton(U("Отмена"), this);
    close->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &TBarCodesForm::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    nav->addWidget(ok_);
    nav->addWidget(close);
    layout->addLayout(nav);
    resize(560, 300);
}

bool TBarCodesForm::Exec(const std::string& wareName, std::int32_t wareCode, const std::string& scannedCode,
                         std::int32_t unitCode, std::int32_t markTypeCode)
{
    logic_.Open(wareCode, wareName, scannedCode, unitCode, markTypeCode);
    Prepare();
    return exec() == QDialog::Accepted;
}

// The list is both input and output: it fills the rows at the start and is replaced only on OK, so
// after a cancel the caller's list is as it was.
bool TBarCodesForm::ExecForNewWare(const std::string& wareName, std::int32_t markTypeCode,
                                   std::vector<TWareBarCode>& list, std::int32_t unitCode)
{
    logic_.OpenForNewWare(wareName, list, unitCode, markTypeCode);
    Prepare();
    if (exec() != QDialog::Accepted)
        return false;
    list = logic_.NewWareList();
    return true;
}

// Sets up what depends on the opened ware and the user's rights, so it must run after logic_ is
// opened. The insert, delete and edit buttons are set only here; Fill updates just the post and
// cancel buttons.
void TBarCodesForm::Prepare()
{
    setWindowTitle(U(logic_.Caption()));
    title_->setText(U(logic_.Title()));
    title_->setVisible(!logic_.Title().empty());
    grid_->setColumnHidden(ColLocal, !logic_.LocalColumnVisible());
    insert_->setEnabled(logic_.CanInsert());
    delete_->setEnabled(logic_.CanDelete());
    edit_->setEnabled(logic_.CanEdit());
    Fill();
}

// Rebuilds all cells and unit boxes from logic_. Only the pending row gets an enabled unit box and
// editable cells; the others can merely be selected.
void TBarCodesForm::Fill()
{
    filling_ = true;
    const auto& rows = logic_.Rows();
    grid_->clearContents();
    grid_->setRowCount(static_cast<int>(rows.size()));
    const auto pending = logic_.Pending();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TBarCodeRow& r = rows[i];
        const int row = static_cast<int>(i);
        const bool open = pending && *pending == i;
        const QColor colour = logic_.RowLooksEditable(i) ? kEditable : kReadOnly;
        auto* unit = new QComboBox(grid_);
        for (const auto& [code, name] : units_)
            unit->addItem(U(name), code);
        // A unit code missing from units_ gives index -1, which leaves the box blank instead of
        // showing a wrong unit.
        unit->setCurrentIndex(unit->findData(r.UnitCode));
        unit->setEnabled(open);
        grid_->setCellWidget(row, ColUnit, unit);
        auto cell = [&](int column, const QString& text) {
            auto* item = new QTableWidgetItem(text);
            Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
            if (open)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            item->setBackground(colour);
            grid_->setItem(row, column, item);
            return item;
        };
        cell(ColMultiplier, QString::number(r.Multiplier));
        cell(ColBarCode, U(r.BarCode));
        QTableWidgetItem* local = cell(ColLocal, QString());
        // Replaces the flags set by cell: this column is a check box, so even in the open row its
        // text must not be editable.
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (open && !logic_.LocalColumnReadOnly())
            flags |= Qt::ItemIsUserCheckable;
        local->setFlags(flags);
        local->setCheckState(r.DontPropagate ? Qt::Checked : Qt::Unchecked);
    }
    if (pending)
        grid_->setCurrentCell(static_cast<int>(*pending), ColBarCode);
    post_->setEnabled(pending.has_value());
    cancel_->setEnabled(pending.has_value());
    filling_ = false;
}

// Copies the open row's cells into logic_. With no pending row it does nothing, so callers need
// not check first.
void TBarCodesForm::ReadPendingRow()
{
    const auto pending = logic_.Pending();
    if (!pending)
        return;
    const int row = static_cast<int>(*pending);
    TBarCodeRow& r = logic_.PendingRow();
    // A blank box means the unit was not in the list; the row then keeps the code it had.
    if (auto* unit = qobject_cast<QComboBox*>(grid_->cellWidget(row, ColUnit)); unit && unit->currentIndex() >= 0)
        r.UnitCode = unit->currentData().toInt();
    bool ok = false;
    const double multiplier = grid_->item(row, ColMultiplier)->text().replace(',', '.').toDouble(&ok);
    r.Multiplier = ok ? multiplier : 0;
    r.BarCode = grid_->item(row, ColBarCode)->text().toStdString();
    r.DontPropagate = grid_->item(row, ColLocal)->checkState() == Qt::Checked;
}

// Tells whether logic_ refused the action. A stop with an empty text still counts and returns
// true, but shows no message.
bool TBarCodesForm::Stopped(const std::optional<TBarCodeStop>& stop)
{
    if (!stop)
        return false;
    if (!stop->Text.empty() && showStop)
        showStop(stop->Text, stop->Caption);
    return true;
}

void TBarCodesForm::InsertRow()
{
    // Only one row can be open, so the current one is posted first; if that is refused, no new row
    // is added.
    if (logic_.Pending() && !PostRow())
        return;
    logic_.Append();
    Fill();
}

void TBarCodesForm::EditRow()
{
    if (logic_.Pending() && !PostRow())
        return;
    const int row = grid_->currentRow();
    if (row < 0)
        return;
    Stopped(logic_.Edit(static_cast<std::size_t>(row)));
    Fill();
}

void TBarCodesForm::DeleteRow()
{
    const int row = grid_->currentRow();
    if (row < 0)
        return;
    Stopped(logic_.Delete(static_cast<std::size_t>(row)));
    Fill();
}

// Returns true when the row was accepted. The grid is rebuilt either way, which is why the cells
// are read first.
bool TBarCodesForm::PostRow()
{
    ReadPendingRow();
    const bool stopped = Stopped(logic_.Post());
    Fill();
    return !stopped;
}

// The cells are deliberately not read here: what was typed is dropped with the rebuild.
void TBarCodesForm::CancelRow()
{
    logic_.Cancel();
    Fill();
}

void TBarCodesForm::Scan(const std::string& scanned)
{
    // A scan may arrive in the middle of typing, so the open row is saved into logic_ before the
    // rebuild below.
    ReadPendingRow();
    const auto result = logic_.Scan(scanned);
    Stopped(result.Stop);
    Fill();
    // Must follow Fill, which clears the selection and puts the cursor on the pending row.
    if (result.Row)
        grid_->setCurrentCell(static_cast<int>(*result.Row), ColBarCode);
}

// The dialog closes only when logic_ accepts the whole list; after a stop or an exception it stays
// open with the rows still there.
void TBarCodesForm::accept()
{
    ReadPendingRow();
    try {
        if (Stopped(logic_.Accept())) {
            Fill();
            return;
        }
    } catch (const std::exception& e) {
        // Nothing was written: the transaction went back.
        if (showStop)
            showStop(std::string("Не удалось сохранить штрих-коды: ") + e.what(), "Ошибка");
        Fill();
        return;
    }
    QDialog::accept();
}

// Escape works in two steps: with a row open it only cancels that row, and the next press closes
// the dialog. Without this the first press would close it at once.
void TBarCodesForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (logic_.Pending()) {
            CancelRow();
            return;
        }
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void EditStationBarcodes(db::IDeskConnection& connection, TShopEventLog* eventLog, bool mainStore,
                         const std::string& wareName, std::int32_t wareCode, QWidget* parent)
{
    // The form reaches the adapter through a plain pointer in the context. Declared before the
    // form, it is destroyed after it, and Exec returns only when the dialog is closed.
    TDeskShopStorageAdapter adapter(connection);
    TBarCodesContext context;
    context.Db = &adapter;
    context.EventLog = eventLog;
    context.Rights = TBarCodeRights::All();
    context.MainStore = mainStore;
    context.Variant = TBarCodesVariant::Station();
    // The last argument of core::Confirm has the opposite sense, so defaultYes is negated.
    context.Confirm = [](const std::string& q, bool defaultYes) { return core::Confirm(q, "Подтвердите", !defaultYes); };
    std::vector<std::pair<std::int32_t, std::string>> units;
    for (const auto& r : connection.Query("SELECT Code, Name FROM UnitDict ORDER BY Code").Rows)
        units.emplace_back(rtl::VarToInt(r[0]), rtl::VarToStr(r[1]));
    TBarCodesForm form(context, units, parent);
    form.Exec(wareName, wareCode, {}, -1, 0);
}

}  // namespace data::ui
