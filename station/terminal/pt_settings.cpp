/*
 * Reads and writes the terminal's settings and computes screen positions. Parameters are reset to
 * defaults and then overwritten key by key, with unusable numbers ignored; the visual style is
 * stricter and raises on them. Style and texts are driven by tables that pair an ini key with a
 * member pointer, so saving and loading go through the same list. The three accessor functions
 * hand out the shared objects that the load methods fill. The geometry and count-down functions at
 * the end depend on their arguments alone.
 */
#include "station/terminal/pt_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/convert/base_helpers.h"
#include "core/base/runtime/log.h"
#include "platform/rtl/text.h"
#include "station/terminal/pt_receipts.h"
#include "core/text/ini_sections.h"
#include "platform/rtl/exceptions.h"

namespace station::terminal {

namespace {

// Parses a whole decimal number and gives no value for anything else, so callers can tell a bad
// entry from 0. Blanks around the number and a trailing carriage return are tolerated; "12a" is
// refused.
std::optional<std::int32_t> DecimalInt(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    // Parsed in 64 bits so that a number outside the 32-bit range, such as 3000000000, can be
    // recognised and refused instead of wrapping.
    std::int64_t v = 0;
    const char* b = s.data();
    // from_chars does not accept a leading plus sign.
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Returns false when the file cannot be opened; an empty file succeeds with empty text. Binary
// mode keeps the bytes as they are on disk for the 1251 parser.
bool ReadBytes(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The ini file at path, or an empty one when it cannot be read.
core::TIniSections LoadOrEmpty(const std::string& path)
{
    core::TIniSections ini;
    core::TIniSections::LoadFile(path, ini);
    return ini;
}

// The search resumes after the inserted text, so a replacement is not itself replaced. The text
// searched for must not be empty, or the loop would not advance past its own insertions.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to)
{
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
    return s;
}

// ---- the style's properties in declaration order ----
enum class TKind { Text, Int, Colour };
// One entry of the style table: the kind tells which of the three member pointers is set, and the
// other two stay null. Code that uses an entry must go by the kind before following a pointer.
struct TStyleProp {
    const char* name;
    TKind kind;
    std::string TPtVisualStyle::*text = nullptr;
    std::int32_t TPtVisualStyle::*integer = nullptr;
    std::uint32_t TPtVisualStyle::*colour = nullptr;
};
// The ini key is made from the member's own name, so renaming a member also renames its key and
// existing files no longer set it.
#define NR_PT_TEXT(n) TStyleProp{#n, TKind::Text, &TPtVisualStyle::n, nullptr, nullptr}
#define NR_PT_INT(n) TStyleProp{#n, TKind::Int, nullptr, &TPtVisualStyle::n, nullptr}
#define NR_PT_COLOUR(n) TStyleProp{#n, TKind::Colour, nullptr, nullptr, &TPtVisualStyle::n}
// ButtonStyle sits between NumericButtonSpacing and Spacing; it is written
// in its place by SaveToIni.
const TStyleProp kStyleProps[] = {
    NR_PT_TEXT(BackgroundImage), NR_PT_TEXT(FontName), NR_PT_INT(FontSize), NR_PT_INT(FontStyle),
    NR_PT_INT(CaptionHeight), NR_PT_INT(CaptionFontSize), NR_PT_COLOUR(CaptionTextColor),
    NR_PT_INT(SubCaptionFontSize), NR_PT_INT(SubCaptionHeight), NR_PT_INT(FooterHeight), NR_PT_COLOUR(Color),
    NR_PT_COLOUR(TextColor), NR_PT_COLOUR(InfoTextColor), NR_PT_COLOUR(TextDisplayBorderColor),
    NR_PT_INT(TextDisplayBorderWidth), NR_PT_INT(TextDisplayFontSize), NR_PT_INT(TextDisplayWidth),
    NR_PT_INT(TextDisplayHeight), NR_PT_INT(NumericButtonFontSize), NR_PT_INT(NumericButtonSpacing),
    NR_PT_INT(Spacing), NR_PT_INT(FuelingPointButtonWidth), NR_PT_INT(FuelingPointButtonHeight),
    NR_PT_INT(FuelingPointButtonsPerRow), NR_PT_INT(FuelingPointButtonFontSize), NR_PT_INT(FuelButtonWidth),
    NR_PT_INT(FuelButtonHeight), NR_PT_INT(FuelButtonsPerRow), NR_PT_INT(ListItemButtonWidth),
    NR_PT_INT(PaymentMethodButtonWidth), NR_PT_INT(PaymentMethodButtonHeight), NR_PT_INT(PaymentMethodButtonsPerRow),
    NR_PT_INT(NumericButtonSize), NR_PT_INT(DialogButtonWidth), NR_PT_INT(DialogButtonHeight),
    NR_PT_INT(ServiceButtonWidth), NR_PT_INT(ServiceButtonHeight), NR_PT_INT(ServiceButtonsPerRow),
    NR_PT_INT(CharButtonSize), NR_PT_INT(CharButtonsPerRow), NR_PT_INT(BottomPaneHeight),
    NR_PT_INT(BottomTextFontSize), NR_PT_COLOUR(BottomTextColor), NR_PT_INT(TimerTextFontSize),
    NR_PT_COLOUR(TimerTextColor),
};
#undef NR_PT_TEXT
#undef NR_PT_INT
#undef NR_PT_COLOUR
// Counted from 0. Adding or removing a table entry above Spacing means changing this number, or
// the button keys are written in another place.
constexpr std::size_t kButtonStyleAfter = 20;  // kStyleProps[20] is Spacing

// One of the two pointers is set in each entry; users test colour first and take integer when it
// is null.
struct TButtonProp {
    const char* name;
    std::uint32_t TPtButtonVisualStyle::*colour = nullptr;
    std::int32_t TPtButtonVisualStyle::*integer = nullptr;
};
const TButtonProp kButtonProps[] = {
    {"Color", &TPtButtonVisualStyle::Color},
    {"TextColor", &TPtButtonVisualStyle::TextColor},
    {"OutlineColor", &TPtButtonVisualStyle::OutlineColor},
    {"DisabledColor", &TPtButtonVisualStyle::DisabledColor},
    {"DisabledTextColor", &TPtButtonVisualStyle::DisabledTextColor},
    {"DisabledOutlineColor", &TPtButtonVisualStyle::DisabledOutlineColor},
    {"CornerRadius", nullptr, &TPtButtonVisualStyle::CornerRadius},
    {"OutlineWidth", nullptr, &TPtButtonVisualStyle::OutlineWidth},
};

// Compares names without regard to case. The size check comes first because std::equal would
// otherwise read past the end of a shorter second name.
bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter for 1251 letters: where char is signed they are negative, and
               // tolower is undefined for such values.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads a style number, first as signed and then as unsigned 32-bit. 2147483664 (0x80000010) does
// not fit the signed range, so the second attempt takes it and returns the same bits as a negative
// number; callers cast it back for a colour. Text that fits neither raises with the key, file and
// value.
std::int32_t NumberOrRaise(const std::string& file, const std::string& key, const std::string& value)
{
    if (std::optional<std::int32_t> v = DecimalInt(value)) return *v;
    // Colours above 0x7FFFFFFF are written as unsigned decimals.
    std::uint32_t u = 0;
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), u);
    if (ec == std::errc() && p == value.data() + value.size() && !value.empty()) return static_cast<std::int32_t>(u);
    throw rtl::Exception("Неправильное значение параметра " + key + " в " + file + ": " + value);
}

// The string properties of the texts in declaration order.
struct TStrProp {
    const char* name;
    std::string TPtStrs::*member;
};
// Both saving and loading walk this table, so a text added to TPtStrs reaches the ini file only
// with an entry here.
const TStrProp kStrProps[] = {
    {"BottomText", &TPtStrs::BottomText},
    {"BackText", &TPtStrs::BackText},
    {"FuelingPointN", &TPtStrs::FuelingPointN},
    {"FuelingPointBusyFmt", &TPtStrs::FuelingPointBusyFmt},
    {"FuelingStartedTitleText", &TPtStrs::FuelingStartedTitleText},
    {"FuelingStartedText", &TPtStrs::FuelingStartedText},
    {"SelectPaymentMethodTitleText", &TPtStrs::SelectPaymentMethodTitleText},
    {"RemainsCanBeUsedByAdvancePaymentSelection", &TPtStrs::RemainsCanBeUsedByAdvancePaymentSelection},
    {"ServiceTitleText", &TPtStrs::ServiceTitleText},
    {"ProductPricesTitleText", &TPtStrs::ProductPricesTitleText},
    {"TankSelectionTitleText", &TPtStrs::TankSelectionTitleText},
    {"DevicesDiagnosticsTitleText", &TPtStrs::DevicesDiagnosticsTitleText},
    {"StartButtonCaption", &TPtStrs::StartButtonCaption},
    {"CritTemperatureWarningTitleText", &TPtStrs::CritTemperatureWarningTitleText},
};

}  // namespace

// ---- parameters ----

void TPtParams::Load(const std::string& path)
{
    std::string bytes;
    // A missing or unreadable file discards values loaded earlier and returns to the defaults,
    // which already meet the minimums enforced at the end of LoadText.
    if (!ReadBytes(path, bytes)) {
        *this = TPtParams();
        return;
    }
    LoadText(bytes);
}

void TPtParams::LoadText(const std::string& bytes)
{
    *this = TPtParams();
    // Key=value lines with no sections: every key lands in the section "".
    const core::TIniSections ini = core::TIniSections::Parse1251(bytes);
    // Looks a key up without regard to case; the first match wins. No value means the key is
    // absent, which differs from a key present with empty text.
    auto text = [&](const char* key) -> std::optional<std::string> {
        for (const auto& [k, v] : ini.Values(""))
            if (SameName(k, key)) return v;
        return std::nullopt;
    };
    // Leaves the default in place when the key is absent or its value is not a number.
    auto integer = [&](const char* key, std::int32_t& field) {
        if (std::optional<std::string> v = text(key))
            if (std::optional<std::int32_t> n = DecimalInt(*v)) field = *n;
    };
    auto boolean = [&](const char* key, bool& field) {
        if (std::optional<std::string> v = text(key)) field = core::StrAsBool(*v);
    };
    // Unlike the other numbers, an unreadable PIN leaves the field without a value, so a mistyped
    // entry closes the role instead of opening it with some default.
    auto pin = [&](const char* key, std::optional<std::int32_t>& field) {
        field.reset();
        if (std::optional<std::string> v = text(key)) field = DecimalInt(*v);
    };
    integer("VeryShortTimeout", VeryShortTimeout);
    integer("ShortTimeout", ShortTimeout);
    integer("MediumTimeout", MediumTimeout);
    integer("LongTimeout", LongTimeout);
    integer("AdvanceExpirationDays", AdvanceExpirationDays);
    pin("ServiceModeAdminPin", ServiceModeAdminPin);
    pin("ServiceModeOperatorPin", ServiceModeOperatorPin);
    integer("AdvancePaymentCouponCode", AdvancePaymentCouponCode);
    // An empty operator name restores the built-in one, while an empty INN below is taken as it
    // is.
    if (std::optional<std::string> v = text("EcrOperatorName")) EcrOperatorName = v->empty() ? "Платежный терминал" : *v;
    if (std::optional<std::string> v = text("EcrOperatorINN")) EcrOperatorINN = *v;
    integer("BillsThresholdToWarning", BillsThresholdToWarning);
    if (std::optional<std::string> v = text("UseTickets")) {
        std::optional<std::int32_t> n = DecimalInt(*v);
        // Accepts both a mode number and a yes/no word: "2" gives 2, and anything that is not a
        // number from 0 to 3 becomes 1 or 0 by its truth value.
        UseTickets = n && *n >= 0 && *n <= 3 ? *n : (core::StrAsBool(*v) ? 1 : 0);
    }
    integer("OutputStallSeconds", OutputStallSeconds);
    boolean("AllowFuelSelection", AllowFuelSelection);
    integer("TiFinalTimeout", TiFinalTimeout);
    integer("TiRbtTimeout", TiRbtTimeout);
    boolean("EnableVoice", EnableVoice);
    integer("VoiceType", VoiceType);
    integer("SecondsBetweenCritTempWarnings", SecondsBetweenCritTempWarnings);
    if (std::optional<std::string> v = text("ReceiptCodeKey")) {
        std::uint64_t key = 0;
        // The field is set only after the key has parsed completely. An empty value silently
        // selects the built-in key, whereas a malformed one does the same with a log line, because
        // the codes would then differ from those of stations using the intended key.
        if (ParseReceiptCodeKey(rtl::text::Trim(*v), key)) ReceiptCodeKey = key;
        else if (!rtl::text::Trim(*v).empty())
            core::Log("PT", "ReceiptCodeKey в nrpt.ini должен состоять из 16 шестнадцатеричных цифр, используется встроенный ключ");
    }
    // Applied after the file's keys so that they hold for configured values too: a TiFinalTimeout
    // of 1000 becomes 5000.
    TiFinalTimeout = std::max(TiFinalTimeout, 5000);
    TiRbtTimeout = std::max(TiRbtTimeout, 2000);
}

std::int32_t TPtParams::Timeout(std::uint8_t timeoutClass) const
{
    // The fields are in seconds and the result in milliseconds, so a ShortTimeout of 10 gives
    // 10000.
    switch (timeoutClass) {
    case kTimeoutShort: return ShortTimeout * 1000;
    case kTimeoutVeryShort: return VeryShortTimeout * 1000;
    case kTimeoutMedium: return MediumTimeout * 1000;
    case kTimeoutLong: return LongTimeout * 1000;
    }
    throw rtl::Exception("unsupported timeout type");
}

// ---- visual style ----

TPtVisualStyle TPtVisualStyle::Defaults(bool small)
{
    // Starts from the member initialisers, which are the large layout. Values not assigned below
    // are common to both sizes, for example SubCaptionHeight and the colours.
    TPtVisualStyle s;
    if (!small) return s;
    s.FontSize = 20;
    s.CaptionHeight = 70;
    s.CaptionFontSize = 36;
    s.SubCaptionFontSize = 30;
    s.FooterHeight = 70;
    s.TextDisplayFontSize = 34;
    s.TextDisplayWidth = 280;
    s.TextDisplayHeight = 64;
    s.NumericButtonFontSize = 36;
    s.NumericButtonSpacing = 12;
    s.Spacing = 16;
    s.FuelingPointButtonWidth = 250;
    s.FuelingPointButtonHeight = 250;
    s.FuelingPointButtonFontSize = 80;
    s.FuelButtonWidth = 245;
    s.FuelButtonHeight = 70;
    s.ListItemButtonWidth = 600;
    s.PaymentMethodButtonWidth = 300;
    s.PaymentMethodButtonHeight = 70;
    s.NumericButtonSize = 86;
    s.DialogButtonWidth = 224;
    s.DialogButtonHeight = 70;
    s.ServiceButtonWidth = 280;
    s.ServiceButtonHeight = 90;
    s.CharButtonSize = 70;
    s.ButtonStyle.OutlineWidth = 5;
    return s;
}

void TPtVisualStyle::SaveToIni(const std::string& path, const std::string& section) const
{
    // The present contents are read first so that other sections of the same file, such as the
    // texts next to the style, are kept when it is saved.
    core::TIniSections ini = LoadOrEmpty(path);
    auto write = [&](const TStyleProp& p) {
        switch (p.kind) {
        case TKind::Text: ini.WriteString(section, p.name, this->*p.text); break;
        case TKind::Int: ini.WriteString(section, p.name, std::to_string(this->*p.integer)); break;
        case TKind::Colour: ini.WriteString(section, p.name, std::to_string(this->*p.colour)); break;
        }
    };
    for (std::size_t i = 0; i < std::size(kStyleProps); ++i) {
        // The button part is written just before Spacing, matching the declaration order. Its keys
        // carry the "ButtonStyle." prefix that LoadFromIni splits off again.
        if (i == kButtonStyleAfter)
            for (const TButtonProp& b : kButtonProps)
                ini.WriteString(section, std::string("ButtonStyle.") + b.name,
                                b.colour ? std::to_string(ButtonStyle.*b.colour)
                                         : std::to_string(ButtonStyle.*b.integer));
        write(kStyleProps[i]);
    }
    ini.SaveFile(path);
}

void TPtVisualStyle::LoadFromIni(const std::string& path, const std::string& section, bool small)
{
    core::TIniSections ini;
    // Returning before the reset keeps the current style when the file cannot be loaded. Once it
    // is loaded, a property without a key takes the default of the given size.
    if (!core::TIniSections::LoadFile(path, ini)) return;
    *this = Defaults(small);
    for (const auto& [key, value] : ini.Values(section)) {
        // "ButtonStyle.Color" splits into "ButtonStyle" and "Color"; without a dot, substr with
        // npos yields the whole key.
        const std::size_t dot = key.find('.');
        const std::string first = key.substr(0, dot);
        if (SameName(first, "ButtonStyle")) {
            // A button key needs exactly one dot: "ButtonStyle" alone and "ButtonStyle.Color.X"
            // are both logged and skipped.
            if (dot == std::string::npos || key.find('.', dot + 1) != std::string::npos) {
                core::Log(core::kLogLevelLog, "PT", "Неправильный составной параметр в " + path + ": " + first);
                continue;
            }
            const std::string second = key.substr(dot + 1);
            const TButtonProp* found = nullptr;
            for (const TButtonProp& b : kButtonProps)
                if (SameName(b.name, second)) found = &b;
            if (!found) {
                core::Log(core::kLogLevelLog, "PT", "Неизвестный компонент составого параметра в " + path + ": " + key);
                continue;
            }
            // If this raises, the defaults and the keys before this one have already been applied;
            // nothing is rolled back.
            const std::int32_t n = NumberOrRaise(path, key, value);
            // The cast restores the unsigned value of a colour that NumberOrRaise returned as a
            // negative number.
            if (found->colour) ButtonStyle.*found->colour = static_cast<std::uint32_t>(n);
            else ButtonStyle.*found->integer = n;
            continue;
        }
        // Only the button style is made of parts; for any other property
        // the first part names it and what follows the dot is not read.
        const TStyleProp* found = nullptr;
        for (const TStyleProp& p : kStyleProps)
            if (SameName(p.name, first)) found = &p;
        if (!found) {
            core::Log(core::kLogLevelLog, "PT", "Неизвестный параметр в " + path + ": " + key);
            continue;
        }
        // Text is stored exactly as the ini parser gives it, without the line break conversion
        // used for TPtStrs.
        switch (found->kind) {
        case TKind::Text: this->*found->text = value; break;
        case TKind::Int: this->*found->integer = NumberOrRaise(path, key, value); break;
        case TKind::Colour: this->*found->colour = static_cast<std::uint32_t>(NumberOrRaise(path, key, value)); break;
        }
    }
}

// Replaces kClNone by a colour to inherit. The disabled face and text are copied without a
// substitute, so a style has to give them real colours.
TPtButtonColors TPtVisualStyle::ResolveButtonColors() const
{
    TPtButtonColors c;
    const TPtButtonVisualStyle& b = ButtonStyle;
    c.face = b.Color == kClNone ? Color : b.Color;
    c.text = b.TextColor == kClNone ? TextColor : b.TextColor;
    // Falls back to the text colour already resolved above, so the text has to come first. With
    // the default style the face is white, and the text and outline are both red.
    c.outline = b.OutlineColor == kClNone ? c.text : b.OutlineColor;
    c.disabledFace = b.DisabledColor;
    c.disabledText = b.DisabledTextColor;
    c.disabledOutline = b.DisabledOutlineColor == kClNone ? b.DisabledTextColor : b.DisabledOutlineColor;
    return c;
}

// ---- texts ----

void TPtStrs::SaveToIni(const std::string& path, const std::string& section) const
{
    core::TIniSections ini = LoadOrEmpty(path);
    for (const TStrProp& p : kStrProps) {
        // The two-character break must be replaced before the single line feed, otherwise a stray
        // carriage return would stay in the value. A lone line feed is written the same way and
        // therefore comes back as a carriage return and line feed.
        std::string v = ReplaceAll(this->*p.member, "\r\n", "\\\\");
        v = ReplaceAll(v, "\n", "\\\\");
        ini.WriteString(section, p.name, v);
    }
    ini.SaveFile(path);
}

void TPtStrs::LoadFromIni(const std::string& path, const std::string& section)
{
    core::TIniSections ini;
    if (!core::TIniSections::LoadFile(path, ini)) return;
    for (const TStrProp& p : kStrProps) {
        // An absent key and an empty value look the same here, and both keep the current text. A
        // text can therefore not be blanked through the file, and nothing is reset to defaults
        // beforehand.
        const std::string v = ini.ReadString(section, p.name);
        if (!v.empty()) this->*p.member = ReplaceAll(v, "\\\\", "\r\n");
    }
}

// The object is created on the first call and lives until the program ends, so the reference may
// be kept; a later load changes the values seen through it. The two functions below work alike.
TPtParams& PtParams()
{
    static TPtParams params;
    return params;
}
TPtVisualStyle& PtStyle()
{
    static TPtVisualStyle style;
    return style;
}
TPtStrs& PtStrs()
{
    static TPtStrs strs;
    return strs;
}

// ---- geometry ----

TPtPoint PlaceInPanel(std::int32_t panelWidth, std::int32_t panelHeight, std::int32_t width, std::int32_t height,
                      std::int32_t margin, std::int32_t alignment, std::int32_t spacing)
{
    if (margin < 0) margin = spacing;
    // Positions measured from the far edges; they turn negative when the block and its margin do
    // not fit, which the limits at the end correct.
    const std::int32_t right = panelWidth - width - margin, bottom = panelHeight - height - margin;
    const std::int32_t cx = (panelWidth - width) / 2, cy = (panelHeight - height) / 2;
    TPtPoint p;
    switch (alignment) {
    case 0: p = {margin, cy}; break;
    case 1: p = {right, cy}; break;
    case 2: p = {cx, margin}; break;
    case 3: p = {cx, bottom}; break;
    case 4: p = {cx, cy}; break;
    case 6: p = {margin, bottom}; break;
    case 7: p = {right, margin}; break;
    case 8: p = {right, bottom}; break;
    // Takes alignment 5 and any unknown value as top-left.
    default: p = {margin, margin}; break;
    }
    // The far edge is handled before the limit at 0, so a block larger than the panel ends at 0
    // and overflows to the right or below. With a panel of 100, a block of 150 and a margin of 10,
    // left goes from 10 to -50 and then to 0.
    if (p.left + width > panelWidth) p.left = panelWidth - width;
    if (p.top + height > panelHeight) p.top = panelHeight - height;
    p.left = std::max(p.left, 0);
    p.top = std::max(p.top, 0);
    return p;
}

std::vector<TPtRect> ButtonGrid(std::int32_t panelWidth, std::int32_t panelHeight, std::int32_t count,
                                std::int32_t perRow, std::int32_t top, std::int32_t spacing, std::int32_t height,
                                std::int32_t width)
{
    std::vector<TPtRect> rects;
    if (count <= 0) return rects;
    // With count already known to be positive, this also ensures the divisions below never divide
    // by zero.
    if (perRow <= 0 || perRow > count) perRow = count;
    // Rounds up: 7 buttons with 3 per row need (7 + 2) / 3 = 3 rows.
    const std::int32_t rows = (count + perRow - 1) / perRow;
    // The gaps lie between rows, one fewer than the rows. Three rows of height 100 with spacing 20
    // take 340, so in a panel of 500 the top is 80.
    if (top < 0) top = (panelHeight - height * rows - spacing * (rows - 1)) / 2;
    std::int32_t left = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (i % perRow == 0) {
            // Computed from a full row even for a short last one, which keeps the columns aligned.
            // Three buttons of 300 with spacing 20 in a panel of 1000 start at 30, 350 and 670. A
            // row wider than the panel gives a negative left, which is not limited here.
            left = (panelWidth - width * perRow - spacing * (perRow - 1)) / 2;
            if (i > 0) top += spacing + height;
        } else {
            left += spacing + width;
        }
        // Rectangles come out in button order, so index i belongs to button i.
        rects.push_back({left, top, width, height});
    }
    return rects;
}

std::string CountDownText(std::int64_t r)
{
    // Covers the -1 that stands for no count as well as the last tenth of a second, which would
    // otherwise be shown as "0,0".
    if (r < 100) return "";
    const std::int64_t s = r / 1000;
    char buf[32];
    // Minutes appear from 61 seconds on: 125000 gives "2:05", while 60000 still gives "60". Below
    // one second tenths are shown with a comma, 950 giving "0,9".
    if (s > 60) std::snprintf(buf, sizeof buf, "%d:%02d", static_cast<int>(r / 60000), static_cast<int>(s % 60));
    else if (s >= 1) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(s));
    else std::snprintf(buf, sizeof buf, "0,%d", static_cast<int>(r / 100 % 10));
    return buf;
}

}  // namespace station::terminal
