// TCheckBoxParamForm: the check-box parameter dialog's window, a read-only
// tree under the root "Параметры" with a check box (or an option button in
// single-choice mode) before each parameter. A click goes to the state's
// Click, telling whether it hit the box; the rules are in
// warehouse/shell/check_box_params.h.
#pragma once

#include "warehouse/shell/check_box_params.h"
#include "warehouse/shell/ui/basic_form.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace warehouse {

class TCheckBoxParamForm : public TabstractFrmBaseForm {
    Q_OBJECT
public:
    explicit TCheckBoxParamForm(TCheckBoxParamState& state, QWidget* parent = nullptr);

    QLabel* InfoLabel = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // A click on the node at a point of the tree's viewport.
    void TreeView1Click(const QPoint& at);
    // The state image a parameter's node shows (see check_box_params.h).
    int NodeStateImage(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowStates();

    TCheckBoxParamState& state_;
    QTreeWidgetItem* root_ = nullptr;
};

// The dialog with this window (the forms call these).
bool ShowCheckBoxParam(const std::string& caption, const std::string& info, const std::vector<std::string>& names,
                       os::TRegistry* key, const std::vector<std::string>& valueNames, TCheckParams& answer,
                       bool singleChoice);
bool ShowCheckBoxParam(const std::string& caption, const std::string& info, const std::string& name,
                       os::TRegistry* key, const std::string& valueName, bool& answer);

}  // namespace warehouse
