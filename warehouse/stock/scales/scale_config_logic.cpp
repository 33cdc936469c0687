/*
 * Turns a scale's parameter string into the dialog's values and back, with the kind deciding which
 * keys, ranges and label formats apply. SetFormKind has to come before SetParams, because
 * SetParams picks its keys and the label type limit by the kind. GetParams builds its string from
 * the values alone, so a key the dialog does not handle is gone once Accept keeps the result.
 * Prefix changes pass through Separate on kind 2, which judges the direction of a change from the
 * previous prefixes that SetParams and each change record.
 */
#include "warehouse/stock/scales/scale_config_logic.h"

#include <algorithm>

#include "core/drivers/parameters_string.h"
#include "platform/rtl/text.h"
#include "warehouse/stock/scales/shtrih_print_driver.h"

namespace warehouse {
namespace {

// name:value with the value's ";" escaped, after a ";" unless first.
void AppendScaleParam(std::string& text, const std::string& name, const std::string& value)
{
    if (!text.empty())
        text += ';';
    text += name;
    text += ':';
    // An unescaped ";" inside a value would look like the separator between pairs: a password
    // "a;b" is stored as "a\;b".
    text += rtl::text::ReplaceAll(value, ";", "\\;");
}

std::string ScaleFlag(bool on) { return on ? "1" : "0"; }

int ScaleClamp(int value, int low, int high) { return std::max(low, std::min(high, value)); }

}  // namespace

void TScaleConfigLogic::SetFormKind(int kind)
{
    kind_ = kind;
    // kind_ must already be the new one, since LabelTypes counts by it: index 12 chosen under kind
    // 2 becomes 2 under kind 1.
    values_.labelType = ScaleClamp(values_.labelType, 0, static_cast<int>(LabelTypes().size()) - 1);
}

std::string TScaleConfigLogic::WeightPrefixCaption() const
{
    return kind_ == 2 ? "Префикс весового\n\rтовара в ШК" : "Префикс товара \n\rв ШК";
}

std::vector<std::string> TScaleConfigLogic::LabelTypes() const
{
    const int count = kind_ == 2 ? 13 : 3;
    std::vector<std::string> items;
    // For kind 2, i = 9 gives "Формат 10", i = 10 gives "Польз. формат 1" and i = 12, the last,
    // "Польз. формат 3".
    for (int i = 0; i < count; ++i)
        items.push_back(i < 10 ? "Формат " + std::to_string(i + 1) : "Польз. формат " + std::to_string(i - 9));
    return items;
}

std::vector<std::string> TScaleConfigLogic::ComPorts()
{
    std::vector<std::string> ports;
    // Entry 0 is COM1 and entry 15 is COM16, the same span to which SetParams clamps PortNumber.
    for (int i = 1; i <= 16; ++i)
        ports.push_back("COM" + std::to_string(i));
    return ports;
}

// Only the fields of the current kind are filled; the other kind's keep their earlier values.
// Numbers out of range move to the nearest bound, so a LabelLength of 120 becomes 90, while the
// kept string stays exactly as passed until Accept.
void TScaleConfigLogic::SetParams(const std::string& params)
{
    params_ = params;
    const core::TParametersString p(params);
    TScaleConfigValues& v = values_;
    const int types = static_cast<int>(LabelTypes().size());
    if (kind_ == 2) {
        v.ipAddress = p.GetParam("Ipaddress", kShtrihDefaultAddress);
        v.udpReceiverPort = p.GetParam("UDPReceiverport", "1111");
        v.udpTransmitterPort = p.GetParam("UDPTransmitterport", "2000");
        v.udpTimeout = p.GetParam("UDPTimeout", "500");
        v.broadcasting = p.GetParam("Broadcastingmode", "0") == "1";
        v.synchronize = p.GetParam("Synchronizemode", "0") == "1";
        v.broadcastTimeout = p.GetParam("Broadcastingtimeout", "500");
        v.password = p.GetParam("Password", kShtrihDefaultPassword);
        v.piecePrefix = ScaleClamp(p.GetIntParam("IBCPPrefix", 21), kScalePrefixMin, kScalePrefixMax);
        v.weightPrefix = ScaleClamp(p.GetIntParam("IBCWPrefix", 29), kScalePrefixMin, kScalePrefixMax);
        v.labelLength = ScaleClamp(p.GetIntParam("LabelLength", 30), 30, 90);
        v.labelType = ScaleClamp(p.GetIntParam("LabelType", 1), 0, types - 1);
        v.maxPluCount = ScaleClamp(p.GetIntParam("maxPLUCount", 5500), 1, 5500);
        v.printDateAndTime = p.GetParam("PrintDateAndTime", "0") == "1";
        v.printCertificateSign = p.GetParam("PrintSertificateSign", "0") == "1";
        v.printBestBefore = p.GetParam("PrintBestBefore", "0") == "1";
    } else {
        v.comPortIndex = ScaleClamp(p.GetIntParam("PortNumber", 1), 0, 15);
        // Not read from the string: GetParams writes this value back whatever BaudRate was stored.
        v.baudRate = "9600";
        v.weightPrefix = ScaleClamp(p.GetIntParam("IBCWPrefix", 20), kScalePrefixMin, kScalePrefixMax);
        // An IBCPPrefix in the string is ignored here, as the one visible prefix stands for both.
        v.piecePrefix = v.weightPrefix;
        v.labelLength = ScaleClamp(p.GetIntParam("LabelLength", 30), 30, 90);
        v.labelType = ScaleClamp(p.GetIntParam("LabelType", 2), 0, types - 1);
    }
    // The starting point for Separate: the next change counts as up or down relative to the
    // prefixes just loaded.
    previousPiece_ = v.piecePrefix;
    previousWeight_ = v.weightPrefix;
}

// The result has no trailing ";". Untouched values under kind 1 give
// "PortNumber:1;BaudRate:9600;IBCPPrefix:20;IBCWPrefix:20;LabelLength:30;LabelType:2".
std::string TScaleConfigLogic::GetParams() const
{
    const TScaleConfigValues& v = values_;
    std::string s;
    if (kind_ == 2) {
        AppendScaleParam(s, "Ipaddress", v.ipAddress);
        AppendScaleParam(s, "UDPReceiverport", v.udpReceiverPort);
        AppendScaleParam(s, "UDPTransmitterport", v.udpTransmitterPort);
        AppendScaleParam(s, "UDPTimeout", v.udpTimeout);
        AppendScaleParam(s, "Broadcastingmode", ScaleFlag(v.broadcasting));
        AppendScaleParam(s, "Synchronizemode", ScaleFlag(v.synchronize));
        AppendScaleParam(s, "Broadcastingtimeout", v.broadcastTimeout);
        AppendScaleParam(s, "Password", v.password);
        AppendScaleParam(s, "IBCPPrefix", std::to_string(v.piecePrefix));
        AppendScaleParam(s, "IBCWPrefix", std::to_string(v.weightPrefix));
        AppendScaleParam(s, "LabelLength", std::to_string(v.labelLength));
        AppendScaleParam(s, "LabelType", std::to_string(v.labelType));
        AppendScaleParam(s, "maxPLUCount", std::to_string(v.maxPluCount));
        AppendScaleParam(s, "PrintDateAndTime", ScaleFlag(v.printDateAndTime));
        AppendScaleParam(s, "PrintSertificateSign", ScaleFlag(v.printCertificateSign));
        AppendScaleParam(s, "PrintBestBefore", ScaleFlag(v.printBestBefore));
    } else {
        AppendScaleParam(s, "PortNumber", std::to_string(v.comPortIndex));
        AppendScaleParam(s, "BaudRate", v.baudRate);
        AppendScaleParam(s, "IBCPPrefix", std::to_string(v.weightPrefix));
        AppendScaleParam(s, "IBCWPrefix", std::to_string(v.weightPrefix));
        AppendScaleParam(s, "LabelLength", std::to_string(v.labelLength));
        AppendScaleParam(s, "LabelType", std::to_string(v.labelType));
    }
    return s;
}

// Returns value unless it collides with other; then it steps past other in the direction of the
// change, or turns back at the end of the range. With other = 25, going 24 to 25 gives 26 and
// going 26 to 25 gives 24. With other = 29, going 28 to 29 gives 28.
int TScaleConfigLogic::Separate(int value, int previous, int other)
{
    if (value != other)
        return value;
    if (value < previous)
        return other == kScalePrefixMin ? kScalePrefixMin + 1 : other - 1;
    return other == kScalePrefixMax ? kScalePrefixMax - 1 : other + 1;
}

void TScaleConfigLogic::ChangePiecePrefix(int value)
{
    // Clamped before the comparison, so that a typed 35 is seen as 29 and can still collide with
    // the weight prefix.
    value = ScaleClamp(value, kScalePrefixMin, kScalePrefixMax);
    values_.piecePrefix = Separate(value, previousPiece_, values_.weightPrefix);
    // The corrected prefix is recorded, not the typed one, so the next direction is judged from
    // what the dialog holds.
    previousPiece_ = values_.piecePrefix;
}

void TScaleConfigLogic::ChangeWeightPrefix(int value)
{
    value = ScaleClamp(value, kScalePrefixMin, kScalePrefixMax);
    // One prefix for every ware on a VP-6F: the hidden piece edit follows.
    if (kind_ != 2) {
        values_.weightPrefix = value;
        values_.piecePrefix = value;
        // Both previous values move together, so a later switch to kind 2 does not judge a change
        // against an outdated prefix.
        previousWeight_ = previousPiece_ = value;
        return;
    }
    values_.weightPrefix = Separate(value, previousWeight_, values_.piecePrefix);
    previousWeight_ = values_.weightPrefix;
}

}  // namespace warehouse
