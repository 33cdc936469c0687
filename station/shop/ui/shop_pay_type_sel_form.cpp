/*
 * Shows a modal list of payment lines and hands the chosen row's index back to the caller. The
 * constructor fills the list, picks the starting row and sizes the window to it; an event filter
 * on the list turns keys into moves, a choice or a cancel. Key and mouse choices both end in
 * AcceptRow, which stores the row before the dialog closes. RunShopPayTypeSel wraps one such run.
 */
#include "station/shop/ui/shop_pay_type_sel_form.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace station::ui {

namespace {

// The chooser's own client width, before its items widen it.
constexpr int kChooserClientWidth = 200;

}  // namespace

QSize ShopPayTypeClientSize(int clientWidth, int widestItem, int itemHeight, int count)
{
    // A client width of 200, a widest item of 150 and 3 items 20 high give 210 by 64.
    return QSize(std::max(clientWidth, widestItem) + 10, count * itemHeight + 4);
}

TShopPayTypeSelForm::TShopPayTypeSelForm(const QString& caption, const std::vector<std::string>& lines,
                                         int preselect, QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this))
{
    setWindowTitle(caption);
    list_->setObjectName("lbPaymentTypes");
    for (const std::string& line : lines) list_->addItem(QString::fromStdString(line));
    const int count = list_->count();
    // A preselect outside the list, such as -1, falls back to the first row.
    list_->setCurrentRow(preselect >= 0 && preselect < count ? preselect : 0);
    // The list has the focus and so gets the keys first; filtering there keeps its own key
    // handling from acting on them.
    list_->installEventFilter(this);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { AcceptRow(list_->row(item)); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    // The list fills the window, which shows every item.
    list_->setMinimumSize(1, 1);
    const QFontMetrics fm(list_->font());
    int width = 0;
    for (int i = 0; i < count; ++i) width = std::max(width, fm.horizontalAdvance(list_->item(i)->text()));
    // The first row's hint stands for all rows, with the font height as its floor.
    const int itemHeight = count > 0 ? std::max(list_->sizeHintForRow(0), fm.height()) : fm.height();
    resize(ShopPayTypeClientSize(kChooserClientWidth, width, itemHeight, count));
    list_->setFocus();
}

void TShopPayTypeSelForm::AcceptRow(int row)
{
    // With no current row Enter passes -1 here, and the dialog stays open.
    if (row < 0 || row >= list_->count()) return;
    chosen_ = row;
    accept();
}

bool TShopPayTypeSelForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return QDialog::eventFilter(watched, event);
    const int count = list_->count();
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: AcceptRow(list_->currentRow()); return true;
        case Qt::Key_Escape: reject(); return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
            // Adding count - 1 steps back without going negative: from row 0 of 3, (0 + 2) % 3
            // gives 2, the last row.
            if (count >= 2) list_->setCurrentRow((list_->currentRow() + count - 1) % count);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (count >= 2) list_->setCurrentRow((list_->currentRow() + 1) % count);
            return true;
        default: break;
    }
    if (key->key() >= Qt::Key_1 && key->key() <= Qt::Key_9) {
        // Key 1 is row 0. A digit past the end is swallowed, so the list's search by typing never
        // sees it.
        const int row = key->key() - Qt::Key_1;
        if (row < count) AcceptRow(row);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int RunShopPayTypeSel(const std::string& caption, const std::vector<std::string>& lines, int preselect,
                      QWidget* parent)
{
    TShopPayTypeSelForm form(QString::fromStdString(caption), lines, preselect, parent);
    return form.exec() == QDialog::Accepted ? form.Chosen() : -1;
}

}  // namespace station::ui
