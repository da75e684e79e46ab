// Feeds arbitrary lines through the highlighter in every language and aborts
// when a token invariant breaks.
#include "highlight/highlight.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* langs[] = {"py", "cpp", "js", "rs", "go", "sh", "sql", "json", "x"};
    if (size == 0) return 0;
    const char* lang = langs[data[0] % 9];
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto tokens = lumra::highlight_line(line, lang, lumra::kLightTheme);
    std::string joined;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].text.empty()) std::abort();
        if (i > 0) {
            const SDL_Color a = tokens[i - 1].color, b = tokens[i].color;
            if (a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) std::abort();
            // A token may not start on a UTF-8 continuation byte that follows a high byte.
            const unsigned char first = static_cast<unsigned char>(tokens[i].text[0]);
            const unsigned char before = static_cast<unsigned char>(joined.back());
            if ((first & 0xC0) == 0x80 && before >= 0x80) std::abort();
        }
        joined += tokens[i].text;
    }
    if (joined != line) std::abort();
    return 0;
}
