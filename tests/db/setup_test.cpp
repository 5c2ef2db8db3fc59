/*
 * Tests database startup through the app fixture and db::setup_database. A first start creates the
 * data directory, the attachments directory and a WAL-mode database with five tables and their
 * indexes, and reports four diagnostic lines. Later starts only restore a dropped index, and six
 * concurrent starts from separate processes all succeed with matching schemas. Other tests cover
 * migrating older invoices layouts, releasing rows left "processing", and a table of failures:
 * each gives its error text, whether the state was registered, and how many diagnostic lines came
 * before the failure. setup(&diag) collects the diagnostics, while later starts use a fresh
 * AppContext and capture stderr directly.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "tests/db/fixture.h"

namespace dbtest {
namespace {

// Lists every schema object with its SQL, so comparing two listings shows whether a start altered
// anything.
const char* kSchemaQuery = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name";

using SetupTest = AppFixture;

TEST_F(SetupTest, FirstStartCreatesEverythingAndSecondStartChangesNothing) {
  std::string diag;
  ASSERT_TRUE(setup(&diag).ok());
  // A fresh directory yields four lines: the quoted path, that no file existed, the open and the
  // switch to WAL.
  EXPECT_EQ(diag, "DB path: \"" + db_file().string() +
                      "\"\nDB exists: false\nDB opened successfully\nWAL mode enabled\n");
  EXPECT_NE(app_.state<db::DbState>(), nullptr);
  EXPECT_TRUE(fs::is_directory(data_dir() / "attachments"));

  RawDb raw(db_file());
  EXPECT_EQ(raw.query("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            "invoice_files;invoices;mailbox_processed_emails;processed_emails;processed_emails_owner");
  // Requiring sql IS NOT NULL drops SQLite's automatic indexes for key and unique constraints,
  // which have no SQL text.
  EXPECT_EQ(raw.query("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name"),
            "idx_invoice_files_created;idx_invoice_files_status;idx_invoices_date;idx_invoices_seller;"
            "idx_invoices_type");
  const std::string schema = raw.query(kSchemaQuery);

  // A missing index is made again; everything else stays as it was.
  ASSERT_EQ(raw.exec("DROP INDEX idx_invoices_seller"), "");
  // A new context with the same identifier resolves to the same data directory and file, just as a
  // second launch of the app would.
  shell::AppContext second(kIdentifier);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(db::setup_database(second).ok());
  diag = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(diag.find("\nDB exists: true\n"), std::string::npos) << diag;
  // The listing is identical down to the restored index's SQL, so nothing else was touched.
  EXPECT_EQ(raw.query(kSchemaQuery), schema);
}

// Starts at the same moment on a fresh data directory, each a process of its own with
// its own connection: every one comes up, and the schema is made once.
TEST_F(SetupTest, SixStartsAtOnceAllComeUpWithOneSchema) {
  std::string schema;
  // Eight rounds on a fresh directory give the six racing starts different interleavings.
  for (int round = 0; round < 8; ++round) {
    fs::remove_all(data_dir());
    std::vector<pid_t> starts;
    for (int i = 0; i < 6; ++i) {
      const fs::path log = tmp_.path() / ("start-" + std::to_string(i) + ".log");
      const pid_t pid = fork();
      // In the child, both output streams go to its log before the app binary is run with one
      // command, so setup runs in its own process with its own connection. If exec fails,
      // _exit(127) ends the child without running the test process's exit handlers.
      if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        execl(TAVLI_INVOKE, TAVLI_INVOKE, "db_get_invoice_numbers", static_cast<char*>(nullptr));
        _exit(127);
      }
      starts.push_back(pid);
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
      int status = 0;
      // Waits for each start in turn; a nonzero exit prints that start's log with its round.
      ASSERT_EQ(waitpid(starts[i], &status, 0), starts[i]);
      std::ifstream log(tmp_.path() / ("start-" + std::to_string(i) + ".log"));
      const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ":\n" << output;
    }
    RawDb raw(db_file());
    // Round 0's schema is the reference that every later round must match.
    if (round == 0) schema = raw.query(kSchemaQuery);
    EXPECT_EQ(raw.query(kSchemaQuery), schema);
  }
  // Confirms that the reference is a real schema rather than an empty listing.
  EXPECT_NE(schema.find("CREATE TABLE invoices"), std::string::npos);
}

TEST_F(SetupTest, QuotesThePathInTheFirstLine) {
  // A quotation mark and a backslash in the data directory's path are escaped.
  const fs::path odd = tmp_.path() / "a\"b\\c";
  // XDG_DATA_HOME moves the data directory under the odd path, giving
  // <XDG_DATA_HOME>/<identifier>/invoices.db.
  setenv("XDG_DATA_HOME", odd.c_str(), 1);
  std::string diag;
  ASSERT_TRUE(setup(&diag).ok());
  const std::string expected =
      "DB path: \"" + tmp_.path().string() + "/a\\\"b\\\\c/" + kIdentifier + "/invoices.db\"\n";
  // Compares only the first line, up to and including its newline.
  EXPECT_EQ(diag.substr(0, diag.find('\n') + 1), expected);
}

TEST_F(SetupTest, AddsTheMissingInvoiceTypeColumnAsPurchase) {
  fs::create_directories(data_dir());
  {
    RawDb raw(db_file());
    // An older layout without the invoice_type column, holding rows from two sources.
    ASSERT_EQ(raw.exec("CREATE TABLE invoices (id TEXT PRIMARY KEY, invoice_number TEXT UNIQUE, source TEXT NOT NULL,"
                       " invoice_date TEXT, amount TEXT, tax TEXT, total TEXT, seller_name TEXT, seller_tax_id TEXT,"
                       " buyer_name TEXT, buyer_tax_id TEXT, items TEXT, remarks TEXT, recognized_at INTEGER,"
                       " created_at INTEGER);"
                       "INSERT INTO invoices (id, invoice_number, source, recognized_at) VALUES"
                       " ('a', 'N1', 'upload', 2), ('b', 'N2', 'email', 1);"),
              "");
  }
  ASSERT_TRUE(setup().ok());
  RawDb raw(db_file());
  // Both rows, whatever their source, get "purchase" as the added column's value.
  EXPECT_EQ(raw.query("SELECT id, invoice_type FROM invoices ORDER BY id"), "a|purchase;b|purchase");
  // The migrated rows list like any others.
  auto listed = db::db_get_invoices(*app_.state<db::DbState>());
  EXPECT_NE(answer(listed).find(R"("id":"b","invoiceNumber":"N2","source":"email","invoiceType":"purchase")"),
            std::string::npos)
      << answer(listed);
}

TEST_F(SetupTest, RebuildsAnInvoicesTableWithoutPrimaryKeyKeepingItsRows) {
  fs::create_directories(data_dir());
  {
    RawDb raw(db_file());
    // An earlier layout: no key, an extra column, no tax columns; one duplicate number,
    // one row without type and one without source or id.
    ASSERT_EQ(raw.exec("CREATE TABLE invoices (id TEXT, invoice_number TEXT, source TEXT, invoice_type TEXT,"
                       " amount TEXT, seller_name TEXT, note TEXT, recognized_at INTEGER);"
                       "CREATE INDEX idx_invoices_date ON invoices(amount);"
                       "INSERT INTO invoices VALUES ('a', 'N1', 'upload', 'sale', '10', 'S', 'x', 3);"
                       "INSERT INTO invoices VALUES ('b', NULL, 'email', NULL, '20', NULL, NULL, 2);"
                       "INSERT INTO invoices VALUES (NULL, 'N3', NULL, 'purchase', '30', NULL, NULL, 1);"
                       "INSERT INTO invoices (id, invoice_number, source, invoice_type) VALUES ('c', 'N1', 'upload', 'sale');"),
              "");
  }
  ASSERT_TRUE(setup().ok());

  RawDb raw(db_file());
  // After the rebuild exactly one column is the primary key.
  EXPECT_EQ(raw.query("SELECT COUNT(*) FROM pragma_table_info('invoices') WHERE pk = 1"), "1");
  // The two autoindexes come from the new key and the unique constraint. The index wrongly on
  // amount is replaced by one on invoice_date.
  EXPECT_EQ(raw.query("SELECT name FROM sqlite_master WHERE name LIKE 'invoices%' OR tbl_name LIKE 'invoices%'"
                      " ORDER BY name"),
            "idx_invoices_date;idx_invoices_seller;idx_invoices_type;invoices;sqlite_autoindex_invoices_1;"
            "sqlite_autoindex_invoices_2");
  EXPECT_EQ(raw.query("SELECT sql FROM sqlite_master WHERE name = 'idx_invoices_date'"),
            "CREATE INDEX idx_invoices_date ON invoices(invoice_date)");
  // The note column is gone and the later duplicate "c" of N1 was dropped. Row b's missing type
  // became purchase, and the row without id got a 32-character id, with its NULL source turned
  // into an empty string (shown empty, not NULL).
  EXPECT_EQ(raw.query("SELECT invoice_number, source, invoice_type, amount, seller_name, recognized_at,"
                      " length(id) FROM invoices ORDER BY recognized_at DESC"),
            "N1|upload|sale|10|S|3|1;NULL|email|purchase|20|NULL|2|1;N3||purchase|30|NULL|1|32");
  // Every kept row lists.
  auto listed = db::db_get_invoices(*app_.state<db::DbState>());
  ASSERT_TRUE(listed.ok());
  // Counting '{' counts the listed invoice objects: one for each of the three kept rows.
  EXPECT_EQ(std::count(listed->as_string().begin(), listed->as_string().end(), '{'), 3) << listed->as_string();
}

// A start after an app that ended during a run: its "processing" rows are "pending" again,
// nothing else of any row changed. A release that fails does not stop the start.
TEST_F(SetupTest, ReleasesRowsLeftProcessingAndNothingElse) {
  ASSERT_TRUE(setup().ok());
  const char* kRows = "SELECT id, file_path, file_name, file_size, status, error_message, created_at, updated_at"
                      " FROM invoice_files ORDER BY id";
  {
    RawDb raw(db_file());
    // updated_at differs from created_at in several rows, so any rewrite of timestamps or messages
    // would show in the comparison below.
    ASSERT_EQ(raw.exec("INSERT INTO invoice_files VALUES"
                       " ('a', '/a.pdf', 'a.pdf', 1, 'processing', NULL, 1700000000000, 1700000001),"
                       " ('b', '/b.pdf', 'b.pdf', 2, 'pending', NULL, 1700000000001, 1700000000001),"
                       " ('c', '/c.pdf', 'c.pdf', 3, 'failed', 'bad', 1700000000002, 1700000002),"
                       " ('d', '/d.pdf', 'd.pdf', 4, 'success', NULL, 1700000000003, 1700000003),"
                       " ('e', '/e.pdf', 'e.pdf', 5, 'processing', 'old', 1700000000004, 1700000004)"),
              "");
  }
  shell::AppContext second(kIdentifier);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(db::setup_database(second).ok());
  ::testing::internal::GetCapturedStderr();
  RawDb raw(db_file());
  // Only the status of a and e changed; e keeps its "old" message and every timestamp is
  // untouched.
  EXPECT_EQ(raw.query(kRows),
            "a|/a.pdf|a.pdf|1|pending|NULL|1700000000000|1700000001;"
            "b|/b.pdf|b.pdf|2|pending|NULL|1700000000001|1700000000001;"
            "c|/c.pdf|c.pdf|3|failed|bad|1700000000002|1700000002;"
            "d|/d.pdf|d.pdf|4|success|NULL|1700000000003|1700000003;"
            "e|/e.pdf|e.pdf|5|pending|old|1700000000004|1700000004");

  // Puts a back into processing and adds a trigger that refuses every update, so the release must
  // fail.
  ASSERT_EQ(raw.exec("UPDATE invoice_files SET status = 'processing' WHERE id = 'a';"
                     "CREATE TRIGGER refuse BEFORE UPDATE ON invoice_files BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
            "");
  shell::AppContext third(kIdentifier);
  ::testing::internal::CaptureStderr();
  // Setup still succeeds, reports the failure with the trigger's message, and leaves the row
  // processing.
  EXPECT_TRUE(db::setup_database(third).ok());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Rows left processing kept: refused\n"), std::string::npos);
  EXPECT_EQ(raw.query("SELECT status FROM invoice_files WHERE id = 'a'"), "processing");
}

// One way to break startup, with the result that is expected.
struct FailureCase {
  const char* name;
  // Alters the data directory, or the environment, before setup runs.
  void (*prepare)(const fs::path& data_dir);
  const char* error;
  // Whether setup registered its state in the app before failing.
  bool state_registered;
  // How many newline-ended diagnostic lines setup wrote before failing.
  int diagnostic_lines;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Creates the parent directories first, so the file can sit anywhere under the data directory.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// The line counts show how far each start gets. A file named attachments fails after all four
// lines, with the state registered. An unreadable database fails after three. Data directory
// creation fails before any line is written. A view named invoices fails at schema creation after
// four lines, without registering the state.
const FailureCase kFailures[] = {
    {"attachments_is_a_file", [](const fs::path& d) { write_file(d / "attachments", "x"); },
     "File exists (os error 17)", true, 4},
    {"db_is_not_a_database",
     [](const fs::path& d) { write_file(d / "invoices.db", std::string(4096, 'x')); },
     "file is not a database", false, 3},
    {"data_dir_under_a_file",
     [](const fs::path& d) {
       // Makes blocker a regular file, so creating directories below it fails with "Not a
       // directory".
       write_file(d.parent_path() / "blocker", "x");
       setenv("XDG_DATA_HOME", (d.parent_path() / "blocker" / "below").c_str(), 1);
     },
     "Not a directory (os error 20)", false, 0},
    {"invoices_table_is_a_view",
     [](const fs::path& d) {
       fs::create_directories(d);
       // The temporary connection creates the view and closes at the end of the statement, before
       // setup opens the file.
       RawDb(d / "invoices.db").exec("CREATE VIEW invoices AS SELECT 1 AS id");
     },
     "view invoices already exists", false, 4},
};

class SetupFailureTest : public AppFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SetupFailureTest, FailsWithTheFailingLayersText) {
  GetParam().prepare(data_dir());
  std::string diag;
  auto result = setup(&diag);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), GetParam().error);
  // Compares the registration against the case's expected flag.
  EXPECT_EQ(app_.state<db::DbState>() != nullptr, GetParam().state_registered);
  EXPECT_EQ(std::count(diag.begin(), diag.end(), '\n'), GetParam().diagnostic_lines) << diag;
}

// Names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Cases, SetupFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbtest
