// Property reads: every type, string widths and code pages, errors as values,
// large values through streams, named properties.
#include <cstring>

#include "RuntimeTestSupport.h"

namespace runtime_test {
namespace {

// Opens the first message of the first folder of the first store of a profile.
class MessageTest : public RuntimeTest {
 protected:
  // The store and session are kept in members so the returned message stays usable after this
  // call. The 28 passed to OpenEntry is the entry ID's length: four zero bytes, 16 key bytes, four
  // folder bytes and four message bytes. If OpenEntry fails, the EXPECT does not stop the test,
  // and a null object is wrapped.
  Ref<IMAPIProp> OpenMessage(const char16_t* profile, const std::string& key, const std::string& message) {
    session_ = Logon(profile);
    store_ = OpenStore(session_.get(), StoreId(key));
    ULONG type = 0;
    IUnknown* object = nullptr;
    std::string entryId = FolderId(key, "01000000") + Bytes(message);
    EXPECT_EQ(store_->OpenEntry(28, Id(entryId), &IID_IMAPIProp, MAPI_BEST_ACCESS, &type, &object), S_OK);
    return Ref<IMAPIProp>(static_cast<IMAPIProp*>(object));
  }
  // The store is cleared before the session, and both before RuntimeTest::TearDown. This releases
  // them while MAPI is still initialised and before the live block count is compared.
  void TearDown() override {
    store_ = {};
    session_ = {};
    RuntimeTest::TearDown();
  }

  Ref<IMAPISession> session_;
  Ref<IMsgStore> store_;
};

constexpr char kTypesKey[] = "00112233445566778899AABBCCDDEEFF";
constexpr char kAnsiKey[] = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";

TEST_F(MessageTest, EveryPropertyTypeAsStored) {
  Ref<IMAPIProp> message = OpenMessage(u"Types", kTypesKey, "01000000");
  // Each tag asks for a distinct id from 0x6001 up, one per property type. Fourteen tags give
  // fourteen values in the same order.
  Tags tags{0x6001001F, 0x6002001E, 0x60030002, 0x60040003, 0x60050004, 0x60060005, 0x60070006,
            0x60080007, 0x6009000B, 0x600A0014, 0x600B0040, 0x600C0048, 0x600D0102, 0x601B0001};
  Buffer<SPropValue> v;
  ULONG count = 0;
  // MAPI_UNICODE only affects tags that leave the string width open. 0x6002001E names PT_STRING8
  // outright, so v[1] stays 8-bit.
  ASSERT_EQ(message->GetProps(tags, MAPI_UNICODE, &count, v.Out()), S_OK);
  ASSERT_EQ(count, 14u);
  EXPECT_EQ(Utf8(v[0]), "unicode ✓");
  EXPECT_EQ(std::string(v[1].Value.lpszA), "8-bit caf\xE9");  // code page 1252
  EXPECT_EQ(v[2].Value.i, -12);
  // 4000000000 is above the signed 32-bit range, so the stored LONG is read back as unsigned.
  EXPECT_EQ(static_cast<uint32_t>(v[3].Value.l), 4000000000u);
  EXPECT_FLOAT_EQ(v[4].Value.flt, 1.5f);
  EXPECT_DOUBLE_EQ(v[5].Value.dbl, 2.25);
  // 123456 with four implied decimals stands for 12.3456.
  EXPECT_EQ(v[6].Value.cur.int64, 123456);  // four implied decimals
  EXPECT_DOUBLE_EQ(v[7].Value.at, 45000.5);
  EXPECT_EQ(v[8].Value.b, 1);
  EXPECT_EQ(v[9].Value.li, -9000000000LL);
  // 2001-02-03T04:05:06.789Z as FILETIME (100 ns since 1601).
  const uint64_t ft = (uint64_t{v[10].Value.ft.dwHighDateTime} << 32) | v[10].Value.ft.dwLowDateTime;
  EXPECT_EQ(ft, 126256467067890000ULL);
  EXPECT_EQ(v[11].Value.lpguid->Data1, 0x00062004u);
  EXPECT_EQ(v[11].Value.lpguid->Data4[0], 0xC0);
  EXPECT_EQ(BinaryOf(v[12]), Bytes("000102FF"));
  // For PT_NULL there is no value to read, so only the returned tag is checked.
  EXPECT_EQ(v[13].ulPropTag, 0x601B0001u);
}

TEST_F(MessageTest, EveryMultiValuedType) {
  Ref<IMAPIProp> message = OpenMessage(u"Types", kTypesKey, "01000000");
  Tags tags{0x600E1002, 0x600F1003, 0x60101004, 0x60111005, 0x60121006, 0x60131007, 0x60141014,
            0x6015101E, 0x6016101F, 0x60171040, 0x60181048, 0x60191102, 0x601A101F};
  Buffer<SPropValue> v;
  ULONG count = 0;
  // With flags 0 no width is imposed; every string tag here names its own width.
  ASSERT_EQ(message->GetProps(tags, 0, &count, v.Out()), S_OK);
  ASSERT_EQ(count, 13u);
  ASSERT_EQ(v[0].Value.MVi.cValues, 2u);
  EXPECT_EQ(v[0].Value.MVi.lpi[1], -2);
  ASSERT_EQ(v[1].Value.MVl.cValues, 3u);
  EXPECT_EQ(v[1].Value.MVl.lpl[2], 9);
  EXPECT_FLOAT_EQ(v[2].Value.MVflt.lpflt[0], 0.5f);
  EXPECT_DOUBLE_EQ(v[3].Value.MVdbl.lpdbl[1], 2.5);
  EXPECT_EQ(v[4].Value.MVcur.lpcur[1].int64, 25000);
  EXPECT_DOUBLE_EQ(v[5].Value.MVat.lpat[0], 2.0);
  EXPECT_EQ(v[6].Value.MVli.lpli[0], 5000000000LL);
  ASSERT_EQ(v[7].Value.MVszA.cValues, 2u);
  EXPECT_STREQ(v[7].Value.MVszA.lppszA[1], "\xFC");
  EXPECT_EQ(std::u16string(v[8].Value.MVszW.lppszW[1]), u"ÿ");
  const FILETIME epoch = v[9].Value.MVft.lpft[0];  // 1899-12-30, before 1900
  EXPECT_EQ((uint64_t{epoch.dwHighDateTime} << 32) | epoch.dwLowDateTime, 94353120000000000ULL);
  EXPECT_EQ(v[10].Value.MVguid.lpguid[0].Data1, 0x00020329u);
  ASSERT_EQ(v[11].Value.MVbin.cValues, 2u);
  EXPECT_EQ(v[11].Value.MVbin.lpbin[0].cb, 1u);
  // The second binary element is empty but still counted, so cValues stays 2.
  EXPECT_EQ(v[11].Value.MVbin.lpbin[1].cb, 0u);
  // An empty multi-valued list comes back as a value with zero elements, not as an error.
  EXPECT_EQ(v[12].Value.MVszW.cValues, 0u);
}

TEST_F(MessageTest, TypesAreConvertedOrRefused) {
  Ref<IMAPIProp> message = OpenMessage(u"Types", kTypesKey, "01000000");
  struct Case {
    ULONG asked;
    ULONG returnedTag;
    std::string text;  // for strings
    HRESULT error;     // for errors
  };
  const std::vector<Case> cases = {
      {0x6001001E, 0x6001001E, "unicode ?", 0},            // Unicode as 8-bit: "?" for what cp1252 lacks
      {0x6002001F, 0x6002001F, "8-bit café", 0},           // 8-bit as Unicode through the code page
      {0x60010000, 0x6001001F, "unicode ✓", 0},            // PT_UNSPECIFIED: the stored type
      {0x60030003, 0x6003000A, "", MAPI_E_NOT_FOUND},      // another type
      {0x601C000A, 0x601C000A, "", MAPI_E_UNKNOWN_FLAGS},  // stored as an error
      {0x601C001F, 0x601C000A, "", MAPI_E_UNKNOWN_FLAGS},  // an error whatever the type asked
      {0x7FFF001F, 0x7FFF000A, "", MAPI_E_NOT_FOUND},      // missing
      {0x6016001F, 0x6016000A, "", MAPI_E_NOT_FOUND},      // multi-valued asked as single
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    Buffer<SPropValue> v;
    ULONG count = 0;
    const HRESULT hr = message->GetProps(Tags{c.asked}, 0, &count, v.Out());
    // A failure for any single tag does not fail the call. It turns S_OK into the
    // MAPI_W_ERRORS_RETURNED warning, and the slot carries PT_ERROR under the same property id.
    EXPECT_EQ(hr, c.error ? MAPI_W_ERRORS_RETURNED : S_OK);
    // Even a refused tag takes one slot, so positions in the result always match positions in the
    // request.
    ASSERT_EQ(count, 1u);
    // For PT_UNSPECIFIED the returned tag shows the stored type. For errors it shows PT_ERROR.
    EXPECT_EQ(v[0].ulPropTag, c.returnedTag);
    if (c.error) {
      EXPECT_EQ(v[0].Value.err, c.error);
    } else {
      EXPECT_EQ(Utf8(v[0]), c.text);
    }
  }
}

TEST_F(MessageTest, AllPropertiesInTheAskedWidth) {
  Ref<IMAPIProp> message = OpenMessage(u"Types", kTypesKey, "01000000");
  // The same walk runs once for 8-bit and once for Unicode, to compare the list and the values in
  // each width.
  for (const ULONG flags : {0u, MAPI_UNICODE}) {
    SCOPED_TRACE(flags);
    const ULONG stringType = flags ? PT_UNICODE : PT_STRING8;
    Buffer<SPropTagArray> list;
    ASSERT_EQ(message->GetPropList(flags, list.Out()), S_OK);
    Buffer<SPropValue> values;
    ULONG count = 0;
    ASSERT_EQ(message->GetProps(nullptr, flags, &count, values.Out()), MAPI_W_ERRORS_RETURNED);  // 0x601C is an error
    // GetPropList and GetProps with no tags must give the same count and order, because values[k]
    // is matched against list[k].
    ASSERT_EQ(count, list->cValues);
    bool sawEntryId = false;
    for (ULONG k = 0; k < count; ++k) {
      const ULONG tag = list->aulPropTag[k];
      // The two string properties follow the asked width in the list itself, whatever width they
      // were stored in.
      if (PROP_ID(tag) == 0x6001 || PROP_ID(tag) == 0x6002) {
        EXPECT_EQ(PROP_TYPE(tag), stringType);
      }
      if (tag == PR_ENTRYID) sawEntryId = true;
      // 0x601C is stored as an error, so its value comes back under PT_ERROR and cannot match the
      // listed tag.
      if (PROP_ID(tag) != 0x601C) {
        EXPECT_EQ(values[k].ulPropTag, tag);
      }
    }
    EXPECT_TRUE(sawEntryId);
  }
}

TEST_F(MessageTest, LargeValuesComeThroughAStream) {
  Ref<IMAPIProp> message = OpenMessage(u"Personal", kContactsKey, "2A000000");
  Buffer<SPropValue> v;
  ULONG count = 0;
  // Both bodies are too large for GetProps and come back as E_OUTOFMEMORY error values, which
  // signals that OpenProperty is needed. The company name, being small, still arrives as a value.
  ASSERT_EQ(message->GetProps(Tags{PR_BODY_W, PR_BODY_A, PR_COMPANY_NAME_W}, MAPI_UNICODE, &count, v.Out()),
            MAPI_W_ERRORS_RETURNED);
  EXPECT_EQ(v[0].ulPropTag, PROP_TAG(PT_ERROR, 0x1000));
  EXPECT_EQ(v[0].Value.err, E_OUTOFMEMORY);
  EXPECT_EQ(v[1].Value.err, E_OUTOFMEMORY);
  EXPECT_EQ(Utf8(v[2]), "Zola & Fils");  // small values still come directly

  // 72 characters, so the stream must hold 144 bytes as UTF-16.
  const std::u16string body = u"A body that is longer than sixty-four bytes when it is stored as UTF-16.";
  IUnknown* object = nullptr;
  ASSERT_EQ(message->OpenProperty(PR_BODY_W, &IID_IStream, 0, 0, &object), S_OK);
  Ref<IStream> stream(static_cast<IStream*>(object));
  STATSTG stat{};
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize, body.size() * 2);
  std::string bytes;
  // With 7-byte reads, 144 bytes arrive as 20 full chunks and a final 4 bytes, so a read that ends
  // mid-character is exercised.
  char chunk[7];  // odd chunks: reads end wherever they end
  // read starts at 1 only to enter the loop. The loop ends when Read reports zero bytes, which is
  // how the end of the stream shows.
  for (ULONG read = 1; read > 0;) {
    ASSERT_EQ(stream->Read(chunk, sizeof chunk, &read), S_OK);
    bytes.append(chunk, read);
  }
  ASSERT_EQ(bytes.size(), body.size() * 2);
  EXPECT_EQ(std::memcmp(bytes.data(), body.data(), bytes.size()), 0);  // UTF-16LE on this platform
  uint64_t at = 0;
  // Seeking 4 back from the end of 144 bytes lands at 140.
  ASSERT_EQ(stream->Seek(-4, STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at, bytes.size() - 4);
  // A seek before the start fails. The following read still returns the last 4 bytes, which shows
  // the failed seek left the position at 140.
  EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, &at), H(0x80030001));
  ULONG read = 0;
  ASSERT_EQ(stream->Read(chunk, sizeof chunk, &read), S_OK);
  EXPECT_EQ(read, 4u);

  ASSERT_EQ(message->OpenProperty(PR_BODY_A, &IID_IStream, 0, 0, &object), S_OK);
  Ref<IStream> narrow(static_cast<IStream*>(object));
  ASSERT_EQ(narrow->Stat(&stat, STATFLAG_NONAME), S_OK);
  // The 8-bit body has one byte per character, so its size is the character count, 72.
  EXPECT_EQ(stat.cbSize, body.size());
}

TEST_F(MessageTest, OpenPropertyFailures) {
  Ref<IMAPIProp> message = OpenMessage(u"Personal", kContactsKey, "01000000");
  IUnknown* object = nullptr;
  // A property the message lacks cannot be opened as a stream.
  EXPECT_EQ(message->OpenProperty(PR_SUBJECT_W, &IID_IStream, 0, 0, &object), MAPI_E_NOT_FOUND);
  EXPECT_EQ(message->OpenProperty(PR_COMPANY_NAME_W, &IID_IStream, 0, 0, &object), MAPI_E_NOT_FOUND);  // an error value
  // Only IStream is offered for a property, so asking for a table is refused.
  EXPECT_EQ(message->OpenProperty(PR_BODY_W, &IID_IMAPITable, 0, 0, &object), MAPI_E_INTERFACE_NOT_SUPPORTED);
  // Asking to modify is refused because the message is read-only. The last error text says so.
  EXPECT_EQ(message->OpenProperty(PR_BODY_W, &IID_IStream, 0, MAPI_MODIFY, &object), MAPI_E_NO_ACCESS);
  // Every failed call above leaves the out pointer null.
  EXPECT_EQ(object, nullptr);
  EXPECT_NE(LastErrorText(message.get(), MAPI_E_NO_ACCESS).find("read-only"), std::string::npos);
}

TEST_F(MessageTest, ErrorsStoredAsValuesAndHrGetOneProp) {
  Ref<IMAPIProp> message = OpenMessage(u"Personal", kContactsKey, "01000000");
  Buffer<SPropValue> value;
  // A property stored as an error value counts as missing for HrGetOneProp, and no block is
  // returned.
  EXPECT_EQ(HrGetOneProp(message.get(), PR_COMPANY_NAME_W, value.Out()), MAPI_E_NOT_FOUND);
  EXPECT_EQ(value.get(), nullptr);
  // Out() frees the previous block before reuse, so reusing one Buffer here does not leak.
  ASSERT_EQ(HrGetOneProp(message.get(), PR_GENDER, value.Out()), S_OK);
  EXPECT_EQ(value->Value.i, 2);
  ASSERT_EQ(HrGetOneProp(message.get(), PR_BODY_W, value.Out()), S_OK);  // small enough for GetProps
  EXPECT_EQ(Utf8(*value.get()), "first line\r\nsecond line");
}

TEST_F(MessageTest, NamedPropertiesTakeIdsInOrderOfFirstUse) {
  Ref<IMAPIProp> message = OpenMessage(u"Personal", kContactsKey, "01000000");
  GUID contact{0x00062004, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  GUID common{0x00062008, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  GUID strings{0x00020329, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  char16_t keywords[] = u"Keywords";
  char16_t unknownName[] = u"Nickname2";
  // Brace initialisation of the Kind union only sets its first member. The two string names are
  // therefore assigned just below, after the array is built.
  MAPINAMEID names[] = {{&contact, MNID_ID, {0x8083}}, {&strings, MNID_STRING, {0}}, {&common, MNID_ID, {0x8506}},
                        {&contact, MNID_ID, {0x8005}}, {&strings, MNID_STRING, {0}}};
  names[1].Kind.lpwstrName = keywords;
  names[4].Kind.lpwstrName = unknownName;
  LPMAPINAMEID list[] = {&names[0], &names[1], &names[2], &names[3], &names[4]};
  Buffer<SPropTagArray> tags;
  // Four names are known from the file. The fifth is unknown and is not created without
  // MAPI_CREATE, which turns S_OK into the warning.
  ASSERT_EQ(message->GetIDsFromNames(5, list, 0, tags.Out()), MAPI_W_ERRORS_RETURNED);
  ASSERT_EQ(tags->cValues, 5u);
  // IDs are handed out from 0x8000 in the order the file first uses each name. The returned tags
  // carry type 0, so a type must be added before reading values.
  EXPECT_EQ(tags->aulPropTag[0], 0x80010000u);  // file order: 0x8005, 0x8083, Keywords, 0x8506
  EXPECT_EQ(tags->aulPropTag[1], 0x80020000u);
  EXPECT_EQ(tags->aulPropTag[2], 0x80030000u);
  EXPECT_EQ(tags->aulPropTag[3], 0x80000000u);
  // The unknown name gets a PT_ERROR tag in its slot instead of an ID.
  EXPECT_EQ(PROP_TYPE(tags->aulPropTag[4]), PT_ERROR);

  // The values under those IDs.
  Buffer<SPropValue> v;
  ULONG count = 0;
  // The IDs from above with their types added. 0x8001 is read as Unicode, 0x8002 as multi-valued
  // Unicode, and 0x8003 as boolean.
  ASSERT_EQ(message->GetProps(Tags{0x8001001F, 0x8002101F, 0x8003000B}, MAPI_UNICODE, &count, v.Out()), S_OK);
  EXPECT_EQ(Utf8(v[0]), "ann@example.com");
  ASSERT_EQ(v[1].Value.MVszW.cValues, 2u);
  EXPECT_EQ(std::u16string(v[1].Value.MVszW.lppszW[1]), u"Work");
  EXPECT_EQ(v[2].Value.b, 0);

  // MAPI_CREATE makes the unknown name, and it is known from then on.
  ASSERT_EQ(message->GetIDsFromNames(1, &list[4], MAPI_CREATE, tags.Out()), S_OK);
  // The created name takes the next free ID after the four known ones, 0x8004.
  EXPECT_EQ(tags->aulPropTag[0], 0x80040000u);
  ASSERT_EQ(message->GetIDsFromNames(1, &list[4], 0, tags.Out()), S_OK);
  EXPECT_EQ(tags->aulPropTag[0], 0x80040000u);

  // And the IDs map back to the names.
  Buffer<SPropTagArray> asked;
  ULONG nameCount = 0;
  Buffer<LPMAPINAMEID> found;
  LPSPropTagArray all = nullptr;
  // A null tag array asks for every mapped name. The runtime allocates the tag array it used and
  // returns it in all, which is then handed to a Buffer so it is freed.
  ASSERT_EQ(message->GetNamesFromIDs(&all, nullptr, 0, &nameCount, found.Out()), S_OK);
  *asked.Out() = all;
  // Four names from the file plus the one created above.
  ASSERT_EQ(nameCount, 5u);
  // Names come back in ID order, so found[0] is the name under 0x8000 (lID 0x8005) and found[2]
  // the one under 0x8002 (Keywords).
  EXPECT_EQ(found[2]->ulKind, MNID_STRING);
  EXPECT_EQ(std::u16string(found[2]->Kind.lpwstrName), u"Keywords");
  EXPECT_EQ(found[0]->Kind.lID, 0x8005);
}

TEST_F(MessageTest, AnsiStoreRefusesUnicodeButConvertsStrings) {
  Ref<IMAPIProp> message = OpenMessage(u"Archive", kAnsiKey, "01000000");
  Buffer<SPropValue> v;
  ULONG count = 0;
  Tags tags{PR_DISPLAY_NAME_W, PR_DISPLAY_NAME_A, 0x3A58101F /* PR_CHILDRENS_NAMES_W */, PR_STORE_SUPPORT_MASK};
  // On a store that keeps 8-bit strings only, MAPI_UNICODE makes the whole call fail instead of
  // giving per-value errors.
  EXPECT_EQ(message->GetProps(tags, MAPI_UNICODE, &count, v.Out()), MAPI_E_BAD_CHARWIDTH);
  Buffer<MAPIERROR> error;
  // The error text itself cannot be had in Unicode from this object. Only the 8-bit request
  // succeeds.
  EXPECT_EQ(message->GetLastError(MAPI_E_BAD_CHARWIDTH, MAPI_UNICODE, error.Out()), MAPI_E_BAD_CHARWIDTH);
  ASSERT_EQ(message->GetLastError(MAPI_E_BAD_CHARWIDTH, 0, error.Out()), S_OK);
  ASSERT_TRUE(error.get());
  EXPECT_NE(std::string(static_cast<const char*>(error->lpszError)).find("8-bit strings only"), std::string::npos);

  // Without the flag, an explicit PT_UNICODE tag is still served by converting the stored 8-bit
  // text through the code page.
  ASSERT_EQ(message->GetProps(tags, 0, &count, v.Out()), S_OK);
  EXPECT_EQ(Utf8(v[0]), "Müller, Jürgen");
  EXPECT_STREQ(v[1].Value.lpszA, "M\xFCller, J\xFCrgen");
  ASSERT_EQ(v[2].Value.MVszW.cValues, 2u);
  EXPECT_EQ(std::u16string(v[2].Value.MVszW.lppszW[0]), u"Åsa");
  // The support mask tells callers this store does not take Unicode.
  EXPECT_FALSE(v[3].Value.l & STORE_UNICODE_OK);
}

TEST_F(MessageTest, ProfileCodePageDecidesAnAnsiStoresCharacters) {
  struct Case {
    const char16_t* profile;
    std::string name;
  };
  // The same file: code page 1252 of the file, or 1253 from the profile.
  for (const Case& c : {Case{u"Archive", "?mega ?"}, Case{u"Greek", "Ωmega ?"}}) {
    SCOPED_TRACE(c.name);
    // The same file is opened through two profiles, so only the profile's code page differs
    // between the cases.
    Ref<IMAPIProp> message = OpenMessage(c.profile, kAnsiKey, "02000000");
    Buffer<SPropValue> name;
    ASSERT_EQ(HrGetOneProp(message.get(), PR_DISPLAY_NAME_W, name.Out()), S_OK);
    EXPECT_EQ(Utf8(*name.get()), c.name);
  }
}

TEST_F(MessageTest, AnsiStoreTablesRefuseUnicode) {
  session_ = Logon(u"Archive");
  store_ = OpenStore(session_.get(), StoreId(kAnsiKey));
  Ref<IMAPIFolder> folder = OpenAs<IMAPIFolder>(store_.get(), FolderId(kAnsiKey, "01000000"));
  IMAPITable* table = nullptr;
  // Tables refuse MAPI_UNICODE on this store, just as GetProps does.
  EXPECT_EQ(folder->GetContentsTable(MAPI_UNICODE, &table), MAPI_E_BAD_CHARWIDTH);
  EXPECT_EQ(folder->GetHierarchyTable(MAPI_UNICODE, &table), MAPI_E_BAD_CHARWIDTH);
  ASSERT_EQ(folder->GetContentsTable(0, &table), S_OK);
  // The raw table pointer stays in use below, while owner is what releases it at scope end.
  Ref<IMAPITable> owner(table);
  Rows rows;
  SortOrder byName{{PR_DISPLAY_NAME_A, TABLE_SORT_ASCEND}};
  // Sorting is on the 8-bit name, and each row also carries its Unicode conversion.
  ASSERT_EQ(HrQueryAllRows(table, Tags{PR_DISPLAY_NAME_A, PR_DISPLAY_NAME_W}, nullptr, byName, 0, rows.Out()), S_OK);
  ASSERT_EQ(rows.Count(), 2u);
  EXPECT_STREQ(rows.At(0, 0).Value.lpszA, "?mega ?");  // "?" sorts before letters
  EXPECT_STREQ(rows.At(1, 0).Value.lpszA, "M\xFCller, J\xFCrgen");
  EXPECT_EQ(Utf8(rows.At(1, 1)), "Müller, Jürgen");
  Buffer<MAPIERROR> error;
  // The table records the width refusal as its own last error, and reports it in the same way.
  EXPECT_EQ(table->GetLastError(S_OK, MAPI_UNICODE, error.Out()), MAPI_E_BAD_CHARWIDTH);
}

}  // namespace
}  // namespace runtime_test
