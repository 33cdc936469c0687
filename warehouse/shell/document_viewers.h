// The stored documents' viewers by journal kind: the ware motion window,
// the document journal and the slice viewer open a stored document through
// this one registry. Each editor registers its kinds as its room lands;
// until then a kind has no viewer, and the caller says
// kViewImpossible (the motion window) or does nothing.
//
// A kind's View opens the stored document read-only, its Edit opens it for
// editing; either answers true when the document was shown. Registration
// happens at start-up on the main thread; the look-ups run on it too.
#pragma once

#include <cstdint>
#include <functional>

namespace warehouse {

inline constexpr const char* kViewImpossible = "Для данного типа документа просмотр пока недоступен";

struct TDocumentViewer {
    std::function<bool(std::int32_t code)> View;
    std::function<bool(std::int32_t code)> Edit;
};

// Registers the viewer of a journal kind (0..16); an empty viewer removes
// it. Returns the previous one.
TDocumentViewer RegisterDocumentViewer(int journalKind, TDocumentViewer viewer);
// Whether the kind has a View (HasDocumentEditor: an Edit).
bool HasDocumentViewer(int journalKind);
bool HasDocumentEditor(int journalKind);
// Opens the stored document through its kind's View or Edit; false when the
// kind has none or the viewer answered false.
bool ViewStoredDocument(int journalKind, std::int32_t code);
bool EditStoredDocument(int journalKind, std::int32_t code);
// Removes every viewer (tests).
void ClearDocumentViewers();

}  // namespace warehouse
