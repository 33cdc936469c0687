// The station page's "Дополнительно" sheet and the hidden shop parameters
// sheet without a display: the list versions the office last sent, the
// confirmation of the database initialisation, the removal of the shop
// data the desktop tables no longer need once the shop works on Firebird,
// the service card list, the barcode prefix of the keyboard-wedge reader
// and the office link schedule file.
//
// Statements go through the process's database adapter (dbx::).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace core {
class TTimeSchedule;
}

namespace configurator {

inline constexpr const char* kInitQuestion = "Вы действительно хотите инициализировать БД?";
inline constexpr const char* kInitWarning =
    "ВНИМАНИЕ! БУДУТ УДАЛЕНЫ ВСЕ ДАННЫЕ ПО ПРЕДЫДУЩИМ СМЕНАМ!\r\nЭТО НЕОБРАТИМАЯ ОПЕРАЦИЯ!\r\n"
    "ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ПРОИЗВЕСТИ ИНИЦИАЛИАЗИЮ БД?";
inline constexpr const char* kInitPrompt = "Введите ДА для подтверждения";
inline constexpr const char* kInitNotDone = "ИНИЦИАЛИЗАЦИЯ БАЗЫ ДАННЫХ НЕ ПРОВЕДЕНА";
inline constexpr const char* kClearVersionsQuestion =
    "Вы действительно хотите провести подготовку к приему полной конфигурации из офиса?";
inline constexpr const char* kClearVersionsDone = "Подготовка к приему полной конфигурации из офиса проведена успешно";
inline constexpr const char* kDeleteWareDataQuestion = "Вы действительно хотите неиспользуемые данные из БД Paradox?";
inline constexpr const char* kDeleteWareDataDone = "Неиспользуемые товарные данные удалены успешно";
inline constexpr const char* kLinkScheduleFile = "LinkSched.ini";
inline constexpr const char* kLinkScheduleCaption = "Расписание связи с офисом";

// Only the exact word confirms: "да" or "ДА " do not.
inline bool ConfirmsInitialisation(const std::string& typed) { return typed == "ДА"; }

// One row of the versions grid.
struct TDictionaryVersion {
    std::string name;   // "Справочник"
    std::string field;  // the column of "versions"
    std::int32_t value = 0;  // "Версия"; null reads as 0
};
struct TDictionaryDef {
    const char* name;
    const char* field;
};
// The lists of the grid, in its order.
const std::vector<TDictionaryDef>& DictionaryDefs();
// The grid's rows from "versions"; empty when it has no row.
std::vector<TDictionaryVersion> ReadDictionaryVersions();
// "Обнулить": the refusal for a version that must never be zeroed, else
// empty.
std::string ZeroVersionRefusal(const std::string& field);

// The desktop shop tables emptied once the shop lives in Firebird, in
// their order.
const std::vector<const char*>& DesktopShopTables();
// Empties and packs every one of them the station database has; a table
// that fails is logged ("Ошибка при очистке товарной таблицы <table>")
// and the others go on. The tables that failed.
std::vector<std::string> DeleteUnusedWareData();

// The service cards of the shop sheet: a number is added when it is an EAN
// code with its check digit and not listed yet; else the refusal (caption
// "Ошибка").
std::string ServiceCardRefusal(const std::vector<std::string>& cards, const std::string& number);

// The barcode prefix as the edit shows it: two upper-case hexadecimal
// digits and "h", then " (<character>)" for a printable one; nothing for a
// code of 256 or more.
std::string BarcodePrefixText(std::int32_t code);
// What a key typed during the capture means.
struct TPrefixKey {
    std::string error;     // a digit: refused (caption "Ошибка")
    std::string question;  // a printable character: asked (caption "Подтвердите")
    // A control character is taken as it is: neither text.
};
TPrefixKey ClassifyPrefixKey(std::uint32_t code, const std::string& character);
// "UPDATE ShopConfig SET barcode_prefix_char = <code>".
void StoreBarcodePrefix(std::int32_t code);
// The stored code; -1 when there is none.
std::int32_t StoredBarcodePrefix();

// The office link schedule of the data folder: read (empty when missing),
// and written back, an empty schedule removing the file.
std::string LinkSchedulePath(const std::string& dataFolder);
void SaveLinkSchedule(const core::TTimeSchedule& schedule, const std::string& path);

}  // namespace configurator
