/*
 * Asks the operator for the account of a statement payment and turns it into a payment code.
 * SelectStatementPaymentWindow picks one of two windows by a program option: a list of clients and
 * accounts with a number field, or a step by step choice by client, car and waybill. In both, the
 * selection object holds the state; the window passes keys and clicks to it and then draws itself
 * again from it. The selection must be loaded before its window is built, because the constructors
 * already show its contents.
 */
#include "station/data/ui/statement_forms.h"

#include <QApplication>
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
#include "core/base/runtime/program_options.h"
#include "core/ui/touch_dialogs.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "station/data/accounts.h"
#include "station/data/station_data.h"
#include "station/ui/window_placement.h"

namespace station::ui {

namespace {

// A read-only grid where whole rows are selected, one at a time. It starts without rows; an empty
// title list also leaves it without columns, which the caller then sets.
QTableWidget* Grid(QWidget* parent, const char* name, const QStringList& titles)
{
    auto* grid = new QTableWidget(0, titles.size(), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(titles);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// The row must already exist, so callers set the row count first. The grid owns the new items and
// deletes the ones they replace.
void SetRow(QTableWidget* grid, int row, const QStringList& cells, bool grey = false)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        if (grey) item->setForeground(Qt::gray);
        grid->setItem(row, c, item);
    }
}

// A finished step's panel is bold on the button face; the current one
// plain on the window colour.
void MarkPanel(QLabel* panel, bool finished)
{
    QFont f = panel->font();
    f.setBold(finished);
    panel->setFont(f);
    panel->setBackgroundRole(finished ? QPalette::Button : QPalette::Base);
}

}  // namespace

void TStatementDialogBoxes::Bell() { QApplication::beep(); }
void TStatementDialogBoxes::Error(const std::string& text) { core::ShowError(text, "Ошибка"); }
bool TStatementDialogBoxes::Confirm(const std::string& text, const std::string& caption, bool large)
{
    return large ? core::WConfirm(text, caption, false) : core::Confirm(text, caption);
}
bool TStatementDialogBoxes::InputWaybill(std::string& waybill)
{
    return core::DialogService().InputQuery("Путевой лист", "Введите номер путевого листа", waybill, false);
}

// ---- the selector ----

TListPaymentSelector::TListPaymentSelector(station::TListPaymentSelection& selection,
                                           station::IStatementDialogs& dialogs, std::int32_t currentCode,
                                           QWidget* parent)
    : QDialog(parent),
      selection_(selection),
      dialogs_(dialogs),
      codeEdit_(new QLineEdit(this)),
      clients_(Grid(this, "ClientListGrid", {"Организация"})),
      accounts_(Grid(this, "AccountGrid", {"Код", "Наименование", "Госномер"})),
      ok_(new QPushButton("О&К", this))
{
    setObjectName("ListPaymentSelector");
    setWindowTitle(QString::fromStdString(selection_.Caption()));
    codeEdit_->setObjectName("codeEdit");
    ok_->setObjectName("BitBtn1");
    auto* cancel = new QPushButton("О&тмена", this);
    cancel->setObjectName("BitBtn2");
    auto* grids = new QHBoxLayout;
    grids->addWidget(clients_, 1);
    grids->addWidget(accounts_, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Счет:", this));
    bottom->addWidget(codeEdit_);
    bottom->addStretch();
    bottom->addWidget(ok_);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grids);
    layout->addLayout(bottom);
    // setText does not raise textEdited, so neither this preset nor the later clear() of the field
    // counts as typing and runs NumberTyped.
    codeEdit_->setText(QString::fromStdString(selection_.Preset(currentCode)));
    codeEdit_->selectAll();
    ShowClients();
    codeEdit_->installEventFilter(this);
    accounts_->installEventFilter(this);
    // The typed text can move the current client and account, so both grids are drawn again.
    connect(codeEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        selection_.NumberTyped(text.toStdString());
        ShowClients();
    });
    // moving_ tells the operator's moves from those made while a grid is being filled. Without it,
    // filling would write passing rows back into the selection.
    connect(clients_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (moving_) return;
        selection_.SetCurrentClient(row);
        ShowAccounts();
    });
    connect(accounts_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (moving_) return;
        // Moving through the accounts by hand leaves the typed number.
        selection_.SetCurrentAccount(row);
        codeEdit_->clear();
    });
    // The first click of the pair may have cleared the number through the handler above. It is put
    // back here because TryAccept passes the text of the field.
    connect(accounts_, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        selection_.SetCurrentAccount(row);
        const auto list = selection_.Accounts();
        // The row comes from the grid and the list from the selection, so the row is checked
        // against the list before use.
        if (row >= 0 && row < static_cast<int>(list.size()))
            codeEdit_->setText(QString::number(list[static_cast<std::size_t>(row)].number));
        TryAccept();
    });
    connect(ok_, &QPushButton::clicked, this, &TListPaymentSelector::TryAccept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    RestoreWindowPlacement(*this, "ListPaymentSelector");
    RestoreColumnWidths(*clients_, "ListPaymentSelector.ClientList");
    RestoreColumnWidths(*accounts_, "ListPaymentSelector.AccountList");
    codeEdit_->setFocus();
}

// Draws the clients and then the accounts of the current one. Both grids take their current row
// from the selection, not the other way round.
void TListPaymentSelector::ShowClients()
{
    moving_ = true;
    const auto& clients = selection_.Clients();
    clients_->setRowCount(static_cast<int>(clients.size()));
    for (std::size_t i = 0; i < clients.size(); ++i)
        SetRow(clients_, static_cast<int>(i), {QString::fromStdString(clients[i].name)});
    clients_->setCurrentCell(selection_.CurrentClient(), 0);
    moving_ = false;
    // Called after moving_ is lowered, because ShowAccounts raises and lowers the same flag;
    // called earlier, it would end the guard too soon.
    ShowAccounts();
}

// Fills the accounts of the current client, blocked ones in grey. They can still be made current;
// what becomes of them is left to Accept.
void TListPaymentSelector::ShowAccounts()
{
    moving_ = true;
    const auto list = selection_.Accounts();
    accounts_->setRowCount(static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        SetRow(accounts_, static_cast<int>(i),
               {QString::number(list[i].number), QString::fromStdString(list[i].name),
                QString::fromStdString(list[i].car)},
               list[i].blocked);
    accounts_->setCurrentCell(selection_.CurrentAccount(), 0);
    moving_ = false;
}

// OK, Enter and the double click all end here. A refusal from Accept leaves the window open.
void TListPaymentSelector::TryAccept()
{
    if (selection_.Accept(codeEdit_->text().toStdString(), dialogs_)) accept();
}

// Sees the keys of the number field and the account grid before they do. Returning true uses the
// key up; the rest go on to the widget.
bool TListPaymentSelector::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Moving through the grid has cleared the field, so Enter first copies the number of the
        // current row into it. With no current row the field goes to Accept as it stands.
        if (watched == accounts_) {
            const int row = accounts_->currentRow();
            const auto list = selection_.Accounts();
            if (row >= 0 && row < static_cast<int>(list.size()))
                codeEdit_->setText(QString::number(list[static_cast<std::size_t>(row)].number));
        }
        TryAccept();
        // The key ends here; passed on, it could also press the dialog's default button and accept
        // twice.
        return true;
    }
    // From here on the rules are for the number field; the account grid keeps its own keys.
    if (watched != codeEdit_) return QDialog::eventFilter(watched, event);
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    // Digits and Backspace edit the number; anything else rings.
    const bool digit = key->text().size() == 1 && key->text()[0].isDigit();
    const bool edit = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Left ||
                      key->key() == Qt::Key_Right || key->key() == Qt::Key_Home || key->key() == Qt::Key_End;
    // Keys that bring no text, such as Shift, pass without a bell. Delete and Backspace may bring
    // a control character, so they are named above.
    if (!digit && !edit && !key->text().isEmpty()) {
        dialogs_.Bell();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The dialog is hidden after OK as well as Cancel, so the layout is kept either way. The names
// must be those the constructor restores from.
void TListPaymentSelector::hideEvent(QHideEvent* event)
{
    SaveWindowPlacement(*this, "ListPaymentSelector");
    SaveColumnWidths(*clients_, "ListPaymentSelector.ClientList");
    SaveColumnWidths(*accounts_, "ListPaymentSelector.AccountList");
    QDialog::hideEvent(event);
}

// ---- the choice by client ----

TListByClientSelectForm::TListByClientSelectForm(station::TListByClientSelection& selection,
                                                 station::IStatementDialogs& dialogs, const QString& caption,
                                                 QWidget* parent)
    : QDialog(parent),
      selection_(selection),
      dialogs_(dialogs),
      org_(new QLabel(this)),
      car_(new QLabel(this)),
      waybill_(new QLabel(this)),
      carLabel_(new QLabel("Госномер А/М:", this)),
      waybillLabel_(new QLabel("Путевой лист:", this)),
      grid_(Grid(this, "selectGrid", {}))
{
    setWindowTitle(caption);
    org_->setObjectName("orgEdit");
    car_->setObjectName("carEdit");
    waybill_->setObjectName("waybillEdit");
    // The background role set by MarkPanel shows only on a label that fills its own background.
    for (QLabel* panel : {org_, car_, waybill_}) {
        panel->setAutoFillBackground(true);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->installEventFilter(this);
    }
    // Without focus the grid takes no keys, and typing, Tab included, reaches keyPressEvent of the
    // dialog.
    grid_->setFocusPolicy(Qt::NoFocus);
    auto* form = new QFormLayout;
    form->addRow(new QLabel("Организация:", this), org_);
    form->addRow(carLabel_, car_);
    form->addRow(waybillLabel_, waybill_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(grid_);
    Show();
}

// Draws the whole window from the selection's step: 0 is the client, 1 the car, 2 the waybill. It
// is called after each change, since typing narrows the rows and a step changes the columns.
void TListByClientSelectForm::Show()
{
    const int step = selection_.Step();
    org_->setText(QString::fromStdString(selection_.OrgText()));
    car_->setText(QString::fromStdString(selection_.CarText()));
    waybill_->setText(QString::fromStdString(selection_.WaybillText()));
    carLabel_->setVisible(step >= 1);
    car_->setVisible(step >= 1);
    waybillLabel_->setVisible(step == 2);
    waybill_->setVisible(step == 2);
    // At step 1, for example, the organisation is bold, the car is plain and the waybill row is
    // hidden.
    MarkPanel(org_, step > 0);
    MarkPanel(car_, step > 1);
    MarkPanel(waybill_, false);
    // Only the first step lists clients; the car and waybill steps both list accounts.
    if (step == 0) {
        const auto rows = selection_.VisibleClients();
        grid_->setColumnCount(3);
        grid_->setHorizontalHeaderLabels({"Код", "Наименование", "Заблокирован"});
        grid_->setRowCount(static_cast<int>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i)
            SetRow(grid_, static_cast<int>(i),
                   {QString::number(rows[i].code), QString::fromStdString(rows[i].name),
                    rows[i].inStopList ? "Да" : ""});
    } else {
        const auto rows = selection_.VisibleAccounts();
        grid_->setColumnCount(3);
        grid_->setHorizontalHeaderLabels({"№ Счета", "Наименование счета", "Госнормер А/М"});
        grid_->setRowCount(static_cast<int>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i)
            SetRow(grid_, static_cast<int>(i),
                   {QString::number(rows[i].number), QString::fromStdString(rows[i].name),
                    QString::fromStdString(rows[i].car)});
    }
    // Refilling starts again at the top row; an empty list gets no current row.
    if (grid_->rowCount() > 0) grid_->setCurrentCell(0, 0);
}

// A result other than Ok or Cancel keeps the window open and draws the step the selection is now
// at.
void TListByClientSelectForm::Handle(station::TListByClientSelection::TResult result)
{
    using R = station::TListByClientSelection::TResult;
    if (result == R::Ok)
        accept();
    else if (result == R::Cancel)
        reject();
    else
        Show();
}

// Every key is handled here because no field has the focus. The handled ones return early, so
// QDialog does not close the window on Escape or press a button on Enter.
void TListByClientSelectForm::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Tab goes forward from steps 0 and 1 only; the last step is finished with Enter.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || (key == Qt::Key_Tab && selection_.Step() < 2)) {
        Handle(selection_.Advance(dialogs_));
        return;
    }
    if (key == Qt::Key_Escape) {
        // Escape need not close the window: the selection decides, and any answer but Ok or Cancel
        // just redraws.
        Handle(selection_.Escape());
        return;
    }
    if (key == Qt::Key_Backspace) {
        selection_.Backspace();
        Show();
        return;
    }
    const QString text = event->text();
    // Control characters and Ctrl or Alt combinations are not typed text. Shift is let through for
    // capitals.
    if (!text.isEmpty() && text[0].isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        selection_.Type(text.toStdString(), dialogs_);
        Show();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TListByClientSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    // A click on a panel goes to its step. The car panel is hidden at step 0, so it cannot be used
    // to skip the client.
    if (event->type() == QEvent::MouseButtonPress && (watched == org_ || watched == car_)) {
        selection_.GoToStep(watched == org_ ? 0 : 1, dialogs_);
        Show();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Answers the payment code, or -1 when account output is switched off or the operator cancels;
// waybill is then unchanged. With vehicle set, current is the driver's code and waybill is never
// written.
std::int32_t SelectStatementPaymentWindow(station::TData& data, std::int32_t productCode, std::int32_t current,
                                          std::string& waybill, bool vehicle, QWidget* parent)
{
    if (!core::EnableAccountOutput()) return -1;
    station::TStatementStep step;
    step.productCode = productCode;
    step.vehicle = vehicle;
    if (vehicle) {
        // The mask keeps the low 28 bits, so 0x10000005 gives account 5. The lookup below takes
        // the whole code, and driverClient keeps its default when nothing is found.
        step.driverAccount = current & 0x0FFFFFFF;
        if (auto driver = data.FindListAccount(current)) step.driverClient = driver->GetClientCode();
    }
    const station::TStatementOptions options = station::CurrentStatementOptions();
    TStatementDialogBoxes boxes;
    // Without a parent the active window is used, so the modal window opens over the one in use.
    if (!parent) parent = QApplication::activeWindow();
    std::int32_t account = -1;
    if (core::SelectAccountByClientAndCar()) {
        station::TListByClientSelection selection(step, options, core::EnterWaybillNumber());
        selection.Load(data.Connection());
        // A code of zero or less is not looked up; like an unknown product it gives the caption an
        // empty name.
        const pumps::TProductState* product = productCode > 0 ? data.Forecourt().products.Find(productCode) : nullptr;
        TListByClientSelectForm form(
            selection, boxes,
            QString::fromStdString(station::TListByClientSelection::Caption(productCode, product ? product->ProductName : "")),
            parent);
        if (form.exec() != QDialog::Accepted) return -1;
        account = selection.ChosenAccount();
        if (!vehicle) waybill = selection.WaybillText();
    } else {
        station::TListPaymentSelection selection(step, options, core::EnterWaybillNumber());
        selection.Load(data.Connection());
        // Only this window takes current as a preset for its number field. The other one starts
        // from the step alone.
        TListPaymentSelector form(selection, boxes, current, parent);
        if (form.exec() != QDialog::Accepted) return -1;
        account = selection.Chosen();
        if (!vehicle) waybill = selection.Waybill();
    }
    return station::StatementPaymentCode(account, vehicle);
}

}  // namespace station::ui
