// IFSF data values: the wire form of every data type, the value a driver
// keeps in memory, and the log text of a wire value; the database address
// with its text form.
//
// Wire forms (multi-byte numbers most significant byte first):
//   Bin8, Bin16            unsigned, 1 or 2 bytes
//   Bcd2 .. Bcd12          2..12 BCD digits, two per byte, high nibble first
//   Volume, Amount         exponent byte and 8 digits   (5 bytes)
//   UnitPrice              exponent byte and 6 digits   (4 bytes)
//   LongVolume/Amount/Number  exponent byte and 12 digits (7 bytes)
//   Temp                   exponent byte and 4 digits   (3 bytes)
//   Address                subnet, node
//   Address table          2 bytes per address, at most 64
//   Asc3, Asc12            3 or 12 characters, right-aligned behind blanks
// The exponent byte holds the sign in bit 7 and in bits 0-6 the number E
// of digits before the point: the value is 0.d1d2..dn * 10^E.
// Example: 12.5 as a Volume is 02 12 50 00 00.
//
// Decoding takes element bytes from a dispenser: an element shorter than its
// type's wire form leaves the value as it was and answers false.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/pumps/ifsf_database.h"

namespace pumps {

// One datum as the driver keeps it; the field in use follows the type:
// Bin8/Bin16 and Bcd* in Int, the exponent kinds in Real, Address in
// Address (first wire byte low), the table in Table (2 bytes an address),
// Asc3/Asc12 in Text.
struct TIfsfValue {
    std::int64_t Int = 0;
    double Real = 0;
    std::uint16_t Address = 0;
    std::vector<std::uint8_t> Table;
    std::string Text;

    bool operator==(const TIfsfValue&) const = default;
};

// The fixed wire size of a type (2 for an address table, 0 for Cmd, None
// and codes outside the table).
int IfsfWireSize(int type);
// As IfsfWireSize, except a table, which takes 2 bytes per address.
int IfsfValueWireSize(const TIfsfValue& value, int type);
// Fills value from an element of length bytes; false (value unchanged)
// when the element is shorter than the type's wire form.
bool DecodeIfsfValue(const std::uint8_t* bytes, int length, TIfsfValue& value, int type);
// The wire form; empty for Date, Cmd, None and an address table.
std::vector<std::uint8_t> EncodeIfsfValue(const TIfsfValue& value, int type);
// Log text of a wire value; "???" for the kinds without one and for an
// element too short for its type.
std::string IfsfValueToText(const std::uint8_t* bytes, int length, int type);

// Plain number helpers of the wire forms.
std::int64_t DecodeIfsfBcd(const std::uint8_t* bytes, int digits);
void EncodeIfsfBcd(std::int64_t value, std::uint8_t* out, int digits);
double DecodeIfsfDecimal(const std::uint8_t* bytes, int digits);
void EncodeIfsfDecimal(double value, std::uint8_t* out, int digits);

// A database address of one to eight bytes.
struct TIfsfDbAddress {
    std::uint8_t Length = 0;
    std::array<std::uint8_t, 8> Bytes{};

    bool operator==(const TIfsfDbAddress& other) const;
};

TIfsfDbAddress MakeDbAddress(std::initializer_list<std::uint8_t> bytes);
TIfsfDbAddress MakeDbAddress(const std::uint8_t* bytes, int count);
// "21 21 00 05".
std::string DbAddressToHex(const TIfsfDbAddress& address);

}  // namespace pumps
