// The calibration table parameters dialog, offscreen: its units give the
// factors on OK and nothing on cancel.
#include "configurator/app/ui/cal_table_param_form.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace configurator {
namespace {

// Each of the four cases runs through the same dialog: it checks a button in both unit groups,
// queues a click on OK or Cancel, and compares what Execute returns and writes. Height button 1
// gives 10 and volume button 1 gives 1000.
TEST(CalTableParamForm, UnitsGiveTheFactors)
{
    const struct {
        const char* name;
        int height, volume;
        bool ok;
        double heightFactor, volumeFactor;
    } cases[] = {
        {"millimetres and litres", 0, 0, true, 1.0, 1.0},
        {"centimetres and litres", 1, 0, true, 10.0, 1.0},
        {"millimetres and cubic metres", 0, 1, true, 1.0, 1000.0},
        {"cancelled", 1, 1, false, -1, -1},
    };
    TCalTableParamForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Параметры калибровочной таблицы");
    EXPECT_EQ(form.HeightUnits()->checkedId(), 0);
    EXPECT_EQ(form.VolumeUnits()->checkedId(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.HeightUnits()->button(c.height)->setChecked(true);
        form.VolumeUnits()->button(c.volume)->setChecked(true);
        QPushButton* press = c.ok ? form.OkButton() : form.CancelButton();
        // Execute returns only once the dialog is closed, so the click is queued first and fires
        // from the event loop that runs inside it.
        QTimer::singleShot(0, press, [press] { press->click(); });
        // The cancelled case expects these values back.
        double h = -1, v = -1;
        EXPECT_EQ(form.Execute(h, v), c.ok);
        EXPECT_EQ(h, c.heightFactor);
        EXPECT_EQ(v, c.volumeFactor);
    }
}

}  // namespace
}  // namespace configurator
