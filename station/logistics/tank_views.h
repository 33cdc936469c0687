// The two read-only tank windows as plain logic: the tanks chart (a group
// of bars a reservoir with the level alarm line) and the level gauge table
// (the latest readings of each gauge channel). The windows only paint what
// these hold and call Refresh on their timers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pumps {
class TForecourt;
class TTank;
}  // namespace pumps

namespace logistics {

// Colour of a tank's remainder bar.
enum class TBarColour : std::uint8_t { Green, Yellow, Red };

struct TTankBars {
    std::int32_t tankNo = 0;
    std::string label;  // "Рез. №1 [АИ-92]"
    double maxVolume = 0, remainder = 0, deadAndReserve = 0, water = 0;
    TBarColour colour = TBarColour::Green;
};

// The series titles in the order they are drawn.
inline constexpr const char* kTankSeriesTitles[] = {"Макс. Объем        ", "Остаток", "Мертв. ост.", "Вода"};
inline constexpr const char* kAllTanksNormal = "Все резервуары в норме";

class TTanksChart {
public:
    explicit TTanksChart(pumps::TForecourt& forecourt) : fc_(forecourt) {}
    // One point a reservoir, in the reservoir order; then a refresh.
    void Load();
    // New values of every point; true when any point changed.
    bool Refresh();

    const std::vector<TTankBars>& Points() const { return points_; }
    const std::string& StateText() const { return state_; }
    bool Warning() const { return warning_; }
    bool Alarm() const { return alarm_; }
    // Length of the arrows of the maximum volume marks: 6 at least at 90 %
    // fill, 13 at 95 %, 0 when all tanks are normal.
    int ArrowLength() const { return arrow_; }

    // Tanks a page: the stored value when there is one, else 6 from 7 tanks
    // on, 3 below 4 tanks, else the tank count.
    static int DefaultTanksOnPage(std::optional<int> stored, std::size_t tanks);
    // The accepted value (below 1 becomes 1, above 30 becomes 30).
    int SetTanksOnPage(int value);
    int TanksOnPage() const { return perPage_; }
    int PageCount() const;
    // The page counter and the scroll bar only show with more tanks than a
    // page holds.
    bool PagingShown() const { return static_cast<int>(points_.size()) > perPage_; }
    // " Страница 1 из 3 " for the first page.
    std::string PageText(int page) const;
    // The data table starts shown on a fuel depot loading point.
    static bool ShowsDataTableAtStart(std::int32_t workplaceType) { return workplaceType == 8; }

private:
    pumps::TForecourt& fc_;
    std::vector<pumps::TTank*> tanks_;
    std::vector<TTankBars> points_;
    std::string state_ = kAllTanksNormal;
    bool warning_ = false, alarm_ = false;
    int arrow_ = 0;
    int perPage_ = 1;
};

// One row of the level gauge table; an empty field has no reading.
struct TLmStatRow {
    std::int32_t tankNo = 0;
    std::optional<double> level, volume, waterLevel, temperature, density;
    std::optional<double> Mass() const;
};

inline constexpr const char* kLmStatColumns[] = {"№ рез.",      "Уровень",   "Объем", "Вода",
                                                 "Температура", "Плотность", "Масса"};

class TLmStatTable {
public:
    explicit TLmStatTable(pumps::TForecourt& forecourt) : fc_(forecourt) {}
    // Empty again, then one row a tank with a level gauge channel, then a
    // refresh.
    void Open();
    void Refresh();
    const std::vector<TLmStatRow>& Rows() const { return rows_; }
    // The text of column c of row r as the grid shows it.
    std::string Cell(std::size_t r, int c) const;

private:
    pumps::TForecourt& fc_;
    std::vector<TLmStatRow> rows_;
};

}  // namespace logistics
