/*
 * Checks the contact catalogue against known data: the three property-set GUIDs in their registry
 * text, a sample of rows compared field by field with kRows, the uniqueness and range of the IDs,
 * the invariants every row must keep, and lookup by ID through FindContactItem. Each test takes
 * its rows from Catalogue() and reports a failing row through SCOPED_TRACE, so a mismatch names
 * the row it came from.
 */
#include "contact/Catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace contact {
namespace {

using mapi::GUID;

// Prints a GUID in the braced, upper-case registry form so it can be compared with the usual text;
// the 39-byte buffer holds the 38 characters of that form plus the terminating NUL.
std::string GuidText(const GUID& g) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

TEST(CatalogueTest, PropertySetGuids) {
  EXPECT_EQ(GuidText(IID_IPMContact), "{00062004-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidText(IID_OLCommon), "{00062008-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidText(PS_PUBLIC_STRINGS), "{00020329-0000-0000-C000-000000000046}");
}

// How a sample row's property is given: None for a heading, Tag for a plain property tag, Lid for
// a named property picked by numeric ID, and Name for one picked by a string.
enum class Property { None, Tag, Lid, Name };

// One expected catalogue row. The row field is the position in the catalogue and id is the ID that
// row carries. The two differ after row 9 (row 10 has ID 91), so both are checked.
struct RowCase {
  size_t row;
  int32_t id;
  uint8_t level;
  const char* caption;
  const char16_t* fieldName;  // nullptr: heading
  int32_t type;
  int32_t size;
  uint32_t tag;
  Property property;
  const GUID* set;
  int32_t lid;
  const char16_t* name;
};

// A sample covering plain tags of every type, named properties of both sets by
// LID, the one property named by a string, and the three headings.
const RowCase kRows[] = {
    {0, 0, 0, "Display Name", u"DisplayName", 202, 255, 0x3001001F, Property::Tag, nullptr, 0, nullptr},
    {1, 1, 1, "Title", u"Title", 202, 255, 0x3A45001F, Property::Tag, nullptr, 0, nullptr},
    {5, 5, 1, "Suffix", u"Suffix", 202, 255, 0x3A05001F, Property::Tag, nullptr, 0, nullptr},
    {9, 9, 0, "File As", u"FileAs", 202, 255, 0x8005001F, Property::Lid, &IID_IPMContact, 0x8005, nullptr},
    {10, 91, 0, "Business Address", u"BusinessAddress", 202, 255, 0x801B001F, Property::Lid, &IID_IPMContact,
     0x801B, nullptr},
    {15, 14, 1, "Business Country", u"BusinessCountry", 202, 255, 0x8049001F, Property::Lid, &IID_IPMContact,
     0x8049, nullptr},
    {28, 92, 0, "Postal (Mailing) Address", u"PostalMailingAddress", 202, 255, 0x3A15001F, Property::Tag, nullptr,
     0, nullptr},
    {33, 97, 1, "Postal (Mailing) Country", u"PostalMailingCountry", 202, 255, 0x3A26001F, Property::Tag, nullptr,
     0, nullptr},
    {45, 38, 0, "Mobile Phone", u"MobilePhoneNumber", 202, 255, 0x3A1C001F, Property::Tag, nullptr, 0, nullptr},
    {54, 47, 0, "Anniversary", u"Anniversary", 7, 0, 0x3A410040, Property::Tag, nullptr, 0, nullptr},
    {55, 48, 0, "Assistant's Name", u"AssistantsName", 202, 255, 0x3A30001F, Property::Tag, nullptr, 0, nullptr},
    {56, 49, 0, "Billing Information", u"BillingInfo", 202, 255, 0x8535001F, Property::Lid, &IID_OLCommon, 0x8535,
     nullptr},
    {59, 52, 0, "Children", u"Children", 202, 255, 0x3A58101F, Property::Tag, nullptr, 0, nullptr},
    {60, 53, 0, "E-Mail", nullptr, 0, 0, 0, Property::None, nullptr, 0, nullptr},
    {61, 54, 1, "E-Mail Address", u"EMailAddress", 202, 255, 0x8083001F, Property::Lid, &IID_IPMContact, 0x8083,
     nullptr},
    {64, 57, 0, "E-Mail 2", nullptr, 0, 0, 0, Property::None, nullptr, 0, nullptr},
    {68, 61, 0, "E-Mail 3", nullptr, 0, 0, 0, Property::None, nullptr, 0, nullptr},
    {71, 64, 1, "E-Mail 3 Display Name", u"EMail3DisplayName", 202, 255, 0x80A4001F, Property::Lid,
     &IID_IPMContact, 0x80A4, nullptr},
    {72, 65, 0, "Gender", u"Gender", 202, 255, 0x3A4D0002, Property::Tag, nullptr, 0, nullptr},
    {83, 76, 0, "Notes", u"Notes", 203, 0, 0x1000001F, Property::Tag, nullptr, 0, nullptr},
    {88, 81, 0, "Referred By", u"ReferredBy", 202, 255, 0x3A47001F, Property::Tag, nullptr, 0, nullptr},
    {94, 87, 0, "WebPage", u"WebPage", 202, 255, 0x802B001F, Property::Lid, &IID_IPMContact, 0x802B, nullptr},
    {95, 88, 0, "Categories", u"Categories", 202, 255, 0x0000101F, Property::Name, &PS_PUBLIC_STRINGS, 0,
     u"Keywords"},
    {96, 89, 0, "Directory Server", u"DirectoryServer", 202, 255, 0x8056101F, Property::Lid, &IID_IPMContact,
     0x8056, nullptr},
    {97, 90, 0, "Private", u"Private", 11, 2, 0x8506000B, Property::Lid, &IID_OLCommon, 0x8506, nullptr},
    {98, 98, 0, "Contacts", u"Contacts", 202, 255, 0x853A101F, Property::Lid, &IID_OLCommon, 0x853A, nullptr},
    {100, 100, 0, "Created", u"Created", 7, 0, 0x30070040, Property::Tag, nullptr, 0, nullptr},
    {101, 101, 0, "Modified", u"Modified", 7, 0, 0x30080040, Property::Tag, nullptr, 0, nullptr},
};

TEST(CatalogueTest, SampleRowsHoldTheirFieldsAndProperties) {
  const auto catalogue = Catalogue();
  ASSERT_EQ(catalogue.size(), 102u);
  for (const RowCase& c : kRows) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    const TContactItem& item = catalogue[c.row];
    EXPECT_EQ(item.ID, c.id);
    EXPECT_EQ(item.Level, c.level);
    EXPECT_STREQ(item.DisplayName, c.caption);
    // Headings carry no field name, so the pointer must be null rather than pointing to an empty
    // text.
    if (c.fieldName == nullptr) {
      EXPECT_EQ(item.FieldName, nullptr);
    } else {
      ASSERT_NE(item.FieldName, nullptr);
      EXPECT_EQ(std::u16string(item.FieldName), c.fieldName);
    }
    EXPECT_EQ(item.Type_, c.type);
    EXPECT_EQ(item.DefinedSize, c.size);
    // Attrib is 36 for every property row and 0 for a heading.
    EXPECT_EQ(item.Attrib, c.property == Property::None ? 0u : 36u);
    EXPECT_EQ(item.PROP_TAG, c.tag);
    // Set GUIDs are compared as pointers, so a row must refer to the shared global GUID object
    // itself and not to an equal copy.
    EXPECT_EQ(item.PROP_TAG_NAMED.lpguid, c.set);
    if (c.property == Property::Lid) {
      EXPECT_EQ(item.PROP_TAG_NAMED.ulKind, mapi::MNID_ID);
      EXPECT_EQ(item.PROP_TAG_NAMED.Kind.lID, c.lid);
    }
    if (c.property == Property::Name) {
      EXPECT_EQ(item.PROP_TAG_NAMED.ulKind, mapi::MNID_STRING);
      ASSERT_NE(item.PROP_TAG_NAMED.Kind.lpwstrName, nullptr);
      EXPECT_EQ(std::u16string(item.PROP_TAG_NAMED.Kind.lpwstrName), c.name);
    }
  }
}

TEST(CatalogueTest, IdsZeroTo101EachOnce) {
  std::set<int32_t> ids;
  // Any repeated ID makes the insert fail. With 102 distinct IDs whose smallest is 0 and largest
  // is 101, every ID from 0 to 101 occurs exactly once.
  for (const TContactItem& item : Catalogue()) EXPECT_TRUE(ids.insert(item.ID).second) << item.ID;
  EXPECT_EQ(ids.size(), 102u);
  EXPECT_EQ(*ids.begin(), 0);
  EXPECT_EQ(*ids.rbegin(), 101);
}

TEST(CatalogueTest, RowInvariants) {
  const auto catalogue = Catalogue();
  // Levels may only be 0 or 1, and the catalogue opens with a level-0 row.
  EXPECT_EQ(catalogue.front().Level, 0);
  std::set<std::u16string> columnNames;
  for (const TContactItem& item : catalogue) {
    SCOPED_TRACE(item.DisplayName);
    ASSERT_NE(item.DisplayName, nullptr);
    EXPECT_LE(item.Level, 1);
    if (IsHeading(item)) {
      EXPECT_EQ(item.Type_, 0);
      EXPECT_EQ(item.DefinedSize, 0);
      EXPECT_EQ(item.Attrib, 0u);
      EXPECT_EQ(item.PROP_TAG, 0u);
      EXPECT_EQ(item.PROP_TAG_NAMED.lpguid, nullptr);
      continue;
    }
    // Field names of property rows must be distinct, since each one names a column.
    EXPECT_TRUE(columnNames.insert(item.FieldName).second) << "duplicate column name";
    EXPECT_EQ(item.Attrib, 36u);
    EXPECT_NE(item.PROP_TAG, 0u);
    const mapi::MAPINAMEID& named = item.PROP_TAG_NAMED;
    if (named.lpguid == nullptr) continue;
    // A named property's placeholder tag: the LID (0 for a name) over the value type.
    const uint32_t expectedHigh = named.ulKind == mapi::MNID_ID ? static_cast<uint32_t>(named.Kind.lID) : 0u;
    // For example, File As has LID 0x8005 and tag 0x8005001F, whose upper half is 0x8005.
    // Categories, named by the string Keywords, has tag 0x0000101F, whose upper half is 0.
    EXPECT_EQ(item.PROP_TAG >> 16, expectedHigh);
  }
}

// Lookup goes by ID, not by position: ID 91 resolves to row 10, and IDs outside
// 0..kLastCatalogueId, such as -1 and 102, give null.
TEST(CatalogueTest, FindContactItem) {
  const auto catalogue = Catalogue();
  ASSERT_NE(FindContactItem(9), nullptr);
  EXPECT_STREQ(FindContactItem(9)->DisplayName, "File As");
  EXPECT_EQ(FindContactItem(91), &catalogue[10]);
  EXPECT_STREQ(FindContactItem(91)->DisplayName, "Business Address");
  ASSERT_NE(FindContactItem(53), nullptr);
  EXPECT_STREQ(FindContactItem(53)->DisplayName, "E-Mail");
  EXPECT_TRUE(IsHeading(*FindContactItem(53)));
  EXPECT_EQ(FindContactItem(102), nullptr);
  EXPECT_EQ(FindContactItem(-1), nullptr);
  // Every ID in range must resolve to a row that carries that ID and lies inside the rows
  // Catalogue() returns.
  for (int32_t id = 0; id <= kLastCatalogueId; ++id) {
    const PContactItem item = FindContactItem(id);
    ASSERT_NE(item, nullptr) << id;
    EXPECT_EQ(item->ID, id);
    EXPECT_TRUE(item >= catalogue.data() && item < catalogue.data() + catalogue.size());
  }
}

}  // namespace
}  // namespace contact
