/*
 * Shows the rows held by the frame's logic object in a grid, writes edited cells back to them and
 * runs the line operations behind the buttons. The logic's rows are the data and the grid is a
 * picture of them: a change goes to the rows first and the cells are then redrawn under the
 * filling_ flag, so that redrawing is not taken for editing. Button operations run inside Batch,
 * which handles the wait cursor, errors and the refill. The UID output runs apart from that and
 * keeps the six other buttons disabled meanwhile. A link object at the end lends the frame to the
 * devices page.
 */
#include "configurator/app/ui/stella_frame.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

#include "configurator/app/ui/row_grid.h"
#include "core/base/runtime/message_dialogs.h"

namespace configurator {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// These three columns hold a combo box as the cell's widget and have no table item, so FillRow
// treats them apart from the text cells.
bool IsLookup(int column) { return column == scUnitName || column == scFuelName || column == scHideTypeName; }

}  // namespace

TStellaFrame::TStellaFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName("StellaFrame");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    grid_ = new TRowGrid(this);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setColumnCount(kStellaColumnCount);
    QStringList captions;
    for (std::size_t c = 0; c < kStellaColumnCount; ++c)
        captions << QString::fromUtf8(StellaColumnCaption(c));
    grid_->setHorizontalHeaderLabels(captions);
    box->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    setAll_ = new QPushButton("Установить адреса всех", this);
    setAddress_ = new QPushButton(" Установить адрес", this);
    setTime_ = new QPushButton("Установить время", this);
    setPrice_ = new QPushButton("Установить цену", this);
    readBrightness_ = new QPushButton("Считать параметры яркости", this);
    setBrightness_ = new QPushButton("Установить корр. яркости", this);
    showUid_ = new QPushButton("Начать вывод UID", this);
    // Checkable, so that a click and a setChecked from code both arrive as toggled and take the
    // same path through ShowUidToggled.
    showUid_->setCheckable(true);
    for (QPushButton* b : {setAll_, setAddress_, setTime_, setPrice_, readBrightness_, setBrightness_, showUid_})
        buttons->addWidget(b);
    buttons->addStretch();
    box->addLayout(buttons);

    // cellChanged also fires when FillRow writes the items; CellEdited drops those calls by
    // looking at filling_.
    connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) { CellEdited(row, column); });
    // The row is added to the logic, and FillGrid then makes the grid's row count follow; the new
    // row is the last one and becomes current.
    grid_->insertRow = [this] {
        logic_.Rows.emplace_back();
        FillGrid();
        grid_->setCurrentCell(grid_->rowCount() - 1, 0);
    };
    // The index is tested before the question is put, so with no row (-1) nothing is asked. The
    // row goes from the logic first and the grid is redrawn from what is left.
    grid_->deleteRow = [this](int row) {
        if (row < 0 || row >= static_cast<int>(logic_.Rows.size()) || !core::Confirm("Удалить запись?", "Подтвердите"))
            return;
        logic_.Rows.erase(logic_.Rows.begin() + row);
        FillGrid();
    };
    connect(setAll_, &QPushButton::clicked, this, [this] { Batch([this] { logic_.SetAllAddresses(); }); });
    connect(setAddress_, &QPushButton::clicked, this, [this] { RunOnRows(&TStellaFrameLogic::SetAddress); });
    connect(setTime_, &QPushButton::clicked, this, [this] { RunOnRows(&TStellaFrameLogic::SetTime); });
    connect(setPrice_, &QPushButton::clicked, this, [this] { RunOnRows(&TStellaFrameLogic::SetPrice); });
    // The two brightness buttons go through RunOnAll and ignore the selection; address, time and
    // price above act on the chosen rows.
    connect(readBrightness_, &QPushButton::clicked, this, [this] { RunOnAll(&TStellaFrameLogic::ReadBrightness); });
    connect(setBrightness_, &QPushButton::clicked, this, [this] { RunOnAll(&TStellaFrameLogic::SetBrightness); });
    connect(showUid_, &QPushButton::toggled, this, [this](bool on) { ShowUidToggled(on); });
}

// The destructor's body runs before the members are destroyed, so the UID output is stopped while
// the rest of the frame still exists.
TStellaFrame::~TStellaFrame() { showUidThread_.Stop(); }

QTableWidget* TStellaFrame::Grid() const { return grid_; }

void TStellaFrame::SetParams(const std::string& unitParams, const std::string& controlParams)
{
    logic_.SetParams(unitParams, controlParams);
    FillGrid();
    // Makes the first row current, which gives RunOnRows a row to work on before the user has
    // clicked anywhere.
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(0, 0);
}

void TStellaFrame::GetParams(std::string& unitParams, std::string& controlParams)
{
    // Comes before the rows are read, so that an edit still open in the grid is posted first and
    // gets into the strings.
    grid_->PostEdit();
    logic_.GetParams(unitParams, controlParams);
}

void TStellaFrame::LoadFuels(const std::vector<TLookupRow>& products)
{
    logic_.LoadFuels(products);
    FillGrid();
}

void TStellaFrame::FillGrid()
{
    filling_ = true;
    // Rows are dropped from the grid's end. After the middle one of three is deleted, the grid
    // loses its third row, and its first two are refilled from the shifted data, reusing their
    // items and combo boxes.
    grid_->setRowCount(static_cast<int>(logic_.Rows.size()));
    for (int r = 0; r < grid_->rowCount(); ++r)
        FillRow(r);
    filling_ = false;
}

void TStellaFrame::FillRow(int r)
{
    // FillGrid calls this with the flag already set, CellEdited and the combo handler with it
    // clear. Restoring the earlier value keeps the guard up between the rows of a full refill.
    const bool was = filling_;
    filling_ = true;
    const devices::TStellaUnitRow& row = logic_.Rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < static_cast<int>(kStellaColumnCount); ++c) {
        const std::string text = StellaCell(row, static_cast<std::size_t>(c), logic_.Fuels);
        if (IsLookup(c)) {
            auto* combo = qobject_cast<QComboBox*>(grid_->cellWidget(r, c));
            if (!combo) {
                // The combo box is built the first time the cell is filled; later fills find it
                // through cellWidget and just select the text.
                combo = new QComboBox(grid_);
                const std::vector<TLookupRow>& list =
                    c == scUnitName ? StellaUnitTypes() : c == scHideTypeName ? StellaHideTypes() : logic_.Fuels;
                // The empty first item gives a cell without a value something to select.
                combo->addItem(QString());
                for (const TLookupRow& l : list)
                    combo->addItem(Q(l.Name));
                grid_->setCellWidget(r, c, combo);
                // The handler also fires from setCurrentText below, where filling_ is set and it
                // returns at once.
                connect(combo, &QComboBox::currentTextChanged, this, [this, combo, c](const QString& name) {
                    if (filling_)
                        return;
                    // The row is found from the combo box at the time of the change, since the
                    // handler captures the column but no row number.
                    for (int row = 0; row < grid_->rowCount(); ++row)
                        if (grid_->cellWidget(row, c) == combo) {
                            const auto error = SetStellaCell(logic_.Rows[static_cast<std::size_t>(row)],
                                                             static_cast<std::size_t>(c), name.toStdString(),
                                                             logic_.Fuels);
                            // Redrawn before the message appears, so the cells show what the row
                            // really holds while the user reads why the value was refused.
                            FillRow(row);
                            if (error)
                                core::ShowError(*error, "Ошибка");
                            return;
                        }
                });
            }
            combo->setCurrentText(Q(text));
            continue;
        }
        QTableWidgetItem* item = grid_->item(r, c);
        if (!item) {
            item = new QTableWidgetItem;
            grid_->setItem(r, c, item);
        }
        if (c == scEkto) {
            // The cell is a check box without text editing; its state comes from row.ekto, and
            // CellEdited turns it back into "1" or "0".
            item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
            item->setCheckState(row.ekto ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setText(Q(text));
            // The brightness column is for display: its text cannot be typed over.
            if (c == scBrightness)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        }
    }
    filling_ = was;
}

void TStellaFrame::CellEdited(int row, int column)
{
    if (filling_ || row < 0 || row >= static_cast<int>(logic_.Rows.size()))
        return;
    const QTableWidgetItem* item = grid_->item(row, column);
    if (!item)
        return;
    // SetStellaCell takes text for all columns, so the check state is translated first.
    const std::string text = column == scEkto ? (item->checkState() == Qt::Checked ? "1" : "0")
                                              : item->text().toStdString();
    const auto error =
        SetStellaCell(logic_.Rows[static_cast<std::size_t>(row)], static_cast<std::size_t>(column), text, logic_.Fuels);
    FillRow(row);
    if (error)
        core::ShowError(*error, "Ошибка");
}

void TStellaFrame::Batch(const std::function<void()>& batch)
{
    // Posts an open edit before the operation, which works on the logic's rows and not on the
    // cells.
    grid_->PostEdit();
    const int current = grid_->currentRow();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string error;
    // The exception is held as text, so that the wait cursor is taken off and the grid refilled
    // before a message box opens.
    try {
        batch();
    } catch (const std::exception& e) {
        error = e.what();
    }
    QApplication::restoreOverrideCursor();
    // Runs after a failure too, so the grid shows whatever the operation had changed in the rows
    // up to then.
    FillGrid();
    // The remembered row is used only if it still exists after the refill; without a current
    // column the first one is taken.
    if (current >= 0 && current < grid_->rowCount())
        grid_->setCurrentCell(current, grid_->currentColumn() < 0 ? 0 : grid_->currentColumn());
    if (!error.empty())
        core::ShowError(error, "Ошибка");
}

void TStellaFrame::RunOnRows(TStellaFrameLogic::TStep step)
{
    // The set puts the rows in grid order whatever order they were picked in: rows 3 and 1 give
    // {1, 3}.
    std::set<std::size_t> rows;
    for (const QModelIndex& i : grid_->selectionModel()->selectedRows())
        rows.insert(static_cast<std::size_t>(i.row()));
    std::vector<std::size_t> selected;
    // With a single selected row the list stays empty and the current row passed in `at` decides;
    // `at` is empty when the grid has no current row.
    if (rows.size() > 1)
        selected.assign(rows.begin(), rows.end());
    const int current = grid_->currentRow();
    const std::optional<std::size_t> at =
        current >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(current)) : std::nullopt;
    Batch([this, step, selected, at] { logic_.RunOnRows(step, selected, at); });
}

void TStellaFrame::RunOnAll(TStellaFrameLogic::TStep step)
{
    // The grid is disabled for the whole run. Batch catches the operation's std::exception errors,
    // so the line that enables it again is still reached after one.
    grid_->setEnabled(false);
    Batch([this, step] { logic_.RunOnAll(step); });
    grid_->setEnabled(true);
}

void TStellaFrame::ShowUidToggled(bool on)
{
    if (on) {
        try {
            // Port and channel here, on the main thread: the host reads
            // them from the station's tables.
            if (!logic_.PortText)
                throw rtl::Exception(kStellaNoPort);
            if (!logic_.Channel)
                throw rtl::Exception(kStellaNoChannel);
            const std::string port = logic_.PortText();
            const std::int32_t channel = logic_.Channel();
            if (!showUidThread_.Start(port, channel, logic_.Timing))
                throw rtl::Exception("Вывод UID уже запущен");
        } catch (const std::exception& e) {
            // Without the blocker, unchecking the button would fire toggled again and enter the
            // other branch, which stops the output, even one that was already running.
            const QSignalBlocker block(showUid_);
            showUid_->setChecked(false);
            core::ShowError(e.what(), "Ошибка");
            return;
        }
        showUid_->setText("Остановить вывод UID");
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        showUidThread_.Stop();
        QApplication::restoreOverrideCursor();
        showUid_->setText("Начать вывод UID");
    }
    // Comes after the start or stop, because UpdateActions asks the thread object whether it is
    // running.
    UpdateActions();
}

void TStellaFrame::StopShowUid()
{
    // Unchecking goes through ShowUidToggled, which also resets the caption and enables the other
    // buttons; with the button already up, stopping the thread object is enough.
    if (showUid_->isChecked())
        showUid_->setChecked(false);
    else
        showUidThread_.Stop();
}

void TStellaFrame::UpdateActions()
{
    const bool free = !showUidThread_.Running();
    for (QPushButton* b : {setAll_, setAddress_, setTime_, setPrice_, readBrightness_, setBrightness_})
        b->setEnabled(free);
}

namespace {

// Lends the frame to the devices page; the page's port and channel reach
// the frame's logic through it while it lives.
class TStellaFrameLink final : public IPylonFrame {
public:
    // The callbacks look at the link's own PortText and Channel when they are called, so the page
    // may set these after the frame is made. Until then a call throws the "no port" or "no
    // channel" error.
    explicit TStellaFrameLink(QWidget* parent) : frame_(new TStellaFrame(parent))
    {
        frame_->Logic().PortText = [this]() -> std::string {
            if (!PortText)
                throw rtl::Exception(kStellaNoPort);
            return PortText();
        };
        frame_->Logic().Channel = [this]() -> std::int32_t {
            if (!Channel)
                throw rtl::Exception(kStellaNoChannel);
            return Channel();
        };
    }
    ~TStellaFrameLink() override
    {
        // The parent may have deleted the frame already. If it lives, the output is stopped first
        // and then the two callbacks are cleared, since they capture this link.
        if (frame_) {
            frame_->StopShowUid();
            frame_->Logic().PortText = nullptr;
            frame_->Logic().Channel = nullptr;
        }
    }
    QWidget* Widget() override { return frame_; }
    void LoadFuels(const std::vector<TLookupRow>& products) override
    {
        if (frame_)
            frame_->LoadFuels(products);
    }
    void SetParams(const std::string& unitParams, const std::string& controlParams) override
    {
        if (frame_)
            frame_->SetParams(unitParams, controlParams);
    }
    void GetParams(std::string& unitParams, std::string& controlParams) override
    {
        if (frame_)
            frame_->GetParams(unitParams, controlParams);
    }
    void StopShowUid() override
    {
        if (frame_)
            frame_->StopShowUid();
    }

private:
    // Becomes null by itself when the widget is deleted, which is what the tests of frame_ in the
    // methods above rely on.
    QPointer<TStellaFrame> frame_;
};

}  // namespace

std::unique_ptr<IPylonFrame> MakeStellaFrame(QWidget* parent) { return std::make_unique<TStellaFrameLink>(parent); }

}  // namespace configurator
