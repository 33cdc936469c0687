// Multiplexer channels as serial ports (see the header).
#include "devices/serial/vexa_port.h"

#include "core/base/system/cmdline.h"
#include "devices/serial/vexa_thread.h"
#include "platform/rtl/format.h"

namespace serial {

// Forwards port operations to the polling thread the port is attached to, passing the port or its
// channel address along. Open attaches through TVexa4Thread::AttachPortToThread, which leads to
// thread_ being set, and Close detaches and clears it. Transfers, access locking, purging and
// counter calls first pass EnsureAttached, while Init and NoteParamsChanged quietly do nothing
// without a thread.
TVexa4Port::TVexa4Port() = default;

TVexa4Port::~TVexa4Port()
{
    // Detaching here keeps the channel's port list from holding a pointer to a destroyed port;
    // without a thread the call does nothing.
    TVexa4Port::Close();
}

std::string TVexa4Port::Endpoint() const
{
    return "COM" + std::to_string(ComNumber() + 1) + "/" + std::to_string(channelNumber_);
}

bool TVexa4Port::IsOpened() const
{
    return thread_ && thread_->IsComOpened();
}

void TVexa4Port::Close()
{
    TVexa4Thread::RemovePort(*this);
}

void TVexa4Port::EnsureAttached()
{
    if (!IsOpened())
        RaiseException(core::kChErrNotOpened);
}

std::int32_t TVexa4Port::Read(void* buffer, std::int32_t count, std::int32_t timeout)
{
    EnsureAttached();
    // Here -1 means the port's own total read time-out; a total of 0 becomes -1 again, which
    // PortRead takes as no time limit.
    if (timeout == -1)
        timeout = ReadTotalTimeout() == 0 ? -1 : ReadTotalTimeout();
    return thread_->PortRead(*this, buffer, count, timeout);
}

std::int32_t TVexa4Port::Write(const void* buffer, std::int32_t count, std::int32_t timeout)
{
    EnsureAttached();
    return thread_->PortWrite(*this, buffer, count, timeout);
}

void TVexa4Port::AcquireAccess(bool purge)
{
    EnsureAttached();
    thread_->PortAcquireAccess(*this, purge);
}

void TVexa4Port::ReleaseAccess()
{
    EnsureAttached();
    thread_->PortReleaseAccess(*this);
}

void TVexa4Port::Open(std::int32_t comNumber)
{
    // A port sits on one thread at a time: attaching again without Close would leave its pointer
    // in the old channel's list.
    if (thread_)
        Close();
    SetComNumber(comNumber);
    TVexa4Thread::AttachPortToThread(*this, comNumber);
}

void TVexa4Port::Init()
{
    if (thread_)
        thread_->UpdateParams(*this);
}

std::int32_t TVexa4Port::ReadImmediate(void* buffer, std::int32_t count)
{
    EnsureAttached();
    return thread_->PortRead(*this, buffer, count, 0);
}

void TVexa4Port::PurgeComm()
{
    EnsureAttached();
    thread_->PortPurge(*this);
}

void TVexa4Port::NoteParamsChanged()
{
    if (IsOpened())
        thread_->UpdateParams(*this);
}

std::int32_t TVexa4Port::ReadImpulseCounter()
{
    EnsureAttached();
    return thread_->ChannelReadImpulseCounter(ChannelAddress());
}

void TVexa4Port::ClearImpulseCounter()
{
    EnsureAttached();
    thread_->ChannelClearImpulseCounter(ChannelAddress());
}

std::int32_t TVexa4Port::HardwareVersion()
{
    EnsureAttached();
    return thread_->GetChannelVersion(ChannelAddress());
}

TVexa7Port::TVexa7Port()
{
    std::int32_t timeout = 50;
    // A non-numeric, zero or negative value leaves the default in place.
    if (rtl::TryStrToInt(core::GetParamStrValue("cert", "50"), timeout) && timeout > 0)
        rcvTimeout_ = timeout;
}

std::string TVexa7Port::Endpoint() const
{
    return host_ + ":" + std::to_string(tcpPort_) + "/" + std::to_string(GetChannelNumber());
}

void TVexa7Port::Open(std::int32_t comNumber)
{
    if (Thread())
        Close();
    SetComNumber(comNumber);
    TVexa4Thread::AttachPortToThread(*this, comNumber);
}

}  // namespace serial
