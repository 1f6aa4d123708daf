#pragma once

// The ways in which real platforms differ from this demo's own habits, each chosen on the
// command line: the scheme, the success code of the JSON answers and the sign-in address.

#include <QJsonValue>
#include <string>

namespace autostudy::demo {

// The "code" member of a success answer: 200, 0, "0000", or no member at all.
enum class SuccessCode { k200, kZero, kZeroText, kNone };

struct SiteConventions {
  bool https = false;  // the site shares the update service's certificate and key
  SuccessCode successCode = SuccessCode::k200;
  std::string signInPath = "/login";

  bool operator==(const SiteConventions&) const = default;
};

// The value of the "code" member of success answers; undefined for SuccessCode::kNone.
QJsonValue SuccessCodeValue(SuccessCode code);

// The script the pages load first: what they need to know of the conventions.
std::string ConventionsScript(const SiteConventions& conventions);

}  // namespace autostudy::demo
