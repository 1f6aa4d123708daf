#pragma once

// The program's browser on Qt WebEngine: a view filling its host widget, with the page hooks
// that report responses and video events, trusting the system's certificate authorities and the
// ones it was opened with.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "gui_thread.h"
#include "kit_events.h"
#include "kitapi/kit_interface.h"

namespace browserkit {

class WebBrowser final : public browser::Browser {
 public:
  // GUI thread only. The view becomes a child of host and fills it; events go to the handlers
  // registered for browserNumber. trustedCaPem: authorities a site may be signed by (PEM).
  WebBrowser(QWidget* host, QWebEngineProfile* profile, KitEventHandlers& events, int browserNumber,
             const QUrl& startAddress, std::string trustedCaPem);

  void Navigate(const std::string& address) override;
  std::string ElementText(const std::string& selector, int index) override;
  std::string ElementAttribute(const std::string& selector, const std::string& attribute,
                               int index) override;
  void ClickElement(const std::string& selector, int index) override;
  int CountElements(const std::string& selector) override;
  browser::VideoState VideoNear(const std::string& selector, int index) override;
  browser::PageIdentity Identity() override;
  std::string CurrentAddress() override;
  void SetZoomFactor(double factor) override;
  void WatchVideos(bool enable, bool mute) override;
  void SetAddressHandler(browser::AddressHandler handler) override;
  void SetResponseHandler(browser::ResponseHandler handler) override;
  void SetCertificateErrorHandler(browser::CertificateErrorHandler handler) override;

 private:
  void InstallPageHooks();
  void ConnectEvents();
  void ReportAddress(const QUrl& address);
  void ReportResponse(const QString& address, const QString& method, const QString& headers,
                      const QString& base64Body);
  // Accepts a certificate that leads to one of the trusted authorities; refuses and reports any
  // other.
  void AnswerCertificateError(const QWebEngineCertificateError& error);
  // Returns once the page's document is a new one that has been parsed, or the load failed, or
  // the navigation limit has passed.
  void WaitForNewDocument(int loadsBefore);
  // Returns once the document shows another address than left, or the navigation limit has
  // passed.
  void WaitForRouteChange(const QUrl& left);
  // Runs operation on the index-th element matching selector; null when there is none.
  QVariant OnElement(const std::string& selector, int index, const QString& operation,
                     const QString& argument = {});

  QPointer<QWebEngineView> view_;
  QPointer<QWebEnginePage> page_;
  KitEventHandlers& events_;
  const int browserNumber_;
  const std::string trustedCaPem_;
  const QString siteOrigin_;  // only pages of this origin reach the kit
  const QString secret_;      // the page hooks' own, never a page's

  PendingScripts scripts_;
  std::atomic<int> finishedLoads_{0};

  std::mutex identityLock_;
  std::deque<std::pair<QString, std::uint64_t>> seenDocuments_;  // token, number
  std::uint64_t documentsSeen_ = 0;

  std::mutex handlersLock_;
  browser::AddressHandler addressHandler_;
  browser::ResponseHandler responseHandler_;
  browser::CertificateErrorHandler certificateErrorHandler_;
};

}  // namespace browserkit
