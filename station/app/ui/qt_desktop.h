// The desktop as the core's helpers ask for it (foreground, idle time, key
// state, beep, busy cursor), answered by Qt; and the key filter of the
// workstation: the reader keys open the entry window, F11 and F12 select
// pumps when the station wants that, every key and click restarts the idle
// time.
#pragma once

#include <QDialog>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "core/base/system/system_helpers.h"
#include "station/app/alarm_sound.h"
#include "station/app/input_routing.h"

class QLineEdit;
class QTimer;

namespace station::ui {

class TQtDesktop final : public QObject, public core::sysutil::DesktopServices {
    Q_OBJECT
public:
    // Registers itself as the desktop and watches the application's input.
    TQtDesktop();
    ~TQtDesktop() override;

    bool IsAppActive() override;
    std::int64_t IdleMillis() override;
    bool IsKeyDown(int virtualKey) override;
    void Beep(int frequencyHz, int milliseconds) override;
    int ShowBusyCursor() override;
    void RestoreCursor(int token) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::atomic<std::int64_t> lastInput_;
    // Made on the first beep: a program that never beeps opens no sound device.
    std::once_flag tonesMade_;
    std::unique_ptr<station::TToneQueue> tones_;
};

// The reader entry window: what a keyboard-wedge reader types, ended by
// Enter; it gives up after 500 ms without input, and Escape cancels.
class TKeyboardEntryForm : public QDialog {
    Q_OBJECT
public:
    explicit TKeyboardEntryForm(bool magnetic, QWidget* parent = nullptr);
    // The typed text, empty when cancelled or given up.
    static std::string Run(bool magnetic);
    QLineEdit* Edit() const { return edit_; }

private:
    QLineEdit* edit_;
    QTimer* idle_;
};

class TReaderKeyFilter final : public QObject {
    Q_OBJECT
public:
    TReaderKeyFilter();
    ~TReaderKeyFilter() override;

    std::function<TKeyOptions()> options;
    std::function<void(const std::string&)> barcode;
    std::function<void(const std::string&)> strip;
    std::function<void(std::int32_t)> selectPump;
    // The entry window (tests replace it).
    std::function<std::string(bool magnetic)> entry = [](bool magnetic) { return TKeyboardEntryForm::Run(magnetic); };

    // The key as the routing sees it; false for events that are no keys.
    static bool ToKeyInput(QEvent* event, TKeyInput& key, bool asChar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool running_ = false;
};

}  // namespace station::ui
