// The error reaction to a failed result and the driver list record.
#include "station/cards/card_reader_notices.h"

#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/event_log.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/cards/card_reader_wrapper.h"

namespace station {
namespace {

// Stands in for the real dialog service. Each message box becomes one string, caption and message
// joined by " | ", so a single comparison checks both parts.
class Dialogs final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        boxes.push_back(r.caption + " | " + r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> boxes;
};

// Sends one result per case through the overload that takes the whole event. Code -11 gets the
// alarm caption, while -6 gets the card reader caption with "Касса 2", the name given to the
// transaction.
TEST(CardReaderNotices, FailedResults)
{
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    Dialogs dialogs;
    core::IDialogService* previousDialogs = core::SetDialogService(&dialogs);
    struct Case {
        const char* name;
        std::int32_t code;
        // Null means that the code must produce no box at all.
        const char* box;
    };
    const Case cases[] = {
        {"success shows nothing", 0, nullptr},
        {"stolen card raises the alarm", -11,
         "ТРЕВОГА!!! | Предъявлена украденная/утерянная карта, которая должна быть изъята."},
        {"other failures name the terminal", -6, "Ошибка картридера Касса 2 | Операция отвергнута терминалом."},
    };
    for (const auto& c : cases) {
        dialogs.boxes.clear();
        TCardTranResultEvent e;
        e.Tran = terminals::NewCardReaderTransaction(1, nullptr, terminals::kTranDebitFuelByQty, 2, "Касса 2");
        // The code is put on both the transaction and the event, so the two agree whichever one
        // the notice reads.
        e.Tran->SetResultCode(c.code);
        e.ResultCode = c.code;
        ShowCardReaderError(e);
        if (c.box) {
            ASSERT_EQ(dialogs.boxes.size(), 1u) << c.name;
            EXPECT_EQ(dialogs.boxes[0], c.box) << c.name;
        } else {
            EXPECT_TRUE(dialogs.boxes.empty()) << c.name;
        }
    }
    core::SetDialogService(previousDialogs);
    rtl::SetUiDispatcher(previous);
}

// Uses the overload that takes code, text and terminal name. A stolen card (-11) is offered to the
// alarm window first, and the window's return value decides: true ends the matter there, false
// brings up the box as well. Code -6 never reaches the window, even one that would accept it.
TEST(CardReaderNotices, AStolenCardGoesToTheAlarmWindowWhenThereIsOne)
{
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    Dialogs dialogs;
    core::IDialogService* previousDialogs = core::SetDialogService(&dialogs);
    struct Case {
        const char* name;
        std::int32_t code;
        bool windowTakesIt;
        std::vector<std::string> windowed;
        std::size_t boxes;
    };
    const Case cases[] = {
        {"the window takes the alarm", -11, true, {"Карта изъята"}, 0},
        {"a window that declines leaves it to the box", -11, false, {"Карта изъята"}, 1},
        {"other failures stay boxes", -6, true, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.boxes.clear();
        std::vector<std::string> windowed;
        SetAlarmWindow([&](const std::string& m) {
            windowed.push_back(m);
            return c.windowTakesIt;
        });
        ShowCardReaderError(c.code, "Карта изъята", "Касса 2");
        EXPECT_EQ(windowed, c.windowed);
        EXPECT_EQ(dialogs.boxes.size(), c.boxes);
    }
    // The last handler holds references to locals of the finished loop, so it must be removed
    // before the next notice is shown. The call below then covers the state with no window set.
    SetAlarmWindow(nullptr);
    dialogs.boxes.clear();
    ShowCardReaderError(-11, "Карта изъята", "Касса 2");
    EXPECT_EQ(dialogs.boxes.size(), 1u) << "without a window, the box";
    core::SetDialogService(previousDialogs);
    rtl::SetUiDispatcher(previous);
}

// Collects the raw bytes of each stored record in memory, so the test can count records and search
// their contents.
class CountingLog final : public data::TShopEventLog {
public:
    CountingLog() : TShopEventLog(1) {}
    void StoreDataRec(const void* r, std::size_t n) override { stored.emplace_back(static_cast<const char*>(r), n); }
    std::vector<std::string> stored;
};

// The second argument selects the workstation. The only terminal has wsID 1, so asking for 2
// writes nothing and asking for 1 writes a single record containing the name "T4".
TEST(CardReaderNotices, LoadedDriversAreLoggedOnlyWhenThereAreAny)
{
    CountingLog log;
    LogLoadedTermDrivers(&log, 1);
    EXPECT_TRUE(log.stored.empty()) << "no manager";
    terminals::TCardReaderDriverManager manager;
    terminals::TCardTermDescriptor d;
    d.termID = 4;
    d.termName = "T4";
    d.wsID = 1;
    manager.SetTerminals({d});
    terminals::SetCardDriverManager(&manager);
    LogLoadedTermDrivers(&log, 2);
    EXPECT_TRUE(log.stored.empty()) << "no terminal of this workstation";
    LogLoadedTermDrivers(&log, 1);
    ASSERT_EQ(log.stored.size(), 1u);
    EXPECT_NE(log.stored[0].find("T4"), std::string::npos);
    // The manager is a local of this test, so the global pointer to it is cleared before it goes
    // out of scope.
    terminals::SetCardDriverManager(nullptr);
}

}  // namespace
}  // namespace station
