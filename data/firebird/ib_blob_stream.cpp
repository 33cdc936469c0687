// Blob streams and blob fields. See ib_blob_stream.h.
#include "data/firebird/ib_blob_stream.h"

#include <algorithm>
#include <cstring>

#include "data/firebird/ib_api.h"
#include "data/firebird/ib_component.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_dataset.h"
#include "data/firebird/ib_transaction.h"
#include "platform/db/dataset.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

// Lower bound for the read piece, also used for a null blob. Blobs written in small segments still
// get a buffer of this size, and the value fits the 16-bit lengths the client library takes.
constexpr std::uint16_t kMinPieceSize = 32768;

// Lines of a text, split at CR LF, LF or CR (a last line without a break
// counts, an empty tail does not).
std::vector<std::string> SplitLines(const std::string& text)
{
    // Example: "a\r\n\nb\r\n" gives "a", "" and "b". The CR LF pair counts as one break, the lone
    // LF ends an empty line, and nothing follows the last break.
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is emptied before the next line
            // is gathered.
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

}  // namespace

BlobInfoAnswer ParseBlobInfo(const char* answer, size_t size)
{
    // The client library's isc_vax_integer reads the same little-endian
    // form; decoding here keeps the walk free of the library.
    auto le = [](const char* p, size_t n) {
        std::uint32_t v = 0;
        // The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into
        // the higher bytes.
        for (size_t i = 0; i < n; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
        return v;
    };
    BlobInfoAnswer info;
    size_t p = 0;
    // The three bytes are the item and its length; a shorter tail cannot hold a cluster header.
    while (p + 3 <= size && answer[p] != isc_info_end) {
        const char item = answer[p];
        const size_t len = le(answer + p + 1, 2);
        // Capping the length at 4 keeps the shifts in le below 32 bits, and the second test keeps
        // the value inside the buffer. A length of 0 is accepted and reads as 0.
        if (len > 4 || p + 3 + len > size)
            break;
        const auto value = static_cast<std::int32_t>(le(answer + p + 3, len));
        if (item == isc_info_blob_max_segment)
            info.maxSegment = value;
        else if (item == isc_info_blob_total_length)
            info.totalLength = value;
        else if (item != isc_info_blob_num_segments && item != isc_info_blob_type)
            break;
        p += 3 + len;
    }
    return info;
}

// The code must come from a call that was given status_, because the error is built from that
// vector.
void TibcBlobStream::CheckErr(ISC_STATUS code)
{
    if (code != 0)
        EInterbaseError::Signal(status_, static_cast<std::int32_t>(code));
}

// --- reading -------------------------------------------------------------------

TReadBlobStream::TReadBlobStream(TibcDatabase& database, TibcTransaction& transaction, ISC_QUAD blobId)
    : database_(database), transaction_(transaction), blobId_(blobId)
{
    OpenBlob();
}

TReadBlobStream::~TReadBlobStream() { CloseBlob(); }

void TReadBlobStream::CloseBlob()
{
    if (handle_ == 0)
        return;
    // Closing runs from the destructor and from error paths, so a failure is dropped, and a
    // separate vector leaves status_ untouched.
    ISC_STATUS_ARRAY ignored{};
    Ib().isc_close_blob(ignored, &handle_);
    // Zeroed whatever the library answered, so the same handle is never closed twice.
    handle_ = 0;
}

// Serves both the first opening and the rewind in Seek. All counters are reset before the null
// test, so a zero id leaves size 0, position 0 and no handle, which GetSegment reports as the end.
void TReadBlobStream::OpenBlob()
{
    CloseBlob();
    size_ = 0;
    pieceSize_ = kMinPieceSize;
    piecePos_ = 0;
    pieceLeft_ = 0;
    position_ = 0;
    if (IsNullBlobId(blobId_))
        return;
    CheckErr(Ib().isc_open_blob(status_, database_.GetPdbHandle(), transaction_.pTrHandle(), &handle_, &blobId_));
    // The constructor calls this method, and a constructor that throws gets no destructor call, so
    // the handle has to be closed here before the error goes on.
    try {
        const char items[] = {isc_info_blob_max_segment, isc_info_blob_total_length};
        char answer[256] = {};
        CheckErr(Ib().isc_blob_info(status_, &handle_, sizeof items, items, sizeof answer, answer));
        const BlobInfoAnswer info = ParseBlobInfo(answer, sizeof answer);
        size_ = std::max<std::int32_t>(info.totalLength, 0);
        // The upper bound is the largest length an unsigned short can pass to isc_get_segment.
        // Example: a longest segment of 100 gives 32768, one of 40000 gives 40000.
        pieceSize_ = static_cast<std::uint16_t>(std::clamp<std::int32_t>(info.maxSegment, kMinPieceSize, 65535));
    } catch (...) {
        CloseBlob();
        throw;
    }
}

std::uint16_t TReadBlobStream::GetSegment(char* dest, std::uint16_t capacity)
{
    if (handle_ == 0)
        return 0;
    unsigned short got = 0;
    const ISC_STATUS rc = Ib().isc_get_segment(status_, &handle_, &got, capacity, dest);
    if (rc == isc_segstr_eof)
        return 0;
    // isc_segment: the segment was longer than capacity; the rest comes
    // with the next call.
    if (rc != 0 && rc != isc_segment)
        CheckErr(rc);
    return got;
}

// Example with a piece size of 32768 and full segments: a request for 40000 puts 32768 bytes
// straight into the caller's buffer, then fills the piece buffer and copies 7232 from it, leaving
// 25536 for the next call. Short segments only mean more rounds; the result is below count only
// when the blob ends.
std::int64_t TReadBlobStream::Read(void* buffer, std::int64_t count)
{
    auto* out = static_cast<char*>(buffer);
    std::int64_t result = 0;
    while (count > 0) {
        const std::int64_t chunk = std::min<std::int64_t>(pieceSize_, count);
        std::int64_t delivered = 0;
        // Bytes left in the piece buffer come before anything still on the server, so they are
        // delivered first even when the request is large.
        if (chunk < pieceSize_ || pieceLeft_ > 0) {
            if (pieceLeft_ == 0) {
                // Allocated on first need, so a stream read only in whole pieces never pays for
                // it. A reopen asks about the same blob, so the buffer is kept.
                if (piece_.empty())
                    piece_.resize(pieceSize_);
                pieceLeft_ = GetSegment(piece_.data(), pieceSize_);
                piecePos_ = 0;
                if (pieceLeft_ == 0)
                    break;
            }
            delivered = std::min<std::int64_t>(chunk, pieceLeft_);
            std::memcpy(out, piece_.data() + piecePos_, static_cast<size_t>(delivered));
            piecePos_ = static_cast<std::uint16_t>(piecePos_ + delivered);
            pieceLeft_ = static_cast<std::uint16_t>(pieceLeft_ - delivered);
        } else {
            // Here at least pieceSize_ bytes are still wanted, so the caller's buffer has room for
            // a full piece.
            delivered = GetSegment(out, pieceSize_);
            if (delivered == 0)
                break;
        }
        out += delivered;
        count -= delivered;
        result += delivered;
        position_ += delivered;
    }
    return result;
}

// A read stream takes nothing: it reports 0 bytes written and does not raise.
std::int64_t TReadBlobStream::Write(const void*, std::int64_t) { return 0; }

// The protocol used here has no jump, so the bytes are fetched and thrown away. Reading through
// Read keeps position_ and the piece buffer in step; the end of the blob stops it early.
void TReadBlobStream::Skip(std::int64_t count)
{
    std::vector<char> sink(static_cast<size_t>(std::min<std::int64_t>(count, pieceSize_)));
    while (count > 0) {
        const std::int64_t got = Read(sink.data(), std::min<std::int64_t>(count, static_cast<std::int64_t>(sink.size())));
        if (got == 0)
            break;
        count -= got;
    }
}

// The result is the position reached, not the one asked for: seeking to 5000 in a 1000-byte blob
// returns 1000. From position 500, an offset of -100 from Current reopens the blob and reads 400
// bytes again, while a target equal to position_ costs no server call.
std::int64_t TReadBlobStream::Seek(std::int64_t offset, rtl::SeekOrigin origin)
{
    std::int64_t target = 0;
    switch (origin) {
    case rtl::SeekOrigin::Begin: target = offset; break;
    case rtl::SeekOrigin::Current: target = position_ + offset; break;
    case rtl::SeekOrigin::End: target = size_ + offset; break;
    }
    if (target < position_) {
        OpenBlob();
        Skip(target);
    } else if (target > position_) {
        Skip(target - position_);
    }
    return position_;
}

// --- writing -------------------------------------------------------------------

TWriteBlobStream::TWriteBlobStream(isc_blob_handle handle) { handle_ = handle; }

// Each round stores one segment, so 150000 bytes become segments of 65535, 65535 and 18930. A
// failure raises, hence a normal return means that everything was sent.
std::int64_t TWriteBlobStream::Write(const void* buffer, std::int64_t count)
{
    const auto* p = static_cast<const char*>(buffer);
    std::int64_t left = count;
    while (left > 0) {
        const auto n = static_cast<unsigned short>(std::min<std::int64_t>(left, kMaxSegment));
        CheckErr(Ib().isc_put_segment(status_, &handle_, n, p));
        p += n;
        left -= n;
        written_ += n;
    }
    return count;
}

std::int64_t TWriteBlobStream::Seek(std::int64_t offset, rtl::SeekOrigin origin)
{
    // Current and End coincide, since the blob only grows at its end. Only a seek that stays there
    // passes, which is enough for asking the position.
    const std::int64_t target = origin == rtl::SeekOrigin::Begin ? offset : written_ + offset;
    if (target != written_)
        throw EDatabaseError("Invalid seek on write blob stream");
    return written_;
}

// --- blob fields ---------------------------------------------------------------

TibcBlobField::TibcBlobField(db::TFieldType type, int size) : db::TField(type, size) {}

TibcBlobField::~TibcBlobField()
{
    // CancelBlob would raise on a failing cancel, which a destructor must not do, so the call is
    // repeated here with its answer ignored.
    if (writeHandle_ != 0) {
        ISC_STATUS_ARRAY ignored{};
        Ib().isc_cancel_blob(ignored, &writeHandle_);
    }
}

// The write database is settled in order: the data set's own update database, then that of its
// update transaction, then the read database. On return all four pointers are set.
TibcBlobField::Context TibcBlobField::BlobContext() const
{
    Context c;
    if (auto* fb = dynamic_cast<TibcDataSet*>(DataSet())) {
        c.database = fb->Database();
        c.read = fb->Transaction();
        c.update = fb->UpdateTransaction() ? fb->UpdateTransaction() : c.read;
        // New blobs go where the modification statements write.
        c.updateDatabase = fb->UpdateDatabase();
        if (!c.updateDatabase && fb->UpdateTransaction())
            c.updateDatabase = fb->UpdateTransaction()->Database();
    } else if (auto* host = dynamic_cast<IbcBlobHost*>(DataSet())) {
        c.database = host->BlobDatabase();
        c.read = host->BlobReadTransaction();
        c.update = host->BlobUpdateTransaction();
    } else {
        throw EDatabaseError("Поле '" + FieldName + "' не принадлежит набору данных Firebird");
    }
    if (!c.updateDatabase)
        c.updateDatabase = c.database;
    if (!c.database)
        throw EDatabaseError("Database is not assinged");
    if (!c.read || !c.update)
        throw EDatabaseError("Transaction is not assigned");
    return c;
}

bool TibcBlobField::IsTextBlob() const
{
    return DataType() == db::TFieldType::ftMemo || DataType() == db::TFieldType::ftFmtMemo;
}

std::string TibcBlobField::FromServerText(const std::string& bytes) const
{
    return BlobContext().database->FromServerText(bytes);
}

ISC_QUAD TibcBlobField::BlobID() const
{
    ISC_QUAD id{};
    if (!GetData(&id))
        return ISC_QUAD{};
    return id;
}

// A zero id stored in the row counts as null just like a missing value.
bool TibcBlobField::IsNull() const
{
    if (writeHandle_ != 0)
        return false;
    return IsNullBlobId(BlobID());
}

std::unique_ptr<rtl::TStream> TibcBlobField::OpenReadStream() const
{
    // Finishes a pending write first, so the reader sees the new content through the id now in the
    // row. Even asking for the size does this, and a stream from CreateWriteStream must not be
    // written to afterwards.
    const_cast<TibcBlobField*>(this)->SaveBlob();
    const Context c = BlobContext();
    const ISC_QUAD id = BlobID();
    // A blob this field made is read where it was made while that
    // transaction runs: another one does not know the id before the post,
    // nor see the posted row before the commit.
    if (unposted_ && std::memcmp(&id, &newId_, sizeof id) == 0 && c.update->Active())
        return std::make_unique<TReadBlobStream>(*c.updateDatabase, *c.update, id);
    return std::make_unique<TReadBlobStream>(*c.database, *c.read, id);
}

std::unique_ptr<rtl::TStream> TibcBlobField::CreateWriteStream()
{
    // The field tracks one unfinished blob at a time, so starting another drops the previous one
    // on the server.
    CancelBlob();
    const Context c = BlobContext();
    TibcDatabase* database = c.updateDatabase;
    TibcTransaction* transaction = c.update;
    transaction->CheckActiveIn(database);
    ISC_STATUS_ARRAY status{};
    isc_blob_handle handle = 0;
    ISC_QUAD id{};
    const ISC_STATUS rc = Ib().isc_create_blob(status, database->GetPdbHandle(), transaction->pTrHandle(), &handle, &id);
    if (rc != 0)
        EInterbaseError::Signal(status, static_cast<std::int32_t>(rc));
    // Fields change only after the creation succeeded. The row does not carry newId_ yet, so
    // unposted_ stays false until SaveBlob.
    writeHandle_ = handle;
    newId_ = id;
    unposted_ = false;
    return std::make_unique<TWriteBlobStream>(writeHandle_);
}

void TibcBlobField::SaveBlob()
{
    if (writeHandle_ == 0)
        return;
    isc_blob_handle handle = writeHandle_;
    // Forgotten before the close: if that fails, no dead handle stays behind, SetData is not
    // reached and the row keeps its old id.
    writeHandle_ = 0;
    ISC_STATUS_ARRAY status{};
    const ISC_STATUS rc = Ib().isc_close_blob(status, &handle);
    if (rc != 0)
        EInterbaseError::Signal(status, static_cast<std::int32_t>(rc));
    SetData(&newId_);
    unposted_ = true;
}

void TibcBlobField::CancelBlob()
{
    if (writeHandle_ == 0)
        return;
    // The row is not touched, so the field falls back to the id it had before the write.
    isc_blob_handle handle = writeHandle_;
    writeHandle_ = 0;
    ISC_STATUS_ARRAY status{};
    const ISC_STATUS rc = Ib().isc_cancel_blob(status, &handle);
    if (rc != 0)
        EInterbaseError::Signal(status, static_cast<std::int32_t>(rc));
}

// A negative limit reads everything. The string is cut to what Read delivered, in case that is
// less than the announced size.
std::string TibcBlobField::ReadRaw(std::int32_t limit) const
{
    auto stream = OpenReadStream();
    std::int64_t n = stream->Size();
    if (limit >= 0)
        n = std::min<std::int64_t>(n, limit);
    std::string bytes(static_cast<size_t>(n), '\0');
    bytes.resize(static_cast<size_t>(stream->Read(bytes.data(), n)));
    return bytes;
}

// The blob is left open after the text is sent; SaveBlob, called directly or by the next read,
// puts its id into the row.
void TibcBlobField::WriteRaw(const std::string& bytes)
{
    auto stream = CreateWriteStream();
    stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::int32_t TibcBlobField::GetBlobSize() const
{
    if (IsNull())
        return 0;
    // Opens the blob on the server for each call, so callers that need the size twice should keep
    // it.
    return static_cast<std::int32_t>(OpenReadStream()->Size());
}

std::string TibcBlobField::AsString() const
{
    if (IsNull())
        return {};
    std::string bytes = ReadRaw(-1);
    return IsTextBlob() ? FromServerText(bytes) : bytes;
}

void TibcBlobField::SetAsString(const std::string& value)
{
    if (IsTextBlob()) {
        // Converted with the database the blob is created in, which can differ from the one it is
        // read from.
        WriteRaw(BlobContext().updateDatabase->ToServerText(value));
    } else {
        WriteRaw(value);
    }
}

rtl::Variant TibcBlobField::AsVariant() const
{
    if (IsNull())
        return rtl::Variant::Null();
    return rtl::Variant(AsString());
}

void TibcBlobField::SetAsVariant(const rtl::Variant& value)
{
    // Only a null or empty variant clears the field; an empty string is written as a blob without
    // content.
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
        return;
    }
    SetAsString(rtl::VarToStr(value));
}

void TibcBlobField::SetText(const std::string&)
{
    throw EDatabaseError(rtl::Format("Cannot access field '%s' as type %s", {DisplayName(), std::string("Text")}));
}

void TibcBlobField::Clear()
{
    // Must come before the row is nulled: a pending handle would keep IsNull false, and a later
    // SaveBlob would put its id back over the null.
    CancelBlob();
    SetData(nullptr);
}

std::string TibcBlobField::GetTextFor(bool display) const
{
    std::string word = ClassWord();
    // Letter case shows the state: "(blob)" for null, "(BLOB)" when there is content.
    std::string text = "(" + (IsNull() ? word : rtl::text::Upper(word)) + ")";
    if (OnGetText)
        OnGetText(const_cast<TibcBlobField&>(*this), text, display);
    return text;
}

void TibcBlobField::Assign(const db::TField& source)
{
    if (const auto* other = dynamic_cast<const TibcBlobField*>(&source)) {
        const ISC_QUAD id = other->BlobID();
        // A pending write is dropped first, otherwise a later SaveBlob would replace the id taken
        // over here.
        CancelBlob();
        SetData(IsNullBlobId(id) ? nullptr : &id);
        return;
    }
    if (source.IsBlob()) {
        if (source.IsNull())
            Clear();
        else
            SetAsString(source.AsString());
        return;
    }
    SetAsVariant(source.AsVariant());
}

void TibcBlobField::LoadFromStrings(const rtl::TStringList& lines)
{
    // Stored texts keep the line breaks the original programs wrote.
    std::string text;
    // The last line gets a break too: "ab" and "c" become "ab\r\nc\r\n", which SaveToStrings
    // splits back into the same two lines.
    for (const std::string& line : lines.Lines()) {
        text += line;
        text += "\r\n";
    }
    SetAsString(text);
}

void TibcBlobField::SaveToStrings(rtl::TStringList& lines) const
{
    lines.Clear();
    for (std::string& line : SplitLines(AsString()))
        lines.Add(std::move(line));
}

// --- memo and graphic ----------------------------------------------------------

TibcMemoField::TibcMemoField(int size) : TibcBlobField(db::TFieldType::ftMemo, size) {}

std::string TibcMemoField::GetTextFor(bool display) const
{
    std::string text;
    if (!IsNull()) {
        const std::int32_t n = GetBlobSize();
        std::string bytes;
        if (n > TextLimit) {
            // With the limit of 128, a 200-byte memo is read up to 125 bytes and the dots bring it
            // to 128. The lower bound of 0 matters because ReadRaw takes a negative limit as the
            // whole blob.
            bytes = ReadRaw(std::max(TextLimit - 3, 0));
        } else {
            bytes = ReadRaw(-1);
        }
        text = FromServerText(bytes);
        if (n > TextLimit)
            text += "...";
        // Both break characters are replaced singly, so a CR LF shows as two spaces.
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
    }
    if (OnGetText)
        OnGetText(const_cast<TibcMemoField&>(*this), text, display);
    return text;
}

void TibcMemoField::SetText(const std::string& text)
{
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    // The text shown for such a memo is cut, and storing it would lose the rest. A memo of exactly
    // TextLimit bytes is shown whole and may be changed; an OnSetText handler bypasses this test.
    if (GetBlobSize() > TextLimit)
        throw EDatabaseError("Can not modify truncated memo");
    SetAsString(text);
}

// ftGraphic is not a text type for IsTextBlob, so the content passes without code page conversion.
TibcGraphicField::TibcGraphicField(int size) : TibcBlobField(db::TFieldType::ftGraphic, size) {}

}  // namespace data
