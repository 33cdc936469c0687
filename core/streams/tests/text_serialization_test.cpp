/*
 * Checks the text form of objects by writing described objects, parsing texts and comparing both
 * with literals. Text turns an object into UTF-8, while Parse, ParseAs and ErrorOf take UTF-8 and
 * pass it on in the code page 1251 bytes the serializer works with. The fixture registers the
 * shared classes before a test and restores the global format settings after it, since the decimal
 * separator kept there decides how numbers are written. Tables cover the reader's rules, the
 * variant forms and malformed texts.
 */
#include "core/streams/text_serialization.h"

#include <gtest/gtest.h>

#include "core/streams/tests/serialization_test_classes.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using testing::TItem;
using testing::TItems;
using testing::TTextHolder;
using testing::TTextRec;

// The text as written, back in UTF-8.
std::string Text(const rtl::TObject& obj) {
    rtl::TMemoryStream s;
    SerializeObject(obj, s);
    return rtl::codec::ToUtf8(s.Data());
}

// An empty factory leaves making the instances to the deserializer; only the factory test passes
// its own. Exceptions go through to the caller.
std::unique_ptr<rtl::TObject> Parse(const std::string& utf8, const ObjectFactory& factory = {}) {
    rtl::TMemoryStream s(rtl::codec::FromUtf8(utf8));
    return DeserializeObject(s, factory);
}

template <class T>
std::unique_ptr<T> ParseAs(const std::string& utf8) {
    std::unique_ptr<rtl::TObject> obj = Parse(utf8);
    // The cast is checked before release: on a wrong class obj still owns the instance and frees
    // it, and the caller gets null. Releasing first would leak it.
    auto* t = dynamic_cast<T*>(obj.get());
    if (!t) return nullptr;
    obj.release();
    return std::unique_ptr<T>(t);
}

// Only ESerializationError is caught, so an exception of another kind escapes and fails the test.
// The "no error" result matches none of the expected messages.
std::string ErrorOf(const std::string& utf8) {
    try {
        Parse(utf8);
    } catch (const ESerializationError& e) {
        return e.what();
    }
    return "no error";
}

// Has class information but no described properties, which is what the serializer must refuse.
class TOpaque : public rtl::TObject {
    NR_CLASS_INFO()
};

const rtl::ClassInfo& TOpaque::StaticClassInfo() {
    static const rtl::ClassInfo info = rtl::ClassBuilder<TOpaque>("TOpaque", &rtl::TObject::StaticClassInfo()).Build();
    return info;
}

// DefaultFormatSettings is shared by the whole process, so a test that changes the separator would
// otherwise alter the numbers written by the tests after it.
class TextSerialization : public ::testing::Test {
protected:
    void SetUp() override {
        testing::RegisterTestClasses();
        saved_ = rtl::DefaultFormatSettings();
    }
    void TearDown() override { rtl::DefaultFormatSettings() = saved_; }

private:
    rtl::FormatSettings saved_;
};

// A quote inside a text is doubled, so it's becomes 'it''s'. The empty variant C is left out of
// the text and therefore stays empty when read back.
TEST_F(TextSerialization, IntegerQuotedTextAndEmptyVariant) {
    TTextRec rec;
    rec.a = 5;
    rec.b = "it's";
    EXPECT_EQ(Text(rec), "TTextRec={A=5 B='it''s'}");
    auto back = ParseAs<TTextRec>(Text(rec));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->a, 5);
    EXPECT_EQ(back->b, "it's");
    EXPECT_TRUE(back->c.IsEmpty());
}

// The expected text shows the writer's layout: properties in alphabetical order, collection items
// in their own braces before the collection's properties, string list lines quoted and parted by
// blanks. The unset variant and the null object are left out. The test sets no separator, so the
// commas come from the default settings.
TEST_F(TextSerialization, HolderWithNestedObjectsAndContainers) {
    TTextHolder h;
    h.SetStructureVersion(3);
    h.amount = 1.5;
    // Currency counts ten-thousandths, so raw 125000 is written as 12,5.
    h.money = rtl::Currency::FromRaw(125000);
    h.ok = true;
    h.wide = "два слова";
    h.rec->a = 7;
    h.lines->Add("it's");
    h.lines->Add("ё");
    auto& item = dynamic_cast<TItem&>(h.items->Add());
    item.name = "a";
    item.qty = 1;
    h.items->tag = 2;
    const std::string expected =
        "TTextHolder={Amount=1,5 Items={{Name='a' Qty=1}Tag=2} Lines={'it''s' 'ё'} Money=12,5 Ok=True "
        "Rec={A=7 B=''} Wide='два слова' _StructureVersion=3}";
    EXPECT_EQ(Text(h), expected);

    auto back = ParseAs<TTextHolder>(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->StructureVersion(), 3);
    EXPECT_EQ(back->amount, 1.5);
    EXPECT_EQ(back->money.Raw(), 125000);
    EXPECT_TRUE(back->ok);
    // Quoted, a wide text comes back whole (the original cut it at the
    // blank and took the second word for a property name).
    EXPECT_EQ(back->wide, "два слова");
    EXPECT_EQ(back->rec->a, 7);
    EXPECT_EQ(back->lines->Lines(), h.lines->Lines());
    ASSERT_EQ(back->items->Count(), 1);
    EXPECT_EQ(dynamic_cast<TItem&>(back->items->Item(0)).qty, 1);
    EXPECT_EQ(back->items->tag, 2);
    EXPECT_FALSE(back->none);
}

// Reads the stream directly instead of through Text, which would convert the bytes: the letter
// must be the single byte C6, not its two UTF-8 bytes.
TEST_F(TextSerialization, TextOnTheStreamIsCodePage1251) {
    TTextRec rec;
    rec.b = "Ж";
    rtl::TMemoryStream s;
    SerializeObject(rec, s);
    EXPECT_EQ(s.Data(), std::string("TTextRec={A=0 B='\xC6'}"));
}

TEST_F(TextSerialization, DateVariantKeepsItsMilliseconds) {
    TTextRec rec;
    // Written as @ and 17 digits without separators: 2024 03 05 14 07 09 and the milliseconds 123.
    rec.c = rtl::Variant(rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 123));
    EXPECT_EQ(Text(rec), "TTextRec={A=0 B='' C=@20240305140709123}");
    auto back = ParseAs<TTextRec>(Text(rec));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->c.VType(), rtl::varDate);
    EXPECT_EQ(rtl::DecodeTime(back->c.DateValue()).msec, 123);
    EXPECT_EQ(rtl::DecodeDate(back->c.DateValue()).day, 5);
}

TEST_F(TextSerialization, FloatsReadWithEitherDecimalSeparator) {
    // Reading must give the same values whichever separator the text and the settings use.
    // moneyRaw is in ten-thousandths, so 2,5 is 25000 and -0,0001 is -1.
    struct Row {
        const char* name;
        const char* localSeparator;
        const char* text;
        double amount;
        std::int64_t moneyRaw;
    };
    const Row rows[] = {
        {"comma written, comma here", ",", "TTextHolder={Amount=1,25 Money=2,5}", 1.25, 25000},
        {"point written, comma here", ",", "TTextHolder={Amount=1.25 Money=2.5}", 1.25, 25000},
        {"comma written, point here", ".", "TTextHolder={Amount=1,25 Money=2,5}", 1.25, 25000},
        {"point written, point here", ".", "TTextHolder={Amount=1.25 Money=2.5}", 1.25, 25000},
        {"negative with exponent", ",", "TTextHolder={Amount=-1,5E-7 Money=-0,0001}", -1.5e-7, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::DefaultFormatSettings().decimalSeparator = row.localSeparator;
        auto back = ParseAs<TTextHolder>(row.text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->amount, row.amount);
        EXPECT_EQ(back->money.Raw(), row.moneyRaw);
    }
    // Writing, unlike reading, follows the setting. The blank after the number in the search text
    // rules out further digits such as 0.50.
    rtl::DefaultFormatSettings().decimalSeparator = ".";
    TTextHolder h;
    h.amount = 0.5;
    EXPECT_NE(Text(h).find("Amount=0.5 "), std::string::npos);
}

TEST_F(TextSerialization, ReaderRules) {
    struct Row {
        const char* name;
        const char* text;
        std::int32_t a;
        const char* b;
    };
    // Unknown properties must be skipped as a whole, nested groups included, and a brace or
    // parenthesis inside quotes must not end the group. In these rows a known property after the
    // skipped one shows that reading resumed in the right place.
    const Row rows[] = {
        {"blank after = is skipped", "TTextRec={A= 5 B= 'x'}", 5, "x"},
        {"blanks around the braces", "  TTextRec = { A=5 } ", 5, ""},
        {"unknown properties are dropped", "TTextRec={Zzz=5 A=1 Qqq={x=1 y='}'} Www='a b' B='k'}", 1, "k"},
        {"a group in parentheses is skipped", "TTextRec={A=1 X=(a(b)')'c) B='z'}", 1, "z"},
        {"user data group with a quoted brace", "TTextRec={A=2 Rows=((1,'}') (2)) B='y'}", 2, "y"},
        {"class name in any case", "ttextrec={a=3}", 3, ""},
        {"value ends at the brace", "TTextRec={B='q'A=4}", 4, "q"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TTextRec> back;
        // Caught per row, so one failing text is reported under its name and the remaining rows
        // still run.
        try {
            back = ParseAs<TTextRec>(row.text);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ASSERT_TRUE(back);
        EXPECT_EQ(back->a, row.a);
        EXPECT_EQ(back->b, row.b);
    }
}

TEST_F(TextSerialization, ObjectPropertyHoldingNoObject) {
    TTextHolder h;
    EXPECT_EQ(Text(h).find("None="), std::string::npos);
    // The holder has no object for None, so its group is skipped instead of creating one. The
    // quoted brace must not end the group early, or Ok would not be read.
    auto back = ParseAs<TTextHolder>("TTextHolder={None={A=5 B='}'} Ok=True}");
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->none);
    EXPECT_TRUE(back->ok);
}

TEST_F(TextSerialization, ObjectLists) {
    // The bar marks the end of the items and is written even for an empty list.
    TAutoFreeSerializableObjectList empty;
    EXPECT_EQ(Text(empty), "TAutoFreeSerializableObjectList={|}");

    TSerializableObjectList list;
    auto r1 = std::make_unique<TTextRec>();
    r1->a = 1;
    list.Add(std::move(r1));
    list.Add(std::make_unique<TItems>());
    const std::string text = Text(list);
    EXPECT_EQ(text, "TSerializableObjectList={TTextRec={A=1 B=''} TItems={Tag=0}|}");
    auto back = ParseAs<TSerializableObjectList>(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), 2);
    // Items come back as the classes named in the text, in the same order, so the casts by index
    // tell them apart.
    EXPECT_EQ(dynamic_cast<TTextRec*>(back->Items(0))->a, 1);
    EXPECT_NE(dynamic_cast<TItems*>(back->Items(1)), nullptr);

    auto autoFree = ParseAs<TAutoFreeSerializableObjectList>("TAutoFreeSerializableObjectList={TTextRec={}|}");
    ASSERT_TRUE(autoFree);
    EXPECT_TRUE(autoFree->OwnsObjects());
    EXPECT_EQ(autoFree->Count(), 1);

    EXPECT_EQ(ErrorOf("TSerializableObjectList={TNope={}|}"), "Класс TNope не найден");
}

TEST_F(TextSerialization, FactoryMakesTheInstances) {
    int calls = 0;
    // The factory is asked for the class named in the text, compared by address of its class
    // information. The text is then read into the returned object: A is set to 9, while B, which
    // the text does not mention, keeps the factory's value.
    auto back = Parse("TTextRec={A=9}", [&](const rtl::ClassInfo& cls) -> std::unique_ptr<rtl::TObject> {
        ++calls;
        EXPECT_EQ(&cls, &TTextRec::StaticClassInfo());
        auto r = std::make_unique<TTextRec>();
        r->b = "from factory";
        return r;
    });
    EXPECT_EQ(calls, 1);
    auto* rec = dynamic_cast<TTextRec*>(back.get());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->a, 9);
    EXPECT_EQ(rec->b, "from factory");
}

TEST_F(TextSerialization, ObjectWithoutRttiIsRefused) {
    TOpaque opaque;
    rtl::TMemoryStream s;
    try {
        SerializeObject(opaque, s);
        ADD_FAILURE() << "no error";
    } catch (const ESerializationError& e) {
        EXPECT_STREQ(e.what(), "Can not serialize object: there is no RTTI in it");
    }
    // A null object is no error: nothing is written, not even the name passed with it.
    SerializeObject(nullptr, s, "X");
    EXPECT_EQ(s.Size(), 0);
}

TEST_F(TextSerialization, WriteVariantForms) {
    struct Row {
        const char* name;
        rtl::Variant value;
        const char* text;
    };
    // Empty and null share the form NULL, so the text does not tell them apart. Strings are quoted
    // with inner quotes doubled, and a date keeps its milliseconds as the last three digits.
    const Row rows[] = {
        {"empty", rtl::Variant(), "NULL"},
        {"null", rtl::Variant::Null(), "NULL"},
        {"text", rtl::Variant("a'b"), "'a''b'"},
        {"wide text", rtl::Variant::WideStr("a b"), "'a b'"},
        {"integer", rtl::Variant(-12), "-12"},
        {"boolean", rtl::Variant(false), "False"},
        {"date", rtl::Variant(rtl::EncodeDateTime(1999, 12, 31, 23, 59, 59, 999)), "@19991231235959999"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream s;
        WriteVariant(s, row.value);
        EXPECT_EQ(s.Data(), row.text);
    }
}

TEST_F(TextSerialization, UnquotedVariantValues) {
    struct Row {
        const char* text;
        rtl::TVarType kind;
        rtl::Variant value;
    };
    // The look of the text chooses the kind: 12 fits 32 bits, 3000000000 is above 2147483647 and
    // becomes 64-bit, and a separator or an exponent gives a double. NULL is accepted in either
    // letter case.
    const Row rows[] = {
        {"12", rtl::varInteger, rtl::Variant(12)},
        {"-3", rtl::varInteger, rtl::Variant(-3)},
        {"3000000000", rtl::varInt64, rtl::Variant(3000000000LL)},
        {"1,5", rtl::varDouble, rtl::Variant(1.5)},
        {"1.5", rtl::varDouble, rtl::Variant(1.5)},
        {"1E20", rtl::varDouble, rtl::Variant(1e20)},
        {"NULL", rtl::varNull, rtl::Variant::Null()},
        {"null", rtl::varNull, rtl::Variant::Null()},
        {"True", rtl::varBoolean, rtl::Variant(true)},
        {"@20000101000000000", rtl::varDate, rtl::Variant(rtl::EncodeDate(2000, 1, 1))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const rtl::Variant v = NonStringVariantFromString(row.text);
        EXPECT_EQ(v.VType(), row.kind);
        // For null the kind check above is enough, so the values are not compared.
        if (!row.value.IsNull()) {
            EXPECT_TRUE(v == row.value);
        }
    }
    for (const char* bad : {"abc", "-", "@2024", "@2024133100000000"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(NonStringVariantFromString(bad), rtl::Exception);
    }
    // The quotes carry the type: 12 without them is an integer, '12' stays a string.
    auto back = ParseAs<TTextRec>("TTextRec={C=12 B='x'}");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->c.VType(), rtl::varInteger);
    back = ParseAs<TTextRec>("TTextRec={C='12'}");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->c.VType(), rtl::varString);
}

// Nested(2) gives TSerializableObjectList={TSerializableObjectList={|}|}: lists can hold lists, so
// any depth can be built from one class.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "TSerializableObjectList={";
    for (int i = 0; i < depth; ++i) s += "|}";
    return s;
}

TEST_F(TextSerialization, MalformedInputRaisesSerializationError) {
    const std::string format = "Неправильный формат данных";
    struct Row {
        const char* name;
        std::string text;
        std::string message;
    };
    // Messages are matched as a part of the error text. Cuts and wrong punctuation share the
    // general format message, while an unknown class, a bad value and too deep nesting have their
    // own.
    const Row rows[] = {
        {"empty", "", format},
        {"blanks only", "   \n", format},
        {"name only", "TTextRec", format},
        {"no brace", "TTextRec=", format},
        {"square bracket", "TTextRec=[A=1]", format},
        {"open brace only", "TTextRec={", format},
        {"name without =", "TTextRec={A", format},
        {"blank before =", "TTextRec={A =5}", format},
        {"value at the end", "TTextRec={A=5", format},
        {"open quoted text", "TTextRec={B='abc", format},
        {"open skipped group", "TTextRec={X={{}", format},
        {"open parentheses", "TTextRec={X=(()", format},
        {"list without its bar", "TSerializableObjectList={TTextRec={A=1}", format},
        {"unknown class", "TNope={}", "Класс TNope не найден"},
        {"text for an integer", "TTextRec={A=abc}", "Could not convert"},
        {"bad date", "TTextRec={C=@2024}", "not a valid date"},
        {"nesting beyond the limit", Nested(kMaxTextNesting + 1), "nested deeper than"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(ErrorOf(row.text).find(row.message), std::string::npos) << ErrorOf(row.text);
    }
    // The limit itself must still parse; together with the row one level deeper this pins the
    // boundary.
    EXPECT_NO_THROW(Parse(Nested(kMaxTextNesting)));
}

TEST_F(TextSerialization, EveryPrefixOfAValidTextFailsCleanly) {
    // The object is filled so that the text holds a quoted blank, a string list, a collection item
    // and an unquoted number, giving cuts inside each form.
    TTextHolder h;
    h.wide = "w x";
    h.lines->Add("l");
    h.items->Add();
    h.when = rtl::Variant(2.5);
    const std::string text = Text(h);
    // The closing brace is the last character, so each shorter prefix, from the empty one on, is
    // incomplete and must raise the serializer's own error.
    for (size_t n = 0; n < text.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_THROW(Parse(text.substr(0, n)), ESerializationError);
    }
    EXPECT_NO_THROW(Parse(text));
}

}  // namespace
}  // namespace core
