// File name expansion and the log: the process log, the handler, and captures per thread.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <atomic>
#include <thread>

#include "host/HostUtil.h"
#include "host/MainUI.h"

namespace {

TEST(ExpandFile, HomeRelativeAndAbsoluteNames) {
  const QString home = QDir::cleanPath(QDir::homePath());
  const QString current = QDir::currentPath();
  struct Case { QString in, out; };
  const Case cases[] = {
      {"~", home},
      {"~/", home},
      {"~/data/x.yxdb", home + "/data/x.yxdb"},
      {"x.yxdb", QDir::cleanPath(current + "/x.yxdb")},
      {"./a/../b/x.yxdb", QDir::cleanPath(current + "/b/x.yxdb")},
      {"/abs/./dir/../x.yxdb", "/abs/x.yxdb"},
      {"/abs//x.yxdb", "/abs/x.yxdb"},
      {"~other/x", QDir::cleanPath(current + "/~other/x")},  // only the own home is expanded
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expandFile(c.in), c.out) << c.in.toStdString();
}

TEST(MainUILog, ProcessLogAndHandler) {
  MainUI::clearLog();
  std::atomic<int> handled{0};
  MainUI::setLogHandler([&](LogLevel level, const QString& text) {
    EXPECT_EQ(level, 1);
    EXPECT_TRUE(text.startsWith("line"));
    ++handled;
  });
  MainUI::addLog(1, "line 1");
  MainUI::addLog(1, "line 2");
  MainUI::setLogHandler(nullptr);
  MainUI::addLog(1, "line 3");
  EXPECT_EQ(handled.load(), 2);
  EXPECT_EQ(MainUI::logLines(), QStringList({"line 1", "line 2", "line 3"}));
  MainUI::clearLog();
  EXPECT_TRUE(MainUI::logLines().isEmpty());
}

// Two threads log at the same time: each capture holds its own thread's lines only, in order, and
// a nested capture's lines reach the outer one too.
TEST(MainUILog, CapturesBelongToTheirThread) {
  MainUI::clearLog();
  const int n = 2000;
  QStringList first, second, inner;
  auto work = [](const QString& tag, QStringList* out, QStringList* nested) {
    LogCapture capture;
    for (int i = 0; i < n; ++i) {
      if (nested && i == n / 2) {
        LogCapture innerCapture;
        MainUI::addLog(1, tag + " inner");
        *nested = innerCapture.lines();
      }
      MainUI::addLog(1, QStringLiteral("%1 %2").arg(tag).arg(i));
    }
    *out = capture.lines();
  };
  std::thread a(work, QStringLiteral("A"), &first, &inner);
  std::thread b(work, QStringLiteral("B"), &second, nullptr);
  a.join();
  b.join();

  ASSERT_EQ(first.size(), n + 1);
  ASSERT_EQ(second.size(), n);
  EXPECT_EQ(inner, QStringList({"A inner"}));
  EXPECT_EQ(first[n / 2], "A inner");
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(second[i], QStringLiteral("B %1").arg(i));
    EXPECT_EQ(first[i < n / 2 ? i : i + 1], QStringLiteral("A %1").arg(i));
  }
  EXPECT_EQ(MainUI::logLines().size(), 2 * n + 1);

  LogCapture idle;  // this thread logged nothing
  EXPECT_TRUE(idle.lines().isEmpty());
  MainUI::clearLog();
}

}  // namespace
