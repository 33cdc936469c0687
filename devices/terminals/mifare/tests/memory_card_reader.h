// A Mifare reader over a card image in memory, for the fuzz target and the
// tests that hand the card layer damaged cards: no port and no waits. It
// keeps the card's rules that matter to reading: a sector opens only with
// the key its trailer holds, blocks are read and written only in the open
// sector (blocks are numbered within it, 0..3), key A never reads back,
// block 0 cannot be written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "devices/terminals/mifare/mifare_reader.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "devices/terminals/shared/card_records.h"

namespace terminals::testing {

class TMemoryCardReader : public TMifareReader {
public:
    TMifareSimCard card{};
    bool present = true;

    void Open(const std::string&) override {}
    void Close() override {}
    void GetInfo(bool& html, std::string& text) override
    {
        html = false;
        text = "memory";
    }
    bool IsCardPresent() override { return present; }
    std::uint32_t RequestCard(bool raiseIfNone, std::uint32_t expectedUid) override
    {
        selected_ = 0;
        sector_ = -1;
        if (!present) {
            if (raiseIfNone) ECardError::Signal(kCardErrNotPresented);
            return 0;
        }
        const std::uint32_t uid = std::uint32_t(card.uid[0]) | std::uint32_t(card.uid[1]) << 8 |
                                  std::uint32_t(card.uid[2]) << 16 | std::uint32_t(card.uid[3]) << 24;
        if (expectedUid != 0 && uid != expectedUid) ECardError::Signal(kCardErrWrongCard);
        selected_ = uid;
        return uid;
    }
    std::uint32_t CardUid() override { return selected_; }
    void ReleaseCard() override
    {
        selected_ = 0;
        sector_ = -1;
    }
    bool CardSelected() override { return selected_ != 0; }
    std::string CardUidText() override
    {
        if (selected_ == 0) return {};
        char text[16];
        std::snprintf(text, sizeof text, "%.8X", selected_);
        return text;
    }
    bool Authenticate(std::uint8_t sector, const TMifareKey& key, bool quiet) override
    {
        if (selected_ == 0) ECardError::Signal(kCardErrNotPresented);
        sector_ = -1;
        const std::uint8_t* trailer = card.blocks[(sector % 16) * 4 + 3] + (key.type == kMifareKeyB ? 10 : 0);
        for (int i = 0; i < 6; ++i)
            if (trailer[i] != static_cast<std::uint8_t>(key.key >> (8 * i))) {
                if (quiet) return false;
                ECardError::Signal(kCardErrReader);
            }
        sector_ = sector % 16;
        return true;
    }
    void ReadBlock(std::uint8_t block, std::uint8_t data[16]) override
    {
        if (sector_ < 0 || block > 3) ECardError::Signal(kCardErrReader);
        std::memcpy(data, card.blocks[sector_ * 4 + block], 16);
        if (block == 3) std::memset(data, 0, 6);
    }
    void WriteBlock(std::uint8_t block, const std::uint8_t data[16]) override
    {
        if (sector_ < 0 || block > 3 || (sector_ == 0 && block == 0)) ECardError::Signal(kCardErrReader);
        std::memcpy(card.blocks[sector_ * 4 + block], data, 16);
    }

private:
    std::uint32_t selected_ = 0;
    int sector_ = -1;
};

}  // namespace terminals::testing
