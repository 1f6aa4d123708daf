#pragma once

// The object that the page hooks reach through the web channel: intercepted responses and
// video play, pause and error events.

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
  using VideoErrorSink = std::function<void(int errorCode)>;

  PageBridge(ResponseSink responses, VideoSink videoEvents, VideoErrorSink videoErrors,
             QObject* parent);

  Q_INVOKABLE void reportResponse(const QString& address, const QString& method,
                                  const QString& headers, const QString& base64Body);
  Q_INVOKABLE void reportVideoEvent();
  Q_INVOKABLE void reportVideoError(int errorCode);

 private:
  ResponseSink responses_;
  VideoSink videoEvents_;
  VideoErrorSink videoErrors_;
};

}  // namespace browserkit
