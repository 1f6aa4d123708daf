#include "browser/kit_binding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <string>

namespace autostudy {
namespace {

constexpr char kKitLibrary[] = "WebView2Plus.dll";

// The name finds a copy already loaded by its full path; like the system the kit was made for,
// a copy next to the program is found too.
void* OpenKitLibrary(std::string& failure) {
  if (void* library = dlopen(kKitLibrary, RTLD_NOW | RTLD_GLOBAL)) return library;
  failure = dlerror();
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return nullptr;
  const auto besideProgram = program.parent_path() / kKitLibrary;
  if (!std::filesystem::exists(besideProgram, error)) return nullptr;
  void* library = dlopen(besideProgram.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!library) failure = dlerror();
  return library;
}

[[noreturn]] void EndWithBindingError(const char* exportName, const std::string& failure) {
  const std::string message = reinterpret_cast<const char*>(u8"致命错误：无法从 ") +
                              std::string(kKitLibrary) +
                              reinterpret_cast<const char*>(u8" 取得导出函数 ") + exportName +
                              (failure.empty() ? std::string() : " (" + failure + ")");
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (application && QThread::currentThread() == application->thread()) {
    QMessageBox::critical(nullptr, QString::fromUtf8(u8"信息："), QString::fromStdString(message));
  }
  _exit(1);
}

template <class Export>
Export* Bound(const char* exportName) {
  return reinterpret_cast<Export*>(BindKitExport(exportName));
}

}  // namespace

void* BindKitExport(const char* exportName) {
  std::string failure;
  void* library = OpenKitLibrary(failure);
  if (!library) EndWithBindingError(exportName, failure);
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
