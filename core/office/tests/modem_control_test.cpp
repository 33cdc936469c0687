// Modem control over a pseudo-terminal that plays a Hayes modem: echo,
// OK/0/ERROR/NO CARRIER/CONNECT answers, and DCD, DSR and CTS through the
// serial layer's modem-line seam; the init string, five dial attempts, the
// hang-up, and an office session across the call, also run by the link
// thread: the station dials the office at a send request, and the office
// dials in.
#include "core/office/modem_control.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "core/base/tests/noted_dialogs.h"
#include "core/channels/com_port.h"
#include "platform/os/command_line.h"
#include "core/channels/tapi_com_port.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/channels/modem_connection.h"
#include "core/channels/tests/serial_test_support.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/office_link_thread.h"
#include "core/office/office_session.h"
#include "core/checksums/des_coder.h"
#include "core/office/rsa.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/tests/test_folder.h"

namespace {

using namespace core;

// A fake modem whose own thread reads commands from the master side of a pseudo-terminal, while
// the code under test opens the slave side and changes or reads the lines through Escape and
// GetStatus. lock_ guards the recorded commands, the recorded escapes and dtr_; the line levels
// are atomics, so a test can flip them while the thread runs. The replies and onConnect are plain
// members, so set them before the command that makes the thread read them.
class HayesModem : public os::ModemLines {
public:
    HayesModem()
    {
        // O_NONBLOCK makes read and write return at once, which lets Run look at stop_ and lets
        // Send retry; O_NOCTTY keeps the terminal from becoming the test process's controlling
        // one.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128] = {};
        // The slave can be opened only after grantpt and unlockpt, hence the order. A throw here
        // comes before the thread starts, so there is nothing to join.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave = name;
        // Started in the constructor body, when all members are initialised, including stop_ and
        // lock_, which are declared after thread_ and used by Run.
        thread_ = std::thread([this] { Run(); });
    }
    ~HayesModem() override
    {
        // The flag comes first and the close last: Run must have ended before its descriptor goes,
        // or it could read from a number the system has handed out again.
        stop_ = true;
        thread_.join();
        ::close(master_);
    }
    bool Escape(int, os::SerialEscape f) override
    {
        std::lock_guard<std::mutex> l(lock_);
        escapes_.push_back(f);
        if (f == os::SerialEscape::ClrDtr) {
            dtr_ = false;
            // Dropping DTR ends the call, unless a test clears dropOnDtr to show that the hang-up
            // also works by command.
            if (dropOnDtr) dcd = false;
        }
        if (f == os::SerialEscape::SetDtr) dtr_ = true;
        return true;
    }
    bool GetStatus(int, std::uint32_t& status) override
    {
        std::lock_guard<std::mutex> l(lock_);
        // DCD is reported through the RLSD bit; the three levels are read afresh at each call, so
        // a change by a test shows at the next status query.
        status = (dcd ? os::kModemRlsdOn : 0) | (dsr ? os::kModemDsrOn : 0) | (cts ? os::kModemCtsOn : 0);
        return true;
    }
    std::vector<std::string> Commands()
    {
        std::lock_guard<std::mutex> l(lock_);
        return commands_;
    }
    int MasterFd() const { return master_; }
    // The line changes asked of the port, in order.
    std::vector<os::SerialEscape> Escapes()
    {
        std::lock_guard<std::mutex> l(lock_);
        return escapes_;
    }
    bool Dtr()
    {
        std::lock_guard<std::mutex> l(lock_);
        return dtr_;
    }
    // After CONNECT the far end's bytes belong to the call, not to commands.
    std::atomic<bool> dcd{false}, dsr{true}, cts{true};
    std::atomic<bool> dropOnDtr{true};
    std::string slave;
    std::string initReply = "\r\nOK\r\n";
    std::string dialReply = "\r\nNO CARRIER\r\n";
    std::function<void()> onConnect;
    // Owned by the test. While it is null or false, a call with onConnect set keeps Run off the
    // line; true gives the line back to commands.
    std::atomic<bool>* callOver = nullptr;

private:
    void Send(const std::string& s)
    {
        // A non-blocking write may take only part of the text or none, so the position moves by
        // what was taken and a full buffer is tried again after 1 ms.
        for (std::size_t at = 0; at < s.size();) {
            const ssize_t n = ::write(master_, s.data() + at, s.size() - at);
            if (n > 0) at += static_cast<std::size_t>(n);
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Run()
    {
        std::string line;
        while (!stop_) {
            // During a call the office side reads the same master descriptor, and a read here
            // would steal its bytes. Carrier alone does not park the loop: without onConnect, as
            // in NotReadyModems, it goes on taking commands.
            if (dcd && onConnect && !(callOver && *callOver)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            pollfd p{master_, POLLIN, 0};
            // The 20 ms limit bounds how long an idle loop takes to notice stop_.
            if (::poll(&p, 1, 20) <= 0) continue;
            char c = 0;
            if (::read(master_, &c, 1) != 1) continue;
            // Each character is echoed before it is looked at, even after ATE0V1, so the port's
            // reader finds its own command in front of the answer.
            Send(std::string(1, c));
            // A line feed after the carriage return is dropped; kept, it would become the first
            // character of the next command and break the comparisons in Answer.
            if (c == '\n') continue;
            if (c != '\r') {
                line += c;
                continue;
            }
            {
                // The command is recorded before it is answered, so a caller that has its answer
                // finds the command in Commands(). The lock is released before Answer, which may
                // wait in Send and calls back into the test.
                std::lock_guard<std::mutex> l(lock_);
                commands_.push_back(line);
            }
            Answer(line);
            line.clear();
        }
    }
    void Answer(const std::string& command)
    {
        if (command.rfind("ATD", 0) == 0) {
            // Carrier goes up before CONNECT is written, so whoever reads CONNECT already finds
            // DCD on.
            if (dialReply.find("CONNECT") != std::string::npos) dcd = true;
            Send(dialReply);
            // Called after the reply is written, so the office's bytes can only follow CONNECT on
            // the line. It runs on the modem thread and has to return before Run goes on.
            if (dcd && onConnect) onConnect();
        } else if (command.find("ATH") != std::string::npos) {
            // No carriage return follows the escape, so "+++" and the ATH after it arrive as one
            // line, "+++ATH". ATH without the escape is answered OK but leaves the carrier on.
            if (command.rfind("+++", 0) == 0) dcd = false;
            Send("\r\nOK\r\n");
        } else if (command == "at&BAD") {
            // This is "&BAD" after the "at" prefix is added; it is refused whatever initReply
            // holds, so one init string can meet both answers.
            Send("\r\nERROR\r\n");
        } else if (!command.empty()) {
            Send(initReply);
        }
    }
    int master_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::string> commands_;
    std::vector<os::SerialEscape> escapes_;
    bool dtr_ = false;
};

// Puts the fake modem behind a real TComPort. The modem lines are replaced before the port opens,
// so the line changes made by opening already reach the fake. The path is set for port 5 and
// reached with Open(4), because Open counts ports from 0.
class ModemControlTest : public ::testing::Test {
protected:
    ModemControlTest() : registry_("office_modem")
    {
        previous_ = os::ReplaceModemLines(modem_);
        EXPECT_TRUE(os::SetComPortDevicePath(5, modem_->slave));
        port_.SetBaudRate(115200);
        port_.Open(4);
    }
    ~ModemControlTest() override
    {
        // Closed while the fake lines are still in place, so what closing does to the lines does
        // not reach the previous implementation.
        port_.Close();
        os::ReplaceModemLines(previous_);
    }
    TModemControl Control(TModemSettings settings)
    {
        TModemControl control(port_, std::move(settings));
        // Pauses are added up in slept and by default not waited for, so a test can check seconds
        // of pause without spending them. The lambda holds the fixture's this, so a control must
        // not outlive its test.
        control.SetSleep([this](int ms) {
            slept += ms;
            // A scaled-down pause where the modem must react in between.
            if (pauseDivisor > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms / pauseDivisor));
        });
        return control;
    }
    // Declared first, so the registry scope exists before the modem and the port are built and is
    // torn down after them.
    core::testing::RegistryScope registry_;
    std::shared_ptr<HayesModem> modem_ = std::make_shared<HayesModem>();
    std::shared_ptr<os::ModemLines> previous_;
    TComPort port_;
    int slept = 0;
    int pauseDivisor = 0;
};

TEST_F(ModemControlTest, InitStringAndAnswers)
{
    TModemSettings s;
    // ATZ and ATE0V1 come from the control itself, ahead of these parts. "*500" sends nothing and
    // only adds to slept; "^&BAD" gets ERROR, but being unchecked it does not stop the init, so
    // ATS0=0 still follows.
    s.initString = "&C1 | *500 | ^&BAD | ATS0=0";
    TModemControl control = Control(s);
    EXPECT_TRUE(control.InitModem());
    EXPECT_EQ(modem_->Commands(), (std::vector<std::string>{"ATZ", "ATE0V1", "at&C1", "at&BAD", "ATS0=0"}));
    // slept holds the total of all pauses asked for, so only a lower bound is tested.
    EXPECT_GE(slept, 500);
    modem_->initReply = "\r\n0\r\n";
    EXPECT_TRUE(control.SendModemCmd("I0", 2000)) << "numeric 0 counts as OK";
    modem_->initReply = "\r\nERROR\r\n";
    EXPECT_FALSE(control.SendModemCmd("I0", 2000));
    EXPECT_EQ(control.LastAnswer(), "ERROR");
}

// Opening the modem: the port set up for the modem's kind, then RTS and
// DTR raised for DsrRiseTime to see whether it is switched on and ready,
// and dropped again; a null-modem cable is not checked.
TEST_F(ModemControlTest, OpeningChecksTheModemWithItsLines)
{
    // The cases open the same device through ports of their own, so the fixture's port lets go of
    // it first.
    port_.Close();
    using E = os::SerialEscape;
    // An empty box text also stands for "ready", and the loop derives both expectations from it.
    // With both lines missing only the DSR message appears, so DSR is judged before CTS.
    struct Case {
        const char* name;
        int type;
        bool dsr, cts, dontCheckDSR, dontCheckCTS;
        const char* box;  // "" none
    } cases[] = {
        {"external, on and ready", 1, true, true, false, false, ""},
        {"external without CTS", 1, true, false, false, false, "Ошибка: Модем не готов."},
        {"external switched off", 1, false, true, false, false, "Ошибка: Модем не отвечает."},
        {"off and without CTS: off is told", 1, false, false, false, false, "Ошибка: Модем не отвечает."},
        {"DSR not checked", 1, false, true, true, false, ""},
        {"CTS not checked", 1, true, false, false, true, ""},
        {"internal counts as on", 4, false, true, false, false, ""},
        {"internal without CTS", 4, false, false, false, false, "Ошибка: Модем не готов."},
        {"null-modem cable is not checked", 3, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::testing::TNotedDialogs boxes;
        modem_->dsr = c.dsr;
        modem_->cts = c.cts;
        TModemSettings s;
        s.type = c.type;
        s.dontCheckDSR = c.dontCheckDSR;
        s.dontCheckCTS = c.dontCheckCTS;
        s.dsrRiseTimeMs = 400;
        std::unique_ptr<TComPort> port = MakeModemPort(s);
        // The modem lives through all cases and its list of escapes only grows, so each case looks
        // at the entries from this index on.
        const std::size_t before = modem_->Escapes().size();
        int waited = 0;
        // The wait is only summed, so the lines get no real time to rise; the fake's levels are
        // set before the call.
        const bool ready = OpenModemPort(*port, s, 5, 57600, [&](int ms) { waited += ms; });
        EXPECT_EQ(ready, !*c.box);
        EXPECT_EQ(boxes.shown, *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        // A modem that is not ready gives false and a message, not an exception, and the port
        // stays open; closing it is left to the caller.
        EXPECT_TRUE(port->IsOpened());
        EXPECT_EQ(port->BaudRate(), 57600);
        EXPECT_FALSE(port->EnableDtrControl());
        EXPECT_EQ(port->CtsOutFlowControl(), c.type != 3) << "CTS flow control except on a cable";
        // The port's own open drops both lines (no DTR or RTS control);
        // what follows is the check.
        const std::vector<E> all = modem_->Escapes();
        std::vector<E> raised;
        // Skips up to the first raised line and keeps all that follows. With ClrDtr, ClrRts,
        // SetRts, SetDtr, ClrDtr, ClrRts recorded, the last four remain.
        for (std::size_t i = before; i < all.size(); ++i)
            if (all[i] == E::SetRts || all[i] == E::SetDtr || !raised.empty())
                raised.push_back(all[i]);
        if (c.type == 3) {
            EXPECT_EQ(waited, 0);
            EXPECT_TRUE(raised.empty()) << "no line is raised";
        } else {
            EXPECT_EQ(waited, 400) << "DsrRiseTime";
            // DTR is dropped before RTS, the reverse of the order in which they were raised.
            EXPECT_EQ(raised, (std::vector<E>{E::SetRts, E::SetDtr, E::ClrDtr, E::ClrRts}));
            EXPECT_FALSE(modem_->Dtr()) << "dropped again";
        }
        port->Close();
    }
    modem_->dsr = true;
    modem_->cts = true;
}

// A port that cannot be opened raises with nothing left open; a modem
// line (type 5) opens by its name through the modem-line table.
TEST_F(ModemControlTest, OpeningAPortThatIsNotThereOrAModemLine)
{
    port_.Close();
    core::testing::TNotedDialogs boxes;
    TModemSettings serial;
    std::unique_ptr<TComPort> port = MakeModemPort(serial);
    EXPECT_FALSE(dynamic_cast<TTapiComPort*>(port.get()));
    // Only the path is set here and it is not tried; the failure belongs to the open below.
    EXPECT_TRUE(os::SetComPortDevicePath(9, "/nonexistent/tty-modem"));
    EXPECT_THROW(OpenModemPort(*port, serial, 9, 19200, [](int) {}), rtl::Exception);
    EXPECT_FALSE(port->IsOpened());
    EXPECT_TRUE(boxes.shown.empty()) << "the error is raised, not shown";

    TModemSettings line;
    line.type = 5;
    line.lineName = "USB Modem";
    std::unique_ptr<TComPort> tapi = MakeModemPort(line);
    ASSERT_TRUE(dynamic_cast<TTapiComPort*>(tapi.get()));
    line.lineName = "Нет такого";
    // The table has no line of this name. The same port object opens further down once
    // SetModemLine has added an entry, so a failed open does not spoil it.
    EXPECT_THROW(OpenModemPort(*tapi, line, 1, 19200, [](int) {}), rtl::Exception);
    EXPECT_FALSE(tapi->IsOpened());
    TModemLineSettings entry;
    entry.name = "USB Modem";
    entry.device = modem_->slave;
    ASSERT_TRUE(SetModemLine(entry));
    line.lineName = "USB Modem";
    modem_->dsr = false;  // a modem line counts as switched on
    // Port number 1 has no path set here: a type 5 modem is found by lineName, and entry.device
    // leads to the fake modem.
    EXPECT_TRUE(OpenModemPort(*tapi, line, 1, 19200, [](int) {}));
    EXPECT_TRUE(tapi->IsOpened());
    EXPECT_TRUE(boxes.shown.empty());
    const std::vector<std::string> commands = modem_->Commands();
    EXPECT_FALSE(commands.empty()) << "the line's own init string";
    tapi->Close();
    modem_->dsr = true;
}

TEST(ModemSwitches, DsrRiseTime)
{
    // The value may follow a blank or a colon and the switch may start with "-" or "/". Text that
    // is no number and negative values give the default of 250.
    const struct {
        std::vector<std::string> args;
        std::int32_t ms;
    } cases[] = {
        {{"forecourt"}, 250},
        {{"forecourt", "-DsrRiseTime", "600"}, 600},
        {{"forecourt", "/DsrRiseTime:1000"}, 1000},
        {{"forecourt", "-DsrRiseTime:abc"}, 250},
        {{"forecourt", "-DsrRiseTime", "-5"}, 250},
    };
    for (const auto& c : cases) {
        os::SetCommandLine(c.args);
        EXPECT_EQ(DsrRiseTimeSwitch(), c.ms) << c.args.back();
    }
    // The command line is shared by the whole process; without this reset the switch of the last
    // case would reach later tests.
    os::SetCommandLine(std::vector<std::string>{"forecourt"});
}

TEST_F(ModemControlTest, NotReadyModems)
{
    // The last column is the number of commands InitModem sends: 2 stands for ATZ and ATE0V1, as
    // the init string is empty. With a carrier the modem counts as ready but gets none, since the
    // bytes would go into the call.
    struct Case {
        const char* name;
        int type;
        bool dsr, cts, dcd;
        bool ready;
        std::size_t commands;
    } cases[] = {
        {"switched off (no DSR)", 1, false, true, false, false, 0},
        {"not ready (no CTS)", 1, true, false, false, false, 0},
        {"carrier present: no command", 1, true, true, true, true, 0},
        {"internal modem without DSR", 4, false, true, false, true, 2},
        {"TAPI line is never off", 5, false, true, false, true, 2},
    };
    // Commands() keeps the commands of earlier cases, so a case is measured by the growth of the
    // list.
    std::size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        modem_->dsr = c.dsr;
        modem_->cts = c.cts;
        modem_->dcd = c.dcd;
        TModemSettings s;
        s.type = c.type;
        TModemControl control = Control(s);
        // A case may find the port closed by the one before, and InitModem needs it open.
        if (!port_.IsOpened()) port_.Open(4);
        EXPECT_EQ(control.InitModem(), c.ready);
        EXPECT_EQ(modem_->Commands().size() - before, c.commands);
        before = modem_->Commands().size();
    }
}

TEST_F(ModemControlTest, FiveDialAttemptsThenGivesUp)
{
    TModemSettings s;
    s.phone = "84951234567";
    TModemControl control = Control(s);
    int sessions = 0;
    auto waitCarrier = [&](int) {
        // Looks for the carrier up to 100 times, 5 ms apart, so about half a second of real time
        // per dial; the time passed in is ignored. dialReply is still NO CARRIER, so the carrier
        // never comes.
        for (int i = 0; i < 100 && !control.CarrierDetected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return control.CarrierDetected();
    };
    // The session callback would count and succeed, so sessions staying 0 proves that it is not
    // called without a carrier.
    EXPECT_FALSE(control.SendDataThroughModem(waitCarrier, [&] { return ++sessions > 0; }, [] { return false; }));
    int dials = 0;
    for (const auto& c : modem_->Commands()) dials += c == "ATD84951234567";
    EXPECT_EQ(dials, 5);
    EXPECT_EQ(sessions, 0);
    // At least 5 s of pause for each of the five dials, 25,000 ms in all, summed but not waited
    // for because pauseDivisor is 0.
    EXPECT_GE(slept, 5 * 5000);
}

// The master side of the pseudo-terminal as the office's byte channel.
class MasterChannel : public TComChannel {
public:
    explicit MasterChannel(int fd) : fd_(fd) {}
    std::string DriverName() const override { return "office line"; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        pollfd p{fd_, POLLIN, 0};
        // A negative timeout waits without limit. Silence and a failed poll both come back as 0,
        // and a read may return fewer bytes than asked for.
        if (::poll(&p, 1, timeout < 0 ? -1 : timeout) <= 0) return 0;
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
        return n > 0 ? static_cast<std::int32_t>(n) : 0;
    }
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t) override
    {
        const char* at = static_cast<const char*>(buffer);
        // Loops until all bytes are taken and ignores the timeout argument; when the terminal's
        // buffer is full it waits up to 50 ms for room before the next try.
        for (std::int32_t done = 0; done < count;) {
            const ssize_t n = ::write(fd_, at + done, static_cast<std::size_t>(count - done));
            if (n > 0) done += static_cast<std::int32_t>(n);
            else {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 50);
            }
        }
        return count;
    }

private:
    // Borrowed from HayesModem, which closes it, so the channel must not be used after the modem
    // is gone.
    int fd_;
};

// The station's side of an office call over the modem: its folders with a
// note waiting for the office, the office's key (the office holds priv),
// and station 7.
struct OfficeCallGround {
    explicit OfficeCallGround(const std::string& name) : keys(os::testing::FreshTestFolder(name + "_keys"))
    {
        folders.InitBoxPaths(os::testing::FreshTestFolder(name + "_boxes"));
        // The pair must exist before SetKey, which stores the public half as key number 5; the
        // private half stays with the test's office, which uses it to open the station's hello.
        RsaGenerateKeyPair(pub, priv, 512);
        keys.SetKey(5, pub);
        // The stream is local, so the note is written and closed by the time the constructor ends
        // and a session can offer it.
        os::TFileStream note(folders.OutboundMsgDirName() + "/note.txt", os::fmCreate);
        note.WriteBuffer("hello", 5);
    }
    // Supplies only the station number; the connection record is left as the caller passed it.
    struct Station : IOfficeStation {
        std::int32_t RudID() override { return 7; }
        void BuildConnectionRecord(std::uint8_t (&)[kConnectionRecordSize]) override {}
        void InstallNewRudID(std::int32_t) override {}
    };
    TExchangeFolders folders;
    TOfficeKeyStore keys;
    TRsaPublicKey pub;
    TRsaPrivateKey priv;
    Station station;
};

TEST_F(ModemControlTest, OfficeSessionAcrossTheCall)
{
    OfficeCallGround ground("office_modem");
    TExchangeFolders& folders = ground.folders;
    TOfficeKeyStore& keys = ground.keys;
    TRsaPrivateKey& priv = ground.priv;
    auto& station = ground.station;
    // The office answers the call and runs its side: the key, the offer
    // list, Disconnect; then the line goes back to commands.
    std::atomic<bool> callOver{false};
    std::string offered;
    std::thread officeSide;
    modem_->dialReply = "\r\nCONNECT 33600\r\n";
    modem_->callOver = &callOver;
    // Runs on the modem thread, so it only starts the office's thread and returns. Run then stays
    // off the line until callOver is set.
    modem_->onConnect = [&] {
        officeSide = std::thread([&] {
            MasterChannel line(modem_->MasterFd());
            TSecureModemConnection far(&line);
            TDESCoder coder;
            // The office leads: it sends a request and takes the one answer stream the station
            // gives to it.
            auto transact = [&](const std::string& request) {
                far.Send(request.data(), static_cast<std::int32_t>(request.size()));
                rtl::TMemoryStream answer;
                const std::int32_t n = far.ReceiveStream(answer, true);
                return std::string(answer.Memory(), static_cast<std::size_t>(n));
            };
            const std::string hello = transact(std::string(1, '\x01'));
            std::string record;
            // The sealed block starts behind 13 leading bytes of the answer. It opens only with
            // the private key matching the public key the station holds; otherwise the office goes
            // straight to the end of the call.
            if (hello.size() > 13 && RsaDecrypt(&priv, hello.substr(13), record) == rsaOk) {
                // The first 8 bytes of the deciphered record become the DES key. The coder is set
                // only now because the hello travels without it; the two requests that follow use
                // it.
                coder.SetKeyData(record.data(), 8);
                far.SetCoder(&coder);
                offered = transact(std::string(1, '\x03'));
                transact(std::string(1, '\x0A'));
            }
            // coder is declared after far and destroyed before it, so it is unhooked first and far
            // does not keep a pointer to a dead object.
            far.SetCoder(nullptr);
            // Set last, since from here on Run reads the master again and would take bytes meant
            // for the office. It is also set when the key did not fit, so the modem does not stay
            // parked.
            callOver = true;
        });
    };
    TModemSettings s;
    s.phone = "4321";
    TModemControl control = Control(s);
    auto waitCarrier = [&](int) {
        for (int i = 0; i < 400 && !control.CarrierDetected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return control.CarrierDetected();
    };
    // The modem's own answer to the dial is not the office's: it is read
    // away before the session starts.
    auto session = [&] {
        char c;
        // The drain ends after 100 ms without a byte.
        while (port_.Read(&c, 1, 100) == 1) {
        }
        TSecureModemConnection connection(&port_);
        TOfficeSession officeSession(connection, folders, keys, station);
        return officeSession.Run();
    };
    EXPECT_TRUE(control.SendDataThroughModem(waitCarrier, session, [] { return false; }));
    // offered is written by the office's thread; only after the join may it be read here.
    if (officeSide.joinable()) officeSide.join();
    // The first byte of the answer stands ahead of the file records, so decoding starts at 1.
    std::size_t pos = 1;
    TFileRecord record;
    ASSERT_TRUE(DecodeFileRecord(offered, pos, record));
    EXPECT_EQ(record.Name, "note.txt");
    EXPECT_TRUE(control.CarrierDetected()) << "the call is still on after the session";
    // Hang-up: the escape and ATH end the call while DTR alone would not.
    modem_->dropOnDtr = false;
    // From here pauses take a twentieth of their length, 1000 ms becoming 50 ms, because the modem
    // thread needs real time to take in the escape and drop the carrier.
    pauseDivisor = 20;
    control.HangUp();
    EXPECT_FALSE(control.CarrierDetected());
    const auto commands = modem_->Commands();
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.find("+++ATH") != std::string::npos; }));
}

TEST_F(ModemControlTest, TheLinkThreadRunsTheOfficeSessionsOverTheModem)
{
    port_.Close();  // the thread opens the modem's port itself
    OfficeCallGround ground("office_modem_thread");
    TExchangeFolders& folders = ground.folders;
    TOfficeKeyStore& keys = ground.keys;
    TRsaPrivateKey& priv = ground.priv;
    auto& station = ground.station;
    // The office's side of a call: the key, the offer list, Disconnect.
    std::atomic<bool> callOver{false};
    std::string offered;
    std::thread officeSide;
    // Kept as a named function because both calls use it: the first is started by onConnect, the
    // second by the test itself.
    auto office = [&] {
        MasterChannel line(modem_->MasterFd());
        TSecureModemConnection far(&line);
        TDESCoder coder;
        auto transact = [&](const std::string& request) {
            far.Send(request.data(), static_cast<std::int32_t>(request.size()));
            rtl::TMemoryStream answer;
            const std::int32_t n = far.ReceiveStream(answer, true);
            return std::string(answer.Memory(), static_cast<std::size_t>(n));
        };
        const std::string hello = transact(std::string(1, '\x01'));
        std::string record;
        if (hello.size() > 13 && RsaDecrypt(&priv, hello.substr(13), record) == rsaOk) {
            coder.SetKeyData(record.data(), 8);
            far.SetCoder(&coder);
            offered = transact(std::string(1, '\x03'));
            transact(std::string(1, '\x0A'));
        }
        far.SetCoder(nullptr);
        callOver = true;
    };
    modem_->dialReply = "\r\nCONNECT 33600\r\n";
    modem_->callOver = &callOver;
    modem_->onConnect = [&] { officeSide = std::thread(office); };

    TOfficeLinkSettings settings;
    settings.modemLink = true;
    settings.modemPort = 5;
    settings.modemSpeed = 115200;
    settings.modem.phone = "4321";
    TOfficeLinkThread link(settings, folders, keys, station);
    // The link thread makes its own modem control, so the fixture's Control does not apply and the
    // pauses are shortened here.
    link.SetModemSleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms / 20)); });
    std::atomic<int> after{0}, failed{0};
    link.OnAfterSession = [&](const TLinkSessionInfo& info) {
        // The failure is added before the session is counted, so a test that sees the new count
        // also sees that session's failure.
        failed += info.failed;
        ++after;
    };
    auto waitFor = [](const std::function<bool()>& done) {
        // Gives up after 12,000 tries of 5 ms, about a minute, and then asks once more for the
        // result.
        for (int i = 0; i < 12000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    auto sent = [&](const std::string& command) {
        const auto commands = modem_->Commands();
        return std::any_of(commands.begin(), commands.end(),
                           [&](const std::string& c) { return c.find(command) != std::string::npos; });
    };
    link.Start();
    EXPECT_TRUE(link.OutgoingLinkConfigured());
    ASSERT_TRUE(waitFor([&] { return sent("ATE0V1"); })) << "the modem is initialised first";
    ASSERT_TRUE(waitFor([&] { return link.LinkState() == 0; }));

    // The station calls the office; after the session it hangs up.
    link.RequestToSendData();
    ASSERT_TRUE(waitFor([&] { return after.load() == 1; }));
    // Besides making offered readable, the join is needed because officeSide is assigned again
    // below, and assigning to a thread that is still joinable ends the program.
    if (officeSide.joinable()) officeSide.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_TRUE(sent("ATD4321"));
    std::size_t pos = 1;
    TFileRecord record;
    ASSERT_TRUE(DecodeFileRecord(offered, pos, record));
    EXPECT_EQ(record.Name, "note.txt");
    // The session callback may come before the hang-up is through, so the carrier is waited for
    // and not tested once.
    EXPECT_TRUE(waitFor([&] { return !modem_->dcd.load(); })) << "the call is ended";

    // The office dials in: the carrier starts the session.
    offered.clear();
    // Must be false again before the carrier rises, or Run would stay in command mode and take the
    // station's bytes from the office.
    callOver = false;
    // Empty but set: Run steps aside for a call only when onConnect holds a function. No ATD is
    // sent this time, so it is never called. Replacing it is possible here because the carrier is
    // off and Run tests that first.
    modem_->onConnect = [] {};
    // Once the modem is initialised again after the hang-up the thread
    // waits for calls.
    auto inits = [&] {
        const auto commands = modem_->Commands();
        return std::count(commands.begin(), commands.end(), std::string("ATE0V1"));
    };
    ASSERT_TRUE(waitFor([&] { return inits() >= 2; }));
    // The fake records a command before it answers, so the second ATE0V1 can be counted while its
    // OK is still on the way; the pause lets the init finish before the carrier rises.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    modem_->dcd = true;
    officeSide = std::thread(office);
    ASSERT_TRUE(waitFor([&] { return after.load() == 2; }));
    officeSide.join();
    EXPECT_EQ(failed.load(), 0);
    pos = 1;
    ASSERT_TRUE(DecodeFileRecord(offered, pos, record));
    EXPECT_EQ(record.Name, "note.txt");
    EXPECT_EQ(link.Sessions(), 2);
    // after, failed and the callback's captures are declared later than link and destroyed before
    // it, so the thread has to be stopped while they still exist.
    link.Stop();
}

}  // namespace
