// Where a report's template comes from: a template file present beats the
// built-in layout. The programs name their template files (and the order
// to try them in); the built-in layouts are our own XML compiled into the
// program and registered by name at start-up, and can be exported as a
// starting point for a file of one's own.
//
// A file that is not ours (a template of the original's report engine, any
// other file) counts as absent; a file of ours that does not read is
// skipped with the reason. Both are logged once per file, so a report
// printed every shift does not fill the log.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/report/report_model.h"

namespace report {

// Replaces a layout of the same name (names ignore case).
void RegisterBuiltinTemplate(const std::string& name, std::string xml);
std::optional<std::string> BuiltinTemplateXml(std::string_view name);
// Writes the built-in layout to the file; false when there is no such
// layout (file errors raise).
bool ExportBuiltinTemplate(std::string_view name, const std::string& fileName);

enum class TTemplateOrigin { File, Builtin };

struct TResolvedTemplate {
    TReportTemplate tmpl;
    TTemplateOrigin origin = TTemplateOrigin::Builtin;
    std::string fileName;  // the file used, when one was
};

// The first of the files that holds a valid template of ours, else the
// built-in layout of that name. EReportError (report_engine.h) when
// neither is there or the built-in layout itself does not read.
TResolvedTemplate ResolveTemplate(const std::vector<std::string>& fileNames, std::string_view builtinName);

}  // namespace report
