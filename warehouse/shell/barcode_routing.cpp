#include "warehouse/shell/barcode_routing.h"

#include <utility>
#include <vector>

namespace warehouse {

std::int32_t TBarCodeHolder::Attach(Listener listener)
{
    const std::int32_t id = nextId_++;
    listeners_[id] = TEntry{std::move(listener), true};
    return id;
}

void TBarCodeHolder::Detach(std::int32_t id) { listeners_.erase(id); }

void TBarCodeHolder::SetListening(std::int32_t id, bool listening)
{
    auto it = listeners_.find(id);
    if (it != listeners_.end())
        it->second.listening = listening;
}

bool TBarCodeHolder::HasListeningDependents() const
{
    for (const auto& [id, entry] : listeners_)
        if (entry.listening)
            return true;
    return false;
}

void TBarCodeHolder::SetValue(const std::string& barcode, bool modalActive)
{
    value_ = barcode;
    if (listeners_.empty())
        return;
    const std::int32_t newest = listeners_.rbegin()->first;
    // A listener may detach itself or others while it takes the value:
    // the ones due are chosen first.
    std::vector<Listener> due;
    for (const auto& [id, entry] : listeners_)
        if (entry.listening && entry.listener && (!modalActive || id == newest))
            due.push_back(entry.listener);
    for (const Listener& listener : due)
        listener(barcode);
}

namespace {
TBarCodeHolder* programBarCodeHolder = nullptr;
}  // namespace

void SetProgramBarCodeHolder(TBarCodeHolder* holder) { programBarCodeHolder = holder; }
TBarCodeHolder* ProgramBarCodeHolder() { return programBarCodeHolder; }

TBarCodeScanner::TBarCodeScanner(TBarCodeHolder& holder, std::function<void(const std::string&)> onScan)
    : holder_(holder)
{
    id_ = holder_.Attach(std::move(onScan));
    holder_.SetListening(id_, false);
}

TBarCodeScanner::~TBarCodeScanner() { holder_.Detach(id_); }

void TBarCodeScanner::Start()
{
    listening_ = true;
    holder_.SetListening(id_, true);
}

void TBarCodeScanner::Stop()
{
    listening_ = false;
    holder_.SetListening(id_, false);
}

void TBarCodeScanner::WithBarcodesWindow(const std::function<void(const std::string&)>& windowScan,
                                          const std::function<void()>& run)
{
    const bool was = listening_;
    holder_.SetListening(id_, false);
    const std::int32_t window = holder_.Attach(windowScan);
    struct TRestore {
        TBarCodeHolder& holder;
        std::int32_t window, card;
        bool was;
        ~TRestore()
        {
            holder.Detach(window);
            holder.SetListening(card, was);
        }
    } restore{holder_, window, id_, was};
    run();
}

TBarCodeRouter::TBarCodeRouter(rtl::UiDispatcher& dispatcher, TBarCodeHolder& holder,
                               std::function<bool()> modalActive,
                               std::function<void(const std::string&)> noListener)
    : dispatcher_(dispatcher), holder_(holder), modalActive_(std::move(modalActive)),
      noListener_(std::move(noListener))
{
}

void TBarCodeRouter::BarCodeReady(const std::string& barcode)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(barcode);
    }
    dispatcher_.Post(target_, [this] { CmBarCode(); });
}

void TBarCodeRouter::CmBarCode()
{
    std::string barcode;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (queue_.empty())
            return;
        barcode = std::move(queue_.front());
        queue_.pop_front();
    }
    if (barcode.empty())
        return;
    if (holder_.HasListeningDependents())
        holder_.SetValue(barcode, modalActive_ && modalActive_());
    else if (noListener_)
        noListener_(barcode);
}

std::size_t TBarCodeRouter::Queued() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return queue_.size();
}

bool IsBarcodeWedgeStart(const TWedgeMessage& message)
{
    switch (message.kind) {
    case TWedgeMessage::Kind::Char:
        return message.code == kWedgeStartChar;
    case TWedgeMessage::Kind::KeyDown:
        return message.code == kVkF12 && !message.repeat && !message.shift && !message.ctrl && !message.alt;
    case TWedgeMessage::Kind::Other:
        break;
    }
    return false;
}

}  // namespace warehouse
