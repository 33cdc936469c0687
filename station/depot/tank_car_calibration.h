// The calibration tables of rail tank-car types: the volume in a car of a
// type at a measured filling level. The tables come as one installation
// file in the stored form of the binary data block:
//   u32 format version (0x10000; above 0x1FFFF refused), i32 length n of
//   the held data (0 or less: empty), then the n bytes zlib-compressed.
// The held data: a unit byte (1: levels in 10 mm, else mm), an ignored
// 32-bit integer, then per type its i32 id (-1 ends), its name (varint
// length, code page 1251) and its points as pairs of varint steps (level,
// volume) up to a level step of 65535.
//
// The file comes from outside the program: a cut or corrupt file raises,
// and the held length is bounded, so a damaged file cannot make the
// reader run away with memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace depot {

// Largest held data taken (the carried tables hold about 57 KB).
inline constexpr std::int64_t kMaxCalibrationData = 16 * 1024 * 1024;

struct TTccRecord {
    std::int32_t level = 0;   // mm
    std::int32_t volume = 0;  // l
};

class TTccTable {
public:
    std::int32_t typeId = 0;
    std::string typeName;  // UTF-8
    std::vector<TTccRecord> points;
    // The volume at a level: the first point's below it, the last one's
    // above it, linear between points, rounded to a litre.
    std::int32_t VolumeAt(std::int32_t level) const;
};

struct TTankCarType {
    std::int32_t typeId = 0;
    std::string typeName;
    std::int32_t minLevel = 0, maxLevel = 0, maxVolume = 0;
};

// The held bytes of a stored binary data block; raises
// "can not load binary data: major format mismatch" for a newer format,
// the decompression error for corrupt data.
std::string ReadBinaryData(std::string_view stored);

class TTankCarCalibration {
public:
    TTankCarCalibration() = default;
    // From a stored block (the installation file's bytes).
    static std::unique_ptr<TTankCarCalibration> FromStored(std::string_view stored);
    // From the held data.
    static std::unique_ptr<TTankCarCalibration> FromHeld(std::string_view held);

    const std::vector<TTankCarType>& Types() const { return types_; }
    // "Не найден тип вагона/цистерны <id>".
    std::string GetTypeName(std::int32_t typeId) const;
    // "Не найдена таблица калибровки вагона/цистерны".
    std::int32_t GetVolume(std::int32_t typeId, std::int32_t level) const;

private:
    std::vector<TTankCarType> types_;
    std::map<std::int32_t, TTccTable> tables_;
};

// The name of the installation file in the program folder.
inline constexpr const char* kTankCarCalibrationFile = "TankCarCalibration.dat";
// The program's tables, read on first use from the file in folder (empty
// folder: the program folder); without a file there are no types.
const TTankCarCalibration& TankCarCalibration(const std::string& folder = {});

}  // namespace depot
