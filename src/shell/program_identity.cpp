#include "shell/program_identity.h"

#include <QGuiApplication>
#include <string>

#include "shell/startup.h"

namespace autostudy {

std::vector<char*> ArgumentsUnderProgramName(int argc, char** argv) {
  static std::string name = kProgramName;
  std::vector<char*> arguments{name.data()};
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  return arguments;
}

void NameTheApplication() {
  QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kProgramName));
}

}  // namespace autostudy
