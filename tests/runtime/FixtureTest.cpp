// Reading fixture store files: malformed files are refused with the file, the
// line, the JSON path and the problem.
#include "RuntimeTestSupport.h"
#include "stores/FixtureStore.h"

namespace runtime_test {
namespace {

using tarnwick_runtime::LoadFixtureStore;
using tarnwick_runtime::StoreLoadError;

// A store whose one folder holds one message with the given properties.
std::string StoreWithProps(const std::string& props) {
  return "{\n"
         "  \"recordKey\": \"0123456789ABCDEF0123456789ABCDEF\",\n"
         "  \"folders\": [\n"
         "    { \"name\": \"F\",\n"
         "      \"contents\": [\n"
         "        { \"props\": {\n" +
         props +
         "\n        } }\n"
         "      ] }\n"
         "  ]\n"
         "}\n";
}

TEST(FixtureStore, MalformedFilesAreRefusedWithWhereAndWhat) {
  struct Case {
    const char* name;
    std::string json;
    std::string expected;  // after "<file>: "
  };
  // This is the JSON path of the message's props object, which prefixes errors about single
  // properties.
  const std::string props = "folders[0].contents[0].props.";
  const std::vector<Case> cases = {
      {"syntax error", "{\n  \"displayName\": \"x\",\n  \"unicode\": tru\n}", "line 3: syntax error"},
      {"truncated file", "{\n  \"folders\": [\n", "line 2: syntax error while parsing value - unexpected end of input"},
      {"empty file", "", "line 1: syntax error"},
      {"not an object", "[1, 2]", "line 1: the store must be a JSON object"},
      {"unknown tag name", StoreWithProps("          \"PR_GIVEN_NAME_W\": \"a\",\n          \"PR_NO_SUCH_THING\": 1"),
       "line 8: " + props + "PR_NO_SUCH_THING: unknown property name PR_NO_SUCH_THING"},
      {"_A of a non-string", StoreWithProps("          \"PR_BIRTHDAY_A\": \"x\""),
       "line 7: " + props + "PR_BIRTHDAY_A: unknown property name"},
      {"value of another type", StoreWithProps("          \"PR_GENDER\": \"male\""),
       "line 7: " + props + "PR_GENDER: expected a 16-bit integer"},
      {"integer out of range", StoreWithProps("          \"PR_GENDER\": 70000"), "PR_GENDER: a 16-bit integer out of range"},
      {"bad base64", StoreWithProps("          \"0x36E30102\": \"base64:AB$=\""), "0x36E30102: bad base64 value"},
      {"binary without prefix", StoreWithProps("          \"0x36E30102\": \"AAAA\""), "0x36E30102: bad base64 value"},
      {"bad date", StoreWithProps("          \"PR_BIRTHDAY\": \"1970-02-30T00:00:00Z\""),
       "line 7: " + props + "PR_BIRTHDAY: bad date \"1970-02-30T00:00:00Z\""},
      {"date without zone", StoreWithProps("          \"PR_BIRTHDAY\": \"1970-01-01T00:00:00\""), "PR_BIRTHDAY: bad date"},
      {"date before 1601", StoreWithProps("          \"PR_BIRTHDAY\": \"1600-12-31T00:00:00Z\""), "out of range"},
      {"short hex tag", StoreWithProps("          \"0x3001\": \"a\""), "bad property tag 0x3001"},
      {"named ID as hex tag", StoreWithProps("          \"0x8001001F\": \"a\""), "belongs to named properties"},
      {"bad GUID", StoreWithProps("          \"{00062004-0000-0000-C000}:0x8005:PT_UNICODE\": \"a\""),
       "bad property set GUID"},
      {"bad named type", StoreWithProps("          \"{00062004-0000-0000-C000-000000000046}:0x8005:PT_TEXT\": \"a\""),
       "unknown property type"},
      {"object property", StoreWithProps("          \"0x3001000D\": 1"), "cannot be stored"},
      {"multi-valued not an array", StoreWithProps("          \"PR_CHILDRENS_NAMES\": \"Ann\""),
       "PR_CHILDRENS_NAMES: expected an array"},
      {"bad error value", StoreWithProps("          \"PR_GIVEN_NAME\": {\"error\": \"not a code\"}"),
       "PR_GIVEN_NAME: expected an HRESULT"},
      {"same property twice", StoreWithProps("          \"PR_DISPLAY_NAME_W\": \"a\",\n          \"0x3001001E\": \"b\""),
       "line 6: " + std::string("folders[0].contents[0].props: property ID 0x3001 is given twice")},
      {"bad record key", "{\n  \"recordKey\": \"XYZ\"\n}", "line 2: recordKey: expected 32 hexadecimal digits"},
      {"unknown code page", "{\n  \"codepage\": 9999\n}", "line 2: codepage: code page 9999 is not supported"},
      {"unknown reject flag", "{\n  \"rejectFlags\": [\"MDB_OFFLINE\"]\n}", "rejectFlags: unknown flag name \"MDB_OFFLINE\""},
      {"folders not an array", "{\n  \"folders\": {}\n}", "folders: expected an array"},
      {"message not an object", "{\n  \"folders\": [ { \"contents\": [ 5 ] } ]\n}",
       "line 2: folders[0].contents[0]: expected an object"},
      {"folder id zero", "{\n  \"folders\": [\n    { \"id\": 0 }\n  ]\n}", "line 3: folders[0].id: expected a positive integer"},
      {"folder id twice", "{\n  \"folders\": [\n    { \"id\": 2 },\n    { \"id\": 5, \"folders\": [\n      { \"id\": 2 } ] }\n  ]\n}",
       "line 5: folders[1].folders[0]: folder id 2 is used twice"},
      // Folders without an id take their place in the document as id.
      {"default id taken", "{\n  \"folders\": [\n    { \"id\": 2 },\n    { \"name\": \"second\" }\n  ]\n}",
       "line 4: folders[1]: folder id 2 is used twice"},
      {"message id twice", "{\n  \"folders\": [ { \"contents\": [ {}, { \"id\": 1 } ] } ]\n}",
       "folders[0]: message id 1 is used twice"},
  };
  // Every case overwrites the same store.json in one temporary directory.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("store.json", c.json);
    try {
      LoadFixtureStore(path);
      // Reaching this line means LoadFixtureStore returned without throwing.
      ADD_FAILURE() << "the store loaded";
    } catch (const StoreLoadError& error) {
      EXPECT_EQ(error.code, MAPI_E_CORRUPT_STORE);
      const std::string message = error.what();
      // rfind with start position 0 can only match at index 0, so this checks that the message
      // begins with the path.
      EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
  }
}

// A missing file is reported as MAPI_E_NOT_FOUND, not MAPI_E_CORRUPT_STORE. This keeps an absent
// store apart from a malformed one.
TEST(FixtureStore, MissingFileIsNotFound) {
  try {
    LoadFixtureStore("/nonexistent/store.json");
    ADD_FAILURE() << "the store loaded";
  } catch (const StoreLoadError& error) {
    EXPECT_EQ(error.code, MAPI_E_NOT_FOUND);
    EXPECT_NE(std::string(error.what()).find("/nonexistent/store.json: cannot open the store file"), std::string::npos);
  }
}

// With no top-level keys, the display name falls back to the file name, unicode is true, the code
// page is 1252, and the record key is derived from the path.
TEST(FixtureStore, DefaultsAndNumbering) {
  TempDir dir;
  const std::string path = dir.Write(
      "plain.json",
      "{\"folders\": [ {\"name\": \"A\", \"folders\": [ {\"name\": \"B\"} ]}, {\"id\": 7, \"name\": \"C\"}, {\"name\": \"D\"} ]}");
  auto store = LoadFixtureStore(path);
  EXPECT_EQ(store->displayName, "plain.json");
  EXPECT_TRUE(store->unicode);
  EXPECT_EQ(store->codePage, 1252u);
  EXPECT_EQ(store->recordKey, tarnwick_runtime::RecordKeyFromPath(path));
  // Folders without id are numbered in document order from 1.
  for (auto [id, name] : std::vector<std::pair<ULONG, std::string>>{{1, "A"}, {2, "B"}, {7, "C"}, {4, "D"}}) {
    // Numbering walks every folder depth-first in document order, whether or not it has an id. A
    // takes 1 and its child B takes 2. C keeps its explicit 7 but still uses up position 3, so D
    // gets 4.
    ASSERT_NE(store->FindFolder(id), nullptr) << id;
    EXPECT_EQ(store->FindFolder(id)->name, name);
  }
}

TEST(FixtureStore, RecordKeyOfABrokenFileIsStillRead) {
  // broken.json does not load as a whole, yet its declared record key is still read. A file that
  // cannot be opened gives std::nullopt.
  EXPECT_EQ(tarnwick_runtime::PeekRecordKey(Fixture("broken.json")),
            (tarnwick_runtime::RecordKey{0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC,
                                         0xDD, 0xDE, 0xDF}));
  EXPECT_EQ(tarnwick_runtime::PeekRecordKey("/nonexistent.json"), std::nullopt);
}

}  // namespace
}  // namespace runtime_test
