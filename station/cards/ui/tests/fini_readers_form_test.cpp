// The card manager's shutdown wait window: the time left in Russian and the
// port that puts the window up and takes it down.
#include <gtest/gtest.h>

#include <QLabel>
#include <QtTest/QTest>

#include "station/cards/ui/fini_readers_form.h"

namespace station::ui {
namespace {

TEST(FiniReadersForm, TheTimeLeftInMinutesAndSecondsWithTheirEndings)
{
    // The table covers the edges of the wording. Anything under a second, negative values
    // included, reads as one second, and parts of a second are cut: 1999 gives 1. 11 and 14 take
    // the plural ending although 1 and 4 do not, while 21 and 22 follow 1 and 2. Whole minutes
    // leave the seconds out but keep the trailing space.
    const struct {
        std::int32_t ms;
        const char* text;
    } cases[] = {
        {0, "1 секунда"},           {-5, "1 секунда"},         {900, "1 секунда"},
        {1000, "1 секунда"},        {1999, "1 секунда"},       {4000, "4 секунды"},
        {5000, "5 секунд"},         {11000, "11 секунд"},      {14000, "14 секунд"},
        {21000, "21 секунда"},      {22000, "22 секунды"},     {60000, "1 минута "},
        {61000, "1 минута 1 секунда"}, {65000, "1 минута 5 секунд"}, {120000, "2 минуты "},
        {122000, "2 минуты 2 секунды"}, {125000, "2 минуты 5 секунд"}, {660000, "11 минут "},
        {1260000, "21 минута "},    {1500000, "25 минут "},
    };
    // The milliseconds are streamed so that a failing row can be told from the others.
    for (const auto& c : cases) EXPECT_EQ(TFiniReadersForm::RestText(c.ms), c.text) << c.ms;
}

TEST(FiniReadersForm, ThePortShowsTheWindowWhileTheWorkersAreWaitedFor)
{
    // Kept as an untyped address because the window is gone by the last check; it is only
    // compared, never dereferenced.
    const void* registered = nullptr;
    {
        TCardShutdownWindow window;
        registered = &window;
        EXPECT_EQ(&CardShutdownWait(), &window) << "registered while it lives";
        EXPECT_EQ(window.Form(), nullptr) << "no window before the first slice";
        // 65000 ms is 60 + 5 seconds, hence one minute and five seconds in the label below.
        CardShutdownWait().Show("Подождите, завершается работа с терминалами...", 65000);
        ASSERT_NE(window.Form(), nullptr);
        EXPECT_TRUE(window.Form()->isVisible());
        EXPECT_EQ(window.Form()->TextLabel()->text(), "Подождите, завершается работа с терминалами...");
        EXPECT_EQ(window.Form()->RestLabel()->text(), "1 минута 5 секунд");
        EXPECT_EQ(window.Form()->RestCaption()->text(), "Осталось: ");
        EXPECT_TRUE(window.Form()->RestCaption()->isVisible());
        EXPECT_TRUE(window.Form()->windowFlags() & Qt::FramelessWindowHint) << "no border";
        EXPECT_EQ(window.Form()->size(), QSize(423, 85));
        QTest::keyClick(window.Form(), Qt::Key_Escape);
        EXPECT_TRUE(window.Form()->isVisible()) << "the operator cannot close it";
        // A negative time means no limit here, although RestText turns -5 into one second: the
        // label must be emptied without relying on RestText. The same call also updates the window
        // already open.
        CardShutdownWait().Show("Подождите, завершается работа с терминалами...", -1);
        EXPECT_EQ(window.Form()->RestLabel()->text(), "") << "no limit: no time left shown";
        EXPECT_FALSE(window.Form()->RestCaption()->isVisible());
        CardShutdownWait().Close();
        // Close() drops the form itself, while the port object stays registered until the end of
        // this block.
        EXPECT_EQ(window.Form(), nullptr);
    }
    EXPECT_NE(static_cast<const void*>(&CardShutdownWait()), registered) << "taken back when it goes";
}

}  // namespace
}  // namespace station::ui
