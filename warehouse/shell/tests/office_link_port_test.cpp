#include <gtest/gtest.h>

#include <stdexcept>

#include "core/office/exchange_files.h"
#include "core/office/office_session.h"
#include "main_window_fakes.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "warehouse/shell/main_window_logic.h"
#include "warehouse/shell/office_link_port.h"

namespace warehouse {
namespace {

class TTestOfficeStation : public core::IOfficeStation {
public:
    std::int32_t RudID() override { return 5; }
    void BuildConnectionRecord(std::uint8_t (&)[core::kConnectionRecordSize]) override {}
    void InstallNewRudID(std::int32_t) override {}
};

class OfficeLinkPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = os::testing::FreshTestFolder("wh-office-link-port");
        os::ForceFolders(root_ + "/app");
        os::ForceFolders(root_ + "/data");
    }

    TOfficeLinkPortSetup Setup(std::uint16_t listenPort)
    {
        TOfficeLinkPortSetup setup;
        setup.installDir = root_ + "/app";
        setup.dataDir = root_ + "/data";
        setup.readSettings = [listenPort] {
            core::TOfficeLinkSettings s;
            s.bindAddress = "127.0.0.1";
            s.listenPort = listenPort;  // 0: any free port
            return s;
        };
        setup.station = &station_;
        setup.installConfig = [this](const std::string& package) {
            installed_.push_back(package);
            throw std::runtime_error("Поврежденный пакет конфигурации");
        };
        setup.logError = [this](const std::string& line) { logged_.push_back(line); };
        setup.warn = [this](const std::string& text, const std::string& caption) {
            warnings_.push_back(caption + ": " + text);
        };
        return setup;
    }

    std::string root_;
    TTestOfficeStation station_;
    std::vector<std::string> installed_, logged_, warnings_;
};

TEST_F(OfficeLinkPortTest, StartsListeningAndStops)
{
    TOfficeLinkThreadPort port(Setup(0));
    port.Start();
    ASSERT_TRUE(port.Exists());
    EXPECT_NE(port.Thread()->ListenPort(), 0);
    EXPECT_EQ(warnings_, std::vector<std::string>{
                             "Предупреждение: Не найден ключевой файл или он испорчен. Будет использован ключ по "
                             "умолчанию."});
    EXPECT_TRUE(os::FileExists(root_ + "/app/pubkey")) << "the built-in key is written";
    port.Stop();
    EXPECT_FALSE(port.Exists());
    EXPECT_EQ(port.LinkState(), 0);
    EXPECT_FALSE(port.ReadyToSend());
}

TEST_F(OfficeLinkPortTest, AFailedPackageOfTheInboxIsSetAsideOnce)
{
    TOfficeLinkThreadPort port(Setup(0));
    port.Start();
    std::string inbox = port.Folders()->InboundDirName();
    os::testing::WriteFileBytes(inbox + "/200-config.new", "damaged");
    for (int tick = 0; tick < 3; ++tick)
        port.InstallNewConfig();
    EXPECT_EQ(installed_, std::vector<std::string>{"damaged"});
    EXPECT_EQ(logged_, std::vector<std::string>{"Ошибка установки конфигурации: Поврежденный пакет конфигурации"});
    EXPECT_TRUE(os::FileExists(inbox + "/200-config.new.failed"));
}

TEST_F(OfficeLinkPortTest, ABusyPortIsShownAndLeavesNoLink)
{
    TOfficeLinkThreadPort first(Setup(0));
    first.Start();
    TOfficeLinkThreadPort second(Setup(first.Thread()->ListenPort()));

    rtl::HeadlessDispatcher dispatcher;
    testing::TFakeView view;
    testing::TFakeData data;
    TMainWindowLogic logic(TMainWindowPorts{view, data, &second, nullptr}, dispatcher);
    logic.FormCreate();
    EXPECT_FALSE(second.Exists());
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].rfind("Ошибка: Не удалось проинициализировать систему связи с офисом: ", 0), 0u)
        << view.errors[0];
    logic.TimerFired(TMainTimer::InboxOutboxCheck);  // no link: nothing happens
    EXPECT_TRUE(installed_.empty());
}

}  // namespace
}  // namespace warehouse
