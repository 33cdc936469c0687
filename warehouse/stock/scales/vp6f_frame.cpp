/*
 * Translates ware and label parameters to and from the fixed-length byte frames of the scale, and
 * holds the limits they must keep. Encoding appends the fields strictly in frame order, with PutLe
 * for numbers and StrToOem for texts; decoding first checks the length and then reads the same
 * offsets with GetLe and OemToStr. The encoders check no ranges themselves, so CheckWareRanges has
 * to come before EncodeWareFrame. Nothing here keeps state or touches the port.
 */
#include "warehouse/stock/scales/vp6f_frame.h"

#include <cmath>

#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"

namespace warehouse::vp6f {
namespace {

// Low byte first: 1234 in 3 bytes gives D2 04 00. Bits above the given width are dropped without
// an error.
void PutLe(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetLe(std::string_view in, int offset, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[offset + i])) << (8 * i);
    return v;
}

[[noreturn]] void RaiseRange(std::string_view driverName, std::string_view param, std::string_view low,
                             std::string_view high)
{
    throw EVPInvalidArgument(rtl::Format("%s: Значение параметра '%s' выходит за пределы диапазона (%s - %s)",
                                         {driverName, param, low, high}));
}

std::string Bound(double value) { return rtl::FormatFloat("0.00", value); }

}  // namespace

// The first line takes 24 characters of the name, the second the rest, a space and the code. For
// "Хлеб" with code 77 the rest is empty, so the second line starts with the space: " 77".
std::pair<std::string, std::string> WareDataInTwoStrings(std::string_view nameFirst, std::string_view nameSecond,
                                                          std::int32_t itemCode)
{
    namespace tx = rtl::text;
    std::string first = tx::Left(nameFirst, kTextFieldSize);
    std::string second = tx::Mid(nameFirst, kTextFieldSize) + " " + std::to_string(itemCode);
    // Counted in characters, which become one byte each in code page 866. The description goes in
    // whole or not at all.
    if (tx::Length(second) + tx::Length(nameSecond) <= static_cast<std::size_t>(kTextFieldSize))
        second += nameSecond;
    return {std::move(first), std::move(second)};
}

std::string StrToOem(std::string_view utf8)
{
    // Converted before sizing, because the 24 applies to code page bytes, not to UTF-8.
    std::string bytes = rtl::codec::FromUtf8(utf8, rtl::codec::CodePage::Dos866);
    // Cuts a longer text and pads a shorter one with zeros. A text of exactly 24 has no closing
    // zero.
    bytes.resize(kTextFieldSize, '\0');
    return bytes;
}

std::string OemToStr(std::string_view field)
{
    const std::size_t end = field.find('\0');
    // Without a zero, end is npos and substr takes the whole field. Trailing spaces are trimmed
    // too, so they do not survive a round trip.
    const std::string text = rtl::codec::ToUtf8(field.substr(0, end), rtl::codec::CodePage::Dos866);
    return rtl::text::TrimRight(text);
}

void CheckWareRanges(const TWareParams& ware, double maxTare, std::string_view driverName)
{
    if (ware.GroupCode < 0 || ware.GroupCode > kMaxGroupCode)
        RaiseRange(driverName, "GroupCode", "0", std::to_string(kMaxGroupCode));
    if (ware.ItemCode < 0 || ware.ItemCode > kMaxItemCode)
        RaiseRange(driverName, "Code", "0", std::to_string(kMaxItemCode));
    // Compared in hundredths, as the scale receives it: 9999.994 is sent as
    // 9999.99 and passes, 9999.995 would be 10000.00 and does not.
    const double hundredths = rtl::RoundFloat(static_cast<long double>(ware.Price) * 100, rtl::Rounding::HalfAwayFromZero);
    // The rounded value is whole, so the added 0.5 only absorbs a product that lands slightly off
    // 999999; 1000000 still fails.
    if (!(hundredths >= 0 && hundredths <= kMaxPrice * 100 + 0.5))
        RaiseRange(driverName, "Price", Bound(0), Bound(kMaxPrice));
    // Written as a negated condition so that NaN, which fails every comparison, is refused as
    // well. Unlike the price, the tare is compared unrounded: 2.0004 kg is refused with a limit of
    // 2, though it would round to 2000 g.
    if (!(ware.Tare >= 0 && ware.Tare <= maxTare))
        RaiseRange(driverName, "TareWeight", "0", rtl::FloatToStr(maxTare));
}

std::int32_t PositionLimit(int labelType, int labelLengthMm)
{
    // Rows are label types, columns the length in whole tens of millimetres from 30: 45 mm uses
    // the column of 40, and 99 mm gives 99 / 10 - 3 = 6, the last one.
    static constexpr std::int32_t kLimits[3][7] = {
        {999, 999, 416, 258, 186, 146, 120},
        {999, 416, 258, 186, 146, 120, 102},
        {999, 416, 258, 186, 146, 120, 102},
    };
    // Guards the index below; 0 cannot be mistaken for a limit, as the table holds none.
    if (labelType < 0 || labelType > 2 || labelLengthMm < 30 || labelLengthMm > 99)
        return 0;
    return kLimits[labelType][labelLengthMm / 10 - 3];
}

std::string EncodeWareFrame(const TWareParams& ware)
{
    std::string f;
    f.reserve(kWareFrameSize);
    f += static_cast<char>(ware.GoodsType);
    f += static_cast<char>(ware.GroupCode & 0xFF);
    // Three bytes suffice for the largest code and the largest price in hundredths, 999999 each
    // (0F423F).
    PutLe(f, static_cast<std::uint32_t>(ware.ItemCode), 3);
    const auto price = rtl::RoundToInt64(static_cast<long double>(ware.Price) * 100, rtl::Rounding::HalfAwayFromZero);
    PutLe(f, static_cast<std::uint32_t>(price), 3);
    // Rounded to the gram like the price: 0.029 kg is 28.99… g as a double.
    const auto tare = rtl::RoundToInt64(static_cast<long double>(ware.Tare) * 1000, rtl::Rounding::HalfAwayFromZero);
    PutLe(f, static_cast<std::uint32_t>(tare), 2);
    const rtl::DateParts d = rtl::DecodeDate(ware.ExpiryDate);
    // The century is lost here, and DecodeWareFrame puts back the one of the current date: 2027
    // goes out as 27.
    f += static_cast<char>(d.year % 100);
    f += static_cast<char>(d.month);
    f += static_cast<char>(d.day);
    const auto lines = WareDataInTwoStrings(ware.NameFirst, ware.NameSecond, ware.ItemCode);
    f += StrToOem(lines.first);
    f += StrToOem(lines.second);
    return f;
}

TWareParams DecodeWareFrame(std::string_view frame, rtl::TDateTime today)
{
    if (frame.size() != static_cast<std::size_t>(kWareFrameSize))
        throw EVPInvalidArgument("Неверная длина описания товара от весов: " + std::to_string(frame.size()));
    TWareParams w;
    w.GoodsType = static_cast<std::uint8_t>(frame[0]);
    w.GroupCode = static_cast<unsigned char>(frame[1]);
    w.ItemCode = static_cast<std::int32_t>(GetLe(frame, 2, 3));
    w.Price = GetLe(frame, 5, 3) / 100.0;
    w.Tare = GetLe(frame, 8, 2) / 1000.0;
    // The day byte selects the meaning of the two bytes before it: year and month when it is not
    // zero, a count of days when it is.
    const int day = static_cast<unsigned char>(frame[12]);
    if (day != 0) {
        const int century = rtl::DecodeDate(today).year / 100 * 100;
        rtl::TDateTime date;
        // Month 13 or 31 February leaves ExpiryDate at its default and the rest of the ware is
        // still decoded.
        if (rtl::TryEncodeDate(century + static_cast<unsigned char>(frame[10]), static_cast<unsigned char>(frame[11]),
                               day, date))
            w.ExpiryDate = date;
    } else {
        // DateOf drops the time of day, so the sum is a plain date. The count reaches 65535.
        w.ExpiryDate = rtl::TDateTime(rtl::DateOf(today).Value() + GetLe(frame, 10, 2));
    }
    w.NameFirst = OemToStr(frame.substr(13, kTextFieldSize));
    // This is the whole second line, such as " 1234Росс.", with the item code and its leading
    // space, not the description alone.
    w.NameSecond = OemToStr(frame.substr(37, kTextFieldSize));
    return w;
}

std::string EncodeLabelFrame(const TLabelParams& label)
{
    std::string f;
    f.reserve(kLabelFrameSize);
    f += static_cast<char>(label.WeightPrefix & 0xFF);
    f += static_cast<char>(label.PiecePrefix & 0xFF);
    f += static_cast<char>(label.BarcodeFormat & 0xFF);
    f += static_cast<char>(label.PrintBits01 ? 1 : 0);
    f += static_cast<char>(label.PrintBit6 ? 1 : 0);
    f += static_cast<char>(label.VPOptionByte);
    // The cast keeps the bit pattern, so a negative value comes back unchanged from the four
    // bytes.
    PutLe(f, static_cast<std::uint32_t>(label.VPOptionValue), 4);
    f += StrToOem(label.AdvLine1);
    f += StrToOem(label.AdvLine2);
    f += StrToOem(label.TitleLine1);
    f += StrToOem(label.TitleLine2);
    return f;
}

TLabelParams DecodeLabelFrame(std::string_view frame)
{
    // The exact length is required, which keeps every offset below inside the frame.
    if (frame.size() != static_cast<std::size_t>(kLabelFrameSize))
        throw EVPInvalidArgument("Неверная длина параметров этикетки от весов: " + std::to_string(frame.size()));
    TLabelParams l;
    l.WeightPrefix = static_cast<unsigned char>(frame[0]);
    l.PiecePrefix = static_cast<unsigned char>(frame[1]);
    l.BarcodeFormat = static_cast<unsigned char>(frame[2]);
    // Any non-zero byte reads as true, while the encoder writes just 0 or 1.
    l.PrintBits01 = frame[3] != 0;
    l.PrintBit6 = frame[4] != 0;
    l.VPOptionByte = static_cast<std::uint8_t>(frame[5]);
    l.VPOptionValue = static_cast<std::int32_t>(GetLe(frame, 6, 4));
    l.AdvLine1 = OemToStr(frame.substr(10, kTextFieldSize));
    l.AdvLine2 = OemToStr(frame.substr(34, kTextFieldSize));
    l.TitleLine1 = OemToStr(frame.substr(58, kTextFieldSize));
    l.TitleLine2 = OemToStr(frame.substr(82, kTextFieldSize));
    return l;
}

}  // namespace warehouse::vp6f
