// DuckDbReader: Parquet files that the tests write, read back with DuckDB through Node
// (duckdb-query.js): SQL in, the rows as lines of '|'-joined values out. A test calls
// SKIP_WITHOUT_DUCKDB() first; without Node or @duckdb/node-api it skips, saying why.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace parquet_test {

// Why DuckDB cannot be used, or empty when it can.
inline std::string duckDbMissing() {
  static const std::string why = [] {
    std::ifstream api(std::string(EXTRAIO_NODE_MODULES) + "/@duckdb/node-api/package.json");
    if (!api) return std::string("@duckdb/node-api is not installed in " EXTRAIO_NODE_MODULES
                                 " (scripts/install-deps.sh installs it with npm)");
    if (std::system("node --version >/dev/null 2>&1") != 0) return std::string("node is not installed");
    return std::string();
  }();
  return why;
}

#define SKIP_WITHOUT_DUCKDB()                                             \
  do {                                                                    \
    std::string missing = parquet_test::duckDbMissing();                  \
    if (!missing.empty()) GTEST_SKIP() << "DuckDB unavailable: " << missing; \
  } while (0)

// A file in a directory of its own under the temporary directory, removed with it.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/parquet-test-XXXXXX";
    path = mkdtemp(pattern) ? pattern : "/tmp";
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string file(const std::string& name) const { return path + "/" + name; }

 private:
  std::string path;
};

// The rows of the last of the statements; a failed query gives one line "ERROR: message".
inline std::vector<std::string> duckRows(const std::vector<std::string>& statements) {
  TempDir dir;
  std::string sqlFile = dir.file("query.sql");
  {
    std::ofstream sql(sqlFile);
    for (const std::string& s : statements) sql << s << "\n";
  }
  std::string command = "NODE_PATH='" EXTRAIO_NODE_MODULES "' node '" EXTRAIO_DUCKDB_QUERY "' '" + sqlFile + "' 2>&1";
  std::vector<std::string> rows;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {"ERROR: could not run node"};
  std::string line;
  int c;
  while ((c = std::fgetc(pipe)) != EOF) {
    if (c == '\n') {
      rows.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) rows.push_back(line);
  int status = pclose(pipe);
  if (status != 0) rows.insert(rows.begin(), "ERROR: exit status " + std::to_string(status));
  return rows;
}

inline std::vector<std::string> duckRows(const std::string& sql) { return duckRows(std::vector<std::string>{sql}); }

}  // namespace parquet_test
