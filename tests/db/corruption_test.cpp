/*
 * Checks that invoice listings report SQLite's corruption error instead of quietly returning fewer
 * rows. The test fills a database through the commands, finds a leaf page in the middle of the
 * invoices table and of its second automatic index through dbstat, overwrites both pages with 0xFF
 * bytes, then reopens through setup and expects both listings to answer "database disk image is
 * malformed".
 */
#include <fstream>

#include "tests/db/fixture.h"

namespace dbtest {
namespace {

using CorruptionTest = AppFixture;

// A page in the middle of a table or index b-tree, as dbstat numbers it.
long middle_leaf(const RawDb& raw, const std::string& tree) {
  // dbstat gives one row per page; query joins the page numbers with ';', and the loop below
  // splits them again.
  const std::string pages =
      raw.query("SELECT pageno FROM dbstat WHERE name = '" + tree + "' AND pagetype = 'leaf' ORDER BY pageno");
  std::vector<long> numbers;
  for (std::size_t at = 0; at < pages.size();) {
    const std::size_t end = pages.find(';', at);
    numbers.push_back(std::stol(pages.substr(at, end - at)));
    at = end == std::string::npos ? pages.size() : end + 1;
  }
  // With fewer than three leaves no page lies strictly inside the tree, so 0 is returned and the
  // callers' ASSERT_GT(…, 1) stops the test; with 9 leaves, index 4 (the fifth) is taken.
  return numbers.size() < 3 ? 0 : numbers[numbers.size() / 2];
}

TEST_F(CorruptionTest, AListingThatMeetsABadPageAnswersTheErrorNotAShortList) {
  {
    shell::AppContext first(kIdentifier);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(db::setup_database(first).ok());
    ::testing::internal::GetCapturedStderr();
    std::string batch = "[";
    for (int i = 0; i < 400; ++i) {
      // The 60-character padding on each number and the 400 remarks characters make rows large, so
      // 400 of them spread over many leaf pages of both trees.
      std::string one = invoice("id-" + std::to_string(i), "N" + std::to_string(100000 + i) + std::string(60, 'n'), i);
      one.insert(one.size() - 1, R"(,"remarks":")" + std::string(400, 'r') + "\"");
      batch += (i ? "," : "") + one;
    }
    ASSERT_EQ(answer(db::db_insert_batch(*first.state<db::DbState>(), batch + "]")), "400");
  }  // the last connection closes: the WAL is written back into the file

  long table_page = 0, numbers_page = 0;
  {
    RawDb raw(db_file());
    table_page = middle_leaf(raw, "invoices");
    numbers_page = middle_leaf(raw, "sqlite_autoindex_invoices_2");
  }
  ASSERT_GT(table_page, 1);
  ASSERT_GT(numbers_page, 1);
  {
    std::fstream file(db_file(), std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(4096, '\xFF');
    for (long page : {table_page, numbers_page}) {
      // Pages are numbered from 1 and taken as 4096 bytes here, so page 5 starts at byte 16384.
      file.seekp((page - 1) * 4096);
      file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
  }

  ASSERT_TRUE(setup().ok());
  auto& state = *app_.state<db::DbState>();
  EXPECT_EQ(answer(db::db_get_invoices(state)), "error: database disk image is malformed");
  EXPECT_EQ(answer(db::db_get_invoice_numbers(state)), "error: database disk image is malformed");
}

}  // namespace
}  // namespace dbtest
