/*
 * Shows the receipt items held by TCheckParamsLogic as check boxes and passes each toggle to the
 * logic at once, so OK has nothing left to store. Showing the dialog calls Shown() before the
 * boxes are read, and any way of rejecting it calls Cancel() and then rereads the boxes from the
 * logic.
 */
#include "configurator/app/ui/check_params_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace configurator {

TCheckParamsForm::TCheckParamsForm(TCheckParamsLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("CheckParamsForm");
    setWindowTitle(QString::fromUtf8(TCheckParamsLogic::kCaption));
    auto* layout = new QVBoxLayout(this);
    // The groups side by side in two columns, so that the dialog stays
    // lower than a small screen.
    auto* columns = new QHBoxLayout;
    QVBoxLayout* halves[2] = {new QVBoxLayout, new QVBoxLayout};
    for (QVBoxLayout* half : halves)
        columns->addLayout(half);
    layout->addLayout(columns);
    QGroupBox* group = nullptr;
    QVBoxLayout* inGroup = nullptr;
    const char* heading = "";
    int groups = 0;
    for (int bit : ReceiptItemOrder()) {
        const TReceiptItem& item = ReceiptItems()[static_cast<std::size_t>(bit)];
        // A new box starts when the group name changes, so ReceiptItemOrder has to keep a group's
        // items together; a group that came back later would get a second box.
        if (!group || group->title() != QString::fromUtf8(item.group)) {
            group = new QGroupBox(QString::fromUtf8(item.group), this);
            inGroup = new QVBoxLayout(group);
            // Groups 0, 1 and 2 go to the left column, group 3 and later ones to the right.
            halves[groups++ < 3 ? 0 : 1]->addWidget(group);
            heading = "";
        }
        if (std::string_view(item.subHeading) != heading) {
            heading = item.subHeading;
            if (*heading)
                inGroup->addWidget(new QLabel(QString::fromUtf8(heading), group));
        }
        auto* box = new QCheckBox(QString::fromUtf8(item.caption), group);
        box->setObjectName(QStringLiteral("cbPcf%1").arg(bit));
        inGroup->addWidget(box);
        // Filed by bit, not by display order; ShowItems dereferences every slot, so the order has
        // to name each bit.
        items_[static_cast<std::size_t>(bit)] = box;
        connect(box, &QCheckBox::toggled, this, [this, bit](bool on) { logic_.SetItem(bit, on); });
    }
    for (QVBoxLayout* half : halves)
        half->addStretch();
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    ShowItems();
}

void TCheckParamsForm::reject()
{
    // "Отмена", Esc or the window's close: the boxes as they were shown.
    logic_.Cancel();
    ShowItems();
    QDialog::reject();
}

void TCheckParamsForm::showEvent(QShowEvent* event)
{
    logic_.Shown();
    ShowItems();
    QDialog::showEvent(event);
}

void TCheckParamsForm::ShowItems()
{
    for (int bit = 0; bit < terminals::kTermOptionCount; ++bit) {
        // Without the block setChecked would send the value back into the logic through toggled.
        const QSignalBlocker block(items_[static_cast<std::size_t>(bit)]);
        items_[static_cast<std::size_t>(bit)]->setChecked(logic_.Item(bit));
    }
}

}  // namespace configurator
