// The VEXA4 switch simulator; see vexa4_switch_simulator.h.
#include "devices/station/channels/vexa4_switch_simulator.h"

#include "devices/serial/nirt_frame.h"

namespace devices {

// Start is called in the body, when all members are already built, so the handler may use the lock
// and the containers at once.
TVexa4SwitchSimulator::TVexa4SwitchSimulator()
{
    device_.Start([this](const std::string& request) { Handle(request); });
}

// device_ is declared first and so destroyed last. It is stopped here, before the lock and the
// containers that Handle uses are gone.
TVexa4SwitchSimulator::~TVexa4SwitchSimulator()
{
    device_.Stop();
}

// Returns a copy made under the lock, so a test can walk it while Handle records more frames.
std::vector<TVexa4SwitchSimulator::Frame> TVexa4SwitchSimulator::Frames()
{
    std::lock_guard<std::mutex> guard(lock_);
    return frames_;
}

// Forgets the recorded frames only; queued bytes, free space and silence stay as set.
void TVexa4SwitchSimulator::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    frames_.clear();
}

void TVexa4SwitchSimulator::Queue(std::uint8_t address, const std::string& bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    pending_[address] += bytes;
}

void TVexa4SwitchSimulator::Handle(const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto* b = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t i = 0;
    std::string answers;
    while (i + 4 <= text.size() && b[i] == serial::kNirtSyncByte) {
        // The length byte counts the command and the data. A length of 4 means 3 data bytes and 8
        // bytes in all, with sync, address, length and CRC.
        const std::size_t total = static_cast<std::size_t>(b[i + 2]) + 4;
        if (i + total > text.size()) break;
        // The CRC runs from the address to the last data byte, leaving out the sync byte and
        // itself.
        if (serial::CalcCRC8(b + i + 1, static_cast<std::int32_t>(total - 2)) != b[i + total - 1]) break;
        Frame f;
        f.address = b[i + 1];
        f.command = b[i + 3];
        f.data.assign(b + i + 4, b + i + total - 1);
        i += total;
        frames_.push_back(f);
        // A silent switch still records the frame, and the queued bytes stay for a later answer.
        if (silent_) continue;
        serial::TNirtFrame answer;
        answer.SetAddress(f.address);
        std::vector<std::uint8_t> data;
        if (f.command == 4) {
            answer.SetCommand(4);
            data.push_back(bufferSize_);
        } else if (f.command == 9) {
            answer.SetCommand(9);
        } else {
            answer.SetCommand('Q');
            data.push_back(static_cast<std::uint8_t>(freeSpace_ < 0 ? bufferSize_ : freeSpace_));
            std::string& pending = pending_[f.address];
            // At most 200 bytes per answer: 450 queued bytes leave as 200, 200 and 50.
            const std::size_t n = std::min<std::size_t>(pending.size(), 200);
            data.insert(data.end(), pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
            pending.erase(0, n);
        }
        answer.SetDataLength(static_cast<std::int32_t>(data.size()));
        for (std::size_t k = 0; k < data.size(); ++k) answer.SetDataByteAt(static_cast<std::int32_t>(k), data[k]);
        // Comes last, once address, command, length and data are in place.
        answer.SetCRC();
        answers.append(reinterpret_cast<const char*>(answer.Buffer.data()), answer.GetLength() + 4u);
    }
    if (!answers.empty()) device_.Write(answers.data(), answers.size());
}

}  // namespace devices
