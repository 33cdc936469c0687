// The record frame and the reader: golden frames of every length form and
// record version, the CRC rule, and what the reader does with damaged,
// truncated and foreign bytes.
#include "data/events/event_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/events/event_enumeration.h"
#include "data/events/pump_records.h"
#include "data/events/record_types.h"
#include "event_test_support.h"

namespace data {
namespace {

using testing::Frame;
using testing::Hex;
using testing::Unhex;

// Pump 3, tank 1, product 95, no level-meter data.
const std::string kLinkData("\x03\x01\x5F\x00", 4);

// The stream lives only as long as the call, while the record returned belongs to the caller and
// is used after it.
std::unique_ptr<TDataRec> ReadOne(const std::string& bytes, std::uint32_t version = kCurrentStreamVersion)
{
    TReadOnlyStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return TDataRec::EmitCompleteRecordFrom(s, version);
}

// Only ECorruptedDataStream is turned into text; any other exception escapes and fails the test.
// The fallback text matches no expected message, so input that is wrongly accepted shows up as a
// mismatch.
std::string ReadError(const std::string& bytes, std::uint32_t version = kCurrentStreamVersion)
{
    try {
        ReadOne(bytes, version);
    } catch (const ECorruptedDataStream& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(EventFrame, LengthFormsAreGolden)
{
    struct Row {
        const char* name;
        std::uint32_t length;
        const char* bytes;
    } rows[] = {
        {"smallest full frame", 13, "0D"},
        {"127 one byte", 127, "7F"},
        {"128 two bytes", 128, "80 01"},
        {"300 two bytes", 300, "AC 02"},
        {"32767 two bytes", 32767, "FF FF"},
        {"32768 four bytes", 32768, "00 00 80 00"},
        {"largest", 16777215, "00 FF FF FF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream s;
        // 300 is 2 * 128 + 44: AC is 44 with the high bit set, then 02. Two bytes hold 7 + 8 = 15
        // bits, hence the change at 32768, where a zero byte and 24 bits take over.
        PutFrameLength(s, row.length);
        EXPECT_EQ(Hex(s.Data()), row.bytes);
        // The size function has to agree with what was written, since it predicts the size without
        // writing.
        EXPECT_EQ(FrameLengthSize(row.length), static_cast<int>(s.Size()));
    }
    rtl::TMemoryStream s;
    // 16777216 is 2 to the power of 24, the first value that no longer fits; it is refused, not
    // cut down.
    EXPECT_THROW(PutFrameLength(s, 16777216), rtl::ERangeError);
}

TEST(EventFrame, ReadsGoldenFrames)
{
    // Hand-checked against Python's zlib: the stored CRC is the complement
    // of the standard CRC-32 over time..egid followed by the WSID byte.
    const std::string stopAll =
        Unhex("52 AD 5D D3 92 9C E5 40 07 8C 0D 00 00 00 00 00 00 00 00 9F A3 99 F6 02");
    auto rec = ReadOne(stopAll);
    ASSERT_NE(rec, nullptr);
    EXPECT_NE(dynamic_cast<TStopAllPumpsRec*>(rec.get()), nullptr);
    EXPECT_EQ(rec->RecType(), 7);
    EXPECT_EQ(rec->RVer(), 140);
    EXPECT_EQ(rec->WSID(), 2);
    EXPECT_EQ(rec->EventGroupID(), 0);
    EXPECT_EQ(rec->Time().Value(), testing::kTestTime);

    const std::string linkLost = Unhex(
        "52 AD 5D D3 92 9C E5 40 02 8C 11 03 01 5F 00 08 07 06 05 04 03 02 01 C3 49 77 44 05");
    // Ties the test helper to bytes checked by hand. The other tests build their input with Frame,
    // so their results rest on this comparison.
    EXPECT_EQ(Frame(2, kLinkData, 0x0102030405060708, 5), linkLost);
    rec = ReadOne(linkLost);
    ASSERT_NE(rec, nullptr);
    auto* link = dynamic_cast<TPumpLinkLostRec*>(rec.get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->pumpNo, 3);
    EXPECT_EQ(link->tankNo, 1);
    EXPECT_EQ(link->productCode, 95);
    EXPECT_EQ(link->EventGroupID(), 0x0102030405060708);
    EXPECT_EQ(link->WSID(), 5);
}

// Each row sits at the edge of a version range. The WSID appears with version 10, the CRC with 74
// and the group id with 137. Every frame is asked for with WSID 7 and group id 99; a field that
// its version does not store reads as 0.
TEST(EventFrame, RecordVersionsShapeTheFrame)
{
    struct Row {
        const char* name;
        std::uint8_t rver;
        std::uint8_t expectedWsid;
        std::int64_t expectedEgid;
    } rows[] = {
        {"RVer 3: no length, nothing behind the data", 3, 0, 0},
        {"RVer 5: length of the data only", 5, 0, 0},
        {"RVer 9: length of the data only", 9, 0, 0},
        {"RVer 10: data and WSID", 10, 7, 0},
        {"RVer 73: data and WSID", 73, 7, 0},
        {"RVer 74: CRC, no group id", 74, 7, 0},
        {"RVer 136: CRC, no group id", 136, 7, 0},
        {"RVer 137: full frame", 137, 7, 99},
        {"RVer 141: newer writer, full frame", 141, 7, 99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Two records back to back: the second must start where the first ends.
        const std::string bytes = Frame(3, kLinkData, 99, 7, row.rver) + Frame(7, "", 0, 1);
        TReadOnlyStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        auto first = TDataRec::EmitCompleteRecordFrom(s, kCurrentStreamVersion);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->RecType(), 3);
        EXPECT_EQ(first->RVer(), row.rver);
        EXPECT_EQ(first->WSID(), row.expectedWsid);
        EXPECT_EQ(first->EventGroupID(), row.expectedEgid);
        EXPECT_EQ(static_cast<TPumpDataRec&>(*first).productCode, 95);
        auto second = TDataRec::EmitCompleteRecordFrom(s, kCurrentStreamVersion);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->RecType(), 7);
        // A null here means that the second record ended exactly at the end of the stream, so
        // neither record left bytes behind or took too many.
        EXPECT_EQ(TDataRec::EmitCompleteRecordFrom(s, kCurrentStreamVersion), nullptr);
    }
}

// What the peek at a frame takes, the reader takes the same way; what it
// leaves, the reader decides alone.
TEST(EventFrame, PeekTakesOnlyWhatTheReaderTakes)
{
    struct Row {
        const char* name;
        std::string bytes;
        bool taken;
    };
    const std::string longData = kLinkData + std::string(300, '\0');     // two-byte length
    const std::string hugeData = kLinkData + std::string(40000, '\0');   // four-byte length
    // The peek vouches only for frames it can prove by their CRC, so versions below 74 are left,
    // and so are versions above 140, unknown types and times out of range. A refusal does not mean
    // damage: the reader accepts RVer 9, 73 and 141.
    std::vector<Row> rows = {
        {"RVer 140", Frame(3, kLinkData, 99, 7, 140), true},
        {"RVer 137", Frame(3, kLinkData, 99, 7, 137), true},
        {"RVer 136: no group id", Frame(3, kLinkData, 0, 7, 136), true},
        {"RVer 74", Frame(3, kLinkData, 0, 7, 74), true},
        {"two-byte length", Frame(3, longData, 5, 7), true},
        {"four-byte length", Frame(3, hugeData, 5, 7), true},
        {"RVer 73: no CRC", Frame(3, kLinkData, 0, 7, 73), false},
        {"RVer 9", Frame(3, kLinkData, 0, 7, 9), false},
        {"RVer 141: a newer writer", Frame(3, kLinkData, 99, 7, 141), false},
        {"unknown type", Frame(122, kLinkData, 0, 7), false},
        {"time before the journal's days", Frame(3, kLinkData, 0, 7, 140, 1000.0), false},
        {"cut before its end", Frame(3, kLinkData, 0, 7).substr(0, 20), false},
        {"shorter than any head", Frame(7, "", 0, 7).substr(0, 13), false},
    };
    const std::string whole = Frame(2, kLinkData, 0x1122334455667788, 5);
    // The frame has 28 bytes and each gets one flipped bit in turn, the head included. The flipped
    // length, for example, becomes 11 ^ 40 = 51 hex, or 81, which runs past the 28 bytes given.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        std::string damaged = whole;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x40);
        rows.push_back({"flipped byte", damaged, false});
    }
    // Every proper prefix is tried, from no bytes at all up to the frame without its WSID.
    for (std::size_t n = 0; n < whole.size(); ++n)
        rows.push_back({"cut", whole.substr(0, n), false});
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.bytes.size()));
        // Another frame lies directly behind the one under test, but the peek is told only the
        // size of the first. A cut frame is thus followed by readable bytes, which the peek must
        // not use to complete it.
        const std::string bytes = row.bytes + Frame(7, "", 0, 1);
        TDataRec::TFrameHead head;
        const bool taken = TDataRec::PeekIntactFrame(bytes.data(), static_cast<std::int64_t>(row.bytes.size()), head);
        EXPECT_EQ(taken, row.taken);
        if (!taken)
            continue;
        TReadOnlyStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        auto rec = TDataRec::EmitCompleteRecordFrom(s, kCurrentStreamVersion);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(head.size, static_cast<std::int64_t>(row.bytes.size()));
        // The size from the peek has to be the distance the reader moves, or a caller that steps
        // by head.size would lose the start of the next record.
        EXPECT_EQ(s.Position(), head.size);
        EXPECT_EQ(head.time, rec->Time().Value());
        EXPECT_EQ(head.recType, rec->RecType());
        EXPECT_EQ(head.wsid, rec->WSID());
    }
}

TEST(EventFrame, OldStreamVersionHasNoVersionByte)
{
    // These frames carry neither a version byte nor a length, so only the loader knows where the
    // data ends. Had it read one byte too many or too few, the second record would start in the
    // wrong place.
    const std::string bytes = Frame(3, kLinkData, 0, 0, 0, testing::kTestTime, false) +
                              Frame(2, kLinkData, 0, 0, 0, testing::kTestTime, false);
    TReadOnlyStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    auto a = TDataRec::EmitCompleteRecordFrom(s, 0x20000);
    auto b = TDataRec::EmitCompleteRecordFrom(s, 0x20000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // With no version in the frame the record reports 0.
    EXPECT_EQ(a->RVer(), 0);
    EXPECT_EQ(a->RecType(), 3);
    EXPECT_EQ(b->RecType(), 2);
    EXPECT_EQ(TDataRec::EmitCompleteRecordFrom(s, 0x20000), nullptr);
}

TEST(EventFrame, ShortLoaderSkipsTheRestOfItsData)
{
    // A newer writer appended two fields the loader does not know.
    const std::string bytes = Frame(2, kLinkData + "\xAA\xBB", 0, 3) + Frame(7, "", 0, 4);
    TReadOnlyStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    auto a = TDataRec::EmitCompleteRecordFrom(s, kCurrentStreamVersion);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->WSID(), 3);
    auto b = TDataRec::EmitCompleteRecordFrom(s, kCurrentStreamVersion);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->RecType(), 7);
    EXPECT_EQ(b->WSID(), 4);
}

TEST(EventFrame, UnknownTypesOfNewerWritersAreSkipped)
{
    // One call passes over the unknown record and returns the one behind it; the caller gets no
    // sign that something was left out.
    const std::string newer = Frame(130, "\x01\x02\x03", 5, 1, 141) + Frame(7, "", 0, 9);
    auto rec = ReadOne(newer);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->RecType(), 7);
    EXPECT_EQ(rec->WSID(), 9);

    // The same type is an error under version 140: the reader knows all types of its own version,
    // so an unknown number there means damage. Only a version above its own excuses it.
    EXPECT_EQ(ReadError(Frame(130, "\x01", 0, 1, 140)),
              "Неправильный тип записи: 130 (v:40001, rv: 140, crv: 140)");
    EXPECT_EQ(ReadError(Frame(0, "", 0, 1, 140)), "Неправильный тип записи: 0 (v:40001, rv: 140, crv: 140)");
}

TEST(EventFrame, MalformedInput)
{
    const std::string good = Frame(2, kLinkData, 77, 5);
    std::string nanTime = good;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The time is overwritten without a new CRC. That the date is reported, and not the checksum,
    // shows that the time is tested first.
    std::memcpy(nanTime.data(), &nan, 8);
    std::string oldTime = good;
    const double d1990 = 32874;  // 1990-01-01
    std::memcpy(oldTime.data(), &d1990, 8);
    // A text whose count runs past the data but stays inside the stream.
    std::string overrun = Frame(73, std::string("\x01\x02\x03\x05\x00\x00\x00", 7), 0, 1) + Frame(7, "", 0, 1);
    // The same count past the end of the stream.
    std::string pastEnd = Frame(73, std::string("\x01\x02\x03\xFF\xFF\x00\x00", 7), 0, 1);
    // A frame whose Length is shorter than its own trailer.
    std::string shortLength = good.substr(0, 10) + std::string("\x05", 1) + good.substr(11);

    // Offsets in the 28-byte frame: data from 11, group id from 15, CRC from 23, WSID at 27. The
    // row cut in the length needs a longer frame: 200 + 13 = 213 takes two bytes, and keeping 11
    // bytes leaves only the first of them.
    struct Row {
        const char* name;
        std::string bytes;
        const char* message;
    } rows[] = {
        {"one byte", good.substr(0, 1), "Неожиданный конец данных"},
        {"seven bytes", good.substr(0, 7), "Неожиданный конец данных"},
        {"time only", good.substr(0, 8), "Неожиданный конец данных"},
        {"cut in the length", Frame(2, std::string(200, 'x'), 0, 1).substr(0, 11), "Неожиданный конец данных"},
        {"cut in the data", good.substr(0, 13), "Неожиданный конец данных"},
        {"cut in the CRC", good.substr(0, good.size() - 3), "Неожиданный конец данных"},
        {"cut before the WSID", good.substr(0, good.size() - 1), "Неожиданный конец данных"},
        {"NaN time", nanTime, "Неправильная дата при расшифровке события: NaN"},
        {"time before 1998", oldTime, "Неправильная дата при расшифровке события: 01-01-1990 00:00:00.000"},
        {"loader reads past its data", overrun,
         "При загрузке записи было прочитано больше байт, чем записано (12, 20)"},
        {"text count past the stream", pastEnd, "Неожиданный конец данных"},
        {"length shorter than the trailer", shortLength,
         "Ошибка в данных записи события: несовпадение контрольной суммы"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadError(row.bytes), row.message);
        // Blocks in memory are read where they lie, other streams through
        // Read: both must fail alike.
        rtl::TMemoryStream other(row.bytes);
        std::string message = "(no error)";
        try {
            TDataRec::EmitCompleteRecordFrom(other, kCurrentStreamVersion);
        } catch (const ECorruptedDataStream& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, row.message) << "through a memory stream";
    }
    // Nothing left at a record boundary is the normal end and gives null; a single byte is already
    // a truncated record, as the first row shows.
    EXPECT_EQ(ReadOne(""), nullptr) << "an empty stream is no error";
}

TEST(EventFrame, EveryFlippedByteFailsTheChecksumAndIsPassedOver)
{
    const std::string first = Frame(2, kLinkData, 0x1122334455667788, 5);
    const std::string next = Frame(7, "", 0, 6);
    // Data, group id, CRC and WSID: everything behind the length byte.
    for (std::size_t i = 11; i < first.size(); ++i) {
        SCOPED_TRACE("byte " + std::to_string(i));
        std::string damaged = first;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x40);
        EXPECT_EQ(ReadError(damaged),
                  "Ошибка в данных записи события: несовпадение контрольной суммы");
        const std::string stream = damaged + next;
        TReadOnlyStream s(stream.data(), static_cast<std::int64_t>(stream.size()));
        // Starts one byte in, as a caller does after a failed read, so that the search does not
        // stay on the damaged record.
        s.SetPosition(1);
        ASSERT_TRUE(TDataRec::SeekToNextProbablyValidRecord(s, 32, rtl::TDateTime(0)));
        // No offset inside the damaged record may pass for a start; the first hit has to be the
        // next real frame.
        EXPECT_EQ(s.Position(), static_cast<std::int64_t>(first.size()));
    }
}

TEST(EventFrame, ResynchronisationSkipsForeignBytes)
{
    const std::string a = Frame(2, kLinkData, 1, 1);
    const std::string b = Frame(3, kLinkData, 2, 2);
    const std::string old = Frame(3, kLinkData, 0, 0, 40);
    struct Row {
        const char* name;
        std::string stream;
        // In the old record there is no CRC to prove the match, so its head has to do. The zero
        // date sets no time window here: record times are above 35796, far more than 32 days from
        // day 0, and the record is still found.
        std::int64_t expected;  // -1: none found
    } rows[] = {
        {"garbage before a record", std::string("\x00\x11\x22 garbage", 11) + a, 11},
        {"nothing but garbage", std::string(64, '\xEE'), -1},
        {"a record at once", a, 0},
        {"zeros before a record", std::string(40, '\0') + b, 40},
        {"stream shorter than a header", a.substr(0, 9), -1},
        {"old record without CRC", "xyz" + old, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TReadOnlyStream s(row.stream.data(), static_cast<std::int64_t>(row.stream.size()));
        const bool found = TDataRec::SeekToNextProbablyValidRecord(s, 32, rtl::TDateTime(0));
        EXPECT_EQ(found, row.expected >= 0);
        // The position is compared only after a hit; where the stream stands after a failed search
        // is left open.
        if (found) {
            EXPECT_EQ(s.Position(), row.expected);
        }
    }
}

TEST(EventFrame, TimeWindowAppliesToFramesWithoutCrc)
{
    // The record is ten days older than the date given. A window of 2 days rejects it, one of 20
    // accepts it. Without a CRC the time is the main evidence that these bytes are a record.
    const std::string old = Frame(3, kLinkData, 0, 0, 40);
    TReadOnlyStream s(old.data(), static_cast<std::int64_t>(old.size()));
    EXPECT_FALSE(TDataRec::SeekToNextProbablyValidRecord(s, 2, rtl::TDateTime(testing::kTestTime + 10)));
    s.SetPosition(0);
    EXPECT_TRUE(TDataRec::SeekToNextProbablyValidRecord(s, 20, rtl::TDateTime(testing::kTestTime + 10)));
}

TEST(EventFrame, EnumerationSurvivesDamage)
{
    const std::string a = Frame(2, kLinkData, 1, 1);
    const std::string b = Frame(3, kLinkData, 2, 2);
    std::string damagedB = b;
    // Offset 12 is the second data byte. The head stays plausible, so it is the CRC that rejects
    // the record.
    damagedB[12] ^= 1;
    struct Row {
        const char* name;
        std::string stream;
        // Damaged stretches are left out without an error, and the walk goes on with the next
        // whole record. The truncated row keeps 15 bytes, the head and data of the second record
        // without its trailer, and ends like an ordinary end of data.
        std::vector<int> types;
    } rows[] = {
        {"damaged stretch between two records", a + "\x01\x02\x03garbage" + b, {2, 3}},
        {"damaged record between two", a + damagedB + a, {2, 2}},
        {"truncated tail", a + b.substr(0, 15), {2}},
        {"garbage only", std::string(100, '\x5A'), {}},
        {"empty", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream source(row.stream);
        TSimpleEventStreamEnumeration walk(&source, true, source.Size());
        std::vector<int> types;
        while (auto rec = walk.Next())
            types.push_back(rec->RecType());
        EXPECT_EQ(types, row.types);
        // AtEnd has to hold even when the rest of the stream was garbage, otherwise a loop that
        // waits for it would not finish.
        EXPECT_TRUE(walk.AtEnd());
    }
}

TEST(EventFrame, EnumerationFiltersRewindsAndFindsRelays)
{
    // A version-140 shift closing with empty lists is 100 zero bytes.
    const std::string closing(100, '\0');
    const std::string bytes = Frame(2, kLinkData, 0, 1) + Frame(18, closing, 0, 1) + Frame(7, "", 0, 1) +
                              Frame(18, closing, 0, 2) + Frame(3, kLinkData, 0, 1);
    rtl::TMemoryStream source(bytes);
    TSimpleEventStreamEnumeration walk(&source, false, source.Size());
    auto last = walk.GetLastRelayEnd();
    // The WSIDs 1 and 2 tell the two type 18 records apart, so the test can see that the last one
    // was returned and not the first.
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->RecType(), 18);
    EXPECT_EQ(last->WSID(), 2) << "the second shift closing";
    EXPECT_EQ(walk.GetFirstRelayStart(), nullptr);

    int seen = 0;
    // A filter that returns true drops the record: every record is refused and Next gives null.
    walk.SetFilter([&](const TDataRec&) {
        ++seen;
        return true;
    });
    // The two searches above may have moved the walk, so it is put back before counting. The
    // filter survives the rewind and sees each of the five records once.
    walk.Rewind();
    EXPECT_EQ(walk.Next(), nullptr);
    EXPECT_EQ(seen, 5);

    // A null source counts as empty, whatever size is claimed for it.
    TSimpleEventStreamEnumeration none(nullptr, false, 100);
    EXPECT_EQ(none.Next(), nullptr);
}

TEST(EventFrame, EnumerationUnderOldStreamVersion)
{
    const std::string bytes = Frame(3, kLinkData, 0, 0, 0, testing::kTestTime, false);
    rtl::TMemoryStream source(bytes);
    // The stream version has to be handed on to the reader. Under the current version the first
    // data byte of this frame would be taken for the record version.
    TSimpleEventStreamEnumeration walk(&source, true, source.Size(), 0x20000);
    auto rec = walk.Next();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->RVer(), 0);
    EXPECT_EQ(rec->RecType(), 3);
}

TEST(EventFrame, RecordLengthAndType)
{
    const std::string full = Frame(2, kLinkData, 0, 1);
    TReadOnlyStream s(full.data(), static_cast<std::int64_t>(full.size()));
    rtl::TDateTime t;
    // The result is the size of the whole frame, 28, and not the length field, 17. The position is
    // put back, so the record can be read afterwards from the same place.
    EXPECT_EQ(TDataRec::GetRecordLengthAndTime(s, t), static_cast<std::int64_t>(full.size()));
    EXPECT_EQ(t.Value(), testing::kTestTime);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(TDataRec::RecTypeOfBuffer(full.data()), 2);

    const std::string noLength = Frame(2, kLinkData, 0, 0, 4);
    TReadOnlyStream s2(noLength.data(), static_cast<std::int64_t>(noLength.size()));
    // Version 4 frames have no length field. Their size can be found only by loading the record,
    // so the answer is -1 and callers must test for it before stepping.
    EXPECT_EQ(TDataRec::GetRecordLength(s2), -1);

    const std::string big = Frame(7, std::string(40000, 'z'), 0, 1);
    TReadOnlyStream s3(big.data(), static_cast<std::int64_t>(big.size()));
    // 10 + 4 + 40000 + 13 = 40027: the four-byte length form is counted too.
    EXPECT_EQ(TDataRec::GetRecordLength(s3), static_cast<std::int64_t>(big.size()));
    auto rec = TDataRec::EmitCompleteRecordFromMem(big.data(), static_cast<std::int64_t>(big.size()));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->RecType(), 7);
}

TEST(EventFrame, RecordTimeBounds)
{
    // Both bounds belong to the range: day 35796 is 1998-01-01 and day 54789 is 2050-01-01.
    // Infinity falls outside like any other large value.
    EXPECT_TRUE(IsValidRecTime(35796));
    EXPECT_TRUE(IsValidRecTime(54789));
    EXPECT_FALSE(IsValidRecTime(35795.9999));
    EXPECT_FALSE(IsValidRecTime(54789.0001));
    EXPECT_FALSE(IsValidRecTime(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(InvalidRecTimeStr(std::numeric_limits<double>::quiet_NaN()), "NaN");
    // A finite number too large to be a date is shown as NaN as well, while a real date outside
    // the range is printed as a date, as MalformedInput shows for 1990.
    EXPECT_EQ(InvalidRecTimeStr(1e300), "NaN");
}

TEST(EventPrimitives, ReadTheEncodings)
{
    // Stored text is Windows-1251 and comes back as UTF-8, so CF F0 becomes two letters of two
    // bytes each. The count FF FF FF FF is -1: it reads as an empty text and uses up just its own
    // four bytes.
    struct Row {
        const char* name;
        bool encLen;
        const char* hex;
        std::string expected;
    } rows[] = {
        {"StrEncLen short", true, "03 61 62 63", "abc"},
        {"StrEncLen empty", true, "00", ""},
        {"Str in 1251", false, "02 00 00 00 CF F0", "Пр"},
        {"Str negative count reads empty", false, "FF FF FF FF", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = Unhex(row.hex);
        TReadOnlyStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        const std::string text = row.encLen ? TAbstractDataRec::GetStrEncLen(s) : TAbstractDataRec::GetStr(s);
        EXPECT_EQ(text, row.expected);
        // Each reader must stop right behind its text, because the next field of a record is read
        // from there.
        EXPECT_EQ(s.Position(), s.Size());
    }
    // 128 and 256 bytes take the three-byte form.
    for (int n : {128, 256}) {
        SCOPED_TRACE(n);
        // 80 has its low seven bits zero, and the 16-bit number behind it counts in steps of 128:
        // 1 * 128 = 128 and 2 * 128 = 256.
        std::string bytes = n == 128 ? Unhex("80 01 00") : Unhex("80 02 00");
        bytes += std::string(static_cast<std::size_t>(n), 'q');
        TReadOnlyStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(TAbstractDataRec::GetStrEncLen(s), std::string(static_cast<std::size_t>(n), 'q'));
    }
}

TEST(EventPrimitives, DecodeLength)
{
    // Each byte adds seven bits, and the high bit says that another follows. Four full bytes give
    // 28 bits and the fifth, 0F, the last 4 of 32. Five bytes that all announce another are
    // refused, so damaged data cannot make the loop run on.
    struct Row {
        const char* name;
        const char* hex;
        std::uint32_t value;
        bool fails;
    } rows[] = {
        {"zero", "00", 0, false},
        {"127", "7F", 127, false},
        {"300", "AC 02", 300, false},
        {"largest in five bytes", "FF FF FF FF 0F", 0xFFFFFFFF, false},
        {"sixth continuation", "80 80 80 80 80 00", 0, true},
        {"cut short", "80", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = Unhex(row.hex);
        TReadOnlyStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        if (row.fails)
            EXPECT_ANY_THROW(TAbstractDataRec::DecodeLength(s));
        else
            EXPECT_EQ(TAbstractDataRec::DecodeLength(s), row.value);
    }
    const std::string block = Unhex("03 01 02 03");
    TReadOnlyStream s(block.data(), 4);
    rtl::TMemoryStream target;
    // The block is a length in this same form followed by that many bytes; only the bytes reach
    // the target.
    TAbstractDataRec::GetData(s, target);
    EXPECT_EQ(Hex(target.Data()), "01 02 03");
}

TEST(EventPrimitives, ReadOnlyStreamClamps)
{
    const char bytes[] = "abcdef";
    TReadOnlyStream s(bytes, 6);
    // A seek outside the block stops at its edge and returns the position actually reached, so no
    // later read can start beyond the six bytes.
    EXPECT_EQ(s.Seek(-3, rtl::SeekOrigin::Begin), 0);
    EXPECT_EQ(s.Seek(100, rtl::SeekOrigin::Current), 6);
    EXPECT_EQ(s.Seek(-2, rtl::SeekOrigin::End), 4);
    // Zero-filled so that the two bytes read are followed by a terminator, which the string
    // comparison below needs.
    char out[8] = {};
    EXPECT_EQ(s.Read(out, 8), 2);
    EXPECT_STREQ(out, "ef");
    // Writing is not an error but takes nothing: the count returned is 0, so a caller has to look
    // at it.
    EXPECT_EQ(s.Write("x", 1), 0);
}

}  // namespace
}  // namespace data
