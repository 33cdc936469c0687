// The rules of the forecourt's tables in the configurator: products, tanks,
// pumps and the calibration points of the selected tank. They guard what
// the three tables say of each other (a tank holds one product, a nozzle
// draws from a tank), protect the sales of an open shift, and keep the
// in-memory calibration table in step with the stored points of "ctbl".
//
// Every rule is a handler of the data module's table components; a refusal
// shows its message (caption "Ошибка") and ends the post or delete with the
// silent abort, so the row stays in edit. Handlers that the data module
// suspends during its set-up say so beside their installation.
//
// The calibration table mirrors the points of the tank selected in
// tblCtabList: reloaded when that selection moves and after a tank is
// posted, replaced on import. An import that fails leaves both as they
// were.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "devices/station/tanks/calibrating_table.h"

namespace core {
class TLogFile;
}

namespace configurator {

class TDM;
class TConfigTable;

// The units of an imported calibration file as the parameters dialog
// offers them: heights in millimetres (item 0) or centimetres (1), volumes
// in litres (0) or cubic metres (1); the factors to millimetres and litres.
inline void CalibrationUnitFactors(int heightItem, int volumeItem, double& heightFactor, double& volumeFactor)
{
    heightFactor = heightItem == 1 ? 10.0 : 1.0;
    volumeFactor = volumeItem == 1 ? 1000.0 : 1.0;
}

class TForecourtRules {
public:
    explicit TForecourtRules(TDM& dm);
    ~TForecourtRules();
    TForecourtRules(const TForecourtRules&) = delete;
    TForecourtRules& operator=(const TForecourtRules&) = delete;

    // Sets the handlers of tblProducts, tblTanks, tblPumps, tblCtabList and
    // tblCalTab (those that are open) and loads the selected tank's points.
    void Install();

    const devices::TCalibratingTable& CalTable() const { return calTable_; }
    void LoadCalibrationOfTank();
    // Writes the selected tank's points; nothing when it has none.
    void ExportCalibrationTable(const std::string& fileName);
    // Reads a table file in the units the window asks for; false when
    // nothing changed (no tank, the units dialog cancelled, a faulty file:
    // the fault is shown).
    bool ImportCalibrationTable(const std::string& fileName);
    // Deletes the tank's points and takes it from the pumps that used it.
    void DeleteTankReferences(std::int32_t tankNo);

    // The window's side, each absent by default.
    // Shows the page with that caption ("&НП", ...).
    std::function<void(std::string_view page)> ShowPage;
    // The window's product ordering list.
    std::function<void(std::int32_t code, const std::string& name)> ProductAdded;
    std::function<void(std::int32_t oldCode, std::int32_t newCode)> ProductRecoded;
    std::function<void(std::int32_t code)> ProductRemoved;
    // The units of an imported file: height and volume factors; false when
    // cancelled. Absent: millimetres and litres.
    std::function<bool(double& heightFactor, double& volumeFactor)> AskCalibrationUnits;
    // Where TanksChanges.log goes; empty: the program's logs folder.
    std::string tanksLogFolder;

private:
    void ProductBeforePost(TConfigTable& t);
    void ProductBeforeDelete(TConfigTable& t);
    void ProductTableChanged();
    void TankBeforePost(TConfigTable& t);
    void TankBeforeDelete(TConfigTable& t);
    void PumpBeforePost(TConfigTable& t);
    void PumpBeforeDelete(TConfigTable& t);
    void CalPointBeforePost(TConfigTable& t);
    void CalPointAfterPost(TConfigTable& t);
    void LogTankChange(const std::string& line);
    void Refuse(std::string_view message, std::string_view page);
    std::int32_t SelectedTank() const;

    TDM& dm_;
    devices::TCalibratingTable calTable_;
    // Remembered at the last tank edit.
    double relativeError_ = 0, pipelineVolume_ = 0;
    bool disableManualInput_ = false;
    // The point a calibration post overwrites; -1 for a new one.
    int editedPoint_ = -1;
    std::unique_ptr<core::TLogFile> tanksLog_;
};

}  // namespace configurator
