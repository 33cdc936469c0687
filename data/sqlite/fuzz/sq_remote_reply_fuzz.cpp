// Fuzz target for the remote SQLite connection's replies as they come off
// the link, past the handshake and the seal: a stand-in server on a free
// loopback port knows the station key, proves it, opens the session and
// answers the first hello properly, then answers every request with the
// next reply body from the input, framed and sealed as a server does. The
// connection's operations (table description, values, rows, property
// lists, packed record sets read row by row, prepares with columns, blobs,
// scripts, transactions) read those replies and end in a result or an
// exception; never a crash, a read past a reply or a wait without end. A
// server out of replies closes the link, and the connection gives up at
// once (no resumption).
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/channels/fuzz/byte_fed_port.h"
#include "core/channels/tcp_channel.h"
#include "core/channels/tcp_helpers.h"
#include "core/values/byte_encoding.h"
#include "data/sqlite/packed_record_set.h"
#include "data/sqlite/sq_link.h"
#include "data/sqlite/sq_protocol.h"
#include "data/sqlite/sq_remote_connection.h"
#include "platform/os/socket.h"
#include "platform/rtl/stream.h"

namespace {

using namespace data;
namespace nk = core::netkit;

const std::string kKey = "fuzz station key";
constexpr int kWaitMs = 5000;

struct Chunk {
    std::uint8_t operation = 0;
    std::string body;  // the status byte and the reply's data
};

// operation, length (16 bits), body; again while the input lasts.
std::vector<Chunk> Chunks(const std::uint8_t* data, std::size_t size)
{
    std::vector<Chunk> chunks;
    std::size_t at = 0;
    while (at + 3 <= size && chunks.size() < 64) {
        Chunk c;
        c.operation = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        at += 3;
        c.body.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
        chunks.push_back(std::move(c));
    }
    return chunks;
}

std::string Frame(const std::string& body)
{
    std::string frame(4, '\0');
    rtl::PutU32LE(frame.data(), static_cast<std::uint32_t>(body.size()));
    return frame + body;
}

bool Receive(int s, std::string& out, std::size_t n)
{
    out.assign(n, '\0');
    return n == 0 || nk::ReceiveAll(s, out.data(), static_cast<std::int32_t>(n), kWaitMs) == 0;
}

bool SendSealedMessage(int s, TSqLinkSeal& seal, const std::string& message)
{
    const std::string bytes = message + seal.Seal(message);
    return nk::SendAll(s, bytes.data(), static_cast<std::int32_t>(bytes.size()), kWaitMs) == 0;
}

// The server's side of one connection: the keyed handshake, the session's
// opening, the hello's reply, then the input's replies, one a request.
void Serve(int s, const std::vector<Chunk>& chunks)
{
    std::string hello, proof, uri, header, request, tag;
    TSqClientHello h;
    if (!Receive(s, hello, kSqClientHelloBytes) || !DecodeClientHello(hello, h)) return;
    const std::string serverNonce(kSqNonceBytes, '\x5A');
    std::string challenge = serverNonce + ServerProof(kKey, h.ClientNonce, serverNonce);
    if (nk::SendAll(s, challenge.data(), static_cast<std::int32_t>(challenge.size()), kWaitMs) != 0) return;
    TSqLinkSeal seal(SessionKey(kKey, h.ClientNonce, serverNonce), true);
    if (!Receive(s, proof, kSqClientProofBytes)) return;
    char id[8];
    rtl::PutU64LE(id, 77);
    if (!SendSealedMessage(s, seal, std::string(id, 8))) return;
    // The database's URI and its tag; the opening is granted.
    if (!Receive(s, header, 2) || !Receive(s, uri, rtl::GetU16LE(header.data()) + kSqTagBytes)) return;
    if (!SendSealedMessage(s, seal, "\1")) return;
    core::TByteSlice version = core::TByteWriter::NewSlice();
    core::TByteWriter::WriteByte(version, kSqStatusOk);
    core::TByteWriter::WriteVarInt64(version, kSqProtocolLevel);
    core::TByteWriter::WriteStr(version, "3.40.1");
    std::string replies[1] = {std::string(reinterpret_cast<const char*>(version.bytes.data()),
                                          static_cast<std::size_t>(version.len))};
    for (std::size_t next = 0;; ++next) {
        if (!Receive(s, header, 4)) return;
        const std::uint32_t length = rtl::GetU32LE(header.data());
        if (length > kSqDefaultMaxFrameBytes || !Receive(s, request, length) || !Receive(s, tag, kSqTagBytes)) return;
        const std::string* body = next == 0 ? &replies[0] : next <= chunks.size() ? &chunks[next - 1].body : nullptr;
        if (body == nullptr) return;
        if (!SendSealedMessage(s, seal, Frame(*body))) return;
    }
}

void Operate(TSqRemoteConnection& c, std::uint8_t operation)
{
    switch (operation % 12) {
    case 0: (void)c.GetTableInfo("stock"); break;
    case 1: (void)c.SelectValueOrNull("select 1"); break;
    case 2: (void)c.SelectRow("select 1, 2", {}, {}); break;
    case 3: (void)c.SelectPropLists("select 1", {}, {}); break;
    case 4: {
        auto rows = c.OpenPackedRecordSet("select * from stock", {}, {});
        if (!rows) break;
        for (int i = 0; i < 64 && !rows->AtEnd(); ++i) {
            for (std::int32_t f = 0; f < std::min(rows->GetFieldCount(), 16); ++f) {
                (void)rows->GetFieldValueAtIndex(f);
                (void)rows->GetStr(f, "");
                (void)rows->GetFieldName(f);
            }
            if (!rows->FetchNext()) break;
        }
        break;
    }
    case 5: {
        std::vector<std::string> names;
        TsqColumnDefs defs;
        (void)c.PrepareCols("select * from stock", names, defs);
        break;
    }
    case 6: {
        rtl::TMemoryStream blob;
        (void)c.ReadBlob(blob, "stock", "1", "picture");
        break;
    }
    case 7: (void)c.ExecSQL("update stock set n = 1"); break;
    case 8: c.Transaction(static_cast<std::uint8_t>(operation >> 4), (operation & 0x10) != 0); break;
    case 9: (void)c.ExecPacked(0, "select 1", {}, {}); break;
    case 10: (void)c.SelectPropList({"select 1", "select 2"}, {}); break;
    default: (void)c.Prepare("select 1", (operation & 0x10) != 0); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    core::fuzzing::NoCrashTraces();
    const std::vector<Chunk> chunks = Chunks(data, size);
    core::TServerSocket listener;
    const std::uint16_t port = listener.Open(0, 1, "127.0.0.1");
    std::thread server([&] {
        const int s = listener.AcceptSocket(kWaitMs);
        if (s < 0) return;
        Serve(s, chunks);
        ::shutdown(s, SHUT_RDWR);
        os::CloseSocket(s);
    });
    {
        TSqRemoteConnection connection;
        connection.SetStationKey(kKey);
        try {
            connection.Open("tcp://127.0.0.1:" + std::to_string(port) +
                            "/station.db3?reconnect_timeout_ms=0&connect_timeout_ms=2000");
            for (const Chunk& c : chunks) {
                if (!connection.Connected()) break;
                try {
                    Operate(connection, c.operation);
                } catch (const std::exception&) {
                }
            }
        } catch (const std::exception&) {
        }
    }
    server.join();
    return 0;
}
