/*
 * Looks up the kit's exports at run time, so the program can start before the library is on disk.
 * Each CallKit function stores its address in a local static: the first call opens the library and
 * resolves the name, later ones go straight through the pointer. A failed lookup ends the process,
 * so the wrappers need no null check, but the kit must be in a findable place before the first
 * call.
 */
#include "browser/kit_binding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/utf8_literal.h"
#include "qtbridge/gui_thread.h"

namespace autostudy {
namespace {

constexpr char kKitLibrary[] = "WebView2Plus.dll";

// The name finds a copy already loaded by its full path; like the system the kit was made for,
// a copy next to the program is found too.
void* OpenKitLibrary(std::string& failure) {
  // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later kit call. The
  // handle is not closed, which keeps the resolved addresses valid.
  if (void* library = dlopen(kKitLibrary, RTLD_NOW | RTLD_GLOBAL)) return library;
  // The text is copied at once because later loader calls can replace it; it remains the reported
  // reason when there is no copy beside the program.
  failure = dlerror();
  const std::string besideProgram = platform::ProgramDirectory() + "/" + kKitLibrary;
  if (!platform::IsFile(besideProgram)) return nullptr;
  void* library = platform::LoadDll(besideProgram, platform::Loader::kUsual);
  if (!library) failure = dlerror();
  return library;
}

[[noreturn]] void EndWithBindingError(const char* exportName, const std::string& failure) {
  const std::string message = platform::Utf8(u8"致命错误：无法从 ") + kKitLibrary +
                              platform::Utf8(u8" 取得导出函数 ") + exportName +
                              (failure.empty() ? std::string() : " (" + failure + ")");
  // The message goes to stderr before the box is tried, so it is out even where no window can be
  // shown.
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // A message box needs the widgets application and its thread.
  if (qtbridge::OnGuiThread() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox::critical(nullptr, QString::fromUtf8(u8"信息："), QString::fromStdString(message));
  }
  // _exit skips static destructors and exit handlers and does not flush stdio, hence the explicit
  // fflush above.
  _exit(1);
}

template <class Export>
Export* Bound(const char* exportName) {
  // The cast is unchecked: Export has to match the real signature of the named function.
  return reinterpret_cast<Export*>(BindKitExport(exportName));
}

}  // namespace

void* BindKitExport(const char* exportName) {
  std::string failure;
  void* library = OpenKitLibrary(failure);
  if (!library) EndWithBindingError(exportName, failure);
  // Clears any older error, so the text read after a null result belongs to this lookup.
  dlerror();
  void* address = dlsym(library, exportName);
  if (!address) {
    const char* reason = dlerror();
    EndWithBindingError(exportName, reason ? reason : "");
  }
  return address;
}

int CallKitStartInit(const char* dataFolder) {
  static auto* const startInit = Bound<browser::StartInitExport>("webview2_startinit");
  return startInit(dataFolder);
}

int CallKitInit(int value, const void* optionBytes, int optionLength,
                browser::KitObject** kitObject, browser::KitEvents** kitEvents,
                const char* folder) {
  static auto* const init = Bound<browser::InitExport>("yisinwebview_init");
  return init(value, optionBytes, optionLength, kitObject, kitEvents, folder);
}

browser::Browser* CallKitOpen(void* hostWindow, const char* startAddress,
                              const browser::BrowserOpenOptions* options) {
  static auto* const open = Bound<browser::OpenExport>("yisinwebview_open");
  return open(hostWindow, startAddress, options);
}

}  // namespace autostudy
