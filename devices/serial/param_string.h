// Device parameter texts: the one line of keys stored with every device in
// the station database ("b:9600;p:e;nm;to:300"), and the serial line keys
// they carry. The layout and the scanning rules are core::TParametersString's
// (core/drivers/parameters_string.h); here are the editing operations, the
// setup dialogs' take/put helpers and the serial line keys.
//
// Nothing here raises for bad input: unreadable numbers give the default
// (or keep the port's current value), unknown letters are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/drivers/parameters_string.h"

namespace core {
class TComPort;
}

namespace serial {

// The reading side (GetParam, HasParam, GetIntParam, the field Text) is
// core's; this adds the editing operations.
class TParametersString : public core::TParametersString {
public:
    using core::TParametersString::TParametersString;

    // Appends the flag (";" first unless the text is empty).
    void AddParam(std::string_view name);
    // Appends name:value with every ";" of the value escaped.
    void AddParam(std::string_view name, std::string_view value);
    // Removes the first item with that key and its separator.
    bool DeleteParam(std::string_view name);
    // DeleteParam, then AddParam (a flag when the value is empty).
    void SetParam(std::string_view name, std::string_view value);
};

// The take-and-remove and put-unless-default operations of the device setup
// dialogs.
class TAddParamsString : public TParametersString {
public:
    using TParametersString::TParametersString;

    bool TakeFlag(std::string_view name);
    // False only for the value "0"; an absent key gives true.
    bool TakeBool(std::string_view name);
    std::int32_t TakeInt(std::string_view name, std::int32_t defaultValue);
    // The first character of the value; defaultValue when the value is empty.
    char32_t TakeChar(std::string_view name, char32_t defaultValue);
    std::string TakeStr(std::string_view name, std::string_view defaultValue);
    double TakeFloat(std::string_view name, double defaultValue);
    std::string TakeFloatStr(std::string_view name, double defaultValue);

    void PutFlag(std::string_view name, bool flag);
    // name:0 when flag is false (the partner of TakeBool).
    void PutFalse(std::string_view name, bool flag);
    void PutInt(std::string_view name, std::int32_t value, std::int32_t defaultValue);
    void PutStr(std::string_view name, std::string_view text, std::string_view defaultValue);
    void PutFloat(std::string_view name, double value, double defaultValue);
    // The text as typed when the number it reads as differs from the default.
    void PutFloatStr(std::string_view name, std::string_view text, double defaultValue);
    void PutFloatStr2(std::string_view name, std::string_view text, double defaultValue)
    {
        PutFloatStr(name, text, defaultValue);
    }
};

// The serial line settings of a device as the setup dialogs edit them.
struct TLineParams {
    std::int32_t BaudRate = 9600;
    std::int32_t DataBits = 8;
    std::uint8_t Parity = 0;    // core::kParity* codes
    std::uint8_t StopBits = 0;  // core::kStopBits* codes
    bool Mirror = true;
    bool operator==(const TLineParams&) const = default;
};

struct TParsedLineParams {
    TLineParams Values;
    std::string Rest;  // the text without b, d, p, s and nm
};

// Applies the serial line keys to a port (not re-initialised here).
void SetComPortParams(core::TComPort& port, const TParametersString& params, bool channelDefault);
void SetComPortParamsStr(core::TComPort& port, std::string_view text, bool channelDefault);

TParsedLineParams ParseAddParams(std::string_view text, const TLineParams& defaults);
std::string BuildAddParams(std::string_view text, const TLineParams& values, const TLineParams& defaults);
// "9600, 8, N, 1" and ", [nm]" without echo.
std::string FormatLineParams(const TLineParams& values);

// Index of the letter in "nmsoe"; defaultValue for any other character.
std::uint8_t ParityFromLetter(char32_t letter, std::uint8_t defaultValue);
char ParityLetter(std::uint8_t code);
std::uint8_t StopBitsFromText(std::string_view text, std::uint8_t defaultValue);
std::string StopBitsText(std::uint8_t code);

}  // namespace serial
