// The template files of the editor: the folder the station reads its
// shift report templates from, and writing and copying a template so that
// no reader ever sees half of one. A template is written to a temporary
// file beside its place, flushed to disk and renamed over the old one: a
// crash or a full disk leaves the old template whole (or none), never a
// cut one that the station would skip as damaged.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace tools::reportstudio {

// The file extension of template files.
inline constexpr std::string_view kTemplateExtension = ".frf";

// Raised when a template file cannot be written, copied or removed; the
// message is the Russian text with the system's reason.
NR_DECLARE_EXCEPTION(ETemplateFileError, rtl::Exception);

// Writes the bytes to the file through a temporary file renamed into
// place; a file it replaces keeps its mode (0644 for a new one).
void WriteTemplateFile(const std::string& fileName, std::string_view bytes);
// Copies the file over target (replacing it) the same way.
void CopyTemplateFile(const std::string& source, const std::string& target);
// Removes the file; a file already gone is no error.
void RemoveTemplateFile(const std::string& fileName);
// The whole file; raises ETemplateFileError when it cannot be read or is
// larger than a template may be.
std::string ReadTemplateBytes(const std::string& fileName);

}  // namespace tools::reportstudio
