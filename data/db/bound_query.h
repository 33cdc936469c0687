// A query of the station adapter with its parameters bound and its rows
// read; the adapter gets the query back whatever happens.
#pragma once

#include <string>

#include "data/db/db_adapter.h"
#include "data/db/desk_query.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"

namespace station {

class TBoundQuery {
public:
    TBoundQuery(data::TDbAdapter& adapter, const std::string& sql) : adapter_(adapter), ds_(adapter.OpenQuery(sql)) {}
    ~TBoundQuery() { adapter_.FreeDataSet(ds_); }
    TBoundQuery(const TBoundQuery&) = delete;
    TBoundQuery& operator=(const TBoundQuery&) = delete;

    void Bind(const std::string& name, const rtl::Variant& value) { adapter_.SetDataSetParam(ds_, name, value); }
    // A day: the desktop tables keep dates as "yyyy-mm-dd", so the
    // parameter is declared a date before its value arrives.
    void BindDay(const std::string& name, rtl::TDateTime day)
    {
        if (auto* desk = dynamic_cast<data::TDeskQuery*>(ds_)) desk->ParamByName(name).DataType = db::TFieldType::ftDate;
        Bind(name, rtl::Variant(rtl::DateOf(day)));
    }
    // A moment, declared a date-time the same way.
    void BindMoment(const std::string& name, rtl::TDateTime moment)
    {
        if (auto* desk = dynamic_cast<data::TDeskQuery*>(ds_))
            desk->ParamByName(name).DataType = db::TFieldType::ftDateTime;
        Bind(name, rtl::Variant(moment));
    }
    db::TDataSet& Open()
    {
        adapter_.OpenDataSet(ds_);
        ds_->First();
        return *ds_;
    }

private:
    data::TDbAdapter& adapter_;
    db::TDataSet* ds_;
};

}  // namespace station
