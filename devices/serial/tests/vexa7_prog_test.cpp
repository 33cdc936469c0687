/*
 * Runs the reading and writing of a multiplexer's IP address against a small TCP server on
 * loopback and checks the bytes exchanged, the boxes shown and the errors raised.
 * ProgrammingEndpoint redirects the process-wide factory address and programming port to its own
 * listener, and Serve plays the device for one connection in a separate thread. A test joins that
 * thread before it reads what was received.
 */
#include "devices/serial/vexa7_prog.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/channels/tcp_channel.h"
#include "devices/serial/port_address.h"
#include "devices/serial/tests/frame_test_support.h"
#include "devices/serial/tests/recording_kit.h"

namespace serial {
namespace {

using testing::Bytes;
using testing::CaughtDriverError;
using testing::RecordingKit;

// The programming endpoint of a multiplexer on loopback.
struct ProgrammingEndpoint {
    // The old address is saved in the initialiser, before the body replaces it. Listening on port
    // 0 lets the system pick a free port, which then becomes the programming port.
    ProgrammingEndpoint() : previousAddress(Vexa7FactoryAddress())
    {
        SetVexa7FactoryAddress("127.0.0.1");
        SetVexa7ProgrammingPort(server.Open(0, 1, "127.0.0.1"));
    }
    // Both settings are global, so they are put back for the tests that follow.
    ~ProgrammingEndpoint()
    {
        SetVexa7ProgrammingPort(kVexa7ProgTcpPort);
        SetVexa7FactoryAddress(previousAddress);
    }
    // Accepts one connection, takes `expect` bytes and answers.
    std::thread Serve(std::size_t expect, std::string reply)
    {
        // The byte count and reply are copied because the thread outlives this call. The endpoint
        // itself is used through this, so the thread must be joined before the endpoint is
        // destroyed.
        return std::thread([this, expect, reply] {
            auto channel = server.AcceptChannel(3000);
            if (!channel)
                return;
            std::string got(expect, '\0');
            std::int32_t n = 0;
            try {
                n = channel->Read(got.data(), static_cast<std::int32_t>(expect), 3000);
            } catch (const core::EDriverError&) {
            }
            // When the read throws, n is still 0 and received becomes empty; the test then fails
            // on its comparison and not in this thread.
            received = got.substr(0, static_cast<std::size_t>(std::max(n, 0)));
            if (!reply.empty())
                channel->Write(reply.data(), static_cast<std::int32_t>(reply.size()), 0);
            // Keeps the connection open after the reply, so that the client is the one to end it.
            // The error a closed connection may raise here is expected.
            try {
                std::string rest(1, '\0');
                channel->Read(rest.data(), 1, 3000);  // until the client closes
            } catch (const core::EDriverError&) {
            }
        });
    }
    core::TServerSocket server;
    std::string previousAddress;
    std::string received;
};

TEST(Vexa7ProgTest, ReadsTheAddress)
{
    ProgrammingEndpoint endpoint;
    std::thread mux = endpoint.Serve(1, Bytes({0x01, 10, 0, 0, 77, 0xB8, 0x0B}));
    RecordingKit kit;
    EXPECT_EQ(ReadVexa7IPAddress(true), "10.0.0.77");
    mux.join();
    EXPECT_EQ(endpoint.received, Bytes({0x01}));
    ASSERT_EQ(kit.shown.size(), 2u);
    EXPECT_EQ(kit.shown[0].kind, "warning");
    EXPECT_EQ(kit.shown[0].caption, "Предупреждение");
    // As shown: the information helper closes the sentence.
    EXPECT_EQ(kit.shown[1].text, "IP-адрес успешно считан: \"10.0.0.77\".");
    EXPECT_EQ(kit.shown[1].caption, "Информация");
}

TEST(Vexa7ProgTest, ShortAnswerRaises264)
{
    ProgrammingEndpoint endpoint;
    // Three bytes in place of the seven of a full answer: the address breaks off after its second
    // part.
    std::thread mux = endpoint.Serve(1, Bytes({0x01, 10, 0}));
    EXPECT_EQ(CaughtDriverError([] { ReadVexa7IPAddress(false); }).ErrorCode(), 264);
    mux.join();
}

TEST(Vexa7ProgTest, WritesTheAddress)
{
    ProgrammingEndpoint endpoint;
    std::thread mux = endpoint.Serve(7, "");
    RecordingKit kit;
    // The blanks around the address must not reach the frame or spoil the parsing.
    WriteVexa7IPAddress(" 10.0.0.77 ", true);
    mux.join();
    EXPECT_EQ(endpoint.received, Bytes({0x02, 10, 0, 0, 77, 0xB8, 0x0B}));
    ASSERT_EQ(kit.shown.size(), 2u);
    EXPECT_EQ(kit.shown[1].text,
              "Новый IP-адрес успешно установлен.\r\nЧтобы изменения вступили в силу:\r\n- Выключите коммутатор\r\n"
              "- Переведите его в рабочий режим\r\n- Включите коммутатор.");
}

TEST(Vexa7ProgTest, BadAddressOpensNoConnection)
{
    ProgrammingEndpoint endpoint;
    RecordingKit kit;
    try {
        WriteVexa7IPAddress("10.0.0", true);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "\"10.0.0\" не является правильным IP-адресом");
    }
    EXPECT_TRUE(kit.shown.empty());
    // The address is checked before anything else happens: no box was shown, and with a zero wait
    // the listener has no connection to hand out.
    EXPECT_LT(endpoint.server.AcceptSocket(0), 0);
}

TEST(Vexa7ProgTest, ConditionsText)
{
    const std::string previous = Vexa7FactoryAddress();
    SetVexa7FactoryAddress("192.168.7.10");
    const std::string body =
        "Убедитесь в том, что:\r\n- Сетевая карта настроена на работу в подсети 192.168.7.*\r\n"
        "- Коммутатор включен и находится в режиме программирования (была нажата кнопка сброса адреса)\r\n"
        "- Питание других коммутаторов ВЕКСА7 выключено или они отключены от сети";
    EXPECT_EQ(ProgrammingConditionsText({"10.0.0.1", "192.168.7.55"}), body);
    EXPECT_EQ(ProgrammingConditionsText({"10.0.0.1", "192.168.70.5"}),
              "ВНИМАНИЕ! КОМПЬЮТЕР НЕ НАСТРОЕН ДЛЯ РАБОТЫ В ПОДСЕТИ 192.168.7.*\r\n" + body);
    EXPECT_EQ(JoinLines({"a", "b", "c"}, "; "), "a; b; c");
    EXPECT_EQ(JoinLines({}, "; "), "");
    SetVexa7FactoryAddress(previous);
}

}  // namespace
}  // namespace serial
