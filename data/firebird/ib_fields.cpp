// Field classes and display formats of the Firebird data set. See
// ib_fields.h.
#include "data/firebird/ib_fields.h"

#include <ibase.h>

#include <cstring>
#include <exception>

#include "data/db/sql_builder.h"
#include "data/firebird/ib_blob_stream.h"
#include "data/firebird/ib_dataset.h"
#include "data/firebird/ib_filter.h"
#include "data/firebird/ib_metadata.h"
#include "data/firebird/ib_statement.h"
#include "platform/db/dataset.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/interface.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

// ParseGuidText and FbGUIDToStr copy between the two forms with memcpy, which needs both to have
// exactly this size.
static_assert(sizeof(rtl::Guid) == 16, "a GUID's bytes are its in-memory layout");

// Decides which fields receive number formats, both from the metadata and from the data set's
// defaults.
bool IsNumericType(db::TFieldType t)
{
    using F = db::TFieldType;
    switch (t) {
    case F::ftSmallint:
    case F::ftInteger:
    case F::ftWord:
    case F::ftFloat:
    case F::ftCurrency:
    case F::ftBCD:
    case F::ftAutoInc:
    case F::ftLargeint: return true;
    default: return false;
    }
}

bool IsDateTimeType(db::TFieldType t)
{
    return t == db::TFieldType::ftDate || t == db::TFieldType::ftTime || t == db::TFieldType::ftDateTime;
}

bool IsScaledIntegerColumn(const XSQLVAR& var)
{
    // The lowest bit of sqltype only marks a nullable column: SQL_LONG is 496, its nullable form
    // 497, and clearing the bit makes both 496. A negative sqlscale counts decimals, so -2 means
    // hundredths.
    const int type = var.sqltype & ~1;
    return (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && var.sqlscale < 0;
}

// The statement column of a data field, or nullptr when the field has none.
XSQLVAR* ColumnOf(TibcCustomStatement& statement, const db::TField& field)
{
    // FieldNo counts from one, columns from zero. The range check also covers a field whose number
    // does not fit the current statement.
    const int column = field.FieldNo() - 1;
    if (!field.IsDataField() || column < 0 || column >= statement.FieldCount())
        return nullptr;
    return &statement.GetSqlVar(column);
}

}  // namespace

// --- string, boolean, large integer --------------------------------------------

TibcStringField::TibcStringField(db::TFieldType type, int size) : db::TField(type, size) {}

TibcBooleanField::TibcBooleanField(int size) : db::TField(db::TFieldType::ftBoolean, size) {}

// GetData answers false for null; the bytes it reads are not looked at.
bool TibcBooleanField::IsNull() const
{
    std::uint8_t buf[8] = {};
    return !GetData(buf);
}

rtl::Variant TibcBooleanField::AsVariant() const
{
    std::uint8_t buf[8] = {};
    if (!GetData(buf))
        return rtl::Variant::Null();
    bool value = false;
    // Any nonzero byte means true, so the result does not depend on the width or byte order of the
    // stored number: the bytes 00 01 are as true as 01 00.
    for (std::uint8_t b : buf)
        value = value || b != 0;
    return rtl::Variant(value);
}

// Null and empty clear the field. A value that cannot be converted raises an error naming the
// field, and the stored value stays as it was.
void TibcBooleanField::SetAsVariant(const rtl::Variant& value)
{
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
        return;
    }
    bool b = false;
    try {
        b = rtl::VarToBool(value);
    } catch (const rtl::EVariantError&) {
        throw rtl::EConvertError("'" + rtl::VarToStr(value) + "' is not a valid boolean value for field '" +
                                 DisplayName() + "'");
    }
    // The first byte holds 0 or 1 and the others stay zero, so AsVariant reads the same value
    // back.
    std::uint8_t buf[8] = {};
    buf[0] = b ? 1 : 0;
    SetData(buf);
}

TibcLargeIntField::TibcLargeIntField(int size) : db::TField(db::TFieldType::ftLargeint, size) {}

rtl::Variant TibcLargeIntField::AsVariant() const
{
    std::int64_t v = 0;
    if (!GetData(&v))
        return rtl::Variant::Null();
    // int64_t is a different built-in type on different platforms; the cast fixes the one handed
    // to the variant.
    return rtl::Variant(static_cast<long long>(v));
}

// Follows the same rules as the boolean field: null and empty clear, and a failed conversion names
// the field and stores nothing.
void TibcLargeIntField::SetAsVariant(const rtl::Variant& value)
{
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
        return;
    }
    std::int64_t v = 0;
    try {
        v = rtl::VarToInt64(value);
    } catch (const rtl::EVariantError&) {
        throw rtl::EConvertError("'" + rtl::VarToStr(value) + "' is not a valid value for field '" + DisplayName() +
                                 "'");
    }
    SetData(&v);
}

// --- GUID ------------------------------------------------------------------------

bool IsNullGuid(const FbGuidBytes& bytes)
{
    // A GUID of sixteen zero bytes counts as null; SetValue relies on this to store null instead
    // of zeros.
    for (std::uint8_t b : bytes)
        if (b != 0)
            return false;
    return true;
}

// Takes GUID text only. Raw bytes must go through StrToFbGUID, which tells the two apart by
// length.
FbGuidBytes ParseGuidText(const std::string& text)
{
    const rtl::Guid guid = TxGuid2GUID(text);
    FbGuidBytes bytes{};
    std::memcpy(bytes.data(), &guid, bytes.size());
    return bytes;
}

// Up to 16 bytes are taken as the raw GUID, padded with zeros; anything longer is parsed as GUID
// text. So a 16-byte result of AsString comes back unchanged, while the 36 characters of a dashed
// GUID go to the parser.
FbGuidBytes StrToFbGUID(const std::string& text)
{
    if (text.size() <= 16) {
        FbGuidBytes bytes{};
        std::memcpy(bytes.data(), text.data(), text.size());
        return bytes;
    }
    return ParseGuidText(text);
}

std::string FbGUIDToStr(const FbGuidBytes& bytes)
{
    rtl::Guid guid;
    std::memcpy(&guid, bytes.data(), bytes.size());
    return GUID2TxGuid(guid, 0);
}

// The base class always gets 16; the size argument is only checked, and any other value throws.
TibcGUIDField::TibcGUIDField(int size) : db::TField(db::TFieldType::ftGuid, 16) { CheckTypeSize(size); }

void TibcGUIDField::CheckTypeSize(int size)
{
    if (size != 16)
        throw EDatabaseError("Неправильный размер поля");
}

// The bytes are zeroed first, so after a null, when the result is false, the caller holds an
// all-zero GUID rather than leftovers.
bool TibcGUIDField::GetValue(FbGuidBytes& bytes) const
{
    bytes.fill(0);
    return GetData(bytes.data());
}

void TibcGUIDField::SetValue(const FbGuidBytes& bytes)
{
    if (IsNullGuid(bytes))
        SetData(nullptr);
    else
        SetData(bytes.data());
}

// Gives the 16 raw bytes, not readable text; GetTextFor makes that. A null field gives 16 zero
// bytes, so use AsVariant where null must be told apart.
std::string TibcGUIDField::AsString() const
{
    FbGuidBytes bytes{};
    GetValue(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

rtl::Variant TibcGUIDField::AsVariant() const
{
    FbGuidBytes bytes{};
    if (!GetValue(bytes))
        return rtl::Variant::Null();
    // The length is passed explicitly because the raw bytes may contain zeros, which would
    // otherwise end the string early.
    return rtl::Variant(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Accepts raw bytes as well as GUID text. An empty string becomes all zeros and is therefore
// stored as null.
void TibcGUIDField::SetAsString(const std::string& value) { SetValue(StrToFbGUID(value)); }

void TibcGUIDField::SetAsVariant(const rtl::Variant& value)
{
    if (value.IsNull() || value.IsEmpty()) {
        SetData(nullptr);
        return;
    }
    SetAsString(rtl::VarToStr(value));
}

// Text typed by a user. A handler takes over completely; otherwise empty text clears the field and
// everything else is parsed as GUID text, so short input is not mistaken for raw bytes as it would
// be in SetAsString.
void TibcGUIDField::SetText(const std::string& text)
{
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    if (text.empty()) {
        SetData(nullptr);
        return;
    }
    const FbGuidBytes bytes = ParseGuidText(text);
    SetData(bytes.data());
}

std::string TibcGUIDField::GetTextFor(bool display) const
{
    FbGuidBytes bytes{};
    std::string text = GetValue(bytes) ? FbGUIDToStr(bytes) : std::string();
    // The handler runs after the default text is made and may replace it, also for a null field,
    // where it starts from an empty text. The cast is needed because handlers take a field they
    // may change.
    if (OnGetText)
        OnGetText(const_cast<TibcGUIDField&>(*this), text, display);
    return text;
}

// --- field objects -----------------------------------------------------------------

std::unique_ptr<db::TField> CreateIbcField(db::TFieldType type, int size)
{
    using F = db::TFieldType;
    switch (type) {
    case F::ftString:
    case F::ftFixedChar: return std::make_unique<TibcStringField>(type, size);
    case F::ftBoolean: return std::make_unique<TibcBooleanField>(size);
    case F::ftLargeint: return std::make_unique<TibcLargeIntField>(size);
    // Size 0 means the caller named none and becomes 16; the constructor rejects every other size
    // but 16.
    case F::ftGuid: return std::make_unique<TibcGUIDField>(size == 0 ? 16 : size);
    case F::ftBlob: return std::make_unique<TibcBlobField>(type, size);
    case F::ftMemo: return std::make_unique<TibcMemoField>(size);
    case F::ftGraphic: return std::make_unique<TibcGraphicField>(size);
    default: return std::make_unique<db::TField>(type, size);
    }
}

// --- display formats -----------------------------------------------------------------

void TibcDisplayFormats::InitFieldFormat(db::TField& field) const
{
    // A format that is already set wins, so more specific formats must be assigned before this is
    // called.
    if (!field.DisplayFormat.empty())
        return;
    const db::TFieldType t = field.DataType();
    if (IsNumericType(t)) {
        // A currency field is always money; float and BCD fields only when their Currency flag is
        // set. Integers take FloatFormat.
        const bool money = t == db::TFieldType::ftCurrency ||
                           ((t == db::TFieldType::ftFloat || t == db::TFieldType::ftBCD) && field.Currency);
        field.DisplayFormat = money ? CurrencyFormat : FloatFormat;
    } else if (t == db::TFieldType::ftDate) {
        field.DisplayFormat = DateFormat;
    } else if (t == db::TFieldType::ftTime) {
        field.DisplayFormat = TimeFormat;
    } else if (t == db::TFieldType::ftDateTime) {
        field.DisplayFormat = DateTimeFormat;
    }
}

// One zero for each decimal: scale -2 gives "0.00", scale -4 gives "0.0000". Scales outside -18 to
// -1 give an empty text, which leaves the field to the general formats.
std::string ScaledIntegerDisplayFormat(int scale)
{
    if (scale >= 0 || scale < -18)
        return {};
    return "0." + std::string(static_cast<size_t>(-scale), '0');
}

void InitDefaultDisplayLabelsAndFormats(db::TDataSet& dataSet, TibcCustomStatement& statement,
                                        const FieldInfoLookup& fieldInfo)
{
    if (!fieldInfo)
        return;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        db::TField& field = dataSet.Fields(i);
        const XSQLVAR* var = ColumnOf(statement, field);
        if (!var)
            continue;
        // The names in XSQLVAR come with a length and need not end in a zero byte, so the length
        // decides. A negative length is read as 0.
        const std::string relation(var->relname, static_cast<size_t>(std::max<short>(var->relname_length, 0)));
        const std::string name(var->sqlname, static_cast<size_t>(std::max<short>(var->sqlname_length, 0)));
        // An expression column has no table column behind it and so no metadata to look up.
        if (relation.empty() || name.empty())
            continue;
        const std::shared_ptr<TFieldInfo> info = fieldInfo(relation, name);
        if (!info)
            continue;
        const std::string label = info->DisplayLabel();
        if (!label.empty())
            field.SetDisplayLabel(label);
        // Only numbers and dates take the metadata's format. A non-empty one replaces what the
        // field had; an empty one changes nothing.
        if (IsNumericType(field.DataType()) || IsDateTimeType(field.DataType())) {
            const std::string format = info->DisplayFormat();
            if (!format.empty())
                field.DisplayFormat = format;
        }
    }
}

// Two passes in a fixed order. Scaled integers get their decimals first, because InitFieldFormat
// fills every empty number format and would leave no room for them: a column of scale -2 shows
// "0.00" instead of the general FloatFormat.
void InitDisplayFormats(db::TDataSet& dataSet, TibcCustomStatement& statement, const TibcDisplayFormats& formats)
{
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        db::TField& field = dataSet.Fields(i);
        const XSQLVAR* var = ColumnOf(statement, field);
        if (var && field.DisplayFormat.empty() && IsScaledIntegerColumn(*var))
            field.DisplayFormat = ScaledIntegerDisplayFormat(var->sqlscale);
    }
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        formats.InitFieldFormat(dataSet.Fields(i));
}

// --- the data set's hooks ------------------------------------------------------------

void InstallIbcDataSetHooks()
{
    // The hooks let the data set use the field, blob and filter code of this module. They capture
    // nothing and get the data set as an argument, so one set serves all data sets.
    TibcDataSetHooks hooks;
    hooks.createField = [](TibcDataSet&, db::TFieldType type, int size) { return CreateIbcField(type, size); };
    hooks.createBlobStream = [](TibcDataSet& dataSet, db::TField& field,
                                db::TBlobStreamMode mode) -> std::unique_ptr<rtl::TStream> {
        // The data set may hold fields of other classes, so the type is tested and a wrong one is
        // reported by field and data set name.
        auto* blob = dynamic_cast<TibcBlobField*>(&field);
        if (!blob)
            throw EDatabaseError("Поле '" + field.FieldName + "' набора данных '" + dataSet.Name +
                                 "' не является blob-полем Firebird");
        switch (mode) {
        case db::TBlobStreamMode::bmRead: return blob->OpenReadStream();
        case db::TBlobStreamMode::bmWrite: return blob->CreateWriteStream();
        default: throw EDatabaseError("Read/write blob streams not yet implemented");
        }
    };
    hooks.compileLocalFilter = [](TibcDataSet& dataSet, const std::string& text) {
        return CompileDataSetLocalFilter(dataSet, text);
    };
    // The first SaveBlob that throws ends the loop and the error reaches the caller, unlike
    // cancelBlobWrites, which goes through all the fields.
    hooks.finishBlobWrites = [](TibcDataSet& dataSet) {
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            if (auto* blob = dynamic_cast<TibcBlobField*>(&dataSet.Fields(i)))
                blob->SaveBlob();
    };
    hooks.fieldsBound = [](TibcDataSet& dataSet) {
        // Labels and formats from the metadata are applied only to automatically created fields,
        // since they would overwrite settings made on the others. They come before
        // InitDisplayFormats, which fills only formats still empty.
        if (dataSet.DefaultFields())
            InitDefaultDisplayLabelsAndFormats(dataSet, dataSet.SelectStatement(),
                                               [&dataSet](const std::string& relation, const std::string& field) {
                                                   return dataSet.GetFieldInfo(relation, field);
                                               });
        InitDisplayFormats(dataSet, dataSet.SelectStatement(), dataSet.DefaultFormats);
    };
    hooks.cancelBlobWrites = [](TibcDataSet& dataSet) {
        // Every field drops its write even when another one fails; the
        // first failure is reported afterwards.
        std::exception_ptr failure;
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            if (auto* blob = dynamic_cast<TibcBlobField*>(&dataSet.Fields(i))) {
                try {
                    blob->FreeBuffers();
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        if (failure)
            std::rethrow_exception(failure);
    };
    SetDataSetHooks(hooks);
}

}  // namespace data
