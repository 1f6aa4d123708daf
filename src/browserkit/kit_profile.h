#pragma once

#include <QString>
#include <QWebEngineProfile>

namespace browserkit {

// The browser profile kept in dataFolder (storage, cache and persistent cookies), one per folder
// for the life of the process; an in-memory profile when dataFolder is empty. GUI thread only.
QWebEngineProfile* ProfileFor(const QString& dataFolder);

}  // namespace browserkit
