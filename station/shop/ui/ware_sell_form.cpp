/*
 * Runs the shop's sale and return window from the first scan to the recorded receipt. Scans, keys
 * and card events come in; KeyOf and ShopWindowKey turn a key into an action that RunKey performs.
 * entry_ holds the lines and finisher_ drives payment and register steps, while the window passes
 * state between them and redraws with RefreshLines and RefreshState. Prepare must run before lines
 * are entered, and Accept then starts the finishing chain. While that chain is busy most editing
 * is refused, and driving_ keeps Accept and Decline from re-entering it.
 */
#include "station/shop/ui/ware_sell_form.h"

#include "data/shop/ui/shop_pick_forms.h"
#include "data/shop/ware_discounts.h"
#include "station/data/payment_type_change.h"
#include "station/shop/shop_payment_choice.h"
#include "station/shop/shop_ports.h"
#include "station/shop/ui/check_sel_form.h"
#include "station/shop/ui/shop_pay_type_sel_form.h"
#include "station/shop/ui/ware_discounts_form.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "devices/station/fiscal/ecr_driver.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_operations.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "data/events/event_values.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_sale_records.h"
#include "data/events/payment_types.h"
#include "station/cards/card_payment_types.h"
#include "platform/ui/form_placement.h"
#include "platform/rtl/text.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Qty(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// Two decimals without grouping, so 1234.5 gives 1234.50.
std::string Money(rtl::Currency v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", v.ToDouble());
    return buffer;
}

// The window's bounds between its uses.
constexpr const char* kPlacement = "WareSellForm";
// The payment label blinks every 500 ms for 2500 ms.
constexpr int kAttractionTickMs = 500;
constexpr std::uint32_t kAttractionMs = 2500;
const char* const kPaymentGreen = "color: green";
const char* const kPaymentLime = "color: lime";

// The paid-sum field's value; nothing when it is empty or no number.
std::optional<rtl::Currency> FieldSum(const QLineEdit* field)
{
    QString text = field->text().trimmed();
    text.replace(',', '.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || text.isEmpty())
        return std::nullopt;
    return rtl::Currency::FromDouble(value);
}

// The one-field number dialog behind both quantity and price entry. It does not interpret the text
// itself: RunQtyEntry reads edit_ after the dialog is accepted.
class TQtyEntryForm : public QDialog {
public:
    TQtyEntryForm(QWidget* parent, const std::string& caption, const std::string& title, const std::string& name,
                  double value)
        : QDialog(parent)
    {
        // A name of its own among the workstation's plain dialogs (the
        // window walk tells them apart by it).
        setObjectName(QStringLiteral("TQtyEntryForm"));
        setWindowTitle(Q(caption));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(Q(title), this));
        layout->addWidget(new QLabel(Q(name), this));
        edit_ = new QLineEdit(this);
        // Three decimals match what Qty prints, and the C locale makes the validator take the
        // point that Qty writes.
        auto* validator = new QDoubleValidator(0, 1e18, 3, edit_);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setLocale(QLocale::c());
        edit_->setValidator(validator);
        edit_->setText(Q(Qty(value)));
        // A shown value is replaced by the first digit typed.
        edit_->selectAll();
        layout->addWidget(edit_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
    QLineEdit* edit_ = nullptr;
};

// Asks for a number and writes value only when one was confirmed; a cancel, an empty field or
// unreadable text returns false and leaves it alone. A number under the minimum is raised to it,
// not refused: with a minimum of 0.001 an entered 0 becomes 0.001. Mind the order of the strings:
// name comes before title here and after it in the form's constructor.
bool RunQtyEntry(QWidget* parent, const std::string& caption, const std::string& name, const std::string& title,
                 double minimum, double& value)
{
    TQtyEntryForm form(parent, caption, title, name, value);
    if (form.exec() != QDialog::Accepted)
        return false;
    QString text = form.edit_->text().trimmed();
    text.replace(',', '.');
    if (text.isEmpty())
        return false;
    bool ok = false;
    double entered = text.toDouble(&ok);
    if (!ok)
        return false;
    value = entered < minimum ? minimum : entered;
    return true;
}

// Translates a Qt key press into the window's own key description. The modifiers are always filled
// in, while a key that matches no branch keeps the code TShopKey starts with.
TShopKey KeyOf(const QKeyEvent* e)
{
    TShopKey k;
    const Qt::KeyboardModifiers m = e->modifiers();
    k.shift = m & Qt::ShiftModifier;
    k.ctrl = m & Qt::ControlModifier;
    k.alt = m & Qt::AltModifier;
    // Tells the keypad's plus, minus, multiply, divide and 0 from the same characters on the main
    // keys, which are not commands here.
    const bool keypad = m & Qt::KeypadModifier;
    const int key = e->key();
    // F1 to F11 give 1 to 11; F12 is left out and matches nothing below.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F11) {
        k.code = TShopKeyCode::F;
        k.f = key - Qt::Key_F1 + 1;
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        k.code = TShopKeyCode::Enter;
    } else if (key == Qt::Key_Escape) {
        k.code = TShopKeyCode::Esc;
    } else if (key == Qt::Key_Space) {
        k.code = TShopKeyCode::Space;
    } else if (key == Qt::Key_Insert) {
        k.code = TShopKeyCode::Insert;
    } else if (key == Qt::Key_Backspace) {
        k.code = TShopKeyCode::Backspace;
    } else if (keypad && key == Qt::Key_Plus) {
        k.code = TShopKeyCode::KeypadPlus;
    } else if (keypad && key == Qt::Key_Minus) {
        k.code = TShopKeyCode::KeypadMinus;
    } else if (keypad && key == Qt::Key_Asterisk) {
        k.code = TShopKeyCode::KeypadMultiply;
    } else if (keypad && key == Qt::Key_Slash) {
        k.code = TShopKeyCode::KeypadDivide;
    } else if (keypad && key == Qt::Key_0) {
        k.code = TShopKeyCode::Keypad0;
    } else if ((key == Qt::Key_S || key == 0x042B) && k.ctrl) {  // the same key in the Cyrillic layout
        k.code = TShopKeyCode::CtrlS;
    } else if (key == Qt::Key_QuoteLeft || key == Qt::Key_AsciiTilde || e->text() == QString::fromUtf8("ё") ||
               e->text() == QString::fromUtf8("Ё")) {
        // The key is recognised by its typed text too, because in the Russian layout the same key
        // gives the letter ё and not a grave accent or tilde.
        k.code = TShopKeyCode::Grave;
    }
    return k;
}

// Set while Accept or Decline drives the chain.
struct TDriving {
    // The flag is lowered in the destructor, so an early return or an exception inside the chain
    // cannot leave Accept and Decline locked out.
    bool& on;
    explicit TDriving(bool& flag) : on(flag) { on = true; }
    ~TDriving() { on = false; }
};

// The register checks scanned marking codes when it says it can: the
// check, then the code accepted or rejected, each under the register's
// wait window.
class TRegisterMarkingCheck final : public IMarkingCheck {
public:
    explicit TRegisterMarkingCheck(devices::TEcr* ecr) : ecr_(ecr) {}
    bool Active() const override
    {
        // Asked anew at each call, so the answer follows the register: no register, one that is
        // not present or one without this capability means no check.
        return ecr_ && ecr_->IsPresent() && (ecr_->GetCapabilities() & devices::kEcrCapMarkingCheck);
    }
    bool Validate(const std::string& mark, bool firstMarkedWare, std::int32_t& checkResult) override
    {
        devices::TEcrOperations ops;
        ops.Ecr = ecr_;
        return ops.ValidateMarkingCode(mark, 1, firstMarkedWare ? 1 : 0, checkResult);
    }
    bool AcceptOrReject(const std::string& mark, bool accept, std::int32_t& checkResult) override
    {
        devices::TEcrOperations ops;
        ops.Ecr = ecr_;
        return ops.AcceptOrRejectMark(mark, accept, checkResult);
    }

private:
    // Not owned. A null pointer only makes Active false; the other two methods expect a register.
    devices::TEcr* ecr_;
};

// The sale window's ports: a barcode that several wares share opens
// "Выбор товара по штрих-коду" over this window, listing every ware of the
// barcode (the entry checks the stock of the chosen one).
class TShopSalePorts final : public TShopPorts {
public:
    TShopSalePorts(data::TShopStorage& storage, std::int32_t wsid, QWidget* window)
        : TShopPorts(storage, wsid), storage_(storage), window_(window)
    {
    }
    // The list of candidate wares is ignored, as the form is given the barcode itself. -1 means
    // that nothing was chosen; unit and multiplier are taken only because the form returns them.
    std::int32_t PickWare(const std::string& barcode, const std::vector<std::int32_t>&) override
    {
        TMultiBarcodeWarePickForm pick(storage_, {}, window_);
        std::int32_t ware = -1, unit = 0;
        double multiplier = 1;
        return pick.Execute(barcode, ware, true, unit, multiplier) ? ware : -1;
    }

private:
    data::TShopStorage& storage_;
    QWidget* window_;
};

}  // namespace

// Asks for a code by hand. The dialog has no buttons: Enter accepts and Esc cancels. digits is
// written only on success.
bool EnterBarcode(QWidget* parent, std::string& digits)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QString::fromUtf8("Штрих-код"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromUtf8("Введите штрих-код или код товара:"), &dialog));
    auto* edit = new QLineEdit(&dialog);
    // The pattern lets only digits through but also matches an empty text, so emptiness is tested
    // after the dialog.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    layout->addWidget(edit);
    QObject::connect(edit, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted || edit->text().isEmpty())
        return false;
    digits = edit->text().toStdString();
    return true;
}

// Where zero is not allowed the floor is 0.001, the smallest step the field's three decimals can
// express.
bool EnterQuantity(QWidget* parent, const std::string& wareName, const std::string& title, bool zeroAllowed,
                   double& value)
{
    return RunQtyEntry(parent, "Ввод количества", wareName, title, zeroAllowed ? 0.0 : 0.001, value);
}

// The shared field accepts three decimals for a price as well, so rounding to money is left to the
// caller; ChangePrice in RunKey does it with RoundMoney.
bool EnterPrice(QWidget* parent, const std::string& wareName, const std::string& title, double& value)
{
    return RunQtyEntry(parent, "Ввод цены", wareName, title, 0.0, value);
}

// Builds the window in dependent order: the finisher's context, timers and stores, then the ports,
// entry_, finisher_, the widgets and last the subscriptions and Prepare. Many callbacks set early
// name members made further down, such as finisher_ and found_; that works because they look them
// up only when called, so nothing here may fire them before those members exist.
TWareSellOrRetForm::TWareSellOrRetForm(TWareSellFormParts parts, QWidget* parent)
    : QDialog(parent), parts_(std::move(parts))
{
    // A name of its own among the workstation's plain dialogs: the window
    // walk tells the shop's sale and return from the others by it.
    setObjectName(QStringLiteral("TWareSellOrRetForm"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumSize(636, 249);
    context_.storage = parts_.storage;
    context_.ecr = parts_.ecr;
    context_.wsid = parts_.wsid;
    context_.mainComputer = parts_.mainComputer;
    context_.mainWareOps = parts_.mainWareOps;
    context_.cards = parts_.cards;
    context_.contractor = parts_.contractor;
    context_.eventLog = parts_.eventLog;
    context_.isNonFiscalPaymentType = parts_.isNonFiscalPaymentType;
    context_.receiptPlugins = parts_.receiptPlugins;
    // The showError hook is looked up at each call, so one assigned after construction is still
    // used.
    context_.showError = [this](const std::string& text, const std::string& caption) {
        if (showError)
            showError(text, caption);
        else
            core::ShowError(text, caption);
    };
    context_.confirm = [this](const std::string& text, const std::string& caption) { return Ask(text, caption); };
    watchdog_ = new QTimer(this);
    // One shot for each start: after firing it stays quiet until the context starts it again.
    watchdog_->setSingleShot(true);
    connect(watchdog_, &QTimer::timeout, this, [this] {
        finisher_->WatchdogFired();
        RefreshState();
    });
    // The argument is ignored: each start allows 300000 ms, five minutes, and a start while the
    // timer runs begins the count again.
    context_.startWatchdog = [this](std::int32_t) { watchdog_->start(300000); };
    attraction_ = new QTimer(this);
    attraction_->setInterval(kAttractionTickMs);
    connect(attraction_, &QTimer::timeout, this, [this] { AttractionTick(); });
    context_.stopWatchdog = [this] { watchdog_->stop(); };
    // Both stores keep their records in the same folder. Without a folder neither exists, and the
    // code further down tests pending_ before using it.
    if (!parts_.pendingFolder.empty()) {
        pending_ = std::make_unique<TShopPendingRecords>(parts_.pendingFolder);
        openSales_ = std::make_unique<TShopOpenSales>(parts_.pendingFolder);
        context_.openSales = openSales_.get();
    }

    if (parts_.storage)
        shopPorts_ = std::make_unique<TShopSalePorts>(*parts_.storage, parts_.wsid, this);

    TWareEntryServices es;
    es.barcodes = shopPorts_.get();
    es.beep = [this](const std::string& text) {
        QApplication::beep();
        found_->setText(Q(text));
    };
    es.showError = context_.showError;
    es.confirm = context_.confirm;
    // The price is changed only when the operator confirms. The ware's name comes from the entry's
    // current line, so the entry must have set it before asking.
    es.enterPrice = [this](const std::string& caption, rtl::Currency& price) {
        double value = price.ToDouble();
        if (!EnterPrice(this, entry_->Current().Name, caption, value))
            return false;
        price = rtl::Currency::FromDouble(value);
        return true;
    };
    es.wareVeto = parts_.wareVeto;
    // A line taken out of the sale is kept in the event log.
    if (parts_.eventLog)
        es.positionCancelled = [log = parts_.eventLog](const TSaleLine& line) {
            data::TWareCheckPositionCancelRec r;
            r.wc = line.Code;
            r.qty = static_cast<float>(line.Amount);
            r.prc = line.Price.ToDouble();
            r.sprc = line.SelfPrice;
            // A failed log write is noted and goes no further, so the exception cannot interrupt
            // the removal of the line in the entry.
            try {
                log->LogWareCheckPositionCancel(r);
            } catch (const std::exception& e) {
                core::Log(core::kLogLevelLog, "SHOP", std::string("Отмена позиции чека не записана: ") + e.what());
            }
        };
    // Only a window with a register gets the marking check; otherwise the entry's pointer stays at
    // its default.
    if (parts_.ecr) {
        markingCheck_ = std::make_unique<TRegisterMarkingCheck>(parts_.ecr);
        es.markingCheck = markingCheck_.get();
    }
    es.dontControlRemainders = parts_.dontControlRemainders;
    es.allowNegativeRemainders = parts_.allowNegativeRemainders;
    es.allowNegativeComponentRemainders = parts_.allowNegativeComponentRemainders;
    es.allowReturnOutsideShift = parts_.allowReturnOutsideShift;
    entry_ = std::make_unique<TWareEntry>(*parts_.storage, es);
    // Gathers the price's ingredients from the window's state at each call: the chosen discount,
    // the client's discount, the payment type and the mode. A change to these does not by itself
    // touch prices already set, which is why the methods that change them go on to RepostLines.
    entry_->linePrice = [this](const TSaleLine& line) {
        TShopLinePricing pricing;
        if (group_ && shopPorts_)
            pricing.group = [this](std::int32_t ware, rtl::Currency price) {
                return group_->ApplyToWare(ware, price, *shopPorts_);
            };
        pricing.client = clientDiscount_;
        pricing.paymentType = finisher_->paymentType;
        pricing.isReturn = isReturn_;
        return ShopLinePrice(line, pricing);
    };
    // With shop discounts switched off the hook stays unset, so no text is tried as a discount
    // barcode.
    if (parts_.shopDiscounts)
        entry_->discountBarcode = [this](const std::string& text) { return TryDiscountBarcode(text); };
    TShopRecordServices rs;
    rs.eventLog = parts_.eventLog;
    rs.cash = parts_.cash;
    // The finisher's services get a plain pointer, so pending_ has to be made before this and
    // outlive its use.
    rs.pending = pending_.get();
    rs.refreshInfo = parts_.refreshInfo;
    finisher_ = std::make_unique<TShopSaleFinisher>(context_, rs);
    // The shop operation is requested and released by the finisher through these two callbacks;
    // the window itself calls neither.
    finisher_->requestShopOperation = parts_.requestShopOperation;
    finisher_->releaseShopOperation = parts_.releaseShopOperation;
    finisher_->checkBeforeFinish = [this] { return CheckBeforeFinish(); };
    finisher_->goodsReceiptOnPrinter = parts_.goodsReceiptOnPrinter;
    finisher_->goodsReceiptAutoPrint = parts_.goodsReceiptAutoPrint;
    finisher_->printLastGoodsReceipt = parts_.printLastGoodsReceipt;
    finisher_->restPaymentTypes = parts_.restPaymentOffer;
    finisher_->customerData = parts_.buyerData;
    finisher_->onPaymentChanged = [this] {
        // The chain moved the payment: bonuses or a card took a part, a
        // rollback gave it back, or the rest found its payment.
        const std::int32_t code = finisher_->paymentType;
        // An LNR card has a fixed name. Any other payment is looked up in the bill by id and
        // terminal together; with no match the name stays empty and the label is worded from the
        // code alone.
        std::string name = code == -2 ? "ЛНР" : std::string();
        if (const TBillInfo* bill = finisher_->Bill())
            for (const TPaymentTypeRec& r : bill->AltPaymentTypes)
                if (r.PaymentId == code && r.TermId == finisher_->terminal) name = r.Name;
        if (parts_.storage)
            for (TSaleLine& line : entry_->Lines()) line.EcrSection = parts_.storage->WareEcrSection(line.Code, code);
        paymentName_ = name;
        RefreshPaymentLabels();
    };
    // After a rollback the sum typed for the undone attempt no longer holds, so it has to be
    // entered again.
    finisher_->onRolledBack = [this] { paid_->clear(); };
    // Runs once the sale is written. The lines go before the window hides, and dropping prepared_
    // makes the next show start from Prepare.
    finisher_->onRecorded = [this] {
        entry_->Clear();
        prepared_ = false;
        hide();
    };

    auto* layout = new QVBoxLayout(this);
    found_ = new QLabel(this);
    layout->addWidget(found_);
    search_ = new QLineEdit(this);
    search_->setObjectName("editSearch");
    search_->setPlaceholderText(QString::fromUtf8("Код, штрих-код или часть наименования"));
    layout->addWidget(search_);
    grid_ = new QTableWidget(0, 5, this);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("Наименование"), QString::fromUtf8("Количество"),
                                      QString::fromUtf8("Ед. изм."), QString::fromUtf8("Цена"),
                                      QString::fromUtf8("Стоимость")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The highlight depends on whether the current line belongs to an order, so it is recomputed
    // each time the selection moves.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this] { RefreshSelectionColour(); });
    layout->addWidget(grid_, 1);
    auto* totals = new QHBoxLayout;
    auto* sums = new QVBoxLayout;
    total_ = new QLabel(this);
    sums->addWidget(total_);
    payment_ = new QLabel(this);
    payment_->setObjectName("lblPayment");
    payment_->setStyleSheet(kPaymentGreen);
    sums->addWidget(payment_);
    paymentInfo_ = new QLabel(this);
    paymentInfo_->setObjectName("lblPaymentInfo");
    sums->addWidget(paymentInfo_);
    discount_ = new QLabel(this);
    discount_->setObjectName("lblDiscount");
    discount_->hide();
    sums->addWidget(discount_);
    soldFuelLabel_ = new QLabel(this);
    soldFuelLabel_->hide();
    sums->addWidget(soldFuelLabel_);
    totals->addLayout(sums, 1);
    totals->addWidget(new QLabel(QString::fromUtf8("Оплачено:"), this));
    paid_ = new QLineEdit(this);
    // Two decimals only, and the C locale so that the point is the separator the validator takes.
    auto* money = new QDoubleValidator(0, 1e12, 2, paid_);
    money->setNotation(QDoubleValidator::StandardNotation);
    money->setLocale(QLocale::c());
    paid_->setValidator(money);
    totals->addWidget(paid_);
    totals->addWidget(new QLabel(QString::fromUtf8("Сдача:"), this));
    change_ = new QLabel(this);
    totals->addWidget(change_);
    layout->addLayout(totals);
    state_ = new QLabel(this);
    layout->addWidget(state_);
    helpPanel_ = new QWidget(this);
    helpPanel_->setObjectName("pnlHelp");
    auto* helpLayout = new QVBoxLayout(helpPanel_);
    helpLayout->setContentsMargins(0, 0, 0, 0);
    // Buttons are added in the order of ShopHelpRows(), and RefreshHelp pairs the two by index, so
    // no row may be skipped here.
    for (const TShopHelpRow& row : ShopHelpRows()) {
        // The row's command is the grid's: its focus first, so that a click
        // after typing a paid sum or a search does what the key does there.
        auto* button = new QPushButton(QString::fromUtf8(row.text), helpPanel_);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet("text-align: left");
        connect(button, &QPushButton::clicked, this, [this, key = row.key] {
            grid_->setFocus();
            RunKey(key);
        });
        helpLayout->addWidget(button);
        helpRows_.push_back(button);
    }
    helpPanel_->hide();
    layout->addWidget(helpPanel_);
    auto* buttons = new QHBoxLayout;
    helpButton_ = new QPushButton(this);
    helpButton_->setObjectName("btnHelp");
    helpButton_->setAutoDefault(false);
    helpButton_->setFocusPolicy(Qt::NoFocus);
    // isHidden tells the panel's own state even while the whole window is not shown, so the button
    // toggles correctly.
    connect(helpButton_, &QPushButton::clicked, this, [this] { ShowHelp(helpPanel_->isHidden()); });
    buttons->addWidget(helpButton_);
    // Called only now because ShowHelp writes to both the button and the panel.
    ShowHelp(false);
    buttons->addStretch(1);
    ok_ = new QPushButton(QString::fromUtf8("ОК"), this);
    cancel_ = new QPushButton(QString::fromUtf8("Отмена"), this);
    // In a dialog a push button would otherwise react to Enter by itself; with autoDefault off
    // Enter stays with the window's key handling.
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { Accept(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { Decline(); });
    // Each edit of the field searches at once, also edits made by code. FindWare reports through
    // isWare whether the text is to be treated as a ware.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool isWare = true;
        entry_->FindWare(text.toStdString(), isWare);
        found_->setText(Q(entry_->Display()));
        // A shop order's barcode brought its lines (or was refused).
        if (!isWare) {
            // Clearing raises textChanged again, so this handler runs nested with an empty text
            // before the lines are redrawn.
            search_->clear();
            RefreshLines();
        }
    });
    connect(paid_, &QLineEdit::textChanged, this, [this] {
        // While the chain waits for the customer's cash the field is what
        // the customer gave.
        if (IsBusy())
            finisher_->TakePaidSumField(FieldSum(paid_));
        RefreshState();
    });
    // The three widgets that take input share one filter, so the window's keys work the same
    // whichever of them has the focus.
    for (QWidget* w : {static_cast<QWidget*>(search_), static_cast<QWidget*>(grid_), static_cast<QWidget*>(paid_)})
        w->installEventFilter(this);

    // The publisher outlives the register (the register may be stopped and
    // freed before this window at the end).
    events_ = parts_.ecr ? parts_.ecr->Events() : nullptr;
    // Remembered here because the destructor has to know which kind of publisher it joined before
    // it may touch the pointer.
    eventsAreProgram_ = events_ && events_ == devices::EcrEvents();
    if (events_)
        events_->Subscribe(this, [this](const devices::TEcrEvent& event) {
            // Register events outside a finishing chain are dropped.
            if (finisher_->Busy()) {
                finisher_->HandleEcrEvent(event);
                RefreshState();
            }
        });
    // A sale the storage refused before is written first.
    if (pending_ && parts_.storage)
        pending_->RetryAll(*parts_.storage);
    // Comes last: it writes to the widgets, the entry and the finisher, which all have to exist by
    // now.
    Prepare();
}

// Leaves a register's own publisher unconditionally, but the program's only while EcrEvents()
// still returns the pointer kept at construction; otherwise that publisher is gone and the pointer
// must not be used.
TWareSellOrRetForm::~TWareSellOrRetForm()
{
    // The program's publisher is gone once the program ends.
    if (events_ && (!eventsAreProgram_ || devices::EcrEvents() == events_))
        events_->Unsubscribe(this);
}

// The confirm hook, when set, answers in place of the dialog; the entry and the finisher ask
// through here as well.
bool TWareSellOrRetForm::Ask(const std::string& text, const std::string& caption)
{
    return confirm ? confirm(text, caption) : core::Confirm(text, caption);
}

// Puts the entry, the finisher and the fields back to an empty sale or return, in the mode
// isReturn_ already holds. It discards the lines, so callers test prepared_ first when lines taken
// earlier must survive.
void TWareSellOrRetForm::Prepare()
{
    entry_->Clear();
    context_.shopOrderId = -1;
    entry_->isReturn = isReturn_;
    finisher_->isReturn = isReturn_;
    finisher_->paymentType = 0;
    finisher_->terminal = -1;
    finisher_->waybillNumber.clear();
    finisher_->returnSource = TReturnSource();
    // The context's plain pointer is cleared before the account it points to is freed.
    context_.account = nullptr;
    account_.reset();
    finisher_->clientDiscountedTotal = nullptr;
    finisher_->discountCardText.clear();
    group_ = nullptr;
    groupCard_.clear();
    clientDiscount_ = TShopClientDiscount();
    paymentName_.clear();
    statementInfo_.clear();
    RefreshPaymentLabels();
    RefreshDiscountLabel();
    setWindowTitle(Q(ShopWindowCaption(isReturn_)));
    paid_->clear();
    // A return takes no cash from the customer, so it has no paid sum to type.
    paid_->setVisible(!isReturn_);
    // Clearing a filled search field runs its handler, which writes to found_; that is why found_
    // is cleared after it.
    search_->clear();
    found_->clear();
    // When nothing was saved placed_ stays as it was, and ShowWareSellOrRet centres the window on
    // its first show.
    if (::ui::RestoreFormPlacement(*this, kPlacement))
        placed_ = true;
    prepared_ = true;
    RefreshLines();
    grid_->setFocus();
}

// Shows the window or brings it forward. The asked mode counts only while the window is hidden and
// idle: a visible sale asked for as a return stays a sale. An uninitialised storage means no
// window at all, so callers that go on afterwards have to test visibility.
void TWareSellOrRetForm::ShowWareSellOrRet(bool isReturn, rtl::Currency soldFuel)
{
    if (!parts_.storage || !parts_.storage->IsInitialized())
        return;
    // The mode follows the caller while the window is hidden; a window the
    // scanner prepared for a sale keeps the lines it took.
    if (!IsBusy() && isHidden() && isReturn != isReturn_) {
        isReturn_ = isReturn;
        prepared_ = false;
    }
    // Kept for the change shown by RefreshState as well as for the label, which appears only when
    // the sum is not zero.
    soldFuel_ = soldFuel;
    soldFuelLabel_->setVisible(soldFuel.Raw() != 0);
    soldFuelLabel_->setText(soldFuel.Raw() != 0 ? Q(SoldFuelText(soldFuel)) : QString());
    // A window already prepared keeps its lines; this is how a scan made while it was hidden
    // reaches the grid.
    if (!prepared_)
        Prepare();
    // The touch layout is added once, on the first show in touch mode, and stays for the window's
    // life.
    if (parts_.touchMode && !touchPanel_)
        MakeTouchLayout();
    // RefreshDiscountLabel leaves the help alone while the window is hidden, so it is brought up
    // to date here.
    RefreshHelp();
    if (!placed_) {
        // Without a saved placement the window opens in the middle of the
        // screen.
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // The size it opens at first, so that showing keeps it.
            if (!testAttribute(Qt::WA_Resized))
                adjustSize();
            QRect bounds = frameGeometry();
            bounds.moveCenter(screen->availableGeometry().center());
            move(bounds.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
}

// Takes a scan according to the window's state: dropped while a sale is being finished, queued
// while the picker is open, otherwise given to the entry. A scan on a hidden window belongs to a
// sale, so return mode is left and a fresh sale prepared when needed.
void TWareSellOrRetForm::AddBarcode(const std::string& text)
{
    if (IsBusy())
        return;
    if (picking_) {
        // A scan while the picker is open closes it and is taken after it.
        scannedWhilePicking_.push_back(text);
        if (auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget()); picker && picker != this)
            picker->reject();
        return;
    }
    if (isHidden()) {
        if (isReturn_ || !prepared_) {
            isReturn_ = false;
            Prepare();
        }
    }
    entry_->AddBarcode(text);
    found_->setText(Q(entry_->Display()));
    RefreshLines();
    // The window appears only if the scan produced a line. Otherwise it stays hidden, and dropping
    // prepared_ makes the next use start afresh.
    if (isHidden()) {
        if (!entry_->Lines().empty())
            ShowWareSellOrRet(false);
        else
            prepared_ = false;
    }
}

// The lines are redrawn even when nothing was added; the result tells the caller whether the key
// brought a ware.
bool TWareSellOrRetForm::AddHotKeyWare(int key)
{
    if (IsBusy())
        return false;
    const bool added = entry_->AddHotKeyWare(key);
    RefreshLines();
    return added;
}

void TWareSellOrRetForm::AddWareToSale(std::int32_t groupCode)
{
    ShowWareSellOrRet(false);
    // The show may have been refused, so a new line is started only in a visible, idle window.
    if (!isVisible() || IsBusy())
        return;
    NewLine(groupCode);
}

// False means the finisher did not take the card result, and then nothing on the window changes.
bool TWareSellOrRetForm::HandleCardEvent(const TShopCardResult& result)
{
    if (!finisher_->HandleCardEvent(result))
        return false;
    RefreshState();
    return true;
}

// The finisher's last gate before it starts: false holds the sale back. Changed retail prices are
// put into the lines and shown first, so the operator sees the new total and has to accept again.
// A return is not repriced here.
bool TWareSellOrRetForm::CheckBeforeFinish()
{
    if (!entry_->CheckAllLines())
        return false;
    if (!isReturn_ && entry_->RefreshPrices()) {
        RefreshLines();
        const std::string text =
            "Изменились розничные цены ряда товаров.\r\nПроверьте список товаров перед закрытием чека";
        if (showError)
            showError(text, "Предупреждение");
        else
            core::ShowWarning(text, "Предупреждение");
        return false;
    }
    return true;
}

// Takes a quantity given from outside the grid. False means it was not used, because the window is
// not visible and active, is busy or has no lines.
bool TWareSellOrRetForm::TakeQuantity(std::int32_t quantity)
{
    if (!isVisible() || !isActiveWindow() || IsBusy() || entry_->Lines().empty())
        return false;
    // Without a current row the last line is meant: with 3 lines that is row 2.
    const int row = grid_->currentRow() >= 0 ? grid_->currentRow() : static_cast<int>(entry_->Lines().size()) - 1;
    entry_->SetQuantity(row, quantity);
    RefreshLines();
    return true;
}

// Rebuilds the grid from the entry so that grid row i is line i; RunKey and TakeQuantity pass the
// grid's row straight to the entry and depend on it. Call it after each change to the lines.
void TWareSellOrRetForm::RefreshLines()
{
    const TSaleLines& lines = entry_->Lines();
    grid_->setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const TSaleLine& l = lines[static_cast<std::size_t>(row)];
        // The last cell is amount times price, rounded to money: 2.5 at 10.30 shows 25.75.
        const std::string cells[] = {l.Name, Qty(l.Amount), l.UnitsName, Money(l.Price),
                                     Money(RoundMoney(l.Amount * l.Price.ToDouble()))};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(Q(cells[c]));
            // A shop order's lines stand out: they stay as the order has them.
            if (l.OrderLine)
                item->setBackground(palette().color(QPalette::Midlight));
            grid_->setItem(row, c, item);
        }
    }
    // When there was no selection the newest line becomes current, so quantity keys act on it; an
    // existing selection is kept.
    if (!lines.empty() && grid_->currentRow() < 0)
        grid_->setCurrentCell(static_cast<int>(lines.size()) - 1, 0);
    RefreshSelectionColour();
    RefreshState();
}

// Grey marks a selected order line, light blue an ordinary one. The row is checked against the
// lines because the grid and the entry can briefly differ in length while lines are being redrawn.
void TWareSellOrRetForm::RefreshSelectionColour()
{
    const TSaleLines& lines = entry_->Lines();
    const int row = grid_->currentRow();
    const bool orderLine =
        row >= 0 && row < static_cast<int>(lines.size()) && lines[static_cast<std::size_t>(row)].OrderLine;
    QPalette p = grid_->palette();
    const QColor colour = orderLine ? QColor(0x80, 0x80, 0x80) : QColor(0xC9, 0xDE, 0xF5);
    // Both colour groups are set, so the selection looks the same when another window is active.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, colour);
        p.setColor(group, QPalette::HighlightedText, QColor(Qt::black));
    }
    grid_->setPalette(p);
}

// Draws the totals, buttons and change in one of two ways. While a chain runs the texts and
// enabled states come from the finisher's view; otherwise they are worked out from the entry's
// total. It also hands the typed sum to a chain that waits for cash, so it is more than a repaint.
void TWareSellOrRetForm::RefreshState()
{
    const TFinishView& v = finisher_->View();
    if (IsBusy()) {
        total_->setText(Q(v.totalText));
        state_->setText(Q(v.stateText));
        state_->setStyleSheet(v.stateGreen ? "color: green" : "color: red");
        ok_->setText(Q(v.acceptCaption));
        cancel_->setText(Q(v.declineCaption));
        ok_->setEnabled(v.acceptEnabled);
        cancel_->setEnabled(v.declineEnabled);
        // The chain came to wait for the customer's cash: what was typed
        // before is what the customer gave, and the operator types there.
        const bool awaiting = finisher_->Bill() && finisher_->Bill()->AwaitingCash;
        if (awaiting)
            finisher_->TakePaidSumField(FieldSum(paid_));
        // During a chain the sum can be edited only while the bill waits for cash.
        paid_->setReadOnly(!awaiting);
        // The focus moves only at the moment the wait begins, when awaiting is true and
        // awaitingCash_ still false. Later refreshes, including those caused by typing, then leave
        // the cursor and selection alone.
        if (awaiting && !awaitingCash_ && paid_->isVisible()) {
            paid_->setFocus();
            paid_->selectAll();
        }
        awaitingCash_ = awaiting;
        // No value means there is no change to state yet, and the label stays empty.
        const std::optional<rtl::Currency> change = finisher_->BusyChange(FieldSum(paid_));
        change_->setText(change ? Q(Money(*change)) : QString());
        return;
    }
    awaitingCash_ = false;
    // An LNR card pays it all: no cash is taken.
    paid_->setReadOnly(finisher_->paymentType == -2);
    total_->setText(Q(ShopTotalText(entry_->Total(), isReturn_)));
    state_->clear();
    ok_->setText(QString::fromUtf8("ОК"));
    cancel_->setText(QString::fromUtf8("Отмена"));
    ok_->setEnabled(true);
    cancel_->setEnabled(true);
    // Until a readable sum is typed no change is shown. The fuel sold along with the wares goes
    // into the calculation.
    const std::optional<rtl::Currency> paid = FieldSum(paid_);
    change_->setText(paid ? Q(ShopChangeText(*paid, entry_->Total(), soldFuel_)) : QString());
}

// Starts the finishing chain, or drives it on when it stands and waits. A press that comes while
// another Accept or Decline is still on the stack is ignored.
void TWareSellOrRetForm::Accept()
{
    // A step may wait for the main computer while events go on: a second
    // press meanwhile must not drive the chain from inside itself.
    if (driving_)
        return;
    TDriving driving(driving_);
    // A return with lines needs the sale's receipt first. It is asked for only when none is chosen
    // and the return is not already marked as outside the shift; a cancelled choice ends the
    // attempt.
    if (!IsBusy() && isReturn_ && !entry_->Lines().empty() && finisher_->returnSource.checkId < 0 &&
        !finisher_->returnSource.outsideShift && !ChooseSaleCheck())
        return;
    // The order, total and advertising text are taken only when a chain starts; a press that
    // continues one must not replace them halfway.
    if (!IsBusy()) {
        context_.shopOrderId = entry_->OrderId();
        context_.orderTotal = entry_->Total();
        // The advertising text as it stands now: the station's settings
        // may have been reloaded since the window was prepared.
        context_.advertisingTexts.clear();
        if (parts_.advertisingText) {
            std::string text = rtl::text::Trim(parts_.advertisingText());
            if (!text.empty())
                context_.advertisingTexts.push_back(std::move(text));
        }
    }
    // Also when the chain goes on after it stood: the receipt takes the
    // cash given then.
    finisher_->paidSumField = FieldSum(paid_);
    // The finisher works on the entry's own lines, and the state is redrawn whatever the step's
    // outcome was.
    finisher_->Accept(entry_->Lines());
    RefreshState();
}

namespace {

// The receipt selection and the refund's terminal as the window has them.
class TWindowReturnPorts final : public IReturnSourcePorts {
public:
    // Keeps a reference to the window's parts, so it must not outlive the window; ChooseSaleCheck
    // makes it on the stack for a single choice.
    TWindowReturnPorts(const TWareSellFormParts& parts, QWidget* window,
                       std::function<bool(const std::string&, const std::string&)> ask,
                       std::function<void(const std::string&, const std::string&)> error)
        : parts_(parts), window_(window), ask_(std::move(ask)), error_(std::move(error))
    {
    }
    bool SelectReceipt(TRetWareList& wares, TReturnReceiptChoice& choice) override
    {
        return SelectReturnReceipt(*parts_.storage, parts_.wsid, wares, std::nullopt, parts_.receiptNames, choice,
                                   window_);
    }
    std::optional<TReturnTerminal> Terminal(std::int32_t id) override
    {
        // Without a terminal lookup the answer is that no terminal is known.
        return parts_.returnTerminal ? parts_.returnTerminal(id) : std::nullopt;
    }
    bool Confirm(const std::string& text, const std::string& caption) override { return ask_(text, caption); }
    void Error(const std::string& text, const std::string& caption) override { error_(text, caption); }

private:
    const TWareSellFormParts& parts_;
    QWidget* window_;
    std::function<bool(const std::string&, const std::string&)> ask_;
    std::function<void(const std::string&, const std::string&)> error_;
};

}  // namespace

// Finds the sale a return belongs to and takes over its receipt, card transactions and payment.
// True means that Accept may go on.
bool TWareSellOrRetForm::ChooseSaleCheck()
{
    TWindowReturnPorts ports(
        parts_, this, [this](const std::string& text, const std::string& caption) { return Ask(text, caption); },
        [this](const std::string& text, const std::string& caption) {
            if (showError)
                showError(text, caption);
            else
                core::ShowError(text, caption);
        });
    // The choice works on a copy, so a cancelled one leaves the entry's lines as they were.
    TSaleLines lines = entry_->Lines();
    TReturnSourceResult r;
    if (!station::ChooseSaleCheck(*parts_.storage, lines, ports, r)) return false;
    entry_->Lines() = lines;
    // The ids of the sale's card, LNR and bonus transactions travel to the finisher together with
    // the receipt's id. They have to come from one choice, never mixed with an earlier one.
    finisher_->returnSource.checkId = r.choice.receiptId;
    finisher_->returnSource.outsideShift = r.choice.outsideShift;
    finisher_->returnSource.cardTransId = r.choice.cardTransId;
    finisher_->returnSource.lnrTermId = r.choice.lnrTermId;
    finisher_->returnSource.lnrTransId = r.choice.lnrTransId;
    finisher_->returnSource.bonusTermId = r.choice.bonusTermId;
    finisher_->returnSource.bonusTransId = r.choice.bonusCardTransId;
    // A return outside the shift keeps the payment already set on the window.
    if (!r.choice.outsideShift) {
        // The return is paid back the way the sale was paid; a statement
        // sale's account must still take it.
        if (data::IsListPaymentType(r.paymentType) && r.paymentType != 0x20000000) {
            if (!SetStatementAccount(r.paymentType, r.choice.waybill)) {
                // A refused account undoes the receipt choice, bringing the source back to the
                // state Prepare gives it.
                finisher_->returnSource = TReturnSource();
                return false;
            }
        } else {
            finisher_->paymentType = r.paymentType;
            finisher_->terminal = r.terminal;
            finisher_->waybillNumber = r.choice.waybill;
            paymentName_ = r.paymentName;
            RefreshPaymentLabels();
        }
    }
    RefreshLines();
    return true;
}

// Lets the operator choose how the sale is paid. The full form replaces the payment and drops the
// discount; the short form, used when the chosen discount has to stay, replaces the payment alone.
void TWareSellOrRetForm::ChoosePaymentType()
{
    if (!parts_.paymentOffer) return;
    // A discount on one ware or one that came with a card stays: the
    // payment alone changes, chosen from the coupons first.
    const bool shortForm = ShortPaymentChoice(group_ != nullptr, group_ ? group_->kind : 2, groupCard_);
    const std::vector<TPaymentTypeRec> offer =
        shortForm && parts_.paymentOfferCouponsFirst ? parts_.paymentOfferCouponsFirst() : parts_.paymentOffer();
    // The short form starts with no preselected payment, because its offer is ordered differently
    // and any choice in it is applied.
    const int preselect = shortForm ? -1 : ShopPaymentPreselect(offer, finisher_->paymentType, finisher_->terminal);
    int chosen = -1;
    if (!SelectShopPaymentType(offer, preselect, chosen, true, "Выбор типа оплаты",
                               [this](const std::string& caption, const std::vector<std::string>& lines, int at) {
                                   return RunShopPayTypeSel(caption, lines, at, this);
                               }))
        return;
    // Taking the payment already in force changes nothing, so the discount and the account survive
    // a look into the list.
    if (!shortForm && !ShopPaymentChoiceChanges(offer, chosen, preselect)) return;
    const TPaymentTypeRec& rec = offer[static_cast<std::size_t>(chosen)];
    std::int32_t code = rec.PaymentId;
    std::string waybill;
    std::string name = rec.Name;
    if (code == 0x20000000) {
        // The statement entry stands for no account yet: the account is
        // chosen now, the choice cancelled changes nothing.
        station::IPaymentTypeChanger* changer = station::PaymentTypeChanger();
        // Without a changer no account can be chosen, and the payment stays as it is.
        if (!changer) return;
        code = changer->SelectStatementPayment(0, finisher_->paymentType, waybill);
        if (code < 0) return;
        // This sets the payment, labels and prices itself, so the ordinary path below is skipped.
        SetStatementAccount(code, waybill);
        return;
    }
    // Passing false leaves labels and prices to the lines below, so they are worked out once, with
    // the new payment in place.
    if (!shortForm) ResetPaymentType(false);
    SetPayment(code, rec.TermId, waybill, name);
    RefreshDiscountLabel();
    // Prices may depend on the payment type, so the lines are repriced after it is set.
    RepostLines();
    // The only payment offered was taken without asking: the label draws
    // the operator's eye to it.
    if (offer.size() == 1)
        StartAttraction();
}

// Changes the sale to a statement account without going through the payment list. A negative code
// is a cancel, and the code already in force is left alone, so neither drops a discount.
void TWareSellOrRetForm::ChooseStatement()
{
    station::IPaymentTypeChanger* changer = station::PaymentTypeChanger();
    if (!changer)
        return;
    std::string waybill = finisher_->waybillNumber;
    const std::int32_t code = changer->SelectStatementPayment(0, finisher_->paymentType, waybill);
    if (code < 0 || code == finisher_->paymentType)
        return;
    SetStatementAccount(code, waybill);
}

// Milliseconds from a steady clock cut to 32 bits, so the count wraps after about 49.7 days. The
// unsigned difference still holds: a start at 4294967000 and a reading of 204 give 500. The
// attractionClock hook replaces the clock when set.
std::uint32_t TWareSellOrRetForm::AttractionNow() const
{
    if (attractionClock)
        return attractionClock();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Begins the blinking from its green phase. Calling it while it already runs sets a new start
// time, so the full period is counted again.
void TWareSellOrRetForm::StartAttraction()
{
    attracting_ = true;
    attractionLime_ = false;
    attractionStart_ = AttractionNow();
    payment_->setStyleSheet(kPaymentGreen);
    attraction_->start();
}

// Leaves the label green whichever phase it was in.
void TWareSellOrRetForm::StopAttraction()
{
    attracting_ = false;
    attraction_->stop();
    payment_->setStyleSheet(kPaymentGreen);
}

// Swaps the colour at each tick. With ticks on time the label is lime at 500 ms, green at 1000,
// lime at 1500 and green at 2000, and the tick at 2500 stops it.
void TWareSellOrRetForm::AttractionTick()
{
    if (!attracting_)
        return;
    // The difference of the wrapping counters is the time passed.
    if (static_cast<std::uint32_t>(AttractionNow() - attractionStart_) >= kAttractionMs) {
        StopAttraction();
        return;
    }
    attractionLime_ = !attractionLime_;
    payment_->setStyleSheet(attractionLime_ ? kPaymentLime : kPaymentGreen);
}

// Makes a statement account the payment. False means the account was refused; the message has then
// been shown and neither payment nor discount has changed. The order inside matters, because
// SetPayment clears the context's account and the client's discount, so both are set after it.
bool TWareSellOrRetForm::SetStatementAccount(std::int32_t code, const std::string& waybill)
{
    std::string info;
    if (parts_.chooseStatementAccount) {
        TStatementAccountChoice choice = parts_.chooseStatementAccount(code);
        if (choice.refusal) {
            Error(choice.refusal->text, choice.refusal->caption);
            return false;
        }
        // The text is built before the account is moved away. A choice without a refusal must
        // carry an account, since it is dereferenced here.
        info = StatementPaymentInfo(choice.account->Number(), choice.account->Name(), choice.account->CarNumber(),
                                    waybill);
        account_ = std::move(choice.account);
        // A statement account takes no ware discount of the operator's.
        const bool dropped = group_ != nullptr;
        SetChosenDiscount(nullptr, {});
        statementInfo_ = info;
        SetPayment(code, -1, waybill, "ВЕДОМОСТЬ");
        // The client's discount valid now serves the lines, or the bill when
        // it is off the receipt's sum.
        if (choice.hasClientDiscount) {
            // Set only now because SetPayment has just cleared it.
            clientDiscount_.set = true;
            clientDiscount_.discount = {static_cast<std::uint8_t>(choice.discountKind), choice.discountValue};
        }
        RefreshDiscountLabel();
        // Lines entered before the account was chosen take its client's
        // prices too; a returned sale's lines keep the prices it had.
        if (dropped || !isReturn_)
            RepostLines();
    } else {
        // With no account chooser only the code and the waybill are kept, and there are no account
        // details to show.
        statementInfo_.clear();
        SetPayment(code, -1, waybill, "ВЕДОМОСТЬ");
    }
    // After SetPayment, which lets a held account go.
    context_.account = account_.get();
    return true;
}

// Finds another payment for what is left of a bill already being finished. The alternatives come
// from that bill, so without one there is nothing to choose.
void TWareSellOrRetForm::ChooseRestPaymentType()
{
    const TBillInfo* bill = finisher_->Bill();
    if (!bill) return;
    const std::vector<TPaymentTypeRec>& offer = bill->AltPaymentTypes;
    int chosen = -1;
    if (!SelectShopPaymentType(offer, -1, chosen, true, "Выбор типа оплаты",
                               [this](const std::string& caption, const std::vector<std::string>& lines, int at) {
                                   return RunShopPayTypeSel(caption, lines, at, this);
                               }))
        return;
    // Describes the payment being replaced, so the finisher gets both the old and the new one. Its
    // name is the text the label shows at this moment.
    TPaymentTypeRec previous;
    previous.PaymentId = finisher_->paymentType;
    previous.TermId = finisher_->terminal;
    previous.Name = payment_->text().toStdString();
    finisher_->SetRestPayment(offer[static_cast<std::size_t>(chosen)], previous);
    if (offer.size() == 1)
        StartAttraction();
}

// Switches the payment and lets go of what belonged to the old one: the client's discount and the
// context's account pointer. It does not reprice the lines, so a caller that changes what prices
// depend on follows it with RepostLines.
void TWareSellOrRetForm::SetPayment(std::int32_t code, std::int32_t terminal, const std::string& waybill,
                                    const std::string& name)
{
    finisher_->paymentType = code;
    finisher_->terminal = terminal;
    finisher_->waybillNumber = waybill;
    paymentName_ = name;
    // An LNR card pays the whole sale: a paid sum typed before is void.
    if (code == -2)
        paid_->clear();
    // Another payment lets the statement account go, and its discount.
    context_.account = nullptr;
    clientDiscount_ = TShopClientDiscount();
    // A held account survives only under a statement payment; any other type frees it and its
    // details.
    if (!data::IsListPaymentType(code)) {
        account_.reset();
        statementInfo_.clear();
    }
    // A coupon kind brings the discount of its series.
    if (data::IsCouponPaymentType(code) && parts_.couponKind)
        if (const auto kind = parts_.couponKind(code & 0xFFFF); kind && kind->hasDiscount) {
            // The kind's id is the low 16 bits of the payment code, so a code ending in 0x0005
            // looks up kind 5.
            clientDiscount_.set = true;
            clientDiscount_.discount = kind->discount;
        }
    // The lines go to the register's section of the new payment type.
    if (parts_.storage)
        for (TSaleLine& line : entry_->Lines()) line.EcrSection = parts_.storage->WareEcrSection(line.Code, code);
    RefreshPaymentLabels();
    RefreshDiscountLabel();
    RefreshLines();
}

// Goes back to plain cash without discount, account or chosen sale receipt. With refresh false the
// caller takes over the relabelling and repricing, as ChoosePaymentType does when it sets another
// payment right after.
void TWareSellOrRetForm::ResetPaymentType(bool refresh)
{
    context_.account = nullptr;
    account_.reset();
    statementInfo_.clear();
    finisher_->returnSource = TReturnSource();
    SetChosenDiscount(nullptr, {});
    SetPayment(0, -1, "", "");
    if (!refresh) return;
    RefreshDiscountLabel();
    RepostLines();
    RefreshPaymentLabels();
}

// Gives the loaded discounts, reading them on first need. Null means discounts are switched off,
// there are no ports to read through, or a load has failed since the window was last hidden.
// group_ points into what this returns.
TWareDiscounts* TWareSellOrRetForm::Discounts()
{
    if (!parts_.shopDiscounts || !shopPorts_ || discountsUnavailable_) return nullptr;
    if (!discounts_) discounts_ = std::make_unique<TWareDiscounts>(*shopPorts_);
    try {
        discounts_->EnsureLoaded();
    } catch (const std::exception& e) {
        // A storage without the discount table sells without discounts.
        core::Log(core::kLogLevelLog, "SHOP", std::string("Скидки на товары не загружены: ") + e.what());
        // Whatever a failed load had read so far is dropped.
        discounts_->Unload();
        // Tried again at the next sale, not at every key of this one.
        discountsUnavailable_ = true;
        return nullptr;
    }
    return discounts_.get();
}

// The window does not own the discount; it belongs to discounts_. The card text is kept only along
// with a discount, and the finisher gets the same text, so the two cannot disagree. Prices are
// left to RepostLines.
void TWareSellOrRetForm::SetChosenDiscount(TWareDiscount* discount, const std::string& cardText)
{
    group_ = discount;
    groupCard_ = discount ? cardText : std::string();
    finisher_->discountCardText = groupCard_;
}

// Needed after a change of discount, client discount or payment, since linePrice reads all three;
// the grid is redrawn with the result.
void TWareSellOrRetForm::RepostLines()
{
    entry_->RepostLines();
    RefreshLines();
}

// Collects what the wording depends on and leaves the wording itself to ShopPaymentLabels. The
// second label is hidden when it would be empty, so it takes no room in the layout.
void TWareSellOrRetForm::RefreshPaymentLabels()
{
    if (!payment_) return;
    const std::int32_t code = finisher_->paymentType;
    TShopPaymentLabelInput in;
    in.paymentType = code;
    in.recordName = paymentName_;
    in.statementInfo = statementInfo_;
    // An unknown coupon kind, or no lookup at all, gives an empty name.
    const auto couponName = [this](std::int32_t id) {
        const auto kind = parts_.couponKind ? parts_.couponKind(id) : std::nullopt;
        return kind ? kind->name : std::string();
    };
    if (data::IsCouponPaymentType(code))
        in.couponName = couponName(code & 0xFFFF);
    in.displayName = GetPaymentTypeDisplayName(code, couponName, {});
    const TShopPaymentLabels labels = ShopPaymentLabels(in);
    payment_->setText(Q(labels.payment));
    paymentInfo_->setText(Q(labels.info));
    paymentInfo_->setVisible(!labels.info.empty());
}

// Besides drawing the label this sets the finisher's discount on the receipt's sum. It must
// therefore run after each change of clientDiscount_, or the bill would keep the previous rule.
void TWareSellOrRetForm::RefreshDiscountLabel()
{
    if (!discount_) return;
    std::string groupText;
    // A null discount also gives null here. A group is shown by its configured name or, without
    // one, by its number, as in "Групповая скидка 7"; other discounts describe themselves.
    if (const auto* g = dynamic_cast<const TWareDiscountGroup*>(group_)) {
        groupText = parts_.discountGroupName ? parts_.discountGroupName(g->Code()) : std::string();
        if (groupText.empty()) groupText = "Групповая скидка " + std::to_string(g->Code());
    } else if (group_ && shopPorts_) {
        groupText = group_->GetDesc(*shopPorts_, nullptr);
    }
    const std::optional<std::string> text =
        ShopDiscountLabel(finisher_->paymentType, clientDiscount_.Description(), group_ != nullptr, groupText);
    discount_->setText(text ? Q(*text) : QString());
    discount_->setVisible(text.has_value());
    // A discount off the receipt's sum comes off the bill, not the lines.
    if (!clientDiscount_.Empty() && clientDiscount_.OnReceiptSum()) {
        // The lambda holds its own copy, so clearing clientDiscount_ later does not alter a rule
        // already handed over.
        const data::TDiscount d = clientDiscount_.discount;
        finisher_->clientDiscountedTotal = [d](rtl::Currency total) {
            return ReceiptDiscountedTotal(d.type, d.value, total);
        };
    } else {
        // A discount taken in the lines must not come off the bill a second time.
        finisher_->clientDiscountedTotal = nullptr;
    }
    // A hidden window loads no discounts: its help follows at the next show.
    if (isVisible())
        RefreshHelp();
}

// Shows or folds the help rows. The window grows for them when it is too low, but folding does not
// shrink it again.
void TWareSellOrRetForm::ShowHelp(bool shown)
{
    // The button's caption keeps its stored line break; Qt breaks on "\n".
    QString caption = Q(ShopHelpButtonText(shown));
    caption.remove(QChar('\r'));
    helpButton_->setText(caption);
    helpPanel_->setVisible(shown);
    // The window's own minimum size keeps Qt from growing it for the panel:
    // at its smallest the rows were squeezed to nothing, unreadable and out
    // of a click's reach. It grows to hold them, within the screen.
    if (shown && isVisible() && layout()) {
        // The layout is recalculated first, so that the minimum height below already counts the
        // panel just shown.
        layout()->activate();
        const int need = layout()->minimumSize().height();
        if (height() < need) {
            const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
            const int high = screen.isValid() ? std::min(need, screen.height()) : need;
            resize(width(), high);
            // QRect's bottom is its last row inside, hence the + 1: on a screen with rows 0 to 767
            // a frame 500 high moves to 268 and ends at 767. The top edge of the screen wins if
            // both do not fit.
            if (screen.isValid() && frameGeometry().bottom() > screen.bottom())
                move(x(), std::max(screen.top(), screen.bottom() - frameGeometry().height() + 1));
        }
    }
}

void TWareSellOrRetForm::RefreshHelp()
{
    if (helpRows_.empty())
        return;
    const auto& rows = ShopHelpRows();
    // Reading the state may load the discounts, as the row's visibility depends on there being
    // active ones.
    const bool groupShown = ShopGroupDiscountHelpShown(State(), ManualDiscountAllowed(finisher_->paymentType));
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].groupDiscount)
            helpRows_[i]->setVisible(groupShown);
}

// The showError hook, when set, takes the message in place of the dialog.
void TWareSellOrRetForm::Error(const std::string& text, const std::string& caption)
{
    if (showError)
        showError(text, caption);
    else
        core::ShowError(text, caption);
}

// Applies a discount group named by a card, a barcode or a plugin. False means the group was not
// found, which includes discounts that could not be loaded. Discount and payment are set first and
// the lines repriced last, because the new prices depend on both.
bool TWareSellOrRetForm::ApplyDiscountGroup(std::int32_t code, const std::string& cardText)
{
    TWareDiscounts* discounts = Discounts();
    TWareDiscountGroup* group = discounts ? discounts->GetGroup(code) : nullptr;
    if (!group) {
        Error("Группа скидок на товары не найдена.\r\nКод группы: " + std::to_string(code));
        return false;
    }
    SetChosenDiscount(group, cardText);
    // Some payments give way to another when a group applies. SetPayment is called only on a real
    // change, since it also clears the client's discount.
    const std::int32_t payment = PaymentAfterGroupApplied(finisher_->paymentType);
    if (payment != finisher_->paymentType)
        SetPayment(payment, finisher_->terminal, finisher_->waybillNumber, paymentName_);
    RefreshPaymentLabels();
    RefreshDiscountLabel();
    RepostLines();
    return true;
}

// True says the text was a discount barcode and has been dealt with, also when it was refused with
// a message; false leaves it to be treated as something else.
bool TWareSellOrRetForm::TryDiscountBarcode(const std::string& text)
{
    const TDiscountBarcode b = JudgeDiscountBarcode(text, finisher_->paymentType, parts_.discountStopList);
    switch (b.verdict) {
    case TDiscountBarcodeVerdict::NotDiscountBarcode: return false;
    case TDiscountBarcodeVerdict::StopListed: Error(kDiscountCardNotServed); return true;
    case TDiscountBarcodeVerdict::NotAllowed: Error(kDiscountCardRefused); return true;
    case TDiscountBarcodeVerdict::Apply: ApplyDiscountGroup(b.group, b.cardText); return true;
    }
    return true;
}

// True means a plugin took the barcode. It stays true when a running chain keeps the discount from
// being applied, so the caller does not also treat the code as a ware.
bool TWareSellOrRetForm::HandleBarcode(const std::string& text)
{
    TShopPluginAnswer answer;
    if (!parts_.pluginBarcode || !parts_.pluginBarcode(text, answer)) return false;
    if (const auto group = PluginDiscountGroup(answer); group && !IsBusy()) ApplyDiscountGroup(*group, answer.text);
    return true;
}

// Works like HandleBarcode for a card's magnetic strip, with no result for the caller.
void TWareSellOrRetForm::HandleMagneticStrip(const std::string& text)
{
    TShopPluginAnswer answer;
    if (!parts_.pluginStrip || !parts_.pluginStrip(text, answer)) return;
    if (const auto group = PluginDiscountGroup(answer); group && !IsBusy()) ApplyDiscountGroup(*group, answer.text);
}

// Lets the operator pick a manual discount or reset it. A payment that takes no manual discount is
// refused before anything is loaded, and a cancelled dialog changes nothing.
void TWareSellOrRetForm::ChooseWareDiscount()
{
    if (!ManualDiscountAllowed(finisher_->paymentType)) {
        Error(kManualDiscountRefused);
        return;
    }
    TWareDiscounts* discounts = Discounts();
    if (!discounts) return;
    const std::int32_t current = group_ ? group_->id : -1;
    std::int32_t chosenId = -1;
    if (askWareDiscount) {
        if (!askWareDiscount(*discounts, current, chosenId)) return;
    } else {
        TWareDiscountsForm form(
            *discounts,
            [this](int type, std::int32_t code) {
                // Type 0 means the code is a ware group's; any other type is looked up as a single
                // ware.
                return type == 0 ? parts_.storage->GetWareGroupName(code) : shopPorts_->GetWareName(code);
            },
            this);
        form.PreselectDiscount(current);
        if (form.exec() != QDialog::Accepted) return;
        chosenId = form.ChosenId();
    }
    // The reset button's -1 becomes a null discount, which takes the current one off.
    TWareDiscount* chosen = chosenId >= 0 ? discounts->GetByID(chosenId) : nullptr;
    // Compared before the next line overwrites group_; choosing the same discount again then skips
    // the repricing.
    const bool changed = chosen != group_;
    // A discount picked by hand has no card, so any earlier card text goes.
    SetChosenDiscount(chosen, {});
    const std::int32_t payment = PaymentAfterDiscountChoice(finisher_->paymentType, chosen != nullptr);
    if (payment != finisher_->paymentType)
        SetPayment(payment, finisher_->terminal, finisher_->waybillNumber, paymentName_);
    RefreshPaymentLabels();
    RefreshDiscountLabel();
    if (changed) RepostLines();
}

// Resets the whole payment, not the discount alone: a coupon or statement payment goes back to
// cash too.
void TWareSellOrRetForm::DropWareDiscount()
{
    ResetPaymentType(true);
}

// Steps back from whatever is going on. A running chain gets the refusal itself and decides what
// it means; an idle window asks first and then drops its lines.
void TWareSellOrRetForm::Decline()
{
    if (driving_)
        return;
    if (IsBusy()) {
        TDriving driving(driving_);
        finisher_->Decline();
        RefreshState();
        return;
    }
    // An order in progress gets its own question, even with no lines yet; an empty sale without an
    // order closes unasked.
    if (entry_->OrderInProgress()) {
        if (!Ask("Отменить обработку заказа?", "Подтвердите"))
            return;
    } else if (!entry_->Lines().empty() &&
               !Ask(std::string("Отменить ") + (isReturn_ ? "возврат" : "продажу") + " товаров?", "Подтвердите")) {
        return;
    }
    entry_->Clear();
    prepared_ = false;
    hide();
}

// QDialog brings the window's close button here as well, so closing by mouse asks the same
// question as the cancel button.
void TWareSellOrRetForm::reject()
{
    // Esc goes through the key handler; closing the window while a chain
    // runs would leave a paid sale unrecorded.
    if (!IsBusy())
        Decline();
}

// Adds the touch keyboard under the existing layout and adapts the fields to it. Called once, on
// the first show in touch mode; a second call would add a second panel.
void TWareSellOrRetForm::MakeTouchLayout()
{
    touchPanel_ = new QWidget(this);
    touchPanel_->setObjectName("TouchPanel");
    if (parts_.touchPanelColour) {
        // Red is in the lowest byte and blue in the third: 0x0000FF is pure red and 0xFF0000 pure
        // blue.
        const std::uint32_t c = *parts_.touchPanelColour;
        QPalette p = touchPanel_->palette();
        p.setColor(QPalette::Window, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        touchPanel_->setPalette(p);
        touchPanel_->setAutoFillBackground(true);
    }
    auto* panel = new QVBoxLayout(touchPanel_);
    if (parts_.makeTouchKeyboard)
        if (QWidget* keyboard = parts_.makeTouchKeyboard(touchPanel_))
            panel->addWidget(keyboard);
    // The cast relies on the constructor having given the window a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addWidget(touchPanel_, 1);
    // Fingers press the keyboard's Enter: the OK button goes, the paid sum
    // shows where the entry is.
    ok_->hide();
    paid_->setStyleSheet("QLineEdit:focus { border: 3px solid lime; }");
    setMinimumHeight(700);
    // A touch on the prompt opens the barcode entry.
    found_->installEventFilter(this);
    found_->setCursor(Qt::PointingHandCursor);
}

// Takes a code typed by hand. The askBarcode hook stands in for the dialog when set, and a cancel
// leaves the lines alone.
void TWareSellOrRetForm::BarcodeEntry()
{
    if (IsBusy())
        return;
    std::string digits;
    if (!(askBarcode ? askBarcode(digits) : EnterBarcode(this, digits)))
        return;
    entry_->AddEnteredCode(digits);
    found_->setText(Q(entry_->Display()));
    RefreshLines();
}

// Tidies up when the program hides the window. A spontaneous hide, such as minimising, comes from
// the window system and must not end the sale, so it is passed on untouched.
void TWareSellOrRetForm::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous()) {
        ::ui::SaveFormPlacement(*this, kPlacement);
        StopAttraction();
    }
    if (!event->spontaneous() && !IsBusy()) {
        prepared_ = false;
        // The next sale starts without a discount, from the discounts as
        // they are then.
        SetChosenDiscount(nullptr, {});
        // Comes after the chosen discount is dropped, because group_ points into the discounts
        // being unloaded.
        if (discounts_) discounts_->Unload();
        // A failed load blocks further attempts only until this point, so the next sale tries
        // again.
        discountsUnavailable_ = false;
    }
    QDialog::hideEvent(event);
}

// Starts a new line in the picker or, when there is none or a chain is running, in the search
// field. A group code opens the picker on that group.
void TWareSellOrRetForm::NewLine(std::int32_t hotKeyGroup)
{
    if (!IsBusy() && entry_->CanPick()) {
        // While this is set AddBarcode queues scans and closes the picker, so it must cover
        // exactly the time the picker is open.
        picking_ = true;
        const bool added = entry_->PickNewLine(hotKeyGroup);
        picking_ = false;
        if (added)
            RefreshLines();
        std::vector<std::string> scanned;
        // Swapped out first, so the queue is already empty while the codes are added and none is
        // taken twice.
        scanned.swap(scannedWhilePicking_);
        for (const std::string& code : scanned)
            AddBarcode(code);
        grid_->setFocus();
        return;
    }
    search_->clear();
    search_->setFocus();
}

// Asks for the window's own focus widget, which is known even while another window is active.
// Anything but the two fields, and no focus at all, counts as the grid.
TShopFocus TWareSellOrRetForm::Focus() const
{
    QWidget* f = focusWidget();
    if (f == search_)
        return TShopFocus::Search;
    if (f == paid_)
        return TShopFocus::PaidSum;
    return TShopFocus::Grid;
}

// Collects what ShopWindowKey and the help need to decide, so those decisions can be made without
// the widgets. It reflects this moment only and is taken anew for each key.
TShopWindowState TWareSellOrRetForm::State() const
{
    TShopWindowState s;
    s.busy = finisher_->Busy();
    // A busy finisher may have no current step, so the pointer is tested before it is asked.
    s.currentStepActive = s.busy && finisher_->Current() && finisher_->Current()->IsActive();
    s.awaitingCash = s.busy && finisher_->Bill() && finisher_->Bill()->AwaitingCash;
    s.isReturn = isReturn_;
    s.hasLines = !entry_->Lines().empty();
    s.searchEmpty = search_->text().trimmed().isEmpty();
    s.cashPayment = finisher_->paymentType == 0;
    s.cashKind = finisher_->paymentType == 0 || finisher_->paymentType == data::kCashWithDiscountPayment;
    if (!s.busy && !s.isReturn && parts_.shopDiscounts) {
        // Discounts() loads on demand and so is not const, which the cast gets round. The test
        // above keeps a return, a running chain or a shop without discounts from loading them.
        TWareDiscounts* discounts = const_cast<TWareSellOrRetForm*>(this)->Discounts();
        s.activeDiscounts = discounts && discounts->HasActive();
    }
    s.discountChosen = group_ != nullptr;
    s.lnrOrTerminalPayment = TPaymentDesc::IsLnrOrCardKind(finisher_->paymentType);
    // Another payment for the rest is offered only while an LNR card is paying and the bill lists
    // alternatives.
    s.restPaymentOffered = s.busy && finisher_->Bill() && finisher_->Bill()->PaymentType == -2 &&
                           !finisher_->Bill()->AltPaymentTypes.empty();
    s.statementPayments = core::EnableAccountOutput();
    s.focus = Focus();
    return s;
}

// Performs what ShopWindowKey decides for the key in the present state. It is reached from the
// keyboard and from the help buttons alike, so a rule about when a key is allowed belongs in the
// decision, not here.
void TWareSellOrRetForm::RunKey(const TShopKey& key)
{
    const TShopKeyDecision d = ShopWindowKey(key, State());
    const int row = grid_->currentRow();
    switch (d.action) {
    case TShopAction::None: return;
    case TShopAction::HotKeyWare: AddHotKeyWare(d.hotKey); return;
    case TShopAction::Accept:
        // Enter in the search field belongs to the entry first; only in the grid, in the paid sum
        // or during a chain does it drive the sale itself.
        if (Focus() == TShopFocus::Search && !IsBusy()) {
            switch (entry_->EnterInSearch(search_->text().toStdString())) {
            case TWareEntry::TSearchEnter::Accepted:
                search_->clear();
                RefreshLines();
                return;
            // A refused text stays in the field for correcting, while an accepted one is cleared.
            case TWareEntry::TSearchEnter::Refused: RefreshLines(); return;
            case TWareEntry::TSearchEnter::NewLine: NewLine(-1); return;
            case TWareEntry::TSearchEnter::Finish:
                // A return is finished at once; a sale goes on to its paid sum.
                if (entry_->isReturn)
                    Accept();
                else
                    paid_->setFocus();
                return;
            case TWareEntry::TSearchEnter::Stay: return;
            }
            return;
        }
        Accept();
        return;
    case TShopAction::Decline: Decline(); return;
    case TShopAction::CancelAll: Decline(); return;
    case TShopAction::AskResetPayment:
        if (Ask("Сбросить тип оплаты?", "Магазин"))
            ResetPaymentType(true);
        return;
    case TShopAction::FocusPaidSum:
        paid_->setFocus();
        return;
    case TShopAction::NewLine: NewLine(); return;
    case TShopAction::IncQuantity:
        // Without a selected line there is nothing to count up, but the grid is redrawn all the
        // same.
        if (row >= 0)
            entry_->IncQuantity(row);
        RefreshLines();
        return;
    case TShopAction::DecQuantity:
        if (row >= 0)
            entry_->DecQuantity(row);
        RefreshLines();
        return;
    case TShopAction::EnterQuantity:
        if (row >= 0) {
            // The dialog starts from the present amount, and only a confirmed number reaches the
            // entry.
            double value = entry_->Lines()[static_cast<std::size_t>(row)].Amount;
            if (EnterQuantity(this, entry_->Lines()[static_cast<std::size_t>(row)].Name, "Изменение количества",
                              true, value))
                entry_->SetQuantity(row, value);
            RefreshLines();
        }
        return;
    case TShopAction::ChangePrice:
        if (row >= 0) {
            TSaleLine& line = entry_->Lines()[static_cast<std::size_t>(row)];
            // A price may be changed on a ware with a free price, or on a return where returns
            // outside the shift are allowed; otherwise the key does nothing.
            if (!line.EnableFreePrice && !(isReturn_ && parts_.allowReturnOutsideShift))
                return;
            double value = line.Price.ToDouble();
            if (EnterPrice(this, line.Name, "Изменение цены", value)) {
                const rtl::Currency price = RoundMoney(value);
                // Both sides are rounded, so confirming the price as shown does not count as a
                // change.
                if (price != RoundMoney(line.Price.ToDouble())) {
                    line.Price = line.OrigPrice = price;
                    line.Flags |= 4u;
                }
            }
            RefreshLines();
        }
        return;
    case TShopAction::BarcodeEntry: BarcodeEntry(); return;
    case TShopAction::ClearSearch:
        search_->clear();
        found_->clear();
        return;
    case TShopAction::CloseOrAskCancel:
        // An empty list closes without a question, since the second test runs only when there are
        // lines.
        if (entry_->Lines().empty() ||
            Ask(std::string("Отменить ") + (isReturn_ ? "возврат" : "продажу") + " товара?", "Подтвердите")) {
            entry_->Clear();
            prepared_ = false;
            hide();
        }
        return;
    // Leaves the paid sum altogether: the change goes with it and the keys return to the grid.
    case TShopAction::ClearPaidSum:
        paid_->clear();
        change_->clear();
        grid_->setFocus();
        return;
    case TShopAction::Close:
        prepared_ = false;
        hide();
        return;
    case TShopAction::PaymentChoice: ChoosePaymentType(); return;
    case TShopAction::StatementChoice: ChooseStatement(); return;
    case TShopAction::RestPaymentChoice: ChooseRestPaymentType(); return;
    case TShopAction::DiscountChoice: ChooseWareDiscount(); return;
    case TShopAction::DropDiscount: DropWareDiscount(); return;
    case TShopAction::ReturnPaymentInfo:
        // The same hook also takes information texts, told apart by their caption.
        if (showError)
            showError("При возврате выбор типа оплаты происходит автоматически, при выборе чека продажи.",
                      "Информация");
        else
            core::ShowInfo("При возврате выбор типа оплаты происходит автоматически, при выборе чека продажи.",
                           "Информация");
        return;
    }
}

// Decides who gets a key: true means the window used it, false leaves it to the widget with the
// focus. Keys with no meaning of their own are treated as typing.
bool TWareSellOrRetForm::HandleKey(QKeyEvent* event)
{
    const TShopKey key = KeyOf(event);
    if (key.code == TShopKeyCode::Other) {
        // Typing in the grid goes on in the search field, unless the letter
        // is a ware group's sale key and the picker is there to choose from
        // that group.
        const QString text = event->text();
        if (Focus() == TShopFocus::Grid && !IsBusy() && !text.isEmpty() && text.at(0).isPrint() &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Converted to UTF-32 so that the group lookup gets one whole character.
            const std::u32string typed = text.toStdU32String();
            if (entry_->CanPick() && !typed.empty() && text.at(0).isLetter()) {
                const std::int32_t group = entry_->HotKeyGroupOf(typed[0]);
                // A negative answer means the letter belongs to no group and starts a search like
                // other text.
                if (group >= 0) {
                    NewLine(group);
                    return true;
                }
            }
            search_->setFocus();
            // Inserting raises textChanged, so the search begins with this first character.
            search_->insert(text);
            return true;
        }
        return false;
    }
    // Space and Backspace type into the search field while it has text.
    if (Focus() == TShopFocus::Search && !search_->text().isEmpty() &&
        (key.code == TShopKeyCode::Space || key.code == TShopKeyCode::Backspace))
        return false;
    // Backspace in the paid sum is for correcting the number, so it must not run as a command.
    if (Focus() == TShopFocus::PaidSum && key.code == TShopKeyCode::Backspace)
        return false;
    // A recognised key counts as used even if its action turns out to be none, so it does not type
    // into the field.
    RunKey(key);
    return true;
}

// Gets the keys of the search field, the grid and the paid sum before they do. When HandleKey
// returns false the widget handles the key in its usual way.
bool TWareSellOrRetForm::eventFilter(QObject* watched, QEvent* event)
{
    // The prompt acts as a button only in the touch layout, and on release.
    if (watched == found_ && touchPanel_ && event->type() == QEvent::MouseButtonRelease) {
        BarcodeEntry();
        return true;
    }
    if (event->type() == QEvent::KeyPress && isVisible())
        return HandleKey(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

// Catches keys that none of the filtered widgets took. A key refused in the filter and then
// ignored by its widget is judged here a second time before QDialog gets it.
void TWareSellOrRetForm::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event))
        QDialog::keyPressEvent(event);
}

}  // namespace station::ui
