// The printable page: a Document written as one self-contained HTML page
// with its own style sheet in the theme's colours and a script that opens
// the browser's print dialog shortly after the page has loaded.
#pragma once

#include <string>

#include "document/document.h"
#include "document/theme.h"

namespace lumra {

// Returns the complete page, UTF-8.  Text reaches the page escaped (& < > " '),
// code blocks are coloured line by line with highlight_line, and images stay
// references to their sources.  A link whose target names a scheme other than
// http, https, mailto or file is written as its text alone, without the link,
// so a page opened from disk never carries a clickable script or other
// dangerous scheme; relative references and fragments keep their links.
std::string document_to_html(const Document& doc, const Theme& theme, const std::string& title);

}  // namespace lumra
