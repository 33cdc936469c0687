// The vocabulary shared by data sets, fields, data links and the stores that
// derive from them: field types and kinds, data-set states, the answers of a
// record fetch, bookmark flags, locate options and data events.
//
// Field values travel between a field and its data set in a native form (the
// layout a record buffer holds); every store that derives a data set reads
// and writes exactly these forms in GetFieldData/SetFieldData:
//
// | type                        | native form                                   |
// |-----------------------------|-----------------------------------------------|
// | string, fixed-char          | code page 1251 bytes, zero-terminated; Size   |
// |                             | characters (= bytes) at most                  |
// | wide string                 | UTF-16LE units, zero-terminated; Size units   |
// | small integer               | int16                                         |
// | word                        | uint16                                        |
// | boolean                     | int16, 0 or 1                                 |
// | integer, autoincrement      | int32                                         |
// | 64-bit integer              | int64                                         |
// | float, currency             | double                                        |
// | BCD                         | Currency (int64, value x 10000)               |
// | date                        | int32 days since 1899-12-30                   |
// | time                        | int32 milliseconds since midnight             |
// | date-time                   | double, the TDateTime day count               |
// | bytes                       | Size raw bytes                                |
// | variable bytes              | uint16 length, then up to Size bytes          |
// | GUID                        | 16 raw bytes                                  |
// | blob, memo, graphic         | none: read and written through blob streams   |
//
// All multi-byte forms are in host order (x86_64: little-endian); stored
// formats that keep such bytes say so themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace db {

enum class TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftFixedChar, ftWideString, ftLargeint, ftADT, ftGuid
};

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

enum class TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
    dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
enum class TBookmarkFlag : std::uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum class TDataAction { daFail, daAbort, daRetry };

struct TLocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
    bool Empty() const { return !caseInsensitive && !partialKey; }
};

enum class TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
    deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
    deFocusControl
};

// A record buffer: memory the data set allocates per buffer (AllocRecordBuffer)
// and lays out as its store needs.
using TRecordBuffer = std::uint8_t*;
// A bookmark's bytes; empty means "no bookmark".
using TBookmark = std::vector<std::uint8_t>;

// Size of the native form of a value of the type (0 for blobs and ADT).
int NativeDataSize(TFieldType type, int size);
bool IsBlobType(TFieldType type);
bool IsStringType(TFieldType type);  // string and fixed-char (8-bit)
// English name of the type for messages ("String", "Integer").
const char* FieldTypeName(TFieldType type);

}  // namespace db
