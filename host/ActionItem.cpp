// ActionItem: the base's defaults, its pins and the head of its XML element.
#include "host/ActionItem.h"

// Keeps growable slots for each pin and writes the opening of an action's saved element. During a
// run call the action pulls input with getNextRowFromInPin, fills the row from
// getOutputRowForOutputPin and raises that pin's ready flag. The host side tests the flag, takes
// the row and clears the flag before the next call. Slots appear on first use, so pin numbers are
// not checked against the pin counts.
RowSource::~RowSource() {}

// runStatus takes only the address of ownStatus, so it does not matter that ownStatus is
// initialized after it.
ActionItem::ActionItem(XMLNode node, GlobalParameters* parameters)
    : numberOfOutputPins(1),
      numberOfInputPins(1),
      auxPinCount(0),
      errorFlag(false),
      runStatus(&ownStatus),
      runFunction(nullptr),
      xmlNode(node),
      globalParameters(parameters),
      ownStatus{0} {}

ActionItem::~ActionItem() {}

QStringList ActionItem::getAlternativeNames() { return QStringList(); }
// Builds from the node given at construction, so settings changed on this object since then are
// not passed on.
ActionItem* ActionItem::clone(GlobalParameters* parameters) { return newInstance(xmlNode, parameters); }
bool ActionItem::prepareRun() { return false; }
bool ActionItem::cleanUp() { return false; }
void ActionItem::wakeAll() {}
float ActionItem::computeCompletion() { return 0.0f; }
bool ActionItem::completionIn2Pass() { return false; }
bool ActionItem::canRunInParallel() { return false; }
bool ActionItem::fullTableRequiredToComputeMetas() { return false; }
QString ActionItem::getHDFile() { return QString(); }
double ActionItem::getHDTime() { return 0.0; }
void ActionItem::clearHDFile() {}

const OneRow* ActionItem::getNextRowFromInPin(int pin) {
  // An unconnected or out-of-range pin looks to the action just like an input that has ended.
  if (pin < 0 || pin >= static_cast<int>(inputSources.size()) || !inputSources[pin]) return nullptr;
  return inputSources[pin]->nextRow();
}

OneRow* ActionItem::getOutputRowForOutputPin(int pin) {
  if (pin < 0) pin = 0;
  if (pin >= static_cast<int>(outputRows.size())) outputRows.resize(pin + 1);
  // Rows sit behind unique_ptr, so growing the vector for a higher pin leaves row pointers handed
  // out earlier valid.
  if (!outputRows[pin]) outputRows[pin].reset(new OneRow);
  return outputRows[pin].get();
}

void ActionItem::setRowReadyForOutput(int pin) {
  // A negative pin means pin 0 here, as in getOutputRowForOutputPin, while the test and the
  // clearing ignore negative pins.
  if (pin < 0) pin = 0;
  if (pin >= static_cast<int>(rowReady.size())) rowReady.resize(pin + 1, 0);
  rowReady[pin] = 1;
}

bool ActionItem::isRowReadyForOutput(int pin) const {
  return pin >= 0 && pin < static_cast<int>(rowReady.size()) && rowReady[pin];
}

void ActionItem::clearRowReady(int pin) {
  if (pin >= 0 && pin < static_cast<int>(rowReady.size())) rowReady[pin] = 0;
}

void ActionItem::connectInputPin(int pin, RowSource* source) {
  if (pin < 0) return;
  if (pin >= static_cast<int>(inputSources.size())) inputSources.resize(pin + 1, nullptr);
  // The pointer is borrowed: the source must outlive its use here, and null disconnects the pin.
  inputSources[pin] = source;
}

namespace {
// The shortest decimal form that reads back as the same double: 2.29, not 2.2900000000000000355.
QString shortestDecimal(double value) {
  // For 2.29 the tries give 2, then 2.3, then 2.29, which reads back equal. Seventeen digits are
  // enough for any finite double, so the last form needs no test.
  for (int precision = 1; precision < 17; ++precision) {
    const QString text = QString::number(value, 'g', precision);
    if (text.toDouble() == value) return text;
  }
  return QString::number(value, 'g', 17);
}

// Writes UTF-16 text to a wide stream: code points where wchar_t holds them (UTF-32), units
// where it is 16 bits wide.
void writeWide(std::wostream& stream, const QString& text) {
  const int n = text.size();
  for (int i = 0; i < n; ++i) {
    const ushort u = text.at(i).unicode();
    if (sizeof(wchar_t) >= 4 && u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
      const ushort low = text.at(i + 1).unicode();
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner is
        // written unchanged below.
        const unsigned cp = 0x10000u + ((u - 0xD800u) << 10) + (low - 0xDC00u);
        stream.put(static_cast<wchar_t>(cp));
        ++i;
        continue;
      }
    }
    stream.put(static_cast<wchar_t>(u));
  }
}
}  // namespace

void ActionItem::saveAI(std::wostream& stream, QString name, double version) {
  ToXMLStringTool tool = {nullptr, 0};
  // The name goes through toXML first because a raw single quote would end the attribute early.
  const QString escaped = xmlToQString(tool.toXML(reinterpret_cast<const XMLCHAR*>(name.utf16())));
  QString head = QLatin1String("<") + QString::fromLatin1(getTypeName()) + QLatin1String(" name='") +
                 escaped + QLatin1String("' version='") + shortestDecimal(version) +
                 QLatin1String("'");
  writeWide(stream, head);
}
