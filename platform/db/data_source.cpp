/*
 * Passes a data set's events on to its links and keeps the links' active and editing flags in step
 * with the data set's state. The data set calls DataEvent on its sources; a change of state goes
 * to UpdateState of the links, other events to NotifyLinks and then to the source's own callbacks.
 * Sources and links hold plain pointers to each other, so both destructors detach. Link lists are
 * copied before they are walked, because a handler may add or remove links.
 */
#include "platform/db/data_source.h"

#include <algorithm>

namespace db {

TDataSource::~TDataSource()
{
    // SetDataSource(nullptr) calls back into RemoveLink, which erases from links_; walking links_
    // itself would break the iterators.
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->UnregisterSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->RegisterSource(this);
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->UpdateState();
    // Later state events are compared with the new data set's state. The switch itself updates the
    // links but does not fire OnStateChange.
    lastState_ = State();
}

void TDataSource::SetEnabled(bool value)
{
    enabled_ = value;
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->UpdateState();
}

TDataSetState TDataSource::State() const
{
    // A disabled source reports dsInactive even over an open data set, so its links see it as
    // closed.
    return dataSet_ && enabled_ ? dataSet_->State() : TDataSetState::dsInactive;
}

void TDataSource::Edit()
{
    if (AutoEdit && State() == TDataSetState::dsBrowse)
        dataSet_->Edit();
}

void TDataSource::AddLink(TDataLink* link) { links_.push_back(link); }

void TDataSource::RemoveLink(TDataLink* link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void TDataSource::NotifyLinks(TDataEvent event, const void* info)
{
    // Detail links first, so that details have followed before controls
    // redraw; a link may remove itself meanwhile.
    std::vector<TDataLink*> snapshot(links_);
    for (int pass = 0; pass < 2; ++pass)
        for (TDataLink* link : snapshot) {
            // Pass 0 takes the links that have a detail data set, pass 1 the others.
            if ((link->GetDetailDataSet() != nullptr) != (pass == 0))
                continue;
            if (std::find(links_.begin(), links_.end(), link) != links_.end())
                link->Event(event, info);
        }
}

void TDataSource::DataEvent(TDataEvent event, const void* info)
{
    if (event == TDataEvent::deUpdateState) {
        TDataSetState s = State();
        if (s != lastState_) {
            lastState_ = s;
            for (TDataLink* link : std::vector<TDataLink*>(links_))
                link->UpdateState();
            if (OnStateChange)
                OnStateChange(*this);
        }
        return;
    }
    // State events were dealt with above because a close has to reach the links; other events stop
    // here when the source is disabled or its data set closed.
    if (!enabled_ || State() == TDataSetState::dsInactive)
        return;
    NotifyLinks(event, info);
    if ((event == TDataEvent::deFieldChange || event == TDataEvent::deRecordChange ||
         event == TDataEvent::deDataSetChange || event == TDataEvent::deDataSetScroll ||
         event == TDataEvent::deLayoutChange) &&
        OnDataChange)
        OnDataChange(*this, event == TDataEvent::deFieldChange ? static_cast<TField*>(const_cast<void*>(info)) : nullptr);
    if (event == TDataEvent::deUpdateRecord && OnUpdateData)
        OnUpdateData(*this);
}

// The derived part is already gone here, so ActiveChanged and EditingChanged run as the empty base
// versions.
TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == source_)
        return;
    if (source_)
        source_->RemoveLink(this);
    source_ = source;
    if (source_)
        source_->AddLink(this);
    UpdateState();
}

bool TDataLink::Edit()
{
    // editing_ is not set here: the data set's state event comes back through UpdateState and sets
    // it before Edit returns.
    if (source_ && !editing_)
        source_->Edit();
    return editing_;
}

void TDataLink::UpdateState()
{
    bool active = source_ && source_->State() != TDataSetState::dsInactive;
    if (active != active_) {
        // The flag is set before the hook runs, so a hook that asks Active() gets the new value.
        active_ = active;
        ActiveChanged();
    }
    TDataSetState s = source_ ? source_->State() : TDataSetState::dsInactive;
    bool editing = s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey;
    if (editing != editing_) {
        editing_ = editing;
        EditingChanged();
    }
}

void TDataLink::Event(TDataEvent event, const void* info)
{
    switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
        if (!updating_)
            RecordChanged(static_cast<TField*>(const_cast<void*>(info)));
        break;
    case TDataEvent::deDataSetChange: DataSetChanged(); break;
    case TDataEvent::deDataSetScroll: DataSetScrolled(info ? *static_cast<const int*>(info) : 0); break;
    case TDataEvent::deLayoutChange: LayoutChanged(); break;
    case TDataEvent::deUpdateRecord:
        // While UpdateData writes to fields, the resulting field events must not come back as
        // RecordChanged and overwrite what the link is still storing.
        updating_ = true;
        try {
            UpdateData();
        } catch (...) {
            updating_ = false;
            throw;
        }
        updating_ = false;
        break;
    case TDataEvent::deCheckBrowseMode: CheckBrowseMode(); break;
    case TDataEvent::deFocusControl: FocusControl(static_cast<TField*>(const_cast<void*>(info))); break;
    default: break;
    }
}

bool LeadsTo(const TDataSource* source, const TDataSet* target)
{
    // Bounds the walk at 64 data sets, so masters that already form a ring end in false instead of
    // looping forever.
    int guard = 0;
    const TDataSource* s = source;
    while (s && s->DataSet() && guard++ < 64) {
        if (s->DataSet() == target)
            return true;
        s = s->DataSet()->GetDataSource();
    }
    return false;
}

}  // namespace db
