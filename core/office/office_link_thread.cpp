// The office link's worker thread over the network (see the header).
#include "core/office/office_link_thread.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/time/timeutil.h"
#include "core/channels/com_port.h"
#include "core/channels/modem_connection.h"
#include "core/channels/ras_manager.h"
#include "core/channels/pipe_channel.h"
#include "core/channels/tcp_channel.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/office_session.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

const char* const kReasons[] = {"запроса пользователя", "расписания", "наличия файлов для передачи"};
constexpr const char* kLastSessionTime = "LastSessionTime";

}  // namespace

std::unique_ptr<TTimeScheduler> ReadLinkSchedule(const std::string& dataDir)
{
    std::string path = dataDir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += "LinkSched.ini";
    if (!os::FileExists(path)) return nullptr;
    try {
        TTimeSchedule schedule;
        schedule.LoadFromFile(path);
        return std::make_unique<TTimeScheduler>(std::move(schedule));
    } catch (const rtl::Exception& e) {
        Log(1, "APP", std::string("Расписание сеансов связи LinkSched.ini не прочитано: ") + e.what());
        return nullptr;
    }
}

bool ScheduledSessionDue(const TTimeScheduler* schedule, bool sessionsMayStart, rtl::TDateTime lastSuccess,
                         rtl::TDateTime lastStart, rtl::TDateTime now)
{
    return schedule && sessionsMayStart && schedule->ItIsActionTime(lastSuccess, now) &&
           timeutil::LongDuration(now, lastStart) > 30;
}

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

void TOfficeLinkThread::SetSchedule(std::unique_ptr<TTimeScheduler> schedule)
{
    schedule_ = std::move(schedule);
}

void TOfficeLinkThread::Start()
{
    if (settings_.modemLink) {
        comPort_ = MakeModemPort(settings_.modem);
        try {
            linkReady_ = OpenModemPort(*comPort_, settings_.modem, settings_.modemPort, settings_.modemSpeed,
                                       modemSleep_);
        } catch (...) {
            linkReady_ = false;
            comPort_.reset();
            throw;
        }
        modem_ = std::make_unique<TModemControl>(*comPort_, settings_.modem);
        if (modemSleep_) modem_->SetSleep(modemSleep_);
    } else if (!settings_.pipeName.empty()) {
        pipe_ = std::make_unique<TServerPipe>();
        pipe_->Open(settings_.pipeName, false, false);
    } else {
        server_ = std::make_unique<TServerSocket>();
        port_ = server_->Open(settings_.listenPort, 5, settings_.bindAddress);
    }
    if (!settings_.modemLink && !settings_.serverHost.empty()) InitDefaultRasService();
    terminated_ = false;
    if (!settings_.sessionTimeKey.empty()) {
        os::TRegistry registry;
        if (registry.OpenKeyReadOnly(settings_.sessionTimeKey) && registry.ValueExists(kLastSessionTime)) {
            try {
                std::lock_guard<std::mutex> guard(lock_);
                lastSession_ = rtl::TDateTime(registry.ReadFloat(kLastSessionTime));
            } catch (const std::exception&) {
            }
        }
    }
    lastStart_ = Now();
    mayStart_ = OutgoingLinkConfigured();
    // The session's end runs its hooks in the main thread and waits for
    // them there: the stops below keep that thread serving while they wait.
    thread_.Start([this] { Execute(); });
}

void TOfficeLinkThread::Stop()
{
    terminated_ = true;
    thread_.Join();
    if (server_) server_->Close();
    if (pipe_) pipe_->Close();
    if (comPort_) comPort_->Close();
}

bool TOfficeLinkThread::WaitStopped(int waitMs)
{
    terminated_ = true;
    if (!thread_.WaitFinished(std::max(waitMs, 0))) return false;
    Stop();
    return true;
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
            if (modem_ && !ModemReady()) continue;
            if (sendRequested_) {
                sendRequested_ = false;
                mayStart_ = false;
                SendData();
                continue;
            }
            if (peerLink_ && !peerLink_->peers.empty()) InitiatePeerLink();
            // While a dialled neighbour is awaited no session starts here.
            mayStart_ = currentPeer_ == 0 && OutgoingLinkConfigured();
            std::unique_ptr<TComChannel> channel;
            if (WaitForCall(180, channel))
                LinkSession(channel ? *channel
                            : pipe_ ? static_cast<TComChannel&>(*pipe_)
                                    : static_cast<TComChannel&>(*comPort_));
            // A neighbour that did not answer the dial within the wait is
            // called again at a later pass, not taken for the next call.
            currentPeer_ = 0;
        } catch (const std::exception&) {
            mayStart_ = linkReady_.load();
        }
    }
}

bool TOfficeLinkThread::WaitForCall(int seconds, std::unique_ptr<TComChannel>& channel)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!terminated_ && !sendRequested_) {
        if (modem_) {
            // The call is on the modem's own port.
            if (modem_->CarrierDetected()) return true;
            if (!modem_->ModemTurnedOn()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        } else if (pipe_) {
            if (pipe_->connect()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        } else {
            std::unique_ptr<TTcpSocket> accepted = server_->AcceptChannel(250);
            if (accepted) {
                channel = std::move(accepted);
                return true;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!sendRequested_ && ScheduledSessionDue(schedule_.get(), mayStart_, LastSessionTime(), lastStart_, Now())) {
            reason_ = 1;
            sendRequested_ = true;
            return false;
        }
    }
    return false;
}

void TOfficeLinkThread::InitDefaultRasService()
{
    if (!dialUp_) dialUp_ = std::make_shared<TCommandDialUp>();
    ras_ = std::make_unique<TRasManager>(dialUp_);
    dialUpEntry_ = settings_.dialUpEntry;
    if (!dialUpEntry_.empty()) return;
    // The entry the system dials for the Internet by default, else the
    // first of the table.
    os::TRegistry registry(os::RegRoot::LocalMachine);
    if (registry.OpenKeyReadOnly("Software\\Microsoft\\RAS AutoDial\\Default") &&
        registry.ValueExists("DefaultInternet"))
        dialUpEntry_ = registry.ReadString("DefaultInternet");
    if (ras_->IndexOf(dialUpEntry_) < 0) dialUpEntry_ = ras_->GetCount() > 0 ? ras_->GetName(0) : std::string();
}

void TOfficeLinkThread::CheckDialInternet()
{
    if (!ras_ || dialUpEntry_.empty()) return;
    const std::int32_t index = ras_->IndexOf(dialUpEntry_);
    if (index < 0 || ras_->GetConnected(index)) return;
    MdmLog(2, "Установка связи с " + dialUpEntry_);
    std::int32_t code = 0;
    // The session is tried whether or not the line came up: the office may
    // be reachable another way.
    if (ras_->SyncConnect(index, code))
        MdmLog(2, "Связь установлена");
    else
        MdmLog(2, rtl::Format("Ошибка %d при подключении удаленного доступа: %s", {code, DialUpErrorText(code)}));
}

bool TOfficeLinkThread::ModemReady()
{
    if (modem_->InitModem()) {
        linkReady_ = true;
        return true;
    }
    linkReady_ = false;
    mayStart_ = false;
    // Tried again after about ten seconds, sooner when a call comes in.
    for (int i = 0; i < 40 && !terminated_ && !modem_->CarrierDetected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return false;
}

bool TOfficeLinkThread::CarrierLost()
{
    if (!modem_) return false;
    return settings_.modem.type == 3 ? !modem_->ModemTurnedOn() : !modem_->CarrierDetected();
}

bool TOfficeLinkThread::PeerHasWork(std::int32_t peer) const
{
    // Something to send: the first file there, unless another program
    // holds it.
    for (const os::FileInfo& info : os::ListFolder(folders_.FolderOfKind(ekUser, false, peer), "*")) {
        if (info.isDir) continue;
        try {
            os::TFileStream file(folders_.FolderOfKind(ekUser, false, peer) + "/" + info.name,
                                 os::fmOpenRead | os::fmShareExclusive);
            return true;
        } catch (const rtl::Exception&) {
        }
        break;
    }
    // Something to finish: a part file of a reception from it.
    for (const os::FileInfo& info : os::ListFolder(folders_.FolderOfKind(ekUser, true, peer), "*.dnl"))
        if (!info.isDir) return true;
    return false;
}

void TOfficeLinkThread::InitiatePeerLink()
{
    for (const TPeerStation& peer : peerLink_->peers) {
        if (terminated_) break;
        try {
            if (!PeerHasWork(peer.number)) continue;
            std::string address = rtl::text::Trim(peer.address);
            if (address.rfind("\\\\", 0) == 0) {
                // A computer name of the Windows network: its named pipe does
                // not exist here.
                Logf("PL", "Объект %d: связь через именованный канал %s не поддерживается", {peer.number, address});
                continue;
            }
            if (modem_) {
                // The neighbour's telephone number; the wait for the
                // carrier runs the session with it.
                const std::string dial = "ATD" + address + "\r";
                comPort_->Write(dial.data(), static_cast<std::int32_t>(dial.size()), 1000);
                currentPeer_ = peer.number;
                return;
            }
            if (address.size() >= 4 && rtl::text::Lower(address.substr(0, 4)) == "tcp:")
                address = rtl::text::Trim(address.substr(4));
            TClientSocket socket;
            currentPeer_ = peer.number;
            socket.connect(address, settings_.peerPort, settings_.peerConnectTimeoutMs, [this] {
                if (terminated_) throw rtl::EAbort();
            });
            LinkSession(socket);
        } catch (const std::exception&) {
            // An unreachable neighbour is tried again at the next pass.
        }
        currentPeer_ = 0;
    }
}

void TOfficeLinkThread::SendData()
{
    MdmLog(1, std::string("Инициация сеанса связи ввиду ") + kReasons[reason_ % 3]);
    sending_ = true;
    cancel_ = false;
    try {
        if (modem_) {
            auto waitCarrier = [this](int seconds) {
                for (int i = 0; i < seconds * 20; ++i) {
                    if (modem_->CarrierDetected()) return true;
                    if (terminated_ || cancel_) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                return modem_->CarrierDetected();
            };
            auto session = [this] {
                // The modem's own answer to the dial ("CONNECT ...") is no
                // part of the session.
                char c;
                while (comPort_->Read(&c, 1, 100) == 1) {
                }
                return LinkSession(*comPort_);
            };
            modem_->SendDataThroughModem(waitCarrier, session, [this] { return terminated_ || cancel_; });
        } else {
            CheckDialInternet();
            TClientSocket socket;
            socket.connect(settings_.serverHost, settings_.serverPort, settings_.connectTimeoutMs, [this] {
                if (terminated_ || cancel_) throw rtl::EAbort();
            });
            LinkSession(socket);
        }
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
    lastStart_ = Now();
    mayStart_ = false;
    const std::int32_t peer = currentPeer_;
    {
        std::lock_guard<std::mutex> guard(lock_);
        info_.session = ++sessions_;
        info_.peer = peer;
        info_.inboundDir = peer ? folders_.FolderOfKind(ekUser, true, peer) : folders_.UserInboundDirName();
        info_.outboundDir = peer ? folders_.FolderOfKind(ekUser, false, peer) : folders_.UserOutboundDirName();
        info_.failed = false;
        info_.failReason.clear();
    }
    inSession_ = true;
    std::string failReason;
    Notify(OnBeforeSession);
    bool ok = false;
    if (peer) {
        ok = PeerSession(channel);
    } else {
        TSecureModemConnection connection(&channel);
        TOfficeSession session(connection, folders_, keys_, station_);
        session.SetPeerLink(peerLink_.get());
        // A forwarded office call goes on to the office link port there.
        session.SetTunnel(&channel, {}, settings_.listenPort ? settings_.listenPort : 4321);
        session.SetOnCheckTerm([this] {
            if (terminated_ || CarrierLost()) {
                MdmLog(1, "Сеанс связи окончен неудачно (Связь прервана)");
                throw rtl::EAbort();
            }
        });
        ok = session.Run();
        failReason = session.FailReason();
    }
    if (ok) {
        SetLastSessionTime(Now());
        lastStart_ = rtl::TDateTime();
    } else {
        {
            std::lock_guard<std::mutex> guard(lock_);
            info_.failed = true;
            info_.failReason = failReason;
        }
        Notify(OnSessionFailed);
    }
    try {
        if (&channel == pipe_.get())
            pipe_->Disconnect();  // the pipe stays for the next call
        else if (!modem_)
            channel.Close();
        else if (modem_->CarrierDetected())
            modem_->HangUp();
    } catch (const std::exception& e) {
        MdmLog(3, std::string("Ошибка при HANGUP: ") + e.what());
    }
    inSession_ = false;
    try {
        station_.AfterSession(peer, ok);
    } catch (const std::exception& e) {
        Log(1, "APP", std::string("Ошибка после сеанса связи: ") + e.what());
    }
    Notify(OnAfterSession);
    return ok;
}

bool TOfficeLinkThread::PeerSession(TComChannel& channel)
{
    std::string password;
    for (const TPeerStation& p : peerLink_->peers)
        if (p.number == currentPeer_) password = p.password.empty() ? peerLink_->password : p.password;
    TSecureModemConnection connection(&channel);
    connection.SetOnCheckTerm([this] {
        if (terminated_ || CarrierLost()) {
            MdmLog(1, "Сеанс связи окончен неудачно (Связь прервана)");
            throw rtl::EAbort();
        }
    });
    MdmLog(1, "Связь установлена");
    bool ok = false;
    try {
        const std::int32_t peer = currentPeer_;
        RunPeerSession(connection, folders_, station_.RudID(), peer, password,
                       [this, peer] { station_.PeerSessionStarted(peer); });
        ok = true;
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        MdmLog(1, std::string("Сеанс связи окончен неудачно ввиду ошибки: ") + e.what());
    }
    connection.SetOnCheckTerm({});
    MdmLog(1, ok ? "Сеанс связи проведен успешно" : "Сенс связи закончен неудачно");
    return ok;
}

void TOfficeLinkThread::SetLastSessionTime(rtl::TDateTime time)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        lastSession_ = time;
    }
    if (settings_.sessionTimeKey.empty()) return;
    try {
        os::TRegistry registry;
        if (registry.OpenKey(settings_.sessionTimeKey, true)) registry.WriteFloat(kLastSessionTime, time.Value());
    } catch (const std::exception&) {
    }
}

}  // namespace core
