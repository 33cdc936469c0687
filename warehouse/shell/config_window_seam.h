// The warehouse configuration window (settings, exchange paths, scales,
// terminals) as the main window's "Конфигурация" opens it. The window comes
// with the settings issue's room; until it registers here, "Конфигурация"
// runs only its aftermath (the reader, the office link and the document
// storage set up again from the unchanged settings).
#pragma once

namespace warehouse {

class IConfigWindow {
public:
    virtual ~IConfigWindow() = default;
    // Shows the window modally; it saves its settings itself and writes the
    // settings file through the data module.
    virtual void ShowModal() = 0;
};

// The registered window, nullptr while none is.
IConfigWindow* ConfigWindow();
// Registers the window (nullptr removes it); returns the previous one.
IConfigWindow* SetConfigWindow(IConfigWindow* window);

}  // namespace warehouse
