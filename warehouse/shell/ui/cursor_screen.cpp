/*
 * Keeps at most one entry of its own on Qt's override cursor stack. ShowCursor pushes an entry for
 * the first non-default cursor, changes its shape for later ones and pops it for the default;
 * overriding_ tells whether it is there.
 */
#include "warehouse/shell/ui/cursor_screen.h"

#include <QApplication>
#include <QCursor>

namespace warehouse {

namespace {

// The windows' cursor constants that the programs use.
Qt::CursorShape ShapeOf(TCursor cursor)
{
    switch (cursor) {
    case -2: return Qt::ArrowCursor;
    case -3: return Qt::CrossCursor;
    case -4: return Qt::IBeamCursor;
    case -5: case -22: return Qt::SizeAllCursor;
    case -6: return Qt::SizeBDiagCursor;
    case -7: return Qt::SizeVerCursor;
    case -8: return Qt::SizeFDiagCursor;
    case -9: return Qt::SizeHorCursor;
    case -10: return Qt::UpArrowCursor;
    case -11: return Qt::WaitCursor;
    case -12: case -13: return Qt::DragCopyCursor;
    case -18: return Qt::ForbiddenCursor;
    case -19: return Qt::BusyCursor;
    case -20: return Qt::WhatsThisCursor;
    case -21: return Qt::PointingHandCursor;
    // A number not listed above shows the arrow.
    default: return Qt::ArrowCursor;
    }
}

}  // namespace

void TQtCursorScreen::ShowCursor(TCursor cursor)
{
    // Before the application object exists the call does nothing and leaves overriding_ as it was.
    if (!qApp)
        return;
    if (cursor == crDefault) {
        if (overriding_)
            QApplication::restoreOverrideCursor();
        overriding_ = false;
        return;
    }
    if (overriding_) {
        QApplication::changeOverrideCursor(QCursor(ShapeOf(cursor)));
    } else {
        QApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
        overriding_ = true;
    }
}

void InstallQtCursorStack()
{
    // Static, so the address handed over stays valid after the return.
    static TQtCursorScreen screen;
    InstallCursorStack(&screen);
}

}  // namespace warehouse
