/*
 * Builds the modal dialog that edits which event detectors run and with what parameter texts,
 * keeping the state in one logic object and using the widgets as a temporary copy of it. The
 * constructor loads that object from the registry base and fills a list of ticks and a two-column
 * table from it. "Выделить все" and "Очистить" change the logic first and then redraw the ticks,
 * while ticks and texts edited by hand stay in the widgets until Apply reads them back.
 * EditAnalyserParams fixes the order: run the dialog, Apply on OK, then hand the configurator to
 * the caller. The period is held by the shared prompter and not by this form.
 */
#include "station/evview/ui/analyser_params_form.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "station/evview/ev_windows.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A label that answers a click.
class TClickLabel : public QLabel {
public:
    TClickLabel(std::function<void()> onClick, QWidget* parent) : QLabel(parent), onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on the release of the left button, and an empty callback is skipped. The base class
    // handler runs last, so the label must still exist when the callback returns.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onClick_)
            onClick_();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

TAnalyserParamConfigForm::TAnalyserParamConfigForm(const std::string& registryBase, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Конфигурирование параметров анализа событий на предмет НДП");
    logic_.Load(registryBase);

    pages_ = new QTabWidget(this);
    pages_->setDocumentMode(true);

    auto* choice = new QWidget(pages_);
    auto* choiceLayout = new QVBoxLayout(choice);
    auto* tools = new QToolBar(choice);
    selectAll_ = tools->addAction("Выделить все");
    selectAll_->setToolTip("Выделить всё");
    clear_ = tools->addAction("Очистить");
    clear_->setToolTip("Очистить выделение ");
    list_ = new QListWidget(choice);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    choiceLayout->addWidget(tools);
    choiceLayout->addWidget(list_);
    pages_->addTab(choice, "Выбор событий");

    params_ = new QTableWidget(pages_);
    params_->setColumnCount(2);
    params_->horizontalHeader()->hide();
    params_->verticalHeader()->hide();
    params_->setColumnWidth(0, 350);
    params_->horizontalHeader()->setStretchLastSection(true);
    params_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    pages_->addTab(params_, "Параметры анализа");

    // List rows are added in the order of Detectors(), and ShowTicks pairs row and detector by
    // index. A list item shows a check box only once it has been given a check state, so ShowTicks
    // has to follow this loop.
    for (const auto& d : logic_.Detectors()) {
        auto* item = new QListWidgetItem(Q(d.caption), list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    ShowTicks();
    const auto& rows = logic_.ParamRows();
    params_->setRowCount(static_cast<int>(rows.size()));
    // Table row i stands for ParamRows()[i]. Apply sends the texts back by position alone, so the
    // rows must not be sorted, inserted or removed.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        auto* caption = new QTableWidgetItem(Q(rows[static_cast<std::size_t>(i)].caption));
        caption->setFlags(caption->flags() & ~Qt::ItemIsEditable);
        params_->setItem(i, 0, caption);
        params_->setItem(i, 1, new QTableWidgetItem(Q(rows[static_cast<std::size_t>(i)].text)));
    }

    // Both actions give one state to the whole list, so redrawing from the logic loses no
    // hand-made tick that it should have kept.
    connect(selectAll_, &QAction::triggered, this, [this] {
        logic_.SelectAll();
        ShowTicks();
    });
    connect(clear_, &QAction::triggered, this, [this] {
        logic_.ClearAll();
        ShowTicks();
    });
    // The signal gives the point in viewport coordinates, hence the mapping through viewport().
    // The menu reuses the toolbar's actions, so both places run the same handlers.
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(list_);
        menu.addAction(selectAll_);
        menu.addAction(clear_);
        menu.exec(list_->viewport()->mapToGlobal(at));
    });

    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel("Период для анализа событий:", this));
    period_ = new TClickLabel([this] { ChoosePeriod(); }, this);
    period_->setObjectName("lblPeriod");
    period_->setText(Q(station::ev::PeriodPrompter().PeriodStr()));
    periodRow->addWidget(period_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(periodRow);
    layout->addWidget(buttons);
    resize(640, 420);
}

TAnalyserParamConfigForm::~TAnalyserParamConfigForm() = default;

void TAnalyserParamConfigForm::ShowTicks()
{
    const auto& detectors = logic_.Detectors();
    for (int i = 0; i < list_->count() && i < static_cast<int>(detectors.size()); ++i)
        list_->item(i)->setCheckState(detectors[static_cast<std::size_t>(i)].checked ? Qt::Checked : Qt::Unchecked);
}

void TAnalyserParamConfigForm::ChoosePeriod()
{
    // OK in the period dialog changes the shared prompter at once. Cancelling this form afterwards
    // does not bring the old period back.
    station::ev::TPeriodPrompter& prompter = station::ev::PeriodPrompter();
    if (prompter.Execute("", true, false))
        period_->setText(Q(prompter.PeriodStr()));
}

void TAnalyserParamConfigForm::Apply()
{
    // Ticks are matched to detectors by caption and not by index, so two detectors with the same
    // caption would both take the tick of the last list row bearing it.
    auto& detectors = logic_.Detectors();
    for (int i = 0; i < list_->count(); ++i) {
        const std::string caption = list_->item(i)->text().toStdString();
        for (auto& d : detectors)
            if (d.caption == caption)
                d.checked = list_->item(i)->checkState() == Qt::Checked;
    }
    // One text per table row, in row order. A cell without an item still adds an empty string,
    // because skipping it would shift the later values onto the wrong parameters.
    std::vector<std::string> texts;
    for (int i = 0; i < params_->rowCount(); ++i) {
        const QTableWidgetItem* value = params_->item(i, 1);
        texts.push_back(value ? value->text().trimmed().toStdString() : std::string());
    }
    logic_.Apply(texts);
}

std::unique_ptr<station::ev::TEventAnalyserAndParamConfigurator> TAnalyserParamConfigForm::TakeConfigurator()
{
    return logic_.TakeConfigurator();
}

std::unique_ptr<station::ev::TEventAnalyserAndParamConfigurator> EditAnalyserParams(
    const std::string& registryBase, QWidget* parent)
{
    // The form lives on the stack. If Apply raises, the form is destroyed on the way out and the
    // caller receives the error instead of a set.
    TAnalyserParamConfigForm form(registryBase, parent);
    if (form.exec() != QDialog::Accepted)
        return nullptr;
    form.Apply();
    return form.TakeConfigurator();
}

}  // namespace station::ui
