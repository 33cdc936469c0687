// The template designer over TTemplateDesignerLogic: the object tree and
// the property table on the left, the XML editor in the middle with the
// template's faults under it, the live preview on the right. "Сохранить"
// writes the file, "OK" writes it and closes, "Отмена" closes without
// writing (asking first when there are changes). A new template chooses its starting point first: an empty
// template or one of the built-in layouts.
#pragma once

#include <QDialog>

#include "tools/reportstudio/template_designer_logic.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class QTreeWidget;

namespace tools::reportstudio {

class TTemplateDesignerForm : public QDialog {
    Q_OBJECT
public:
    // isNew: there is no file yet; the starting point box is shown.
    TTemplateDesignerForm(TTemplateDesignerLogic& logic, bool isNew, QWidget* parent = nullptr);

    // Hands the editor's text to the logic now (typing does it after a
    // short pause).
    void ApplyText();
    // Saves; false (and the error shown) when it fails.
    bool SaveTemplate();
    // The preview's first page as an image, at the resolution given.
    QImage PreviewImage(double dotsPerInch) const;

    QPlainTextEdit* Editor() const { return editor_; }
    QTreeWidget* Tree() const { return tree_; }
    QTableWidget* Properties() const { return properties_; }
    QListWidget* Faults() const { return faults_; }
    QLabel* PreviewLabel() const { return preview_; }
    QComboBox* StartingPoint() const { return start_; }
    QPushButton* OkButton() const { return ok_; }

    // Closing with changes not saved asks first: "Да" saves and closes,
    // "Нет" closes without saving, "Отмена" stays.
    void reject() override;

private:
    void Refresh();
    void FillTree();
    void FillProperties();
    void FillPreview();
    void PropertyEdited(int row, int column);

    TTemplateDesignerLogic& logic_;
    QComboBox* start_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QTableWidget* properties_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QListWidget* faults_ = nullptr;
    QLabel* previewState_ = nullptr;
    QLabel* preview_ = nullptr;
    QSpinBox* page_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* typing_ = nullptr;
    bool filling_ = false;
};

}  // namespace tools::reportstudio
