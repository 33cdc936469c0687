// Network multiplexer address programming (see the header).
#include "devices/serial/vexa7_prog.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <atomic>

#include "core/base/crash_trace.h"
#include "core/channels/tcp_channel.h"
#include "devices/serial/app_utils.h"
#include "devices/serial/port_address.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace serial {

namespace {

// Reads or sets a multiplexer's IPv4 address with one short TCP exchange against the factory
// address, and builds the texts shown around it. Both exchanges open their own socket, take the
// port from g_programmingPort and put the same time limit on each step. Reading decodes the answer
// through Vexa7AddressOfAnswer; writing checks the text before anything is shown or sent. The
// checklist compares the computer's own addresses with the factory subnet and puts a warning on
// top when none matches.
constexpr std::int32_t kTimeoutMs = 1000;
// Atomic because SetVexa7ProgrammingPort may run while another thread is connecting; a request
// loads it once.
std::atomic<std::uint16_t> g_programmingPort{kVexa7ProgTcpPort};

std::string Subnet()
{
    // Cuts the last octet, so a.b.c.d yields a.b.c with no trailing dot; text without a dot comes
    // back whole.
    const std::string address = Vexa7FactoryAddress();
    const std::size_t last = address.rfind('.');
    return last == std::string::npos ? address : address.substr(0, last);
}

}  // namespace

void SetVexa7ProgrammingPort(std::uint16_t port)
{
    g_programmingPort = port;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += separator;
        out += lines[i];
    }
    return out;
}

std::vector<std::string> LocalIPv4Addresses()
{
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    // A failed query gives an empty list, which ProgrammingConditionsText then treats as being
    // outside the subnet.
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may have no address at all, so ifa_addr is tested before its family is
        // read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            out.emplace_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

std::string ProgrammingConditionsText(const std::vector<std::string>& localAddresses)
{
    const std::string subnet = Subnet();
    const std::vector<std::string> lines = {
        "Убедитесь в том, что:",
        "- Сетевая карта настроена на работу в подсети " + subnet + ".*",
        "- Коммутатор включен и находится в режиме программирования (была нажата кнопка сброса адреса)",
        "- Питание других коммутаторов ВЕКСА7 выключено или они отключены от сети",
    };
    bool inSubnet = false;
    // The dot after the subnet keeps a longer third octet from matching: with subnet a.b.1, an
    // address a.b.10.5 must not count.
    for (const std::string& address : localAddresses)
        if (address.rfind(subnet + ".", 0) == 0)
            inSubnet = true;
    std::string text = JoinLines(lines, "\r\n");
    if (!inSubnet)
        text = "ВНИМАНИЕ! КОМПЬЮТЕР НЕ НАСТРОЕН ДЛЯ РАБОТЫ В ПОДСЕТИ " + subnet + ".*\r\n" + text;
    return text;
}

void ShowProgrammingConditions()
{
    UIKit().ShowWarning(ProgrammingConditionsText(LocalIPv4Addresses()), "Предупреждение");
}

std::string Vexa7AddressOfAnswer(std::string_view answer)
{
    if (answer.size() != kVexa7AddressAnswerSize)
        core::Raise(rtl::Exception(rtl::Format("Неправильная длина ответа коммутатора: %d байт",
                                               {static_cast<std::int64_t>(answer.size())})));
    // The cast to uint8_t matters where char is signed: byte 0xC0 would otherwise print as -64
    // instead of 192.
    const auto octet = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(answer[i])); };
    return rtl::Format("%d.%d.%d.%d", {octet(1), octet(2), octet(3), octet(4)});
}

std::string ReadVexa7IPAddress(bool showMessages)
{
    if (showMessages)
        ShowProgrammingConditions();
    core::TClientSocket socket;
    socket.connect(Vexa7FactoryAddress(), g_programmingPort.load(), kTimeoutMs);
    const std::uint8_t request = 0x01;
    socket.WriteBuffer(&request, 1, kTimeoutMs);
    std::uint8_t answer[kVexa7AddressAnswerSize] = {};
    socket.ReadBuffer(answer, kVexa7AddressAnswerSize, kTimeoutMs);
    socket.Close();
    const std::string address = Vexa7AddressOfAnswer(
        std::string_view(reinterpret_cast<const char*>(answer), kVexa7AddressAnswerSize));
    if (showMessages)
        UIKit().ShowInfo("IP-адрес успешно считан: \"" + address + "\"", "Информация");
    return address;
}

void WriteVexa7IPAddress(std::string_view addressIn, bool showMessages)
{
    const std::string address = rtl::text::Trim(addressIn);
    in_addr parsed{};
    // inet_pton takes only the four-part dotted form, so a host name or a shortened address is
    // refused before any connection is made.
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        core::Raise(rtl::Exception(rtl::Format("\"%s\" не является правильным IP-адресом", {address})));
    if (showMessages)
        ShowProgrammingConditions();
    // s_addr is in network byte order, so its bytes in memory are the octets from left to right
    // whatever the CPU's byte order.
    const auto* octets = reinterpret_cast<const std::uint8_t*>(&parsed.s_addr);
    const std::uint8_t request[7] = {0x02, octets[0], octets[1], octets[2], octets[3], 0xB8, 0x0B};
    core::TClientSocket socket;
    socket.connect(Vexa7FactoryAddress(), g_programmingPort.load(), kTimeoutMs);
    socket.WriteBuffer(request, sizeof request, kTimeoutMs);
    socket.Close();
    if (showMessages)
        UIKit().ShowInfo(JoinLines({"Новый IP-адрес успешно установлен.", "Чтобы изменения вступили в силу:",
                                    "- Выключите коммутатор", "- Переведите его в рабочий режим",
                                    "- Включите коммутатор"},
                                   "\r\n"),
                         "Информация");
}

}  // namespace serial
