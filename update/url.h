// Resolving a URI reference (such as a redirect's Location) against the URL
// it was found at, for the update checker's redirect handling.
#pragma once

#include <string>
#include <string_view>

namespace lumra {

// The target URI of `reference` resolved against the absolute URI `base` by
// the strict algorithm of RFC 3986 (section 5.2): dot segments removed, an
// empty reference naming the base without its fragment, a query-only or
// fragment-only reference keeping the base's path.
std::string resolve_reference(std::string_view base, std::string_view reference);

// True when the URL's scheme is "https" (any case) and it names a host.
bool is_https_url(std::string_view url);

}  // namespace lumra
