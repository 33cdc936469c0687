// TDataSource and data links: how controls, models and detail data sets hear
// about a data set. A data set notifies its data sources; each source passes
// the event to its links as the named virtual calls below. A detail data set
// follows its master through a TDetailDataLink on the master's source.
//
// While a data set's controls are disabled its sources hear nothing; when
// they are enabled again one deDataSetChange (or deLayoutChange) stands for
// everything that happened meanwhile. Detail data sets therefore do not
// follow a master whose controls are disabled, as with the class library.
#pragma once

#include <functional>
#include <vector>

#include "platform/db/dataset.h"

namespace db {

class TDataSource {
public:
    TDataSource() = default;
    explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    TDataSetState State() const;
    bool AutoEdit = true;
    // Starts editing when the data set is browsing and AutoEdit is set.
    void Edit();

    std::function<void(TDataSource&, TField*)> OnDataChange;
    std::function<void(TDataSource&)> OnStateChange;
    std::function<void(TDataSource&)> OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, const void* info);
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
    void NotifyLinks(TDataEvent event, const void* info);

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    TDataSetState lastState_ = TDataSetState::dsInactive;
    std::vector<TDataLink*> links_;
};

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
    // The source has an open data set and is enabled.
    bool Active() const { return active_; }
    bool Editing() const { return editing_; }
    bool Edit();
    // Whether following this link from its data source leads back to ds
    // (a detail data set is this link's owner).
    virtual TDataSet* GetDetailDataSet() const { return nullptr; }

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field) {}
    virtual void UpdateData() {}
    virtual void FocusControl(TField* field) {}

private:
    void UpdateState();
    void Event(TDataEvent event, const void* info);
    TDataSource* source_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool updating_ = false;
};

// The link of a detail data set to its master's data source.
class TDetailDataLink : public TDataLink {};

// True when following source's data set through its detail links and master
// sources would reach target: linking target to source would be circular.
bool LeadsTo(const TDataSource* source, const TDataSet* target);

}  // namespace db
