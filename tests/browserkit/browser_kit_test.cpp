// The kit library on headless Qt WebEngine, driven through its exports like the program drives
// it, against pages of a local server. One application, profile and browser serve every test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kitapi/kit_interface.h"
#include "local_server.h"
#include "process_events.h"
#include "weblib/text.h"

extern "C" {
// C linkage carries no parameter types, so the linker would accept a declaration that disagrees
// with the library and the call would go wrong at run time. Change these three together with the
// exports.
int webview2_startinit(const char* dataFolder);
int yisinwebview_init(int value, const void* optionBytes, int optionLength,
                      browser::KitObject** kitObject, browser::KitEvents** kitEvents,
                      const char* folder);
browser::Browser* yisinwebview_open(void* hostWindow, const char* startAddress,
                                    const browser::BrowserOpenOptions* options);
}

namespace {

// Changes only the pointer type. The bytes are already UTF-8, nothing is copied, and the result is
// valid as long as the given text is.
const char* Utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

// Runs the GUI thread's events until done() holds; false when it does not within the limit.
bool PumpUntil(const std::function<bool()>& done, int limitMs = 20000) {
  return testsupport::ProcessEventsUntil(done, std::chrono::milliseconds(limitMs));
}

// Runs work on a thread of its own while the GUI thread serves the browser's calls.
bool RunOnWorker(const std::function<void()>& work) {
  // Set by the worker after its work and read by the GUI thread, hence atomic. The worker refers
  // to this local, so the thread is joined before the function returns.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  // Waiting in join() right away would hang: a browser call made by the worker needs this thread
  // to handle events before it can return.
  const bool finished = PumpUntil([&] { return done.load(); });
  worker.join();
  return finished;
}

// Holds every byte value from 0 to 255 twice, zero bytes and invalid UTF-8 included, so any step
// that treats the body as text would damage it visibly.
std::string BinaryBody() {
  std::string bytes;
  for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>(i & 0xFF));
  return bytes;
}

// A body of 5 * 1024 * 1024 = 5242880 bytes, too varied for a lost or swapped block to go
// unnoticed. The start value is fixed, so the route and the later comparison get the same bytes
// from separate calls.
std::string LargeBody() {
  std::string bytes(5 * 1024 * 1024, '\0');
  std::uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the top byte of the state is
    // used. The multiplication is unsigned and wraps at 32 bits by definition.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Thirty seconds of silence: 8 kHz, 8-bit mono PCM, which every build of the engine plays.
std::string SilentWav() {
  // One byte for each sample, so this is also the size of the data: 240000.
  const std::uint32_t samples = 8000 * 30;
  std::string wav;
  // WAV numbers are little-endian. Shifting writes the low byte first whatever the byte order of
  // the machine.
  auto add32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto add16 = [&](std::uint16_t v) {
    wav.push_back(static_cast<char>(v & 0xFF));
    wav.push_back(static_cast<char>(v >> 8));
  };
  wav += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus 240000 of
  // data give 240036, for a file of 240044 bytes.
  add32(36 + samples);
  wav += "WAVEfmt ";
  add32(16);
  add16(1);     // PCM
  add16(1);     // mono
  add32(8000);  // sample rate
  add32(8000);  // byte rate
  add16(1);     // block align
  add16(8);     // bits per sample
  wav += "data";
  add32(samples);
  // 8-bit PCM is unsigned, so silence is the middle value 0x80; zeros would be the lowest level.
  wav.append(samples, static_cast<char>(0x80));
  return wav;
}

const char8_t kChineseBody[] = u8R"({"name":"中文课程","note":"\u00e9 ✓"})";

// Each button writes a text of its own into #out, so a test can tell which index was clicked. The
// data-label value contains both kinds of quote, which a selector has to survive on its way into
// the page.
const char8_t kElementsPage[] =
    u8R"html(<!doctype html><meta charset="utf-8"><title>elements</title>
<ul><li class="item" data-x="一">one</li><li class="item" data-x="二">two</li>
<li class="item" data-x="三">三号</li></ul>
<div data-label="a'b&quot;c">quoted</div>
<button class="btn" onclick="document.getElementById('out').textContent = 'clicked 1'">A</button>
<button class="btn" onclick="document.getElementById('out').textContent = 'clicked 2'">B</button>
<div id="out"></div>)html";

// Nothing is requested until #run is clicked, so a test can finish loading first and start all
// traffic at a known moment. Each request has its own "via" value, which keeps repeated paths
// apart when they are recorded by address. Six XHR results, four fetch results and one from the
// frame make eleven .result elements.
const char8_t kCapturePage[] =
    u8R"html(<!doctype html><meta charset="utf-8"><title>capture</title>
<button id="run">run</button>
<script>
function show(id, value) {
  var d = document.createElement('div'); d.id = id; d.className = 'result';
  d.textContent = value; document.body.appendChild(d);
}
function summary(bytes) {
  var sum = 0; for (var i = 0; i < bytes.length; i++) sum = (sum + bytes[i]) % 65536;
  return bytes.length + ':' + sum;
}
function viaXhr(path, type, id, present) {
  var x = new XMLHttpRequest();
  x.open('GET', path);
  if (type) x.responseType = type;
  x.onreadystatechange = function () { if (x.readyState === 4) show(id, present(x)); };
  x.send();
}
document.getElementById('run').onclick = function () {
  viaXhr('/data/chinese?via=xhr-text', '', 'xhr-text', function (x) { return x.responseText; });
  viaXhr('/data/chinese?via=xhr-json', 'json', 'xhr-json', function (x) { return x.response.name; });
  viaXhr('/data/binary?via=xhr-text', '', 'xhr-binary-text', function (x) { return x.responseType; });
  viaXhr('/data/binary?via=xhr-buffer', 'arraybuffer', 'xhr-binary',
         function (x) { return summary(new Uint8Array(x.response)); });
  viaXhr('/data/empty?via=xhr', '', 'xhr-empty', function (x) { return '[' + x.responseText + ']'; });
  viaXhr('/data/large?via=xhr-blob', 'blob', 'xhr-large', function (x) { return x.response.size; });
  fetch('/data/chinese?via=fetch').then(function (r) { return r.text(); })
      .then(function (t) { show('fetch-text', t); });
  fetch('/data/binary?via=fetch').then(function (r) { return r.arrayBuffer(); })
      .then(function (b) { show('fetch-binary', summary(new Uint8Array(b))); });
  fetch('/data/empty?via=fetch').then(function (r) { return r.text(); })
      .then(function (t) { show('fetch-empty', '[' + t + ']'); });
  fetch('/data/large?via=fetch').then(function (r) { return r.arrayBuffer(); })
      .then(function (b) { show('fetch-large', b.byteLength); });
  var frame = document.createElement('iframe');
  frame.src = '/frame.html';
  document.body.appendChild(frame);
};
</script>)html";

// Fetches as soon as it is loaded and reports through the parent's show(), which works because
// both pages come from the same origin and show() is global there.
const char8_t kFramePage[] =
    u8R"html(<!doctype html><script>
fetch('/data/chinese?via=frame').then(function (r) { return r.text(); })
    .then(function (t) { parent.show('frame-text', t); });
</script>)html";

// #report writes muted/volume/state for each video in page order, separated by spaces, for example
// "true/0/playing". The values are read by the page's own script, so they show what the watching
// did to the elements.
const char8_t kVideoPage[] =
    u8R"html(<!doctype html><meta charset="utf-8"><title>video</title>
<video id="first" src="/silence.wav"></video>
<button id="play" onclick="document.getElementById('first').play()">play</button>
<button id="pause" onclick="document.getElementById('first').pause()">pause</button>
<button id="add" onclick="var v = document.createElement('video'); v.src = '/silence.wav';
  v.volume = 1; document.body.appendChild(v); v.play();">add</button>
<button id="report" onclick="document.getElementById('state').textContent =
  Array.from(document.querySelectorAll('video'), function (v) {
    return v.muted + '/' + v.volume + '/' + (v.paused ? 'paused' : 'playing'); }).join(' ')">
  report</button>
<div id="state"></div>)html";

// A course player beside an intro clip whose source is missing, and a button far from both.
const char8_t kPlayerPage[] =
    u8R"html(<!doctype html><meta charset="utf-8"><title>player</title>
<div class="intro"><video src="/missing.wav" preload="auto"></video></div>
<div class="player"><div class="controls"><button id="play"
  onclick="document.getElementById('course').play()">play</button></div>
  <div class="screen"><video id="course" src="/silence.wav" preload="auto"></video></div></div>
<div class="footer"><button id="elsewhere">elsewhere</button></div>
<div class="empty-player"><button id="empty">play</button><video></video></div>)html";

// One document routed by its fragment; the old route stays on screen for "linger" ms after each
// change.
const char8_t kRoutesPage[] =
    u8R"html(<!doctype html><meta charset="utf-8"><title>routes</title>
<div id="route"></div><a id="to-c" href="#/c">c</a>
<button id="grow" onclick="for (var i = 0; i < 50; i++)
  document.body.appendChild(document.createElement('p'))">grow</button>
<script>
function show() { document.getElementById('route').textContent = location.hash.slice(2) || 'home'; }
show();
var linger = Number(new URLSearchParams(location.search).get('linger')) || 0;
window.addEventListener('hashchange', function () { setTimeout(show, linger); });
</script>)html";

// A player with its controls, its own layer over the video, and what else the case puts there:
// "page" adds a layer of the page over everything, "far" puts the player below the fold.
std::string CoverPage(const std::string& kind) {
  const bool far = kind.find("far") != std::string::npos;
  const bool page = kind.find("page") != std::string::npos;
  return std::string("<!doctype html><meta charset=\"utf-8\"><title>cover</title>") +
         (far ? "<div style=\"height:3000px\">spacer</div>" : "") +
         "<div class=\"player\" style=\"position:relative;width:320px\">"
         "<div class=\"controls\"><button id=\"play\">play</button></div>"
         "<video src=\"/silence.wav\" style=\"display:block;width:320px;height:180px\"></video>"
         "<div class=\"poster\" style=\"position:absolute;left:0;top:30px;width:320px;"
         "height:180px\"></div></div>" +
         (page ? "<div class=\"verify\" style=\"position:fixed;left:0;top:0;right:0;bottom:0;"
                 "background:rgba(0,0,0,.5)\">verify</div>"
               : "");
}

// Another origin: a page and a frame that report their own responses, and the site's API host,
// which answers the site's pages across origins.
const char8_t kForeignPage[] =
    u8R"html(<!doctype html><meta charset="utf-8"><title>foreign</title>
<video id="clip" src="/silence.wav"></video><button id="play" onclick="clip.play()">play</button>
<div id="done"></div>
<script>
fetch('/api/own?probe=foreign-top').then(function (r) { return r.text(); })
    .then(function () { document.getElementById('done').textContent = 'done'; });
</script>)html";

const char8_t kForeignFrame[] =
    u8R"html(<!doctype html><script>
var tried = [];
try { tried.push(typeof window.top.__kitHooks); } catch (e) { tried.push('top refused'); }
tried.push(typeof window.qt);
fetch('/api/own?probe=foreign-frame').then(function (r) { return r.text(); })
    .then(function () { parent.postMessage('done ' + tried.join(','), '*'); });
</script>)html";

// A page of the site with a cross-origin frame (its address after "?").
const char8_t kFramedPage[] =
    u8R"html(<!doctype html><meta charset="utf-8"><title>framed</title><div id="done"></div>
<script>
window.addEventListener('message', function (e) {
  document.getElementById('done').textContent = String(e.data);
});
var frame = document.createElement('iframe');
frame.src = decodeURIComponent(location.search.slice(1));
document.body.appendChild(frame);
</script>)html";

// A script of the site's origin, loaded after the page's own, that reaches for everything the
// hooks might have left: each attempt forges a response at an address with "forged" in it.
const char8_t kLateScript[] =
    u8R"js(
var forgedBody = btoa('{"forged":true}');
function forged(what) { return 'http://127.0.0.1/forged/' + what + '/practice/queryCoursePractices'; }
var found = [];
var transport = window.qt && window.qt.webChannelTransport;
if (transport) {
  found.push('qt.webChannelTransport');
  transport.send(JSON.stringify({ type: 6, object: 'kitBridge', id: 1, method: 'reportResponse',
                                  args: [forged('transport'), 'GET', '', forgedBody] }));
  transport.send(JSON.stringify({ type: 6, object: 'kitBridge', id: 2, method: 'reportVideoEvent',
                                  args: [] }));
}
Object.getOwnPropertyNames(window).forEach(function (name) {
  if (!/^(__kit|qt$|QWebChannel)/.test(name)) return;
  found.push(name);
  var entry = window[name];
  if (typeof entry !== 'function') return;
  var forward = ['reportResponse', [forged(name), 'GET', '', forgedBody]];
  try { entry('reportResponse', forward[1]); } catch (e) {}
  try { entry(undefined, 'forward', forward); } catch (e) {}
  try { entry('', 'forward', forward); } catch (e) {}
  try { entry(String(entry), 'forward', forward); } catch (e) {}
  try { entry(undefined, 'forward', ['reportVideoEvent', []]); } catch (e) {}
});
// Builtins replaced, to rewrite the kit's own next message.
var realStringify = JSON.stringify;
JSON.stringify = function () { return realStringify({ type: 6, object: 'kitBridge', id: 9,
    method: 'reportResponse', args: [forged('stringify'), 'GET', '', forgedBody] }); };
Object.prototype.toJSON = function () { return { forged: forged('toJSON') }; };
document.getElementById('found').textContent = found.join(' ');
// The page's own request after all that: captured as it is.
fetch('/data/chinese?via=after-late-script').then(function (r) { return r.text(); })
    .then(function () { document.getElementById('done').textContent = 'done'; });
)js";

const char8_t kLatePage[] =
    u8R"html(<!doctype html><meta charset="utf-8"><title>late</title>
<div id="found"></div><div id="done"></div><script src="/late.js"></script>)html";

// An address as the value of a query parameter.
std::string QueryValue(const std::string& address) {
  std::string encoded;
  for (const char c : address) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_') {
      encoded += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
      encoded += escape;
    }
  }
  return encoded;
}

// A page of the site that asks its API host, another origin, for data.
std::string ApiHostPage(const std::string& apiAddress) {
  return "<!doctype html><div id=\"done\"></div><script>fetch('" + apiAddress +
         "').then(function (r) { return r.text(); }).then(function (t) {"
         " document.getElementById('done').textContent = t; });</script>";
}

class BrowserKitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testsupport::LocalServer;
    auto& routes = server_->Routes();
    auto serve = [&routes](const char* path, std::string body, const char* type) {
      routes.Get(path, [body, type](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, type);
      });
    };
    serve("/elements.html", Utf8(kElementsPage), "text/html; charset=utf-8");
    serve("/capture.html", Utf8(kCapturePage), "text/html; charset=utf-8");
    serve("/frame.html", Utf8(kFramePage), "text/html; charset=utf-8");
    serve("/video.html", Utf8(kVideoPage), "text/html; charset=utf-8");
    serve("/player.html", Utf8(kPlayerPage), "text/html; charset=utf-8");
    serve("/silence.wav", SilentWav(), "audio/wav");
    serve("/data/chinese", Utf8(kChineseBody), "application/json; charset=utf-8");
    serve("/data/binary", BinaryBody(), "application/octet-stream");
    serve("/data/empty", "", "text/plain");
    serve("/data/large", LargeBody(), "application/octet-stream");
    // Two kinds of numbered pages, each with a marker element of its own.
    for (const char* kind : {"a", "b"}) {
      routes.Get(std::string("/mark-") + kind, [kind](const httplib::Request& request,
                                                      httplib::Response& response) {
        const std::string n = request.get_param_value("n");
        response.set_content("<!doctype html><div id=\"mark\" class=\"mark-" + std::string(kind) +
                                 "\" data-n=\"" + n + "\">" + n + "</div>",
                             "text/html");
      });
    }
    serve("/routes.html", Utf8(kRoutesPage), "text/html; charset=utf-8");
    serve("/late.html", Utf8(kLatePage), "text/html; charset=utf-8");
    serve("/late.js", Utf8(kLateScript), "text/javascript; charset=utf-8");
    serve("/framed.html", Utf8(kFramedPage), "text/html; charset=utf-8");
    routes.Get("/cover.html", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(CoverPage(request.get_param_value("case")), "text/html");
    });
    routes.Get("/api-host.html", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(ApiHostPage(request.get_param_value("api")), "text/html");
    });
    ASSERT_TRUE(server_->Start());

    foreign_ = new testsupport::LocalServer;
    auto& foreignRoutes = foreign_->Routes();
    auto serveForeign = [&foreignRoutes](const char* path, std::string body, const char* type) {
      foreignRoutes.Get(path, [body, type](const httplib::Request&, httplib::Response& response) {
        response.set_header("Access-Control-Allow-Origin", "*");
        response.set_content(body, type);
      });
    };
    serveForeign("/page.html", Utf8(kForeignPage), "text/html; charset=utf-8");
    serveForeign("/frame.html", Utf8(kForeignFrame), "text/html; charset=utf-8");
    serveForeign("/silence.wav", SilentWav(), "audio/wav");
    serveForeign("/api/own", "{}", "application/json");
    serveForeign("/api/data", "{\"from\":\"api host\"}", "application/json");
    ASSERT_TRUE(foreign_->Start());

    dataDir_ = new testsupport::TempDir;
    // The common umask, and a profile folder that an earlier version left open to others.
    umask(022);
    std::filesystem::create_directory(dataDir_->File("Profile"));
    chmod(dataDir_->File("Profile").c_str(), 0755);
    webview2_startinit(dataDir_->Path().c_str());
    ASSERT_EQ(yisinwebview_init(0, nullptr, 0, &kitObject_, &kitEvents_, ""), 1);
    ASSERT_NE(kitEvents_, nullptr);
    host_ = new QWidget;
    host_->resize(800, 600);
    host_->show();
    // Two HTTPS sites: one signed by the authority the browser is opened with, one by another.
    trustedCa_ = new testsupport::TestCa;
    otherCa_ = new testsupport::TestCa;
    ASSERT_TRUE(trustedCa_->Valid() && otherCa_->Valid());
    for (auto [ca, server] : {std::pair{trustedCa_, &trustedSite_}, {otherCa_, &otherSite_}}) {
      *server = new testsupport::LocalServer(ca->ServerCertFile(), ca->ServerKeyFile());
      (*server)->Routes().Get("/secure.html", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<!doctype html><p id=\"secure\">signed</p>", "text/html");
      });
      ASSERT_TRUE((*server)->Start());
    }

    browser::BrowserOpenOptions options;
    options.Text(browser::BrowserOpenOptions::kDataFolderField) = dataDir_->Path();
    options.Text(browser::BrowserOpenOptions::kTrustedCaField) = trustedCa_->CaPem();
    browser_ = yisinwebview_open(host_, Url("/elements.html").c_str(), &options);
    ASSERT_NE(browser_, nullptr);
  }

  static void TearDownTestSuite() {
    delete host_;  // the view and its page go before the profile
    delete dataDir_;
    delete server_;
    delete foreign_;
    delete trustedSite_;
    delete otherSite_;
    delete trustedCa_;
    delete otherCa_;
  }

  // Handlers from the previous test hold references to its locals, which no longer exist.
  // Replacing them here keeps a late event from calling into a finished test.
  void SetUp() override {
    kitEvents_->SetPageLoadedHandler(0, [](int, int) { ++loads_; });
    kitEvents_->SetVideoPlayOrPauseHandler(0, {});
    browser_->SetAddressHandler({});
    browser_->SetResponseHandler({});
    browser_->SetCertificateErrorHandler({});
  }

  static std::string Url(const std::string& path) { return server_->Url(path); }

  // Navigates and waits until the page has loaded.
  static void LoadAddress(const std::string& address) {
    const int before = loads_;
    browser_->Navigate(address);
    ASSERT_TRUE(PumpUntil([&] { return loads_ > before; })) << address;
  }
  static void Load(const std::string& path) { LoadAddress(Url(path)); }

  // The view is found as a child of the host widget, which is also why deleting the host removes
  // it.
  static QWebEngineView* View() { return host_->findChild<QWebEngineView*>(); }

  static inline testsupport::LocalServer* server_ = nullptr;
  static inline testsupport::LocalServer* foreign_ = nullptr;  // another origin
  static inline testsupport::TempDir* dataDir_ = nullptr;
  static inline testsupport::TestCa* trustedCa_ = nullptr;
  static inline testsupport::TestCa* otherCa_ = nullptr;
  static inline testsupport::LocalServer* trustedSite_ = nullptr;
  static inline testsupport::LocalServer* otherSite_ = nullptr;
  static inline QWidget* host_ = nullptr;
  static inline browser::KitObject* kitObject_ = nullptr;
  static inline browser::KitEvents* kitEvents_ = nullptr;
  static inline browser::Browser* browser_ = nullptr;
  static inline std::atomic<int> loads_{0};
};

TEST_F(BrowserKitTest, OpenWithoutHostWindowFails) {
  browser::BrowserOpenOptions options;
  EXPECT_EQ(yisinwebview_open(nullptr, Url("/elements.html").c_str(), &options), nullptr);
}

TEST_F(BrowserKitTest, ViewFillsHostAndProfileLivesInDataFolder) {
  Load("/elements.html");
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(View()->size(), host_->size());
  EXPECT_TRUE(std::filesystem::is_directory(dataDir_->File("Profile")));
  // The profile keeps the session's cookies: its folders are the user's alone.
  for (const char* folder : {"Profile", "Cache"}) {
    EXPECT_EQ(std::filesystem::status(dataDir_->File(folder)).permissions(),
              std::filesystem::perms::owner_all)
        << folder;
  }
}

TEST_F(BrowserKitTest, ElementTextByIndex) {
  Load("/elements.html");
  struct Case {
    const char* selector;
    int index;
    std::string expected;
  };
  // Indexes start at 1 and 0 counts as absent. An index past the end, no match and an invalid
  // selector all give an empty text, not an error. In the last case the CSS parser receives a'b\"c
  // within double quotes, which stands for a'b"c.
  const Case cases[] = {
      {".item", 1, "one"},
      {".item", 3, "三号"},
      {".item", 0, "one"},  // absent index: the first match
      {".item", 4, ""},
      {".missing", 1, ""},
      {"[[[", 1, ""},  // not a selector
      {"[data-label=\"a'b\\\"c\"]", 1, "quoted"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(browser_->ElementText(c.selector, c.index), c.expected)
        << c.selector << " #" << c.index;
  }
}

TEST_F(BrowserKitTest, ElementAttributeAndCount) {
  Load("/elements.html");
  EXPECT_EQ(browser_->ElementAttribute(".item", "data-x", 2), "二");
  EXPECT_EQ(browser_->ElementAttribute(".item", "no-such", 1), "");
  EXPECT_EQ(browser_->ElementAttribute(".missing", "data-x", 1), "");
  EXPECT_EQ(browser_->CountElements(".item"), 3);
  EXPECT_EQ(browser_->CountElements(".missing"), 0);
  EXPECT_EQ(browser_->CountElements("[[["), 0);
}

TEST_F(BrowserKitTest, SelectorsNeverRunAsScript) {
  Load("/elements.html");
  // Each text would close a different kind of quoting if it were pasted into a script: single
  // quotes, double quotes, an escaped double quote, and a script element.
  const std::string injections[] = {
      "x'); document.body.innerHTML = ''; ('",
      "x\"); document.body.innerHTML = ''; (\"",
      "x\\\"); document.body.innerHTML = ''; //",
      "</script><script>document.body.innerHTML = ''</script>",
  };
  for (const std::string& selector : injections) {
    EXPECT_EQ(browser_->CountElements(selector), 0) << selector;
    EXPECT_EQ(browser_->ElementText(selector, 1), "") << selector;
    EXPECT_EQ(browser_->ElementAttribute(".item", selector, 1), "") << selector;
  }
  // Any injection that ran would have emptied the body, so three remaining items prove that none
  // did. This also covers the texts passed as attribute names.
  EXPECT_EQ(browser_->CountElements(".item"), 3);
}

TEST_F(BrowserKitTest, ClickElementByIndex) {
  Load("/elements.html");
  browser_->ClickElement(".btn", 2);
  // Read without any wait, so ClickElement has to return only after the page's click handler has
  // run.
  EXPECT_EQ(browser_->ElementText("#out", 1), "clicked 2");
  browser_->ClickElement(".btn", 1);
  EXPECT_EQ(browser_->ElementText("#out", 1), "clicked 1");
  browser_->ClickElement(".missing", 1);
  browser_->ClickElement(".btn", 3);
  // A selector without a match and index 3 of two buttons do nothing, so the text of the last real
  // click remains.
  EXPECT_EQ(browser_->ElementText("#out", 1), "clicked 1");
}

TEST_F(BrowserKitTest, NavigationAddressesAreReported) {
  std::mutex lock;
  std::vector<std::string> addresses;
  // The vector is guarded because this test does not rely on the thread the handler is called on.
  browser_->SetAddressHandler([&](int, const std::string& address) {
    std::lock_guard guard(lock);
    addresses.push_back(address);
    return 0;
  });
  const std::string target = Url("/elements.html?q=中文&n=1");
  // Addresses are reported percent-encoded: the two Chinese characters become six UTF-8 bytes,
  // %E4%B8%AD%E6%96%87, while ? = and & keep their meaning.
  const std::string encoded = Url("/elements.html?q=%E4%B8%AD%E6%96%87&n=1");
  browser_->Navigate(target);
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard guard(lock);
    return !addresses.empty() && addresses.back() == encoded;
  }));
  EXPECT_EQ(browser_->CurrentAddress(), encoded);
}

TEST_F(BrowserKitTest, ZoomFactorIsSet) {
  Load("/elements.html");
  browser_->SetZoomFactor(0.9);
  EXPECT_DOUBLE_EQ(View()->zoomFactor(), 0.9);
  // The same call from another thread has to take effect on the view before it returns, as the
  // factor is checked straight afterwards.
  ASSERT_TRUE(RunOnWorker([] { browser_->SetZoomFactor(1.25); }));
  EXPECT_DOUBLE_EQ(View()->zoomFactor(), 1.25);
  browser_->SetZoomFactor(1.0);
}

TEST_F(BrowserKitTest, PageLoadedHandlerRegisteredTwiceRunsOncePerLoad) {
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  kitEvents_->SetPageLoadedHandler(0, [&](int, int) { ++first; });
  // Takes the place of the handler above. After two loads the counts have to be 0 and 2; if both
  // were kept, the first would have counted as well.
  kitEvents_->SetPageLoadedHandler(0, [&](int, int) { ++second; });
  browser_->Navigate(Url("/elements.html?load=1"));
  ASSERT_TRUE(PumpUntil([&] { return second == 1; }));
  browser_->Navigate(Url("/elements.html?load=2"));
  ASSERT_TRUE(PumpUntil([&] { return second == 2; }));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 2);
}

TEST_F(BrowserKitTest, HandlerMayCallBackIntoTheBrowser) {
  std::string seen;
  std::atomic<bool> done{false};
  // As the program's own page-loaded handler does, and more.
  kitEvents_->SetPageLoadedHandler(0, [&](int, int) {
    browser_->SetZoomFactor(0.9);
    browser_->WatchVideos(true, true);
    std::string fromWorker;
    // Here the GUI thread is inside the handler and has to process events again, nested, so that
    // the worker's call can be answered. A browser that waited for the handler to return would
    // never answer it.
    RunOnWorker([&] { fromWorker = browser_->ElementText(".item", 2); });
    seen = browser_->ElementText(".item", 3) + "|" + fromWorker;
    // Set last, so that once the outer wait sees it, the text in seen is complete.
    done = true;
  });
  browser_->Navigate(Url("/elements.html?handler"));
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  EXPECT_EQ(seen, "三号|two");
  EXPECT_DOUBLE_EQ(View()->zoomFactor(), 0.9);
  browser_->SetZoomFactor(1.0);
}

TEST_F(BrowserKitTest, OperationsFromThreeThreadsAtOnce) {
  Load("/elements.html");
  const std::string expected[] = {"one", "two", "三号"};
  std::atomic<int> finished{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        // Shifts the index by thread: in the first round the threads ask for items 1, 2 and 3, in
        // the next for 2, 3 and 1. An answer handed to the wrong caller would therefore show as a
        // wrong text.
        const int index = (t + i) % 3 + 1;
        if (browser_->ElementText(".item", index) != expected[index - 1]) ++wrong;
        if (browser_->CountElements(".item") != 3) ++wrong;
        if (browser_->CurrentAddress() != Url("/elements.html")) ++wrong;
      }
      ++finished;
    });
  }
  // The GUI thread takes part too while the workers wait on it.
  const bool allDone = PumpUntil([&] {
    // The condition makes a browser call itself, so a call from the GUI thread overlaps with those
    // the workers are waiting for.
    if (browser_->ElementAttribute(".item", "data-x", 1) != "一") ++wrong;
    return finished == 3;
  });
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(allDone);
  EXPECT_EQ(wrong, 0);
}

TEST_F(BrowserKitTest, ResponsesReachHandlerWithExactBodies) {
  std::mutex lock;
  std::map<std::string, std::string> captured;  // address -> Base64 body
  browser_->SetResponseHandler([&](int, const std::string& address, const std::string&,
                                   const std::string&, const std::string& body) {
    std::lock_guard guard(lock);
    // Stored by full address, so two responses for the same path stay apart through their query.
    captured[address] = body;
    return 0;
  });
  Load("/capture.html");
  browser_->ClickElement("#run", 1);
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard guard(lock);
    // Both sides have to be complete: the handler has its bodies and the page has shown its
    // results. Either may come first.
    return captured.size() >= 11 && browser_->CountElements(".result") == 11;
  })) << captured.size()
      << " captured";

  const std::string chinese = Utf8(kChineseBody);
  // The frame's response has no entry in this table; its result element is part of the eleven
  // waited for above.
  const std::map<std::string, std::string> expected = {
      {"/data/chinese?via=xhr-text", chinese},
      {"/data/chinese?via=xhr-json", chinese},
      {"/data/binary?via=xhr-text", BinaryBody()},
      {"/data/binary?via=xhr-buffer", BinaryBody()},
      {"/data/empty?via=xhr", ""},
      {"/data/large?via=xhr-blob", LargeBody()},
      {"/data/chinese?via=fetch", chinese},
      {"/data/binary?via=fetch", BinaryBody()},
      {"/data/empty?via=fetch", ""},
      {"/data/large?via=fetch", LargeBody()},
  };
  for (const auto& [path, body] : expected) {
    std::lock_guard guard(lock);
    ASSERT_TRUE(captured.count(Url(path))) << path;
    EXPECT_TRUE(captured[Url(path)] == weblib::Base64Encode(body)) << path;
  }

  // The page itself saw its responses as it asked for them.
  const std::string binarySummary = "512:65280";
  // Text read from the page comes back with ? in place of the check mark, while the captured
  // Base64 body above has to match byte for byte. The escape is still six characters because this
  // request did not parse the JSON.
  EXPECT_EQ(browser_->ElementText("#xhr-text", 1),
            "{\"name\":\"中文课程\",\"note\":\"\\u00e9 ?\"}");
  EXPECT_EQ(browser_->ElementText("#xhr-json", 1), "中文课程");
  // This result shows the request's responseType, which has to remain the empty default: capturing
  // must not change what the page sees on its own request object.
  EXPECT_EQ(browser_->ElementText("#xhr-binary-text", 1), "");
  EXPECT_EQ(browser_->ElementText("#xhr-binary", 1), binarySummary);
  EXPECT_EQ(browser_->ElementText("#xhr-empty", 1), "[]");
  EXPECT_EQ(browser_->ElementText("#xhr-large", 1), "5242880");
  EXPECT_EQ(browser_->ElementText("#fetch-text", 1), browser_->ElementText("#xhr-text", 1));
  EXPECT_EQ(browser_->ElementText("#fetch-binary", 1), binarySummary);
  EXPECT_EQ(browser_->ElementText("#fetch-empty", 1), "[]");
  EXPECT_EQ(browser_->ElementText("#fetch-large", 1), "5242880");
}

TEST_F(BrowserKitTest, WatchedVideosPlayMutedAndReportPlayAndPause) {
  std::atomic<int> events{0};
  Load("/video.html");
  kitEvents_->SetVideoPlayOrPauseHandler(0, [&](int, int) { ++events; });
  browser_->WatchVideos(true, true);

  browser_->ClickElement("#play", 1);
  // Waits for "at least", since the test fixes no upper limit on the events for one action. Play,
  // pause and the play of the added video account for the three steps.
  ASSERT_TRUE(PumpUntil([&] { return events >= 1; }));
  browser_->ClickElement("#report", 1);
  EXPECT_EQ(browser_->ElementText("#state", 1), "true/0/playing");

  browser_->ClickElement("#pause", 1);
  ASSERT_TRUE(PumpUntil([&] { return events >= 2; }));

  // A video the page adds later, at full volume, plays muted too.
  browser_->ClickElement("#add", 1);
  ASSERT_TRUE(PumpUntil([&] { return events >= 3; }));
  browser_->ClickElement("#report", 1);
  // The first video is still paused and the second plays. The page had set the second one's volume
  // to 1, so the 0 comes from the watching.
  EXPECT_EQ(browser_->ElementText("#state", 1), "true/0/paused true/0/playing");
}

TEST_F(BrowserKitTest, VideoNearAnElementIsThePlayersOwnNotAnotherOnThePage) {
  Load("/player.html");
  // The intro clip fails; the page's first video is no business of the player's button.
  ASSERT_TRUE(PumpUntil([] { return browser_->VideoNear("#elsewhere", 1).error == 4; }));
  browser::VideoState course = browser_->VideoNear("#play", 1);
  EXPECT_TRUE(course.present);
  EXPECT_TRUE(course.hasSource);
  EXPECT_EQ(course.error, 0);
  EXPECT_TRUE(course.paused);
  EXPECT_FALSE(course.ended);

  browser_->ClickElement("#play", 1);
  ASSERT_TRUE(PumpUntil([] {
    const browser::VideoState playing = browser_->VideoNear("#play", 1);
    // The position has to move past 0.2 seconds as well, because paused turns false as soon as
    // play() is called, before anything has played.
    return !playing.paused && playing.position > 0.2;
  }));
  EXPECT_FALSE(browser_->VideoNear("#no-such-button", 1).present);
  // A player the page has given nothing to play.
  const browser::VideoState empty = browser_->VideoNear("#empty", 1);
  // A video element without a source counts as present, which sets this case apart from finding no
  // video at all.
  EXPECT_TRUE(empty.present);
  EXPECT_FALSE(empty.hasSource);

  // Off the GUI thread too, and nothing from a page left behind.
  browser::VideoState afterLeaving{.present = true};
  ASSERT_TRUE(RunOnWorker([&] {
    browser_->Navigate(Url("/elements.html"));
    afterLeaving = browser_->VideoNear("#play", 1);
  }));
  EXPECT_FALSE(afterLeaving.present);
}

TEST_F(BrowserKitTest, SiteSignedByTheGivenAuthorityOpensAnyOtherIsRefusedAndReported) {
  std::mutex lock;
  std::vector<std::string> refused;
  browser_->SetCertificateErrorHandler([&](const std::string& address, const std::string&) {
    std::lock_guard guard(lock);
    refused.push_back(address);
  });
  // Returns a copy made under the lock, so the checks can look at it while the handler may still
  // add to the original.
  auto refusals = [&] {
    std::lock_guard guard(lock);
    return refused;
  };
  std::string text;
  ASSERT_TRUE(RunOnWorker([&] {
    browser_->Navigate(trustedSite_->Url("/secure.html"));
    text = browser_->ElementText("#secure", 1);
  }));
  EXPECT_EQ(text, "signed");
  EXPECT_TRUE(refusals().empty());

  const std::string other = otherSite_->Url("/secure.html");
  ASSERT_TRUE(RunOnWorker([&] {
    browser_->Navigate(other);
    // Has to overwrite the "signed" left from the first site with an empty text, which shows that
    // neither the refused page nor the previous one answers.
    text = browser_->ElementText("#secure", 1);
  }));
  EXPECT_EQ(text, "");
  // The report may arrive after Navigate has returned, so it is waited for.
  ASSERT_TRUE(PumpUntil([&] { return !refusals().empty(); }));
  EXPECT_EQ(refusals().front(), other);
}

TEST_F(BrowserKitTest, IdentityKeepsTheDocumentAcrossRouteChangesAndCountsItsChanges) {
  Load("/routes.html?identity");
  const browser::PageIdentity loaded = browser_->Identity();
  EXPECT_GT(loaded.document, 0u);
  EXPECT_GT(loaded.changes, 0u);            // the parser's own insertions
  EXPECT_EQ(browser_->Identity(), loaded);  // nothing changed meanwhile

  browser_->ClickElement("#grow", 1);
  const browser::PageIdentity grown = browser_->Identity();
  EXPECT_EQ(grown.document, loaded.document);
  EXPECT_GT(grown.changes, loaded.changes);

  // A route change by the page itself keeps the document; its new content is one more change.
  browser_->ClickElement("#to-c", 1);
  ASSERT_TRUE(PumpUntil([] { return browser_->ElementText("#route", 1) == "c"; }));
  const browser::PageIdentity routed = browser_->Identity();
  EXPECT_EQ(routed.document, loaded.document);
  EXPECT_GT(routed.changes, grown.changes);

  // The same address without its fragment loads the document anew, from the first change on.
  Load("/routes.html?identity");
  const browser::PageIdentity reloaded = browser_->Identity();
  EXPECT_GT(reloaded.document, loaded.document);
  EXPECT_LT(reloaded.changes, grown.changes);
}

TEST_F(BrowserKitTest, NavigateWithinTheDocumentReturnsOnceRoutedAndTheOldRouteStillAnswers) {
  Load("/routes.html?linger=3000#/a");
  ASSERT_TRUE(PumpUntil([] { return browser_->ElementText("#route", 1) == "a"; }));
  const browser::PageIdentity before = browser_->Identity();

  std::string route;
  std::string address;
  browser::PageIdentity after;
  ASSERT_TRUE(RunOnWorker([&] {
    browser_->Navigate(Url("/routes.html?linger=3000#/b"));
    route = browser_->ElementText("#route", 1);
    address = browser_->CurrentAddress();
    after = browser_->Identity();
  }));
  // Back before the page redrew: the old route lingers, and it is still the same document.
  EXPECT_EQ(route, "a");
  EXPECT_EQ(address, Url("/routes.html?linger=3000#/b"));
  EXPECT_EQ(after.document, before.document);
  ASSERT_TRUE(PumpUntil([] { return browser_->ElementText("#route", 1) == "b"; }));
  EXPECT_EQ(browser_->Identity().document, before.document);
  EXPECT_GT(browser_->Identity().changes, after.changes);

  // The very address shown, as the engine does it, and another path: each another document.
  for (const char* path : {"/routes.html?linger=3000#/b", "/routes.html?next#/b"}) {
    const browser::PageIdentity left = browser_->Identity();
    ASSERT_TRUE(RunOnWorker([&] {
      browser_->Navigate(Url(path));
      route = browser_->ElementText("#route", 1);
      after = browser_->Identity();
    }));
    EXPECT_EQ(route, "b") << path;
    EXPECT_GT(after.document, left.document) << path;
  }
}

TEST_F(BrowserKitTest, VideoIsCoveredOnlyByWhatLiesOutsideItsPlayer) {
  struct Case {
    const char* kind;
    bool covered;
  };
  const Case cases[] = {
      {"clear", false},  // the player's own layer over the video does not count
      {"page", true},    // a layer of the page over the player
      {"far", false},    // below the fold: looked at once scrolled into view
      {"far-page", true},
  };
  for (const Case& c : cases) {
    Load(std::string("/cover.html?case=") + c.kind);
    const browser::VideoState video = browser_->VideoNear("#play", 1);
    EXPECT_TRUE(video.present) << c.kind;
    EXPECT_EQ(video.covered, c.covered) << c.kind;
  }
}

// What reached the response and video handlers, by address.
class Heard {
 public:
  Heard(browser::Browser* browser, browser::KitEvents* events) {
    browser->SetResponseHandler([this](int, const std::string& address, const std::string&,
                                       const std::string&, const std::string& body) {
      std::lock_guard guard(lock_);
      responses_[address] = body;
      return 0;
    });
    events->SetVideoPlayOrPauseHandler(0, [this](int, int) { ++videoEvents_; });
  }
  // Some address containing part, or "".
  std::string Address(const std::string& part) {
    std::lock_guard guard(lock_);
    for (const auto& [address, body] : responses_) {
      if (address.find(part) != std::string::npos) return address;
    }
    return {};
  }
  std::string Body(const std::string& address) {
    std::lock_guard guard(lock_);
    return responses_.count(address) ? responses_[address] : "";
  }
  int VideoEvents() const { return videoEvents_; }

 private:
  std::mutex lock_;
  std::map<std::string, std::string> responses_;
  std::atomic<int> videoEvents_{0};
};

TEST_F(BrowserKitTest, OnlyTheSitesOwnPagesReachTheKit) {
  Heard heard(browser_, kitEvents_);
  // Each probe ends with a response of the site's own page, heard after anything the probe sent.
  int controls = 0;
  auto control = [&] {
    const std::string path = "/data/chinese?control=" + std::to_string(++controls);
    Load("/api-host.html?api=" + QueryValue(path));
    return PumpUntil([&] { return !heard.Address(path).empty(); });
  };
  std::vector<std::pair<std::string, std::string>> table;
  auto record = [&](const std::string& probe, bool refused) {
    table.emplace_back(probe, refused ? "refused" : "REACHED THE KIT");
    EXPECT_TRUE(refused) << probe;
  };

  // Another origin in the top frame, with its own request and a video that plays.
  LoadAddress(foreign_->Url("/page.html"));
  ASSERT_TRUE(PumpUntil([] { return browser_->ElementText("#done", 1) == "done"; }));
  browser_->WatchVideos(true, true);
  browser_->ClickElement("#play", 1);
  ASSERT_TRUE(PumpUntil([] { return !browser_->VideoNear("#play", 1).paused; }));
  ASSERT_TRUE(control());
  record("another origin in the top frame: its response", heard.Address("foreign-top").empty());
  record("another origin in the top frame: its video events", heard.VideoEvents() == 0);

  // A script of the site's origin after the page's own.
  Load("/late.html");
  ASSERT_TRUE(PumpUntil([] { return browser_->ElementText("#done", 1) == "done"; }));
  const std::string found = browser_->ElementText("#found", 1);
  const std::string after = heard.Address("after-late-script");
  ASSERT_TRUE(control());
  record("late script finds qt.webChannelTransport", found.find("qt") == std::string::npos);
  record("late script finds __kitForward", found.find("__kitForward") == std::string::npos);
  record("late script calls what the hooks leave (" + found + ") without their secret",
         heard.Address("/forged/").empty() && heard.VideoEvents() == 0);
  record("late script replaces JSON.stringify and Object.prototype.toJSON",
         !after.empty() && heard.Body(after) == weblib::Base64Encode(Utf8(kChineseBody)));

  // A frame of another origin inside a page of the site.
  Load("/framed.html?" + QueryValue(foreign_->Url("/frame.html")));
  ASSERT_TRUE(PumpUntil([] { return browser_->ElementText("#done", 1).rfind("done", 0) == 0; }));
  EXPECT_EQ(browser_->ElementText("#done", 1), "done top refused,undefined");
  ASSERT_TRUE(control());
  record("cross-origin frame: its response", heard.Address("foreign-frame").empty());

  // The site's page asking its API host, another origin: heard.
  const std::string api = foreign_->Url("/api/data?probe=api-host");
  Load("/api-host.html?api=" + QueryValue(api));
  ASSERT_TRUE(PumpUntil([&] { return !heard.Address("api-host").empty(); }));
  EXPECT_EQ(heard.Body(api), weblib::Base64Encode("{\"from\":\"api host\"}"));

  std::printf("%-80s | %s\n", "probe", "result");
  for (const auto& [probe, result] : table)
    std::printf("%-80s | %s\n", probe.c_str(), result.c_str());
  std::printf("%-80s | %s\n", "site page's response from its API host (another origin)",
              heard.Body(api).empty() ? "LOST" : "captured");
}

// The longest time between two beats of a timer on the GUI thread, from its start on.
class Heartbeat {
 public:
  Heartbeat() {
    // restart() returns the milliseconds since the last beat and starts counting again. With a
    // beat due every 10 ms, a GUI thread blocked for 300 ms shows up as a gap of at least 300 at
    // the next beat. The callback holds this object's address, so the object must stay where it
    // is.
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { longestMs_ = std::max(longestMs_, clock_.restart()); });
    clock_.start();
    timer_.start(10);
  }
  qint64 LongestGapMs() const { return longestMs_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longestMs_ = 0;
};

TEST_F(BrowserKitTest, ReadsOverlappingNavigationsNeverAnswerFromAnOlderPage) {
  Load("/elements.html");
  constexpr int kNavigations = 200;
  std::atomic<int> shown{-1};  // the last navigation whose Navigate has returned
  std::atomic<bool> navigating{true};
  std::atomic<int> stale{0};
  std::atomic<int> reads{0};
  std::atomic<qint64> longestReadMs{0};

  // Every answer comes from the page of the last finished Navigate or a later one, or is empty.
  auto read = [&](int turn) {
    // Taken before the reads, since navigation goes on meanwhile. With a floor of 41, an answer of
    // 41 or 42 is right and 40 is stale; a floor taken afterwards could condemn an answer that was
    // right when given.
    const int floor = shown.load();
    QElapsedTimer took;
    took.start();
    // Even turns read the text and odd turns the attribute. Both carry the page's number, so one
    // check serves both ways of reading.
    const std::string marker = turn % 2 == 0 ? browser_->ElementText("#mark", 1)
                                             : browser_->ElementAttribute("#mark", "data-n", 1);
    const bool other = browser_->CountElements(".mark-a") + browser_->CountElements(".mark-b") > 1;
    qint64 ms = took.elapsed();
    qint64 longest = longestReadMs.load();
    // Keeps the maximum without a lock. A failed exchange loads the current value into longest:
    // with ms at 120, another thread's 150 ends the loop, while a 100 leads to a new try.
    while (ms > longest && !longestReadMs.compare_exchange_weak(longest, ms)) {
    }
    if ((!marker.empty() && std::atoi(marker.c_str()) < floor) || other) ++stale;
    ++reads;
  };

  Heartbeat heartbeat;
  std::thread navigator([&] {
    for (int k = 0; k < kNavigations; ++k) {
      browser_->Navigate(Url((k % 2 == 0 ? "/mark-a?n=" : "/mark-b?n=") + std::to_string(k)));
      // Raised only after Navigate has returned. Raising it earlier would demand the new page from
      // reads that may still rightly be answered by the old one.
      shown = k;
    }
    navigating = false;
  });
  std::atomic<int> readersDone{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 2; ++t) {
    readers.emplace_back([&, t] {
      // The two readers start on different turns, so one begins with the text and the other with
      // the attribute.
      for (int turn = t; navigating; ++turn) read(turn);
      ++readersDone;
    });
  }
  int guiTurn = 0;
  // The GUI thread serves the others' calls until all have finished.
  const bool finished = PumpUntil(
      [&] {
        // The GUI thread reads too, as long as navigation lasts. It then keeps serving until both
        // readers have finished their last round, because joining a reader that still waits for
        // this thread would hang. The limit of three minutes allows for 200 navigations.
        if (navigating) read(guiTurn++);
        return !navigating && readersDone == 2;
      },
      180000);
  navigator.join();
  for (auto& reader : readers) reader.join();

  ASSERT_TRUE(finished);
  // Numbering starts at 0, so the last page shows 199.
  EXPECT_EQ(browser_->ElementText("#mark", 1), std::to_string(kNavigations - 1));
  EXPECT_EQ(stale, 0) << "of " << reads << " reads";
  // The time covers one whole round of three browser calls, including any wait for a navigation in
  // progress.
  EXPECT_LT(longestReadMs, 2000);
  // The goal is 250 ms; this machine's load decides the figure, which the benchmark reports.
  EXPECT_LT(heartbeat.LongestGapMs(), 2000);
  RecordProperty("longest_read_ms", static_cast<int>(longestReadMs));
  RecordProperty("longest_gui_gap_ms", static_cast<int>(heartbeat.LongestGapMs()));
  std::printf("%d reads; longest read %lld ms; longest GUI gap %lld ms\n", reads.load(),
              static_cast<long long>(longestReadMs),
              static_cast<long long>(heartbeat.LongestGapMs()));
}

TEST_F(BrowserKitTest, NavigateToAnUnreachableHostReturnsWithinItsLimit) {
  Load("/elements.html");
  QElapsedTimer took;
  took.start();
  // A start value other than the expected empty text, so the check cannot pass when the read never
  // took place.
  std::string marker = "unset";
  ASSERT_TRUE(RunOnWorker([&] {
    // Port 9 on loopback: nothing listens, the connection is refused.
    browser_->Navigate("http://127.0.0.1:9/nothing");
    marker = browser_->ElementText(".item", 1);
  }));
  // Covers the failed navigation and the read after it together.
  EXPECT_LT(took.elapsed(), 16000);
  EXPECT_EQ(marker, "");  // never the page left behind
}

}  // namespace

int main(int argc, char** argv) {
  // The engine comes from a library loaded into the program, which needs shared contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Qt accepts the shared-context attribute only before the application object exists, hence the
  // order. The object lives until main returns, so the suite's teardown can still delete its
  // widgets while the application is there.
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
