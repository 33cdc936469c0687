/*
 * Shows short lists in a modal window and turns the user's pick into a row index, with -1 for a
 * cancelled window. TSelectorDialog holds the list and filters its key presses, so that a click,
 * Enter and a digit all end in AcceptRow. TPaymentSelectorWindows opens such a dialog for the
 * plain lists and forwards its other questions to functions elsewhere, mostly together with data_.
 */
#include "station/pumppanel/ui/payment_selectors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "station/data/ui/statement_forms.h"
#include "station/pumppanel/ui/pump_aux_dialogs.h"

namespace station::ui {

QSize SelectorClientSize(int widestLine, int lineHeight, int count, int workAreaHeight)
{
    return QSize(widestLine + 16, std::min((lineHeight + 2) * count + 16, workAreaHeight));
}

TSelectorDialog::TSelectorDialog(const QString& caption, const std::vector<std::string>& lines, int preselect,
                                 QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this))
{
    setWindowTitle(caption);
    list_->setObjectName("Items");
    for (const std::string& line : lines) list_->addItem(QString::fromStdString(line));
    const int count = list_->count();
    // A preselect outside the list falls back to the first row. An empty list has no current row,
    // and AcceptRow ignores the resulting -1.
    list_->setCurrentRow(preselect >= 0 && preselect < count ? preselect : 0);
    list_->installEventFilter(this);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { AcceptRow(list_->row(item)); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    // The list fills the window, which is as wide as the widest line and as
    // tall as the lines (a longer list scrolls).
    list_->setMinimumSize(1, 1);
    const QFontMetrics fm(list_->font());
    int width = 0;
    for (int i = 0; i < count; ++i) width = std::max(width, fm.horizontalAdvance(list_->item(i)->text()));
    const QScreen* screen = QApplication::primaryScreen();
    // Without a screen to ask, the height is left uncapped.
    const int workArea = screen ? screen->availableGeometry().height() : std::numeric_limits<int>::max();
    resize(SelectorClientSize(width, fm.height(), count, workArea));
    list_->setFocus();
}

void TSelectorDialog::PlaceAt(const QWidget& anchor) { move(anchor.mapToGlobal(QPoint(0, 0))); }

// chosen_ has to be set before accept, which ends exec; the callers read Chosen right after that.
void TSelectorDialog::AcceptRow(int row)
{
    if (row < 0 || row >= list_->count()) return;
    chosen_ = row;
    accept();
}

bool TSelectorDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees a key before the list does, and returning true keeps the list from acting on
    // it as well.
    if (watched != list_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const int count = list_->count();
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Asterisk: AcceptRow(list_->currentRow()); return true;
        case Qt::Key_Escape:
        case Qt::Key_Slash: reject(); return true;
        case Qt::Key_Left:
        case Qt::Key_Up:
            // Adding count keeps the remainder from going negative: in a list of 3, Up from row 0
            // gives (0 + 3 - 1) % 3 = 2.
            if (count >= 2) list_->setCurrentRow((list_->currentRow() + count - 1) % count);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (count >= 2) list_->setCurrentRow((list_->currentRow() + 1) % count);
            return true;
        default: break;
    }
    if (key->key() >= Qt::Key_1 && key->key() <= Qt::Key_9) {
        const int digit = key->key() - Qt::Key_0;
        // Without a mapping, digit 3 means row 2. A mapped row passes the same range check, and a
        // digit that fits no row is still swallowed, so it does not start the list's own search by
        // typing.
        const int row = rowOfDigit_ ? rowOfDigit_(digit) : digit - 1;
        if (row >= 0 && row < count) AcceptRow(row);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int TPaymentSelectorWindows::Choose(const std::string& caption, const std::vector<std::string>& lines,
                                    int preselect)
{
    TSelectorDialog dialog(QString::fromStdString(caption), lines, preselect, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : -1;
}

int ChooseDiscountRow(const std::string& caption, const pumppanel::TDiscountChoice& choice, QWidget* parent)
{
    std::vector<std::string> lines;
    for (const pumppanel::TDiscountChoiceRow& r : choice.rows) lines.push_back(r.text);
    TSelectorDialog dialog(QString::fromStdString(caption), lines, choice.preselect, parent);
    // The lines were added in the order of choice.rows, so a row found in choice is also a row of
    // the list. Capturing by reference is enough, because exec returns before this function does.
    dialog.SetDigitRows([&choice](int digit) { return pumppanel::DiscountChoiceRowOfDigit(choice, digit); });
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : -1;
}

int TPaymentSelectorWindows::ChooseDiscount(const std::string& caption, const pumppanel::TDiscountChoice& choice)
{
    return ChooseDiscountRow(caption, choice, QApplication::activeWindow());
}

int TPaymentSelectorWindows::ChoosePaymentType(const std::string& caption, const std::vector<std::string>& lines,
                                               int preselect)
{
    TSelectorDialog dialog(QString::fromStdString(caption), lines, preselect, QApplication::activeWindow());
    // Both the anchor function and the widget it returns may be absent, and the window then keeps
    // its default place. The move comes before exec, so the window opens at the anchor.
    if (const QWidget* anchor = anchor_ ? anchor_() : nullptr) dialog.PlaceAt(*anchor);
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : -1;
}

std::vector<pumppanel::TSelectorItem> TPaymentSelectorWindows::CouponKinds(bool cardOnly)
{
    return pumppanel::CouponKindItems(data_, cardOnly);
}

void TPaymentSelectorWindows::OrderPaymentTypes(std::vector<terminals::TPaymentTypeRec>& list)
{
    pumppanel::StationPaymentOrder(data_, list);
}

std::int32_t TPaymentSelectorWindows::SelectStatementPayment(std::int32_t productCode, std::int32_t current,
                                                             std::string& waybill, bool vehicle)
{
    return SelectStatementPaymentWindow(data_, productCode, current, waybill, vehicle);
}

int TPaymentSelectorWindows::SelectPumpNo(const pumppanel::TPumpNoSet& allowed)
{
    // The qualified name is needed: inside the class, the member of the same name hides the free
    // function.
    return station::ui::SelectPumpNo(allowed, QApplication::activeWindow());
}

}  // namespace station::ui
