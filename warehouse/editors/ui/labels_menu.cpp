/*
 * Builds a push button whose menu offers five label commands and turns a choice into a call of the
 * caller's print function with a template style and a barcode flag. The wording changes the
 * captions of the two built-in templates with barcodes, while order, styles and flags stay the
 * same. The parent owns the button, and the button owns the menu.
 */
#include "warehouse/editors/ui/labels_menu.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace warehouse::editors {

QPushButton* MakeLabelsButton(QWidget* parent, std::function<void(int style, bool barcodes)> print,
                              TLabelsWording wording)
{
    const char* first = "Печатать ценники (шаблон 1, со штрих-кодами )";
    const char* second = "Печатать ценники (шаблон 2, со штрих-кодами)";
    if (wording == TLabelsWording::Transfer) {
        first = "Печатать ценники (шаблон 1, со штрих-кодом)";
        second = "Печатать ценники (шаблон 2, со штрих-кодом)";
    } else if (wording == TLabelsWording::OtherObjectReceipt) {
        first = "Печатать ценники (шаблон 1, со штрих-кодами)";
    }
    auto* button = new QPushButton(QString::fromUtf8("Ценники"), parent);
    auto* menu = new QMenu(button);
    struct TLabelItem {
        const char* text;
        int style;
        bool barcodes;
    };
    for (const TLabelItem& item : {TLabelItem{"Печатать ценники (шаблон 1)", 0, false},
                                   TLabelItem{"Печатать ценники (шаблон 2)", 1, false},
                                   TLabelItem{first, 0, true},
                                   TLabelItem{second, 1, true},
                                   TLabelItem{"Печатать ценники из файла...", 2, true}}) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        const int style = item.style;
        const bool barcodes = item.barcodes;
        // Each connection keeps its own copies of print and of the two values, because the item
        // list is gone by the time of a click.
        QObject::connect(action, &QAction::triggered, button, [print, style, barcodes] { print(style, barcodes); });
    }
    button->setMenu(menu);
    return button;
}

}  // namespace warehouse::editors
