/*
 * Shows the shift window and passes input between its widgets and the logic object. Select
 * prepares the window, runs it modally, tells the logic how it ended and returns the resulting
 * moment. Edits, check boxes and double clicks in the list first change the logic, and Refresh
 * then redraws colours, texts, enabled states and shift rows from it. The filling_ flag marks the
 * times when code, not the user, sets the date editor, so that such changes are not sent back as
 * edits. The installer at the end makes the window available to the editors, building a new one
 * for each opening.
 */
#include "warehouse/stock/ui/relay_frm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/rtl/format_datetime.h"

namespace warehouse::stock {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// The lowest byte is red and the third is blue, the reverse of the usual RGB hex order: 0xFF8000
// gives red 0, green 128, blue 255.
QColor ToQColor(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Whole seconds only: milliseconds are dropped here and written as 0 on the way back.
QDateTime ToQDateTime(rtl::TDateTime t)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    const rtl::TimeParts h = rtl::DecodeTime(t);
    return QDateTime(QDate(d.year, d.month, d.day), QTime(h.hour, h.minute, h.second));
}

rtl::TDateTime FromQDateTime(const QDateTime& q)
{
    return rtl::EncodeDateTime(q.date().year(), q.date().month(), q.date().day(), q.time().hour(), q.time().minute(),
                               q.time().second(), 0);
}

// In this format mm is the month and nn the minute, unlike the Qt format of the editor, where MM
// is the month and mm the minute.
QString Shown(rtl::TDateTime t) { return Q(rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", t)); }

}  // namespace

TRelayFrm::TRelayFrm(TShiftSource source, rtl::TDateTime now, std::optional<rtl::TDateTime> closePeriodDate,
                     QWidget* parent)
    : QDialog(parent), logic_(std::move(source), now, closePeriodDate)
{
    setObjectName("RelayFrm");
    setWindowTitle(Q(TRelayFrmLogic::kCaption));
    resize(640, 480);
    auto* top = new QVBoxLayout(this);
    hintLabel = new QLabel(Q(TRelayFrmLogic::kHint), this);
    infoLabel = new QLabel(this);
    dtEdit = new QDateTimeEdit(this);
    dtEdit->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    btnOk = new QPushButton(QString::fromUtf8("Выбрать"), this);
    btnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(dtEdit, 1);
    editRow->addWidget(btnOk);
    editRow->addWidget(btnCancel);
    top->addWidget(hintLabel);
    top->addWidget(infoLabel);
    top->addLayout(editRow);
    detailsGrid = new QTableWidget(this);
    detailsGrid->setColumnCount(3);
    detailsGrid->setHorizontalHeaderLabels(
        {QString::fromUtf8("ID смены"), QString::fromUtf8("Начало"), QString::fromUtf8("Конец")});
    detailsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    detailsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    detailsGrid->horizontalHeader()->setStretchLastSection(true);
    top->addWidget(detailsGrid, 1);
    cbFullList = new QCheckBox(QString::fromUtf8("Показать полный список смен"), this);
    cbClosedPeriod = new QCheckBox(QString::fromUtf8("Показать смены в закрытом периоде"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbFullList);
    bottom->addWidget(cbClosedPeriod);
    bottom->addStretch(1);
    top->addLayout(bottom);

    connect(dtEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { EditorChanged(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // The filter can change the rows, the located row and the styles, so the whole window is
    // redrawn instead of the list alone.
    connect(cbFullList, &QCheckBox::toggled, this, [this](bool on) {
        logic_.SetFullList(on);
        Refresh();
    });
    connect(cbClosedPeriod, &QCheckBox::toggled, this, [this](bool on) {
        logic_.SetShowClosedPeriod(on);
        Refresh();
    });
    connect(detailsGrid, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { GridDoubleClicked(row, column); });
}

void TRelayFrm::Prepare(rtl::TDateTime start)
{
    logic_.Show(start);
    // setDateTime emits dateTimeChanged before it returns. Without the flag, EditorChanged would
    // report the start moment to the logic as a user's edit. Refresh is therefore called
    // explicitly afterwards.
    filling_ = true;
    dtEdit->setDateTime(ToQDateTime(logic_.Moment()));
    filling_ = false;
    Refresh();
}

rtl::TDateTime TRelayFrm::Select(rtl::TDateTime start)
{
    Prepare(start);
    const bool ok = exec() == QDialog::Accepted;
    // The logic must learn the outcome before Moment is read, because a window closed without a
    // choice has to give back the start value.
    logic_.Close(ok);
    return logic_.Moment();
}

void TRelayFrm::EditorChanged()
{
    if (filling_)
        return;
    logic_.EditorChanged(FromQDateTime(dtEdit->dateTime()));
    Refresh();
}

void TRelayFrm::Refresh()
{
    // The palette is copied, changed in one role and set back, which keeps the other colours of
    // the widget.
    QPalette editPalette = dtEdit->palette();
    editPalette.setColor(QPalette::Text, ToQColor(logic_.EditorColour()));
    dtEdit->setPalette(editPalette);
    btnOk->setEnabled(logic_.ChooseEnabled());
    cbClosedPeriod->setEnabled(logic_.ShowClosedPeriodEnabled());
    infoLabel->setText(Q(logic_.InfoText()));
    QFont infoFont = infoLabel->font();
    infoFont.setBold(logic_.InfoBold());
    infoLabel->setFont(infoFont);
    QPalette infoPalette = infoLabel->palette();
    infoPalette.setColor(QPalette::WindowText, ToQColor(logic_.InfoColour()));
    infoLabel->setPalette(infoPalette);

    const auto& rows = logic_.VisibleRows();
    // Shrinking the count removes surplus rows left from a longer list; the cells that remain are
    // replaced below.
    detailsGrid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TShiftRow& row = rows[static_cast<std::size_t>(r)];
        const TRowStyle style = logic_.RowStyle(row);
        // A shift without an end time gets an empty last cell.
        const QString texts[] = {QString::number(row.ID), Shown(row.StartDT), row.EndDT ? Shown(*row.EndDT) : QString()};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setForeground(ToQColor(style.Text));
            item->setBackground(ToQColor(style.Background));
            QFont f = item->font();
            f.setBold(style.Bold);
            item->setFont(f);
            // The table takes ownership of the item and deletes the one it replaces.
            detailsGrid->setItem(r, c, item);
        }
    }
    // The index refers to the visible rows just filled in, so selection has to follow the filling.
    if (const auto located = logic_.LocatedRow())
        detailsGrid->selectRow(static_cast<int>(*located));
}

void TRelayFrm::GridDoubleClicked(int row, int column)
{
    // Column 1 is the start and 2 the end; any other column counts as the ID.
    const TRelayColumn which = column == 1 ? TRelayColumn::StartDT : column == 2 ? TRelayColumn::EndDT
                                                                                 : TRelayColumn::ID;
    // The sign is tested before the cast, since -1 would become a huge unsigned index. When the
    // logic declines the double click, nothing is redrawn.
    if (row < 0 || !logic_.DoubleClick(static_cast<std::size_t>(row), which))
        return;
    filling_ = true;
    dtEdit->setDateTime(ToQDateTime(logic_.Moment()));
    filling_ = false;
    Refresh();
}

// The window stays open when the logic refuses the choice.
void TRelayFrm::OkClicked()
{
    if (logic_.Choose())
        accept();
}

void InstallRelayFrmWindow(std::function<TShiftSource()> source,
                           std::function<std::optional<rtl::TDateTime>()> closePeriodDate)
{
    // Both functions are captured by value because the lambda outlives this call. An empty
    // closePeriodDate means no closing date, but source is called without a test and must be set.
    // The current time is also taken anew at each opening.
    SetSelectDTWindow([source, closePeriodDate](rtl::TDateTime start) {
        TRelayFrm form(source(), rtl::Now(), closePeriodDate ? closePeriodDate() : std::nullopt,
                       QApplication::activeWindow());
        return form.Select(start);
    });
}

}  // namespace warehouse::stock
