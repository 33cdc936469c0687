// The trade schema source: the base structure of the Firebird trade
// database that the upgrade steps start from (version 0), and the ways a
// new database gets it. A database made here and then upgraded is the trade
// database the three programs use; tests make theirs the same way instead
// of writing tables by hand.
//
// The base holds the domains T_BOOLEAN (a 0/1 SMALLINT: the code writes
// TRUE/FALSE as 1/0) and MONEY, the base tables with the columns they have
// before step 1, and the generators of header codes. Texts take WIN1251 with
// PXW_CYRL, the database's default collation. tradeConfig has no
// fire_db_ver yet: the upgrader adds it when it finds it missing.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace data {

class TibcDatabase;
class TShopStorage;

namespace tradedb {

class ITradeStatements;

// The base schema's statements, in the order they run.
const std::vector<std::string>& BaseTradeSchema();

// Runs the base schema's statements on an empty database.
void CreateBaseTradeSchema(ITradeStatements& db);
void CreateBaseTradeSchema(TibcDatabase& db);

// The base schema, then every upgrade step: the current trade database.
// Raises with the reason when a step fails.
void CreateCurrentTradeSchema(TibcDatabase& db);

// The shop storage of the warehouse over a connected trade database.
std::unique_ptr<TShopStorage> TradeShopStorage(TibcDatabase& db);

}  // namespace tradedb
}  // namespace data
