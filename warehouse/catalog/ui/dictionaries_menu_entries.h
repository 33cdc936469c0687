// The dictionaries in the warehouse program's menu: "Единицы измерения",
// "Свойства товаров", "Страны происхождения", "Типы АП", and the business
// partners "Производители", "Поставщики/Импортеры", "Клиенты",
// "Контрагенты" (editable lists when the database knows one trade object,
// selectors otherwise). The group attributes window opens from here too,
// for the catalogue's group menu.
#pragma once

#include <cstdint>
#include <string>

#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse {

// Registers the menu entries; the context's objects outlive the main window.
void RegisterDictionaryMenuEntries(const TProgramMenuContext& context);
// "Установить значение для всей группы" for a group; true when applied.
bool ShowSetGroupAttrForm(const TProgramMenuContext& context, std::int32_t groupCode, const std::string& groupName,
                          QWidget* parent);

}  // namespace warehouse
