// The wholesale order editor without its widgets: a new order of one of
// the three kinds (shipment from storage, sale, transfer) or a stored one
// shown read-only, its truck and trailer sections, the summary by product
// with what the client and the depot still have, the lookup lists, and the
// checks and the save.
//
// What a reader must know before changing this:
//  1. The sections come from the chosen truck and trailer; changing either
//     keeps the product and plan of the sections whose identifier remains.
//  2. A transfer moves fuel between owners inside the depot: its loaded
//     figures are typed in and it is stored closed (status 8); any other
//     order is submitted (status 4), which allocates the remainders.
//  3. Save runs in one transaction: a refused or failed save writes
//     nothing, and the order stays as typed in the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"
#include "station/depot/fws_records.h"
#include "station/depot/fws_rules.h"

namespace depot {

// A refused edit or save: the message (caption "Ошибка") and the field or
// section row that takes the focus.
class TFwsEditError : public std::runtime_error {
public:
    explicit TFwsEditError(const std::string& message, std::string field = {}, int row = -1)
        : std::runtime_error(message), field_(std::move(field)), row_(row)
    {
    }
    const std::string& Field() const { return field_; }
    int Row() const { return row_; }

private:
    std::string field_;
    int row_;
};

using TFwsLookup = TDepotLookup;

struct TFwsProduct {
    std::int32_t code = 0;
    std::string name;
    std::optional<double> avgDensity;
};

// One truck or trailer section as the editor's grid shows it.
struct TFwsEditSection {
    std::int32_t SectionID = 0, SectionNumber = 0;
    bool IsTrailer = false;
    std::string SectionName;
    std::optional<std::int32_t> SectionVolume;
    std::optional<std::int32_t> ProductCode;
    std::string ProductName;
    std::optional<std::int32_t> MaxVolume, RoughMaxQty;
    std::optional<double> AvgDensity;
    std::optional<std::int32_t> Volume, Qty;
    std::optional<double> Density, Temperature;
};

struct TFwsSummaryRow {
    std::int32_t ProductCode = 0;
    std::string ProductName;
    std::int32_t MaxVolume = 0, RoughMaxQty = 0;
    std::optional<double> AvgDensity;
    std::optional<std::int32_t> Volume, Qty;
    std::optional<std::int32_t> ClientRemainder, OurRemainder;
    // The planned mass is more than the client or the depot has (red), the
    // client's being short (bold too).
    bool shortOfRemainder = false, clientShort = false;
};

enum class TFwsFactField { Volume, Density, Qty, Temperature };

// A transfer's typed mass is within CalcMass(volume, 0.0009) of the mass
// of its volume and density.
bool TransferMassFits(std::int32_t volume, double density, std::int32_t qty);

// The questions a save asks ("Подтвердите", default No).
using TFwsConfirm = std::function<bool(const std::string& question)>;

class TFwsEditor {
public:
    TFwsEditor(db::IDeskConnection& db, std::int32_t stationNo);

    // A new order of the kind chosen.
    void Create(bool fromHold, bool transfer, rtl::TDateTime now);
    // A stored order, read-only; "Не найден наряд №<id>" without it.
    void View(std::int32_t id, rtl::TDateTime now);

    bool CreateMode() const { return create_; }
    bool Transfer() const { return transfer_; }
    bool ReadOnly() const { return !create_; }
    std::string Title() const;
    std::string BuyerLabel() const;  // "Владелец" or "Покупатель"
    std::string OperatorLabel() const;
    // Column visibility by the status shown.
    bool ShowRemainders() const;
    bool ShowFacts() const;
    bool ShowPlan() const { return !transfer_; }

    // The order row: the window writes its fields and then calls the
    // matching change below.
    TFws& Order() { return *order_; }
    const TFws& Order() const { return *order_; }

    const std::vector<TFwsLookup>& OwnFirms() const { return ownFirms_; }
    const std::vector<TFwsLookup>& Purchasers() const { return purchasers_; }
    const std::vector<TFwsLookup>& Consumers() const { return consumers_; }
    const std::vector<TFwsLookup>& Drivers() const { return drivers_; }
    const std::vector<TFwsLookup>& Trucks() const { return trucks_; }
    const std::vector<TFwsLookup>& Trailers() const { return trailers_; }
    const std::vector<TFwsLookup>& LoadingPoints() const { return loadingPoints_; }
    const std::vector<TFwsLookup>& UnloadingPoints() const { return unloadingPoints_; }
    const std::vector<TFwsProduct>& Products() const { return products_; }
    const std::vector<TFwsLookup>& Carriers() const { return carriers_; }
    const std::vector<TFwsLookup>& Customers() const { return customers_; }

    // The vehicles: the sections follow them.
    void SetTruck(std::int32_t code);
    void SetTrailer(std::optional<std::int32_t> code);
    // The provider, the sender or "Получено от" changed.
    void ProviderChanged();
    // The buyer (owner) or the receiver changed.
    void ClientChanged();
    // Any other field of the order row changed.
    void Edited() { modified_ = true; }

    // The add buttons of the points: false when nothing changed.
    bool AddLoadingPoint(const TAskName& ask);
    bool AddUnloadingPoint(const TAskName& ask);
    // The add buttons of the carrier and the customer: a free-text name.
    bool AddFreeCarrier(const TAskName& ask);
    bool AddFreeCustomer(const TAskName& ask);

    const std::vector<TFwsEditSection>& Sections() const { return sections_; }
    const std::vector<TFwsSummaryRow>& Summary() const { return summary_; }
    // "Сначала нужно выбрать бензовоз" while no truck is chosen.
    void CheckCanAddSection() const;
    void SetSectionProduct(std::size_t row, std::optional<std::int32_t> product);
    void SetSectionMaxVolume(std::size_t row, std::optional<std::int32_t> volume);
    // A transfer's typed figures; the dependent one follows once.
    void SetSectionFact(std::size_t row, TFwsFactField field, std::optional<double> value);
    // The checks of a section row before it is kept.
    void PostSection(std::size_t row);

    // The checks of the order row in their order, then the defaults and
    // the times.
    void PostOrder();
    // True when stored; false when a question was answered No.
    bool Save(const TFwsConfirm& confirm);
    std::int32_t SavedID() const { return savedId_; }

    bool Modified() const { return modified_; }
    // Asked when the window closes without a save after changes.
    std::string CloseQuestion() const;

private:
    void LoadLists();
    void LoadPoints();
    void RebuildSections();
    void ComputeSection(TFwsEditSection& s) const;
    void RebuildSummary();
    const TFwsProduct* Product(std::int32_t code) const;
    // False when the user declined a mass that does not fit.
    bool CheckTransferSections(const TFwsConfirm& confirm);

    db::IDeskConnection& db_;
    std::int32_t stationNo_;
    rtl::TDateTime now_;
    std::unique_ptr<TFws> order_;
    bool create_ = true, transfer_ = false, modified_ = false;
    std::int32_t savedId_ = 0;
    std::vector<TFwsLookup> ownFirms_, purchasers_, consumers_, drivers_, trucks_, trailers_, loadingPoints_,
        unloadingPoints_, carriers_, customers_;
    std::vector<TFwsProduct> products_;
    std::vector<TFwsEditSection> sections_;
    std::vector<TFwsSummaryRow> summary_;
};

}  // namespace depot
