// The ware messages: literal bytes of every form, round trips, the
// errors a reader raises, and damaged streams failing cleanly.
#include "data/shop/ware_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace data {
namespace {

// Takes ints so that values above 0x7F can be written without a cast at each one; each is cut to a
// single char. Zero bytes are kept, as a std::string carries its own length.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}
// Turns bytes into spaced hex pairs, so that a failed comparison shows which byte differs. The
// loop variable must be unsigned: a negative char would give a negative index into the digits.
std::string Hex(const std::string& s)
{
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
        out += ' ';
    }
    return out;
}
// Runs the message's own ExportToStream and copies the result by size, since the data holds zero
// bytes that would end a C string early.
template <class T>
std::string Written(const T& value)
{
    core::TpsMemStream s;
    value.ExportToStream(s);
    return std::string(s.Memory(), static_cast<std::size_t>(s.Size()));
}
// Four bytes, lowest first, as the messages store integers: 1000 becomes E8 03 00 00, and -1
// becomes four FF bytes.
std::string I32(std::int32_t v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF}); }

// Doubles as they lie in the stream, eight bytes with the lowest first. All these values are exact
// in binary, so the literals can be compared byte for byte. The constants further down are built
// from them, so they must stay defined above those: within one source file, such globals are
// initialized in order of definition.
const std::string kOne = Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
const std::string kMinusOne = Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0xBF});
const std::string kTwo = Bytes({0, 0, 0, 0, 0, 0, 0, 0x40});
const std::string kTenHalf = Bytes({0, 0, 0, 0, 0, 0, 0x25, 0x40});
const std::string kTwenty = Bytes({0, 0, 0, 0, 0, 0, 0x34, 0x40});
const std::string kZero = std::string(8, '\0');

TWareForOp Line()
{
    TWareForOp l;
    l.code = 5;
    l.quantity = 2.0;
    l.price = 10.5;
    l.cost = -1.0;
    l.component = true;
    return l;
}
// Code, quantity, price, cost, then the component flag: 4 + 3 * 8 + 1 = 29 bytes. It must be kept
// in step with Line().
const std::string kLineBytes = I32(5) + kTwo + kTenHalf + kMinusOne + Bytes({1});

// Gives the exception's type and text as one string, or an empty string when nothing was thrown,
// so one table can hold both good and bad cases. For a read error the type alone is returned.
// Handlers are tried from top to bottom, so the general std::exception one has to stay last.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EInvalidStream& e) {
        return std::string("EInvalidStream: ") + e.what();
    } catch (const EInvalidOp& e) {
        return std::string("EInvalidOp: ") + e.what();
    } catch (const rtl::EReadError& e) {
        return "EReadError";
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "";
}

// The callers pass named strings that outlive the reader, so the bytes stay valid for the whole
// read.
core::TReadOnlyMemStream Reader(const std::string& bytes) { return core::TReadOnlyMemStream(bytes.data(), bytes.size()); }

TEST(WareMessages, LineIs29Bytes)
{
    EXPECT_EQ(Hex(Written(Line())), Hex(kLineBytes));
    EXPECT_EQ(kLineBytes.size(), 29u);
    auto r = Reader(kLineBytes);
    TWareForOp back;
    back.ImportFromStream(r);
    EXPECT_EQ(back, Line());
}

TEST(WareMessages, OperationGoldenBytes)
{
    // The layout is version, kind byte, flag count and one byte per flag, line count and lines,
    // document action, then document code and state if there is an action, and an 8-byte client
    // code. The first case comes to 4 + 1 + 4 + 2 + 4 + 29 + 4 + 4 + 1 + 8 = 61 bytes; its client
    // code is left at -1, hence eight FF bytes.
    struct Case {
        const char* name;
        std::function<TWareOp()> make;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"sale with a document action",
         [] {
             TWareOp op(wokQuantityChange, WareOpFlag(wofQuantity) | WareOpFlag(wofControlRemainders));
             op.Add() = Line();
             op.docAction = daWareOps;
             op.docCode = 77;
             op.docComplete = true;
             return op;
         },
         I32(1) + Bytes({0}) + I32(2) + Bytes({0, 4}) + I32(1) + kLineBytes + I32(3) + I32(77) + Bytes({1}) +
             std::string(8, '\xFF')},
        {"no action leaves out code and state; client sign-extended to 8 bytes",
         [] {
             // A release needs no flags, so the constructor accepts 0 here.
             TWareOp op(wokQuantityRelease, 0);
             op.docCode = 9;  // not written without an action
             op.clientCode = 7;
             return op;
         },
         I32(1) + Bytes({6}) + I32(0) + I32(0) + I32(0) + Bytes({7, 0, 0, 0, 0, 0, 0, 0})},
        {"flags 1, 2 and 8 ascending",
         [] {
             // The order in which the flags are combined does not matter: they are written by
             // ascending number.
             return TWareOp(wokPriceSet, WareOpFlag(wofNoRemainderControl) | WareOpFlag(wofCostPrice) |
                                             WareOpFlag(wofRetailPrice));
         },
         I32(1) + Bytes({2}) + I32(3) + Bytes({1, 2, 8}) + I32(0) + I32(0) + std::string(8, '\xFF')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TWareOp op = c.make();
        EXPECT_EQ(Hex(Written(op)), Hex(c.bytes));
        auto r = Reader(c.bytes);
        TWareOp back(r);
        // Reading must use up every byte. Leftovers would mean that reader and writer disagree on
        // a field, even if the values compared below happen to match.
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(back.kind, op.kind);
        EXPECT_EQ(back.flags, op.flags);
        EXPECT_EQ(back.lines, op.lines);
        EXPECT_EQ(back.docAction, op.docAction);
        // The document code is compared only when there is an action. The second case sets it to
        // 9, which is never written and so cannot come back.
        EXPECT_EQ(back.docAction ? back.docCode : -1, op.docAction ? op.docCode : -1);
        EXPECT_EQ(back.docComplete, op.docComplete);
        EXPECT_EQ(back.clientCode, op.clientCode);
    }
}

TEST(WareMessages, ClientCodeReadsBackAsItsLow32Bits)
{
    // The client field is 8 bytes wide but is held as 32 bits: the low half FE FF FF FF is -2, and
    // the 5 in the upper half is dropped without an error.
    const std::string bytes = I32(1) + Bytes({6}) + I32(0) + I32(0) + I32(0) + Bytes({0xFE, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0});
    auto r = Reader(bytes);
    EXPECT_EQ(TWareOp(r).clientCode, -2);
}

TEST(WareMessages, ResultGoldenBytes)
{
    TWareOpResult res;
    res.errorText = "Нет";
    res.lines.push_back(Line());
    res.insufficient = true;
    // The text is a length byte followed by one byte per Cyrillic letter, so the three letters
    // take 3 bytes where UTF-8 would take 6. The last byte is the insufficient flag.
    const std::string bytes = Bytes({0, 3, 0xCD, 0xE5, 0xF2}) + I32(1) + kLineBytes + Bytes({1});
    EXPECT_EQ(Hex(Written(res)), Hex(bytes));
    auto r = Reader(bytes);
    const TWareOpResult back = TWareOpResult::CreateFromStream(r);
    EXPECT_FALSE(back.ok);
    EXPECT_EQ(back.errorText, "Нет");
    EXPECT_EQ(back.lines, res.lines);
    EXPECT_TRUE(back.insufficient);
}

TEST(WareMessages, ResultEndingAfterTheLinesIsNotInsufficient)
{
    // The stream stops where the insufficient flag would stand. The reader has to take that as
    // false and not as a read error.
    const std::string bytes = Bytes({1, 0}) + I32(1) + kLineBytes;
    auto r = Reader(bytes);
    const TWareOpResult back = TWareOpResult::CreateFromStream(r);
    EXPECT_TRUE(back.ok);
    EXPECT_FALSE(back.insufficient);
    ASSERT_EQ(back.WareCount(), 1u);
}

TEST(WareMessages, AltGroupsGoldenBytes)
{
    TAltGroupsOp op;
    op.groupCode = 5;
    op.name = "ab";
    op.wareCode = 7;
    op.parentCode = 0;
    op.baseGroupCode = 2;
    op.kind = 5;
    // A mark byte, then group code, name, ware code, parent code, base group code and kind; the
    // kind comes last, which the malformed cases below rely on.
    const std::string bytes = Bytes({1}) + I32(5) + Bytes({2, 'a', 'b'}) + I32(7) + I32(0) + I32(2) + I32(5);
    EXPECT_EQ(Hex(Written(op)), Hex(bytes));
    // The mark is skipped unread.
    std::string marked = bytes;
    marked[0] = 9;
    auto r = Reader(marked);
    EXPECT_EQ(TAltGroupsOp::ReadFromStream(r), op);
}

TWareDesc Desc()
{
    TWareDesc d;
    d.code = 12;
    d.name = "Чай";
    d.unitCode = 3;
    d.groupCode = 2;
    d.vatRate = 20;
    d.barcodes.push_back({"46", 3, 1.0});
    d.props.push_back({4, "x"});
    d.description = "d";
    // The mask names the changed fields, and in the stream it becomes a count followed by element
    // numbers, here 5 and then 0, 1, 4, 5, 26. It is set by hand, so it need not match the fields
    // filled in above.
    d.presence = (1u << wdName) | (1u << wdUnit) | (1u << wdVat) | (1u << wdBarcodes) | (1u << wdEcrItemType);
    d.ecrItemType = 1;
    d.extIdentifier = "E";
    return d;
}
// 172 bytes in all. The barcode count starts at byte 32 and the list of changed fields at byte 92,
// which is 80 from the end. The malformed cases cut and splice at these places, so a change to the
// layout or to Desc() has to be carried over there.
const std::string kDescBytes =
    I32(16) + I32(12) + Bytes({3, 0xD7, 0xE0, 0xE9}) + I32(3) + I32(2) + Bytes({0}) + kTwenty + Bytes({1, 0, 0}) +
    I32(1) + Bytes({2, '4', '6'}) + I32(3) + kOne + I32(1) + I32(4) + Bytes({1, 'x'}) + kMinusOne +
    Bytes({1, 'd'}) + kMinusOne + kMinusOne + Bytes({0}) + I32(-1) + I32(5) + I32(0) + I32(1) + I32(4) + I32(5) +
    I32(26) + I32(-1) + I32(0) + Bytes({0}) + I32(0) + kZero + I32(0) + Bytes({1, 'E'}) + I32(0) + I32(0) + kZero +
    Bytes({0}) + I32(1) + kZero;

TEST(WareMessages, DescriptionGoldenBytesVersion16)
{
    EXPECT_EQ(Hex(Written(Desc())), Hex(kDescBytes));
    auto r = Reader(kDescBytes);
    EXPECT_EQ(TWareDesc::ReadFromStream(r), Desc());
    EXPECT_TRUE(r.AtEnd());
}

// The warehouse program's own cases, worked by hand from the layout.
TEST(WareMessages, DescriptionCasesOfTheWarehouseProgram)
{
    // Fresh: version, code -1, empty name, units and group -1, not a
    // service, VAT -1.0, external barcodes on, no lists, no changed fields.
    const std::string fresh = I32(16) + I32(-1) + Bytes({0}) + I32(-1) + I32(-1) + Bytes({0}) + kMinusOne +
                              Bytes({1, 0, 0}) + I32(0) + I32(0) + kMinusOne + Bytes({0}) + kMinusOne + kMinusOne +
                              Bytes({0}) + I32(-1) + I32(0) + I32(-1) + I32(0) + Bytes({0}) + I32(0) + kZero + I32(0) +
                              Bytes({0}) + I32(0) + I32(0) + kZero + Bytes({0}) + I32(0) + kZero;
    EXPECT_EQ(Hex(Written(TWareDesc())), Hex(fresh));

    TWareDesc changed;
    changed.Include(wdName);
    changed.Include(wdBarcodes);
    changed.Include(wdEcrItemType);
    // The mask is filled through Include here, in contrast to Desc(), and must give the same
    // numbers: 0, 5 and 26.
    const std::string bytes = Written(changed);
    // The count and the numbers sit after the hot key: 4 + 4 + 1 + 4 + 4 + 1
    // + 8 + 3 + 4 + 4 + 8 + 1 + 8 + 8 + 1 + 4 bytes in.
    const std::size_t at = 67;
    EXPECT_EQ(Hex(bytes.substr(at, 16)), Hex(I32(3) + I32(0) + I32(5) + I32(26)));
    auto r = Reader(bytes);
    EXPECT_EQ(TWareDesc::ReadFromStream(r).presence, (1u << 0) | (1u << 5) | (1u << 26));

    TWareDesc named;
    named.name = std::string(200, 'a');
    const std::string n = Written(named);
    // The length follows version and code, so it starts at byte 8. It is stored seven bits at a
    // time, lowest first, with the top bit meaning that more follows: 200 is 72 + 1 * 128, so 0x48
    // with the top bit set gives C8, then 01. The text therefore starts at byte 10.
    EXPECT_EQ(Hex(n.substr(8, 2)), Hex(Bytes({0xC8, 0x01})));
    EXPECT_EQ(n.substr(10, 200), std::string(200, 'a'));
}

TEST(WareMessages, DescriptionWritesOnlyElementsUpTo27)
{
    TWareDesc d;
    // Bits 28 and 31 are left out on writing, and the count must leave them out too, or the reader
    // would take the next field for an element.
    d.presence = (1u << 27) | (1u << 28) | (1u << 31);
    const std::string bytes = Written(d);
    auto r = Reader(bytes);
    EXPECT_EQ(TWareDesc::ReadFromStream(r).presence, 1u << 27);
}

TEST(WareMessages, DescriptionVatAsVariant)
{
    TWareDesc d;
    // A fresh description has the rate -1.0, meaning not set, and that becomes Null. A rate of 0
    // is a real rate and must stay a value.
    EXPECT_TRUE(d.VNDS().IsNull());
    d.vatRate = 0;
    EXPECT_FALSE(d.VNDS().IsNull());
}

TEST(WareMessages, FlagCheckOfTheConstructor)
{
    struct Case {
        const char* name;
        std::uint8_t kind;
        TWareOpFlags flags;
        std::string error;
    };
    const std::string noQty = "EInvalidOp: Неверная товарная операция: у товаров отсутствует флажок количества";
    // Changing or setting quantities or statistics requires the quantity flag, and setting prices
    // requires the cost or the retail price flag. An empty expected text means that the
    // constructor must not throw.
    const std::vector<Case> cases = {
        {"change without quantity", wokQuantityChange, WareOpFlag(wofRetailPrice), noQty},
        {"set without quantity", wokQuantitySet, 0, noQty},
        {"statistics without quantity", wokStatChange, 0, noQty},
        {"reversed statistics without quantity", wokStatChangeReversed, 0, noQty},
        {"price set with quantity only", wokPriceSet, WareOpFlag(wofQuantity),
         "EInvalidOp: Неверная товарная операция: у товаров отсутствует флажок себестоимости и розничной цены"},
        {"price set with cost price", wokPriceSet, WareOpFlag(wofCostPrice), ""},
        {"reserve needs nothing", wokQuantityReserve, 0, ""},
        {"release needs nothing", wokQuantityRelease, 0, ""},
        {"unknown kind is not checked here", 7, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { TWareOp op(c.kind, c.flags); }), c.error);
    }
}

TEST(WareMessages, MalformedInput)
{
    TWareOp sale(wokQuantityChange, WareOpFlag(wofQuantity));
    sale.Add() = Line();
    // A valid sale of 55 bytes: 14 up to the first line, 29 for the line, 4 for the action and 8
    // for the client code. Some of the cases below are cut from it.
    const std::string good = Written(sale);
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    const std::string badData = "EInvalidStream: Неверные данные потока: ";
    // Counts are checked against the bytes left before any element is read. The cut to 20 bytes
    // leaves 6 after the header, less than one line of 29, so it is reported as a wrong count and
    // not as a read error; a count of 0x7FFFFFFF is refused in the same way. Cutting 3 bytes off
    // the end only shortens the client code, which is a plain read error.
    const std::vector<Case> ops = {
        {"version 2", I32(2) + good.substr(4),
         "EInvalidStream: Неверная версия потока данных товарной операции: ожидается 1, получена 2"},
        {"empty", "", "EReadError"},
        {"cut inside a line", good.substr(0, 20), badData + "неверное число элементов (товары)"},
        {"cut before the client code", good.substr(0, good.size() - 3), "EReadError"},
        {"line count beyond the bytes", I32(1) + Bytes({0}) + I32(1) + Bytes({0}) + I32(0x7FFFFFFF),
         badData + "неверное число элементов (товары)"},
        {"negative line count", I32(1) + Bytes({0}) + I32(1) + Bytes({0}) + I32(-1),
         badData + "неверное число элементов (товары)"},
        {"flag count beyond the bytes", I32(1) + Bytes({0}) + I32(1000), badData + "неверное число элементов (флажки)"},
        {"flag number 9", I32(1) + Bytes({6}) + I32(1) + Bytes({9}),
         badData + "флажок товарной операции вне используемого диапазона"},
        {"flags read are checked against the kind", I32(1) + Bytes({0}) + I32(0) + I32(0),
         "EInvalidOp: Неверная товарная операция: у товаров отсутствует флажок количества"},
        {"document action 5", I32(1) + Bytes({6}) + I32(0) + I32(0) + I32(5) + I32(0) + Bytes({0}) + kZero,
         badData + "Выход типа действия над документом из используемого диапазона"},
        {"document action -1", I32(1) + Bytes({6}) + I32(0) + I32(0) + I32(-1) + kZero,
         badData + "Выход типа действия над документом из используемого диапазона"},
    };
    for (const Case& c : ops) {
        SCOPED_TRACE(c.name);
        // The reader is made inside the lambda, so each case starts from its own first byte and
        // nothing carries over.
        EXPECT_EQ(ErrorOf([&] {
                      auto r = Reader(c.bytes);
                      TWareOp op(r);
                  }),
                  c.error);
    }
    // The text case announces 127 characters and supplies one. The count case announces two lines,
    // 58 bytes, and supplies 29.
    const std::vector<Case> results = {
        {"empty", "", "EReadError"},
        {"text longer than the stream", Bytes({1, 0x7F, 'a'}), "EReadError"},
        {"line count beyond the bytes", Bytes({1, 0}) + I32(2) + kLineBytes, badData + "неверное число элементов (товары)"},
        {"negative line count", Bytes({1, 0}) + I32(-5), badData + "неверное число элементов (товары)"},
    };
    for (const Case& c : results) {
        SCOPED_TRACE(c.name);
        const std::string e = ErrorOf([&] {
            auto r = Reader(c.bytes);
            TWareOpResult::CreateFromStream(r);
        });
        // Only the start of the message is compared here, so extra text after the expected part is
        // accepted.
        EXPECT_EQ(e.substr(0, c.error.size()), c.error);
        EXPECT_FALSE(e.empty());
    }
    // Everything but the kind, which each case appends. One byte of its four gives a read error,
    // while a complete but unknown number is named in the message.
    const std::string alt = Bytes({1}) + I32(5) + Bytes({0}) + I32(7) + I32(0) + I32(2);
    const std::vector<Case> alts = {
        {"kind 7", alt + I32(7), "EInvalidStream: (АЗС)Неизвестный тип операции над альтернативными группами: 7"},
        {"kind -1", alt + I32(-1), "EInvalidStream: (АЗС)Неизвестный тип операции над альтернативными группами: -1"},
        {"cut in the kind", alt + Bytes({1}), "EReadError"},
    };
    for (const Case& c : alts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] {
                      auto r = Reader(c.bytes);
                      TAltGroupsOp::ReadFromStream(r);
                  }),
                  c.error);
    }
    // The count and five numbers take 24 bytes and the fields after them 56, which makes 80.
    const std::size_t presenceAt = kDescBytes.size() - 80;
    // The last two cases keep everything before the changed-field list and put a single bad
    // element in it. The 60 zero bytes after it are enough for the remaining fields, so the error
    // can only come from the element's range and not from a short stream.
    const std::vector<Case> descs = {
        {"version 15", I32(15) + kDescBytes.substr(4),
         "EInvalidStream: Неверная версия потока данных описания товара: ожидается 16, получена 15"},
        {"cut before the reserved field", kDescBytes.substr(0, kDescBytes.size() - 1), "EReadError"},
        {"barcode count beyond the bytes", kDescBytes.substr(0, 32) + I32(100000),
         badData + "неверное число элементов (штрихкоды)"},
        {"presence element 32", kDescBytes.substr(0, presenceAt) + I32(1) + I32(32) + std::string(60, '\0'),
         badData + "элемент признаков наличия вне используемого диапазона"},
        {"presence element -1", kDescBytes.substr(0, presenceAt) + I32(1) + I32(-1) + std::string(60, '\0'),
         badData + "элемент признаков наличия вне используемого диапазона"},
    };
    for (const Case& c : descs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] {
                      auto r = Reader(c.bytes);
                      TWareDesc::ReadFromStream(r);
                  }),
                  c.error);
    }
}

}  // namespace
}  // namespace data
