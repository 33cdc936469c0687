// Blob streams and blob fields over the embedded engine: blobs of several
// segments written and read back whole and in pieces, seeking, null blobs,
// pending writes before post and their cancellation, memo texts.
#include "data/firebird/ib_blob_stream.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/firebird/ib_api.h"
#include "data/firebird/ib_table.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/firebird/tests/ib_test_data_set.h"

namespace data {
namespace {

using testing::IbTestDataSet;

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, while byte 256 is (1792
// + 1) & 0xFF = 1. A piece read from the wrong offset therefore differs from the expected one.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// The -1 marks a value the server did not report, which keeps it apart from the real zeros of an
// empty blob.
struct BlobInfo {
    std::int32_t segments = -1, maxSegment = -1, total = -1;
};

// Takes ints so that values above 127 need no casts at the call, and builds the string byte by
// byte because a literal would end at its first zero.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

TEST(IbBlobInfo, AnswersAndMalformedAnswers)
{
    struct Row {
        const char* name;
        std::string answer;
        std::int32_t maxSegment, total;
    };
    // A cluster is an item byte, a two-byte length with the low byte first, then the value in the
    // same order: 6, 4 0, 40 0D 03 00 is item 6 with 0x00030D40 = 200000. A cluster that does not
    // fit ends the walk, but values found before it are kept, as the row with 16 and 0 shows.
    const Row rows[] = {
        {"total length 200000", Bytes({6, 4, 0, 0x40, 0x0D, 3, 0, 1}), 0, 200000},
        {"segments, max segment and total",
         Bytes({4, 4, 0, 4, 0, 0, 0, 5, 2, 0, 0xFF, 0xFF, 6, 4, 0, 0x40, 0x0D, 3, 0, 1}), 65535, 200000},
        {"no end mark: the buffer's end stops the walk", Bytes({5, 2, 0, 0x10, 0x00}), 16, 0},
        {"length past the buffer", Bytes({6, 0xFF, 0xFF, 0}), 0, 0},
        {"length past the buffer after a good cluster", Bytes({5, 2, 0, 0x10, 0x00, 6, 4, 0, 1}), 16, 0},
        {"value wider than 4 bytes", Bytes({6, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}), 0, 0},
        {"truncation mark ends the walk", Bytes({2, 6, 4, 0, 1, 0, 0, 0}), 0, 0},
        {"error mark ends the walk", Bytes({3, 1, 0, 0, 1}), 0, 0},
        {"empty answer", "", 0, 0},
        {"end mark only", Bytes({1}), 0, 0},
        {"cluster head cut short", Bytes({6, 4}), 0, 0},
        {"zero-length value", Bytes({6, 0, 0, 1}), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BlobInfoAnswer info = ParseBlobInfo(row.answer.data(), row.answer.size());
        EXPECT_EQ(info.maxSegment, row.maxSegment);
        EXPECT_EQ(info.totalLength, row.total);
    }
}

class IbBlobTest : public testing::FirebirdTest {
protected:
    // The table is created before tr_ starts, so tr_ sees it from its first statement.
    void SetUp() override
    {
        FirebirdTest::SetUp();
        db_ = CreateAndOpen();
        Exec(*db_, "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, DATA BLOB SUB_TYPE 0, NOTE BLOB SUB_TYPE 1)");
        tr_.SetDatabase(db_.get());
        tr_.AutoStart = true;
        tr_.Start();
    }
    void TearDown() override
    {
        // A test may have ended the transaction itself, hence the check. The rollback has to come
        // before Close, as the client library does not detach while a transaction is open; it also
        // discards blobs that no row took.
        if (tr_.Active())
            tr_.Rollback();
        db_->Close();
        FirebirdTest::TearDown();
    }

    // Creates a blob and writes the pieces through one write stream.
    ISC_QUAD WriteBlob(const std::vector<std::string>& pieces, BlobInfo* info = nullptr)
    {
        ISC_STATUS_ARRAY status{};
        isc_blob_handle handle = 0;
        ISC_QUAD id{};
        EXPECT_EQ(Ib().isc_create_blob(status, db_->GetPdbHandle(), tr_.pTrHandle(), &handle, &id), 0);
        {
            // The block ends the stream's life before the blob is measured and closed. The stream
            // does not close the handle it was given: the calls below still need it open.
            TWriteBlobStream stream(handle);
            for (const std::string& p : pieces)
                EXPECT_EQ(stream.Write(p.data(), static_cast<std::int64_t>(p.size())),
                          static_cast<std::int64_t>(p.size()));
        }
        // Asked before the close, which sets the handle to zero.
        if (info)
            *info = Info(handle);
        EXPECT_EQ(Ib().isc_close_blob(status, &handle), 0);
        // Until a row stores it, this id names a temporary blob that exists only within tr_.
        return id;
    }
    // Walks the server's answer by itself instead of through ParseBlobInfo, so a mistake in that
    // parser cannot hide a wrong segment size here. It also yields the segment count, which the
    // parser's tests do not look at.
    BlobInfo Info(isc_blob_handle& handle)
    {
        ISC_STATUS_ARRAY status{};
        const char items[] = {isc_info_blob_num_segments, isc_info_blob_max_segment, isc_info_blob_total_length};
        char answer[64] = {};
        EXPECT_EQ(Ib().isc_blob_info(status, &handle, sizeof items, items, sizeof answer, answer), 0);
        BlobInfo info;
        // Each step needs the three bytes of a cluster head inside the buffer and then skips head
        // and value: a four-byte value moves p by 7.
        for (size_t p = 0; p + 3 <= sizeof answer && answer[p] != isc_info_end;) {
            const auto len = static_cast<short>(Ib().isc_vax_integer(answer + p + 1, 2));
            const auto value = static_cast<std::int32_t>(Ib().isc_vax_integer(answer + p + 3, len));
            if (answer[p] == isc_info_blob_num_segments) info.segments = value;
            if (answer[p] == isc_info_blob_max_segment) info.maxSegment = value;
            if (answer[p] == isc_info_blob_total_length) info.total = value;
            p += 3 + static_cast<size_t>(len);
        }
        return info;
    }
    // Stores the blob in a row, commits, and returns the id the row reads
    // back in a new transaction.
    ISC_QUAD StoreAndReload(ISC_QUAD id)
    {
        TibcStatement st;
        st.SetDatabase(db_.get());
        st.SetTransaction(&tr_);
        std::int64_t raw;
        // A blob parameter is passed as its eight id bytes in a 64-bit integer. They are copied as
        // they lie in memory, with no arithmetic on the two halves, and so survive whatever the
        // byte order.
        std::memcpy(&raw, &id, 8);
        st.ExecuteSQLWith("INSERT INTO DOCS (ID, DATA) VALUES (1, ?)", {rtl::Variant(static_cast<long long>(raw))});
        st.UnPrepare();
        // Committing makes the blob permanent, and the row may then carry another id than the
        // temporary one passed in. Callers must go on with the returned id. The key is always 1,
        // so a test can call this once only.
        tr_.Commit();
        tr_.Start();
        st.SetSQL("SELECT DATA FROM DOCS WHERE ID = 1");
        st.Open();
        EXPECT_TRUE(st.FetchNext());
        ISC_QUAD back = st.GetFieldBlobID("DATA");
        st.Close();
        st.UnPrepare();
        return back;
    }

    // Declared before tr_, which points to it, so that the transaction object is destroyed first.
    std::unique_ptr<TibcDatabase> db_;
    TibcTransaction tr_;
};

TEST_F(IbBlobTest, WritingGoesInSegmentsOfAtMost65535Bytes)
{
    struct Row {
        const char* name;
        std::vector<size_t> writes;
        BlobInfo expected;
    };
    // The length of a segment is an unsigned 16-bit number, hence the limit. Writes are split but
    // never joined: 100, 100 and 70000 bytes give 1 + 1 + 2 segments, the last two of 65535 and
    // 4465 bytes.
    const Row rows[] = {
        {"200000 bytes: three of 65535 and one of 3395", {200000}, {4, 65535, 200000}},
        {"exactly one segment", {65535}, {1, 65535, 65535}},
        {"one byte more", {65536}, {2, 65535, 65536}},
        {"each write its own segments", {100, 100, 70000}, {4, 65535, 70200}},
        {"nothing written", {}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> pieces;
        for (size_t n : row.writes)
            pieces.push_back(Pattern(n));
        BlobInfo info;
        WriteBlob(pieces, &info);
        EXPECT_EQ(info.segments, row.expected.segments);
        EXPECT_EQ(info.maxSegment, row.expected.maxSegment);
        EXPECT_EQ(info.total, row.expected.total);
    }
}

TEST_F(IbBlobTest, ReadBackWholeAndInPieces)
{
    const std::string content = Pattern(200000);
    const ISC_QUAD id = StoreAndReload(WriteBlob({content}));

    // Reads that end inside segments, cross them, take whole pieces
    // straight into the caller's buffer and run past the end.
    struct Row {
        const char* name;
        std::vector<std::int64_t> reads;
    };
    // The segments end at 65535, 131070, 196605 and 200000. In the last row the reads of 1 and 3
    // bytes leave the position at 4, so the 65534 that follow end at 65538, three bytes into the
    // second segment.
    const Row rows[] = {
        {"all at once", {200000}},
        {"more than there is", {300000}},
        {"small, then across segments", {10, 100000, 65535, 34455}},
        {"segment-sized reads", {65535, 65535, 65535, 65535}},
        {"odd sizes", {1, 3, 65534, 2, 70000, 64460}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TReadBlobStream stream(*db_, tr_, id);
        EXPECT_EQ(stream.Size(), 200000);
        EXPECT_EQ(stream.PieceSize(), 65535);
        std::string got;
        for (std::int64_t n : row.reads) {
            std::string buf(static_cast<size_t>(n), '\0');
            const std::int64_t r = stream.Read(buf.data(), n);
            // A read gives what was asked for or what is left, whichever is less: the fourth
            // segment-sized read gets 200000 - 196605 = 3395 bytes.
            const std::int64_t expected = std::min<std::int64_t>(n, 200000 - static_cast<std::int64_t>(got.size()));
            EXPECT_EQ(r, expected);
            got.append(buf.data(), static_cast<size_t>(r));
            EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(got.size()));
        }
        // Compared inside EXPECT_TRUE so that a failure does not print 200000 binary bytes twice.
        EXPECT_TRUE(got == content) << "content differs";
        char c;
        // Reading at the end and writing to a read stream both report 0 bytes; neither raises.
        EXPECT_EQ(stream.Read(&c, 1), 0);
        EXPECT_EQ(stream.Write("x", 1), 0);
    }
}

TEST_F(IbBlobTest, SmallSegmentsUseThePieceBuffer)
{
    std::vector<std::string> pieces;
    std::string content;
    for (int i = 0; i < 10; ++i) {
        pieces.push_back(Pattern(100 + i));
        content += pieces.back();
    }
    const ISC_QUAD id = WriteBlob(pieces);
    TReadBlobStream stream(*db_, tr_, id);
    EXPECT_EQ(stream.PieceSize(), 32768);  // at least 32 KB whatever the segments
    // The second read asks for 40000 bytes at offset 5, so the buffer must hold the full request
    // although only 1040 of the 1045 bytes remain.
    std::string got(content.size() + 40000, '\0');
    // A request of a whole piece gets one segment at a time, straight.
    EXPECT_EQ(stream.Read(got.data(), 5), 5);
    EXPECT_EQ(stream.Read(got.data() + 5, 40000), static_cast<std::int64_t>(content.size()) - 5);
    got.resize(content.size());
    EXPECT_EQ(got, content);
}

TEST_F(IbBlobTest, SeekingReadStream)
{
    const std::string content = Pattern(150000);
    const ISC_QUAD id = WriteBlob({content});
    TReadBlobStream stream(*db_, tr_, id);
    auto readAt = [&](std::int64_t n) {
        std::string buf(static_cast<size_t>(n), '\0');
        // Shrinks the buffer to what was read, so a short read at the end shows as a shorter
        // string.
        buf.resize(static_cast<size_t>(stream.Read(buf.data(), n)));
        return buf;
    };
    struct Row {
        const char* name;
        std::int64_t offset;
        rtl::SeekOrigin origin;
        std::int64_t position;
    };
    // The rows share one stream and depend on their order, since each check reads 10 bytes and
    // moves on. After "back to 0" the position is 10, so 70000 from here is 70010; after the next
    // read it is 70020, and 30000 back is 40020.
    const Row rows[] = {
        {"forward from the start", 100000, rtl::SeekOrigin::Begin, 100000},
        {"back to 0", 0, rtl::SeekOrigin::Begin, 0},
        {"forward from here", 70000, rtl::SeekOrigin::Current, 70010},
        {"back from here", -30000, rtl::SeekOrigin::Current, 40020},
        {"from the end", -10, rtl::SeekOrigin::End, 149990},
        {"past the end stops at the end", 10, rtl::SeekOrigin::End, 150000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(stream.Seek(row.offset, row.origin), row.position);
        const std::string got = readAt(10);
        // At 150000 substr starts exactly at the end, which is allowed and gives an empty string,
        // the same as the read there.
        EXPECT_EQ(got, content.substr(static_cast<size_t>(row.position), 10));
    }
    stream.SetPosition(0);
    EXPECT_EQ(readAt(150000), content);
}

TEST_F(IbBlobTest, NullIdGivesAnEmptyStream)
{
    // An id of all zeros is how the database marks a null blob. It opens as an empty stream, and a
    // seek past its end stays at 0.
    TReadBlobStream stream(*db_, tr_, ISC_QUAD{});
    EXPECT_EQ(stream.Size(), 0);
    char c;
    EXPECT_EQ(stream.Read(&c, 1), 0);
    EXPECT_EQ(stream.Seek(5, rtl::SeekOrigin::Begin), 0);
}

TEST_F(IbBlobTest, BadBlobIdsRaise)
{
    // The last id has only its high half zero and so is not the null id. The constructor itself
    // must raise, before any read.
    const ISC_QUAD rows[] = {{1, 1}, {0x7FFFFFFF, 0x12345678}, {0, 99}};
    for (const ISC_QUAD& id : rows) {
        SCOPED_TRACE(id.gds_quad_low);
        EXPECT_THROW(TReadBlobStream(*db_, tr_, id), EInterbaseError);
    }
}

TEST_F(IbBlobTest, WriteStreamSeeksOnlyToItsPosition)
{
    ISC_STATUS_ARRAY status{};
    isc_blob_handle handle = 0;
    ISC_QUAD id{};
    ASSERT_EQ(Ib().isc_create_blob(status, db_->GetPdbHandle(), tr_.pTrHandle(), &handle, &id), 0);
    TWriteBlobStream stream(handle);
    // A blob is written front to back, so the position is always the end of what was written. A
    // seek is accepted only when it works out to that position, here 6, whichever origin it counts
    // from.
    stream.WriteBytes("abcdef");
    EXPECT_EQ(stream.Seek(0, rtl::SeekOrigin::Current), 6);
    EXPECT_EQ(stream.Seek(6, rtl::SeekOrigin::Begin), 6);
    EXPECT_EQ(stream.Seek(0, rtl::SeekOrigin::End), 6);
    char c;
    EXPECT_EQ(stream.Read(&c, 1), 0);
    struct Row {
        const char* name;
        std::int64_t offset;
        rtl::SeekOrigin origin;
    };
    const Row bad[] = {{"back to 0", 0, rtl::SeekOrigin::Begin},
                       {"ahead", 1, rtl::SeekOrigin::Current},
                       {"back from the end", -1, rtl::SeekOrigin::End}};
    for (const Row& row : bad) {
        SCOPED_TRACE(row.name);
        try {
            stream.Seek(row.offset, row.origin);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Invalid seek on write blob stream");
        }
    }
    // The blob was never stored, so it is dropped instead of closed; the handle is still the
    // caller's to use.
    EXPECT_EQ(Ib().isc_cancel_blob(status, &handle), 0);
}

// --- fields --------------------------------------------------------------------

class IbBlobFieldTest : public IbBlobTest {
protected:
    void SetUp() override
    {
        IbBlobTest::SetUp();
        ds_.database = db_.get();
        ds_.readTransaction = &tr_;
        ds_.Name = "DOCS";
        // The order of creation fixes the field numbers that Stored() takes below: B is 1 and G is
        // 3.
        ds_.CreateField("B", db::TFieldType::ftBlob);
        ds_.CreateField("M", db::TFieldType::ftMemo);
        ds_.CreateField("G", db::TFieldType::ftGraphic);
        ds_.Open();
        // The row is added straight to the test data set after the open, and First() then makes it
        // the current one. Its fields start out null.
        ds_.rows.push_back(ds_.NewRow());
        ds_.First();
    }
    void TearDown() override
    {
        // Closed first, while the database and transaction it points to are still there.
        ds_.Close();
        IbBlobTest::TearDown();
    }
    // The cast to a reference throws when CreateField made another class, so these accessors also
    // check which class each field type gets.
    TibcBlobField& B() { return dynamic_cast<TibcBlobField&>(ds_.FieldByName("B")); }
    TibcMemoField& M() { return dynamic_cast<TibcMemoField&>(ds_.FieldByName("M")); }
    TibcGraphicField& G() { return dynamic_cast<TibcGraphicField&>(ds_.FieldByName("G")); }

    IbTestDataSet ds_;
};

TEST_F(IbBlobFieldTest, NullBlobs)
{
    EXPECT_TRUE(B().IsNull());
    EXPECT_EQ(B().AsString(), "");
    EXPECT_TRUE(B().AsVariant().IsNull());
    EXPECT_EQ(B().GetBlobSize(), 0);
    // Lower case stands for a null blob, upper case for one with content; a graphic field shows
    // the same text in both cases.
    EXPECT_EQ(B().DisplayText(), "(blob)");
    EXPECT_EQ(M().DisplayText(), "");
    EXPECT_EQ(G().DisplayText(), "(graphic)");
    EXPECT_EQ(B().OpenReadStream()->Size(), 0);
    EXPECT_EQ(M().TextLimit, 128);
    EXPECT_EQ(B().BlobType(), db::TFieldType::ftBlob);
    EXPECT_EQ(M().BlobType(), db::TFieldType::ftMemo);
}

TEST_F(IbBlobFieldTest, WriteShowsBeforePostAndPostStoresTheNewId)
{
    const std::string content = Pattern(140000);
    ds_.Edit();
    B().SetAsString(content);
    // The new blob is still open for writing. The field already counts as not null, though the row
    // has no id for it yet.
    EXPECT_TRUE(B().WritePending());
    EXPECT_FALSE(B().IsNull());
    // The row keeps the old (null) id until the post.
    EXPECT_TRUE(ds_.Stored(0, 1, 8).empty());
    // Reading right after writing shows the new content.
    EXPECT_TRUE(B().AsString() == content);
    // Reading finished the write: the blob had to be closed before its content could be read back.
    // The new id waits in the field for the post.
    EXPECT_FALSE(B().WritePending());
    ds_.Post();
    // The row stores the eight-byte id, not the content.
    EXPECT_EQ(ds_.Stored(0, 1, 8).size(), 8u);
    EXPECT_EQ(B().GetBlobSize(), 140000);
    EXPECT_EQ(B().DisplayText(), "(BLOB)");
    EXPECT_EQ(G().DisplayText(), "(graphic)");
    EXPECT_TRUE(B().AsVariant().StrValue() == content);

    // Posting directly after a write, without reading in between.
    ds_.Edit();
    // Here nothing has closed the blob before the post, so Post has to finish the write itself.
    B().SetAsVariant(rtl::Variant(std::string("second")));
    ds_.Post();
    EXPECT_FALSE(B().WritePending());
    EXPECT_EQ(B().AsString(), "second");
}

TEST_F(IbBlobFieldTest, CancelDropsTheNewBlobAndKeepsTheOld)
{
    ds_.Edit();
    B().SetAsString("old");
    ds_.Post();
    const ISC_QUAD oldId = B().BlobID();

    ds_.Edit();
    // The stream object is still held when the edit is cancelled, so Cancel cannot rely on the
    // writer having let go of it first.
    auto stream = B().CreateWriteStream();
    stream->WriteBytes("new content");
    EXPECT_TRUE(B().WritePending());
    ds_.Cancel();
    EXPECT_FALSE(B().WritePending());
    EXPECT_EQ(B().AsString(), "old");
    const ISC_QUAD id = B().BlobID();
    // The id has two halves and no comparison of its own, so all eight bytes are compared.
    EXPECT_EQ(std::memcmp(&id, &oldId, 8), 0);

    // Clear cancels a pending write and makes the field null.
    ds_.Edit();
    B().SetAsString("gone");
    B().Clear();
    EXPECT_FALSE(B().WritePending());
    EXPECT_TRUE(B().IsNull());
    ds_.Post();
    EXPECT_TRUE(ds_.Stored(0, 1, 8).empty());
}

TEST_F(IbBlobFieldTest, MemoTextIsCutAtTheLimit)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>('a' + i % 26);
    text[5] = '\r';
    text[6] = '\n';
    ds_.Edit();
    M().SetAsString(text);
    ds_.Post();
    // With a limit of 128 the text keeps 125 characters and three dots. CR and LF each become one
    // blank, so the length does not change.
    std::string expected = text.substr(0, 125) + "...";
    expected[5] = ' ';
    expected[6] = ' ';
    EXPECT_EQ(M().DisplayText(), expected);
    EXPECT_EQ(M().Text(), expected);
    ds_.Edit();
    try {
        // The display text lacks the tail of the memo, and storing an edited copy of it would lose
        // the other 175 characters. The refusal depends on the current content: after the short
        // text below, SetText works.
        M().SetText("short");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Can not modify truncated memo");
    }
    ds_.Cancel();
    EXPECT_EQ(M().AsString(), text);

    ds_.Edit();
    M().SetAsString("short\r\nline");
    ds_.Post();
    EXPECT_EQ(M().Text(), "short  line");
    ds_.Edit();
    M().SetText("Новый текст");
    ds_.Post();
    EXPECT_EQ(M().Text(), "Новый текст");
}

// The four letters take eight bytes in UTF-8 and four in code page 1251. Only the memo field
// converts, once on the way in and once on the way out, so its stream shows the stored size.
TEST_F(IbBlobFieldTest, MemoTextTravelsInTheConnectionCodePage)
{
    ds_.Edit();
    M().SetAsString("Ёлка");
    B().SetAsString("Ёлка");
    ds_.Post();
    EXPECT_EQ(M().AsString(), "Ёлка");
    EXPECT_EQ(M().OpenReadStream()->Size(), 4);  // four 1251 bytes
    EXPECT_EQ(B().OpenReadStream()->Size(), 8);  // a binary blob keeps the bytes it was given
    EXPECT_EQ(B().AsString(), "Ёлка");
}

TEST_F(IbBlobFieldTest, BlobFieldTakesNoText)
{
    ds_.Edit();
    try {
        B().SetText("x");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        // Refused although the data set is in edit mode: the kind of field decides, not its state.
        EXPECT_STREQ(e.what(), "Cannot access field 'B' as type Text");
    }
    ds_.Cancel();
}

TEST_F(IbBlobFieldTest, AssignAndLines)
{
    ds_.Edit();
    B().SetAsString("shared");
    ds_.Post();
    ds_.Edit();
    G().Assign(B());  // the id, not a copy
    ds_.Post();
    // Equal ids in fields 3 and 1 show that both name one blob.
    EXPECT_EQ(std::memcmp(ds_.Stored(0, 3, 8).data(), ds_.Stored(0, 1, 8).data(), 8), 0);
    EXPECT_EQ(G().AsString(), "shared");

    rtl::TStringList lines;
    lines.Add("first");
    lines.Add("второй");
    ds_.Edit();
    M().LoadFromStrings(lines);
    ds_.Post();
    // Every line gets a CR LF, the last one too; reading back does not turn that final line end
    // into an extra empty line.
    EXPECT_EQ(M().AsString(), "first\r\nвторой\r\n");
    rtl::TStringList back;
    M().SaveToStrings(back);
    EXPECT_EQ(back.Lines(), lines.Lines());

    ds_.Edit();
    M().Assign(B());  // another class of blob field: still the id
    ds_.Post();
    EXPECT_EQ(M().AsString(), "shared");
}

// --- blob fields of the Firebird table ---------------------------------------------

class IbTableBlobTest : public IbBlobTest {
protected:
    void SetUp() override
    {
        IbBlobTest::SetUp();
        // The row is inserted between two transactions, so the new tr_ sees it. Both blob columns
        // are left null.
        tr_.Commit();
        Exec(*db_, "INSERT INTO DOCS (ID) VALUES (1)");
        tr_.Start();
        t_.Name = "DOCS";
        t_.SetDatabase(db_.get());
        t_.SetTransaction(&tr_);
        t_.SetTableName("DOCS");
    }
    void TearDown() override
    {
        // The table goes through tr_, so it is closed before the base class rolls tr_ back.
        t_.Close();
        IbBlobTest::TearDown();
    }
    std::string Committed(const std::string& column)
    {
        // Query is given the database and not tr_, so the work has to be committed to be visible
        // to it. The retaining commit keeps tr_ active, and the open table can be used further.
        tr_.CommitRetaining();
        return rtl::VarToStr(Query(*db_, "SELECT " + column + " FROM DOCS WHERE ID = 1"));
    }

    // Declared before the table, so the hooks are in place when it is built and stay until it is
    // destroyed.
    testing::IbcHooksInstalled hooks_;
    TibcTable t_;
};

TEST_F(IbTableBlobTest, WriteReadBackAndCancelThroughTheTable)
{
    t_.Open();
    auto& data = dynamic_cast<TibcBlobField&>(t_.FieldByName("DATA"));
    auto& note = dynamic_cast<TibcMemoField&>(t_.FieldByName("NOTE"));
    EXPECT_TRUE(data.IsNull());
    EXPECT_EQ(data.DisplayText(), "(blob)");
    EXPECT_EQ(note.DisplayText(), "");

    const std::string content = Pattern(200000);
    t_.Edit();
    {
        // The stream ends with this block, before the field is read and posted.
        auto stream = t_.CreateBlobStream(data, db::TBlobStreamMode::bmWrite);
        stream->WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    }
    note.SetAsString("Заметка\r\nвторая строка");
    EXPECT_TRUE(data.AsString() == content);  // before the post
    t_.Post();
    EXPECT_TRUE(Committed("DATA") == content);
    EXPECT_EQ(Committed("NOTE"), "Заметка\r\nвторая строка");
    // One blank each for CR and LF, hence two between the words.
    EXPECT_EQ(note.DisplayText(), "Заметка  вторая строка");
    EXPECT_EQ(data.GetBlobSize(), 200000);

    // Partial reads through the data set's stream.
    auto stream = t_.CreateBlobStream(data, db::TBlobStreamMode::bmRead);
    EXPECT_EQ(stream->Size(), 200000);
    EXPECT_EQ(stream->Seek(123456, rtl::SeekOrigin::Begin), 123456);
    EXPECT_EQ(stream->ReadBytes(7), content.substr(123456, 7));
    // The read stream is released before the next edit replaces the blob it reads.
    stream.reset();
    try {
        t_.CreateBlobStream(data, db::TBlobStreamMode::bmReadWrite);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Read/write blob streams not yet implemented");
    }

    // A cancelled edit drops the new blob; the field shows the old content.
    t_.Edit();
    data.SetAsString("replacement");
    t_.Cancel();
    EXPECT_FALSE(data.WritePending());
    EXPECT_TRUE(data.AsString() == content);
    // The field showing the old text is not enough: the query makes sure the cancelled blob never
    // reached the row.
    EXPECT_TRUE(Committed("DATA") == content);

    // Clearing stores null.
    t_.Edit();
    data.Clear();
    t_.Post();
    EXPECT_TRUE(data.IsNull());
    EXPECT_EQ(Committed("DATA"), "");
}

TEST_F(IbTableBlobTest, SeparateUpdateTransaction)
{
    TibcTransaction update;
    update.SetDatabase(db_.get());
    update.AutoStart = true;
    t_.SetUpdateTransaction(&update);
    t_.Open();
    auto& data = dynamic_cast<TibcBlobField&>(t_.FieldByName("DATA"));
    t_.Edit();
    data.SetAsString("written in the update transaction");
    // Nothing started this transaction by hand; creating the blob did, through AutoStart.
    EXPECT_TRUE(update.Active());
    // Read before the post: the new blob lives in the update transaction.
    EXPECT_NO_THROW(EXPECT_EQ(data.AsString(), "written in the update transaction")) << "before post";
    t_.Post();
    EXPECT_NO_THROW(EXPECT_EQ(data.AsString(), "written in the update transaction")) << "after post";
    // The posted row belongs to the update transaction, so committing tr_ alone, as Committed()
    // does, would not make it visible.
    update.Commit();
    EXPECT_EQ(Committed("DATA"), "written in the update transaction");
}

// Counts the client library's isc_cancel_blob calls while it lives, and
// keeps the answer of the last one.
class CancelBlobSpy {
public:
    // Puts a counting function into the shared entry table in place of the real one. The entry is
    // called as a plain function and cannot carry an object, so the counters are static and only
    // one spy may live at a time: a second would take Counting for the real entry and make it call
    // itself.
    CancelBlobSpy() : previous_(Ib().isc_cancel_blob)
    {
        real_ = previous_;
        calls_ = 0;
        // Not 0, so a result of 0 can only come from a call that was made and succeeded.
        lastResult_ = -1;
        Ib().isc_cancel_blob = &Counting;
    }
    // Later tests in the process use the same table and need the real entry back.
    ~CancelBlobSpy() { Ib().isc_cancel_blob = previous_; }
    CancelBlobSpy(const CancelBlobSpy&) = delete;
    CancelBlobSpy& operator=(const CancelBlobSpy&) = delete;

    int Calls() const { return calls_; }
    ISC_STATUS LastResult() const { return lastResult_; }

private:
    static ISC_STATUS Counting(ISC_STATUS* status, isc_blob_handle* handle)
    {
        ++calls_;
        lastResult_ = real_(status, handle);
        return lastResult_;
    }

    decltype(IbApi::isc_cancel_blob) previous_;
    static inline decltype(IbApi::isc_cancel_blob) real_ = nullptr;
    static inline int calls_ = 0;
    static inline ISC_STATUS lastResult_ = -1;
};

// A cancelled edit or insert and a close drop the new blob on the server at
// once, not when the field is next used; the field shows the old content.
TEST_F(IbTableBlobTest, CancelAndCloseDropThePendingBlobAtOnce)
{
    tr_.Commit();
    Exec(*db_, "UPDATE DOCS SET DATA = 'old content' WHERE ID = 1");
    tr_.Start();
    struct Row {
        const char* name;
        std::function<void(TibcTable&)> begin;  // starts the edit
        std::function<void(TibcTable&)> end;    // ends it without a post
    };
    // Each pair starts an edit and leaves it without a post. The inserted row gets key 2 so that
    // it would be a valid second row if it were stored; the count at the end shows that it was
    // not.
    const Row rows[] = {
        {"cancelled edit", [](TibcTable& t) { t.Edit(); }, [](TibcTable& t) { t.Cancel(); }},
        {"cancelled insert",
         [](TibcTable& t) {
             t.Append();
             t.FieldByName("ID").SetAsInteger(2);
         },
         [](TibcTable& t) { t.Cancel(); }},
        {"close while editing", [](TibcTable& t) { t.Edit(); }, [](TibcTable& t) { t.Close(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fields of its own survive the close, as a window's fields do.
        TibcTable t;
        t.Name = "DOCS";
        t.SetDatabase(db_.get());
        t.SetTransaction(&tr_);
        t.SetTableName("DOCS");
        t.CreateField("ID", db::TFieldType::ftInteger);
        auto& data = dynamic_cast<TibcBlobField&>(t.CreateField("DATA", db::TFieldType::ftBlob));
        t.Open();
        row.begin(t);
        data.SetAsString("replacement");
        ASSERT_TRUE(data.WritePending());
        // Created after the write, so it counts only the drops caused by ending the edit.
        CancelBlobSpy spy;
        row.end(t);
        EXPECT_EQ(spy.Calls(), 1) << "dropped on the server at once";
        EXPECT_EQ(spy.LastResult(), 0) << "the server knew the new blob";
        EXPECT_FALSE(data.WritePending());
        // After a close there is no current row to read, so the field's content is checked only
        // while the table is open.
        if (t.Active()) {
            EXPECT_EQ(t.FieldByName("ID").AsInteger(), 1);
            EXPECT_EQ(data.AsString(), "old content");
        }
        // Checked again after the field was read: a drop put off until the next use would now show
        // as a second call.
        EXPECT_EQ(spy.Calls(), 1) << "nothing left for the field's next use";
        t.Close();
    }
    EXPECT_EQ(Committed("DATA"), "old content");
    EXPECT_EQ(rtl::VarToInt(Query(*db_, "SELECT COUNT(*) FROM DOCS")), 1);
}

}  // namespace
}  // namespace data
