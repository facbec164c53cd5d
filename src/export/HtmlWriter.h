// The HTML writer: one HTML 4.01 page with a styled table of the contacts.
#pragma once

#include <string>

#include "contact/ContactItem.h"
#include "export/ExportOptions.h"
#include "export/RunFrame.h"

namespace exporting {

// The document head: doctype, title, charset and the three row styles.
std::u16string HtmlHead(const ExportOptions& options, unsigned ansiCodePage = 0);

// Runs one export to options.ExportFileName.
void ExportHtml(ExportOptions& options, const contact::FieldList& fields, contact::RowSource& rows,
                const RunHooks& hooks = {});

}  // namespace exporting
