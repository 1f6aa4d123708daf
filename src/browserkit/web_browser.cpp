#include "web_browser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include "event_thread.h"
#include "gui_thread.h"
#include "page_bridge.h"
#include "platform/certificate_check.h"
#include "qtbridge/gui_thread.h"
#include "qtbridge/qt_text.h"

namespace browserkit {

using qtbridge::FromQString;
using qtbridge::ToQString;
namespace {

// Element operations run apart from the page's own scripts, so that nothing the page redefines
// changes what they find; the page hooks must share the page's world to wrap its requests.
constexpr quint32 kElementWorld = QWebEngineScript::ApplicationWorld;
constexpr quint32 kHookWorld = QWebEngineScript::MainWorld;

// Navigate marks the document it leaves in the element world; element operations that reach a
// marked document answer as if they found no element, since a newer document is on its way.
const QString kSupersedeDocument = QStringLiteral("window.__kitSuperseded = true;");
// Navigate returns once the new document has been parsed, so that its elements are there.
const QString kDocumentIsReady =
    QStringLiteral("!window.__kitSuperseded && document.readyState !== 'loading'");

// How long Navigate waits, off the GUI thread, for the new document; a slower page is still
// never read as the old one.
constexpr std::chrono::seconds kNavigationLimit{15};
constexpr std::chrono::milliseconds kNavigationPoll{10};

// A change of the fragment alone keeps the document: the site routes inside it. The very address
// shown loads the document anew, as the engine does.
bool KeepsDocument(const QUrl& from, const QUrl& to) {
  return to.hasFragment() && from.fragment() != to.fragment() &&
         from.adjusted(QUrl::RemoveFragment) == to.adjusted(QUrl::RemoveFragment);
}

QString ResourceText(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return QString::fromUtf8(file.readAll());
}

// A text handed to page script only ever as a JSON string literal.
QString ScriptLiteral(const QString& text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The page hooks in one function, so that they leave no names behind but their entry point.
QString PageHooksSource(const QString& secret, const QString& siteOrigin) {
  static const QString hooks = ResourceText(QStringLiteral(":/browserkit/page_hooks.js"));
  return QStringLiteral("(function () {\nvar kitSecret = %1;\nvar siteOrigin = %2;\n")
             .arg(ScriptLiteral(secret), ScriptLiteral(siteOrigin)) +
         hooks + QStringLiteral("\n})();");
}

// Shared by the hooks of every frame and by no page: a call without it is ignored.
QString NewSecret() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
}

// In the element world of the top frame, out of the page's reach: a token for each document and
// the number of mutation records of its tree since the document was created.
const QString kDocumentIdentitySource = QStringLiteral(
    "(function () {"
    "  if (window.__kitIdentity) return;"
    "  var token = Date.now() + ':' + Math.random();"
    "  var changes = 0;"
    "  var observer = new MutationObserver(function (records) { changes += records.length; });"
    "  observer.observe(document, { childList: true, subtree: true, attributes: true,"
    "                               characterData: true });"
    "  window.__kitIdentity = function () {"
    "    changes += observer.takeRecords().length;"
    "    return { token: token, changes: changes };"
    "  };"
    "})();");
const QString kReadIdentity = QStringLiteral(
    "window.__kitSuperseded || typeof window.__kitIdentity !== 'function' ? null"
    " : window.__kitIdentity()");

// Enough to number the documents that calls under way may still report.
constexpr std::size_t kRememberedDocuments = 16;

}  // namespace

WebBrowser::WebBrowser(QWidget* host, QWebEngineProfile* profile, KitEventHandlers& events,
                       int browserNumber, const QUrl& startAddress, std::string trustedCaPem)
    : events_(events),
      browserNumber_(browserNumber),
      trustedCaPem_(std::move(trustedCaPem)),
      siteOrigin_(OriginOf(startAddress)),
      secret_(NewSecret()) {
  view_ = new QWebEngineView(host);
  page_ = new QWebEnginePage(profile, view_);
  page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  InstallPageHooks();
  ConnectEvents();
  view_->setPage(page_);
  if (!host->layout()) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  host->layout()->addWidget(view_);
  view_->show();
  view_->load(startAddress);
}

void WebBrowser::InstallPageHooks() {
  auto* bridge = new PageBridge(
      siteOrigin_, [this] { return page_ ? page_->url() : QUrl(); },
      [this](const QString& address, const QString& method, const QString& headers,
             const QString& base64Body) { ReportResponse(address, method, headers, base64Body); },
      [this] { PostToEventThread([this] { events_.VideoPlayedOrPaused(browserNumber_); }); },
      page_);
  auto* channel = new QWebChannel(page_);
  channel->registerObject(QStringLiteral("kitBridge"), bridge);
  page_->setWebChannel(channel, kHookWorld);

  QWebEngineScript hooks;
  hooks.setName(QStringLiteral("kit-page-hooks"));
  hooks.setSourceCode(PageHooksSource(secret_, siteOrigin_));
  hooks.setInjectionPoint(QWebEngineScript::DocumentCreation);
  hooks.setWorldId(kHookWorld);
  hooks.setRunsOnSubFrames(true);
  page_->scripts().insert(hooks);

  QWebEngineScript identity;
  identity.setName(QStringLiteral("kit-document-identity"));
  identity.setSourceCode(kDocumentIdentitySource);
  identity.setInjectionPoint(QWebEngineScript::DocumentCreation);
  identity.setWorldId(kElementWorld);
  identity.setRunsOnSubFrames(false);
  page_->scripts().insert(identity);
}

// Handlers run on the kit's event thread, so that they may call back into the browser and wait
// for its answers while the GUI thread goes on. Script calls to a document being replaced end
// at once: the engine may never answer them.
void WebBrowser::ConnectEvents() {
  QObject::connect(page_, &QWebEnginePage::urlChanged, page_, [this](const QUrl& url) {
    PostToEventThread([this, url] { ReportAddress(url); });
  });
  QObject::connect(page_, &QWebEnginePage::loadStarted, page_, [this] { scripts_.AbandonAll(); });
  QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, page_,
                   [this] { scripts_.AbandonAll(); });
  QObject::connect(page_, &QWebEnginePage::loadFinished, page_, [this](bool) {
    ++finishedLoads_;
    PostToEventThread([this] { events_.PageLoaded(browserNumber_); });
  });
  QObject::connect(
      page_, &QWebEnginePage::certificateError, page_,
      [this](const QWebEngineCertificateError& error) { AnswerCertificateError(error); });
}

void WebBrowser::AnswerCertificateError(const QWebEngineCertificateError& error) {
  std::vector<std::string> chain;
  for (const QSslCertificate& certificate : error.certificateChain())
    chain.push_back(certificate.toDer().toStdString());
  QWebEngineCertificateError answer = error;
  if (error.isOverridable() &&
      platform::ChainLeadsToCa(chain, error.url().host().toStdString(), trustedCaPem_)) {
    answer.acceptCertificate();
    return;
  }
  answer.rejectCertificate();
  PostToEventThread([this, address = error.url().toString(QUrl::FullyEncoded),
                     description = error.description()] {
    browser::CertificateErrorHandler handler;
    {
      std::lock_guard lock(handlersLock_);
      handler = certificateErrorHandler_;
    }
    if (handler) handler(FromQString(address), FromQString(description));
  });
}

void WebBrowser::ReportAddress(const QUrl& address) {
  browser::AddressHandler handler;
  {
    std::lock_guard lock(handlersLock_);
    handler = addressHandler_;
  }
  if (handler) handler(0, FromQString(address.toString(QUrl::FullyEncoded)));
}

void WebBrowser::ReportResponse(const QString& address, const QString& method,
                                const QString& headers, const QString& base64Body) {
  PostToEventThread([this, address, method, headers, base64Body] {
    browser::ResponseHandler handler;
    {
      std::lock_guard lock(handlersLock_);
      handler = responseHandler_;
    }
    // Base64 is plain ASCII: the same bytes in every code page.
    if (handler) {
      handler(0, FromQString(address), FromQString(method), FromQString(headers),
              base64Body.toStdString());
    }
  });
}

void WebBrowser::Navigate(const std::string& address) {
  const QUrl url(ToQString(address));
  bool loading = false;
  bool newDocument = false;
  int loadsBefore = 0;
  QUrl left;
  RunOnGuiThread([&] {
    if (!view_) return;
    loading = true;
    left = view_->url();
    newDocument = !KeepsDocument(left, url);
    // Sent before the load, so it reaches the old document before anything asked after it.
    if (newDocument) page_->runJavaScript(kSupersedeDocument, kElementWorld);
    scripts_.AbandonAll();
    loadsBefore = finishedLoads_;
    view_->load(url);
  });
  // The GUI thread must not wait for the network; its callers read empty results until then.
  if (!loading || qtbridge::OnGuiThread()) return;
  if (newDocument) {
    WaitForNewDocument(loadsBefore);
  } else {
    WaitForRouteChange(left);
  }
}

void WebBrowser::WaitForRouteChange(const QUrl& left) {
  const QString leftAddress = left.toString(QUrl::FullyEncoded);
  const auto deadline = std::chrono::steady_clock::now() + kNavigationLimit;
  for (;;) {
    const QVariant shown =
        EvaluateScript(page_, QStringLiteral("location.href"), kElementWorld, scripts_);
    if (shown.isValid() && QUrl(shown.toString()).toString(QUrl::FullyEncoded) != leftAddress)
      return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(kNavigationPoll);
  }
}

void WebBrowser::WaitForNewDocument(int loadsBefore) {
  const auto deadline = std::chrono::steady_clock::now() + kNavigationLimit;
  for (;;) {
    const QVariant current = EvaluateScript(page_, kDocumentIsReady, kElementWorld, scripts_);
    if (current.toBool()) return;
    // A failed load may leave a page that runs no scripts.
    if (!current.isValid() && finishedLoads_ != loadsBefore) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(kNavigationPoll);
  }
}

QVariant WebBrowser::OnElement(const std::string& selector, int index, const QString& operation,
                               const QString& argument) {
  // Below 1 the index is taken as absent: the first match.
  const QString script = QStringLiteral(
                             "(function (selector, index, argument) {"
                             "  if (window.__kitSuperseded) return null;"
                             "  var element;"
                             "  try { element = document.querySelectorAll(selector)[index - 1]; }"
                             "  catch (e) { return null; }"
                             "  if (!element) return null;"
                             "  %1"
                             "})(%2, %3, %4)")
                             .arg(operation, ScriptLiteral(ToQString(selector)),
                                  QString::number(index < 1 ? 1 : index), ScriptLiteral(argument));
  return EvaluateScript(page_, script, kElementWorld, scripts_);
}

std::string WebBrowser::ElementText(const std::string& selector, int index) {
  const QVariant text =
      OnElement(selector, index,
                QStringLiteral("return typeof element.innerText === 'string' ? element.innerText"
                               " : element.textContent;"));
  return FromQString(text.toString());
}

std::string WebBrowser::ElementAttribute(const std::string& selector, const std::string& attribute,
                                         int index) {
  const QVariant value =
      OnElement(selector, index, QStringLiteral("return element.getAttribute(argument);"),
                ToQString(attribute));
  return FromQString(value.toString());
}

void WebBrowser::ClickElement(const std::string& selector, int index) {
  OnElement(selector, index,
            QStringLiteral("if (typeof element.click === 'function') element.click();"
                           "else element.dispatchEvent(new MouseEvent('click',"
                           " { bubbles: true, cancelable: true }));"
                           "return true;"));
}

int WebBrowser::CountElements(const std::string& selector) {
  const QString script =
      QStringLiteral(
          "(function (selector) {"
          "  if (window.__kitSuperseded) return 0;"
          "  try { return document.querySelectorAll(selector).length; } catch (e) { return 0; }"
          "})(%1)")
          .arg(ScriptLiteral(ToQString(selector)));
  return EvaluateScript(page_, script, kElementWorld, scripts_).toInt();
}

browser::VideoState WebBrowser::VideoNear(const std::string& selector, int index) {
  const QVariantMap found =
      OnElement(
          selector, index,
          QStringLiteral("for (var node = element; node; node = node.parentElement) {"
                         "  var video = node.nodeName === 'VIDEO' ? node"
                         "                                        : node.querySelector('video');"
                         "  if (video) return { position: video.currentTime,"
                         "    source: video.currentSrc || video.getAttribute('src') || '',"
                         "    paused: video.paused, ended: video.ended,"
                         "    error: video.error ? video.error.code : 0,"
                         "    covered: coveredOutside(video, node) };"
                         "}"
                         "return null;"
                         // What the page shows at the video's centre, once that is on screen.
                         "function coveredOutside(video, player) {"
                         "  function centre() {"
                         "    var box = video.getBoundingClientRect();"
                         "    return { x: box.left + box.width / 2, y: box.top + box.height / 2,"
                         "             empty: box.width === 0 || box.height === 0 };"
                         "  }"
                         "  var at = centre();"
                         "  if (at.empty) return false;"
                         "  if (at.x < 0 || at.y < 0 || at.x >= window.innerWidth ||"
                         "      at.y >= window.innerHeight) {"
                         "    video.scrollIntoView({ block: 'center', inline: 'center' });"
                         "    at = centre();"
                         "  }"
                         "  var top = document.elementFromPoint(at.x, at.y);"
                         "  return !!top && !player.contains(top);"
                         "}"))
          .toMap();
  if (found.isEmpty()) return {};
  return {.present = true,
          .hasSource = !found.value(QStringLiteral("source")).toString().isEmpty(),
          .position = found.value(QStringLiteral("position")).toDouble(),
          .paused = found.value(QStringLiteral("paused")).toBool(),
          .ended = found.value(QStringLiteral("ended")).toBool(),
          .error = found.value(QStringLiteral("error")).toInt(),
          .covered = found.value(QStringLiteral("covered")).toBool()};
}

browser::PageIdentity WebBrowser::Identity() {
  const QVariantMap found = EvaluateScript(page_, kReadIdentity, kElementWorld, scripts_).toMap();
  const QString token = found.value(QStringLiteral("token")).toString();
  if (token.isEmpty()) return {};
  std::lock_guard lock(identityLock_);
  auto seen = std::find_if(seenDocuments_.begin(), seenDocuments_.end(),
                           [&](const auto& document) { return document.first == token; });
  if (seen == seenDocuments_.end()) {
    seenDocuments_.emplace_back(token, ++documentsSeen_);
    if (seenDocuments_.size() > kRememberedDocuments) seenDocuments_.pop_front();
    seen = std::prev(seenDocuments_.end());
  }
  return {.document = seen->second,
          .changes = found.value(QStringLiteral("changes")).toULongLong()};
}

std::string WebBrowser::CurrentAddress() {
  QUrl address;
  RunOnGuiThread([&] {
    if (view_) address = view_->url();
  });
  return FromQString(address.toString(QUrl::FullyEncoded));
}

void WebBrowser::SetZoomFactor(double factor) {
  RunOnGuiThread([&] {
    if (view_) view_->setZoomFactor(factor);
  });
}

void WebBrowser::WatchVideos(bool enable, bool mute) {
  const QString script =
      QStringLiteral(
          "if (typeof window.__kitHooks === 'function')"
          "  window.__kitHooks(%1, 'watchVideos', [%2, %3]);")
          .arg(ScriptLiteral(secret_), enable ? QStringLiteral("true") : QStringLiteral("false"),
               mute ? QStringLiteral("true") : QStringLiteral("false"));
  EvaluateScript(page_, script, kHookWorld, scripts_);
}

void WebBrowser::SetAddressHandler(browser::AddressHandler handler) {
  std::lock_guard lock(handlersLock_);
  addressHandler_ = std::move(handler);
}

void WebBrowser::SetResponseHandler(browser::ResponseHandler handler) {
  std::lock_guard lock(handlersLock_);
  responseHandler_ = std::move(handler);
}

void WebBrowser::SetCertificateErrorHandler(browser::CertificateErrorHandler handler) {
  std::lock_guard lock(handlersLock_);
  certificateErrorHandler_ = std::move(handler);
}

}  // namespace browserkit
