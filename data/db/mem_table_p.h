// Private parts of the in-memory table shared by its .cpp files.
#pragma once

#include "data/db/mem_table.h"

namespace data {

// The table's lock when Multithreaded is on; nothing otherwise.
class TCustomMemTable::LockGuard {
public:
    explicit LockGuard(TCustomMemTable& t) : t_(t) { t_.Lock(); }
    ~LockGuard() { t_.Unlock(); }

private:
    TCustomMemTable& t_;
};

// The table's link to its master's data source: the table follows the
// master's activity and record changes.
class TCustomMemTable::MasterLink : public db::TDetailDataLink {
public:
    explicit MasterLink(TCustomMemTable& table) : table_(table) {}
    db::TDataSet* GetDetailDataSet() const override { return &table_; }

protected:
    void ActiveChanged() override
    {
        // A master source that went away leaves the table unfiltered.
        if (!DataSource() && table_.IsOpen())
            table_.SetupMasterFilter();
        table_.MasterChanged(true);
    }
    void RecordChanged(db::TField* field) override
    {
        if (!field && table_.State() == db::TDataSetState::dsBrowse)
            table_.MasterChanged(false);
    }
    void CheckBrowseMode() override
    {
        if (table_.IsOpen())
            table_.CheckBrowseMode();
    }

private:
    TCustomMemTable& table_;
};

}  // namespace data
