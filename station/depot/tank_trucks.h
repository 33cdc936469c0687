// The depot's two directories without their widgets: the tank trucks and
// trailers (the chooser, and the calibration and documents the station
// corrects) and the loading and unloading points of the clients. A row
// changed here is marked ModifiedLocally, so that the office link sends it
// back to the office.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"
#include "station/depot/fws_rules.h"

namespace depot {

enum class TTruckChooserMode { Trucks = 0, Trailers = 1, Calibration = 2 };

struct TTankTruckRow {
    std::int32_t Code = 0;
    std::string CarNumber, Model;
    bool IsTrailer = false;
    std::optional<std::int32_t> SectionCount, CalibratedVol;
    rtl::Variant CbrCertNumber, CbrCertExpireDate, LicenseNumber, LicenseExpireDate;
};

// "Выбор бензовоза", "Выбор прицепа" or "Тарировка бензовозов и прицепов".
class TTankTruckChooser {
public:
    // preselected > 0 is located.
    TTankTruckChooser(TTruckChooserMode mode, std::int32_t preselected);
    std::string Title() const;
    bool ShowTrailerColumn() const { return mode_ == TTruckChooserMode::Calibration; }
    std::string Statement() const;
    // Reads the rows again, the current one kept by its code.
    void Requery();
    const std::vector<TTankTruckRow>& Rows() const { return rows_; }
    int Current() const { return current_; }
    void SetCurrent(int row) { current_ = row; }
    std::int32_t CurrentCode() const;
    // OK: the current code (-1 without a row); cancel gives -1.
    std::int32_t Ok() const { return CurrentCode() > 0 ? CurrentCode() : -1; }
    static constexpr std::int32_t kCancelled = -1;
    enum class TDoubleClick { Nothing, Choose, Edit };
    TDoubleClick DoubleClick(int row) const;
    bool CanEdit() const { return CurrentCode() > 0; }

private:
    TTruckChooserMode mode_;
    std::vector<TTankTruckRow> rows_;
    int current_ = -1;
    std::int32_t preselected_;
};

// "Редактирование параметров бензовоза": the calibration of the six
// sections and the documents of one truck or trailer.
class TTankTruckParams {
public:
    static constexpr int kSections = 6;
    // "Не найден бензовоз с кодом <code>" without its row.
    explicit TTankTruckParams(std::int32_t code);

    std::int32_t Code() const { return code_; }
    bool IsTrailer() const { return trailer_; }
    std::string Heading() const { return trailer_ ? "Прицеп" : "Бензовоз"; }
    bool ShowLicense() const { return !trailer_; }
    const std::string& CarNumber() const { return carNumber_; }
    const std::string& Model() const { return model_; }
    // "Секций: %d, Общий объем: %d" of the volumes above 0.
    std::string Totals() const;

    std::array<std::optional<std::int32_t>, kSections> volumes, diameters;
    rtl::Variant CbrCertNumber, CbrCertExpireDate, LicenseNumber, LicenseExpireDate;
    std::int32_t CalibratedVol = 0, SectionCount = 0;

    void Edited() { modified_ = true; }
    bool Modified() const { return modified_; }
    // The section checks in their order; then the total and the count.
    void Post();
    // OK: false (closed as cancelled) when nothing was edited; otherwise
    // the checks and one update in a transaction of its own.
    bool Save();
    // Asked on cancel after an edit; empty: close at once.
    std::string CancelQuestion() const { return modified_ ? "Отменить изменения?" : std::string(); }

private:
    std::int32_t code_;
    bool trailer_ = false;
    std::string carNumber_, model_;
    bool modified_ = false;
};

struct TLoadingPointRow {
    std::int32_t ID = 0;
    std::string NameAndAddress;
    std::int32_t IsRrStation = 0;
};

// "Точки погрузки/разгрузки": the points of the client chosen on the right.
class TLoadingPointsDirectory {
public:
    static constexpr const char* kDuplicate = "Такой пункт разгрузки/погрузки для данного контрагента уже существует";

    explicit TLoadingPointsDirectory(std::int32_t stationNo);
    const std::vector<TDepotLookup>& Clients() const { return clients_; }
    // The first client whose name starts with text, whatever the letter
    // case; -1 without one.
    int LocateClient(const std::string& text) const;
    void SelectClient(int index);
    int CurrentClient() const { return client_; }
    std::int32_t ClientCode() const;
    const std::vector<TLoadingPointRow>& Points() const { return points_; }
    // The row of the point last added or edited, -1 without one.
    int CurrentPoint() const { return currentPoint_; }

    // A new point of the current client with an ID from the station's
    // block; false (kDuplicate said as "Информация") when the client has
    // one of that name.
    bool AddPoint(const std::string& name, bool railway);
    // The point renamed or its kind changed; false for a duplicate name.
    bool EditPoint(std::int32_t id, const std::string& name, bool railway);
    void DeletePoint(std::int32_t id);

private:
    void LoadPoints(std::int32_t locate);

    std::int32_t stationNo_;
    std::vector<TDepotLookup> clients_;
    int client_ = -1;
    std::vector<TLoadingPointRow> points_;
    int currentPoint_ = -1;
};

}  // namespace depot
