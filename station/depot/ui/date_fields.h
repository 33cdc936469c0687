// Date fields of the depot's windows that may stay empty: a date edit whose
// lowest date shows blank and stands for "not given", and the conversions
// between Qt's dates and the day counts the records keep.
#pragma once

#include <QDateTime>

#include "platform/rtl/variant.h"

class QDateEdit;
class QWidget;

namespace station::ui {

// A date edit showing value, blank for Null.
QDateEdit* NullableDateEdit(QWidget* parent, const rtl::Variant& value);
void SetNullableDate(QDateEdit* edit, const rtl::Variant& value);
// Null while blank.
rtl::Variant NullableDateOf(const QDateEdit* edit);

QDateTime DateTimeToQ(const rtl::Variant& value);
rtl::Variant DateTimeFromQ(const QDateTime& value);

// A date typed into a grid cell ("dd.mm.yyyy"); Null for an empty text,
// "Неверная дата" for anything else.
rtl::Variant ParseDateText(const QString& text);
QString DateText(const rtl::Variant& value);

}  // namespace station::ui
