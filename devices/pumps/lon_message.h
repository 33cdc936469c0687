// LON messages as the LonTalk network adapters exchange them: the packed
// explicit-message buffer of the network interface, and the message record
// of named fields the IFSF pump drivers and the adapter thread work with.
// This unit converts between the two and offers the byte helpers and the
// node mode and state names for logs; what the header bits and address
// fields mean to the adapter is the LonTalk interface's business.
//
// Buffer (little-endian where multi-byte):
//
//   offset  size  content
//   0       1     command and queue: with a non-zero queue the command in
//                 the high nibble and the queue in the low one; with queue
//                 0 the whole byte is the command (so a byte whose low
//                 nibble is 0 unpacks as a bare command)
//   1       1     length of what follows (3 + 11 + 1 + data length)
//   2       3     message header (below; byte 2 is the data length)
//   5       11    address (send, receive or response form)
//   16      1+n   message code, then n data bytes
//
// Header bits: byte 0: tag 0-3, auth 4, service type 5-6, message type 7
// (written inverted, read as is); byte 1: response 0, pool 1 (inverted
// both ways), alternate path 2, address mode 3, completion code 4-5, path 6
// (written set only for an alternate path without path; read inverted),
// priority 7.
//
// Example: a subnet/node message (command 1, queue 2) with tag 3, service
// type 1, code 0x80 and one data byte 0x55 to subnet 4 node 5:
//   12 10 A3 02 01 01 05 00 00 04 00 00 00 00 00 00 80 55
// (message type false is written as bit 7 set, pool false as bit 1 set).
//
// Unpacking takes a buffer from an adapter library: every size is checked
// against the buffer before a byte is read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/byte_buffers.h"

namespace pumps {

// Send address kinds as the record codes them.
constexpr std::uint32_t kLonAddrGroup = 0x10000000;
constexpr std::uint32_t kLonAddrSubnetNode = 1;
constexpr std::uint32_t kLonAddrNeuronId = 2;
constexpr std::uint32_t kLonAddrBroadcast = 3;

// Network interface commands that choose the received address forms.
constexpr std::uint8_t kLonCmdResponse = 6;
constexpr std::uint8_t kLonCmdIncoming = 8;

constexpr int kLonHeaderOffset = 2;
constexpr int kLonAddressOffset = 5;
constexpr int kLonAddressSize = 11;
constexpr int kLonCodeOffset = 16;
constexpr int kLonMaxData = 255;

struct TLonMsgHeader {
    std::uint8_t Tag = 0;  // 0..15
    bool Auth = false;
    std::uint8_t ServiceType = 0;  // 0..3
    bool MsgType = false;
    bool Response = false;
    bool Pool = false;
    bool AltPath = false;
    bool AddrMode = false;
    std::uint8_t CompletionCode = 0;  // 0..3
    bool Path = false;
    bool Priority = false;
    std::uint8_t DataLength = 0;
};

struct TLonSendAddress {
    std::uint32_t Kind = kLonAddrSubnetNode;
    std::uint8_t GroupSize = 0;  // 7 bits
    bool Domain = false;
    std::uint8_t Node = 0;  // 7 bits
    std::uint8_t Backlog = 0;  // 6 bits
    std::uint8_t RetryCount = 0;  // 4 bits
    std::uint8_t RepeatTimer = 0;  // 4 bits
    std::uint8_t TransmitTimer = 0;  // 4 bits
    std::uint8_t Group = 0;
    std::uint8_t Subnet = 0;
    std::array<std::uint8_t, 6> NeuronId{};
};

// The receive form (command 8).
struct TLonReceiveAddress {
    std::uint8_t Format = 0;  // 6 bits
    bool FlexDomain = false;
    bool Domain = false;
    std::uint8_t SourceSubnet = 0;
    std::uint8_t SourceNode = 0;  // 7 bits
    std::uint8_t DestSubnet = 0;
    std::uint8_t DestNode = 0;  // 7 bits
    std::uint8_t GroupOrSubnet = 0;  // formats 0 and 1
    std::array<std::uint8_t, 6> NeuronId{};
};

// The response form (command 6).
struct TLonResponseAddress {
    bool FlexDomain = false;
    bool Domain = false;
    std::uint8_t SourceSubnet = 0;
    std::uint8_t SourceNode = 0;  // 7 bits
    bool SubnetNode = false;  // bit 7 of byte 2: subnet and node follow
    std::uint8_t Subnet = 0;
    std::uint8_t Node = 0;
    std::uint8_t Group = 0;
    std::uint8_t Member = 0;  // 6 bits
};

enum class TLonAddressForm : std::uint8_t { Send, Receive, Response };

struct TLonMessage {
    std::uint8_t Command = 0;
    std::uint8_t Queue = 0;
    std::uint8_t Length = 0;
    TLonMsgHeader Header;
    TLonAddressForm Form = TLonAddressForm::Send;
    TLonSendAddress SendAddress;
    TLonReceiveAddress ReceiveAddress;
    TLonResponseAddress ResponseAddress;
    std::uint8_t Code = 0;
    std::array<std::uint8_t, kLonMaxData> Data{};
};

// The record form: the send address always, as the adapter expects it.
void PackLonMessage(const TLonMessage& message, core::TDynBytes& buffer);
// False, with the reason in why when given, for a buffer that does not
// hold what its bytes announce; message is then partly filled.
bool UnpackLonMessage(const std::uint8_t* buffer, std::size_t size, TLonMessage& message, std::string* why = nullptr);

void PackLonMsgHeader(const TLonMsgHeader& header, std::uint8_t* out);
TLonMsgHeader UnpackLonMsgHeader(const std::uint8_t* in);
void PackLonSendAddress(const TLonSendAddress& address, std::uint8_t* out);
TLonSendAddress UnpackLonSendAddress(const std::uint8_t* in);
TLonReceiveAddress UnpackLonReceiveAddress(const std::uint8_t* in);
TLonResponseAddress UnpackLonResponseAddress(const std::uint8_t* in);

// The 16-byte address record of the adapter's configuration calls.
struct TLonAddressRec {
    std::uint8_t Kind = 0;
    std::array<std::uint8_t, 6> Id{};
    std::uint8_t Subnet = 0;
    std::uint8_t Node = 0;
    bool Flag = false;  // set: bit 7 of the node byte stays clear
    std::uint8_t Extra = 0;
    std::array<std::uint8_t, 6> Id2{};
};

// One byte with the count, then the bytes (at most 255).
void PutLenPrefixed(core::TDynBytes& buffer, const std::uint8_t* bytes, std::uint8_t count);
void PutNodeId(core::TDynBytes& buffer, const std::array<std::uint8_t, 6>& id);
void PackLonAddress(core::TDynBytes& buffer, const TLonAddressRec& address);
void PutWordLE(core::TDynBytes& buffer, std::uint16_t value);

// Names of the node modes (0..3) and states (0..4) for the adapter thread's
// log; empty outside the tables.
std::string_view LonNodeModeName(int mode);
std::string_view LonNodeStateName(int state);

}  // namespace pumps
