// A session of 100,000 user actions on one dialog (a PushButton click, a
// key typed into a text field, a whole text typed over the field, a change
// of Tab page, in turn), recorded and then replayed. Ours: the toolkit at
// display kind 0 writes each action's trail line while the action's
// callbacks run, then plays the trail file back, firing the same callbacks
// with the same values. The peer: Qt 5's QTestEventList (offscreen
// platform) holding the same user input as events (a mouse click on the
// button, a key click, Ctrl+A and the text's key clicks, a mouse click on
// the other tab of a QTabWidget's bar) and simulating them on a QDialog
// with the same button, a QLineEdit and the QTabWidget: its recording is
// the session run live while its events are added to the list. The two
// sides do not go through the same input path: ours fires each action at
// the callback level, with no display, while the peer simulates every key
// and click through its widgets' event handling (some six times the input
// callbacks), so the rows are named for that: ours "ActionsFired", the
// peer's "InputSimulated". Each row checks that every action reached its
// callback; the counters give the callbacks each kind of action fired.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTestEventList>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/plat_resource.h"
#include "ui/commands/cmd_replay.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/toolkit/ui_toolkit.h"
#include "ui/trails/trl_coord.h"
#include "ui/trails/trl_output.h"

namespace {

constexpr int kActions = 100000;
constexpr int kKinds = 4; // click, key, text, page change
constexpr const char* kTypedText = "hello world";
constexpr int kTypedLength = 11;
// Our Input lines: one a key, one a text typed over the field.
constexpr int kOurInputs = 2 * (kActions / kKinds);
// The line edit's edits: one a key, one a key of the text.
constexpr int kPeerInputs = (1 + kTypedLength) * (kActions / kKinds);

constexpr int32_t kAttrDialogStyle = 16;
constexpr int32_t kAttrSelectedNames = 72;
constexpr int32_t kAttrTrailOutput = 203;
constexpr int32_t kGlobalNativeInstance = 4041;
constexpr int32_t kActionTrailEnd = 56;

// The callbacks each kind of action fired, on either side.
struct Fired {
    int clicks = 0;
    int inputs = 0;
    int pages = 0;

    // Every click and page change fired once; inputs counts the field's
    // changes, per key on the peer's side, per line on ours.
    bool whole(int inputs_expected) const
    {
        return clicks == kActions / kKinds && inputs == inputs_expected && pages == kActions / kKinds;
    }
    void report(benchmark::State& state) const
    {
        state.counters["clicks"] = clicks;
        state.counters["inputs"] = inputs;
        state.counters["pages"] = pages;
    }
};

// Standard output sent elsewhere while a row times: the replay echoes each
// line it plays, and the results table must stay readable.
class QuietOutput {
public:
    QuietOutput()
    {
        std::fflush(stdout);
        m_saved = dup(1);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            (void)dup2(null, 1);
            close(null);
        }
    }
    ~QuietOutput()
    {
        std::fflush(stdout);
        if (m_saved >= 0) {
            (void)dup2(m_saved, 1);
            close(m_saved);
        }
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int m_saved = -1;
};

// ---- Ours ---------------------------------------------------------------------------------------

Fired& ours_fired()
{
    static Fired fired;
    return fired;
}

int ours_clicked(intptr_t, intptr_t)
{
    ++ours_fired().clicks;
    return 0;
}

int ours_input(intptr_t, intptr_t)
{
    ++ours_fired().inputs;
    return 0;
}

int ours_page(intptr_t, intptr_t)
{
    ++ours_fired().pages;
    return 0;
}

// The end of a trail ends the process unless something listens for it.
int ours_trail_ended(intptr_t, intptr_t)
{
    return 0;
}

struct Toolkit {
    std::string error;
    std::string folder;
    std::string trail;
    db_handle button = DB_HANDLE_ERROR;
    db_handle area = DB_HANDLE_ERROR;
    db_handle tab = DB_HANDLE_ERROR;

    Toolkit()
    {
        char pattern[] = "/tmp/zv_bench_trail_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            error = "no scratch folder";
            return;
        }
        folder = pattern;
        trail = folder + "/session.txt";
        (void)ui_global_modify(kGlobalNativeInstance, static_cast<void*>(plat_get_module_handle_w(nullptr)));
        static std::string program = "bench_trail_replay";
        static std::string no_graphics = "-nographics";
        static std::string no_trail = "-uinolog";
        static char* argv[] = {program.data(), no_trail.data(), no_graphics.data(), nullptr};
        int32_t argc = 3;
        if (ui_initialize(&argc, argv, "BenchTrail", "BenchTrail") != 0) {
            error = "the toolkit did not start";
            return;
        }
        const char* text =
            "(Dialog bench (Components (PushButton a) (TextArea ta) (SubLayout l))"
            " (Resources (.Layout (Grid (Rows 1 1 1) (Cols 1) a ta l))))\n"
            "(Layout l (Components (Tab t p1 p2)) (Resources (t.Decorated True) (.Layout (Grid (Rows 1) (Cols 1) t))))\n"
            "(Layout p1 (Components (PushButton b)) (Resources (.Label \"One\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n"
            "(Layout p2 (Components (PushButton c)) (Resources (.Label \"Two\") (.Layout (Grid (Rows 1) (Cols 1) c))))\n";
        if (ui_create_device_from_string("bench", "bench", text) != 0 ||
            ui_modify("bench", "bench", kAttrDialogStyle, UI_MODELESS) != 0 || ui_activate_device("bench") != 0 ||
            ui_add_action("bench", "a", UI_ACTION_ACTIVATE, ours_clicked, 0, 0) != 0 ||
            ui_add_action("bench", "ta", UI_ACTION_INPUT, ours_input, 0, 0) != 0 ||
            ui_add_action("bench", "t", UI_ACTION_SELECT, ours_page, 0, 0) != 0 ||
            _ui_krn_loop_global_add_action(kActionTrailEnd, ours_trail_ended, 0, 0) != 0 ||
            ui_modify("bench", "bench", kAttrTrailOutput, 1) != 0) {
            error = "the dialog was not made";
            return;
        }
        button = _ui_krn_mgr_find_component("bench", "a");
        area = _ui_krn_mgr_find_component("bench", "ta");
        tab = _ui_krn_mgr_find_component("bench", "t");
    }
    ~Toolkit()
    {
        if (!folder.empty()) {
            (void)std::remove(trail.c_str());
            (void)rmdir(folder.c_str());
        }
    }

    void select_page(const char* page) const
    {
        const char* const names[] = {page};
        (void)_ui_krn_class_modify(tab, kAttrSelectedNames, names, 1);
    }
    void set_text(const char16_t* text) const { (void)_ui_krn_class_modify(area, textarea::ATTR_VALUE, text, 1); }
    // Back to the state the session starts from, callbacks uncounted.
    void reset() const
    {
        select_page("p1");
        set_text(u"");
        ours_fired() = {};
    }

    // The user's actions with the trail output on: each fires its callbacks
    // and writes its line.
    bool record() const
    {
        uitrl::_tc_reset();
        uitrl::_ui_trail_output_reset();
        if (uitrl::_ui_trail_set_output_file(trail.c_str()) != 0 || uitrl::_ui_trail_output_start("BenchTrail") != 0)
            return false;
        std::u16string typed;
        bool second_page = false;
        for (int i = 0; i < kActions; ++i) {
            switch (i % kKinds) {
            case 0:
                (void)_ui_krn_fire_action_flag(button, UI_ACTION_ACTIVATE, 1);
                break;
            case 1:
                typed += u'x';
                set_text(typed.c_str());
                (void)_ui_krn_fire_action_flag(area, UI_ACTION_INPUT, 1);
                break;
            case 2:
                typed = u"hello world"; // kTypedText
                set_text(typed.c_str());
                (void)_ui_krn_fire_action_flag(area, UI_ACTION_INPUT, 1);
                break;
            default:
                second_page = !second_page;
                select_page(second_page ? "p2" : "p1");
                (void)_ui_krn_fire_action_flag(tab, UI_ACTION_SELECT, 1);
                break;
            }
        }
        uitrl::_ui_trail_output_reset();
        (void)uitrl::_ui_trail_set_output_enabled(0);
        return true;
    }

    // The trail file played back to its end, each line's action fired.
    bool replay() const
    {
        if (uicmd::_ui_trail_set_input_file(trail.c_str()) != 0 || uicmd::_ui_trail_input_start() != 0)
            return false;
        while (_ui_krn_trail_is_playing() != 0) {
            db_handle component = DB_HANDLE_ERROR;
            int32_t action = 0;
            void* command = nullptr;
            void* context = nullptr;
            unsigned char event[UI_COMMAND_VALUE_SIZE] = {};
            if (uicmd::_ui_trail_read_next_action(&component, &action, &command, &context, event) != 0)
                (void)_ui_krn_fire_action_event(component, action, context, command, event);
            while (_ui_krn_process_queued_action() == 1) {
            }
        }
        uicmd::_ui_trail_input_reset();
        uitrl::_tc_reset();
        _ui_krn_set_trail_playing(0);
        return true;
    }
};

// The action lines of a trail file.
int action_lines(const std::string& path)
{
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.rfind("~ ", 0) == 0 ? 1 : 0;
    return count;
}

Toolkit& toolkit()
{
    static Toolkit made;
    return made;
}

bool toolkit_started(benchmark::State& state)
{
    if (!toolkit().error.empty()) {
        state.SkipWithError(toolkit().error.c_str());
        return false;
    }
    return true;
}

void BM_TrailReplay_ours_ActionsFired_Record(benchmark::State& state)
{
    if (!toolkit_started(state))
        return;
    const Toolkit& t = toolkit();
    for (auto _ : state) {
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
        const QuietOutput quiet;
        if (!t.record()) {
            state.SkipWithError("the trail output did not start");
            return;
        }
    }
    if (!ours_fired().whole(kOurInputs))
        state.SkipWithError("an action did not reach its callback");
    ours_fired().report(state);
}
BENCHMARK(BM_TrailReplay_ours_ActionsFired_Record)->Unit(benchmark::kMillisecond);

void BM_TrailReplay_ours_ActionsFired_Replay(benchmark::State& state)
{
    if (!toolkit_started(state))
        return;
    const Toolkit& t = toolkit();
    t.reset();
    {
        const QuietOutput quiet;
        if (!t.record()) {
            state.SkipWithError("the trail output did not start");
            return;
        }
    }
    const int lines = action_lines(t.trail);
    state.counters["trail_lines"] = lines;
    if (lines != kActions) {
        state.SkipWithError("the trail holds another number of action lines");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
        const QuietOutput quiet;
        if (!t.replay()) {
            state.SkipWithError("the trail did not start playing");
            return;
        }
    }
    if (!ours_fired().whole(kOurInputs))
        state.SkipWithError("a replayed action did not reach its callback");
    ours_fired().report(state);
}
BENCHMARK(BM_TrailReplay_ours_ActionsFired_Replay)->Unit(benchmark::kMillisecond);

// ---- Qt 5 ---------------------------------------------------------------------------------------

struct QtDialog {
    QDialog* dialog = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* edit = nullptr;
    QTabWidget* tabs = nullptr;
    Fired fired;

    QtDialog()
    {
        static int argc = 1;
        static char name[] = "bench_trail_replay";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static QApplication application(argc, argv);
        dialog = new QDialog;
        auto* column = new QVBoxLayout(dialog);
        button = new QPushButton("First");
        edit = new QLineEdit;
        tabs = new QTabWidget;
        tabs->addTab(new QPushButton("Page one"), "One");
        tabs->addTab(new QPushButton("Page two"), "Two");
        column->addWidget(button);
        column->addWidget(edit);
        column->addWidget(tabs);
        QObject::connect(button, &QPushButton::clicked, [this] { ++fired.clicks; });
        QObject::connect(edit, &QLineEdit::textEdited, [this] { ++fired.inputs; });
        QObject::connect(tabs, &QTabWidget::currentChanged, [this] { ++fired.pages; });
        dialog->show();
        (void)QTest::qWaitForWindowExposed(dialog);
    }
    void reset()
    {
        tabs->setCurrentIndex(0);
        edit->clear();
        fired = {};
    }
};

QtDialog& qt_dialog()
{
    static QtDialog made;
    return made;
}

// The same user input as events, each with the widget it goes to; a text
// typed over the field is Ctrl+A and one event of its key clicks.
struct QtSession {
    QTestEventList events;
    std::vector<QWidget*> targets;
};

// live: each action's events are simulated as they are added, as the
// user's session runs while it is recorded.
void qt_record(QtDialog& d, QtSession* session, bool live)
{
    QTabBar* bar = d.tabs->tabBar();
    bool second_page = false;
    for (int i = 0; i < kActions; ++i) {
        const int first = session->events.size();
        switch (i % kKinds) {
        case 0:
            session->events.addMouseClick(Qt::LeftButton);
            session->targets.push_back(d.button);
            break;
        case 1:
            session->events.addKeyClick('x');
            session->targets.push_back(d.edit);
            break;
        case 2:
            session->events.addKeyClick(Qt::Key_A, Qt::ControlModifier);
            session->targets.push_back(d.edit);
            session->events.addKeyClicks(QString::fromLatin1(kTypedText));
            session->targets.push_back(d.edit);
            break;
        default:
            second_page = !second_page;
            session->events.addMouseClick(Qt::LeftButton, Qt::NoModifier, bar->tabRect(second_page ? 1 : 0).center());
            session->targets.push_back(bar);
            break;
        }
        for (int e = first; live && e < session->events.size(); ++e)
            session->events.at(e)->simulate(session->targets[static_cast<size_t>(e)]);
    }
}

void qt_replay(const QtSession& session)
{
    for (int i = 0; i < session.events.size(); ++i)
        session.events.at(i)->simulate(session.targets[static_cast<size_t>(i)]);
}

void BM_TrailReplay_peer_InputSimulated_Record(benchmark::State& state)
{
    QtDialog& d = qt_dialog();
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
        QtSession session;
        qt_record(d, &session, true);
        state.PauseTiming();
        session.events.clear();
        state.ResumeTiming();
    }
    if (!d.fired.whole(kPeerInputs))
        state.SkipWithError("an event did not reach its callback");
    d.fired.report(state);
}
BENCHMARK(BM_TrailReplay_peer_InputSimulated_Record)->Unit(benchmark::kMillisecond);

void BM_TrailReplay_peer_InputSimulated_Replay(benchmark::State& state)
{
    QtDialog& d = qt_dialog();
    QtSession session;
    qt_record(d, &session, false);
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
        qt_replay(session);
    }
    if (!d.fired.whole(kPeerInputs))
        state.SkipWithError("an event did not reach its callback");
    d.fired.report(state);
}
BENCHMARK(BM_TrailReplay_peer_InputSimulated_Replay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
