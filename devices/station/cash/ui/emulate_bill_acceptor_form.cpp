// The bill acceptor emulator's window; see emulate_bill_acceptor_form.h.
#include "devices/station/cash/ui/emulate_bill_acceptor_form.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QPushButton>

namespace devices {

namespace {
// Builds the emulator's window in code and hands its clicks to the emulator. The constructor makes
// and connects the buttons; after that the emulator shows, hides and refreshes the window through
// its interface and is asked before a close goes through. The window keeps a plain reference, so
// the emulator must outlive it.
constexpr int kPanel = 80;

QPushButton* Panel(const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setFixedSize(kPanel, kPanel);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    return button;
}
}  // namespace

TEmulateBillAcceptorForm::TEmulateBillAcceptorForm(TBillAcceptorEmulator& emulator, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      emulator_(emulator)
{
    setWindowTitle(QStringLiteral("Эмулятор купюроприемника"));
    setFixedSize(252, 279);
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < 8; ++i) {
        const std::int32_t value = TBillAcceptorEmulator::kNotes[std::size_t(i)];
        notes_[i] = Panel(QString::fromStdString(TBillAcceptorEmulator::NoteCaption(value)), this);
        // Row i / 3, column i % 3: the last note, 7, lands in row 2, column 1, which leaves cell
        // 2, 2 for the cash box.
        grid->addWidget(notes_[i], i / 3, i % 3);
        // The value is captured by copy, as the loop variable is gone when the click comes.
        connect(notes_[i], &QPushButton::clicked, this, [this, value] { emulator_.ClickNote(value); });
    }
    cassette_ = Panel(QString::fromStdString(emulator.CassetteCaption()), this);
    grid->addWidget(cassette_, 2, 2);
    connect(cassette_, &QPushButton::clicked, this, [this] { emulator_.ClickCassette(); });
}

void TEmulateBillAcceptorForm::ShowAtOrigin()
{
    move(0, 0);
    show();
}

void TEmulateBillAcceptorForm::HideWindow()
{
    hide();
}

void TEmulateBillAcceptorForm::Refresh()
{
    cassette_->setText(QString::fromStdString(emulator_.CassetteCaption()));
}

void TEmulateBillAcceptorForm::closeEvent(QCloseEvent* event)
{
    // An ignored close event leaves the window open, and QWidget::close returns false.
    if (emulator_.MayCloseWindow()) event->accept();
    else event->ignore();
}

void InstallBillAcceptorEmulatorWindow()
{
    TBillAcceptorEmulator::SetWindowFactory([](TBillAcceptorEmulator& emulator) {
        return std::make_unique<TEmulateBillAcceptorForm>(emulator);
    });
}

}  // namespace devices
