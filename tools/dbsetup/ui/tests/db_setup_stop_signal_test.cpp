// A stop signal after a connection test, as the tool meets it: the stop
// signals blocked before anything else (here before the test program's
// application object, as dbsetup's main does), the stop poll of its event
// loop, its window, "Проверка соединения" against a real server on the
// loopback (the Firebird client loaded and attached, its own SIGINT and
// SIGTERM handlers installed), then the window's loop until the signal
// comes. The parent test runs that as a child process and expects it to end
// at once with its line; before, the client's handlers took the signal and
// the tool ran on.
#include <fcntl.h>
#include <spawn.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/ui/stop_signal_exit.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/tests/fb_server_fixture.h"
#include "platform/os/stop_signals.h"
#include "platform/os/tests/test_folder.h"
#include "tools/dbsetup/db_setup_logic.h"
#include "tools/dbsetup/ui/db_setup_form.h"

extern char** environ;

namespace tools::dbsetup {
namespace {

constexpr const char* kChildIni = "NR_DBSETUP_STOP_INI";

// The child's block comes before the test program's main creates its
// application object and Qt its threads, as in dbsetup's main.
const bool g_childBlocked = std::getenv(kChildIni) != nullptr && (os::BlockStopSignals(), true);

std::string ReadChildText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Answers every box and says what it showed on stdout, for the parent.
class EchoBoxes : public core::IDialogService {
public:
    EchoBoxes() : previous_(core::SetDialogService(this)) {}
    ~EchoBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        std::printf("box: %s\n", request.message.c_str());
        std::fflush(stdout);
        return request.defaultIndex + 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

private:
    core::IDialogService* previous_;
};

TEST(DbSetupStopChild, ConnectionTestThenTheWindowsLoop)
{
    const char* ini = std::getenv(kChildIni);
    if (!ini)
        GTEST_SKIP() << "the child of AStopSignalEndsTheToolAfterAConnectionTest";
    ASSERT_TRUE(g_childBlocked);
    const sigset_t stop = os::StopSignals();
    core::ui::TStopSignalExit stopExit(stop, "APP", core::ui::kStopSignalText);
    EchoBoxes boxes;
    TDbSetupLogic logic(ini, "KASSA1");
    logic.Load();
    TDbSetupForm form(logic, [] { return std::vector<std::string>{}; });
    form.ServerEdit()->setText(QString::fromStdString(std::getenv("NR_DBSETUP_STOP_SERVER")));
    form.PathEdit()->setText(QString::fromStdString(std::getenv("NR_DBSETUP_STOP_DB")));
    QTimer::singleShot(0, &form, [&form] {
        std::printf("testing\n");
        std::fflush(stdout);
        form.TestButton()->click();
        std::printf("tested\n");
        std::fflush(stdout);
    });
    form.exec();
    ADD_FAILURE() << "the window closed by itself";
}

class DbSetupStopSignal : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        if (!server_.Start())
            GTEST_SKIP() << server_.Problem();
        net_ = os::testing::FreshTestFolder("dbstop");
        database_ = net_ + "/trade.fdb";
        data::CreateFirebirdDatabase(server_.Url(database_), "WIN1251", "SYSDBA",
                                     data::testing::FirebirdServer::SysdbaPassword());
    }

    data::testing::FirebirdServer server_;
    std::string net_;
    std::string database_;
};

// The child with its settings file, server and database; its output read
// until it says `until` (or ends); then the signal, and the child must end
// at once with its line.
void StopChildAfter(const std::string& net, const std::string& ini, const std::string& server,
                    const std::string& database, int signal, const std::string& until,
                    const std::function<void(const std::string& said, const std::string& err)>& check)
{
    const std::string err = net + "/child.err";
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env{std::string(kChildIni) + "=" + ini, "NR_DBSETUP_STOP_SERVER=" + server,
                                 "NR_DBSETUP_STOP_DB=" + database,
                                 // The Firebird client's allocations outlive the process's leak check.
                                 "ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=DbSetupStopChild.*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The child's own test output comes first; its answer is a line.
    std::string said;
    char buffer[256];
    while (said.find("\n" + until + "\n") == std::string::npos && said.find("[  ") == std::string::npos) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    check(said, ReadChildText(err));
    ASSERT_EQ(::kill(pid, signal), 0);
    // Bounded: a tool that kept running is killed here.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(out[0]);
    EXPECT_TRUE(ended) << "the stop signal was swallowed\n" << ReadChildText(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << ReadChildText(err);
    EXPECT_NE(ReadChildText(err).find(core::ui::kStopSignalText), std::string::npos) << ReadChildText(err);
}

TEST_F(DbSetupStopSignal, AStopSignalEndsTheToolAfterAConnectionTest)
{
    const std::string ini = net_ + "/trade.ini";
    {
        std::ofstream(ini) << "Password=" << data::testing::FirebirdServer::SysdbaPassword() << "\n";
        ::chmod(ini.c_str(), 0600);
    }
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        StopChildAfter(net_, ini, "localhost/" + std::to_string(server_.Port()), database_, signal, "tested",
                       [](const std::string& said, const std::string& err) {
                           EXPECT_NE(said.find("box: Подключение прошло успешно!"), std::string::npos) << said << err;
                           EXPECT_NE(said.find("\ntested\n"), std::string::npos) << said << err;
                       });
    }
}

// A server that takes the connection and never answers: the signal ends
// the tool while its test still waits for the answer.
TEST_F(DbSetupStopSignal, AStopSignalEndsTheToolWhileItsConnectionTestWaits)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string ini = net_ + "/trade.ini";
    {
        std::ofstream(ini) << "Password=masterkey\n";
        ::chmod(ini.c_str(), 0600);
    }
    StopChildAfter(net_, ini, "127.0.0.1/" + std::to_string(ntohs(a.sin_port)), "/db/trade.fdb", SIGTERM, "testing",
                   [](const std::string& said, const std::string& err) {
                       EXPECT_NE(said.find("\ntesting\n"), std::string::npos) << said << err;
                       // The attach is under way.
                       std::this_thread::sleep_for(std::chrono::milliseconds(500));
                   });
    ::close(listener);
}

}  // namespace
}  // namespace tools::dbsetup
