#include "tests/db/fixture.h"

namespace dbtest {
namespace {

using ProcessedCommandsTest = DbFixture;

TEST_F(ProcessedCommandsTest, SavesEachKeyOnceAndListsPairs) {
  EXPECT_EQ(answer(db::db_get_processed(state())), "[]");
  EXPECT_EQ(answer(db::db_save_processed(state(), "[]")), "null");
  EXPECT_EQ(answer(db::db_save_processed(
                state(), R"([{"uid":12,"att_index":0},{"uid":12,"att_index":1},{"att_index":3,"uid":57},)"
                         R"({"uid":12,"att_index":0}])")),
            "null");
  EXPECT_EQ(answer(db::db_save_processed(state(), R"([{"uid":4294967295,"att_index":9223372036854775807}])")),
            "null");
  EXPECT_EQ(answer(db::db_get_processed(state())), "[[12,0],[12,1],[57,3],[4294967295,9223372036854775807]]");
}

TEST_F(ProcessedCommandsTest, ClearingForgetsEveryKeyAndTouchesNoOtherTable) {
  ASSERT_EQ(answer(db::db_insert_invoice(state(), invoice("a", "N1"))), "true");
  ASSERT_EQ(answer(db::db_save_processed(state(), R"([{"uid":12,"att_index":0},{"uid":57,"att_index":3}])")), "null");
  EXPECT_EQ(answer(db::db_clear_processed(state())), "null");
  EXPECT_EQ(answer(db::db_get_processed(state())), "[]");
  EXPECT_EQ(answer(db::db_clear_processed(state())), "null");
  // A key cleared away can be recorded again.
  EXPECT_EQ(answer(db::db_save_processed(state(), R"([{"uid":12,"att_index":0}])")), "null");
  EXPECT_EQ(answer(db::db_get_processed(state())), "[[12,0]]");
  EXPECT_EQ(answer(db::db_get_invoice_numbers(state())), R"(["N1"])");
}

TEST_F(ProcessedCommandsTest, AnIndexBeyondTheSignedRangeStopsAfterTheKeysBeforeIt) {
  EXPECT_EQ(answer(db::db_save_processed(state(), R"([{"uid":1,"att_index":0},{"uid":2,"att_index":9223372036854775808},)"
                                                  R"({"uid":3,"att_index":0}])")),
            "error: out of range integral type conversion attempted");
  EXPECT_EQ(answer(db::db_get_processed(state())), "[[1,0]]");
}

TEST_F(ProcessedCommandsTest, ABadKeyStoresNothing) {
  for (const char* keys : {R"([{"uid":1,"att_index":0},{"uid":-1,"att_index":0}])",
                           R"([{"uid":1,"att_index":0},{"uid":4294967296,"att_index":0}])",
                           R"([{"uid":1,"att_index":0},{"uid":2}])"}) {
    EXPECT_FALSE(db::db_save_processed(state(), keys).ok()) << keys;
  }
  EXPECT_EQ(answer(db::db_get_processed(state())), "[]");
}

TEST_F(ProcessedCommandsTest, StoredKeysOutOfRangeAreNeverListed) {
  RawDb raw(db_file());
  ASSERT_EQ(raw.exec("INSERT INTO processed_emails VALUES (-1, 0), (4294967296, 0), (5, -1), ('x', 1), (5, 2.5),"
                     " (4294967295, 0)"),
            "");
  EXPECT_EQ(answer(db::db_get_processed(state())), "[[4294967295,0]]");
}

}  // namespace
}  // namespace dbtest
