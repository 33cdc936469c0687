/*
 * Builds a modal week-day picker and converts between its check boxes and an integer mask in which
 * list row n is bit n. SetMask writes the whole list from a mask and Mask reads it back, so the
 * preset buttons are plain SetMask calls with constant masks. EditDaysOfWeek wraps both around
 * exec and writes the caller's mask only after OK.
 */
#include "configurator/app/ui/dow_list_edit_form.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace configurator {

TDowListEditForm::TDowListEditForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("DowListEditForm");
    setWindowTitle(QStringLiteral("Дни недели"));
    days_ = new QListWidget;
    days_->setObjectName("DaysList");
    // The order of the names is the bit order of the mask: "Понедельник" is row 0 and bit 0,
    // "Воскресенье" row 6 and bit 6. Reordering them would change what masks already stored mean.
    for (const char* day : {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"}) {
        auto* item = new QListWidgetItem(QString::fromUtf8(day), days_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    auto button = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        return b;
    };
    all_ = button("btnAll", QStringLiteral("Все"));
    weekend_ = button("btnWeekend", QStringLiteral("Выходные"));
    working_ = button("btnWorkingDays", QStringLiteral("Рабочие"));
    ok_ = button("btnOk", QStringLiteral("OK"));
    cancel_ = button("btnCancel", QStringLiteral("Отмена"));
    ok_->setDefault(true);
    connect(all_, &QPushButton::clicked, this, [this] { SetMask(kAllDaysMask); });
    connect(weekend_, &QPushButton::clicked, this, [this] { SetMask(kWeekendMask); });
    connect(working_, &QPushButton::clicked, this, [this] { SetMask(kWorkingDaysMask); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* presets = new QVBoxLayout;
    presets->addWidget(all_);
    presets->addWidget(weekend_);
    presets->addWidget(working_);
    presets->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(days_, 1);
    top->addLayout(presets);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
}

// Each row is either checked or cleared, so a preset replaces the former choice and does not add
// to it: 0x60 leaves just rows 5 and 6 checked. Bits beyond the last row are ignored.
void TDowListEditForm::SetMask(int mask)
{
    for (int day = 0; day < days_->count(); ++day)
        days_->item(day)->setCheckState(mask & (1 << day) ? Qt::Checked : Qt::Unchecked);
}

int TDowListEditForm::Mask() const
{
    int mask = 0;
    for (int day = 0; day < days_->count(); ++day)
        if (days_->item(day)->checkState() == Qt::Checked)
            mask |= 1 << day;
    return mask;
}

bool EditDaysOfWeek(QWidget* parent, int& mask)
{
    TDowListEditForm form(parent);
    form.SetMask(mask);
    if (form.exec() != QDialog::Accepted)
        return false;
    mask = form.Mask();
    return true;
}

}  // namespace configurator
