// The warehouse's shop event records and the event file they go to: each
// warehouse writer's record reads back through the record classes and
// prints its XML element; the event file held by another process delays
// the records without tearing or reordering them, and a file held past the
// wait keeps the record in the spool until the next write.
#include "data/events/external_event_log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "data/events/application_records.h"
#include "data/events/catalogue_records.h"
#include "data/events/event_xml.h"
#include "data/events/ware_movement_records.h"
#include "event_log_fakes.h"
#include "record_fields.h"
#include "platform/os/file_share.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"

namespace data {
namespace {

using namespace testing;

// Stands in for the file-backed log: it inherits the record writers under test and replaces the
// two points where they touch the outside, the storage and the clock, so a test can look at raw
// record bytes without a file.
class WarehouseLog : public TShopEventLog {
public:
    using TShopEventLog::TShopEventLog;
    // Called once for a finished record, so stored.size() counts the records written. The length
    // is passed on explicitly because record bytes may contain zeros, at which a plain C string
    // would end.
    void StoreDataRec(const void* r, std::size_t n) override { stored.emplace_back(static_cast<const char*>(r), n); }
    // A fixed moment keeps the bytes and the printed XML independent of when the test runs.
    rtl::TDateTime NowDT() override { return rtl::TDateTime(kTestTime); }
    std::vector<std::string> stored;
};

// One writer under test: the XML element name and record type number it must produce, the call
// that writes it, and the checks on the record read back. Several rows share a tag and type where
// different writers produce the same kind of record.
struct WarehouseRow {
    const char* tag;
    int type;
    std::function<void(WarehouseLog&)> write;
    // Runs after the type, the WSID and the presence of the record have been checked, so it looks
    // just at the values that this writer fills or changes.
    std::function<void(TDataRec&)> check;
};

// Takes a row from writer to bytes, from bytes back to a typed record, and from there to XML. A
// field written and read in different orders shows up in the row's check, a wrong element name in
// the prefix comparison at the end.
TEST(WarehouseEvents, EveryWarehouseWriterReadsBackWithItsTag)
{
    const std::vector<WarehouseRow> rows = {
        {"bwi", 45,
         [](WarehouseLog& l) {
             // The row leaves idocKind alone, yet 11 is expected on reading; the negative osc must
             // come through with its sign.
             TBeginWareInOutRec v;
             v.isinc = true;
             v.doc = "И-1";
             v.osc = -1000;
             v.note = "Инвентаризация";
             l.LogBeginWareInOut(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TBeginWareInOutRec>(r);
             EXPECT_TRUE(o.isinc) << "a stock count";
             EXPECT_EQ(o.osc, -1000);
             EXPECT_EQ(o.idocKind, 11);
         }},
        {"bwi", 45,
         [](WarehouseLog& l) {
             TBeginWareInOutRec v;
             // With isinc false the internal writer makes a write-off: kind 3 and its own note,
             // neither of which the row supplies. osc and rsc are not set here either and must
             // read back as -1.
             v.isinc = false;
             v.reason = "бой";
             v.sdid = 12;
             v.reservedFlag = true;
             l.LogBeginInternalWareInOut(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TBeginWareInOutRec>(r);
             EXPECT_EQ(o.idocKind, 3);
             EXPECT_EQ(o.note, "Списание");
             EXPECT_EQ(o.osc, -1);
             EXPECT_EQ(o.rsc, -1);
             EXPECT_EQ(o.reason, "бой");
             EXPECT_EQ(o.sdid, 12);
             EXPECT_TRUE(o.reservedFlag) << "the write-off keeps its flag";
         }},
        {"bwi", 45,
         [](WarehouseLog& l) {
             TBeginWareInOutRec v;
             // The same writer with isinc true makes a receipt instead: kind 2 and another note.
             // reservedFlag is set on purpose, since a receipt must drop what a write-off keeps.
             v.isinc = true;
             v.reservedFlag = true;
             l.LogBeginInternalWareInOut(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TBeginWareInOutRec>(r);
             EXPECT_EQ(o.idocKind, 2);
             EXPECT_EQ(o.note, "Оприходование");
             EXPECT_FALSE(o.reservedFlag);
         }},
        {"bwi", 45,
         [](WarehouseLog& l) {
             TBeginWareInOutRec v;
             // osc and rsc get different neighbouring values so that swapping the two in the
             // writer or the reader would be noticed.
             v.osc = 31;
             v.rsc = 32;
             v.note = "срочно";
             l.LogBeginWareRequest(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TBeginWareInOutRec>(r);
             EXPECT_TRUE(o.isinc);
             EXPECT_EQ(o.idocKind, 6);
             EXPECT_EQ(o.sdid, -1);
             EXPECT_EQ(o.rsc, 32);
             EXPECT_EQ(o.osc, 31);
         }},
        {"bwi", 45,
         [](WarehouseLog& l) {
             TBeginWareInOutRec v;
             // Set to the opposite of what is expected: this writer has to force isinc to false,
             // along with kind 7 and its own note, whatever the caller passed, while osc stays the
             // caller's.
             v.isinc = true;
             v.osc = 44;
             l.LogBeginCashlessExpenditure(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TBeginWareInOutRec>(r);
             EXPECT_FALSE(o.isinc);
             EXPECT_EQ(o.idocKind, 7);
             EXPECT_EQ(o.note, "безналичный расход");
             EXPECT_EQ(o.osc, 44);
         }},
        {"bxw", 52,
         [](WarehouseLog& l) {
             TBeginExternalWareInOutRec v;
             v.isinc = true;
             v.osc = 9;
             // Currency counts in ten-thousandths, so raw 1234500 is 123.45. Comparing the raw
             // integer avoids any rounding in the check.
             v.docsumm = rtl::Currency::FromRaw(1234500);
             v.primdn = "ТН-5";
             // Longer than the 127 characters whose length still fits in one byte, so this text
             // exercises the longer length form in the middle of a record, with ndsround to be
             // read correctly after it.
             v.priminvdn = std::string(130, 'S');
             v.ndsround = true;
             l.LogBeginExternalWareInOut(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TBeginExternalWareInOutRec>(r);
             EXPECT_EQ(o.docsumm.Raw(), 1234500);
             EXPECT_EQ(o.primdn, "ТН-5");
             EXPECT_EQ(o.priminvdn.size(), 130u);
             EXPECT_TRUE(o.ndsround);
         }},
        {"exw", 53, [](WarehouseLog& l) { l.LogEndExternalWareInOut(); },
         [](TDataRec& r) { RecordAs<TEndExternalWareInOutRec>(r); }},
        {"xwi", 54,
         [](WarehouseLog& l) {
             TExternalWareInOutRec v;
             v.wc = 5;
             v.qty = 2;
             // selfp is stored only when this flag is set. vv is checked as well, since a reader
             // that disagreed with the writer about the optional bytes would read the wrong values
             // around them.
             v.selfpdef = true;
             v.selfp = 3.5;
             v.vv = 0.5;
             l.LogExternalWareInOut(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TExternalWareInOutRec>(r);
             EXPECT_TRUE(o.selfpdef);
             EXPECT_DOUBLE_EQ(o.selfp, 3.5);
             EXPECT_DOUBLE_EQ(o.vv, 0.5);
         }},
        {"dwi", 55, [](WarehouseLog& l) { l.LogDeleteWareInOut(0x1122334455667788); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TDeleteWareInOutRec>(r).did, 0x1122334455667788); }},
        {"wch", 56,
         [](WarehouseLog& l) {
             TWareChangeRec v;
             v.add = true;
             v.wc = 77;
             v.wn = "Чай";
             // -1 has to survive both in the integer fields and in the floating-point ones; the
             // checks sample mc and av.
             v.mc = -1;
             v.awtc = -1;
             v.av = -1;
             v.ai = -1;
             v.ei = "ext";
             v.eit = 4;
             l.LogWareChange(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TWareChangeRec>(r);
             EXPECT_EQ(o.wn, "Чай");
             EXPECT_EQ(o.mc, -1);
             EXPECT_DOUBLE_EQ(o.av, -1);
             EXPECT_EQ(o.ei, "ext");
             EXPECT_EQ(o.eit, 4);
         }},
        {"wuc", 57,
         [](WarehouseLog& l) {
             TWareUnitChangeRec v;
             v.uc = 3;
             v.un = "шт";
             v.flag = 1;
             l.LogWareUnitChange(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TWareUnitChangeRec>(r).flag, 1); }},
        {"wgc", 58,
         [](WarehouseLog& l) {
             TWareGroupChangeRec v;
             v.gc = 4;
             v.pgc = 1;
             v.gn = "Напитки";
             v.ascp = 2;
             // The reserved fields carry real data in spite of their names, as the messages at the
             // checks say, so the writer must not zero them.
             v.reserved1 = 3;
             v.reservedByte = 1;
             v.reserved2 = 8;
             l.LogWareGroupChange(v);
         },
         [](TDataRec& r) {
             auto& o = RecordAs<TWareGroupChangeRec>(r);
             EXPECT_EQ(o.ascp, 2);
             EXPECT_EQ(o.reserved1, 3) << "tax system";
             EXPECT_EQ(o.reserved2, 8) << "mark type";
         }},
        {"dit", 59, [](WarehouseLog& l) { l.LogItemDeleted(22, 15); },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TDeleteItemRec>(r).it, 22);
             EXPECT_EQ(RecordAs<TDeleteItemRec>(r).ic, 15);
         }},
        {"prc", 60,
         [](WarehouseLog& l) {
             TProviderChangeRec v;
             v.pcd = 8;
             v.pnm = "Поставщик";
             v.iswp = true;
             v.cid = 4;
             v.isi = true;
             l.LogProviderChange(v);
         },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TProviderChangeRec>(r).cid, 4);
             EXPECT_TRUE(RecordAs<TProviderChangeRec>(r).isi);
         }},
        {"wpr", 68,
         [](WarehouseLog& l) {
             TWarePropDictChangeRec v;
             v.propc = 2;
             v.propn = "Цвет";
             l.LogWarePropChange(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TWarePropDictChangeRec>(r).propn, "Цвет"); }},
        {"nwp", 69,
         [](WarehouseLog& l) {
             TNewWarePropRec v;
             v.wc = 1;
             v.pc = 2;
             v.value = "красный";
             l.LogNewWareProp(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TNewWarePropRec>(r).value, "красный"); }},
        {"wpd", 70, [](WarehouseLog& l) { l.LogWarePropDeleted(1, 2); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TWarePropDeletedRec>(r).pc, 2); }},
        {"dwpc", 83, [](WarehouseLog& l) { l.LogDeleteWarePriceChange(99); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TDeleteWarePriceChangeRec>(r).did, 99); }},
        {"tc", 86, [](WarehouseLog& l) { l.LogTimeChange(rtl::TDateTime(45001), rtl::TDateTime(45000), std::string(200, 'r')); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TTimeChangeRec>(r).reason.size(), 200u); }},
        {"nbi", 99,
         [](WarehouseLog& l) {
             TNewBundlingItemRec v;
             v.bc = 10;
             // Not a whole number, so the quantity here cannot pass through an integer field on
             // its way to the record.
             v.wc = 11;
             v.qty = 0.5;
             v.flags = 2;
             v.bwt = 1;
             l.LogNewBundlingItem(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TNewBundlingItemRec>(r).bwt, 1); }},
        {"dbi", 100, [](WarehouseLog& l) { l.LogDeleteBundlingItem(10, 11); },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TDeleteBundlingItemRec>(r).wc, 11); }},
        {"mcc", 111,
         [](WarehouseLog& l) {
             TManufacturerChangeRec v;
             v.ia = true;
             v.cid = 6;
             l.LogManufacturerChange(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TManufacturerChangeRec>(r).cid, 6); }},
        {"ccc", 112,
         [](WarehouseLog& l) {
             TContractorChangedRec v;
             v.id = 3;
             v.n = "ООО";
             v.ns = "прим.";
             l.LogContractorChange(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TContractorChangedRec>(r).ns, "прим."); }},
        {"woc", 113,
         [](WarehouseLog& l) {
             TWareOriginsChangeRec v;
             v.id = 643;
             v.n = "РФ";
             l.LogWareOrigins(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TWareOriginsChangeRec>(r).id, 643); }},
        {"drr", 114,
         [](WarehouseLog& l) {
             TDocReverseRec v;
             v.rev = true;
             v.id = 5;
             // The fraction .5 is noon: a TDateTime counts days, with the time of day as the
             // fractional part.
             v.rd = rtl::TDateTime(45000.5);
             l.LogDocReverse(v);
         },
         [](TDataRec& r) { EXPECT_TRUE(RecordAs<TDocReverseRec>(r).rev); }},
        {"bdm", 115,
         [](WarehouseLog& l) {
             TBeginAssembleWareSetInOutRec v;
             v.did = 7;
             v.doc = "К-1";
             v.note = "сборка";
             v.reserved = 2;
             l.LogBeginAssembleWareSet(v);
         },
         [](TDataRec& r) {
             EXPECT_EQ(RecordAs<TBeginAssembleWareSetInOutRec>(r).doc, "К-1");
             EXPECT_EQ(RecordAs<TBeginAssembleWareSetInOutRec>(r).reserved, 2);
         }},
        {"edm", 116, [](WarehouseLog& l) { l.LogEndAssembleWareSet(); },
         [](TDataRec& r) { RecordAs<TEndAssembleWareSetInOutRec>(r); }},
        {"dm", 117,
         [](WarehouseLog& l) {
             TAssembleWareSetInOutRec v;
             v.wc = 3;
             v.qty = 4;
             v.sprc = 1.5;
             l.LogAssembleWareSetInOut(v);
         },
         [](TDataRec& r) { EXPECT_DOUBLE_EQ(RecordAs<TAssembleWareSetInOutRec>(r).sprc, 1.5); }},
        {"awgc", 120,
         [](WarehouseLog& l) {
             TAltWareGroupChangeRec v;
             v.gc = 2;
             v.wm = "10,11";
             v.bgm = "4";
             l.LogAltWareGroupChange(v);
         },
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TAltWareGroupChangeRec>(r).wm, "10,11"); }},
    };
    for (const WarehouseRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.tag << " " << row.type);
        // A new log per row, so stored holds just this row's record and index 0 is the one to
        // read.
        WarehouseLog log(3);
        row.write(log);
        // Stops the row before stored[0] is touched if the writer stored nothing, and catches a
        // writer that stores two records for one call.
        ASSERT_EQ(log.stored.size(), 1u);
        const auto rec = ReadOneRecord(log.stored[0], row.type, 0);
        ASSERT_NE(rec, nullptr);
        // The 3 was given to the log's constructor, not to the record: the log stamps its own
        // number on what it writes.
        EXPECT_EQ(rec->WSID(), 3);
        row.check(*rec);
        std::string xml;
        ASSERT_NO_THROW(PrintRecordXml(*rec, xml));
        // The element must start with exactly this tag. The comparison covers the prefix, and the
        // character after it is checked separately below.
        const std::string open = std::string("<") + row.tag;
        ASSERT_EQ(xml.compare(0, open.size(), open), 0) << xml;
        // Must hold before xml[open.size()] is read in the next check.
        ASSERT_GT(xml.size(), open.size());
        // The string serves as a set of characters: after the tag there may be a space, a slash or
        // a closing bracket. Without this, the tag "dm" would also accept an element named "dmx".
        EXPECT_NE(std::string(" />").find(xml[open.size()]), std::string::npos) << xml;
        EXPECT_EQ(XmlProblem(xml), "") << xml;
    }
}

TEST(WarehouseEvents, OptionalBytesOfSupplierLinesAndLongReasons)
{
    // Compares record sizes rather than contents: both measurements write the same record twice
    // with one difference, so the difference in size is exactly what that field costs.
    WarehouseLog log(1);
    TExternalWareInOutRec line;
    line.selfpdef = true;
    log.LogExternalWareInOut(line);
    line.selfpdef = false;
    log.LogExternalWareInOut(line);
    ASSERT_EQ(log.stored.size(), 2u);
    // The 8 bytes are one double. The sizes are unsigned, so a second record longer than the first
    // would wrap to a huge number and fail the check too.
    EXPECT_EQ(log.stored[0].size() - log.stored[1].size(), 8u) << "no cost price, no selfp bytes";

    // 127 characters is a length that still takes one byte; 200 does not. The larger size minus
    // the smaller is therefore 200 - 127 = 73 characters plus 3 - 1 = 2 length bytes, 75 in all.
    log.LogTimeChange(rtl::TDateTime(2), rtl::TDateTime(1), std::string(127, 'r'));
    log.LogTimeChange(rtl::TDateTime(2), rtl::TDateTime(1), std::string(200, 'r'));
    ASSERT_EQ(log.stored.size(), 4u);
    // 73 more characters and a length of three bytes instead of one.
    EXPECT_EQ(log.stored[3].size() - log.stored[2].size(), 73u + 2);
}

// ---- The event file ----

std::string EventFileBytes(const std::string& path) { return os::FileExists(path) ? os::testing::ReadFileBytes(path) : ""; }

// Holds the file exclusively in a child process for the given time, from
// the moment the constructor returns.
struct HeldEventFile {
    // Stays -1 if fork fails. The parent then closes the last write end of the pipe, its read
    // finds the end of data, and the constructor throws.
    pid_t child = -1;

    HeldEventFile(const std::string& path, int holdMs)
    {
        // The pipe is the handshake: the child reports one byte once it has tried to open the
        // file, and the parent does not return before reading it. Without it the test could write
        // its records before the file is held.
        int ready[2];
        if (pipe(ready) != 0) throw std::runtime_error("pipe");
        child = fork();
        if (child == 0) {
            close(ready[0]);
            // Opened after the fork, so the hold belongs to the child alone. The descriptor is
            // deliberately left open through the sleep and goes away with the process.
            const int fd = os::OpenFileShared(path, os::fmOpenReadWrite | os::fmShareExclusive);
            const char ok = fd >= 0 ? '1' : '0';
            (void)!write(ready[1], &ok, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            // _exit ends the child without running exit handlers or flushing buffers copied from
            // the parent, which would otherwise print test output twice; it also keeps the child
            // from going on into the rest of the test.
            _exit(0);
        }
        // The parent has to drop its own copy of the write end. Otherwise a child that died before
        // writing would leave the read below waiting forever instead of seeing the end of data.
        close(ready[1]);
        // Starts as something other than '1', so a read that delivers nothing counts as a failure.
        char ok = 0;
        (void)!read(ready[0], &ok, 1);
        close(ready[0]);
        if (ok != '1') throw std::runtime_error("the child could not hold the file");
    }
    // Waits for the child to exit, so once the scope is left the file is free again and no zombie
    // process remains. Leaving the scope early therefore still takes the rest of the hold time.
    ~HeldEventFile()
    {
        int status = 0;
        if (child > 0) waitpid(child, &status, 0);
    }
};

// The log is not given a wait of its own here, so the test rests on the default wait being longer
// than the three seconds of the hold.
TEST(ExternalEventLog, AFileHeldByAnotherProcessDelaysTheRecordsWholeAndInOrder)
{
    const std::string dir = os::testing::FreshTestFolder("EventsStrHeld");
    const std::string path = dir + "/events.str";
    TExternalEventLog log(4, path, true);
    log.LogDeleteWareInOut(1);
    {
        // The constructor returns with the file already held, so the write of id 2 is certain to
        // meet a held file and has to wait for it.
        HeldEventFile held(path, 3000);
        for (std::int64_t id = 2; id <= 4; ++id) log.LogDeleteWareInOut(id);
    }
    // Written after the child has gone, to show that the log carries on normally after a delay.
    log.LogDeleteWareInOut(5);
    const auto records = ReadRecords(EventFileBytes(path));
    ASSERT_EQ(records.size(), 5u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->RecType(), 55);
        // Ids were given out as 1 to 5 in writing order, so did == index + 1 proves at once that
        // nothing is missing, doubled or out of order.
        EXPECT_EQ(RecordAs<TDeleteWareInOutRec>(*records[i]).did, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(records[i]->WSID(), 4);
    }
    // Asks for the file itself, because EventFileBytes returns an empty string both for a missing
    // spool and for one that was filled and emptied again.
    EXPECT_FALSE(os::FileExists(EventSpoolName(path))) << "nothing had to wait beside the file";
}

TEST(ExternalEventLog, ARecordThatCannotGoInWaitsInTheSpoolAndGoesInFirst)
{
    const std::string dir = os::testing::FreshTestFolder("EventsStrSpool");
    const std::string path = dir + "/events.str";
    TExternalEventLog log(2, path, true);
    // Short, because the file below is not let go until both writes have given up, so the test
    // spends this wait on them.
    log.SetOpenWait(std::chrono::milliseconds(200));
    log.LogDeleteWareInOut(1);
    {
        // Held far longer than the wait: the record goes to the spool.
        const int fd = os::OpenFileShared(path, os::fmOpenReadWrite | os::fmShareExclusive);
        // The holder is this same process through a second descriptor. No child is needed, as the
        // test itself decides when to let go.
        ASSERT_GE(fd, 0);
        // The caller is not told that the record was set aside; a busy file must not make the shop
        // operation that logged it fail.
        EXPECT_NO_THROW(log.LogDeleteWareInOut(2));
        EXPECT_NO_THROW(log.LogDeleteWareInOut(3));
        // Let go before the files are counted, as the event file could not be opened for reading
        // while it is held exclusively.
        close(fd);
    }
    // The event file still has just id 1, and ids 2 and 3 sit in the spool as two whole records.
    EXPECT_EQ(ReadRecords(EventFileBytes(path)).size(), 1u);
    EXPECT_EQ(ReadRecords(EventFileBytes(EventSpoolName(path))).size(), 2u);

    // This write finds the file free and must move the spool in ahead of its own record. Writing
    // id 4 first would leave the order 1, 4, 2, 3.
    log.LogDeleteWareInOut(4);
    const auto records = ReadRecords(EventFileBytes(path));
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(RecordAs<TDeleteWareInOutRec>(*records[i]).did, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(EventFileBytes(EventSpoolName(path)), "") << "the spool emptied once its records are in";
}

TEST(ExternalEventLog, TheSpoolGoesBehindWhatTheFileHolds)
{
    const std::string dir = os::testing::FreshTestFolder("EventsStrDrain");
    const std::string path = dir + "/events.str";
    // Used just to produce valid record bytes; they are placed by hand below, so the drain is
    // tested apart from the log that normally calls it.
    WarehouseLog source(1);
    source.LogDeleteWareInOut(1);
    source.LogDeleteWareInOut(2);
    // The file holds what came before the record that had to wait.
    os::testing::WriteFileBytes(path, source.stored[0]);
    os::testing::WriteFileBytes(EventSpoolName(path), source.stored[1]);
    {
        // The drain gets a stream that is already open and exclusive. It has to add at the end of
        // the file: both records are equally long, so writing from the start would replace id 1
        // with id 2. The scope closes the stream before the file is read back.
        os::TFileStream file(path, os::fmOpenReadWrite | os::fmShareExclusive);
        DrainEventSpool(file, path);
    }
    const auto records = ReadRecords(EventFileBytes(path));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(RecordAs<TDeleteWareInOutRec>(*records[0]).did, 1);
    EXPECT_EQ(RecordAs<TDeleteWareInOutRec>(*records[1]).did, 2);
    EXPECT_EQ(EventFileBytes(EventSpoolName(path)), "");
}

TEST(ExternalEventLog, LoggingOffWritesNothing)
{
    const std::string dir = os::testing::FreshTestFolder("EventsStrOff");
    const std::string path = dir + "/events.str";
    // The last argument switches logging off, and Logging() reports it.
    TExternalEventLog log(1, path, false);
    EXPECT_FALSE(log.Logging());
    log.LogDeleteWareInOut(1);
    // Not even an empty file may appear, which is why this checks for existence and not for
    // contents.
    EXPECT_FALSE(os::FileExists(path));
}

}  // namespace
}  // namespace data

namespace data {
namespace {

// ---- Runs of records ----

class FixedTimeFileLog : public TExternalEventLog {
public:
    using TExternalEventLog::TExternalEventLog;
    // The time is part of a record, so two logs can be compared byte for byte only if both take it
    // from here.
    rtl::TDateTime NowDT() override { return rtl::TDateTime(kTestTime); }
};

// Whether another process can take the file exclusively right now.
bool AnotherProcessCanHold(const std::string& path)
{
    // The question needs a separate process, which knows nothing of what the log in this one has
    // open.
    const pid_t child = fork();
    // The answer travels as the exit code, 0 for success. The descriptor is closed by the exit, so
    // the probe itself does not go on holding the file.
    if (child == 0) _exit(os::OpenFileShared(path, os::fmOpenReadWrite | os::fmShareExclusive) >= 0 ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit code to trust and counts as a no.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A way of grouping the same n records into runs. The grouping must not be visible in the
// resulting file.
struct RunRow {
    const char* name;
    // Writes records 1..n with runs placed as the case says.
    std::function<void(TExternalEventLog&, int n)> write;
};

TEST(ExternalEventLog, RecordsWrittenInRunsAreTheBytesOfSingleRecords)
{
    constexpr int n = 40;
    const std::string dir = os::testing::FreshTestFolder("EventsStrRuns");
    // The reference: the same ids, WSID and time as the logs below, written without any run.
    FixedTimeFileLog single(3, dir + "/single.str", true);
    for (int i = 1; i <= n; ++i) single.LogDeleteWareInOut(i);
    const std::string expected = EventFileBytes(dir + "/single.str");
    // Makes sure the reference really holds 40 records; otherwise two empty files would compare as
    // equal and the cases would prove nothing.
    ASSERT_EQ(ReadRecords(expected).size(), static_cast<std::size_t>(n));

    const std::vector<RunRow> rows = {
        {"one run",
         [](TExternalEventLog& l, int n) {
             TEventRecordRun run(&l);
             for (int i = 1; i <= n; ++i) l.LogDeleteWareInOut(i);
             run.End();
         }},
        {"a run between single records",
         [](TExternalEventLog& l, int n) {
             l.LogDeleteWareInOut(1);
             {
                 // Has no End(): leaving the scope normally must finish the run as well. It covers
                 // ids 2 to n - 1, so for n = 40 it is 38 records between two single ones.
                 TEventRecordRun run(&l);
                 for (int i = 2; i < n; ++i) l.LogDeleteWareInOut(i);
             }
             l.LogDeleteWareInOut(n);
         }},
        {"nested runs",
         [](TExternalEventLog& l, int n) {
             TEventRecordRun outer(&l);
             for (int i = 1; i <= n; ++i) {
                 // Forty inner runs, each ended by itself, inside one outer run. Ending an inner
                 // run must neither lose its record nor write it a second time when the outer run
                 // ends.
                 TEventRecordRun inner(&l);
                 l.LogDeleteWareInOut(i);
                 inner.End();
             }
             outer.End();
         }},
        {"a run without records, then records",
         [](TExternalEventLog& l, int n) {
             // A temporary run that ends at once and is then destroyed. Neither step may add bytes
             // or leave the log collecting records.
             TEventRecordRun(&l).End();
             for (int i = 1; i <= n; ++i) l.LogDeleteWareInOut(i);
         }},
    };
    for (const RunRow& row : rows) {
        SCOPED_TRACE(row.name);
        // row is a reference into the vector, so the pointer difference is its index and the files
        // are 0.str to 3.str. A copy in the loop would make this arithmetic meaningless.
        const std::string path = dir + "/" + std::to_string(&row - rows.data()) + ".str";
        FixedTimeFileLog log(3, path, true);
        row.write(log, n);
        EXPECT_EQ(EventFileBytes(path), expected);
        EXPECT_TRUE(AnotherProcessCanHold(path)) << "the file is let go when the run ends";
    }
}

// A run's records reach the file only as one block at its end: a reader
// (or a kill) in the middle of a document finds none of it, never a begin
// without its end.
TEST(ExternalEventLog, ARunGoesIntoTheFileAsOneBlockAtItsEnd)
{
    const std::string dir = os::testing::FreshTestFolder("EventsStrRunHold");
    const std::string path = dir + "/events.str";
    TExternalEventLog log(1, path, true);
    log.LogDeleteWareInOut(1);
    // Read past the share rules, as a look at the disk would.
    const auto onDisk = [&path] {
        std::ifstream raw(path, std::ios::binary);
        // Counts whole records by parsing all the bytes present, so the checks below see what
        // another reader would find at that moment.
        return ReadRecords(std::string((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>())).size();
    };
    TEventRecordRun outer(&log);
    {
        TEventRecordRun inner(&log);
        log.LogDeleteWareInOut(2);
        EXPECT_EQ(onDisk(), 1u) << "the run's record waits for the run's end";
        EXPECT_TRUE(AnotherProcessCanHold(path)) << "a run holds no file while it lasts";
        // The inner run is over but the outer one is not, so its record must stay in memory with
        // the outer run's.
        inner.End();
    }
    // Belongs to the outer run directly. At the outer End() the file grows from 1 record to 3 in
    // one step: id 2 from the inner run and this one.
    log.LogDeleteWareInOut(3);
    EXPECT_EQ(onDisk(), 1u) << "the outer run still lasts";
    outer.End();
    EXPECT_EQ(onDisk(), 3u);
    EXPECT_TRUE(AnotherProcessCanHold(path));
    outer.End();  // a second end is no end of another run
    log.LogDeleteWareInOut(4);
    EXPECT_EQ(onDisk(), 4u) << "a single record is in the file when it returns";
    const auto records = ReadRecords(EventFileBytes(path));
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(RecordAs<TDeleteWareInOutRec>(*records[i]).did, static_cast<std::int64_t>(i + 1));
}

// The file held when the run ends: the whole run waits in the spool, in
// one piece, and goes in ahead of the next record.
TEST(ExternalEventLog, ARunEndingOnAHeldFileGoesToTheSpoolWhole)
{
    const std::string dir = os::testing::FreshTestFolder("EventsStrRunSpool");
    const std::string path = dir + "/events.str";
    TExternalEventLog log(2, path, true);
    log.SetOpenWait(std::chrono::milliseconds(100));
    log.LogDeleteWareInOut(1);
    {
        TEventRecordRun run(&log);
        log.LogDeleteWareInOut(2);
        log.LogDeleteWareInOut(3);
        // Opening the file exclusively in the middle of the run works because the run itself keeps
        // no hold on it. From here the log cannot get in when End() tries.
        const int fd = os::OpenFileShared(path, os::fmOpenReadWrite | os::fmShareExclusive);
        ASSERT_GE(fd, 0);
        // Waits 100 ms, then sets both records aside. The run's destructor follows later and must
        // not write them again, which the final count of 4 confirms.
        run.End();
        close(fd);
        EXPECT_EQ(ReadRecords(EventFileBytes(EventSpoolName(path))).size(), 2u) << "the held file sent them aside";
    }
    log.LogDeleteWareInOut(4);
    const auto records = ReadRecords(EventFileBytes(path));
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(RecordAs<TDeleteWareInOutRec>(*records[i]).did, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(EventFileBytes(EventSpoolName(path)), "");
}

// A run an exception cuts short, however deep, leaves nothing of itself;
// the log takes the next run and record as before.
TEST(ExternalEventLog, ARunCutShortByAnExceptionLeavesNothing)
{
    const std::string dir = os::testing::FreshTestFolder("EventsStrRunAbandon");
    const std::string path = dir + "/events.str";
    // One log serves both cases and the records after them, so a run left open by the first
    // exception would disturb everything that follows.
    TExternalEventLog log(2, path, true);
    struct Case {
        const char* name;
        bool nested;
    };
    for (const Case c : {Case{"the run itself", false}, Case{"a run inside it", true}}) {
        SCOPED_TRACE(c.name);
        try {
            TEventRecordRun run(&log);
            // Ids 10 and 11 are not used again, so if an abandoned record leaked into the file it
            // could not be mistaken for one of the later ids 1 and 2.
            log.LogDeleteWareInOut(10);
            if (c.nested) {
                TEventRecordRun inner(&log);
                log.LogDeleteWareInOut(11);
                // Unwinding destroys inner first and outer after it. Neither destructor may treat
                // this as a normal end, unlike leaving the scope without an exception.
                throw std::runtime_error("line failed");
            }
            throw std::runtime_error("line failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(EventFileBytes(path), "");
    }
    {
        TEventRecordRun run(&log);
        log.LogDeleteWareInOut(1);
        // Ends normally after two abandoned runs, which shows that no nesting count or leftover
        // record remained in the log.
        run.End();
    }
    log.LogDeleteWareInOut(2);
    const auto records = ReadRecords(EventFileBytes(path));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(RecordAs<TDeleteWareInOutRec>(*records[0]).did, 1);
    EXPECT_EQ(RecordAs<TDeleteWareInOutRec>(*records[1]).did, 2);
}

}  // namespace
// Where a run's records may be once it ended: in the file, in the spool
// (the file was held), or taken by a reader (kept beside the file in
// "<file>.taken"). A run that never went anywhere, or an empty one, is not
// found; the archive keeps the latest records when it grows past its size.
TEST(ExternalEventLog, ARunsRecordsAreFoundWhereverTheyWentAndOnlyThere)
{
    const std::string dir = os::testing::FreshTestFolder("EventsStrHolds");
    struct Case {
        const char* name;
        // Each flag picks one fate for the run: the file is held when it ends, a reader takes the
        // events afterwards, or the run is abandoned. With none set it simply goes into the file.
        bool held, taken, dropped;
        bool found;
    };
    const Case cases[] = {
        {"in the file", false, false, false, true},
        {"in the spool, the file held", true, false, false, true},
        {"taken by a reader", false, true, false, true},
        {"abandoned: nowhere", false, false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + std::to_string(++n) + ".str";
        TExternalEventLog log(2, path, true);
        log.SetOpenWait(std::chrono::milliseconds(50));
        // A record ahead of the run, so the run is only a part of what the file or the archive
        // holds and has to be found inside larger contents.
        log.LogDeleteWareInOut(1);
        std::string records;
        int fd = -1;
        {
            TEventRecordRun run(&log);
            log.LogDeleteWareInOut(2);
            log.LogDeleteWareInOut(3);
            // Taken while the run still lasts, because the bytes are needed as the search key
            // after the run has ended.
            records = run.Records();
            EXPECT_EQ(ReadRecords(records).size(), 2u) << "the run's own two";
            EXPECT_FALSE(log.HoldsRecords(records)) << "not out before the run ends";
            if (c.held) fd = os::OpenFileShared(path, os::fmOpenReadWrite | os::fmShareExclusive);
            // After abandoning, the run's destructor still runs without an exception in flight,
            // and it must not bring the records back.
            if (c.dropped) log.AbandonRecordRun();
            else run.End();
            // Let go before HoldsRecords is asked, with -1 meaning that this case held nothing.
            // The records stay in the spool, since no later write moves them.
            if (fd >= 0) close(fd);
        }
        if (c.taken) {
            std::string took;
            // The reader receives the whole file, id 1 and the run's two, and the event file is
            // left empty. The run can then be found only in the archive.
            ASSERT_TRUE(TakeWarehouseEvents(path, [&took](const std::string& r) { took = r; }));
            EXPECT_EQ(ReadRecords(took).size(), 3u);
            EXPECT_EQ(EventFileBytes(path), "");
        }
        EXPECT_EQ(log.HoldsRecords(records), c.found);
        // An empty text is found inside any other text, so a plain search would say yes; the log
        // must refuse it explicitly.
        EXPECT_FALSE(log.HoldsRecords("")) << "nothing is no run";
    }

    // A full archive drops its older half, never the records just taken.
    const std::string path = dir + "/full.str";
    // Leaves room for 10 bytes, so the 100 added next go 90 past the limit and force the archive
    // to shrink. Filler letters do, as only sizes and the tail are checked.
    const std::string old(kTakenEventsBytes - 10, 'o');
    KeepTakenWarehouseEvents(path, old);
    const std::string latest(100, 'n');
    KeepTakenWarehouseEvents(path, latest);
    const std::string kept = EventFileBytes(TakenEventsName(path));
    EXPECT_LE(kept.size(), kTakenEventsBytes);
    // The lower bound shows that the shrinking keeps about half and does not throw everything old
    // away.
    EXPECT_GE(kept.size(), kTakenEventsBytes / 2);
    // The newest bytes must stand complete at the very end, behind whatever survived of the older
    // ones.
    EXPECT_EQ(kept.substr(kept.size() - latest.size()), latest);
}

}  // namespace data
