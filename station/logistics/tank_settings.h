// The tanks' fuel classes and receipt name suffixes as the operator sets
// them ("Классы топлива в резервуарах"): one row a tank, checked against
// the classes of its product, and saved through the tank, which logs and
// stores each change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace station {
class TData;
}

namespace logistics {

struct TTankClassRow {
    std::int32_t tankNo = 0;
    std::string productName;
    std::optional<std::int32_t> fuelClass;  // empty: the tank has none (0)
    std::string suffix;
};

class TTankFuelClasses {
public:
    explicit TTankFuelClasses(station::TData& data) : data_(data) {}
    void Load();
    std::vector<TTankClassRow>& Rows() { return rows_; }
    // The message of a refused row, or empty.
    std::string CheckRow(std::size_t row) const;
    // Checks every row, then changes what differs; the first refusal's
    // message and row, or empty.
    std::string Save(int& badRow);

private:
    station::TData& data_;
    std::vector<TTankClassRow> rows_;
};

// A pump's relative error is accepted within -20..20 per cent.
bool PumpErrorAccepted(double percent);

// The pumps' relative errors ("Относительные погрешности ТРК"), stored in
// the pumps table row by row.
struct TPumpErrorRow {
    std::int32_t pumpNo = 0, sideNumber = 0;
    std::string productName;
    std::optional<double> percent;
};

class TPumpErrors {
public:
    explicit TPumpErrors(station::TData& data) : data_(data) {}
    void Load();
    std::vector<TPumpErrorRow>& Rows() { return rows_; }
    // Stores the row; false (nothing stored) with the message when refused.
    bool Post(std::size_t row, std::string& message);

private:
    station::TData& data_;
    std::vector<TPumpErrorRow> rows_;
};

// The density factors of the pumps that take one ("Факторы плотности"):
// a row a pump, in pump order; OK sends each factor that changed in its
// first six decimals to its pump.
struct TDensityFactorRow {
    std::int32_t pumpNo = 0, sideNumber = 0;
    std::string productName;
    std::optional<double> factor;  // empty: the pump has none above 0
};

class TPumpDensityFactors {
public:
    explicit TPumpDensityFactors(station::TData& data) : data_(data) {}
    void Load();
    std::vector<TDensityFactorRow>& Rows() { return rows_; }
    // The message of a refused row, or empty.
    std::string CheckRow(std::size_t row) const;
    // Checks every row, then sends what changed; the first refusal's
    // message and row, or empty. sent: the pumps a factor went to.
    std::string Save(int& badRow, std::vector<std::int32_t>* sent = nullptr);

private:
    station::TData& data_;
    std::vector<TDensityFactorRow> rows_;
};

// Factors that differ only past the sixth decimal are the same.
bool DensityFactorChanged(double current, double wanted);

}  // namespace logistics
