// The LonTalk adapter driver base; see the header.
#include "devices/pumps/lon_adapter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <thread>

#include "core/base/convert/byte_dump.h"
#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "platform/rtl/format.h"

namespace pumps {

namespace {

// Found by position, code + 3: code -3 is entry 0 and code 10 is entry 13. An entry added or moved
// must go with the range check in AdapterErrorText.
constexpr const char* kAdapterTexts[] = {
    "Ошибка соединения с устройством",        // -3
    "Нет лицензии",                          // -2
    "Ошибка открытия доступа к устройству",   // -1
    "Операция выполнена успешно",             // 0
    "Устройство не найдено",                  // 1
    "Доступ к устройству уже открыт",         // 2
    "Доступ к устройству не открыт",          // 3
    "Ошибка устройства",                      // 4
    "Неверный код устройства",                // 5
    "Нет сообщений в буфере",                 // 6
    "Буфер переполнен",                       // 7
    "Нет ресурсов/устройство занято",         // 8
    "Неправильный размер буфера",             // 9
    "Устройство недоступно",                  // 10
};

// Found by position, code - 33, in the same way: code 42 is entry 9. AdapterResultText checks the
// range 33 to 44.
constexpr const char* kResultTexts[] = {
    "Устройство недоступно",          // 33
    "Операция выполнена успешно",     // 34
    "Устройство не обнаружено",       // 35
    "Доступ к драйверу не открыт",    // 36
    "Драйвер не проинициализирован",  // 37
    "Драйвер не сброшен",             // 38
    "Ошибка драйвера",                // 39
    "Нет ответа от устройства",       // 40
    "Ошибка при сбросе драйвера",     // 41
    "Время ожидания истекло",         // 42
    "Получена входящая команда",      // 43
    "Внутренняя ошибка",              // 44
};

// ReadMsg returns a status and no byte count, so UnpackLonMessage is given this whole size too.
constexpr int kReadBufferSize = 244;
// Messages no Receive has asked for are kept up to this number; beyond it the oldest are dropped.
constexpr std::size_t kMaxIncoming = 1024;
// A library that keeps giving frames must not hold one pass forever.
constexpr int kMaxFramesPerPass = 4096;

std::mutex g_classLock;
std::vector<std::pair<std::string, TAdapterFactory>>& Classes()
{
    // A local static is built on first use, so classes can be registered from other files' static
    // initialisers whatever their order. Callers hold g_classLock.
    static std::vector<std::pair<std::string, TAdapterFactory>> classes;
    return classes;
}

// Bytes 01 and A2 give "01 A2"; a count of 0 gives an empty string.
std::string HexBytes(const std::uint8_t* bytes, int count)
{
    std::string text;
    char buf[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i > 0) text += ' ';
        text += buf;
    }
    return text;
}

std::string_view NodeModeName(int mode)
{
    switch (mode) {
        case 0:
            return "APPL_OFFLINE";
        case 1:
            return "APPL_ONLINE";
        case 2:
            return "APPL_RESET";
        case 3:
            return "CHANGE_STATE";
        default:
            return "?";
    }
}

std::string_view NodeStateName(int state)
{
    switch (state) {
        case 2:
            return "APPL_UNCNFG";
        case 3:
            return "NO_APPL_UNCNFG";
        case 4:
            return "CNFG_ONLINE";
        case 6:
            return "CNFG_OFFLINE";
        default:
            return "?";
    }
}

}  // namespace

// ---- the thread

struct TLonRequest {
    enum Kind { Send, Receive };
    Kind kind = Send;
    // Guards done, withdrawn, result and the hand-over of data between the calling thread and the
    // pass.
    std::mutex lock;
    std::condition_variable signal;
    bool done = false;
    bool withdrawn = false;  // the caller gave up; nobody reads the result
    std::int32_t result = kLonNoEvent;
    // Set when the request is queued. A send gets it anew once its frame is written, so the
    // time-out in ProcessRequests then counts from the write.
    std::int64_t start = 0;  // monotonic ms
    std::int64_t timeout = 0;
    // send
    bool sent = false;
    TLonMessage message;
    // receive
    int sourceSubnet = 0;
    int sourceNode = 0;
    // The message code comes first, then the data bytes.
    std::vector<std::uint8_t> data;
};

// Callers queue requests and wait in Queue; passes, on the own thread or on the callers, make the
// library calls and finish the requests. Locks are taken in the order m_passLock, m_queueLock, the
// request's lock; taking them the other way round could deadlock.
class TPCLTAThread {
public:
    explicit TPCLTAThread(TPcltaDriver& driver) : m_driver(driver) {}
    ~TPCLTAThread() { Stop(); }

    void Start()
    {
        m_stop = false;
        // Without a thread the adapter is configured before Start returns. With one, Start returns
        // at once and Ready turns true later, requests being refused until then.
        if (m_driver.PassesOnCaller) {
            m_onCaller = true;
            Configure();
            return;
        }
        m_thread = std::thread([this] { Execute(); });
    }

    void Stop()
    {
        // May be called again: Close stops the thread and the destructor repeats it, finding
        // nothing to join and, in caller mode, empty lists. With a thread, Shutdown runs at the
        // end of Execute, before the join returns.
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        } else if (m_onCaller) {
            Shutdown();
        }
    }

    int Pending()
    {
        std::lock_guard<std::mutex> l(m_queueLock);
        return static_cast<int>(m_requests.size());
    }

    bool Ready()
    {
        std::lock_guard<std::mutex> l(m_queueLock);
        return !m_notReady;
    }

    std::int32_t Send(const TLonMessage& message)
    {
        auto r = std::make_shared<TLonRequest>();
        r->kind = TLonRequest::Send;
        r->message = message;
        r->timeout = m_driver.SendTimeoutMs;
        return Queue(r);
    }

    std::int32_t Receive(int subnet, int node, std::uint8_t* buffer, int capacity, int& length, int timeoutMs)
    {
        auto r = std::make_shared<TLonRequest>();
        r->kind = TLonRequest::Receive;
        r->sourceSubnet = subnet;
        r->sourceNode = node;
        r->timeout = std::max(timeoutMs, 0);
        const std::int32_t result = Queue(r);
        if (result == kLonDone) {
            std::lock_guard<std::mutex> l(r->lock);
            // A message longer than the caller's buffer is cut: 5 stored bytes with a capacity of
            // 3 give length 3. On any other result length is left as it was.
            length = std::min(static_cast<int>(r->data.size()), std::max(capacity, 0));
            std::copy_n(r->data.begin(), length, buffer);
        }
        return result;
    }

private:
    // Queues the request and waits for its end: at most its time-out and
    // one pass after it was queued, then it is withdrawn with 42, however
    // long a library call of the thread takes.
    std::int32_t Queue(const std::shared_ptr<TLonRequest>& r)
    {
        // Set before the request is in the list, since a pass may look at it as soon as it is
        // there.
        r->start = core::monotime::Millis();
        {
            std::lock_guard<std::mutex> l(m_queueLock);
            // Checked under the same lock as the push. Shutdown sets the flag and takes the list
            // under that lock, so a request is either refused here or finished there, and no
            // caller is left waiting.
            if (m_notReady) return kLonNotReady;
            m_requests.push_back(r);
        }
        // With a time-out of 500 and PassMs 10 the caller gives up once more than 510 ms have gone
        // by. The extra pass leaves ProcessRequests time to end the request first.
        const std::int64_t limit = r->start + r->timeout + m_driver.PassMs;
        std::unique_lock<std::mutex> l(r->lock);
        while (!r->done) {
            if (core::monotime::Millis() > limit) {
                // Only marked here, not taken out of m_requests: that is left to the passes. With
                // done set, a later Finish returns without touching the result.
                r->withdrawn = true;
                r->done = true;
                r->result = kLonTimeout;
                break;
            }
            if (m_onCaller) {
                // Pass may finish this very request, and Finish takes the same lock, so holding it
                // here would deadlock.
                l.unlock();
                Pass();
                l.lock();
                continue;
            }
            // The wait is bounded so that the limit above is checked even when no signal comes; a
            // wake-up without cause just goes round the loop again.
            r->signal.wait_for(l, std::chrono::milliseconds(std::max(m_driver.PassMs, 1)));
        }
        return r->result;
    }

    // Ends a request with its result unless its caller has given up.
    static void Finish(TLonRequest& r, std::int32_t result)
    {
        std::lock_guard<std::mutex> l(r.lock);
        // The first result stands; a completion arriving after a time-out changes nothing.
        if (r.done) return;
        r.done = true;
        r.result = result;
        r.signal.notify_all();
    }

    static bool Withdrawn(TLonRequest& r)
    {
        std::lock_guard<std::mutex> l(r.lock);
        return r.withdrawn;
    }

    void Execute()
    {
        Configure();
        while (!m_stop) {
            Pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(m_driver.PassMs, 1)));
        }
        Shutdown();
    }

    // The adapter's node reset and configured; requests are taken after.
    void Configure()
    {
        // Keeps callers' passes from mixing their own reads and writes into the configuration
        // dialogue.
        std::lock_guard<std::mutex> pass(m_passLock);
        try {
            Initialize();
            std::lock_guard<std::mutex> l(m_queueLock);
            // The waits inside Initialize also end, without an exception, when m_stop is set.
            // Returning from it is then no sign of a configured adapter, and the flag has to stay
            // set.
            if (!m_stop) m_notReady = false;
        } catch (const std::exception& e) {
            // After a failure m_notReady stays true: passes go on, but Queue refuses each request
            // with kLonNotReady until the driver is closed and opened again.
            core::Log(core::kLogLevelFullLog, "LON", e.what());
        }
    }

    // One pass: the frames the adapter delivered, then the requests.
    void Pass()
    {
        // With PassesOnCaller several callers may be waiting at once; this lets one of them at a
        // time use the library.
        std::lock_guard<std::mutex> pass(m_passLock);
        try {
            ReadFrames();
            ProcessRequests();
        } catch (const std::exception& e) {
            // An exception leaving the thread's function would end the program, so it is logged
            // and the next pass tries again.
            core::Log(core::kLogLevelFullLog, "LON", e.what());
        }
    }

    void Shutdown()
    {
        std::deque<std::shared_ptr<TLonRequest>> requests;
        {
            std::lock_guard<std::mutex> l(m_queueLock);
            m_notReady = true;
            // The list is taken over under the lock and its requests are finished after it is
            // released; their callers then return with kLonNotReady.
            requests.swap(m_requests);
            m_incoming.clear();
        }
        for (auto& r : requests) Finish(*r, kLonNotReady);
    }

    void Raise(std::int32_t code, const std::string& text = {})
    {
        // Does not return. Without a text of its own the error carries the driver's ErrorText for
        // the code.
        throw core::EDriverError(text.empty() ? m_driver.ErrorText(code) : text, code);
    }

    void Initialize()
    {
        // The order matters: the node is set to APPL_UNCNFG, given its domain, set to CNFG_ONLINE
        // and reset once more. A step that throws leaves out all that follow, so a domain that
        // could not be written is not followed by going online.
        Reset();
        SetNodeMode(3, 2);
        UpdateDomain();
        SetNodeMode(3, 4);
        Reset();
    }

    void Reset()
    {
        for (int attempt = 1;; ++attempt) {
            try {
                ResetOnce();
                return;
            } catch (const core::EDriverError& e) {
                // Two failed attempts are logged and repeated, the third goes up to Configure.
                // Each attempt has its own ResetTimeoutMs, so the whole may take three times as
                // long. A stop ends the attempts early.
                if (attempt >= 3 || m_stop) throw;
                core::Log(core::kLogLevelLog, "LON", e.what());
            }
        }
    }

    void ResetOnce()
    {
        core::Log(core::kLogLevelFullLog, "LON", "reset...");
        const std::uint8_t frame[2] = {0x50, 0x00};
        const std::int32_t written = m_driver.WriteMsg(frame, 2);
        if (written != kLdvOk) Raise(written);
        const std::int64_t start = core::monotime::Millis();
        std::uint8_t buffer[kReadBufferSize];
        while (!m_stop) {
            if (core::monotime::Millis() - start > m_driver.ResetTimeoutMs) {
                Raise(kLonTimeout, "Вышло время ожидания подтверждения инициализации");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(m_driver.ResetPollMs));
            const std::int32_t read = m_driver.ReadMsg(buffer, kReadBufferSize);
            // An empty buffer and a busy adapter (8) only mean that the answer is not there yet;
            // other failures end this attempt.
            if (read == kLdvNoMessage || read == 8) continue;
            if (read != kLdvOk) Raise(read);
            // The answer to a reset starts with the same byte as the command. Other frames read
            // meanwhile are dropped, except that completion code 2 counts as a refused reset.
            if (buffer[0] == 0x50) break;
            TLonMessage m;
            if (UnpackLonMessage(buffer, kReadBufferSize, m) && m.Header.CompletionCode == 2) {
                Raise(kLonResetFailed, "Не удалось проиницализировать драйвер");
            }
        }
        core::Log(core::kLogLevelFullLog, "LON", "reset ok");
    }

    // A local network-management message and the adapter's answer.
    void Local(const std::uint8_t* data, int length)
    {
        const TLonMessage m =
            BuildLonMessage(data, length, kLonServiceRequest, 0, false, false, true, TLonSendAddress{});
        core::TDynBytes frame;
        PackLonMessage(m, frame);
        // A message to the adapter's own node carries no address at all.
        std::fill_n(frame.begin() + kLonAddressOffset, kLonAddressSize, std::uint8_t{0});
        const std::int32_t written = m_driver.WriteMsg(frame.data(), static_cast<std::int32_t>(frame.size()));
        if (written != kLdvOk) Raise(written);
        std::uint8_t buffer[kReadBufferSize];
        // Any result but kLdvOk counts as no answer yet. The first frame read ends the wait and
        // its contents are not looked at; a stop ends it too.
        while (!m_stop && m_driver.ReadMsg(buffer, kReadBufferSize) != kLdvOk) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(m_driver.PassMs, 1)));
        }
    }

    void SetNodeMode(int mode, int state)
    {
        core::Log(
            core::kLogLevelFullLog, "LON",
            "set node mode: [" + std::string(NodeModeName(mode)) + ", " + std::string(NodeStateName(state)) + "]");
        // SetNodeMode(3, 2) sends 6C 03 02 and is logged as [CHANGE_STATE, APPL_UNCNFG].
        const std::uint8_t data[3] = {0x6C, static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(state)};
        Local(data, 3);
    }

    void UpdateDomain()
    {
        core::Log(core::kLogLevelFullLog, "LON", "update domain: [" + DomainText(m_driver) + "]");
        // The layout is fixed: the domain id from offset 2, subnet at 8, node at 9, id length at
        // 10 and the key from 11. Offsets not filled stay 0.
        std::uint8_t data[17] = {0x63, 0};
        std::copy(m_driver.DomainId.begin(), m_driver.DomainId.end(), data + 2);
        data[8] = static_cast<std::uint8_t>(m_driver.Subnet);
        // The node number takes the low seven bits and the top bit is set when Clone is 0: node 5
        // gives 0x85 with Clone 0 and 0x05 with any other value.
        data[9] = static_cast<std::uint8_t>((m_driver.Node & 0x7F) | (m_driver.Clone == 0 ? 0x80 : 0));
        data[10] = m_driver.DomainLength;
        std::copy(m_driver.AuthKey.begin(), m_driver.AuthKey.end(), data + 11);
        Local(data, 17);
    }

public:
    static std::string DomainText(const TLtaDriver& d)
    {
        // The key is shown as a fixed row of asterisks, so neither its value nor its length gets
        // into the log.
        return "s: " + std::to_string(d.Subnet) + ", n: " + std::to_string(d.Node) +
               ", clone: " + std::to_string(d.Clone) +
               ", domain: " + HexBytes(d.DomainId.data(), std::min<int>(d.DomainLength, 6)) + ", key: ************";
    }

private:
    static bool FromNode(const TLonMessage& m, int subnet, int node)
    {
        // The source is kept in a different field for each address form. A message of any other
        // form belongs to no node and matches no request.
        if (m.Form == TLonAddressForm::Receive) {
            return m.ReceiveAddress.SourceSubnet == subnet && m.ReceiveAddress.SourceNode == node;
        }
        if (m.Form == TLonAddressForm::Response) {
            return m.ResponseAddress.SourceSubnet == subnet && m.ResponseAddress.SourceNode == node;
        }
        return false;
    }

    // Gives the oldest stored message from the request's node to it.
    bool TryReceive(TLonRequest& r)
    {
        // The caller must hold m_queueLock, as the search and the erase work on m_incoming.
        // Messages lie in order of arrival, so the first match is the oldest.
        for (auto it = m_incoming.begin(); it != m_incoming.end(); ++it) {
            if (!FromNode(*it, r.sourceSubnet, r.sourceNode)) continue;
            {
                std::lock_guard<std::mutex> l(r.lock);
                // The bytes must be copied before the erase below, which destroys the message. A
                // DataLength of 4 gives 5 bytes, the code included.
                r.data.assign(1, it->Code);
                r.data.insert(r.data.end(), it->Data.begin(), it->Data.begin() + it->Header.DataLength);
            }
            m_incoming.erase(it);
            Finish(r, kLonDone);
            return true;
        }
        return false;
    }

    void ReadFrames()
    {
        std::uint8_t buffer[kReadBufferSize];
        for (int i = 0; i < kMaxFramesPerPass && !m_stop; ++i) {
            // Any status but kLdvOk, an empty buffer or an error alike, ends the reading for this
            // pass; the requests are still processed.
            if (m_driver.ReadMsg(buffer, kReadBufferSize) != kLdvOk) return;
            TLonMessage m;
            if (!UnpackLonMessage(buffer, kReadBufferSize, m) || m.Header.Response) continue;
            std::lock_guard<std::mutex> l(m_queueLock);
            const int cc = m.Header.CompletionCode;
            // Completion codes 1 and 2 report the end of a send, as success or failure; 0 marks a
            // message from another node. With sends A and B both written, the first completion
            // ends A and the next one B.
            if (cc == 1 || cc == 2) {
                // The oldest send on its way is the one completed.
                for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
                    if ((*it)->kind != TLonRequest::Send || !(*it)->sent) continue;
                    Finish(**it, cc == 1 ? kLonDone : kLonNoEvent);
                    // The erase makes the iterator invalid, so the loop must be left at once; one
                    // completion ends one send.
                    m_requests.erase(it);
                    break;
                }
            } else if (cc == 0) {
                m_incoming.push_back(m);
                while (m_incoming.size() > kMaxIncoming) m_incoming.pop_front();
                // Requests are tried in the order they were queued, so when two callers wait for
                // the same node the earlier one gets the message. If nobody waits for it, it stays
                // in m_incoming for a later Receive.
                for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
                    if ((*it)->kind != TLonRequest::Receive || Withdrawn(**it)) continue;
                    if (TryReceive(**it)) {
                        m_requests.erase(it);
                        break;
                    }
                }
            }
        }
    }

    void ProcessRequests()
    {
        std::vector<std::shared_ptr<TLonRequest>> pending;
        {
            std::lock_guard<std::mutex> l(m_queueLock);
            // Works on a copy so that m_queueLock is free during the library calls and callers can
            // go on queueing. The shared pointers keep a request alive even after its caller has
            // gone.
            pending.assign(m_requests.begin(), m_requests.end());
        }
        for (const auto& r : pending) {
            bool remove = false;
            const std::int64_t now = core::monotime::Millis();
            if (r->kind == TLonRequest::Send && !r->sent) {
                // The caller gave up before the frame went out, so it is not sent at all.
                if (Withdrawn(*r)) {
                    remove = true;
                } else {
                    core::TDynBytes frame;
                    PackLonMessage(r->message, frame);
                    std::int32_t written;
                    // Results 7 (buffer full) and 8 (busy) are tried again at once. The counter
                    // reaches 100 after the hundredth write, so a frame is written at most 100
                    // times before the send fails with kLonWriteFailed.
                    int tries = 0;
                    do {
                        written = m_driver.WriteMsg(frame.data(), static_cast<std::int32_t>(frame.size()));
                    } while ((written == 7 || written == 8) && ++tries < 100 && !m_stop);
                    if (written == kLdvOk) {
                        // The request stays in m_requests: ReadFrames looks there for the send to
                        // complete, and the time-out now counts from this moment.
                        r->sent = true;
                        r->start = core::monotime::Millis();
                    } else {
                        Finish(*r, kLonWriteFailed);
                        remove = true;
                    }
                }
            } else if (r->kind == TLonRequest::Send) {
                // A withdrawn send stays until its completion or time-out,
                // so a late completion does not end the next send.
                if (now - r->start >= r->timeout) {
                    Finish(*r, kLonTimeout);
                    remove = true;
                }
            } else {
                std::lock_guard<std::mutex> l(m_queueLock);
                // Stored messages are looked at before the time-out. A Receive with time-out 0
                // therefore still gets a message already waiting and ends with kLonTimeout in the
                // same pass only when there is none.
                if (Withdrawn(*r)) {
                    remove = true;
                } else if (TryReceive(*r)) {
                    remove = true;
                } else if (now - r->start >= r->timeout) {
                    Finish(*r, kLonTimeout);
                    remove = true;
                }
            }
            if (remove) {
                // m_queueLock is not recursive; this works because the lock of the receive branch
                // above has been released at the end of its block.
                std::lock_guard<std::mutex> l(m_queueLock);
                m_requests.erase(std::remove(m_requests.begin(), m_requests.end(), r), m_requests.end());
            }
        }
    }

    // Held by reference, so the driver has to outlive the passes; its destructor stops them.
    TPcltaDriver& m_driver;
    std::thread m_thread;
    // Set by the closing thread and polled by every waiting loop of the passes, hence atomic.
    std::atomic<bool> m_stop{false};
    bool m_onCaller = false;  // no thread: the callers run the passes
    std::mutex m_passLock;    // held for a whole pass
    std::mutex m_queueLock;  // the lists; never held across a library call
    // Guarded by m_queueLock, as are the two lists below.
    bool m_notReady = true;
    std::deque<std::shared_ptr<TLonRequest>> m_requests;
    std::deque<TLonMessage> m_incoming;
};

// ---- TLtaDriver

void TLtaDriver::SetDestination(int subnet, int node, const std::vector<std::uint8_t>& key,
                                const std::vector<std::uint8_t>& domain, std::uint8_t clone)
{
    // The adapter learns these values only from UpdateDomain while it is being configured, so a
    // change made after Open takes effect at the next opening.
    Subnet = subnet;
    Node = node;
    Clone = clone;
    // A domain id longer than the array is cut, and a shorter one leaves zeros after it. The key
    // is treated the same way, but its length is not kept.
    DomainLength = static_cast<std::uint8_t>(std::min<std::size_t>(domain.size(), DomainId.size()));
    DomainId.fill(0);
    std::copy_n(domain.begin(), DomainLength, DomainId.begin());
    AuthKey.fill(0);
    std::copy_n(key.begin(), std::min(key.size(), AuthKey.size()), AuthKey.begin());
}

// ---- TPcltaDriver

TPcltaDriver::TPcltaDriver() = default;

TPcltaDriver::~TPcltaDriver()
{
    if (m_thread) m_thread->Stop();
}

std::string DomainLogText(const TLtaDriver& driver) { return TPCLTAThread::DomainText(driver); }

std::string AdapterResultText(std::int32_t code)
{
    if (code < 33 || code > 44) return {};
    return kResultTexts[code - 33];
}

std::string AdapterErrorText(std::int32_t code)
{
    if (code < -3 || code > 10) return {};
    return kAdapterTexts[code + 3];
}

std::string TPcltaDriver::StrError(std::int32_t code) const
{
    // The two ranges, -3 to 10 and 33 to 44, do not overlap, so the order of the look-ups does not
    // matter. A code outside both, such as 20, goes to the base class.
    std::string text = AdapterErrorText(code);
    if (text.empty()) text = AdapterResultText(code);
    return text.empty() ? TNirtDriver::StrError(code) : text;
}

std::string TPcltaDriver::ErrorText(std::int32_t code) const
{
    std::string text = AdapterErrorText(code);
    if (text.empty()) text = AdapterResultText(code);
    if (text.empty()) return {};
    std::string out = rtl::Format("Ошибка [%d]: \"%s\"", {code, text});
    // Only a failed open gets a hint, and only the first that fits: no driver type, a type other
    // than this class's, or no device name.
    if (code == kLdvOpenFailed) {
        if (DriverType.empty()) {
            out += " (не задано имя драйвера)";
        } else if (DriverType != TypeName()) {
            out += " (неверно задан тип драйвера)";
        } else if (DeviceName.empty()) {
            out += " (не задано имя устройства)";
        }
    }
    return out;
}

void TPcltaDriver::Open()
{
    std::lock_guard<std::recursive_mutex> l(m_lock);
    // Both must hold. After a failed CloseDevice the handle is still set but the thread is gone,
    // and Open then goes on to OpenDevice.
    if (m_thread && DeviceHandle != -1) return;
    core::Log(core::kLogLevelLog, "LON", "Открытие доступа...");
    std::int32_t handle = -1;
    // The handle is not copied to DeviceHandle here, while IsOpened and Close go by DeviceHandle.
    const std::int32_t result = OpenDevice(DeviceName, handle);
    if (result == kLdvOk) {
        StartThread();
        core::Log(core::kLogLevelLog, "LON", "Доступ открыт");
    } else if (result == kLdvAlreadyOpen) {
        core::Log(core::kLogLevelLog, "LON", "Доступ уже открыт");
    } else {
        const std::string text = ErrorText(result);
        core::Log(core::kLogLevelLog, "LON", text);
        throw core::EDriverError(GetName() + ": " + text, result);
    }
}

void TPcltaDriver::StartThread()
{
    m_thread = std::make_shared<TPCLTAThread>(*this);
    m_thread->Start();
}

void TPcltaDriver::Close()
{
    std::lock_guard<std::recursive_mutex> l(m_lock);
    core::Log(core::kLogLevelLog, "LON", "Закрытие доступа...");
    // The passes call ReadMsg and WriteMsg, so they must have ended before the device is closed.
    // Callers still waiting get kLonNotReady.
    if (m_thread) {
        m_thread->Stop();
        m_thread.reset();
    }
    if (DeviceHandle == -1) {
        core::Log(core::kLogLevelLog, "LON", "Ошибка закрытия доступа: DEVICE NOT OPEN");
        return;
    }
    const std::int32_t result = CloseDevice();
    if (result == kLdvOk) {
        // Cleared only on success; after a failure the handle is kept and another Close tries
        // CloseDevice again.
        DeviceHandle = -1;
        core::Log(core::kLogLevelLog, "LON", "Доступ закрыт");
    } else {
        core::Log(core::kLogLevelLog, "LON", "Ошибка закрытия доступа: " + AdapterErrorText(result));
    }
}

bool TPcltaDriver::IsOpened() const
{
    std::lock_guard<std::recursive_mutex> l(m_lock);
    return m_thread != nullptr && DeviceHandle != -1;
}

std::shared_ptr<TPCLTAThread> TPcltaDriver::Thread() const
{
    // The copy keeps the thread object alive for a caller in the middle of a request while Close
    // lets go of it, and lets requests wait without holding m_lock.
    std::lock_guard<std::recursive_mutex> l(m_lock);
    return m_thread;
}

int TPcltaDriver::PendingRequests() const
{
    const std::shared_ptr<TPCLTAThread> thread = Thread();
    return thread ? thread->Pending() : 0;
}

bool TPcltaDriver::IsReady() const
{
    std::lock_guard<std::recursive_mutex> l(m_lock);
    return m_thread != nullptr && m_thread->Ready();
}

std::int32_t TPcltaDriver::WriteMessage(const std::uint8_t* data, int length, const TLonSendAddress& address,
                                        int service, bool priority, bool authenticated, int tag)
{
    const std::shared_ptr<TPCLTAThread> thread = Thread();
    if (thread == nullptr) return kLdvNotOpen;
    // The first byte is the message code, so a message has at least one byte.
    if (data == nullptr || length < 1 || length > kLonMaxMessage) return kLonWriteFailed;
    return thread->Send(BuildLonMessage(data, length, service, tag, priority, authenticated, false, address));
}

std::int32_t TPcltaDriver::ReadMessage(std::uint16_t source, std::uint8_t* buffer, int capacity, int& length,
                                       int timeoutMs)
{
    length = 0;
    const std::shared_ptr<TPCLTAThread> thread = Thread();
    if (thread == nullptr) return kLdvNotOpen;
    // The subnet is in the low byte and the node in the high one: 0x0501 means subnet 1, node 5.
    return thread->Receive(source & 0xFF, source >> 8, buffer, capacity, length, timeoutMs);
}

TLonMessage BuildLonMessage(const std::uint8_t* data, int length, int service, int tag, bool priority,
                            bool authenticated, bool local, const TLonSendAddress& address)
{
    TLonMessage m;
    // The length includes the code byte. A value below 1 is raised to 1, so data must hold at
    // least one byte even then.
    length = std::clamp(length, 1, kLonMaxMessage);
    m.Command = local ? 2 : 1;
    const bool plain = service == kLonServiceAcknowledged || service == kLonServiceRequest;
    // Acknowledged and request messages use queue 2, or 3 with priority; the other services use 4,
    // or 5 with priority.
    m.Queue = priority ? (plain ? 3 : 5) : (plain ? 2 : 4);
    // A 3-byte message gives Length 17 and DataLength 2, since the first byte goes into Code.
    m.Length = static_cast<std::uint8_t>(length + 14);
    m.Header.Tag = static_cast<std::uint8_t>(tag & 0x0F);
    m.Header.Auth = authenticated;
    m.Header.ServiceType = static_cast<std::uint8_t>(service & 3);
    m.Header.MsgType = true;
    m.Header.Response = false;
    m.Header.Pool = true;
    m.Header.AltPath = false;
    m.Header.AddrMode = true;
    m.Header.CompletionCode = 0;
    m.Header.Path = false;
    m.Header.Priority = priority;
    m.Header.DataLength = static_cast<std::uint8_t>(length - 1);
    m.Form = TLonAddressForm::Send;
    m.SendAddress = address;
    // A local message goes to the adapter's own node, so the address passed in is ignored.
    if (local) {
        m.SendAddress = TLonSendAddress{};
        m.SendAddress.Kind = 0;
    }
    m.Code = data[0];
    std::copy_n(data + 1, length - 1, m.Data.begin());
    return m;
}

void RegisterAdapterClass(const std::string& typeName, TAdapterFactory factory)
{
    std::lock_guard<std::mutex> l(g_classLock);
    for (const auto& c : Classes()) {
        // The first registration stands; a later factory under the same name is dropped.
        if (c.first == typeName) return;  // each class once
    }
    Classes().emplace_back(typeName, std::move(factory));
}

bool FindAdapterClass(const std::string& typeName)
{
    std::lock_guard<std::mutex> l(g_classLock);
    for (const auto& c : Classes()) {
        if (c.first == typeName) return true;
    }
    return false;
}

std::unique_ptr<TPcltaDriver> CreateAdapter(const std::string& typeName)
{
    TAdapterFactory factory;
    {
        // The factory is copied under the lock and called after it, so a factory that itself uses
        // the registry does not deadlock.
        std::lock_guard<std::mutex> l(g_classLock);
        for (const auto& c : Classes()) {
            if (c.first == typeName) factory = c.second;
        }
    }
    if (!factory) return nullptr;
    auto adapter = factory();
    // ErrorText compares this name with TypeName() to tell a wrongly set driver type.
    adapter->DriverType = typeName;
    return adapter;
}

std::int32_t TPcltaDriver::OpenDevice(const std::string& /*name*/, std::int32_t& handle)
{
    // The base has no library: opening fails and the reads and writes below answer kLdvNotOpen, so
    // a usable adapter class has to override them.
    handle = -1;
    return kLdvOpenFailed;
}

std::int32_t TPcltaDriver::ReadMsg(std::uint8_t* /*buffer*/, std::int32_t /*size*/) { return kLdvNotOpen; }

std::int32_t TPcltaDriver::WriteMsg(const std::uint8_t* /*buffer*/, std::int32_t /*length*/) { return kLdvNotOpen; }

void TPcltaDriver::LogFrame(int direction, const std::uint8_t* buffer, std::int32_t length) const
{
    // Asked first so that no hex text is built for a line that would not be logged. Direction 0
    // gives ">> ", any other "<< ", and a negative length counts as 0.
    if (!core::WillLog(core::kLogLevelFullLog)) return;
    core::Log(core::kLogLevelFullLog, "LON",
              std::string(direction == 0 ? ">> " : "<< ") + core::BytesToHex(buffer, std::max(length, 0), 2, true));
}

}  // namespace pumps
