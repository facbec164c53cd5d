/*
 * Checks the export markup helpers one at a time: escaping for XML and HTML, numeric character
 * references, tag building, colours as CSS, charset names for code pages, and the column-list and
 * type-class helpers. Most tests are tables of input and expected output walked in a loop. EXPECT
 * is used rather than ASSERT, so every failing row is reported and not just the first.
 */
#include "ExportTestSupport.h"
#include "export/Columns.h"
#include "export/Markup.h"

namespace {

// One row of an escaping table, compared as std::u16string so that both sides are whole strings
// rather than pointers.
struct EscapeCase {
  const char16_t* text;
  const char16_t* expected;
};

// The apostrophe is left alone while ", &, < and > become entities, and an existing entity is
// escaped again, so the input is not scanned for references already made.
TEST(EscapingTest, XmlEscape) {
  const EscapeCase cases[] = {
      {u"O'Brien", u"O'Brien"},
      {u"\"a\" & <b>", u"&quot;a&quot; &amp; &lt;b&gt;"},
      {u"", u""},
      {u"a&lt;", u"a&amp;lt;"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(exporting::XmlEscape(c.text), std::u16string(c.expected));
}

// On top of the XML entities, a CR LF pair becomes <br>, and empty or all-space text becomes a
// single &nbsp;.
TEST(EscapingTest, HtmlEscape) {
  const EscapeCase cases[] = {
      {u"x\r\ny", u"x<br>y"},
      {u"   ", u"&nbsp;"},
      {u"", u"&nbsp;"},
      {u"\r\n", u"<br>"},
      {u"a&lt;", u"a&amp;lt;"},
      {u"Smith & Co", u"Smith &amp; Co"},
      {u"<\"'>", u"&lt;&quot;'&gt;"},
      {u"x\ny\r", u"x\ny\r"},  // only the pair is a line break
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(exporting::HtmlEscape(c.text), std::u16string(c.expected));
}

// Only non-ASCII characters are replaced, by the decimal value of the whole code point: the
// surrogate pair for U+1F600 gives one reference, 128512, and a surrogate without its partner
// gives 65533.
TEST(EscapingTest, CharRefEncode) {
  const EscapeCase cases[] = {
      {u"abc<&>", u"abc<&>"},
      {u"é", u"&#233;"},
      {u"\u20AC1", u"&#8364;1"},
      {u"\U0001F600", u"&#128512;"},
      {u"a\xD800" u"b", u"a&#65533;b"},  // a lone surrogate
      {u"\xDC00", u"&#65533;"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(exporting::CharRefEncode(c.text), std::u16string(c.expected));
}

// An empty attribute string adds no space, and EmptyOrOpenTag self-closes only when attributes are
// given.
TEST(TagsTest, OpenEmptyAndClose) {
  EXPECT_EQ(exporting::OpenTag(u"ROW", u"a=\"1\""), u"<ROW a=\"1\">");
  EXPECT_EQ(exporting::OpenTag(u"ROW", u""), u"<ROW>");
  EXPECT_EQ(exporting::EmptyOrOpenTag(u"ROW", u"a=\"1\""), u"<ROW a=\"1\"/>");
  EXPECT_EQ(exporting::EmptyOrOpenTag(u"ROW", u""), u"<ROW>");
  EXPECT_EQ(exporting::CloseTag(u"ROW"), u"</ROW>");
}

// Plain colours keep red in the low byte, so 0x123456 prints as #563412. Values of the form
// 0xFF0000nn look up a fixed table of system colours, and an index past its last entry falls back
// to black.
TEST(ColorToCssTest, ColoursAndSystemColours) {
  const struct {
    int32_t color;
    const char16_t* css;
  } cases[] = {
      {0, u"#000000"},
      {0xFFFFCC, u"#CCFFFF"},
      {0x8080FF, u"#FF8080"},
      {0x123456, u"#563412"},
      {static_cast<int32_t>(0xFF000008), u"#000000"},  // COLOR_WINDOWTEXT
      {static_cast<int32_t>(0xFF000005), u"#FFFFFF"},  // COLOR_WINDOW
      {static_cast<int32_t>(0xFF00000F), u"#F0F0F0"},  // COLOR_BTNFACE
      {static_cast<int32_t>(0xFF00000D), u"#3399FF"},  // COLOR_HIGHLIGHT
      {static_cast<int32_t>(0xFF000018), u"#FFFFE1"},  // COLOR_INFOBK
      {static_cast<int32_t>(0xFF00001E), u"#F0F0F0"},  // COLOR_MENUBAR, the last one
      {static_cast<int32_t>(0xFF00001F), u"#000000"},  // no such system colour
      {static_cast<int32_t>(0xFF0000FF), u"#000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(exporting::ColorToCss(c.color), std::u16string(c.css)) << c.color;
}

// Unknown code pages fall back to utf-8, and the system page, whatever the machine uses, must give
// a non-empty name with no upper-case ASCII.
TEST(CharsetForCodePageTest, NamesInLowerCase) {
  EXPECT_EQ(exporting::CharsetForCodePage(1252), u"windows-1252");
  EXPECT_EQ(exporting::CharsetForCodePage(28591), u"iso-8859-1");
  EXPECT_EQ(exporting::CharsetForCodePage(65001), u"utf-8");
  EXPECT_EQ(exporting::CharsetForCodePage(12345), u"utf-8");  // unknown to the converter
  const std::u16string system = exporting::CharsetForCodePage(platform::CP_ACP);
  EXPECT_FALSE(system.empty());
  for (char16_t c : system) EXPECT_FALSE(c >= u'A' && c <= u'Z');
}

// Names are bracketed and joined by the separator exactly as given, so a single column or an empty
// list produces no separator.
TEST(ColumnsTest, BracketedColumnList) {
  const contact::TContactItem display = exporting::testing::Column(u"DisplayName", 202, 255);
  const contact::TContactItem first = exporting::testing::Column(u"FirstName", 202, 255);
  EXPECT_EQ(exporting::BracketedColumnList({&display, &first}, u";"), u"[DisplayName];[FirstName]");
  EXPECT_EQ(exporting::BracketedColumnList({&display, &first}, u"::"), u"[DisplayName]::[FirstName]");
  EXPECT_EQ(exporting::BracketedColumnList({&display}, u","), u"[DisplayName]");
  EXPECT_EQ(exporting::BracketedColumnList({}, u","), u"");
}

// Codes that are not listed, including 0, negative values and 20, fall into Other.
TEST(ColumnsTest, TypeClasses) {
  using exporting::TypeClass;
  const struct {
    int32_t type;
    TypeClass typeClass;
  } cases[] = {
      {2, TypeClass::Integer},   {3, TypeClass::Integer},   {19, TypeClass::Integer},
      {5, TypeClass::Floating},  {131, TypeClass::Floating}, {6, TypeClass::Currency},
      {7, TypeClass::DateTime},  {135, TypeClass::DateTime}, {11, TypeClass::Boolean},
      {202, TypeClass::Text},    {204, TypeClass::Text},    {20, TypeClass::Other},
      {0, TypeClass::Other},     {-1, TypeClass::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(exporting::ClassOfType(c.type), c.typeClass) << c.type;
  // Sharing a class does not mean sharing quoting: 204 is classed as Text above, yet only 203
  // counts as quoted text.
  EXPECT_TRUE(exporting::IsQuotedTextType(203));
  EXPECT_FALSE(exporting::IsQuotedTextType(204));
}

}  // namespace
