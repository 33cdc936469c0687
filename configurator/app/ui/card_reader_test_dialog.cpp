#include "configurator/app/ui/card_reader_test_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/app/device_setup.h"
#include "core/base/runtime/message_dialogs.h"

namespace configurator {

namespace {

QString U(const std::string& s) { return QString::fromStdString(s); }

// The file dialog's filter of the form "name|mask|name|mask".
QString QtFilter(const std::string& filter)
{
    const QStringList parts = U(filter).split('|');
    QStringList items;
    for (int i = 0; i + 1 < parts.size(); i += 2) items << parts[i];
    return items.join(";;");
}

struct TOverrideCursor {
    TOverrideCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TOverrideCursor() { QApplication::restoreOverrideCursor(); }
};

void RunTest(const std::function<void(TCardReaderTest&)>& start, QWidget* parent)
{
    auto test = std::make_unique<TCardReaderTest>();
    try {
        TOverrideCursor cursor;
        start(*test);
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
        return;
    }
    TCardReaderTestDialog dialog(std::move(test), parent);
    dialog.exec();
}

}  // namespace

TCardReaderTestDialog::TCardReaderTestDialog(std::unique_ptr<TCardReaderTest> test, QWidget* parent)
    : QDialog(parent), test_(std::move(test))
{
    setWindowTitle(U(test_->Caption()));
    resize(560, 360);
    auto* layout = new QVBoxLayout(this);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName("mmLog");
    log_->setReadOnly(true);
    layout->addWidget(log_);
    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton(U("Сохранить в файл..."), this);
    close_ = new QPushButton(U("Закрыть"), this);
    buttons->addWidget(save_);
    buttons->addStretch();
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    askSavePath = [this] {
        QFileDialog dialog(this, U("Сохранить в файл"), QString(), QtFilter(TCardReaderTest::kLogFilter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("log");
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().front().toStdString()
                   : std::string();
    };
    connect(save_, &QPushButton::clicked, this, [this] {
        const std::string path = askSavePath();
        if (path.empty()) return;
        try {
            test_->SaveToFile(path);
        } catch (const std::exception& e) {
            core::ShowError(e.what(), "Ошибка");
        }
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);

    // The reader's thread only asks; the lines are taken here, in the main
    // thread. A request that comes after the window is gone is dropped.
    QPointer<TCardReaderTestDialog> self(this);
    test_->SetOnEvent([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) self->TakeEvents();
            },
            Qt::QueuedConnection);
    });
    TakeEvents();
}

TCardReaderTestDialog::~TCardReaderTestDialog()
{
    test_->Stop();
    test_->SetOnEvent({});
}

void TCardReaderTestDialog::TakeEvents()
{
    for (const std::string& line : test_->TakeNew()) log_->appendPlainText(U(line));
}

void TCardReaderTestDialog::done(int result)
{
    test_->Stop();
    TakeEvents();
    QDialog::done(result);
}

void TestMagneticCardReader(const std::string& portText, const std::string& channelText, std::int32_t readerType,
                            const std::string& params, QWidget* parent)
{
    RunTest([&](TCardReaderTest& t) { t.StartMagnetic(portText, channelText, readerType, params); }, parent);
}

void TestBarcodeReader(const std::string& portText, const std::string& channelText, const std::string& params,
                       QWidget* parent)
{
    RunTest([&](TCardReaderTest& t) { t.StartBarcode(portText, channelText, params); }, parent);
}

void RegisterCardReaderTests()
{
    DeviceSetup().TestMagneticCardReader = [](const std::string& port, const std::string& channel, std::int32_t type,
                                              const std::string& params) {
        TestMagneticCardReader(port, channel, type, params, QApplication::activeWindow());
    };
    DeviceSetup().TestBarcodeReader = [](const std::string& port, const std::string& channel,
                                         const std::string& params) {
        TestBarcodeReader(port, channel, params, QApplication::activeWindow());
    };
}

}  // namespace configurator
