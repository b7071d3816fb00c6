// The containers: slot layout and element ownership of Array, growth of the
// value array, the linked list, and the keyed table's buckets, insertion
// order and rehashing.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "core/Array.h"
#include "core/String.h"

// Failed allocations must reach the program's own out-of-memory report, also
// under the address sanitizer.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// An element that counts its live instances, so that every removal path can
// be checked for deleting exactly what it removed.
struct Counted {
    // Shared by all instances, and raised by each constructor, copies included. Assignment leaves
    // it alone because it creates no instance.
    static int live;
    int value;
    // The value -1 marks elements that an array made by itself, as InsertNew and a growing
    // SetCount do.
    Counted() : value(-1) { ++live; }
    Counted(int v) : value(v) { ++live; }
    Counted(const Counted& o) : value(o.value) { ++live; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --live; }
};
int Counted::live = 0;

std::vector<int> Values(const Array<Counted>& a) {
    std::vector<int> v;
    for (const Counted& c : a) v.push_back(c.value);
    return v;
}

// The temporary passed to Append dies at the end of its statement, so afterwards the live count
// covers just the elements the array holds.
Array<Counted> Numbered(int n) {
    Array<Counted> a;
    for (int i = 0; i < n; ++i) a.Append(Counted(i));
    return a;
}

// ---------------------------------------------------------------------------
// Array

// The live count is taken when each test starts, so that a test is judged by
// the elements it made and deleted itself, whatever ran before it.
class ArrayTest : public testing::Test {
protected:
    void SetUp() override { baseline_ = Counted::live; }
    int Live() const { return Counted::live - baseline_; }

private:
    int baseline_ = 0;
};

TEST_F(ArrayTest, SlotLayoutFollowsTheGrowthAndInsertRules) {
    Array<Counted> a;
    struct Step {
        // Expected growth is to one and a half times the count, rounded down, with half of the
        // free slots in front: 7 elements get 10 slots and start at (10 - 7) / 2 = 1. The sixth
        // append finds slots 1 to 5 taken, so the pointers move down to slot 0 instead of the
        // block growing.
        int32 capacity, start;
    } afterAppend[] = {{1, 0}, {3, 0}, {3, 0}, {6, 1}, {6, 1}, {6, 0}, {10, 1}};
    for (int i = 0; i < 7; ++i) {
        a.Append(Counted(i));
        EXPECT_EQ(afterAppend[i].capacity, a.Capacity()) << "after " << i + 1;
        EXPECT_EQ(afterAppend[i].start, a.StartSlot()) << "after " << i + 1;
    }
    // Inserting at the front moves the pointers back while the free slots
    // lie behind, and uses the slot before the first once that is the
    // better side.
    a.Insert(0, Counted(-1));
    EXPECT_EQ(1, a.StartSlot());
    a.Insert(0, Counted(-2));
    EXPECT_EQ(1, a.StartSlot());
    a.Insert(0, Counted(-3));
    EXPECT_EQ(0, a.StartSlot());
    EXPECT_EQ(10, a.Capacity());
    EXPECT_EQ((std::vector<int>{-3, -2, -1, 0, 1, 2, 3, 4, 5, 6}), Values(a));

    // A copy is laid out afresh from the count rather than taking over the full block: 10 elements
    // get 15 slots and start at (15 - 10) / 2 = 2.
    Array<Counted> copy(a);
    EXPECT_EQ(15, copy.Capacity());
    EXPECT_EQ(2, copy.StartSlot());
    EXPECT_EQ(Values(a), Values(copy));
}

TEST_F(ArrayTest, InsertClampsTheIndexAndElementsNeverMove) {
    Array<Counted> a = Numbered(2);
    // Taken before any growth, to show later that the element stays at its address while the slots
    // pointing to it are moved.
    Counted* first = &a.At(0);
    a.Insert(99, Counted(7));
    a.Insert(-5, Counted(8));
    a.InsertNew(1);
    for (int i = 0; i < 100; ++i) {
        a.Insert(0, Counted(100 + i));
        a.Append(Counted(200 + i));
    }
    std::vector<int> values = Values(a);
    // The clamped inserts leave 8, -1, 0, 1, 7, and the 100 inserts at the front push these to
    // index 100 onwards. The element first at index 0 is therefore at 102.
    EXPECT_EQ((std::vector<int>{8, -1, 0, 1, 7}), std::vector<int>(values.begin() + 100, values.begin() + 105));
    EXPECT_EQ(first, &a.At(102));
    EXPECT_EQ(0, first->value);
    EXPECT_EQ(205, a.Count());
    EXPECT_EQ(nullptr, a.TryAt(205));
    EXPECT_EQ(nullptr, a.TryAt(-1));
    EXPECT_EQ(&a.At(3), a.TryAt(3));
}

TEST_F(ArrayTest, RemoveRange) {
    // Both ends are inclusive and clamped to the array, so -4..1 removes 0 and 1. A range that is
    // reversed or lies wholly in front of the array removes nothing and returns false.
    struct Case {
        int32 first, last;
        bool result;
        std::vector<int> left;
    } cases[] = {
        {5, 2, false, {0, 1, 2, 3, 4}}, {-4, 1, true, {2, 3, 4}}, {3, 99, true, {0, 1, 2}},
        {2, 2, true, {0, 1, 3, 4}},     {4, 3, false, {0, 1, 2, 3, 4}}, {-1, -1, false, {0, 1, 2, 3, 4}},
        {0, 4, true, {}},
    };
    for (const Case& c : cases) {
        Array<Counted> a = Numbered(5);
        EXPECT_EQ(c.result, a.RemoveRange(c.first, c.last)) << c.first << ".." << c.last;
        EXPECT_EQ(c.left, Values(a)) << c.first << ".." << c.last;
        EXPECT_EQ(static_cast<int>(c.left.size()), Live());
    }
    EXPECT_EQ(0, Live());
}

TEST_F(ArrayTest, EveryRemovalDeletesItsElements) {
    {
        Array<Counted> a = Numbered(6);
        a.RemoveAt(0);
        EXPECT_EQ(5, Live());
        a.SetCount(3);
        EXPECT_EQ((std::vector<int>{1, 2, 3}), Values(a));
        EXPECT_EQ(3, Live());
        EXPECT_EQ(6, a.Capacity());  // a smaller count keeps the slot block
        a.SetCount(5);
        EXPECT_EQ((std::vector<int>{1, 2, 3, -1, -1}), Values(a));
        // TakeAt hands the element to the caller, so `taken` stays in the live count after the
        // array is emptied.
        Counted taken = a.TakeAt(1);
        EXPECT_EQ(2, taken.value);
        EXPECT_EQ((std::vector<int>{1, 3, -1, -1}), Values(a));
        EXPECT_EQ(-1, a.TakeAt(4).value);  // outside: an empty element, nothing removed
        EXPECT_EQ(4, a.Count());
        a.SetCount(0);
        EXPECT_EQ(1, Live());  // only `taken`
        a.AppendNew();
        a.Clear();
        EXPECT_EQ(0, a.Count());
        // An element is left in the array on purpose: the zero count after the block then also
        // proves that the destructor deletes what it still holds.
        a.Append(Counted(1));
    }
    EXPECT_EQ(0, Live());
}

TEST_F(ArrayTest, CopiesAppendAllAndMoves) {
    Array<Counted> a = Numbered(3);
    // Appending an array to itself must stop at the count it had at the start; otherwise the loop
    // would chase its own additions.
    a.AppendAll(a);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1, 2}), Values(a));
    Array<Counted> b;
    b = a;
    b.At(0).value = 9;
    EXPECT_EQ(0, a.At(0).value);
    Array<Counted> c(static_cast<Array<Counted>&&>(b));
    EXPECT_EQ(0, b.Count());
    EXPECT_EQ(9, c.At(0).value);
    // Six elements in `a` and six in `c`. The move handed over the elements of `b` without copying
    // them, or the count would be higher.
    EXPECT_EQ(12, Live());
}

TEST_F(ArrayTest, SortMovesOnlyPointers) {
    Array<Counted> a;
    for (int v : {5, 3, 9, 1, 7}) a.Append(Counted(v));
    Counted* nine = &a.At(2);
    a.Sort([](const Counted& x, const Counted& y) { return x.value - y.value; });
    EXPECT_EQ((std::vector<int>{1, 3, 5, 7, 9}), Values(a));
    EXPECT_EQ(nine, &a.At(4));

    Array<String> names;
    for (const char* n : {"beta", "Alpha", "gamma", "ALPHA2", "Beta1"}) names.Append(String(n));
    // Letter case is ignored, and the second argument asks for descending order. A case-sensitive
    // sort would put "ALPHA2" before "Alpha" and "Beta1" before "beta".
    SortStrings(names, false);
    std::vector<std::string> up;
    for (const String& s : names) up.push_back(s.CStr());
    EXPECT_EQ((std::vector<std::string>{"Alpha", "ALPHA2", "beta", "Beta1", "gamma"}), up);
    SortStrings(names, true);
    EXPECT_STREQ("gamma", names.At(0).CStr());
    EXPECT_STREQ("Alpha", names.At(4).CStr());
}

TEST_F(ArrayTest, ElementTypeNamesForFatalMessages) {
    EXPECT_STREQ("class String", TypeName<String>::Get());
    EXPECT_STREQ("int", TypeName<int32>::Get());
}

struct Enormous {
    // 2^50 bytes is more than the usual 47-bit user address space of x86-64, so the allocation
    // fails however much memory the machine has.
    char bytes[size_t(1) << 50];
};

TEST_F(ArrayTest, AnElementThatCannotBeAllocatedEndsInTheOutOfMemoryReport) {
    // The statement runs in a child process, so the exit it causes does not end the test run; the
    // message is matched against the child's stderr.
    EXPECT_EXIT(
        {
            Array<Enormous> a;
            a.AppendNew();
        },
        testing::ExitedWithCode(1), "Out Of Memory");
}

// ---------------------------------------------------------------------------
// Value array

TEST(ValueArrayTest, SlotCountsForTheNeededCount) {
    // The steps run in order on one array, so each capacity depends on the one before: 5 still
    // fits the 6 slots made for 4. Small counts get half as much again, large ones 2,048 extra, as
    // 10,000 gives 12,048. Unlike Array, a much smaller count shrinks the block, here from 12,048
    // to 150.
    struct Case {
        int32 count, capacity;
    } steps[] = {
        {1, 6}, {4, 6}, {5, 6}, {7, 10}, {10000, 12048}, {100, 150}, {2000, 4048}, {2010, 4048}, {0, 0},
    };
    ValueArray<int32> v;
    for (const Case& c : steps) {
        v.SetCount(c.count);
        EXPECT_EQ(c.capacity, v.Capacity()) << c.count;
        EXPECT_EQ(c.count, v.Count());
    }
    // The byte limit counts bytes, so wider values switch to n + 2,048 sooner.
    ValueArray<uint64> w;
    w.SetCount(682);
    EXPECT_EQ(1023, w.Capacity());
    w.SetCount(1100);
    EXPECT_EQ(3148, w.Capacity());
}

TEST(ValueArrayTest, KeepsValuesAcrossGrowthAndNewValuesAreZero) {
    ValueArray<int32> v;
    for (int i = 0; i < 3; ++i) v.Append(i + 1);
    v.SetCount(6);
    EXPECT_EQ((std::vector<int32>{1, 2, 3, 0, 0, 0}), std::vector<int32>(v.begin(), v.end()));
    // Each insert goes in front of the last, so -999 ends up first and the original 1 moves to
    // index 1000. Removing 0 to 999 must bring back the six values from before.
    for (int i = 0; i < 1000; ++i) v.Insert(0, -i);
    EXPECT_EQ(1006, v.Count());
    EXPECT_EQ(-999, v.At(0));
    EXPECT_EQ(1, v.At(1000));
    EXPECT_TRUE(v.RemoveRange(0, 999));
    EXPECT_EQ(2, v.TakeAt(1));
    // Outside the array TakeAt returns zero and removes nothing, as the five values checked next
    // confirm.
    EXPECT_EQ(0, v.TakeAt(99));
    EXPECT_EQ((std::vector<int32>{1, 3, 0, 0, 0}), std::vector<int32>(v.begin(), v.end()));
    ValueArray<int32> copy(v);
    v.Sort([](int32 a, int32 b) { return a - b; });
    EXPECT_EQ((std::vector<int32>{0, 0, 0, 1, 3}), std::vector<int32>(v.begin(), v.end()));
    EXPECT_EQ(1, copy.At(0));
}

TEST(ValueArrayTest, HoldsPointerSizedValues) {
    ValueArray<uintptr_t> v;
    // Values this high would lose their upper half if any step stored them in 32 bits.
    const uintptr_t high = ~static_cast<uintptr_t>(0) - 7;  // all upper bits set in the 64-bit build
    for (int i = 0; i < 50; ++i) v.Append(high - static_cast<uintptr_t>(i));
    v.Insert(0, 1);
    EXPECT_EQ(high, v.At(1));
    EXPECT_EQ(high - 49, v.At(50));
    ValueArray<void*> p;
    int target = 0;
    p.Append(&target);
    EXPECT_EQ(&target, p.At(0));
}

// ---------------------------------------------------------------------------
// List

TEST(ListTest, LinksInOrderAndUnlinksAnywhere) {
    List<String> l;
    l.Append(String("b"));
    // The returned node is kept while the list grows around it, and later removes "c" from the
    // middle without a search.
    List<String>::Node* c = l.Append(String("c"));
    l.Prepend(String("a"));
    l.Append(String("d"));
    // Walks the list forwards and then backwards, so a wrong `next` or `previous` link shows up as
    // halves that do not mirror each other.
    auto order = [&]() {
        std::string s;
        for (auto* n = l.First(); n; n = n->next) s += n->element.CStr();
        std::string r;
        for (auto* n = l.Last(); n; n = n->previous) r += n->element.CStr();
        return s + "/" + r;
    };
    EXPECT_EQ("abcd/dcba", order());
    l.Remove(c);
    EXPECT_EQ("abd/dba", order());
    l.Remove(l.First());
    l.Remove(l.Last());
    EXPECT_EQ("b/b", order());
    EXPECT_EQ(1, l.Count());
    l.Clear();
    EXPECT_EQ("/", order());
    EXPECT_EQ(0, l.Count());
}

// ---------------------------------------------------------------------------
// Keyed table

template <class K, class V>
std::vector<K> Keys(const KeyedTable<K, V>& t) {
    std::vector<K> keys;
    for (auto* e = t.First(); e; e = t.Next(e)) keys.push_back(e->key);
    return keys;
}

std::vector<std::string> StringKeys(const KeyedTable<String, int>& t) {
    std::vector<std::string> keys;
    for (auto* e = t.First(); e; e = t.Next(e)) keys.push_back(e->key.CStr());
    return keys;
}

TEST(KeyedTableTest, BucketCountFromTheExpectedEntries) {
    struct Case {
        int32 expected, buckets;
    } cases[] = {{0, 1}, {1, 2}, {3, 5}, {100, 126}, {-5, 1}};
    // The expected counts follow (expected + 1) x 1.25, rounded down but never below 1: 3 gives 5
    // and 100 gives 126. The extra parentheses keep the comma between the template arguments from
    // splitting the macro's arguments.
    for (const Case& c : cases) EXPECT_EQ(c.buckets, (KeyedTable<int, int>(c.expected).BucketCount())) << c.expected;
}

TEST(KeyedTableTest, SetKeepsTheFirstPlaceOfAKey) {
    KeyedTable<String, int> t(4);
    EXPECT_TRUE(t.Set(String("one"), 1));
    EXPECT_TRUE(t.Set(String("two"), 2));
    EXPECT_TRUE(t.Set(String("Two"), 22));  // keys are case-sensitive
    // Set returns true only for a new key. For a known one it replaces the value and leaves the
    // entry at its place in the order.
    EXPECT_FALSE(t.Set(String("one"), 11));
    EXPECT_EQ(3, t.Count());
    EXPECT_EQ((std::vector<std::string>{"one", "two", "Two"}), StringKeys(t));
    EXPECT_EQ(11, t.Find(String("one"))->value);
    EXPECT_FALSE(t.Contains(String("ONE")));

    EXPECT_TRUE(t.Remove(t.Find(String("one"))));
    // Find returns null for a missing key, so its result can go straight to Remove.
    EXPECT_FALSE(t.Remove(nullptr));
    EXPECT_TRUE(t.Set(String("one"), 1));  // back at the end
    EXPECT_EQ((std::vector<std::string>{"two", "Two", "one"}), StringKeys(t));
    EXPECT_EQ(22, t.Find(String("Two"))->value);

    t.Clear();
    EXPECT_EQ(0, t.Count());
    EXPECT_EQ(nullptr, t.First());
    EXPECT_FALSE(t.Contains(String("two")));
    // An empty literal and a default-constructed String must count as the same key.
    EXPECT_TRUE(t.Set(String(""), 0));
    EXPECT_TRUE(t.Contains(String()));
}

TEST(KeyedTableTest, ManyEntriesInFewBucketsStayFindable) {
    KeyedTable<int, int> t(0);  // one bucket: every key in one chain
    for (int i = -50; i < 50; ++i) t.Set(i * 7, i);
    // Removes every third key starting at -50 x 7, 34 of the 100, from the head, middle and tail
    // of the single chain. The last, 49 x 7, goes too, which makes 48 x 7 the final key.
    for (int i = -50; i < 50; i += 3) t.Remove(t.Find(i * 7));
    for (int i = -50; i < 50; ++i) {
        bool removed = (i + 50) % 3 == 0;
        ASSERT_EQ(!removed, t.Contains(i * 7)) << i;
        if (!removed) {
            EXPECT_EQ(i, t.Find(i * 7)->value);
        }
    }
    std::vector<int> keys = Keys(t);
    EXPECT_EQ(66u, keys.size());
    EXPECT_EQ(-49 * 7, keys.front());
    EXPECT_EQ(48 * 7, keys.back());

    KeyedTable<const void*, int> pointers(2);
    int a = 0, b = 0;
    pointers.Set(&a, 1);
    pointers.Set(&b, 2);
    EXPECT_EQ(2, pointers.Find(&b)->value);
}

TEST(KeyedTableTest, RehashByLoadAndOnRequest) {
    KeyedTable<int, int> t(11);  // (11 + 1) * 1.25 = 15 buckets
    EXPECT_EQ(15, t.BucketCount());
    // A positive argument sets the bucket count outright; 0 and -1 leave the choice to the table's
    // load.
    t.Rehash(16);
    EXPECT_EQ(16, t.BucketCount());
    // Adding entries does not rehash by itself: the table still has 16 buckets after 63 of them,
    // and the 64th only matters at the next Rehash call.
    for (int i = 0; i < 63; ++i) t.Set(1000 - i, i);
    t.Rehash(0);
    EXPECT_EQ(16, t.BucketCount());  // 63 < 4 x 16
    t.Set(5, 63);
    t.Rehash(-1);
    EXPECT_EQ(102, t.BucketCount());  // 64 x 1.6
    // A rehash moves entries to other buckets but must keep the insertion order, so the first and
    // last keys are checked as well as each value.
    std::vector<int> keys = Keys(t);
    ASSERT_EQ(64u, keys.size());
    EXPECT_EQ(1000, keys.front());
    EXPECT_EQ(5, keys.back());
    for (int i = 0; i < 63; ++i) EXPECT_EQ(i, t.Find(1000 - i)->value);

    // A big table with few entries shrinks to at least 16 buckets.
    KeyedTable<int, int> big(1000);
    EXPECT_EQ(1251, big.BucketCount());
    for (int i = 0; i < 10; ++i) big.Set(i, i);
    // Ten entries at 1.6 buckets each make exactly 16.
    big.Rehash(0);
    EXPECT_EQ(16, big.BucketCount());
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(big.Contains(i));
    // Few buckets with many entries per bucket is not too big.
    KeyedTable<int, int> full(400);
    for (int i = 0; i < 40; ++i) full.Set(i, i);
    full.Rehash(0);
    // With 40 entries in 501 buckets the table is left alone, while 10 entries in 1,251 were too
    // few to keep that size.
    EXPECT_EQ(501, full.BucketCount());
}

TEST(KeyedTableTest, SortRelinksTheIterationOrderOnly) {
    KeyedTable<String, int> t(8);
    for (const char* k : {"delta", "alpha", "charlie", "bravo"}) t.Set(String(k), static_cast<int>(strlen(k)));
    // The comparison gets whole buckets, so a sort could use values as well as keys. Its result is
    // negative, zero or positive, as for Array.
    t.Sort([](const KeyedTable<String, int>::Bucket& a, const KeyedTable<String, int>::Bucket& b) {
        return a.key.Compare(b.key);
    });
    EXPECT_EQ((std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}), StringKeys(t));
    // Lookup by key must still work, because sorting changes the links of the iteration order and
    // not the bucket chains.
    EXPECT_EQ(7, t.Find(String("charlie"))->value);
    t.Set(String("echo"), 4);
    // New entries are linked after the last sorted one, and removing the first must move the head
    // on to "bravo".
    EXPECT_EQ("echo", StringKeys(t).back());
    t.Remove(t.Find(String("alpha")));
    EXPECT_EQ("bravo", StringKeys(t).front());
}

}  // namespace
