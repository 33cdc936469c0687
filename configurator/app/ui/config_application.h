// The configurator's application object: an exception that leaves an event
// handler would otherwise unwind through Qt and end the program; with a
// handler set it is shown instead and the program goes on.
#pragma once

#include <QApplication>
#include <cstdint>
#include <functional>

namespace configurator {

class TAppExcept;

// Delivers one event; what it raises goes to the handler (false is then
// the delivery's result). Without a handler the exception goes on.
bool DeliverGuarded(const std::function<bool()>& deliver, TAppExcept* handler);

class TConfigApplication final : public QApplication {
public:
    TConfigApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    // Set just before the data modules exist, cleared when the loop ends.
    void SetExceptionHandler(TAppExcept* handler) { handler_ = handler; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    TAppExcept* handler_ = nullptr;
};

// The wait message the main window's start shows while the card-reader
// drivers and the terminals load and the window fills its lists; it goes
// when the object does, whatever ended the start.
class TDriverLoadingWait {
public:
    static constexpr const char* kText =
        "Нирт-Конфигуратор: Пожалуйста подождите, выполняется загрузка драйверов оборудования...";
    TDriverLoadingWait();
    ~TDriverLoadingWait();
    TDriverLoadingWait(const TDriverLoadingWait&) = delete;
    TDriverLoadingWait& operator=(const TDriverLoadingWait&) = delete;

private:
    std::int32_t handle_ = 0;
};

}  // namespace configurator
