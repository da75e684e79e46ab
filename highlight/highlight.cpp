/*
 * Splits one line of source code into coloured tokens for the editor and the HTML export. spec_for
 * turns a language name, case-insensitive, into a LangSpec of word sets and comment and string
 * forms; unknown names get an empty spec. highlight_line scans the line left to right. At each
 * byte it picks a comment, string, number, word, punctuation run or other run, scans to the end of
 * it and gives it a theme colour. Neighbouring tokens of equal colour are merged. Each call reads
 * only its own line, so nothing carries from one line to the next.
 */
#include "highlight/highlight.h"

#include <string>
#include <unordered_set>

namespace lumra {
namespace {

// One language's word sets and the comment and string forms it has.
struct LangSpec {
    // Words are matched exactly as written, so the lower-case SQL words do not match "SELECT".
    std::unordered_set<std::string> keywords;
    std::unordered_set<std::string> builtins;
    std::unordered_set<std::string> types;
    // Each flag turns on one line-comment opener: '#', "//" or "--"; a language may have none.
    bool hash_comments = false;
    bool slash_comments = false;
    bool dash_comments = false;
    // Lets a string open with three identical quotes and run to the next three of them.
    bool triple_quotes = false;
};

// All nine tables are function-local statics, so the first call builds every
// one of them and later calls only read.
const LangSpec& spec_for(std::string_view lang)
{
    // Each initialiser lists keywords, builtins, types, then the four flags in field order.
    static const LangSpec python = {
        {"def", "class", "if", "elif", "else", "for", "while", "return", "import", "from", "as",
         "with", "try", "except", "finally", "not", "and", "or", "in", "is", "pass", "lambda",
         "yield", "global", "nonlocal", "raise", "break", "continue", "assert", "del", "async",
         "await"},
        {"print", "len", "range", "int", "str", "float", "list", "dict", "set", "tuple", "bool",
         "bytes", "open", "input", "type", "isinstance", "super", "self", "cls", "None", "True",
         "False", "__init__", "__main__", "map", "filter", "zip", "enumerate", "any", "all",
         "min", "max", "sum", "abs", "round", "sorted", "reversed"},
        {},
        true, false, false, true,
    };
    static const LangSpec cpp = {
        {"alignas", "alignof", "and", "asm", "auto", "break", "case", "catch", "class", "const",
         "constexpr", "const_cast", "continue", "default", "delete", "do", "dynamic_cast", "else",
         "enum", "explicit", "export", "extern", "for", "friend", "goto", "if", "inline",
         "mutable", "namespace", "new", "noexcept", "not", "operator", "or", "private",
         "protected", "public", "register", "reinterpret_cast", "return", "sizeof", "static",
         "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "try",
         "typedef", "typeid", "typename", "union", "using", "virtual", "volatile", "while",
         "nullptr", "true", "false", "static_assert"},
        {"std", "cout", "cin", "cerr", "endl", "printf", "scanf", "malloc", "free", "memcpy",
         "memset", "strlen", "strcpy", "strcmp", "fopen", "fclose", "fprintf", "NULL"},
        {"int", "long", "short", "char", "float", "double", "void", "bool", "size_t", "int8_t",
         "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
         "string", "vector", "map", "unordered_map", "unordered_set", "set", "pair", "tuple",
         "auto"},
        false, true, false, false,
    };
    static const LangSpec js = {
        {"var", "let", "const", "function", "return", "if", "else", "for", "while", "do",
         "break", "continue", "switch", "case", "default", "new", "delete", "typeof",
         "instanceof", "in", "of", "class", "extends", "super", "this", "import", "export",
         "from", "as", "async", "await", "yield", "try", "catch", "finally", "throw", "null",
         "undefined", "true", "false", "void"},
        {"console", "log", "Math", "Object", "Array", "String", "Number", "Boolean", "JSON",
         "Promise", "Map", "Set", "Symbol", "Date", "RegExp", "Error", "window", "document",
         "globalThis", "require", "module", "process"},
        {},
        false, true, false, false,
    };
    static const LangSpec rust = {
        {"as", "break", "const", "continue", "crate", "else", "enum", "extern", "false", "fn",
         "for", "if", "impl", "in", "let", "loop", "match", "mod", "move", "mut", "pub", "ref",
         "return", "self", "Self", "static", "struct", "super", "trait", "true", "type",
         "unsafe", "use", "where", "while", "async", "await", "dyn"},
        {"println", "print", "vec", "panic", "assert", "assert_eq", "format", "eprintln",
         "eprint", "Some", "None", "Ok", "Err", "Box", "Rc", "Arc", "String", "Vec", "HashMap",
         "HashSet", "Option", "Result"},
        {"i8", "i16", "i32", "i64", "i128", "isize", "u8", "u16", "u32", "u64", "u128", "usize",
         "f32", "f64", "bool", "char", "str"},
        false, true, false, false,
    };
    static const LangSpec go = {
        {"break", "case", "chan", "const", "continue", "default", "defer", "else",
         "fallthrough", "for", "func", "go", "goto", "if", "import", "interface", "map",
         "package", "range", "return", "select", "struct", "switch", "type", "var", "true",
         "false", "nil", "iota"},
        {"fmt", "Println", "Printf", "Sprintf", "Errorf", "make", "new", "len", "cap", "append",
         "copy", "delete", "panic", "recover", "close"},
        {"int", "int8", "int16", "int32", "int64", "uint", "uint8", "uint16", "uint32",
         "uint64", "uintptr", "float32", "float64", "complex64", "complex128", "string", "bool",
         "byte", "rune", "error"},
        false, true, false, false,
    };
    static const LangSpec shell = {
        {"if", "then", "elif", "else", "fi", "for", "while", "do", "done", "case", "esac", "in",
         "function", "return", "local", "export", "readonly", "declare", "unset", "break",
         "continue", "exit", "source"},
        {"echo", "printf", "cd", "ls", "cat", "grep", "sed", "awk", "find", "sort", "uniq",
         "head", "tail", "wc", "cut", "tr", "which", "test", "read"},
        {},
        true, false, false, false,
    };
    static const LangSpec sql = {
        {"select", "from", "where", "and", "or", "not", "in", "is", "null", "as", "join",
         "inner", "outer", "left", "right", "full", "on", "group", "by", "order", "having",
         "limit", "offset", "union", "all", "distinct", "insert", "into", "values", "update",
         "set", "delete", "create", "drop", "alter", "table", "index", "view", "primary", "key",
         "foreign", "references", "unique", "default", "constraint", "case", "when", "then",
         "else", "end", "with", "begin", "commit", "rollback", "transaction"},
        {"count", "sum", "avg", "min", "max", "coalesce", "cast", "substring", "length",
         "upper", "lower", "trim", "now", "current_date", "current_timestamp"},
        {"int", "integer", "bigint", "smallint", "decimal", "numeric", "real", "double",
         "precision", "float", "char", "varchar", "text", "date", "time", "timestamp",
         "boolean", "blob"},
        false, false, true, false,
    };
    // JSON gets only its three literals and no comment form.
    static const LangSpec json_lang = {
        {"true", "false", "null"}, {}, {}, false, false, false, false,
    };
    // Empty sets and no flags: words are coloured only as function calls or plain text, and no
    // comment is recognised.
    static const LangSpec generic = {};

    // Only ASCII capitals are lowered, so "Python" and "CPP" match their aliases.
    std::string name(lang);
    for (char& ch : name) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    struct Alias {
        const char* name;
        const LangSpec* spec;
    };
    // Searched in order; an unmatched or empty name falls through to generic. "c" and "h" share
    // the C++ spec.
    static const Alias aliases[] = {
        {"py", &python},      {"python", &python},    {"cpp", &cpp},
        {"c++", &cpp},        {"cxx", &cpp},          {"c", &cpp},
        {"cc", &cpp},         {"h", &cpp},            {"hpp", &cpp},
        {"js", &js},          {"javascript", &js},    {"ts", &js},
        {"typescript", &js},  {"jsx", &js},           {"tsx", &js},
        {"rs", &rust},        {"rust", &rust},        {"go", &go},
        {"golang", &go},      {"sh", &shell},         {"bash", &shell},
        {"shell", &shell},    {"zsh", &shell},        {"sql", &sql},
        {"json", &json_lang},
    };
    for (const Alias& alias : aliases) {
        if (name == alias.name) return *alias.spec;
    }
    return generic;
}

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// The printable ASCII characters that are neither letters, digits nor space. The quotes and '_'
// are included, but the scanner tests them before reaching punctuation. Space, control characters
// and bytes of 128 and above are in none of these classes.
bool is_punct(unsigned char c)
{
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126);
}
bool is_quote(unsigned char c) { return c == '"' || c == '\'' || c == '`'; }
bool is_word_byte(unsigned char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// The byte at i, or 0 past the end (0 belongs to no class the scanner tests).
unsigned char at(std::string_view s, size_t i) { return i < s.size() ? s[i] : 0; }

// Returns the index just past the closing quote, or the line's end when the string is not closed.
// In the triple form the search for the closing three starts after the opening three and
// backslashes are not treated specially: '''ab''' at 0 returns 8. In the single form a backslash
// skips the next byte, so an escaped quote does not end the string. With triple quotes on, an
// empty "" still closes at i + 2, because the third-quote check fails.
size_t scan_string(std::string_view line, size_t i, bool triple_quotes)
{
    const size_t n = line.size();
    const char q = line[i];
    if (triple_quotes && i + 2 < n && line[i + 1] == q && line[i + 2] == q) {
        for (size_t j = i + 3; j + 2 < n; ++j) {
            if (line[j] == q && line[j + 1] == q && line[j + 2] == q) return j + 3;
        }
        return n;
    }
    for (size_t j = i + 1; j < n; ++j) {
        if (line[j] == '\\' && j + 1 < n) {
            ++j;
        } else if (line[j] == q) {
            return j + 1;
        }
    }
    return n;
}

size_t scan_number(std::string_view line, size_t i)
{
    const size_t n = line.size();
    const unsigned char next = at(line, i + 1);
    size_t j = i;
    // A 0x, 0b or 0o prefix takes every following word byte, so "0xffu" is one token, and so is
    // "0xzz".
    if (line[i] == '0' && (next == 'x' || next == 'X' || next == 'b' || next == 'B' ||
                           next == 'o' || next == 'O')) {
        j = i + 2;
        while (j < n && is_word_byte(line[j])) ++j;
        return j;
    }
    while (j < n && (is_digit(line[j]) || line[j] == '_' || line[j] == '.')) ++j;
    // An exponent with an optional sign, then any trailing letters as a suffix. For example
    // "1.5e-3f" is scanned as "1.5", then "e-3", then "f", and the whole is one number.
    if (j < n && (line[j] == 'e' || line[j] == 'E')) {
        ++j;
        if (j < n && (line[j] == '+' || line[j] == '-')) ++j;
        while (j < n && is_digit(line[j])) ++j;
    }
    while (j < n && is_letter(line[j])) ++j;
    return j;
}

SDL_Color word_color(std::string_view line, size_t start, size_t end, const LangSpec& spec,
                     const Theme& theme)
{
    const std::string word(line.substr(start, end - start));
    // Keywords are checked before types and builtins, so a word in more than one set, like "auto"
    // for C++, takes the keyword colour.
    if (spec.keywords.count(word)) return theme.syntax_keyword;
    if (spec.types.count(word)) return theme.syntax_type;
    if (spec.builtins.count(word)) return theme.syntax_builtin;
    size_t j = end;
    while (j < line.size() && line[j] == ' ') ++j;
    return (j < line.size() && line[j] == '(') ? theme.syntax_function : theme.code_text;
}

bool opens_comment(std::string_view line, size_t j, const LangSpec& spec)
{
    // at() returns 0 past the end, so a lone '/' or '-' at the line's end is not a comment.
    const unsigned char c = line[j];
    if (spec.hash_comments && c == '#') return true;
    if (spec.slash_comments && c == '/' && at(line, j + 1) == '/') return true;
    return spec.dash_comments && c == '-' && at(line, j + 1) == '-';
}

size_t scan_punctuation(std::string_view line, size_t i, const LangSpec& spec)
{
    // The run goes on until a quote, word byte, space, tab or comment opener. In "a=//x" the "="
    // run stops before "//", so the comment is still found. Other bytes, non-ASCII ones included,
    // stay in the run and take the punctuation colour.
    size_t j = i + 1;
    while (j < line.size()) {
        const unsigned char c = line[j];
        if (is_quote(c) || c == '_' || is_letter(c) || is_digit(c) || c == '\t' || c == ' ' ||
            opens_comment(line, j, spec)) {
            break;
        }
        ++j;
    }
    return j;
}

bool colors_equal(SDL_Color a, SDL_Color b)
{
    // Alpha is compared too, so two colours differing only in alpha stay separate tokens.
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

std::vector<SyntaxToken> highlight_line(std::string_view line, std::string_view lang,
                                        const Theme& theme)
{
    std::vector<SyntaxToken> tokens;
    // An empty line gives no tokens at all, not one empty token.
    if (line.empty()) return tokens;
    const LangSpec& spec = spec_for(lang);

    auto emit_token = [&tokens](std::string_view text, SDL_Color color) {
        if (text.empty()) return;
        // Merges runs of equal colour, so a plain word followed by spaces, "foo ", becomes one
        // code_text token.
        if (!tokens.empty() && colors_equal(tokens.back().color, color)) {
            tokens.back().text.append(text);
        } else {
            tokens.push_back({std::string(text), color});
        }
    };

    const size_t n = line.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = line[i];
        size_t end;
        SDL_Color color;
        // Comments are tested first, so a '#' or "//" is never taken as punctuation. The comment
        // runs to the line's end, even inside what looks like a string after it.
        if (opens_comment(line, i, spec)) {
            end = n;
            color = theme.syntax_comment;
        } else if (is_quote(c)) {
            end = scan_string(line, i, spec.triple_quotes);
            color = theme.syntax_string;
        } else if (is_digit(c) || (c == '.' && is_digit(at(line, i + 1)))) {
            end = scan_number(line, i);
            color = theme.syntax_number;
        } else if (c == '_' || is_letter(c)) {
            end = i + 1;
            while (end < n && is_word_byte(line[end])) ++end;
            color = word_color(line, i, end, spec, theme);
        } else if (is_punct(c)) {
            end = scan_punctuation(line, i, spec);
            color = theme.syntax_punctuation;
        } else {
            end = i + 1;
            while (end < n && !is_letter(line[end]) && !is_digit(line[end]) &&
                   !is_punct(line[end])) {
                ++end;
            }
            color = theme.code_text;
        }
        // Every branch ends at least one byte past i, so the loop always advances and ends.
        emit_token(line.substr(i, end - i), color);
        i = end;
    }
    return tokens;
}

}  // namespace lumra
