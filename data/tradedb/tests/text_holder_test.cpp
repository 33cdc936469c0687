// The text holder: its text and lines, the stored forms it writes and
// reads, and a malformed-input table for the Data block reader.
#include "data/tradedb/text_holder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace data::tradedb {
namespace {

using Lines = std::vector<std::string>;

// Builds a string byte by byte, so zero bytes are kept; a plain C string literal would end at the
// first one. Values above 0x7F are cast to char and keep their bit pattern.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

TEST(TextHolder, TextAndLines)
{
    // A lone line is stored without a break, while from two lines on each one, the last included,
    // ends in CR LF. The text is also set on a second holder, which must give back the same text.
    const struct {
        const char* name;
        Lines lines;
        std::string text;
    } rows[] = {
        {"no lines", {}, ""},
        {"one line: no line break", {"SELECT 1"}, "SELECT 1"},
        {"two lines: each ended by CR LF", {"a", "b"}, "a\r\nb\r\n"},
        {"an empty line among others", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TTextHolder h;
        h.SetLines(row.lines);
        EXPECT_EQ(h.Text(), row.text);
        TTextHolder back;
        back.SetText(row.text);
        EXPECT_EQ(back.Text(), row.text);
    }
    // CR LF, a lone LF and a lone CR each end one line. A break at the very end adds no further
    // line, so "a\r\n" is one line and "\r\n" is one empty line, while an empty text has no lines
    // at all.
    const struct {
        const char* text;
        Lines lines;
    } splits[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r\n", {""}},
    };
    for (const auto& row : splits) {
        SCOPED_TRACE(row.text);
        TTextHolder h;
        h.SetText(row.text);
        EXPECT_EQ(h.Lines(), row.lines);
    }
    TTextHolder source, copy;
    source.SetLines({"x", "y"});
    // The old text is there to show that Assign replaces the content and does not append to it.
    copy.SetText("old");
    copy.Assign(source);
    EXPECT_EQ(copy.Lines(), (Lines{"x", "y"}));
}

TEST(TextHolder, StoredForms)
{
    // The form a holder was read from decides the form it writes: plain lines switch Encoded off,
    // a Data block leaves it on. A refused block leaves the holder empty, and an empty holder
    // writes neither form even though Encoded is still true.
    const struct {
        const char* name;
        TTextHolderForm read;  // the stored form the holder is read from
        bool encodedAfter;
        Lines lines;
        bool writesData, writesPlain;
    } rows[] = {
        {"an empty holder writes nothing and reads back empty", {}, true, {}, false, false},
        {"read from plain lines: writes plain lines again", {Lines{"a", "b"}, std::nullopt}, false, {"a", "b"}, false,
         true},
        {"read from a Data block: keeps writing Data", {std::nullopt, Bytes({0, 0xC4, 0xAE, 0xF9, 0x0C})}, true,
         {"ab"}, true, false},
        {"a Data block with a flipped bit: the text stays empty", {std::nullopt, Bytes({0, 0xC5, 0xAE, 0xF9, 0x0C})},
         true, {}, false, false},
        {"a Data block of three bytes: the text stays", {std::nullopt, Bytes({0, 0, 0})}, true, {}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TTextHolder h;
        EXPECT_TRUE(h.Encoded()) << "a new holder writes Data";
        h.Load(row.read);
        EXPECT_EQ(h.Encoded(), row.encodedAfter);
        EXPECT_EQ(h.Lines(), row.lines);
        const TTextHolderForm written = h.Store();
        EXPECT_EQ(written.data.has_value(), row.writesData);
        EXPECT_EQ(written.plainLines.has_value(), row.writesPlain);
        TTextHolder again;
        // Loading the written form into a new holder must give the same lines, also when nothing
        // was written.
        again.Load(written);
        EXPECT_EQ(again.Lines(), row.lines) << "what is written reads back";
    }
}

// The block of a known text, worked out apart from this code: the stored
// form of a holder must stay readable by every later build.
TEST(TextHolder, DataBlockLayout)
{
    TTextHolder h;
    h.SetText("ab");
    // Two characters make five bytes: one form byte, two bytes of scrambled text and a check value
    // of two bytes.
    EXPECT_EQ(h.WriteEncodedData(), Bytes({0, 0xC4, 0xAE, 0xF9, 0x0C}));
    // Each line ends in CR LF, the form Text gives for several lines, so the copy can be compared
    // with the text exactly. The Cyrillic line takes bytes outside ASCII through the scrambling.
    const std::string text = "UPDATE TradeConfig SET flags = 0\r\nОбновление\r\n";
    const std::string scrambled = ScrambleText(text);
    EXPECT_EQ(scrambled.size(), text.size());
    EXPECT_NE(scrambled, text);
    EXPECT_EQ(UnscrambleText(scrambled), text);
    // Equal characters at different places do not scramble alike.
    const std::string same = ScrambleText("aaaa");
    // Fails only when all four bytes are equal; two neighbours may still coincide.
    EXPECT_FALSE(same[0] == same[1] && same[1] == same[2] && same[2] == same[3]);
    TTextHolder copy;
    h.SetText(text);
    copy.ReadEncodedData(h.WriteEncodedData());
    EXPECT_EQ(copy.Text(), text);
}

TEST(TextHolder, MalformedDataBlocksLeaveTheTextAsItWas)
{
    TTextHolder good;
    good.SetText("SELECT 1\r\nSELECT 2\r\n");
    // The text has 20 bytes, so the block has 1 + 20 + 2 = 23.
    const std::string valid = good.WriteEncodedData();
    std::string flippedCheck = valid;
    flippedCheck.back() = static_cast<char>(flippedCheck.back() ^ 0x01);
    std::string flippedText = valid;
    // Index 0 is the form byte, so index 3 is the third byte of the scrambled text.
    flippedText[3] = static_cast<char>(flippedText[3] ^ 0x80);
    // Three bytes are just enough for a form byte and a check value with no text between them, and
    // that block is refused too. Cutting or adding a byte at the end shifts which two bytes stand
    // in the place of the check value.
    const struct {
        const char* name;
        std::string block;
    } rows[] = {
        {"empty", ""},
        {"the form byte alone", Bytes({0})},
        {"two bytes", Bytes({0, 0})},
        {"three bytes", Bytes({0, 0, 0})},
        {"another form byte", "\x01" + valid.substr(1)},
        {"a changed check value", flippedCheck},
        {"a changed text byte", flippedText},
        {"the last byte cut off", valid.substr(0, valid.size() - 1)},
        {"a byte added", valid + "x"},
        {"the check value alone", valid.substr(valid.size() - 2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The holder with a text shows that a refused block does not clear it, and the fresh one
        // shows that no partly read text gets in.
        TTextHolder h;
        h.SetText("kept");
        h.ReadEncodedData(row.block);
        EXPECT_EQ(h.Text(), "kept");
        TTextHolder fresh;
        fresh.ReadEncodedData(row.block);
        EXPECT_TRUE(fresh.Lines().empty());
    }
    // The untouched block must still read, otherwise a reader that refuses everything would pass
    // the rows above.
    TTextHolder h;
    h.ReadEncodedData(valid);
    EXPECT_EQ(h.Text(), "SELECT 1\r\nSELECT 2\r\n") << "and the valid block reads";
}

}  // namespace
}  // namespace data::tradedb
