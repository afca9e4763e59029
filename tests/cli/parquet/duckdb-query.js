// Runs the SQL statements of a file (one per line) in an in-memory DuckDB and prints the rows of
// the last one, a line per row, the values joined by '|' ("NULL" for null). Exit code 2 when
// @duckdb/node-api cannot be loaded (NODE_PATH names where it is installed).
let duckdb;
try {
  duckdb = require('@duckdb/node-api');
} catch (e) {
  console.error('@duckdb/node-api not found: ' + e.message);
  process.exit(2);
}
const fs = require('fs');

(async () => {
  const statements = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((s) => s.trim() !== '');
  // Extensions only from the build itself: never one fetched from the network.
  const instance = await duckdb.DuckDBInstance.create(':memory:', {
    autoinstall_known_extensions: 'false',
    autoload_known_extensions: 'false',
  });
  const connection = await instance.connect();
  let reader = null;
  for (const sql of statements) reader = await connection.runAndReadAll(sql);
  for (const row of reader.getRows()) {
    console.log(row.map((v) => (v === null ? 'NULL' : String(v))).join('|'));
  }
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
