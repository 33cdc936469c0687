// Arbitrary LON message bytes as IFSF frames: the factory gives a frame or
// nothing; every accessor and the dump of what it gives stay inside the
// frame, and each element's value decodes or is refused for every type.
// The same bytes, cut into messages by a leading length byte each, go to a
// dispenser driver, which joins blocks and applies answers, acknowledges
// and reports without fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/pumps/ifsf_dispenser.h"
#include "devices/pumps/ifsf_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps;
    if (size > 70000) return 0;
    const int length = static_cast<int>(size);
    {
        TDspDriver dispenser(5);
        dispenser.TrDb(1, 0)->RequestRead(21);
        dispenser.FpDb(1)->SetInt(24, 1);
        dispenser.Process();
        for (std::size_t at = 0; at < size;) {
            const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
            dispenser.OnMessage(data + at + 1, static_cast<int>(n));
            at += n + 1;
        }
    }
    std::unique_ptr<TMsgFrame> frame = CreateIfsfFrame(data, length);
    if (!frame) return 0;
    if (frame->Length() != length) std::abort();
    (void)frame->Dump();
    (void)frame->ToHex();
    if (auto* block = dynamic_cast<TDataFrame*>(frame.get())) {
        if (block->PayloadLength() > length) std::abort();
    }
    if (auto* db = dynamic_cast<TDBDataFrame*>(frame.get())) {
        const int count = db->ElementCount();
        for (int i = 0; i <= count; ++i) (void)db->IdAt(i);
        (void)db->GetDbAddress();
    }
    if (auto* write = dynamic_cast<TWriteFrame*>(frame.get())) {
        const int elements = write->ElementCount();
        for (int i = 0; i < elements; ++i) {
            const int n = write->ElementLength(i);
            if (n < 0) std::abort();
            for (int type = 0; type < kIfsfDataTypeCount; ++type) {
                TIfsfValue v;
                (void)DecodeIfsfValue(write->ElementData(i), n, v, type);
                (void)IfsfValueToText(write->ElementData(i), n, type);
            }
        }
    }
    if (auto* ack = dynamic_cast<TACKFrame*>(frame.get())) {
        const int elements = ack->ElementCount();
        for (int i = 0; i <= elements; ++i) (void)ack->DataAckAt(i);
    }
    return 0;
}
