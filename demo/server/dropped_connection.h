#pragma once

// Ending a request's connection without a byte of answer, as when a network or a proxy loses it.

#include <httplib.h>

namespace autostudy::demo {

// Shuts the request's socket down both ways. httplib writes a response's head before any of its
// body, so only the socket itself can end the exchange before an answer; the server's write then
// fails and it closes the connection. False when the socket was not found.
bool DropConnection(const httplib::Request& request);

}  // namespace autostudy::demo
