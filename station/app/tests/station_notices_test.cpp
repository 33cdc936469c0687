// What the services deliver to and from the data module: the card
// manager's events reach TData::HandleCrmEvent (results with their code,
// text and terminal name; terminals added and removed), and the data
// module's notices reach the card terminals and the one tank measurement
// schedule that the one-second timer asks.
#include <gtest/gtest.h>

#include "core/drivers/observable_model.h"
#include "station/app/station_notice_sink.h"
#include "station/app/tests/services_test_support.h"
#include "station/cards/card_reader_manager.h"

namespace notices_test {

using namespace station;

// The data module's result takers beside the pumps, noting what they see;
// the rest as on a station without windows.
class TNotedTakers final : public TStationCardResults {
public:
    explicit TNotedTakers(TData& data) : TStationCardResults(data) {}
    std::vector<std::string> seen;
    bool PumpPanel(std::int32_t id, bool success) override
    {
        seen.push_back("panel " + std::to_string(id) + (success ? " ok" : " failed"));
        return true;
    }
    void ShowCardReaderError(const TTranResult& r) override
    {
        seen.push_back("error " + std::to_string(r.result) + " " + r.errorText + " [" + r.terminalName + "]");
    }
};

class StationNotices : public station::testing::ServicesFixture {
protected:
    void Publish(std::int32_t code, std::any data)
    {
        dispatcher.Publisher().Publish(rtl::UiMessage{code, std::move(data)});
        dispatcher.ProcessPending();
    }
    TCardTranResultEvent Result(std::int32_t id, std::int32_t code, const std::string& text)
    {
        TCardTranResultEvent e;
        e.TermID = 5;
        e.TranID = id;
        e.ResultCode = code;
        e.ErrorText = text;
        return e;
    }
};

TEST_F(StationNotices, CardManagerEventsReachTheDataModule)
{
    TNotedTakers takers(*data);
    data->cardResultTakers = &takers;
    int listChanges = 0;
    core::TDependent list;
    list.OnUpdate = [&](core::TDependent*, void*) { ++listChanges; };
    list.SetModel(&evts->CardReaderListChanged);

    // No pump waits for these: the pump panels are offered them; a failure
    // with a text is shown with the terminal's name.
    Publish(kMsgCardTranResult, Result(77, -6, "нет связи"));
    Publish(kMsgCardTranResult, Result(78, 0, ""));
    const std::string name = services->Cards().GetTermName(5);
    EXPECT_EQ(takers.seen,
              (std::vector<std::string>{"panel 77 failed", "error -6 нет связи [" + name + "]", "panel 78 ok"}));

    Publish(kMsgCardTerminalAdded, std::int32_t{5});
    Publish(kMsgCardTerminalRemoved, std::int32_t{5});
    EXPECT_EQ(listChanges, 2) << "the terminal list changed twice";

    // Once the cards are shut down nothing reaches the module any more.
    services->ShutdownCards();
    takers.seen.clear();
    Publish(kMsgCardTranResult, Result(79, -6, "нет связи"));
    Publish(kMsgCardTerminalAdded, std::int32_t{5});
    EXPECT_TRUE(takers.seen.empty());
    EXPECT_EQ(listChanges, 2);
    list.SetModel(nullptr);
    data->cardResultTakers = nullptr;
}

TEST_F(StationNotices, OneMeasurementScheduleForTheTimerAndTheModule)
{
    TStationNoticeSink* sink = services->Notices();
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(data->Notices().prices, sink);
    EXPECT_EQ(data->Notices().logistics, sink);
    EXPECT_TRUE(sink->CardReaderManager());

    // The station configuration's times; a package that changes them is
    // read again through the timer services' reload.
    EXPECT_TRUE(sink->MeasureSchedule().Schedule().IsEmpty());
    connection->Exec("UPDATE afscfg SET TankMeasureTimes = '8:00; 20:00'");
    TDataTimerServices s = services->TimerServices();
    s.reload(TReloadItem::TankSettings);
    EXPECT_TRUE(sink->MeasureSchedule().Schedule().IsEmpty()) << "only the schedule's own flag reads it";
    s.reload(TReloadItem::MeasureSchedule);
    ASSERT_EQ(sink->MeasureSchedule().Schedule().Lines().size(), 2u);
    EXPECT_EQ(sink->MeasureSchedule().Schedule().Lines()[0].start, 8 * 60);
    EXPECT_EQ(sink->MeasureSchedule().Schedule().Lines()[1].start, 20 * 60);

    const double day = 46000;
    auto at = [day](int hour, int minute) { return rtl::TDateTime(day + (hour * 60 + minute) / 1440.0); };
    EXPECT_TRUE(data->Notices().Logistics().MeasurementDue(at(7, 0), at(9, 0)));
    EXPECT_FALSE(data->Notices().Logistics().MeasurementDue(at(8, 30), at(9, 0)));

    // The one-second timer asks the same schedule for the module's latest
    // measurement: due a day after it, no longer due at it.
    TDispenseLock lock;
    int boxes = 0;
    s.lock = &lock;
    s.showInfo = [&boxes](const std::string&) { ++boxes; };
    TDataTimers oneSecond(*data, s);
    ASSERT_TRUE(data->IsRelayInProgress());
    const rtl::TDateTime last = data->LastMeasurementTime();
    oneSecond.OneSecTimerTimer(rtl::TDateTime(last.Value() + 1));
    EXPECT_EQ(lock.Get(), kDispenseLockMeasurement);
    EXPECT_EQ(boxes, 1);
    oneSecond.OneSecTimerTimer(last);
    EXPECT_EQ(lock.Get(), kDispenseLockNone);

    // The ordered exit: no manager, no prices to it; the end takes the sink
    // back out of the module.
    services->ShutdownCards();
    EXPECT_FALSE(sink->CardReaderManager());
    sink->SendPricesToCardTerminals();
    services->End();
    EXPECT_EQ(data->Notices().prices, nullptr);
    EXPECT_EQ(data->Notices().logistics, nullptr);
}

TEST_F(StationNotices, ShiftChangesReachTheEventHub)
{
    // The shift windows, the shift panel and the menu follow the hub.
    std::vector<std::uint8_t> states;
    core::TDependent follower;
    follower.OnUpdate = [&](core::TDependent*, void*) { states.push_back(data->GetRelayState()); };
    follower.SetModel(&evts->RelayStateChanged);
    data->CloseRelay();
    SettleRegister();
    ASSERT_FALSE(data->IsRelayInProgress()) << boxes.Texts();
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front(), kRelayClosing);
    EXPECT_EQ(states.back(), kRelayClosed);
    states.clear();
    data->OpenRelay();
    SettleRegister();
    ASSERT_TRUE(data->IsRelayInProgress()) << boxes.Texts();
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front(), kRelayOpening);
    EXPECT_EQ(states.back(), kRelayOpen);
    follower.SetModel(nullptr);
}

}  // namespace notices_test
