// The containers of the system:
//   Array<T>       ordered objects, each allocated by itself, so that element
//                  addresses stay put while the array changes around them;
//   ValueArray<T>  plain values (positions, indices, handles) held in place;
//   List<T>        a doubly linked chain;
//   KeyedTable<K,V> a hash table of unique keys that iterates in insertion
//                  order (or in the order of its last Sort).
// An index outside an array is fatal; the message names the element type.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>

#include "core/FatalError.h"
#include "core/Memory.h"
#include "core/String.h"

// The readable name of a type for fatal messages ("class String", "int"),
// taken from the compiler's pretty function name so that no run-time type
// information and no demangling is needed.
template <class T>
struct TypeName {
    // Builds the name on the first call for each T and keeps it in a static buffer, so the
    // returned pointer stays valid and must not be freed. An empty first character means it is not
    // built yet.
    static const char* Get() {
        static char name[160];
        if (!name[0]) {
            const char* pretty = __PRETTY_FUNCTION__;
            const char* p = strstr(pretty, "T = ");
            size_t n = 0;
            // Stays "?" if the marker is not found. Longer type names are cut to 127 characters,
            // which together with the prefix fit into `name`.
            char inner[128] = "?";
            if (p) {
                p += 4;
                while (p[n] && p[n] != ']' && p[n] != ';' && n + 1 < sizeof(inner)) ++n;
                memcpy(inner, p, n);
                inner[n] = 0;
            }
            const char* prefix = std::is_class<T>::value ? "class " : "";
            size_t k = 0;
            for (const char* q = prefix; *q && k + 1 < sizeof(name); ++q) name[k++] = *q;
            for (const char* q = inner; *q && k + 1 < sizeof(name); ++q) name[k++] = *q;
            name[k] = 0;
        }
        return name;
    }
};

// Declared noreturn, so the checked accessors can go straight on to the slot after their range
// test.
[[noreturn]] void FatalIndexError(const char* typeName, int32 index, int32 count);

// Elements, list nodes and table entries are allocated one by one from the C
// heap under the process's allocation rule, so that a lack of memory ends in
// the out-of-memory report like every other allocation of the program.
template <class T, class... Args>
T* NewObject(Args&&... args) {
    // Memory comes from AllocateBytes and not from operator new, so the object must be released
    // through FreeObject, not with delete.
    return new (AllocateBytes(sizeof(T))) T(std::forward<Args>(args)...);
}

// Runs the destructor, then returns the memory; the counterpart of NewObject. Null is accepted and
// ignored.
template <class T>
void FreeObject(T* object) {
    if (!object) return;
    object->~T();
    FreeBytes(object);
}

// ---------------------------------------------------------------------------
// Slot management shared by Array and ValueArray: `count` used slots from
// `start` in a block of `capacity` slots of type S.
template <class S>
class SlotBlock {
public:
    int32 count = 0;
    // Free slots may lie before the used ones as well as after them, so that an insertion can move
    // whichever side has room. start + count does not exceed capacity.
    int32 start = 0;
    int32 capacity = 0;
    S* slots = nullptr;

    SlotBlock() {}
    SlotBlock(const SlotBlock&) = delete;
    SlotBlock& operator=(const SlotBlock&) = delete;
    // Frees only the block of slots. When the slots are pointers, the owner must free the objects
    // first, as Array does in Clear.
    ~SlotBlock() { FreeBytes(slots); }

    void Swap(SlotBlock& other) noexcept {
        std::swap(count, other.count);
        std::swap(start, other.start);
        std::swap(capacity, other.capacity);
        std::swap(slots, other.slots);
    }

    S* Used() { return slots + start; }
    const S* Used() const { return slots + start; }

    // Moves the used slots into a new block of newCapacity slots, at newStart.
    void Relocate(int32 newCapacity, int32 newStart, int32 keep) {
        // The new block is filled before the old one is freed. Slots are copied as raw bytes, so S
        // must be a pointer or a plain value, and newStart + keep must fit in newCapacity. `count`
        // is left to the caller.
        S* block = static_cast<S*>(AllocateBytes(static_cast<size_t>(newCapacity) * sizeof(S)));
        if (keep > 0) memcpy(block + newStart, slots + start, static_cast<size_t>(keep) * sizeof(S));
        FreeBytes(slots);
        slots = block;
        capacity = newCapacity;
        start = newStart;
    }

    // Opens a slot at index i (0..count) and returns it; the count grows.
    S* OpenSlot(int32 i, void (SlotBlock::*reserve)(int32)) {
        if (count < capacity) {
            // With more than half of the free slots in front, the i elements before the gap move
            // down by one; otherwise those after it move up. Capacity 12, count 8, start 2 has 4
            // free slots, and 2 > 2 is false, so the tail moves. At count 9 there are 3 free, 2 >
            // 1 holds, and start drops to 1.
            if (start > (capacity - count) / 2) {
                memmove(slots + start - 1, slots + start, static_cast<size_t>(i) * sizeof(S));
                --start;
            } else {
                // There is room at the end here: start is at most half of the free slots and at
                // least one slot is free.
                memmove(slots + start + i + 1, slots + start + i, static_cast<size_t>(count - i) * sizeof(S));
            }
        } else {
            if (static_cast<int64>(count) + 1 > 0x3FFFFFFF) OutOfMemory(uint64(count + 1) * sizeof(S));
            (this->*reserve)(count + 1);
            memmove(slots + start + i + 1, slots + start + i, static_cast<size_t>(count - i) * sizeof(S));
        }
        ++count;
        return slots + start + i;
    }

    // Pulls the tail down over n slots from index `first`. Start and capacity stay as they are,
    // and the objects that pointer slots refer to must already have been freed.
    void CloseSlots(int32 first, int32 n) {
        memmove(slots + start + first, slots + start + first + n,
                static_cast<size_t>(count - first - n) * sizeof(S));
        count -= n;
    }

    // The object array's rule: grow to n + n/2 slots with the elements from
    // slot n/4; shrink only big blocks that are more than four times too big.
    void ReserveObjects(int32 n) {
        if (capacity < n || (n > 500 && n < capacity / 4)) {
            // For n = 9 this gives 9 + 4 = 13 slots with the elements from slot 2, leaving 2 free
            // in front and 2 behind. The sum is formed in 64 bits so that the limit check sees the
            // true value.
            int64 slotsWanted = static_cast<int64>(n) + n / 2;
            if (slotsWanted > 0x3FFFFFFF) OutOfMemory(static_cast<uint64>(slotsWanted) * sizeof(S));
            Relocate(static_cast<int32>(slotsWanted), n / 4, std::min(n, count));
        } else if (start + n > capacity) {
            // The block is big enough but the elements lie too far back, so they slide to where
            // the free slots are split evenly. start changes only after the move, which still
            // needs the old value.
            int32 newStart = (capacity - n) / 2;
            memmove(slots + newStart, slots + start, static_cast<size_t>(count) * sizeof(S));
            start = newStart;
        }
    }

    // The value array's rule.
    static int32 ValueSlotsFor(int32 n) {
        int64 three = 3 * static_cast<int64>(n);
        // Up to n = 4 the block has 6 slots; n = 5 gives 15 / 2 = 7.
        if (three < 14) return 6;
        int64 slotsWanted = three / 2;
        // Above 8192 bytes the growth turns from half as much again into a fixed 2048 spare slots.
        // With 4-byte values, n = 1365 gives 2047 slots (8188 bytes), while n = 1366 would give
        // 2049 and so gets 1366 + 2048 = 3414.
        if (slotsWanted * static_cast<int64>(sizeof(S)) > 8192) slotsWanted = static_cast<int64>(n) + 2048;
        if (slotsWanted > 0x3FFFFFFF) OutOfMemory(static_cast<uint64>(slotsWanted) * sizeof(S));
        return static_cast<int32>(slotsWanted);
    }

    void ReserveValues(int32 n) {
        int32 wanted = ValueSlotsFor(n);
        bool tooSmall = n > capacity;
        // A block is shrunk only when at least 8192 bytes would be saved, so small changes of size
        // do not cause reallocation. With 4-byte values, going from 3414 slots to n = 100 wants
        // 150 and saves 13056 bytes, so it shrinks.
        bool tooBig = static_cast<int64>(capacity - wanted) * static_cast<int64>(sizeof(S)) > 8191;
        if (tooSmall || tooBig) {
            // A quarter of the slots left free by the n values goes before them.
            Relocate(wanted, (wanted - n) / 4, std::min(n, count));
        } else if (start + n > capacity) {
            // Same capacity, but the elements move forward to make room for n; as after a
            // relocation, a quarter of the free slots stays in front.
            int32 newStart = (capacity - n) / 4;
            memmove(slots + newStart, slots + start, static_cast<size_t>(count) * sizeof(S));
            start = newStart;
        }
    }
};

// ---------------------------------------------------------------------------
template <class T>
class Array {
public:
    Array() {}
    Array(const Array& other) { CopyFrom(other); }
    // The new array starts empty, so the swap takes over the elements and leaves `other` empty.
    // Element addresses do not change.
    Array(Array&& other) noexcept { Swap(other); }
    ~Array() { Clear(); }
    Array& operator=(const Array& other) {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }
    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            // Clearing before the swap frees the old elements now instead of handing them to
            // `other`, which ends up empty.
            Clear();
            Swap(other);
        }
        return *this;
    }

    int32 Count() const { return block_.count; }
    bool IsEmpty() const { return block_.count == 0; }

    T& At(int32 i) {
        if (i < 0 || i >= block_.count) FatalIndexError(TypeName<T>::Get(), i, block_.count);
        return *block_.Used()[i];
    }
    // The cast is harmless because the non-const At only checks the index and reads the slot.
    const T& At(int32 i) const { return const_cast<Array*>(this)->At(i); }
    T& operator[](int32 i) { return At(i); }
    const T& operator[](int32 i) const { return At(i); }
    // The lenient form of At: null for an index outside the array instead of a fatal error.
    T* TryAt(int32 i) { return (i >= 0 && i < block_.count) ? block_.Used()[i] : nullptr; }
    const T* TryAt(int32 i) const { return (i >= 0 && i < block_.count) ? block_.Used()[i] : nullptr; }
    // On an empty array this asks for index -1, which is fatal.
    T& Last() { return At(block_.count - 1); }

    // The element is copied before any slot moves, so it may refer to an element of this same
    // array. The returned pointer stays valid until that element is removed.
    T* Append(const T& element) { return Place(block_.count, NewObject<T>(element)); }
    T* Append(T&& element) { return Place(block_.count, NewObject<T>(std::move(element))); }
    T* AppendNew() { return Place(block_.count, NewObject<T>()); }
    T* Insert(int32 i, const T& element) { return Place(i, NewObject<T>(element)); }
    T* InsertNew(int32 i) { return Place(i, NewObject<T>()); }

    void AppendAll(const Array& other) {
        int32 n = other.Count();  // other may be this array
        // The slots are looked up afresh in each round, because appending to the array being read
        // may replace its block.
        for (int32 i = 0; i < n; ++i) Append(*other.block_.Used()[i]);
    }

    void RemoveAt(int32 i) {
        if (i < 0 || i >= block_.count) FatalIndexError(TypeName<T>::Get(), i, block_.count);
        FreeObject(block_.Used()[i]);
        block_.CloseSlots(i, 1);
    }

    // Both ends are inclusive and are cut to the array. With 5 elements, (3, 10) removes 3 and 4,
    // while (7, 9) becomes (7, 4) and returns false.
    bool RemoveRange(int32 first, int32 last) {
        if (first < 0) first = 0;
        if (last > block_.count - 1) last = block_.count - 1;
        if (last < first) return false;
        for (int32 i = first; i <= last; ++i) FreeObject(block_.Used()[i]);
        block_.CloseSlots(first, last - first + 1);
        return true;
    }

    // Shrinking destroys the surplus elements but keeps the block; growing appends
    // default-constructed ones. Zero or less also gives the block back.
    void SetCount(int32 n) {
        if (n <= 0) {
            Clear();
            return;
        }
        if (n < block_.count) {
            for (int32 i = n; i < block_.count; ++i) FreeObject(block_.Used()[i]);
            block_.count = n;
            return;
        }
        while (block_.count < n) AppendNew();
    }

    // Moves the element out before freeing its object and closing the slot. An index outside the
    // array gives a default-constructed T, not a fatal error.
    T TakeAt(int32 i) {
        if (i < 0 || i >= block_.count) return T();
        T* element = block_.Used()[i];
        T taken(std::move(*element));
        FreeObject(element);
        block_.CloseSlots(i, 1);
        return taken;
    }

    // Sorts by comparator(a, b) < 0; only element pointers move.
    template <class Comparator>
    void Sort(Comparator comparator) {
        // std::sort is not stable, so elements that compare equal may end up in any order. The
        // comparator must be a consistent ordering.
        std::sort(block_.Used(), block_.Used() + block_.count,
                  [&](const T* a, const T* b) { return comparator(*a, *b) < 0; });
    }

    void Clear() {
        // The elements go first, since freeing the block releases only the pointers to them.
        // Resetting the fields leaves an empty array that can be filled again.
        for (int32 i = 0; i < block_.count; ++i) FreeObject(block_.Used()[i]);
        FreeBytes(block_.slots);
        block_.slots = nullptr;
        block_.count = block_.start = block_.capacity = 0;
    }

    void Swap(Array& other) noexcept { block_.Swap(other.block_); }

    int32 Capacity() const { return block_.capacity; }
    int32 StartSlot() const { return block_.start; }

    class Iterator {
    public:
        // Walks the slots, not the elements, so adding or removing during a loop can invalidate
        // the iterator even though element addresses stay put.
        Iterator(T* const* p) : p_(p) {}
        T& operator*() const { return **p_; }
        T* operator->() const { return *p_; }
        Iterator& operator++() {
            ++p_;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return p_ != o.p_; }

    private:
        T* const* p_;
    };
    class ConstIterator {
    public:
        ConstIterator(T* const* p) : p_(p) {}
        const T& operator*() const { return **p_; }
        const T* operator->() const { return *p_; }
        ConstIterator& operator++() {
            ++p_;
            return *this;
        }
        bool operator!=(const ConstIterator& o) const { return p_ != o.p_; }

    private:
        T* const* p_;
    };
    // Without a block both ends are null and compare equal, so a loop over an empty array does not
    // run.
    Iterator begin() { return Iterator(block_.slots ? block_.Used() : nullptr); }
    Iterator end() { return Iterator(block_.slots ? block_.Used() + block_.count : nullptr); }
    ConstIterator begin() const { return ConstIterator(block_.slots ? block_.Used() : nullptr); }
    ConstIterator end() const { return ConstIterator(block_.slots ? block_.Used() + block_.count : nullptr); }

private:
    T* Place(int32 i, T* element) {
        // An insertion index is cut to 0..count rather than being fatal: inserting at 10 into 3
        // elements appends.
        if (i < 0) i = 0;
        if (i > block_.count) i = block_.count;
        *block_.OpenSlot(i, &SlotBlock<T*>::ReserveObjects) = element;
        return element;
    }

    void CopyFrom(const Array& other) {
        int32 n = other.block_.count;
        if (n == 0) return;
        // Called only on an empty array, so nothing is kept. It uses the same layout as
        // ReserveObjects, and the elements are then copied one by one into objects of their own.
        block_.Relocate(n + n / 2, n / 4, 0);
        for (int32 i = 0; i < n; ++i) block_.slots[block_.start + i] = NewObject<T>(*other.block_.Used()[i]);
        block_.count = n;
    }

    SlotBlock<T*> block_;
};

// Sorts strings without regard to letter case.
void SortStrings(Array<String>& list, bool descending);

// ---------------------------------------------------------------------------
template <class T>
class ValueArray {
    // Values are moved, copied and zeroed as raw bytes and dropped without a destructor, which is
    // only right for such types.
    static_assert(std::is_trivially_copyable<T>::value, "ValueArray holds plain values");

public:
    ValueArray() {}
    // Declaring the copy operations means there are no move operations: moving a ValueArray copies
    // its values.
    ValueArray(const ValueArray& other) { CopyFrom(other); }
    ~ValueArray() {}
    ValueArray& operator=(const ValueArray& other) {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }

    int32 Count() const { return block_.count; }
    bool IsEmpty() const { return block_.count == 0; }

    // The reference points into the block itself. Unlike in Array, a later insertion, removal or
    // resize can make it stale or let it show another value.
    T& At(int32 i) {
        if (i < 0 || i >= block_.count) FatalIndexError(TypeName<T>::Get(), i, block_.count);
        return block_.Used()[i];
    }
    const T& At(int32 i) const { return const_cast<ValueArray*>(this)->At(i); }
    T& operator[](int32 i) { return At(i); }
    const T& operator[](int32 i) const { return At(i); }
    T* TryAt(int32 i) { return (i >= 0 && i < block_.count) ? block_.Used() + i : nullptr; }

    T* Append(T value) { return Insert(block_.count, value); }
    // The value is taken by copy, so it may come from this same array even if the block is
    // replaced. The index is cut to 0..count.
    T* Insert(int32 i, T value) {
        if (i < 0) i = 0;
        if (i > block_.count) i = block_.count;
        T* slot = block_.OpenSlot(i, &SlotBlock<T>::ReserveValues);
        *slot = value;
        return slot;
    }

    void RemoveAt(int32 i) {
        if (i < 0 || i >= block_.count) FatalIndexError(TypeName<T>::Get(), i, block_.count);
        block_.CloseSlots(i, 1);
    }

    // Both ends are inclusive and cut to the array; false means that nothing was left to remove.
    bool RemoveRange(int32 first, int32 last) {
        if (first < 0) first = 0;
        if (last > block_.count - 1) last = block_.count - 1;
        if (last < first) return false;
        block_.CloseSlots(first, last - first + 1);
        return true;
    }

    void SetCount(int32 n) {
        if (n <= 0) {
            Clear();
            return;
        }
        // Makes room or gives back a much oversized block, keeping the first min(n, count) values.
        // It needs the old count, so count is set last.
        block_.ReserveValues(n);
        // New values are all zero bytes; this also clears what removed values left in reused
        // slots.
        if (n > block_.count) memset(block_.Used() + block_.count, 0, static_cast<size_t>(n - block_.count) * sizeof(T));
        block_.count = n;
    }

    // An index outside the array gives a value-initialised T, where At would be fatal.
    T TakeAt(int32 i) {
        if (i < 0 || i >= block_.count) return T();
        T value = block_.Used()[i];
        block_.CloseSlots(i, 1);
        return value;
    }

    template <class Comparator>
    void Sort(Comparator comparator) {
        std::sort(block_.Used(), block_.Used() + block_.count,
                  [&](const T& a, const T& b) { return comparator(a, b) < 0; });
    }

    void Clear() {
        FreeBytes(block_.slots);
        block_.slots = nullptr;
        block_.count = block_.start = block_.capacity = 0;
    }

    int32 Capacity() const { return block_.capacity; }
    T* Data() { return block_.slots ? block_.Used() : nullptr; }
    const T* Data() const { return block_.slots ? block_.Used() : nullptr; }
    T* begin() { return Data(); }
    T* end() { return Data() ? Data() + block_.count : nullptr; }
    const T* begin() const { return Data(); }
    const T* end() const { return Data() ? Data() + block_.count : nullptr; }

private:
    void CopyFrom(const ValueArray& other) {
        int32 n = other.block_.count;
        if (n == 0) return;
        int32 slots = SlotBlock<T>::ValueSlotsFor(n);
        // Lays the block out as ReserveValues would for n values; the copy gets its own capacity,
        // not that of `other`.
        block_.Relocate(slots, (slots - n) / 4, 0);
        memcpy(block_.Used(), other.block_.Used(), static_cast<size_t>(n) * sizeof(T));
        block_.count = n;
    }

    SlotBlock<T> block_;
};

// ---------------------------------------------------------------------------
template <class T>
class List {
public:
    struct Node {
        Node* next = nullptr;
        Node* previous = nullptr;
        T element;
        explicit Node(const T& e) : element(e) {}
        explicit Node(T&& e) : element(std::move(e)) {}
    };

    List() {}
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { Clear(); }

    int32 Count() const { return count_; }
    Node* First() const { return first_; }
    Node* Last() const { return last_; }

    // The chain owns the node, and the returned pointer stays valid until that node is removed,
    // whatever happens to its neighbours.
    Node* Append(T element) {
        Node* node = NewObject<Node>(std::move(element));
        node->previous = last_;
        if (last_) last_->next = node;
        else first_ = node;
        last_ = node;
        ++count_;
        return node;
    }

    Node* Prepend(T element) {
        Node* node = NewObject<Node>(std::move(element));
        node->next = first_;
        if (first_) first_->previous = node;
        else last_ = node;
        first_ = node;
        ++count_;
        return node;
    }

    // Unlinks the node and frees it with its element, so read node->next before the call. The node
    // must belong to this list: a missing neighbour is taken to mean that first_ or last_ has to
    // change.
    void Remove(Node* node) {
        if (!node) return;
        if (node->previous) node->previous->next = node->next;
        else first_ = node->next;
        if (node->next) node->next->previous = node->previous;
        else last_ = node->previous;
        --count_;
        FreeObject(node);
    }

    void Clear() {
        while (first_) Remove(first_);
    }

private:
    int32 count_ = 0;
    Node* first_ = nullptr;
    Node* last_ = nullptr;
};

// ---------------------------------------------------------------------------
// Key hashing of the keyed table: a String hashes to its word sum, integers,
// bytes, booleans and pointers are their own hash.
inline uint32 KeyHash(const String& key) { return key.Hash(); }
template <class K>
inline uint32 KeyHash(const K& key) {
    if constexpr (std::is_pointer<K>::value) {
        // Only the low 32 bits of a pointer count for the hash; KeyEquals compares the whole key,
        // so keys with equal hashes are still told apart.
        return static_cast<uint32>(reinterpret_cast<uintptr_t>(key));
    } else {
        return static_cast<uint32>(key);
    }
}
inline bool KeyEquals(const String& a, const String& b) { return a.Equals(b); }
template <class K>
inline bool KeyEquals(const K& a, const K& b) {
    return a == b;
}

// Each entry sits in two chains: one per bucket for lookup, and one through the whole table for
// the order. Entries are allocated singly, so their addresses survive sorting and rehashing.
template <class K, class V>
class KeyedTable {
public:
    struct Bucket {
        K key;
        V value;
        Bucket* chainNext = nullptr;  // within the hash chain
        Bucket* chainPrevious = nullptr;
        Bucket* next = nullptr;  // table-wide, insertion order
        Bucket* previous = nullptr;
        Bucket(const K& k, const V& v) : key(k), value(v) {}
    };

    explicit KeyedTable(int32 expected = 0) {
        if (expected < 0) expected = 0;
        // Allows a quarter more buckets than entries: 15 expected gives 16 * 5 / 4 = 20, and the
        // default of 0 gives 1.
        Allocate(static_cast<int32>((static_cast<int64>(expected) + 1) * 5 / 4));
    }
    KeyedTable(const KeyedTable&) = delete;
    KeyedTable& operator=(const KeyedTable&) = delete;
    ~KeyedTable() {
        Clear();
        FreeBytes(heads_);
    }

    int32 Count() const { return count_; }
    int32 BucketCount() const { return bucketCount_; }

    // An existing key gets the new value, keeps its place in the order and returns false; a new
    // key goes to the end and returns true. The number of buckets does not change here, only in
    // Rehash.
    bool Set(const K& key, const V& value) {
        if (Bucket* found = Find(key)) {
            found->value = value;
            return false;
        }
        Bucket* entry = NewObject<Bucket>(key, value);
        LinkIntoChain(entry);
        entry->previous = last_;
        if (last_) last_->next = entry;
        else first_ = entry;
        last_ = entry;
        ++count_;
        return true;
    }

    Bucket* Find(const K& key) const {
        for (Bucket* e = heads_[BucketOf(key)]; e; e = e->chainNext) {
            if (KeyEquals(e->key, key)) return e;
        }
        return nullptr;
    }
    bool Contains(const K& key) const { return Find(key) != nullptr; }

    // Takes the entry out of both chains and frees it. A loop that removes entries must fetch Next
    // first.
    bool Remove(Bucket* entry) {
        if (!entry) return false;
        UnlinkFromChain(entry);
        if (entry->previous) entry->previous->next = entry->next;
        else first_ = entry->next;
        if (entry->next) entry->next->previous = entry->previous;
        else last_ = entry->previous;
        --count_;
        FreeObject(entry);
        return true;
    }

    Bucket* First() const { return first_; }
    Bucket* Next(const Bucket* entry) const { return entry ? entry->next : nullptr; }

    // Orders the table-wide chain by comparator(a, b) < 0; buckets stay.
    template <class Comparator>
    void Sort(Comparator comparator) {
        if (count_ < 2) return;
        // The order is worked out on an array of pointers and the table-wide chain is then linked
        // anew. Hash chains are untouched, so Find works as before. Entries that compare equal may
        // change places.
        ValueArray<Bucket*> entries;
        for (Bucket* e = first_; e; e = e->next) entries.Append(e);
        entries.Sort([&](Bucket* a, Bucket* b) { return comparator(*a, *b); });
        first_ = last_ = nullptr;
        for (Bucket* e : entries) {
            e->next = nullptr;
            e->previous = last_;
            if (last_) last_->next = e;
            else first_ = e;
            last_ = e;
        }
    }

    // A positive n sets that number of buckets. Otherwise the table is resized only at four or
    // more entries per bucket, or with at least 400 buckets and at least 16 per entry. 100 entries
    // in 20 buckets get 160; 20 entries in 400 buckets get 32.
    void Rehash(int32 n) {
        int32 wanted = n;
        if (n <= 0) {
            if (count_ < 4 * bucketCount_ && (bucketCount_ < 400 || bucketCount_ < 16 * count_)) return;
            wanted = std::max(16, static_cast<int32>(count_ * 1.6));
        }
        if (wanted == bucketCount_) return;
        FreeBytes(heads_);
        heads_ = nullptr;
        Allocate(wanted);
        // The old chains went with their heads, so the entries are found through the table-wide
        // chain, whose order stays the same. LinkIntoChain overwrites their old chain links.
        for (Bucket* e = first_; e; e = e->next) LinkIntoChain(e);
    }

    void Clear() {
        Bucket* e = first_;
        while (e) {
            Bucket* next = e->next;
            FreeObject(e);
            e = next;
        }
        first_ = last_ = nullptr;
        count_ = 0;
        // The buckets are kept at their number but emptied, since their heads still point to freed
        // entries.
        if (heads_) memset(heads_, 0, static_cast<size_t>(bucketCount_) * sizeof(Bucket*));
    }

private:
    void Allocate(int32 buckets) {
        if (buckets < 1) buckets = 1;
        bucketCount_ = buckets;
        heads_ = static_cast<Bucket**>(AllocateBytes(static_cast<size_t>(buckets) * sizeof(Bucket*)));
        memset(heads_, 0, static_cast<size_t>(buckets) * sizeof(Bucket*));
    }

    // The remainder is taken unsigned, so a negative key also gives a valid index: -1 is
    // 4294967295, which in 20 buckets falls into bucket 15.
    int32 BucketOf(const K& key) const { return static_cast<int32>(KeyHash(key) % static_cast<uint32>(bucketCount_)); }

    void LinkIntoChain(Bucket* entry) {
        Bucket*& head = heads_[BucketOf(entry->key)];
        entry->chainPrevious = nullptr;
        entry->chainNext = head;
        if (head) head->chainPrevious = entry;
        head = entry;
    }

    void UnlinkFromChain(Bucket* entry) {
        if (entry->chainPrevious) entry->chainPrevious->chainNext = entry->chainNext;
        else heads_[BucketOf(entry->key)] = entry->chainNext;
        if (entry->chainNext) entry->chainNext->chainPrevious = entry->chainPrevious;
    }

    int32 count_ = 0;
    int32 bucketCount_ = 0;
    Bucket** heads_ = nullptr;
    Bucket* first_ = nullptr;
    Bucket* last_ = nullptr;
};
