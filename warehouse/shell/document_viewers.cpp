/*
 * Keeps one pair of callbacks per journal kind in a fixed array and opens stored documents through
 * them. The look-ups check the kind's range first, so an unknown kind answers false like one
 * without a viewer.
 */
#include "warehouse/shell/document_viewers.h"

#include <array>
#include <utility>

namespace warehouse {
namespace {

constexpr int kKinds = 17;

std::array<TDocumentViewer, kKinds>& Viewers()
{
    // Created at first use, so a registration made during static initialization already finds the
    // array.
    static std::array<TDocumentViewer, kKinds> viewers;
    return viewers;
}

bool KnownKind(int kind) { return kind >= 0 && kind < kKinds; }

}  // namespace

TDocumentViewer RegisterDocumentViewer(int journalKind, TDocumentViewer viewer)
{
    // An unknown kind is ignored; the empty result looks the same as that of a free slot.
    if (!KnownKind(journalKind)) return {};
    return std::exchange(Viewers()[journalKind], std::move(viewer));
}

bool HasDocumentViewer(int journalKind) { return KnownKind(journalKind) && Viewers()[journalKind].View; }
bool HasDocumentEditor(int journalKind) { return KnownKind(journalKind) && Viewers()[journalKind].Edit; }

bool ViewStoredDocument(int journalKind, std::int32_t code)
{
    if (!HasDocumentViewer(journalKind)) return false;
    // A copy: the viewer may re-register its kind while it runs.
    auto view = Viewers()[journalKind].View;
    return view(code);
}

bool EditStoredDocument(int journalKind, std::int32_t code)
{
    if (!HasDocumentEditor(journalKind)) return false;
    auto edit = Viewers()[journalKind].Edit;
    return edit(code);
}

void ClearDocumentViewers() { Viewers().fill({}); }

}  // namespace warehouse
