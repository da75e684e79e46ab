/*
 * Splits URI references into scheme, authority, path, query and fragment, and rebuilds a target
 * URI from them by the resolution steps of RFC 3986. A scheme or authority in the reference
 * replaces the base's; otherwise the base's parts are kept and the paths merged. Dot segments are
 * removed before recomposing. is_https_url uses the same splitter to check a URL's scheme and
 * host.
 */
#include "update/url.h"

#include <optional>

namespace lumra {

namespace {

// The five components of a URI reference; an absent one differs from an empty one.
struct UriParts {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

bool is_alpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_scheme_char(char c)
{
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Splits a reference as the regular expression of RFC 3986 appendix B does,
// except that a scheme must start with a letter and hold only scheme bytes.
UriParts split_reference(std::string_view s)
{
    UriParts parts;
    // The scheme's colon must come before any "/", "?" or "#", so "a/b:c" has no scheme. A name
    // that starts with a non-letter or holds other bytes leaves the text to the later steps, so
    // "1x:y" becomes a path.
    std::size_t colon = s.find_first_of(":/?#");
    if (colon != std::string_view::npos && colon > 0 && s[colon] == ':' && is_alpha(s[0])) {
        bool valid = true;
        for (std::size_t i = 1; i < colon; ++i) valid = valid && is_scheme_char(s[i]);
        if (valid) {
            parts.scheme = std::string(s.substr(0, colon));
            s.remove_prefix(colon + 1);
        }
    }
    if (s.substr(0, 2) == "//") {
        std::size_t end = s.find_first_of("/?#", 2);
        if (end == std::string_view::npos) end = s.size();
        parts.authority = std::string(s.substr(2, end - 2));
        s.remove_prefix(end);
    }
    // The fragment is cut off before the query, so "?a#b?c" gives query "a" and fragment "b?c".
    std::size_t hash = s.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
    }
    std::size_t question = s.find('?');
    if (question != std::string_view::npos) {
        parts.query = std::string(s.substr(question + 1));
        s = s.substr(0, question);
    }
    parts.path = std::string(s);
    return parts;
}

// Drops the last segment of `out` and the "/" before it.
void pop_segment(std::string& out)
{
    // With no slash the whole buffer is cleared: "a" becomes "", and "/a/b" becomes "/a".
    std::size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
}

// The "remove_dot_segments" routine of RFC 3986 section 5.2.4.
std::string remove_dot_segments(std::string_view in)
{
    std::string out;
    // Each pass strips one leading dot segment or moves one segment to `out`. For example,
    // "/a/b/../c/./d" appends "/a" and "/b", then "/../" pops "/b", giving "/a/c/d".
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") in.remove_prefix(3);
        else if (in.substr(0, 2) == "./") in.remove_prefix(2);
        else if (in.substr(0, 3) == "/./") in.remove_prefix(2);
        else if (in == "/.") in = "/";
        else if (in.substr(0, 4) == "/../") {
            // Removing only three bytes keeps the "/" that starts the next segment.
            in.remove_prefix(3);
            pop_segment(out);
        } else if (in == "/..") {
            in = "/";
            pop_segment(out);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // A segment runs up to, not including, the next "/" and keeps its own leading "/".
            std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            if (next == std::string_view::npos) next = in.size();
            out.append(in.substr(0, next));
            in.remove_prefix(next);
        }
    }
    return out;
}

// A relative-path reference's path joined to the base's (RFC 3986 section 5.2.3).
std::string merge_paths(const UriParts& base, const std::string& path)
{
    // A base with a host but an empty path turns "z" into "/z". Otherwise everything after the
    // base's last "/" is replaced, so "/x/y" and "z" give "/x/z", and a base path without "/"
    // gives "z" alone.
    if (base.authority && base.path.empty()) return "/" + path;
    std::size_t slash = base.path.rfind('/');
    if (slash == std::string::npos) return path;
    return base.path.substr(0, slash + 1) + path;
}

std::string recompose(const UriParts& t)
{
    std::string out;
    if (t.scheme) out += *t.scheme + ":";
    if (t.authority) out += "//" + *t.authority;
    out += t.path;
    if (t.query) out += "?" + *t.query;
    if (t.fragment) out += "#" + *t.fragment;
    return out;
}

}  // namespace

std::string resolve_reference(std::string_view base_text, std::string_view reference)
{
    const UriParts base = split_reference(base_text);
    UriParts r = split_reference(reference);
    UriParts t;
    if (r.scheme) {
        t = r;
        t.path = remove_dot_segments(r.path);
    } else {
        t.scheme = base.scheme;
        if (r.authority) {
            t.authority = r.authority;
            t.path = remove_dot_segments(r.path);
            t.query = r.query;
        } else {
            t.authority = base.authority;
            if (r.path.empty()) {
                t.path = base.path;
                // An empty or fragment-only reference keeps the base's query as well.
                t.query = r.query ? r.query : base.query;
            } else {
                t.path = remove_dot_segments(r.path[0] == '/' ? r.path : merge_paths(base, r.path));
                t.query = r.query;
            }
        }
        // The fragment always comes from the reference, so the base's fragment is dropped.
        t.fragment = r.fragment;
    }
    return recompose(t);
}

bool is_https_url(std::string_view url)
{
    const UriParts parts = split_reference(url);
    if (!parts.scheme || parts.scheme->size() != 5 || !parts.authority || parts.authority->empty())
        return false;
    const std::string_view want = "https";
    for (std::size_t i = 0; i < want.size(); ++i) {
        char c = (*parts.scheme)[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return true;
}

}  // namespace lumra
