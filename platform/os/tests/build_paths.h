// Paths of the build products a test loads or starts (a driver library, a
// plug-in folder, a program), handed over by CTest in the test's
// environment (nr_test_paths in cmake/NrTargets.cmake).
//
// They are not compile definitions on purpose: a definition holding the
// build folder's absolute path makes every file of the test executable a
// new compile in another checkout, since the compiler cache keys it by its
// flags. Read at run time, the same objects serve every checkout.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace nr_testing {

// The path in environment variable `name`; throws (failing the test that
// asked) when the test runs outside CTest without it.
inline const char* BuildPath(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) + " is not set: run the test through ctest");
    return value;
}

}  // namespace nr_testing

#define NR_TEST_CARD_DRIVER (::nr_testing::BuildPath("NR_TEST_CARD_DRIVER"))
#define NR_TEST_PAYMENT_DRIVER (::nr_testing::BuildPath("NR_TEST_PAYMENT_DRIVER"))
#define NR_TEST_PLUGIN_DIR (::nr_testing::BuildPath("NR_TEST_PLUGIN_DIR"))
#define NR_DEMO_DEVICES_PROGRAM (::nr_testing::BuildPath("NR_DEMO_DEVICES_PROGRAM"))
#define NR_FORECOURT_PROGRAM (::nr_testing::BuildPath("NR_FORECOURT_PROGRAM"))
#define NR_SKLADAR_OFFICE_PROGRAM (::nr_testing::BuildPath("NR_SKLADAR_OFFICE_PROGRAM"))
#define NR_DEMO_STATION_PROGRAM (::nr_testing::BuildPath("NR_DEMO_STATION_PROGRAM"))
#define NR_FBSERVER_PROGRAM (::nr_testing::BuildPath("NR_FBSERVER_PROGRAM"))
#define NR_SKLADAR_PROGRAM (::nr_testing::BuildPath("NR_SKLADAR_PROGRAM"))
#define NR_FAKE_LDV_PATH (::nr_testing::BuildPath("NR_FAKE_LDV_PATH"))
#define NR_FAKE_OPENLDV_PATH (::nr_testing::BuildPath("NR_FAKE_OPENLDV_PATH"))
#define NR_PTY_WLDV_PATH (::nr_testing::BuildPath("NR_PTY_WLDV_PATH"))
#define NR_PUMPS_SOURCE_DIR (::nr_testing::BuildPath("NR_PUMPS_SOURCE_DIR"))
#define TEST_PCX_LIB (::nr_testing::BuildPath("TEST_PCX_LIB"))
#define TEST_PILOT_LIB_full (::nr_testing::BuildPath("TEST_PILOT_LIB_full"))
#define TEST_PILOT_LIB_minimal (::nr_testing::BuildPath("TEST_PILOT_LIB_minimal"))
#define TEST_PILOT_LIB_no_close_day (::nr_testing::BuildPath("TEST_PILOT_LIB_no_close_day"))
