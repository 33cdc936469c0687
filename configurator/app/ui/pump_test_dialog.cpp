#include "configurator/app/ui/pump_test_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/format.h"

namespace configurator {

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TPumpTestDialog::TPumpTestDialog(const TPumpContext& context, const std::string& params, QWidget* parent)
    : QDialog(parent), test_(std::make_unique<TPumpLinkTest>(context, params))
{
    showInfo = [](const std::string& t, const std::string& c) { core::ShowInfo(t, c); };
    showError = [](const std::string& t, const std::string& c) { core::ShowError(t, c); };
    setWindowTitle(U("Тест соединения с ТРК"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    price_ = new QLineEdit("10", this);
    state_ = new QLineEdit(this);
    state_->setReadOnly(true);
    nozzle_ = new QFrame(this);
    nozzle_->setFixedSize(24, 24);
    nozzle_->setAutoFillBackground(true);
    top->addWidget(new QLabel(U("Цена:"), this), 0, 0);
    top->addWidget(price_, 0, 1);
    top->addWidget(new QLabel(U("Состояние:"), this), 1, 0);
    top->addWidget(state_, 1, 1);
    top->addWidget(nozzle_, 1, 2);
    layout->addLayout(top);
    auto* actions = new QHBoxLayout;
    startStop_ = new QPushButton(U("Пуск"), this);
    reset_ = new QPushButton(U("Сброс"), this);
    setPrice_ = new QPushButton(U("Установить цену"), this);
    readCounter_ = new QPushButton(U("Считать счетчик"), this);
    auto* close = new QPushButton(U("Выход"), this);
    for (QPushButton* b : {startStop_, reset_, setPrice_, readCounter_, close}) {
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    layout->addLayout(actions);
    auto* logBar = new QHBoxLayout;
    autoscroll_ = new QCheckBox(U("Автопрокрутка"), this);
    autoscroll_->setChecked(true);
    level_ = new QComboBox(this);
    level_->addItems({U("Нет"), U("Базовый"), U("Расширенный"), U("Подробный"), U("Полный")});
    level_->setCurrentIndex(test_->LogLevel());
    auto* save = new QPushButton(U("Сохранить"), this);
    auto* clear = new QPushButton(U("Очистить"), this);
    logBar->addWidget(autoscroll_);
    logBar->addWidget(level_);
    logBar->addStretch(1);
    logBar->addWidget(save);
    logBar->addWidget(clear);
    layout->addLayout(logBar);
    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    log_->setMaximumBlockCount(static_cast<int>(TLinkTestLog::kViewLines));
    layout->addWidget(log_, 1);
    timer_ = new QTimer(this);
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, &TPumpTestDialog::UpdateState);

    test_->onLine = [this](const std::string& line) {
        QScrollBar* bar = log_->verticalScrollBar();
        const int keep = bar->value();
        log_->appendPlainText(QString::fromStdString(line));
        if (!autoscroll_->isChecked())
            bar->setValue(keep);
    };
    test_->onState = [this] {
        if (test_->State() == TPumpLinkTest::TState::Running)
            timer_->start();
        else
            timer_->stop();
        UpdateActions();
        UpdateState();
    };
    connect(startStop_, &QPushButton::clicked, this, [this] {
        if (test_->State() == TPumpLinkTest::TState::Running)
            test_->Stop();
        else
            test_->Start();
        UpdateActions();
    });
    connect(reset_, &QPushButton::clicked, this, [this] { test_->Reset(); });
    connect(setPrice_, &QPushButton::clicked, this, [this] { test_->SetPrice(price_->text().toStdString()); });
    connect(readCounter_, &QPushButton::clicked, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        double litres = 0;
        std::string error;
        const bool ok = test_->ReadCounter(litres, error);
        QApplication::restoreOverrideCursor();
        if (ok)
            showInfo(rtl::FormatFloat("0.###", litres), "Информация");
        else
            showError(error, "Ошибка");
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(level_, &QComboBox::currentIndexChanged, this, [this](int index) { test_->SetLogLevel(index); });
    connect(clear, &QPushButton::clicked, this, [this] {
        log_->clear();
        test_->Log().Clear();
    });
    save_ = save;
    // The window asks about an existing file itself, as its own question.
    chooseLogFile = [this] {
        return QFileDialog::getSaveFileName(this, U("Сохранение лог-файла"), "conntest.log", "*.log", nullptr,
                                            QFileDialog::DontConfirmOverwrite)
            .toStdString();
    };
    connect(save, &QPushButton::clicked, this, [this] {
        const std::string chosen = chooseLogFile();
        if (chosen.empty())
            return;
        const QString name = QString::fromStdString(chosen);
        if (QFileInfo::exists(name) && !core::WarnConfirm("Перезаписать файл " + chosen + "?", "Подтвердите"))
            return;
        try {
            test_->Log().SaveTo(name.toStdString());
            showInfo("Лог успешно записан в файл " + name.toStdString(), "Информация");
        } catch (const std::exception& e) {
            showError(e.what(), "Ошибка");
        }
    });
    UpdateActions();
    UpdateState();
}

TPumpTestDialog::~TPumpTestDialog() = default;

void TPumpTestDialog::UpdateActions()
{
    startStop_->setText(QString::fromStdString(test_->StartStopCaption()));
    startStop_->setEnabled(test_->StartStopEnabled());
    reset_->setEnabled(test_->ResetEnabled());
    setPrice_->setEnabled(test_->SetPriceEnabled());
    readCounter_->setEnabled(test_->ReadCounterEnabled());
}

void TPumpTestDialog::UpdateState()
{
    state_->setText(QString::fromStdString(test_->StateText()));
    const std::uint32_t c = test_->NozzleColour();
    QPalette p = nozzle_->palette();
    p.setColor(QPalette::Window, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    nozzle_->setPalette(p);
}

void TPumpTestDialog::reject()
{
    // A running test is stopped and its thread freed before the window goes.
    if (test_->State() != TPumpLinkTest::TState::Idle) {
        test_->Stop();
        if (rtl::UiDispatcher* d = rtl::UiDispatcherOrNull())
            d->WaitUntil([this] { return test_->State() == TPumpLinkTest::TState::Idle; }, 15000);
    }
    QDialog::reject();
}

}  // namespace configurator
