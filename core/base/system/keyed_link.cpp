/*
 * Computes the keyed proofs that open a link and the tags that then cover its messages. TLinkSeal
 * copies its prepared hash state for each tag, feeds it direction and sequence ahead of the
 * message, and keeps one count per direction. The sequence is not an argument of Seal or Check, so
 * both ends must seal and check messages in the same order.
 */
#include "core/base/system/keyed_link.h"

#include "core/checksums/chacha20.h"
#include "platform/rtl/stream.h"

namespace core {

std::string KeyedProof(std::string_view key, std::string_view label, std::string_view first, std::string_view second)
{
    return HmacSha256(key, {label, first, second});
}

std::string NewLinkNonce()
{
    std::string nonce(kLinkNonceBytes, '\0');
    FillRandom(nonce.data(), nonce.size());
    return nonce;
}

namespace {

void TagHead(THmacSha256& h, char direction, std::uint64_t sequence)
{
    // The head is a fixed nine bytes, the sequence low byte first: 'C' with sequence 1 gives 43 01
    // 00 00 00 00 00 00 00.
    char head[9];
    head[0] = direction;
    rtl::PutU64LE(head + 1, sequence);
    h.Update(std::string_view(head, sizeof head));
}

}  // namespace

std::string LinkMessageTag(std::string_view sessionKey, char direction, std::uint64_t sequence,
                           std::string_view message)
{
    THmacSha256 h(sessionKey);
    TagHead(h, direction, sequence);
    h.Update(message);
    return h.Final();
}

std::unique_ptr<THmacSha256> TLinkSeal::Tagger(char direction, std::uint64_t sequence) const
{
    auto h = std::make_unique<THmacSha256>(*keyed_);
    TagHead(*h, direction, sequence);
    return h;
}

std::string TLinkSeal::Seal(std::string_view message)
{
    if (!Keyed()) throw rtl::Exception("Link has no session key");
    // The count moves on as the tag is made, so a message sealed but never sent leaves the peer
    // expecting an earlier sequence.
    auto h = Tagger(sends_, sent_++);
    h->Update(message);
    return h->Final();
}

bool TLinkSeal::Check(std::string_view message, std::string_view tag)
{
    if (!Keyed()) return false;
    auto h = Receiving();
    h->Update(message);
    return Accept(*h, tag);
}

std::unique_ptr<THmacSha256> TLinkSeal::Receiving() const
{
    // An unkeyed link checks against a key nobody holds: Accept refuses.
    return Keyed() ? Tagger(receives_, received_) : std::make_unique<THmacSha256>(std::string_view());
}

bool TLinkSeal::Accept(THmacSha256& hasher, std::string_view tag)
{
    // A refused tag leaves received_ alone, so the same sequence is still the one expected.
    if (!Keyed() || !ConstantTimeEqual(tag, hasher.Final())) return false;
    ++received_;
    return true;
}

}  // namespace core
