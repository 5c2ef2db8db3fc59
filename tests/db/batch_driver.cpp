// db-batch-driver <file>: sets the database up as the application does (the data
// directory from XDG_DATA_HOME) and runs db_insert_batch with the JSON text in <file>.
// Prints the answer; exit 0 for a result, 1 for an error, 101 when set-up fails.
// The crash test kills it in the middle of a large batch.
#include <fstream>
#include <iostream>
#include <sstream>

#include "shell/app_context.h"
#include "shell/json/json.h"
#include "src/db/commands.h"
#include "src/db/setup.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: db-batch-driver <file>\n";
    return 2;
  }
  std::ostringstream text;
  text << std::ifstream(argv[1], std::ios::binary).rdbuf();
  shell::AppContext app("com.tavlivat.desktop");
  if (auto ready = db::setup_database(app); !ready) {
    std::cerr << ready.error() << "\n";
    return 101;
  }
  std::cout << "set up" << std::endl;
  auto answer = db::db_insert_batch(*app.state<db::DbState>(), text.str());
  if (!answer) {
    std::cout << answer.error() << std::endl;
    return 1;
  }
  std::cout << json::write(*answer) << std::endl;
  return 0;
}
