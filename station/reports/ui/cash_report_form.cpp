/*
 * Builds the cash report dialog once in its constructor and from then on only copies the logic's
 * state into its widgets. Showing the window runs Refresh on the logic and then ShowState; the two
 * action buttons run their operation on the logic and then ShowState again, so what is on screen
 * comes from State() after each step. Sums, texts and visibility are decided by the logic; the
 * form itself chooses only the red of negative differences. The logic is held by reference and
 * must outlive the form.
 */
#include "station/reports/ui/cash_report_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/events/event_values.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The red component sits in the lowest byte and blue in the third, the reverse of the usual RGB
// hex order: 0x0000FF gives pure red, 0xFF0000 pure blue. The top byte is ignored.
QColor FromTColor(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Setting the flags without ItemIsEditable is what keeps the cell read-only; the grid's own
    // edit triggers are left at their default.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

TCashReportForm::TCashReportForm(reports::TCashReportLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("TCashReportForm");
    // Stands only until the first ShowState, which puts the logic's caption in its place.
    setWindowTitle("Отчет по кассе");
    // Room for the four section columns without scrolling.
    resize(520, 400);
    auto* layout = new QVBoxLayout(this);
    sectionGrid_ = new QTableWidget(0, 4, this);
    sectionGrid_->setObjectName("sectionGrid");
    sectionGrid_->setHorizontalHeaderLabels({"Секция", "Сумма ККМ", "Сумма", "Расхождение"});
    sectionGrid_->verticalHeader()->hide();
    sectionGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(sectionGrid_);

    auto* sums = new QGridLayout;
    sums->addWidget(new QLabel("Должно быть в кассе:", this), 0, 0);
    lbTotalSum_ = new QLabel(this);
    lbTotalSum_->setObjectName("lbTotalSum");
    sums->addWidget(lbTotalSum_, 0, 1);
    // Kept as a member, unlike the caption of the row above, because ShowState hides it together
    // with its value.
    lRegisteredSum_ = new QLabel("Фактическая сумма в кассе:", this);
    lRegisteredSum_->setObjectName("lRegisteredSum");
    sums->addWidget(lRegisteredSum_, 1, 0);
    lbRegisteredSum_ = new QLabel(this);
    lbRegisteredSum_->setObjectName("lbRegisteredSum");
    sums->addWidget(lbRegisteredSum_, 1, 1);
    layout->addLayout(sums);

    // A widget of its own rather than a bare layout, so that one setVisible hides the label, the
    // amount and the button together.
    diffPane_ = new QWidget(this);
    diffPane_->setObjectName("diffPane");
    auto* diff = new QHBoxLayout(diffPane_);
    lbDiffLabel_ = new QLabel("Расхождение:", diffPane_);
    lbDiffLabel_->setObjectName("lbDiffLabel");
    lbTotalDiffirence_ = new QLabel(diffPane_);
    lbTotalDiffirence_->setObjectName("lbTotalDiffirence");
    btnCashInOut_ = new QPushButton("Выплата / Внесение", diffPane_);
    btnCashInOut_->setObjectName("btnCashInOut");
    diff->addWidget(lbDiffLabel_);
    diff->addWidget(lbTotalDiffirence_);
    diff->addStretch();
    diff->addWidget(btnCashInOut_);
    layout->addWidget(diffPane_);

    auto* buttons = new QHBoxLayout;
    btnCorrect_ = new QPushButton("Корректировать", this);
    btnCorrect_->setObjectName("btnCorrect");
    auto* close = new QPushButton("&Закрыть", this);
    buttons->addWidget(btnCorrect_);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The operation can change any part of the state, so the whole window is redrawn whatever
    // Correct returns.
    connect(btnCorrect_, &QPushButton::clicked, this, [this] {
        logic_.Correct();
        ShowState();
    });
    connect(btnCashInOut_, &QPushButton::clicked, this, [this] {
        logic_.CashInOut();
        ShowState();
    });
}

void TCashReportForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Must come before ShowState, which only reads the state and would otherwise show the figures
    // of an earlier refresh.
    logic_.Refresh(false);
    ShowState();
    sectionGrid_->setFocus();
}

void TCashReportForm::ShowState()
{
    const reports::TCashReportState& st = logic_.State();
    setWindowTitle(Q(st.caption));
    sectionGrid_->setRowCount(static_cast<int>(st.rows.size()));
    for (int r = 0; r < static_cast<int>(st.rows.size()); ++r) {
        const reports::TCashReportRow& row = st.rows[static_cast<std::size_t>(r)];
        sectionGrid_->setItem(r, 0, Cell(QString::number(row.sectionNo)));
        // A section without a registered sum gets an empty cell, which keeps it apart from a
        // section whose sum is zero.
        sectionGrid_->setItem(r, 1, Cell(row.registeredSum ? Q(data::CurrStr(false, *row.registeredSum)) : QString()));
        sectionGrid_->setItem(r, 2, Cell(Q(data::CurrStr(false, row.totalSum))));
        auto* diff = Cell(row.sumDiff ? Q(data::CurrStr(false, *row.sumDiff)) : QString());
        // A default-made Currency is zero, so only shortfalls turn red; a zero or positive
        // difference keeps the normal colour.
        if (row.sumDiff && *row.sumDiff < rtl::Currency()) diff->setForeground(Qt::red);
        sectionGrid_->setItem(r, 3, diff);
    }
    // The columns are hidden, not removed, so the cell indexes 0 to 3 above hold in either case.
    sectionGrid_->setColumnHidden(1, !st.registeredColumnVisible);
    sectionGrid_->setColumnHidden(3, !st.diffColumnVisible);
    // Puts the selection back on the first section after each redraw, so a row picked before a
    // correction is not kept.
    if (!st.rows.empty()) sectionGrid_->setCurrentCell(0, 0);
    lbTotalSum_->setText(Q(st.totalSumText));
    lRegisteredSum_->setVisible(st.registeredVisible);
    lbRegisteredSum_->setVisible(st.registeredVisible);
    lbRegisteredSum_->setText(Q(st.registeredSumText));
    diffPane_->setVisible(st.diffPaneVisible);
    lbDiffLabel_->setText(Q(st.diffLabel));
    lbTotalDiffirence_->setText(Q(st.diffText));
    QPalette palette = lbTotalDiffirence_->palette();
    palette.setColor(QPalette::WindowText, FromTColor(st.diffColor));
    lbTotalDiffirence_->setPalette(palette);
    btnCashInOut_->setText(Q(st.cashInOutCaption));
    // The button lies inside diffPane_, so it is seen only when both this flag and diffPaneVisible
    // are set.
    btnCashInOut_->setVisible(st.cashInOutVisible);
    btnCorrect_->setVisible(st.correctVisible);
}

}  // namespace station::ui
