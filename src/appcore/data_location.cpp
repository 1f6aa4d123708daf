#include "appcore/data_location.h"

#include "appcore/file_io.h"

namespace autostudy {
namespace {

// The folder holds the browser's cookies and the logs: it is made, or kept, the user's alone.
bool Usable(const std::string& directory) {
  return EnsurePrivateDirectory(directory) && platform::IsWritableDirectory(directory);
}

}  // namespace

platform::Result<std::string> ChooseDataDirectory(const std::string& programDirectory,
                                                  const platform::DataHomes& homes) {
  const std::string portable = programDirectory + "/DaTa";
  if (Usable(portable)) return platform::Result<std::string>::Success(portable);
  const std::string user = platform::UserDataDirectory(homes);
  // The empty check must come first: EnsureDirectory would turn an empty path into "/" and find
  // that the root exists.
  if (!user.empty() && Usable(user)) return platform::Result<std::string>::Success(user);
  return platform::Result<std::string>::Failure(
      "no data folder can be written: neither " + portable + " nor " +
      (user.empty() ? std::string("a user data folder (HOME is not set)") : user) +
      "; check the folders' owner, permissions and free space");
}

}  // namespace autostudy
