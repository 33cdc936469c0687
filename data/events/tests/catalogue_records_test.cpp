// Catalogue and ware price records: every type at the current version and at
// each version boundary with the defaults of the fields it lacks (one
// table), the visitor operation of each type, and the XML form of stored
// texts that hold XML specials and control characters.
#include "data/events/catalogue_records.h"

#include <gtest/gtest.h>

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

// Sixteen different hex digits with a leading 0: the expected did text shows both the padding to
// full width and any swapped bytes.
constexpr std::int64_t kDid = 0x0123456789ABCDEF;

// A ware change as a writer of version v laid it out.
std::string WareChange(int v, std::string_view text = {})
{
    // An empty text selects the sample values. Any other text goes into both text fields, the name
    // and, from version 98, the one printed as ei, so the XML test expects it twice.
    const bool hostile = !text.empty();
    // The order of the calls is the byte layout: what a later version added comes after everything
    // older. Version 97, for example, ends after the six values of version 95, and version 98 adds
    // one string to that. The numbers 5 to 11 differ from each other, so two integers read in the
    // wrong order show up in the XML.
    return Bytes()
        .b(1)
        .i(42)
        .s(hostile ? text : "Хлеб")
        .i(3)
        .i(1)
        .b(0)
        .d(20)
        .d(0)
        .when(v >= 67, [](Bytes& b) { b.b(1); })
        .when(v >= 83, [](Bytes& b) { b.b(1); })
        .when(v >= 88, [](Bytes& b) { b.b(1); })
        .when(v >= 95, [](Bytes& b) { b.i(5).i(6).b(1).i(7).d(0.5).i(8); })
        .when(v >= 98, [&](Bytes& b) { b.s(hostile ? text : "EI&1"); })
        .when(v >= 103, [](Bytes& b) { b.i(9); })
        .when(v >= 106, [](Bytes& b) { b.i(10).d(1.25); })
        .when(v >= 113, [](Bytes& b) { b.b(1); })
        .when(v >= 119, [](Bytes& b) { b.i(11); })
        .when(v >= 123, [](Bytes& b) { b.q(0); })
        .data;
}

// The attributes written here have the same values at every version tested. The tail carries those
// that depend on the version; it must start with a space, and it lists every attribute even for
// old versions, because a field missing from the bytes is still printed with its default.
std::string WareChangeXml(int rver, const char* tail)
{
    return Elem("wch", rver,
                std::string(" add=\"1\" wc=\"42\" wn=\"Хлеб\" gc=\"3\" uc=\"1\" srv=\"0\" nds=\"20.0000\" np=\"0.0000\"") +
                    tail);
}

// The byte added at version 83 has no attribute in the XML: the rows for versions 87 and 82 expect
// the same attributes. Only a look at the record itself can tell whether it was read.
void ExpectWareFlag(TDataRec& r, bool flag) { EXPECT_EQ(RecordAs<TWareChangeRec>(r).reservedFlag, flag); }

// The values added at versions 116, 121 and 123 are the version numbers themselves, so a failed
// check names the version whose field went astray. 121 still fits the single byte it is stored in.
std::string GroupChange(int v, std::string_view text = "Группа")
{
    return Bytes()
        .b(0)
        .i(3)
        .i(1)
        .s(text)
        .when(v >= 76, [](Bytes& b) { b.b(2); })
        .when(v >= 116, [](Bytes& b) { b.i(116); })
        .when(v >= 121, [](Bytes& b) { b.b(121); })
        .when(v >= 123, [](Bytes& b) { b.i(123); })
        .data;
}

// None of these three fields is printed. The arguments stand for the values of versions 116, 121
// and 123 in that order, with 0 for one the version lacks: version 120 holds 116, 0, 0.
void ExpectGroupHeld(TDataRec& r, std::int32_t a, std::uint8_t b, std::int32_t c)
{
    auto& rec = RecordAs<TWareGroupChangeRec>(r);
    EXPECT_EQ(rec.reserved1, a);
    EXPECT_EQ(rec.reservedByte, b);
    EXPECT_EQ(rec.reserved2, c);
}

// With no argument the thirteen texts are samples that all differ, which makes a swapped pair
// visible; with an argument all thirteen are that text, and the XML test counts them.
std::string Contractor(std::string_view text = {})
{
    Bytes b;
    b.b(1).i(9);
    // Stream order, which is nearly the order of the XML. The attribute iof stands between pns and
    // ns there, yet no bytes are written for it and 0 is expected. The quotes in the first text
    // must come out as &quot;.
    const char* texts[] = {"ООО \"Ромашка\"", "fn", "ba", "b", "ca", "cb", "7701234567", "770101001", "okpo", "okonh",
                           "ass", "pns", "ns"};
    for (const char* t : texts)
        b.s(text.empty() ? std::string_view(t) : text);
    return b.data;
}

// A row holds a name, the record type, the version, the bytes and the expected XML. Where a type
// keeps fields that the XML leaves out, the row ends with a check that looks at the record. A new
// version step needs a change in the byte builder, a row just below the step and the new attribute
// in the older rows.
TEST(CatalogueRecords, EveryTypeAtEveryVersionBoundary)
{
    // The old ware change versions are each one below a step of WareChange: 122 for 123, 118 for
    // 119, down to 66 for 67. Such a row keeps the older values and expects defaults for all that
    // is newer, so version 105 prints isd 0 and won 0.0000. Attribute order can differ from byte
    // order: a provider stores 12 for cid before the byte for isi, but isi is printed first. Money
    // is stored in ten-thousandths, so c(-120000) prints as -12.0000, and did is printed unsigned,
    // so q(-1) gives sixteen F.
    const std::vector<RecordCase> cases = {
        {"ware change, current version", 56, 140, WareChange(140),
         WareChangeXml(140, " soib=\"1\" efp=\"1\" agc=\"5\" ialc=\"1\" mc=\"6\" awtc=\"7\" av=\"0.5000\" ai=\"8\""
                            " ei=\"EI&amp;1\" oi=\"9\" isd=\"10\" won=\"1.2500\" fi=\"1\" eit=\"11\""),
         0x40000, [](TDataRec& r) { ExpectWareFlag(r, true); }},
        {"ware change of version 122: no trailing eight bytes", 56, 122, WareChange(122),
         WareChangeXml(122, " soib=\"1\" efp=\"1\" agc=\"5\" ialc=\"1\" mc=\"6\" awtc=\"7\" av=\"0.5000\" ai=\"8\""
                            " ei=\"EI&amp;1\" oi=\"9\" isd=\"10\" won=\"1.2500\" fi=\"1\" eit=\"11\"")},
        {"ware change of version 118: eit 0", 56, 118, WareChange(118),
         WareChangeXml(118, " soib=\"1\" efp=\"1\" agc=\"5\" ialc=\"1\" mc=\"6\" awtc=\"7\" av=\"0.5000\" ai=\"8\""
                            " ei=\"EI&amp;1\" oi=\"9\" isd=\"10\" won=\"1.2500\" fi=\"1\" eit=\"0\"")},
        {"ware change of version 112: fi 0", 56, 112, WareChange(112),
         WareChangeXml(112, " soib=\"1\" efp=\"1\" agc=\"5\" ialc=\"1\" mc=\"6\" awtc=\"7\" av=\"0.5000\" ai=\"8\""
                            " ei=\"EI&amp;1\" oi=\"9\" isd=\"10\" won=\"1.2500\" fi=\"0\" eit=\"0\"")},
        {"ware change of version 105: isd and won 0", 56, 105, WareChange(105),
         WareChangeXml(105, " soib=\"1\" efp=\"1\" agc=\"5\" ialc=\"1\" mc=\"6\" awtc=\"7\" av=\"0.5000\" ai=\"8\""
                            " ei=\"EI&amp;1\" oi=\"9\" isd=\"0\" won=\"0.0000\" fi=\"0\" eit=\"0\"")},
        {"ware change of version 102: oi 0", 56, 102, WareChange(102),
         WareChangeXml(102, " soib=\"1\" efp=\"1\" agc=\"5\" ialc=\"1\" mc=\"6\" awtc=\"7\" av=\"0.5000\" ai=\"8\""
                            " ei=\"EI&amp;1\" oi=\"0\" isd=\"0\" won=\"0.0000\" fi=\"0\" eit=\"0\"")},
        {"ware change of version 97: ei empty", 56, 97, WareChange(97),
         WareChangeXml(97, " soib=\"1\" efp=\"1\" agc=\"5\" ialc=\"1\" mc=\"6\" awtc=\"7\" av=\"0.5000\" ai=\"8\""
                           " ei=\"\" oi=\"0\" isd=\"0\" won=\"0.0000\" fi=\"0\" eit=\"0\"")},
        {"ware change of version 94: the alcohol and group fields 0", 56, 94, WareChange(94),
         WareChangeXml(94, " soib=\"1\" efp=\"1\" agc=\"0\" ialc=\"0\" mc=\"0\" awtc=\"0\" av=\"0.0000\" ai=\"0\""
                           " ei=\"\" oi=\"0\" isd=\"0\" won=\"0.0000\" fi=\"0\" eit=\"0\""),
         0x40000, [](TDataRec& r) { ExpectWareFlag(r, true); }},
        {"ware change of version 87: efp 0", 56, 87, WareChange(87),
         WareChangeXml(87, " soib=\"1\" efp=\"0\" agc=\"0\" ialc=\"0\" mc=\"0\" awtc=\"0\" av=\"0.0000\" ai=\"0\""
                           " ei=\"\" oi=\"0\" isd=\"0\" won=\"0.0000\" fi=\"0\" eit=\"0\"")},
        {"ware change of version 82: no held flag", 56, 82, WareChange(82),
         WareChangeXml(82, " soib=\"1\" efp=\"0\" agc=\"0\" ialc=\"0\" mc=\"0\" awtc=\"0\" av=\"0.0000\" ai=\"0\""
                           " ei=\"\" oi=\"0\" isd=\"0\" won=\"0.0000\" fi=\"0\" eit=\"0\""),
         0x40000, [](TDataRec& r) { ExpectWareFlag(r, false); }},
        {"ware change of version 66: soib 0", 56, 66, WareChange(66),
         WareChangeXml(66, " soib=\"0\" efp=\"0\" agc=\"0\" ialc=\"0\" mc=\"0\" awtc=\"0\" av=\"0.0000\" ai=\"0\""
                           " ei=\"\" oi=\"0\" isd=\"0\" won=\"0.0000\" fi=\"0\" eit=\"0\"")},

        {"unit change", 57, 140, Bytes().b(1).i(2).s("шт").s("штука").i(1).data,
         Elem("wuc", 140, " add=\"1\" uc=\"2\" un=\"шт\" ud=\"штука\""), 0x40000,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TWareUnitChangeRec>(r).flag, 1); }},
        {"unit change of version 80: no flag", 57, 80, Bytes().b(0).i(2).s("шт").s("").data,
         Elem("wuc", 80, " add=\"0\" uc=\"2\" un=\"шт\" ud=\"\""), 0x40000,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TWareUnitChangeRec>(r).flag, 0); }},

        {"group change", 58, 140, GroupChange(140), Elem("wgc", 140, " add=\"0\" gc=\"3\" pgc=\"1\" gn=\"Группа\" ascp=\"2\""),
         0x40000, [](TDataRec& r) { ExpectGroupHeld(r, 116, 121, 123); }},
        {"group change of version 122", 58, 122, GroupChange(122),
         Elem("wgc", 122, " add=\"0\" gc=\"3\" pgc=\"1\" gn=\"Группа\" ascp=\"2\""), 0x40000,
         [](TDataRec& r) { ExpectGroupHeld(r, 116, 121, 0); }},
        {"group change of version 120", 58, 120, GroupChange(120),
         Elem("wgc", 120, " add=\"0\" gc=\"3\" pgc=\"1\" gn=\"Группа\" ascp=\"2\""), 0x40000,
         [](TDataRec& r) { ExpectGroupHeld(r, 116, 0, 0); }},
        {"group change of version 115", 58, 115, GroupChange(115),
         Elem("wgc", 115, " add=\"0\" gc=\"3\" pgc=\"1\" gn=\"Группа\" ascp=\"2\""), 0x40000,
         [](TDataRec& r) { ExpectGroupHeld(r, 0, 0, 0); }},
        {"group change of version 75: ascp 0", 58, 75, GroupChange(75),
         Elem("wgc", 75, " add=\"0\" gc=\"3\" pgc=\"1\" gn=\"Группа\" ascp=\"0\"")},
        {"alternative group change", 120, 140, Bytes().i(4).i(1).s("Алк").s("m<1>").s("b").data,
         Elem("awgc", 140, " gc=\"4\" gn=\"Алк\" pgc=\"1\" wm=\"m&lt;1&gt;\" bgm=\"b\"")},
        {"item deleted", 59, 140, Bytes().i(1).i(2).data, Elem("dit", 140, " it=\"1\" ic=\"2\"")},

        {"provider change", 60, 140, Bytes().b(1).i(5).s("Поставщик").b(1).b(0).i(12).b(1).data,
         Elem("prc", 140, " add=\"1\" pcd=\"5\" pnm=\"Поставщик\" isfp=\"1\" iswp=\"0\" isi=\"1\" cid=\"12\"")},
        {"provider change of version 98: no contractor", 60, 98, Bytes().b(1).i(5).s("Поставщик").b(1).b(0).data,
         Elem("prc", 98, " add=\"1\" pcd=\"5\" pnm=\"Поставщик\" isfp=\"1\" iswp=\"0\" isi=\"0\" cid=\"0\"")},
        {"manufacturer change", 111, 140, Bytes().b(1).i(3).data, Elem("mcc", 140, " ia=\"1\" cid=\"3\"")},
        {"contractor change", 112, 140, Contractor(),
         Elem("ccc", 140,
              " ia=\"1\" id=\"9\" n=\"ООО &quot;Ромашка&quot;\" fn=\"fn\" ba=\"ba\" b=\"b\" ca=\"ca\" cb=\"cb\""
              " inn=\"7701234567\" kpp=\"770101001\" okpo=\"okpo\" okonh=\"okonh\" ass=\"ass\" pns=\"pns\" iof=\"0\""
              " ns=\"ns\"")},
        {"country of origin", 113, 140, Bytes().i(643).s("Россия").s("Российская Федерация").data,
         Elem("woc", 140, " id=\"643\" n=\"Россия\" fn=\"Российская Федерация\"")},

        {"barcode added: common attributes only", 51, 140, Bytes().i(42).f(1.5f).i(3).s("4600000000000").data,
         Elem("nbc", 140, ""), 0x40000,
         [](TDataRec& r) {
             // The XML would look the same whatever these four fields held, so they are compared
             // here. 1.5 has an exact binary form, which makes the plain comparison of a float
             // reliable.
             auto& rec = RecordAs<TNewBarCodeRec>(r);
             EXPECT_EQ(rec.wc, 42);
             EXPECT_EQ(rec.qty, 1.5f);
             EXPECT_EQ(rec.aux, 3);
             EXPECT_EQ(rec.bc, "4600000000000");
         }},
        {"barcode deleted", 63, 140, Bytes().i(42).s("4600000000000").data,
         Elem("bcd", 140, " wc=\"42\" bc=\"4600000000000\"")},
        {"property dictionary", 68, 140, Bytes().b(1).i(2).s("Цвет").data,
         Elem("wpr", 140, " add=\"1\" propc=\"2\" propn=\"Цвет\"")},
        {"ware property set: common attributes only", 69, 140, Bytes().i(42).i(2).s("красный").data,
         Elem("nwp", 140, ""), 0x40000,
         [](TDataRec& r) {
             // 42 and 2 differ on purpose of the check: reading the two codes in the wrong order
             // would leave the XML unchanged and fail only here.
             auto& rec = RecordAs<TNewWarePropRec>(r);
             EXPECT_EQ(rec.wc, 42);
             EXPECT_EQ(rec.pc, 2);
             EXPECT_EQ(rec.value, "красный");
         }},
        {"ware property deleted", 70, 140, Bytes().i(42).i(2).data, Elem("wpd", 140, " wc=\"42\" pc=\"2\"")},

        {"revaluation begins", 81, 140, Bytes().q(kDid).d(testing::kTestTime).s("П-1").data,
         Elem("bwpc", 140, " did=\"0123456789ABCDEF\" dt=\"05-03-2021 14:07:09.250\" dno=\"П-1\"")},
        {"revaluation begins, version 92: no number", 81, 92, Bytes().q(kDid).d(testing::kTestTime).data,
         Elem("bwpc", 92, " did=\"0123456789ABCDEF\" dt=\"05-03-2021 14:07:09.250\" dno=\"\"")},
        {"ware price changed", 49, 140, Bytes().i(42).c(100000).c(120000).d(3.5).data,
         Elem("wpc", 140, " wc=\"42\" oprc=\"10.0000\" nprc=\"12.0000\" qty = \"3.5000\"")},
        {"ware price changed, version 68: qty 0", 49, 68, Bytes().i(42).c(100000).c(-120000).data,
         Elem("wpc", 68, " wc=\"42\" oprc=\"10.0000\" nprc=\"-12.0000\" qty = \"0.0000\"")},
        {"revaluation ends", 82, 140, Bytes().q(kDid).data, Elem("ewpc", 140, " did=\"0123456789ABCDEF\"")},
        {"revaluation deleted", 83, 140, Bytes().q(-1).data, Elem("dwpc", 140, " did=\"FFFFFFFFFFFFFFFF\"")},
    };
    testing::RunRecordCases(cases);
}

// Notes the name of the operation a record was led to. The catalogue operations each store their
// own name, while the general VisitEventRec stores "other", so a record that ends up there fails
// the comparison with a readable word.
class CatalogueOperationRecorder : public TSimpleEventRecVisitor {
public:
// The # turns the method name into the stored text, so name and method cannot drift apart. With
// override the compiler rejects an operation that the base visitor does not declare.
#define NR_RECORD_OPERATION(Class, Operation) \
    void Operation(Class&) override { operation = #Operation; }
    // The list macro applies the macro above to its pairs of class and operation. A pair added to
    // that list is recorded here without an edit, but the table of the test below must get its row
    // by hand.
    NR_CATALOGUE_RECORD_VISITS(NR_RECORD_OPERATION)
#undef NR_RECORD_OPERATION
    void VisitEventRec(TDataRec&) override { operation = "other"; }
    // Empty until an operation has run.
    std::string operation;
};

// Goes from the bare type number to the operation: the factory makes the record, and the visitor
// is led to the method of its class. The eighteen types are the same ones the table of bytes
// covers.
TEST(CatalogueRecords, EachTypeReachesItsOperation)
{
    const struct {
        int type;
        const char* operation;
    } rows[] = {
        {49, "VisitWarePriceChangeRec"},     {51, "VisitNewBarCodeRec"},
        {56, "VisitWareChangeRec"},          {57, "VisitWareUnitChangeRec"},
        {58, "VisitWareGroupChangeRec"},     {59, "VisitDeleteItemRec"},
        {60, "VisitProviderChangeRec"},      {63, "VisitBarCodeDeletedRec"},
        {68, "VisitWarePropDictChangeRec"},  {69, "VisitNewWarePropRec"},
        {70, "VisitWarePropDeletedRec"},     {81, "VisitBeginWarePriceChangeRec"},
        {82, "VisitEndWarePriceChangeRec"},  {83, "VisitDeleteWarePriceChangeRec"},
        {111, "VisitManufacturerChangedRec"}, {112, "VisitContractorChangedRec"},
        {113, "VisitWareOriginsChangedRec"}, {120, "VisitAltWareGroupChangeRec"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operation);
        // No data is read into the record, since the operation depends on its class and not on its
        // contents.
        auto rec = CreateRecord(row.type);
        EXPECT_EQ(rec->RecType(), row.type);
        // A new visitor for each row: if no operation ran, the name would be empty instead of left
        // over from the row before.
        CatalogueOperationRecorder visitor;
        visitor.Visit(*rec);
        EXPECT_EQ(visitor.operation, row.operation);
    }
}

// Puts one hostile text into every text field of a type and reads the record back from a frame, so
// the text takes the way through the reader before it is printed.
TEST(CatalogueRecords, StoredTextsNeverBreakTheXml)
{
    const std::string h = std::string(testing::kHostileText);
    const struct {
        const char* name;
        std::uint8_t type;
        std::string data;
        // How often the escaped text must appear. It is 0 for the two types that print common
        // attributes only: their text must be read without leaving a trace in the XML.
        int texts;
    } rows[] = {
        {"ware: name, external id", 56, WareChange(140, h), 2},
        {"unit: name, description", 57, Bytes().b(1).i(2).s(h).s(h).i(0).data, 2},
        {"group: name", 58, GroupChange(140, h), 1},
        {"alternative group: name and two masks", 120, Bytes().i(4).i(1).s(h).s(h).s(h).data, 3},
        {"provider: name", 60, Bytes().b(1).i(5).s(h).b(1).b(0).i(12).b(1).data, 1},
        {"contractor: thirteen texts", 112, Contractor(h), 13},
        {"country: two names", 113, Bytes().i(1).s(h).s(h).data, 2},
        {"barcode deleted", 63, Bytes().i(42).s(h).data, 1},
        {"property dictionary: name", 68, Bytes().b(1).i(2).s(h).data, 1},
        {"revaluation: document number", 81, Bytes().q(1).d(testing::kTestTime).s(h).data, 1},
        {"barcode added prints no text", 51, Bytes().i(42).f(1.5f).i(3).s(h).data, 0},
        {"ware property set prints no text", 69, Bytes().i(42).i(2).s(h).data, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto rec = testing::ReadFrame(testing::Frame(row.type, row.data, 0, 1));
        // The record is dereferenced below, so a null one ends the whole test here and the
        // remaining rows are not run.
        ASSERT_NE(rec, nullptr);
        std::string xml;
        rec->PrintToXml(xml);
        // The helper answers with a description of the problem, and an empty one means it found
        // none.
        EXPECT_EQ(testing::XmlProblem(xml), "") << xml;
        // Well-formed XML alone would not show a text that was dropped or cut short; the count
        // does.
        EXPECT_EQ(testing::Occurrences(xml, testing::kHostileXml), row.texts) << xml;
    }
}

// A stored double can hold a number far outside the calendar. Printing must neither throw nor
// invent a date, but leave the attribute in place with an empty value.
TEST(CatalogueRecords, RevaluationDateThatIsNoDatePrintsEmpty)
{
    auto rec = testing::ReadFrame(testing::Frame(81, Bytes().q(1).d(1e300).s("").data, 0, 1));
    ASSERT_NE(rec, nullptr);
    std::string xml;
    ASSERT_NO_THROW(rec->PrintToXml(xml));
    // The spaces on both sides tie the match to the whole attribute dt, with another attribute
    // following it.
    EXPECT_NE(xml.find(" dt=\"\" "), std::string::npos) << xml;
}

}  // namespace
}  // namespace data
