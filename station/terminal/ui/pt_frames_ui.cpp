/*
 * Builds the touch screens of a payment terminal as Qt widgets: a base frame of three stacked
 * panels, with dialogs, keypads, lists and order screens on top of it. A Setup call styles the
 * panels, replaces or reuses the buttons, loads the starting values and has Layout place the
 * children from the panel sizes. A press goes from its button to a handler that feeds an entry or
 * dialog model and redraws the label, and results leave through callbacks. The base also keeps the
 * countdown that closes an idle screen, which is tested only when Tick is called.
 */
#include "station/terminal/ui/pt_frames_ui.h"

#include <QFont>
#include <QFontMetrics>
#include <QPixmap>
#include <QResizeEvent>

#include <QApplication>

#include "core/base/time/monotime.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/product_state.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "platform/ui/touch_button.h"
#include "station/terminal/pt_screens.h"
#include "station/terminal/pt_settings.h"

namespace station::terminal::ui {

// The lowest byte is red and the third is blue, the reverse of the web order: 0x336699 gives
// "#996633".
QString ColourName(std::uint32_t c)
{
    return QString::asprintf("#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

namespace {

// Shared by all frames and read while they are being painted and their buttons made. Changing it
// repaints nothing, so a frame shows the new state only after its next setup.
bool g_backgroundShown = false;

}  // namespace

void SetPtBackgroundShown(bool shown) { g_backgroundShown = shown; }
bool PtBackgroundShown() { return g_backgroundShown; }

// Only the style's own base colour gives way to the picture. Other colours, such as the red and
// yellow of the error and warning looks, stay opaque so that their text can be read.
QString PanelBackground(std::uint32_t c)
{
    return g_backgroundShown && c == PtStyle().Color ? QStringLiteral("transparent") : ColourName(c);
}

namespace {

// A fontSize of zero or less keeps the label's present size; family and weight are taken from the
// style each time.
void Paint(QLabel* label, std::uint32_t back, std::uint32_t text, std::int32_t fontSize)
{
    label->setStyleSheet(
        QString("QLabel { background-color: %1; color: %2; }").arg(PanelBackground(back), ColourName(text)));
    QFont f = label->font();
    const TPtVisualStyle& s = PtStyle();
    f.setFamily(QString::fromStdString(s.FontName));
    f.setBold((s.FontStyle & kFontBold) != 0);
    if (fontSize > 0) f.setPixelSize(fontSize);
    label->setFont(f);
}

// The text's lines wrapped at word boundaries to at most width characters.
std::string Wrapped(const std::string& text, std::size_t width)
{
    // out collects finished lines and line the one being filled. The break goes in before a line
    // and only once out holds something, so the result has no trailing break of its own and blank
    // lines ahead of the first text leave no trace.
    std::string out, line;
    auto flush = [&] {
        if (!out.empty()) out += '\n';
        out += line;
        line.clear();
    };
    std::size_t start = 0;
    // The test is <= so that the empty piece after a final break still counts as a line: "A\n"
    // stays "A\n". It ends because start becomes size + 1 after the last piece.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string src = text.substr(start, end - start);
        // Text with CR LF line ends leaves the CR on the piece, where it would count towards the
        // width.
        if (!src.empty() && src.back() == '\r') src.pop_back();
        std::size_t p = 0;
        // Tells whether the line has a word yet. line.empty() would not do, because two spaces in
        // a row yield an empty word that must still be followed by a space; this way "a  b" keeps
        // both spaces.
        bool any = false;
        while (p < src.size()) {
            std::size_t q = src.find(' ', p);
            if (q == std::string::npos) q = src.size();
            const std::string word = src.substr(p, q - p);
            // Width in characters, not bytes.
            auto chars = [](const std::string& s) {
                std::size_t n = 0;
                // A UTF-8 continuation byte has 10 as its top bits. Counting the other bytes
                // counts code points, so "Чек" is six bytes but three characters.
                for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
                return n;
            };
            // The 1 is the joining space. At width 60 a line of 55 characters still takes a word
            // of four, while a word of five moves down. A word longer than the width is not cut:
            // it gets a line to itself.
            if (any && chars(line) + 1 + chars(word) > width) {
                flush();
                any = false;
            }
            if (any) line += ' ';
            line += word;
            any = true;
            p = q + 1;
        }
        flush();
        start = end + 1;
    }
    return out;
}

}  // namespace

// ---- base frame ----

TPtFrame::TPtFrame(QWidget* parent) : QWidget(parent)
{
    // The panels are children of the frame, so Qt deletes them with it and no destructor code is
    // needed.
    SubCaption = new QLabel(this);
    SubCaption->setAlignment(Qt::AlignCenter);
    MiddlePane = new QLabel(this);
    MiddlePane->setAlignment(Qt::AlignCenter);
    // Qt's own wrapping is off because SetFrameMessage puts the line breaks into the text itself.
    MiddlePane->setWordWrap(false);
    Footer = new QWidget(this);
    hide();
}

TPtFrame::~TPtFrame() = default;

// Brings a reused frame back to the style's colours and the parent's present size. Callers that
// want another look, such as SetupDialog for an error, must paint after this, or it is
// overwritten.
void TPtFrame::Setup()
{
    if (parentWidget()) setGeometry(parentWidget()->rect());
    const TPtVisualStyle& s = PtStyle();
    Paint(SubCaption, s.Color, s.TextColor, s.SubCaptionFontSize);
    Paint(MiddlePane, s.Color, s.InfoTextColor, s.FontSize);
    Footer->setStyleSheet(QString("background-color: %1;").arg(PanelBackground(s.Color)));
    SubCaption->setVisible(HasSubCaption());
    Footer->setVisible(HasFooter());
    Layout();
}

void TPtFrame::resizeEvent(QResizeEvent*) { Layout(); }

void TPtFrame::Layout()
{
    const TPtVisualStyle& s = PtStyle();
    // A height set for a prompt of several lines comes first. Otherwise the strip is at least four
    // pixels higher than a dialog button, because SetSideButton puts one there: a style height of
    // 40 with buttons of 60 gives 64.
    const int subH = !HasSubCaption() ? 0
                     : subCaptionHeight_ > 0 ? subCaptionHeight_
                                             : std::max(s.SubCaptionHeight, s.DialogButtonHeight + 4);
    // Without a style height the footer fits one button and one spacing: 60 and 10 give 70.
    const int footH = HasFooter() ? (s.FooterHeight > 0 ? s.FooterHeight : s.DialogButtonHeight + s.Spacing) : 0;
    if (SubCaption->isVisibleTo(this) || HasSubCaption()) SubCaption->setGeometry(0, 0, width(), subH);
    Footer->setGeometry(0, height() - footH, width(), footH);
    // The middle takes what is left: a frame 768 high with strips of 64 and 70 leaves 634,
    // starting at 64.
    MiddlePane->setGeometry(0, subH, width(), height() - subH - footH);
}

// Stopping the countdown matters as much as hiding, since a count left running would still expire
// in Tick. Frames with timers of their own stop them first and then call this.
void TPtFrame::Deactivate()
{
    hide();
    count_.Stop();
}

void TPtFrame::StartAutoClose(std::int32_t ms, std::int32_t defaultMs)
{
    // Cleared here so that the flag tells only about the countdown now starting.
    autoClosed_ = false;
    // The start, the restarts and the expiry test must read the same clock, or the remaining time
    // means nothing.
    count_.Start(ms, defaultMs, PtParams().Timeout(kTimeoutShort), core::monotime::Millis());
}

void TPtFrame::RestartAutoClose() { count_.Restart(core::monotime::Millis()); }
void TPtFrame::ResumeAutoClose() { count_.ResumeIfPaused(core::monotime::Millis()); }
std::int64_t TPtFrame::RemainingMs() const { return count_.RemainingMs(core::monotime::Millis()); }

// Returns true whenever the countdown has expired, even if AutoCloseExpired then did nothing
// because the frame was hidden.
bool TPtFrame::Tick()
{
    if (!count_.Expired(core::monotime::Millis())) return false;
    AutoCloseExpired();
    return true;
}

void TPtFrame::AutoCloseExpired()
{
    if (isHidden()) return;
    // A frame's own OnAutoClose replaces the way home rather than adding to it, so such a handler
    // must leave the screen itself.
    if (OnAutoClose) OnAutoClose(*this);
    else if (goHome) goHome();
    // Set after the callback returns, so code inside the callback still reads false. It is set
    // even when neither callback exists.
    autoClosed_ = true;
}

void TPtFrame::SetFrameMessage(const std::string& text)
{
    MiddlePane->setText(QString::fromStdString(Wrapped(text, 60)));
}

// Gives the text as wrapped, so a long message comes back with line breaks its sender did not
// write.
std::string TPtFrame::MessageText() const { return MiddlePane->text().toStdString(); }

::ui::TNRTouchButton* TPtFrame::MakeButton(QWidget* parent, const std::string& caption, std::int32_t fontSize)
{
    const TPtVisualStyle& s = PtStyle();
    const TPtButtonColors c = s.ResolveButtonColors();
    auto* b = new ::ui::TNRTouchButton(parent);
    b->SetCaption(caption);
    // The border grows with half the outline, rounded down: an outline of 4 or 5 gives 5.
    b->SetBorderSize(s.ButtonStyle.OutlineWidth / 2 + 3);
    b->SetBackColor(s.Color);
    // Over the window's picture the corners round the face show it.
    if (PtBackgroundShown()) {
        QPixmap clear(1, 1);
        clear.fill(Qt::transparent);
        b->SetBackgroundBitmap(&clear);
    }
    b->SetForeColor(c.face);
    b->SetFontColor(c.text);
    b->SetOutlineColor(c.outline);
    b->SetOutlineWidth(s.ButtonStyle.OutlineWidth);
    b->SetCornerRadius(s.ButtonStyle.CornerRadius);
    b->Disabled.ForeColor = c.disabledFace;
    b->Disabled.FontColor = c.disabledText;
    b->Disabled.OutlineColor = c.disabledOutline;
    QFont f = b->font();
    f.setFamily(QString::fromStdString(s.FontName));
    f.setBold((s.FontStyle & kFontBold) != 0);
    // Callers pass -1 to get the style's general font size.
    f.setPixelSize(fontSize > 0 ? fontSize : s.FontSize);
    b->setFont(f);
    // Qt leaves a child hidden when it is made after its parent was shown, so without this a
    // button added to an open screen would not appear.
    b->show();
    return b;
}

// ---- dialog ----

TPtDialogFrame::TPtDialogFrame(QWidget* parent) : TPtFrame(parent) {}

void TPtDialogFrame::SetupDialog(std::uint8_t look, std::int32_t buttonSet, const std::string& message)
{
    Setup();
    // deleteLater and not delete: a setup can be run from the click of one of these very buttons,
    // which must live until its handler has returned. The list is emptied at once so that Layout
    // no longer touches them.
    for (::ui::TNRTouchButton* b : buttons_) b->deleteLater();
    buttons_.clear();
    SetFrameMessage(message);
    model_.Setup(buttonSet);
    // OnModalDone is looked up when the dialog ends, not now, so a handler put in after this line
    // is the one that runs.
    model_.done = [this] {
        if (OnModalDone) OnModalDone();
    };
    model_.canAccept = [this] { return CanAccept(); };
    look_ = look;
    const TPtVisualStyle& s = PtStyle();
    // Repaints the middle that Setup has just given the plain colours: black on yellow for a
    // warning, yellow on red for an error.
    switch (look) {
    case lookWarning: Paint(MiddlePane, kClYellow, kClBlack, s.FontSize); break;
    case lookError: Paint(MiddlePane, kClRed, kClYellow, s.FontSize); break;
    default: Paint(MiddlePane, s.Color, s.InfoTextColor, s.FontSize); break;
    }
    const std::vector<std::int32_t>& results = model_.Buttons();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const std::string caption = buttonSet == 1 ? PtStrs().BackText : ResultCaption(results[i]);
        ::ui::TNRTouchButton* b = MakeButton(Footer, caption, -1);
        b->Tag = static_cast<int>(i);
        // The click carries the button's position, and the model turns it into a result. The
        // buttons must therefore be made in the order of model_.Buttons().
        connect(b, &::ui::TNRTouchButton::clicked, this, [this, i] { DialogButtonClick(i); });
        buttons_.push_back(b);
    }
    // With set 1 the end of the dialog means leaving the screen. This replaces a handler the
    // caller had put into OnModalDone before the setup; one put in afterwards wins.
    if (buttonSet == 1)
        OnModalDone = [this] {
            if (onBack) onBack();
        };
    Layout();
}

void TPtDialogFrame::Layout()
{
    // The base pass must come first, since it sizes the footer that the placement below measures.
    TPtFrame::Layout();
    const TPtVisualStyle& s = PtStyle();
    const int n = static_cast<int>(buttons_.size());
    if (n == 0) return;
    // A lone Back button is known by its caption and gets the same placement as Back on the
    // buttons screen, so it does not move when the customer goes from one kind of screen to the
    // other.
    if (model_.Buttons().size() == 1 && buttons_.size() == 1 && buttons_[0]->Caption() == PtStrs().BackText) {
        const TPtPoint p = PlaceInPanel(Footer->width(), Footer->height(), s.DialogButtonWidth, s.DialogButtonHeight,
                                        -1, 0, s.Spacing);
        buttons_[0]->setGeometry(p.left, p.top, s.DialogButtonWidth, s.DialogButtonHeight);
        return;
    }
    // n is both the count and the row length, so the buttons share a single row however many there
    // are.
    const std::vector<TPtRect> rects =
        ButtonGrid(Footer->width(), Footer->height(), n, n, -1, s.Spacing, s.DialogButtonHeight, s.DialogButtonWidth);
    for (int i = 0; i < n; ++i) buttons_[i]->setGeometry(rects[i].left, rects[i].top, rects[i].width, rects[i].height);
}

void TPtDialogFrame::DialogButtonClick(std::size_t index) { model_.Press(index); }

void TPtDialogFrame::StartAutoClose(std::int32_t ms, std::int32_t defaultMs)
{
    // A missing time falls back to the default and then to the medium timeout, where the base
    // hands the short one to the count. With ms 0 and a default of 15000 the dialog closes after
    // 15000.
    if (ms <= 0) ms = defaultMs > 0 ? defaultMs : PtParams().Timeout(kTimeoutMedium);
    TPtFrame::StartAutoClose(ms, defaultMs);
}

void TPtDialogFrame::AutoCloseExpired()
{
    if (isHidden()) return;
    // The model is asked first whether it can end the dialog on a timeout. If it can, the base is
    // skipped: no way home is taken and autoClosed_ stays false.
    if (!model_.TimeOut()) TPtFrame::AutoCloseExpired();
}

// ---- number pad ----

TPtNumEntryFrame::TPtNumEntryFrame(QWidget* parent) : TPtDialogFrame(parent)
{
    Display = new QLabel(MiddlePane);
    Display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TPtNumEntryFrame::SetupNumEntry(const std::string& prompt, int decimals, double initial,
                                     std::optional<double> minimum, std::optional<double> maximum,
                                     std::size_t maxLength)
{
    // The old keys leave the list before SetupDialog, so a layout pass on the way finds none of
    // them.
    for (::ui::TNRTouchButton* k : keys_) k->deleteLater();
    keys_.clear();
    SetupDialog(lookPlain, 5, "");
    entry_ = TNumEntry(decimals, initial);
    // The limits are tested in CanAccept and not while typing, because the first digits of a valid
    // number can lie below the minimum: with a minimum of 10, "1" must be allowed on the way to
    // "15".
    min_ = minimum;
    max_ = maximum;
    maxLength_ = maxLength;
    // Must follow SetupDialog, whose Setup sets the strip's visibility again and would undo the
    // hiding of an empty prompt.
    SubCaption->setText(QString::fromStdString(prompt));
    SubCaption->setVisible(!prompt.empty());
    // A prompt of several lines reads from the left in a strip as high as
    // its lines.
    const int lines = prompt.empty() ? 0 : static_cast<int>(QString::fromStdString(prompt).split('\n').size());
    // Zero hands the height back to the style, so a short prompt after a long one does not keep
    // the tall strip.
    subCaptionHeight_ = 0;
    SubCaption->setAlignment(Qt::AlignCenter);
    if (lines >= 2) {
        SubCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Three lines with a text height of 14 make 3 * 14 + 12 = 54 pixels. TPtFrame::Layout
        // takes this in place of the style's height.
        subCaptionHeight_ = lines * QFontMetrics(SubCaption->font()).boundingRect("T").height() + 12;
    }
    const TPtVisualStyle& s = PtStyle();
    Display->setStyleSheet(QString("QLabel { border: %1px solid %2; background-color: %3; color: %4; }")
                               .arg(s.TextDisplayBorderWidth)
                               .arg(ColourName(s.TextDisplayBorderColor), ColourName(s.Color), ColourName(s.TextColor)));
    QFont f = Display->font();
    f.setPixelSize(s.TextDisplayFontSize);
    Display->setFont(f);
    std::vector<std::string> captions = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    // Whole numbers get no comma, which leaves 11 keys instead of 12.
    if (decimals > 0) captions.push_back(",");
    captions.push_back("<");
    for (const std::string& c : captions) {
        ::ui::TNRTouchButton* b = MakeButton(MiddlePane, c, s.NumericButtonFontSize);
        // One char is enough because each caption here is a single ASCII character.
        const char key = c[0];
        connect(b, &::ui::TNRTouchButton::clicked, this, [this, key] { Key(key); });
        keys_.push_back(b);
    }
    Display->setText(QString::fromStdString(entry_.Text()));
    Layout();
}

void TPtNumEntryFrame::Key(char c)
{
    RestartAutoClose();
    // At full length erasing must still work, or a wrong number could not be corrected. The comma
    // counts too: with a maximum of 5, "12,50" takes no further key. A maximum of 0 means no
    // limit.
    if (c != '<' && maxLength_ > 0 && entry_.Text().size() >= maxLength_) return;
    entry_.Key(c);
    Display->setText(QString::fromStdString(entry_.Text()));
}

// The model asks this before it accepts. An empty refusal lets the value through; otherwise the
// reason is shown, if there is a way to show it, and the dialog stays open with the digits kept.
bool TPtNumEntryFrame::CanAccept()
{
    const std::string refusal = entry_.Refusal(min_, max_);
    if (refusal.empty()) return true;
    if (showRefusal) showRefusal(refusal);
    return false;
}

void TPtNumEntryFrame::Layout()
{
    TPtDialogFrame::Layout();
    if (!Display) return;
    const TPtVisualStyle& s = PtStyle();
    const TPtPoint d = PlaceInPanel(MiddlePane->width(), MiddlePane->height(), s.TextDisplayWidth, s.TextDisplayHeight,
                                    s.NumericButtonSpacing / 2, 2, s.Spacing);
    Display->setGeometry(d.left, d.top, s.TextDisplayWidth, s.TextDisplayHeight);
    // The keys start under the display, six to a row: a display at 20 that is 50 high, with a
    // spacing of 10, puts them at 80.
    const std::vector<TPtRect> rects =
        ButtonGrid(MiddlePane->width(), MiddlePane->height(), static_cast<std::int32_t>(keys_.size()), 6,
                   d.top + s.TextDisplayHeight + s.Spacing, s.NumericButtonSpacing, s.NumericButtonSize,
                   s.NumericButtonSize);
    for (std::size_t i = 0; i < keys_.size(); ++i)
        keys_[i]->setGeometry(rects[i].left, rects[i].top, rects[i].width, rects[i].height);
}

// ---- text keyboard ----

TPtTextEntryFrame::TPtTextEntryFrame(QWidget* parent) : TPtDialogFrame(parent)
{
    Display = new QLabel(MiddlePane);
    Display->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TPtTextEntryFrame::SetupTextEntry(std::function<std::string(const std::string&)> validator)
{
    SetupDialog(lookPlain, 5, "");
    validator_ = std::move(validator);
    text_.clear();
    const TPtVisualStyle& s = PtStyle();
    Display->setStyleSheet(QString("QLabel { border: %1px solid %2; background-color: %3; color: %4; }")
                               .arg(s.TextDisplayBorderWidth)
                               .arg(ColourName(s.TextDisplayBorderColor), ColourName(s.Color), ColourName(s.TextColor)));
    // Unlike the number pad, the keys are built on the first setup and kept. Later setups only
    // empty the text and go back to letters, so a changed style does not reach them.
    if (letterKeys_.empty()) {
        for (const std::string& k : TextEntryLetterKeys()) {
            ::ui::TNRTouchButton* b = MakeButton(MiddlePane, k, s.FontSize);
            // The whole string is captured, since a Cyrillic letter takes two bytes in UTF-8 and
            // one char would cut it.
            connect(b, &::ui::TNRTouchButton::clicked, this, [this, k] { Key(k); });
            letterKeys_.push_back(b);
        }
        for (const std::string& k : TextEntrySymbolKeys()) {
            ::ui::TNRTouchButton* b = MakeButton(MiddlePane, k, s.FontSize);
            connect(b, &::ui::TNRTouchButton::clicked, this, [this, k] { Key(k); });
            symbolKeys_.push_back(b);
        }
        modeButton_ = MakeButton(MiddlePane, "123", s.FontSize);
        connect(modeButton_, &::ui::TNRTouchButton::clicked, this, [this] { SwitchMode(); });
        eraseButton_ = MakeButton(MiddlePane, "<< Стереть", s.FontSize);
        connect(eraseButton_, &::ui::TNRTouchButton::clicked, this, [this] { Erase(); });
    }
    letters_ = true;
    ShowKeys();
    Display->setText("");
    Layout();
}

// Both sets of keys lie over the same area, because Layout starts them at the same top, so exactly
// one may be visible and enabled.
void TPtTextEntryFrame::ShowKeys()
{
    for (::ui::TNRTouchButton* b : letterKeys_) {
        b->setVisible(letters_);
        b->setEnabled(letters_);
    }
    for (::ui::TNRTouchButton* b : symbolKeys_) {
        b->setVisible(!letters_);
        b->setEnabled(!letters_);
    }
    // The caption names the set a press leads to, not the one on show.
    if (modeButton_) modeButton_->SetCaption(letters_ ? "123" : "ABC");
}

void TPtTextEntryFrame::Key(const std::string& key)
{
    RestartAutoClose();
    text_ += key;
    Display->setText(QString::fromStdString(text_));
}

void TPtTextEntryFrame::Erase()
{
    RestartAutoClose();
    // One character, not one byte.
    while (!text_.empty() && (static_cast<unsigned char>(text_.back()) & 0xC0) == 0x80) text_.pop_back();
    // The loop has dropped the continuation bytes and this drops the lead byte. For "Б", bytes D0
    // 91, the loop takes 91 and this line D0; a plain ASCII letter goes here alone.
    if (!text_.empty()) text_.pop_back();
    Display->setText(QString::fromStdString(text_));
}

void TPtTextEntryFrame::SwitchMode()
{
    RestartAutoClose();
    letters_ = !letters_;
    ShowKeys();
}

void TPtTextEntryFrame::DialogButtonClick(std::size_t index)
{
    // Only OK is checked, so the customer can cancel with a text that is not valid. The index is
    // tested before it is used to read the list.
    if (index < model_.Buttons().size() && model_.Buttons()[index] == mrOk && validator_) {
        const std::string message = validator_(EnteredText());
        if (!message.empty()) {
            if (showWarning) showWarning(message);
            // The model never hears of this press, so the dialog stays open with the text as
            // typed.
            return;
        }
    }
    TPtDialogFrame::DialogButtonClick(index);
}

void TPtTextEntryFrame::Layout()
{
    TPtDialogFrame::Layout();
    if (!Display) return;
    const TPtVisualStyle& s = PtStyle();
    // At least one key per row, so that a style value of zero does not give a negative width.
    const int per = std::max(1, s.CharButtonsPerRow);
    // Ten keys of 50 with gaps of 5 make 10 * 50 + 9 * 5 = 545. The display gets the same width,
    // so its edges meet those of the key rows.
    const int rowWidth = per * s.CharButtonSize + (per - 1) * s.NumericButtonSpacing;
    const TPtPoint d = PlaceInPanel(MiddlePane->width(), MiddlePane->height(), rowWidth, s.TextDisplayHeight, s.Spacing,
                                    2, s.Spacing);
    Display->setGeometry(d.left, d.top, rowWidth, s.TextDisplayHeight);
    const int rowLeft = (MiddlePane->width() - rowWidth) / 2;
    const int controlTop = 2 * s.Spacing + s.TextDisplayHeight;
    if (modeButton_)
        modeButton_->setGeometry(rowLeft, controlTop, s.CharButtonSize + s.CharButtonSize / 2 + s.NumericButtonSpacing,
                                 s.CharButtonSize);
    // Starts after eight keys and eight gaps and spans two keys. With keys of 50 and gaps of 5
    // that is 440 to 545, flush with the right edge of a row of ten; another row length breaks
    // this alignment.
    if (eraseButton_)
        eraseButton_->setGeometry(rowLeft + 8 * s.CharButtonSize + 7 * s.NumericButtonSpacing + s.NumericButtonSpacing,
                                  controlTop, 2 * s.CharButtonSize + s.NumericButtonSpacing, s.CharButtonSize);
    // The extra key height and gap leave room for the row with the mode and erase buttons.
    const int top = d.top + s.TextDisplayHeight + s.Spacing + s.CharButtonSize + s.NumericButtonSpacing;
    for (auto* keys : {&letterKeys_, &symbolKeys_}) {
        const std::vector<TPtRect> rects =
            ButtonGrid(MiddlePane->width(), MiddlePane->height(), static_cast<std::int32_t>(keys->size()), per, top,
                       s.NumericButtonSpacing, s.CharButtonSize, s.CharButtonSize);
        for (std::size_t i = 0; i < keys->size(); ++i) {
            // The grid gives each key one cell. Space can be widened only because it is the last
            // letter key, with nothing to its right; with keys of 50 and gaps of 5 it becomes 325.
            // A key added after it in the letter list would become the wide one.
            int w = rects[i].width;
            // The space key is six keys wide.
            if (keys == &letterKeys_ && i + 1 == keys->size()) w = 6 * s.CharButtonSize + 5 * s.NumericButtonSpacing;
            (*keys)[i]->setGeometry(rects[i].left, rects[i].top, w, rects[i].height);
        }
    }
}

// ---- buttons screen ----

TPtButtonsFrame::TPtButtonsFrame(QWidget* parent) : TPtFrame(parent) {}

void TPtButtonsFrame::SetupButtons(const std::vector<std::string>& captions, TSize size,
                                   std::function<void(std::size_t)> onClick, std::function<void()> onBack)
{
    Setup();
    for (::ui::TNRTouchButton* b : items_) b->deleteLater();
    items_.clear();
    if (back_) back_->deleteLater();
    back_ = nullptr;
    // The side and action buttons belong to the previous use of the screen. SetSideButton and
    // SetActionButton must therefore be called after this method; the null pointers make them
    // build new buttons.
    for (::ui::TNRTouchButton** b : {&side_, &action_}) {
        if (*b) (*b)->deleteLater();
        *b = nullptr;
    }
    onSide_ = onAction_ = nullptr;
    SubCaption->setText("");
    size_ = size;
    onClick_ = std::move(onClick);
    MiddlePane->setText("");
    for (std::size_t i = 0; i < captions.size(); ++i) {
        ::ui::TNRTouchButton* b = MakeButton(MiddlePane, captions[i], size.fontSize);
        // The tag counts from 1, while the click passes an index from 0.
        b->Tag = static_cast<int>(i + 1);
        connect(b, &::ui::TNRTouchButton::clicked, this, [this, i] { Click(i); });
        items_.push_back(b);
    }
    // Without a callback no Back button is made at all, so such a screen can be left only by its
    // other buttons or the countdown.
    if (onBack) {
        back_ = MakeButton(Footer, PtStrs().BackText, -1);
        connect(back_, &::ui::TNRTouchButton::clicked, this, [onBack] { onBack(); });
    }
    Layout();
}

void TPtButtonsFrame::Click(std::size_t index)
{
    if (index < items_.size() && onClick_) onClick_(index);
}

void TPtButtonsFrame::SetSideButton(const std::string& caption, std::function<void()> onClick, bool visible)
{
    // The button is made and connected once, and ClickSide reads onSide_ at the press. Repeated
    // calls thus swap caption and handler; connecting again each time would run the action several
    // times per press.
    if (!side_) {
        side_ = MakeButton(SubCaption, caption, -1);
        connect(side_, &::ui::TNRTouchButton::clicked, this, [this] { ClickSide(); });
    }
    side_->SetCaption(caption);
    onSide_ = std::move(onClick);
    side_->setVisible(visible);
    Layout();
}

void TPtButtonsFrame::SetActionButton(const std::string& caption, std::function<void()> onClick, bool visible)
{
    if (!action_) {
        action_ = MakeButton(Footer, caption, -1);
        connect(action_, &::ui::TNRTouchButton::clicked, this, [this] { ClickAction(); });
    }
    action_->SetCaption(caption);
    onAction_ = std::move(onClick);
    action_->setVisible(visible);
    Layout();
}

// isVisibleTo looks no higher than this frame, so the answer holds even while the frame itself is
// still hidden. isVisible would say false then.
bool TPtButtonsFrame::SideVisible() const { return side_ && side_->isVisibleTo(this); }
bool TPtButtonsFrame::ActionVisible() const { return action_ && action_->isVisibleTo(this); }

void TPtButtonsFrame::ClickSide()
{
    // The visibility is tested because this can also be called without a touch, and a hidden
    // button must not act.
    if (SideVisible() && onSide_) onSide_();
}

void TPtButtonsFrame::ClickAction()
{
    if (ActionVisible() && onAction_) onAction_();
}

std::string TPtButtonsFrame::SubCaptionText() const { return SubCaption->text().toStdString(); }

std::vector<std::string> TPtButtonsFrame::Captions() const
{
    std::vector<std::string> c;
    for (::ui::TNRTouchButton* b : items_) c.push_back(b->Caption());
    return c;
}

void TPtButtonsFrame::Layout()
{
    TPtFrame::Layout();
    const TPtVisualStyle& s = PtStyle();
    const std::vector<TPtRect> rects =
        ButtonGrid(MiddlePane->width(), MiddlePane->height(), static_cast<std::int32_t>(items_.size()), size_.perRow,
                   -1, s.Spacing, size_.height, size_.width);
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i]->setGeometry(rects[i].left, rects[i].top, rects[i].width, rects[i].height);
    if (back_) {
        const TPtPoint p = PlaceInPanel(Footer->width(), Footer->height(), s.DialogButtonWidth, s.DialogButtonHeight,
                                        -1, 0, s.Spacing);
        back_->setGeometry(p.left, p.top, s.DialogButtonWidth, s.DialogButtonHeight);
    }
    if (action_) {
        const TPtPoint p = PlaceInPanel(Footer->width(), Footer->height(), s.DialogButtonWidth, s.DialogButtonHeight,
                                        -1, 1, s.Spacing);
        action_->setGeometry(p.left, p.top, s.DialogButtonWidth, s.DialogButtonHeight);
    }
    if (side_) {
        // Right of the sub-caption, 100 pixels narrower, its right edge kept.
        const TPtPoint p = PlaceInPanel(SubCaption->width(), SubCaption->height(), s.DialogButtonWidth,
                                        s.DialogButtonHeight, -1, 1, s.Spacing);
        // A button at 600 that is 200 wide becomes one at 700 and 100 wide, and both end at 800.
        // The floor of 40 leaves something to press when the style's button is narrower than 140.
        side_->setGeometry(p.left + 100, p.top, std::max(s.DialogButtonWidth - 100, 40), s.DialogButtonHeight);
    }
}

// ---- card and bonus order ----

namespace {

// The background goes through ColourName and not PanelBackground, so the figures keep a solid
// ground even over the window's picture.
void PaintDisplay(QLabel* d)
{
    const TPtVisualStyle& s = PtStyle();
    d->setStyleSheet(QString("QLabel { border: %1px solid %2; background-color: %3; color: %4; }")
                         .arg(s.TextDisplayBorderWidth)
                         .arg(ColourName(s.TextDisplayBorderColor), ColourName(s.Color), ColourName(s.TextColor)));
    QFont f = d->font();
    f.setPixelSize(s.TextDisplayFontSize);
    d->setFont(f);
}

}  // namespace

TPtCardPaymentFrame::TPtCardPaymentFrame(QWidget* parent) : TPtFrame(parent)
{
    MoneyDisplay = new QLabel(MiddlePane);
    VolumeDisplay = new QLabel(MiddlePane);
    for (QLabel* d : {MoneyDisplay, VolumeDisplay}) d->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Hint = new QLabel(MiddlePane);
    Hint->setAlignment(Qt::AlignCenter);
}

TPtCardPaymentFrame::~TPtCardPaymentFrame() = default;

void TPtCardPaymentFrame::SetupCard(TPtApp& app)
{
    // Only a pointer is kept, so the app must outlive the frame's use of it.
    app_ = &app;
    Setup();
    const TPtVisualStyle& s = PtStyle();
    // The entry model and the buttons are made on the first call. The model's functions hold the
    // app of that call, so later calls must pass the same one.
    if (!entry_) {
        TPtApp* a = app_;
        entry_ = std::make_unique<TAmountAndVolumeEntry>(
            [a](bool byMoney, std::int32_t ml, rtl::Currency amount) {
                TOrderAmounts o;
                o.volumeMl = ml;
                o.amount = amount;
                a->CalcOrderAmounts(byMoney, o.volumeMl, o.unitPrice, o.amount);
                return o;
            },
            [a](rtl::Currency amount) {
                pumps::TFuelingPoint* fp = a->SelectedFuelingPoint();
                // Without a selected fuelling point no dose can be worked out, and the amount
                // counts as 0.
                return fp ? fp->AmountToDose(a->SelectedProductCode(), a->PaymentRoundType(), amount) : 0;
            });
        // The keypad: two rows of six.
        for (const char* c : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", ",", "<"}) {
            ::ui::TNRTouchButton* b = MakeButton(MiddlePane, c, s.NumericButtonFontSize);
            const char key = c[0];
            connect(b, &::ui::TNRTouchButton::clicked, this, [this, key] { Key(key); });
            keys_.push_back(b);
        }
        // The caption is left empty because Refresh fills it from the mode.
        mode_ = MakeButton(MiddlePane, "", s.NumericButtonFontSize);
        connect(mode_, &::ui::TNRTouchButton::clicked, this, [this] { SwitchMode(); });
        back_ = MakeButton(Footer, PtStrs().BackText, -1);
        connect(back_, &::ui::TNRTouchButton::clicked, this, [this] {
            if (app_) app_->Back();
        });
        start_ = MakeButton(Footer, PtStrs().StartButtonCaption, -1);
        connect(start_, &::ui::TNRTouchButton::clicked, this, [this] { Start(); });
    }
    for (QLabel* d : {MoneyDisplay, VolumeDisplay}) PaintDisplay(d);
    Paint(Hint, s.Color, s.TextColor, s.FontSize);
    SubCaption->setText(QString::fromStdString(app.FormatOrderLine(rtl::Currency::FromRaw(-10000))));
    pumps::TProductState* product = app.SelectedProduct();
    // The calls below take the model through half-set states, such as a new price with the old
    // limit. Detaching the callbacks keeps those off the screen; they are put back before the
    // single Refresh.
    entry_->OnChange = nullptr;
    entry_->OnModeChange = nullptr;
    // Without a selected product the price is zero rather than the one from the previous order.
    entry_->Reset(0, product ? product->GetPrice() : rtl::Currency());
    // Only a real ceiling is passed on: 40000 ml stays 40000, while zero, a negative value and the
    // largest int32 all become 0.
    entry_->SetLimit(app.MaxDoseMl() > 0 && app.MaxDoseMl() != std::numeric_limits<std::int32_t>::max() ? app.MaxDoseMl()
                                                                                                      : 0);
    // Mode 1 is money and mode 2 is volume. A bank card starts with money, the other methods with
    // litres.
    entry_->SetMode(app.PaymentMethod() == pmBankCard ? 1 : 2);
    // A bonus order opens with the whole bonus limit filled in, and the customer can only need to
    // lower it or press Start; other orders open at 0.
    entry_->SetVolume(app.PaymentMethod() == pmBonus ? app.BonusLimitMl() : 0);
    entry_->OnChange = [this] { Refresh(); };
    entry_->OnModeChange = [this] { Refresh(); };
    Refresh();
    Layout();
}

void TPtCardPaymentFrame::Refresh()
{
    if (!entry_ || !app_) return;
    MoneyDisplay->setText(QString::fromStdString(entry_->MoneyText()));
    VolumeDisplay->setText(QString::fromStdString(entry_->VolumeText()));
    pumps::TProductState* product = app_->SelectedProduct();
    // Selects both the wording of the hint and the mode button's caption, which shows litres while
    // money is being typed and the first letter of the currency otherwise.
    const bool money = entry_->Mode() == 1;
    Hint->setText(QString::fromStdString(
        CardOrderHint(entry_->VolumeMl(), entry_->Amount(), product ? product->GetPrice() : rtl::Currency(), money)));
    // The tag of the other mode.
    if (mode_)
        mode_->SetCaption(money ? "Л"
                                : rtl::text::Truncate(rtl::text::Upper(rtl::DefaultFormatSettings().currencyString), 1));
    SubCaption->setText(QString::fromStdString(app_->FormatOrderLine(entry_->UnitPrice())));
}

void TPtCardPaymentFrame::Key(char c)
{
    RestartAutoClose();
    if (!entry_) return;
    // The key shows a comma, but the model is given kDecimalSeparator, so the face of the key does
    // not depend on the character the model works with.
    if (c == '<') entry_->Backspace();
    else entry_->AddChar(c == ',' ? kDecimalSeparator : c);
    Refresh();
}

void TPtCardPaymentFrame::SwitchMode()
{
    RestartAutoClose();
    // No Refresh here: the redraw is left to OnModeChange, which SetupCard connects to it.
    if (entry_) entry_->SetMode(entry_->Mode() == 1 ? 2 : 1);
}

void TPtCardPaymentFrame::Start()
{
    RestartAutoClose();
    if (!entry_ || !app_) return;
    // Sends the model's order figures, not the VolumeMl and Amount that the hint is made from. The
    // first argument tells whether the order was given in money.
    app_->StartCardOrder(entry_->Mode() == 1, entry_->OrderVolumeMl(), entry_->OrderAmount());
}

void TPtCardPaymentFrame::Layout()
{
    TPtFrame::Layout();
    if (!MoneyDisplay) return;
    const TPtVisualStyle& s = PtStyle();
    const int w = MiddlePane->width();
    const int left = (w - s.TextDisplayWidth) / 2;
    MoneyDisplay->setGeometry(left, s.Spacing, s.TextDisplayWidth, s.TextDisplayHeight);
    VolumeDisplay->setGeometry(left, 2 * s.Spacing + s.TextDisplayHeight, s.TextDisplayWidth, s.TextDisplayHeight);
    // With a spacing of 10 and displays of 50, the two stand at 10 and 70 and end at 120, so the
    // keys begin at 130.
    const int displaysBottom = 2 * s.Spacing + 2 * s.TextDisplayHeight;
    if (mode_)
        mode_->setGeometry(left + s.TextDisplayWidth + s.Spacing, s.Spacing, s.NumericButtonSize, s.NumericButtonSize);
    const std::vector<TPtRect> rects =
        ButtonGrid(w, MiddlePane->height(), static_cast<std::int32_t>(keys_.size()), 6, displaysBottom + s.Spacing,
                   s.NumericButtonSpacing, s.NumericButtonSize, s.NumericButtonSize);
    for (std::size_t i = 0; i < keys_.size(); ++i)
        keys_[i]->setGeometry(rects[i].left, rects[i].top, rects[i].width, rects[i].height);
    // The hint is tied to the bottom edge, not to the keys, so it stays put when the key size
    // changes.
    Hint->setGeometry(0, MiddlePane->height() - s.TextDisplayHeight, w, s.TextDisplayHeight);
    if (back_) {
        const TPtPoint p = PlaceInPanel(Footer->width(), Footer->height(), s.DialogButtonWidth, s.DialogButtonHeight,
                                        -1, 0, s.Spacing);
        back_->setGeometry(p.left, p.top, s.DialogButtonWidth, s.DialogButtonHeight);
    }
    if (start_) {
        const TPtPoint p = PlaceInPanel(Footer->width(), Footer->height(), s.DialogButtonWidth, s.DialogButtonHeight,
                                        -1, 1, s.Spacing);
        start_->setGeometry(p.left, p.top, s.DialogButtonWidth, s.DialogButtonHeight);
    }
}

// ---- PIN pad ----

TPtPinEntryFrame::TPtPinEntryFrame(QWidget* parent) : TPtDialogFrame(parent)
{
    Display = new QLabel(MiddlePane);
    Display->setAlignment(Qt::AlignCenter);
}

void TPtPinEntryFrame::SetupPin(std::size_t maxLength)
{
    for (::ui::TNRTouchButton* k : keys_) k->deleteLater();
    keys_.clear();
    SetupDialog(lookPlain, 5, "");
    pin_ = TPinEntry(maxLength);
    const TPtVisualStyle& s = PtStyle();
    PaintDisplay(Display);
    // The order matters: Layout sets three keys to a row, which puts 0 in the middle of the last
    // row between "<" and "C".
    for (const char* c : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "<", "0", "C"}) {
        ::ui::TNRTouchButton* b = MakeButton(MiddlePane, c, s.NumericButtonFontSize);
        const char key = c[0];
        connect(b, &::ui::TNRTouchButton::clicked, this, [this, key] { Key(key); });
        keys_.push_back(b);
    }
    Display->setText("");
    Layout();
}

void TPtPinEntryFrame::Key(char c)
{
    // False means the model did not take the key, and the customer hears it. A ringBell callback
    // replaces the system beep.
    if (!pin_.Key(c)) {
        if (ringBell) ringBell();
        else QApplication::beep();
    }
    // The label gets only what Masked returns; the digits themselves stay in pin_.
    Display->setText(QString::fromStdString(pin_.Masked()));
    RestartAutoClose();
}

void TPtPinEntryFrame::Layout()
{
    TPtDialogFrame::Layout();
    if (!Display) return;
    const TPtVisualStyle& s = PtStyle();
    const TPtPoint d = PlaceInPanel(MiddlePane->width(), MiddlePane->height(), s.TextDisplayWidth, s.TextDisplayHeight,
                                    s.NumericButtonSpacing / 2, 2, s.Spacing);
    Display->setGeometry(d.left, d.top, s.TextDisplayWidth, s.TextDisplayHeight);
    const std::vector<TPtRect> rects =
        ButtonGrid(MiddlePane->width(), MiddlePane->height(), static_cast<std::int32_t>(keys_.size()), 3, -1,
                   s.NumericButtonSpacing, s.NumericButtonSize, s.NumericButtonSize);
    for (std::size_t i = 0; i < keys_.size(); ++i)
        keys_[i]->setGeometry(rects[i].left, rects[i].top, rects[i].width, rects[i].height);
}

// ---- list choice ----

TPtItemFromListSelectFrame::TPtItemFromListSelectFrame(QWidget* parent) : TPtDialogFrame(parent) {}

void TPtItemFromListSelectFrame::SetupList(const std::string& prompt, const std::vector<std::string>& items)
{
    for (::ui::TNRTouchButton* b : items_) b->deleteLater();
    items_.clear();
    // -1 stands for no choice, and it remains if the dialog ends by a button or the countdown
    // instead of an item.
    selected_ = -1;
    SetupDialog(lookPlain, 3, "");
    const TPtVisualStyle& s = PtStyle();
    SubCaption->setVisible(!prompt.empty());
    SubCaption->setText(QString::fromStdString(prompt));
    // Setup gave the strip the sub-caption font size; a list prompt is repainted in the general
    // size, so this must come after SetupDialog.
    Paint(SubCaption, s.Color, s.TextColor, s.FontSize);
    for (std::size_t i = 0; i < items.size(); ++i) {
        ::ui::TNRTouchButton* b = MakeButton(MiddlePane, items[i], s.FontSize);
        b->Tag = static_cast<int>(i);
        connect(b, &::ui::TNRTouchButton::clicked, this, [this, i] { ItemClick(i); });
        items_.push_back(b);
    }
    Layout();
}

void TPtItemFromListSelectFrame::ItemClick(std::size_t index)
{
    if (index >= items_.size()) return;
    // Stored before the dialog is closed, because closing can run the handler that reads the
    // choice.
    selected_ = static_cast<std::int32_t>(index);
    CloseModal(mrOk);
}

std::vector<std::string> TPtItemFromListSelectFrame::Items() const
{
    std::vector<std::string> out;
    for (::ui::TNRTouchButton* b : items_) out.push_back(b->Caption());
    return out;
}

void TPtItemFromListSelectFrame::Layout()
{
    TPtDialogFrame::Layout();
    const TPtVisualStyle& s = PtStyle();
    const std::vector<TPtRect> rects =
        ButtonGrid(MiddlePane->width(), MiddlePane->height(), static_cast<std::int32_t>(items_.size()),
                   s.FuelButtonsPerRow, -1, s.Spacing, s.FuelButtonHeight, s.ListItemButtonWidth);
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i]->setGeometry(rects[i].left, rects[i].top, rects[i].width, rects[i].height);
}

// ---- fuelling started ----

TPtFuelingStartedFrame::TPtFuelingStartedFrame(QWidget* parent) : TPtDialogFrame(parent)
{
    // The timer only looks at the remaining time, so the receipt button can appear up to about 300
    // ms late.
    receiptTimer_.setInterval(300);
    connect(&receiptTimer_, &QTimer::timeout, this, [this] { ReceiptTick(); });
}

void TPtFuelingStartedFrame::SetupStarted(std::int32_t buttonSet, const std::string& message, pumps::TPump* pump)
{
    SetupDialog(lookPlain, buttonSet, message);
    if (!receipt_) {
        receipt_ = MakeButton(Footer, "Чек", -1);
        connect(receipt_, &::ui::TNRTouchButton::clicked, this, [this] { ClickReceipt(); });
    }
    // MakeButton shows what it makes, and a reused button may still be visible from the last
    // customer, so it is hidden in both cases.
    receipt_->hide();
    pump_ = nullptr;
    // A paper receipt held back for an electronic ticket can still be had
    // at the end of the screen.
    if (pump && PtParams().UseTickets == 2 && pump->Job.ReceiptMode == 3) {
        pump_ = pump;
        // Copied now because the job may have left the pump by the time the button is pressed;
        // ClickReceipt then works from this copy.
        copy_ = pump->Job.ReceiptData;
        receiptTimer_.start();
    } else {
        receiptTimer_.stop();
    }
    Layout();
}

void TPtFuelingStartedFrame::ReceiptTick()
{
    // Without a running countdown there is no end of the screen to measure from, so the button
    // stays as it is.
    if (!receipt_ || !count_.Running()) return;
    const std::int64_t left = RemainingMs();
    // With TiRbtTimeout at 5000 the button is still hidden at 6200 ms left and appears at 4900.
    // Once shown, it stays until the next setup.
    if (left >= 0 && left <= PtParams().TiRbtTimeout) receipt_->show();
}

bool TPtFuelingStartedFrame::ReceiptButtonVisible() const { return receipt_ && receipt_->isVisibleTo(this); }

void TPtFuelingStartedFrame::ClickReceipt()
{
    // While the pump still has a job, the receipt is released through the pump. Once it has none,
    // the saved copy is handed to registerFuelSaleRec instead.
    if (pump_ && pump_->HasJob()) {
        // Raises when the receipt is no longer held; Back is skipped then.
        pumps::PumpReceiptSetPrinted(*pump_);
    } else if (registerFuelSaleRec) {
        registerFuelSaleRec(copy_);
    }
    // Stopped before leaving, so that no tick brings the button back on a screen being closed.
    receiptTimer_.stop();
    if (back) back();
}

void TPtFuelingStartedFrame::Deactivate()
{
    receiptTimer_.stop();
    TPtDialogFrame::Deactivate();
}

void TPtFuelingStartedFrame::Layout()
{
    TPtDialogFrame::Layout();
    if (!receipt_) return;
    const TPtVisualStyle& s = PtStyle();
    const TPtPoint p =
        PlaceInPanel(Footer->width(), Footer->height(), s.DialogButtonWidth, s.DialogButtonHeight, -1, 1, s.Spacing);
    receipt_->setGeometry(p.left, p.top, s.DialogButtonWidth, s.DialogButtonHeight);
}

// ---- delivery finish ----

TPtFinishFuelDeliveryFrame::TPtFinishFuelDeliveryFrame(QWidget* parent) : TPtDialogFrame(parent) {}

void TPtFinishFuelDeliveryFrame::SetupChoices(const std::vector<std::string>& captions,
                                              std::function<void(std::size_t)> onChoice)
{
    for (::ui::TNRTouchButton* b : choices_) b->deleteLater();
    choices_.clear();
    SetupDialog(lookPlain, 5, "");
    onChoice_ = std::move(onChoice);
    const TPtVisualStyle& s = PtStyle();
    for (std::size_t i = 0; i < captions.size(); ++i) {
        ::ui::TNRTouchButton* b = MakeButton(MiddlePane, captions[i], s.FontSize);
        connect(b, &::ui::TNRTouchButton::clicked, this, [this, i] { Choice(i); });
        choices_.push_back(b);
    }
    Layout();
}

void TPtFinishFuelDeliveryFrame::Choice(std::size_t index)
{
    // A choice does not end the dialog by itself; whether the screen changes is up to the
    // callback.
    if (index < choices_.size() && onChoice_) onChoice_(index);
}

std::vector<std::string> TPtFinishFuelDeliveryFrame::Choices() const
{
    std::vector<std::string> out;
    for (::ui::TNRTouchButton* b : choices_) out.push_back(b->Caption());
    return out;
}

void TPtFinishFuelDeliveryFrame::Layout()
{
    TPtDialogFrame::Layout();
    const TPtVisualStyle& s = PtStyle();
    // The volume reads in the upper part, the two ways to change it below.
    const int top = MiddlePane->height() / 2 + s.Spacing;
    // In a middle panel 600 high with a spacing of 10, the choices start at 310.
    const std::vector<TPtRect> rects =
        ButtonGrid(MiddlePane->width(), MiddlePane->height(), static_cast<std::int32_t>(choices_.size()),
                   s.FuelButtonsPerRow, top, s.Spacing, s.FuelButtonHeight, s.ListItemButtonWidth);
    for (std::size_t i = 0; i < choices_.size(); ++i)
        choices_[i]->setGeometry(rects[i].left, rects[i].top, rects[i].width, rects[i].height);
}

// ---- critical temperature ----

TPtCritTemperatureWarnFrame::TPtCritTemperatureWarnFrame(QWidget* parent) : TPtDialogFrame(parent)
{
    // Four readings a second keep the shown text close to the current state without a signal from
    // its source.
    updateTimer_.setInterval(250);
    connect(&updateTimer_, &QTimer::timeout, this, [this] { UpdateText(); });
}

void TPtCritTemperatureWarnFrame::SetupWarning(std::function<std::string()> text)
{
    // Stored before SetupDialog because the first message is already read through it. An empty
    // function gives an empty message instead of a throw.
    text_ = std::move(text);
    SetupDialog(lookPlain, 1, text_ ? text_() : "");
    updateTimer_.start();
}

void TPtCritTemperatureWarnFrame::Deactivate()
{
    // Without this the timer would go on calling text_ for a screen nobody sees.
    updateTimer_.stop();
    TPtDialogFrame::Deactivate();
}

void TPtCritTemperatureWarnFrame::UpdateText()
{
    // Replaces only the words. The countdown is not restarted, so a changing reading does not keep
    // the screen open.
    if (text_) SetFrameMessage(text_());
}

}  // namespace station::terminal::ui
