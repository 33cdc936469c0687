// The "Ценники" button the editors share: its menu's five commands, the two
// built-in label templates with and without barcodes and a template file.
#pragma once

#include <functional>

class QPushButton;
class QWidget;

namespace warehouse::editors {

// The wording of the two built-in templates with barcodes: each window has
// its own ("со штрих-кодами )" with its stray space is the receipt's).
enum class TLabelsWording { Receipt, Transfer, OtherObjectReceipt };

// print(style, barcodes): style 0 or 1 the built-in templates, 2 a file.
QPushButton* MakeLabelsButton(QWidget* parent, std::function<void(int style, bool barcodes)> print,
                              TLabelsWording wording = TLabelsWording::Receipt);

}  // namespace warehouse::editors
