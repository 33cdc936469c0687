// The VP-6F scale's data frames: encodes the ware and label frames, decodes
// what the scale sends back, checks values against the scale's ranges and
// gives the position limit of a label format. No port, no clock: the
// driver (vp6f_driver.h) does the exchange and passes today's date in.
//
// Ware frame, 61 bytes, numbers least significant byte first:
//
//   offset size  content
//   0      1     goods type (0 weighed, 1 piece)
//   1      1     group (0..99)
//   2      3     ware code (0..999999)
//   5      3     price in hundredths (0..999999)
//   8      2     tare in grams
//   10     1     best-before year modulo 100 (or, with day 0, bytes 10..11
//   11     1     month                        are days from today)
//   12     1     day
//   13     24    first text line, code page 866, zero-padded
//   37     24    second text line, the same
//
// Example: goods type 0, group 22, code 1234, 12.34, tare 0.05 kg, best
// before 2027-01-15 starts 00 16 D2 04 00 D2 04 00 32 00 1B 01 0F.
//
// Label frame, 106 bytes: weight prefix, piece prefix, barcode format,
// print bits 0-1, print bit 6, option byte (one byte each), option value
// (4 bytes), then four 24-byte text fields: two advertising lines and two
// title lines.
//
// Before changing this, know: the price goes to the scale rounded to the
// hundredth, never truncated (0.29 is 28.999… as a double and must stay
// 29), and the frames are the scale's wire format: keep every byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "warehouse/stock/scales/weigher_driver.h"

namespace warehouse::vp6f {

inline constexpr int kWareFrameSize = 61;
inline constexpr int kLabelFrameSize = 106;
inline constexpr int kTextFieldSize = 24;

// The scale's ranges.
inline constexpr std::int32_t kMaxGroupCode = 99;
inline constexpr std::int32_t kMaxItemCode = 999999;
inline constexpr double kMaxPrice = 9999.99;

// The two text lines of a ware (UTF-8, at most 24 characters each): the
// first 24 characters of the name; then the rest of the name, a space and
// the code, followed by the description when that still fits 24.
std::pair<std::string, std::string> WareDataInTwoStrings(std::string_view nameFirst, std::string_view nameSecond,
                                                          std::int32_t itemCode);

// A text as a 24-byte field of code page 866 (cut or zero-padded), and
// back (up to the first zero, trailing blanks removed).
std::string StrToOem(std::string_view utf8);
std::string OemToStr(std::string_view field);

// Raises EVPInvalidArgument when the group, code, price or tare is out of
// range (in that order), with the range message naming the driver.
void CheckWareRanges(const TWareParams& ware, double maxTare, std::string_view driverName);

// The position limit of a label format; 0 when the scale reported a type
// or length that has no limit (type above 2, length outside 30..90 mm).
std::int32_t PositionLimit(int labelType, int labelLengthMm);

// The 61 bytes of a ware (values assumed checked; texts made by
// WareDataInTwoStrings).
std::string EncodeWareFrame(const TWareParams& ware);
// The ware of 61 bytes read from the scale; day-counted dates from today.
// Raises EVPInvalidArgument for a frame of another length; a date the bytes
// cannot form is read as none.
TWareParams DecodeWareFrame(std::string_view frame, rtl::TDateTime today);

std::string EncodeLabelFrame(const TLabelParams& label);
// Raises EVPInvalidArgument for a frame of another length.
TLabelParams DecodeLabelFrame(std::string_view frame);

}  // namespace warehouse::vp6f
