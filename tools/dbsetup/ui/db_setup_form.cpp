#include "tools/dbsetup/ui/db_setup_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <future>
#include <thread>

#include "core/base/runtime/message_dialogs.h"

namespace tools::dbsetup {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

void ShowError(const std::string& text)
{
    core::CustomDlg(core::TMsgDlgKind::Error, text, "Ошибка", {"OK"}, 0);
}

}  // namespace

TDbSetupForm::TDbSetupForm(TDbSetupLogic& logic, std::function<std::vector<std::string>()> serverChoices,
                           QWidget* parent)
    : QDialog(parent), logic_(logic), serverChoices_(std::move(serverChoices))
{
    setObjectName("TDbSetupForm");
    setWindowTitle(kDbSetupCaption);
    auto* file = new QLineEdit(Q(logic_.SettingsFile()), this);
    file->setReadOnly(true);
    dbPath_ = new QLabel(this);
    dbPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path is cut at the window's edge (the whole text in the hint),
    // not a window as wide as the path.
    dbPath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    dbPath_->setMinimumWidth(0);
    server_ = new QLineEdit(this);
    serverBrowse_ = new QPushButton("...", this);
    path_ = new QLineEdit(this);
    pathBrowse_ = new QPushButton("...", this);
    netBeui_ = new QCheckBox("Подключение через NetBEUI (более стабильное)", this);
    ok_ = new QPushButton("OK", this);
    cancel_ = new QPushButton("Отмена", this);
    test_ = new QPushButton("Проверка соединения", this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Используется файл настроек:", this), 0, 0, 1, 3);
    grid->addWidget(file, 1, 0, 1, 3);
    grid->addWidget(new QLabel("DBPath=", this), 2, 0);
    grid->addWidget(dbPath_, 2, 1);
    grid->addWidget(new QLabel("(из файла trade.ini)", this), 2, 2);
    grid->addWidget(new QLabel("Имя сервера:", this), 3, 0, 1, 3);
    grid->addWidget(server_, 4, 0, 1, 2);
    grid->addWidget(serverBrowse_, 4, 2);
    grid->addWidget(new QLabel("Путь к базе данных Firebird", this), 5, 0, 1, 3);
    grid->addWidget(path_, 6, 0, 1, 2);
    grid->addWidget(pathBrowse_, 6, 2);
    grid->addWidget(netBeui_, 7, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(test_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    serverBrowse_->setFixedWidth(32);
    pathBrowse_->setFixedWidth(32);
    resize(520, sizeHint().height());

    server_->setText(Q(logic_.Server()));
    path_->setText(Q(logic_.Path()));
    netBeui_->setChecked(logic_.NetBeui());
    server_->installEventFilter(this);
    connect(server_, &QLineEdit::textEdited, this, [this](const QString& text) {
        logic_.SetServer(text.toStdString());
    });
    connect(server_, &QLineEdit::editingFinished, this, [this] {
        logic_.ServerLeft();
        ShowState();
    });
    connect(path_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.toStdString() != logic_.Path()) {
            logic_.SetPath(text.toStdString());
            ShowState();
        }
    });
    connect(netBeui_, &QCheckBox::clicked, this, [this](bool on) {
        logic_.SetNetBeui(on);
        ShowState();
    });
    connect(serverBrowse_, &QPushButton::clicked, this, &TDbSetupForm::BrowseServer);
    connect(pathBrowse_, &QPushButton::clicked, this, &TDbSetupForm::BrowsePath);
    connect(ok_, &QPushButton::clicked, this, &TDbSetupForm::OkClicked);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(test_, &QPushButton::clicked, this, &TDbSetupForm::TestClicked);
    ShowState();
}

bool TDbSetupForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == server_ && event->type() == QEvent::FocusOut) {
        logic_.ServerLeft();
        ShowState();
    }
    return QDialog::eventFilter(watched, event);
}

void TDbSetupForm::ShowState()
{
    dbPath_->setText(Q(logic_.ShownDbPath()));
    dbPath_->setToolTip(Q(logic_.ShownDbPath()));
    const bool editable = logic_.CanEditDbPath();
    path_->setEnabled(editable);
    pathBrowse_->setEnabled(editable);
}

void TDbSetupForm::OkClicked()
{
    logic_.SetServer(server_->text().toStdString());
    if (const auto refusal = logic_.Save()) {
        if (refusal->focus == DbSetupRefusal::Field::Server)
            server_->setFocus();
        else if (refusal->focus == DbSetupRefusal::Field::Path)
            path_->setFocus();
        ShowError(refusal->message);
        return;
    }
    accept();
}

void TDbSetupForm::TestClicked()
{
    logic_.SetServer(server_->text().toStdString());
    // The attach runs beside the window's loop, which keeps polling: a
    // server that takes the connection and never answers holds the test
    // until its time-out, but neither the window nor a stop signal.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::promise<ConnectionResult> promise;
    std::future<ConnectionResult> done = promise.get_future();
    std::thread worker([this, &promise] {
        try {
            promise.set_value(logic_.TestConnection(connector, starter));
        } catch (const std::exception& e) {
            promise.set_value({false, e.what()});
        }
    });
    QEventLoop loop;
    QTimer poll;
    // The poll ends with the answer: the answer's box runs a loop of its
    // own, and a timer still running there would ask the future again
    // after it was read (std::future_error, box after box).
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            poll.stop();
            loop.quit();
        }
    });
    poll.start(20);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();
    worker.join();
    const ConnectionResult result = done.get();
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    if (result.ok)
        core::CustomDlg(core::TMsgDlgKind::Information, result.message, kDbSetupCaption, {"OK"}, 0);
    else
        ShowError(result.message);
}

void TDbSetupForm::BrowseServer()
{
    const std::vector<std::string> names = serverChoices_ ? serverChoices_() : std::vector<std::string>{};
    if (names.empty()) {
        ShowError("Невозможно открыть диалог выбора сервера!");
        return;
    }
    QStringList items;
    for (const std::string& name : names)
        items << Q(name);
    bool chosen = false;
    const QString name = QInputDialog::getItem(this, "Выберите сервер", "Имя сервера:", items, 0, false, &chosen);
    if (!chosen)
        return;
    server_->setText(name);
    logic_.SetServer(name.toStdString());
    logic_.ServerLeft();
    ShowState();
}

void TDbSetupForm::BrowsePath()
{
    QFileDialog dialog(this, "Выбор базы данных Firebird", path_->text());
    dialog.setNameFilters({"Файлы Firebird (*.fdb)", "Файлы Interbase (*.gdb)"});
    dialog.setDefaultSuffix("fdb");
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    path_->setText(dialog.selectedFiles().first());
}

}  // namespace tools::dbsetup
