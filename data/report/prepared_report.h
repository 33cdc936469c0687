// Prepared reports: the page model saved to a file and opened again, so a
// laid-out report can be shown or printed later exactly as it was.
//
//   offset  size  meaning
//   0       8     signature "NRPREP" 0x1A 0x00
//   8       2     format version, 1 (little-endian)
//   10      ...   the page model, compressed as report files are
//                 (core/streams/report_compressor.h: plain length, zlib)
//
// The page model, little-endian; a text is a uint32 byte count and UTF-8:
//   text title, uint32 pages, per page: int32 width, int32 height,
//   uint32 items, per item: uint8 kind, uint8 flags, int32 x, y, width,
//   height, text text, text data, text font family, double size in points,
//   uint8 font style (1 bold, 2 italic, 4 underline), uint8 horizontal and
//   uint8 vertical alignment, uint8 frame sides, int32 frame width,
//   uint32 colour, uint32 fill.
//
// Reading checks every count and value against what is left of the data
// and refuses anything else with EReportFormatError, whose message is the
// one the user sees ("format not supported"): a damaged file, a foreign
// file or a newer version never crash the reader and never allocate more
// than the file's size allows.
#pragma once

#include <string>

#include "data/report/page_model.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace report {

inline constexpr char kPreparedSignature[8] = {'N', 'R', 'P', 'R', 'E', 'P', 0x1A, 0x00};
inline constexpr std::uint16_t kPreparedVersion = 1;
// The plain page model is never larger than this.
inline constexpr std::uint32_t kMaxPreparedSize = 256u * 1024u * 1024u;
inline constexpr char kPreparedExtension[] = ".nrp";
inline constexpr char kFormatNotSupported[] = "Формат файла отчета не поддерживается";

class EReportFormatError : public rtl::Exception {
public:
    using Exception::Exception;
};

void SavePrepared(const TPreparedReport& report, rtl::TStream& target);
// From the stream's position to its end.
TPreparedReport LoadPrepared(rtl::TStream& source);
void SavePreparedFile(const TPreparedReport& report, const std::string& fileName);
TPreparedReport LoadPreparedFile(const std::string& fileName);

// The plain page model and back (no signature, no compression).
std::string EncodePageModel(const TPreparedReport& report);
TPreparedReport DecodePageModel(std::string_view bytes);

}  // namespace report
