// The on-screen keyboards (see touch_keyboard.h).
#include "station/ui/touch_keyboard.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "platform/rtl/codec.h"
#include "platform/ui/touch_button.h"
#include "station/ui/touch_panel_logic.h"

namespace station::ui {

namespace {

// The Russian letters of the ЙЦУКЕН layout on the keys Q … M, [, ], ;, ', ,
// and ., as 1251 codes.
struct TLayoutKey {
    int vk;
    const char* caption;
    int shifted;  // 1251 code, 0 none
    int russian;  // 1251 code, 0 none
    int width;
};

QString From1251(int code)
{
    const char c = static_cast<char>(code);
    return QString::fromStdString(rtl::codec::ToUtf8(std::string_view(&c, 1)));
}

std::string KeyName(const TLayoutKey& k)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "Vk_%03d", k.vk);
    std::string name = buf;
    if (k.caption[0] && k.caption[1] == 0 && k.caption[0] != k.vk) {
        std::snprintf(buf, sizeof buf, "Cpt_%03d", static_cast<unsigned char>(k.caption[0]));
        name += buf;
    }
    if (k.shifted) {
        std::snprintf(buf, sizeof buf, "Sh_%03d", k.shifted);
        name += buf;
    }
    if (k.russian) {
        std::snprintf(buf, sizeof buf, "Ru_%03d", k.russian);
        name += buf;
    }
    return name;
}

// The five rows of the floating keyboard.
const std::vector<std::vector<TLayoutKey>>& FloatingRows()
{
    static const std::vector<std::vector<TLayoutKey>> rows = {
        {{192, "`", '~', 0, 60},
         {49, "1", '!', 0, 60},
         {50, "2", '@', 0, 60},
         {51, "3", '#', 0, 60},
         {52, "4", '$', 0, 60},
         {53, "5", '%', 0, 60},
         {54, "6", '^', 0, 60},
         {55, "7", '&', 0, 60},
         {56, "8", '*', 0, 60},
         {57, "9", '(', 0, 60},
         {48, "0", ')', 0, 60},
         {189, "-", '_', 0, 60},
         {8, "Стереть", 0, 0, 120}},
        {{9, "Tab", 0, 0, 82},
         {81, "Q", 0, 201, 60},
         {87, "W", 0, 214, 60},
         {69, "E", 0, 211, 60},
         {82, "R", 0, 202, 60},
         {84, "T", 0, 197, 60},
         {89, "Y", 0, 205, 60},
         {85, "U", 0, 195, 60},
         {73, "I", 0, 216, 60},
         {79, "O", 0, 217, 60},
         {80, "P", 0, 199, 60},
         {219, "[", '{', 213, 60},
         {221, "]", '}', 218, 60},
         {220, "\\", '|', 0, 60}},
        {{20, "Caps", 0, 0, 95},
         {65, "A", 0, 212, 60},
         {83, "S", 0, 219, 60},
         {68, "D", 0, 194, 60},
         {70, "F", 0, 192, 60},
         {71, "G", 0, 207, 60},
         {72, "H", 0, 208, 60},
         {74, "J", 0, 206, 60},
         {75, "K", 0, 203, 60},
         {76, "L", 0, 196, 60},
         {186, ";", ':', 198, 60},
         {222, "'", '"', 221, 60},
         {13, "Ввод", 0, 0, 97}},
        {{16, "Shft", 0, 0, 114},
         {90, "Z", 0, 223, 60},
         {88, "X", 0, 215, 60},
         {67, "C", 0, 209, 60},
         {86, "V", 0, 204, 60},
         {66, "B", 0, 200, 60},
         {78, "N", 0, 210, 60},
         {77, "M", 0, 220, 60},
         {188, ",", '<', 193, 60},
         {190, ".", '>', 222, 60},
         {38, "↑", 0, 0, 60}},
        {{17, "Ctrl", 0, 0, 84},
         {18, "Alt", 0, 0, 60},
         {32, "", 0, 0, 301},
         {37, "←", 0, 0, 60},
         {40, "↓", 0, 0, 60},
         {39, "→", 0, 0, 60}},
    };
    return rows;
}

// The pump pad: "7" "8" "9" / "4" "5" "6" / "1" "2" "3" / "0" "," Backspace /
// "Ввод" "Отмена".
const std::vector<std::vector<TLayoutKey>>& PadRows()
{
    static const std::vector<std::vector<TLayoutKey>> rows = {
        {{55, "7", 0, 0, 60}, {56, "8", 0, 0, 60}, {57, "9", 0, 0, 60}},
        {{52, "4", 0, 0, 60}, {53, "5", 0, 0, 60}, {54, "6", 0, 0, 60}},
        {{49, "1", 0, 0, 60}, {50, "2", 0, 0, 60}, {51, "3", 0, 0, 60}},
        {{48, "0", 0, 0, 60}, {110, ",", 0, 0, 60}, {8, "←", 0, 0, 60}},
        {{13, "Ввод", 0, 0, 90}, {27, "Отмена", 0, 0, 90}},
    };
    return rows;
}

// The arrows below the pad: Page Up, Up, Page Down / Left, Down, Right.
const std::vector<std::vector<TLayoutKey>>& ArrowRows()
{
    static const std::vector<std::vector<TLayoutKey>> rows = {
        {{33, "PgUp", 0, 0, 60}, {38, "↑", 0, 0, 60}, {34, "PgDn", 0, 0, 60}},
        {{37, "←", 0, 0, 60}, {40, "↓", 0, 0, 60}, {39, "→", 0, 0, 60}},
    };
    return rows;
}

}  // namespace

TQtKey VkToQtKey(int vk, bool shift, bool russian, bool caps)
{
    if (vk >= '0' && vk <= '9') {
        static const char shifted[] = ")!@#$%^&*(";
        return {vk, QString(QChar(shift ? shifted[vk - '0'] : vk)), false};
    }
    if (vk >= 'A' && vk <= 'Z') {
        const bool upper = shift != caps;
        if (russian)
            for (const auto& row : FloatingRows())
                for (const TLayoutKey& k : row)
                    if (k.vk == vk && k.russian) {
                        const QString c = From1251(k.russian);
                        return {vk, upper ? c : c.toLower(), false};
                    }
        const QChar c(vk);
        return {vk, upper ? QString(c) : QString(c.toLower()), false};
    }
    if (vk >= 96 && vk <= 105) return {Qt::Key_0 + (vk - 96), QString(QChar('0' + vk - 96)), true};
    switch (vk) {
        case kVkBack:
            return {Qt::Key_Backspace, {}, false};
        case kVkTab:
            return {Qt::Key_Tab, {}, false};
        case kVkReturn:
            return {Qt::Key_Return, "\r", false};
        case kVkShift:
            return {Qt::Key_Shift, {}, false};
        case kVkControl:
            return {Qt::Key_Control, {}, false};
        case kVkMenu:
            return {Qt::Key_Alt, {}, false};
        case kVkCapital:
            return {Qt::Key_CapsLock, {}, false};
        case kVkEscape:
            return {Qt::Key_Escape, {}, false};
        case kVkSpace:
            return {Qt::Key_Space, " ", false};
        case 33:
            return {Qt::Key_PageUp, {}, false};
        case 34:
            return {Qt::Key_PageDown, {}, false};
        case 37:
            return {Qt::Key_Left, {}, false};
        case 38:
            return {Qt::Key_Up, {}, false};
        case 39:
            return {Qt::Key_Right, {}, false};
        case 40:
            return {Qt::Key_Down, {}, false};
        case 45:
            return {Qt::Key_Insert, {}, false};
        case 46:
            return {Qt::Key_Delete, {}, false};
        case 106:
            return {Qt::Key_Asterisk, "*", true};
        case 107:
            return {Qt::Key_Plus, "+", true};
        case 109:
            return {Qt::Key_Minus, "-", true};
        case 110:
            return {Qt::Key_Comma, ",", true};
        case 111:
            return {Qt::Key_Slash, "/", true};
        default:
            break;
    }
    if (vk >= 112 && vk <= 123) return {Qt::Key_F1 + (vk - 112), {}, false};
    for (const auto& row : FloatingRows())
        for (const TLayoutKey& k : row)
            if (k.vk == vk) {
                if (russian && k.russian) return {vk, From1251(k.russian).toLower(), false};
                if (shift && k.shifted) return {vk, QString(QChar(k.shifted)), false};
                return {vk, QString::fromUtf8(k.caption), false};
            }
    return {};
}

TKeyBoardFrm::TKeyBoardFrm(int kind, QWidget* parent, bool runThread)
    : QWidget(parent,
              kind == kFloating ? Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus : Qt::Widget),
      kind_(kind)
{
    setObjectName("KeyBoardFrm");
    setFocusPolicy(Qt::NoFocus);
    if (kind == kFloating) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        BuildFloating();
    } else {
        BuildPad();
    }
    queue_.OnInject = [this](const TKeyEvent& e) {
        // From the key-press thread: the main thread delivers it.
        QPointer<TKeyBoardFrm> self(this);
        QMetaObject::invokeMethod(
            qApp,
            [self, e] {
                if (self) self->Inject(e);
            },
            Qt::QueuedConnection);
    };
    queue_.OnClose = [this] {
        QPointer<TKeyBoardFrm> self(this);
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) self->close();
            },
            Qt::QueuedConnection);
    };
    queue_.OnDropped = [this](const TKeyEvent& e) {
        ++dropped_;
        core::Log(2, "VKeyBoard", "Нажатие клавиши " + std::to_string(e.vk) + " пропущено: очередь полна");
        QApplication::beep();
    };
    if (runThread) thread_ = std::thread([this] { RunThread(); });
}

TKeyBoardFrm::~TKeyBoardFrm()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TKeyBoardFrm::RunThread()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        lock.unlock();
        try {
            queue_.Step();
        } catch (const std::exception& e) {
            core::Log(2, "VKeyBoard [keyPressThread.Execute]", std::string("except: ") + e.what());
        }
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(TKeyQueue::kStepMs), [this] { return stop_; });
    }
}

::ui::TNRTouchButton* TKeyBoardFrm::AddKey(QWidget* row, const std::string& name, const QString& caption, int width)
{
    auto* b = new ::ui::TNRTouchButton(row);
    b->setObjectName(QString::fromStdString(name));
    b->setFocusPolicy(Qt::NoFocus);
    b->SetCaption(caption.toStdString());
    b->setMinimumSize(width, 52);
    b->Animated = false;
    keys_[name] = b;
    if (auto key = ParseKeyName(name)) {
        const int vk = key->vk;
        connect(b, &::ui::TNRTouchButton::clicked, this, [this, vk] {
            handler_.KeyClicked(vk);
            if (vk == kVkShift) Relabel();
            else if (vk == kVkControl || vk == kVkMenu || vk == kVkCapital) ShowModifierStates();
        });
    }
    row->layout()->addWidget(b);
    return b;
}

void TKeyBoardFrm::BuildFloating()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QWidget(this);
    top->setObjectName("TopStrip");
    auto* topLayout = new QHBoxLayout(top);
    topLayout->addStretch();
    auto* service = new ::ui::TNRTouchButton(top);
    service->setObjectName("ServiceBtn");
    service->SetCaption("Свернуть");
    service->setFocusPolicy(Qt::NoFocus);
    service->setMinimumSize(110, 40);
    connect(service, &::ui::TNRTouchButton::clicked, this, [this] { SetMinimised(!minimised_); });
    auto* close = new ::ui::TNRTouchButton(top);
    close->setObjectName("CloseBtn");
    close->SetCaption("X");
    close->setFocusPolicy(Qt::NoFocus);
    close->setMinimumSize(40, 40);
    // After the keys already queued.
    connect(close, &::ui::TNRTouchButton::clicked, this,
            [this] { queue_.AddKeyEvent(kCloseKeyboardCode, true, true); });
    topLayout->addWidget(service);
    topLayout->addWidget(close);
    layout->addWidget(top);
    auto* page = new QWidget(this);
    page->setObjectName("KeyPage");
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setSpacing(1);
    for (const auto& r : FloatingRows()) {
        auto* row = new QWidget(page);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(1);
        for (const TLayoutKey& k : r) {
            AddKey(row, KeyName(k), QString::fromUtf8(k.caption), k.width);
            if (k.vk == 18) {
                auto* ru = new ::ui::TNRTouchButton(row);
                ru->setObjectName("LangBtnRu");
                ru->SetCaption("RU");
                ru->setFocusPolicy(Qt::NoFocus);
                ru->setMinimumSize(60, 52);
                connect(ru, &::ui::TNRTouchButton::clicked, this, [this] { SetRussian(true); });
                rowLayout->addWidget(ru);
            }
            if (k.vk == 32) {
                auto* en = new ::ui::TNRTouchButton(row);
                en->setObjectName("LangBtnEn");
                en->SetCaption("EN");
                en->setFocusPolicy(Qt::NoFocus);
                en->setMinimumSize(60, 52);
                connect(en, &::ui::TNRTouchButton::clicked, this, [this] { SetRussian(false); });
                rowLayout->addWidget(en);
            }
        }
        pageLayout->addWidget(row);
    }
    layout->addWidget(page);
    // The design's look: white keys, bold red text, red outline.
    for (auto& [name, b] : keys_) {
        b->SetForeColor(0xFFFFFF);
        b->SetFontColor(0x0000FF);
        b->SetOutlineColor(0x0000FF);
        b->SetOutlineWidth(3);
    }
    resize(784, 356);
}

void TKeyBoardFrm::BuildPad()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    // The pad page.
    auto* pad = new QWidget(pages_);
    pad->setObjectName("PumpTouchEntryTab");
    auto* padLayout = new QVBoxLayout(pad);
    padLayout->setContentsMargins(0, 0, 0, 0);
    padLayout->setSpacing(1);
    auto addPlain = [](QWidget* row, const char* name, const char* caption) {
        auto* b = new ::ui::TNRTouchButton(row);
        b->setObjectName(name);
        b->SetCaption(caption);
        b->setFocusPolicy(Qt::NoFocus);
        b->Animated = false;
        b->setMinimumSize(60, 40);
        row->layout()->addWidget(b);
        return b;
    };
    auto strip = [pad](const char* name) {
        auto* w = new QWidget(pad);
        w->setObjectName(name);
        new QHBoxLayout(w);
        w->layout()->setContentsMargins(0, 0, 0, 0);
        w->layout()->setSpacing(1);
        return w;
    };
    // The strip above the pad: "/", "*", "-", or after a swipe over it the
    // full keyboard and TAB in the same place.
    charStrip_ = strip("NumPadCharactersPnl");
    AddKey(charStrip_, "Vk_111", "/", 60);
    AddKey(charStrip_, "Vk_106", "*", 60);
    AddKey(charStrip_, "Vk_109", "-", 60);
    padLayout->addWidget(charStrip_);
    padRows_.push_back(charStrip_);
    switchStrip_ = strip("TopSwitchPnl");
    connect(addPlain(switchStrip_, "keyboardBtn3", "Клав."), &::ui::TNRTouchButton::clicked, this,
            [this] { OpenFloatingKeyboard(host_); });
    AddKey(switchStrip_, "Vk_009", "TAB", 60);
    switchStrip_->hide();
    padLayout->addWidget(switchStrip_);
    padRows_.push_back(switchStrip_);
    // Full tank, fact and Alt+Enter at the top of the pad; the dose
    // transfer in their place while the view offers it.
    auto* ex = new QWidget(pad);
    ex->setObjectName("PumpExEntryPnl");
    new QHBoxLayout(ex);
    ex->layout()->setContentsMargins(0, 0, 0, 0);
    connect(addPlain(ex, "AltEnterBtn", "Alt+Enter"), &::ui::TNRTouchButton::clicked, this, [this] {
        handler_.Queue({{kVkMenu, false, true}, {kVkReturn, true, true}, {kVkMenu, true, false}});
    });
    connect(addPlain(ex, "FullTankBtn", "ПБ"), &::ui::TNRTouchButton::clicked, this, [this] {
        handler_.Queue({{kVkControl, false, true}, {kVkReturn, true, true}, {kVkControl, true, false}});
    });
    connect(addPlain(ex, "FactBtn", "ПФ"), &::ui::TNRTouchButton::clicked, this, [this] {
        handler_.Queue({{110, false, true}, {kVkReturn, true, true}, {110, true, false}});
    });
    connect(addPlain(ex, "changeOverBtn", "Перенос дозы"), &::ui::TNRTouchButton::clicked, this,
            [this] { SwitchTo(8); });
    padLayout->addWidget(ex);
    padRows_.push_back(ex);
    // The shop pad's "+", "-" and "*" in the same place.
    auto* shopEx = new QWidget(pad);
    shopEx->setObjectName("MagExEntryPnl");
    new QHBoxLayout(shopEx);
    shopEx->layout()->setContentsMargins(0, 0, 0, 0);
    AddKey(shopEx, "MagVk_107", "+", 60);
    AddKey(shopEx, "MagVk_109", "-", 60);
    AddKey(shopEx, "MagVk_106", "*", 60);
    padLayout->addWidget(shopEx);
    padRows_.push_back(shopEx);
    int padRow = 0;
    for (const auto& r : PadRows()) {
        auto* row = new QWidget(pad);
        row->setObjectName(QString("PumpEntryRow%1").arg(++padRow));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(1);
        for (const TLayoutKey& k : r) AddKey(row, KeyName(k), QString::fromUtf8(k.caption), k.width);
        padLayout->addWidget(row);
        padRows_.push_back(row);
    }
    auto* functions = new QWidget(pad);
    functions->setObjectName("RudFuncPnl");
    new QHBoxLayout(functions);
    functions->layout()->setContentsMargins(0, 0, 0, 0);
    connect(addPlain(functions, "DoseSelBtn", "Доза"), &::ui::TNRTouchButton::clicked, this,
            [this] { QuickListClicked(false); });
    connect(addPlain(functions, "CostSelBtn", "Сумма"), &::ui::TNRTouchButton::clicked, this,
            [this] { QuickListClicked(true); });
    connect(addPlain(functions, "ShowMagBtn", "Магазин"), &::ui::TNRTouchButton::clicked, this,
            [this] { ShopKeyClicked(); });
    padLayout->addWidget(functions);
    padRows_.push_back(functions);
    // The ware group shortcuts (hidden until the settings turn them on).
    auto* shortcuts = new QWidget(pad);
    shortcuts->setObjectName("MagShortcutPnl");
    new QHBoxLayout(shortcuts);
    shortcuts->layout()->setContentsMargins(0, 0, 0, 0);
    for (const char* name : {"ShortcutBtn1", "ShortcutBtn2", "ShortcutBtn3"}) {
        ::ui::TNRTouchButton* b = addPlain(shortcuts, name, "");
        connect(b, &::ui::TNRTouchButton::clicked, this, [this, b] {
            if (b->Tag != 0 && host_) host_->StartWareGroupSale(b->Tag);
        });
    }
    shortcuts->hide();
    padLayout->addWidget(shortcuts);
    padRows_.push_back(shortcuts);
    // Without an active view the arrows move among the pump views; their
    // two rows count as two of the page's.
    auto* arrows = new QWidget(pad);
    arrows->setObjectName("PumpArrowsPnl");
    auto* arrowRows = new QVBoxLayout(arrows);
    arrowRows->setContentsMargins(0, 0, 0, 0);
    arrowRows->setSpacing(1);
    for (const auto& r : ArrowRows()) {
        auto* row = new QWidget(arrows);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(1);
        for (const TLayoutKey& k : r) AddKey(row, KeyName(k), QString::fromUtf8(k.caption), k.width);
        arrowRows->addWidget(row);
        padRows_.push_back(row);
    }
    arrows->hide();
    padLayout->addWidget(arrows);
    // The shop pad's bottom strip, four rows at the page's bottom: payment
    // type, ware choice, discounts, and the key 192 beside the full
    // keyboard.
    auto* shop = new QWidget(pad);
    shop->setObjectName("MagEntryBottomPnl");
    auto* shopRows = new QVBoxLayout(shop);
    shopRows->setContentsMargins(0, 0, 0, 0);
    shopRows->setSpacing(1);
    std::vector<QWidget*> shopRow;
    for (int i = 0; i < 4; ++i) {
        auto* row = new QWidget(shop);
        new QHBoxLayout(row);
        row->layout()->setContentsMargins(0, 0, 0, 0);
        row->layout()->setSpacing(2);
        shopRows->addWidget(row);
        shopRow.push_back(row);
        padRows_.push_back(row);
    }
    AddKey(shopRow[0], "MagVk_111", "Тип оплаты", 60);
    AddKey(shopRow[1], "MagVk_045", "Выбор товара", 60);
    connect(addPlain(shopRow[2], "DiscountBtn", "Скидки"), &::ui::TNRTouchButton::clicked, this, [this] {
        handler_.Queue({{kVkControl, false, true}, {83, true, true}, {kVkControl, true, false}});
    });
    AddKey(shopRow[3], "Vk_192", "`", 60);
    connect(addPlain(shopRow[3], "MagKeyboardBtn", "Клавиатура"), &::ui::TNRTouchButton::clicked, this,
            [this] { OpenFloatingKeyboard(host_); });
    padLayout->addWidget(shop, 0, Qt::AlignLeft);
    shopStrip_ = shop;
    const bool shopPad = kind_ == kShopPad;
    shopEx->setVisible(shopPad);
    shop->setVisible(shopPad);
    functions->setVisible(!shopPad);
    ex->setVisible(!shopPad);
    if (shopPad) {
        // The pad 4 pixels from the page's top and the strip 4 from its
        // bottom; neither strip above the pad: the shop has its "/" (payment
        // type), "*" and "-" elsewhere.
        padLayout->setContentsMargins(0, 4, 0, 4);
        charStrip_->hide();
        switchStrip_->hide();
        relayout_ = true;
    }
    padPage_ = pad;
    pad->installEventFilter(this);
    pages_->addWidget(pad);

    // The quick list page.
    auto* quick = new QWidget(pages_);
    quick->setObjectName("DoseSellingTab");
    auto* quickLayout = new QVBoxLayout(quick);
    connect(addPlain(quick, "ServiceBtn", ".."), &::ui::TNRTouchButton::clicked, this, [this] { SwitchTo(6); });
    quickList_ = new ::ui::TNRMultiColList(quick);
    quickList_->setObjectName("DoseSellingList");
    quickList_->OnCellClick = [this](::ui::TNRMultiColList&, int index) { QuickCellClicked(index); };
    quickLayout->addWidget(quickList_, 1);
    pages_->addWidget(quick);

    // The dose transfer page.
    auto* transfer = new QWidget(pages_);
    transfer->setObjectName("FuelChangeOverTab");
    auto* transferLayout = new QVBoxLayout(transfer);
    noTransfer_ = new QLabel("Команда не доступна", transfer);
    noTransfer_->setAlignment(Qt::AlignCenter);
    transferLayout->addWidget(noTransfer_);
    transferList_ = new ::ui::TNRMultiColList(transfer);
    transferList_->setObjectName("ChFuelList");
    transferList_->OnCellClick = [this](::ui::TNRMultiColList&, int index) { TransferCellClicked(index); };
    transferLayout->addWidget(transferList_, 1);
    connect(addPlain(transfer, "FuelChOverExitBtn", "Скрыть"), &::ui::TNRTouchButton::clicked, this,
            [this] { SwitchTo(6); });
    pages_->addWidget(transfer);

    Later = [](int ms, std::function<void()> step) { QTimer::singleShot(ms, qApp, std::move(step)); };
    // The swipe on Enter: every key of the pad reports its touches.
    for (auto& [name, b] : keys_) b->installEventFilter(this);
    for (const char* name :
         {"AltEnterBtn", "FullTankBtn", "FactBtn", "changeOverBtn", "DoseSelBtn", "CostSelBtn", "keyboardBtn3"})
        Button(name)->installEventFilter(this);
    // A swipe may start between the strip's keys.
    charStrip_->installEventFilter(this);
    switchStrip_->installEventFilter(this);
    ShowEnterFlag();
    SwitchTo(6);
}

bool TKeyBoardFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == padPage_) {
        // A resize that leaves the shop pad's bottom strip out of place.
        if (event->type() == QEvent::Resize && kind_ == kShopPad) {
            CheckShopPadPlace();
            LayOutShopPad();
        }
        return QWidget::eventFilter(watched, event);
    }
    auto* enter = KeyOf(kVkReturn);
    const bool before = handler_.EnterSendsShiftEnter;
    bool swallow = false;
    auto inTopStrip = [&] {
        auto* w = qobject_cast<QWidget*>(watched);
        for (QWidget* s : {charStrip_, switchStrip_})
            if (w && s && s->isVisible() && (w == s || s->isAncestorOf(w))) return true;
        return false;
    };
    if (event->type() == QEvent::MouseButtonPress) {
        swiped_ = false;
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        enterSwipe_.Press(watched == enter, at.x(), handler_.EnterSendsShiftEnter);
        stripSwipe_.Press(inTopStrip(), at.x(), at.y());
    } else if (event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (enterSwipe_.Move(at.x(), handler_.EnterSendsShiftEnter)) swiped_ = true;
        if (stripSwipe_.Move(at.x(), at.y())) swiped_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        enterSwipe_.Release();
        // A swipe is no tap: it presses neither Enter nor a key of the strip.
        if (stripSwipe_.Release()) {
            ShowTopStrip();
            swallow = true;
        }
        swallow = swallow || (watched == enter && swiped_);
        swiped_ = false;
    }
    if (handler_.EnterSendsShiftEnter != before) ShowEnterFlag();
    return swallow || QWidget::eventFilter(watched, event);
}

void TKeyBoardFrm::ShowTopStrip()
{
    if (!charStrip_ || kind_ == kShopPad) return;
    const bool onSwitch = stripSwipe_.SwitchShown();
    if (charStrip_->isVisibleTo(this) == !onSwitch && switchStrip_->isVisibleTo(this) == onSwitch) return;
    // The two share one place: the page's rows stay as they were.
    charStrip_->setVisible(!onSwitch);
    switchStrip_->setVisible(onSwitch);
}

void TKeyBoardFrm::CheckShopPadPlace()
{
    if (!shopStrip_ || !padPage_) return;
    const QRect strip = shopStrip_->geometry();
    if (ShopPadNeedsRelayout(strip.y() + strip.height(), strip.width(), padPage_->height(), padPage_->width()))
        relayout_ = true;
}

void TKeyBoardFrm::LayOutShopPad()
{
    if (!relayout_ || !shopStrip_ || !padPage_) return;
    relayout_ = false;
    const TShopStripWidths w = ShopStripWidths(padPage_->width());
    shopStrip_->setFixedWidth(w.strip);
    Button("MagKeyboardBtn")->setFixedWidth(w.keyboard);
    Key("Vk_192")->setFixedWidth(w.key192);
    padPage_->layout()->activate();
}

void TKeyBoardFrm::ShowEnterFlag()
{
    auto* enter = KeyOf(kVkReturn);
    if (!enter) return;
    // Yellow while Enter sends Shift+Enter, the green outline otherwise.
    enter->SetOutlineColor(handler_.EnterSendsShiftEnter ? 0x00FFFF : 0x00FF00);
    enter->SetFontColor(handler_.EnterSendsShiftEnter ? 0x00FFFF : enterText_);
}

::ui::TNRTouchButton* TKeyBoardFrm::Button(const char* objectName) const
{
    return findChild<::ui::TNRTouchButton*>(objectName);
}

void TKeyBoardFrm::SetColours(const TPanelButtonColours& colours, bool doseTransferDisabled)
{
    for (::ui::TNRTouchButton* b : findChildren<::ui::TNRTouchButton*>()) {
        const TButtonLook look =
            ButtonLook(colours, PadButtonRole(b->objectName().toStdString(), doseTransferDisabled));
        b->SetFontColor(look.font);
        b->SetOutlineColor(look.outline);
        if (look.outlineWidth) b->SetOutlineWidth(look.outlineWidth);
        b->SetBackColor(look.back);
        b->SetForeColor(look.face);
        b->SetFillStyle(look.fillStyle == 0 ? Qt::SolidPattern : Qt::BDiagPattern);
    }
    enterText_ = colours.text;
    ShowEnterFlag();
}

void TKeyBoardFrm::SetQuickLists(std::vector<std::string> doses, std::vector<std::string> sums)
{
    doses_ = std::move(doses);
    sums_ = std::move(sums);
    filledWith_.clear();
    // A list without cells has no key.
    if (auto* b = Button("DoseSelBtn")) b->setVisible(!doses_.empty());
    if (auto* b = Button("CostSelBtn")) b->setVisible(!sums_.empty());
}

void TKeyBoardFrm::SetShortcuts(bool show, const std::vector<std::pair<int, std::string>>& groups)
{
    QWidget* strip = findChild<QWidget*>("MagShortcutPnl");
    if (!strip) return;
    std::size_t next = 0;
    for (const char* name : {"ShortcutBtn1", "ShortcutBtn2", "ShortcutBtn3"}) {
        ::ui::TNRTouchButton* b = Button(name);
        if (!b) continue;
        if (show && next < groups.size()) {
            b->Tag = groups[next].first;
            b->SetCaption(groups[next].second);
            ++next;
        } else {
            // A button without a group is removed for good.
            delete b;
        }
    }
    shortcutsOn_ = show && next > 0;
    strip->setVisible(shortcutsOn_);
    rowHeight_ = 0;
}

void TKeyBoardFrm::SwitchTo(int kind)
{
    if (!pages_) return;
    if (kind_ == kShopPad) {  // the shop pad has one page
        relayout_ = true;
        pages_->setCurrentIndex(0);
        LayOutShopPad();
        return;
    }
    if (kind == 7) {
        kind_ = 7;
        filledWith_ = host_ ? host_->GetEntryField() : std::string("dose");
        quickList_->SetItems(filledWith_ == "cost" ? sums_ : doses_);
        pages_->setCurrentIndex(1);
    } else if (kind == 8) {
        kind_ = 8;
        pages_->setCurrentIndex(2);
        CheckState();
        if (pages_) transferList_->SetCellSize(std::max(1, transferList_->width() - 8), 52);
    } else {
        kind_ = 6;
        pages_->setCurrentIndex(0);
    }
}

void TKeyBoardFrm::SetShopState(bool finishingSale, bool saleMode, bool discountSupport)
{
    if (auto* b = Button("DiscountBtn")) b->setVisible(ShowsDiscountKey(finishingSale, saleMode, discountSupport));
}

namespace {
QPointer<TKeyBoardFrm>& Floating()
{
    static QPointer<TKeyBoardFrm> keyboard;
    return keyboard;
}
}  // namespace

TKeyBoardFrm* OpenFloatingKeyboard(IKeyboardHost* host)
{
    // One floating keyboard: the old one goes first.
    if (Floating()) delete Floating().data();
    auto* kb = new TKeyBoardFrm(TKeyBoardFrm::kFloating);
    kb->setAttribute(Qt::WA_DeleteOnClose);
    kb->setWindowOpacity(155 / 255.0);
    if (host) {
        // Where this workstation's operator left it, minimised or not.
        const TKeyboardPosition place = host->FloatingKeyboardPlace();
        kb->move(place.left, place.top);
        kb->SetMinimised(place.minimised);
        kb->OnMoved = [host](int left, int top) { host->FloatingKeyboardMoved(left, top); };
    }
    Floating() = kb;
    kb->show();
    return kb;
}

TKeyBoardFrm* FloatingKeyboard() { return Floating().data(); }

void TKeyBoardFrm::CheckState()
{
    if (!pages_) return;
    int state = 0;
    bool free = false;
    double dispensed = 0;
    const bool hasView = host_ && host_->GetActivePumpView(state, free, dispensed);
    const TPadCaptions captions = PadCaptions(host_ && host_->PumpViewIsActiveForm(), hasView, state, free);
    if (host_ && kind_ != kShopPad) ApplyStrips(hasView, state);
    ShowTopStrip();
    ApplyRowHeight();
    if (auto* enter = KeyOf(kVkReturn); enter && enter->Caption() != captions.enter) enter->SetCaption(captions.enter);
    if (auto* cancel = KeyOf(kVkEscape); cancel && cancel->Caption() != captions.cancel)
        cancel->SetCaption(captions.cancel);
    if (kind_ == kShopPad) {
        CheckShopPadPlace();
        LayOutShopPad();
        return;
    }
    const bool transfer = hasView && OffersDoseTransfer(state, dispensed);
    for (const char* name : {"AltEnterBtn", "FullTankBtn", "FactBtn"}) Button(name)->setVisible(!transfer);
    // A full tank without a deposit is an option of the station.
    if (!core::EnableFullTankWithoutDeposit()) Button("FullTankBtn")->hide();
    Button("changeOverBtn")->setVisible(transfer);
    Button("AltEnterBtn")->parentWidget()->setVisible(hasView && host_ && !host_->HasNoPumpViews());
    if (kind_ == 7 && host_ && host_->GetEntryField() != filledWith_) SwitchTo(7);
    if (kind_ == 8) {
        if (!transfer) {
            SwitchTo(6);
            return;
        }
        transferList_->SetItems(host_->FillTransferTargets());
        transferList_->setVisible(!transferList_->Items().empty());
        noTransfer_->setVisible(transferList_->Items().empty());
    }
}

void TKeyBoardFrm::ApplyStrips(bool hasView, int viewState)
{
    QWidget* functions = findChild<QWidget*>("RudFuncPnl");
    QWidget* shortcuts = findChild<QWidget*>("MagShortcutPnl");
    QWidget* arrows = findChild<QWidget*>("PumpArrowsPnl");
    if (!functions || !shortcuts || !arrows) return;
    const TPadStrips strips =
        PadStrips({hasView, viewState, host_->HasNoPumpViews(), host_->ShiftOpen(), shortcutsOn_});
    Button("DoseSelBtn")->setVisible(!doses_.empty());
    Button("CostSelBtn")->setVisible(!sums_.empty());
    Button("ShowMagBtn")->setVisible(host_->ShopStorageReady());
    if (functions->isVisibleTo(this) != strips.functions || shortcuts->isVisibleTo(this) != strips.shortcuts ||
        arrows->isVisibleTo(this) != strips.arrows) {
        functions->setVisible(strips.functions);
        shortcuts->setVisible(strips.shortcuts);
        arrows->setVisible(strips.arrows);
        // Another set of rows shares the page.
        rowHeight_ = 0;
    }
}

void TKeyBoardFrm::QuickListClicked(bool cost)
{
    if (!host_) return;
    int state = 0;
    bool free = false;
    double dispensed = 0;
    const bool hasView = host_->GetActivePumpView(state, free, dispensed);
    QWidget* display = cost ? host_->GetCostDisplay() : host_->GetDoseDisplay();
    if (!display || !QuickListOpens(hasView, state)) return;
    // A touch on the display starts that entry on the view, as a tap of
    // the operator's would.
    const QPointF at(1, 1);
    QCoreApplication::postEvent(display, new QMouseEvent(QEvent::MouseButtonPress, at, display->mapToGlobal(at),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(display, new QMouseEvent(QEvent::MouseButtonRelease, at, display->mapToGlobal(at),
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QCoreApplication::sendPostedEvents(display);
    SwitchTo(7);
}

void TKeyBoardFrm::ShopKeyClicked()
{
    if (!host_) return;
    if (QWidget* view = host_->GetActivePumpViewWidget()) {
        QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, "+"));
        return;
    }
    if (host_->HasNoPumpViews()) host_->ShowWareSell();
}

void TKeyBoardFrm::ApplyRowHeight()
{
    if (padRows_.empty() || pages_->currentIndex() != 0) return;
    int rows = 0;
    for (QWidget* row : padRows_)
        if (row->isVisibleTo(this)) ++rows;
    const int height = PadRowHeight(pages_->height(), rows);
    if (height == rowHeight_) return;
    rowHeight_ = height;
    // Touch buttons keep a little air between the rows.
    for (QWidget* row : padRows_) {
        row->setFixedHeight(height);
        for (auto* b : row->findChildren<::ui::TNRTouchButton*>()) b->setFixedHeight(height - 4);
    }
}

void TKeyBoardFrm::QuickCellClicked(int index)
{
    if (index < 0 || index >= static_cast<int>(quickList_->Items().size())) return;
    handler_.Queue(QuickListKeys(quickList_->Items()[static_cast<std::size_t>(index)]));
    SwitchTo(6);
}

void TKeyBoardFrm::TransferCellClicked(int index)
{
    if (index < 0 || index >= static_cast<int>(transferList_->Items().size())) return;
    const std::string& cell = transferList_->Items()[static_cast<std::size_t>(index)];
    const int point = std::atoi(cell.substr(0, cell.find(':')).c_str());
    std::vector<TKeyEvent> keys = TransferKeys(point);
    // Backspace first; the point's key once the view has taken it.
    handler_.Queue({keys.front()});
    keys.erase(keys.begin());
    QPointer<TKeyBoardFrm> self(this);
    Later(500, [self, keys] {
        if (self) self->handler_.Queue(keys);
    });
    SwitchTo(6);
}

::ui::TNRTouchButton* TKeyBoardFrm::Key(const std::string& name) const
{
    const auto it = keys_.find(name);
    return it == keys_.end() ? nullptr : it->second;
}

::ui::TNRTouchButton* TKeyBoardFrm::KeyOf(int vk) const
{
    // The pad's own key before a strip's key of the same code ("MagVk_111").
    ::ui::TNRTouchButton* other = nullptr;
    for (const auto& [name, b] : keys_)
        if (auto k = ParseKeyName(name); k && k->vk == vk) {
            if (name.rfind("Vk_", 0) == 0) return b;
            if (!other) other = b;
        }
    return other;
}

void TKeyBoardFrm::SetRussian(bool russian)
{
    russian_ = russian;
    if (auto* ru = findChild<::ui::TNRTouchButton*>("LangBtnRu")) ru->SetOutlineColor(russian ? 0x008000 : 0x0000FF);
    if (auto* en = findChild<::ui::TNRTouchButton*>("LangBtnEn")) en->SetOutlineColor(russian ? 0x0000FF : 0x008000);
    Relabel();
}

void TKeyBoardFrm::Relabel()
{
    for (auto& [name, b] : keys_) {
        const auto key = ParseKeyName(name);
        if (!key) continue;
        if (const auto caption = KeyCaption(*key, russian_, handler_.ShiftDown())) b->SetCaption(*caption);
    }
    ShowModifierStates();
}

void TKeyBoardFrm::ShowModifierStates()
{
    if (kind_ != kFloating) return;
    for (auto& [name, b] : keys_) {
        const auto key = ParseKeyName(name);
        if (!key) continue;
        const int vk = key->vk;
        if (vk != kVkShift && vk != kVkControl && vk != kVkMenu && vk != kVkCapital) continue;
        // Shift, Ctrl and Alt while held, Caps Lock while on: green; else
        // the white face with the red outline.
        const bool on = vk == kVkCapital ? handler_.CapsOn() : handler_.IsDown(vk);
        b->SetForeColor(on ? 0x008000 : 0xFFFFFF);
        if (!on) b->SetOutlineColor(0x0000FF);
    }
}

void TKeyBoardFrm::Inject(const TKeyEvent& e)
{
    auto modifier = [](int vk) -> Qt::KeyboardModifier {
        switch (vk) {
            case kVkShift:
                return Qt::ShiftModifier;
            case kVkControl:
                return Qt::ControlModifier;
            case kVkMenu:
                return Qt::AltModifier;
            default:
                return Qt::NoModifier;
        }
    };
    const TQtKey k = VkToQtKey(e.vk, modifiers_ & Qt::ShiftModifier, russian_, handler_.CapsOn());
    if (!k.key) return;
    QWidget* target = QApplication::focusWidget();
    if (e.press) {
        modifiers_ |= modifier(e.vk);
        if (target) {
            const Qt::KeyboardModifiers m = modifiers_ | (k.keypad ? Qt::KeypadModifier : Qt::NoModifier);
            QKeyEvent press(QEvent::KeyPress, k.key, m, k.text);
            QApplication::sendEvent(target, &press);
        }
    }
    if (e.release) {
        modifiers_ &= ~modifier(e.vk);
        target = QApplication::focusWidget();
        if (target) {
            const Qt::KeyboardModifiers m = modifiers_ | (k.keypad ? Qt::KeypadModifier : Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, k.key, m, k.text);
            QApplication::sendEvent(target, &release);
        }
    }
}

void TKeyBoardFrm::SetMinimised(bool minimised)
{
    auto* service = Button("ServiceBtn");
    QWidget* keys = findChild<QWidget*>("KeyPage");
    if (kind_ != kFloating || !service || !keys) return;
    minimised_ = minimised;
    service->SetCaption(minimised_ ? "Развернуть" : "Свернуть");
    keys->setVisible(!minimised_);
    adjustSize();
}

void TKeyBoardFrm::mousePressEvent(QMouseEvent* e)
{
    if (kind_ != kFloating || e->button() != Qt::LeftButton) return;
    dragging_ = true;
    dragFrom_ = e->globalPosition().toPoint();
}

void TKeyBoardFrm::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_) return;
    const QPoint at = e->globalPosition().toPoint();
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
    const TDragResult r = DragKeyboard(x(), y(), width(), height(), dragFrom_.x(), dragFrom_.y(), at.x(), at.y(),
                                       screen.x(), screen.y(), screen.width(), screen.height());
    if (!r.moved) return;
    move(r.left, r.top);
    dragFrom_ = at;
    moved_ = true;
}

void TKeyBoardFrm::mouseReleaseEvent(QMouseEvent*)
{
    if (dragging_ && moved_ && OnMoved) OnMoved(x(), y());
    dragging_ = false;
    moved_ = false;
}

}  // namespace station::ui
