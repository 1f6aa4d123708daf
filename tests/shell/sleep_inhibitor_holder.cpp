// Holds the sleep inhibitor as a running task does until a line arrives on its standard input,
// then ends the process at once, as closing the main window does.

#include <unistd.h>

#include <QCoreApplication>
#include <thread>

#include "shell/lifecycle.h"
#include "shell/sleep_inhibitor.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  autostudy::SleepInhibitor inhibitor([](const std::string&) {});
  inhibitor.Hold();
  std::thread([] {
    char line = 0;
    if (read(STDIN_FILENO, &line, 1) >= 0) autostudy::TerminateSelf();
  }).detach();
  return QCoreApplication::exec();
}
