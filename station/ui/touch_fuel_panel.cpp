// The fuel choice strip (see touch_fuel_panel.h).
#include "station/ui/touch_fuel_panel.h"

#include <QFont>

#include "platform/ui/touch_button.h"

namespace station::ui {

namespace {

::ui::TNRTouchButton* StripButton(QWidget* parent, const std::string& caption)
{
    auto* b = new ::ui::TNRTouchButton(parent);
    b->SetCaption(caption);
    b->setFocusPolicy(Qt::NoFocus);
    QFont f("Tahoma");
    f.setPointSize(15);
    b->setFont(f);
    b->SetBorderSize(8);
    b->SetOutlineWidth(3);
    b->Animated = false;
    return b;
}

}  // namespace

TFuelChoicePanel::TFuelChoicePanel(IKeyboardHost& host, QWidget* parent) : QWidget(parent), host_(host)
{
    setObjectName("CommonTab");
    menu_ = StripButton(this, "Меню");
    menu_->setObjectName("ShowMenuBtn");
    menu_->Tag = -1;
    connect(menu_, &::ui::TNRTouchButton::clicked, this, [this] {
        if (OnMenu) OnMenu();
    });
    resize(800, 60);
}

void TFuelChoicePanel::resizeEvent(QResizeEvent*)
{
    // At the right, 170 pixels in from the edge.
    menu_->setGeometry(width() - 170, 1, 155, 58);
    for (std::size_t i = 0; i < fuels_.size(); ++i)
        fuels_[i]->setGeometry(1 + 150 * static_cast<int>(i), 1, 150, std::max(1, height() - 2));
}

void TFuelChoicePanel::CheckState(bool menuOpen)
{
    const std::string caption = menuOpen ? "Скрыть Меню" : "Меню";
    if (menu_->Caption() != caption) menu_->SetCaption(caption);
    int state = 0;
    bool free = false;
    double dispensed = 0;
    if (!host_.GetActivePumpView(state, free, dispensed)) {
        Rebuild({});
        return;
    }
    const std::vector<IKeyboardHost::TFuelChoice> choices = host_.GetFuelChoices();
    if (choices != built_ || fuels_.size() != choices.size()) Rebuild(choices);
    const int key = host_.GetCurrentFuelKey();
    if (key != colouredKey_) Recolour(key);
}

void TFuelChoicePanel::Rebuild(const std::vector<IKeyboardHost::TFuelChoice>& choices)
{
    for (::ui::TNRTouchButton* b : fuels_) delete b;
    fuels_.clear();
    built_ = choices;
    colouredKey_ = -2;
    for (const IKeyboardHost::TFuelChoice& c : choices) {
        ::ui::TNRTouchButton* b = StripButton(this, c.caption);
        b->Tag = c.key;
        const int key = c.key;
        connect(b, &::ui::TNRTouchButton::clicked, this, [this, key] {
            host_.ChooseFuel(key);
            Recolour(host_.GetCurrentFuelKey());
        });
        b->show();
        fuels_.push_back(b);
    }
    resizeEvent(nullptr);
}

void TFuelChoicePanel::Recolour(int currentKey)
{
    colouredKey_ = currentKey;
    for (::ui::TNRTouchButton* b : fuels_) b->SetFillStyle(b->Tag == currentKey ? Qt::SolidPattern : Qt::BDiagPattern);
}

}  // namespace station::ui
