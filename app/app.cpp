// Start-up, shutdown, and the App's tab, mode and file operations.
#include "app/app.h"

#include "app/save/save.h"
#include "app/shell_rules.h"
#include "document/file_read.h"
#include "update/update.h"

#include <sys/stat.h>

#include <new>

namespace lumra {

namespace {

constexpr SDL_Color kTitleColor = {60, 60, 60, 255};
constexpr uint64_t kRefreshDelayMs = 120;

std::uint64_t unlimited_memory() { return UINT64_MAX; }

// Whether the file `now` is the one the memory rule admitted, as it was then.
bool as_admitted(const FileIdentity& now, const FileIdentity& admitted)
{
    return same_file(now, admitted) && now.size == admitted.size &&
           now.modify.tv_sec == admitted.modify.tv_sec && now.modify.tv_nsec == admitted.modify.tv_nsec;
}

std::string base_path()
{
    const char* base = SDL_GetBasePath();
    return base ? base : "";
}

}  // namespace

App::App() = default;

void DialogQueue::add(std::string path)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        paths.push_back(std::move(path));
    }
    if (wake_event == 0) return;
    SDL_Event e{};
    e.type = wake_event;
    SDL_PushEvent(&e);
}

App::~App()
{
    // The watcher polls the listener's socket, which cleanup closes.
    ipc_waker_.stop();
    cleanup_ipc();
    for (Tab& t : tabs) {
        if (t.title_tex) SDL_DestroyTexture(t.title_tex);
        t.title_tex = nullptr;
    }
    if (ui_font) TTF_CloseFont(ui_font);
    ui_font = nullptr;
    // The preview's and the source view's textures belong to the SDL
    // renderer and must go before it does.
    destroy_blink_frames();
    renderer.release_textures();
    editor_view.shutdown();
    if (sdl_renderer) SDL_DestroyRenderer(sdl_renderer);
    sdl_renderer = nullptr;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    // Last, so that a quit signal during the shutdown cannot end it halfway.
    quit_signals_.stop();
}

bool App::init(const std::vector<std::string>& files)
{
    // First, so that a quit signal during the rest of start-up waits for the first pass.
    quit_signals_.start();
    window = SDL_CreateWindow("Lumra", 900, 700, SDL_WINDOW_RESIZABLE);
    if (!window) {
        SDL_Log("Failed to create window: %s", SDL_GetError());
        return false;
    }
    const std::string base = base_path();
    if (SDL_Surface* icon = SDL_LoadBMP((base + "assets/icon.bmp").c_str())) {
        SDL_SetWindowIcon(window, icon);
        SDL_DestroySurface(icon);
    }
    sdl_renderer = SDL_CreateRenderer(window, nullptr);
    if (!sdl_renderer) {
        SDL_Log("Failed to create renderer: %s", SDL_GetError());
        return false;
    }
    font_dir = base + "assets/fonts";
    if (!renderer.init(sdl_renderer, font_dir, 18.0f)) {
        SDL_Log("Failed to initialize renderer");
        return false;
    }
    ui_font = TTF_OpenFont((font_dir + "/JetBrainsMonoNerdFont-Regular.ttf").c_str(), 13.0f);
    if (!ui_font) {
        SDL_Log("Failed to load UI font: %s", SDL_GetError());
        return false;
    }
    setup_ipc_listener();
    wake_event_ = SDL_RegisterEvents(1);
    dialog_queue->wake_event = wake_event_;
    if (ipc_fd >= 0 && wake_event_ != 0 && !ipc_waker_.start(ipc_fd, wake_event_))
        SDL_Log("The socket cannot wake the loop; hand-offs wait up to %u ms", max_wait_ms);
    update_version = cached_update_version();
    maybe_spawn_update_check();
    if (SDL_Cursor* cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_TEXT)) SDL_SetCursor(cursor);
    if (!editor_view.init(sdl_renderer, font_dir, 15.0f)) {
        SDL_Log("Failed to initialize the editor view");
        return false;
    }
    for (const std::string& f : files) open_tab(f);
    if (mode == Mode::Editor) {
        mode = Mode::Viewer;
        set_mode(Mode::Editor);
    }
    return true;
}

void App::set_mode(Mode m)
{
    if (m == mode) return;
    finish_refresh();
    mode = m;
    editor_view.invalidate();
    if (mode == Mode::Editor) {
        load_edit_buffer(active_tab);
        SDL_StartTextInput(window);
    } else {
        SDL_StopTextInput(window);
    }
    update_window_title();
}

int App::tab_with_file(const std::string& path) const
{
    const FileIdentity wanted = identity_of_path(path);
    for (size_t i = 0; i < tabs.size(); ++i) {
        const Tab& t = tabs[i];
        if (t.path == path) return static_cast<int>(i);
        // The file must be the one the tab read, and still the one its own
        // name reaches, where its save goes: a link may point elsewhere now.
        if (same_file(t.file.file, wanted) && same_file(identity_of_path(t.path), t.file.file))
            return static_cast<int>(i);
    }
    return -1;
}

Admission App::admission() const { return {available_memory, estimate_scale}; }

bool App::read_tab(const std::string& path, Tab* tab, std::string* error)
{
    try {
        // Looked at before the read, so that a change while it reads shows at the next save.
        tab->file = record_of(path);
        tab->admitted = identity_of_path(path);
        std::string text;
        MemoryBudget budget;
        if (!read_regular_file(path, &text, error, admission(), &budget)) return false;
        tab->path = path;
        Document doc;
        if (!parser.parse(text, doc, error, budget)) return false;
        tab->doc = std::make_shared<const Document>(std::move(doc));
        return true;
    } catch (const std::bad_alloc&) {
        *error = kOutOfMemory;
        return false;
    }
}

void App::reread_if_changed(int i)
{
    Tab& t = tabs[static_cast<size_t>(i)];
    if (t.edit.dirty || reach_of(t.path, t.file) == Reach::Same) return;
    Tab fresh;
    std::string error;
    if (!read_tab(t.path, &fresh, &error)) {
        SDL_Log("Failed to parse file: %s: %s", t.path.c_str(), error.c_str());
        return;
    }
    if (i == active_tab) finish_refresh();
    t.doc = std::move(fresh.doc);
    t.file = std::move(fresh.file);
    t.admitted = fresh.admitted;
    t.edit = EditBuffer();
    t.read_failed = false;
}

void App::open_tab(const std::string& path)
{
    if (const int open = tab_with_file(path); open >= 0) {
        reread_if_changed(open);
        switch_tab(open);
        return;
    }
    Tab tab;
    std::string error;
    if (!read_tab(path, &tab, &error)) {
        SDL_Log("Failed to parse file: %s: %s", path.c_str(), error.c_str());
        return;
    }
    // The file may hold a mix of old and new text after such a save.
    for (const std::string& backup : kept_backups(path))
        SDL_Log("%s has the old text of a save that did not finish in %s", path.c_str(),
                backup.c_str());
    tab.title = title_from_path(path);
    if (SDL_Surface* s = ui_font ? TTF_RenderText_Blended(ui_font, tab.title.c_str(), 0, kTitleColor)
                                 : nullptr) {
        tab.title_tex = SDL_CreateTextureFromSurface(sdl_renderer, s);
        tab.title_w = s->w;
        tab.title_h = s->h;
        SDL_DestroySurface(s);
    }
    tabs.push_back(std::move(tab));
    switch_tab(static_cast<int>(tabs.size()) - 1);
}

void App::switch_tab(int i)
{
    if (i < 0 || i >= static_cast<int>(tabs.size())) return;
    if (active_tab >= 0 && active_tab < static_cast<int>(tabs.size()))
        tabs[static_cast<size_t>(active_tab)].scroll_y = renderer.get_scroll_y();
    // The leaving tab is brought up to date now, before another tab is on show.
    finish_refresh();
    active_tab = i;
    Tab& t = tabs[static_cast<size_t>(i)];
    renderer.set_document(t.doc);
    renderer.set_scroll_y(t.scroll_y);
    editor_view.invalidate();
    if (mode == Mode::Editor) load_edit_buffer(i);
    update_window_title();
}

void App::close_tab(int i)
{
    const int count = static_cast<int>(tabs.size());
    if (i < 0 || i >= count) return;
    Tab& t = tabs[static_cast<size_t>(i)];
    if (t.title_tex) SDL_DestroyTexture(t.title_tex);
    t.title_tex = nullptr;
    tabs.erase(tabs.begin() + i);
    const CloseOutcome next = next_active_after_close(i, active_tab, count);
    if (next.activate >= 0) {
        active_tab = next.active_index;
        switch_tab(next.activate);
        return;
    }
    active_tab = -1;
    renderer.set_document(nullptr);
    SDL_SetWindowTitle(window, "Lumra");
}

void App::load_edit_buffer(int i)
{
    if (i < 0 || i >= static_cast<int>(tabs.size())) return;
    Tab& t = tabs[static_cast<size_t>(i)];
    if (t.edit.loaded) return;
    // A file was admitted for the editor's share of memory too when its tab
    // opened; one that has changed since in size, modification time or
    // identity is measured again.
    const FileIdentity now = identity_of_path(t.path);
    const bool changed = now.exists && !as_admitted(now, t.admitted);
    std::string bytes, error;
    // A file measured again gets the budget of that measure.
    MemoryBudget budget = admit_budget(available_memory());
    try {
        FileRecord reached = record_of(t.path);
        const bool read = changed ? read_regular_file(t.path, &bytes, &error, admission(), &budget)
                                  : read_regular_file(t.path, &bytes, &error, unlimited_memory);
        if (!read && is_size_refusal(error)) {
            // The tab stays as it was: its document shown, its buffer unread.
            SDL_Log("Could not read %s: %s", t.path.c_str(), error.c_str());
            return;
        }
        t.read_failed = !read;
        if (t.read_failed) SDL_Log("Could not read %s: %s", t.path.c_str(), error.c_str());
        t.edit.set_text(bytes, budget);
        // The buffer holds this read's text, or none of any file's; where the
        // read failed, the tab keeps the way to where it last read its file.
        if (read) t.file = std::move(reached);
        else t.file.file = FileIdentity{};
        if (read) t.admitted = now;
    } catch (const MemoryBudgetExceeded&) {
        SDL_Log("Could not read %s: %s", t.path.c_str(), kTooLargeForMemory);
    } catch (const std::bad_alloc&) {
        SDL_Log("Could not read %s: out of memory", t.path.c_str());
        t.read_failed = false;
    }
}

void App::update_window_title()
{
    TitleState s;
    if (active_tab >= 0 && active_tab < static_cast<int>(tabs.size())) {
        const Tab& t = tabs[static_cast<size_t>(active_tab)];
        s.has_tab = true;
        s.tab_title = t.title;
        s.dirty = t.edit.dirty;
    }
    s.mode = mode;
    s.update_version = update_version;
    SDL_SetWindowTitle(window, compose_window_title(s).c_str());
}

void App::refresh_preview(bool now)
{
    if (!now) {
        refresh_at = SDL_GetTicks() + kRefreshDelayMs;
        return;
    }
    refresh_at = 0;
    if (active_tab < 0 || active_tab >= static_cast<int>(tabs.size())) return;
    Tab& t = tabs[static_cast<size_t>(active_tab)];
    if (!t.edit.loaded) return;
    Document doc;
    std::string error;
    bool parsed = false;
    try {
        const MemoryBudget budget = admit_budget(available_memory());
        if (parser.parse(t.edit.text(), doc, &error, budget)) {
            t.doc = std::make_shared<const Document>(std::move(doc));
            parsed = true;
        }
    } catch (const std::bad_alloc&) {
        error = kOutOfMemory;
    }
    if (!parsed) {
        // Any other failure leaves the last good preview without a word, as it always has.
        if (error == kOutOfMemory || error == kTooLargeForMemory)
            SDL_Log("Could not refresh the preview of %s: %s", t.path.c_str(), error.c_str());
        return;
    }
    const float offset = renderer.get_scroll_y();
    renderer.set_document(t.doc);
    renderer.set_scroll_y(offset);
}

bool App::save_active_tab()
{
    return save_tab(active_tab);
}

void App::finish_refresh()
{
    if (refresh_at != 0) refresh_preview(true);
}

bool App::save_tab(int i)
{
    if (i < 0 || i >= static_cast<int>(tabs.size())) return true;
    Tab& t = tabs[static_cast<size_t>(i)];
    if (!t.edit.loaded || t.path.empty()) return true;
    struct stat st;
    if (t.read_failed && stat(t.path.c_str(), &st) == 0) {
        // The buffer does not hold the file's text, so writing it would destroy the file.
        SDL_Log("Could not write %s: its text could not be read", t.path.c_str());
        return false;
    }
    std::string error, warning;
    bool saved = false;
    SaveCheck check;
    FileRecord accepted;
    check.expected = &t.file;
    try {
        const std::string text = t.edit.text();
        for (;;) {
            saved = write_file_atomically(t.path, text, &error, &warning, &check);
            if (saved || check.reach != Reach::Changed) break;
            if (!confirm_save_over(i, check)) return false;
            // The answer holds for what was found then alone, on the tab's own way to it.
            accepted = t.file;
            accepted.file = check.found.file;
            check.expected = &accepted;
        }
    } catch (const std::bad_alloc&) {
        error = kOutOfMemory;
    }
    // What this save left is what the next one expects, even where it failed midway.
    if (check.touched) {
        t.file = check.found;
        t.admitted = check.found.file;
    }
    if (!saved) {
        SDL_Log("Could not write %s: %s", t.path.c_str(), error.c_str());
        return false;
    }
    if (!warning.empty()) SDL_Log("Saved %s, but %s", t.path.c_str(), warning.c_str());
    t.edit.dirty = false;
    t.read_failed = false;
    update_window_title();
    return true;
}

bool App::confirm_save_over(int i, const SaveCheck& check)
{
    const Tab& t = tabs[static_cast<size_t>(i)];
    const std::string message = save_over_question(t.path, t.file, check);
    const ChangedAnswer answer =
        changed_prompt ? changed_prompt(message) : ask_save_over_changed(window, t.path, message);
    return answer == ChangedAnswer::SaveOver;
}

bool App::confirm_discard(int i)
{
    if (i < 0 || i >= static_cast<int>(tabs.size())) return true;
    const Tab& t = tabs[static_cast<size_t>(i)];
    if (!t.edit.loaded || !t.edit.dirty) return true;
    const UnsavedAnswer answer =
        unsaved_prompt ? unsaved_prompt(t.title) : ask_unsaved_changes(window, t.title);
    if (answer == UnsavedAnswer::Discard) return true;
    if (answer == UnsavedAnswer::Cancel) return false;
    return save_tab(i);
}

void App::request_close_tab(int i)
{
    if (i < 0 || i >= static_cast<int>(tabs.size())) return;
    if (confirm_discard(i)) close_tab(i);
}

void App::request_quit()
{
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i)
        if (!confirm_discard(i)) return;
    running = false;
}

}  // namespace lumra
