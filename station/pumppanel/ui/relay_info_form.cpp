#include "station/pumppanel/ui/relay_info_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "core/base/money/utils_money.h"
#include "core/drivers/observable_model.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/evts.h"
#include "platform/ui/form_placement.h"
#include "platform/ui/table_fit.h"

namespace station::ui {

namespace {

// The pane opens where the operator left it, with the column widths he set.
constexpr const char* kPlacementName = "InfoPane.3";
constexpr const char* kColumnsValue = "InfoPaneCols.2";

enum TColumn { kName, kPrice, kRemainder, kTotal, kCash, kRevenue, kCashless, kColumns };

QString Litres(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace

TRelayInfoForm::TRelayInfoForm(station::TData& data, QWidget* parent)
    : QWidget(parent, Qt::Window), info_(data), grid_(new QTableWidget(this)), timer_(new QTimer(this))
{
    setWindowTitle(QString::fromUtf8("Информационная панель"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
    grid_->setColumnCount(kColumns);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("НП"), QString::fromUtf8("Цена"), QString::fromUtf8("Остаток"),
                                      QString::fromUtf8("Отпуск"), QString::fromUtf8("Нал отпуск"),
                                      QString::fromUtf8("Выручка"), QString::fromUtf8("Б/н отпуск")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    const bool cash = info_.CashColumns();
    for (int c : {kPrice, kCash, kRevenue})
        grid_->setColumnHidden(c, !cash);
    info_.Load();
    ShowRows();
    // Columns as wide as their figures and titles unless the operator left
    // widths of his own; the pane opens showing them all.
    grid_->resizeColumnsToContents();
    ::ui::RestoreGridColumnWidths(kColumnsValue, *grid_->horizontalHeader());
    ::ui::FitTableToColumns(*grid_);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (info_.TimerRefresh())
            ShowRows();
    });
    timer_->start(pumppanel::kRelayInfoRefreshMs);
    if (TEvts* evts = Evts()) {
        auto follow = [this](core::TModel& model, std::function<void()> reaction) {
            auto listener = std::make_unique<core::TDependent>();
            listener->OnUpdate = [reaction](core::TDependent*, void*) { reaction(); };
            listener->SetModel(&model);
            listeners_.push_back(std::move(listener));
        };
        // The figures the main window's cash panels follow, and the shift's
        // state: the pane shows them at once, not at its next tick.
        for (core::TModel* model : {&evts->ProductPricesChanged, &evts->RelayStateChanged,
                                    &evts->MainRelayStateChanged, &evts->FuelSellJournalChanged,
                                    &evts->MustRefreshMainInfoPane})
            follow(*model, [this] { Refresh(); });
        // The information windows follow "Toggele info menu": a child of the
        // main window closes, a window of its own shows or hides.
        follow(evts->ShowingInfoFlag, [this] {
            if (parentWidget())
                close();
            else if (TEvts* hub = Evts())
                setVisible(hub->ShowingInfoFlag.Value().IsNull() || rtl::VarToBool(hub->ShowingInfoFlag.Value()));
        });
    }
    // A child window is freed with the main window without a close: its
    // placement is kept when the program stops.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &TRelayInfoForm::SaveLayout);
}

TRelayInfoForm::~TRelayInfoForm() = default;

void TRelayInfoForm::closeEvent(QCloseEvent* event)
{
    SaveLayout();
    QWidget::closeEvent(event);
}

void TRelayInfoForm::SaveLayout()
{
    ::ui::SaveFormPlacementAndState(*this, kPlacementName);
    ::ui::SaveGridColumnWidths(kColumnsValue, *grid_->horizontalHeader());
}

void TRelayInfoForm::Refresh()
{
    info_.Calculate();
    ShowRows();
}

void TRelayInfoForm::ShowRows()
{
    const auto& rows = info_.Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const pumppanel::TRelayInfoRow& row = rows[static_cast<std::size_t>(r)];
        const QString texts[kColumns] = {
            QString::fromStdString(row.productName),
            QString::fromStdString(core::utils::CurrStr(row.price, true)),
            Litres(row.remainder, 0),
            Litres(row.totalRealization, 2),
            Litres(row.realization, 2),
            QString::fromStdString(core::utils::CurrStr(row.realizationCost, true)),
            Litres(row.otherRealization, 2),
        };
        for (int c = 0; c < kColumns; ++c) {
            QTableWidgetItem* item = grid_->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                grid_->setItem(r, c, item);
            }
            item->setText(texts[c]);
        }
    }
}

namespace {
QPointer<TRelayInfoForm> g_pane;
}

TRelayInfoForm* RelayInfoPane() { return g_pane.data(); }

TRelayInfoForm* ShowRelayInfoPane(station::TData& data, QWidget* parent)
{
    QPointer<TRelayInfoForm>& pane = g_pane;
    if (!pane) {
        pane = new TRelayInfoForm(data, parent);
        pane->setAttribute(Qt::WA_DeleteOnClose);
        ::ui::RestoreFormPlacementAndState(*pane, kPlacementName);
    }
    pane->show();
    return pane;
}

}  // namespace station::ui
