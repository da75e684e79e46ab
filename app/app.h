// The application shell: one window with tabs of Markdown files, shown in
// viewer mode (the preview alone) or editor mode (source, divider, preview),
// and the event loop that drives it.
//
// Invariants: active_tab is -1 exactly when tabs is empty, else a valid
// index; the preview renderer shows the active tab's document (an empty one
// without tabs).  The App owns the window, the SDL renderer,
// ui_font, every tab's title texture and the single-instance listener; the
// preview renderer and the source view own their own textures and fonts.
// Everything runs on the main thread.
#pragma once

#include "app/fd_waker.h"
#include "app/save/file_identity.h"
#include "app/save/save.h"
#include "app/layout.h"
#include "app/mode.h"
#include "app/quit_signals.h"
#include "app/unsaved_prompt.h"
#include "document/document.h"
#include "document/file_read.h"
#include "document/markdown_parser.h"
#include "editor/edit_buffer.h"
#include "editor/editor_view.h"
#include "render/renderer.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumra {

struct IpcListener;

// One open document.  The title texture is created and destroyed by the App,
// never by the tab, and moves with the tab as a plain pointer.
struct Tab {
    std::string path;   // exactly as first opened, even when later opened by another name
    std::string title;  // path after its last "/" or "\"
    // The parsed document, shared with the preview while the tab is active;
    // never null and never changed: a refresh replaces it.
    std::shared_ptr<const Document> doc = std::make_shared<const Document>();
    float scroll_y = 0;  // preview offset while the tab is not active
    SDL_Texture* title_tex = nullptr;
    int title_w = 0;
    int title_h = 0;
    EditBuffer edit;  // read from the file the first time editor mode needs it
    // Reading the file into `edit` failed: a save must not replace the file
    // with text the user never saw.
    bool read_failed = false;
    // The file this tab last read or saved, where its name reached it: a
    // save asks first when the name reaches anything else now, and another
    // name opens this tab only when it reaches that same file.
    FileRecord file;
    // The file as the memory rule admitted it; one whose size, modification
    // time or identity has changed since is checked again before the editor reads it.
    FileIdentity admitted;
    // A frame has laid the tab out: a layout that fails later keeps the tab.
    bool shown = false;
};

// Paths chosen in the open-file dialog, which may report on another thread;
// the main loop drains them.
struct DialogQueue {
    std::mutex mutex;
    std::vector<std::string> paths;
    Uint32 wake_event = 0;  // pushed with each path, so a waiting loop wakes

    void add(std::string path);
};

class App {
public:
    using TabRect = lumra::TabRect;

    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // --- Start-up -----------------------------------------------------------
    // Creates the window and everything it needs, opens `files` as tabs and
    // enters the mode stored in `mode` beforehand.  False at the first
    // failure, after logging it.
    bool init(const std::vector<std::string>& files);

    // --- Main loop ------------------------------------------------------------
    void run();
    // One pass: every pending event, the socket, the dialog's choices, a due
    // refresh and one frame.  The frame is drawn and presented only when
    // something may have changed since the last one (see frame_needed());
    // run() is step() and wait_for_work() until `running` is cleared.
    void step();
    // Milliseconds until a pass without events must run: 4 while every pass
    // draws (before the first frame, while the window settles, during a
    // drag), else until the due refresh or the next caret blink edge; -1
    // when only an event, a socket message or a dialog choice can change
    // anything.
    int64_t wait_timeout_ms() const;
    // Sleeps until an event is queued (the socket and the dialog push one)
    // or wait_timeout_ms() has passed, at most max_wait_ms; true when an
    // event is waiting.
    bool wait_for_work();
    // Bounds every wait, so that a wake that never comes costs only latency.
    uint32_t max_wait_ms = 1000;
    // Runs a due refresh; true when one was due.
    bool update();
    void handle_event(const SDL_Event& e);
    int tab_hit_test(float x, float y) const;
    bool tab_close_hit_test(int index, float x, float y) const;

    // --- Tabs, modes and files -------------------------------------------------
    void set_mode(Mode m);
    // Activates the tab of a file already open, under whatever name (the
    // same file on disk), else opens it as a new active tab.
    void open_tab(const std::string& path);
    void switch_tab(int i);
    void close_tab(int i);
    void load_edit_buffer(int i);
    void update_window_title();
    // The active tab's buffer while the source view takes input: editor mode
    // and a buffer read from its file; null otherwise.
    EditBuffer* source_buffer();
    // A pending refresh (refresh_at not 0) is always the active tab's: every
    // change of the active tab carries it out first.
    void refresh_preview(bool now);
    // True when the file was written (or there was nothing to save).
    bool save_active_tab();

    // Closing that asks first when the tab has unsaved changes.
    void request_close_tab(int i);
    // Clears `running` unless the user cancels over unsaved changes.
    void request_quit();

    // --- Drawing ---------------------------------------------------------------
    // Draws and presents one frame.
    void render();
    // The same for a pass in which nothing but time has changed: a frame
    // that differs from the last one only in the source caret's phase is
    // copied from the one kept for that phase, drawn once.
    void render_unchanged();
    // Whether a pass without events, messages, choices or a due refresh
    // must still draw: before the first frame, for a short while after
    // start-up and after every window event, during any drag, at a caret
    // blink edge in editor mode, and whenever what the frame shows differs
    // from what the last presented frame showed.
    bool frame_needed() const;
    void render_tab_bar(int width);
    void render_divider();
    void render_pen_button();

    // --- Printing and the open-file dialog ---------------------------------------
    void print_active_tab();
    void open_file_dialog();
    static void file_dialog_callback(void* userdata, const char* const* filelist, int filter);
    // Opens the paths the dialog reported since the last pass; true when
    // there were any.
    bool open_dialog_choices();

    // --- Single-instance hand-off ---------------------------------------------
    static std::string socket_path();
    static bool try_send_to_existing(const std::vector<std::string>& files, Mode mode);
    void setup_ipc_listener();
    // Serves the socket; true when a command came.
    bool check_ipc();
    void cleanup_ipc();

    // --- Pane layout --------------------------------------------------------------
    int tab_bar_height() const;
    SDL_FRect content_rect() const;
    SDL_FRect editor_rect() const;
    SDL_FRect divider_rect() const;
    SDL_FRect preview_rect() const;
    SDL_FRect pen_button_rect() const;
    PaneLayout panes() const;

    // --- Fields -----------------------------------------------------------------
    SDL_Window* window = nullptr;
    SDL_Renderer* sdl_renderer = nullptr;
    bool running = false;
    std::string font_dir;
    Renderer renderer;
    MarkdownParser parser;
    EditorView editor_view;
    Mode mode = Mode::Viewer;
    float split_ratio = 0.5f;
    bool dragging_divider = false;
    bool pen_hover = false;
    uint64_t refresh_at = 0;
    std::vector<Tab> tabs;
    int active_tab = -1;
    TTF_Font* ui_font = nullptr;
    std::vector<TabRect> tab_rects;
    int ipc_fd = -1;  // the listener's socket, -1 when there is none
    std::string update_version;
    // Frames drawn and presented so far; a pass in which nothing changed adds none.
    uint64_t frames_presented = 0;
    // Of those, the blinks copied from a kept frame.
    uint64_t blink_copies = 0;

    // What the memory rule measures a file against before it is read, and
    // what each parse, layout and load of a file takes its budget from.
    MemoryReader available_memory = system_available_memory;
    // What its estimate is multiplied by; tests lower it to stand for a shape
    // that the estimate under-counts.
    double estimate_scale = 1.0;
    // Asked before unsaved changes would be lost; the message box when empty.
    UnsavedPrompt unsaved_prompt;
    // Asked before a save writes over what changed since its tab read it; the message box when empty.
    ChangedPrompt changed_prompt;
    std::shared_ptr<DialogQueue> dialog_queue = std::make_shared<DialogQueue>();
    // The private page in /tmp that this window's prints reuse without a preferences directory.
    std::string print_fallback_page;

private:
    // Everything the frame is drawn from that can change between passes;
    // equal states draw equal frames.
    struct FrameState {
        int width = 0;
        int height = 0;
        Mode mode = Mode::Viewer;
        int active_tab = -1;
        float split_ratio = 0;
        bool pen_hover = false;
        int blink_phase = -1;  // the source caret's phase; -1 when no caret blinks
        std::vector<SDL_Texture*> titles;
        const Document* document = nullptr;
        uint64_t layouts = 0;
        bool layout_valid = false;
        int32_t layout_width = 0;
        size_t pieces = 0;
        float content_height = 0;
        float scroll_y = 0;
        Renderer::DocPos anchor;
        Renderer::DocPos caret;
        const EditBuffer* buffer = nullptr;
        uint64_t revision = 0;
        int caret_line = 0, caret_col = 0, anchor_line = 0, anchor_col = 0;
        float source_scroll_y = 0;
        uint64_t layout_revision = 0;
        size_t cached_lines = 0;
        int wrap_cols = 0;
        bool operator==(const FrameState&) const = default;
    };
    FrameState frame_state(uint64_t ticks) const;
    // Clears and draws the whole frame into the current render target.
    void draw_frame();
    void present_frame(const FrameState& shown);
    // A whole window's frame in one caret phase, kept while nothing else changes.
    struct BlinkFrame {
        SDL_Texture* texture = nullptr;  // owned; a render target of the window's size
        bool valid = false;
        FrameState state;  // what the texture shows, when valid
    };
    BlinkFrame blink_frames_[2];
    // The kept frame for `now`'s phase, drawn first when it is missing; null
    // when no render target can be made.
    SDL_Texture* blink_frame(const FrameState& now, uint64_t ticks);
    void destroy_blink_frames();
    bool has_frame_ = false;
    FrameState last_frame_;
    // Until then every pass draws: a window system may drop frames presented
    // while a window is still being mapped, resized or exposed.
    uint64_t redraw_until_ = 0;

    // The event type that only wakes the loop; a pass does not count it as a change.
    Uint32 wake_event_ = 0;
    // Wakes the waiting loop when the listener's socket has a connection.
    FdWaker ipc_waker_;
    // Turns SIGHUP, SIGINT and SIGTERM into quit events.
    QuitSignalWatch quit_signals_;

    struct IpcListenerDeleter {
        void operator()(IpcListener* l) const;
    };
    std::unique_ptr<IpcListener, IpcListenerDeleter> ipc_;

    // Whether tab i may close: clean, saved, or its changes discarded.
    bool confirm_discard(int i);
    // Carries out the pending refresh now, before the active tab stops being
    // shown, is printed or changes mode.
    void finish_refresh();
    // The first tab named `path`, or whose file as last read or saved is the
    // file both `path` and the tab's own name reach now; -1 when none.
    int tab_with_file(const std::string& path) const;
    // Reads and parses the file at `path` into `tab`, recording what was read;
    // false with the reason in *error, "out of memory" when an allocation failed.
    bool read_tab(const std::string& path, Tab* tab, std::string* error);
    // A clean tab whose file changed since it read it reads the file again;
    // one with unsaved edits stays as it is, since its save asks.
    void reread_if_changed(int i);
    // Whether tab i's text may be written over what its name reaches now,
    // found by a save that `check` stopped.
    bool confirm_save_over(int i, const SaveCheck& check);
    // Gives up showing the active tab's document when laying it out ran out
    // of memory or its budget (`reason`): a tab never shown and without
    // unsaved edits closes; any other stays, with an empty preview, its
    // document and its edits.
    void drop_unshowable_document(const char* reason);
    // After an allocation failed while `what` was done for the active tab:
    // its views' half-made work goes, with a log line; its buffer, its edits
    // and every other tab stay.
    void drop_failed_work(const char* what);
    void dispatch_event(const SDL_Event& e);
    // How a file is measured before it is read.
    Admission admission() const;
    bool save_tab(int i);
    void handle_key(const SDL_KeyboardEvent& key);
    void handle_mouse_motion(const SDL_MouseMotionEvent& m);
    void handle_mouse_down(const SDL_MouseButtonEvent& b);
    void handle_mouse_up(const SDL_MouseButtonEvent& b);
    void handle_wheel(const SDL_Event& e);
    void editor_changed();
    void output_size(int* w, int* h) const;
};

}  // namespace lumra
