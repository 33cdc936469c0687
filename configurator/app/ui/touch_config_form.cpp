/*
 * Shows and edits the settings kept by the logic object: two lists of values, some flags and a
 * button colour. ShowSelected fills the widgets from logic_.Current(), and PostList carries the
 * edited list back. Flags and colour go to the logic as soon as they are clicked, while list edits
 * live in the grid until PostList runs. That is why it comes before a change of entry or list and
 * before accept. shownList_ remembers which list the grid holds, as the action box already has its
 * new value when its handler runs.
 */
#include "configurator/app/ui/touch_config_form.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

// Windows colour values: low byte red, then green, then blue.
QColor FromColour(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Inverse of FromColour. Red 0x10, green 0x20 and blue 0x30 become 0x302010; alpha is not carried
// over.
std::uint32_t ToColour(const QColor& c)
{
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

}  // namespace

TTouchConfigForm::TTouchConfigForm(TTouchConfigLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("TouchConfigForm");
    setWindowTitle(QString::fromStdString(logic_.Caption()));
    auto* l = new QVBoxLayout(this);
    wsBox_ = new QComboBox(this);
    wsBox_->setObjectName("WSBox");
    for (const std::string& item : logic_.Items())
        wsBox_->addItem(QString::fromStdString(item));
    l->addWidget(wsBox_);
    actionBox_ = new QComboBox(this);
    actionBox_->setObjectName("ActionBox");
    actionBox_->addItems({"Дозы", "Суммы"});
    l->addWidget(actionBox_);
    grid_ = new QListWidget(this);
    grid_->setObjectName("Grid");
    l->addWidget(grid_);
    auto* add = new QPushButton("+", this);
    add->setObjectName("btnAddValue");
    auto* remove = new QPushButton("-", this);
    remove->setObjectName("btnDeleteValue");
    auto* nav = new QHBoxLayout;
    nav->addWidget(add);
    nav->addWidget(remove);
    nav->addStretch();
    l->addLayout(nav);
    enableTouch_ = new QCheckBox("Включить поддержку", this);
    enableTouch_->setObjectName("EnableTouchCB");
    enableShortcuts_ = new QCheckBox("Включить горячие клавиши", this);
    enableShortcuts_->setObjectName("EnableShortcutsCB");
    enableShortcuts_->setToolTip(QString::fromUtf8(
        "Включает поддержку горячих клавиш для Магазина. \r\nНастройка горячих клавиш производится в закладке "
        "\"Магазин\" Конфигуратора или в Главном Складе."));
    applyToAll_ = new QCheckBox("Применить параметры ко всем", this);
    applyToAll_->setObjectName("ApplyToAllCB");
    for (QCheckBox* b : {enableTouch_, enableShortcuts_, applyToAll_})
        l->addWidget(b);
    auto* colour = new QHBoxLayout;
    colour->addWidget(new QLabel("Цвет кнопок:", this));
    colorPanel_ = new QLabel(this);
    colorPanel_->setObjectName("ColorPanel");
    colorPanel_->setMinimumSize(40, 20);
    // Lets the label paint the Window colour of its palette, which is how ShowSelected displays
    // the chosen colour.
    colorPanel_->setAutoFillBackground(true);
    colour->addWidget(colorPanel_, 1);
    auto* pick = new QPushButton("...", this);
    pick->setObjectName("ColorSelectBtn");
    colour->addWidget(pick);
    l->addLayout(colour);
    auto* ok = new QPushButton("ОК", this);
    ok->setObjectName("SaveBtn");
    ok->setDefault(true);
    l->addWidget(ok);

    connect(wsBox_, &QComboBox::activated, this, [this](int index) {
        // The list must be posted before Select changes the current entry, or it would be written
        // to the newly chosen one. activated fires for a user's choice only, so setCurrentIndex in
        // ShowSelected doesn't come back here.
        PostList();
        logic_.Select(index);
        ShowSelected();
        grid_->setFocus();
    });
    connect(actionBox_, &QComboBox::activated, this, [this] {
        // shownList_ still names the old list here, so the edits go to the table they came from;
        // ShowSelected then switches it.
        PostList();
        ShowSelected();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        auto* item = new QListWidgetItem("0", grid_);
        // List items are not editable by default, so the flag is needed before editItem can open
        // the editor.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        grid_->editItem(item);
    });
    // Deleting an item also takes it out of the list widget. With no current item the pointer is
    // null and nothing happens.
    connect(remove, &QPushButton::clicked, this, [this] { delete grid_->currentItem(); });
    // A refused flag shows the box and the stored state again.
    auto guarded = [this](const std::function<void()>& change) {
        // The box has already toggled when clicked arrives, so a change refused with EAbort needs
        // the refresh below to put it back. Other exceptions pass through.
        try {
            change();
        } catch (const rtl::EAbort&) {
        }
        ShowSelected();
    };
    connect(enableTouch_, &QCheckBox::clicked, this,
            [this, guarded](bool checked) { guarded([&] { logic_.SetTouch(checked); }); });
    connect(enableShortcuts_, &QCheckBox::clicked, this,
            [this, guarded](bool checked) { guarded([&] { logic_.SetShortcuts(checked); }); });
    connect(applyToAll_, &QCheckBox::clicked, this, [this](bool checked) { logic_.SetApplyToAll(checked); });
    connect(pick, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(FromColour(logic_.Current().BrushColor), this);
        // A cancelled colour dialog returns an invalid colour, and the stored one is then kept.
        if (c.isValid()) {
            logic_.SetColour(ToColour(c));
            ShowSelected();
        }
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        PostList();
        accept();
    });
    ShowSelected();
}

// Writes the grid to the table named by shownList_, not by the action box.
void TTouchConfigForm::PostList()
{
    std::vector<std::optional<double>> values;
    for (int i = 0; i < grid_->count(); ++i) {
        bool ok = false;
        // A decimal comma is accepted: "12,5" gives 12.5. Empty or unreadable text becomes nullopt
        // but keeps its place in the list.
        const double v = grid_->item(i)->text().replace(',', '.').toDouble(&ok);
        values.push_back(ok ? std::optional<double>(v) : std::nullopt);
    }
    (shownList_ == 0 ? logic_.Current().DoseTable : logic_.Current().CostTable) = std::move(values);
}

void TTouchConfigForm::ShowSelected()
{
    TWSSettings& s = logic_.Current();
    wsBox_->setCurrentIndex(logic_.Selected());
    // setChecked emits toggled but not clicked, so this refresh never calls the logic's setters.
    applyToAll_->setChecked(s.ApplyToAll);
    applyToAll_->setEnabled(logic_.ApplyToAllEnabled());
    enableTouch_->setChecked(logic_.TouchChecked());
    enableShortcuts_->setChecked(s.ShowShortcuts);
    enableShortcuts_->setEnabled(logic_.ShortcutsEnabled());
    QPalette p = colorPanel_->palette();
    p.setColor(QPalette::Window, FromColour(s.BrushColor));
    colorPanel_->setPalette(p);
    // Any index other than 1 selects the doses, including -1 for no selection.
    shownList_ = actionBox_->currentIndex() == 1 ? 1 : 0;
    grid_->clear();
    for (const auto& v : shownList_ == 0 ? s.DoseTable : s.CostTable) {
        // A value without a number is shown as blank text, which PostList turns back into nullopt.
        auto* item = new QListWidgetItem(v ? QString::number(*v) : QString(), grid_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

}  // namespace configurator
