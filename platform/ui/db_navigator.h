// TDBNavigator: the row of record buttons under an editor's grid (first,
// prior, next, last, insert, delete, edit, post, cancel, refresh), each
// enabled by the data set's state, and SetupNavigatorWidth, which makes the
// visible buttons square.
//
// NavigatorButtonEnabled holds the enabling rules without a window.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <set>

class QToolButton;

namespace db {
class TDataSet;
class TDataSource;
}  // namespace db

namespace ui {

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
inline constexpr int kNavigateButtonCount = 10;

// First and prior need a record before, next and last one after; insert,
// delete (a record there) and edit need a data set that may change; post
// and cancel an edit running; refresh a browsing data set.
bool NavigatorButtonEnabled(TNavigateBtn button, db::TDataSet* ds);

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr);
    ~TDBNavigator() override;

    void SetDataSource(db::TDataSource* source);
    void SetVisibleButtons(const std::set<TNavigateBtn>& buttons);
    const std::set<TNavigateBtn>& VisibleButtons() const { return visible_; }
    QToolButton* Button(TNavigateBtn button) const { return buttons_[static_cast<std::size_t>(button)]; }
    // Runs the button's action on the data set; BeforeAction may refuse it.
    void BtnClick(TNavigateBtn button);
    std::function<bool(TNavigateBtn)> BeforeAction;

    // Enables the buttons for the data set's state (the data link calls it).
    void UpdateButtons();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Link;
    void LayOut();

    std::unique_ptr<Link> link_;
    std::array<QToolButton*, kNavigateButtonCount> buttons_{};
    std::set<TNavigateBtn> visible_;
};

// The navigator's width becomes its height times its visible buttons.
void SetupNavigatorWidth(TDBNavigator& navigator);

}  // namespace ui
