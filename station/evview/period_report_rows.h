// What the detailed and the mixed period reports do alike: the fuel
// documents and cash collections their collectors record, the product and
// provider names they read before a replay, and the two layout pages and
// sources that print those documents and collections.
//
// The two reports print these pages to the same design, so the pages' XML
// lives here once and each report's layout is assembled around it; a
// change to one report's documents page is a change to both.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "station/evview/detailed_report.h"

namespace data {
class TEndProductInputOrOutputRec;
class TDeleteProductInputOrOutputRec;
class TCollectionRec;
}  // namespace data
namespace db {
class IDeskConnection;
}
namespace report {
class TReportDataSources;
class TReportEngine;
}  // namespace report

namespace station::ev {

// ---- the collectors ----

// The journal stream of a period; throws when the journal is not open.
rtl::TStream& JournalStreamOf(const TEvReportPeriod& period);

// The cost of a volume at a price, without discount.
rtl::Currency CostAtPrice(std::int64_t ml, rtl::Currency price);

// Every row of the products table: a table without a sort order (the
// station's) gives each product its code as sort order, one without names
// an empty name.
void ReadProducts(db::IDeskConnection& db,
                  const std::function<void(std::int32_t code, std::string name, std::int32_t sortOrder)>& add);
// Provider names by code; none when the database has no providers table.
std::map<std::int32_t, std::string> ReadProviderNames(db::IDeskConnection& db);

// A fuel receipt or return as the reports list it, periodNo 0. A provider
// without a name is named by its code; the sum is the document's volume at
// the price, negative for a return.
TDetProdInOutRow FuelDocumentRow(const data::TEndProductInputOrOutputRec& rec, std::int32_t relayID,
                                 std::string productName, std::string providerName, rtl::Currency price);
// Removes the document a deletion record names within its shift.
void EraseFuelDocument(std::vector<TDetProdInOutRow>& rows, const data::TDeleteProductInputOrOutputRec& rec,
                       std::int32_t relayID);
TDetCollectionRow CollectionRow(const data::TCollectionRec& rec, std::int32_t relayID);

// ---- the layouts ----

// The "ProdInOut" and "Collections" pages, each one <data> element. The
// detailed report wraps the documents page's tank caption, the mixed
// report does not.
std::string FuelDocumentsBand(bool wrapTankCaption);
extern const char kCollectionsBand[];

// "frdsProdInOut" sorted by product, time, shift, provider and document,
// and "frdsCollections" by time; with withPeriodNo each source leads with
// a "periodNo" column.
void RegisterFuelDocumentsSource(report::TReportDataSources& sources, std::vector<const TDetProdInOutRow*> rows,
                                 bool withPeriodNo);
void RegisterCollectionsSource(report::TReportDataSources& sources, std::vector<const TDetCollectionRow*> rows,
                               bool withPeriodNo);

// The documents page's title and provider caption, which name returns
// only where the station takes products back.
void SetFuelDocumentsVariables(report::TReportEngine& engine);

}  // namespace station::ev
