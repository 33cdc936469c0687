// TFiniReadersForm: the wait window of the card manager's shutdown, "Подождите,
// завершается работа с терминалами..." with the time left, and the port
// that puts it up for TCardReaderManager::Shutdown (ICardShutdownWait).
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "station/cards/card_reader_manager.h"

class QLabel;

namespace station::ui {

class TFiniReadersForm : public QDialog {
    Q_OBJECT
public:
    explicit TFiniReadersForm(QWidget* parent = nullptr);
    void SetText(const std::string& text);
    // The time left; below 0 (no limit) the label stays empty.
    void SetRest(std::int32_t ms);
    // "2 минуты 5 секунд": whole minutes and seconds with their Russian
    // endings, at least one second; whole minutes alone keep the blank
    // that would lead the seconds ("2 минуты ").
    static std::string RestText(std::int32_t ms);
    QLabel* TextLabel() const { return text_; }
    QLabel* RestLabel() const { return rest_; }
    QLabel* RestCaption() const { return restCaption_; }

protected:
    // The operator cannot close it: the wait ends when the workers do.
    void reject() override {}

private:
    QLabel* text_;
    QLabel* restCaption_;
    QLabel* rest_;
};

// The window as the card manager's shutdown wait: created at the first
// Show, gone at Close. Registered with SetCardShutdownWait while the
// object lives; the program keeps one for the life of its QApplication.
class TCardShutdownWindow final : public ICardShutdownWait {
public:
    explicit TCardShutdownWindow(QWidget* parent = nullptr);
    ~TCardShutdownWindow() override;
    TCardShutdownWindow(const TCardShutdownWindow&) = delete;
    TCardShutdownWindow& operator=(const TCardShutdownWindow&) = delete;

    void Show(const std::string& text, std::int32_t remainingMs) override;
    void Close() override;
    TFiniReadersForm* Form() const { return form_.get(); }

private:
    QWidget* parent_;
    std::unique_ptr<TFiniReadersForm> form_;
};

}  // namespace station::ui
