#include "kit_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWebEngineSettings>
#include <map>

#include <unistd.h>

namespace browserkit {
namespace {

// The profile keeps the signed-in session's cookies: its folders are the user's alone, whatever
// the umask, and one an earlier version left open to others is closed. A folder of another owner
// stays as it is.
QString PrivateFolder(const QDir& parent, const QString& name) {
  constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  const QString path = parent.filePath(name);
  if (!parent.mkdir(name, kOwnerOnly) && QFileInfo(path).isDir() &&
      QFileInfo(path).ownerId() == geteuid() && (QFile::permissions(path) & kOthers)) {
    QFile::setPermissions(path, QFile::permissions(path) & kOwnerOnly);
  }
  return path;
}

}  // namespace

QWebEngineProfile* ProfileFor(const QString& dataFolder) {
  static std::map<QString, QWebEngineProfile*> profiles;
  auto found = profiles.find(dataFolder);
  if (found != profiles.end()) return found->second;

  QWebEngineProfile* profile;
  if (dataFolder.isEmpty()) {
    profile = new QWebEngineProfile(QCoreApplication::instance());
  } else {
    const QDir folder(dataFolder);
    profile = new QWebEngineProfile(QStringLiteral("WebView2Plus"), QCoreApplication::instance());
    profile->setPersistentStoragePath(PrivateFolder(folder, QStringLiteral("Profile")));
    profile->setCachePath(PrivateFolder(folder, QStringLiteral("Cache")));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  }
  // The tool starts playback by script, which no user gesture accompanies.
  profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  profiles.emplace(dataFolder, profile);
  return profile;
}

}  // namespace browserkit
