// YxdbCopy: each file's field list learnt by a fieldInfo run, the lists compared, the fields that
// --columns names chosen, then ReadAlteryx runs of the files (exact values, hexadecimal bytes)
// feeding one WriteAlteryx.
#include "cli/commands/YxdbCopy.h"

#include <QSet>
#include <memory>

#include "cli/commands/Command.h"
#include "cli/commands/CommandSupport.h"
#include "cli/commands/WriteSupport.h"
#include "cli/module/ActionSource.h"
#include "cli/module/FieldList.h"
#include "cli/module/ModuleHost.h"
#include "cli/process/Messages.h"

namespace extraio {

namespace {

struct CopySources {
  std::vector<std::unique_ptr<SpooledInput>> spools;
  QStringList paths;  // what the actions read
  std::vector<std::unique_ptr<ActionItem>> readers;
};

// Read so that every value goes through as it is stored: Int64 and FixedDecimal as their digits,
// Blob and SpatialObj as hexadecimal bytes.
YxdbSettings exactSettings(const QString& path, bool fieldInfo) {
  YxdbSettings s;
  s.fileName = path;
  s.doBlob = true;
  s.exactInt64 = s.exactDecimal = true;
  s.fieldInfo = fieldInfo;
  return s;
}

// The paths the actions read: streams copied into temporary files. True when an input is refused.
bool spoolInputs(const QStringList& files, CopySources* sources) {
  for (const QString& file : files) {
    InputState state;
    if (refusedInput(file, &state)) return true;
    QString path = absoluteInput(file);
    if (state == InputState::Stream || !fitsXmlAttribute(path)) {
      std::unique_ptr<SpooledInput> spool(new SpooledInput(
          file, QStringLiteral("yxdb"), state == InputState::Stream ? StandIn::Copy : StandIn::Link));
      if (spool->create() || spool->fill()) {
        printMessage(spool->error());
        return true;
      }
      path = spool->path();
      sources->spools.push_back(std::move(spool));
    }
    sources->paths.append(path);
  }
  return false;
}

// Each file's fields; a usage error (status 2) when two differ, 1 when a file cannot be read.
bool learnFields(ModuleHost* host, const QStringList& files, const CopySources& sources, FieldKinds* first,
                 int* status) {
  for (int i = 0; i < files.size(); ++i) {
    std::unique_ptr<ActionItem> action(host->createAction(readAlteryxElement("yxdb", exactSettings(sources.paths[i], true))));
    FieldKinds kinds;
    *status = 1;
    if (!action) {
      printMessage(host->error());
      return true;
    }
    setActionMessageName(files.size() > 1 ? inputName(files[i]) : QString());
    const bool failed = learnFieldKinds(action.get(), &kinds);
    setActionMessageName(QString());
    if (failed) return true;
    if (i == 0) {
      *first = kinds;
      continue;
    }
    const QString difference = fieldListDifference(first->fields, kinds.fields);
    if (difference.isEmpty()) continue;
    *status = usageError("yxdb", QString("'%1' and '%2' have other fields (%3): only files of the same fields "
                                         "go into one .yxdb file.")
                                     .arg(inputName(files[0]), inputName(files[i]), difference));
    return true;
  }
  return false;
}

// The fields that --columns names, in its order; a usage error for a name the files lack.
bool chooseFields(const QStringList& columns, const FieldKinds& kinds, std::vector<FieldKind>* chosen, int* status) {
  if (columns.isEmpty()) {
    *chosen = kinds.fields;
    return false;
  }
  for (const QString& name : columns) {
    auto it = std::find_if(kinds.fields.begin(), kinds.fields.end(), [&](const FieldKind& f) { return f.name == name; });
    if (it != kinds.fields.end()) {
      chosen->push_back(*it);
      continue;
    }
    QStringList names;
    for (const FieldKind& f : kinds.fields) names.append(f.name);
    *status = usageError("yxdb", QString("--columns: no column '%1'; there are %2.").arg(name, names.join(QStringLiteral(", "))));
    return true;
  }
  return false;
}

// The writer takes each field from the input column of its name: a name twice cannot be copied.
bool refuseRepeatedNames(const std::vector<FieldKind>& fields, int* status) {
  QSet<QString> seen;
  for (const FieldKind& f : fields) {
    if (!seen.contains(f.name)) {
      seen.insert(f.name);
      continue;
    }
    *status = usageError("yxdb", QString("The field name '%1' is there twice: a .yxdb file written by name "
                                         "cannot hold both.").arg(f.name));
    return true;
  }
  return false;
}

}  // namespace

int copyToYxdb(Command* command, const QStringList& files, int limit) {
  int status = 0;
  if (checkYxdbOutput(*command, &status)) return status;
  if (sameFileAsInput("yxdb", QStringList{command->common.output}, files, &status)) return status;
  ModuleHost host;
  if (command->loadModule(&host)) return 1;
  CopySources sources;
  if (spoolInputs(files, &sources)) return 1;
  FieldKinds kinds;
  if (learnFields(&host, files, sources, &kinds, &status)) return status;
  std::vector<FieldKind> fields;
  if (chooseFields(command->common.writer.columns, kinds, &fields, &status)) return status;
  if (refuseRepeatedNames(fields, &status)) return status;

  std::vector<ActionItem*> readers;
  for (const QString& path : sources.paths) {
    ActionItem* reader = host.createAction(readAlteryxElement("yxdb", exactSettings(path, false)));
    if (!reader) {
      printMessage(host.error());
      return 1;
    }
    sources.readers.emplace_back(reader);
    readers.push_back(reader);
  }
  ActionSource input(readers, limit);
  return writeYxdb(command, &host, recordInfoText(fields), &input, [&] { return input.failed(); }, [] {});
}

}  // namespace extraio
