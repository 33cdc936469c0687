// The input dialogs' logic: the layout by the parts' sizes, the two
// validators in their order, the length limit and the PIN keys.
#include "station/cards/card_input_dialogs.h"

#include <gtest/gtest.h>

#include "station/cards/card_pin_request.h"

namespace station {
namespace {

TEST(InputDialogLayout, PartsAreCentredTenPixelsApart)
{
    // In order: prompt 100 by 15, edit 200 by 24, buttons 75 by 25. The edit is the widest part,
    // so the client width is 200 plus 10 on each side.
    TInputDialogSizes s{100, 15, 200, 24, 75, 25};
    const struct {
        const char* name;
        bool cancel;
        // With integer division OK alone stands at 72. Two buttons with their gap take 75 + 5 + 75
        // = 155, which puts OK at 32 and Cancel at 112. Without a Cancel button its left stays 0.
        int okLeft, cancelLeft;
    } rows[] = {
        {"OK alone is centred", false, (220 - 75) / 2, 0},
        {"both buttons centred with 5 between", true, (220 - 155) / 2, (220 - 155) / 2 + 80},
    };
    for (const auto& row : rows) {
        const TInputDialogLayout l = LayOutInputDialog(s, row.cancel);
        EXPECT_EQ(l.clientWidth, 220) << row.name;
        // The three part heights plus four gaps of 10, 104 in all. The tops follow from the same
        // sums: 10 for the prompt, 10 + 15 + 10 = 35 for the edit, 35 + 24 + 10 = 69 for the
        // buttons.
        EXPECT_EQ(l.clientHeight, 15 + 24 + 25 + 40) << row.name;
        EXPECT_EQ(l.prompt.left, 60) << row.name;
        EXPECT_EQ(l.prompt.top, 10) << row.name;
        EXPECT_EQ(l.edit.left, 10) << row.name;
        EXPECT_EQ(l.edit.top, 35) << row.name;
        EXPECT_EQ(l.ok.top, 69) << row.name;
        EXPECT_EQ(l.ok.left, row.okLeft) << row.name;
        EXPECT_EQ(l.cancel.left, row.cancelLeft) << row.name;
    }
    // Here the prompt is the widest part: 300 + 20 = 320, and the edit is centred in that at (320
    // - 200) / 2 = 60.
    const TInputDialogLayout wide = LayOutInputDialog({300, 15, 200, 24, 75, 25}, false);
    EXPECT_EQ(wide.clientWidth, 320) << "a long prompt widens the dialog";
    EXPECT_EQ(wide.edit.left, 60);
}

TEST(InputStringDialogLogic, ValidatorsInTheirOrder)
{
    TInputStringDialogLogic d;
    // Notes which validators ran and in what order. A refusal by the first must keep the second
    // from being asked.
    std::vector<std::string> asked;
    // Writes its message even when it accepts, as the caller's validator does too. The row where
    // both accept expects an empty error, so PressOk must not pass on the message of a validator
    // that agreed.
    d.ownValidator = [&](const std::string& t, std::string& m) {
        asked.push_back("own");
        m = "Пусто";
        return !t.empty();
    };
    d.callerValidator = [&](const std::string& t, std::string& m) {
        asked.push_back("caller");
        m = "Только цифры";
        return t.find_first_not_of("0123456789") == std::string::npos;
    };
    const struct {
        const char* name;
        const char* text;
        bool close;
        const char* error;
        std::vector<std::string> asked;
    } rows[] = {
        {"the own validator refuses first", "", false, "Пусто", {"own"}},
        {"then the caller's", "12a", false, "Только цифры", {"own", "caller"}},
        {"both accept", "123", true, "", {"own", "caller"}},
    };
    for (const auto& row : rows) {
        // The list is shared by all rows through the lambdas' captures, so each row starts it
        // afresh.
        asked.clear();
        const auto r = d.PressOk(row.text);
        EXPECT_EQ(r.close, row.close) << row.name;
        EXPECT_EQ(r.error, row.error) << row.name;
        EXPECT_EQ(asked, row.asked) << row.name;
    }
    TInputStringDialogLogic none;
    EXPECT_TRUE(none.PressOk("").close) << "without validators OK closes";
    EXPECT_FALSE(TInputStringDialogLogic::MayClose(false));
    none.maxLength = 3;
    // Each of these letters takes two bytes in UTF-8. A limit counted in bytes would cut the
    // second letter in half; counted in characters it keeps "Пет", which is six bytes.
    EXPECT_EQ(none.Limit("Петров"), "Пет") << "whole characters";
    EXPECT_EQ(none.Limit("ab"), "ab");
}

TEST(PinEntryLogic, KeysAndResult)
{
    TPinEntryLogic pin(true);
    // Text left over from before, which Show must remove.
    pin.SetText("99");
    pin.Show();
    EXPECT_EQ(pin.Text(), "") << "emptied on show";
    // "x" is not a key of the pad and is dropped, leaving 123.
    for (const char* k : {"1", "2", "x", "3"}) pin.PressKey(k);
    EXPECT_EQ(pin.Text(), "123");
    pin.PressKey("Del");
    EXPECT_EQ(pin.Text(), "") << "Del clears the whole edit";
    pin.SetText(" 4711 ");
    // Starts with a value so that both outcomes are visible: accepting replaces it with the entry,
    // trimmed of blanks, and cancelling empties it instead of leaving the old PIN.
    std::string out = "old";
    EXPECT_TRUE(pin.Result(true, out));
    EXPECT_EQ(out, "4711");
    EXPECT_FALSE(pin.Result(false, out));
    EXPECT_EQ(out, "");
}

TEST(TerminalPin, TheWorkplacesPromptElseThePlainOne)
{
    // Each form answers with its own digit, so the PIN that comes back tells which form was asked.
    struct TForm final : ICardTermPinPrompt {
        explicit TForm(std::string a) : answer(std::move(a)) {}
        bool AskTerminalPin(const std::string&, std::string& pin) override
        {
            pin = answer;
            return true;
        }
        std::string answer;
    } plain("1"), touch("3"), keypad("2");
    std::string pin;
    // Has to run before anything is registered, since a plain form would answer for every
    // workplace without its own.
    EXPECT_FALSE(AskTerminalPin(TPinWorkplace::Touch, "", pin)) << "no prompt at all";
    SetTerminalPinForm(TPinWorkplace::Plain, &plain);
    SetTerminalPinForm(TPinWorkplace::Touch, &touch);
    const struct {
        const char* name;
        TPinWorkplace workplace;
        const char* pin;
    } rows[] = {
        {"the plain form", TPinWorkplace::Plain, "1"},
        {"the touch form", TPinWorkplace::Touch, "3"},
        {"a workplace without its own falls back to the plain form", TPinWorkplace::SelfService, "1"},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(AskTerminalPin(row.workplace, "", pin)) << row.name;
        EXPECT_EQ(pin, row.pin) << row.name;
    }
    // The card-operations terminal's keypad is its registered prompt.
    SetCardTermPinPrompt(&keypad);
    // Both pairs of functions work on one slot: the keypad set through SetCardTermPinPrompt is
    // read here through TerminalPinForm, and below it is cleared through SetTerminalPinForm and
    // seen as null through CardTermPinPrompt.
    EXPECT_EQ(TerminalPinForm(TPinWorkplace::CardTerminal), &keypad);
    // The plain form is still registered, yet the keypad answers: once set, it goes before the
    // form of the workplace that was asked for.
    EXPECT_TRUE(AskTerminalPin(TPinWorkplace::Plain, "", pin));
    EXPECT_EQ(pin, "2") << "its window is up: it answers";
    SetTerminalPinForm(TPinWorkplace::CardTerminal, nullptr);
    EXPECT_EQ(CardTermPinPrompt(), nullptr);
    // The registrations are pointers to objects local to this test, so they are withdrawn before
    // those objects are destroyed.
    SetTerminalPinForm(TPinWorkplace::Plain, nullptr);
    SetTerminalPinForm(TPinWorkplace::Touch, nullptr);
}

}  // namespace
}  // namespace station
