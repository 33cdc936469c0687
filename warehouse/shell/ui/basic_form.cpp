#include "warehouse/shell/ui/basic_form.h"

#include <QFont>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace warehouse {

TFormRect WorkArea()
{
    static const TFormRect area = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect r = screen ? screen->availableGeometry() : QRect();
        return RectOf(r.x(), r.y(), r.width(), r.height());
    }();
    return area;
}

TBasicForm::TBasicForm(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

TFormRect TBasicForm::FrameRect() const
{
    const QRect r = frameGeometry();
    return RectOf(r.x(), r.y(), r.width(), r.height());
}

void TBasicForm::MoveFrameTo(const TFormRect& rect) { move(rect.left, rect.top); }

void TBasicForm::AdjustFormPositionOnShow()
{
    const TFormRect now = FrameRect();
    const TFormRect fitted = AdjustBoundsRect(WorkArea(), now);
    if (fitted.left != now.left || fitted.top != now.top)
        MoveFrameTo(fitted);
}

void TBasicForm::PlaceAtCenter()
{
    const TFormRect now = FrameRect();
    const TFormRect centred = warehouse::PlaceAtCenter(WorkArea(), now);
    if (centred != now)
        MoveFrameTo(centred);
}

void TBasicForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Queued: the window system places the window after this event, and the
    // fitting must see where it went. Dropped when the form is gone first.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, [this] { AdjustFormPositionOnShow(); }, Qt::QueuedConnection);
}

TabstractFrmBaseForm::TabstractFrmBaseForm(QWidget* parent, Qt::WindowFlags flags) : TBasicForm(parent, flags)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
}

void TabstractFrmBaseForm::showEvent(QShowEvent* event)
{
    if (!placed_ && isWindow() && !event->spontaneous()) {
        placed_ = true;
        PlaceAtCenter();
    }
    TBasicForm::showEvent(event);
}

TabstractFrmBaseFrame::TabstractFrmBaseFrame(QWidget* ownerForm, QWidget* hostPanel)
    : TabstractFrmBaseForm(hostPanel, Qt::Widget), owner_(ownerForm)
{
    setWindowTitle(QStringLiteral("Базовая форма-фрейм"));
    // A dialog made with a parent is a window of its own; the frame is a
    // part of its host.
    setWindowFlags(Qt::Widget);
    if (hostPanel) {
        QLayout* layout = hostPanel->layout();
        if (!layout) {
            layout = new QVBoxLayout(hostPanel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(this);
    }
}

}  // namespace warehouse
