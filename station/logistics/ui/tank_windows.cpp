/*
 * Shows tank contents and level gauge readings in two windows that poll their logic by timer while
 * open. In the tanks window the chart logic holds the bars and the page size, the painted view
 * holds the index of the first tank shown, and the data table follows both. A change of page or
 * page size goes through ShowPage, which moves the view and refills the table; a tick repaints
 * only when the logic reports new values. The gauge window rewrites just the cells whose text
 * differs. Closing either stops its timer, saves the placement and then calls onClosed.
 */
#include "station/logistics/ui/tank_windows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/rtl/format.h"
#include "station/app/rud_app.h"
#include "station/ui/window_placement.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Colours other than yellow and red are drawn green.
QColor BarColour(logistics::TBarColour c)
{
    switch (c) {
    case logistics::TBarColour::Yellow:
        return Qt::yellow;
    case logistics::TBarColour::Red:
        return Qt::red;
    default:
        return Qt::green;
    }
}

// Fixed colours of three series; the remainder has none here, as its bar takes the colour of the
// tank's state.
const QColor kMaxColour(176, 196, 222), kDeadColour(128, 128, 128), kWaterColour(30, 90, 220);

// Whole litres with the thousands grouped, for the axis, the marks and the table.
QString Litres(double v) { return Q(rtl::FormatFloat("#,##0", v)); }

}  // namespace

// ---- chart ----

TTankChartView::TTankChartView(const logistics::TTanksChart& chart, QWidget* parent) : QWidget(parent), chart_(chart)
{
    setMinimumSize(400, 250);
}

// Repaints only on a real change, so repeated calls with the same page cost nothing.
void TTankChartView::SetFirst(int first)
{
    if (first_ != first) {
        first_ = first;
        update();
    }
}

void TTankChartView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const auto& points = chart_.Points();
    // The stored index may lie past the end if there are fewer tanks now; it is clamped for
    // drawing. With no tanks first and count are both 0.
    const int first = std::clamp(first_, 0, std::max(0, static_cast<int>(points.size()) - 1));
    const int count = std::min<int>(chart_.TanksOnPage(), static_cast<int>(points.size()) - first);
    const QFontMetrics fm(font());

    // Legend: the remainder's symbol carries the warning and alarm boxes.
    int x = 8;
    const int legendY = 4, box = fm.height() - 4;
    const QColor colours[] = {kMaxColour, Qt::green, kDeadColour, kWaterColour};
    for (int s = 0; s < 4; ++s) {
        p.setPen(Qt::black);
        p.setBrush(colours[s]);
        p.drawRect(x, legendY + 2, box, box);
        int after = x + box + 4;
        if (s == 1) {
            if (chart_.Warning()) {
                p.setBrush(Qt::yellow);
                p.drawRect(x + box, legendY + 2, box, box);
            }
            if (chart_.Alarm()) {
                p.setBrush(Qt::red);
                p.drawRect(x + 2 * box, legendY + 2, box, box);
            }
            // Room for three boxes is kept whether or not the yellow and red ones are drawn, so
            // the titles do not shift with the settings.
            after = x + 3 * box + 4;
        }
        const QString title = QString::fromUtf8(logistics::kTankSeriesTitles[s]);
        p.drawText(after, legendY + fm.ascent() + 2, title);
        x = after + fm.horizontalAdvance(title) + 12;
    }

    const int left = fm.horizontalAdvance("000 000 000") + 8, top = legendY + fm.height() + 24;
    const int bottom = height() - fm.height() - 10, right = width() - 8;
    // With no tanks, or a window too small for the axes, the painting ends after the legend; this
    // also keeps count from dividing by zero below.
    if (count <= 0 || bottom <= top || right <= left)
        return;
    // The scale covers the tanks of this page only, so it can change from page to page. Starting
    // from 1 keeps the division in y valid when the volumes are all zero.
    double top_value = 1;
    for (int i = first; i < first + count; ++i)
        top_value = std::max({top_value, points[i].maxVolume, points[i].remainder});
    // Litres to a pixel row, growing upwards; negative values sit on the axis. With top 50, bottom
    // 300 and a scale of 10000, 5000 litres give 300 - 125 = 175.
    const auto y = [&](double v) { return bottom - static_cast<int>((bottom - top) * std::max(0.0, v) / top_value); };

    // Left axis with five marks.
    p.setPen(Qt::black);
    p.drawLine(left, top, left, bottom);
    p.drawLine(left, bottom, right, bottom);
    for (int m = 0; m <= 4; ++m) {
        const double v = top_value * m / 4;
        const int yy = y(v);
        p.drawLine(left - 3, yy, left, yy);
        const QString text = Litres(v);
        p.drawText(left - 5 - fm.horizontalAdvance(text), yy + fm.ascent() / 2, text);
    }

    // Each tank gets an equal share of the width, less 12 pixels of gap, split into four bars: 712
    // pixels for 3 tanks give groups of 237 and bars of 56. A bar's step never falls below 2,
    // since one pixel of it is left blank.
    const int group = (right - left) / count, bar = std::max(2, (group - 12) / 4);
    for (int k = 0; k < count; ++k) {
        const logistics::TTankBars& t = points[first + k];
        const int gx = left + k * group + 6;
        const double values[] = {t.maxVolume, t.remainder, t.deadAndReserve, t.water};
        for (int s = 0; s < 4; ++s) {
            p.setPen(Qt::black);
            // The remainder's bar shows the tank's own state; the other series keep their legend
            // colours.
            p.setBrush(s == 1 ? BarColour(t.colour) : colours[s]);
            const int yy = y(values[s]);
            p.drawRect(gx + s * bar, yy, bar - 1, bottom - yy);
        }
        // The maximum volume's mark, its arrow longer while a tank fills up.
        const QString mark = Litres(t.maxVolume) + QString::fromUtf8(" л");
        const int markY = y(t.maxVolume), arrow = 4 + chart_.ArrowLength();
        p.drawLine(gx + bar / 2, markY, gx + bar / 2, markY - arrow);
        p.drawText(gx, markY - arrow - 2, mark);
        const QString label = Q(t.label);
        p.drawText(QRect(left + k * group, bottom + 4, group, fm.height()), Qt::AlignCenter, label);
    }
}

// ---- tanks window ----

TTanksForm::TTanksForm(pumps::TForecourt& forecourt, std::optional<int> storedTanksOnPage,
                       std::int32_t workplaceType, QWidget* parent)
    : QWidget(parent, Qt::Window), chart_(forecourt)
{
    setWindowTitle(QString::fromUtf8("Резервуары"));
    setObjectName("TanksForm");
    // Loaded first, because the default page size below depends on the number of tanks.
    chart_.Load();

    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QString::fromUtf8("Резервуаров на странице"), this));
    perPage_ = new QSpinBox(this);
    perPage_->setObjectName("eTanksOnPage");
    perPage_->setRange(1, 30);
    tools->addWidget(perPage_);
    showTable_ = new QCheckBox(QString::fromUtf8("Tаблица"), this);
    showTable_->setObjectName("chkShowDataTable");
    tools->addWidget(showTable_);
    pages_ = new QLabel(this);
    pages_->setObjectName("chtPages");
    tools->addWidget(pages_);
    tools->addStretch();
    layout->addLayout(tools);

    view_ = new TTankChartView(chart_, this);
    view_->setObjectName("TankChart");
    layout->addWidget(view_, 1);
    scroll_ = new QScrollBar(Qt::Horizontal, this);
    scroll_->setObjectName("ChartScrollBar");
    layout->addWidget(scroll_);
    // The table lies on its side: a row for a series, a column for a tank of the page, the columns
    // added by FillTable.
    table_ = new QTableWidget(4, 0, this);
    table_->setObjectName("DataTable");
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList series;
    for (const char* title : logistics::kTankSeriesTitles)
        series << QString::fromUtf8(title);
    table_->setVerticalHeaderLabels(series);
    layout->addWidget(table_);
    state_ = new QLabel(this);
    state_->setObjectName("StateDisplay");
    state_->setFrameShape(QFrame::Panel);
    state_->setFrameShadow(QFrame::Sunken);
    layout->addWidget(state_);

    timer_ = new QTimer(this);
    timer_->setObjectName("ChartUpdateTimer");
    timer_->setInterval(2000);
    connect(timer_, &QTimer::timeout, this, &TTanksForm::RefreshChart);

    chart_.SetTanksOnPage(logistics::TTanksChart::DefaultTanksOnPage(storedTanksOnPage, chart_.Points().size()));
    // Set before the signal is connected, so the starting value is not reported through
    // onTanksOnPage as a change by the operator.
    perPage_->setValue(chart_.TanksOnPage());
    connect(perPage_, &QSpinBox::valueChanged, this, &TTanksForm::SetTanksOnPage);
    connect(scroll_, &QScrollBar::valueChanged, this, &TTanksForm::ShowPage);
    connect(showTable_, &QCheckBox::toggled, table_, &QWidget::setVisible);
    showTable_->setChecked(logistics::TTanksChart::ShowsDataTableAtStart(workplaceType));
    // Set explicitly, because a box that stays unchecked emits no toggled signal.
    table_->setVisible(showTable_->isChecked());
    state_->setText(Q(chart_.StateText()));
    UpdatePaging();
    FillTable();
    resize(800, 500);
}

// The state text, table and chart are touched only when Refresh reports a change.
void TTanksForm::RefreshChart()
{
    if (!chart_.Refresh())
        return;
    state_->setText(Q(chart_.StateText()));
    FillTable();
    view_->update();
}

void TTanksForm::SetTanksOnPage(int value)
{
    // The chart may settle on another number than the one typed. Writing that back changes the box
    // and so runs this slot again, nested, before the outer call goes on.
    const int accepted = chart_.SetTanksOnPage(value);
    if (perPage_->value() != accepted)
        perPage_->setValue(accepted);
    if (onTanksOnPage)
        onTanksOnPage(accepted);
    UpdatePaging();
}

// Returns to page 1, since a page number means other tanks once the page size differs.
void TTanksForm::UpdatePaging()
{
    const bool shown = chart_.PagingShown();
    scroll_->setRange(1, chart_.PageCount());
    scroll_->setValue(1);
    // Called directly too, as setValue emits nothing when the bar already stands at 1 and the view
    // and table would keep the old page size.
    ShowPage(1);
    pages_->setVisible(shown);
    scroll_->setVisible(shown);
}

void TTanksForm::ShowPage(int page)
{
    page = std::clamp(page, 1, chart_.PageCount());
    pages_->setText(Q(chart_.PageText(page)));
    // Page 2 with 3 tanks a page starts at index 3.
    view_->SetFirst((page - 1) * chart_.TanksOnPage());
    FillTable();
}

// Takes the first tank from the view, so SetFirst has to come before it. The last page may be
// short: 7 tanks at 3 a page leave one column on page 3.
void TTanksForm::FillTable()
{
    const auto& points = chart_.Points();
    const int first = view_->First();
    const int count = std::max(0, std::min<int>(chart_.TanksOnPage(), static_cast<int>(points.size()) - first));
    table_->setColumnCount(count);
    QStringList labels;
    for (int k = 0; k < count; ++k) {
        const logistics::TTankBars& t = points[first + k];
        labels << Q(t.label);
        const double values[] = {t.maxVolume, t.remainder, t.deadAndReserve, t.water};
        for (int s = 0; s < 4; ++s) {
            // Items are reused between ticks and created only for new columns.
            QTableWidgetItem* item = table_->item(s, k);
            if (!item)
                table_->setItem(s, k, item = new QTableWidgetItem);
            item->setText(Litres(values[s]));
        }
    }
    table_->setHorizontalHeaderLabels(labels);
}

void TTanksForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (onShown)
        onShown();
    // Values may have changed while the window was hidden and the timer stopped. The update after
    // it is needed because RefreshChart repaints only on a change.
    RefreshChart();
    view_->update();
    timer_->start();
    UpdatePaging();
}

void TTanksForm::closeEvent(QCloseEvent* event)
{
    timer_->stop();
    SaveWindowPlacement(*this, "TanksForm.2");
    QWidget::closeEvent(event);
    if (onClosed)
        onClosed();
}

// A plain window does not close on Esc by itself as a dialog does; close() leads through
// closeEvent, so the placement is saved here too.
void TTanksForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- level gauge window ----

TLmStatForm::TLmStatForm(pumps::TForecourt& forecourt, QWidget* parent)
    : QWidget(parent, Qt::Window), table_(forecourt)
{
    setWindowTitle(QString::fromUtf8("Уровнемер"));
    setObjectName("LmStatForm");
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, 7, this);
    grid_->setObjectName("DBGrid1");
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->verticalHeader()->hide();
    QStringList titles;
    for (const char* title : logistics::kLmStatColumns)
        titles << QString::fromUtf8(title);
    grid_->setHorizontalHeaderLabels(titles);
    layout->addWidget(grid_);
    // Restored once the seven columns exist, under the name closeEvent saves them by.
    RestoreColumnWidths(*grid_, "LmStatFormCols.2");
    timer_ = new QTimer(this);
    timer_->setObjectName("PollTimer");
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &TLmStatForm::RefreshTable);
    resize(640, 240);
}

void TLmStatForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The table is opened and shown at once, without waiting a second for the first tick.
    table_.Open();
    Fill();
    timer_->start();
}

void TLmStatForm::RefreshTable()
{
    table_.Refresh();
    Fill();
}

// Runs every second, so it reuses items and leaves equal texts alone.
void TLmStatForm::Fill()
{
    // One pass without repaints, the current row kept.
    grid_->setUpdatesEnabled(false);
    const int current = grid_->currentRow();
    const int rows = static_cast<int>(table_.Rows().size());
    grid_->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 7; ++c) {
            QTableWidgetItem* item = grid_->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                grid_->setItem(r, c, item);
            }
            const QString text = Q(table_.Cell(static_cast<std::size_t>(r), c));
            if (item->text() != text)
                item->setText(text);
        }
    // If the row that was current has gone, the choice is left to the grid.
    if (current >= 0 && current < rows)
        grid_->setCurrentCell(current, std::max(0, grid_->currentColumn()));
    grid_->setUpdatesEnabled(true);
}

void TLmStatForm::closeEvent(QCloseEvent* event)
{
    timer_->stop();
    SaveWindowPlacement(*this, "LmStatForm.2");
    SaveColumnWidths(*grid_, "LmStatFormCols.2");
    QWidget::closeEvent(event);
    if (onClosed)
        onClosed();
}

}  // namespace station::ui
