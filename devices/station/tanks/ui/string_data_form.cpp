// The level meter emulator's window; see string_data_form.h.
#include "devices/station/tanks/ui/string_data_form.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <random>

#include "devices/station/tanks/level_meter_emulator.h"
#include "platform/ui/dataset_model.h"

namespace devices {

namespace {
// Both arrays and editors_ share one index, so entry i has to mean the same field in all three.
const char* const kEditFields[4] = {"Level", "WaterLevel", "Temperature", "Density"};
const char* const kEditLabels[4] = {"Уровень", "Вода", "Температура", "Плотность"};
constexpr int kTickMs = 2000;
}  // namespace

TStringDataForm::TStringDataForm(TLevelMeterEmulatorData& data, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), data_(&data)
{
    // An accepted close frees the window, so nobody has to keep the pointer made by the factory
    // below.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Демо Уровнемер"));
    source_.SetDataSet(&data.Display());
    model_ = new ui::TDataSetModel(this);
    model_->SetDataSource(&source_);
    grid_ = new QTableView(this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    menu_ = new QMenu(this);
    for (const char* mode : {kEmuModeOff, kEmuModeStable, kEmuModeOutflow, kEmuModeInflow}) {
        // Each action captures its own copy of the mode string.
        const std::string m = mode;
        menu_->addAction(QString::fromStdString(m), this, [this, m] { data_->SetCurrentMode(m); });
    }
    connect(grid_, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(grid_->viewport()->mapToGlobal(at)); });
    // The selection model exists only once setModel has run. The data set's current row is moved
    // before ShowCurrent reads from it, otherwise the editors would show the previous row.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) model_->SetCurrentRow(current.row());
                ShowCurrent();
            });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* form = new QFormLayout;
    for (int i = 0; i < 4; ++i) {
        editors_[i] = new QLineEdit(this);
        form->addRow(QString::fromUtf8(kEditLabels[i]), editors_[i]);
        connect(editors_[i], &QLineEdit::returnPressed, this, [this] { PostEditors(); });
    }
    layout->addLayout(form);

    timer_ = new QTimer(this);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        // The engine is static, so it is seeded once and continues across ticks and windows; Tick
        // draws values from 0 up to but not including 1.
        static std::mt19937 engine{std::random_device{}()};
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        data_->Tick([&] { return uniform(engine); });
    });
    timer_->start();
    data.Changed = [this] { ShowCurrent(); };
    // Clearing data_ before close() makes closeEvent accept without asking MayClose and keeps the
    // destructor away from the emulator data.
    data.Closing = [this] {
        data_ = nullptr;
        close();
    };
    show();
}

TStringDataForm::~TStringDataForm()
{
    // Both callbacks capture this window and must not outlive it.
    if (data_) {
        data_->Changed = nullptr;
        data_->Closing = nullptr;
    }
    // The model is a child, deleted by the base destructor after the member source_ is gone, so it
    // has to let go of the source here.
    model_->SetDataSource(nullptr);
    source_.SetDataSet(nullptr);
}

QLineEdit* TStringDataForm::Editor(const char* field) const
{
    // The names are compared by content, and an unknown one yields null.
    for (int i = 0; i < 4; ++i)
        if (std::string(kEditFields[i]) == field) return editors_[i];
    return nullptr;
}

void TStringDataForm::ShowCurrent()
{
    if (!data_ || data_->Display().RecordCount() == 0) return;
    // The editor with the focus is skipped, so a timer tick does not overwrite what the user is
    // typing.
    for (int i = 0; i < 4; ++i)
        if (!editors_[i]->hasFocus())
            editors_[i]->setText(QString::fromStdString(data_->Display().FieldByName(kEditFields[i]).AsString()));
}

void TStringDataForm::PostEditors()
{
    if (!data_) return;
    // Each post refreshes the editors: take every text before the first.
    std::string texts[4];
    for (int i = 0; i < 4; ++i) texts[i] = editors_[i]->text().toStdString();
    for (int i = 0; i < 4; ++i) data_->EditCurrent(kEditFields[i], texts[i]);
}

void TStringDataForm::closeEvent(QCloseEvent* event)
{
    if (!data_ || data_->MayClose()) {
        // Deletion after an accepted close is deferred, so the timer stops now; a later tick would
        // go through data_, which may already be null.
        timer_->stop();
        event->accept();
    } else {
        event->ignore();
    }
}

void InstallLevelMeterEmulatorWindow()
{
    TLevelMeterEmulatorData::SetWindowFactory([](TLevelMeterEmulatorData& data) { new TStringDataForm(data); });
}

}  // namespace devices
