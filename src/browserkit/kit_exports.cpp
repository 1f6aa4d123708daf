// The kit library's only exports. Texts arrive as GBK; the program's objects live as long as the
// process.

#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QUrl>
#include <QWidget>
#include <mutex>

#include "gui_thread.h"
#include "kit_events.h"
#include "kit_profile.h"
#include "kitapi/kit_interface.h"
#include "qtbridge/qt_text.h"
#include "web_browser.h"

namespace browserkit {

using qtbridge::FromQString;
using qtbridge::ToQString;
namespace {

// lock guards dataFolder and openedBrowsers. The addresses of kitObject and events are handed out,
// so neither may move or be replaced.
struct KitState {
  std::mutex lock;
  QString dataFolder;  // from webview2_startinit; open options may name another
  KitObjectImpl kitObject;
  KitEventHandlers events;
  int openedBrowsers = 0;
};

KitState& Kit() {
  static auto* kit = new KitState;  // never destroyed: the program keeps its objects
  return *kit;
}

// Chromium refuses to run as root with its sandbox on.
void AllowRunningAsRoot() {
  // Chromium takes its flags when the web engine starts, so this must run before the first profile
  // is created. Flags already set are kept: "--a" becomes "--a --no-sandbox".
  if (geteuid() != 0) return;
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.contains("--no-sandbox")) return;
  if (!flags.isEmpty()) flags.append(' ');
  flags.append("--no-sandbox");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace
}  // namespace browserkit

using namespace browserkit;

// A null folder is stored as empty, which leads to an in-memory profile unless the open options
// name a folder.
extern "C" __attribute__((visibility("default"))) int webview2_startinit(const char* dataFolder) {
  AllowRunningAsRoot();
  std::lock_guard lock(Kit().lock);
  Kit().dataFolder = ToQString(dataFolder ? dataFolder : "");
  return 1;
}

extern "C" __attribute__((visibility("default"))) int yisinwebview_init(
    int, const void*, int, browser::KitObject** kitObject, browser::KitEvents** kitEvents,
    const char*) {
  if (kitObject) *kitObject = &Kit().kitObject;
  if (kitEvents) *kitEvents = &Kit().events;
  return 1;
}

extern "C" __attribute__((visibility("default"))) browser::Browser* yisinwebview_open(
    void* hostWindow, const char* startAddress, const browser::BrowserOpenOptions* options) {
  // Widgets need a QApplication; a plain QCoreApplication is refused too. A refused call uses up
  // no browser number.
  if (!hostWindow || !qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  QString dataFolder;
  int browserNumber;
  {
    // Released before the GUI thread is involved, so a call to these exports there cannot deadlock
    // with this one. Numbers start at 0 and select the event handlers.
    std::lock_guard lock(Kit().lock);
    dataFolder = Kit().dataFolder;
    browserNumber = Kit().openedBrowsers++;
  }
  if (options && !options->Text(browser::BrowserOpenOptions::kDataFolderField).empty()) {
    dataFolder = ToQString(options->Text(browser::BrowserOpenOptions::kDataFolderField));
  }
  const QUrl address(ToQString(startAddress ? startAddress : ""));
  const std::string trustedCaPem =
      options ? options->Text(browser::BrowserOpenOptions::kTrustedCaField) : std::string();
  browser::Browser* opened = nullptr;
  // The lambda writes to locals by reference, so it must finish before this function returns.
  // cleanPath makes "/a//b/" and "/a/b" the same key, so both spellings share one profile.
  RunOnGuiThread([&] {
    opened =
        new WebBrowser(static_cast<QWidget*>(hostWindow), ProfileFor(QDir::cleanPath(dataFolder)),
                       Kit().events, browserNumber, address, trustedCaPem);
  });
  return opened;
}
