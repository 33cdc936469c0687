// TAlarmForm: the red alarm box with a siren that a card terminal's alarm
// result (a stolen or lost card) puts up, and the siren it sounds.
//
// One siren serves every alarm window: the first window shown starts it, a
// second alarm while it sounds does not start another, and closing the last
// alarm window stops it (at the next tone, not after its four rounds).
#pragma once

#include <QDialog>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "station/app/alarm_sound.h"

class QLabel;
class QPushButton;

namespace station::ui {

class TAlarmSiren {
public:
    using TPlayerFactory = std::function<std::unique_ptr<ITonePlayer>()>;
    explicit TAlarmSiren(TPlayerFactory makePlayer);
    ~TAlarmSiren();  // stops and waits for the siren
    TAlarmSiren(const TAlarmSiren&) = delete;
    TAlarmSiren& operator=(const TAlarmSiren&) = delete;

    // An alarm window came up / went away (main thread).
    void WindowShown();
    void WindowClosed();
    int OpenWindows() const { return windows_; }
    // A siren thread is playing.
    bool Sounding() const { return sounding_.load(); }
    // Sirens started since creation.
    int Started() const { return started_; }
    // Waits up to the time for the siren thread to end; true when it has.
    bool WaitSilent(int ms);

    // One round: 400 Hz up to 1200 Hz and 1250 Hz down to 400 Hz in steps of
    // 50 Hz, 15 ms each (35 tones); four rounds a siren.
    static std::vector<TTone> Round();
    static constexpr int kRounds = 4;

private:
    void Play(std::unique_ptr<ITonePlayer> player);
    void Join();

    TPlayerFactory makePlayer_;
    int windows_ = 0, started_ = 0;
    std::atomic<bool> stop_{false}, sounding_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    std::thread thread_;
};

// The program's siren on the tone player.
TAlarmSiren& ProgramAlarmSiren();

class TAlarmForm : public QDialog {
    Q_OBJECT
public:
    explicit TAlarmForm(TAlarmSiren& siren, QWidget* parent = nullptr);
    ~TAlarmForm() override;
    void SetMessage(const std::string& text);
    QLabel* MessageLabel() const { return lblMessage_; }
    QPushButton* OkButton() const { return btnOk_; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void Quiet();
    TAlarmSiren& siren_;
    QLabel* lblMessage_;
    QPushButton* btnOk_;
    bool counted_ = false;
};

// Puts the alarm form in place of the card alarm's plain box while it
// lives (station::SetAlarmWindow); the program keeps one for the life of its
// QApplication.
class TAlarmWindows {
public:
    explicit TAlarmWindows(TAlarmSiren& siren);
    ~TAlarmWindows();
    TAlarmWindows(const TAlarmWindows&) = delete;
    TAlarmWindows& operator=(const TAlarmWindows&) = delete;
};

}  // namespace station::ui
