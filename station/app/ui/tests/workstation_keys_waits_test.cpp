// The running workstation's employee keys and its register's long wait, as
// the program wires them: the shell host over the started services and the
// main window. With employee keys as access control the start locks the
// workstation until a key is presented, each key that becomes current is an
// identifier record of the event log, and the same key twice locks the
// workstation; a long wait for the register shows on the shared wait form
// through the main window's notices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/program_options.h"
#include "data/events/application_records.h"
#include "data/events/rud_event_log.h"
#include "data/ui/wait_message_form.h"
#include "data/ui/wait_stack.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "station/app/rud_app.h"
#include "station/app/tests/services_test_support.h"
#include "station/app/ui/app_timers.h"
#include "station/app/ui/shell_host.h"
#include "station/ui/main_form.h"

namespace workstation_keys_waits_test {

using namespace station;

constexpr std::uint32_t kAccessControlOption = 0x40001000;

// The monitor's key message: the identifier's top byte in the first word.
void PresentKey(station::ui::TShellHost& shell, std::uint64_t id)
{
    shell.Power().KeyMessage(static_cast<std::uint32_t>((id >> 32) & 0xFF), static_cast<std::uint32_t>(id));
}

class WorkstationOfTheMain : public station::testing::ServicesFixture {
protected:
    std::unique_ptr<TRudApp> app;
    std::unique_ptr<station::ui::TMainForm> form;
    std::unique_ptr<station::ui::TAppTimerHost> timerHost;
    std::unique_ptr<station::ui::TShellHost> shell;

    // The option is read when the shell host is built.
    void Build(bool accessControl)
    {
        core::SetProgOpt(kAccessControlOption, accessControl);
        app = std::make_unique<TRudApp>(*data, *timers, TAppHooks{});
        app->Initialise({});
        form = std::make_unique<station::ui::TMainForm>(*app);
        timerHost = std::make_unique<station::ui::TAppTimerHost>();
        timerHost->Bind(*app);
        shell = std::make_unique<station::ui::TShellHost>(*app, *data, *form, *timerHost);
        TShellStationParts parts;
        parts.eventLog = &services->EventLog();
        shell->JoinStation(parts);
    }
    void TearDown() override
    {
        if (shell)
            shell->JoinStation({});
        shell.reset();
        timerHost.reset();
        form.reset();
        app.reset();
        core::ResetProgramOptions();
        ServicesFixture::TearDown();
    }
    std::vector<std::int64_t> IdRecords()
    {
        std::vector<std::int64_t> ids;
        auto records = services->EventLog().Enumeration();
        while (auto rec = records->Next())
            if (auto* id = dynamic_cast<data::TIDEntryRec*>(rec.get()))
                ids.push_back(id->id);
        return ids;
    }
    int Changes()
    {
        int n = 0;
        const std::string texts = boxes.Texts();
        for (std::size_t at = texts.find("Произведена смена оператора"); at != std::string::npos;
             at = texts.find("Произведена смена оператора", at + 1))
            ++n;
        return n;
    }
    // Presents the key to the lock window once it is up.
    void PresentToLock(std::uint64_t id)
    {
        QTimer::singleShot(0, [this, id] { PresentKey(*shell, id); });
    }
};

constexpr std::uint64_t kFirst = (0x12ull << 32) | 0x345678;
constexpr std::uint64_t kSecond = (0x01ull << 32) | 0xABCDEF;
constexpr std::uint64_t kThird = 0x77;

TEST_F(WorkstationOfTheMain, EmployeeKeysWithAccessControlLockRecordAndChangeTheOperator)
{
    Build(true);
    // The start: locked until a key comes; that key is current and
    // recorded without the change message.
    PresentToLock(kFirst);
    shell->RecordCurrentEmployeeKey();
    EXPECT_EQ(shell->CurrentEmployeeKey(), kFirst);
    EXPECT_EQ(IdRecords(), (std::vector<std::int64_t>{static_cast<std::int64_t>(kFirst)}));
    EXPECT_EQ(Changes(), 0);

    struct Row {
        const char* name;
        std::uint64_t presented;
        std::uint64_t atLock;  // 0: no lock expected
        std::uint64_t current;
        std::size_t records;
        int changes;
    } rows[] = {
        {"another key becomes current at once", kSecond, 0, kSecond, 2, 1},
        {"the same key locks; another one at the lock takes over", kSecond, kThird, kThird, 3, 2},
        {"the same key locks; the same one at the lock changes nothing", kThird, kThird, kThird, 3, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.atLock)
            PresentToLock(r.atLock);
        PresentKey(*shell, r.presented);
        EXPECT_EQ(shell->CurrentEmployeeKey(), r.current);
        const std::vector<std::int64_t> ids = IdRecords();
        EXPECT_EQ(ids.size(), r.records);
        if (!ids.empty()) {
            EXPECT_EQ(ids.back(), static_cast<std::int64_t>(r.current));
        }
        EXPECT_EQ(Changes(), r.changes);
    }
}

TEST_F(WorkstationOfTheMain, EmployeeKeysWithoutAccessControlChangeNothing)
{
    Build(false);
    PresentKey(*shell, kFirst);
    PresentKey(*shell, kFirst);
    EXPECT_EQ(shell->CurrentEmployeeKey(), 0u);
    EXPECT_TRUE(IdRecords().empty());
    EXPECT_EQ(Changes(), 0);
}

// The register the services started waits through the main window's
// notices: its text on the shared wait form, hidden again by the empty one.
TEST_F(WorkstationOfTheMain, TheRegistersLongWaitShowsOnTheSharedWaitForm)
{
    Build(false);
    devices::TEcr* ecr = services->Ecr();
    ASSERT_NE(ecr, nullptr);
    ASSERT_TRUE(ecr->Services().showWaitMessage) << "the services give the register its wait message";
    ecr->Services().showWaitMessage("Ожидание завершения операций с ККМ");
    ASSERT_NE(station::ui::SharedWaitForm(), nullptr);
    EXPECT_TRUE(station::ui::SharedWaitForm()->isVisible());
    EXPECT_EQ(station::ui::WaitStack().Displayed().message, "Ожидание завершения операций с ККМ...");
    ecr->Services().showWaitMessage("");
    EXPECT_FALSE(station::ui::SharedWaitForm()->isVisible());
}

}  // namespace workstation_keys_waits_test
