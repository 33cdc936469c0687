// The card and barcode reader test without a display: it opens a magnetic
// card reader or a barcode reader on the configured port, keeps every card,
// code and error it delivers as a log line, closes the reader at the end and
// saves the log to a file.
//
// What a caller must know:
//  1. Start* raise the port's or the reader's error with nothing left open;
//     the window then shows the error and no dialog.
//  2. Events arrive on the reader's thread. They wait in a queue, OnEvent
//     is called there, and the main thread takes them with TakeNew, which
//     turns them into log lines: "[hh:nn:ss.zzz] данные: <card>",
//     "[...] ошибка: <message>", and for a barcode its escaped text.
//  3. Stop (also the destructor) ends the thread, then frees reader and port.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace core {
class TSerialBarCodeReader;
}

namespace configurator {

class TMagneticCardReaderThread;

class TCardReaderTest {
public:
    static constexpr const char* kMagneticCaption = "Тест считывателя магнитных карт";
    static constexpr const char* kBarcodeCaption = "Тест считывателя штрих-кодов";
    static constexpr const char* kLogFilter = "Лог-файлы (*.log)|*.log|Все файлы (*.*)|*.*";

    TCardReaderTest();
    ~TCardReaderTest();

    // Reader type 1 the plain serial reader, 2 the KDE reader.
    void StartMagnetic(const std::string& portText, const std::string& channelText, std::int32_t readerType,
                       const std::string& params);
    void StartBarcode(const std::string& portText, const std::string& channelText, const std::string& params);
    void Stop();

    // Main thread: the lines of the events that came since the last call,
    // also kept in Lines.
    std::vector<std::string> TakeNew();
    const std::vector<std::string>& Lines() const { return lines_; }
    // The lines, one a line (CR LF), into the file.
    void SaveToFile(const std::string& path) const;
    const std::string& Caption() const { return caption_; }

    // "[" + time as hh:nn:ss.zzz + "] " + text.
    static std::string LogLine(rtl::TDateTime time, const std::string& text);
    // Bytes below 33, "<" and bytes from 128 up as "<" + decimal code + ">".
    static std::string BarcodeText(const std::string& code);

    // Called on the reader's thread when an event waits; may be set or
    // cleared while the reader runs.
    void SetOnEvent(std::function<void()> onEvent);
    std::function<rtl::TDateTime()> Clock = rtl::Now;

private:
    void Queue(const std::string& text);

    std::function<void()> onEvent_;

    std::string caption_;
    std::unique_ptr<TMagneticCardReaderThread> thread_;
    std::unique_ptr<core::TSerialBarCodeReader> barcodes_;
    std::mutex lock_;
    std::vector<std::string> waiting_;
    std::vector<std::string> lines_;
};

}  // namespace configurator
