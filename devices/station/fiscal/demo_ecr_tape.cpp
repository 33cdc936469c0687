// The demo register's tape, caption and switches.
#include "devices/station/fiscal/demo_ecr_tape.h"

#include "devices/station/fiscal/ecr_driver.h"

#include "platform/rtl/format.h"
#include "platform/rtl/ui_dispatcher.h"

namespace devices {

namespace {

std::atomic<DemoEcrView*> g_view{nullptr};

// In the main thread at once; elsewhere queued there. Without a dispatcher
// there is no window, and the call runs where it is.
void RunInMain(std::function<void()> call)
{
    rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull();
    if (dispatcher == nullptr || dispatcher->InMainThread())
        call();
    else
        dispatcher->Post(std::move(call));
}

}  // namespace

std::shared_ptr<TDemoEcrTape> TDemoEcrTape::Create()
{
    struct Made : TDemoEcrTape {};
    return std::make_shared<Made>();
}

void TDemoEcrTape::PostToMain(std::function<void(TDemoEcrTape&)> call)
{
    std::weak_ptr<TDemoEcrTape> weak = weak_from_this();
    auto run = [weak, call = std::move(call)] {
        if (auto tape = weak.lock())
            call(*tape);
    };
    // Entries keep their order: a post never overtakes an earlier one, so
    // even in the main thread the entry is queued when a dispatcher exists.
    if (rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull())
        dispatcher->Post(std::move(run));
    else
        run();
}

void TDemoEcrTape::AddEntry(std::string text)
{
    {
        std::lock_guard guard(mutex_);
        lastIndex_ = lastIndex_ >= kRingSize - 1 ? 0 : lastIndex_ + 1;
        ring_[static_cast<std::size_t>(lastIndex_)] = text;
        if (ringCount_ < kRingSize)
            ++ringCount_;
    }
    PostToMain([text = std::move(text)](TDemoEcrTape& tape) { tape.AppendToTape(text); });
}

void TDemoEcrTape::PostCash(rtl::Currency cashInDrawer)
{
    PostToMain([caption = FormatDemoCashText(cashInDrawer)](TDemoEcrTape& tape) { tape.ApplyCaption(caption); });
}

void TDemoEcrTape::AppendToTape(const std::string& entry)
{
    std::vector<std::string> lines = SplitTapeEntry(entry);
    std::function<void(const std::vector<std::string>&)> handler;
    {
        std::lock_guard guard(mutex_);
        tape_.insert(tape_.end(), lines.begin(), lines.end());
        handler = onAppended_;
    }
    if (handler)
        handler(lines);
}

void TDemoEcrTape::ApplyCaption(const std::string& caption)
{
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard guard(mutex_);
        caption_ = caption;
        handler = onCaption_;
    }
    if (handler)
        handler(caption);
}

std::vector<std::string> TDemoEcrTape::TapeLines() const
{
    std::lock_guard guard(mutex_);
    return tape_;
}

void TDemoEcrTape::ClearTape()
{
    std::lock_guard guard(mutex_);
    tape_.clear();
}

std::string TDemoEcrTape::Caption() const
{
    std::lock_guard guard(mutex_);
    return caption_;
}

void TDemoEcrTape::SetOnAppended(std::function<void(const std::vector<std::string>&)> handler)
{
    std::lock_guard guard(mutex_);
    onAppended_ = std::move(handler);
}

void TDemoEcrTape::SetOnCaption(std::function<void(const std::string&)> handler)
{
    std::lock_guard guard(mutex_);
    onCaption_ = std::move(handler);
}

std::vector<std::string> TDemoEcrTape::RingEntries() const
{
    std::lock_guard guard(mutex_);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(ringCount_));
    // The oldest entry sits right after the last one once the ring is full.
    const int first = ringCount_ < kRingSize ? 0 : (lastIndex_ + 1) % kRingSize;
    for (int i = 0; i < ringCount_; ++i)
        out.push_back(ring_[static_cast<std::size_t>((first + i) % kRingSize)]);
    return out;
}

int TDemoEcrTape::LastRingIndex() const
{
    std::lock_guard guard(mutex_);
    return lastIndex_;
}

std::string FormatDemoCashText(rtl::Currency cash)
{
    const rtl::FormatSettings settings = PointFormatSettings();
    return "ККМ [" + rtl::CurrToStrF(cash, rtl::FloatFormat::Currency, settings.currencyDecimals, settings) + "]";
}

std::vector<std::string> SplitTapeEntry(const std::string& entry)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = entry.find('\n', start);
        std::size_t end = lf == std::string::npos ? entry.size() : lf;
        if (end > start && entry[end - 1] == '\r')
            --end;
        lines.push_back(entry.substr(start, end - start));
        if (lf == std::string::npos)
            break;
        start = lf + 1;
    }
    return lines;
}

DemoEcrView* SetDemoEcrView(DemoEcrView* view)
{
    return g_view.exchange(view);
}

DemoEcrView* CurrentDemoEcrView()
{
    return g_view.load();
}

void OpenDemoEcrWindow(const std::shared_ptr<TDemoEcrTape>& tape)
{
    if (g_view.load() == nullptr)
        return;
    RunInMain([tape] {
        if (DemoEcrView* view = g_view.load())
            view->Open(tape);
    });
}

void CloseDemoEcrWindow(const TDemoEcrTape* tape)
{
    if (g_view.load() == nullptr)
        return;
    RunInMain([tape] {
        if (DemoEcrView* view = g_view.load())
            view->Close(tape);
    });
}

void ShowDemoEcrForm(bool minimized)
{
    RunInMain([minimized] {
        if (DemoEcrView* view = g_view.load())
            view->Show(minimized);
    });
}

}  // namespace devices
