// What the fuzz targets of the IFSF-over-LON controllers share: a LonTalk
// adapter class, "FUZZLON", whose network is the input, and the polls of
// one dispenser's controllers over it.
//
// The adapter answers its own node's management (reset, node mode, domain)
// at once, as a real adapter does, so the node is configured whatever the
// input holds. Its traffic runs on the polling thread (PassesOnCaller), so
// an input plays out in one order, and a send not completed ends at the
// next pass (no send time-out). The input is a row of records; before each
// controller poll the network may deliver the next one, as a dispenser's
// answers and reports come between the station's polls:
//
//   offset  size  meaning
//   0       1     kind: bits 0-1: 0 an IFSF message from the dispenser (the
//                 bytes below, code first, in a received frame from subnet
//                 1 and the dispenser's node; with bit 2 from the node after
//                 it), 1 an interface frame as the adapter library gives it,
//                 2 the station's next send is not delivered (completion
//                 code 2), 3 it gets no completion at all
//   1       1     n, the count of bytes that follow (kinds 0 and 1)
//   2       n     the message or frame
//
// Every other send of the station is completed as delivered. Example: the
// dispenser's heartbeat is 00 05 01 01 05 01 00.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/base/tests/fake_clock.h"
#include "core/channels/fuzz/byte_fed_port.h"
#include "devices/pumps/ifsf_pump.h"
#include "devices/pumps/lon_adapter.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_types.h"

namespace pumps::fuzzing {

// The dispenser's node the targets' controllers sit on.
constexpr int kLonFuzzNode = 5;

class FuzzLonNetwork {
public:
    FuzzLonNetwork(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { Current() = this; }
    ~FuzzLonNetwork() { Current() = nullptr; }
    FuzzLonNetwork(const FuzzLonNetwork&) = delete;
    FuzzLonNetwork& operator=(const FuzzLonNetwork&) = delete;

    static FuzzLonNetwork*& Current()
    {
        static FuzzLonNetwork* current = nullptr;
        return current;
    }

    bool Done() const { return at_ >= size_; }

    std::int32_t Read(std::uint8_t* buffer, std::int32_t size)
    {
        if (size <= 0) return 9;
        std::fill_n(buffer, size, std::uint8_t{0});
        if (!answers_.empty()) return Serve(answers_.front(), buffer, size, true);
        while (due_ && at_ < size_) {
            const std::uint8_t kind = data_[at_++];
            if ((kind & 3) == 2 || (kind & 3) == 3) {
                nextCompletion_ = (kind & 3) == 2 ? 2 : 0;
                continue;
            }
            std::size_t n = 0;
            if (at_ < size_) {
                const std::size_t count = data_[at_++];
                n = std::min<std::size_t>(count, size_ - at_);
            }
            const std::uint8_t* bytes = data_ + at_;
            at_ += n;
            due_ = false;
            if ((kind & 3) == 1) {
                std::copy_n(bytes, std::min<std::size_t>(n, static_cast<std::size_t>(size)), buffer);
                return kLdvOk;
            }
            if (n == 0) continue;
            const int node = kLonFuzzNode + ((kind & 4) != 0 ? 1 : 0);
            return Serve(Received(node, bytes, n), buffer, size, false);
        }
        return kLdvNoMessage;
    }

    // The next record may come (before a poll).
    void Release() { due_ = true; }

    std::int32_t Write(const std::uint8_t* buffer, std::int32_t length)
    {
        if (length < 1) return 4;
        if (buffer[0] == 0x50) {
            answers_.push_back({0x50, 0x00});
        } else if ((buffer[0] >> 4) == 2) {
            answers_.push_back({0x16, 0x00});
        } else {
            if (nextCompletion_ != 0) answers_.push_back(Completion(nextCompletion_));
            nextCompletion_ = 1;
        }
        return kLdvOk;
    }

private:
    using Bytes = std::vector<std::uint8_t>;

    std::int32_t Serve(const Bytes& frame, std::uint8_t* buffer, std::int32_t size, bool answer)
    {
        std::copy_n(frame.begin(), std::min<std::size_t>(frame.size(), static_cast<std::size_t>(size)), buffer);
        if (answer) answers_.pop_front();
        return kLdvOk;
    }

    // A message in the receive form: command 8 on queue 2, from subnet 1.
    static Bytes Received(int node, const std::uint8_t* message, std::size_t n)
    {
        n = std::min<std::size_t>(n, 244 - 16);
        Bytes f(16, 0);
        f[0] = 0x82;
        f[1] = static_cast<std::uint8_t>(14 + n);
        f[4] = static_cast<std::uint8_t>(n - 1);
        f[5] = 2;
        f[6] = 1;
        f[7] = static_cast<std::uint8_t>(node);
        f[8] = 2;
        f[9] = 1;
        f.insert(f.end(), message, message + n);
        return f;
    }

    static Bytes Completion(int code)
    {
        Bytes f(17, 0);
        f[0] = 0x12;
        f[1] = 15;
        f[3] = static_cast<std::uint8_t>(code << 4);
        return f;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool due_ = false;
    int nextCompletion_ = 1;
    std::deque<Bytes> answers_;
};

class FuzzLonAdapter : public TPcltaDriver {
public:
    FuzzLonAdapter()
    {
        DriverType = "FUZZLON";
        PassesOnCaller = true;
        ResetPollMs = 0;
        SendTimeoutMs = 0;
    }
    std::string TypeName() const override { return "FUZZLON"; }
    std::int32_t OpenDevice(const std::string&, std::int32_t& handle) override
    {
        handle = DeviceHandle = 1;
        return kLdvOk;
    }
    std::int32_t CloseDevice() override
    {
        DeviceHandle = -1;
        return kLdvOk;
    }
    std::int32_t ReadMsg(std::uint8_t* buffer, std::int32_t size) override
    {
        FuzzLonNetwork* net = FuzzLonNetwork::Current();
        return net != nullptr ? net->Read(buffer, size) : kLdvNoMessage;
    }
    std::int32_t WriteMsg(const std::uint8_t* buffer, std::int32_t length) override
    {
        FuzzLonNetwork* net = FuzzLonNetwork::Current();
        return net != nullptr ? net->Write(buffer, length) : kLdvNotOpen;
    }
};

// Controllers of TDriver on nozzles 1 and 2 of fuelling point 1 of the
// dispenser, polled over the input with a fixed run of the station's
// requests (activation, a volume and a money start, a stop, a reset, the
// totals), until the input is spent and a few polls more. A poll's own
// faults are the controller's to log; none may escape it.
template <class TDriver>
void PollLonOverBytes(const std::uint8_t* data, std::size_t size, const std::string& params)
{
    static const bool registered =
        (RegisterAdapterClass("FUZZLON", [] { return std::make_unique<FuzzLonAdapter>(); }), true);
    (void)registered;
    core::fuzzing::NoCrashTraces();
    // The clock stands still within a poll and moves half a second between
    // polls, so the heartbeats, the request and block time-outs and the
    // controllers' waits come due as the input goes on, alike on every run.
    core::testing::FakeClock clock;
    FuzzLonNetwork net(data, size);
    ResetStationHeartbeat();
    {
        core::fuzzing::ByteFedPort port(nullptr, 0);
        TDriver driver(&port, "drv:FUZZLON;dev:FUZZ" + std::string(params.empty() ? "" : ";") + params);
        std::vector<TPumpControllerLocal*> controllers;
        for (int nozzle = 1; nozzle <= 2; ++nozzle) {
            PumpControllerDesc desc;
            desc.number = nozzle;
            desc.fuelingPoint = kLonFuzzNode;
            desc.address = 10 + nozzle;
            desc.nozzle = nozzle;
            desc.productCode = 95;
            desc.price = rtl::Currency::FromDouble(48.50);
            controllers.push_back(driver.CreateController(desc));
        }
        driver.Open(0);
        const rtl::Currency price = rtl::Currency::FromDouble(48.50);
        int spare = 8;
        for (int cycle = 0; cycle < 400 && spare > 0; ++cycle) {
            if (net.Done()) --spare;
            switch (cycle) {
                case 0:
                    for (auto* c : controllers) c->PostActivate(price);
                    break;
                case 12:
                    controllers[0]->PostStart(1, PumpDose::OfVolume(Millilitres(10000)));
                    break;
                case 30:
                    controllers[1]->PostStart(1, PumpDose::OfMoney(rtl::Currency::FromDouble(500)));
                    break;
                case 45:
                    controllers[1]->PostStop();
                    break;
                case 60:
                    for (auto* c : controllers) c->SetRequest(prReset);
                    break;
                case 70:
                    for (auto* c : controllers) c->AcquireCounter();
                    break;
                default:
                    break;
            }
            for (auto* c : controllers) {
                net.Release();
                c->Poll();
            }
            clock.AdvanceMs(500);
        }
    }
}

}  // namespace pumps::fuzzing
