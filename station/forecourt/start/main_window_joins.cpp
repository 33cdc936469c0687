#include "station/forecourt/start/main_window_joins.h"

#include <QLabel>

#include <utility>

#include "core/drivers/observable_model.h"
#include "data/ui/wait_stack.h"
#include "devices/serial/app_utils.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/card_host_station.h"
#include "station/cards/ui/card_input_forms.h"
#include "station/pumppanel/ui/pump_view.h"

namespace forecourt {

bool TLinkPumpViews::SelectPumpByNo(std::int32_t point, std::int32_t pump, bool byOperator)
{
    station::ui::TPumpView* view = form_.FindView(point);
    if (!view)
        return false;
    view->Keys().SelectPumpByNo(pump, byOperator);
    view->Repaint();
    return true;
}

bool TLinkPumpViews::CaptureByRemote(std::int32_t point, std::int32_t pump)
{
    station::ui::TPumpView* view = form_.FindView(point);
    if (!view)
        return false;
    view->Keys().CaptureByRemote(pump);
    return true;
}

void TViewTargets::RingBell(const std::string& text)
{
    serial::RingBell(text);
}

std::uint32_t CardHostMessageColour(std::int32_t style)
{
    switch (style & 0x07) {
    case 1: return station::kButtonFace;
    case 2: return 0x0000FFFFu;
    default: return 0x000000FFu;
    }
}

TCardHostWindowsInstalled::TCardHostWindowsInstalled(station::TStationServices& services, QWidget* parent)
    : services_(services)
{
    station::TDataCardHostStation* host = services_.CardHost();
    if (!host)
        return;
    station::TCardHostWindows w;
    w.showMessage = [this](std::int32_t term, const std::string& text, std::int32_t style) {
        const int result = station::ui::ShowModalWaitMessage(
            text, CardHostMessageColour(style), true, 0, 100, nullptr,
            [this, term](station::ui::TWaitMessageForm& form) { open_[term] = &form; });
        open_.erase(term);
        (void)result;
    };
    w.updateMessage = [this](std::int32_t term, const std::string& text, std::int32_t style) {
        auto it = open_.find(term);
        if (it == open_.end())
            return;
        it->second->Logic().Setup(text, CardHostMessageColour(style), true);
        it->second->InfoLabel()->setText(QString::fromStdString(text));
    };
    w.closeMessage = [this](std::int32_t term) {
        auto it = open_.find(term);
        if (it != open_.end())
            it->second->Done(false);
    };
    w.messageCancelled = [this](std::int32_t term) {
        auto it = open_.find(term);
        return it != open_.end() && it->second->Logic().IsCancelled();
    };
    w.inputString = [parent](const station::TTermInputRequest& request, std::string& text) {
        return station::ui::InputString(request, text, parent);
    };
    w.scanBarcode = [this](const std::string& prompt, std::string& code) {
        core::TVariantHolder* reader = barcodes_;
        if (!reader)
            return false;
        std::string scanned;
        core::TDependent listener;
        const int result = station::ui::ShowModalWaitMessage(
            prompt, station::kButtonFace, true, 0, 100, nullptr, [&](station::ui::TWaitMessageForm& form) {
                listener.OnUpdate = [&scanned, reader, &form](core::TDependent*, void*) {
                    scanned = rtl::VarToStr(reader->Value());
                    if (!scanned.empty())
                        form.Done(false);
                };
                listener.SetModel(reader);
            });
        listener.SetModel(nullptr);
        if (result != 1 || scanned.empty())
            return false;
        code = scanned;
        return true;
    };
    host->SetWindows(std::move(w));
    // A terminal's keyboard scan (core::ExecuteForBarcode) needs this
    // window; without one it fails with "Окно ввода штрих-кода недоступно".
    keyboardScan_ = std::make_unique<core::ui::TQtBarcodeInputWindow>();
}

TCardHostWindowsInstalled::~TCardHostWindowsInstalled()
{
    keyboardScan_.reset();
    if (station::TDataCardHostStation* host = services_.CardHost())
        host->SetWindows({});
}

}  // namespace forecourt
