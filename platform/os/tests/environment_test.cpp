/*
 * Sets, reads and removes variables in the real environment of the test process, which the tests
 * share, so each variable that gets set has its own name and is unset when done.
 */
#include "platform/os/environment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/last_error.h"

namespace {

TEST(Environment, SetGetUnsetRoundTrip)
{
    ASSERT_TRUE(os::SetEnv("NR_OS_TEST_VAR", "Значение 1"));
    EXPECT_EQ(os::GetEnv("NR_OS_TEST_VAR").value_or("<unset>"), "Значение 1");
    // Other code (and started processes) see the same environment.
    EXPECT_STREQ(std::getenv("NR_OS_TEST_VAR"), "Значение 1");
    ASSERT_TRUE(os::UnsetEnv("NR_OS_TEST_VAR"));
    EXPECT_FALSE(os::GetEnv("NR_OS_TEST_VAR").has_value());
}

TEST(Environment, LongValueIsReadWhole)
{
    // Far longer than a typical fixed buffer, so a cut-off read would fail the comparison.
    const std::string value(200000, 'x');
    ASSERT_TRUE(os::SetEnv("NR_OS_TEST_LONG", value));
    EXPECT_EQ(os::GetEnv("NR_OS_TEST_LONG").value_or(""), value);
    os::UnsetEnv("NR_OS_TEST_LONG");
}

TEST(Environment, EmptyValueIsSetButEmpty)
{
    ASSERT_TRUE(os::SetEnv("NR_OS_TEST_EMPTY", ""));
    auto v = os::GetEnv("NR_OS_TEST_EMPTY");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, "");
    os::UnsetEnv("NR_OS_TEST_EMPTY");
}

TEST(Environment, InvalidNamesAreRefusedWithLastError)
{
    struct Row {
        const char* name;
        // The NUL row passes its length, 3, because a view built from the plain literal would stop
        // at the NUL and hold the valid name "A".
        std::string_view var;
    } rows[] = {{"empty name", ""}, {"name with =", "A=B"}, {"name with NUL", std::string_view("A\0B", 3)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared before each call, so the EINVAL found afterwards cannot be left over from an
        // earlier one.
        os::SetLastError(0);
        EXPECT_FALSE(os::SetEnv(r.var, "x"));
        EXPECT_EQ(os::GetLastError(), EINVAL);
        os::SetLastError(0);
        EXPECT_FALSE(os::UnsetEnv(r.var));
        EXPECT_EQ(os::GetLastError(), EINVAL);
        EXPECT_FALSE(os::GetEnv(r.var).has_value());
    }
}

}  // namespace
