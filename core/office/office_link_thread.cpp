// The office link's worker thread over the network (see the header).
#include "core/office/office_link_thread.h"

#include <chrono>

#include "core/channels/modem_connection.h"
#include "core/channels/tcp_channel.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/office_session.h"
#include "platform/rtl/exceptions.h"

namespace core {

namespace {

const char* const kReasons[] = {"запроса пользователя", "расписания", "наличия файлов для передачи"};

}  // namespace

TOfficeLinkThread::TOfficeLinkThread(TOfficeLinkSettings settings, const TExchangeFolders& folders,
                                     TOfficeKeyStore& keys, IOfficeStation& station)
    : settings_(std::move(settings)), folders_(folders), keys_(keys), station_(station)
{
}

TOfficeLinkThread::~TOfficeLinkThread()
{
    Stop();
}

void TOfficeLinkThread::SetPeerLink(const TPeerLinkConfig& config)
{
    peerLink_ = std::make_unique<TPeerLinkConfig>(config);
}

void TOfficeLinkThread::Start()
{
    server_ = std::make_unique<TServerSocket>();
    port_ = server_->Open(settings_.listenPort, 5, settings_.bindAddress);
    terminated_ = false;
    mayStart_ = OutgoingLinkConfigured();
    thread_ = std::thread([this] { Execute(); });
}

void TOfficeLinkThread::Stop()
{
    terminated_ = true;
    if (thread_.joinable()) thread_.join();
    if (server_) server_->Close();
}

std::uint8_t TOfficeLinkThread::LinkState() const
{
    if (!linkReady_) return 1;
    if (inSession_) return 2;
    if (sending_) return 3;
    return 0;
}

void TOfficeLinkThread::RequestToSendData()
{
    if (sending_ || sendRequested_) return;
    reason_ = 0;
    sendRequested_ = true;
}

void TOfficeLinkThread::CheckSendDataFromOutbox(int station)
{
    if (sendRequested_ || !mayStart_ || !folders_.ThereIsFilesToSend(station)) return;
    reason_ = 2;
    sendRequested_ = true;
}

TLinkSessionInfo TOfficeLinkThread::GetSessionInfo() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return info_;
}

rtl::TDateTime TOfficeLinkThread::LastSessionTime() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return lastSession_;
}

void TOfficeLinkThread::Notify(const std::function<void(const TLinkSessionInfo&)>& event)
{
    if (!event) return;
    try {
        event(GetSessionInfo());
    } catch (...) {
    }
}

void TOfficeLinkThread::Execute()
{
    while (!terminated_) {
        try {
            if (sendRequested_) {
                sendRequested_ = false;
                mayStart_ = false;
                SendData();
                continue;
            }
            mayStart_ = OutgoingLinkConfigured();
            std::unique_ptr<TComChannel> channel;
            if (WaitForCall(180, channel)) LinkSession(*channel);
        } catch (const std::exception&) {
            mayStart_ = linkReady_.load();
        }
    }
}

bool TOfficeLinkThread::WaitForCall(int seconds, std::unique_ptr<TComChannel>& channel)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!terminated_ && !sendRequested_) {
        std::unique_ptr<TTcpSocket> accepted = server_->AcceptChannel(250);
        if (accepted) {
            channel = std::move(accepted);
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return false;
}

void TOfficeLinkThread::SendData()
{
    MdmLog(1, std::string("Инициация сеанса связи ввиду ") + kReasons[reason_ % 3]);
    sending_ = true;
    cancel_ = false;
    try {
        TClientSocket socket;
        socket.connect(settings_.serverHost, settings_.serverPort, settings_.connectTimeoutMs, [this] {
            if (terminated_ || cancel_) throw rtl::EAbort();
        });
        LinkSession(socket);
    } catch (...) {
        sending_ = false;
        cancel_ = false;
        sendRequested_ = false;
        mayStart_ = OutgoingLinkConfigured();
        throw;
    }
    sending_ = false;
    cancel_ = false;
    sendRequested_ = false;
    mayStart_ = OutgoingLinkConfigured();
}

bool TOfficeLinkThread::LinkSession(TComChannel& channel)
{
    mayStart_ = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        info_.session = ++sessions_;
        info_.peer = 0;
        info_.inboundDir = folders_.UserInboundDirName();
        info_.outboundDir = folders_.UserOutboundDirName();
        info_.failed = false;
    }
    inSession_ = true;
    Notify(OnBeforeSession);
    bool ok = false;
    {
        TSecureModemConnection connection(&channel);
        TOfficeSession session(connection, folders_, keys_, station_);
        session.SetPeerLink(peerLink_.get());
        // A forwarded office call goes on to the office link port there.
        session.SetTunnel(&channel, {}, settings_.listenPort ? settings_.listenPort : 4321);
        session.SetOnCheckTerm([this] {
            if (terminated_) {
                MdmLog(1, "Сеанс связи окончен неудачно (Связь прервана)");
                throw rtl::EAbort();
            }
        });
        ok = session.Run();
    }
    if (ok) {
        std::lock_guard<std::mutex> guard(lock_);
        lastSession_ = rtl::Now();
    } else {
        {
            std::lock_guard<std::mutex> guard(lock_);
            info_.failed = true;
        }
        Notify(OnSessionFailed);
    }
    try {
        channel.Close();
    } catch (const std::exception& e) {
        MdmLog(3, std::string("Ошибка при HANGUP: ") + e.what());
    }
    inSession_ = false;
    Notify(OnAfterSession);
    return ok;
}

}  // namespace core
