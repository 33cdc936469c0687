// The driver table; see the header.
#include "devices/pumps/pump_driver_table.h"

#include "devices/pumps/demo_pump.h"
#include "devices/pumps/drivers/adast/adast_controller.h"
#include "devices/pumps/drivers/aspo/aspo_controller.h"
#include "devices/pumps/drivers/azt/azt_controller.h"
#include "devices/pumps/drivers/azt2/azt2_controller.h"
#include "devices/pumps/drivers/bachmann/bachmann_controller.h"
#include "devices/pumps/drivers/bench/bench_controller.h"
#include "devices/pumps/drivers/bennet/bennet_controller.h"
#include "devices/pumps/drivers/cbu/cbu_controller.h"
#include "devices/pumps/drivers/censtar/censtar_controller.h"
#include "devices/pumps/drivers/compac/compac_controller.h"
#include "devices/pumps/drivers/dart/dart_controller.h"
#include "devices/pumps/drivers/etalon/etalon_controller.h"
#include "devices/pumps/drivers/extended/gc/gc_controller.h"
#include "devices/pumps/drivers/extended/nova/nova_controller.h"
#include "devices/pumps/drivers/extended/pke/pke_controller.h"
#include "devices/pumps/drivers/extended/sanki/sanki_controller.h"
#include "devices/pumps/drivers/gilbarco/gilbarco_controller.h"
#include "devices/pumps/drivers/granite/granite_controller.h"
#include "devices/pumps/drivers/iron/iron_controller.h"
#include "devices/pumps/drivers/iskra/iskra_controller.h"
#include "devices/pumps/drivers/kienzle/kienzle_112_controller.h"
#include "devices/pumps/drivers/kienzle/kienzle_er_controller.h"
#include "devices/pumps/drivers/kienzle/kienzle_ts_controller.h"
#include "devices/pumps/drivers/livny/livny_controller.h"
#include "devices/pumps/drivers/logitron/logitron_controller.h"
#include "devices/pumps/drivers/lon/sb_lon_controller.h"
#include "devices/pumps/drivers/lon/tokheim_lon_controller.h"
#include "devices/pumps/drivers/naina/naina_controller.h"
#include "devices/pumps/drivers/nirt/nirt_controller.h"
#include "devices/pumps/drivers/nirt/nirt_mp_controller.h"
#include "devices/pumps/drivers/nuovo_pignone/np_controller.h"
#include "devices/pumps/drivers/nuovo_pignone/np_fcu_controller.h"
#include "devices/pumps/drivers/sa3x/sa3x_controller.h"
#include "devices/pumps/drivers/schlumberger/shb_controller.h"
#include "devices/pumps/drivers/shelf/shelf_controller.h"
#include "devices/pumps/drivers/shtrih/shtrih_controller.h"
#include "devices/pumps/drivers/tenzo/tenzo_controller.h"
#include "devices/pumps/drivers/tokheim/tokheim_controller.h"
#include "devices/pumps/drivers/wdlj86x/wdlj_controller.h"

namespace pumps {

namespace {

// Sorted by code.
const PumpDriverRow kRows[] = {
    {0, "<Эмуляция>", &kDemoPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, ""},
    {1, "Гранит 1.1", &granite::kGranitePumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "granite"},
    {2, "ADAST", &adast::kAdastPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "adast"},
    {3, "Gilbarco MPD", &gilbarco::kGilbarcoPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "gilbarco"},
    {4, "Гранит 1.3", &granite::kGranite13PumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "granite"},
    {7, "Scheidt&Bachmann", &bachmann::kBachmannPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "bachmann"},
    {8, "Нирт", &nirt::kNirtPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "nirt"},
    {14, "HS Scheidt&Bachmann", &bachmann::kHSBachmannPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "bachmann"},
    {16, "Gilbarco EL", &gilbarco::kGilbarcoELPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "gilbarco"},
    {17, "АЗТ 1.0", &azt::kAZTPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "azt"},
    {18, "Shclumberger", &shb::kSchlumbergerPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "schlumberger"},
    {19, "Wayne Dresser DART", &dart::kWayneDresserPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "dart"},
    {20, "Nuovo Pignone FCU", &nuovo_pignone::fcu::kNpgnWithFCUPumpDriverClass,
     kDriverInWorkstation | kDriverInConfigurator, "nuovo_pignone"},
    {21, "Nuovo Pignone", &nuovo_pignone::kNPPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "nuovo_pignone"},
    {22, "Wayne Dresser LJ86X", &wdlj::kWDLJ86XPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "wdlj86x"},
    {23, "Bennet", &bennet::kBntPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "bennet"},
    {24, "СА-XXX", &sa3x::kSa3xPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "sa3x"},
    {25, "GASCOMM (ASPO, Autotank)", &aspo::kAspoPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "aspo"},
    {26, "TS-Kienzle", &kienzle::kKienzlePumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "kienzle"},
    {27, "АЗТ 2.0", &azt::kAzt2PumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "azt2"},
    {28, "Censtar", &censtar::kCenstarPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "censtar"},
    {30, "Tokheim", &tokheim::kTokheimPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "tokheim"},
    {32, "TS-Kienzle ER 3/2 M", &kienzle::kKienzle32MPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "kienzle"},
    {33, "Kienzle", &kienzle::kKienzle112PumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "kienzle"},
    {34, "Scheidt&Bachmann LON", &lon::kSBLonPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "lon"},
    {35, "Tokheim LON", &lon::kTokheimLonPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "lon"},
    {36, "Нирт (2.05)", &nirt::kNirtMPPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "nirt"},
    {37, "Искра", &iskra::kIskraPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "iskra"},
    {38, "Bench", &bench::kBenchPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "bench"},
    {39, "Ливны", &livny::kLivnyPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "livny"},
    {40, "Весы ВП-60", &tenzo::kTenzoWeigherDriverClass, kDriverInWorkstation | kDriverInConfigurator, "tenzo"},
    {41, "Наина", &naina::kNainaPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "naina"},
    {42, "Искра (Топаз-103МК)", &iskra::kTopaz103mkPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "iskra"},
    {43, "Искра (Сапсан)", &iskra::kSapsanPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "iskra"},
    {44, "ТИМ (КЗСГ)", &iskra::kTimPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "iskra"},
    {45, "УЗСГ-01 (Версия 3.01)", &iskra::kUzsg301PumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "iskra"},
    {46, "Logitron", &logitron::kLogitronPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "logitron"},
    {47, "Штрих - ТРК", &shtrih::kShtihPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "shtrih"},
    {48, "Эталон 1.3", &etalon::kEtalonPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "etalon"},
    {49, "ЦБУ", &cbu::kCbuPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "cbu"},
    {50, "Шельф", &shelf::kShelfPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "shelf"},
    {51, "CFT", &gilbarco::kCFTPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "gilbarco"},
    {52, "УЗСГ-01 (Версия 3.03)", &iskra::kUzsg303PumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "iskra"},
    {53, "Bench (PDEX)", &bench::kBenchPdexPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "bench"},
    {54, "FAS", &kienzle::kFasPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "kienzle"},
    {55, "Europump (S4/Petpossan)", &dart::kEuropumpPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "dart"},
    {56, "NovaFDC-3000 (Славутич)", &nova::kNovaPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "extended"},
    {57, "SANKI", &sanki::kSankiPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "extended"},
    {58, "PumpControl GC21 XP", &gc::kGc21XpPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "extended"},
    {59, "PumpControl GC22", &gc::kGc22PumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "extended"},
    {60, "ПК-Электроникс", &pke::kPKElectronicsPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator,
     "extended"},
    {61, "COMPAC CNG", &compac::kCompacCNGPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "compac"},
    {62, "Iron Systems", &iron::kIronSystemsPumpDriverClass, kDriverInWorkstation | kDriverInConfigurator, "iron"},
};

}  // namespace

// Hands out a view of the rows, not a copy: the array has static storage, so the span and the
// class pointers in its rows stay valid for the whole run of the program. Rows come in ascending
// code order, and the flags are not applied here. A caller that wants one program's drivers has to
// test the flags itself, as RegisterPumpDrivers does.
std::span<const PumpDriverRow> PumpDriverTable()
{
    // The array converts to a span that takes its length from the array type, so a new row needs
    // no count kept in step anywhere. The element type is const, so a caller can read the rows but
    // cannot change a code or swap a class through the view.
    return kRows;
}

// Fills the registry with the rows whose flags share a bit with the program mask. A mask of 0
// registers nothing, and 0x3 takes the rows of both programs. The registry is not emptied first:
// by its contract a second registration of a code goes behind the first, so a repeated call
// without ClearPumpDriverRegistry in between leaves duplicate entries in PumpDriverEntries, while
// lookups still find the first one.
void RegisterPumpDrivers(std::uint32_t program)
{
    // The rows are passed in table order, which is the ascending order the registry keeps its
    // entries in. Codes without a row, for example 5, 6, 9 to 13, 15, 29, 31 and 63, get no entry
    // from here; by the registry's contract CreatePumpDriver raises an error for such a code and
    // IsPumpDriverTypeRegistered answers 0 for it.
    for (const PumpDriverRow& row : kRows) {
        // The test is a bit overlap, not an equality: flags 0x3 with program 0x2 gives 0x2, so the
        // row is taken, while flags 0x1 with program 0x2 gives 0 and the row is left out. The
        // class is passed by reference because its address is its identity, so a row has to point
        // at a lasting class object and must not hold nullptr. The row's name and folder do not
        // reach the registry.
        if (row.flags & program) RegisterPumpDriver(row.code, *row.driverClass);
    }
}

}  // namespace pumps
