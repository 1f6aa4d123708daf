/*
 * Creates browser profiles on demand and keeps them by folder text, so browsers opened with the
 * same folder, or with none, share one profile.
 */
#include "kit_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineSettings>
#include <map>

namespace browserkit {
QWebEngineProfile* ProfileFor(const QString& dataFolder) {
  // No lock guards the map, hence the single-thread rule. The pointers do not own: the application
  // object is each profile's parent.
  static std::map<QString, QWebEngineProfile*> profiles;
  auto found = profiles.find(dataFolder);
  if (found != profiles.end()) return found->second;

  QWebEngineProfile* profile;
  if (dataFolder.isEmpty()) {
    profile = new QWebEngineProfile(QCoreApplication::instance());
  } else {
    const QDir folder(dataFolder);
    // A profile constructed with a name can store to disk; the one without a name stays off the
    // record.
    profile = new QWebEngineProfile(QStringLiteral("WebView2Plus"), QCoreApplication::instance());
    profile->setPersistentStoragePath(folder.filePath(QStringLiteral("Profile")));
    profile->setCachePath(folder.filePath(QStringLiteral("Cache")));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  }
  // The tool starts playback by script, which no user gesture accompanies.
  profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  profiles.emplace(dataFolder, profile);
  return profile;
}

}  // namespace browserkit
