/*
 * Holds two process-wide registrations, each built at first use, so a setter called during static
 * initialisation finds its slot ready.
 */
#include "warehouse/shell/ui/config_form_pages.h"

#include <utility>

namespace warehouse {
namespace {

TConfigFormPageFactory& TerminalsPageSlot()
{
    static TConfigFormPageFactory factory;
    return factory;
}

TScalesParamsEditor& ScalesEditorSlot()
{
    static TScalesParamsEditor editor;
    return editor;
}

}  // namespace

TConfigFormPageFactory SetDctTerminalsPageFactory(TConfigFormPageFactory factory)
{
    // The previous factory goes back to the caller, who can restore it later; passing an empty one
    // clears the slot.
    return std::exchange(TerminalsPageSlot(), std::move(factory));
}
TConfigFormPageFactory DctTerminalsPageFactory() { return TerminalsPageSlot(); }

TScalesParamsEditor SetScalesParamsEditor(TScalesParamsEditor editor)
{
    return std::exchange(ScalesEditorSlot(), std::move(editor));
}
TScalesParamsEditor ScalesParamsEditor() { return ScalesEditorSlot(); }

}  // namespace warehouse
