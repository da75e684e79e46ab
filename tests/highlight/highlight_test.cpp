/*
 * Checks how highlight_line splits a line into coloured tokens for each language. Each case gives
 * the expected tokens as text plus a Theme colour slot, and expect_case renders both sides through
 * describe, which maps every colour back to a slot name via kLightTheme, so a mismatch shows up as
 * a line diff. table_of works out which keyword table a language name selects by probing with
 * words that only one table holds. A seeded random test then checks, over thousands of lines, that
 * no token is empty, that no two neighbouring tokens share a colour, that no token starts inside a
 * multibyte character, and that the tokens join back to the input.
 */
#include "highlight/highlight.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace lumra {
namespace {

using Slot = SDL_Color Theme::*;
// Pointers to Theme colour members, so a case names a slot rather than a colour and the same table
// works with any theme; X is the slot used for plain text.
constexpr Slot K = &Theme::syntax_keyword;
constexpr Slot T = &Theme::syntax_type;
constexpr Slot B = &Theme::syntax_builtin;
constexpr Slot F = &Theme::syntax_function;
constexpr Slot S = &Theme::syntax_string;
constexpr Slot N = &Theme::syntax_number;
constexpr Slot C = &Theme::syntax_comment;
constexpr Slot P = &Theme::syntax_punctuation;
constexpr Slot X = &Theme::code_text;

// One expected token: its exact text, spaces included, and the slot whose colour it must carry.
struct Piece {
    std::string text;
    Slot slot;
};

struct Case {
    const char* lang;
    std::string line;
    std::vector<Piece> pieces;
};

// Goes by colour equality against kLightTheme, so a colour that matches no slot prints as "?", and
// if two slots shared one colour the earlier entry in names would win.
std::string slot_name(SDL_Color c)
{
    const Theme& t = kLightTheme;
    const std::pair<Slot, const char*> names[] = {
        {K, "keyword"}, {T, "type"},        {B, "builtin"}, {F, "function"}, {S, "string"},
        {N, "number"},  {C, "comment"},     {P, "punct"},   {X, "plain"},
    };
    for (const auto& [slot, name] : names) {
        const SDL_Color s = t.*slot;
        if (s.r == c.r && s.g == c.g && s.b == c.b && s.a == c.a) return name;
    }
    return "?";
}

// Renders tokens as "text|class" lines, so a mismatch reads at a glance.
std::string describe(const std::vector<SyntaxToken>& tokens)
{
    std::string out;
    // The brackets make leading and trailing spaces of each token visible in a failure message.
    for (const SyntaxToken& tok : tokens) out += "[" + tok.text + "]" + slot_name(tok.color) + "\n";
    return out;
}

std::string describe(const std::vector<Piece>& pieces)
{
    std::string out;
    for (const Piece& p : pieces) out += "[" + p.text + "]" + slot_name(kLightTheme.*p.slot) + "\n";
    return out;
}

void expect_case(const Case& c)
{
    // Both sides are rendered the same way, so the comparison covers text and colour together, and
    // token boundaries have to match as well as the joined text.
    const auto tokens = highlight_line(c.line, c.lang, kLightTheme);
    EXPECT_EQ(describe(tokens), describe(c.pieces)) << "lang \"" << c.lang << "\" line: " << c.line;
}

// Holds for unknown and empty language names too, not only for the known tables.
TEST(HighlightLine, EmptyLineGivesNoTokens)
{
    for (const char* lang : {"", "py", "cpp", "sql", "nonsense"}) {
        EXPECT_TRUE(highlight_line("", lang, kLightTheme).empty()) << lang;
    }
}

TEST(HighlightLine, Python)
{
    // Adjacent characters of one colour merge into one token, as with "x " and "):". A name
    // directly before "(" counts as a function, and a name after class also counts as a function.
    // A triple-quoted string may contain a single quote, and one left unclosed runs to the end of
    // the line.
    const Case cases[] = {
        {"py", "def f(a):  # note",
         {{"def", K}, {" ", X}, {"f", F}, {"(", P}, {"a", X}, {"):", P}, {"  ", X}, {"# note", C}}},
        {"python", "print(len(xs), None, none)",
         {{"print", B}, {"(", P}, {"len", B}, {"(", P}, {"xs", X}, {"),", P}, {" ", X},
          {"None", B}, {",", P}, {" none", X}, {")", P}}},
        {"py", "x = '''it's'''", {{"x ", X}, {"=", P}, {" ", X}, {"'''it's'''", S}}},
        {"py", "s = \"\"\"open and never closed",
         {{"s ", X}, {"=", P}, {" ", X}, {"\"\"\"open and never closed", S}}},
        {"py", "e = ''", {{"e ", X}, {"=", P}, {" ", X}, {"''", S}}},
        {"py", "n = 0x1F + 3.5e-2j",
         {{"n ", X}, {"=", P}, {" ", X}, {"0x1F", N}, {" ", X}, {"+", P}, {" ", X},
          {"3.5e-2j", N}}},
        {"py", "class A(B): pass",
         {{"class", K}, {" ", X}, {"A", F}, {"(", P}, {"B", X}, {"):", P}, {" ", X},
          {"pass", K}}},
    };
    for (const Case& c : cases) expect_case(c);
}

TEST(HighlightLine, CAndCpp)
{
    // "#include" gets no keyword colour: "#" is punctuation and the word is plain. ".5" is a
    // number at the start of a line, but after "(" the dot joins the punctuation run. "1e5e3"
    // stays one number token, and "/" between names is punctuation, not the start of a comment.
    const Case cases[] = {
        {"cpp", "auto x = 0xFFu + 1.5e-3f; // done",
         {{"auto", K}, {" x ", X}, {"=", P}, {" ", X}, {"0xFFu", N}, {" ", X}, {"+", P},
          {" ", X}, {"1.5e-3f", N}, {";", P}, {" ", X}, {"// done", C}}},
        {"C++", "std::vector<int> v;",
         {{"std", B}, {"::", P}, {"vector", T}, {"<", P}, {"int", T}, {">", P}, {" v", X},
          {";", P}}},
        {"c", "#include <stdio.h>",
         {{"#", P}, {"include ", X}, {"<", P}, {"stdio", X}, {".", P}, {"h", X}, {">", P}}},
        {"cpp", "f(.5)", {{"f", F}, {"(.", P}, {"5", N}, {")", P}}},
        {"cpp", ".5", {{".5", N}}},
        {"hpp", "int main() { return printf(\"hi\\n\"); }",
         {{"int", T}, {" ", X}, {"main", F}, {"()", P}, {" ", X}, {"{", P}, {" ", X},
          {"return", K}, {" ", X}, {"printf", B}, {"(", P}, {"\"hi\\n\"", S}, {");", P},
          {" ", X}, {"}", P}}},
        {"cc", "q = a/b;", {{"q ", X}, {"=", P}, {" a", X}, {"/", P}, {"b", X}, {";", P}}},
        {"cpp", "x = 1e5e3;", {{"x ", X}, {"=", P}, {" ", X}, {"1e5e3", N}, {";", P}}},
    };
    for (const Case& c : cases) expect_case(c);
}

TEST(HighlightLine, JavaScriptAndTypeScript)
{
    // JavaScript has no triple quotes, so ''' reads as an empty string followed by an opening
    // quote, leaving "s" plain between two string runs. A template literal keeps ${x} inside its
    // string token. A space before "(" still leaves render coloured as a function.
    const Case cases[] = {
        {"js", "x = '''it's'''",
         {{"x ", X}, {"=", P}, {" ", X}, {"'''it'", S}, {"s", X}, {"'''", S}}},
        {"ts", "const f = async () => console.log(`v ${x}`); // c",
         {{"const", K}, {" f ", X}, {"=", P}, {" ", X}, {"async", K}, {" ", X}, {"()", P},
          {" ", X}, {"=>", P}, {" ", X}, {"console", B}, {".", P}, {"log", B}, {"(", P},
          {"`v ${x}`", S}, {");", P}, {" ", X}, {"// c", C}}},
        {"javascript", "let n = undefined ?? 42;",
         {{"let", K}, {" n ", X}, {"=", P}, {" ", X}, {"undefined", K}, {" ", X}, {"??", P},
          {" ", X}, {"42", N}, {";", P}}},
        {"TSX", "new Map()", {{"new", K}, {" ", X}, {"Map", B}, {"()", P}}},
        {"jsx", "render (el)", {{"render", F}, {" ", X}, {"(", P}, {"el", X}, {")", P}}},
    };
    for (const Case& c : cases) expect_case(c);
}

TEST(HighlightLine, Rust)
{
    // A name directly followed by "!" takes the builtin colour, and the "!" joins the bracket that
    // follows it. Binary literals and literals with "_" separators stay whole number tokens.
    const Case cases[] = {
        {"rs", "fn main() -> i32 { println!(\"{}\", x); }",
         {{"fn", K}, {" ", X}, {"main", F}, {"()", P}, {" ", X}, {"->", P}, {" ", X},
          {"i32", T}, {" ", X}, {"{", P}, {" ", X}, {"println", B}, {"!(", P}, {"\"{}\"", S},
          {",", P}, {" x", X}, {");", P}, {" ", X}, {"}", P}}},
        {"rust", "let v: Vec<u8> = vec![0b1010, 1_000]; // bytes",
         {{"let", K}, {" v", X}, {":", P}, {" ", X}, {"Vec", B}, {"<", P}, {"u8", T},
          {">", P}, {" ", X}, {"=", P}, {" ", X}, {"vec", B}, {"![", P}, {"0b1010", N},
          {",", P}, {" ", X}, {"1_000", N}, {"];", P}, {" ", X}, {"// bytes", C}}},
    };
    for (const Case& c : cases) expect_case(c);
}

TEST(HighlightLine, Go)
{
    // Both parts of fmt.Println take the builtin colour. A quoted single character is a string,
    // and the 0o prefix keeps 0o17 a single number.
    const Case cases[] = {
        {"go", "func main() { fmt.Println(len(s)) } // go",
         {{"func", K}, {" ", X}, {"main", F}, {"()", P}, {" ", X}, {"{", P}, {" ", X},
          {"fmt", B}, {".", P}, {"Println", B}, {"(", P}, {"len", B}, {"(", P}, {"s", X},
          {"))", P}, {" ", X}, {"}", P}, {" ", X}, {"// go", C}}},
        {"golang", "var r rune = 'x'",
         {{"var", K}, {" r ", X}, {"rune", T}, {" ", X}, {"=", P}, {" ", X}, {"'x'", S}}},
        {"go", "n := 0o17 + 2.5",
         {{"n ", X}, {":=", P}, {" ", X}, {"0o17", N}, {" ", X}, {"+", P}, {" ", X},
          {"2.5", N}}},
    };
    for (const Case& c : cases) expect_case(c);
}

TEST(HighlightLine, Shell)
{
    // After "$", "#" starts a comment, so "$#word" splits into punctuation and a comment. A
    // backslash escapes a quote even inside single quotes. "-f" splits into punctuation and plain
    // text, and an unclosed quote runs to the end of the line.
    const Case cases[] = {
        {"sh", "echo $#word", {{"echo", B}, {" ", X}, {"$", P}, {"#word", C}}},
        {"bash", "if [ -f \"$f\" ]; then cat 'a\\'b' | grep x # find",
         {{"if", K}, {" ", X}, {"[", P}, {" ", X}, {"-", P}, {"f ", X}, {"\"$f\"", S},
          {" ", X}, {"];", P}, {" ", X}, {"then", K}, {" ", X}, {"cat", B}, {" ", X},
          {"'a\\'b'", S}, {" ", X}, {"|", P}, {" ", X}, {"grep", B}, {" x ", X},
          {"# find", C}}},
        {"Zsh", "for i in 1 2; do echo \"$i\"; done",
         {{"for", K}, {" i ", X}, {"in", K}, {" ", X}, {"1", N}, {" ", X}, {"2", N}, {";", P},
          {" ", X}, {"do", K}, {" ", X}, {"echo", B}, {" ", X}, {"\"$i\"", S}, {";", P},
          {" ", X}, {"done", K}}},
        {"shell", "x='open \\", {{"x", X}, {"=", P}, {"'open \\", S}}},
        {"sh", "greet() { echo hi; }",
         {{"greet", F}, {"()", P}, {" ", X}, {"{", P}, {" ", X}, {"echo", B}, {" hi", X},
          {";", P}, {" ", X}, {"}", P}}},
    };
    for (const Case& c : cases) expect_case(c);
}

TEST(HighlightLine, Sql)
{
    // Keywords match lowercase only, so "SELECT" and "FROM" stay plain. A name followed by a space
    // and then "(" is still a function. The doubled quote in 'it''s' keeps the whole literal one
    // string token.
    const Case cases[] = {
        {"sql", "SELECT count(*) FROM t -- all",
         {{"SELECT ", X}, {"count", B}, {"(*)", P}, {" FROM t ", X}, {"-- all", C}}},
        {"sql", "select a-b as d from t where x is null;",
         {{"select", K}, {" a", X}, {"-", P}, {"b ", X}, {"as", K}, {" d ", X}, {"from", K},
          {" t ", X}, {"where", K}, {" x ", X}, {"is", K}, {" ", X}, {"null", K}, {";", P}}},
        {"SQL", "create table t (id integer, name varchar(10));",
         {{"create", K}, {" ", X}, {"table", K}, {" ", X}, {"t", F}, {" ", X}, {"(", P},
          {"id ", X}, {"integer", T}, {",", P}, {" name ", X}, {"varchar", T}, {"(", P},
          {"10", N}, {"));", P}}},
        {"sql", "'it''s'", {{"'it''s'", S}}},
    };
    for (const Case& c : cases) expect_case(c);
}

TEST(HighlightLine, Json)
{
    // JSON has no comments, so "//" and "#" are plain punctuation. Only lowercase true and null
    // are keywords, and a leading "-" is punctuation separate from the number.
    const Case cases[] = {
        {"json", "{\"a\": [true, null, -1.5e3], \"b\": \"//#\"}",
         {{"{", P}, {"\"a\"", S}, {":", P}, {" ", X}, {"[", P}, {"true", K}, {",", P},
          {" ", X}, {"null", K}, {",", P}, {" ", X}, {"-", P}, {"1.5e3", N}, {"],", P},
          {" ", X}, {"\"b\"", S}, {":", P}, {" ", X}, {"\"//#\"", S}, {"}", P}}},
        {"JSON", "// # x", {{"//", P}, {" ", X}, {"#", P}, {" x", X}}},
        {"json", "f(1) True", {{"f", F}, {"(", P}, {"1", N}, {")", P}, {" True", X}}},
    };
    for (const Case& c : cases) expect_case(c);
}

TEST(HighlightLine, GenericFallback)
{
    // None of these names selects a table: a version suffix, a surrounding space and unlisted
    // languages all fall back to the generic rules, which know no keywords or comment markers but
    // still colour strings, numbers and calls.
    for (const char* lang : {"", "yaml", "python3", "c#", "objc", " sh", "py "}) {
        expect_case({lang, "foo (1)", {{"foo", F}, {" ", X}, {"(", P}, {"1", N}, {")", P}}});
        expect_case({lang, "def x # y // z -- w",
                     {{"def x ", X}, {"#", P}, {" y ", X}, {"//", P}, {" z ", X},
                      {"--", P}, {" w", X}}});
        expect_case({lang, "s = \"a\\\"b\"", {{"s ", X}, {"=", P}, {" ", X}, {"\"a\\\"b\"", S}}});
    }
}

TEST(HighlightLine, ScannerEdges)
{
    // A tab between a name and "(" stops the name from being a function, while spaces do not. A
    // bare name stays plain. Malformed literals such as "0xZZ", "1e+" and "7px" stay single number
    // tokens. "\r" and a multibyte character next to punctuation join its run. Six quotes make one
    // empty triple-quoted string.
    const Case cases[] = {
        {"", "foo\t(1)", {{"foo\t", X}, {"(", P}, {"1", N}, {")", P}}},
        {"", "foo  (1)", {{"foo", F}, {"  ", X}, {"(", P}, {"1", N}, {")", P}}},
        {"", "foo", {{"foo", X}}},
        {"", "foo  ", {{"foo  ", X}}},
        {"", "x\t= \xc3\xa9", {{"x\t", X}, {"=", P}, {" \xc3\xa9", X}}},
        {"", "0xZZ 0b29 1e 1e+ 7px", {{"0xZZ", N}, {" ", X}, {"0b29", N}, {" ", X}, {"1e", N},
                                       {" ", X}, {"1e+", N}, {" ", X}, {"7px", N}}},
        {"", "-5", {{"-", P}, {"5", N}}},
        {"cpp", "x;\r", {{"x", X}, {";\r", P}}},
        {"cpp", "a+\xe2\x82\xac;b", {{"a", X}, {"+\xe2\x82\xac;", P}, {"b", X}}},
        {"py", "'''", {{"'''", S}}},
        {"py", "''''''x", {{"''''''", S}, {"x", X}}},
        {"py", "'a\\'b'", {{"'a\\'b'", S}}},
        {"", "\"a `b` 'c\" d", {{"\"a `b` 'c\"", S}, {" d", X}}},
        {"", "_x1 __init__", {{"_x1 __init__", X}}},
        {"py", "__init__", {{"__init__", B}}},
    };
    for (const Case& c : cases) expect_case(c);
}

// Which table a language name selects, told apart by one word that only that
// table holds as a keyword.
std::string table_of(const char* lang)
{
    // Probes run in order and the first word that comes back as a single keyword token names the
    // table. If none matches, a keyword-coloured "null" means json; anything else is generic.
    const std::pair<const char*, const char*> probes[] = {
        {"lambda", "python"}, {"constexpr", "cpp"}, {"typeof", "js"},   {"impl", "rust"},
        {"fallthrough", "go"}, {"esac", "shell"},   {"distinct", "sql"},
    };
    for (const auto& [word, table] : probes) {
        const auto tokens = highlight_line(word, lang, kLightTheme);
        if (tokens.size() == 1 && slot_name(tokens[0].color) == "keyword") return table;
    }
    const auto tokens = highlight_line("null", lang, kLightTheme);
    return slot_name(tokens.at(0).color) == "keyword" ? "json" : "generic";
}

TEST(HighlightLine, LanguageNamesSelectTables)
{
    // Matching ignores case ("PY", "GoLang") but not spelling: a prefix ("pyt"), a suffix
    // ("python3", "javascript1") or a leading space all give the generic table.
    const std::pair<const char*, const char*> cases[] = {
        {"py", "python"},       {"PY", "python"},      {"Python", "python"},
        {"cpp", "cpp"},         {"C++", "cpp"},        {"C", "cpp"},
        {"H", "cpp"},           {"hpp", "cpp"},        {"cxx", "cpp"},
        {"js", "js"},           {"TSX", "js"},         {"TypeScript", "js"},
        {"jsx", "js"},          {"rs", "rust"},        {"Rust", "rust"},
        {"go", "go"},           {"GoLang", "go"},      {"Zsh", "shell"},
        {"bash", "shell"},      {"sh", "shell"},       {"sql", "sql"},
        {"JSON", "json"},       {"python3", "generic"}, {"yaml", "generic"},
        {"c#", "generic"},      {"objc", "generic"},   {" sh", "generic"},
        {"", "generic"},        {"pyt", "generic"},    {"javascript1", "generic"},
    };
    for (const auto& [lang, table] : cases) EXPECT_EQ(table_of(lang), table) << lang;
}

TEST(HighlightLine, WordLookupIsCaseSensitive)
{
    // Language names match regardless of case, but keyword and builtin lookup is exact, so only
    // the listed spelling gets its colour.
    expect_case({"sql", "select SELECT", {{"select", K}, {" SELECT", X}}});
    expect_case({"py", "None none", {{"None", B}, {" none", X}}});
    expect_case({"cpp", "auto", {{"auto", K}}});
}

// The colour slots are handed through from whatever theme the caller passes.
TEST(HighlightLine, ColoursComeFromTheGivenTheme)
{
    // Values that no light-theme slot holds, so matching alpha 4 and red 5 can only come from this
    // theme.
    Theme theme = kLightTheme;
    theme.syntax_keyword = {1, 2, 3, 4};
    theme.code_text = {5, 6, 7, 8};
    const auto tokens = highlight_line("if x", "py", theme);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].color.a, 4);
    EXPECT_EQ(tokens[1].color.r, 5);
    EXPECT_EQ(tokens[1].text, " x");
}

// Random lines built from code-like bytes, raw high bytes and whole UTF-8
// characters; `inside` marks the positions that fall within one character.
std::string random_line(std::mt19937& rng, std::vector<bool>& inside)
{
    // Includes comment and string starters, "\r", a control byte and a backslash, so scanner edge
    // cases come up often.
    static const std::string ascii =
        "abcxyzEFGe_0123456789 \t\r\x01.,;:()[]{}<>+-*/=!?#$%&|^~@\\\"'`";
    // Sequences of two, three and four bytes, so a split could fall at any continuation offset.
    static const char* multibyte[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    std::string line;
    inside.clear();
    // Counts characters rather than bytes, so a line runs from 0 to 47 characters and may be
    // longer in bytes.
    const int length = static_cast<int>(rng() % 48);
    for (int k = 0; k < length; ++k) {
        // Rolls 0 to 15 (16 in 20) pick ASCII, 16 to 18 pick a whole multibyte character, and 19
        // picks a raw byte.
        const unsigned roll = rng() % 20;
        if (roll < 16) {
            line += ascii[rng() % ascii.size()];
            inside.push_back(false);
        } else if (roll < 19) {
            const std::string ch = multibyte[rng() % 3];
            // Only the lead byte is false; a three-byte character adds false, true, true.
            for (size_t b = 0; b < ch.size(); ++b) inside.push_back(b > 0);
            line += ch;
        } else {
            // A raw byte is not part of a whole character, so it is marked false and a token may
            // start on it.
            line += static_cast<char>(rng() % 256);
            inside.push_back(false);
        }
    }
    return line;
}

TEST(HighlightLine, InvariantsHoldForRandomLines)
{
    const char* langs[] = {"py", "cpp", "js", "rs", "go", "sh", "sql", "json", "other"};
    // Fixed seed, so the same lines come up on every run and a failure can be reproduced.
    std::mt19937 rng(20261215);
    std::vector<bool> inside;
    for (const char* lang : langs) {
        for (int round = 0; round < 3000; ++round) {
            const std::string line = random_line(rng, inside);
            const auto tokens = highlight_line(line, lang, kLightTheme);
            std::string joined;
            for (size_t t = 0; t < tokens.size(); ++t) {
                ASSERT_FALSE(tokens[t].text.empty()) << lang << ": " << line;
                if (t > 0) {
                    const SDL_Color a = tokens[t - 1].color, b = tokens[t].color;
                    ASSERT_FALSE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a)
                        << lang << ": " << line;
                    // joined.size() is the offset where token t begins, so a true entry means that
                    // token starts inside a multibyte character.
                    ASSERT_FALSE(inside[joined.size()]) << "character split, " << lang << ": "
                                                        << line;
                }
                joined += tokens[t].text;
            }
            // Tokens must cover every byte in order with nothing dropped, added or reordered.
            ASSERT_EQ(joined, line) << lang;
        }
    }
}

}  // namespace
}  // namespace lumra
