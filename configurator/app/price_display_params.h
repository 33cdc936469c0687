// The price display parameter string ("Параметры дисплея цен"): the display
// type (ТКЦ1, "ТКЦ2", "ТКЦ4"), "ndt" when the date and time are not sent,
// "n<group>:<position>" per product shown, and for ТКЦ4 "*<group>" for a
// group's additional element. Products are numbered from 1 in table order,
// counting only those a tank holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace configurator {

struct TDisplayProduct {
    std::int32_t code = 0;
    std::string name;
};

// The products a tank holds, in the products table's order.
std::vector<TDisplayProduct> PriceDisplayProducts();

enum class TPriceDisplayType : std::uint8_t { Tkc1 = 0, Tkc2 = 1, Tkc4 = 2 };

struct TPriceDisplayRow {
    std::int32_t group = 0;  // "№", 1..10
    std::int32_t productCode = 0;
    std::string productName;
    bool mark = false;  // "Вкл. доп. элемент", ТКЦ4 only
};

class TPriceDisplayParams {
public:
    explicit TPriceDisplayParams(std::vector<TDisplayProduct> products) : products_(std::move(products)) {}

    void LoadParams(const std::string& params);
    std::string SaveParams() const;

    TPriceDisplayType type = TPriceDisplayType::Tkc1;
    bool noDateTime = false;
    std::vector<TPriceDisplayRow> rows;
    // The mark column is shown while ТКЦ4 is chosen.
    bool MarksShown() const { return type == TPriceDisplayType::Tkc4; }

private:
    std::vector<TDisplayProduct> products_;
};

}  // namespace configurator
