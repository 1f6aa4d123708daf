#include "settings/settings.h"
#include "shell/main_program.h"

int main(int argc, char** argv) {
  return autostudy::RunMainProgram(argc, argv, autostudy::BuildSettings());
}
