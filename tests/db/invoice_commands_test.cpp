/*
 * Tests the invoice commands against a freshly set-up database: inserting single records and
 * batches, listing newest first, refusing records that clash by id or number or lack a type,
 * rolling a whole batch back on failure, deleting and clearing, and leaving out stored rows that
 * do not convert. Answers are compared as exact text through answer, while RawDb reads rows or
 * plants rows and triggers behind the commands.
 */
#include "tests/db/fixture.h"

namespace dbtest {
namespace {

using InvoiceCommandsTest = DbFixture;

// A record with every field, non-ASCII text, escaped quotes and a newline; its listing must
// reproduce this text byte for byte, so the key order here is the listing's order.
const std::string kFull =
    R"({"id":"u-1","invoiceNumber":"No.1","source":"email","invoiceType":"sale","invoiceDate":"2024年5月1日",)"
    R"("amount":"1234.50","tax":"160.49","total":"1394.99","sellerName":"卖方\"甲\"","sellerTaxId":"S1",)"
    R"("buyerName":"买方","buyerTaxId":"B1","items":"[{\"name\":\"x\"}]","remarks":"line\nbreak",)"
    R"("recognizedAt":1714521600000})";

TEST_F(InvoiceCommandsTest, InsertsAndListsNewestFirstWithEveryField) {
  EXPECT_EQ(answer(db::db_get_invoices(state())), "[]");
  // recognizedAt 5 is far below kFull's millisecond time, so kFull lists before this row.
  EXPECT_EQ(answer(db::db_insert_invoice(state(), invoice("old", "N1", 5))), "true");
  EXPECT_EQ(answer(db::db_insert_invoice(state(), kFull)), "true");
  // No recognizedAt: listed last. Numbers given for money are stored as their text.
  EXPECT_EQ(answer(db::db_insert_invoice(
                state(), R"({"id":"none","source":"upload","invoiceType":"purchase","amount":12.30,"tax":null,)"
                         R"("total":7,"fileName":"ignored.pdf"})")),
            "true");

  // 12.30 is written back as the text "12.3" and 7 as "7", the fileName key is not listed, and the
  // row without recognizedAt comes last with null.
  EXPECT_EQ(answer(db::db_get_invoices(state())),
            "[" + kFull +  // the stored record comes back exactly as it went in
                R"(,{"id":"old","invoiceNumber":"N1","source":"upload","invoiceType":"purchase","invoiceDate":null,)"
                R"("amount":"100","tax":"13","total":"113","sellerName":null,"sellerTaxId":null,"buyerName":null,)"
                R"("buyerTaxId":null,"items":null,"remarks":null,"recognizedAt":5})"
                R"(,{"id":"none","invoiceNumber":null,"source":"upload","invoiceType":"purchase","invoiceDate":null,)"
                R"("amount":"12.3","tax":null,"total":"7","sellerName":null,"sellerTaxId":null,"buyerName":null,)"
                R"("buyerTaxId":null,"items":null,"remarks":null,"recognizedAt":null}])");
}

TEST_F(InvoiceCommandsTest, ConflictingOrUntypedRecordsAreNotStored) {
  ASSERT_EQ(answer(db::db_insert_invoice(state(), invoice("a", "N1", 1))), "true");
  const std::string before = answer(db::db_get_invoices(state()));
  // Each case must answer false, not an error, and leave the listing unchanged: an id or an
  // invoice number already stored blocks the insert, and a missing or null invoiceType is refused.
  struct Case {
    const char* what;
    std::string json;
  } cases[] = {
      {"same id, new number", invoice("a", "N2", 9)},
      {"new id, same number", invoice("b", "N1", 9)},
      {"type absent", R"({"id":"c","source":"upload","amount":null,"tax":null,"total":null})"},
      {"type null", R"({"id":"c","source":"upload","invoiceType":null,"amount":null,"tax":null,"total":null})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer(db::db_insert_invoice(state(), c.json)), "false") << c.what;
  }
  EXPECT_EQ(answer(db::db_get_invoices(state())), before);

  // Rows without a number never conflict with each other.
  EXPECT_EQ(answer(db::db_insert_invoice(state(), invoice("x", ""))), "true");
  // The number listing leaves out rows without a number, so only N1 is returned.
  EXPECT_EQ(answer(db::db_insert_invoice(state(), invoice("y", ""))), "true");
  EXPECT_EQ(answer(db::db_get_invoice_numbers(state())), R"(["N1"])");
}

TEST_F(InvoiceCommandsTest, ReadingErrorsStoreNothing) {
  const auto missing = db::db_insert_invoice(state(), R"({"id":"a","source":"upload","tax":"1","total":"1"})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("missing field `amount` at line 1 column ", 0), 0u) << missing.error();

  // The second object lacks source; the batch fails while reading, so even the valid first record
  // is not stored.
  const auto batch = db::db_insert_batch(
      state(), "[" + invoice("a", "N1") + R"(,{"id":"b","invoiceType":"sale","amount":"1","tax":"1","total":"1"}])");
  ASSERT_FALSE(batch.ok());
  EXPECT_EQ(batch.error().rfind("missing field `source` at line 1 column ", 0), 0u) << batch.error();
  EXPECT_EQ(answer(db::db_get_invoices(state())), "[]");
}

TEST_F(InvoiceCommandsTest, BatchCountsInsertedRowsInOneTransaction) {
  // s already holds N2, so b clashes: of a, b and c two are inserted and the answer is 2.
  ASSERT_EQ(answer(db::db_insert_invoice(state(), invoice("s", "N2"))), "true");
  EXPECT_EQ(answer(db::db_insert_batch(state(), "[" + invoice("a", "N1") + "," + invoice("b", "N2") + "," +
                                                    invoice("c", "N3") + "]")),
            "2");
  // Conflicts inside one array count once.
  EXPECT_EQ(answer(db::db_insert_batch(state(), "[" + invoice("d", "N4") + "," + invoice("e", "N4") + "]")), "1");
  // An empty array answers 0 and stores nothing.
  EXPECT_EQ(answer(db::db_insert_batch(state(), "[]")), "0");
  RawDb raw(db_file());
  // Left stored: a and c from the first batch, d from the second and s from the single insert; b
  // and e were refused.
  EXPECT_EQ(raw.query("SELECT id FROM invoices ORDER BY id"), "a;c;d;s");
}

TEST_F(InvoiceCommandsTest, AFailingInsertRollsTheWholeBatchBack) {
  RawDb raw(db_file());
  // A trigger planted through the raw connection aborts any insert of id 'bad', so the middle
  // record of the batch fails.
  ASSERT_EQ(raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON invoices WHEN NEW.id = 'bad'"
                     " BEGIN SELECT RAISE(ABORT, 'refused row'); END"),
            "");
  // The answer is the trigger's message, and a, inserted before it in the same transaction, is
  // rolled back as well.
  EXPECT_EQ(answer(db::db_insert_batch(state(), "[" + invoice("a", "N1") + "," + invoice("bad", "N2") + "," +
                                                    invoice("c", "N3") + "]")),
            "error: refused row");
  EXPECT_EQ(answer(db::db_insert_invoice(state(), invoice("bad", "N2"))), "error: refused row");
  // Neither the batch nor the single insert left a row behind.
  EXPECT_EQ(raw.query("SELECT COUNT(*) FROM invoices"), "0");
  // The connection is usable afterwards: no transaction was left open.
  EXPECT_EQ(answer(db::db_insert_batch(state(), "[" + invoice("a", "N1") + "]")), "1");
  EXPECT_EQ(raw.query("SELECT id FROM invoices"), "a");
}

TEST_F(InvoiceCommandsTest, DeleteAndClear) {
  ASSERT_EQ(answer(db::db_insert_batch(state(), "[" + invoice("a", "N1") + "," + invoice("b", "N2") + "]")), "2");
  ASSERT_EQ(answer(db::db_save_invoice_file(
                state(), R"({"id":"f","filePath":"/p","fileName":"p","fileSize":1,"status":"pending",)"
                         R"("createdAt":1,"updatedAt":1})")),
            "null");
  // Rows in the file and processed tables, to show that deleting and clearing invoices leaves
  // them.
  ASSERT_EQ(answer(db::db_save_processed(state(), R"([{"uid":1,"att_index":2}])")), "null");

  EXPECT_EQ(answer(db::db_delete_invoice(state(), "missing")), "null");
  // Deleting a missing id answers null like any other delete; deleting a removes N1 from the
  // numbers.
  EXPECT_EQ(answer(db::db_delete_invoice(state(), "a")), "null");
  EXPECT_EQ(answer(db::db_get_invoice_numbers(state())), R"(["N2"])");
  EXPECT_EQ(answer(db::db_clear_invoices(state())), "null");
  EXPECT_EQ(answer(db::db_get_invoice_numbers(state())), "[]");
  // The other tables are left alone.
  EXPECT_EQ(answer(db::db_get_processed(state())), "[[1,2]]");
  // The file row saved above is still listed after the invoices were cleared.
  EXPECT_NE(answer(db::db_get_invoice_files(state())), "[]");
}

TEST_F(InvoiceCommandsTest, RowsThatDoNotConvertAreLeftOut) {
  ASSERT_EQ(answer(db::db_insert_invoice(state(), invoice("good", "N1"))), "true");
  RawDb raw(db_file());
  // Each row breaks the listing's conversion: a NULL id, recognized_at as text or as a real,
  // amount and invoice_number as blobs, and remarks as text that is not valid UTF-8.
  const char* bad_rows[] = {
      "INSERT INTO invoices (id, source, recognized_at) VALUES (NULL, 'upload', 1)",
      "INSERT INTO invoices (id, source, recognized_at) VALUES ('t', 'upload', 'soon')",
      "INSERT INTO invoices (id, source, recognized_at) VALUES ('r', 'upload', 1.5)",
      "INSERT INTO invoices (id, source, amount) VALUES ('b', 'upload', X'3132')",
      "INSERT INTO invoices (id, source, remarks) VALUES ('u', 'upload', CAST(X'FF' AS TEXT))",
      "INSERT INTO invoices (id, source, invoice_number) VALUES ('n', 'upload', X'4E39')",
  };
  for (const char* sql : bad_rows) ASSERT_EQ(raw.exec(sql), "") << sql;
  const std::string listed = answer(db::db_get_invoices(state()));
  // The listing must still start with the good row and hold exactly one object, so every planted
  // row was skipped rather than failing the command.
  EXPECT_EQ(listed.rfind(R"([{"id":"good",)", 0), 0u) << listed;
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '{'), 1) << listed;
  // The number listing leaves out the blob stored as invoice_number as well.
  EXPECT_EQ(answer(db::db_get_invoice_numbers(state())), R"(["N1"])");
}

}  // namespace
}  // namespace dbtest
