// LON message packing; see the header for the layout.
#include "devices/pumps/lon_message.h"

#include <string.h>

#include <algorithm>

#include "platform/rtl/format.h"

namespace pumps {

namespace {

// The code from the adapter is the index into this table and the next, so the order of the entries
// is part of their meaning.
constexpr std::string_view kNodeModes[] = {"APPL_OFFLINE", "APPL_ONLINE", "APPL_RESET", "CHANGE_STATE"};
constexpr std::string_view kNodeStates[] = {"APPL_UNCNFG", "NO_APPL_UNCNFG", "CNFG_ONLINE", "???", "CNFG_OFFLINE"};

std::uint8_t Bit(bool value, int bit)
{
    return static_cast<std::uint8_t>(value ? 1u << bit : 0u);
}

bool Has(std::uint8_t byte, int bit)
{
    return (byte >> bit) & 1;
}

// Retry goes into the low nibble and repeat into the high one: retry 3 and repeat 5 give 0x53.
// Bits above the fourth are cut off, so 16 becomes 0.
std::uint8_t Timers(std::uint8_t retry, std::uint8_t repeat)
{
    return static_cast<std::uint8_t>((retry & 0x0F) | ((repeat & 0x0F) << 4));
}

// Always returns false, so a failed check can store its reason and leave in one statement.
bool Fail(std::string* why, std::string reason)
{
    if (why != nullptr) *why = std::move(reason);
    return false;
}

}  // namespace

void PackLonMsgHeader(const TLonMsgHeader& h, std::uint8_t* out)
{
    // Tag 3, service type 1 and MsgType false give 0x03 | 0x20 | 0x80 = 0xA3. Since bit 7 is
    // inverted here but not when read, MsgType comes back flipped from a pack and unpack.
    out[0] = static_cast<std::uint8_t>((h.Tag & 0x0F) | Bit(h.Auth, 4) | ((h.ServiceType & 0x03) << 5) |
                                       Bit(!h.MsgType, 7));
    // Bit 6 needs AltPath set and Path clear. A header with both clear therefore leaves it 0 and
    // unpacks with Path true.
    out[1] = static_cast<std::uint8_t>(Bit(h.Response, 0) | Bit(!h.Pool, 1) | Bit(h.AltPath, 2) |
                                       Bit(h.AddrMode, 3) | ((h.CompletionCode & 0x03) << 4) |
                                       Bit(h.AltPath && !h.Path, 6) | Bit(h.Priority, 7));
    out[2] = h.DataLength;
}

TLonMsgHeader UnpackLonMsgHeader(const std::uint8_t* in)
{
    TLonMsgHeader h;
    h.Tag = in[0] & 0x0F;
    h.Auth = Has(in[0], 4);
    h.ServiceType = (in[0] >> 5) & 0x03;
    h.MsgType = Has(in[0], 7);
    h.Response = Has(in[1], 0);
    h.Pool = !Has(in[1], 1);
    h.AltPath = Has(in[1], 2);
    h.AddrMode = Has(in[1], 3);
    h.CompletionCode = (in[1] >> 4) & 0x03;
    h.Path = !Has(in[1], 6);
    h.Priority = Has(in[1], 7);
    h.DataLength = in[2];
    return h;
}

// out must have room for all 11 bytes. They are cleared first, so whatever a kind does not use
// goes out as zero.
void PackLonSendAddress(const TLonSendAddress& a, std::uint8_t* out)
{
    memset(out, 0, kLonAddressSize);
    out[2] = Timers(a.RetryCount, a.RepeatTimer);
    out[3] = a.TransmitTimer & 0x0F;
    switch (a.Kind) {
    case kLonAddrGroup:
        // The group constant does not fit a byte, so bit 7 marks a group and the other seven bits
        // carry its size: size 5 gives 0x85.
        out[0] = static_cast<std::uint8_t>((a.GroupSize & 0x7F) | 0x80);
        out[1] = Bit(a.Domain, 7);
        out[4] = a.Group;
        break;
    case kLonAddrNeuronId:
        out[0] = 2;
        out[1] = Bit(a.Domain, 7);
        out[4] = a.Subnet;
        std::copy(a.NeuronId.begin(), a.NeuronId.end(), out + 5);
        break;
    case kLonAddrBroadcast:
        out[0] = 3;
        out[1] = static_cast<std::uint8_t>((a.Backlog & 0x3F) | Bit(a.Domain, 7));
        out[4] = a.Subnet;
        break;
    // Any kind without a case of its own is also packed here, as kind 1.
    default:  // subnet/node
        out[0] = 1;
        out[1] = static_cast<std::uint8_t>((a.Node & 0x7F) | Bit(a.Domain, 7));
        out[4] = a.Subnet;
        break;
    }
}

TLonSendAddress UnpackLonSendAddress(const std::uint8_t* in)
{
    TLonSendAddress a;
    a.RetryCount = in[2] & 0x0F;
    a.RepeatTimer = (in[2] >> 4) & 0x0F;
    a.TransmitTimer = in[3] & 0x0F;
    a.Domain = Has(in[1], 7);
    // Must be tested before byte 0 is taken as a kind, because in a group address its low bits are
    // the size.
    if (Has(in[0], 7)) {
        a.Kind = kLonAddrGroup;
        a.GroupSize = in[0] & 0x7F;
        a.Group = in[4];
        return a;
    }
    // The byte is kept as it came. For a value other than 1, 2 or 3 only the subnet, domain and
    // timers are filled, and packing the result again writes kind 1.
    a.Kind = in[0];
    a.Subnet = in[4];
    if (in[0] == 1) a.Node = in[1] & 0x7F;
    else if (in[0] == 2) std::copy(in + 5, in + 11, a.NeuronId.begin());
    else if (in[0] == 3) a.Backlog = in[1] & 0x3F;
    return a;
}

TLonReceiveAddress UnpackLonReceiveAddress(const std::uint8_t* in)
{
    TLonReceiveAddress a;
    a.Format = in[0] & 0x3F;
    a.FlexDomain = Has(in[0], 6);
    a.Domain = Has(in[0], 7);
    a.SourceSubnet = in[1];
    a.SourceNode = in[2] & 0x7F;
    // The format decides how the bytes from 3 on are read; for formats above 3 the destination
    // fields stay zero. A first byte of 0x82 is format 2 with Domain set.
    switch (a.Format) {
    case 2:
        a.DestSubnet = in[3];
        a.DestNode = in[4] & 0x7F;
        break;
    case 3:
        a.DestSubnet = in[3];
        std::copy(in + 4, in + 10, a.NeuronId.begin());
        break;
    case 0:
    case 1: a.GroupOrSubnet = in[3]; break;
    default: break;
    }
    return a;
}

TLonResponseAddress UnpackLonResponseAddress(const std::uint8_t* in)
{
    TLonResponseAddress a;
    a.FlexDomain = Has(in[0], 6);
    a.Domain = Has(in[0], 7);
    a.SourceSubnet = in[1];
    a.SourceNode = in[2] & 0x7F;
    a.SubnetNode = Has(in[2], 7);
    a.Subnet = in[3];
    a.Node = in[4] & 0x7F;
    // Subnet and Node are filled in either case, so SubnetNode tells whether they or Group and
    // Member count.
    if (!a.SubnetNode) {
        a.Group = in[5];
        a.Member = in[6] & 0x3F;
    }
    return a;
}

// Sizes come from Header.DataLength alone; Length and Form are ignored. DataLength must not exceed
// 240, since 15 + 240 already fills the length byte.
void PackLonMessage(const TLonMessage& m, core::TDynBytes& buffer)
{
    const int n = m.Header.DataLength;
    buffer.assign(static_cast<std::size_t>(kLonCodeOffset + 1 + n), 0);
    // Command 1 with queue 2 gives 0x12. With a queue, the command has to fit four bits or its
    // upper ones are lost.
    buffer[0] = m.Queue != 0 ? static_cast<std::uint8_t>((m.Command << 4) | (m.Queue & 0x0F)) : m.Command;
    buffer[1] = static_cast<std::uint8_t>(3 + kLonAddressSize + 1 + n);
    PackLonMsgHeader(m.Header, buffer.data() + kLonHeaderOffset);
    PackLonSendAddress(m.SendAddress, buffer.data() + kLonAddressOffset);
    buffer[kLonCodeOffset] = m.Code;
    std::copy_n(m.Data.begin(), n, buffer.begin() + kLonCodeOffset + 1);
}

// The checks run from the outside in: first the two leading bytes, then the announced length
// against the buffer, then the data length against the announced one. Each makes the reads after
// it valid, so their order matters.
bool UnpackLonMessage(const std::uint8_t* buffer, std::size_t size, TLonMessage& m, std::string* why)
{
    if (size < 2) return Fail(why, rtl::Format("buffer of %d bytes has no command and length", {std::int64_t(size)}));
    if ((buffer[0] & 0x0F) == 0) {
        m.Command = buffer[0];
        m.Queue = 0;
    } else {
        m.Command = buffer[0] >> 4;
        m.Queue = buffer[0] & 0x0F;
    }
    m.Length = buffer[1];
    // A bare command is complete here. Header, address, code and data are not touched, so a reused
    // record still holds those of its previous message.
    if (m.Length == 0) return true;
    if (size < 2u + m.Length)
        return Fail(why, rtl::Format("length %d beyond a buffer of %d bytes", {int(m.Length), std::int64_t(size)}));
    // The smallest length is 17 - 2 = 15: header, address and code without data.
    if (m.Length < kLonCodeOffset + 1 - 2)
        return Fail(why, rtl::Format("length %d leaves no room for header, address and code", {int(m.Length)}));
    m.Header = UnpackLonMsgHeader(buffer + kLonHeaderOffset);
    const int n = m.Header.DataLength;
    // Length 16 admits one data byte (17 + 1 = 18); a data length of 2 would need 19 and fails.
    // Spare bytes after the data are accepted.
    if (kLonCodeOffset + 1 + n > 2 + m.Length)
        return Fail(why, rtl::Format("data length %d beyond length %d", {n, int(m.Length)}));
    const std::uint8_t* address = buffer + kLonAddressOffset;
    // A completion code outranks the command: command 6 with completion code 1 is read in the send
    // form, not the response form.
    if (m.Header.CompletionCode != 0) m.Form = TLonAddressForm::Send;
    else if (m.Command == kLonCmdResponse) m.Form = TLonAddressForm::Response;
    else if (m.Command == kLonCmdIncoming) m.Form = TLonAddressForm::Receive;
    else m.Form = TLonAddressForm::Send;
    // Only the address chosen by Form is written; the other two keep their earlier contents, so
    // readers have to look at Form first.
    switch (m.Form) {
    case TLonAddressForm::Send: m.SendAddress = UnpackLonSendAddress(address); break;
    case TLonAddressForm::Receive: m.ReceiveAddress = UnpackLonReceiveAddress(address); break;
    case TLonAddressForm::Response: m.ResponseAddress = UnpackLonResponseAddress(address); break;
    }
    m.Code = buffer[kLonCodeOffset];
    // Clears the tail that a longer earlier message may have left in a reused record.
    m.Data.fill(0);
    std::copy_n(buffer + kLonCodeOffset + 1, n, m.Data.begin());
    return true;
}

void PutLenPrefixed(core::TDynBytes& buffer, const std::uint8_t* bytes, std::uint8_t count)
{
    buffer.push_back(count);
    core::DybAddBytes(buffer, bytes, count);
}

void PutNodeId(core::TDynBytes& buffer, const std::array<std::uint8_t, 6>& id)
{
    buffer.insert(buffer.end(), id.begin(), id.end());
}

// Appends 1 + 6 + 1 + 1 + 1 + 6 = 16 bytes; the sequence is the record's layout.
void PackLonAddress(core::TDynBytes& buffer, const TLonAddressRec& a)
{
    buffer.push_back(a.Kind);
    PutNodeId(buffer, a.Id);
    buffer.push_back(a.Subnet);
    // The flag is stored inverted: node 5 gives 0x85 with Flag clear and 0x05 with it set.
    buffer.push_back(static_cast<std::uint8_t>((a.Node & 0x7F) | (a.Flag ? 0 : 0x80)));
    buffer.push_back(a.Extra);
    PutNodeId(buffer, a.Id2);
}

// The low byte goes first: 0x1234 is appended as 34 12.
void PutWordLE(core::TDynBytes& buffer, std::uint16_t value)
{
    buffer.push_back(static_cast<std::uint8_t>(value & 0xFF));
    buffer.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::string_view LonNodeModeName(int mode)
{
    // The index comes from outside, so both ends are checked before the table is read.
    if (mode < 0 || mode >= static_cast<int>(std::size(kNodeModes))) return {};
    return kNodeModes[mode];
}

std::string_view LonNodeStateName(int state)
{
    if (state < 0 || state >= static_cast<int>(std::size(kNodeStates))) return {};
    return kNodeStates[state];
}

}  // namespace pumps
