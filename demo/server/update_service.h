#pragma once

// The update service: the version answer with one marked section per product, and the two
// downloads (the new program and the updater).

#include <functional>
#include <string>

#include "server/server_options.h"

namespace httplib {
class Server;
}

namespace autostudy::demo {

// UTF-8 product title whose section the tool reads.
extern const char kProductTitle[];

// The answer body: another product's section, then the tool's section offering
// options.offerVersion, whose "url" names this service's download/new-program.
std::string UpdateAnswer(const ServerOptions& options, int updatePort);

// port yields the service's port once it is bound.
void InstallUpdateRoutes(httplib::Server& server, const ServerOptions& options,
                         std::function<int()> port);

}  // namespace autostudy::demo
