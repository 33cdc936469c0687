// The document editors and pickers the main window opens: the drafts
// picker, the stock count, revaluation and receipt editors, the deletion of
// a receipt whose source document was withdrawn, and the period closing
// form. They come with the editors and documents rooms; until they
// register here, the main window opens nothing (each call answers false).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace warehouse {

// The auto-saved documents an unclean exit may leave.
enum class TAutoSaveKind { Inventory, Revaluation, ExternalIncome };

// What the deletion question names.
struct TDeletedIntComing {
    std::string noticeDocNumber;   // the withdrawn document's number
    std::string receiptNumber;     // the receipt made from it
    std::int32_t tradeObject = 0;  // the sending object
};

class IDocumentEditors {
public:
    virtual ~IDocumentEditors() = default;
    // The drafts picker over a folder (with its separator).
    virtual bool SelectTemplateFromFolder(const std::string& folder) { return false; }
    // A revaluation, or a supplier receipt, from a document file.
    virtual bool OpenRevalFromTemplate(const std::string& file) { return false; }
    virtual bool OpenComingFromTemplate(const std::string& file) { return false; }
    // The receipt from another object loaded from a document file (folder
    // with its separator, file name) and shown only when it loaded.
    virtual bool OpenInternalIncomeFromTemplate(const std::string& folder, const std::string& fileName)
    {
        return false;
    }
    // The stock count editor on a template file.
    virtual bool ShowInventory(const std::string& file) { return false; }
    // The receipt from another object, entered by hand.
    virtual bool ShowInternalIncome() { return false; }
    // An auto-saved document opened in its editor.
    virtual bool OpenAutoSaved(TAutoSaveKind kind, const std::string& file) { return false; }
    // The deletion notice and the receipt of that code; none when either
    // cannot be read.
    virtual std::optional<TDeletedIntComing> ReadDeletedIntComing(const std::string& noticeFile,
                                                                  std::int32_t receiptCode)
    {
        return std::nullopt;
    }
    // Reverses the receipt's stock and deletes it.
    virtual void DeleteIntComing(std::int32_t receiptCode) {}
    // The period closing form.
    virtual bool ShowPeriodClosing() { return false; }
};

// The registered editors, or the absent ones.
IDocumentEditors& DocumentEditors();
// Registers the editors (nullptr: the absent ones); returns the previous.
IDocumentEditors* SetDocumentEditors(IDocumentEditors* editors);

}  // namespace warehouse
