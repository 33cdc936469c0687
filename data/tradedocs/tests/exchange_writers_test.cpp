// The writing side of the exchange files: a transfer and a request written
// here read back through the one reader field for field (Cyrillic texts,
// fractional amounts, barcodes and properties included); the plain-text
// request's exact bytes (1251, 0x1C after every field, CR LF), its reading
// back, and every malformed form refused.
#include "data/tradedocs/exchange_writers.h"

#include <gtest/gtest.h>

#include "platform/rtl/codec.h"

namespace data {
namespace {

// Each test here feeds a document built in memory through a writer and hands the resulting bytes
// to the matching parser. SampleTransfer serves both XML kinds, since a request is made from its
// shared base part, and ExpectSameDoc compares source and result, with a flag that leaves out the
// groups and properties a request is tested without. SampleTextRequest does the same job for the
// plain-text form, whose bytes are also checked literally. The refusal tests start from input
// known to parse and change one thing at a time, so a thrown error can be put down to that change.
TIntComingDoc SampleTransfer()
{
    TIntComingDoc d;
    d.id = "00070000000000AB";
    d.number = "П-17";
    d.createdAt = rtl::EncodeDateTime(2026, 12, 28, 9, 5, 41, 0);
    d.senderCode = 7;
    d.receiverCode = 3;
    d.sectionsVersion = 12;
    d.units = {{1, "шт"}, {3, "уп"}};
    // Group 20 names group 2 as its parent, so a lost or swapped parent code shows up, and the
    // quotes in its name have to survive XML escaping in both directions.
    d.groups = {{2, "Напитки", 0}, {20, "Соки \"Лето\"", 2}};
    d.props = {{4, "Объём"}};
    TTransferWare tea;
    tea.code = 10;
    // The angle brackets and the ampersand are XML markup: unless the writer escapes them and the
    // reader restores them, the file breaks or the name comes back changed.
    tea.name = "Чай <зелёный> & мята";
    tea.unitCode = 1;
    tea.groupCode = 2;
    tea.nds = 20;
    tea.np = 0;
    TTransferWare juice;
    juice.code = 30;
    juice.name = "Сок";
    juice.unitCode = 1;
    juice.groupCode = 20;
    juice.nds = 10.5;
    juice.np = 1.25;
    // The two barcodes differ in unit and in multiplier (1 of unit 1, 6 of unit 3), so mixing up
    // these fields cannot go unnoticed. The tea above has no barcodes and no properties, which
    // covers empty lists.
    juice.barcodes = {{"4600000000305", 1, 1}, {"4600000000312", 3, 6}};
    juice.props = {{4, "1 л"}};
    d.wares = {tea, juice};
    TConsignment c1;
    c1.wareCode = 10;
    c1.amount = 5;
    c1.currentPrice = rtl::Currency::FromDouble(60);
    c1.selfPrice = rtl::Currency::FromDouble(35.5);
    TConsignment c2;
    c2.wareCode = 30;
    c2.amount = 2.375;
    c2.currentPrice = rtl::Currency::FromDouble(99.9);
    // Four decimals are used here so that a writer keeping only two would give 71.12 and fail the
    // comparison.
    c2.selfPrice = rtl::Currency::FromDouble(71.1234);
    d.consignments = {c1, c2};
    return d;
}

// With withGroups false the group list, the property list and the properties of the wares are
// skipped; the group code of a ware is still compared. A failed ASSERT leaves this helper only,
// and the calling test goes on with its next line.
void ExpectSameDoc(const TReadableDoc& a, const TReadableDoc& b, bool withGroups)
{
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.number, b.number);
    EXPECT_DOUBLE_EQ(a.createdAt.Value(), b.createdAt.Value());
    EXPECT_EQ(a.senderCode, b.senderCode);
    EXPECT_EQ(a.receiverCode, b.receiverCode);
    EXPECT_EQ(a.sectionsVersion, b.sectionsVersion);
    // The sizes are asserted before the loop because it indexes both lists by the length of the
    // first; a shorter second list would otherwise be read past its end.
    ASSERT_EQ(a.units.size(), b.units.size());
    for (std::size_t i = 0; i < a.units.size(); ++i) {
        EXPECT_EQ(a.units[i].code, b.units[i].code);
        EXPECT_EQ(a.units[i].name, b.units[i].name);
    }
    if (withGroups) {
        ASSERT_EQ(a.groups.size(), b.groups.size());
        for (std::size_t i = 0; i < a.groups.size(); ++i) {
            EXPECT_EQ(a.groups[i].code, b.groups[i].code);
            EXPECT_EQ(a.groups[i].name, b.groups[i].name);
            EXPECT_EQ(a.groups[i].parentCode, b.groups[i].parentCode);
        }
        ASSERT_EQ(a.props.size(), b.props.size());
        // Equal sizes do not rule out two empty lists, so a caller that passes withGroups as true
        // has to supply at least one property.
        EXPECT_EQ(a.props[0].name, b.props[0].name);
    }
    ASSERT_EQ(a.wares.size(), b.wares.size());
    for (std::size_t i = 0; i < a.wares.size(); ++i) {
        const auto& x = a.wares[i];
        const auto& y = b.wares[i];
        EXPECT_EQ(x.code, y.code);
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.unitCode, y.unitCode);
        EXPECT_EQ(x.groupCode, y.groupCode);
        EXPECT_DOUBLE_EQ(x.nds, y.nds);
        EXPECT_DOUBLE_EQ(x.np, y.np);
        ASSERT_EQ(x.barcodes.size(), y.barcodes.size());
        for (std::size_t j = 0; j < x.barcodes.size(); ++j) {
            EXPECT_EQ(x.barcodes[j].value, y.barcodes[j].value);
            EXPECT_EQ(x.barcodes[j].unitCode, y.barcodes[j].unitCode);
            EXPECT_DOUBLE_EQ(x.barcodes[j].multiplier, y.barcodes[j].multiplier);
        }
        if (withGroups) {
            ASSERT_EQ(x.props.size(), y.props.size());
            for (std::size_t j = 0; j < x.props.size(); ++j) {
                EXPECT_EQ(x.props[j].code, y.props[j].code);
                EXPECT_EQ(x.props[j].value, y.props[j].value);
            }
        }
    }
    ASSERT_EQ(a.consignments.size(), b.consignments.size());
    for (std::size_t i = 0; i < a.consignments.size(); ++i) {
        EXPECT_EQ(a.consignments[i].wareCode, b.consignments[i].wareCode);
        EXPECT_DOUBLE_EQ(a.consignments[i].amount, b.consignments[i].amount);
        EXPECT_EQ(a.consignments[i].currentPrice, b.consignments[i].currentPrice);
        EXPECT_EQ(a.consignments[i].selfPrice, b.consignments[i].selfPrice);
    }
}

TEST(ExchangeWriters, TransferWrittenReadsBackFieldForField)
{
    const TIntComingDoc d = SampleTransfer();
    const std::string bytes = TransferDocBytes(d);
    // A 1251 file: the Cyrillic name is one byte a letter.
    EXPECT_NE(bytes.find(rtl::codec::FromUtf8("Напитки")), std::string::npos);
    EXPECT_NE(bytes.find("RUD Ware Move Invoice"), std::string::npos);
    const TIntComingDoc back = ParseIntComingDoc(bytes, "f.3");
    ExpectSameDoc(d, back, true);
    // Written again, the same bytes.
    EXPECT_EQ(TransferDocBytes(back), bytes);
}

TEST(ExchangeWriters, RequestWrittenReadsBackAndPassesTheQuickCheck)
{
    TIntComingDoc t = SampleTransfer();
    TRequestReadableDoc r;
    // Casting both sides to the common base copies just the shared part. The request's own members
    // keep their initial values, and t stays whole for the last check of this test.
    static_cast<TReadableDoc&>(r) = static_cast<TReadableDoc&>(t);
    // The groups and properties are dropped because the comparison below runs with withGroups
    // false and would not notice what became of them. The wares keep their group codes 2 and 20,
    // which are compared.
    r.groups.clear();
    r.props.clear();
    for (auto& w : r.wares)
        w.props.clear();
    const std::string bytes = RequestDocBytes(r);
    EXPECT_TRUE(IsCorrectRequestDocBytes(bytes));
    // Nothing in this test sets the request's own members, so this is the value written for an
    // untouched request.
    EXPECT_NE(bytes.find("isInternal=\"0\""), std::string::npos);
    const TRequestReadableDoc back = ParseRequestDoc(bytes, "r.3");
    ExpectSameDoc(r, back, false);
    // A transfer reader refuses a request file and the other way round.
    EXPECT_THROW(ParseIntComingDoc(bytes, "r.3"), EXMLReadError);
    // Both refusals use a file that its own reader accepts, so what is rejected is the kind of the
    // document and not damaged XML.
    EXPECT_THROW(ParseRequestDoc(TransferDocBytes(t), "t.3"), EXMLReadError);
}

TTextRequest SampleTextRequest()
{
    TTextRequest r;
    r.number = "ЗК-12";
    r.senderCode = 3;
    r.receiverCode = 1;
    r.id = "0003000000000ABC";
    // The moment is plain text in this form, so the hour without a leading zero has to come
    // through unchanged and is not reformatted.
    r.createdAt = "28.12.2026 9:05:41";
    TTextRequestLine a;
    a.wareCode = 10;
    a.wareName = "Чай";
    a.quantity = 2.5;
    a.price = 60;
    a.unitCode = 1;
    a.groupCode = 20;
    a.groupName = "Соки";
    a.parentGroupCode = 2;
    a.nds = 20;
    a.np = 0;
    r.lines = {a};
    return r;
}

TEST(TextRequestFile, BytesAreExact)
{
    const std::string bytes = TextRequestBytes(SampleTextRequest(), ',');
    // The separator is a string of its own because a hex escape in C++ takes in every hex digit
    // that follows: written together with the 3 after it, it would be read as one escape, \x1C3.
    const std::string fs = "\x1C";
    // The header has six fields and the ware line ten, and the last field of each is closed by
    // 0x1C before CR LF. The separator passed in shows only in "2,5"; whole numbers such as 60 are
    // written without decimals.
    const std::string expected = rtl::codec::FromUtf8("ЗК-12") + fs + "3" + fs + "1" + fs + "0003000000000ABC" + fs +
                                 "28.12.2026 9:05:41" + fs + "Req" + fs + "\r\n" + "10" + fs +
                                 rtl::codec::FromUtf8("Чай") + fs + "2,5" + fs + "60" + fs + "1" + fs + "20" + fs +
                                 rtl::codec::FromUtf8("Соки") + fs + "2" + fs + "20" + fs + "0" + fs + "\r\n";
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(TextRequestFileName("0003000000000ABC", 1), "Заявка 0003000000000ABC.1");
}

TEST(TextRequestFile, ReadsBackWithEitherSeparatorAndSanitisesFieldBreaks)
{
    for (char sep : {',', '.'}) {
        TTextRequest r = SampleTextRequest();
        // These three bytes would split the line into extra fields and records if written as they
        // are. Each is replaced by one space, hence the three spaces expected below.
        r.lines[0].wareName = "Чай\x1C\r\nмята";
        // The parser is not told which separator was used, so it has to take both "2,5" and "2.5"
        // as 2.5.
        const TTextRequest back = ParseTextRequest(TextRequestBytes(r, sep));
        EXPECT_EQ(back.number, r.number);
        EXPECT_EQ(back.senderCode, 3);
        EXPECT_EQ(back.receiverCode, 1);
        EXPECT_EQ(back.id, r.id);
        EXPECT_EQ(back.createdAt, r.createdAt);
        ASSERT_EQ(back.lines.size(), 1u) << sep;
        EXPECT_EQ(back.lines[0].wareName, "Чай   мята");
        EXPECT_DOUBLE_EQ(back.lines[0].quantity, 2.5);
        EXPECT_EQ(back.lines[0].groupName, "Соки");
        EXPECT_EQ(back.lines[0].parentGroupCode, 2);
    }
}

TEST(TextRequestFile, MalformedInputIsRefused)
{
    const std::string good = TextRequestBytes(SampleTextRequest());
    const std::string fs = "\x1C";
    const std::string hat = "N" + fs + "3" + fs + "1" + fs + "ID" + fs + "t" + fs + "Req" + fs + "\r\n";
    const std::string line = "10" + fs + "x" + fs + "1" + fs + "2" + fs + "1" + fs + "2" + fs + "g" + fs + "0" + fs +
                             "20" + fs + "0" + fs + "\r\n";
    // This proves that the header and the line used as building blocks parse, without which the
    // refusals below would show nothing about the single change made in each.
    ASSERT_NO_THROW(ParseTextRequest(hat + line));
    // The header ends in 0x1C, CR, LF: cutting two bytes removes the line end, cutting three also
    // removes the terminator of "Req". The nine-field line is cut where its closing "0" field
    // starts, and the eleven-field one gains "9" before CR LF. 99999999999 does not fit 32 bits,
    // 1e999 overflows a double, and an identifier of one space counts as empty. The last case is a
    // single byte over the size limit.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"no CR LF at the end", good.substr(0, good.size() - 2)},
        {"LF alone", hat.substr(0, hat.size() - 2) + "\n"},
        {"CR alone", hat.substr(0, hat.size() - 2) + "\r" + "x\r\n"},
        {"header without Req", "N" + fs + "3" + fs + "1" + fs + "ID" + fs + "t" + fs + "Rex" + fs + "\r\n"},
        {"header short", "N" + fs + "3" + fs + "1" + fs + "\r\n"},
        {"header field not terminated", hat.substr(0, hat.size() - 3) + "\r\n"},
        {"sender not a number", "N" + fs + "3a" + fs + "1" + fs + "ID" + fs + "t" + fs + "Req" + fs + "\r\n"},
        {"receiver too big", "N" + fs + "3" + fs + "99999999999" + fs + "ID" + fs + "t" + fs + "Req" + fs + "\r\n"},
        {"empty id", "N" + fs + "3" + fs + "1" + fs + " " + fs + "t" + fs + "Req" + fs + "\r\n"},
        {"line with nine fields", hat + line.substr(0, line.find("0" + fs + "\r\n")) + "\r\n"},
        {"line with eleven fields", hat + line.substr(0, line.size() - 2) + "9" + fs + "\r\n"},
        {"quantity not a number", hat + "10" + fs + "x" + fs + "q" + fs + "2" + fs + "1" + fs + "2" + fs + "g" + fs +
                                      "0" + fs + "20" + fs + "0" + fs + "\r\n"},
        {"quantity infinite", hat + "10" + fs + "x" + fs + "1e999" + fs + "2" + fs + "1" + fs + "2" + fs + "g" + fs +
                                  "0" + fs + "20" + fs + "0" + fs + "\r\n"},
        {"empty ware code", hat + fs + "x" + fs + "1" + fs + "2" + fs + "1" + fs + "2" + fs + "g" + fs + "0" + fs +
                                "20" + fs + "0" + fs + "\r\n"},
        {"empty line", hat + "\r\n"},
        {"oversized", std::string(kMaxTextRequestSize + 1, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ParseTextRequest(c.bytes), ETextRequestError) << c.name;
}

TEST(TextRequestFile, IdentifierFromFileName)
{
    // This undoes TextRequestFileName: a leading path is dropped, and the identifier is what
    // stands between the prefix and the extension. A name without the prefix, the identifier or
    // the extension gives an empty string and no exception, so callers have to test for it.
    const struct {
        const char* name;
        const char* id;
    } cases[] = {
        {"Заявка 0003000000000ABC.1", "0003000000000ABC"},
        {"/x/y/Заявка 0003.12", "0003"},
        {"Заявка .1", ""},
        {"Заявка 0003", ""},
        {"Накладная 0003.1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextRequestIdFromFileName(c.name), c.id) << c.name;
}

}  // namespace
}  // namespace data
