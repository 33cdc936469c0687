// The emulator window's wiring: shown by enabling, a note click reaches the
// handler, the cash box caption follows, closing is refused while accepting.
#include "devices/station/cash/ui/emulate_bill_acceptor_form.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace devices {
namespace {

// Takes the real window through one cycle of enabling, clicking, trying to close and disabling,
// with a live emulator behind it. The factory is installed before the emulator is made and removed
// at the end, because it is static and would otherwise carry over into other tests.
TEST(EmulateBillAcceptorFormTest, Wiring)
{
    InstallBillAcceptorEmulatorWindow();
    {
        // The inner scope destroys the emulator before the factory is taken away.
        TBillAcceptorEmulator emulator;
        std::vector<std::int32_t> notes;
        int cassetteEvents = 0;
        emulator.SetEventHandler([&](const TBillAcceptorEvent& e) {
            if (auto* s = dynamic_cast<const TBillStackedEvent*>(&e)) notes.push_back(s->Value);
            if (dynamic_cast<const TDropCassetteEvent*>(&e)) ++cassetteEvents;
        });
        emulator.EnableAcceptance();
        QWidget* window = nullptr;
        // The window is found by its title, so the title must match the form's exactly; the cast
        // below relies on this too.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QStringLiteral("Эмулятор купюроприемника")) window = w;
        ASSERT_NE(window, nullptr);
        auto* form = static_cast<TEmulateBillAcceptorForm*>(window);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->pos(), QPoint(0, 0));
        EXPECT_EQ(form->size(), QSize(252, 279));
        EXPECT_EQ(form->NoteButton(4)->text(), QStringLiteral("500 rub"));
        form->NoteButton(4)->click();
        EXPECT_EQ(notes, std::vector<std::int32_t>{500});
        EXPECT_FALSE(form->close()) << "closed while accepting";
        form->CassetteButton()->click();
        EXPECT_EQ(form->CassetteButton()->text(), QStringLiteral("Одеть ДЯ"));
        EXPECT_EQ(cassetteEvents, 1);
        emulator.DisableAcceptance();
        EXPECT_FALSE(form->isVisible());
        // click() works on a hidden button as well, so this shows that the emulator drops a note
        // while disabled.
        form->NoteButton(0)->click();
        EXPECT_EQ(notes.size(), 1u);
    }
    TBillAcceptorEmulator::SetWindowFactory(nullptr);
}

}  // namespace
}  // namespace devices
