/*
 * Drives TOfficeLinkDuties over fakes and checks what it leaves behind in them. Each test builds a
 * view, a data source and a timer board on that view, hands them to the duties together with a
 * fake link, and calls the start or one of the two ticks. The fakes are set before the call and
 * read after it, so the results show up as the indicator, the menu item, the active timer and the
 * recorded calls.
 */
#include <gtest/gtest.h>

#include "main_window_fakes.h"
#include "warehouse/shell/office_link_timer.h"

namespace warehouse {
namespace {

using testing::TFakeData;
using testing::TFakeOfficeLink;
using testing::TFakeView;

TEST(OfficeLinkDuties, IndicatorColoursAndTheSendItem)
{
    struct Case {
        const char* name;
        bool exists;
        bool ready;
        // The state picks only the colour: 1 is red, 2 lime, 3 aqua, while 0 and 7 both give the
        // button face. The send item follows ready instead.
        int state;
        bool indicator;
        TLinkColour colour;
        bool sendEnabled;
    };
    // The first row has state 2 and ready set, yet expects neither lime nor an enabled item,
    // because a link that does not exist overrides both.
    const Case cases[] = {
        {"no link thread", false, true, 2, false, TLinkColour::ButtonFace, false},
        {"ready, no connection", true, true, 0, true, TLinkColour::ButtonFace, true},
        {"device not ready", true, false, 1, true, TLinkColour::Red, false},
        {"connection established", true, false, 2, true, TLinkColour::Lime, false},
        {"sending session started", true, false, 3, true, TLinkColour::Aqua, false},
        {"an unknown state shows the button face", true, true, 7, true, TLinkColour::ButtonFace, true},
    };
    for (const Case& c : cases) {
        TFakeView view;
        TFakeData data;
        TTimerBoard timers(view);
        TFakeOfficeLink link;
        link.exists = c.exists;
        link.ready = c.ready;
        link.state = c.state;
        TOfficeLinkDuties duties(view, data, timers, &link);
        duties.Tick300ms();
        EXPECT_EQ(view.indicatorVisible, c.indicator) << c.name;
        EXPECT_EQ(view.colour, c.colour) << c.name;
        EXPECT_EQ(view.menuEnabled[TMainMenuItem::SendToOffice], c.sendEnabled) << c.name;
    }
}

TEST(OfficeLinkDuties, StartTurnsTheInboxCheckOn)
{
    TFakeView view;
    TFakeData data;
    TTimerBoard timers(view);
    TFakeOfficeLink link;
    link.state = 1;
    TOfficeLinkDuties duties(view, data, timers, &link);
    duties.InitOfficeLink();
    EXPECT_TRUE(link.exists);
    EXPECT_TRUE(timers.Active(TMainTimer::InboxOutboxCheck));
    EXPECT_TRUE(view.indicatorVisible);
    // The starting call already paints the indicator: state 1 shows as red although Tick300ms was
    // not called.
    EXPECT_EQ(view.colour, TLinkColour::Red);
    EXPECT_EQ(view.splash, std::vector<std::string>{"Инициализация связи с офисом"});
    // Again: the running thread ends first.
    duties.InitOfficeLink();
    // Two starts but one stop: the first call finds no running thread to end.
    EXPECT_EQ(link.stops, 1);
    EXPECT_EQ(link.starts, 2);
}

TEST(OfficeLinkDuties, AFailedStartLeavesNoLink)
{
    TFakeView view;
    TFakeData data;
    TTimerBoard timers(view);
    TFakeOfficeLink link;
    // The start fails with this text, which must reach the user behind the fixed prefix.
    link.startError = "порт 4321 занят";
    TOfficeLinkDuties duties(view, data, timers, &link);
    duties.InitOfficeLink();
    EXPECT_FALSE(link.exists);
    // The timer may run only for a started link, so a failed start must leave it off.
    EXPECT_FALSE(timers.Active(TMainTimer::InboxOutboxCheck));
    EXPECT_FALSE(view.indicatorVisible);
    EXPECT_EQ(view.errors,
              std::vector<std::string>{"Ошибка: Не удалось проинициализировать систему связи с офисом: порт 4321 занят"});
}

TEST(OfficeLinkDuties, InboxAndOutboxCheck)
{
    struct Case {
        const char* name;
        bool exists, filesToSend, ready;
        // The names stand in call order: the configuration first, then the streams, and the outbox
        // last if it is searched at all.
        std::vector<std::string> linkTrace;
        bool messagesChecked;
    };
    const Case cases[] = {
        {"no link: nothing", false, true, true, {}, false},
        {"without the option the outbox waits", true, false, true, {"config", "dstreams"}, true},
        {"option and ready: the outbox is searched", true, true, true, {"config", "dstreams", "outbox"}, true},
        {"option but busy", true, true, false, {"config", "dstreams"}, true},
    };
    for (const Case& c : cases) {
        TFakeView view;
        TFakeData data;
        // The option comes from the data while readiness comes from the link; the outbox needs
        // both, the message check only an existing link.
        data.filesToSend = c.filesToSend;
        TTimerBoard timers(view);
        TFakeOfficeLink link;
        link.exists = c.exists;
        link.ready = c.ready;
        TOfficeLinkDuties duties(view, data, timers, &link);
        duties.InboxOutboxTick();
        EXPECT_EQ(link.trace, c.linkTrace) << c.name;
        EXPECT_EQ(view.trace == std::vector<std::string>{"office messages"}, c.messagesChecked) << c.name;
    }
}

TEST(OfficeLinkDuties, WithoutALinkPortNothingStarts)
{
    TFakeView view;
    TFakeData data;
    TTimerBoard timers(view);
    // With a null link each of the three entry points has to return without reaching through the
    // pointer.
    TOfficeLinkDuties duties(view, data, timers, nullptr);
    duties.InitOfficeLink();
    duties.Tick300ms();
    duties.InboxOutboxTick();
    EXPECT_FALSE(timers.Active(TMainTimer::InboxOutboxCheck));
    EXPECT_FALSE(view.menuEnabled[TMainMenuItem::SendToOffice]);
    EXPECT_FALSE(duties.LinkExists());
}

}  // namespace
}  // namespace warehouse
