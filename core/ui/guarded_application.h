// The Qt application object of the programs, and the guard of their slots.
//
// An exception must end in our own frame: the frames of Qt's event
// handling (a mouse release, a key press) are built without exception
// support, and unwinding through them leaves their objects behind. So a
// slot that may raise is connected through GuardedSlot, whose catch is the
// top-level handler (core/base/runtime/top_level_errors.h): the silent
// abort unshown, any other exception traced and reported, the program goes
// on. The application object's notify is the same handler for what still
// escapes an event handler of ours.
#pragma once

#include <QApplication>
#include <utility>

#include "core/base/runtime/top_level_errors.h"

namespace core::ui {

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// The slot, its exceptions ending at the top-level handler.
template <class F>
auto GuardedSlot(F slot)
{
    return [slot = std::move(slot)]() mutable {
        try {
            slot();
        } catch (...) {
            core::HandleTopLevelException();
        }
    };
}

}  // namespace core::ui
