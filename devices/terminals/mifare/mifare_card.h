// The Mifare Classic card interface: the card layer's TNrCardInterface on
// a desktop contactless reader. It holds the key codes (from an access
// card or a terminal credential), lays out client and access cards on the
// card's sectors, formats, erases and queries cards, and loads and updates
// client cards with their mirrored records and the customer's PIN.
//
// Layout of a client card (16 sectors of 4 blocks, block 3 the trailer):
//   sector 0   block 0 manufacturer (UID), blocks 1..2 "NRC1" + common header
//   sector 1   client card header                      read code 3, write 2
//   sector 2   access cards: security codes / issuer code record
//   sector 3   volatile data, two copies (blocks 0, 1)  code 3
//   sector 4   extended volatile data, two copies       code 3
//   5..10      purse 0..5: header, data twice           header 2, data 3
//   sector 11  bonus purse: header, data twice          header 2, data 3
//   sector 12  bonus payments, two copies, set up on first write
//
// Codes: 1 and 2 are key B (access sector erase; client personalising),
// 3 key A (everyday reads and writes), 7 the factory key. The operator's
// PIN is the key A of an access card's sector 2: issued cards carry it, so
// it stays so (docs/smart-cards.md says what that is worth).
//
// What a caller must know:
//  1. A fresh interface holds only code 7: loading a client card needs code
//     3 and fails with card error 11 until an access card is registered or
//     a terminal credential presented (PresentNrAC).
//  2. Mirrored records are written one copy after the other, each verified
//     by reading back before the next starts: a card pulled at any point
//     keeps one good copy, and loading falls back to the second copy.
//  3. An update first checks that the card's last transaction number is
//     the one loaded (card error 26 when the card was used elsewhere since).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/terminals/mifare/mifare_pin.h"
#include "devices/terminals/mifare/mifare_reader.h"
#include "devices/terminals/shared/card_interface.h"
#include "devices/terminals/shared/client_card.h"

namespace terminals {

class TMifareInterface;

// A "drv:ACR120" interface makes its reader with the factory registered
// here, by default a TAcr120MifareReader over the shared ACR120 library
// (which fails to open, with the reader's error -1, where that library is
// not installed).
using Acr120ReaderFactory = std::function<std::unique_ptr<TMifareReader>()>;
void SetAcr120ReaderFactory(Acr120ReaderFactory factory);

class TClientCardMifare : public TClientCard {
public:
    TClientCardMifare(TMifareInterface* intf, std::unique_ptr<TCommonCardHeaderRec> header);

    std::string GetCardGUID() const override;
    std::string GetCardID() const override { return GetCardGUID(); }
    std::uint32_t Uid() const { return uid_; }
    void SetUid(std::uint32_t uid) { uid_ = uid; }

    void LoadFromCard(std::uint32_t uid, TMifareInterface& intf, bool strict);

private:
    std::unique_ptr<TCardPurse> LoadPurse(TMifareInterface& intf, std::int32_t index);
    // The damaged areas of the bonus purse, 0 when it read whole.
    std::uint16_t LoadBonusPurse(TMifareInterface& intf, bool strict);

    std::uint32_t uid_ = 0;
};

class TMifareInterface : public TNrCardInterface {
public:
    // (maximum characters, prompt, out entered text) -> false when refused.
    using PinRequestEvent = std::function<bool(int, const std::string&, std::string&)>;
    using ClientCardLoadedEvent = std::function<void(TClientCardMifare&)>;

    TMifareInterface();
    ~TMifareInterface() override;

    // "drv:RFR" (or "drv:ACR120") and the reader's own parameters.
    void InitializeInterface(const std::string& parameters);
    void SetParameters(std::string parameters) { parameters_ = std::move(parameters); }
    // Puts a reader in place (tests, or a reader made elsewhere).
    void SetReader(std::unique_ptr<TMifareReader> reader) { reader_ = std::move(reader); }
    TMifareReader* Reader() const { return reader_.get(); }

    // ---- TNrCardInterface ----
    std::string GetCipherKey() override;
    void InitializeInterface() override { InitializeInterface(parameters_); }
    void FinalizeInterface() override;
    std::string GetInterfaceInfo() override;
    // Uses the key set by SetAccessCardKey (the operator's PIN).
    void RegisterAccessCard() override { RegisterAccessCard(accessCardKey_); }
    void UnregisterAccessCard() override;
    std::int16_t AccessCardType() override { return accessKind_; }
    std::string AccessCardGUID() override;
    std::unique_ptr<TClientCard> LoadClientCard() override { return LoadClientCard(false, true, true); }
    bool SessionActive() override { return reader_ && reader_->CardSelected(); }
    void CloseCardSession() override;
    bool CanUpdateClientCard(const TClientCard& card) override;
    bool CanLoadClientCards() override { return HasCode(3); }
    bool CanFormatClientCards() override { return HasCode(2) && HasCode(3); }
    void UpdateClientCard(TClientCard& card) override;
    bool QueryPresentedCardInfo(std::string& guid) override;
    bool IsCardPresented() override { return CheckReader().IsCardPresent(); }
    std::string PresentedCardGUID() override { return CheckReader().CardUidText(); }
    void EraseCard() override { EraseCard(PresentedCardGUID()); }
    std::unique_ptr<TClientCard> NewClientCard() override { return NewClientCard(kCardPurse); }
    bool PresentNrAC() override { return false; }
    bool HavePinPad() override { return CheckReader().HasPinPad(); }
    bool PinBeforeCard() override { return CheckReader().HasPinPadAndIndicator(); }
    void StartCardWaitIndication() override { CheckReader().StartCardWaitIndication(); }
    void StopCardWaitIndication() override { CheckReader().StopCardWaitIndication(); }
    void Beep() override { CheckReader().Beep(); }
    void ErrBeep() override;
    std::uint32_t Features() override { return 7; }

    // ---- Mifare operations ----
    void SetAccessCardKey(std::uint64_t key) { accessCardKey_ = key; }
    void RegisterAccessCard(std::uint64_t key);
    void PresentNrAC(std::uint32_t issuerCode, std::uint64_t key);
    std::unique_ptr<TClientCardMifare> LoadClientCard(bool strict, bool closeSession, bool askPin);
    void UpdateClientCard(TClientCard& card, bool quick, bool closeSession, std::int32_t& newTranNumber,
                          rtl::TDateTime updateTime);
    std::unique_ptr<TClientCard> NewClientCard(std::int16_t kind);
    void EraseCard(const std::string& expectedGuid);
    // Kind -1: blank card erased here; -2: not one of ours.
    bool QueryCardInfo(std::uint32_t& issuer, std::int16_t& kind, std::string& uidText, std::uint8_t& version);
    std::uint32_t FormatCard(std::int16_t kind);
    // 0 when a PIN was entered, 1 when cancelled (on the pad or by the
    // user's wait), 2 when the time ran out.
    int ReadPinFromPad(const std::string& prompt, std::int64_t& pin, std::int32_t timeoutSeconds, int maxDigits);

    bool HasCode(int i) const { return i >= 0 && i < 8 && codes_[i] != 0; }
    void CheckCodes(std::uint8_t mask) const;
    TMifareKey GetKeyRecord(int code) const;
    // Nil in read-only mode when a set-up-on-write sector does not take the key.
    std::unique_ptr<TMifareFile> OpenFile(std::uint32_t descriptor, int code, TCardFile::Mode mode);
    std::unique_ptr<TCommonCardHeaderRec> ReadCommonHeader(bool requestCard, bool raiseIfBlank, std::string& uidText);
    std::uint32_t IssuerCode() const { return issuerCode_; }
    void SetIssuerCode(std::uint32_t code) { issuerCode_ = code; }

    PinRequestEvent OnPinRequest;
    ClientCardLoadedEvent OnClientCardLoaded;

private:
    TMifareReader& CheckReader() const;
    void ClearCodes();
    std::uint32_t WriteCommonHeader(TCommonCardHeaderRec& header);
    void WriteSectorTrailer(std::uint8_t sector, int profile, const TMifareKey& auth);
    void WriteClientCard(TClientCardMifare& card);
    void EraseAccessSector();
    void EraseClientSectors(std::uint8_t headerVersion);

    std::string parameters_;
    std::uint64_t codes_[8] = {};
    std::uint64_t cipherKey_ = 0;
    std::unique_ptr<TMifareReader> reader_;
    std::uint32_t issuerCode_ = 0;
    std::uint32_t accessUid_ = 0;
    std::int16_t accessKind_ = 0;
    std::uint64_t accessCardKey_ = 0;
};

}  // namespace terminals
