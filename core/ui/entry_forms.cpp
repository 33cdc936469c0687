/*
 * Asks the operator for a sum of money or for a date and time, and can set the computer's clock
 * from the answer. Each window hands its raw field text to a plain check function; a refusal shows
 * the error and returns the focus to a field, while a success stores the result and accepts the
 * dialog. The wrappers EnterSum and Execute copy that result to the caller only after acceptance.
 * SetSystemTime builds on Execute and then sets, records and announces the new time.
 */
#include "core/ui/entry_forms.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/convert/utils.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/format_settings.h"

namespace core::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Day zero of the TDateTime count; the whole part of a value is the number of days from here, so 2
// is 1 January 1900.
const QDate kDayZero(1899, 12, 30);

std::string Trimmed(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    // Without this exit a blank string would pass npos to substr, which throws.
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A field that is no integer counts as 500, which every check refuses.
int FieldValue(const std::string& text)
{
    // Blanks around the number are dropped first, so " 7 " counts as 7.
    std::int32_t value = 0;
    return rtl::TryStrToInt(Trimmed(text), value) ? value : 500;
}

QPushButton* Button(QWidget* parent, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    // Qt makes a dialog's buttons auto-default, and a focused one would then take Enter from the
    // button marked as default.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// On a refusal the caller's sum is left as it was; only the error text changes.
bool CheckEnteredSum(const std::string& typed, bool capped, rtl::Currency cap, rtl::Currency& sum, std::string& error)
{
    error.clear();
    const std::string text = Trimmed(typed);
    if (text.empty()) {
        error = "Сумма не введена";
        return false;
    }
    rtl::Currency value;
    if (!core::utils::TryStr2Curr(text, value)) {
        error = "Введена неправильная сумма";
        return false;
    }
    // A sum equal to the cap passes. With a cap of 100, 100 is accepted and 100.01 is refused.
    if (capped && value > cap) {
        error = "Сумма не должна превышать " + rtl::FormatCurr("0.0000", cap);
        return false;
    }
    sum = value;
    return true;
}

bool CheckEnteredTime(const std::string& hours, const std::string& minutes, const std::string& seconds,
                      double& dayFraction, int& failingField, std::string& error)
{
    error.clear();
    // The value -1 means that no field failed; otherwise it is the index of the field, which
    // TDateTimeForm::Ok uses to set the focus.
    failingField = -1;
    const int h = FieldValue(hours), m = FieldValue(minutes), s = FieldValue(seconds);
    // The checks run from hours to seconds and stop at the first failure, so "25", "70", "0"
    // reports the hours alone. The day fraction is not written in that case.
    if (h < 0 || h > 23) {
        failingField = 0;
        error = "Неправильное значение часов";
    } else if (m < 0 || m >= 60) {
        failingField = 1;
        error = "Неправильное значение минут";
    } else if (s < 0 || s >= 60) {
        failingField = 2;
        error = "Неправильное значение секунд";
    }
    if (failingField >= 0)
        return false;
    // The arithmetic is in floating point, so the division keeps the fraction: 12:30:00 is 45000
    // seconds, or about 0.5208 of a day.
    dayFraction = (h * 3600.0 + m * 60.0 + s) / rtl::kSecsPerDay;
    return true;
}

TSumEntryForm::TSumEntryForm(rtl::Currency initial, const std::string& caption, const std::string& prompt, bool capped,
                             QWidget* parent)
    : QDialog(parent), initial_(initial), capped_(capped)
{
    // A name of its own among the programs' plain dialogs: the window walk
    // tells the sum's from the others by it.
    setObjectName(QStringLiteral("TSumEntryForm"));
    setWindowTitle(Q(caption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt.empty() ? QString::fromUtf8("Введите сумму") : Q(prompt), this));
    sum_ = new QLineEdit(this);
    // A zero sum leaves the field empty, ready for typing.
    if (initial.Raw() != 0)
        sum_->setText(Q(core::utils::CurrStr(initial, false)));
    layout->addWidget(sum_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = Button(this, "О&К");
    ok_->setDefault(true);
    auto* cancel = Button(this, "О&тмена");
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &TSumEntryForm::Ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sum_, &QLineEdit::returnPressed, this, &TSumEntryForm::Ok);
    sum_->setFocus();
}

void TSumEntryForm::Ok()
{
    std::string error;
    // The initial sum doubles as the cap, so a capped form lets the operator confirm or lower the
    // sum shown but not raise it.
    if (!CheckEnteredSum(sum_->text().toStdString(), capped_, initial_, entered_, error)) {
        core::ShowError(error, "Ошибка");
        sum_->setFocus();
        return;
    }
    accept();
}

// The sum is both input and output; cancelling returns false and leaves it untouched.
bool EnterSum(rtl::Currency& sum, const std::string& caption, const std::string& prompt, bool capped, QWidget* parent)
{
    TSumEntryForm form(sum, caption, prompt, capped, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    sum = form.Sum();
    return true;
}

TDateTimeForm::TDateTimeForm(QWidget* parent) : QDialog(parent)
{
    // A name of its own among the programs' plain dialogs (see above).
    setObjectName(QStringLiteral("TDateTimeForm"));
    setWindowTitle(QString::fromUtf8("Дата и время"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Текущая дата:"), this), 0, 0);
    nowDate_ = new QLabel(this);
    layout->addWidget(nowDate_, 0, 1);
    layout->addWidget(new QLabel(QString::fromUtf8("Текущее время:"), this), 1, 0);
    nowTime_ = new QLabel(this);
    layout->addWidget(nowTime_, 1, 1);
    date_ = new QDateEdit(this);
    date_->setObjectName(QStringLiteral("dateEdit"));
    date_->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    date_->setDisplayFormat("d MMMM yyyy 'г.'");
    date_->setCalendarPopup(true);
    layout->addWidget(date_, 2, 0);
    auto* time = new QHBoxLayout;
    // The three fields have no label of their own; their names tell them.
    const char* const names[3] = {"editHours", "editMinutes", "editSeconds"};
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            time->addWidget(new QLabel(":", this));
        fields_[i] = new QLineEdit(this);
        fields_[i]->setObjectName(QString::fromLatin1(names[i]));
        // Three characters leave room for a value that is out of range, such as 100, so the limit
        // on length does not replace CheckEnteredTime.
        fields_[i]->setMaxLength(3);
        fields_[i]->setFixedWidth(40);
        time->addWidget(fields_[i]);
    }
    layout->addLayout(time, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    set_ = Button(this, "&Установить");
    set_->setDefault(true);
    auto* skip = Button(this, "&Не устанавливать");
    buttons->addWidget(set_);
    buttons->addWidget(skip);
    layout->addLayout(buttons, 3, 0, 1, 2);
    connect(set_, &QPushButton::clicked, this, &TDateTimeForm::Ok);
    connect(skip, &QPushButton::clicked, this, &QDialog::reject);
    timer_ = new QTimer(this);
    // Two ticks a second keep the seconds shown close to the clock, since a timer of a whole
    // second could drift past one.
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &TDateTimeForm::ShowNow);
}

void TDateTimeForm::showEvent(QShowEvent* event)
{
    // The labels are filled before the window appears; otherwise they would stay blank until the
    // first tick. The timer runs only between show and hide.
    ShowNow();
    timer_->start();
    QDialog::showEvent(event);
}

void TDateTimeForm::hideEvent(QHideEvent* event)
{
    timer_->stop();
    QDialog::hideEvent(event);
}

void TDateTimeForm::ShowNow()
{
    const rtl::TDateTime now = clockNow ? clockNow() : rtl::Now();
    nowDate_->setText(Q(rtl::FormatDateTime(rtl::DefaultFormatSettings().shortDateFormat, now)));
    nowTime_->setText(Q(rtl::FormatDateTime("hh:nn:ss", now)));
}

void TDateTimeForm::Fill(rtl::TDateTime value)
{
    // A value the picker cannot show leaves the fields as they are.
    if (!(value.Value() >= 0 && value.Value() < 2958466))
        return;
    // The whole part picks the day and DecodeTime takes the rest: 2.5 gives 1 January 1900 and
    // 12:00:00.
    const double day = std::floor(value.Value());
    date_->setDate(kDayZero.addDays(static_cast<qint64>(day)));
    const rtl::TimeParts t = rtl::DecodeTime(value);
    // The order must match fields_: hours, minutes, seconds. Each is padded to two digits, so 7
    // shows as "07".
    const int parts[3] = {t.hour, t.minute, t.second};
    for (int i = 0; i < 3; ++i)
        fields_[i]->setText(QString("%1").arg(parts[i], 2, 10, QChar('0')));
}

void TDateTimeForm::Ok()
{
    double fraction = 0;
    int failing = -1;
    std::string error;
    if (!CheckEnteredTime(fields_[0]->text().toStdString(), fields_[1]->text().toStdString(),
                          fields_[2]->text().toStdString(), fraction, failing, error)) {
        core::ShowError(error, "Ошибка");
        // The check returned false, so the index is 0, 1 or 2 and can address the array.
        fields_[failing]->setFocus();
        return;
    }
    // Reverses Fill by adding the day count to the day fraction: 1 January 1900 at 06:00 becomes
    // 2.25.
    chosen_ = rtl::TDateTime(static_cast<double>(kDayZero.daysTo(date_->date())) + fraction);
    accept();
}

// A cancelled window leaves the caller's value alone. Fill runs before exec, so the fields are
// ready when the window opens.
bool TDateTimeForm::Execute(rtl::TDateTime& value)
{
    Fill(value);
    if (exec() != QDialog::Accepted)
        return false;
    value = chosen_;
    return true;
}

bool TDateTimeForm::SetSystemTime(const TClockSetting& clock)
{
    // The window's running clock must come from the same source as the value offered for editing.
    if (clock.now)
        clockNow = clock.now;
    rtl::TDateTime value = clock.now ? clock.now() : rtl::Now();
    if (!Execute(value))
        return false;
    // The clock is read again after the dialog closes, because it went on running meanwhile; the
    // record then holds the time just before the change, not the time the window opened.
    const rtl::TDateTime old = clock.now ? clock.now() : rtl::Now();
    // A failure to set the clock leaves by exception, so no change is recorded and no captures are
    // sent for a time that did not take effect.
    try {
        if (clock.set)
            clock.set(value);
    } catch (const std::exception& e) {
        throw rtl::Exception(std::string("Не удалось установить системное время. Ошибка Windows: ") + e.what());
    }
    if (clock.recordChange)
        clock.recordChange(value, old);
    if (clock.broadcastPumpCaptures)
        clock.broadcastPumpCaptures();
    return true;
}

// The first call must come after the application object exists, since Qt cannot build a widget
// without one. Later calls return the same window, with whatever it last held.
TDateTimeForm& DateTimeForm()
{
    // Kept to the end of the process: a window freed after the application
    // object would outlive what it needs.
    static TDateTimeForm* form = new TDateTimeForm();
    return *form;
}

}  // namespace core::ui
