// The calibration table parameters dialog.
#include "configurator/app/ui/cal_table_param_form.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "configurator/app/forecourt_rules.h"

namespace configurator {

namespace {

QButtonGroup* RadioGroup(QWidget* owner, QVBoxLayout* layout, const char* name, const QString& caption,
                         const QStringList& items)
{
    auto* box = new QGroupBox(caption);
    box->setObjectName(name);
    auto* l = new QVBoxLayout(box);
    auto* group = new QButtonGroup(owner);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i]);
        group->addButton(b, i);
        l->addWidget(b);
    }
    group->button(0)->setChecked(true);
    layout->addWidget(box);
    return group;
}

}  // namespace

TCalTableParamForm::TCalTableParamForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("CalTableParamForm");
    setWindowTitle(QStringLiteral("Параметры калибровочной таблицы"));
    auto* layout = new QVBoxLayout(this);
    height_ = RadioGroup(this, layout, "RadioGroup1", QStringLiteral(" Единицы измерения &высоты "),
                         {QStringLiteral("Миллиметры (мм)"), QStringLiteral("Сантиметры (см)")});
    volume_ = RadioGroup(this, layout, "RadioGroup2", QStringLiteral(" Единицы измерения &объема "),
                         {QStringLiteral("Литры (л)"), QStringLiteral("Кубометры (куб.м)")});
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("&OK"));
    ok_->setObjectName("okBtn");
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("О&тмена"));
    cancel_->setObjectName("cancelBtn");
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

bool TCalTableParamForm::Execute(double& heightFactor, double& volumeFactor)
{
    if (exec() != QDialog::Accepted)
        return false;
    CalibrationUnitFactors(height_->checkedId(), volume_->checkedId(), heightFactor, volumeFactor);
    return true;
}

}  // namespace configurator
