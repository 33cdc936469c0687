// The tradeDoc files the samples of trade_doc_samples.h are written as,
// one per signature, as text (UTF-8, one line per element); on disk they
// are windows-1251 with CRLF line ends (TradeDocFileBytes).
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/codec.h"

namespace data::testing {

// A revaluation template of object 5.
inline constexpr std::string_view kRevaluationTemplate = R"(<?xml version="1.0" encoding="Windows-1251"?>
<tradeDoc>
    <version major="1" minor="0" />
    <dictionaries>
        <units />
        <wareGroups />
        <wares />
    </dictionaries>
    <hat>
        <signature>Reval</signature>
        <code>42</code>
        <createdAt>05.03.2012 14:07:09.120</createdAt>
        <docNo>ПР-000042</docNo>
        <docID>00A1B2C3D4E5F607</docID>
        <template creatorCode="5" />
        <dateOfCommencement>06.03.2012 00:00:00.000</dateOfCommencement>
        <setAtOnce>true</setAtOnce>
    </hat>
    <details>
        <detail wareCode="10" quantity="12,5" oldPrice="50" newPrice="55,25" charge="0" />
        <detail wareCode="11" quantity="0" oldPrice="80" newPrice="-1" charge="7,5" />
    </details>
</tradeDoc>)";

// A supplier receipt exported whole.
inline constexpr std::string_view kExtIncomeFile = R"(<?xml version="1.0" encoding="Windows-1251"?>
<tradeDoc>
    <version major="1" minor="0" />
    <dictionaries>
        <units />
        <wareGroups />
        <wares />
        <providers>
            <provider code="7" name="" />
        </providers>
    </dictionaries>
    <hat>
        <signature>ExtIncome</signature>
        <code>42</code>
        <createdAt>05.03.2012 14:07:09.120</createdAt>
        <docNo>ПР-000042</docNo>
        <docID>00A1B2C3D4E5F607</docID>
        <providerCode>7</providerCode>
        <nds>18</nds>
        <np>0</np>
        <includeNDS>yes</includeNDS>
        <includeNP>no</includeNP>
        <providerDocNo>Накл 15</providerDocNo>
        <providerDocDT>04.03.2012 00:00:00.000</providerDocDT>
        <providerInvoiceDocNo />
        <Notes>Срочно</Notes>
        <UseWareVAT>yes</UseWareVAT>
        <NDSRoundByItem>no</NDSRoundByItem>
    </hat>
    <details>
        <detail wareCode="10" quantity="3" selfPrice="35,5" retailPrice="60" incomePrice="30,0847457627119" expiryDate="30.12.1899 00:00:00.000" />
        <detail wareCode="12" quantity="0,125" selfPrice="100" retailPrice="150" incomePrice="84,75" expiryDate="31.01.2013 00:00:00.000" />
    </details>
</tradeDoc>)";

// The same receipt as a template of object 5.
inline constexpr std::string_view kExtIncomeTemplate = R"(<?xml version="1.0" encoding="Windows-1251"?>
<tradeDoc>
    <version major="1" minor="0" />
    <dictionaries>
        <units />
        <wareGroups />
        <wares />
        <providers>
            <provider code="7" name="" />
        </providers>
    </dictionaries>
    <hat>
        <signature>ExtIncome</signature>
        <code>42</code>
        <createdAt>05.03.2012 14:07:09.120</createdAt>
        <docNo>ПР-000042</docNo>
        <docID>00A1B2C3D4E5F607</docID>
        <template creatorCode="5" />
        <providerCode>7</providerCode>
        <nds>18</nds>
        <np>0</np>
        <includeNDS>yes</includeNDS>
        <includeNP>no</includeNP>
        <providerDocNo>Накл 15</providerDocNo>
        <providerDocDT>04.03.2012 00:00:00.000</providerDocDT>
        <providerInvoiceDocNo />
        <Notes>Срочно</Notes>
        <UseWareVAT>yes</UseWareVAT>
        <NDSRoundByItem>no</NDSRoundByItem>
    </hat>
    <details>
        <detail wareCode="10" quantity="3" selfPrice="35,5" retailPrice="60" incomePrice="30,0847457627119" expiryDate="30.12.1899 00:00:00.000" />
        <detail wareCode="12" quantity="0,125" selfPrice="100" retailPrice="150" incomePrice="84,75" expiryDate="31.01.2013 00:00:00.000" />
    </details>
</tradeDoc>)";

// A stock count template asked for object 5: marked -2.
inline constexpr std::string_view kInventoryTemplate = R"(<?xml version="1.0" encoding="Windows-1251"?>
<tradeDoc>
    <version major="1" minor="0" />
    <dictionaries>
        <units />
        <wareGroups />
        <wares />
    </dictionaries>
    <hat>
        <signature>Invent</signature>
        <code>42</code>
        <createdAt>05.03.2012 14:07:09.120</createdAt>
        <docNo>ПР-000042</docNo>
        <docID>00A1B2C3D4E5F607</docID>
        <template creatorCode="-2" />
    </hat>
    <details>
        <detail wareCode="10" quantity="7" selfPrice="30" retailPrice="50" oldQty="10" newSelfPrice="-1" newPrice="0" />
        <detail wareCode="11" quantity="1,5" selfPrice="5" retailPrice="80" oldQty="1" newSelfPrice="5,5" newPrice="82" />
    </details>
</tradeDoc>)";

// A write-off template without a creator mark.
inline constexpr std::string_view kWriteOffTemplate = R"(<?xml version="1.0" encoding="Windows-1251"?>
<tradeDoc>
    <version major="1" minor="0" />
    <dictionaries>
        <units />
        <wareGroups />
        <wares />
    </dictionaries>
    <hat>
        <signature>WriteOff</signature>
        <code>42</code>
        <createdAt>05.03.2012 14:07:09.120</createdAt>
        <docNo>ПР-000042</docNo>
        <docID>00A1B2C3D4E5F607</docID>
        <template reason="Бой &amp; порча" />
    </hat>
    <details>
        <detail wareCode="13" quantity="2" selfPrice="4" retailPrice="6,3" />
    </details>
</tradeDoc>)";

// A transfer exported whole.
inline constexpr std::string_view kMoveFile = R"(<?xml version="1.0" encoding="Windows-1251"?>
<tradeDoc>
    <version major="1" minor="0" />
    <dictionaries>
        <units />
        <wareGroups />
        <wares />
    </dictionaries>
    <hat>
        <signature>Move</signature>
        <code>42</code>
        <createdAt>05.03.2012 14:07:09.120</createdAt>
        <docNo>ПР-000042</docNo>
        <docID>00A1B2C3D4E5F607</docID>
        <destObjectCode>3</destObjectCode>
        <sourceDocID>0000000000000ABC</sourceDocID>
    </hat>
    <details>
        <detail wareCode="10" quantity="4" selfPrice="30" retailPrice="50" />
    </details>
</tradeDoc>)";

// A request exported whole.
inline constexpr std::string_view kRequestFile = R"(<?xml version="1.0" encoding="Windows-1251"?>
<tradeDoc>
    <version major="1" minor="0" />
    <dictionaries>
        <units />
        <wareGroups />
        <wares />
    </dictionaries>
    <hat>
        <signature>Request</signature>
        <code>42</code>
        <createdAt>05.03.2012 14:07:09.120</createdAt>
        <docNo>ПР-000042</docNo>
        <docID>00A1B2C3D4E5F607</docID>
    </hat>
    <details>
        <detail wareCode="10" quantity="24" />
        <detail wareCode="11" quantity="0,75" />
    </details>
</tradeDoc>)";

// A cashless expenditure template of object 9.
inline constexpr std::string_view kCashlessTemplate = R"(<?xml version="1.0" encoding="Windows-1251"?>
<tradeDoc>
    <version major="1" minor="0" />
    <dictionaries>
        <units />
        <wareGroups />
        <wares />
    </dictionaries>
    <hat>
        <signature>CLExpenditure</signature>
        <code>42</code>
        <createdAt>05.03.2012 14:07:09.120</createdAt>
        <docNo>ПР-000042</docNo>
        <docID>00A1B2C3D4E5F607</docID>
        <template creatorCode="9" />
    </hat>
    <details>
        <detail wareCode="10" quantity="1" selfPrice="30" retailPrice="50" />
    </details>
</tradeDoc>)";

// The bytes of a file as the writer puts them on disk.
inline std::string TradeDocFileBytes(std::string_view text)
{
    // The text is rebuilt in a second string because it grows by one byte per line break. The
    // samples are raw string literals, where a line break is a single '\n' whatever line ends the
    // source is saved with, so "a\nb" comes out as "a\r\nb".
    std::string crlf;
    // Going byte by byte through UTF-8 does not damage Cyrillic text: the bytes of a multi-byte
    // character are 0x80 or higher, so none of them can be mistaken for the line feed, 0x0A.
    for (char c : text) {
        // The text passed in must have bare LF line ends. No check is made for a CR already there,
        // so "\r\n" would become "\r\r\n". The samples close right after the last tag, with no
        // line break, so their bytes do not end in CR LF either; a byte-for-byte comparison with a
        // writer's output depends on that.
        if (c == '\n')
            crlf += '\r';
        // The character is appended in both cases, so a line feed follows the CR just added and
        // the pair comes out in the right order.
        crlf += c;
    }
    // The conversion comes last and takes the whole text at once, so no multi-byte character is
    // split. Cyrillic letters shrink from two bytes to one: "ПР-000042" is 11 bytes in the literal
    // and 9 in the result. CR and LF are ASCII and stay as they are. Only after this step do the
    // bytes agree with the Windows-1251 encoding declared in the first line of the samples, so a
    // parser should be given this result and not the literal itself.
    return rtl::codec::FromUtf8(crlf);
}

}  // namespace data::testing
