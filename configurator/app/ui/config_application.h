// The configurator's application object: an exception that leaves an event
// handler would otherwise unwind through Qt and end the program; with a
// handler set it is shown instead and the program goes on.
#pragma once

#include <QApplication>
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

}  // namespace configurator
