// Application and system records: every type at the current version and at
// each version boundary with its defaults, the records the event log writes
// ready-made read back, the XML form with hostile texts, and damaged data.
#include "data/events/application_records.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "data/events/event_log.h"
#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "record_fields.h"

namespace data {
namespace {

using testing::Fields;
using testing::RecordAs;
using testing::RecordRow;

// The data the writer's walk of a service record stores.
std::string Saved(TDataRec& rec)
{
    testing::MemoryLog log;
    // The record goes through the same PutFields call that a log write uses, under its own type
    // code, so the result can be compared byte for byte with the data it was read from.
    log.WriteRecord(static_cast<std::uint8_t>(rec.RecType()), 0,
                    [&](TEventLog& l) { l.PutFields(RecordAs<TSrvDataRec>(rec)); });
    // If nothing was stored, the empty string makes the caller's comparison fail, instead of
    // indexing an empty list.
    return log.stored.empty() ? std::string() : testing::DataOf(log.stored[0]);
}

std::string Bytes0To16()
{
    // Seventeen bytes are one more than a line of the printed image holds: 00 to 0F fill the first
    // line and 10 stands alone on the second. The leading zero byte also shows that the image is
    // not cut at a NUL.
    std::string b;
    for (int i = 0; i <= 16; ++i)
        b += static_cast<char>(i);
    return b;
}

std::vector<RecordRow> ApplicationRows()
{
    // Kept in a variable because the import row uses it both as input and as the expected output
    // of Saved. 0x10002 prints in decimal as 65538.
    const std::string importData = Fields().Int(5).Int(1000).Int(0x10002);
    // Times count in days: kTestTime + 1 prints 06-03-2021 with the same time of day as
    // 05-03-2021. The identifier 0x123456789A is 78187493530, beyond 32 bits, so a truncated read
    // shows. For time changes, version 87 has no reason and gets a default text, while an empty
    // reason stored by version 88 must stay empty.
    return {
        {"program start", 14, 140, Fields().Int(2).Byte(1), " code=\"2\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TProgStartRec>(r).startKind, 1); }},
        {"program start of version 62: no start kind", 14, 62, Fields().Int(2), " code=\"2\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TProgStartRec>(r).startKind, 0); }},
        {"program quit", 15, 140, Fields().I64(-123), "", nullptr,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TProgQuitRec>(r).quitValue, -123); }},
        {"program quit of version 61: no data", 15, 61, "", "", nullptr,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TProgQuitRec>(r).quitValue, 0); }},
        {"exception", 41, 140, Fields().Str("сбой"), " msg=\"сбой\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(r.ObjType(), 0x40000); }},
        {"information", 42, 140, Fields().Str("инфо"), " msg=\"инфо\""},
        {"configurator entry", 44, 140, Fields().Dbl(testing::kTestTime + 1), " dt=\"06-03-2021 14:07:09.250\""},
        {"power state", 84, 140, Fields().Byte(1).Byte(2), " ops=\"1\" nps=\"2\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(r.ObjType(), 0x40000); }},
        {"temperature state", 121, 140, Fields().Byte(0).Byte(3), " ots=\"0\" nts=\"3\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(r.ObjType(), 0x40000); }},
        {"identifier, 64-bit", 85, 140, Fields().I64(0x123456789A).Int(5), " id=\"78187493530\" pid=\"5\""},
        {"time change", 86, 140, Fields().Dbl(testing::kTestTime).Dbl(testing::kTestTime + 1).StrEnc("синхронизация"),
         " ot=\"05-03-2021 14:07:09.250\" nt=\"06-03-2021 14:07:09.250\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TTimeChangeRec>(r).reason, "синхронизация"); }},
        {"time change of version 88", 86, 88, Fields().Dbl(testing::kTestTime).Dbl(testing::kTestTime + 1).StrEnc(""),
         " ot=\"05-03-2021 14:07:09.250\" nt=\"06-03-2021 14:07:09.250\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TTimeChangeRec>(r).reason, ""); }},
        {"time change of version 87: manual correction", 86, 87,
         Fields().Dbl(testing::kTestTime).Dbl(testing::kTestTime + 1),
         " ot=\"05-03-2021 14:07:09.250\" nt=\"06-03-2021 14:07:09.250\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TTimeChangeRec>(r).reason, "ручная корректировка"); }},
        {"audit message", 91, 140, Fields().Byte(2).StrEnc("ошибка"), " mt=\"2\" msg=\"ошибка\""},
        {"data import", 26, 140, importData, " dsid=\"5\" dssz=\"1000\" dsvr=\"65538\"", nullptr,
         [importData](TDataRec& r) {
             // The lambda captures importData by value because it runs after this function has
             // returned; a reference would dangle.
             EXPECT_EQ(r.ObjType(), 0x50000);
             EXPECT_EQ(Saved(r), importData);
         }},
        {"data lossage 5", 27, 140, Fields().Byte(5), " lt=\"realization, stats\"", nullptr,
         [](TDataRec& r) {
             // The byte is a set of bits: 5 is 1 + 4 and prints "realization, stats", and 32 alone
             // prints "lrealization". 0xFF prints six names, so its two remaining bits add nothing
             // to the text, and 0 gives an empty attribute.
             EXPECT_EQ(r.ObjType(), 0x50000);
             EXPECT_EQ(Saved(r), "\x05");
         }},
        {"data lossage 0", 27, 140, Fields().Byte(0), " lt=\"\""},
        {"data lossage, every kind", 27, 140, Fields().Byte(0xFF),
         " lt=\"realization, input, stats, relstart, relend, lrealization\""},
        {"critical data lossage", 28, 140, Fields().Byte(32), " lt=\"lrealization\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(Saved(r), "\x20"); }},
        {"internal data", 67, 140, Fields().Byte(3).Data(std::string("\x00\xAB\xFF", 3)),
         " kind=\"3\" data=\"00ABFF\"", nullptr,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TInternalAppDataRec>(r).data, std::string("\x00\xAB\xFF", 3)); }},
        {"internal data, empty block", 67, 140, Fields().Byte(1).Data(""), " kind=\"1\" data=\"\""},
        {"report image of 17 bytes: two lines", 79, 140, Fields().Byte(1).Byte(2).Data(Bytes0To16()),
         " rt=\"1\" rif=\"2\"", "\r\n<image>\r\n000102030405060708090A0B0C0D0E0F\r\n10\r\n</image>",
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TReportImageRec>(r).image.Data(), Bytes0To16()); }},
        {"report image, empty", 79, 140, Fields().Byte(1).Byte(2).Data(""), " rt=\"1\" rif=\"2\"",
         "\r\n<image>\r\n</image>"},
        {"work table", 88, 140, Fields().VarLen(2).Int(7).Int(480).Int(8).Int(30), "",
         "\r\n <wtrs>\r\n  <wtr pid=\"7\" wkmins=\"480\"/>\r\n  <wtr pid=\"8\" wkmins=\"30\"/>\r\n </wtrs>"},
        {"work table, empty", 88, 140, Fields().VarLen(0), ""},
    };
}

TEST(ApplicationRecords, EveryTypeAndVersion)
{
    testing::RunRecordRows(ApplicationRows());
}

TEST(ApplicationRecords, ReadyMadeRecordsOfTheLogReadBack)
{
    // The 2 given to the log must come back as the WSID of each record below.
    testing::MemoryLog log(2);
    log.LogException("сбой", "окно");
    log.LogInfo("инфо");
    log.LogInternalAppData(4, "данные");
    log.LogAuditAlarm("тревога");
    // The records are indexed from 0 to 3 further down, so the test stops here if the log wrote
    // fewer.
    ASSERT_EQ(log.stored.size(), 4u);
    std::vector<std::unique_ptr<TDataRec>> recs;
    for (const std::string& frame : log.stored) {
        recs.push_back(testing::ReadFrame(frame));
        ASSERT_NE(recs.back(), nullptr);
        EXPECT_EQ(recs.back()->WSID(), 2);
    }
    // The log joins message and context into one text, on separate lines with a label between
    // them; the record has no field of its own for the context.
    EXPECT_EQ(RecordAs<TApplicationExceptionRec>(*recs[0]).msg, "сбой\r\nКонтекст: окно");
    EXPECT_EQ(RecordAs<TApplicationInfoRec>(*recs[1]).msg, "инфо");
    EXPECT_EQ(RecordAs<TInternalAppDataRec>(*recs[2]).kind, 4);
    // The block is returned as raw bytes, one for each of the six letters, whereas the message
    // texts above come back in the encoding of this source. The printed form below is these same
    // bytes in hexadecimal.
    EXPECT_EQ(RecordAs<TInternalAppDataRec>(*recs[2]).data, "\xE4\xE0\xED\xED\xFB\xE5") << "the stored 1251 bytes";
    EXPECT_EQ(RecordAs<TAuditLogMessageRec>(*recs[3]).mt, 1);
    EXPECT_EQ(RecordAs<TAuditLogMessageRec>(*recs[3]).msg, "тревога");
    std::string xml;
    recs[2]->PrintToXml(xml);
    EXPECT_NE(xml.find(" kind=\"4\" data=\"E4E0EDEDFBE5\"/>"), std::string::npos) << xml;
}

TEST(ApplicationRecords, TextsNeverBreakTheElement)
{
    const std::string h(testing::kHostileText);
    struct Row {
        const char* name;
        std::uint8_t type;
        std::string data;
        // Zero is an expectation as well: the reason of a time change is not printed, and internal
        // data appears as hexadecimal digits, so the text must not turn up in either.
        int texts;
    } rows[] = {
        {"exception", 41, Fields().Str(h), 1},
        {"information", 42, Fields().Str(h), 1},
        {"audit message", 91, Fields().Byte(0).StrEnc(h), 1},
        {"time change reason is not printed", 86, Fields().Dbl(1).Dbl(2).StrEnc(h), 0},
        {"internal data prints hexadecimal", 67, Fields().Byte(0).Data(h), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto rec = testing::ReadFrame(testing::Frame(row.type, row.data, 0, 1));
        ASSERT_NE(rec, nullptr);
        std::string xml;
        rec->PrintToXml(xml);
        EXPECT_EQ(testing::XmlProblem(xml), "") << xml;
        EXPECT_EQ(testing::Occurrences(xml, testing::kHostileXml), row.texts) << xml;
    }
}

TEST(ApplicationRecords, DatesNoCalendarHoldsPrintAsNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        std::uint8_t type;
        std::string data;
        const char* attrs;
    } rows[] = {
        {"time change, huge old time", 86, Fields().Dbl(1e300).Dbl(testing::kTestTime).StrEnc(""),
         " ot=\"NaN\" nt=\"05-03-2021 14:07:09.250\""},
        {"time change, huge new time", 86, Fields().Dbl(testing::kTestTime).Dbl(-1e18).StrEnc(""),
         " ot=\"05-03-2021 14:07:09.250\" nt=\"NaN\""},
        {"time change, past the last year", 86, Fields().Dbl(1e7).Dbl(inf).StrEnc(""), " ot=\"NaN\" nt=\"NaN\""},
        {"configurator entry, huge time", 44, Fields().Dbl(8.6e12), " dt=\"NaN\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto rec = testing::ReadFrame(testing::Frame(row.type, row.data, 0, 1));
        ASSERT_NE(rec, nullptr);
        std::string xml;
        // Converting a double that does not fit to an integer type is undefined in C++, so a date
        // needs its range checked before conversion. A bad date must also not cost the rest of the
        // record by throwing.
        ASSERT_NO_THROW(PrintRecordXml(*rec, xml));
        EXPECT_NE(xml.find(row.attrs), std::string::npos) << xml;
        EXPECT_EQ(testing::XmlProblem(xml), "") << xml;
    }
}

TEST(ApplicationRecords, DamagedData)
{
    for (const RecordRow& row : ApplicationRows()) {
        // Cutting is limited to version 140, so a row that stands for an older version takes no
        // part in it.
        if (row.rver == 140)
            testing::ExpectEveryCutIsDamage(row);
    }
    struct Row {
        const char* name;
        std::uint8_t type;
        std::string data;
    } rows[] = {
        {"work table count 2^32-1", 88, Fields().VarLen(0xFFFFFFFF).Int(1).Int(2)},
        {"work table count of six bytes", 88, Fields().Raw("\xFF\xFF\xFF\xFF\xFF\x01")},
        {"internal data longer than the record", 67, Fields().Byte(0).VarLen(1000).Raw("ab")},
        {"report image longer than the stream", 79, Fields().Byte(0).Byte(0).VarLen(0xFFFFFFFF)},
        {"message count 2^31-1", 41, Fields().Int(0x7FFFFFFF).Raw("x")},
    };
    // The lengths here exceed what follows them: the work table promises 4294967295 entries and
    // holds one pair, and the internal data promises 1000 bytes and holds two. A length of six
    // bytes is refused as well, because it is too long for a 32-bit count.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(testing::ReadFrame(testing::Frame(row.type, row.data, 0, 1)), ECorruptedDataStream);
    }
}

TEST(ApplicationRecords, Visitors)
{
    // Types 27 and 28 store and print the same kind of byte, so only the visitor method tells them
    // apart here; "critical" must come from 28 alone.
    class Recorder : public TSimpleEventRecVisitor {
    public:
        void VisitDataLossageRec(TDataLossageRec&) override { seen += "lossage "; }
        void VisitCriticalDataLossageRec(TCriticalDataLossageRec&) override { seen += "critical "; }
        void VisitTimeChangerRec(TTimeChangeRec&) override { seen += "time "; }
        void VisitWorkTable(TWorkTableRec&) override { seen += "work "; }
        std::string seen;
    } recorder;
    for (int code : {27, 28, 86, 88})
        CreateRecord(code)->Visit(recorder);
    // The exact string also fails if a record calls two of these methods or none.
    EXPECT_EQ(recorder.seen, "lossage critical time work ");
}

}  // namespace
}  // namespace data
