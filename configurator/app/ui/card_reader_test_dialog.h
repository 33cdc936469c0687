// The card and barcode reader test's window over configurator/app's
// card_reader_test: the log of what the reader delivers, "Сохранить в
// файл..." and "Закрыть", which stops the reader.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "configurator/app/card_reader_test.h"

class QPlainTextEdit;
class QPushButton;

namespace configurator {

class TCardReaderTestDialog : public QDialog {
public:
    // test: started; the dialog stops it when it closes.
    explicit TCardReaderTestDialog(std::unique_ptr<TCardReaderTest> test, QWidget* parent = nullptr);
    ~TCardReaderTestDialog() override;

    TCardReaderTest& Test() { return *test_; }
    QPlainTextEdit* LogView() const { return log_; }
    QPushButton* SaveButton() const { return save_; }
    QPushButton* CloseButton() const { return close_; }
    // The file to save into (empty: cancelled); tests replace it.
    std::function<std::string()> askSavePath;

    // Moves the events that came into the log view (the main thread).
    void TakeEvents();

protected:
    void done(int result) override;

private:
    std::unique_ptr<TCardReaderTest> test_;
    QPlainTextEdit* log_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* close_ = nullptr;
};

// The two "Тест..." buttons of the devices page: the reader opened on the
// port under the hour-glass, then the dialog; a reader that cannot start
// shows its error and no dialog.
void TestMagneticCardReader(const std::string& portText, const std::string& channelText, std::int32_t readerType,
                            const std::string& params, QWidget* parent = nullptr);
void TestBarcodeReader(const std::string& portText, const std::string& channelText, const std::string& params,
                       QWidget* parent = nullptr);
// Fills the page's two test entries of DeviceSetup().
void RegisterCardReaderTests();

}  // namespace configurator
