// Named pipes over Unix-domain sockets in a private runtime folder of the
// test's own: both ends in this process, peers that go away, message mode,
// and the access rules. Tests run as root, which passes every file mode, so
// access is checked against children that dropped to nobody (65534): one
// that cannot reach the pipe, one that reaches it through loosened modes and
// is still refused by the credential check, and one that serves a pipe the
// client must refuse.
#include "core/channels/pipe_channel.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "core/base/time/monotime.h"
#include "platform/os/last_error.h"
#include "platform/os/socket.h"
#include "platform/os/tests/private_runtime.h"
#include "platform/os/tests/test_folder.h"

namespace {

using os::testing::DropToNobody;
using os::testing::WaitChild;
constexpr char kDriver[] = "Драйвер сетевого соединения: ";

std::int64_t MillisSince(std::int64_t stamp) { return core::monotime::MillisSince(stamp); }

class PipeChannelTest : public ::testing::Test {
protected:
    os::testing::ScopedRuntimeFolder scope_{"pipe_runtime"};
    const std::string runtime_ = scope_.Path();

    // A server (non-waiting) with one client of this process connected.
    void Connect(core::TServerPipe& server, core::TClientPipe& client, bool messageMode = false)
    {
        server.Open(kName, messageMode, false);
        ASSERT_FALSE(server.connect());  // nobody there yet
        client.Open(kName, messageMode, false, 1000);
        ASSERT_TRUE(server.connect());
        ASSERT_TRUE(server.connect());  // already connected
    }

    static constexpr char kName[] = "\\\\.\\pipe\\NrOfficeLink";
};

TEST_F(PipeChannelTest, WhatAPipeSaysAboutItself)
{
    core::TServerPipe server;
    server.Open(kName, false, false);
    EXPECT_EQ(server.Endpoint(), std::string("pipe:") + kName);
    EXPECT_TRUE(server.IsPipe());
    EXPECT_EQ(server.ChannelType(), core::kChannelPipe);
    EXPECT_EQ(server.DriverName(), "Драйвер сетевого соединения");
    EXPECT_TRUE(server.IsConnected());
    EXPECT_FALSE(server.HasClient());
    server.Close();
    EXPECT_FALSE(server.IsOpened());
    EXPECT_NE(access((runtime_ + "/NrOfficeLink.pipe").c_str(), F_OK), 0);  // the file went with it
}

TEST_F(PipeChannelTest, BytesTravelBothWays)
{
    core::TServerPipe server;
    core::TClientPipe client;
    ASSERT_NO_FATAL_FAILURE(Connect(server, client));
    client.WriteBuffer("request", 7, 1000);
    char buffer[16] = {};
    EXPECT_EQ(server.Read(buffer, 7, 1000), 7);
    EXPECT_EQ(std::string(buffer, 7), "request");
    EXPECT_EQ(server.Write("answer", 6, 0), 6);
    client.ReadBuffer(buffer, 6, 1000);
    EXPECT_EQ(std::string(buffer, 6), "answer");
}

TEST_F(PipeChannelTest, ReadTimeouts)
{
    core::TServerPipe server;
    core::TClientPipe client;
    ASSERT_NO_FATAL_FAILURE(Connect(server, client));
    char buffer[16] = {};

    std::int64_t start = core::monotime::Current();
    EXPECT_EQ(client.Read(buffer, 4, 200), 0);
    EXPECT_GE(MillisSince(start), 195);
    EXPECT_EQ(client.Read(buffer, 0, -1), 0);

    server.Write("ab", 2, 0);
    start = core::monotime::Current();
    EXPECT_EQ(client.Read(buffer, 4, 200), 2);  // a short count is no error
    EXPECT_EQ(std::string(buffer, 2), "ab");

    // Time-out -1 returns only with all the bytes.
    server.Write("cd", 2, 0);
    std::thread writer([&] { server.Write("ef", 2, 0); });
    EXPECT_EQ(client.Read(buffer, 4, -1), 4);
    writer.join();
    EXPECT_EQ(std::string(buffer, 4), "cdef");
}

TEST_F(PipeChannelTest, MessageModeKeepsTheRestOfALongMessage)
{
    core::TServerPipe server;
    core::TClientPipe client;
    ASSERT_NO_FATAL_FAILURE(Connect(server, client, true));
    EXPECT_TRUE(client.MessageMode());
    client.Write("hello world", 11, 0);
    client.Write("!", 1, 0);
    char buffer[16] = {};
    EXPECT_EQ(server.Read(buffer, 5, 1000), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(server.Read(buffer, 7, 1000), 7);
    EXPECT_EQ(std::string(buffer, 7), " world!");
    // A byte-mode client does not fit a message-mode pipe.
    core::TClientPipe byteClient;
    EXPECT_THROW(byteClient.Open(kName, false, false, 100), core::EDriverError);
}

TEST_F(PipeChannelTest, ClientWhoseServerWentAwayRaisesAndCloses)
{
    struct Case {
        const char* name;
        bool write;
    };
    const Case cases[] = {{"read", false}, {"write", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::TServerPipe server;
        core::TClientPipe client;
        ASSERT_NO_FATAL_FAILURE(Connect(server, client));
        server.Close();
        char buffer[4];
        try {
            if (c.write) {
                // The first write may still land in the socket buffer.
                for (int i = 0; i < 20; ++i)
                    client.Write("x", 1, 0);
            } else {
                client.Read(buffer, 4, 1000);
            }
            FAIL() << "no error";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), 265);
            EXPECT_EQ(std::string(e.what()).rfind(std::string(kDriver) + "Соединение прервано", 0), 0u) << e.what();
        }
        EXPECT_FALSE(client.IsOpened());
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST_F(PipeChannelTest, ServerWhoseClientWentAwayDisconnectsAndServesTheNext)
{
    core::TServerPipe server;
    {
        core::TClientPipe client;
        ASSERT_NO_FATAL_FAILURE(Connect(server, client));
        client.Write("ab", 2, 0);
    }
    char buffer[8] = {};
    EXPECT_EQ(server.Read(buffer, 8, 1000), 2);  // what came before the close
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_FALSE(server.HasClient());
    EXPECT_TRUE(server.IsConnected());  // still listening
    // Without a client a read is a read error.
    EXPECT_THROW(server.Read(buffer, 1, 0), core::EDriverError);

    core::TClientPipe next;
    next.Open(kName, false, false, 1000);
    EXPECT_TRUE(server.connect());
    next.Close();
    // A write to a client that went away only disconnects it.
    std::int32_t written = 1;
    for (int i = 0; i < 20 && server.HasClient(); ++i)
        written = server.Write("x", 1, 0);
    EXPECT_FALSE(server.HasClient());
    EXPECT_EQ(written, 0);
}

TEST_F(PipeChannelTest, PipesThatCannotBeOpened)
{
    core::TClientPipe client;
    const std::int64_t start = core::monotime::Current();
    // No server: at once, however long the caller would wait.
    EXPECT_THROW(client.Open("\\\\.\\pipe\\NoServer", false, false, 5000), core::EDriverError);
    EXPECT_LT(MillisSince(start), 1000);
    try {
        client.Open("\\\\kassa2\\pipe\\OfficeLink", false, false, 100);
        FAIL() << "no error";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), 259);
        EXPECT_EQ(e.LastError(), EOPNOTSUPP);
    }
    core::TServerPipe server;
    server.Open(kName, false, false);
    core::TServerPipe second;
    EXPECT_THROW(second.Open(kName, false, false), core::EDriverError);
}

TEST_F(PipeChannelTest, PipeFileIsOwnerOnlyAndNobodyCannotOpenIt)
{
    core::TServerPipe server;
    server.Open(kName, false, false);
    const std::string path = runtime_ + "/NrOfficeLink.pipe";
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    ASSERT_EQ(lstat(runtime_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());

    const pid_t pid = fork();
    if (pid == 0) {
        if (!DropToNobody())
            _exit(2);
        try {
            core::TClientPipe client;
            client.Open(kName, false, false, 100);
            _exit(1);
        } catch (const core::EDriverError& e) {
            _exit(e.ErrorCode() == 259 ? 0 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    EXPECT_EQ(WaitChild(pid), 0);
    EXPECT_FALSE(server.connect());
}

TEST_F(PipeChannelTest, ServerRefusesAClientOfAnotherUserEvenWhenModesLetItIn)
{
    core::TServerPipe server;
    server.Open(kName, false, false);
    const std::string path = runtime_ + "/NrOfficeLink.pipe";
    // Someone loosened the modes: only the credential check is left.
    ASSERT_EQ(chmod(runtime_.c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);

    int sync[2];
    ASSERT_EQ(pipe(sync), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(sync[0]);
        if (!DropToNobody())
            _exit(2);
        const int fd = os::ConnectUnix(path, false);
        if (fd < 0)
            _exit(3);
        (void)!write(sync[1], "c", 1);
        // Refused: the server closes the connection without a word.
        const timeval limit = core::TimeoutToTimeval(5000);
        if (os::WaitReadable(fd, &limit) != os::WaitResult::Ready)
            _exit(4);
        char c;
        const ssize_t got = os::Receive(fd, &c, 1, true);
        _exit(got == 0 || (got < 0 && os::GetLastError() == ECONNRESET) ? 0 : 5);
    }
    close(sync[1]);
    char c = 0;
    ASSERT_EQ(read(sync[0], &c, 1), 1);
    close(sync[0]);
    EXPECT_FALSE(server.connect());
    EXPECT_FALSE(server.HasClient());
    EXPECT_EQ(WaitChild(pid), 0);
}

TEST_F(PipeChannelTest, ClientRefusesAServerOfAnotherUser)
{
    const std::string path = runtime_ + "/NrOfficeLink.pipe";
    // Let nobody create its socket in the folder, then close the folder
    // again: our client (root) still reaches the socket, nobody's server.
    ASSERT_EQ(chmod(runtime_.c_str(), 0777), 0);
    int sync[2];
    ASSERT_EQ(pipe(sync), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(sync[0]);
        if (!DropToNobody())
            _exit(2);
        const int listener = os::ListenUnix(path, false, 5);
        if (listener < 0)
            _exit(3);
        (void)!write(sync[1], "r", 1);
        const timeval limit = core::TimeoutToTimeval(5000);
        os::WaitReadable(listener, &limit);
        os::RemoveUnixSocketFile(path);
        _exit(0);
    }
    close(sync[1]);
    char c = 0;
    ASSERT_EQ(read(sync[0], &c, 1), 1);
    close(sync[0]);
    ASSERT_EQ(chmod(runtime_.c_str(), 0700), 0);

    core::TClientPipe client;
    try {
        client.Open(kName, false, false, 1000);
        FAIL() << "no error";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), 259);
        EXPECT_EQ(e.LastError(), EACCES);
    }
    EXPECT_FALSE(client.IsOpened());
    EXPECT_EQ(WaitChild(pid), 0);
}

}  // namespace
