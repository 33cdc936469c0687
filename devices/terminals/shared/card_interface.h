// The contract of a reader that reads and writes the maker's smart cards,
// and the channel through which it prompts the person at the terminal. The
// card model (card_records.h, card_purse.h, client_card.h) knows readers
// only through this class; the built-in terminal driver and the card
// terminal driver library implement it. The base answers what every reader
// shares: no card presented, no PIN pad, no erase, and the card wait.
//
// The card model asks the host for display names through three events
// (goods, client, bonus category); each may be left empty.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "devices/terminals/shared/card_records.h"

namespace terminals {

class TClientCard;

// Prompts and waits on behalf of a card reader.
class TUserFeedbackHandler {
public:
    virtual ~TUserFeedbackHandler() = default;

    // Whether a wait may go on; false once the user cancelled.
    virtual bool ContinueWaiting() { return true; }
    // Waits for the condition; forwards to WaitForCondition.
    virtual bool WaitFor(std::string_view prompt, bool cancellable, std::int32_t timeoutMs, std::int32_t pollMs,
                         const std::function<bool()>& condition)
    {
        return WaitForCondition(prompt, cancellable, timeoutMs, pollMs, condition);
    }
    // True at once when the condition holds; otherwise shows the prompt and
    // polls until it holds (true), the time-out passes or ContinueWaiting
    // says no (false).
    virtual bool WaitForCondition(std::string_view prompt, bool cancellable, std::int32_t timeoutMs,
                                  std::int32_t pollMs, const std::function<bool()>& condition) = 0;
    // Runs the procedure while the prompt is shown.
    virtual void RunWithPrompt(std::string_view prompt, const std::function<void()>& procedure) = 0;
};

class TNrCardInterface {
public:
    // (is ware, issuer code, out name, goods code)
    using GoodsNameEvent = std::function<void(bool, std::uint32_t, std::string&, std::int32_t)>;
    // (client code, out name)
    using ClientNameEvent = std::function<void(std::int32_t, std::string&)>;
    // (category, out name)
    using BonusCategoryNameEvent = std::function<void(std::uint8_t, std::string&)>;

    // The card wait: 15 s, polled every 100 ms.
    static constexpr std::int32_t kCardWaitTimeoutMs = 15000;
    static constexpr std::int32_t kCardWaitPollMs = 100;

    virtual ~TNrCardInterface() = default;

    virtual std::string GetCipherKey() = 0;
    virtual void InitializeInterface() = 0;
    virtual void FinalizeInterface() = 0;
    virtual std::string GetInterfaceInfo() = 0;
    virtual void RegisterAccessCard() = 0;
    virtual void UnregisterAccessCard() = 0;
    virtual std::int16_t AccessCardType() = 0;
    virtual std::string AccessCardGUID() = 0;
    // The access card of an administrator or issuer may create cards.
    virtual bool CanCreateClientCards();
    virtual std::unique_ptr<TClientCard> LoadClientCard() = 0;
    virtual bool SessionActive() = 0;
    virtual void CloseCardSession() = 0;
    virtual bool CanUpdateClientCard(const TClientCard& card) = 0;
    virtual bool CanLoadClientCards() = 0;
    virtual bool CanFormatClientCards() = 0;
    virtual void UpdateClientCard(TClientCard& card) = 0;
    // Whether a card is in the field, with its GUID; the base sees none.
    virtual bool QueryPresentedCardInfo(std::string& guid);
    virtual bool IsCardPresented();
    virtual bool IsCardNotPresented();
    virtual std::string PresentedCardGUID();
    // Card error 23 unless the reader can erase cards.
    virtual void EraseCard();
    virtual std::unique_ptr<TClientCard> NewClientCard() = 0;
    virtual bool PresentNrAC() = 0;
    virtual bool HavePinPad() { return false; }
    virtual bool PinBeforeCard() { return false; }
    virtual void StartCardWaitIndication() {}
    virtual void StopCardWaitIndication() {}
    virtual void Beep() {}
    virtual void ErrBeep() {}
    virtual std::uint32_t Features() { return 0; }

    // Raises "User feedback handler is not assigned" without one.
    TUserFeedbackHandler& CheckUserFeedbackHandler();
    void SetUserFeedbackHandler(std::unique_ptr<TUserFeedbackHandler> handler) { feedback_ = std::move(handler); }
    void FreeUserFeedbackHandler() { feedback_.reset(); }

    bool WaitCardPresented(std::string_view prompt) { return WaitCardState(prompt, true); }
    bool WaitCardRemoved(std::string_view prompt) { return WaitCardState(prompt, false); }
    // True at once when the card is already as wanted; otherwise waits with
    // the wait indication on, and switches it off whatever happened.
    bool WaitCardState(std::string_view prompt, bool presented);

    GoodsNameEvent OnGetGoodsName;
    ClientNameEvent OnGetClientName;
    BonusCategoryNameEvent OnGetBonusCategoryName;

private:
    std::unique_ptr<TUserFeedbackHandler> feedback_;
};

}  // namespace terminals
