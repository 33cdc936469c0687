// The table data set. See ib_table.h.
#include "data/firebird/ib_table.h"

#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_util.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

namespace txt = rtl::text;

std::vector<std::string> SplitList(const std::string& text, char separator)
{
    std::vector<std::string> items;
    for (const std::string& item : txt::Split(text, separator)) {
        std::string t = txt::Trim(item);
        if (!t.empty())
            items.push_back(std::move(t));
    }
    return items;
}

std::string Join(const std::vector<std::string>& items, const std::string& separator)
{
    std::string out;
    for (const std::string& item : items)
        out += MayBeSep(out, separator) + item;
    return out;
}

// Cuts a direction word off an order item; true when one was found.
bool CutSuffix(std::string& item, const char* suffix)
{
    // The suffix must end the item: "NAME DESC" has " DESC" at 4, and 4 + 5 = 9 is the full
    // length, so NAME remains. In "NAME DESCENDING" 4 + 5 falls short of 15, so " DESC" leaves it
    // alone.
    const std::string upper = txt::Upper(item);
    const size_t at = upper.find(suffix);
    if (at == std::string::npos || at + std::string(suffix).size() != upper.size())
        return false;
    item = txt::Trim(item.substr(0, at));
    return true;
}

}  // namespace

TibcTable::TibcTable() { SetOptions(Options() | dsoInitWithMasterValues); }

TibcTable::~TibcTable()
{
    BeginDestroy();
    // Closing here, while the object is still a TibcTable, lets virtual calls reach this class's
    // InternalClose; from a base destructor they no longer would.
    Close();
}

// ---- properties ---------------------------------------------------------------------

void TibcTable::SetTableName(const std::string& name)
{
    if (name == tableName_)
        return;
    CheckInactive();
    tableName_ = name;
    relation_.reset();
    selectText_.clear();
    FieldDefs().SetUpdated(false);
}

void TibcTable::SetOrder(const std::string& text)
{
    const std::string trimmed = txt::Trim(text);
    if (trimmed == order_)
        return;
    if (Active())
        CheckBrowseMode();
    order_ = trimmed;
    // The cleared text makes GetSelectSQL build the statement again from baseSelect_ with the new
    // order, so this must come before Requery.
    selectText_.clear();
    if (Active()) {
        Requery(false, true);
        Resync(db::TResyncMode::Normal);
    }
}

void TibcTable::SetMasterFields(const std::string& text)
{
    CheckInactive();
    masterFields_ = txt::Trim(text);
}

void TibcTable::SetDefaultOrder(bool value)
{
    if (value == defaultOrder_)
        return;
    CheckInactive();
    defaultOrder_ = value;
    selectText_.clear();
}

void TibcTable::SetIndexFieldNames(const std::string& names) { indexFieldNames_ = txt::Trim(names); }

// An explicit setting wins; otherwise an open table reports its relation's first unique key and a
// closed one an empty string. InitGetDBKeySQL reads the member directly, so this fallback does not
// count there as a setting.
std::string TibcTable::UniqueIndexFields() const
{
    if (uniqueIndexFields_.empty() && Active() && relation_ && !relation_->uniqueKeys.empty())
        return relation_->uniqueKeys.front().first;
    return uniqueIndexFields_;
}

void TibcTable::SetUniqueIndexFields(const std::string& names)
{
    CheckInactive();
    uniqueIndexFields_ = txt::Trim(names);
}

void TibcTable::SetFilterText(const std::string& value)
{
    const std::string trimmed = txt::Trim(value);
    if (trimmed == Filter())
        return;
    if (Active())
        CheckBrowseMode();
    TibcDataSet::SetFilterText(trimmed);
    RefreshParams();
    if (Active() && Filtered()) {
        Requery(true, true);
        Resync(db::TResyncMode::Normal);
    }
}

void TibcTable::InitParamNames(std::vector<std::string>& list) { ExtractParamNames(list, Filter()); }

// ---- names ----------------------------------------------------------------------------

bool TibcTable::SQLDialect1() const { return Database() && Database()->Dialect() == 1; }

// Returns the information held since InternalOpen, or asks the database without keeping the
// answer. An unknown table or a missing database raises, so callers use the result without a null
// check.
std::shared_ptr<TRelationInfo> TibcTable::RelationInfo()
{
    if (relation_)
        return relation_;
    if (!Database())
        db::DatabaseError("Database is not assinged");
    auto info = Database()->GetRelationInfo(tableName_);
    if (!info)
        db::DatabaseError(rtl::Format("Can not get information on relation \"%s\"", {tableName_}));
    return info;
}

std::string TibcTable::QuotedTableName()
{
    if (SQLDialect1())
        return tableName_;
    // A quoted identifier is case-sensitive, so the name comes from the relation information and
    // not from tableName_, which may differ in case. Dialect 1 has no quoted identifiers and takes
    // the name as typed.
    return QuoteIdent(RelationInfo()->name);
}

std::string TibcTable::QuotedFieldName(const std::string& name)
{
    if (SQLDialect1())
        return name;
    return RelationInfo()->QuotedFieldName(name);
}

std::string TibcTable::MakeSQLFieldList(const std::string& names)
{
    std::vector<std::string> quoted;
    for (const std::string& name : SplitList(names, ';'))
        quoted.push_back(QuotedFieldName(name));
    return Join(quoted, ",");
}

std::string TibcTable::ColumnSqlName(int column)
{
    const XSQLVAR& var = SelectStatement().GetSqlVar(column);
    std::string name(var.sqlname, static_cast<size_t>(std::max<short>(var.sqlname_length, 0)));
    if (Database())
        name = Database()->FromServerText(name);
    return SQLDialect1() ? name : QuoteIdent(name);
}

std::shared_ptr<TFieldInfo> TibcTable::GetFieldInfo(const std::string& relation, const std::string& field)
{
    if (relation_ && txt::SameText(relation, relation_->name))
        return relation_->FieldInfo(field);
    return TibcDataSet::GetFieldInfo(relation, field);
}

bool TibcTable::HasPersistentFields() const { return persistentFields_; }

// ---- opening ------------------------------------------------------------------------------

void TibcTable::InternalOpen()
{
    CheckDatabaseAndTransaction();
    if (tableName_.empty())
        db::DatabaseError("Missing table name");
    relation_ = RelationInfo();
    useDBKey_ = true;
    // Has to be read before the base class opens: fields present now limit the select list, while
    // with none of them every column is read.
    persistentFields_ = FieldCount() > 0;
    const std::string table = QuotedTableName();
    if (persistentFields_) {
        std::vector<std::string> names;
        for (int i = 0; i < FieldCount(); ++i)
            if (Fields(i).IsDataField())
                names.push_back(QuotedFieldName(Fields(i).FieldName));
        // RDB$DB_KEY goes first in both forms, because GetDBKey writes the key into the slot of
        // column 0.
        baseSelect_ = (useDBKey_ ? "SELECT RDB$DB_KEY," : "SELECT ") + Join(names, ",") + " FROM " + table;
    } else {
        baseSelect_ = useDBKey_ ? "SELECT RDB$DB_KEY, " + table + ".* FROM " + table : "SELECT * FROM " + table;
    }
    SetupMasterLink();
    const std::string text = GenerateSelectSQL();
    if (text != SelectStatement().SQL()) {
        selectText_ = text;
        paramsInitialized_ = false;
    }
    try {
        TibcDataSet::InternalOpen();
    } catch (...) {
        // RelationInfo and GetFieldInfo use relation_ before anything else, so a failed open must
        // not leave it set.
        relation_.reset();
        throw;
    }
}

// Turns the link pairs into a condition and two parallel name lists. With CUST=ID;KIND the details
// are CUST;KIND, the masters ID;KIND, and the condition compares CUST with parameter ID and KIND
// with parameter KIND. A pair without '=' uses one name on both sides. Without pairs or a master
// source all three stay empty and the table opens unlinked.
void TibcTable::SetupMasterLink()
{
    masterCondition_.clear();
    masterNames_.clear();
    detailNames_.clear();
    if (masterFields_.empty() || !MasterSource())
        return;
    std::vector<std::string> conditions, masters, details;
    for (const std::string& pair : SplitList(masterFields_, ';')) {
        const size_t eq = pair.find('=');
        std::string detail = txt::Trim(pair.substr(0, eq));
        std::string master = eq == std::string::npos ? std::string() : txt::Trim(pair.substr(eq + 1));
        if (detail.empty())
            db::DatabaseError("Invalid master/detail link pair");
        if (master.empty())
            master = detail;
        // The master name is a quoted parameter name: it may be any field
        // name, and quoting keeps it from changing the text around it.
        if (master.find('"') != std::string::npos)
            db::DatabaseError("Invalid master/detail link pair");
        conditions.push_back("(" + QuotedFieldName(detail) + " = :\"" + master + "\")");
        masters.push_back(master);
        details.push_back(detail);
    }
    masterCondition_ = Join(conditions, " AND ");
    masterNames_ = Join(masters, ";");
    detailNames_ = Join(details, ";");
}

bool TibcTable::UseDefaultOrder()
{
    if (!relation_ || !DefaultOrder() || relation_->primaryKeyFields.empty())
        return false;
    // With fields set up before opening, the select reads just those, so the default order applies
    // only when each primary key field is among them.
    if (persistentFields_) {
        for (const std::string& name : SplitList(relation_->primaryKeyFields, ';')) {
            const db::TField* f = FindField(name);
            if (!f || !f->IsDataField())
                return false;
        }
    }
    return true;
}

// Builds on baseSelect_, so InternalOpen must have set it. Master condition and filter each get
// their own parentheses: with the filter A = 1 OR B = 2, the OR cannot loosen the master link. An
// explicit order replaces the default one.
std::string TibcTable::GenerateSelectSQL()
{
    std::string sql = baseSelect_;
    bool where = false;
    if (!masterCondition_.empty()) {
        sql += " WHERE (" + masterCondition_ + ")";
        where = true;
    }
    if (Filtered() && !Filter().empty())
        sql += (where ? " AND (" : " WHERE (") + Filter() + ")";
    if (!order_.empty())
        sql += " ORDER BY " + order_;
    else if (UseDefaultOrder())
        sql += " ORDER BY " + MakeSQLFieldList(relation_->primaryKeyFields);
    orderFields_.clear();
    return sql;
}

std::string TibcTable::GetSelectSQL(bool forFieldDefs)
{
    if (forFieldDefs)
        return "SELECT * FROM " + QuotedTableName();
    if (selectText_.empty())
        selectText_ = GenerateSelectSQL();
    return selectText_;
}

void TibcTable::InternalInitFieldDefs()
{
    if (SelectStatement().IsOpen()) {
        DoInitFieldDefs(SelectStatement());
        return;
    }
    CheckDatabaseAndTransaction();
    if (tableName_.empty())
        db::DatabaseError("Missing table name");
    // Called for its check: in dialect 1 QuotedTableName does not look the table up, so an unknown
    // name would otherwise fail only at the server.
    RelationInfo();
    TibcCustomStatement st;
    st.SetDatabase(Database());
    st.SetTransaction(Transaction());
    st.SetSQL(GetSelectSQL(true));
    st.Prepare();
    st.InitFieldDefs(FieldDefs(), false);
    FieldDefs().SetUpdated(true);
    st.UnPrepare(false);
}

void TibcTable::SelectQueryPrepared()
{
    TibcDataSet::SelectQueryPrepared();
    InitGetDBKeySQL();
    InitializeOrderFields();
}

// Works out the columns the cache sorts by. It is all or nothing: orderFields_ is filled at the
// very end, so one item that is no column of the select leaves it empty and InitRecordCache picks
// an unsorted cache. The order "Name" DESC, ID gives Name descending, then ID.
void TibcTable::InitializeOrderFields()
{
    orderFields_.clear();
    if (!KeepOrder)
        return;
    std::string text = order_;
    if (text.empty() && defaultOrder_ && relation_)
        text = MakeSQLFieldList(relation_->primaryKeyFields);
    std::vector<OrderField> fields;
    for (std::string item : SplitList(text, ',')) {
        OrderField f;
        if (CutSuffix(item, " ASCENDING") || CutSuffix(item, " ASC"))
            f.descending = false;
        else if (CutSuffix(item, " DESCENDING") || CutSuffix(item, " DESC"))
            f.descending = true;
        if (item.size() >= 2 && item.front() == '"')
            item = item.substr(1, item.size() - 2);
        // A name the select does not read leaves the rows in server order.
        if (SelectStatement().FieldIndex(item) < 0)
            return;
        f.name = item;
        fields.push_back(std::move(f));
    }
    orderFields_ = std::move(fields);
}

void TibcTable::InitRecordCache()
{
    const bool sorted = !orderFields_.empty();
    // A cache is reused only if its kind fits. Its old key fields must go too, since their columns
    // and offsets belong to the previous select.
    if (cache_ && cache_->IsSorted() == sorted) {
        cache_->Clear(RowSize());
        cache_->ClearKeyFields();
    } else {
        cache_ = TRecordCache::NewCache(sorted, RowSize());
    }
    TibcCustomStatement& st = SelectStatement();
    for (const OrderField& f : orderFields_) {
        const int column = st.FieldIndex(f.name);
        if (column < 0)
            db::DatabaseError(rtl::Format("Field named \"%s\" not found", {f.name}));
        const XSQLVAR& var = st.GetSqlVar(column);
        // The + 2 skips the null indicator: a column whose slot starts at 8 has its data at 10.
        // Octets columns are flagged because they hold bytes, not text.
        cache_->AddKeyField(column, var.sqltype, var.sqllen, st.GetFieldDataOffset(column) + 2, f.descending,
                            IsOctetsColumn(var));
    }
}

void TibcTable::ReopenSelectQuery(bool rebuild)
{
    if (rebuild) {
        selectText_.clear();
        paramsInitialized_ = false;
        // The generated refresh text carries the filter and master condition
        // of its time: read back through an old filter, an edited row would
        // stay or leave as that filter says.
        if (Statements().RefreshRecord().empty())
            FreeAuxQuery(TStatementKind::skRefresh);
    }
    TibcDataSet::ReopenSelectQuery(rebuild);
}

// ---- closing ------------------------------------------------------------------------------

void TibcTable::InternalClose()
{
    // Index names last only until the table closes; after the next open FindKey goes by the
    // primary key unless they are set again.
    indexFieldNames_.clear();
    detailFields_.clear();
    detailFieldsFound_ = false;
    dbKeyStatement_.reset();
    dbKeySql_.clear();
    orderFields_.clear();
    relation_.reset();
    TibcDataSet::InternalClose();
}

// ---- new rows -----------------------------------------------------------------------------

void TibcTable::InternalInitRecord(db::TRecordBuffer buffer)
{
    TibcDataSet::InternalInitRecord(buffer);
    if (!HasOption(dsoInitWithMasterValues) || masterNames_.empty() || !MasterSource())
        return;
    db::TDataSet* master = MasterSource()->DataSet();
    if (!master || !master->Active())
        return;
    // With one link name this is a plain value, with several an array in the order of
    // masterNames_. SetupMasterLink fills detailNames_ in the same loop, so element i belongs to
    // detail field i.
    const rtl::Variant values = master->FieldValues(masterNames_);
    if (!detailFieldsFound_) {
        detailFields_ = GetFieldList(detailNames_);
        detailFieldsFound_ = true;
    }
    // The link values are assigned in insert state. The saved state comes back on both paths, so a
    // value that a field refuses cannot leave the data set in the temporary one.
    const db::TDataSetState saved = SetTempState(db::TDataSetState::dsInsert);
    try {
        if (detailFields_.size() == 1) {
            detailFields_[0]->SetAsVariant(values);
        } else {
            for (size_t i = 0; i < detailFields_.size(); ++i)
                detailFields_[i]->SetAsVariant(rtl::VarArrayGet(values, static_cast<std::int32_t>(i)));
        }
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

// ---- generated statements -----------------------------------------------------------------

bool TibcTable::CanGenerateSQL(TStatementKind kind)
{
    // Delete, update and refresh find their row by RDB$DB_KEY; only an insert can do without it.
    if (!useDBKey_ && kind != TStatementKind::skInsert)
        return false;
    if (RelationType() == TRelationType::rtMultiTableView &&
        (kind == TStatementKind::skInsert || kind == TStatementKind::skDelete))
        return false;
    return true;
}

// False means there is no statement of this kind, and sql is left untouched. In update and refresh
// the key's "?" stands last, because BindDBKeyParam binds the last input position; a condition
// added after it would break that.
bool TibcTable::GenerateSQL(TStatementKind kind, std::string& sql)
{
    if (!CanGenerateSQL(kind))
        return false;
    const std::string table = QuotedTableName();
    std::vector<std::string> columns, params;
    for (int i = 0; i < FieldCount(); ++i) {
        const db::TField& f = Fields(i);
        if (!f.IsDataField())
            continue;
        const db::TFieldDef* def = FieldDefs().Find(f.FieldName);
        if (!def || def->ReadOnly || f.FieldNo() < 1)
            continue;
        // FieldNo counts from 1 and the select's columns from 0, so field number 2 names column 1.
        columns.push_back(ColumnSqlName(f.FieldNo() - 1));
        params.push_back(":" + QuoteIdent(f.FieldName));
    }
    switch (kind) {
    case TStatementKind::skInsert:
        sql = "INSERT INTO " + table + " (" + Join(columns, ",") + ") VALUES (" + Join(params, ",") + ")";
        return true;
    case TStatementKind::skDelete: sql = "DELETE FROM " + table + " WHERE RDB$DB_KEY = ?"; return true;
    case TStatementKind::skUpdate: {
        std::vector<std::string> sets;
        for (size_t i = 0; i < columns.size(); ++i)
            sets.push_back(columns[i] + " = " + params[i]);
        sql = "UPDATE " + table + " SET " + Join(sets, ",") + " WHERE RDB$DB_KEY = ?";
        return true;
    }
    case TStatementKind::skRefresh: {
        // The row is read back under the master condition and the filter as well, so a row that an
        // edit moved outside them is not returned.
        std::vector<std::string> conditions;
        if (!masterCondition_.empty())
            conditions.push_back("(" + masterCondition_ + ")");
        if (Filtered() && !Filter().empty())
            conditions.push_back("(" + Filter() + ")");
        conditions.push_back(" (RDB$DB_KEY = ?)");
        sql = baseSelect_ + " WHERE" + Join(conditions, " AND ");
        return true;
    }
    }
    return false;
}

// Builds the text with which GetDBKey finds a row by a unique key. Fields named in
// uniqueIndexFields_ must all be read by the select, or it raises; without them the first unique
// key of the relation whose columns are all read is taken. If there is none, dbKeySql_ stays empty
// and GetDBKey returns false.
void TibcTable::InitGetDBKeySQL()
{
    dbKeySql_.clear();
    dbKeyStatement_.reset();
    if (!useDBKey_ || !relation_)
        return;
    TibcCustomStatement& st = SelectStatement();
    auto allColumns = [&](const std::vector<std::string>& names) {
        for (const std::string& name : names)
            if (st.FieldIndex(name) < 0)
                return false;
        return !names.empty();
    };
    std::vector<std::string> key;
    if (!uniqueIndexFields_.empty()) {
        key = SplitList(uniqueIndexFields_, ';');
        if (!allColumns(key))
            db::DatabaseError("Can not find all unqiue index fields");
    } else {
        for (const auto& unique : relation_->uniqueKeys) {
            std::vector<std::string> names = SplitList(unique.first, ';');
            if (allColumns(names)) {
                key = std::move(names);
                break;
            }
        }
    }
    if (key.empty())
        return;
    std::vector<std::string> conditions;
    for (const std::string& name : key) {
        const int column = st.FieldIndex(name);
        // The parameter is named after the select's column so that BindParamsFrom can match it to
        // that column's slot.
        conditions.push_back(ColumnSqlName(column) + " = :" + QuoteIdent(st.ColumnAlias(column)));
    }
    dbKeySql_ = "SELECT RDB$DB_KEY FROM " + QuotedTableName() + " WHERE " + Join(conditions, " AND ");
}

// Fills in the RDB$DB_KEY of a row whose unique key values are already in its buffer. The
// statement reads them straight from row and fetches the key into the column 0 slot of the same
// row. It is prepared on first use and kept until the table closes or InitGetDBKeySQL runs again.
// The result is true only if exactly one row matches; after false the slot's content must not be
// used.
bool TibcTable::GetDBKey(std::uint8_t* row)
{
    if (dbKeySql_.empty())
        return false;
    if (!dbKeyStatement_) {
        auto st = std::make_unique<TibcCustomStatement>();
        st->SetDatabase(Database());
        st->SetTransaction(Transaction());
        st->SetSQL(dbKeySql_);
        st->Prepare();
        dbKeyStatement_ = std::move(st);
    }
    TibcCustomStatement& st = *dbKeyStatement_;
    char* record = reinterpret_cast<char*>(row);
    st.BindParamsFrom(SelectStatement(), nullptr, nullptr, record);
    st.BindDBKeyField(record + SelectStatement().GetFieldDataOffset(0));
    st.InternalOpen(false);
    bool one = false;
    try {
        if (st.FetchNext()) {
            // A second row must not overwrite the first one's key.
            std::vector<char> scratch(64);
            st.BindDBKeyField(scratch.data());
            one = !st.FetchNext();
        }
    } catch (...) {
        // Closing without raising keeps the first error as the one the caller sees.
        st.Close(false);
        throw;
    }
    st.Close();
    return one;
}

// ---- searching ---------------------------------------------------------------------------

std::string TibcTable::CurrentIndexFieldNames()
{
    if (!indexFieldNames_.empty())
        return indexFieldNames_;
    if (Active() && relation_ && !relation_->primaryKeyFields.empty())
        return relation_->primaryKeyFields;
    db::DatabaseError("No default order");
}

bool TibcTable::FindKey(const std::vector<rtl::Variant>& values)
{
    CheckActive();
    const std::string fields = CurrentIndexFieldNames();
    std::vector<rtl::Variant> converted;
    for (const rtl::Variant& v : values)
        converted.push_back(VRecToVariant(v, "Unable to convert to variant"));
    // Locate takes a plain value for one field and an array for several: one value 5 is searched
    // in ID, the values 5 and A are searched in ID;CODE, in that order.
    const rtl::Variant key = converted.size() == 1 ? converted.front() : rtl::VarArrayOf(converted);
    return Locate(fields, key, db::TLocateOptions{});
}

}  // namespace data
