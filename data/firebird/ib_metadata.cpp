#include "data/firebird/ib_metadata.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_util.h"
#include "platform/db/field.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

namespace txt = rtl::text;

constexpr const char* kRelationSql =
    "SELECT RDB$VIEW_SOURCE, RDB$DBKEY_LENGTH, RDB$RELATION_NAME, RDB$DESCRIPTION FROM RDB$RELATIONS WHERE "
    "UPPER(RDB$RELATION_NAME) = ?";
constexpr const char* kTableColumnsSql =
    " SELECT  R.RDB$FIELD_NAME,  R.RDB$NULL_FLAG,  F.RDB$COMPUTED_BLR,   R.RDB$DEFAULT_SOURCE DS1,  "
    "F.RDB$DEFAULT_SOURCE DS2,  R.RDB$FIELD_SOURCE,  F.RDB$FIELD_TYPE,  F.RDB$FIELD_LENGTH,  F.RDB$FIELD_SCALE,  "
    "R.RDB$DESCRIPTION,  F.RDB$DESCRIPTION FROM RDB$RELATION_FIELDS R  JOIN RDB$FIELDS F ON (R.RDB$FIELD_SOURCE = "
    "F.RDB$FIELD_NAME)  WHERE R.RDB$RELATION_NAME = ? ORDER BY R.RDB$FIELD_POSITION";
constexpr const char* kUniqueKeysSql =
    "SELECT I.RDB$INDEX_NAME, F.RDB$FIELD_NAME, C.RDB$CONSTRAINT_TYPE, F.RDB$FIELD_POSITION FROM RDB$INDICES I JOIN "
    "RDB$INDEX_SEGMENTS F ON (F.RDB$INDEX_NAME = I.RDB$INDEX_NAME)  JOIN RDB$RELATION_CONSTRAINTS C ON "
    "(F.RDB$INDEX_NAME = C.RDB$INDEX_NAME) WHERE I.RDB$RELATION_NAME = ? AND (I.RDB$INDEX_INACTIVE IS NULL OR "
    "I.RDB$INDEX_INACTIVE = 0) AND I.RDB$UNIQUE_FLAG = 1 ORDER BY 1, 4";
constexpr const char* kViewColumnsSql =
    " SELECT    R.RDB$FIELD_NAME,   RDB$VIEW_RELATIONS.RDB$RELATION_NAME,   R.RDB$BASE_FIELD,   "
    "R.RDB$FIELD_SOURCE,   F.RDB$FIELD_TYPE,   F.RDB$FIELD_LENGTH,   R.RDB$FIELD_POSITION,   R.RDB$DESCRIPTION,   "
    "F.RDB$DESCRIPTION FROM RDB$RELATION_FIELDS R   LEFT OUTER JOIN RDB$VIEW_RELATIONS ON (R.RDB$VIEW_CONTEXT = "
    "RDB$VIEW_RELATIONS.RDB$VIEW_CONTEXT) AND (R.RDB$RELATION_NAME = RDB$VIEW_RELATIONS.RDB$VIEW_NAME)   INNER "
    "JOIN RDB$FIELDS F ON (R.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME)  WHERE R.RDB$RELATION_NAME = ? ORDER BY "
    "R.RDB$FIELD_POSITION";
constexpr const char* kProcedureSql =
    "SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE UPPER(RDB$PROCEDURE_NAME)=?";
constexpr const char* kProcParamsSql =
    "SELECT P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE  FROM RDB$PROCEDURE_PARAMETERS P  WHERE "
    "P.RDB$PROCEDURE_NAME = ?  ORDER BY RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER";

// A value of a metadata row: text or number, null and absent as "" and 0.
std::string Str(std::span<const rtl::Variant> row, std::size_t i)
{
    if (i >= row.size())
        return {};
    const rtl::Variant& v = row[i];
    return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
}

std::int32_t Int(std::span<const rtl::Variant> row, std::size_t i)
{
    if (i >= row.size())
        return 0;
    const rtl::Variant& v = row[i];
    return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v);
}

bool IsNull(std::span<const rtl::Variant> row, std::size_t i) { return i >= row.size() || row[i].IsNull(); }

// The values of the statement's current row.
std::vector<rtl::Variant> Row(TibcStatement& q, int count)
{
    std::vector<rtl::Variant> row;
    row.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        row.push_back(q.FieldIsNull(i) ? rtl::Variant::Null() : q.GetFieldValue(i));
    return row;
}

std::string DefaultText(const std::string& source)
{
    const std::string t = txt::Trim(source);
    return t.size() > 8 ? txt::Trim(t.substr(8)) : std::string();
}

// Opens the internal statement of the slot on the text, with one value.
TibcStatement& Run(TibcDatabase& db, TibcDatabase::InternalQuery slot, const char* sql, const std::string& value)
{
    TibcStatement& q = db.InitInternalQuery(slot);
    q.SetKeepPrepared(true);
    q.Close();
    q.SetSQL(sql);
    q.Open({rtl::Variant(value)});
    return q;
}

// Brackets the internal transaction.
class InternalScope {
public:
    explicit InternalScope(TibcDatabase& db) : db_(db) { db_.StartInternalTransaction(); }
    ~InternalScope() { db_.FinishInternalTransaction(); }

private:
    TibcDatabase& db_;
};

}  // namespace

std::string TFieldInfo::GetFieldProp(const std::string& name) const
{
    const std::string upper = txt::Upper(name);
    for (const auto& [n, v] : properties) {
        if (n == upper)
            return v;
    }
    return {};
}

std::string TViewFieldInfo::GetFieldProp(const std::string& name) const
{
    const std::string own = TFieldInfo::GetFieldProp(name);
    if (own.empty() && baseField)
        return baseField->GetFieldProp(name);
    return own;
}

void TFieldInfo::ParseFieldDescription(const std::string& text)
{
    size_t at = 0;
    while (true) {
        const size_t start = text.find("{$", at);
        if (start == std::string::npos)
            return;
        const size_t colon = text.find(':', start + 2);
        if (colon == std::string::npos)
            return;
        const size_t close = text.find('}', colon + 1);
        if (close == std::string::npos)
            return;
        const std::string name = txt::Upper(text.substr(start + 2, colon - start - 2));
        const std::string value = text.substr(colon + 1, close - colon - 1);
        auto it = std::find_if(properties.begin(), properties.end(), [&](const auto& p) { return p.first == name; });
        if (it != properties.end())
            it->second = value;
        else
            properties.emplace_back(name, value);
        at = close + 1;
    }
}

void StorageClassOf(std::int32_t type, std::int32_t length, std::uint8_t& storageClass, std::int32_t& size)
{
    // Lengths are SMALLINT in the system tables; one beyond that from a
    // damaged or hostile server must not overflow the size.
    const std::int64_t n = length;
    std::int64_t bytes = 0;
    switch (type) {
    case 7: storageClass = 3; bytes = n; break;
    case 8:
    case 12:
    case 13: storageClass = 4; bytes = n; break;
    case 10: storageClass = 6; bytes = 2 * n; break;
    case 11:
    case 27: storageClass = 7; bytes = 2 * n; break;
    case 14: storageClass = 1; bytes = 2 * n; break;
    case 16: storageClass = 5; bytes = n; break;
    case 35: storageClass = 8; bytes = n + n / 2; break;
    case 37: storageClass = 2; bytes = 2 * n + 2; break;
    default: storageClass = 0; bytes = 0; break;
    }
    size = static_cast<std::int32_t>(std::clamp<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::shared_ptr<TRelationInfo> RelationOfRow(std::span<const rtl::Variant> row)
{
    auto info = std::make_shared<TRelationInfo>();
    const bool isView = !IsNull(row, 0);
    info->dbKeyLength = Int(row, 1);
    info->name = txt::TrimRight(Str(row, 2));
    info->description = txt::Trim(Str(row, 3));
    info->relationType = !isView                   ? TRelationType::rtBaseTable
                         : info->dbKeyLength == 8 ? TRelationType::rtSingleTableView
                                                  : TRelationType::rtMultiTableView;
    return info;
}

std::shared_ptr<TBaseTableFieldInfo> TableColumnOfRow(std::span<const rtl::Variant> row)
{
    auto f = std::make_shared<TBaseTableFieldInfo>();
    f->fieldName = txt::Trim(Str(row, 0));
    f->nullable = Int(row, 1) != 1;
    f->computed = !IsNull(row, 2);
    const std::string ds1 = Str(row, 3), ds2 = Str(row, 4);
    f->defaultSource = DefaultText(!IsNull(row, 3) ? ds1 : ds2);
    f->fieldSource = txt::Trim(Str(row, 5));
    f->fieldType = Int(row, 6);
    f->fieldLength = Int(row, 7);
    const std::int32_t scale = Int(row, 8);
    f->kind = FieldKindOf(f->fieldSource, scale, f->fieldType, f->fieldLength);
    StorageClassOf(f->fieldType, f->fieldLength, f->storageClass, f->size);
    f->ParseFieldDescription(Str(row, 10));
    f->ParseFieldDescription(Str(row, 9));
    return f;
}

void AddUniqueKeyColumn(TRelationInfo& info, std::string& currentIndex, std::span<const rtl::Variant> row)
{
    const std::string index = txt::Trim(Str(row, 0));
    const std::string column = txt::Trim(Str(row, 1));
    const bool primary = txt::Trim(Str(row, 2)) == "PRIMARY KEY";
    std::int32_t size = 0;
    if (auto f = std::dynamic_pointer_cast<TBaseTableFieldInfo>(info.FieldInfo(column)))
        size = f->size;
    if (index != currentIndex || info.uniqueKeys.empty()) {
        info.uniqueKeys.emplace_back(column, size);
        currentIndex = index;
    } else {
        info.uniqueKeys.back().first += ";" + column;
        const std::int64_t weight = static_cast<std::int64_t>(info.uniqueKeys.back().second) + size;
        info.uniqueKeys.back().second = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            weight, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }
    if (primary)
        info.primaryKeyFields = info.uniqueKeys.back().first;
}

void SortUniqueKeys(TRelationInfo& info)
{
    std::stable_sort(info.uniqueKeys.begin(), info.uniqueKeys.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
}

std::shared_ptr<TViewFieldInfo> ViewColumnOfRow(std::span<const rtl::Variant> row)
{
    auto f = std::make_shared<TViewFieldInfo>();
    f->fieldName = txt::Trim(Str(row, 0));
    f->fieldSource = txt::Trim(Str(row, 3));
    if (IsNull(row, 1)) {
        f->computed = true;
        f->nullable = true;
        f->fieldType = Int(row, 4);
        f->fieldLength = Int(row, 5);
        const std::string d = txt::Upper(f->fieldSource);
        if (f->fieldType == 7 && d.find("BOOL") != std::string::npos)
            f->kind = TFieldInfo::kindBoolean;
        else if (d.find("CURRENCY") != std::string::npos || d.find("MONEY") != std::string::npos)
            f->kind = TFieldInfo::kindCurrency;
        else if (f->fieldType == 14 && f->fieldLength == 16 &&
                 (d.find("_GID") != std::string::npos || d.find("_GUID") != std::string::npos ||
                  d.find("_UUID") != std::string::npos))
            f->kind = TFieldInfo::kindGuid;
    } else {
        f->baseRelation = txt::Trim(Str(row, 1));
        f->baseFieldName = txt::Trim(Str(row, 2));
    }
    f->ParseFieldDescription(Str(row, 8));
    f->ParseFieldDescription(Str(row, 7));
    return f;
}

void AddProcedureParam(TProcedureInfo& info, std::span<const rtl::Variant> row)
{
    const std::string param = txt::Trim(Str(row, 0));
    if (Int(row, 1) == 0)
        ++info.inputCount;
    else
        ++info.outputCount;
    info.paramNames.push_back(param);
}

int FieldKindOf(const std::string& domain, std::int32_t scale, std::int32_t type, std::int32_t length)
{
    const std::string d = txt::Upper(domain);
    if (d.find("CURRENCY") != std::string::npos || d.find("MONEY") != std::string::npos)
        return TFieldInfo::kindCurrency;
    if (scale == 0 && type == 7 && d.find("BOOL") != std::string::npos)
        return TFieldInfo::kindBoolean;
    if (type == 14 && length == 16 &&
        (d.find("_GUID") != std::string::npos || d.find("_GID") != std::string::npos || d.find("_UUID") != std::string::npos))
        return TFieldInfo::kindGuid;
    return TFieldInfo::kindPlain;
}

std::shared_ptr<TFieldInfo> TRelationInfo::FieldInfo(const std::string& fieldName) const
{
    for (const auto& f : fields) {
        if (txt::SameText(f->fieldName, fieldName))
            return f;
    }
    return nullptr;
}

std::string TRelationInfo::QuotedFieldName(const std::string& fieldName) const
{
    const auto f = FieldInfo(fieldName);
    if (!f)
        throw EDatabaseError("Field named \"" + fieldName + "\" not found");
    return QuoteIdent(f->fieldName);
}

void TRelationInfo::AddFieldInfo(std::shared_ptr<TFieldInfo> field)
{
    field->relation = this;
    fields.push_back(std::move(field));
}

// --- the database's side ----------------------------------------------------------

std::shared_ptr<TRelationInfo> TibcDatabase::GetRelationInfo(const std::string& name)
{
    if (name.empty())
        return nullptr;
    std::lock_guard lock(Mutex());
    if (!relations_) {
        relations_ = std::make_unique<TStrMap<TRelationInfo>>();
        relations_->SetSupplier([this](const std::string& key, bool& store) { return FetchRelationInfo(key, store); });
    }
    return relations_->Get(name);
}

std::shared_ptr<TFieldInfo> TibcDatabase::GetFieldInfo(const std::string& relation, const std::string& field)
{
    const auto info = GetRelationInfo(relation);
    return info ? info->FieldInfo(field) : nullptr;
}

std::shared_ptr<TProcedureInfo> TibcDatabase::GetProcedureInfo(const std::string& name)
{
    if (name.empty())
        return nullptr;
    std::lock_guard lock(Mutex());
    if (!procedures_) {
        procedures_ = std::make_unique<TStrMap<TProcedureInfo>>();
        procedures_->SetSupplier([this](const std::string& key, bool& store) { return FetchProcedureInfo(key, store); });
    }
    return procedures_->Get(name);
}

void TibcDatabase::DiscardMetadataCache()
{
    std::lock_guard lock(Mutex());
    relations_.reset();
    procedures_.reset();
}

std::shared_ptr<TRelationInfo> TibcDatabase::FetchRelationInfo(const std::string& name, bool& store)
{
    InternalScope scope(*this);
    store = true;
    TibcStatement& q = Run(*this, iqRelation, kRelationSql, txt::Upper(name));
    if (!q.FetchNext()) {
        q.Close();
        return nullptr;
    }
    auto info = RelationOfRow(Row(q, 4));
    const bool isView = info->relationType != TRelationType::rtBaseTable;
    q.Close();
    if (isView)
        ReadView(*info);
    else
        ReadBaseTable(*info);
    return info->fields.empty() ? nullptr : info;
}

void TibcDatabase::ReadBaseTable(TRelationInfo& info)
{
    TibcStatement& q = Run(*this, iqTableColumns, kTableColumnsSql, info.name);
    while (q.FetchNext())
        info.AddFieldInfo(TableColumnOfRow(Row(q, 11)));
    q.Close();
    if (info.fields.empty())
        return;
    TibcStatement& k = Run(*this, iqUniqueKeys, kUniqueKeysSql, info.name);
    std::string currentIndex;
    while (k.FetchNext())
        AddUniqueKeyColumn(info, currentIndex, Row(k, 3));
    k.Close();
    SortUniqueKeys(info);
}

void TibcDatabase::ReadView(TRelationInfo& info)
{
    TibcStatement& q = Run(*this, iqViewColumns, kViewColumnsSql, info.name);
    std::vector<std::shared_ptr<TViewFieldInfo>> columns;
    while (q.FetchNext()) {
        auto f = ViewColumnOfRow(Row(q, 9));
        columns.push_back(f);
        info.AddFieldInfo(f);
    }
    q.Close();
    std::set<std::string> bases;
    for (auto& f : columns) {
        if (f->baseRelation.empty())
            continue;
        auto base = GetFieldInfo(f->baseRelation, f->baseFieldName);
        if (!base)
            throw rtl::Exception("не удалось найти информацию по базовому полю " + f->baseRelation + "." +
                                 f->baseFieldName + " представления " + info.name);
        if (auto view = std::dynamic_pointer_cast<TViewFieldInfo>(base); view && view->baseField)
            base = view->baseField;
        f->baseField = base;
        f->defaultSource = base->defaultSource;
        f->nullable = base->nullable;
        f->computed = base->computed;
        f->fieldType = base->fieldType;
        f->fieldSource = base->fieldSource;
        f->fieldLength = base->fieldLength;
        f->kind = base->kind;
        bases.insert(f->baseRelation);
    }
    std::string key;
    for (const auto& baseName : bases) {
        const auto base = GetRelationInfo(baseName);
        bool found = false;
        for (const auto& [fields, weight] : base ? base->uniqueKeys : decltype(base->uniqueKeys){}) {
            std::string part;
            bool all = true;
            for (const auto& column : txt::Split(fields, ';')) {
                auto it = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
                    return txt::SameText(c->baseRelation, baseName) && txt::SameText(c->baseFieldName, column);
                });
                if (it == columns.end()) {
                    all = false;
                    break;
                }
                part += MayBeSep(part, ";") + (*it)->fieldName;
            }
            if (all) {
                key += MayBeSep(key, ";") + part;
                found = true;
                break;
            }
        }
        if (!found)
            return;
    }
    if (!key.empty())
        info.uniqueKeys.emplace_back(key, 0);
}

std::shared_ptr<TProcedureInfo> TibcDatabase::FetchProcedureInfo(const std::string& name, bool& store)
{
    InternalScope scope(*this);
    TibcStatement& q = Run(*this, iqProcedure, kProcedureSql, txt::Upper(name));
    if (!q.FetchNext()) {
        q.Close();
        store = false;
        return nullptr;
    }
    auto info = std::make_shared<TProcedureInfo>();
    info->name = txt::Trim(Str(Row(q, 1), 0));
    q.Close();
    TibcStatement& p = Run(*this, iqProcParams, kProcParamsSql, info->name);
    while (p.FetchNext())
        AddProcedureParam(*info, Row(p, 2));
    p.Close();
    store = true;
    return info;
}

// --- field definitions of a statement's columns ------------------------------------

void TibcCustomStatement::InitFieldDefs(db::TFieldDefs& defs, bool firstIsDbKey)
{
    using db::TFieldType;
    defs.Clear();
    TibcDatabase* db = EffectiveDatabase();
    for (int i = 0; i < FieldCount(); ++i) {
        XSQLVAR& v = out_->sqlvar[i];
        std::string name = ColumnAlias(i);
        bool readOnly = false, required = false;
        std::shared_ptr<TFieldInfo> info;
        if (i == 0 && firstIsDbKey) {
            // Hidden as well: the data set makes its default field invisible.
            readOnly = true;
            name = "RDB$DB_KEY";
        } else {
            const std::string origin = ColumnOrigin(i);
            if (!origin.empty() && GetSQLType() != isc_info_sql_stmt_exec_procedure && db) {
                info = db->GetFieldInfo(ColumnRelation(i), origin);
                if (!info || info->computed)
                    readOnly = true;
                else if (!info->nullable)
                    required = true;
            }
        }
        if (name.empty()) {
            name = "FIELD_" + std::to_string(i + 1);
            const std::string server = db ? db->ToServerText(name) : name;
            std::memcpy(v.aliasname, server.data(), std::min<size_t>(server.size(), sizeof v.aliasname));
            v.aliasname_length = static_cast<short>(std::min<size_t>(server.size(), sizeof v.aliasname));
            readOnly = true;
        }
        if (defs.IndexOf(name) >= 0) {
            for (int n = 1;; ++n) {
                const std::string candidate = name + "_" + std::to_string(n);
                if (defs.IndexOf(candidate) < 0) {
                    name = candidate;
                    break;
                }
            }
        }
        TFieldType type = TFieldType::ftUnknown;
        const bool scaled = v.sqlscale != 0;
        switch (v.sqltype & ~1) {
        case SQL_VARYING:
        case SQL_TEXT:
            // OCTETS columns hold bytes: as string fields they were cut at
            // the first zero byte and converted as text.
            if (info && info->IsGUID())
                type = TFieldType::ftGuid;
            else if (IsOctetsColumn(v))
                type = (v.sqltype & ~1) == SQL_TEXT ? TFieldType::ftBytes : TFieldType::ftVarBytes;
            else
                type = TFieldType::ftString;
            break;
        case SQL_DOUBLE:
        case SQL_FLOAT:
        case SQL_D_FLOAT: type = info && info->IsCurrency() ? TFieldType::ftCurrency : TFieldType::ftFloat; break;
        case SQL_LONG:
        case SQL_SHORT:
        case SQL_INT64:
            if (scaled)
                type = info && info->IsCurrency() ? TFieldType::ftCurrency : TFieldType::ftFloat;
            else if (info && info->IsBoolean())
                type = TFieldType::ftBoolean;
            else
                type = (v.sqltype & ~1) == SQL_LONG    ? TFieldType::ftInteger
                       : (v.sqltype & ~1) == SQL_SHORT ? TFieldType::ftSmallint
                                                       : TFieldType::ftLargeint;
            break;
        case SQL_TIMESTAMP: type = TFieldType::ftDateTime; break;
        case SQL_TYPE_DATE: type = TFieldType::ftDate; break;
        case SQL_TYPE_TIME: type = TFieldType::ftTime; break;
        case SQL_BLOB:
            // The framework has no OLE or typed-binary kinds: those sub-types
            // stay plain blobs.
            type = v.sqlsubtype == 1 || v.sqlsubtype == 20 ? TFieldType::ftMemo
                   : v.sqlsubtype == 22                    ? TFieldType::ftGraphic
                                                           : TFieldType::ftBlob;
            break;
        default: type = TFieldType::ftUnknown; break;
        }
        const bool sized = type == TFieldType::ftString || type == TFieldType::ftFixedChar || type == TFieldType::ftGuid ||
                           type == TFieldType::ftBytes || type == TFieldType::ftVarBytes;
        db::TFieldDef& d = defs.Add(name, type, sized ? v.sqllen : 0, required);
        d.FieldNo = i + 1;
        d.ReadOnly = readOnly;
    }
    defs.SetUpdated(true);
}

}  // namespace data
