/*
 * Keeps one entry per fuelling point, packs the entries into CRC-checked records and sends them as
 * UDP broadcasts. PumpState opens a fuelling, Poll refreshes its running volume and money, and
 * PumpSale closes it with the final figures. The sender's thread calls SendPass, which takes
 * finished datagrams from Packets, so the buffer's lock is already free while the network is used.
 * The encoding functions hold no state, and DecodeInfoPacket mirrors EncodeInfoRecord.
 */
#include "station/link/info_broadcast.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "core/checksums/crc16.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace station {

namespace {

// Not zero-terminated, so each use passes the length 4 explicitly.
const char kSignature[4] = {'\x80', '\x67', '\x66', '\x65'};

void PutFloat(std::string& out, std::size_t at, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    rtl::PutU32LE(out.data() + at, bits);
}

float GetFloat(std::string_view in, std::size_t at)
{
    const std::uint32_t bits = rtl::GetU32LE(in.data() + at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

}  // namespace

std::string EncodeInfoEntry(const TInfoEntry& e)
{
    // Filled with zeros first: a short name is padded by them, and offset 12 stays zero because
    // the name takes offsets 2 to 11 at most.
    std::string out(kInfoEntryBytes, '\0');
    out[0] = static_cast<char>(e.Point);
    out[1] = static_cast<char>(e.Flags);
    std::memcpy(out.data() + 2, e.Product.data(), std::min<std::size_t>(e.Product.size(), 10));
    PutFloat(out, 13, e.Price);
    rtl::PutU16LE(out.data() + 17, e.StartMinute);
    PutFloat(out, 19, e.OtherAmount);
    PutFloat(out, 23, e.Dose);
    PutFloat(out, 27, e.OrderAmount);
    PutFloat(out, 31, e.Volume);
    PutFloat(out, 35, e.Money);
    return out;
}

std::string EncodeInfoRecord(const TInfoEntry& e)
{
    const std::string entry = EncodeInfoEntry(e);
    std::string out(kSignature, 4);
    out += '\x01';
    out += '\x01';
    // Six bytes are written so far; growing to 10 makes room for the length at 6 and the CRC at 8.
    out.resize(10);
    rtl::PutU16LE(out.data() + 6, kInfoEntryBytes);
    rtl::PutU16LE(out.data() + 8, core::CalcCRC16(entry.data(), kInfoEntryBytes, 0xFFFF));
    return out + entry;
}

// An empty datagram gives an empty list, not nothing. One bad record discards the entries decoded
// before it.
std::optional<std::vector<TInfoEntry>> DecodeInfoPacket(std::string_view packet)
{
    std::vector<TInfoEntry> entries;
    while (!packet.empty()) {
        if (packet.size() < kInfoRecordBytes || packet.substr(0, 4) != std::string_view(kSignature, 4) ||
            packet[4] != 1 || packet[5] != 1 || rtl::GetU16LE(packet.data() + 6) != kInfoEntryBytes)
            return std::nullopt;
        const std::string_view entry = packet.substr(10, kInfoEntryBytes);
        if (rtl::GetU16LE(packet.data() + 8) != core::CalcCRC16(entry.data(), kInfoEntryBytes, 0xFFFF))
            return std::nullopt;
        TInfoEntry e;
        e.Point = static_cast<std::uint8_t>(entry[0]);
        e.Flags = static_cast<std::uint8_t>(entry[1]);
        // Takes the ten name bytes and the one after them, then cuts at the first zero; with no
        // zero there, eleven bytes stay.
        e.Product.assign(entry.substr(2, 11));
        e.Product.resize(std::strlen(e.Product.c_str()));
        e.Price = GetFloat(entry, 13);
        e.StartMinute = rtl::GetU16LE(entry.data() + 17);
        e.OtherAmount = GetFloat(entry, 19);
        e.Dose = GetFloat(entry, 23);
        e.OrderAmount = GetFloat(entry, 27);
        e.Volume = GetFloat(entry, 31);
        e.Money = GetFloat(entry, 35);
        entries.push_back(std::move(e));
        packet.remove_prefix(kInfoRecordBytes);
    }
    return entries;
}

TInfoBroadcast::TInfoBroadcast(const std::vector<std::uint8_t>& points)
    : entries_(points.size()), pumps_(points.size(), 0)
{
    for (std::size_t i = 0; i < points.size(); ++i) entries_[i].Point = points[i];
}

// Callers hold lock_. If two entries share a point number, the first is taken.
std::size_t TInfoBroadcast::IndexOf(std::uint8_t point) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Point == point) return i;
    throw rtl::Exception("Не удалось определить индекс в массиве по номеру стороны");
}

void TInfoBroadcast::PumpState(std::uint8_t point, std::int32_t pump, const std::string& product, double price,
                               std::uint16_t startMinute, std::optional<double> orderKindAmount, double doseLitres,
                               double orderAmount)
{
    std::lock_guard<std::mutex> g(lock_);
    // Looked up before anything is written, so an unknown point raises and leaves the buffer as it
    // was.
    const std::size_t i = IndexOf(point);
    pumps_[i] = pump;
    TInfoEntry& e = entries_[i];
    // Converted before the cut: in 1251 a letter is one byte, so ten bytes are ten letters and
    // none is split.
    std::string name = rtl::codec::FromUtf8(product);
    if (name.size() > 10) name.resize(10);
    e.Product = name;
    e.Price = static_cast<float>(price);
    // Starts the flags afresh but keeps the no-sale bit, which belongs to Poll: 13 (1+4+8) becomes
    // 7, and 15 if this job has an amount of its own.
    e.Flags = kInfoHasData | kInfoFuelling | (e.Flags & kInfoNoSale);
    e.StartMinute = startMinute;
    // A job of another kind leaves no amount of the last one at offset 19.
    e.OtherAmount = 0;
    if (orderKindAmount) {
        e.Flags |= kInfoOrderAmount;
        e.OtherAmount = static_cast<float>(*orderKindAmount);
    }
    e.Dose = static_cast<float>(doseLitres);
    e.OrderAmount = static_cast<float>(orderAmount);
    e.Volume = 0;
    e.Money = 0;
}

void TInfoBroadcast::PumpSale(std::uint8_t point, double litres, double amount)
{
    std::lock_guard<std::mutex> g(lock_);
    TInfoEntry& e = entries_[IndexOf(point)];
    // With the fuelling bit gone, Poll stops overwriting the final volume and money set here. The
    // other bits stay: 15 becomes 13.
    e.Flags = static_cast<std::uint8_t>((e.Flags & ~kInfoFuelling) | kInfoHasData);
    e.Volume = static_cast<float>(litres);
    e.Money = static_cast<float>(amount);
}

void TInfoBroadcast::Poll(const std::function<void(std::int32_t, double&, double&)>& output, bool noSale)
{
    std::lock_guard<std::mutex> g(lock_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        TInfoEntry& e = entries_[i];
        if (e.Flags & kInfoFuelling) {
            double litres = 0, money = 0;
            // Called with lock_ held, so output must not call back into this buffer: the mutex is
            // not recursive.
            output(pumps_[i], litres, money);
            e.Volume = static_cast<float>(litres);
            e.Money = static_cast<float>(money);
        }
        // Applies to idle points too: flags 0 become 4, so the point is sent while no sale is
        // possible and drops out again afterwards.
        e.Flags = static_cast<std::uint8_t>(noSale ? e.Flags | kInfoNoSale : e.Flags & ~kInfoNoSale);
    }
}

std::vector<std::string> TInfoBroadcast::Packets()
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> packets;
    std::string packet;
    for (const auto& e : entries_) {
        if (e.Flags == 0) continue;
        // 26 records make 1,274 bytes; a 27th would make 1,323, so it opens the next datagram.
        if (packet.size() + kInfoRecordBytes > kInfoPacketBytes) {
            packets.push_back(std::move(packet));
            // A moved-from string has no promised content; clearing makes it empty for the next
            // records.
            packet.clear();
        }
        packet += EncodeInfoRecord(e);
    }
    if (!packet.empty()) packets.push_back(std::move(packet));
    return packets;
}

TInfoEntry TInfoBroadcast::Entry(std::uint8_t point)
{
    std::lock_guard<std::mutex> g(lock_);
    return entries_[IndexOf(point)];
}

TInfoBroadcaster::TInfoBroadcaster(TInfoBroadcast& buffer, std::string address, std::uint16_t port)
    : buffer_(buffer), address_(std::move(address)), port_(port)
{
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Without SO_BROADCAST the system refuses to send to a broadcast address.
    const int on = 1;
    if (socket_ < 0 || ::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        throw rtl::Exception("Не удалось создать сокет рассылки");
}

TInfoBroadcaster::~TInfoBroadcaster()
{
    // The thread must have ended before the socket it sends on is closed.
    Stop();
    if (socket_ >= 0) ::close(socket_);
}

void TInfoBroadcaster::SendPass()
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    // Parsed on each pass, so a bad address raises here and not in the constructor.
    if (::inet_pton(AF_INET, address_.c_str(), &to.sin_addr) != 1)
        throw rtl::Exception("Неверный адрес рассылки: " + address_);
    for (const auto& p : buffer_.Packets())
        ::sendto(socket_, p.data(), p.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void TInfoBroadcaster::Start()
{
    stop_ = false;
    // Start needs a stopped broadcaster: assigning over a std::thread that is still joinable
    // terminates the program.
    thread_ = std::thread([this] {
        while (!stop_) {
            try {
                SendPass();
            } catch (const std::exception&) {
                // A bad address or a full send queue: the next pass tries again.
            }
            // The 250 ms pause is cut into 50 ms steps so that Stop does not wait for the whole of
            // it.
            for (int i = 0; i < 5 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

void TInfoBroadcaster::Stop()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

}  // namespace station
