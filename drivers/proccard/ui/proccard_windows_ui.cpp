/*
 * Shows the terminal's settings, card credit and price dialogs as Qt windows over form objects
 * that hold the data and make the decisions. Each window copies its form's state into widgets,
 * passes the operator's input back, and closes when the form agrees. In the settings window check
 * boxes write their flags at once, while grids and text fields are read back before an action or a
 * save. Guard flags keep changes made by the code itself from being taken for operator input. The
 * installer hands the rest of the driver callbacks that build each window on the stack and run it
 * modally.
 */
#include "drivers/proccard/ui/proccard_windows_ui.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <ctime>

#include "drivers/proccard/proccard_credit_dialog.h"
#include "drivers/proccard/proccard_entries.h"
#include "drivers/proccard/proccard_prices_form.h"
#include "drivers/proccard/proccard_windows.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/format.h"

namespace proccard {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The icon is captured by value, so the returned function can outlive this call. The parent is
// looked up when the box opens, not when the function is made, because the window that owns the
// function is not yet on screen at that time.
MessageBox MessageBoxOf(QMessageBox::Icon icon)
{
    return [icon](const QString& caption, const QString& text) {
        QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    };
}

// Starts with no rows; callers set the row count first and then put items in, which the table then
// owns. A null parent is allowed if a layout adopts the grid later, as with the card types.
QTableWidget* MakeGrid(const QStringList& columns, QWidget* parent)
{
    auto* g = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    g->setHorizontalHeaderLabels(columns);
    g->verticalHeader()->hide();
    return g;
}

QTableWidgetItem* Cell(const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Being checkable but not editable, the cell toggles with a click and never opens a text editor
// over the box.
QTableWidgetItem* CheckCell(bool on)
{
    auto* item = new QTableWidgetItem;
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A cell that has no item counts as unchecked.
bool Checked(const QTableWidget* g, int row, int column)
{
    const QTableWidgetItem* i = g->item(row, column);
    return i != nullptr && i->checkState() == Qt::Checked;
}

// An integer cell: false when empty or no number.
bool IntCell(const QTableWidget* g, int row, int column, int& out)
{
    const QTableWidgetItem* i = g->item(row, column);
    // Parsing goes through a local, so out changes only on success. When a purse code cell is
    // cleared, ReadGrids sets hasCode to false and r.code keeps its former number, which must not
    // be used without checking the flag.
    std::int32_t v = 0;
    if (i == nullptr || !rtl::TryStrToInt(S(i->text()).c_str(), v)) return false;
    out = v;
    return true;
}

// Takes the raw integer of a Currency, the same form in which the prices window stores a price
// with Raw().
QString Money(std::int64_t raw) { return Q(rtl::Format("%.2f", {rtl::Currency::FromRaw(raw).ToDouble()})); }

// Widgets need a QApplication and may be used only on its thread. The cast gives null both when
// there is no application object and when it is a plain QCoreApplication, as in a console process.
bool CanShowWindows()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

// ---- credit ----

TCreditDialogWindow::TCreditDialogWindow(TCreditDialog& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog)
{
    setWindowTitle(TCreditDialog::kCaption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(TCreditDialog::kPrompt, this));
    auto* grids = new QHBoxLayout;
    products_ = MakeGrid({"НП"}, this);
    records_ = MakeGrid({"Количество, л", "Скидка, %", "Сумма"}, this);
    for (QTableWidget* g : {products_, records_}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grids->addWidget(g);
    }
    layout->addLayout(grids);
    lblProduct_ = new QLabel(this);
    lblVolume_ = new QLabel(this);
    lblDiscount_ = new QLabel(this);
    for (QLabel* l : {lblProduct_, lblVolume_, lblDiscount_}) layout->addWidget(l);
    auto* buttons = new QHBoxLayout;
    btnOK_ = new QPushButton("КРЕДИТОВАТЬ КАРТУ", this);
    btnCancel_ = new QPushButton("Отмена", this);
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);
    layout->addLayout(buttons);

    // The grids are filled and the first selection is made before the signals are connected, so
    // restoring the dialog's selected product does not call SelectProduct again.
    products_->setRowCount(static_cast<int>(dialog_.Products().size()));
    for (int i = 0; i < products_->rowCount(); ++i)
        products_->setItem(i, 0, Cell(Q(dialog_.Products()[static_cast<std::size_t>(i)].name), false));
    if (dialog_.SelectedProduct() >= 0) products_->selectRow(dialog_.SelectedProduct());
    FillRecords();
    // currentCellChanged covers both mouse and keyboard moves. Its other arguments are dropped, as
    // only the new row matters, and that is -1 when no cell is current.
    connect(products_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (filling_) return;
        dialog_.SelectProduct(row);
        FillRecords();
    });
    connect(records_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (filling_) return;
        dialog_.SelectRecord(row);
        ShowSelection();
    });
    // The window closes either way: a refused Confirm() gives the same result to the caller as the
    // cancel button.
    connect(btnOK_, &QPushButton::clicked, this, [this] { dialog_.Confirm() ? accept() : reject(); });
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TCreditDialogWindow::FillRecords()
{
    // Changing the row count and selecting a row can both move the current cell. Without this
    // guard the handler would pass those moves to SelectRecord() and overwrite the selection that
    // is being restored here.
    filling_ = true;
    const auto rows = dialog_.Records();
    const auto product = dialog_.SelectedProduct();
    // With no product selected the price is 0, which also avoids indexing the product list with
    // -1.
    const double price = product >= 0 ? dialog_.Products()[static_cast<std::size_t>(product)].price : 0;
    records_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < records_->rowCount(); ++i) {
        const auto& r = rows[static_cast<std::size_t>(i)];
        records_->setItem(i, 0, Cell(Q(rtl::FormatFloat("0.##", r.volume)), false));
        records_->setItem(i, 1, Cell(Q(rtl::FormatFloat("0.##", r.discount)), false));
        records_->setItem(i, 2, Cell(Q(rtl::Format("%.2f", {TCreditDialog::RowSum(price, r.volume, r.discount)})), false));
    }
    if (dialog_.SelectedRecord() >= 0) records_->selectRow(dialog_.SelectedRecord());
    filling_ = false;
    // The guarded handler skipped its label update during the refill, so the labels are refreshed
    // once here.
    ShowSelection();
}

void TCreditDialogWindow::ShowSelection()
{
    lblProduct_->setText(Q(dialog_.ProductLabel()));
    lblVolume_->setText(Q(dialog_.VolumeLabel()));
    lblDiscount_->setText(Q(dialog_.DiscountLabel()));
}

// ---- prices ----

TPricesFormWindow::TPricesFormWindow(TProccardPricesForm& form, QWidget* parent)
    : QDialog(parent), errorBox(MessageBoxOf(QMessageBox::Critical)), form_(form)
{
    setWindowTitle(TProccardPricesForm::kCaption);
    auto* layout = new QVBoxLayout(this);
    grid_ = MakeGrid({"НП", "Цена на АЗС", "Кошелек Petrol+", "Цена в терминале"}, this);
    grid_->setRowCount(static_cast<int>(form_.Rows().size()));
    for (int i = 0; i < grid_->rowCount(); ++i) {
        const auto& r = form_.Rows()[static_cast<std::size_t>(i)];
        grid_->setItem(i, 0, Cell(Q(r.prodName), false));
        grid_->setItem(i, 1, Cell(Money(r.prodPrice), false));
        grid_->setItem(i, 2, Cell(Q(r.purseName), false));
        // Only this column can be edited. A price that is not set shows as an empty cell, which
        // keeps it distinct from a price of zero, and Ok() turns an empty cell back into an unset
        // price.
        grid_->setItem(i, 3, Cell(r.termPrice ? Money(*r.termPrice) : QString(), true));
    }
    layout->addWidget(grid_);
    btnOK_ = new QPushButton("OK", this);
    layout->addWidget(btnOK_);
    connect(btnOK_, &QPushButton::clicked, this, [this] { Ok(); });
}

// Puts the cursor in the terminal price cell of the row the form names, so that typing can start
// there. A negative row leaves the current cell alone.
void TPricesFormWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const int row = form_.StartRow();
    if (row >= 0) grid_->setCurrentCell(row, 3);
}

// Copies all the prices into the form before asking it to check them, so the check sees the whole
// grid. On refusal the window stays open with the offending cell current.
void TPricesFormWindow::Ok()
{
    for (int i = 0; i < grid_->rowCount(); ++i) {
        auto& r = form_.Rows()[static_cast<std::size_t>(i)];
        const QTableWidgetItem* item = grid_->item(i, 3);
        rtl::Currency price;
        // Text that is not a number is treated like an empty cell: "abc" clears the price just as
        // a blank does, and it is left to form_.Ok() to accept or refuse the missing value.
        if (item != nullptr && !item->text().trimmed().isEmpty() &&
            rtl::TryStrToCurr(S(item->text().trimmed()).c_str(), price))
            r.termPrice = price.Raw();
        else
            r.termPrice.reset();
    }
    std::string error;
    int row = -1;
    if (!form_.Ok(error, row)) {
        grid_->setFocus();
        // The cell is made current before the message box opens, so the operator is already at the
        // right place when the box closes. A row of -1 means the error belongs to no single row.
        if (row >= 0) grid_->setCurrentCell(row, 3);
        errorBox("Ошибка", Q(error));
        return;
    }
    accept();
}

// Esc and the window's close button both end up here in QDialog, so this one override lets the
// form keep the window open. accept() does not pass through it, so a successful Ok() never asks
// CanClose().
void TPricesFormWindow::reject()
{
    if (form_.CanClose()) QDialog::reject();
}

// ---- configuration ----

QCheckBox* TConfigFormWindow::AddBox(QBoxLayout* page, const std::string& name, const char* caption,
                                     bool TConfigFlags::*flag)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(Q(name));
    page->addWidget(box);
    boxes_[name] = box;
    flags_[name] = flag;
    // toggled also fires when code changes the box, hence the loading_ test. The flag is stored
    // before ApplyEnabling(), because the enabling rules are worked out from the form's state.
    connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
        if (loading_) return;
        form_.flags.*flag = on;
        ApplyEnabling();
    });
    return box;
}

// Finds a control by name in the four maps. It uses find() and not [] because the method is const
// and a lookup must not add entries. A name in none of them makes at() throw std::out_of_range.
QWidget* TConfigFormWindow::Control(const std::string& name) const
{
    if (auto it = controls_.find(name); it != controls_.end()) return it->second;
    if (auto it = boxes_.find(name); it != boxes_.end()) return it->second;
    if (auto it = combos_.find(name); it != combos_.end()) return it->second;
    return buttons_.at(name);
}

// Builds the pages, then connects the signals, then loads the values. The order matters: the
// connections look widgets up by name, and FromForm() needs each named widget to exist.
TConfigFormWindow::TConfigFormWindow(TConfigForm& form, const std::string& caption, QWidget* parent)
    : QDialog(parent),
      errorBox(MessageBoxOf(QMessageBox::Critical)),
      warningBox(MessageBoxOf(QMessageBox::Warning)),
      infoBox(MessageBoxOf(QMessageBox::Information)),
      form_(form)
{
    // Only an explicit Yes counts as consent; closing the box counts as a refusal.
    confirm = [this](const std::string& c, const std::string& text) {
        return QMessageBox::question(this, Q(c), Q(text)) == QMessageBox::Yes;
    };
    setWindowTitle(Q(caption));
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName("pcParams");
    layout->addWidget(pages_);
    // The layout is created on the page widget itself, so boxes added to it without a parent
    // become children of that page at once.
    auto page = [this](const char* name, const char* title) {
        auto* w = new QWidget;
        w->setObjectName(name);
        pages_->addTab(w, title);
        return new QVBoxLayout(w);
    };
    // The helper widgets have no parent here; they get one when the layout holding them is
    // installed on a page.
    auto combo = [this](const std::string& name, const std::vector<std::string>& items, bool editable) {
        auto* c = new QComboBox;
        c->setObjectName(Q(name));
        c->setEditable(editable);
        for (const auto& i : items) c->addItem(Q(i));
        combos_[name] = c;
        return c;
    };
    auto button = [this](const std::string& name, const char* caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(Q(name));
        buttons_[name] = b;
        return b;
    };

    // Connection.
    QVBoxLayout* connection = page("tsConnectionParams", "Параметры соединения");
    auto* fields = new QFormLayout;
    fields->addRow("COM-порт или IP-адрес:", combo("ComOrIpCombo", TConfigForm::Ports(), true));
    // The combo receives the channels in the order of ComChannels(), and the handler of a choice
    // uses the combo index to index that same list. Both must keep the same order.
    std::vector<std::string> channels;
    for (const auto& c : form_.Dm().ComChannels()) channels.push_back(c.name);
    fields->addRow("COM-канал:", combo("cbbChannelName", channels, false));
    connection->addLayout(fields);
    auto* com = new QGroupBox;
    com->setObjectName("pnComParams");
    auto* comFields = new QFormLayout(com);
    comFields->addRow("Скорость:", combo("cbxBaudRate", TConfigForm::BaudRates(), true));
    comFields->addRow("Биты данных:", combo("cbxDataBits", TConfigForm::DataBitsList(), true));
    comFields->addRow("Четность:", combo("cbxParity", TConfigForm::Parities(), true));
    comFields->addRow("Стоп-биты:", combo("cbxStopBits", TConfigForm::StopBitsList(), true));
    com->setEnabled(false);  // only the hidden action opens them
    controls_["pnComParams"] = com;
    connection->addWidget(com);
    connection->addWidget(button("btConnectionTest", "Тест соединения"));
    connection->addWidget(button("btSetDateTime", "Синхронизировать дату и время с компьютером"));
    AddBox(connection, "DontOccupyPortCheck", "Не занимать COM-порт", &TConfigFlags::dontOccupyPort);

    // General.
    QVBoxLayout* general = page("tsParams", "Общие параметры");
    AddBox(general, "cbPriceSetting", "Устанавливать цены на терминале", &TConfigFlags::priceSetting);
    AddBox(general, "chkAllowManualPrices", "Разрешить установку цен отличных от цен на АЗС",
           &TConfigFlags::allowManualPrices);
    AddBox(general, "cbDisableInfoCheck",
           "Запрещать печать чека \"информация по карте\" при выполнении операций с картами",
           &TConfigFlags::disableInfoCheck);
    AddBox(general, "cbPrintCardNo", "Печатать номер карты в кассовом чеке", &TConfigFlags::printCardNo);
    AddBox(general, "cbAutoSyncDateTime", "Автоматически синхронизировать дату и вермя с компьютером",
           &TConfigFlags::autoSyncDateTime);
    auto* sync = new QHBoxLayout;
    auto* syncLabel = new QLabel("Таймаут синхронизации:");
    syncTimeout_ = new QSpinBox;
    syncTimeout_->setObjectName("edSyncTimeout");
    // The spin box clamps to this range, so a typed value outside 0 to 5000 cannot reach the
    // flags.
    syncTimeout_->setRange(0, 5000);
    auto* syncUnit = new QLabel("мс");
    sync->addWidget(syncLabel);
    sync->addWidget(syncTimeout_);
    sync->addWidget(syncUnit);
    general->addLayout(sync);
    controls_["edSyncTimeout"] = syncTimeout_;
    controls_["lblSyncTimeout"] = syncLabel;
    controls_["lblSyncUnit"] = syncUnit;
    auto* purseBox = new QGroupBox(" Кошельки ");
    auto* purseLayout = new QVBoxLayout(purseBox);
    // The column order is a contract. FillGrids() and ReadGrids() address columns 0 to 10 by
    // number, ApplyEnabling() hides column 2, Save() maps error fields to columns, and the equate
    // shortcuts test for 4 and 5. Adding or moving a column means changing all of them.
    purses_ = MakeGrid({"Назначение кошелька в программе", "Код кошелька в программе", "Испльзовать для карт ЛНР",
                    "№ кошелька", "Код кошелька", "Наименование кошелька в терминале", "Кошелек по умолч.",
                    "Валютный кошелек", "Списывать количество как сумму", "Использовать как альтернативный",
                    "Запрашивать подтверждение перед дебетованием"},
                   purseBox);
    purses_->setObjectName("grdProducts");
    purseLayout->addWidget(purses_);
    auto* navigator = new QHBoxLayout;
    navigator->addWidget(button("btInsertPurse", "+"));
    navigator->addWidget(button("btDeletePurse", "-"));
    navigator->addWidget(button("btEquateCodes", "Установить коды кошельков равными № кошельков"));
    purseLayout->addLayout(navigator);
    general->addWidget(purseBox);

    // Petrol+ cards.
    QVBoxLayout* pplus = page("tsPPlusParams", "Карты Petrol+");
    AddBox(pplus, "cbRefund", "Использовать команду \"Возврат\"", &TConfigFlags::refund);
    AddBox(pplus, "cbRefundAccount", "Возврат на счет", &TConfigFlags::refundAccount);
    AddBox(pplus, "cbRefundWithoutCard", "Возврат без карты", &TConfigFlags::refundWithoutCard);
    auto* flagRow = new QHBoxLayout;
    auto* flagLabel = new QLabel("Флаг вставки/вынимания карты:");
    flagRow->addWidget(flagLabel);
    flagRow->addWidget(combo("cbxRefundWithoutCardFlag", {"0", "1", "2", "3"}, false));
    controls_["lblRefundWithoutCardFlag"] = flagLabel;
    pplus->addLayout(flagRow);
    AddBox(pplus, "cbxCalcMoneyPurseDiscountFromBalance", "Поддержка скидок с валютных кошельков",
           &TConfigFlags::moneyPurseDiscount);
    AddBox(pplus, "chkAutoRecalc", "На терминале включен автопересчет", &TConfigFlags::autoRecalc);
    AddBox(pplus, "chkRecalcIfNoPurse", "На терминале включен флаг \"Нет услуги - пересчет\"",
           &TConfigFlags::recalcIfNoPurse);
    AddBox(pplus, "chkDontReadCardInfoBeforeDebit", "Не считывать информацию по карте перед дебетованием",
           &TConfigFlags::dontReadCardInfoBeforeDebit);
    AddBox(pplus, "cbxReadExCardInfo", "Использовать запрос расширенной информации по карте",
           &TConfigFlags::readExCardInfo);
    AddBox(pplus, "cbPrintCardInfo", "Посылать команду \"печать чека\" при запросе информации по карте",
           &TConfigFlags::printCardInfo);

    // LNR cards.
    QVBoxLayout* lnr = page("tsLnrParams", "Карты ЛНР");
    AddBox(lnr, "chkCalcDiscountFromSum", "В терминале установлен флаг \"Скидка с суммы\"",
           &TConfigFlags::discountFromSum);
    AddBox(lnr, "cbAcceptMtsLnr", "Поддержка карт \"Магистраль+МТС\"", &TConfigFlags::acceptMtsLnr);
    AddBox(lnr, "chkDifferentLnrPurses", "Отдельные кошельки для работы с ЛНР", &TConfigFlags::differentLnrPurses);

    // Bank cards.
    QVBoxLayout* mps = page("tsMPSParams", "Карты МПС");
    mps->addWidget(new QLabel("Типы карт МПС:"));
    cardTypes_ = MakeGrid({"Код", "Наименование"}, nullptr);
    mps->addWidget(cardTypes_);
    AddBox(mps, "chkEnableDebitMps", "Использовать операцию \"Оплата\"", &TConfigFlags::enableDebitMps);
    AddBox(mps, "chkMpsRefundByCancel", "Использовать для возврата команду 5 (\"Отмена\")",
           &TConfigFlags::mpsRefundByCancel);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("btOk", "Сохранить"));
    buttons->addWidget(button("btCancel", "Отмена"));
    layout->addLayout(buttons);

    // Warnings of boxes the operator switches on.
    connect(boxes_["chkAutoRecalc"], &QCheckBox::clicked, this, [this] {
        if (const std::string w = form_.AutoRecalcClicked(); !w.empty()) warningBox("Предупреждение", Q(w));
    });
    connect(boxes_["chkDontReadCardInfoBeforeDebit"], &QCheckBox::clicked, this, [this] {
        if (const std::string w = form_.DontReadCardInfoClicked(); !w.empty()) warningBox("Предупреждение", Q(w));
    });
    connect(boxes_["cbPriceSetting"], &QCheckBox::clicked, this, [this] {
        if (const std::string w = form_.PriceSettingClicked(); !w.empty()) warningBox("Предупреждение", Q(w));
    });
    // activated fires only for a choice by the operator, so no loading_ test is needed. The choice
    // goes straight into the configuration, which is why ToForm() does not read this combo. A
    // channel without a number is stored as 0.
    connect(combos_["cbbChannelName"], QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        const auto& channels = form_.Dm().ComChannels();
        if (index >= 0 && index < static_cast<int>(channels.size()))
            form_.Dm().Config().chnNumber = channels[static_cast<std::size_t>(index)].hasNumber
                                                ? channels[static_cast<std::size_t>(index)].number
                                                : 0;
        if (const std::string w = form_.ChannelChosen(); !w.empty()) warningBox("Предупреждение", Q(w));
    });
    // The items are "0" to "3" in order, so the index is the flag value itself: choosing "2" gives
    // index 2. An index of -1, meaning no selection, is stored as 0.
    connect(combos_["cbxRefundWithoutCardFlag"], QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) {
                if (!loading_) form_.flags.refundWithoutCardFlag = index < 0 ? 0 : index;
            });
    connect(syncTimeout_, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) {
        if (!loading_) form_.flags.syncTimeout = v;
    });
    connect(buttons_["btOk"], &QPushButton::clicked, this, [this] { Save(); });
    connect(buttons_["btCancel"], &QPushButton::clicked, this, &QDialog::reject);
    connect(buttons_["btConnectionTest"], &QPushButton::clicked, this, [this] { Live(false); });
    connect(buttons_["btSetDateTime"], &QPushButton::clicked, this, [this] { Live(true); });
    // Commands that change purse rows follow the same three steps: read the grid, change the
    // form's rows, fill the grid. Skipping the read would lose edits typed since the last one, as
    // the refill overwrites every cell.
    connect(buttons_["btEquateCodes"], &QPushButton::clicked, this, [this] {
        ReadGrids();
        form_.EquatePurseCodes();
        FillGrids();
    });
    connect(buttons_["btInsertPurse"], &QPushButton::clicked, this, [this] {
        ReadGrids();
        form_.Dm().Products().emplace_back();
        FillGrids();
    });
    connect(buttons_["btDeletePurse"], &QPushButton::clicked, this, [this] {
        ReadGrids();
        auto& rows = form_.Dm().Products();
        const int row = purses_->currentRow();
        // currentRow() is -1 when no cell is current, and erasing with it would be undefined
        // behaviour. After ReadGrids() the list has as many rows as the grid, so the grid row is a
        // valid index.
        if (row >= 0 && row < static_cast<int>(rows.size())) rows.erase(rows.begin() + row);
        FillGrids();
    });

    // Hidden actions.
    auto action = [this](const char* name, const char* caption, const QKeySequence& keys,
                         const std::function<void()>& run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setShortcut(keys);
        addAction(a);
        connect(a, &QAction::triggered, this, run);
    };
    action("actEquatePurseName", "", QKeySequence("Ctrl+N"), [this] {
        // Ctrl+N does nothing unless the grid itself has the focus, so pressing it in another
        // field changes no purse.
        if (!purses_->hasFocus()) return;
        ReadGrids();
        form_.EquatePurseName(purses_->currentRow());
        FillGrids();
    });
    action("actEquatePurseCodes", "Установить коды кошельков равными № кошельков", QKeySequence("Ctrl+C"), [this] {
        ReadGrids();
        form_.EquatePurseCodes();
        FillGrids();
    });
    // Turns the current column into the field name the form expects: 5 gives "ProccardName", 4
    // gives "ProccardCode", and any other column an empty name. The actions capture this lambda by
    // value, because the local one is gone once the constructor returns.
    auto column = [this] { return purses_->currentColumn() == 5 ? "ProccardName" : purses_->currentColumn() == 4 ? "ProccardCode" : ""; };
    action("actEquate", "", QKeySequence("Ctrl+E"), [this, column] {
        ReadGrids();
        form_.Equate(purses_->currentRow(), column());
        FillGrids();
    });
    action("actEquateAll", "", QKeySequence("Ctrl+Alt+E"), [this, column] {
        ReadGrids();
        form_.EquateAll(column());
        FillGrids();
    });
    action("actEnableComParams", "", QKeySequence("Ctrl+Alt+P"), [this] { controls_["pnComParams"]->setEnabled(true); });

    pages_->setCurrentIndex(0);
    FromForm();
}

// Loads the form into the widgets. While loading_ is set the handlers ignore the changes, so
// half-loaded widgets cannot write back into the flags; the enabled states are then computed once
// at the end.
void TConfigFormWindow::FromForm()
{
    loading_ = true;
    // Runs before the form's fields are read below, so the widgets show the state it leaves
    // behind.
    form_.Show();
    const TDm::TConfigRow& c = form_.Dm().Config();
    combos_["ComOrIpCombo"]->setCurrentText(Q(c.comOrIp));
    // This combo is not editable, so setCurrentText() selects the item with that name and leaves
    // the selection as it is when there is none. The editable combos take any text.
    combos_["cbbChannelName"]->setCurrentText(Q(form_.Dm().ChannelName(c.chnNumber)));
    combos_["cbxBaudRate"]->setCurrentText(Q(form_.baudRate));
    combos_["cbxDataBits"]->setCurrentText(Q(form_.dataBits));
    combos_["cbxParity"]->setCurrentText(Q(form_.parity));
    combos_["cbxStopBits"]->setCurrentText(Q(form_.stopBits));
    combos_["cbxRefundWithoutCardFlag"]->setCurrentIndex(form_.flags.refundWithoutCardFlag);
    syncTimeout_->setValue(form_.flags.syncTimeout);
    for (auto& [name, box] : boxes_) box->setChecked(form_.flags.*flags_[name]);
    FillGrids();
    loading_ = false;
    ApplyEnabling();
}

// Copies only what has no handler of its own. Flags, the timeout and the channel were already
// stored when they changed.
void TConfigFormWindow::ToForm()
{
    TDm::TConfigRow& c = form_.Dm().Config();
    c.comOrIp = S(combos_["ComOrIpCombo"]->currentText().trimmed());
    form_.baudRate = S(combos_["cbxBaudRate"]->currentText().trimmed());
    form_.dataBits = S(combos_["cbxDataBits"]->currentText().trimmed());
    form_.parity = S(combos_["cbxParity"]->currentText().trimmed());
    form_.stopBits = S(combos_["cbxStopBits"]->currentText().trimmed());
    ReadGrids();
}

// Rewrites both grids from the form. None of their signals are connected, so this needs no guard,
// but edits not yet taken by ReadGrids() are lost.
void TConfigFormWindow::FillGrids()
{
    const auto& rows = form_.Dm().Products();
    purses_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < purses_->rowCount(); ++i) {
        const auto& r = rows[static_cast<std::size_t>(i)];
        purses_->setItem(i, 0, Cell(Q(r.name), false));
        // The has-flags separate an unset number from zero: an unset code gives an empty cell, a
        // code of 0 gives "0", and ReadGrids() turns each back into the same state.
        purses_->setItem(i, 1, Cell(r.hasCode ? QString::number(r.code) : QString(), true));
        purses_->setItem(i, 2, CheckCell(r.useForLnr));
        purses_->setItem(i, 3, Cell(r.hasPurse ? QString::number(r.proccardPurse) : QString(), true));
        purses_->setItem(i, 4, Cell(r.hasTermCode ? QString::number(r.proccardCode) : QString(), true));
        purses_->setItem(i, 5, Cell(Q(r.proccardName), true));
        purses_->setItem(i, 6, CheckCell(r.defPurse));
        purses_->setItem(i, 7, CheckCell(r.isMoneyPurse));
        purses_->setItem(i, 8, CheckCell(r.asMoneyPurse));
        purses_->setItem(i, 9, CheckCell(r.isAlternative));
        purses_->setItem(i, 10, CheckCell(r.queryDebitAltPurse));
    }
    const auto& types = form_.Dm().MpsCardTypes();
    cardTypes_->setRowCount(static_cast<int>(types.size()));
    for (int i = 0; i < cardTypes_->rowCount(); ++i) {
        cardTypes_->setItem(i, 0, Cell(QString::number(types[static_cast<std::size_t>(i)].code), true));
        cardTypes_->setItem(i, 1, Cell(Q(types[static_cast<std::size_t>(i)].name), true));
    }
}

void TConfigFormWindow::ReadGrids()
{
    auto& rows = form_.Dm().Products();
    // Rows are matched by position and reused, so whatever a row holds beyond the fields assigned
    // below is kept.
    rows.resize(static_cast<std::size_t>(purses_->rowCount()));
    for (int i = 0; i < purses_->rowCount(); ++i) {
        auto& r = rows[static_cast<std::size_t>(i)];
        r.hasCode = IntCell(purses_, i, 1, r.code);
        // The name column is read-only, so the name is looked up again from the code. Changing a
        // code therefore changes the name at the next refill, and clearing the code clears it.
        r.name = r.hasCode ? form_.Dm().ProductName(r.code) : std::string();
        r.useForLnr = Checked(purses_, i, 2);
        r.hasPurse = IntCell(purses_, i, 3, r.proccardPurse);
        r.hasTermCode = IntCell(purses_, i, 4, r.proccardCode);
        const QTableWidgetItem* name = purses_->item(i, 5);
        r.proccardName = name ? S(name->text()) : std::string();
        r.defPurse = Checked(purses_, i, 6);
        r.isMoneyPurse = Checked(purses_, i, 7);
        r.asMoneyPurse = Checked(purses_, i, 8);
        r.isAlternative = Checked(purses_, i, 9);
        r.queryDebitAltPurse = Checked(purses_, i, 10);
        // Comes last so that it works on a row that already holds all its grid values.
        TDm::BeforePost(r);
    }
    auto& types = form_.Dm().MpsCardTypes();
    // Unlike the purses, the card types are rebuilt from nothing. A row needs both a numeric code
    // and a name: code "5" with an empty name is left out, and is gone from the grid after the
    // next FillGrids().
    types.clear();
    for (int i = 0; i < cardTypes_->rowCount(); ++i) {
        int code = 0;
        const QTableWidgetItem* name = cardTypes_->item(i, 1);
        if (IntCell(cardTypes_, i, 0, code) && name != nullptr && !name->text().isEmpty())
            types.push_back({code, S(name->text())});
    }
}

// Applies the form's enabling rules to the widgets. The names must match those given in the
// constructor, because [] on a missing name would add a null pointer and the call through it would
// crash.
void TConfigFormWindow::ApplyEnabling()
{
    const TConfigEnabling e = form_.Enabling();
    boxes_["chkAllowManualPrices"]->setEnabled(e.allowManualPrices);
    boxes_["cbRefundAccount"]->setEnabled(e.refundAccount);
    boxes_["cbRefundWithoutCard"]->setEnabled(e.refundWithoutCard);
    combos_["cbxRefundWithoutCardFlag"]->setEnabled(e.refundFlag);
    controls_["lblRefundWithoutCardFlag"]->setEnabled(e.refundFlag);
    combos_["cbxRefundWithoutCardFlag"]->setVisible(e.refundFlagVisible);
    controls_["lblRefundWithoutCardFlag"]->setVisible(e.refundFlagVisible);
    for (const char* n : {"edSyncTimeout", "lblSyncTimeout", "lblSyncUnit"}) controls_[n]->setEnabled(e.syncTimeout);
    boxes_["chkRecalcIfNoPurse"]->setEnabled(e.recalcIfNoPurse);
    // Hiding the column does not remove its items, so ReadGrids() still reads the ticks and they
    // survive while the column is out of sight.
    purses_->setColumnHidden(2, !e.useForLnrColumn);
}

// Moves the widgets' values into the form and lets it check and store them, asking its questions
// through confirm. The window closes only on success.
void TConfigFormWindow::Save()
{
    ToForm();
    TConfigForm::TSaveError error;
    if (form_.Save(confirm, error)) {
        accept();
        return;
    }
    if (error.text.empty()) return;  // the operator declined
    if (error.pursePage) {
        // Index 1 is the general page, the second one added, which holds the purse grid. It is
        // brought to the front first so that the grid is visible when it takes the focus.
        pages_->setCurrentIndex(1);
        purses_->setFocus();
        const std::map<std::string, int> columns = {{"Name", 0}, {"Code", 1}, {"ProccardPurse", 3},
                                                    {"ProccardCode", 4}, {"IsAlternative", 9}};
        // A field not in the map falls back to column 0, so the right row is still shown.
        const auto it = columns.find(error.field);
        purses_->setCurrentCell(error.row, it != columns.end() ? it->second : 0);
    }
    errorBox("Ошибка", Q(error.text));
}

// Runs a terminal command on the GUI thread, so the window does not respond until it returns; the
// wait cursor tells the operator so. With clock set it sends the computer's local time, otherwise
// it tests the connection.
void TConfigFormWindow::Live(bool clock)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string text, failure;
    // Qt does not support exceptions leaving a slot, so a failure is kept as text here and shown
    // afterwards.
    try {
        if (clock) {
            const std::time_t t = std::time(nullptr);
            std::tm local{};
            localtime_r(&t, &local);
            text = form_.SetDateTime(local);
        } else {
            text = form_.ConnectionTest();
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // The cursor is restored before the message box opens; otherwise the operator would have to
    // answer it with the wait cursor still showing.
    QApplication::restoreOverrideCursor();
    if (!failure.empty()) errorBox("Ошибка", Q(failure));
    else infoBox("Информация", Q(text));
}

// ---- registration ----

void InstallProccardWindows()
{
    SetSetupDialog([](TDm& dm, const std::string& caption) {
        // Without a usable GUI the setup dialog throws, so the caller learns that it could not
        // open. The credit and prices callbacks return false instead, which is the same answer as
        // a cancelled window.
        if (!CanShowWindows()) throw rtl::Exception("Окно настройки терминала недоступно");
        TConfigForm form(dm);
        TConfigFormWindow window(form, caption, QApplication::activeWindow());
        return window.exec() == QDialog::Accepted;
    });
    SetCreditWindow([](TCreditDialog& dialog) {
        if (!CanShowWindows()) return false;
        TCreditDialogWindow window(dialog, QApplication::activeWindow());
        return window.exec() == QDialog::Accepted;
    });
    SetPricesWindow([](TProccardPricesForm& form) {
        if (!CanShowWindows()) return false;
        TPricesFormWindow window(form, QApplication::activeWindow());
        return window.exec() == QDialog::Accepted;
    });
}

// Replaces each callback with an empty one, undoing InstallProccardWindows().
void RemoveProccardWindows()
{
    SetSetupDialog(nullptr);
    SetCreditWindow(nullptr);
    SetPricesWindow(nullptr);
}

}  // namespace proccard
