/*
 * Turns the payment code of one sale into text and shows it in a small modal window. The decision
 * is made on plain data: one PaymentTypeViewOf takes the selector items and an account lookup as
 * arguments, the other gathers both from the station and calls the first.
 * PreparePaymentTypeDisplay finds or makes the owner's window and passes the view to SetView,
 * which also fixes the window's size; ShowPaymentTypeDisplay then runs it modally. The size and
 * corner rules are free functions on numbers and need no window.
 */
#include "station/pumppanel/ui/payment_type_display.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/payment_types.h"
#include "station/data/accounts.h"
#include "station/data/station_data.h"

namespace station::ui {

namespace {

// This is bit 28, just above the 28 bits kAccountNumberMask keeps, so the flag never ends up in
// the account number.
constexpr std::int32_t kIdCardAccountBit = 0x10000000;
constexpr std::int32_t kAccountNumberMask = 0x0FFFFFFF;
constexpr std::int32_t kSmartCardFirst = 0x40000000;
constexpr std::int32_t kSmartCardLast = 0x4FFFFFFF;
// The largest int32 value lies above kSmartCardLast, so a range test alone would miss it;
// NamedBySelector asks for it by name.
constexpr std::int32_t kNoCardPayment = 0x7FFFFFFF;

// Codes the display names by the payment type selector's line: coupon kinds
// and whatever else lies below the smart cards without a text of its own.
bool NamedBySelector(std::int32_t code)
{
    // These codes have fixed texts in PaymentTypeViewOf, and the two switches must stay in step. A
    // code listed here but missing there would fall through to the card texts at its end.
    switch (code) {
    case data::kCashPayment:
    case data::kLnrPayment:
    case data::kCashWithDiscountPayment:
    case data::kOverflowPayment:
    case data::kOverflowPaymentAlt:
    case data::kMeasurerPayment: return false;
    default: break;
    }
    if (data::IsListPaymentType(code)) return false;
    // 0x3FFFFFFF still takes a selector line, 0x40000000 no longer does.
    return code < kSmartCardFirst || code == kNoCardPayment;
}

std::string IdCardText(std::int32_t number) { return "По ид-карте №" + std::to_string(number); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TPaymentTypeView PaymentTypeViewOf(std::int32_t code, const std::vector<pumppanel::TSelectorItem>& selectorItems,
                                   const TFindStatementAccount& findAccount)
{
    // The first matching case returns: fixed texts, then statement accounts, then selector lines,
    // then smart cards, and the general card text for the rest.
    TPaymentTypeView view;
    switch (code) {
    case data::kCashPayment: view.text = "Наличные"; return view;
    case data::kLnrPayment: view.text = "ЛНР"; return view;
    case data::kCashWithDiscountPayment: view.text = "Нал со скидкой"; return view;
    case data::kOverflowPayment:
    case data::kOverflowPaymentAlt: view.text = "ПЕРЕЛИВ"; return view;
    case data::kMeasurerPayment: view.text = "Мерник"; return view;
    default: break;
    }
    if (data::IsListPaymentType(code)) {
        const std::int32_t number = code & kAccountNumberMask;
        const bool idCard = (code & kIdCardAccountBit) != 0;
        // An empty findAccount counts as "not found" instead of being called.
        const pumps::TListAccountInfo account = findAccount ? findAccount(number) : pumps::TListAccountInfo{};
        if (account.found) {
            view.text = idCard ? IdCardText(number) : std::string("По ведомости");
            // The order must match the four captions in infoLabels_ (organisation, driver, code,
            // plate), as the two labels are paired only by line position.
            view.account = {account.clientName, account.accountName, std::to_string(number), account.carNumber};
        } else if (idCard) {
            // The card number is known from the code itself, so a missing account is not reported
            // here: accountDeleted stays false and the account lines stay empty.
            view.text = IdCardText(number);
        } else {
            // The sale still was a statement payment; saying so beats leaving
            // the previous sale's text on the display.
            view.text = "По ведомости";
            view.accountDeleted = true;
        }
        return view;
    }
    if (NamedBySelector(code)) {
        // The lines are read by the index of the item, so SelectorLines has to give one line per
        // item in the same order. With the same code twice, the first item wins.
        const std::vector<std::string> lines = pumppanel::SelectorLines(selectorItems);
        for (std::size_t i = 0; i < selectorItems.size(); ++i)
            if (selectorItems[i].code == code) {
                view.text = lines[i];
                return view;
            }
        view.text = "<УДАЛЕНО>";
        return view;
    }
    if (code >= kSmartCardFirst && code <= kSmartCardLast) {
        // The mask drops bit 30, the start of the smart card range: 0x40000007 gives card 7.
        view.text = "По смарт-карте №" + std::to_string(code & 0x3FFFFFFF);
        return view;
    }
    // Only codes above kSmartCardLast other than kNoCardPayment get this far.
    view.text = code == data::kPetrolPlusPayment ? "По карте Petrol+" : "По карте";
    return view;
}

TPaymentTypeView PaymentTypeViewOf(std::int32_t code, station::TData& data, pumppanel::IPaymentSelectors& selectors)
{
    // The items are built only when the other overload will look into them; for the remaining
    // codes it gets an empty list it never reads.
    std::vector<pumppanel::TSelectorItem> items;
    if (NamedBySelector(code))
        items = pumppanel::PaymentTypeItems(selectors, pumps::CardsOf(data.Forecourt().services));
    return PaymentTypeViewOf(code, items, [&data](std::int32_t number) {
        pumps::TListAccountInfo info;
        // The number arrives masked to 28 bits, so the list payment bits are put back to form the
        // lookup key. An entry that is missing or is not a TListAccount leaves found false.
        const auto account = std::dynamic_pointer_cast<TListAccount>(data.FindListAccount(number | kListPaymentType));
        if (!account) return info;
        info.found = true;
        info.accountName = account->GetAccountName();
        info.carNumber = account->GetCarNumber();
        // Without a client the name stays empty but still takes its line, so the values below keep
        // beside their captions.
        if (account->GetClient()) info.clientName = account->GetClient()->name;
        return info;
    });
}

int PaymentDisplayWidth(int textWidth, int accountLinesWidth)
{
    // The two cases meet without a jump: 191 and 192 both give 200, 193 gives 201.
    const int single = textWidth >= 192 ? textWidth + 8 : 200;
    return std::max(single, accountLinesWidth);
}

int PaymentDisplayHeight(int dispHeight, int panelHeight, int accountLinesHeight)
{
    return dispHeight + accountLinesHeight + panelHeight;
}

std::optional<QPoint> PaymentDisplayCorner(bool atMainWindow, std::optional<QPoint> fuelName,
                                           std::optional<QPoint> journalButton)
{
    // For the main window the journal button is not considered, even when fuelName is empty.
    // Otherwise a button at (500, 300) puts the corner at (468, 268).
    if (atMainWindow) return fuelName;
    if (journalButton) return *journalButton - QPoint(32, 32);
    return std::nullopt;
}

// ---------------------------------------------------------------- the window

TPaymentTypeDisplay::TPaymentTypeDisplay(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Тип оплаты");
    setObjectName("PaymentTypeDisplay");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    disp_ = new QLabel(this);
    disp_->setObjectName("Disp");
    disp_->setAlignment(Qt::AlignCenter);
    QFont big = disp_->font();
    big.setPointSize(20);
    big.setBold(true);
    disp_->setFont(big);
    // A fixed height sets the minimum too, which is why SetView can read minimumHeight() as the
    // real height.
    disp_->setFixedHeight(QFontMetrics(big).height() + 16);
    disp_->installEventFilter(this);
    layout->addWidget(disp_);

    // The captions right-aligned, the account's values to their right at
    // the same top.
    accountPane_ = new QWidget(this);
    auto* account = new QHBoxLayout(accountPane_);
    account->setContentsMargins(4, 4, 4, 4);
    infoLabels_ = new QLabel(" Организация:  \nВодитель:  \nКод:  \nГосномер:  ", accountPane_);
    infoLabels_->setObjectName("infoLabels");
    infoLabels_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    paymentInfo_ = new QLabel(accountPane_);
    paymentInfo_->setObjectName("paymentInfo");
    paymentInfo_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    account->addWidget(infoLabels_);
    account->addWidget(paymentInfo_, 1);
    accountPane_->hide();
    layout->addWidget(accountPane_);

    // The button panel with its bevel along the top.
    panel1_ = new QWidget(this);
    panel1_->setObjectName("Panel1");
    auto* panel = new QVBoxLayout(panel1_);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* bevel = new QFrame(panel1_);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    panel->addWidget(bevel);
    auto* buttons = new QHBoxLayout();
    panel->addLayout(buttons);
    okBtn_ = new QPushButton("OK", panel1_);
    okBtn_->setObjectName("okBtn");
    // The keys belong to the window: Space and Enter close it like the rest.
    okBtn_->setFocusPolicy(Qt::NoFocus);
    okBtn_->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    buttons->addStretch();
    layout->addWidget(panel1_);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
}

void TPaymentTypeDisplay::SetView(const TPaymentTypeView& view)
{
    disp_->setText(Q(view.text));
    const bool withAccount = !view.account.empty();
    QStringList lines;
    for (const std::string& line : view.account) lines << Q(line);
    paymentInfo_->setText(lines.join('\n'));
    // The visibility is set before the layout is activated below, since a hidden pane does not
    // count in the layout's minimum size.
    accountPane_->setVisible(withAccount);
    int linesWidth = 0;
    if (withAccount) {
        const QMargins m = accountPane_->layout()->contentsMargins();
        linesWidth = infoLabels_->sizeHint().width() + paymentInfo_->sizeHint().width() +
                     accountPane_->layout()->spacing() + m.left() + m.right();
    }
    const int textWidth = QFontMetrics(disp_->font()).horizontalAdvance(disp_->text());
    layout()->activate();
    // The layout's own minimum is the floor, so the contents are never squeezed. As the window is
    // reused, the size is worked out afresh for each view and shrinks again after a long one.
    const int width = std::max(PaymentDisplayWidth(textWidth, linesWidth), layout()->minimumSize().width());
    setFixedSize(width, PaymentDisplayHeight(disp_->minimumHeight(), panel1_->sizeHint().height(),
                                             withAccount ? accountPane_->sizeHint().height() : 0));
}

void TPaymentTypeDisplay::keyPressEvent(QKeyEvent* event)
{
    // Escape accepts like the other keys: ShowPaymentTypeDisplay ignores the result of exec(), so
    // closing has only one meaning.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Asterisk:
    case Qt::Key_Escape:
    case Qt::Key_Slash:
    case Qt::Key_Space: accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void TPaymentTypeDisplay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

bool TPaymentTypeDisplay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == disp_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        accept();
        // Consuming the press keeps it from travelling on to the dialog's mousePressEvent, which
        // would accept a second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

TPaymentTypeDisplay& PreparePaymentTypeDisplay(QWidget* owner, const TPaymentTypeView& view,
                                               std::optional<QPoint> corner)
{
    // Only direct children are searched, so a display kept by a window nested inside the owner is
    // not borrowed. Without an owner a new one is made on each call.
    auto* display = owner ? owner->findChild<TPaymentTypeDisplay*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!display) display = new TPaymentTypeDisplay(owner);
    display->SetView(view);
    if (corner) display->move(*corner);
    return *display;
}

void ShowPaymentTypeDisplay(QWidget* owner, const TPaymentTypeView& view, std::optional<QPoint> corner)
{
    // The message is modal and comes first; the display still opens afterwards with the general
    // statement text.
    if (view.accountDeleted) core::ShowError("Счет удален", "Ошибка");
    TPaymentTypeDisplay& display = PreparePaymentTypeDisplay(owner, view, corner);
    display.exec();
    // Without an owner nobody keeps it.
    if (!owner) delete &display;
}

}  // namespace station::ui
