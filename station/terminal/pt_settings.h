// The self-service terminal's tuning without a rebuild: its behaviour from
// nrpt.ini (key=value lines), its look and fixed texts from nrptui.ini
// (sections "Style" and "Strings"; a ".default" copy of the built-in values
// is written at every start so an operator can copy entries from it). Both
// files are 1251 on disk. Also the pure geometry every screen shares
// (placing a block in a panel, a grid of buttons) and the count-down text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace station::terminal {

// Time-out classes of the screens and messages.
enum TPtTimeout : std::uint8_t { kTimeoutShort = 0, kTimeoutVeryShort = 1, kTimeoutMedium = 2, kTimeoutLong = 3 };

struct TPtParams {
    std::int32_t VeryShortTimeout = 5;
    std::int32_t ShortTimeout = 10;
    std::int32_t MediumTimeout = 30;
    std::int32_t LongTimeout = 120;
    std::int32_t AdvanceExpirationDays = 30;
    // No built-in service PIN: a role without its PIN set cannot be entered.
    std::optional<std::int32_t> ServiceModeAdminPin;
    std::optional<std::int32_t> ServiceModeOperatorPin;
    std::int32_t AdvancePaymentCouponCode = 1000;
    std::string EcrOperatorName = "Платежный терминал";
    std::string EcrOperatorINN;
    std::int32_t BillsThresholdToWarning = 1300;
    std::int32_t UseTickets = 0;  // 0..3
    std::int32_t OutputStallSeconds = 120;
    bool AllowFuelSelection = false;
    std::int32_t TiFinalTimeout = 20000;  // ms, at least 5000
    std::int32_t TiRbtTimeout = 5000;     // ms, at least 2000
    bool EnableVoice = false;
    std::int32_t VoiceType = 0;
    std::int32_t SecondsBetweenCritTempWarnings = 15;
    // The receipt code key, 16 hexadecimal digits; none: the built-in one.
    std::optional<std::uint64_t> ReceiptCodeKey;

    // Defaults, then the keys of the file when it exists.
    void Load(const std::string& path);
    // The same from the file's bytes (1251).
    void LoadText(const std::string& bytes);
    // Milliseconds of a time-out class; "unsupported timeout type" for others.
    std::int32_t Timeout(std::uint8_t timeoutClass) const;
    std::int32_t DefaultTimeout() const { return Timeout(kTimeoutMedium); }
};

// Windows colour values: low byte red. kClNone is "the control's own colour".
inline constexpr std::uint32_t kClNone = 0x1FFFFFFF;
inline constexpr std::uint32_t kClRed = 0x0000FF;
inline constexpr std::uint32_t kClWhite = 0xFFFFFF;
inline constexpr std::uint32_t kClBlack = 0x000000;
inline constexpr std::uint32_t kClYellow = 0x00FFFF;
inline constexpr std::uint32_t kClSilver = 0xC0C0C0;
inline constexpr std::uint32_t kClGray = 0x808080;
// Font style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
inline constexpr std::int32_t kFontBold = 1;

struct TPtButtonVisualStyle {
    std::uint32_t Color = kClNone;
    std::uint32_t TextColor = kClNone;
    std::uint32_t OutlineColor = kClNone;
    std::uint32_t DisabledColor = kClSilver;
    std::uint32_t DisabledTextColor = kClGray;
    std::uint32_t DisabledOutlineColor = kClGray;
    std::int32_t CornerRadius = 30;
    std::int32_t OutlineWidth = 7;
};

// The colours a button is painted with once "none" is resolved.
struct TPtButtonColors {
    std::uint32_t face = 0, text = 0, outline = 0, disabledFace = 0, disabledText = 0, disabledOutline = 0;
};

struct TPtVisualStyle {
    std::string BackgroundImage;
    std::string FontName = "Segoe UI";
    std::int32_t FontSize = 26;
    std::int32_t FontStyle = kFontBold;
    std::int32_t CaptionHeight = 100;
    std::int32_t CaptionFontSize = 52;
    std::uint32_t CaptionTextColor = kClRed;
    std::int32_t SubCaptionFontSize = 44;
    std::int32_t SubCaptionHeight = 70;
    std::int32_t FooterHeight = 0;
    std::uint32_t Color = kClWhite;
    std::uint32_t TextColor = kClRed;
    std::uint32_t InfoTextColor = kClRed;
    std::uint32_t TextDisplayBorderColor = kClRed;
    std::int32_t TextDisplayBorderWidth = 3;
    std::int32_t TextDisplayFontSize = 48;
    std::int32_t TextDisplayWidth = 400;
    std::int32_t TextDisplayHeight = 92;
    std::int32_t NumericButtonFontSize = 48;
    std::int32_t NumericButtonSpacing = 16;
    TPtButtonVisualStyle ButtonStyle;
    std::int32_t Spacing = 26;
    std::int32_t FuelingPointButtonWidth = 330;
    std::int32_t FuelingPointButtonHeight = 330;
    std::int32_t FuelingPointButtonsPerRow = 3;
    std::int32_t FuelingPointButtonFontSize = 100;
    std::int32_t FuelButtonWidth = 350;
    std::int32_t FuelButtonHeight = 100;
    std::int32_t FuelButtonsPerRow = 1;
    std::int32_t ListItemButtonWidth = 850;
    std::int32_t PaymentMethodButtonWidth = 340;
    std::int32_t PaymentMethodButtonHeight = 100;
    std::int32_t PaymentMethodButtonsPerRow = 1;
    std::int32_t NumericButtonSize = 120;
    std::int32_t DialogButtonWidth = 320;
    std::int32_t DialogButtonHeight = 100;
    std::int32_t ServiceButtonWidth = 400;
    std::int32_t ServiceButtonHeight = 130;
    std::int32_t ServiceButtonsPerRow = 2;
    std::int32_t CharButtonSize = 100;
    std::int32_t CharButtonsPerRow = 10;
    std::int32_t BottomPaneHeight = 40;
    std::int32_t BottomTextFontSize = 25;
    std::uint32_t BottomTextColor = kClRed;
    std::int32_t TimerTextFontSize = 25;
    std::uint32_t TimerTextColor = kClRed;

    // The built-in values: small for the "stdres" switch or a work area at
    // most 1024 pixels wide.
    static TPtVisualStyle Defaults(bool small);

    // Every value under its property name ("ButtonStyle.<name>" for the
    // button part), in declaration order.
    void SaveToIni(const std::string& path, const std::string& section) const;
    // Nothing when the file does not exist; otherwise back to the defaults
    // of that size, then the section's keys in file order. Keys naming no
    // property are logged (tag "PT") and skipped; a value that is not a
    // number for a numeric property raises and ends the loading.
    void LoadFromIni(const std::string& path, const std::string& section, bool small);

    TPtButtonColors ResolveButtonColors() const;
};

struct TPtStrs {
    std::string BottomText;
    std::string BackText = "<< Назад";
    std::string FuelingPointN = "ТРК №";
    std::string FuelingPointBusyFmt = "ТРК №%d занята.\r\nЕсли ТРК занята Вашим заказом,\r\nто отсканируйте чек продажи для авторизации";
    std::string FuelingStartedTitleText = "Можете заправляться";
    std::string FuelingStartedText =
        "Не забудьте взять чек!\r\nБез чека вы не сможете произвести возврат в случае необходимости.";
    std::string SelectPaymentMethodTitleText = "Выберите метод оплаты";
    std::string RemainsCanBeUsedByAdvancePaymentSelection = "Остаток суммы можно использовать выбрав тип оплаты \"Чек\"";
    std::string ServiceTitleText = "Сервисное обслуживание";
    std::string ProductPricesTitleText = "Цены НП";
    std::string TankSelectionTitleText = "Резервуары НП";
    std::string DevicesDiagnosticsTitleText = "Диагностика терминала";
    std::string StartButtonCaption = "Далее >>";
    std::string CritTemperatureWarningTitleText = "КРИТИЧЕСКАЯ ТЕМПЕРАТУРА!";

    // Line breaks are written as two backslashes.
    void SaveToIni(const std::string& path, const std::string& section) const;
    // Only when the file exists; a non-empty value replaces a text, two
    // backslashes turning back into a line break.
    void LoadFromIni(const std::string& path, const std::string& section);
};

// The terminal's one set of settings, made with defaults at start.
TPtParams& PtParams();
TPtVisualStyle& PtStyle();
TPtStrs& PtStrs();

// ---- geometry ----
struct TPtPoint {
    std::int32_t left = 0, top = 0;
    bool operator==(const TPtPoint&) const = default;
};
struct TPtRect {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TPtRect&) const = default;
};

// Where a block of width × height goes in a panel by alignment (0 left,
// 1 right, 2 top, 3 bottom, 4 centre, 6 bottom-left, 7 top-right, 8
// bottom-right, others top-left); a negative margin is the style's Spacing.
// The block is kept inside the panel and never at a negative place.
TPtPoint PlaceInPanel(std::int32_t panelWidth, std::int32_t panelHeight, std::int32_t width, std::int32_t height,
                      std::int32_t margin, std::int32_t alignment, std::int32_t spacing);

// The rectangles of count buttons in rows of perRow (0 or more than count:
// one row) centred across the panel; a negative top centres the block
// vertically. A short last row starts at the block's left edge.
std::vector<TPtRect> ButtonGrid(std::int32_t panelWidth, std::int32_t panelHeight, std::int32_t count,
                                std::int32_t perRow, std::int32_t top, std::int32_t spacing, std::int32_t height,
                                std::int32_t width);

// The count-down strip's text for the remaining milliseconds (-1: no count).
std::string CountDownText(std::int64_t remainingMs);

}  // namespace station::terminal
