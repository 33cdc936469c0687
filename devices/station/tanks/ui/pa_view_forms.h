// The painted views of an automated tank (a horizontal cylinder with its
// fill under a hatch box) and valve (the valve symbol), both over the view
// logic of devices/station/tanks/pa_views.h, which the automation core
// binds. The station's acceptance window and the configurator place them.
#pragma once

#include <QWidget>

#include "devices/station/tanks/pa_views.h"

namespace devices {

QColor PAColour(TPAColour colour, const QPalette& palette);

class TPATankViewForm : public QWidget {
    Q_OBJECT
public:
    TPATankViewForm(std::int32_t number, const std::string& name, QWidget* parent = nullptr);
    TPATankViewLogic& View() { return view_; }
    static constexpr int kWidth = 160, kHeight = 145;
    static constexpr int kCylinderTop = 20, kCylinderHeight = 80, kCylinderWidth = 155;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Update();
    TPATankViewLogic view_;
};

class TPAValveViewForm : public QWidget {
    Q_OBJECT
public:
    TPAValveViewForm(std::int32_t number, const std::string& name, QWidget* parent = nullptr);
    TPAValveViewLogic& View() { return view_; }
    static constexpr int kWidth = 116, kHeight = 99;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Update();
    TPAValveViewLogic view_;
};

}  // namespace devices
