// Fiscal register and self-service terminal records: every type at the
// current version and at each version boundary with its defaults, the XML
// form with hostile texts, and damaged data.
#include "data/events/fiscal_records.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "data/events/event_visitor.h"
#include "record_fields.h"

namespace data {
namespace {

using testing::Fields;
using testing::RecordAs;
using testing::RecordRow;

// The texts of one register operation, with defaults that EcrAttrs and kOneWare spell out in their
// expected XML: change one here and those must follow. Tests replace single members to try other
// texts or dates. The defaults differ from each other, apart from the empty multi, so swapped
// fields are noticed.
struct EcrTexts {
    std::string sn = "SN-1", wn = "АИ-95", un = "л", qrcode = "qr", egurl = "url", egsign = "sig", bag = "bag";
    std::string extra = "a\r\nb", docln = "d1", multi = "", held = "held", marking = "010460";
    std::string lineName = "Вода", lineUnit = "шт", before = "до", after = "после", lineMarking = "MC";
    double ndt = testing::kTestTime;
};

// A register operation as a writer of version v laid it out, with `lines`
// ware lines (a negative count writes none).
// The fields before the ware line count.
Fields EcrHead(const EcrTexts& t = {})
{
    // Kept apart from EcrData so that the damage test can follow a valid beginning with an
    // impossible line count.
    Fields f;
    f.Int(12).Str(t.sn).Int(34).Int(1).Int(2).Str(t.wn).Str(t.un).Str(t.qrcode).Int(3).Int(95).Dbl(52.3);
    // The quantity is stored as two integers, whole units and thousandths: 2 and 500 read back as
    // 2.5 and print as wqty="2.500".
    f.Int(2).Int(500).Int(1).Dbl(130.75).Int(1001);
    return f;
}

std::string EcrData(int v, std::int32_t lines = 1, const EcrTexts& t = {})
{
    Fields f = EcrHead(t);
    // Written as given, even when negative. The loops below then run zero times, so the data match
    // what a reader should make of such a count.
    f.Int(lines);
    for (std::int32_t i = 0; i < lines; ++i) {
        // The code grows with the index, 501, 502 and so on. The closing pair 1 and 250 is again
        // units and thousandths, printed as qty="1.250".
        f.Int(501 + i).Str(t.lineName).Str(t.lineUnit).Dbl(45.5).Dbl(40.12345).Bool(true).Dbl(20).Int(1).Int(250);
        // The final 2 is not printed in the XML; ExpectLineTail finds it as kind2.
        f.Int(3).Str(t.before).Str(t.after).Int(1).Int(2);
    }
    f.Bool(true).Dbl(1.5).Str(t.egurl).Str(t.egsign).Bool(true).Dbl(20).Int(1).Dbl(t.ndt).Int(77);
    f.Bool(false).Dbl(130.75).Int(1).Str(t.bag).Str(t.extra).Str(t.docln).Str(t.multi).Int(5).Str(t.held).Int(0);
    // Newer fields are appended behind the old layout, not inserted into the ware lines, so the
    // per-line ones need another pass over the lines. The pair 4 and 3 belongs to the operation, 1
    // and 4 to a line; keep these blocks in ascending version order, as the reader meets them that
    // way.
    if (v >= 119) {
        f.Int(4).Int(3);
        for (std::int32_t i = 0; i < lines; ++i)
            f.Int(1).Int(4);
    }
    // The 2 returns as markMode and the text as markingCode of the line. At version 131 the data
    // hold the blocks of 119, 125 and 131 and stop there.
    if (v >= 125) {
        for (std::int32_t i = 0; i < lines; ++i)
            f.I64(0).Int(2).Str(t.lineMarking);
    }
    if (v >= 131)
        f.Int(7);
    if (v >= 135) {
        for (std::int32_t i = 0; i < lines; ++i)
            f.Int(9);
    }
    if (v >= 136)
        f.Str(t.marking).Bool(true).Bool(false).Int(1);
    return f;
}

std::string EcrAttrs(int v)
{
    std::string a =
        " id=\"12\" sn=\"SN-1\" trid=\"34\" oper=\"1\" sect=\"2\" wn=\"АИ-95\" un=\"л\" qrcode=\"qr\" fp=\"3\""
        " prodcode=\"95\" warepr=\"52.30\" wqty=\"2.500\" chclose=\"1\" paidsum=\"130.75\" an=\"1001\" ismescheck=\"1\""
        " disc=\"1.50\" egurl=\"url\" egsign=\"sig\" havevat=\"1\" vat=\"20.00\" taxst=\"1\""
        " ndt=\"05-03-2021 14:07:09.250\" docnum=\"77\" dontprntbl=\"0\" sum=\"130.75\" drwNumber=\"1\" bag=\"bag\""
        " extratxt=\"a&#13;&#10;b&#13;&#10;\" docln=\"d1&#13;&#10;\" multiextratxt=\"\" opresult=\"0\"";
    // The attributes are printed at any version; data too old to hold the field give its default.
    // Here version 125 prints 0 and version 131 prints the stored 7.
    a += v >= 131 ? " selleragtattr=\"7\"" : " selleragtattr=\"0\"";
    a += v >= 136 ? " markingcode=\"010460\" isforreg=\"1\" ismarkmustbeacpt=\"0\" tag2106value=\"1\""
                  : " markingcode=\"\" isforreg=\"0\" ismarkmustbeacpt=\"0\" tag2106value=\"0\"";
    return a;
}

constexpr const char* kOneWare =
    "\r\n <warelist>\r\n  <wareitem code=\"501\" name=\"Вода\" unitname=\"шт\" price=\"45.50\" pricedsc=\"40.12345\""
    " havevat=\"1\" vat=\"20.00\" qty=\"1.250\" sect=\"3\" ibname=\"до\" ianame=\"после\" waretype=\"1\""
    " taxst=\"1\"/>\r\n </warelist>";
// The list element is printed even without a line, so an operation with zero or a negative number
// of lines gives this text.
constexpr const char* kNoWares = "\r\n <warelist>\r\n </warelist>";

// What a line holds beyond its XML at version v.
void ExpectLineTail(TDataRec& r, int v)
{
    auto& op = RecordAs<TEcrOperationRec>(r);
    // A failed ASSERT leaves just this helper, not the test that called it; it guards the access
    // to wareList[0] below.
    ASSERT_EQ(op.wareList.size(), 1u);
    const TWareListForEcr& line = op.wareList[0];
    EXPECT_EQ(line.kind2, 2);
    // These version limits mirror the ones in EcrData. Below its limit a field must hold the
    // default and not bytes of something else.
    EXPECT_EQ(line.paySubject, v >= 119 ? 1 : 0);
    EXPECT_EQ(line.payMethod, v >= 119 ? 4 : 0);
    EXPECT_EQ(line.markMode, v >= 125 ? 2 : 0);
    EXPECT_EQ(line.markingCode, v >= 125 ? "MC" : "");
    EXPECT_EQ(line.tag2106Value, v >= 135 ? 9 : 0);
    EXPECT_EQ(op.paySubject, v >= 119 ? 4 : 0);
    EXPECT_EQ(op.payMethod, v >= 119 ? 3 : 0);
    EXPECT_EQ(op.heldInt, 5);
    EXPECT_EQ(op.heldText, "held");
}

// The common beginning of types 103 and 104. The leading 99 is read and dropped. The quantity is
// in thousandths: 20000 is 20 units, and 20 * 52.3 gives the sum of 1046.
std::string SstBase()
{
    return Fields().Int(99).Int(1234).Int(3).Int(95).Int(0).Str("4276").Dbl(52.3).Int(20000).Dbl(1046).Int(0).Dbl(0);
}

constexpr const char* kSstAttrs =
    " ticket=\"1234\" pump=\"3\" prod=\"95\" pt=\"0\" card=\"4276\" price=\"52.300000\" qty=\"20000\""
    " summ=\"1046.000000\" dt=\"0\" dv=\"0.000000\"";

std::vector<RecordRow> FiscalRows()
{
    // A row gives a name, type, version, data, the expected attributes, the expected inner XML
    // and, where needed, a further check. Money is in ten-thousandths, so 1234500 prints as
    // 123.4500 and 5000 as 0.5000.
    std::vector<RecordRow> rows = {
        {"correction", 61, 140, Fields().Curr(1234500).Bool(true).Int(2), " sum=\"123.4500\" bycash=\"1\" sec=\"2\""},
        {"correction with section 0: no sec", 61, 140, Fields().Curr(1234500).Bool(false).Int(0),
         " sum=\"123.4500\" bycash=\"0\""},
        {"correction of version 95: no section", 61, 95, Fields().Curr(-1234500).Bool(true),
         " sum=\"-123.4500\" bycash=\"1\""},
        {"section totals", 75, 140, Fields().Int(2).Int(-1).Curr(1000000).Int(0).Curr(5000), "",
         "<regs> <reg sn=\"-1\" sv=\"100.0000\"/> <reg sn=\"0\" sv=\"0.5000\"/></regs>"},
        {"section totals, none", 75, 140, Fields().Int(0), "", "<regs></regs>"},
        {"section totals, negative count", 75, 140, Fields().Int(-3), "", "<regs></regs>"},
        {"self-service order", 103, 140, SstBase() + Fields().Bool(true).Bytes(),
         std::string(kSstAttrs) + " started=\"1\""},
        {"self-service refund", 104, 140, SstBase() + Fields().Dbl(52.3).Int(15000).Dbl(784.5).Int(0).Dbl(0).Bytes(),
         std::string(kSstAttrs) + " sprice=\"52.300000\" sqty=\"15000\" ssumm=\"784.500000\" sdt=\"0\" sdv=\"0.000000\""},
        {"self-service operation done", 105, 140, Fields().Int(99).Int(3).Str("ok"), " op=\"3\" sn=\"ok\""},
        {"self-service operation failed", 106, 140, Fields().Int(99).Int(3).Str("ok").Str("нет связи"),
         " op=\"3\" sn=\"ok\" err=\"нет связи\""},
        {"register operation with a negative line count", 118, 140, EcrData(140, -1), EcrAttrs(140), kNoWares,
         [](TDataRec& r) { EXPECT_TRUE(RecordAs<TEcrOperationRec>(r).wareList.empty()); }},
        {"register operation without lines", 118, 140, EcrData(140, 0), EcrAttrs(140), kNoWares},
    };
    // 140 is the current version. The others are the versions at which EcrData gains a block, and
    // 118, which has none of them.
    for (int v : {140, 136, 135, 131, 125, 119, 118}) {
        rows.push_back({v == 140 ? "register operation" : "register operation of an older version", 118,
                        static_cast<std::uint8_t>(v), EcrData(v), EcrAttrs(v), kOneWare,
                        [v](TDataRec& r) {
                            // Version 136 and the ones below share a row name, so the version is
                            // added to tell failures apart. v is captured by value because the
                            // check runs long after this loop has ended.
                            SCOPED_TRACE(v);
                            ExpectLineTail(r, v);
                            auto& op = RecordAs<TEcrOperationRec>(r);
                            EXPECT_DOUBLE_EQ(op.wqty, 2.5);
                            EXPECT_EQ(op.GetExtraText(), (std::vector<std::string>{"a", "b"}));
                            EXPECT_EQ(op.GetDocLines(), (std::vector<std::string>{"d1"}));
                            EXPECT_TRUE(op.GetMultiRegOrRetExtraText().empty());
                        }});
    }
    // These data hold what no writer stores: the terminal records' first
    // field (dropped) is not 0, a count is below 0, and the register texts
    // end without the line break the writer puts after every line.
    for (RecordRow& row : rows) {
        // The name decides which rows are exempt, so a new row with a negative count or for a
        // terminal needs the same wording. rfind with position 0 tests whether the name starts
        // with the text.
        const std::string name = row.name;
        if (row.type == 118 || name.find("negative") != std::string::npos || name.rfind("self-service", 0) == 0)
            row.writtenAsIs = false;
    }
    return rows;
}

TEST(FiscalRecords, EveryTypeAndVersion)
{
    testing::RunRecordRows(FiscalRows());
}

TEST(FiscalRecords, TextsNeverBreakTheElement)
{
    const std::string h(testing::kHostileText);
    EcrTexts t;
    // Twelve printed texts in all, the count expected in the first row below. held and lineMarking
    // are left out because they do not appear in the XML.
    t.sn = t.wn = t.un = t.qrcode = t.egurl = t.egsign = t.bag = t.marking = t.lineName = t.lineUnit = t.before =
        t.after = h;
    // A list prints as its lines, each followed by CR LF: one line here.
    t.extra = t.docln = t.multi = "<&\"'\x01\t>";
    struct Row {
        const char* name;
        std::uint8_t type;
        std::string data;
        std::string_view escaped;
        // How often the escaped form must occur: one too few means a text was lost or escaped
        // differently.
        int texts;
    } rows[] = {
        {"register operation texts", 118, EcrData(140, 1, t), testing::kHostileXml, 12},
        {"register operation lists", 118, EcrData(140, 1, t), "&lt;&amp;&quot;&apos;&#1;&#9;&gt;&#13;&#10;", 3},
        {"self-service card", 103,
         Fields().Int(0).Int(0).Int(0).Int(0).Int(0).Str(h).Dbl(0).Int(0).Dbl(0).Int(0).Dbl(0).Bool(false),
         testing::kHostileXml, 1},
        {"self-service operation texts", 106, Fields().Int(0).Int(0).Str(h).Str(h), testing::kHostileXml, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto rec = testing::ReadFrame(testing::Frame(row.type, row.data, 0, 1));
        ASSERT_NE(rec, nullptr);
        std::string xml;
        rec->PrintToXml(xml);
        EXPECT_EQ(testing::XmlProblem(xml), "") << xml;
        // XmlProblem alone would accept a text that was silently dropped; the count proves that
        // all of them arrived.
        EXPECT_EQ(testing::Occurrences(xml, row.escaped), row.texts) << xml;
    }
}

TEST(FiscalRecords, DocumentDatesNoCalendarHoldsPrintAsNaN)
{
    // Values that fit no integer type, where a careless conversion to days or milliseconds would
    // be undefined in C++.
    struct Row {
        const char* name;
        double ndt;
    } rows[] = {
        {"huge", 1e300},
        {"huge negative", -1e300},
        {"infinite", std::numeric_limits<double>::infinity()},
        {"not a number", std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EcrTexts t;
        t.ndt = row.ndt;
        auto rec = testing::ReadFrame(testing::Frame(118, EcrData(140, 1, t), 0, 1));
        ASSERT_NE(rec, nullptr);
        std::string xml;
        ASSERT_NO_THROW(rec->PrintToXml(xml));
        // docnum follows ndt directly, so its correct value shows that printing went on
        // undisturbed after the bad date.
        EXPECT_NE(xml.find(" ndt=\"NaN\" docnum=\"77\""), std::string::npos) << xml;
    }
}

TEST(FiscalRecords, DamagedData)
{
    for (const RecordRow& row : FiscalRows()) {
        // Only the rows at version 140 are cut. For the register operation that version carries
        // all the blocks EcrData can append.
        if (row.rver == 140)
            testing::ExpectEveryCutIsDamage(row);
    }
    // The counts are valid positive numbers with almost no data behind them. The reader must
    // report damaged data on running out, not first reserve room for 2147483647 entries and fail
    // for lack of memory.
    struct Row {
        const char* name;
        std::uint8_t type;
        std::string data;
    } rows[] = {
        {"section count 2^31-1", 75, Fields().Int(0x7FFFFFFF).Int(1).Curr(1)},
        {"ware line count 2^31-1", 118, EcrHead().Int(0x7FFFFFFF).Int(1)},
        {"self-service card text count -> 2^31-1", 103, Fields().Int(0).Int(0).Int(0).Int(0).Int(0).Int(0x7FFFFFFF)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(testing::ReadFrame(testing::Frame(row.type, row.data, 0, 1)), ECorruptedDataStream);
    }
}

TEST(FiscalRecords, TextListsAndVisitors)
{
    struct Row {
        const char* name;
        const char* text;
        std::vector<std::string> lines;
        // Not always the original text: ListText ends each line with CR LF, so "a\r\nb" comes back
        // with a final break, and lone LF or CR turn into CR LF.
        const char* back;
    } rows[] = {
        {"empty", "", {}, ""},
        {"CR LF", "a\r\nb", {"a", "b"}, "a\r\nb\r\n"},
        {"final break adds no line", "a\r\n", {"a"}, "a\r\n"},
        {"LF and CR alone", "a\nb\rc", {"a", "b", "c"}, "a\r\nb\r\nc\r\n"},
        {"empty lines kept", "\r\n\r\nx", {"", "", "x"}, "\r\n\r\nx\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts with an old entry to show that SetListText replaces the list and does not add to
        // it.
        std::vector<std::string> lines{"old"};
        TEcrOperationRec::SetListText(lines, row.text);
        EXPECT_EQ(lines, row.lines);
        EXPECT_EQ(TEcrOperationRec::ListText(&lines), row.back);
    }
    TEcrOperationRec fresh;
    // Written through one call and read through another: the getter must hand out the same list
    // both times, not a fresh one.
    fresh.GetExtraText().push_back("x");
    EXPECT_EQ(fresh.GetExtraText().size(), 1u) << "created once, then kept";

    // Overrides three of the visitor's methods and notes which was called, so a record that
    // dispatches to the wrong one changes the text or its order.
    class Recorder : public TSimpleEventRecVisitor {
    public:
        void VisitEcrOperation(TEcrOperationRec&) override { seen += "ecr "; }
        void VisitSstOperationDoneRec(TSstOperationDoneRec&) override { seen += "done "; }
        void VisitSstOperationFailedRec(TSstOperationFailedRec&) override { seen += "failed "; }
        std::string seen;
    } recorder;
    // The record is a temporary that lives until the end of the statement; the visitor keeps a
    // word and no reference to it.
    for (int code : {118, 105, 106})
        CreateRecord(code)->Visit(recorder);
    EXPECT_EQ(recorder.seen, "ecr done failed ");
}

}  // namespace
}  // namespace data
