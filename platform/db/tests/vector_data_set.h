// A minimal store for tests of the data-set framework and of its consumers
// in the platform layer: rows in a vector, each a block of null flags and
// native values, appended or inserted at the cursor. No sorting, no blobs.
#pragma once

#include <cstring>
#include <vector>

#include "platform/db/dataset.h"

namespace db::testing {

// A record buffer holds the stored fields, then the calculated fields from dataSize_, then a
// 4-byte row id and a bookmark flag from bmOffset_. Every field is one flag byte, 0 for null,
// followed by its native value. Rows in rows_ keep only the stored part, next to their id. The
// cursor index_ is -1 before the first row and the row count after the last.
class VectorDataSet : public TDataSet {
public:
    ~VectorDataSet() override
    {
        // Closing has to happen here: once the base destructor runs, virtual calls no longer reach
        // the overrides of this class.
        BeginDestroy();
        Close();
    }

    bool GetFieldData(const TField& field, void* buffer) override
    {
        std::uint8_t* rec = Rec();
        if (!rec)
            return false;
        // A positive FieldNo marks a stored field and counts from 1; other fields are calculated
        // and lie behind the stored part.
        const std::uint8_t* p = field.FieldNo() > 0 ? rec + Offset(field.FieldNo() - 1) : rec + dataSize_ + field.Offset();
        if (!p[0])
            return false;
        // A caller may pass no buffer to ask only whether the field has a value.
        if (buffer)
            std::memcpy(buffer, p + 1, static_cast<size_t>(field.DataSize()));
        return true;
    }
    void SetFieldData(TField& field, const void* buffer) override
    {
        TDataSetState s = State();
        if (s != TDataSetState::dsEdit && s != TDataSetState::dsInsert && s != TDataSetState::dsCalcFields)
            DatabaseError("not editing", Name);
        std::uint8_t* rec = Rec();
        std::uint8_t* p = field.FieldNo() > 0 ? rec + Offset(field.FieldNo() - 1) : rec + dataSize_ + field.Offset();
        // No buffer means null: the flag is cleared and the old value bytes stay, unread.
        p[0] = buffer ? 1 : 0;
        if (buffer)
            std::memcpy(p + 1, buffer, static_cast<size_t>(field.DataSize()));
        if (s != TDataSetState::dsCalcFields)
            DataEvent(TDataEvent::deFieldChange, &field);
    }
    int RecordCount() override { return static_cast<int>(rows_.size()); }
    // Ids are not reused, so a bookmark of a deleted row stays invalid.
    bool BookmarkValid(const TBookmark& b) override { return b.size() == 4 && Find(Id(b.data())) >= 0; }

protected:
    // The trailing parentheses zero the memory, so every field starts as null.
    TRecordBuffer AllocRecordBuffer() override { return new std::uint8_t[static_cast<size_t>(bufSize_)](); }
    void FreeRecordBuffer(TRecordBuffer& b) override
    {
        delete[] b;
        b = nullptr;
    }
    // Moves the cursor first, then copies the row. With 3 rows, stepping on from index 2 reports
    // the end and stays there; stepping back from 0 reports the beginning and leaves -1, from
    // where the next step forward reaches row 0.
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override
    {
        int n = static_cast<int>(rows_.size());
        if (mode == TGetMode::gmNext) {
            if (index_ >= n - 1)
                return TGetResult::grEOF;
            ++index_;
        } else if (mode == TGetMode::gmPrior) {
            if (index_ <= 0) {
                index_ = -1;
                return TGetResult::grBOF;
            }
            --index_;
        } else if (index_ < 0 || index_ >= n) {
            if (doCheck)
                DatabaseError("No current record", Name);
            return TGetResult::grError;
        }
        std::memcpy(buffer, rows_[static_cast<size_t>(index_)].second.data(), static_cast<size_t>(dataSize_));
        std::memcpy(buffer + bmOffset_, &rows_[static_cast<size_t>(index_)].first, 4);
        buffer[bmOffset_ + 4] = static_cast<std::uint8_t>(TBookmarkFlag::bfCurrent);
        // Comes after the copy, as calculated fields may read the stored ones from this buffer.
        GetCalcFields(buffer);
        return TGetResult::grOK;
    }
    void InternalOpen() override
    {
        if (FieldCount() > 0)
            InitFieldDefsFromFields();
        CreateFields();
        BindFields(true);
        // The sizes need the final field definitions and bound fields, so they are computed last.
        // A 4-byte value takes 5 bytes with its flag.
        dataSize_ = 0;
        for (const auto& d : FieldDefs().Items())
            dataSize_ += 1 + NativeDataSize(d.DataType, d.Size);
        bmOffset_ = dataSize_ + CalcFieldsSize();
        bufSize_ = bmOffset_ + 8;
        index_ = -1;
        open_ = true;
    }
    void InternalClose() override
    {
        // Rows do not survive a close, but lastId_ keeps counting, so old bookmarks match no new
        // row.
        rows_.clear();
        BindFields(false);
        DestroyDefaultFields();
        open_ = false;
    }
    bool IsCursorOpen() const override { return open_; }
    void InternalFirst() override { index_ = -1; }
    void InternalLast() override { index_ = static_cast<int>(rows_.size()); }
    void InternalInitFieldDefs() override {}
    void InternalInitRecord(TRecordBuffer b) override { std::memset(b, 0, static_cast<size_t>(bufSize_)); }
    void InternalAddRecord(TRecordBuffer b, bool append) override
    {
        std::vector<std::uint8_t> data(b, b + dataSize_);
        // An insert goes before the current row. The clamp turns -1 into 0, so inserting before
        // the first row or into an empty set works.
        int pos = append ? static_cast<int>(rows_.size()) : std::max(0, std::min(index_, static_cast<int>(rows_.size())));
        rows_.insert(rows_.begin() + pos, {++lastId_, std::move(data)});
        index_ = pos;
    }
    void InternalDelete() override
    {
        rows_.erase(rows_.begin() + index_);
        // Deleting the last row steps back to the one before it, or to -1 when none is left.
        if (index_ >= static_cast<int>(rows_.size()))
            --index_;
    }
    void InternalPost() override
    {
        if (State() == TDataSetState::dsInsert) {
            InternalAddRecord(ActiveBuffer(), false);
            return;
        }
        // An edited row is found by the id in its buffer, as the cursor may have moved since it
        // was read.
        int i = Find(Id(ActiveBuffer() + bmOffset_));
        std::memcpy(rows_[static_cast<size_t>(i)].second.data(), ActiveBuffer(), static_cast<size_t>(dataSize_));
        index_ = i;
    }
    void InternalGotoBookmark(const std::uint8_t* b) override
    {
        int i = Find(Id(b));
        // An unknown id leaves the cursor where it was.
        if (i >= 0)
            index_ = i;
    }
    void InternalSetToRecord(TRecordBuffer b) override { InternalGotoBookmark(b + bmOffset_); }
    void GetBookmarkData(TRecordBuffer b, std::uint8_t* d) override { std::memcpy(d, b + bmOffset_, 4); }
    void SetBookmarkData(TRecordBuffer b, const std::uint8_t* d) override { std::memcpy(b + bmOffset_, d, 4); }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer b) override { return static_cast<TBookmarkFlag>(b[bmOffset_ + 4]); }
    void SetBookmarkFlag(TRecordBuffer b, TBookmarkFlag f) override { b[bmOffset_ + 4] = static_cast<std::uint8_t>(f); }
    int BookmarkSize() const override { return 4; }
    void ClearCalcFields(TRecordBuffer b) override { std::memset(b + dataSize_, 0, static_cast<size_t>(CalcFieldsSize())); }

private:
    // Chooses the buffer by state. Null comes back only when browsing an empty set, and
    // GetFieldData then reports no value.
    std::uint8_t* Rec()
    {
        switch (State()) {
        case TDataSetState::dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
        case TDataSetState::dsCalcFields: return CalcBuffer();
        default: return ActiveBuffer();
        }
    }
    // Must add up sizes exactly as InternalOpen does, or fields would overlap.
    int Offset(int def) const
    {
        int off = 0;
        for (int i = 0; i < def; ++i)
            off += 1 + NativeDataSize(FieldDefs()[i].DataType, FieldDefs()[i].Size);
        return off;
    }
    static std::int32_t Id(const std::uint8_t* p)
    {
        std::int32_t id;
        // Copied bytewise because the id may lie at an unaligned address in the buffer.
        std::memcpy(&id, p, 4);
        return id;
    }
    int Find(std::int32_t id) const
    {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].first == id)
                return static_cast<int>(i);
        return -1;
    }

    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> rows_;
    int index_ = -1;
    std::int32_t lastId_ = 0;
    int dataSize_ = 0, bmOffset_ = 0, bufSize_ = 0;
    bool open_ = false;
};

}  // namespace db::testing
