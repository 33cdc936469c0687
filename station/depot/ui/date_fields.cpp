/*
 * Converts between Qt dates and day counts whose whole part is days since 30 December 1899 and
 * whose fraction is the time of day. The date edits have no empty state of their own, so kNoDate
 * stands for one: SetNullableDate writes it for Null and NullableDateOf turns it back into Null.
 */
#include "station/depot/ui/date_fields.h"

#include <QDateEdit>
#include <cmath>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace station::ui {

namespace {

const QDate kDayZero(1899, 12, 30);
// The lowest date of an edit: shown blank, read as not given.
const QDate kNoDate(1900, 1, 1);

bool Empty(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }

}  // namespace

// The whole days give the date and the rest the time: 45000.25 becomes 15 March 2023, 06:00.
QDateTime DateTimeToQ(const rtl::Variant& value)
{
    const double d = rtl::VarToDateTime(value).Value();
    const double day = std::floor(d);
    return QDateTime(kDayZero.addDays(static_cast<qint64>(day)),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::lround((d - day) * 86400000.0)) % 86400000));
}

rtl::Variant DateTimeFromQ(const QDateTime& value)
{
    return rtl::Variant(
        rtl::TDateTime(kDayZero.daysTo(value.date()) + value.time().msecsSinceStartOfDay() / 86400000.0));
}

QDateEdit* NullableDateEdit(QWidget* parent, const rtl::Variant& value)
{
    auto* e = new QDateEdit(parent);
    e->setCalendarPopup(true);
    e->setMinimumDate(kNoDate);
    // Qt shows this text at the minimum date. It is a space because an empty text would switch the
    // feature off.
    e->setSpecialValueText(" ");
    SetNullableDate(e, value);
    return e;
}

void SetNullableDate(QDateEdit* edit, const rtl::Variant& value)
{
    edit->setDate(Empty(value) ? kNoDate : DateTimeToQ(value).date());
}

rtl::Variant NullableDateOf(const QDateEdit* edit)
{
    if (edit->date() <= kNoDate) return rtl::Variant::Null();
    return rtl::Variant(rtl::TDateTime(static_cast<double>(kDayZero.daysTo(edit->date()))));
}

rtl::Variant ParseDateText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return rtl::Variant::Null();
    QDate d = QDate::fromString(t, "dd.MM.yyyy");
    if (!d.isValid()) d = QDate::fromString(t, "d.M.yyyy");
    // kNoDate itself is refused too, since a date edit would show it as blank.
    if (!d.isValid() || d <= kNoDate) throw rtl::Exception("Неверная дата \"" + t.toStdString() + "\"");
    return rtl::Variant(rtl::TDateTime(static_cast<double>(kDayZero.daysTo(d))));
}

QString DateText(const rtl::Variant& value)
{
    return Empty(value) ? QString() : DateTimeToQ(value).date().toString("dd.MM.yyyy");
}

}  // namespace station::ui
