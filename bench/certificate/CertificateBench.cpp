// Cost of SignatureCrypto's certificate mode (extensions on) per certificate, against the same
// libcrypto calls made directly in a loop: parse, the two names, serial and times read, the
// public key written as PEM, the e-mail list, the purpose checks and the extensions printed. The
// figure to watch is "ratio" (action time / direct time; target 1.3 or less).
//
// BM_CertificateFactsAddedTime measures what extraFields adds to a row: the action with and
// without the 14 facts, and the bare libcrypto calls of the facts (version, the two algorithms
// as text, key size, Basic Constraints, name comparison and signature check, two digests, two
// times, two RFC 2253 names) added to the direct loop. "added" is the share of a row's time that
// the facts add (target 0.25 or less); "direct_added" the same for the bare calls.
//
// BM_CertificateAuditTime measures the audit fields the same way: the action with the usual
// columns, with auditFields, and with auditFields and a trust store (the fixtures' root), against
// the bare libcrypto calls that the audit fields need added to the direct loop (the decoded
// alternative names, name attributes, access, distribution, policy and timestamp extensions, the
// curve, the times, the signature's digest, the key usage, Basic Constraints and the self-signed
// check, and the chain's verification). "audit_ratio" and "trust_ratio" are the action's time
// over the direct loop's for the same columns (target 1.3 or less); "audit_added" and
// "trust_added" the share of a usual row's time that they add.
//
// Heap use: malloc and its kin are counted here (interposed on glibc's), and libcrypto's own
// allocations separately through CRYPTO_set_mem_functions; "ours_allocs_per_row" is what is left
// per row once libcrypto's are taken away, for the action run (module and host harness together)
// and for the direct loop. "arena_growth" is how much the action's RowBuffer grew during the
// measured runs (0: the arena is reused).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QVector>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/ct.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <string>
#include <vector>

#include "certificate/SignatureCrypto.h"
#include "host/ActionRunner.h"
#include "host/TableSource.h"
#include "host/XMLNode.h"

// ---- allocation counting -------------------------------------------------------------------

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
long long allAllocations = 0;     // every malloc, calloc and realloc of the process
long long cryptoAllocations = 0;  // those that libcrypto makes through CRYPTO_malloc
bool cryptoHooked = false;
}  // namespace

extern "C" void* malloc(size_t n) {
  ++allAllocations;
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  ++allAllocations;
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
  ++allAllocations;
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

namespace {

void* cryptoMalloc(size_t n, const char*, int) {
  ++cryptoAllocations;
  return malloc(n);
}
void* cryptoRealloc(void* p, size_t n, const char*, int) {
  ++cryptoAllocations;
  return realloc(p, n);
}
void cryptoFree(void* p, const char*, int) { free(p); }

struct AllocationCount {
  long long all = 0, crypto = 0;
  static AllocationCount now() { return {allAllocations, cryptoAllocations}; }
  long long ours(const AllocationCount& start) const {
    return (all - start.all) - (crypto - start.crypto);
  }
};

// ---- fixtures ------------------------------------------------------------------------------

QString fixturePem(const char* name) {
  QFile file(QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data/") + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read fixture %s\n", name);
    std::exit(1);
  }
  return QString::fromLatin1(file.readAll());
}

QString pemBody(const QString& pem) {
  QStringList body;
  for (const QString& line : pem.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    if (!line.startsWith(QLatin1String("-----"))) body << line;
  return body.join(QLatin1Char('\n'));
}

// Certificates with extensions (all seven columns hit in full.pem and critical.pem).
const int rowsPerRun = 1000;
QVector<QString> bodies() {
  QVector<QString> b;
  for (const char* name : {"full.pem", "critical.pem", "ca.pem", "empty-ext.pem"})
    b << pemBody(fixturePem(name));
  return b;
}

// ---- the action ----------------------------------------------------------------------------

struct ActionRun {
  std::unique_ptr<SignatureCrypto> action;
  TableSource table{QVector<QString>{"pem"}};

  explicit ActionRun(bool extensions = true, bool facts = false, const QString& more = QString()) {
    QString element = QStringLiteral("<SignatureCrypto name='b' col='pem'%1%2%3/>")
                          .arg(extensions ? "" : " extractExtension='0'", facts ? " extraFields='1'" : "", more);
    XMLNode node = XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16()));
    action.reset(new SignatureCrypto(node, nullptr));
    QVector<QString> b = bodies();
    for (int i = 0; i < rowsPerRun; ++i) table.addRow({b[i % b.size()]});
    action->connectInputPin(0, &table);
  }

  bool once() {
    table.rewind();
    RunReport report = runAction(action.get(), nullptr);
    return !report.failed && report.rows == rowsPerRun;
  }
};

// ---- the same libcrypto calls, direct ------------------------------------------------------

const char referenceTime[] = "2025-01-01 00:00:00";
const time_t referenceSeconds = 1735689600;
QString trustFile() { return QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data/ca.pem"); }

// The libcrypto calls of the audit fields, made directly.
struct AuditCalls {
  X509_STORE* store = nullptr;  // with a trust store
  X509_STORE_CTX* context = nullptr;

  explicit AuditCalls(bool verify) {
    if (!verify) return;
    store = X509_STORE_new();
    X509_STORE_load_file(store, trustFile().toLocal8Bit().constData());
    context = X509_STORE_CTX_new();
  }
  ~AuditCalls() {
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
  }

  static size_t stringLength(const ASN1_STRING* s) { return s ? size_t(s->length) : 0; }

  static size_t uris(const GENERAL_NAMES* names) {
    size_t sum = 0;
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
      if (name->type == GEN_URI) sum += stringLength(name->d.uniformResourceIdentifier);
    }
    return sum;
  }

  static size_t nameParts(const X509_NAME* name) {
    size_t sum = 0;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
      X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
      sum += size_t(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
      unsigned char* utf8 = nullptr;
      int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
      if (n > 0) sum += size_t(n);
      OPENSSL_free(utf8);
    }
    return sum;
  }

  size_t operator()(X509* x, const std::string& text) const {
    size_t sum = 0;
    GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i)
      sum += size_t(sk_GENERAL_NAME_value(names, i)->type);
    sum += uris(names);
    GENERAL_NAMES_free(names);
    // Four of the subject's attributes and two of the issuer's: each name read through.
    for (int k = 0; k < 4; ++k) sum += nameParts(X509_get_subject_name(x));
    for (int k = 0; k < 2; ++k) sum += nameParts(X509_get_issuer_name(x));
    EVP_PKEY* key = X509_get0_pubkey(x);
    char group[80];
    size_t length = 0;
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) EVP_PKEY_get_group_name(key, group, sizeof(group), &length);
    sum += length;
    AUTHORITY_INFO_ACCESS* access = static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(x, NID_info_access, nullptr, nullptr));
    for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(access); ++i)
      sum += size_t(OBJ_obj2nid(sk_ACCESS_DESCRIPTION_value(access, i)->method));
    AUTHORITY_INFO_ACCESS_free(access);
    CRL_DIST_POINTS* points = static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(x, NID_crl_distribution_points, nullptr, nullptr));
    for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
      const DIST_POINT* point = sk_DIST_POINT_value(points, i);
      if (point->distpoint && point->distpoint->type == 0) sum += uris(point->distpoint->name.fullname);
    }
    CRL_DIST_POINTS_free(points);
    CERTIFICATEPOLICIES* policies = static_cast<CERTIFICATEPOLICIES*>(X509_get_ext_d2i(x, NID_certificate_policies, nullptr, nullptr));
    for (int i = 0; i < sk_POLICYINFO_num(policies); ++i) {
      char oid[256];
      sum += size_t(OBJ_obj2txt(oid, sizeof(oid), sk_POLICYINFO_value(policies, i)->policyid, 1));
    }
    CERTIFICATEPOLICIES_free(policies);
    STACK_OF(SCT)* scts = static_cast<STACK_OF(SCT)*>(X509_get_ext_d2i(x, NID_ct_precert_scts, nullptr, nullptr));
    sum += size_t(sk_SCT_num(scts) + 1);
    SCT_LIST_free(scts);
    struct tm t;
    ASN1_TIME_to_tm(X509_getm_notBefore(x), &t);
    sum += size_t(t.tm_year);
    ASN1_TIME_to_tm(X509_getm_notAfter(x), &t);
    sum += size_t(t.tm_year);
    // The checks.
    sum += size_t(EVP_PKEY_get_bits(key));
    int digest = 0;
    OBJ_find_sigid_algs(X509_get_signature_nid(x), &digest, nullptr);
    sum += size_t(digest) + X509_get_key_usage(x);
    BASIC_CONSTRAINTS* constraints =
        static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(x, NID_basic_constraints, nullptr, nullptr));
    if (constraints) sum += size_t(constraints->ca);
    BASIC_CONSTRAINTS_free(constraints);
    if (X509_NAME_cmp(X509_get_issuer_name(x), X509_get_subject_name(x)) == 0)
      sum += size_t(X509_verify(x, key));
    if (context) {
      (void)text;
      X509_STORE_CTX_init(context, store, x, nullptr);
      X509_STORE_CTX_set_time(context, 0, referenceSeconds);
      sum += size_t(X509_verify_cert(context) + X509_STORE_CTX_get_error(context));
      sum += size_t(sk_X509_num(X509_STORE_CTX_get0_chain(context)));
      X509_STORE_CTX_cleanup(context);
    }
    return sum;
  }
};

struct DirectRun {
  std::vector<std::string> texts;  // 8-bit PEM bodies, as the action hands them to libcrypto
  bool facts = false;              // also the calls of the 14 facts
  bool extensions = true;          // the extensions printed (the facts' usages need them too)
  std::unique_ptr<AuditCalls> audit;  // also the calls of the audit fields

  explicit DirectRun(bool facts = false, bool extensions = true) : facts(facts), extensions(extensions) {
    QVector<QString> b = bodies();
    for (int i = 0; i < rowsPerRun; ++i) texts.push_back(b[i % b.size()].toStdString());
  }

  static size_t memoryLength(BIO* bio) {
    BUF_MEM* memory = nullptr;
    BIO_get_mem_ptr(bio, &memory);
    return memory ? memory->length : 0;
  }

  static size_t printed(BIO* bio) {
    size_t n = memoryLength(bio);
    BIO_free(bio);
    return n;
  }

  static size_t objectText(const ASN1_OBJECT* object) {
    char text[128];
    return size_t(OBJ_obj2txt(text, sizeof(text), object, 0));
  }

  // What the 14 facts need of libcrypto; the usages come from the printed extensions.
  static size_t factCalls(X509* x) {
    size_t sum = size_t(X509_get_version(x));
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, x);
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    sum += objectText(object);
    ASN1_OBJECT* keyObject = nullptr;
    X509_PUBKEY_get0_param(&keyObject, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(x));
    sum += objectText(keyObject);
    EVP_PKEY* key = X509_get0_pubkey(x);
    sum += size_t(EVP_PKEY_get_bits(key));
    BASIC_CONSTRAINTS* constraints =
        static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(x, NID_basic_constraints, nullptr, nullptr));
    if (constraints) sum += size_t(constraints->ca);
    BASIC_CONSTRAINTS_free(constraints);
    if (X509_NAME_cmp(X509_get_issuer_name(x), X509_get_subject_name(x)) == 0)
      sum += size_t(X509_verify(x, key));
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    X509_digest(x, EVP_sha1(), md, &n);
    sum += n;
    X509_digest(x, EVP_sha256(), md, &n);
    sum += n;
    struct tm t;
    ASN1_TIME_to_tm(X509_getm_notBefore(x), &t);
    sum += size_t(t.tm_year);
    ASN1_TIME_to_tm(X509_getm_notAfter(x), &t);
    sum += size_t(t.tm_year);
    const unsigned long flags = XN_FLAG_RFC2253 & ~static_cast<unsigned long>(ASN1_STRFLGS_ESC_MSB);
    BIO* b = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(b, X509_get_subject_name(x), 0, flags);
    sum += printed(b);
    b = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(b, X509_get_issuer_name(x), 0, flags);
    sum += printed(b);
    return sum;
  }

  // Parse and print what the 16 columns need; returns a checksum so nothing is optimised away.
  size_t oneCertificate(const std::string& text) const {
    BIO* in = BIO_new(BIO_s_mem());
    BIO_puts(in, "-----BEGIN CERTIFICATE-----\n");
    BIO_write(in, text.data(), int(text.size()));
    BIO_puts(in, "\n-----END CERTIFICATE-----\n");
    X509* x = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    if (!x) return 0;
    size_t sum = 0;

    const ASN1_INTEGER* serial = X509_get_serialNumber(x);
    sum += serial->length;
    BIO* b = BIO_new(BIO_s_mem());
    X509_NAME_print(b, X509_get_subject_name(x), 0);
    sum += printed(b);
    b = BIO_new(BIO_s_mem());
    X509_NAME_print(b, X509_get_issuer_name(x), 0);
    sum += printed(b);
    sum += X509_getm_notBefore(x)->length + X509_getm_notAfter(x)->length;

    EVP_PKEY* key = X509_get_pubkey(x);
    b = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(b, key);
    EVP_PKEY_free(key);
    sum += printed(b);

    STACK_OF(OPENSSL_STRING)* emails = X509_get1_email(x);
    int n = sk_OPENSSL_STRING_num(emails);
    if (n > 0) {
      b = BIO_new(BIO_s_mem());
      for (int i = 0; i < n; ++i) BIO_printf(b, i ? ",%s" : "%s", sk_OPENSSL_STRING_value(emails, i));
      sum += printed(b);
    }
    X509_email_free(emails);

    b = BIO_new(BIO_s_mem());
    int count = X509_PURPOSE_get_count();
    for (int i = 0; i < count; ++i) {
      X509_PURPOSE* p = X509_PURPOSE_get0(i);
      int id = X509_PURPOSE_get_id(p);
      const char* name = X509_PURPOSE_get0_name(p);
      BIO_printf(b, "%s : %d\n", name, X509_check_purpose(x, id, 0));
      BIO_printf(b, "%sCA : %d\n", name, X509_check_purpose(x, id, 1));
    }
    sum += printed(b);

    if (extensions || facts) {
      b = BIO_new(BIO_s_mem());
      X509V3_extensions_print(b, "X509v3 extensions", X509_get0_extensions(x), 0, 0);
      sum += printed(b);
    }
    if (facts) sum += factCalls(x);
    if (audit) sum += (*audit)(x, text);

    X509_free(x);
    return sum;
  }

  size_t once() const {
    size_t sum = 0;
    for (const std::string& text : texts) sum += oneCertificate(text);
    return sum;
  }
};

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// state.range(0): 1 with the extension columns, 0 without.
// Rows done, time per certificate, and allocations per row (ours and libcrypto's) since start.
void reportRows(benchmark::State& state, const AllocationCount& start, const AllocationCount& end) {
  const double rows = double(state.iterations()) * rowsPerRun;
  state.SetItemsProcessed(int64_t(rows));
  state.counters["us_per_cert"] = benchmark::Counter(
      rows, benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.counters["ours_allocs_per_row"] = double(end.ours(start)) / rows;
  state.counters["crypto_allocs_per_row"] = double(end.crypto - start.crypto) / rows;
}

void BM_CertificateModeAction(benchmark::State& state) {
  ActionRun run(state.range(0) != 0);
  if (!run.once()) {
    state.SkipWithError("the action run failed (libcrypto.so.3 beside the benchmark?)");
    return;
  }
  const long long arena = run.action->rowBuffer.reservedBytes();
  AllocationCount start = AllocationCount::now();
  for (auto _ : state) benchmark::DoNotOptimize(run.once());
  reportRows(state, start, AllocationCount::now());
  // The action's arena is deep-reset by cleanUp after each run; what it holds at the end of a
  // run must not grow from one run to the next.
  state.counters["arena_growth"] = double(run.action->rowBuffer.reservedBytes() - arena);
}

void BM_CertificateDirectLibcrypto(benchmark::State& state) {
  DirectRun run;
  benchmark::DoNotOptimize(run.once());
  AllocationCount start = AllocationCount::now();
  for (auto _ : state) benchmark::DoNotOptimize(run.once());
  reportRows(state, start, AllocationCount::now());
}

// Both, alternately, in the same iterations: the ratio of their times.
void BM_CertificateActionOverDirect(benchmark::State& state) {
  ActionRun action;
  DirectRun direct;
  if (!action.once()) {
    state.SkipWithError("the action run failed (libcrypto.so.3 beside the benchmark?)");
    return;
  }
  direct.once();
  double actionTime = 0, directTime = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(action.once());
    actionTime += seconds(t0);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(direct.once());
    directTime += seconds(t1);
  }
  state.counters["ratio"] = directTime > 0 ? actionTime / directTime : 0;
  state.counters["action_us_per_cert"] = actionTime * 1e6 / (double(state.iterations()) * rowsPerRun);
  state.counters["direct_us_per_cert"] = directTime * 1e6 / (double(state.iterations()) * rowsPerRun);
}

// The four runs alternately in the same iterations: the action and the direct loop, each without
// and with the facts. state.range(0): 1 with the extension columns, 0 without (the facts then
// print the extensions for the usages alone).
void BM_CertificateFactsAddedTime(benchmark::State& state) {
  const bool extensions = state.range(0) != 0;
  ActionRun plain(extensions), withFacts(extensions, true);
  DirectRun direct(false, extensions), directFacts(true, extensions);
  if (!plain.once() || !withFacts.once()) {
    state.SkipWithError("the action run failed (libcrypto.so.3 beside the benchmark?)");
    return;
  }
  direct.once();
  directFacts.once();
  double times[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(plain.once());
    times[0] += seconds(t);
    t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(withFacts.once());
    times[1] += seconds(t);
    t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(direct.once());
    times[2] += seconds(t);
    t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(directFacts.once());
    times[3] += seconds(t);
  }
  const double rows = double(state.iterations()) * rowsPerRun;
  state.counters["action_us"] = times[0] * 1e6 / rows;
  state.counters["facts_us"] = times[1] * 1e6 / rows;
  state.counters["added"] = times[0] > 0 ? (times[1] - times[0]) / times[0] : 0;
  state.counters["direct_us"] = times[2] * 1e6 / rows;
  state.counters["direct_facts_us"] = times[3] * 1e6 / rows;
  state.counters["direct_added"] = times[2] > 0 ? (times[3] - times[2]) / times[2] : 0;
}

// The six runs alternately in the same iterations: the action with the usual columns, with the
// audit fields, and with them and a trust store, and the direct loop likewise.
void BM_CertificateAuditTime(benchmark::State& state) {
  const QString audit = QStringLiteral(" auditFields='1' referenceTime='%1'").arg(referenceTime);
  const QString trust = audit + QStringLiteral(" trustStore='%1'").arg(trustFile());
  ActionRun plain, withAudit(true, false, audit), withTrust(true, false, trust);
  DirectRun direct, directAudit, directTrust;
  directAudit.audit.reset(new AuditCalls(false));
  directTrust.audit.reset(new AuditCalls(true));
  if (!plain.once() || !withAudit.once() || !withTrust.once()) {
    state.SkipWithError("the action run failed (libcrypto.so.3 beside the benchmark?)");
    return;
  }
  const DirectRun* directs[3] = {&direct, &directAudit, &directTrust};
  ActionRun* actions[3] = {&plain, &withAudit, &withTrust};
  for (const DirectRun* d : directs) d->once();
  double times[6] = {0, 0, 0, 0, 0, 0};
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      auto t = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(actions[k]->once());
      times[k] += seconds(t);
      t = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(directs[k]->once());
      times[3 + k] += seconds(t);
    }
  }
  const double rows = double(state.iterations()) * rowsPerRun;
  state.counters["action_us"] = times[0] * 1e6 / rows;
  state.counters["audit_us"] = times[1] * 1e6 / rows;
  state.counters["trust_us"] = times[2] * 1e6 / rows;
  state.counters["direct_us"] = times[3] * 1e6 / rows;
  state.counters["direct_audit_us"] = times[4] * 1e6 / rows;
  state.counters["direct_trust_us"] = times[5] * 1e6 / rows;
  state.counters["audit_ratio"] = times[4] > 0 ? times[1] / times[4] : 0;
  state.counters["trust_ratio"] = times[5] > 0 ? times[2] / times[5] : 0;
  state.counters["audit_added"] = times[0] > 0 ? (times[1] - times[0]) / times[0] : 0;
  state.counters["trust_added"] = times[0] > 0 ? (times[2] - times[0]) / times[0] : 0;
}

}  // namespace

BENCHMARK(BM_CertificateModeAction)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CertificateDirectLibcrypto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CertificateActionOverDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CertificateFactsAddedTime)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CertificateAuditTime)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  // Before libcrypto's first allocation, or it refuses.
  cryptoHooked = CRYPTO_set_mem_functions(cryptoMalloc, cryptoRealloc, cryptoFree) == 1;
  if (!cryptoHooked) std::fprintf(stderr, "libcrypto's allocations cannot be told apart\n");
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
