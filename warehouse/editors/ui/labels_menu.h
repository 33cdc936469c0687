// The "Ценники" button the editors share: its menu's five commands, the two
// built-in label templates with and without barcodes and a template file.
#pragma once

#include <functional>

class QPushButton;
class QWidget;

namespace warehouse::editors {

// print(style, barcodes): style 0 or 1 the built-in templates, 2 a file.
QPushButton* MakeLabelsButton(QWidget* parent, std::function<void(int style, bool barcodes)> print);

}  // namespace warehouse::editors
