// The demo controller window; see the header.
#include "devices/pumps/ui/demo_controller_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "devices/pumps/demo_controller_panel.h"
#include "platform/rtl/format.h"

namespace pumps {

namespace {

QString Q(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString Money(rtl::Currency value)
{
    return Q(rtl::FormatFloat("0.00", value.ToDouble()));
}

std::unique_ptr<TDemoControllerForm> g_form;

// The view the lower layers call; it owns the window.
class WindowView : public DemoControllerView {
public:
    void Show(bool minimized) override
    {
        if (!g_form) g_form = std::make_unique<TDemoControllerForm>(GetDemoControllerForm());
        if (minimized) {
            g_form->showMinimized();
        } else {
            if (g_form->isMinimized()) g_form->showNormal();
            else g_form->show();
        }
        g_form->Refresh();
    }
    void Free() override
    {
        if (!g_form) return;
        g_form->SetClosable(true);
        g_form->close();
        g_form.reset();
    }
};

WindowView g_view;

}  // namespace

TDemoControllerForm::TDemoControllerForm(DemoControllerPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel)
{
    setObjectName("TDemoControllerForm");
    setWindowTitle(QStringLiteral("Демо контроллер"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Состояние системы:")));
    stateBox_ = new QComboBox;
    stateBox_->setObjectName("stateBox");
    for (int i = 0; i < kDemoConditionCount; ++i) stateBox_->addItem(Q(DemoConditionName(i)));
    stateBox_->setCurrentIndex(panel_.ConditionChoice());
    top->addWidget(stateBox_);
    orderButton_ = new QPushButton(QStringLiteral("Заказ с ТРК"));
    top->addWidget(orderButton_);
    top->addStretch();

    grid_ = new QTableWidget(0, colCount);
    grid_->setHorizontalHeaderLabels({QStringLiteral("ТРК"), QStringLiteral("Пистолет"), QStringLiteral("Доза"),
                                      QStringLiteral("Сумма"), QStringLiteral("Цена"), QStringLiteral("Состояние"),
                                      QStringLiteral("Состояние системы"), QStringLiteral("Снят"),
                                      QStringLiteral("Пистолет")});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_);
    resize(720, 300);

    connect(stateBox_, &QComboBox::currentIndexChanged, this, &TDemoControllerForm::OnStateBoxChanged);
    connect(orderButton_, &QPushButton::clicked, this, &TDemoControllerForm::OnOrder);
    connect(grid_, &QTableWidget::cellChanged, this, &TDemoControllerForm::OnCellChanged);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Стоп"), this, &TDemoControllerForm::StopCurrent);
        menu.exec(grid_->viewport()->mapToGlobal(at));
    });
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] {
        // A row's condition list that is open is being edited: leave it.
        auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget());
        const bool editing = box != nullptr && grid_->isAncestorOf(box) && box->view()->isVisible();
        if (!editing) Refresh();
    });
    timer_->start(500);
    Refresh();
}

void TDemoControllerForm::Refresh()
{
    const auto rows = panel_.Rows();
    const int current = CurrentNozzleId();
    filling_ = true;
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[r];
        const auto put = [&](int column, const QString& text) {
            auto* item = grid_->item(r, column);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                grid_->setItem(r, column, item);
            }
            if (item->text() != text) item->setText(text);
            item->setData(Qt::UserRole, row.nozzleId);
        };
        put(colPump, QString::number(row.pumpNo));
        put(colNozzle, QString::number(row.nozzle));
        put(colDoze, Q(rtl::FormatFloat("0.00", row.doze.Litres())));
        put(colSum, Money(row.sum));
        put(colPrice, Money(row.price));
        put(colState, Q(row.state));
        put(colNozzleState, Q(row.nozzleStateName));
        put(colNozzleUp, QString());
        QTableWidgetItem* up = grid_->item(r, colNozzleUp);
        up->setFlags((up->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        up->setCheckState(row.nozzleIsUp ? Qt::Checked : Qt::Unchecked);

        auto* box = qobject_cast<QComboBox*>(grid_->cellWidget(r, colReqState));
        if (box == nullptr) {
            box = new QComboBox;
            for (int i = 0; i < kDemoConditionCount; ++i) box->addItem(Q(DemoConditionName(i)));
            grid_->setCellWidget(r, colReqState, box);
            connect(box, &QComboBox::currentIndexChanged, this, [this, box](int index) {
                if (!filling_) OnRowConditionChanged(box->property("nozzleId").toInt(), index);
            });
        }
        box->setProperty("nozzleId", row.nozzleId);
        if (box->currentIndex() != row.reqState) box->setCurrentIndex(row.reqState);
        if (row.nozzleId == current) grid_->selectRow(r);
    }
    filling_ = false;
}

int TDemoControllerForm::CurrentNozzleId() const
{
    const int row = grid_->currentRow();
    if (row < 0) return 0;
    const QTableWidgetItem* item = grid_->item(row, colPump);
    return item != nullptr ? item->data(Qt::UserRole).toInt() : 0;
}

void TDemoControllerForm::StopCurrent()
{
    if (const int id = CurrentNozzleId()) panel_.StopPump(id);
}

void TDemoControllerForm::OnStateBoxChanged(int index)
{
    panel_.SetConditionChoice(index);
    Refresh();
}

void TDemoControllerForm::OnRowConditionChanged(int nozzleId, int index)
{
    panel_.SetCondition(nozzleId, static_cast<std::uint8_t>(index));
}

void TDemoControllerForm::OnCellChanged(int row, int column)
{
    if (filling_ || column != colNozzleUp) return;
    const QTableWidgetItem* item = grid_->item(row, column);
    if (item == nullptr) return;
    panel_.SetNozzleUp(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
}

void TDemoControllerForm::OnOrder()
{
    if (const int id = CurrentNozzleId()) panel_.OrderFromDispenser(id);
}

void TDemoControllerForm::closeEvent(QCloseEvent* event)
{
    if (closable_) {
        event->accept();
        return;
    }
    // The emulator keeps reading the records; only the window goes away.
    event->ignore();
    hide();
}

void InstallDemoControllerWindow()
{
    SetDemoControllerView(&g_view);
}

TDemoControllerForm* DemoControllerWindow()
{
    return g_form.get();
}

}  // namespace pumps
