// Parameters of a Firebird data set (one per distinct ":name" of its select
// text) and the master link: a detail takes its parameter values from its
// master's current row and requeries when the master moves. When the master
// is a Firebird data set whose select can supply the parameters, they are
// bound straight to the master's row image, without field conversions.
#include <algorithm>

#include "data/firebird/ib_dataset.h"
#include "platform/db/param_scan.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

// Names and malformed text read as in the statement's rewrite, so both
// agree on the parameter list; "?" is no marker here.
constexpr db::ParamScanRules kRules{.strict = true, .digitStartsName = false, .dollarInNames = true};

}  // namespace

void TibcDataSet::ExtractParamNames(std::vector<std::string>& list, const std::string& sql)
{
    if (sql.find(':') == std::string::npos)
        return;
    db::ScanParamMarkers(sql, kRules, [&](const db::ParamMarker& marker) { list.push_back(marker.name); });
}

void TibcDataSet::RefreshParamNames(const std::vector<std::string>& list)
{
    auto listed = [&](const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return rtl::text::SameText(s, name); });
    };
    for (int i = params_.Count() - 1; i >= 0; --i)
        if (!listed(params_[i].Name))
            params_.RemoveParam(i);
    for (const auto& name : list)
        if (!params_.FindParam(name))
            params_.CreateParam(db::TFieldType::ftUnknown, name, db::TParamType::ptInput);
}

void TibcDataSet::InitParamNames(std::vector<std::string>& list) { ExtractParamNames(list, GetSelectSQL(false)); }

void TibcDataSet::RefreshParams()
{
    std::vector<std::string> list;
    InitParamNames(list);
    RefreshParamNames(list);
    paramsInitialized_ = true;
}

void TibcDataSet::CheckRefreshParams()
{
    if (!paramsInitialized_)
        RefreshParams();
}

void TibcDataSet::SetParams(const db::TParams& params)
{
    CheckRefreshParams();
    params_.AssignValues(params);
}

db::TParam& TibcDataSet::GetParamByName(const std::string& name)
{
    CheckRefreshParams();
    return params_.ParamByName(rtl::text::Trim(name));
}

void TibcDataSet::SetParamValueByName(const std::string& name, const rtl::Variant& value)
{
    GetParamByName(name).SetValue(value);
}

// ---- master link -----------------------------------------------------------------

db::TDataSource* TibcDataSet::MasterSource() const { return masterLink_ ? masterLink_->DataSource() : nullptr; }

void TibcDataSet::SetMasterSource(db::TDataSource* source)
{
    if (source == MasterSource())
        return;
    CheckInactive();
    if (source && db::LeadsTo(source, this))
        db::DatabaseError("Circular datalinks are not allowed");
    if (!source) {
        masterLink_.reset();
    } else {
        if (!masterLink_)
            masterLink_ = std::make_unique<TibDataLink>(*this);
        masterLink_->SetDataSource(source);
    }
    selectStatement_->MasterSourceChanged();
}

bool TibcDataSet::MasterDataSetIsCompatible()
{
    auto* master = masterLink_ ? dynamic_cast<TibcDataSet*>(masterLink_->DataSet()) : nullptr;
    if (!master || !master->Active())
        return false;
    return selectStatement_->CanBindParamsFrom(master->SelectStatement(), &params_);
}

void TibcDataSet::SetSelectQueryParams(bool keepVerdict)
{
    db::TDataSet* master = masterLink_ ? masterLink_->DataSet() : nullptr;
    const bool masterActive = master && master->Active();
    if (masterActive) {
        if (!keepVerdict)
            masterCompatible_ = MasterDataSetIsCompatible();
        auto* ibMaster = masterCompatible_ ? dynamic_cast<TibcDataSet*>(master) : nullptr;
        if (ibMaster && ibMaster->ActiveBuffer()) {
            char* row = reinterpret_cast<char*>(RowOf(ibMaster->ActiveBuffer()));
            selectStatement_->BindParamsFrom(ibMaster->SelectStatement(), row, &params_, row);
            return;
        }
    }
    selectStatement_->SetParamsFrom(masterActive ? master : nullptr, &params_);
}

void TibcDataSet::MasterDataSetActivityChanged()
{
    db::TDataSet* master = masterLink_ ? masterLink_->DataSet() : nullptr;
    if (!master || !master->Active()) {
        if (Active())
            Close();
        return;
    }
    if (Active()) {
        masterCompatible_ = MasterDataSetIsCompatible();
        Requery(false, false);
        Resync(db::TResyncMode::Normal);
    } else if (HasOption(dsoAutoDetailActivate)) {
        Open();
    }
}

db::TDataSet* TibDataLink::GetDetailDataSet() const { return &detail_; }

void TibDataLink::ActiveChanged() { detail_.MasterDataSetActivityChanged(); }

void TibDataLink::RecordChanged(db::TField* field)
{
    if (!field && detail_.Active())
        detail_.QueueRefresh();
}

void TibDataLink::CheckBrowseMode()
{
    if (detail_.Active())
        detail_.CheckBrowseMode();
}

}  // namespace data
