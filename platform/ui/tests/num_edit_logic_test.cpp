// The numeric touch edit's rules: key sequences from an empty field give a
// text, a value and the notifications that fired; SetValue and Clear.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/ui/num_edit_logic.h"

namespace {

using ui::TNumEditLogic;

// Counts the notifications of one logic.
struct Probe {
    // The counts start when the probe is attached, so attaching it after some keys leaves those
    // keys out.
    int changes = 0, valueChanges = 0, beeps = 0;
    // The handlers hold the address of this probe, so it must not be copied or moved, and the
    // logic must not fire after the probe is gone.
    explicit Probe(TNumEditLogic& e)
    {
        e.OnChange = [this] { ++changes; };
        e.OnValueChange = [this] { ++valueChanges; };
        e.OnBeep = [this] { ++beeps; };
    }
};

// "b" is Backspace, "d" Delete; every other character is typed.
void Type(TNumEditLogic& e, const std::string& keys)
{
    // Because of the two command letters, neither b nor d can be given here as a typed character;
    // the tests for letters use a and x.
    for (char c : keys) {
        if (c == 'b')
            e.KeyDown(TNumEditLogic::Key::Backspace, false);
        else if (c == 'd')
            e.KeyDown(TNumEditLogic::Key::Delete, false);
        else
            e.KeyPress(c);
    }
}

TEST(NumEditLogic, KeySequences)
{
    // decimalPos is the place of the separator counted from 1, with 0 for none: "0,05" gives 2 and
    // "-12,00" gives 4. Minus on a number writes the text anew with all fraction digits, so "12,"
    // becomes "-12,00". Of the refused keys, only the digit beyond the integer limit beeps.
    struct Row {
        const char* name;
        std::string keys;
        int fractionDigits, integerDigits;
        bool positiveOnly;
        std::string text;
        long double value;
        int decimalPos, beeps;
    } rows[] = {
        {"a leading zero replaced", "05", 2, 18, false, "5", 5, 0, 0},
        {"zero after the separator kept", "0,05", 2, 18, false, "0,05", 0.05L, 2, 0},
        {"point typed as the separator", "1.5", 2, 18, false, "1,5", 1.5L, 2, 0},
        {"third fraction digit refused silently", "1,257", 2, 18, false, "1,25", 1.25L, 2, 0},
        {"fourth integer digit beeps", "-1234", 2, 3, false, "-123", -123, 0, 1},
        {"separator on an empty field", ",", 2, 18, false, "", 0, 0, 0},
        {"separator after a lone minus", "-,", 2, 18, false, "-", 0, 0, 0},
        {"a second separator", "1,2,3", 2, 18, false, "1,23", 1.23L, 2, 0},
        {"no separator without fraction digits", "1,2", 0, 18, false, "12", 12, 0, 0},
        {"minus on an empty field", "-", 2, 18, false, "-", 0, 0, 0},
        {"minus refused when positive only", "-5", 2, 18, true, "5", 5, 0, 0},
        {"minus negates a half-typed number", "12,-", 2, 18, false, "-12,00", -12, 4, 0},
        {"minus on a lone minus negates 0", "--", 2, 18, false, "0,00", 0, 2, 0},
        {"backspace removes the separator", "12,b", 2, 18, false, "12", 12, 0, 0},
        {"backspace on one character", "7b", 2, 18, false, "", 0, 0, 0},
        {"backspace to a lone minus", "-7b", 2, 18, false, "-", 0, 0, 0},
        {"backspace in the fraction", "1,25b", 2, 18, false, "1,2", 1.2L, 2, 0},
        {"backspace on empty", "b", 2, 18, false, "", 0, 0, 0},
        {"delete clears", "12,5d", 2, 18, false, "", 0, 0, 0},
        {"letters are no keys", "1a2", 2, 18, false, "12", 12, 0, 0},
        {"zero after a fraction digit", "1,20", 2, 18, false, "1,20", 1.2L, 2, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TNumEditLogic e(',');
        // The limits are set before any key is typed, because they decide which keys are taken.
        e.FractionDigits = r.fractionDigits;
        e.IntegerDigits = r.integerDigits;
        e.PositiveOnly = r.positiveOnly;
        Probe probe(e);
        Type(e, r.keys);
        EXPECT_EQ(e.Text(), r.text);
        // Most decimal fractions have no exact binary form, so the value is compared within a
        // small tolerance.
        EXPECT_NEAR(static_cast<double>(e.Value()), static_cast<double>(r.value), 1e-12);
        EXPECT_EQ(e.DecimalPos(), r.decimalPos);
        EXPECT_EQ(probe.beeps, r.beeps);
    }
}

TEST(NumEditLogic, NotificationsOfOneKey)
{
    // From a text set up by the first keys, the last key alone.
    struct Row {
        // The two notifications are separate: adding a zero to "1,2" changes the text but not the
        // value, so only the first fires. A refused key fires neither.
        const char* name;
        std::string before, key;
        int changes, valueChanges;
    } rows[] = {
        {"digit that changes the value", "1", "2", 1, 1},
        {"zero after a lone zero", "0", "0", 1, 0},
        {"zero after a fraction digit", "1,2", "0", 1, 0},
        {"separator", "12", ",", 1, 0},
        {"backspace on one digit", "7", "b", 1, 1},
        {"backspace of the separator", "12,", "b", 1, 0},
        {"delete on a text", "5", "d", 1, 1},
        {"delete on an empty field", "", "d", 0, 0},
        {"refused fraction digit", "1,25", "9", 0, 0},
        {"minus on an empty field", "", "-", 1, 0},
        {"minus on a lone minus", "-", "-", 0, 0},
        {"minus on a number", "5", "-", 1, 1},
        {"letter", "5", "x", 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TNumEditLogic e(',');
        Type(e, r.before);
        // Attached only after the first keys, so the counts belong to the last key alone.
        Probe probe(e);
        Type(e, r.key);
        EXPECT_EQ(probe.changes, r.changes);
        EXPECT_EQ(probe.valueChanges, r.valueChanges);
    }
}

TEST(NumEditLogic, SetValueAndClear)
{
    // Two fraction digits apply by default, so 12.3456 gives "12,35". The sign follows the rounded
    // value: -0.001 rounds to zero and is shown without a minus. Dropping the trailing zeros also
    // drops a separator with nothing behind it.
    struct Row {
        const char* name;
        long double value;
        bool truncate;
        std::string text;
        int decimalPos;
    } rows[] = {
        {"2.5 truncated", 2.5L, true, "2,5", 2},
        {"3 truncated drops the separator", 3, true, "3", 0},
        {"2.5 kept", 2.5L, false, "2,50", 2},
        {"3 kept", 3, false, "3,00", 2},
        {"rounded to the fraction digits", 12.3456L, false, "12,35", 3},
        {"negative", -0.5L, false, "-0,50", 3},
        {"negative zero shown without a sign", -0.001L, false, "0,00", 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TNumEditLogic e(',');
        // Must come before SetValue, which writes the text with the setting in force at that
        // moment.
        e.TruncateTrailingZeros = r.truncate;
        e.SetValue(r.value);
        EXPECT_EQ(e.Text(), r.text);
        EXPECT_EQ(e.DecimalPos(), r.decimalPos);
        e.CheckInvariants();
    }

    TNumEditLogic e(',');
    Probe probe(e);
    e.SetValue(7);
    EXPECT_EQ(probe.changes, 1);
    EXPECT_EQ(probe.valueChanges, 1);
    e.SetValue(7);
    EXPECT_EQ(probe.valueChanges, 1) << "the value it holds fires nothing";
    EXPECT_EQ(probe.changes, 1);
    EXPECT_EQ(e.IntegerValue(), 7);

    // A field showing zero with decimals: Clear tells the text changed only.
    TNumEditLogic zero(',');
    // An empty field already counts as 0, yet setting 0 still has to write the text.
    zero.SetValue(0);
    EXPECT_EQ(zero.Text(), "0,00");
    Probe z(zero);
    // The text goes from "0,00" to nothing while the value stays 0, so only the text notification
    // may fire.
    zero.Clear();
    EXPECT_EQ(z.changes, 1);
    EXPECT_EQ(z.valueChanges, 0);
    zero.Clear();
    EXPECT_EQ(z.changes, 1) << "clearing an empty field fires nothing";

    TNumEditLogic big(',');
    // Rounding down would give -8 here; a positive value could not tell the two apart.
    big.SetValue(-7.9L);
    EXPECT_EQ(big.IntegerValue(), -7) << "truncated toward zero";
}

TEST(NumEditLogic, ValidatorRefusesADigit)
{
    // The validator is given the value the field would have, 60 after the second key, before
    // anything is stored. Its exception passes through KeyPress to the caller, and text and value
    // stay at 6.
    TNumEditLogic e(',');
    e.OnValueValidate = [](long double v) {
        if (v > 50) throw std::runtime_error("too much");
    };
    Type(e, "6");
    EXPECT_THROW(e.KeyPress('0'), std::runtime_error);
    EXPECT_EQ(e.Text(), "6") << "the field is left as it was";
    EXPECT_EQ(e.Value(), 6);
    // The field can still be used after the refusal: Backspace removes the 6, and 4 and then 40
    // are within the limit.
    Type(e, "b40");
    EXPECT_EQ(e.Text(), "40");
}

TEST(NumEditLogic, ReadOnlyIgnoresKeysAndAdoptTakesOutsideTexts)
{
    TNumEditLogic e(',');
    e.ReadOnly = true;
    Type(e, "12");
    EXPECT_TRUE(e.IsEmpty());

    // A text from outside is taken whole or not at all: "1a" leaves the field empty, whereas typed
    // keys skip just the letter. A point is turned into the field's own separator, and a lone
    // minus is kept as the start of a number.
    struct Row {
        const char* name;
        std::string given, text;
        long double value;
        int decimalPos;
    } rows[] = {
        {"a number", "12,5", "12,5", 12.5L, 3}, {"the other separator", "12.5", "12,5", 12.5L, 3},
        {"not a number", "1a", "", 0, 0},       {"two separators", "1,2,3", "", 0, 0},
        {"separator first", ",5", "", 0, 0},    {"minus inside", "1-2", "", 0, 0},
        {"lone minus", "-", "-", 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TNumEditLogic a(',');
        a.Adopt(r.given);
        EXPECT_EQ(a.Text(), r.text);
        // An exact comparison works here because 12.5 and the whole numbers have exact binary
        // forms.
        EXPECT_EQ(a.Value(), r.value);
        EXPECT_EQ(a.DecimalPos(), r.decimalPos);
        a.CheckInvariants();
    }
}

}  // namespace
