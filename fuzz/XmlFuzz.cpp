// The host's XML reader on any UTF-16 text: the whole tree walked, every attribute read and
// converted. An element of one of the module's actions is made into that action and saved; the
// saved element must parse and save again to the same text.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "certificate/SignatureCrypto.h"
#include "host/XMLNode.h"
#include "yxdb/ReadAlteryx.h"

namespace {

const XMLCHAR* const attributeNames[] = {
    XMLSTR("name"), XMLSTR("type"), XMLSTR("size"), XMLSTR("scale"), XMLSTR("fileName"),
    XMLSTR("col"), XMLSTR("job"), XMLSTR("nCertif"), XMLSTR("prefix"), XMLSTR("encoding"),
};

unsigned long long walk(const XMLNode& node, int depth) {
  unsigned long long sum = static_cast<unsigned long long>(xmlLength(node.getName()));
  for (const XMLCHAR* name : attributeNames) {
    const XMLCHAR* value = node.getAttribute(name);
    sum += static_cast<unsigned long long>(xmlLength(xmltoa(value, XMLSTR(""))));
    sum += static_cast<unsigned long long>(xmltoi(value, 0)) + static_cast<unsigned long long>(xmltob(value, 0));
    sum += static_cast<unsigned long long>(xmlToQString(value).size());
  }
  if (depth > 200) return sum;
  for (int i = 0; i < node.nChildNode(); ++i) sum += walk(node.getChildNode(i), depth + 1);
  return sum;
}

// The element that the action made from this node saves.
std::wstring saved(const XMLNode& node, bool reader) {
  std::unique_ptr<ActionItem> action;
  if (reader)
    action.reset(new ReadAlteryx(node, nullptr));
  else
    action.reset(new SignatureCrypto(node, nullptr));
  std::wostringstream out;
  action->saveToXML(out, QStringLiteral("n"));
  return out.str();
}

XMLNode parseWide(const std::wstring& text) {
  std::vector<XMLCHAR> units;
  for (wchar_t c : text) {
    const unsigned u = static_cast<unsigned>(c);
    if (u > 0xFFFF) {
      units.push_back(static_cast<XMLCHAR>(0xD800 + ((u - 0x10000) >> 10)));
      units.push_back(static_cast<XMLCHAR>(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<XMLCHAR>(u));
    }
  }
  units.push_back(0);
  return XMLNode::parseString(units.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<XMLCHAR> text(size / 2 + 1, 0);
  std::memcpy(text.data(), data, size / 2 * 2);
  XMLNode root = XMLNode::parseString(text.data());
  volatile unsigned long long sum = walk(root, 0);
  (void)sum;
  if (root.isEmpty()) return 0;
  const QString name = xmlToQString(root.getName());
  const bool reader = name == QLatin1String("ReadAlteryx");
  if (!reader && name != QLatin1String("SignatureCrypto")) return 0;
  const std::wstring first = saved(root, reader);
  XMLNode again = parseWide(first);
  if (again.isEmpty()) std::abort();
  if (saved(again, reader) != first) std::abort();
  return 0;
}
