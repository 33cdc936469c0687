/*
 * Builds the sample records whose printed texts the golden files pin, grouped in five lists, one
 * per family. A list entry pairs a name with a filler that sets the fields of one record, and the
 * rendering test makes the record, prints it and looks the text up by that name. Three small
 * helpers supply money values, a level meter reading and the pump, tank and product numbers.
 * Nothing here calculates or checks a value: sums and remainders are literals, so a changed
 * literal changes the expected text and its golden block has to change with it. The lists together
 * also decide which record types count as covered, whichever family a sample sits in.
 */
#include "record_samples.h"

#include "data/events/account_records.h"
#include "data/events/application_records.h"
#include "data/events/catalogue_records.h"
#include "data/events/event_values.h"
#include "data/events/fiscal_records.h"
#include "data/events/payment_types.h"
#include "data/events/pump_correction_records.h"
#include "data/events/pump_records.h"
#include "data/events/shift_records.h"
#include "data/events/station_state_records.h"
#include "data/events/tank_records.h"
#include "data/events/ware_movement_records.h"
#include "data/events/ware_sale_records.h"

namespace station::ev::testing {

namespace samples {

using namespace data;

// Money fields of the currency type go through here, so the literals below can be written as plain
// decimals. Some records keep amounts as ordinary numbers and are assigned without it (prc in
// TWareSellRec, summ in TSstOrderRec), so look at the field's type before copying a line from one
// sample to another.
rtl::Currency Money(double v) { return rtl::Currency::FromDouble(v); }

// Makes one fixed level meter reading for the samples that carry one; the caller takes ownership
// through the returned pointer and stores it in lmData. The default 0x1F sets the five lowest
// bits, as many as there are readings filled in below. Changing a number here changes the expected
// text of the samples that print it, in both the pump and the shift family.
std::unique_ptr<TLmDataRec> Lm(const TDataRec& owner, std::uint8_t flags = 0x1F)
{
    // The reading is constructed from its owning record, so pass the record being filled and not a
    // temporary. For a reading inside a tank entry the shift opening sample passes the outer shift
    // record, not the entry.
    auto lm = std::make_unique<TLmDataRec>(owner);
    // The flags vary by caller but the five readings below are filled regardless. A sample that
    // passes kHaveLevel alone therefore still carries a volume, a water level, a temperature and a
    // density, and a printer that stopped looking at the flags would show up as a changed text.
    lm->flags = flags;
    lm->level = 1523;
    // Thousandths, like the other large volumes in these samples: 18'450'300 stands for 18450.3.
    // The shift opening sample repeats this number and the other four readings in its tank entry.
    lm->volume = 18'450'300;
    lm->waterLevel = 12;
    lm->temperature = 14.5f;
    // A float cannot hold 0.7512 exactly, whereas 14.5 above is exact. A rendering that printed
    // many digits of the density would expose the difference, so this value also pins the rounding
    // of the printed text.
    lm->density = 0.7512f;
    return lm;
}

// Fills the three numbers shared by the records derived from TPumpDataRec; records that keep such
// numbers in fields of their own set them by hand. The defaults are pump 2, tank 1, product 95.
// The parameters are 8 bits wide, so an argument above 255 would wrap, 256 becoming 0.
void Pump(TPumpDataRec& r, std::uint8_t pump = 2, std::uint8_t tank = 1, std::uint8_t product = 95)
{
    r.pumpNo = pump;
    r.tankNo = tank;
    r.productCode = product;
}

}  // namespace samples

// Fuel dispensing, pumps, tanks, deliveries and level meters, compared with
// golden/pump_records.txt. A new sample needs a name not yet used in this list, because the test
// reports duplicates and finds the expected text by name; the position in the list matters just
// for the order of blocks when the golden file is rewritten.
std::vector<TSample> PumpSamples()
{
    using namespace data;
    using namespace samples;
    // A braced list hands its elements to the vector by copying, so a TSample has to stay
    // copyable. That is why an entry holds a way to make the record and not the record itself,
    // whose nested parts sit in unique_ptr. The fillers capture nothing and can run long after
    // this function has returned.
    return {
        Sample<TOutputRec>("output, cash, receipt printed",
                           [](TOutputRec& r) {
                               // The defaults go in first and the sample's own values follow, so a
                               // filler may still override what Pump has set.
                               Pump(r);
                               // Quantities are in thousandths of a litre and prices are per
                               // litre: 20'000 is 20 litres, and 20 x 57.1 gives the 1142 stored
                               // as cost. The paymentType is left at the record's own initial
                               // value, which the sample's name calls cash, so a different default
                               // in the record would alter this text.
                               r.quantity = 20'000;
                               r.price = Money(57.1);
                               r.cost = Money(1142);
                               r.cp = true;
                               r.fc = 5;
                               r.lmData = Lm(r);
                           }),
        Sample<TOutputRec>("output, card, percent discount, no receipt, loyalty and sensors",
                           [](TOutputRec& r) {
                               // Other numbers than the defaults, so a printer that mixed up pump,
                               // tank and product would be caught: 3, 2 and 92 all differ from one
                               // another and from the first sample.
                               Pump(r, 3, 2, 92);
                               r.quantity = 35'250;
                               r.price = Money(52.5);
                               r.cost = Money(1795.41);
                               // A payment type with high bits set: 0x50000002 is 1342177282 in
                               // decimal, which still fits a signed 32-bit integer. Shortening it
                               // to 16 bits would leave 2, so this checks that the whole value
                               // reaches the printer.
                               r.paymentType = 0x50000002;
                               r.api = 0x1000003;
                               r.discountType = kDiscountPercent;
                               r.discountValue = 3;
                               // Text with leading zeros and a dash, which a number could not
                               // keep. The same short field name has another type elsewhere: in
                               // TCouponUsedRec and TReturnCardRec cn takes a plain integer. Check
                               // the record before reusing an assignment.
                               r.cn = "0012-000345";
                               r.can = 77;
                               r.ctc = true;
                               r.lcn = "7000123";
                               r.lctpid = 4;
                               r.sbctid = 9911;
                               // From here on the values are ordinary fractional numbers and not
                               // thousandths: nvol 35.3 stands beside a quantity of 35'250, so the
                               // two are rendered from different scales.
                               r.auxValue = 0.25;
                               r.temperature = 12.5;
                               r.density = 0.7432;
                               r.ndens = 0.7451;
                               r.nvol = 35.3;
                           }),
        Sample<TOutputRec>("output, fixed price discount, order in a trailer section",
                           [](TOutputRec& r) {
                               Pump(r);
                               // 1000 litres. The discount replaces the price per litre: 1000 x 55
                               // gives the cost of 55000, while the price field keeps the
                               // undiscounted 57.1, which would have given 57100. Change the
                               // quantity, the cost and discountValue together to keep the example
                               // consistent.
                               r.quantity = 1'000'000;
                               r.price = Money(57.1);
                               r.cost = Money(55000);
                               r.paymentType = kWholesalePayment;
                               r.cp = true;
                               r.discountType = kDiscountFixedPrice;
                               r.discountValue = 55;
                               r.nr = 12;
                               r.trlr = true;
                               r.secn = 2;
                               r.bcn = "B-778";
                               // Zero is assigned on purpose beside a filled bcn, so the text for
                               // this sample depends on how a zero bsi is shown. The ware sale
                               // sample has 3 in its bsi for comparison.
                               r.bsi = 0;
                               r.can = 15;
                           }),
        Sample<TOutputRec>("overflow",
                           [](TOutputRec& r) {
                               Pump(r);
                               // A small amount, 0.15 litre, which needs leading zeros after the
                               // decimal point. No price or cost is set, so they keep the values
                               // the record starts with.
                               r.quantity = 150;
                               r.paymentType = kOverflowPayment;
                               r.cp = true;
                           }),
        Sample<TPumpLinkLostRec>("pump link lost", [](TPumpLinkLostRec& r) { Pump(r); }),
        Sample<TPumpLinkRestoredRec>("pump link restored with level meter",
                                     [](TPumpLinkRestoredRec& r) {
                                         Pump(r);
                                         // Two of the five reading flags are set. The water level,
                                         // temperature and density are present in the data but not
                                         // flagged, which makes this the partial case between the
                                         // full reading and the samples with the level alone.
                                         r.lmData = Lm(r, TLmDataRec::kHaveLevel | TLmDataRec::kHaveVolume);
                                     }),
        Sample<TPumpStartRec>("pump start, transferred dose, bonus and loyalty cards",
                              [](TPumpStartRec& r) {
                                  Pump(r);
                                  r.quantity = 30'000;
                                  // Zero is written out although other samples rely on the
                                  // record's default, so this text does not depend on what the
                                  // default is.
                                  r.paymentType = 0;
                                  r.cn = "555";
                                  r.sfp = 4;
                                  r.bcn = "B-1";
                                  r.lcn = "L-2";
                              }),
        Sample<TPumpStopRec>("pump stop by a pump error",
                             [](TPumpStopRec& r) {
                                 Pump(r);
                                 r.who = TPumpStopRec::kError;
                                 // Together with the remainder this makes up a whole dose: 12'500
                                 // delivered plus 7'500 left is 20'000, or 20 litres. The restart
                                 // sample that follows uses the same 7'500 as its quantity, so the
                                 // two read as one story though the test prints them
                                 // independently.
                                 r.quantity = 12'500;
                                 r.remainder = 7'500;
                                 r.errorText = "нет импульсов";
                             }),
        Sample<TPumpRestartRec>("pump restart",
                                [](TPumpRestartRec& r) {
                                    Pump(r);
                                    r.quantity = 7'500;
                                    r.paymentType = 0;
                                }),
        Sample<TPaymentTypeChangeRec>("payment type change",
                                      [](TPaymentTypeChangeRec& r) {
                                          // This record has its own pn, tn and pc in place of the
                                          // fields that Pump writes, so they are set directly with
                                          // the same numbers as Pump's defaults.
                                          r.pn = 2;
                                          r.tn = 1;
                                          r.pc = 95;
                                          r.oqty = 20'000;
                                          r.nqty = 20'000;
                                          r.prc = Money(57.1);
                                          // 20 litres at 57.1 make 1142. The second amount, 1100,
                                          // corresponds to 55 per litre for the unchanged 20'000,
                                          // so the two quantities are equal and the two costs
                                          // differ, and a printer that swapped the costs would
                                          // fail.
                                          r.ocst = Money(1142);
                                          r.ncst = Money(1100);
                                          r.opt = 0;
                                          r.npt = 0x20000005;
                                          r.tmpr = 11.5;
                                          r.odn = 0.745;
                                          r.ndens = 0.75;
                                          r.nvol = 19.8;
                                          r.fc = 5;
                                      }),
        Sample<TStartProductInputOrOutputRec>("delivery begun",
                                              [](TStartProductInputOrOutputRec& r) {
                                                  r.tn = 1;
                                                  r.pc = 95;
                                                  r.ord = 41;
                                                  r.isinp = true;
                                                  r.lmData = Lm(r);
                                              }),
        Sample<TCancelProductInputOrOutputRec>("delivery cancelled",
                                               [](TCancelProductInputOrOutputRec& r) {
                                                   // The record has just these three numbers to
                                                   // identify the delivery; ord 41 is the same as in
                                                   // the samples for its beginning, end and deletion.
                                                   // No reading is attached, unlike the beginning and
                                                   // the end.
                                                   r.tn = 1;
                                                   r.pc = 95;
                                                   r.ord = 41;
                                               }),
        Sample<TEndProductInputOrOutputRec>("delivery ended",
                                            [](TEndProductInputOrOutputRec& r) {
                                                r.tn = 1;
                                                r.pc = 95;
                                                r.ord = 41;
                                                r.isinp = true;
                                                r.prv = 7;
                                                r.dn = "ТТН-118";
                                                r.dd = 46374;
                                                // Thousandths again, 10000 litres, which at ddn
                                                // 0.751 gives dwt 7510. The weight is a plain number
                                                // and not scaled by a thousand, so dqt and dwt
                                                // cannot share one formatting rule.
                                                r.dqt = 10'000'000;
                                                r.ddn = 0.751;
                                                r.dtm = 8.5;
                                                r.dwt = 7510;
                                                r.dpr = Money(48.2);
                                                // Below dqt by 15'000, which is 15 litres. That
                                                // equals ams below, so a rendering that printed the
                                                // difference in place of the field, or the reverse,
                                                // would look the same here; change one of the three
                                                // if you need to tell them apart.
                                                r.qty = 9'985'000;
                                                r.ttt = 9;
                                                r.dtt = 0.7505;
                                                r.ams = 15'000;
                                                // A plain number with a fraction, 9990.5, while the
                                                // deletion sample below stores the same amount as
                                                // bqty 9'990'500 in thousandths. The two records
                                                // differ in the scale of the field, so do not copy
                                                // one literal into the other.
                                                r.bv = 9990.5;
                                                r.bm = 7503.2;
                                                r.fc = 5;
                                                r.lmData = Lm(r);
                                            }),
        Sample<TProductPriceChangeRec>("product price change",
                                       [](TProductPriceChangeRec& r) {
                                           r.pc = 92;
                                           r.opr = Money(52.5);
                                           r.npr = Money(53.1);
                                       }),
        Sample<TPumpCounterChangeRec>("pump counter offset",
                                      [](TPumpCounterChangeRec& r) {
                                          r.pn = 3;
                                          // A negative value with a nonzero fraction, -12.345 when
                                          // read in thousandths. It checks that the sign survives
                                          // the split into a whole and a fractional part, where a
                                          // careless division would put a minus into both.
                                          r.delta = -12'345;
                                      }),
        Sample<TUntracedOutputRec>("untraced output",
                                   [](TUntracedOutputRec& r) {
                                       r.pn = 3;
                                       r.qty = 2'500;
                                   }),
        Sample<TPumpConnectionChangeRec>("pump disconnected from its tank",
                                         [](TPumpConnectionChangeRec& r) {
                                             r.pn = 3;
                                             // Zero is what makes this the disconnected case named
                                             // above; with another tank number the sample would
                                             // describe a connection instead, and its name and
                                             // expected text would no longer fit.
                                             r.tn = 0;
                                             r.pc = 92;
                                         }),
        Sample<TTankReserveRemainderChangeRec>("tank reserve remainder",
                                               [](TTankReserveRemainderChangeRec& r) {
                                                   r.tn = 2;
                                                   r.rrm = 500'000;
                                               }),
        Sample<TPatchOutputRec>("output patched",
                                [](TPatchOutputRec& r) {
                                    r.pt = 0;
                                    // In the pairs below the o-field and the n-field differ: 1 and
                                    // 2, 1 and 2, 92 and 95, 10'000 and 10'050, 52.5 and 57.1.
                                    // Keep them apart when editing, since equal values would let a
                                    // printer that exchanged the two sides pass unnoticed.
                                    r.opn = 1;
                                    r.otn = 1;
                                    r.opc = 92;
                                    r.oqty = 10'000;
                                    r.oprc = Money(52.5);
                                    r.npn = 2;
                                    r.ntn = 2;
                                    r.npc = 95;
                                    r.nqty = 10'050;
                                    r.nprc = Money(57.1);
                                }),
        Sample<TLmLinkLostRec>("level meter link lost",
                               [](TLmLinkLostRec& r) {
                                   r.tn = 2;
                                   r.pc = 92;
                               }),
        Sample<TLmLinkRestoredRec>("level meter link restored",
                                   [](TLmLinkRestoredRec& r) {
                                       r.tn = 2;
                                       r.pc = 92;
                                       r.lmData = Lm(r);
                                   }),
        Sample<TLmLevelUnstabilityRec>("level unstable",
                                       [](TLmLevelUnstabilityRec& r) {
                                           r.tn = 2;
                                           r.pc = 92;
                                           // The level is the one reading flagged here, so the
                                           // volume, water level, temperature and density that Lm
                                           // also fills should not decide the text. The
                                           // stable-level sample below uses the same flag, which
                                           // leaves the type of the record as the difference
                                           // between them.
                                           r.lmData = Lm(r, TLmDataRec::kHaveLevel);
                                       }),
        Sample<TLmLevelStabilityRec>("level stable",
                                     [](TLmLevelStabilityRec& r) {
                                         r.tn = 2;
                                         r.pc = 92;
                                         r.lmData = Lm(r, TLmDataRec::kHaveLevel);
                                     }),
        Sample<TDeleteProductInputOrOutputRec>("delivery deleted",
                                               [](TDeleteProductInputOrOutputRec& r) {
                                                   r.tn = 1;
                                                   r.pc = 95;
                                                   r.ord = 41;
                                                   r.qty = 9'985'000;
                                                   r.docqty = 10'000'000;
                                                   r.docwgt = 7510;
                                                   // Thousandths, as in qty and docqty, whereas docwgt
                                                   // and bmass beside it are plain numbers: 9'990'500
                                                   // stands for 9990.5 and goes with a mass of 7503.25.
                                                   r.bqty = 9'990'500;
                                                   r.bmass = 7503.25;
                                               }),
        Sample<TOverflowDeletionRec>("overflow deleted",
                                     [](TOverflowDeletionRec& r) {
                                         Pump(r);
                                         r.qty = 1'500;
                                         r.prc = Money(57.1);
                                         r.pt = 0;
                                     }),
        Sample<TTankMeasuringEntryRec>("tank measurement entered by hand",
                                       [](TTankMeasuringEntryRec& r) {
                                           r.tn = 1;
                                           r.pc = 95;
                                           r.mrid = 17;
                                           // Fractions are written out here, 18'000.5, so this
                                           // record's volumes are not held in thousandths as rrm
                                           // or the level meter volume are. Writing 18'000'500 in
                                           // its place would make the printed figure a thousand
                                           // times larger.
                                           r.orm = 18'000.5;
                                           r.odn = 0.75;
                                           r.otm = 10;
                                           r.lvl = 1520;
                                           r.rm = 18'100.25;
                                           r.dn = 0.751;
                                           r.tmp = 11;
                                           r.wl = 15;
                                           r.waterVolume = 35.5;
                                       }),
        Sample<TPumpErrorRec>("pump error",
                              [](TPumpErrorRec& r) {
                                  Pump(r);
                                  r.errorText = "Ошибка датчика";
                              }),
        Sample<TPumpCountersRec>("pump counters read by the operator",
                                 [](TPumpCountersRec& r) {
                                     r.reqType = TPumpCountersRec::kManual;
                                     // Counter entries are records of their own, constructed from
                                     // r and then handed to it. Fill an entry before push_back:
                                     // after std::move the local pointer is null, and a later
                                     // assignment through it would crash. The three entries cover
                                     // three different relations between ctr, hwc and ccr.
                                     auto a = std::make_unique<TPumpCounterEntryRec>(r);
                                     a->pn = 1;
                                     a->ctr = 1'234'567'890;
                                     // In the first entry the parts add up: 1'234'567'000 plus ccr
                                     // 890 gives ctr 1'234'567'890. The value also lies above a
                                     // billion, near enough to the signed 32-bit limit of
                                     // 2'147'483'647 that arithmetic on sums may need 64 bits.
                                     a->hwc = 1'234'567'000;
                                     a->ccr = 890;
                                     r.entries.push_back(std::move(a));
                                     auto b = std::make_unique<TPumpCounterEntryRec>(r);
                                     b->pn = 2;
                                     b->ctr = 500'000;
                                     // Here the parts do not add up: 400'000 plus ccr 0 is 100'000
                                     // short of ctr 500'000. The matching and the differing case
                                     // must both stay in the list, or a text that depends on the
                                     // comparison would be pinned for one outcome alone.
                                     b->hwc = 400'000;
                                     b->ccr = 0;
                                     r.entries.push_back(std::move(b));
                                     auto c = std::make_unique<TPumpCounterEntryRec>(r);
                                     c->pn = 3;
                                     c->ctr = 700'000;
                                     // A negative hwc, though ctr is 700'000 and ccr is 5. It
                                     // keeps the special case apart from an ordinary difference
                                     // such as that of the second entry, and the shift opening
                                     // sample uses the same -1 for its pump.
                                     c->hwc = -1;
                                     c->ccr = 5;
                                     r.entries.push_back(std::move(c));
                                 }),
        Sample<TPumpCancelRequestRec>("pump cancel request",
                                      [](TPumpCancelRequestRec& r) {
                                          Pump(r);
                                          r.cd = 20'000;
                                          r.ps = 4;
                                          r.pvs = 20;
                                      }),
        Sample<TStartPumpJobRec>("pump job by money with a receipt after the fact",
                                 [](TStartPumpJobRec& r) {
                                     Pump(r);
                                     // The quantity follows from the money: 1000 / 57.1 is about
                                     // 17.5131, so 17'513 thousandths. Multiplying back gives
                                     // 999.9923, not exactly 1000, so a rendering that recomputed
                                     // the sum from quantity and price would differ from one that
                                     // prints the stored sum before rounding.
                                     r.quantity = 17'513;
                                     r.paymentType = 0;
                                     r.ct = 2;
                                     r.price = Money(57.1);
                                     r.sum = Money(1000);
                                     r.st = 1;
                                 }),
        Sample<TLmMeasurementRec>("level meter measurement",
                                  [](TLmMeasurementRec& r) {
                                      r.tn = 2;
                                      r.pc = 92;
                                      r.lmData = Lm(r);
                                      // These two differ from the reading that Lm supplies, 1500
                                      // against level 1523 and 18'000'400 against volume
                                      // 18'450'300, so a printer that took one pair for the other
                                      // would be noticed.
                                      r.plml = 1500;
                                      r.plmv = 18'000'400;
                                  }),
        Sample<TFuelInventoryRec>("fuel inventory",
                                  [](TFuelInventoryRec& r) {
                                      r.InventoryType = 1;
                                      // Arguments run year, month, day, hour, minute, second,
                                      // millisecond. A fixed moment is needed here and in the
                                      // other samples, because a value taken from the clock would
                                      // change the printed text from run to run.
                                      r.PrevInventoryDateTime = rtl::EncodeDateTime(2026, 11, 30, 21, 0, 0, 0);
                                      auto t = std::make_unique<TTankInventoryRec>(r);
                                      t->tankNo = 1;
                                      t->productCode = 95;
                                      // Volumes are integers in thousandths and weights are
                                      // floats: 18'000'000 is 18000 litres beside a weight of
                                      // 13500.5. The new volume is 50 litres lower, and both
                                      // weights are exact in binary, so no rounding noise enters
                                      // the expected text.
                                      t->OldBookRemainderVolume = 18'000'000;
                                      t->OldBookRemainderWeight = 13'500.5f;
                                      t->NewBookRemainderVolume = 17'950'000;
                                      t->NewBookRemainderWeight = 13'462.75f;
                                      r.tanks.push_back(std::move(t));
                                  }),
        Sample<TTankFuelClassChangeRec>("tank fuel class change",
                                        [](TTankFuelClassChangeRec& r) {
                                            r.tn = 1;
                                            r.pc = 95;
                                            // Zero on one side and 5 on the other, so the text
                                            // shows how a zero class is rendered next to a nonzero
                                            // one. Zero must therefore not be dropped as a value
                                            // that was left unset.
                                            r.ofc = 0;
                                            r.nfc = 5;
                                        }),
        Sample<TTankStateChangedRec>("tank state change",
                                     [](TTankStateChangedRec& r) {
                                         r.tn = 1;
                                         r.ts = 4;
                                         r.ws = 1;
                                     }),
        Sample<TValveStateChangedRec>("valve state change",
                                      [](TValveStateChangedRec& r) {
                                          r.vn = 3;
                                          r.vs = 5;
                                          r.ws = 2;
                                      }),
    };
}

// Shift openings and closings, the state of a running shift, and the shop and workstation
// variants, compared with golden/shift_records.txt. The first three samples hold nested product,
// tank and pump entries; one entry of each kind is enough to pin its layout. Numbers of the
// opening sample return in the closing one, so edit the two together.
std::vector<TSample> ShiftSamples()
{
    using namespace data;
    using namespace samples;
    return {
        Sample<TRelayStartRec>("shift opening",
                               [](TRelayStartRec& r) {
                                   // The shift number pair 310 and 12 is repeated by the closing
                                   // and the state sample, whereas the shop samples use 311 and
                                   // 13.
                                   r.rid = 310;
                                   r.rn = 12;
                                   r.op1 = 5;
                                   r.op3 = 7;
                                   r.icr = Money(5000);
                                   // Kept as text because of the leading zeros; as a number it
                                   // would print as 106708.
                                   r.esn = "00106708";
                                   auto p = std::make_unique<TProdStartRec>(r);
                                   p->productCode = 95;
                                   p->prc = Money(57.1);
                                   r.products.push_back(std::move(p));
                                   // Tank and pump entries refer to the product by its number, 95,
                                   // and not by a pointer to the product entry above. The three
                                   // entries agree on that number by hand, so changing it in one
                                   // place leaves the others behind.
                                   auto t = std::make_unique<TTankStartRec>(r);
                                   t->tankNo = 1;
                                   t->productCode = 95;
                                   t->fc = 5;
                                   // The level, volume, water level, density and temperature here
                                   // equal those of the reading that Lm attaches below. The entry
                                   // and its reading hold them separately, and changing Lm does
                                   // not change these lines.
                                   t->ilv = 1523;
                                   t->irm = 18'450'300;
                                   t->initialWaterLevel = 12;
                                   t->initialDensity = 0.7512;
                                   t->initialTemperature = 14.5;
                                   // With the density above the weight follows: 18400 litres x
                                   // 0.7512 is 13822.08, the value in ibw. The volumes in irm, ibr
                                   // and inv are three different numbers, so each shows in the
                                   // text which field it came from.
                                   t->ibr = 18'400'000;
                                   t->ibw = 13'822.08;
                                   t->inv = 18'390'000;
                                   t->inw = 13'814.5;
                                   t->rrm = 500'000;
                                   // The shift record is passed as the owner although the reading
                                   // is stored in the tank entry. Lm needs a TDataRec, and r is
                                   // the one at hand that outlives the local pointer t, which is
                                   // emptied by the move on the next line.
                                   t->lmData = Lm(r);
                                   r.tanks.push_back(std::move(t));
                                   auto pu = std::make_unique<TPumpStartRelRec>(r);
                                   pu->pumpNo = 2;
                                   pu->tankNo = 1;
                                   pu->productCode = 95;
                                   pu->sn = 1;
                                   // The closing sample starts from this same value, so its pump's
                                   // throughput can be worked out from the two samples. The -1
                                   // below matches the special case among the pump counter
                                   // entries, here combined with a nonzero hwcc.
                                   pu->ict = 1'234'567'890;
                                   pu->hwc = -1;
                                   pu->hwcc = 2'000;
                                   r.pumps.push_back(std::move(pu));
                               }),
        Sample<TRelayEndRec>("shift closing",
                             [](TRelayEndRec& r) {
                                 r.rid = 310;
                                 r.rn = 12;
                                 r.op1 = 5;
                                 // The till figures are consistent: 5000 + 84250.5 + 300 - 70000 -
                                 // 1000 - 1200 = 17350.5, which is icr, cash and cinc less ctb,
                                 // icl and ccs, and the result is stored in fcr. Nothing in this
                                 // filler derives it, so a change to one amount calls for a change
                                 // to fcr as well.
                                 r.icr = Money(5000);
                                 r.ccs = Money(1200);
                                 r.cash = Money(84'250.5);
                                 r.cinc = Money(300);
                                 r.ctb = Money(70'000);
                                 r.icl = Money(1000);
                                 r.fcr = Money(17'350.5);
                                 r.zrs = Money(84'250.5);
                                 r.esn = "00106708";
                                 r.zrn = 88;
                                 // The half minute is deliberate data for the text: the other
                                 // times in these samples fall on whole minutes, so this is the
                                 // one that shows whether seconds are printed.
                                 r.zrd = rtl::EncodeDateTime(2026, 12, 18, 21, 0, 30, 0);
                                 auto p = std::make_unique<TProdEndRec>(r);
                                 p->productCode = 95;
                                 p->prc = Money(57.1);
                                 p->inp = 10'000'000;
                                 p->output.sum = Money(84'250.5);
                                 p->output.volume = 1'475'490;
                                 p->output.cashless = 20'000;
                                 // Follows from the opening sample: 18'450'300 + 10'000'000 -
                                 // 1'475'490 = 26'974'810. The tank entry below repeats the same
                                 // erm, since it is the one tank with this product, and its brm
                                 // and frm are set to other numbers to keep the three apart.
                                 p->erm = 26'974'810;
                                 r.products.push_back(std::move(p));
                                 auto t = std::make_unique<TTankEndRec>(r);
                                 t->tankNo = 1;
                                 t->productCode = 95;
                                 t->inp = 10'000'000;
                                 t->output.sum = Money(84'250.5);
                                 t->output.volume = 1'475'490;
                                 t->output.cashless = 20'000;
                                 // A plain fractional number between fields held in thousandths:
                                 // 1480.25 here against output.volume 1'475'490, which is 1475.49.
                                 // The two are near in size once scaled but not equal, so a mix-up
                                 // remains visible.
                                 t->nrvol = 1480.25;
                                 t->erm = 26'974'810;
                                 t->brm = 26'970'000;
                                 t->fbw = 20'227.5;
                                 t->flv = 2400;
                                 t->frm = 26'900'000;
                                 t->fwl = 10;
                                 t->fdn = 0.7509;
                                 t->adn = 0.7511;
                                 t->wad = 0.751;
                                 t->amd = 0.7508;
                                 t->rme = 0.25;
                                 t->pplvol = 35;
                                 r.tanks.push_back(std::move(t));
                                 auto pu = std::make_unique<TPumpEndRec>(r);
                                 pu->pumpNo = 2;
                                 pu->tankNo = 1;
                                 pu->productCode = 95;
                                 pu->sn = 0;
                                 pu->ict = 1'234'567'890;
                                 // The counter moved by 1'236'063'380 - 1'234'567'890 = 1'495'490,
                                 // which is output.volume 1'475'490 plus output.cashless 20'000.
                                 // Change the final counter along with either of those, or the
                                 // example stops adding up.
                                 pu->fct = 1'236'063'380;
                                 pu->output.sum = Money(84'250.5);
                                 pu->output.volume = 1'475'490;
                                 pu->output.cashless = 20'000;
                                 pu->ovf = 150;
                                 // The money value of ovf: 0.15 litre x 57.1 is 8.565, stored as
                                 // 8.57. As ovf and ovcst are separate fields, the rounded amount
                                 // is given here and does not come from the rendering.
                                 pu->ovcst = Money(8.57);
                                 pu->mout = 10'000;
                                 // Again two parts of a whole: 1'236'063'000 plus hwcc 380 gives
                                 // fct. This is the matching case with real values, where the
                                 // opening sample had -1 in hwc.
                                 pu->hwc = 1'236'063'000;
                                 pu->hwcc = 380;
                                 r.pumps.push_back(std::move(pu));
                             }),
        Sample<TRudStateRec>("station state of an open shift",
                             [](TRudStateRec& r) {
                                 // A state record can be written with or without shift data, and
                                 // this sample pins the form with it: the flag is set together
                                 // with the shift numbers, the start time and the entries below.
                                 // The form without that data has no sample in this list.
                                 r.hasRelayData = true;
                                 r.rip = true;
                                 r.rid = 310;
                                 r.rn = 12;
                                 r.op1 = 5;
                                 r.stm = rtl::EncodeDateTime(2026, 12, 18, 8, 0, 0, 0);
                                 r.ccsum = Money(42'000);
                                 auto p = std::make_unique<TProdStatRec>(r);
                                 p->productCode = 92;
                                 p->prc = Money(52.5);
                                 p->output.sum = Money(42'000);
                                 // 800 litres at 52.5 make 42000, the sum in the product, tank and
                                 // pump entries and in ccsum. With one pump, one tank and one
                                 // product the totals coincide, so this sample checks layout and
                                 // formatting and not how totals are formed.
                                 p->output.volume = 800'000;
                                 p->erm = 9'200'000;
                                 r.products.push_back(std::move(p));
                                 auto t = std::make_unique<TTankStatRec>(r);
                                 t->tankNo = 2;
                                 t->productCode = 92;
                                 t->fc = 0;
                                 t->erm = 9'200'000;
                                 t->output.sum = Money(42'000);
                                 t->output.volume = 800'000;
                                 t->rrm = 100'000;
                                 r.tanks.push_back(std::move(t));
                                 auto pu = std::make_unique<TPumpStatRec>(r);
                                 pu->pumpNo = 3;
                                 pu->tankNo = 2;
                                 pu->productCode = 92;
                                 pu->sn = 2;
                                 pu->ict = 500'000'000;
                                 pu->output.sum = Money(42'000);
                                 pu->output.volume = 800'000;
                                 r.pumps.push_back(std::move(pu));
                             }),
        Sample<TShopRelayStartRec>("shop shift opening",
                                   [](TShopRelayStartRec& r) {
                                       r.rid = 311;
                                       r.rn = 13;
                                       r.op1 = 6;
                                       // The shop opening carries no entries and four plain
                                       // values, so it shows the header of a shift text by itself.
                                       r.icr = Money(1000);
                                   }),
        Sample<TShopRelayEndRec>("shop shift closing",
                                 [](TShopRelayEndRec& r) {
                                     r.rid = 311;
                                     r.rn = 13;
                                     r.op1 = 6;
                                     r.op2 = 8;
                                     r.icr = Money(1000);
                                     r.cash = Money(5400);
                                     // A negative amount in place of a total; the closing of the
                                     // fuel shift has a real one, 84250.5, in the same field. Keep
                                     // the -1 here, since it is the one sample in this list with a
                                     // negative amount of money.
                                     r.zrs = Money(-1);
                                     r.cinc = Money(100);
                                     r.ctb = Money(5000);
                                     r.fcr = Money(500);
                                 }),
        Sample<TAuxRelayStartRec>("workstation shift opening",
                                  [](TAuxRelayStartRec& r) {
                                      // Assigned as a plain number, whereas the closing record
                                      // below takes the same 250.5 through Money. The two
                                      // workstation records do not share the type of this field.
                                      r.icr = 250.5;
                                      r.esn = "00106709";
                                  }),
        Sample<TAuxRelayEndRec>("workstation shift closing",
                                [](TAuxRelayEndRec& r) {
                                    r.icr = Money(250.5);
                                    r.ccs = Money(150);
                                    r.cash = Money(3000);
                                    r.cinc = Money(10);
                                    r.ctb = Money(2000);
                                    r.icl = Money(5);
                                    // Here the amounts give 250.5 + 3000 + 10 - 2000 - 5 = 1255.5,
                                    // with ccs 150 left out of the sum. The field is a stored
                                    // literal, so it must be edited by hand when one of those
                                    // amounts changes.
                                    r.fcr = Money(1255.5);
                                    // A plain number in this record; the closing of the fuel shift
                                    // assigns zrs through Money. The value equals cash above, so
                                    // exchanging the two fields would not show in the figures
                                    // themselves.
                                    r.zrs = 3000;
                                    r.esn = "00106709";
                                    r.zrn = 4;
                                    r.zrd = rtl::EncodeDateTime(2026, 12, 18, 21, 5, 0, 0);
                                }),
    };
}

// Program events, cash collection, the fiscal register and service records, compared with
// golden/service_records.txt. The program exception sample has a lone line feed in its message:
// the test turns CR LF into LF before comparing, so the golden text cannot tell which of the two
// stood in the printed text.
std::vector<TSample> ServiceSamples()
{
    using namespace data;
    using namespace samples;
    return {
        Sample<TProgStartRec>("program start in operator mode", [](TProgStartRec& r) { r.startKind = 1; }),
        Sample<TProgQuitRec>("program exit with an identification key",
                             [](TProgQuitRec& r) { r.quitValue = 0x0100000ABCDEF012LL; }),
        Sample<TDataImportRec>("data package",
                               [](TDataImportRec& r) {
                                   r.dsid = 1234;
                                   r.dssz = 56789;
                                   // Two numbers packed into one, 2 in the upper part and 7 in the
                                   // lower 16 bits, 131079 in decimal. Distinct halves let the
                                   // text show whether they were taken apart in the right order.
                                   r.dsvr = (2 << 16) | 7;
                               }),
        Sample<TDataLossageRec>("data loss", [](TDataLossageRec& r) { r.lt = 5; }),
        Sample<TCriticalDataLossageRec>("critical data loss", [](TCriticalDataLossageRec& r) { r.lt = 8 | 32; }),
        Sample<TCollectionRec>("collection to the bank",
                               [](TCollectionRec& r) {
                                   r.isint = false;
                                   r.sum = Money(70'000);
                                   r.bagNumber = "А-17";
                               }),
        Sample<TApplicationExceptionRec>("program exception",
                                         [](TApplicationExceptionRec& r) { r.msg = "Ошибка записи\nфайл занят"; }),
        Sample<TApplicationInfoRec>("information message", [](TApplicationInfoRec& r) { r.msg = "Смена открыта"; }),
        Sample<TConfigEntryRec>("configurator entry",
                                [](TConfigEntryRec& r) { r.dt = rtl::EncodeDateTime(2026, 12, 18, 7, 30, 0, 0); }),
        Sample<TEcrCorrectionRec>("register correction",
                                  [](TEcrCorrectionRec& r) {
                                      r.sum = Money(-150);
                                      r.sec = 2;
                                      r.bycash = true;
                                  }),
        Sample<TPaymentRec>("cash deposit", [](TPaymentRec& r) { r.sum = Money(300); }),
        Sample<TEcrRegistersRec>("register totals",
                                 [](TEcrRegistersRec& r) {
                                     // Entries are filled by position, the section number first
                                     // and the amount second, so the order of the members in the
                                     // entry type matters here. The numbers -1, 0 and 3 cover a
                                     // negative, a zero and an ordinary section, and the text may
                                     // treat them differently.
                                     r.sections.push_back({-1, Money(84'250.5)});
                                     r.sections.push_back({0, Money(17'350.5)});
                                     r.sections.push_back({3, Money(1200)});
                                 }),
        Sample<TReportImageRec>("shift report image",
                                [](TReportImageRec& r) {
                                    r.rt = 1;
                                    r.rif = 1;
                                    // Ten bytes are written, without the terminating zero of the
                                    // literal. The length is passed separately, so a longer
                                    // literal needs a new count, and a count above eleven would
                                    // read past its end.
                                    r.image.WriteBuffer("0123456789", 10);
                                }),
        Sample<TPowerStateChangeRec>("power state change",
                                     [](TPowerStateChangeRec& r) {
                                         r.ops = 2;
                                         r.nps = 3;
                                     }),
        Sample<TIDEntryRec>("staff identifier",
                            [](TIDEntryRec& r) {
                                // The decimal form of 0x0123456789ABCDEF, a value in which no two
                                // hex digits repeat. If the text shows the number in hex, a lost
                                // or exchanged digit is easy to see. The station transfer sample
                                // uses the same number, written in hex.
                                r.id = 81985529216486895LL;
                                r.pid = 5;
                            }),
        Sample<TTimeChangeRec>("clock change",
                               [](TTimeChangeRec& r) {
                                   // The two moments are two minutes apart, 14:05 and 14:07 on the
                                   // same day, so a text that exchanged them would read as a step
                                   // back.
                                   r.ot = rtl::EncodeDateTime(2026, 12, 18, 14, 5, 0, 0);
                                   r.nt = rtl::EncodeDateTime(2026, 12, 18, 14, 7, 0, 0);
                                   r.reason = "синхронизация";
                               }),
        Sample<TWorkTableRec>("staff working time",
                              [](TWorkTableRec& r) {
                                  // Filled by position with two values per entry, like the
                                  // register sections. One value is above 60 and the other below,
                                  // and neither is round, so a conversion in the text would have
                                  // both a carry and a remainder to show.
                                  r.entries.push_back({5, 725});
                                  r.entries.push_back({6, 45});
                              }),
        Sample<TAuditLogMessageRec>("security warning",
                                    [](TAuditLogMessageRec& r) {
                                        r.mt = 1;
                                        r.msg = "Неверный пароль";
                                    }),
        Sample<TDocReceivedRec>("document received", [](TDocReceivedRec& r) { r.did = 1'000'000'000'123LL; }),
        Sample<TEcrOperationRec>("register sale paid with change",
                                 [](TEcrOperationRec& r) {
                                     // The value of oper decides which of the many fields of this
                                     // record matter. Three samples share the type with oper 1, 3
                                     // and 9, filling the single-ware fields, wareList, and sum
                                     // with bag respectively. A type counts as covered with a
                                     // single sample, so losing one of these would not fail the
                                     // coverage test.
                                     r.oper = 1;
                                     r.opresult = 2;
                                     r.sn = "00106708";
                                     r.heldText = "9999078900001234";
                                     r.heldInt = 4711;
                                     r.sect = 1;
                                     r.fp = 2;
                                     r.prodcode = 95;
                                     r.an = -1;
                                     r.wn = "АИ-95";
                                     // Prices and quantities are plain numbers in this record:
                                     // wqty 20 means twenty units, not twenty thousandths. 57.1 x
                                     // 20 is 1142 before disc, which is less than the paidsum of
                                     // 1200, and that makes it the sale with change named above.
                                     r.warepr = 57.1;
                                     r.disc = 1.5;
                                     r.wqty = 20;
                                     r.paidsum = 1200;
                                     r.havevat = true;
                                     r.vat = 20;
                                     r.chclose = 1;
                                     r.taxst = 1;
                                     r.paySubject = 1;
                                     r.payMethod = 4;
                                     r.selleragtattr = 0;
                                 }),
        Sample<TEcrOperationRec>("register multi-item sale",
                                 [](TEcrOperationRec& r) {
                                     r.oper = 3;
                                     r.opresult = 2;
                                     r.sn = "00106708";
                                     r.paidsum = 200;
                                     r.chclose = 1;
                                     r.taxst = 0;
                                     // List items are plain values and push_back copies them, so
                                     // fill an item completely before adding it; later changes to
                                     // the local variable do not reach the list. Fields that are
                                     // not assigned here, such as markingCode, print whatever the
                                     // item type starts with.
                                     TWareListForEcr a;
                                     a.code = 1001;
                                     a.name = "Вода";
                                     a.unitname = "шт";
                                     // Before pricedsc the two items come to 45 x 2 + 100 x 1 =
                                     // 190, below the paidsum of 200. The first item has a
                                     // positive pricedsc and the second a negative one, so both
                                     // signs are covered in one text.
                                     a.price = 45;
                                     a.pricedsc = 5;
                                     a.qty = 2;
                                     a.sect = 2;
                                     a.waretype = 0;
                                     a.havevat = true;
                                     a.vat = 20;
                                     r.wareList.push_back(a);
                                     TWareListForEcr b;
                                     b.code = 1002;
                                     b.name = "Кофе";
                                     b.unitname = "шт";
                                     b.price = 100;
                                     b.pricedsc = -10;
                                     b.qty = 1;
                                     b.sect = 2;
                                     // The second item differs from the first in its waretype and
                                     // adds ibname, markingCode, tag2106Value and the two pay
                                     // fields. Having a bare and a full item side by side pins
                                     // both forms, including how an item looks when those are
                                     // absent.
                                     b.waretype = 7;
                                     b.ibname = "акция";
                                     b.markingCode = "010460";
                                     b.tag2106Value = 1;
                                     b.paySubject = 1;
                                     b.payMethod = 4;
                                     r.wareList.push_back(b);
                                 }),
        Sample<TEcrOperationRec>("register cash withdrawal",
                                 [](TEcrOperationRec& r) {
                                     r.oper = 9;
                                     r.opresult = 6;
                                     r.sn = "00106708";
                                     // The amount and the bag are those of the bank collection
                                     // sample above, but the sum is a plain number here while
                                     // TCollectionRec takes Money.
                                     r.sum = 70'000;
                                     r.bag = "А-17";
                                 }),
        Sample<TFuelAdvanceOperationRec>("fuel advance changed",
                                         [](TFuelAdvanceOperationRec& r) {
                                             r.kind = 1;
                                             r.identifier = "ADV-77";
                                             r.created = rtl::EncodeDateTime(2026, 12, 17, 10, 0, 0, 0);
                                             r.reason = 2;
                                             // The three amounts belong together: 500 - 200 = 300,
                                             // with amount carrying the minus sign. The remaining
                                             // value is stored and not derived, so keep the sum
                                             // right when editing.
                                             r.initialAmount = 500;
                                             r.remainingAmount = 300;
                                             r.amount = -200;
                                             r.expires = rtl::EncodeDateTime(2026, 12, 24, 10, 0, 0, 0);
                                         }),
    };
}

// Accounts, discount cards, bonuses and the self-service terminal, compared with
// golden/card_records.txt. Short field names recur across these records with different types and
// scales, so take the literal's form from the same record type and not from a neighbour.
std::vector<TSample> CardSamples()
{
    using namespace data;
    using namespace samples;
    return {
        Sample<TAccountDebitRec>("account debit of fuel from the universal purse",
                                 [](TAccountDebitRec& r) {
                                     r.an = 77;
                                     r.cc = 9;
                                     r.wb = "ПЛ-12";
                                     r.ec = 12;
                                     r.cgn = 345;
                                     // Written in hex with letter digits: 0xAB is 171 in decimal,
                                     // so the expected text shows at once which base the printer
                                     // uses. The bonus card sample does the same with 0xABCDEF, or
                                     // 11259375.
                                     r.cid = 0xAB;
                                     r.pc = 95;
                                     r.pn = 2;
                                     r.tn = 1;
                                     r.prc = Money(57.1);
                                     // In thousandths: 20 litres x 57.1 gives cst 1142. The
                                     // discount of 1.5 set below is not taken off in that figure;
                                     // with it the amount would be 55.6 x 20 = 1112.
                                     r.qty = 20'000;
                                     r.cst = Money(1142);
                                     r.dt = kDiscountAmount;
                                     r.dv = 1.5;
                                     r.ar = 25'500'500;
                                     // Zero is the universal purse of the sample's name. The other
                                     // purse samples use negative codes, -255 in the next one and
                                     // -95 in the credit, so the three cover different purse
                                     // names.
                                     r.purseCode = 0;
                                     r.dayLimitExcess = 2.5;
                                 }),
        Sample<TCardUnreturnedRestRec>(
            "unreturned card rest with wares",
            [](TCardUnreturnedRestRec& r) {
                r.an = 78;
                r.cc = -2;
                r.cst = Money(90);
                r.ar = 1000;
                r.purseCode = -255;
                // The ware is initialised by position, so a member inserted into TAccountWare
                // ahead of the last one would shift the values silently wherever the types allow
                // it. The visible figures agree with the card: price 45 x quantity 2 is the 90 in
                // cst.
                auto w = std::make_unique<TAccountWareRec>(r, TAccountWare{1001, "Вода", 0, 45, 2, 0, 0, 0});
                r.wares.push_back(std::move(w));
            }),
        Sample<TAccountCreditRec>("account credit to a money purse",
                                  [](TAccountCreditRec& r) {
                                      r.an = 77;
                                      // The product number 95 with its sign reversed; by the
                                      // sample's name this is a money purse. The sum is therefore
                                      // money, 2000, and no litres appear in the record's fields
                                      // here.
                                      r.pcc = -95;
                                      r.sum = Money(2000);
                                      r.ar = 25'500'500;
                                      r.daid = -1;
                                  }),
        Sample<TCardFromStopListInsertedRec>("stop-listed card", [](TCardFromStopListInsertedRec& r) { r.cn = 345; }),
        Sample<TAccountAdditionRec>("account top-up in litres",
                                    [](TAccountAdditionRec& r) {
                                        r.an = 77;
                                        r.daid = 3;
                                        r.pc = 92;
                                        r.prc = Money(52.5);
                                        // Whole litres, 40, and not thousandths as in qty of the
                                        // debit sample. With 40'000 here the text would speak of
                                        // forty thousand litres.
                                        r.aqty = 40;
                                        r.ar = 10'000;
                                    }),
        Sample<TReturnCardRec>("card return",
                               [](TReturnCardRec& r) {
                                   r.cn = 345;
                                   r.an = 77;
                                   r.sum = Money(150);
                               }),
        Sample<TCouponUsedRec>("coupon used",
                               [](TCouponUsedRec& r) {
                                   r.sid = 4;
                                   r.cn = 123456;
                               }),
        Sample<TCardCreditRec>("card credit",
                               [](TCardCreditRec& r) {
                                   r.card = "0012-000345";
                                   r.sum = Money(500);
                               }),
        Sample<TAccountBonusChargeRec>("account bonus write-off",
                                       [](TAccountBonusChargeRec& r) {
                                           r.an = 77;
                                           r.cid = 1;
                                           // Negative for the write-off; the card bonus sample
                                           // below has +50 with the same 100, 300 and 1000 in its
                                           // other bonus fields. The pair shows whether the sign
                                           // changes the wording or just the number.
                                           r.bn = -50;
                                           r.lmb = 100;
                                           r.tmb = 300;
                                           r.tb = 1000;
                                           r.sid = 0;
                                       }),
        Sample<TDiscountCalculatedRec>("discount calculated",
                                       [](TDiscountCalculatedRec& r) {
                                           r.emc = 12;
                                           r.cn = 345;
                                           r.dt = kDiscountPercent;
                                           r.dv = 3;
                                       }),
        Sample<TCardBonusChargeRec>("card bonus charge on payment",
                                    [](TCardBonusChargeRec& r) {
                                        r.an = 77;
                                        r.bcr = 1;
                                        r.bn = 50;
                                        r.lmb = 100;
                                        r.tmb = 300;
                                        r.tb = 1000;
                                        r.rid = 0;
                                    }),
        Sample<TCardOperationRec>("card debit with a partial delivery",
                                  [](TCardOperationRec& r) {
                                      // The operation value selects the debit, and the fields
                                      // below describe it twice, as ordered and as delivered. The
                                      // ordered and delivered values differ throughout, so
                                      // printing one for the other cannot go unnoticed.
                                      r.op = 2;
                                      r.ctyp = 1;
                                      r.cno = "7000-123";
                                      r.tran = 501;
                                      r.sn = 2;
                                      r.productCode = 95;
                                      // Both sums use the discounted price: 18 x 55 = 990
                                      // delivered and 20 x 55 = 1100 ordered. The fixed price
                                      // discount sets dv to the same 55, while price keeps 57.1,
                                      // so changing the discount means changing discountedPrice
                                      // and both sums too.
                                      r.qty = 18'000;
                                      r.orderedQty = 20'000;
                                      r.price = Money(57.1);
                                      r.discountedPrice = Money(55);
                                      r.sum = Money(990);
                                      r.orderedSum = Money(1100);
                                      r.dt = kDiscountFixedPrice;
                                      r.dv = 55;
                                      r.sbcn = "4276";
                                      r.sbrb = 1050;
                                      r.sbab = 25;
                                      r.lnrbg = 11;
                                  }),
        Sample<TSstOrderRec>("self-service order",
                             [](TSstOrderRec& r) {
                                 r.ticket = 9001;
                                 r.pump = 3;
                                 r.prod = 92;
                                 r.pt = 0;
                                 r.card = "K-1";
                                 // Prices and sums are plain numbers in the self-service records,
                                 // but qty remains in thousandths: 20 x 52.5 = 1050. The discount
                                 // of 1 set below is not taken off in summ.
                                 r.price = 52.5;
                                 r.qty = 20'000;
                                 r.summ = 1050;
                                 r.dt = kDiscountAmount;
                                 r.dv = 1;
                                 r.started = true;
                             }),
        Sample<TSstRefundRec>("self-service refund",
                              [](TSstRefundRec& r) {
                                  r.ticket = 9001;
                                  r.qty = 20'000;
                                  r.summ = 1050;
                                  r.sprice = 52.5;
                                  // The part that belongs to the refund calculation: 15 x 52.5 =
                                  // 787.5 against the order's 20 x 52.5 = 1050. The ticket 9001 is
                                  // the one in the order sample, so the two texts can be read side
                                  // by side.
                                  r.sqty = 15'000;
                                  r.ssumm = 787.5;
                              }),
        Sample<TSstOperationDoneRec>("self-service shift opening", [](TSstOperationDoneRec& r) { r.op = 4; }),
        Sample<TSstOperationFailedRec>("self-service operation of its own text failed",
                                       [](TSstOperationFailedRec& r) {
                                           r.op = 1;
                                           // A descriptive text here, whereas the fiscal register
                                           // records put a string of digits into a field of the
                                           // same name and TCardOperationRec a small number. By
                                           // the sample's name this text stands for the operation
                                           // itself, so it has to be set along with op.
                                           r.sn = "Печать отчета";
                                           r.err = "нет бумаги";
                                       }),
        Sample<TNrBonusCardOperationRec>("own-brand bonus card sale with ware groups",
                                         [](TNrBonusCardOperationRec& r) {
                                             r.ot = 0;
                                             r.dtid = 100;
                                             r.cid = 0xABCDEF;
                                             r.ec = 12;
                                             r.an = 77;
                                             r.cgn = 345;
                                             r.bcsh = true;
                                             r.iw = true;
                                             r.pn = 0;
                                             // A string holding two values with a separator, while
                                             // the same name takes a number in most of the fuel
                                             // records. Assigning 95 as an integer would not mean
                                             // the same thing here.
                                             r.pc = "1;2";
                                             r.pr = Money(45);
                                             r.qty = 2;
                                             r.sum = Money(90);
                                             r.dt = kDiscountPercent;
                                             r.dv = 5;
                                             r.purc = 0;
                                             r.purt = 0;
                                             // The four bonus figures are 9, 10, 20 and 30, all
                                             // different, so each can be recognised in the text
                                             // and an exchanged pair would fail the comparison.
                                             r.ab = 9;
                                             r.pmb = 10;
                                             r.cmb = 20;
                                             r.tb = 30;
                                             // Stored as one piece of text, with commas and a
                                             // colon that are part of the data. It ends in 1001
                                             // and 1002, the ware codes used by other samples.
                                             // Keep the punctuation when changing the numbers,
                                             // since the printer receives the string as it stands.
                                             r.bawgbsid = "4,9,9000:1001,1002";
                                             r.bssi = 2;
                                         }),
    };
}

// Ware sales, stock documents, revaluations, kits and the catalogue directories, compared with
// golden/shop_records.txt. Documents are recorded as separate begin, item and end records, and
// each is printed here without its companions, so no sample relies on another having been printed
// first. Ware 1001 and kit 2001 recur throughout to make the texts easy to relate.
std::vector<TSample> ShopSamples()
{
    using namespace data;
    using namespace samples;
    return {
        Sample<TWareSellRec>("ware sale below the catalogue price, part of a kit",
                             [](TWareSellRec& r) {
                                 r.wc = 1001;
                                 r.qty = 2;
                                 // A plain number, as are sprc and op in this record; the price
                                 // change sample further down uses Money for its two prices. The
                                 // op of 50 is above this 45 and gives the case in the sample's
                                 // name, while the return sample has 45 in both.
                                 r.prc = 45;
                                 r.sprc = 30.5;
                                 r.op = 50;
                                 r.pid = 0;
                                 r.more = "<cn>123</cn>";
                                 // Set together with oq, the value on the next line. A printer
                                 // that looks at the flag needs it true to show the 10, so
                                 // removing this line could change more than one part of the text.
                                 r.oqk = true;
                                 r.oq = 10;
                                 r.bc = 2001;
                                 r.bcn = "B-1";
                                 r.bsi = 3;
                                 r.lcn = "L-9";
                                 r.lctpid = 2;
                             }),
        Sample<TWareRetRec>("ware return",
                            [](TWareRetRec& r) {
                                r.reserved = 2;  // the section, printed after the cost price
                                r.wc = 1001;
                                r.qty = 1;
                                r.prc = 45;
                                r.sprc = 30.5;
                                r.op = 45;
                                // The same value as paymentType in the card output sample of the
                                // pump family, so one large payment code is rendered from two
                                // record types. The sale sample above has 0 in this field.
                                r.pid = 0x50000002;
                                r.pst = 0x1000001;
                            }),
        Sample<TBeginWareInOutRec>("transfer to another station",
                                   [](TBeginWareInOutRec& r) {
                                       r.idocKind = 5;
                                       r.osc = 3;
                                       r.doc = "П-15";
                                       // All 64 bits matter here: the digits differ from one
                                       // another, so a truncated or reordered identifier is
                                       // visible in the text. The other documents use short ones
                                       // such as 0x42, which show how the small values are padded
                                       // or printed.
                                       r.did = 0x0123456789ABCDEFLL;
                                       r.isinc = false;
                                   }),
        Sample<TBeginWareInOutRec>("stock count correction",
                                   [](TBeginWareInOutRec& r) {
                                       // This flag separates the correction from the transfer
                                       // above, which is a record of the same type and leaves it
                                       // at its initial value. The correction also fills sdid and
                                       // reason, so the two samples together pin both forms of one
                                       // record.
                                       r.ischg = true;
                                       r.idocKind = 1;
                                       r.doc = "И-2";
                                       r.did = 0x42;
                                       r.isinc = true;
                                       r.sdid = 0x41;
                                       r.reason = "пересчет";
                                   }),
        Sample<TWareInOutRec>("ware document item",
                              [](TWareInOutRec& r) {
                                  r.wc = 1001;
                                  r.isinc = true;
                                  r.orm = 10.5;
                                  r.qty = 24;
                              }),
        Sample<TWareRemainderCorrectionRec>("remainder correction",
                                            [](TWareRemainderCorrectionRec& r) {
                                                r.wc = 1001;
                                                r.orm = 10;
                                                // Three decimals are needed to show 9.125 in full,
                                                // and the value is exact in binary, so the text
                                                // reveals the number of decimals without any doubt
                                                // about rounding. The change against orm is -0.875.
                                                r.nrm = 9.125;
                                            }),
        Sample<TWarePriceChangeRec>("ware price change",
                                    [](TWarePriceChangeRec& r) {
                                        r.wc = 1001;
                                        r.oprc = Money(45);
                                        r.nprc = Money(47.5);
                                        r.qty = 33;
                                    }),
        Sample<TEndWareSellOrRetRec>("sale ended with a bank card",
                                     [](TEndWareSellOrRetRec& r) {
                                         r.isret = false;
                                         r.cst = Money(90);
                                         // The sample is named for a bank card although the value
                                         // is 0, so the assignment is part of the case and not a
                                         // leftover: a zero here has to stay distinct from a field
                                         // that was never set. The total of 90 equals the 2 x 45
                                         // of the sale sample.
                                         r.sbctid = 0;
                                     }),
        Sample<TNewBarCodeRec>("barcode added",
                               [](TNewBarCodeRec& r) {
                                   r.wc = 1001;
                                   // Thirteen digits kept as text. Note that bc is a number, 2001,
                                   // in the sale and kit records, so the name alone does not tell
                                   // the type.
                                   r.bc = "4600000000017";
                                   r.qty = 6;
                               }),
        Sample<TBeginExternalWareInOutRec>("receipt from a provider",
                                           [](TBeginExternalWareInOutRec& r) {
                                               r.isinc = true;
                                               r.osc = 7;
                                               r.doc = "Н-88";
                                               // The deletion and the reversal samples below use
                                               // the same 0x77, which is 119 in decimal, so the
                                               // three texts speak of one document and must show
                                               // its identifier in the same way.
                                               r.did = 0x77;
                                               r.ndsround = true;
                                           }),
        Sample<TExternalWareInOutRec>("external document item moved",
                                      [](TExternalWareInOutRec& r) {
                                          r.wc = 1002;
                                          r.isinc = false;
                                          r.orm = 3;
                                          r.qty = 1.5;
                                      }),
        Sample<TDeleteWareInOutRec>("ware document deleted", [](TDeleteWareInOutRec& r) { r.did = 0x77; }),
        Sample<TWareChangeRec>("ware changed",
                               [](TWareChangeRec& r) {
                                   r.add = true;
                                   r.wc = 1001;
                                   r.wn = "Вода 0,5";
                                   r.gc = 10;
                                   r.uc = 1;
                                   r.nds = 20;
                                   r.np = 0;
                                   r.agc = 4;
                                   r.mc = 5;
                                   r.awtc = 0;
                                   r.av = 0.5;
                                   // The country sample below has 643 as its id, so the ware and
                                   // the directory entry fit together. The link is by value alone,
                                   // and each text is printed from its own record.
                                   r.oi = 643;
                                   r.isd = 0;
                                   r.won = 0.25;
                               }),
        Sample<TWareUnitChangeRec>("unit changed",
                                   [](TWareUnitChangeRec& r) {
                                       r.uc = 2;
                                       r.un = "кг";
                                       r.ud = "килограмм";
                                   }),
        Sample<TWareGroupChangeRec>("ware group added",
                                    [](TWareGroupChangeRec& r) {
                                        r.add = true;
                                        r.gc = 10;
                                        r.pgc = 1;
                                        r.gn = "Напитки";
                                        r.ascp = 2;
                                        r.reservedByte = 1;
                                    }),
        Sample<TDeleteItemRec>("configuration item deleted",
                               [](TDeleteItemRec& r) {
                                   r.it = 22;
                                   r.ic = 5;
                               }),
        Sample<TProviderChangeRec>("provider changed",
                                   [](TProviderChangeRec& r) {
                                       r.pcd = 7;
                                       // The quotation marks inside the name check that the text
                                       // passes them through unharmed, whether or not the printer
                                       // puts quotes of its own around names. The contractor
                                       // sample has the same full name, and its id 70 is the cid
                                       // given here.
                                       r.pnm = "ООО \"Нефть\"";
                                       r.isfp = true;
                                       r.cid = 70;
                                   }),
        Sample<TBarcodeDeletedRec>("barcode deleted",
                                   [](TBarcodeDeletedRec& r) {
                                       r.wc = 1001;
                                       r.bc = "4600000000017";
                                   }),
        Sample<TWarePropDictChangeRec>("property dictionary entry",
                                       [](TWarePropDictChangeRec& r) {
                                           r.add = true;
                                           // The two property samples that follow use 3 for the
                                           // same entry. They carry the number and not the name,
                                           // so their texts cannot take the name from this record.
                                           r.propc = 3;
                                           r.propn = "Цвет";
                                       }),
        Sample<TNewWarePropRec>("ware property set",
                                [](TNewWarePropRec& r) {
                                    r.wc = 1001;
                                    r.pc = 3;
                                    r.value = "синий";
                                }),
        Sample<TWarePropDeletedRec>("ware property deleted",
                                    [](TWarePropDeletedRec& r) {
                                        r.wc = 1001;
                                        r.pc = 3;
                                    }),
        Sample<TBeginWarePriceChangeRec>("revaluation begun",
                                         [](TBeginWarePriceChangeRec& r) {
                                             r.did = 0x99;
                                             // A date and time in this record, while dt takes a
                                             // discount constant in the card records. The time is
                                             // midnight, which pins whether the text shows
                                             // 00:00:00 or the date by itself.
                                             r.dt = rtl::EncodeDateTime(2026, 12, 19, 0, 0, 0, 0);
                                         }),
        Sample<TEndWarePriceChangeRec>("revaluation ended", [](TEndWarePriceChangeRec& r) { r.did = 0x99; }),
        Sample<TDeleteWarePriceChangeRec>("revaluation deleted", [](TDeleteWarePriceChangeRec& r) { r.did = 0x99; }),
        Sample<TWareProductionBegRec>("kit production begun",
                                      [](TWareProductionBegRec& r) {
                                          // The kit code 2001 is the one the sale sample names as
                                          // its kit. The end record below repeats it, but with
                                          // flag set, and by that sample's name the flag turns
                                          // production into a return, so the begin and end texts
                                          // here describe different cases.
                                          r.wbc = 2001;
                                          r.amn = 2;
                                      }),
        Sample<TWareProductionEndRec>("kit return ended",
                                      [](TWareProductionEndRec& r) {
                                          r.wbc = 2001;
                                          r.flag = true;
                                      }),
        Sample<TNewBundlingItemRec>("kit item added",
                                    [](TNewBundlingItemRec& r) {
                                        r.bc = 2001;
                                        r.wc = 1001;
                                        // Two pieces of ware 1001 per kit. The deletion below
                                        // names just the kit and the ware, so the quantity is the
                                        // one thing that tells the two sets of fields apart.
                                        r.qty = 2;
                                    }),
        Sample<TDeleteBundlingItemRec>("kit item deleted",
                                       [](TDeleteBundlingItemRec& r) {
                                           r.bc = 2001;
                                           r.wc = 1001;
                                       }),
        Sample<TWareCheckPositionCancelRec>("receipt position cancelled",
                                            [](TWareCheckPositionCancelRec& r) {
                                                // Ware, quantity and both prices are those of the
                                                // sale sample, so the text of a cancelled position
                                                // can be compared directly with the text of the sale
                                                // it would undo.
                                                r.wc = 1001;
                                                r.qty = 2;
                                                r.prc = 45;
                                                r.sprc = 30.5;
                                            }),
        Sample<TManufacturerChangeRec>("manufacturer added",
                                       [](TManufacturerChangeRec& r) {
                                           r.ia = true;
                                           r.cid = 5;
                                       }),
        Sample<TContractorChangedRec>("contractor changed",
                                      [](TContractorChangedRec& r) {
                                          // Text fields follow from here on, all of them filled,
                                          // so that a field dropped from the text is noticed. An
                                          // empty one might be left out by the printer without the
                                          // test being able to tell.
                                          r.id = 70;
                                          r.n = "Нефть";
                                          r.fn = "ООО \"Нефть\"";
                                          r.inn = "7700000000";
                                          r.kpp = "770001001";
                                          r.ass = "Москва";
                                          r.pns = "+7 495 000-00-00";
                                          r.ns = "основной";
                                      }),
        Sample<TWareOriginsChangeRec>("country of origin",
                                      [](TWareOriginsChangeRec& r) {
                                          r.id = 643;
                                          r.n = "Россия";
                                          r.fn = "Российская Федерация";
                                      }),
        Sample<TDocReverseRec>("document reversed",
                               [](TDocReverseRec& r) {
                                   r.rev = true;
                                   r.id = 0x77;
                                   // Midnight again, on the day before the revaluation date. Both
                                   // are fixed dates, which keeps the expected text the same on
                                   // every run.
                                   r.rd = rtl::EncodeDateTime(2026, 12, 18, 0, 0, 0, 0);
                               }),
        Sample<TBeginAssembleWareSetInOutRec>("dish preparation begun",
                                              [](TBeginAssembleWareSetInOutRec& r) {
                                                  r.osc = 0;
                                                  r.doc = "Б-1";
                                                  r.did = 0x55;
                                              }),
        Sample<TAssembleWareSetInOutRec>("ware set item",
                                         [](TAssembleWareSetInOutRec& r) {
                                             r.wc = 1001;
                                             // Zero before the movement, set explicitly. The other
                                             // item samples start from 10.5 and 3, so this one
                                             // shows whether a zero is printed or left out.
                                             r.orm = 0;
                                             r.qty = 3;
                                         }),
        Sample<TAltWareGroupChangeRec>("alternative group",
                                       [](TAltWareGroupChangeRec& r) {
                                           // The ware sample above refers to alternative group 4
                                           // in its agc, not to this 8, so the two samples are
                                           // independent. The field add, which the ordinary ware
                                           // group sample sets, is not touched here.
                                           r.gc = 8;
                                           r.gn = "Акции";
                                       }),
    };
}

}  // namespace station::ev::testing
