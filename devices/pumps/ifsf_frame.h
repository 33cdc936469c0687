// IFSF messages between the station (subnet 2, node 1) and the dispensers
// (subnet 1, node = dispenser number) as LON explicit messages: one class
// per message kind over an owned byte buffer, the factory that turns
// received bytes into the right frame, and the dump text of the driver's
// log. Byte 0 is the LON message code; the adapter sends it as the code and
// the rest as the message data.
//
// First block of a database message:
//   0 code (0 application, 1 heartbeat, 2 communication database)
//   1-2 destination subnet, node   3-4 source subnet, node
//   5 IFSF message code (= byte 0)
//   6 block: bit 7 last block, bits 0-4 block number
//   7 status: bits 5-7 message type, bits 0-4 token
//   8-9 message length (bytes after byte 9, most significant first)
//   10 database address length, then the address, then the data:
//     read: one byte per identifier;
//     answer, write, unsolicited: elements of identifier, length (0xFF and
//       two bytes from 255 on) and value;
//     acknowledge: the message acknowledge, then identifier and data
//       acknowledge pairs.
// A continuation block keeps bytes 0-6 and carries the next piece of the
// message's bytes from byte 7 on. A heartbeat is code, source subnet and
// node, IFSF code 1 and the device status: the station's own is
// 01 02 01 01 00.
//
// Example: a read of FP_State and Log_Noz_State of fuelling point 1 on
// dispenser 5 is 00 01 05 02 01 00 80 00 00 04 01 21 14 15.
//
// Received bytes come from the network: the factory refuses what is shorter
// than its header, and every accessor stays inside the buffer whatever the
// length fields claim.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/ifsf_value.h"

namespace pumps {

enum TIfsfMsgType : int {
    imtRead = 0,
    imtAnswer = 1,
    imtWrite = 2,
    imtUnsolicitedAck = 3,
    imtUnsolicited = 4,
    imtAck = 7,
};

constexpr std::uint8_t kIfsfCodeApp = 0;
constexpr std::uint8_t kIfsfCodeHeartbeat = 1;
constexpr std::uint8_t kIfsfCodeCommDb = 2;
constexpr int kIfsfNewFrameSize = 228;

std::string MsgAckText(int code);
std::string DataAckText(int code);

class TMsgFrame {
public:
    TMsgFrame() = default;
    TMsgFrame(const std::uint8_t* bytes, int length);
    virtual ~TMsgFrame() = default;

    virtual std::string Dump() const { return {}; }

    // Each byte as two upper-case hex digits and a blank.
    std::string ToHex() const;
    const std::uint8_t* Bytes() const { return Buffer.data(); }
    int Length() const { return m_length; }

protected:
    // 0 outside the buffer.
    std::uint8_t At(int i) const;
    void Put(int i, std::uint8_t value);
    void SetLength(int length);

    std::vector<std::uint8_t> Buffer;

private:
    int m_length = 0;
};

class TCommonMsgFrame : public TMsgFrame {
public:
    using TMsgFrame::TMsgFrame;

    virtual int GetIfsfCode() const { return At(5); }
    virtual int GetSrcNode() const { return At(4); }
    virtual int GetSrcSubnet() const { return At(3); }
    virtual void SetCode(std::uint8_t code);
    virtual void SetIfsfCode(std::uint8_t code) { SetCode(code); }
    virtual void SetSrcNode(std::uint8_t node) { Put(4, node); }
    virtual void SetSrcSubnet(std::uint8_t subnet) { Put(3, subnet); }
    std::string Dump() const override;
};

class THeartBeatFrame : public TCommonMsgFrame {
public:
    THeartBeatFrame(std::uint8_t subnet, std::uint8_t status, std::uint8_t node);
    THeartBeatFrame(const std::uint8_t* bytes, int length) : TCommonMsgFrame(bytes, length) {}

    int GetIfsfCode() const override { return At(3); }
    int GetSrcNode() const override { return At(2); }
    int GetSrcSubnet() const override { return At(1); }
    void SetCode(std::uint8_t code) override;
    void SetSrcNode(std::uint8_t node) override { Put(2, node); }
    void SetSrcSubnet(std::uint8_t subnet) override { Put(1, subnet); }
    int GetStatus() const { return At(4); }
    void SetStatus(std::uint8_t status) { Put(4, status); }
    std::string Dump() const override;
};

// A block of a database message; alone, a continuation block.
class TDataFrame : public TCommonMsgFrame {
public:
    TDataFrame(std::uint8_t code, std::uint8_t dstNode, std::uint8_t dstSubnet, std::uint8_t srcNode,
               std::uint8_t srcSubnet);
    TDataFrame(const std::uint8_t* bytes, int length) : TCommonMsgFrame(bytes, length) {}

    virtual int HeaderSize() const { return 7; }

    void AppendPayload(const std::uint8_t* bytes, int count);
    int GetDstSubnet() const { return At(1); }
    int GetDstNode() const { return At(2); }
    void SetDstSubnet(std::uint8_t subnet) { Put(1, subnet); }
    void SetDstNode(std::uint8_t node) { Put(2, node); }
    bool IsLastBlock() const { return (At(6) & 0x80) != 0; }
    void SetLastBlock(bool last);
    int GetBlockNumber() const { return At(6) & 0x1F; }
    void SetBlockNumber(int number);
    int PayloadLength() const;
    const std::uint8_t* Payload() const;
    std::string Dump() const override;

protected:
    TDataFrame() = default;
};

// The first block of a database message.
class TDBDataFrame : public TDataFrame {
public:
    TDBDataFrame(std::uint8_t srcSubnet, std::uint8_t srcNode, std::uint8_t dstSubnet, std::uint8_t dstNode,
                 const TIfsfDbAddress& address, std::uint8_t token);
    // Received bytes; see CreateIfsfFrame for the buffer's size.
    TDBDataFrame(const std::uint8_t* bytes, int length);

    int HeaderSize() const override { return 10; }
    virtual int GetMsgLength() const { return (At(8) << 8) | At(9); }
    virtual void SetMsgLength(int length);
    // The byte position of element index, or -1.
    virtual int ElementPos(int /*index*/) const { return -1; }
    virtual const TDBRegRec* GetDbRec() const { return nullptr; }

    int GetMsgType() const { return At(7) >> 5; }
    void SetMsgType(int type);
    void SetToken(int token);
    int GetDbAddressLength() const { return At(10); }
    TIfsfDbAddress GetDbAddress() const;
    int IdAt(int index) const;
    int ElementCount() const;
    void AddId(std::uint8_t id);
    void AddElement(std::uint8_t id, int length, const std::uint8_t* value);
    std::string Dump() const override;

protected:
    // Where the data after the address starts, and where the message ends.
    int DataStart() const { return 11 + GetDbAddressLength(); }
    int MessageEnd() const { return GetMsgLength() + 10; }
    void Append(const std::uint8_t* bytes, int count);
    std::string DbPartDump() const;
    // The description of the address on a device of that subnet.
    const TDBRegRec* DbRecUnder(int subnet) const;
};

class TReadFrame : public TDBDataFrame {
public:
    TReadFrame(std::uint8_t srcSubnet, std::uint8_t srcNode, std::uint8_t dstSubnet, std::uint8_t dstNode,
               const TIfsfDbAddress& address, std::uint8_t token);
    TReadFrame(const std::uint8_t* bytes, int length) : TDBDataFrame(bytes, length) {}

    int ElementPos(int index) const override;
    const TDBRegRec* GetDbRec() const override;
    std::string Dump() const override;
};

class TWriteFrame : public TDBDataFrame {
public:
    TWriteFrame(std::uint8_t srcSubnet, std::uint8_t srcNode, std::uint8_t dstSubnet, std::uint8_t dstNode,
                const TIfsfDbAddress& address, std::uint8_t token);
    TWriteFrame(const std::uint8_t* bytes, int length) : TDBDataFrame(bytes, length) {}

    int ElementPos(int index) const override;
    const TDBRegRec* GetDbRec() const override;
    // The value length of element index, cut to what the message holds
    // (-1 without the element); ElementData points at the value.
    int ElementLength(int index) const;
    const std::uint8_t* ElementData(int index) const;
    std::string Dump() const override;

private:
    struct Element {
        int pos;
        int valuePos;
        int length;
    };
    // Walked once per change of the message; an element list of a long
    // message is not walked again for every index.
    const std::vector<Element>& Elements() const;
    mutable std::vector<Element> m_elements;
    mutable int m_walkedLength = -1;
    mutable int m_walkedMsgLength = -1;
};

class TAnswerFrame : public TWriteFrame {
public:
    TAnswerFrame(std::uint8_t srcSubnet, std::uint8_t srcNode, std::uint8_t dstSubnet, std::uint8_t dstNode,
                 const TIfsfDbAddress& address, std::uint8_t token);
    TAnswerFrame(const std::uint8_t* bytes, int length) : TWriteFrame(bytes, length) {}

    const TDBRegRec* GetDbRec() const override;
};

class TUnsolicitedFrame : public TAnswerFrame {
public:
    using TAnswerFrame::TAnswerFrame;
};

class TACKFrame : public TDBDataFrame {
public:
    TACKFrame(const std::uint8_t* bytes, int length) : TDBDataFrame(bytes, length) {}

    int ElementPos(int index) const override;
    const TDBRegRec* GetDbRec() const override;
    int GetMsgAck() const { return At(DataStart()); }
    int DataAckAt(int index) const;
    std::string Dump() const override;
};

// The frame of received bytes, or nullptr for what is no IFSF message this
// station handles (see the header comment).
std::unique_ptr<TMsgFrame> CreateIfsfFrame(const std::uint8_t* bytes, int length);

}  // namespace pumps
