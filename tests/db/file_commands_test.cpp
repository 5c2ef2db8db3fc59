/*
 * Tests the invoice-file commands: saving, listing newest first, replacing rows that clash by id
 * or by path, updating status with the time in seconds, leaving out stored rows that do not
 * convert, and deleting or clearing without touching files on disk. Each test starts from
 * DbFixture's freshly set-up database, and RawDb opens a second connection to read or plant rows
 * behind the commands.
 */
#include <chrono>
#include <fstream>

#include "tests/db/fixture.h"

namespace dbtest {
namespace {

using FileCommandsTest = DbFixture;

// Builds the JSON a file row is expected to round-trip as, in the key order the listing writes;
// error is raw JSON, so a string must carry its own quotes and the default gives null, and
// createdAt and updatedAt both take created_at.
std::string file_json(const std::string& id, const std::string& path, long long created_at,
                      const std::string& error = "null") {
  return R"({"id":")" + id + R"(","filePath":")" + path + R"(","fileName":"f.pdf","fileSize":2048,)"
         R"("status":"failed","errorMessage":)" + error + R"(,"createdAt":)" + std::to_string(created_at) +
         R"(,"updatedAt":)" + std::to_string(created_at) + "}";
}

TEST_F(FileCommandsTest, SavesAndListsNewestFirst) {
  EXPECT_EQ(answer(db::db_get_invoice_files(state())), "[]");
  EXPECT_EQ(answer(db::db_save_invoice_file(state(), file_json("a", "/d/a.pdf", 1000))), "null");
  EXPECT_EQ(answer(db::db_save_invoice_file(state(), file_json("b", "/d/b.pdf", 2000, R"("坏了")"))), "null");
  // Compared as exact text, so the listing must keep file_json's key order and return the
  // non-ASCII message unchanged.
  EXPECT_EQ(answer(db::db_get_invoice_files(state())), "[" + file_json("b", "/d/b.pdf", 2000, R"("坏了")") + "," +
                                                           file_json("a", "/d/a.pdf", 1000) + "]");
}

TEST_F(FileCommandsTest, SavingAgainReplacesConflictingRows) {
  // Stored before each case: a at /d/a.pdf and b at /d/b.pdf.
  struct Case {
    const char* what;
    std::string second;
    const char* rows;  // id:path, by id
  } cases[] = {
      {"same path, new id", file_json("new", "/d/a.pdf", 2), "b:/d/b.pdf;new:/d/a.pdf"},
      {"same id, new path", file_json("a", "/d/other.pdf", 2), "a:/d/other.pdf;b:/d/b.pdf"},
      {"id of one row, path of the other", file_json("a", "/d/b.pdf", 2), "a:/d/b.pdf"},
      {"no conflict", file_json("c", "/d/c.pdf", 2), "a:/d/a.pdf;b:/d/b.pdf;c:/d/c.pdf"},
  };
  RawDb raw(db_file());
  for (const auto& c : cases) {
    ASSERT_EQ(answer(db::db_clear_invoice_files(state())), "null");
    ASSERT_EQ(answer(db::db_save_invoice_file(state(), file_json("a", "/d/a.pdf", 0))), "null");
    ASSERT_EQ(answer(db::db_save_invoice_file(state(), file_json("b", "/d/b.pdf", 1))), "null");
    // In the third case the new row clashes with a by id and with b by path, so both go and one
    // row remains.
    EXPECT_EQ(answer(db::db_save_invoice_file(state(), c.second)), "null") << c.what;
    EXPECT_EQ(raw.query("SELECT id || ':' || file_path FROM invoice_files ORDER BY id"), c.rows) << c.what;
  }
}

TEST_F(FileCommandsTest, StatusUpdateSetsStatusMessageAndTimeInSeconds) {
  struct Case {
    const char* what;
    std::optional<std::string> message;
    const char* stored;
  } cases[] = {
      {"null clears", std::nullopt, "NULL"},
      {"empty string is kept", std::string(), ""},
      {"text is stored", std::string("超时"), "超时"},
  };
  RawDb raw(db_file());
  // A millisecond time that must come back untouched in created_at, while updated_at is checked
  // against the clock in seconds.
  const long long saved_ms = 1714521600000;
  for (const auto& c : cases) {
    ASSERT_EQ(answer(db::db_save_invoice_file(state(), file_json("a", "/d/a.pdf", saved_ms, R"("old")"))), "null");
    // before and after bracket the call in whole seconds, so updated_at passes only when it is set
    // from the clock in seconds, not copied from the saved milliseconds.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_EQ(answer(db::db_update_invoice_file_status(state(), "a", "success", c.message)), "null") << c.what;
    const auto after = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    // error_message shows how the optional is stored: nullopt gives SQL NULL, an empty string
    // stays empty, and the status becomes success.
    EXPECT_EQ(raw.query("SELECT status, error_message, created_at FROM invoice_files"),
              std::string("success|") + c.stored + "|" + std::to_string(saved_ms))
        << c.what;
    const long long updated = std::stoll(raw.query("SELECT updated_at FROM invoice_files"));
    EXPECT_GE(updated, before);
    EXPECT_LE(updated, after);
  }
  // An id that is not stored changes nothing.
  const std::string rows = raw.query("SELECT * FROM invoice_files");
  // Updating an id that is not stored still answers null; the whole table text before and after
  // must match.
  EXPECT_EQ(answer(db::db_update_invoice_file_status(state(), "missing", "failed", std::string("x"))), "null");
  EXPECT_EQ(raw.query("SELECT * FROM invoice_files"), rows);
}

TEST_F(FileCommandsTest, ListingLeavesOutRowsThatDoNotConvert) {
  ASSERT_EQ(answer(db::db_save_invoice_file(state(), file_json("good", "/d/g.pdf", 5))), "null");
  RawDb raw(db_file());
  // Rows the save command would not make: a NULL created_at, a NULL id and a real file_size of
  // 1.5; the listing must skip all three and still return the good row.
  ASSERT_EQ(raw.exec("INSERT INTO invoice_files (id, file_path, file_name, file_size, created_at)"
                     " VALUES ('nullcreated', '/d/n', 'n', 1, NULL);"
                     "INSERT INTO invoice_files (id, file_path, file_name, file_size) VALUES (NULL, '/d/x', 'x', 1);"
                     "INSERT INTO invoice_files (id, file_path, file_name, file_size) VALUES ('r', '/d/r', 'r', 1.5);"),
            "");
  EXPECT_EQ(answer(db::db_get_invoice_files(state())), "[" + file_json("good", "/d/g.pdf", 5) + "]");
}

TEST_F(FileCommandsTest, DeleteAndClearTouchNoFileOnDisk) {
  const fs::path doc = tmp_.path() / "doc.pdf";
  std::ofstream(doc) << "%PDF";
  ASSERT_EQ(answer(db::db_save_invoice_file(state(), file_json("a", doc.string(), 1))), "null");
  ASSERT_EQ(answer(db::db_save_invoice_file(state(), file_json("b", "/d/b.pdf", 2))), "null");
  EXPECT_EQ(answer(db::db_delete_invoice_file(state(), "missing")), "null");
  EXPECT_EQ(answer(db::db_delete_invoice_file(state(), "a")), "null");
  EXPECT_EQ(answer(db::db_get_invoice_files(state())), "[" + file_json("b", "/d/b.pdf", 2) + "]");
  EXPECT_EQ(answer(db::db_clear_invoice_files(state())), "null");
  EXPECT_EQ(answer(db::db_get_invoice_files(state())), "[]");
  // Deleting and clearing only touch the table; the file at a's path is still on disk.
  EXPECT_TRUE(fs::exists(doc));

  // Without fileName the save fails, and the error begins with the missing field's name in
  // backticks.
  const auto bad = db::db_save_invoice_file(state(), R"({"id":"a","filePath":"/x"})");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("missing field `fileName`", 0), 0u) << bad.error();
}

}  // namespace
}  // namespace dbtest
