// The XML writer: a DATAPACKET document (AsDataPacked) or an Access-style
// document with an inline XML schema.
#pragma once

#include <string>
#include <vector>

#include "contact/ContactItem.h"
#include "export/ExportOptions.h"
#include "export/RunFrame.h"

namespace exporting {

// The names the columns carry as XML element and attribute names.  Catalogue
// names are used as they are.  User-defined names, which may hold blanks or
// characters XML names forbid, are encoded the way ADO and Access encode
// names: each character that may not stand at its place becomes "_xHHHH_"
// (its UTF-16 code unit in hexadecimal), and so does an underscore that would
// otherwise read as the start of such an escape.  A name already taken by an
// earlier column gets "_2", "_3", ... so that names stay unique.
std::vector<std::u16string> XmlColumnNames(const contact::FieldList& fields);

// The header of each flavour, up to and including the line before the rows.
std::u16string DataPacketHeader(const ExportOptions& options, const contact::FieldList& fields);
std::u16string AccessSchemaHeader(const ExportOptions& options, const contact::FieldList& fields);

// Runs one export to options.ExportFileName.  In the Access flavour the
// date-time picture of `options` becomes the XML one (the wizard keeps it).
void ExportXml(ExportOptions& options, const contact::FieldList& fields, contact::RowSource& rows,
               const RunHooks& hooks = {});

}  // namespace exporting
