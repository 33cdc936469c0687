// LON message packing against literal bytes: the header bits with their
// inversions, the send address forms, the received forms chosen on
// unpacking, the byte helpers, and unpacking of malformed buffers.
#include "devices/pumps/lon_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pumps {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LonMessageTest, HeaderBits)
{
    struct Case {
        const char* name;
        TLonMsgHeader header;
        std::uint8_t byte0;
        std::uint8_t byte1;
    };
    // Starts each case from a default header and changes only the bits under test, so a row's
    // bytes differ from the first row by those bits alone.
    const auto h = [](auto f) {
        TLonMsgHeader x;
        f(x);
        return x;
    };
    // The third row adds up as 0x80 for the clear message type, 0x60 for service type 3, 0x10 for
    // auth and 0x0B for the tag, which is 0xFB. In the alternate path row 0x46 is the pool bit
    // 0x02, 0x04 and bit 6; setting Path as well takes bit 6 away.
    const Case cases[] = {
        {"all clear: message type and pool written inverted", {}, 0x80, 0x02},
        {"message type true writes bit 7 as 0", h([](auto& x) { x.MsgType = true; }), 0x00, 0x02},
        {"tag, auth, service type", h([](auto& x) { x.Tag = 0x0B; x.Auth = true; x.ServiceType = 3; }), 0xFB, 0x02},
        {"pool true writes bit 1 as 0", h([](auto& x) { x.Pool = true; }), 0x80, 0x00},
        {"response, address mode, priority", h([](auto& x) { x.Response = true; x.AddrMode = true; x.Priority = true; }),
         0x80, 0x8B},
        {"completion code", h([](auto& x) { x.CompletionCode = 2; }), 0x80, 0x22},
        {"alternate path without path sets bit 6", h([](auto& x) { x.AltPath = true; }), 0x80, 0x46},
        {"alternate path with path leaves bit 6", h([](auto& x) { x.AltPath = true; x.Path = true; }), 0x80, 0x06},
        {"path alone sets nothing", h([](auto& x) { x.Path = true; }), 0x80, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t out[3] = {};
        TLonMsgHeader header = c.header;
        // The data length is the third header byte and goes out unchanged.
        header.DataLength = 9;
        PackLonMsgHeader(header, out);
        EXPECT_EQ(out[0], c.byte0);
        EXPECT_EQ(out[1], c.byte1);
        EXPECT_EQ(out[2], 9);
    }
}

TEST(LonMessageTest, HeaderUnpacking)
{
    struct Case {
        const char* name;
        std::uint8_t in[3];
        bool msgType;
        bool pool;
        bool path;
    };
    // Reading is not the mirror of writing. Pool is inverted both ways and comes back as it was,
    // but MsgType is inverted only on writing, so a packed true reads back false. Code that
    // compares a header before and after a round trip has to allow for this.
    const Case cases[] = {
        {"bit 7 read as is: packed MsgType true reads false", {0x00, 0x00, 0}, false, true, true},
        {"bit 7 set reads MsgType true", {0x80, 0x00, 0}, true, true, true},
        {"pool read inverted", {0x00, 0x02, 0}, false, false, true},
        {"path bit 1 reads Path false", {0x00, 0x40, 0}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLonMsgHeader h = UnpackLonMsgHeader(c.in);
        EXPECT_EQ(h.MsgType, c.msgType);
        EXPECT_EQ(h.Pool, c.pool);
        EXPECT_EQ(h.Path, c.path);
    }
    // 0xFB splits into tag 0x0B, auth and service type 3 as in the packing test. In 0xBD bits 4
    // and 5 are both set, which gives completion code 3.
    const std::uint8_t all[3] = {0xFB, 0xBD, 0x20};
    const TLonMsgHeader h = UnpackLonMsgHeader(all);
    EXPECT_EQ(h.Tag, 0x0B);
    EXPECT_TRUE(h.Auth);
    EXPECT_EQ(h.ServiceType, 3);
    EXPECT_TRUE(h.Response);
    EXPECT_TRUE(h.AltPath);
    EXPECT_TRUE(h.AddrMode);
    EXPECT_EQ(h.CompletionCode, 3);
    EXPECT_TRUE(h.Priority);
    EXPECT_EQ(h.DataLength, 0x20);
}

TEST(LonMessageTest, SendAddresses)
{
    struct Case {
        const char* name;
        TLonSendAddress address;
        Bytes bytes;
    };
    // A group address has no kind number in its first byte: bit 7 marks it and the low bits hold
    // the size, so size 5 gives 0x85. The third byte joins repeat timer 0xA and retry count 3 into
    // 0xA3.
    TLonSendAddress group;
    group.Kind = kLonAddrGroup;
    group.GroupSize = 5;
    group.Domain = true;
    group.RetryCount = 3;
    group.RepeatTimer = 0xA;
    group.TransmitTimer = 0x1F;  // only the low nibble goes
    group.Group = 0x42;
    TLonSendAddress node;
    node.Subnet = 4;
    // Bit 7 is cut off on packing, so 0x85 goes out as 5.
    node.Node = 0x85;  // 7 bits
    TLonSendAddress neuron;
    neuron.Kind = kLonAddrNeuronId;
    neuron.Subnet = 9;
    // The ID fills bytes 5 to 10 of the address, behind the subnet in byte 4.
    neuron.NeuronId = {1, 2, 3, 4, 5, 6};
    TLonSendAddress broadcast;
    broadcast.Kind = kLonAddrBroadcast;
    // 0x7F is cut to 0x3F, and the domain flag in bit 7 makes the byte 0xBF.
    broadcast.Backlog = 0x7F;  // 6 bits
    broadcast.Domain = true;
    broadcast.Subnet = 2;
    const Case cases[] = {
        {"group", group, {0x85, 0x80, 0xA3, 0x0F, 0x42, 0, 0, 0, 0, 0, 0}},
        {"subnet/node", node, {0x01, 0x05, 0, 0, 0x04, 0, 0, 0, 0, 0, 0}},
        {"neuron ID", neuron, {0x02, 0x00, 0, 0, 0x09, 1, 2, 3, 4, 5, 6}},
        {"broadcast", broadcast, {0x03, 0xBF, 0, 0, 0x02, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not initialised on purpose of the check: all eleven bytes are compared, so packing has
        // to write the unused ones as 0 too.
        std::uint8_t out[kLonAddressSize];
        PackLonSendAddress(c.address, out);
        EXPECT_EQ(Bytes(out, out + kLonAddressSize), c.bytes);
        const TLonSendAddress back = UnpackLonSendAddress(out);
        // Only Kind is compared for all forms, because fields that were cut on packing cannot come
        // back with their old value.
        EXPECT_EQ(back.Kind, c.address.Kind);
    }
    std::uint8_t out[kLonAddressSize];
    PackLonSendAddress(group, out);
    EXPECT_EQ(UnpackLonSendAddress(out).GroupSize, 5) << "the group size from bits 0-6";
    EXPECT_EQ(UnpackLonSendAddress(out).RepeatTimer, 0xA);
}

TEST(LonMessageTest, PackAndUnpackOneMessage)
{
    // Length is not set here. Packing works it out as 3 header, 11 address, 1 code and 1 data
    // byte, which is 16 or 0x10, and the buffer is 2 bytes longer.
    TLonMessage m;
    m.Command = 1;
    m.Queue = 2;
    m.Header.Tag = 3;
    m.Header.ServiceType = 1;
    m.Header.DataLength = 1;
    m.SendAddress.Subnet = 4;
    m.SendAddress.Node = 5;
    m.Code = 0x80;
    m.Data[0] = 0x55;
    core::TDynBytes buffer;
    PackLonMessage(m, buffer);
    // The first byte 0x12 is command 1 and queue 2. The third, 0xA3, is the inverted message type
    // 0x80, service type 1 as 0x20 and tag 3.
    EXPECT_EQ(buffer, (Bytes{0x12, 0x10, 0xA3, 0x02, 0x01, 0x01, 0x05, 0x00, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0x80, 0x55}));
    TLonMessage back;
    ASSERT_TRUE(UnpackLonMessage(buffer.data(), buffer.size(), back));
    EXPECT_EQ(back.Command, 1);
    EXPECT_EQ(back.Queue, 2);
    EXPECT_EQ(back.Length, 16);
    EXPECT_EQ(back.Form, TLonAddressForm::Send);
    EXPECT_EQ(back.SendAddress.Node, 5);
    EXPECT_EQ(back.SendAddress.Subnet, 4);
    EXPECT_EQ(back.Code, 0x80);
    EXPECT_EQ(back.Data[0], 0x55);
    EXPECT_TRUE(back.Header.MsgType) << "false is written as bit 7 set, which reads back as true";

    TLonMessage bare;
    // The buffer still holds the 18 bytes of the first message, so packing has to start it afresh
    // and not append.
    bare.Command = 0x20;
    PackLonMessage(bare, buffer);
    EXPECT_EQ(buffer[0], 0x20) << "with queue 0 the byte is the command";
}

TEST(LonMessageTest, ReceivedAddressForms)
{
    struct Case {
        const char* name;
        Bytes buffer;
        TLonAddressForm form;
    };
    // Pads the address to its full 11 bytes, so the code 0x77 always lands at offset 16 whatever
    // form a case uses. The length 15 is header, address and code without data; completion 1 turns
    // the flag byte into 0x12.
    const auto message = [](std::uint8_t first, std::uint8_t completion, Bytes address) {
        Bytes b = {first, 15, 0x80, static_cast<std::uint8_t>(0x02 | (completion << 4)), 0};
        b.insert(b.end(), address.begin(), address.end());
        b.resize(16);
        b.push_back(0x77);
        return b;
    };
    // The form follows from the high nibble of the first byte, 8 for 0x81 and 6 for 0x61. The last
    // row has the same first byte as the first row, so the completion code alone moves it to the
    // send form: it answers an earlier send and carries that send's address.
    const Case cases[] = {
        {"command 8 is the receive form", message(0x81, 0, {0x02, 7, 0x85, 9, 0x8A}), TLonAddressForm::Receive},
        {"command 6 is the response form", message(0x61, 0, {0xC0, 3, 0x84, 5, 6}), TLonAddressForm::Response},
        {"another command is the send form", message(0x12, 0, {0x01, 5}), TLonAddressForm::Send},
        {"a completion code forces the send form", message(0x81, 1, {0x01, 5}), TLonAddressForm::Send},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLonMessage m;
        ASSERT_TRUE(UnpackLonMessage(c.buffer.data(), c.buffer.size(), m));
        EXPECT_EQ(m.Form, c.form);
        EXPECT_EQ(m.Code, 0x77);
    }
    TLonMessage m;
    // 0xC2 holds format 2 in its low bits and the two domain flags in its top bits. Both node
    // bytes lose bit 7: 0x85 becomes 5 and 0x8A becomes 0x0A.
    const Bytes receive = message(0x81, 0, {0xC2, 7, 0x85, 9, 0x8A});
    ASSERT_TRUE(UnpackLonMessage(receive.data(), receive.size(), m));
    EXPECT_EQ(m.ReceiveAddress.Format, 2);
    EXPECT_TRUE(m.ReceiveAddress.FlexDomain);
    EXPECT_TRUE(m.ReceiveAddress.Domain);
    EXPECT_EQ(m.ReceiveAddress.SourceSubnet, 7);
    EXPECT_EQ(m.ReceiveAddress.SourceNode, 5);
    EXPECT_EQ(m.ReceiveAddress.DestSubnet, 9);
    EXPECT_EQ(m.ReceiveAddress.DestNode, 0x0A);
    // The node byte 0x86 keeps 7 bits and gives 6, the member byte 0x7F keeps 6 bits and gives
    // 0x3F.
    const Bytes response = message(0x61, 0, {0x40, 3, 0x04, 5, 0x86, 0x21, 0x7F});
    ASSERT_TRUE(UnpackLonMessage(response.data(), response.size(), m));
    EXPECT_TRUE(m.ResponseAddress.FlexDomain);
    EXPECT_FALSE(m.ResponseAddress.SubnetNode);
    EXPECT_EQ(m.ResponseAddress.Node, 6);
    EXPECT_EQ(m.ResponseAddress.Group, 0x21);
    EXPECT_EQ(m.ResponseAddress.Member, 0x3F);
}

TEST(LonMessageTest, UnpackMalformedInput)
{
    const Bytes good = {0x12, 0x10, 0xA3, 0x02, 0x01, 0x01, 0x05, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0x80, 0x55};
    struct Case {
        const char* name;
        Bytes buffer;
        bool accepted;
    };
    // The length 0x10 leaves room for exactly one data byte after header, address and code, so a
    // count of 2 would need 17.
    Bytes dataBeyondLength = good;
    dataBeyondLength[4] = 2;  // header claims 2 data bytes, the length covers 1
    // The two length fields agree that there is a lot of data, so only the check against the real
    // buffer size can turn this one down.
    Bytes hugeData = good;
    hugeData[4] = 0xFF;
    hugeData[1] = 0xFF;  // and the length 255, beyond the buffer
    // A length of 0 is complete with its two bytes. Any other length needs at least 15 for header,
    // address and code, must fit in the buffer and must cover the data count. The row with length
    // 5 has all of its 7 bytes and still fails the minimum. Bytes after the stated end are
    // ignored.
    const Case cases[] = {
        {"empty buffer", {}, false},
        {"one byte", {0x12}, false},
        {"length 0: command and queue only", {0x12, 0x00}, true},
        {"length beyond the buffer", {0x12, 0x10, 0xA3}, false},
        {"length too short for header, address and code", {0x12, 0x05, 0, 0, 0, 0, 0}, false},
        {"data length beyond the length byte", dataBeyondLength, false},
        {"data length 255 in a short buffer", hugeData, false},
        {"one byte cut from the end", Bytes(good.begin(), good.end() - 1), false},
        {"well formed", good, true},
        {"trailing bytes after the message", [&] { Bytes b = good; b.push_back(0xEE); return b; }(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLonMessage m;
        std::string why;
        // The reason is an optional output, which the other tests leave out; when it is given, a
        // refusal has to fill it.
        EXPECT_EQ(UnpackLonMessage(c.buffer.data(), c.buffer.size(), m, &why), c.accepted) << why;
        if (!c.accepted) {
            EXPECT_FALSE(why.empty());
        }
    }
    TLonMessage m;
    const Bytes bare = {0x20, 0x00};
    ASSERT_TRUE(UnpackLonMessage(bare.data(), bare.size(), m));
    EXPECT_EQ(m.Command, 0x20) << "a zero low nibble is a bare command";
    EXPECT_EQ(m.Queue, 0);
    EXPECT_EQ(m.Length, 0);
}

TEST(LonMessageTest, ByteHelpersAndNames)
{
    // The helpers append to the buffer, so the three results stand one behind the other: a count
    // of 3 with its bytes, 0x1234 low byte first, then the six ID bytes as they are.
    core::TDynBytes b;
    const std::uint8_t three[3] = {7, 8, 9};
    PutLenPrefixed(b, three, 3);
    PutWordLE(b, 0x1234);
    PutNodeId(b, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(b, (Bytes{3, 7, 8, 9, 0x34, 0x12, 1, 2, 3, 4, 5, 6}));
    b.clear();
    // The packed record is always 16 bytes: kind, six ID bytes, subnet, node, the extra byte and
    // the second ID.
    TLonAddressRec a;
    a.Kind = 2;
    a.Id = {0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    a.Subnet = 3;
    a.Node = 0x85;
    a.Extra = 0x99;
    a.Id2 = {6, 5, 4, 3, 2, 1};
    PackLonAddress(b, a);
    EXPECT_EQ(b, (Bytes{2, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 3, 0x85, 0x99, 6, 5, 4, 3, 2, 1}));
    b.clear();
    // The flag changes only the node byte, from 0x85 to 0x05, and adds no byte of its own.
    a.Flag = true;
    PackLonAddress(b, a);
    EXPECT_EQ(b[8], 0x05) << "the flag keeps bit 7 of the node clear";
    EXPECT_EQ(b.size(), 16u);

    EXPECT_EQ(LonNodeModeName(0), "APPL_OFFLINE");
    EXPECT_EQ(LonNodeModeName(3), "CHANGE_STATE");
    EXPECT_EQ(LonNodeModeName(4), "");
    EXPECT_EQ(LonNodeStateName(0), "APPL_UNCNFG");
    EXPECT_EQ(LonNodeStateName(3), "???");
    EXPECT_EQ(LonNodeStateName(4), "CNFG_OFFLINE");
    EXPECT_EQ(LonNodeStateName(-1), "");
}

}  // namespace
}  // namespace pumps
