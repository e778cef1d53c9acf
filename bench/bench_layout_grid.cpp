// The grid layout's passes over a nested tree of 200 fixed-size children
// (four levels: a 1 x 2 grid of 2 x 2 grids of 5 x 6 grids whose last row
// is one child spanning the row, children with offsets): the natural-size
// pass, the placement pass (two sizes in turn, each moving every child),
// the relayout after a one-pixel width change and the relayout to the same
// rectangle, against Qt 5's QGridLayout on the same tree of items with
// fixed size hints (offscreen platform). Before its timed passes a row
// places both trees at the sizes it takes, so that on either side every
// timed pass is one like those that follow it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QLayoutItem>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ui_kernel_fills.h"
#include "ui/components/containers/layout.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/kernel/svc_containers.h"
#include "ui/kernel/ui_init.h"

namespace {

constexpr int kOuterColumns = 2;
constexpr int kMiddle = 2;   // a 2 x 2 grid in each outer cell
constexpr int kRows = 5;
constexpr int kColumns = 6;  // 4 full rows of 6, then one child across the row
constexpr int kLeft = 2;     // every child's left and top offset
constexpr int kTop = 1;

int32_t hint_width(int index)
{
    return 30 + index % 7 * 5;
}

int32_t hint_height(int index)
{
    return 16 + index % 3 * 4;
}

// ---- This toolkit -------------------------------------------------------------------------

enum : int32_t { BOX_WIDTH = 12, BOX_HEIGHT = 11 };

int box_get_size(db_handle box, ui_size* natural, ui_size* minimum)
{
    *natural = {_ui_attr_retrieve_int(box, BOX_WIDTH), _ui_attr_retrieve_int(box, BOX_HEIGHT)};
    *minimum = *natural;
    return 0;
}

// A component of fixed size holding what every kind holds, its platform
// parts (_ClassParts, 787) included.
int box_methods(db_handle key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods* methods)
{
    methods->get_size = box_get_size;
    static const ui_attr_default box[] = {
        {BOX_HEIGHT, 0}, {BOX_WIDTH, 0}, {3, 1},   {43, 0},   {57, -1}, {58, -1}, {214, kTop}, {215, -1},
        {216, kLeft},    {217, -1},      {59, 1},  {60, 1},   {61, 1},  {62, 1},  {70, -1},    {71, -1},
        {5, 1},          {137, 1},       {787, 0},  {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, box);
}

struct Toolkit {
    db_handle root = DB_HANDLE_ERROR;
    std::vector<db_handle> layouts; // children before their parents

    Toolkit()
    {
        ui_fill_install_all();
        ui_containers_services containers = *_ui_krn_containers_services();
        containers.layout_get_methods = _ui_layout_get_methods;
        _ui_krn_set_containers_services(&containers);
        ui_buttons_services buttons = {sizeof buttons,
                                       ui_fill_detail::kind_get_methods,
                                       ui_fill_detail::kind_get_methods,
                                       ui_fill_detail::kind_get_methods,
                                       ui_fill_detail::kind_get_methods,
                                       ui_fill_detail::kind_get_methods,
                                       ui_fill_detail::kind_get_methods,
                                       ui_fill_detail::kind_get_methods,
                                       ui_fill_detail::kind_get_methods,
                                       ui_fill_detail::kind_get_methods,
                                       ui_fill_detail::kind_get_methods,
                                       ui_fill_detail::kind_get_methods,
                                       ui_fill_detail::kind_get_methods};
        buttons.label_get_methods = box_methods;
        _ui_krn_set_buttons_services(&buttons);
        _ui_set_display_kind(UI_DISPLAY_NONE);
        (void)db_init(29);
        const db_handle ui = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
        (void)_ui_krn_initialize(ui);
        const ui_attr_slot none[] = {0};
        const db_handle dialog = _ui_krn_create_dialog_component("Bench", none);
        root = layout(dialog, "outer", 0, 0);
        int index = 0;
        int serial = 0;
        for (int outer = 0; outer < kOuterColumns; ++outer) {
            const db_handle middle = layout(root, ("m" + std::to_string(outer)).c_str(), 0, outer);
            for (int cell = 0; cell < kMiddle * kMiddle; ++cell) {
                const db_handle inner =
                    layout(middle, ("i" + std::to_string(serial++)).c_str(), cell / kMiddle, cell % kMiddle);
                for (int row = 0; row < kRows; ++row) {
                    const bool spanning = row == kRows - 1;
                    for (int column = 0; column < (spanning ? 1 : kColumns); ++column) {
                        const std::string name = "b" + std::to_string(index);
                        const db_handle box = _ui_krn_create_component(inner, name.c_str(), KRN_CLASS_LABEL);
                        (void)_ui_attr_modify_int(box, BOX_WIDTH, hint_width(index));
                        (void)_ui_attr_modify_int(box, BOX_HEIGHT, hint_height(index));
                        (void)_ui_krn_grid_insert(box, nullptr, row, column, spanning ? kColumns : 1, 1,
                                                  column == 0 || spanning ? 1 : 0, row == 0 ? 1 : 0);
                        (void)_ui_krn_manage(box);
                        ++index;
                    }
                }
                layouts.push_back(inner);
            }
            layouts.push_back(middle);
        }
        layouts.push_back(root);
    }

    db_handle layout(db_handle parent, const char* name, int row, int column)
    {
        const db_handle key = _ui_krn_create_component(parent, name, KRN_CLASS_LAYOUT);
        (void)_ui_attr_modify_int(key, 57, 3); // HorzOffset for the layout's children
        // Attached on every side, a sub-layout fills its cell as Qt's do
        // (a Layout's default centres it at its natural size).
        for (int32_t attach = 59; attach <= 62; ++attach)
            (void)_ui_attr_modify_int(key, attach, 1);
        if (parent != DB_HANDLE_ERROR && krn_get_class_id(parent) == KRN_CLASS_LAYOUT)
            (void)_ui_krn_grid_insert(key, nullptr, row, column, 1, 1, 1, 1);
        return key;
    }

    // Each pass is a function of its own (never inlined), so that an
    // instruction-count profile can count the passes by their calls.
    // Natural and minimum sizes, children before parents.
    [[gnu::noinline]] void measure()
    {
        for (db_handle key : layouts)
            (void)_ui_krn_manage(key);
    }
    [[gnu::noinline]] void place(int32_t width, int32_t height)
    {
        const ui_rect rect = {0, 0, width, height};
        (void)_ui_krn_resize(root, &rect);
    }
    // Measures the tree and places it at each size a row's passes take, so
    // that the first timed pass of a run finds what every later one finds
    // (a profile counting place() leaves these out).
    void settle(const int32_t (&widths)[2], const int32_t (&heights)[2])
    {
        measure();
        for (int turn = 0; turn < 2; ++turn) {
            const ui_rect rect = {0, 0, widths[turn], heights[turn]};
            (void)_ui_krn_resize(root, &rect);
        }
    }
};

Toolkit& toolkit()
{
    static Toolkit instance;
    return instance;
}

// ---- Qt 5 ---------------------------------------------------------------------------------

// A child of fixed size with the toolkit's child offsets: its cell holds the
// offsets before it, and it takes its place that far into the cell, as a
// toolkit child's grid places it (the grid itself, not a grid per child).
class FixedItem : public QLayoutItem {
public:
    explicit FixedItem(QSize hint) : m_hint(hint + QSize(kLeft, kTop)) {}
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSize() const override { return m_hint; }
    QSize maximumSize() const override { return {QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX}; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return false; }
    void setGeometry(const QRect& rect) override { m_rect = rect.adjusted(kLeft, kTop, 0, 0); }
    QRect geometry() const override { return m_rect; }

private:
    QSize m_hint;
    QRect m_rect;
};

QGridLayout* qt_grid()
{
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(3, 0, 3, 0);
    return grid;
}

struct Qt5Tree {
    QGridLayout* root = nullptr;
    std::vector<QGridLayout*> grids; // every grid, so that a pass can forget every cached hint

    Qt5Tree()
    {
        static int argc = 1;
        static char name[] = "bench_layout_grid";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static QApplication application(argc, argv);
        root = qt_grid();
        grids.push_back(root);
        int index = 0;
        for (int outer = 0; outer < kOuterColumns; ++outer) {
            QGridLayout* middle = qt_grid();
            for (int cell = 0; cell < kMiddle * kMiddle; ++cell) {
                QGridLayout* inner = qt_grid();
                for (int row = 0; row < kRows; ++row) {
                    const bool spanning = row == kRows - 1;
                    for (int column = 0; column < (spanning ? 1 : kColumns); ++column) {
                        inner->addItem(new FixedItem({hint_width(index), hint_height(index)}), row, column, 1,
                                       spanning ? kColumns : 1);
                        ++index;
                    }
                }
                // The spanning row gave every column its sizeability.
                for (int column = 0; column < kColumns; ++column)
                    inner->setColumnStretch(column, 1);
                inner->setRowStretch(0, 1);
                middle->addLayout(inner, cell / kMiddle, cell % kMiddle);
                grids.push_back(inner);
            }
            root->addLayout(middle, 0, outer);
            grids.push_back(middle);
        }
    }
};

Qt5Tree& qt_tree()
{
    static Qt5Tree instance;
    return instance;
}

// Qt's passes, each a function of its own as the toolkit's are.
[[gnu::noinline]] void qt_measure(Qt5Tree& tree)
{
    for (QGridLayout* grid : tree.grids)
        grid->invalidate();
    benchmark::DoNotOptimize(tree.root->sizeHint());
    benchmark::DoNotOptimize(tree.root->minimumSize());
}

[[gnu::noinline]] void qt_place(Qt5Tree& tree, const QRect& rect)
{
    tree.root->setGeometry(rect);
}

// The same settling for Qt: its hints are cached by the first pass after a
// natural-size row invalidated them.
void qt_settle(Qt5Tree& tree, const int32_t (&widths)[2], const int32_t (&heights)[2])
{
    for (int turn = 0; turn < 2; ++turn)
        tree.root->setGeometry(QRect(0, 0, widths[turn], heights[turn]));
}

void BM_NaturalSize_Toolkit(benchmark::State& state)
{
    Toolkit& t = toolkit();
    for (auto _ : state)
        t.measure();
}

void BM_NaturalSize_Qt5(benchmark::State& state)
{
    Qt5Tree& tree = qt_tree();
    for (auto _ : state)
        qt_measure(tree);
}

// Every strip of the tree is sizeable across or along, so each of the two
// sizes moves or resizes every child. Each side settles at the sizes a row
// takes before its timed passes.
constexpr int32_t kPlaceWidths[2] = {2200, 2260};
constexpr int32_t kPlaceHeights[2] = {700, 724};
constexpr int32_t kOnePixelWidths[2] = {2200, 2201};
constexpr int32_t kSameWidths[2] = {2200, 2200};
constexpr int32_t kOneHeight[2] = {700, 700};

void BM_Placement_Toolkit(benchmark::State& state)
{
    Toolkit& t = toolkit();
    t.settle(kPlaceWidths, kPlaceHeights);
    int turn = 0;
    for (auto _ : state) {
        t.place(kPlaceWidths[turn], kPlaceHeights[turn]);
        turn ^= 1;
    }
}

void BM_Placement_Qt5(benchmark::State& state)
{
    Qt5Tree& tree = qt_tree();
    qt_settle(tree, kPlaceWidths, kPlaceHeights);
    int turn = 0;
    for (auto _ : state) {
        qt_place(tree, QRect(0, 0, kPlaceWidths[turn], kPlaceHeights[turn]));
        turn ^= 1;
    }
}

void BM_RelayoutAfterOnePixel_Toolkit(benchmark::State& state)
{
    Toolkit& t = toolkit();
    t.settle(kOnePixelWidths, kOneHeight);
    int32_t extra = 0;
    for (auto _ : state) {
        t.place(2200 + extra, 700);
        extra ^= 1;
    }
}

void BM_RelayoutAfterOnePixel_Qt5(benchmark::State& state)
{
    Qt5Tree& tree = qt_tree();
    qt_settle(tree, kOnePixelWidths, kOneHeight);
    int extra = 0;
    for (auto _ : state) {
        qt_place(tree, QRect(0, 0, 2200 + extra, 700));
        extra ^= 1;
    }
}

} // namespace

void BM_UnchangedRelayout_Toolkit(benchmark::State& state)
{
    Toolkit& t = toolkit();
    t.settle(kSameWidths, kOneHeight);
    for (auto _ : state)
        t.place(2200, 700);
}

void BM_UnchangedRelayout_Qt5(benchmark::State& state)
{
    Qt5Tree& tree = qt_tree();
    qt_settle(tree, kSameWidths, kOneHeight);
    for (auto _ : state)
        qt_place(tree, QRect(0, 0, 2200, 700));
}

BENCHMARK(BM_NaturalSize_Toolkit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaturalSize_Qt5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Placement_Toolkit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Placement_Qt5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayoutAfterOnePixel_Toolkit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayoutAfterOnePixel_Qt5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnchangedRelayout_Toolkit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnchangedRelayout_Qt5)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
