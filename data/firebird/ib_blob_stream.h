// Blob streams and the blob fields of the Firebird data set.
//
// A blob column holds an 8-byte blob id in the row; the content lives on the
// server and moves segment by segment through the client library. Reading
// goes through TReadBlobStream (forward only; seeking back reopens the blob
// and reads up to the target), writing creates a new blob through
// TWriteBlobStream. A blob field keeps the handle of the blob it is writing
// until the data set posts (SaveBlob closes it and stores the new id in the
// row) or cancels (CancelBlob drops it on the server); until then the row
// still holds the old id, and IsNull is false.
//
// Blobs are read in the data set's read transaction and created in its
// update transaction, in the database its modification statements write to
// (so the new id is valid where the row is stored). Other data sets
// (tests) give these through IbcBlobHost.
//
// Read stream state:
//   pieceSize_  max(maximum segment length, 32768): the piece buffer's size
//   pieceLeft_  bytes of the piece buffer not delivered yet, from piecePos_
//   position_   bytes delivered since the blob was opened
// A caller asking for a whole piece or more gets segments straight into its
// buffer; smaller requests go through the piece buffer.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/field.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/string_list.h"

namespace data {

class TibcDatabase;
class TibcTransaction;

// What a blob field needs of its data set. A data set whose fields are
// blob fields of this unit implements it.
class IbcBlobHost {
public:
    // The database blobs are read from and created in.
    virtual TibcDatabase* BlobDatabase() = 0;
    // The transaction blobs are read in.
    virtual TibcTransaction* BlobReadTransaction() = 0;
    // The transaction new blobs are created in (the update transaction,
    // else the read transaction).
    virtual TibcTransaction* BlobUpdateTransaction() = 0;

protected:
    ~IbcBlobHost() = default;
};

// What isc_blob_info answered. The answer is a run of clusters: item byte,
// 2-byte little-endian length, value of that length (little-endian), up to
// the end item (isc_info_end).
//   example: 06 04 00 40 0D 03 00 | 01  ->  total length 200000
struct BlobInfoAnswer {
    std::int32_t maxSegment = 0;
    std::int32_t totalLength = 0;
};
// Reads the clusters of an answer of size bytes. A cluster that would run
// past the buffer, an unknown item (truncation or error marks included) or
// a value wider than 4 bytes ends the walk; what was read so far stands.
BlobInfoAnswer ParseBlobInfo(const char* answer, size_t size);

inline bool IsNullBlobId(const ISC_QUAD& id) { return id.gds_quad_high == 0 && id.gds_quad_low == 0; }

class TibcBlobStream : public rtl::TStream {
public:
    ~TibcBlobStream() override = default;

protected:
    // A non-zero code raises EInterbaseError from this stream's status
    // vector.
    void CheckErr(ISC_STATUS code);

    isc_blob_handle handle_ = 0;
    ISC_STATUS_ARRAY status_{};
};

class TReadBlobStream : public TibcBlobStream {
public:
    // Opens at once; a zero id gives an empty stream without a handle.
    TReadBlobStream(TibcDatabase& database, TibcTransaction& transaction, ISC_QUAD blobId);
    ~TReadBlobStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override { return size_; }

    std::uint16_t PieceSize() const { return pieceSize_; }

private:
    void OpenBlob();
    void CloseBlob();
    // Reads one segment into dest (room for capacity bytes); 0 at the end.
    std::uint16_t GetSegment(char* dest, std::uint16_t capacity);
    void Skip(std::int64_t count);

    TibcDatabase& database_;
    TibcTransaction& transaction_;
    ISC_QUAD blobId_;
    std::int32_t size_ = 0;
    std::uint16_t pieceSize_ = 0;
    std::vector<char> piece_;
    std::uint16_t piecePos_ = 0;
    std::uint16_t pieceLeft_ = 0;
    std::int64_t position_ = 0;
};

class TWriteBlobStream : public TibcBlobStream {
public:
    // Writes into the blob being created under handle; the handle stays the
    // field's, which closes or cancels it.
    explicit TWriteBlobStream(isc_blob_handle handle);

    std::int64_t Read(void* buffer, std::int64_t count) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override { return written_; }

    static constexpr std::int64_t kMaxSegment = 65535;

private:
    std::int64_t written_ = 0;
};

// A blob column of a Firebird data set. The field's data in the row is the
// blob id; GetData/SetData carry those 8 bytes.
class TibcBlobField : public db::TField {
public:
    explicit TibcBlobField(db::TFieldType type = db::TFieldType::ftBlob, int size = 0);
    ~TibcBlobField() override;

    // The field's data type, fixed when the field is made.
    db::TFieldType BlobType() const { return DataType(); }

    bool IsNull() const override;
    rtl::Variant AsVariant() const override;
    void SetAsVariant(const rtl::Variant& value) override;
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    void SetText(const std::string& text) override;
    void Clear() override;

    // 0 for null, else the blob's total length.
    std::int32_t GetBlobSize() const;
    std::unique_ptr<rtl::TStream> OpenReadStream() const;
    std::unique_ptr<rtl::TStream> CreateWriteStream();
    void SaveBlob();
    void CancelBlob();
    // The id in the row (zero for null).
    ISC_QUAD BlobID() const;
    bool WritePending() const { return writeHandle_ != 0; }
    // Cancels a pending write: the data set calls it when an edit is
    // cancelled and at close.
    void FreeBuffers() { CancelBlob(); }

    // Another blob field of this kind gives its blob id (no copy); any other
    // blob field's content, or the lines of a list, is written into a new
    // blob.
    void Assign(const db::TField& source);
    void LoadFromStrings(const rtl::TStringList& lines);
    void AssignTo(rtl::TStringList& lines) const { SaveToStrings(lines); }
    void SaveToStrings(rtl::TStringList& lines) const;

protected:
    std::string GetTextFor(bool display) const override;
    // The word of the display text ("blob", "graphic").
    virtual const char* ClassWord() const { return "blob"; }
    // Text blobs carry the connection's code page; other blobs stay bytes.
    bool IsTextBlob() const;
    std::string FromServerText(const std::string& bytes) const;
    // The content as the server keeps it, and back.
    std::string ReadRaw(std::int32_t limit) const;
    void WriteRaw(const std::string& bytes);
    struct Context {
        TibcDatabase* database = nullptr;
        TibcTransaction* read = nullptr;
        TibcTransaction* update = nullptr;
        TibcDatabase* updateDatabase = nullptr;
    };
    // The data set's database and transactions; EDatabaseError for a data
    // set that has none.
    Context BlobContext() const;

private:
    isc_blob_handle writeHandle_ = 0;
    ISC_QUAD newId_{};
    // newId_ was finished into the row: until the transaction that made it
    // commits, only that transaction can read it (before the post, and
    // after it, while the row version is not committed).
    bool unposted_ = false;
};

class TibcMemoField : public TibcBlobField {
public:
    explicit TibcMemoField(int size = 0);
    std::int32_t TextLimit = 128;
    void SetText(const std::string& text) override;

protected:
    std::string GetTextFor(bool display) const override;
    const char* ClassWord() const override { return "memo"; }
};

class TibcGraphicField : public TibcBlobField {
public:
    explicit TibcGraphicField(int size = 0);

protected:
    const char* ClassWord() const override { return "graphic"; }
};

}  // namespace data
