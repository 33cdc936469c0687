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
#include <functional>
#include <memory>
#include <string>

#include "devices/terminals/mifare/mifare_card.h"
#include "devices/terminals/mifare/mifare_reader.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "devices/terminals/shared/card_purse.h"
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

constexpr std::uint32_t kWrittenIssuer = 7;
constexpr std::uint64_t kWrittenPin = 4321;

// Answers every question of the card layer at once, as a reader that
// needs no waiting.
class TInstantFeedback : public TUserFeedbackHandler {
public:
    bool WaitForCondition(std::string_view, bool, std::int32_t, std::int32_t,
                          const std::function<bool()>& condition) override
    {
        return condition();
    }
    void RunWithPrompt(std::string_view, const std::function<void()>& procedure) override { procedure(); }
};

// A registered interface on the memory reader and a client card written on
// it: account 555, purse 1 holding 12345 units, 40 bonuses.
struct TWrittenCard {
    TMifareInterface intf;
    testing::TMemoryCardReader* reader = nullptr;
    TMifareSimCard image{};

    TWrittenCard()
    {
        auto owned = std::make_unique<testing::TMemoryCardReader>();
        reader = owned.get();
        intf.SetReader(std::move(owned));
        intf.SetUserFeedbackHandler(std::make_unique<TInstantFeedback>());
        reader->card = TMifareSimCard::AccessCard(0xACCE5501, kWrittenIssuer, kCardSystemAdministrator, kWrittenPin,
                                                  0x111111111111ull, 0x222222222222ull, 0x333333333333ull);
        intf.RegisterAccessCard(kWrittenPin);
        reader->card = TMifareSimCard::Blank(0x0BADCAFE);
        auto card = intf.NewClientCard(kCardPurse);
        auto& client = dynamic_cast<TClientCardMifare&>(*card);
        client.ClientHeader().SetAccountNumber(555);
        client.ClientHeader().SetCardFlags(1);
        auto purse = std::make_unique<TCardPurse>(&intf, 1);
        purse->CreditPurseUnits(12345);
        client.AddPurse(std::move(purse));
        client.SetTotalBonuses(40);
        std::int32_t tran = 0;
        intf.UpdateClientCard(client, false, true, tran, rtl::TDateTime(0));
        image = reader->card;
    }
};

}  // namespace terminals::testing
