// Station database services of the data module: named counters, the
// one-time change of the tax rate from 18 to 20 per cent, and the sender
// e-mail of an electronic receipt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"

namespace station {

// The counter's value before this call (0 for a new one, which is made);
// the stored value advances by one. Names match without regard to case and
// reach the database as bound values.
std::int64_t NextAutoincrement(db::IDeskConnection& db, const std::string& name);

// Runs once per station database from 1 January 2019 (today in local
// time): the products, then the shop's wares (shopUpdate, when the shop
// storage is ready), then the flag VAT18Upgraded of the station
// configuration row ("afscfg"). True when it ran now.
bool UpgradeVat18To20(db::IDeskConnection& db, rtl::TDateTime today, const std::function<void()>& shopUpdate = {});
inline constexpr const char* kVatUpgradedText = "Произведена автоматическая замена значения НДС с 18% на 20%";

struct TSenderEmail {
    bool abandon = false;  // the operator cancelled the question
    std::string sender;    // the organisation's e-mail (may be empty)
    std::string error;     // shown as "Ошибка" when set
};

// The organisation's e-mail as configured (trimmed); when it is not
// acceptable, ask() may give another (nullopt: cancelled).
TSenderEmail SenderEmail(const std::string& configured,
                         const std::function<std::optional<std::string>()>& ask);

}  // namespace station

namespace station {

// Whether the coupon kind with this code numbers by series (nullopt: no
// such kind, which numbers by series id).
using TCouponKindNumbering = std::function<std::optional<bool>(std::int32_t couponCode)>;

// Enters one used coupon unless "UsedCoupons" already holds it; code -1 is
// looked up in "CouponSeries". True when a row was added.
bool InsertUsedCoupon(db::IDeskConnection& db, std::uint16_t seriesId, std::int32_t number, std::int32_t code,
                      const TCouponKindNumbering& bySeries);

// Reads a ".ucn" file into "UsedCoupons" and deletes it in every case (also
// after an error, which then passes on). The number of rows added.
int ReadUsedCouponFile(db::IDeskConnection& db, const std::string& path, const TCouponKindNumbering& bySeries);

// Every "*.ucn" file of the inbound folder (by name) through
// ReadUsedCouponFile; nothing while a background backup runs. The number of
// files read; an error passes on (its file is deleted, the rest wait for
// the next inbox check).
int ImportUsedCouponFiles(db::IDeskConnection& db, const std::string& inboundDir, bool backupRunning,
                          const TCouponKindNumbering& bySeries);

// Tells the trade database on Firebird the current shift id; errors are
// swallowed (the shop storage reports its own). shopExec runs a statement
// through the shop storage. True when the statement ran.
bool UpdateTradeConfigRelayId(bool shopOnFirebird, std::optional<std::int32_t> relayId,
                              const std::function<void(const std::string&)>& shopExec);

// The office address check of a makers' development computer.
enum class TOfficeAddressCheck {
    untouched,  // not a development computer, or the address is a local one
    cleared,    // the operator agreed: the address was erased in afscfg
    halt,       // the operator refused: the program must stop at once
};
inline constexpr const char* kCannotContinueText = "Продолжение работы невозможно!";
// confirm asks the question (core::kForeignOfficeAddressQuestion, "Подтвердите").
TOfficeAddressCheck CheckOfficeAddress(db::IDeskConnection& db, bool devMachine,
                                       const std::function<bool(const std::string&)>& confirm);

}  // namespace station
