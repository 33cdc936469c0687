/*
 * Compares the computer and user names with what the C library reports for the running process.
 */
#include "platform/os/identity.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

TEST(Identity, ComputerNameIsHostNameBeforeFirstDot)
{
    // One byte is held back so a cut name still ends in a null.
    char host[1025] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string expected(host);
    expected = expected.substr(0, expected.find('.'));
    const std::string name = os::ComputerName();
    EXPECT_EQ(name, expected);
    EXPECT_EQ(name.find('.'), std::string::npos);
    EXPECT_FALSE(name.empty());
}

TEST(Identity, UserNameComesFromThePasswordDatabase)
{
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(os::CurrentUserName(), pw->pw_name);
}

}  // namespace
