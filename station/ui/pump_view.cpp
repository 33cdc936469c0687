/*
 * Draws one fuelling point's pump and passes the operator's typing, focus changes and keys to
 * TPumpViewLogic. The logic holds the values: handlers give it the input first, then the widgets
 * are rewritten from what it now holds. Repaint redraws the whole view and includes
 * RepaintFigures, which in turn includes RepaintEntries, so callers pick the smallest one that
 * covers their change. The view has no timer and relies on outside calls to UpdateState and Blink.
 */
#include "station/ui/pump_view.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>

#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "station/ui/touch_controls.h"

namespace station::ui {

using namespace pumppanel;

TPumpView::TPumpView(pumps::TFuelingPoint& point, IPumpViewStation& station, IPumpViewUi& ui, QWidget* parent)
    : QFrame(parent), logic_(std::make_unique<TPumpViewLogic>(point, station, ui)), ui_(ui)
{
    // Repaint uses this name in its style sheet selector, which keeps the pane's background to
    // this frame; labels inside are QFrames too and would match a plain QFrame rule.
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
    // The change is worked out by the logic, so this field can't be typed in and is left out of
    // the tab order.
    change_->setReadOnly(true);
    change_->setFocusPolicy(Qt::NoFocus);
    sold_ = new TPsPanel(this);
    progress_ = new TpsGauge(this);
    progress_->setFixedHeight(8);
    nozzle_ = new QLabel(this);
    nozzle_->setToolTip("Состояние пистолета на ТРК");
    nozzle_->setFixedSize(12, 12);
    grid->addWidget(pumpNo_, 0, 0, 2, 1);
    grid->addWidget(product_, 0, 1, 1, 2);
    grid->addWidget(nozzle_, 0, 3);
    grid->addWidget(state_, 1, 1, 1, 3);
    grid->addWidget(dose_, 2, 0, 1, 2);
    grid->addWidget(sum_, 2, 2, 1, 2);
    grid->addWidget(sold_, 3, 0, 1, 2);
    grid->addWidget(change_, 3, 2, 1, 2);
    grid->addWidget(progress_, 4, 0, 1, 4);
    // Focus events and the space key go to the line edits, not to this frame, so they are caught
    // by a filter on the two entries.
    dose_->installEventFilter(this);
    sum_->installEventFilter(this);
    connect(dose_, &QLineEdit::textEdited, this, [this] { DoseEdited(); });
    connect(sum_, &QLineEdit::textEdited, this, [this] { SumEdited(); });
    setMinimumSize(184, 94);
    // Comes after all the widgets exist, since Repaint touches each of them, and in this order, so
    // that the first painting shows the pump's present state.
    logic_->Setup();
    logic_->UpdateState();
    Repaint();
}

TPumpView::~TPumpView() = default;

bool TPumpView::UpdateState()
{
    // Taken before logic_->UpdateState(), which can change all three; comparing them afterwards
    // decides between a full and a partial repaint. States 25 and 28 are repainted in full every
    // time.
    const std::uint8_t state = logic_->State(), sub = logic_->SubState();
    const pumps::TPump* pump = logic_->Pump();
    if (!logic_->UpdateState()) return false;
    // While a job runs mostly its figures move: the rest stays as painted.
    if (state == logic_->State() && sub == logic_->SubState() && pump == logic_->Pump() && state != 25 && state != 28)
        RepaintFigures();
    else
        Repaint();
    return true;
}

void TPumpView::Blink(bool soundEnabled)
{
    const bool before = logic_->BlinkPhase();
    logic_->Blink(soundEnabled);
    // Colours are swapped only when the phase really flips, however often this is called. Two
    // flips bring back the first pair.
    if (logic_->BlinkPhase() != before) {
        const std::uint32_t bg = state_->Background(), font = state_->FontColor();
        state_->SetColors(font, bg);
    }
}

void TPumpView::SetActive(bool active)
{
    active_ = active;
    Repaint();
}

void TPumpView::Repaint()
{
    const TStateLook look = logic_->Look();
    const std::uint32_t pane = active_ ? colour::kBlack : colour::kNavy;
    pumpNo_->setText(QString::number(logic_->PointNo()));
    // When the look reports no change, the state's text and colours stay as last painted.
    if (look.changes) {
        pumpNo_->SetColors(look.colour, colour::kBlack);
        state_->setText(QString::fromStdString(look.text));
        state_->SetColors(pane, look.colour);
    }
    product_->setText(QString::fromStdString(logic_->Caption()));
    product_->SetColors(pane, colour::kWhite);
    const bool entries = look.changes ? look.entries : dose_->isVisible();
    dose_->setVisible(entries);
    sum_->setVisible(entries);
    change_->setVisible(logic_->IsFree() || logic_->State() == 31);
    RepaintFigures();
    const std::uint8_t s = logic_->State();
    static const std::uint32_t nozzleColours[] = {colour::kOlive, colour::kYellow, colour::kRed};
    // No pump counts as nozzle state 0, and a value outside the table of three falls back to its
    // first colour, so the index stays within the array.
    const std::uint8_t n = logic_->Pump() ? logic_->Pump()->GetNozzleState() : 0;
    nozzle_->setVisible(!NozzleIndicatorHidden(s));
    // Style sheets are set only when the colour differs from the last one applied, because Qt
    // restyles the widget on each setStyleSheet.
    if (nozzleColours[n < 3 ? n : 0] != nozzleColour_) {
        nozzleColour_ = nozzleColours[n < 3 ? n : 0];
        nozzle_->setStyleSheet(QString("background: %1;").arg(BgrColor(nozzleColour_).name()));
    }
    if (pane != paneColour_) {
        paneColour_ = pane;
        setStyleSheet(QString("QFrame#%1 { background: %2; }").arg(objectName(), BgrColor(pane).name()));
    }
}

void TPumpView::RepaintFigures()
{
    RepaintEntries(nullptr);
    const std::uint8_t s = logic_->State();
    const std::uint32_t pane = active_ ? colour::kBlack : colour::kNavy;
    // The sold volume needs a pump with a job and a state other than 8; otherwise the panel is
    // blank. 12340 ml with two decimals reads "12.34".
    const bool job = logic_->Pump() && logic_->Pump()->HasJob() && s != 8;
    sold_->setText(job ? QString::number(logic_->SoldMl() / 1000.0, 'f', logic_->DoseDecimals()) : QString());
    sold_->SetColors(pane, colour::kWhite);
    if (job && logic_->Pump()->IsPrepaid() && s != 1) {
        // The range is at least 1 even for a zero dose, and the value is capped at the maximum:
        // with a dose of 20000 and 20050 sold the gauge stands at 20000.
        progress_->setMaximum(std::max(1, logic_->Pump()->GetJobDose()));
        progress_->setValue(std::min(logic_->SoldMl(), progress_->maximum()));
        progress_->show();
    } else {
        progress_->hide();
    }
}

// skip is the entry being typed in: rewriting it would reformat the text under the operator's
// cursor. Its decimals, read-only flag and colours are still updated. nullptr rewrites all three
// fields.
void TPumpView::RepaintEntries(const TNumEdit* skip)
{
    // While this is set, DoseEdited and SumEdited return at once, so values written here are not
    // taken for the operator's typing.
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
    // In state 8 with entry mode 1 or 3 a read-only entry is painted navy. This stands out only on
    // the active view, whose pane is black; an inactive pane is navy already.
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
    // Text that gives no value is put back silently, while a value the logic refuses also sounds
    // the bell. Both ways the entry returns to what the logic holds.
    if (!dose_->Value(v) || !logic_->EnterDose(v)) {
        if (dose_->Value(v)) ui_.ErrorBell();
        RepaintEntries(nullptr);
        return;
    }
    // The typed field is left alone while the sum and the change follow the new dose.
    RepaintEntries(dose_);
}

// Works as DoseEdited does for the other entry, but a refused sum is put back without the bell.
void TPumpView::SumEdited()
{
    if (writing_) return;
    std::optional<double> v;
    if (!sum_->Value(v) || !logic_->EnterSum(v)) {
        RepaintEntries(nullptr);
        return;
    }
    RepaintEntries(sum_);
}

bool TPumpView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool in = event->type() == QEvent::FocusIn;
        if (watched == dose_) in ? logic_->FocusDose() : logic_->LeaveDose();
        else if (watched == sum_) in ? logic_->FocusSum() : logic_->LeaveSum();
        // On gaining focus the entry itself is not rewritten; on losing it all the fields are, so
        // the typed text takes its final form. The cast holds because the filter is installed only
        // on dose_ and sum_.
        RepaintEntries(in ? static_cast<TNumEdit*>(watched) : nullptr);
    } else if (event->type() == QEvent::KeyPress && watched == sum_ &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // Space in the sum entry is a command, so the event is consumed and no blank gets into the
        // text. Focus events go on to the base class and still reach the entry.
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

void TPumpView::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter || event->key() == Qt::Key_Escape) {
        // The pump may have moved on since the last painting, so the state is renewed before
        // deciding what the key means.
        logic_->UpdateState();
        TKeys keys = KeysOf(event->modifiers() & ~Qt::KeypadModifier);
        if (enter && logic_->State() == 8) {
            // When a debit query is needed, this Enter only sends it and does not start the pump;
            // starting takes another Enter once the query is no longer needed.
            if (logic_->NeedsMaxDebitQuery()) logic_->QueryMaxDebit();
            else logic_->Start(keys);
        } else if (enter && logic_->State() == 31) {
            logic_->FinishPostpay(keys);
        } else if (event->key() == Qt::Key_Escape && logic_->State() == 8) {
            logic_->ResetEntry(true);
        }
        // Enter and Escape are accepted and the view repainted in any state, even where neither
        // has an action; other keys go to the base class.
        Repaint();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace station::ui
