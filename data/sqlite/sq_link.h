// Sealed messages of the remote SQLite protocol over a socket (the tags are
// described in sq_protocol.h): the server and the remote connection send
// and receive through these, so both sides check tags alike.
#pragma once

#include <string>
#include <string_view>

#include "core/values/byte_encoding.h"
#include "data/sqlite/sq_protocol.h"

namespace data {

// A message arrived whose tag does not hold: the link is to be ended.
inline constexpr int kSqBadTag = -10;

// Sends the message followed by its tag: 0 or a transfer code.
int SendSealed(int socket, TSqLinkSeal& seal, std::string_view message, int timeoutMs);
// Sends the frame in the slice (its len bytes: u32 length and body)
// followed by its tag; the slice keeps its length.
int SendSealedFrame(int socket, TSqLinkSeal& seal, core::TByteSlice& frame, int timeoutMs);
// Reads the tag that follows a message already received and checks it: 0,
// a transfer code, or kSqBadTag.
int ReceiveTag(int socket, TSqLinkSeal& seal, std::string_view message, int timeoutMs);
// Reads a tag whose first `have` bytes arrived already (with the message)
// and checks it, as ReceiveTag.
int ReceiveTagRest(int socket, TSqLinkSeal& seal, std::string_view message, const char* tag, std::size_t have,
                   int timeoutMs);
// Up to n bytes that have arrived already, without waiting: how many. A
// closed or failed link gives 0 here and is found by the waiting read that
// follows, so that it fails as it always did. One call for the body and
// tag of a small message that came in one piece saves a wait and a read
// per part.
std::size_t TakeArrived(int socket, void* buffer, std::size_t n);
// Reads a message of n bytes and its tag, as ReceiveTag.
int ReceiveSealed(int socket, TSqLinkSeal& seal, std::string& message, std::size_t n, int timeoutMs);

}  // namespace data
