// Device parameter texts and the serial line keys (see the header).
#include "devices/serial/param_string.h"

#include "core/channels/com_port.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace serial {

namespace {

// Turns "a;b" into "a\;b", so a semicolon inside a value isn't read as the end of its item. Only
// values pass through here; names are appended as given, so a key must not contain ";" or ":".
std::string Escape(std::string_view value)
{
    return rtl::text::ReplaceAll(value, ";", "\\;");
}

}  // namespace

// Appends without looking for the same key, so calling it twice leaves two items. SetParam is the
// variant that removes an old item first.
void TParametersString::AddParam(std::string_view name)
{
    if (!Text.empty())
        Text += ';';
    Text += name;
}

void TParametersString::AddParam(std::string_view name, std::string_view value)
{
    if (!Text.empty())
        Text += ';';
    Text += name;
    Text += ':';
    Text += Escape(value);
}

// Returns false and leaves Text alone when the key is absent. Duplicates need repeated calls, as
// in BuildAddParams.
bool TParametersString::DeleteParam(std::string_view name)
{
    TItem item;
    if (!FindItem(name, item))
        return false;
    // Takes the following separator along with the item. In "b:9600;nm;to:300" the item nm spans 7
    // to 9, so three characters go and "b:9600;to:300" remains.
    const std::size_t stop = item.end < Text.size() ? item.end + 1 : item.end;
    Text.erase(item.start, stop - item.start);
    // Removing the last item leaves the separator that stood before it: "b:9600;nm" becomes
    // "b:9600;", then "b:9600".
    if (!Text.empty() && Text.back() == ';')
        Text.pop_back();
    return true;
}

// The new item goes to the end, so a replaced key loses its old position. An absent key is no
// error, hence the ignored result of DeleteParam.
void TParametersString::SetParam(std::string_view name, std::string_view value)
{
    DeleteParam(name);
    if (value.empty())
        AddParam(name);
    else
        AddParam(name, value);
}

// The answer must be read before the deletion. All the Take methods work this way, so whatever
// remains in Text afterwards is what no caller asked for.
bool TAddParamsString::TakeFlag(std::string_view name)
{
    const bool present = HasParam(name);
    DeleteParam(name);
    return present;
}

bool TAddParamsString::TakeBool(std::string_view name)
{
    const bool result = GetParam(name, "1") != "0";
    DeleteParam(name);
    return result;
}

std::int32_t TAddParamsString::TakeInt(std::string_view name, std::int32_t defaultValue)
{
    const std::int32_t result = GetIntParam(name, defaultValue);
    DeleteParam(name);
    return result;
}

// Decodes UTF-8 first, so a letter of several bytes comes back as one character instead of its
// first byte.
char32_t TAddParamsString::TakeChar(std::string_view name, char32_t defaultValue)
{
    const std::string value = GetParam(name);
    DeleteParam(name);
    if (value.empty())
        return defaultValue;
    const std::u32string wide = rtl::codec::Utf8ToUtf32(value);
    return wide.empty() ? defaultValue : wide.front();
}

std::string TAddParamsString::TakeStr(std::string_view name, std::string_view defaultValue)
{
    std::string value = GetParam(name);
    DeleteParam(name);
    return value.empty() ? std::string(defaultValue) : value;
}

// A text that can't be read gives defaultValue, yet the item is removed all the same.
double TAddParamsString::TakeFloat(std::string_view name, double defaultValue)
{
    const std::string text = GetParam(name);
    DeleteParam(name);
    double value = defaultValue;
    return rtl::TryStrToFloat(text, value) ? value : defaultValue;
}

// The result is the number formatted again, so the spelling stored in the text may change.
std::string TAddParamsString::TakeFloatStr(std::string_view name, double defaultValue)
{
    return rtl::FloatToStr(TakeFloat(name, defaultValue));
}

// Like the other Put methods it only appends. The caller must have taken or deleted the old key,
// or the text ends up with two.
void TAddParamsString::PutFlag(std::string_view name, bool flag)
{
    if (flag)
        AddParam(name);
}

void TAddParamsString::PutFalse(std::string_view name, bool flag)
{
    if (!flag)
        AddParam(name, "0");
}

void TAddParamsString::PutInt(std::string_view name, std::int32_t value, std::int32_t defaultValue)
{
    if (value != defaultValue)
        AddParam(name, std::to_string(value));
}

void TAddParamsString::PutStr(std::string_view name, std::string_view text, std::string_view defaultValue)
{
    if (text != defaultValue)
        AddParam(name, text);
}

void TAddParamsString::PutFloat(std::string_view name, double value, double defaultValue)
{
    if (value != defaultValue)
        AddParam(name, rtl::FloatToStr(value));
}

// Unreadable text counts as the default and so writes nothing. Otherwise the typed text itself is
// stored, not a reformatted number.
void TAddParamsString::PutFloatStr(std::string_view name, std::string_view text, double defaultValue)
{
    double value = defaultValue;
    if (!rtl::TryStrToFloat(text, value))
        value = defaultValue;
    if (value != defaultValue)
        AddParam(name, text);
}

// Changes only the settings whose keys are present and readable; the port keeps the rest. The one
// exception is the mirror setting when channelDefault is true.
void SetComPortParams(core::TComPort& port, const TParametersString& params, bool channelDefault)
{
    std::int32_t number = 0;
    // "b" takes precedence over "baud" by presence alone: an unreadable "b" doesn't fall back to
    // "baud".
    if (params.HasParam("b")) {
        if (rtl::TryStrToInt(params.GetParam("b"), number))
            port.SetBaudRate(number);
    } else if (params.HasParam("baud")) {
        if (rtl::TryStrToInt(params.GetParam("baud"), number))
            port.SetBaudRate(number);
    }
    // The fallback "x" can't be read as a number, so a missing key leaves the data bits unchanged.
    if (rtl::TryStrToInt(params.GetParam("d", "x"), number))
        port.SetDataBits(number);
    const std::string parity = params.GetParam("p");
    if (!parity.empty()) {
        // Only the first character counts, and only in lower case: "even" works like "e", while
        // "E" changes nothing.
        switch (parity.front()) {
        case 'e': port.SetParity(core::kParityEven); break;
        case 'm': port.SetParity(core::kParityMark); break;
        case 'n': port.SetParity(core::kParityNone); break;
        case 'o': port.SetParity(core::kParityOdd); break;
        case 's': port.SetParity(core::kParitySpace); break;
        default: break;
        }
    }
    if (params.HasParam("s")) {
        const std::string stop = params.GetParam("s");
        if (stop == "1")
            port.SetStopBits(core::kStopBitsOne);
        else if (stop == "2")
            port.SetStopBits(core::kStopBitsTwo);
        else if (stop == "1,5" || stop == "1.5")
            port.SetStopBits(core::kStopBitsOnePointFive);
    }
    // "lsb" is decided first, and its "0" sets the flag. "sbh" matters only when "lsb" is neither
    // "0" nor "1"; the fallback "x" brings an absent key to that branch.
    const std::string lsb = params.GetParam("lsb", "x");
    if (lsb == "0")
        port.SetLineModeFlag(true);
    else if (lsb == "1")
        port.SetLineModeFlag(false);
    else if (params.HasParam("sbh"))
        port.SetLineModeFlag(true);
    // "nm" wins over "m" and "hm". Without any of them, channelDefault turns the mirror on for
    // channel 1 and off for other channels.
    if (params.HasParam("nm"))
        port.SetHasMirror(false);
    else if (params.HasParam("m") || params.HasParam("hm"))
        port.SetHasMirror(true);
    else if (channelDefault)
        port.SetHasMirror(port.GetChannelNumber() == 1);
}

void SetComPortParamsStr(core::TComPort& port, std::string_view text, bool channelDefault)
{
    SetComPortParams(port, TParametersString(std::string(text)), channelDefault);
}

TParsedLineParams ParseAddParams(std::string_view text, const TLineParams& defaults)
{
    TAddParamsString params{std::string(text)};
    TParsedLineParams result;
    result.Values.BaudRate = params.TakeInt("b", defaults.BaudRate);
    result.Values.DataBits = params.TakeInt("d", defaults.DataBits);
    // Zero stands for a missing letter. It isn't among the known letters, so ParityFromLetter
    // answers with the default parity.
    result.Values.Parity = ParityFromLetter(params.TakeChar("p", 0), defaults.Parity);
    result.Values.StopBits = StopBitsFromText(params.TakeStr("s", ""), defaults.StopBits);
    // The mirror depends on "nm" alone; defaults.Mirror isn't consulted.
    result.Values.Mirror = !params.TakeFlag("nm");
    // Must follow the last Take call, since those calls cut the line keys out of Text.
    result.Rest = std::move(params.Text);
    return result;
}

// Values equal to their defaults are left out, so ParseAddParams needs the same defaults to
// restore them. With a default rate of 9600, "to:300;b:4800" and a new rate of 19200 give
// "to:300;b:19200".
std::string BuildAddParams(std::string_view text, const TLineParams& values, const TLineParams& defaults)
{
    TAddParamsString params{std::string(text)};
    // Repeats until the key is gone, because each DeleteParam call removes one item and a leftover
    // duplicate would compete with the new value.
    for (const char* key : {"b", "d", "p", "s", "nm"})
        while (params.DeleteParam(key)) {
        }
    params.PutFlag("nm", !values.Mirror);
    params.PutInt("b", values.BaudRate, defaults.BaudRate);
    params.PutInt("d", values.DataBits, defaults.DataBits);
    if (values.Parity != defaults.Parity)
        params.AddParam("p", std::string(1, ParityLetter(values.Parity)));
    if (values.StopBits != defaults.StopBits)
        params.AddParam("s", StopBitsText(values.StopBits));
    return std::move(params.Text);
}

std::string FormatLineParams(const TLineParams& values)
{
    std::string out = std::to_string(values.BaudRate) + ", " + std::to_string(values.DataBits) + ", ";
    // ParityLetter returns lower-case ASCII letters only, so the shift by 'a' - 'A' is enough for
    // upper case.
    out += static_cast<char>(ParityLetter(values.Parity) - 'a' + 'A');
    out += ", " + StopBitsText(values.StopBits);
    if (!values.Mirror)
        out += ", [nm]";
    return out;
}

// The position is the code: "e" gives 4. ParityLetter holds the same string, and both must change
// together or stored settings read back as another parity.
std::uint8_t ParityFromLetter(char32_t letter, std::uint8_t defaultValue)
{
    static constexpr std::u32string_view kLetters = U"nmsoe";
    const std::size_t index = kLetters.find(letter);
    return index == std::u32string_view::npos ? defaultValue : static_cast<std::uint8_t>(index);
}

char ParityLetter(std::uint8_t code)
{
    static constexpr std::string_view kLetters = "nmsoe";
    // A code beyond the table falls back to 'n' instead of reading past its end.
    return code < kLetters.size() ? kLetters[code] : 'n';
}

// Accepts a point or a comma, but compares the whole text, so "1.50" gives the default.
std::uint8_t StopBitsFromText(std::string_view text, std::uint8_t defaultValue)
{
    if (text == "1")
        return core::kStopBitsOne;
    if (text == "2")
        return core::kStopBitsTwo;
    if (text == "1.5" || text == "1,5")
        return core::kStopBitsOnePointFive;
    return defaultValue;
}

// Writes the point form, which StopBitsFromText reads back. Any other code appears as "1".
std::string StopBitsText(std::uint8_t code)
{
    switch (code) {
    case core::kStopBitsTwo: return "2";
    case core::kStopBitsOnePointFive: return "1.5";
    default: return "1";
    }
}

}  // namespace serial
