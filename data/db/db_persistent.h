// Persistent objects: business records (fuel supplies, wholesale orders and
// their details, client limits) whose published properties named like
// their table's fields are loaded from and written to rows without code of
// their own. A class names its table, its key fields and the fields it does
// not store; the rest is worked out once per class from the table and the
// class description, and cached for the life of the program.
//
// Statements go through the global adapter as SQL commands (sql_builder.h),
// so every value reaches the text as a literal.
//
// The "class-level" operations of the design (TableName, KeyFieldNames,
// ExcludedFieldNames, MasterKeyFieldName) are virtual members here; the
// cache is keyed by the class description, so every object of a class
// shares one set of definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/streams/property_accessor.h"
#include "core/streams/text_serialization.h"
#include "data/db/db_adapter.h"

namespace db {
class TDataSet;
}

namespace data {

class TSimplePersistent : public core::TVersionedSerializable {
    NR_CLASS_INFO()
public:
    const core::TObjectPropertyAccessor& PropertyAccessor() const
    {
        return core::TObjectPropertyAccessor::Lookup(ClassType());
    }
    // Empty variant properties get null (made objects run it through
    // New/CreateFrom*, read objects through the reader).
    void AfterConstruction() override;

    virtual void Clear();
    virtual void LoadFromDataSet(db::TDataSet& dataSet);
    virtual void LoadFromRecordSet(TRecordSet& recordSet);
    virtual void SaveToDataSet(db::TDataSet& dataSet);
    // Posts a pending edit, appends a record, saves into it, posts.
    virtual void Append(db::TDataSet& dataSet);

    // A property by name from a stored value: null clears a property that
    // cannot hold null (0, false, empty text).
    void SetPropFromValue(std::string_view name, const rtl::Variant& value);

    template <class T>
    static std::unique_ptr<T> New()
    {
        auto object = std::make_unique<T>();
        object->AfterConstruction();
        return object;
    }
    template <class T>
    static std::unique_ptr<T> CreateFromRecordSet(TRecordSet& recordSet)
    {
        auto object = New<T>();
        object->LoadFromRecordSet(recordSet);
        return object;
    }
    template <class T>
    static std::unique_ptr<T> CreateFromDataSet(db::TDataSet& dataSet)
    {
        auto object = New<T>();
        object->LoadFromDataSet(dataSet);
        return object;
    }
};

class TDbPersistent;

// What a persistent class knows of its table, made once per class.
struct TDbPersistentDefs {
    std::unique_ptr<TTableRef> TableRef;
    // The table's fields minus the excluded ones minus those that are no
    // published property, in table order.
    std::vector<std::string> FieldNames;
    const core::TObjectPropertyAccessor* Accessor = nullptr;
    std::vector<std::string> KeyFields;

    TDbPersistentDefs(const TDbPersistent& object, const std::string& excludedFieldNames,
                      const std::string& tableName);
};

class TDbPersistent : public TSimplePersistent {
    NR_CLASS_INFO()
public:
    // The class's definitions from the process-wide cache: the first
    // thread to ask makes them, others asking meanwhile wait for those
    // (the main thread serving its dispatcher while it waits), so they are
    // made once.
    const TDbPersistentDefs& Defs() const;
    virtual std::unique_ptr<TDbPersistentDefs> CreateDefs() const;
    const TDbPersistentDefs& ClassDefs() const { return Defs(); }

    virtual std::string TableName() const = 0;
    // Key field names separated by ";" (or ",").
    virtual std::string KeyFieldNames() const = 0;
    virtual std::string ExcludedFieldNames() const { return {}; }
    TTableRef& TableRef() const { return *Defs().TableRef; }
    const std::vector<std::string>& FieldNames() const { return Defs().FieldNames; }
    const std::vector<std::string>& KeyFields() const { return Defs().KeyFields; }
    // Called before every Insert and Delete.
    virtual void BeforeInsertDelete() {}

    virtual void GetPropValue(std::string_view name, rtl::Variant& value) const;
    std::unique_ptr<TDbiSqlCommand> NewCommand() const;
    // fields null: every stored field.
    virtual void FillCommand(TDbiSqlCommand& command, const std::vector<std::string>* fields) const;
    void FillCommandFromText(TDbiSqlCommand& command, std::string_view fieldsText) const;
    std::unique_ptr<TDbiSqlCommand> NewFilledCommand(const std::vector<std::string>* fields) const;

    virtual bool Exists();
    virtual void Insert();
    virtual void Save();
    virtual void Update();
    // One key field: its value; several: an array of their values.
    virtual void GetKeyValue(rtl::Variant& value) const;
    virtual void Delete();
};

class TDbPersistentWithID : public TDbPersistent {
    NR_CLASS_INFO()
public:
    std::string KeyFieldNames() const override { return "ID"; }
    std::int32_t ID() const { return id_; }
    void SetID(std::int32_t value);
    virtual void IDChanged() {}
    // Loads the row of the ID; with no row every stored property is cleared.
    virtual void Load(std::int32_t id);

    template <class T>
    static std::unique_ptr<T> Create(std::int32_t id)
    {
        auto object = New<T>();
        object->Load(id);
        return object;
    }

private:
    std::int32_t id_ = 0;
};

class TDetail : public TDbPersistent {
    NR_CLASS_INFO()
public:
    // The field that holds the master's ID.
    virtual std::string MasterKeyFieldName() const = 0;
    virtual void SetMasterID(std::int32_t id);
};

// The rows of one master as a list of detail objects of ItemClass.
class TDetails : public core::TAutoFreeSerializableObjectList {
    NR_CLASS_INFO()
public:
    TDetails() { SetOwnsObjects(true); }
    virtual const rtl::ClassInfo& ItemClass() const = 0;

    std::int32_t MasterID() const { return masterId_; }
    virtual void SetMasterID(std::int32_t id);
    TDetail* Item(int index) const { return static_cast<TDetail*>(Items(index)); }
    // Takes the item; its master key becomes MasterID first.
    int AddItem(std::unique_ptr<TDetail> item);
    // A new blank item of ItemClass (not added).
    std::unique_ptr<TDetail> NewItem() const;

    virtual void LoadByMaster(std::int32_t id);
    virtual void SaveToDataSet(db::TDataSet& dataSet);
    virtual void LoadFromDataSet(db::TDataSet& dataSet);
    virtual void LoadFromRecordSet(TRecordSet& recordSet);
    virtual void InsertAll();
    // Writes every item (update or insert) and deletes the master's rows
    // that no item stands for any more.
    virtual void SaveAll();
    virtual void DeleteAll();

private:
    std::int32_t masterId_ = 0;
};

// Frees every cached definition (program end; tests that rebuild tables),
// while no persistent object is in use.
void FreeDbPersistentDefs();
// How many classes have cached definitions.
size_t DbPersistentDefsCount();

}  // namespace data
