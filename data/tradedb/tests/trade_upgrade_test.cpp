// The trade database upgrade from the base schema to version 104 through
// the station's local server: every object of the current structure
// against a list written out here, the runs that find nothing to do, the
// start-version switch, the log, and the mended failure handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "data/firebird/ib_component.h"
#include "data/tradedb/tests/trade_db_fixture.h"

namespace data::tradedb {
namespace {

using testing::TradeDbTest;

// ---- The current structure, written out ----

// Column lists as "NAME TYPE" in column order; T_BOOLEAN and MONEY are the
// domains, DOUBLE is DOUBLE PRECISION.
const std::map<std::string, std::string>& ExpectedTables()
{
    // Built once at the first call, so the returned reference stays valid for the whole program.
    // The texts are compared as they stand with what ActualTables builds, so the column order, the
    // ", " between columns and the spelling of the types all count.
    static const std::map<std::string, std::string> tables{
        {"ACCESS_OBJECTS", "ID INTEGER, NAME VARCHAR(128), GUID VARCHAR(128)"},
        {"ACCESS_RIGHTS", "OBJECT_ID INTEGER, GROUP_ID INTEGER, CAN_VIEW SMALLINT, CAN_CREATE SMALLINT, CAN_EDIT "
                          "SMALLINT, CAN_DELETE SMALLINT, CAN_EXECUTE SMALLINT, CANT_MODIFY_DETAILS SMALLINT"},
        {"ACCESS_SUBJECTS", "ID INTEGER, NAME VARCHAR(128), PWD_HASH VARCHAR(128), IS_ACTIVE SMALLINT, DESCRIPTION "
                            "VARCHAR(128)"},
        {"ACCESS_SUBJECTS_IN_GROUPS", "SUBJECT_ID INTEGER, GROUP_ID INTEGER"},
        {"ACCESS_SUBJECT_GROUPS", "ID INTEGER, NAME VARCHAR(128)"},
        {"ALCOWARETYPE", "CODE INTEGER, NAME VARCHAR(250)"},
        {"ALT_GROUPS", "CODE INTEGER, NAME VARCHAR(64), PARENT_CODE INTEGER"},
        {"ALT_GROUPS_MAPPING", "BASE_GROUP_CODE INTEGER, ALT_GROUP_CODE INTEGER, WARECODE INTEGER"},
        {"BARCODES", "BARCODE VARCHAR(128), WARECODE INTEGER, UNITCODE INTEGER, MULTIPLIER DOUBLE, ISINTERNAL T_BOOLEAN"},
        {"CARDPAYEDWARECHECKS", "CHECKID INTEGER, TERMID INTEGER, TRANSID INTEGER, BONUSCARDTRANSID INTEGER, "
                                "BONUSTRANSTERMID INTEGER"},
        {"DCTTERMS", "DCTID INTEGER, DCTDLL VARCHAR(100), DCTNAME VARCHAR(100), DCTACTIVE T_BOOLEAN, DCTDESCRIPTION "
                     "VARCHAR(1000), WSID INTEGER"},
        {"DELETEDWARES", "CODE INTEGER, DELETEDAT TIMESTAMP"},
        {"DRAFT_PATHS", "PATH VARCHAR(400)"},
        {"DSC_WARE_SELL", "REC_ID INTEGER, CHECK_TIME TIMESTAMP, DSC_CARDNUM VARCHAR(48), SUM_DISCOUNT DOUBLE"},
        {"EGAISBARCODEREQUEST", "REQUESTID INTEGER, STATUS INTEGER, SENDTIME TIMESTAMP, RESULT VARCHAR(50), REPLYID "
                                "VARCHAR(50)"},
        {"EGAISBARCODEREQUESTDETAILS", "REQUESTID INTEGER, WAREID INTEGER, IDENTITY INTEGER, WARETYPE INTEGER, RANK "
                                       "INTEGER, NUMBER INTEGER, PDF417 VARCHAR(255)"},
        {"EGAISCHARGEON", "CHARGEONID INTEGER, REPLYID VARCHAR(50), STATUS INTEGER, SENDTIME TIMESTAMP"},
        {"EGAISCHARGEONDETAILS",
         "WARECHARGEONID INTEGER, CHARGEONID INTEGER, SHORTNAME VARCHAR(70), FULLNAME VARCHAR(200), ALCCODE "
         "VARCHAR(30), CAPACITY FLOAT, ALCVOLUME FLOAT, PRODUCTVCODE VARCHAR(30), QUANTITY INTEGER, PSHORTNAME "
         "VARCHAR(100), PFULLNAME VARCHAR(255), INN VARCHAR(20), KPP VARCHAR(20), CLIENTREGID VARCHAR(50), "
         "COUNTRYCODE INTEGER, ADDRESSDESCRIPTION VARCHAR(2000), IQUANTITY INTEGER, BOTTLINGDATE TIMESTAMP, "
         "TTNNUMBER VARCHAR(20), TTNDATE TIMESTAMP, EGAISFIXNUMBER INTEGER, EGAISFIXDATE TIMESTAMP"},
        {"EGAISCHARGEONMARKS", "WARECHARGEONID INTEGER, MARK VARCHAR(255)"},
        {"EGAISCHARGEONREGINFO", "CHARGEONID INTEGER, ACTREGID VARCHAR(100), INFORMAREGID VARCHAR(100), BREGID "
                                 "VARCHAR(100)"},
        {"EGAISINFORMBDETAILS", "CODE INTEGER, INFORMBID INTEGER, INFORMBREGID VARCHAR(50), IDENTITY VARCHAR(50)"},
        {"EGAISINFORMBS", "CODE INTEGER, WAYBILLID INTEGER, IDENTITY VARCHAR(50), WBREGID VARCHAR(50), EGAISFIXNUMBER "
                          "VARCHAR(50), EGAISFIXDATE TIMESTAMP, WBNUMBER VARCHAR(50), WBDATE TIMESTAMP, SHIPPERID "
                          "INTEGER, CONSIGNEEID INTEGER, SUPPLIERID INTEGER, URL VARCHAR(200)"},
        {"EGAISMOVINGTOSECONDREG", "MOVINGID INTEGER, REPLYID VARCHAR(50), STATUS INTEGER, SENDTIME TIMESTAMP"},
        {"EGAISMOVINGTOSECONDREGDETAILS", "MOVINGID INTEGER, WAREID INTEGER, PRODUCTCODE VARCHAR(50), QUANTITY "
                                          "INTEGER, INFORMBREGID VARCHAR(100), FULLNAME VARCHAR(200)"},
        {"EGAISORGS", "CODE INTEGER, IDENTITY VARCHAR(50), CLIENTREGID VARCHAR(50), FULLNAME VARCHAR(255), SHORTNAME "
                      "VARCHAR(64), INN VARCHAR(20), KPP VARCHAR(20), UNP VARCHAR(50), RNN VARCHAR(50), COUNTRY "
                      "VARCHAR(3), IINDEX VARCHAR(50), REGIONCODE VARCHAR(2), AREA VARCHAR(50), CITY VARCHAR(50), "
                      "PLACE VARCHAR(50), STREET VARCHAR(50), HOUSE VARCHAR(50), BUILDING VARCHAR(50), LITER "
                      "VARCHAR(50), DESCRIPTION VARCHAR(500)"},
        {"EGAISTTN", "TTNID INTEGER, REGID VARCHAR(50), STATUS INTEGER, SENDTIME TIMESTAMP, SENDTONAME VARCHAR(255), "
                     "SENDTOINN VARCHAR(12), COMMENT VARCHAR(255), RESULT VARCHAR(50), REPLYID VARCHAR(50)"},
        {"EGAISTTNDETAILS", "TTNID INTEGER, WAREID INTEGER, INFORMBREGID VARCHAR(100), IDENTITY INTEGER, PRODUCTNAME "
                            "VARCHAR(255), CAPACITY VARCHAR(10), QUANTITY INTEGER"},
        {"EGAISWAYBILLDETAILS",
         "CODE INTEGER, WAYBILLID INTEGER, IDENTITY VARCHAR(50), WARECODE INTEGER, PRODUCTTYPE VARCHAR(10), FULLNAME "
         "VARCHAR(255), SHORTNAME VARCHAR(64), ALCCODE VARCHAR(64), CAPACITY FLOAT, ALCVOLUME FLOAT, PRODUCERID "
         "INTEGER, IMPORTERID INTEGER, PRODUCTVCODE VARCHAR(5), PACK_ID VARCHAR(50), QUANTITY FLOAT, PRICE FLOAT, "
         "PARTY VARCHAR(64), INFORMA VARCHAR(64), INFORMB VARCHAR(64), TTNQUANTITY FLOAT"},
        {"EGAISWAYBILLMARKS", "MARKID INTEGER, WAYBILLID INTEGER, WAYBILLDETAILID INTEGER, MARK VARCHAR(255)"},
        {"EGAISWAYBILLS",
         "CODE INTEGER, STATUS INTEGER, IDENTITY VARCHAR(50), WBTYPE VARCHAR(20), UNITTYPE VARCHAR(10), NUMBER "
         "VARCHAR(50), CRDATE TIMESTAMP, SHIPPINGDATE TIMESTAMP, TRAN_TYPE VARCHAR(50), TRAN_COMPANY VARCHAR(255), "
         "TRAN_CAR VARCHAR(255), TRAN_TRAILER VARCHAR(255), TRAN_CUSTOMER VARCHAR(255), TRAN_DRIVER VARCHAR(255), "
         "TRAN_LOADPOINT VARCHAR(2000), TRAN_UNLOADPOINT VARCHAR(2000), TRAN_REDIRECT VARCHAR(2000), TRAN_FORWARDER "
         "VARCHAR(255), SHIPPERID INTEGER, CONSIGNEEID INTEGER, SUPPLIERID INTEGER, BASE VARCHAR(200), NOTE "
         "VARCHAR(500), URL VARCHAR(200), REPLYID VARCHAR(50), COMMENT VARCHAR(512)"},
        {"EGAISWRITEOFF", "WRITEOFFID INTEGER, REGID VARCHAR(50), CONCLUSION VARCHAR(10), COMMENT VARCHAR(100), STATUS "
                          "INTEGER, SENDTIME TIMESTAMP, ISSECONDREG T_BOOLEAN, REPLYID VARCHAR(50)"},
        {"EGAISWRITEOFFDETAILS", "WRITEOFFID INTEGER, WAREID INTEGER, PRODUCTCODE VARCHAR(50), QUANTITY INTEGER, "
                                 "INFORMBREGID VARCHAR(100), FULLNAME VARCHAR(200), CAPACITY VARCHAR(10)"},
        {"OPERATORS", "OPERATORID INTEGER, OPERATORNAME VARCHAR(48), JOBID INTEGER, BIRTHDATE TIMESTAMP, TABLENUMBER "
                      "VARCHAR(20), IBUTTONID VARCHAR(20)"},
        {"PDFCODES", "WARECODE INTEGER, PDFCODE VARCHAR(255), POSCODE INTEGER, EANCODE VARCHAR(20)"},
        {"PROPSFORWARES", "CODE INTEGER, NAME VARCHAR(250)"},
        {"PROVIDERS", "PROVIDERCODE INTEGER, PROVIDERNAME VARCHAR(48), ISFUELPROVIDER T_BOOLEAN, ISWAREPROVIDER "
                      "T_BOOLEAN, CONTRACTORID INTEGER, ISIMPORTER T_BOOLEAN"},
        {"RELAYS", "CODE INTEGER, STARTTIME TIMESTAMP, ENDTIME TIMESTAMP, ISCLOSED T_BOOLEAN, RELAY_ID INTEGER, "
                   "START_DT TIMESTAMP, END_DT TIMESTAMP, RELAY_ORDER INTEGER, FIRSTOPERATORID INTEGER, "
                   "SECONDOPERATORID INTEGER, THIRDOPERATORID INTEGER"},
        {"RELAY_SELL_DETAILS", "INTERVAL_CODE INTEGER, WS_ID INTEGER, WARE_CODE INTEGER, PAYMENT_ID INTEGER, AMOUNT "
                               "DOUBLE, COST DOUBLE, ORIG_COST DOUBLE, NDS_SUM DOUBLE, SELF_SUM DOUBLE, "
                               "ORIG_COST_BY_DOCUMENT DOUBLE"},
        {"RELAY_SELL_INTERVALS", "CODE INTEGER, RELAY_CODE INTEGER, START_DT TIMESTAMP, END_DT TIMESTAMP"},
        {"RESERVINGWARES", "CODE INTEGER, DOCNO VARCHAR(32), DOCID VARCHAR(32), CREATEDAT TIMESTAMP, CLIENTCODE "
                           "INTEGER, ISCOMPLETE T_BOOLEAN"},
        {"RESERVINGWARESDETAILS", "CODE INTEGER, RESERVINGWARESCODE INTEGER, WARECODE INTEGER, WAREQUANTITY DOUBLE"},
        {"SHOPBILLPOSITIONS", "CODE INTEGER, BILL_CODE INTEGER, WARE_CODE INTEGER, AMOUNT DOUBLE, PRICE DOUBLE, "
                              "BARCODE VARCHAR(20)"},
        {"SHOPBILLS", "CODE INTEGER, CREATEDAT TIMESTAMP, WSID INTEGER, STATUS INTEGER"},
        {"SHOPCONFIG", "DB_VER INTEGER, FLAGS INTEGER, SERVICECARDS VARCHAR(8192), ALCOSELLENABLEDFROM TIME, "
                       "ALCOSELLENABLEDTO TIME"},
        {"SHOPPTYPES", "CODE INTEGER, NAME VARCHAR(64)"},
        {"TRADECONFIG",
         "DBVER INTEGER, FLAGS INTEGER, DEFPROVIDERCODE INTEGER, DEFNDS FLOAT, DEFNP FLOAT, DEFRETNDS FLOAT, "
         "DEFRETNP FLOAT, DEFROUNDVALUE MONEY, DEFEXTRA FLOAT, USENDS T_BOOLEAN, USENP T_BOOLEAN, USERETNDS "
         "T_BOOLEAN, USERETNP T_BOOLEAN, NUMPREFIX VARCHAR(20), NUMSEPARATOR VARCHAR(20), NUMREADONLY T_BOOLEAN, "
         "MOVBPLAST T_BOOLEAN, MOVBPRETAIL T_BOOLEAN, FDISABLECOMINGWITHOUTINCP T_BOOLEAN, FENABLEPRICECREATION "
         "T_BOOLEAN, FENABLEPRICECHANGING T_BOOLEAN, FNEWPRICESONLYINNEXTRELAY T_BOOLEAN, FALLOWTAXES T_BOOLEAN, "
         "FALLOWNDS T_BOOLEAN, FALLOWNP T_BOOLEAN, FALLOWINTPRICECREATION T_BOOLEAN, DEFTRADEOBJEXTRA FLOAT, IOPATH "
         "VARCHAR(20), FDISABLEEXTCOMINGTOSHOP T_BOOLEAN, LASTCOMINGCODE INTEGER, LASTMOVINGCODE INTEGER, LASTOPCODE "
         "INTEGER, ORGNAME VARCHAR(128), IOLONGPATH VARCHAR(254), INPUTPATH VARCHAR(254), CREATEOUTPUTSUBFOLDER "
         "T_BOOLEAN, FRPTSELFPRICEINCLUDESNDS T_BOOLEAN, USEOFFICEFORDOCEXCHANGE T_BOOLEAN, DRAFTSPATH VARCHAR(254), "
         "DEFUNITCODE INTEGER, RELAY_SELLS_GR_DEPTH INTEGER, FIRE_DB_VER INTEGER, "
         "SPLITTED_SELLS_AFTER TIMESTAMP, IS_DATA_INVALID T_BOOLEAN, LAST_BACKUP_TIME TIMESTAMP, "
         "CLOSE_PERIOD_SLICE_CODE INTEGER, AUTOSAVE_TIME INTEGER, LASTPROVIDERRETDOCCODE INTEGER, LASTMOVINGDOCCODE "
         "INTEGER, RELAY_ID INTEGER, SMCREATESLICEWHENRELAYCLOSE T_BOOLEAN, SMTIMEBASED T_BOOLEAN, SMSTARTTIME TIME, "
         "SMENDTIME TIME, SMSHOWWARNING T_BOOLEAN, SMAUTOCREATESLICE T_BOOLEAN, SMPERIOD INTEGER, SMLATESTACTIONTIME "
         "TIMESTAMP, REPORT_PERIOD_BY_RELAYS T_BOOLEAN, ALLOWCOMPLIMENTDOCNO T_BOOLEAN, COMPLIMENTDOCNONAME "
         "VARCHAR(64), COMPLIMENTDOCNOPREFIX T_BOOLEAN, COMPLIMENTDOCNOSTR VARCHAR(32), LASTCASHLESSEXPENDITURECODE "
         "INTEGER, LASTRESERVINGWARESCODE INTEGER, MAX_WARE_CODE_LENGTH INTEGER, FLAGS2 INTEGER, "
         "ALLOWWAREGROUPEXTRAMANUALEDIT T_BOOLEAN, CHANGINGPRICEONLYBIGWAY T_BOOLEAN, DEFROUNDWITHINTENVALUE SMALLINT, "
         "DEFLOWERRANGEROUNDINGWITHINTEN SMALLINT, GROWTHDECLINESALESPERCENT FLOAT, GROWTHDECLINESALESPERCENTISON "
         "T_BOOLEAN, LASTWARECOMINGREQUESTPAGEINDEX SMALLINT, DENYWARECOMINGWITHOUTPRICING T_BOOLEAN"},
        {"TRADEOBJS", "CODE INTEGER, NAME VARCHAR(64), ISOWN T_BOOLEAN"},
        {"UNITDICT", "CODE INTEGER, NAME VARCHAR(32), DESCRIPTION VARCHAR(64), ISPIECE T_BOOLEAN"},
        {"WAREATTRS", "WARECODE INTEGER, OPTIMALQTY DOUBLE"},
        {"WARECASHLESSEXPENDITURE",
         "CODE INTEGER, DATETIME TIMESTAMP, DOCNO VARCHAR(32), DOCNDS FLOAT, DOCNP FLOAT, CONSDOCDT TIMESTAMP, "
         "CONSDOCNO VARCHAR(32), INVOICEDOCDT TIMESTAMP, INVOICEDOCNO VARCHAR(32), INCLUDENDS T_BOOLEAN, INCLUDENP "
         "T_BOOLEAN, NDSSUM DOUBLE, SELFSUM DOUBLE, RETSUM DOUBLE, DOCID VARCHAR(16), FMAINSTORE T_BOOLEAN, "
         "CLIENTCODE INTEGER, SUPPLIERCODE INTEGER, ISCOMPLETE T_BOOLEAN, NOTES VARCHAR(250), ISREVERSED T_BOOLEAN, "
         "REVERSEDATE TIMESTAMP"},
        {"WARECASHLESSEXPENDITUREDETAILS", "CODE INTEGER, WARECASHLESSEXPENDITURECODE INTEGER, WARECODE INTEGER, "
                                           "WAREQUANTITY DOUBLE, WARESELFPRICE DOUBLE, WARERETAILPRICE DOUBLE"},
        {"WARECHECKS", "CHECKID INTEGER, WSID INTEGER, CHECKTIME TIMESTAMP, ISRETURN T_BOOLEAN, CHECKTOTAL MONEY, "
                       "PAIDSUM MONEY, SUMDISCOUNT MONEY, PAYMENTID INTEGER, WAYBILLNUMBER VARCHAR(25), CARDNUMBER "
                       "VARCHAR(25), LNRCARDTERMID INTEGER, LNRCARDTYPEID INTEGER, LNRCARDNUMBER VARCHAR(64), "
                       "LNRCARDDEBITTRANID INTEGER, LNRCARDREFUNDTRANID INTEGER, PAYMENTSUBTYPE INTEGER"},
        {"WARECHECK_STAT", "CODE INTEGER, RELAY_INTERVAL_CODE INTEGER, WSID SMALLINT, PAYMENTID INTEGER, ISRETURN "
                           "T_BOOLEAN, CHECKAMOUNT INTEGER, CHECKSUM DOUBLE, CHECKDISCOUNTSUM DOUBLE"},
        {"WARECOMINGS", "CODE INTEGER, DOCNO VARCHAR(32), DATETIME TIMESTAMP, DOCID VARCHAR(16), PROVIDERCODE INTEGER, "
                        "SOURCEOBJCODE INTEGER, FLAGS INTEGER, DOCSUMM MONEY, SELFSUMM MONEY, INCLUDENDS T_BOOLEAN, "
                        "FMAINSTORE T_BOOLEAN, ISCOMPLETE T_BOOLEAN, ISINTERNAL T_BOOLEAN, NDS DOUBLE, NP DOUBLE, INCLUDENP "
                        "T_BOOLEAN, PRIMARYDOCNO VARCHAR(32), PRIMARYDOCDT TIMESTAMP, SOURCEDOCID VARCHAR(16), SOURCEDOCDT "
                        "TIMESTAMP, RETEXTRA DOUBLE, ROUNDVALUE MONEY, INCSUMM MONEY, NDSSUMM MONEY, NPSUMM MONEY, "
                        "PRIMARYINVOICEDOCNO VARCHAR(32), "
                        "PRIMARYINVOICEDOCDT TIMESTAMP, SUPPLIERCODE INTEGER, NOTES VARCHAR(250), USEWAREVAT "
                        "T_BOOLEAN, ISREVERSED T_BOOLEAN, REVERSEDATE TIMESTAMP, NDSROUNDBYITEM T_BOOLEAN, "
                        "NEWEXTINCOME SMALLINT"},
        {"WAREDISCOUNTGROUPS", "CODE INTEGER, NAME VARCHAR(250)"},
        {"WAREDISCOUNTS",
         "ID INTEGER, DSCTYPE INTEGER, NAME VARCHAR(64), ISPERCENT T_BOOLEAN, DSCVALUE DOUBLE, APPLIEDCODE INTEGER, "
         "ISMANUAL T_BOOLEAN, DSCGROUPCODE INTEGER"},
        {"WAREGROUPS", "GROUPCODE INTEGER, PARENTGROUPCODE INTEGER, GROUPNAME VARCHAR(32), ECRSECTION INTEGER, "
                       "CASHLESSECRSECTION INTEGER, ALLOWSMARTCARDPAYMENT INTEGER, HOTKEYONSALE VARCHAR(1), "
                       "TAXSYSTEM INTEGER, ISMARKABLE INTEGER, MARKTYPECODE INTEGER, AGENTATTRIBUTE INTEGER, "
                       "ANOTHERECR SMALLINT, LOCALGROUPEXTRA FLOAT, EXPIRYDATECONTROL SMALLINT, NOTAUTOCHANGEPRICE "
                       "T_BOOLEAN, AGENTOWNERCONTRACTORID INTEGER, WITHOUTENTERINGMARKDATE TIMESTAMP"},
        {"WAREMOVINGS", "CODE INTEGER, DOCNO VARCHAR(32), DATETIME TIMESTAMP, DOCID VARCHAR(16), SOURCEDOCID "
                        "VARCHAR(16), DESTCODE INTEGER, FLAGS INTEGER, DOCSUMM MONEY, SELFSUMM MONEY, FMAINSTORE "
                        "T_BOOLEAN, ISCOMPLETE T_BOOLEAN, SOURCEDOCDT TIMESTAMP, SOURCEDOCUSEWAREVAT T_BOOLEAN, ISREVERSED T_BOOLEAN, "
                        "REVERSEDATE TIMESTAMP"},
        {"WAREOPS", "CODE INTEGER, OPTYPE INTEGER, DOCNO VARCHAR(32), DATETIME TIMESTAMP, DOCID VARCHAR(16), DOCSUMM "
                    "MONEY, FMAINSTORE T_BOOLEAN, ISCOMPLETE T_BOOLEAN, SELFSUMM MONEY, SOURCEDOCID VARCHAR(16), "
                    "REASON VARCHAR(250), DATE_OF_COMMENCEMENT TIMESTAMP, EXPIRY_DATE TIMESTAMP, ACTIVATED_AT "
                    "TIMESTAMP, FLAGS INTEGER, ISREVERSED T_BOOLEAN, REVERSEDATE TIMESTAMP, BYWRITEOFFNORM T_BOOLEAN"},
        {"WAREORIGINS", "ID INTEGER, NAME VARCHAR(10), FULLNAME VARCHAR(50)"},
        {"WAREPROPS", "WARECODE INTEGER, PROPCODE INTEGER, PROP_VALUE_CODE INTEGER"},
        {"WARES",
         "CODE INTEGER, NAME VARCHAR(128), GROUPCODE INTEGER, UNITS INTEGER, NDS DOUBLE, NP DOUBLE, ISSERVICE "
         "T_BOOLEAN, PRICE MONEY, AVGSELFPRICE DOUBLE, AMOUNT DOUBLE, MAINQTY DOUBLE, INITIALREMAINDER DOUBLE, INCOME "
         "DOUBLE, DISCARD DOUBLE, MINREMAINDER DOUBLE, DESCRIPTION VARCHAR(250), HOTKEY INTEGER, NEWPRICE MONEY, BARCODE "
         "VARCHAR(128), IS_DISABLED "
         "T_BOOLEAN, SALE_ONLY_IN_BUNDLING T_BOOLEAN, ENABLEFREEPRICE T_BOOLEAN, ECRSECTION INTEGER, "
         "CASHLESSECRSECTION INTEGER, INTERNALINCOME FLOAT, INTERNALOUTCOME FLOAT, POSTING FLOAT, ANALOGGROUPCODE "
         "INTEGER, MANUFACTURERCODE INTEGER, ISALCO T_BOOLEAN, ALCOWARETYPECODE INTEGER, ALCOVOLUME FLOAT, "
         "ALCOIMPORTERCODE INTEGER, EXTIDENTIFIER VARCHAR(50), ORIGINID INTEGER, WARETYPE INTEGER, WRITEOFFNORM "
         "FLOAT, FORBIDINCOME T_BOOLEAN, ECRITEMTYPE INTEGER, GTIN BIGINT"},
        {"WARESELL", "WSID INTEGER, CHECKID INTEGER, TIMESTAMP TIMESTAMP, ISRETURN T_BOOLEAN, WARECODE INTEGER, AMOUNT "
                     "DOUBLE, MEASURINGUNITS INTEGER, ORIGPRICE MONEY, PRICE DOUBLE, DISCOUNTEDPRICE DOUBLE, COST "
                     "DOUBLE, SELFPRICE DOUBLE, ECRSECTION INTEGER, RETURNEDAMOUNT DOUBLE, BUNDLINGCODE INTEGER, FLAGS "
                     "INTEGER, MARK VARCHAR(200), TAG2106VALUE INTEGER"},
        {"WARESINCOMINGS", "CODE INTEGER, WARECOMINGCODE INTEGER, WARECODE INTEGER, INCAMOUNT DOUBLE, INCPRICE DOUBLE, "
                           "SELFPRICE DOUBLE, RETPRICE DOUBLE, NDS DOUBLE, OLDRETPRICE DOUBLE, VATVALUE FLOAT, EXPIRYDATE TIMESTAMP, "
                           "EXPIRATIONREPORTPROCESSED T_BOOLEAN, EXPIRYREPORTDATEPROCESSED TIMESTAMP"},
        {"WARESINMOVINGS", "CODE INTEGER, WAREMOVINGCODE INTEGER, WARECODE INTEGER, INCAMOUNT DOUBLE, INCPRICE DOUBLE, "
                           "RETPRICE DOUBLE, VATVALUE FLOAT"},
        {"WARESINOPS", "CODE INTEGER, WAREOPCODE INTEGER, WARECODE INTEGER, OLDAMOUNT DOUBLE, NEWAMOUNT DOUBLE, "
                       "OLDPRICE MONEY, NEWPRICE MONEY, INCSELFPRICE DOUBLE, EXPIRYDATE TIMESTAMP, "
                       "EXPIRATIONREPORTPROCESSED T_BOOLEAN, EXPIRYREPORTDATEPROCESSED TIMESTAMP"},
        {"WARESSCALESPOS", "ID INTEGER, TABLENAME VARCHAR(32)"},
        {"WARESSCALESPOSDETAILS", "ID INTEGER, TABLEID INTEGER, WARECODE INTEGER, WARESCALESPOS INTEGER, TAREWEIGHT "
                                  "FLOAT, BESTBEFORE TIMESTAMP"},
        {"WARESTAT", "WARECODE INTEGER, AMOUNT DOUBLE, SUMM DOUBLE, COST DOUBLE, GROUPCODE INTEGER, SELFCOST "
                     "DOUBLE, PAYMENTID INTEGER, ORIGCOST DOUBLE"},
        {"WARESTATBYRELAY", "RELAYID INTEGER, WARECODE INTEGER, PAYMENTID INTEGER, AMOUNT DOUBLE, SUMM DOUBLE"},
        {"WARES_BUNDLING", "BUNDLING_CODE INTEGER, SERVICE_CODE INTEGER, WARE_CODE INTEGER, AMOUNT DOUBLE, FLAGS "
                           "INTEGER"},
        {"WARE_PROP_VALUES", "CODE INTEGER, PROP_VALUE VARCHAR(250)"},
        {"WSLICES", "CODE INTEGER, CREATED_AT TIMESTAMP, NAME VARCHAR(128), IS_ACTIVE T_BOOLEAN"},
        {"WSLICE_ITEMS", "SLICE_CODE INTEGER, WARE_CODE INTEGER, QUANTITY DOUBLE, SELF_PRICE DOUBLE, IS_VALID "
                         "T_BOOLEAN, INVALID_AT TIMESTAMP, CORRECT_IN_TIME T_BOOLEAN, INCORRECT_AT TIMESTAMP"},
        {"WSLICE_PRICES", "SLICE_CODE INTEGER, WARE_CODE INTEGER, RETAIL_PRICE DOUBLE"},
    };
    return tables;
}

// Compared as a whole set: a generator that is missing and one that isn't listed here both fail
// the test. A step that adds a generator needs its name here.
const std::set<std::string> kGenerators{
    "GEN_WARECHECKS_CHECKID", "GEN_RELAYS_ID", "GEN_RELAY_SELL_INTERVALS_ID", "GEN_UNITDICT_ID", "GEN_WSLICES_ID",
    "GEN_WARES_BUNDLING_CODE", "GEN_DSC_WARE_SELL_ID", "GEN_PROPSFORWARES_CODE", "GEN_PROPERTIES_ID",
    "GEN_WARECHECKSTAT_CODE", "GEN_WARESINCOMINGS_CODE", "GEN_WARESINMOVINGS_CODE", "GEN_WARESINOPS_CODE",
    "GEN_WARECASHLESSEXPDETAILS_CODE", "GEN_RESERVINGWARESDETAILS_CODE", "SCALESPOSTABLEGEN", "WARESSCALESPOSGEN",
    "GEN_EGAISWAYBILLS_CODE", "GEN_EGAISINFORMBS_CODE", "GEN_EGAISINFORMBDETAILS_CODE", "GEN_EGAISWAYBILLDETAILS_CODE",
    "GEN_EGAIS_CODE", "GEN_EGAISCHARGEON_CODE", "GEN_EGAISWARECHARGEON_CODE", "GEN_EGAISMOVING_CODE",
    "GEN_EGAISMOVINGWARE_CODE", "GEN_EGAISWRITEOFF_CODE", "GEN_EGAISWRITEOFFWARE_CODE",
    "GEN_EGAISBARCODEREQUEST_CODE", "GEN_EGAISBARCODEWARE_CODE", "GEN_EGAISWAYBILLMARKS_CODE"};

// Trigger: its table, kind (1 before insert, 3 before update... as
// RDB$TRIGGER_TYPE), position.
const std::map<std::string, std::string> kTriggers{
    {"WSLICES_BI", "WSLICES 1 0"},
    {"TR_WAREOPS_BIU", "WAREOPS 17 0"},
    {"WARES_BUNDLING_BI", "WARES_BUNDLING 1 0"},
    {"DSC_WARE_SELL_BI", "DSC_WARE_SELL 1 0"},
    {"PROPSFORWARES_BI", "PROPSFORWARES 1 0"},
    {"WPROPVAL_BI", "WARE_PROP_VALUES 1 0"},
    {"WRCHECKSTAT_BI", "WARECHECK_STAT 1 0"},
    {"WSPTABLE_BI", "WARESSCALESPOS 1 0"},
    {"WSPDETAIL_BI", "WARESSCALESPOSDETAILS 1 0"},
    {"EGAISWAYBILLS_BI", "EGAISWAYBILLS 1 0"},
    {"EGAISINFORMBS_BI", "EGAISINFORMBS 1 0"},
    {"EGAISINFORMBDETAILS_BI", "EGAISINFORMBDETAILS 1 0"},
    {"EGAISWAYBILLDETAILS_BI", "EGAISWAYBILLDETAILS 1 0"},
    {"EGAISORGS_BI", "EGAISORGS 1 0"},
    {"EGAISWAYBILLMARKS_BI", "EGAISWAYBILLMARKS 1 0"},
    {"REMOVEGROUPFROMALTGROUP", "WAREGROUPS 5 0"},
    {"REMOVEWAREFROMALTGROUP", "WARES 5 0"},
};

// Names alone; the bodies are compared through their sources in StructureDump, between two runs
// and not against a fixed text.
const std::set<std::string> kProcedures{"GET_WARES_SUBGROUP", "GET_WARES_BRANCH", "GET_WARES_BRANCH_REMS",
                                        "POSTEVENT", "GET_BALANCE_SHEET_FOR_WARE", "GET_GROUP_PATH"};

// Indices of their own (not those of keys): name, table and columns.
const std::set<std::string> kIndices{
    "IXBARCODESBYBARCODE BARCODES BARCODE",
    "IXBARCODESBYWARECODE BARCODES WARECODE",
    "IXWARESINCOMINGSBYWARE WARESINCOMINGS WARECODE",
    "IXWARESINMOVINGSBYWARE WARESINMOVINGS WARECODE",
    "IXWARESINOPSBYWARE WARESINOPS WARECODE",
    "IXWARESINOPSBYOP WARESINOPS WAREOPCODE",
    "IXWARESINCOMINGSBYCOMING WARESINCOMINGS WARECOMINGCODE",
    "IXWARESINMOVINGSBYMOVING WARESINMOVINGS WAREMOVINGCODE",
    "IXWARESELLBYCHECK WARESELL CHECKID",
    "IXWARECHECKSBYTIME WARECHECKS CHECKTIME",
    "IXWARECOMINGSBYDOCID WARECOMINGS DOCID",
    "IXRELAYSELLDETAILSBYINTERVAL RELAY_SELL_DETAILS INTERVAL_CODE",
    "IXRELAYSELLINTERVALSBYEND RELAY_SELL_INTERVALS END_DT",
    "IXWARESBYBARCODE WARES BARCODE",
    "IXWAREOPSBYDATEOFCOMMENCEMENT WAREOPS DATE_OF_COMMENCEMENT",
    "IXWARESTATBYRELAY WARESTATBYRELAY RELAYID,WARECODE,PAYMENTID",
    "IXWAREOPSBYDOCID WAREOPS DOCID",
    "IX_WAREOPS_EXPIRE_DATE WAREOPS EXPIRY_DATE",
};

// Named keys: kind, table and columns (and the table a foreign key names).
const std::set<std::string> kNamedKeys{
    "PK_WSLICES PRIMARY KEY WSLICES CODE",
    "PK_WSLICE_ITEMS PRIMARY KEY WSLICE_ITEMS SLICE_CODE,WARE_CODE",
    "PK_WSLICE_PRICES PRIMARY KEY WSLICE_PRICES SLICE_CODE,WARE_CODE",
    "PK_DCTTERMS PRIMARY KEY DCTTERMS DCTID",
    "PK_DSC_WARE_SELL PRIMARY KEY DSC_WARE_SELL CHECK_TIME,REC_ID",
    "PK_WARE_PROP_VALUE PRIMARY KEY WARE_PROP_VALUES CODE",
    "PK_WARECHECK_STAT PRIMARY KEY WARECHECK_STAT RELAY_INTERVAL_CODE,CODE",
    "PK_WARES_BUNDLING PRIMARY KEY WARES_BUNDLING SERVICE_CODE,WARE_CODE",
    "FK_RWCODE FOREIGN KEY RESERVINGWARESDETAILS RESERVINGWARESCODE",
    "FK_CASHLESSEXPCODE FOREIGN KEY WARECASHLESSEXPENDITUREDETAILS WARECASHLESSEXPENDITURECODE",
    "FK_WSPTBLID FOREIGN KEY WARESSCALESPOSDETAILS TABLEID",
    "PK_EGAISWAYBILLS PRIMARY KEY EGAISWAYBILLS CODE",
    "PK_EGAISINFORMBS PRIMARY KEY EGAISINFORMBS CODE",
    "PK_EGAISINFORMBDETAILS PRIMARY KEY EGAISINFORMBDETAILS CODE",
    "PK_EGAISWAYBILLDETAILS PRIMARY KEY EGAISWAYBILLDETAILS CODE",
    "PK_EGAISORGS PRIMARY KEY EGAISORGS CODE",
    "PK_EGAISCHARGEON PRIMARY KEY EGAISCHARGEON CHARGEONID",
    "PK_EGAISWARECHARGEON PRIMARY KEY EGAISCHARGEONDETAILS WARECHARGEONID",
    "PK_EGAISMOVINGTOSECONDREG PRIMARY KEY EGAISMOVINGTOSECONDREG MOVINGID",
    "PK_EMTOSECREGDETAILS PRIMARY KEY EGAISMOVINGTOSECONDREGDETAILS WAREID",
    "PK_EGAISWRITEOFF PRIMARY KEY EGAISWRITEOFF WRITEOFFID",
    "PK_EWRITEOFFDETAILS PRIMARY KEY EGAISWRITEOFFDETAILS WAREID",
    "PK_ETTN PRIMARY KEY EGAISTTN TTNID",
    "PK_ETTNDETAILS PRIMARY KEY EGAISTTNDETAILS WAREID",
    "PK_EBARCODEREQUEST PRIMARY KEY EGAISBARCODEREQUEST REQUESTID",
    "PK_EBRDETAILS PRIMARY KEY EGAISBARCODEREQUESTDETAILS WAREID",
    "PK_EWBMARKS PRIMARY KEY EGAISWAYBILLMARKS MARKID",
    "FK_POSCODE FOREIGN KEY PDFCODES POSCODE",
};

// One cell as text. The word for null keeps it apart from an empty text, which matters below where
// joined texts are compared with an expected value that ends in empty parts.
std::string Text(const rtl::Variant& v) { return v.IsNull() ? std::string("NULL") : rtl::VarToStr(v); }

// ---- What the database holds ----

std::map<std::string, std::string> ActualTables(ITradeStatements& db)
{
    // One row per column, ordered by table and position, because the loop below only appends.
    // FIELD_SOURCE names the domain behind the column, and RDB$FIELDS holds its type and length.
    // System tables are left out; COALESCE treats a missing system flag as a user table.
    const auto rows = db.OpenRecordSet(
        "SELECT TRIM(rf.RDB$RELATION_NAME), TRIM(rf.RDB$FIELD_NAME), TRIM(rf.RDB$FIELD_SOURCE), f.RDB$FIELD_TYPE, "
        "f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_SCALE FROM RDB$RELATION_FIELDS rf "
        "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
        "WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION");
    std::map<std::string, std::string> tables;
    for (const auto& r : rows.Rows) {
        const std::string source = Text(r[2]);
        std::string type;
        // The domain is asked for before the type. Otherwise a T_BOOLEAN or MONEY column would
        // show its base type, and a column made with the plain type instead of the domain would
        // pass unseen.
        if (source == "T_BOOLEAN" || source == "MONEY") {
            type = source;
        } else {
            // These are the type codes of RDB$FIELD_TYPE. One that isn't listed becomes "TYPE" and
            // its number, so an unforeseen type shows in the failure message instead of passing
            // for another.
            switch (rtl::VarToInt(r[3])) {
            case 7: type = "SMALLINT"; break;
            case 8: type = "INTEGER"; break;
            case 10: type = "FLOAT"; break;
            // A 64-bit integer with a negative scale holds decimals and counts as NUMERIC; with
            // scale 0 it is a plain BIGINT, such as the GTIN of Wares.
            case 16: type = rtl::VarToInt(r[5]) < 0 ? "NUMERIC" : "BIGINT"; break;
            case 27: type = "DOUBLE"; break;
            case 13: type = "TIME"; break;
            case 35: type = "TIMESTAMP"; break;
            // The length in characters, as it was declared, not in bytes.
            case 37: type = "VARCHAR(" + Text(r[4]) + ")"; break;
            default: type = "TYPE" + Text(r[3]);
            }
        }
        // The first column of a table makes its empty entry here, and the separator is put before
        // the later ones only: "CODE INTEGER", then "CODE INTEGER, NAME VARCHAR(64)".
        std::string& list = tables[Text(r[0])];
        if (!list.empty()) list += ", ";
        list += Text(r[1]) + " " + type;
    }
    return tables;
}

// Rows as lines in a set, so neither the order of the select nor a repeated row shows. A single
// column gives plain names, and several are joined with spaces.
std::set<std::string> Names(ITradeStatements& db, const std::string& sql)
{
    std::set<std::string> names;
    for (const auto& r : db.OpenRecordSet(sql).Rows) {
        std::string line;
        for (const auto& v : r) line += (line.empty() ? "" : " ") + Text(v);
        names.insert(line);
    }
    return names;
}

// Everything the structure is made of, as one text (compared whole
// between runs).
std::string StructureDump(ITradeStatements& db)
{
    // Holds the tables with their columns, then generators, triggers, procedures and indices, then
    // the rows of the tables the steps fill. Everything passes through sorted containers, so two
    // dumps of an unchanged database are equal letter for letter.
    std::ostringstream out;
    for (const auto& [table, columns] : ActualTables(db)) out << table << ": " << columns << "\n";
    // The procedure's source is part of its line, so a changed body changes the dump even when the
    // name stays. Triggers come with their position, while generators and indices are there by
    // name alone.
    for (const char* sql :
         {"SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0",
          "SELECT TRIM(RDB$TRIGGER_NAME), RDB$TRIGGER_SEQUENCE FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0",
          "SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0",
          "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0"})
        for (const std::string& n : Names(db, sql)) out << n << "\n";
    // The contents are dumped too, because a run that leaves the structure alone could still add
    // reference rows or write settings. Rows in other tables, such as those the tests insert in
    // WareMovings, don't change the dump.
    for (const char* table : {"TRADECONFIG", "SHOPCONFIG", "ALCOWARETYPE", "WAREORIGINS", "EGAISORGS"})
        for (const std::string& n : Names(db, std::string("SELECT * FROM ") + table)) out << table << " " << n << "\n";
    return out.str();
}

// The dump with each table's columns in name order: a column a later run
// adds lands at the table's end.
std::string ColumnOrderFree(const std::string& dump)
{
    std::istringstream in(dump);
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(": ");
        // Picks the column lines and lets all others through. In "RELAYS: CODE INTEGER" the colon
        // stands at 6 and the first space at 7. In a row such as "WAREORIGINS 24 ..." the first
        // space comes before any colon.
        if (colon != std::string::npos && line.find(' ') > colon) {
            std::vector<std::string> columns;
            std::istringstream list(line.substr(colon + 2));
            // Splitting at commas is exact because no type in the dump has one inside: lengths are
            // single numbers, and NUMERIC is written without its precision.
            for (std::string c; std::getline(list, c, ',');)
                columns.push_back(c.substr(c.find_first_not_of(' ')));
            std::sort(columns.begin(), columns.end());
            // Keeps the table's name with its colon and space; the sorted columns go after it.
            line = line.substr(0, colon + 2);
            // The result has no space after the comma and ends with one, unlike the dump. That
            // does no harm as long as both sides of a comparison go through this function.
            for (const std::string& c : columns) line += c + ",";
        }
        out << line << "\n";
    }
    return out.str();
}

// Goes from the base schema to the newest version in one run, then compares each kind of object in
// both directions, so an object too many fails as surely as one missing. The expectations don't
// stop at the first difference, and one run shows them all.
TEST_F(TradeDbTest, BaseSchemaReachesTheCurrentStructureWithEveryObject)
{
    EXPECT_TRUE(Upgrade());
    EXPECT_EQ(Version(), kTradeDbVersion);
    std::map<std::string, std::string> expected = ExpectedTables();
    const std::map<std::string, std::string> actual = ActualTables(*statements);
    for (const auto& [table, columns] : expected) {
        const auto found = actual.find(table);
        if (found == actual.end()) {
            // Reported without ending the test, so the remaining tables are still compared.
            ADD_FAILURE() << "missing table " << table;
            continue;
        }
        EXPECT_EQ(found->second, columns) << table;
    }
    // The other direction: the loop above can't see a table that the list doesn't have.
    for (const auto& [table, columns] : actual)
        EXPECT_TRUE(expected.count(table)) << "unexpected table " << table << ": " << columns;

    EXPECT_EQ(Names(*statements, "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0"),
              kGenerators);
    std::map<std::string, std::string> triggers;
    // Triggers whose names start with CHECK_ are made by the server itself for constraints and are
    // left out. An inactive trigger is left out as well, so a listed one that got switched off
    // counts as missing.
    for (const auto& r : Rows("SELECT TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, "
                              "RDB$TRIGGER_SEQUENCE FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 AND "
                              "RDB$TRIGGER_NAME NOT STARTING WITH 'CHECK_' AND RDB$TRIGGER_INACTIVE = 0")
                             .Rows)
        triggers[Text(r[0])] = Text(r[1]) + " " + Text(r[2]) + " " + Text(r[3]);
    // WSLICES_BI must read "WSLICES 1 0". Type 17 is one trigger for both insert and update, and 5
    // is before delete.
    EXPECT_EQ(triggers, kTriggers);
    EXPECT_EQ(Names(*statements, "SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0"),
              kProcedures);
    std::set<std::string> indices;
    // One row per column of an index, in the order of the columns within it. Indices behind a
    // primary, unique or foreign key are left out by the NOT EXISTS; the keys are checked on their
    // own below.
    for (const auto& r : Rows("SELECT TRIM(i.RDB$INDEX_NAME), TRIM(i.RDB$RELATION_NAME), TRIM(s.RDB$FIELD_NAME) "
                              "FROM RDB$INDICES i JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                              "WHERE i.RDB$SYSTEM_FLAG = 0 AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS c "
                              "WHERE c.RDB$INDEX_NAME = i.RDB$INDEX_NAME) "
                              "ORDER BY i.RDB$INDEX_NAME, s.RDB$FIELD_POSITION")
                             .Rows) {
        // The closing space belongs to the search text: with it the table's name must match to its
        // end, and a longer name that begins alike isn't taken for the same.
        const std::string head = Text(r[0]) + " " + Text(r[1]) + " ";
        // rfind with position 0 looks at the beginning of the line only, which makes it a test for
        // a prefix.
        auto it = std::find_if(indices.begin(), indices.end(), [&](const std::string& s) { return s.rfind(head, 0) == 0; });
        if (it == indices.end()) {
            indices.insert(head + Text(r[2]));
        } else {
            // The elements of a set can't be changed in place, so the longer line is built first,
            // while the old one still exists, and then takes its place. The index on
            // WARESTATBYRELAY grows from RELAYID to RELAYID,WARECODE and then to
            // RELAYID,WARECODE,PAYMENTID.
            const std::string line = *it + "," + Text(r[2]);
            indices.erase(it);
            indices.insert(line);
        }
    }
    EXPECT_EQ(indices, kIndices);
    std::map<std::string, std::string> keyParts;
    // The server names unnamed constraints INTEG_ and a number that depends on the order they were
    // made in, so they can't be listed and are left out. The join over the index leaves out
    // constraints without one, such as NOT NULL.
    for (const auto& r : Rows("SELECT TRIM(c.RDB$CONSTRAINT_NAME), TRIM(c.RDB$CONSTRAINT_TYPE), "
                              "TRIM(c.RDB$RELATION_NAME), TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c "
                              "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                              "WHERE c.RDB$CONSTRAINT_NAME NOT STARTING WITH 'INTEG_' AND c.RDB$CONSTRAINT_NAME NOT STARTING WITH 'RDB$' "
                              "ORDER BY c.RDB$CONSTRAINT_NAME, s.RDB$FIELD_POSITION")
                             .Rows) {
        std::string& line = keyParts[Text(r[0])];
        // The first column writes name, kind, table and column; each later one adds a comma and
        // itself. PK_WSLICE_ITEMS begins with SLICE_CODE and ends as "PK_WSLICE_ITEMS PRIMARY KEY
        // WSLICE_ITEMS SLICE_CODE,WARE_CODE".
        line = line.empty() ? Text(r[0]) + " " + Text(r[1]) + " " + Text(r[2]) + " " + Text(r[3]) : line + "," + Text(r[3]);
    }
    std::set<std::string> keys;
    // The name already opens the line, so the map's key isn't needed any more.
    for (const auto& [name, line] : keyParts) keys.insert(line);
    EXPECT_EQ(keys, kNamedKeys);
    // Foreign keys cascade deletes.
    EXPECT_EQ(Names(*statements, "SELECT TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$DELETE_RULE) FROM RDB$REF_CONSTRAINTS "
                                 "WHERE RDB$CONSTRAINT_NAME NOT STARTING WITH 'INTEG_'"),
              (std::set<std::string>{"FK_CASHLESSEXPCODE CASCADE", "FK_POSCODE CASCADE", "FK_RWCODE CASCADE",
                                     "FK_WSPTBLID CASCADE"}));

    // The reference rows.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM AlcoWareType")), 74);
    // The count alone would accept 74 rows with a wrong code among them; the sum of the codes
    // catches a single mistyped one.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT SUM(Code) FROM AlcoWareType")), 20372);
    // The names are compared in full to see that the Russian text came through the connection's
    // character set undamaged.
    EXPECT_EQ(Text(Value("SELECT Name FROM AlcoWareType WHERE Code = 10")), "Спирт-сырец этиловый из пищевого сырья");
    EXPECT_EQ(Text(Value("SELECT Name FROM AlcoWareType WHERE Code = 520")), "Напитки, изготавливаемые на основе пива");
    EXPECT_EQ(Text(Value("SELECT Name FROM AlcoWareType WHERE Code = 231")),
              "Коньяки обработанные, предназначенные для отгрузки с целью розлива на других предприятиях или "
              "промпереработки");
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM WareOrigins")), 28);
    // In SQL a null in any part makes the whole joined text null, so this also shows that both
    // columns are filled.
    EXPECT_EQ(Text(Value("SELECT Name || '/' || Fullname FROM WareOrigins WHERE Id = 0")), "Нет/Не установлено");
    EXPECT_EQ(Text(Value("SELECT Name || '/' || Fullname FROM WareOrigins WHERE Id = 24")), "ЧЕХИЯ/ЧЕХИЯ");
    EXPECT_EQ(Text(Value("SELECT Name || '/' || Fullname FROM WareOrigins WHERE Id = 27")), "Литва/Литва");
    // The two slashes at the end stand for an INN and a description that are empty texts and not
    // nulls; a null in either would turn the whole value into "NULL".
    EXPECT_EQ(Text(Value("SELECT FullName || '/' || ShortName || '/' || INN || '/' || description FROM EgaisOrgs "
                         "WHERE Code = 0")),
              "Неизвестно/Неизвестно//");
    // The rows the run made first, and the settings its steps wrote.
    EXPECT_EQ(Names(*statements, "SELECT dbver, fire_db_ver, flags, AUTOSAVE_TIME, SMPERIOD, SMSHOWWARNING, "
                                 "SMCREATESLICEWHENRELAYCLOSE, REPORT_PERIOD_BY_RELAYS, "
                                 "ALLOWWAREGROUPEXTRAMANUALEDIT FROM tradeConfig"),
              (std::set<std::string>{"0 104 0 5 7 1 0 1 1"}));
    // One row with zeros in both columns: the base schema has the table without a row, so the run
    // made it.
    EXPECT_EQ(Names(*statements, "SELECT db_ver, flags FROM shopConfig"), (std::set<std::string>{"0 0"}));
    // Text columns compare as Russian text.
    EXPECT_EQ(Text(Value("SELECT TRIM(RDB$DEFAULT_COLLATE_NAME) FROM RDB$CHARACTER_SETS WHERE "
                         "RDB$CHARACTER_SET_NAME = 'WIN1251'")),
              "PXW_CYRL");
    EXPECT_EQ(Text(Value("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")), "WIN1251");
}

// A current database takes no step, yet the upgrader still looks for certain objects that such a
// database may lack and makes them. The test takes some away, group by group, and looks at three
// things each time: the return value, the structure and the number of log lines.
TEST_F(TradeDbTest, ACurrentDatabaseRunsNothingAndIsLeftAsItWas)
{
    ASSERT_TRUE(Upgrade());
    // Empties the log of the first run, so what is taken later belongs to the runs after this
    // point. The same call stands before the other counts below for the same reason.
    TakeUpgradeLog();
    // The reference for the whole test: after each repair the structure must come back to this.
    const std::string before = StructureDump(*statements);
    // False means that no step ran. It doesn't mean that nothing was changed, as the repairs below
    // show.
    EXPECT_FALSE(Upgrade());
    EXPECT_EQ(StructureDump(*statements), before);
    EXPECT_TRUE(TakeUpgradeLog().empty());
    // A database made current before the ware barcode's index existed gains
    // it at its next run, and only then.
    statements->ExecSQL("DROP INDEX IxWaresByBarCode");
    // The index was dropped past the upgrader, so what is remembered of the structure must be
    // forgotten before the next run looks for it.
    statements->DiscardMetadataCache();
    // Still false although the index is made again: a repair isn't a step and leaves the version
    // alone.
    EXPECT_FALSE(Upgrade());
    EXPECT_EQ(StructureDump(*statements), before);
    const std::vector<std::string> log = TakeUpgradeLog();
    // An ASSERT, because the next line reads the first element and an empty log has none.
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_NE(log[0].find("IxWaresByBarCode"), std::string::npos) << log[0];
    // So does one made before the catalogue's barcode index and the goods
    // documents' later columns: a receipt would fail on it otherwise.
    statements->ExecSQL("DROP INDEX IxBarCodesByWareCode");
    // The dropped column comes back at the end of its table, not in its old place, so from here on
    // the dumps are compared without regard to column order.
    statements->ExecSQL("ALTER TABLE WareMovings DROP SourceDocDT");
    statements->ExecSQL("ALTER TABLE WareComings DROP NdsSumm");
    statements->DiscardMetadataCache();
    EXPECT_FALSE(Upgrade());
    EXPECT_EQ(ColumnOrderFree(StructureDump(*statements)), ColumnOrderFree(before));
    // One line for each repaired object: the index and the two columns.
    EXPECT_EQ(TakeUpgradeLog().size(), 3u);
    // Shows that the restored column takes a value. The row stays in the table, and the comparison
    // below isn't disturbed by it because the dump doesn't hold the rows of WareMovings.
    Exec("INSERT INTO WareMovings (Code, SourceDocDT) VALUES (1, '2026-12-01 10:00:00')");
    // A start version equal to the current one has no steps above it.
    EXPECT_FALSE(Upgrade("104"));
    // A start version beyond the newest step finds nothing to run either and isn't an error.
    EXPECT_FALSE(Upgrade("250"));
    EXPECT_EQ(ColumnOrderFree(StructureDump(*statements)), ColumnOrderFree(before));
    // And one made before the shift close's columns, whose stored ware
    // statistics still have their key on the ware code: the shift close
    // would fail on it otherwise.
    TakeUpgradeLog();
    // Ten columns are dropped and one key is added, which gives the eleven log lines expected
    // below. The key goes on last, when PaymentID is no longer in the table.
    for (const char* sql : {"ALTER TABLE relays DROP Relay_ID", "ALTER TABLE relays DROP Start_DT",
                            "ALTER TABLE relays DROP End_DT", "ALTER TABLE relays DROP Relay_Order",
                            "ALTER TABLE relay_sell_details DROP Nds_Sum", "ALTER TABLE WareStat DROP Cost",
                            "ALTER TABLE WareStat DROP GroupCode", "ALTER TABLE WareStat DROP SelfCost",
                            "ALTER TABLE WareStat DROP PaymentID", "ALTER TABLE WareStat DROP OrigCost",
                            "ALTER TABLE WareStat ADD PRIMARY KEY (WareCode)"})
        statements->ExecSQL(sql);
    statements->DiscardMetadataCache();
    EXPECT_FALSE(Upgrade());
    // The dump lists indices by name, so the index behind the added key must be gone as well for
    // the two texts to be equal.
    EXPECT_EQ(ColumnOrderFree(StructureDump(*statements)), ColumnOrderFree(before));
    const std::vector<std::string> shiftLog = TakeUpgradeLog();
    EXPECT_EQ(shiftLog.size(), 11u) << ::testing::PrintToString(shiftLog);
    Exec("INSERT INTO relays (Code, Relay_ID, Start_DT, End_DT, Relay_Order) VALUES "
         "(1, 77, '2026-12-19 08:00:00', '2026-12-20 08:00:00', 3)");
    // Without the restored Nds_Sum this insert would fail.
    Exec("INSERT INTO relay_sell_details (Interval_Code, Nds_Sum) VALUES (1, 2.5)");
    // The same ware in cash and on account.
    Exec("INSERT INTO WareStat (WareCode, Cost, GroupCode, SelfCost, PaymentID, OrigCost) VALUES (10, 1, 2, 3, 0, 4)");
    // The second row has the same ware code and differs in PaymentID. With the old key on WareCode
    // alone it would be refused as a duplicate.
    Exec("INSERT INTO WareStat (WareCode, Cost, GroupCode, SelfCost, PaymentID, OrigCost) VALUES "
         "(10, 1, 2, 3, 536870917, 4)");
    // Both rows were taken, so the key is really gone and not just missing from the log.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM WareStat WHERE WareCode = 10")), 2);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT Relay_Order FROM relays WHERE Relay_ID = 77")), 3);

    // A balance sheet body of an earlier build is replaced by this one's,
    // and only once.
    std::string older = detail::GetBalanceSheetForWareProc(true, true);
    // A comment inside the procedure's body. Taking it out gives a body that works the same but
    // has another source, which is enough to be recognised as not the current one.
    const std::string mark = "/* Discounts and price differences are retail amounts: none at cost. */";
    // Must hold before the erase: with npos as the position, erase would throw and hide the real
    // cause, a changed wording in the procedure.
    ASSERT_NE(older.find(mark), std::string::npos);
    older.erase(older.find(mark), mark.size());
    // Installs the altered body directly, past the upgrader, as an earlier build would have left
    // it.
    statements->ExecSQL(older);
    statements->DiscardMetadataCache();
    TakeUpgradeLog();
    EXPECT_FALSE(Upgrade());
    const std::vector<std::string> procLog = TakeUpgradeLog();
    // One line and no more: just the procedure differed, and the objects repaired earlier in the
    // test aren't made a second time.
    ASSERT_EQ(procLog.size(), 1u) << ::testing::PrintToString(procLog);
    EXPECT_NE(procLog[0].find("GET_BALANCE_SHEET_FOR_WARE"), std::string::npos) << procLog[0];
    // The stored source now equals the one the upgrader compares with, so it finds no difference
    // and logs nothing. Without this check a comparison that never matches would replace the body
    // at each start.
    EXPECT_FALSE(Upgrade());
    EXPECT_TRUE(TakeUpgradeLog().empty());
}

// The start switch: steps above it run again on a current database, what
// they find made is logged and skipped, and the run's line comes last.
TEST_F(TradeDbTest, TheStartSwitchRepeatsTheStepsAboveIt)
{
    // Brings the database to the newest version first, since the switch is of interest where no
    // step would run by itself.
    ASSERT_TRUE(Upgrade());
    // A value no step writes: the upgrade leaves 5 here. It tells whether the step that sets it
    // ran again, 9 for no and 5 for yes.
    Exec("UPDATE tradeConfig SET AUTOSAVE_TIME = 9");
    TakeUpgradeLog();
    // With "100" the steps 101, 102 and 104 run again, as there is no 103. True, because steps
    // were run although the stored version was current.
    EXPECT_TRUE(Upgrade("100"));
    EXPECT_EQ(Version(), kTradeDbVersion);
    const std::vector<std::string> log = TakeUpgradeLog();
    // Four columns found in place, one of TradeConfig and three of WaresInOps, and the line of the
    // run itself.
    ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
    // The text ends with a colon and a space; the server's own message follows and isn't compared,
    // because its wording belongs to the server.
    EXPECT_NE(log[0].find("SafeExecSQL: ALTER TABLE TradeConfig ADD DenyWarecomingWithoutPricing T_BOOLEAN: "),
              std::string::npos)
        << log[0];
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(log[i].find("SafeExecSQL: ALTER TABLE WaresInOps ADD "), std::string::npos) << log[i];
    EXPECT_NE(log[4].find(" Обновление структуры БД Firebird с версии 100 до версии 104"), std::string::npos) << log[4];
    EXPECT_EQ(rtl::VarToInt(Value("SELECT AUTOSAVE_TIME FROM tradeConfig")), 9) << "step 16 did not run again";

    // Every step again: everything each finds is skipped, and the data
    // steps repeat their changes.
    EXPECT_TRUE(Upgrade("-1"));
    // Repeating all the steps must not leave the version at some lower step.
    EXPECT_EQ(Version(), kTradeDbVersion);
    // The 9 from above is overwritten, which proves that "-1" reached below the step that writes
    // the setting.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT AUTOSAVE_TIME FROM tradeConfig")), 5);
    // The step that fills the table ran over rows that were already there and must not double
    // them.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM AlcoWareType")), 74);
    // An empty text and a blank are treated as no switch at all, just like a word. Were they read
    // as 0, the whole upgrade would repeat at each start.
    for (const char* junk : {"x", "", " "}) {
        SCOPED_TRACE(junk);
        EXPECT_FALSE(Upgrade(junk)) << "not a number: the stored version counts";
    }
}

TEST_F(TradeDbTest, AMissingVersionColumnAndEmptyRowsAreMadeFirst)
{
    // The base schema has neither the column nor the rows.
    EXPECT_FALSE(Rows("SELECT * FROM tradeConfig").Columns.empty());
    // Checks the starting point: if the base schema ever got the column, the test would no longer
    // show that the upgrader adds it.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'TRADECONFIG' "
                                  "AND RDB$FIELD_NAME = 'FIRE_DB_VER'")),
              0);
    // Stops at 3, early enough that the row checked next is the one the upgrader made before its
    // steps, with the version it reached.
    EXPECT_TRUE(Upgrade("", 3));
    EXPECT_EQ(Version(), 3);
    // A single row is expected: dbver and flags are 0 and the version is 3. It didn't exist in the
    // base schema.
    EXPECT_EQ(Names(*statements, "SELECT dbver, fire_db_ver, flags FROM tradeConfig"),
              (std::set<std::string>{"0 3 0"}));
    // A row without a version reads as 0: every step runs.
    Exec("UPDATE tradeConfig SET fire_db_ver = NULL");
    // Steps 1 to 3 meet their own results from the run above and have to pass over them.
    EXPECT_TRUE(Upgrade());
    EXPECT_EQ(Version(), kTradeDbVersion);
}

// ---- Failures through a seam ----

// Fails the statements that contain a text, with a reason that is not
// "already there".
class TFailingStatements final : public ITradeStatements {
public:
    // Keeps a reference to the real statements, which must live longer than this object, and a
    // copy of the text to look for.
    TFailingStatements(ITradeStatements& inner, std::string failing) : inner_(inner), failing_(std::move(failing)) {}
    void ExecSQL(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        // Looks for the text anywhere in the statement, with case and spacing as written. Unlike a
        // one-time hold it fails each time the text comes, so a repeated attempt within the same
        // run fails as well. An empty text fails nothing.
        if (!failing_.empty() && sql.find(failing_) != std::string::npos)
            throw EInterbaseError("lock conflict on no wait transaction", -913, {335544345});
        inner_.ExecSQL(sql, params);
    }
    // Reads are never made to fail; the seam covers the statements that change something.
    rtl::Variant SelectValue(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        return inner_.SelectValue(sql, params);
    }
    bool Exists(const std::string& table, const std::string& condition) override
    {
        return inner_.Exists(table, condition);
    }
    db::TDeskRows OpenRecordSet(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        return inner_.OpenRecordSet(sql, params);
    }
    // Transactions go to the real database, so a rollback after the thrown error really undoes
    // what the step has done, and the test can see its effect.
    void StartTransaction() override { inner_.StartTransaction(); }
    void CommitTransaction() override { inner_.CommitTransaction(); }
    void RollbackTransaction() override { inner_.RollbackTransaction(); }
    bool InTransaction() override { return inner_.InTransaction(); }
    void DiscardMetadataCache() override { inner_.DiscardMetadataCache(); }

private:
    ITradeStatements& inner_;
    std::string failing_;
};

// Four places where a run can break off. In each the upgrader must throw with the step and the
// version in its message, leave no transaction open, keep the version of the last whole step and
// be able to go on at the next start.
TEST_F(TradeDbTest, AnyOtherFailureStopsTheRunAtTheLastWholeStep)
{
    const struct {
        const char* name;
        // A part of the statement to fail. "SET fire_db_ver = 5" would also fit 50 and later, but
        // the run already stops at the write of 5.
        const char* failing;
        // The version before the failed step: 16 for step 17, and 102 for step 104, because 103
        // doesn't exist.
        int versionLeft;
        // A part of the expected message, with the beginning of the server's reason at the end, so
        // it is clear that the cause is passed on and not swallowed.
        const char* reason;
    } rows[] = {
        {"a statement of a step", "ADD LASTMOVINGDOCCODE", 16,
         "Обновление структуры БД Firebird остановлено на шаге 17 (версия БД 16): lock conflict"},
        {"a data statement", "INSERT INTO AlcoWareType (Code, Name) VALUES (200,", 51,
         "остановлено на шаге 52 (версия БД 51): lock conflict"},
        {"the version write after a step", "SET fire_db_ver = 5", 4,
         "Не удалось записать версию структуры БД Firebird 5: lock conflict"},
        {"the version write of the last step", "SET fire_db_ver = 104", 102,
         "Не удалось записать версию структуры БД Firebird 104: lock conflict"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // Made inside the loop after SetUp, as it refers to the statements of this case's
        // database; those of the case before are gone.
        TFailingStatements failing(*statements, row.failing);
        TTradeUpgradeSettings settings;
        // EXPECT_THROW would check the type alone; the message is needed too, so the exception is
        // caught by hand. Any other type of exception isn't caught here and fails the test.
        try {
            TFbDBUpgrader::Upgrade(failing, settings);
            ADD_FAILURE() << "the run went through";
        } catch (const ETradeUpgradeFailed& e) {
            EXPECT_NE(std::string(e.what()).find(row.reason), std::string::npos) << e.what();
        }
        // Asked of the real statements, not of the failing wrapper. A transaction left open would
        // keep its locks and hold up the next start.
        EXPECT_FALSE(statements->InTransaction());
        Reopen();
        // Read after reopening, so it is the version the database has stored and not one left over
        // in the connection.
        EXPECT_EQ(Version(), row.versionLeft);
        // The next start goes on from there.
        EXPECT_TRUE(Upgrade());
        // In the cases with a failed version write the step itself was already done, so this run
        // repeats it and has to skip what it finds made.
        EXPECT_EQ(Version(), kTradeDbVersion);
        // The second case broke off among these inserts, at code 200. The complete count shows
        // that the repeated step neither lost the rows before that point nor made them twice.
        EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM AlcoWareType")), 74);
    }
}

// Asks the deciding function directly, without a database. The outcome depends on statement and
// message together, and the table holds pairs that differ in just one of them.
TEST(TradeUpgradeFailures, OnlyWhatIsThereAlreadyOrGoneIsSkipped)
{
    const struct {
        const char* sql;
        const char* message;
        // True when the failure means that the statement's aim is reached already: the object is
        // there, or the one to be dropped is gone. The same ALTER TABLE for GTIN is skipped with
        // "already exists" and stops the run with "Table unknown". A "does not exist" is fine for
        // a DROP but not for an ADD to a missing table.
        bool skipped;
    } rows[] = {
        {"ALTER TABLE Wares ADD GTIN bigint", "unsuccessful metadata update\n-Column GTIN already exists", true},
        {"CREATE GENERATOR X", "unsuccessful metadata update\n-Sequence X already exists", true},
        {"INSERT INTO WareOrigins VALUES (1)", "violation of PRIMARY or UNIQUE KEY constraint \"INTEG_5\"", true},
        {"ALTER TABLE T ADD CONSTRAINT PK PRIMARY KEY (A)", "Attempt to define a second PRIMARY KEY for the same table",
         true},
        {"DROP TRIGGER ShopBillPositions_BD", "Trigger SHOPBILLPOSITIONS_BD not found", true},
        {"ALTER TABLE WAREPROPS DROP PropValue", "column PROPVALUE does not exist in table/view WAREPROPS", true},
        {"ALTER TABLE Wares ADD GTIN bigint", "Table unknown\n-WARES", false},
        {"ALTER TABLE Missing ADD X INTEGER", "Table MISSING does not exist", false},
        {"UPDATE Wares SET Amount = 0", "lock conflict on no wait transaction", false},
        {"CREATE INDEX I ON T (A)", "connection lost to database", false},
    };
    for (const auto& row : rows) {
        // Both texts go in the trace, because several cases share a statement or nearly share a
        // message and one alone wouldn't tell them apart.
        SCOPED_TRACE(row.sql + std::string(" / ") + row.message);
        EXPECT_EQ(IsAlreadyDoneFailure(row.sql, rtl::Exception(row.message)), row.skipped);
    }
}

TEST(TradeUpgradeSteps, NumbersRunInOrderWithoutTheMissingOnes)
{
    const std::vector<int>& n = TradeUpgradeStepNumbers();
    // 104 numbers less the three that don't exist: 38, 81 and 103. A new step changes this count
    // and the last number below.
    EXPECT_EQ(n.size(), 101u);
    // The run takes the steps in this order and stores the version after each one, so a number out
    // of order would let the stored version go backwards.
    EXPECT_TRUE(std::is_sorted(n.begin(), n.end()));
    EXPECT_EQ(n.front(), 1);
    EXPECT_EQ(n.back(), 104);
    // Counted one by one, so the message names the number that turned up.
    for (int missing : {38, 81, 103}) EXPECT_EQ(std::count(n.begin(), n.end(), missing), 0) << missing;
    // No lines give an empty text, without a line break.
    EXPECT_EQ(TFbDBUpgrader::BuildSqlText({}), "");
    // The break is CR LF and stands between the lines only; none follows the last one.
    EXPECT_EQ(TFbDBUpgrader::BuildSqlText({"a", "b", "c"}), "a\r\nb\r\nc");
}

}  // namespace
}  // namespace data::tradedb

namespace data::tradedb {
namespace {

// The older form of the ware discounts is made again only while it holds
// nothing: rows some program kept there stay as they were.
TEST_F(TradeDbTest, TheOlderWareDiscountsTableIsRemadeOnlyWhenEmpty)
{
    struct Case {
        const char* name;
        // Whether a row in the older form is put in before the upgrade; the insert names
        // GroupCode, WareCode and Discount, the columns of that form.
        bool holdsRows;
        // Whether the table is expected in its newer form afterwards. It is the opposite of
        // holdsRows, since one row is enough to keep the old table.
        bool remade;
    };
    for (const Case& c : {Case{"empty", false, true}, Case{"holding a row", true, false}}) {
        // A fresh base database for each case, as the upgrade of the first would leave nothing for
        // the second to do.
        TearDown();
        SetUp();
        if (c.holdsRows)
            Exec("INSERT INTO WareDiscounts (GroupCode, WareCode, Discount) VALUES (1, 2, 3)");
        // The upgrade must succeed in both cases: a table that is kept in its older form isn't an
        // error and doesn't stop the later steps.
        ASSERT_TRUE(Upgrade()) << c.name;
        Reopen();
        // DSCTYPE exists in the newer form alone, so its presence tells which of the two the table
        // has. The name is in capitals, as the system tables keep it.
        const bool hasType = rtl::VarToInt(Value("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                                 "'WAREDISCOUNTS' AND RDB$FIELD_NAME = 'DSCTYPE'")) > 0;
        EXPECT_EQ(hasType, c.remade) << c.name;
        if (c.holdsRows) {
            // The form alone wouldn't show that the contents survived, so the row is counted too.
            // In the empty case there is nothing to count.
            EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM WareDiscounts")), 1) << c.name;
        }
        // The table of discount groups gets its 250 characters in both cases: keeping the older
        // discounts must not hold back this change.
        EXPECT_EQ(rtl::VarToInt(Value("SELECT RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                                      "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = "
                                      "'WAREDISCOUNTGROUPS' AND RF.RDB$FIELD_NAME = 'NAME'")),
                  250)
            << c.name;
    }
}

}  // namespace
}  // namespace data::tradedb
