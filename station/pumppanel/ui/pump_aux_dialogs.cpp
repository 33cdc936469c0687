/*
 * Holds the dialogs with which the pump views ask for one thing at a time: a card, a pump, a
 * coupon amount, coupon numbers, a receipt kind, a return amount, visible pumps or a tank. Where
 * there are rules to apply, an entry object applies them: the form feeds it text and keys, then
 * shows its state or closes as it decides. The free functions run the forms and turn a cancel into
 * a plain value such as -1, 0 or false. The receipt and visibility forms are kept between calls
 * and refilled by Setup, while the others live for one call. TQtViewCardDialogs ties the card and
 * coupon forms to the reader and the active window.
 */
#include "station/pumppanel/ui/pump_aux_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/drivers/observable_model.h"
#include "devices/terminals/shared/coupons.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"
#include "devices/pumps/fueling_point.h"
#include "station/app/rud_app.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"
#include "station/pumppanel/pump_view_dialogs.h"

namespace station::ui {

using namespace pumppanel;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Both Enter keys become '\r' and Backspace becomes 8 whatever text the event carries. Other keys
// give the first code point of their text, and 0 when they have none, as with the arrows.
char32_t CharOf(const QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return '\r';
    if (e->key() == Qt::Key_Backspace) return 8;
    const QString t = e->text();
    return t.isEmpty() ? 0 : t.toUcs4().value(0);
}

// Text that does not parse gives nullopt rather than 0, so the caller can tell "no number" from a
// typed zero.
std::optional<double> NumberOf(const QString& text)
{
    double v;
    if (!rtl::TryStrToFloat(text.trimmed().toStdString(), v)) return std::nullopt;
    return v;
}

}  // namespace

// ---------------------------------------------------------------- ID card

TIDCardForm::TIDCardForm(const TIdCardOptions& options, IPumpViewUi& ui, core::TVariantHolder* reader,
                         QWidget* parent)
    : QDialog(parent), entry_(options, ui), reader_(reader)
{
    setObjectName("IDCardForm");
    setWindowTitle(QStringLiteral("Идентификационная карта"));
    auto* layout = new QVBoxLayout(this);
    auto* cardPane = new QWidget(this);
    auto* cardRow = new QHBoxLayout(cardPane);
    cardRow->addWidget(new QLabel(QStringLiteral("Код карты:"), cardPane));
    card_ = new QLineEdit(cardPane);
    card_->setObjectName("CardNumber");
    card_->setMaxLength(13);
    cardRow->addWidget(card_);
    // The PIN field is made even when no PIN is asked for, because Ask, Sync and the key filter
    // use pin_ without a test; its pane is merely hidden then.
    pinPane_ = new QWidget(this);
    auto* pinRow = new QHBoxLayout(pinPane_);
    pinRow->addWidget(new QLabel(QStringLiteral("Пин-код:"), pinPane_));
    pin_ = new QLineEdit(pinPane_);
    pin_->setObjectName("PinCode");
    pin_->setMaxLength(6);
    pin_->setEchoMode(QLineEdit::Password);
    pinRow->addWidget(pin_);
    if (options.dontCheckPin) {
        // The card pane alone, centred in the space above the buttons.
        pinPane_->hide();
        layout->addStretch(1);
        layout->addWidget(cardPane);
        layout->addStretch(1);
    } else {
        layout->addWidget(cardPane);
        layout->addWidget(pinPane_);
    }
    // Read-only stops typing into the field, but eventFilter still sees its keys first and Sync
    // can still set its text. ClickFocus takes it out of the Tab order.
    if (options.disableManualEntry) {
        card_->setReadOnly(true);
        card_->setFrame(false);
        card_->setFocusPolicy(Qt::ClickFocus);
    }
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] {
        // A key that eventFilter passes on changes the field only after the entry has copied it,
        // so the entry can be one character behind. Without these two copies Validate would judge
        // the text without its last character.
        entry_.SetCard(card_->text().toStdString());
        entry_.SetPin(pin_->text().toStdString());
        entry_.Validate();
        Sync();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    card_->installEventFilter(this);
    pin_->installEventFilter(this);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { TimerFired(); });
    // The lambda shares ownership of the timer, which therefore lives as long as any copy of
    // clock. The times are milliseconds since construction, and entry_ is given the same scale
    // throughout.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    clock = [elapsed] { return elapsed->elapsed(); };
}

TIDCardForm::~TIDCardForm() = default;

std::int64_t TIDCardForm::Ask(const std::string& card)
{
    // When Begin returns false the result is already settled, and no window opens.
    if (!entry_.Begin(card)) return entry_.Result();
    card_->setText(Q(card));
    pin_->clear();
    exec();
    // A result counts only after acceptance; any other way out gives -1.
    return entry_.Accepted() ? entry_.Result() : -1;
}

void TIDCardForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The entry learns the time of showing before it is asked about the reader and before Sync
    // reads its focus and deadline.
    entry_.Shown(clock());
    if (entry_.ListensToReader() && reader_) {
        listener_ = std::make_unique<core::TDependent>();
        // The handler is in place before SetModel ties the listener to the reader, so an update
        // cannot find it empty.
        listener_->OnUpdate = [this](core::TDependent*, void*) { ReaderCode(rtl::VarToStr(reader_->Value())); };
        listener_->SetModel(reader_);
    }
    Sync();
}

void TIDCardForm::hideEvent(QHideEvent* event)
{
    entry_.Hidden();
    // Dropping the listener limits scans to the time the form is shown; showEvent makes a new one.
    // The timer is stopped as well, so no tick reaches a hidden form.
    listener_.reset();
    timer_->stop();
    QDialog::hideEvent(event);
}

void TIDCardForm::Arm()
{
    // A deadline already past is raised to 0: with a deadline of 5000 and a clock at 5200 the
    // timer gets 0, not -200, and fires on the next pass of the event loop. Starting a running
    // timer replaces its old interval.
    if (entry_.TimerRunning()) timer_->start(static_cast<int>(std::max<std::int64_t>(0, entry_.Deadline() - clock())));
    else timer_->stop();
}

void TIDCardForm::Sync()
{
    // State flows back from the entry to the widgets here, after each key it handled, scan, tick
    // or OK. The text is set only when it differs, because setText moves the cursor to the end.
    if (card_->text().toStdString() != entry_.Card()) card_->setText(Q(entry_.Card()));
    if (pin_->text().toStdString() != entry_.Pin()) pin_->setText(Q(entry_.Pin()));
    // A closed entry ends the dialog at once; focus and timer no longer matter, and hideEvent does
    // the cleaning up.
    if (entry_.Closed()) {
        entry_.Accepted() ? accept() : reject();
        return;
    }
    switch (entry_.Focus()) {
    case TIdCardEntry::TField::Card: card_->setFocus(); break;
    case TIdCardEntry::TField::Pin: pin_->setFocus(); break;
    case TIdCardEntry::TField::Ok: ok_->setFocus(); break;
    }
    Arm();
}

void TIDCardForm::TimerFired()
{
    // The entry compares the clock with its own deadline, and the Sync that follows arms the timer
    // again if the entry still wants one.
    entry_.Tick(clock());
    Sync();
}

void TIDCardForm::ReaderCode(const std::string& code)
{
    entry_.Barcode(code);
    Sync();
}

bool TIDCardForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != card_ && watched != pin_))
        return QDialog::eventFilter(watched, event);
    const char32_t ch = CharOf(static_cast<QKeyEvent*>(event));
    if (ch == 0) return QDialog::eventFilter(watched, event);
    // The entry gets both texts as they stood before this key. If it answers true, the line edit
    // handles the key itself; if false, the entry has dealt with it, so Sync shows the outcome and
    // the key is swallowed.
    entry_.SetCard(card_->text().toStdString());
    entry_.SetPin(pin_->text().toStdString());
    const bool pass = watched == card_ ? entry_.CardKey(ch, clock()) : entry_.PinKey(ch);
    if (pass) return false;
    Sync();
    return true;
}

// ---------------------------------------------------------------- pump choice

TPumpNoSelectForm::TPumpNoSelectForm(const TPumpNoSet& allowed, QWidget* parent) : QDialog(parent), allowed_(allowed)
{
    setObjectName("PumpNoSelectForm");
    setWindowTitle(QStringLiteral("Выбор ТРК"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Выберите с помощью функциональных клавиш ТРК, \n"
                                                "на которую нужно перевести дозу\n"
                                                "или нажмите <ESC> для отмены."),
                                 this));
}

void TPumpNoSelectForm::showEvent(QShowEvent* event)
{
    // The F-keys belong to this window wherever the focus is.
    qApp->installEventFilter(this);
    QDialog::showEvent(event);
}

void TPumpNoSelectForm::hideEvent(QHideEvent* event)
{
    // Undoes the installation in showEvent, so that the application's key events pass through this
    // form only while it is shown.
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool TPumpNoSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isVisible()) return QDialog::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    if (e->key() == Qt::Key_Escape) {
        result_ = -1;
        reject();
        return true;
    }
    // F11 and F12 are not pump keys here and go on their way. F3 becomes key number 3, which
    // PumpNoOfFKey combines with Shift and Ctrl into a pump number.
    if (e->key() < Qt::Key_F1 || e->key() > Qt::Key_F10) return QDialog::eventFilter(watched, event);
    const int n = PumpNoOfFKey(e->key() - Qt::Key_F1 + 1, e->modifiers() & Qt::ShiftModifier,
                               e->modifiers() & Qt::ControlModifier);
    // The n > 0 test must come first: a negative n cast to size_t would be a huge index.
    if (n > 0 && allowed_.test(static_cast<std::size_t>(n))) {
        result_ = n;
        accept();
        return true;
    }
    ++bells;
    QApplication::beep();
    return false;
}

int SelectPumpNo(const TPumpNoSet& allowed, QWidget* parent)
{
    TPumpNoSelectForm form(allowed, parent);
    // The result is read only after acceptance, so every kind of cancel gives -1.
    return form.exec() == QDialog::Accepted ? form.Result() : -1;
}

// ---------------------------------------------------------------- coupon amount

TCouponPaymentAmountForm::TCouponPaymentAmountForm(std::int32_t paymentType, const terminals::TCouponRec* kind,
                                                   double maximum, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), entry_(paymentType, kind, maximum)
{
    setObjectName("CouponPaymentAmountForm");
    setWindowTitle(Q(entry_.Caption()));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(Q(entry_.InitialText()), this);
    edit_->setObjectName("Amount");
    edit_->installEventFilter(this);
    layout->addWidget(edit_);
}

// The field is parsed anew on each call; nullopt means that it holds no number at the moment.
std::optional<double> TCouponPaymentAmountForm::Typed() const { return NumberOf(edit_->text()); }

bool TCouponPaymentAmountForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edit_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        switch (entry_.Enter(Typed())) {
        case TCouponAmountEntry::TEnter::Accepted:
            // Accepted must mean that the field held a number, since the optional is dereferenced
            // without a test.
            value_ = *Typed();
            accept();
            break;
        case TCouponAmountEntry::TEnter::NotNominal:
            core::ShowError("Введеное значение не соответствует номиналам талонов", "Ошибка");
            break;
        case TCouponAmountEntry::TEnter::Bell:
            ++bells;
            QApplication::beep();
            break;
        }
        // Enter is consumed in all three cases; after a refusal the window stays open with the
        // text as typed.
        return true;
    }
    // The first digit replaces the offered amount instead of extending it: with "50" offered,
    // typing 2 gives "2", not "502". The field is only cleared here, and returning false lets the
    // line edit insert the digit. Keypad digits have the same key codes.
    if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9 && entry_.ReplaceOnDigit()) {
        edit_->clear();
        entry_.Typed();
    }
    return false;
}

void TCouponPaymentAmountForm::reject()
{
    // Escape arrives here through QDialog. The entry decides from the typed value whether it
    // cancels; if not, the offered amount is put back, selected, and the window stays.
    if (entry_.Escape(Typed())) {
        value_ = -1;
        QDialog::reject();
        return;
    }
    edit_->setText(Q(entry_.InitialText()));
    edit_->selectAll();
}

double AskCouponPaymentAmount(std::int32_t paymentType, const terminals::TCouponRec* kind, double maximum,
                              const QPoint* at, QWidget* parent)
{
    TCouponPaymentAmountForm form(paymentType, kind, maximum, parent);
    if (at) form.move(*at);
    return form.exec() == QDialog::Accepted ? form.Value() : -1;
}

// ---------------------------------------------------------------- return receipt

TRetCheckTypeForm::TRetCheckTypeForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("RetCheckTypeForm");
    setWindowTitle(QStringLiteral("Чек возврата"));
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    buttonPane_ = new QWidget(this);
    // The layout installs itself on the pane, which owns it; Setup reaches it through
    // buttonPane_->layout().
    new QHBoxLayout(buttonPane_);
    layout->addWidget(buttonPane_);
    confirm = [](const std::string& q) { return core::WConfirm(q, "Подтвердите", true); };
}

void TRetCheckTypeForm::Setup(const QString& text, const TReturnReceiptChoice& choice)
{
    text_->setText(text);
    // The form is reused, so the buttons of the previous choice go first; deleting a widget also
    // takes it out of its layout. Setup must not be run from a button's own click handler, as it
    // would delete the button in the middle of its signal.
    for (QPushButton* b : buttons_) delete b;
    buttons_.clear();
    for (const auto& [caption, value] : choice.buttons) {
        auto* b = new QPushButton(Q(caption), buttonPane_);
        buttonPane_->layout()->addWidget(b);
        // A plain copy, because a lambda cannot portably capture a structured binding before
        // C++20.
        const int v = value;
        connect(b, &QPushButton::clicked, this, [this, v] {
            // Declining the question leaves the window open and answer_ unchanged, so another
            // button can be pressed.
            if (!confirm(ReturnReceiptQuestion(v))) return;
            answer_ = v;
            accept();
        });
        buttons_.push_back(b);
    }
}

void TRetCheckTypeForm::closeEvent(QCloseEvent* event) { event->ignore(); }

int AskReturnReceiptType(const std::string& text, int kind, std::int32_t retCheckType, QWidget* parent)
{
    const TReturnReceiptChoice choice = ReturnReceiptChoiceOf(retCheckType, kind);
    // Some combinations of setting and kind need no question; their answer is returned without a
    // window.
    if (!choice.window) return choice.answer;
    // The form belongs to the parent of the call that made it. If that parent is destroyed, the
    // QPointer turns null and the next call makes a new form instead of using a dangling pointer.
    static QPointer<TRetCheckTypeForm> form;
    if (!form) form = new TRetCheckTypeForm(parent);
    form->Setup(Q(text), choice);
    form->exec();
    // Events still queued, such as repaints of what the dialog covered, are handled before the
    // caller goes on.
    QCoreApplication::processEvents();
    return form->Answer();
}

// ---------------------------------------------------------------- return amount

TReturnAmountEntryForm::TReturnAmountEntryForm(bool sum, int source, bool wholeOnly, double maximum, IPumpViewUi& ui,
                                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      entry_(sum, source, wholeOnly, maximum),
      ui_(ui)
{
    setObjectName("ReturnAmountEntryForm");
    setWindowTitle(Q(entry_.Caption()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q(entry_.Prompt()), this));
    // The maximum is offered and selected, so Enter takes the full amount and typing replaces it.
    edit_ = new QLineEdit(Q(entry_.MaximumText()), this);
    edit_->setObjectName("Amount");
    edit_->selectAll();
    edit_->installEventFilter(this);
    layout->addWidget(edit_);
}

bool TReturnAmountEntryForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // The entry receives ui_ along with the text. No value means that the amount was not
            // taken, and the form stays open.
            if (auto v = entry_.Enter(edit_->text().toStdString(), ui_)) {
                value_ = *v;
                accept();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TReturnAmountEntryForm::reject()
{
    // The base reject is not called, so Escape does not close the form: it only puts the maximum
    // back. That is why AskReturnAmount reads Value() without looking at the result of exec().
    edit_->setText(Q(entry_.MaximumText()));
    edit_->selectAll();
}

double AskReturnAmount(bool sum, int source, bool wholeOnly, double maximum, QWidget* parent)
{
    // Declared ahead of the form that is given it, so that it is destroyed after the form.
    TDialogViewUi ui;
    TReturnAmountEntryForm form(sum, source, wholeOnly, maximum, ui, parent);
    form.exec();
    return form.Value();
}

// ---------------------------------------------------------------- pump visibility

TPumpSideVisiblityDialog::TPumpSideVisiblityDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PumpSideVisiblityDialog");
    setWindowTitle(QStringLiteral("Видимость ТРК"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName("sides");
    table_->setHorizontalHeaderLabels({QStringLiteral("ТРК"), QStringLiteral("Видима")});
    table_->verticalHeader()->hide();
    layout->addWidget(table_);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TPumpSideVisiblityDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPumpSideVisiblityDialog::Setup(const std::vector<std::int32_t>& sides, const std::set<std::int32_t>& hidden)
{
    // Row i of the table stands for Rows()[i], so TPumpVisibility has to hold one row per side.
    // Post relies on the same pairing.
    rows_ = std::make_unique<TPumpVisibility>(sides, hidden);
    table_->setRowCount(static_cast<int>(sides.size()));
    for (int i = 0; i < table_->rowCount(); ++i) {
        const TSideRow& r = rows_->Rows()[static_cast<std::size_t>(i)];
        auto* side = new QTableWidgetItem(QString::number(r.side));
        side->setFlags(Qt::ItemIsEnabled);
        table_->setItem(i, 0, side);
        auto* visible = new QTableWidgetItem;
        // The box can be ticked, but its text cannot be edited and its cell cannot be selected.
        visible->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        visible->setCheckState(r.visible ? Qt::Checked : Qt::Unchecked);
        table_->setItem(i, 1, visible);
    }
}

void TPumpSideVisiblityDialog::Post()
{
    // Before the first Setup rows_ is null, and the loop does nothing.
    for (int i = 0; rows_ && i < table_->rowCount(); ++i)
        rows_->Rows()[static_cast<std::size_t>(i)].visible = table_->item(i, 1)->checkState() == Qt::Checked;
}

std::set<std::int32_t> TPumpSideVisiblityDialog::Hidden() const { return rows_ ? rows_->Hidden() : std::set<std::int32_t>{}; }

void TPumpSideVisiblityDialog::accept()
{
    Post();
    // OK without a change ends as a rejection, so EditPumpVisibility returns false and saves
    // nothing.
    if (rows_ && rows_->Changed()) QDialog::accept();
    else QDialog::reject();
}

bool EditPumpVisibility(const std::vector<std::int32_t>& sides, const std::set<std::int32_t>& hidden,
                        const std::function<void(const std::set<std::int32_t>&)>& save, QWidget* parent)
{
    static QPointer<TPumpSideVisiblityDialog> dialog;
    if (!dialog) dialog = new TPumpSideVisiblityDialog(parent);
    // The kept dialog is filled from the caller's sets on each call, so ticks left by a cancelled
    // run do not come back.
    dialog->Setup(sides, hidden);
    if (dialog->exec() != QDialog::Accepted) return false;
    if (save) save(dialog->Hidden());
    return true;
}

// ---------------------------------------------------------------- coupon numbers

TCouponNumbersForm::TCouponNumbersForm(const terminals::TCouponRec& kind, terminals::TCouponNumbersRecord& numbers,
                                       QWidget* parent, const TContext& context)
    : QDialog(parent), numbers_(numbers), reader_(context.reader)
{
    setObjectName("CouponNumbersForm");
    setWindowTitle(context.pump > 0 ? Q(station::TCouponNumbersEntry::Caption(kind.Name, context.pump,
                                                                             context.productName))
                                    : QStringLiteral("Номера талонов"));
    station::TCouponNumbersEntry::TServices services;
    services.CheckRedemption = core::IsOpt(0x20010000);
    services.HeldByPump = context.heldByPump;
    // Without the program's data module only the mask, product and
    // duplicates are checked.
    station::TData* data = station::Data();
    entry_ = std::make_unique<station::TCouponNumbersEntry>(kind, context.productCode,
                                                            data ? &data->Connection() : nullptr, services);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q(kind.Name), this));
    input_ = new QLineEdit(this);
    input_->setObjectName("entry");
    // In a read-only field the keys still pass through eventFilter, so Enter and Escape keep
    // working when numbers may only be scanned.
    input_->setReadOnly(!entry_->ManualInputAllowed());
    input_->installEventFilter(this);
    layout->addWidget(input_);
    grid_ = new QTableWidget(0, 4, this);
    grid_->setObjectName("cpnGrid");
    grid_->setHorizontalHeaderLabels({"Талон", "Серия", "Номинал", "Владелец"});
    // The owner column appears only when redemption is checked and there is a data module to check
    // it with.
    grid_->setColumnHidden(3, !services.CheckRedemption || !data);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->installEventFilter(this);
    layout->addWidget(grid_, 1);
    count_ = new QLabel(this);
    count_->setObjectName("lblCpnCount");
    total_ = new QLabel(this);
    total_->setObjectName("lblTotal");
    auto* labels = new QHBoxLayout;
    labels->addWidget(count_);
    labels->addStretch(1);
    labels->addWidget(total_);
    layout->addLayout(labels);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Confirm writes the numbers into the caller's record; if it fails, the window stays open.
        if (Confirm()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Refresh();
}

TCouponNumbersForm::~TCouponNumbersForm() = default;

double TCouponNumbersForm::Amount() const { return entry_->Total(); }

void TCouponNumbersForm::Refresh()
{
    const auto& rows = entry_->Rows();
    // The entry holds the rows and the table is just a picture of them, rebuilt in full after each
    // change. setItem deletes the item it replaces.
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const station::TCouponEntryRow& row = rows[static_cast<std::size_t>(r)];
        grid_->setItem(r, 0, new QTableWidgetItem(Q(row.Entry)));
        grid_->setItem(r, 1, new QTableWidgetItem(Q(row.Series)));
        grid_->setItem(r, 2, new QTableWidgetItem(QString::number(row.Nominal)));
        grid_->setItem(r, 3, new QTableWidgetItem(Q(row.Owner)));
    }
    count_->setText(Q(entry_->CountText()));
    total_->setText(Q(entry_->TotalText()));
}

bool TCouponNumbersForm::Take(const std::string& text, bool scanned)
{
    const station::TCouponEntryOutcome outcome = entry_->Take(text, scanned);
    // A refused number beeps and, if there is a message, shows it; a warning gets the large
    // window. The typed text is left in place to be corrected.
    if (outcome.Kind != station::TCouponEntryOutcome::Taken) {
        ++bells;
        QApplication::beep();
        if (outcome.Kind == station::TCouponEntryOutcome::Warning)
            core::ShowBigError(outcome.Message, "ВНИМАНИЕ!");
        else if (!outcome.Message.empty())
            core::ShowError(outcome.Message, "Ошибка");
        return false;
    }
    Refresh();
    // An accepted scan clears the field too, together with anything half typed in it.
    input_->clear();
    input_->setFocus();
    return true;
}

void TCouponNumbersForm::RemoveCurrent()
{
    // With no current row currentRow() is -1, which is handed on as it is, so Remove has to cope
    // with it.
    entry_->Remove(grid_->currentRow());
    Refresh();
}

void TCouponNumbersForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The listener test keeps a repeated show event from attaching a second one; hideEvent drops
    // it. An empty reader value is not taken as a coupon.
    if (reader_ && !listener_) {
        listener_ = std::make_unique<core::TDependent>();
        listener_->OnUpdate = [this](core::TDependent*, void*) {
            const std::string code = rtl::VarToStr(reader_->Value());
            if (!code.empty()) Take(code, true);
        };
        listener_->SetModel(reader_);
    }
}

void TCouponNumbersForm::hideEvent(QHideEvent* event)
{
    listener_.reset();
    QDialog::hideEvent(event);
}

bool TCouponNumbersForm::Confirm()
{
    // Fill needs somewhere to put a total, but it is not used here: the amount comes from
    // Amount().
    std::int32_t total = 0;
    return entry_->Fill(numbers_, total);
}

bool TCouponNumbersForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    // Delete removes a coupon only when the grid has the focus; in the entry field it edits text
    // as usual.
    if (watched == grid_ && e->key() == Qt::Key_Delete) {
        RemoveCurrent();
        return true;
    }
    if (watched != input_) return QDialog::eventFilter(watched, event);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter has two meanings: with text it adds a number, and on an empty field it finishes
        // the entry. Blanks alone count as empty.
        const std::string text = input_->text().trimmed().toStdString();
        if (!text.empty()) {
            Take(text, false);
        } else if (Confirm()) {
            accept();
        } else {
            ++bells;
            QApplication::beep();
        }
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        // Escape goes step by step: it first clears typed text, then leaves at once if there are
        // no coupons, and otherwise asks before dropping them.
        if (!input_->text().isEmpty())
            input_->clear();
        else if (entry_->Rows().empty() ||
                 core::Confirm("Вы действительно хотите отменить ввод номеров талонов?", "Подтвердите"))
            reject();
        return true;
    }
    // With manual input barred a printable character gets a beep; keys without printable text,
    // such as the arrows, pass on to the normal handling.
    if (!entry_->ManualInputAllowed() && !e->text().isEmpty() && e->text()[0].isPrint()) {
        ++bells;
        QApplication::beep();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool EnterCouponNumbers(const terminals::TCouponRec& kind, const std::string& series,
                        terminals::TCouponNumbersRecord& numbers, double& amount, QWidget* parent,
                        const TCouponNumbersForm::TContext& context)
{
    // The form works on a local record, so a number taken during the entry does not show up in the
    // caller's record until the whole entry succeeds. It is declared first because the form is
    // built on it.
    terminals::TCouponNumbersRecord taken;
    TCouponNumbersForm form(kind, taken, parent, context);
    // A scanned coupon is the first number.
    if (!series.empty()) form.Take(series, true);
    // Confirm runs again after acceptance and must succeed as well. On failure or cancel the
    // caller's record is emptied, not left as it was, and amount is untouched.
    if (form.exec() != QDialog::Accepted || !form.Confirm()) {
        numbers.Clear();
        return false;
    }
    numbers.Assign(&taken);
    amount = form.Amount();
    return true;
}

// ---------------------------------------------------------------- tank choice

TTankChoiceForm::TTankChoiceForm(const std::vector<std::int32_t>& tanks, QWidget* parent) : QDialog(parent)
{
    setObjectName("TankChoiceForm");
    setWindowTitle(QStringLiteral("Переключение резервуара"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Выберите номер резервуара"), this));
    auto* row = new QHBoxLayout;
    for (std::int32_t tank : tanks) {
        // The "&" makes the first digit a shortcut: tank 3 also answers to Alt+3.
        auto* b = new QPushButton("&" + QString::number(tank), this);
        // tank is captured by value, since the loop variable is gone by the time a button is
        // clicked.
        connect(b, &QPushButton::clicked, this, [this, tank] {
            choice_ = tank;
            accept();
        });
        row->addWidget(b);
        buttons_.push_back(b);
    }
    layout->addLayout(row);
}

std::int32_t ChooseTankButton(const std::vector<std::int32_t>& tanks, QWidget* parent)
{
    TTankChoiceForm form(tanks, parent);
    // 0 stands for "no tank chosen".
    return form.exec() == QDialog::Accepted ? form.Choice() : 0;
}

std::int32_t AskTankNumber() { return core::InputInt("Выберите номер резервуара", "Переключение резервуара", 0); }

bool ShowPumpVisibility(station::TRudApp& app, QWidget* parent)
{
    station::TData& data = app.Data();
    if (!data.CheckAllPumpsIdle("Видимость ТРК")) return false;
    std::vector<std::int32_t> sides;
    for (pumps::TFuelingPoint* point : data.Forecourt().fuelingPoints.Items()) sides.push_back(point->ID());
    // The lambda may hold app by reference because it is called before EditPumpVisibility returns.
    const bool changed = EditPumpVisibility(sides, app.LoadHiddenPumpSides(false),
                                            [&](const std::set<std::int32_t>& hidden) { app.SaveHiddenPumpSides(hidden); },
                                            parent);
    // The hidden sides are already saved at this point, so a view that reacts by reloading them
    // gets the new set. Without an event hub the change is saved but not announced.
    if (changed)
        if (station::TEvts* evts = station::Evts()) evts->PumpViewsChanged.Notify();
    return changed;
}

// ---------------------------------------------------------------- the views' card dialogs

std::int64_t TQtViewCardDialogs::AskIdCard(const std::string& code)
{
    TDialogViewUi ui;
    // The options are taken anew for each question, and the form lives only as long as that
    // question.
    TIDCardForm form(TIdCardOptions::Current(emitent_), ui, reader_, QApplication::activeWindow());
    return form.Ask(code);
}

bool TQtViewCardDialogs::AskCouponNumbers(const terminals::TCouponRec& kind, std::int32_t productCode,
                                          std::int32_t pointNo, const std::string& series,
                                          terminals::TCouponNumbersRecord& numbers, double& amount)
{
    TCouponNumbersForm::TContext context;
    context.productCode = productCode;
    context.pump = pointNo;
    context.reader = reader_;
    // Adapts the four-argument callback to the three arguments the form expects by fixing the pump
    // number. The callback is copied into the lambda, so the context does not depend on the member
    // staying unchanged.
    if (couponHeldByPump)
        context.heldByPump = [held = couponHeldByPump, pointNo](std::int32_t k, std::int32_t series, std::int32_t n) {
            return held(k, series, n, pointNo);
        };
    // The product name serves only the window's caption, so a missing data module, product or name
    // does not stop the entry.
    if (station::TData* data = station::Data()) {
        const db::TDeskRows rows =
            data->Connection().Query("SELECT ProductName FROM products WHERE ProductCode = ?", {rtl::Variant(productCode)});
        if (!rows.Rows.empty() && !rows.Rows[0][0].IsNull()) context.productName = rtl::VarToStr(rows.Rows[0][0]);
    }
    return EnterCouponNumbers(kind, series, numbers, amount, QApplication::activeWindow(), context);
}

void TQtViewCardDialogs::LargeWarning(const std::string& text) { core::WWarn(text, "ВНИМАНИЕ!"); }
void TQtViewCardDialogs::LargeError(const std::string& text) { core::ShowBigError(text, "Ошибка"); }

}  // namespace station::ui
