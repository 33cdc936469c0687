// NumLock on an X server of the test's own (Xvfb, installed by
// scripts/install-deps): off as the server starts, on after one press, off
// after the next; without a display there is no state and no press.
#include "platform/ui/x11_keyboard.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

// A display number no X server holds, with Xvfb started on it; pid -1 when
// none could be started.
struct TXvfb {
    pid_t pid = -1;
    int number = -1;
    TXvfb()
    {
        for (int n = 150 + static_cast<int>(getpid() % 100); n < 500 && pid < 0; ++n) {
            struct stat st {};
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (stat(socket.c_str(), &st) == 0 || stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0)
                continue;
            const pid_t child = fork();
            if (child == 0) {
                const std::string display = ":" + std::to_string(n);
                // -noreset: the server keeps its keyboard's state when its
                // last client goes, as a desktop session does.
                execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                      "-noreset", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (child < 0)
                return;
            // The server is up once its socket is there; it may instead end
            // at once when another took the number meanwhile.
            for (int i = 0; i < 200; ++i) {
                if (stat(socket.c_str(), &st) == 0) {
                    pid = child;
                    number = n;
                    return;
                }
                if (waitpid(child, nullptr, WNOHANG) == child)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (waitpid(child, nullptr, WNOHANG) == 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
                return;
            }
        }
    }
    ~TXvfb()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

class TDisplayVariable {
public:
    TDisplayVariable()
    {
        if (const char* d = std::getenv("DISPLAY"))
            previous_ = d;
    }
    ~TDisplayVariable()
    {
        if (previous_)
            setenv("DISPLAY", previous_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    std::optional<std::string> previous_;
};

TEST(X11Keyboard, NumLockFollowsItsPressesOnTheDisplay)
{
    ASSERT_EQ(access("/usr/bin/Xvfb", X_OK), 0) << "Xvfb is installed by scripts/install-deps";
    TDisplayVariable keep;
    TXvfb server;
    ASSERT_GT(server.pid, 0) << "no Xvfb could be started";
    setenv("DISPLAY", (":" + std::to_string(server.number)).c_str(), 1);
    ASSERT_EQ(ui::NumLockOn(), std::optional<bool>(false)) << "off as the server starts";
    EXPECT_TRUE(ui::PressNumLock());
    EXPECT_EQ(ui::NumLockOn(), std::optional<bool>(true));
    EXPECT_TRUE(ui::PressNumLock());
    EXPECT_EQ(ui::NumLockOn(), std::optional<bool>(false));

    unsetenv("DISPLAY");
    EXPECT_EQ(ui::NumLockOn(), std::nullopt);
    EXPECT_FALSE(ui::PressNumLock());
    setenv("DISPLAY", ":1999", 1);
    EXPECT_EQ(ui::NumLockOn(), std::nullopt) << "a display nobody serves";
}

}  // namespace
