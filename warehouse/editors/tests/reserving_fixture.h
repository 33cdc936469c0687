// The reservations and cashless expenditures on a current trade database:
// the kinds' fixture with a shop storage that keeps client reservations
// (so a posting consumes them), two buyers and the own firm, and stored
// reservations made as another editor would make them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/shop/shop_storage.h"
#include "warehouse/documents/para_others.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/reservation_editor.h"

namespace warehouse::editors::testing {

inline const rtl::TDateTime kReservingNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

class ReservingTest : public warehouse::testing::KindsTest {
protected:
    void SetUp() override
    {
        KindsTest::SetUp();
        data::TShopServices services;
        services.dontControlWareRemainders = [] { return false; };
        services.enableNegativeWareRemainders = [] { return false; };
        services.reservingWareEnabled = [] { return true; };
        data::SetShopStorage(nullptr);
        storage = std::make_unique<data::TShopStorage>(
            nullptr, [this] { return std::make_unique<data::testing::TFaultyTradeAdapter>(*db, failOn); }, services);
        std::string error;
        ASSERT_TRUE(storage->Init(false, error)) << error;
        data::SetShopStorage(storage.get());
        Sql("update Wares set IsService = 1 where Code = 103");
    }

    static std::vector<TClientRow> Clients()
    {
        TClientRow a;
        a.code = 5;
        a.name = "Альфа";
        a.address = "Тула, Ленина 1";
        a.phones = "55-11";
        a.bankAccount = "40702";
        a.bank = "Банк А";
        a.corrBank = "ГРКЦ";
        a.inn = "7101";
        a.kpp = "7102";
        TClientRow b;
        b.code = 6;
        b.name = "Бета";
        return {a, b};
    }
    static std::vector<TClientRow> OwnFirm()
    {
        TClientRow o;
        o.code = 1;
        o.name = "ООО Наша";
        o.inn = "5001";
        o.kpp = "5002";
        o.address = "Москва";
        return {o};
    }

    // A reservation of the client stored through the storage class; its code.
    int StoredReservation(std::int32_t client, const std::vector<std::pair<int, double>>& lines)
    {
        warehouse::TReservingWaresParaDoc doc;
        doc.docNo = doc.GenerateDocNo();
        doc.clientCode = client;
        doc.createdAt = kReservingNow;
        for (const auto& l : lines) {
            auto& d = doc.GetDetails().AddDetail();
            d.wareCode = l.first;
            d.quantity = l.second;
        }
        doc.SaveToDB();
        return doc.code;
    }
};

}  // namespace warehouse::editors::testing
