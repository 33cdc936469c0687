#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "warehouse/shell/base_forms.h"

namespace warehouse {
namespace {

TEST(TransientMessage, ColoursOfTheKinds)
{
    struct Case {
        int kind;
        TTransientColours colours;
    };
    const Case cases[] = {
        {0, {clMaroon, clRed, clYellow}},
        {1, {clGray, clBtnFace, clBlack}},
        {2, {clBlue, clYellow, clBlack}},
        {3, {clMaroon, clRed, clYellow}},
        {-1, {clMaroon, clRed, clYellow}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransientColours(c.kind), c.colours) << "kind " << c.kind;
}

TEST(TransientMessage, WidensForALongText)
{
    EXPECT_EQ(TransientClientWidth(300, 280, 500, 4, 1280), 516) << "text and four blanks";
    EXPECT_EQ(TransientClientWidth(300, 280, 280, 4, 1280), 300) << "as wide as the label: unchanged";
    EXPECT_EQ(TransientClientWidth(300, 280, 100, 4, 1280), 300) << "narrow: unchanged";
    EXPECT_EQ(TransientClientWidth(300, 280, 3000, 4, 1280), 1280) << "no wider than the screen";
    EXPECT_EQ(TransientClientWidth(300, 280, 3000, 4, 0), 3016) << "without a screen: no limit";
}

TConfirmHintLayout Designed()
{
    TConfirmHintLayout l;
    l.formWidth = 400;
    l.formHeight = 160;
    l.messagePanelHeight = 60;
    l.hintPanelHeight = 50;
    l.messageLabel = {12, 12, 200, 16};
    l.hintLabel = {12, 8, 200, 16};
    l.yes = {100, 8, 90, 27};
    l.no = {200, 8, 90, 27};
    return l;
}

TEST(ConfirmAndHint, LayoutRules)
{
    struct Case {
        const char* name;
        TControlBox messageLabel, hintLabel;
        int formWidth, formHeight, messagePanel, hintPanel, yesLeft, noLeft;
    };
    const Case cases[] = {
        {"short texts: as designed, buttons centred", {12, 12, 200, 16}, {12, 8, 200, 16}, 400, 160, 60, 50, 105,
         205},
        {"a wide message widens the form", {12, 12, 600, 16}, {12, 8, 200, 16}, 624, 160, 60, 50, 217, 317},
        {"a high message grows its panel and the form", {12, 12, 200, 100}, {12, 8, 200, 16}, 400, 224, 124, 50, 105,
         205},
        {"a wide and high hint", {12, 12, 200, 16}, {20, 8, 500, 60}, 540, 186, 60, 76, 175, 275},
        {"both high", {12, 12, 200, 40}, {12, 8, 200, 40}, 400, 170, 64, 56, 105, 205},
        {"an odd width rounds toward zero", {12, 12, 377, 16}, {12, 8, 200, 16}, 401, 160, 60, 50, 105, 205},
    };
    for (const Case& c : cases) {
        TConfirmHintLayout l = Designed();
        l.messageLabel = c.messageLabel;
        l.hintLabel = c.hintLabel;
        FitMessage(l);
        FitHint(l);
        CentreButtons(l);
        EXPECT_EQ(l.formWidth, c.formWidth) << c.name;
        EXPECT_EQ(l.formHeight, c.formHeight) << c.name;
        EXPECT_EQ(l.messagePanelHeight, c.messagePanel) << c.name;
        EXPECT_EQ(l.hintPanelHeight, c.hintPanel) << c.name;
        EXPECT_EQ(l.yes.left, c.yesLeft) << c.name;
        EXPECT_EQ(l.no.left, c.noLeft) << c.name;
    }
    TConfirmHintLayout narrow = Designed();
    narrow.formWidth = 101;
    CentreButtons(narrow);
    EXPECT_EQ(narrow.yes.left, -44) << "-89 / 2 toward zero, not -45";
    EXPECT_EQ(narrow.no.left, 56);
}

TEST(DebugWindow, TakesMessagesForABuildNumberOnly)
{
    EXPECT_FALSE(DebugWindowEnabled(0));
    EXPECT_TRUE(DebugWindowEnabled(1));
    EXPECT_TRUE(DebugWindowEnabled(65535));
}

struct Printer final : ISplashPrinter {
    void Print(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

TEST(Splash, PrintsOnlyWhileASplashIsRegistered)
{
    EXPECT_EQ(SplashVersionText("2.4.1.17"), "Версия 2.4.1.17");
    PrintOnSplash("до заставки");
    Printer printer;
    EXPECT_EQ(SetSplashPrinter(&printer), nullptr);
    EXPECT_TRUE(SplashExists());
    PrintOnSplash("Авторизация доступа");
    PrintOnSplash("Инициализация приложения");
    EXPECT_EQ(SetSplashPrinter(nullptr), &printer);
    PrintOnSplash("после заставки");
    EXPECT_FALSE(SplashExists());
    EXPECT_EQ(printer.texts, (std::vector<std::string>{"Авторизация доступа", "Инициализация приложения"}));
}

}  // namespace
}  // namespace warehouse
