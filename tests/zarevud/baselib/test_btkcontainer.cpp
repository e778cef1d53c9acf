/*
 * Runs the arrays, sets, maps, ring queue and linked stack of btkcontainer.h through GoogleTest
 * cases and checks contents, order, capacity and element lifetimes. Arrays are compared through
 * contents(), which copies one into a std::vector so that a mismatch prints whole. Lifetimes are
 * seen from outside: Tracked counts copies and destructions in static counters, and btkString
 * elements show theirs through the reference count of a shared buffer. The counters and the remove
 * hook's globals outlive a single container, so the Tracked test clears its counters just before
 * each step it measures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarevud/baselib/btkcontainer.h"

namespace {

std::vector<int> contents(const btkXArray<int>& a)
{
    std::vector<int> v;
    for (int32_t i = 0; i < a.Count(); i++)
        v.push_back(a[i]);
    return v;
}

TEST(btkXArray, CapacityGrowsAndShrinksByPowersOfTwo)
{
    btkXArray<int> a;
    EXPECT_EQ(a.Capacity(), 0);
    // want[i] is the capacity after i + 1 elements, the smallest power of two that holds them: the
    // third element moves it from 2 to 4 and the ninth from 8 to 16.
    const int want[] = { 1, 2, 4, 4, 8, 8, 8, 8, 16 };
    for (int i = 0; i < 9; i++) {
        ASSERT_TRUE(a.Add(i));
        EXPECT_EQ(a.Capacity(), want[i]) << "after append " << i + 1;
    }
    // Remove takes an index here. The value 0 was added once, so only removal by position can
    // bring the count from 9 down to 5 and end this loop.
    while (a.Count() > 5)
        a.Remove(0);
    EXPECT_EQ(a.Capacity(), 8);
    // Five elements still need 8 slots; the fourth is the first count that fits in 4, so the
    // shrink happens exactly on this removal.
    a.Remove(0);
    EXPECT_EQ(a.Count(), 4);
    EXPECT_EQ(a.Capacity(), 4);
    a.RemoveAt(0, 4);
    EXPECT_EQ(a.Capacity(), 0);

    btkXArray<int> reserved;
    // A reservation is rounded up to a power of two as well, 5 to 8, while a reservation of 0
    // leaves the array without capacity.
    reserved.ConstructReserved(5);
    EXPECT_EQ(reserved.Capacity(), 8);
    btkXArray<int> none;
    none.ConstructReserved(0);
    EXPECT_EQ(none.Capacity(), 0);
}

TEST(btkXArray, InsertRemoveAndCopy)
{
    btkXArray<int> a;
    a.Add(1);
    a.Add(2);
    const int more[] = { 7, 8, 9 };
    ASSERT_TRUE(a.InsertAt(0, more, 3));
    EXPECT_EQ(contents(a), (std::vector<int>{ 7, 8, 9, 1, 2 }));
    // The arguments are a position and a count: two elements from index 1 on, 8 and 9, go away.
    a.RemoveAt(1, 2);
    EXPECT_EQ(contents(a), (std::vector<int>{ 7, 1, 2 }));
    // An element of the array itself survives the growth it causes.
    a.Add(a[0]);
    // Three elements sit in four slots, so the Add before this one takes the last free slot. This
    // fifth element forces the move to 8 slots while its source still lies in the old storage.
    a.Add(a[1]);
    EXPECT_EQ(contents(a), (std::vector<int>{ 7, 1, 2, 7, 1 }));
    btkXArray<int> b(a);
    // Writing to the copy must not reach the source, so the two arrays cannot share storage.
    b.Set(0, 42);
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(b.Count(), 5);
    btkXArray<int> c;
    c = b;
    EXPECT_EQ(contents(c), contents(b));
}

// Counts every copy and destruction of a class element.
struct Tracked {
    static int copies;
    static int destroyed;
    std::string name;
    explicit Tracked(const char* n) : name(n) {}
    // Declaring the copy constructor suppresses the implicit move constructor, so a move of an
    // element is counted as a copy too. Assignment is not counted.
    Tracked(const Tracked& other) : name(other.name) { copies++; }
    ~Tracked() { destroyed++; }
};
int Tracked::copies = 0;
int Tracked::destroyed = 0;

TEST(btkClassXArray, MovedElementsAreCopiedOnceAndDestroyedOnce)
{
    {
        btkClassXArray<Tracked> a;
        // Room for 8 is made up front so that inserting three elements behind two stays within the
        // capacity. The counts below then cover the shift alone, without a reallocation.
        a.ConstructReserved(5);
        a.Add(Tracked("a"));
        a.Add(Tracked("b"));
        ASSERT_EQ(a.Capacity(), 8);
        Tracked extra[] = { Tracked("x"), Tracked("y"), Tracked("z") };
        Tracked::copies = 0;
        Tracked::destroyed = 0;
        ASSERT_TRUE(a.InsertAt(0, extra, 3));
        // Two moved elements and three inserted copies.
        EXPECT_EQ(Tracked::copies, 5);
        // The old places of "a" and "b" are destroyed once each after their copies are made; the
        // three sources in extra stay alive.
        EXPECT_EQ(Tracked::destroyed, 2);
        std::string order;
        for (int32_t i = 0; i < a.Count(); i++)
            order += a[i].name;
        EXPECT_EQ(order, "xyzab");
        Tracked::copies = 0;
        Tracked::destroyed = 0;
    }
    // Leaving the block destroys the five elements of the array and the three objects in extra.
    EXPECT_EQ(Tracked::destroyed, 5 + 3);
}

TEST(btkClassXArray, StringsShareTheirBuffers)
{
    btkString s("shared");
    {
        btkClassXArray<btkString> a;
        for (int i = 0; i < 20; i++)
            a.Add(s);
        // One reference is held by s itself and one by each of the 20 elements. Removing 15 leaves
        // 1 + 5, and copying the array adds 5 more to make 11.
        EXPECT_EQ(s.BufferRefCount(), 21);
        a.RemoveAt(0, 15);
        EXPECT_EQ(s.BufferRefCount(), 6);
        btkClassXArray<btkString> b(a);
        EXPECT_EQ(s.BufferRefCount(), 11);
        // Both elements already share the buffer, so the reference given up and the one taken
        // cancel out.
        a.Set(0, a[1]);
        EXPECT_EQ(s.BufferRefCount(), 11);
    }
    EXPECT_EQ(s.BufferRefCount(), 1);
}

TEST(btkXArray, BinarySearch)
{
    struct Case { int key; bool found; int32_t index; };
    // For a missing key, index is the place where it would have to be inserted: 25 belongs between
    // 20 and 30, at 2, and 35 behind the last element, at 3.
    const Case cases[] = { { 25, false, 2 }, { 5, false, 0 }, { 35, false, 3 }, { 20, true, 1 }, { 10, true, 0 } };
    btkXArray<int> up;
    for (int v : { 10, 20, 30 })
        up.Add(v);
    for (const Case& c : cases) {
        // Preset to a value no search gives, so a search that fails without storing an index is
        // noticed.
        int32_t index = -1;
        EXPECT_EQ(up.BinarySearch(&c.key, btkKeyCompare_Int, &index), c.found) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
    btkXArray<int> down;
    down.SetDescending(true);
    for (int v : { 30, 20, 10 })
        down.Add(v);
    // In descending order the insertion places are mirrored: 35 goes to the front at 0 and 5 to
    // the end at 3.
    const Case down_cases[] = { { 25, false, 1 }, { 5, false, 3 }, { 35, false, 0 }, { 20, true, 1 } };
    for (const Case& c : down_cases) {
        int32_t index = -1;
        EXPECT_EQ(down.BinarySearch(&c.key, btkKeyCompare_Int, &index), c.found) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
    int32_t index = 5;
    btkXArray<int> empty;
    EXPECT_FALSE(empty.BinarySearch(&cases[0].key, btkKeyCompare_Int, &index));
    EXPECT_EQ(index, 0);
}

TEST(btkIterImpl, RemovingWhileIteratingVisitsEveryElementOnce)
{
    btkXArray<int> a;
    for (int v = 1; v <= 6; v++)
        a.Add(v);
    std::vector<int> seen;
    btkXArray<int>::Iter it(a);
    for (it.Reset(); !it.AtEnd(); it.Next()) {
        seen.push_back(it.Value());
        if (it.Value() % 2 == 0)
            it.RemoveCurrent();
    }
    EXPECT_EQ(seen, (std::vector<int>{ 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(contents(a), (std::vector<int>{ 1, 3, 5 }));
}

TEST(btkSet, SetsKeepKeyOrder)
{
    btkSet<int> set(btkKeyCompare_Int);
    // The second 1 is dropped, which leaves 1, 3, 4, 5. The sorted array further down keeps its
    // duplicate and holds 1, 2, 3, 3.
    for (int v : { 5, 1, 3, 1, 4 })
        set.Add(v);
    ASSERT_EQ(set.Count(), 4);
    EXPECT_EQ(set[0], 1);
    EXPECT_EQ(set[3], 5);
    EXPECT_TRUE(set.Has(3));
    EXPECT_TRUE(set.Remove(3));
    EXPECT_FALSE(set.Has(3));

    btkStringSet names;
    for (const char* n : { "pear", "apple", "fig", "apple" })
        names.Add(btkString(n));
    ASSERT_EQ(names.Count(), 3);
    EXPECT_STREQ(names[0].Text(), "apple");
    EXPECT_STREQ(names[2].Text(), "pear");
    EXPECT_TRUE(names.Has(btkString("fig")));

    btkSortedXArray<int> sorted(btkKeyCompare_Int);
    for (int v : { 3, 1, 3, 2 })
        sorted.Add(v);
    EXPECT_EQ(sorted.Count(), 4);
    EXPECT_EQ(sorted[1], 2);
    EXPECT_EQ(sorted.IndexOf(7), -1);
}

int s_hook_calls = 0;
std::string s_hook_key;
void remember_removed(void* key, void* value)
{
    s_hook_calls++;
    // The hook receives pointers to the stored key and value. The key's text is copied out because
    // the test reads it after the entry has gone.
    s_hook_key = static_cast<btkString*>(key)->Text();
    EXPECT_EQ(*static_cast<int*>(value), 2);
}

TEST(btkMap, SetFindRemoveAndTheRemoveHook)
{
    btkStringMap<int> map;
    map.Set("two", 2);
    map.Set("one", 1);
    map.Set("three", 3);
    map.Set("one", 11);
    ASSERT_EQ(map.Count(), 3);
    ASSERT_NE(map.Find("one"), nullptr);
    EXPECT_EQ(*map.Find("one"), 11);
    EXPECT_EQ(map.Find("four"), nullptr);

    map.RemoveHook = remember_removed;
    EXPECT_TRUE(map.Remove("two"));
    EXPECT_FALSE(map.Remove("two"));
    // The second Remove found nothing, so it must not have called the hook.
    EXPECT_EQ(s_hook_calls, 1);
    EXPECT_EQ(s_hook_key, "two");

    std::string keys;
    btkStringMap<int>::Iter it(map);
    for (it.Reset(); !it.AtEnd(); it.Next())
        keys += std::string(it.Key().Text()) + "=" + std::to_string(it.Value()) + ";";
    EXPECT_EQ(keys, "one=11;three=3;");

    btkMap<uint64_t, const char*> by_id(btkKeyCompare_UInt64);
    // The largest key must sort behind 7. A comparison that treated it as signed would see -1 and
    // put it first.
    by_id.Set(UINT64_MAX, "max");
    by_id.Set(7, "seven");
    EXPECT_EQ(by_id.KeyAt(0), 7u);
    EXPECT_STREQ(*by_id.Find(UINT64_MAX), "max");

    btkClassMap<btkWString, btkWString> wide(btkKeyCompare_WText);
    btkWString k, v;
    k.AssignWide(u"key");
    v.AssignWide(u"value");
    wide.Set(k, v);
    // The map's copy of the value shares the buffer of v; removing the entry has to destroy that
    // copy and give the reference back.
    EXPECT_EQ(v.BufferRefCount(), 2);
    wide.Remove(k);
    EXPECT_EQ(v.BufferRefCount(), 1);

    btkNonOwnerStringMap<int> plain;
    plain.Set("b", 2);
    plain.Set("a", 1);
    EXPECT_EQ(*plain.Find("a"), 1);
}

TEST(btkQueue, RingGrowsShrinksAndKeepsOrder)
{
    btkQueue<int> q;
    EXPECT_EQ(q.Capacity(), 8);
    int next_in = 0;
    int next_out = 0;
    // Wrap the ring before it fills.
    for (int i = 0; i < 5; i++)
        q.Push(next_in++);
    // Five pushes and four pops leave one element at slot 4, so the next pushes run past slot 7
    // and continue at slot 0.
    for (int i = 0; i < 4; i++) {
        int v;
        ASSERT_TRUE(q.Pop(&v));
        EXPECT_EQ(v, next_out++);
    }
    while (q.Size() < 7)
        q.Push(next_in++);
    EXPECT_EQ(q.Capacity(), 8);
    // Seven elements still fit a ring of 8, and the eighth makes it double. Growing has to unroll
    // the wrapped part, which the walk below checks from the oldest element on.
    q.Push(next_in++);
    EXPECT_EQ(q.Capacity(), 16);
    int walked = next_out;
    btkQueue<int>::Iter it(q);
    for (it.Reset(); !it.AtEnd(); it.Next())
        EXPECT_EQ(it.Value(), walked++);
    while (q.Size() > 8) {
        int v;
        q.Pop(&v);
        EXPECT_EQ(v, next_out++);
    }
    EXPECT_EQ(q.Capacity(), 16);
    int v;
    // Going from eight elements to seven halves the ring to 8, and it stays there even when the
    // queue is emptied.
    q.Pop(&v);
    EXPECT_EQ(v, next_out++);
    EXPECT_EQ(q.Capacity(), 8);
    while (q.Pop(&v))
        EXPECT_EQ(v, next_out++);
    EXPECT_EQ(next_out, next_in);
    EXPECT_EQ(q.Capacity(), 8);
    EXPECT_FALSE(q.Pop(&v));

    for (int i = 0; i < 1000; i++)
        q.Push(i);
    for (int i = 0; i < 1000; i++) {
        ASSERT_TRUE(q.Pop(&v));
        ASSERT_EQ(v, i);
    }
    EXPECT_EQ(q.Capacity(), 8);
}

TEST(btkStackImpl, ListAndStack)
{
    btkStackImpl list(sizeof(int));
    // Push copies sizeof(int) bytes from the address given; v no longer exists when the list is
    // read.
    for (int v : { 1, 2, 3 })
        list.Push(&v);
    std::vector<int> seen;
    btkListIterImpl it(&list);
    for (it.Reset(); !it.AtEnd(); it.Next())
        seen.push_back(*static_cast<int*>(it.Current()));
    EXPECT_EQ(seen, (std::vector<int>{ 3, 2, 1 }));
    list.FreeNodes();
    EXPECT_EQ(list.First(), nullptr);

    btkStack<int> stack;
    stack.Push(1);
    stack.Push(2);
    int top = 0;
    EXPECT_TRUE(stack.Pop(&top));
    EXPECT_EQ(top, 2);
    EXPECT_EQ(*stack.Top(), 1);
}

}  // namespace
