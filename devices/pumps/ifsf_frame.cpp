// IFSF message frames; see the header.
#include "devices/pumps/ifsf_frame.h"

#include <algorithm>
#include <cstdio>

namespace pumps {

namespace {

std::string Field(const std::string& text) { return "\"" + text + "\","; }

std::string Hex2(int value)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.2x", value & 0xFF);
    return buf;
}

std::string IdField(const TDBRegRec* rec, int id, const char* label)
{
    std::string text = std::string(label) + Hex2(id);
    if (rec != nullptr) {
        if (const TDataID* d = rec->FindDataId(id)) text += " " + d->Name;
    }
    return Field(text);
}

}  // namespace

std::string MsgAckText(int code)
{
    switch (code) {
        case 0:
            return "SUCCESSFULL   (All data accepted)";
        case 1:
            return "NOT REACHABLE (Recipient node not reachable)";
        case 2:
            return "NO APP        (Application out of order)";
        case 3:
            return "BLOCK MISSING (Inconsistent message";
        case 5:
            return "BAD DATA      (Some of the data not accepted)";
        case 6:
            return "BAD DB ADDR   (Invalid database address)";
        case 7:
            return "DEVICE BUSY   (Device is busy)";
        case 8:
            return "UNEXPECTED MSG";
        case 9:
            return "DEVICE LOCKED (Device already locked)";
        default:
            return std::to_string(code);
    }
}

std::string DataAckText(int code)
{
    switch (code) {
        case 0:
            return "SUCCESSFULL   (Data accepted)";
        case 1:
            return "INVALID VALUE (Invalid value (too big/too small))";
        case 2:
            return "RDONLY/NOTWR  (Read only data or not writable)";
        case 3:
            return "CMD REFUSED   (Command refused in that state)";
        case 4:
            return "NOT EXIST     (Data does not exist in this device)";
        case 5:
            return "NOT IMPLEMENT (Command not understood/implemented)";
        case 6:
            return "NOT ACCEPTED  (Command not accepted)";
        default:
            return std::to_string(code);
    }
}

// ---- TMsgFrame

TMsgFrame::TMsgFrame(const std::uint8_t* bytes, int length)
    : Buffer(bytes, bytes + std::max(length, 0)), m_length(std::max(length, 0))
{
}

std::string TMsgFrame::ToHex() const
{
    std::string text;
    char buf[4];
    for (int i = 0; i < m_length; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", At(i));
        text += buf;
    }
    return text;
}

std::uint8_t TMsgFrame::At(int i) const
{
    return (i >= 0 && i < static_cast<int>(Buffer.size())) ? Buffer[static_cast<std::size_t>(i)] : 0;
}

void TMsgFrame::Put(int i, std::uint8_t value)
{
    if (i < 0) return;
    if (i >= static_cast<int>(Buffer.size())) Buffer.resize(static_cast<std::size_t>(i) + 1, 0);
    Buffer[static_cast<std::size_t>(i)] = value;
}

void TMsgFrame::SetLength(int length)
{
    m_length = std::max(length, 0);
    if (m_length > static_cast<int>(Buffer.size())) Buffer.resize(static_cast<std::size_t>(m_length), 0);
}

// ---- TCommonMsgFrame

void TCommonMsgFrame::SetCode(std::uint8_t code)
{
    Put(0, code);
    Put(5, code);
}

std::string TCommonMsgFrame::Dump() const
{
    std::string text = Field("HEADER") + Field("");
    const int code = GetIfsfCode();
    switch (code) {
        case 0:
            text += Field("code:   APP_MSG");
            break;
        case 1:
            text += Field("code:   HEART_BEAT");
            break;
        case 2:
            text += Field("code:   COMM_DB");
            break;
        default:
            text += Field("code:   " + std::to_string(code));
            break;
    }
    text += Field("src:    " + std::to_string(GetSrcSubnet()) + "." + std::to_string(GetSrcNode()));
    return text;
}

// ---- THeartBeatFrame

THeartBeatFrame::THeartBeatFrame(std::uint8_t subnet, std::uint8_t status, std::uint8_t node)
{
    SetLength(5);
    Put(0, kIfsfCodeHeartbeat);
    Put(1, subnet);
    Put(2, node);
    Put(3, kIfsfCodeHeartbeat);
    Put(4, status);
}

void THeartBeatFrame::SetCode(std::uint8_t code)
{
    Put(0, code);
    Put(3, code);
}

std::string THeartBeatFrame::Dump() const
{
    return TCommonMsgFrame::Dump() + Field("status: " + std::to_string(GetStatus()));
}

// ---- TDataFrame

TDataFrame::TDataFrame(std::uint8_t code, std::uint8_t dstNode, std::uint8_t dstSubnet, std::uint8_t srcNode,
                       std::uint8_t srcSubnet)
{
    Buffer.assign(kIfsfNewFrameSize, 0);
    SetLength(7);
    SetCode(code);
    Put(1, dstSubnet);
    Put(2, dstNode);
    Put(3, srcSubnet);
    Put(4, srcNode);
    Put(6, 0x80);
}

void TDataFrame::AppendPayload(const std::uint8_t* bytes, int count)
{
    const int at = Length();
    SetLength(at + std::max(count, 0));
    std::copy(bytes, bytes + std::max(count, 0), Buffer.begin() + at);
}

void TDataFrame::SetLastBlock(bool last) { Put(6, static_cast<std::uint8_t>(last ? (At(6) | 0x80) : (At(6) & 0x7F))); }

void TDataFrame::SetBlockNumber(int number) { Put(6, static_cast<std::uint8_t>((At(6) & 0x80) | (number & 0x1F))); }

int TDataFrame::PayloadLength() const { return std::max(Length() - HeaderSize(), 0); }

const std::uint8_t* TDataFrame::Payload() const
{
    return Buffer.data() + std::min(HeaderSize(), static_cast<int>(Buffer.size()));
}

std::string TDataFrame::Dump() const
{
    return TCommonMsgFrame::Dump() +
           Field("dst:    " + std::to_string(GetDstSubnet()) + "." + std::to_string(GetDstNode())) +
           Field("last:   " + std::to_string(IsLastBlock() ? 1 : 0)) +
           Field("block:  " + std::to_string(GetBlockNumber()));
}

// ---- TDBDataFrame

TDBDataFrame::TDBDataFrame(std::uint8_t srcSubnet, std::uint8_t srcNode, std::uint8_t dstSubnet, std::uint8_t dstNode,
                           const TIfsfDbAddress& address, std::uint8_t token)
{
    Buffer.assign(kIfsfNewFrameSize, 0);
    const bool comm = address.Length == 1 && address.Bytes[0] == 0x00;
    SetCode(comm ? kIfsfCodeCommDb : kIfsfCodeApp);
    Put(1, dstSubnet);
    Put(2, dstNode);
    Put(3, srcSubnet);
    Put(4, srcNode);
    Put(6, 0x80);
    SetToken(token);
    SetMsgLength(address.Length + 1);
    Put(10, address.Length);
    for (int i = 0; i < address.Length; ++i) Put(11 + i, address.Bytes[static_cast<std::size_t>(i)]);
    SetLength(address.Length + 11);
}

TDBDataFrame::TDBDataFrame(const std::uint8_t* bytes, int length)
{
    const int msgEnd = length >= 10 ? ((bytes[8] << 8) | bytes[9]) + 10 : 0;
    Buffer.assign(static_cast<std::size_t>(std::max(msgEnd, length)), 0);
    std::copy(bytes, bytes + length, Buffer.begin());
    SetLength(length);
}

void TDBDataFrame::SetMsgLength(int length)
{
    Put(8, static_cast<std::uint8_t>(length >> 8));
    Put(9, static_cast<std::uint8_t>(length));
}

void TDBDataFrame::SetMsgType(int type) { Put(7, static_cast<std::uint8_t>((At(7) & 0x1F) | ((type & 3) << 5))); }

void TDBDataFrame::SetToken(int token) { Put(7, static_cast<std::uint8_t>((At(7) & 0xE0) | (token & 0x1F))); }

TIfsfDbAddress TDBDataFrame::GetDbAddress() const
{
    TIfsfDbAddress a;
    a.Length = static_cast<std::uint8_t>(std::min(GetDbAddressLength(), 8));
    for (int i = 0; i < a.Length; ++i) a.Bytes[static_cast<std::size_t>(i)] = At(11 + i);
    return a;
}

int TDBDataFrame::IdAt(int index) const
{
    const int pos = ElementPos(index);
    return pos < 0 ? -1 : At(pos);
}

int TDBDataFrame::ElementCount() const
{
    int count = 0;
    while (ElementPos(count) > 0) ++count;
    return count;
}

void TDBDataFrame::Append(const std::uint8_t* bytes, int count)
{
    const int at = Length();
    SetLength(at + count);
    std::copy(bytes, bytes + count, Buffer.begin() + at);
}

void TDBDataFrame::AddId(std::uint8_t id)
{
    Append(&id, 1);
    SetMsgLength(GetMsgLength() + 1);
}

void TDBDataFrame::AddElement(std::uint8_t id, int length, const std::uint8_t* value)
{
    length = std::clamp(length, 0, 0xFFFF);
    std::vector<std::uint8_t> head{id};
    if (length >= 255) {
        head.push_back(0xFF);
        head.push_back(static_cast<std::uint8_t>(length >> 8));
        head.push_back(static_cast<std::uint8_t>(length));
    } else {
        head.push_back(static_cast<std::uint8_t>(length));
    }
    Append(head.data(), static_cast<int>(head.size()));
    if (length > 0) Append(value, length);
    SetMsgLength(GetMsgLength() + static_cast<int>(head.size()) + length);
}

const TDBRegRec* TDBDataFrame::DbRecUnder(int subnet) const
{
    if (GetDbAddressLength() > 8) return nullptr;
    const TIfsfDbAddress a = GetDbAddress();
    return FindIfsfDbRec(subnet, a.Bytes.data(), a.Length);
}

std::string TDBDataFrame::DbPartDump() const
{
    std::string text = TDataFrame::Dump();
    switch (const int type = GetMsgType()) {
        case imtRead:
            text += Field("status: READ");
            break;
        case imtAnswer:
            text += Field("status: ANSWER");
            break;
        case imtWrite:
            text += Field("status: WRITE");
            break;
        case imtUnsolicitedAck:
            text += Field("status: UNSOLICITED MSG WITH ACK");
            break;
        case imtUnsolicited:
            text += Field("status: UNSOLICITED MSG");
            break;
        case imtAck:
            text += Field("status: ACK");
            break;
        default:
            text += Field("status: " + std::to_string(type));
            break;
    }
    text += Field("length: " + std::to_string(GetMsgLength()));
    text += Field("") + Field("DB ADDR") + Field("");
    text += Field("len:    " + std::to_string(GetDbAddressLength()));
    std::string addr = "addr:   " + DbAddressToHex(GetDbAddress());
    if (const TDBRegRec* rec = GetDbRec()) addr += " " + rec->Name;
    text += Field(addr);
    text += Field("") + Field("DATA") + Field("");
    return text;
}

std::string TDBDataFrame::Dump() const { return DbPartDump(); }

// ---- TReadFrame

TReadFrame::TReadFrame(std::uint8_t srcSubnet, std::uint8_t srcNode, std::uint8_t dstSubnet, std::uint8_t dstNode,
                       const TIfsfDbAddress& address, std::uint8_t token)
    : TDBDataFrame(srcSubnet, srcNode, dstSubnet, dstNode, address, token)
{
    SetMsgType(imtRead);
}

int TReadFrame::ElementPos(int index) const
{
    if (index < 0) return -1;
    const int pos = DataStart() + index;
    return pos < MessageEnd() ? pos : -1;
}

const TDBRegRec* TReadFrame::GetDbRec() const { return DbRecUnder(GetDstSubnet()); }

std::string TReadFrame::Dump() const
{
    std::string text = DbPartDump();
    const TDBRegRec* rec = GetDbRec();
    const int count = ElementCount();
    for (int i = 0; i < count; ++i) text += IdField(rec, IdAt(i), "id:     ");
    return text;
}

// ---- TWriteFrame

TWriteFrame::TWriteFrame(std::uint8_t srcSubnet, std::uint8_t srcNode, std::uint8_t dstSubnet, std::uint8_t dstNode,
                         const TIfsfDbAddress& address, std::uint8_t token)
    : TDBDataFrame(srcSubnet, srcNode, dstSubnet, dstNode, address, token)
{
    SetMsgType(imtWrite);
}

const std::vector<TWriteFrame::Element>& TWriteFrame::Elements() const
{
    if (m_walkedLength == Length() && m_walkedMsgLength == GetMsgLength()) return m_elements;
    m_elements.clear();
    const int end = MessageEnd();
    int pos = DataStart();
    while (pos < end) {
        int length = At(pos + 1);
        int valuePos = pos + 2;
        if (length == 0xFF) {
            length = (At(pos + 2) << 8) | At(pos + 3);
            valuePos = pos + 4;
        }
        // A length that runs past the message is cut to what is there.
        const int held = std::clamp(end - valuePos, 0, length);
        m_elements.push_back({pos, valuePos, held});
        pos = valuePos + length;
    }
    m_walkedLength = Length();
    m_walkedMsgLength = GetMsgLength();
    return m_elements;
}

int TWriteFrame::ElementPos(int index) const
{
    const auto& e = Elements();
    return (index >= 0 && index < static_cast<int>(e.size())) ? e[static_cast<std::size_t>(index)].pos : -1;
}

int TWriteFrame::ElementLength(int index) const
{
    const auto& e = Elements();
    return (index >= 0 && index < static_cast<int>(e.size())) ? e[static_cast<std::size_t>(index)].length : -1;
}

const std::uint8_t* TWriteFrame::ElementData(int index) const
{
    const auto& e = Elements();
    if (index < 0 || index >= static_cast<int>(e.size())) return nullptr;
    const int at = std::min(e[static_cast<std::size_t>(index)].valuePos, static_cast<int>(Buffer.size()));
    return Buffer.data() + at;
}

const TDBRegRec* TWriteFrame::GetDbRec() const { return DbRecUnder(GetDstSubnet()); }

std::string TWriteFrame::Dump() const
{
    std::string text = DbPartDump();
    const TDBRegRec* rec = GetDbRec();
    const int count = ElementCount();
    for (int i = 0; i < count; ++i) {
        const int id = IdAt(i);
        const int length = ElementLength(i);
        const TDataID* d = rec != nullptr ? rec->FindDataId(id) : nullptr;
        text += IdField(rec, id, "id:     ");
        text += Field("len:    " + Hex2(length));
        std::string data;
        if (length == 0) {
            data = (d != nullptr && d->DataType == idtCmd) ? "CMD" : "N/A";
        } else if (d != nullptr) {
            data = IfsfValueToText(ElementData(i), length, d->DataType);
        } else {
            const std::uint8_t* v = ElementData(i);
            for (int k = 0; k < length; ++k) data += (k > 0 ? " " : "") + Hex2(v[k]);
        }
        text += Field("data:   " + data) + Field("");
    }
    return text;
}

// ---- TAnswerFrame

TAnswerFrame::TAnswerFrame(std::uint8_t srcSubnet, std::uint8_t srcNode, std::uint8_t dstSubnet, std::uint8_t dstNode,
                           const TIfsfDbAddress& address, std::uint8_t token)
    : TWriteFrame(srcSubnet, srcNode, dstSubnet, dstNode, address, token)
{
    SetMsgType(imtAnswer);
}

const TDBRegRec* TAnswerFrame::GetDbRec() const { return DbRecUnder(GetSrcSubnet()); }

// ---- TACKFrame

int TACKFrame::ElementPos(int index) const
{
    if (index < 0) return -1;
    const int pos = DataStart() + 1 + 2 * index;
    return pos < MessageEnd() ? pos : -1;
}

int TACKFrame::DataAckAt(int index) const
{
    const int pos = ElementPos(index);
    if (pos < 0 || pos + 1 >= MessageEnd()) return -1;
    return At(pos + 1);
}

const TDBRegRec* TACKFrame::GetDbRec() const { return DbRecUnder(GetSrcSubnet()); }

std::string TACKFrame::Dump() const
{
    std::string text = DbPartDump() + Field("msg_ack: " + MsgAckText(GetMsgAck()));
    const TDBRegRec* rec = GetDbRec();
    const int count = ElementCount();
    for (int i = 0; i < count; ++i) {
        text += IdField(rec, IdAt(i), "id:  ");
        text += Field("ack: " + DataAckText(DataAckAt(i)));
    }
    return text;
}

// ---- the factory

std::unique_ptr<TMsgFrame> CreateIfsfFrame(const std::uint8_t* bytes, int length)
{
    if (bytes == nullptr || length < 5 || bytes[0] > 2) return nullptr;
    if (bytes[0] == kIfsfCodeHeartbeat) return std::make_unique<THeartBeatFrame>(bytes, length);
    if (length < 7) return nullptr;
    if ((bytes[6] & 0x7F) != 0) return std::make_unique<TDataFrame>(bytes, length);
    if (length < 11 || length < 11 + bytes[10]) return nullptr;
    switch (bytes[7] >> 5) {
        case imtRead:
            return std::make_unique<TReadFrame>(bytes, length);
        case imtAnswer:
            return std::make_unique<TAnswerFrame>(bytes, length);
        case imtWrite:
            return std::make_unique<TWriteFrame>(bytes, length);
        case imtUnsolicited:
            return std::make_unique<TUnsolicitedFrame>(bytes, length);
        case imtAck:
            return std::make_unique<TACKFrame>(bytes, length);
        default:
            return nullptr;
    }
}

}  // namespace pumps
