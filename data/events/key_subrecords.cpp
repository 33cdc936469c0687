// Object-key sub-records; see key_subrecords.h.
#include "data/events/key_subrecords.h"

#include "data/events/event_xml.h"

namespace data {

void TProdSubRec::EmitDataFrom(rtl::TStream& s) { productCode = GetByte(s); }

void TProdSubRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "pc=\"%d\"", {static_cast<int>(productCode)});
}

void TProdCounterSubRec::EmitDataFrom(rtl::TStream& s)
{
    TProdSubRec::EmitDataFrom(s);
    prc = GetCurr(s);
    LoadCounters(s);
}

void TProdCounterSubRec::LoadCounters(rtl::TStream& s)
{
    inp = GetInt(s);
    ret = GetInt(s);
    output = GetOutput(s);
    erm = GetInt(s);
    if (RVer() >= 2)
        clovf = GetInt(s);
}

void TProdCounterSubRec::PrintDataToXml(std::string& out) const
{
    TProdSubRec::PrintDataToXml(out);
    xpr(out, " prc=\"%.4f\" inp=\"%d\" ret=\"%d\" cash=\"%.4f\" cout=\"%d\" clout=\"%d\" erm=\"%d\" clovf=\"%d\"",
        {prc, inp, ret, output.sum, output.volume, output.cashless, erm, clovf});
}

void TTankSubRec::Fields(TFieldIo& io)
{
    io.Byte(tankNo);
    io.Byte(productCode);
}

void TTankSubRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "tn=\"%d\" pc=\"%d\"", {static_cast<int>(tankNo), static_cast<int>(productCode)});
}

void TPumpSubRec::EmitDataFrom(rtl::TStream& s)
{
    pumpNo = GetByte(s);
    tankNo = GetByte(s);
    productCode = GetByte(s);
}

void TPumpSubRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "pn=\"%d\" tn=\"%d\" pc=\"%d\"",
        {static_cast<int>(pumpNo), static_cast<int>(tankNo), static_cast<int>(productCode)});
}

}  // namespace data
