#include <gtest/gtest.h>

#include "main_window_fakes.h"
#include "warehouse/shell/backup_check.h"

namespace warehouse {
namespace {

TEST(BackupCheck, OfferedOnceAWholeDayHasPassed)
{
    const rtl::TDateTime now(46000.5);  // noon
    struct Case {
        const char* name;
        rtl::TDateTime last;
        bool offered;
    };
    const Case cases[] = {
        {"23 hours ago", now - 23.0 / 24.0, false},
        {"24 hours ago", now - 1.0, true},
        {"a minute ago", now - 1.0 / 1440.0, false},
        {"never backed up", rtl::TDateTime(0.0), true},
        {"three days ago", now - 3.0, true},
    };
    for (const Case& c : cases) {
        testing::TFakeView view;
        testing::TFakeData data;
        data.now = now;
        data.lastBackup = c.last;
        EXPECT_EQ(BackupMainStore(view, data, 41), c.offered) << c.name;
        if (c.offered) {
            EXPECT_EQ(view.trace, std::vector<std::string>{"backup 41"}) << c.name;
            EXPECT_EQ(data.lastBackup, now) << c.name << ": the moment is kept";
        } else {
            EXPECT_TRUE(view.trace.empty()) << c.name;
            EXPECT_EQ(data.lastBackup, c.last) << c.name;
        }
    }
    // A close nobody can answer (a stop signal) makes no backup and records
    // none: the next close offers it again.
    testing::TFakeView view;
    view.backupShown = false;
    testing::TFakeData data;
    data.now = now;
    data.lastBackup = now - 3.0;
    EXPECT_FALSE(BackupMainStore(view, data, 41));
    EXPECT_EQ(data.lastBackup, now - 3.0);
}

}  // namespace
}  // namespace warehouse
