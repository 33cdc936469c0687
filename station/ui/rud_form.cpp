/*
 * Sets a window's opacity from a 0..255 alpha and turns each tab control in a widget tree to its
 * first visible page.
 */
#include "station/ui/rud_form.h"

#include <QTabWidget>

namespace station::ui {

void SetFormTransparency(QWidget* form, bool on, int alpha)
{
    if (!form)
        return;
    // Alpha 128 gives about 0.50; 300 is clamped to 255 and gives 1.0.
    form->setWindowOpacity(on ? std::clamp(alpha, 0, 255) / 255.0 : 1.0);
}

void ShowFirstVisibleTabs(QWidget* widget)
{
    if (!widget)
        return;
    auto apply = [](QTabWidget* tabs) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i)) {
                tabs->setCurrentIndex(i);
                return;
            }
    };
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
        apply(tabs);
    for (QTabWidget* tabs : widget->findChildren<QTabWidget*>())
        apply(tabs);
}

}  // namespace station::ui
