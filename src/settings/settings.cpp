/*
 * Gathers the build's macro values into one constant object, made on the first call and shared by
 * reference afterwards.
 */
#include "settings/settings.h"

#include "settings_values.h"

namespace autostudy {

const Settings& BuildSettings() {
  // Values match the members by position, so keep the struct's order.
  static const Settings settings{
      AUTOSTUDY_SITE_ADDRESS_VALUE,
      AUTOSTUDY_UPDATE_SERVICE_BASE_VALUE,
      AUTOSTUDY_UPDATER_DOWNLOAD_ADDRESS_VALUE,
      AUTOSTUDY_PUBLISHER_NAME_VALUE,
      AUTOSTUDY_PUBLISHER_KEY_PEM_VALUE,
      AUTOSTUDY_CA_PEM_VALUE,
  };
  return settings;
}

}  // namespace autostudy
