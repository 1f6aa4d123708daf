#pragma once

// The object that the page hooks reach through the web channel: intercepted responses and
// video play and pause events.

#include <QObject>
#include <QString>
#include <functional>

namespace browserkit {

class PageBridge final : public QObject {
  Q_OBJECT

 public:
  using ResponseSink = std::function<void(const QString& address, const QString& method,
                                          const QString& headers, const QString& base64Body)>;
  using VideoSink = std::function<void()>;

  PageBridge(ResponseSink responses, VideoSink videoEvents, QObject* parent);

  Q_INVOKABLE void reportResponse(const QString& address, const QString& method,
                                  const QString& headers, const QString& base64Body);
  Q_INVOKABLE void reportVideoEvent();

 private:
  ResponseSink responses_;
  VideoSink videoEvents_;
};

}  // namespace browserkit
