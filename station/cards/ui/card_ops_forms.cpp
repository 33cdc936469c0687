// The card-operations terminal's windows (see card_ops_forms.h).
#include "station/cards/ui/card_ops_forms.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/format_settings.h"
#include "station/cards/ui/card_info_form.h"

namespace station::ui {

namespace {

char Separator()
{
    const std::string& s = rtl::DefaultFormatSettings().decimalSeparator;
    return s.size() == 1 ? s[0] : ',';
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// TColor is 0x00BBGGRR.
QString ButtonStyle(std::uint32_t color, int size)
{
    const QColor c(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                   static_cast<int>((color >> 16) & 0xFF));
    return QString("QPushButton { background-color: %1; color: white; font-size: %2pt; }").arg(c.name()).arg(size);
}

}  // namespace

TAppTermFullScreenForm::TAppTermFullScreenForm(QWidget* parent) : QDialog(parent) {}

void TAppTermFullScreenForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        if (QScreen* s = screen()) setGeometry(0, 0, s->geometry().width(), s->geometry().height());
    });
}

TAppTermMenuForm::TAppTermMenuForm(const std::string& caption, const std::vector<TTermMenuItem>& items,
                                   bool withBack, const std::string& backCaption, QWidget* parent)
    : TAppTermFullScreenForm(parent), used_(static_cast<int>(items.size())), withBack_(withBack)
{
    setWindowTitle(Q(caption.empty() ? std::string("Меню") : caption));
    // The check comes before any button: too many items raise here.
    MenuLayout(800, 600, used_, withBack_);
    for (int i = 0; i < kMenuSlots; ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString("MenuButton%1").arg(i + 1));
        b->hide();
        slots_.push_back(b);
    }
    for (int i = 0; i < used_; ++i) {
        QPushButton* b = slots_[static_cast<std::size_t>(i)];
        QString text = Q(items[static_cast<std::size_t>(i)].caption);
        text.replace("\r\n", "\n");
        b->setText(text);
        const std::uint32_t color = items[static_cast<std::size_t>(i)].color;
        b->setStyleSheet(ButtonStyle(color ? color : kMenuDefaultColor, 24));
        b->show();
        connect(b, &QPushButton::clicked, this, [this, i] { Press(i); });
    }
    if (withBack_) {
        QPushButton* b = slots_[static_cast<std::size_t>(used_)];
        b->setText(Q(backCaption));
        b->setStyleSheet(ButtonStyle(kMenuBackColor, 24));
        b->show();
        connect(b, &QPushButton::clicked, this, [this] { Press(-1); });
    }
    resize(800, 600);
}

void TAppTermMenuForm::Press(int index)
{
    pressed_ = index;
    done(index >= 0 ? QDialog::Accepted : QDialog::Rejected);
}

void TAppTermMenuForm::reject()
{
    // Without a back item the window closes only through a pressed item.
    if (withBack_) Press(-1);
}

void TAppTermMenuForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const auto places = MenuLayout(width(), height(), used_, withBack_);
    for (std::size_t i = 0; i < places.size(); ++i)
        slots_[i]->setGeometry(places[i].left, places[i].top, places[i].width, places[i].height);
}

TAppTermInputForm::TAppTermInputForm(TKeypadMode mode, const std::string& text, rtl::Currency price, QWidget* parent)
    : TAppTermFullScreenForm(parent), keypad_(mode, price, Separator()), mode_(mode)
{
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(this);
    display_ = new QLabel(this);
    display_->setObjectName("Display");
    second_ = new QLabel(this);
    auto* info = new QLabel(Q(text), this);
    layout->addWidget(prompt_);
    layout->addWidget(info);
    layout->addWidget(display_);
    layout->addWidget(second_);
    auto* grid = new QGridLayout;
    const char keys[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', ',', '0', 'K'};
    for (int i = 0; i < 12; ++i) {
        const char k = keys[i];
        QString caption = k == 'K' ? (mode == TKeypadMode::Pin ? "ОК" : "OK")
                                   : (k == ',' ? QString(QChar(Separator()))
                                               : QString(QChar(k)));
        auto* b = new QPushButton(caption, this);
        if (k == ',') b->setVisible(keypad_.SeparatorVisible());
        connect(b, &QPushButton::clicked, this, [this, k] { Key(k); });
        grid->addWidget(b, i / 3, i % 3);
        keys_.push_back(b);
    }
    layout->addLayout(grid);
    auto* erase = new QPushButton("<", this);
    connect(erase, &QPushButton::clicked, this, [this] { Key('<'); });
    switch_ = new QPushButton(this);
    switch_->setVisible(keypad_.CanSwitch());
    connect(switch_, &QPushButton::clicked, this, [this] { Key('$'); });
    back_ = new QPushButton(mode == TKeypadMode::Pin ? "Отмена" : "<< Назад", this);
    QFont f = back_->font();
    f.setPointSize(24);
    back_->setFont(f);
    connect(back_, &QPushButton::clicked, this, [this] { Key('B'); });
    layout->addWidget(erase);
    layout->addWidget(switch_);
    layout->addWidget(back_);
    if (mode == TKeypadMode::Pin) setWindowFlag(Qt::WindowStaysOnTopHint);
    Refresh();
}

void TAppTermInputForm::Key(char key)
{
    const char sep = Separator();
    if (key >= '0' && key <= '9')
        keypad_.Digit(key);
    else if (key == ',' || key == sep)
        keypad_.Separator();
    else if (key == '<')
        keypad_.Backspace();
    else if (key == '$')
        keypad_.Switch();
    else if (key == 'K') {
        if (keypad_.Ok()) accept();
        return;
    } else if (key == 'B') {
        reject();
        return;
    }
    Refresh();
}

void TAppTermInputForm::Refresh()
{
    prompt_->setText(Q(keypad_.Prompt("")));
    display_->setText(Q(mode_ == TKeypadMode::Pin ? std::string(keypad_.Value().size(), '*') : keypad_.Value()));
    second_->setText(Q(keypad_.Counterpart()));
    switch_->setText(Q(keypad_.SwitchCaption(rtl::DefaultFormatSettings().currencyString)));
}

void TAppTermInputForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The prompt shrinks a point at a time, down to 11, until it fits.
    QFont f = prompt_->font();
    for (int size = 48; size >= 11; --size) {
        f.setPointSize(size);
        if (QFontMetrics(f).horizontalAdvance(prompt_->text()) < width() || size == 11) break;
    }
    prompt_->setFont(f);
}

TAppTermDebitResultForm::TAppTermDebitResultForm(const std::string& markup, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Результат операции");
    auto* layout = new QVBoxLayout(this);
    text_ = new QTextEdit(this);
    text_->setReadOnly(true);
    QFont f = text_->font();
    f.setPointSize(48);
    text_->setFont(f);
    layout->addWidget(text_);
    auto* ok = new QPushButton("OK", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok);
    RenderMarkupInto(*text_, markup);
}

int TQtCardOpsScreens::ShowTermMenu(const std::string& caption, const std::vector<TTermMenuItem>& items,
                                    bool withBack, const std::string& backCaption)
{
    TAppTermMenuForm form(caption, items, withBack, backCaption, parent_);
    form.exec();
    return form.Pressed();
}

bool TQtCardOpsScreens::AskTermValue(TKeypadMode mode, const std::string& text, TTermValue& result,
                                     rtl::Currency price)
{
    TAppTermInputForm form(mode, text, price, parent_);
    if (form.exec() != QDialog::Accepted) return false;
    result = form.Keypad().Result();
    return true;
}

void TQtCardOpsScreens::ShowError(const std::string& text, const std::string& caption) { core::ShowError(text, caption); }
void TQtCardOpsScreens::ShowInfo(const std::string& text, const std::string& caption) { core::ShowInfo(text, caption); }
bool TQtCardOpsScreens::Confirm(const std::string& text, const std::string& caption)
{
    return core::Confirm(text, caption);
}
void TQtCardOpsScreens::SetInfoLabel(const std::string& text)
{
    if (info_) info_->setText(Q(text));
}
void TQtCardOpsScreens::ShowDebitResult(const std::string& markup)
{
    TAppTermDebitResultForm form(markup, parent_);
    form.exec();
}
bool TQtCardOpsScreens::AskTerminalPin(const std::string& prompt, std::string& pin)
{
    TTermValue value;
    if (!AskTermValue(TKeypadMode::Pin, prompt, value, {})) return false;
    pin = value.text;
    return true;
}

TAppTermMainForm::TAppTermMainForm(TCardReaderManager& manager, ICardOpsStation& station,
                                   db::IDeskConnection& prices, TCardOpsSettings settings, QWidget* parent)
    : QWidget(parent), screens_(this), station_(station)
{
    setWindowTitle("Нирт Терминал карт");
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel("Нирт Терминал", this);
    title_->setObjectName("TitlePanel");
    title_->setAlignment(Qt::AlignCenter);
    info_ = new QLabel(this);
    info_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_);
    layout->addWidget(info_);
    screens_.SetInfoTarget(info_);
    terminal_ = std::make_unique<TCardOpsTerminal>(manager, screens_, station, prices, std::move(settings));
    SetCardTermPinPrompt(&screens_);
    poll_ = new QTimer(this);
    poll_->setInterval(100);
    connect(poll_, &QTimer::timeout, this, [this] {
        try {
            terminal_->Poll();
        } catch (const std::exception& e) {
            core::ShowError(e.what(), "Ошибка");
        }
    });
    sendToBack_ = new QTimer(this);
    sendToBack_->setInterval(500);
    connect(sendToBack_, &QTimer::timeout, this, [this] {
        if (QApplication::activeWindow() == this) lower();
    });
    config_ = new QTimer(this);
    config_->setInterval(10000);
    connect(config_, &QTimer::timeout, this, [this] {
        if (terminal_->StateRun() == kOpsMenu) station_.CheckInboxOutbox();
    });
}

void TAppTermMainForm::Start()
{
    terminal_->Start();
    poll_->start();
    sendToBack_->start();
    config_->start();
}

TAppTermMainForm::~TAppTermMainForm()
{
    poll_->stop();
    config_->stop();
    if (CardTermPinPrompt() == &screens_) SetCardTermPinPrompt(nullptr);
}

void TAppTermMainForm::mousePressEvent(QMouseEvent* event)
{
    if (title_->geometry().contains(event->pos())) terminal_->ShowMenuAgain();
    QWidget::mousePressEvent(event);
}

}  // namespace station::ui
