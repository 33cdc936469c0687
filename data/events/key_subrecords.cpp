// Object-key sub-records; see key_subrecords.h.
#include "data/events/key_subrecords.h"

#include "data/events/event_xml.h"

namespace data {

// Walks the key and counter fields of the list items through a TFieldIo, and prints the same
// members as XML attributes. One Fields body serves both reading and writing, so the order of its
// calls is the stream layout. The product counter record calls its base first in both the walk and
// the printing, which keeps the product code ahead of the price and the counters.
void OutputFields(TFieldIo& io, TOutputTotals& t)
{
    io.Curr(t.sum);
    io.Dword(t.volume);
    io.Dword(t.cashless);
}

void CounterFields(TFieldIo& io, std::int64_t& counter)
{
    if (io.Since(3)) {
        io.Int64(counter);
    } else {
        // Versions before 3 hold four unsigned bytes. The unsigned local widens with zeros, so
        // 0xFFFFFFFF becomes 4294967295 and not -1.
        std::uint32_t counter32 = 0;
        io.Dword(counter32);
        counter = counter32;
    }
}

void TProdSubRec::Fields(TFieldIo& io) { io.Byte(productCode); }

void TProdSubRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "pc=\"%d\"", {static_cast<int>(productCode)});
}

void TProdCounterSubRec::Fields(TFieldIo& io)
{
    TProdSubRec::Fields(io);
    io.Curr(prc);
    CountersFields(io);
}

void TProdCounterSubRec::CountersFields(TFieldIo& io)
{
    io.Int(inp);
    io.Int(ret);
    OutputFields(io, output);
    io.Int(erm);
    // A version 1 item ends after erm, and clovf then keeps its default of 0.
    if (io.Since(2))
        io.Int(clovf);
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

void TPumpSubRec::Fields(TFieldIo& io)
{
    io.Byte(pumpNo);
    io.Byte(tankNo);
    io.Byte(productCode);
}

void TPumpSubRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "pn=\"%d\" tn=\"%d\" pc=\"%d\"",
        {static_cast<int>(pumpNo), static_cast<int>(tankNo), static_cast<int>(productCode)});
}

}  // namespace data
