// The field classes of the Firebird data set and its display formats.
//
// Where the data-set framework's fields would not fit Firebird's storage,
// the Firebird data set makes its own (CreateIbcField): booleans kept in
// integer columns, 64-bit integers as 64-bit values, GUIDs as 16 raw bytes in
// a CHAR(16) OCTETS column, and the blob fields of ib_blob_stream.h.
//
// Field data crosses the data set in the forms of platform/db/db_types.h,
// except where a class says otherwise:
//   boolean  the column's integer (2, 4 or 8 bytes); any non-zero byte is
//            true, and true is written as 1 in the low byte with the rest 0,
//            so any integer width reads it as 1
//   GUID     the 16 raw bytes
//   blob     the 8-byte blob id
//
// Display labels and formats come at open from three places, in order: the
// column descriptions of the metadata cache (only for fields the data set
// created itself), the scale of scaled integer columns ("0.00" for scale
// -2), and the data set's default formats per field kind.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/db/field.h"

namespace db {
class TDataSet;
}

namespace data {

class TibcCustomStatement;
class TFieldInfo;

class TibcStringField : public db::TField {
public:
    explicit TibcStringField(db::TFieldType type = db::TFieldType::ftString, int size = 20);
    bool TransLiterate = false;
};

class TibcBooleanField : public db::TField {
public:
    explicit TibcBooleanField(int size = 0);
    bool IsNull() const override;
    // Null, or whether the stored integer is not 0.
    rtl::Variant AsVariant() const override;
    void SetAsVariant(const rtl::Variant& value) override;
};

class TibcLargeIntField : public db::TField {
public:
    explicit TibcLargeIntField(int size = 0);
    // Null, or the stored value as a 64-bit integer.
    rtl::Variant AsVariant() const override;
    void SetAsVariant(const rtl::Variant& value) override;
};

using FbGuidBytes = std::array<std::uint8_t, 16>;

// True when all 16 bytes are 0.
bool IsNullGuid(const FbGuidBytes& bytes);
// A text of at most 16 bytes is the raw bytes, zero-padded; a longer one is
// GUID text (32 or 36 characters, or 38 in braces).
FbGuidBytes StrToFbGUID(const std::string& text);
// GUID text of the 16 bytes, braced, lower case.
std::string FbGUIDToStr(const FbGuidBytes& bytes);
// The 16 bytes of a GUID text (32, 36 or braced 38 characters); the errors
// of the transaction GUID form ("Invalid tx guid: <text>", ...) otherwise.
FbGuidBytes ParseGuidText(const std::string& text);

class TibcGUIDField : public db::TField {
public:
    // "Неправильный размер поля" for any size but 16.
    explicit TibcGUIDField(int size = 16);
    static void CheckTypeSize(int size);

    // The 16 raw bytes (16 zero bytes for null).
    std::string AsString() const override;
    // Null, or a string of the 16 raw bytes.
    rtl::Variant AsVariant() const override;
    void SetAsString(const std::string& value) override;
    void SetAsVariant(const rtl::Variant& value) override;
    // Empty stores null; anything else must be GUID text.
    void SetText(const std::string& text) override;
    int GetDefaultWidth() const { return 38; }

    // False for null.
    bool GetValue(FbGuidBytes& bytes) const;
    // 16 zero bytes store null.
    void SetValue(const FbGuidBytes& bytes);

protected:
    // Empty for null, else the braced lower-case GUID text.
    std::string GetTextFor(bool display) const override;
};

// The Firebird data set's field object for a type: its own classes for
// string, fixed-char, boolean, large integer, GUID and the blob types, the
// framework's field otherwise.
std::unique_ptr<db::TField> CreateIbcField(db::TFieldType type, int size);

// Formats a data set gives fields that have none.
class TibcDisplayFormats {
public:
    std::string DateFormat, TimeFormat, DateTimeFormat, FloatFormat, CurrencyFormat;

    // A numeric field without a display format gets CurrencyFormat (money
    // fields) or FloatFormat; a date, time or date-time field DateFormat,
    // TimeFormat or DateTimeFormat. Other fields are left alone.
    void InitFieldFormat(db::TField& field) const;
};

// "0." and -scale zeros for a negative scale (-1 .. -18); empty otherwise.
std::string ScaledIntegerDisplayFormat(int scale);

// The metadata of a column by its relation and field name (nullptr when
// unknown): the data set's GetFieldInfo.
using FieldInfoLookup = std::function<std::shared_ptr<TFieldInfo>(const std::string& relation, const std::string& field)>;

// For each data field of a data set that made its own fields: the display
// label of its column's description when not empty, and for numeric and
// date-time fields the description's display format when not empty. The
// column of field number n is column n - 1 of the statement.
void InitDefaultDisplayLabelsAndFormats(db::TDataSet& dataSet, TibcCustomStatement& statement,
                                        const FieldInfoLookup& fieldInfo);
// Scaled integer columns without a format get ScaledIntegerDisplayFormat;
// then every field goes through formats.InitFieldFormat.
void InitDisplayFormats(db::TDataSet& dataSet, TibcCustomStatement& statement, const TibcDisplayFormats& formats);

// Plugs this unit, the blob streams and the local filter into the Firebird
// data set (its TibcDataSetHooks): field classes, blob streams, finishing
// blob writes before a post and dropping them on a cancel or close, display
// labels and formats at open (the data set's DefaultFormats last),
// LocalFilter compilation. Programs call it once at start-up.
void InstallIbcDataSetHooks();

}  // namespace data
