/*
 * Lets the operator view and change the payment type of a sale, and shows a payment type beside
 * the place it belongs to. The changer keeps one TPaymentTypeChange and one form over it, both
 * made at the first change. The form holds no choice of its own: row moves, the discount button
 * and OK go to the change object, and Reload and UpdateDiscountButton draw its state again. When
 * the change object needs a discount or a statement account, TPaymentChangeWindows opens the
 * selector windows.
 */
#include "station/data/ui/payment_type_change_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "station/data/station_data.h"
#include "station/pumppanel/pump_view_selectors.h"
#include "station/pumppanel/ui/payment_type_display.h"
#include "station/ui/window_placement.h"

namespace station::ui {

namespace {

constexpr const char* kPlacement = "PaymentTypeChangeForm";

// The payment button of an open journal: "Оплата" of the ware sale
// journal, "&Оплата" of the fuel sale journal.
QWidget* JournalPaymentButton(bool wareJournal)
{
    // text() of a button keeps the ampersand of its shortcut, so the two captions differ and the
    // button of one journal is not taken for the other's.
    const QString text = wareJournal ? "Оплата" : "&Оплата";
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Hidden windows stay in the application's list, so both the window and the button must be
        // visible. The first match wins, and nullptr means no such button is on screen.
        if (!top->isVisible()) continue;
        for (QPushButton* button : top->findChildren<QPushButton*>())
            if (button->text() == text && button->isVisible()) return button;
    }
    return nullptr;
}

}  // namespace

TPaymentTypeChangeForm::TPaymentTypeChangeForm(station::TPaymentTypeChange& change, QWidget* parent)
    : QDialog(parent),
      change_(change),
      list_(new QListWidget(this)),
      btnOK_(new QPushButton("OK", this)),
      btnCancel_(new QPushButton("Отмена", this)),
      btnDiscount_(new QPushButton(this))
{
    setObjectName(kPlacement);
    setWindowTitle("Просмотр/изменение типа оплаты");
    list_->setObjectName("paymentTypeList");
    btnOK_->setObjectName("btnOK");
    btnCancel_->setObjectName("btnCancel");
    btnDiscount_->setObjectName("btnDiscount");
    btnOK_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDiscount_);
    buttons->addStretch();
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    // The discount button depends on the selected line, so it is brought up to date after every
    // move.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        change_.Select(row);
        UpdateDiscountButton();
    });
    // A double click presses OK itself and so passes the same Accept check.
    connect(list_, &QListWidget::itemDoubleClicked, btnOK_, &QPushButton::click);
    connect(btnDiscount_, &QPushButton::clicked, this, [this] {
        change_.ChooseDiscount();
        UpdateDiscountButton();
    });
    // When Accept refuses, the form stays open with the choice as it is.
    connect(btnOK_, &QPushButton::clicked, this, [this] {
        if (change_.Accept()) accept();
    });
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    Reload();
}

void TPaymentTypeChangeForm::Reload()
{
    // Clearing and refilling the list moves its current row. Without the blocker those moves would
    // reach change_.Select and overwrite the selection that is read back below.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const station::TPaymentChangeItem& item : change_.Items()) {
        auto* line = new QListWidgetItem(QString::fromStdString(item.name), list_);
        line->setData(Qt::UserRole, item.code);
    }
    list_->setCurrentRow(change_.Selected());
    // With no selected line the row set above is negative, and no line may stay highlighted from
    // before.
    if (change_.Selected() < 0) list_->clearSelection();
    UpdateDiscountButton();
}

void TPaymentTypeChangeForm::UpdateDiscountButton()
{
    btnDiscount_->setVisible(change_.DiscountShown());
    btnDiscount_->setText(QString::fromStdString(change_.DiscountCaption()));
}

void TPaymentTypeChangeForm::showEvent(QShowEvent* event)
{
    RestoreWindowPlacement(*this, kPlacement);
    QDialog::showEvent(event);
    // A list taking the focus makes its first line current; a sale whose
    // payment has no line keeps none selected, so the focus waits on Cancel.
    if (change_.Selected() >= 0)
        list_->setFocus();
    else
        btnCancel_->setFocus();
}

void TPaymentTypeChangeForm::hideEvent(QHideEvent* event)
{
    SaveWindowPlacement(*this, kPlacement);
    QDialog::hideEvent(event);
}

bool TPaymentChangeWindows::SelectDiscount(std::int32_t productCode, std::uint8_t& type, double& value)
{
    // A product code that is not found answers false before any window opens, and type and value
    // stay untouched.
    const pumps::TProductState* product = data_.Forecourt().products.Find(productCode);
    // The row without a discount lets the operator take a discount off.
    return product && pumppanel::SelectDiscount(selectors_, *product, type, value, true);
}

std::int32_t TPaymentChangeWindows::SelectStatementPayment(std::int32_t productCode, std::int32_t current,
                                                           std::string& waybill)
{
    return pumppanel::SelectStatementPayment(selectors_, productCode, current, waybill, false);
}

void TPaymentChangeWindows::Error(const std::string& text) { core::ShowError(text, "Ошибка"); }

TPaymentTypeChanger::TPaymentTypeChanger(station::TData& data, pumppanel::IPaymentSelectors& selectors,
                                         QWidget* owner)
    : data_(data), selectors_(selectors), owner_(owner), windows_(data, selectors)
{
}

TPaymentTypeChanger::~TPaymentTypeChanger()
{
    // Only its own registration is withdrawn; another changer registered since then stays.
    if (station::PaymentTypeChanger() == this) station::SetPaymentTypeChanger(nullptr);
    // The form refers to change_, so it is deleted here, before the members go. Deleting it also
    // takes it off its owner's list of children.
    delete form_;
}

bool TPaymentTypeChanger::ChangePaymentType(station::TPaymentChangeArgs& args)
{
    // The order matters: the form is built on *change_ and fills its list from it in the
    // constructor. The options are asked for just once, when the change object is made.
    if (!change_) change_ = std::make_unique<station::TPaymentTypeChange>(windows_, station::CurrentPaymentChangeOptions());
    if (!form_) form_ = new TPaymentTypeChangeForm(*change_, owner_);
    // Change gets the window as a callback. The form is kept between sales, so it must be reloaded
    // before each run or it would show the lines of the previous sale.
    return change_->Change(args, [this] {
        form_->Reload();
        return form_->exec() == QDialog::Accepted;
    });
}

void TPaymentTypeChanger::ShowPaymentTypeDisplay(std::int32_t code, bool atMainWindow, bool fromWareJournal)
{
    const TPaymentTypeView view = PaymentTypeViewOf(code, data_, selectors_);
    const auto cornerOf = [](const QWidget* w) -> std::optional<QPoint> {
        return w ? std::optional<QPoint>(w->mapToGlobal(QPoint(0, 0))) : std::nullopt;
    };
    // At most one anchor is looked for: the fuel name for the main window, the payment button for
    // a journal. A missing one reaches PaymentDisplayCorner as an empty corner.
    const QWidget* fuelName = atMainWindow && fuelName_ ? fuelName_() : nullptr;
    const QWidget* button = atMainWindow ? nullptr : JournalPaymentButton(fromWareJournal);
    ui::ShowPaymentTypeDisplay(owner_, view, PaymentDisplayCorner(atMainWindow, cornerOf(fuelName), cornerOf(button)));
}

std::int32_t TPaymentTypeChanger::SelectStatementPayment(std::int32_t productCode, std::int32_t current,
                                                         std::string& waybill)
{
    return windows_.SelectStatementPayment(productCode, current, waybill);
}

void TPaymentTypeChanger::RefreshPaymentTypeChange()
{
    // Before the first change there is nothing to rebuild, and the first one will read the current
    // state anyway.
    if (!change_) return;
    change_->Rebuild();
    // The list still has the lines from before Rebuild, so an existing form is filled again.
    if (form_) form_->Reload();
}

}  // namespace station::ui
