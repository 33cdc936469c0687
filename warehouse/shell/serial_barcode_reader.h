// The serial barcode reader of the warehouse program: the reader thread of
// core/channels over the port the settings name (channel 0 a plain serial
// port, 1 to 3 a shared port, above 3 a multiplexer channel). Each code is
// handed over on the reader's thread at once: the main window queues it
// under its own lock, so the reader never waits for the main thread.
#pragma once

#include <memory>

#include "warehouse/shell/main_window_ports.h"

namespace core {
class TSerialBarCodeReader;
}

namespace warehouse {

class TSerialBarcodeReaderPort final : public ISerialReaderPort {
public:
    TSerialBarcodeReaderPort();
    ~TSerialBarcodeReaderPort() override;

    void Start(const TReaderSettings& settings, std::function<void(const std::string&)> onCode) override;
    void Stop() override;

private:
    std::unique_ptr<core::TSerialBarCodeReader> reader_;
};

}  // namespace warehouse
