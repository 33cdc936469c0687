// A station for the office end's session on the other end of a socket
// pair, over the office link's own block protocol: it greets as its flags
// say and answers each later request with the script's next answer, so
// that the office's reading of every answer can be tried with any bytes.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/channels/com_channel.h"
#include "core/channels/modem_connection.h"
#include "core/checksums/crc32.h"
#include "core/checksums/des_coder.h"
#include "core/office/office_session.h"
#include "core/office/rsa.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "warehouse/exchange/office/office_end.h"

namespace warehouse::fuzzing {

// One end of the socket pair. The other end gone is a failure at once, as
// a dropped connection is, so that no side waits out the protocol's limits.
class TPairEnd final : public core::TComChannel {
public:
    explicit TPairEnd(int fd) : fd_(fd) {}
    ~TPairEnd() override { Shut(); }
    std::string DriverName() const override { return "pair"; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout < 0 ? 10000 : std::min(timeout, 10000)) <= 0)
            RaiseException(core::kChErrRead);
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(count));
        if (n <= 0)
            RaiseException(core::kChErrRead);
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t) override
    {
        const ssize_t n = ::send(fd_, buffer, static_cast<std::size_t>(count), MSG_NOSIGNAL);
        return n > 0 ? static_cast<std::int32_t>(n) : 0;
    }
    void Shut()
    {
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }

private:
    int fd_;
};

inline constexpr std::int32_t kStation = 7;
inline constexpr std::uint32_t kKeyNumber = 3;

// greeting: bit 0 another trade object, bit 1 another office key, bit 2 a
// damaged check sum, bit 3 a sealed record cut short.
struct TScript {
    std::uint8_t greeting = 0;
    std::vector<std::string> answers;
};

inline TScript ScriptOf(const std::uint8_t* data, std::size_t size)
{
    TScript s;
    s.greeting = data[0];
    for (std::size_t at = 1; at + 2 <= size;) {
        const std::size_t n = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        s.answers.emplace_back(reinterpret_cast<const char*>(data + at + 2), n);
        at += 2 + n;
    }
    return s;
}

// The station: the greeting as the flags shape it, then the script's answers
// in turn; what needs no answer gets none.
inline void PlayStation(TPairEnd& line, const TScript& script)
{
    core::TSecureModemConnection connection(&line);
    core::TDESCoder coder;
    std::size_t next = 0;
    try {
        for (;;) {
            rtl::TMemoryStream request;
            const std::int32_t n = connection.ReceiveStream(request, true);
            if (n <= 0)
                return;
            const auto code = static_cast<std::uint8_t>(request.Memory()[0]);
            if (code == core::lrReceiveConfig || code == core::lrDeleteFile)
                continue;
            if (code == core::lrEstablishConnection) {
                std::string record(core::kConnectionRecordSize, '\0');
                core::RsaGenerateRandomBytes(record.data(), 8);
                const std::int32_t station = script.greeting & 1 ? kStation + 1 : kStation;
                std::memcpy(record.data() + 8, &station, 4);
                core::TRsaPublicKey key;
                core::RsaInitDefaultPublicKey(key);
                std::string sealed;
                if (core::RsaEncrypt(&key, record, sealed) != core::rsaOk)
                    return;
                if (script.greeting & 8)
                    sealed.resize(sealed.size() / 2);
                std::uint32_t crc = core::CalcCRC32(record.data(), static_cast<std::int64_t>(record.size()), 0xFFFFFFFF);
                if (script.greeting & 4)
                    crc ^= 1;
                const std::uint32_t keyNumber = script.greeting & 2 ? kKeyNumber + 1 : kKeyNumber;
                std::string answer(1, static_cast<char>(core::lrEstablishConnection));
                const std::uint32_t version = 1;
                answer.append(reinterpret_cast<const char*>(&version), 4);
                answer.append(reinterpret_cast<const char*>(&keyNumber), 4);
                answer.append(reinterpret_cast<const char*>(&crc), 4);
                answer += sealed;
                coder.SetKeyData(record.data(), 8);
                connection.SetReceiveCoder(&coder);
                connection.Send(answer.data(), static_cast<std::int32_t>(answer.size()));
                connection.SetCoder(&coder);
                continue;
            }
            if (next >= script.answers.size())
                return;  // off the line
            const std::string& answer = script.answers[next++];
            connection.Send(answer.data(), static_cast<std::int32_t>(answer.size()));
            if (code == core::lrDisconnect)
                return;
        }
    } catch (const std::exception&) {
    }
}

struct TScriptedRun {
    bool done = false;         // the session came to its end
    std::string error;         // why not
    TSessionOutcome outcome;
};

// One session of the office end against the scripted station.
inline TScriptedRun RunScriptedSession(TOfficeEnd& office, const TScript& script, std::string_view configPackage)
{
    TScriptedRun run;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        run.error = "socketpair";
        return run;
    }
    {
        TPairEnd officeLine(fds[0]), stationLine(fds[1]);
        std::thread station([&] {
            PlayStation(stationLine, script);
            stationLine.Shut();
        });
        try {
            run.outcome = office.RunSession(officeLine, configPackage);
            run.done = true;
        } catch (const rtl::Exception& e) {
            run.error = e.what();
        }
        officeLine.Shut();
        station.join();
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
}

}  // namespace warehouse::fuzzing
