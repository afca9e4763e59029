// The help texts of extraio and of its subcommands.
#include "cli/commands/Help.h"

namespace extraio {

// Holds the help texts as constant character arrays. runCommandLine prints mainHelp itself, while
// a subcommand hands its own text to Command::parse, which answers --help. Nothing ties the texts
// to the code that declares and checks the options, so a changed option, default or exit status
// has to be changed here by hand as well. Help.h must stay included: a const array at namespace
// scope is local to its source file unless an extern declaration comes before it, and the other
// files would then fail to link.
const char mainHelp[] =
    "Usage: extraio COMMAND [options]\n"
    "Runs the actions of the BrixolanCPluginExtraIO module and writes their rows as CSV, TSV or\n"
    "JSON Lines (yxdb also as GeoJSON or into a SQLite database).\n"
    "\n"
    "Commands:\n"
    "  yxdb FILE...     read Alteryx .yxdb files (ReadAlteryx)\n"
    "  cert INPUT...    decode X.509 certificates or PKCS#7 bundles (SignatureCrypto)\n"
    "  run ELEMENT      run an action from its XML element (a file, or the text itself)\n"
    "  write INPUT...   write CSV or JSON Lines files into a .yxdb file (WriteAlteryx)\n"
    "\n"
    "  -h, --help       this text; 'extraio COMMAND --help' shows a command's options\n"
    "  --version        the version\n"
    "\n"
    "Exit status: 0 success, 1 a run failed (the rows before the failure are written),\n"
    "2 usage error.\n";

// The compiler joins the adjacent literals into one string, so each line needs its own \n.
// Descriptions start at column 24 and continuation lines are indented by the same 24 spaces; keep
// to that when adding an option. The column names listed under --schema matter beyond this text:
// readFieldsFile in the write command looks up Name, Type, Size, Scale, Source and Description by
// exactly these spellings, and passes over Position and Records.
const char yxdbHelp[] =
    "Usage: extraio yxdb FILE... [options]\n"
    "Reads .yxdb files and writes their records. With several FILEs, -o names a directory and\n"
    "each file becomes DIR/NAME.csv (.tsv, .jsonl, .geojson); up to --jobs files are read at once.\n"
    "With --format sqlite (or -o ending in .db, .sqlite, .sqlite3), -o names a SQLite database\n"
    "and each file becomes a table of it, named after the file.\n"
    "\n"
    "  --int16-to-key        Int16 fields become key columns\n"
    "  --int32-to-key        Int32 fields become key columns\n"
    "  --int64-to-key        Int64 fields become key columns\n"
    "  --blob                decode Blob and SpatialObj fields (as hexadecimal text)\n"
    "  --latin1              read String and V_String bytes as ISO-8859-1, not UTF-8\n"
    "  --exact               Int64 and FixedDecimal values exactly as stored: Int64 digits\n"
    "                        (JSON numbers), FixedDecimal texts (JSON strings), never rounded\n"
    "  --schema              list each file's fields instead of its records: Position, Name,\n"
    "                        Type, Size, Scale, Source, Description, Records\n"
    "  --geojson             SpatialObj fields as GeoJSON geometries (JSON objects in JSONL)\n"
    "  --format geojson      one GeoJSON FeatureCollection per file, a Feature per record\n"
    "                        (implies --geojson)\n"
    "  --geometry NAME       --format geojson: the SpatialObj field of the geometries (default:\n"
    "                        the first)\n"
    "  --limit N             at most N rows per file\n"
    "  --format yxdb         -o OUT.yxdb (or -o ending in .yxdb): the FILEs copied into one .yxdb\n"
    "                        file, their field list as it is and every value exact; FILEs of the\n"
    "                        same fields are appended (--columns and --limit apply)\n"
    "  --format sqlite       -o DB is a SQLite database, each FILE a table of it\n"
    "  --table NAME          sqlite: the table's name (one FILE only)\n"
    "  --replace             sqlite: replace tables that exist already\n";

// Dependencies between options are told at the dependent option: with --pkcs7, both --extra-fields
// and --audit want --expand, while --trust and --at belong to --audit. Standard input has no file
// name whose ending could mark it as CSV, hence the separate --csv. The value of --at is shown in
// quotes, escaped here, because it contains a space and a shell would otherwise split it into two
// arguments. An option too long for the 24 columns, such as --trust, is followed by two spaces
// instead.
const char certHelp[] =
    "Usage: extraio cert INPUT... [options]\n"
    "Decodes certificates. An INPUT is a CSV file (name ending in .csv: UTF-8, header row) whose\n"
    "column --column holds the PEM text, or a PEM or DER file: each certificate in it (each\n"
    "PKCS#7 bundle with --pkcs7) becomes one row with the columns File and PEM. '-' reads\n"
    "standard input: PEM or DER, or CSV with --csv.\n"
    "\n"
    "  --column NAME         the column with the PEM text (default: PEM)\n"
    "  --csv                 the INPUTs are CSV files whatever their names ('-': standard input)\n"
    "  --pkcs7               the texts are PKCS#7 bundles\n"
    "  --certificates N      PKCS#7: columns for the first N certificates (default 1)\n"
    "  --no-extensions       leave out the seven extension columns\n"
    "  --full-pem            the texts hold their BEGIN and END lines (set by itself when every\n"
    "                        CSV cell looked at holds a BEGIN line)\n"
    "  --no-full-pem         the texts are bare base64 bodies, whatever the CSV cells look like\n"
    "  --prefix TEXT         put TEXT in front of the names of the added columns\n"
    "  --extra-fields        add the certificate facts: Version, Signature_Algorithm,\n"
    "                        Public_Key_Algorithm, Public_Key_Bits, Key_Usage, Extended_Key_Usage,\n"
    "                        Is_CA, Self_Signed, SHA1_ and SHA256_Fingerprint, Not_Before_UTC,\n"
    "                        Not_After_UTC, Subject_RFC2253, Issuer_RFC2253 (with --pkcs7:\n"
    "                        of each certificate, so --expand too)\n"
    "  --expand              with --pkcs7: one row per certificate of every bundle, with Bundle,\n"
    "                        Index and the certificate's columns (all certificates, whatever\n"
    "                        --certificates says)\n"
    "  --audit               add the audit fields: SAN_DNS, SAN_IP, SAN_Email, SAN_URI, SAN_Count,\n"
    "                        Subject_ and Issuer_ CN, O, OU, C, EC_Curve, OCSP_URLs,\n"
    "                        CA_Issuers_URLs, CRL_URLs, Policy_OIDs, SCT_Count, Days_To_Expiry,\n"
    "                        Expired, Not_Yet_Valid, Warnings (with --pkcs7: --expand too)\n"
    "  --trust FILE|DIR|system  --audit: verify each certificate against this trust store (a PEM\n"
    "                        file, a directory of PEM files, or the system's CA store), adding\n"
    "                        Verify_Status and Verify_Depth\n"
    "  --at \"YYYY-MM-DD HH:MM:SS\"  --audit: the UTC time that expiry and verification are\n"
    "                        checked at (default: when the run starts)\n";

// The '<' rule is the one readElement applies, after trimming, so leading blanks before the
// element do no harm. A file whose own name starts with '<' can still be given with a directory in
// front, as ./<name. --input is not a free choice: checkActionInput ends with status 2 when an
// action with input pins gets none, and also when an action without them is given one.
const char runHelp[] =
    "Usage: extraio run ELEMENT [options]\n"
    "Runs an action from its XML element, as --xml prints it: ELEMENT is a file holding the\n"
    "element, or the element's text itself when it starts with '<'.\n"
    "\n"
    "  --input INPUT.csv     feed the rows of a CSV file to the action's input ('-': standard\n"
    "                        input)\n";

// Three places in the write command have to agree with this text. jsonlName holds the endings
// .jsonl, .ndjson and .json, compared without regard to case; readWriteSettings accepts only csv
// and jsonl for --input-format and refuses more than one of --fields, --field and --infer; and the
// message in fieldOfRow speaks of 17 types, the number listed here under --field.
const char writeHelp[] =
    "Usage: extraio write INPUT... -o OUT.yxdb [options]\n"
    "Writes the rows of CSV files (header row) or JSON Lines files (one object a line; names\n"
    "ending in .jsonl, .ndjson, .json) into one .yxdb file; several INPUTs are appended ('-':\n"
    "standard input, CSV unless --input-format says). Without a field option a CSV column\n"
    "becomes a V_WString field; a JSONL column a Double, Int64 (true/false) or V_WString field\n"
    "by the first object's values.\n"
    "\n"
    "  --fields FILE         the fields from a CSV of Name, Type and optionally Size, Scale,\n"
    "                        Source, Description (what extraio yxdb --schema writes)\n"
    "  --field NAME:TYPE[:SIZE[:SCALE]]\n"
    "                        a field (repeatable), TYPE one of Bool Byte Int16 Int32 Int64\n"
    "                        FixedDecimal Float Double String WString V_String V_WString Date\n"
    "                        Time DateTime Blob SpatialObj\n"
    "  --infer               read the input once and give each column the narrowest of Bool,\n"
    "                        Int32, Int64, Double, Date, DateTime, V_WString that holds its values\n"
    "  --input-format csv|jsonl  the INPUTs' format (default: by their names)\n";

// These options are declared once for all subcommands, yet a subcommand may still refuse one:
// write ends with a usage error on --columns, because its fields are chosen with --field. The "--"
// line matters for names such as -old.csv, which the parser would otherwise take for options. With
// --xml, -o names the file that receives the element, not the rows; writeXml makes that choice.
const char commonHelp[] =
    "  --format csv|tsv|jsonl   output format (default csv, or what -o OUT's extension names:\n"
    "                        .csv .tsv .jsonl; yxdb: also geojson and sqlite, .geojson .db\n"
    "                        .sqlite .sqlite3)\n"
    "  -o, --output OUT      write to OUT instead of standard output\n"
    "  --columns A,B,...     write only these columns, in this order\n"
    "  --crlf                CSV records end in CRLF (RFC 4180), not LF\n"
    "  --quiet               no progress line\n"
    "  --xml                 print the action's XML element instead of running it (-o: to OUT)\n"
    "  --plugin PATH         the module file (default: beside extraio, or in ../lib/extraio)\n"
    "  -h, --help            this text\n"
    "  --version             the version\n"
    "  --                    what follows is an input, also when it starts with '-'\n"
    "A single dash works as two: -output is --output.\n";

// Kept apart from commonHelp because not every subcommand takes --jobs: run and write pass false
// for withJobs to Command::parse. Read the second sentence with numbers: if 8 threads are at work
// on 3 files, the 5 left over format rows.
const char jobsHelp[] =
    "  --jobs N              files read at once (default: the number of cores); threads that the\n"
    "                        files leave format their rows\n";

}  // namespace extraio
