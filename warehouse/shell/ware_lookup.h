// Finding a ware by what a scanner read, and the small reads of a ware and
// of its group chain that the editors and pickers make.
//
// A scanned text is tried, in this order, as
//   1. the own barcode of active wares (Wares.BarCode);
//   2. an extra barcode (Barcodes.BarCode) of an active ware, with its unit
//      and multiplier;
//   3. a weight barcode: two digits 20..29, then the ware code in
//      characters 3..7 and the weight in grams in characters 8..12, or,
//      when that code is 00000, the ware code in characters 4..12 and one
//      piece;
//   4. an internal code: a text beginning with "0" read as a ware code,
//      then once more without its last character (a check digit).
// "Active" is is_disabled null or 0. The first of several rows is the one
// with the smallest ware code. The text is always a bound parameter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace data {
class TWarehouseDbm;
}

namespace warehouse {

struct TBarcodeWare;

// Raises rtl::EConvertError when a weight barcode's five-digit code part
// is no number (the caller receives it); database errors pass on.
TBarcodeWare LookUpWareByBarcode(data::TWarehouseDbm& dbm, const std::string& text);

// ---- the forms of a text, without the database ----
// Positions count bytes: the weight form reads its parts only after the
// characters before them turned out to be digits, and a part holding any
// other character is no number either way.

// Two leading digits from 20 to 29.
bool HasWeightPrefix(const std::string& text);
struct TWeightBarcode {
    std::int32_t Code = -1;  // -1: the text names no ware code
    double Multiplier = 1;   // kilograms, 1 for a piece or a weight of 0
};
// Raises rtl::EConvertError when characters 3..7 are no number.
TWeightBarcode ParseWeightBarcode(const std::string& text);
// The ware codes an internal code stands for, in the order they are tried:
// the whole text, then the text without its last character.
std::vector<std::int32_t> InternalCodeCandidates(const std::string& text);

// The longest barcode the trade tables hold (Wares.BarCode, Barcodes.BarCode).
inline constexpr std::size_t kMaxBarcodeLength = 128;

struct TWareSnapshot {
    double Quantity = 0;
    double Price = 0;
    double AvgSelfPrice = 0;
};
// False (and zeros) when the ware does not exist; quantityField is
// QtyFieldName's.
bool ReadWareSnapshot(data::TWarehouseDbm& dbm, std::int32_t wareCode, const std::string& quantityField,
                      TWareSnapshot& snapshot);
// False (and empty texts) when the ware does not exist; an empty unit name
// when its unit is missing.
bool ReadWareInfo(data::TWarehouseDbm& dbm, std::int32_t wareCode, std::string& name, std::string& unitName);

// "<Все>\Группа\Подгруппа\": the names from the topmost ancestor down to
// the group, each followed by "\". The chain stops at a null parent, at a
// group that is its own parent, at a missing group, and at a group met
// before (a loop in the data must not hang the program).
std::string ReadParentsGroupNames(data::TWarehouseDbm& dbm, std::int32_t groupCode);

}  // namespace warehouse
