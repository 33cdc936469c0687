/*
 * Turns the bytes of one request into one storage call and the outcome back into bytes. Perform
 * chooses the branch by message kind, and the helpers before it fix the answer shapes: a written
 * result object, a single yes/no byte, or a lock answer that carries text when refused. The
 * storage has to report itself initialized before a branch uses it; otherwise the answer is that
 * branch's own form of refusal.
 */
#include "data/shop/ware_operations_port.h"

#include "core/base/runtime/log.h"
#include "core/link/nw_link_frame.h"
#include "core/streams/ps_mem_stream.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ware_messages.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace data {

namespace {

const char* const kNotInitialized = "Модуль работы с товарами не проинициализирован";

// The length is explicit because a string built from the literal "\0" would come out empty.
std::string Byte(bool value) { return std::string(1, value ? '\1' : '\0'); }

template <class T>
std::string Written(const T& value)
{
    core::TpsMemStream s;
    value.ExportToStream(s);
    return std::string(s.Memory(), static_cast<std::size_t>(s.Size()));
}

std::string Failure(const std::string& text)
{
    TWareOpResult r;
    r.ok = false;
    r.errorText = text;
    return Written(r);
}

// A grant is the byte 1 alone; a refusal is the byte 0 followed by the encoded text. The + binds
// tighter than ?:, so nothing is appended to a grant.
std::string LockAnswer(bool granted, const std::string& holder)
{
    return granted ? Byte(true) : Byte(false) + core::EncodeStreamString(rtl::codec::FromUtf8(holder));
}

}  // namespace

bool DecodeWareLockRequest(std::string_view message, std::int32_t& family, std::string& text)
{
    if (message.size() < 4)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(message.data());
    // Lowest byte first: 2C 01 00 00 reads as 300. The bytes are widened to unsigned before
    // shifting, since 80 or more shifted by 24 would not fit a signed int.
    family = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                       static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    std::size_t pos = 4;
    try {
        text = rtl::codec::ToUtf8(core::DecodeStreamString(message, pos));
    } catch (const std::exception&) {
        return false;
    }
    // Leftover bytes refuse the request although both outputs are already filled, so callers may
    // use them only on true.
    return pos == message.size();
}

std::string TWareOperationsPort::Perform(std::uint8_t kind, std::string_view message, std::uint8_t peerWsid)
{
    core::TReadOnlyMemStream stream(message.data(), static_cast<std::int64_t>(message.size()));
    switch (kind) {
    case core::seePerformOp:
    case core::seeSyncWare:
        if (!storage_.IsInitialized())
            return Failure(kNotInitialized);
        try {
            if (kind == core::seePerformOp)
                return Written(storage_.Perform(TWareOp(stream), peerWsid));
            return Written(storage_.SyncWare(TWareDesc::ReadFromStream(stream)));
        } catch (const std::exception& e) {
            return Failure(e.what());
        }
    case core::seePerformAltGroupsOp:
        try {
            // Thrown into the catch below, so the reason goes to the log and the peer gets just
            // the zero byte.
            if (!storage_.IsInitialized())
                throw EShopStorageError(kNotInitialized);
            return Byte(storage_.PerformAltGroupsOp(TAltGroupsOp::ReadFromStream(stream)));
        } catch (const std::exception& e) {
            core::Log("NW/HANDLER", std::string("Error performing alt groups operation: ") + e.what());
            return Byte(false);
        }
    case core::seeLockWareOps:
    case core::seeLockWareSells: {
        std::int32_t family = 0;
        std::string text, holder;
        if (!DecodeWareLockRequest(message, family, text))
            return LockAnswer(false, "Неверные данные потока: блокировка");
        if (!storage_.IsInitialized())
            return LockAnswer(false, kNotInitialized);
        const auto f = static_cast<std::int8_t>(family);
        const bool granted = kind == core::seeLockWareOps ? storage_.LockWareOperations(peerWsid, f, holder, text)
                                                          : storage_.LockWareSells(peerWsid, f, holder, text);
        return LockAnswer(granted, holder);
    }
    case core::seeUnlockWareOps:
        return Byte(storage_.IsInitialized() && storage_.UnlockWareOperations(peerWsid));
    case core::seeUnlockWareSells:
        return Byte(storage_.IsInitialized() && storage_.UnlockWareSells(peerWsid));
    default:
        return {};  // seeAddWare and kinds this program does not know
    }
}

}  // namespace data
