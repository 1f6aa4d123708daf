#pragma once

// The object that the page hooks reach through the web channel: intercepted responses and
// video play and pause events, taken only while the page shows the site's own origin.

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace browserkit {

// "scheme://host[:port]" as pages name their origin (no default port); empty for an address
// that has no host.
QString OriginOf(const QUrl& address);

class PageBridge final : public QObject {
  Q_OBJECT

 public:
  using ResponseSink = std::function<void(const QString& address, const QString& method,
                                          const QString& headers, const QString& base64Body)>;
  using VideoSink = std::function<void()>;
  // The address the page shows at the moment of a call.
  using ShownAddress = std::function<QUrl()>;

  PageBridge(QString siteOrigin, ShownAddress shown, ResponseSink responses, VideoSink videoEvents,
             QObject* parent);

  Q_INVOKABLE void reportResponse(const QString& address, const QString& method,
                                  const QString& headers, const QString& base64Body);
  Q_INVOKABLE void reportVideoEvent();

 private:
  bool ShowsSite() const;

  const QString siteOrigin_;
  ShownAddress shown_;
  ResponseSink responses_;
  VideoSink videoEvents_;
};

}  // namespace browserkit
