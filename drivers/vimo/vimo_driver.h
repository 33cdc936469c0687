// The driver of one Vimo card terminal by a pump island: it polls the
// terminal, watches its status and walks the customer through the stages
// of a sale (card, card check, pump, product, order kind, dose, PIN, debit,
// refunds, operator card registration), one stage handler at a time, with a
// page on the terminal's display at each step.
//
//   5 wait client -> 6 check card -> (7 pump) -> (8 product) -> (9 kind)
//     -> (10 litres | 11 money) -> 14 open order -> 13 debit -> 15 order paid
//     -> 19 "МОЖЕТЕ ЗАПРАВЛЯТЬСЯ" -> 5
//   5 -> 6 -> 17 refund -> 19 -> 5;   4 operator card -> 18 register -> 19
//   failures 22, refusals 20, cancels 21 (each back to 5 or 4)
//
// What a reader must know before changing this:
//  1. Everything runs in the driver thread (UpdateState); the five host
//     requests go through the callback thread (vimo_requests.h), the rest of
//     the host (fuelling point data, product names and prices, pending
//     refunds) through IVimoHost, which the terminal object provides.
//  2. Time comes from Clock and waits go through Sleep, so a test steps the
//     stages on a counted clock without sleeping.
//  3. A debit the host then refuses is given back on the card before the
//     stage ends; when the card has gone, the refund is kept in the pending
//     refund store and applied at the card's next presentation. Such an
//     order never shows "МОЖЕТЕ ЗАПРАВЛЯТЬСЯ".
//  4. The data-protection key is 16 random digits from the system's random
//     source: a key built from the clock is guessable by anyone who knows
//     when the terminal powered on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/terminals/shared/card_records.h"
#include "devices/terminals/shared/client_card.h"
#include "drivers/vimo/nr_card_control.h"
#include "drivers/vimo/vimo_config.h"
#include "drivers/vimo/vimo_mifare.h"
#include "drivers/vimo/vimo_nr_card.h"
#include "drivers/vimo/vimo_order.h"
#include "drivers/vimo/vimo_requests.h"
#include "platform/rtl/exceptions.h"

namespace vimo {

class TVimoDriver;

// The host services the driver calls directly from its own thread.
class IVimoHost {
public:
    virtual ~IVimoHost() = default;
    // False when the host has no data for the pump.
    virtual bool GetFuelingPointInfo(std::int32_t pump, terminals::TFuelingPointInfo& info) = 0;
    virtual std::string GetProductName(std::int32_t product) = 0;
    // Zero for a product the host does not know.
    virtual rtl::Currency GetProductPrice(std::int32_t product) = 0;
    // True, with the refund filled, when the host holds a refund for the card.
    virtual bool QueryCardRefund(const std::string& cardNumber, std::uint32_t cardId,
                                 TVimoRefundCardParams& refund) = 0;
    virtual void RefundPerformed(const TVimoRefundCardParams& refund, std::uint32_t cardId,
                                 const std::string& cardNumber, std::int32_t accountNumber, std::int32_t clientCode,
                                 const std::string& receipt) = 0;
};

// Refunds owed to cards that left the reader before a refused debit could
// be given back; kept on disk so that a restart loses none.
class IVimoPendingRefunds {
public:
    virtual ~IVimoPendingRefunds() = default;
    virtual void Keep(std::uint32_t cardId, const TVimoRefundCardParams& refund) = 0;
    // The refunds kept for the card, in the order they were kept.
    virtual std::vector<TVimoRefundCardParams> Find(std::uint32_t cardId) = 0;
    virtual void Forget(std::uint32_t cardId) = 0;
};

// A store in one file ("VimoRefunds.dat" in the host folder).
std::unique_ptr<IVimoPendingRefunds> CreateFilePendingRefunds(const std::string& fileName);
// The refunds of that file's text, card by card, in file order: one line
// each, "card;refund id 1;refund id 2;product;price in ten-thousandths;
// volume in ml;" and the refund data in hexadecimal, of any length. A line
// with a field that is no number of its kind, or data that is not whole
// bytes of hexadecimal digits, is left out.
std::vector<std::pair<std::uint32_t, TVimoRefundCardParams>> ParsePendingRefunds(std::string_view text);

class EStageFailedError : public rtl::Exception {
public:
    EStageFailedError(std::string message, std::string displayText, std::uint8_t sound)
        : rtl::Exception(std::move(message)), DisplayText(std::move(displayText)), Sound(sound)
    {
    }
    [[noreturn]] static void Signal(const std::string& message, const std::string& displayText, std::uint8_t sound);

    std::string DisplayText;
    std::uint8_t Sound;
};

enum THandlerState : std::uint8_t {
    hsInitial = 0,
    hsNone = 1,
    hsProcessing = 2,
    hsComplete = 3,
    hsError = 4,
    hsRejected = 5,
    hsCancelled = 6,
    hsFailed = 7,
};

constexpr std::uint8_t kNoPage = 255;
constexpr std::uint8_t kNoSound = 255;
constexpr std::uint8_t kSoundRefund = 11;
constexpr std::uint8_t kSoundRejected = 15;
constexpr std::uint8_t kSoundError = 16;
constexpr std::uint8_t kSoundCardError = 17;
constexpr std::uint8_t kSoundPumpUnavailable = 20;
constexpr std::uint8_t kSoundPumpBusy = 21;
constexpr std::uint8_t kSoundPetrolUnavailable = 22;
constexpr std::uint8_t kSoundTooSmallVolume = 26;

// A wait measured on the driver's clock; -1 never expires.
class TVimoTimer {
public:
    void Start(std::int64_t now, std::int32_t ms)
    {
        start_ = now;
        ms_ = ms;
        running_ = true;
    }
    bool Expired(std::int64_t now) const { return running_ && ms_ >= 0 && now - start_ >= ms_; }

private:
    std::int64_t start_ = 0;
    std::int32_t ms_ = 0;
    bool running_ = false;
};

class TVimoStageHandler {
public:
    explicit TVimoStageHandler(TVimoDriver& driver) : driver_(driver) {}
    virtual ~TVimoStageHandler() = default;

    virtual void Cancelled(std::uint8_t page, const std::string& text);
    virtual void Failed(std::uint8_t page, const std::string& text);
    virtual void DoLinkLost();
    virtual void DoInitialize();
    virtual void DoReinstate();
    virtual void DoUpdateState() = 0;

    void Initialize();
    void Reinstate() { DoReinstate(); }
    void LinkLost() { DoLinkLost(); }
    void UpdateState() { DoUpdateState(); }
    bool Running() const { return State == hsInitial || State == hsProcessing; }

    std::uint8_t State = hsInitial;
    std::uint8_t PageId = kNoPage;
    std::string PageText;
    std::uint8_t SoundId = kNoSound;
    std::uint8_t FailurePage = 25;
    std::string FailureText;
    std::uint8_t CancelPage = 23;
    std::string CancelText;

protected:
    // A sub-handler's end that is not completion becomes this handler's.
    bool PassEnd(const TVimoStageHandler& sub);

    TVimoDriver& driver_;
};

class TVimoInitialStageHandler : public TVimoStageHandler {
public:
    using TVimoStageHandler::TVimoStageHandler;
    void DoUpdateState() override;
};

class TVimoMessageHandler : public TVimoStageHandler {
public:
    TVimoMessageHandler(TVimoDriver& driver, std::int32_t timeoutMs, std::uint8_t page);
    void DoInitialize() override;
    void DoReinstate() override;
    void DoUpdateState() override;

    std::int32_t TimeoutMs;

private:
    TVimoTimer timer_;
};

class TVimoWaitInputHandler : public TVimoStageHandler {
public:
    using TCheck = std::function<bool(const std::string& input, std::string& message)>;
    enum : std::uint8_t { wiWaiting = 0, wiTyping = 2, wiErrorShown = 4, wiConfirmed = 5, wiCancelled = 6 };

    TVimoWaitInputHandler(TVimoDriver& driver, TCheck check, bool entryFlag, std::uint8_t errorPage,
                          std::uint8_t page);
    void DoInitialize() override;
    void DoReinstate() override;
    void DoUpdateState() override;
    virtual bool CheckInput(const std::string& input, std::string& message);
    virtual std::int32_t GetWaitInputTimeout() const { return 30000; }
    virtual std::int32_t GetInputTimeout() const { return 30000; }

    // The code of a single character below 32, else the input as an
    // integer, -1 when it is none.
    std::int32_t GetInputAsInt() const;
    std::int32_t GetInputKeyCode() const;
    bool IsInputEncoded() const { return PageId == 5 && EntryFlag; }
    void SetAllowedKeys(const std::string& commaText) { AllowedKeys.LoadFromString(commaText); }

    std::string Input;
    bool EntryFlag;
    TIntList AllowedKeys;
    std::uint8_t SubState = wiWaiting;

private:
    void ShowQuestion();
    void Confirmed();

    TCheck check_;
    TVimoTimer timer_;
    TVimoMessageHandler error_;
};

class TVimoWaitCardHandler : public TVimoStageHandler {
public:
    explicit TVimoWaitCardHandler(TVimoDriver& driver);
    void DoInitialize() override;
    void DoUpdateState() override;

    std::uint32_t CardUid = 0;
    bool TimeoutEnabled = true;
    bool CancelByKey = false;

private:
    bool CardPresented();

    std::int64_t lastWaitTick_ = 0;
    TVimoTimer timer_;
};

class TVimoWaitClientHandler : public TVimoStageHandler {
public:
    explicit TVimoWaitClientHandler(TVimoDriver& driver);
    void DoInitialize() override;
    void DoUpdateState() override;

    TVimoWaitCardHandler WaitCard;
};

class TVimoWaitAccessCardHandler : public TVimoStageHandler {
public:
    explicit TVimoWaitAccessCardHandler(TVimoDriver& driver);
    void DoInitialize() override;
    void DoReinstate() override { DoInitialize(); }
    void DoUpdateState() override;

    TVimoWaitCardHandler WaitCard;
};

class TVimoCheckOrderHandler : public TVimoStageHandler {
public:
    enum TMode { coOpenOrder, coOrderPayed };
    explicit TVimoCheckOrderHandler(TVimoDriver& driver);
    void DoInitialize() override;
    void DoUpdateState() override;

    TMode Mode = coOpenOrder;
    TVimoOpenOrderRequest OpenOrderRequest;
    TVimoOrderPayedRequest OrderPayedRequest;

private:
    TVimoOrderRequest* inUse_ = nullptr;
    std::int32_t answer_ = 0;
};

class TVimoCardHandler : public TVimoStageHandler {
public:
    explicit TVimoCardHandler(TVimoDriver& driver);
    virtual bool CheckPin(const std::string& input, std::string& message);

    TVimoWaitInputHandler PinInput;
    TVimoWaitCardHandler WaitCard;

protected:
    // The client card's PIN check: no card or a card without PIN passes.
    bool ClientPinMatches(const std::string& input, std::string& message);
    bool LoadedCardHasPin() const;
};

class TVimoRegAccessCardHandler : public TVimoCardHandler {
public:
    enum : std::uint8_t { reg_Initial, reg_WaitCardForRead, reg_InputPin, reg_RegAccessCard };
    using TVimoCardHandler::TVimoCardHandler;
    bool CheckPin(const std::string&, std::string&) override { return true; }
    void Cancelled(std::uint8_t page, const std::string& text) override;
    void DoInitialize() override;
    void DoReinstate() override;
    void DoUpdateState() override;

    std::uint8_t SubState = reg_Initial;
    std::uint64_t Pin = 0;

private:
    void LoadAccessCard();
    bool RegisterAccessCard();
};

class TVimoCheckClientCardHandler : public TVimoCardHandler {
public:
    enum : std::uint8_t { chk_LoadClientCard, chk_QueryCardStatus };
    using TVimoCardHandler::TVimoCardHandler;
    void DoInitialize() override;
    void DoUpdateState() override;

    std::uint8_t SubState = chk_LoadClientCard;
    std::uint8_t CardStatus = kCardStatusUnknown;
    TVimoRequestQueryCardStatus StatusRequest;
};

class TVimoDebitClientCardHandler : public TVimoCardHandler {
public:
    enum : std::uint8_t {
        dbt_Initial,
        dbt_WaitCardForRead,
        dbt_ReadCard,
        dbt_InputPin,
        dbt_WaitCardForWrite,
        dbt_DebitCard,
        dbt_CardError
    };
    using TVimoCardHandler::TVimoCardHandler;
    bool CheckPin(const std::string& input, std::string& message) override { return ClientPinMatches(input, message); }
    void DoInitialize() override;
    void DoReinstate() override;
    void DoUpdateState() override;

    std::uint8_t SubState = dbt_Initial;

private:
    void AfterCardLoaded();
};

class TVimoRefundClientCardHandler : public TVimoCardHandler {
public:
    enum : std::uint8_t {
        ref_Initial,
        ref_WaitCardForRead,
        ref_ReadCard,
        ref_InputPin,
        ref_WaitCardForWrite,
        ref_RefundCard,
        ref_NotifyRefundPerformed
    };
    using TVimoCardHandler::TVimoCardHandler;
    bool CheckPin(const std::string& input, std::string& message) override { return ClientPinMatches(input, message); }
    void DoInitialize() override;
    void DoReinstate() override;
    void DoUpdateState() override;

    std::uint8_t SubState = ref_Initial;
    TVimoRefundPerformedRequest RefundPerformedRequest;
};

// Stages of the driver (display names by StageName).
enum TVimoStage : std::uint8_t {
    stNone = 0,
    stInitialization = 1,
    stFault = 2,
    stShiftClosed = 3,
    stWaitAccessCard = 4,
    stWaitClient = 5,
    stCheckCard = 6,
    stSelectPump = 7,
    stSelectPetrol = 8,
    stSelectPresetType = 9,
    stInputVolume = 10,
    stInputAmount = 11,
    stInputPin = 12,
    stDebit = 13,
    stCheckOrder = 14,
    stOrderPayed = 15,
    stOrderCancelled = 16,
    stRefund = 17,
    stRegAccessCard = 18,
    stOrderAccepted = 19,
    stOrderRejected = 20,
    stCancelledByClient = 21,
    stError = 22,
};
std::string StageName(std::int32_t stage);

// The host data record that keeps the registered issuer on the terminal.
std::vector<std::uint8_t> PutVimoDrvHostData(std::uint32_t issuer);
// False when the block's first record is not the driver's or is damaged.
bool FindVimoDrvHostData(const std::vector<std::uint8_t>& block, std::uint32_t& issuer);

class TVimoDriver : public IVimoSteppedDriver {
public:
    using TLog = std::function<void(int level, std::string_view tag, const std::string& text)>;
    using TClock = std::function<std::int64_t()>;
    using TSleep = std::function<void(std::int32_t ms)>;
    using TRandomDigits = std::function<std::string()>;

    TVimoDriver();
    ~TVimoDriver() override;

    // The command line decides the "vec:NN" switch.
    void InitDriver(core::TComChannel* port, std::uint8_t address, TVimoConfig* settings,
                    const std::vector<std::string>& commandLine);
    void SetCallback(TVimoCallback* callback);
    void SetNrCardCtl(TNrCardControl* control);
    void OpenShift();
    void CloseShift();
    void ShutDown() override;
    void UpdateState() override;
    // Waits until the driver thread has polled (bounded by the caller's
    // stop), then the info lines.
    void GetInfo(std::vector<std::string>& lines);
    // The shortfall receipt of a paid order the host reports finished.
    // Called on the host's thread while the driver thread keeps new paid
    // orders, so the waiting list is reached only under its lock.
    std::string OrderFinished(std::int32_t orderId, std::int32_t finishedMl, rtl::Currency price);
    // A paid order joins the orders waiting for the host's finish.
    void KeepOrderToFinish(const TVimoOrder& order);
    // A copy of the orders waiting to finish.
    std::vector<TVimoOrder> WaitingOrders() const;
    void UpdateDataProtectionKey();
    std::string GenDataProtectionKey();
    void ReadEmitentCode();
    void WriteEmitentCode(std::uint32_t issuer);

    // ---- used by the stage handlers ----
    void DoShowPage(std::uint8_t page, std::uint8_t sound, const std::string& text);
    void ShowPageWithKeys(std::uint8_t page, std::uint8_t sound, const std::string& text, const TIntList& keys,
                          bool entryFlag);
    void OpenCard();
    void LoadClientCard();
    bool DebitClientCard();
    bool RefundClientCard();
    void FreeClientCard();
    std::int64_t Now() const;
    void Wait(std::int32_t ms);
    void Note(int level, const std::string& text) const;
    std::string Addr() const;  // the line address as "%.2d"
    std::string AddrX() const; // as "%.2x"
    void RefundRefusedDebit();

    TMfVimoConnection Connection;
    // For the info lines: the port's number (from 1) and its channel, as
    // the terminal object opened them.
    std::int32_t PortNumber = 0;
    std::int32_t Channel = 0;
    IVimoHost* Host = nullptr;
    IVimoPendingRefunds* PendingRefunds = nullptr;
    TLog Log;
    TClock Clock;
    TSleep Sleep;
    TRandomDigits RandomDigits;

    TVimoConfig* Settings = nullptr;
    TNrCardControl* CardControl = nullptr;
    std::unique_ptr<TVimoCallbackThread> CallbackThread;

    bool Initialised = false;
    bool DeviceInfoRead = false;
    std::uint32_t TerminalUid = 0;
    std::uint32_t ProtocolVersion = 0, MenuVersion = 0, SoundVersion = 0;
    bool MenuWarningGiven = false;
    TVimoDeviceInfo DeviceInfo;
    std::uint8_t StatusD = 0, StatusM = 0, StatusC = 0, StatusS = 0, StatusK = 0;
    std::int32_t Temperature = 0;
    bool HeatingOn = false;
    bool PowerOnLogged = false;
    TVimoOrder CurrentOrder;
    mutable std::mutex OrdersLock;
    std::vector<TVimoOrder> OrdersWaitingToFinish;  // under OrdersLock
    TVimoOrderCancelledRequest OrderCancelledRequest;
    TVimoOrder CancelledOrder;
    std::atomic<bool> CloseShiftPending{false}, OpenShiftPending{false};
    std::uint8_t Stage = stNone;
    TVimoStageHandler* CurrentHandler = nullptr;
    std::unique_ptr<terminals::TCommonCardHeaderRec> CardHeader;
    std::unique_ptr<TVimoClientCardImpl> ClientCard;
    std::vector<std::string> LastCardInfo;
    std::unique_ptr<terminals::TSecurityCodesRec> OperatorCodes;
    std::uint32_t IssuerCode = 0;
    bool IssuerFromCommandLine = false;
    rtl::Currency DebitPrice, DebitAmount;
    core::ucy::Quantas DebitVolume = 0;
    std::string DebitReceipt;
    std::vector<std::uint8_t> DebitRefundData;
    TVimoRefundCardParams RefundParams;
    std::string RefundReceipt;
    std::string LastError;
    std::int32_t CancelReasonCode = 0;
    std::string CancelReasonText;
    std::int32_t LinkErrorCount = 0;
    bool LinkUp = false;
    std::atomic<bool> InfoRequested{false}, PollDone{false};

    std::unique_ptr<TVimoInitialStageHandler> InitialHandler;
    std::unique_ptr<TVimoWaitAccessCardHandler> WaitAccessCardHandler;
    std::unique_ptr<TVimoWaitClientHandler> WaitClientHandler;
    std::unique_ptr<TVimoRegAccessCardHandler> RegAccessCardHandler;
    std::unique_ptr<TVimoCheckClientCardHandler> CheckClientCardHandler;
    std::unique_ptr<TVimoRefundClientCardHandler> RefundHandler;
    std::unique_ptr<TVimoWaitInputHandler> PumpInputHandler, ProductInputHandler, PresetTypeInputHandler,
        VolumeInputHandler, AmountInputHandler;
    std::unique_ptr<TVimoMessageHandler> MessageHandler, FaultMessageHandler;
    std::unique_ptr<TVimoCheckOrderHandler> CheckOrderHandler;
    std::unique_ptr<TVimoDebitClientCardHandler> DebitHandler;

private:
    void DoUpdateState();
    bool Poll();
    bool CheckOperative();
    bool CheckShift();
    void EnterStage(std::uint8_t stage, TVimoStageHandler* handler);
    void SetNextStage();
    void StageComplete();
    void StageRejected();
    void StageCancelled();
    void StageFailed();
    void DoStageFailed(std::uint8_t page, const std::string& text, std::uint8_t sound);
    void NotifyOrderCancelled();
    void LinkLost();
    void HandleException(const std::exception& e);
    void ConnAnswer(const TNirtFrameExt& answer);
    void OnStoreClientCard(terminals::TClientCard& card);
    void ShowMessage(std::uint8_t stage, std::uint8_t page, const std::string& text, std::uint8_t sound);
    void ApplyPendingRefunds();
    void RefreshCardInfo();

    // Order entry.
    void PumpSelected();
    void PetrolSelected();
    void PresetTypeSelected();
    void GetPresetFromPurseLimit();
    void VolumeEntered();
    void AmountEntered();
    void AskProduct();
    bool FpInfo(terminals::TFuelingPointInfo& info);

    std::string faultText_;
    std::mutex infoLock_;
};

}  // namespace vimo
