/*
 * Keeps a drop-down list and a data set's cursor in step in both directions. The nested link
 * receives the data set's notices and hands them to the combo, which rereads the list or shifts
 * the selection; an item the user picks goes through Change and becomes a relative move of the
 * cursor. Both directions share synced_, the item standing for the current record, while reading_
 * and changing_ stop the combo from answering moves it caused itself. The field must be found
 * before the list can be read.
 */
#include "platform/ui/db_view_combo.h"

#include <QKeyEvent>
#include <algorithm>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace ui {

class TDBViewCombo::Link final : public db::TDataLink {
public:
    explicit Link(TDBViewCombo& combo) : combo_(combo) {}

protected:
    void ActiveChanged() override
    {
        if (Active()) {
            combo_.field_ = combo_.fieldName_.empty() ? nullptr : DataSet()->FindField(combo_.fieldName_);
            combo_.ReadList();
        } else {
            combo_.field_ = nullptr;
            combo_.ClearList();
        }
    }
    void DataSetChanged() override { combo_.DataSetChanged(); }
    void DataSetScrolled(int distance) override { combo_.Scroll(distance); }
    void EditingChanged() override
    {
        if (Editing())
            combo_.edited_ = true;
    }

private:
    TDBViewCombo& combo_;
};

TDBViewCombo::TDBViewCombo(QWidget* parent) : QComboBox(parent), link_(std::make_unique<Link>(*this))
{
    setEditable(false);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { Change(index); });
}

// Detached in the destructor body, while the members and the QComboBox base still exist, since the
// link calls back into both.
TDBViewCombo::~TDBViewCombo() { link_->SetDataSource(nullptr); }

void TDBViewCombo::SetDataSource(db::TDataSource* source)
{
    const bool wasActive = link_->Active();
    link_->SetDataSource(source);
    if (link_->Active() && !wasActive)
        return;  // ActiveChanged took the field and read the list
    // Also reached when one active source replaces another: field_ belonged to the former data set
    // and has to be looked up again.
    db::TDataSet* ds = link_->DataSet();
    field_ = ds && ds->Active() && !fieldName_.empty() ? ds->FindField(fieldName_) : nullptr;
    ReadList();
}

db::TDataSource* TDBViewCombo::DataSource() const { return link_->DataSource(); }

void TDBViewCombo::SetDataField(const std::string& name)
{
    fieldName_ = name;
    db::TDataSet* ds = link_->DataSet();
    field_ = ds && ds->Active() && !name.empty() ? ds->FindField(name) : nullptr;
    ReadList();
}

void TDBViewCombo::ClearList()
{
    const QSignalBlocker block(this);
    clear();
    synced_ = -1;
}

void TDBViewCombo::ReadList()
{
    db::TDataSet* ds = link_->DataSet();
    if (reading_)
        return;
    if (!field_ || !ds || !ds->Active()) {
        ClearList();
        return;
    }
    reading_ = true;
    const QSignalBlocker block(this);
    clear();
    int current = -1;
    const db::TBookmark mark = ds->GetBookmark();
    // The loop below walks the real cursor through every record, so attached controls are held
    // back until EnableControls, which the error path must call too.
    ds->DisableControls();
    try {
        int i = 0;
        for (ds->First(); !ds->Eof(); ds->Next(), ++i) {
            addItem(QString::fromStdString(field_->DisplayText()));
            if (!mark.empty() && ds->CompareBookmarks(mark, ds->GetBookmark()) == 0)
                current = i;
        }
        // Puts the cursor back where the walk found it; without a usable bookmark it goes to the
        // first record, which matches item 0 chosen below.
        if (!mark.empty() && ds->BookmarkValid(mark))
            ds->GotoBookmark(mark);
        else
            ds->First();
    } catch (...) {
        ds->EnableControls();
        reading_ = false;
        throw;
    }
    ds->EnableControls();
    if (current < 0 && count() > 0)
        current = 0;
    setCurrentIndex(current);
    synced_ = current;
    edited_ = false;
    reading_ = false;
}

void TDBViewCombo::DataSetChanged()
{
    db::TDataSet* ds = link_->DataSet();
    if (reading_ || changing_ || !ds || !ds->Active())
        return;
    const db::TDataSetState state = ds->State();
    // During an edit, insert or key search the list stays as it is: rereading would move the
    // cursor off the record being worked on.
    if (state == db::TDataSetState::dsEdit || state == db::TDataSetState::dsInsert ||
        state == db::TDataSetState::dsSetKey)
        return;
    if (ds->Eof() && !ds->Bof() && count() > 0) {
        SetItemIndex(count() - 1);
        return;
    }
    // Once read is enough where the old code read twice after an edit: the
    // second reading found the same records.
    ReadList();
}

void TDBViewCombo::Scroll(int distance)
{
    if (reading_ || changing_ || count() == 0)
        return;
    // With synced_ 4, distance 3 and 6 items, 7 is clamped to 5, the last item.
    SetItemIndex(std::clamp(synced_ + distance, 0, count() - 1));
}

void TDBViewCombo::SetItemIndex(int index)
{
    const QSignalBlocker block(this);
    setCurrentIndex(index);
    // Read back instead of copying index, because QComboBox turns an index outside the list into
    // -1.
    synced_ = currentIndex();
}

void TDBViewCombo::Change(int index)
{
    db::TDataSet* ds = link_->DataSet();
    if (ds && ds->Active() && field_ && index >= 0) {
        // Makes Scroll and DataSetChanged ignore the move below; otherwise Scroll would shift
        // synced_ as well.
        changing_ = true;
        try {
            if (synced_ < 0) {
                ds->First();
                ds->MoveBy(index);
            } else {
                // From synced_ 2, picking item 5 moves by 3; picking the same item again moves by
                // 0 and still reaches OnChange.
                ds->MoveBy(index - synced_);
            }
            synced_ = index;
        } catch (...) {
            // A move the data set refused (its rules showed why): the list
            // shows the record it stayed on.
            changing_ = false;
            ReadList();
            return;
        }
        changing_ = false;
    }
    if (OnChange)
        OnChange();
}

void TDBViewCombo::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

}  // namespace ui
