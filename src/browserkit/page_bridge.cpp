#include "page_bridge.h"

namespace browserkit {

QString OriginOf(const QUrl& address) {
  if (!address.isValid() || address.host().isEmpty()) return {};
  QUrl origin;
  origin.setScheme(address.scheme());
  origin.setHost(address.host());
  const int port = address.port();
  const bool defaultPort = (address.scheme() == QLatin1String("http") && port == 80) ||
                           (address.scheme() == QLatin1String("https") && port == 443);
  if (!defaultPort) origin.setPort(port);
  return origin.toString(QUrl::FullyEncoded);
}

PageBridge::PageBridge(QString siteOrigin, ShownAddress shown, ResponseSink responses,
                       VideoSink videoEvents, QObject* parent)
    : QObject(parent),
      siteOrigin_(std::move(siteOrigin)),
      shown_(std::move(shown)),
      responses_(std::move(responses)),
      videoEvents_(std::move(videoEvents)) {}

// The hooks connect only on the site's pages; this holds as well when a call arrives from a page
// being left for another origin.
bool PageBridge::ShowsSite() const {
  return !siteOrigin_.isEmpty() && OriginOf(shown_()) == siteOrigin_;
}

void PageBridge::reportResponse(const QString& address, const QString& method,
                                const QString& headers, const QString& base64Body) {
  if (ShowsSite()) responses_(address, method, headers, base64Body);
}

void PageBridge::reportVideoEvent() {
  if (ShowsSite()) videoEvents_();
}

}  // namespace browserkit
