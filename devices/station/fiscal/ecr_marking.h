// What a register and the shop sale say about marking codes: the check
// results a fiscal storage gives for a code (tag 2106) and how serious each
// is, the labels printed beside marked items, the units of measure a
// receipt item may carry (tag 2108), and the maximum retail price a tobacco
// marking code holds.
//
// The tag values are the fiscal data format's; the index of a row is what
// settings and screens keep, so rows never move.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace devices {

struct TTag2106ResultDescr {
    std::uint8_t Index;
    std::uint8_t Value;  // the tag's value
    std::string_view Text;
    std::uint8_t Kind;   // MarkCheckResultKind
};

// How a check result reads: 0 invalid or unknown, 1 negative, 2 not fully
// checked, 3 positive.
constexpr int kMarkKindInvalid = 0;
constexpr int kMarkKindNegative = 1;
constexpr int kMarkKindPartial = 2;
constexpr int kMarkKindPositive = 3;

std::span<const TTag2106ResultDescr> Tag2106Results();
// The index of the first row with that tag value; 0 when none.
int MarkCheckResultIndex(int value);
int MarkCheckResultKind(int value);
// "[КМ не проверен]", "[М-]", "[М]", "[М+]" by kind; empty outside 0..3.
std::string_view MarkingLabel(int kind);
// What the fiscal storage's own check of a code said, 0..4; empty outside.
std::string_view FnMarkCheckText(int index);

struct TTag2108Descr {
    std::uint8_t Index;
    std::uint8_t Value;
    std::string_view Name;
};
std::span<const TTag2108Descr> Tag2108Units();

// The 80 characters of the price digits of a marking code, in digit order.
std::string_view MarkingAlphabet();
// The four characters 22..25 of the code read as a base-80 number. Raises
// rtl::Exception for a code shorter than 25 characters and for a price of 0.
int ExtractTobaccoMaxRetailPrice(std::string_view code);

}  // namespace devices
