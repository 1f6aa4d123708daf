/*
 * Passes calls from page script straight on to the two callbacks given at construction, on the
 * calling thread.
 */
#include "page_bridge.h"

namespace browserkit {

PageBridge::PageBridge(ResponseSink responses, VideoSink videoEvents, QObject* parent)
    : QObject(parent), responses_(std::move(responses)), videoEvents_(std::move(videoEvents)) {}

void PageBridge::reportResponse(const QString& address, const QString& method,
                                const QString& headers, const QString& base64Body) {
  // The callback must not be empty: calling an empty std::function throws.
  responses_(address, method, headers, base64Body);
}

void PageBridge::reportVideoEvent() {
  videoEvents_();
}

}  // namespace browserkit
