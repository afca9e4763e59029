// SignatureCrypto's auditFields: the columns after every other one, compared with what the openssl
// command line prints for the same certificates (x509 -text, -nameopt, -dates, verify -attime),
// on the fixtures and the system's CA certificates; what the fixtures were made to be; the chain
// verification against trust stores of each kind; the element's attributes and the run's errors.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <sstream>

#include "OpensslCommands.h"
#include "SignatureRunSupport.h"

namespace {

using namespace signature_run;

// Checks the audit columns in two ways: against what the openssl command line prints for the same
// certificates, and against literal values the fixtures are known to have. For the first, a
// Comparison goes through compareWithOpenssl, which runs openssl and the action, turns openssl's
// text into a Printed and compares it cell by cell with what auditValues takes from the output
// row. The 23 columns share one index throughout: this name table, the Audit enum and both value
// vectors must keep the same order. The later tests look at columns and types, missing cells,
// faulty settings and the saved element.
const char* const auditNames[23] = {
    "SAN_DNS",       "SAN_IP",       "SAN_Email",      "SAN_URI",         "SAN_Count",
    "Subject_CN",    "Subject_O",    "Subject_OU",     "Subject_C",       "Issuer_CN",
    "Issuer_O",      "EC_Curve",     "OCSP_URLs",      "CA_Issuers_URLs", "CRL_URLs",
    "Policy_OIDs",   "SCT_Count",    "Days_To_Expiry", "Expired",         "Not_Yet_Valid",
    "Verify_Status", "Verify_Depth", "Warnings",
};

// Indexes into auditNames and into each 23-value vector, so a new column goes in at the same place
// here and in auditNames, and the literal 23s change with it. SanDns is 0 and Warnings is 22.
enum Audit {
  SanDns,
  SanIp,
  SanEmail,
  SanUri,
  SanCount,
  SubjectCn,
  SubjectO,
  SubjectOu,
  SubjectC,
  IssuerCn,
  IssuerO,
  EcCurve,
  OcspUrls,
  CaIssuersUrls,
  CrlUrls,
  PolicyOids,
  SctCount,
  DaysToExpiry,
  Expired,
  NotYetValid,
  VerifyStatus,
  VerifyDepth,
  Warnings,
};

// The reference time of most fixture tests. Noon rather than midnight makes the day count
// fractional: an end at 2021-12-01 00:00:00 is 90.5 days away, so a result rounded to whole days
// would not match.
const char* const atTime = "2021-09-01 12:00:00";

// The text is parsed as a plain wall-clock time and then relabelled as UTC. setTimeSpec keeps the
// clock reading and changes its meaning, so the machine's time zone does not shift the result.
qint64 epochSeconds(const QString& utc) {
  QDateTime t = QDateTime::fromString(utc, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  t.setTimeSpec(Qt::UTC);
  return t.toSecsSinceEpoch();
}

// The cell as it would print: a number or key in decimal, a text as it is, missing as null.
QString shown(const Cell& cell) {
  // A missing cell becomes a null QString before its type is looked at, so callers can tell it
  // from an empty text with isNull.
  if (cell.missing) return QString();
  if (cell.isKey) return QString::number(cell.key);
  // Seventeen significant digits tell any two different doubles apart, so comparing these texts
  // compares the numbers exactly. Expected numbers that can have a fraction must be formatted the
  // same way; 90.5 still prints as 90.5.
  if (cell.isNumber) return QString::number(cell.number, 'g', 17);
  return cell.text;
}

// The 23 audit values of output row r, in the order of auditNames; without a trust store the two
// verification values are null. usual: the added columns before them.
std::vector<QString> auditValues(const RunResult& r, int row, int usual, bool verify) {
  // The first three columns of an output row come before the ones the action adds, so the audit
  // columns start at 3 + usual: 19 with the 16 usual columns, 33 when extraFields adds 14 more.
  const QVector<Cell> cells = r.row(row).mid(3 + usual);
  std::vector<QString> v(23);
  int c = 0;
  for (int i = 0; i < 23; ++i) {
    // Without a trust store the two verification columns do not exist in the row, so i moves on
    // while c stays. Warnings, index 22, is then read from the 21st audit cell. Stepping c here as
    // well would shift the values after the gap.
    if (!verify && (i == VerifyStatus || i == VerifyDepth)) continue;
    if (c < cells.size()) v[i] = shown(cells[c]);
    ++c;
  }
  return v;
}

// ---- what openssl prints ----------------------------------------------------------------

// The lines under the heading line (found by its trimmed start) that are indented further.
QStringList block(const QStringList& lines, const QString& heading) {
  // Relies on openssl's indentation to find where a section ends. The heading is matched by its
  // start, so a trailing "critical" does no harm. A blank line, or one indented no deeper than the
  // heading, closes the section, and a later section with the same heading is not read. An absent
  // heading and one with nothing beneath both give an empty list.
  QStringList out;
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines[i].trimmed().startsWith(heading)) continue;
    const int indent = lines[i].indexOf(QRegularExpression("\\S"));
    for (int j = i + 1; j < lines.size(); ++j) {
      if (lines[j].trimmed().isEmpty() || lines[j].indexOf(QRegularExpression("\\S")) <= indent) break;
      out << lines[j].trimmed();
    }
    break;
  }
  return out;
}

// An empty list gives null, the form shown gives a missing cell, so an absent extension is
// expected as a missing text.
QString joinedOrNull(const QStringList& values) {
  return values.isEmpty() ? QString() : values.join(QStringLiteral(", "));
}

// openssl's "2001:DB8:0:0:0:0:0:1" in its shortest form, as inet_ntop writes it.
QString shortestIp(const QString& printed) {
  // An IPv4 address has no colon and is already in its final form. An IPv6 address goes to its 16
  // bytes and back, which lowers the case and shortens the longest run of zero groups; text that
  // inet_pton rejects is returned as printed.
  if (!printed.contains(':')) return printed;
  unsigned char address[16];
  if (inet_pton(AF_INET6, printed.toLatin1().constData(), address) != 1) return printed;
  char text[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, address, text, sizeof(text));
  return QString::fromLatin1(text);
}

// One certificate as openssl describes it. parseText, parseNames and parseVerify each fill their
// own entries of v, and compareWithOpenssl adds those that depend on the reference time, with
// Warnings last because expectedWarnings reads the other members. Entries that nothing fills stay
// null.
struct Printed {
  std::vector<QString> v = std::vector<QString>(23);
  // What the checks read.
  QString keyAlgorithm, signature;
  int bits = 0;
  bool ca = false, keyUsage = false, keyCertSign = false, san = false;
  QStringList dns, commonNames;
  qint64 notBefore = 0, notAfter = 0;
  // A time that cannot be read leaves its flag false. The expected values that need that time then
  // stay null and the matching warnings are not raised, instead of being worked out from 0.
  bool notBeforeKnown = false, notAfterKnown = false;
};

// "2021-12-01 00:00:00Z" (-dateopt iso_8601), fractions of a second dropped.
bool isoSeconds(const QString& printed, qint64* seconds) {
  // openssl prints "Bad time value" for a time it cannot decode. The result is then false and
  // *seconds keeps its old value; otherwise the first 19 characters are the date and time without
  // fraction or zone letter.
  if (printed.isEmpty() || printed == QLatin1String("Bad time value")) return false;
  *seconds = epochSeconds(printed.left(19));
  return true;
}

// x509 -noout -text -dateopt iso_8601 -startdate -enddate.
void parseText(const QString& text, Printed& p) {
  const QStringList lines = text.split('\n');
  QStringList dns, ip, email, uri;
  const QStringList san = block(lines, "X509v3 Subject Alternative Name:");
  // Looks for the heading itself, because block returns an empty list both for an absent extension
  // and for one with no names. The "no subjectAltName" warning depends on absence alone.
  p.san = lines.filter(QRegularExpression("^\\s+X509v3 Subject Alternative Name:")).size() > 0;
  int sanCount = 0;
  if (!san.isEmpty()) {
    // Joining the lines and splitting again handles names printed on one line or on several.
    for (const QString& entry : san.join(", ").split(", ", Qt::SkipEmptyParts)) {
      // Counts names of every kind, including those that match none of the four prefixes below.
      // For san-all.pem the typed columns list 2 + 4 + 2 + 1 = 9 names, while the expected count
      // is 11.
      ++sanCount;
      if (entry.startsWith("DNS:")) dns << entry.mid(4);
      else if (entry.startsWith("IP Address:")) ip << shortestIp(entry.mid(11));
      else if (entry.startsWith("email:")) email << entry.mid(6);
      else if (entry.startsWith("URI:")) uri << entry.mid(4);
    }
  }
  p.dns = dns;
  p.v[SanDns] = joinedOrNull(dns);
  p.v[SanIp] = joinedOrNull(ip);
  p.v[SanEmail] = joinedOrNull(email);
  p.v[SanUri] = joinedOrNull(uri);
  // The count is a number even without the extension: "0", not null. The same holds for SctCount
  // below.
  p.v[SanCount] = QString::number(sanCount);

  QStringList ocsp, issuers, crl, policies;
  for (const QString& line : block(lines, "Authority Information Access:")) {
    if (line.startsWith("OCSP - URI:")) ocsp << line.mid(11);
    if (line.startsWith("CA Issuers - URI:")) issuers << line.mid(17);
  }
  bool fullName = false;
  for (const QString& line : block(lines, "X509v3 CRL Distribution Points:")) {
    // block has trimmed the lines, so nesting is no longer visible and this flag replaces it. A
    // subheading other than "Full Name:" switches collection off, which keeps URIs listed beneath
    // it out of the column. The URI test stops an address that ends in a colon from passing as a
    // subheading.
    if (line.endsWith(':') && !line.startsWith("URI:")) fullName = line == "Full Name:";
    else if (fullName && line.startsWith("URI:")) crl << line.mid(4);
  }
  for (const QString& line : block(lines, "X509v3 Certificate Policies:"))
    if (line.startsWith("Policy: ")) {
      QString policy = line.mid(8);
      // openssl prints this one policy by name, while the column holds dotted identifiers, so the
      // name is turned back into its number.
      if (policy == "X509v3 Any Policy") policy = "2.5.29.32.0";
      policies << policy;
    }
  p.v[OcspUrls] = joinedOrNull(ocsp);
  p.v[CaIssuersUrls] = joinedOrNull(issuers);
  p.v[CrlUrls] = joinedOrNull(crl);
  p.v[PolicyOids] = joinedOrNull(policies);
  p.v[SctCount] = QString::number(lines.filter(QRegularExpression("^\\s+Signed Certificate Timestamp:$")).size());

  // These fields are recognised by their prefix wherever they stand, and a later match overwrites
  // an earlier one. The two dates come from the -startdate and -enddate lines, not from the "Not
  // Before" lines of the text. For "Public-Key: (2048 bit)" the part after the bracket is cut at
  // the first space, which leaves 2048.
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.startsWith("ASN1 OID: ")) p.v[EcCurve] = line.mid(10);
    else if (line.startsWith("Public Key Algorithm: ")) p.keyAlgorithm = line.mid(22);
    else if (line.startsWith("Public-Key: (") || line.startsWith("RSA Public-Key: ("))
      p.bits = line.section('(', 1).section(' ', 0, 0).toInt();
    else if (line.startsWith("Signature Algorithm: ")) p.signature = line.mid(21);
    else if (line.startsWith("notBefore=")) p.notBeforeKnown = isoSeconds(line.mid(10), &p.notBefore);
    else if (line.startsWith("notAfter=")) p.notAfterKnown = isoSeconds(line.mid(9), &p.notAfter);
  }
  p.ca = block(lines, "X509v3 Basic Constraints:").join(",").contains("CA:TRUE");
  const QStringList usage = block(lines, "X509v3 Key Usage:");
  // Remembers whether a key usage was printed at all: a CA without that extension gets no
  // keyCertSign warning, a CA whose extension lacks the bit does.
  p.keyUsage = !usage.isEmpty();
  p.keyCertSign = usage.join(",").contains("Certificate Sign");
}

// x509 -noout -subject -issuer -nameopt sep_multiline,sname,utf8: one attribute of the subject
// or issuer per line (those of a multi-valued part joined by " + ").
void parseNames(const QString& text, Printed& p) {
  QMap<QString, QStringList> subject, issuer;
  // Points at the map of the name being read. It is null until the first subject or issuer
  // heading, so indented lines before that are ignored.
  QMap<QString, QStringList>* current = nullptr;
  for (const QString& line : text.split('\n')) {
    if (line.startsWith("subject=")) current = &subject;
    else if (line.startsWith("issuer=")) current = &issuer;
    else if (current && line.startsWith("    "))
      for (const QString& part : line.trimmed().split(" + ")) {
        const int eq = part.indexOf('=');
        // Cut at the first equals sign, so a value may contain more of them. Repeated attributes
        // collect in printed order, which is the order the joined column is compared in.
        if (eq > 0) (*current)[part.left(eq)] << part.mid(eq + 1);
      }
  }
  p.commonNames = subject.value("CN");
  p.v[SubjectCn] = joinedOrNull(subject.value("CN"));
  p.v[SubjectO] = joinedOrNull(subject.value("O"));
  p.v[SubjectOu] = joinedOrNull(subject.value("OU"));
  p.v[SubjectC] = joinedOrNull(subject.value("C"));
  p.v[IssuerCn] = joinedOrNull(issuer.value("CN"));
  p.v[IssuerO] = joinedOrNull(issuer.value("O"));
}

// verify ... -show_chain: "ok" and the chain's length, or the first error's text.
void parseVerify(const OpensslOutput& o, Printed& p) {
  // Both streams are searched, so it does not matter which one openssl writes the error to. The
  // match gives the first error, and VerifyDepth then stays null.
  const QString all = o.out + o.err;
  QRegularExpressionMatch error = QRegularExpression("error \\d+ at \\d+ depth lookup: ([^\\n]*)").match(all);
  if (error.hasMatch()) {
    p.v[VerifyStatus] = error.captured(1);
    return;
  }
  if (o.exitCode == 0) {
    p.v[VerifyStatus] = "ok";
    // With -show_chain there is one "depth=N:" line per certificate, so their number is the
    // chain's length: depth=0 and depth=1 give 2, and a trusted root checked by itself gives 1.
    p.v[VerifyDepth] = QString::number(all.count(QRegularExpression("(^|\\n)depth=\\d+: ")));
  }
}

// The checks of the Warnings column over what openssl printed; selfSigned from the facts
// (compared with openssl verify -check_ss_sig by the facts' own tests).
QString expectedWarnings(const Printed& p, bool selfSigned, qint64 at) {
  // The findings are joined in the order of these checks and compared as one text, so the order is
  // part of the expectation: rsa1024.pem must give "RSA key under 2048 bits; no subjectAltName",
  // not the reverse.
  QStringList w;
  const bool rsa = p.keyAlgorithm == "rsaEncryption" || p.keyAlgorithm == "rsassaPss";
  if (rsa && p.bits < 2048) w << "RSA key under 2048 bits";
  if (p.keyAlgorithm == "dsaEncryption") w << "DSA key";
  if (p.keyAlgorithm == "id-ecPublicKey" && p.bits < 256) w << "EC key under 256 bits";
  // A self-signed certificate is exempt from both signature findings, which is why rsa1024.pem is
  // expected to show no SHA-1 warning.
  if (!selfSigned && p.signature.startsWith("md5With")) w << "signature with MD5";
  if (!selfSigned && (p.signature.startsWith("sha1With") || p.signature == "ecdsa-with-SHA1" ||
                      p.signature == "dsaWithSHA1"))
    w << "signature with SHA-1";
  // The length limit applies to certificates that start on or after this day and are not CAs. The
  // comparison is strict: 398 days, or 34387200 seconds, passes and one second more is reported.
  const qint64 from = epochSeconds("2020-09-01 00:00:00");
  if (!p.ca && p.notBeforeKnown && p.notAfterKnown && p.notBefore >= from &&
      p.notAfter - p.notBefore > 398 * 86400)
    w << "validity over 398 days";
  if (!p.ca && !p.san) w << "no subjectAltName";
  if (!p.ca && p.san)
    for (const QString& cn : p.commonNames)
      if (!p.dns.contains(cn, Qt::CaseInsensitive)) {
        // Reported once however many common names are absent from the DNS names, hence the break.
        // Case is ignored in the comparison.
        w << "subject CN not among the SAN DNS names";
        break;
      }
  if (p.ca && p.keyUsage && !p.keyCertSign) w << "CA without keyCertSign";
  // The end time itself already counts as expired, while the start time itself counts as valid.
  // The Expired and Not_Yet_Valid expectations in compareWithOpenssl draw the same boundaries.
  if (p.notAfterKnown && at >= p.notAfter) w << "expired";
  if (p.notBeforeKnown && at < p.notBefore) w << "not yet valid";
  return w.join("; ");
}

// One comparison run. pems and labels run in parallel and must have the same length. trust is what
// the action is given and trustFiles names the same roots for openssl, so the two must be changed
// together.
struct Comparison {
  QStringList pems;                 // the cells (complete PEM texts, addBE off)
  QStringList labels;
  QString trust;                    // trustStore; empty: none
  QStringList trustFiles;           // the files openssl verify is given (-CAfile); empty: system
  QString at = QLatin1String(atTime);
};

// Runs the action with extraFields and auditFields over the cells and compares every audit
// column with openssl's; returns, per column, how many certificates had a value on both sides.
std::vector<int> compareWithOpenssl(const Comparison& c) {
  std::vector<int> compared(23, 0);
  OpensslCommands openssl;
  if (!openssl.available()) {
    ADD_FAILURE() << "no openssl command line";
    return compared;
  }
  QString caFile;
  // The listed roots are put into one file because openssl gets a single -CAfile. With no files
  // listed caFile stays empty, and the verify command falls back to openssl's default store.
  if (!c.trust.isEmpty() && !c.trustFiles.isEmpty()) {
    QString all;
    for (const QString& f : c.trustFiles) all += fixture(f);
    caFile = openssl.file("trust.pem", all);
  }
  const qint64 at = epochSeconds(c.at);
  std::vector<QStringList> commands;
  for (int i = 0; i < c.pems.size(); ++i) {
    const QString pem = c.pems[i];
    // The first certificate, and those after it as intermediates.
    const int end = pem.indexOf("-----END CERTIFICATE-----") + 26;
    // openssl gets the first certificate alone. The end marker has 25 characters, so the 26 added
    // above also take in its line feed, and whatever follows goes to -untrusted further down.
    const QString file = openssl.file(QStringLiteral("c%1.pem").arg(i), pem.left(end));
    commands.push_back({"x509", "-in", file, "-noout", "-text", "-dateopt", "iso_8601", "-startdate",
                        "-enddate"});
    commands.push_back({"x509", "-in", file, "-noout", "-subject", "-issuer", "-nameopt",
                        "sep_multiline,sname,utf8"});
    if (!c.trust.isEmpty()) {
      QStringList verify = {"verify", "-show_chain", "-attime", QString::number(at)};
      // Shuts out the system's own certificates, so that a chain can end only in the roots of
      // caFile and the result does not depend on the machine.
      if (!caFile.isEmpty()) verify << "-no-CApath" << "-no-CAstore" << "-CAfile" << caFile;
      if (pem.size() > end + 10)
        verify << "-untrusted" << openssl.file(QStringLiteral("u%1.pem").arg(i), pem.mid(end));
      commands.push_back(verify << file);
    }
  }
  const std::vector<OpensslOutput> outputs = openssl.run(commands);
  // Must equal the number of commands queued per certificate above, because the outputs are found
  // by position. With a trust store, certificate 2 has its text at 6, its names at 7 and its
  // verification at 8.
  const int per = c.trust.isEmpty() ? 2 : 3;

  QString attributes = certificateMode + " addBE='0' extraFields='1' auditFields='1' referenceTime='" +
                       c.at + "'";
  if (!c.trust.isEmpty()) attributes += " trustStore='" + c.trust + "'";
  RunResult r = run(attributes, c.pems.toVector());
  expectClean(r, c.pems.size());
  // The loop below reads one output row per certificate, so a different row count ends the
  // comparison here with every counter at zero.
  if (r.rowCount() != c.pems.size()) return compared;
  for (int i = 0; i < c.pems.size(); ++i) {
    SCOPED_TRACE(c.labels[i].toStdString());
    Printed p;
    EXPECT_TRUE(outputs[per * i].ran && outputs[per * i].exitCode == 0) << outputs[per * i].err.toStdString();
    parseText(outputs[per * i].out, p);
    parseNames(outputs[per * i + 1].out, p);
    if (!c.trust.isEmpty()) parseVerify(outputs[per * i + 2], p);
    if (p.notAfterKnown) p.v[DaysToExpiry] = QString::number(double(p.notAfter - at) / 86400.0, 'g', 17);
    if (p.notAfterKnown) p.v[Expired] = at >= p.notAfter ? "1" : "0";
    if (p.notBeforeKnown) p.v[NotYetValid] = at < p.notBefore ? "1" : "0";
    // The self-signed flag is taken from the action's own row: 3 input columns, 16 usual ones,
    // then the eighth of the extraFields columns. A change to that column order must be followed
    // here.
    const bool selfSigned = shown(r.row(i)[3 + 16 + 7]) == "1";
    p.v[Warnings] = expectedWarnings(p, selfSigned, at);

    const std::vector<QString> got = auditValues(r, i, 16 + 14, !c.trust.isEmpty());
    for (int k = 0; k < 23; ++k) {
      // A failed verification's chain is what libcrypto had built when it stopped; openssl does
      // not print it. The tables below check those.
      if (k == VerifyDepth && p.v[VerifyStatus] != "ok") continue;
      EXPECT_EQ(got[k], p.v[k]) << auditNames[k];
      // Counts a column when openssl printed something and the cell is not missing. Callers can
      // then tell real agreement from two empty sides.
      if (!p.v[k].isEmpty() && !got[k].isNull()) ++compared[k];
    }
  }
  return compared;
}

QString pemOf(const char* name) { return fixture(QLatin1String(name)); }

// ---- the tests --------------------------------------------------------------------------

const char* const fixtureFiles[] = {
    "san-all.pem", "intermediate.pem", "chain-leaf.pem", "long-leaf.pem", "ca-nosign.pem",
    "md5.pem",     "sha1.pem",         "dsa.pem",        "ec224.pem",     "ca.pem",
    "full.pem",    "critical.pem",     "empty-ext.pem",  "v1.pem",        "rsa1024.pem",
    "rsa4096.pem", "p384.pem",         "ed25519.pem",    "self-issued.pem", "bad-utc.pem",
    "time-offsets.pem",
};

TEST(AuditFields, FixturesAgreeWithTheOpensslCommandLine) {
  Comparison c;
  for (const char* file : fixtureFiles) {
    c.pems << pemOf(file);
    c.labels << file;
  }
  std::vector<int> compared = compareWithOpenssl(c);
  // Every column but the verification's has a value somewhere.
  for (int k = 0; k < 23; ++k)
    if (k != VerifyStatus && k != VerifyDepth && k != Warnings) {
      // Agreement alone would also hold for a column that is empty in every fixture, so at least
      // one certificate must have given it a value.
      EXPECT_GT(compared[k], 0) << auditNames[k];
    }
}

TEST(AuditFields, ChainsAgreeWithOpensslVerify) {
  const QString leafAndIntermediate = pemOf("chain-leaf.pem") + pemOf("intermediate.pem");
  Comparison c;
  c.trust = QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data/ca.pem");
  c.trustFiles = QStringList{"ca.pem"};
  c.pems = QStringList{pemOf("ca.pem"), pemOf("full.pem"), leafAndIntermediate, pemOf("chain-leaf.pem"),
            pemOf("rsa1024.pem"), pemOf("p384.pem"), pemOf("san-all.pem")};
  c.labels = QStringList{"root", "depth 2", "depth 3, intermediate in the cell", "intermediate absent",
              "self-signed, not trusted", "root not trusted", "every SAN kind"};
  // The returned counts are not needed here, since the expectations inside the call already report
  // each difference.
  compareWithOpenssl(c);
  // Another time: expired with its whole chain, and before it was valid.
  for (const char* at : {"2023-01-01 00:00:00", "2021-05-31 23:59:59", "2021-06-01 00:00:00",
                         "2022-06-01 00:00:00", "2022-05-31 23:59:59"}) {
    SCOPED_TRACE(at);
    // Moves both sides at once: this time becomes the action's referenceTime and openssl's
    // -attime. Two pairs of times lie one second apart around a midnight, so they show on which
    // side the boundary second falls.
    c.at = at;
    c.pems = QStringList{leafAndIntermediate};
    c.labels = QStringList{"chain at " + QString(at)};
    compareWithOpenssl(c);
  }
  // A trust store of another root.
  c.at = atTime;
  // The time is put back before the store is swapped, so a failure below comes from the untrusted
  // root and not from the last date of the loop.
  c.trust = QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data/rsa4096.pem");
  c.trustFiles = QStringList{"rsa4096.pem"};
  c.pems = QStringList{leafAndIntermediate, pemOf("p384.pem")};
  c.labels = QStringList{"untrusted root", "trusted RSA root"};
  compareWithOpenssl(c);
}

// The statuses and chain lengths the chains were made to give, failures included, and trust
// stores of each kind.
TEST(AuditFields, ChainVerification) {
  // The directory store holds the root, the intermediate and a file that is no certificate. The
  // leaf given alone must still reach depth 3 there, which shows that the intermediate came from
  // the directory and that the README did not stop the load.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"ca.pem", "intermediate.pem"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data/") + name,
                            dir.filePath(name)));
  QFile junk(dir.filePath("README"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a certificate\n");
  junk.close();
  const QString data = QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data/");
  const QString chain = pemOf("chain-leaf.pem") + pemOf("intermediate.pem");

  // The depth is that of the chain as far as it was built, also on failure: the leaf alone stops
  // at 1, leaf and intermediate under a foreign root at 2, and a complete but expired chain has 3.
  // compareWithOpenssl leaves out the depth of failed verifications, so this table is where they
  // are checked.
  struct Case {
    QString trust, pem, at;
    const char* status;
    double depth;
  } cases[] = {
      {data + "ca.pem", pemOf("ca.pem"), atTime, "ok", 1},
      {data + "ca.pem", pemOf("full.pem"), atTime, "ok", 2},
      {data + "ca.pem", chain, atTime, "ok", 3},
      {data + "ca.pem", pemOf("chain-leaf.pem"), atTime, "unable to get local issuer certificate", 1},
      {data + "rsa4096.pem", chain, atTime, "unable to get local issuer certificate", 2},
      {data + "ca.pem", pemOf("rsa1024.pem"), atTime, "self-signed certificate", 1},
      {data + "ca.pem", chain, "2023-01-01 00:00:00", "certificate has expired", 3},
      {data + "ca.pem", chain, "2021-01-01 00:00:00", "certificate is not yet valid", 3},
      // A directory: its files in turn, whatever their names; the intermediate comes from there.
      {dir.path(), pemOf("chain-leaf.pem"), atTime, "ok", 3},
      {"system", pemOf("chain-leaf.pem"), atTime, "unable to get local issuer certificate", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.trust + " at " + c.at).toStdString());
    RunResult r = run(certificateMode + " addBE='0' auditFields='1' trustStore='" + c.trust +
                          "' referenceTime='" + c.at + "'",
                      {c.pem});
    expectClean(r, 1);
    // auditValues finds cells by position, so the column count is settled first: 3 + 16 + 23 = 42.
    ASSERT_EQ(r.sink->names.size(), 3 + 16 + 23);
    const std::vector<QString> v = auditValues(r, 0, 16, true);
    EXPECT_EQ(v[VerifyStatus], c.status);
    EXPECT_EQ(v[VerifyDepth], QString::number(c.depth));
  }
  // With addBE on the cell holds one body: nothing after it to take as an intermediate.
  RunResult framed = run(certificateMode + " auditFields='1' trustStore='" + data +
                             "ca.pem' referenceTime='" + atTime + "'",
                         {body("chain-leaf.pem")});
  expectClean(framed, 1);
  // The same leaf verifies as "ok" above when the intermediate follows it in the cell.
  EXPECT_EQ(auditValues(framed, 0, 16, true)[VerifyStatus], "unable to get local issuer certificate");
}

// What each fixture was made to be (make-certs.sh), at 2021-09-01 12:00:00.
TEST(AuditFields, FixturesAreWhatTheyWereMadeToBe) {
  RunResult r = run(certificateMode + " addBE='0' auditFields='1' referenceTime='" + atTime + "'",
                    {pemOf("san-all.pem")});
  expectClean(r, 1);
  std::vector<QString> v = auditValues(r, 0, 16, false);
  EXPECT_EQ(v[SanDns], "a.example.com, b.example.com");
  // The third address is 2001:db8:0:0:1:0:0:1. Its two runs of zeros are equally long and the
  // first one is shortened. The last address is all zeros.
  EXPECT_EQ(v[SanIp], "192.0.2.1, 2001:db8::1, 2001:db8::1:0:0:1, ::");
  EXPECT_EQ(v[SanEmail], "x@example.com, y@example.org");
  EXPECT_EQ(v[SanUri], "https://example.com/x");
  EXPECT_EQ(v[SanCount], "11");
  EXPECT_EQ(v[SubjectCn], "a.example.com");
  EXPECT_EQ(v[SubjectO], QString::fromUtf8("Certtests, Zweigstelle Köln"));
  EXPECT_EQ(v[SubjectOu], QString::fromUtf8("Prüfung, Unit B"));
  EXPECT_EQ(v[SubjectC], "DE");
  EXPECT_EQ(v[IssuerCn], "Certtests Root CA");
  EXPECT_EQ(v[IssuerO], "Certtests");
  EXPECT_EQ(v[EcCurve], "prime256v1");
  EXPECT_EQ(v[OcspUrls], "http://ocsp1.example.com/, http://ocsp2.example.com/");
  EXPECT_EQ(v[CaIssuersUrls], "http://ca.example.com/ca.crt");
  EXPECT_EQ(v[CrlUrls], "http://crl1.example.com/a.crl, http://crl2.example.com/a.crl");
  EXPECT_EQ(v[PolicyOids], "2.23.140.1.2.2, 1.3.6.1.4.1.55555.1.9");
  EXPECT_EQ(v[SctCount], "2");
  // 2021-12-01 00:00:00 less 2021-09-01 12:00:00: 90.5 days.
  EXPECT_EQ(v[DaysToExpiry], "90.5");
  EXPECT_EQ(v[Expired], "0");
  EXPECT_EQ(v[NotYetValid], "0");
  EXPECT_EQ(v[Warnings], "");

  struct Case {
    const char* file;
    const char* warnings;
  } cases[] = {
      {"chain-leaf.pem", ""},
      {"intermediate.pem", ""},
      {"ca.pem", ""},
      {"long-leaf.pem", "validity over 398 days"},
      {"ca-nosign.pem", "CA without keyCertSign"},
      {"md5.pem", "signature with MD5"},
      {"sha1.pem", "signature with SHA-1"},
      {"dsa.pem", "DSA key"},
      {"ec224.pem", "EC key under 256 bits"},
      // Self-signed: its SHA-1 signature is no finding.
      {"rsa1024.pem", "RSA key under 2048 bits; no subjectAltName"},
      {"full.pem", "subject CN not among the SAN DNS names"},
      {"v1.pem", "no subjectAltName; expired"},
      {"p384.pem", "validity over 398 days; not yet valid"},
  };
  QVector<QString> pems;
  for (const Case& c : cases) pems << pemOf(c.file);
  r = run(certificateMode + " addBE='0' auditFields='1' referenceTime='" + atTime + "'", pems);
  expectClean(r, pems.size());
  // Rows come out in the order of the table, so row i belongs to cases[i].
  for (int i = 0; i < r.rowCount(); ++i) {
    SCOPED_TRACE(cases[i].file);
    v = auditValues(r, i, 16, false);
    EXPECT_EQ(v[Warnings], cases[i].warnings);
  }
  // The row numbers here are positions in the table above: 7 is dsa.pem, 8 is ec224.pem and 11 is
  // v1.pem. Inserting a case before them means changing these numbers.
  EXPECT_EQ(auditValues(r, 8, 16, false)[EcCurve], "secp224r1");
  EXPECT_TRUE(auditValues(r, 7, 16, false)[EcCurve].isNull()) << "DSA has no curve";
  EXPECT_EQ(auditValues(r, 11, 16, false)[SanCount], "0");
  // With no subjectAltName the count is 0 but the list of names is missing rather than an empty
  // text.
  EXPECT_TRUE(auditValues(r, 11, 16, false)[SanDns].isNull());
  EXPECT_EQ(auditValues(r, 11, 16, false)[Expired], "1");
}

TEST(AuditFields, SystemCertificatesAgreeWithTheOpensslCommandLine) {
  std::string whyNone;
  const QStringList pems = systemCaCertificates(&whyNone);
  // A machine without CA certificates skips the test with the reason, instead of passing it with
  // nothing compared.
  if (pems.isEmpty()) GTEST_SKIP() << whyNone;
  Comparison c;
  c.pems = pems;
  for (int i = 1; i <= pems.size(); ++i) c.labels << QStringLiteral("CA certificate %1").arg(i);
  c.trust = "system";
  // The time is fixed once as text and handed to both sides, so a certificate that expires during
  // the run cannot make them differ. No trustFiles are set, so openssl uses its default store, to
  // match "system".
  c.at = QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss");
  std::vector<int> compared = compareWithOpenssl(c);
  std::cout << "compared " << pems.size() << " CA certificates with openssl; values per column:";
  for (int k = 0; k < 23; ++k) std::cout << ' ' << auditNames[k] << '=' << compared[k];
  std::cout << '\n';
}

TEST(AuditFieldsSchema, ColumnsTypesAndPlaces) {
  // Expected column counts per setting. The audit part has 23 columns with a trust store and 21
  // without, and it stays at 0 when auditFields is not set or the mode is PKCS #7, even with a
  // trust store. The part before it is 16, 9 without the extension columns, and 16 + 14 = 30 with
  // extraFields.
  struct Case {
    QString attributes;
    int before;  // added columns before the audit ones
    int audit;   // audit columns
  } cases[] = {
      {certificateMode + " auditFields='1'", 16, 21},
      {certificateMode + " auditFields='1' extractExtension='0'", 9, 21},
      {certificateMode + " auditFields='1' extraFields='1' prefix='C_'", 30, 21},
      {certificateMode + " auditFields='1' trustStore='system'", 16, 23},
      {certificateMode + " trustStore='system' referenceTime='2000-01-01 00:00:00'", 16, 0},
      {pkcs7Mode + " auditFields='1' trustStore='system'", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes.toStdString());
    RunResult r = run(c.attributes, {body(c.attributes.contains("job") ? "p7-one.pem" : "full.pem")});
    expectClean(r, 1);
    ASSERT_EQ(r.sink->names.size(), 3 + c.before + c.audit);
    const QString prefix = c.attributes.contains("prefix") ? QStringLiteral("C_") : QString();
    int column = 3 + c.before;
    for (int i = 0; i < 23 && c.audit; ++i) {
      // Steps over the two verification names without advancing column, the same gap that
      // auditValues allows for.
      if (c.audit == 21 && (i == VerifyStatus || i == VerifyDepth)) continue;
      EXPECT_EQ(r.sink->names[column], prefix + auditNames[i]);
      const MetaTypeColumn expected =
          i == SanCount || i == SctCount || i == DaysToExpiry || i == VerifyDepth ? MetaNumber
          : i == Expired || i == NotYetValid                                     ? MetaKey
                                                                                 : MetaText;
      EXPECT_EQ(r.sink->metas[column].metaType, expected) << auditNames[i];
      ++column;
    }
  }
}

// Rows without a certificate: every audit cell missing, in its type's missing form.
TEST(AuditFieldsSchema, RowsWithoutACertificate) {
  RunResult r = run(certificateMode + " auditFields='1' trustStore='system'",
                    {QString(), "garbage", body("ca.pem")});
  expectClean(r, 3);
  // Row 0 has a missing input and row 1 an unreadable one. The valid certificate after them shows
  // that such rows neither end the run nor spoil the next row.
  for (int row : {0, 1}) {
    const QVector<Cell> cells = r.row(row).mid(3 + 16);
    ASSERT_EQ(cells.size(), 23);
    for (int i = 0; i < 23; ++i) EXPECT_TRUE(cells[i].missing) << row << " " << auditNames[i];
  }
  EXPECT_EQ(auditValues(r, 2, 16, true)[IssuerCn], "Certtests Root CA");
}

// Without referenceTime the run's start is the reference.
TEST(AuditFieldsSchema, ReferenceTimeIsTheRunsStartWhenAbsent) {
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  RunResult r = run(certificateMode + " auditFields='1'", {body("ca.pem")});
  const qint64 after = QDateTime::currentSecsSinceEpoch();
  expectClean(r, 1);
  const double days = auditValues(r, 0, 16, false)[DaysToExpiry].toDouble();
  const qint64 notAfter = epochSeconds("2050-01-01 00:00:00");
  // The reference lies between the two clock readings, and a later reference leaves fewer days.
  // The reading taken before the run therefore gives the upper bound and the one taken after it
  // the lower.
  EXPECT_LE(days, double(notAfter - before) / 86400.0);
  EXPECT_GE(days, double(notAfter - after) / 86400.0);
}

TEST(AuditFieldsSchema, BadSettingsFailTheRun) {
  // The three times fail for different reasons: a day that does not exist, as 2021 is no leap
  // year, a T in place of the blank, and hour 24. The messages are searched for inside the log
  // line, so a case may give just the part that matters to it.
  struct Case {
    QString attributes;
    const char* message;
  } cases[] = {
      {"referenceTime='2021-02-29 00:00:00'", "Reference time (referenceTime) must be UTC as YYYY-MM-DD HH:MM:SS, not '2021-02-29 00:00:00'"},
      {"referenceTime='2021-09-01T12:00:00'", "not '2021-09-01T12:00:00'"},
      {"referenceTime='2021-09-01 24:00:00'", "not '2021-09-01 24:00:00'"},
      {"trustStore='/no/such/file.pem'", "Cannot load the trust store '/no/such/file.pem': no such file or directory."},
      {"trustStore='" EXTRAIO_SOURCE_DIR "/tests/certificate/data/FIXTURES.md'", "the file holds no PEM certificate"},
      {"trustStore='" EXTRAIO_SOURCE_DIR "/tests/certificate/fake'", "the directory holds no PEM certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes.toStdString());
    RunResult r = run(certificateMode + " auditFields='1' " + c.attributes, {body("ca.pem")});
    EXPECT_TRUE(r.report.failed);
    EXPECT_EQ(r.statusCode, 5);
    // The run must fail before it writes any row, and with a single log line.
    EXPECT_EQ(r.rowCount(), 0);
    ASSERT_EQ(r.log.size(), 1);
    EXPECT_TRUE(r.log[0].contains(QLatin1String(c.message))) << r.log[0].toStdString();
  }
  // Without auditFields neither is looked at.
  RunResult off = run(certificateMode + " referenceTime='soon' trustStore='/no/such/file.pem'", {body("ca.pem")});
  expectClean(off, 1);
}

// Builds the action from attribute text and returns the element it writes back, so a test sees
// what survives a save. The attributes are XML, so an ampersand must be given as an entity, and it
// comes back as one.
std::wstring saved(const QString& attributes) {
  std::unique_ptr<SignatureCrypto> action = makeAction(attributes);
  std::wostringstream out;
  action->saveToXML(out, QStringLiteral("t"));
  return out.str();
}

TEST(AuditFieldsSchema, AttributesWrittenAfterTheOthersOnlyWhenSet) {
  const std::wstring all = saved("col='pem' extraFields='1' auditFields='1' "
                                 "trustStore='/etc/a&amp;b.pem' referenceTime='2021-09-01 12:00:00' prefix='P'");
  const size_t prefix = all.find(L" prefix='P'");
  const size_t extra = all.find(L" extraFields='1'");
  const size_t audit = all.find(L" auditFields='1'");
  const size_t time = all.find(L" referenceTime='2021-09-01 12:00:00'");
  const std::wstring trustText = L" trustStore='/etc/a&amp;b.pem'";
  const size_t trust = all.find(trustText);
  // Must stop the test here, because the substr below computes its start from this position. The
  // order checks also catch any other absent attribute: npos is the greatest size_t, so it cannot
  // be less than the position that follows.
  ASSERT_NE(trust, std::wstring::npos);
  EXPECT_LT(prefix, extra);
  EXPECT_LT(extra, audit);
  EXPECT_LT(audit, time);
  EXPECT_LT(time, trust);
  EXPECT_EQ(all.substr(trust + trustText.size()), L"/>\n");
  const std::wstring none = saved("col='pem' auditFields='0'");
  // Searching for the bare word also covers an attribute written as auditFields='0': a setting
  // that is off must leave no trace.
  EXPECT_EQ(none.find(L"audit"), std::wstring::npos);
  EXPECT_EQ(none.find(L"referenceTime"), std::wstring::npos);
  EXPECT_EQ(none.find(L"trustStore"), std::wstring::npos);
}

}  // namespace

int main(int argc, char** argv) {
  // Created before the tests and destroyed after them, so the application object exists for as
  // long as test code uses Qt.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
