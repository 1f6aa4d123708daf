#pragma once

// The kit's exports, each bound at its first call by the library name "WebView2Plus.dll" and the
// export's name. A library or export that cannot be bound ends the program with an error that
// names both.

#include "kitapi/kit_interface.h"

namespace autostudy {

// The address of the kit's export exportName; does not return when there is none.
void* BindKitExport(const char* exportName);

int CallKitStartInit(const char* dataFolder);
int CallKitInit(int value, const void* optionBytes, int optionLength,
                browser::KitObject** kitObject, browser::KitEvents** kitEvents, const char* folder);
browser::Browser* CallKitOpen(void* hostWindow, const char* startAddress,
                              const browser::BrowserOpenOptions* options);

}  // namespace autostudy
