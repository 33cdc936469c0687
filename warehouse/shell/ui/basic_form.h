// The bases of the warehouse windows.
//
// TBasicForm keeps a window inside its allowed area: after each show it
// queues itself a call (once the window is laid out and placed) that runs
// AdjustFormPositionOnShow, which moves the window into the screen's work
// area when its left or top must change. PlaceAtCenter centres it on the
// work area. The rectangle rules are in warehouse/shell/form_bounds.h; the
// work area is the primary screen's, taken once at the first use. The shell
// has no MDI children, so the allowed area is always the work area.
//
// TabstractFrmBaseForm is the plain base of the system's dialogs (Arial 13,
// centred on the work area when first shown). TabstractFrmBaseFrame is a
// form that fills a panel of a host window: made by CreateFrame with the
// host form as its owner and the panel as its parent; it is never moved on
// show, and CheckBeforeClose lets a frame refuse the host's closing (by
// raising).
//
// No help viewer is installed with the programs, so the help key does
// nothing on these windows; nothing here opens one.
#pragma once

#include <QDialog>

#include "warehouse/shell/form_bounds.h"

namespace warehouse {

// The primary screen's work area, taken at the first call.
TFormRect WorkArea();

class TBasicForm : public QDialog {
    Q_OBJECT
public:
    explicit TBasicForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    virtual void AdjustFormPositionOnShow();
    virtual void PlaceAtCenter();
    // True when the form may stay open while the program closes its modal
    // windows unattended.
    virtual bool UnmanagedModeAware() const { return false; }

    // The window's frame on the screen, and moving it there.
    TFormRect FrameRect() const;
    void MoveFrameTo(const TFormRect& rect);

protected:
    void showEvent(QShowEvent* event) override;
};

class TabstractFrmBaseForm : public TBasicForm {
    Q_OBJECT
public:
    explicit TabstractFrmBaseForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false;
};

class TabstractFrmBaseFrame : public TabstractFrmBaseForm {
    Q_OBJECT
public:
    // CreateFrame: the frame fills the host panel (a panel without a layout
    // gets one without margins) and lives as long as it.
    TabstractFrmBaseFrame(QWidget* ownerForm, QWidget* hostPanel);

    QWidget* OwnerForm() const { return owner_; }
    // Raises to keep the host open; nothing here.
    virtual void CheckBeforeClose() {}
    void AdjustFormPositionOnShow() override {}

private:
    QWidget* owner_;
};

}  // namespace warehouse
