// Ware sale records: every type at the current version and at each version
// boundary with the defaults of the fields it lacks (one table), the
// visitor operation of each type, and the XML form of stored texts that
// hold XML specials and control characters.
#include "data/events/ware_sale_records.h"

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

// A ware line as a writer of version v laid it out. Field 3 holds 12.34 as
// money; from version 10 the sum follows as 30.875 money, from 22 the price
// again as the double 12.375 (and the shop price 13.50 behind it), from 23
// the sum as 30.9375.
Bytes WareLine(int v, std::string_view more = "доп")
{
    // The steps append in rising version order, so a line of version v is the start of the longest
    // line and a reader finds each value by position alone. Money is given in ten-thousandths:
    // 123400 is 12.34 and 130000 is 13.0. A version 21 line thus holds 101, 2.5, 12.34, 1, 30.875,
    // 13.0 and 7, and nothing more. The second price, shop price and sum differ from the first
    // ones, so the printed XML shows which of the two was kept.
    return Bytes()
        .i(101)
        .f(2.5f)
        .c(123400)
        .b(1)
        .when(v >= 10, [](Bytes& b) { b.c(308750); })
        .when(v >= 12, [](Bytes& b) { b.c(130000); })
        .when(v >= 21, [](Bytes& b) { b.i(7); })
        .when(v >= 22, [](Bytes& b) { b.d(12.375).d(13.5); })
        .when(v >= 23, [](Bytes& b) { b.d(30.9375); })
        .when(v >= 24, [](Bytes& b) { b.d(14.25); })
        .when(v >= 25, [&](Bytes& b) { b.e(more); })
        .when(v >= 37, [](Bytes& b) { b.b(1).d(3.5); })
        .when(v >= 67, [](Bytes& b) { b.i(55); })
        .when(v >= 85, [](Bytes& b) { b.i(8500); });
}

std::string SellData(int v, std::string_view text = {})
{
    // One non-empty text takes the place of all four texts of the sale: more, bcn, lcn and mark.
    // With no text each has its own sample, so two swapped texts would show. Most integers of the
    // tail equal the version that brought them in, such as 89 for bsi and 104 for nr, which makes
    // a misplaced read easy to trace. The stored order is not the printed one: bcn is stored
    // before bsi but printed after it.
    const bool hostile = !text.empty();
    return WareLine(v, hostile ? text : "доп")
        .when(v >= 89, [&](Bytes& b) { b.s(hostile ? text : "бонус").i(89); })
        .when(v >= 104, [](Bytes& b) { b.i(104); })
        .when(v >= 107, [&](Bytes& b) { b.i(107).s(hostile ? text : "лоял"); })
        .when(v >= 125, [&](Bytes& b) { b.s(hostile ? text : "010460<>"); })
        .when(v >= 132, [](Bytes& b) { b.i(132); })
        .when(v >= 135, [](Bytes& b) { b.i(135); })
        .data;
}

std::string RetData(int v, std::string_view text = {})
{
    // A return has no bonus card or loyalty card steps, so after the line come only nr, mark, the
    // subtype and the last integer, and a given text replaces two texts, not four. In version 124
    // data nr is the last field.
    const bool hostile = !text.empty();
    return WareLine(v, hostile ? text : "доп")
        .when(v >= 104, [](Bytes& b) { b.i(104); })
        .when(v >= 125, [&](Bytes& b) { b.s(hostile ? text : "mark"); })
        .when(v >= 132, [](Bytes& b) { b.i(132); })
        .when(v >= 135, [](Bytes& b) { b.i(135); })
        .data;
}

// The ware line's attributes with the printed values given as text.
std::string LineXml(const char* prc, const char* sum, const char* sprc, int pid, const char* op, const char* more,
                    int oqk, const char* oq, int bc)
{
    // Prices and sums come in as text because their printed form depends on the value: 13.0 keeps
    // one decimal, while the version 9 sum needs 30.850000000000001. The attributes wc, qty and cp
    // are fixed here since WareLine writes the same values for them in each version. The result
    // starts with a space, so it can follow an element name directly.
    return std::string(" wc=\"101\" qty=\"2.5000\" prc=\"") + prc + "\" sum=\"" + sum + "\" cp=\"1\" sprc=\"" + sprc +
           "\" pid=\"" + std::to_string(pid) + "\" op=\"" + op + "\" more=\"" + more + "\" oqk=\"" +
           std::to_string(oqk) + "\" oq=\"" + oq + "\" bc=\"" + std::to_string(bc) + "\"";
}

// The printed line stays the same from version 67 on, when bc is the last printed field to arrive.
// The integer added in version 85 is not printed, so rows from version 88 up to 140 can share this
// text.
const std::string kLine140 = LineXml("12.375", "30.9375", "13.5", 7, "14.25", "доп", 1, "3.5000", 55);

// Sale and return share the line text and differ in the element name and the tail. The tail must
// match to the letter, as the last attribute is t2106v in a sale but t2106 in a return.
std::string SellXml(int rver, const std::string& line, const char* tail) { return Elem("ws", rver, line + tail); }
std::string RetXml(int rver, const std::string& line, const char* tail) { return Elem("wr", rver, line + tail); }

void ExpectSubtypeAndReserved(TDataRec& rec, std::int32_t subtype, std::int32_t reserved)
{
    // The held integer has no attribute in the expected XML, so it can only be checked on the
    // object: 8500 from version 85 on, 0 before. The cast to TWareRec lets one check serve both
    // sales and returns. Comparing qty with no tolerance works because 2.5 is exact in binary.
    auto& line = RecordAs<TWareRec>(rec);
    EXPECT_EQ(line.GetPaymentSubType(), subtype);
    EXPECT_EQ(line.reserved, reserved);
    EXPECT_EQ(line.qty, 2.5f);
}

TEST(WareSaleRecords, EveryTypeAtEveryVersionBoundary)
{
    // Rows of versions 10, 12 and 21 to 24 take the first version that has a new field. Version 9
    // and the rows from 36 to 134 take the last version before the next one, so 84 still lacks the
    // integer of 85 and 88 the bonus card of 89. A changed version limit in the reader therefore
    // breaks at least one row. Version 22 also shows an order: with no op stored, op prints as
    // 12.375, the later price, and not as the first 12.34.
    const std::vector<RecordCase> cases = {
        {"sale, current version", 12, 140, SellData(140),
         SellXml(140, kLine140,
                 " nr=\"104\" bsi=\"89\" bcn=\"бонус\" lctpid=\"107\" lcn=\"лоял\" mark=\"010460&lt;&gt;\" pst=\"132\""
                 " t2106v=\"135\""),
         0x30000, [](TDataRec& r) { ExpectSubtypeAndReserved(r, 132, 8500); }},
        // 12.34 x 2.5 rounds to the double above 30.85, as the original's
        // product stored into a double did.
        {"sale of version 9: sum = price x qty, shop and original price = price", 12, 9, SellData(9),
         SellXml(9, LineXml("12.34", "30.850000000000001", "12.34", 0, "12.34", "", 0, "0.0000", -1),
                 " nr=\"0\" bsi=\"0\" bcn=\"\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000, [](TDataRec& r) { ExpectSubtypeAndReserved(r, 0, 0); }},
        {"sale of version 10: sum stored as money", 12, 10, SellData(10),
         SellXml(10, LineXml("12.34", "30.875", "12.34", 0, "12.34", "", 0, "0.0000", -1),
                 " nr=\"0\" bsi=\"0\" bcn=\"\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000},
        {"sale of version 12: shop price stored", 12, 12, SellData(12),
         SellXml(12, LineXml("12.34", "30.875", "13.0", 0, "12.34", "", 0, "0.0000", -1),
                 " nr=\"0\" bsi=\"0\" bcn=\"\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000},
        {"sale of version 21: pid", 12, 21, SellData(21),
         SellXml(21, LineXml("12.34", "30.875", "13.0", 7, "12.34", "", 0, "0.0000", -1),
                 " nr=\"0\" bsi=\"0\" bcn=\"\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000},
        {"sale of version 22: prices again as doubles, the later kept", 12, 22, SellData(22),
         SellXml(22, LineXml("12.375", "30.875", "13.5", 7, "12.375", "", 0, "0.0000", -1),
                 " nr=\"0\" bsi=\"0\" bcn=\"\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000},
        {"sale of version 23: sum twice, the double kept", 12, 23, SellData(23),
         SellXml(23, LineXml("12.375", "30.9375", "13.5", 7, "12.375", "", 0, "0.0000", -1),
                 " nr=\"0\" bsi=\"0\" bcn=\"\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000},
        {"sale of version 24: original price", 12, 24, SellData(24),
         SellXml(24, LineXml("12.375", "30.9375", "13.5", 7, "14.25", "", 0, "0.0000", -1),
                 " nr=\"0\" bsi=\"0\" bcn=\"\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000},
        {"sale of version 36: more text, no other quantity", 12, 36, SellData(36),
         SellXml(36, LineXml("12.375", "30.9375", "13.5", 7, "14.25", "доп", 0, "0.0000", -1),
                 " nr=\"0\" bsi=\"0\" bcn=\"\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000},
        {"sale of version 66: other quantity, bc -1", 12, 66, SellData(66),
         SellXml(66, LineXml("12.375", "30.9375", "13.5", 7, "14.25", "доп", 1, "3.5000", -1),
                 " nr=\"0\" bsi=\"0\" bcn=\"\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000},
        {"sale of version 84: bc, no held integer", 12, 84, SellData(84),
         SellXml(84, LineXml("12.375", "30.9375", "13.5", 7, "14.25", "доп", 1, "3.5000", 55),
                 " nr=\"0\" bsi=\"0\" bcn=\"\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000, [](TDataRec& r) { ExpectSubtypeAndReserved(r, 0, 0); }},
        {"sale of version 88: held integer, no bonus card", 12, 88, SellData(88),
         SellXml(88, kLine140, " nr=\"0\" bsi=\"0\" bcn=\"\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000, [](TDataRec& r) { ExpectSubtypeAndReserved(r, 0, 8500); }},
        {"sale of version 103: bonus card, nr 0", 12, 103, SellData(103),
         SellXml(103, kLine140,
                 " nr=\"0\" bsi=\"89\" bcn=\"бонус\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000},
        {"sale of version 106: lctpid -1", 12, 106, SellData(106),
         SellXml(106, kLine140,
                 " nr=\"104\" bsi=\"89\" bcn=\"бонус\" lctpid=\"-1\" lcn=\"\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000},
        {"sale of version 124: loyalty card, no mark", 12, 124, SellData(124),
         SellXml(124, kLine140,
                 " nr=\"104\" bsi=\"89\" bcn=\"бонус\" lctpid=\"107\" lcn=\"лоял\" mark=\"\" pst=\"0\" t2106v=\"0\""),
         0x30000},
        {"sale of version 131: mark, subtype 0", 12, 131, SellData(131),
         SellXml(131, kLine140,
                 " nr=\"104\" bsi=\"89\" bcn=\"бонус\" lctpid=\"107\" lcn=\"лоял\" mark=\"010460&lt;&gt;\" pst=\"0\""
                 " t2106v=\"0\""),
         0x30000, [](TDataRec& r) { ExpectSubtypeAndReserved(r, 0, 8500); }},
        {"sale of version 134: subtype, no tag 2106", 12, 134, SellData(134),
         SellXml(134, kLine140,
                 " nr=\"104\" bsi=\"89\" bcn=\"бонус\" lctpid=\"107\" lcn=\"лоял\" mark=\"010460&lt;&gt;\" pst=\"132\""
                 " t2106v=\"0\""),
         0x30000, [](TDataRec& r) { ExpectSubtypeAndReserved(r, 132, 8500); }},

        {"return, current version", 13, 140, RetData(140),
         RetXml(140, kLine140, " nr=\"104\" mark=\"mark\" pst=\"132\" t2106=\"135\""), 0x30000,
         [](TDataRec& r) { ExpectSubtypeAndReserved(r, 132, 8500); }},
        {"return of version 9", 13, 9, RetData(9),
         RetXml(9, LineXml("12.34", "30.850000000000001", "12.34", 0, "12.34", "", 0, "0.0000", -1),
                " nr=\"0\" mark=\"\" pst=\"0\" t2106=\"0\""),
         0x30000},
        {"return of version 103: nr 0", 13, 103, RetData(103),
         RetXml(103, kLine140, " nr=\"0\" mark=\"\" pst=\"0\" t2106=\"0\""), 0x30000},
        {"return of version 124: nr, no mark", 13, 124, RetData(124),
         RetXml(124, kLine140, " nr=\"104\" mark=\"\" pst=\"0\" t2106=\"0\""), 0x30000},
        {"return of version 131: mark", 13, 131, RetData(131),
         RetXml(131, kLine140, " nr=\"104\" mark=\"mark\" pst=\"0\" t2106=\"0\""), 0x30000,
         [](TDataRec& r) { ExpectSubtypeAndReserved(r, 0, 8500); }},
        {"return of version 134: subtype", 13, 134, RetData(134),
         RetXml(134, kLine140, " nr=\"104\" mark=\"mark\" pst=\"132\" t2106=\"0\""), 0x30000},

        {"receipt line removed", 102, 140, Bytes().i(5).f(1.5f).c(1000000).d(66.5).data,
         Elem("wcpc", 140, " wc=\"5\" qty=\"1.5000\" prc=\"100.0\" sprc=\"66.500000\""), 0x40000,
         [](TDataRec& r) { EXPECT_EQ(RecordAs<TWareCheckPositionCancelRec>(r).prc, 100.0); }},
        {"receipt line removed, version 1", 102, 1, Bytes().i(-5).f(-0.25f).c(-5).d(0.1).data,
         Elem("wcpc", 1, " wc=\"-5\" qty=\"-0.2500\" prc=\"-0.0005\" sprc=\"0.100000\"")},

        {"sale finished, current version", 50, 140, Bytes().b(1).c(1234500).i(108).i(139).data,
         Elem("ews", 140, " isret=\"1\" cst=\"123.4500\" sbctid=\"108\" cashid = \"139\"")},
        {"sale finished, version 107: both ids -1", 50, 107, Bytes().b(0).c(-1234500).data,
         Elem("ews", 107, " isret=\"0\" cst=\"-123.4500\" sbctid=\"-1\" cashid = \"-1\"")},
        {"sale finished, version 138: cash id -1", 50, 138, Bytes().b(2).c(0).i(108).data,
         Elem("ews", 138, " isret=\"1\" cst=\"0.0000\" sbctid=\"108\" cashid = \"-1\"")},
    };
    // Rows may leave out their last members, such as the check on the object, and these then take
    // their defaults. A new version step needs its bytes in the data builder and a row on its
    // boundary here.
    testing::RunRecordCases(cases);
}

class WareSaleOperationRecorder : public TSimpleEventRecVisitor {
public:
// The operator # turns the operation's name into a string, so each override records exactly the
// name that the test table spells out. The bodies may use the member declared further down because
// they are compiled as if after the whole class.
#define NR_RECORD_OPERATION(Class, Operation) \
    void Operation(Class&) override { operation = #Operation; }
    // The list macro applies the given macro to its pairs of class and operation, so the overrides
    // follow that list and are not repeated by hand here.
    NR_WARE_SALE_RECORD_VISITS(NR_RECORD_OPERATION)
#undef NR_RECORD_OPERATION
    void VisitEventRec(TDataRec&) override { operation = "other"; }
    // Empty until a visit sets it, so a visit that reaches none of these overrides fails the
    // comparison just as the name "other" does.
    std::string operation;
};

TEST(WareSaleRecords, EachTypeReachesItsOperation)
{
    const struct {
        int type;
        const char* operation;
        const char* descr;
    } rows[] = {
        {12, "VisitWareSellRec", "Продажа товара"},
        {13, "VisitWareRetRec", "Возврат товара"},
        {50, "VisitEndWareSellOrRetRec", "Завершение продажи/возврата товаров"},
        {102, "VisitWareCheckPositionCancelRec", "Удаление позиции чека при продаже товаров"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operation);
        // The record is made from its type number alone, with no stored data read. This checks
        // that the number leads to the right class, and that the class reports the same number
        // back along with its description.
        auto rec = CreateRecord(row.type);
        EXPECT_EQ(rec->RecType(), row.type);
        EXPECT_EQ(rec->TypeDescr(), row.descr);
        // A new visitor for each row keeps the name left by the previous row out of this one.
        WareSaleOperationRecorder visitor;
        visitor.Visit(*rec);
        EXPECT_EQ(visitor.operation, row.operation);
    }
}

TEST(WareSaleRecords, StoredTextsNeverBreakTheXml)
{
    // The text is copied into a string that outlives the table below, and the data builders take
    // it as a view while the rows are being built.
    const std::string hostile = std::string(testing::kHostileText);
    // The data is laid out as version 140 because only then are all the texts present; the mark,
    // for one, starts at version 125. The expected count is the number of texts replaced by the
    // builder: four in a sale and two in a return.
    const struct {
        const char* name;
        std::uint8_t type;
        std::string data;
        int texts;  // text fields the record prints
    } rows[] = {
        {"sale: more, bonus card, loyalty card, mark", 12, SellData(140, hostile), 4},
        {"return: more, mark", 13, RetData(140, hostile), 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto rec = testing::ReadFrame(testing::Frame(row.type, row.data, 0, 1));
        // The record is dereferenced next, so a frame that could not be read must stop here.
        // ASSERT_NE leaves the whole test, which means a failure in the first row also skips the
        // second.
        ASSERT_NE(rec, nullptr);
        std::string xml;
        rec->PrintToXml(xml);
        // Both checks are needed. Well-formed XML alone would also pass if a text were dropped or
        // cut short, while the count alone would miss a stray character elsewhere in the element.
        EXPECT_EQ(testing::XmlProblem(xml), "") << xml;
        EXPECT_EQ(testing::Occurrences(xml, testing::kHostileXml), row.texts) << xml;
    }
}

}  // namespace
}  // namespace data
