/*
 * Keeps a row of tool buttons in step with a data set and turns their clicks into calls on it. A
 * data link reports changes of the data set, and each report recomputes the enabled state of the
 * buttons from NavigatorButtonEnabled. A click passes the same rule again, then the BeforeAction
 * hook, and only then reaches the data set. Buttons, symbols and hints are all indexed by the
 * numeric value of TNavigateBtn, so their order must agree with the enum.
 */
#include "platform/ui/db_navigator.h"

#include <QToolButton>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"

namespace ui {

namespace {

// Symbols in place of the old bitmaps; the tool tips name the action.
const char* const kSymbols[kNavigateButtonCount] = {"|◀", "◀", "▶", "▶|", "+", "−", "▲", "✔", "✖", "↻"};
const char* const kHints[kNavigateButtonCount] = {
    "Первая запись", "Предыдущая запись", "Следующая запись", "Последняя запись", "Вставить запись",
    "Удалить запись", "Изменить запись",  "Сохранить",        "Отменить",         "Обновить"};

}  // namespace

bool NavigatorButtonEnabled(TNavigateBtn button, db::TDataSet* ds)
{
    // With no open data set every button is off; BtnClick also relies on this test before it uses
    // the pointer.
    if (!ds || !ds->Active())
        return false;
    // An insert counts as editing, so it too enables post and cancel and disables edit and
    // refresh.
    const bool editing = ds->State() == db::TDataSetState::dsEdit || ds->State() == db::TDataSetState::dsInsert;
    const bool canModify = ds->CanModify();
    switch (button) {
    case TNavigateBtn::nbFirst:
    case TNavigateBtn::nbPrior: return !ds->Bof();
    case TNavigateBtn::nbNext:
    case TNavigateBtn::nbLast: return !ds->Eof();
    case TNavigateBtn::nbInsert: return canModify;
    case TNavigateBtn::nbDelete: return canModify && !ds->IsEmpty();
    case TNavigateBtn::nbEdit: return canModify && !editing;
    case TNavigateBtn::nbPost:
    case TNavigateBtn::nbCancel: return canModify && editing;
    case TNavigateBtn::nbRefresh: return !editing;
    }
    // Reached only by a value outside the enum, which counts as disabled.
    return false;
}

// Forwards each kind of notice to the same full update, so no button has to know which event
// affects it.
class TDBNavigator::Link final : public db::TDataLink {
public:
    explicit Link(TDBNavigator& nav) : nav_(nav) {}

protected:
    void ActiveChanged() override { nav_.UpdateButtons(); }
    void DataSetChanged() override { nav_.UpdateButtons(); }
    void DataSetScrolled(int) override { nav_.UpdateButtons(); }
    void EditingChanged() override { nav_.UpdateButtons(); }

private:
    TDBNavigator& nav_;
};

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), link_(std::make_unique<Link>(*this))
{
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(kSymbols[i]));
        b->setToolTip(QString::fromUtf8(kHints[i]));
        // A click leaves the keyboard focus where it was, for instance in the grid being edited.
        b->setFocusPolicy(Qt::NoFocus);
        // A constant per pass, captured by value, so each button keeps its own action after the
        // loop has moved on.
        const auto kind = static_cast<TNavigateBtn>(i);
        connect(b, &QToolButton::clicked, this, [this, kind] { BtnClick(kind); });
        buttons_[static_cast<std::size_t>(i)] = b;
        visible_.insert(kind);
    }
    resize(kNavigateButtonCount * 25, 25);
    UpdateButtons();
}

// Detaches while the buttons still exist, so a notice arriving during the detaching still finds
// them.
TDBNavigator::~TDBNavigator() { link_->SetDataSource(nullptr); }

void TDBNavigator::SetDataSource(db::TDataSource* source)
{
    link_->SetDataSource(source);
    // Sets the state for the new source directly, without depending on a notice from the link.
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(const std::set<TNavigateBtn>& buttons)
{
    visible_ = buttons;
    for (int i = 0; i < kNavigateButtonCount; ++i)
        buttons_[static_cast<std::size_t>(i)]->setVisible(visible_.count(static_cast<TNavigateBtn>(i)) > 0);
    // Changing the visible set does not resize the navigator, so the remaining buttons are spread
    // here.
    LayOut();
}

void TDBNavigator::UpdateButtons()
{
    db::TDataSet* ds = link_->DataSet();
    for (int i = 0; i < kNavigateButtonCount; ++i)
        buttons_[static_cast<std::size_t>(i)]->setEnabled(NavigatorButtonEnabled(static_cast<TNavigateBtn>(i), ds));
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    db::TDataSet* ds = link_->DataSet();
    // The method is public and can be called without a click, so a disabled button's action is
    // stopped here too.
    if (!NavigatorButtonEnabled(button, ds))
        return;
    // An empty hook allows everything; a hook returning false leaves the data set untouched.
    if (BeforeAction && !BeforeAction(button))
        return;
    switch (button) {
    case TNavigateBtn::nbFirst: ds->First(); break;
    case TNavigateBtn::nbPrior: ds->Prior(); break;
    case TNavigateBtn::nbNext: ds->Next(); break;
    case TNavigateBtn::nbLast: ds->Last(); break;
    case TNavigateBtn::nbInsert: ds->Insert(); break;
    case TNavigateBtn::nbDelete: ds->Delete(); break;
    case TNavigateBtn::nbEdit: ds->Edit(); break;
    case TNavigateBtn::nbPost: ds->Post(); break;
    case TNavigateBtn::nbCancel: ds->Cancel(); break;
    case TNavigateBtn::nbRefresh: ds->Refresh(); break;
    }
    UpdateButtons();
}

void TDBNavigator::LayOut()
{
    const int shown = static_cast<int>(visible_.size());
    // Also keeps the divisions below from dividing by zero.
    if (shown == 0)
        return;
    int x = 0;
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        QToolButton* b = buttons_[static_cast<std::size_t>(i)];
        if (!visible_.count(static_cast<TNavigateBtn>(i)))
            continue;
        // Both edges come from the full width, so rounding leaves no gap: 3 buttons in 100 pixels
        // get edges 0, 33, 66 and 100, the last being 34 wide.
        const int right = width() * (x + 1) / shown;
        b->setGeometry(width() * x / shown, 0, right - width() * x / shown, height());
        ++x;
    }
}

void TDBNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void SetupNavigatorWidth(TDBNavigator& navigator)
{
    // A height of 25 with 4 visible buttons gives a width of 100.
    navigator.resize(navigator.height() * static_cast<int>(navigator.VisibleButtons().size()), navigator.height());
}

}  // namespace ui
