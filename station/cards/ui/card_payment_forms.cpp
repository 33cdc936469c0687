// Payment-card operations, fuel purse credit and refund windows (see
// card_payment_forms.h).
#include "station/cards/ui/card_payment_forms.h"

#include <QPointer>

#include <QCloseEvent>
#include <QComboBox>

#include <algorithm>
#include <utility>

#include "core/base/money/fiscal_defs.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QAction>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/events/event_values.h"
#include "station/cards/card_ops_keypad.h"
#include "station/data/app_mode.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Money(rtl::Currency c) { return Q(data::CurrStr(false, c)); }
QColor FromTColor(std::uint32_t c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

std::optional<double> ParseNumber(const QString& text)
{
    QString t = text.trimmed();
    t.replace(',', '.');
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

// ---- payment-card operations ----

TCashCardTranDisplay::TCashCardTranDisplay(TCashCardTranHooks hooks, QWidget* parent)
    : QDialog(parent), list_(std::move(hooks))
{
    setWindowTitle("Операции по платежным картам");
    auto* layout = new QVBoxLayout(this);
    bigPrompt_ = new QLabel(this);
    bigPrompt_->hide();
    layout->addWidget(bigPrompt_);
    grid_ = new QTableWidget(this);
    grid_->setObjectName("psdbgCashCardTrans");
    grid_->setColumnCount(8);
    grid_->setHorizontalHeaderLabels(
        {"Картридер", "Операция", "Статус", "№ Карты", "Нужна карта", "Цена", "Количество", "Сумма"});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    btOK_ = new QPushButton("ОК", this);
    withoutCard_ = new QPushButton("Выполнить без карты", this);
    withCard_ = new QPushButton("Выполнить с картой", this);
    buttons->addWidget(withoutCard_);
    buttons->addWidget(withCard_);
    buttons->addStretch();
    buttons->addWidget(btOK_);
    layout->addLayout(buttons);
    connect(btOK_, &QPushButton::clicked, this, [this] {
        if (isModal())
            accept();
        else
            close();
    });
    connect(withoutCard_, &QPushButton::clicked, this, [this] {
        list_.MakeWithoutCard();
        Refresh();
    });
    connect(withCard_, &QPushButton::clicked, this, [this] {
        list_.MakeWithCard();
        Refresh();
    });
    // The grid's own menu offers the two repetitions as well.
    actions_ = new QMenu(this);
    actions_->setObjectName("pmActions");
    QAction* withoutCardAction = actions_->addAction("Выполнить без карты");
    QAction* withCardAction = actions_->addAction("Выполнить с картой");
    connect(withoutCardAction, &QAction::triggered, withoutCard_, &QPushButton::click);
    connect(withCardAction, &QAction::triggered, withCard_, &QPushButton::click);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this, withoutCardAction, withCardAction](const QPoint& at) {
        withoutCardAction->setEnabled(list_.CanMakeWithoutCard());
        withCardAction->setEnabled(list_.CanMakeWithCard());
        withoutCardAction->setVisible(list_.CardChoiceEnabled());
        withCardAction->setVisible(list_.CardChoiceEnabled());
        actions_->popup(grid_->viewport()->mapToGlobal(at));
    });
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row) {
        list_.SetCurrent(row);
        withoutCard_->setEnabled(list_.CanMakeWithoutCard());
        withCard_->setEnabled(list_.CanMakeWithCard());
    });
    EnableCardChoice(false);
    Refresh();
}

void TCashCardTranDisplay::Refresh()
{
    const auto& rows = list_.Rows();
    const QSignalBlocker block(grid_);
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const TCashCardTranRow& r = rows[static_cast<std::size_t>(i)];
        const TCashCardStatusLook look = CashCardStatusLook(r.TranStatus);
        const QStringList cells = {Q(r.TermName),
                                   Q(CashCardOperationName(r.TranType)),
                                   Q(look.text),
                                   Q(r.CardNumber),
                                   Q(CardPresenceText(r.CardPresence)),
                                   Money(r.Price),
                                   QString::number(r.Qty, 'f', 3),
                                   Money(r.Sum)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (look.styled) {
                item->setForeground(FromTColor(look.color));
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            grid_->setItem(i, c, item);
        }
    }
    if (list_.Current() >= 0) grid_->setCurrentCell(list_.Current(), 0);
    btOK_->setEnabled(list_.IsEmpty());
    withoutCard_->setEnabled(list_.CanMakeWithoutCard());
    withCard_->setEnabled(list_.CanMakeWithCard());
}

void TCashCardTranDisplay::SetBigPrompt(const std::string& text)
{
    bigPrompt_->setText(Q(text));
    bigPrompt_->setVisible(!text.empty());
}

void TCashCardTranDisplay::SetOkCaption(const std::string& text) { btOK_->setText(Q(text)); }

void TCashCardTranDisplay::EnableCardChoice(bool enabled)
{
    list_.EnableCardChoice(enabled);
    withoutCard_->setVisible(enabled);
    withCard_->setVisible(enabled);
    withoutCard_->setEnabled(list_.CanMakeWithoutCard());
    withCard_->setEnabled(list_.CanMakeWithCard());
}

void TCashCardTranDisplay::HandleStateEvent(const TCardTranStateEvent& e)
{
    list_.SetStatus(e.TranID, e.State);
    Refresh();
}

void TCashCardTranDisplay::closeEvent(QCloseEvent* event)
{
    if (!list_.CanClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- fuel purse credit ----

namespace {
// The tax system chosen last, for the next credit window of this process.
int gLastTaxSystem = 0;
}

TCreditCardFuelPurseForm::TCreditCardFuelPurseForm(std::int32_t termId, TPurseCreditHooks hooks, QWidget* parent)
    : QDialog(parent), termId_(termId), hooks_(std::move(hooks))
{
    setWindowTitle("Кредитование бензинового кошелька");
    auto* layout = new QVBoxLayout(this);
    info_ = new QLabel(this);
    info_->setObjectName("InfoLabel");
    priceTitle_ = new QLabel("Цена:", this);
    priceTitle_->setObjectName("PriceTitleLabel");
    layout->addWidget(info_);
    layout->addWidget(priceTitle_);
    // The products by name; the row's index into the hooks' list rides along.
    std::sort(hooks_.products.begin(), hooks_.products.end(),
              [](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });
    grid_ = new QTableWidget(static_cast<int>(hooks_.products.size()), 3, this);
    grid_->setHorizontalHeaderLabels({"Код", "НП", "Цена"});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < static_cast<int>(hooks_.products.size()); ++i) {
        const auto& [code, name, price] = hooks_.products[static_cast<std::size_t>(i)];
        grid_->setItem(i, 0, new QTableWidgetItem(QString::number(code)));
        grid_->setItem(i, 1, new QTableWidgetItem(Q(name)));
        grid_->setItem(i, 2, new QTableWidgetItem(Money(price)));
    }
    layout->addWidget(grid_);
    auto* form = new QFormLayout;
    quantity_ = new QLineEdit(this);
    sum_ = new QLineEdit(this);
    change_ = new QLineEdit(this);
    change_->setReadOnly(true);
    form->addRow("Объем к кредитованию", quantity_);
    form->addRow("Сумма", sum_);
    form->addRow("Сдача", change_);
    tax_ = new QComboBox(this);
    std::vector<std::string> taxSystems;
    core::FillTaxSystemList(taxSystems);
    for (const auto& t : taxSystems) tax_->addItem(Q(t));
    tax_->setCurrentIndex(std::clamp(gLastTaxSystem, 0, std::max(0, tax_->count() - 1)));
    form->addRow("СНО", tax_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    okBtn_ = new QPushButton("ОК", this);
    closeBtn_ = new QPushButton("Закрыть", this);
    buttons->addWidget(okBtn_);
    buttons->addWidget(closeBtn_);
    layout->addLayout(buttons);
    if (!hooks_.products.empty()) {
        sums_.SetProductPrice(std::get<2>(hooks_.products[0]));
        grid_->setCurrentCell(0, 1);
    }
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row < 0 || row >= static_cast<int>(hooks_.products.size()) || running_) return;
        product_ = row;
        sums_.SetProductPrice(std::get<2>(hooks_.products[static_cast<std::size_t>(row)]));
        ShowSums();
    });
    connect(quantity_, &QLineEdit::textEdited, this, [this] { Typed(quantity_); });
    connect(sum_, &QLineEdit::textEdited, this, [this] { Typed(sum_); });
    for (QObject* watched : {static_cast<QObject*>(quantity_), static_cast<QObject*>(sum_),
                             static_cast<QObject*>(grid_)})
        watched->installEventFilter(this);
    connect(okBtn_, &QPushButton::clicked, this, &TCreditCardFuelPurseForm::Ok);
    connect(closeBtn_, &QPushButton::clicked, this, &QDialog::close);
}

void TCreditCardFuelPurseForm::Typed(QLineEdit* edit)
{
    if (updating_) return;
    if (edit == quantity_) {
        const auto litres = ParseNumber(quantity_->text());
        sums_.QuantityTyped(litres ? std::optional<std::int64_t>(std::llround(*litres * 1000.0)) : std::nullopt);
    } else {
        const auto money = ParseNumber(sum_->text());
        sums_.SumTyped(money ? std::optional<rtl::Currency>(rtl::Currency::FromDouble(*money)) : std::nullopt);
    }
    ShowSums();
}

bool TCreditCardFuelPurseForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                (key == Qt::Key_Tab ? static_cast<QWidget*>(quantity_) : static_cast<QWidget*>(closeBtn_))->setFocus();
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }
    auto* edit = static_cast<QLineEdit*>(watched);
    bool& entered = edit == quantity_ ? quantityEntered_ : sumEntered_;
    if (event->type() == QEvent::FocusIn && !running_ && !edit->isReadOnly()) {
        if (edit == quantity_)
            sums_.EnterQuantityEdit();
        else
            sums_.EnterSumEdit();
        ShowSums();
        entered = true;
    } else if (event->type() == QEvent::FocusOut) {
        entered = false;
    } else if (event->type() == QEvent::KeyPress && entered) {
        entered = false;
        // A character or an erasing key starts the entry afresh; moving
        // keys leave the text as it is.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool erases = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        if ((erases || (!key->text().isEmpty() && key->text().at(0).isPrint())) && !edit->text().isEmpty()) {
            edit->clear();
            Typed(edit);
            if (erases) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TCreditCardFuelPurseForm::ShowSums()
{
    updating_ = true;
    if (!quantity_->hasFocus() || !sums_.Quantity())
        quantity_->setText(sums_.Quantity() ? Q(FormatTwoDecimals(*sums_.Quantity() / 1000.0, ',')) : QString());
    if (!sum_->hasFocus() || !sums_.Sum()) sum_->setText(sums_.Sum() ? Money(*sums_.Sum()) : QString());
    change_->setText(sums_.Change() ? Money(*sums_.Change()) : QString());
    updating_ = false;
}

void TCreditCardFuelPurseForm::Ok()
{
    if (running_) return;
    const std::string invalid = sums_.Validate();
    if (!invalid.empty()) {
        if (hooks_.error) hooks_.error(invalid);
        return;
    }
    std::string refusal;
    const auto op = sums_.ChooseOperation(hooks_.offersByQuantity, hooks_.offersByMoney, refusal);
    if (!op) {
        if (hooks_.error) hooks_.error(refusal);
        return;
    }
    const auto& product = hooks_.products.at(static_cast<std::size_t>(product_));
    if (hooks_.confirm && !hooks_.confirm(sums_.ConfirmText(std::get<1>(product)))) return;
    running_ = true;
    tag_ = hooks_.start ? hooks_.start(*op, std::get<0>(product), std::get<2>(product),
                                       *op == TPurseCreditOp::ByQuantity ? sums_.Quantity().value_or(0) : 0,
                                       *op == TPurseCreditOp::ByMoney ? sums_.MoneyToCredit() : rtl::Currency())
                        : -1;
    info_->setText("Выполняется кредитование...");
    quantity_->setReadOnly(true);
    sum_->setReadOnly(true);
    okBtn_->setEnabled(false);
    closeBtn_->setEnabled(false);
}

void TCreditCardFuelPurseForm::closeEvent(QCloseEvent* event)
{
    if (running_) {
        event->ignore();
        showMinimized();
        return;
    }
    QDialog::closeEvent(event);
}

void TCreditCardFuelPurseForm::reject()
{
    if (running_) {
        showMinimized();
        return;
    }
    QDialog::reject();
}

void TCreditCardFuelPurseForm::HandleTranResult(const TCardTranResultEvent& e, const terminals::TOpData& op)
{
    if (e.TranID != tag_) return;
    running_ = false;
    if (isMinimized()) showNormal();
    okBtn_->setEnabled(true);
    closeBtn_->setEnabled(true);
    if (e.ResultCode != 0) {
        quantity_->setReadOnly(false);
        sum_->setReadOnly(false);
        info_->setText(Q("Ошибка кредитования карты: " + e.ErrorText));
        return;
    }
    sums_.ApplyResult(rtl::Currency::FromDouble(op.Price), op.Quantity);
    std::string registerError;
    try {
        TPurseCreditSale sale = MakePurseCreditSale(sums_, op.CardNumber, op.CheckLines, op.Quantity);
        sale.taxSystem = gLastTaxSystem = tax_->currentIndex();
        if (hooks_.registerSale) hooks_.registerSale(sale);
    } catch (const std::exception& error) {
        registerError = error.what();
    }
    if (hooks_.finalize) hooks_.finalize(op.TranID);
    if (!registerError.empty() && hooks_.error) hooks_.error(registerError);
    std::string text = "Кредитование выполнено.";
    if (!op.CardNumber.empty()) text += " Карта № " + op.CardNumber;
    info_->setText(Q(text));
    if (sums_.Discounted()) priceTitle_->setText("Цена со скидкой:");
    okBtn_->setText("Новое");
    ShowSums();
}

// ---- refunds ----

namespace {
TCardRefundDisplay* gRefundDisplay = nullptr;
}

TCardRefundDisplay* GetCardRefundDisplay()
{
    if (!gRefundDisplay) {
        gRefundDisplay = new TCardRefundDisplay;
        gRefundDisplay->setAttribute(Qt::WA_DeleteOnClose);
    }
    return gRefundDisplay;
}

void UpdateCardRefundDisplay(std::int32_t tranId, bool succeeded, rtl::Currency price)
{
    if (gRefundDisplay) gRefundDisplay->UpdateRefund(tranId, succeeded, price);
}

TCardReaderManager::RefundCallback ShowCardRefundDisplay(TCardReaderManager& manager)
{
    QPointer<TCardRefundDisplay> display = GetCardRefundDisplay();
    auto add = display->ProgressCallback(manager);
    return [display, add](std::int32_t term, std::int32_t tran, std::int32_t type, double price, std::int32_t ml,
                          const std::string& card) {
        if (!display) return;
        add(term, tran, type, price, ml, card);
        display->showNormal();
        display->raise();
    };
}

TCardRefundDisplay::~TCardRefundDisplay()
{
    if (gRefundDisplay == this) gRefundDisplay = nullptr;
}

TCardReaderManager::RefundCallback TCardRefundDisplay::ProgressCallback(TCardReaderManager& manager)
{
    return [this, &manager](std::int32_t termId, std::int32_t tranId, std::int32_t refundType, double price,
                            std::int32_t quantity, const std::string& card) {
        AddRefund(manager.GetTermName(termId), tranId, refundType, rtl::Currency::FromDouble(price), quantity, card);
    };
}

int TCardRefundDisplay::StartRefunds(TCardReaderManager& manager)
{
    ok_->setEnabled(false);
    return manager.RefundWithoutCardAll(ProgressCallback(manager));
}

int TCardRefundDisplay::RunModal(TCardReaderManager& manager)
{
    // A display open without waiting shows again modally, so its show
    // starts the refunds.
    if (isVisible() && !isModal()) hide();
    manager_ = &manager;
    return exec();
}

void TCardRefundDisplay::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TCardReaderManager* manager = std::exchange(manager_, nullptr);
    if (!manager || !isModal()) return;
    if (StartRefunds(*manager) == 0 && IsAttendedMode())
        QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
}

TCardRefundDisplay::TCardRefundDisplay(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Возврат на смарт-карту");
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(this);
    grid_->setColumnCount(8);
    grid_->setHorizontalHeaderLabels(
        {"Транзакция", "Картридер", "Карта", "Возврат", "Количество", "Цена", "Сумма", "Состояние"});
    layout->addWidget(grid_);
    ok_ = new QPushButton("OK", this);
    layout->addWidget(ok_);
    connect(ok_, &QPushButton::clicked, this, &QDialog::close);
}

void TCardRefundDisplay::AddRefund(const std::string& termName, std::int32_t tranId, std::int32_t refundType,
                                   rtl::Currency price, std::int32_t ml, const std::string& cardNumber)
{
    list_.AddRefund(termName, tranId, refundType, price, ml, cardNumber);
    Refresh();
}

void TCardRefundDisplay::UpdateRefund(std::int32_t tranId, bool succeeded, rtl::Currency price)
{
    if (!list_.UpdateRefund(tranId, succeeded, price)) return;
    Refresh();
    if (isModal())
        ok_->setEnabled(true);
    else
        showNormal();
}

void TCardRefundDisplay::Refresh()
{
    const auto& rows = list_.Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const TCardRefundRow& r = rows[static_cast<std::size_t>(i)];
        const QStringList cells = {QString::number(r.tranID), Q(r.userTermName), Q(r.cardNo), Q(r.refundType),
                                   QString::number(r.quantity, 'f', 3), Money(r.price), Money(r.sum), Q(r.state)};
        for (int c = 0; c < cells.size(); ++c) grid_->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    ok_->setEnabled(!isModal() || list_.Running() == 0);
}

void TCardRefundDisplay::reject()
{
    if (list_.Running() > 0) {
        if (!isModal()) showMinimized();
        return;
    }
    QDialog::reject();
}

void TCardRefundDisplay::closeEvent(QCloseEvent* event)
{
    if (list_.Running() > 0) {
        event->ignore();
        if (!isModal()) showMinimized();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace station::ui
