#include "warehouse/shell/base_forms.h"

#include <algorithm>
#include <utility>

namespace warehouse {

TTransientColours TransientColours(int kind)
{
    switch (kind) {
    case 1: return {clGray, clBtnFace, clBlack};
    case 2: return {clBlue, clYellow, clBlack};
    default: return {clMaroon, clRed, clYellow};
    }
}

int TransientClientWidth(int clientWidth, int labelWidth, int textWidth, int blankWidth, int maxWidth)
{
    const int width = textWidth > labelWidth ? textWidth + 4 * blankWidth : clientWidth;
    return maxWidth > 0 ? std::min(width, maxWidth) : width;
}

void FitMessage(TConfirmHintLayout& l)
{
    l.formWidth = std::max(l.formWidth, l.messageLabel.width + 2 * l.messageLabel.left);
    const int need = l.messageLabel.height + 2 * l.messageLabel.top;
    if (need > l.messagePanelHeight) {
        l.formHeight += need - l.messagePanelHeight;
        l.messagePanelHeight = need;
    }
}

void FitHint(TConfirmHintLayout& l)
{
    l.formWidth = std::max(l.formWidth, l.hintLabel.width + 2 * l.hintLabel.left);
    const int need = l.hintLabel.height + 2 * l.hintLabel.top;
    if (need > l.hintPanelHeight) {
        l.formHeight += need - l.hintPanelHeight;
        l.hintPanelHeight = need;
    }
}

void CentreButtons(TConfirmHintLayout& l)
{
    const int left = (l.formWidth + l.yes.left - l.no.left - l.no.width) / 2;
    l.no.left += left - l.yes.left;
    l.yes.left = left;
}

bool DebugWindowEnabled(int versionBuild) { return versionBuild != 0; }

std::string SplashVersionText(const std::string& versionText) { return "Версия " + versionText; }

namespace {
ISplashPrinter* g_splash = nullptr;
}

ISplashPrinter* SetSplashPrinter(ISplashPrinter* printer) { return std::exchange(g_splash, printer); }

bool SplashExists() { return g_splash != nullptr; }

void PrintOnSplash(const std::string& text)
{
    if (g_splash)
        g_splash->Print(text);
}

}  // namespace warehouse
