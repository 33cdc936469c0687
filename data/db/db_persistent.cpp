// Persistent objects over the global adapter.
#include "data/db/db_persistent.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using rtl::Variant;

namespace {

// One class's definitions, made by the first thread that asks.
struct DefsSlot {
    std::unique_ptr<TDbPersistentDefs> defs;  // set once made
    bool failed = false;
    std::condition_variable made;
};

// Making definitions reads the table through the global adapter, which
// may carry the call to the main thread. So the cache's lock is never held
// while they are made, and the main thread waits for another thread's
// making with its dispatcher serving calls: holding a lock there would
// block the worker's carried call, and the two threads would wait forever.
struct DefsCache {
    std::mutex lock;
    std::map<const rtl::ClassInfo*, std::shared_ptr<DefsSlot>> entries;
};

DefsCache& Cache()
{
    static DefsCache cache;
    return cache;
}

// Names separated by ";" or ",", trimmed, empty ones dropped.
std::vector<std::string> SplitNames(std::string_view text)
{
    std::vector<std::string> out;
    for (const std::string& n : rtl::text::Split(rtl::text::ReplaceAll(text, ",", ";"), ';')) {
        std::string t = rtl::text::Trim(n);
        if (!t.empty())
            out.push_back(t);
    }
    return out;
}

bool IsNumeric(const Variant& v)
{
    switch (v.VType()) {
    case rtl::varSmallint:
    case rtl::varInteger:
    case rtl::varSingle:
    case rtl::varDouble:
    case rtl::varCurrency:
    case rtl::varShortInt:
    case rtl::varByte:
    case rtl::varWord:
    case rtl::varLongWord:
    case rtl::varInt64:
    case rtl::varBoolean: return true;
    default: return false;
    }
}

// Whether a stored key value and a property value name the same row.
bool SameKey(const Variant& a, const Variant& b)
{
    const bool na = a.IsNull() || a.IsEmpty(), nb = b.IsNull() || b.IsEmpty();
    if (na || nb)
        return na && nb;
    if (IsNumeric(a) && IsNumeric(b))
        return rtl::VarToDouble(a) == rtl::VarToDouble(b);
    return rtl::VarToStr(a) == rtl::VarToStr(b);
}

}  // namespace

// ---------------------------------------------------------------------------
// TSimplePersistent

const rtl::ClassInfo& TSimplePersistent::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TSimplePersistent>("TSimplePersistent", &core::TVersionedSerializable::StaticClassInfo())
            .Build();
    return info;
}

void TSimplePersistent::AfterConstruction() { PropertyAccessor().FillEmptyVariants(*this); }

void TSimplePersistent::Clear() { PropertyAccessor().ClearProps(*this); }

void TSimplePersistent::SetPropFromValue(std::string_view name, const Variant& value)
{
    const core::TObjectPropertyAccessor& a = PropertyAccessor();
    const core::TObjPropRecord* prop = a.FindPropInfo(name);
    if (!prop || !prop->writer)
        return;
    if (!value.IsNull() && !value.IsEmpty()) {
        a.SetValueByName(*this, name, value);
        return;
    }
    switch (prop->basicType) {
    case 0: a.SetValueByName(*this, name, Variant(false)); break;
    case 5: a.SetValueByName(*this, name, Variant(0)); break;
    case 8: a.SetValueByName(*this, name, Variant(0.0)); break;
    case 10: a.SetValueByName(*this, name, Variant(0LL)); break;
    case 11: a.SetValueByName(*this, name, Variant::Null()); break;
    case 12: break;
    default: a.SetValueByName(*this, name, Variant(std::string())); break;
    }
}

void TSimplePersistent::LoadFromDataSet(db::TDataSet& dataSet)
{
    const core::TObjectPropertyAccessor& a = PropertyAccessor();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const db::TField& f = dataSet.Fields(i);
        if (a.HasProp(f.FieldName))
            SetPropFromValue(f.FieldName, f.IsNull() ? Variant::Null() : f.AsVariant());
    }
}

void TSimplePersistent::LoadFromRecordSet(TRecordSet& recordSet)
{
    const core::TObjectPropertyAccessor& a = PropertyAccessor();
    // An empty set gives null for every field, which clears the properties.
    const bool empty = recordSet.IsEmpty();
    if (empty)
        recordSet.Rewind();
    for (std::int32_t i = 0; i < recordSet.GetFieldCount(); ++i) {
        const std::string name = recordSet.GetFieldName(i);
        if (a.HasProp(name))
            SetPropFromValue(name, empty ? Variant::Null() : recordSet.GetFieldValue(Variant(i)));
    }
}

void TSimplePersistent::SaveToDataSet(db::TDataSet& dataSet)
{
    const core::TObjectPropertyAccessor& a = PropertyAccessor();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        db::TField& f = dataSet.Fields(i);
        if (!a.HasProp(f.FieldName))
            continue;
        Variant v;
        a.GetValueByName(this, f.FieldName, v);
        const bool integerField = f.DataType() == db::TFieldType::ftSmallint ||
                                  f.DataType() == db::TFieldType::ftInteger ||
                                  f.DataType() == db::TFieldType::ftWord || f.DataType() == db::TFieldType::ftLargeint;
        if (v.VType() == rtl::varBoolean && integerField)
            f.SetAsInteger(v.BoolValue() ? 1 : 0);
        else
            f.SetAsVariant(v);
    }
}

void TSimplePersistent::Append(db::TDataSet& dataSet)
{
    dataSet.CheckBrowseMode();
    dataSet.Append();
    SaveToDataSet(dataSet);
    dataSet.Post();
}

// ---------------------------------------------------------------------------
// TDbPersistentDefs and the cache

TDbPersistentDefs::TDbPersistentDefs(const TDbPersistent& object, const std::string& excludedFieldNames,
                                     const std::string& tableName)
    : TableRef(std::make_unique<data::TTableRef>(tableName)), Accessor(&object.PropertyAccessor())
{
    FieldNames = TableRef->FieldNames();
    KeyFields = SplitNames(object.KeyFieldNames());
    for (const std::string& excluded : SplitNames(excludedFieldNames))
        std::erase_if(FieldNames, [&](const std::string& n) { return rtl::text::SameText(n, excluded); });
    std::erase_if(FieldNames, [&](const std::string& n) { return !Accessor->HasProp(n); });
}

void FreeDbPersistentDefs()
{
    std::lock_guard<std::mutex> g(Cache().lock);
    Cache().entries.clear();
}

size_t DbPersistentDefsCount()
{
    std::lock_guard<std::mutex> g(Cache().lock);
    size_t n = 0;
    for (const auto& [cls, slot] : Cache().entries)
        n += slot->defs ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------------------
// TDbPersistent

const rtl::ClassInfo& TDbPersistent::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TDbPersistent>("TDbPersistent", &TSimplePersistent::StaticClassInfo()).Build();
    return info;
}

const TDbPersistentDefs& TDbPersistent::Defs() const
{
    DefsCache& cache = Cache();
    for (;;) {
        std::shared_ptr<DefsSlot> slot;
        bool maker = false;
        {
            std::lock_guard<std::mutex> g(cache.lock);
            std::shared_ptr<DefsSlot>& entry = cache.entries[&ClassType()];
            if (!entry) {
                entry = std::make_shared<DefsSlot>();
                maker = true;
            }
            slot = entry;
            if (slot->defs)
                return *slot->defs;
        }
        if (maker) {
            std::unique_ptr<TDbPersistentDefs> made;
            try {
                made = CreateDefs();
            } catch (...) {
                std::lock_guard<std::mutex> g(cache.lock);
                slot->failed = true;
                cache.entries.erase(&ClassType());  // the next request tries again
                slot->made.notify_all();
                if (rtl::UiDispatcher* d = rtl::UiDispatcherOrNull())
                    d->Wake();
                throw;
            }
            const TDbPersistentDefs* result;
            {
                std::lock_guard<std::mutex> g(cache.lock);
                slot->defs = std::move(made);
                result = slot->defs.get();
                slot->made.notify_all();
            }
            if (rtl::UiDispatcher* d = rtl::UiDispatcherOrNull())
                d->Wake();
            return *result;
        }
        auto ready = [&] { return slot->defs != nullptr || slot->failed; };
        rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull();
        if (dispatcher && dispatcher->InMainThread()) {
            dispatcher->WaitUntil([&] {
                std::lock_guard<std::mutex> g(cache.lock);
                return ready();
            });
        } else {
            std::unique_lock<std::mutex> g(cache.lock);
            slot->made.wait(g, ready);
        }
        std::lock_guard<std::mutex> g(cache.lock);
        if (slot->defs)
            return *slot->defs;
        // The maker failed: ask again (and make them here).
    }
}

std::unique_ptr<TDbPersistentDefs> TDbPersistent::CreateDefs() const
{
    return std::make_unique<TDbPersistentDefs>(*this, ExcludedFieldNames(), TableName());
}

void TDbPersistent::GetPropValue(std::string_view name, Variant& value) const
{
    PropertyAccessor().GetValueByName(this, name, value);
}

std::unique_ptr<TDbiSqlCommand> TDbPersistent::NewCommand() const { return TableRef().NewCommand(); }

void TDbPersistent::FillCommand(TDbiSqlCommand& command, const std::vector<std::string>* fields) const
{
    const std::vector<std::string>& names = fields ? *fields : FieldNames();
    const core::TObjectPropertyAccessor& a = PropertyAccessor();
    command.Clear();
    for (const std::string& name : names) {
        if (!a.HasProp(name))
            continue;
        Variant v;
        GetPropValue(name, v);
        command.SetValue(name, v);
    }
}

void TDbPersistent::FillCommandFromText(TDbiSqlCommand& command, std::string_view fieldsText) const
{
    std::vector<std::string> names;
    if (!fieldsText.empty()) {
        const char sep = fieldsText.find(';') != std::string_view::npos   ? ';'
                         : fieldsText.find(',') != std::string_view::npos ? ','
                                                                          : '\0';
        if (sep)
            for (const std::string& n : rtl::text::Split(fieldsText, sep))
                names.push_back(rtl::text::Trim(n));
        else
            names.push_back(rtl::text::Trim(fieldsText));
    }
    FillCommand(command, &names);
}

std::unique_ptr<TDbiSqlCommand> TDbPersistent::NewFilledCommand(const std::vector<std::string>* fields) const
{
    std::unique_ptr<TDbiSqlCommand> command = NewCommand();
    FillCommand(*command, fields);
    return command;
}

bool TDbPersistent::Exists()
{
    std::unique_ptr<TDbiSqlCommand> command = NewFilledCommand(&KeyFields());
    return command->ExistsByKeys(KeyFieldNames());
}

void TDbPersistent::Insert()
{
    BeforeInsertDelete();
    NewFilledCommand(nullptr)->Insert();
}

void TDbPersistent::Save()
{
    if (Exists())
        Update();
    else
        Insert();
}

void TDbPersistent::Update() { NewFilledCommand(nullptr)->Update(KeyFieldNames(), {}); }

void TDbPersistent::GetKeyValue(Variant& value) const
{
    const std::vector<std::string>& keys = KeyFields();
    if (keys.empty())
        throw rtl::Exception("no key fields");
    if (keys.size() == 1) {
        GetPropValue(keys[0], value);
        return;
    }
    Variant result = rtl::VarArrayCreate(0, static_cast<std::int32_t>(keys.size()) - 1, rtl::varVariant);
    for (size_t i = 0; i < keys.size(); ++i) {
        Variant v;
        GetPropValue(keys[i], v);
        rtl::VarArrayPut(result, v, static_cast<std::int32_t>(i));
    }
    value = std::move(result);
}

void TDbPersistent::Delete()
{
    BeforeInsertDelete();
    NewFilledCommand(&KeyFields())->Delete(KeyFieldNames(), {});
}

// ---------------------------------------------------------------------------
// TDbPersistentWithID

const rtl::ClassInfo& TDbPersistentWithID::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TDbPersistentWithID>("TDbPersistentWithID", &TDbPersistent::StaticClassInfo())
            .Prop("ID", &TDbPersistentWithID::ID, &TDbPersistentWithID::SetID)
            .Build();
    return info;
}

void TDbPersistentWithID::SetID(std::int32_t value)
{
    if (value == id_)
        return;
    id_ = value;
    IDChanged();
}

void TDbPersistentWithID::Load(std::int32_t id)
{
    SetID(id);
    std::unique_ptr<TArrayRecordSet> rs = TableRef().SelectFmt("ID = %d", {id});
    LoadFromRecordSet(*rs);
    dbx::FreeRecordSet(rs);
}

// ---------------------------------------------------------------------------
// TDetail and TDetails

const rtl::ClassInfo& TDetail::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TDetail>("TDetail", &TDbPersistent::StaticClassInfo()).Build();
    return info;
}

void TDetail::SetMasterID(std::int32_t id) { PropertyAccessor().SetValueByName(*this, MasterKeyFieldName(), Variant(id)); }

const rtl::ClassInfo& TDetails::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TDetails>("TDetails", &core::TAutoFreeSerializableObjectList::StaticClassInfo()).Build();
    return info;
}

void TDetails::SetMasterID(std::int32_t id)
{
    masterId_ = id;
    for (int i = 0; i < Count(); ++i)
        Item(i)->SetMasterID(id);
}

int TDetails::AddItem(std::unique_ptr<TDetail> item)
{
    item->SetMasterID(masterId_);
    return Add(std::unique_ptr<rtl::TObject>(item.release()));
}

std::unique_ptr<TDetail> TDetails::NewItem() const
{
    std::unique_ptr<rtl::TObject> blank = ItemClass().CreateBlank();
    auto* detail = dynamic_cast<TDetail*>(blank.get());
    if (!detail)
        throw rtl::Exception("Класс " + ItemClass().Name() + " не является классом строк детализации");
    blank.release();
    std::unique_ptr<TDetail> item(detail);
    item->AfterConstruction();
    return item;
}

void TDetails::LoadByMaster(std::int32_t id)
{
    SetMasterID(id);
    std::unique_ptr<TDetail> scratch = NewItem();
    const core::TVarRec pair[] = {core::TVarRec::OfAnsiString(scratch->MasterKeyFieldName()),
                                  core::TVarRec::OfInteger(id)};
    std::unique_ptr<TArrayRecordSet> rs = scratch->TableRef().SelectByKeys(pair);
    LoadFromRecordSet(*rs);
    dbx::FreeRecordSet(rs);
}

void TDetails::SaveToDataSet(db::TDataSet& dataSet)
{
    for (int i = 0; i < Count(); ++i) {
        dataSet.Append();
        Item(i)->SaveToDataSet(dataSet);
        dataSet.Post();
    }
}

void TDetails::LoadFromDataSet(db::TDataSet& dataSet)
{
    Clear();
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        std::unique_ptr<TDetail> item = NewItem();
        item->LoadFromDataSet(dataSet);
        AddItem(std::move(item));
    }
}

void TDetails::LoadFromRecordSet(TRecordSet& recordSet)
{
    Clear();
    recordSet.Rewind();
    while (recordSet.FetchNext()) {
        std::unique_ptr<TDetail> item = NewItem();
        item->LoadFromRecordSet(recordSet);
        AddItem(std::move(item));
    }
}

void TDetails::InsertAll()
{
    for (int i = 0; i < Count(); ++i)
        Item(i)->Insert();
}

void TDetails::SaveAll()
{
    std::unique_ptr<TDetail> scratch = NewItem();
    std::unique_ptr<TArrayRecordSet> rs =
        scratch->TableRef().Select(scratch->MasterKeyFieldName() + " = " + std::to_string(masterId_));
    for (int i = 0; i < Count(); ++i)
        Item(i)->Save();
    const std::vector<std::string>& keys = scratch->KeyFields();
    rs->Rewind();
    while (rs->FetchNext()) {
        bool kept = false;
        for (int i = 0; i < Count() && !kept; ++i) {
            bool all = true;
            for (const std::string& key : keys) {
                Variant mine;
                Item(i)->GetPropValue(key, mine);
                all = all && SameKey(mine, rs->GetFieldValue(Variant(key)));
            }
            kept = all;
        }
        if (!kept) {
            scratch->LoadFromRecordSet(*rs);
            scratch->Delete();
        }
    }
    dbx::FreeRecordSet(rs);
}

void TDetails::DeleteAll()
{
    for (int i = 0; i < Count(); ++i)
        Item(i)->Delete();
}

}  // namespace data
