#pragma once

// Picks the course lists, ids and answers that the study task needs out of the responses that
// the site's own pages load, and stores them in the context's StudyState.

#include <string>

namespace autostudy {

struct AppContext;

// The browser's response handler: value, request and headers are the kit's and go unused; the
// address decides what is captured, the body is Base64 text.
void OnResourceResponse(AppContext& context, int value, const std::string& address,
                        const std::string& request, const std::string& headers,
                        const std::string& base64Body);

// A response body as the kit delivers it (Base64 of UTF-8 bytes) as a program text (GBK),
// ending at its first zero character. Empty when the body is not Base64.
std::string DecodeResponseBody(const std::string& body);

}  // namespace autostudy
