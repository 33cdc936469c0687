// Editing frames shown either inside a page or alone in a small OK/Cancel
// dialog: TProtoFrame is their base, TFrameOkCancelDialog hosts one frame
// for one edit and gives it back, without a parent, when it closes.
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>

class QPushButton;

namespace configurator {

class TProtoFrame : public QWidget {
public:
    explicit TProtoFrame(QWidget* parent = nullptr) : QWidget(parent) {}

    // The frame has just been placed into a host dialog.
    virtual void DialogAttach() {}
    // The host is being shown (the frame shows its value here).
    virtual void DialogShow() {}
    // "OK": the frame stores its value; raising keeps the dialog open.
    virtual void DialogOk() {}
    // The edit is cancelled (may come twice for one cancel).
    virtual void DialogCancel() {}
    // The host closes; accepted with OK.
    virtual void DialogClose(bool accepted) { (void)accepted; }
    virtual bool CanReload() { return false; }
    virtual void Reload() {}

    // Hosts the frame in a dialog with the caption; true when it closed
    // with OK. runDialog shows it (tests replace it).
    bool ExecuteDialog(const std::string& caption, const std::function<int(QDialog&)>& runDialog = {});
};

class TFrameOkCancelDialog : public QDialog {
public:
    TFrameOkCancelDialog(TProtoFrame& frame, const std::string& caption, QWidget* parent = nullptr);
    ~TFrameOkCancelDialog() override;
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    // An error of the frame's OK or cancel, shown by the application.
    std::function<void(const std::string&)> showError;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Ok();

    TProtoFrame& frame_;
    QWidget* container_ = nullptr;
    QPushButton *ok_ = nullptr, *cancel_ = nullptr;
    bool okPressed_ = false;
};

}  // namespace configurator
