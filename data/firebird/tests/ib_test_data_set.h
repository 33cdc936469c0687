// A small data set for the tests of the Firebird field classes: rows in a
// vector, each column a slot of one null flag and 16 bytes, the field
// objects of CreateIbcField, blob fields over a real database through
// IbcBlobHost. Field data is copied in the widths the Firebird data set
// uses: 8 bytes (the id) for blobs, 16 for GUIDs, the native size else;
// ColumnWidth lets a test give a boolean column the width of an INTEGER.
#pragma once

#include <cstring>
#include <map>
#include <vector>

#include "data/firebird/ib_blob_stream.h"
#include "data/firebird/ib_fields.h"
#include "platform/db/dataset.h"

namespace data::testing {

class IbTestDataSet : public db::TDataSet, public IbcBlobHost {
public:
    static constexpr int kSlot = 17;

    IbTestDataSet() = default;
    ~IbTestDataSet() override
    {
        BeginDestroy();
        Close();
    }

    TibcDatabase* database = nullptr;
    TibcTransaction* readTransaction = nullptr;
    TibcTransaction* updateTransaction = nullptr;
    // Bytes copied for a field number (defaults as in the unit comment).
    std::map<int, int> ColumnWidth;
    // Rows of slots; filled by tests before or after Open.
    std::vector<std::vector<std::uint8_t>> rows;

    TibcDatabase* BlobDatabase() override { return database; }
    TibcTransaction* BlobReadTransaction() override { return readTransaction; }
    TibcTransaction* BlobUpdateTransaction() override { return updateTransaction ? updateTransaction : readTransaction; }

    int Width(const db::TField& field) const
    {
        auto it = ColumnWidth.find(field.FieldNo());
        if (it != ColumnWidth.end())
            return it->second;
        if (field.IsBlob())
            return 8;
        if (field.DataType() == db::TFieldType::ftGuid)
            return 16;
        return std::min(field.DataSize(), kSlot - 1);
    }

    bool GetFieldData(const db::TField& field, void* buffer) override
    {
        std::uint8_t* rec = Rec();
        if (!rec || field.FieldNo() < 1)
            return false;
        const std::uint8_t* p = rec + (field.FieldNo() - 1) * kSlot;
        if (!p[0])
            return false;
        if (buffer)
            std::memcpy(buffer, p + 1, static_cast<size_t>(Width(field)));
        return true;
    }
    void SetFieldData(db::TField& field, const void* buffer) override
    {
        if (State() != db::TDataSetState::dsEdit && State() != db::TDataSetState::dsInsert)
            db::DatabaseError("Таблица не находится в режиме редактирования или вставки", Name);
        std::uint8_t* p = ActiveBuffer() + (field.FieldNo() - 1) * kSlot;
        std::memset(p, 0, kSlot);
        p[0] = buffer ? 1 : 0;
        if (buffer)
            std::memcpy(p + 1, buffer, static_cast<size_t>(Width(field)));
        DataEvent(db::TDataEvent::deFieldChange, &field);
    }
    int RecordCount() override { return static_cast<int>(rows.size()); }

    std::vector<std::uint8_t> NewRow() const { return std::vector<std::uint8_t>(static_cast<size_t>(RowSize()), 0); }
    // Stores raw bytes into a column of a row (null when data is nullptr).
    static void Put(std::vector<std::uint8_t>& row, int fieldNo, const void* data, int width)
    {
        std::uint8_t* p = row.data() + (fieldNo - 1) * kSlot;
        std::memset(p, 0, kSlot);
        p[0] = data ? 1 : 0;
        if (data)
            std::memcpy(p + 1, data, static_cast<size_t>(width));
    }
    // The bytes of a column of the stored row (empty for null).
    std::vector<std::uint8_t> Stored(int row, int fieldNo, int width) const
    {
        const std::uint8_t* p = rows.at(static_cast<size_t>(row)).data() + (fieldNo - 1) * kSlot;
        if (!p[0])
            return {};
        return std::vector<std::uint8_t>(p + 1, p + 1 + width);
    }

protected:
    std::unique_ptr<db::TField> CreateFieldObject(db::TFieldType type, int size) override
    {
        return CreateIbcField(type, size);
    }
    int RowSize() const { return FieldDefs().Count() * kSlot; }
    db::TRecordBuffer AllocRecordBuffer() override { return new std::uint8_t[static_cast<size_t>(RowSize() + 8)](); }
    void FreeRecordBuffer(db::TRecordBuffer& b) override
    {
        delete[] b;
        b = nullptr;
    }
    db::TGetResult GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) override
    {
        const int n = static_cast<int>(rows.size());
        if (mode == db::TGetMode::gmNext) {
            if (index_ >= n - 1)
                return db::TGetResult::grEOF;
            ++index_;
        } else if (mode == db::TGetMode::gmPrior) {
            if (index_ <= 0) {
                index_ = -1;
                return db::TGetResult::grBOF;
            }
            --index_;
        } else if (index_ < 0 || index_ >= n) {
            if (doCheck)
                db::DatabaseError("No current record", Name);
            return db::TGetResult::grError;
        }
        std::memcpy(buffer, rows[static_cast<size_t>(index_)].data(), static_cast<size_t>(RowSize()));
        std::int32_t id = index_;
        std::memcpy(buffer + RowSize(), &id, 4);
        buffer[RowSize() + 4] = static_cast<std::uint8_t>(db::TBookmarkFlag::bfCurrent);
        return db::TGetResult::grOK;
    }
    void InternalOpen() override
    {
        if (FieldCount() > 0)
            InitFieldDefsFromFields();
        CreateFields();
        BindFields(true);
        index_ = -1;
        open_ = true;
    }
    void InternalClose() override
    {
        for (int i = 0; i < FieldCount(); ++i)
            if (auto* blob = dynamic_cast<TibcBlobField*>(&Fields(i)))
                blob->FreeBuffers();
        BindFields(false);
        DestroyDefaultFields();
        open_ = false;
    }
    bool IsCursorOpen() const override { return open_; }
    void InternalFirst() override { index_ = -1; }
    void InternalLast() override { index_ = static_cast<int>(rows.size()); }
    void InternalInitFieldDefs() override {}
    void InternalInitRecord(db::TRecordBuffer b) override { std::memset(b, 0, static_cast<size_t>(RowSize())); }
    void InternalAddRecord(db::TRecordBuffer b, bool) override
    {
        rows.emplace_back(b, b + RowSize());
        index_ = static_cast<int>(rows.size()) - 1;
    }
    void InternalDelete() override { rows.erase(rows.begin() + index_); }
    void InternalPost() override
    {
        // As the Firebird data set does: pending blob writes end before
        // the row is stored.
        for (int i = 0; i < FieldCount(); ++i)
            if (auto* blob = dynamic_cast<TibcBlobField*>(&Fields(i)))
                blob->SaveBlob();
        if (State() == db::TDataSetState::dsInsert) {
            InternalAddRecord(ActiveBuffer(), true);
            return;
        }
        std::memcpy(rows[static_cast<size_t>(index_)].data(), ActiveBuffer(), static_cast<size_t>(RowSize()));
    }
    void InternalCancel() override
    {
        for (int i = 0; i < FieldCount(); ++i)
            if (auto* blob = dynamic_cast<TibcBlobField*>(&Fields(i)))
                blob->CancelBlob();
    }
    void InternalGotoBookmark(const std::uint8_t* b) override { std::memcpy(&index_, b, 4); }
    void InternalSetToRecord(db::TRecordBuffer b) override { InternalGotoBookmark(b + RowSize()); }
    void GetBookmarkData(db::TRecordBuffer b, std::uint8_t* d) override { std::memcpy(d, b + RowSize(), 4); }
    void SetBookmarkData(db::TRecordBuffer b, const std::uint8_t* d) override { std::memcpy(b + RowSize(), d, 4); }
    db::TBookmarkFlag GetBookmarkFlag(db::TRecordBuffer b) override
    {
        return static_cast<db::TBookmarkFlag>(b[RowSize() + 4]);
    }
    void SetBookmarkFlag(db::TRecordBuffer b, db::TBookmarkFlag f) override
    {
        b[RowSize() + 4] = static_cast<std::uint8_t>(f);
    }
    int BookmarkSize() const override { return 4; }

private:
    std::uint8_t* Rec()
    {
        if (State() == db::TDataSetState::dsBrowse)
            return IsEmpty() ? nullptr : ActiveBuffer();
        return ActiveBuffer();
    }

    int index_ = -1;
    bool open_ = false;
};

}  // namespace data::testing

#include "data/firebird/ib_dataset.h"

namespace data::testing {

// Plugs the field classes, blob streams and local filter into the Firebird
// data set for one test, and puts back what was there before.
class IbcHooksInstalled {
public:
    IbcHooksInstalled() : previous_(DataSetHooks()) { InstallIbcDataSetHooks(); }
    ~IbcHooksInstalled() { SetDataSetHooks(previous_); }
    IbcHooksInstalled(const IbcHooksInstalled&) = delete;
    IbcHooksInstalled& operator=(const IbcHooksInstalled&) = delete;

private:
    TibcDataSetHooks previous_;
};

}  // namespace data::testing
