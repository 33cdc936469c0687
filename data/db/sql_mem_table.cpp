#include "data/db/sql_mem_table.h"

#include <algorithm>

#include "platform/rtl/text.h"

namespace data {

namespace {

TMemTableDataProvider*& DefaultProvider()
{
    static TMemTableDataProvider* provider = nullptr;
    return provider;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += "\n";
        text += lines[i];
    }
    return text;
}

}  // namespace

TMemTableDataProvider* DefaultMemTableDataProvider() { return DefaultProvider(); }

TMemTableDataProvider::~TMemTableDataProvider()
{
    if (DefaultProvider() == this)
        DefaultProvider() = nullptr;
}

void TMemTableDataProvider::SetDefault(bool value)
{
    default_ = value;
    if (value && !DefaultProvider())
        DefaultProvider() = this;
    else if (!value && DefaultProvider() == this)
        DefaultProvider() = nullptr;
}

void TMemTableDataProvider::SetDesignTimeDefault(bool value, bool designing)
{
    designTimeDefault_ = value;
    if (!designing)
        return;
    if (value)
        DefaultProvider() = this;
    else if (DefaultProvider() == this)
        DefaultProvider() = nullptr;
}

std::string TSqlMemTableDataProvider::GetSelectStatement(TSqlMemTable& table)
{
    std::string s = rtl::text::Trim(table.Statement());
    if (s.find(' ') != std::string::npos)
        return s;
    std::string result = "select";
    if (!table.Active() || table.FieldCount() == 0) {
        result += " *";
    } else {
        for (int i = 0; i < table.FieldCount(); ++i)
            result += std::string(i ? "," : "") + " " + QuoteFieldName(s, table.Fields(i).FieldName);
    }
    return result + " from " + s;
}

TBaseMemTableDataProvider::~TBaseMemTableDataProvider() = default;

db::TDataSet* TBaseMemTableDataProvider::OpenDataSet(TSqlMemTable& table, bool forDefinitions)
{
    return OpenStatement(table.Statement(), forDefinitions);
}

db::TDataSet* TBaseMemTableDataProvider::Keep(std::unique_ptr<db::TDataSet> dataSet)
{
    inUse_.push_back(std::move(dataSet));
    return inUse_.back().get();
}

std::unique_ptr<db::TDataSet> TBaseMemTableDataProvider::TakeCached()
{
    for (auto& slot : cache_)
        if (slot)
            return std::move(slot);
    return nullptr;
}

void TBaseMemTableDataProvider::ReleaseDataSet(db::TDataSet* dataSet)
{
    if (!dataSet)
        return;
    dataSet->Close();
    auto it = std::find_if(inUse_.begin(), inUse_.end(), [&](const auto& p) { return p.get() == dataSet; });
    if (it == inUse_.end())
        return;
    auto owned = std::move(*it);
    inUse_.erase(it);
    for (auto& slot : cache_)
        if (!slot) {
            slot = std::move(owned);
            return;
        }
    cache_.push_back(std::move(owned));
}

void TBaseMemTableDataProvider::InitFieldDefs(TSqlMemTable& table)
{
    db::TDataSet* ds = OpenDataSet(table, true);
    struct Release {
        TBaseMemTableDataProvider* p;
        db::TDataSet* ds;
        ~Release() { p->ReleaseDataSet(ds); }
    } release{this, ds};
    table.FieldDefs().Clear();
    for (const auto& d : ds->FieldDefs().Items()) {
        db::TFieldDef& nd = table.FieldDefs().Add(d.Name, d.DataType, d.Size, d.Required);
        nd.Precision = d.Precision;
        nd.ReadOnly = d.ReadOnly;
    }
    table.FieldDefs().SetUpdated(true);
}

void TBaseMemTableDataProvider::FillRecords(TSqlMemTable& table)
{
    db::TDataSet* source = OpenDataSetForFill(table);
    struct Release {
        TBaseMemTableDataProvider* p;
        db::TDataSet* ds;
        ~Release() { p->ReleaseDataSet(ds); }
    } release{this, source};
    table.FillFromDataSet(*source);
}

TSqlMemTable::~TSqlMemTable()
{
    BeginDestroy();
    try {
        Close();
    } catch (...) {
    }
}

void TSqlMemTable::SetSQL(const std::vector<std::string>& lines)
{
    if (JoinLines(lines) == JoinLines(sql_))
        return;
    sql_ = lines;
    SqlChanged();
}

std::string TSqlMemTable::Statement() const { return rtl::text::Trim(JoinLines(sql_)); }

void TSqlMemTable::SetStatement(const std::string& text)
{
    std::vector<std::string> lines;
    if (!text.empty())
        for (auto& l : rtl::text::Split(text, '\n'))
            lines.push_back(l);
    SetSQL(lines);
}

void TSqlMemTable::SetParams(const db::TParams* params)
{
    if (!params || params->Count() == 0) {
        params_.reset();
        return;
    }
    if (params_)
        params_->AssignValues(*params);
}

void TSqlMemTable::SqlChanged()
{
    FieldDefs().SetUpdated(false);
    auto fresh = std::make_unique<db::TParams>();
    fresh->ParseSQL(JoinLines(sql_), true);
    if (fresh->Count() == 0)
        fresh.reset();
    else if (params_)
        fresh->AssignValues(*params_);
    params_ = std::move(fresh);
    if (OnSqlChanged)
        OnSqlChanged(*this);
}

TMemTableDataProvider& TSqlMemTable::Provider() const
{
    TMemTableDataProvider* p = DataProvider ? DataProvider : DefaultMemTableDataProvider();
    if (!p)
        throw rtl::Exception("MemTableDataProvider is not assigned");
    return *p;
}

void TSqlMemTable::ProviderRemoved(TMemTableDataProvider* provider)
{
    if (DataProvider == provider)
        DataProvider = nullptr;
}

void TSqlMemTable::InternalFillRecords()
{
    if (!sql_.empty())
        Provider().FillRecords(*this);
}

void TSqlMemTable::InternalInitFieldDefs()
{
    if (FieldCount() > 0) {
        TCustomMemTable::InternalInitFieldDefs();
        return;
    }
    if (!sql_.empty())
        Provider().InitFieldDefs(*this);
}

void TSqlMemTable::Requery(const std::string& keyField)
{
    if (!Active())
        return;
    DisableControls();
    struct Enable {
        TSqlMemTable* t;
        ~Enable() { t->EnableControls(); }
    } enable{this};
    const bool wasEmpty = IsEmpty();
    const std::string key = keyField.empty() ? KeyFields : keyField;
    rtl::Variant keyValue;
    int recNo = 0;
    if (!key.empty()) {
        if (!wasEmpty)
            keyValue = FieldValues(key);
    } else {
        recNo = RecNo();
    }
    EmptyTable();
    InternalFillRecords();
    First();
    if (key.empty()) {
        if (recNo > GetRowCount())
            Last();
        else if (recNo > 1)
            SetRecNo(recNo);
    } else if (!wasEmpty) {
        Locate(key, keyValue, {});
    }
}

}  // namespace data
