// A package installed under the wait window offscreen: the message and
// the rising percentage show while the sections go in, the mask comes
// back, and a failure is reported and raised so the caller keeps the
// package.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>

#include "core/office/config_sections.h"
#include "data/db/station_schema.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/ui/config_install_window.h"
#include "station/ui/wait_message_form.h"

namespace {

std::string OperatorsPackage(int count)
{
    core::TConfigSection s;
    s.SetSectionID(core::kOperatorSectionId);
    s.version = 3;
    for (int i = 1; i <= count; ++i) {
        auto& b = s.AppendAs<core::TOperatorConfigBlock>();
        b.id = i;
        b.name = "Оператор " + std::to_string(i);
    }
    return core::CompressConfigPackage(core::WriteConfigPackage({&s}));
}

TEST(ConfigInstallWindow, InstallsUnderTheWaitWindowAndReportsFailures)
{
    const std::string dir = os::testing::FreshTestFolder("ConfigInstallWindow");
    db::TSqliteDeskConnection station(dir + "/station.db3");
    data::stationdb::CreateStationSchema(station);
    std::vector<std::string> log, errors;
    data::TConfigInstallOptions options;
    options.log = [&](const std::string& l) { log.push_back(l); };

    const std::uint32_t mask = station::ui::InstallConfigWithProgress(station, OperatorsPackage(50), true, options,
                                                                      [&](const std::string& m) { errors.push_back(m); });
    EXPECT_EQ(mask & data::kCfgOperators, data::kCfgOperators);
    EXPECT_EQ(rtl::VarToInt(station.Query("SELECT COUNT(*) FROM Operators").Rows[0][0]), 50);
    EXPECT_TRUE(errors.empty());
    // The shared form is gone once the installation is over.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    const std::string cut = OperatorsPackage(3).substr(0, 12);
    EXPECT_THROW(station::ui::InstallConfigWithProgress(station, cut, true, options,
                                                        [&](const std::string& m) { errors.push_back(m); }),
                 std::exception);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(station::ui::InstallConfigWithProgress(station, cut, false, options), 0u) << "answered, not raised";
    EXPECT_EQ(rtl::VarToInt(station.Query("SELECT COUNT(*) FROM Operators").Rows[0][0]), 50);
}

}  // namespace
