/*
 * Keeps two copies of the option words, the set in effect and the set last known to be stored, and
 * moves them between memory and the TradeConfig row. Loading fills both copies, changing an option
 * touches the set in effect alone, and saving writes the words in which the two differ. The id
 * arithmetic is left to the core helpers, which get the chunk count or array of this module and
 * its error text. A test of an option takes a snapshot of the words, so a change shows at the next
 * test without any notification. Loading should come before saving, because the stored copy is
 * what decides which words need an UPDATE.
 */
#include "warehouse/exchange/skladar_options.h"

#include <atomic>

#include "data/shop/shop_storage.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

// Shared by the four bit helpers below, so a bad id gives the same message whether it is looked
// up, tested, set or cleared.
const char* const kChunkError = "Invalid skladar options chunk";

// The words the predicates test. Each word is atomic by itself, but nothing ties the two together:
// a reader running during a load can get one word from before it and the other from after it.
// Relaxed order is enough because no other data is published through these words.
std::array<std::atomic<std::uint32_t>, kSkladarOptChunkCount> g_current{};
// The words as last loaded, reset or written. A difference from g_current is the sole mark of an
// unsaved change; there is no separate dirty flag.
std::array<std::atomic<std::uint32_t>, kSkladarOptChunkCount> g_saved{};

// The rows are not in bit order, so nothing may index this table by bit number. The last field can
// name more than one option: 0xC000000 is 0x4000000 + 0x8000000, so that row depends on both. A
// dependency may also cross words, as with 0x10000002, which depends on 0x800. The table only
// describes dependencies; setting or testing a bit here does not consult it.
const TSkladarOptionDescr kDescriptions[] = {
    {0x800, "Учитывать НДС",
     "При включенном флаге, в документе \"приема товара от поставщика\" будет учитываться НДС, установленный для всего документа", 0x0},
    {0x10000002, "Включить поддержку товаров с разными НДС в одном документе",
     "При включенном флаге, в документе \"приема товара от поставщика\" будет учитываться только НДС товаров. Зависит от флага \"Учитывать НДС\"", 0x800},
    {0x1000, "Разрешить изменение розничных цен на товары",
     "Разрешает создавать документ переоценки", 0x0},
    {0x2000, "Разрешить ценообразование при приеме товара от поставщика",
     "Разрешает изменять розничные цены при приеме товара от поставщика. Зависит от флага \"Разрешить изменение розничных цен на товары\"", 0x1000},
    {0x4000, "Разрешить ценообразование при внутреннем приеме товара",
     "Разрешает изменять розничные цены при внутреннем приеме. Зависит от флага \"Разрешить изменение розничных цен на товары\"", 0x1000},
    {0x8000, "Запретить прием товара от поставщика",
     "Запрещает прием товара от поставщика", 0x0},
    {0x1, "Автоматически создавать шаблоны переоценок",
     "Автоматическое создание шаблонов переоценок. При сохранении документов переоценки, приема от поставщика будет автоматически создаваться черновик переоценки", 0x0},
    {0x2, "Разрешить изменение справочников всем пользователям (иначе только Администраторы ОС)",
     "Разрешить изменение справочников всем пользователям", 0x0},
    {0x4, "Разрешить переоценку во время инвентаризации",
     "Если этот флаг установлен, то во время инвентаризации будет доступно ввод новой розничной цены. Зависит от флага \"Разрешить изменение розничных цен на товары\"", 0x1000},
    {0x8, "Текущие отпускные цены во внутреннем приёме вместо цен объекта-отправителя",
     "Если флаг установлен, то во внутреннем приходе товара в качестве розничной цены будет использована текущая розничная цена, а не цена объекта-отправителя", 0x0},
    {0x10, "Минимизированный интерфейс журнала документов по умолчанию",
     "", 0x0},
    {0x20, "Сортировать поставщиков по имени",
     "", 0x0},
    {0x40, "Разрешить безналичный расход товаров",
     "Разрешает создание документа расхода товара по безналичному рассчету", 0x0},
    {0x100, "Разрешить изменение справочника клиентов",
     "Если флаг установлен, то в меню справочников появится возможность открыть справочник клиентов и редактировать его. Зависит от флага \"Разрешить изменение справочников всем пользователям (иначе только Администраторы ОС)\"", 0x2},
    {0x80, "Разрешить резервирование товаров",
     "Разрешить создание документа резервирования товара", 0x0},
    {0x200, "Разрешить резервировать больше чем в остатке",
     "Если флаг установлен, то в документе резервирования разрешается резервировать товар в количестве, превышающем текущий остаток. Зависит от флага \"Разрешить резервирование товаров\"", 0x80},
    {0x400, "Разрешить проводить инициализацию документов, при закрытии периода, даже если присутствуют некорректные товары",
     "", 0x0},
    {0x10000, "Разрешить изменение пароля только администратору",
     "", 0x0},
    {0x20000, "Разрешить безналичный расход по нулевой цене",
     "Разрешает добавлять в документ безналичного расхода товары с нулевой ценой", 0x0},
    {0x40000, "Автоматически создавать файл при сохранении документа заявки",
     "При сохранении документа заявки автоматически будет создаваться файл для передачи в офис", 0x0},
    {0x80000, "Показывать настройки при печати ценников",
     "При печати ценников будет выводиться диалог с дополнительными настройками", 0x0},
    {0x100000, "Разрешить изменение справочника производителей",
     "Если флаг установлен, то в меню справочников появится возможность открыть справочник производителей и редактировать его. Зависит от флага \"Разрешить изменение справочников всем пользователям (иначе только Администраторы ОС)\"", 0x2},
    {0x200000, "Отображать производителя в каталоге товаров",
     "Если флаг установлен, то в каталоге товара будет отображаться заданные производители товаров", 0x0},
    {0x400000, "Отображать аналоги при продаже",
     "Если флаг установлен, то в окне выбора товара будут отображаться аналогичные товары", 0x0},
    {0x800000, "Отображать товары c нулевыми остатками и ценой при продаже",
     "Если флаг установлен, то в окне выбора товара будут отображаться товары с нулевыми остатками и нулевой ценой", 0x0},
    {0x1000000, "Разрешить работу с алкогольной продукцией",
     "Если флаг установлен, то в карточке товара можно будет задать параметры алкогольной продукции(АП), устанавливать значения АП для всей группы, в приходе товара от поставщика будут отображаться значения установленых параметров АП", 0x0},
    {0x2000000, "Отображать производителя в окне выбора товара при продаже",
     "Если флаг установлен, то в окне выбора товара будут отображаться производители товаров", 0x0},
    {0x4000000, "Включить поддержку дополнительного кода",
     "Если флаг установлен, то появляется возможность устанавливать дополнительный код для товара(строка 50 символов)", 0x0},
    {0x8000000, "Использовать поиск по дополнительному коду, при выборе товара",
     "Если флаг установлен, то в окне выбора товара при продаже в поиск будет включена выборка по дополнительному коду. Зависит от флага \"Включить поддержку дополнительного кода\" ", 0x4000000},
    {0x10000001, "Только точное сравнение по дополнительному коду при выборе товара",
     "При поиске товара будет использоваться только точное сравнение с дополнительным кодом. Зависит от флагов \"Включить поддержку дополнительного кода\" и \"Использовать поиск по дополнительному коду, при выборе товара\"", 0xC000000},
    {0x10000004, "Загружать из интернета информацию о товаре при сканировании нового товара",
     "При сканировании нового товара информация о нем будет загружаться из подключенных баз штрих-кодов", 0x0},
    {0x10000008, "Разрешить возможность контроля сроков годности товаров",
     "Добавление в окно 'Прием от поставщика' необходимые для заполнения для указания срока годности и добавление возможности составления отчета товаров с подходящими сроками годности", 0x0},
    {0x10000010, "Запрет создания прихода от поставщика не на основании заявки",
     "Создание прихода от поставщика возможно через заявку в меню \"Журналы\"", 0x0},
};

// A row of TradeConfig as the chunk loader reads it: a NULL field counts
// as absent, so its chunk keeps its value.
class TRowReader final : public core::IntFieldReader {
public:
    // Keeps references and copies nothing, so the columns and the row must outlive the reader.
    TRowReader(const std::vector<std::string>& columns, const std::vector<rtl::Variant>& row)
        : columns_(columns), row_(row)
    {
    }
    bool HasField(std::string_view name) const override
    {
        const rtl::Variant* v = Find(name);
        return v && !v->IsNull();
    }
    // Gives 0 for an absent or NULL field, which looks the same as a stored 0; HasField tells them
    // apart. Going through 64 bits lets a word with its top bit set arrive as a positive number:
    // 2147483648 becomes -2147483648, the same 32 bits.
    std::int32_t GetIntFieldValue(std::string_view name) const override
    {
        const rtl::Variant* v = Find(name);
        return v && !v->IsNull() ? static_cast<std::int32_t>(rtl::VarToInt64(*v)) : 0;
    }

private:
    // Compares names without regard to case, since Firebird reports unquoted column names in upper
    // case: "FLAGS" answers to "Flags". The index is held below both sizes, so a row shorter than
    // the column list gives null for the columns it lacks.
    const rtl::Variant* Find(std::string_view name) const
    {
        for (std::size_t i = 0; i < columns_.size() && i < row_.size(); ++i)
            if (rtl::text::SameText(columns_[i], name))
                return &row_[i];
        return nullptr;
    }
    const std::vector<std::string>& columns_;
    const std::vector<rtl::Variant>& row_;
};

}  // namespace

int ChunkIndexForSkladarOpt(std::uint32_t value) { return core::ChunkIndexForOpt(value, kSkladarOptChunkCount, kChunkError); }

// Looks at the array passed in, not at the process-wide set, so a caller can test or edit a copy
// before it takes effect.
bool IsSkladarOptBit(std::uint32_t value, const TSkladarOptChunks& chunks)
{
    return core::IsOptBit(value, std::span<const std::uint32_t>(chunks), kChunkError);
}

void SetSkladarOptBit(std::uint32_t value, TSkladarOptChunks& chunks) { core::SetOptBit(value, chunks, kChunkError); }

void ClearSkladarOptBit(std::uint32_t value, TSkladarOptChunks& chunks) { core::ClearOptBit(value, chunks, kChunkError); }

// A copy: later changes to the options do not show in it, and changing it has no effect until it
// is passed to ResetSkladarOptions.
TSkladarOptChunks SkladarOptions()
{
    TSkladarOptChunks out{};
    for (int i = 0; i < kSkladarOptChunkCount; ++i)
        out[i] = g_current[i].load(std::memory_order_relaxed);
    return out;
}

TSkladarOptChunks SavedSkladarOptions()
{
    TSkladarOptChunks out{};
    for (int i = 0; i < kSkladarOptChunkCount; ++i)
        out[i] = g_saved[i].load(std::memory_order_relaxed);
    return out;
}

// Makes both sets equal, so a save straight afterwards finds nothing to write. Without an argument
// all options go off in memory while the database keeps its words.
void ResetSkladarOptions(const TSkladarOptChunks& chunks)
{
    for (int i = 0; i < kSkladarOptChunkCount; ++i) {
        g_current[i].store(chunks[i], std::memory_order_relaxed);
        g_saved[i].store(chunks[i], std::memory_order_relaxed);
    }
}

bool IsSkladarOpt(std::uint32_t value) { return IsSkladarOptBit(value, SkladarOptions()); }

// Reads a word, changes one bit and stores the word back in separate steps, so two threads setting
// options of the same word could lose one change; writers must stay on one thread. The saved set
// is left alone, which is how SaveSkladarOptions notices the change.
void SetSkladarOpt(std::uint32_t value, bool on)
{
    TSkladarOptChunks chunks = SkladarOptions();
    if (on)
        SetSkladarOptBit(value, chunks);
    else
        ClearSkladarOptBit(value, chunks);
    // Just the word that holds this option is stored. An id outside the two chunks raises before
    // anything reaches g_current.
    const auto index = static_cast<std::size_t>(ChunkIndexForSkladarOpt(value));
    g_current[index].store(chunks[index], std::memory_order_relaxed);
}

void LoadSkladarOptions(const core::IntFieldReader& record)
{
    // The present values go in first, because a field the record lacks leaves its word as passed.
    // Working on local copies also means that an exception while reading leaves the shared words
    // as they were.
    TSkladarOptChunks current = SkladarOptions(), saved = SavedSkladarOptions();
    core::LoadOptionChunks(record, "Flags", current, saved);
    for (int i = 0; i < kSkladarOptChunkCount; ++i) {
        g_current[i].store(current[i], std::memory_order_relaxed);
        g_saved[i].store(saved[i], std::memory_order_relaxed);
    }
}

void LoadSkladarOptions(data::TShopStorageAdapter& db)
{
    // Selecting all columns lets a table without Flags2 load too: the reader reports the field as
    // absent, where naming it in the SQL would be an error. With no row the options stay as they
    // are, and with several the first one counts.
    const db::TDeskRows rows = db.Query("SELECT * FROM TradeConfig");
    if (rows.Rows.empty())
        return;
    LoadSkladarOptions(TRowReader(rows.Columns, rows.Rows[0]));
}

// Does not mark anything as saved, so a later SaveSkladarOptions still sees the same words as
// changed.
void SaveSkladarOptionsToDataSet(core::IntFieldWriter& record, std::string_view fieldName)
{
    const TSkladarOptChunks current = SkladarOptions();
    core::SaveOptionChunks(record, fieldName, current);
}

// With saved words {0x1, 0x0} and current words {0x1, 0x2}, the first is skipped, Flags2 is set to
// 2 and the result is 1. A second call then returns 0.
int SaveSkladarOptions(data::TShopStorageAdapter& db)
{
    const TSkladarOptChunks current = SkladarOptions(), saved = SavedSkladarOptions();
    int written = 0;
    for (int i = 0; i < kSkladarOptChunkCount; ++i) {
        if (current[i] == saved[i])
            continue;
        // The column name is built from the chunk index, as SQL cannot bind a name; the value is
        // bound. It goes as a signed integer with the same bits, which the loader turns back.
        // There is no WHERE, as the configuration is a single row.
        db.Exec("UPDATE TradeConfig SET " + core::OptionChunkFieldName("Flags", i) + " = ?",
                {rtl::Variant(static_cast<std::int32_t>(current[i]))});
        // Runs after the UPDATE has returned. If that raises, this word still counts as changed
        // and is tried at the next save, while words written before it stay marked as saved.
        g_saved[i].store(current[i], std::memory_order_relaxed);
        ++written;
    }
    return written;
}

// The view covers a constant table with literal texts, so it stays valid for the whole run.
std::span<const TSkladarOptionDescr> SkladarOptionDescriptions() { return kDescriptions; }

// Matches the whole value, so a combined mask such as 0xC000000 finds nothing. The loop has no
// early exit, which is what makes a later row win over an earlier one with the same value.
std::optional<TSkladarOptionDescr> GetDescrByOpt(std::uint32_t value)
{
    std::optional<TSkladarOptionDescr> found;
    for (const TSkladarOptionDescr& d : kDescriptions)
        if (d.value == value)
            found = d;
    return found;
}

}  // namespace warehouse
