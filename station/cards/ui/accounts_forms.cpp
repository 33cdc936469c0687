// The cashless accounts windows (see accounts_forms.h).
#include "station/cards/ui/accounts_forms.h"

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTimeZone>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "core/drivers/observable_model.h"
#include "core/ui/qt_values.h"
#include "data/events/event_values.h"
#include "platform/rtl/cursor_port.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/input_box.h"
#include "platform/os/registry.h"
#include "data/report/qt/grid_report.h"
#include "data/report/report_output_service.h"
#include "station/cards/accounts_password.h"
#include "station/data/evts.h"
#include "station/data/shift_types.h"
#include "station/data/station_data.h"

namespace station::ui {

namespace {

// Converts UTF-8 text from the data layer into the QString that Qt widgets take. The way back in
// this code is toStdString, which yields UTF-8 again, so Cyrillic names survive a round trip
// through the panels.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Looks the code up in the same list that fills the type box. No type gives an empty cell, and a
// code missing from the list is shown as its number, so an unfamiliar stored type remains visible
// in the grid.
std::string TypeCaption(const std::optional<std::int32_t>& type)
{
    if (!type) return "";
    for (const auto& item : AccountTypeList())
        if (item.Value == *type) return item.Caption;
    return std::to_string(*type);
}

}  // namespace

// ---- period ----

TPeriodDialog::TPeriodDialog(const TAccountsPeriod& period, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Период");
    auto* layout = new QFormLayout(this);
    begin_ = new QDateTimeEdit(core::ui::ToQDateTime(period.Begin), this);
    end_ = new QDateTimeEdit(core::ui::ToQDateTime(period.End), this);
    begin_->setTimeSpec(Qt::UTC);
    end_->setTimeSpec(Qt::UTC);
    layout->addRow("С", begin_);
    layout->addRow("По", end_);
    auto* ok = new QPushButton("ОК", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addRow(ok);
}

TAccountsPeriod TPeriodDialog::Period() const { return {core::ui::FromQDateTime(begin_->dateTime()), core::ui::FromQDateTime(end_->dateTime())}; }

// Prints only the days, although both ends of a period also carry a time. The text goes into
// window titles, the question before deleting a period and the report context, so a change of
// wording shows up in all of them.
std::string TPeriodDialog::PeriodText(const TAccountsPeriod& period)
{
    return "с " + rtl::FormatDateTime("dd.mm.yyyy", period.Begin) + " по " +
           rtl::FormatDateTime("dd.mm.yyyy", period.End);
}

namespace {
// LoadStored and Store share this key. If they differed, a period saved by one window would not be
// found by the next.
constexpr const char* kPeriodKey = "Software\\Nirtek Systems\\FORECOURT";
}

// The stored period counts only if the key opens and both ends are there, so half a period is not
// mixed with the fallback. A value that cannot be read throws and leads to the fallback as well,
// which lets the window's constructor call this without a handler.
TAccountsPeriod TPeriodDialog::LoadStored(const TAccountsPeriod& fallback)
{
    try {
        os::TRegistry reg;
        if (!reg.OpenKeyReadOnly(kPeriodKey) || !reg.ValueExists("PeriodBegin") || !reg.ValueExists("PeriodEnd"))
            return fallback;
        // Both ends are kept as the plain number inside TDateTime, the same value that Store
        // writes, so no date format or locale takes part.
        return {rtl::TDateTime(reg.ReadFloat("PeriodBegin")), rtl::TDateTime(reg.ReadFloat("PeriodEnd"))};
    } catch (const std::exception&) {
        return fallback;
    }
}

// The true passed to OpenKey asks for the key to be created, so the first save works where nothing
// has been stored yet.
void TPeriodDialog::Store(const TAccountsPeriod& period)
{
    try {
        os::TRegistry reg;
        if (!reg.OpenKey(kPeriodKey, true)) return;
        reg.WriteFloat("PeriodBegin", period.Begin.Value());
        reg.WriteFloat("PeriodEnd", period.End.Value());
    } catch (const std::exception&) {
        // The period is a convenience: a registry that cannot be written
        // leaves the next window with the default.
    }
}

// ---- the accounts window ----

TauMainForm::TauMainForm(db::IDeskConnection& station, IAccountsReload* reload, TAccountsUi ui, QWidget* parent)
    : QDialog(parent), station_(station), book_(station, reload), reports_(station), ui_(std::move(ui))
{
    // Each dialog function the caller left empty gets a default here, so the rest of the class can
    // call ui_ without testing it first. Functions the caller did supply are kept, which lets the
    // form run with no real message boxes.
    if (!ui_.error) ui_.error = [](const std::string& t) { core::ShowError(t, "Ошибка"); };
    if (!ui_.confirm) ui_.confirm = [](const std::string& t) { return core::Confirm(t, "Подтвердите"); };
    if (!ui_.info) ui_.info = [](const std::string& t) { core::ShowInfo(t, "Информация"); };
    if (!ui_.input)
        ui_.input = [](const std::string& prompt, const std::string& caption, std::string& value) {
            // The two signatures order their arguments differently: ui_.input takes the prompt
            // first, InputQuery the caption. The final false asks for plain, unmasked entry;
            // ChangePassword passes true instead.
            return ::ui::InputQuery(caption, prompt, value, false);
        };
    setWindowTitle("Клиенты и счета");
    auto* layout = new QVBoxLayout(this);
    auto* menu = new QHBoxLayout;
    auto* find = new QPushButton("Найти", this);
    auto* addAccount = new QPushButton("&Добавить", this);
    auto* block = new QPushButton("Добавить в стоп-лист", this);
    auto* debtors = new QPushButton("Должники", this);
    auto* close = new QPushButton("&Закрыть", this);
    for (auto* b : {find, addAccount, block, debtors, close}) menu->addWidget(b);
    auto* bar = new QMenuBar(this);
    QMenu* file = bar->addMenu("Файл");
    file->addAction("Выбрать &период", this, &TauMainForm::ChoosePeriod);
    file->addAction("Удалить данные за выбранный период", this, &TauMainForm::DeletePeriodData);
    file->addAction("Заправки по новому счету", this, &TauMainForm::ShowUnassignedFuelings);
    file->addAction("Должники", this, &TauMainForm::ShowDebtors);
    file->addAction("Сводный отчет по отпуску НП", this, [this] { Preview(FuelSummaryReport()); });
    file->addAction("Сводный баланс", this, [this] { Preview(SummaryBalanceReport()); });
    file->addAction("Пересчитать текущие балансы", this, &TauMainForm::RecalcBalances);
    file->addAction("Изменить пароль доступа", this, &TauMainForm::ChangePassword);
    QMenu* clientMenu = bar->addMenu("Клиенты");
    clientMenu->addAction("&Добавить", this, &TauMainForm::AddClient);
    clientMenu->addAction("&Удалить", this, &TauMainForm::DeleteClient);
    clientMenu->addAction("&Переименовать", this, &TauMainForm::RenameClient);
    // This action and the account ones kept in members below have to change with the selection.
    // UpdateMenus rewrites their captions and enables or disables them.
    clientStopList_ = clientMenu->addAction("Добавить в &стоп-лист", this, &TauMainForm::ToggleClientStopList);
    clientMenu->addAction("Протокол заправок", this, [this] { Preview(ClientProtocolReport(false)); });
    clientMenu->addAction("Суммарный отчет", this, [this] { Preview(ClientProtocolReport(true)); });
    QMenu* accountMenu = bar->addMenu("Счета");
    accountAdd_ = accountMenu->addAction("&Добавить", this, &TauMainForm::AddAccount);
    accountDelete_ = accountMenu->addAction("&Удалить", this, &TauMainForm::DeleteAccount);
    accountNumber_ = accountMenu->addAction("Изменить номер", this, &TauMainForm::ChangeAccountNumber);
    accountMenu->addAction("Изменить остаток", this, &TauMainForm::ChangeRest);
    accountBlock_ = accountMenu->addAction("Заблокировать", this, &TauMainForm::ToggleAccountBlock);
    accountMenu->addAction("Протокол заправок", this, [this] { Preview(AccountProtocolReport()); });
    QMenu* lostMenu = bar->addMenu("Утерянные карты");
    lostMenu->addAction("Добавить", this, &TauMainForm::AddLostCard);
    lostMenu->addAction("Удалить", this, &TauMainForm::DeleteLostCard);
    layout->setMenuBar(bar);
    layout->addLayout(menu);
    pages_ = new QTabWidget(this);
    auto* accountsPage = new QWidget(this);
    auto* accountsLayout = new QHBoxLayout(accountsPage);
    auto* left = new QVBoxLayout;
    clients_ = new QListWidget(accountsPage);
    clientPanel_ = new QWidget(accountsPage);
    clientPanel_->setAutoFillBackground(true);
    auto* panel = new QFormLayout(clientPanel_);
    clientName_ = new QLabel(clientPanel_);
    balance_ = new QLineEdit(clientPanel_);
    creditDepth_ = new QLineEdit(clientPanel_);
    saveClient_ = new QPushButton("Сохранить", clientPanel_);
    cancelClient_ = new QPushButton("Отменить", clientPanel_);
    panel->addRow(clientName_);
    panel->addRow("Баланс", balance_);
    panel->addRow("Глубина кредита", creditDepth_);
    auto* panelButtons = new QHBoxLayout;
    panelButtons->addWidget(saveClient_);
    panelButtons->addWidget(cancelClient_);
    panel->addRow(panelButtons);
    // The Save and Cancel buttons double as the mark of an unsaved edit: PostClient does nothing
    // while Save is hidden. They therefore start hidden, before anything can call PostClient.
    ShowClientButtons(false);
    // textEdited is emitted for typing but not for setText, so FillClientPanel can load figures
    // without making the panel look edited. With textChanged each load would count as an edit.
    for (QLineEdit* edit : {balance_, creditDepth_})
        connect(edit, &QLineEdit::textEdited, this, [this] { ShowClientButtons(true); });
    connect(saveClient_, &QPushButton::clicked, this, &TauMainForm::PostClient);
    connect(cancelClient_, &QPushButton::clicked, this, &TauMainForm::CancelClient);
    left->addWidget(clients_);
    left->addWidget(clientPanel_);
    accountsLayout->addLayout(left);
    accounts_ = new QTableWidget(accountsPage);
    accounts_->setColumnCount(6);
    accounts_->setHorizontalHeaderLabels({"", "Номер", "Наименование", "Тип", "Остаток", "ПИН"});
    accounts_->setSelectionBehavior(QAbstractItemView::SelectRows);
    accounts_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* right = new QVBoxLayout;
    right->addWidget(accounts_);
    accountPanel_ = new QWidget(accountsPage);
    auto* accountForm = new QFormLayout(accountPanel_);
    accountName_ = new QLineEdit(accountPanel_);
    accountType_ = new QComboBox(accountPanel_);
    // The blank entry carries -1, which the account code reads as "no type". FillAccountPanel
    // selects it for an account without a type, and PostAccount turns it back into an empty value.
    accountType_->addItem("", -1);
    for (const auto& item : AccountTypeList()) accountType_->addItem(item.Caption, item.Value);
    productPanel_ = new QWidget(accountPanel_);
    auto* productRow = new QHBoxLayout(productPanel_);
    productRow->setContentsMargins(0, 0, 0, 0);
    product_ = new QComboBox(productPanel_);
    productRow->addWidget(new QLabel("Нефтепродукт", productPanel_));
    productRow->addWidget(product_, 1);
    limitPanel_ = new QWidget(accountPanel_);
    auto* limitRow = new QHBoxLayout(limitPanel_);
    limitRow->setContentsMargins(0, 0, 0, 0);
    limitLabel_ = new QLabel("Лимит", limitPanel_);
    limit_ = new QLineEdit(limitPanel_);
    credit_ = new QPushButton("Кредитовать", limitPanel_);
    limitRow->addWidget(limitLabel_);
    limitRow->addWidget(limit_, 1);
    limitRow->addWidget(credit_);
    carNumber_ = new QLineEdit(accountPanel_);
    byCard_ = new QCheckBox("По карте", accountPanel_);
    vehicle_ = new QCheckBox("Счет автомобиля", accountPanel_);
    rest_ = new QLabel(accountPanel_);
    changeRest_ = new QPushButton("Изменить", accountPanel_);
    auto* restRow = new QHBoxLayout;
    restRow->addWidget(rest_, 1);
    restRow->addWidget(changeRest_);
    saveAccount_ = new QPushButton("Сохранить", accountPanel_);
    cancelAccount_ = new QPushButton("Отменить", accountPanel_);
    auto* accountButtons = new QHBoxLayout;
    accountButtons->addWidget(saveAccount_);
    accountButtons->addWidget(cancelAccount_);
    accountButtons->addStretch();
    accountForm->addRow("Наименование", accountName_);
    accountForm->addRow("Тип счета", accountType_);
    accountForm->addRow(productPanel_);
    accountForm->addRow(limitPanel_);
    accountForm->addRow("Номер машины", carNumber_);
    accountForm->addRow(byCard_);
    accountForm->addRow(vehicle_);
    accountForm->addRow("Остаток", restRow);
    accountForm->addRow(accountButtons);
    right->addWidget(accountPanel_);
    accountsLayout->addLayout(right, 1);
    // One handler serves all account fields. Combo boxes and check boxes signal on program changes
    // too, unlike textEdited, so fillingAccount_ tells a load from a user's edit; without it,
    // merely selecting an account would mark it as changed. The panels are updated at once because
    // a new type may need other fields.
    auto edited = [this] {
        if (fillingAccount_) return;
        ShowAccountButtons(true);
        UpdateAccountPanels();
    };
    for (QLineEdit* edit : {accountName_, limit_, carNumber_}) connect(edit, &QLineEdit::textEdited, this, edited);
    for (QComboBox* box : {accountType_, product_})
        connect(box, &QComboBox::currentIndexChanged, this, edited);
    for (QCheckBox* box : {byCard_, vehicle_}) connect(box, &QCheckBox::toggled, this, edited);
    connect(saveAccount_, &QPushButton::clicked, this, &TauMainForm::PostAccount);
    connect(cancelAccount_, &QPushButton::clicked, this, &TauMainForm::CancelAccount);
    connect(credit_, &QPushButton::clicked, this, &TauMainForm::CreditAccount);
    connect(changeRest_, &QPushButton::clicked, this, &TauMainForm::ChangeRest);
    // Moving within one row changes only the column, so it is skipped. By the time this runs the
    // grid already points at the new row, but PostAccount works from panelAccount_, which still
    // names the account left. FillAccountPanel has to come second, since it replaces both
    // panelAccount_ and the typed values.
    connect(accounts_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (row == previous) return;
        // An edit of the account left is posted, not lost.
        PostAccount();
        FillAccountPanel();
    });
    pages_->addTab(accountsPage, "Счета");
    auto* paymentsPage = new QWidget(this);
    auto* paymentsLayout = new QVBoxLayout(paymentsPage);
    payments_ = new QTableWidget(paymentsPage);
    payments_->setColumnCount(3);
    payments_->setHorizontalHeaderLabels({"Время", "Сумма", "Описание"});
    payments_->setSelectionBehavior(QAbstractItemView::SelectRows);
    payments_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    // Writing a cell from code emits itemChanged just as typing does. FillPayments blocks the
    // table's signals while it works, so a refill is not posted back as a series of edits.
    connect(payments_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!fillingPayments_) PostPaymentCell(item->row());
    });
    paymentsLayout->addWidget(payments_);
    auto* paymentButtons = new QHBoxLayout;
    auto* addPayment = new QPushButton("Добавить", paymentsPage);
    auto* deletePayment = new QPushButton("Удалить", paymentsPage);
    paymentButtons->addWidget(addPayment);
    paymentButtons->addWidget(deletePayment);
    paymentButtons->addStretch();
    paymentsLayout->addLayout(paymentButtons);
    pages_->addTab(paymentsPage, "Оплаты");
    connect(addPayment, &QPushButton::clicked, this, [this] {
        std::string sum, description;
        // The description is asked for only after the sum was accepted, and the payment is made
        // only if both were. Cancelling either box leaves the data untouched.
        if (Ask("Сумма оплаты", "Оплата", sum) && Ask("Описание", "Оплата", description)) AddPayment(sum, description);
    });
    connect(deletePayment, &QPushButton::clicked, this, [this] { DeletePayment(payments_->currentRow()); });
    lost_ = new QListWidget(this);
    pages_->addTab(lost_, "Утерянные карты");
    fuelings_ = new QTableWidget(this);
    fuelings_->setColumnCount(8);
    fuelings_->setHorizontalHeaderLabels({"Время", "Цена", "Количество", "Стоимость", "ТРК", "НП", "Скидка", "Путевой лист"});
    fuelings_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pages_->addTab(fuelings_, "Заправки");
    // The page is filled only while it is shown.
    connect(pages_, &QTabWidget::currentChanged, this, [this] { FillFuelings(); });
    // This is a second connection to the same signal as the one that posts and fills the account
    // panel. Qt calls slots in the order they were connected, so the panel is dealt with first and
    // the fuelings are read afterwards.
    connect(accounts_, &QTableWidget::currentCellChanged, this, [this] { FillFuelings(); });
    auto* discountsPage = new QWidget(this);
    auto* discountsLayout = new QVBoxLayout(discountsPage);
    discounts_ = new QTableWidget(discountsPage);
    discounts_->setColumnCount(5);
    discounts_->setHorizontalHeaderLabels({"НП", "Вид скидки", "Скидка", "Начало", "Конец"});
    discounts_->setSelectionBehavior(QAbstractItemView::SelectRows);
    discounts_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    discountsLayout->addWidget(discounts_);
    auto* discountButtons = new QHBoxLayout;
    auto* addDiscount = new QPushButton("Добавить", discountsPage);
    auto* deleteDiscount = new QPushButton("Удалить", discountsPage);
    discountButtons->addWidget(addDiscount);
    discountButtons->addWidget(deleteDiscount);
    discountButtons->addStretch();
    discountsLayout->addLayout(discountButtons);
    pages_->addTab(discountsPage, "Скидки");
    connect(addDiscount, &QPushButton::clicked, this, &TauMainForm::AddDiscount);
    connect(deleteDiscount, &QPushButton::clicked, this, [this] { DeleteDiscount(discounts_->currentRow()); });
    connect(discounts_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // The grid row is used as an index into discountRows_, which FillDiscounts rebuilds
        // together with the grid. The two must keep the same order and length.
        if (row < 0 || row >= static_cast<int>(discountRows_.size())) return;
        TDiscountDialog dialog(station_, discountRows_[static_cast<std::size_t>(row)], this);
        if (dialog.exec() == QDialog::Accepted) EditDiscount(row, dialog.Record(), dialog.ProductChosen());
    });
    adapter_ = std::make_unique<data::TDeskDbAdapter>(station_);
    layout->addWidget(pages_);

    // The order matters. PostClient and PostAccount save by panelClient_ and panelAccount_, which
    // still name the client and account being left. FillAccounts then reloads both panels, so
    // running it first would replace the typed values before they were saved.
    connect(clients_, &QListWidget::currentRowChanged, this, [this] {
        // Typed figures of the client left are kept, not lost.
        PostClient();
        PostAccount();
        FillAccounts();
        FillPayments();
        FillDiscounts();
    });
    connect(find, &QPushButton::clicked, this, [this] {
        std::string text;
        if (::ui::InputQuery("Найти", "Номер или наименование счета", text, false)) FindAccount(text);
    });
    connect(addAccount, &QPushButton::clicked, this, &TauMainForm::AddAccount);
    connect(block, &QPushButton::clicked, this, &TauMainForm::ToggleAccountBlock);
    connect(debtors, &QPushButton::clicked, this, &TauMainForm::ShowDebtors);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    const rtl::TDateTime today = rtl::DateOf(rtl::Now());
    // The default runs from midnight thirty days ago to the last second of today. A TDateTime
    // counts days, so 86399.0 / 86400 adds 23:59:59 to today's midnight. The stored period, if
    // there is one, replaces this pair as a whole.
    period_ = TPeriodDialog::LoadStored(
        {rtl::TDateTime(today.Value() - 30), rtl::TDateTime(today.Value() + 86399.0 / 86400)});
    // Fills the lists and grids for the first time. It comes last because it needs the widgets,
    // the connections and the period set above.
    Reload();
}

TauMainForm::~TauMainForm() = default;

// Replaces the functions and the barcode source supplied by the workstation. It can be called
// while the window is open, and the panels are updated in either case because the credit function
// and the shift state decide which buttons show.
void TauMainForm::SetStation(TAccountsStation station)
{
    stationSide_ = std::move(station);
    if (isVisible()) {
        // Listeners follow the new side.
        hideEvent(nullptr);
        showEvent(nullptr);
    }
    UpdateAccountPanels();
}

// Attaches the listeners for as long as the window is shown; hideEvent drops them. The event is
// null when SetStation calls this to attach to a new source.
void TauMainForm::showEvent(QShowEvent* event)
{
    if (event) QDialog::showEvent(event);
    if (stationSide_.barcodes) {
        barcodeListener_ = std::make_unique<core::TDependent>();
        barcodeListener_->OnUpdate = [this](core::TDependent*, void*) {
            // An update may carry an empty value, which is not a scan and is ignored. Any other
            // code is searched for as if it had been typed into the find box, so a scan can change
            // the page, client and account shown.
            const std::string code = rtl::VarToStr(stationSide_.barcodes->Value());
            if (!code.empty()) FindAccount(code);
        };
        barcodeListener_->SetModel(stationSide_.barcodes);
    }
    // There may be no event hub, in which case the window works without hearing of shift changes
    // and keeps the state read below.
    if (TEvts* hub = Evts()) {
        shiftListener_ = std::make_unique<core::TDependent>();
        shiftListener_->OnUpdate = [this](core::TDependent*, void*) { ShiftStateChanged(); };
        shiftListener_->SetModel(&hub->RelayStateChanged);
    }
    // The shift may have opened or closed while the window was hidden and had no listener, so the
    // state is read once now instead of waiting for the next change.
    ShiftStateChanged();
}

// Destroying the listeners keeps a scan from moving the selection in a window that nobody sees.
// SetStation also relies on this to detach from the old barcode source before attaching to the new
// one.
void TauMainForm::hideEvent(QHideEvent* event)
{
    barcodeListener_.reset();
    shiftListener_.reset();
    if (event) QDialog::hideEvent(event);
}

// Runs an operation and turns the expected failures into messages: an accounts error shows its own
// text, a failed conversion the wrong-number text, and an abort shows nothing, as the user has
// already cancelled. True means the body ran to its end. Other exceptions pass on to the caller,
// so a body should change its outer state with an early exit in mind.
bool TauMainForm::Guarded(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const TAccountsError& e) {
        ui_.error(e.what());
    } catch (const rtl::EConvertError&) {
        ui_.error("Неправильное число");
    } catch (const rtl::EAbort&) {
    }
    return false;
}

// period_ is set before the refills because both FillFuelings and FillPayments query by it. The
// choice is also stored, which makes it the starting period of the next window.
void TauMainForm::SetPeriod(const TAccountsPeriod& period)
{
    period_ = period;
    TPeriodDialog::Store(period);
    FillFuelings();
    setWindowTitle(Q("Безналичный учет - " + TPeriodDialog::PeriodText(period)));
    FillPayments();
}

// Reads the window's data again after a change that may touch more than one grid. The current
// client is kept if it still exists; the account selection goes back to the first row, so callers
// that care about the account select it again afterwards.
void TauMainForm::Reload()
{
    const std::int32_t client = CurrentClient();
    // The blocked set is read before the accounts are filled, because FillAccounts takes the "#"
    // marks from it and UpdateMenus the caption of the block action.
    blocked_ = book_.ReadBlockedSet();
    {
        // Clearing and filling the box changes its current index and emits signals. The flag makes
        // the edit handler ignore them, so that refilling the product list does not bring up the
        // Save button.
        fillingAccount_ = true;
        product_->clear();
        product_->addItem("", 0);
        for (const auto& r : station_.Query("SELECT ProductCode, ProductName FROM products ORDER BY ProductCode").Rows)
            product_->addItem(Q(rtl::VarToStr(r[1])), rtl::VarToInt(r[0]));
        fillingAccount_ = false;
    }
    {
        // Signals are blocked while the list is rebuilt, so the row handler does not run against a
        // half-filled list. The blocker ends with this block, before a client is selected, because
        // that selection is meant to be announced.
        const QSignalBlocker block(clients_);
        clients_->clear();
        for (const auto& r :
             station_.Query("SELECT ClientCode, ClientName, InStopList FROM clients WHERE ClientCode > 0 ORDER BY ClientName")
                 .Rows) {
            auto* item = new QListWidgetItem(Q(rtl::VarToStr(r[1])), clients_);
            // Each item carries the client code under UserRole and the stop-list mark under
            // UserRole + 1. Other methods read the client from there, not from the caption. A null
            // mark counts as not stopped.
            item->setData(Qt::UserRole, rtl::VarToInt(r[0]));
            item->setData(Qt::UserRole + 1, !r[2].IsNull() && rtl::VarToBool(r[2]));
        }
    }
    // If the former client is gone, for example just deleted, the first one becomes current.
    // Selecting a row runs the row handler, but an empty list selects nothing, so the fills below
    // are called outright to clear the grids in that case too.
    if (!SelectClient(client) && clients_->count() > 0) clients_->setCurrentRow(0);
    FillAccounts();
    FillPayments();
    FillDiscounts();
    lost_->clear();
    for (std::int32_t card : book_.LostCards()) lost_->addItem(QString::number(card));
}

// Returns false and leaves the selection as it was if the code is not listed. Selecting another
// row runs the row handler at once, so by the time this returns true the accounts of that client
// are in the grid.
bool TauMainForm::SelectClient(std::int32_t clientCode)
{
    for (int i = 0; i < clients_->count(); ++i)
        if (clients_->item(i)->data(Qt::UserRole).toInt() == clientCode) {
            clients_->setCurrentRow(i);
            return true;
        }
    return false;
}

// The -1 for "no client" lets callers test with client <= 0, since Reload lists only codes above
// zero.
std::int32_t TauMainForm::CurrentClient() const
{
    auto* item = clients_->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Takes the number from the text of column 1, so that column has to stay a plain number. No
// selection gives -1 and not 0, because 0 is a real account: the one collecting unassigned
// fuelings.
std::int32_t TauMainForm::CurrentAccount() const
{
    const int row = accounts_->currentRow();
    return row < 0 ? -1 : accounts_->item(row, 1)->text().toInt();
}

bool TauMainForm::SelectAccount(std::int32_t accountNumber)
{
    for (int i = 0; i < accounts_->rowCount(); ++i)
        if (accounts_->item(i, 1)->text().toInt() == accountNumber) {
            accounts_->setCurrentCell(i, 1);
            return true;
        }
    return false;
}

// Rebuilds the account grid for the current client together with the client panel above it. Rows
// are read one by one through book_, so the rest and PIN texts come from the complete account
// record. The first account ends up current; callers that want another one select it afterwards.
void TauMainForm::FillAccounts()
{
    const std::int32_t client = CurrentClient();
    auto* item = clients_->currentItem();
    const bool stopped = item && item->data(Qt::UserRole + 1).toBool();
    QPalette p = clientPanel_->palette();
    // A client on the stop list gets a red panel. The other branch restores the window's own
    // colour, without which the red would stay when a client in good standing is selected next.
    p.setColor(QPalette::Window, stopped ? Qt::red : palette().color(QPalette::Window));
    clientPanel_->setPalette(p);
    FillClientPanel();
    // A missing configuration row and a null code both become 0, so the PIN text is worked out
    // with a defined number in either case.
    const auto emitent = station_.Query("SELECT EmitentCode FROM afscfg");
    const std::int32_t emitentCode =
        emitent.Rows.empty() || emitent.Rows[0][0].IsNull() ? 0 : rtl::VarToInt(emitent.Rows[0][0]);
    // An account edit is posted before the grid is read again; a refused
    // one has shown its error and is dropped with the old rows.
    PostAccount();
    // Hiding the buttons clears the edit mark. It must happen before the rows go, because removing
    // them can move the current cell, and the handler for that calls PostAccount again.
    ShowAccountButtons(false);
    accounts_->setRowCount(0);
    for (const auto& r : station_.Query("SELECT AccountNumber FROM accounts WHERE ClientCode = ? ORDER BY AccountNumber",
                                        {rtl::Variant(client)})
                             .Rows) {
        const auto account = book_.ReadAccount(rtl::VarToInt(r[0]));
        // An account that cannot be read any more gets no row. The row index is therefore taken
        // from the grid's own row count, which leaves no gap.
        if (!account) continue;
        const int row = accounts_->rowCount();
        accounts_->insertRow(row);
        // An account is marked if either source says so: the flag in its own record or its number
        // in the blocked set.
        const bool isBlocked = account->IsBlocked || blocked_.count(*account->AccountNumber);
        const QStringList cells = {isBlocked ? "#" : "",
                                   QString::number(*account->AccountNumber),
                                   Q(account->AccountName),
                                   Q(TypeCaption(account->AccountType)),
                                   Q(AccountRestText(*account)),
                                   Q(AccountPinText(*account, emitentCode))};
        for (int c = 0; c < cells.size(); ++c) accounts_->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    if (accounts_->rowCount() > 0) accounts_->setCurrentCell(0, 1);
    // Selecting the first row already fills the panel through the grid's signal. The direct call
    // covers a client without accounts, where the panel has to be emptied and disabled.
    FillAccountPanel();
}

// Besides showing the buttons this sets or clears the unsaved mark, which PostAccount and
// CreditAccount read with isHidden. isHidden reports only this explicit setting, so it works even
// when another page covers the panel, where isVisible would be false.
void TauMainForm::ShowAccountButtons(bool shown)
{
    saveAccount_->setHidden(!shown);
    cancelAccount_->setHidden(!shown);
}

// Loads the current account from the database into the panel and drops whatever was typed there.
// From here on panelAccount_ is the account that a later PostAccount writes to, even if the grid
// selection moves in the meantime.
void TauMainForm::FillAccountPanel()
{
    fillingAccount_ = true;
    panelAccount_ = CurrentAccount();
    const auto row = panelAccount_ >= 0 ? book_.ReadAccount(panelAccount_) : std::nullopt;
    auto choose = [](QComboBox* box, int value) {
        // A value the list lacks (a type or product no longer offered) is
        // shown by its number rather than as another one.
        if (box->findData(value) < 0) box->addItem(QString::number(value), value);
        box->setCurrentIndex(box->findData(value));
    };
    // The codes -1 and 0 are the data of the blank entries in the type and product boxes, so an
    // account without a type or product finds its blank entry and choose does not add a number for
    // it.
    choose(accountType_, row && row->AccountType ? *row->AccountType : -1);
    choose(product_, row ? row->ProductCode : 0);
    accountName_->setText(row ? Q(row->AccountName) : QString());
    limit_->setText(row && row->MonthlyLimit ? QString::number(*row->MonthlyLimit) : QString());
    carNumber_->setText(row ? Q(row->CarNumber) : QString());
    byCard_->setChecked(row && row->ByCard);
    vehicle_->setChecked(row && row->IsVehicleAccount);
    rest_->setText(row ? Q(AccountRestText(*row)) : QString());
    // Account 0 collects the fuelings not yet assigned: it is not edited.
    accountPanel_->setEnabled(row && panelAccount_ != 0);
    // The handler ignored the signals of the load, so what it would have done is done here by
    // hand: the panels are fitted to the new type. The buttons are hidden because freshly loaded
    // values are not an edit.
    fillingAccount_ = false;
    ShowAccountButtons(false);
    UpdateAccountPanels();
    UpdateMenus();
}

// Fits the menu captions and states to the current client and account. Both panel fills call it,
// so a method that changes the stop list or the blocked set only has to refill for the menus to
// follow.
void TauMainForm::UpdateMenus()
{
    if (!clientStopList_)
        return;
    const std::int32_t client = CurrentClient();
    const auto* item = clients_->currentItem();
    const bool stopped = item && item->data(Qt::UserRole + 1).toBool();
    clientStopList_->setText(stopped ? "Удалить из &стоп-листа" : "Добавить в &стоп-лист");
    clientStopList_->setEnabled(client > 0);
    const std::int32_t account = CurrentAccount();
    // The caption comes from blocked_, the same set that ToggleAccountBlock tests, so the text and
    // the action agree.
    accountBlock_->setText(account >= 0 && blocked_.count(account) ? "Разблокировать" : "Заблокировать");
    // Account 0 is left out along with -1, so the collecting account cannot be blocked, deleted or
    // renumbered from the menu.
    const bool anAccount = account > 0;
    accountBlock_->setEnabled(anAccount);
    accountDelete_->setEnabled(anAccount);
    accountNumber_->setEnabled(anAccount);
    accountAdd_->setEnabled(client > 0);
}

// Works from the type chosen in the box, not the stored one, so the right fields appear while the
// edit is still unsaved. Only visibility changes; text in a field that gets hidden remains and is
// still read by PostAccount.
void TauMainForm::UpdateAccountPanels()
{
    const int type = accountType_->currentData().toInt();
    // Without a shift function from the workstation the shift counts as closed.
    const bool shiftOpen = stationSide_.shiftOpen && stationSide_.shiftOpen();
    const TAccountPanels p =
        AccountPanelsFor(type < 0 ? std::nullopt : std::optional<std::int32_t>(type), shiftOpen);
    limitPanel_->setHidden(!p.LimitPanel);
    limitLabel_->setHidden(!p.LimitField);
    limit_->setHidden(!p.LimitField);
    productPanel_->setHidden(!p.ProductPanel);
    // Crediting needs both a type that allows it and a credit function from the workstation. A
    // window opened without that function does not show the button.
    credit_->setHidden(!p.CreditButton || !stationSide_.credit);
    changeRest_->setHidden(!p.ChangeRestButton);
}

void TauMainForm::ShiftStateChanged() { UpdateAccountPanels(); }

// Saves the panel if it holds an edit and returns true only when something was written. It reads
// the stored record first and overlays the fields of the panel, so values the panel does not show
// are kept. With account 0, no account or hidden buttons it returns at once, which lets callers
// invoke it freely before moving on.
bool TauMainForm::PostAccount()
{
    if (panelAccount_ <= 0 || saveAccount_->isHidden()) return false;
    auto row = book_.ReadAccount(panelAccount_);
    if (!row) return false;
    QLineEdit* bad = nullptr;
    const bool done = Guarded([&] {
        row->AccountName = accountName_->text().toStdString();
        const int type = accountType_->currentData().toInt();
        row->AccountType = type < 0 ? std::nullopt : std::optional<std::int32_t>(type);
        // A blank or missing choice is stored as product 0, the code the blank entry stands for: a
        // value of -1, for instance, becomes 0.
        row->ProductCode = std::max(0, product_->currentData().toInt());
        const std::string limit = rtl::text::Trim(limit_->text().toStdString());
        row->MonthlyLimit.reset();
        if (!limit.empty()) {
            // bad points at the field only while its text is being converted. If the conversion
            // throws, the pointer stays set and the focus goes there; an error from book_ leaves
            // it null and the focus unmoved.
            bad = limit_;
            row->MonthlyLimit = core::InputTextToFloat(limit);
            bad = nullptr;
        }
        row->CarNumber = carNumber_->text().toStdString();
        row->ByCard = byCard_->isChecked();
        row->IsVehicleAccount = vehicle_->isChecked();
        // The false says that the record exists already; AddAccount passes true for a new one.
        book_.PostAccount(*row, false);
    });
    if (!done) {
        if (bad) bad->setFocus();
        // The buttons stay visible after a refusal, so the typed values are still there as an
        // unsaved edit and can be corrected.
        return false;
    }
    // The number is copied because FillAccounts loads the first account into the panel and so
    // overwrites panelAccount_.
    const std::int32_t number = panelAccount_;
    // The buttons must be hidden before FillAccounts, which itself calls PostAccount. With Save
    // still visible the two would keep calling each other.
    ShowAccountButtons(false);
    FillAccounts();
    SelectAccount(number);
    return true;
}

void TauMainForm::CancelAccount() { FillAccountPanel(); }

// Runs the workstation's credit operation on the account in the panel. An unsaved edit is posted
// first, and if that is refused nothing is credited, so the operation does not run on an account
// whose new data was turned down.
void TauMainForm::CreditAccount()
{
    const std::int32_t number = panelAccount_;
    if (number <= 0 || !stationSide_.credit) return;
    if (!saveAccount_->isHidden() && !PostAccount()) return;
    rtl::Currency credited;
    try {
        credited = stationSide_.credit(number);
    } catch (const rtl::EAbort&) {
        return;
    }
    // A zero amount means nothing was credited, and the full reload is spared. Otherwise balances
    // and rests may have changed, and the same client and account are selected again after it.
    if (credited.Raw() == 0) return;
    const std::int32_t client = CurrentClient();
    Reload();
    SelectClient(client);
    SelectAccount(number);
}

// Rebuilds the payment grid and paymentRows_ in step, so that a grid row is also an index into the
// vector; the edit and delete methods depend on that. Without a client both stay empty.
void TauMainForm::FillPayments()
{
    // Each setItem would otherwise emit itemChanged and send the cell to PostPaymentCell. The
    // blocker lasts until the method returns, early exit included.
    const QSignalBlocker quiet(payments_);
    payments_->setRowCount(0);
    paymentRows_.clear();
    const std::int32_t client = CurrentClient();
    if (client < 0) return;
    paymentRows_ = book_.Payments(client, period_);
    for (const auto& p : paymentRows_) {
        const int row = payments_->rowCount();
        payments_->insertRow(row);
        payments_->setItem(row, 0,
                           new QTableWidgetItem(Q(p.PaymentTime ? rtl::FormatDateTime("dd.mm.yyyy hh:nn", *p.PaymentTime)
                                                                : std::string())));
        payments_->setItem(row, 1, new QTableWidgetItem(Q(data::CurrStr(false, p.PaymentSum.value_or(rtl::Currency())))));
        payments_->setItem(row, 2, new QTableWidgetItem(Q(p.Description)));
    }
}

// Shared by the find button and the barcode listener. The client is selected before the account
// because the grid holds only the accounts of the current client. The result is false both when
// the search reports an error and when the account found is not in the grid.
bool TauMainForm::FindAccount(const std::string& text)
{
    TAccountFound found;
    if (!Guarded([&] { found = book_.FindAccount(text); })) return false;
    // The first page is the accounts page, so the account found is in view even if the search
    // began on another page.
    pages_->setCurrentIndex(0);
    SelectClient(found.ClientCode);
    return SelectAccount(found.AccountNumber);
}

// Creates the account and saves it at once, then leaves it selected for editing in the panel. A
// refusal at either step shows its message and skips the refill.
void TauMainForm::AddAccount()
{
    Guarded([&] {
        TAccountRow row = book_.NewAccount(CurrentClient());
        book_.PostAccount(row, true);
        FillAccounts();
        SelectAccount(*row.AccountNumber);
    });
}

void TauMainForm::ToggleAccountBlock()
{
    const std::int32_t number = CurrentAccount();
    if (number <= 0) return;
    // The state is taken once and used for both the question and the change, so what the user
    // confirms is what is done.
    const bool blocked = blocked_.count(number) > 0;
    const std::string question = (blocked ? "Разблокировать счет №" : "Заблокировать счет №") + std::to_string(number) + "?";
    if (!ui_.confirm(question)) return;
    Guarded([&] {
        book_.SetAccountBlocked(number, !blocked);
        // The set is read again before the refill, because the "#" marks and the menu caption come
        // from it.
        blocked_ = book_.ReadBlockedSet();
        FillAccounts();
        SelectAccount(number);
    });
}

void TauMainForm::ShowDebtors()
{
    TauDebtorsForm form(reports_, this);
    // With no debtors the window is not opened and a message says so. After it closes, everything
    // is reloaded, since a client may have been put on the stop list there.
    if (!form.Load()) {
        ui_.info(kNoDebtors);
        return;
    }
    form.exec();
    Reload();
}

// Adds a payment for the current client, timed now. An empty sum is handed on as no sum, and
// PostPayment decides on it. The grid is read again even after a refusal, so it shows what is
// stored.
bool TauMainForm::AddPayment(const std::string& sumText, const std::string& description)
{
    const std::int32_t client = CurrentClient();
    if (client <= 0) return false;
    TPaymentRow row;
    row.ClientCode = client;
    row.PaymentTime = rtl::Now();
    row.Description = description;
    const bool done = Guarded([&] {
        if (!rtl::text::Trim(sumText).empty())
            row.PaymentSum = rtl::Currency::FromDouble(core::InputTextToFloat(sumText));
        const std::string warning = book_.PostPayment(row, period_);
        // A text returned by PostPayment is a notice, not a failure: it is shown, and the method
        // still reports success.
        if (!warning.empty()) ui_.info(warning);
    });
    FillPayments();
    return done;
}

// Saves a whole row after one of its cells was edited. It starts from a copy of the stored payment
// and reads all three texts again, so cells corrected after an earlier refusal are taken along. On
// success the grid is rebuilt and shows the values in their usual format.
bool TauMainForm::PostPaymentCell(int row)
{
    if (row < 0 || row >= static_cast<int>(paymentRows_.size())) return false;
    TPaymentRow edited = paymentRows_[static_cast<std::size_t>(row)];
    auto text = [&](int column) {
        const QTableWidgetItem* item = payments_->item(row, column);
        return item ? rtl::text::Trim(item->text().toStdString()) : std::string();
    };
    // Remembers the column whose text could not be understood: 0 for the time, 1 for the sum. It
    // returns to -1 before the posting, so that an error from there is not blamed on a cell.
    int bad = -1;
    const bool done = Guarded([&] {
        const std::string time = text(0);
        edited.PaymentTime.reset();
        rtl::TDateTime at;
        if (!time.empty()) {
            if (!rtl::TryStrToDateTime(time, at)) {
                bad = 0;
                // Throwing inside Guarded shows the message and skips the remaining steps, so a
                // row with a wrong time does not reach book_.
                throw TAccountsError("Неправильное время оплаты");
            }
            edited.PaymentTime = at;
        }
        const std::string sum = text(1);
        edited.PaymentSum.reset();
        if (!sum.empty()) {
            bad = 1;
            edited.PaymentSum = rtl::Currency::FromDouble(core::InputTextToFloat(sum));
        }
        edited.Description = payments_->item(row, 2) ? payments_->item(row, 2)->text().toStdString() : std::string();
        bad = -1;
        const std::string warning = book_.PostPayment(edited, period_);
        if (!warning.empty()) ui_.info(warning);
    });
    if (!done) {
        // The typed texts stay for a correction; the stored row is as it was.
        payments_->setCurrentCell(row, bad >= 0 ? bad : (edited.PaymentSum ? 0 : 1));
        return false;
    }
    FillPayments();
    return true;
}

bool TauMainForm::DeletePayment(int row)
{
    // The bounds are tested before the question, so the user is asked only when there is a payment
    // to delete. With no row selected the index is -1.
    if (row < 0 || row >= static_cast<int>(paymentRows_.size()) || !ui_.confirm("Удалить оплату?")) return false;
    book_.DeletePayment(paymentRows_[static_cast<std::size_t>(row)]);
    FillPayments();
    return true;
}

// Lists the current account's fuelings in the period, newest first. It is called on each change of
// page or account, so the query runs only while its page is shown.
void TauMainForm::FillFuelings()
{
    // The rows are cleared even when the page is hidden, so fuelings of a former account are not
    // left in the table.
    fuelings_->setRowCount(0);
    if (pages_->currentWidget() != fuelings_) return;
    // The left join keeps a fueling whose product is no longer listed; its product name is then
    // empty. Both ends of the period are included, and they are converted to the stored time
    // format for the comparison.
    for (const auto& r : station_.Query(
             "SELECT t.TransTime, t.ProductPrice, t.Amount, t.Cost, t.PumpNo, p.ProductName, t.Discount, "
             "t.wayBillNumber FROM AllAccTrans t LEFT JOIN products p ON p.ProductCode = t.ProductCode "
             "WHERE t.AccountNumber = ? AND t.TransTime >= ? AND t.TransTime <= ? ORDER BY t.TransTime DESC",
             {rtl::Variant(CurrentAccount()), rtl::Variant(db::StoredDateTime(period_.Begin)),
              rtl::Variant(db::StoredDateTime(period_.End))})
             .Rows) {
        const int row = fuelings_->rowCount();
        fuelings_->insertRow(row);
        rtl::TDateTime at;
        db::ParseStoredDateTime(rtl::VarToStr(r[0]), at);
        // A null becomes an empty cell, so a missing price or discount can be told from a real
        // 0.00.
        auto number = [](const rtl::Variant& v, int decimals) {
            return v.IsNull() ? QString() : QString::number(rtl::VarToDouble(v), 'f', decimals);
        };
        const QStringList cells = {Q(rtl::FormatDateTime("dd.mm.yyyy hh:nn", at)), number(r[1], 2), number(r[2], 2),
                                   number(r[3], 2), Q(rtl::VarToStr(r[4])), Q(rtl::VarToStr(r[5])), number(r[6], 2),
                                   Q(rtl::VarToStr(r[7]))};
        for (int c = 0; c < cells.size(); ++c) fuelings_->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
}

// Reads the current client's discounts into discountRows_ and the grid in the same order, since
// editing and deleting take the grid row as an index.
void TauMainForm::FillDiscounts()
{
    discountRows_ = book_.Discounts(CurrentClient());
    discounts_->setRowCount(static_cast<int>(discountRows_.size()));
    for (int i = 0; i < static_cast<int>(discountRows_.size()); ++i) {
        const TClientDiscountRec& d = discountRows_[static_cast<std::size_t>(i)];
        // A product that is no longer listed is shown by its code.
        const auto name = station_.Query("SELECT ProductName FROM products WHERE ProductCode = ?",
                                         {rtl::Variant(d.ProductCode)});
        const QStringList cells = {
            name.Rows.empty() ? QString::number(d.ProductCode) : Q(rtl::VarToStr(name.Rows[0][0])),
            Q(data::DiscountTypeName(d.DiscountType)), QString::number(d.Discount),
            Q(rtl::FormatDateTime("dd.mm.yyyy", d.StartDate)),
            d.EndDate.Value() == 0 ? QString() : Q(rtl::FormatDateTime("dd.mm.yyyy", d.EndDate))};
        for (int c = 0; c < cells.size(); ++c) discounts_->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
}

namespace {
// The period check's questions and errors through the window's own.
class TDiscountUi final : public IClientDiscountUi {
public:
    // Adapts the window's dialog functions to the interface that PostDiscount expects. It keeps
    // only a reference, so it must not outlive the TAccountsUi passed in; TauMainForm makes it as
    // a local for one call. The captions handed to it are dropped, because the window's functions
    // take only a text.
    explicit TDiscountUi(const TAccountsUi& ui) : ui_(ui) {}
    bool Confirm(const std::string& text, const std::string&) override { return ui_.confirm(text); }
    void ShowError(const std::string& text, const std::string&) override { ui_.error(text); }

private:
    const TAccountsUi& ui_;
};
}  // namespace

// Both adding and editing a discount end here. For an edit, before is the stored row; for an
// insert it is an empty record. The grid is read again whether or not the save went through.
bool TauMainForm::PostDiscount(bool inserting, const TClientDiscountRec& before, TClientDiscountRec rec,
                               bool productChosen)
{
    TDiscountUi ui(ui_);
    const rtl::WaitCursorScope wait;
    const bool done = Guarded([&] {
        book_.PostDiscount(*adapter_, ui, inserting, before, rec, productChosen, rtl::Now());
    });
    FillDiscounts();
    return done;
}

bool TauMainForm::DeleteDiscount(int row)
{
    // A valid row comes first, then the question. The wait cursor is set only after the answer, so
    // the question is not asked under it.
    if (row < 0 || row >= static_cast<int>(discountRows_.size()) || !ui_.confirm("Удалить скидку?")) return false;
    const rtl::WaitCursorScope wait;
    book_.DeleteDiscount(discountRows_[static_cast<std::size_t>(row)], rtl::Now());
    FillDiscounts();
    return true;
}

// Saves the dialog's result over an existing row. The record number and client are taken from the
// stored row, so whatever the caller passes in those fields cannot redirect the change to another
// discount or client.
bool TauMainForm::EditDiscount(int row, const TClientDiscountRec& rec, bool productChosen)
{
    if (row < 0 || row >= static_cast<int>(discountRows_.size())) return false;
    // This has to be a copy, not a reference: PostDiscount refills discountRows_, which would
    // invalidate a reference into it.
    const TClientDiscountRec before = discountRows_[static_cast<std::size_t>(row)];
    TClientDiscountRec edited = rec;
    edited.RecNo = before.RecNo;
    edited.ClientCode = before.ClientCode;
    return PostDiscount(false, before, edited, productChosen);
}

void TauMainForm::AddDiscount()
{
    const std::int32_t client = CurrentClient();
    if (client <= 0) return;
    // The new record is only prepared here and shown in the dialog. It is posted after the dialog
    // is accepted, so cancelling adds no discount.
    const TClientDiscountRec fresh = book_.NewDiscount(client, rtl::Now());
    TDiscountDialog dialog(station_, fresh, this);
    if (dialog.exec() != QDialog::Accepted) return;
    PostDiscount(true, TClientDiscountRec{}, dialog.Record(), dialog.ProductChosen());
}

void TauMainForm::ShowClientButtons(bool shown)
{
    saveClient_->setHidden(!shown);
    cancelClient_->setHidden(!shown);
}

// Loads the current client's figures and drops what was typed. panelClient_ then names the client
// that PostClient will write to, even after the list selection has moved on.
void TauMainForm::FillClientPanel()
{
    auto* item = clients_->currentItem();
    panelClient_ = item ? item->data(Qt::UserRole).toInt() : -1;
    clientName_->setText(item ? item->text() : QString());
    const auto row = panelClient_ > 0 ? book_.ReadClient(panelClient_) : std::nullopt;
    // An amount that is not set shows as an empty field, not as zero. PostClient reads an empty
    // field back as not set, so a load and save does not turn "none" into 0.
    auto money = [](const std::optional<rtl::Currency>& v) { return v ? Q(data::CurrStr(false, *v)) : QString(); };
    balance_->setText(row ? money(row->CurrentBalance) : QString());
    creditDepth_->setText(row ? money(row->CreditDepth) : QString());
    balance_->setEnabled(panelClient_ > 0);
    creditDepth_->setEnabled(panelClient_ > 0);
    ShowClientButtons(false);
    UpdateMenus();
}

// Saves the balance and credit depth if they were edited, and returns true only after a write. The
// stored record is read first, so the client's other values are kept. On a refusal the buttons
// stay, the faulty field gets the focus and the typed text remains.
bool TauMainForm::PostClient()
{
    if (panelClient_ <= 0 || saveClient_->isHidden()) return false;
    auto row = book_.ReadClient(panelClient_);
    if (!row) return false;
    QLineEdit* bad = nullptr;
    const bool done = Guarded([&] {
        auto money = [&](QLineEdit* edit) -> std::optional<rtl::Currency> {
            const std::string text = rtl::text::Trim(edit->text().toStdString());
            if (text.empty()) return std::nullopt;
            // As in PostAccount, the pointer is set only around the conversion, so that after a
            // failure it names the field whose text was not a number.
            bad = edit;
            const double value = core::InputTextToFloat(text);
            bad = nullptr;
            return rtl::Currency::FromDouble(value);
        };
        row->CurrentBalance = money(balance_);
        row->CreditDepth = money(creditDepth_);
        book_.PostClient(*row);
    });
    if (!done) {
        if (bad) bad->setFocus();
        return false;
    }
    ShowClientButtons(false);
    return true;
}

void TauMainForm::CancelClient()
{
    FillClientPanel();
}

void TauMainForm::RecalcBalances()
{
    // The question comes before the wait cursor, which covers just the recalculation. The reload
    // then brings the new balances into the panel.
    if (!ui_.confirm("Пересчитать текущие балансы клиентов?")) return;
    {
        const rtl::WaitCursorScope wait;
        book_.RecalcBalances();
    }
    Reload();
}

// QDialog routes both accept and reject through done, so unsaved edits are posted whichever way
// the dialog is ended. The posts come before CloseTables because they still read and write through
// book_. Their results are not tested: a refused edit shows its message and the window closes all
// the same.
void TauMainForm::done(int result)
{
    PostClient();
    PostAccount();
    book_.CloseTables();
    QDialog::done(result);
}

bool TauMainForm::Ask(const std::string& prompt, const std::string& caption, std::string& value)
{
    return ui_.input(prompt, caption, value);
}

void TauMainForm::AddClient()
{
    std::string name;
    if (!Ask("Введите наименование клиента", "Добавление клиента", name)) return;
    // An empty result means no client was added, and the list stays as it is. Otherwise the reload
    // must come first, as the new client can be selected only once it is in the list.
    if (auto code = book_.AddClient(name)) {
        Reload();
        SelectClient(*code);
    }
}

void TauMainForm::RenameClient()
{
    auto* item = clients_->currentItem();
    if (!item) return;
    // The present name is offered for editing. After a successful change the list is read again
    // because it is sorted by name and the client may move.
    std::string name = item->text().toStdString();
    if (!Ask("Введите наименование клиента", "Переименовывание клиента", name)) return;
    if (book_.RenameClient(CurrentClient(), name)) Reload();
}

void TauMainForm::DeleteClient()
{
    const std::int32_t client = CurrentClient();
    if (client <= 0) return;
    if (!ui_.confirm("ВНИМАНИЕ! Удаление клиента приведет к удалению всех счетов и всех заправок по этому клиенту! "
                     "Действительно удалить клиента?"))
        return;
    // The deletion takes the client's accounts and fuelings with it, as the question warns, so all
    // the grids are read again and another client becomes current.
    book_.DeleteClient(client);
    Reload();
}

void TauMainForm::ToggleClientStopList()
{
    auto* item = clients_->currentItem();
    if (!item || CurrentClient() <= 0) return;
    // The mark read with the list chooses only the wording of the question; the change itself is a
    // toggle made by book_. The reload updates the mark, the panel colour and the menu caption.
    const bool stopped = item->data(Qt::UserRole + 1).toBool();
    if (!ui_.confirm(stopped ? "Удалить клиента из стоп-листа?" : "Добавить клиента в стоп-лист?")) return;
    book_.ToggleClientStopList(CurrentClient());
    Reload();
}

void TauMainForm::ChangeRest()
{
    const std::int32_t number = CurrentAccount();
    const auto account = book_.ReadAccount(number);
    // The missing account is tested first, since the other tests read from it. Account 0 and
    // accounts of type 1 or 8 have no rest to change here, so the method ends before asking.
    if (!account || number == 0 || account->AccountType == 1 || account->AccountType == 8) return;
    std::string value = QString::number(AccountRest(*account), 'f', 2).toStdString();
    if (!Ask("Введите новый остаток", "Изменение остатка", value)) return;
    Guarded([&] {
        // The conversion sits inside Guarded, so a text that is not a number gives a message and
        // the stored rest stays. The grid and the selection are refreshed only after the change
        // went through.
        book_.ChangeRest(number, core::InputTextToFloat(value));
        FillAccounts();
        SelectAccount(number);
    });
}

void TauMainForm::ChangeAccountNumber()
{
    const std::int32_t number = CurrentAccount();
    // No selection ends quietly, while account 0 gets an explanation: it exists and can be
    // selected, but its number is fixed.
    if (number < 0) return;
    if (number == 0) {
        ui_.error("Номер этого счета менять нельзя");
        return;
    }
    std::string value = std::to_string(number);
    if (!Ask("Введите новый номер счета", "Изменение номера счета", value)) return;
    Guarded([&] {
        const std::int32_t newNumber = core::InputTextToInt(value);
        book_.ChangeAccountNumber(number, newNumber);
        FillAccounts();
        // The account is looked up under its new number, because the refilled grid no longer lists
        // the old one.
        SelectAccount(newNumber);
    });
}

void TauMainForm::DeleteAccount()
{
    const std::int32_t number = CurrentAccount();
    if (number <= 0) return;
    if (!ui_.confirm("ВНИМАНИЕ! Удаление счета приведет к удалению всех данных по этому счету. Удалить счет?")) return;
    book_.DeleteAccount(number);
    Reload();
}

void TauMainForm::AddLostCard()
{
    std::string value;
    if (!Ask("Номер карты", "Добавление утерянной карты", value)) return;
    Guarded([&] {
        // An entry that is not a number, or a card that book_ refuses, shows its message, and the
        // reload is skipped with the rest of the body.
        book_.AddLostCard(core::InputTextToInt(value));
        Reload();
    });
}

void TauMainForm::DeleteLostCard()
{
    auto* item = lost_->currentItem();
    if (!item || !ui_.confirm("Удалить карту из списка утерянных?")) return;
    // The list items are made by QString::number from the card numbers, so the text converts
    // straight back to the number.
    book_.DeleteLostCard(item->text().toInt());
    Reload();
}

// The password is entered through InputQuery with masking on, since ui_.input has no way to ask
// for that. The questions and messages still go through the window's own functions.
void TauMainForm::ChangePassword()
{
    TAccountsPasswordDialogs d;
    d.ask = [](const std::string& prompt, const std::string& caption, std::string& entry) {
        return ::ui::InputQuery(caption, prompt, entry, true);
    };
    d.confirm = ui_.confirm;
    d.error = ui_.error;
    d.info = ui_.info;
    ChangeAccountsPassword(station_, d);
}

void TauMainForm::ChoosePeriod()
{
    TPeriodDialog dialog(period_, this);
    if (dialog.exec() == QDialog::Accepted) SetPeriod(dialog.Period());
}

void TauMainForm::DeletePeriodData()
{
    // QString converts the case by Unicode rules, so the Cyrillic words in the period text become
    // capitals like the rest of the question.
    const QString text = Q(TPeriodDialog::PeriodText(period_)).toUpper();
    if (!ui_.confirm("ВНИМАНИЕ! ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ УДАЛИТЬ ВСЕ ДАННЫЕ ЗА " + text.toStdString() + "?")) return;
    book_.DeletePeriodData(period_);
    Reload();
}

void TauMainForm::ShowUnassignedFuelings()
{
    TUnassignedFuelingsForm form(reports_, period_, this);
    form.exec();
    Reload();
}

// Gathers the heading data that the reports share. A station without a configuration row leaves
// the name empty, and no selected client leaves the client name empty. The context holds a plain
// pointer to the station connection and does not own it.
TAccountReportContext TauMainForm::ReportContext()
{
    TAccountReportContext c;
    const auto cfg = station_.Query("SELECT Name FROM afscfg");
    if (!cfg.Rows.empty()) c.stationName = rtl::VarToStr(cfg.Rows[0][0]);
    c.periodText = TPeriodDialog::PeriodText(period_);
    c.database = &station_;
    if (auto* item = clients_->currentItem()) c.clientName = item->text().toStdString();
    return c;
}

// Collects the period's fuelings with one query per account, so the result is grouped in the order
// of the accounts given and runs from oldest to newest within each. Passing no accounts gives an
// empty list.
std::vector<TProtocolFueling> TauMainForm::ProtocolFuelings(const std::vector<TProtocolAccount>& accounts)
{
    std::vector<TProtocolFueling> out;
    for (const auto& a : accounts)
        for (const auto& r : station_.Query(
                 "SELECT t.TransTime, t.PumpNo, p.ProductName, t.Amount, t.Cost FROM AllAccTrans t LEFT JOIN products p "
                 "ON p.ProductCode = t.ProductCode WHERE t.AccountNumber = ? AND t.TransTime >= ? AND t.TransTime <= ? "
                 "ORDER BY t.TransTime",
                 {rtl::Variant(a.AccountNumber), rtl::Variant(db::StoredDateTime(period_.Begin)),
                  rtl::Variant(db::StoredDateTime(period_.End))})
                 .Rows) {
            TProtocolFueling f;
            f.AccountNumber = a.AccountNumber;
            db::ParseStoredDateTime(rtl::VarToStr(r[0]), f.TransTime);
            f.PumpNo = r[1].IsNull() ? 0 : rtl::VarToInt(r[1]);
            f.ProductName = rtl::VarToStr(r[2]);
            // Missing amounts and costs become zero here, unlike in the fuelings grid, where they
            // stay blank, because these fields hold plain numbers.
            f.Amount = r[3].IsNull() ? 0.0 : rtl::VarToDouble(r[3]);
            f.Cost = rtl::Currency::FromDouble(r[4].IsNull() ? 0.0 : rtl::VarToDouble(r[4]));
            out.push_back(f);
        }
    return out;
}

std::unique_ptr<report::TPreparedReport> TauMainForm::SummaryBalanceReport()
{
    return PrepareSummaryBalance(ReportContext(), reports_.SummaryBalance(period_));
}

// Returns null if the figures could not be prepared, after Guarded has dealt with the error.
// Preview accepts null and then shows nothing.
std::unique_ptr<report::TPreparedReport> TauMainForm::FuelSummaryReport()
{
    std::unique_ptr<report::TPreparedReport> out;
    Guarded([&] { out = PrepareFuelSummary(ReportContext(), reports_.FuelSummary(period_, false)); });
    return out;
}

// Serves two menu items: the full protocol and, with summaryOnly, the totals alone. The accounts
// are read by name, and that order carries over to the fuelings.
std::unique_ptr<report::TPreparedReport> TauMainForm::ClientProtocolReport(bool summaryOnly)
{
    std::vector<TProtocolAccount> accounts;
    for (const auto& r : station_.Query("SELECT AccountNumber, AccountName, CarNumber FROM accounts WHERE ClientCode = ? "
                                        "ORDER BY AccountName",
                                        {rtl::Variant(CurrentClient())})
                             .Rows)
        accounts.push_back({rtl::VarToInt(r[0]), rtl::VarToStr(r[1]), rtl::VarToStr(r[2])});
    return PrepareFuelingsProtocol(ReportContext(), accounts, ProtocolFuelings(accounts),
                                   reports_.ClientSummary(CurrentClient(), period_), summaryOnly, true);
}

// The same protocol for just the current account, without the client's totals. If the account
// cannot be read the list stays empty, and a report without accounts is prepared.
std::unique_ptr<report::TPreparedReport> TauMainForm::AccountProtocolReport()
{
    std::vector<TProtocolAccount> accounts;
    if (auto a = book_.ReadAccount(CurrentAccount())) accounts.push_back({*a->AccountNumber, a->AccountName, a->CarNumber});
    return PrepareFuelingsProtocol(ReportContext(), accounts, ProtocolFuelings(accounts), {}, false, false);
}

void TauMainForm::Preview(std::unique_ptr<report::TPreparedReport> prepared)
{
    // A null report means that its preparation failed and the user has been told, so there is
    // nothing left to do.
    if (prepared) report::ReportOutput()->Preview(*prepared, report::TPreviewRequest{});
}

// ---- a discount row ----

TDiscountDialog::TDiscountDialog(db::IDeskConnection& station, const TClientDiscountRec& rec, QWidget* parent)
    : QDialog(parent), rec_(rec)
{
    setWindowTitle("Скидка");
    auto* layout = new QFormLayout(this);
    product_ = new QComboBox(this);
    // The blank entry with -1 is current at first, as the first item added to an empty box becomes
    // the selected one. A new discount thus opens with no product chosen, and ProductChosen can
    // report that.
    product_->addItem("", -1);
    for (const auto& r : station.Query("SELECT ProductCode, ProductName FROM products ORDER BY ProductCode").Rows)
        product_->addItem(Q(rtl::VarToStr(r[1])), rtl::VarToInt(r[0]));
    // A stored row opens with its product (a product no longer listed by its code).
    if (rec.RecNo != 0) {
        if (product_->findData(rec.ProductCode) < 0) product_->addItem(QString::number(rec.ProductCode), rec.ProductCode);
        product_->setCurrentIndex(product_->findData(rec.ProductCode));
    }
    kind_ = new QComboBox(this);
    // The kind's code travels as the item's data, because the list position does not match it: the
    // last entry stands at index 4 but is kind 5. Read the choice by currentData, not by index.
    for (int kind : {0, 1, 2, 3, 5}) kind_->addItem(Q(data::DiscountTypeName(kind)), kind);
    kind_->setCurrentIndex(kind_->findData(rec.DiscountType));
    value_ = new QLineEdit(QString::number(rec.Discount), this);
    start_ = new QDateEdit(core::ui::ToQDateTime(rec.StartDate).date(), this);
    // A discount without an end has a zero end date, which would be a senseless starting point in
    // the editor. The start date is offered instead, and the check box below records that there is
    // no end.
    end_ = new QDateEdit(core::ui::ToQDateTime(rec.EndDate.Value() == 0 ? rec.StartDate : rec.EndDate).date(), this);
    open_ = new QCheckBox("Без окончания", this);
    open_->setChecked(rec.EndDate.Value() == 0);
    layout->addRow("НП", product_);
    layout->addRow("Вид скидки", kind_);
    layout->addRow("Скидка", value_);
    layout->addRow("Начало", start_);
    layout->addRow("Конец", end_);
    layout->addRow(open_);
    auto* ok = new QPushButton("ОК", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addRow(ok);
}

// Has to be asked separately from Record, which turns the blank choice of -1 into product 0. From
// the record alone, a blank choice could not be told from code 0.
bool TDiscountDialog::ProductChosen() const { return product_->currentData().toInt() >= 0; }

// Starts from the record the dialog was opened with, so the fields it does not show, such as the
// record number and the client, are handed back unchanged.
TClientDiscountRec TDiscountDialog::Record() const
{
    TClientDiscountRec r = rec_;
    r.ProductCode = std::max(0, product_->currentData().toInt());
    r.DiscountType = kind_->currentData().toInt();
    QString v = value_->text().trimmed();
    v.replace(',', '.');
    r.Discount = v.toDouble();
    auto day = [](const QDate& d) { return rtl::EncodeDate(d.year(), d.month(), d.day()); };
    r.StartDate = day(start_->date());
    // With the box checked the end day in the editor is ignored and a zero date is returned, which
    // stands for no end.
    r.EndDate = open_->isChecked() ? rtl::TDateTime() : day(end_->date());
    return r;
}

// ---- debtors ----

TauDebtorsForm::TauDebtorsForm(TAccountReports& reports, QWidget* parent) : QDialog(parent), reports_(reports)
{
    setWindowTitle("Должники");
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(this);
    grid_->setColumnCount(4);
    grid_->setHorizontalHeaderLabels({"Клиент", "В стоп- листе", "Последняя оплата", "Долг"});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid_);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        // Only a double click in the stop-list column acts. The other columns just show data.
        if (column == 1) MarkStopList(row);
    });
}

// Reads the debtors and rebuilds the grid, keeping rows_ in the same order for MarkStopList. The
// result tells ShowDebtors whether there is anyone to show, so it is called once before the window
// opens.
bool TauDebtorsForm::Load()
{
    rows_ = reports_.Debtors();
    grid_->setRowCount(static_cast<int>(rows_.size()));
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const TDebtorRow& d = rows_[static_cast<std::size_t>(i)];
        grid_->setItem(i, 0, new QTableWidgetItem(Q(d.ClientName)));
        grid_->setItem(i, 1, new QTableWidgetItem(d.InStopList ? "Да" : "Нет"));
        grid_->setItem(i, 2, new QTableWidgetItem(Q(d.LastPaymentTime ? rtl::FormatDateTime("dd/mm/yyyy", *d.LastPaymentTime)
                                                                      : std::string())));
        grid_->setItem(i, 3, new QTableWidgetItem(Q(data::CurrStr(true, d.Debt()))));
    }
    return !rows_.empty();
}

// Works in one direction only: a debtor already on the stop list is left alone, and taking a
// client off the list is done in the main window. The reload shows the new mark and replaces
// rows_, so no reference into it may be kept across this call.
void TauDebtorsForm::MarkStopList(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[static_cast<std::size_t>(row)].InStopList) return;
    reports_.PutDebtorInStopList(rows_[static_cast<std::size_t>(row)].ClientCode);
    Load();
}

// ---- unassigned fuelings ----

TUnassignedFuelingsForm::TUnassignedFuelingsForm(TAccountReports& reports, const TAccountsPeriod& period,
                                                 QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(Q("Заправки по новому счету за " + TPeriodDialog::PeriodText(period)));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(this);
    grid_->setColumnCount(7);
    grid_->setHorizontalHeaderLabels({"Время", "Цена", "Количество", "Стоимость", "ТРК", "НП", "Скидка"});
    layout->addWidget(grid_);
    // The fuelings are read once, on opening. The reports object is used only here and not kept,
    // so the window does not follow later changes.
    const auto rows = reports.UnassignedFuelings(period);
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const auto& f = rows[static_cast<std::size_t>(i)];
        const QStringList cells = {Q(rtl::FormatDateTime("dd.mm.yyyy hh:nn", f.TransTime)),
                                   Q(data::CurrStr(false, f.ProductPrice)),
                                   QString::number(f.Amount, 'f', 2),
                                   Q(data::CurrStr(false, f.Cost)),
                                   QString::number(f.PumpNo),
                                   Q(f.ProductName),
                                   QString::number(f.Discount, 'f', 2)};
        for (int c = 0; c < cells.size(); ++c) grid_->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    report_ = new QPushButton("&Отчет", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(report_);
    buttons->addStretch();
    auto* close = new QPushButton("&Закрыть", this);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(report_, &QPushButton::clicked, this, [this] {
        // The report is printed from the grid's own model, so it holds what the window shows at
        // the moment of the click. The window title, which names the period, goes with it.
        report::qt::PrintGrids({{grid_->model(), ""}}, windowTitle().toStdString());
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Connects the accounts window to the running workstation. Both functions keep a reference to
// data, so it has to outlive the window that uses them, as does the barcode holder if there is
// one.
TAccountsStation AccountsStationOf(TData& data, core::TVariantHolder* barcodes)
{
    TAccountsStation side;
    // The accounts window is the account manager: debiting is allowed.
    side.credit = [&data](std::int32_t number) { return data.CreditAccount(number, true); };
    // The state is asked for at each call, not fixed here, so the panels see the shift as it is
    // when they are updated.
    side.shiftOpen = [&data] { return data.GetRelayState() == kRelayOpen; };
    side.barcodes = barcodes;
    return side;
}

// Asks for the accounts password first, and without it the window is neither built nor shown. The
// window runs modally, so the call returns once it is closed.
void ShowAccountsManager(db::IDeskConnection& station, IAccountsReload* reload, QWidget* parent,
                         TAccountsStation accountsStation)
{
    const bool allowed = AccountsManagerAllowed(
        station,
        [](std::string& entry) { return ::ui::InputQuery("Управление счетами", "Введите пароль", entry, true); },
        [](const std::string& text) { core::ShowError(text, "Ошибка"); });
    if (!allowed) return;
    // The window is built on the first permitted call and reused by later ones. The connection,
    // the reload interface and the parent therefore count only on the call that builds it, while
    // the workstation side is passed anew each time.
    static TauMainForm* form = nullptr;
    if (!form) form = new TauMainForm(station, reload, {}, parent);
    form->SetStation(std::move(accountsStation));
    // A reused window still holds the data from its last showing, so everything is read again
    // before it is shown.
    form->Reload();
    form->exec();
}

}  // namespace station::ui
