/*
 * Keeps the window's state as times and flags, with the current time passed in by the caller.
 * Begin must come first: without it, or after End, the other methods here do nothing. Changed
 * fires only while the window is shown, and once more when End takes a shown one away.
 */
#include "core/link/connection_status.h"

namespace core {

void TConnectionStatus::Begin(std::int64_t nowMs, const std::string& firstLine)
{
    begun_ = nowMs;
    rangeStart_ = rangeEnd_ = position_ = nowMs;
    active_ = true;
    shown_ = false;
    waiting_ = false;
    cancelled_ = false;
    lines_ = {firstLine};
}

void TConnectionStatus::StartWaiting(std::int64_t nowMs, std::int64_t endMs)
{
    if (!active_) return;
    rangeStart_ = nowMs;
    rangeEnd_ = endMs < nowMs ? nowMs : endMs;
    position_ = nowMs;
    waiting_ = true;
    Tick(nowMs);
}

void TConnectionStatus::EndWaiting()
{
    if (!active_) return;
    waiting_ = false;
    if (shown_) Notify();
}

void TConnectionStatus::Tick(std::int64_t nowMs)
{
    if (!active_) return;
    if (waiting_) position_ = nowMs < rangeEnd_ ? nowMs : rangeEnd_;
    // Strictly more: begun at 1000, the window shows from 1501 on.
    if (!shown_ && nowMs - begun_ > kShowAfterMs) shown_ = true;
    if (shown_) Notify();
}

void TConnectionStatus::ShowNow()
{
    if (!active_) return;
    shown_ = true;
    Notify();
}

void TConnectionStatus::AddLine(const std::string& text)
{
    if (!active_) return;
    lines_.push_back(text);
    if (shown_) Notify();
}

void TConnectionStatus::End()
{
    if (!active_) return;
    // Kept before the flags are cleared, since Notify must follow the change.
    const bool wasShown = shown_;
    active_ = shown_ = waiting_ = false;
    lines_.clear();
    if (wasShown) Notify();
}

}  // namespace core
