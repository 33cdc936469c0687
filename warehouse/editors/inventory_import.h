// The stock count's import readers: one ware a row from the first row, no
// header; column 1 the ware code, 2 the counted quantity, 3 the new cost
// price, 4 the new retail price. The editor moves the row number on before
// each row and asks the cells through the base class, so the workbook and
// the text file read the same way.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace warehouse::editors {

class TInventoryImport {
public:
    // Raises "Файл %s не найден" when the file is not there.
    explicit TInventoryImport(const std::string& fileName);
    virtual ~TInventoryImport() = default;
    TInventoryImport(const TInventoryImport&) = delete;
    TInventoryImport& operator=(const TInventoryImport&) = delete;

    // The current row, from 1 once the editor has moved on; 0 before.
    int row = 0;

    // The trimmed text of a cell of the current row (1-based column);
    // empty past the data.
    virtual std::string GetValue(int column) const { return {}; }

    // Column 1: -1 when empty; raises the conversion error when not an integer.
    int GetWareCode() const;
    // Column 2: none when empty or not a number.
    std::optional<double> GetNewQuantity() const;
    // Column 3: 0 when empty or not a number.
    double GetSelfPrice() const;
    // Column 4: none when empty or not a number.
    std::optional<double> GetNewPrice() const;

protected:
    std::string fileName_;
};

// A tab- or semicolon-delimited text file (".txt", ".csv") in code page 1251.
class TInventoryImportFromTXT final : public TInventoryImport {
public:
    explicit TInventoryImportFromTXT(const std::string& fileName);
    std::string GetValue(int column) const override;

private:
    std::vector<std::string> lines_;
};

// The first sheet of a workbook (".xls" or ".xlsx").
class TInventoryImportFromExcel final : public TInventoryImport {
public:
    explicit TInventoryImportFromExcel(const std::string& fileName);
    ~TInventoryImportFromExcel() override;
    std::string GetValue(int column) const override;

private:
    struct TSheet;
    std::unique_ptr<TSheet> sheet_;
};

}  // namespace warehouse::editors
