// The card and barcode reader test; see the header.
#include "configurator/app/card_reader_test.h"

#include <cstdio>
#include <fstream>

#include "configurator/app/magnetic_card_reader.h"
#include "core/channels/barcode_input.h"
#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"

namespace configurator {

namespace {

// The COM number (or multiplexer identifier) the port object opens.
std::int32_t PortNumberOf(const std::string& portText, const std::string& channelText)
{
    serial::TComPortParams p;
    if (!serial::ExtractComPortParams(portText, channelText, p)) throw rtl::Exception(p.ErrorText);
    return p.ComNumber;
}

}  // namespace

TCardReaderTest::TCardReaderTest() = default;

TCardReaderTest::~TCardReaderTest() { Stop(); }

std::string TCardReaderTest::LogLine(rtl::TDateTime time, const std::string& text)
{
    return "[" + rtl::FormatDateTime("hh:nn:ss.zzzz", time) + "] " + text;
}

std::string TCardReaderTest::BarcodeText(const std::string& code)
{
    std::string text;
    for (unsigned char c : code) {
        if (c < 33 || c == '<' || c >= 128)
            text += "<" + std::to_string(c) + ">";
        else
            text += static_cast<char>(c);
    }
    return text;
}

void TCardReaderTest::SetOnEvent(std::function<void()> onEvent)
{
    std::lock_guard<std::mutex> guard(lock_);
    onEvent_ = std::move(onEvent);
}

void TCardReaderTest::Queue(const std::string& text)
{
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> guard(lock_);
        waiting_.push_back(LogLine(Clock(), text));
        notify = onEvent_;
    }
    if (notify) notify();
}

void TCardReaderTest::StartMagnetic(const std::string& portText, const std::string& channelText,
                                    std::int32_t readerType, const std::string& params)
{
    Stop();
    caption_ = kMagneticCaption;
    const std::int32_t number = PortNumberOf(portText, channelText);
    std::unique_ptr<TMagneticCardReader> reader =
        CreateMagneticCardReader(readerType, serial::CreateComPort(portText, channelText), params);
    reader->Open(number);
    thread_ = std::make_unique<TMagneticCardReaderThread>(
        std::move(reader), [this](TMagneticCardReaderThread::Kind kind, const std::string& text) {
            Queue((kind == TMagneticCardReaderThread::kCard ? "данные: " : "ошибка: ") + text);
        });
    thread_->Start();
}

void TCardReaderTest::StartBarcode(const std::string& portText, const std::string& channelText,
                                   const std::string& params)
{
    Stop();
    caption_ = kBarcodeCaption;
    const std::int32_t number = PortNumberOf(portText, channelText);
    std::unique_ptr<core::TComPort> port = serial::CreateComPort(portText, channelText);
    auto reader = std::make_unique<core::TSerialBarCodeReader>();
    // The reader's driver owns the port from here, also when it fails to open.
    reader->Init(port.release(), number, true, params);
    reader->SetOnBarCode([this](const std::string& code) { Queue(BarcodeText(code)); });
    // The code goes into the queue at once; the window takes it from there.
    reader->SetHandOver([](const std::function<void()>& call) { call(); });
    reader->Start();
    barcodes_ = std::move(reader);
}

void TCardReaderTest::Stop()
{
    if (thread_) {
        thread_->Stop();
        thread_.reset();
    }
    if (barcodes_) {
        barcodes_->Stop();
        barcodes_.reset();
    }
}

std::vector<std::string> TCardReaderTest::TakeNew()
{
    std::vector<std::string> taken;
    {
        std::lock_guard<std::mutex> guard(lock_);
        taken.swap(waiting_);
    }
    lines_.insert(lines_.end(), taken.begin(), taken.end());
    return taken;
}

void TCardReaderTest::SaveToFile(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines_) out << line << "\r\n";
    if (!out.flush()) throw rtl::Exception("Не удалось записать файл " + path);
}

}  // namespace configurator
