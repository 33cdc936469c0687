/*
 * Runs the main window of a self-service fuel payment terminal: a caption strip, a content pane
 * and a bottom strip with a countdown. Timers and a state listener call RefreshState, which
 * compares the application's state with the one on show and has ShowStateScreen fill the matching
 * frame; the frame's buttons call back into the application, whose new state brings the next
 * screen. Popups lie on a stack above these screens, and while one is open the state redraw waits.
 * RunModal turns a popup into a blocking question, and the Ask and Show methods are built on it.
 * Free functions at the end let other code ask through the window, or through the core dialogs
 * while no window exists.
 */
#include "station/terminal/ui/pt_main_form.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/monitor_service.h"
#include "core/base/time/monotime.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "station/logistics/fuel_delivery.h"
#include "platform/os/system_bus.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/cards/card_pin_request.h"
#include "station/terminal/pt_screens.h"
#include "station/terminal/pt_settings.h"

namespace station::terminal::ui {

namespace {

// Set by the constructor and cleared by the destructor if it still points to the window being
// destroyed. Null means there is no window, and the Pt wrappers at the end then fall back to the
// core dialogs.
TPtMainForm* g_form = nullptr;

// The power monitor's watchdog code, once a second while it runs.
constexpr int kWatchdogCode = 136;

// The background goes through PanelBackground, so a strip keeps the look it had when painted.
// After SetPtBackgroundShown changes, the strips have to be painted again, as LoadBackground does.
void PaintStrip(QLabel* label, std::uint32_t back, std::uint32_t text, std::int32_t fontSize)
{
    label->setStyleSheet(
        QString("QLabel { background-color: %1; color: %2; }").arg(PanelBackground(back), ColourName(text)));
    QFont f = label->font();
    f.setFamily(QString::fromStdString(PtStyle().FontName));
    f.setBold((PtStyle().FontStyle & kFontBold) != 0);
    f.setPixelSize(fontSize);
    label->setFont(f);
}

}  // namespace

TPtMainForm* PtMainForm() { return g_form; }

// The panes are created before Layout, which dereferences all of them. The global pointer and the
// PIN form are registered last, so other code reaches the window only when its panes, timers and
// listener are set up.
TPtMainForm::TPtMainForm(TPtApp& app, QWidget* parent) : QWidget(parent), app_(app)
{
    setWindowTitle("Нирт Платежный Терминал");
    resize(1280, 1024);
    const TPtVisualStyle& s = PtStyle();
    setStyleSheet(QString("TPtMainForm { background-color: %1; }").arg(ColourName(s.Color)));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(ColourName(s.Color)));
    setPalette(pal);
    topPane_ = new QLabel("Выберите ТРК", this);
    topPane_->setAlignment(Qt::AlignCenter);
    PaintStrip(topPane_, s.Color, s.CaptionTextColor, s.CaptionFontSize);
    contentPane_ = new QWidget(this);
    bottomPane_ = new QLabel(QString::fromStdString(PtStrs().BottomText), this);
    bottomPane_->setAlignment(Qt::AlignCenter);
    PaintStrip(bottomPane_, s.Color, s.BottomTextColor, s.BottomTextFontSize);
    // A child of the bottom strip, not of the window: its geometry is relative to that strip, and
    // a press on it passes up through the strip.
    timerPane_ = new QLabel(bottomPane_);
    PaintStrip(timerPane_, s.Color, s.TimerTextColor, s.TimerTextFontSize);
    Layout();

    // This timer runs freely and a tap does not restart it, so a series of taps can meet the reset
    // at any point of its three seconds.
    connect(&tapReset_, &QTimer::timeout, this, [this] { login_.ResetTick(); });
    tapReset_.start(3000);
    // Polling backs up the listener: it picks up inserted cash and pump stage changes, which
    // RefreshState compares separately from the state, and state changes that were put off while a
    // popup was open. When nothing differs the call does next to nothing.
    connect(&stateRefresh_, &QTimer::timeout, this, [this] { RefreshState(false); });
    stateRefresh_.start(1000);
    // The count goes first and the label second. If the tick closes the top frame, the label
    // already shows the time of the frame that took its place.
    connect(&ticker_, &QTimer::timeout, this, [this] {
        TickCounts();
        UpdateTimerText();
    });
    ticker_.start(300);
    connect(&watchdogTimer_, &QTimer::timeout, this, &TPtMainForm::FeedWatchdog);
    watchdogTimer_.start(1000);
    // Muted before the model is attached; FirstShow unmutes it. A notification that comes earlier
    // therefore does not make this listener build a screen before the background is loaded.
    stateListener_.SetListening(false);
    stateListener_.SetModel(&app_.StateChanged);
    stateListener_.OnUpdate = [this](core::TDependent*, void*) { RefreshState(false); };
    g_form = this;
    SetTerminalPinForm(TPinWorkplace::SelfService, this);
}

// Undoes what the window registered outside itself. The background flag is shared with other
// painting code, the PIN form would be left pointing to a dead window, and the listener's callback
// captures this, so it is detached from the model.
TPtMainForm::~TPtMainForm()
{
    if (!background_.isNull()) SetPtBackgroundShown(false);
    SetTerminalPinForm(TPinWorkplace::SelfService, nullptr);
    if (g_form == this) g_form = nullptr;
    stateListener_.SetModel(nullptr);
}

// The content pane gets what the two strips leave. With a height of 1024, a caption of 100 and a
// bottom strip of 60 it starts at 100 and is 864 high.
void TPtMainForm::Layout()
{
    const TPtVisualStyle& s = PtStyle();
    topPane_->setGeometry(0, 0, width(), s.CaptionHeight);
    bottomPane_->setGeometry(0, height() - s.BottomPaneHeight, width(), s.BottomPaneHeight);
    // A sixth of the width, but at least 120 pixels: 1280 gives 213, while 600 would give 100 and
    // is raised to 120.
    timerPane_->setGeometry(0, 0, std::max(120, width() / 6), s.BottomPaneHeight);
    contentPane_->setGeometry(0, s.CaptionHeight, width(), height() - s.CaptionHeight - s.BottomPaneHeight);
    // A slot may be empty, because Screen creates the map entry before it constructs the frame.
    for (auto& [kind, frame] : screens_)
        if (frame) frame->setGeometry(contentPane_->rect());
}

void TPtMainForm::resizeEvent(QResizeEvent*) { Layout(); }

// The rectangle is used only in full screen mode. The flags are set before show() because Qt hides
// a widget whose window flags change. FirstShow is queued, so it runs from the event loop after
// this call has returned.
void TPtMainForm::ShowOn(const QRect& rect, bool fullScreen)
{
    if (fullScreen) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(rect);
    }
    show();
    QTimer::singleShot(0, this, [this] { FirstShow(); });
}

// With no picture name or no program directory, or when loading fails, background_ stays null and
// the plain style colour remains. On success the shared flag is set before the strips are
// repainted, since their background colour depends on it.
void TPtMainForm::LoadBackground(const std::string& programDir)
{
    const std::string name = PtStyle().BackgroundImage;
    if (name.empty() || programDir.empty()) return;
    QPixmap picture;
    if (!picture.load(QString::fromStdString(programDir + "/" + name))) {
        core::Log("PT", "Фоновое изображение не загружено: " + programDir + "/" + name);
        return;
    }
    background_ = picture;
    SetPtBackgroundShown(true);
    // The strips painted at creation let it show through from now on.
    const TPtVisualStyle& s = PtStyle();
    PaintStrip(topPane_, s.Color, s.CaptionTextColor, s.CaptionFontSize);
    PaintStrip(bottomPane_, s.Color, s.BottomTextColor, s.BottomTextFontSize);
    PaintStrip(timerPane_, s.Color, s.TimerTextColor, s.TimerTextFontSize);
    update();
}

void TPtMainForm::paintEvent(QPaintEvent* e)
{
    if (background_.isNull()) {
        QWidget::paintEvent(e);
        return;
    }
    // Stretched over the client area, as the style's picture is made.
    QPainter painter(this);
    painter.drawPixmap(rect(), background_);
}

// The order matters: the background comes first so that frames built by the refresh already see
// the flag. The refresh is forced because shown_ may happen to equal the application's state
// before anything has been drawn. Listening starts last.
void TPtMainForm::FirstShow()
{
    LoadBackground(app_.ProgramDir());
    RefreshState(true);
    stateListener_.SetListening(true);
}

// canClose may veto the first close. Once terminating_ is set it is not asked again, and each
// RunModal still waiting ends as cancelled. The flag is set before onClose, so code called from
// there already finds the window closing.
void TPtMainForm::closeEvent(QCloseEvent* e)
{
    if (!terminating_ && canClose && !canClose()) {
        e->ignore();
        return;
    }
    terminating_ = true;
    if (onClose) onClose();
    e->accept();
}

// The strips are labels, which leave mouse presses unhandled, so Qt passes the press to this
// window with the position in its own coordinates. That is why it can be compared with the panes'
// geometry directly.
void TPtMainForm::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (topPane_->geometry().contains(p)) TopTap();
    else if (bottomPane_->geometry().contains(p)) BottomTap();
    QWidget::mousePressEvent(e);
}

// ---- state screens ----

template <typename T>
T& TPtMainForm::Screen(TPtScreenKind kind)
{
    // A frame is built on first use and kept, so its captions and handlers survive from one
    // showing to the next; each case in ShowStateScreen has to set whatever may differ. The cast
    // is unchecked: a kind must be requested with the same type everywhere, as Message is with
    // TPtDialogFrame.
    std::unique_ptr<TPtFrame>& f = screens_[kind];
    if (!f) {
        f = std::make_unique<T>(contentPane_);
        f->goHome = [this] { app_.SetState(ptsReset); };
    }
    return static_cast<T&>(*f);
}

void TPtMainForm::RefreshState(bool force)
{
    // Even a forced refresh stops here while a popup is open. shown_ is left alone, so the first
    // refresh after the last popup closes still sees the difference and draws the new state.
    if (HasPopups()) {
        UpdateTimerText();
        return;
    }
    // The old frame is deactivated and current_ cleared before the new screen is chosen, so
    // ShowScreen does not deactivate it a second time. shown_ is set first because ShowStateScreen
    // draws the state it finds there.
    if (app_.State() != shown_ || force) {
        if (current_) current_->Deactivate();
        current_ = nullptr;
        shown_ = app_.State();
        ShowStateScreen();
        UpdateTimerText();
        return;
    }
    // ShowStateScreen records the amount it drew in shownCash_, so one change causes one redraw:
    // with 500 shown and 600 inserted the screen is rebuilt once and the next tick finds them
    // equal. The rebuild also starts the screen's time again.
    if ((shown_ == ptsFpSelection || shown_ == ptsCashInput) && app_.InsertedCash() != shownCash_) {
        // A banknote came: the money line, the refund and the start button.
        ShowStateScreen();
        return;
    }
    if (shown_ == ptsPumpStart) {
        // The start dialog is rebuilt only when the stage or its error moved.
        pumps::TPump* pump = nullptr;
        // SelectedPump may throw. The pump then stays null and the dialog is left as it is until a
        // later tick.
        try {
            pump = app_.SelectedPump();
        } catch (const std::exception&) {
        }
        if (pump && (pump->StartStage != startStage_ || (pump->StageFailed != 0) != startError_)) ShowStateScreen();
    }
}

// Activity of the bill acceptor gives the customer the full time again, but only on the cash
// screen; on others the event is ignored.
void TPtMainForm::OnBillAcceptorStateEvent()
{
    if (shown_ == ptsCashInput && current_) current_->RestartAutoClose();
}

// The previous frame is deactivated unless it is the same one being refilled. With a popup open
// the frame becomes current without being shown, so it cannot cover the question. The old count is
// stopped in every case, so a timeout of zero leaves the screen without one.
void TPtMainForm::ShowScreen(TPtFrame& frame, std::int32_t timeoutMs)
{
    topPane_->setText(QString::fromStdString(frame.Title));
    if (current_ && current_ != &frame) current_->Deactivate();
    current_ = &frame;
    if (!HasPopups()) {
        frame.show();
        frame.raise();
    }
    frame.StopAutoClose();
    if (timeoutMs > 0) frame.StartAutoClose(timeoutMs, -1);
}

// Looks up the description of the state, works out its timeout and fills the frame of its kind. A
// case that shows its screen returns; one that breaks out of the switch, for example because there
// are no jobs, ends in the "not ready" message at the bottom.
void TPtMainForm::ShowStateScreen()
{
    const std::uint8_t state = shown_;
    // Recorded before the screen is built, so RefreshState compares later deposits with the amount
    // used for this drawing.
    shownCash_ = app_.InsertedCash();
    TPtScreen scr;
    try {
        // A state that has no description throws. It is logged and the description of state 0 is
        // used, so the window still has something to show.
        scr = ScreenOfState(state, app_.PaymentMethod());
    } catch (const std::exception& e) {
        core::Log("PT", e.what());
        scr = ScreenOfState(0, 0);
    }
    // A class of zero or more selects one of the configured timeouts, -2 takes the time that
    // belongs to the application's message, and other negative classes give 0, which ShowScreen
    // treats as no time limit.
    const std::int32_t timeout = scr.timeoutClass >= 0 ? PtParams().Timeout(static_cast<std::uint8_t>(scr.timeoutClass))
                                                       : (scr.timeoutClass == -2 ? app_.MessageTimeoutMs() : 0);
    // One dialog frame serves plain messages, a busy point, diagnostics, pump start and the final
    // fallback. OnModalDone is cleared each time, otherwise the retry handler of an earlier start
    // error would still hang on an ordinary message. The frame is returned so that PumpStart can
    // attach that handler afterwards.
    auto message = [&](const std::string& title, const std::string& text, std::int32_t set, std::uint8_t look) {
        TPtDialogFrame& d = Screen<TPtDialogFrame>(TPtScreenKind::Message);
        d.Title = title;
        d.onBack = [this] { app_.Back(); };
        d.OnModalDone = nullptr;
        d.SetupDialog(look, set, text);
        ShowScreen(d, timeout);
        return &d;
    };
    const TPtVisualStyle& s = PtStyle();
    switch (scr.kind) {
    case TPtScreenKind::Message:
        // Only ptsMessage takes its texts from the application; other states of this kind use the
        // fixed texts of their description. A sub-caption "A" with body "B" becomes "A", an empty
        // line, then "B"; without a sub-caption the body stands alone.
        if (state == ptsMessage) {
            const std::string sub = app_.MessageSubCaption();
            message(app_.MessageTitle(), sub.empty() ? app_.MessageBody() : sub + "\r\n\r\n" + app_.MessageBody(), 1,
                    lookPlain);
        } else {
            message(scr.title, scr.text, scr.buttonSet, lookPlain);
        }
        return;
    case TPtScreenKind::FpBusy: {
        // The point may be null. The number is still shown, and the point then counts as not busy.
        pumps::TFuelingPoint* fp = app_.SelectedFuelingPoint();
        message(scr.title, FpBusyText(app_.SelectedFuelingPointNumber(), fp && fp->IsBusy()), 1, lookPlain);
        return;
    }
    case TPtScreenKind::CritTemperature: {
        TPtCritTemperatureWarnFrame& f = Screen<TPtCritTemperatureWarnFrame>(TPtScreenKind::CritTemperature);
        f.Title = scr.title;
        f.onBack = [this] { app_.Back(); };
        // The warning is passed as a function, not as text, so each call by the frame gets what
        // the application reports at that moment.
        f.SetupWarning([this] { return app_.CritTemperatureWarning(); });
        ShowScreen(f, timeout);
        return;
    }
    case TPtScreenKind::CardPayment: {
        TPtCardPaymentFrame& f = Screen<TPtCardPaymentFrame>(TPtScreenKind::CardPayment);
        f.Title = scr.title;
        f.SetupCard(app_);
        ShowScreen(f, timeout);
        return;
    }
    case TPtScreenKind::Prices: {
        // The two vectors run in parallel: button i belongs to codes[i]. The handler holds its own
        // copy of the codes, since these locals are gone when a button is pressed. Without a
        // forecourt the screen has no product buttons.
        std::vector<std::string> captions;
        std::vector<std::int32_t> codes;
        if (pumps::TForecourt* fc = app_.Forecourt())
            for (pumps::TProductState* p : fc->products.Items()) {
                codes.push_back(p->GetProductCode());
                captions.push_back(p->GetProductName() + ", " + core::utils::CurrStr(p->GetPrice(), true));
            }
        TPtButtonsFrame& f = Screen<TPtButtonsFrame>(TPtScreenKind::Prices);
        f.Title = scr.title;
        f.SetupButtons(captions, {s.FuelButtonWidth, s.FuelButtonHeight, s.FuelButtonsPerRow, -1},
                       [this, codes, &f](std::size_t i) {
                           f.StopAutoClose();
                           // Restarts the count on each way out of the handler, including the
                           // early return and an exception. The reference stays valid because the
                           // frame belongs to screens_ and outlives the press.
                           struct TResume {
                               TPtFrame& f;
                               ~TResume() { f.StartAutoClose(PtParams().Timeout(kTimeoutLong), -1); }
                           } resume{f};
                           if (!app_.ChangeProductPrice(codes[i])) return;
                           // The screen shows the prices as they are now.
                           if (app_.State() == ptsPrices && !HasPopups()) RefreshState(true);
                       },
                       [this] { app_.Back(); });
        f.SubCaption->setText("Выберите НП для изменения цены:");
        // Running out of time leads back to the service menu. The handler is set on each drawing
        // because the frame is reused.
        f.OnAutoClose = [this](TPtFrame&) { app_.SetState(ptsService); };
        ShowScreen(f, timeout);
        return;
    }
    case TPtScreenKind::TankSelection: {
        std::vector<std::string> captions;
        std::vector<std::int32_t> numbers;
        if (pumps::TForecourt* fc = app_.Forecourt())
            for (pumps::TTank* t : fc->tanks.Items()) {
                numbers.push_back(t->TankNo);
                // A tank without a product still gets a button, with an empty product name, so
                // captions and numbers keep matching positions.
                pumps::TProductState* p = t->ProductState();
                captions.push_back(TankCaption(t->TankNo, p ? p->GetProductName() : "", t->FreeVolume(),
                                               t->GetUnitName()));
            }
        TPtButtonsFrame& f = Screen<TPtButtonsFrame>(TPtScreenKind::TankSelection);
        f.Title = scr.title;
        f.SetupButtons(captions, {s.ListItemButtonWidth, s.FuelButtonHeight, s.FuelButtonsPerRow, -1},
                       [this, numbers, &f](std::size_t i) {
                           // The questions take their time; the count starts
                           // again in full afterwards.
                           f.StopAutoClose();
                           struct TResume {
                               TPtFrame& f;
                               ~TResume() { f.StartAutoClose(PtParams().Timeout(kTimeoutLong), -1); }
                           } resume{f};
                           // The application is given the finishing question as a callback and
                           // calls it with a tank number; the answer is true only when the
                           // operator confirmed the delivery.
                           app_.TankDelivery(numbers[i], [this](std::int32_t tankNo) {
                               return AskFinishFuelDelivery(tankNo);
                           });
                       },
                       [this] { app_.Back(); });
        f.SubCaption->setText("Выберите резервуар для приема НП:");
        f.OnAutoClose = [this](TPtFrame&) { app_.SetState(ptsService); };
        ShowScreen(f, timeout);
        return;
    }
    case TPtScreenKind::Diagnostics: {
        std::string text;
        for (const std::string& l : app_.DiagnosticsLines()) text += (text.empty() ? "" : "\n") + l;
        message(scr.title, text, 1, lookPlain);
        return;
    }
    case TPtScreenKind::FpSelection: {
        std::vector<std::string> captions;
        std::vector<std::int32_t> ids;
        // Points without pumps get no button, so the handler uses the stored ID and not the
        // button's position. If points 1, 2 and 3 exist and 2 has no pumps, button 1 selects point
        // 3.
        if (pumps::TForecourt* fc = app_.Forecourt())
            for (pumps::TFuelingPoint* fp : fc->fuelingPoints.Items())
                if (fp->PumpCount() > 0) {
                    ids.push_back(fp->ID());
                    captions.push_back(std::to_string(fp->ID()));
                }
        TPtButtonsFrame& f = Screen<TPtButtonsFrame>(TPtScreenKind::FpSelection);
        f.Title = scr.title;
        f.SetFooter(false);
        f.SetupButtons(captions,
                       {s.FuelingPointButtonWidth, s.FuelingPointButtonHeight, s.FuelingPointButtonsPerRow,
                        s.FuelingPointButtonFontSize},
                       [this, ids](std::size_t i) { app_.SelectFuelingPoint(ids[i]); }, nullptr);
        // The money a customer put in and has not spent yet, and the way
        // to take it back as an advance receipt.
        const std::string money = MoneyLine(app_.InsertedCash());
        f.SubCaption->setText(QString::fromStdString(money));
        // The last argument is true only when there is a money line and the jobs are available.
        // The handler asks for the jobs again, as they may have gone between drawing and pressing.
        f.SetSideButton("Возврат", [this] {
            if (IPtJobs* jobs = app_.Jobs()) jobs->RefuseFuelling();
        }, !money.empty() && app_.Jobs());
        ShowScreen(f, timeout);
        return;
    }
    case TPtScreenKind::CashInput: {
        if (!app_.Jobs()) break;
        TPtButtonsFrame& f = Screen<TPtButtonsFrame>(TPtScreenKind::CashInput);
        f.Title = scr.title;
        f.SetupButtons({}, {}, nullptr, [this] { app_.Back(); });
        f.SubCaption->setText(QString::fromStdString(app_.FormatOrderLine(rtl::Currency::FromRaw(-10000))));
        f.MiddlePane->setText(QString::fromStdString(core::utils::CurrStr(app_.InsertedCash(), true)));
        // The start button depends on the amount being above zero. It follows the deposits because
        // RefreshState redraws this screen whenever the inserted sum changes.
        f.SetActionButton(PtStrs().StartButtonCaption, [this] { app_.StartCashOrder(); },
                          app_.InsertedCash().Raw() > 0);
        ShowScreen(f, timeout);
        return;
    }
    case TPtScreenKind::ConfirmAdvance: {
        IPtJobs* jobs = app_.Jobs();
        if (!jobs) break;
        TPtButtonsFrame& f = Screen<TPtButtonsFrame>(TPtScreenKind::ConfirmAdvance);
        f.Title = scr.title;
        f.SetupButtons({}, {}, nullptr, [this] { app_.Back(); });
        f.SubCaption->setText(QString::fromStdString(app_.FormatOrderLine(rtl::Currency::FromRaw(-10000))));
        const rtl::Currency rest = jobs->AdvanceRemaining();
        std::string text = core::utils::CurrStr(rest, true);
        // The volume is added only if a fuelling point is selected. The dose is divided by 1000
        // for display and trailing zeros are dropped: 12500 reads as 12.5 and 20000 as 20. Without
        // a selected product the unit is left blank.
        if (pumps::TFuelingPoint* fp = app_.SelectedFuelingPoint()) {
            const std::int32_t ml = fp->AmountToDose(app_.SelectedProductCode(), app_.PaymentRoundType(), rest);
            text += "\n" + rtl::FormatFloat("0.###", ml / 1000.0) + " " +
                    (app_.SelectedProduct() ? app_.SelectedProduct()->GetUnitName() : std::string());
        }
        f.MiddlePane->setText(QString::fromStdString(text));
        f.SetActionButton("Запуск", [this] { app_.StartAdvanceOrder(); }, true);
        ShowScreen(f, timeout);
        return;
    }
    case TPtScreenKind::ReceiptType: {
        if (!app_.Jobs()) break;
        TPtButtonsFrame& f = Screen<TPtButtonsFrame>(TPtScreenKind::ReceiptType);
        f.Title = scr.title;
        // The button's position is passed on as the receipt type, 0 for the first and 1 for the
        // second, so the order of the two captions must not change. There is no back button here.
        f.SetupButtons({"Нет", "Да"}, {s.FuelButtonWidth, s.FuelButtonHeight, 2, -1},
                       [this](std::size_t i) { app_.SelectReceiptType(static_cast<std::uint8_t>(i)); }, nullptr);
        f.SubCaption->setText("Отправить чек по E-mail?");
        // No answer: the ticket when tickets are on, else the printed receipt.
        f.OnAutoClose = [this](TPtFrame&) { app_.SelectReceiptType(ReceiptTypeOnTimeout(PtParams().UseTickets)); };
        ShowScreen(f, timeout);
        return;
    }
    case TPtScreenKind::FuelingStarted: {
        if (!app_.Jobs()) break;
        TPtFuelingStartedFrame& f = Screen<TPtFuelingStartedFrame>(TPtScreenKind::FuelingStarted);
        f.Title = scr.title;
        f.onBack = [this] { app_.Back(); };
        f.back = [this] { app_.Back(); };
        f.registerFuelSaleRec = [this](const pumps::TFuelReceipt& r) {
            if (IPtRegister* ecr = app_.Register()) ecr->RegisterFuelSaleRec(r);
        };
        // May be null; the receipt mode below is read only when there is a pump.
        pumps::TPump* pump = app_.StartedPump();
        f.SetupStarted(1, app_.FuelingStartedMessage(), pump);
        const TPtParams& p = PtParams();
        // With an electronic ticket the paper receipt is offered in the
        // screen's last seconds; a cash customer has a receipt to take.
        std::int32_t ms = p.Timeout(kTimeoutShort);
        if (p.UseTickets == 2 && pump && pump->Job.ReceiptMode == 3) ms = p.TiFinalTimeout + p.TiRbtTimeout;
        else if (app_.PaymentMethod() == pmCash) ms = p.Timeout(kTimeoutLong);
        ShowScreen(f, ms);
        return;
    }
    case TPtScreenKind::JobInfo: {
        IPtJobs* jobs = app_.Jobs();
        std::string sub;
        std::vector<std::string> lines;
        // The call fills both the sub-caption and the lines. If it returns false there is nothing
        // to display and the fallback message appears.
        if (!jobs || !jobs->ManagedJobScreen(sub, lines)) break;
        TPtButtonsFrame& f = Screen<TPtButtonsFrame>(TPtScreenKind::JobInfo);
        f.Title = scr.title;
        f.SetupButtons({}, {}, nullptr, [this] { app_.Back(); });
        f.SubCaption->setText(QString::fromStdString(sub));
        std::string text;
        for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
        f.MiddlePane->setText(QString::fromStdString(text));
        ShowScreen(f, timeout);
        return;
    }
    case TPtScreenKind::FuelSelection: {
        std::vector<std::string> captions;
        std::vector<std::int32_t> codes;
        // A pump without product state keeps its place with an empty caption, so that button i
        // still means codes[i].
        if (pumps::TFuelingPoint* fp = app_.SelectedFuelingPoint())
            for (pumps::TPump* pump : fp->EnabledPumps()) {
                codes.push_back(pump->ProductCode());
                captions.push_back(pump->ProductState() ? pump->ProductState()->GetProductName() : "");
            }
        TPtButtonsFrame& f = Screen<TPtButtonsFrame>(TPtScreenKind::FuelSelection);
        f.Title = scr.title;
        f.SetupButtons(captions, {s.FuelButtonWidth, s.FuelButtonHeight, s.FuelButtonsPerRow, -1},
                       [this, codes](std::size_t i) {
                           // A second touch while the first one's question
                           // is open does nothing.
                           if (fuelChoiceBusy_) return;
                           // The flag is a window member and not a local of the handler, because a
                           // redraw replaces the handler while the first question may still be
                           // open.
                           fuelChoiceBusy_ = true;
                           // Frees the flag on an exception as well; otherwise one failed choice
                           // would block all later ones.
                           struct TFree {
                               bool& busy;
                               ~TFree() { busy = false; }
                           } free{fuelChoiceBusy_};
                           app_.SelectFuel(codes[i]);
                       },
                       [this] { app_.Back(); });
        ShowScreen(f, timeout);
        return;
    }
    case TPtScreenKind::PaymentMethod: {
        std::vector<std::string> captions;
        std::vector<std::uint8_t> methods;
        for (const TPaymentMethodItem& m : app_.GetPaymentMethods()) {
            methods.push_back(m.method);
            captions.push_back(m.caption);
        }
        TPtButtonsFrame& f = Screen<TPtButtonsFrame>(TPtScreenKind::PaymentMethod);
        f.Title = scr.title;
        f.SetupButtons(captions,
                       {s.PaymentMethodButtonWidth, s.PaymentMethodButtonHeight, s.PaymentMethodButtonsPerRow, -1},
                       [this, methods](std::size_t i) { app_.SelectPaymentMethod(methods[i]); },
                       [this] { app_.Back(); });
        ShowScreen(f, timeout);
        return;
    }
    // Back leaves the service menu by resetting the state, where most other screens go one step
    // back through the application.
    case TPtScreenKind::Service: {
        std::vector<std::string> captions;
        std::vector<std::uint8_t> codes;
        for (const TServiceMenuItem& m : app_.GetServiceMenuItems()) {
            codes.push_back(m.code);
            captions.push_back(m.caption);
        }
        TPtButtonsFrame& f = Screen<TPtButtonsFrame>(TPtScreenKind::Service);
        f.Title = scr.title;
        f.SetupButtons(captions, {s.ServiceButtonWidth, s.ServiceButtonHeight, s.ServiceButtonsPerRow, -1},
                       [this, codes](std::size_t i) { app_.ExecuteServiceMenuItem(codes[i]); },
                       [this] { app_.SetState(ptsReset); });
        ShowScreen(f, timeout);
        return;
    }
    case TPtScreenKind::PumpStart: {
        pumps::TPump* pump = nullptr;
        try {
            // An exception counts as no pump selected, and the method then returns without drawing
            // a dialog.
            pump = app_.SelectedPump();
        } catch (const std::exception&) {
        }
        if (!pump) return;
        // Stored before the check for a visible dialog, so a stage that shows nothing is
        // remembered too and RefreshState does not try it again each second.
        startStage_ = pump->StartStage;
        startError_ = pump->StageFailed != 0;
        const TPtStartDialog sd = StartDialogOf(startStage_, startError_, app_.LastCardError());
        if (!sd.shown) return;
        // The card the stage waits for is asked for aloud too.
        if (!sd.voice.empty())
            if (IPtVoice* voice = app_.VoicePort()) voice->Play(sd.voice);
        TPtDialogFrame* d = message(scr.title, sd.text, sd.error ? 8 : 0, sd.error ? lookError : lookPlain);
        // This dialog is not run by RunModal, so its answer arrives through OnModalDone. Cancel
        // gives up the start, any other result repeats it. The captured pointer stays good because
        // screens_ owns the frame.
        if (sd.error)
            d->OnModalDone = [this, d] {
                if (d->ModalResult() == mrCancel) app_.CancelStart();
                else app_.RetryStart();
            };
        return;
    }
    default: break;
    }
    // Reached by kinds without a case of their own and by cases that broke out because something
    // they need is absent.
    message("Ошибка", "Еще не готово.", 1, lookPlain);
}

// ---- popups ----

void TPtMainForm::PushPopup(TPtFrame* frame)
{
    // The covered frame is paused and hidden before the push, while it still is the top one. Its
    // count stands still until PopPopup brings it back.
    if (TPtFrame* top = TopFrame()) {
        top->PauseAutoClose();
        top->hide();
    }
    if (!frame->parentWidget()) frame->setParent(contentPane_);
    frame->setGeometry(contentPane_->rect());
    popups_.Push(frame);
    // A popup without a title leaves the caption of what it covers on the strip.
    if (!frame->Title.empty()) topPane_->setText(QString::fromStdString(frame->Title));
    frame->show();
    frame->raise();
}

// If the frame was on top, the one below gets its title, visibility and count back. A frame taken
// out from under others is just removed and hidden, without disturbing the one in front. Nothing
// is deleted here; that is left to the owner.
void TPtMainForm::PopPopup(TPtFrame* frame)
{
    const bool wasTop = popups_.Pop(frame);
    if (wasTop)
        if (TPtFrame* top = TopFrame()) {
            topPane_->setText(QString::fromStdString(top->Title));
            top->show();
            top->raise();
            top->ResumeAutoClose();
        }
    frame->hide();
}

// Ignores a null pointer or a frame that is not on the stack. Otherwise the caller's pointer is
// cleared first, so it cannot be used after the frame is gone.
void TPtMainForm::CloseFrame(TPtFrame*& frame)
{
    if (!frame || !popups_.Contains(frame)) return;
    TPtFrame* f = frame;
    frame = nullptr;
    auto* d = dynamic_cast<TPtDialogFrame*>(f);
    // A modal dialog still has its RunModal waiting, and the caller of RunModal owns it. So it
    // only gets a result here; popping and deleting happen there, and doing it here as well would
    // free the dialog twice.
    if (d && d->Model().IsModal()) {
        d->CloseModal(mrCancel);
        return;
    }
    PopPopup(f);
    // Deletion is left to the event loop, because this may be called from one of the frame's own
    // handlers.
    f->deleteLater();
}

// The stack is asked first, so isHidden is called only on a frame that is still on it.
bool TPtMainForm::IsFrameClosed(TPtFrame* frame) const { return !popups_.Contains(frame) || frame->isHidden(); }

// Blocks until the dialog has a result, while the dispatcher goes on handling taps and timers; a
// handler may thus open another question on top. The dialog is marked modal before it is pushed,
// so CloseFrame treats it properly from the start. It stays the property of the caller.
std::int32_t TPtMainForm::RunModal(TPtDialogFrame& dialog, std::int32_t ms)
{
    dialog.Model().SetModal(true);
    PushPopup(&dialog);
    dialog.StartAutoClose(ms, PtParams().Timeout(kTimeoutMedium));
    UpdateTimerText();
    // Zero means not answered yet, so each button or timeout that ends a dialog must leave a
    // non-zero result.
    rtl::CurrentUiDispatcher().WaitUntil([&] { return terminating_ || dialog.ModalResult() != 0; });
    // When the window is closing, the answer counts as cancelled whatever the dialog holds.
    const std::int32_t result = terminating_ ? mrCancel : dialog.ModalResult();
    PopPopup(&dialog);
    dialog.Model().SetModal(false);
    // A state change during the question shows now.
    QTimer::singleShot(0, this, [this] { RefreshState(false); });
    return result;
}

// Makes a separate dialog instead of borrowing the shared message frame, so a question can lie
// over a message screen. The caller owns it, or gives it to the popup stack and later CloseFrame.
TPtDialogFrame* TPtMainForm::NewDialog() { return new TPtDialogFrame(contentPane_); }

namespace {

// Both ways of agreeing count; every other result, cancel among them, is a refusal.
bool Accepted(std::int32_t r) { return r == mrOk || r == mrYes; }

}  // namespace

bool TPtMainForm::AskYesNo(const std::string& text, const std::string& caption)
{
    std::unique_ptr<TPtDialogFrame> d(NewDialog());
    d->Title = caption;
    d->SetupDialog(lookPlain, 7, text);
    return Accepted(RunModal(*d, PtParams().Timeout(kTimeoutMedium)));
}

TPtAnswer TPtMainForm::ConfirmWithTimeout(const std::string& text, const std::string& caption, std::int32_t ms)
{
    std::unique_ptr<TPtDialogFrame> d(NewDialog());
    d->Title = caption;
    d->SetupDialog(lookPlain, 7, text);
    const std::int32_t r = RunModal(*d, ms);
    // Checked before the result, so running out of time is reported as its own answer and not as
    // Yes or No. The dialog is still alive here, since the method holds it.
    if (d->Model().ClosedByTimeout()) return TPtAnswer::TimedOut;
    return Accepted(r) ? TPtAnswer::Yes : TPtAnswer::No;
}

bool TPtMainForm::AskYesNoWithTimeout(const std::string& text, const std::string& caption, std::int32_t ms)
{
    const TPtAnswer a = ConfirmWithTimeout(text, caption, ms);
    // Running out of time leaves by exception, so a caller cannot take it for a No and has to let
    // it through or catch it.
    if (a == TPtAnswer::TimedOut) throw rtl::EAbort("");
    return a == TPtAnswer::Yes;
}

// Blocks like the questions do, but the result is dropped: pressing the button and running out of
// time both simply return.
void TPtMainForm::ShowWarningDialog(const std::string& text, const std::string& caption)
{
    std::unique_ptr<TPtDialogFrame> d(NewDialog());
    d->Title = caption;
    d->SetupDialog(lookWarning, 2, text);
    RunModal(*d, PtParams().Timeout(kTimeoutMedium));
}

void TPtMainForm::ShowErrorDialog(const std::string& text, const std::string& caption)
{
    std::unique_ptr<TPtDialogFrame> d(NewDialog());
    d->Title = caption;
    d->SetupDialog(lookError, 2, text);
    RunModal(*d, PtParams().Timeout(kTimeoutMedium));
}

void TPtMainForm::ShowInfoMessage(const std::string& text, const std::string& caption)
{
    std::unique_ptr<TPtDialogFrame> d(NewDialog());
    d->Title = caption;
    d->SetupDialog(lookPlain, 1, text);
    d->OnModalDone = nullptr;  // the back button ends the question only
    // Messages can nest. The inner one takes over infoMessage_ and the outer is put back when it
    // ends.
    TPtFrame* const outer = infoMessage_;
    infoMessage_ = d.get();
    // Declared after the dialog, so it is destroyed before it: infoMessage_ stops pointing to the
    // dialog before the dialog is freed, also when an exception passes.
    struct TRestored {
        TPtFrame*& current;
        TPtFrame* outer;
        ~TRestored() { current = outer; }
    } restored{infoMessage_, outer};
    RunModal(*d, PtParams().Timeout(kTimeoutMedium));
}

// Returns true if an open information message was told to end. The stack is checked because
// infoMessage_ is set a little before RunModal pushes the dialog and restored a little after it is
// popped.
bool TPtMainForm::EndInfoMessageForScan()
{
    if (!infoMessage_ || !popups_.Contains(infoMessage_))
        return false;
    // A copy is passed since CloseFrame clears its argument; infoMessage_ itself is restored by
    // ShowInfoMessage when its wait ends.
    TPtFrame* frame = infoMessage_;
    CloseFrame(frame);
    return true;
}

// On refusal the output keeps its old value. The initial number comes by value, so the same
// variable may serve as start and result. A rejected entry opens an error dialog on top of this
// one.
bool TPtMainForm::AskNumber(const std::string& prompt, const std::string& caption, double initial, double& value)
{
    auto f = std::make_unique<TPtNumEntryFrame>(contentPane_);
    f->Title = caption;
    f->showRefusal = [this](const std::string& t) { ShowErrorDialog(t, "ОШИБКА"); };
    f->SetupNumEntry(prompt, 2, initial, std::nullopt, std::nullopt);
    if (!Accepted(RunModal(*f, PtParams().Timeout(kTimeoutMedium)))) return false;
    value = f->EnteredValue();
    return true;
}

bool TPtMainForm::SelectFromList(const std::string& caption, const std::string& prompt,
                                 const std::vector<std::string>& items, std::int32_t& index)
{
    auto f = std::make_unique<TPtItemFromListSelectFrame>(contentPane_);
    f->Title = caption;
    f->SetupList(prompt, items);
    // Accepting without a chosen line counts as a refusal, so index receives a valid position or
    // stays unchanged.
    if (!Accepted(RunModal(*f, PtParams().Timeout(kTimeoutMedium))) || f->SelectedIndex() < 0) return false;
    index = f->SelectedIndex();
    return true;
}

// Edits go into the TPtFinishDelivery object, and its Confirm is called only after the final
// question is accepted. Without a service, its deliveries or a delivery for this tank the method
// returns false and shows nothing.
bool TPtMainForm::AskFinishFuelDelivery(std::int32_t tankNo)
{
    IPtService* service = app_.Service();
    logistics::TFuelDeliveries* deliveries = service ? service->Deliveries() : nullptr;
    logistics::TFuelDeliveryData* delivery = deliveries ? deliveries->Find(tankNo) : nullptr;
    if (!delivery) return false;
    TPtFinishDelivery finish(*delivery);
    auto f = std::make_unique<TPtFinishFuelDeliveryFrame>(contentPane_);
    f->Title = "Фактический объем НП:";
    auto show = [&] { f->SetFrameMessage(std::to_string(finish.Volume())); };
    f->SetupChoices({"Изменить фактический объем", "Установить вручную значения уровней"}, [&](std::size_t i) {
        f->StopAutoClose();
        // The nested number questions have their own time. This dialog's count starts again in
        // full when the choice is done, whichever way it ends.
        struct TResume {
            TPtFrame& f;
            ~TResume() { f.StartAutoClose(PtParams().Timeout(kTimeoutMedium), -1); }
        } resume{*f};
        if (i == 0) {
            double v = 0;
            if (AskNumber("Введите значение фактического объема:", "Фактический объем:", finish.Volume(), v))
                finish.ChangeVolume(v);
        } else {
            // Both levels are prefilled from the delivery. The second question comes only if the
            // first was accepted, and the levels are set only after both, so half an entry changes
            // nothing.
            double a = 0, b = 0;
            finish.InitialLevels(a, b);
            if (AskNumber("Введите значение начального уровня НП:", "Начальный уровень НП:", a, a) &&
                AskNumber("Введите значение конечного уровня НП:", "Конечный уровень НП:", b, b))
                finish.SetLevels(a, b);
        }
        show();
    });
    show();
    // Runs when the operator accepts and asks one more question over this dialog. Returning true
    // lets the dialog end as accepted; a No does not lead back to the choices but ends the whole
    // dialog.
    f->Model().canAccept = [&] {
        f->RestartAutoClose();
        if (!AskYesNo(rtl::Format("Подтвердите окончание приема НП в резервуар %d:", {tankNo}), "Подтвердите")) {
            // Not confirmed: the dialog ends as cancelled.
            f->CloseModal(mrCancel);
            return false;
        }
        finish.Confirm();
        return true;
    };
    return Accepted(RunModal(*f, PtParams().Timeout(kTimeoutMedium)));
}

bool TPtMainForm::AskPin(const std::string& caption, std::int32_t& pin, bool usePending)
{
    // A PIN already waiting in the application is taken without voice or dialog, but only where
    // the caller permits it; ServiceLogin does not.
    if (usePending && app_.TakePendingPin(pin)) return true;
    if (IPtVoice* voice = app_.VoicePort()) voice->Play("enter_PIN");
    auto f = std::make_unique<TPtPinEntryFrame>(contentPane_);
    f->Title = caption;
    f->SetupPin(10);
    if (!Accepted(RunModal(*f, PtParams().Timeout(kTimeoutMedium)))) return false;
    // Nothing typed is no PIN at all, not the PIN 0.
    const std::optional<std::int32_t> value = PinOfEntry(f->PinText());
    if (!value) return false;
    pin = *value;
    return true;
}

// Answers the PIN request this window registered for in its constructor. The output is cleared
// first, so a refusal leaves it empty and no old PIN behind.
bool TPtMainForm::AskTerminalPin(const std::string& prompt, std::string& pin)
{
    pin.clear();
    std::int32_t value = 0;
    if (!AskPin(prompt.empty() ? "Введите пин-код" : prompt, value, true)) return false;
    pin = PinText(value);
    return true;
}

// The validator is handed to the frame, and its warnings open on top of the entry. The text is
// written only on acceptance.
bool TPtMainForm::AskText(const std::string& caption, std::string& text,
                          const std::function<std::string(const std::string&)>& validator)
{
    auto f = std::make_unique<TPtTextEntryFrame>(contentPane_);
    f->Title = caption;
    f->showWarning = [this](const std::string& m) { ShowWarningDialog(m, "ВНИМАНИЕ!"); };
    f->SetupTextEntry(validator);
    if (!Accepted(RunModal(*f, PtParams().Timeout(kTimeoutMedium)))) return false;
    text = f->EnteredText();
    return true;
}

// Does not block and starts no count: the frame stays until the caller passes the same pointer to
// CloseFrame, which also deletes it.
void TPtMainForm::ShowWaitFrame(TPtFrame*& frame, const std::string& text, const std::string& caption)
{
    TPtDialogFrame* d = NewDialog();
    d->Title = caption;
    d->SetupDialog(lookPlain, 0, text);
    PushPopup(d);
    frame = d;
}

void TPtMainForm::UpdateFrameText(TPtFrame* frame, const std::string& text, std::int32_t seconds,
                                  const std::string& caption)
{
    if (!frame) return;
    frame->SetFrameMessage(text);
    frame->Title = caption;
    // Zero seconds leaves a running count alone; 5 starts a new one of 5000 ms.
    if (seconds != 0) frame->StartAutoClose(seconds * 1000, -1);
    // A covered frame changes only its stored title, which PopPopup puts on the strip when the
    // frame is on top again. An empty caption leaves the strip's text in place.
    if (TopFrame() == frame && !caption.empty()) topPane_->setText(QString::fromStdString(caption));
}

// Shows a message that nobody waits for and that removes itself. Zero or negative seconds mean 2,
// that is 2000 ms.
void TPtMainForm::ShowMessageFrame(const std::string& text, std::int32_t seconds)
{
    auto* f = new TPtFrame(contentPane_);
    f->Setup();
    f->SetFrameMessage(text);
    // This runs inside the frame's own call, so the frame is deleted later from the event loop and
    // not on the spot.
    f->OnAutoClose = [this](TPtFrame& self) {
        PopPopup(&self);
        self.deleteLater();
    };
    PushPopup(f);
    f->StartAutoClose((seconds > 0 ? seconds : 2) * 1000, -1);
}

// ---- taps and counts ----

void TPtMainForm::TopTap()
{
    if (login_.Tap(app_.State(), HasPopups())) ServiceLogin();
}

void TPtMainForm::BottomTap()
{
    // Queued so that the login, which may block in a PIN question, starts after the mouse handler
    // has returned.
    QTimer::singleShot(0, this, [this] {
        if (login_.Tap(app_.State(), HasPopups())) ServiceLogin();
    });
}

void TPtMainForm::ServiceLogin()
{
    // Checked before asking, so during a lockout no PIN dialog opens. This check and Login below
    // must use the same clock, or the lockout would end at the wrong time.
    if (login_.LockedOut(core::monotime::Millis())) {
        core::Log("PT", "Вход в сервисный режим временно заблокирован");
        return;
    }
    try {
        std::int32_t pin = 0;
        if (!AskPin(PtStrs().ServiceTitleText, pin, false)) return;
        const std::uint8_t role = login_.Login(pin, PtParams().ServiceModeAdminPin, PtParams().ServiceModeOperatorPin,
                                               core::monotime::Millis());
        if (role == 0) return;
        // The role is set before the state, because the state change may draw the service screen
        // at once.
        app_.SetServiceRole(role);
        app_.SetState(ptsService);
    } catch (const std::exception&) {
        // A question that failed ends the login quietly.
    }
}

void TPtMainForm::TickCounts()
{
    // Only the frame in front counts down. The tick may close it, so the pointer must not be used
    // afterwards.
    if (TPtFrame* top = TopFrame()) top->Tick();
}

// A watchdog function, if set, replaces the call to the monitor service. The more specific handler
// stands first, as C++ takes the first one that matches: a missing system bus stops the timer for
// good, while other errors are logged once and the call is tried again the next second.
void TPtMainForm::FeedWatchdog()
{
    try {
        if (watchdog)
            watchdog();
        else if (core::IsMonitorServiceRunning())
            core::ControlMonitorService(kWatchdogCode);
    } catch (const os::ESystemBusUnavailable& e) {
        // Asked again every second, the bus layer would log its absence
        // all day long.
        core::Log("PT", std::string("Сервис контроля питания недоступен: ") + e.what());
        watchdogTimer_.stop();
    } catch (const std::exception& e) {
        if (!watchdogFailed_)
            core::Log("PT", std::string("Сервис контроля питания недоступен: ") + e.what());
        watchdogFailed_ = true;
    }
}

void TPtMainForm::UpdateTimerText()
{
    // Without a frame on top -1 is passed in place of a remaining time.
    TPtFrame* top = TopFrame();
    timerPane_->setText(QString::fromStdString(CountDownText(top ? top->RemainingMs() : -1)));
}

// ---- wrappers ----

bool PtConfirm(const std::string& text, const std::string& caption)
{
    // With a window the question appears inside it and has a time limit; otherwise the core dialog
    // is used. The three functions below choose in the same way.
    if (TPtMainForm* f = PtMainForm()) return f->AskYesNo(text, caption);
    return core::Confirm(text, caption, true);
}

void PtError(const std::string& text, const std::string& caption)
{
    if (TPtMainForm* f = PtMainForm()) f->ShowErrorDialog(text, caption);
    else core::ShowError(text, caption);
}

void PtWarning(const std::string& text, const std::string& caption)
{
    if (TPtMainForm* f = PtMainForm()) f->ShowWarningDialog(text, caption);
    else core::ShowWarning(text, caption);
}

void PtInfo(const std::string& text, const std::string& caption)
{
    if (TPtMainForm* f = PtMainForm()) f->ShowInfoMessage(text, caption);
    else core::ShowInfo(text, caption);
}

}  // namespace station::terminal::ui
