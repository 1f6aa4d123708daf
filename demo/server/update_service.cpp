/*
 * Answers version queries with a text of two marked sections and serves two files from disk.
 * InstallUpdateRoutes registers the handlers, which build the answer or read the file anew for
 * each request. They hold their own copies of the options and paths, so the caller's options need
 * not outlive the call.
 */
#include "server/update_service.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <sstream>
#include "platform/utf8_literal.h"

namespace autostudy::demo {

// The header's extern declaration gives this const array external linkage; without it the name
// would be local to this source file.
const char kProductTitle[] =
    "Quillora\xe5\x85\xa8\xe8\x87\xaa\xe5\x8a\xa8\xe5\xad\xa6\xe4\xb9\xa0"
    "\xe5\xb7\xa5\xe5\x85\xb7";  // Quillora全自动学习工具

namespace {

using platform::Utf8;

std::string Section(const std::string& title, const QJsonObject& members, bool quoteEntities) {
  // Compact JSON escapes line breaks inside strings, so a section stays on one line even when its
  // content has several.
  std::string json = QJsonDocument(members).toJson(QJsonDocument::Compact).toStdString();
  if (quoteEntities) {
    std::string quoted;
    // Turns {"a":1} into {&quot;a&quot;:1}; no other character is replaced.
    for (char c : json) quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
    json = quoted;
  }
  return "--" + title + Utf8(u8"开始--") + json + "--" + title + Utf8(u8"结束--");
}

// An empty path or a file that cannot be opened gives 404.
void ServeFile(const std::string& path, httplib::Response& response) {
  std::ifstream file(path, std::ios::binary);
  if (path.empty() || !file) {
    response.status = 404;
    return;
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  response.set_content(bytes.str(), "application/octet-stream");
}

}  // namespace

std::string UpdateAnswer(const ServerOptions& options, int updatePort) {
  const std::string base = "https://127.0.0.1:" + std::to_string(updatePort) + "/download/";
  const QJsonObject other{
      {"version", "2.3.0"},
      {"url", QString::fromStdString(base + "other-product")},
      {"content", QString::fromUtf8(u8"演示用的另一产品")},
  };
  const QJsonObject ours{
      {"version", QString::fromStdString(options.offerVersion)},
      {"url", QString::fromStdString(base + "new-program")},
      {"content", QString::fromUtf8(u8"1. 优化课程学习流程\n2. 修复已知问题")},
  };
  // The other product comes first and is never entity-quoted, so a reader has to find its section
  // by title and cannot rely on position.
  return Section(Utf8(u8"演示资料助手"), other, false) + "\r\n" +
         Section(kProductTitle, ours, options.quoteEntities) + "\r\n";
}

void InstallUpdateRoutes(httplib::Server& server, const ServerOptions& options,
                         std::function<int()> port) {
  // The main program asks with GET at the address with the slash, the updater with POST at the
  // one without; both send "type=quilloraauto" as the body.
  auto answer = [options, port](const httplib::Request&, httplib::Response& response) {
    // The port is asked for per request, because it may not be bound yet when the routes are
    // installed.
    response.set_content(UpdateAnswer(options, port()), "text/plain; charset=utf-8");
  };
  server.Get("/klb/updatebytervane/", answer);
  server.Post("/klb/updatebytervane", answer);
  server.Get("/download/new-program",
             [path = options.newProgramPath](const httplib::Request&, httplib::Response& response) {
               ServeFile(path, response);
             });
  server.Get("/download/update.exe",
             [path = options.updaterPath](const httplib::Request&, httplib::Response& response) {
               ServeFile(path, response);
             });
}

}  // namespace autostudy::demo
