// The card alarm window and its siren (see alarm_form.h).
#include "station/app/ui/alarm_form.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "station/cards/card_reader_notices.h"

namespace station::ui {

// The way up has 17 tones and the way down 18, so a round lasts 35 x 15 = 525 ms and four rounds
// about 2.1 s.
std::vector<TTone> TAlarmSiren::Round()
{
    std::vector<TTone> tones;
    for (int f = 400; f <= 1200; f += 50) tones.push_back({f, 15});
    for (int f = 1250; f >= 400; f -= 50) tones.push_back({f, 15});
    return tones;
}

TAlarmSiren::TAlarmSiren(TPlayerFactory makePlayer) : makePlayer_(std::move(makePlayer)) {}

// The thread uses this object's members, and destroying a joinable std::thread would end the
// program.
TAlarmSiren::~TAlarmSiren()
{
    stop_ = true;
    Join();
}

void TAlarmSiren::Join()
{
    if (thread_.joinable()) thread_.join();
}

void TAlarmSiren::WindowShown()
{
    ++windows_;
    if (sounding_) return;  // one siren for every alarm window
    // Assigning to a thread that is still joinable would end the program. The wait is short, as
    // sounding_ is cleared at the very end of Play.
    Join();                 // a siren that ended on its own
    stop_ = false;
    // Set before the thread starts, so that a second window or WaitSilent sees the siren at once.
    sounding_ = true;
    ++started_;
    // The player is made on the calling thread and then moved into the siren's.
    thread_ = std::thread([this, player = makePlayer_()]() mutable { Play(std::move(player)); });
}

void TAlarmSiren::WindowClosed()
{
    // Only asks the siren to stop, so closing a window does not wait for the tone. A close without
    // a matching show leaves the count at 0.
    if (windows_ > 0 && --windows_ == 0) stop_ = true;
}

void TAlarmSiren::Play(std::unique_ptr<ITonePlayer> player)
{
    const std::vector<TTone> round = Round();
    // Without a player there is no sound, but the end is still reported below.
    for (int r = 0; r < kRounds && !stop_ && player; ++r)
        for (const TTone& t : round) {
            if (stop_) break;
            player->Play(t.frequencyHz, t.milliseconds);
        }
    // Cleared under the lock, or a waiter that has just checked sounding_ and is about to sleep
    // would miss the notice.
    std::lock_guard<std::mutex> lock(mutex_);
    sounding_ = false;
    ended_.notify_all();
}

bool TAlarmSiren::WaitSilent(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !sounding_.load(); });
}

TAlarmSiren& ProgramAlarmSiren()
{
    static TAlarmSiren siren([] { return MakeTonePlayer(); });
    return siren;
}

TAlarmForm::TAlarmForm(TAlarmSiren& siren, QWidget* parent) : QDialog(parent), siren_(siren)
{
    setObjectName("AlarmForm");
    setWindowTitle("ТРЕВОГА!!!");
    setFixedSize(430, 263);
    setStyleSheet("QDialog#AlarmForm { background: #ff0000; }");
    auto* layout = new QVBoxLayout(this);
    lblMessage_ = new QLabel(this);
    lblMessage_->setObjectName("lblMessage");
    lblMessage_->setAlignment(Qt::AlignCenter);
    lblMessage_->setWordWrap(true);
    QFont big("Arial");
    big.setPixelSize(19);
    big.setBold(true);
    lblMessage_->setFont(big);
    lblMessage_->setStyleSheet("color: #ffff00;");
    btnOk_ = new QPushButton("Ok", this);
    btnOk_->setObjectName("btnOk");
    QFont button("Arial");
    button.setPixelSize(16);
    button.setBold(true);
    btnOk_->setFont(button);
    btnOk_->setDefault(true);
    connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(lblMessage_, 1);
    layout->addWidget(btnOk_, 0, Qt::AlignHCenter);
}

// Covers a form destroyed without passing through done.
TAlarmForm::~TAlarmForm() { Quiet(); }

void TAlarmForm::SetMessage(const std::string& text) { lblMessage_->setText(QString::fromStdString(text)); }

// A window can be shown more than once; counted_ lets it count as one until Quiet.
void TAlarmForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!counted_) {
        counted_ = true;
        siren_.WindowShown();
    }
}

// Ok, Esc and the close button all end here in a QDialog.
void TAlarmForm::done(int r)
{
    Quiet();
    QDialog::done(r);
}

void TAlarmForm::Quiet()
{
    if (!counted_) return;
    counted_ = false;
    siren_.WindowClosed();
}

TAlarmWindows::TAlarmWindows(TAlarmSiren& siren)
{
    // False leaves the alarm to the plain box. True comes only after exec, when the operator has
    // closed the form. The siren is held by reference and must outlive this hook.
    SetAlarmWindow([&siren](const std::string& message) {
        // Unattended, nobody would close it: the plain box answers at once.
        if (core::CustomDlgAutoMode) return false;
        TAlarmForm form(siren);
        form.SetMessage(message);
        form.exec();
        return true;
    });
}

TAlarmWindows::~TAlarmWindows() { SetAlarmWindow(nullptr); }

}  // namespace station::ui
