// The figures of the whole program on the standard inputs, in one table:
// md2html on the same file, the parse, the preview's layout and frames, the
// shell opening the file to its first frame and idling, the editor's
// keystroke and refresh, and the peak memory of each.
//
// Every input is measured in fresh child processes, one per run and part, so
// that each figure is a cold start and each peak memory belongs to one input
// alone; the table holds the medians over the runs.  The bench restarts
// itself with the huge-page heap that a window start uses, so that every
// child measures the heap a user gets; --plain-heap keeps glibc's default.
//
// Usage: lumra_bench [--runs N] [--sizes 100k,1m,10m] [--no-docs] [--plain-heap] [file.md ...]
#include "app/app.h"
#include "app/heap_tuning.h"
#include "bench/common/generator.h"
#include "bench/common/measure.h"
#include "bench/common/offscreen.h"
#include "document/markdown_parser.h"
#include "render/renderer.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef LUMRA_BENCH_HAVE_MD_HTML
#include <md4c-html.h>
#endif

namespace {

using namespace lumra::bench;

constexpr int kWidth = 900;
constexpr int kHeight = 700;

// The figures one child reports, by name; the parent takes the medians.
using Figures = std::map<std::string, double>;

void present_frame(SDL_Renderer* sdl, lumra::Renderer& r, int width)
{
    SDL_SetRenderDrawColor(sdl, 255, 255, 255, 255);
    SDL_RenderClear(sdl);
    r.render(width, kHeight);
    SDL_RenderPresent(sdl);
}

// The parse and the preview renderer alone, as the shell drives them.
void measure_preview(const std::string& text, Figures& f)
{
    OffscreenTarget target;
    if (!start_offscreen("lumra_bench") ||
        !open_offscreen("lumra_bench", kWidth + 1, kHeight, target))
        return;
    SDL_Renderer* sdl = target.renderer;
    {
        lumra::MarkdownParser parser;
        lumra::Document doc;
        Clock::time_point t0 = Clock::now();
        parser.parse(text, doc);
        f["parse"] = ms_since(t0);
        f["parse_warm"] = median_ms(3, [&] {
            lumra::Document again;
            parser.parse(text, again);
        });

        lumra::Renderer r;
        if (!r.init(sdl, LUMRA_BENCH_FONT_DIR, 18.0f)) return;
        auto shown = std::make_shared<const lumra::Document>(std::move(doc));
        t0 = Clock::now();
        r.set_document(shown);
        f["set_document"] = ms_since(t0);
        t0 = Clock::now();
        r.layout(kWidth);
        f["layout"] = ms_since(t0);
        f["pieces"] = static_cast<double>(r.pieces.size());
        t0 = Clock::now();
        present_frame(sdl, r, kWidth);
        f["first_frame"] = ms_since(t0);
        t0 = Clock::now();
        r.layout(kWidth + 1);
        f["relayout"] = ms_since(t0);
        present_frame(sdl, r, kWidth + 1);
        r.set_scroll_y(r.content_height / 2);
        t0 = Clock::now();
        present_frame(sdl, r, kWidth + 1);
        f["scrolled"] = ms_since(t0);
        f["wheel"] = median_ms(21, [&] {
            r.scroll(-1.0f);
            present_frame(sdl, r, kWidth + 1);
        });
        f["unchanged"] = median_ms(21, [&] { present_frame(sdl, r, kWidth + 1); });
        // One character typed at the start of a line in the middle: the parse
        // of the whole text, then the layout of what changed and its frame.
        std::string edited = text;
        const size_t line = edited.find('\n', edited.size() / 2);
        edited.insert(line == std::string::npos ? edited.size() : line + 1, "x");
        lumra::Document next;
        t0 = Clock::now();
        parser.parse(edited, next);
        f["edit_parse"] = ms_since(t0);
        t0 = Clock::now();
        r.set_document(std::move(next));
        present_frame(sdl, r, kWidth + 1);
        f["edit_layout"] = ms_since(t0);
        f["preview_rss"] = status_kb("VmHWM") / 1024.0;
        r.release_textures();
    }
    close_offscreen(target);
}

// The whole shell in viewer mode: open the file, draw the first frame,
// then idle passes.
void measure_viewer(const std::string& file, Figures& f)
{
    if (!start_offscreen("lumra_bench")) return;
    {
        const Clock::time_point t0 = Clock::now();
        lumra::App app;
        if (!app.init({file})) return;
        app.running = true;
        app.step();
        f["open"] = ms_since(t0);
        // Past the short while after window events in which every pass draws.
        const uint64_t settled = SDL_GetTicks() + 500;
        while (SDL_GetTicks() < settled) {
            app.step();
            SDL_Delay(4);
        }
        const uint64_t before = app.frames_presented;
        f["idle_pass"] = median_ms(101, [&] { app.step(); });
        f["idle_frames"] = static_cast<double>(app.frames_presented - before);
        f["app_rss"] = status_kb("VmHWM") / 1024.0;
    }
}

// The shell in editor mode: a keystroke in the middle of the source (the
// event and its frame), then the refresh it schedules (parse, layout and
// the frame that shows it).
void measure_editor(const std::string& file, Figures& f)
{
    if (!start_offscreen("lumra_bench")) return;
    {
        lumra::App app;
        app.mode = lumra::Mode::Editor;
        if (!app.init({file}) || app.tabs.empty()) return;
        app.running = true;
        for (int i = 0; i < 3; ++i) app.step();
        lumra::EditBuffer& buffer = app.tabs[0].edit;
        buffer.set_caret(static_cast<int>(buffer.lines.size() / 2), 0, false);
        app.editor_view.scroll_caret_into_view(buffer, app.editor_rect());
        app.step();
        std::vector<double> keys, refreshes;
        for (int i = 0; i < 15; ++i) {
            SDL_Event e{};
            e.type = SDL_EVENT_TEXT_INPUT;
            e.text.text = "x";
            SDL_PushEvent(&e);
            Clock::time_point t0 = Clock::now();
            app.step();
            keys.push_back(ms_since(t0));
            if (i % 5 != 4) {
                app.refresh_at = 0;  // the next keystroke comes before the refresh is due
                continue;
            }
            t0 = Clock::now();
            app.refresh_preview(true);
            app.render();
            refreshes.push_back(ms_since(t0));
        }
        f["keystroke"] = median(keys);
        f["refresh"] = median(refreshes);
        f["editor_rss"] = status_kb("VmHWM") / 1024.0;
    }
}

// Runs one part in a child process and reads its figures back.
Figures in_child(void (*part)(const std::string&, Figures&), const std::string& arg)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Figures f;
        part(arg, f);
        std::ostringstream out;
        for (const auto& [k, v] : f) out << k << ' ' << v << '\n';
        const std::string s = out.str();
        if (write(fds[1], s.data(), s.size()) < 0) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    std::string data;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Figures f;
    std::istringstream in(data);
    std::string k;
    double v;
    while (in >> k >> v) f[k] = v;
    return f;
}

#ifdef LUMRA_BENCH_HAVE_MD_HTML
void discard(const MD_CHAR*, MD_SIZE, void*) {}
#endif

double md_html_ms(const std::string& text)
{
#ifdef LUMRA_BENCH_HAVE_MD_HTML
    return median_ms(5, [&] {
        md_html(text.data(), static_cast<MD_SIZE>(text.size()), discard, nullptr,
                MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS, 0);
    });
#else
    (void)text;
    return -1;
#endif
}

// What the table prints for one figure: its label, its key in the children's
// figures, the target and the decimals.
struct Line {
    const char* label;
    const char* key;
    const char* target;
    int decimals;
};

const Line kLines[] = {
    {"md2html process, ms", "md2html_process", "", 1},
    {"md2html -s (own parse+HTML), ms", "md2html_inner", "", 1},
    {"md_html in-process, ms", "md_html", "", 1},
    {"parse, first in the process, ms", "parse", "<= 2x md2html", 1},
    {"parse, warm, ms", "parse_warm", "<= 2x md2html", 1},
    {"handing the document to the preview, ms", "set_document", "", 1},
    {"layout at 900 px, ms", "layout", "", 1},
    {"first frame (offscreen), ms", "first_frame", "", 2},
    {"parse+layout+first frame, ms", "to_first_frame", "1 MB <= 150", 1},
    {"re-layout at 901 px, ms", "relayout", "1 MB <= 40", 1},
    {"frame scrolled to the middle, ms", "scrolled", "1 MB <= 2", 2},
    {"frame one wheel step on, ms", "wheel", "<= 2", 2},
    {"frame with nothing changed, ms", "unchanged", "", 3},
    {"edit: parse of the edited text, ms", "edit_parse", "", 1},
    {"edit: layout of the change + frame, ms", "edit_layout", "<= parse", 1},
    {"preview peak RSS, MB", "preview_rss", "", 0},
    {"shell: open to first frame, ms", "open", "10 MB <= 1000", 1},
    {"shell: idle pass, ms", "idle_pass", "", 3},
    {"shell: frames in 101 idle passes", "idle_frames", "0", 0},
    {"shell: peak RSS (viewer), MB", "app_rss", "10 MB <= 300", 0},
    {"editor: keystroke (event+frame), ms", "keystroke", "1 MB <= 4", 2},
    {"editor: refresh (parse+layout+frame), ms", "refresh", "1 MB <= 80", 1},
    {"editor: peak RSS, MB", "editor_rss", "", 0},
    {"laid-out pieces", "pieces", "", 0},
};

struct Column {
    std::string name;
    size_t bytes = 0;
    std::map<std::string, std::vector<double>> runs;
    double value(const std::string& key) const
    {
        auto it = runs.find(key);
        return it == runs.end() ? -1 : median(it->second);
    }
};

void print_table(const std::vector<Column>& columns)
{
    std::printf("| %-42s | %-14s |", "figure (median)", "target");
    for (const Column& c : columns) std::printf(" %14s |", c.name.c_str());
    std::printf("\n| %-42s | %-14s |", "input bytes", "");
    for (const Column& c : columns) std::printf(" %14zu |", c.bytes);
    std::printf("\n|%s|%s|", std::string(44, '-').c_str(), std::string(16, '-').c_str());
    for (size_t i = 0; i < columns.size(); ++i) std::printf("%s|", std::string(16, '-').c_str());
    std::printf("\n");
    for (const Line& l : kLines) {
        std::printf("| %-42s | %-14s |", l.label, l.target);
        for (const Column& c : columns) {
            const double v = c.value(l.key);
            if (v < 0)
                std::printf(" %14s |", "-");
            else
                std::printf(" %14.*f |", l.decimals, v);
        }
        std::printf("\n");
    }
}

// "gen-1m" for 1000000 bytes, "gen-100k" for 100000, "gen-5000" for 5000.
std::string size_name(size_t bytes)
{
    if (bytes % 1000000 == 0) return "gen-" + std::to_string(bytes / 1000000) + "m";
    if (bytes % 1000 == 0) return "gen-" + std::to_string(bytes / 1000) + "k";
    return "gen-" + std::to_string(bytes);
}

// Keeps the shell away from the user's socket, caches and update checks.
std::string isolate_environment()
{
    char tmpl[] = "/tmp/lumra-bench-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) return {};
    const std::string d = dir;
    for (const char* sub : {"/runtime", "/cache", "/cache/lumra", "/home"})
        mkdir((d + sub).c_str(), 0700);
    std::ofstream(d + "/cache/lumra/last-check");
    setenv("XDG_RUNTIME_DIR", (d + "/runtime").c_str(), 1);
    setenv("XDG_CACHE_HOME", (d + "/cache").c_str(), 1);
    setenv("HOME", (d + "/home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool restarted = lumra::resume_after_heap_restart();
    int runs = 3;
    bool docs = true;
    bool plain_heap = false;
    std::vector<size_t> sizes = {100 * 1000, 1000 * 1000, 10 * 1000 * 1000};
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            sizes.clear();
            std::stringstream ss(argv[++i]);
            std::string item;
            while (std::getline(ss, item, ','))
                if (const size_t s = parse_size(item)) sizes.push_back(s);
        } else if (std::strcmp(argv[i], "--no-docs") == 0) {
            docs = false;
        } else if (std::strcmp(argv[i], "--plain-heap") == 0) {
            plain_heap = true;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (!restarted && !plain_heap) lumra::restart_with_huge_page_heap(argv);
    const bool huge_pages = restarted;
    const std::string dir = isolate_environment();
    if (dir.empty()) return 1;

    std::vector<BenchInput> inputs;
    for (size_t s : sizes) inputs.push_back({size_name(s), generate_document(s)});
    if (docs) {
        std::string text = collected_docs();
        if (!text.empty()) inputs.push_back({"usr-share-doc", std::move(text)});
    }
    for (const std::string& f : files)
        inputs.push_back({f.substr(f.find_last_of('/') + 1), read_file(f)});

    std::vector<Column> columns;
    for (const BenchInput& in : inputs) {
        Column c;
        c.name = in.name;
        c.bytes = in.text.size();
        const std::string file = dir + "/" + in.name + ".md";
        std::ofstream(file, std::ios::binary) << in.text;
        const Md2htmlTime md = time_md2html(LUMRA_MD2HTML, LUMRA_MD2HTML_LIBDIR, file, 5);
        if (md.process_ms >= 0) c.runs["md2html_process"].push_back(md.process_ms);
        if (md.inner_ms >= 0) c.runs["md2html_inner"].push_back(md.inner_ms);
        const double own = md_html_ms(in.text);
        if (own >= 0) c.runs["md_html"].push_back(own);
        for (int r = 0; r < runs; ++r) {
            for (const auto& [k, v] : in_child(measure_preview, in.text)) c.runs[k].push_back(v);
            for (const auto& [k, v] : in_child(measure_viewer, file)) c.runs[k].push_back(v);
            for (const auto& [k, v] : in_child(measure_editor, file)) c.runs[k].push_back(v);
        }
        // The first frame of a fresh preview is the parse, the layout and the frame.
        const auto& p = c.runs["parse"];
        const auto& l = c.runs["layout"];
        const auto& ff = c.runs["first_frame"];
        for (size_t i = 0; i < p.size() && i < l.size() && i < ff.size(); ++i)
            c.runs["to_first_frame"].push_back(p[i] + l[i] + ff[i]);
        std::fprintf(stderr, "measured %s\n", in.name.c_str());
        std::remove(file.c_str());
        columns.push_back(std::move(c));
    }
    std::printf("medians of %d cold runs per input; preview %dx%d, software renderer, "
                "offscreen; %s\n",
                runs, kWidth, kHeight,
                huge_pages ? "huge-page heap, as a window start" : "glibc's default heap");
    print_table(columns);
    for (const char* sub : {"/cache/lumra/last-check", "/cache/lumra", "/cache", "/runtime",
                            "/home", ""})
        std::remove((dir + sub).c_str());
    return 0;
}
