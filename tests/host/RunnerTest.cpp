// The runner's call order and hand-over of rows, the base's pins and defaults, and saveAI's head.
#include <gtest/gtest.h>

#include <QString>
#include <sstream>
#include <string>
#include <vector>

#include "host/ActionItem.h"
#include "host/ActionRunner.h"
#include "host/CellReader.h"
#include "host/MainUI.h"
#include "host/TableSource.h"

namespace {

// What the test action is told to do.
struct Script {
  // prepareRun hands this value back unchanged, so true means that the run is refused.
  bool prepareFails = false;
  int rows = 0;           // rows to emit
  int failAtRow = -1;     // this row fails the run instead
  int quietAtRow = -1;    // before this row, one call returns false without a row
};

// Records every call the runner makes. The first run function sets up and installs the per-row
// one, as the module's actions do.
class ScriptedAction : public ActionItem {
 public:
  explicit ScriptedAction(Script s) : ActionItem(XMLNode(), nullptr), script(s) {}
  const char* getTypeName() override { return "Scripted"; }
  void saveToXML(std::wostream& stream, QString name) override {
    saveAI(stream, name, version);
    stream << L"/>\n";
  }
  // The result is inverted from the usual sense: false lets the run go on, true refuses it, and
  // the runner then calls neither the run function nor cleanUp.
  bool prepareRun() override {
    calls += "prepare ";
    return script.prepareFails;
  }
  bool cleanUp() override {
    calls += "cleanUp";
    return false;
  }
  // Runs at the start of a run, before prepareRun. Since setup replaces runFunction with perRow,
  // this is what lets a second run on the same object start with setup again.
  void setRunFunction() override {
    calls += "set ";
    runFunction = setup;
  }
  ActionItem* newInstance(XMLNode, GlobalParameters*) override { return new ScriptedAction(script); }

  // Serves only the first call of a run. It describes the output row, resets the counters and then
  // goes straight on to perRow, so the first call can already give a row: three rows take four
  // calls, the last one finding the end.
  static bool setup(ActionItem* item) {
    auto* self = static_cast<ScriptedAction*>(item);
    self->calls += "setup ";
    self->next = 0;
    self->quietDone = false;
    OneRow* row = self->getOutputRowForOutputPin(0);
    row->setNumberOfColumns(1);
    row->setColName({"n"});
    row->setMetaType(0, MetaInfo(MetaNumber, -1));
    // The row keeps the address of slot, not its value. From here on perRow only has to change
    // slot for the row to show a new number, and the address holds as long as the action lives.
    row->getAllColForWrite()[0] = reinterpret_cast<unsigned char*>(&self->slot);
    self->runFunction = perRow;
    return perRow(item);
  }
  // Returning false asks for another call, returning true ends the run. End and failure both
  // return true; errorFlag and the status code tell them apart.
  static bool perRow(ActionItem* item) {
    auto* self = static_cast<ScriptedAction*>(item);
    // next does not move in a quiet call, so quietDone is needed to stop the same branch from
    // being taken again without end. The default of -1 never matches because next starts at 0.
    if (self->next == self->script.quietAtRow && !self->quietDone) {
      self->quietDone = true;
      self->calls += "quiet ";
      return false;
    }
    // Tested before the end check, so a script whose failing row equals its row count would fail
    // rather than end.
    if (self->next == self->script.failAtRow) {
      self->calls += "fail ";
      MainUI::addLog(1, QStringLiteral("Error: scripted failure at row %1").arg(self->next));
      self->runStatus->statusCode = 5;
      self->errorFlag = true;
      return true;
    }
    if (self->next == self->script.rows) {
      self->calls += "end ";
      return true;
    }
    self->calls += "row ";
    // Declaring the row ready is only a mark. The runner has to wait for this function to return
    // before passing the row on, or the sink would read the value of the row before.
    self->setRowReadyForOutput(0);
    self->slot = self->next++;  // the cell is set after the row is declared ready
    return false;
  }

  Script script;
  std::string calls;
  double slot = 0;
  int next = 0;
  bool quietDone = false;
  double version = 2.29;
};

// Keeps the number in each row rather than a pointer to it, because the action overwrites the same
// cell for the next row.
class CollectingSink : public RowSink {
 public:
  explicit CollectingSink(int stopAfter = -1) : stopAfter(stopAfter) {}
  bool takeRow(ActionItem* action, const OneRow& row) override {
    EXPECT_EQ(&row, action->getOutputRowForOutputPin(0));
    values.push_back(readCell(row.allCol[0], row.getMetaType(0)).number);
    // The size is compared after the push, so the row that triggers the stop is already taken:
    // with stopAfter 2 the second row returns true and the report counts 2 rows. With -1 the sizes
    // never match.
    return static_cast<int>(values.size()) == stopAfter;
  }
  int stopAfter;
  std::vector<double> values;
};

// The calls string proves the order, and runCalls counts calls of the run function, with or
// without a row. Two rows with one quiet call give 4: row, quiet, row, end. Failing at row 2 gives
// 3: rows 0 and 1, then the failing call. A stop by the sink counts as a failure but still reaches
// cleanUp.
TEST(ActionRunner, CallOrderRowsAndFailures) {
  struct Case {
    const char* what;
    Script script;
    int stopAfter;
    std::string calls;
    bool failed, prepareFailed;
    long long rows, runCalls;
  };
  const Case cases[] = {
      {"three rows", {false, 3, -1, -1}, -1,
       "set prepare setup row row row end cleanUp", false, false, 3, 4},
      {"no rows", {false, 0, -1, -1}, -1, "set prepare setup end cleanUp", false, false, 0, 1},
      {"a call without a row", {false, 2, -1, 1}, -1,
       "set prepare setup row quiet row end cleanUp", false, false, 2, 4},
      {"prepare refuses", {true, 3, -1, -1}, -1, "set prepare ", true, true, 0, 0},
      {"fails at row 2", {false, 5, 2, -1}, -1,
       "set prepare setup row row fail cleanUp", true, false, 2, 3},
      {"sink stops", {false, 5, -1, -1}, 2, "set prepare setup row row cleanUp", true, false, 2, 2},
  };
  for (const Case& c : cases) {
    ScriptedAction action(c.script);
    CollectingSink sink(c.stopAfter);
    LogCapture capture;
    RunReport report = runAction(&action, &sink);
    EXPECT_EQ(action.calls, c.calls) << c.what;
    EXPECT_EQ(report.failed, c.failed) << c.what;
    EXPECT_EQ(report.prepareFailed, c.prepareFailed) << c.what;
    EXPECT_EQ(report.rows, c.rows) << c.what;
    EXPECT_EQ(report.calls, c.runCalls) << c.what;
    ASSERT_EQ(static_cast<long long>(sink.values.size()), c.rows) << c.what;
    // Each value is its row's index, so a stale cell, a lost row or a wrong order shows up here.
    for (size_t i = 0; i < sink.values.size(); ++i) EXPECT_EQ(sink.values[i], double(i)) << c.what;
    EXPECT_EQ(capture.lines().size(), c.script.failAtRow >= 0 ? 1 : 0) << c.what;
    // A flag left up would make a later call without a row look like one that has a row.
    EXPECT_FALSE(action.isRowReadyForOutput(0)) << c.what;
  }
}

// The first run stops after row 0, leaving next at 1. If the second run did not go through setup
// again, it would report 3 rows instead of 4.
TEST(ActionRunner, ResetsTheFailureOfAnEarlierRunAndCountsWithoutSink) {
  ScriptedAction action({false, 4, 1, -1});
  EXPECT_TRUE(runAction(&action, nullptr).failed);
  EXPECT_EQ(action.runStatus->statusCode, 5);
  action.script.failAtRow = -1;
  RunReport report = runAction(&action, nullptr);
  EXPECT_FALSE(report.failed);
  // ScriptedAction raises the error flag and the status code but has no code that lowers them, so
  // the reset has to come from outside it.
  EXPECT_FALSE(action.errorFlag);
  EXPECT_EQ(action.runStatus->statusCode, 0);
  EXPECT_EQ(report.rows, 4);
}

TEST(ActionItem, BaseDefaultsAndPins) {
  ScriptedAction action({});
  EXPECT_EQ(action.numberOfInputPins, 1);
  EXPECT_EQ(action.numberOfOutputPins, 1);
  EXPECT_EQ(action.auxPinCount, 0);
  EXPECT_FALSE(action.errorFlag);
  ASSERT_NE(action.runStatus, nullptr);
  EXPECT_EQ(action.runStatus->statusCode, 0);
  EXPECT_EQ(action.runFunction, nullptr);
  EXPECT_TRUE(action.getAlternativeNames().isEmpty());
  EXPECT_EQ(action.computeCompletion(), 0.0f);

  OneRow* out = action.getOutputRowForOutputPin(0);
  ASSERT_NE(out, nullptr);
  // The address has to stay the same between calls: setup fills the row through one call, and the
  // sink compares it with the result of another.
  EXPECT_EQ(action.getOutputRowForOutputPin(0), out);

  EXPECT_EQ(action.getNextRowFromInPin(0), nullptr);  // nothing connected
  TableSource table({"a"});
  table.addRow({"1"});
  action.connectInputPin(0, &table);
  const OneRow* in = action.getNextRowFromInPin(0);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(cellText(readCell(in->allCol[0], in->getMetaType(0))), "1");
  EXPECT_EQ(action.getNextRowFromInPin(0), nullptr);

  // The caller owns the clone, so it goes into a unique_ptr. The type name shows that the copy is
  // the derived class.
  std::unique_ptr<ActionItem> copy(action.clone(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->getTypeName(), "Scripted");
}

TEST(ActionItem, SaveAIWritesTheEscapedHeadThatParsesBack) {
  const QString name = QString::fromUtf8("a'b&<c>\"d\ne\tf \xF0\x9F\x98\x80");
  ScriptedAction action({});
  std::wostringstream stream;
  action.saveToXML(stream, name);
  std::wstring expected = L"<Scripted name='a&apos;b&amp;&lt;c&gt;&quot;d&#10;e&#9;f ";
  // Needs a wchar_t wider than 16 bits, or the cast would cut the value.
  expected += static_cast<wchar_t>(0x1F600);  // one code point, not two surrogates
  expected += L"' version='2.29'/>\n";
  EXPECT_EQ(stream.str(), expected);

  // Turns the single code point back into the surrogate pair that QString holds, so the parsed
  // name can equal the original. The named variable keeps the units alive during the parse.
  const QString element = QString::fromWCharArray(stream.str().c_str());
  XMLNode node = XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16()));
  ASSERT_FALSE(node.isEmpty());
  EXPECT_EQ(xmlToQString(node.getAttribute(XMLSTR("name"))), name);

  struct Version { double value; const wchar_t* text; };
  // Versions are written with the shortest digits that name the value, without trailing zeros: 1.0
  // gives 1. saveAI stops after the version's closing quote, leaving room for further attributes.
  for (const Version& v : {Version{2.4, L"2.4"}, Version{2.56, L"2.56"}, Version{3.03, L"3.03"},
                           Version{1.0, L"1"}, Version{0.1, L"0.1"}}) {
    action.version = v.value;
    std::wostringstream s;
    action.saveAI(s, "r", v.value);
    EXPECT_EQ(s.str(), std::wstring(L"<Scripted name='r' version='") + v.text + L"'");
  }
}

}  // namespace
