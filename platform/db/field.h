// Fields and field definitions of a data set.
//
// A TFieldDef describes a column a store offers (name, type, size); a TField
// is the object callers read and write values through. Data fields map to a
// store column (FieldNo >= 1); calculated and lookup fields live in the
// data set's calculated area (FieldNo <= 0, Offset into that area), filled by
// OnCalcFields or by a lookup into another data set.
//
// Values cross between a field and its data set in the native forms listed in
// db_types.h, through TDataSet::GetFieldData/SetFieldData; the typed
// accessors here convert those forms to and from Variant and the Delphi
// typecasts. Texts are UTF-8 on the field's side and code page 1251 in the
// native string form. A store gives fields of its own behaviour by
// overriding TDataSet::CreateFieldObject and the virtual accessors below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace db {

class TDataSet;

class TFieldDef {
public:
    std::string Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    bool ReadOnly = false;
    int FieldNo = 0;  // 1-based position among the data columns
    std::vector<TFieldDef> ChildDefs;  // for ADT columns
};

class TFieldDefs {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TFieldDef& operator[](int i) { return items_.at(static_cast<size_t>(i)); }
    const TFieldDef& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
    // Appends a definition; FieldNo becomes its 1-based position.
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    void Clear() { items_.clear(); updated_ = false; }
    // -1 when no definition has that name (compared without regard to case).
    int IndexOf(const std::string& name) const;
    const TFieldDef* Find(const std::string& name) const;
    bool Updated() const { return updated_; }
    void SetUpdated(bool v) { updated_ = v; }
    const std::vector<TFieldDef>& Items() const { return items_; }

private:
    std::vector<TFieldDef> items_;
    bool updated_ = false;
};

class TField {
public:
    TField(TFieldType type, int size);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // ---- description ----
    std::string FieldName;
    TFieldKind FieldKind = TFieldKind::fkData;
    bool ReadOnly = false;
    bool Required = false;
    bool Visible = true;
    int Precision = 0;
    int DisplayWidth = 0;  // 0: taken from the type and size
    std::string DisplayFormat;
    std::string EditFormat;
    std::string EditMask;
    std::string DefaultExpression;
    // Boolean texts "True;False" (empty: "True" and "False").
    std::string DisplayValues;
    bool FixedChar = false;
    bool Currency = false;  // float fields shown as money
    double MinValue = 0, MaxValue = 0;  // checked when either is non-zero
    // Lookup fields: KeyFields of this data set are looked up as
    // LookupKeyFields in LookupDataSet, giving LookupResultField.
    std::string KeyFields;
    TDataSet* LookupDataSet = nullptr;
    std::string LookupKeyFields;
    std::string LookupResultField;

    std::function<void(TField&)> OnChange;
    // Called with the new value in place (reads of the field give it); an
    // exception refuses the value and the old one comes back.
    std::function<void(TField&)> OnValidate;
    std::function<void(TField&, std::string& text, bool displayText)> OnGetText;
    std::function<void(TField&, const std::string& text)> OnSetText;

    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }
    void SetSize(int size) { size_ = size; }
    int FieldNo() const { return fieldNo_; }
    int Offset() const { return offset_; }  // calculated fields: position in the calculated area
    TDataSet* DataSet() const { return dataSet_; }
    // Position in the data set's field list, -1 when not attached.
    int Index() const;
    std::string DisplayLabel() const { return displayLabel_.empty() ? FieldName : displayLabel_; }
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
    std::string DisplayName() const { return DisplayLabel(); }
    int GetDisplayWidth() const;
    bool IsBlob() const { return IsBlobType(dataType_); }
    bool Calculated() const { return FieldKind == TFieldKind::fkCalculated; }
    bool Lookup() const { return FieldKind == TFieldKind::fkLookup; }
    bool IsDataField() const { return FieldKind == TFieldKind::fkData; }
    // Bytes of the native form (db_types.h).
    int DataSize() const { return NativeDataSize(dataType_, size_); }
    bool IsIndexField() const;
    bool CanModify() const;

    // ---- values ----
    // Native value into buffer (DataSize bytes); false for null.
    bool GetData(void* buffer) const;
    // Native value from buffer; nullptr stores null.
    void SetData(const void* buffer);

    virtual bool IsNull() const;
    virtual rtl::Variant AsVariant() const;
    virtual void SetAsVariant(const rtl::Variant& value);
    rtl::Variant Value() const { return AsVariant(); }
    void SetValue(const rtl::Variant& value) { SetAsVariant(value); }
    virtual std::string AsString() const;
    virtual void SetAsString(const std::string& value);
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t value) { SetAsVariant(rtl::Variant(value)); }
    std::int64_t AsLargeInt() const;
    void SetAsLargeInt(std::int64_t value) { SetAsVariant(rtl::Variant(static_cast<long long>(value))); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetAsVariant(rtl::Variant(value)); }
    rtl::Currency AsCurrency() const;
    void SetAsCurrency(rtl::Currency value) { SetAsVariant(rtl::Variant(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetAsVariant(rtl::Variant(value)); }
    rtl::TDateTime AsDateTime() const;
    void SetAsDateTime(rtl::TDateTime value) { SetAsVariant(rtl::Variant(value)); }
    // Text for editing and for display (DisplayFormat, boolean words,
    // "(BLOB)"-style words for blobs); OnGetText may replace both.
    std::string Text() const { return GetTextFor(false); }
    std::string DisplayText() const { return GetTextFor(true); }
    virtual void SetText(const std::string& text);
    virtual void Clear() { SetData(nullptr); }
    // The value before the current edit (unassigned outside edit state).
    rtl::Variant OldValue() const;

    // Native form <-> Variant, for stores that read their own buffers
    // without going through a field (sums, row access by number).
    static rtl::Variant NativeToVariant(TFieldType type, int size, const void* data);
    // Writes value's native form into out (DataSize bytes); EConvertError
    // style failures for values that cannot be converted.
    static void VariantToNative(TFieldType type, int size, const rtl::Variant& value, void* out,
                                const std::string& fieldName);

protected:
    virtual std::string GetTextFor(bool display) const;
    // Checks range and type before a value is stored.
    virtual void Validate(const void* buffer);

private:
    friend class TDataSet;
    TFieldType dataType_;
    int size_;
    int fieldNo_ = 0;
    int offset_ = 0;
    TDataSet* dataSet_ = nullptr;
    std::string displayLabel_;
};

}  // namespace db
