/*
 * Checks the binary object encoding by comparing written records with bytes spelled out by hand,
 * and by reading records back. Record writes one object into a memory stream, Read turns bytes
 * into an object, and ReadAs also checks its class. The class registry is shared state: a record's
 * class name is looked up there, so tests that take a class out or put one in undo that right
 * after the read. The later tests feed broken, cut and too deeply nested records and expect
 * ESerializationError.
 */
#include "core/streams/object_encoding.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/streams/mem_stream_objects.h"
#include "core/streams/tests/serialization_test_classes.h"
#include "platform/rtl/object_list.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using testing::TAllKinds;
using testing::TItem;
using testing::TItems;
using testing::TSetHolder;

// Takes ints so that letters and values above 127 can stand in one list, and builds the string
// byte by byte so that zeros do not end it.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

std::string Record(const rtl::TObject* obj) {
    TpsMemStream s;
    WriteObject(s, obj);
    return s.DataAsString();
}

std::unique_ptr<rtl::TObject> Read(const std::string& bytes) {
    TReadOnlyMemStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return GetObject(s);
}

template <class T>
std::unique_ptr<T> ReadAs(const std::string& bytes) {
    std::unique_ptr<rtl::TObject> obj = Read(bytes);
    // The object keeps its first owner until the cast has succeeded. On a mismatch the result is
    // null and the object is freed here; on success release hands over sole ownership.
    auto* t = dynamic_cast<T*>(obj.get());
    if (!t) return nullptr;
    obj.release();
    return std::unique_ptr<T>(t);
}

std::string Le32(std::uint32_t v) {
    std::string s(4, '\0');
    rtl::PutU32LE(s.data(), v);
    return s;
}

// Written under the name "TPump" by a newer program: one more property and
// an object the older class does not know.
class TPumpNew : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int32_t number = 0;
    std::string extra;
    std::unique_ptr<TAllKinds> gadget;
};

const rtl::ClassInfo& TPumpNew::StaticClassInfo() {
    // Both this class and TPumpOld carry the name TPump, and a record stores just the name, so the
    // reader picks whichever is registered.
    static const rtl::ClassInfo info = rtl::ClassBuilder<TPumpNew>("TPump", &rtl::TObject::StaticClassInfo())
                                           .Prop("Number", &TPumpNew::number)
                                           .Prop("Extra", &TPumpNew::extra)
                                           .Prop("Gadget", &TPumpNew::gadget)
                                           .Build();
    return info;
}

// The older form of the record's class: it knows Number and nothing else.
class TPumpOld : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int32_t number = 0;
};

const rtl::ClassInfo& TPumpOld::StaticClassInfo() {
    static const rtl::ClassInfo info = rtl::ClassBuilder<TPumpOld>("TPump", &rtl::TObject::StaticClassInfo())
                                           .Prop("Number", &TPumpOld::number)
                                           .Build();
    return info;
}

// Never registered: reads back as TUnknownDeserialized.
class TGhost : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int32_t x = 0;
};

const rtl::ClassInfo& TGhost::StaticClassInfo() {
    static const rtl::ClassInfo info = rtl::ClassBuilder<TGhost>("TGhost", &rtl::TObject::StaticClassInfo())
                                           .Prop("X", &TGhost::x)
                                           .Build();
    return info;
}

// No published section and no container: opaque to the encoding.
class TOpaque : public rtl::TObject {
    NR_CLASS_INFO()
};

const rtl::ClassInfo& TOpaque::StaticClassInfo() {
    static const rtl::ClassInfo info = rtl::ClassBuilder<TOpaque>("TOpaque", &rtl::TObject::StaticClassInfo()).Build();
    return info;
}

class ObjectEncoding : public ::testing::Test {
protected:
    // Runs before each test, since reading finds classes by name in the registry.
    void SetUp() override { testing::RegisterTestClasses(); }
};

TEST_F(ObjectEncoding, SetRecordByteForByte) {
    TISetObject set;
    set.Add(5);
    set.Add(1);
    // The record is the tag F2, the name with its length, the content length 3, then the count 2
    // and the values: 1 is written as 2 and 5 as 10. They come out ascending although 5 was added
    // first.
    EXPECT_EQ(Record(&set), Bytes({0xF2, 5, 'T', 'I', 'S', 'e', 't', 3, 0, 0, 0, 2, 2, 10}));
    auto back = ReadAs<TISetObject>(Record(&set));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Values(), (std::vector<std::int32_t>{1, 5}));
}

TEST_F(ObjectEncoding, ObjectRecordByteForByte) {
    TItem item;
    item.name = "x";
    item.qty = 5;
    // Name and Qty in name order: PutStr names, 240 text, 3 int32.
    const std::string expected = Bytes({0xF2, 5, 'T', 'I', 't', 'e', 'm', 18, 0, 0, 0, 2, 4, 'N', 'a', 'm', 'e',
                                        0xF0, 1, 'x', 3, 'Q', 't', 'y', 3, 5, 0, 0, 0});
    // The content length 18 is 1 byte for the property count, 8 for Name (5 for the name, 3 for
    // tag, length and x) and 9 for Qty (4 for the name, 5 for tag and number).
    EXPECT_EQ(Record(&item), expected);
}

TEST_F(ObjectEncoding, NoObjectAndOpaqueObjectsAreTagOne) {
    TOpaque opaque;
    TUnknownDeserialized unknown;
    // Tag 1 is a complete record of one byte, without name or length. The opaque and the unknown
    // object write the same byte as no object, so they would come back as null.
    EXPECT_EQ(Record(nullptr), Bytes({1}));
    EXPECT_EQ(Record(&opaque), Bytes({1}));
    EXPECT_EQ(Record(&unknown), Bytes({1}));
    EXPECT_EQ(Read(Bytes({1})), nullptr);
}

TEST_F(ObjectEncoding, CollectionWritesEachItemLengthBeforeItsProperties) {
    TItems items;
    items.tag = 7;
    auto& a = dynamic_cast<TItem&>(items.Add());
    a.name = "a";
    a.qty = 1;
    auto& b = dynamic_cast<TItem&>(items.Add());
    b.name = "b";
    b.qty = 2;
    // An item's part has no tag or class name, as the collection names the item class once in
    // front. It takes 18 bytes for a one-letter name.
    auto itemPart = [](char name, int qty) {
        return Bytes({2, 4, 'N', 'a', 'm', 'e', 0xF0, 1, name, 3, 'Q', 't', 'y', 3, qty, 0, 0, 0});
    };
    // The content is the item class name, the count 2, two items with their lengths, and last the
    // collection's own properties: 7 + 22 + 22 + 10 = 61 bytes.
    const std::string content = Bytes({5, 'T', 'I', 't', 'e', 'm', 2}) + Le32(18) + itemPart('a', 1) + Le32(18) +
                                itemPart('b', 2) + Bytes({1, 3, 'T', 'a', 'g', 3, 7, 0, 0, 0});
    const std::string expected = Bytes({0xF3, 6, 'T', 'I', 't', 'e', 'm', 's'}) +
                                 Le32(static_cast<std::uint32_t>(content.size())) + content;
    EXPECT_EQ(Record(&items), expected);

    auto back = ReadAs<TItems>(expected);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->tag, 7);
    EXPECT_EQ(dynamic_cast<TItem&>(back->Item(1)).name, "b");
    EXPECT_EQ(dynamic_cast<TItem&>(back->Item(1)).qty, 2);

    // Without the item class the items keep their raw bytes.
    rtl::UnRegisterClass(TItem::StaticClassInfo());
    auto raw = ReadAs<TItems>(expected);
    // Registered again before the first ASSERT, because a failing ASSERT leaves the test at once
    // and would keep TItem out of the registry.
    rtl::RegisterClass(TItem::StaticClassInfo());
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->Count(), 2);
    auto* unknown = dynamic_cast<TUnknownDeserializedCollectionItem*>(&raw->Item(0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->SourceClassName, "TItem");
    EXPECT_EQ(unknown->Data, itemPart('a', 1));
    // Tag stands after the items, so 7 shows that the reader stepped over both by their lengths.
    EXPECT_EQ(raw->tag, 7);
}

TEST_F(ObjectEncoding, UnknownClassKeepsItsBytesAndReadingGoesOn) {
    rtl::TObjectList list;
    auto ghost = std::make_unique<TGhost>();
    ghost->x = 3;
    list.Add(std::move(ghost));
    auto set = std::make_unique<TISetObject>();
    set->Add(9);
    list.Add(std::move(set));
    list.Add(nullptr);

    auto back = ReadAs<rtl::TObjectList>(Record(&list));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), 3);
    auto* unknown = dynamic_cast<TUnknownDeserialized*>(back->Items(0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->SourceClassName, "TGhost");
    EXPECT_EQ(unknown->Data, Bytes({1, 1, 'X', 3, 3, 0, 0, 0}));
    auto* s = dynamic_cast<TISetObject*>(back->Items(1));
    ASSERT_NE(s, nullptr);
    // The set comes after the unknown object, so it is readable only if the reader stopped exactly
    // at the end of the ghost's content.
    EXPECT_TRUE(s->Includes(9));
    EXPECT_EQ(back->Items(2), nullptr);
}

TEST_F(ObjectEncoding, ClassThatDoesNotFitItsTagIsUnknown) {
    // TISet is registered, but a collection record under its name cannot be
    // one.
    const std::string bytes = Bytes({0xF3, 5, 'T', 'I', 'S', 'e', 't', 2, 0, 0, 0, 0xAA, 0xBB});
    auto back = ReadAs<TUnknownDeserialized>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->SourceClassName, "TISet");
    EXPECT_EQ(back->Data, Bytes({0xAA, 0xBB}));
}

TEST_F(ObjectEncoding, WideTextsUseSixteenBitUnitsOnlyInThePropertyPart) {
    TAllKinds obj;
    obj.wide = "Жа";
    obj.var = rtl::Variant::WideStr("Жа");
    const std::string rec = Record(&obj);
    // The count 2 is in 16-bit units, low byte first: Ж is U+0416, written 16 04, and а is U+0430,
    // written 30 04.
    EXPECT_NE(rec.find(Bytes({4, 'W', 'i', 'd', 'e', 8, 2, 0x16, 0x04, 0x30, 0x04})), std::string::npos);
    EXPECT_NE(rec.find(Bytes({3, 'V', 'a', 'r', 8, 2, 0x16, 0x04, 0x30, 0x04})), std::string::npos);

    // Inside a variant array the same tag 8 carries 1251 text.
    obj.var = rtl::VarArrayOf({rtl::Variant::WideStr("Жа")});
    // Here the 2 after tag 8 counts bytes, and the same letters are C6 E0 in code page 1251.
    EXPECT_NE(Record(&obj).find(Bytes({3, 'V', 'a', 'r', 0xF1, 1, 12, 8, 2, 0xC6, 0xE0})), std::string::npos);
    auto back = ReadAs<TAllKinds>(Record(&obj));
    ASSERT_TRUE(back);
    EXPECT_EQ(rtl::VarToStr(rtl::VarArrayGet(back->var, 0)), "Жа");
    EXPECT_EQ(back->wide, "Жа");
}

TEST_F(ObjectEncoding, EveryPropertyKindRoundTrips) {
    TAllKinds obj;
    // Many of the values sit near the limits of their kinds or would change in a narrower or
    // rounded form: 0.1f and 1/3 have no exact binary value, and INT64_MIN needs the full 64 bits.
    obj.flag = true;
    obj.byteVal = 250;
    obj.shortInt = -100;
    obj.word = 65000;
    obj.smallInt = -32000;
    obj.integer = -2000000000;
    obj.longWord = 4000000000u;
    obj.ch = 'Z';
    obj.color = testing::TColor::Blue;
    obj.setVal = 5;
    obj.single = 0.1f;
    obj.dbl = 1.0 / 3;
    obj.ext = -2.5e300;
    obj.money = rtl::Currency::FromRaw(-123456789012345LL);
    obj.big = INT64_MIN;
    // The check further down wants varDate back, so the type has to survive and not just the
    // number 45000.5.
    obj.var = rtl::Variant(rtl::TDateTime(45000.5));
    // The clef lies outside the 16-bit range and takes a pair of units, so a count in characters
    // would come out wrong here.
    obj.wide = "широкий 𝄞";
    obj.text = "Текст 'с' кавычками";
    obj.shortText = "короткий";
    obj.child = std::make_unique<TAllKinds>();
    obj.child->integer = 42;

    auto back = ReadAs<TAllKinds>(Record(&obj));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(back->byteVal, 250);
    EXPECT_EQ(back->shortInt, -100);
    EXPECT_EQ(back->word, 65000);
    EXPECT_EQ(back->smallInt, -32000);
    EXPECT_EQ(back->integer, -2000000000);
    EXPECT_EQ(back->longWord, 4000000000u);
    EXPECT_EQ(back->ch, 'Z');
    EXPECT_EQ(back->color, testing::TColor::Blue);
    EXPECT_EQ(back->setVal, 5u);
    EXPECT_EQ(back->single, 0.1f);
    EXPECT_EQ(back->dbl, 1.0 / 3);
    EXPECT_EQ(back->ext, -2.5e300);
    EXPECT_EQ(back->money.Raw(), -123456789012345LL);
    EXPECT_EQ(back->big, INT64_MIN);
    EXPECT_EQ(back->var.VType(), rtl::varDate);
    EXPECT_EQ(back->var.DateValue().Value(), 45000.5);
    EXPECT_EQ(back->wide, "широкий 𝄞");
    EXPECT_EQ(back->text, "Текст 'с' кавычками");
    EXPECT_EQ(back->shortText, "короткий");
    ASSERT_TRUE(back->child);
    EXPECT_EQ(back->child->integer, 42);
    EXPECT_FALSE(back->child->child);
}

TEST_F(ObjectEncoding, ContainersRoundTrip) {
    rtl::TStringList lines;
    lines.Add("первая");
    lines.Add("");
    auto lb = ReadAs<rtl::TStringList>(Record(&lines));
    ASSERT_TRUE(lb);
    EXPECT_EQ(lb->Lines(), lines.Lines());

    TpsMemStreamObject ms;
    ms.WriteBytes("abc");
    ms.SetKeepMemory(true);
    const std::string msRecord = Record(&ms);
    // The content length 6 is the size byte, the three data bytes and two closing bytes. The whole
    // block is written although the stream stands at its end after WriteBytes, and reading leaves
    // the copy at position 0.
    EXPECT_EQ(msRecord, Bytes({0xF7, 12, 'T', 'p', 's', 'M', 'e', 'm', 'S', 't', 'r', 'e', 'a', 'm', 6, 0, 0, 0, 3,
                               'a', 'b', 'c', 1, 0}));
    auto mb = ReadAs<TpsMemStreamObject>(msRecord);
    ASSERT_TRUE(mb);
    EXPECT_EQ(mb->Size(), 3);
    EXPECT_TRUE(mb->KeepMemory());
    EXPECT_EQ(mb->Position(), 0);

    TMemoryStreamObject plain;
    plain.WriteBytes("xy");
    auto pb = ReadAs<TMemoryStreamObject>(Record(&plain));
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->Data(), "xy");

    TSetHolder holder;
    holder.number = 4;
    holder.fuels = std::make_unique<TISetObject>();
    holder.fuels->Add(92);
    holder.fuels->Add(95);
    auto hb = ReadAs<TSetHolder>(Record(&holder));
    ASSERT_TRUE(hb);
    ASSERT_TRUE(hb->fuels);
    EXPECT_EQ(hb->fuels->Values(), (std::vector<std::int32_t>{92, 95}));
    EXPECT_EQ(hb->number, 4);
}

TEST_F(ObjectEncoding, UnregisteredContainerClassesFallBackToTheLibraryClasses) {
    // A string list of a class this program does not know.
    std::string content = Bytes({1, 2, 'h', 'i', 0});
    // The tag F4 says that the content is a string list, so the record can be read even though the
    // name TLines2 is unknown.
    std::string bytes = Bytes({0xF4, 7, 'T', 'L', 'i', 'n', 'e', 's', '2'}) + Le32(5) + content;
    auto lines = ReadAs<rtl::TStringList>(bytes);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->Strings(0), "hi");

    std::string ms = Bytes({0xF7, 12, 't', 'p', 's', 'm', 'e', 'm', 's', 't', 'r', 'e', 'a', 'm'}) + Le32(4) +
                     Bytes({1, 'q', 0, 0});
    // The record still has to become a TpsMemStreamObject while that class is out of the registry;
    // it is registered again before the check.
    rtl::UnRegisterClass(TpsMemStreamObject::StaticClassInfo());
    auto back = Read(ms);
    RegisterMemStreamClasses();
    EXPECT_NE(dynamic_cast<TpsMemStreamObject*>(back.get()), nullptr);
}

TEST_F(ObjectEncoding, DataFromANewerClassLoadsWithItsExtrasDropped) {
    TPumpNew pump;
    pump.number = 12;
    pump.extra = "new";
    pump.gadget = std::make_unique<TAllKinds>();
    // Of the two TPump classes only the older is registered, and only for the read. The reader
    // must still consume Extra and the whole nested Gadget, as content that does not end where its
    // length says raises an error.
    rtl::RegisterClass(TPumpOld::StaticClassInfo());
    auto back = ReadAs<TPumpOld>(Record(&pump));
    rtl::UnRegisterClass(TPumpOld::StaticClassInfo());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->number, 12);
}

TEST_F(ObjectEncoding, AnObjectOfTheWrongClassForItsPropertyIsDropped) {
    // Child holds a TISet record, which is no TAllKinds: the property stays
    // empty, the set is freed and reading goes on with Integer.
    const std::string content = Bytes({2, 5, 'C', 'h', 'i', 'l', 'd', 0xF2, 5, 'T', 'I', 'S', 'e', 't', 3, 0, 0, 0, 2,
                                       2, 10, 7, 'I', 'n', 't', 'e', 'g', 'e', 'r', 3, 42, 0, 0, 0});
    const std::string bytes = Bytes({0xF2, 9, 'T', 'A', 'l', 'l', 'K', 'i', 'n', 'd', 's'}) +
                              Le32(static_cast<std::uint32_t>(content.size())) + content;
    auto back = ReadAs<TAllKinds>(bytes);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->child);
    EXPECT_EQ(back->integer, 42);
}

struct MalformedRow {
    const char* name;
    std::string bytes;
    const char* message;  // a part of the error text
};

// Starts from the one-byte null record and wraps it depth times in a list with one entry, each
// round adding 19 bytes: 1, 20, 39. An outer length covers the records inside it, so the lists are
// built from the inside out.
std::string NestedLists(int depth) {
    std::string rec = Bytes({1});
    for (int i = 0; i < depth; ++i) {
        const std::string content = Bytes({1}) + rec + Bytes({0});
        rec = Bytes({0xF5, 11, 'T', 'O', 'b', 'j', 'e', 'c', 't', 'L', 'i', 's', 't'}) +
              Le32(static_cast<std::uint32_t>(content.size())) + content;
    }
    return rec;
}

TEST_F(ObjectEncoding, MalformedInputRaisesSerializationError) {
    // Seven bytes; with the four of the content length the content starts at offset 11.
    const std::string itemHead = Bytes({0xF2, 5, 'T', 'I', 't', 'e', 'm'});
    // The count bytes FF FF 03 decode to 65535, far more than the data left. In the row with
    // content longer than its properties the end is expected at 11 + 2 = 13, but the property
    // count 0 takes one byte and reading stops at 12. The set with an extra byte stops at 11 + 3 =
    // 14 where 11 + 4 = 15 is due.
    const MalformedRow rows[] = {
        {"empty input", "", "Stream read error"},
        {"top tag 9", Bytes({9, 1, 'X', 0, 0, 0, 0}), "Unknown type in serialized data: 9"},
        {"unused tag 246", Bytes({246, 1, 'X', 0, 0, 0, 0}), "Unknown type in serialized data: 246"},
        {"class name longer than the data", Bytes({0xF2, 0x7F, 'a'}), "Stream read error"},
        {"negative content length", Bytes({0xF2, 1, 'X', 0xFF, 0xFF, 0xFF, 0xFF}),
         "invalid length of serialized data: -1"},
        {"content length past the end", Bytes({0xF2, 5, 'T', 'I', 'S', 'e', 't', 0xFF, 0, 0, 0, 2, 2, 10}),
         "invalid length of serialized data: 255"},
        {"property count beyond the data", itemHead + Le32(5) + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
         "property count"},
        {"line count beyond the data",
         Bytes({0xF4, 11, 'T', 'S', 't', 'r', 'i', 'n', 'g', 'L', 'i', 's', 't'}) + Le32(3) + Bytes({0xFF, 0xFF, 0x03}),
         "line count"},
        {"collection item count beyond the data",
         Bytes({0xF3, 6, 'T', 'I', 't', 'e', 'm', 's'}) + Le32(9) + Bytes({5, 'T', 'I', 't', 'e', 'm', 0xFF, 0xFF, 0x03}),
         "collection item count"},
        {"collection item length past the end",
         Bytes({0xF3, 6, 'T', 'I', 't', 'e', 'm', 's'}) + Le32(11) + Bytes({5, 'T', 'I', 't', 'e', 'm', 1}) +
             Le32(0x7FFFFFFF),
         "invalid length of serialized data: 2147483647"},
        {"object count beyond the data",
         Bytes({0xF5, 11, 'T', 'O', 'b', 'j', 'e', 'c', 't', 'L', 'i', 's', 't'}) + Le32(3) + Bytes({0xFF, 0xFF, 0x03}),
         "object count"},
        {"memory stream size beyond the data",
         Bytes({0xF7, 13, 'T', 'M', 'e', 'm', 'o', 'r', 'y', 'S', 't', 'r', 'e', 'a', 'm'}) + Le32(3) +
             Bytes({0xFF, 0xFF, 0x03}),
         "memory stream size"},
        {"wide text count beyond the data",
         itemHead + Le32(11) + Bytes({1, 4, 'N', 'a', 'm', 'e', 8, 0xFF, 0xFF, 0xFF, 0x07}), "wide text length"},
        {"unknown variant tag in a property", itemHead + Le32(7) + Bytes({1, 4, 'N', 'a', 'm', 'e', 9}),
         "Unknown var type: 9"},
        {"content longer than its properties", itemHead + Le32(2) + Bytes({0, 0}),
         "invalid position during deserialization of TItem: expected 13, actual 12"},
        {"set written with an extra byte by a newer class",
         Bytes({0xF2, 5, 'T', 'I', 'S', 'e', 't', 4, 0, 0, 0, 2, 2, 10, 0}),
         "invalid position during deserialization of TISet: expected 15, actual 14"},
        {"text where a number belongs", itemHead + Le32(9) + Bytes({1, 3, 'Q', 't', 'y', 0xF0, 2, 'o', 'k'}),
         "Could not convert"},
        {"objects nested beyond the limit", NestedLists(kMaxObjectNesting + 1), "nested deeper than"},
        {"record cut inside the class name", Bytes({0xF2, 5, 'T', 'I'}), "Stream read error"},
    };
    for (const MalformedRow& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            Read(row.bytes);
            ADD_FAILURE() << "no error";
        } catch (const ESerializationError& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        }
    }
    // The limit itself is fine.
    EXPECT_NO_THROW(Read(NestedLists(kMaxObjectNesting)));
}

TEST_F(ObjectEncoding, EveryTruncationOfAValidRecordFailsCleanly) {
    TItems items;
    dynamic_cast<TItem&>(items.Add()).name = "позиция";
    TAllKinds obj;
    obj.text = "t";
    obj.wide = "w";
    obj.var = rtl::VarArrayOf({rtl::Variant(1), rtl::Variant("s")});
    obj.child = std::make_unique<TAllKinds>();
    rtl::TObjectList list;
    list.Add(std::make_unique<TItems>());
    const std::string records[] = {Record(&items), Record(&obj), Record(&list)};
    for (const std::string& rec : records) {
        for (size_t n = 0; n < rec.size(); ++n) {
            SCOPED_TRACE(n);
            // Each shorter beginning, the empty one included, must raise the one error class and
            // not return a partial object.
            EXPECT_THROW(Read(rec.substr(0, n)), ESerializationError);
        }
        EXPECT_NO_THROW(Read(rec));
    }
}

TEST_F(ObjectEncoding, WritingACycleIsRefused) {
    // false keeps the list from owning its entries; otherwise it would destroy itself as its own
    // entry.
    rtl::TObjectList list(false);
    list.Add(&list);
    TpsMemStream s;
    // The write has to end in an error instead of following the list into itself without end.
    EXPECT_THROW(WriteObject(s, &list), ESerializationError);
}

}  // namespace
}  // namespace core
