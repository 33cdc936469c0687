#include "warehouse/shell/serial_barcode_reader.h"

#include <utility>

#include "core/channels/barcode_input.h"
#include "devices/serial/port_address.h"

namespace warehouse {

TSerialBarcodeReaderPort::TSerialBarcodeReaderPort() = default;

TSerialBarcodeReaderPort::~TSerialBarcodeReaderPort() { Stop(); }

void TSerialBarcodeReaderPort::Start(const TReaderSettings& settings,
                                     std::function<void(const std::string&)> onCode)
{
    Stop();
    auto reader = std::make_unique<core::TSerialBarCodeReader>();
    std::unique_ptr<core::TComPort> port = serial::CreateDriverComPort(settings.port, settings.channel);
    // The reader's driver owns the port from here, also when it fails to open.
    reader->Init(port.release(), settings.port, true, settings.params);
    reader->SetOnBarCode(std::move(onCode));
    reader->SetHandOver([](const std::function<void()>& call) { call(); });
    reader->Start();
    reader_ = std::move(reader);
}

void TSerialBarcodeReaderPort::Stop()
{
    if (reader_) {
        reader_->Stop();
        reader_.reset();
    }
}

}  // namespace warehouse
