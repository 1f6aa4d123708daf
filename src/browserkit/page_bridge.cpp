#include "page_bridge.h"

namespace browserkit {

PageBridge::PageBridge(ResponseSink responses, VideoSink videoEvents, VideoErrorSink videoErrors,
                       QObject* parent)
    : QObject(parent),
      responses_(std::move(responses)),
      videoEvents_(std::move(videoEvents)),
      videoErrors_(std::move(videoErrors)) {}

void PageBridge::reportResponse(const QString& address, const QString& method,
                                const QString& headers, const QString& base64Body) {
  responses_(address, method, headers, base64Body);
}

void PageBridge::reportVideoEvent() {
  videoEvents_();
}

void PageBridge::reportVideoError(int errorCode) {
  videoErrors_(errorCode);
}

}  // namespace browserkit
