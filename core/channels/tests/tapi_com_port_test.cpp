// Modem lines by name: a pseudo-terminal plays a Hayes modem (echo, result
// codes, DCD through the modem-line seam, DTR hang-up) and, once connected,
// the office's end of the block protocol.
#include "core/channels/tapi_com_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/time/monotime.h"
#include "core/channels/modem_connection.h"
#include "core/channels/tests/serial_test_support.h"

namespace core {
namespace {

using testing::RegistryScope;

// Works like a checked call: the EDriverError is returned by value for inspection. When nothing is
// raised the test is marked failed and continues with code -1.
template <class F>
EDriverError CaughtModemError(F raise)
{
    try {
        raise();
    } catch (const EDriverError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return EDriverError("", -1);
}

// The master side of a pseudo-terminal as a byte channel, for the far end's
// block protocol.
class MasterChannel : public TComChannel {
public:
    // The descriptor is borrowed and not closed here. HayesModem wraps its master in short-lived
    // channels for each send, and closing it with one of them would cut the line.
    explicit MasterChannel(int fd) : fd_(fd) {}
    std::string DriverName() const override { return "far end"; }
    // Returns what one read delivers, possibly fewer than count bytes. Zero covers a timeout as
    // well as a failed poll or read, and a negative timeout waits without limit.
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout < 0 ? -1 : timeout) <= 0)
            return 0;
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
        return n > 0 ? static_cast<std::int32_t>(n) : 0;
    }
    // Ignores the timeout and returns only when all count bytes are written. The master is
    // non-blocking, so a full buffer makes write fail at once; the loop then waits up to 50 ms for
    // room and continues from the bytes already done.
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t) override
    {
        const char* at = static_cast<const char*>(buffer);
        for (std::int32_t done = 0; done < count;) {
            const ssize_t n = ::write(fd_, at + done, static_cast<std::size_t>(count - done));
            if (n > 0) {
                done += static_cast<std::int32_t>(n);
            } else {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 50);
            }
        }
        return count;
    }

private:
    int fd_;
};

// A Hayes modem on the master side of a pseudo-terminal. It echoes what it
// is sent, answers the init string with initReply and a dial or answer with
// callReply; a reply holding "CONNECT" raises DCD (unless connectWithoutDcd)
// and hands the line to onConnected. DTR falling drops the carrier.
class HayesModem : public os::ModemLines {
public:
    HayesModem()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128] = {};
        // The slave can be opened only after grantpt and unlockpt have succeeded on the master, so
        // its name is published last.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave = name;
    }
    ~HayesModem() override
    {
        // The thread must be joined before the descriptor is closed, because Run polls and reads
        // it until then.
        Stop();
        ::close(master_);
    }
    // Starting is separate from construction so that a test can set replies and onConnected before
    // the modem thread reads them.
    void Start()
    {
        thread_ = std::thread([this] { Run(); });
    }
    void Stop()
    {
        // May be called repeatedly: a test, the test fixture and the destructor can each stop the
        // modem, and the joinable check makes later calls harmless. An idle thread notices the
        // flag after its current poll of at most 20 ms.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    // Called by the port under test from its own thread, while Run changes the carrier on the
    // modem's thread, hence the lock. Only a DTR drop has an effect. It is counted each time, but
    // ends the call only if the carrier is up and the modem honours DTR.
    bool Escape(int, os::SerialEscape function) override
    {
        std::lock_guard<std::mutex> l(lock_);
        if (function == os::SerialEscape::ClrDtr) {
            dtrDrops++;
            if (dcd_ && honoursDtr) {
                dcd_ = false;
                hungUp = true;
            }
        }
        return true;
    }
    // Carrier detect is the one status bit reported; the remaining bits read as zero.
    bool GetStatus(int, std::uint32_t& status) override
    {
        std::lock_guard<std::mutex> l(lock_);
        status = dcd_ ? os::kModemRlsdOn : 0;
        return true;
    }
    // Returns a copy made under the lock, so a test can walk the list while the modem keeps adding
    // to it.
    std::vector<std::string> Commands()
    {
        std::lock_guard<std::mutex> l(lock_);
        return commands_;
    }
    void Send(const std::string& bytes)
    {
        MasterChannel(master_).Write(bytes.data(), static_cast<std::int32_t>(bytes.size()), -1);
    }

    std::string slave;
    std::string initReply = "\r\nOK\r\n";
    std::string callReply = "\r\nCONNECT 33600\r\n";
    std::string ringBeforeAnswer;  // sent once the init string was answered
    bool connectWithoutDcd = false;
    bool honoursDtr = true;
    std::atomic<int> dtrDrops{0};
    std::atomic<bool> hungUp{false};
    std::atomic<bool> escapedHangUp{false};
    // Runs on the modem's thread, inside Answer. Until it returns, Run reads no commands, so the
    // bytes on the line belong to the callback alone.
    std::function<void(TComChannel&)> onConnected;

private:
    // Collects bytes until '\r' ends a command, then records and answers it. The '\r' is echoed
    // but not stored, so "ATZ\r" is recorded as "ATZ".
    void Run()
    {
        std::string line;
        while (!stop_) {
            // The short wait lets the loop look at stop_ even when nothing arrives.
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char c = 0;
            if (::read(master_, &c, 1) != 1)
                continue;
            Send(std::string(1, c));  // echo
            if (c != '\r') {
                line += c;
                continue;
            }
            {
                // The command is recorded before it is answered, so a test that has seen the reply
                // also finds the command in the list. The lock ends with this block because Answer
                // takes the same non-recursive mutex.
                std::lock_guard<std::mutex> l(lock_);
                commands_.push_back(line);
            }
            Answer(line);
            line.clear();
        }
    }
    void Answer(const std::string& command)
    {
        if (command.rfind("ATD", 0) == 0 || command == "ATA") {
            // The carrier goes up before the reply is sent, so a port that checks DCD as soon as
            // it reads CONNECT finds it. This is a substring test, so "CONNECTED" raises the
            // carrier as well.
            if (callReply.find("CONNECT") != std::string::npos && !connectWithoutDcd) {
                std::lock_guard<std::mutex> l(lock_);
                dcd_ = true;
            }
            Send(callReply);
            if (callReply.find("CONNECT") != std::string::npos && onConnected) {
                MasterChannel channel(master_);
                onConnected(channel);
            }
        } else if (command.rfind("+++ATH", 0) == 0 || command.rfind("ATH", 0) == 0) {
            {
                // A connected modem takes plain text as data, so only the escaped form ends the
                // call; a bare ATH gets OK and leaves the carrier alone. The "+++" carries no
                // '\r', so it stays in the line buffer and arrives here joined with the ATH that
                // follows.
                std::lock_guard<std::mutex> l(lock_);
                if (dcd_ && command[0] == '+') {
                    dcd_ = false;
                    hungUp = true;
                    escapedHangUp = true;
                }
            }
            Send("\r\nOK\r\n");
        } else if (!command.empty()) {
            // Anything that is neither a call nor a hang-up counts as the init string. A lone '\r'
            // is echoed but gets no reply.
            Send(initReply);
            if (!ringBeforeAnswer.empty())
                Send(ringBeforeAnswer);
        }
    }

    int master_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    // Guarded by lock_, as is dcd_.
    std::vector<std::string> commands_;
    // The simulated carrier. The modem's thread raises it; a DTR drop on the port's thread or an
    // escaped ATH on the modem's thread lowers it.
    bool dcd_ = false;
};

class TapiComPortTest : public ::testing::Test {
protected:
    TapiComPortTest() : registry_("tapi_com_port")
    {
        // The modem stands in for the real modem lines from here on, but its thread is not running
        // yet. Tests that talk to it call Start themselves once its replies are set.
        previous_ = os::ReplaceModemLines(modem_);
        TModemLineSettings line;
        line.name = "Office Modem";
        line.device = modem_->slave;
        line.initString = "ATZ";
        line.connectTimeoutMs = 5000;
        EXPECT_TRUE(SetModemLine(line));
    }
    ~TapiComPortTest() override
    {
        // The modem's thread is joined before the previous lines are put back, so it no longer
        // runs once the seam stops pointing at this modem.
        modem_->Stop();
        os::ReplaceModemLines(previous_);
    }

    RegistryScope registry_;
    std::shared_ptr<HayesModem> modem_ = std::make_shared<HayesModem>();
    std::shared_ptr<os::ModemLines> previous_;
};

TEST_F(TapiComPortTest, TheTableListsLinesByExactName)
{
    TModemLineSettings other;
    other.name = "Second";
    other.device = "/dev/ttyS3";
    other.initString = "AT&F&C1&D2";
    ASSERT_TRUE(SetModemLine(other));
    // The first name comes from the fixture's constructor, the second from this test.
    EXPECT_EQ(ModemLineNames(), (std::vector<std::string>{"Office Modem", "Second"}));

    struct Case {
        const char* name;
        std::string lookup;
        bool found;
        std::string device;
    };
    const Case cases[] = {
        {"exact name", "Second", true, "/dev/ttyS3"},
        {"other case", "second", false, ""},
        {"unknown", "Nowhere", false, ""},
        {"empty", "", false, ""},
    };
    for (const Case& c : cases) {
        // The settings are checked only for rows that are found; nothing is assumed about their
        // content after a failed lookup.
        TModemLineSettings s;
        EXPECT_EQ(FindModemLine(c.lookup, s), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(s.device, c.device) << c.name;
            EXPECT_EQ(s.initString, "AT&F&C1&D2") << c.name;
        }
    }
}

TEST_F(TapiComPortTest, OpeningFailuresTellWhy)
{
    struct Case {
        const char* name;
        std::string line;
        std::string initReply;
        std::string message;
    };
    // "OKAY" must not pass for OK: the result code has to match as a whole, so that row fails just
    // like a refused init.
    const Case cases[] = {
        {"unknown name", "Nowhere", "\r\nOK\r\n", "Драйвер модемной линии: устройство не найдено: Nowhere"},
        {"name in another case", "office modem", "\r\nOK\r\n",
         "Драйвер модемной линии: устройство не найдено: office modem"},
        {"init refused", "Office Modem", "\r\nERROR\r\n", "Драйвер модемной линии: не удалось создать соединение"},
        {"silent modem", "Office Modem", "", "Драйвер модемной линии: не удалось создать соединение"},
        {"garbage for an answer", "Office Modem", "\r\nOKAY\r\n\x01\x02\r\n",
         "Драйвер модемной линии: не удалось создать соединение"},
    };
    modem_->Start();
    for (const Case& c : cases) {
        modem_->initReply = c.initReply;
        TTapiComPort port;
        // The rows without a usable result code wait this time out, so it is kept short.
        port.SetCommandTimeout(300);
        const EDriverError e = CaughtModemError([&] { port.OpenByName(c.line); });
        // All the failures share one code, and only the message tells a missing line from a modem
        // that did not initialise.
        EXPECT_EQ(e.ErrorCode(), kChErrOpen) << c.name;
        EXPECT_EQ(e.Message(), c.message) << c.name;
        EXPECT_FALSE(port.IsOpened()) << c.name;
    }
    // An unknown name never reached the device.
    EXPECT_EQ(modem_->Commands().size(), 3u);
}

TEST_F(TapiComPortTest, DialOutcomes)
{
    struct Case {
        const char* name;
        std::string callReply;
        bool withoutDcd;
        bool connected;
        THayesReply last;
    };
    // The result code and the carrier are judged separately. With CONNECT but no DCD the last
    // reply is Connect, yet the dial fails. With "CONNECTED" the modem does raise DCD, yet the
    // reply is Unknown and the dial fails too. The reply "8" is the numeric form of NO ANSWER.
    const Case cases[] = {
        {"connect with speed", "\r\nCONNECT 33600\r\n", false, true, THayesReply::Connect},
        {"connect after a junk line", "\r\n#$%\r\nCONNECT\r\n", false, true, THayesReply::Connect},
        {"busy", "\r\nBUSY\r\n", false, false, THayesReply::Busy},
        {"no carrier", "\r\nNO CARRIER\r\n", false, false, THayesReply::NoCarrier},
        {"no dialtone", "\r\nNO DIALTONE\r\n", false, false, THayesReply::NoDialtone},
        {"no answer numeric", "\r\n8\r", false, false, THayesReply::NoAnswer},
        {"error", "\r\nERROR\r\n", false, false, THayesReply::Error},
        {"connect without carrier", "\r\nCONNECT 9600\r\n", true, false, THayesReply::Connect},
        {"nothing but junk", "\r\nCONNECTED\r\n", false, false, THayesReply::Unknown},
    };
    modem_->Start();
    for (const Case& c : cases) {
        modem_->callReply = c.callReply;
        modem_->connectWithoutDcd = c.withoutDcd;
        TTapiComPort port;
        port.OpenByName("Office Modem");
        // Only a row that gets no outcome waits for the whole time.
        port.SetConnectTimeout(c.last == THayesReply::Unknown ? 300 : 5000);
        if (c.connected) {
            // Brackets and hyphens are accepted in a number, and the leading T asks for tone
            // dialling.
            port.Dial("T8(495)123-45-67");
        } else {
            const EDriverError e = CaughtModemError([&] { port.Dial("T84951234567"); });
            EXPECT_EQ(e.ErrorCode(), kChErrOpen) << c.name;
            EXPECT_EQ(e.Message(), "Драйвер модемной линии: не удалось создать соединение") << c.name;
            // A failed dial costs the call but not the line, so another number could be tried
            // without opening it again.
            EXPECT_TRUE(port.IsOpened()) << c.name << ": the line stays in command mode";
        }
        EXPECT_EQ(port.Connected(), c.connected) << c.name;
        EXPECT_EQ(port.LastReply(), c.last) << c.name;
        // Closing drops the carrier of a connected row. The modem is shared, so a carrier left up
        // would carry over into the next row.
        port.Close();
    }
}

TEST_F(TapiComPortTest, DialStringsCarryNoCommands)
{
    struct Case {
        const char* name;
        std::string number;
    };
    // Each row would change the meaning of the dial command if it were passed on. A ';' returns
    // the modem to command mode after dialling, and the '\r' in "123\rATZ" would end the dial
    // command and make ATZ a command of its own.
    const Case cases[] = {
        {"empty", ""},
        {"return to command mode", "123;H"},
        {"second command", "123\rATZ"},
        {"escape sequence", "+++ATH"},
        {"letters", "OFFICE"},
        {"line feed", "123\n"},
    };
    modem_->Start();
    TTapiComPort port;
    port.OpenByName("Office Modem");
    // One open port serves all rows, so a refused number must also leave the line usable for the
    // next call.
    for (const Case& c : cases) {
        const EDriverError e = CaughtModemError([&] { port.Dial(c.number); });
        EXPECT_EQ(e.ErrorCode(), kChErrOpen) << c.name;
    }
    port.Close();
    // The init string is expected in this list, so the check looks for dial commands instead of an
    // empty list.
    for (const std::string& command : modem_->Commands())
        EXPECT_NE(command.rfind("ATD", 0), 0u) << "sent: " << command;
}

TEST_F(TapiComPortTest, CarriesTheBlockProtocolAndHangsUpWithDtr)
{
    const std::string request(5000, 'q');
    std::string received;
    // The office's end runs on the modem's thread while the station's end runs on the test's
    // thread, so both sides of the protocol work at the same time.
    modem_->onConnected = [&](TComChannel& line) {
        TModemConnection office(&line);
        // The deadline is computed once, when the lambda is created, so the 10 seconds cover the
        // whole exchange and not each wait.
        office.SetOnCheckTerm([end = monotime::Millis() + 10000] {
            if (monotime::Millis() > end)
                throw rtl::Exception("far end took too long");
        });
        rtl::TMemoryStream in;
        office.ReceiveStream(in, true);
        received.assign(static_cast<const char*>(in.Memory()), static_cast<std::size_t>(in.Size()));
        // The answer holds the size the office counted, so the station's check of "ответ 5000"
        // confirms that the whole request arrived.
        const std::string answer = "ответ " + std::to_string(received.size());
        office.Send(answer.data(), static_cast<std::int32_t>(answer.size()));
    };
    modem_->Start();

    TTapiComPort port;
    port.OpenByName("Office Modem");
    EXPECT_EQ(port.Endpoint(), "tapi:Office Modem");
    EXPECT_TRUE(port.IsTapiLine());
    port.Dial("5551234");
    ASSERT_TRUE(port.Connected());
    EXPECT_FALSE(port.CarrierLost());

    TModemConnection station(&port);
    // Unlike the office, the station also gives up as soon as the carrier is lost, without waiting
    // for the deadline.
    station.SetOnCheckTerm([&port, end = monotime::Millis() + 10000] {
        if (port.CarrierLost() || monotime::Millis() > end)
            throw rtl::Exception("transfer ended");
    });
    station.Send(request.data(), static_cast<std::int32_t>(request.size()));
    char answer[64] = {};
    const std::int32_t n = station.Receive(answer, sizeof answer, true);
    // The text is built from the returned length, not from a terminator. In UTF-8 "ответ 5000"
    // takes 15 bytes: ten for the letters, one for the space and four for the digits.
    EXPECT_EQ(std::string(answer, static_cast<std::size_t>(n)), "ответ 5000");

    port.HangUp();
    // Joining the modem's thread makes it possible to read received without a lock, since the
    // callback wrote it on that thread.
    modem_->Stop();
    EXPECT_EQ(received, request);
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(modem_->hungUp);
    EXPECT_TRUE(port.IsOpened()) << "back in command mode";
}

TEST_F(TapiComPortTest, HangUpReachesAModemThatIgnoresDtr)
{
    struct Case {
        const char* name;
        bool honoursDtr;
        bool escaped;
    };
    // In the first row the DTR drop already clears the carrier, so no escape sequence may follow.
    // In the second the carrier outlasts the drop, and only "+++ATH" ends the call.
    const Case cases[] = {
        {"modem drops the call with DTR", true, false},
        {"modem ignores DTR: escape sequence and ATH", false, true},
    };
    modem_->Start();
    for (const Case& c : cases) {
        modem_->honoursDtr = c.honoursDtr;
        // The modem outlives each row, so its flags are cleared to keep one row's hang-up from
        // satisfying the next.
        modem_->hungUp = false;
        modem_->escapedHangUp = false;
        TTapiComPort port;
        // Short hang-up timings keep the test quick, above all in the row that has to fall back to
        // the escape sequence.
        port.SetHangUpTimingForTests(100, 50);
        port.OpenByName("Office Modem");
        port.Dial("5551234");
        ASSERT_TRUE(port.Connected()) << c.name;
        port.HangUp();
        EXPECT_FALSE(port.Connected()) << c.name;
        EXPECT_TRUE(modem_->hungUp) << c.name;
        EXPECT_EQ(modem_->escapedHangUp, c.escaped) << c.name;
        // A hang-up the caller asked for must not be reported as a lost carrier.
        EXPECT_FALSE(port.CarrierLost()) << c.name;
        port.Close();
    }
}

TEST_F(TapiComPortTest, AnswersARing)
{
    // The ring follows directly on the reply to the init string, so it may already be waiting in
    // the input when Answer is called.
    modem_->ringBeforeAnswer = "\r\nRING\r\n";
    modem_->Start();
    TTapiComPort port;
    port.OpenByName("Office Modem");
    port.Answer(2000);
    EXPECT_TRUE(port.Connected());
    const std::vector<std::string> commands = modem_->Commands();
    // Exactly two commands: the ring itself leads to a single ATA, with nothing sent in between.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], "ATZ");
    EXPECT_EQ(commands[1], "ATA");
    // No HangUp call comes first, so the carrier has to be dropped by Close itself.
    port.Close();
    EXPECT_TRUE(modem_->hungUp) << "closing a connected line hangs up";
}

}  // namespace
}  // namespace core
