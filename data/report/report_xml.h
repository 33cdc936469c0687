// Our template file format: XML with the root <nr-report version="1">.
// Reading never raises on bad input: a file is ours when its first bytes
// carry the root's name (the signature), foreign otherwise (a template of
// the original's report engine, any other file), and malformed when it is
// ours but does not parse or describe a valid template. Callers treat both
// of the last two as "no template here" and fall back to the built-in
// layout (report_templates.h).
//
// The format, by example (lengths in 0.1 mm, colours #RRGGBB):
//
//   <nr-report version="1" name="shift" title="Сменный отчет">
//     <page width="2100" height="2970" left="100" top="100" right="100"
//           bottom="100" orientation="portrait" columns="1" column-gap="0"/>
//     <variable name="Station" category="Отчет" expr="'АЗС 1'"/>
//     <band kind="page-header" height="60">
//       <text left="0" top="0" width="1900" height="50" align="right"
//             text="стр. [PAGE] из [TOTALPAGES]"/>
//     </band>
//     <data name="Products" source="Products" height="50">
//       <header height="50">...</header>
//       <group condition="Kind"><header height="50">...</header>
//                               <footer height="50">...</footer></group>
//       <text left="0" top="0" width="600" height="50" text="[Name]"/>
//       <data source="Sales" master-fields="ProductId=Id" height="40">...</data>
//       <footer height="50">...</footer>
//     </data>
//     <band kind="summary" height="60">...</band>
//   </nr-report>
//
// Band kinds at the top: title, page-header, page-footer, column-header,
// summary. Band attributes: name, height, stretch, keep-together, new-page,
// visible (an expression). Objects: text, line, rect, image, barcode, with
// left, top, width, height and their own attributes (format, font, size,
// bold, italic, underline, align, valign, wrap, stretch, frame of the
// letters "ltrb", frame-width, color, fill; highlight children with
// condition, bold, italic, color, fill); a child band is a <child> element
// inside any band. A stretching band grows to its tallest stretching text,
// and its texts and boxes that reach its bottom edge grow with it. Data
// bands nest up to three detail levels; across="1"
// lays a data band's header, rows and footer side by side (report_model.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/report/report_model.h"

namespace report {

inline constexpr char kTemplateRoot[] = "nr-report";
inline constexpr int kTemplateVersion = 1;
// A master and up to three detail levels.
inline constexpr int kMaxDataDepth = 4;

enum class TTemplateReadStatus { Ok, Foreign, Malformed };

struct TTemplateReadResult {
    TTemplateReadStatus status = TTemplateReadStatus::Malformed;
    std::string message;  // why it is foreign or malformed (Russian)
    // Where a malformed file is wrong: the line of the element at fault or
    // of the reader's stop (1-based), and for a file that is no well-formed
    // XML the column; 0 when unknown.
    std::int32_t line = 0;
    std::int32_t column = 0;
    TReportTemplate tmpl;
};

// Whether the bytes carry our signature (the root element's name near the
// start); nothing else is read.
bool HasTemplateSignature(std::string_view bytes);

TTemplateReadResult ReadTemplateXml(std::string_view bytes);
// Templates are small; a larger file of ours is refused unread.
inline constexpr std::size_t kMaxTemplateFileSize = 8u * 1024u * 1024u;

// A missing or unreadable file is Foreign with the reason in the message;
// only the first bytes of a file without our signature are read.
TTemplateReadResult ReadTemplateFile(const std::string& path);

// The template as our XML (UTF-8, declared), as the reader takes it back.
std::string WriteTemplateXml(const TReportTemplate& tmpl);

}  // namespace report
