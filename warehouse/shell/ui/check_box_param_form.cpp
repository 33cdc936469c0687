/*
 * Shows parameters as tree rows whose icons are drawn from the caller's TCheckBoxParamState. The
 * event filter catches a left press in the tree, TreeView1Click turns its position into an index
 * and a hit flag, the state object decides what changes, and ShowStates redraws the rows from it.
 * The form holds the state by reference, so the state must outlive it. Both ShowCheckBoxParam
 * functions give the shared routine a callback that runs this form modally and reports whether it
 * was accepted.
 */
#include "warehouse/shell/ui/check_box_param_form.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace warehouse {

namespace {

constexpr int kImageSide = 16;
// Each node keeps its parameter's index under the first role; parameter nodes also keep the number
// of the image last shown under the second, since an icon cannot be asked for it.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

// The four state images drawn by the style, as the old image list held them.
QIcon StateIcon(int image)
{
    QPixmap pixmap(kImageSide, kImageSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, kImageSide, kImageSide);
    option.state = QStyle::State_Enabled |
                   (image == kStateChecked || image == kStateOptionOn ? QStyle::State_On : QStyle::State_Off);
    // Any image other than the two option ones is drawn as a check box, and any not named as on is
    // drawn off.
    const bool optionButton = image == kStateOptionOff || image == kStateOptionOn;
    QApplication::style()->drawPrimitive(optionButton ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                                         &option, &p);
    return QIcon(pixmap);
}

}  // namespace

TCheckBoxParamForm::TCheckBoxParamForm(TCheckBoxParamState& state, QWidget* parent)
    : TabstractFrmBaseForm(parent), state_(state)
{
    setObjectName("CheckBoxParamForm");
    setWindowTitle(QString::fromStdString(state.caption));
    auto* layout = new QVBoxLayout(this);
    InfoLabel = new QLabel(QString::fromStdString(state.info), this);
    InfoLabel->setWordWrap(true);
    InfoLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(InfoLabel);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setIconSize(QSize(kImageSide, kImageSide));
    // An item view gets its mouse events on the viewport, so a filter on the tree itself would
    // miss the clicks.
    TreeView1->viewport()->installEventFilter(this);
    layout->addWidget(TreeView1);
    root_ = new QTreeWidgetItem(TreeView1, {"Параметры"});
    // The root is no parameter. Its -1 keeps TreeView1Click from counting a click on it as a box
    // hit.
    root_->setData(0, kIndexRole, -1);
    for (std::size_t i = 0; i < state.names.size(); ++i) {
        auto* node = new QTreeWidgetItem(root_, {QString::fromStdString(state.names[i])});
        node->setData(0, kIndexRole, static_cast<int>(i));
    }
    root_->setExpanded(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new QPushButton("Ок", this);
    okButton->setDefault(true);
    cancelButton = new QPushButton("Отмена", this);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    ShowStates();
    // Every parameter's name read whole, within the screen (measured from
    // the text: before the window shows, the view measures only the rows
    // it has room for).
    int names = 0;
    for (int i = 0; i < root_->childCount(); ++i)
        names = std::max(names, TreeView1->fontMetrics().horizontalAdvance(root_->child(i)->text(0)));
    // With names 200 wide, an indentation of 20 and a frame of 1, this is 200 + 40 + 16 + 2 + 32 =
    // 290. Names 850 wide would give 940, which the next line cuts to 900.
    const int width = names + 2 * TreeView1->indentation() + kImageSide + 2 * TreeView1->frameWidth() + 32;
    TreeView1->setMinimumWidth(std::min(width, 900));
}

void TCheckBoxParamForm::ShowStates()
{
    // Child i is parameter i, because the constructor adds the nodes in the order of the names and
    // the tree is not sorted.
    for (int i = 0; i < root_->childCount(); ++i) {
        const int image = state_.StateImage(static_cast<std::size_t>(i));
        root_->child(i)->setIcon(0, StateIcon(image));
        root_->child(i)->setData(0, kImageRole, image);
    }
}

int TCheckBoxParamForm::NodeStateImage(int index) const
{
    // An index outside the list gives 0 instead of reaching for a missing child.
    return index >= 0 && index < root_->childCount() ? root_->child(index)->data(0, kImageRole).toInt() : 0;
}

void TCheckBoxParamForm::TreeView1Click(const QPoint& at)
{
    QTreeWidgetItem* node = TreeView1->itemAt(at);
    if (!node)
        return;
    const int index = node->data(0, kIndexRole).toInt();
    // The state image is the icon at the start of the node's text.
    const QRect rect = TreeView1->visualItemRect(node);
    // The 4 extra pixels widen the hit zone past the icon: with the row starting at x = 40, a
    // press at 40 to 59 is on the image and one at 60 is on the text.
    const bool onImage = index >= 0 && at.x() >= rect.left() && at.x() < rect.left() + kImageSide + 4;
    state_.Click(index, onImage);
    // Redraws all the rows, so a change the state made to other parameters shows as well.
    ShowStates();
}

bool TCheckBoxParamForm::eventFilter(QObject* watched, QEvent* event)
{
    // The press goes on to the base filter below, so watching it here does not take it from the
    // tree. The second press of a double click arrives as another event type and is not counted.
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            TreeView1Click(mouse->position().toPoint());
    }
    return TabstractFrmBaseForm::eventFilter(watched, event);
}

bool ShowCheckBoxParam(const std::string& caption, const std::string& info, const std::vector<std::string>& names,
                       os::TRegistry* key, const std::vector<std::string>& valueNames, TCheckParams& answer,
                       bool singleChoice)
{
    // The form lives only for this call, so the user's choices come back through the state, not
    // through the form.
    const auto window = [](TCheckBoxParamState& state) {
        TCheckBoxParamForm form(state);
        return form.exec() == QDialog::Accepted;
    };
    return warehouse::ShowCheckBoxParam(window, caption, info, names, key, valueNames, answer, singleChoice);
}

bool ShowCheckBoxParam(const std::string& caption, const std::string& info, const std::string& name,
                       os::TRegistry* key, const std::string& valueName, bool& answer)
{
    const auto window = [](TCheckBoxParamState& state) {
        TCheckBoxParamForm form(state);
        return form.exec() == QDialog::Accepted;
    };
    return warehouse::ShowCheckBoxParam(window, caption, info, name, key, valueName, answer);
}

}  // namespace warehouse
