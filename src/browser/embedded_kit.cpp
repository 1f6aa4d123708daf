#include "browser/kit_deployment.h"

// The kit file's bytes, taken into the program's read-only data by the assembler.
asm(".section .rodata\n"
    ".balign 16\n"
    "autostudy_embedded_kit_begin:\n"
    ".incbin \"" AUTOSTUDY_EMBEDDED_KIT_FILE
    "\"\n"
    "autostudy_embedded_kit_end:\n"
    ".previous\n");

extern "C" __attribute__((visibility("hidden"))) const char autostudy_embedded_kit_begin[];
extern "C" __attribute__((visibility("hidden"))) const char autostudy_embedded_kit_end[];

namespace autostudy {

std::string_view EmbeddedKit() {
  return {autostudy_embedded_kit_begin,
          static_cast<size_t>(autostudy_embedded_kit_end - autostudy_embedded_kit_begin)};
}

}  // namespace autostudy
