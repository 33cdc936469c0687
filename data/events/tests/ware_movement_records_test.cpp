// Ware movement and document records: every type at the current version and
// at each version boundary with the defaults of the fields it lacks (one
// table), the visitor operation of each type, damaged data, and the XML
// form of stored texts that hold XML specials and control characters.
#include "data/events/ware_movement_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "data/events/event_visitor.h"
#include "data/events/record_types.h"
#include "record_fields.h"

namespace data {
namespace {

using testing::RecordAs;
using testing::Bytes;
using testing::Elem;
using testing::Head;
using testing::RecordCase;

// 32-bit little-endian values back to back, as the column blocks hold them.
std::string Int32Column(std::initializer_list<std::int32_t> values)
{
    // Four bytes per value without a count or separator: {1500, -250} gives eight bytes.
    std::string out;
    for (std::int32_t v : values)
        testing::Append(out, v);
    return out;
}

using testing::Blocks;

// All eight bytes differ, so a swapped or shifted byte shows in the output. The did attributes
// print it as the hex text below, while the reversal record prints its id as a signed decimal,
// 81985529216486895.
constexpr std::int64_t kMovementDid = 0x0123456789ABCDEF;
// Must stay the 16-digit form of kMovementDid, leading zero included.
constexpr const char* kDidHex = "0123456789ABCDEF";

// A document head as a writer of version v laid it out.
Bytes DocHead(int v, bool isinc, std::int32_t osc, std::string_view text = {})
{
    // An empty text selects the default document name and note; any other text goes into both.
    // Below version 10 only the direction and the name are written, so the osc argument has no
    // effect there. The default name holds angle brackets, so every row that uses it also tests
    // escaping.
    return Bytes()
        .b(isinc)
        .s(text.empty() ? "Накл<1>" : text)
        .when(v >= 10, [&](Bytes& b) { b.b(1).q(kMovementDid).i(osc).s(text.empty() ? "прим" : text); });
}

// Counterpart of DocHead for its default texts; it doesn't cover a caller's own text.
std::string HeadXml(int v, bool isinc, std::int32_t osc)
{
    // Before version 10 the change flag, id, osc and note are not in the data, so they print as
    // zeros and an empty note whatever osc was passed.
    if (v < 10)
        return std::string(" ischg=\"0\" did=\"0000000000000000\" isinc=\"") + (isinc ? "1" : "0") +
               "\" doc=\"Накл&lt;1&gt;\" osc=\"0\" not=\"\"";
    return std::string(" ischg=\"1\" did=\"") + kDidHex + "\" isinc=\"" + (isinc ? "1" : "0") +
           "\" doc=\"Накл&lt;1&gt;\" osc=\"" + std::to_string(osc) + "\" not=\"прим\"";
}

// Data of type 45 as version v stored it. The source id 0x10 is written for incoming documents
// from version 10 and for both directions from 106, so at 105 an outgoing record goes straight
// from the head to kind and reason. A non-empty text replaces the name, the note and the reason.
// The damaged-data test patches the date by its distance from the end, so a field appended here
// shifts that offset.
std::string BeginData(int v, bool isinc, std::int32_t osc, std::int32_t kind = 7, std::string_view text = {})
{
    return DocHead(v, isinc, osc, text)
        .when((v >= 10 && isinc) || v >= 106, [](Bytes& b) { b.q(0x10); })
        .when(v >= 40, [&](Bytes& b) { b.i(kind).s(text.empty() ? "причина" : text); })
        .when(v >= 50, [](Bytes& b) { b.d(testing::kTestTime); })
        .when(v >= 84, [](Bytes& b) { b.i(84); })
        .when(v >= 106, [](Bytes& b) { b.b(1); })
        .data;
}

// The attributes after the optional sdid. That one is left out here because it is printed for
// incoming documents only; the rows put it between head and tail themselves.
std::string BeginTail(int kind, const char* reason, const char* docdt, int rsc)
{
    return " idocKind=\"" + std::to_string(kind) + "\" reason=\"" + reason + "\" docdt=\"" + docdt + "\" rsc=\"" +
           std::to_string(rsc) + "\"";
}

// Checks what the XML can't show: the flag is never printed, and sdid is missing from the output
// of an outgoing document even when it was loaded.
void ExpectBegin(TDataRec& r, std::int64_t sdid, bool flag)
{
    EXPECT_EQ(RecordAs<TBeginWareInOutRec>(r).sdid, sdid);
    EXPECT_EQ(RecordAs<TBeginWareInOutRec>(r).reservedFlag, flag);
}

// Data of type 52 as version v stored it, always incoming with osc 2. The document date of version
// 50 is stored before the invoice number and date of version 73, although the XML prints it after
// them. Half a day in 44260.5 becomes 12:00, and 44261.0 is the next day at midnight. A non-empty
// text fills all four strings. The damaged-data test counts back from the end to the invoice date,
// so the last field has to stay a single byte.
std::string ExternalData(int v, std::string_view text = {})
{
    return DocHead(v, true, 2, text)
        .c(200000)
        .c(10000)
        .c(1200000)
        .d(1.5)
        .d(2.5)
        .d(3.5)
        .d(20)
        .d(0)
        .b(1)
        .b(0)
        .when(v >= 27, [&](Bytes& b) { b.e(text.empty() ? "ПН-1" : text).d(44260.5); })
        .when(v >= 29, [](Bytes& b) { b.q(0xFF); })
        .when(v >= 50, [](Bytes& b) { b.d(testing::kTestTime); })
        .when(v >= 73, [&](Bytes& b) { b.e(text.empty() ? "СФ-2" : text).d(44261.0); })
        .when(v >= 120, [](Bytes& b) { b.b(1); })
        .data;
}

// The sums are stored in ten-thousandths: 200000, 10000 and 1200000 become 20.0000, 1.0000 and
// 120.0000. They are the same in every version, so all rows of the external begin share this text.
constexpr const char* kExternalSums =
    " ndssumm=\"20.0000\" npsumm=\"1.0000\" docsumm=\"120.0000\" retext=\"1.5000\" retnds=\"2.5000\""
    " retnp=\"3.5000\" nds=\"20.0000\" np=\"0.0000\" incnds=\"1\" incnp=\"0\"";

// The beginning shared by plain, external and assembly lines; each type appends its own prices.
Bytes Line() { return Bytes().i(7).b(1).d(10.5).d(2.25); }
constexpr const char* kLineXml = " wc=\"7\" isinc=\"1\" orm=\"10.5000\" qty=\"2.2500\"";

// Data of type 54 as version v stored it. Below version 38 there is no cost price flag, so
// selfpdef is ignored and the record must load with the flag off.
std::string ExternalLine(int v, bool selfpdef)
{
    return Line()
        .c(100000)
        .c(150000)
        .c(140000)
        .when(v >= 38, [&](Bytes& b) {
            // The cost price follows only when its flag is set. A reader that always took eight
            // bytes here would swallow the start of the next field or run off the end.
            b.b(selfpdef);
            if (selfpdef)
                b.d(9.12345678);
        })
        .when(v >= 102, [](Bytes& b) { b.d(0.5); })
        .data;
}

// Data of type 95 by columns rather than by goods: all codes, then all quantities, then from
// version 133 the two price columns. Values are in thousandths, so 1500 gives 1.500, -250 gives
// -0.250 and 1 gives 0.001. The columns always hold two values, so a count other than 2 doesn't
// describe them.
std::string Remainders(int v, std::int32_t count)
{
    return Bytes()
        .i(count)
        .raw(Blocks({Int32Column({11, 22}), Int32Column({1500, -250})}))
        .when(v >= 133, [](Bytes& b) {
            b.raw(Blocks({Int32Column({99999, 1}), Int32Column({120000, 0})}));
        })
        .data;
}

// Rows sit at the current version and just below a boundary, where the newest field must fall back
// to its default. Fields that never reach the XML, such as the second price of a line, are checked
// by the function at the end of the row. A line without a second price must load -1, not 0, so
// that a missing price differs from a zero one.
TEST(WareMovementRecords, EveryTypeAtEveryVersionBoundary)
{
    // The printed form of testing::kTestTime, milliseconds included.
    const std::string today = "05-03-2021 14:07:09.250";
    // Before version 40 the begin record has no kind, so it is derived from direction and osc.
    // Incoming gives 11 for osc -1000, 4 for 0 and 1 for -1; outgoing gives 0 for -1 and 5 for 3.
    // The version 9 row also ends at 4, because its missing osc counts as 0. From version 40 the
    // kind is stored, and values such as 12 and -1 load as 0.
    const std::vector<RecordCase> cases = {
        // Begin of a receipt or transfer.
        {"begin, current version, incoming", 45, 140, BeginData(140, true, 5),
         Elem("bwi", 140,
              HeadXml(140, true, 5) + " sdid=\"0000000000000010\"" + BeginTail(7, "причина", today.c_str(), 84)),
         0x40000, [](TDataRec& r) { ExpectBegin(r, 0x10, true); }},
        {"begin of version 106 reads sdid also when outgoing, prints it not", 45, 106, BeginData(106, false, 5),
         Elem("bwi", 106, HeadXml(106, false, 5) + BeginTail(7, "причина", today.c_str(), 84)), 0x40000,
         [](TDataRec& r) { ExpectBegin(r, 0x10, true); }},
        {"begin of version 105, outgoing: no sdid", 45, 105, BeginData(105, false, 5),
         Elem("bwi", 105, HeadXml(105, false, 5) + BeginTail(7, "причина", today.c_str(), 84)), 0x40000,
         [](TDataRec& r) { ExpectBegin(r, 0, false); }},
        {"begin of version 83: no rsc", 45, 83, BeginData(83, true, 5),
         Elem("bwi", 83,
              HeadXml(83, true, 5) + " sdid=\"0000000000000010\"" + BeginTail(7, "причина", today.c_str(), 0))},
        {"begin of version 49: no document date", 45, 49, BeginData(49, true, 5),
         Elem("bwi", 49, HeadXml(49, true, 5) + " sdid=\"0000000000000010\"" + BeginTail(7, "причина", "", 0))},
        {"begin of version 40: stored kind 12 loads as 0", 45, 40, BeginData(40, true, 5, 12),
         Elem("bwi", 40, HeadXml(40, true, 5) + " sdid=\"0000000000000010\"" + BeginTail(0, "причина", "", 0))},
        {"begin of version 40: stored kind -1 loads as 0", 45, 40, BeginData(40, false, 5, -1),
         Elem("bwi", 40, HeadXml(40, false, 5) + BeginTail(0, "причина", "", 0))},
        {"begin of version 39, incoming, osc -1000: kind 11", 45, 39, BeginData(39, true, -1000),
         Elem("bwi", 39, HeadXml(39, true, -1000) + " sdid=\"0000000000000010\"" + BeginTail(11, "", "", 0))},
        {"begin of version 39, incoming, osc 0: kind 4", 45, 39, BeginData(39, true, 0),
         Elem("bwi", 39, HeadXml(39, true, 0) + " sdid=\"0000000000000010\"" + BeginTail(4, "", "", 0))},
        {"begin of version 39, incoming, osc -1: kind 1", 45, 39, BeginData(39, true, -1),
         Elem("bwi", 39, HeadXml(39, true, -1) + " sdid=\"0000000000000010\"" + BeginTail(1, "", "", 0))},
        {"begin of version 39, outgoing, osc -1: kind 0", 45, 39, BeginData(39, false, -1),
         Elem("bwi", 39, HeadXml(39, false, -1) + BeginTail(0, "", "", 0))},
        {"begin of version 39, outgoing, osc 3: kind 5", 45, 39, BeginData(39, false, 3),
         Elem("bwi", 39, HeadXml(39, false, 3) + BeginTail(5, "", "", 0))},
        {"begin of version 9: head without change flag and id", 45, 9, BeginData(9, true, 0),
         Elem("bwi", 9, HeadXml(9, true, 0) + BeginTail(4, "", "", 0)), 0x40000,
         [](TDataRec& r) { ExpectBegin(r, 0, false); }},

        // External document.
        {"external begin, current version", 52, 140, ExternalData(140),
         Elem("bxw", 140,
              HeadXml(140, true, 2) + kExternalSums +
                  " primdn=\"ПН-1\" primdt=\"05-03-2021 12:00:00.000\" srcdid=\"00000000000000FF\" priminvdn=\"СФ-2\""
                  " priminvdt=\"06-03-2021 00:00:00.000\" docdt=\"05-03-2021 14:07:09.250\" ndsround=\"1\"")},
        {"external begin of version 119: no VAT rounding", 52, 119, ExternalData(119),
         Elem("bxw", 119,
              HeadXml(119, true, 2) + kExternalSums +
                  " primdn=\"ПН-1\" primdt=\"05-03-2021 12:00:00.000\" srcdid=\"00000000000000FF\" priminvdn=\"СФ-2\""
                  " priminvdt=\"06-03-2021 00:00:00.000\" docdt=\"05-03-2021 14:07:09.250\" ndsround=\"0\"")},
        {"external begin of version 72: no primary invoice", 52, 72, ExternalData(72),
         Elem("bxw", 72,
              HeadXml(72, true, 2) + kExternalSums +
                  " primdn=\"ПН-1\" primdt=\"05-03-2021 12:00:00.000\" srcdid=\"00000000000000FF\" priminvdn=\"\""
                  " priminvdt=\"\" docdt=\"05-03-2021 14:07:09.250\" ndsround=\"0\"")},
        {"external begin of version 49: no document date", 52, 49, ExternalData(49),
         Elem("bxw", 49,
              HeadXml(49, true, 2) + kExternalSums +
                  " primdn=\"ПН-1\" primdt=\"05-03-2021 12:00:00.000\" srcdid=\"00000000000000FF\" priminvdn=\"\""
                  " priminvdt=\"\" docdt=\"\" ndsround=\"0\"")},
        {"external begin of version 28: no source id", 52, 28, ExternalData(28),
         Elem("bxw", 28,
              HeadXml(28, true, 2) + kExternalSums +
                  " primdn=\"ПН-1\" primdt=\"05-03-2021 12:00:00.000\" srcdid=\"0000000000000000\" priminvdn=\"\""
                  " priminvdt=\"\" docdt=\"\" ndsround=\"0\"")},
        {"external begin of version 26: no primary document", 52, 26, ExternalData(26),
         Elem("bxw", 26,
              HeadXml(26, true, 2) + kExternalSums +
                  " primdn=\"\" primdt=\"\" srcdid=\"0000000000000000\" priminvdn=\"\" priminvdt=\"\" docdt=\"\""
                  " ndsround=\"0\"")},
        {"external begin of version 5", 52, 5, ExternalData(5),
         Elem("bxw", 5,
              HeadXml(5, true, 2) + kExternalSums +
                  " primdn=\"\" primdt=\"\" srcdid=\"0000000000000000\" priminvdn=\"\" priminvdt=\"\" docdt=\"\""
                  " ndsround=\"0\"")},

        // Set assembly: its own layout, the head's fragment only.
        {"assembly begin", 115, 140, Bytes().q(kMovementDid).d(testing::kTestTime).s("Накл<1>").s("прим").i(115).data,
         Elem("bdm", 140,
              std::string(" ischg=\"0\" did=\"") + kDidHex + "\" isinc=\"0\" doc=\"Накл&lt;1&gt;\" osc=\"0\" not=\"прим\""),
         0x40000,
         [](TDataRec& r) {
             // Neither the date nor the last number is printed, so both are read from the record.
             // The 115 is the number stored at the end of the data, not the record type, which
             // happens to be the same.
             auto& rec = RecordAs<TBeginAssembleWareSetInOutRec>(r);
             EXPECT_EQ(rec.docdt.Value(), testing::kTestTime);
             EXPECT_EQ(rec.reserved, 115);
         }},

        // Lines.
        {"line, current version", 47, 140, Line().c(155000).c(160000).data,
         Elem("wio", 140, std::string(kLineXml) + " sprc=\"15.5000\""), 0x40000,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TWareInOutRec>(r).sprc2, 16.0); }},
        {"line of version 126: no second price", 47, 126, Line().c(155000).data,
         Elem("wio", 126, std::string(kLineXml) + " sprc=\"15.5000\""), 0x40000,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TWareInOutRec>(r).sprc2, -1.0); }},
        {"line of version 11: price -1", 47, 11, Line().data, Elem("wio", 11, std::string(kLineXml) + " sprc=\"-1.0000\"")},
        {"external line, current version", 54, 140, ExternalLine(140, true),
         Elem("xwi", 140,
              std::string(kLineXml) +
                  " ipr=\"10.0000\" rpr=\"15.0000\" orpr=\"14.0000\" selfpdef=\"1\" selfp=\"9.12345678\" vv=\"0.500\"")},
        {"external line of version 101: no vv", 54, 101, ExternalLine(101, true),
         Elem("xwi", 101,
              std::string(kLineXml) +
                  " ipr=\"10.0000\" rpr=\"15.0000\" orpr=\"14.0000\" selfpdef=\"1\" selfp=\"9.12345678\" vv=\"0.000\"")},
        {"external line of version 38 without cost price holds no selfp", 54, 38, ExternalLine(38, false),
         Elem("xwi", 38,
              std::string(kLineXml) +
                  " ipr=\"10.0000\" rpr=\"15.0000\" orpr=\"14.0000\" selfpdef=\"0\" selfp=\"0.00000000\" vv=\"0.000\"")},
        {"external line of version 37", 54, 37, ExternalLine(37, true),
         Elem("xwi", 37,
              std::string(kLineXml) +
                  " ipr=\"10.0000\" rpr=\"15.0000\" orpr=\"14.0000\" selfpdef=\"0\" selfp=\"0.00000000\" vv=\"0.000\"")},
        {"assembly line, current version", 117, 140, Line().d(3.25).data,
         Elem("dm", 140, std::string(kLineXml) + " sprc=\"3.2500\"")},
        {"assembly line of version 139: price -1", 117, 139, Line().data,
         Elem("dm", 139, std::string(kLineXml) + " sprc=\"-1.0000\"")},

        // Ends and deletion.
        {"end", 46, 140, "", Elem("ewi", 140, "")},
        {"external end", 53, 140, "", Elem("exw", 140, "")},
        {"assembly end", 116, 140, "", Elem("edm", 140, "")},
        {"delete", 55, 140, Bytes().q(-2).data, Elem("dwi", 140, " did=\"FFFFFFFFFFFFFFFE\"")},

        // Remainders.
        {"remainder correction", 48, 140, Bytes().i(7).d(1).d(2.5).data,
         Elem("wrc", 140, " wc=\"7\" orm=\"1.0000\" nrm=\"2.5000\"")},
        {"remainders, current version", 95, 140, Remainders(140, 2),
         Elem("wrm", 140, "",
              "\r\n <wrrs>\r\n  <wrr wc=\"11\" wr=\"1.500\" wsp=\"99.999\" wp=\"120.000\"/>"
              "\r\n  <wrr wc=\"22\" wr=\"-0.250\" wsp=\"0.001\" wp=\"0.000\"/>\r\n </wrrs>")},
        {"remainders of version 132: no prices", 95, 132, Remainders(132, 2),
         Elem("wrm", 132, "",
              "\r\n <wrrs>\r\n  <wrr wc=\"11\" wr=\"1.500\" wsp=\"0.000\" wp=\"0.000\"/>"
              "\r\n  <wrr wc=\"22\" wr=\"-0.250\" wsp=\"0.000\" wp=\"0.000\"/>\r\n </wrrs>")},
        {"remainders, count 0: four bytes, no children", 95, 140, Bytes().i(0).data, Elem("wrm", 140, ""), 0x40000,
         [](TDataRec& r) { EXPECT_FALSE(r.HasXmlSubRecords()); }},
        {"remainders, negative count ends the record", 95, 140, Bytes().i(-3).data, Elem("wrm", 140, "")},
        {"remainders, a block longer than the count: the first values", 95, 140,
         Bytes()
             .i(1)
             .raw(Blocks({Int32Column({11, 5}), Int32Column({1000}), Int32Column({2000}), Int32Column({3000, 7})}))
             .data,
         Elem("wrm", 140, "", "\r\n <wrrs>\r\n  <wrr wc=\"11\" wr=\"1.000\" wsp=\"2.000\" wp=\"3.000\"/>\r\n </wrrs>")},

        // Production and bundling.
        {"production begins", 97, 140, Bytes().i(5).d(2.5).b(1).data, Elem("wpb", 140, " wbc=\"5\" amn=\"2.500\""),
         0x40000, [](TDataRec& r) { EXPECT_TRUE(RecordAs<TWareProductionBegRec>(r).flag); }},
        {"production ends", 98, 140, Bytes().i(5).b(1).data, Elem("wpe", 140, " wbc=\"5\""), 0x40000,
         [](TDataRec& r) { EXPECT_TRUE(RecordAs<TWareProductionEndRec>(r).flag); }},
        {"bundling item", 99, 140, Bytes().i(1).i(2).d(0.125).i(3).i(4).data,
         Elem("nbi", 140, " bc=\"1\" wc=\"2\" qty=\"0.125\" flags=\"3\" bwt=\"4\"")},
        {"bundling item of version 105: bwt 0", 99, 105, Bytes().i(1).i(2).d(0.125).i(3).data,
         Elem("nbi", 105, " bc=\"1\" wc=\"2\" qty=\"0.125\" flags=\"3\" bwt=\"0\"")},
        {"bundling item deleted", 100, 140, Bytes().i(1).i(2).data, Elem("dbi", 140, " bc=\"1\" wc=\"2\"")},

        // Documents.
        {"document received", 96, 140, Bytes().q(kMovementDid).i(3).data,
         Elem("dr", 140, std::string(" did=\"") + kDidHex + "\" dtp=\"3\"")},
        {"document reversed", 114, 140, Bytes().b(1).q(-5).d(testing::kTestTime).i(2).data,
         Elem("drr", 140, " rev=\"1\" id=\"-5\" dt=\"2\" rd=\"05-03-2021 14:07:09.250\"")},
        {"document reversal without a date", 114, 140, Bytes().b(0).q(kMovementDid).d(0).i(0).data,
         Elem("drr", 140, " rev=\"0\" id=\"81985529216486895\" dt=\"0\" rd=\"\"")},
    };
    // Among the remainder rows, a count of 0 or -3 ends the record after its four bytes, with no
    // columns and no child elements. With count 1, a column of two values gives its first and the
    // surplus is skipped, so the next column still starts in the right place.
    testing::RunRecordCases(cases);
}

// Notes the name of the operation that a record was dispatched to. A record that falls through to
// the general operation leaves "other", which no row expects.
class WareMovementOperationRecorder : public TSimpleEventRecVisitor {
public:
// Turns one entry of the record list into an override that stores its own name. Because of the
// override keyword, an entry that the base visitor doesn't declare fails to compile.
#define NR_RECORD_OPERATION(Class, Operation) \
    void Operation(Class&) override { operation = #Operation; }
    // Supplies the class and operation pairs. If a type is dropped from this list, its operation
    // is no longer overridden here and its row below fails.
    NR_WARE_MOVEMENT_RECORD_VISITS(NR_RECORD_OPERATION)
#undef NR_RECORD_OPERATION
    void VisitEventRec(TDataRec&) override { operation = "other"; }
    std::string operation;
};

// Goes through creation by type number and the visitor without any stored data, so it tests only
// the two mappings: number to class, and class to operation.
TEST(WareMovementRecords, EachTypeReachesItsOperation)
{
    // Operation names don't always follow the class names: TBeginAssembleWareSetInOutRec is
    // visited by VisitBeginAssembleWareSetRec.
    const struct {
        int type;
        const char* operation;
    } rows[] = {
        {45, "VisitBeginWareInOutRec"},        {46, "VisitEndWareInOutRec"},
        {47, "VisitWareInOutRec"},             {48, "VisitWareRemainderCorrectionRec"},
        {52, "VisitBeginExternalWareInOutRec"}, {53, "VisitEndExternalWareInOutRec"},
        {54, "VisitExternalWareInOutRec"},     {55, "VisitDeleteWareInOutRec"},
        {95, "VisitWareRemaindersRec"},        {96, "VisitDocReceivedRec"},
        {97, "VisitWareProductionBegRec"},     {98, "VisitWareProductionEndRec"},
        {99, "VisitNewBundlingItemRec"},       {100, "VisitDeleteBundlingItemRec"},
        {114, "VisitDocReverseRec"},           {115, "VisitBeginAssembleWareSetRec"},
        {116, "VisitEndAssembleWareSetRec"},   {117, "VisitAssembleWareSetInOutRec"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operation);
        auto rec = CreateRecord(row.type);
        EXPECT_EQ(rec->RecType(), row.type);
        // A new visitor for each row, so that a name left by the row before can't hide a dispatch
        // that did nothing.
        WareMovementOperationRecorder visitor;
        visitor.Visit(*rec);
        EXPECT_EQ(visitor.operation, row.operation);
    }
}

// Two kinds of damage. Lengths and counts that don't fit the data must raise an error with the
// exact message, while impossible dates must load and still print as well-formed XML.
TEST(WareMovementRecords, DamagedDataIsRefusedOrPrintedSafely)
{
    // The rows keep only a pointer into this string, so it has to be declared before them and live
    // as long. The huge count must give the same message: 0x7FFFFFFF values of four bytes exceed
    // 32 bits, and a size computed in that width would wrap.
    const std::string kShortBlock = "Ошибка в данных записи события: блок остатков товаров короче числа товаров";
    const struct {
        const char* name;
        std::uint8_t type;
        std::string data;
        const char* error;  // null: reads, and its XML is well-formed
    } rows[] = {
        {"remainders: second block shorter than the count", 95,
         Bytes().i(3).raw(Blocks({Int32Column({1, 2, 3}), Int32Column({1, 2})})).data,
         kShortBlock.c_str()},
        {"remainders: huge count, small blocks", 95,
         Bytes().i(0x7FFFFFFF).raw(Blocks({Int32Column({1}), Int32Column({1})})).data,
         kShortBlock.c_str()},
        {"remainders: block length beyond the record", 95,
         Bytes().i(1).raw(testing::Fields().VarLen(1000).Bytes()).raw(Int32Column({1})).data, "Неожиданный конец данных"},
        {"document text length beyond the record", 45, Bytes().b(1).i(100000).raw("abc").data,
         "Неожиданный конец данных"},
        {"document date that is no date", 45, [] {
             // Starts from a valid record and damages only the date, so that nothing else can be
             // the cause of a failure.
             std::string d = BeginData(140, true, 1);
             const double nan = std::numeric_limits<double>::quiet_NaN();
             // Counts back from the end over the flag (1 byte), rsc (4) and the date itself (8).
             // memcpy is used because the position in the string need not be aligned for a double.
             std::memcpy(d.data() + d.size() - 1 - 4 - 8, &nan, 8);
             return d;
         }(),
         nullptr},
        {"reversal date far outside the calendar", 114, Bytes().b(1).q(1).d(1e300).i(0).data, nullptr},
        {"external dates that are no dates", 52, [] {
             std::string d = ExternalData(140);
             const double inf = std::numeric_limits<double>::infinity();
             // Only the rounding byte follows this date, hence one byte plus the eight of the
             // date.
             std::memcpy(d.data() + d.size() - 1 - 8, &inf, 8);  // priminvdt
             return d;
         }(),
         nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string frame = testing::Frame(row.type, row.data, 0, 1);
        if (row.error != nullptr) {
            // Caught by hand rather than with a throw macro, because the message has to be
            // compared as well as the type.
            try {
                testing::ReadFrame(frame);
                // Reached only if the damaged frame was read without an exception; without this
                // line such a row would pass unnoticed.
                ADD_FAILURE() << "no error";
            } catch (const ECorruptedDataStream& e) {
                EXPECT_EQ(e.Message(), row.error);
            }
            continue;
        }
        // Declared outside the macro, which runs its statement in a block of its own; the record
        // is needed again below.
        std::unique_ptr<TDataRec> rec;
        ASSERT_NO_THROW(rec = testing::ReadFrame(frame));
        std::string xml;
        ASSERT_NO_THROW(rec->PrintToXml(xml));
        // What an impossible date prints as is left open; only the XML around it has to stay
        // well-formed.
        EXPECT_EQ(testing::XmlProblem(xml), "") << xml;
    }
}

// Puts the same hostile text into every string of a record and counts its escaped form in the
// output.
TEST(WareMovementRecords, StoredTextsNeverBreakTheXml)
{
    const std::string hostile = std::string(testing::kHostileText);
    const struct {
        const char* name;
        std::uint8_t type;
        std::string data;
        // How many strings of the record receive the hostile text. Raise it when a builder gains
        // another text field.
        int texts;
    } rows[] = {
        {"begin: document, note, reason", 45, BeginData(140, true, 1, 4, hostile), 3},
        {"external begin: document, note, primary document and invoice numbers", 52, ExternalData(140, hostile), 4},
        {"assembly begin: document, note", 115, Bytes().q(1).d(1).s(hostile).s(hostile).i(0).data, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto rec = testing::ReadFrame(testing::Frame(row.type, row.data, 0, 1));
        // Stops before the record is dereferenced.
        ASSERT_NE(rec, nullptr);
        std::string xml;
        rec->PrintToXml(xml);
        EXPECT_EQ(testing::XmlProblem(xml), "") << xml;
        // Well-formed output alone would also come from a text that was dropped or cut short. The
        // exact count shows that each one was printed whole and escaped once.
        EXPECT_EQ(testing::Occurrences(xml, testing::kHostileXml), row.texts) << xml;
    }
}

}  // namespace
}  // namespace data
