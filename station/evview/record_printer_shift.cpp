// Renderings of the records that open and close a shift (the station's, the
// shop's and a secondary workstation's) and of the station-state snapshot.
// The forecourt's three records list products, tanks and pumps; each list
// is one table.
#include <cmath>

#include "data/events/event_values.h"
#include "data/events/pump_records.h"
#include "data/events/shift_records.h"
#include "data/events/station_state_records.h"
#include "platform/rtl/format_datetime.h"
#include "station/evview/record_printer.h"
#include "station/evview/table_printer.h"

namespace station::ev {

namespace {

using Items = std::vector<TDescriptorItem>;

// Takes a raw integer count and leaves the scaling to the column format, so the cell is built just
// as Int builds one. The separate name marks which kind of quantity the caller is handing over;
// the kMillilitres or kInteger entry in the header decides how it is shown.
TCellValue Ml(std::int64_t ml) { return TCellValue(ml); }
// Unlike Ml, this converts before the cell is made: the count of thousandths becomes a
// floating-point value, so 12345 goes in as about 12.345. It is paired with kThousandths columns;
// passing such a counter through Ml would put the unscaled integer there instead.
TCellValue Litres(std::int64_t thousandths) { return TCellValue(data::Int64ThousandthsToFloat(thousandths)); }
TCellValue Int(std::int64_t n) { return TCellValue(n); }
TCellValue Num(double x) { return TCellValue(x); }
// Zero and negative sides give a default-built cell, so 2 is shown as 2 while 0 and -1 carry no
// number. The cell must still be added, because AddValue fills a row by position and a skipped
// value would shift the rest of the row to the left. The cast hands over the same 64-bit type that
// Int and Ml use.
TCellValue Side(std::int32_t side) { return side > 0 ? TCellValue(static_cast<std::int64_t>(side)) : TCellValue(); }
// The test is for zero alone, not for the sign as in Side: class 0 gives a default-built cell,
// while any other value, a negative one included, is passed on as a number.
TCellValue FuelClass(std::int32_t fc) { return fc != 0 ? TCellValue(static_cast<std::int64_t>(fc)) : TCellValue(); }

// Accepts a null pointer, so callers can pass the result of get() unchecked. A block that exists
// but has none of the five low flag bits set counts as no data; for example flags 0x20 gives false
// and 0x21 gives true.
bool HasLmData(const data::TLmDataRec* lm) { return lm && (lm->flags & 0x1F) != 0; }

// The "уровнемер" table of the tanks that have level-meter data.
template <class Tank>
void LevelMeterTable(TDsRecordPrinter& printer, const std::vector<std::unique_ptr<Tank>>& tanks, bool checkFinite)
{
    // A first pass over the tanks decides whether there is anything to show, so that a station
    // without level-meter data gets no heading with an empty table under it. Null tanks are
    // tolerated in both passes.
    bool any = false;
    for (const auto& t : tanks) any = any || (t && HasLmData(t->lmData.get()));
    if (!any) return;
    // The header is a flat list of triples: title, alignment, format. The position of a triple is
    // the column index used by the SetCell calls below, so inserting or moving a column means
    // renumbering those calls.
    TTablePrinter table(
        "уровнемер",
        Items{std::string("рез"), TTablePrinter::kCentre, TTablePrinter::kInteger, std::string("уровень"),
              TTablePrinter::kRight, TTablePrinter::kInteger, std::string("объем"), TTablePrinter::kRight,
              TTablePrinter::kMillilitres, std::string("вода"), TTablePrinter::kRight, TTablePrinter::kInteger,
              std::string("темпер."), TTablePrinter::kRight, TTablePrinter::kTemperature, std::string("плотн"),
              TTablePrinter::kRight, TTablePrinter::kDensity},
        printer.Indent());
    for (const auto& t : tanks) {
        // Repeats the test of the first pass for each tank, since one tank with data is enough to
        // start the table. It also guards the dereference of lmData on the next line, which may be
        // null for the other tanks.
        if (!t || !HasLmData(t->lmData.get())) continue;
        const auto& lm = *t->lmData;
        table.AddRow();
        // Cells are set by index here rather than appended, because each measurement may be
        // absent. A tank with a level and a density but nothing else fills cells 0, 1 and 5, and
        // the density still lands under its own heading.
        table.SetCell(0, Int(t->tankNo));
        if (lm.HaveLevel()) table.SetCell(1, Int(lm.level));
        if (lm.HaveVolume()) table.SetCell(2, Ml(lm.volume));
        if (lm.HaveWaterLevel()) table.SetCell(3, Int(lm.waterLevel));
        // With checkFinite set, a NaN or infinite reading leaves the cell unset even though the
        // flag says it is present. Without it the flag alone decides and the value is passed on as
        // stored. The shift-opening record asks for the check; the closing and state records do
        // not.
        if (lm.HaveTemperature() && (!checkFinite || std::isfinite(lm.temperature)))
            table.SetCell(4, Num(lm.temperature));
        if (lm.HaveDensity() && (!checkFinite || std::isfinite(lm.density))) table.SetCell(5, Num(lm.density));
    }
    // Reached only when at least one tank had data, so the printed table has at least one row.
    printer.PrintTable(table);
}

// Shared by the three forecourt records. The shop records write the same two lines themselves,
// because there a number of 0 is printed too, whereas here it drops the second line.
void ShiftNumbers(TDsRecordPrinter& p, std::int32_t rid, std::int32_t rn)
{
    p.WriteFmtLine("код смены: %d", {rid});
    if (rn != 0) p.WriteFmtLine("номер смены: %d", {rn});
}

// An empty serial number writes nothing at all, not even a line break, so callers need no test of
// their own and no blank line appears. Otherwise WriteLine ends the line, and the caller must not
// add a NewLine.
void SerialLine(TDsRecordPrinter& p, const std::string& serial)
{
    if (!serial.empty()) {
        p.Write("Серийный номер ККМ: ");
        p.WriteLine(serial);
    }
}

void ZReportLine(TDsRecordPrinter& p, std::int32_t number, rtl::TDateTime time)
{
    // The number decides for both fields: at zero or below the whole line is left out and the time
    // is not formatted, whatever it holds. With a positive number the time goes through
    // DateTimeText, so both arguments fit one format string.
    if (number > 0)
        p.WriteFmtLine("Номер Z-отчета: %d  Время ККМ Z-отчета: %s", {number, TDsRecordPrinter::DateTimeText(time)});
}

// Puts one labelled amount on a line of its own by following WriteMoney with NewLine. It makes no
// test of the amount, so a caller that wants to hide an absent value has to decide that before the
// call.
void MoneyLine(TDsRecordPrinter& p, std::string_view label, rtl::Currency amount)
{
    p.WriteMoney(label, amount);
    p.NewLine();
}

// The product table of the closing and state records; the last header
// differs by a point.
template <class Product>
void ProductTable(TDsRecordPrinter& p, const std::vector<std::unique_ptr<Product>>& products, const char* remainder)
{
    // The constructor gets the printer's current indent, so the table lines up with the fields
    // written around it. The remainder title is turned into a std::string here and therefore must
    // not be null; both callers pass a literal.
    TTablePrinter table("нефтепродукты",
                        Items{std::string("НП"),       TTablePrinter::kCentre, TTablePrinter::kText,
                              std::string("цена"),     TTablePrinter::kRight,  TTablePrinter::kMoney,
                              std::string("прием"),    TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                              std::string("возврат"),  TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                              std::string("выручка"),  TTablePrinter::kRight,  TTablePrinter::kMoney,
                              std::string("нал.отп."), TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                              std::string("б/н отп."), TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                              std::string(remainder),  TTablePrinter::kRight,  TTablePrinter::kMillilitres},
                        p.Indent());
    for (const auto& pr : products) {
        // Null entries are skipped before AddRow, so they leave no empty row behind. The table is
        // printed after the loop even when no row was added, unlike the level-meter table, which
        // is dropped when it has nothing to show.
        if (!pr) continue;
        table.AddRow();
        // The eight AddValue calls must follow the eight header triples in order, as nothing but
        // position ties a value to its title. The product code is replaced by the text from
        // OnProductName, which is why the first column is kText.
        table.AddValue(p.OnProductName(pr->productCode));
        table.AddValue(pr->prc);
        table.AddValue(Ml(pr->inp));
        table.AddValue(Ml(pr->ret));
        table.AddValue(pr->output.sum);
        table.AddValue(Ml(pr->output.volume));
        table.AddValue(Ml(pr->output.cashless));
        table.AddValue(Ml(pr->erm));
    }
    p.PrintTable(table);
}

}  // namespace

// Returns true when the code belongs to this family and the record has been written, and false,
// with nothing written, for any other code. That lets a caller go on to other renderings. The code
// also selects the type given to As, so each case label and its record type have to be changed
// together.
bool TDsRecordPrinter::PrintShiftFamily(int code, const data::TDataRec& rec)
{
    using namespace data;
    switch (code) {
        // The braces around each case are needed: the cases declare initialised locals such as r,
        // m and the tables, and C++ does not allow a jump to a later label past such
        // initialisations in the same scope.
        case 17: {
            const auto& r = As<TRelayStartRec>(rec, code);
            ShiftNumbers(*this, r.rid, r.rn);
            // WriteTimeStamp and WriteOperators are each followed by NewLine here and in the other
            // cases, whereas the helpers ShiftNumbers, SerialLine, ZReportLine and MoneyLine end
            // their own lines. Keep to that division when adding a field, or lines will run
            // together or gaps will appear.
            WriteTimeStamp("время открытия", r.Time());
            NewLine();
            WriteOperators(r.op1, r.op2, r.op3);
            NewLine();
            SerialLine(*this, r.esn);
            MoneyLine(*this, "принятая сумма", r.icr);

            // The opening record gets its own two-column table rather than ProductTable, which
            // would read receipts, returns, sales and a remainder from each product. Only the name
            // and the price are used here.
            TTablePrinter prices("цены",
                                 Items{std::string("НП"), TTablePrinter::kCentre, TTablePrinter::kText,
                                       std::string("цена"), TTablePrinter::kRight, TTablePrinter::kMoney},
                                 Indent());
            for (const auto& pr : r.products) {
                if (!pr) continue;
                prices.AddRow();
                prices.AddValue(OnProductName(pr->productCode));
                prices.AddValue(pr->prc);
            }
            PrintTable(prices);

            // Thirteen triples, matched by thirteen AddValue calls in the loop below. Quantities
            // that may be missing are added as default-built cells instead of being skipped, so
            // the later columns stay under their titles.
            TTablePrinter tanks("резервуары",
                                Items{std::string("№"),         TTablePrinter::kCentre, TTablePrinter::kInteger,
                                      std::string("НП"),        TTablePrinter::kCentre, TTablePrinter::kText,
                                      std::string("Класс"),     TTablePrinter::kCentre, TTablePrinter::kInteger,
                                      std::string("уровень"),   TTablePrinter::kRight,  TTablePrinter::kInteger,
                                      std::string("остаток"),   TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                                      std::string("вода"),      TTablePrinter::kRight,  TTablePrinter::kInteger,
                                      std::string("плотн"),     TTablePrinter::kRight,  TTablePrinter::kDensity,
                                      std::string("темпер"),    TTablePrinter::kRight,  TTablePrinter::kTemperature,
                                      std::string("кн.ост"),    TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                                      std::string("кн.вес"),    TTablePrinter::kRight,  TTablePrinter::kNumber2,
                                      std::string("инв.объем"), TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                                      std::string("инв.вес"),   TTablePrinter::kRight,  TTablePrinter::kNumber2,
                                      std::string("резерв"),    TTablePrinter::kRight,  TTablePrinter::kMillilitres},
                                Indent());
            for (const auto& t : r.tanks) {
                if (!t) continue;
                tanks.AddRow();
                tanks.AddValue(Int(t->tankNo));
                tanks.AddValue(OnProductName(t->productCode));
                tanks.AddValue(FuelClass(t->fc));
                tanks.AddValue(Int(t->ilv));
                tanks.AddValue(Ml(t->irm));
                tanks.AddValue(Int(t->initialWaterLevel));
                // A density of 0.00009 or less is treated as not given: 0 yields a default-built
                // cell, while 0.0001 is shown. The integer readings beside it have no such rule,
                // so a level or water level of 0 is passed on as 0.
                tanks.AddValue(t->initialDensity <= 0.00009 ? TCellValue() : Num(t->initialDensity));
                // Both checks have to agree before the temperature is shown: it must pass as valid
                // and must not be one of the values reported as invalid. If either objects, a
                // default-built cell keeps the column occupied.
                tanks.AddValue(IsValidTemperatureValue(t->initialTemperature) &&
                                       !IsInvalidTemperatureValue(t->initialTemperature)
                                   ? Num(t->initialTemperature)
                                   : TCellValue());
                tanks.AddValue(Ml(t->ibr));
                tanks.AddValue(Num(t->ibw));
                tanks.AddValue(Ml(t->inv));
                tanks.AddValue(Num(t->inw));
                tanks.AddValue(Ml(t->rrm));
            }
            PrintTable(tanks);
            // The level-meter readings go into a second table after the main one, because they are
            // optional for each tank. The last argument turns on the finite check, so a NaN
            // temperature or density from the meter is left out here.
            LevelMeterTable(*this, r.tanks, true);

            TTablePrinter pumps("ТРК",
                                Items{std::string("№"), TTablePrinter::kCentre, TTablePrinter::kInteger,
                                      std::string("ст"), TTablePrinter::kCentre, TTablePrinter::kInteger,
                                      std::string("рез"), TTablePrinter::kCentre, TTablePrinter::kInteger,
                                      std::string("счетчик"), TTablePrinter::kRight, TTablePrinter::kThousandths,
                                      std::string("счетч.ТРК"), TTablePrinter::kRight, TTablePrinter::kThousandths,
                                      std::string("корр.счет"), TTablePrinter::kRight, TTablePrinter::kThousandths},
                                Indent());
            for (const auto& pu : r.pumps) {
                if (!pu) continue;
                pumps.AddRow();
                pumps.AddValue(Int(pu->pumpNo));
                pumps.AddValue(Side(pu->sn));
                pumps.AddValue(Int(pu->tankNo));
                pumps.AddValue(Litres(pu->ict));
                // A negative hwc stands for no reading and gives a default-built cell; zero is a
                // reading and is shown. The hwcc value next to it gets no such test. The closing
                // record treats the pair in the same way.
                pumps.AddValue(pu->hwc < 0 ? TCellValue() : Litres(pu->hwc));
                pumps.AddValue(Litres(pu->hwcc));
            }
            PrintTable(pumps);
            return true;
        }
        case 18: {
            const auto& r = As<TRelayEndRec>(rec, code);
            // The cash figures below come from this one result, so they all derive from the same
            // record. The amount in zrs is not part of it and is read from the record directly.
            const TShiftMoney m = ShiftMoneyOf(r);
            ShiftNumbers(*this, r.rid, r.rn);
            WriteOperators(r.op1, r.op2, r.op3);
            NewLine();
            WriteTimeStamp("время закрытия", r.Time());
            NewLine();
            SerialLine(*this, r.esn);
            ZReportLine(*this, r.zrn, r.zrd);
            MoneyLine(*this, "остаток в кассе на начало смены", m.startRemainder);
            MoneyLine(*this, "выручка", m.takings);
            // The line is left out when zrs is below a default-built amount; an amount equal to it
            // is still printed. The shop record prints its zrs without a test, and the secondary
            // workstation's record leaves out -1 alone, so the three conditions are not
            // interchangeable.
            if (r.zrs >= rtl::Currency()) MoneyLine(*this, "выручка по ККМ", r.zrs);
            MoneyLine(*this, "за кредит карт", m.cardCredit);
            MoneyLine(*this, "внесения", m.deposits);
            MoneyLine(*this, "инкассация", m.toBank);
            MoneyLine(*this, "инкассация фирмы", m.internalCollection);
            MoneyLine(*this, "передано по смене", m.finalCash);
            // The title with the final point belongs to this record; the state record passes the
            // one without it. The rest of the table is the same for both.
            ProductTable(*this, r.products, "рассч.ост.");

            // Twenty columns, with one triple for each of the twenty values added in the loop. To
            // add a column, put the triple and the AddValue call at the same position; a mismatch
            // would still compile, but values would appear under the wrong titles and formats.
            TTablePrinter tanks("резервуары",
                                Items{std::string("№"),
                                      TTablePrinter::kCentre,
                                      TTablePrinter::kInteger,
                                      std::string("НП"),
                                      TTablePrinter::kCentre,
                                      TTablePrinter::kText,
                                      std::string("прием"),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres,
                                      std::string("возврат"),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres,
                                      std::string("выручка"),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMoney,
                                      std::string("нал.отп."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres,
                                      std::string("б/н отп."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres,
                                      std::string("прив.отп."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres,
                                      std::string("рассч.ост."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres,
                                      std::string("кн.ост."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres,
                                      std::string("кн.вес"),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kNumber2,
                                      std::string("уровень"),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kInteger,
                                      std::string("факт. ост."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres,
                                      std::string("вода"),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kInteger,
                                      std::string("плотность"),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kDensity,
                                      std::string("средн. плотн. отпуска"),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kDensity,
                                      std::string("средневзв. плотн."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kDensity,
                                      std::string("средн. изм. плотн."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kDensity,
                                      std::string("% погр.изм."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kNumber,
                                      std::string("объем трубопров."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres},
                                Indent());
            for (const auto& t : r.tanks) {
                if (!t) continue;
                tanks.AddRow();
                tanks.AddValue(Int(t->tankNo));
                tanks.AddValue(OnProductName(t->productCode));
                tanks.AddValue(Ml(t->inp));
                tanks.AddValue(Ml(t->ret));
                tanks.AddValue(t->output.sum);
                tanks.AddValue(Ml(t->output.volume));
                tanks.AddValue(Ml(t->output.cashless));
                // nrvol, and pplvol at the end of the row, go through l2bml before Ml, while the
                // other volumes of the row are passed as stored. All of them share the
                // kMillilitres format, so dropping the conversion would show these two on a
                // different scale from their neighbours.
                tanks.AddValue(Ml(l2bml(t->nrvol)));
                tanks.AddValue(Ml(t->erm));
                tanks.AddValue(Ml(t->brm));
                tanks.AddValue(Num(t->fbw));
                tanks.AddValue(Int(t->flv));
                tanks.AddValue(Ml(t->frm));
                tanks.AddValue(Int(t->fwl));
                // The densities of the closing record are passed on without the lower limit that
                // the opening record applies, so a 0 here stays a number in the cell.
                tanks.AddValue(Num(t->fdn));
                tanks.AddValue(Num(t->adn));
                tanks.AddValue(Num(t->wad));
                tanks.AddValue(Num(t->amd));
                tanks.AddValue(Num(t->rme));
                tanks.AddValue(Ml(l2bml(t->pplvol)));
            }
            PrintTable(tanks);
            // The finite check is off here: a temperature or density whose flag is set is shown as
            // stored.
            LevelMeterTable(*this, r.tanks, false);

            // Fourteen columns, which add to the opening record's pump table the product, the
            // closing counter, the sales, the overflow with its cost, and the mout volume. The two
            // hardware-counter columns stay last.
            TTablePrinter pumps("ТРК", Items{std::string("№"),
                                             TTablePrinter::kCentre,
                                             TTablePrinter::kInteger,
                                             std::string("ст"),
                                             TTablePrinter::kCentre,
                                             TTablePrinter::kInteger,
                                             std::string("рез"),
                                             TTablePrinter::kCentre,
                                             TTablePrinter::kInteger,
                                             std::string("НП"),
                                             TTablePrinter::kCentre,
                                             TTablePrinter::kText,
                                             std::string("нач.счетч."),
                                             TTablePrinter::kRight,
                                             TTablePrinter::kThousandths,
                                             std::string("кон.счетч."),
                                             TTablePrinter::kRight,
                                             TTablePrinter::kThousandths,
                                             std::string("выручка"),
                                             TTablePrinter::kRight,
                                             TTablePrinter::kMoney,
                                             std::string("нал.отп."),
                                             TTablePrinter::kRight,
                                             TTablePrinter::kMillilitres,
                                             std::string("б/н отп."),
                                             TTablePrinter::kRight,
                                             TTablePrinter::kMillilitres,
                                             std::string("перелив"),
                                             TTablePrinter::kRight,
                                             TTablePrinter::kMillilitres,
                                             std::string("стоим.перел."),
                                             TTablePrinter::kRight,
                                             TTablePrinter::kMoney,
                                             std::string("мерник"),
                                             TTablePrinter::kRight,
                                             TTablePrinter::kMillilitres,
                                             std::string("счетч.ТРК"),
                                             TTablePrinter::kRight,
                                             TTablePrinter::kThousandths,
                                             std::string("корр.счет"),
                                             TTablePrinter::kRight,
                                             TTablePrinter::kThousandths},
                                Indent());
            for (const auto& pu : r.pumps) {
                if (!pu) continue;
                pumps.AddRow();
                pumps.AddValue(Int(pu->pumpNo));
                pumps.AddValue(Side(pu->sn));
                pumps.AddValue(Int(pu->tankNo));
                pumps.AddValue(OnProductName(pu->productCode));
                // The opening counter ict and the closing counter fct sit side by side and both go
                // through Litres, so a reader can subtract one from the other: 1000500 and 1012750
                // appear as about 1000.5 and 1012.75, a difference of 12.25.
                pumps.AddValue(Litres(pu->ict));
                pumps.AddValue(Litres(pu->fct));
                pumps.AddValue(pu->output.sum);
                pumps.AddValue(Ml(pu->output.volume));
                pumps.AddValue(Ml(pu->output.cashless));
                pumps.AddValue(Ml(pu->ovf));
                // Amounts such as ovcst and output.sum are handed to AddValue as they are, with no
                // helper, and land in kMoney columns.
                pumps.AddValue(pu->ovcst);
                pumps.AddValue(Ml(pu->mout));
                pumps.AddValue(pu->hwc < 0 ? TCellValue() : Litres(pu->hwc));
                pumps.AddValue(Litres(pu->hwcc));
            }
            PrintTable(pumps);
            return true;
        }
        case 19: {
            const auto& r = As<TRudStateRec>(rec, code);
            // Without shift data the snapshot is reduced to a single line and none of the other
            // fields are read. The result is still true, because the record was recognised and
            // rendered; false would tell the caller that the code is unknown here.
            if (!r.hasRelayData) {
                WriteLine("Нет данных");
                return true;
            }
            Write("состояние смены: ");
            // The flag rip steers two things: the word printed here and, further down, whether a
            // closing time is written at all.
            WriteLine(r.rip ? "открыта" : "закрыта");
            ShiftNumbers(*this, r.rid, r.rn);
            WriteOperators(r.op1, r.op2, r.op3);
            NewLine();
            // The snapshot takes the opening and closing times from its own fields stm and etm,
            // not from Time() as the opening and closing records do.
            WriteTimeStamp("время открытия", r.stm);
            NewLine();
            // An open shift has no closing time to show, so etm is read only when rip is false.
            // The NewLine is inside the condition too, which avoids a blank line for an open
            // shift.
            if (!r.rip) {
                WriteTimeStamp("время закрытия", r.etm);
                NewLine();
            }
            MoneyLine(*this, "выручка смены", r.ccsum);
            ProductTable(*this, r.products, "рассч.ост");

            // Ten columns, in a different order from the closing record: the remainder erm comes
            // straight after the returns, ahead of the sales figures. The loop follows this order,
            // so rows cannot be copied between the two cases unchanged.
            TTablePrinter tanks("резервуары",
                                Items{std::string("№"),         TTablePrinter::kCentre, TTablePrinter::kInteger,
                                      std::string("НП"),        TTablePrinter::kCentre, TTablePrinter::kText,
                                      std::string("Класс"),     TTablePrinter::kCentre, TTablePrinter::kInteger,
                                      std::string("прием"),     TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                                      std::string("возврат"),   TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                                      std::string("рассч.ост"), TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                                      std::string("выручка"),   TTablePrinter::kRight,  TTablePrinter::kMoney,
                                      std::string("нал.отп."),  TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                                      std::string("б/н отп."),  TTablePrinter::kRight,  TTablePrinter::kMillilitres,
                                      std::string("резерв"),    TTablePrinter::kRight,  TTablePrinter::kMillilitres},
                                Indent());
            for (const auto& t : r.tanks) {
                if (!t) continue;
                tanks.AddRow();
                tanks.AddValue(Int(t->tankNo));
                tanks.AddValue(OnProductName(t->productCode));
                tanks.AddValue(FuelClass(t->fc));
                tanks.AddValue(Ml(t->inp));
                tanks.AddValue(Ml(t->ret));
                tanks.AddValue(Ml(t->erm));
                tanks.AddValue(t->output.sum);
                tanks.AddValue(Ml(t->output.volume));
                tanks.AddValue(Ml(t->output.cashless));
                tanks.AddValue(Ml(t->rrm));
            }
            PrintTable(tanks);
            LevelMeterTable(*this, r.tanks, false);

            // Eleven columns: there is an opening counter but no closing one, and the
            // hardware-counter columns of the closing record are absent as well.
            TTablePrinter pumps("ТРК",
                                Items{std::string("№"),
                                      TTablePrinter::kCentre,
                                      TTablePrinter::kInteger,
                                      std::string("ст"),
                                      TTablePrinter::kCentre,
                                      TTablePrinter::kInteger,
                                      std::string("рез"),
                                      TTablePrinter::kCentre,
                                      TTablePrinter::kInteger,
                                      std::string("НП"),
                                      TTablePrinter::kCentre,
                                      TTablePrinter::kText,
                                      std::string("нач.счетч."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kThousandths,
                                      std::string("выручка"),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMoney,
                                      std::string("нал.отп."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres,
                                      std::string("б/н отп."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres,
                                      std::string("перелив"),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres,
                                      std::string("стоим.перел."),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMoney,
                                      std::string("мерник"),
                                      TTablePrinter::kRight,
                                      TTablePrinter::kMillilitres},
                                Indent());
            for (const auto& pu : r.pumps) {
                if (!pu) continue;
                pumps.AddRow();
                pumps.AddValue(Int(pu->pumpNo));
                pumps.AddValue(Side(pu->sn));
                pumps.AddValue(Int(pu->tankNo));
                pumps.AddValue(OnProductName(pu->productCode));
                pumps.AddValue(Litres(pu->ict));
                pumps.AddValue(pu->output.sum);
                pumps.AddValue(Ml(pu->output.volume));
                pumps.AddValue(Ml(pu->output.cashless));
                pumps.AddValue(Ml(pu->ovf));
                pumps.AddValue(pu->ovcst);
                pumps.AddValue(Ml(pu->mout));
            }
            PrintTable(pumps);
            return true;
        }
        // The shop's records have no products, tanks or pumps to list, so this case and the next
        // consist of plain lines. Both numbers are written directly instead of through
        // ShiftNumbers, so a shift number of 0 is printed.
        case 71: {
            const auto& r = As<TShopRelayStartRec>(rec, code);
            WriteFmtLine("код смены: %d", {r.rid});
            WriteFmtLine("номер смены: %d", {r.rn});
            WriteTimeStamp("время открытия", r.Time());
            NewLine();
            WriteOperators(r.op1, r.op2, r.op3);
            NewLine();
            MoneyLine(*this, "принятая сумма", r.icr);
            return true;
        }
        case 72: {
            const auto& r = As<TShopRelayEndRec>(rec, code);
            const TShiftMoney m = ShiftMoneyOf(r);
            WriteFmtLine("код смены: %d", {r.rid});
            WriteFmtLine("номер смены: %d", {r.rn});
            WriteOperators(r.op1, r.op2, r.op3);
            NewLine();
            WriteTimeStamp("время закрытия", r.Time());
            NewLine();
            SerialLine(*this, r.esn);
            ZReportLine(*this, r.zrn, r.zrd);
            MoneyLine(*this, "остаток в кассе на начало смены", m.startRemainder);
            MoneyLine(*this, "выручка", m.takings);
            // Printed without a condition, so a zero or negative amount appears as well. The
            // card-credit line of the other two closing records has no counterpart here.
            MoneyLine(*this, "выручка по ККМ", r.zrs);
            MoneyLine(*this, "внесения", m.deposits);
            MoneyLine(*this, "инкассация", m.toBank);
            MoneyLine(*this, "инкассация фирмы", m.internalCollection);
            MoneyLine(*this, "передано по смене", m.finalCash);
            return true;
        }
        // The shortest record: no shift numbers, time or operators are written, just the accepted
        // sum and, if present, the serial number.
        case 89: {
            const auto& r = As<TAuxRelayStartRec>(rec, code);
            WriteMoney("принятая сумма", r.icr);
            NewLine();
            // SerialLine is not used because it would end the line. Here the serial number is the
            // last thing written and the line is left open, so text written next by the caller
            // continues on it.
            if (!r.esn.empty()) {
                Write("Серийный номер ККМ: ");
                Write(r.esn);
            }
            return true;
        }
        case 90: {
            const auto& r = As<TAuxRelayEndRec>(rec, code);
            const TShiftMoney m = ShiftMoneyOf(r);
            SerialLine(*this, r.esn);
            ZReportLine(*this, r.zrn, r.zrd);
            MoneyLine(*this, "остаток в кассе на начало смены", m.startRemainder);
            MoneyLine(*this, "выручка", m.takings);
            // Only the exact amount -1 means that there is no figure; 0 is printed, and so is any
            // other negative amount.
            if (r.zrs != -1) {
                WriteMoney("выручка по ККМ", r.zrs);
                NewLine();
            }
            MoneyLine(*this, "внесения", m.deposits);
            // The same figures as in the station's closing record, but with deposits ahead of card
            // credit; there the two stand the other way round.
            MoneyLine(*this, "за кредит карт", m.cardCredit);
            MoneyLine(*this, "инкассация", m.toBank);
            MoneyLine(*this, "инкассация фирмы", m.internalCollection);
            MoneyLine(*this, "передано по смене", m.finalCash);
            return true;
        }
        // Reached before anything has been written, so a caller that gets false can try another
        // rendering without leftover output.
        default:
            return false;
    }
}

}  // namespace station::ev
