// The bytes between a remote SQLite connection and the station's SQLite
// server: the keyed handshake, the tags that seal every later message,
// frames, request codes with their arguments and the reply status. Pure
// codec: no sockets, no clock, no database. The client writes requests
// with the Write* functions; the server decodes them with DecodeRequest and
// answers through its session (sq_server_session.h); sq_link.h moves sealed
// messages over a socket.
//
// Handshake (all numbers little-endian; a server refuses the versions
// before 24891 by closing):
//
//   step dir  bytes  field
//   1    C>S  4      magic 0x80E1B544
//               4    protocol version 24891
//               16   client nonce
//   2    S>C  16     server nonce
//               32   server proof = HMAC-SHA256(key, "SQSRV" | client nonce | server nonce)
//   3    C>S  32     client proof = HMAC-SHA256(key, "SQCLN" | server nonce | client nonce)
//               8    session id (0: new session)            sealed, C0
//   4    S>C  8      session id (0: unknown session)        sealed, S0
//   new session:
//   5    C>S  2+n    u16 URI length + URI                   sealed, C1
//   6    S>C  1      byte 1, or byte 0 + u16 length + UTF-8 reason, sealed, S1
//   resumed session:
//   5    C>S  8      client request count                   sealed, C1
//   6    S>C  8      server request count                   sealed, S1
//        then the repeated frame if one is due.
//   Then frames, sealed, each direction counting on from 2.
//
// Sealing: both proofs hold, so both sides derive the link's session key
// HMAC-SHA256(key, "SQKEY" | client nonce | server nonce), fresh for every
// link (resumptions included). Every message after the proofs is followed
// by its 32-byte tag HMAC-SHA256(session key, direction | u64 sequence |
// message bytes), direction 'C' from the client and 'S' from the server,
// the sequence counting that direction's messages on this link from 0. A
// message whose tag does not hold (changed, replayed, reordered, injected,
// or from another link) ends the link; the client then resumes as after
// any broken link, so nothing runs twice and nothing altered runs at all.
//
// A server that reads another magic or version, or a wrong client proof,
// closes without a word; a client that reads a wrong server proof gives up.
//
// Frame: u32 body length L, then L bytes, then the tag. Request body:
// varint code and the arguments. Reply body: status byte (0 success + data,
// 1 failure + str message, 2 SQLite failure + str message + zvarint code +
// zvarint extended code).
//
// Worked example: request 1 (hello) is the frame 01 00 00 00 01 and its
// tag; its reply from SQLite 3.40.1 is 09 00 00 00 | 00 04 06 33 2E 34 30
// 2E 31 ("\x06" + "3.40.1" after the status and zvarint 2) and its tag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/system/keyed_link.h"
#include "core/base/system/station_key.h"
#include "core/values/byte_encoding.h"
#include "data/sqlite/sq_connection.h"

namespace data {

inline constexpr std::uint32_t kSqMagic = 0x80E1B544;
// The unkeyed handshake's version: refused.
inline constexpr std::uint32_t kSqUnkeyedVersion = 24889;
// The keyed handshake without sealed messages: refused.
inline constexpr std::uint32_t kSqUnsealedVersion = 24890;
inline constexpr std::uint32_t kSqProtocolVersion = 24891;
// What hello answers as the server's protocol level.
inline constexpr std::int64_t kSqProtocolLevel = 2;
inline constexpr std::uint16_t kSqDefaultPort = 9732;
inline constexpr std::size_t kSqNonceBytes = 16;
inline constexpr std::size_t kSqProofBytes = 32;
inline constexpr std::size_t kSqClientHelloBytes = 8 + kSqNonceBytes;
inline constexpr std::size_t kSqChallengeBytes = kSqNonceBytes + kSqProofBytes;
inline constexpr std::size_t kSqTagBytes = 32;
// The client's proof and its sealed session id.
inline constexpr std::size_t kSqClientProofBytes = kSqProofBytes + 8 + kSqTagBytes;
// The largest frame body either side accepts unless told otherwise.
inline constexpr std::uint32_t kSqDefaultMaxFrameBytes = 64u << 20;

enum TSqRequestCode : std::uint32_t {
    kSqReqHello = 1,
    kSqReqClose = 2,
    kSqReqTransaction = 3,
    kSqReqTableInfo = 4,
    kSqReqPrepareCols = 5,
    kSqReqExecSql = 6,
    kSqReqExecPrepared = 7,
    kSqReqExecBatch = 8,
    kSqReqSelectPropList = 9,
    kSqReqPrepare = 10,
    kSqReqFreeStmts = 11,
    kSqReqReadBlob = 12,
    kSqReqWriteBlob = 13,
    kSqReqBackup = 14,
    kSqReqRunScript = 15,
};

enum : std::uint8_t { kSqStatusOk = 0, kSqStatusError = 1, kSqStatusSqliteError = 2 };

// ---- handshake ----

struct TSqClientHello {
    std::uint32_t Magic = kSqMagic;
    std::uint32_t Version = kSqProtocolVersion;
    std::string ClientNonce;  // 16 bytes
};
std::string EncodeClientHello(const TSqClientHello& hello);
// False when the bytes are not 24 long; magic and version are the caller's
// to judge.
bool DecodeClientHello(std::string_view bytes, TSqClientHello& hello);
std::string ServerProof(std::string_view key, std::string_view clientNonce, std::string_view serverNonce);
std::string ClientProof(std::string_view key, std::string_view serverNonce, std::string_view clientNonce);
std::string NewNonce();

// ---- sealing ----

std::string SessionKey(std::string_view key, std::string_view clientNonce, std::string_view serverNonce);
inline constexpr char kSqFromClient = core::kLinkFromClient;
inline constexpr char kSqFromServer = core::kLinkFromServer;
std::string MessageTag(std::string_view sessionKey, char direction, std::uint64_t sequence, std::string_view message);

// One side of a link (keyed_link.h).
using TSqLinkSeal = core::TLinkSeal;

// ---- frames ----

// The body length in a frame header; raises "Frame of N bytes exceeds the
// limit of M" above the limit.
std::uint32_t FrameBodyLength(const std::uint8_t header[4], std::uint32_t maxBody);
// A reply frame's length and the status byte that opens its body: what a
// client can check before it makes room for the rest. Returns the body
// length; raises rtl::Exception "Reply of N bytes exceeds the limit of M",
// "Reply without a status" (length 0) or "Unknown reply status S".
inline constexpr std::size_t kSqReplyHeadBytes = 5;
std::uint32_t ReplyBodyLength(const std::uint8_t head[kSqReplyHeadBytes], std::uint32_t maxBody);
// Splits a byte stream into frame bodies. Stops at an incomplete frame
// (rest holds where it starts); raises as FrameBodyLength.
std::vector<std::string_view> SplitFrames(std::string_view stream, std::uint32_t maxBody, std::size_t& rest);
// Starts a frame in an emptied slice: four reserved bytes, then the code.
void BeginRequest(core::TByteSlice& w, std::uint32_t code);
// Writes the body length into the reserved bytes.
void FinishFrame(core::TByteSlice& w);

// ---- request writers (arguments after the code) ----

void WriteParamBlock(core::TByteSlice& w, const VariantArray& positional, const NamedParams& named);
void WriteParamBlockArgs(core::TByteSlice& w, ArgList args);
// Raw UTF-8 bytes with a varint length.
void WriteUtf8Text(core::TByteSlice& w, std::string_view text);
void WriteStringList(core::TByteSlice& w, const std::vector<std::string>& lines);

void WriteTransactionRequest(core::TByteSlice& w, std::uint8_t command, bool check);
void WriteTableInfoRequest(core::TByteSlice& w, std::string_view table);
void WritePrepareColsRequest(core::TByteSlice& w, std::string_view sql);
void WriteExecSqlRequest(core::TByteSlice& w, std::uint32_t flags, std::string_view sql, const VariantArray& positional,
                         const NamedParams& named);
void WriteExecSqlArgsRequest(core::TByteSlice& w, std::uint32_t flags, std::string_view sql, ArgList args);
void WriteExecPreparedRequest(core::TByteSlice& w, std::uint32_t flags, StmtHandle stmt,
                              const VariantArray& positional, const NamedParams& named);
void WriteExecBatchRequest(core::TByteSlice& w, StmtHandle stmt, std::int32_t count, ArgList args);
void WriteSelectPropListRequest(core::TByteSlice& w, std::uint8_t kind, const std::vector<std::string>& lines,
                                const NamedParams& named);
void WritePrepareRequest(core::TByteSlice& w, std::string_view sql, bool keep);
void WriteFreeStmtsRequest(core::TByteSlice& w, const std::vector<StmtHandle>& handles);
void WriteReadBlobRequest(core::TByteSlice& w, std::string_view table, std::string_view column, std::string_view rowId);
void WriteWriteBlobRequest(core::TByteSlice& w, std::string_view table, std::string_view column, std::string_view rowId,
                           const void* data, std::int32_t size);
void WriteBackupRequest(core::TByteSlice& w, std::string_view fileName);
void WriteRunScriptRequest(core::TByteSlice& w, const NamedParams& named, std::string_view script, bool wantOutput);

// ---- request decoder (server side) ----

// One request body taken apart. Offsets point into the body the decoder
// was given, which must outlive them.
struct TSqRequest {
    std::uint32_t Code = 0;
    std::uint32_t Flags = 0;          // 6, 7: packing flags; 3: command; 9: kind
    bool Flag = false;                // 3: check; 10: keep; 15: want output
    std::string Text;                 // SQL, table, target file or script
    std::string Column;               // 12, 13
    std::string RowId;                // 12, 13
    StmtHandle Handle = 0;            // 7, 8
    std::uint32_t Count = 0;          // 8
    std::vector<StmtHandle> Handles;  // 11
    std::vector<std::string> Lines;   // 9
    NamedParams Named;                // 9, 15
    std::int32_t ParamsPos = -1;      // 6, 7, 8: the parameter block
    std::int32_t BlobPos = -1;        // 13
    std::int32_t BlobSize = 0;
};

// Raises rtl::Exception for a body that does not hold the request's
// arguments exactly ("Malformed request: ..."). An unknown code decodes
// (Code set, nothing else) so that the server can answer it.
TSqRequest DecodeRequest(core::TByteSlice& body);
// Checks the parameter block at the slice's position and moves past it.
void SkipParamBlock(core::TByteSlice& r);

// ---- replies ----

// Reads the status byte: returns on success (the slice stands at the data),
// raises rtl::Exception (status 1) or ESqliteError (status 2) otherwise.
void CheckReplyStatus(core::TByteSlice& reply);
void WriteErrorReply(core::TByteSlice& w, std::int32_t statusPos, const std::exception& e);

// Reply data of request 4 (table description) and request 5 (prepare with
// columns: names, column definitions, handle). The readers raise
// rtl::Exception for data that does not hold what it claims.
void WriteTableInfoReply(core::TByteSlice& w, const TTableInfo& info);
TTableInfo ReadTableInfoReply(core::TByteSlice& r);
void WritePrepareColsReply(core::TByteSlice& w, const std::vector<std::string>& names, const TsqColumnDefs& defs,
                           StmtHandle handle);
StmtHandle ReadPrepareColsReply(core::TByteSlice& r, std::vector<std::string>& names, TsqColumnDefs& defs);

}  // namespace data
