// The host port client over a recorded port services table: which entry
// each operation reaches with which arguments, the version checks, and the
// write results turned into channel errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/terminals/base/rud_comm_interface_client.h"

namespace terminals {
namespace {

// Shared between a test and the fake port entries: the entries append one text per call to calls,
// while the test presets writeResult, openFails and input to steer their answers.
struct Recorder {
    std::vector<std::string> calls;
    std::int32_t writeResult = NR_PORT_OK;
    bool openFails = false;
    std::string input;
};
// The table entries are plain functions and receive no context of the test, so they reach the
// recorder through this pointer. It is valid only between SetUp and TearDown of the fixture.
Recorder* rec = nullptr;
// Stands for an open port. The fakes never dereference it; it only has to differ from null, which
// means a refused open.
NrHostPort* const kHandle = reinterpret_cast<NrHostPort*>(0x1234);

NrHostPort* OpenPort(int32_t com, int32_t ch, int32_t echo, int32_t baud, int32_t parity, int32_t bits, int32_t stop)
{
    rec->calls.push_back("open " + std::to_string(com) + " " + std::to_string(ch) + " " + std::to_string(echo) + " " +
                         std::to_string(baud) + " " + std::to_string(parity) + " " + std::to_string(bits) + " " +
                         std::to_string(stop));
    return rec->openFails ? nullptr : kHandle;
}
NrHostPort* OpenVexa7(const char* address, int32_t port, int32_t ch, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    rec->calls.push_back(std::string("vexa7 ") + address + " " + std::to_string(port) + " " + std::to_string(ch));
    return kHandle;
}
int32_t WritePort(NrHostPort*, const void* data, int32_t* length)
{
    // The data need not end in a zero, so the text is built from pointer and length. The length is
    // left as it came in even when a short write is answered, so the result code is the only sign
    // of failure.
    rec->calls.push_back("write " + std::string(static_cast<const char*>(data), *length));
    return rec->writeResult;
}
int32_t ReadPort(NrHostPort*, void* buffer, int32_t count, int32_t timeout)
{
    rec->calls.push_back("read " + std::to_string(count) + " " + std::to_string(timeout));
    // Hands out what is there without waiting for the time-out and removes it from the input: with
    // "ab" waiting and a count of 4 it returns 2, and a further read would return 0.
    const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(rec->input.size()));
    rec->input.copy(static_cast<char*>(buffer), n);
    rec->input.erase(0, n);
    return n;
}
int32_t Acquire(NrHostPort*, int32_t purge)
{
    rec->calls.push_back("acquire " + std::to_string(purge));
    return 0;
}
int32_t Release(NrHostPort*)
{
    rec->calls.push_back("release");
    return 0;
}
int32_t Command(NrHostPort*, int32_t code)
{
    rec->calls.push_back("control " + std::to_string(code));
    return 0;
}
int32_t ClosePort(NrHostPort*)
{
    rec->calls.push_back("close");
    return 0;
}
int32_t Line(NrHostPort*, int32_t line) { return line == 1 ? 1 : 0; }

NrPortServices Table(uint32_t version)
{
    NrPortServices t{};
    // Every version gets the same filled slots. A refusal with version 3 therefore comes from the
    // version check, since OpenVexa7Port is present there too.
    t.header = {sizeof t, version};
    t.OpenPort = OpenPort;
    t.WritePort = WritePort;
    t.ReadPort = ReadPort;
    t.PortAcquireAccess = Acquire;
    t.PortReleaseAccess = Release;
    t.PortCommand = Command;
    t.ClosePort = ClosePort;
    t.QueryLineState = Line;
    t.OpenVexa7Port = OpenVexa7;
    return t;
}

struct HostPortClient : ::testing::Test {
    Recorder r;
    void SetUp() override { rec = &r; }
    void TearDown() override { rec = nullptr; }
};

// Gives the code of a driver error, or -1 if nothing was raised. Other exception types pass
// through and fail the test; the text is written only when a driver error is caught.
std::int32_t CodeOf(const std::function<void()>& f, std::string* text = nullptr)
{
    try {
        f();
    } catch (const core::EDriverError& e) {
        if (text) *text = e.what();
        return e.ErrorCode();
    }
    return -1;
}

TEST_F(HostPortClient, ComTextOpensTheComChannelThroughTheTable)
{
    const NrPortServices t = Table(NR_PORT_SERVICES_VERSION);
    auto c = CreateRudCommInterfaceClient(&t, "COM3", 5);
    EXPECT_FALSE(c->IsVexa7());
    EXPECT_TRUE(c->IsVexa4());
    c->SetBaudRate(9600);
    c->SetDataBits(7);
    c->SetParity(4);
    c->Open(c->ComNumber());
    ASSERT_EQ(r.calls.size(), 1u);
    // The order is COM number, channel, echo, baud rate, parity, data bits, stop bits, so the
    // settings made before Open arrive as 9600, 4 and 7.
    EXPECT_EQ(r.calls[0], "open 3 5 0 9600 4 7 0") << "COM3 by its COM number";
    EXPECT_TRUE(c->IsOpened());
    // The same channel again does not reopen; another one does.
    c->SetChannelNumber(5);
    EXPECT_EQ(r.calls.size(), 1u);
    // The reopening repeats the COM number and all line settings; only the channel changes from 5
    // to 6.
    c->SetChannelNumber(6);
    EXPECT_EQ(r.calls.back(), "open 3 6 0 9600 4 7 0");
    r.input = "ab";
    char buf[4];
    EXPECT_EQ(c->Read(buf, 4, 500), 2);
    EXPECT_EQ(r.calls.back(), "read 4 500");
    c->AcquireAccess(false);
    c->ClearInputBuffer();
    c->ReleaseAccess();
    EXPECT_TRUE(c->IsDSR());
    EXPECT_FALSE(c->IsCTS());
    c->Close();
    EXPECT_FALSE(c->IsOpened());
    // The last four calls are the access bracket around the input purge, then the close.
    // ClearInputBuffer goes out as command 5, and AcquireAccess(false) as a purge argument of 0.
    const std::vector<std::string> tail(r.calls.end() - 4, r.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"acquire 0", "control 5", "release", "close"}));
}

TEST_F(HostPortClient, AddressTextsOpenVexa7Endpoints)
{
    const NrPortServices t = Table(4);
    auto c = CreateRudCommInterfaceClient(&t, "10.0.0.5:3001", 4);
    ASSERT_TRUE(c->IsVexa7());
    // For an address text the endpoint comes from the text, so the 0 given here is not used as the
    // port. An address without a port passes 0 to the host, as the next client shows.
    c->Open(0);
    EXPECT_EQ(r.calls.back(), "vexa7 10.0.0.5 3001 4");
    auto d = CreateRudCommInterfaceClient(&t, "10.0.0.6", 4);
    d->Open(0);
    EXPECT_EQ(r.calls.back(), "vexa7 10.0.0.6 0 4");
    // Version 3 serves COM channels only.
    const NrPortServices old = Table(3);
    std::string text;
    auto e = CreateRudCommInterfaceClient(&old, "10.0.0.5:3001", 4);
    EXPECT_EQ(CodeOf([&] { e->Open(0); }, &text), 259);
    EXPECT_NE(text.find("Устаревшая версия интерфейса СОМ-порта"), std::string::npos);
    auto f = CreateRudCommInterfaceClient(&old, "COM1", 4);
    EXPECT_NO_THROW(f->Open(f->ComNumber()));
}

TEST_F(HostPortClient, FailuresBecomeChannelErrors)
{
    struct Case {
        std::int32_t writeResult;
        std::int32_t code;
        const char* text;
    };
    const NrPortServices t = Table(NR_PORT_SERVICES_VERSION);
    // An empty expected text is found in any string, so those rows check the code alone. An
    // unknown result such as -9 shares code 263 with a short write and is told apart by the number
    // in its text.
    for (const Case& k : {Case{NR_PORT_SHORT_WRITE, 263, ""}, Case{NR_PORT_ECHO_SHORT, 4, "Нет ответа зеркала"},
                          Case{NR_PORT_ECHO_DIFFERS, 2, ""}, Case{-9, 263, "Ошибка передачи -9"}}) {
        r.writeResult = k.writeResult;
        auto c = CreateRudCommInterfaceClient(&t, "COM1", 4);
        c->Open(0);
        std::string text;
        EXPECT_EQ(CodeOf([&] { c->Write("x", 1, -1); }, &text), k.code);
        EXPECT_NE(text.find(k.text), std::string::npos) << text;
    }
    std::string text;
    auto closed = CreateRudCommInterfaceClient(&t, "COM1", 4);
    // The loop left writeResult at -9, which would give 263. Code 258 therefore shows that a port
    // never opened is refused before the host's write is reached.
    EXPECT_EQ(CodeOf([&] { closed->Write("x", 1, -1); }, &text), 258);
    EXPECT_NE(text.find("Доступ к СОМ-порту не открыт"), std::string::npos);
    // A missing table is accepted at creation and reported on use. The text is the same for both
    // operations, but the code depends on the operation: 259 for opening, 258 for clearing the
    // input.
    auto none = CreateRudCommInterfaceClient(nullptr, "COM1", 4);
    EXPECT_EQ(CodeOf([&] { none->Open(0); }, &text), 259);
    EXPECT_NE(text.find("Не задан интерфейс СОМ-порта"), std::string::npos);
    EXPECT_EQ(CodeOf([&] { none->ClearInputBuffer(); }, &text), 258);
    EXPECT_NE(text.find("Не задан интерфейс СОМ-порта"), std::string::npos);
    r.openFails = true;
    auto refused = CreateRudCommInterfaceClient(&t, "COM1", 4);
    EXPECT_EQ(CodeOf([&] { refused->Open(0); }, &text), 259);
    EXPECT_NE(text.find("Не удалось получить доступ к СОМ-порту"), std::string::npos);
}

}  // namespace
}  // namespace terminals
