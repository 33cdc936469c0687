// The price line simulator; see price_line_simulator.h.
#include "devices/station/prices/price_line_simulator.h"

#include "devices/serial/nirt_frame.h"
#include "devices/station/prices/price_display_driver.h"
#include "devices/station/prices/stella.h"

namespace devices {

TPriceLineSimulator::TPriceLineSimulator()
{
    // The handler captures this, which is why the class can't be copied.
    device_.Start([this](const std::string& request) { Handle(request); });
}

TPriceLineSimulator::~TPriceLineSimulator()
{
    // lock_, frames_ and units_ are declared after device_ and so are destroyed before it. The
    // device is stopped here, while the state Handle uses still exists.
    device_.Stop();
}

std::vector<TPriceLineSimulator::Frame> TPriceLineSimulator::Frames()
{
    std::lock_guard<std::mutex> guard(lock_);
    return frames_;
}

std::int32_t TPriceLineSimulator::ClearingBytes()
{
    std::lock_guard<std::mutex> guard(lock_);
    return clearing_;
}

void TPriceLineSimulator::Clear()
{
    // Only the recording is reset. The silence count, echo, brightness and known units stay as
    // they were.
    std::lock_guard<std::mutex> guard(lock_);
    frames_.clear();
    clearing_ = 0;
}

void TPriceLineSimulator::KeepSilent(std::int32_t count)
{
    std::lock_guard<std::mutex> guard(lock_);
    silent_ = count;
}

void TPriceLineSimulator::SetEcho(bool echo)
{
    std::lock_guard<std::mutex> guard(lock_);
    echo_ = echo;
}

void TPriceLineSimulator::SetBrightness(std::uint8_t mode, std::uint8_t level)
{
    std::lock_guard<std::mutex> guard(lock_);
    mode_ = mode;
    level_ = level;
}

void TPriceLineSimulator::AddUnit(std::uint16_t uid, std::uint8_t type)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A new unit starts with address -1. Adding a known UID again changes its type and keeps the
    // address it took.
    units_[uid].type = type;
}

std::int32_t TPriceLineSimulator::UnitAddress(std::uint16_t uid)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = units_.find(uid);
    return it == units_.end() ? -1 : it->second.address;
}

std::int32_t TPriceLineSimulator::SilentFrames()
{
    std::lock_guard<std::mutex> guard(lock_);
    return silentFrames_;
}

void TPriceLineSimulator::Handle(const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The echo goes out before any parsing, so it precedes the answers and includes bytes that
    // form no valid frame.
    if (echo_) device_.Write(text.data(), text.size());
    const auto* b = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t i = 0;
    std::string answers;
    while (i < text.size()) {
        // 0xFF counts as line clearing only between frames; inside a frame it is ordinary data.
        if (b[i] == 0xFF) {
            ++clearing_;
            ++i;
            continue;
        }
        if (b[i] != 0x13 || i + 4 > text.size()) break;
        // The length byte counts the command and the data. Length 3 means 13, address, 3, command,
        // two data bytes and CRC: 7 bytes in total. A cut or damaged frame ends the parsing of
        // this text, but answers already gathered are still sent.
        const std::size_t total = static_cast<std::size_t>(b[i + 2]) + 4;
        if (i + total > text.size()) break;
        // The CRC covers the address through the last data byte, leaving out the sync byte and the
        // CRC itself: 5 of 7 bytes.
        if (serial::CalcCRC8(b + i + 1, static_cast<std::int32_t>(total - 2)) != b[i + total - 1]) break;
        Frame f;
        f.address = b[i + 1];
        f.command = b[i + 3];
        f.data.assign(b + i + 4, b + i + total - 1);
        std::size_t next = i + total;
        // Only a frame of odd size can carry the repeated CRC, which makes it even: 5 bytes become
        // 6 on the line.
        if (total % 2 == 1 && next < text.size() && b[next] == b[i + total - 1]) {
            f.crcRepeated = true;
            ++next;
        }
        i = next;
        frames_.push_back(f);
        // The frame is already recorded at this point, so silent frames still show up in Frames.
        // Broadcasts use up the count too.
        if (silent_ > 0) {
            --silent_;
            ++silentFrames_;
            continue;
        }
        TMyFrame answer;
        answer.SetAddress(f.address);
        if (f.address == kStellaBroadcast) {
            // Only the unit of the UID answers a set-address; nobody
            // answers a show-UID.
            if (f.command != kStellaSetAddress || f.data.size() != 3) continue;
            // The UID comes high byte first, then the new address: data 12 34 05 gives unit 0x1234
            // the address 5. The answer already carries that new address.
            const auto unit = units_.find(static_cast<std::uint16_t>(f.data[0] << 8 | f.data[1]));
            if (unit == units_.end()) continue;
            unit->second.address = f.data[2];
            answer.SetAddress(f.data[2]);
            answer.SetCommand(f.command);
            answer.SetDataLength(1);
            answer.SetDataByteAt(0, unit->second.type);
        } else if (f.command == kStellaBrightness && f.data.size() == 1 && f.data[0] == kStellaBrightnessQuery) {
            answer.SetCommand(kStellaBrightnessAnswer);
            answer.SetDataLength(2);
            answer.SetDataByteAt(0, mode_);
            answer.SetDataByteAt(1, level_);
        } else {
            answer.SetCommand(f.command);
            answer.SetDataLength(0);
        }
        // The CRC is set last because it depends on the address, command and data filled in above.
        answer.SetCRC();
        answers.append(reinterpret_cast<const char*>(answer.Buffer.data()), answer.GetLength() + 4u);
    }
    if (!answers.empty()) device_.Write(answers.data(), answers.size());
}

}  // namespace devices
