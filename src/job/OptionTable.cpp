/*
 * Holds the single table of selection option keys, each binding a key name and a kind to a pointer
 * to the matching ExportOptions member. The member's type picks one of the three Option overloads,
 * which sets the one pointer slot that type fits and leaves the other two null. OPTION turns the
 * field name into the key, so renaming a field changes the key in job files. SelectionOptionKeys
 * hands out the table in write order.
 */
#include "job/OptionTable.h"

namespace job::detail {
namespace {

using exporting::ExportOptions;

constexpr OptionKey Option(const char16_t* key, OptionKind kind, std::u16string ExportOptions::*text) {
  return {key, kind, text, nullptr, nullptr};
}
constexpr OptionKey Option(const char16_t* key, OptionKind kind, int32_t ExportOptions::*number) {
  return {key, kind, nullptr, number, nullptr};
}
constexpr OptionKey Option(const char16_t* key, OptionKind kind, bool ExportOptions::*flag) {
  return {key, kind, nullptr, nullptr, flag};
}

// The key is the field's own name.
#define OPTION(kind, field) Option(u"" #field, OptionKind::kind, &ExportOptions::field)

constexpr OptionKey kOptionKeys[] = {
    OPTION(Text, SQLStatementTerm),
    OPTION(Text, SQLCommitStatement),
    OPTION(Text, SQLTableName),
    OPTION(Boolean, SQLCreateTable),
    OPTION(Integer, SQLCommitRecCount),
    OPTION(Boolean, SQLCommitAfterScript),
    OPTION(Text, NullString),
    OPTION(Text, BooleanTrue),
    OPTION(Text, BooleanFalse),
    OPTION(Boolean, isWide),
    OPTION(Text, WideDateTimeFormat),
    OPTION(Text, CurrencyFormat),
    OPTION(Text, FloatFormat),
    OPTION(OneCharacter, CSVComma),
    OPTION(OneCharacter, CSVQuote),
    OPTION(OneCharacter, WideMultyValue),
    OPTION(Boolean, UseCSVQuote),
    OPTION(Boolean, XMLStandalone),
    OPTION(Boolean, AsDataPacked),
    OPTION(Text, HTMLTitle),
    OPTION(Colour, HTMLFontColor),
    OPTION(Colour, HTMLBackgroundColor),
    OPTION(Text, HTMLBackground),
    OPTION(Text, HTMLFontName),
    OPTION(Colour, HTMLHeadBackgroundColor),
    OPTION(Colour, HTMLHeadFontColor),
    OPTION(Colour, HTMLEvenRowBackgroundColor),
    OPTION(Colour, HTMLOddRowBackgroundColor),
    OPTION(Colour, HTMLDataFontColor),
    OPTION(Integer, HTMLBorderWidth),
    OPTION(Integer, HTMLCellPadding),
    OPTION(Integer, HTMLCellSpacing),
};

#undef OPTION

}  // namespace

// The array has static storage, so the span stays valid for the program's lifetime.
std::span<const OptionKey> SelectionOptionKeys() { return kOptionKeys; }

}  // namespace job::detail
