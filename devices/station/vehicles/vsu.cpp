// The VSU server's packets, the connection and the polling driver.
#include "devices/station/vehicles/vsu.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "core/base/convert/byte_dump.h"
#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "core/drivers/parameters_string.h"

extern char** environ;

namespace devices {
namespace {

constexpr const char* kLogTag = "VSU";
constexpr std::int32_t kClosedConnection = 265;
constexpr std::int32_t kMaxDrain = 4096;

void LogLine(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

std::int32_t FromBcd(std::uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

std::int64_t TextNumber(const std::string& text)
{
    std::int64_t v = 0;
    bool any = false;
    std::size_t i = 0;
    bool negative = false;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            if (text[i] == ' ') break;
            return 0;
        }
        const int digit = text[i] - '0';
        if (v > (INT64_MAX - digit) / 10) return 0;
        v = v * 10 + digit;
        any = true;
    }
    return any ? (negative ? -v : v) : 0;
}

// Characters first..last (from 1) of a text; what lies beyond is empty.
std::string Chars(const std::string& text, std::size_t first, std::size_t last)
{
    if (first > text.size()) return {};
    return text.substr(first - 1, last - first + 1);
}

std::int32_t Digit(const std::string& text, std::size_t at)
{
    return at <= text.size() && text[at - 1] >= '0' && text[at - 1] <= '9' ? text[at - 1] - '0' : 0;
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    return core::BytesToHex(bytes.data(), static_cast<std::int32_t>(bytes.size()), 2, true);
}

std::mutex g_dialogLock;
VsuDiagnosticsDialog g_dialog;

}  // namespace

std::vector<std::uint8_t> VsuRequest(std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> out;
    out.reserve(2 + data.size());
    out.push_back(command);
    out.push_back(static_cast<std::uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<std::uint8_t> VsuSensorBytes(std::int32_t sensor)
{
    const auto bcd = [](std::int32_t v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); };
    return {bcd(sensor / 100), bcd(sensor % 100)};
}

bool VsuAnswerLength(std::uint8_t type, std::uint8_t lengthByte, std::int32_t& length)
{
    if (type == kVsuVersion) {
        length = lengthByte;
        return true;
    }
    if (type == kVsuStatus || type == kVsuSensorData) {
        length = FromBcd(lengthByte) + 2;
        return true;
    }
    return false;
}

bool VsuMapBit(std::int32_t half, std::int32_t pumpIndex, std::int32_t nozzleIndex, std::int32_t& byte,
               std::int32_t& bit)
{
    byte = half - 1 - pumpIndex / 2;
    bit = (pumpIndex % 2) * 4 + nozzleIndex;
    return byte >= 0;
}

TVsuStatus ParseVsuStatus(const std::vector<std::uint8_t>& data)
{
    TVsuStatus s;
    const auto length = static_cast<std::int32_t>(data.size());
    const std::int32_t half = length >= 4 ? (length - 4) / 2 : 0;
    for (std::int32_t i = 0; i < kVsuPumps; ++i)
        for (std::int32_t j = 0; j < kVsuNozzles; ++j) {
            std::int32_t byte = 0;
            std::int32_t bit = 0;
            if (!VsuMapBit(half, i, j, byte, bit)) continue;
            const auto index = static_cast<std::size_t>(i * kVsuNozzles + j);
            s.mapA[index] = (data[static_cast<std::size_t>(byte)] >> bit) & 1;
            const std::int32_t b = half + 1 + byte;
            if (b < length) s.mapB[index] = (data[static_cast<std::size_t>(b)] >> bit) & 1;
        }
    if (2 * half + 3 < length)
        s.status = static_cast<std::uint16_t>(data[static_cast<std::size_t>(2 * half + 2)] |
                                              data[static_cast<std::size_t>(2 * half + 3)] << 8);
    return s;
}

bool ParseVsuSvidData(const std::vector<std::uint8_t>& data, TVsuSvidData& out)
{
    out = TVsuSvidData{};
    if (data.size() < 3) return false;
    if (data[2] != 0) {
        LogLine(core::kLogLevelLog, "Неизвестный формат данных: " + std::to_string(data[2]));
        return false;
    }
    out.sensor = FromBcd(data[0]) + 100 * FromBcd(data[1]);
    std::vector<std::string> fields(1);
    for (std::size_t i = 3; i < data.size(); ++i) {
        if (data[i] == '|')
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    auto field = [&fields](std::size_t k) { return k < fields.size() ? fields[k] : std::string(); };
    out.value0 = static_cast<std::int32_t>(TextNumber(field(0)));
    out.value1 = static_cast<std::int32_t>(TextNumber(field(1)));
    out.value2 = static_cast<std::int32_t>(TextNumber(field(2)));
    out.value3 = static_cast<std::int32_t>(TextNumber(field(3)));
    out.value5 = TextNumber(field(5));
    const std::string tag = field(7);
    out.kindDigit = Digit(tag, 1);
    out.tag = Chars(tag, 2, 8);
    out.markDigit = Digit(tag, 9);
    out.identifier = static_cast<std::int32_t>(TextNumber(Chars(tag, 10, 17)));
    out.secondNumber = static_cast<std::int32_t>(TextNumber(Chars(tag, 18, 25)));
    return true;
}

// ---- Connection ----

TVsuConnection::~TVsuConnection()
{
    StopServer();
    if (socket_) socket_->Close();
}

bool TVsuConnection::StartServer(const std::string& fileName)
{
    if (fileName.empty()) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto slash = fileName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash == 0 ? 1 : slash);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::string program = fileName;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, fileName.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        LogLine(core::kLogLevelLog, "Не удалось запустить сервер VSU: " + fileName);
        return false;
    }
    serverPid_ = pid;
    return true;
}

bool TVsuConnection::StopServer()
{
    if (serverPid_ <= 0) return true;
    const pid_t pid = serverPid_;
    serverPid_ = -1;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return true;
}

void TVsuConnection::EnsureConnected()
{
    if (StartServerFlag && serverPid_ <= 0) StartServer(ServerFileName);
    if (socket_ && socket_->IsConnected()) return;
    socket_ = std::make_unique<core::TClientSocket>();
    socket_->connect(Host, Port, 100);
}

std::vector<std::uint8_t> TVsuConnection::TransactOnce(const std::vector<std::uint8_t>& request,
                                                       std::uint8_t& answerType)
{
    EnsureConnected();
    socket_->ClearPendingInput(0);
    socket_->WriteBuffer(request.data(), static_cast<std::int32_t>(request.size()), -1);
    if (core::WillLog(3)) LogLine(3, ">> " + Hex(request));
    std::vector<std::uint8_t> got;
    auto logReceived = [&got, &answerType] {
        if (got.empty()) return;
        if (core::WillLog(3)) LogLine(3, "<< " + Hex(got));
        if (answerType == kVsuSensorData && core::WillLog(core::kLogLevelLog)) {
            std::string text;
            for (std::uint8_t b : got) {
                if (b < 0x20) {
                    char c[8];
                    std::snprintf(c, sizeof c, "<%.2x>", b);
                    text += c;
                } else {
                    text += static_cast<char>(b);
                }
            }
            LogLine(core::kLogLevelLog, "<- " + text);
        }
    };
    try {
        std::uint8_t b = 0;
        answerType = 0;
        if (socket_->Read(&b, 1, ReadTimeoutMs) != 1) RaiseException(core::kDrvErrNoAnswer);
        got.push_back(b);
        answerType = b;
        if (b == kVsuNak) RaiseException(core::kDrvErrBadData, "Получен NACK");
        if (socket_->Read(&b, 1, ReadTimeoutMs) != 1) RaiseException(core::kDrvErrNoAnswer, "Таймаут приема байта длины");
        got.push_back(b);
        std::int32_t length = 0;
        if (!VsuAnswerLength(answerType, b, length)) {
            while (static_cast<std::int32_t>(got.size()) < kMaxDrain && socket_->Read(&b, 1, ReadTimeoutMs) == 1)
                got.push_back(b);
            RaiseException(core::kDrvErrNoAnswer, "Принят неизвестный или искаженный пакет");
        }
        std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
        const std::int64_t deadline = core::monotime::AfterMillis(DataTimeoutMs);
        std::int32_t have = 0;
        while (have < length) {
            const std::int32_t left = core::monotime::MillisRemainsInt(deadline);
            if (left <= 0) break;
            const std::int32_t n = socket_->Read(data.data() + have, length - have, left);
            if (n <= 0) break;
            have += n;
        }
        got.insert(got.end(), data.begin(), data.begin() + have);
        if (have < length) RaiseException(core::kDrvErrNoAnswer, "Таймаут приема данных");
        logReceived();
        return data;
    } catch (...) {
        logReceived();
        throw;
    }
}

std::vector<std::uint8_t> TVsuConnection::Transact(const std::vector<std::uint8_t>& request,
                                                   std::uint8_t& answerType)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return TransactOnce(request, answerType);
        } catch (const core::EDriverError& e) {
            if (e.ErrorCode() != kClosedConnection || attempt >= 2) throw;
            socket_->Close();
        }
    }
}

void TVsuConnection::GetVersion(std::int32_t& major, std::int32_t& minor)
{
    std::uint8_t type = 0;
    const auto data = Transact(VsuRequest(kVsuVersion), type);
    major = data.size() > 0 ? FromBcd(data[0]) : 0;
    minor = data.size() > 1 ? FromBcd(data[1]) : 0;
}

TVsuStatus TVsuConnection::GetStatus()
{
    std::uint8_t type = 0;
    return ParseVsuStatus(Transact(VsuRequest(kVsuStatus), type));
}

TVsuSvidData TVsuConnection::GetSvidData(std::int32_t sensor)
{
    std::uint8_t type = 0;
    TVsuSvidData out;
    ParseVsuSvidData(Transact(VsuRequest(kVsuSensorData, VsuSensorBytes(sensor)), type), out);
    return out;
}

// ---- Driver ----

void SetVsuDiagnosticsDialog(VsuDiagnosticsDialog dialog)
{
    std::lock_guard<std::mutex> guard(g_dialogLock);
    g_dialog = std::move(dialog);
}

TCtrVidDriver::TCtrVidDriver() : connection_(std::make_unique<TVsuConnection>()) {}

TCtrVidDriver::~TCtrVidDriver()
{
    if (Running()) Stop();
}

void TCtrVidDriver::ShowDiagnostics(const std::string& params)
{
    VsuDiagnosticsDialog dialog;
    {
        std::lock_guard<std::mutex> guard(g_dialogLock);
        dialog = g_dialog;
    }
    if (dialog) dialog(params);
}

void TCtrVidDriver::Open(const std::string& params)
{
    const core::TParametersString p(params);
    TVsuConnection& c = *connection_;
    c.Host = p.GetParam("ip", c.Host);
    const std::int32_t port = p.GetIntParam("port", c.Port);
    if (port > 0 && port <= 65535) c.Port = static_cast<std::uint16_t>(port);
    c.StartServerFlag = p.HasParam("ass");
    if (p.HasParam("sfn")) {
        const std::string v = p.GetParam("sfn");
        c.ServerFileName = v.size() >= 2 ? v.substr(1, v.size() - 2) : std::string();
    }
}

void TCtrVidDriver::Poll()
{
    try {
        const TVsuStatus status = connection_->GetStatus();
        for (std::int32_t i = 0; i < kVsuPumps; ++i)
            for (std::int32_t j = 0; j < kVsuNozzles; ++j) {
                const auto index = static_cast<std::size_t>(i * kVsuNozzles + j);
                TNozzle& n = nozzles_[index];
                const bool now = status.mapA[index] != 0;
                if (now && !n.present) {
                    LogLine(core::kLogLevelLog, std::to_string(i + 1) + "." + std::to_string(j + 1) + ": connected");
                    n.data = connection_->GetSvidData(static_cast<std::int32_t>(index) + 1);
                    TVidPresentedEventData e;
                    e.id = std::to_string(n.data.identifier);
                    e.pump = i + 1;
                    e.nozzle = j + 1;
                    e.flags = kVidFlagAmount;
                    e.amount = static_cast<double>(n.data.value5);
                    Notify(kVidPresented, &e);
                } else if (!now && n.present) {
                    LogLine(core::kLogLevelLog,
                            std::to_string(i + 1) + "." + std::to_string(j + 1) + ": disconnected");
                    TVidRemovedEventData e;
                    e.id = std::to_string(n.data.identifier);
                    e.pump = i + 1;
                    e.nozzle = j + 1;
                    Notify(kVidRemoved, &e);
                }
                n.present = now;
            }
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, e.what());
    }
}

}  // namespace devices
