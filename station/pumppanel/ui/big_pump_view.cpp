/*
 * Paints one pump's enlarged state on a six-column grid of labels with a progress bar, from texts,
 * colours and visibility flags the caller has worked out. ApplyHead carries the pump number and
 * state, Apply the rest; they write different controls and can come in either order. Both compare
 * a new value with what the control or a remembered flag holds, write only on a difference and add
 * to one shared write count. The controls are all built in the constructor, so later calls only
 * alter them.
 */
#include "station/pumppanel/ui/big_pump_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

#include "platform/ui/touch_controls.h"

namespace station::ui {

TBigPumpView::TBigPumpView(QWidget* parent) : QFrame(parent)
{
    setObjectName("BigPumpView");
    // The selector names the object because QLabel derives from QFrame: a plain QFrame rule would
    // paint the labels' background too. The object name and the sheet in Apply must keep the same
    // name.
    setStyleSheet("QFrame#BigPumpView { background: black; } QLabel { color: white; font-size: 18pt; }");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    pumpNo_ = Add("bvPumpNoDisplay", 0, 0);
    fuel_ = Add("bvFuelName", 0, 1);
    price_ = Add("bvPriceDisplay", 0, 2);
    // Spans columns 3 and 4, so the counter goes to column 5.
    state_ = Add("bvStateDisplay", 0, 3, 2);
    counter_ = Add("bvCounter", 0, 5);
    doseLabel_ = Add("bvDozeLabel", 1, 0);
    dose_ = Add("bvDozeDisplay", 1, 1);
    costLabel_ = Add("bvCostLabel", 1, 2);
    cost_ = Add("bvCostDisplay", 1, 3);
    remLabel_ = Add("bvRemainderLabel", 1, 4);
    rem_ = Add("bvRemainderDisplay", 1, 5);
    request_ = new QWidget(this);
    request_->setObjectName("bvRequestPane");
    request_->setToolTip(QStringLiteral("Заказанное количество НП в литрах и деньгах"));
    auto* req = new QGridLayout(request_);
    req->setContentsMargins(0, 0, 0, 0);
    auto addReq = [&](const char* name, int column) {
        auto* l = new QLabel(request_);
        l->setObjectName(name);
        req->addWidget(l, 0, column);
        return l;
    };
    totalsLabel_ = addReq("bvTotalsLabel", 0);
    totalDose_ = addReq("bvTotalRequestedDozeDisplay", 1);
    totalCost_ = addReq("bvTotalRequestedCostDisplay", 2);
    totalRemDose_ = addReq("bvTotalRemDoze", 3);
    totalRemSum_ = addReq("bvTotalRemSum", 4);
    paidCharge_ = addReq("bvPaidSumCharge", 5);
    grid->addWidget(request_, 2, 0, 1, 6);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("bvProgressBar");
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    progress_->hide();
    static_cast<QGridLayout*>(layout())->addWidget(progress_, 5, 0, 1, 6);
    lottery_ = Add("bvLotteryTicketNumber", 3, 0);
    pressure_ = Add("BvPressureDisplay", 3, 1);
    flow_ = Add("BvFlowRateDisplay", 3, 2);
    // The hints of the large figures, as the pump views give theirs.
    setToolTip(QStringLiteral("Окно активной ТРК"));
    fuel_->setToolTip(QStringLiteral("Тип НП и оплата"));
    price_->setToolTip(QStringLiteral("Цена НП"));
    state_->setToolTip(QStringLiteral("Состояние ТРК"));
    counter_->setToolTip(QStringLiteral("Счетчик ТРК"));
    progress_->setToolTip(QStringLiteral("Индикатор процесса отпуска НП"));
    info_ = Add("InfoLine", 4, 0, 6);
    info_->setTextFormat(Qt::RichText);
    info_->setStyleSheet("background: white; color: black; font-size: 10pt;");
}

// Needs the grid already installed on the panel, since layout() is cast without a check; the
// constructor creates it before the first call.
QLabel* TBigPumpView::Add(const char* name, int row, int column, int span)
{
    auto* l = new QLabel(this);
    l->setObjectName(name);
    static_cast<QGridLayout*>(layout())->addWidget(l, row, column, 1, span);
    return l;
}

// The search is recursive, so labels inside the request pane are found too. An unknown name gives
// null, and so does a control that is not a label, such as bvProgressBar.
QLabel* TBigPumpView::Control(const char* name) const { return findChild<QLabel*>(name); }

// Text and hint count separately: a new text with a new hint adds 2 to the count, an unchanged
// pair adds 0. An empty hint keeps the present tool tip, which is how the constructor's fixed
// hints survive Apply.
void TBigPumpView::Put(QLabel* label, const std::string& text, const std::string& hint)
{
    const QString t = QString::fromStdString(text);
    if (label->text() != t) {
        label->setText(t);
        ++writes_;
    }
    const QString h = QString::fromStdString(hint);
    if (!hint.empty() && label->toolTip() != h) {
        label->setToolTip(h);
        ++writes_;
    }
}

void TBigPumpView::Show(QWidget* w, bool shown)
{
    // isVisibleTo tells whether the widget would show if the panel did, so the comparison also
    // holds while the panel itself is hidden.
    if (w->isVisibleTo(this) == shown) return;
    w->setVisible(shown);
    ++writes_;
}

void TBigPumpView::ApplyHead(const QString& pumpNo, const QString& state, std::uint32_t background,
                             std::uint32_t font)
{
    Put(pumpNo_, pumpNo.toStdString());
    Put(state_, state.toStdString());
    const QString style = QString("background: %1; color: %2;").arg(::ui::BgrColor(background).name(), ::ui::BgrColor(font).name());
    if (state_->styleSheet() != style) {
        state_->setStyleSheet(style);
        ++writes_;
    }
}

void TBigPumpView::Apply(const pumppanel::TBigPanelLook& look)
{
    // blocked_ starts false to agree with the constructor's black sheet. setStyleSheet replaces
    // the whole sheet, so the QLabel rule is repeated or the labels would lose their white 18pt
    // text.
    if (look.blocked != blocked_) {
        blocked_ = look.blocked;
        setStyleSheet(QString("QFrame#BigPumpView { background: %1; } QLabel { color: white; font-size: 18pt; }")
                          .arg(blocked_ ? "navy" : "black"));
        ++writes_;
    }
    Put(info_, look.info);
    Put(fuel_, look.fuelName);
    Put(counter_, look.counter);
    Put(price_, look.price);
    if (look.priceWithDiscount != discounted_) {
        discounted_ = look.priceWithDiscount;
        // Teal without a discount, aqua with one.
        price_->setStyleSheet(discounted_ ? "color: aqua;" : "color: teal;");
        ++writes_;
    }
    Put(doseLabel_, look.doseLabel);
    Put(dose_, look.doseText, look.doseHint);
    Put(costLabel_, look.costLabel);
    Put(cost_, look.costText, look.costHint);
    Put(remLabel_, look.remainderLabel);
    Put(rem_, look.remainderText, look.remainderHint);
    Show(doseLabel_, look.doseShown);
    Show(dose_, look.doseShown);
    Show(costLabel_, look.costShown);
    Show(cost_, look.costShown);
    Show(remLabel_, look.remainderShown);
    Show(rem_, look.remainderShown);
    // The pane is switched before its labels: isVisibleTo reports a label as hidden while the pane
    // is, so a label due to be hidden would be skipped and then appear with the pane.
    Show(request_, look.requestPane);
    Put(totalsLabel_, look.totalsLabel);
    Put(totalDose_, look.totalDose);
    Put(totalCost_, look.totalCost);
    Put(totalRemDose_, look.totalRemDose);
    Put(totalRemSum_, look.totalRemSum);
    Put(paidCharge_, look.paidSumCharge);
    Show(totalRemDose_, look.totalRemDoseShown);
    Show(totalRemSum_, look.totalRemSumShown);
    Show(paidCharge_, look.paidSumChargeShown);
    Show(progress_, look.progressShown);
    // The maximum goes first because QProgressBar ignores a value outside its range: going from a
    // maximum of 100 to 500 with progress 300, the 300 would be dropped. A hidden bar keeps its
    // old figures.
    if (look.progressShown && (progress_->maximum() != look.progressMax || progress_->value() != look.progress)) {
        progress_->setMaximum(look.progressMax);
        progress_->setValue(look.progress);
        ++writes_;
    }
    Put(lottery_, look.lottery);
    Show(lottery_, look.lotteryShown);
    Put(pressure_, look.pressure);
    Show(pressure_, look.pressureShown);
    Put(flow_, look.flowRate);
    Show(flow_, look.flowRateShown);
}

}  // namespace station::ui
