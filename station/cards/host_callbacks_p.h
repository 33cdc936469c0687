// What the host table's units share: the binding, the wait for the main
// thread that gives up when the host closes, the exception fence of every
// slot and the copy of a text into a driver's buffer.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "station/cards/host_callbacks.h"

namespace station::host {

// A copy of the binding in force (empty fields when unbound): a driver
// thread left behind by a shutdown may still ask while the host unbinds.
TCardHostBinding Binding();
ICardHostStation& Station();

// Runs work in the main thread and waits for it. In the main thread it
// runs directly. False, with work not run, when the host is closing before
// the work began; an exception of the work is raised again here.
bool InMainThread(const std::function<void()>& work);

// Writes text (UTF-8 here, 1251 for the driver) into a driver buffer of
// capacity bytes: at most capacity - 1 bytes and the terminator. Nothing for
// a null buffer or a capacity below 1.
void CopyOut(std::string_view utf8, char* buffer, std::int32_t capacity);
// A driver's 1251 text as UTF-8 ("" for null).
std::string FromDriver(const char* text);

// A line of the program log under "APP".
void LogApp(const std::string& line);

// Runs a slot's body: the closing answer at once while the host closes, the
// body's answer otherwise; an exception is logged with the slot's name and
// becomes failure.
std::int32_t Fenced(const char* slot, std::int32_t closingAnswer, std::int32_t failure,
                    const std::function<std::int32_t()>& body);

// The same body run in the main thread (closingAnswer when the host closes
// first).
std::int32_t FencedInMain(const char* slot, std::int32_t closingAnswer, std::int32_t failure,
                          const std::function<std::int32_t()>& body);

}  // namespace station::host
