// The socket calls under the network channels: what each errno means,
// addresses, non-blocking connects and the outcome they leave, sends to a
// peer that went away (no SIGPIPE), datagrams that do not fit, and the
// named-pipe sockets: where their files go, their modes, and the credential
// check that refuses other users. Tests run as root, where file modes prove
// nothing about access, so the credential checks are made against a child
// that dropped to nobody (65534). And the ports the tests take for their
// servers, leased to the asking process.
#include "platform/os/socket.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/last_error.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/private_runtime.h"
#include "platform/os/tests/test_folder.h"

namespace {

using os::testing::DropToNobody;
using os::testing::kNobody;
using os::testing::WaitChild;

// Closes a descriptor when the test leaves, whatever way.
struct Fd {
    // A value of -1 means nothing is held. A test that closes the descriptor early stores -1 here,
    // because the kernel gives freed numbers out again and the destructor could otherwise close a
    // descriptor opened later.
    int fd = -1;
    explicit Fd(int value = -1) : fd(value) {}
    ~Fd() { os::CloseSocket(fd); }
    // A copy would make two owners of one number, and the second close could hit an unrelated
    // descriptor.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Lets an Fd go straight into the os:: calls and into fcntl, bind or connect. The number is
    // only lent, and the Fd still closes it.
    operator int() const { return fd; }
};

// Splits microseconds into whole seconds and a rest, since tv_usec has to stay below one million:
// 2000000 becomes 2 s and 0 us. Limit(0) gives a wait that only looks and returns.
timeval Limit(long micros)
{
    timeval tv{};
    tv.tv_sec = micros / 1000000;
    tv.tv_usec = micros % 1000000;
    return tv;
}

// A loopback listener on a port the system chose.
int LoopbackListener(std::uint16_t& port)
{
    // Binding to port 0 lets the kernel choose, so the port can be read back only after Bind. The
    // caller owns the returned descriptor and has to check for -1 before using the port.
    const int fd = os::NewTcpSocket();
    if (fd < 0 || !os::Bind(fd, os::kLoopbackAddress, 0) || !os::Listen(fd, 5) || !os::LocalPort(fd, port))
        return -1;
    return fd;
}

// Runs body in a forked child and returns its exit code (-1 when it did not
// exit normally).
int ExitCodeOfChild(const std::function<int()>& body)
{
    // The child leaves through _exit, which skips the exit handlers and the stdio buffers copied
    // from the parent, so test output is not written twice. The value body returns has to lie
    // within 0 to 255, as the exit status keeps only eight bits.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    return WaitChild(pid);
}

// An abstract-namespace Unix socket address: no file, so no file mode keeps
// anyone out, and only the credential check stands between the two sides.
sockaddr_un AbstractAddress(const std::string& name, socklen_t& size)
{
    // The zero fill leaves sun_path[0] at 0, which is what marks an abstract name. The name itself
    // therefore starts at sun_path + 1, and it has to fit in the rest of the array.
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::memcpy(sa.sun_path + 1, name.data(), name.size());
    // An abstract name has no terminator, so its end is given by this length alone. Passing sizeof
    // sa instead would make the trailing zero bytes part of the name, and it would be a different
    // address.
    size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return sa;
}

// Abstract names are shared by the processes of a network namespace. The pid keeps two test runs
// at the same time apart, and the what part keeps the tests of one run apart.
std::string UniqueAbstractName(const char* what)
{
    return std::string("nr-socket-test-") + what + "-" + std::to_string(getpid());
}

TEST(SocketTest, ErrorsAreClassifiedByMeaning)
{
    struct Case {
        const char* name;
        int error;
        os::SocketFault expected;
    };
    // EINTR shares the class of EAGAIN, as both mean that nothing is wrong with the socket and the
    // call can be repeated. A refused connect stays separate from a broken connection, and ENOMEM
    // stands for the codes without a class of their own.
    const Case cases[] = {
        {"no error", 0, os::SocketFault::None},
        {"would block", EAGAIN, os::SocketFault::WouldBlock},
        {"interrupted", EINTR, os::SocketFault::WouldBlock},
        {"connect in progress", EINPROGRESS, os::SocketFault::InProgress},
        {"connect already going", EALREADY, os::SocketFault::InProgress},
        {"refused", ECONNREFUSED, os::SocketFault::Refused},
        {"reset by peer", ECONNRESET, os::SocketFault::ConnectionBroken},
        {"aborted", ECONNABORTED, os::SocketFault::ConnectionBroken},
        {"broken pipe", EPIPE, os::SocketFault::ConnectionBroken},
        {"keep-alive gave up", ETIMEDOUT, os::SocketFault::ConnectionBroken},
        {"address not ours", EADDRNOTAVAIL, os::SocketFault::AddressNotAvailable},
        {"address in use", EADDRINUSE, os::SocketFault::AddressInUse},
        {"closed descriptor", EBADF, os::SocketFault::NotASocket},
        {"not a socket", ENOTSOCK, os::SocketFault::NotASocket},
        {"datagram too long", EMSGSIZE, os::SocketFault::MessageTooLong},
        {"anything else", ENOMEM, os::SocketFault::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os::ClassifySocketError(c.error), c.expected);
    }
}

TEST(SocketTest, DottedAddressesAreParsedWithoutLookUp)
{
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        std::uint32_t address;
    };
    // In the short form the last number fills the remaining bytes, so 10.1 is 10.0.0.1. Text after
    // a complete address makes the whole text invalid, and a host name fails here even if a
    // look-up would find it.
    const Case cases[] = {
        {"documentation address", "192.0.2.10", true, os::MakeIPv4(192, 0, 2, 10)},
        {"loopback", "127.0.0.1", true, os::kLoopbackAddress},
        {"limited broadcast", "255.255.255.255", true, os::kBroadcastAddress},
        {"short form a.b", "10.1", true, os::MakeIPv4(10, 0, 0, 1)},
        {"octet too big", "1.2.3.256", false, 0},
        {"host name", "localhost", false, 0},
        {"empty", "", false, 0},
        {"trailing garbage", "1.2.3.4x", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a value that no row expects, so a parser that reports success without
        // writing the address is caught.
        std::uint32_t address = 0xDEADBEEF;
        EXPECT_EQ(os::ParseIPv4(c.text, address), c.ok);
        // After a refusal the content of address is left open, so it is not compared.
        if (c.ok) {
            EXPECT_EQ(address, c.address);
        }
    }
    EXPECT_EQ(os::FormatIPv4(os::MakeIPv4(192, 0, 2, 10)), "192.0.2.10");
    EXPECT_EQ(os::FormatIPv4(os::kBroadcastAddress), "255.255.255.255");
}

TEST(SocketTest, ResolvesLocalhostToLoopback)
{
    std::uint32_t address = 0;
    ASSERT_TRUE(os::ResolveIPv4("localhost", address));
    // Just the first octet is compared, because a system may map localhost to another address of
    // the 127 network.
    EXPECT_EQ(address & 0xFF, 127u);  // 127.x.x.x in network order
    // The .invalid top-level domain is reserved and never registered, so this look-up has to fail.
    // Which error it leaves depends on the resolver, hence the loose check that follows.
    EXPECT_FALSE(os::ResolveIPv4("no-such-host.invalid", address));
    EXPECT_NE(os::GetLastError(), 0);
}

TEST(SocketTest, NonBlockingConnectToAClosedPortIsRefused)
{
    // A bound socket that does not listen holds the port, so nothing else
    // can be listening there while the test runs.
    Fd holder(os::NewTcpSocket());
    ASSERT_TRUE(os::Bind(holder, os::kLoopbackAddress, 0));
    std::uint16_t port = 0;
    ASSERT_TRUE(os::LocalPort(holder, port));

    Fd fd(os::NewTcpSocket());
    ASSERT_TRUE(os::SetNonBlocking(fd, true));
    // Connect returns the error code itself, with 0 for success, so rc can be classified without
    // asking for the last error.
    const int rc = os::Connect(fd, os::kLoopbackAddress, port);
    // The kernel may report a loopback refusal at once or after the call has returned. Both ways
    // are valid and both have to end as Refused.
    if (rc == EINPROGRESS) {
        const timeval limit = Limit(2000000);
        // A failed connect makes a socket writable just as a successful one does. Ready says only
        // that the attempt is over, and ConnectOutcome then tells how it ended.
        ASSERT_EQ(os::WaitWritable(fd, &limit), os::WaitResult::Ready);
        EXPECT_EQ(os::ClassifySocketError(os::ConnectOutcome(fd)), os::SocketFault::Refused);
    } else {
        EXPECT_EQ(os::ClassifySocketError(rc), os::SocketFault::Refused);
    }
}

TEST(SocketTest, ConnectAcceptAndPeerAddress)
{
    std::uint16_t port = 0;
    Fd listener(LoopbackListener(port));
    ASSERT_GE(listener.fd, 0);
    ASSERT_NE(port, 0);

    Fd client(os::NewTcpSocket());
    ASSERT_TRUE(os::SetNonBlocking(client, true));
    const int rc = os::Connect(client, os::kLoopbackAddress, port);
    ASSERT_TRUE(rc == 0 || rc == EINPROGRESS) << rc;
    // The limit is const and passed by pointer to both waits below, so each of them gets the full
    // two seconds.
    const timeval limit = Limit(2000000);
    ASSERT_EQ(os::WaitWritable(client, &limit), os::WaitResult::Ready);
    EXPECT_EQ(os::ConnectOutcome(client), 0);

    // The connection already waits in the listener's queue once the client is connected, which is
    // why one thread can play both sides. The bounded wait keeps Accept from being called with
    // nothing to take.
    ASSERT_EQ(os::WaitReadable(listener, &limit), os::WaitResult::Ready);
    Fd accepted(os::Accept(listener));
    ASSERT_GE(accepted.fd, 0);
    std::uint32_t address = 0;
    std::uint16_t peerPort = 0;
    ASSERT_TRUE(os::PeerAddress(accepted, address, peerPort));
    EXPECT_EQ(address, os::kLoopbackAddress);
    std::uint16_t clientPort = 0;
    ASSERT_TRUE(os::LocalPort(client, clientPort));
    // The client was not bound, so the kernel picked its port during the connect. The server has
    // to see that same number, in the same byte order as LocalPort gives it.
    EXPECT_EQ(peerPort, clientPort);
    EXPECT_TRUE(os::SetKeepAlive(accepted, true));
    EXPECT_TRUE(os::SetNoDelay(accepted, true));
    EXPECT_TRUE(os::SetLinger(accepted, false, 0));

    // The accepted connection is blocking even though accepting it is not.
    const int flags = fcntl(accepted, F_GETFL);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    // Without close-on-exec a program started later would inherit the connection and keep it open
    // after this side closed it.
    EXPECT_NE(fcntl(accepted, F_GETFD) & FD_CLOEXEC, 0);
}

TEST(SocketTest, WaitsTimeOutAndSeeData)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Fd a(pair[0]), b(pair[1]);
    const timeval zero = Limit(0);
    EXPECT_EQ(os::WaitReadable(a, &zero), os::WaitResult::TimedOut);
    ASSERT_EQ(os::Send(b, "x", 1), 1);
    EXPECT_EQ(os::WaitReadable(a, &zero), os::WaitResult::Ready);
    // A null limit means waiting without end. It returns at once here because the waits before it
    // did not consume the byte.
    EXPECT_EQ(os::WaitReadable(a, nullptr), os::WaitResult::Ready);
    char c = 0;
    // The last argument asks for a receive that does not wait. The first call takes the one byte,
    // the second finds the queue empty and fails with the would-block class, although the socket
    // itself is in blocking mode.
    EXPECT_EQ(os::Receive(a, &c, 1, true), 1);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(os::Receive(a, &c, 1, true), -1);
    EXPECT_EQ(os::ClassifySocketError(os::GetLastError()), os::SocketFault::WouldBlock);

    // A closed descriptor is a failure, not "ready".
    const int closed = os::NewTcpSocket();
    // Nothing opens a descriptor between this close and the wait, so the number is still unused
    // and the kernel answers EBADF.
    os::CloseSocket(closed);
    EXPECT_EQ(os::WaitReadable(closed, &zero), os::WaitResult::Failed);
    EXPECT_EQ(os::GetLastError(), EBADF);
}

TEST(SocketTest, SendingToAPeerThatWentAwayFailsWithoutSignal)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Fd a(pair[0]);
    // This end has no Fd around it, so it is closed exactly once, here.
    os::CloseSocket(pair[1]);
    // Without MSG_NOSIGNAL this would end the test process with SIGPIPE.
    EXPECT_EQ(os::Send(a, "data", 4), -1);
    EXPECT_EQ(os::GetLastError(), EPIPE);
    EXPECT_EQ(os::ClassifySocketError(os::GetLastError()), os::SocketFault::ConnectionBroken);
    char c;
    // Zero is the orderly end of the stream and differs from -1, which is an error.
    EXPECT_EQ(os::Receive(a, &c, 1, false), 0);  // the peer closed
}

TEST(SocketTest, DatagramLongerThanTheBufferIsReportedNotCut)
{
    Fd receiver(os::NewUdpSocket());
    ASSERT_TRUE(os::Bind(receiver, os::kLoopbackAddress, 0));
    std::uint16_t port = 0;
    ASSERT_TRUE(os::LocalPort(receiver, port));
    Fd sender(os::NewUdpSocket());
    // The longer datagram goes first on purpose. Its 10 bytes do not fit the 4-byte buffer below,
    // and the 3 bytes of the second one do, so the second receive shows that the rejected datagram
    // was removed and does not block the queue.
    ASSERT_EQ(os::SendTo(sender, "0123456789", 10, os::kLoopbackAddress, port), 10);
    ASSERT_EQ(os::SendTo(sender, "abc", 3, os::kLoopbackAddress, port), 3);
    const timeval limit = Limit(2000000);
    ASSERT_EQ(os::WaitReadable(receiver, &limit), os::WaitResult::Ready);

    char buffer[4] = {};
    std::uint32_t from = 0;
    std::uint16_t fromPort = 0;
    EXPECT_EQ(os::ReceiveFrom(receiver, buffer, sizeof buffer, from, fromPort), -1);
    EXPECT_EQ(os::ClassifySocketError(os::GetLastError()), os::SocketFault::MessageTooLong);
    ASSERT_EQ(os::ReceiveFrom(receiver, buffer, sizeof buffer, from, fromPort), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(from, os::kLoopbackAddress);
    // The sender gets its port from the kernel with its first SendTo, so asking for it earlier
    // would give 0.
    std::uint16_t senderPort = 0;
    ASSERT_TRUE(os::LocalPort(sender, senderPort));
    EXPECT_EQ(fromPort, senderPort);
    // Both datagrams are gone now. The call has to report would-block instead of hanging, although
    // the test did not switch this socket to non-blocking.
    EXPECT_EQ(os::ReceiveFrom(receiver, buffer, sizeof buffer, from, fromPort), -1);
    EXPECT_EQ(os::ClassifySocketError(os::GetLastError()), os::SocketFault::WouldBlock);
}

// The state is shared by the whole process. SocksAvailable is not a plain question: called after a
// shutdown, it starts the layer again and clears the terminated mark, which also leaves sockets
// usable for the tests that follow.
TEST(SocketTest, SocksStartAgainAfterShutDown)
{
    EXPECT_TRUE(os::SocksAvailable());
    EXPECT_FALSE(os::SocksTerminated());
    os::ShutdownSocks();
    EXPECT_TRUE(os::SocksTerminated());
    EXPECT_TRUE(os::SocksAvailable());
    EXPECT_FALSE(os::SocksTerminated());
}

class PipeSocketTest : public ::testing::Test {
protected:
    // Has to stay declared before runtime_, since members are initialised in order of declaration
    // and runtime_ reads its path.
    os::testing::ScopedRuntimeFolder scope_{"socket_runtime"};
    const std::string runtime_ = scope_.Path();
};

TEST_F(PipeSocketTest, PipeNamesMapToFilesInThePrivateFolder)
{
    struct Case {
        const char* name;
        const char* pipeName;
        const char* file;  // nullptr: refused
        int error;
    };
    // A local prefix is dropped in either slash style and in any case, so the first four rows meet
    // at one file. In what remains, a slash becomes %2F and a leading dot %2E, so a name can
    // neither leave the folder nor hide in it. The last row fails because folder, name and suffix
    // together have to fit sun_path, 108 bytes on Linux.
    const Case cases[] = {
        {"local pipe", "\\\\.\\pipe\\OfficeLink", "OfficeLink.pipe", 0},
        {"local pipe, prefix in other case", "\\\\.\\PIPE\\OfficeLink", "OfficeLink.pipe", 0},
        {"local pipe with slashes", "//./pipe/OfficeLink", "OfficeLink.pipe", 0},
        {"bare name", "OfficeLink", "OfficeLink.pipe", 0},
        {"slash inside a bare name", "a/b", "a%2Fb.pipe", 0},
        {"leading dot", ".hidden", "%2Ehidden.pipe", 0},
        {"pipe on another computer", "\\\\kassa2\\pipe\\OfficeLink", nullptr, EOPNOTSUPP},
        {"too long for a socket address", "\\\\.\\pipe\\xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                                          "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
         nullptr, ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so that a code left by an earlier row cannot pass for the expected
        // one.
        os::SetLastError(0);
        const std::string path = os::PipeSocketPath(c.pipeName);
        if (c.file) {
            EXPECT_EQ(path, runtime_ + "/" + c.file);
        } else {
            EXPECT_EQ(path, "");
            EXPECT_EQ(os::GetLastError(), c.error);
        }
    }
}

TEST_F(PipeSocketTest, AFolderOthersCanEnterGivesNoPipePath)
{
    // With 0755 other users may enter and list the folder. The mode has to be looked at when a
    // path is asked for, as the folder was made private before this change.
    ASSERT_EQ(chmod(runtime_.c_str(), 0755), 0);
    EXPECT_EQ(os::PipeSocketPath("OfficeLink"), "");
    EXPECT_EQ(os::GetLastError(), EPERM);
}

TEST_F(PipeSocketTest, ListeningSocketFileIsOwnerOnly)
{
    const std::string path = os::PipeSocketPath("Modes");
    ASSERT_FALSE(path.empty());
    // The second argument selects message mode; false gives a byte stream. Both ends have to
    // choose the same.
    Fd listener(os::ListenUnix(path, false, 5));
    ASSERT_GE(listener.fd, 0);
    struct stat st {};
    // lstat does not follow links, so the check holds for the entry at this path and not for a
    // target behind it.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask keeps the set-id and sticky bits as well, so a file with one of them set would not
    // compare equal to 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    ASSERT_EQ(lstat(runtime_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A second server on the same name is refused while the first answers.
    EXPECT_EQ(os::ListenUnix(path, false, 5), -1);
    EXPECT_EQ(os::GetLastError(), EADDRINUSE);
    // Closing a Unix socket does not remove its file. What remains is a path where nobody answers,
    // the same state a crashed server leaves.
    os::CloseSocket(listener.fd);
    listener.fd = -1;
    // The file of a server that died without removing it is taken over.
    Fd again(os::ListenUnix(path, false, 5));
    EXPECT_GE(again.fd, 0);
    os::RemoveUnixSocketFile(path);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(PipeSocketTest, MessageModeKeepsMessageBoundaries)
{
    const std::string path = os::PipeSocketPath("Messages");
    Fd listener(os::ListenUnix(path, true, 5));
    ASSERT_GE(listener.fd, 0);
    Fd client(os::ConnectUnix(path, true));
    ASSERT_GE(client.fd, 0);
    Fd server(os::Accept(listener));
    ASSERT_GE(server.fd, 0);
    // Both messages are sent before anything is read. A byte stream could hand all 8 bytes to the
    // first receive, as the buffer holds 16, while message mode has to give 3 and then 5.
    ASSERT_EQ(os::Send(client, "one", 3), 3);
    ASSERT_EQ(os::Send(client, "three", 5), 5);
    char buffer[16];
    EXPECT_EQ(os::Receive(server, buffer, sizeof buffer, false), 3);
    EXPECT_EQ(os::Receive(server, buffer, sizeof buffer, false), 5);
    // A byte-mode client cannot talk to a message-mode pipe.
    EXPECT_EQ(os::ConnectUnix(path, false), -1);
    os::RemoveUnixSocketFile(path);
}

TEST_F(PipeSocketTest, NobodyCannotReachThePipeFile)
{
    const std::string path = os::PipeSocketPath("Private");
    Fd listener(os::ListenUnix(path, false, 5));
    ASSERT_GE(listener.fd, 0);
    // The path is worked out before the fork, while the process may still enter the folder. The
    // exit code tells the cases apart: 2 when the privileges could not be dropped, 1 when the
    // connect succeeded or failed for another reason, 0 for the expected EACCES.
    const int code = ExitCodeOfChild([&] {
        if (!DropToNobody())
            return 2;
        const int fd = os::ConnectUnix(path, false);
        return fd < 0 && os::GetLastError() == EACCES ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    os::RemoveUnixSocketFile(path);
}

TEST(SocketCredentialsTest, ServerSeesAndRefusesAnotherUser)
{
    const std::string name = UniqueAbstractName("server");
    socklen_t size = 0;
    const sockaddr_un sa = AbstractAddress(name, size);
    Fd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&sa), size), 0);
    ASSERT_EQ(listen(listener, 5), 0);

    struct Case {
        const char* name;
        bool dropPrivileges;
        bool sameUser;
    };
    const Case cases[] = {{"child of the same user", false, true}, {"child running as nobody", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = fork();
        if (pid == 0) {
            // The privileges go before the connect, because the kernel records the credentials the
            // server will see at the moment of connecting.
            if (c.dropPrivileges && !DropToNobody())
                _exit(2);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), size) != 0)
                _exit(3);
            char c2;
            (void)!read(fd, &c2, 1);  // until the parent has looked
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        const timeval limit = Limit(10000000);
        // A child that failed early never connects. The limit turns that into a failed test, where
        // a bare Accept would wait forever.
        ASSERT_EQ(os::WaitReadable(listener, &limit), os::WaitResult::Ready);
        Fd accepted(os::Accept(listener));
        ASSERT_GE(accepted.fd, 0);
        os::PeerCredentials cred;
        ASSERT_TRUE(os::GetPeerCredentials(accepted, cred));
        EXPECT_EQ(cred.pid, pid);
        EXPECT_EQ(cred.uid, c.dropPrivileges ? kNobody : geteuid());
        os::SetLastError(0);
        EXPECT_EQ(os::PeerIsSameUser(accepted), c.sameUser);
        if (!c.sameUser) {
            EXPECT_EQ(os::GetLastError(), EACCES);
        }
        // The child sits in read until this end closes, so the close has to come before waitpid;
        // the other way round both processes would wait for each other.
        os::CloseSocket(accepted.fd);
        accepted.fd = -1;
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST(SocketCredentialsTest, ClientSeesAServerOfAnotherUser)
{
    const std::string name = UniqueAbstractName("client");
    socklen_t size = 0;
    const sockaddr_un sa = AbstractAddress(name, size);
    // The pipe tells the parent that the child is listening. A connect before that moment would be
    // refused.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        // Here the order matters for listen: a connecting client is shown the credentials the
        // server had when it called listen.
        if (!DropToNobody())
            _exit(2);
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(listener, reinterpret_cast<const sockaddr*>(&sa), size) != 0 || listen(listener, 1) != 0)
            _exit(3);
        (void)!write(ready[1], "r", 1);
        const int fd = accept(listener, nullptr, nullptr);
        char c;
        (void)!read(fd, &c, 1);
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    // With the parent's copy of the write end closed, a child that exits before writing makes the
    // read return 0, and the test fails instead of hanging.
    close(ready[1]);
    char r;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    close(ready[0]);
    Fd client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&sa), size), 0);
    EXPECT_FALSE(os::PeerIsSameUser(client));
    os::PeerCredentials cred;
    ASSERT_TRUE(os::GetPeerCredentials(client, cred));
    EXPECT_EQ(cred.uid, kNobody);
    // The close ends the child's read and lets it exit, so it has to come before waitpid.
    os::CloseSocket(client.fd);
    client.fd = -1;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

namespace {

// The ports handed to tests are leased until the asking process ends: two
// asks of one process never share a port, a port leased to a living process
// is passed over, one leased to a process that ended is taken again.
TEST(TestPorts, APortStaysLeasedToItsProcessUntilItEnds)
{
    const int first = os::testing::FreeLocalPorts(4);
    const int second = os::testing::FreeLocalPorts(4);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // Each ask returns the first of four consecutive ports, and the two runs may not overlap. With
    // first at 20000 the run is 20000 to 20003, so second has to be at most 19996 or at least
    // 20004.
    EXPECT_TRUE(second + 4 <= first || first + 4 <= second) << first << " and " << second;
    {
        // The lock is held for this one check and released at the end of the block, so the child
        // forked below does not inherit it.
        const os::testing::detail::TPortLeaseLock lock;
        EXPECT_FALSE(os::testing::detail::LeasePort(first)) << "this process holds it";
    }

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(os::testing::FreeLocalPorts(1) > 0 ? 0 : 1);
    int status = 0;
    // The wait also reaps the child. Until then its pid still exists as a zombie and would not
    // count as ended.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child's lease names a pid that has ended; plant one such lease
    // on a port of ours as well and see it taken again.
    std::ofstream(os::testing::detail::PortLeaseFile(first + 1), std::ios::trunc) << child;
    const os::testing::detail::TPortLeaseLock lock;
    EXPECT_TRUE(os::testing::detail::LeasePort(first + 1)) << "a stale lease";
    // Pid 1 runs as long as the system does, so this lease cannot be stale.
    std::ofstream(os::testing::detail::PortLeaseFile(first + 2), std::ios::trunc) << 1;
    EXPECT_FALSE(os::testing::detail::LeasePort(first + 2)) << "leased to a living process";
    // The planted lease names a process that outlives the test, so it would keep the port taken
    // for later runs if it were not removed here.
    os::testing::detail::ReleasePort(first + 2);
}

}  // namespace
