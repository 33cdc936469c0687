// The device side of a pseudo-terminal for simulators of serial devices
// (test and demo only): the program opens the slave as its COM port, and
// the simulator plays the device on the master side. A request is the
// bytes that arrived before a 5 ms silence (a pseudo-terminal delivers a
// written frame at once, whatever the baud rate); each goes to the handler
// on the device's own thread, which writes the answer with Write.
//
// Devices that speak first or acknowledge single bytes cannot wait for a
// silence: in byte-stream mode every chunk goes to the handler as it
// arrives, and the handler frames the stream itself.
//
// The master reads the slave's terminal settings, so LineSettings gives
// the rate, parity and stop bits the program set on its port (within what
// a pseudo-terminal keeps: even parity reads as none, data bits as 8).
//
// The loop is bounded: it looks at the stop flag at least every 20 ms, and
// a master without an open slave (hang-up) is polled every 5 ms rather than
// spun on.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/os/serial_port.h"

namespace serial {

class TPtyDevice {
public:
    using RequestHandler = std::function<void(const std::string& request)>;
    // Raises std::runtime_error when no pseudo-terminal can be had.
    TPtyDevice();
    ~TPtyDevice();
    TPtyDevice(const TPtyDevice&) = delete;
    TPtyDevice& operator=(const TPtyDevice&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    enum class Framing { Silence, ByteStream };
    // Before Start.
    void SetFraming(Framing framing) { framing_ = framing; }
    // The slave's line settings as the program last set them; false when
    // they cannot be read.
    bool LineSettings(os::SerialState& state) const;
    // Starts the device thread; call once, after the owner is ready.
    void Start(RequestHandler handler);
    // Ends the thread (the destructor does it too); the owner calls it
    // before its own members go, as the handler uses them.
    void Stop();
    // Writes the bytes, retrying a full buffer for up to about 100 ms.
    void Write(const void* bytes, std::size_t count);
    // Nothing the program sent waits to be read or framed, and no request
    // is being handled: every answer asked for so far has been written.
    bool Idle() const;
    // Idle called from the device's own thread (a handler) is never true.
    bool OnDeviceThread() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    void Run();

    int master_ = -1;
    std::string slavePath_;
    Framing framing_ = Framing::Silence;
    RequestHandler handler_;
    std::atomic<bool> stop_{false};
    // From the read of a request's first bytes to the end of its handler.
    std::atomic<bool> busy_{false};
    std::thread worker_;
};

}  // namespace serial
