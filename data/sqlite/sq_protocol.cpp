/*
 * Encodes and decodes the messages that carry SQLite calls between a client and a server, along
 * with the proofs and tags of their handshake. A request is built in one slice by BeginRequest,
 * one body writer and then FinishFrame; the receiving end cuts the stream with SplitFrames and
 * hands each body to DecodeRequest. A reply starts with a status that CheckReplyStatus consumes
 * before a body reader runs. The fields carry no names or tags, so their order is the whole
 * contract: a writer and its reader must change together. The functions keep no state between
 * calls beyond the slice's bytes, position and length.
 */
#include "data/sqlite/sq_protocol.h"

#include <cstring>

#include "core/base/system/station_key.h"
#include "core/checksums/chacha20.h"
#include "platform/rtl/stream.h"

namespace data {

using core::TByteReader;
using core::TByteWriter;

namespace {

// Being noreturn, it serves as the whole body of a one-line check: the code after the check can
// rely on the condition.
[[noreturn]] void Malformed(std::string_view what)
{
    throw rtl::Exception("Malformed request: " + std::string(what));
}

std::string Proof(std::string_view key, std::string_view label, std::string_view first, std::string_view second)
{
    return core::KeyedProof(key, label, first, second);
}

// The varint handle of a request: a positive number that fits 32 bits.
StmtHandle ReadHandle(core::TByteSlice& r)
{
    std::int64_t h = TByteReader::ReadVarInt64(r);
    // The range is tested on the full 64-bit value, so 2147483647 passes while 2147483648 and -1
    // raise instead of being cut to some other handle.
    if (h < 0 || h > 0x7FFFFFFF) Malformed("statement handle " + std::to_string(h));
    return h;
}

std::string ReadRawText(core::TByteSlice& r) { return std::string(TByteReader::ReadStrRef(r)); }

}  // namespace

// ---- handshake ----

std::string EncodeClientHello(const TSqClientHello& hello)
{
    // The size is fixed and the buffer starts as zeros: magic at offset 0, version at 4, nonce
    // from 8. A nonce shorter than kSqNonceBytes leaves zeros behind it, and a longer one is cut.
    std::string out(kSqClientHelloBytes, '\0');
    rtl::PutU32LE(out.data(), hello.Magic);
    rtl::PutU32LE(out.data() + 4, hello.Version);
    std::memcpy(out.data() + 8, hello.ClientNonce.data(), std::min(hello.ClientNonce.size(), kSqNonceBytes));
    return out;
}

bool DecodeClientHello(std::string_view bytes, TSqClientHello& hello)
{
    // Only the exact size is accepted, which also makes the fixed offsets below valid. Magic and
    // Version are returned as read, not judged, so the caller has to compare them. On false, hello
    // is left untouched.
    if (bytes.size() != kSqClientHelloBytes) return false;
    hello.Magic = rtl::GetU32LE(bytes.data());
    hello.Version = rtl::GetU32LE(bytes.data() + 4);
    hello.ClientNonce.assign(bytes.substr(8));
    return true;
}

// Takes the client's nonce first, while ClientProof takes the server's first under another label.
// Both ends must keep label and order exactly, or their proofs stop matching.
std::string ServerProof(std::string_view key, std::string_view clientNonce, std::string_view serverNonce)
{
    return Proof(key, "SQSRV", clientNonce, serverNonce);
}

std::string ClientProof(std::string_view key, std::string_view serverNonce, std::string_view clientNonce)
{
    return Proof(key, "SQCLN", serverNonce, clientNonce);
}

std::string NewNonce() { return core::NewLinkNonce(); }

// ---- sealing ----

std::string SessionKey(std::string_view key, std::string_view clientNonce, std::string_view serverNonce)
{
    // The inputs and their order are those of ServerProof; only the label differs. With the same
    // label the session key would equal the server's proof.
    return Proof(key, "SQKEY", clientNonce, serverNonce);
}

// Direction and sequence go into the call beside the message, so the end that recomputes a tag
// must pass the same values as the end that made it.
std::string MessageTag(std::string_view sessionKey, char direction, std::uint64_t sequence, std::string_view message)
{
    return core::LinkMessageTag(sessionKey, direction, sequence, message);
}

// ---- frames ----

std::uint32_t FrameBodyLength(const std::uint8_t header[4], std::uint32_t maxBody)
{
    std::uint32_t n = rtl::GetU32LE(header);
    // The limit is inclusive and tested before the length is returned, so a caller can size a
    // buffer by the result. A zero length passes here, unlike in ReplyBodyLength.
    if (n > maxBody)
        throw rtl::Exception("Frame of " + std::to_string(n) + " bytes exceeds the limit of " + std::to_string(maxBody));
    return n;
}

std::uint32_t ReplyBodyLength(const std::uint8_t head[kSqReplyHeadBytes], std::uint32_t maxBody)
{
    // The length fills the first four bytes and the status is byte 4. The length counts the status
    // byte, so a reply with nothing but a status has length 1, and 0 is refused.
    const std::uint32_t n = rtl::GetU32LE(head);
    if (n > maxBody)
        throw rtl::Exception("Reply of " + std::to_string(n) + " bytes exceeds the limit of " + std::to_string(maxBody));
    if (n == 0) throw rtl::Exception("Reply without a status");
    // Treats kSqStatusSqliteError as the highest status. A new status with a larger number must be
    // admitted here and handled in CheckReplyStatus.
    if (head[4] > kSqStatusSqliteError) throw rtl::Exception("Unknown reply status " + std::to_string(head[4]));
    return n;
}

// The returned views point into stream and last only as long as its bytes. rest receives the
// offset of the first incomplete frame: 9 bytes holding a frame with a 3-byte body and 2 bytes of
// the next give one view and rest = 7. If a length is over the limit the call raises and rest is
// not set.
std::vector<std::string_view> SplitFrames(std::string_view stream, std::uint32_t maxBody, std::size_t& rest)
{
    std::vector<std::string_view> frames;
    std::size_t pos = 0;
    // pos never passes stream.size(), so this unsigned subtraction cannot wrap.
    while (stream.size() - pos >= 4) {
        // An oversized length raises as soon as its four bytes are in, without waiting for the
        // body.
        std::uint32_t n = FrameBodyLength(reinterpret_cast<const std::uint8_t*>(stream.data() + pos), maxBody);
        // Compares what is left rather than adding n to pos, so a large n cannot overflow the sum.
        // An incomplete body ends the loop with pos still at its header.
        if (stream.size() - pos - 4 < n) break;
        frames.push_back(stream.substr(pos + 4, n));
        pos += 4 + static_cast<std::size_t>(n);
    }
    rest = pos;
    return frames;
}

void BeginRequest(core::TByteSlice& w, std::uint32_t code)
{
    // Starts the slice afresh, so whatever it held is dropped. The four bytes appended next hold
    // the place of the length, which is known only once the body is written.
    w.pos = 0;
    w.len = 0;
    TByteWriter::Append(w, 4);
    TByteWriter::WriteVarUInt(w, code);
}

// Call it last, on a slice begun with BeginRequest: the length goes to the very start of the
// buffer. The prefix does not count itself, so a code of one varint byte without arguments has len
// 5 and stores 1.
void FinishFrame(core::TByteSlice& w) { rtl::PutU32LE(w.bytes.data(), static_cast<std::uint32_t>(w.len - 4)); }

// ---- request writers ----

void WriteUtf8Text(core::TByteSlice& w, std::string_view text)
{
    // WriteBytes takes a signed 32-bit size; a longer text would turn negative in the cast below.
    if (text.size() > 0x7FFFFFFF) throw rtl::Exception("text too long");
    TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(text.size()));
    TByteWriter::WriteBytes(w, text.data(), static_cast<std::int32_t>(text.size()));
}

void WriteStringList(core::TByteSlice& w, const std::vector<std::string>& lines)
{
    TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(lines.size()));
    for (const auto& line : lines) TByteWriter::WriteStr(w, line);
}

void WriteParamBlock(core::TByteSlice& w, const VariantArray& positional, const NamedParams& named)
{
    // Named parameters go first and positional ones second, the order SkipParamBlock walks.
    WriteSqlPropList(w, named);
    TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(positional.size()));
    for (const auto& v : positional) WriteVariantValue(w, v);
}

void WriteParamBlockArgs(core::TByteSlice& w, ArgList args)
{
    // A named count of zero stands in for the empty list, so the block reads the same as one from
    // WriteParamBlock.
    TByteWriter::WriteVarUInt(w, 0);
    TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(args.size()));
    for (const auto& a : args) WriteArgValue(w, a);
}

void WriteTransactionRequest(core::TByteSlice& w, std::uint8_t command, bool check)
{
    // DecodeRequest returns the command in Flags and check in Flag.
    TByteWriter::WriteVarUInt(w, command);
    TByteWriter::WriteBool(w, check);
}

void WriteTableInfoRequest(core::TByteSlice& w, std::string_view table) { TByteWriter::WriteStr(w, table); }

void WritePrepareColsRequest(core::TByteSlice& w, std::string_view sql) { TByteWriter::WriteStr(w, sql); }

void WriteExecSqlRequest(core::TByteSlice& w, std::uint32_t flags, std::string_view sql, const VariantArray& positional,
                         const NamedParams& named)
{
    TByteWriter::WriteVarUInt(w, flags);
    WriteUtf8Text(w, sql);
    // This byte is not counted in the text length, yet DecodeRequest refuses the request unless it
    // is there and zero.
    TByteWriter::WriteByte(w, 0);
    WriteParamBlock(w, positional, named);
}

// Lays out the same fields as WriteExecSqlRequest, so one decoder case serves both.
void WriteExecSqlArgsRequest(core::TByteSlice& w, std::uint32_t flags, std::string_view sql, ArgList args)
{
    TByteWriter::WriteVarUInt(w, flags);
    WriteUtf8Text(w, sql);
    TByteWriter::WriteByte(w, 0);
    WriteParamBlockArgs(w, args);
}

void WriteExecPreparedRequest(core::TByteSlice& w, std::uint32_t flags, StmtHandle stmt,
                              const VariantArray& positional, const NamedParams& named)
{
    TByteWriter::WriteVarUInt(w, flags);
    TByteWriter::WriteVarInt64(w, stmt);
    WriteParamBlock(w, positional, named);
}

void WriteExecBatchRequest(core::TByteSlice& w, StmtHandle stmt, std::int32_t count, ArgList args)
{
    // Fills the flags position, which DecodeRequest reads and drops for a batch.
    TByteWriter::WriteVarUInt(w, 0);
    TByteWriter::WriteVarInt64(w, stmt);
    // A negative count is sent as 0; cast directly, -1 would travel as 4294967295.
    TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(count < 0 ? 0 : count));
    WriteParamBlockArgs(w, args);
}

void WriteSelectPropListRequest(core::TByteSlice& w, std::uint8_t kind, const std::vector<std::string>& lines,
                                const NamedParams& named)
{
    TByteWriter::WriteVarUInt(w, kind);
    WriteStringList(w, lines);
    TByteWriter::WritePropList(w, named);
}

void WritePrepareRequest(core::TByteSlice& w, std::string_view sql, bool keep)
{
    WriteUtf8Text(w, sql);
    TByteWriter::WriteBool(w, keep);
}

void WriteFreeStmtsRequest(core::TByteSlice& w, const std::vector<StmtHandle>& handles)
{
    TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(handles.size()));
    for (StmtHandle h : handles) TByteWriter::WriteVarInt64(w, h);
}

void WriteReadBlobRequest(core::TByteSlice& w, std::string_view table, std::string_view column, std::string_view rowId)
{
    TByteWriter::WriteStr(w, table);
    TByteWriter::WriteStr(w, column);
    TByteWriter::WriteStr(w, rowId);
}

void WriteWriteBlobRequest(core::TByteSlice& w, std::string_view table, std::string_view column, std::string_view rowId,
                           const void* data, std::int32_t size)
{
    // A blob write starts with the same three strings as a blob read, which lets the decoder share
    // their case. size must not be negative, since it is cast to unsigned next.
    WriteReadBlobRequest(w, table, column, rowId);
    TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(size));
    TByteWriter::WriteBytes(w, data, size);
}

void WriteBackupRequest(core::TByteSlice& w, std::string_view fileName) { TByteWriter::WriteStr(w, fileName); }

void WriteRunScriptRequest(core::TByteSlice& w, const NamedParams& named, std::string_view script, bool wantOutput)
{
    TByteWriter::WritePropList(w, named);
    TByteWriter::WriteStr(w, script);
    TByteWriter::WriteByte(w, 0);
    TByteWriter::WriteBool(w, wantOutput);
}

// ---- request decoder ----

void SkipParamBlock(core::TByteSlice& r)
{
    // Walking the block without keeping values finds a truncated or malformed one before the
    // request is acted on, and leaves r just after it so the end check in DecodeRequest works.
    std::uint32_t named = TByteReader::ReadVarUInt(r);
    if (named > static_cast<std::uint32_t>(kMaxNamedParams)) Malformed("too many named parameters");
    for (std::uint32_t i = 0; i < named; ++i) {
        TByteReader::ReadStrRef(r);
        SkipValue(r);
    }
    std::uint32_t positional = TByteReader::ReadVarUInt(r);
    // Each value takes at least one byte: a count the bytes cannot hold is
    // refused before any value is read.
    if (positional > static_cast<std::uint32_t>(TByteReader::Remaining(r))) Malformed("positional count");
    for (std::uint32_t i = 0; i < positional; ++i) SkipValue(r);
}

TSqRequest DecodeRequest(core::TByteSlice& r)
{
    // Parameter values and blob data are not copied into the result: ParamsPos and BlobPos are
    // offsets into the slice, so its bytes must be kept until the request has been carried out.
    TSqRequest q;
    q.Code = TByteReader::ReadVarUInt(r);
    auto zeroByte = [&] {
        if (TByteReader::ReadByte(r) != 0) Malformed("missing zero byte after the text");
    };
    switch (q.Code) {
    case kSqReqHello:
    case kSqReqClose: break;
    case kSqReqTransaction:
        q.Flags = TByteReader::ReadVarUInt(r);
        q.Flag = TByteReader::ReadBool(r);
        break;
    case kSqReqTableInfo:
    case kSqReqPrepareCols:
    case kSqReqBackup: q.Text = TByteReader::ReadStr(r); break;
    case kSqReqExecSql:
        q.Flags = TByteReader::ReadVarUInt(r);
        q.Text = ReadRawText(r);
        zeroByte();
        // Noted before the skip, so that the block can be read again from its start.
        q.ParamsPos = r.pos;
        SkipParamBlock(r);
        break;
    case kSqReqExecPrepared:
        q.Flags = TByteReader::ReadVarUInt(r);
        q.Handle = ReadHandle(r);
        q.ParamsPos = r.pos;
        SkipParamBlock(r);
        break;
    case kSqReqExecBatch:
        TByteReader::ReadVarUInt(r);
        q.Handle = ReadHandle(r);
        q.Count = TByteReader::ReadVarUInt(r);
        q.ParamsPos = r.pos;
        SkipParamBlock(r);
        break;
    case kSqReqSelectPropList: {
        q.Flags = TByteReader::ReadVarUInt(r);
        std::uint32_t n = TByteReader::ReadVarUInt(r);
        // A line takes at least its length byte, so a count above the remaining bytes is false.
        // With 10 bytes left, a count of 1000000 is refused before the loop adds anything.
        if (n > static_cast<std::uint32_t>(TByteReader::Remaining(r))) Malformed("line count");
        for (std::uint32_t i = 0; i < n; ++i) q.Lines.push_back(TByteReader::ReadStr(r));
        q.Named = TByteReader::ReadPropList(r, true);
        break;
    }
    case kSqReqPrepare:
        q.Text = ReadRawText(r);
        q.Flag = TByteReader::ReadBool(r);
        break;
    case kSqReqFreeStmts: {
        std::uint32_t n = TByteReader::ReadVarUInt(r);
        if (n > static_cast<std::uint32_t>(TByteReader::Remaining(r))) Malformed("handle count");
        for (std::uint32_t i = 0; i < n; ++i) q.Handles.push_back(ReadHandle(r));
        break;
    }
    case kSqReqReadBlob:
    case kSqReqWriteBlob:
        q.Text = TByteReader::ReadStr(r);
        q.Column = TByteReader::ReadStr(r);
        q.RowId = TByteReader::ReadStr(r);
        if (q.Code == kSqReqWriteBlob) {
            std::uint32_t n = TByteReader::ReadVarUInt(r);
            // The length is checked before the offset is recorded, so BlobPos and BlobSize
            // describe bytes within the request.
            if (n > static_cast<std::uint32_t>(TByteReader::Remaining(r))) Malformed("blob length");
            q.BlobPos = r.pos;
            q.BlobSize = static_cast<std::int32_t>(n);
            TByteReader::Skip(r, q.BlobSize);
        }
        break;
    case kSqReqRunScript:
        q.Named = TByteReader::ReadPropList(r, true);
        q.Text = TByteReader::ReadStr(r);
        zeroByte();
        q.Flag = TByteReader::ReadBool(r);
        break;
    // Returns past the end check below, since the arguments of an unknown code cannot be measured.
    default: return q;  // answered as unknown
    }
    // Leftover bytes mean that writer and decoder disagree on the layout, so the request is
    // refused rather than half understood.
    if (!TByteReader::AtEnd(r)) Malformed(std::to_string(TByteReader::Remaining(r)) + " bytes after the arguments");
    return q;
}

// ---- replies ----

void CheckReplyStatus(core::TByteSlice& reply)
{
    // On success the reader stands on the first byte of the result, ready for the matching body
    // reader. The other statuses leave only by an exception.
    std::uint8_t status = TByteReader::ReadByte(reply);
    if (status == kSqStatusOk) return;
    if (status == kSqStatusError) throw rtl::Exception(TByteReader::ReadStr(reply));
    if (status == kSqStatusSqliteError) {
        std::string message = TByteReader::ReadStr(reply);
        // Message, code and extended code follow the order of WriteErrorReply, so the caller gets
        // the same exception type and codes as if the error had been raised locally.
        std::int64_t code = TByteReader::ReadVarInt64(reply);
        std::int64_t extended = TByteReader::ReadVarInt64(reply);
        throw ESqliteError(message, static_cast<std::int32_t>(code), static_cast<std::int32_t>(extended));
    }
    throw rtl::Exception("Malformed reply status " + std::to_string(status));
}

void WriteErrorReply(core::TByteSlice& w, std::int32_t statusPos, const std::exception& e)
{
    // Drops whatever part of a result was already written after the status: with the status at
    // offset 4 and 500 bytes of rows behind it, len returns to 4 and the error takes their place.
    w.len = statusPos;
    // Only ESqliteError has result codes to send; other exceptions keep just their text.
    if (const auto* s = dynamic_cast<const ESqliteError*>(&e)) {
        TByteWriter::WriteByte(w, kSqStatusSqliteError);
        TByteWriter::WriteStr(w, s->what());
        TByteWriter::WriteVarInt64(w, s->ResultCode());
        TByteWriter::WriteVarInt64(w, s->ExtendedCode());
    } else {
        TByteWriter::WriteByte(w, kSqStatusError);
        TByteWriter::WriteStr(w, e.what());
    }
}

void WriteTableInfoReply(core::TByteSlice& w, const TTableInfo& info)
{
    // Sent apart from the field count, so a reader need not infer a missing table from an empty
    // list.
    TByteWriter::WriteBool(w, info.Exists);
    TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(info.Fields.size()));
    for (const auto& f : info.Fields) {
        TByteWriter::WriteStr(w, f.Name);
        TByteWriter::WriteStr(w, f.TypeDecl);
        TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(f.ValueType));
        TByteWriter::WriteVarUInt(w, f.SubType);
        TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(f.Size));
        TByteWriter::WriteBool(w, f.NotNull);
        TByteWriter::WriteStr(w, f.DefaultValue);
        TByteWriter::WriteVarUInt(w, static_cast<std::uint32_t>(f.PrimaryKeyIndex));
    }
}

TTableInfo ReadTableInfoReply(core::TByteSlice& r)
{
    TTableInfo info;
    info.Exists = TByteReader::ReadBool(r);
    std::uint32_t n = TByteReader::ReadVarUInt(r);
    // The count is checked against the bytes left before any field is read, as in DecodeRequest,
    // but here the error is an ESqliteError.
    if (n > static_cast<std::uint32_t>(TByteReader::Remaining(r))) throw ESqliteError("Malformed result set");
    for (std::uint32_t i = 0; i < n; ++i) {
        TTableFieldInfo f;
        f.Name = TByteReader::ReadStr(r);
        f.TypeDecl = TByteReader::ReadStr(r);
        // The signed numbers travel as unsigned 32-bit values and the cast restores them: -1 is
        // sent as 4294967295 and comes back as -1.
        f.ValueType = static_cast<std::int32_t>(TByteReader::ReadVarUInt(r));
        f.SubType = static_cast<std::uint8_t>(TByteReader::ReadVarUInt(r));
        f.Size = static_cast<std::int32_t>(TByteReader::ReadVarUInt(r));
        f.NotNull = TByteReader::ReadBool(r);
        f.DefaultValue = TByteReader::ReadStr(r);
        f.PrimaryKeyIndex = static_cast<std::int32_t>(TByteReader::ReadVarUInt(r));
        info.Fields.push_back(std::move(f));
    }
    return info;
}

void WritePrepareColsReply(core::TByteSlice& w, const std::vector<std::string>& names, const TsqColumnDefs& defs,
                           StmtHandle handle)
{
    WriteStringList(w, names);
    WriteColumnDefs(w, defs);
    // The handle goes last, after both lists, and ReadPrepareColsReply must read it there.
    TByteWriter::WriteVarInt64(w, handle);
}

StmtHandle ReadPrepareColsReply(core::TByteSlice& r, std::vector<std::string>& names, TsqColumnDefs& defs)
{
    std::uint32_t n = TByteReader::ReadVarUInt(r);
    if (n > static_cast<std::uint32_t>(TByteReader::Remaining(r))) throw ESqliteError("Malformed result set");
    // Cleared only after the count has passed, so a refused count leaves the caller's names as
    // they were. A failure later in the reply can leave them partly filled.
    names.clear();
    for (std::uint32_t i = 0; i < n; ++i) names.push_back(TByteReader::ReadStr(r));
    defs = ReadColumnDefs(r);
    return TByteReader::ReadVarInt64(r);
}

}  // namespace data
