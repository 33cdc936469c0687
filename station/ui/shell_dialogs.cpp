/*
 * Builds the workstation's small dialogs in code and turns the way each one ends into a plain
 * value: a key, a row index, a choice of 1 or 2, or checked buyer data. The rules themselves, such
 * as button captions, row selection and buyer checks, are called from station/app, so the classes
 * here are mainly widgets and signal wiring. The log window differs in its lifetime: while it is
 * shown it takes over the common log's line hook, and it has to give the previous hook back when
 * it closes or is destroyed.
 */
#include "station/ui/shell_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScrollBar>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/form_placement.h"

namespace station::ui {


// ---- key lock ----

TWsLockForm::TWsLockForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Предъявите ключ"));
    resize(943, 247);
    setStyleSheet("QDialog { background: yellow; }");
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(this);
    text_->setAlignment(Qt::AlignCenter);
    QFont f = text_->font();
    f.setPointSize(35);
    text_->setFont(f);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    layout->addWidget(cancel_, 0, Qt::AlignCenter);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The waiter is begun before the modal loop and ended after it, so a key handed to Present while
// the dialog is up falls between the two calls. End is told whether the dialog was accepted, and
// its answer is the return value.
std::uint64_t TWsLockForm::AskForKey(const std::string& text, bool cancelAllowed)
{
    QString t = QString::fromStdString(text);
    t.replace("\r\n", "\n");
    text_->setText(t);
    cancelAllowed_ = cancelAllowed;
    cancel_->setVisible(cancelAllowed);
    waiter_.Begin();
    const int result = exec();
    return waiter_.End(result == QDialog::Accepted);
}

void TWsLockForm::Present(std::uint64_t id)
{
    // accept ends the exec running in AskForKey, so it is called only when the waiter takes the
    // key; otherwise the dialog is left as it is.
    if (waiter_.Present(id))
        accept();
}

void TWsLockForm::closeEvent(QCloseEvent* event)
{
    // Alt+F4 does not open a lock that cannot be cancelled.
    if (!cancelAllowed_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// ---- cashier ----

TSelectCashierForm::TSelectCashierForm(const std::vector<TCashier>& cashiers,
                                       std::function<void(const std::string&)> setCashier, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Выбор кассира"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Быстрая смена кассира осуществляется из главного окна \nпри помощи "
                                                "клавиш <ALT>+<1>,< ALT>+<2 >, <ALT>+<3> ")));
    const std::vector<TCashierButton> buttons = CashierButtons(cashiers);
    // The loop reads entries 0 to 2 without asking the size, so CashierButtons has to return at
    // least three, with empty places as disabled buttons rather than missing ones.
    for (int i = 0; i < 3; ++i) {
        buttons_[i] = new QPushButton(QString::fromStdString(buttons[static_cast<std::size_t>(i)].caption), this);
        buttons_[i]->setEnabled(buttons[static_cast<std::size_t>(i)].enabled);
        const std::string id = buttons[static_cast<std::size_t>(i)].id;
        // The id and the callback are captured by value because the loop's variable and the
        // constructor's argument are gone by the time a button is clicked.
        connect(buttons_[i], &QPushButton::clicked, this, [this, id, setCashier] {
            if (setCashier)
                setCashier(id);
            accept();
        });
        layout->addWidget(buttons_[i]);
    }
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
}

// ---- list prompter ----

TListPrompterForm::TListPrompterForm(const std::string& caption, const QStringList& lines, int preselected,
                                     int fontSize, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    QFont f = list_->font();
    if (fontSize > 0)
        f.setPointSize(fontSize);
    list_->setFont(f);
    list_->addItems(lines);
    const int selected = ListPrompterSelection(preselected, static_cast<std::size_t>(lines.size()));
    if (selected >= 0)
        list_->setCurrentRow(selected);
    else
        list_->setCurrentRow(-1);
    layout->addWidget(list_);
    // The dialog has no buttons: a double click accepts the row, while Esc or closing the window
    // rejects.
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

int TListPrompterForm::Result() const
{
    // In Qt an item can be current without being selected, so both are tested; a row that is
    // merely current is passed on as -1, nothing chosen.
    const bool selected = list_->currentItem() && list_->currentItem()->isSelected();
    return ListPrompterResult(result() == QDialog::Accepted, selected ? list_->currentRow() : -1);
}

int ShowListPrompter(const std::string& caption, const QStringList& lines, int preselected, int fontSize)
{
    TListPrompterForm form(caption, lines, preselected, fontSize);
    form.exec();
    return form.Result();
}

// ---- log window ----

TLogForm::TLogForm(QWidget* parent) : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Просмотр протокола"));
    resize(584, 291);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Уровень:")));
    level_ = new QComboBox(this);
    for (const char* name : kLogLevelNames)
        level_->addItem(QString::fromUtf8(name));
    // Set before the change signal is connected below, so this first choice does not reach logic_;
    // showEvent hands over the level when it opens the log.
    level_->setCurrentIndex(1);
    bar->addWidget(level_);
    auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
    bar->addWidget(clear);
    autoScrollBox_ = new QCheckBox(QStringLiteral("Автопрокрутка"), this);
    autoScrollBox_->setChecked(autoScroll_);
    bar->addWidget(autoScrollBox_);
    save_ = new QPushButton(QStringLiteral("Сохранить"), this);
    bar->addWidget(save_);
    layout->addLayout(bar);
    memo_ = new QPlainTextEdit(this);
    memo_->setReadOnly(true);
    layout->addWidget(memo_);
    connect(level_, &QComboBox::currentIndexChanged, this, [this](int i) { logic_.Choose(i); });
    connect(clear, &QPushButton::clicked, memo_, &QPlainTextEdit::clear);
    connect(autoScrollBox_, &QCheckBox::toggled, this, [this](bool on) { autoScroll_ = on; });
    connect(save_, &QPushButton::clicked, this, [this] { SaveLines(); });
}

namespace {

// A filter of the Windows form ("name|mask|name|mask") as Qt writes it.
QString QtFilter(const std::string& windowsFilter)
{
    const QStringList parts = QString::fromStdString(windowsFilter).split('|');
    QStringList out;
    // Names and masks are taken in pairs and an unpaired last part is dropped:
    // "Текст|*.txt|Все|*.*" becomes "Текст (*.txt);;Все (*.*)".
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + parts[i + 1] + ")";
    return out.join(";;");
}

}  // namespace

void TLogForm::SaveLines()
{
    const QString proposed = savedPath_.isEmpty() ? QStringLiteral("SavedLog.txt") : savedPath_;
    const QString filter = QtFilter("Текстовые файлы|*.txt|Все файлы|*.*");
    QString path = askFile ? askFile(proposed, filter)
                           : QFileDialog::getSaveFileName(this, QStringLiteral("Сохранение протокола"), proposed,
                                                          filter);
    if (path.isEmpty())
        return;
    // A name without an extension gets one: "log" becomes "log.txt", while "log.old" stays as
    // typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += ".txt";
    QFile file(path);
    // On failure the function leaves before savedPath_ is changed, so the next save proposes the
    // same path as this one did.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        core::ShowError("Не удалось сохранить протокол в " + path.toStdString() + ": " +
                            file.errorString().toStdString(),
                        "Ошибка");
        return;
    }
    const QByteArray text = memo_->toPlainText().toUtf8();
    file.write(text);
    // toPlainText puts no line end after the last line, so one is added; an empty memo gives an
    // empty file.
    if (!text.isEmpty() && !text.endsWith('\n'))
        file.write("\n");
    savedPath_ = path;
}

// The window can be destroyed without a close event, so the hook is given back here too; StopEcho
// returns at once when the echo has already stopped.
TLogForm::~TLogForm() { StopEcho(); logic_.Close(); }

void TLogForm::showEvent(QShowEvent* event)
{
    // A show event also comes when a window that was hidden or minimized returns without having
    // been closed; then the placement and the open level are left alone.
    if (!logic_.IsOpen()) {
        ::ui::RestoreFormPlacementAndState(*this, "LogForm");
        logic_.Open(level_->currentIndex());
    }
    StartEcho();
    QDialog::showEvent(event);
}

void TLogForm::closeEvent(QCloseEvent* event)
{
    ::ui::SaveFormPlacementAndState(*this, "LogForm");
    StopEcho();
    logic_.Close();
    QDialog::closeEvent(event);
}

void TLogForm::StartEcho()
{
    // Hooking a second time would store the window's own hook as the previous one, and StopEcho
    // would then put that back instead of the original.
    if (echoOpen_)
        return;
    // The hook runs on whichever thread writes the line: it only queues the
    // line for the main thread, where the window (if still echoing) adds it.
    echoOpen_ = std::make_shared<std::atomic<bool>>(true);
    QPointer<TLogForm> self(this);
    // The hook holds the shared flag and a guarded pointer, not a bare this, so a line logged
    // after the window is gone finds the flag false. The earlier hook is replaced, not chained,
    // until StopEcho.
    previousHook_ = core::SetOnLogLine([open = echoOpen_, self](const std::string& line) {
        if (!open->load() || !qApp)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [open, self, text = QString::fromStdString(line)] {
                // Tested again on the main thread, since the window may have closed between the
                // queueing of the line and its delivery.
                if (open->load() && self)
                    self->AddLine(text);
            },
            Qt::QueuedConnection);
    });
}

void TLogForm::StopEcho()
{
    if (!echoOpen_)
        return;
    // The flag falls first, so lines already queued are dropped on delivery. The reset gives up
    // only the window's share; the queued calls keep the flag alive through their own.
    echoOpen_->store(false);
    echoOpen_.reset();
    // This restores whatever was in place at StartEcho, so a hook set by someone else while the
    // window is open would be lost; hooks have to be removed in the reverse order of setting.
    core::SetOnLogLine(std::move(previousHook_));
    previousHook_ = nullptr;
}

void TLogForm::AddLine(const QString& line)
{
    if (autoScroll_) {
        memo_->appendPlainText(line);
        return;
    }
    // Without auto-scroll the view stays where the operator is reading.
    QScrollBar* bar = memo_->verticalScrollBar();
    // appendPlainText scrolls by itself when the view stands at the bottom, so the position is
    // taken before and put back after.
    const int at = bar->value();
    memo_->appendPlainText(line);
    bar->setValue(at);
}

// ---- date and time ----

TDateTimeCheckForm::TDateTimeCheckForm(std::function<rtl::TDateTime()> now, QWidget* parent)
    : QDialog(parent), now_(std::move(now))
{
    setWindowTitle(QStringLiteral("Проверка даты/времени"));
    auto* layout = new QFormLayout(this);
    date_ = new QLabel(this);
    time_ = new QLabel(this);
    layout->addRow(QStringLiteral("Текущая дата:"), date_);
    layout->addRow(QStringLiteral("Текущее время:"), time_);
    layout->addRow(new QLabel(QStringLiteral("Проверьте дату и время!")));
    auto* change = new QPushButton(QStringLiteral("&Изменить"), this);
    auto* keep = new QPushButton(QStringLiteral("&Не изменять"), this);
    connect(change, &QPushButton::clicked, this, [this] { done(1); });
    connect(keep, &QPushButton::clicked, this, [this] { done(2); });
    layout->addRow(change, keep);
    // Enter therefore leaves the clock alone, and changing it takes a deliberate choice.
    keep->setDefault(true);
    keep->setFocus();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TDateTimeCheckForm::Refresh);
    timer->start(500);
    // Fills the labels at once; the first timer tick comes half a second later.
    Refresh();
}

void TDateTimeCheckForm::Refresh()
{
    // An empty function means the system clock, which is how CheckDateTime uses the form; a caller
    // may pass its own source of time.
    const rtl::TDateTime now = now_ ? now_() : rtl::Now();
    date_->setText(QString::fromStdString(CheckDateText(now)));
    time_->setText(QString::fromStdString(CheckTimeText(now)));
}

int CheckDateTime()
{
    TDateTimeCheckForm form(nullptr);
    const int r = form.exec();
    // Closing the window or pressing Esc gives 0, which becomes 2, so an unanswered question
    // counts as no change.
    return r == 1 ? 1 : 2;
}

// ---- buyer ----

TBuyerInfoForm::TBuyerInfoForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Ввод данных покупателя"));
    auto* layout = new QFormLayout(this);
    name_ = new QLineEdit(this);
    tax_ = new QLineEdit(this);
    email_ = new QLineEdit(this);
    phone_ = new QLineEdit(this);
    // A masked field returns its fixed characters too: left untouched, it reaches CheckBuyerInfo
    // as "+7()--" and not as an empty string.
    phone_->setInputMask(QStringLiteral("+7(000)000-00-00"));
    layout->addRow(QStringLiteral("Имя и фамилия"), name_);
    layout->addRow(QStringLiteral("ИНН/БИН/ИИН"), tax_);
    layout->addRow(QStringLiteral("E-mail"), email_);
    layout->addRow(QStringLiteral("Телефон"), phone_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TBuyerInfoForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

void TBuyerInfoForm::accept()
{
    std::string error;
    const auto info = CheckBuyerInfo(name_->text().toStdString(), tax_->text().toStdString(),
                                     email_->text().toStdString(), phone_->text().toStdString(), error);
    // On an error the dialog stays open with what was typed. info_ is filled before the base
    // accept, so Info() holds the checked data once exec returns Accepted, and default data after
    // a cancel.
    if (!info) {
        core::ShowError(error, "Ошибка");
        return;
    }
    info_ = *info;
    QDialog::accept();
}

}  // namespace station::ui
