// The wait window's text of an installation: the percentage never goes
// down, and the dots run one step a second whatever the percentage does.
#include "data/configinstall/install_progress.h"

#include <gtest/gtest.h>

namespace data {
namespace {

TEST(ConfigInstallProgress, PercentNeverGoesDownAndTheDotsRun)
{
    struct Step {
        int percent;
        std::uint64_t ms;
        const char* text;
        bool changed;
    };
    const Step steps[] = {
        {0, 0, "Выполнено: 0%.", true},      {10, 200, "Выполнено: 10%.", true},
        {5, 400, "Выполнено: 10%.", false},  {5, 1000, "Выполнено: 10%..", true},
        {12, 2000, "Выполнено: 12%...", true}, {12, 3000, "Выполнено: 12%.", true},
        {11, 3500, "Выполнено: 12%.", false}, {100, 3600, "Выполнено: 100%.", true},
    };
    TConfigInstallProgress p;
    EXPECT_EQ(p.MaxPercent(), -1);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ms);
        EXPECT_EQ(p.Report(s.percent, s.ms), s.changed);
        EXPECT_EQ(p.Text(), s.text);
    }
    EXPECT_EQ(p.MaxPercent(), 100);
}

}  // namespace
}  // namespace data
