// The loopback VSU server; see vsu_server_simulator.h.
#include "devices/station/vehicles/vsu_server_simulator.h"

#include "devices/station/vehicles/vsu.h"

namespace devices {
namespace {

std::uint8_t Bcd(std::int32_t v)
{
    return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}

}  // namespace

TVsuServerSimulator::TVsuServerSimulator()
{
    port_ = server_.Open(0, 4, "127.0.0.1");
    worker_ = std::thread([this] { Run(); });
}

TVsuServerSimulator::~TVsuServerSimulator()
{
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    server_.Close();
}

void TVsuServerSimulator::SetTag(std::int32_t pump, std::int32_t nozzle, const std::string& fields)
{
    std::lock_guard<std::mutex> g(lock_);
    tags_[(pump - 1) * kVsuNozzles + nozzle] = fields;
}

void TVsuServerSimulator::ClearTag(std::int32_t pump, std::int32_t nozzle)
{
    std::lock_guard<std::mutex> g(lock_);
    tags_.erase((pump - 1) * kVsuNozzles + nozzle);
}

void TVsuServerSimulator::SetFault(Fault fault, int count)
{
    std::lock_guard<std::mutex> g(lock_);
    fault_ = fault;
    faultCount_ = count;
}

std::vector<std::vector<std::uint8_t>> TVsuServerSimulator::Requests()
{
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void TVsuServerSimulator::Run()
{
    while (!stop_) {
        std::unique_ptr<core::TTcpSocket> peer;
        try {
            peer = server_.AcceptChannel(20);
        } catch (const std::exception&) {
            continue;
        }
        if (!peer) continue;
        ++connections_;
        try {
            Serve(*peer);
        } catch (const std::exception&) {
            // The driver went away; wait for the next connection.
        }
    }
}

void TVsuServerSimulator::Serve(core::TTcpSocket& peer)
{
    while (!stop_) {
        std::uint8_t head[2];
        if (peer.Read(head, 1, 20) != 1) continue;
        if (peer.Read(head + 1, 1, 200) != 1) return;
        std::vector<std::uint8_t> request{head[0], head[1]};
        std::vector<std::uint8_t> data(head[1]);
        if (head[1] > 0 && peer.Read(data.data(), head[1], 200) != head[1]) return;
        request.insert(request.end(), data.begin(), data.end());
        Fault fault = Fault::None;
        {
            std::lock_guard<std::mutex> g(lock_);
            requests_.push_back(request);
            if (faultCount_ > 0) {
                --faultCount_;
                fault = fault_;
            }
        }
        std::vector<std::uint8_t> answer;
        switch (fault) {
        case Fault::Close: peer.Close(); return;
        case Fault::Nak: answer = {kVsuNak, 0}; break;
        case Fault::Garbage: answer = {0x41, 0x01, 0x02, 0x03}; break;
        case Fault::None: answer = Answer(request); break;
        }
        peer.WriteBuffer(answer.data(), static_cast<std::int32_t>(answer.size()), 1000);
    }
}

std::vector<std::uint8_t> TVsuServerSimulator::Answer(const std::vector<std::uint8_t>& request)
{
    std::lock_guard<std::mutex> g(lock_);
    const std::uint8_t command = request[0];
    if (command == kVsuVersion) return {kVsuVersion, 2, 0x01, 0x12};
    if (command == kVsuStatus) {
        // Sixteen pumps: maps of 8 bytes, 20 data bytes (length byte BCD 18).
        const std::int32_t half = 8;
        std::vector<std::uint8_t> data(2 * half + 4, 0);
        for (const auto& [sensor, fields] : tags_) {
            const std::int32_t pump = (sensor - 1) / kVsuNozzles;
            const std::int32_t nozzle = (sensor - 1) % kVsuNozzles;
            std::int32_t byte = 0;
            std::int32_t bit = 0;
            if (!VsuMapBit(half, pump, nozzle, byte, bit)) continue;
            data[static_cast<std::size_t>(byte)] |= static_cast<std::uint8_t>(1 << bit);
        }
        data[2 * half + 2] = 0x34;
        data[2 * half + 3] = 0x12;
        std::vector<std::uint8_t> out{kVsuStatus, Bcd(static_cast<std::int32_t>(data.size()) - 2)};
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
    if (command == kVsuSensorData && request.size() >= 4) {
        const std::int32_t sensor = ((request[2] >> 4) * 10 + (request[2] & 15)) * 100 +
                                    (request[3] >> 4) * 10 + (request[3] & 15);
        const auto it = tags_.find(sensor);
        const std::string fields = it == tags_.end() ? std::string() : it->second;
        std::vector<std::uint8_t> data{Bcd(sensor % 100), Bcd(sensor / 100), format_};
        data.insert(data.end(), fields.begin(), fields.end());
        std::vector<std::uint8_t> out{kVsuSensorData, Bcd(static_cast<std::int32_t>(data.size()) - 2)};
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
    return {kVsuNak, 0};
}

}  // namespace devices
