/*
 * Shows one fuelling point as a framed pane and turns presses, keys and typing on it into calls on
 * the order logic. logic_ holds the state and the order, keys_ interprets presses and command
 * keys, info_ composes the texts for the large panel, and the widgets are painted from what these
 * answer. Typed text goes from the event filter to DoseEdited or SumEdited, into logic_, and back
 * out to the other entries. Repaint redraws the whole pane, RepaintFigures just the moving
 * numbers. The active view also feeds the large panel from its own widgets' texts, so those must
 * be painted before UpdateBigPanel runs.
 */
#include "station/pumppanel/ui/pump_view.h"

#include <QApplication>
#include <QCursor>
#include <algorithm>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include "core/drivers/observable_model.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "station/data/evts.h"
#include "station/pumppanel/ui/big_pump_view.h"
#include "station/pumppanel/ui/pump_aux_dialogs.h"
#include "platform/ui/touch_controls.h"

namespace station::ui {

using namespace pumppanel;

namespace {
// The forecourt is reached through the point's first pump, so a point without pumps has none.
// Callers must test the result for null.
pumps::TForecourt* ForecourtOf(const pumps::TFuelingPoint& point)
{
    return point.AllPumps().empty() ? nullptr : &point.AllPumps().front()->Forecourt();
}

// The loading arm's images: a small square of the position's colour.
struct TArmImage {
    // Becomes the label's object name, by which the image can be found among the view's children.
    const char* name;
    const char* hint;
    std::uint32_t colour;
};
// The order is a contract with the shown[] array in RepaintGauges, which pairs with these entries
// by index: two for grounding, three for the ladder, three for the post, one for overflow. Insert
// or move an entry in both places, and in the loops that count to 9.
constexpr TArmImage kArmImages[9] = {
    {"imgGroundOn", "Заземление есть", colour::kLime},
    {"imgGroundOff", "Нет заземления", colour::kRed},
    {"imgLadderOn", "Рабочее положение трапа", colour::kLime},
    {"imgLadderMiddle", "Промежуточное положение трапа", colour::kYellow},
    {"imgLadderOff", "Гаражное положение трапа", colour::kSilver},
    {"imgPostOn", "Рабочее положение стояка", colour::kLime},
    {"imgPostMiddle", "Промежуточное положение строяка", colour::kYellow},
    {"imgPostOff", "Гаражное положение стояка", colour::kSilver},
    {"imgOverloadOn", "Перелив", colour::kRed},
};
}  // namespace

// The pump model asks the open views whether one holds a coupon.
class TPumpView::TCouponOrder : public pumps::ICouponOrders {
public:
    // Keeps a reference to the view's logic, so the object must be off the forecourt's list before
    // that logic is destroyed; the view's destructor sees to it.
    explicit TCouponOrder(TPumpViewLogic& logic) : logic_(logic) {}
    bool UsesCoupon(std::int32_t kind, std::int32_t series, std::int32_t number) override
    {
        // The argument order differs between the two interfaces: the number comes before the
        // series here, and the series is passed as unsigned.
        return logic_.HasCouponOrder(kind, number, static_cast<std::uint32_t>(series));
    }

private:
    TPumpViewLogic& logic_;
};

// Builds the widgets first, then the helpers that work on logic_, then brings the logic up to date
// and paints. The first Repaint needs all of the widgets, and the painting code uses them without
// null checks, so new widgets belong above the Setup call.
TPumpView::TPumpView(pumps::TFuelingPoint& point, IPumpViewStation& station, IPumpViewUi& ui, QWidget* parent)
    : QFrame(parent), logic_(std::make_unique<TPumpViewLogic>(point, station, ui)), ui_(ui), station_(station)
{
    // Repaint builds its style sheet selector from this name, so the pane's background follows it.
    // Point 3 gives "Pump3".
    setObjectName(QString("Pump%1").arg(point.ID()));
    setFrameStyle(QFrame::Box);
    setLineWidth(3);
    setFocusPolicy(Qt::StrongFocus);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    pumpNo_ = new TPsShapeWithText(this);
    pumpNo_->setToolTip("Номер выбранной ТРК");
    pumpNo_->setFixedWidth(36);
    product_ = new TPsPanel(this);
    product_->setToolTip("Тип НП и оплата");
    state_ = new TPsPanel(this);
    state_->setToolTip("Состояние ТРК");
    dose_ = new TNumEdit(this);
    sum_ = new TNumEdit(this);
    change_ = new TNumEdit(this);
    change_->setReadOnly(true);
    // The view's entries and its big display write numbers with a point.
    for (TNumEdit* e : {dose_, sum_, change_})
        e->SetDecimalSeparator('.');
    // The change is a computed figure: it is read-only and takes no focus, so Tab and clicks stay
    // between the dose and the sum.
    change_->setFocusPolicy(Qt::NoFocus);
    sold_ = new TPsPanel(this);
    sold_->setObjectName("SoldDozeDisplay");
    remain_ = new TPsPanel(this);
    remain_->setObjectName("RemainDozeDisplay");
    remain_->setToolTip("Остаток дозы");
    progress_ = new TpsGauge(this);
    progress_->setFixedHeight(8);
    progress_->setTextVisible(false);
    nozzle_ = new QLabel(this);
    nozzle_->setToolTip("Состояние пистолета на ТРК");
    nozzle_->setFixedSize(12, 12);
    grid->addWidget(pumpNo_, 0, 0, 2, 1);
    grid->addWidget(product_, 0, 1, 1, 2);
    grid->addWidget(nozzle_, 0, 3);
    grid->addWidget(state_, 1, 1, 1, 3);
    grid->addWidget(dose_, 2, 0, 1, 2);
    grid->addWidget(sum_, 2, 2, 1, 2);
    // One place for the two figures: a job shows one of them.
    grid->addWidget(sold_, 3, 0, 1, 2);
    grid->addWidget(remain_, 3, 0, 1, 2);
    grid->addWidget(change_, 3, 2, 1, 2);
    grid->addWidget(progress_, 4, 0, 1, 4);
    tank_ = new TpsGauge(this);
    tank_->setObjectName("tankRemainderIndicator");
    tank_->setToolTip("Остаток НП в резервуаре");
    tank_->setOrientation(Qt::Vertical);
    tank_->setFixedWidth(8);
    tank_->setTextVisible(false);
    tank_->hide();
    flow_ = new QLabel(this);
    flow_->setObjectName("FlowRateDisplay");
    flow_->hide();
    pressure_ = new QLabel(this);
    pressure_->setObjectName("PressureDisplay");
    pressure_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pressure_->hide();
    loader_ = new QWidget(this);
    loader_->setObjectName("pnlTankLoaderStateDetails");
    auto* arm = new QVBoxLayout(loader_);
    arm->setContentsMargins(0, 0, 0, 0);
    arm->setSpacing(1);
    for (int i = 0; i < 9; ++i) {
        images_[i] = new QLabel(loader_);
        images_[i]->setObjectName(kArmImages[i].name);
        images_[i]->setToolTip(kArmImages[i].hint);
        QPixmap square(10, 10);
        square.fill(::ui::BgrColor(kArmImages[i].colour));
        images_[i]->setPixmap(square);
        arm->addWidget(images_[i]);
    }
    loader_->hide();
    grid->addWidget(loader_, 0, 4, 6, 1);
    grid->addWidget(tank_, 0, 5, 6, 1);
    grid->addWidget(flow_, 5, 0, 1, 2);
    grid->addWidget(pressure_, 5, 2, 1, 2);
    // The two entries are filtered for keys and focus; the panes further down are filtered for
    // presses. eventFilter tells the two groups apart by comparing with dose_ and sum_.
    dose_->installEventFilter(this);
    sum_->installEventFilter(this);
    // textEdited comes from the operator's typing and not from setText, so painting a value does
    // not feed it back into the logic as a new order.
    connect(dose_, &QLineEdit::textEdited, this, [this] { DoseEdited(); });
    connect(sum_, &QLineEdit::textEdited, this, [this] { SumEdited(); });
    setMinimumSize(184, 94);
    keys_ = std::make_unique<TPumpViewKeys>(*logic_, station, ui);
    // The end of a move is reported by keys_ through this callback, and EndMove then releases the
    // mouse and settles the position.
    keys_->onEndMove = [this](bool keep) { EndMove(keep); };
    keys_->hooks.idCard = [this] { logic_->ApplyCardNumber({}); };
    keys_->hooks.confirmCouponLoss = [this](const std::string& q) { return logic_->ConfirmCouponLoss(q); };
    keys_->hooks.chooseTankButton = [this](const std::vector<std::int32_t>& tanks) {
        return ChooseTankButton(tanks, this);
    };
    keys_->hooks.askTankNumber = [] { return AskTankNumber(); };
    // The forecourt and its link are looked up at the time of the call, not captured here. Without
    // either one, nothing is done.
    keys_->hooks.unpinPump = [this](std::int32_t pumpId) {
        if (pumps::TForecourt* fc = ForecourtOf(logic_->Point()))
            if (pumps::IForecourtLink* link = fc->services.link) link->UnpinPump(pumpId);
    };
    // The forecourt's list gets a raw pointer while couponOrders_ keeps the ownership, so the
    // entry has to be removed before this view goes.
    couponOrders_ = std::make_unique<TCouponOrder>(*logic_);
    if (pumps::TForecourt* fc = ForecourtOf(point)) fc->services.couponOrders.push_back(couponOrders_.get());
    SetNames(nullptr);
    pressTimer_ = new QTimer(this);
    // One shot of 500 ms per press: PressDown starts it and PressUp stops it, so a shorter press
    // never reaches LongPressElapsed.
    pressTimer_->setSingleShot(true);
    pressTimer_->setInterval(500);
    connect(pressTimer_, &QTimer::timeout, this, &TPumpView::LongPressElapsed);
    fuelMenu_ = new QMenu(this);
    fuelMenu_->setObjectName("ftPopup");
    nozzleMenu_ = new QMenu(this);
    nozzleMenu_->setObjectName("nnPopup");
    // A long press anywhere on the view's panes opens the product menu.
    for (QWidget* w : std::initializer_list<QWidget*>{pumpNo_, product_, state_, sold_, remain_})
        w->installEventFilter(this);
    // The logic is set up and its state computed before the first Repaint, which reads its look,
    // caption and figures.
    logic_->Setup();
    logic_->UpdateState();
    Repaint();
    // Price changes reach the view through a dependent attached to the station's event model.
    // Without that object the view is simply not told of them.
    if (TEvts* evts = Evts()) {
        prices_ = std::make_unique<core::TDependent>();
        prices_->OnUpdate = [this](core::TDependent*, void*) { ApplyPriceChange(); };
        prices_->SetModel(&evts->ProductPricesChanged);
    }
}

// The entries are rewritten when the logic reports that the new prices changed something; the
// large panel of an active view is refreshed either way.
void TPumpView::ApplyPriceChange()
{
    if (logic_->ApplyPriceChange()) RepaintEntries(nullptr);
    if (active_) UpdateBigPanel();
}

// gauges_ remembers what was painted last. Equal values return at once, so the call is cheap
// enough to be made from every figures repaint. Without a pump the gauges stay as they were.
void TPumpView::RepaintGauges()
{
    if (!logic_->Pump()) return;
    const TViewGauges g = ViewGaugesOf(*logic_->Pump(), logic_->State());
    if (gauges_ && *gauges_ == g) return;
    if (!gauges_ || gauges_->tankShown != g.tankShown) tank_->setVisible(g.tankShown);
    if (g.tankShown) {
        // The maximum is set first because the value is clamped against it, and it is kept at 1 or
        // more so that a tankMax of 0 still leaves a range. With tankMax 500 a tankValue of 620 is
        // shown as 500, and -5 as 0.
        if (tank_->maximum() != std::max(1, g.tankMax)) tank_->setMaximum(std::max(1, g.tankMax));
        if (tank_->value() != std::clamp(g.tankValue, 0, tank_->maximum()))
            tank_->setValue(std::clamp(g.tankValue, 0, tank_->maximum()));
        if (!gauges_ || gauges_->tankColour != g.tankColour) tank_->SetForeColor(g.tankColour);
    }
    flow_->setText(QString::fromStdString(g.flow));
    flow_->setVisible(g.flowShown);
    pressure_->setText(QString::fromStdString(g.pressure));
    pressure_->setVisible(g.pressureShown);
    loader_->setVisible(g.loadingArm);
    if (g.loadingArm) {
        using P = TArmPosition;
        const TLoaderImages& l = g.loader;
        // Same order as kArmImages. Not grounded, ladder working, post parked and no overflow
        // light indexes 1, 2 and 7: one image for each of the three positions, and the overflow
        // image only when there is one.
        const bool shown[9] = {l.grounded,           !l.grounded,
                               l.ladder == P::working, l.ladder == P::between, l.ladder == P::parked,
                               l.post == P::working,   l.post == P::between,   l.post == P::parked,
                               l.overflow};
        for (int i = 0; i < 9; ++i) images_[i]->setVisible(shown[i]);
    }
    // Stored after painting, since the comparisons above need the previous values.
    gauges_ = g;
}

TPumpView::~TPumpView()
{
    // The children outlive this object's members: a focus change while the
    // window deletes them must not reach the filter after the logic is gone.
    for (QWidget* w : std::initializer_list<QWidget*>{dose_, sum_, pumpNo_, product_, state_, sold_, remain_})
        w->removeEventFilter(this);
    // Takes the raw pointer registered by the constructor off the forecourt's list; left there,
    // the next coupon question would go through a destroyed object.
    if (pumps::TForecourt* fc = ForecourtOf(logic_->Point())) {
        auto& orders = fc->services.couponOrders;
        orders.erase(std::remove(orders.begin(), orders.end(), couponOrders_.get()), orders.end());
    }
}

// False when the logic saw no change, and then nothing is repainted. The state, substate and pump
// are noted before the logic updates, because afterwards the old ones are gone and the choice
// between a full and a partial repaint rests on comparing them. States 25 and 28 get the full
// repaint even when all three are equal.
bool TPumpView::UpdateState()
{
    const std::uint8_t state = logic_->State(), sub = logic_->SubState();
    const pumps::TPump* pump = logic_->Pump();
    if (!logic_->UpdateState()) return false;
    // A new state rebuilds the last sale's text; figures alone reach the
    // texts of the active view only (RepaintFigures).
    if (state != logic_->State()) info_->UpdateDisplays(true);
    // While a job runs mostly its figures move: the rest stays as painted.
    if (state == logic_->State() && sub == logic_->SubState() && pump == logic_->Pump() && state != 25 && state != 28) {
        RepaintFigures();
        RepaintNozzle();
    } else
        Repaint();
    return true;
}

// The state pane blinks by exchanging its background and font colours each time the logic's phase
// flips, so two flips restore the look. A call that leaves the phase alone changes no colours.
void TPumpView::Blink(bool soundEnabled)
{
    const bool before = logic_->BlinkPhase();
    logic_->Blink(soundEnabled);
    if (logic_->BlinkPhase() != before) {
        const std::uint32_t bg = state_->Background(), font = state_->FontColor();
        state_->SetColors(font, bg);
    }
}

// info_ carries its own copy of the active flag, which must be kept in step with active_. Leaving
// the active state also drops a press in progress, so its timer cannot open the product menu
// later.
void TPumpView::SetActive(bool active)
{
    active_ = active;
    info_->active = active;
    if (!active) PressUp();
    Repaint();
}

void TPumpView::SetCards(IPumpViewCards* cards, IPumpViewCardDialogs* dialogs) { logic_->SetCards(cards, dialogs); }

void TPumpView::SetNames(IPumpViewNames* names)
{
    static TNoViewNames noNames;
    names_ = names ? names : &noNames;
    info_ = std::make_unique<TPumpViewInfo>(*logic_, station_, *names_);
    info_->active = active_;
}

void TPumpView::UpdateDisplays(bool refreshLastSale)
{
    info_->UpdateDisplays(refreshLastSale);
    if (big_ && active_) {
        // The information line goes with the large panel.
        TBigPanelLook look;
        // The input is left empty and the look is thrown away: BigPanel is called here just for
        // its answer, whether the panel is to be filled for this view.
        TBigPanelInput in;
        if (info_->BigPanel(in, look)) big_->InfoLine()->setText(QString::fromStdString(info_->InfoText()));
    }
}

// A point can have several pumps; a job finished on one that the view is not showing is ignored.
void TPumpView::JobCompleted(pumps::TPump& pump)
{
    if (logic_->Pump() != &pump) return;
    info_->JobCompleted();
    UpdateDisplays(false);
}

// Collects the figures from the entries' and panes' texts, not from the logic, so the panel shows
// exactly what the view shows. It must therefore run after they are painted. When info_ answers
// false the panel keeps its content.
void TPumpView::UpdateBigPanel()
{
    if (!big_) return;
    TBigPanelInput in;
    in.doseText = dose_->text().toStdString();
    in.sumText = sum_->text().toStdString();
    in.changeText = change_->text().toStdString();
    in.soldText = sold_->text().toStdString();
    if (logic_->Pump() && logic_->Pump()->HasPrepaidJob()) in.remainingText = dose_->text().toStdString();
    // isVisibleTo asks whether the entry would show within the view, so the answer does not depend
    // on the main window being visible at the moment.
    in.doseEntryVisible = dose_->isVisibleTo(this);
    in.figuresCurrent = !logic_->Pump() || logic_->Pump()->CanShowOutputAmounts() || logic_->State() == 8;
    TBigPanelLook look;
    if (!info_->BigPanel(in, look)) return;
    big_->ApplyHead(pumpNo_->Text(), state_->text(), state_->Background(), state_->FontColor());
    big_->Apply(look);
}

// Filled afresh before each opening, so the default item follows the pump's present product. No
// pump or no product gives the letter 0 to compare with.
void TPumpView::RebuildFuelMenu()
{
    keys_->BuildFuelMenu();
    fuelMenu_->clear();
    const char current = logic_->Pump() && logic_->Pump()->ProductState() ? logic_->Pump()->ProductState()->ChoiceChar : 0;
    for (const TMenuItem& item : keys_->FuelMenu()) {
        QAction* a = fuelMenu_->addAction(QString::fromStdString(item.caption));
        const char32_t letter = static_cast<char32_t>(item.tag);
        if (item.tag == current) fuelMenu_->setDefaultAction(a);
        // The letter is captured by value, since the item belongs to a list that the next build
        // replaces. It is already the product's own letter, hence no keyboard layout translation
        // (false).
        connect(a, &QAction::triggered, this, [this, letter] {
            keys_->ChooseFuelByKey(letter, false);
            Repaint();
        });
    }
}

// popup returns at once and does not wait for a choice; what is chosen arrives later through the
// actions' triggered signals.
void TPumpView::OpenMenu(QMenu* menu) { menu->popup(mapToGlobal(QPoint(0, 0))); }

// The elapsed timer alone does not open the menu: keys_ decides whether the press still counts as
// a long one.
void TPumpView::LongPressElapsed()
{
    if (keys_->PressTimer()) {
        RebuildFuelMenu();
        OpenMenu(fuelMenu_);
    }
}

void TPumpView::PressDown()
{
    if (keys_->PressDown()) pressTimer_->start();
}

// Also called when the view stops being active, possibly with no press going on; stopping an idle
// timer does nothing.
void TPumpView::PressUp()
{
    pressTimer_->stop();
    keys_->PressUp();
}

// The position is saved first, for a move that is given up. The cursor is then put at the top
// centre, 3 pixels down, the same anchor mouseMoveEvent subtracts, so the view does not jump at
// the first movement. A view without a parent has nothing to move within.
void TPumpView::StartMove()
{
    if (!parentWidget()) return;
    savedPos_ = pos();
    QCursor::setPos(mapToGlobal(QPoint(width() / 2, 3)));
    setCursor(Qt::SizeAllCursor);
    keys_->StartMove();
    // The view follows the cursor without a button held.
    trackedBeforeMove_ = hasMouseTracking();
    setMouseTracking(true);
    // With the mouse grabbed, movements and the closing click reach the view even when the cursor
    // is outside it. EndMove must release it, or the rest of the window gets no mouse events.
    grabMouse();
}

// Undoes what StartMove set up, and puts the view back at its saved position unless the move is
// kept. onMoved is told in both cases and learns the outcome from keep.
void TPumpView::EndMove(bool keep)
{
    releaseMouse();
    setMouseTracking(trackedBeforeMove_);
    unsetCursor();
    if (!keep) move(savedPos_);
    if (onMoved) onMoved(keep);
}

bool TPumpView::Moving() const { return keys_->Moving(); }

void TPumpView::mousePressEvent(QMouseEvent* event)
{
    // During a move a click just ends it: the left button keeps the new place, another button
    // returns the view to the old one. It does not count as a press or as an activation.
    if (keys_->Moving()) {
        keys_->EndMove(event->button() == Qt::LeftButton);
        return;
    }
    if (onActivate) onActivate();
    PressDown();
    QFrame::mousePressEvent(event);
}

void TPumpView::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    if (onActivate) onActivate();
}

void TPumpView::mouseReleaseEvent(QMouseEvent* event)
{
    PressUp();
    QFrame::mouseReleaseEvent(event);
}

void TPumpView::mouseMoveEvent(QMouseEvent* event)
{
    if (keys_->Moving() && parentWidget()) {
        // The cursor stays at the view's top centre, the view inside its
        // parent.
        const QPoint at = parentWidget()->mapFromGlobal(event->globalPosition().toPoint());
        QRect area = parentWidget()->rect();
        int x = at.x() - width() / 2, y = at.y() - 3;
        // The inner max keeps the upper bound from falling below 0 when the view is larger than
        // its parent, which std::clamp does not allow. In a parent 800 wide, a view of 184 may
        // have x from 0 to 616; a cursor at 50 gives 50 - 92 = -42, so 0.
        x = std::clamp(x, 0, std::max(0, area.width() - width()));
        y = std::clamp(y, 0, std::max(0, area.height() - height()));
        move(x, y);
        return;
    }
    QFrame::mouseMoveEvent(event);
}

// The order matters around the focus: it is decided before any entry is shown or hidden, the view
// takes it before the entries disappear, and an entry receives it last, once visible. Hiding a
// focused entry first would let Qt pass the focus on by itself.
void TPumpView::Repaint()
{
    const TStateLook look = logic_->Look();
    const std::uint32_t pane = active_ ? colour::kBlack : colour::kNavy;
    pumpNo_->SetText(QString::number(logic_->PointNo()));
    // A look without changes leaves the state pane as painted, and the entries keep the visibility
    // they have.
    if (look.changes) {
        pumpNo_->SetBrushColor(look.colour);
        state_->setText(QString::fromStdString(look.text));
        state_->SetColors(pane, look.colour);
    }
    product_->setText(QString::fromStdString(logic_->Caption()));
    product_->SetColors(pane, colour::kWhite);
    const bool entries = look.changes ? look.entries : dose_->isVisible();
    // True for one repaint, the first after the state became 31: paintedState_ is overwritten on
    // the next line, so going from 8 to 31 gives true and the following repaint gives false.
    const bool enteredPostpay = logic_->State() == 31 && paintedState_ != 31;
    paintedState_ = logic_->State();
    const TViewFocus focus = FocusAfterRedraw(FocusInputs(entries, enteredPostpay));
    if (focus == TViewFocus::view) {
        // The entry leaving the focus must not hand the frame its proxy
        // back meanwhile: the focus would land in the other entry, the
        // one about to be hidden too.
        takingFocus_ = true;
        // While a proxy is set, setFocus on the view would be forwarded to that entry, so it is
        // cleared first. takingFocus_ stops the focus-out handling in eventFilter from setting it
        // again in between.
        setFocusProxy(nullptr);
        setFocus(Qt::OtherFocusReason);
        takingFocus_ = false;
    }
    dose_->setVisible(entries);
    sum_->setVisible(entries);
    change_->setVisible(logic_->IsFree() || logic_->State() == 31);
    RepaintFigures();
    RepaintGauges();
    RepaintNozzle();
    // The style sheet is applied only when the colour differs, as Qt restyles the widget each
    // time. The object name in the selector limits it to this frame and spares the child panes.
    if (pane != paneColour_) {
        paneColour_ = pane;
        setStyleSheet(QString("QFrame#%1 { background: %2; }").arg(objectName(), ::ui::BgrColor(pane).name()));
    }
    // Needs the visibility set above, because the proxy is chosen only while both entries are
    // shown.
    UpdateFocusProxy();
    if (focus == TViewFocus::dose) dose_->setFocus(Qt::OtherFocusReason);
    else if (focus == TViewFocus::sum) sum_->setFocus(Qt::OtherFocusReason);
}

// Describes the focus for FocusAfterRedraw. At most one of inEntry, onView and elsewhere is true;
// all three are false when the window has no focus widget.
TFocusInputs TPumpView::FocusInputs(bool entriesShown, bool enteredPostpay) const
{
    // The window's own focus widget: while another window (a wait message,
    // the register's tape) is active, the main window still keeps one,
    // and gives it the focus back when it is active again.
    const QWidget* focused = window()->focusWidget();
    TFocusInputs in;
    in.entriesShown = entriesShown;
    in.inEntry = focused && (focused == dose_ || focused == sum_);
    in.onView = focused == this;
    in.elsewhere = focused && !in.inEntry && !in.onView;
    in.active = active_;
    in.enteredPostpay = enteredPostpay;
    in.sumNext = logic_->ViewFocusGoesToSum();
    return in;
}

void TPumpView::UpdateFocusProxy()
{
    // A focus the view is given (a click on one of its lines, the pump
    // chosen from the keyboard) goes on to the entry the order is typed in:
    // the one that has it, else the sum after the dose was left or on a
    // finished post-payment fuelling, else the dose. With the entries hidden
    // (a running fuelling) the view keeps it for its command keys.
    QWidget* proxy = nullptr;
    if (dose_->isVisibleTo(this) && sum_->isVisibleTo(this)) {
        if (dose_->hasFocus()) proxy = dose_;
        else if (sum_->hasFocus()) proxy = sum_;
        else proxy = logic_->ViewFocusGoesToSum() ? sum_ : dose_;
    }
    if (focusProxy() != proxy) setFocusProxy(proxy);
}

void TPumpView::RepaintNozzle()
{
    static const std::uint32_t nozzleColours[] = {colour::kOlive, colour::kYellow, colour::kRed};
    // States 0, 1 and 2 pick olive, yellow and red; a higher one, or no pump, falls back to olive
    // instead of reading past the table.
    const std::uint8_t n = logic_->Pump() ? logic_->Pump()->GetNozzleState() : 0;
    // Uses the gauges painted last, so RepaintGauges has to come first. Before any were painted an
    // empty set stands in.
    nozzle_->setVisible(!NozzleIndicatorHidden(logic_->State()) && !gauges_.value_or(TViewGauges{}).loadingArm);
    if (nozzleColours[n < 3 ? n : 0] != nozzleColour_) {
        nozzleColour_ = nozzleColours[n < 3 ? n : 0];
        nozzle_->setStyleSheet(QString("background: %1;").arg(::ui::BgrColor(nozzleColour_).name()));
    }
}

void TPumpView::RepaintFigures()
{
    RepaintEntries(nullptr);
    const std::uint8_t s = logic_->State();
    const std::uint32_t pane = active_ ? colour::kBlack : colour::kNavy;
    // State 8 does not count as a running job here, even when the pump still reports one: the sold
    // figure is then blank and the progress bar hidden.
    const bool job = logic_->Pump() && logic_->Pump()->HasJob() && s != 8;
    // Millilitres become litres: 12340 with two decimals is shown as 12.34.
    sold_->setText(job ? QString::number(logic_->SoldMl() / 1000.0, 'f', logic_->DoseDecimals()) : QString());
    sold_->SetColors(pane, colour::kWhite);
    sold_->setVisible(logic_->SoldDoseShown());
    const TEntry& remain = logic_->RemainDose();
    remain_->setText(remain.empty ? QString() : QString::number(remain.value, 'f', logic_->DoseDecimals()));
    remain_->SetColors(pane, colour::kWhite);
    remain_->setVisible(logic_->RemainDoseShown());
    if (job && logic_->Pump()->IsPrepaid() && s != 1) {
        // The bar runs in millilitres over the prepaid dose, at least 1. The value is capped, so
        // 20030 sold of a 20000 dose still shows a full bar.
        progress_->setMaximum(std::max(1, logic_->Pump()->GetJobDose()));
        progress_->setValue(std::min(logic_->SoldMl(), progress_->maximum()));
        progress_->show();
    } else {
        progress_->hide();
    }
    RepaintGauges();
    // The active view's figures move on the large panel and the
    // information line too.
    if (active_) {
        UpdateDisplays(false);
        UpdateBigPanel();
    }
}

// skip names the entry being typed in: its text is left alone so that the cursor and a half-typed
// number survive, while its decimals, read-only state and colours are still updated. Null rewrites
// all three. writing_ makes DoseEdited and SumEdited ignore anything raised meanwhile.
void TPumpView::RepaintEntries(const TNumEdit* skip)
{
    writing_ = true;
    const int doseDigits = logic_->DoseDecimals(), money = logic_->MoneyDecimals();
    dose_->SetDecimals(doseDigits);
    sum_->SetDecimals(money);
    change_->SetDecimals(money);
    auto put = [&](TNumEdit* e, const TEntry& v, bool keepZeros) {
        if (e == skip) return;
        e->SetValue(v.empty ? std::nullopt : std::optional<double>(v.value), keepZeros);
    };
    put(dose_, logic_->Dose(), logic_->State() != 8);
    put(sum_, logic_->Sum(), true);
    put(change_, logic_->Change(), true);
    dose_->setReadOnly(logic_->Dose().readOnly);
    sum_->setReadOnly(logic_->Sum().readOnly);
    const std::uint32_t pane = active_ ? colour::kBlack : colour::kNavy;
    // In state 8 with entry mode 1 or 3 a read-only entry is painted navy even on the active,
    // black view, which sets the entry that cannot be typed in apart from the other.
    const bool fixed = logic_->State() == 8 && (logic_->EntryMode() == 1 || logic_->EntryMode() == 3);
    dose_->SetColors(fixed && logic_->Dose().readOnly ? colour::kNavy : pane, colour::kWhite);
    sum_->SetColors(fixed && logic_->Sum().readOnly ? colour::kNavy : pane, colour::kWhite);
    change_->SetColors(pane, colour::kWhite);
    writing_ = false;
}

void TPumpView::DoseEdited()
{
    if (writing_) return;
    std::optional<double> v;
    // Two failures meet here. Text that does not read as a value is put back silently; a readable
    // value that the logic refuses also rings the bell, which is why Value is asked a second time.
    // In both cases the repaint restores the logic's own figures.
    if (!dose_->Value(v) || !logic_->EnterDose(v)) {
        if (dose_->Value(v)) ui_.ErrorBell();
        RepaintEntries(nullptr);
        return;
    }
    RepaintEntries(dose_);
    EchoTyping(dose_, "bvDozeDisplay");
    // The echo copies only a first or separator character; the whole
    // figures (dose, sum, change) follow at once.
    if (active_) UpdateBigPanel();
}

// Mirrors DoseEdited, except that a refused sum is put back without this method ringing the bell.
void TPumpView::SumEdited()
{
    if (writing_) return;
    std::optional<double> v;
    if (!sum_->Value(v) || !logic_->EnterSum(v)) {
        RepaintEntries(nullptr);
        return;
    }
    RepaintEntries(sum_);
    EchoTyping(sum_, "bvCostDisplay");
    if (active_) UpdateBigPanel();
}

void TPumpView::EchoTyping(const TNumEdit* entry, const char* display)
{
    // Nothing is echoed without a large panel, for an inactive view, or while info_ is in the
    // middle of an update, whose texts the echo would disturb.
    if (!big_ || !active_ || info_->updateDepth > 0) return;
    QLabel* label = big_->Control(display);
    if (!label) return;
    // The entries take either separator.
    const char separator = entry->text().contains(',') || label->text().contains(',') ? ',' : '.';
    const std::string text =
        SyncEntryText(entry->text().toStdString(), label->text().toStdString(), separator);
    label->setText(QString::fromStdString(text));
}

// Serves both filtered groups. Activation comes first and does not consume the event; the panes
// then leave early, and what follows concerns the entries. Returning true keeps an event from the
// widget, so only keys turned into commands and the click ending a move do so.
bool TPumpView::eventFilter(QObject* watched, QEvent* event)
{
    // A press on any part of the view, or the focus reaching an entry,
    // makes the view the active one.
    if ((event->type() == QEvent::MouseButtonPress && !keys_->Moving()) ||
        (event->type() == QEvent::FocusIn && (watched == dose_ || watched == sum_)))
        if (onActivate) onActivate();
    if (watched != dose_ && watched != sum_) {
        if (event->type() == QEvent::MouseButtonPress) {
            if (keys_->Moving()) {
                keys_->EndMove(static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton);
                return true;
            }
            PressDown();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            PressUp();
        }
        return QFrame::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const std::uint8_t s = logic_->State();
        // The first digit after the entry was left or a new order began
        // replaces the entry's text.
        if (k->key() >= Qt::Key_0 && k->key() <= Qt::Key_9 &&
            !(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
            (logic_->IsFree() || s == 31) && logic_->OverwriteOnDigit() &&
            !static_cast<TNumEdit*>(watched)->isReadOnly()) {
            // Only clears; the key event goes on to the entry, which inserts the digit itself.
            // With 25.00 standing there, pressing 7 leaves 7, and since the flag is dropped the
            // next digit is appended.
            static_cast<TNumEdit*>(watched)->clear();
            logic_->SetOverwriteOnDigit(false);
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // Letters, the ID card key and the keypad's operator keys are the
        // view's commands, not the entry's text.
        auto* e = static_cast<QKeyEvent*>(event);
        const QString text = e->text();
        // The modifier tells the keypad's operators from the same characters on the main keyboard,
        // which are not commands here.
        const bool keypadOperator = (e->modifiers() & Qt::KeypadModifier) &&
                                    (e->key() == Qt::Key_Asterisk || e->key() == Qt::Key_Slash ||
                                     e->key() == Qt::Key_Plus || e->key() == Qt::Key_Minus);
        if (keypadOperator || e->key() == Qt::Key_PageUp ||
            (!text.isEmpty() && (text[0].isLetter() || IsIdCardKey(text.toUcs4().value(0))))) {
            // Called directly, and the event is then consumed, so the letter does not end up in
            // the entry as well.
            keyPressEvent(e);
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool in = event->type() == QEvent::FocusIn;
        // The logic learns of the focus change before the repaint, because it may alter the
        // figures. An entry gaining the focus keeps its text; after a loss all three are
        // rewritten, which gives a half-typed number its regular form.
        if (watched == dose_) in ? logic_->FocusDose() : logic_->LeaveDose();
        else if (watched == sum_) in ? logic_->FocusSum() : logic_->LeaveSum();
        RepaintEntries(in ? static_cast<TNumEdit*>(watched) : nullptr);
        if (!takingFocus_) UpdateFocusProxy();
    } else if (event->type() == QEvent::KeyPress && watched == sum_ &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // Space in the sum entry is a command, consumed so that it is not typed into the number.
        logic_->FixDoseForChange();
        RepaintEntries(nullptr);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

TKeys TPumpView::KeysOf(Qt::KeyboardModifiers m) const
{
    TKeys k;
    k.shift = m & Qt::ShiftModifier;
    k.ctrl = m & Qt::ControlModifier;
    k.alt = m & Qt::AltModifier;
    return k;
}

// Works in three steps: named keys go to keys_ as commands, other printable characters except
// digits pick a product, a nozzle or the ID card, and the rest goes to the base class. Handled
// events are accepted so that the parent widget does not act on them too.
void TPumpView::keyPressEvent(QKeyEvent* event)
{
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    std::optional<TViewKey> key;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = TViewKey::Enter; break;
    case Qt::Key_Escape: key = TViewKey::Escape; break;
    case Qt::Key_Backspace: key = TViewKey::Backspace; break;
    case Qt::Key_PageUp: key = TViewKey::PageUp; break;
    // Without the keypad modifier key stays empty, and the character is treated as ordinary text
    // below.
    case Qt::Key_Asterisk: if (keypad) key = TViewKey::PadMultiply; break;
    case Qt::Key_Slash: if (keypad) key = TViewKey::PadDivide; break;
    case Qt::Key_Plus: if (keypad) key = TViewKey::PadPlus; break;
    case Qt::Key_Minus: if (keypad) key = TViewKey::PadMinus; break;
    default: break;
    }
    if (key) {
        TKeys keys = KeysOf(event->modifiers() & ~Qt::KeypadModifier);
        keys.decimalKey = false;
        keys_->KeyDown(*key, keys);
        Repaint();
        event->accept();
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text[0].isPrint() && !text[0].isDigit()) {
        // Takes the whole first code point, not a UTF-16 half. The Cyrillic letter Ф is 0x424,
        // inside the range tested next, so it counts as typed on the Russian layout whatever the
        // input method reports.
        const char32_t ch = text.toUcs4().value(0);
        // Cyrillic arrives only with the Russian layout: read the key as
        // the English one.
        const bool russian = (ch >= 0x400 && ch <= 0x4FF) ||
                             QGuiApplication::inputMethod()->locale().language() == QLocale::Russian;
        if (IsIdCardKey(ch)) {
            keys_->KeyPress(ch, russian);
        } else {
            // One letter may settle the choice at once or leave it open; in the latter case the
            // answer names the menu to show.
            const TLetterChoice choice = keys_->ChooseFuelByKey(ch, russian);
            if (choice.kind == TLetterChoice::ProductMenu) {
                RebuildFuelMenu();
                OpenMenu(fuelMenu_);
            } else if (choice.kind == TLetterChoice::NozzleMenu) {
                nozzleMenu_->clear();
                for (const TMenuItem& item : choice.nozzles) {
                    QAction* a = nozzleMenu_->addAction(QString::fromStdString(item.caption));
                    a->setToolTip(QString::fromStdString(item.hint));
                    if (item.isDefault) nozzleMenu_->setDefaultAction(a);
                    // Copied out for the lambda: choice is local to this call, and the menu's
                    // action fires after the call has returned.
                    const std::int32_t nozzle = item.tag;
                    connect(a, &QAction::triggered, this, [this, nozzle] {
                        keys_->ChooseNozzle(nozzle);
                        Repaint();
                    });
                }
                OpenMenu(nozzleMenu_);
            }
        }
        // Covers a choice made directly by the key; one made later from a menu repaints in its own
        // handler.
        Repaint();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace station::ui
